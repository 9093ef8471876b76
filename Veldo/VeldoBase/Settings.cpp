/*
 * Keeps a process-wide map of named text settings behind a GenICam lock and fills it from a
 * veldo.xml found next to this module or one directory up. It also computes and caches the
 * library's directories by kind. Path kinds depend on one another: most fall back on the module
 * directory found with dladdr, and they are computed under a recursive mutex that stays held
 * across those nested lookups. Every computed path is limited to kMaxPathText characters so that
 * it fits its fixed cache slot.
 */
#include "Settings.h"

#include "XmlNode.h"

#include <GenICam/GCException.h>
#include <GenICam/GCSynch.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>

namespace Veldo {
namespace {

constexpr size_t kMaxPathText = 4095;
// Equals the number of VeldoPathKind values, 0 to 6; GetVeldoPath rejects any kind from this value
// up.
constexpr unsigned kPathKinds = 7;

struct SettingsStore {
    GenICam::CLock lock;
    SettingsMap values;
};

SettingsStore& Store() {
    static SettingsStore store;
    return store;
}

bool Exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// One cached text per kind; a kind is computed once even when threads ask together.
struct PathCache {
    std::recursive_mutex lock;  // held while a kind is computed; kinds fall back on other kinds
    std::array<std::array<char, kMaxPathText + 1>, kPathKinds> texts{};
};

PathCache& Paths() {
    static PathCache cache;
    return cache;
}

std::string ModuleDirectory() {
    Dl_info info{};
    // dladdr on one of this module's own functions yields the file it was loaded from; a file name
    // with no slash gives an empty directory.
    if (::dladdr(reinterpret_cast<void*>(&ModuleDirectory), &info) == 0 || !info.dli_fname)
        GENICAM_THROW(RuntimeException, "Failed to determine the directory of veldo base.");
    std::string file = info.dli_fname;
    const size_t slash = file.rfind('/');
    std::string directory = slash == std::string::npos ? std::string() : file.substr(0, slash);
    if (directory.size() > kMaxPathText)
        GENICAM_THROW(GenericException, "Veldo base directory path too long");
    return directory;
}

std::string FromEnvironmentOr(const char* variable, unsigned fallbackKind, const char* tooLong) {
    std::string text;
    if (const char* value = std::getenv(variable))
        text = value;
    else
        text = GetVeldoPath(fallbackKind);
    // The limit applies to an environment value as well as to the fallback.
    if (text.size() > kMaxPathText)
        GENICAM_THROW(GenericException, "%s", tooLong);
    return text;
}

std::string ComputePath(unsigned kind) {
    switch (kind) {
    case VeldoBaseDirectory:
    case VeldoBaseDirectory2:
    case VeldoBaseDirectory5:
        return ModuleDirectory();
    case VeldoDefaultCdfDirectory:
        return FromEnvironmentOr("VELDO_DEFAULT_CDF_DIR", VeldoBaseDirectory2, "VeldoDefaultCdf path too long");
    case VeldoConfigFileRegistryDirectory: {
        std::string text;
        if (const char* value = std::getenv("VELDO_CONFIG_FILE_REGISTRY_PATH")) {
            text = value;
        } else {
            const std::string base = GetVeldoPath(VeldoBaseDirectory2);
            // Tried in this order and the first existing one wins; when none exists, the first is
            // used anyway.
            const char* const suffixes[] = {"//share/veldo/ConfigFileRegistry", "/..//share/veldo/ConfigFileRegistry",
                                            "/../..//share/veldo/ConfigFileRegistry"};
            text = base + suffixes[0];
            for (const char* suffix : suffixes)
                if (Exists(base + suffix)) {
                    text = base + suffix;
                    break;
                }
        }
        if (text.size() > kMaxPathText)
            GENICAM_THROW(GenericException, "VeldoConfigFileRegistry path too long");
        return text;
    }
    case VeldoTlSearchPath:
        return FromEnvironmentOr("VELDO_TL_PATH", VeldoBaseDirectory2, "VeldoTL path too long");
    case VeldoBinaryDirectory: {
        const std::string unresolved = std::string(GetVeldoPath(VeldoBaseDirectory2)) + "/../bin";
        char resolved[PATH_MAX];
        // realpath resolves the .. and any links, e.g. /opt/v/lib/../bin to /opt/v/bin; when it
        // fails, as for a missing directory, the unresolved text is kept.
        std::string text = ::realpath(unresolved.c_str(), resolved) ? std::string(resolved) : unresolved;
        if (text.size() > kMaxPathText)
            GENICAM_THROW(GenericException, "Veldo binary directory path too long");
        return text;
    }
    default:
        GENICAM_THROW(GenericException, "Unknown path type.");
    }
}

}  // namespace

bool GetSetting(const char* name, GenICam::gcstring& value) {
    // A null name finds nothing and leaves value untouched.
    if (!name)
        return false;
    SettingsStore& store = Store();
    GenICam::AutoLock guard(store.lock);
    const auto found = store.values.find(name);
    if (found == store.values.end())
        return false;
    value = found->second;
    return true;
}

bool SetSetting(const char* name, const GenICam::gcstring& value) {
    SettingsStore& store = Store();
    GenICam::AutoLock guard(store.lock);
    // A null name is stored under the empty name; an existing entry is overwritten.
    store.values[name ? name : ""] = value;
    return true;
}

void ClearSettings() {
    SettingsStore& store = Store();
    GenICam::AutoLock guard(store.lock);
    store.values.clear();
}

void ParseSettingsFile(const GenICam::gcstring& path, SettingsMap& settings) {
    try {
        CXmlNode root;
        root.LoadFromFile(path);
        if (root.GetName() != "settings")
            return;
        // Children that are not setting elements or have no name attribute are skipped, as is a
        // setting with no child node. A later setting with the same name overwrites an earlier
        // one, and entries read before a failure stay in the map.
        for (CXmlNode child = root.GetFirstChild(); child.IsValid(); child = child.GetNextSibling()) {
            const CXmlNode name = child.GetAttribute("name");
            if (!name.IsValid() || child.GetName() != "setting")
                continue;
            const CXmlNode first = child.GetFirstChild();
            if (first.IsValid())
                settings[name.GetValue()] = first.GetValue();
        }
    } catch (...) {
        GENICAM_THROW(RuntimeException, "Failed to process veldo setting file");
    }
}

void LoadSettings() {
    SettingsStore& store = Store();
    GenICam::AutoLock guard(store.lock);
    try {
        std::string directory = std::string(GetVeldoPath(VeldoBaseDirectory)) + "/";
        std::string file = directory + "veldo.xml";
        // The directory keeps its trailing slash, e.g. base/../ when the file is found one level
        // up.
        if (!Exists(file)) {
            directory += "../";
            file = directory + "veldo.xml";
            if (!Exists(file))
                return;
        }
        // Set before parsing, so a setting named SettingsDirectory in the file overrides it.
        SetSetting("SettingsDirectory", directory);
        ParseSettingsFile(file, store.values);
    } catch (...) {
        // Settings are optional: whatever was read before the failure stays.
    }
}

const char* GetVeldoPath(unsigned kind) {
    if (kind >= kPathKinds)
        GENICAM_THROW(GenericException, "Unknown path type.");
    PathCache& cache = Paths();
    std::lock_guard<std::recursive_mutex> guard(cache.lock);
    auto& slot = cache.texts[kind];
    if (slot[0] == '\0') {
        // An empty text (a variable set to nothing) stays uncached and is computed again.
        const std::string text = ComputePath(kind);
        // Every ComputePath result has at most kMaxPathText characters, so the text plus its
        // terminator fits the kMaxPathText + 1 slot: 4095 characters and the NUL fill 4096.
        std::memcpy(slot.data(), text.c_str(), text.size() + 1);
    }
    return slot.data();
}

const char* GetPathSeparator() { return "/"; }
const char* GetPathListSeparator() { return ":"; }

}  // namespace Veldo
