/*
 * Checks the process-wide HandleRegistry. Each Add* call returns a handle whose low four bits tag
 * the kind and whose upper bits carry a serial from one counter shared by all kinds. Each Find*
 * call accepts only handles of the kinds it serves and returns the shared object or null. The
 * fixture takes the singleton through Instance and empties it with Clear after each test; Clear is
 * shown to leave the serial counter running. Buffer handles are computed by free functions from an
 * index, with tag 6, rather than registered.
 */
#include "api/HandleRegistry.h"

#include "framework/IEvent.h"
#include "framework/IModule.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

// Only identity and lifetime matter to the registry.
class FakeModule : public IModule {
public:
    // Runs from the destructor, so a test can call back into the registry while the registry drops
    // its last reference.
    std::function<void()> onDestroy;
    ~FakeModule() override {
        if (onDestroy)
            onDestroy();
    }
    GC_ERROR GetNumPortURLs(uint32_t*) override { return GC_ERR_NOT_IMPLEMENTED; }
    GC_ERROR GetPortInfo(PORT_INFO_CMD, INFO_DATATYPE*, void*, size_t*) override { return GC_ERR_NOT_IMPLEMENTED; }
    GC_ERROR GetPortURL(char*, size_t*) override { return GC_ERR_NOT_IMPLEMENTED; }
    GC_ERROR GetPortURLInfo(uint32_t, URL_INFO_CMD, INFO_DATATYPE*, void*, size_t*) override {
        return GC_ERR_NOT_IMPLEMENTED;
    }
    GC_ERROR WritePort(uint64_t, const void*, size_t*) override { return GC_ERR_NOT_IMPLEMENTED; }
    GC_ERROR ReadPort(uint64_t, void*, size_t*) override { return GC_ERR_NOT_IMPLEMENTED; }
    GC_ERROR RegisterEvent(EVENT_TYPE, EVENT_HANDLE*) override { return GC_ERR_NOT_IMPLEMENTED; }
    GC_ERROR UnregisterEvent(EVENT_TYPE) override { return GC_ERR_NOT_IMPLEMENTED; }
    // Handles come from the registry's Add* return values, so the fake's own handle accessors
    // return 0 and ignore what they are given.
    GenTLHandle GetParent() override { return 0; }
    GenTLHandle GetHandle() override { return 0; }
    void SetHandle(GenTLHandle) override {}
};

// Every method reports GC_ERR_NOT_IMPLEMENTED; the tests compare only the object's identity.
class FakeEvent : public IEvent {
public:
    GC_ERROR GetData(void*, size_t*, uint64_t) override { return GC_ERR_NOT_IMPLEMENTED; }
    GC_ERROR GetInfo(EVENT_INFO_CMD, INFO_DATATYPE*, void*, size_t*) override { return GC_ERR_NOT_IMPLEMENTED; }
    GC_ERROR GetDataInfo(const void*, size_t, EVENT_DATA_INFO_CMD, INFO_DATATYPE*, void*, size_t*) override {
        return GC_ERR_NOT_IMPLEMENTED;
    }
    GC_ERROR Flush() override { return GC_ERR_NOT_IMPLEMENTED; }
    GC_ERROR Kill() override { return GC_ERR_NOT_IMPLEMENTED; }
};

class HandleRegistryTest : public ::testing::Test {
protected:
    // Instance is a singleton shared by every test in the process, so each fixture test empties it
    // here to keep its registrations from reaching the next test.
    void TearDown() override { HandleRegistry::Clear(); }
    HandleRegistry& registry = HandleRegistry::Instance();
};

