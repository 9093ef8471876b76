/*
 * Checks the default information objects for port, URL, system, interface and device, plus the
 * producer path and ID helpers. Ask does what a consumer does: a size query, then a read into a
 * larger buffer. It packs status, type, size and bytes into an Answer, which ExpectAnswers
 * compares with the expected one for each command in the standard or private space. Text, Fixed
 * and the wrappers around Fixed build the expected Answers. EveryAnswer snapshots a fixed command
 * range, so ExpectIndependentClone can compare a clone with its destroyed source.
 */
#include "framework/DeviceInfo.h"
#include "framework/InterfaceInfo.h"
#include "framework/PortInfo.h"
#include "framework/SystemInfo.h"
#include "framework/UrlInfo.h"
#include "host/HostFactories.h"

#include <gtest/gtest.h>

#include <libgen.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// These sentinels survive in an Answer when a command fails without writing the type or the size.
constexpr INFO_DATATYPE kTypeSentinel = 0x7777;
constexpr size_t kSizeSentinel = 0x5A5A;

// What one command answers: the status, type and size of a size query, and the bytes
// a fitting buffer then receives.
struct Answer {
    GC_ERROR status;
    INFO_DATATYPE type;
    size_t size;
    Bytes value;
    // Needed by EXPECT_EQ; PrintTo below lets gtest show a mismatched Answer field by field.
    bool operator==(const Answer& o) const {
        return status == o.status && type == o.type && size == o.size && value == o.value;
    }
};

void PrintTo(const Answer& a, std::ostream* os) {
    *os << "{status " << a.status << ", type " << a.type << ", size " << a.size << ", bytes";
    for (uint8_t b : a.value)
        *os << ' ' << static_cast<int>(b);
    *os << '}';
}

// The size and the bytes include the NUL, so Text("") is size 1 with the single byte 0.
Answer Text(const std::string& text) {
    return {GC_ERR_SUCCESS, INFO_DATATYPE_STRING, text.size() + 1, Bytes(text.c_str(), text.c_str() + text.size() + 1)};
}

// Holds the raw host-order bytes of the value, with the size equal to sizeof the type, for example
// 4 for Int32 and 8 for UInt64.
template <typename T>
Answer Fixed(INFO_DATATYPE type, T value) {
    Bytes bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return {GC_ERR_SUCCESS, type, sizeof value, bytes};
}

Answer Int32(int32_t v) { return Fixed(INFO_DATATYPE_INT32, v); }
Answer UInt32(uint32_t v) { return Fixed(INFO_DATATYPE_UINT32, v); }
Answer UInt64(uint64_t v) { return Fixed(INFO_DATATYPE_UINT64, v); }
// A single byte holding 0 or 1.
Answer Bool8(bool v) { return Fixed(INFO_DATATYPE_BOOL8, static_cast<uint8_t>(v ? 1 : 0)); }

// The answer of an unknown command that sets the caller's type to unknown and its size to 0.
const Answer kNotImplemented{GC_ERR_NOT_IMPLEMENTED, INFO_DATATYPE_UNKNOWN, 0, {}};
// -1003 with the caller's type and size left alone.
const Answer kNotImplementedUntouched{GC_ERR_NOT_IMPLEMENTED, kTypeSentinel, kSizeSentinel, {}};

enum class Space { Standard, Private };

GC_ERROR Call(IEnumerationInfo& info, Space space, uint32_t cmd, INFO_DATATYPE* type, void* buffer, size_t* size) {
    return space == Space::Standard ? info.GetInfo(cmd, type, buffer, size)
                                    : info.GetPrivateInfo(cmd, type, buffer, size);
}

