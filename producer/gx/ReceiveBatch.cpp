/*
 * Owns the buffers and headers for an mmsghdr batch receive. Each message reads into its slot
 * first and, when a datagram can be larger than a slot, goes on into spill memory through a second
 * vector. Prepare must run before each receive to restore the lengths the kernel shrank. Joined
 * then gives a message's bytes as one run.
 */
#include "gx/ReceiveBatch.h"

#include <algorithm>
#include <cstring>

namespace GxImp {
namespace {

size_t WholeCacheLines(size_t bytes) {
    constexpr size_t kCacheLine = 64;
    // Rounds up to a multiple of 64: 100 bytes become 128.
    return (bytes + kCacheLine - 1) / kCacheLine * kCacheLine;
}

}  // namespace

ReceiveBatch::ReceiveBatch(unsigned messages, size_t slotSize, size_t capacity, bool coalescing, bool timestamps)
    : coalescing_(coalescing), slotSize_(slotSize), slots_(messages * slotSize),
      messages_(messages), sources_(messages), controls_(coalescing || timestamps ? messages : 0) {
    const size_t receiveSize = coalescing ? std::max(kLargestCoalescedReceive, capacity) : capacity;
    // Only the bytes past a slot go to spill memory. For example, capacity 9000 with 1500-byte
    // slots gives 7500. The value is 0 when a slot holds the whole receive, and then each message
    // has one vector.
    spillSize_ = receiveSize > slotSize ? receiveSize - slotSize : 0;
    if (coalescing) {
        roomStride_ = slotSize + WholeCacheLines(spillSize_);
        spill_.resize(messages * roomStride_);
    } else {
        spill_.resize(spillSize_);
    }
    vectorsPerMessage_ = spillSize_ != 0 ? 2 : 1;
    vectors_.reserve(messages * vectorsPerMessage_);
    for (unsigned i = 0; i < messages; ++i) {
        vectors_.push_back({slots_.data() + i * slotSize, slotSize});
        if (spillSize_ != 0)
            vectors_.push_back({spill_.data() + i * roomStride_ + (coalescing ? slotSize : 0), spillSize_});
    }
    for (unsigned i = 0; i < messages; ++i) {
        msghdr& header = messages_[i].msg_hdr;
        header.msg_name = &sources_[i];
        header.msg_iov = &vectors_[i * vectorsPerMessage_];
        header.msg_iovlen = vectorsPerMessage_;
        if (!controls_.empty())
            header.msg_control = controls_[i].bytes;
    }
}

mmsghdr* ReceiveBatch::Prepare() {
    // A receive writes back only the lengths of a message's source address and control
    // bytes (and its flags and length, which are not read before it).
    const socklen_t controlLength = controls_.empty() ? 0 : sizeof controls_[0].bytes;
    for (mmsghdr& message : messages_) {
        message.msg_hdr.msg_namelen = sizeof(sockaddr_in);
        message.msg_hdr.msg_controllen = controlLength;
    }
    return messages_.data();
}

const uint8_t* ReceiveBatch::Joined(unsigned index, size_t length) {
    uint8_t* const slot = slots_.data() + index * slotSize_;
    if (!coalescing_ || length <= slotSize_)
        return slot;
    uint8_t* const room = spill_.data() + index * roomStride_;
    // Copying the slot in front of its spill bytes makes the datagram contiguous: 2000 bytes with
    // 1500-byte slots end up in room[0..2000).
    std::memcpy(room, slot, slotSize_);
    return room;
}

}  // namespace GxImp
