// Announcing a change allocates nothing: every operator new of the process is counted
// while the code under test runs on this thread.
#include "observable/Subject.h"
#include "observable/Value.h"
#include "register_layer/ArrayRegister.h"
#include "register_layer/Register.h"
#include "register_layer/RegisterMap.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace {

// Thread-local, so only allocations made on the thread running AllocationsOf are counted, not
// those of other threads.
thread_local bool t_counting = false;
std::atomic<long> g_allocations{0};

// malloc(0) may return null, so a zero-sized request asks for one byte; null then only means
// failure, reported as bad_alloc as operator new requires.
void* Allocate(std::size_t size) {
    if (t_counting)
        ++g_allocations;
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

}  // namespace

// Replacing the global forms routes every new in the program through Allocate; each delete, sized
// or not, must release with free because the memory came from malloc.
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

// Resets the count, counts only while action runs, and returns how many allocations it made.
template <class Action>
long AllocationsOf(Action&& action) {
    g_allocations = 0;
    t_counting = true;
    action();
    t_counting = false;
    return g_allocations.load();
}

TEST(NotifyAllocation, TheCounterSeesAllocations) {
    // A direct call, unlike a new-expression, cannot be elided by the compiler.
    EXPECT_EQ(AllocationsOf([] { ::operator delete(::operator new(16)); }), 1);
}

TEST(NotifyAllocation, AnnouncingAChangeAllocatesNothing) {
    using Table = std::array<unsigned char, 416>;
    observable::subject<void(const int&)> subject;
    long calls = 0;
    for (int i = 0; i < 3; ++i)
        subject.subscribe([&calls](const int& v) { calls += v; });

    unsigned int word = 0;
    auto wordRegister = std::make_shared<register_layer::Register<unsigned int>>(
        0x100, [&word] { return word; }, [&word](const unsigned int& v) { word = v; });
    wordRegister->subscribe([&calls](const unsigned int&) { ++calls; });
    Table table{};
    auto tableRegister = std::make_shared<register_layer::ArrayRegister<unsigned char, 416>>(
        0x200, [&table] { return table; }, [&table](const Table& v) { table = v; });
    tableRegister->subscribe([&calls](const Table&) { ++calls; });
    register_layer::RegisterMap map;
    map.add(wordRegister);
    map.add(tableRegister);

    const uint8_t bytes[] = {1, 2, 3, 4};
    EXPECT_EQ(AllocationsOf([&] {
                  for (int i = 1; i <= 100; ++i) {
                      subject.notify(i);
                      EXPECT_TRUE(wordRegister->set(static_cast<unsigned int>(i)));
                      // Offsets 1 to 100 with 4 bytes stay inside the 416-byte table, and each
                      // write shifts the pattern by one byte, so every write changes some byte.
                      EXPECT_TRUE(map.write(0x200 + (i % 400), bytes, 4));
                  }
                  EXPECT_TRUE(map.write(0x100, bytes, 4));
              }),
              0);
    // 3 subscribers times 1 + ... + 100 = 5050 from notify, 100 changed word values, 100 changed
    // table writes, and 1 for the last write, which replaces the word's value of 100.
    EXPECT_EQ(calls, 3 * 5050 + 100 + 100 + 1);
}

}  // namespace
