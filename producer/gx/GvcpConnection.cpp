/*
 * Carries register and memory access to one camera over GVCP transactions. Each access is cut into
 * chunks the device accepts, and each chunk goes through RunTransaction, which creates and
 * completes one transaction and passes an error to WeighRefusal. WeighRefusal asks controlHeld
 * whether an ACCESS_DENIED means control is lost and, if so, calls DeclareDeviceLost; the
 * recursive transaction lock lets both run while a transaction holds it. Without the write-memory
 * capability, memory writes become register writes.
 */
#include "gx/GvcpConnection.h"

#include "gx/GvcpProtocol.h"
#include "gx/GvcpTransactionKinds.h"
#include "gx/GxTrace.h"
#include "gx/WireCursor.h"

#include <algorithm>
#include <vector>

namespace GxImp {
namespace {

// The device's 32-bit address space; a memory access must end at or below it.
constexpr uint64_t kAddressSpace = uint64_t{1} << 32;

// The array index is the enum's position, so the four kinds map to entries 0 to 3.
std::atomic<uint32_t>& TimeoutOf(std::atomic<uint32_t> (&timeouts)[4], TransactionKind kind) {
    return timeouts[static_cast<int>(kind)];
}

// Runs one begun transaction to its end, tracing a failure with the operation's texts. A
// refusal is weighed while the transaction still holds the lock, so that nothing comes
// between the refused request and the question whether control is lost.
template <typename CreateTransaction>
GxStatus RunTransaction(CGvcpConnection& connection, CreateTransaction create, const char* startFailure,
                        const char* completeFailure, unsigned long count) {
    // create fills the pointer; when it fails no transaction exists and only the start failure is
    // traced.
    std::unique_ptr<CGvcpTransaction> transaction;
    GxStatus status = create(&transaction);
    if (status != GX_S_OK) {
        GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_ERROR, startFailure, count, static_cast<unsigned>(status));
        return status;
    }
    status = transaction->Complete();
    if (GxIsError(status)) {
        GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_ERROR, completeFailure, count, static_cast<unsigned>(status));
        // Only statuses that GxIsError flags are weighed; success and non-error statuses pass
        // unchanged.
        status = connection.WeighRefusal(status);
    }
    return status;
}

}  // namespace

CGvcpConnection::CGvcpConnection(std::function<void()> deviceLost, std::function<GxStatus()> controlHeld)
    : deviceLost_(std::move(deviceLost)), controlHeld_(std::move(controlHeld)) {}

