#include "gx/ReceiveBatch.h"

#include <algorithm>

namespace GxImp {
namespace {

size_t WholeCacheLines(size_t bytes) {
    constexpr size_t kCacheLine = 64;
    return (bytes + kCacheLine - 1) / kCacheLine * kCacheLine;
}

}  // namespace

ReceiveBatch::ReceiveBatch(unsigned messages, size_t slotSize, size_t capacity, bool coalescing)
    : coalescing_(coalescing),
      stride_(coalescing ? WholeCacheLines(std::max(kLargestCoalescedReceive, capacity)) + slotSize : slotSize),
      slots_(messages * stride_), messages_(messages), sources_(messages), controls_(coalescing ? messages : 0) {
    const size_t receiveSize = coalescing ? std::max(kLargestCoalescedReceive, capacity) : slotSize;
    tail_.resize(capacity > receiveSize ? capacity - receiveSize : 0);
    vectorsPerMessage_ = tail_.empty() ? 1 : 2;
    vectors_.reserve(messages * vectorsPerMessage_);
    for (unsigned i = 0; i < messages; ++i) {
        vectors_.push_back({slots_.data() + i * stride_, receiveSize});
        if (!tail_.empty())
            vectors_.push_back({tail_.data(), tail_.size()});
    }
}

mmsghdr* ReceiveBatch::Prepare() {
    for (size_t i = 0; i < messages_.size(); ++i) {
        msghdr& header = messages_[i].msg_hdr;
        header = msghdr{};
        header.msg_name = &sources_[i];
        header.msg_namelen = sizeof sources_[i];
        header.msg_iov = &vectors_[i * vectorsPerMessage_];
        header.msg_iovlen = vectorsPerMessage_;
        if (coalescing_) {
            header.msg_control = controls_[i].bytes;
            header.msg_controllen = sizeof controls_[i].bytes;
        }
    }
    return messages_.data();
}

}  // namespace GxImp
