// The largest socket receive buffer the system grants, which bounds the stream grabber's
// SocketBufferSize.
#pragma once

#include "gx/ReceiveBuffer.h"

#include <cstdint>
#include <string>

// When the limit cannot be read.
constexpr uint32_t kDefaultReceiveBufferLimitKiB = 64;

// The system limit in KiB (rounded down); 0 when the file holds no number,
// kDefaultReceiveBufferLimitKiB when it cannot be read.
uint32_t ReadReceiveBufferLimit(const std::string& path = GxImp::kReceiveBufferMaxPath);
