/*
 * Checks CANSDecoder and CDecompressor against images produced by the compression_test encoder
 * helpers. DecoderInput turns an encoded case into the decoder's CodingParameters and
 * EncodedImage. Round trips decode with the core the parameters select and with the generic core,
 * then again through the descriptor and payload path. Further suites tie construction and decode
 * checks to exact exception classes and messages, and show that argument errors leave the output
 * untouched. They also show that damaged word or state streams raise runtime errors in both cores.
 */
#include "CompressionTestImages.h"

#include "compression/ANSDecoder.h"
#include "compression/CompressionExceptions.h"
#include "compression/Decompressor.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using namespace compression_test;
using Compression::CANSDecoder;
using Compression::CodingParameters;
using Compression::DecodedImage;
using Compression::EncodedImage;

constexpr uint32_t kMono8 = 0x01080001, kMono10 = 0x01100003, kMono12 = 0x01100005, kRGB8 = 0x02180014,
                   kYCbCr422 = 0x0210003B, kBayerRG12 = 0x01100011;

// The decoder's inputs, laid out from the encoder's pieces.
struct DecoderInput {
    // Each table's frequencies: 2 raised to each exponent the descriptor stores.
    std::vector<std::vector<uint16_t>> frequencies;
    // Pointers into frequencies, the form CodingParameters takes. DecoderInput points into its own
    // members, so a copy would still refer to the source's buffers.
    std::vector<const uint16_t*> tablePointers;
    CodingParameters parameters;
    std::vector<uint8_t> words, states;
    std::vector<uint64_t> mapping;
    EncodedImage encoded;
    size_t imageBytes = 0;

    explicit DecoderInput(const EncodedImageCase& c) {
        for (const TableExponents& table : c.descriptor.tables) {
            std::vector<uint16_t> f;
            for (uint8_t e : table)
                f.push_back(static_cast<uint16_t>(1u << e));
            frequencies.push_back(f);
        }
        for (const auto& f : frequencies)
            tablePointers.push_back(f.data());
        const CoderShape& s = c.descriptor.shape;
        // The shape fields fill symbol bits, range bits, columns, rows and multipliers in that
        // order, followed by the table count and array.
        parameters = CodingParameters{s.symbolBits, s.rangeBits, s.columns,  s.rows,
                                      s.multipliers, tablePointers.size(), tablePointers.data()};
        // Each 16-bit word is laid out low byte first, and each 32-bit state as four bytes from
        // the lowest.
        for (uint16_t w : c.chunk.words) {
            words.push_back(static_cast<uint8_t>(w));
            words.push_back(static_cast<uint8_t>(w >> 8));
        }
        for (uint32_t v : c.chunk.states)
            for (int shift = 0; shift < 32; shift += 8)
                states.push_back(static_cast<uint8_t>(v >> shift));
        mapping.assign(c.mapping.begin(), c.mapping.end());
        encoded.lineLength = c.image.LineLength();
        encoded.height = c.image.height;
        encoded.mappingTable = mapping.data();
        // The byte count of the words, taken before the two padding bytes are appended, so they
        // are not part of the size.
        encoded.encodedSize = words.size();
        words.resize(words.size() + 2);  // a stream pointer even when no word was written
        encoded.encoded = words.data();
        encoded.codingStates = states.data();
        // lastLines points into the case itself, so c must outlive this input.
        encoded.lastLines = c.chunk.lastLines.data();
        imageBytes = c.image.bytes.size();
    }
};

struct RoundTripCase {
    const char* name;
    CoderShape shape;
    uint32_t pixelFormat;
    uint32_t width, height;
    size_t tables;
    bool specialised;
};

