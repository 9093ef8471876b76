/*
 * Checks RegisterMapper, which is built from a camera register description and a host one and
 * turns host register addresses into camera addresses by matching register names, then aliases.
 * Node and Document assemble small description texts, and two fixed documents carry the shared
 * addresses, repeated names, number bases and unmatched registers the cases need. Each test uses
 * mapper_, built fresh from those documents, or builds its own mapper to see the constructor
 * refuse a document. The fixture sends device-category trace lines to stderr and clears the stored
 * last error first, and TracedBy reduces what the code under test printed to level and message so
 * that whole lines can be compared.
 */
#include "host/RegisterMapper.h"

#include "api/GenTLTrace.h"
#include "api/LastError.h"
#include "support/StoredLastError.h"
#include "register_layer/GenTLException.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using test_support::LastError;

using ProducerHost::GenTLException;
using ProducerHost::RegisterMapper;

// One register element of the given kind with a Name attribute, an Address text and a fixed Length
// of 4; kind and name go in unescaped. Node("IntReg", "R", "010") gives <IntReg
// Name="R"><Address>010</Address><Length>4</Length></IntReg>.
std::string Node(const std::string& kind, const std::string& name, const std::string& address) {
    return "<" + kind + " Name=\"" + name + "\"><Address>" + address + "</Address><Length>4</Length></" + kind + ">";
}

// Wraps the nodes, one per indented line, in a RegisterDescription root after an XML declaration;
// an empty vector gives a root with no children.
std::string Document(const std::vector<std::string>& nodes) {
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<RegisterDescription ModelName=\"m\">\n";
    for (const auto& node : nodes)
        text += "  " + node + "\n";
    return text + "</RegisterDescription>\n";
}

// The host table: Width_pIsLocked, TriggerSource_pValue and Missing%s%n%x_pValue have no
// counterpart in the camera document, so mapping them fails, and TemporalFilter_pValue reaches the
// camera table only through its alias.
const std::string kHostDocument = Document({
    Node("MaskedIntReg", "DeviceTLVersionMajor", "0x0"),
    Node("MaskedIntReg", "DeviceTLVersionMinor", "0x0"),  // same address: not collected
    Node("StringReg", "DeviceModelName_pValue", "0x68"),
    Node("IntReg", "Width_pValue", "0x1000068"),
    Node("IntReg", "Width_pIsLocked", "0x100006C"),
    Node("IntReg", "TriggerSource_pValue", "0x1000200"),
    Node("IntReg", "TemporalFilter_pValue", "0x1000300"),
    Node("IntReg", "FilterTemporal_pValue", "0x1000304"),
    Node("IntReg", "SpatialFilter_pValue", "0x1000308"),
    Node("FloatReg", "Scan3dFocalLength_pValue", "0x1100010"),
    Node("StructReg", "Height_pValue", "0x100007C"),
    Node("IntReg", "Gain_pValue", "0x1000400"),
    Node("IntReg", "Gain_pValue", "0x1000404"),  // same name: not collected
    Node("IntReg", "Missing%s%n%x_pValue", "0x1000500"),
    Node("IntReg", "Above4G_pValue", "0x100000000"),
});

// The camera table writes addresses in hex, decimal, octal and above 2^32, so 16778052 is read as
// 0x1000344 and 010 as 8; a node inside a Group is still collected, while the Register element and
// the lower-case intreg one are not.
const std::string kCameraDocument = Document({
    "<Group Name=\"G\">" + Node("IntReg", "DeviceTLVersionMajor", "0x0") + "</Group>",
    Node("StringReg", "DeviceModelName_pValue", "0x68"),
    Node("IntReg", "Width_pValue", "0x30000"),
    Node("IntReg", "FilterTemporal_pValue", "0x40000"),
    Node("IntReg", "SpatialFilter_pValue", "0x40010"),
    Node("IntReg", "FilterSpatial_pValue", "0x40020"),  // the name itself wins over the alias
    Node("FloatReg", "Scan3dFocalLength_pValue", "0x100000010"),
    Node("StructReg", "Height_pValue", "16778052"),
    Node("IntReg", "Gain_pValue", "010"),
    Node("IntReg", "Above4G_pValue", "0xFFFFFFFFFFFFFFF0"),
    "<Register Name=\"Generic_pValue\"><Address>0x50000</Address></Register>",
    "<intreg Name=\"Lower_pValue\"><Address>0x50004</Address></intreg>",
});

