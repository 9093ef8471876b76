/*
 * Checks how the producer finds and reads the camera's GenApi document through a port read
 * function. readDeviceUrl takes the URL from the second URL register and falls back to the first.
 * readDeviceXml then reads at the address and length the local URL gives: it rounds a plain
 * document up to four bytes, inflates a zipped one, and refuses unusable documents with
 * runtime_error texts. FakeCamera stands in for the camera as byte regions and failing addresses.
 * It logs every read, so the tests can check which reads happened and in what order.
 */
#include "host/DeviceXml.h"
#include "host/ZipEntry.h"

#include "ZipBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace ProducerHost;
using host_test::ZipEntry;

// A camera's register space as the port read function sees it: regions of bytes, and
// addresses whose reads fail with a given status.
class FakeCamera {
public:
    // One logged read: the address, the size asked for, and whether the buffer was null.
    struct Call {
        uint64_t address;
        size_t size;
        bool nullBuffer;
    };

    // Replaces the region starting at this address. A read matches a region only by its exact
    // start address.
    void put(uint64_t address, const std::string& bytes) { regions_[address] = bytes; }
    void put(uint64_t address, const std::vector<uint8_t>& bytes) { put(address, std::string(bytes.begin(), bytes.end())); }
    // A failure wins over a region at the same address.
    void failAt(uint64_t address, int32_t status) { failures_[address] = status; }
    // Added to *size after each successful read, so a reader that trusted the reported size would
    // take more than it asked for.
    void reportExtra(size_t bytes) { reportExtra_ = bytes; }
    const std::vector<Call>& calls() const { return calls_; }

    PortReadFunction reader() {
        return [this](uint64_t address, void* buffer, size_t* size) { return read(address, buffer, size); };
    }

private:
    // Logs the call first, so failed reads are counted too. It copies at most the asked size:
    // asked 0x3A30 of a 0x3A2D region, it copies 0x3A2D and leaves the last three bytes as the
    // caller passed them. An address without a region succeeds with nothing copied.
    int32_t read(uint64_t address, void* buffer, size_t* size) {
        calls_.push_back({address, *size, buffer == nullptr});
        if (const auto failure = failures_.find(address); failure != failures_.end())
            return failure->second;
        const auto region = regions_.find(address);
        const size_t available = region == regions_.end() ? 0 : std::min(*size, region->second.size());
        if (available > 0)
            std::memcpy(buffer, region->second.data(), available);
        *size += reportExtra_;  // an empty register reads as zeros: the buffer stays as it was
        return 0;
    }

    std::map<uint64_t, std::string> regions_;
    std::map<uint64_t, int32_t> failures_;
    size_t reportExtra_ = 0;
    std::vector<Call> calls_;
};

// URL registers are read whole, so expected URLs are padded with zeros to kUrlRegisterSize; longer
// text is cut to it.
std::string Padded(std::string text, size_t size) {
    text.resize(size, '\0');
    return text;
}

