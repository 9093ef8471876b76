// Node maps built from GenApi XML: each node kind over a memory port, references, limits,
// access rules, selectors, and clear errors for broken documents.
#include "MemoryPort.h"

#include <GenApi/NodeCallback.h>
#include <GenApi/NodeMapRef.h>
#include <GenApi/Pointer.h>
#include <GenApi/SelectorSet.h>
#include <GenICam/CLog.h>
#include <GenICam/GCException.h>

#include <gtest/gtest.h>
#include <log4cpp/Category.hh>
#include <log4cpp/StringQueueAppender.hh>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace GenApi;
using genapi_test::MemoryPort;

// Wraps the given node elements in a RegisterDescription root whose model name is "TestCam", and
// appends a port named Device, which every register here names in pPort; each test passes only the
// nodes it needs.
std::string Document(const std::string& nodes) {
    return "<?xml version=\"1.0\"?><RegisterDescription ModelName=\"TestCam\" VendorName=\"Korvel\" "
           "MajorVersion=\"1\" MinorVersion=\"2\" SubMinorVersion=\"3\">" +
           nodes + "<Port Name=\"Device\"/></RegisterDescription>";
}

// One node of each kind, linked the way a device description links them: Width reads WidthReg,
// takes its maximum from WidthMaxReg and its lock from TLParamsLocked, and GainDb converts Gain.
// PixelFormat reads bits 8..15 of FormatReg while Mono12Available reads bit 0 of the same four
// bytes at 0x10C, so both nodes share one register.
const char* const kCamera = R"(
<Category Name="Root"><pFeature>Width</pFeature><pFeature>Gain</pFeature><pFeature>PixelFormat</pFeature>
  <pFeature>TLParamsLocked</pFeature><pFeature>Name</pFeature><pFeature>Start</pFeature>
  <pFeature>Reverse</pFeature><pFeature>AreaPixels</pFeature><pFeature>GainDb</pFeature></Category>
<Integer Name="Width"><ToolTip>Image width</ToolTip><pValue>WidthReg</pValue><Min>16</Min><pMax>WidthMaxReg</pMax>
  <Inc>16</Inc><pIsLocked>TLParamsLocked</pIsLocked><Streamable>Yes</Streamable></Integer>
<IntReg Name="WidthReg"><Address>0x100</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
  <Endianess>BigEndian</Endianess></IntReg>
<IntReg Name="WidthMaxReg"><Address>0x104</Address><Length>2</Length><AccessMode>RO</AccessMode><pPort>Device</pPort></IntReg>
<Integer Name="Height"><Value>480</Value></Integer>
<IntSwissKnife Name="AreaPixels"><pVariable Name="W">Width</pVariable><pVariable Name="H">Height</pVariable>
  <Formula>W*H</Formula></IntSwissKnife>
<FloatReg Name="Gain"><Address>0x108</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
  <Endianess>LittleEndian</Endianess></FloatReg>
<Converter Name="GainDb"><pVariable Name="G">Gain</pVariable><FormulaTo>FROM/10</FormulaTo><FormulaFrom>TO*10</FormulaFrom>
  <pValue>Gain</pValue></Converter>
<Enumeration Name="PixelFormat"><EnumEntry Name="Mono8"><Value>1</Value></EnumEntry>
  <EnumEntry Name="Mono16"><Value>2</Value></EnumEntry>
  <EnumEntry Name="Mono12"><Value>3</Value><pIsAvailable>Mono12Available</pIsAvailable></EnumEntry>
  <pValue>FormatReg</pValue><pSelected>Width</pSelected></Enumeration>
<MaskedIntReg Name="FormatReg"><Address>0x10C</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
  <LSB>8</LSB><MSB>15</MSB><Endianess>LittleEndian</Endianess></MaskedIntReg>
