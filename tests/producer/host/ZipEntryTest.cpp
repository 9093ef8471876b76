/*
 * Tests the ProducerHost ZIP entry functions IsZipEntry, GetZipEntryInfo and InflateZipEntry
 * against local file headers serialized by host_test::ZipEntry. Each case starts from one good
 * deflated entry and changes a single field or cuts the bytes short. The header checks must agree
 * across all three functions: an entry IsZipEntry refuses gets 0 from GetZipEntryInfo and from
 * InflateZipEntry. On success, the size results count a terminating zero byte, so the expected
 * values are the document size plus one.
 */
#include "host/ZipEntry.h"

#include "ZipBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using host_test::ZipEntry;
using namespace ProducerHost;

// Two hundred near-identical IntReg lines give a document that deflates well, so its compressed
// and uncompressed sizes differ.
const std::string kDocument = [] {
    std::string text = "<?xml version=\"1.0\"?>\n<RegisterDescription>\n";
    for (int i = 0; i < 200; ++i)
        text += "  <IntReg Name=\"R" + std::to_string(i) + "\"><Address>" + std::to_string(i * 4) + "</Address></IntReg>\n";
    return text + "</RegisterDescription>\n";
}();

// The vector is taken by value, so the caller's bytes stay whole and only this copy is cut to the
// given length.
std::vector<uint8_t> Truncated(std::vector<uint8_t> bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

struct HeaderCase {
    const char* name;
    std::vector<uint8_t> bytes;
    bool accepted;
};

TEST(ZipEntry, HeaderChecksRefuseAnythingButACompleteDeflatedEntry) {
    const ZipEntry good = ZipEntry::Deflated(kDocument);
    const size_t goodSize = good.bytes().size();
    // Copies the good entry, applies one change and serializes it, so each case differs from the
    // good one in just that field.
    auto with = [&](auto change) {
        ZipEntry entry = good;
        change(entry);
        return entry.bytes();
    };
    // The fixed header is 30 bytes (4 signature, five 2-byte fields, three 4-byte fields, two
    // 2-byte lengths). So 29 bytes is one short of it, 30 + name size - 1 cuts the last name byte,
    // and 30 + 10 + 39 keeps the 10-byte name but only 39 of the 40 extra bytes the header
    // announces.
    const HeaderCase cases[] = {
        {"deflated", good.bytes(), true},
        {"flag bits 0 and 1", with([](ZipEntry& e) { e.flags = 0x3; }), true},
        {"version 4.5", with([](ZipEntry& e) { e.version = 45; }), true},
        {"with an extra field", with([](ZipEntry& e) { e.extra = std::string(12, 'x'); }), true},
        {"at the size cap", with([](ZipEntry& e) { e.uncompressedSize = kMaxZipEntrySize; }), true},
        {"stored", with([](ZipEntry& e) { e.method = 0; }), false},
        {"data descriptor", with([](ZipEntry& e) { e.flags = 0x8; }), false},
        {"version 1.0", with([](ZipEntry& e) { e.version = 10; }), false},
        {"central directory signature", with([](ZipEntry& e) { e.signature = 0x02014B50; }), false},
        {"29 bytes", Truncated(good.bytes(), 29), false},
        {"name beyond the bytes", Truncated(good.bytes(), 30 + good.name.size() - 1), false},
        {"extra length lying", Truncated(with([](ZipEntry& e) { e.extra = std::string(40, 'x'); }), 30 + 10 + 39), false},
        {"compressed data cut", Truncated(good.bytes(), goodSize - 1), false},
        {"compressed size lying", with([](ZipEntry& e) { e.compressedSize += 1; }), false},
        {"compressed size 4 GiB", with([](ZipEntry& e) { e.compressedSize = 0xFFFFFFFF; }), false},
        {"uncompressed size beyond the cap", with([](ZipEntry& e) { e.uncompressedSize = kMaxZipEntrySize + 1; }), false},
        {"uncompressed size 4 GiB", with([](ZipEntry& e) { e.uncompressedSize = 0xFFFFFFFF; }), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsZipEntry(c.bytes.data(), c.bytes.size()), c.accepted);
        uint32_t required = 0;
        const uint32_t info = GetZipEntryInfo(c.bytes.data(), c.bytes.size(), nullptr, 0, &required);
        EXPECT_EQ(info != 0, c.accepted);
        if (!c.accepted) {
            // One byte more than the document leaves room for the data and its zero, so a 0 here
            // comes from the refused header and not from a lack of space.
            std::vector<uint8_t> output(kDocument.size() + 1);
            EXPECT_EQ(InflateZipEntry(c.bytes.data(), c.bytes.size(), output.data(), output.size()), 0u);
        }
    }
    // A null pointer must be refused even when the size would fit a whole entry.
    EXPECT_FALSE(IsZipEntry(nullptr, goodSize));
    EXPECT_EQ(GetZipEntryInfo(nullptr, goodSize, nullptr, 0, nullptr), 0u);
}

TEST(ZipEntry, InfoReportsNameAndRequiredSize) {
    const std::vector<uint8_t> bytes = ZipEntry::Deflated(kDocument).bytes();
    char name[16];
    std::memset(name, '#', sizeof name);
    uint32_t required = 0;
    // 11 is the ten characters of "camera.xml" plus the terminating zero.
    EXPECT_EQ(GetZipEntryInfo(bytes.data(), bytes.size(), name, sizeof name, &required), 11u);
    EXPECT_STREQ(name, "camera.xml");
    // The required size also counts the terminating zero: document size + 1.
    EXPECT_EQ(required, kDocument.size() + 1);

    // A name as long as the capacity leaves the buffer as it was.
    char tooSmall[10];
    std::memset(tooSmall, '#', sizeof tooSmall);
    // The required pointer may be null; the name length plus zero is still returned.
    EXPECT_EQ(GetZipEntryInfo(bytes.data(), bytes.size(), tooSmall, sizeof tooSmall, nullptr), 11u);
    EXPECT_EQ(std::string(tooSmall, sizeof tooSmall), std::string(10, '#'));
}

struct InflateCase {
    const char* name;
    ZipEntry entry;
    size_t capacity;
    // The expected return value: the bytes written including the zero, or 0 on failure.
    uint32_t result;
    // An empty string means the output buffer is not compared.
    std::string output;  // the whole output afterwards, when inflated
};

TEST(ZipEntry, InflatesIntoTheOutputWithATerminatingZero) {
    const ZipEntry good = ZipEntry::Deflated(kDocument);
    const uint32_t size = static_cast<uint32_t>(kDocument.size());
    ZipEntry declaresMore = good;
    declaresMore.uncompressedSize = size + 8;
    ZipEntry declaresLess = good;
    declaresLess.uncompressedSize = size - 8;
    ZipEntry corrupt = good;
    corrupt.data[0] = static_cast<char>(0xFF);  // block type 3: reserved, never valid
    // Deflating an empty text gives an entry whose only output is the terminating zero.
    ZipEntry empty = ZipEntry::Deflated("");

    // With declaresMore the capacity size + 9 is the declared size plus one and the result is the
    // real size + 1. With declaresLess the capacity size - 7 is again the declared size plus one,
    // but the data does not fit and the result is 0.
    const InflateCase cases[] = {
        {"exact", good, size + 1, size + 1, kDocument + '\0'},
        {"larger output", good, size + 100, size + 1, kDocument + std::string(100, '\0')},
        {"no room for the zero byte", good, size, 0, ""},
        {"declared size larger than the data", declaresMore, size + 9, size + 1, kDocument + std::string(9, '\0')},
        {"declared size smaller than the data", declaresLess, size - 7, 0, ""},
        {"corrupt deflate stream", corrupt, size + 1, 0, ""},
        {"empty entry", empty, 1, 1, std::string(1, '\0')},
        {"output smaller than declared", good, size - 1, size + 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = c.entry.bytes();
        std::vector<uint8_t> output(c.capacity, 0);
        EXPECT_EQ(InflateZipEntry(bytes.data(), bytes.size(), output.data(), output.size()), c.result);
        if (!c.output.empty()) {
            EXPECT_EQ(std::string(output.begin(), output.end()), c.output);
        }
    }
    const std::vector<uint8_t> bytes = good.bytes();
    // A null output with zero capacity reports the size needed, document size + 1.
    EXPECT_EQ(InflateZipEntry(bytes.data(), bytes.size(), nullptr, 0), size + 1);
}

}  // namespace
