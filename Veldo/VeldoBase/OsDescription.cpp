/*
 * Builds a one-line machine description from the first of three distribution sources that yields a
 * name, then appends the kernel fields from uname. The helpers read whole files and capture a
 * shell command's standard output through a temporary file.
 */
#include "OsDescription.h"

#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace Veldo {
namespace {

bool PrettyName(std::string& text) {
    std::ifstream file("/etc/os-release");
    if (!file)
        return false;
    std::string line;
    while (std::getline(file, line)) {
        const size_t equals = line.find('=');
        // Only a key of exactly PRETTY_NAME matches. A value with no closing quote runs to the end
        // of the line, so PRETTY_NAME="Name 1" gives Name 1 and an unquoted value is taken whole.
        if (equals == std::string::npos || line.compare(0, equals, "PRETTY_NAME") != 0)
            continue;
        size_t start = equals + 1;
        if (start < line.size() && line[start] == '"')
            ++start;
        const size_t quote = line.find('"', start);
        text = line.substr(start, quote == std::string::npos ? std::string::npos : quote - start);
        return true;
    }
    return false;
}

}  // namespace

bool ReadFileToString(const char* path, std::string& content) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    content.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

bool RunShellCommand(const char* command, std::string& output) {
    char path[] = "/tmp/cmd-outputXXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0)
        return false;
    ::close(fd);
    // Standard error is discarded, and standard output overwrites the temporary file that mkstemp
    // created and reserved.
    const std::string line = std::string(command) + " 2>/dev/null >" + path;
    const int status = std::system(line.c_str());
    std::string captured;
    bool ran = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ReadFileToString(path, captured);
    ::unlink(path);
    if (!ran)
        return false;
    if (!captured.empty() && captured.back() == '\n')
        captured.pop_back();
    output = captured;
    return !output.empty();
}

bool GetOsDescription(std::string& text) {
    if (!PrettyName(text) && !RunShellCommand("lsb_release -ds", text) &&
        !RunShellCommand("(cat /etc/issue.net | head -n1)", text))
        text = "Some Linux";
    // The result has the shape "<distribution>, <sysname> <release>, <machine>"; a failed uname
    // leaves "<distribution>, Some kernel".
    text += ", ";
    utsname name{};
    if (::uname(&name) != 0) {
        text += "Some kernel";
        return false;
    }
    text += std::string(name.sysname) + " " + name.release + ", " + name.machine;
    return true;
}

}  // namespace Veldo
