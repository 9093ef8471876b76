// Everything that makes one simulated camera different from another.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "BootstrapRegisters.h"
#include "CameraIdentity.h"
#include "MakerRegisters.h"
#include "StreamSettings.h"
#include "nivra/NivraCamera.h"

namespace camsim {

// A generic GigE Vision camera, or the Nivra time-of-flight camera the producer's host
// layer expects (its registers and document on top of the generic ones).
enum class CameraKind { Generic, Nivra };

// Which accesses of a refused register are refused: firmware may serve a register one way
// and not the other.
enum class RefusedAccess { Any, Reads, Writes };

struct RegisterRefusal {
    std::uint16_t status = 0;
    RefusedAccess access = RefusedAccess::Any;

    bool operator==(const RegisterRefusal& other) const { return status == other.status && access == other.access; }
};

struct CameraSettings {
    CameraIdentity identity;
    CameraKind kind = CameraKind::Generic;
    NivraSettings nivra;
    StreamSettings stream;
    std::uint32_t deviceMode = bootstrap::kDeviceModeBigEndian | bootstrap::kDeviceModeCharacterSetUtf8;
    std::uint32_t gvcpCapability =
        bootstrap::gvcp_cap::kUserDefinedName | bootstrap::gvcp_cap::kSerialNumber |
        bootstrap::gvcp_cap::kHeartbeatDisable | bootstrap::gvcp_cap::kCcpApplicationRegisters |
        bootstrap::gvcp_cap::kExtendedStatus | bootstrap::gvcp_cap::kExtendedStatus2 |
        bootstrap::gvcp_cap::kPendingAck | bootstrap::gvcp_cap::kWriteMem | bootstrap::gvcp_cap::kConcatenation |
        bootstrap::gvcp_cap::kPacketResend;
    std::uint32_t gvspCapability = bootstrap::kGvspCapSourcePort | bootstrap::kGvspCapLegacyBlockId;
    std::uint32_t messageCapability = bootstrap::kMessageCapSourcePort;
    std::uint64_t timestampFrequency = 125000000;
    // The GVCP configuration at power-up and after every session (bits the capabilities
    // do not allow are dropped).
    std::uint32_t gvcpConfiguration = 0;
    std::uint32_t heartbeatTimeoutMs = bootstrap::kDefaultHeartbeatTimeoutMs;
    std::uint32_t pendingTimeoutMs = 200;
    // The GenApi file served through the first URL register: the camera's own document
    // unless `documentText` is given.
    std::string documentText;
    std::string documentName = "camsim";
    bool zipDocument = false;
    // The maker register block and the compression register map it leads to.
    CompressionSettings compression;
    // Strict checks a lenient camera lets pass, so that a host's faults show: memory
    // accesses whose address or length is no multiple of 4 are refused with BAD_ALIGNMENT
    // and requests with request id 0 with INVALID_HEADER.
    bool strict = false;
    // Registers whose access takes time: an access answers only after this long (with a
    // PENDING_ACK first when the host enabled it).
    std::map<std::uint32_t, std::chrono::milliseconds> slowRegisters;
    // Registers every access of which (or every read, or every write) is answered with a
    // GVCP status and has no effect, as firmware answers for registers it lacks or will not
    // serve now.
    std::map<std::uint32_t, RegisterRefusal> refusedRegisters;
    // Registers every access of which is answered with a PENDING_ACK cut to its 8-byte
    // header, and with nothing else, and has no effect: an answer that cannot be read.
    std::set<std::uint32_t> shortPendingRegisters;
};

}  // namespace camsim