<MaskedIntReg Name="Mono12Available"><Address>0x10C</Address><Length>4</Length><AccessMode>RO</AccessMode>
  <pPort>Device</pPort><Cachable>NoCache</Cachable><Bit>0</Bit></MaskedIntReg>
<Integer Name="TLParamsLocked"><Value>0</Value></Integer>
<StringReg Name="Name"><Address>0x200</Address><Length>16</Length><AccessMode>RW</AccessMode><pPort>Device</pPort></StringReg>
<Command Name="Start"><pValue>StartReg</pValue><CommandValue>1</CommandValue></Command>
<IntReg Name="StartReg"><Address>0x110</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort></IntReg>
<Boolean Name="Reverse"><pValue>ReverseReg</pValue><OnValue>5</OnValue><OffValue>7</OffValue></Boolean>
<IntReg Name="ReverseReg"><Address>0x114</Address><Length>1</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
  <Sign>Signed</Sign></IntReg>
)";

TEST(DocumentLoader, BuildsEveryNodeKindOverItsPort) {
    MemoryPort port;
    port.memory[0x100] = 0x00;  // WidthReg, big-endian 640
    port.memory[0x101] = 0x00;
    port.memory[0x102] = 0x02;
    port.memory[0x103] = 0x80;
    port.memory[0x104] = 0x00;  // WidthMaxReg, little-endian 1280
    port.memory[0x105] = 0x05;
    const float gain = 1.5f;
    std::memcpy(&port.memory[0x108], &gain, 4);
    // Byte 0x10D carries bits 8..15 of the little-endian FormatReg, so PixelFormat reads 2, which
    // is Mono16; byte 0x10C stays 0, so Mono12 starts unavailable.
    port.memory[0x10D] = 2;  // FormatReg bits 8..15
    // Six bytes are copied, so the terminating NUL ends the text inside the 16-byte Name register.
    std::memcpy(&port.memory[0x200], "front", 6);
    // ReverseReg starts at 5, Reverse's OnValue, so the boolean reads true.
    port.memory[0x114] = 5;

    CNodeMapRef ref;
    ref._LoadXMLFromString(Document(kCamera));
    // The port must be connected before any register-backed node is read; it serves the Device
    // port that all registers here name.
    ASSERT_TRUE(ref._Connect(&port));
    INodeMap* map = ref._GetNodeMap();
    EXPECT_EQ(dynamic_cast<IDeviceInfo*>(map)->GetModelName(), "TestCam");

    CIntegerPtr width(map->GetNode("Width"));
    EXPECT_EQ(width->GetValue(), 640);
    EXPECT_EQ(width->GetMax(), 1280);
    EXPECT_EQ(width->GetInc(), 16);
    EXPECT_EQ(width->GetNode()->GetToolTip(), "Image width");
    // 1024 is 0x400 and lies on Width's grid (Min 16, Inc 16), so the big-endian write puts 0x04
    // in byte 0x102 and 0x00 in 0x103.
    width->SetValue(1024);
    EXPECT_EQ(port.memory[0x102], 0x04);
    // 1296 lies on the 16-step grid but above the 1280 read from WidthMaxReg, so only the maximum
    // refuses it.
    EXPECT_THROW(width->SetValue(1296), GenICam::OutOfRangeException);
    // AreaPixels evaluates W*H from Width and Height at each read, so it shows the new width, 1024
    // * 480; a swiss knife has no register to write, hence RO.
    EXPECT_EQ(CIntegerPtr(map->GetNode("AreaPixels"))->GetValue(), 1024 * 480);
    EXPECT_EQ(map->GetNode("AreaPixels")->GetAccessMode(), RO);

    EXPECT_FLOAT_EQ(static_cast<float>(CFloatPtr(map->GetNode("Gain"))->GetValue()), 1.5f);
    // GainDb is shown through FormulaFrom, TO*10, so a Gain of 1.5 reads as 15.
    EXPECT_DOUBLE_EQ(CFloatPtr(map->GetNode("GainDb"))->GetValue(), 15.0);
    // A write goes the other way, through FormulaTo, FROM/10: 20 becomes 2.0 in Gain.
    CFloatPtr(map->GetNode("GainDb"))->SetValue(20.0);
    EXPECT_DOUBLE_EQ(CFloatPtr(map->GetNode("Gain"))->GetValue(), 2.0);

    CEnumerationPtr format(map->GetNode("PixelFormat"));
    EXPECT_EQ(format->ToString(), "Mono16");
    gcstring_vector symbolics;
    format->GetSymbolics(symbolics);
    EXPECT_EQ(symbolics, (gcstring_vector{"Mono8", "Mono16"})) << "Mono12 is not available while bit 0 is clear";
    // Setting bit 0 of the shared register makes Mono12 available; Mono12Available is NoCache, so
    // the next read sees the change.
    port.memory[0x10C] = 1;
    format->GetSymbolics(symbolics);
    EXPECT_EQ(symbolics.size(), 3u);
    // Mono12's value 3 goes into bits 8..15 only, so 0x10D becomes 3 while bit 0 in 0x10C keeps
    // its 1.
    format->FromString("Mono12");
    EXPECT_EQ(port.memory[0x10D], 3);
    EXPECT_EQ(port.memory[0x10C], 1) << "the other bits of the register stay";
    // PixelFormat names Width in pSelected, so Width's selector set reports the current
    // PixelFormat entry.
    EXPECT_EQ(CSelectorSet(map->GetNode("Width")).ToString(), "[PixelFormat=Mono12]");

    CStringPtr name(map->GetNode("Name"));
    EXPECT_EQ(name->GetValue(), "front");
    // The 23-character text does not fit the 16 bytes of the Name register.
    EXPECT_THROW(name->SetValue("a name that is too long"), GenICam::OutOfRangeException);

    CCommandPtr start(map->GetNode("Start"));
    // Execute writes CommandValue 1 to StartReg; IsDone stays false while the register still holds
    // that value and turns true once it is cleared, as a device would clear it.
    start->Execute();
    EXPECT_EQ(port.memory[0x110], 1);
    EXPECT_FALSE(start->IsDone());
    port.memory[0x110] = 0;
    EXPECT_TRUE(start->IsDone());

    CBooleanPtr reverse(map->GetNode("Reverse"));
    EXPECT_TRUE(reverse->GetValue());
    // false writes OffValue 7, not 0.
    reverse->SetValue(false);
    EXPECT_EQ(port.memory[0x114], 7);

    // The lock follows TLParamsLocked; its change reaches Width's callbacks.
    int widthCallbacks = 0;
    // The lambda is attached as a callback on Width; the counter shows how often Width is
    // invalidated.
    Register(map->GetNode("Width"), [&](INode*) { ++widthCallbacks; });
    // Width names TLParamsLocked in pIsLocked, so a value of 1 locks it to RO, and the change
    // fires Width's callback exactly once.
    CIntegerPtr(map->GetNode("TLParamsLocked"))->SetValue(1);
    EXPECT_EQ(width->GetAccessMode(), RO);
    EXPECT_EQ(widthCallbacks, 1);

    // Width is listed under the Root category and WidthReg is not, which is what IsFeature
    // reflects.
    EXPECT_TRUE(map->GetNode("Width")->IsFeature());
    EXPECT_FALSE(map->GetNode("WidthReg")->IsFeature());
    EXPECT_TRUE(map->GetNode("Width")->IsStreamable());
}

