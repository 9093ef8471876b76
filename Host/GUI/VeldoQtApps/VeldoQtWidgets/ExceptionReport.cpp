#include "ExceptionReport.h"

#include <GenICam/GCException.h>

#include <QDebug>
#include <QMessageLogger>

#include <cstring>

namespace {

QMessageLogger logger(const char* operation)
{
    return QMessageLogger(__FILE__, __LINE__, operation, "default");
}

// The source file's own name: the exception records the path it was compiled from, which
// names a folder of the machine that built the program and tells a reader of the log file
// nothing more.
const char* fileNameOf(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

}  // namespace

void writeWarning(const char* operation, const QString& text) noexcept
{
    try {
        logger(operation).warning("%s", qUtf8Printable(text));
    } catch (...) {
        // Out of memory while warning: nothing left to tell.
    }
}

// The pieces go through a debug stream, which puts one space between them.
void reportException(const char* operation, const GenICam::GenericException& exception) noexcept
{
    try {
        logger(operation).warning().noquote() << operation << ": "
                                              << "Exception occurred:\n"
                                              << exception.GetDescription() << "\n"
                                              << fileNameOf(exception.GetSourceFileName()) << ":"
                                              << exception.GetSourceLine();
    } catch (...) {
    }
}

void reportException(const char* operation, const std::exception& exception) noexcept
{
    try {
        logger(operation).warning().noquote() << operation << ": "
                                              << "Exception occurred:\n"
                                              << exception.what();
    } catch (...) {
    }
}

void reportUnspecifiedException(const char* operation) noexcept
{
    try {
        logger(operation).warning("%s: Unspecified exception occurred.", operation);
    } catch (...) {
    }
}

void writeCritical(const char* operation, const QString& text) noexcept
{
    try {
        logger(operation).critical("%s", qUtf8Printable(text));
    } catch (...) {
    }
}
