// Counts every allocation of the process by replacing the global operator new, for the
// checks that a frame path allocates nothing. The replacement is whole-program: include
// this in exactly one source file of a test binary, and let that binary hold only such
// checks, since every other allocation of the process counts as well.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace test_support {

inline std::atomic<size_t>& AllocationCounter() {
    static std::atomic<size_t> counter{0};
    return counter;
}

// Allocations made by the process so far.
inline size_t Allocations() { return AllocationCounter().load(); }

// Out of line, so that the compiler does not pair a visible free() with operator new.
[[gnu::noinline]] inline void ReleaseAllocation(void* p) noexcept { std::free(p); }

}  // namespace test_support

void* operator new(size_t size) {
    ++test_support::AllocationCounter();
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { test_support::ReleaseAllocation(p); }
void operator delete(void* p, size_t) noexcept { test_support::ReleaseAllocation(p); }
