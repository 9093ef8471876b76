/*
 * Parses the text commands listed in CameraCommands.h and turns each into one CameraModel setter
 * call. ApplyCameraCommand splits a line into whitespace-separated words and dispatches on the
 * first; each handler checks its word count and numbers and, on bad input, returns the usage text
 * without touching the model. Handlers that edit settings copy the current settings first, so
 * fields the command does not name keep their values.
 */
#include "CameraCommands.h"

#include <sstream>

#include "CommandLine.h"

namespace camsim {
namespace {

// Accepts decimal, 0x hexadecimal and 0-prefixed octal, since std::stoull is called with base 0;
// for example "0x0D04" gives 3332.
bool ParseUnsigned(const std::string& text, unsigned long long limit, unsigned long long& value) {
    try {
        std::size_t used = 0;
        // A leading minus is refused up front because std::stoull would accept it and negate the
        // value in unsigned arithmetic.
        if (text.empty() || text[0] == '-') return false;
        value = std::stoull(text, &used, 0);
        // Trailing characters such as "12ms" leave used short of the text size and fail, as does
        // any value above limit.
        return used == text.size() && value <= limit;
    } catch (const std::exception&) {
        // std::stoull throws on text with no digits or on values too large for unsigned long long;
        // both become a plain parse failure.
        return false;
    }
}

std::string Slow(CameraModel& model, const std::vector<std::string>& words) {
    unsigned long long address = 0, time = 0;
    // The limit of 0xFFFF caps a delay at 65535 ms.
    if (words.size() != 3 || !ParseUnsigned(words[1], 0xFFFFFFFF, address) || !ParseUnsigned(words[2], 0xFFFF, time)) {
        return "usage: slow ADDRESS MS";
    }
    model.SetSlowRegister(static_cast<std::uint32_t>(address), std::chrono::milliseconds(time));
    return {};
}

std::string Refuse(CameraModel& model, const std::vector<std::string>& words) {
    unsigned long long address = 0, status = 0;
    RefusedAccess access = RefusedAccess::Any;
    // The fourth word is optional; when it is absent the refusal covers reads and writes through
    // RefusedAccess::Any.
    if ((words.size() != 3 && words.size() != 4) || !ParseUnsigned(words[1], 0xFFFFFFFF, address) ||
        !ParseUnsigned(words[2], 0xFFFF, status) || (words.size() == 4 && !ParseRefusedAccess(words[3], access))) {
        return "usage: refuse ADDRESS STATUS [reads|writes]";
    }
    model.SetRefusedRegister(static_cast<std::uint32_t>(address), static_cast<std::uint16_t>(status), access);
    return {};
}

std::string ShortPending(CameraModel& model, const std::vector<std::string>& words) {
    unsigned long long address = 0;
    if (words.size() != 3 || !ParseUnsigned(words[1], 0xFFFFFFFF, address) || (words[2] != "on" && words[2] != "off")) {
        return "usage: short-pending ADDRESS on|off";
    }
    model.SetShortPendingRegister(static_cast<std::uint32_t>(address), words[2] == "on");
    return {};
}

std::string MakerLayoutCommand(CameraModel& model, const std::vector<std::string>& words) {
    // Starts from the current settings so that only the layout changes.
    CompressionSettings compression = model.Settings().compression;
    if (words.size() != 2 || !ParseMakerLayout(words[1], compression.layout)) {
        return "usage: maker-registers absent|big-endian|little-endian";
    }
    model.SetCompression(std::move(compression));
    return {};
}

std::string Compression(CameraModel& model, const std::vector<std::string>& words) {
    if (words.size() != 2) return "usage: compression FIELD=VALUE,...";
    CompressionSettings compression = model.Settings().compression;
    std::string error;
    // The list is applied to a copy, so a list that fails part-way leaves the model unchanged.
    if (!ApplyCompressionList(words[1], compression, error)) return error;
    model.SetCompression(std::move(compression));
    return {};
}

std::string Capabilities(CameraModel& model, const std::vector<std::string>& words) {
    if (words.size() != 2) return "usage: capabilities [+|-]NAME,...";
    std::uint32_t capability = model.Settings().gvcpCapability;
    std::string error;
    if (!ApplyCapabilityList(words[1], capability, error)) return error;
    model.SetGvcpCapability(capability);
    return {};
}

std::string GvcpConfiguration(CameraModel& model, const std::vector<std::string>& words) {
    unsigned long long value = 0;
    if (words.size() != 2 || !ParseUnsigned(words[1], 0xFFFFFFFF, value)) return "usage: gvcp-configuration N";
    model.SetGvcpConfiguration(static_cast<std::uint32_t>(value));
    return {};
}

std::string Strict(CameraModel& model, const std::vector<std::string>& words) {
    if (words.size() != 2 || (words[1] != "on" && words[1] != "off")) return "usage: strict on|off";
    model.SetStrict(words[1] == "on");
    return {};
}

std::string ExpireControl(CameraModel& model, const std::vector<std::string>& words) {
    if (words.size() != 1) return "usage: expire-control";
    // A false result from the model is reported as the reason text.
    if (!model.ExpireControl()) return "nobody controls the camera";
    return {};
}

}  // namespace

std::optional<std::string> ApplyCameraCommand(CameraModel& model, const std::string& line) {
    std::istringstream stream(line);
    std::vector<std::string> words;
    for (std::string word; stream >> word;) words.push_back(word);
    // A blank line and an unknown verb both give nullopt rather than an error text, marking the
    // line as no camera command.
    if (words.empty()) return std::nullopt;
    const std::string& verb = words[0];
    if (verb == "slow") return Slow(model, words);
    if (verb == "refuse") return Refuse(model, words);
    if (verb == "short-pending") return ShortPending(model, words);
    if (verb == "maker-registers") return MakerLayoutCommand(model, words);
    if (verb == "compression") return Compression(model, words);
    if (verb == "capabilities") return Capabilities(model, words);
    if (verb == "gvcp-configuration") return GvcpConfiguration(model, words);
    if (verb == "strict") return Strict(model, words);
    if (verb == "expire-control") return ExpireControl(model, words);
    return std::nullopt;
}

}  // namespace camsim
