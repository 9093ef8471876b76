/*
 * Builds the four request kinds on CGvcpTransaction. Each constructor sizes the request and writes
 * its payload. Create allocates a transaction and calls Begin, which locks the connection and
 * sends the request. Later, Complete receives the acknowledge and hands it to CheckAcknowledge,
 * which validates it and copies any read data out. Reads keep the caller's output pointer, which
 * must stay valid until Complete returns. The public functions bound counts so the payload length
 * fits the header's 16-bit field.
 */
#include "gx/GvcpTransactionKinds.h"

#include "gx/GvcpProtocol.h"
#include "gx/GxTrace.h"
#include "gx/WireCursor.h"

#include <new>

namespace GxImp {
namespace {

// The Create functions derive their count limits from this, e.g. 0xFFFF / 4 = 16383 registers per
// read.
constexpr size_t kMaxPayload = 0xFFFF;  // the header's u16 length

// Allocates and begins one transaction; a failed begin releases it again.
template <typename Transaction, typename... Arguments>
GxStatus Create(CGvcpConnection& connection, const char* allocationFailure,
                std::unique_ptr<CGvcpTransaction>* out, Arguments... arguments) {
    std::unique_ptr<Transaction> transaction;
    try {
        // The base constructor's vector allocations can throw std::bad_alloc too, so they end here
        // as well.
        transaction = std::make_unique<Transaction>(arguments...);
    } catch (const std::bad_alloc&) {
        GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_ERROR, "%s", allocationFailure);
        return GX_E_HEADER_INCOMPLETE;
    }
    // Begin is protected in the base, so each kind republishes it for this template to call. On
    // failure the local unique_ptr destroys the transaction on return, and with it the lock that
    // Begin took before its disconnected check.
    const GxStatus status = transaction->Begin(connection);
    if (status != GX_S_OK)
        return status;
    *out = std::move(transaction);
    return GX_S_OK;
}

GxStatus Overflow() {
    GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_ERROR, "Internal buffer overflow.");
    return GX_E_OVERFLOW;
}

GxStatus Incomplete(size_t expected, size_t received) {
    GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_ERROR, "Incomplete message received. Expected %d received %d bytes.",
             static_cast<int>(expected), static_cast<int>(received));
    return GX_E_DATA_INCOMPLETE;
}

// A read answered with a status that is no error must still bring its data: without it
// the read has failed, whatever the status calls itself.
bool IsDeviceError(uint16_t deviceStatus) {
    return (deviceStatus & Gx::kGvcpStatusErrorBit) != 0;
}

// Reads the third header field, bytes 4 and 5: the payload length the device declared, which each
// kind checks against what it asked for.
uint16_t AcknowledgeLength(const uint8_t* acknowledge) {
    WireReader header(acknowledge + 4, 2);
    return header.U16();
}

}  // namespace

CReadRegTransaction::CReadRegTransaction(const uint32_t* addresses, uint32_t* values, size_t count)
    : CGvcpTransaction(Gvcp::kReadRegCommand, TransactionKind::ReadRegister, 4 * count, Gvcp::kHeaderSize + 4 * count),
      values_(values), count_(count) {
    WireWriter payload(Payload(), PayloadSize());
    for (size_t i = 0; i < count; ++i)
        payload.U32(addresses[i]);
}

GxStatus CReadRegTransaction::CheckAcknowledge(const uint8_t* acknowledge, size_t received, uint16_t answer,
                                               uint16_t deviceStatus) {
    const GxStatus answered = ExpectAnswer(answer, Gvcp::kReadRegAck);
    if (answered != GX_S_OK || IsDeviceError(deviceStatus))
        return answered;
    // For 3 registers, 8 + 12 = 20 bytes must have arrived and the declared length must be exactly
    // 12; a mismatch in either direction fails.
    const size_t expected = Gvcp::kHeaderSize + 4 * count_;
    if (received < expected)
        return Incomplete(expected, received);
    const uint16_t length = AcknowledgeLength(acknowledge);
    if (length != 4 * count_) {
        GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_ERROR, "Unexpected read response size. Expected %d got %d items.",
                 static_cast<int>(count_), static_cast<int>(length / 4));
        return GX_E_DATA_INCOMPLETE;
    }
    // The caller's values are written only here, after every check has passed, so a failed read
    // leaves them untouched.
    WireReader payload(acknowledge + Gvcp::kHeaderSize, received - Gvcp::kHeaderSize);
    for (size_t i = 0; i < count_; ++i)
        values_[i] = payload.U32();
    return GX_S_OK;
}

CWriteRegTransaction::CWriteRegTransaction(const uint32_t* addresses, const uint32_t* values, size_t count)
    : CGvcpTransaction(Gvcp::kWriteRegCommand, TransactionKind::WriteRegister, 8 * count, Gvcp::kWriteAckSize) {
    // Each register is an address-value pair of 8 bytes, filling the 8 * count payload.
    WireWriter payload(Payload(), PayloadSize());
    for (size_t i = 0; i < count; ++i) {
        payload.U32(addresses[i]);
        payload.U32(values[i]);
    }
}

// A write acknowledge carries no data to copy; only its code is checked.
GxStatus CWriteRegTransaction::CheckAcknowledge(const uint8_t*, size_t, uint16_t answer, uint16_t) {
    return ExpectAnswer(answer, Gvcp::kWriteRegAck);
}