// Trace lines and the last error of what a piece of test code does; the trace is set to
// what the mapper's lines need and put back afterwards.
class RegisterMapperTest : public testing::Test {
protected:
    // The device category at info level lets the mapper's INFO and ERROR lines reach stderr; the
    // last error is cleared so that LastError() shows only what the test itself caused.
    void SetUp() override {
        savedFlags_ = g_traceFlags;
        savedLevel_ = g_traceLevel;
        g_traceFlags = TRACE_CAT_DEVICE;
        g_traceLevel = TRACE_LEVEL_INFO;
        SetLastError(GC_ERR_SUCCESS);
    }
    // Puts the saved trace settings back, so later tests see the trace as it was.
    void TearDown() override {
        g_traceFlags = savedFlags_;
        g_traceLevel = savedLevel_;
    }

    // Lines "<level word> <message>" of category 0x10.
    template <class Action>
    std::vector<std::string> TracedBy(Action&& action) {
        // Everything written to stderr while the action runs is taken, so a line from any other
        // source also fails the test below.
        testing::internal::CaptureStderr();
        action();
        std::istringstream lines(testing::internal::GetCapturedStderr());
        std::vector<std::string> texts;
        for (std::string line; std::getline(lines, line);) {
            // The level is the bracketed field after the second "][": in "[GenTL][x][INFO][0x10]
            // text", level points at "][INFO" and category at "][0x10] ", and the kept text is
            // "INFO text".
            const size_t level = line.find("][", line.find("][") + 2);
            const size_t category = line.find("][0x10] ");
            if (line.rfind("[GenTL][", 0) != 0 || level == std::string::npos || category == std::string::npos) {
                ADD_FAILURE() << "not a GenTL trace line of category 0x10: " << line;
                continue;
            }
            // The 8 characters skipped are "][0x10] " itself.
            texts.push_back(line.substr(level + 2, category - level - 2) + " " + line.substr(category + 8));
        }
        return texts;
    }

    // Runs the call and returns the GenTLException it throws, by value; any other exception passes
    // through. When nothing is thrown the failure is recorded and an exception with an empty
    // message and code 0 is returned, so the caller's checks on it fail as well.
    template <class Call>
    static GenTLException Thrown(Call&& call) {
        try {
            call();
        } catch (const GenTLException& e) {
            return e;
        }
        ADD_FAILURE() << "no GenTLException";
        return GenTLException("", 0);
    }

    // Camera document first, host document second, the order every constructor call in this file
    // uses.
    const RegisterMapper mapper_{kCameraDocument, kHostDocument};

private:
    // The trace settings found at SetUp, restored in TearDown.
    int32_t savedFlags_ = 0;
    int32_t savedLevel_ = 0;
};

// Each case gives a host address and the camera address it maps to: the host address names a host
// register, that name is looked up in the camera table, and only when it is absent there is its
// alias tried.
TEST_F(RegisterMapperTest, MapsByNameThenByAlias) {
    struct Case {
        const char* name;
        uint64_t host;
        uint64_t camera;
    };
    // Traced: 0x1000300 is TemporalFilter_pValue, absent from the camera table, so its alias
    // FilterTemporal_pValue gives 0x40000; 0x1000308 is SpatialFilter_pValue, present in the
    // camera table at 0x40010, so the alias FilterSpatial_pValue at 0x40020 is never used.
    const Case cases[] = {
        {"shared address, first node", 0x0, 0x0},
        {"same name, other address", 0x1000068, 0x30000},
        {"decimal address", 0x100007C, 0x1000344},
        {"octal address", 0x1000400, 8},  // first of two nodes named Gain_pValue
        {"alias", 0x1000300, 0x40000},
        {"aliased name itself", 0x1000304, 0x40000},
        {"name before alias", 0x1000308, 0x40010},
        {"camera address above 2^32", 0x1100010, 0x100000010},
        {"both above 2^32", 0x100000000, 0xFFFFFFFFFFFFFFF0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mapper_.mapAddress(c.host), c.camera);
    }
}

