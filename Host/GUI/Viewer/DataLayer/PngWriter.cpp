/*
 * Writes an Image as a PNG through libpng's simplified interface. saveImage picks the libpng
 * format for the file type, fills a png_image and refuses a colour/grey mismatch. It then either
 * hands libpng the image's own rows or first converts them into a local buffer (bit depth, row
 * padding), and writeFile does the write. The result is read afterwards from png.warning_or_error,
 * and PngImageFree releases libpng's state on every return.
 */
#include "PngWriter.h"

#include "AsyncErrorReporting.h"
#include "DataLayerLogSources.h"
#include "ReportLine.h"
#include "ViewerLog.h"

#include <QCoreApplication>

#include <cstring>
#include <vector>

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("PngWriter", text);
}

// What a file type asks of the file and of the buffer handed to libpng.
struct PngFormat {
    png_uint_32 format;
    png_uint_32 flags;
    uint32_t bytesPerChannel;
    uint32_t channels;
};

// Only file types 2, 3 and 5 map to a format; any other leaves `format` untouched and saveImage
// logs and returns false.
bool formatOf(int fileType, PngFormat& format)
{
    switch (fileType) {
    case 2: format = {PNG_FORMAT_GRAY, 0, 1, 1}; return true;
    case 3: format = {PNG_FORMAT_LINEAR_Y, 0, 2, 1}; return true;
    case 5: format = {PNG_FORMAT_RGB, PNG_IMAGE_FLAG_COLORSPACE_NOT_sRGB, 1, 3}; return true;
    default: return false;
    }
}

// Length in bytes of one row of the buffer libpng writes from. RGB rows keep the image's
// 4-byte alignment, so an RGB8 image is always written from its own buffer.
uint64_t pngRowLength(const PngFormat& format, uint64_t width)
{
    // Example: RGB8 width 5 gives 15 bytes, padded to 16; Mono16 width 5 gives 10 bytes, unpadded.
    const uint64_t bytes = width * format.channels * format.bytesPerChannel;
    return format.channels == 3 ? (bytes + 3) & ~uint64_t{3} : bytes;
}

// Frees what libpng allocated for the image on every path.
struct PngImageFree {
    png_image& image;
    ~PngImageFree() { png_image_free(&image); }
};

}  // namespace

bool PngWriter::saveImage(const Image& image, const std::string& path, int fileType) const
{
    PngFormat format{};
    if (!formatOf(fileType, format)) {
        postLogMessage(VeldoViewer::Error, dataLayerLogSources().fileIO,
                       translated("Saving the image in the desired format is not (yet) supported."));
        return false;
    }
    png_image png;
    // Every field not set below, opaque among them, starts zeroed, as a fresh png_image must for
    // libpng's simplified interface.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.getWidth());
    png.height = static_cast<png_uint_32>(image.getHeight());
    png.format = format.format;
    png.flags = format.flags;
    // Declared only after the fields are filled, so each later return, the early ones included,
    // frees what libpng allocated.
    const PngImageFree freeImage{png};

    // The format's sample count (1 grey, 3 RGB) must equal the image's channel count; bit depth
    // alone may differ and is converted below.
    if (PNG_IMAGE_SAMPLE_CHANNELS(png.format) != Image::channelCount(image.getPixelType())) {
        VIEWER_CRITICAL_LINE(translated("Conversion from color to mono or mono to color is not supported."), dataLayerLogSources().fileIO);
        return false;
    }
    // Bytes per source sample, e.g. 2 for a 16-bit pixel type; convert accepts only 1 or 2.
    const uint32_t sourceBytes = Image::bitsPerChannel(image.getPixelType()) / 8u;
    const uint64_t rowLength = pngRowLength(format, image.getWidth());

    const void* buffer = image.getData();
    std::vector<uint8_t> converted;
    // Example: a Mono8 image of width 5 with stride 8 saved as file type 2 has rowLength 5, so its
    // rows are copied 5 bytes at a time into a tight buffer.
    if (image.getStride() != rowLength || sourceBytes != format.bytesPerChannel) {
        converted.resize(rowLength * image.getHeight());
        // The buffer is empty only when rowLength times height is zero; a null buffer then goes to
        // libpng, whose outcome is checked below.
        if (!converted.empty()) {
            // A failed conversion has written its own line; the zero-filled buffer is written.
            convert(converted.data(), format.bytesPerChannel, rowLength, image.getData(), sourceBytes,
                    image.getStride(), format.channels, png.width, png.height);
            buffer = converted.data();
        } else {
            buffer = nullptr;
        }
    }
    // libpng takes the stride in components, not bytes: 16 bytes of RGB8 stay 16, 10 bytes of
    // 16-bit grey become 5.
    const auto rowStride = static_cast<png_int_32>(rowLength / format.bytesPerChannel);
    writeFile(png, path, buffer, rowStride);

    // libpng's simplified interface tells a warning apart from an error; either means the
    // file may not be what was asked for.
    if (png.warning_or_error != 0) {
        showErrorMessageAsync(dataLayerLogSources().fileIO, QStringLiteral("saveImage"),
                              translated("Failed to write image %1").arg(QString::fromUtf8(path.c_str())),
                              QString::fromUtf8(png.message));
        return false;
    }
    return true;
}