CReadMemTransaction::CReadMemTransaction(uint32_t address, void* destination, uint16_t count)
    : CGvcpTransaction(Gvcp::kReadMemCommand, TransactionKind::ReadMemory, 8,
                       Gvcp::kHeaderSize + Gvcp::kMemoryAddressSize + count),
      destination_(static_cast<uint8_t*>(destination)), count_(count) {
    // Request payload: address, a reserved 16-bit zero, then the byte count, 8 bytes in all.
    WireWriter payload(Payload(), PayloadSize());
    payload.U32(address);
    payload.U16(0);
    payload.U16(count);
}

GxStatus CReadMemTransaction::CheckAcknowledge(const uint8_t* acknowledge, size_t received, uint16_t answer,
                                               uint16_t deviceStatus) {
    const GxStatus answered = ExpectAnswer(answer, Gvcp::kReadMemAck);
    if (answered != GX_S_OK || IsDeviceError(deviceStatus))
        return answered;
    // Data follows the header and the echoed address. For 536 bytes the datagram is 12 + 536 = 548
    // bytes and the declared length is 540.
    const size_t dataOffset = Gvcp::kHeaderSize + Gvcp::kMemoryAddressSize;
    if (received < dataOffset + count_)
        return Incomplete(dataOffset + count_, received);
    const uint16_t length = AcknowledgeLength(acknowledge);
    if (length != count_ + Gvcp::kMemoryAddressSize) {
        GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_ERROR,
                 "Unexpected read memory response size. Expected %d got %d items.",
                 static_cast<int>(count_ + Gvcp::kMemoryAddressSize), static_cast<int>(length));
        return GX_E_DATA_INCOMPLETE;
    }
    // Only count_ bytes are copied, so the caller's destination must hold at least that many.
    WireReader payload(acknowledge + dataOffset, received - dataOffset);
    payload.Bytes(destination_, count_);
    return GX_S_OK;
}

CWriteMemTransaction::CWriteMemTransaction(uint32_t address, const void* source, uint16_t count)
    : CGvcpTransaction(Gvcp::kWriteMemCommand, TransactionKind::WriteMemory, Gvcp::kMemoryAddressSize + count,
                       Gvcp::kWriteAckSize) {
    WireWriter payload(Payload(), PayloadSize());
    payload.U32(address);
    payload.Bytes(source, count);
}

GxStatus CWriteMemTransaction::CheckAcknowledge(const uint8_t*, size_t, uint16_t answer, uint16_t) {
    return ExpectAnswer(answer, Gvcp::kWriteMemAck);
}

GxStatus CreateReadRegTransaction(CGvcpConnection& connection, const uint32_t* addresses, uint32_t* values,
                                  size_t count, std::unique_ptr<CGvcpTransaction>* transaction) {
    // 16383 registers give a 65532-byte payload, the most that fits; 16384 would need 65536.
    if (count > kMaxPayload / 4)
        return Overflow();
    const GxStatus status = Create<CReadRegTransaction>(
        connection, "Read register transaction could not be created", transaction, addresses, values, count);
    // GX_E_HEADER_INCOMPLETE is what Create returns after it has traced an allocation failure, so
    // that failure is not traced twice.
    if (status != GX_S_OK && status != GX_E_HEADER_INCOMPLETE)
        GX_TRACE(GX_TRACE_CAT_CONTROL, GX_TRACE_ERROR, "Failed to initialize read register transaction. 0x%08X",
                 static_cast<unsigned>(status));
    return status;
}

GxStatus CreateWriteRegTransaction(CGvcpConnection& connection, const uint32_t* addresses, const uint32_t* values,
                                   size_t count, std::unique_ptr<CGvcpTransaction>* transaction) {
    // At 8 bytes per register the limit is 8191 registers, a 65528-byte payload.
    if (count > kMaxPayload / 8)
        return Overflow();
    return Create<CWriteRegTransaction>(connection, "Write register transaction could not be created", transaction,
                                        addresses, values, count);
}

GxStatus CreateReadMemTransaction(CGvcpConnection& connection, uint32_t address, void* destination, size_t count,
                                  std::unique_ptr<CGvcpTransaction>* transaction) {
    // The acknowledge declares count + 4 bytes, so count is at most 65531, which also keeps the
    // cast to uint16_t lossless.
    if (count > kMaxPayload - Gvcp::kMemoryAddressSize)
        return Overflow();
    return Create<CReadMemTransaction>(connection, "Read memory transaction could not be created", transaction,
                                       address, destination, static_cast<uint16_t>(count));
}

GxStatus CreateWriteMemTransaction(CGvcpConnection& connection, uint32_t address, const void* source, size_t count,
                                   std::unique_ptr<CGvcpTransaction>* transaction) {
    // Here the request itself carries the 4-byte address plus the data, giving the same limit of
    // 65531.
    if (count > kMaxPayload - Gvcp::kMemoryAddressSize)
        return Overflow();
    return Create<CWriteMemTransaction>(connection, "Write memory transaction could not be created", transaction,
                                        address, source, static_cast<uint16_t>(count));
}

}  // namespace GxImp
