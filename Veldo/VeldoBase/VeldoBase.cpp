/*
 * Starts and stops the run-time with a nested count, owns the run-time flags, and answers the
 * devices property by merging the JSON every transport layer reports. Only the first
 * VeldoInitialize does the start-up work (flags from the environment, GenICam logging, cache
 * directory, settings, then the transport-layer factory), and only the matching last
 * VeldoTerminate tears down. GetProperty needs the factory to exist already and holds its own
 * start-up reference while it walks the transport layers. The flags live in one word under their
 * own lock, apart from the start-up lock.
 */
#include "VeldoBase.h"

#include "BaseLogging.h"
#include "ConfigFileRegistry.h"
#include "Environment.h"
#include "OsDescription.h"
#include "Settings.h"
#include "TlFactory.h"
#include "Version.h"

#include <GenICam/CLog.h>
#include <GenICam/GCException.h>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pwd.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Veldo {

namespace {

// Flags ORed into the run-time flags at start-up, as a decimal number.
const char kRuntimeFlagsVariable[] = "VELDO_RUNTIME_FLAGS";
const char kCacheVariable[] = "GENICAM_CACHE_V3_1";

std::recursive_mutex g_startLock;
int g_startCount = 0;
bool g_genicamLogging = false;
std::recursive_mutex g_flagsLock;
uint64_t g_runtimeFlags = 0;

int BaseLogger() { return GetBaseLoggerIndex(); }

void ReadRuntimeFlags() {
    std::string text;
    if (!GetEnvironmentVariable(kRuntimeFlagsVariable, text)) return;
    // Parsed as decimal; text that does not start with a number gives 0 and sets nothing, and bits
    // are ORed in, so flags set earlier are kept.
    const unsigned long long bits = std::strtoull(text.c_str(), nullptr, 10);
    if (bits != 0) SetRuntimeFlags(bits);
}

std::string HomeDirectory() {
    std::string home;
    if (GetEnvironmentVariable("HOME", home)) return home;
    // Falls back to the password entry of the real user when HOME is unset.
    if (const passwd* user = getpwuid(getuid())) return user->pw_dir ? user->pw_dir : "";
    return home;
}

// mkdir -p with mode 0777; the result of the last creation.
bool CreateDirectories(std::string path) {
    // A trailing slash is dropped so the last mkdir names the directory itself; searching from
    // index 1 skips the root slash. Example: "/a/b/" creates "/a", then "/a/b".
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0777);
    // EEXIST counts as success even when the existing entry is no directory; CheckCacheDirectory
    // catches that afterwards.
    return mkdir(path.c_str(), 0777) == 0 || errno == EEXIST;
}

void CheckCacheDirectory(const std::string& directory) {
    struct stat status {};
    // Usable means an existing directory this process can read and write; anything else removes
    // the variable so the cache is not used.
    const bool usable = stat(directory.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
                        access(directory.c_str(), R_OK | W_OK) == 0;
    if (usable) return;
    LogMessage(BaseLogger(), BaseLogWarning,
               "Directory '%s' from GENICAM_CACHE_V3_1 does not exist. Removing GENICAM_CACHE_V3_1 from environment.",
               directory.c_str());
    unsetenv(kCacheVariable);
}

void PrepareCacheDirectory() {
    std::string directory;
    if (GetEnvironmentVariable(kCacheVariable, directory)) {
        CheckCacheDirectory(directory);
        return;
    }
    // With no variable set, the default is a folder under the home directory, published through
    // the variable before it is created.
    const std::string home = HomeDirectory();
    if (!home.empty()) directory = home + "/genicam_xml_cache";
    if (directory.empty()) {
        LogMessage(BaseLogger(), BaseLogWarning,
                   "Could not build default GenICam cache directory name. GenICam cache won't be used.");
        return;
    }
    if (setenv(kCacheVariable, directory.c_str(), 1) != 0) {
        LogMessage(BaseLogger(), BaseLogWarning, "Could not set GENICAM_CACHE_V3_1 to '%s'", directory.c_str());
    } else if (!CreateDirectories(directory)) {
        LogMessage(BaseLogger(), BaseLogWarning, "Could not create directory '%s'. GenICam cache won't be used.",
                   directory.c_str());
    }
    // Checked in every case, so a failed creation also ends with the variable removed.
    CheckCacheDirectory(directory);
}

// Appends the members of the layer's "Devices" node to the merged list.
void CollectDevices(ITransportLayer* transportLayer, int id, boost::property_tree::ptree& devices) {
    auto* privateTl = dynamic_cast<ITransportLayerPrivate*>(transportLayer);
    if (!privateTl) return;
    // Starts with 2048 bytes; when the layer reports a larger size, by returning or by throwing,
    // the buffer grows to that size plus 128 and the call repeats, at most 10 times.
    std::vector<char> buffer(2048);
    size_t size = buffer.size();
    std::string text;
    bool fits = false;
    for (int attempt = 0; attempt < 10 && !fits; ++attempt) {
        try {
            privateTl->GetPrivateProperty(kTlDevicesJsonProperty, buffer.data(), &size);
        } catch (...) {
            // A throw that asks for no more room is a plain failure and ends collection for this
            // layer.
            if (size <= buffer.size()) {
                LogMessage(BaseLogger(), BaseLogDebug, "Could not get property in the TL (property ID: %i)!", id);
                return;
            }
        }
        if (size > buffer.size()) {
            size += 128;
            buffer.resize(size);
            continue;
        }
        fits = true;
        // The text ends at the first zero byte within the buffer.
        text.assign(buffer.data(), strnlen(buffer.data(), buffer.size()));
    }
    if (!fits || text.empty()) return;
    try {
        std::istringstream input(text);
        boost::property_tree::ptree document;
        boost::property_tree::read_json(input, document);
        // Each member is copied with its key, so array entries stay array entries in the merged
        // node.
        for (const auto& member : document.get_child("Devices")) devices.push_back(member);
    } catch (const std::exception&) {
        LogMessage(BaseLogger(), BaseLogDebug, "Could not parse property data from the TL (property ID: %i)!", id);
    }
}

// Gives back the reference GetProperty took, however the call ends.
struct RuntimeReference {
    RuntimeReference() { VeldoInitialize(); }
    ~RuntimeReference() { VeldoTerminate(true); }
};

bool FactoryExists() {
    try {
        CTlFactory::GetInstance();
        return true;
    } catch (const GenICam::GenericException&) {
        return false;
    }
}

}  // namespace

