/*
 * Implements the port node's pass-through access and its byte cache keyed by start address. Read
 * and Write go straight to the connected port and throw AccessException when none is connected.
 * CachedRead and CachedWrite add the cache on top of them. Every store is preceded by Forget, so
 * cached ranges never overlap.
 */
#include "GenApi/impl/PortNode.h"

#include "GenApi/impl/NodeMapImpl.h"
#include "GenICam/GCException.h"

#include <algorithm>
#include <cstring>

namespace GenApi {

CPortNode::CPortNode(CNodeMapImpl& map, const gcstring& name) : CNodeBase(map, name, intfIPort) {
    SetCacheClearer([this] {
        cache_.clear();
        longestCached_ = 0;
    });
}

void CPortNode::Connect(IPort* port) {
    MapEntry guard(Map());
    port_ = port;
    // Bytes cached from the previous port say nothing about the new one.
    cache_.clear();
}

void CPortNode::Read(void* Buffer, int64_t Address, int64_t Length) {
    MapEntry guard(Map());
    if (!port_)
        GENICAM_THROW(AccessException, "Port '%s' is not connected.", GetName().c_str());
    BeginRead();
    port_->Read(Buffer, Address, Length);
}

void CPortNode::Write(const void* Buffer, int64_t Address, int64_t Length) {
    MapEntry guard(Map());
    if (!port_)
        GENICAM_THROW(AccessException, "Port '%s' is not connected.", GetName().c_str());
    BeginWrite();
    // The range is dropped before the device write, so a write that throws leaves no stale copy.
    Forget(Address, Length);
    port_->Write(Buffer, Address, Length);
}

void CPortNode::Forget(int64_t address, int64_t length) {
    // Entries that start before the range reach into it only when they are long enough.
    auto it = cache_.lower_bound(address - longestCached_ + 1);
    while (it != cache_.end() && it->first < address + length) {
        if (it->first + static_cast<int64_t>(it->second.size()) > address)
            it = cache_.erase(it);
        else
            ++it;
    }
}

void CPortNode::CachedRead(void* buffer, int64_t address, int64_t length, ECachingMode mode) {
    MapEntry guard(Map());
    const bool cachable = mode == WriteThrough || mode == WriteAround;
    // A hit needs both the same start and the same length.
    if (cachable && !CacheBypass::Active()) {
        const auto found = cache_.find(address);
        if (found != cache_.end() && static_cast<int64_t>(found->second.size()) == length) {
            std::memcpy(buffer, found->second.data(), static_cast<size_t>(length));
            return;
        }
    }
    Read(buffer, address, length);
    if (!cachable)
        return;
    // Clears overlaps, including an entry at the same address with another length, before the new
    // bytes go in.
    Forget(address, length);
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    cache_[address].assign(bytes, bytes + length);
    longestCached_ = std::max(longestCached_, length);
}

void CPortNode::CachedWrite(const void* buffer, int64_t address, int64_t length, ECachingMode mode) {
    MapEntry guard(Map());
    Write(buffer, address, length);
    // Write has already dropped the range. WriteAround leaves it uncached so the next read fetches
    // it, while WriteThrough keeps the bytes just written.
    if (mode != WriteThrough)
        return;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    cache_[address].assign(bytes, bytes + length);
    longestCached_ = std::max(longestCached_, length);
}

}  // namespace GenApi
