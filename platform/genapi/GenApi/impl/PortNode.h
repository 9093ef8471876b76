// A port node: reads and writes go to the port connected to it. It is no value. It keeps
// the bytes that cachable registers read and write, by address: a write drops every
// cached range it overlaps (whichever register node cached it), and a read with
// CacheBypass active goes to the device and refreshes the copy.
#pragma once

#include "GenApi/impl/NodeBase.h"

#include <cstdint>
#include <map>
#include <vector>

namespace GenApi {

class CPortNode : public CNodeBase, public IPort {
public:
    CPortNode(CNodeMapImpl& map, const gcstring& name);

    // Uncached access, as any IPort.
    void Read(void* Buffer, int64_t Address, int64_t Length) override;
    void Write(const void* Buffer, int64_t Address, int64_t Length) override;

    // Access for a register node with the given caching mode.
    void CachedRead(void* buffer, int64_t address, int64_t length, ECachingMode mode);
    void CachedWrite(const void* buffer, int64_t address, int64_t length, ECachingMode mode);
    // Drops the cached bytes that overlap the range.
    void Forget(int64_t address, int64_t length);

    void Connect(IPort* port);
    IPort* Connected() const { return port_; }

private:
    IPort* port_ = nullptr;
    std::map<int64_t, std::vector<uint8_t>> cache_;  // start address -> bytes
    int64_t longestCached_ = 0;
};

}  // namespace GenApi