// Starts with the sentinels, so a failing size query returns whatever the call left in the type
// and size, with no bytes. On success it reads into a buffer 8 bytes larger than needed. It then
// checks that the read repeats the type and reports the needed size, not the buffer's size.
Answer Ask(IEnumerationInfo& info, uint32_t cmd, Space space = Space::Standard) {
    Answer answer{0, kTypeSentinel, kSizeSentinel, {}};
    answer.status = Call(info, space, cmd, &answer.type, nullptr, &answer.size);
    if (answer.status != GC_ERR_SUCCESS)
        return answer;
    Bytes buffer(answer.size + 8, 0xCC);
    INFO_DATATYPE type = kTypeSentinel;
    size_t size = buffer.size();
    EXPECT_EQ(Call(info, space, cmd, &type, buffer.data(), &size), GC_ERR_SUCCESS) << "command " << cmd;
    EXPECT_EQ(type, answer.type) << "command " << cmd;
    EXPECT_EQ(size, answer.size) << "command " << cmd;
    // Trimming drops the spare fill, so only the delivered bytes reach the comparison.
    buffer.resize(answer.size);
    answer.value = buffer;
    return answer;
}

struct CommandCase {
    uint32_t command;
    Answer expected;
};

// Each mismatch also prints the command number.
void ExpectAnswers(IEnumerationInfo& info, const std::vector<CommandCase>& cases, Space space = Space::Standard) {
    for (const auto& c : cases)
        EXPECT_EQ(Ask(info, c.command, space), c.expected) << "command " << c.command;
}

// Every command any info class knows, and neighbours of them, in both spaces.
std::vector<Answer> EveryAnswer(IEnumerationInfo& info) {
    // Covers commands 0 to 45 and the TL type value command in each space. That makes 2 x 47 = 94
    // answers in a fixed order, so two snapshots compare position by position.
    std::vector<Answer> answers;
    for (Space space : {Space::Standard, Space::Private}) {
        for (uint32_t cmd = 0; cmd <= 45; ++cmd)
            answers.push_back(Ask(info, cmd, space));
        answers.push_back(Ask(info, MODULE_PRIVATE_INFO_TL_TYPE_VALUE, space));
    }
    return answers;
}

// A clone answers like its source, also once the source is gone.
void ExpectIndependentClone(std::shared_ptr<IEnumerationInfo> source) {
    // The snapshot and the ID are taken from the source before cloning.
    const std::vector<Answer> before = EveryAnswer(*source);
    const std::string id = source->GetID();
    std::shared_ptr<IEnumerationInfo> clone = source->Clone();
    ASSERT_NE(clone, nullptr);
    // The clone must be a separate object, not the source handed back.
    EXPECT_NE(clone, source);
    // With the callers in this file, this drops the only owner, so the source is destroyed before
    // the clone is asked and the clone's answers cannot come from it.
    source.reset();
    EXPECT_EQ(EveryAnswer(*clone), before);
    EXPECT_EQ(clone->GetID(), id);
}

// ---- port ----

std::shared_ptr<CDefaultPortInfo> MakePort(int32_t endianness) {
    // The argument order, as the answers below show, is ID, module, port name, vendor, model,
    // version, then transport type.
    return std::make_shared<CDefaultPortInfo>(endianness, "Korvel nivra System Module", "TLSystem", "TL port",
                                              "Korvel", "Nivra-Q4", "1.2.3.4", "GEV");
}

// Each known port command answers its text or flag. Commands 13 and 0xFFFFFFFF report not
// implemented with type unknown and size 0. GetID returns the same text as PORT_INFO_ID.
TEST(PortInfo, AnswersEveryPortCommand) {
    auto port = MakePort(CDefaultPortInfo::ENDIANNESS_LITTLE);
    ExpectAnswers(*port, {
                             {PORT_INFO_ID, Text("Korvel nivra System Module")},
                             {PORT_INFO_VENDOR, Text("Korvel")},
                             {PORT_INFO_MODEL, Text("Nivra-Q4")},
                             {PORT_INFO_TLTYPE, Text("GEV")},
                             {PORT_INFO_MODULE, Text("TLSystem")},
                             {PORT_INFO_LITTLE_ENDIAN, Bool8(true)},
                             {PORT_INFO_BIG_ENDIAN, Bool8(false)},
                             {PORT_INFO_ACCESS_READ, Bool8(true)},
                             {PORT_INFO_ACCESS_WRITE, Bool8(true)},
                             {PORT_INFO_ACCESS_NA, Bool8(false)},
                             {PORT_INFO_ACCESS_NI, Bool8(false)},
                             {PORT_INFO_VERSION, Text("1.2.3.4")},
                             {PORT_INFO_PORTNAME, Text("TL port")},
                             {13, kNotImplemented},
                             {0xFFFFFFFFu, kNotImplemented},
                         });
    EXPECT_STREQ(port->GetID(), "Korvel nivra System Module");
}

