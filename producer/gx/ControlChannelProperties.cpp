// The control channel's properties: transaction settings, what the camera supports, the
// compression description and the connection guard.
#include "gx/ControlChannelImp.h"

#include "compression/DecompressedPayloadSize.h"
#include "gx/GvcpProtocol.h"
#include "gx/GxTrace.h"
#include "gx/StatusMessages.h"

#include <cstring>
#include <string>

namespace GxImp {
namespace {

// One read-only boolean property: which of the three capability words it tests, and which bit of
// that word.
struct CapabilityProperty {
    uint32_t id;
    enum Word { Gvcp, Gvsp, Message } word;
    uint32_t bit;
};

// Each row makes one boolean property readable. GetSize and GetCapabilityProperty both search this
// table, so a new row is enough for a new capability to be read back as one byte.
constexpr CapabilityProperty kCapabilityProperties[] = {
    {Gx::kPropertyHeartbeatDisableSupported, CapabilityProperty::Gvcp, Bootstrap::kGvcpCapHeartbeatDisable},
    {Gx::kPropertyExtendedStatusSupported, CapabilityProperty::Gvcp, Bootstrap::kGvcpCapExtendedStatus},
    {Gx::kPropertyExtendedStatus2Supported, CapabilityProperty::Gvcp, Bootstrap::kGvcpCapExtendedStatus2},
    {Gx::kPropertyPendingAckSupported, CapabilityProperty::Gvcp, Bootstrap::kGvcpCapPendingAck},
    {Gx::kPropertyPacketResendSupported, CapabilityProperty::Gvcp, Bootstrap::kGvcpCapPacketResend},
    {Gx::kPropertyStreamSourcePortSupported, CapabilityProperty::Gvsp, Bootstrap::kGvspCapSourcePort},
    {Gx::kPropertyStream16BitBlockIdSupported, CapabilityProperty::Gvsp, Bootstrap::kGvspCap16BitBlockId},
    {Gx::kPropertyMessageSourcePortSupported, CapabilityProperty::Message, Bootstrap::kMessageCapSourcePort},
};

// The size a get of the property needs, or 0 when it cannot be read.
size_t GetSize(uint32_t id) {
    // These sizes are exact, not minimums: GetProperty refuses any other buffer size.
    switch (id) {
    case Gx::kPropertyReadRegTimeout:
    case Gx::kPropertyWriteRegTimeout:
    case Gx::kPropertyReadMemTimeout:
    case Gx::kPropertyWriteMemTimeout:
    case Gx::kPropertyReadRetries:
    case Gx::kPropertyWriteRetries:
    case Gx::kPropertyTimeoutCount:
    case Gx::kPropertyLinkSpeed: return 4;
    case Gx::kPropertyCompressionMapAddress:
    case Gx::kPropertyDecompressedPayloadSize:
    case Gx::kPropertyGuardProcessId: return 8;
    case Gx::kPropertyCompressionMap: return sizeof(CompressionRegisterMap);
    case Gx::kPropertyGuardEnable: return 1;
    // Capability ids are found in the table. Any other id, including the set-only guard detach id,
    // gets 0 and so is rejected by GetProperty.
    default:
        for (const CapabilityProperty& property : kCapabilityProperties)
            if (property.id == id)
                return 1;
        return 0;
    }
}

// Indexed directly by property id in both GetProperty and SetProperty, so the four timeout ids
// must be 0 to 3 in this same order.
const TransactionKind kTimeoutKinds[] = {TransactionKind::ReadRegister, TransactionKind::WriteRegister,
                                         TransactionKind::ReadMemory, TransactionKind::WriteMemory};

template <typename T>
void Put(void* buffer, T value) {
    // memcpy puts no alignment demand on the caller's buffer. It writes sizeof(T) bytes, so each
    // value passed must have the width GetSize reports for its property.
    std::memcpy(buffer, &value, sizeof value);
}

// Decodes the status to text only when error tracing is on. It hands the status back so that
// callers can trace and return in one statement.
GxStatus TraceWithText(GxStatus status, const char* text) {
    if (Gx::TraceEnabled(GX_TRACE_CAT_CONTROL, GX_TRACE_ERROR)) {
        std::string statusText;
        DecodeStatus(status, &statusText);
        GxTrace(nullptr, nullptr, "%s: Status = 0x%08x (%s).", text, static_cast<unsigned>(status),
                statusText.c_str());
    }
    return status;
}

}  // namespace

GxStatus CControlChannel::GetCapabilityProperty(uint32_t id, bool* value) const {
    for (const CapabilityProperty& property : kCapabilityProperties) {
        if (property.id != id)
            continue;
        // The GVCP word comes from the connection, while the stream and message words come from
        // this channel's own fields.
        uint32_t word = 0;
        switch (property.word) {
        case CapabilityProperty::Gvcp: word = connection_.GvcpCapability(); break;
        case CapabilityProperty::Gvsp: word = gvspCapability_; break;
        case CapabilityProperty::Message: word = messageCapability_; break;
        }
        *value = (word & property.bit) != 0;
        return GX_S_OK;
    }
    // Reached only for ids that have no row in kCapabilityProperties.
    return GX_E_INVALID_PARAMETER;
}

GxStatus CControlChannel::ReadCompressionRegisterMap(CompressionRegisterMap* map) {
    // The map is reset first. A camera without a compression entry then yields a reset map with
    // GX_S_OK, and on any failure below *map stays reset.
    ResetCompressionRegisterMap(*map);
    uint64_t address;
    {
        // The lock covers only the directory lookup, since qrmDirectory_ is kept under the
        // transaction lock. It is released before the memory read.
        std::lock_guard<std::recursive_mutex> lock(connection_.TransactionLock());
        address = QrmEntry(qrmDirectory_, kQrmCompressionMapEntry);
    }
    // An entry of 0 means the directory holds no compression map.
    if (address == 0)
        return GX_S_OK;
    // Refuses a map that would run past the 32-bit address space. For example, a start of
    // UINT32_MAX - kCompressionRegisterMapSize + 1 would wrap past 2^32 at its end.
    if (address > UINT32_MAX - kCompressionRegisterMapSize)
        return TraceWithText(GX_E_UNEXPECTED_ACK, "Invalid CRM");
    uint8_t bytes[kCompressionRegisterMapSize];
    const GxStatus status = connection_.ReadMemory(static_cast<uint32_t>(address), bytes, sizeof bytes);
    if (status != GX_S_OK)
        return TraceWithText(status,
                             "Failed to read payload size, decompressed image size & extra chunk data size from CRM.");
    CompressionRegisterMap read = DecodeCompressionRegisterMap(bytes);
    // An order of 0 means the decoded map makes no sense. A positive order means the fields need
    // converting, and a negative one means they are used as read.
    const int order = CompressionRegisterMapByteOrder(read);
    if (order == 0)
        return TraceWithText(GX_E_UNEXPECTED_ACK, "Invalid CRM");
    if (order > 0)
        ConvertCompressionRegisterMap(read);
    *map = read;
    return GX_S_OK;
}

GxStatus CControlChannel::GetProperty(uint32_t id, void* buffer, size_t size, size_t* sizeOut) {
    if (!buffer) {
        GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_ERROR, "Invalid buffer for GetProperty.");
        return GX_E_INVALID_PARAMETER;
    }
    // Unknown ids are rejected before the size test, so a wrong id never reports a buffer-size
    // problem.
    const size_t needed = GetSize(id);
    if (needed == 0) {
        GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_ERROR, "Invalid attribute tag %d", static_cast<int>(id));
        return GX_E_INVALID_PARAMETER;
    }
    // A larger buffer is refused just like a smaller one.
    if (size != needed)
        return GX_E_BUFFER_TOO_SMALL;

    switch (id) {
    case Gx::kPropertyReadRegTimeout:
    case Gx::kPropertyWriteRegTimeout:
    case Gx::kPropertyReadMemTimeout:
    case Gx::kPropertyWriteMemTimeout: Put(buffer, connection_.Timing(kTimeoutKinds[id]).timeoutMs); break;
    case Gx::kPropertyReadRetries: Put(buffer, connection_.Timing(TransactionKind::ReadRegister).retries); break;
    case Gx::kPropertyWriteRetries: Put(buffer, connection_.Timing(TransactionKind::WriteRegister).retries); break;
    case Gx::kPropertyTimeoutCount: Put(buffer, connection_.TimeoutCount()); break;
    case Gx::kPropertyLinkSpeed: Put(buffer, linkSpeed_.load()); break;
    case Gx::kPropertyCompressionMapAddress: {
        // Returns the raw 64-bit directory entry, which is 0 when the camera has none.
        std::lock_guard<std::recursive_mutex> lock(connection_.TransactionLock());
        Put(buffer, QrmEntry(qrmDirectory_, kQrmCompressionMapEntry));
        break;
    }
    case Gx::kPropertyCompressionMap: {
        CompressionRegisterMap map;
        const GxStatus status = ReadCompressionRegisterMap(&map);
        if (status != GX_S_OK)
            return status;
        Put(buffer, map);
        break;
    }
    case Gx::kPropertyDecompressedPayloadSize: {
        CompressionRegisterMap map;
        const GxStatus status = ReadCompressionRegisterMap(&map);
        if (status != GX_S_OK)
            return TraceWithText(status, "Error getting CompressionRegisterMap property");
        uint64_t payload = 0;
        // A map that fails its check reports 0. Modes 1 and 2 compute the size from the
        // decompressed image size and the extra chunk data size. Any other mode reports the
        // camera's payload size as it stands.
        if (CheckCompressionRegisterMap(map))
            payload = (map.mode == 1 || map.mode == 2)
                          ? Compression::ComputeDecompressedPayloadSize(map.decompressedImageSize,
                                                                        map.extraChunkDataSize)
                          : map.payloadSize;
        Put(buffer, payload);
        break;
    }
    case Gx::kPropertyGuardEnable: Put(buffer, static_cast<uint8_t>(guardEnable_ ? 1 : 0)); break;
    // Widened to 64 bits to match the 8 bytes GetSize demands.
    case Gx::kPropertyGuardProcessId: Put(buffer, static_cast<uint64_t>(GuardProcessId())); break;
    default: {
        bool value = false;
        // The status is ignored because GetSize already found this id in the capability table, so
        // the lookup cannot fail here.
        GetCapabilityProperty(id, &value);
        Put(buffer, static_cast<uint8_t>(value ? 1 : 0));
        break;
    }
    }
    // sizeOut is optional. When given, it always equals the size the caller passed, since only an
    // exact size gets this far.
    if (sizeOut)
        *sizeOut = needed;
    return GX_S_OK;
}