TEST(DocumentLoader, RegistersDecodeEndiannessSignAndBitFields) {
    const std::string nodes = R"(
<IntReg Name="BE16"><Address>0</Address><Length>2</Length><AccessMode>RO</AccessMode><pPort>Device</pPort><Endianess>BigEndian</Endianess></IntReg>
<IntReg Name="LE16s"><Address>0</Address><Length>2</Length><AccessMode>RO</AccessMode><pPort>Device</pPort><Sign>Signed</Sign></IntReg>
<IntReg Name="BE8s"><Address>0</Address><Length>1</Length><AccessMode>RO</AccessMode><pPort>Device</pPort><Endianess>BigEndian</Endianess><Sign>Signed</Sign></IntReg>
<MaskedIntReg Name="BEBits"><Address>0</Address><Length>4</Length><AccessMode>RO</AccessMode><pPort>Device</pPort><Endianess>BigEndian</Endianess><LSB>7</LSB><MSB>0</MSB></MaskedIntReg>
<MaskedIntReg Name="LEBit"><Address>0</Address><Length>4</Length><AccessMode>RO</AccessMode><pPort>Device</pPort><Bit>1</Bit></MaskedIntReg>
<IntReg Name="Indexed"><Address>0x10</Address><pIndex Offset="4">Index</pIndex><Length>4</Length><AccessMode>RO</AccessMode><pPort>Device</pPort></IntReg>
<Integer Name="Index"><Value>2</Value></Integer>
)";
    // Every node reads either the bytes FE 12 at address 0 or the byte at 0x18, so each case is
    // the same memory decoded another way.
    MemoryPort port;
    port.memory[0] = 0xFE;
    port.memory[1] = 0x12;
    port.memory[0x18] = 0x2A;
    CNodeMapRef ref;
    ref._LoadXMLFromString(Document(nodes));
    ref._Connect(&port);
    struct Case {
        const char* node;
        int64_t value;
    };
    // BE16 reads FE 12 as 0xFE12; LE16s reads 0x12FE, which is positive, so the sign does not
    // show; BE8s reads 0xFE as -2; BEBits counts bit 0 as the most significant bit in big-endian
    // order, so bits 0..7 are the first byte, 0xFE; LEBit takes bit 1 of 0x12FE, which is 1;
    // Indexed reads at 0x10 + 2 * 4 = 0x18.
    for (const Case& c : {Case{"BE16", 0xFE12}, Case{"LE16s", 0x12FE}, Case{"BE8s", -2}, Case{"BEBits", 0xFE},
                          Case{"LEBit", 1}, Case{"Indexed", 0x2A}}) {
        SCOPED_TRACE(c.node);
        EXPECT_EQ(CIntegerPtr(ref._GetNode(c.node))->GetValue(), c.value);
    }
}