std::string AsText(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Status for failing reads. The "both fail" case also uses -1011 for the second register, to show
// which register's code the message carries.
constexpr int32_t kIoError = -1010;

// A URL in the second register wins, and that register is read first at the full register size. An
// empty or failing second register falls back to the first, and two empty registers give an empty
// URL rather than an error. When both reads fail, the message carries the first register's -1010.
TEST(DeviceUrl, SecondRegisterFirstThenFirstRegister) {
    struct Case {
        const char* name;
        const char* second;  // null: the read fails
        int32_t secondStatus;
        const char* first;
        int32_t firstStatus;
        const char* url;  // null: the retrieval throws
        const char* error;
    };
    const Case cases[] = {
        {"both hold a URL", "local:second.xml;1;2", 0, "local:first.xml;1;2", 0, "local:second.xml;1;2", nullptr},
        {"second empty", "", 0, "local:first.xml;1;2", 0, "local:first.xml;1;2", nullptr},
        {"second fails", nullptr, kIoError, "local:first.xml;1;2", 0, "local:first.xml;1;2", nullptr},
        {"both fail", nullptr, -1011, nullptr, kIoError, nullptr,
         "Failed to read URL from device. Error code=-1010"},
        {"both empty", "", 0, "", 0, "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCamera camera;
        if (c.second)
            camera.put(kSecondUrlAddress, Padded(c.second, kUrlRegisterSize));
        else
            camera.failAt(kSecondUrlAddress, c.secondStatus);
        if (c.first)
            camera.put(kFirstUrlAddress, Padded(c.first, kUrlRegisterSize));
        else
            camera.failAt(kFirstUrlAddress, c.firstStatus);
        if (c.url == nullptr) {
            try {
                readDeviceUrl(camera.reader());
                ADD_FAILURE() << "no exception";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), c.error);
            }
            continue;
        }
        EXPECT_EQ(readDeviceUrl(camera.reader()), Padded(c.url, kUrlRegisterSize));
        ASSERT_FALSE(camera.calls().empty());
        EXPECT_EQ(camera.calls()[0].address, kSecondUrlAddress);
        EXPECT_EQ(camera.calls()[0].size, kUrlRegisterSize);
    }
}

// The URL gives address and length in hex. 0x3A2D rounds up to 0x3A30, so three bytes past the
// document come back as zeros, which the fake never writes. Only two reads happen: the second URL
// register, then the document.
TEST(DeviceXml, PlainDocumentIsReadRoundedUpToFourBytes) {
    FakeCamera camera;
    const std::string document(0x3A2D, 'x');
    camera.put(kSecondUrlAddress, Padded("local:///Camera.xml;8000000;3A2D", kUrlRegisterSize));
    camera.put(0x8000000, document);
    EXPECT_EQ(readDeviceXml(camera.reader()), document + std::string(3, '\0'));
    ASSERT_EQ(camera.calls().size(), 2u);
    EXPECT_EQ(camera.calls()[1].address, 0x8000000u);
    EXPECT_EQ(camera.calls()[1].size, 0x3A30u);
}

// The URL sits only in the first register, because the second reads as zeros. The upper-case
// extension still marks a ZIP, as a.zip does below, and the inflated text comes back with one zero
// byte appended.
TEST(DeviceXml, ZippedDocumentIsInflatedWithATrailingZero) {
    const std::string document = "<RegisterDescription><IntReg Name=\"A\"><Address>0x10</Address></IntReg></RegisterDescription>";
    const std::vector<uint8_t> zip = ZipEntry::Deflated(document).bytes();
    char url[64];
    std::snprintf(url, sizeof url, "local:camera.ZIP;10000;%zx", zip.size());
    FakeCamera camera;
    camera.put(kFirstUrlAddress, Padded(url, kUrlRegisterSize));
    camera.put(0x10000, zip);
    EXPECT_EQ(readDeviceXml(camera.reader()), document + '\0');
}

