// Documents as the schema writes them: limits that come from the node a value reads, from
// converters' formulas and from pointers of the other number kind; StructReg entries,
// indexed values and registers, embedded swiss knives, strings over registers and deeply
// nested formulas.
#include "MemoryPort.h"

#include <GenApi/NodeMapRef.h>
#include <GenApi/Pointer.h>
#include <GenICam/GCException.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

namespace {

using namespace GenApi;
using genapi_test::MemoryPort;

// Wraps the given node XML in a complete register description and appends a Port named Device, the
// port that every pPort in these documents names.
std::string Document(const std::string& nodes) {
    return "<?xml version=\"1.0\"?><RegisterDescription ModelName=\"TestCam\" VendorName=\"Korvel\">" + nodes +
           "<Port Name=\"Device\"/></RegisterDescription>";
}

// A loaded document connected to a memory port. The port is declared before ref, so it is built
// first and destroyed after the node map that reads through it.
struct Loaded {
    MemoryPort port;
    CNodeMapRef ref;
    explicit Loaded(const std::string& nodes) {
        // Loading has to come first: _Connect binds the port to the Device node, and that node
        // only exists once the document has loaded.
        ref._LoadXMLFromString(Document(nodes));
        ref._Connect(&port);
    }
    INode* Node(const char* name) { return ref._GetNode(name); }
    // Copies the four bytes in the host's byte order, with no bounds check, so address + 4 must
    // stay inside the port's memory.
    void Put32(int64_t address, uint32_t value) { std::memcpy(&port.memory[address], &value, sizeof value); }
};

// Register layout: 0x0 SensorWidthReg, 0x4 DepthRaw, 0x8 DepthMinReg (NoCache), 0xC DepthMaxReg,
// 0x10 Nibble, 0x14 Gain. The nodes without registers hold constant values.
const char* const kLimits = R"(
<Integer Name="SensorWidth"><pValue>SensorWidthReg</pValue></Integer>
<IntReg Name="SensorWidthReg"><Address>0x0</Address><Length>4</Length><AccessMode>RO</AccessMode><pPort>Device</pPort></IntReg>
<Integer Name="Depth"><pValue>DepthReg</pValue></Integer>
<Integer Name="DepthReg"><pValue>DepthRaw</pValue><pMin>DepthMinReg</pMin><pMax>DepthMaxReg</pMax><Inc>5</Inc></Integer>
<IntReg Name="DepthRaw"><Address>0x4</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort></IntReg>
<IntReg Name="DepthMinReg"><Address>0x8</Address><Length>4</Length><AccessMode>RO</AccessMode><pPort>Device</pPort>
  <Cachable>NoCache</Cachable></IntReg>
<IntReg Name="DepthMaxReg"><Address>0xC</Address><Length>4</Length><AccessMode>RO</AccessMode><pPort>Device</pPort></IntReg>
<Integer Name="Narrowed"><pValue>DepthReg</pValue><Min>200</Min></Integer>
<MaskedIntReg Name="Nibble"><Address>0x10</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort><LSB>4</LSB><MSB>7</MSB><Sign>Signed</Sign></MaskedIntReg>
<FloatReg Name="Gain"><Address>0x14</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort></FloatReg>
<Float Name="GainShown"><pValue>Gain</pValue></Float>
<Float Name="Exposure"><Value>10</Value><pMin>ExposureMinInt</pMin><Max>1000</Max><pInc>ExposureStep</pInc><DisplayNotation>Fixed</DisplayNotation><DisplayPrecision>2</DisplayPrecision></Float>
<Integer Name="ExposureMinInt"><Value>5</Value></Integer>
<Float Name="ExposureStep"><Value>0.5</Value></Float>
<Float Name="Offset"><Value>1</Value><Inc>0.25</Inc></Float>
<Converter Name="FrameRate"><FormulaTo>1000000/FROM</FormulaTo><FormulaFrom>1000000/TO</FormulaFrom><pValue>Period</pValue><Slope>Decreasing</Slope></Converter>
<Integer Name="Period"><Value>10000</Value><Min>1000</Min><Max>100000</Max></Integer>
<IntConverter Name="Milliseconds"><FormulaTo>FROM*1000</FormulaTo><FormulaFrom>TO/1000</FormulaFrom><pValue>Period</pValue></IntConverter>
<IntSwissKnife Name="Twice"><pVariable Name="P">Period</pVariable><Formula>P*2</Formula></IntSwissKnife>
)";