void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTrip, DecodesToTheEncodedImageInEveryCore) {
    const RoundTripCase& p = GetParam();
    const EncodedImageCase c = EncodeCase(p.shape, p.pixelFormat, p.width, p.height, p.tables, 7);
    DecoderInput input(c);

    // IsSpecialised reports which core the parameters selected. The GenericCore tag forces the
    // generic core, so both cores are compared on the same input.
    const CANSDecoder chosen(input.parameters);
    EXPECT_EQ(p.specialised, chosen.IsSpecialised());
    const CANSDecoder generic(input.parameters, CANSDecoder::GenericCore{});
    EXPECT_FALSE(generic.IsSpecialised());
    for (const CANSDecoder* decoder : {&chosen, &generic}) {
        // Prefilled with 0xEE, so bytes the decoder skipped would differ from the image.
        std::vector<uint8_t> out(input.imageBytes, 0xEE);
        decoder->Decode(DecodedImage{out.size(), out.data()}, input.encoded);
        EXPECT_EQ(c.image.bytes, out) << (decoder == &chosen ? "chosen core" : "generic core");
    }

    // The same through the whole payload path, image bytes only.
    const Compression::CDecompressor decompressor(c.descriptorBytes.data(), c.descriptorBytes.size());
    const std::vector<uint8_t> payload = PayloadOf(c.chunk);
    std::vector<uint8_t> image(c.image.bytes.size());
    size_t size = image.size();
    decompressor.DecompressImage(image.data(), &size, payload.data(), payload.size());
    EXPECT_EQ(c.image.bytes.size(), size);
    EXPECT_EQ(c.image.bytes, image);
}

