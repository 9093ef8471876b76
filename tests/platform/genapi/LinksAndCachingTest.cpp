// What node-debug views and per-frame readers rely on: every pointer of a node as its
// property and its children, cached register values that writes, invalidators, selectors,
// polling and IgnoreCache keep true, and callbacks that run outside the node map's lock.
#include "MemoryPort.h"

#include <GenApi/NodeCallback.h>
#include <GenApi/NodeMapBuilder.h>
#include <GenApi/NodeMapRef.h>
#include <GenApi/Pointer.h>
#include <GenICam/GCException.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace GenApi;
using genapi_test::MemoryPort;

// Wraps the given node XML in a complete register description and appends the Device port that the
// registers name.
std::string Document(const std::string& nodes) {
    return "<?xml version=\"1.0\"?><RegisterDescription ModelName=\"TestCam\" VendorName=\"Korvel\">" + nodes +
           "<Port Name=\"Device\"/></RegisterDescription>";
}

// Register layout: 0x0 DepthMinReg, 0x4 RangeMin, 0x8 RangeMax (polled every 100), 0xC Temperature
// (NoCache), 0x10 SelectorReg, 0x14 SelectedReg, and 0x18 a word shared by Low and High.
const char* const kCamera = R"(
<Category Name="Root"><pFeature>DepthMin</pFeature><pFeature>Selector</pFeature></Category>
<Integer Name="DepthMin"><pValue>DepthMinReg</pValue><pMin>RangeMin</pMin><pMax>RangeMax</pMax>
  <pIsAvailable>Ready</pIsAvailable><pIsLocked>Locked</pIsLocked><pInvalidator>Mode</pInvalidator>
  <pSelected>Other</pSelected></Integer>
<IntReg Name="DepthMinReg"><Address>0x0</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort></IntReg>
<IntReg Name="RangeMin"><Address>0x4</Address><Length>4</Length><AccessMode>RO</AccessMode><pPort>Device</pPort></IntReg>
<IntReg Name="RangeMax"><Address>0x8</Address><Length>4</Length><AccessMode>RO</AccessMode><pPort>Device</pPort>
  <PollingTime>100</PollingTime></IntReg>
<Integer Name="Ready"><Value>1</Value></Integer>
<Integer Name="Locked"><Value>0</Value></Integer>
<Integer Name="Mode"><Value>0</Value></Integer>
<Integer Name="Other"><Value>0</Value></Integer>
<IntReg Name="Temperature"><Address>0xC</Address><Length>4</Length><AccessMode>RO</AccessMode><pPort>Device</pPort>
  <Cachable>NoCache</Cachable></IntReg>
<IntSwissKnife Name="Sum"><pVariable Name="A">DepthMinReg</pVariable><pVariable Name="B">RangeMin</pVariable>
  <Formula>A+B</Formula></IntSwissKnife>
<Enumeration Name="Selector"><EnumEntry Name="First"><Value>0</Value></EnumEntry><EnumEntry Name="Second"><Value>1</Value></EnumEntry>
  <pValue>SelectorReg</pValue><pSelected>Selected</pSelected></Enumeration>
<IntReg Name="SelectorReg"><Address>0x10</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort></IntReg>
<Integer Name="Selected"><pValue>SelectedReg</pValue></Integer>
<IntReg Name="SelectedReg"><Address>0x14</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort></IntReg>
<MaskedIntReg Name="Low"><Address>0x18</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort><LSB>0</LSB><MSB>7</MSB></MaskedIntReg>
<MaskedIntReg Name="High"><Address>0x18</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort><LSB>8</LSB><MSB>15</MSB></MaskedIntReg>
)";

struct Camera {
    MemoryPort port;
    CNodeMapRef ref;
    // The writes go straight to port memory after connecting. The cache tests rely on these 500,
    // 100 and 10000 being what the first reads see.
    Camera() {
        ref._LoadXMLFromString(Document(kCamera));
        ref._Connect(&port);
        Put(0x0, 500);
        Put(0x4, 100);
        Put(0x8, 10000);
    }
    INode* Node(const char* name) { return ref._GetNode(name); }
    void Put(int64_t address, uint32_t value) { std::memcpy(&port.memory[address], &value, sizeof value); }
    // Returns "(none)" when the node lacks the property. The attribute string is filled in only
    // when a pointer is passed.
    std::string Property(const char* node, const char* name, std::string* attribute = nullptr) {
        gcstring value, attributes;
        if (!Node(node)->GetProperty(name, value, attributes))
            return "(none)";
        if (attribute)
            *attribute = attributes.c_str();
        return value.c_str();
    }
    // Keeps the order GetChildren returns, because the tests compare exact sequences.
    std::vector<std::string> Children(const char* node, ELinkType type) {
        NodeList_t children;
        Node(node)->GetChildren(children, type);
        std::vector<std::string> names;
        for (INode* child : children)
            names.push_back(child->GetName().c_str());
        return names;
    }
};

