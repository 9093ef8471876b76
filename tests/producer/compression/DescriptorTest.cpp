/*
 * Tests how a CDecompressor accepts, refuses, stores and reports compression descriptors.
 * Descriptors are built with the Descriptor test helper, usually a valid two-table one with one
 * field changed, and then serialized. The refusal cases check the exception class and the exact
 * message, and check that the decompressor keeps its previous descriptor. They also check that the
 * constructor refuses the same bytes with the same text. Further tests cover nibble expansion of
 * table entries, the four-byte descriptor hash, the size-query pattern of the getters, copy and
 * compare semantics, and the decompressed payload size arithmetic.
 */
#include "CompressionTestImages.h"

#include "compression/CompressionDescriptor.h"
#include "compression/CompressionExceptions.h"
#include "compression/Decompressor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

using namespace compression_test;
using Compression::CDecompressor;

// The valid base descriptor; its 8-bit shape means each table has 256 entries.
Descriptor TwoTables() {
    Descriptor d;
    d.shape = {8, 10, 2, 2, 4};
    d.tables = {UniformTable(d.shape), UniformTable(d.shape)};
    return d;
}

// Which of the two exception classes a refused descriptor must raise.
enum class Kind { Argument, Runtime };

struct DescriptorCase {
    const char* name;
    // A factory rather than stored bytes, so each case builds its descriptor when the test runs.
    std::function<std::vector<uint8_t>()> bytes;
    Kind kind;
    const char* text;
};

void PrintTo(const DescriptorCase& c, std::ostream* os) { *os << c.name; }

// Applies one change to a fresh valid descriptor, so a case differs from TwoTables only where its
// lambda says.
std::vector<uint8_t> With(const std::function<void(Descriptor&)>& change) {
    Descriptor d = TwoTables();
    change(d);
    return d.Serialize();
}

class RefusedDescriptor : public ::testing::TestWithParam<DescriptorCase> {};

// A good descriptor is installed first, so the test can show that a refused Set leaves it in place
// instead of clearing it.
TEST_P(RefusedDescriptor, LeavesTheDecompressorAsItWas) {
    const DescriptorCase& c = GetParam();
    const std::vector<uint8_t> good = TwoTables().Serialize();
    CDecompressor decompressor(good.data(), good.size());
    const std::vector<uint8_t> bytes = c.bytes();
    try {
        decompressor.SetCompressionDescriptor(bytes.data(), bytes.size());
        FAIL() << "accepted";
    } catch (const Compression::InvalidArgumentException& e) {
        EXPECT_EQ(Kind::Argument, c.kind);
        EXPECT_STREQ(c.text, e.what());
    } catch (const Compression::RuntimeException& e) {
        EXPECT_EQ(Kind::Runtime, c.kind);
        EXPECT_STREQ(c.text, e.what());
    }
    // Equality compares descriptor bytes, so this holds only if the earlier descriptor was kept
    // intact.
    EXPECT_TRUE(decompressor == CDecompressor(good.data(), good.size()));
    // Nor does a decompressor built from it exist.
    try {
        // The constructor must refuse the same bytes with the same message, so no decompressor
        // built from a bad descriptor can exist.
        CDecompressor built(bytes.data(), bytes.size());
        FAIL() << "built";
    } catch (const Compression::Exception& e) {
        EXPECT_STREQ(c.text, e.what());
    }
}

