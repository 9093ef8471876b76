/*
 * Reads up to 4095 bytes of a process status file and reports a debugger when its TracerPid field
 * begins with a digit 1 to 9. A file that cannot be opened, or an exception while reading, counts
 * as no debugger.
 */
#include "gx/DebuggerDetection.h"

#include "gx/UniqueFd.h"

#include <cctype>
#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <unistd.h>

namespace GxImp {
namespace Posix {
namespace {

constexpr size_t kStatusReadLimit = 4095;
constexpr char kTracerKey[] = "TracerPid:";

}  // namespace

bool StatusShowsTracer(const std::string& statusText) {
    const size_t key = statusText.find(kTracerKey);
    if (key == std::string::npos)
        return false;
    // sizeof counts the terminating null, hence the minus one.
    size_t position = key + sizeof kTracerKey - 1;
    while (position < statusText.size() && std::isspace(static_cast<unsigned char>(statusText[position])))
        ++position;
    // For example, "TracerPid:\t0" gives false and "TracerPid:\t812" gives true.
    return position < statusText.size() && statusText[position] >= '1' && statusText[position] <= '9';
}

bool IsDebuggerAttached(const std::string& statusPath) try {
    const UniqueFd file(::open(statusPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.IsValid())
        return false;
    std::string text(kStatusReadLimit, '\0');
    size_t used = 0;
    while (used < text.size()) {
        const ssize_t got = ::read(file.Get(), &text[used], text.size() - used);
        // An interrupted read is retried. End of file or any other error ends the loop with what
        // was read so far.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        used += static_cast<size_t>(got);
    }
    text.resize(used);
    return StatusShowsTracer(text);
} catch (const std::exception&) {
    return false;
}

}  // namespace Posix
}  // namespace GxImp
