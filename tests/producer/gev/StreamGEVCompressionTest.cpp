// The data stream's decompressor follows the camera's compression register map: built from
// the descriptor, kept while the identifying block stays the same, and never sized by the
// camera beyond a sane limit.
#include "compression/Decompressor.h"

#include "CompressionEncoder.h"
#include "StreamGEVTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using gevtest::FakeControlChannel;
using gevtest::MakeStream;
using gevtest::TestStreamGEV;

// Addresses in the fake camera's memory for the identifying block and the descriptor; the map
// points at them and MakeCompressedCamera fills both.
constexpr uint32_t kIdentificationAddress = 0x20000;
constexpr uint32_t kDescriptorAddress = 0x30000;
// Reported by GetCompressedPayloadSize once a decompressor is built, and 0 otherwise.
constexpr uint32_t kCompressedPayloadSize = 123456;

// Serialized bytes the decompressor accepts: the default descriptor shape with two uniform tables
// built for it. Tests compare the stream's decompressor with one built from these same bytes.
std::vector<uint8_t> ValidDescriptor() {
    CompressionEncoder::Descriptor descriptor;
    descriptor.tables = {CompressionEncoder::UniformTable(descriptor.shape),
                         CompressionEncoder::UniformTable(descriptor.shape)};
    return descriptor.Serialize();
}

// A camera with compressed transfer: the map, the identifying block and the descriptor.
void MakeCompressedCamera(FakeControlChannel& channel, uint32_t identificationLength, std::vector<uint8_t> descriptor,
                          uint32_t mode = 1) {
    channel.hasCompressionMap = true;
    channel.compressionMap = CompressionRegisterMap{};
    channel.compressionMap.version = 1;
    channel.compressionMap.mode = mode;
    channel.compressionMap.descriptorLength = static_cast<uint32_t>(descriptor.size());
    channel.compressionMap.descriptorAddress = kDescriptorAddress;
    channel.compressionMap.identificationLength = identificationLength;
    channel.compressionMap.identificationAddress = kIdentificationAddress;
    channel.compressionMap.payloadSize = kCompressedPayloadSize;
    // Both blocks are stored padded to whole 4-byte words, e.g. a 7-byte identification takes (7 +
    // 3) / 4 * 4 = 8 bytes. The block holds 1, 2, 3 and so on, so it is never all zero.
    std::vector<uint8_t> identification((identificationLength + 3) / 4 * 4, 0);
    for (size_t i = 0; i < identification.size(); ++i)
        identification[i] = static_cast<uint8_t>(i + 1);
    channel.memory[kIdentificationAddress] = identification;
    descriptor.resize((descriptor.size() + 3) / 4 * 4, 0);
    channel.memory[kDescriptorAddress] = descriptor;
}

class GevStreamCompression : public ::testing::Test {
protected:
    // The stream is initialized before any test sets up the camera, so each UpdateDecompressor
    // call reads the map as the fake channel holds it at that moment.
    void SetUp() override {
        stream = MakeStream(channel);
        ASSERT_EQ(stream->Initialize(), GC_ERR_SUCCESS);
    }
    void TearDown() override { stream->Close(); }

    void Compressed(uint32_t identificationLength, std::vector<uint8_t> descriptor, uint32_t mode = 1) {
        MakeCompressedCamera(channel, identificationLength, std::move(descriptor), mode);
    }

    FakeControlChannel channel;
    std::shared_ptr<TestStreamGEV> stream;
};

