/*
 * Tests reading an interface's link speed from a per-interface speed file, picking the route whose
 * prefix covers a device address, argument checks in GxGetLinkSpeed, decoding of route dump
 * datagrams, reading the receive buffer limit, and clamping a speed into a 32-bit field.
 * DumpBuilder assembles dump datagrams byte by byte so DecodeRouteDump can be fed well-formed,
 * filtered and malformed messages without a kernel. NameOf stands in for interface index lookup.
 */
#include "gx/LinkSpeed.h"
#include "gx/LinkSpeedField.h"
#include "gx/ReceiveBuffer.h"
#include "gx/RouteTable.h"

#include "TempDirectory.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <vector>

namespace {

using GxImp::RouteRecord;

// inet_addr yields the address in network byte order, the same order the route records and device
// addresses are compared in.
uint32_t Ip(const char* text) {
    return inet_addr(text);
}

// The file holds megabits per second and the result is bytes per second, so 1000 becomes 1000 *
// 125000 = 125000000; the 2147483647 case needs the 64-bit product. Leading spaces, a plus sign
// and trailing text are accepted, while zero, negatives, values past the 32-bit signed range, a
// leading blank line and an empty file are not.
TEST(LinkSpeedFile, OddValuesNeverWrap) {
    gx_test::TempDirectory root;
    ASSERT_FALSE(root.Path().empty());
    const struct {
        const char* content;
        GxStatus status;
        uint64_t bytesPerSecond;
    } cases[] = {
        {"1000\n", GX_S_OK, 125000000},
        {"10000\n", GX_S_OK, 1250000000},
        {"40000\n", GX_S_OK, 5000000000},
        {"100000\n", GX_S_OK, 12500000000},
        {"2147483647\n", GX_S_OK, 2147483647ull * 125000},
        {"  +25000 Mb/s\n", GX_S_OK, 3125000000},
        {"-1\n", GX_E_INVALID_PARAMETER, 0},
        {"0\n", GX_E_INVALID_PARAMETER, 0},
        {"2147483648\n", GX_E_INTERNAL, 0},
        {"-99999999999\n", GX_E_INTERNAL, 0},
        {"unknown\n", GX_E_INTERNAL, 0},
        {"\n1000\n", GX_E_INTERNAL, 0},
        {"", GX_E_INTERNAL, 0},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        // Each case gets its own directory so no earlier file can be read by mistake.
        const std::string name = "if" + std::to_string(index++);
        root.Write(name + "/speed", c.content);
        // Presetting 77 shows that every failure writes 0 rather than leaving the output
        // untouched.
        uint64_t speed = 77;
        EXPECT_EQ(GxImp::ReadInterfaceLinkSpeed(root.Path(), name, &speed), c.status);
        EXPECT_EQ(speed, c.bytesPerSecond);
    }
}

// The base directory "sub" is never created, so a name is refused and the output zeroed whether
// the file is absent or the name is empty, a dot entry or holds a slash.
TEST(LinkSpeedFile, MissingFilesAndUnsafeNamesAreRefused) {
    gx_test::TempDirectory root;
    root.Write("speed", "1000\n");  // reachable only through a name that escapes the root
    for (const char* name : {"absent", "", ".", "..", "../x", "a/b"}) {
        uint64_t speed = 77;
        EXPECT_EQ(GxImp::ReadInterfaceLinkSpeed(root.Path() + "/sub", name, &speed), GX_E_INVALID_PARAMETER)
            << name;
        EXPECT_EQ(speed, 0u);
    }
}

TEST(RouteChoice, TheMostSpecificPrefixHoldingTheDeviceWins) {
    const std::vector<RouteRecord> routes = {
        {0, Ip("169.254.10.2"), 0, "default0"},
        {Ip("169.254.0.0"), 0, 16, "wide0"},
        {Ip("169.254.20.0"), 0, 24, "narrow0"},
        {Ip("169.254.30.7"), 0, 32, "host0"},
    };
    const struct {
        const char* device;
        const char* interfaceName;  // null: no route
    } cases[] = {
        {"169.254.20.9", "narrow0"}, {"169.254.10.9", "wide0"}, {"169.254.30.7", "host0"},
        {"169.254.30.8", "wide0"},   {"192.0.2.1", nullptr},    {"169.253.255.255", nullptr},
    };
    for (const auto& c : cases) {
        const RouteRecord* route = GxImp::FindRouteToDevice(routes, Ip(c.device));
        const std::string found = route ? route->interfaceName : "(none)";
        EXPECT_EQ(found, c.interfaceName ? c.interfaceName : "(none)") << c.device;
    }
}

// The family check comes before the output check, so a null address gives GX_E_IPV4_ONLY, and only
// a real IPv4 address reaches the null output check.
TEST(GxGetLinkSpeed, RefusesWhatIsNoIpv4Address) {
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    uint64_t speed = 77;
    EXPECT_EQ(GxGetLinkSpeed(reinterpret_cast<sockaddr*>(&v6), sizeof v6, &speed), GX_E_IPV4_ONLY);
    EXPECT_EQ(speed, 0u);
    EXPECT_EQ(GxGetLinkSpeed(nullptr, 0, &speed), GX_E_IPV4_ONLY);
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    EXPECT_EQ(GxGetLinkSpeed(reinterpret_cast<sockaddr*>(&v4), sizeof v4, nullptr), GX_E_INVALID_PARAMETER);
}

// Builds route dump datagrams field by field, as the kernel lays them out.
class DumpBuilder {
public:
    // The 12-byte route header carries the family at byte 0, the prefix length at byte 1 and the
    // table at byte 4. The destination attribute is left out for prefix 0 and the gateway
    // attribute for gateway 0, while the interface index is always added.
    DumpBuilder& Route(uint32_t sequence, uint8_t table, uint8_t prefixLength, uint32_t destination,
                       uint32_t gateway, uint32_t interfaceIndex, uint8_t family = AF_INET) {
        std::vector<uint8_t> body(12, 0);
        body[0] = family;
        body[1] = prefixLength;
        body[4] = table;
        if (prefixLength)
            Attribute(body, 1, &destination, 4);
        if (gateway)
            Attribute(body, 5, &gateway, 4);
        Attribute(body, 4, &interfaceIndex, 4);
        return Message(24, sequence, body);
    }
    // The header length counts the 16-byte header plus the body, shifted by lengthAdjustment so
    // tests can declare lengths that disagree with the bytes written; the alignment padding added
    // afterwards is not counted.
    DumpBuilder& Message(uint16_t type, uint32_t sequence, const std::vector<uint8_t>& body,
                         int32_t lengthAdjustment = 0) {
        const uint32_t length = static_cast<uint32_t>(16 + body.size() + lengthAdjustment);
        Put32(length);
        Put16(type);
        // Every message carries flag 0x2, and the last header word is zero.
        Put16(0x2);
        Put32(sequence);
        Put32(0);
        bytes_.insert(bytes_.end(), body.begin(), body.end());
        while (bytes_.size() % 4)
            bytes_.push_back(0);
        return *this;
    }
    // The recorded length is 4 + size unless declaredLength overrides it, while the reserved space
    // is always rounded up to 4 bytes; a 4-byte value records 8 and takes 8 bytes.
    static void Attribute(std::vector<uint8_t>& body, uint16_t type, const void* value, uint16_t size,
                          uint16_t declaredLength = 0) {
        const uint16_t length = declaredLength ? declaredLength : static_cast<uint16_t>(4 + size);
        const size_t at = body.size();
        body.resize(at + 4 + ((size + 3u) & ~3u), 0);
        std::memcpy(&body[at], &length, 2);
        std::memcpy(&body[at + 2], &type, 2);
        std::memcpy(&body[at + 4], value, size);
    }
    std::vector<uint8_t>& Bytes() { return bytes_; }

private:
    void Put16(uint16_t value) { Put(&value, 2); }
    void Put32(uint32_t value) { Put(&value, 4); }
    // Values are copied in host byte order.
    void Put(const void* value, size_t size) {
        const auto* bytes = static_cast<const uint8_t*>(value);
        bytes_.insert(bytes_.end(), bytes, bytes + size);
    }
    std::vector<uint8_t> bytes_;
};

// Only indexes 1 to 9 have names, so index 42 exercises the unnamed-interface path.
bool NameOf(uint32_t index, std::string* name) {
    if (index == 0 || index > 9)
        return false;
    *name = "eth" + std::to_string(index);
    return true;
}

// Of seven routes, three survive: the table 254 ones with sequence 1 and an IPv4 family, a legal
// prefix and any interface index. The table 255, sequence 7, /33 and IPv6 routes are dropped, and
// no end message arrives, so more is expected.
TEST(RouteDump, DecodesMainTableRoutesOfTheRequest) {
    DumpBuilder dump;
    dump.Route(1, 254, 16, Ip("169.254.0.0"), 0, 3)
        .Route(1, 255, 32, Ip("169.254.10.1"), 0, 3)       // local table
        .Route(7, 254, 24, Ip("169.254.20.0"), 0, 4)       // another request
        .Route(1, 254, 0, 0, Ip("169.254.10.2"), 3)
        .Route(1, 254, 24, Ip("169.254.40.0"), 0, 42)      // index without a name
        .Route(1, 254, 33, Ip("169.254.50.0"), 0, 3)       // impossible prefix
        .Route(1, 254, 24, Ip("169.254.60.0"), 0, 3, AF_INET6);
    std::vector<RouteRecord> routes;
    EXPECT_EQ(GxImp::DecodeRouteDump(dump.Bytes().data(), dump.Bytes().size(), 1, NameOf, &routes),
              GxImp::RouteDumpProgress::MoreToCome);
    ASSERT_EQ(routes.size(), 3u);
    EXPECT_EQ(routes[0].destination, Ip("169.254.0.0"));
    EXPECT_EQ(routes[0].prefixLength, 16);
    EXPECT_EQ(routes[0].interfaceName, "eth3");
    EXPECT_EQ(routes[1].destination, 0u);
    EXPECT_EQ(routes[1].gateway, Ip("169.254.10.2"));
    // An index NameOf cannot name is still kept, under the name "Unknown".
    EXPECT_EQ(routes[2].interfaceName, "Unknown");
}

TEST(RouteDump, EndAndErrorMessagesEndTheDump) {
    DumpBuilder done;
    // The route after the type 3 message is never decoded, leaving one route.
    done.Route(1, 254, 16, Ip("169.254.0.0"), 0, 3).Message(3, 1, {0, 0, 0, 0}).Route(1, 254, 8, Ip("10.0.0.0"), 0, 3);
    std::vector<RouteRecord> routes;
    EXPECT_EQ(GxImp::DecodeRouteDump(done.Bytes().data(), done.Bytes().size(), 1, NameOf, &routes),
              GxImp::RouteDumpProgress::Done);
    EXPECT_EQ(routes.size(), 1u);

    DumpBuilder error;
    // A type 2 message fails the whole dump, whatever its body holds.
    error.Message(2, 1, std::vector<uint8_t>(20, 0xFF));
    EXPECT_EQ(GxImp::DecodeRouteDump(error.Bytes().data(), error.Bytes().size(), 1, NameOf, &routes),
              GxImp::RouteDumpProgress::Failed);
}

TEST(RouteDump, LengthsThatDoNotFitAreRefused) {
    const uint32_t index = 3;
    std::vector<uint8_t> overlongAttribute(12, 0);
    overlongAttribute[0] = AF_INET;
    overlongAttribute[4] = 254;
    // The attribute claims 200 bytes, though the message body holds only 20.
    DumpBuilder::Attribute(overlongAttribute, 4, &index, 4, 200);
    std::vector<uint8_t> shortAttribute(12, 0);
    shortAttribute[0] = AF_INET;
    shortAttribute[4] = 254;
    // A declared length of 3 is shorter than the 4-byte attribute header itself.
    DumpBuilder::Attribute(shortAttribute, 4, &index, 4, 3);

    const struct {
        const char* name;
        uint16_t type;
        std::vector<uint8_t> body;
        int32_t lengthAdjustment;
    } cases[] = {
        {"message longer than the datagram", 24, std::vector<uint8_t>(12, 0), 64},
        {"message shorter than its header", 24, std::vector<uint8_t>(12, 0), -20},
        {"route body shorter than the route header", 24, std::vector<uint8_t>(8, 0), 0},
        {"attribute longer than the message", 24, overlongAttribute, 0},
        {"attribute shorter than its header", 24, shortAttribute, 0},
    };
    for (const auto& c : cases) {
        DumpBuilder dump;
        dump.Message(c.type, 1, c.body, c.lengthAdjustment);
        std::vector<RouteRecord> routes;
        EXPECT_EQ(GxImp::DecodeRouteDump(dump.Bytes().data(), dump.Bytes().size(), 1, NameOf, &routes),
                  GxImp::RouteDumpProgress::Failed)
            << c.name;
        EXPECT_TRUE(routes.empty()) << c.name;
    }
    // A tail too short for a header is no message at all.
    const uint8_t tail[15] = {};
    std::vector<RouteRecord> routes;
    // Fifteen bytes cannot hold the 16-byte header, so they are skipped as if more data were still
    // to come.
    EXPECT_EQ(GxImp::DecodeRouteDump(tail, sizeof tail, 1, NameOf, &routes), GxImp::RouteDumpProgress::MoreToCome);
    EXPECT_TRUE(routes.empty());
}

TEST(ReceiveBufferLimit, ReadsTheSystemLimitFile) {
    gx_test::TempDirectory root;
    const struct {
        const char* content;
        GxStatus status;
        uint64_t bytes;
    } cases[] = {
        {"212992\n", GX_S_OK, 212992},
        {"4194304", GX_S_OK, 4194304},
        {"-1\n", GX_E_INTERNAL, 0},
        {"many\n", GX_E_INTERNAL, 0},
    };
    for (const auto& c : cases) {
        // The same file is overwritten each time, and a value without a trailing newline is still
        // read.
        root.Write("rmem_max", c.content);
        uint64_t bytes = 77;
        EXPECT_EQ(GxImp::ReadReceiveBufferMax(&bytes, root.Path() + "/rmem_max"), c.status) << c.content;
        EXPECT_EQ(bytes, c.bytes) << c.content;
    }
    uint64_t bytes = 77;
    EXPECT_EQ(GxImp::ReadReceiveBufferMax(&bytes, root.Path() + "/absent"), GX_E_INVALID_PARAMETER);
    // Without a path the real system file is read, so this check depends on the host.
    EXPECT_EQ(GxImp::ReadReceiveBufferMax(&bytes), GX_S_OK);
    EXPECT_GT(bytes, 0u);
}

}  // namespace

// A speed wider than 32 bits is stored as 0xFFFFFFFF: 40000 Mb/s is 5000000000 bytes per second,
// past 4294967295, while 1000 Mb/s (125000000) fits unchanged.
TEST(LinkSpeedField, FasterLinksThanA32BitFieldHoldsReadAsItsLargestValue) {
    EXPECT_EQ(GxImp::LinkSpeedField(0), 0u);
    EXPECT_EQ(GxImp::LinkSpeedField(1000 * GxImp::kBytesPerSecondPerMbit), 125000000u);
    EXPECT_EQ(GxImp::LinkSpeedField(0xFFFFFFFFu), 0xFFFFFFFFu);
    EXPECT_EQ(GxImp::LinkSpeedField(40000 * GxImp::kBytesPerSecondPerMbit), 0xFFFFFFFFu);
}
