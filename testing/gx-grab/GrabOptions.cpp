#include "GrabOptions.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace gx_grab {

const char* const kGrabUsage =
    "usage: gx-grab --camera IP [--adapter IP] [--multicast GROUP] [--channel N]\n"
    "               [--frames N | --duration SECONDS] [--buffers N] [--payload-size BYTES] [--expect-payload BYTES]\n"
    "               [--packet-size BYTES | --detect-packet-size SIZE,SIZE,...] [--extended-ids]\n"
    "               [--socket-buffer KIB] [--packet-timeout MS] [--frame-retention MS]\n"
    "               [--frame-timeout MS] [--gvcp-timeout MS]\n"
    "               [--start ADDRESS=VALUE]... [--stop ADDRESS=VALUE]...\n"
    "               [--pattern none|camsim] [--allow-incomplete] [--read-heartbeat]\n";

namespace {

bool ParseNumber(const std::string& text, uint64_t maximum, uint64_t* value) {
    if (text.empty() || text[0] == '-')
        return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long parsed = std::strtoull(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || parsed > maximum)
        return false;
    *value = parsed;
    return true;
}

template <typename T>
bool ParseInto(const std::string& text, T* value) {
    uint64_t parsed = 0;
    if (!ParseNumber(text, static_cast<T>(~T{0}), &parsed))
        return false;
    *value = static_cast<T>(parsed);
    return true;
}

bool ParseWrite(const std::string& text, std::vector<std::pair<uint32_t, uint32_t>>* writes) {
    const size_t equals = text.find('=');
    uint32_t address = 0;
    uint32_t value = 0;
    if (equals == std::string::npos || !ParseInto(text.substr(0, equals), &address) ||
        !ParseInto(text.substr(equals + 1), &value) || address % 4 != 0)
        return false;
    writes->emplace_back(address, value);
    return true;
}

bool ParseSizes(const std::string& text, std::vector<uint16_t>* sizes) {
    std::istringstream list(text);
    std::string item;
    while (std::getline(list, item, ',')) {
        uint16_t size = 0;
        if (!ParseInto(item, &size))
            return false;
        sizes->push_back(size);
    }
    return !sizes->empty();
}

}  // namespace

std::string ParseGrabOptions(int argc, char** argv, GrabOptions& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--extended-ids") {
            options.extendedIds = true;
            continue;
        }
        if (name == "--allow-incomplete") {
            options.allowIncomplete = true;
            continue;
        }
        if (name == "--read-heartbeat") {
            options.readHeartbeat = true;
            continue;
        }
        if (i + 1 >= argc)
            return "missing value of " + name;
        const std::string value = argv[++i];
        bool ok = true;
        if (name == "--camera")
            options.camera = value;
        else if (name == "--adapter")
            options.adapter = value;
        else if (name == "--multicast")
            options.multicast = value;
        else if (name == "--channel")
            ok = ParseInto(value, &options.channel);
        else if (name == "--frames")
            ok = ParseInto(value, &options.frames) && options.frames > 0;
        else if (name == "--duration")
            ok = ParseInto(value, &options.durationS) && options.durationS > 0;
        else if (name == "--buffers")
            ok = ParseInto(value, &options.buffers) && options.buffers > 0;
        else if (name == "--payload-size")
            ok = ParseInto(value, &options.payloadSize) && options.payloadSize > 0;
        else if (name == "--expect-payload")
            ok = ParseInto(value, &options.expectedPayload);
        else if (name == "--packet-size")
            ok = ParseInto(value, &options.packetSize) && options.packetSize <= 0xFFFF;
        else if (name == "--detect-packet-size")
            ok = ParseSizes(value, &options.detectSizes);
        else if (name == "--socket-buffer")
            ok = ParseInto(value, &options.socketBufferKib);
        else if (name == "--packet-timeout")
            ok = ParseInto(value, &options.packetTimeoutMs);
        else if (name == "--frame-retention")
            ok = ParseInto(value, &options.frameRetentionMs);
        else if (name == "--gvcp-timeout")
            ok = ParseInto(value, &options.gvcpTimeoutMs) && options.gvcpTimeoutMs > 0;
        else if (name == "--frame-timeout")
            ok = ParseInto(value, &options.frameTimeoutMs);
        else if (name == "--pattern" && (value == "none" || value == "camsim"))
            options.pattern = value == "none" ? Pattern::None : Pattern::Camsim;
        else if (name == "--start")
            ok = ParseWrite(value, &options.startWrites);
        else if (name == "--stop")
            ok = ParseWrite(value, &options.stopWrites);
        else
            return "unknown option or value: " + name + " " + value;
        if (!ok)
            return "bad value for " + name + ": " + value;
    }
    if (options.camera.empty())
        return "--camera is required";
    return {};
}

}  // namespace gx_grab