TEST(Limits, ComeFromTheValueNodeConvertersAndPointersOfEitherKind) {
    Loaded cam(kLimits);
    // The limit registers are filled before the first query, so whatever is cached from that query
    // holds 100 and 10000.
    cam.Put32(0x8, 100);
    cam.Put32(0xC, 10000);
    struct IntCase {
        const char* node;
        int64_t min, max, inc;
    };
    // Worked numbers: Nibble spans bits 4..7 as signed, which is four bits, so -8..7. Milliseconds
    // applies TO/1000 to Period's 1000..100000, which gives 1..100.
    const IntCase ints[] = {
        {"SensorWidth", 0, 4294967295, 1},  // an unsigned 4-byte register's range
        {"Depth", 100, 10000, 5},           // through an Integer that has pointers and an Inc
        {"Narrowed", 200, 10000, 5},        // its own Min wins, the rest comes from its value
        {"Nibble", -8, 7, 1},               // four signed bits
        {"Milliseconds", 1, 100, 1},        // FormulaFrom of Period's range
        {"Twice", INT64_MIN, INT64_MAX, 1}, // a swiss knife spans its kind
    };
    for (const auto& c : ints) {
        SCOPED_TRACE(c.node);
        // The node must be of integer kind. If it is not, the pointer is invalid and the calls
        // below throw.
        CIntegerPtr node(cam.Node(c.node));
        EXPECT_EQ(node->GetMin(), c.min);
        EXPECT_EQ(node->GetMax(), c.max);
        EXPECT_EQ(node->GetInc(), c.inc);
    }
    // A limit the device changes (a NoCache register) is read at every query.
    cam.Put32(0x8, 300);
    // This passes without any invalidation only because DepthMinReg is NoCache. DepthMaxReg
    // carries no such setting.
    EXPECT_EQ(CIntegerPtr(cam.Node("Depth"))->GetMin(), 300);

    // A 4-byte float register spans a float's range; what shows it spans the same.
    CFloatPtr gain(cam.Node("Gain"));
    // -FLT_MAX widened to double is exact, so an exact comparison is sound here.
    EXPECT_EQ(gain->GetMin(), -FLT_MAX);
    EXPECT_EQ(gain->GetMax(), FLT_MAX);
    EXPECT_FALSE(gain->HasInc());
    EXPECT_EQ(CFloatPtr(cam.Node("GainShown"))->GetMax(), FLT_MAX);

    CFloatPtr exposure(cam.Node("Exposure"));
    // The integer minimum 5 is converted to the float 5.0.
    EXPECT_EQ(exposure->GetMin(), 5.0) << "pMin naming an integer";
    EXPECT_TRUE(exposure->HasInc());
    EXPECT_EQ(exposure->GetInc(), 0.5);
    EXPECT_EQ(exposure->GetDisplayNotation(), fnFixed);
    EXPECT_EQ(exposure->GetDisplayPrecision(), 2);
    // 10.25 lies inside 5..1000, but it is a quarter step off the 0.5 grid, whether counted from 0
    // or from the minimum 5, so the write is refused.
    EXPECT_THROW(exposure->SetValue(10.25), GenICam::OutOfRangeException);
    EXPECT_EQ(CFloatPtr(cam.Node("Offset"))->GetInc(), 0.25);

    // 1000000/TO falls: Period's maximum gives the rate's minimum.
    CFloatPtr rate(cam.Node("FrameRate"));
    // Trace: 1000000/100000 = 10, 1000000/1000 = 1000, and the current period 10000 gives 100.
    EXPECT_DOUBLE_EQ(rate->GetMin(), 10.0);
    EXPECT_DOUBLE_EQ(rate->GetMax(), 1000.0);
    EXPECT_DOUBLE_EQ(rate->GetValue(), 100.0);
}

