// Writes one Image as a TIFF file: 16-bit grey, 8-bit grey or 8-bit RGB, whatever the
// image's own bit depth, converting row by row. The file is a classic big-endian TIFF with
// one row per strip and Deflate compression.
//
// libtiff reports through process-wide handlers; the writer replaces them, so libtiff
// prints nothing and its last error text becomes the details of the writer's reports.
// Use the writer from one thread only (the GUI thread): the handlers are libtiff's.
//
// Failures are reported to the user: a wrong file type, an empty image and a wrong bit
// depth in the message log, a colour/grey mismatch as a critical line in Qt's message log,
// and anything libtiff refuses through the error queue. No failure leaves a file that
// looks written: the call returns true only when libtiff wrote every row and the directory.
#pragma once

#include "Image.h"

#include <QString>

#include <string>

class TiffWriter {
public:
    // Installs libtiff's handlers (installHandlers).
    TiffWriter();

    // Sets libtiff's error and warning handlers to the writer's, and the extended ones to
    // none. Idempotent.
    static void installHandlers();

    // The text of libtiff's last error (or warning) as "module: message", and "n/a" in its
    // place afterwards; "n/a" when libtiff reported nothing since the last take.
    static QString takeLastError();
    static QString takeLastWarning();

    // fileType: 0 16-bit grey, 1 8-bit grey, 4 RGB 8 (FileSaveInfo::FileType). A grey file
    // takes a Mono8 or Mono16 image, an RGB file an RGB8 image. `path` is 8-bit text as the
    // file system takes it. True when the file was written whole.
    bool saveImage(const Image& image, const std::string& path, int fileType) const;
};
