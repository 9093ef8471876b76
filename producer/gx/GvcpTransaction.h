// One GVCP request and the wait for its acknowledge.
//
// A transaction holds its connection's transaction lock from Begin until it is destroyed
// (its release), so the transactions of one connection, the heartbeat's among them, run
// one after the other. Complete runs at most once.
#pragma once

#include "gx/GvcpConnection.h"
#include "gx/GxStatus.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace GxImp {

class CGvcpTransaction {
public:
    virtual ~CGvcpTransaction() = default;
    CGvcpTransaction(const CGvcpTransaction&) = delete;
    CGvcpTransaction& operator=(const CGvcpTransaction&) = delete;

    // Waits for the acknowledge, checks it for this kind and delivers read data.
    GxStatus Complete();

    uint16_t RequestId() const { return requestId_; }

protected:
    CGvcpTransaction(uint16_t command, TransactionKind kind, size_t payloadSize, size_t acknowledgeSize);

    uint8_t* Payload() { return request_.data() + kHeaderBytes; }
    size_t PayloadSize() const { return request_.size() - kHeaderBytes; }

    // Locks the connection, takes a request id and sends the request.
    GxStatus Begin(CGvcpConnection& connection);

    // A matching acknowledge of `received` bytes (at least a header) whose device status
    // is no error. Returns the transaction's result.
    virtual GxStatus CheckAcknowledge(const uint8_t* acknowledge, size_t received, uint16_t answer,
                                      uint16_t deviceStatus) = 0;

    // "Unexpected response encountered" unless the answer is `expected`.
    static GxStatus ExpectAnswer(uint16_t answer, uint16_t expected);

private:
    static constexpr size_t kHeaderBytes = 8;

    GxStatus SendRequest();
    GxStatus Receive(size_t* received, uint16_t* answer, uint16_t* deviceStatus);
    GxStatus GiveUp(GxStatus status);

    const uint16_t command_;
    const TransactionKind kind_;
    CGvcpConnection* connection_ = nullptr;
    std::unique_lock<std::recursive_mutex> lock_;
    std::vector<uint8_t> request_;
    std::vector<uint8_t> acknowledge_;
    TransactionTiming timing_{};
    uint64_t timedOutWaits_ = 0;
    uint16_t requestId_ = 0;
};

}  // namespace GxImp