// A value a 4-byte register cannot hold is refused, checked or not (a node that writes
// through it passes no check of its own), never stored as infinity; an 8-byte one takes it.
TEST(Limits, AFourByteFloatRegisterRefusesWhatAFloatCannotHold) {
    // Narrow occupies 0x0..0x3 and Wide occupies 0x8..0xF, so writes to one never touch the other.
    Loaded cam(R"(
<FloatReg Name="Narrow"><Address>0x0</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort></FloatReg>
<FloatReg Name="Wide"><Address>0x8</Address><Length>8</Length><AccessMode>RW</AccessMode><pPort>Device</pPort></FloatReg>
<Float Name="Shown"><pValue>Narrow</pValue><Min>-1e300</Min><Max>1e300</Max></Float>)");
    CFloatPtr narrow(cam.Node("Narrow"));
    // A value that fits is stored first, so the loop can show that each refused write leaves it
    // unchanged.
    narrow->SetValue(2.5);
    for (const double huge : {1e300, -1e300, HUGE_VAL}) {
        SCOPED_TRACE(huge);
        EXPECT_THROW(narrow->SetValue(huge), GenICam::OutOfRangeException);
        // The second argument turns verification off. The register refuses the value anyway.
        EXPECT_THROW(narrow->SetValue(huge, false), GenICam::OutOfRangeException);
        // Shown's own range admits ±1e300, so this refusal comes from the register it writes
        // through.
        EXPECT_THROW(CFloatPtr(cam.Node("Shown"))->SetValue(huge), GenICam::OutOfRangeException);
        EXPECT_EQ(narrow->GetValue(), 2.5);
    }
    // FLT_MAX is the largest value a 4-byte float holds, and it reads back exactly.
    narrow->SetValue(FLT_MAX);
    EXPECT_EQ(narrow->GetValue(), FLT_MAX);

    CFloatPtr wide(cam.Node("Wide"));
    // An 8-byte register spans a double's range, so 1e300 fits.
    EXPECT_EQ(wide->GetMax(), DBL_MAX);
    wide->SetValue(1e300);
    EXPECT_EQ(wide->GetValue(), 1e300);
}

// A String over a StringReg is as long as the register, whichever the document declares first.
TEST(Limits, AStringIsAsLongAsTheStringItShowsInEitherOrder) {
    // Before names UserID before UserID is declared. Shown reaches the register only through
    // Before.
    Loaded cam(R"(
<String Name="Before"><pValue>UserID</pValue></String>
<StringReg Name="UserID"><Address>0x0</Address><Length>16</Length><AccessMode>RW</AccessMode><pPort>Device</pPort></StringReg>
<String Name="After"><pValue>UserID</pValue></String>
<String Name="Shown"><pValue>Before</pValue></String>)");
    for (const char* name : {"Before", "After", "Shown"}) {
        SCOPED_TRACE(name);
        CStringPtr text(cam.Node(name));
        EXPECT_EQ(text->GetMaxLength(), 16);
        // "seventeen letters" has 17 characters, one more than the register holds. "sixteen
        // letters!" has exactly 16 and is accepted with no room for a terminator.
        EXPECT_THROW(text->SetValue("seventeen letters"), GenICam::OutOfRangeException);
        text->SetValue("sixteen letters!");
        EXPECT_EQ(text->GetValue(), "sixteen letters!");
    }
}

// Period's range includes 0, so 1/TO cannot be evaluated at that end. Both limits then fall back
// to ±DBL_MAX, while the value 4 still converts to 1/4 = 0.25.
TEST(Limits, AConverterThatCannotEvaluateItsRangeSpansItsKind) {
    Loaded cam(R"(<Converter Name="Rate"><FormulaTo>1/FROM</FormulaTo><FormulaFrom>1/TO</FormulaFrom><pValue>Period</pValue></Converter>
<Integer Name="Period"><Value>4</Value><Min>0</Min><Max>8</Max></Integer>)");
    CFloatPtr rate(cam.Node("Rate"));
    EXPECT_EQ(rate->GetMin(), -DBL_MAX) << "1/0 at the range's end";
    EXPECT_EQ(rate->GetMax(), DBL_MAX);
    EXPECT_DOUBLE_EQ(rate->GetValue(), 0.25);
}

