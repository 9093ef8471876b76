// Command line of gx-grab.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace gx_grab {

// What complete frames must hold: nothing checked, or the camera simulator's pattern.
enum class Pattern { None, Camsim };

struct GrabOptions {
    std::string camera;                   // IPv4 address of the camera
    std::string adapter;                  // local address the stream goes to (default: any)
    std::string multicast;                // group the camera sends to (default: unicast)
    uint32_t channel = 0;                 // stream channel index
    uint64_t frames = 100;
    uint32_t durationS = 0;               // when set: grab for this long instead of N frames
    uint32_t buffers = 8;
    uint64_t payloadSize = 4u << 20;      // bytes of each buffer
    uint32_t packetSize = 0;              // written to the camera when set
    std::vector<uint16_t> detectSizes;    // packet sizes to probe when set
    bool extendedIds = false;
    uint32_t socketBufferKib = 0;         // 0: the grabber sizes its own
    uint32_t packetTimeoutMs = 0;         // 0: the data stream's 40 ms
    uint32_t frameRetentionMs = 0;        // 0: the data stream's 300 ms
    uint32_t frameTimeoutMs = 3000;       // longest wait for one frame
    uint32_t gvcpTimeoutMs = 0;           // register and memory access time-out; 0: the channel's
    uint64_t expectedPayload = 0;         // every complete frame's payload bytes, when set
    Pattern pattern = Pattern::None;
    bool allowIncomplete = false;
    // Reads the privilege register every 500 ms besides the channel's heartbeat, which
    // writes: aravis' fake camera takes only reads as a sign of life.
    bool readHeartbeat = false;
    std::vector<std::pair<uint32_t, uint32_t>> startWrites;  // register writes after the stream opens
    std::vector<std::pair<uint32_t, uint32_t>> stopWrites;   // register writes before it closes
};

// Empty on success, else what is wrong with the command line.
std::string ParseGrabOptions(int argc, char** argv, GrabOptions& options);
extern const char* const kGrabUsage;

}  // namespace gx_grab
