// Node-map behaviour the consumer side relies on: interfaces by dynamic_cast, smart
// pointers, access and visibility rules, verified writes, callbacks on dependents,
// invalidation, polling and destruction.
#include <GenApi/NodeCallback.h>
#include <GenApi/NodeMapBuilder.h>
#include <GenApi/NodeMapRef.h>
#include <GenApi/Pointer.h>
#include <GenICam/GCException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace GenApi;
using GenICam::AccessException;
using GenICam::InvalidArgumentException;
using GenICam::LogicalErrorException;
using GenICam::OutOfRangeException;
using GenICam::RuntimeException;

// A small camera: Width limited by WidthMax, a pixel format, a gain, a trigger and a port.
std::unique_ptr<CNodeMapImpl> SmallCamera() {
    // The builder returns references to the nodes it creates, so limits and links can be set on
    // them before Build.
    CNodeMapBuilder b;
    b.Integer("WidthMax", 1280).SetLimits(16, 4096);
    auto& width = b.Integer("Width", 640);
    // The maximum given here is not what Width reports. The next line makes WidthMax's value the
    // maximum, so 1280 is accepted and 1296 is not.
    width.SetLimits(16, 0, 16);
    // WidthMax has to exist in the builder's map already, which is why it is created first.
    width.SetMaxNode(dynamic_cast<IInteger*>(b.Map().GetNode("WidthMax")));
    b.Float("Gain", 1.5).SetLimits(0, 24);
    b.Float("ExposureTime", 1000).SetLimits(10, 100000, 10.0);
    b.Boolean("ReverseX");
    b.String("DeviceUserID", "front");
    b.Command("TriggerSoftware");
    b.Register("LUTValueAll", 0x1000, 4);
    // Coord3D_C16 is NA, so it is missing from the symbolics and refused by FromString, though it
    // is still among the entries.
    b.Enumeration("PixelFormat", {{"Mono8", 1}, {"Mono16", 2}, {"Coord3D_C16", 3, NA}});
    b.Port("Device");
    // Device is a port, not a value, which is why GetFeatures yields null in its slot.
    b.Category("Root", {"Width", "Gain", "PixelFormat", "Device"});
    // The variable is static, so the pointer stored as user data stays valid after SmallCamera
    // returns.
    static int kind = 2;
    b.RootUserData(&kind);
    return b.Build();
}

TEST(NodeInterfaces, AreReachedByDynamicCastAndPointersThrowOnNull) {
    auto map = SmallCamera();
    INode* width = map->GetNode("Width");
    ASSERT_NE(width, nullptr);
    EXPECT_EQ(map->GetNode("Nothing"), nullptr);
    EXPECT_EQ(width->GetPrincipalInterfaceType(), intfIInteger);
    CIntegerPtr integer(width);
    ASSERT_TRUE(integer.IsValid());
    EXPECT_EQ(integer->GetValue(), 640);
    EXPECT_EQ(CValuePtr(width)->GetNode(), width);
    // A float pointer made from an integer node is invalid. There is no conversion between the
    // kinds.
    EXPECT_FALSE(CFloatPtr(width).IsValid());

    INode* root = map->GetNode("Root");
    EXPECT_NE(dynamic_cast<ICategory*>(root), nullptr);
    EXPECT_NE(dynamic_cast<IValue*>(root), nullptr);
    EXPECT_EQ(*static_cast<int*>(dynamic_cast<IUserData*>(root)->GetUserData()), 2);
    FeatureList_t features;
    dynamic_cast<ICategory*>(root)->GetFeatures(features);
    ASSERT_EQ(features.size(), 4u);
    EXPECT_EQ(features[3], nullptr) << "a port is no value";
    EXPECT_EQ(dynamic_cast<IValue*>(map->GetNode("Device")), nullptr);
    EXPECT_NE(dynamic_cast<IPort*>(map->GetNode("Device")), nullptr);
    EXPECT_NE(dynamic_cast<IDeviceInfo*>(static_cast<INodeMap*>(map.get())), nullptr);
    EXPECT_NE(dynamic_cast<IDestroy*>(static_cast<INodeMap*>(map.get())), nullptr);

    // Dereferencing an empty smart pointer throws LogicalErrorException instead of touching null.
    CIntegerPtr empty(map->GetNode("Nothing"));
    EXPECT_FALSE(IsReadable(empty));
    try {
        empty->GetValue();
        FAIL() << "no exception";
    } catch (const LogicalErrorException& e) {
        EXPECT_STREQ(e.GetDescription(), "NULL pointer dereferenced");
    }
}