// These lookups compare exact names or addresses in one table: FilterTemporal_pValue exists only
// on the camera side and TemporalFilter_pValue only on the host side, and no alias bridges them
// here.
TEST_F(RegisterMapperTest, QueriesLookInOneTableWithoutAlias) {
    EXPECT_TRUE(mapper_.hasDeviceRegister("FilterTemporal_pValue"));
    EXPECT_FALSE(mapper_.hasDeviceRegister("TemporalFilter_pValue"));
    EXPECT_TRUE(mapper_.hasHostRegister("TemporalFilter_pValue"));
    EXPECT_FALSE(mapper_.hasHostRegister("DeviceTLVersionMinor"));  // lost to the first node at 0x0
    EXPECT_FALSE(mapper_.hasDeviceRegister("Generic_pValue"));      // Register is not a collected kind
    EXPECT_FALSE(mapper_.hasDeviceRegister("Lower_pValue"));        // kinds compare case-sensitively
    EXPECT_TRUE(mapper_.isDeviceAddress(0x100000010));
    // An address must equal a node's address exactly; one byte into the register at 0x100000010
    // does not count.
    EXPECT_FALSE(mapper_.isDeviceAddress(0x100000011));
    EXPECT_TRUE(mapper_.isHostAddress(0x100000000));
    // 0x1000404 belonged to the second Gain_pValue node, which was dropped for its repeated name.
    EXPECT_FALSE(mapper_.isHostAddress(0x1000404));

    // A sentinel: a failed lookup must leave the out parameter as it was, and a later success
    // overwrites it.
    uint64_t address = 0x1234;
    EXPECT_FALSE(mapper_.getDeviceRegisterAddress("TemporalFilter_pValue", address));
    EXPECT_EQ(address, 0x1234u);
    EXPECT_TRUE(mapper_.getDeviceRegisterAddress("Gain_pValue", address));
    EXPECT_EQ(address, 8u);
    EXPECT_TRUE(mapper_.getHostRegisterAddress("Gain_pValue", address));
    EXPECT_EQ(address, 0x1000400u);
    EXPECT_FALSE(mapper_.getHostRegisterAddress("Nothing", address));
    EXPECT_EQ(address, 0x1000400u);
}

