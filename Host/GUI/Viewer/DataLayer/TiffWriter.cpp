#include "TiffWriter.h"

#include "AsyncErrorReporting.h"
#include "DataLayerLogSources.h"
#include "ReportLine.h"
#include "ViewerLog.h"

#include <QCoreApplication>

#include <tiffio.h>

#include <cstdarg>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("TiffWriter", text);
}

// libtiff's last error and warning, as its handlers set them. libtiff calls the handlers
// on the thread that uses it; the lock only keeps a stray second user from tearing a text.
struct LastMessages {
    std::mutex mutex;
    QString error = QStringLiteral("n/a");
    QString warning = QStringLiteral("n/a");
};

LastMessages& lastMessages()
{
    static LastMessages messages;
    return messages;
}

QString describe(const char* module, const char* format, va_list arguments)
{
    return QStringLiteral("%1: %2").arg(QString::fromUtf8(module != nullptr ? module : ""),
                                        QString::vasprintf(format, arguments));
}

void recordError(const char* module, const char* format, va_list arguments)
{
    const QString text = describe(module, format, arguments);
    std::lock_guard<std::mutex> lock(lastMessages().mutex);
    lastMessages().error = text;
}

void recordWarning(const char* module, const char* format, va_list arguments)
{
    const QString text = describe(module, format, arguments);
    std::lock_guard<std::mutex> lock(lastMessages().mutex);
    lastMessages().warning = text;
}

QString take(QString LastMessages::*text)
{
    std::lock_guard<std::mutex> lock(lastMessages().mutex);
    QString taken = lastMessages().*text;
    lastMessages().*text = QStringLiteral("n/a");
    return taken;
}

// What a file type asks of the file.
struct TiffFormat {
    uint16_t samplesPerPixel;
    uint16_t bitsPerSample;
    uint16_t photometric;
};

bool formatOf(int fileType, TiffFormat& format)
{
    switch (fileType) {
    case 0: format = {1, 16, PHOTOMETRIC_MINISBLACK}; return true;
    case 1: format = {1, 8, PHOTOMETRIC_MINISBLACK}; return true;
    case 4: format = {3, 8, PHOTOMETRIC_RGB}; return true;
    default: return false;
    }
}

// Each converter writes one row of `samples` samples and returns TIFFWriteScanline's
// result (1 for success). libtiff swaps 16-bit samples in place for the big-endian file,
// so the image's own rows are handed over only when they are 8-bit.
using RowConverter = int (*)(TIFF*, const uint8_t* source, uint32_t row, uint32_t samples, uint8_t* scratch);

uint16_t sample16(const uint8_t* source, uint32_t index)
{
    uint16_t value;
    std::memcpy(&value, source + size_t{index} * 2, 2);
    return value;
}

int write8From8(TIFF* tiff, const uint8_t* source, uint32_t row, uint32_t, uint8_t*)
{
    return TIFFWriteScanline(tiff, const_cast<uint8_t*>(source), row, 0);
}

int write8From16(TIFF* tiff, const uint8_t* source, uint32_t row, uint32_t samples, uint8_t* scratch)
{
    for (uint32_t i = 0; i < samples; ++i) {
        scratch[i] = static_cast<uint8_t>(sample16(source, i) >> 8);
    }
    return TIFFWriteScanline(tiff, scratch, row, 0);
}

int write16From8(TIFF* tiff, const uint8_t* source, uint32_t row, uint32_t samples, uint8_t* scratch)
{
    for (uint32_t i = 0; i < samples; ++i) {
        const uint16_t value = static_cast<uint16_t>(source[i] << 8);
        std::memcpy(scratch + size_t{i} * 2, &value, 2);
    }
    return TIFFWriteScanline(tiff, scratch, row, 0);
}

int write16From16(TIFF* tiff, const uint8_t* source, uint32_t row, uint32_t samples, uint8_t* scratch)
{
    std::memcpy(scratch, source, size_t{samples} * 2);
    return TIFFWriteScanline(tiff, scratch, row, 0);
}

RowConverter converterFor(uint32_t sourceBytes, uint32_t outputBytes)
{
    if (sourceBytes == 1) {
        return outputBytes == 1 ? write8From8 : write16From8;
    }
    if (sourceBytes == 2) {
        return outputBytes == 1 ? write8From16 : write16From16;
    }
    return nullptr;
}

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffFile = std::unique_ptr<TIFF, TiffCloser>;

