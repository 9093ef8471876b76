#include "compression/CompressedPixelFormats.h"

namespace Compression {

namespace {

struct FormatRange {
    uint32_t first;
    uint32_t last;
    CompressedPixelLayout layout;
};

// 10- and 12-bit samples travel as 16-bit little-endian words.
constexpr FormatRange kFormats[] = {
    {0x01080001, 0x01080001, {1, 8}},   // Mono8
    {0x01080008, 0x0108000B, {1, 8}},   // BayerGR8, BayerRG8, BayerGB8, BayerBG8
    {0x01100003, 0x01100003, {1, 10}},  // Mono10
    {0x0110000C, 0x0110000F, {1, 10}},  // BayerGR10 .. BayerBG10
    {0x01100005, 0x01100005, {1, 12}},  // Mono12
    {0x01100010, 0x01100013, {1, 12}},  // BayerGR12 .. BayerBG12
    {0x0210003B, 0x0210003B, {2, 8}},   // YCbCr422_8
    {0x02100043, 0x02100043, {2, 8}},   // YCbCr422_8_CbYCrY
    {0x02180014, 0x02180015, {3, 8}},   // RGB8, BGR8
};

}  // namespace

bool LookupCompressedPixelFormat(uint32_t pixelFormat, CompressedPixelLayout* layout) {
    for (const FormatRange& range : kFormats) {
        if (pixelFormat >= range.first && pixelFormat <= range.last) {
            *layout = range.layout;
            return true;
        }
    }
    return false;
}

}  // namespace Compression
