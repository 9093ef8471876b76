/*
 * Resolves a path relative to the build tree's top, found once by climbing from the running
 * program's folder to the first folder holding CMakeCache.txt. It hands out C strings kept in a
 * locked set, so they stay valid until the program ends.
 */
#include "paths/BuildTreePath.h"

#include <filesystem>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>

namespace testing_support {
namespace fs = std::filesystem;
namespace {

fs::path FindBuildTreeTop() {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error) throw std::runtime_error("cannot read /proc/self/exe: " + error.message());
    for (fs::path folder = program.parent_path(); !folder.empty(); folder = folder.parent_path()) {
        if (fs::exists(folder / "CMakeCache.txt", error)) return folder;
        // For the root, parent_path gives the root again, so without this stop the loop would
        // never end when no folder has the cache file.
        if (folder == folder.root_path()) break;
    }
    throw std::runtime_error("no build tree (a folder with CMakeCache.txt) above " + program.string());
}

}  // namespace

const char* BuildTreePath(const std::string& relative) {
    static const fs::path top = FindBuildTreeTop();
    const fs::path path = (top / relative).lexically_normal();
    std::error_code error;
    if (!fs::exists(path, error))
        throw std::runtime_error("test file not found: " + path.string() + " (" + relative + " in the build tree " +
                                 top.string() + "); is it built?");
    // Callers keep the pointer (setenv, dlopen, QString), so every path stays for the
    // program's life; a test asks for a handful.
    static std::mutex mutex;
    static std::set<std::string> paths;
    const std::lock_guard<std::mutex> lock(mutex);
    // A repeated request finds its string already in the set and returns the existing pointer; set
    // nodes never move, so earlier pointers stay valid.
    return paths.insert(path.string()).first->c_str();
}

}  // namespace testing_support