// A write-only register cannot be read back: a command over one of its bits writes that bit
// and zeros, without a read the device would refuse.
TEST(DocumentLoader, AMaskedWriteOfAWriteOnlyRegisterReadsNothing) {
    const std::string nodes = R"(
<Command Name="Latch"><pValue>LatchBit</pValue><CommandValue>1</CommandValue></Command>
<MaskedIntReg Name="LatchBit"><Address>0x20</Address><Length>4</Length><AccessMode>WO</AccessMode><pPort>Device</pPort>
  <Cachable>NoCache</Cachable><Bit>30</Bit><Endianess>BigEndian</Endianess></MaskedIntReg>
)";
    MemoryPort port;
    // The 0xA5 pattern must be fully replaced; a read-modify-write would carry some of its bits
    // into the result.
    std::memset(port.memory.data() + 0x20, 0xA5, 4);
    CNodeMapRef ref;
    ref._LoadXMLFromString(Document(nodes));
    ref._Connect(&port);
    CCommandPtr(ref._GetNode("Latch"))->Execute();
    // Zero port reads means no read-modify-write took place; in big-endian bit numbering bit 30 is
    // the value 2 in the last byte, and every other bit is written as 0.
    EXPECT_EQ(port.reads, 0);
    EXPECT_EQ(std::vector<uint8_t>(port.memory.begin() + 0x20, port.memory.begin() + 0x24),
              (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x02}));
}

