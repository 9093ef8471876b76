// Start-up and shut-down of the base library's run-time, counted by reference: logging, the
// GenICam XML cache directory, the settings and the transport-layer factory come up with the
// first VeldoInitialize and go with the last VeldoTerminate.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Veldo {

// Run-time flag: GenICam logging belongs to the caller; start-up and shut-down leave it alone.
constexpr uint64_t kRuntimeFlagKeepGenICamLogging = 2;
// The one id GetProperty answers: the devices of every loaded transport layer as JSON.
constexpr int kDevicesJsonProperty = 5889;
// The transport layers' private property with their devices as JSON text.
constexpr uint32_t kTlDevicesJsonProperty = 58609;

// Neither throws; problems are logged.
void VeldoInitialize();
void VeldoTerminate(bool shutDownLogging = true);

// *size: in, the buffer's size; out, the text's size with its terminating zero. A null buffer
// asks for the size only. Throws GenICam exceptions.
void GetProperty(int id, void* buffer, size_t* size);

void SetRuntimeFlags(uint64_t bits);
void ClearRuntimeFlags(uint64_t bits);
uint64_t GetRuntimeFlags();
bool TestRuntimeFlags(uint64_t bits);

}  // namespace Veldo
