// Where the host device port sends an access: the host register map, or the camera behind
// the GigE Vision port (a control channel in memory here).
#include "host/CameraDevicePortNivraHost.h"
#include "host/NivraRegisters.h"

#include "FakeControlChannel.h"
#include "ZipBuilder.h"
#include "api/LastError.h"
#include "support/StoredLastError.h"
#include "framework/DeviceInfo.h"
#include "host/EmbeddedXml.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

using test_support::LastError;

// Camera memory address of the document bytes; SetUp writes the same address into the URL.
constexpr uint32_t kDocumentAddress = 0x8000000;
constexpr uint32_t kTemporalFilterStrength = 0x20000;  // the camera's address of the node
// Host map address of the register that forwards by name to TemporalFilterStrength_pValue, whose
// camera address (0x20000) comes from the camera document.
constexpr uint64_t kHostTemporalFilterStrength = 0x1000460;
constexpr uint32_t kCameraOnlyRegister = 0x30000;
constexpr uint32_t kAcquisitionStart = 0x20004;  // write-only: the camera refuses its reads
constexpr uint64_t kHostAcquisitionStart = 0x100011C;
// Base of the host's own document in the host port's address space.
constexpr uint64_t kDocument = CCameraDevicePortNivraHost::kHostDocumentAddress;

class HostDevicePort : public testing::Test {
protected:
    void SetUp() override {
        // The camera document declares two registers. AcquisitionStart is marked WO, matching the
        // address the fake channel refuses to read.
        const std::string document =
            "<?xml version=\"1.0\"?>\n<RegisterDescription ModelName=\"nivra\">\n"
            "<IntReg Name=\"TemporalFilterStrength_pValue\"><Address>0x20000</Address><Length>4</Length></IntReg>\n"
            "<IntReg Name=\"AcquisitionStart_pValue\"><Address>0x20004</Address><Length>4</Length>"
            "<AccessMode>WO</AccessMode></IntReg>\n"
            "</RegisterDescription>\n";
        // A "Local:name;address;size" URL in hex, zero-padded to 512 bytes. It is placed at both
        // GigE Vision URL registers, 0x200 and 0x400.
        std::vector<uint8_t> url(512, 0);
        std::snprintf(reinterpret_cast<char*>(url.data()), url.size(), "Local:camera.xml;%x;%zx", kDocumentAddress,
                      document.size());
        channel_.memory[0x200] = url;
        channel_.memory[0x400] = url;
        std::vector<uint8_t> bytes(document.begin(), document.end());
        // Rounds the document up to whole words and adds one zero word; for example, 301 bytes
        // become 304 + 4 = 308.
        bytes.resize((bytes.size() + 3) / 4 * 4 + 4, 0);
        channel_.memory[kDocumentAddress] = bytes;
        // A little-endian register of the camera holding 3: its bytes on the wire are 03 00 00 00.
        channel_.registers[kTemporalFilterStrength] = 0x03000000;
        channel_.registers[kCameraOnlyRegister] = 0x11223344;
        channel_.writeOnlyAddresses.insert(kAcquisitionStart);

        // The model name ends in "-GEV"; the model name test expects that last suffix to be
        // dropped.
        auto info = std::make_shared<CDefaultDeviceInfo>("id", "Korvel", "nivra Q4-GEV-2-GEV", "GEV", "nivra",
                                                         DEVICE_ACCESS_STATUS_OPEN_READWRITE, 0, "", "", "", "", "");
        port_ = std::make_shared<CCameraDevicePortNivraHost>(&channel_, info, DEVICE_ACCESS_STATUS_OPEN_READWRITE);
        // Initialize reads the camera document through the channel, and every test depends on it
        // succeeding.
        ASSERT_EQ(port_->Initialize(), GC_ERR_SUCCESS);
    }

    gevtest::FakeControlChannel channel_;
    std::shared_ptr<CCameraDevicePortNivraHost> port_;
};