// A byte register whose size the device reports follows that size at every access: an
// empty block reads as an empty text, and a size no device can mean is an error, not an
// allocation.
TEST(DocumentLoader, ByteRegisterTakesItsLengthFromItsLengthNode) {
    const std::string nodes = R"(
<Register Name="Block"><Address>0x20</Address><pLength>BlockLength</pLength><AccessMode>RO</AccessMode><pPort>Device</pPort>
  <Cachable>NoCache</Cachable></Register>
<IntReg Name="BlockLength"><Address>0x10</Address><Length>4</Length><AccessMode>RO</AccessMode><pPort>Device</pPort>
  <Cachable>NoCache</Cachable></IntReg>
)";
    // The block holds A0 A1 A2 A3, and BlockLength at 0x10 decides how many of those bytes Block
    // covers; both nodes are NoCache, so each new length is read again.
    MemoryPort port;
    for (uint8_t i = 0; i < 4; ++i)
        port.memory[0x20 + i] = static_cast<uint8_t>(0xA0 + i);
    CNodeMapRef ref;
    ref._LoadXMLFromString(Document(nodes));
    ref._Connect(&port);
    CRegisterPtr block(ref._GetNode("Block"));
    struct Case {
        uint32_t length;
        const char* text;
    };
    // Each length is written before the read: 3 gives the hex text "A0A1A2", 0 an empty text, and
    // 4 all four bytes.
    for (const Case& c : {Case{3, "A0A1A2"}, Case{0, ""}, Case{4, "A0A1A2A3"}}) {
        SCOPED_TRACE(c.length);
        std::memcpy(port.memory.data() + 0x10, &c.length, sizeof c.length);
        EXPECT_EQ(block->GetLength(), c.length);
        EXPECT_EQ(std::string(block->ToString()), c.text);
    }
    // With a length of 0, Get must return without throwing both for a null buffer of size 0 and
    // for a one-byte buffer.
    uint8_t none = 0;
    const uint32_t empty = 0;
    std::memcpy(port.memory.data() + 0x10, &empty, sizeof empty);
    EXPECT_NO_THROW(block->Get(nullptr, 0));
    EXPECT_NO_THROW(block->Get(&none, 1));

    // ToString must refuse a length of 0xFFFFFFF0 with OutOfRangeException rather than try to read
    // that many bytes.
    const uint32_t huge = 0xFFFFFFF0;
    std::memcpy(port.memory.data() + 0x10, &huge, sizeof huge);
    EXPECT_THROW(block->ToString(), GenICam::OutOfRangeException);
}

// An integer whose increment the device reports (a region width in steps of 8) shows that
// increment and keeps writes on its grid; an increment of 0 is an error, never a division.
TEST(DocumentLoader, IntegerTakesItsIncrementFromItsIncrementNode) {
    const std::string nodes = R"(
<Integer Name="Width"><pValue>WidthReg</pValue><Min>64</Min><Max>640</Max><pInc>WidthIncReg</pInc></Integer>
<IntReg Name="WidthReg"><Address>0x0</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort></IntReg>
<IntReg Name="WidthIncReg"><Address>0x4</Address><Length>4</Length><AccessMode>RO</AccessMode><pPort>Device</pPort>
  <Cachable>NoCache</Cachable></IntReg>
)";
    MemoryPort port;
    // WidthIncReg reads 8 from byte 4, so Width moves in steps of 8 from its Min of 64.
    port.memory[4] = 8;
    CNodeMapRef ref;
    ref._LoadXMLFromString(Document(nodes));
    ref._Connect(&port);
    CIntegerPtr width(ref._GetNode("Width"));
    EXPECT_EQ(width->GetInc(), 8);
    // 72 is 64 + 8, on the grid; 76 is 64 + 12, off it, so it is refused and Width keeps 72.
    EXPECT_NO_THROW(width->SetValue(72));
    EXPECT_THROW(width->SetValue(76), GenICam::OutOfRangeException);
    EXPECT_EQ(width->GetValue(), 72);

    // WidthIncReg is NoCache, so the zero is seen at once; both reading the increment and any
    // write then throw instead of dividing by zero.
    port.memory[4] = 0;
    EXPECT_THROW(width->GetInc(), GenICam::OutOfRangeException);
    EXPECT_THROW(width->SetValue(80), GenICam::OutOfRangeException);
}