TEST(NodeLinks, EveryPointerIsAPropertyAndTheNodesReadAreChildren) {
    Camera cam;
    struct Case {
        const char* node;
        const char* property;
        const char* value;
    };
    // Properties with several values are joined by tabs. pSelecting is the reverse link of
    // pSelected, and pInc is absent because DepthMin declares no increment.
    const Case cases[] = {
        {"DepthMin", "pValue", "DepthMinReg"},       {"DepthMin", "pMin", "RangeMin"},
        {"DepthMin", "pMax", "RangeMax"},            {"DepthMin", "pIsAvailable", "Ready"},
        {"DepthMin", "pIsLocked", "Locked"},         {"DepthMin", "pInvalidator", "Mode"},
        {"DepthMin", "pSelected", "Other"},          {"Other", "pSelecting", "DepthMin"},
        {"Root", "pFeature", "DepthMin\tSelector"},  {"Sum", "pVariable", "DepthMinReg\tRangeMin"},
        {"DepthMinReg", "pPort", "Device"},          {"Selected", "pSelecting", "Selector"},
        {"DepthMin", "pInc", "(none)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.node) + "." + c.property);
        EXPECT_EQ(cam.Property(c.node, c.property), c.value);
    }
    std::string attribute;
    cam.Property("Sum", "pVariable", &attribute);
    // Attributes are tab-joined in the same positions as the values they belong to.
    EXPECT_EQ(attribute, "Name=A\tName=B");

    gcstring_vector names;
    cam.Node("DepthMin")->GetPropertyNames(names);
    // pTerminal is listed even though the document never writes it.
    for (const char* name : {"pValue", "pMin", "pMax", "pIsAvailable", "pIsLocked", "pInvalidator", "pSelected", "pTerminal"})
        EXPECT_NE(std::find(names.begin(), names.end(), gcstring(name)), names.end()) << name;

    // Reading children follow pValue, pMin, pMax, pIsAvailable and pIsLocked in that order. The
    // invalidator Mode and the selected Other are not among them.
    EXPECT_EQ(cam.Children("DepthMin", ctReadingChildren),
              (std::vector<std::string>{"DepthMinReg", "RangeMin", "RangeMax", "Ready", "Locked"}));
    EXPECT_EQ(cam.Children("DepthMin", ctWritingChildren), (std::vector<std::string>{"DepthMinReg"}));
    EXPECT_EQ(cam.Children("DepthMin", ctInvalidatingChildren), (std::vector<std::string>{"Mode"}));
    // Terminal nodes are the three registers that DepthMin reaches.
    EXPECT_EQ(cam.Children("DepthMin", ctTerminalNodes), (std::vector<std::string>{"DepthMinReg", "RangeMin", "RangeMax"}));
    // Both DepthMin and Sum read DepthMinReg, so both are its parents.
    EXPECT_EQ(cam.Children("DepthMinReg", ctParentNodes), (std::vector<std::string>{"DepthMin", "Sum"}));
    const auto depending = cam.Children("Mode", ctDependingNodes);
    EXPECT_NE(std::find(depending.begin(), depending.end(), "DepthMin"), depending.end());
    // Ready holds a constant and reads no other node.
    EXPECT_TRUE(cam.Children("Ready", ctReadingChildren).empty());
    EXPECT_EQ(cam.Children("Root", ctReadingChildren), (std::vector<std::string>{"DepthMin", "Selector"}));

    // Categories built in code name their features the same way.
    CNodeMapBuilder b;
    b.Integer("Width");
    b.Integer("Height");
    b.Category("Root", {"Width", "Height"});
    auto built = b.Build();
    gcstring value, attributes;
    ASSERT_TRUE(built->GetNode("Root")->GetProperty("pFeature", value, attributes));
    EXPECT_EQ(value, "Width\tHeight");
}

TEST(NodeLinks, ALinkNamedAgainJoinsTheListOnceWithItsAttributeAligned) {
    struct Added {
        const char* value;
        const char* attribute;
    };
    struct Case {
        std::vector<Added> added;
        const char* value;
        const char* attribute;
    };
    // Expected merges. An identical value and attribute pair collapses into one. The same value
    // with a different attribute is kept. Attributes are padded with empty strings so positions
    // line up, as in "\ty". "A\tB" added as one string counts as two links, so a later B is a
    // duplicate. Prefixes such as Lon of Long do not count as duplicates.
    const Case cases[] = {
        {{{"A", ""}, {"B", ""}}, "A\tB", ""},
        {{{"A", ""}, {"A", ""}}, "A", ""},
        {{{"A", "x"}, {"A", "x"}}, "A", "x"},
        {{{"A", "x"}, {"A", "y"}}, "A\tA", "x\ty"},
        {{{"A", ""}, {"B", "y"}}, "A\tB", "\ty"},
        {{{"A", "x"}, {"B", ""}}, "A\tB", "x\t"},
        {{{"A\tB", ""}, {"B", ""}}, "A\tB", ""},
        {{{"A", ""}, {"B", ""}, {"C", "z"}, {"B", ""}}, "A\tB\tC", "\t\tz"},
        {{{"Long", ""}, {"Lon", ""}, {"Longer", ""}}, "Long\tLon\tLonger", ""},
    };
    for (const auto& c : cases) {
        CNodeMapBuilder b;
        auto& node = b.Integer("Node");
        for (const auto& added : c.added)
            node.AddProperty("pLink", added.value, added.attribute);
        gcstring value, attribute;
        ASSERT_TRUE(node.GetProperty("pLink", value, attribute));
        EXPECT_EQ(value, c.value) << c.value;
        EXPECT_EQ(attribute, c.attribute) << c.value;
    }
}

TEST(Caching, CachedRegistersAreReadOnceAndKeptTrueByWritesInvalidatorsAndPolling) {
    Camera cam;
    CIntegerPtr depth(cam.Node("DepthMin"));
    EXPECT_EQ(depth->GetValue(), 500);
    EXPECT_EQ(depth->GetMin(), 100);
    EXPECT_EQ(depth->GetMax(), 10000);
    // The baseline is taken after the first value and limit reads have filled the cache.
    const int reads = cam.port.reads;
    for (int frame = 0; frame < 10; ++frame) {
        depth->GetValue();
        depth->GetMin();
    }
    EXPECT_EQ(cam.port.reads, reads) << "per-frame reads of a cached register stay off the port";
    EXPECT_TRUE(cam.Node("DepthMin")->IsCachable());
    // WriteThrough: a write stores to the device and keeps the written value as the cached one.
    EXPECT_EQ(cam.Node("DepthMin")->GetCachingMode(), WriteThrough);

    depth->SetValue(700);
    EXPECT_EQ(depth->GetValue(), 700);
    EXPECT_EQ(cam.port.reads, reads) << "a write goes through and is what the cache holds";

    cam.Put(0x0, 800);  // the device changes it on its own
    EXPECT_EQ(depth->GetValue(), 700);
    // The second argument ignores the cache for this read.
    EXPECT_EQ(depth->GetValue(false, true), 800) << "IgnoreCache reads the device and refreshes the cache";
    EXPECT_EQ(depth->GetValue(), 800);

    cam.Put(0x0, 900);
    // Mode is DepthMin's pInvalidator, so writing Mode drops DepthMin's cached value.
    CIntegerPtr(cam.Node("Mode"))->SetValue(1);
    EXPECT_EQ(depth->GetValue(), 900) << "its invalidator changed";

    EXPECT_EQ(depth->GetMax(), 10000);
    // RangeMax polls every 100. Poll(50) leaves 50 elapsed, which is short of it. Poll(60) brings
    // the total to 110 and forces a new read.
    cam.Put(0x8, 20000);
    EXPECT_EQ(depth->GetMax(), 10000);
    cam.ref._GetNodeMap()->Poll(50);
    EXPECT_EQ(depth->GetMax(), 10000);
    cam.ref._GetNodeMap()->Poll(60);
    EXPECT_EQ(depth->GetMax(), 20000) << "the polled register was read anew";
    EXPECT_FALSE(cam.Node("RangeMax")->IsCachable());

    cam.Put(0x4, 50);
    // InvalidateNodes drops every cached value, so RangeMin is read anew as 50.
    cam.ref._GetNodeMap()->InvalidateNodes();
    EXPECT_EQ(depth->GetMin(), 50);

    CIntegerPtr temperature(cam.Node("Temperature"));
    cam.Put(0xC, 40);
    EXPECT_EQ(temperature->GetValue(), 40);
    cam.Put(0xC, 41);
    EXPECT_EQ(temperature->GetValue(), 41) << "NoCache";
    EXPECT_FALSE(cam.Node("Temperature")->IsCachable());
}

TEST(Caching, SelectorsRenewWhatTheirFeaturesReadAndMaskedWritesKeepTheOtherBits) {
    Camera cam;
    CIntegerPtr selected(cam.Node("Selected"));
    CEnumerationPtr selector(cam.Node("Selector"));
    cam.Put(0x14, 11);
    EXPECT_EQ(selected->GetValue(), 11);
    cam.Put(0x14, 22);  // what the device shows for the other setting
    // Selector names Selected as a pSelected node, so changing Selector invalidates Selected's
    // cached 11.
    selector->FromString("Second");
    EXPECT_EQ(selected->GetValue(), 22);

    CIntegerPtr low(cam.Node("Low"));
    CIntegerPtr high(cam.Node("High"));
    EXPECT_EQ(low->GetValue(), 0);
    high->SetValue(0x12);
    // High, written first, sets byte 0x19. Low's write reads the whole word and changes only bits
    // 0..7, which sit at 0x18.
    low->SetValue(0x34);  // a read-modify-write of the word: High's bits stay
    EXPECT_EQ(cam.port.memory[0x18], 0x34);
    EXPECT_EQ(cam.port.memory[0x19], 0x12);
    EXPECT_EQ(high->GetValue(), 0x12);
}

TEST(Callbacks, OutsideLockCallbacksRunAfterTheOperationReleasedTheLock) {
    Camera cam;
    INodeMap* map = cam.ref._GetNodeMap();
    // TryLock runs on a separate thread because the callback's own thread is the one performing
    // the write, so only another thread shows whether the lock is held.
    auto& lock = dynamic_cast<CNodeMapImpl*>(map)->GetLock();
    std::vector<std::string> order;
    bool lockFreeOutside = false;
    // Both flags start opposite to what the test expects, so a callback that never runs fails the
    // checks.
    bool lockFreeInside = true;
    Register(cam.Node("DepthMin"), [&](INode*) {
        order.push_back("inside");
        std::thread([&] {
            lockFreeInside = lock.TryLock();
            if (lockFreeInside)
                lock.Unlock();
        }).join();
    });
    Register(
        cam.Node("DepthMin"),
        [&](INode* node) {
            order.push_back("outside");
            std::thread([&] {
                lockFreeOutside = lock.TryLock();
                if (lockFreeOutside)
                    lock.Unlock();
            }).join();
            // A write from here is an operation of its own, with callbacks of its own.
            if (CIntegerPtr(node)->GetValue() == 700)
                CIntegerPtr(node)->SetValue(600);
        },
        cbPostOutsideLock);
    // Trace: the write of 700 runs the inside callback and then, once the lock is released, the
    // outside one. The outside callback writes 600, which brings a second inside and outside pair.
    // That second outside callback sees 600 and writes nothing.
    CIntegerPtr(cam.Node("DepthMin"))->SetValue(700);
    EXPECT_FALSE(lockFreeInside);
    EXPECT_TRUE(lockFreeOutside);
    // Once per write, although each write also changes the register behind the node; the
    // write from the outside callback is the second pair.
    EXPECT_EQ(order, (std::vector<std::string>{"inside", "outside", "inside", "outside"}));
    EXPECT_EQ(CIntegerPtr(cam.Node("DepthMin"))->GetValue(), 600);

    // A callback deregistered before the operation leaves the map does not run.
    int late = 0;
    // The second callback captures handle by reference. It runs inside the lock during the same
    // SetValue and deregisters the outside callback before that one's turn comes.
    CallbackHandleType handle = 0;
    handle = Register(cam.Node("Mode"), [&](INode*) { ++late; }, cbPostOutsideLock);
    Register(cam.Node("Mode"), [&](INode*) { Deregister(handle); });
    CIntegerPtr(cam.Node("Mode"))->SetValue(3);
    EXPECT_EQ(late, 0);
}

}  // namespace
