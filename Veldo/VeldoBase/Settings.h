// The base library's named text settings, filled at start-up from "veldo.xml" beside the
// running module (or in its parent directory), and the directories the library works with.
#pragma once

#include <GenICam/GCString.h>

#include <map>

namespace Veldo {

using SettingsMap = std::map<GenICam::gcstring, GenICam::gcstring>;

bool GetSetting(const char* name, GenICam::gcstring& value);
bool SetSetting(const char* name, const GenICam::gcstring& value);
void ClearSettings();
// Reads one settings file into the map; throws RuntimeException "Failed to process veldo
// setting file" for any failure. A root element other than "settings" contributes nothing.
void ParseSettingsFile(const GenICam::gcstring& path, SettingsMap& settings);
// Finds and reads "veldo.xml" and sets "SettingsDirectory"; never throws.
void LoadSettings();

// Path kinds of GetVeldoPath.
enum VeldoPathKind : unsigned {
    VeldoBaseDirectory = 0,
    VeldoDefaultCdfDirectory = 1,
    VeldoBaseDirectory2 = 2,
    VeldoConfigFileRegistryDirectory = 3,
    VeldoTlSearchPath = 4,
    VeldoBaseDirectory5 = 5,
    VeldoBinaryDirectory = 6,
};

// The cached text of that kind, computed on first use; throws GenICam exceptions (an unknown
// kind: "Unknown path type.").
const char* GetVeldoPath(unsigned kind);
const char* GetPathSeparator();
const char* GetPathListSeparator();

}  // namespace Veldo