// The endianness argument flips both endianness flags.
TEST(PortInfo, BigEndianPortSaysSo) {
    auto port = MakePort(CDefaultPortInfo::ENDIANNESS_BIG);
    ExpectAnswers(*port, {{PORT_INFO_LITTLE_ENDIAN, Bool8(false)}, {PORT_INFO_BIG_ENDIAN, Bool8(true)}});
}

// Unlike unknown standard commands, private ones leave the type and the size at the sentinels.
TEST(PortInfo, HasNoPrivateCommandsAndWritesNothingForThem) {
    auto port = MakePort(CDefaultPortInfo::ENDIANNESS_LITTLE);
    ExpectAnswers(*port, {{0, kNotImplementedUntouched}, {MODULE_PRIVATE_INFO_TL_TYPE_VALUE, kNotImplementedUntouched}},
                  Space::Private);
}

TEST(PortInfo, CloneIsIndependentCopy) {
    ExpectIndependentClone(MakePort(CDefaultPortInfo::ENDIANNESS_BIG));
}

// ---- URL ----

std::shared_ptr<CDefaultUrlInfo> MakeUrl(const char* sha1, bool withSchemaSuffix = false) {
    // The arguments, as the answers show, are file name, register address 2372, file size 19154,
    // schema version 1.11, file version 2.3.4, the schema suffix flag and the SHA-1 text.
    return std::make_shared<CDefaultUrlInfo>("GenTLSystem.xml", 2372, 19154, 1, 11, 2, 3, 4, withSchemaSuffix, sha1);
}

TEST(UrlInfo, UrlTextCarriesNameAddressAndSizeInLowerCaseHex) {
    EXPECT_STREQ(MakeUrl(nullptr)->GetID(), "local:///GenTLSystem.xml;944;4ad2");
    EXPECT_STREQ(MakeUrl(nullptr, true)->GetID(), "local:///GenTLSystem.xml;944;4ad2?SchemaVersion=1.b.0");
    EXPECT_STREQ(CDefaultUrlInfo("RemoteDevice.xml", 0xC00C0000, 0, 1, 1, 0, 1, 0, false, nullptr).GetID(),
                 "local:///RemoteDevice.xml;c00c0000;0");
}

TEST(UrlInfo, AnswersEveryUrlCommand) {
    const std::string sha1 = "da39a3ee5e6b4b0d3255bfef95601890afd80709";
    auto url = MakeUrl(sha1.c_str());
    ExpectAnswers(*url, {
                            {URL_INFO_URL, Text("local:///GenTLSystem.xml;944;4ad2")},
                            {URL_INFO_SCHEMA_VER_MAJOR, Int32(1)},
                            {URL_INFO_SCHEMA_VER_MINOR, Int32(11)},
                            {URL_INFO_FILE_VER_MAJOR, Int32(2)},
                            {URL_INFO_FILE_VER_MINOR, Int32(3)},
                            {URL_INFO_FILE_VER_SUBMINOR, Int32(4)},
                            {URL_INFO_FILE_SHA1_HASH, Text(sha1)},
                            {URL_INFO_FILE_REGISTER_ADDRESS, UInt64(2372)},
                            {URL_INFO_FILE_SIZE, UInt64(19154)},
                            {URL_INFO_SCHEME, Int32(URL_SCHEME_LOCAL)},
                            {URL_INFO_FILENAME, Text("GenTLSystem.xml")},
                            {11, kNotImplemented},
                        });
    // The private space has no URL commands and leaves the type and the size untouched.
    ExpectAnswers(*url, {{URL_INFO_URL, kNotImplementedUntouched}}, Space::Private);
}

TEST(UrlInfo, MissingHashIsNotImplemented) {
    // A null hash and an empty hash are treated alike.
    for (const char* sha1 : {static_cast<const char*>(nullptr), ""}) {
        auto url = MakeUrl(sha1);
        EXPECT_EQ(Ask(*url, URL_INFO_FILE_SHA1_HASH), kNotImplemented);
    }
}

