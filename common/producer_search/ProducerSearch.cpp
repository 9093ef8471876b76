#include "ProducerSearch.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <memory>

namespace ProducerSearch {

namespace {

// The loader's text without the path it begins with, which the line names already.
std::string LoaderReason(const std::string& path) {
    const char* error = ::dlerror();
    std::string reason = error ? error : "no reason given";
    const std::string prefix = path + ": ";
    if (reason.compare(0, prefix.size(), prefix) == 0)
        reason.erase(0, prefix.size());
    return reason;
}

// As the consumer helper makes its candidates: a separator unless the folder ends in one.
std::string CandidateIn(const std::string& folder, const std::string& fileName) {
    const bool endsInSeparator = !folder.empty() && (folder.back() == '/' || folder.back() == '\\');
    return endsInSeparator ? folder + fileName : folder + '/' + fileName;
}

bool Exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

bool IsFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The file the process has loaded under this name or path, empty when none. The look-up
// loads nothing and gives its reference back.
std::string LoadedFile(const std::string& nameOrPath) {
    void* handle = ::dlopen(nameOrPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return std::string();
    std::string path;
    link_map* map = nullptr;
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name)
        path = map->l_name;
    ::dlclose(handle);
    return path;
}

std::string CanonicalPath(const std::string& path) {
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

bool SameFile(const std::string& a, const std::string& b) {
    const std::string canonical = CanonicalPath(a);
    return !canonical.empty() && canonical == CanonicalPath(b);
}

}  // namespace

std::vector<std::string> Folders(const std::string& searchPath) {
    std::vector<std::string> folders;
    size_t start = 0;
    while (start <= searchPath.size()) {
        size_t end = searchPath.find(':', start);
        if (end == std::string::npos)
            end = searchPath.size();
        if (end > start)
            folders.push_back(searchPath.substr(start, end - start));
        start = end + 1;
    }
    return folders;
}

std::string LoadedProducer(const std::string& fileName, const std::vector<std::string>& searched) {
    // The consumer helper tries the name first, left to the loader's own search, then each
    // folder's file in turn; the first that loads is the one.
    std::string loaded = LoadedFile(fileName);
    for (size_t folder = 0; loaded.empty() && folder < searched.size(); ++folder) {
        const std::string candidate = CandidateIn(searched[folder], fileName);
        if (Exists(candidate))
            loaded = LoadedFile(candidate);
    }
    return loaded;
}

std::string Finding(const std::string& folder, const std::string& fileName, const std::string& loaded) {
    if (!Exists(folder))
        return "no such folder";
    if (!IsFolder(folder))
        return "not a folder";
    const std::string path = CandidateIn(folder, fileName);
    if (!Exists(path))
        return "no " + fileName + " in it";
    if (!loaded.empty() && SameFile(path, loaded))
        return fileName + " was loaded";
    // The loader refused this file when the consumer helper tried it (no file before the one
    // loaded, if any, could be loaded); asked again, it says why. Should it take the file now
    // (it changed meanwhile), it is let go at once.
    ::dlerror();
    if (void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        ::dlclose(handle);
        return fileName + " is there and can be loaded now";
    }
    return fileName + " cannot be loaded: " + LoaderReason(path);
}

std::string Explain(const char* fileName, const char* searchPath, const std::string& failure) {
    const std::string file = fileName ? fileName : "";
    const std::string variable = kSearchPathVariable;
    const std::vector<std::string> searched = Folders(searchPath ? searchPath : "");
    const std::string loaded = LoadedProducer(file, searched);
    bool loadedFromAFolder = false;
    for (const std::string& folder : searched)
        loadedFromAFolder = loadedFromAFolder || (!loaded.empty() && SameFile(CandidateIn(folder, file), loaded));

    std::vector<std::string> lines;
    lines.push_back("The GenTL producer " + file + " could not be started.");
    if (!searchPath)
        lines.push_back(variable + " is not set, so no folder was searched for it.");
    else if (searched.empty())
        lines.push_back(variable + " names no folder, so none was searched for it.");
    if (!loaded.empty() && !loadedFromAFolder) {
        // The loader found it by its name alone (a library path of the system, the
        // environment or the program), before any folder.
        lines.push_back(file + " was loaded from " + loaded + " by the system's library search.");
    } else if (!searched.empty()) {
        lines.push_back("Folders searched (" + variable + "):");
        for (const std::string& folder : searched) {
            lines.push_back(folder + ": " + Finding(folder, file, loaded));
            // The folders after the one whose file was loaded were not searched.
            if (!loaded.empty() && SameFile(CandidateIn(folder, file), loaded))
                break;
        }
    }
    if (!failure.empty())
        lines.push_back("Reason: " + failure);
    std::string text;
    for (const std::string& line : lines)
        text += (text.empty() ? "" : "\n") + line;
    return text;
}

}  // namespace ProducerSearch