// The header tags in the order they are set; false at the first one libtiff refuses.
bool setHeader(TIFF* tiff, const Image& image, const TiffFormat& format)
{
    return TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(image.getWidth())) != 0 &&
           TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(image.getHeight())) != 0 &&
           TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, format.bitsPerSample) != 0 &&
           TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, format.samplesPerPixel) != 0 &&
           TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) != 0 &&
           TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, format.photometric) != 0 &&
           TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) != 0 &&
           TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t{1}) != 0 &&
           // The legacy Deflate code, which every reader knows; libtiff 4.5 warns about it
           // once per file, and the warning is only recorded.
           TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_DEFLATE) != 0;
}

void reportLibtiffFailure(const QString& message)
{
    showErrorMessageAsync(dataLayerLogSources().fileIO, QStringLiteral("saveImage"), message, TiffWriter::takeLastError());
}

}  // namespace

TiffWriter::TiffWriter()
{
    installHandlers();
}

void TiffWriter::installHandlers()
{
    TIFFSetErrorHandler(recordError);
    TIFFSetErrorHandlerExt(nullptr);
    TIFFSetWarningHandler(recordWarning);
    TIFFSetWarningHandlerExt(nullptr);
}

QString TiffWriter::takeLastError()
{
    return take(&LastMessages::error);
}

QString TiffWriter::takeLastWarning()
{
    return take(&LastMessages::warning);
}

bool TiffWriter::saveImage(const Image& image, const std::string& path, int fileType) const
{
    TiffFormat format{};
    if (!formatOf(fileType, format)) {
        postLogMessage(VeldoViewer::Error, dataLayerLogSources().fileIO,
                       translated("Saving the image in the desired format is not (yet) supported."));
        return false;
    }
    // A TIFF without rows is no image any reader takes.
    if (image.getData() == nullptr || image.getWidth() == 0 || image.getHeight() == 0) {
        postLogMessage(VeldoViewer::Error, dataLayerLogSources().fileIO,
                       translated("No pixel data to save to %1.").arg(QString::fromUtf8(path.c_str())));
        return false;
    }
    // The rows are read by the file's sample count: any other channel count would read
    // past each row.
    if (Image::channelCount(image.getPixelType()) != format.samplesPerPixel) {
        VIEWER_CRITICAL_LINE(translated("Conversion from color to mono or mono to color is not supported."), dataLayerLogSources().fileIO);
        return false;
    }
    const uint32_t outputBytes = format.bitsPerSample / 8u;
    const uint32_t sourceBytes = Image::bitsPerChannel(image.getPixelType()) / 8u;
    const uint32_t width = static_cast<uint32_t>(image.getWidth());
    const uint32_t height = static_cast<uint32_t>(image.getHeight());
    const uint32_t samplesPerRow = format.samplesPerPixel * width;
    const RowConverter convert = converterFor(sourceBytes, outputBytes);
    if (convert == nullptr) {
        postLogMessage(VeldoViewer::Error, dataLayerLogSources().fileIO, translated("Unsupported bit depth of image to save"));
        return false;
    }
    std::vector<uint8_t> scratch(size_t{samplesPerRow} * outputBytes);

    TiffFile tiff(TIFFOpen(path.c_str(), "wb"));
    if (!tiff) {
        reportLibtiffFailure(translated("Failed to open tiff file %1 for writing!").arg(QString::fromUtf8(path.c_str())));
        return false;
    }
    if (!setHeader(tiff.get(), image, format)) {
        reportLibtiffFailure(translated("Failed to initialize Tiff header!"));
        return false;
    }
    const uint8_t* data = image.getData();
    const uint64_t stride = image.getStride();
    for (uint32_t row = 0; row < height; ++row) {
        if (convert(tiff.get(), data + row * stride, row, samplesPerRow, scratch.data()) != 1) {
            reportLibtiffFailure(translated("Failed to write scanline!"));
            return false;
        }
    }
    // TIFFClose reports nothing: the directory (and with it the strip offsets) is written
    // here, where a full disk still shows.
    if (TIFFFlush(tiff.get()) != 1) {
        reportLibtiffFailure(translated("Failed to write tiff file %1!").arg(QString::fromUtf8(path.c_str())));
        return false;
    }
    return true;
}
