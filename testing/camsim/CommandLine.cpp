/*
 * Turns the simulator's command-line arguments into a CommandLine: camera identity, register
 * settings, stream settings and a list of fault commands in control-socket form. WithOptionTable
 * builds, over one CommandLine, a table that maps each option name to a reader parsing its value
 * into the right field, plus a table of switches. ReadArguments walks the arguments in order
 * through those tables, so an option given twice keeps its last value. ParseCommandLine and
 * OptionNames reach the tables only through WithOptionTable, because the readers hold references
 * to that function's locals. Usage builds its capability and preset lists from the same maps the
 * parsers consult.
 */
#include "CommandLine.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>

#include "Peer.h"
#include "nivra/NivraRegisterTable.h"

namespace camsim {
namespace {

using namespace bootstrap::gvcp_cap;

// Maps the names accepted by --capabilities to their GVCP capability bit masks. The map is built
// once on first use, and because it is ordered, Usage lists the names alphabetically.
const std::map<std::string, std::uint32_t>& CapabilityNames() {
    static const std::map<std::string, std::uint32_t> names{
        {"user-name", kUserDefinedName},
        {"serial-number", kSerialNumber},
        {"heartbeat-disable", kHeartbeatDisable},
        {"link-speed", kLinkSpeed},
        {"ccp-application", kCcpApplicationRegisters},
        {"manifest", kManifestTable},
        {"test-data", kTestData},
        {"discovery-ack-delay", kDiscoveryAckDelay},
        {"discovery-ack-delay-writable", kDiscoveryAckDelayWritable},
        {"extended-status", kExtendedStatus},
        {"switchover", kPrimaryApplicationSwitchover},
        {"unconditional-action", kUnconditionalAction},
        {"ptp", kPtp},
        {"extended-status-2", kExtendedStatus2},
        {"scheduled-action", kScheduledAction},
        {"action", kAction},
        {"pending-ack", kPendingAck},
        {"eventdata", kEventData},
        {"event", kEvent},
        {"packetresend", kPacketResend},
        {"writemem", kWriteMem},
        {"concatenation", kConcatenation},
    };
    return names;
}

// Reads an unsigned number as C does (decimal, hexadecimal after 0x, octal after 0) and accepts it
// only if the whole text is used and the value is at most limit. stoull would accept a leading
// minus and wrap the value, hence the explicit check, and its exceptions for non-numbers and
// out-of-range text become false. For example, "0x10000" with limit 0xFFFF gives false, and
// "12abc" gives false because used stops at 2.
bool ParseNumber(const std::string& text, std::uint64_t limit, std::uint64_t& value) {
    try {
        std::size_t used = 0;
        if (text.empty() || text[0] == '-') return false;
        value = std::stoull(text, &used, 0);
        return used == text.size() && value <= limit;
    } catch (const std::exception&) {
        return false;
    }
}

// Accepts a double only when the whole text is used and the number lies in [low, high]. The
// negated range test also refuses NaN, which fails every comparison. On failure value keeps what
// it had.
bool ParseDouble(const std::string& text, double low, double high, double& value) {
    try {
        std::size_t used = 0;
        const double number = std::stod(text, &used);
        if (used != text.size() || !(number >= low && number <= high)) return false;
        value = number;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// "wall:MM" or "tilted:NEAR_MM:FAR_MM", distances within the camera's 10 m.
bool ParseScene(const std::string& text, NivraScene& scene) {
    // The trailing %c catches anything after the numbers, since a clean match fills one field
    // fewer than the format asks. "wall:1500" counts 1, while "wall:1500mm" counts 2 and then also
    // fails the tilted form.
    double near = 0, far = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "wall:%lf%c", &near, &tail) == 1) {
        // A wall stands at one distance, so near and far are equal: wall:1500 gives 1500 mm for
        // both.
        far = near;
        scene.kind = NivraScene::Kind::Wall;
    } else if (std::sscanf(text.c_str(), "tilted:%lf:%lf%c", &near, &far, &tail) == 2) {
        scene.kind = NivraScene::Kind::Tilted;
    } else {
        return false;
    }
    // Both distances must lie in (0, 10000] mm; the negated test also refuses NaN.
    if (!(near > 0 && near <= 10000 && far > 0 && far <= 10000)) return false;
    scene.nearMillimetres = near;
    scene.farMillimetres = far;
    return true;
}

bool ParseMac(const std::string& text, std::array<std::uint8_t, 6>& mac) {
    // Each %x reads into an unsigned, so bytes above 0xFF are refused below. The trailing %c makes
    // any text after the sixth byte break the count of 6.
    unsigned bytes[6];
    char tail = 0;
    if (std::sscanf(text.c_str(), "%x:%x:%x:%x:%x:%x%c", &bytes[0], &bytes[1], &bytes[2], &bytes[3], &bytes[4],
                    &bytes[5], &tail) != 6) {
        return false;
    }
    for (int i = 0; i < 6; ++i) {
        if (bytes[i] > 0xFF) return false;
        mac[i] = static_cast<std::uint8_t>(bytes[i]);
    }
    return true;
}

// A null manufacturer means the maker's own vendor name. otherAddressBlock asks for a MAC whose
// leading bytes differ from the maker's prefix.
struct IdentityPreset {
    const char* model;
    const char* manufacturerInfo;
    const char* manufacturer;
    bool otherAddressBlock;
};

// Identities for the host's discovery filter: two it accepts (by model name, by the maker's
// information) and two it must refuse. Two more for the GigE Vision modules' maker test,
// which both must fail: another maker's name, another address block.
const std::map<std::string, IdentityPreset>& IdentityPresets() {
    static const std::map<std::string, IdentityPreset> presets{
        {"nivra", {"nivra N1-GEV", "camsim", nullptr, false}},
        {"vendor-info", {"Korvel N1", "camsim 061B020F", nullptr, false}},
        {"foreign", {"Nivra N1", "camsim", nullptr, false}},
        {"tof", {"nivra tof N1", "camsim 061B020F", nullptr, false}},
        {"other-maker", {"Nivra Simulator", "camsim", "Korvel Optics", false}},
        {"other-mac", {"Nivra Simulator", "camsim", nullptr, true}},
    };
    return presets;
}

// Sets manufacturer, model and manufacturer information from the named preset, plus the MAC's
// leading bytes for other-mac; every other identity field keeps its value. Options are read in
// order, so options after --identity override the preset. An unknown name gives false and changes
// nothing.
bool ApplyIdentityPreset(const std::string& preset, CameraIdentity& id) {
    const auto found = IdentityPresets().find(preset);
    if (found == IdentityPresets().end()) return false;
    id.manufacturer = found->second.manufacturer ? found->second.manufacturer : std::string(MakerIdentity::kVendorName);
    id.model = found->second.model;
    id.manufacturerInfo = found->second.manufacturerInfo;
    if (found->second.otherAddressBlock) {
        // Copies the maker's MAC prefix and flips the lowest bit of the third byte, giving leading
        // bytes one bit away from the maker's. Bytes past the prefix keep their earlier value.
        for (std::size_t i = 0; i < MakerIdentity::kMacPrefix.size(); ++i) id.mac[i] = MakerIdentity::kMacPrefix[i];
        id.mac[2] ^= 0x01;
    }
    return true;
}

}  // namespace

// Takes only the exact words reads and writes; for anything else, access is left as the caller set
// it.
bool ParseRefusedAccess(const std::string& text, RefusedAccess& access) {
    if (text == "reads") {
        access = RefusedAccess::Reads;
    } else if (text == "writes") {
        access = RefusedAccess::Writes;
    } else {
        return false;
    }
    return true;
}

// Applies comma-separated items to capability in order: a name or +name sets its bit, and -name
// clears it. Starting from 0, "ptp,+event,-ptp" sets ptp, then event, then clears ptp, leaving
// only the event bit. Empty items, such as one from a trailing comma, are skipped. The first
// unknown name stops parsing with error naming it without its sign, and bits changed by earlier
// items stay changed.
bool ApplyCapabilityList(const std::string& list, std::uint32_t& capability, std::string& error) {
    std::istringstream items(list);
    std::string item;
    while (std::getline(items, item, ',')) {
        if (item.empty()) continue;
        bool set = true;
        if (item[0] == '-' || item[0] == '+') {
            set = item[0] == '+';
            item.erase(0, 1);
        }
        auto found = CapabilityNames().find(item);
        if (found == CapabilityNames().end()) {
            error = "unknown capability \"" + item + "\"";
            return false;
        }
        capability = set ? capability | found->second : capability & ~found->second;
    }
    return true;
}

// Gathers capability and preset names from their maps, each after a space, so the help text lists
// exactly what the parsers accept.
std::string Usage() {
    std::string capabilities;
    for (const auto& [name, bit] : CapabilityNames()) capabilities += " " + name;
    std::string presets;
    for (const auto& [name, preset] : IdentityPresets()) presets += " " + name;
    return "usage: camsim --bind-address A.B.C.D [options]\n"
           "  --camera generic|nivra     the camera played: a plain GigE Vision one (default) or the Nivra\n"
           "                             time-of-flight camera (see nivra camera below)\n"
           "  --netmask A.B.C.D          subnet mask (default: the interface's, else 255.255.0.0)\n"
           "  --port N                   GVCP port (default 3956)\n"
           "  --help                     this text\n"
           "identity:\n"
           "  --identity PRESET          a preset of the fields below (options after it win):\n"
           "                            " + presets + "\n"
           "  --manufacturer TEXT --model TEXT --device-version TEXT --manufacturer-info TEXT\n"
           "  --serial TEXT --user-name TEXT --mac XX:XX:XX:XX:XX:XX --gateway A.B.C.D\n"
           "  --gev-version MAJOR.MINOR  --ip-config-options N --ip-config-current N\n"
           "registers:\n"
           "  --device-mode N --gvcp-capability N --gvsp-capability N --message-capability N\n"
           "  --capabilities LIST        set (+name or name) or clear (-name) GVCP capability bits:\n"
           "                            " + capabilities + "\n"
           "  --gvcp-configuration N     GVCP configuration at power-up and after each session\n"
           "  --timestamp-frequency HZ --heartbeat-timeout MS\n"
           "  --strict                   refuse memory accesses that are not whole words (BAD_ALIGNMENT)\n"
           "                             and requests with request id 0 (INVALID_HEADER); the nivra\n"
           "                             camera refuses Width, Height and offsets outside their limits\n"
           "                             or increment (INVALID_PARAMETER)\n"
           "  --slow ADDRESS:MS          accesses of ADDRESS take MS (PENDING_ACK when enabled)\n"
           "  --refuse ADDRESS:STATUS[:reads|:writes]\n"
           "                             accesses of ADDRESS (or only its reads, or only its writes)\n"
           "                             are answered with the GVCP STATUS (for example 0x8001\n"
           "                             NOT_IMPLEMENTED), without effect\n"
           "  --short-pending ADDRESS    accesses of ADDRESS are answered only with a PENDING_ACK cut\n"
           "                             to its 8-byte header (a malformed answer), without effect\n"
           "maker registers at 0xE0000000:\n"
           "  --maker-registers absent|big-endian|little-endian   (default big-endian)\n"
           "  --compression LIST         fields of the compression register map: version=N,mode=N,\n"
           "                             payload-size=N|auto,decompressed-size=N|auto,extra-chunk-size=N,\n"
           "                             id=HEXBYTES (identification block, 0 to 255 bytes)\n"
           "  --compression-descriptor FILE   the compression descriptor's bytes (mode 1 or 2 without\n"
           "                             one: the camera's own; frames are coded with the camera's own)\n"
           "GenApi file:\n"
           "  --xml FILE                 serve FILE instead of the camera's own document\n"
           "  --zip                      serve the file zipped\n"
           "  --document-name NAME       file name in the URL (default camsim)\n"
           "stream (GVSP from the port SCSP reports, to SCDA:SCP):\n"
           "  --frame-rate HZ            frames per second (default 30; 0: each frame as soon as the last is out)\n"
           "  --frame-size WxH           the generic camera's Width and Height at power-up\n"
           "  --stream-start channel|acquisition   stream once the host opens the channel, or only while\n"
           "                             the acquisition runs (default: generic channel, nivra acquisition)\n"
           "  --resend-history N         blocks kept for PACKETRESEND (default 16)\n"
           "  --max-packet-size N        largest packet size SCPS takes, 576..9000 (default 9000)\n"
           "  --stream-loss SHARE --stream-burst LENGTH:EVERY --stream-lose-trailer EVERY\n"
           "  --stream-lose-tail LENGTH:EVERY --stream-lose-block EVERY --stream-reorder SHARE\n"
           "  --stream-skip-ids COUNT:EVERY\n"
           "                             stream faults (see README)\n"
           "  --resend-status success|packet-resend   the status of resent packets (default packet-resend,\n"
           "                             0x0100; GigE Vision 1.x cameras and many later ones send success)\n"
           "nivra camera:\n"
           "  --scene wall:MM|tilted:NEAR_MM:FAR_MM   what the camera sees (default wall:1000)\n"
           "  --invalid-every N          every Nth pixel has no range measurement\n"
           "  --nivra-document aliases|paddress   older register names, or Width_pValue through a pAddress\n"
           "  --missing-registers LIST   registers the camera lacks (comma-separated names)\n"
           "  --intensity-scaling OFF:ON IntensityScaling with gamma correction off and on (default 32:24)\n"
           "  --firmware-version TEXT --required-host-version TEXT --recommended-host-version TEXT\n"
           "                             version texts (default 4.1.0, 4.7.0.0, 4.7.3.0)\n"
           "faults:\n"
           "  --drop SHARE --delay SHARE:MS --status CODE --silent --duplicate --seed N\n"
           "  --fault \"COMMAND\"          any control socket command\n"
           "test interface:\n"
           "  --control-socket PATH      Unix socket taking fault commands at run time\n"
           "  --log FILE                 request log, one line per request\n"
           "  --ready-file FILE          written once the camera serves\n";
}

namespace {

// Every option the command line takes, each with what reads its value into the command line.
struct OptionTable {
    // Readers that take a value return false when the value is bad. Switches take no value and
    // cannot fail.
    std::map<std::string, std::function<bool(const std::string&)>> valued;
    std::map<std::string, std::function<void()>> switches;
};

// Hands `use` the option table over `line`, while everything its readers refer to lives;
// `detailError` takes what a reader can say about a bad value. Returns what `use` returns.
template <typename Use>
auto WithOptionTable(CommandLine& line, std::string& detailError, Use&& use) {
    // Every reader below captures references to line, id, number, mask or detailError, so the
    // table can be used only until this function returns.
    CameraIdentity& id = line.camera.identity;
    // Shared scratch for the number readers: each parses into it and then narrows the result into
    // its own field.
    std::uint64_t number = 0;
    // Makes a reader that stores a number of at most 0xFFFFFFFF into target; target keeps its
    // value when the text is refused.
    auto number32 = [&](std::uint32_t& target) {
        return [&target, &number](const std::string& value) {
            if (!ParseNumber(value, 0xFFFFFFFF, number)) return false;
            target = static_cast<std::uint32_t>(number);
            return true;
        };
    };
    // Makes a reader that copies the value as given, so any text is accepted, including the empty
    // one.
    auto text = [](std::string& target) {
        return [&target](const std::string& value) {
            target = value;
            return true;
        };
    };
    auto address = [](std::uint32_t& target) {
        return [&target](const std::string& value) { return ParseIpv4(value, target); };
    };
    std::uint32_t mask = 0;
    // Stream fault switches become control commands; "A:B" values become two words.
    auto streamFault = [&line](const char* command) {
        // The value is not checked here: --stream-burst 5:100 is queued as "stream-burst 5 100".
        return [&line, command](const std::string& value) {
            std::string words = value;
            std::replace(words.begin(), words.end(), ':', ' ');
            line.faultCommands.push_back(std::string(command) + " " + words);
            return true;
        };
    };
    OptionTable options;
    options.valued = {
        {"--bind-address", address(line.bindAddress)},
        {"--netmask", [&](const std::string& value) {
             // The mask is parsed on its own, so subnetMask is assigned only after a successful
             // parse.
             if (!ParseIpv4(value, mask)) return false;
             line.subnetMask = mask;
             return true;
         }},
        {"--port", [&](const std::string& value) {
             // Takes any value up to 65535, 0 included.
             if (!ParseNumber(value, 0xFFFF, number)) return false;
             line.port = static_cast<std::uint16_t>(number);
             return true;
         }},
        {"--manufacturer", text(id.manufacturer)},
        {"--model", text(id.model)},
        {"--device-version", text(id.deviceVersion)},
        {"--manufacturer-info", text(id.manufacturerInfo)},
        {"--serial", text(id.serialNumber)},
        {"--user-name", text(id.userName)},
        {"--mac", [&](const std::string& value) { return ParseMac(value, id.mac); }},
        {"--gateway", address(id.gateway)},
        {"--gev-version", [&](const std::string& value) {
             unsigned major = 0, minor = 0;
             char tail = 0;
             // Needs exactly MAJOR.MINOR, each at most 0xFFFF. "2.1" gives 2 and 1, while "2.1.0"
             // fills the trailing %c and is refused.
             if (std::sscanf(value.c_str(), "%u.%u%c", &major, &minor, &tail) != 2 || major > 0xFFFF || minor > 0xFFFF)
                 return false;
             id.versionMajor = static_cast<std::uint16_t>(major);
             id.versionMinor = static_cast<std::uint16_t>(minor);
             return true;
         }},
        {"--ip-config-options", number32(id.ipConfigOptions)},
        {"--identity", [&](const std::string& value) { return ApplyIdentityPreset(value, id); }},
        {"--camera", [&](const std::string& value) {
             if (value != "generic" && value != "nivra") return false;
             line.camera.kind = value == "nivra" ? CameraKind::Nivra : CameraKind::Generic;
             return true;
         }},
        {"--firmware-version", text(line.camera.nivra.firmwareVersion)},
        {"--required-host-version", text(line.camera.nivra.requiredHostVersion)},
        {"--recommended-host-version", text(line.camera.nivra.recommendedHostVersion)},
        {"--ip-config-current", number32(id.ipConfigCurrent)},
        {"--device-mode", number32(line.camera.deviceMode)},
        {"--gvcp-capability", number32(line.camera.gvcpCapability)},
        {"--gvsp-capability", number32(line.camera.gvspCapability)},
        {"--message-capability", number32(line.camera.messageCapability)},
        {"--capabilities", [&](const std::string& value) {
             return ApplyCapabilityList(value, line.camera.gvcpCapability, detailError);
         }},
        {"--timestamp-frequency", [&](const std::string& value) {
             // Takes any 64-bit frequency except zero.
             if (!ParseNumber(value, ~std::uint64_t{0}, number) || number == 0) return false;
             line.camera.timestampFrequency = number;
             return true;
         }},
        {"--heartbeat-timeout", number32(line.camera.heartbeatTimeoutMs)},
        {"--gvcp-configuration", number32(line.camera.gvcpConfiguration)},
        {"--maker-registers", [&](const std::string& value) {
             return ParseMakerLayout(value, line.camera.compression.layout);
         }},
        {"--compression", [&](const std::string& value) {
             return ApplyCompressionList(value, line.camera.compression, detailError);
         }},
        {"--compression-descriptor", [&](const std::string& value) {
             // Reads the whole file as raw bytes. A file that cannot be opened, or one longer than
             // maker::kMaxDescriptorSize, is refused; an empty file is taken.
             std::ifstream file(value, std::ios::binary);
             if (!file) return false;
             std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
             if (bytes.size() > maker::kMaxDescriptorSize) return false;
             line.camera.compression.descriptor = std::move(bytes);
             return true;
         }},
        {"--slow", [&](const std::string& value) {
             // Takes ADDRESS:MS, with the address up to 32 bits and the time up to 65535 ms:
             // "0x0A00:250" makes accesses of 0xA00 take 250 ms. Naming an address again replaces
             // its time.
             const auto colon = value.find(':');
             std::uint64_t slowAddress = 0, time = 0;
             if (colon == std::string::npos || !ParseNumber(value.substr(0, colon), 0xFFFFFFFF, slowAddress) ||
                 !ParseNumber(value.substr(colon + 1), 0xFFFF, time))
                 return false;
             line.camera.slowRegisters[static_cast<std::uint32_t>(slowAddress)] = std::chrono::milliseconds(time);
             return true;
         }},
        {"--refuse", [&](const std::string& value) {
             const auto colon = value.find(':');
             // second stays npos when there is no third part. The status length second - colon - 1
             // then wraps to a huge count, and substr takes the rest of the text.
             // "0x0A00:0x8001:writes" refuses only writes of 0xA00 with 0x8001, while
             // "0x0A00:0x8001" refuses every access; status 0 is refused.
             const auto second = colon == std::string::npos ? colon : value.find(':', colon + 1);
             std::uint64_t refusedAddress = 0, status = 0;
             RefusedAccess access = RefusedAccess::Any;
             if (colon == std::string::npos || !ParseNumber(value.substr(0, colon), 0xFFFFFFFF, refusedAddress) ||
                 !ParseNumber(value.substr(colon + 1, second - colon - 1), 0xFFFF, status) || status == 0 ||
                 (second != std::string::npos && !ParseRefusedAccess(value.substr(second + 1), access)))
                 return false;
             line.camera.refusedRegisters[static_cast<std::uint32_t>(refusedAddress)] =
                 RegisterRefusal{static_cast<std::uint16_t>(status), access};
             return true;
         }},
        {"--short-pending", [&](const std::string& value) {
             std::uint64_t shortAddress = 0;
             // The set keeps one entry per address, so repeating an address changes nothing.
             if (!ParseNumber(value, 0xFFFFFFFF, shortAddress)) return false;
             line.camera.shortPendingRegisters.insert(static_cast<std::uint32_t>(shortAddress));
             return true;
         }},
        {"--xml", [&](const std::string& value) {
             // Reads the document whole in binary mode; an unreadable or empty file is refused.
             std::ifstream file(value, std::ios::binary);
             if (!file) return false;
             std::ostringstream content;
             content << file.rdbuf();
             line.camera.documentText = content.str();
             return !line.camera.documentText.empty();
         }},
        {"--document-name", text(line.camera.documentName)},
        {"--drop", [&](const std::string& value) {
             // --drop, --delay and --status are queued as control commands, and their values are
             // not checked here. --delay 0.1:200 becomes "delay 0.1 200".
             line.faultCommands.push_back("drop " + value);
             return true;
         }},
        {"--delay", [&](const std::string& value) {
             const auto colon = value.find(':');
             if (colon == std::string::npos) return false;
             line.faultCommands.push_back("delay " + value.substr(0, colon) + " " + value.substr(colon + 1));
             return true;
         }},
        {"--status", [&](const std::string& value) {
             line.faultCommands.push_back("status " + value);
             return true;
         }},
        {"--fault", [&](const std::string& value) {
             line.faultCommands.push_back(value);
             return true;
         }},
        {"--seed", number32(line.seed)},
        {"--frame-rate", [&](const std::string& value) {
             // Takes 0 to 100000 frames per second inclusive; 0 sends each frame as soon as the
             // last is out.
             return ParseDouble(value, 0.0, 100000.0, line.camera.stream.frameRate);
         }},
        {"--frame-size", [&](const std::string& value) {
             unsigned width = 0, height = 0;
             char tail = 0;
             // Takes WxH such as 640x480, with each side from 1 to 16384. Anything after the
             // height fills the trailing %c and is refused.
             if (std::sscanf(value.c_str(), "%ux%u%c", &width, &height, &tail) != 2 || width < 1 || height < 1 ||
                 width > 16384 || height > 16384)
                 return false;
             line.camera.stream.width = width;
             line.camera.stream.height = height;
             return true;
         }},
        {"--stream-start", [&](const std::string& value) {
             if (value != "channel" && value != "acquisition") return false;
             line.camera.stream.start = value == "channel" ? StreamStart::Channel : StreamStart::Acquisition;
             return true;
         }},
        {"--resend-history", [&](const std::string& value) {
             // Takes 0 to 4096 blocks.
             if (!ParseNumber(value, 4096, number)) return false;
             line.camera.stream.resendHistory = static_cast<std::size_t>(number);
             return true;
         }},
        {"--max-packet-size", [&](const std::string& value) {
             // Accepts sizes between gvsp::kMinimumPacketSize and gvsp::kMaximumPacketSize
             // inclusive.
             if (!ParseNumber(value, gvsp::kMaximumPacketSize, number) || number < gvsp::kMinimumPacketSize) return false;
             line.camera.stream.maxPacketSize = static_cast<std::uint32_t>(number);
             return true;
         }},
        {"--stream-loss", streamFault("stream-loss")},
        {"--stream-burst", streamFault("stream-burst")},
        {"--stream-lose-trailer", streamFault("stream-lose-trailer")},
        {"--stream-lose-tail", streamFault("stream-lose-tail")},
        {"--stream-lose-block", streamFault("stream-lose-block")},
        {"--resend-status", streamFault("resend-status")},
        {"--stream-reorder", streamFault("stream-reorder")},
        {"--stream-skip-ids", streamFault("stream-skip-ids")},
        {"--scene", [&](const std::string& value) { return ParseScene(value, line.camera.nivra.scene); }},
        {"--invalid-every", number32(line.camera.nivra.scene.invalidEvery)},
        {"--nivra-document", [&](const std::string& value) {
             // The two choices set separate flags, so giving the option once with each value sets
             // both.
             if (value == "aliases") {
                 line.camera.nivra.document.aliases = true;
             } else if (value == "paddress") {
                 line.camera.nivra.document.pAddress = true;
             } else {
                 return false;
             }
             return true;
         }},
        {"--missing-registers", [&](const std::string& value) {
             std::istringstream names(value);
             // Checks each name against the Nivra register table. The first unknown name stops
             // parsing with detailError naming it, and the names before it are already recorded.
             for (std::string name; std::getline(names, name, ',');) {
                 if (FindNivraRegister(name.c_str()) == nullptr) {
                     detailError = "no register " + name;
                     return false;
                 }
                 line.camera.nivra.document.missing.insert(name);
             }
             return true;
         }},
        {"--intensity-scaling", [&](const std::string& value) {
             unsigned off = 0, on = 0;
             char tail = 0;
             // Takes OFF:ON, both nonzero.
             if (std::sscanf(value.c_str(), "%u:%u%c", &off, &on, &tail) != 2 || off == 0 || on == 0) return false;
             line.camera.nivra.intensityScalingGammaOff = off;
             line.camera.nivra.intensityScalingGammaOn = on;
             return true;
         }},
        {"--control-socket", text(line.controlSocketPath)},
        {"--log", text(line.logPath)},
        {"--ready-file", text(line.readyFile)},
    };
    // Switches take no value; --silent and --duplicate queue control commands, like the fault
    // options above.
    options.switches = {
        {"--zip", [&] { line.camera.zipDocument = true; }},
        {"--strict", [&] { line.camera.strict = true; }},
        {"--silent", [&] { line.faultCommands.push_back("silent on"); }},
        {"--duplicate", [&] { line.faultCommands.push_back("duplicate on"); }},
        {"--help", [&] { line.help = true; }},
    };

    // The table is passed as const, so use can look options up and run readers but cannot change
    // the tables.
    return use(static_cast<const OptionTable&>(options));
}

// `arguments` read into `line` through the option table.
std::optional<CommandLine> ReadArguments(const OptionTable& options, const std::vector<std::string>& arguments,
                                         CommandLine& line, const std::string& detailError, std::string& error) {
    // Takes arguments in order: --name=value, --name followed by its value as the next argument,
    // or a switch alone. The next argument is taken as the value even if it starts with --.
    bool haveBindAddress = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::optional<std::string> value;
        // Splits at the first '=', so --fault=delay=1 passes "delay=1" as the value.
        if (const auto equals = name.find('='); equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.erase(equals);
        }
        // A switch given with =value fails this test and falls through to the valued table, where
        // it is reported as an unknown option, for example --zip=1.
        if (auto flag = options.switches.find(name); flag != options.switches.end() && !value) {
            flag->second();
            continue;
        }
        auto option = options.valued.find(name);
        if (option == options.valued.end()) {
            error = "unknown option " + name;
            return std::nullopt;
        }
        if (!value) {
            if (i + 1 >= arguments.size()) {
                error = "option " + name + " needs a value";
                return std::nullopt;
            }
            value = arguments[++i];
        }
        // detailError is the same string the readers write into, so a reader's explanation, such
        // as an unknown capability, is appended to the message. The first bad value stops parsing.
        if (!option->second(*value)) {
            error = "bad value for " + name + ": \"" + *value + "\"" + (detailError.empty() ? "" : " (" + detailError + ")");
            return std::nullopt;
        }
        // This counts either form, since name has already lost any =value.
        haveBindAddress = haveBindAddress || name == "--bind-address";
    }
    // --help excuses a missing bind address, so the help text can be shown without one.
    if (!haveBindAddress && !line.help) {
        error = "--bind-address is required";
        return std::nullopt;
    }
    // Returns a copy of line, so the result outlives the locals the readers referred to.
    return line;
}

}  // namespace

// Builds the table over a scratch CommandLine only to read its keys, and no reader runs. Valued
// names come first, then switches, each group in map order.
std::vector<std::string> OptionNames() {
    CommandLine scratch;
    std::string unused;
    return WithOptionTable(scratch, unused, [](const OptionTable& options) {
        std::vector<std::string> names;
        for (const auto& option : options.valued) names.push_back(option.first);
        for (const auto& option : options.switches) names.push_back(option.first);
        return names;
    });
}

std::vector<std::string> IdentityPresetNames() {
    std::vector<std::string> names;
    for (const auto& preset : IdentityPresets()) names.push_back(preset.first);
    return names;
}

// line and detailError are declared here so they outlive the call into WithOptionTable, whose
// readers refer to them.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& arguments, std::string& error) {
    CommandLine line;
    std::string detailError;
    return WithOptionTable(line, detailError, [&](const OptionTable& options) {
        return ReadArguments(options, arguments, line, detailError, error);
    });
}

}  // namespace camsim