TEST_F(HostDevicePort, ServesTheHostDocumentInEveryPieceWithoutTheCamera) {
    uint32_t urls = 0;
    ASSERT_EQ(port_->GetNumPortURLs(&urls), GC_ERR_SUCCESS);
    EXPECT_EQ(urls, 1u);
    uint64_t size = 0;
    const char* embedded = getEmbeddedXml("nivra_host.xml", &size);
    ASSERT_NE(embedded, nullptr);

    // Counts camera memory reads before the loop, so any piece fetched from the camera would show
    // as an extra read.
    const size_t cameraReads = channel_.memoryReadLengths.size();
    // Pieces at the start, one word in, the middle and the final eight bytes must each equal the
    // embedded host document.
    for (const uint64_t offset : {uint64_t{0}, uint64_t{4}, uint64_t{512}, size - 8}) {
        char piece[8] = {};
        size_t length = sizeof piece;
        ASSERT_EQ(port_->ReadPort(kDocument + offset, piece, &length), GC_ERR_SUCCESS) << offset;
        EXPECT_EQ(std::memcmp(piece, embedded + offset, sizeof piece), 0) << offset;
    }
    EXPECT_EQ(channel_.memoryReadLengths.size(), cameraReads) << "no piece came from the camera";
}

TEST_F(HostDevicePort, TheModelNameIsTheCamerasWithoutItsLastSuffixAndReadOnly) {
    char model[32] = {};
    size_t length = sizeof model;
    // 0x68 is the host address of DeviceModelName. The host keeps this register, and writes to it
    // are rejected with a stored error.
    ASSERT_EQ(port_->ReadPort(0x68, model, &length), GC_ERR_SUCCESS);
    EXPECT_STREQ(model, "nivra Q4-GEV-2");
    EXPECT_EQ(port_->WritePort(0x68, model, &length), GC_ERR_LAST_ERROR_STORED);
    EXPECT_EQ(LastError(), std::make_pair(int32_t{GC_ERR_ERROR},
                                          std::string("Rejected write access to read-only DeviceModelName register")));
}

TEST_F(HostDevicePort, HostRegistersForwardByNameAndOtherAddressesReachTheCamera) {
    uint32_t value = 0;
    size_t length = sizeof value;
    // The camera holds 3 in wire order (03 00 00 00); the forwarded read gives 3, and writing 9
    // stores 0x09000000.
    ASSERT_EQ(port_->ReadPort(kHostTemporalFilterStrength, &value, &length), GC_ERR_SUCCESS);
    EXPECT_EQ(value, 3u);
    value = 9;
    ASSERT_EQ(port_->WritePort(kHostTemporalFilterStrength, &value, &length), GC_ERR_SUCCESS);
    EXPECT_EQ(channel_.registers[kTemporalFilterStrength], 0x09000000u);

    // An address outside the host map goes to the camera unchanged, so the value comes back
    // byte-swapped; writing it back restores 0x11223344.
    ASSERT_EQ(port_->ReadPort(kCameraOnlyRegister, &value, &length), GC_ERR_SUCCESS);
    EXPECT_EQ(value, 0x44332211u) << "camera order, as the GigE Vision port gives it";
    ASSERT_EQ(port_->WritePort(kCameraOnlyRegister, &value, &length), GC_ERR_SUCCESS);
    EXPECT_EQ(channel_.registers[kCameraOnlyRegister], 0x11223344u);
}

// A command reaches its write-only camera register as one write: no read of the old value
// comes first, so nothing fails and no error is left behind.
TEST_F(HostDevicePort, ACommandIsOneWriteOfItsWriteOnlyCameraRegister) {
    // The sentinel text shows whether any error was stored during the write.
    SetLastErrorText(GC_ERR_SUCCESS, "untouched");
    channel_.registerWrites.clear();
    const uint32_t execute = 1;
    size_t length = sizeof execute;
    ASSERT_EQ(port_->WritePort(kHostAcquisitionStart, &execute, &length), GC_ERR_SUCCESS);
    // Exactly one register write, with 1 in wire order and no read before it.
    EXPECT_EQ(channel_.registerWrites,
              (std::vector<std::pair<uint32_t, uint32_t>>{{kAcquisitionStart, 0x01000000u}}));
    EXPECT_EQ(LastError().second, "untouched");
}