TEST(DocumentLoader, BrokenDocumentsAreClearErrorsNamingTheNode) {
    struct Case {
        const char* label;
        std::string document;
        const char* mentions;
    };
    // Each case pairs a document with text its error must contain: the offending node, reference
    // or formula text, or the missing root element.
    const Case cases[] = {
        {"not XML", "<RegisterDescription><Integer", "cannot be read"},
        {"no description", "<Other/>", "RegisterDescription"},
        {"unknown reference", Document("<Integer Name=\"A\"><pValue>Nowhere</pValue></Integer>"), "Nowhere"},
        {"duplicate", Document("<Integer Name=\"A\"/><Integer Name=\"A\"/>"), "'A'"},
        {"cycle", Document("<Integer Name=\"A\"><pValue>B</pValue></Integer><Integer Name=\"B\"><pValue>A</pValue></Integer>"),
         "cycle"},
        {"bad formula", Document("<IntSwissKnife Name=\"K\"><Formula>1+</Formula></IntSwissKnife>"), "1+"},
        {"unknown variable", Document("<IntSwissKnife Name=\"K\"><Formula>X*2</Formula></IntSwissKnife>"), "'X'"},
        {"register without port", Document("<IntReg Name=\"R\"><Address>0</Address><Length>4</Length></IntReg>"), "'R'"},
        {"bad number", Document("<Integer Name=\"A\"><Value>twelve</Value></Integer>"), "twelve"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CNodeMapRef ref;
        try {
            ref._LoadXMLFromString(c.document);
            ADD_FAILURE() << "loaded";
        } catch (const GenICam::GenericException& e) {
            EXPECT_NE(std::string(e.GetDescription()).find(c.mentions), std::string::npos) << e.GetDescription();
        }
        // A failed load leaves the reference without a node map, so asking for one throws
        // AccessException instead of returning a half-built map.
        EXPECT_FALSE(ref._IsValid());
        EXPECT_THROW(ref._GetNodeMap(), GenICam::AccessException);
    }
}

// Links no value needs, to nodes the document lacks, are left out with a warning that names
// both nodes; the rest of the document loads. A value that needs a missing node still fails.
TEST(DocumentLoader, DanglingLinksNoValueNeedsAreLeftOutWithAWarning) {
    // The logger is handed the appender by pointer; the reference kept here is read only while the
    // appender is still attached.
    auto capture = std::make_unique<log4cpp::StringQueueAppender>("capture");
    log4cpp::StringQueueAppender& warnings = *capture;
    log4cpp::Category* logger = GenICam::CLog::GetLogger("GenApi.DocumentLoader");
    logger->addAppender(capture.release());
    // Removes the appender when the test ends, however it ends, so the logger that later tests
    // share stops writing to it.
    struct Detach {
        log4cpp::Category* logger;
        ~Detach() { logger->removeAppender(logger->getAppender("capture")); }
    } detach{logger};

    CNodeMapRef ref;
    // Brightness, Nowhere, Gone and Lost name no node, and none of these links is needed to read a
    // value, so the document still loads.
    ref._LoadXMLFromString(Document(R"(
<Category Name="Root"><pFeature>Width</pFeature><pFeature>Brightness</pFeature><pFeature>Height</pFeature></Category>
<Integer Name="Width"><Value>640</Value><pSelected>Nowhere</pSelected><pInvalidator>Gone</pInvalidator></Integer>
<Integer Name="Height"><Value>480</Value><pAlias>Lost</pAlias></Integer>)"));
    FeatureList_t features;
    CCategoryPtr(ref._GetNode("Root"))->GetFeatures(features);
    // Brightness is dropped from Root's features, leaving Width and Height in document order.
    ASSERT_EQ(features.size(), 2u);
    EXPECT_EQ(features[0]->GetNode()->GetName(), "Width");
    EXPECT_EQ(features[1]->GetNode()->GetName(), "Height");
    EXPECT_EQ(CIntegerPtr(ref._GetNode("Width"))->GetValue(), 640);
    // The dangling pAlias leaves Height with no alias.
    EXPECT_EQ(ref._GetNode("Height")->GetAlias(), nullptr);

    std::vector<std::string> lines;
    for (; !warnings.getQueue().empty(); warnings.getQueue().pop())
        lines.push_back(warnings.getQueue().front());
    // One warning per dropped link, four in all; each must name the referring node and the missing
    // one.
    ASSERT_EQ(lines.size(), 4u);
    for (const char* pair : {"'Root' refers to node 'Brightness'", "'Width' refers to node 'Nowhere'",
                             "'Width' refers to node 'Gone'", "'Height' refers to node 'Lost'"})
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [&](const std::string& line) { return line.find(pair) != std::string::npos; }))
            << pair;

    // pValue is the source of A's value, so a missing target here fails the load with
    // InvalidArgumentException.
    CNodeMapRef needed;
    EXPECT_THROW(needed._LoadXMLFromString(Document("<Integer Name=\"A\"><pValue>Nowhere</pValue></Integer>")),
                 GenICam::InvalidArgumentException);
}