// The message alone does not give the class: "Invalid compression descriptor size passed." is a
// RuntimeException for short bytes here, but an InvalidArgumentException for a zero size in
// DescriptorArguments.
INSTANTIATE_TEST_SUITE_P(
    Descriptors, RefusedDescriptor,
    ::testing::Values(
        DescriptorCase{"ThreeBytes", [] { return std::vector<uint8_t>{1, 0, 1}; }, Kind::Runtime,
                       "Invalid compression descriptor size passed."},
        DescriptorCase{"TypeTwo", [] { return With([](Descriptor& d) { d.type = 2; }); }, Kind::Runtime,
                       "Incompatible compression descriptor passed."},
        DescriptorCase{"VersionTwo", [] { return With([](Descriptor& d) { d.version = 2; }); }, Kind::Runtime,
                       "Compression descriptor contains unknown data."},
        DescriptorCase{"HeaderCut", [] { return std::vector<uint8_t>{1, 0, 1, 0, 1, 0, 0, 0, 8, 0}; }, Kind::Runtime,
                       "Invalid compression descriptor size passed."},
        DescriptorCase{"MethodTwo", [] { return With([](Descriptor& d) { d.method = 2; }); }, Kind::Runtime,
                       "Incompatible compression descriptor passed."},
        // Refused for the count before the missing table bytes are noticed.
        DescriptorCase{"SeventeenTables", [] { return With([](Descriptor& d) { d.tableCountOverride = 17; }); },
                       Kind::Runtime, "Incompatible number of coding tables found."},
        DescriptorCase{"TablesCut",  // 275 of the 276 bytes two 8-bit tables need
                       [] {
                           // The first table byte sits at offset 20, as the nibble test shows.
                           // Each 8-bit table packs 256 four-bit entries into 128 bytes, so the
                           // full descriptor is 20 + 2 × 128 = 276 bytes.
                           std::vector<uint8_t> b = TwoTables().Serialize();
                           b.pop_back();
                           return b;
                       },
                       Kind::Runtime, "Invalid compression descriptor size passed."},
        DescriptorCase{"AbsurdSymbolBits",
                       [] { return With([](Descriptor& d) { d.shape.symbolBits = 0xFFFF; }); }, Kind::Runtime,
                       "Invalid compression descriptor size passed."},
        DescriptorCase{"NineSymbolBits",
                       [] {
                           // The single table is sized for nine bits, so the bytes are complete
                           // and the refusal comes from the symbol width itself, as an argument
                           // error.
                           return With([](Descriptor& d) {
                               d.shape.symbolBits = 9;
                               d.tables.clear();
                               d.tables.push_back(TableExponents(512, 1));
                           });
                       },
                       Kind::Argument, "Unsupported configuration passed."},
        DescriptorCase{"ZeroSymbolBits", [] { return With([](Descriptor& d) { d.shape.symbolBits = 0; }); },
                       Kind::Argument, "Unsupported configuration passed."},
        DescriptorCase{"NoTables", [] { return With([](Descriptor& d) { d.tables.clear(); }); }, Kind::Argument,
                       "Invalid number of coding tables passed."},
        DescriptorCase{"MoreTablesThanRegions",
                       [] {
                           // One row with three tables gives more tables than regions.
                           return With([](Descriptor& d) {
                               d.shape.rows = 1;
                               d.tables.push_back(d.tables[0]);
                           });
                       },
                       Kind::Argument, "Invalid number of coding tables passed."},
        DescriptorCase{"NoColumns", [] { return With([](Descriptor& d) { d.shape.columns = 0; }); }, Kind::Argument,
                       "Invalid number of columns passed."},
        DescriptorCase{"TableSumWrong", [] { return With([](Descriptor& d) { d.tables[1][7] = 3; }); },
                       Kind::Runtime, "Invalid coding table entries found."}),
    [](const ::testing::TestParamInfo<DescriptorCase>& info) { return std::string(info.param.name); });

// Both a null pointer with a nonzero size and a real pointer with zero size are argument errors.
// Neither installs anything.
TEST(DescriptorArguments, AreInvalidArguments) {
    CDecompressor decompressor;
    const uint8_t byte = 1;
    try {
        decompressor.SetCompressionDescriptor(nullptr, 20);
        FAIL();
    } catch (const Compression::InvalidArgumentException& e) {
        EXPECT_STREQ("No compression descriptor passed.", e.what());
    }
    try {
        decompressor.SetCompressionDescriptor(&byte, 0);
        FAIL();
    } catch (const Compression::InvalidArgumentException& e) {
        EXPECT_STREQ("Invalid compression descriptor size passed.", e.what());
    }
    EXPECT_FALSE(decompressor.HasCompressionDescriptor());
}

// Entries are packed two per byte, high nibble first: entries 3 and 1 give byte 0x31. Each nibble
// n expands to 1 << n, so 3 becomes 8 and 1 becomes 2. The uniform table's last entry comes out as
// 4. The two trailing bytes add no table.
TEST(DescriptorTables, ExpandHighNibbleFirstAndIgnoreTrailingBytes) {
    Descriptor d = TwoTables();
    d.tables[0][0] = 3;
    d.tables[0][1] = 1;
    d.trailing = {0xDE, 0xAD};
    const std::vector<uint8_t> bytes = d.Serialize();
    EXPECT_EQ(0x31, bytes[20]);
    const Compression::DescriptorContents contents = Compression::ParseCompressionDescriptor(bytes.data(), bytes.size());
    ASSERT_EQ(2u, contents.tables.size());
    EXPECT_EQ(8, contents.tables[0][0]);
    EXPECT_EQ(2, contents.tables[0][1]);
    EXPECT_EQ(4, contents.tables[1][255]);
}

// A null output pointer only reports the four-byte size. A size of 3 is refused, and with 4 the
// hash of "abc" must equal this fixed value.
TEST(DescriptorHash, FoldsTheShaOneWordsOfTheWholeBlock) {
    const char abc[] = "abc";
    uint32_t hash = 0;
    size_t size = 0;
    CDecompressor::ComputeDescriptorHash(nullptr, &size, abc, 3);
    EXPECT_EQ(4u, size);
    size = 3;
    EXPECT_THROW(CDecompressor::ComputeDescriptorHash(&hash, &size, abc, 3), Compression::InvalidArgumentException);
    size = 4;
    CDecompressor::ComputeDescriptorHash(&hash, &size, abc, 3);
    EXPECT_EQ(0xDC8021B0u, hash);

    Descriptor d = TwoTables();
    d.trailing = {1, 2, 3};
    const std::vector<uint8_t> bytes = d.Serialize();
    const CDecompressor decompressor(bytes.data(), bytes.size());
    uint8_t stored[8] = {};
    size = sizeof stored;
    decompressor.GetCompressionDescriptorHash(stored, &size);
    ASSERT_EQ(4u, size);
    // The stored hash covers the whole serialized block, trailing bytes included, not only the
    // parsed part.
    const uint32_t expected = DescriptorHash(bytes);  // trailing bytes included
    // Compared with memcmp, so the four stored bytes follow the host's in-memory layout of the
    // uint32_t.
    EXPECT_EQ(0, std::memcmp(stored, &expected, 4));
}