// The streams and the payload controller share the map; a port that went before them leaves
// their forwarded registers failing, not reaching into a destroyed port.
TEST_F(HostDevicePort, RegistersThatOutliveThePortFailTheirCameraAccesses) {
    // The map is shared, so it outlives the port. After the reset the forwarded register fails,
    // while the host-held model name still reads.
    const std::shared_ptr<ProducerHost::NivraRegisters> registers = port_->Registers();
    ASSERT_TRUE(registers);
    port_.reset();
    uint32_t value = 0;
    EXPECT_FALSE(registers->TemporalFilterStrength_pValue->get(value));
    std::array<unsigned char, 32> model{};
    EXPECT_TRUE(registers->DeviceModelName_pValue->get(model));
}

// A camera document the port cannot use fails the port's set-up with a text that names
// the fault. Handed on empty, it failed the open later, as a firmware too old to name the
// version it requires.
TEST(HostDevicePortDocument, AnUnusableCameraDocumentIsReportedAsSuch) {
    host_test::ZipEntry corrupt;
    // The header claims 64 bytes inflate from this single byte.
    corrupt.data = std::string(1, static_cast<char>(0xFF));  // a final deflate block of the reserved type
    corrupt.compressedSize = 1;
    corrupt.uncompressedSize = 64;
    const std::vector<uint8_t> corruptZip = corrupt.bytes();
    char corruptLength[16];
    // The archive length in hex, so the URL covers the whole archive; the "cut short" case gives
    // 0x10 instead.
    std::snprintf(corruptLength, sizeof corruptLength, "%zx", corruptZip.size());
    const struct {
        const char* what;
        std::string url;
        std::vector<uint8_t> document;
        const char* error;
    } cases[] = {
        {"length 0", "Local:camera.xml;8000000;0", {}, "Device GenApi XML file is empty"},
        {"no URL", "", {}, "Device returned invalid or unsupported URL for GenApi XML file"},
        {"not a ZIP archive", "Local:camera.zip;8000000;20", std::vector<uint8_t>(0x20, 'z'),
         "Device GenApi XML file is not a readable ZIP archive"},
        {"ZIP cut short by the URL", "Local:camera.zip;8000000;10", corruptZip,
         "Device GenApi XML file is not a readable ZIP archive"},
        {"corrupt deflate data", "Local:camera.zip;8000000;" + std::string(corruptLength), corruptZip,
         "Device GenApi XML file cannot be inflated"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gevtest::FakeControlChannel channel;
        std::vector<uint8_t> url(512, 0);
        std::copy(c.url.begin(), c.url.end(), url.begin());
        channel.memory[0x200] = url;
        channel.memory[0x400] = url;
        std::vector<uint8_t> document = c.document;
        // The same word padding as in SetUp.
        document.resize((document.size() + 3) / 4 * 4 + 4, 0);
        channel.memory[kDocumentAddress] = document;
        auto info = std::make_shared<CDefaultDeviceInfo>("id", "Korvel", "nivra Q4-GEV", "GEV", "nivra",
                                                         DEVICE_ACCESS_STATUS_OPEN_READWRITE, 0, "", "", "", "", "");
        auto port = std::make_shared<CCameraDevicePortNivraHost>(&channel, info, DEVICE_ACCESS_STATUS_OPEN_READWRITE);
        SetLastError(GC_ERR_SUCCESS);
        EXPECT_EQ(port->Initialize(), GC_ERR_LAST_ERROR_STORED);
        const auto [code, text] = LastError();
        EXPECT_EQ(code, GC_ERR_IO);
        // rfind at position 0 checks that the text starts with the expected message.
        EXPECT_EQ(text.rfind(c.error, 0), 0u) << text;
    }
}

}  // namespace