TEST(UrlInfo, CloneIsIndependentCopy) {
    ExpectIndependentClone(MakeUrl("0123456789abcdef0123456789abcdef01234567", true));
}

// ---- system ----

std::string BaseNameOf(const std::string& path) {
    // basename may modify its argument and needs a writable NUL-terminated string, so it works on
    // a copy.
    std::vector<char> copy(path.begin(), path.end());
    copy.push_back('\0');
    return basename(copy.data());
}

std::string OwnExecutable() {
    char path[PATH_MAX] = {};
    // readlink appends no NUL and returns -1 on failure. One byte is kept free, and only a
    // positive length builds a string, so a failure gives an empty path.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

TEST(ProducerPath, NamesTheObjectHoldingTheProducerCode) {
    // Linked statically into this test, the producer's code lives in the test executable.
    const std::string full = GetProducerPath(ProducerPathForm::FullPath);
    const std::string name = GetProducerPath(ProducerPathForm::FileName);
    const std::string directory = GetProducerPath(ProducerPathForm::Directory);
    ASSERT_FALSE(full.empty());
    EXPECT_EQ(name, BaseNameOf(full));
    EXPECT_EQ(name, BaseNameOf(OwnExecutable()));
    // A bare file name has no directory part, so the joined path is compared only when the full
    // path contains a slash.
    if (full.find('/') != std::string::npos) {
        EXPECT_EQ(directory + "/" + name, full);
    }
}

// The pairs show the rule: a dash and the version after it are cut up to the ".cti" extension,
// keeping the dot. With no extension the cut runs to the end. A dash after the extension, or no
// dash at all, leaves the name as is.
TEST(ProducerId, DropsDashedVersionInFrontOfExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"ProducerKorvelNivraVeldo.cti", "ProducerKorvelNivraVeldo.cti"},
        {"ProducerKorvelNivraVeldo-4.7.3.cti", "ProducerKorvelNivraVeldo.cti"},
        {"my-producer-2.0.cti", "my-producer.cti"},  // only the last dash counts
        {"Producer-.cti", "Producer.cti"},
        {"Producer-cti", "Producer-cti"},          // the character before "cti" always stays
        {"Producer-1.cti.bak", "Producer.cti.bak"},
        {"Producer-1.2", "Producer"},              // no extension: cut from the dash
        {"Producer.cti-old", "Producer.cti-old"},  // dash after the extension
        {"-1.cti", ".cti"},
        {"Producer", "Producer"},
        {"", ""},
    };
    for (const auto& [file, id] : cases)
        EXPECT_EQ(TrimProducerId(file), id) << file;
}

TEST(SystemInfo, AnswersEveryTransportLayerCommand) {
    CDefaultSystemInfo info("SysId", "Vendor", "Model", "1.0", "GEV", 3, "Display");
    const std::string name = GetProducerPath(ProducerPathForm::FileName);
    ExpectAnswers(info, {
                            {TL_INFO_ID, Text(TrimProducerId(name))},
                            {TL_INFO_VENDOR, Text("Vendor")},
                            {TL_INFO_MODEL, Text("Model")},
                            {TL_INFO_VERSION, Text("1.0")},
                            {TL_INFO_TLTYPE, Text("GEV")},
                            {TL_INFO_NAME, Text(name)},
                            {TL_INFO_PATHNAME, Text(GetProducerPath(ProducerPathForm::FullPath))},
                            {TL_INFO_DISPLAYNAME, Text("Display")},
                            {TL_INFO_CHAR_ENCODING, Int32(TL_CHAR_ENCODING_UTF8)},
                            {TL_INFO_GENTL_VER_MAJOR, UInt32(1)},
                            {TL_INFO_GENTL_VER_MINOR, UInt32(6)},
                            {11, kNotImplemented},
                            {MODULE_PRIVATE_INFO_TL_TYPE_VALUE, kNotImplemented},
                        });
    // The TL type value, 3 here, exists only in the private space, where TL_INFO_ID is unknown. In
    // both spaces an unknown command clears the type and the size.
    ExpectAnswers(info, {{MODULE_PRIVATE_INFO_TL_TYPE_VALUE, Int32(3)}, {TL_INFO_ID, kNotImplemented}},
                  Space::Private);
    EXPECT_STREQ(info.GetID(), "SysId");
}