// Three unmapped host addresses: one that no host register has, and two whose host registers have
// no camera counterpart. The address prints as 0x and eight lower-case hex digits, with the host
// name before it when there is one; only the nameless form ends in a full stop.
TEST_F(RegisterMapperTest, FailedMappingTracesStoresAndThrows) {
    struct Case {
        uint64_t host;
        std::string message;
    };
    const Case cases[] = {
        {0x1234, "Address mapping failed. Register 0x00001234 not found in device GenApi XML file."},
        {0x100006C, "Address mapping failed. Register Width_pIsLocked (0x0100006c) not found in device GenApi XML file"},
        // a name from the document is data, never a format
        {0x1000500, "Address mapping failed. Register Missing%s%n%x_pValue (0x01000500) not found in device GenApi XML file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        GenTLException thrown("", 0);
        // The exception is caught inside the traced action, so the trace is read after the throw
        // and thrown is filled through the outer capture.
        const auto lines = TracedBy([&] { thrown = Thrown([&] { mapper_.mapAddress(c.host); }); });
        EXPECT_EQ(thrown.errorCode(), GC_ERR_INVALID_ADDRESS);
        EXPECT_EQ(thrown.what(), c.message);
        // Exactly one trace line, at INFO level, carrying the same text as the exception.
        EXPECT_EQ(lines, std::vector<std::string>{"INFO " + c.message});
        // Stored as thrown: a communication error would tell a consumer the camera is lost.
        EXPECT_EQ(LastError(), std::make_pair(GC_ERROR{GC_ERR_INVALID_ADDRESS}, c.message));
    }
}

// readUnmapped answers without the camera: 1 for Width_pIsLocked, 0 for the other host register
// and 0 for an address with no host name at all.
TEST_F(RegisterMapperTest, UnmappedReadsGiveTheDefault) {
    uint32_t value = 99;
    auto lines = TracedBy([&] { value = mapper_.readUnmapped(0x100006C); });
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(lines, std::vector<std::string>{
                         "INFO Register 0x0100006c (Width_pIsLocked) is missing in device GenApi XML file."});

    // Only the value is checked for this read; its trace is not compared.
    lines = TracedBy([&] { value = mapper_.readUnmapped(0x1000500); });
    EXPECT_EQ(value, 0u);

    lines = TracedBy([&] { value = mapper_.readUnmapped(0x4); });
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(lines,
              std::vector<std::string>{"INFO Register 0x00000004 (NO NAME IN XML) is missing in device GenApi XML file."});
}

// A write of 0 to an unmapped host register is accepted: it is traced as missing, nothing is
// thrown and no error is stored.
TEST_F(RegisterMapperTest, UnmappedWritesAcceptOnlyTheDefault) {
    const std::string missingTrigger = "INFO Register 0x01000200 (TriggerSource_pValue) is missing in device GenApi XML file.";
    auto lines = TracedBy([&] { mapper_.writeUnmapped(0x1000200, 0); });
    EXPECT_EQ(lines, std::vector<std::string>{missingTrigger});
    EXPECT_EQ(LastError().first, GC_ERR_SUCCESS);

    struct Case {
        uint64_t host;
        int32_t value;
        int32_t code;
        std::string message;
        bool known;
    };
    // Non-zero values to named registers are refused as invalid values, Missing%s%n%x_pValue is
    // refused as an unknown address even with 0, and an address without a host name is refused as
    // well.
    const Case cases[] = {
        {0x1000200, 1, GC_ERR_INVALID_VALUE, "Register TriggerSource_pValue (0x01000200) is not writeable", true},
        {0x100006C, -1, GC_ERR_INVALID_VALUE, "Register Width_pIsLocked (0x0100006c) is not writeable", true},
        {0x1000500, 0, GC_ERR_INVALID_ADDRESS,
         "Register Missing%s%n%x_pValue (0x01000500) not found in device GenApi XML file", true},
        {0x8, 0, GC_ERR_INVALID_ADDRESS, "Register 0x00000008 not found GenApi XML file", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        GenTLException thrown("", 0);
        lines = TracedBy([&] { thrown = Thrown([&] { mapper_.writeUnmapped(c.host, c.value); }); });
        EXPECT_EQ(thrown.errorCode(), c.code);
        EXPECT_EQ(thrown.what(), c.message);
        // A register known to the host table first gets the missing line, so it has two lines; an
        // address without a host name has only the error line.
        ASSERT_EQ(lines.size(), c.known ? 2u : 1u);
        EXPECT_EQ(lines.back(), "INFO " + c.message);
        EXPECT_EQ(LastError(), std::make_pair(GC_ERROR{c.code}, c.message));
    }
}

// Each bad register node sits between two valid ones and is tried in the camera document and then
// in the host one; either way construction throws GC_ERR_ERROR. The trace names the specific
// reason, while the thrown message, except for the missing Name, is one generic text naming the
// node.
TEST_F(RegisterMapperTest, UnsupportedRegisterNodeRefusesTheWholeDocument) {
    const std::string notSupported =
        " not supported. Only register node with exactly one  'Address' child element are supported ";
    struct Case {
        const char* name;
        std::string node;
        std::string trace;
        std::string message;
    };
    const Case cases[] = {
        {"no Name", "<IntReg><Address>0x4</Address></IntReg>",
         "ERROR Invalid register node. 'Name' attribute is missing",
         "Invalid register node. 'Name' attribute is missing"},
        {"no Address", "<MaskedIntReg Name=\"M\"><Length>4</Length></MaskedIntReg>",
         "ERROR Unsupported register node. Address element is missing.", "Register node M" + notSupported},
        {"two Address", "<StringReg Name=\"S\"><Address>4</Address><Address>8</Address></StringReg>",
         "ERROR Unsupported register node. Multiple occurrences of 'Address' not supported.",
         "Register node S" + notSupported},
        {"pAddress", "<FloatReg Name=\"F%n\"><Address>4</Address><pAddress>Base</pAddress></FloatReg>",
         "ERROR Unsupported register node. 'pAddress' element is not supported.", "Register node F%n" + notSupported},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool cameraSide : {true, false}) {
            // nodes after the bad one would be fine; the whole document goes all the same
            const std::string bad = Document({Node("IntReg", "Fine", "0x0"), c.node, Node("IntReg", "After", "0x10")});
            GenTLException thrown("", 0);
            const auto lines = TracedBy([&] {
                // The temporary is built only for its throw.
                thrown = Thrown([&] { RegisterMapper(cameraSide ? bad : kCameraDocument, cameraSide ? kHostDocument : bad); });
            });
            EXPECT_EQ(thrown.errorCode(), GC_ERR_ERROR);
            EXPECT_EQ(thrown.what(), c.message);
            EXPECT_EQ(lines, std::vector<std::string>{c.trace});
        }
    }
}

// Four texts that are not well-formed XML: empty, an unclosed root, mismatched tags, and three NUL
// bytes that the two-argument string constructor keeps. Only the camera side is varied; the
// message starts with a fixed prefix and the trace line is ERROR followed by the whole message.
TEST_F(RegisterMapperTest, DocumentThatIsNotWellFormedIsRefused) {
    for (const std::string& text : {std::string(), std::string("<RegisterDescription>"),
                                    std::string("<a%n%s></b>"), std::string("\0\0\0", 3)}) {
        GenTLException thrown("", 0);
        const auto lines = TracedBy([&] { thrown = Thrown([&] { RegisterMapper(text, kHostDocument); }); });
        EXPECT_EQ(thrown.errorCode(), GC_ERR_ERROR);
        const std::string prefix = "Failed to parse GenApi XML file. ";
        EXPECT_EQ(std::string(thrown.what()).substr(0, prefix.size()), prefix);
        EXPECT_EQ(lines, std::vector<std::string>{"ERROR " + std::string(thrown.what())});
    }
}

// The parser compares each attribute with every earlier one of its element: a hundred
// thousand attributes would stall the open for minutes. Such a document is refused before
// it is parsed; up to the bound, far above any camera's, it is read as any other.
TEST_F(RegisterMapperTest, ElementWithMoreAttributesThanTheBoundIsRefusedAtOnce) {
    // Builds count attributes a0, a1, and so on; odd ones carry a value holding = and >, so
    // counting signs or stopping at > would miscount. attributes(2) is ' a0="" a1="x=y>z"'.
    const auto attributes = [](size_t count) {
        std::string text;
        text.reserve(count * 16);
        for (size_t i = 0; i < count; ++i)
            text.append(" a").append(std::to_string(i)).append(i % 2 ? "=\"x=y>z\"" : "=\"\"");
        return text;
    };
    // With its Name the element has 100001 attributes, far over the bound of 256.
    const std::string hostile = Document({"<Category Name=\"C\"" + attributes(100000) + "/>"});
    GenTLException thrown("", 0);
    const auto began = std::chrono::steady_clock::now();
    const auto lines = TracedBy([&] { thrown = Thrown([&] { RegisterMapper(hostile, kHostDocument); }); });
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(1));
    EXPECT_EQ(thrown.errorCode(), GC_ERR_ERROR);
    EXPECT_STREQ(thrown.what(), "Failed to parse GenApi XML file. An element has more than 256 attributes.");
    EXPECT_EQ(lines, std::vector<std::string>{"ERROR " + std::string(thrown.what())});

    // Signs in quoted values, comments and CDATA sections are no attributes.
    const std::string many = std::string(1000, '=');
    // Name plus 255 generated attributes makes exactly 256, the bound itself, which is accepted;
    // the comment and the CDATA section each hold 1000 = signs that must not be counted.
    const std::string atTheBound = Document({"<!-- " + many + " -->", "<Category Name=\"C\"" + attributes(255) + "/>",
                                             "<Port Name=\"P\"><![CDATA[" + many + "]]></Port>",
                                             Node("IntReg", "Width_pValue", "0x30000")});
    uint64_t address = 0;
    EXPECT_TRUE(RegisterMapper(atTheBound, kHostDocument).getDeviceRegisterAddress("Width_pValue", address));
    EXPECT_EQ(address, 0x30000u);
}

