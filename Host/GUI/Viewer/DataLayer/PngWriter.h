// Writes one Image as a PNG file through libpng's simplified write interface: 8-bit grey,
// 16-bit grey (linear, gAMA 1.0) or 8-bit RGB (not sRGB, gAMA 1/2.2). An image whose rows
// are already laid out as the file needs them is written from its own buffer; any other is
// first converted (bit depth, row padding) into a buffer of the call's own.
//
// Failures are reported to the user: a wrong file type in the message log, a colour/grey
// mismatch and a failed conversion as critical lines in Qt's message log, and anything
// libpng reports, a warning as well as an error, through the error queue.
#pragma once

#include "Image.h"

#include <png.h>

#include <cstdint>
#include <string>

class PngWriter {
public:
    virtual ~PngWriter() = default;

    // fileType: 2 8-bit grey, 3 16-bit grey, 5 RGB 8 (FileSaveInfo::FileType). A grey file
    // takes a Mono8 or Mono16 image, an RGB file an RGB8 image. `path` is 8-bit text as the
    // file system takes it. True when libpng reported neither an error nor a warning.
    bool saveImage(const Image& image, const std::string& path, int fileType) const;

    // Copies width x channels samples of each of `height` rows, converting 8-bit samples to
    // 16 bits (value x 256) or 16-bit samples to 8 bits (the high byte). Row lengths are in
    // bytes. False, with a critical line, for a sample size other than 1 or 2 bytes.
    static bool convert(uint8_t* destination, uint32_t destinationBytesPerChannel, uint64_t destinationRowLength,
                        const uint8_t* source, uint32_t sourceBytesPerChannel, uint64_t sourceRowLength,
                        uint32_t channels, uint32_t width, uint32_t height);

    // Copies `samplesPerRow` samples of each of `rows` rows. False, with a critical line,
    // when a destination row cannot hold them. Instances for uint8_t and uint16_t.
    template <class Sample>
    static bool copy_linewise(uint8_t* destination, const uint8_t* source, uint64_t destinationRowLength,
                              uint64_t sourceRowLength, uint64_t samplesPerRow, uint64_t rows);

protected:
    // Hands the prepared image to libpng, which records its outcome in `png`. A test
    // stands in here for outcomes libpng gives only on rare input (a warning).
    virtual void writeFile(png_image& png, const std::string& path, const void* buffer, png_int_32 rowStride) const;
};