TEST(SchemaForms, StructEntriesOfAnUnnamedStructRegAreNodesWithTheirOwnTexts) {
    // The StructReg has no Name. Each StructEntry becomes a node under its own Name, reading its
    // bits of the little-endian word at 0x20.
    Loaded cam(R"(<StructReg Comment="Status"><Address>0x20</Address><Length>4</Length><AccessMode>RW</AccessMode>
  <pPort>Device</pPort><Endianess>LittleEndian</Endianess>
  <StructEntry Name="Ready"><ToolTip>Ready to grab</ToolTip><DisplayName>Ready flag</DisplayName>
    <Visibility>Expert</Visibility><Bit>0</Bit></StructEntry>
  <StructEntry Name="Mode"><Description>Mode bits</Description><pInvalidator>Ready</pInvalidator><LSB>4</LSB><MSB>6</MSB>
    <AccessMode>RO</AccessMode></StructEntry>
  <StructEntry Name="Level"><LSB>8</LSB><MSB>15</MSB><Sign>Signed</Sign></StructEntry>
</StructReg>)");
    // Trace of the word 0xFE51: bit 0 is 1, so Ready = 1. Bits 4..6 of 0x51 are 101, so Mode = 5.
    // Bits 8..15 are 0xFE, which is -2 as signed.
    cam.port.memory[0x20] = 0x51;
    cam.port.memory[0x21] = 0xFE;
    INode* ready = cam.Node("Ready");
    INode* mode = cam.Node("Mode");
    ASSERT_NE(ready, nullptr);
    ASSERT_NE(mode, nullptr);
    ASSERT_NE(cam.Node("Level"), nullptr);
    EXPECT_EQ(CIntegerPtr(ready)->GetValue(), 1);
    EXPECT_EQ(CIntegerPtr(mode)->GetValue(), 5);
    EXPECT_EQ(CIntegerPtr(cam.Node("Level"))->GetValue(), -2);
    EXPECT_EQ(ready->GetToolTip(), "Ready to grab");
    EXPECT_EQ(ready->GetDisplayName(), "Ready flag");
    EXPECT_EQ(ready->GetVisibility(), Expert);
    EXPECT_EQ(mode->GetDescription(), "Mode bits");
    EXPECT_EQ(mode->GetAccessMode(), RO);
    // Ready declares no AccessMode, so it takes the StructReg's RW. Mode's own RO takes precedence
    // over the StructReg's RW.
    EXPECT_EQ(ready->GetAccessMode(), RW);
    gcstring value, attribute;
    ASSERT_TRUE(mode->GetProperty("pInvalidator", value, attribute));
    EXPECT_EQ(value, "Ready");
    // Clearing bit 0 turns 0x51 into 0x50. The write rewrites only that entry's bits.
    CIntegerPtr(ready)->SetValue(0);
    EXPECT_EQ(cam.port.memory[0x20], 0x50) << "the other bits stay";
}