GxStatus CGvcpConnection::Connect(const sockaddr_in& device, bool reuseAddress) {
    GxStatus status = socket_.Open();
    if (status != GX_S_OK)
        return status;
    if (reuseAddress) {
        const int on = 1;
        // Address reuse is set before connecting, because connecting binds the socket and the
        // option must already be in place then.
        status = socket_.SetOption(SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (status != GX_S_OK)
            return status;
    }
    // device_ is stored first and its address handed to Connect, so DeviceAddress reports the
    // target even when connecting fails.
    device_ = device;
    return socket_.Connect(reinterpret_cast<const sockaddr*>(&device_), sizeof device_);
}

uint16_t CGvcpConnection::TakeRequestId() {
    const uint16_t id = nextRequestId_;
    // Ids run from 1 to 65535 and wrap: 65535 % 65535 + 1 gives 1, and 7 % 65535 + 1 gives 8, so 0
    // never comes up.
    nextRequestId_ = static_cast<uint16_t>(nextRequestId_ % 0xFFFF + 1);
    return id;
}

TransactionTiming CGvcpConnection::Timing(TransactionKind kind) const {
    // Register and memory reads share the read retries; both write kinds share the write retries.
    const bool read = kind == TransactionKind::ReadRegister || kind == TransactionKind::ReadMemory;
    return {timeouts_[static_cast<int>(kind)].load(), read ? readRetries_.load() : writeRetries_.load()};
}

void CGvcpConnection::SetTimeout(TransactionKind kind, uint32_t ms) {
    // Stored atomically, so it may be set without the transaction lock; a transaction that has
    // already read its timing keeps the old value.
    TimeoutOf(timeouts_, kind) = ms;
}

void CGvcpConnection::SetReadRetries(uint32_t retries) {
    readRetries_ = retries;
}

void CGvcpConnection::SetWriteRetries(uint32_t retries) {
    writeRetries_ = retries;
}

void CGvcpConnection::DeclareDeviceLost(GxStatus reason) {
    std::lock_guard<std::recursive_mutex> lock(transactionLock_);
    // The first loss says why; whatever comes after it only finds the connection gone.
    if (!disconnected_)
        disconnection_ = reason;
    // With a callback, marking the connection disconnected is left to it; only without one does
    // this method set the flag itself.
    if (deviceLost_)
        deviceLost_();
    else
        disconnected_ = true;
}

GxStatus CGvcpConnection::WeighRefusal(GxStatus status) {
    // Any status but ACCESS_DENIED, or a refusal while this connection holds no control, stands
    // without taking the lock.
    if (status != GX_E_DEVICE_ACCESS_DENIED || !holdsControl_)
        return status;
    std::lock_guard<std::recursive_mutex> lock(transactionLock_);
    // controlHeld may run transactions on this connection; a refusal of one of those comes back
    // here on the same thread, and the flag lets it stand instead of asking again.
    if (askingAboutControl_)
        return status;
    askingAboutControl_ = true;
    const GxStatus control = controlHeld_ ? controlHeld_() : GX_E_CONTROL_LOST;
    askingAboutControl_ = false;
    // A camera that still grants control refused only this access, which stays ACCESS_DENIED.
    if (control == GX_S_OK) {
        GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_INFO, "Access refused by the device, which still grants control.");
        return status;
    }
    GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_INFO, "Control access privilege lost.");
    DeclareDeviceLost(control);
    // When the connection was given up before, the earlier reason is returned rather than this
    // one.
    return disconnection_;
}

GxStatus CGvcpConnection::ReadRegisters(const uint32_t* addresses, uint32_t* values, size_t count) {
    if (count == 0)
        return GX_S_OK;
    if (!addresses || !values)
        return GX_E_INVALID_PARAMETER;
    // Without the concatenation capability each register takes its own transaction; with it, a
    // count of 2 * kMaxRegistersPerRead + 1 runs as three transactions of max, max and one.
    const size_t chunk = (gvcpCapability_ & Bootstrap::kGvcpCapConcatenation) ? Gvcp::kMaxRegistersPerRead : 1;
    for (size_t done = 0; done < count;) {
        const size_t n = std::min(chunk, count - done);
        const GxStatus status = RunTransaction(
            *this,
            [&](std::unique_ptr<CGvcpTransaction>* transaction) {
                return CreateReadRegTransaction(*this, addresses + done, values + done, n, transaction);
            },
            "Failed to start transaction to read %lu register(s). Status = 0x%08X.",
            "Failed to complete transaction to read %lu register(s). Status = 0x%08X.", n);
        // The first failed chunk ends the loop; later registers are not read.
        if (GxIsError(status))
            return status;
        done += n;
    }
    return GX_S_OK;
}

GxStatus CGvcpConnection::WriteRegisters(const uint32_t* addresses, const uint32_t* values, size_t count) {
    if (count == 0)
        return GX_S_OK;
    if (!addresses || !values)
        return GX_E_INVALID_PARAMETER;
    const size_t chunk = (gvcpCapability_ & Bootstrap::kGvcpCapConcatenation) ? Gvcp::kMaxRegistersPerWrite : 1;
    for (size_t done = 0; done < count;) {
        const size_t n = std::min(chunk, count - done);
        const GxStatus status = RunTransaction(
            *this,
            [&](std::unique_ptr<CGvcpTransaction>* transaction) {
                return CreateWriteRegTransaction(*this, addresses + done, values + done, n, transaction);
            },
            "Failed to start transaction to write %lu register(s). Status = 0x%08X.",
            "Failed to complete transaction to write %lu register(s). Status = 0x%08X.", n);
        // The first failed chunk ends the loop; registers of earlier chunks stay written.
        if (GxIsError(status))
            return status;
        done += n;
    }
    return GX_S_OK;
}

