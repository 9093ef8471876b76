/*
 * Uses stat to check whether a program file is a regular file, owned by root or by the effective
 * user, and not writable by others; the first check that fails gives the reason.
 */
#include "gx/GuardProgramTrust.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace GxImp {

bool IsTrustedGuardProgram(const std::string& path, std::string& reason) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        reason = std::string("cannot inspect it: ") + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        reason = "it is not a regular file";
        return false;
    }
    if (status.st_uid != 0 && status.st_uid != ::geteuid()) {
        reason = "it is owned by another user";
        return false;
    }
    if ((status.st_mode & S_IWOTH) != 0) {
        reason = "others may write it";
        return false;
    }
    return true;
}

}  // namespace GxImp
