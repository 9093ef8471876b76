// Prints what the base library finds where it runs, for tests that place this program in a
// tree of their own with an environment of their own.
//   veldo-base-probe settings        LoadSettings, then every setting as name=value
//   veldo-base-probe path KIND        GetVeldoPath(KIND), or "error: <description>"
//   veldo-base-probe os               GetOsDescription's text and result
#include "OsDescription.h"
#include "Settings.h"

#include <GenICam/GCException.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "settings") == 0) {
        Veldo::LoadSettings();
        for (const char* name : {"SettingsDirectory", "A", "B", "C", "Empty"}) {
            GenICam::gcstring value;
            if (Veldo::GetSetting(name, value))
                std::printf("%s=%s\n", name, value.c_str());
        }
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "path") == 0) {
        try {
            std::printf("%s\n", Veldo::GetVeldoPath(static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10))));
        } catch (const GenICam::GenericException& e) {
            std::printf("error: %s\n", e.GetDescription());
        }
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "os") == 0) {
        std::string text;
        const bool kernel = Veldo::GetOsDescription(text);
        std::printf("%s\n%d\n", text.c_str(), kernel ? 1 : 0);
        return 0;
    }
    std::fprintf(stderr, "usage: veldo-base-probe settings | path KIND | os\n");
    return 2;
}