void PngWriter::writeFile(png_image& png, const std::string& path, const void* buffer, png_int_32 rowStride) const
{
    // The outcome is in `png`; the return value says no more.
    png_image_write_to_file(&png, path.c_str(), 0, buffer, rowStride, nullptr);
}

bool PngWriter::convert(uint8_t* destination, uint32_t destinationBytesPerChannel, uint64_t destinationRowLength,
                        const uint8_t* source, uint32_t sourceBytesPerChannel, uint64_t sourceRowLength,
                        uint32_t channels, uint32_t width, uint32_t height)
{
    if (sourceBytesPerChannel != 1 && sourceBytesPerChannel != 2) {
        VIEWER_CRITICAL_LINE(translated("Unexpected bit depth of pixels to copy"), dataLayerLogSources().fileIO);
        return false;
    }
    if (destinationBytesPerChannel != 1 && destinationBytesPerChannel != 2) {
        VIEWER_CRITICAL_LINE(translated("Unexpected bit depth of buffer to copy to"), dataLayerLogSources().fileIO);
        return false;
    }
    // Samples per row, counted across channels; done in 64 bits so width times channels cannot
    // wrap.
    const uint64_t samples = uint64_t{width} * channels;
    // Equal depths need no per-sample work, only rows moved between different row lengths.
    if (sourceBytesPerChannel == destinationBytesPerChannel) {
        return sourceBytesPerChannel == 1
                   ? copy_linewise<uint8_t>(destination, source, destinationRowLength, sourceRowLength, samples, height)
                   : copy_linewise<uint16_t>(destination, source, destinationRowLength, sourceRowLength, samples,
                                             height);
    }
    for (uint64_t row = 0; row < height; ++row) {
        const uint8_t* from = source + row * sourceRowLength;
        uint8_t* to = destination + row * destinationRowLength;
        if (sourceBytesPerChannel == 1) {
            for (uint64_t i = 0; i < samples; ++i) {
                // Widening shifts into the high byte, 0xAB becoming 0xAB00; memcpy stores in host
                // order without needing aligned destination rows.
                const uint16_t value = static_cast<uint16_t>(from[i] << 8);
                std::memcpy(to + i * 2, &value, 2);
            }
        } else {
            for (uint64_t i = 0; i < samples; ++i) {
                uint16_t value;
                std::memcpy(&value, from + i * 2, 2);
                // Narrowing keeps the high byte, 0x1234 becoming 0x12.
                to[i] = static_cast<uint8_t>(value >> 8);
            }
        }
    }
    return true;
}

template <class Sample>
bool PngWriter::copy_linewise(uint8_t* destination, const uint8_t* source, uint64_t destinationRowLength,
                              uint64_t sourceRowLength, uint64_t samplesPerRow, uint64_t rows)
{
    const uint64_t rowBytes = samplesPerRow * sizeof(Sample);
    // Only the destination row is checked; the caller must make sure each source row holds
    // rowBytes.
    if (destinationRowLength < rowBytes) {
        VIEWER_CRITICAL_LINE(translated("Source buffer doesn't fit into destination buffer."), dataLayerLogSources().fileIO);
        return false;
    }
    for (uint64_t row = 0; row < rows; ++row) {
        std::memcpy(destination + row * destinationRowLength, source + row * sourceRowLength, rowBytes);
    }
    return true;
}

// The template is defined in this file, so these two instances are the only ones other files can
// link against.
template bool PngWriter::copy_linewise<uint8_t>(uint8_t*, const uint8_t*, uint64_t, uint64_t, uint64_t, uint64_t);
template bool PngWriter::copy_linewise<uint16_t>(uint8_t*, const uint8_t*, uint64_t, uint64_t, uint64_t, uint64_t);
