// The swiss-knife formula language and the ZIP reader of GenApi documents.
#include <GenApi/xml/Formula.h>
#include <GenApi/xml/ZipDocument.h>
#include <GenICam/GCException.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {

using GenApi::xml::Formula;
using GenApi::xml::kMaxDocumentBytes;
using GenApi::xml::UnzipFirstFile;

TEST(Formula, EvaluatesOperatorsByPrecedenceAndFunctions) {
    const std::map<std::string, double> variables{{"A", 6}, {"B", 4}, {"W", 640}, {"SEL", 2}};
    // map::at throws for a name the table lacks, so every case uses only A, B, W and SEL.
    const auto lookup = [&](const std::string& name) { return variables.at(name); };
    struct Case {
        const char* text;
        double expected;
    };
    // The cases pin precedence and grouping: 2**3**2 is 2**9 = 512, so ** groups to the right;
    // A-B-1 is (6-4)-1 = 1, so - groups to the left; A^B is 6 xor 4 = 2, not a power; = and <>
    // compare and give 1 or 0; nested ?: groups to the right.
    const Case cases[] = {
        {"A+B*2", 14},
        {"(A+B)*2", 20},
        {"A-B-1", 1},
        {"2**3**2", 512},
        {"-A+B", -2},
        {"A%B", 2},
        {"A&B|1", 5},
        {"A^B", 2},
        {"~0", -1},
        {"1<<4>>2", 4},
        {"A=6", 1},
        {"A<>6", 0},
        {"A<=B || B<A", 1},
        {"A>B && !0", 1},
        {"SEL=2 ? W/2 : W", 320},
        {"SEL=1 ? 1 : SEL=2 ? 2 : 3", 2},
        {"0x10 + 0X0F", 31},
        {"1.5e1", 15},
        {"ABS(NEG(3))", 3},
        {"ROUND(2.346, 2)", 2.35},
        {"TRUNC(-2.7) + FLOOR(2.7) + CEIL(2.1)", 3},
        {"SGN(-5) + SQRT(16)", 3},
        {"ROUND(PI*1000)", 3142},
        {"LG(1000) + LN(E)", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_NEAR(Formula(c.text).Evaluate(lookup), c.expected, 1e-9);
    }
    // Variables lists each name once, though A occurs twice.
    EXPECT_EQ(Formula("A+B*A").Variables(), (std::vector<std::string>{"A", "B"}));
}

TEST(Formula, RefusesBadTextAndFailsCleanlyOnDivisionByZero) {
    // Each text fails at construction, before any evaluation: empty input, a dangling operator,
    // unbalanced parentheses, an unknown function, a missing argument, ?: without its colon, two
    // adjacent operands and an unknown character.
    for (const char* bad : {"", "1+", "(1", "1)", "FOO(1)", "ROUND()", "1 ? 2", "A B", "$"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(Formula{bad}, GenICam::InvalidArgumentException);
    }
    EXPECT_THROW(Formula(std::string(5000, '(') + "1" + std::string(5000, ')')), GenICam::InvalidArgumentException)
        << "nesting is bounded";
    const auto none = [](const std::string&) { return 0.0; };
    EXPECT_THROW(Formula("1/0").Evaluate(none), GenICam::RuntimeException);
    EXPECT_THROW(Formula("1%X").Evaluate(none), GenICam::RuntimeException);
    // INT64_MIN % -1 overflows in plain int64 arithmetic, yet the formula must give 0.
    EXPECT_EQ(Formula("-9223372036854775808 % -1").Evaluate(none), 0);
}

// A one-file archive written field by field, stored or deflated.
std::vector<uint8_t> Zip(const std::string& content, bool deflated, bool dataDescriptor = false) {
    std::string payload = content;
    if (deflated) {
        z_stream stream{};
        // Negative window bits make zlib write raw deflate data with no zlib header or trailer,
        // which is the form a ZIP entry stores.
        deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        // deflateBound sizes the buffer so that one Z_FINISH call compresses everything; the
        // resize then keeps only the bytes produced.
        payload.assign(deflateBound(&stream, content.size()), '\0');
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
        stream.avail_in = static_cast<uInt>(content.size());
        stream.next_out = reinterpret_cast<Bytef*>(payload.data());
        stream.avail_out = static_cast<uInt>(payload.size());
        deflate(&stream, Z_FINISH);
        payload.resize(stream.total_out);
        deflateEnd(&stream);
    }
    std::vector<uint8_t> out;
    // ZIP fields are little-endian, so u16 writes the low byte first and u32 the low half first.
    const auto u16 = [&](uint32_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    const auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    const std::string name = "doc.xml";
    // Local file header fields in order: signature, version needed, flags (bit 3, value 8, defers
    // the sizes to a data descriptor), method (0 stored, 8 deflate), zeroed time and date, CRC-32
    // of the uncompressed text, compressed size, uncompressed size, name length and extra length;
    // the name and data follow at offset 30.
    u32(0x04034B50);
    u16(20);
    u16(dataDescriptor ? 8 : 0);
    u16(deflated ? 8 : 0);
    u16(0);
    u16(0);
    u32(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size()))));
    // With a data descriptor both sizes are written as 0, so the reader must find the end from the
    // deflate stream itself.
    u32(dataDescriptor ? 0 : static_cast<uint32_t>(payload.size()));
    u32(dataDescriptor ? 0 : static_cast<uint32_t>(content.size()));
    u16(static_cast<uint32_t>(name.size()));
    u16(0);
    out.insert(out.end(), name.begin(), name.end());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

TEST(ZipDocument, ReadsStoredAndDeflatedEntriesAndRefusesBrokenOnes) {
    const std::string document = "<RegisterDescription>" + std::string(5000, 'x') + "</RegisterDescription>";
    for (const bool deflated : {false, true}) {
        auto zip = Zip(document, deflated);
        zip.push_back(0);  // a port hands out a trailing NUL
        EXPECT_EQ(UnzipFirstFile(zip.data(), zip.size()), document);
    }
    const auto described = Zip(document, true, true);
    EXPECT_EQ(UnzipFirstFile(described.data(), described.size()), document);

    struct Broken {
        const char* label;
        std::vector<uint8_t> data;
    };
    auto truncated = Zip(document, true);
    // Halving the archive cuts the deflate stream before its end.
    truncated.resize(truncated.size() / 2);
    auto lying = Zip(document, false);
    // Bytes 18 and 19 are the low half of the compressed-size field at offset 18.
    lying[18] = 0xFF;  // compressed size far beyond the data
    lying[19] = 0xFF;
    auto huge = Zip(document, true);
    // Byte 25 is the top byte of the uncompressed-size field at offset 22, so the size becomes at
    // least 0x7F000000, above kMaxDocumentBytes.
    huge[25] = 0x7F;  // uncompressed size ~2 GB
    auto headerOnly = Zip(document, false);
    // 20 bytes end inside the compressed-size field.
    headerOnly.resize(20);
    auto method = Zip(document, false);
    // Byte 8 is the method field, and 12 is neither stored nor deflate.
    method[8] = 12;
    auto nameTooLong = Zip(document, false);
    // Bytes 26 and 27 set the name length to 65535, past the end of the data.
    nameTooLong[26] = 0xFF;
    nameTooLong[27] = 0xFF;
    const Broken broken[] = {
        {"not a zip", {'<', 'x', '>', 0}},
        {"header only", headerOnly},
        {"truncated deflate data", truncated},
        {"compressed size beyond the data", lying},
        {"size above the cap", huge},
        {"unknown method", method},
        {"name beyond the data", nameTooLong},
    };
    for (const auto& c : broken) {
        SCOPED_TRACE(c.label);
        EXPECT_THROW(UnzipFirstFile(c.data.data(), c.data.size()), GenICam::RuntimeException);
    }

    // Sizes left to a data descriptor: inflating stops at the size bound every reader shares.
    const auto endless = Zip(std::string(kMaxDocumentBytes + 1, ' '), true, true);
    try {
        UnzipFirstFile(endless.data(), endless.size());
        ADD_FAILURE() << "inflated";
    } catch (const GenICam::RuntimeException& e) {
        EXPECT_STREQ(e.GetDescription(), "The zipped document is larger than 16777216 bytes.");
    }
}

}  // namespace
