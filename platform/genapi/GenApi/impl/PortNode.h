// A port node: reads and writes go to the port connected to it. It is no value.
#pragma once

#include "GenApi/impl/NodeBase.h"

namespace GenApi {

class CPortNode : public CNodeBase, public IPort {
public:
    CPortNode(CNodeMapImpl& map, const gcstring& name) : CNodeBase(map, name, intfIPort) {}

    void Read(void* Buffer, int64_t Address, int64_t Length) override;
    void Write(const void* Buffer, int64_t Address, int64_t Length) override;

    void Connect(IPort* port) { port_ = port; }
    IPort* Connected() const { return port_; }

private:
    IPort* port_ = nullptr;
};

}  // namespace GenApi
