/*
 * Loads one transport-layer shared library with dlopen, resolves its three C exports and forwards
 * calls to them, and finds candidate libraries by globbing each search-path directory. A
 * TlLibHelper owns its handle through LibraryState, which closes it on destruction, so the
 * function pointers are usable only while the helper lives. Load must succeed before
 * GetTLInfoList, Create or Destroy can do anything but throw. FindTlLibraryPaths splits the search
 * path, expands each directory, gathers all matches into one glob result and returns canonical,
 * sorted, de-duplicated paths.
 */
#include "TlLibHelper.h"

#include "BaseLogging.h"
#include "Environment.h"

#include <GenICam/GCException.h>
#include <boost/tokenizer.hpp>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <glob.h>

namespace Veldo {

namespace {

const char kLibraryPattern[] = "libveldo_TL_*.so";

int FactoryLogger() { return GetLoggerIndex("veldo.base.TlFactory"); }

// Returning zero tells glob to go on past a directory it cannot read, after reporting it on
// stderr.
int OnGlobError(const char* path, int error) {
    std::fprintf(stderr, "globerr: %s: %s\n", path, std::strerror(error));
    return 0;
}

// Gathers the matches of every directory; globfree runs only once glob has been called, so an
// empty search path frees nothing.
struct GlobResult {
    glob_t paths{};
    bool used = false;
    ~GlobResult() {
        if (used) globfree(&paths);
    }
};

}  // namespace

struct TlLibHelper::LibraryState {
    void* handle = nullptr;
    std::string lastError;

    void Close() {
        if (handle) dlclose(handle);
        handle = nullptr;
    }
    ~LibraryState() { Close(); }
};

TlLibHelper::TlLibHelper() : library_(std::make_unique<LibraryState>()) {}

TlLibHelper::~TlLibHelper() = default;

const std::string& TlLibHelper::LastError() const { return library_->lastError; }

// The path is loaded as given: environment references belong in the search path, and a
// file name the directory search found must not be rewritten into another path.
bool TlLibHelper::Load(const GenICam::gcstring& path) {
    LogMessage(FactoryLogger(), BaseLogNotice, "Trying to load TL lib '%s'", path.c_str());
    // RTLD_NOW resolves every symbol at load, so a library with unmet dependencies fails here
    // rather than at its first call; RTLD_GLOBAL makes its symbols visible to libraries loaded
    // later.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
    const char* error = handle ? nullptr : dlerror();
    library_->lastError = error ? error : "";
    // The previous library is closed only after the new one has opened.
    if (handle) {
        library_->Close();
        library_->handle = handle;
    }
    if (!library_->handle) {
        LogMessage(FactoryLogger(), BaseLogError, "Could not load TL lib '%s' : %s", path.c_str(),
                   library_->lastError.c_str());
        return false;
    }
    auto lookUp = [this](const char* name) {
        // Clearing any earlier error lets the next dlerror report only this lookup; after the
        // three lookups lastError holds the outcome of the Destroy lookup.
        dlerror();
        void* symbol = dlsym(library_->handle, name);
        const char* lookUpError = dlerror();
        library_->lastError = lookUpError ? lookUpError : "";
        return symbol;
    };
    infoFunction_ = reinterpret_cast<GetTLInfoListFunction>(lookUp("GetTLInfoList"));
    createFunction_ = reinterpret_cast<CreateTlFunction>(lookUp("Create"));
    destroyFunction_ = reinterpret_cast<DestroyTlFunction>(lookUp("Destroy"));
    if (infoFunction_ && createFunction_ && destroyFunction_) return true;
    // All three are cleared and the library closed, so a library missing any export cannot be
    // half-used; the accessors below then throw.
    infoFunction_ = nullptr;
    createFunction_ = nullptr;
    destroyFunction_ = nullptr;
    library_->Close();
    LogMessage(FactoryLogger(), BaseLogWarning, "Could not find required exports in TL lib '%s'. Lib won't be used.",
               path.c_str());
    return false;
}

void TlLibHelper::GetTLInfoList(TlInfoList& infos, bool all) const {
    if (!infoFunction_) GENICAM_THROW(LogicalErrorException, "Incomplete Transportlayer: missing Info function");
    infoFunction_(infos, all);
}

ITransportLayer* TlLibHelper::Create(const CTlInfo& info) const {
    if (!createFunction_) GENICAM_THROW(LogicalErrorException, "Incomplete Transportlayer: missing Create function");
    return createFunction_(info);
}

void TlLibHelper::Destroy(ITransportLayer* transportLayer) const {
    if (!destroyFunction_) GENICAM_THROW(LogicalErrorException, "Incomplete Transportlayer: missing Destroy function");
    destroyFunction_(transportLayer);
}

std::vector<std::string> SplitTlSearchPath(const std::string& searchPath) {
    std::vector<std::string> directories;
    if (searchPath.empty()) return directories;
    // Backslash escapes, ':' is the only separator, and the empty quote set turns quoting off, so
    // quote characters stay part of a directory name.
    const boost::escaped_list_separator<char> separator("\\", ":", "");
    const boost::tokenizer<boost::escaped_list_separator<char>> tokens(searchPath, separator);
    for (const std::string& directory : tokens) directories.push_back(directory);
    return directories;
}

std::vector<std::string> FindTlLibraryPaths(const std::string& searchPath) {
    GlobResult result;
    for (std::string directory : SplitTlSearchPath(searchPath)) {
        // References such as $(HOME) are resolved in the directory only, before the search.
        if (ExpandEnvironmentVariables(directory) < 0) continue;
        const std::string pattern = directory + "/" + kLibraryPattern;
        // From the second directory on, GLOB_APPEND adds to the earlier matches instead of
        // replacing them; used is set even when glob fails or finds nothing.
        const int status = glob(pattern.c_str(), result.used ? GLOB_APPEND : 0, OnGlobError, &result.paths);
        result.used = true;
        if (status != 0) std::fprintf(stderr, "globbing failed\n");
    }
    std::vector<std::string> paths;
    if (!result.used) return paths;
    for (size_t i = 0; i < result.paths.gl_pathc; ++i) {
        char resolved[PATH_MAX];
        const char* match = result.paths.gl_pathv[i];
        // realpath makes one library reached through a symbolic link or a repeated directory
        // compare equal, so the unique below keeps it once; a path it cannot resolve stays as
        // matched.
        paths.emplace_back(realpath(match, resolved) ? resolved : match);
    }
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    return paths;
}

}  // namespace Veldo