// createSystemInfo gives the producer's own fixed texts and a private TL type value of 0.
TEST(SystemInfo, ProducerHasItsFixedIdentity) {
    std::shared_ptr<CDefaultSystemInfo> info = createSystemInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->GetID(), "GenTLProducerNivraSystem");
    ExpectAnswers(*info, {
                             {TL_INFO_VENDOR, Text("Korvel")},
                             {TL_INFO_MODEL, Text("GenTL Producer for Korvel Nivra-Q4 cameras")},
                             {TL_INFO_VERSION, Text("4.7.3.0")},
                             {TL_INFO_TLTYPE, Text("GEV")},
                             {TL_INFO_DISPLAYNAME, Text("nivra")},
                         });
    ExpectAnswers(*info, {{MODULE_PRIVATE_INFO_TL_TYPE_VALUE, Int32(0)}}, Space::Private);
}

TEST(SystemInfo, CloneIsIndependentCopy) {
    ExpectIndependentClone(std::make_shared<CDefaultSystemInfo>("SysId", "V", "M", "2", "GEV", 5, "D"));
}

// ---- interface ----

std::shared_ptr<CDefaultInterfaceInfo> MakeInterface() {
    // The arguments are ID, transport type, display name and TL type value 4.
    return std::make_shared<CDefaultInterfaceInfo>("eth0", "GEV", "Ethernet eth0", 4);
}

TEST(InterfaceInfo, AnswersEveryInterfaceCommand) {
    auto info = MakeInterface();
    ExpectAnswers(*info, {
                             {INTERFACE_INFO_ID, Text("eth0")},
                             {INTERFACE_INFO_DISPLAYNAME, Text("Ethernet eth0")},
                             {INTERFACE_INFO_TLTYPE, Text("GEV")},
                             {3, kNotImplemented},
                             {MODULE_PRIVATE_INFO_TL_TYPE_VALUE, kNotImplemented},
                         });
    // Unlike the port, an unknown private command here clears the type and the size.
    ExpectAnswers(*info, {{MODULE_PRIVATE_INFO_TL_TYPE_VALUE, Int32(4)}, {0, kNotImplemented}}, Space::Private);
    EXPECT_STREQ(info->GetID(), "eth0");
}

TEST(InterfaceInfo, CloneIsIndependentCopy) {
    ExpectIndependentClone(MakeInterface());
}

// ---- device ----

// Fills the members the way a transport's device information does.
class FilledDeviceInfo : public CDefaultDeviceInfo {
public:
    // The base is default-constructed and its inherited members are set afterwards, so BuildID and
    // BuildDisplayName work from them.
    FilledDeviceInfo(std::string vendorText, std::string modelText, std::string serial, std::string userName) {
        vendor = std::move(vendorText);
        model = std::move(modelText);
        serialNumber = std::move(serial);
        userDefinedName = std::move(userName);
    }
    void SetModel(const std::string& text) { model = text; }
    const std::string& DisplayName() const { return displayName; }
};

// The ID is "vendor model (serial)", with empty parentheses for an empty serial. The display name
// is the user name as given, spaces and tabs included. If the user name is empty or holds only
// blanks and tabs, the display name is "model (serial)" instead.
TEST(DeviceInfo, BuildsIdAndDisplayNameFromVendorModelSerialAndUserName) {
    struct Case {
        const char* vendor;
        const char* model;
        const char* serial;
        const char* userName;
        const char* id;
        const char* displayName;
    };
    const Case cases[] = {
        {"V", "M", "S", "", "V M (S)", "M (S)"},
        {"V", "M", "", "", "V M ()", "M ()"},
        {"V", "M", "S", " \t \t", "V M (S)", "M (S)"},
        {"V", "M", "S", " x\t", "V M (S)", " x\t"},
        {"Korvel", "Nivra-Q4", "2210042", "left", "Korvel Nivra-Q4 (2210042)", "left"},
    };
    for (const auto& c : cases) {
        FilledDeviceInfo info(c.vendor, c.model, c.serial, c.userName);
        info.BuildID();
        info.BuildDisplayName();
        EXPECT_STREQ(info.GetID(), c.id);
        EXPECT_EQ(info.DisplayName(), c.displayName) << "user name '" << c.userName << "'";
        // DEVICE_INFO_DISPLAYNAME answers the built display name.
        EXPECT_EQ(Ask(info, DEVICE_INFO_DISPLAYNAME), Text(c.displayName));
    }
}

