/*
 * Points the library's clock at a shared simulated millisecond counter: construction sets it and
 * installs LibraryNow, Set advances it, and destruction removes the hook.
 */
#include "SimTime.h"

#include "gx/gvsp/GvspClock.h"

#include <atomic>

namespace gvspsim {

namespace {

std::atomic<uint32_t> g_libraryMs{0};

uint32_t LibraryNow() {
    return g_libraryMs.load(std::memory_order_relaxed);
}

}  // namespace

LibraryClock::LibraryClock(uint32_t startMs) : startMs_(startMs) {
    g_libraryMs.store(startMs);
    GvspSetClock(&LibraryNow);
}

LibraryClock::~LibraryClock() {
    GvspSetClock(nullptr);
}

void LibraryClock::Set(Micros now) {
    g_libraryMs.store(Ms(now), std::memory_order_relaxed);
}

}  // namespace gvspsim