TEST(NodeAccess, ImposedModesAndVisibilitiesKeepTheMoreRestrictiveOne) {
    struct Case {
        EAccessMode own;
        EAccessMode imposed;
        EAccessMode effective;
    };
    // The more restrictive mode wins. RO imposed on WO leaves NA, since neither mode allows both
    // reading and writing. NI stays NI whatever is imposed, and _UndefinedAccesMode imposes
    // nothing.
    const Case cases[] = {
        {RW, RO, RO}, {RW, WO, WO}, {RO, WO, NA}, {NA, RO, NA}, {RW, NA, NA},
        {RO, RW, RO}, {NI, RO, NI}, {RW, NI, NI}, {WO, RW, WO}, {RW, _UndefinedAccesMode, RW},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.own) + " imposed " + std::to_string(c.imposed));
        CNodeMapBuilder b;
        auto& node = b.Integer("X", 1);
        node.SetAccessMode(c.own);
        node.ImposeAccessMode(c.imposed);
        EXPECT_EQ(node.GetAccessMode(), c.effective);
    }

    auto map = SmallCamera();
    CIntegerPtr width(map->GetNode("Width"));
    width->GetNode()->ImposeAccessMode(RO);
    EXPECT_EQ(width->GetAccessMode(), RO);
    EXPECT_THROW(width->SetValue(320), AccessException);
    // Imposing RW after RO still leaves RO in effect.
    width->GetNode()->ImposeAccessMode(RW);  // imposing can only restrict further
    EXPECT_EQ(width->GetAccessMode(), RO);

    INode* gain = map->GetNode("Gain");
    gain->ImposeVisibility(Expert);
    EXPECT_EQ(gain->GetVisibility(), Expert);
    gain->ImposeVisibility(Beginner);
    EXPECT_EQ(gain->GetVisibility(), Expert);

    CCommandPtr trigger(map->GetNode("TriggerSoftware"));
    EXPECT_EQ(trigger->GetAccessMode(), WO);
    EXPECT_TRUE(trigger->IsDone()) << "a write-only command still tells whether it is done";
}

TEST(NodeValues, VerifiedWritesCheckRangeAndIncrementAndTextsRoundTrip) {
    auto map = SmallCamera();
    CIntegerPtr width(map->GetNode("Width"));
    CFloatPtr exposure(map->GetNode("ExposureTime"));
    struct IntCase {
        int64_t value;
        bool verify;
        bool accepted;
    };
    // Width is min 16, step 16 and max 1280. 1296 is above the max, 8 is below the min, and 100 -
    // 16 = 84 is not a multiple of 16. Unverified writes store even off-grid or out-of-range
    // values.
    const IntCase intCases[] = {
        {320, true, true}, {1280, true, true}, {1296, true, false}, {8, true, false},
        {100, true, false}, {100, false, true}, {1296, false, true},
    };
    for (const auto& c : intCases) {
        SCOPED_TRACE(std::to_string(c.value) + (c.verify ? " verified" : " unverified"));
        if (c.accepted) {
            width->SetValue(c.value, c.verify);
            EXPECT_EQ(width->GetValue(), c.value);
        } else {
            EXPECT_THROW(width->SetValue(c.value, c.verify), OutOfRangeException);
        }
    }
    // ExposureTime counts in steps of 10 from 10, so 1005 falls between steps. NaN is refused as
    // well.
    EXPECT_THROW(exposure->SetValue(1005.0), OutOfRangeException) << "off the increment";
    EXPECT_THROW(exposure->SetValue(std::nan("")), OutOfRangeException);
    exposure->SetValue(2500.0);
    EXPECT_TRUE(exposure->HasInc());
    EXPECT_FALSE(CFloatPtr(map->GetNode("Gain"))->HasInc());

    struct TextCase {
        const char* node;
        const char* text;
        const char* readBack;  // null: FromString throws InvalidArgumentException
    };
    // Worked cases: "0x100" is read as hex 256, booleans accept "False", and LUTValueAll takes hex
    // bytes. "01" is refused because it is a single byte for a 4-byte register.
    const TextCase texts[] = {
        {"Width", "0x100", "256"}, {"Width", "-16x", nullptr}, {"Width", "", nullptr},
        {"Gain", "2.25", "2.25"},  {"Gain", "0.1", "0.1"},     {"Gain", "1e", nullptr},
        {"ReverseX", "1", "1"},    {"ReverseX", "False", "0"}, {"ReverseX", "yes", nullptr},
        {"PixelFormat", "Mono16", "Mono16"}, {"PixelFormat", "Mono12", nullptr},
        {"DeviceUserID", "left", "left"},    {"LUTValueAll", "0102A0FF", "0102A0FF"},
        {"LUTValueAll", "01", nullptr},
    };
    for (const auto& c : texts) {
        SCOPED_TRACE(std::string(c.node) + " <- '" + c.text + "'");
        CValuePtr value(map->GetNode(c.node));
        if (!c.readBack) {
            EXPECT_THROW(value->FromString(c.text), InvalidArgumentException);
            continue;
        }
        value->FromString(c.text);
        EXPECT_EQ(value->ToString(), c.readBack);
    }

    CEnumerationPtr format(map->GetNode("PixelFormat"));
    gcstring_vector symbolics;
    format->GetSymbolics(symbolics);
    EXPECT_EQ(symbolics, (gcstring_vector{"Mono8", "Mono16"})) << "only available entries";
    NodeList_t entries;
    format->GetEntries(entries);
    ASSERT_EQ(entries.size(), 3u);
    // An entry node is named EnumEntry_ followed by the enumeration's name, an underscore and the
    // symbolic.
    EXPECT_EQ(entries[2]->GetName(), "EnumEntry_PixelFormat_Coord3D_C16");
    EXPECT_THROW(format->FromString("Coord3D_C16"), AccessException);
    // Mono16 is still current from the text cases above, because the refused write stored nothing.
    EXPECT_EQ(format->GetCurrentEntry()->GetSymbolic(), "Mono16");

    auto* command = dynamic_cast<CCommandNode*>(map->GetNode("TriggerSoftware"));
    dynamic_cast<IValue*>(command)->FromString("1");
    EXPECT_EQ(command->ExecuteCount(), 1u) << "writing 1 executes";
}

