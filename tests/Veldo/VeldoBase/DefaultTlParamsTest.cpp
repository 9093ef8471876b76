/*
 * Tests building a GenApi node map from a register description given either as plain XML or as a
 * ZIP archive, and how the helpers handle null and broken input. StoredZip builds the archive by
 * hand and uses only zlib's crc32. Each map that is built must expose the port's device name and
 * the Answer node, and is then destroyed.
 */
#include "DefaultTlParams.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

const std::string kDescription =
    "<?xml version=\"1.0\"?><RegisterDescription ModelName=\"TL\" VendorName=\"Korvel\" MajorVersion=\"1\" "
    "MinorVersion=\"0\" SubMinorVersion=\"0\"><Integer Name=\"Answer\"><Value>42</Value></Integer>"
    "<Port Name=\"Device\"/></RegisterDescription>";

// A ZIP archive holding the text as one stored entry.
std::vector<uint8_t> StoredZip(const std::string& content) {
    // Writes only a local file header followed by the name and the uncompressed data, with no
    // central directory.
    std::vector<uint8_t> out;
    // u16 keeps the low 16 bits, low byte first, and u32 writes the low half and then the high
    // half. So 0x04034B50 is written as the bytes 50 4B 03 04, which is "PK\3\4".
    const auto u16 = [&](uint32_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    const auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    const std::string name = "params.xml";
    const auto size = static_cast<uint32_t>(content.size());
    u32(0x04034B50);
    // Version 20, then zero flags, method 0 (stored), and zero time and date.
    u16(20);
    u16(0);
    u16(0);
    u16(0);
    u16(0);
    u32(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(content.data()), size)));
    // A stored entry has equal compressed and uncompressed sizes.
    u32(size);
    u32(size);
    u16(static_cast<uint32_t>(name.size()));
    // No extra field follows the name.
    u16(0);
    out.insert(out.end(), name.begin(), name.end());
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

TEST(DefaultTlParams, BuildsDeviceNodeMapsFromPlainOrZippedDescriptions) {
    const std::vector<uint8_t> zipped = StoredZip(kDescription);
    // The four signature bytes alone are taken as plain text and fail as XML. The first 20 bytes
    // of the archive end inside its header. "<x/>" is XML but not a register description.
    const struct {
        const char* what;
        const void* data;
        size_t size;
        bool built;
    } cases[] = {
        {"plain", kDescription.data(), kDescription.size(), true},
        {"zipped", zipped.data(), zipped.size(), true},
        {"bare signature is plain text", "PK\3\4", 4, false},
        {"broken archive", zipped.data(), 20, false},
        {"not a description", "<x/>", 4, false},
        {"nothing", nullptr, 0, false},
    };
    for (const auto& c : cases) {
        GenApi::INodeMap* map = Veldo::CreateNodeMapFromDescription(c.data, c.size);
        EXPECT_EQ(c.built, map != nullptr) << c.what;
        if (!map) continue;
        EXPECT_EQ(GenICam::gcstring("Device"), map->GetDeviceName()) << c.what;
        EXPECT_NE(nullptr, map->GetNode("Answer")) << c.what;
        Veldo::DestroyNodeMap(map);
    }
    // DestroyNodeMap accepts null, and building default parameters from a null description gives
    // null.
    Veldo::DestroyNodeMap(nullptr);
    EXPECT_EQ(nullptr, Veldo::CreateDefaultTlParamsNodeMap(nullptr));
    EXPECT_EQ(nullptr, Veldo::CreateDefaultTransportLayerParams());  // not embedded
}

}  // namespace
