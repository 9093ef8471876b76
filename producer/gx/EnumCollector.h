// Reads, checks and hands on one discovery answer per ready socket.
#pragma once

#include "gx/DiscoveryCallee.h"
#include "gx/SocketCollection.h"

namespace GxImp {

class CEnumCollector final : public CCollector {
public:
    // `callee` may be null: answers are then read, checked and dropped. Without
    // `acceptAnySubnet` only answers from the receiving adapter's subnet pass.
    CEnumCollector(Gx::Enumerator::Callee* callee, bool acceptAnySubnet)
        : callee_(callee), acceptAnySubnet_(acceptAnySubnet) {}

    GxStatus OnReady(int descriptor, const GxAdapterInfo& adapter) override;

private:
    Gx::Enumerator::Callee* callee_;
    bool acceptAnySubnet_;
};

}  // namespace GxImp