TEST(NodeValues, AFailingNodeThrowsAndAccessesAreCounted) {
    auto map = SmallCamera();
    auto* gain = dynamic_cast<CFloatNode*>(map->GetNode("Gain"));
    gain->GetValue();
    gain->SetValue(3.0);
    // One read and one write were made, and each is counted once.
    EXPECT_EQ(gain->ReadCount(), 1u);
    EXPECT_EQ(gain->WriteCount(), 1u);
    gain->SetFailing(true);
    EXPECT_THROW(gain->GetValue(), RuntimeException);
    EXPECT_THROW(gain->ToString(), RuntimeException);
    EXPECT_THROW(gain->SetValue(1.0), RuntimeException);
    gain->SetFailing(false);
    // The failed SetValue stored nothing, so the 3.0 written earlier is still there.
    EXPECT_EQ(gain->GetValue(), 3.0);
}

// Records the nodes its callbacks saw.
struct Recorder {
    std::vector<std::string> seen;
    void OnNode(INode* node) { seen.push_back(node->GetName().c_str()); }
};

TEST(NodeCallbacks, FireOnTheWrittenNodeAndItsDependentsInsideTheLock) {
    auto map = SmallCamera();
    Recorder recorder;
    // Each registration returns a non-zero handle. A null node returns 0.
    const CallbackHandleType onWidth = Register(map->GetNode("Width"), recorder, &Recorder::OnNode);
    const CallbackHandleType onMax = Register(map->GetNode("WidthMax"), recorder, &Recorder::OnNode);
    ASSERT_NE(onWidth, 0);
    EXPECT_EQ(Register(nullptr, recorder, &Recorder::OnNode), 0);

    CIntegerPtr(map->GetNode("WidthMax"))->SetValue(960);
    // WidthMax fires first, then Width, because Width takes its maximum from WidthMax.
    EXPECT_EQ(recorder.seen, (std::vector<std::string>{"WidthMax", "Width"})) << "Width's maximum changed";

    // Inside the map's lock: another thread cannot enter the map while a callback runs.
    bool otherThreadEntered = true;
    Register(map->GetNode("Gain"), [&](INode*) {
        std::thread([&] { otherThreadEntered = map->GetLock().TryLock(); }).join();
    });
    CFloatPtr(map->GetNode("Gain"))->SetValue(2.0);
    EXPECT_FALSE(otherThreadEntered);

    auto& maxNode = dynamic_cast<CNodeBase&>(*map->GetNode("WidthMax"));
    // Only the recorder's callback sits on WidthMax. A second Deregister of the same handle and a
    // Deregister of handle 0 both return false.
    EXPECT_EQ(maxNode.CallbackCount(), 1u);
    EXPECT_TRUE(Deregister(onMax));
    EXPECT_EQ(maxNode.CallbackCount(), 0u);
    EXPECT_FALSE(Deregister(onMax));
    EXPECT_FALSE(Deregister(0));
    recorder.seen.clear();
    CIntegerPtr(map->GetNode("WidthMax"))->SetValue(1280);
    // With WidthMax's callback removed, the write still reaches Width as a dependent.
    EXPECT_EQ(recorder.seen, (std::vector<std::string>{"Width"}));
}