// Each variant spoils one thing in an otherwise readable entry: the data-descriptor flag, a stored
// entry, a corrupt deflate stream, or a declared inflated size one past kMaxZipEntrySize.
TEST(DeviceXml, OutcomesOfTheDocumentRead) {
    const std::string document = "<RegisterDescription/>";
    ZipEntry withDescriptor = ZipEntry::Deflated(document);
    withDescriptor.flags = 0x8;
    ZipEntry stored = ZipEntry::Deflated(document);
    stored.method = 0;
    ZipEntry corrupt = ZipEntry::Deflated(document);
    corrupt.data[0] = static_cast<char>(0xFF);  // a final block of the reserved type
    ZipEntry oversized = ZipEntry::Deflated(document);
    oversized.uncompressedSize = kMaxZipEntrySize + 1;
    const std::vector<uint8_t> zip = ZipEntry::Deflated(document).bytes();
    const std::string zipLength = [&] {
        char text[16];
        std::snprintf(text, sizeof text, "%zx", zip.size());
        return std::string(text);
    }();

    struct Case {
        const char* name;
        std::string url;
        std::string content;      // at 0x10000
        int32_t status;           // of the document read
        size_t reportExtra;       // bytes the port claims beyond what it read
        std::string result;       // when no error is expected
        std::string error;        // expected exception text (prefix)
    };
    // A document that cannot be used is reported as such, never handed on empty.
    const std::string empty = "Device GenApi XML file is empty";
    const std::string notZip = "Device GenApi XML file is not a readable ZIP archive";
    // A port that claims 1000 extra bytes still yields only the four asked for. A ZIP whose URL
    // length 0x20 is shorter than the archive is unreadable. Lengths above 0x1000000 are refused
    // as too large, including one whose rounding up to four would pass 2^64.
    const Case cases[] = {
        {"length 0, plain", "local:a.xml;10000;0", "", 0, 0, "", empty},
        {"length 0, zipped", "local:a.zip;10000;0", "", 0, 0, "", empty},
        {"data descriptor flag", "local:a.zip;10000;" + zipLength, AsText(withDescriptor.bytes()), 0, 0, "", notZip},
        {"stored entry", "local:a.zip;10000;" + zipLength, AsText(stored.bytes()), 0, 0, "", notZip},
        {"not a ZIP", "local:a.zip;10000;20", std::string(0x20, 'z'), 0, 0, "", notZip},
        {"corrupt deflate data", "local:a.zip;10000;" + zipLength, AsText(corrupt.bytes()), 0, 0, "",
         "Device GenApi XML file cannot be inflated"},
        {"inflates past 16 MiB", "local:a.zip;10000;" + zipLength, AsText(oversized.bytes()), 0, 0, "",
         "Device GenApi XML file is too large: its ZIP entry inflates to 0x1000001 bytes, at most 0x1000000 accepted."},
        {"port reports more than it read", "local:a.xml;10000;4", "abcd", 0, 1000, "abcd", ""},
        {"zip cut short by the URL length", "local:a.zip;10000;20", AsText(zip), 0, 0, "", notZip},
        {"read fails", "local:a.xml;10000;20", "", kIoError, 0, "",
         "Failed to read GenApi XML file from device. Error code=-1010"},
        {"not a local URL", "http:a.xml;10000;20", "", 0, 0, "",
         "Device returned invalid or unsupported URL for GenApi XML file: http:a.xml;10000;20"},
        {"schema version with dots", "local:a.xml;10000;20?SchemaVersion=1.0.0", "", 0, 0, "",
         "Device returned invalid or unsupported URL for GenApi XML file: "},
        {"longer than 16 MiB", "local:a.xml;10000;1000001", "", 0, 0, "", "Device GenApi XML file is too large"},
        {"length near 2^64", "local:a.xml;10000;fffffffffffffffe", "", 0, 0, "", "Device GenApi XML file is too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCamera camera;
        camera.put(kSecondUrlAddress, Padded(c.url, kUrlRegisterSize));
        camera.put(0x10000, c.content);
        if (c.status != 0)
            camera.failAt(0x10000, c.status);
        camera.reportExtra(c.reportExtra);
        // An empty error text means the read must succeed and return exactly the given result.
        if (c.error.empty()) {
            EXPECT_EQ(readDeviceXml(camera.reader()), c.result);
        } else {
            try {
                readDeviceXml(camera.reader());
                ADD_FAILURE() << "no exception";
            } catch (const std::runtime_error& e) {
                // Only the prefix is compared, so a message may go on past it, for instance with
                // the refused URL.
                EXPECT_EQ(std::string(e.what()).substr(0, c.error.size()), c.error);
            }
        }
        // Empty documents and too-large plain documents are refused on the URL alone, so only the
        // URL register is read. The oversized ZIP case has content and is left out, since its size
        // is known only from the entry.
        if (c.error == empty || (c.error.rfind("Device GenApi XML file is too large", 0) == 0 && c.content.empty())) {
            EXPECT_EQ(camera.calls().size(), 1u) << "the document must not be read";
        }
    }
}

}  // namespace
