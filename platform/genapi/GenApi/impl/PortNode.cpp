#include "GenApi/impl/PortNode.h"

#include "GenICam/GCException.h"

namespace GenApi {

void CPortNode::Read(void* Buffer, int64_t Address, int64_t Length) {
    GenICam::AutoLock guard(Lock());
    if (!port_)
        GENICAM_THROW(AccessException, "Port '%s' is not connected.", GetName().c_str());
    BeginRead();
    port_->Read(Buffer, Address, Length);
}

void CPortNode::Write(const void* Buffer, int64_t Address, int64_t Length) {
    GenICam::AutoLock guard(Lock());
    if (!port_)
        GENICAM_THROW(AccessException, "Port '%s' is not connected.", GetName().c_str());
    BeginWrite();
    port_->Write(Buffer, Address, Length);
}

}  // namespace GenApi