GxStatus CGvcpConnection::ReadMemory(uint32_t address, void* buffer, size_t length) {
    if (length == 0)
        return GX_S_OK;
    // The range check is done in 64 bits: address 0xFFFFFFFC with 4 bytes ends exactly at the top
    // and passes, while 8 bytes would wrap a 32-bit sum and are refused.
    if (!buffer || address + uint64_t{length} > kAddressSpace)
        return GX_E_INVALID_PARAMETER;
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    for (size_t done = 0; done < length;) {
        // Each transaction carries at most kMaxMemoryBytes; adding the offset to the start address
        // stays within 32 bits because of the check above.
        const size_t n = std::min(Gvcp::kMaxMemoryBytes, length - done);
        const GxStatus status = RunTransaction(
            *this,
            [&](std::unique_ptr<CGvcpTransaction>* transaction) {
                return CreateReadMemTransaction(*this, static_cast<uint32_t>(address + done), bytes + done, n,
                                                transaction);
            },
            "Failed to start transaction to read %lu bytes. Status = 0x%08X.",
            "Failed to complete transaction to read %lu bytes. Status = 0x%08X.", n);
        if (GxIsError(status))
            return status;
        done += n;
    }
    return GX_S_OK;
}

GxStatus CGvcpConnection::WriteMemory(uint32_t address, const void* buffer, size_t length) {
    if (length == 0)
        return GX_S_OK;
    if (!buffer || address + uint64_t{length} > kAddressSpace)
        return GX_E_INVALID_PARAMETER;
    // A tail of fewer than 4 bytes could be neither written as a register nor accepted by
    // a device that checks alignment; refusing it keeps a write from being cut short.
    if (length % 4 != 0)
        return GX_E_BAD_ALIGNMENT;
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    // The alignment check comes before this test, so the emulation only ever gets whole words.
    if (!(gvcpCapability_ & Bootstrap::kGvcpCapWriteMem))
        return WriteMemoryEmulated(address, bytes, length);
    for (size_t done = 0; done < length;) {
        const size_t n = std::min(Gvcp::kMaxMemoryBytes, length - done);
        const GxStatus status = RunTransaction(
            *this,
            [&](std::unique_ptr<CGvcpTransaction>* transaction) {
                return CreateWriteMemTransaction(*this, static_cast<uint32_t>(address + done), bytes + done, n,
                                                 transaction);
            },
            "Failed to start transaction to write %lu bytes. Status = 0x%08X.",
            "Failed to complete transaction to write %lu bytes. Status = 0x%08X.", n);
        if (GxIsError(status))
            return status;
        done += n;
    }
    return GX_S_OK;
}

GxStatus CGvcpConnection::WriteMemoryEmulated(uint32_t address, const uint8_t* bytes, size_t length) {
    // The device keeps the bytes in the buffer's order: a big-endian device stores a
    // register value most significant byte first, a little-endian one the other way round.
    const bool bigEndianDevice = (deviceMode_ & Bootstrap::kDeviceModeBigEndian) != 0;
    // Both vectors hold one chunk of words and are reused for every chunk.
    std::vector<uint32_t> addresses(Gvcp::kEmulatedWriteChunkBytes / 4);
    std::vector<uint32_t> values(Gvcp::kEmulatedWriteChunkBytes / 4);
    for (size_t done = 0; done < length;) {
        const size_t n = std::min(Gvcp::kEmulatedWriteChunkBytes, length - done);
        for (size_t i = 0; i < n / 4; ++i) {
            addresses[i] = static_cast<uint32_t>(address + done + 4 * i);
            const uint8_t* word = bytes + done + 4 * i;
            values[i] = bigEndianDevice ? LoadBig32(word) : LoadLittle32(word);
        }
        // WriteRegisters cuts the words again by the concatenation capability and weighs a refusal
        // for each transaction.
        const GxStatus status = WriteRegisters(addresses.data(), values.data(), n / 4);
        if (GxIsError(status)) {
            GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_ERROR,
                     "Failed to write %lu bytes (WriteMemEmulated). Status = 0x%08X.", static_cast<unsigned long>(n),
                     static_cast<unsigned>(status));
            // Words of earlier chunks stay written when a later chunk fails.
            return status;
        }
        done += n;
    }
    return GX_S_OK;
}

}  // namespace GxImp