std::shared_ptr<CDefaultDeviceInfo> MakeDevice() {
    // The arguments, as the answers show, are ID, vendor, model, transport type, display name,
    // access status 2, TL type value 7, product, manufacturer, serial number, version and
    // user-defined name.
    return std::make_shared<CDefaultDeviceInfo>("id", "vendor", "model", "GEV", "display", 2, 7, "product",
                                                "manufacturer", "serial", "version", "user");
}

// DEVICE_INFO_TIMESTAMP_FREQUENCY leaves the type and the size untouched, while the unknown
// command 10 clears them. The serial number and the version answer in both spaces.
TEST(DeviceInfo, AnswersEveryDeviceCommand) {
    auto info = MakeDevice();
    ExpectAnswers(*info, {
                             {DEVICE_INFO_ID, Text("id")},
                             {DEVICE_INFO_VENDOR, Text("vendor")},
                             {DEVICE_INFO_MODEL, Text("model")},
                             {DEVICE_INFO_TLTYPE, Text("GEV")},
                             {DEVICE_INFO_DISPLAYNAME, Text("display")},
                             {DEVICE_INFO_ACCESS_STATUS, Int32(2)},
                             {DEVICE_INFO_USER_DEFINED_NAME, Text("user")},
                             {DEVICE_INFO_SERIAL_NUMBER, Text("serial")},
                             {DEVICE_INFO_VERSION, Text("version")},
                             {DEVICE_INFO_TIMESTAMP_FREQUENCY, kNotImplementedUntouched},
                             {10, kNotImplemented},
                             {MODULE_PRIVATE_INFO_TL_TYPE_VALUE, kNotImplemented},
                         });
    ExpectAnswers(*info,
                  {
                      {DEVICE_PRIVATE_INFO_PRODUCT, Text("product")},
                      {DEVICE_PRIVATE_INFO_MANUFACTURER, Text("manufacturer")},
                      {DEVICE_PRIVATE_INFO_SERIAL_NUMBER, Text("serial")},
                      {DEVICE_PRIVATE_INFO_VERSION, Text("version")},
                      {MODULE_PRIVATE_INFO_TL_TYPE_VALUE, Int32(7)},
                      {1, kNotImplemented},
                  },
                  Space::Private);
    EXPECT_STREQ(info->GetID(), "id");
    EXPECT_EQ(info->Model(), "model");
    EXPECT_EQ(info->Vendor(), "vendor");
}

// Default construction yields empty texts of size 1 and zero numbers.
TEST(DeviceInfo, DefaultConstructedAnswersEmptyTextsAndZeros) {
    CDefaultDeviceInfo info;
    EXPECT_EQ(Ask(info, DEVICE_INFO_ID), Text(""));
    EXPECT_EQ(Ask(info, DEVICE_INFO_ACCESS_STATUS), Int32(0));
    EXPECT_EQ(Ask(info, MODULE_PRIVATE_INFO_TL_TYPE_VALUE, Space::Private), Int32(0));
}

TEST(DeviceInfo, CloneIsIndependentCopy) {
    ExpectIndependentClone(MakeDevice());

    // The clone is taken before the model changes and still answers "M", so it holds its own copy
    // of the members.
    FilledDeviceInfo source("V", "M", "S", "");
    std::shared_ptr<IEnumerationInfo> clone = source.Clone();
    source.SetModel("changed");
    EXPECT_EQ(Ask(*clone, DEVICE_INFO_MODEL), Text("M"));
}

}  // namespace