TEST_F(RegisterMapperTest, AddressTextWithoutANumberThrowsTheConversionError) {
    // A mapper whose camera document holds a single IntReg R at the given address text.
    auto mapperWith = [](const std::string& address) {
        return RegisterMapper(Document({Node("IntReg", "R", address)}), kHostDocument);
    };
    // The conversion's own standard exception reaches the caller, not a GenTLException. An empty
    // text throws a std::logic_error, of which std::invalid_argument is a kind, and
    // 0x10000000000000000 is 2^64, one past the largest uint64_t, so it is out of range.
    EXPECT_THROW(mapperWith(""), std::logic_error);
    EXPECT_THROW(mapperWith("Address"), std::invalid_argument);
    EXPECT_THROW(mapperWith("0x10000000000000000"), std::out_of_range);
    // An Address holding only a comment has no text to convert and fails as the empty one does.
    EXPECT_THROW(RegisterMapper(Document({"<IntReg Name=\"R\"><Address><!-- none --></Address></IntReg>"}), kHostDocument),
                 std::logic_error);
    // leading blanks are skipped and trailing text ignored
    uint64_t address = 0;
    EXPECT_TRUE(mapperWith("  0x1000344 trailing").getDeviceRegisterAddress("R", address));
    EXPECT_EQ(address, 0x1000344u);
}

}  // namespace