// Shapes read {symbol bits, range bits, columns, rows, multipliers}. Each listed table count lies
// between 1 and columns × rows, for example 6 tables for 6x1 and 16 for 4x4.
INSTANTIATE_TEST_SUITE_P(
    Cores, RoundTrip,
    ::testing::Values(
        // Every specialised configuration; widths that are not a multiple of K start each
        // line with a short group.
        RoundTripCase{"Mono8_6x1x4", {8, 10, 6, 1, 4}, kMono8, 30, 9, 6, true},
        RoundTripCase{"Mono8_2x2x4", {8, 10, 2, 2, 4}, kMono8, 37, 11, 4, true},
        RoundTripCase{"Mono8_2x1x4", {8, 10, 2, 1, 4}, kMono8, 64, 8, 2, true},
        RoundTripCase{"Mono8_4x1x4_OneTable", {8, 10, 4, 1, 4}, kMono8, 33, 6, 1, true},
        RoundTripCase{"Mono10_2x2x4", {10, 12, 2, 2, 4}, kMono10, 21, 9, 3, true},
        RoundTripCase{"Mono10_2x1x4", {10, 12, 2, 1, 4}, kMono10, 16, 5, 2, true},
        RoundTripCase{"Mono12_2x2x4", {12, 14, 2, 2, 4}, kMono12, 27, 10, 4, true},
        RoundTripCase{"BayerRG12_2x1x4", {12, 14, 2, 1, 4}, kBayerRG12, 9, 3, 2, true},
        RoundTripCase{"RGB8_6x1x4", {8, 10, 6, 1, 4}, kRGB8, 11, 5, 6, true},
        // The generic core.
        RoundTripCase{"Mono8_3x1x4", {8, 10, 3, 1, 4}, kMono8, 31, 7, 3, false},
        RoundTripCase{"Mono8_3x3x2_Range11", {8, 11, 3, 3, 2}, kMono8, 20, 13, 9, false},
        RoundTripCase{"Mono8_RangeEqualsSymbols", {8, 8, 5, 2, 3}, kMono8, 17, 6, 10, false},
        RoundTripCase{"Mono10_Range13", {10, 13, 2, 2, 4}, kMono10, 19, 8, 4, false},
        RoundTripCase{"Mono12_1x1x1_Range15", {12, 15, 1, 1, 1}, kMono12, 5, 4, 1, false},
        RoundTripCase{"YCbCr422_4x4x1", {8, 12, 4, 4, 1}, kYCbCr422, 10, 9, 16, false},
        RoundTripCase{"Mono8_SixteenRows", {8, 10, 1, 16, 3}, kMono8, 7, 40, 16, false},
        // Only the raw last lines: no words, every state untouched.
        RoundTripCase{"Mono8_HeightEqualsRows", {8, 10, 2, 2, 4}, kMono8, 12, 2, 4, true}),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

// Frequencies given directly, as a decoder user would.
struct Tables {
    std::vector<std::vector<uint16_t>> tables;
    std::vector<const uint16_t*> pointers;
    // Builds count tables of symbols entries each, all set to frequency; the pointers are taken
    // once the outer vector is complete.
    Tables(size_t count, size_t symbols, uint16_t frequency) : tables(count, std::vector<uint16_t>(symbols, frequency)) {
        for (auto& t : tables)
            pointers.push_back(t.data());
    }
};

template <typename E>
void ExpectThrow(const std::function<void()>& action, const char* text) {
    try {
        action();
        ADD_FAILURE() << "no exception, expected: " << text;
    } catch (const E& e) {
        EXPECT_STREQ(text, e.what());
    } catch (const Compression::Exception& e) {
        ADD_FAILURE() << "other exception class: " << e.what();
    }
}

enum class Kind { Argument, Runtime };

struct ConstructionCase {
    const char* name;
    CodingParameters parameters;  // tables filled in by the test unless `noTables`
    uint16_t frequency;           // of every symbol
    Kind kind;
    const char* text;
    bool noTables = false;
};

void PrintTo(const ConstructionCase& c, std::ostream* os) { *os << c.name; }

class Construction : public ::testing::TestWithParam<ConstructionCase> {};

TEST_P(Construction, RefusesWithTheMessageOfTheFirstFailingCheck) {
    const ConstructionCase& c = GetParam();
    // A table holds 2^symbolBits entries; above 16 bits a single entry is used instead. Sixteen
    // tables exceed every count the cases pass.
    const size_t symbols = c.parameters.symbolBits <= 16 ? size_t{1} << c.parameters.symbolBits : 1;
    Tables tables(16, symbols, c.frequency);
    CodingParameters parameters = c.parameters;
    // TableArrayMissing clears the array so the null-array check is reached.
    parameters.tables = c.noTables ? nullptr : tables.pointers.data();
    const auto build = [&] { CANSDecoder decoder(parameters); };
    if (c.kind == Kind::Argument)
        ExpectThrow<Compression::InvalidArgumentException>(build, c.text);
    else
        ExpectThrow<Compression::RuntimeException>(build, c.text);
}

// Where a later check is the target, the frequencies make the table sum fit the range, e.g. 256
// symbols × 4 = 1024 = 2^10. SumTooLarge doubles that to 2048.
INSTANTIATE_TEST_SUITE_P(
    Parameters, Construction,
    ::testing::Values(
        ConstructionCase{"NineSymbolBits", {9, 10, 2, 2, 4, 1, nullptr}, 2, Kind::Argument,
                         "Unsupported configuration passed."},
        ConstructionCase{"RangeBelowSymbols", {8, 7, 3, 1, 4, 1, nullptr}, 4, Kind::Argument,
                         "Invalid number of range bits passed."},
        ConstructionCase{"RangeAbove15", {10, 16, 3, 1, 4, 1, nullptr}, 64, Kind::Argument,
                         "Invalid number of range bits passed."},
        ConstructionCase{"NoColumns", {8, 10, 0, 1, 4, 1, nullptr}, 4, Kind::Argument,
                         "Invalid number of columns passed."},
        ConstructionCase{"NoRows", {8, 10, 3, 0, 4, 1, nullptr}, 4, Kind::Argument, "Invalid number of rows passed."},
        ConstructionCase{"NoMultipliers", {8, 10, 3, 1, 0, 1, nullptr}, 4, Kind::Argument,
                         "Invalid number of multipliers passed."},
        ConstructionCase{"ThreeTablesFor2x1", {8, 10, 2, 1, 4, 3, nullptr}, 4, Kind::Argument,
                         "Invalid number of coding tables passed."},
        ConstructionCase{"NoTablesCounted", {12, 14, 2, 2, 4, 0, nullptr}, 4, Kind::Argument,
                         "Invalid number of coding tables passed."},
        ConstructionCase{"TableArrayMissing", {8, 10, 2, 2, 4, 1, nullptr}, 4, Kind::Argument,
                         "No coding tables passed.", true},
        ConstructionCase{"SumTooLarge", {8, 10, 2, 2, 4, 1, nullptr}, 8, Kind::Runtime,
                         "Invalid coding table entries found."},
        // 1024 x 96 = 98304 would wrap to exactly 2^15 in 16 bits; summed exactly it is refused.
        ConstructionCase{"SumWrapsSixteenBits", {10, 15, 3, 1, 1, 1, nullptr}, 96, Kind::Runtime,
                         "Invalid coding table entries found."}),
    [](const ::testing::TestParamInfo<ConstructionCase>& info) { return std::string(info.param.name); });

TEST(Construction, ChecksEveryTable) {
    Tables tables(2, 256, 4);
    tables.tables[1][255] = 8;  // 255 x 4 + 8
    CodingParameters parameters{8, 10, 2, 2, 4, 2, tables.pointers.data()};
    // Only the second table is off, so the check must look past the first table.
    ExpectThrow<Compression::RuntimeException>([&] { CANSDecoder decoder(parameters); },
                                               "Invalid coding table entries found.");
    // A null entry in the table array is its own error, distinct from a bad sum.
    tables.pointers[1] = nullptr;
    ExpectThrow<Compression::RuntimeException>([&] { CANSDecoder decoder(parameters); },
                                               "Invalid coding table found.");
    // Two pointers to the same valid table are accepted, and the 2x2x4 shape with 8 symbol and 10
    // range bits takes a specialised core.
    tables.pointers[1] = tables.tables[0].data();
    EXPECT_TRUE(CANSDecoder(parameters).IsSpecialised());
}

// A small valid image to take apart for the decode checks.
class DecodeArguments : public ::testing::Test {
protected:
    // A 24 x 6 Mono8 image with a 2x2 coder, 4 multipliers and 4 tables.
    EncodedImageCase c = EncodeCase({8, 10, 2, 2, 4}, kMono8, 24, 6, 4);
    DecoderInput input{c};
    CANSDecoder decoder{input.parameters};
    std::vector<uint8_t> out = std::vector<uint8_t>(input.imageBytes, 0x5A);

    // Besides the exception class and text, requires the output to still hold only 0x5A bytes, so
    // each check must fire before any byte is written.
    void ExpectArgument(const DecodedImage& decoded, const EncodedImage& encoded, const char* text) {
        ExpectThrow<Compression::InvalidArgumentException>([&] { decoder.Decode(decoded, encoded); }, text);
        EXPECT_EQ(std::vector<uint8_t>(input.imageBytes, 0x5A), out) << "written before the checks ended";
    }
};

TEST_F(DecodeArguments, AreCheckedInOrderBeforeAnyOutput) {
    const DecodedImage decoded{out.size(), out.data()};
    struct Case {
        std::function<void(DecodedImage&, EncodedImage&)> change;
        const char* text;
    };
    std::vector<uint64_t> badMapping = input.mapping;
    // Valid mapping entries are table indices, 0 to 3 here.
    badMapping[3] = 4;  // equal to the table count
    // Each change breaks one check while keeping the earlier checks satisfied. The width case also
    // sets size 0 so it passes the size check. The height case sets size 24, one line of 24 bytes,
    // so the size still matches.
    const std::vector<Case> cases = {
        {[](DecodedImage& d, EncodedImage&) { --d.size; }, "Invalid decoded data size passed."},
        {[](DecodedImage& d, EncodedImage&) { d.data = nullptr; }, "No decoded data buffer passed."},
        {[](DecodedImage& d, EncodedImage& e) { e.lineLength = 0, d.size = 0; }, "Incompatible image width passed."},
        {[](DecodedImage& d, EncodedImage& e) { e.height = 1, d.size = 24; }, "Incompatible image height passed."},
        {[](DecodedImage&, EncodedImage& e) { e.mappingTable = nullptr; }, "No mapping table passed."},
        {[](DecodedImage&, EncodedImage& e) { e.encodedSize |= 1; }, "Invalid encoded data size passed."},
        {[](DecodedImage&, EncodedImage& e) { e.encoded = nullptr; }, "No encoded data passed."},
        {[](DecodedImage&, EncodedImage& e) { e.codingStates = nullptr; }, "No coding states passed."},
        {[](DecodedImage&, EncodedImage& e) { e.lastLines = nullptr; }, "No last lines passed."},
        {[&](DecodedImage& d, EncodedImage& e) { e.encoded = static_cast<uint8_t*>(d.data) + d.size - 1; },
         "Encoding and decoding buffers are overlapping. Inplace decoding is not supported."},
        {[&](DecodedImage&, EncodedImage& e) { e.mappingTable = badMapping.data(); }, "Invalid mapping table found."},
    };
    for (const Case& k : cases) {
        // Each case starts from fresh copies, so the changes never accumulate.
        DecodedImage d = decoded;
        EncodedImage e = input.encoded;
        k.change(d, e);
        SCOPED_TRACE(k.text);
        ExpectArgument(d, e, k.text);
    }
}

TEST_F(DecodeArguments, WidthTimesHeightThatOverflowsIsTheSizeError) {
    EncodedImage e = input.encoded;
    // 2^40 × 2^30 = 2^70 wraps to 0 in 64 bits, which matches the given size 0. The size error
    // shows that the product is checked for overflow rather than compared after wrapping.
    e.lineLength = size_t{1} << 40;
    e.height = size_t{1} << 30;
    ExpectArgument(DecodedImage{0, out.data()}, e, "Invalid decoded data size passed.");
}

// The core the parameters select, and the generic one.
std::vector<std::unique_ptr<CANSDecoder>> BothCores(const CodingParameters& parameters) {
    std::vector<std::unique_ptr<CANSDecoder>> cores;
    cores.push_back(std::make_unique<CANSDecoder>(parameters));
    cores.push_back(std::make_unique<CANSDecoder>(parameters, CANSDecoder::GenericCore{}));
    return cores;
}

struct StreamCase {
    const char* name;
    std::function<void(CompressedChunk&)> corrupt;
    const char* text;
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class CorruptStream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(CorruptStream, IsARuntimeErrorInEveryCore) {
    // A 20 x 9 Mono8 image with a 2x1 coder and two tables; the assertion guarantees a word exists
    // to erase.
    EncodedImageCase c = EncodeCase({8, 10, 2, 1, 4}, kMono8, 20, 9, 2);
    ASSERT_FALSE(c.chunk.words.empty());
    // The chunk is damaged before DecoderInput lays it out, so both cores decode the same bad
    // bytes.
    GetParam().corrupt(c.chunk);
    DecoderInput input(c);
    for (const auto& decoder : BothCores(input.parameters)) {
        std::vector<uint8_t> out(input.imageBytes);
        ExpectThrow<Compression::RuntimeException>(
            [&] { decoder->Decode(DecodedImage{out.size(), out.data()}, input.encoded); }, GetParam().text);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, CorruptStream,
    ::testing::Values(
        // Words are read from the end: the first word is the last one needed.
        StreamCase{"FirstWordMissing", [](CompressedChunk& k) { k.words.erase(k.words.begin()); },
                   "Out of encoded data. Encoded data seems to be corrupt."},
        StreamCase{"NoWords", [](CompressedChunk& k) { k.words.clear(); },
                   "Out of encoded data. Encoded data seems to be corrupt."},
        StreamCase{"WordLeftOver", [](CompressedChunk& k) { k.words.insert(k.words.begin(), 0x1234); },
                   "Not all encoded data was used. Encoded data seems to be corrupt."}),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

TEST(CorruptStates, OnlyRawLinesNeedEveryStateAtTheRangeSize) {
    // Regions no sample uses are checked too.
    EncodedImageCase c = EncodeCase({8, 10, 6, 1, 4}, kMono8, 4, 1, 1);
    // back() is the high byte of the last state, so this adds 2^24 to that state. Width 4 and
    // height 1 with a 6x1 coder leave only raw last lines.
    c.chunk.states.back() += 1;
    DecoderInput input(c);
    std::vector<uint8_t> out(input.imageBytes);
    for (const auto& decoder : BothCores(input.parameters))
        ExpectThrow<Compression::RuntimeException>(
            [&] { decoder->Decode(DecodedImage{out.size(), out.data()}, input.encoded); },
            "Initial encoding states are invalid. Encoded data seems to be corrupt.");
    // With the states restored, a single stray word is reported as unused data; only the selected
    // core is tried here.
    c.chunk.states.back() -= 1;
    c.chunk.words.push_back(7);
    DecoderInput withWord(c);
    ExpectThrow<Compression::RuntimeException>(
        [&] { CANSDecoder(withWord.parameters).Decode(DecodedImage{out.size(), out.data()}, withWord.encoded); },
        "Not all encoded data was used. Encoded data seems to be corrupt.");
}

TEST(SampleArithmetic, WrapsWithinTheSymbolBits) {
    // Below 5, above 1022: the symbol is (5 - 1022) mod 1024 = 7, and 5 - 7 decodes to 1022.
    EncodedImageCase c = EncodeCase({10, 12, 1, 1, 1}, kMono10, 1, 2, 1);
    // Two little-endian samples, 1022 on the first line and 5 on the second. The tables and the
    // chunk are rebuilt because EncodeCase made them for the original image.
    c.image.bytes = {0xFE, 0x03, 0x05, 0x00};
    c.descriptor.tables = TablesForImage(c.descriptor.shape, c.mapping, 1, c.image);
    c.chunk = EncodeImage(c.descriptor, c.mapping, c.image);
    DecoderInput input(c);
    std::vector<uint8_t> out(4);
    CANSDecoder(input.parameters).Decode(DecodedImage{out.size(), out.data()}, input.encoded);
    EXPECT_EQ(c.image.bytes, out);
}

}  // namespace
