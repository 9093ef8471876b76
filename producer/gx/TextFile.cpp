/*
 * Reads the first line of small numeric system files and parses a leading decimal integer from it
 * within caller-given bounds; a caller passes the line from ReadFirstLine to ParseLeadingInteger.
 */
#include "gx/TextFile.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "gx/UniqueFd.h"

namespace GxImp {
namespace {

// The files read here hold a number; anything longer is not one of them.
constexpr size_t kFirstLineCapacity = 4096;

}  // namespace

bool ReadFirstLine(const std::string& path, std::string* line) {
    if (!line)
        return false;
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.IsValid())
        return false;
    char buffer[kFirstLineCapacity];
    size_t used = 0;
    // Stops at end of file, after the first read that brings in a newline, or once 4096 bytes are
    // held; an interrupted read is retried.
    while (used < sizeof buffer) {
        const ssize_t got = ::read(file.Get(), buffer + used, sizeof buffer - used);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            // A sysfs attribute that the driver cannot answer (a link that is down) fails here.
            return false;
        }
        if (got == 0)
            break;
        used += static_cast<size_t>(got);
        if (std::memchr(buffer, '\n', used))
            break;
    }
    const void* newline = std::memchr(buffer, '\n', used);
    // Without a newline the whole read is kept, so an empty file gives an empty line and true.
    const size_t length = newline ? static_cast<size_t>(static_cast<const char*>(newline) - buffer) : used;
    line->assign(buffer, length);
    return true;
}

// Example: " 42\n" with bounds 0..100 gives Ok and 42; "-5" with minimum 0 gives OutOfRange; "+-3"
// gives NoNumber. The bounds are inclusive, and value is written only on Ok.
NumberParse ParseLeadingInteger(const std::string& text, int64_t minimum, int64_t maximum, int64_t* value) {
    const char* begin = text.c_str();
    const char* digits = begin;
    while (*digits && std::isspace(static_cast<unsigned char>(*digits)))
        ++digits;
    if (*digits == '+' || *digits == '-')
        ++digits;
    if (!std::isdigit(static_cast<unsigned char>(*digits)))
        return NumberParse::NoNumber;
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(begin, &end, 10);
    if (errno == ERANGE || parsed < minimum || parsed > maximum)
        return NumberParse::OutOfRange;
    *value = parsed;
    return NumberParse::Ok;
}

}  // namespace GxImp