// The serial counter is process-wide, so the numbering from the first handle on is checked
// in a process of its own.
TEST(HandleNumbering, FirstHandlesOfAProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The body runs in a child process, which the threadsafe style starts by re-running the test
    // binary, so the registry and its counter begin fresh there. The first serial is 1 with module
    // tag 0, giving 0x10. The port takes serial 2 with tag 1, giving 0x21. After Clear the next
    // module gets serial 3, giving 0x30, so Clear empties the entries without resetting the
    // counter.
    EXPECT_EXIT(
        {
            auto& registry = HandleRegistry::Instance();
            const GenTLHandle module = registry.AddModule(std::make_shared<FakeModule>());
            const GenTLHandle port = registry.AddPort(std::make_shared<FakeModule>());
            HandleRegistry::Clear();
            const GenTLHandle afterClear = HandleRegistry::Instance().AddModule(std::make_shared<FakeModule>());
            std::exit(module == 0x10 && port == 0x21 && afterClear == 0x30 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(HandleRegistryTest, HandlesCarryTagsAndSharedSerials) {
    const GenTLHandle module = registry.AddModule(std::make_shared<FakeModule>());
    const GenTLHandle port = registry.AddPort(std::make_shared<FakeModule>());
    const GenTLHandle source = registry.AddEventSource(std::make_shared<FakeModule>());
    const GenTLHandle event = registry.AddEvent(std::make_shared<FakeEvent>());
    EXPECT_EQ(HandleTagOf(module), 0u);
    // Serials follow the order of the Add calls across all kinds: if the module were 0x50, the
    // port would be 0x61, the source 0x72 and the event 0x83.
    EXPECT_EQ(port, ((module >> 4) + 1) << 4 | 1);
    EXPECT_EQ(source, ((module >> 4) + 2) << 4 | 2);
    EXPECT_EQ(event, ((module >> 4) + 3) << 4 | 3);
}

TEST_F(HandleRegistryTest, LookupsAcceptOnlyTheirKinds) {
    auto module = std::make_shared<FakeModule>();
    auto port = std::make_shared<FakeModule>();
    auto source = std::make_shared<FakeModule>();
    auto event = std::make_shared<FakeEvent>();
    const GenTLHandle hModule = registry.AddModule(module);
    const GenTLHandle hPort = registry.AddPort(port);
    const GenTLHandle hSource = registry.AddEventSource(source);
    const GenTLHandle hEvent = registry.AddEvent(event);

    EXPECT_EQ(registry.FindModule(hModule), module);
    EXPECT_EQ(registry.FindModule(hPort), nullptr);
    EXPECT_EQ(registry.FindModule(hEvent), nullptr);

    // A module handle also serves as a port; the comparison casts to IPort* because what FindPort
    // returns is the IPort view of the same object.
    EXPECT_EQ(registry.FindPort(hModule).get(), static_cast<IPort*>(module.get()));
    EXPECT_EQ(registry.FindPort(hPort).get(), static_cast<IPort*>(port.get()));
    // An event-source handle is not a port, even though the object behind it is a FakeModule.
    EXPECT_EQ(registry.FindPort(hSource), nullptr);

    // The event-source view of a module is another address of the same object.
    const auto moduleAsSource = registry.FindEventSource(hModule);
    EXPECT_EQ(moduleAsSource.get(), static_cast<IEventSource*>(module.get()));
    // The raw addresses differ, so identity checks across interfaces must compare pointers of one
    // static type.
    EXPECT_NE(static_cast<void*>(moduleAsSource.get()), static_cast<void*>(module.get()));
    EXPECT_EQ(registry.FindEventSource(hSource).get(), static_cast<IEventSource*>(source.get()));
    EXPECT_EQ(registry.FindEventSource(hPort), nullptr);

    EXPECT_EQ(registry.FindEvent(hEvent), event);
    EXPECT_EQ(registry.FindEvent(hModule), nullptr);

    // A buffer handle or an unknown serial finds nothing anywhere.
    for (GenTLHandle stray : {BufferHandle(1), hEvent + 0x100, GenTLHandle{0}}) {
        EXPECT_EQ(registry.FindModule(stray), nullptr);
        EXPECT_EQ(registry.FindPort(stray), nullptr);
        EXPECT_EQ(registry.FindEventSource(stray), nullptr);
        EXPECT_EQ(registry.FindEvent(stray), nullptr);
    }
}

TEST_F(HandleRegistryTest, RegistryKeepsObjectsAliveUntilRemoved) {
    std::weak_ptr<FakeModule> watch;
    GenTLHandle handle = 0;
    {
        auto module = std::make_shared<FakeModule>();
        watch = module;
        handle = registry.AddModule(module);
    }
    // The local shared_ptr is gone, so only the registry's reference keeps the module alive.
    EXPECT_FALSE(watch.expired());
    const auto heldByCaller = registry.FindModule(handle);
    // Remove reports whether an entry was dropped: true the first time, false for the repeat and
    // for a buffer handle.
    EXPECT_TRUE(registry.Remove(handle));
    EXPECT_FALSE(registry.Remove(handle));
    EXPECT_EQ(registry.FindModule(handle), nullptr);
    EXPECT_FALSE(watch.expired()) << "a caller's lookup keeps the object for its call";
    EXPECT_FALSE(registry.Remove(BufferHandle(0)));
}

// Clear must survive a destructor that re-enters the registry. When the parent dies, its callback
// already sees the child as absent, and the event registered alongside is gone afterwards.
TEST_F(HandleRegistryTest, ClearToleratesDestructorsThatCallBack) {
    auto child = std::make_shared<FakeModule>();
    const GenTLHandle hChild = registry.AddModule(child);
    auto parent = std::make_shared<FakeModule>();
    bool childWasGone = false;
    // As a closing parent does: remove the child, look things up, register nothing new.
    parent->onDestroy = [hChild, &childWasGone] {
        auto& r = HandleRegistry::Instance();
        childWasGone = !r.Remove(hChild) && r.FindModule(hChild) == nullptr;
    };
    registry.AddModule(parent);
    const GenTLHandle hEvent = registry.AddEvent(std::make_shared<FakeEvent>());
    // Dropping the local owners leaves the registry with the last references, so the destructors
    // run inside Clear.
    child.reset();
    parent.reset();

    HandleRegistry::Clear();
    EXPECT_TRUE(childWasGone);
    EXPECT_EQ(HandleRegistry::Instance().FindEvent(hEvent), nullptr);
}

TEST(BufferHandles, EncodeTheIndex) {
    // Buffer handles put the index above the four tag bits with tag 6: index 0 gives 6 and index 1
    // gives 0x16. A module-tagged 0x10 is not a buffer handle, so its index reads as -1.
    EXPECT_EQ(BufferHandle(0), 6u);
    EXPECT_EQ(BufferHandle(1), 0x16u);
    EXPECT_TRUE(IsBufferHandle(6));
    EXPECT_TRUE(IsBufferHandle(0x16));
    EXPECT_FALSE(IsBufferHandle(0x10));
    EXPECT_EQ(BufferIndexFromHandle(0x16), 1);
    EXPECT_EQ(BufferIndexFromHandle(0x10), -1);
    // The largest accepted index, 2^59 - 1, survives the round trip through the handle.
    EXPECT_EQ(BufferIndexFromHandle(BufferHandle((uint64_t{1} << 59) - 1)), (int64_t{1} << 59) - 1);
}

TEST(BufferHandles, IndicesBeyondSixtyBitsAreRefused) {
    // 2^59 is the first refused index; 2^63 and 2^60 - 1 lie further out, and each throws the same
    // runtime_error text.
    for (uint64_t index : {uint64_t{1} << 59, uint64_t{1} << 63, ~uint64_t{0} >> 4}) {
        try {
            BufferHandle(index);
            ADD_FAILURE() << index;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Internal error. Out of handles.");
        }
    }
    // ComposeHandle applies the same bound to a serial given with the module tag.
    EXPECT_THROW(ComposeHandle(int64_t{1} << 59, HANDLE_TAG_MODULE), std::runtime_error);
}

}  // namespace