void VeldoInitialize() {
    std::lock_guard<std::recursive_mutex> guard(g_startLock);
    // Nested calls only count; the count rises even when start-up throws, so every call needs its
    // own VeldoTerminate.
    if (++g_startCount > 1) return;
    try {
        ReadRuntimeFlags();
        // GenICam logging is started once, and not at all when the keep-logging flag asks to leave
        // it alone.
        if (!g_genicamLogging && !TestRuntimeFlags(kRuntimeFlagKeepGenICamLogging)) {
            GenICam::CLog::Initialize();
            g_genicamLogging = true;
        }
        SetBaseLoggingEnabled(true);
        std::string os;
        GetOsDescription(os);
        LogMessage(BaseLogger(), BaseLogNotice, "Initializing Veldo version %s (%s) on %s.", GetVeldoVersionString(),
                   "64 bit", os.c_str());
        PrepareCacheDirectory();
        LoadSettings();
        CTlFactory::CreateInstance();
    } catch (...) {
        LogMessage(BaseLogger(), BaseLogCritical, "Exception during initialisation in VeldoInitialize()!");
    }
}

void VeldoTerminate(bool shutDownLogging) {
    std::lock_guard<std::recursive_mutex> guard(g_startLock);
    if (g_startCount == 0) {
        LogMessage(BaseLogger(), BaseLogInformation, "VeldoTerminate called after veldo has already terminated");
        return;
    }
    // Post-decrement: only the call that takes the count from 1 to 0 goes on to tear down.
    if (g_startCount-- > 1) return;
    try {
        // Factory first, then the config registry, then settings; logging stays on until the end
        // so failures of these steps can still be logged.
        CTlFactory::DestroyInstance();
        CConfigFileRegistry::DestroyInstance();
    } catch (...) {
        LogMessage(BaseLogger(), BaseLogCritical, "Exception during shut-down in VeldoTerminate()!");
    }
    try {
        ClearSettings();
        LogMessage(BaseLogger(), BaseLogNotice, "Terminated Veldo for Linux.");
        if (shutDownLogging && !TestRuntimeFlags(kRuntimeFlagKeepGenICamLogging)) {
            SetBaseLoggingEnabled(false);
            GenICam::CLog::ShutDown();
            g_genicamLogging = false;
        }
    } catch (...) {
    }
}

void GetProperty(int id, void* buffer, size_t* size) {
    // Checked before taking a reference, so a call without a running factory throws rather than
    // starting the run-time itself.
    if (!FactoryExists()) GENICAM_THROW(RuntimeException, "VeldoInitialize not called.");
    // Keeps the factory alive while the layers are walked; the destructor gives the reference back
    // even when a check below throws.
    const RuntimeReference reference;
    if (id != kDevicesJsonProperty) GENICAM_THROW(InvalidArgumentException, "Invalid property ID passed.");
    if (!size) GENICAM_THROW(InvalidArgumentException, "Invalid data passed.");
    CTlFactory& factory = CTlFactory::GetInstance();
    boost::property_tree::ptree devices;
    factory.ForEachTl([&](ITransportLayer* transportLayer) {
        CollectDevices(transportLayer, id, devices);
        return true;
    });
    boost::property_tree::ptree document;
    document.add_child("Devices", devices);
    std::ostringstream output;
    boost::property_tree::write_json(output, document, true);
    const std::string text = output.str();
    // The size includes the zero: a 40-character text needs 41.
    const size_t needed = text.size() + 1;
    const size_t room = *size;
    *size = needed;
    // A null buffer with too little room is a size query: *size is set and nothing thrown; a real
    // buffer that is too small throws after *size was updated.
    if (room < needed) {
        if (buffer) GENICAM_THROW(RuntimeException, "Insufficient size passed.");
        return;
    }
    if (buffer) std::memcpy(buffer, text.c_str(), needed);
}

void SetRuntimeFlags(uint64_t bits) {
    std::lock_guard<std::recursive_mutex> guard(g_flagsLock);
    g_runtimeFlags |= bits;
}

void ClearRuntimeFlags(uint64_t bits) {
    std::lock_guard<std::recursive_mutex> guard(g_flagsLock);
    g_runtimeFlags &= ~bits;
}

uint64_t GetRuntimeFlags() {
    std::lock_guard<std::recursive_mutex> guard(g_flagsLock);
    return g_runtimeFlags;
}

// True when any of the given bits is set, not only when all are.
bool TestRuntimeFlags(uint64_t bits) { return (GetRuntimeFlags() & bits) != 0; }

}  // namespace Veldo