TEST(NodeCallbacks, ACallbackMayWriteNodesAndNestedCallbacksFire) {
    auto map = SmallCamera();
    CIntegerPtr width(map->GetNode("Width"));
    Recorder recorder;
    Register(map->GetNode("Width"), recorder, &Recorder::OnNode);
    // Clamps Width into its range whenever the maximum changes, as an editor would.
    Register(map->GetNode("WidthMax"), [&](INode*) {
        if (width->GetValue() > width->GetMax())
            width->SetValue(width->GetMax());
    });
    width->SetValue(1280);
    recorder.seen.clear();
    CIntegerPtr(map->GetNode("WidthMax"))->SetValue(512);
    // Trace: WidthMax drops to 512 while Width is 1280. The clamp writes 512, which notifies Width
    // once, and the dependency on WidthMax notifies it a second time.
    EXPECT_EQ(width->GetValue(), 512);
    EXPECT_EQ(recorder.seen, (std::vector<std::string>{"Width", "Width"}))
        << "the nested write and the dependency both reach Width";

    // A callback that deregisters itself while it runs.
    CallbackHandleType self = 0;
    int calls = 0;
    // self is captured by reference and assigned before the first call can read it.
    self = Register(map->GetNode("Gain"), [&](INode*) {
        ++calls;
        Deregister(self);
    });
    CFloatPtr gain(map->GetNode("Gain"));
    gain->SetValue(1.0);
    gain->SetValue(2.0);
    // The callback deregistered itself during the first write, so the second write does not call
    // it.
    EXPECT_EQ(calls, 1);
}

TEST(NodeCallbacks, InvalidationFiresEveryNodeAndPollingOnlyDueNodes) {
    auto map = SmallCamera();
    Recorder recorder;
    NodeList_t nodes;
    map->GetNodes(nodes);
    for (INode* node : nodes)
        Register(node, recorder, &Recorder::OnNode);
    map->InvalidateNodes();
    // Invalidation notifies every node once, and each node has exactly one callback.
    EXPECT_EQ(recorder.seen.size(), nodes.size());

    dynamic_cast<CNodeBase*>(map->GetNode("Gain"))->SetPollingTime(500);
    dynamic_cast<CNodeBase*>(map->GetNode("Width"))->SetPollingTime(1000);
    recorder.seen.clear();
    // After 300 neither node is due. At 600, Gain (500) is due. At 1200, Width (1000) is due and
    // Gain is due again, 600 after it last fired.
    map->Poll(300);
    EXPECT_TRUE(recorder.seen.empty());
    map->Poll(300);
    EXPECT_EQ(recorder.seen, (std::vector<std::string>{"Gain"}));
    recorder.seen.clear();
    map->Poll(300);
    map->Poll(300);
    EXPECT_EQ(recorder.seen, (std::vector<std::string>{"Width", "Gain"}));
}

TEST(NodeCallbacks, DestroyingTheMapTellsEveryRegisteredCallback) {
    auto map = SmallCamera();
    std::vector<std::string> destroyed;
    // The fourth argument is called when the node holding the callback is destroyed.
    const auto handle = Register(
        map->GetNode("Root"), [](INode*) {}, cbPostInsideLock,
        [&](INode* node) { destroyed.push_back(node->GetName().c_str()); });
    Register(
        map->GetNode("Width"), [](INode*) {}, cbPostInsideLock,
        [&](INode* node) { destroyed.push_back(node->GetName().c_str()); });
    const auto released = Register(
        map->GetNode("Gain"), [](INode*) {}, cbPostInsideLock, [&](INode*) { destroyed.push_back("Gain"); });
    // A callback deregistered before destruction is not told, so Gain is missing from the list.
    EXPECT_TRUE(Deregister(released));
    map.reset();
    // Root was registered before Width, yet the test expects Width's notice first.
    EXPECT_EQ(destroyed, (std::vector<std::string>{"Width", "Root"}));
    // The handle's node is gone, so deregistering fails.
    EXPECT_FALSE(Deregister(handle)) << "the handle died with its node";
}

