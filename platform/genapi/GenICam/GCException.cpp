/*
 * Builds an exception's full message once, at construction, from the description, type name and
 * source place. FormatDescription fills in printf-style descriptions into a fixed buffer.
 */
#include "GenICam/GCException.h"

#include <cstdarg>
#include <cstdio>

namespace GenICam {

GenericException::GenericException(const char* description, const char* sourceFile, unsigned sourceLine)
    : GenericException(description, sourceFile, sourceLine, "GenericException") {}

GenericException::GenericException(const char* description, const char* sourceFile, unsigned sourceLine,
                                   const char* typeName)
    : description_(description ? description : ""),
      sourceFile_(sourceFile ? sourceFile : ""),
      sourceLine_(sourceLine),
      typeName_(typeName ? typeName : "GenericException") {
    what_ = description_ + " : " + typeName_ + " thrown";
    if (!sourceFile_.empty())
        what_ += " (file '" + sourceFile_ + "', line " + std::to_string(sourceLine_) + ")";
}

namespace detail {

std::string FormatDescription(const char* format, ...) {
    if (!format)
        return std::string();
    char text[kMaxDescriptionLength + 1];
    va_list args;
    va_start(args, format);
    // Longer text is cut to kMaxDescriptionLength characters; vsnprintf always ends the buffer
    // with a null character.
    const int written = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // A formatting error, like a null format, gives an empty description.
    return written < 0 ? std::string() : std::string(text);
}

}  // namespace detail
}  // namespace GenICam
