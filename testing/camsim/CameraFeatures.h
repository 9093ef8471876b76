// The features of the camera's own GenApi document, as one table from which both the
// register space and the document are made, so the two cannot disagree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AddressSpace.h"

namespace camsim {

enum class FeatureKind { Integer, Float, Enumeration, Command, String };

struct EnumEntry {
    std::string name;
    std::int64_t value = 0;
};

struct FeatureDefinition {
    std::string name;
    std::string category;
    FeatureKind kind = FeatureKind::Integer;
    std::string description;
    std::uint32_t address = 0;
    std::uint32_t length = 4;
    Access access = Access::ReadWrite;
    std::int64_t minimum = 0;
    std::int64_t maximum = 0;
    std::int64_t increment = 1;
    std::vector<EnumEntry> entries;
    std::string unit;
    // A field inside a big-endian register, in the document's bit numbering (bit 0 is the
    // most significant bit); -1 when the feature uses the whole register.
    int fieldLsb = -1;
    int fieldMsb = -1;
};

// Device registers of the standard features live from this address on.
constexpr std::uint32_t kDeviceRegisterBase = 0x00010000;
// The GenApi file is kept in camera memory from this address on.
constexpr std::uint32_t kDocumentAddress = 0x00100000;

namespace device_register {
constexpr std::uint32_t kWidth = kDeviceRegisterBase + 0x00;
constexpr std::uint32_t kHeight = kDeviceRegisterBase + 0x04;
constexpr std::uint32_t kPixelFormat = kDeviceRegisterBase + 0x08;
constexpr std::uint32_t kPayloadSize = kDeviceRegisterBase + 0x0C;
constexpr std::uint32_t kAcquisitionMode = kDeviceRegisterBase + 0x10;
constexpr std::uint32_t kAcquisitionStart = kDeviceRegisterBase + 0x14;
constexpr std::uint32_t kAcquisitionStop = kDeviceRegisterBase + 0x18;
constexpr std::uint32_t kExposureTime = kDeviceRegisterBase + 0x1C;
constexpr std::uint32_t kTLParamsLocked = kDeviceRegisterBase + 0x20;
constexpr std::uint32_t kAcquisitionActive = kDeviceRegisterBase + 0x24;
}  // namespace device_register

constexpr std::uint32_t kPixelFormatMono8 = 0x01080001;
constexpr std::uint32_t kPixelFormatMono16 = 0x01100007;

std::vector<FeatureDefinition> StandardFeatures();

// Installs the device registers of the standard features (the bootstrap ones are the
// model's) with their defaults and behaviours.
void InstallStandardFeatureRegisters(AddressSpace& space);

}  // namespace camsim