// A missing size pointer is reported before a missing descriptor. Without a descriptor, even a
// hash size query with a null buffer is refused. With one, a null buffer returns the needed size,
// and a size one byte short is refused.
TEST(DescriptorGetters, FollowTheSizeQueryPattern) {
    const std::vector<uint8_t> bytes = TwoTables().Serialize();
    CDecompressor empty;
    size_t size = 100;
    uint8_t buffer[300];
    const std::vector<std::pair<std::function<void()>, const char*>> failures = {
        {[&] { empty.GetCompressionDescriptor(buffer, nullptr); }, "No compression descriptor size passed."},
        {[&] { empty.GetCompressionDescriptorHash(buffer, nullptr); }, "No hash size passed."},
        {[&] { empty.GetCompressionDescriptor(buffer, &size); }, "Decompressor does not have a compression descriptor."},
        {[&] { empty.GetCompressionDescriptorHash(nullptr, &size); },
         "Decompressor does not have a compression descriptor."},
    };
    // ADD_FAILURE rather than FAIL, so one getter that wrongly succeeds does not skip the rest of
    // the list.
    for (const auto& f : failures) {
        try {
            f.first();
            ADD_FAILURE() << f.second;
        } catch (const Compression::Exception& e) {
            EXPECT_STREQ(f.second, e.what());
        }
    }

    const CDecompressor decompressor(bytes.data(), bytes.size());
    size = 0;
    decompressor.GetCompressionDescriptor(nullptr, &size);
    EXPECT_EQ(bytes.size(), size);
    size = bytes.size() - 1;
    EXPECT_THROW(decompressor.GetCompressionDescriptor(buffer, &size), Compression::InvalidArgumentException);
    size = sizeof buffer;
    decompressor.GetCompressionDescriptor(buffer, &size);
    // The size written back after a successful copy is the descriptor's own length, not the
    // 300-byte buffer.
    EXPECT_EQ(bytes, std::vector<uint8_t>(buffer, buffer + size));
    size = 0;
    decompressor.GetCompressionDescriptorHash(nullptr, &size);
    EXPECT_EQ(4u, size);
    size = 3;
    try {
        decompressor.GetCompressionDescriptorHash(buffer, &size);
        FAIL();
    } catch (const Compression::InvalidArgumentException& e) {
        EXPECT_STREQ("Insufficient hash size passed.", e.what());
    }
}

// Copies compare equal to their source, and resetting a copy leaves the source's descriptor alone.
// Two empty decompressors compare equal. A single extra trailing byte makes otherwise identical
// descriptors unequal.
TEST(DecompressorObject, CopiesShareTheDescriptorAndCompareByItsBytes) {
    const std::vector<uint8_t> bytes = TwoTables().Serialize();
    const CDecompressor a(bytes.data(), bytes.size());
    const CDecompressor b(bytes.data(), bytes.size());
    EXPECT_TRUE(a == b);
    CDecompressor copy(a);
    EXPECT_TRUE(copy == a);
    EXPECT_TRUE(copy.HasCompressionDescriptor());
    CDecompressor empty;
    EXPECT_FALSE(empty == a);
    EXPECT_TRUE(empty == CDecompressor());
    empty = a;
    EXPECT_TRUE(empty == a);
    copy.Reset();
    EXPECT_FALSE(copy.HasCompressionDescriptor());
    EXPECT_TRUE(a.HasCompressionDescriptor());
    // Assigning a decompressor to itself must leave its state unchanged; here it stays empty.
    const CDecompressor& itself = copy;
    copy = itself;
    EXPECT_FALSE(copy.HasCompressionDescriptor());
    Descriptor other = TwoTables();
    other.trailing = {0};
    const std::vector<uint8_t> otherBytes = other.Serialize();
    EXPECT_FALSE(CDecompressor(otherBytes.data(), otherBytes.size()) == a);
}

// The image size is rounded up to a multiple of four, then 48 bytes and the second argument are
// added: 1001 → 1004 + 48 = 1052; 1000 + 20 + 48 = 1068; 307200 + 48 = 307248. A size near
// SIZE_MAX that would overflow is refused.
TEST(DecompressedPayloadSize, PadsTheImageToFourAndAddsTheTrailers) {
    EXPECT_EQ(1052u, CDecompressor::ComputeDecompressedPayloadSize(1001, 0));
    EXPECT_EQ(1068u, CDecompressor::ComputeDecompressedPayloadSize(1000, 20));
    EXPECT_EQ(307248u, CDecompressor::ComputeDecompressedPayloadSize(640 * 480, 0));
    EXPECT_THROW(CDecompressor::ComputeDecompressedPayloadSize(SIZE_MAX - 10, 0), Compression::InvalidArgumentException);
}

}  // namespace