GxStatus CControlChannel::SetProperty(uint32_t id, const void* buffer, size_t size) {
    if (!buffer) {
        GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_ERROR, "Invalid buffer for SetProperty.");
        return GX_E_INVALID_PARAMETER;
    }
    uint32_t value = 0;
    switch (id) {
    case Gx::kPropertyReadRegTimeout:
    case Gx::kPropertyWriteRegTimeout:
    case Gx::kPropertyReadMemTimeout:
    case Gx::kPropertyWriteMemTimeout:
    case Gx::kPropertyReadRetries:
    case Gx::kPropertyWriteRetries:
    case Gx::kPropertyTimeoutCount:
        // A wrong size is answered with GX_E_INTERNAL here, not with the GX_E_BUFFER_TOO_SMALL
        // that GetProperty uses.
        if (size != sizeof value)
            return GX_E_INTERNAL;
        std::memcpy(&value, buffer, sizeof value);
        // The timeout ids must be the lowest of these seven ids, as kTimeoutKinds also needs. The
        // retry and count ids fall through to the later branches.
        if (id <= Gx::kPropertyWriteMemTimeout)
            connection_.SetTimeout(kTimeoutKinds[id], value);
        else if (id == Gx::kPropertyReadRetries)
            connection_.SetReadRetries(value);
        else if (id == Gx::kPropertyWriteRetries)
            connection_.SetWriteRetries(value);
        else
            connection_.SetTimeoutCount(value);
        return GX_S_OK;
    case Gx::kPropertyGuardEnable:
        if (size != 1)
            return GX_E_INTERNAL;
        // Any non-zero byte enables the guard. Only the flag is stored here.
        guardEnable_ = *static_cast<const uint8_t*>(buffer) != 0;
        return GX_S_OK;
    case Gx::kPropertyGuardDetach:
        if (size != sizeof value)
            return GX_E_INTERNAL;
        std::memcpy(&value, buffer, sizeof value);
        // The payload must repeat the detach property id itself, so a stray write with any other
        // value does not detach the guard.
        if (value != Gx::kPropertyGuardDetach)
            return GX_E_INTERNAL;
        DetachGuard();
        return GX_S_OK;
    // Read-only properties such as link speed, the compression entries, the guard process id and
    // the capabilities all end here.
    default:
        GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_ERROR, "Invalid Property %d for SetProperty.", static_cast<int>(id));
        return GX_E_INVALID_PARAMETER;
    }
}

}  // namespace GxImp
