// An object that owns itself through an atomic reference count and deletes itself when
// the last reference goes.
#pragma once

#include <atomic>

namespace GxImp {

class CRefCounted {
public:
    CRefCounted() = default;
    CRefCounted(const CRefCounted&) = delete;
    CRefCounted& operator=(const CRefCounted&) = delete;

    void AddReference() { count_.fetch_add(1, std::memory_order_relaxed); }
    // The object may be gone when this returns.
    void DropReference() {
        if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

protected:
    virtual ~CRefCounted() = default;

private:
    std::atomic<int> count_{1};
};

}  // namespace GxImp