TEST(NodeMapOwnership, OnlyAReleasedMapCanBeDestroyedThroughItsInterface) {
    auto kept = SmallCamera();
    // A map still owned by a unique_ptr refuses Destroy. ReleaseOwnership hands the map over so
    // Destroy may free it.
    EXPECT_THROW(dynamic_cast<IDestroy*>(static_cast<INodeMap*>(kept.get()))->Destroy(), LogicalErrorException);
    INodeMap* released = CNodeMapImpl::ReleaseOwnership(SmallCamera());
    dynamic_cast<IDestroy*>(released)->Destroy();  // LeakSanitizer would report a leak otherwise
}

// What the viewer's feature tree and editors read of any node, built in code or loaded.
TEST(NodeSurface, UserDataTextsEntriesAndNumberPresentationOnBuiltAndLoadedMaps) {
    auto map = SmallCamera();
    int marker = 7;
    auto* width = dynamic_cast<IUserData*>(map->GetNode("Width"));
    ASSERT_NE(width, nullptr) << "every node carries user data";
    // SetUserData returns the previous pointer, which is null on a fresh node.
    EXPECT_EQ(width->SetUserData(&marker), nullptr);
    EXPECT_EQ(width->GetUserData(), &marker);

    CNodeMapRef ref;
    ref._LoadXMLFromString(R"(<RegisterDescription><Category Name="Root"><pFeature>Gain</pFeature></Category>
<Float Name="Gain"><ToolTip>Amplification</ToolTip><Description>Analog gain</Description><DisplayName>Gain (dB)</DisplayName>
  <Visibility>Guru</Visibility><Value>1.5</Value><Unit>dB</Unit><Representation>Logarithmic</Representation>
  <DisplayNotation>Scientific</DisplayNotation><DisplayPrecision>3</DisplayPrecision><PollingTime>250</PollingTime></Float>
<Enumeration Name="Mode"><EnumEntry Name="A"><Value>0</Value><Visibility>Guru</Visibility></EnumEntry>
  <EnumEntry Name="B"><Value>1</Value><pIsAvailable>Zero</pIsAvailable></EnumEntry><Value>0</Value></Enumeration>
<Integer Name="Zero"><Value>0</Value></Integer></RegisterDescription>)");
    auto* root = dynamic_cast<IUserData*>(ref._GetNode("Root"));
    ASSERT_NE(root, nullptr);
    int kind = 1;
    root->SetUserData(&kind);
    EXPECT_EQ(root->GetUserData(), &kind);

    INode* gain = ref._GetNode("Gain");
    EXPECT_EQ(gain->GetToolTip(), "Amplification");
    EXPECT_EQ(gain->GetDescription(), "Analog gain");
    EXPECT_EQ(gain->GetDisplayName(), "Gain (dB)");
    EXPECT_EQ(gain->GetVisibility(), Guru);
    EXPECT_EQ(gain->GetPollingTime(), 250);
    // A node with a polling time is not cachable.
    EXPECT_FALSE(gain->IsCachable()) << "a polled node is read anew";
    CFloatPtr number(gain);
    EXPECT_EQ(number->GetUnit(), "dB");
    EXPECT_EQ(number->GetRepresentation(), Logarithmic);
    EXPECT_EQ(number->GetDisplayNotation(), fnScientific);
    EXPECT_EQ(number->GetDisplayPrecision(), 3);
    // The built Gain sets no notation, so it reports fnAutomatic.
    EXPECT_EQ(CFloatPtr(map->GetNode("Gain"))->GetDisplayNotation(), fnAutomatic);

    NodeList_t entries;
    CEnumerationPtr(ref._GetNode("Mode"))->GetEntries(entries);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]->GetVisibility(), Guru);
    // B's pIsAvailable reads Zero, whose value 0 makes B NA. That is also why only A is listed as
    // a symbolic.
    EXPECT_EQ(entries[1]->GetAccessMode(), NA);
    gcstring_vector symbolics;
    CEnumerationPtr(ref._GetNode("Mode"))->GetSymbolics(symbolics);
    EXPECT_EQ(symbolics, (gcstring_vector{"A"}));
}

TEST(NodeMapBuilder, RefusesLinksToMissingNodesAndDuplicates) {
    CNodeMapBuilder b;
    b.Integer("A");
    // A duplicate name throws as soon as it is added. A link to a missing node is found only when
    // Build runs.
    EXPECT_THROW(b.Integer("A"), InvalidArgumentException);
    b.Category("Root", {"A", "Missing"});
    EXPECT_THROW(b.Build(), InvalidArgumentException);
}

}  // namespace