TEST(SchemaForms, IndexedValuesRegistersAndEmbeddedSwissKnives) {
    // Address layout: Cell = 0x100 + Row*0x10 + Index*4, Shifted = 0x100 + Row*0x20, and
    // NamedShift = 0x100 + 0x44. Table and Mux select their entry by Index.
    Loaded cam(R"(
<Integer Name="Table"><pIndex>Index</pIndex><ValueIndexed Index="1">100</ValueIndexed><ValueIndexed Index="2">200</ValueIndexed><ValueDefault>600</ValueDefault></Integer>
<Float Name="Mux"><pIndex>Index</pIndex><pValueIndexed Index="1">MuxA</pValueIndexed><pValueDefault>MuxDefault</pValueDefault></Float>
<Float Name="MuxA"><Value>1.5</Value></Float>
<Float Name="MuxDefault"><Value>9.5</Value></Float>
<Integer Name="Index"><Value>1</Value></Integer>
<Integer Name="Row"><Value>2</Value></Integer>
<IntReg Name="Cell"><Address>0x100</Address><pIndex Offset="0x10">Row</pIndex><pIndex>Index</pIndex><Length>4</Length>
  <AccessMode>RO</AccessMode><pPort>Device</pPort></IntReg>
<IntReg Name="Shifted"><Address>0x100</Address><IntSwissKnife><pVariable Name="R">Row</pVariable><Formula>R*0x20</Formula></IntSwissKnife>
  <Length>4</Length><AccessMode>RO</AccessMode><pPort>Device</pPort></IntReg>
<IntReg Name="NamedShift"><Address>0x100</Address><IntSwissKnife Name="ShiftAddress"><Formula>0x44</Formula></IntSwissKnife>
  <Length>4</Length><AccessMode>RO</AccessMode><pPort>Device</pPort></IntReg>
<StringReg Name="NameReg"><Address>0x200</Address><Length>24</Length><AccessMode>RW</AccessMode><pPort>Device</pPort></StringReg>
<String Name="Name"><pValue>NameReg</pValue></String>
)");
    // With Row 2 and Index 1 the address is 0x100 + 0x20 + 0x4 = 0x124.
    cam.Put32(0x100 + 2 * 0x10 + 1 * 4, 0xAB);  // Row 2, Index 1
    // Row 2 times 0x20 gives 0x140.
    cam.Put32(0x100 + 2 * 0x20, 0xCD);
    cam.Put32(0x144, 0xEF);
    CIntegerPtr index(cam.Node("Index"));
    CIntegerPtr table(cam.Node("Table"));
    CFloatPtr mux(cam.Node("Mux"));
    // Index starts at 1, so Table reads its entry for 1 and Mux reads MuxA.
    EXPECT_EQ(table->GetValue(), 100);
    EXPECT_EQ(mux->GetValue(), 1.5);
    EXPECT_EQ(CIntegerPtr(cam.Node("Cell"))->GetValue(), 0xAB) << "every pIndex counts, each with its offset";
    EXPECT_EQ(CIntegerPtr(cam.Node("Shifted"))->GetValue(), 0xCD);
    EXPECT_EQ(CIntegerPtr(cam.Node("NamedShift"))->GetValue(), 0xEF);
    EXPECT_EQ(CIntegerPtr(cam.Node("ShiftAddress"))->GetValue(), 0x44) << "a named swiss knife is a node";
    // The write replaces the entry for the current index, 1. The entry for 2 keeps its 200.
    table->SetValue(150);
    EXPECT_EQ(table->GetValue(), 150);
    index->SetValue(2);
    EXPECT_EQ(table->GetValue(), 200);
    EXPECT_EQ(mux->GetValue(), 9.5) << "no entry for 2: the default node";
    // 7 has no entry of its own, so ValueDefault answers.
    index->SetValue(7);
    EXPECT_EQ(table->GetValue(), 600);
    EXPECT_EQ(CStringPtr(cam.Node("Name"))->GetMaxLength(), 24) << "the register's length";
}

TEST(SchemaForms, FormulasNestDeepAndTheirErrorsKeepTheReason) {
    // Thirty wraps each add 1 to the starting 1, so the result is 31.
    std::string nested = "1";
    for (int i = 0; i < 30; ++i)
        nested = "(" + nested + "+1)";
    Loaded cam("<IntSwissKnife Name=\"Deep\"><Formula>" + nested + "</Formula></IntSwissKnife>");
    EXPECT_EQ(CIntegerPtr(cam.Node("Deep"))->GetValue(), 31);

    // 150 levels of parentheses go past the parser's nesting limit, and the error comes at load
    // time.
    std::string tooDeep = "1";
    for (int i = 0; i < 150; ++i)
        tooDeep = "(" + tooDeep + ")";
    // The trailing '+' leaves the parser expecting an operand. The 300-character name is declared
    // as a pVariable, so this formula fails on syntax alone, not on an unknown name.
    const std::string longBroken = "A + " + std::string(300, 'B') + " +";
    for (const auto& [formula, reason] : {std::pair<std::string, const char*>{tooDeep, "nested too deeply"},
                                          std::pair<std::string, const char*>{longBroken, "value expected"}}) {
        // Each case gets a fresh node map, so the first failed load cannot affect the second.
        CNodeMapRef ref;
        try {
            ref._LoadXMLFromString(Document("<IntSwissKnife Name=\"K\"><pVariable Name=\"A\">K2</pVariable>"
                                            "<pVariable Name=\"" + std::string(300, 'B') + "\">K2</pVariable><Formula>" +
                                            formula + "</Formula></IntSwissKnife><Integer Name=\"K2\"/>"));
            ADD_FAILURE() << "loaded";
        } catch (const GenICam::GenericException& e) {
            const std::string text = e.GetDescription();
            // The description has to name the node, in quotes, and also carry the parser's reason.
            EXPECT_NE(text.find("'K'"), std::string::npos) << text;
            EXPECT_NE(text.find(reason), std::string::npos) << text;
        }
    }
}

}  // namespace
