// The GenApi document of a test device's remote port: a handful of camera features over
// the port's plain memory, so that a GenApi consumer can open and grab from the device.
#pragma once

#include <cstdint>

namespace test_remote_device {

// Where the features live in the 4 KiB of port memory (little endian).
constexpr uint64_t kWidth = 0x000;
constexpr uint64_t kHeight = 0x004;
constexpr uint64_t kPixelFormat = 0x008;
constexpr uint64_t kPayloadSize = 0x00C;
constexpr uint64_t kTLParamsLocked = 0x010;
constexpr uint64_t kAcquisitionStart = 0x014;
constexpr uint64_t kAcquisitionStop = 0x018;
constexpr uint64_t kDeviceTemperatureSelector = 0x01C;
constexpr uint64_t kDeviceTemperature = 0x020;  // one 32-bit float per selector value

// The document itself lives outside the port memory, read-only.
constexpr uint64_t kDocumentAddress = 0x10000;
constexpr const char* kDocumentFileName = "TestRemoteDevice.xml";

constexpr uint32_t kMono8 = 0x01080001;
constexpr uint32_t kMono16 = 0x01100007;

// The text, without its closing NUL.
const char* Document();

}  // namespace test_remote_device