TEST_F(GevStreamCompression, NoMapMeansNoCompression) {
    // Without a map the answer is GC_ERR_NOT_IMPLEMENTED, whereas a map with mode 0 succeeds and
    // still leaves no decompressor.
    EXPECT_EQ(stream->UpdateDecompressor(), GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(stream->decompressor, nullptr);
    EXPECT_EQ(stream->GetCompressedPayloadSize(), 0u);
}

TEST_F(GevStreamCompression, MapWithCompressionOffDropsTheDecompressor) {
    Compressed(4, {}, 0);
    EXPECT_EQ(stream->UpdateDecompressor(), GC_ERR_SUCCESS);
    EXPECT_EQ(stream->decompressor, nullptr);
    EXPECT_EQ(stream->GetCompressedPayloadSize(), 0u);
}

TEST_F(GevStreamCompression, DecompressorIsKeptWhileTheIdentifyingBlockStays) {
    const std::vector<uint8_t> descriptor = ValidDescriptor();
    Compressed(7, descriptor);
    ASSERT_EQ(stream->UpdateDecompressor(), GC_ERR_SUCCESS);
    const auto first = stream->decompressor;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(*first, Compression::CDecompressor(descriptor.data(), descriptor.size()));
    EXPECT_EQ(stream->GetCompressedPayloadSize(), kCompressedPayloadSize);
    // The 7-byte block is read in whole words.
    EXPECT_TRUE(std::all_of(channel.memoryReadLengths.begin(), channel.memoryReadLengths.end(),
                            [](size_t length) { return length % 4 == 0; }));

    // An update with an unchanged block keeps the very same object, compared by pointer, not
    // merely an equal one.
    ASSERT_EQ(stream->UpdateDecompressor(), GC_ERR_SUCCESS);
    EXPECT_EQ(stream->decompressor, first);

    // Byte 6 is the last one inside the declared 7-byte length; changing it makes the next update
    // build a new decompressor.
    channel.memory[kIdentificationAddress][6] ^= 0xFF;
    ASSERT_EQ(stream->UpdateDecompressor(), GC_ERR_SUCCESS);
    EXPECT_NE(stream->decompressor, first);

    // A stop forgets it all.
    stream->StopGrabGEV();
    EXPECT_EQ(stream->decompressor, nullptr);
    EXPECT_EQ(stream->GetCompressedPayloadSize(), 0u);
}

TEST_F(GevStreamCompression, CameraFailuresAreReportedNotGuessed) {
    struct Case {
        const char* name;
        std::function<void(FakeControlChannel&)> fault;
        GC_ERROR expected;
    };
    // The last case claims a descriptor of almost 4 GiB; the update must refuse it with
    // GC_ERR_LAST_ERROR_STORED instead of reading that much.
    const Case cases[] = {
        {"identifying block unreadable", [](FakeControlChannel& c) { c.failingAddresses = {kIdentificationAddress}; },
         GC_ERR_NOT_AVAILABLE},
        {"descriptor unreadable", [](FakeControlChannel& c) { c.failingAddresses = {kDescriptorAddress}; },
         GC_ERR_NOT_AVAILABLE},
        {"compression on without a descriptor", [](FakeControlChannel& c) { c.compressionMap.descriptorLength = 0; },
         GC_ERR_NOT_IMPLEMENTED},
        {"descriptor longer than any camera's",
         [](FakeControlChannel& c) { c.compressionMap.descriptorLength = 0xFFFFFFF0; }, GC_ERR_LAST_ERROR_STORED},
    };
    // Each case gets its own channel and stream so one fault does not carry over; the fault is set
    // after Initialize, so only UpdateDecompressor meets it.
    for (const Case& c : cases) {
        FakeControlChannel channel;
        MakeCompressedCamera(channel, 4, ValidDescriptor());
        auto stream = MakeStream(channel);
        ASSERT_EQ(stream->Initialize(), GC_ERR_SUCCESS);
        c.fault(channel);
        EXPECT_EQ(stream->UpdateDecompressor(), c.expected) << c.name;
        EXPECT_EQ(stream->decompressor, nullptr) << c.name;
        // Nothing the camera claims is read beyond the descriptor it can really hold.
        for (size_t length : channel.memoryReadLengths)
            EXPECT_LE(length, CStreamGEV::kMaxCompressionDescriptorBytes) << c.name;
        stream->Close();
    }
}

TEST_F(GevStreamCompression, AnInvalidDescriptorLeavesAsTheDecompressorsException) {
    Compressed(4, {0xDE, 0xAD, 0xBE, 0xEF, 0, 0, 0, 0});
    // UpdateDecompressor does not catch the decompressor's rejection, and nothing is stored in
    // decompressor.
    EXPECT_ANY_THROW(stream->UpdateDecompressor());
    EXPECT_EQ(stream->decompressor, nullptr);
    // Opening the channel fails with the decompressor's text and opens nothing.
    EXPECT_EQ(stream->PrepareGrab(), GC_ERR_LAST_ERROR_STORED);
    EXPECT_FALSE(stream->IsGrabPrepared());
    EXPECT_EQ(channel.openStreamChannels, 0);
}

TEST_F(GevStreamCompression, DecompressedPayloadSizeComesFromTheChannel) {
    // Zero until the fake channel reports a size; the change to 4242 shows up on the next call,
    // and the payload-size register reads the same value.
    EXPECT_EQ(stream->GetDecompressedPayloadSize(), 0u);
    channel.decompressedPayloadSize = 4242;
    EXPECT_EQ(stream->GetDecompressedPayloadSize(), 4242u);
    EXPECT_EQ(gevtest::ReadU32(*stream, CDefaultStream::REG_PAYLOAD_SIZE), 4242u);
}

}  // namespace