// Documents past the bounds every GenApi reader shares are refused before they are parsed,
// naming the bound; the parser would spend seconds to minutes on them.
TEST(DocumentLoader, DocumentsPastTheSharedBoundsAreRefusedBeforeParsing) {
    // Builds count empty attributes named a0, a1, and so on, for a single element.
    const auto attributes = [](int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += " a" + std::to_string(i) + "=\"\"";
        return text;
    };
    const auto repeated = [](const std::string& part, int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += part;
        return text;
    };
    struct Case {
        const char* label;
        std::string document;
        const char* mentions;
    };
    // Each document passes exactly one bound: 100000 attributes on one element; 4001 elements of
    // 250 attributes each, 1000250 in all, while no element exceeds 256; 1000001 empty elements; a
    // 20 MiB comment, above the 16 MiB bound.
    const Case cases[] = {
        {"on one element", Document("<Category Name=\"Root\"" + attributes(100000) + "/>"), "more than 256 attributes"},
        {"in all", Document(repeated("<a" + attributes(250) + "/>", 4001)), "more than 1000000 attributes"},
        {"elements", Document(repeated("<a/>", 1000001)), "more than 1000000 elements"},
        {"size", Document("<!--" + std::string(20u << 20, ' ') + "-->"), "larger than 16777216 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CNodeMapRef ref;
        try {
            ref._LoadXMLFromString(c.document);
            ADD_FAILURE() << "loaded";
        } catch (const GenICam::RuntimeException& e) {
            EXPECT_NE(std::string(e.GetDescription()).find(c.mentions), std::string::npos) << e.GetDescription();
        }
    }
}

TEST(DocumentLoader, DivisionByZeroInAFormulaIsAnExceptionAtRead) {
    CNodeMapRef ref;
    ref._LoadXMLFromString(Document(R"(<Integer Name="Zero"><Value>0</Value></Integer>
<IntSwissKnife Name="K"><pVariable Name="Z">Zero</pVariable><Formula>10/Z</Formula></IntSwissKnife>)"));
    // The document loads despite the zero divisor; the division is checked only when K is read,
    // and it fails with RuntimeException.
    EXPECT_THROW(CIntegerPtr(ref._GetNode("K"))->GetValue(), GenICam::RuntimeException);
}

}  // namespace
