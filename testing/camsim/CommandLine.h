// The camsim command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CameraSettings.h"

namespace camsim {

struct CommandLine {
    CameraSettings camera;
    std::uint32_t bindAddress = 0;
    std::optional<std::uint32_t> subnetMask;
    std::uint16_t port = 3956;
    std::vector<std::string> faultCommands;  // in the control socket's language
    std::uint32_t seed = 1;
    std::string controlSocketPath;
    std::string logPath;
    std::string readyFile;
    bool help = false;
};

// On failure returns nullopt and says why in `error`.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& arguments, std::string& error);
std::string Usage();
// Every option ParseCommandLine takes, as written on the command line ("--port").
std::vector<std::string> OptionNames();
// The identities `--identity` takes.
std::vector<std::string> IdentityPresetNames();

// "reads" or "writes": the accesses a refusal is limited to.
bool ParseRefusedAccess(const std::string& text, RefusedAccess& access);

// "user-name,-writemem,+pending-ack": sets or clears named GVCP capability bits.
bool ApplyCapabilityList(const std::string& list, std::uint32_t& capability, std::string& error);

}  // namespace camsim
