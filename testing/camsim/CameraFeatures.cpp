/*
 * Builds the feature table of the camera's own GenApi document and installs the device registers
 * those features point at. StandardFeatures only describes names, categories, addresses, lengths
 * and limits, through small helpers that fill the common fields and leave the caller to override
 * kind, unit or bit field. InstallStandardFeatureRegisters puts defaults and write checks into an
 * AddressSpace; its behaviours capture that space by reference, so the space must outlive any call
 * into them.
 */
#include "CameraFeatures.h"

#include <cstring>

#include "BootstrapRegisters.h"
#include "GvcpConstants.h"

namespace camsim {
namespace {

// Every text feature lands in the DeviceControl category as a String whose length is the field
// width in bytes.
FeatureDefinition Text(const char* name, std::uint32_t address, std::uint32_t length, Access access, const char* text) {
    FeatureDefinition feature;
    feature.name = name;
    feature.category = "DeviceControl";
    feature.kind = FeatureKind::String;
    feature.description = text;
    feature.address = address;
    feature.length = length;
    feature.access = access;
    return feature;
}

// Kind stays Integer from the FeatureDefinition default; callers reassign it afterwards for the
// enumeration and float features.
FeatureDefinition Integer(const char* name, const char* category, std::uint32_t address, Access access,
                    std::int64_t minimum, std::int64_t maximum, const char* text) {
    FeatureDefinition feature;
    feature.name = name;
    feature.category = category;
    feature.description = text;
    feature.address = address;
    feature.access = access;
    feature.minimum = minimum;
    feature.maximum = maximum;
    return feature;
}

// Commands are write-only, filed under AcquisitionControl, with the default 4-byte length.
FeatureDefinition Command(const char* name, std::uint32_t address, const char* text) {
    FeatureDefinition feature;
    feature.name = name;
    feature.category = "AcquisitionControl";
    feature.kind = FeatureKind::Command;
    feature.description = text;
    feature.address = address;
    feature.access = Access::WriteOnly;
    return feature;
}

// Copies the IEEE bit pattern of a float into a word, so a float register holds raw bits rather
// than a rounded integer.
std::uint32_t FloatBits(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Takes bits 16 to 23 of the pixel format as bits per pixel: Mono8 0x01080001 gives 0x08 / 8 = 1,
// Mono16 0x01100007 gives 0x10 / 8 = 2.
std::uint32_t BytesPerPixel(std::uint32_t pixelFormat) { return (pixelFormat >> 16 & 0xFF) / 8; }

}  // namespace

std::vector<FeatureDefinition> StandardFeatures() {
    using namespace device_register;
    std::vector<FeatureDefinition> features;
    features.push_back(Text("DeviceVendorName", bootstrap::kManufacturerName, 32, Access::ReadOnly, "Name of the manufacturer."));
    features.push_back(Text("DeviceModelName", bootstrap::kModelName, 32, Access::ReadOnly, "Model of the device."));
    features.push_back(Text("DeviceVersion", bootstrap::kDeviceVersion, 32, Access::ReadOnly, "Version of the device."));
    features.push_back(Text("DeviceManufacturerInfo", bootstrap::kManufacturerInfo, 48, Access::ReadOnly, "Manufacturer information."));
    features.push_back(Text("DeviceSerialNumber", bootstrap::kSerialNumber, 16, Access::ReadOnly, "Serial number of the device."));
    features.push_back(Text("DeviceUserID", bootstrap::kUserDefinedName, 16, Access::ReadWrite, "Name given to the device by the user."));

    features.push_back(Integer("Width", "ImageFormatControl", kWidth, Access::ReadWrite, 16, 4096, "Image width in pixels."));
    features.push_back(Integer("Height", "ImageFormatControl", kHeight, Access::ReadWrite, 16, 4096, "Image height in pixels."));
    // Entry values are the pixel format codes themselves, the same two values the kPixelFormat
    // write check accepts.
    FeatureDefinition pixelFormat = Integer("PixelFormat", "ImageFormatControl", kPixelFormat, Access::ReadWrite, 0, 0, "Format of the pixels.");
    pixelFormat.kind = FeatureKind::Enumeration;
    pixelFormat.entries = {{"Mono8", kPixelFormatMono8}, {"Mono16", kPixelFormatMono16}};
    features.push_back(pixelFormat);
    features.push_back(Integer("PayloadSize", "ImageFormatControl", kPayloadSize, Access::ReadOnly, 0, 0x7FFFFFFF, "Bytes of one image."));

    FeatureDefinition mode = Integer("AcquisitionMode", "AcquisitionControl", kAcquisitionMode, Access::ReadWrite, 0, 0, "Acquisition mode.");
    mode.kind = FeatureKind::Enumeration;
    // The entry values 0, 1 and 2 match range(0, 2) on kAcquisitionMode.
    mode.entries = {{"Continuous", 0}, {"SingleFrame", 1}, {"MultiFrame", 2}};
    features.push_back(mode);
    features.push_back(Command("AcquisitionStart", kAcquisitionStart, "Starts the acquisition."));
    features.push_back(Command("AcquisitionStop", kAcquisitionStop, "Stops the acquisition."));
    // The 10 to 100000 bounds are for the float value in microseconds; the register holds its
    // bits, starting at FloatBits(1000.0f).
    FeatureDefinition exposure = Integer("ExposureTime", "AcquisitionControl", kExposureTime, Access::ReadWrite, 10, 100000, "Exposure time.");
    exposure.kind = FeatureKind::Float;
    exposure.unit = "us";
    features.push_back(exposure);

    features.push_back(Integer("TLParamsLocked", "TransportLayerControl", kTLParamsLocked, Access::ReadWrite, 0, 1, "Locks the transport layer parameters."));
    // Length 8 makes the feature cover kTimestampFrequencyHigh and kTimestampFrequencyLow as one
    // 64-bit value.
    FeatureDefinition frequency = Integer("GevTimestampTickFrequency", "TransportLayerControl", bootstrap::kTimestampFrequencyHigh, Access::ReadOnly, 0, 0x7FFFFFFFFFFFFFFF, "Ticks per second of the timestamp.");
    frequency.length = 8;
    features.push_back(frequency);
    features.push_back(Integer("GevHeartbeatTimeout", "TransportLayerControl", bootstrap::kHeartbeatTimeout, Access::ReadWrite, 500, 0xFFFFFFFF, "Heartbeat time-out in milliseconds."));
    FeatureDefinition packetSize = Integer("GevSCPSPacketSize", "TransportLayerControl", bootstrap::kStreamChannelBase + bootstrap::kStreamChannelPacketSizeOffset, Access::ReadWrite, 576, 9000, "Stream packet size in bytes.");
    // In the document's numbering bit 0 is the most significant, so bits 16 to 31 are the low
    // half: the packet size occupies the lower 16 bits of channel 0's word at 0x0D04.
    packetSize.fieldLsb = 31;
    packetSize.fieldMsb = 16;
    features.push_back(packetSize);
    features.push_back(Integer("GevSCPD", "TransportLayerControl", bootstrap::kStreamChannelBase + bootstrap::kStreamChannelPacketDelayOffset, Access::ReadWrite, 0, 0xFFFFFFFF, "Delay between stream packets in timestamp ticks."));
    return features;
}

void InstallStandardFeatureRegisters(AddressSpace& space) {
    using namespace device_register;
    // Makes a write behaviour that stores the written word only inside [minimum, maximum]; outside
    // it answers kInvalidParameter and leaves stored as it was, so writing 8 to Width keeps 640.
    auto range = [](std::uint32_t minimum, std::uint32_t maximum) {
        return [minimum, maximum](std::uint32_t written, std::uint32_t& stored) -> std::uint16_t {
            if (written < minimum || written > maximum) return gvcp::status::kInvalidParameter;
            stored = written;
            return gvcp::status::kSuccess;
        };
    };
    space.AddRegister(kWidth, Register{Access::ReadWrite, 640, nullptr, range(16, 4096)});
    space.AddRegister(kHeight, Register{Access::ReadWrite, 480, nullptr, range(16, 4096)});
    space.AddRegister(kPixelFormat, Register{Access::ReadWrite, kPixelFormatMono16, nullptr,
                                             [](std::uint32_t written, std::uint32_t& stored) -> std::uint16_t {
                                                 if (written != kPixelFormatMono8 && written != kPixelFormatMono16)
                                                     return gvcp::status::kInvalidParameter;
                                                 stored = written;
                                                 return gvcp::status::kSuccess;
                                             }});
    // PayloadSize ignores its stored word and computes on each read through Stored, so it follows
    // the other three registers; the defaults give 640 * 480 * 2 = 614400, and the largest, 4096 *
    // 4096 * 2 = 33554432, still fits in 32 bits.
    space.AddRegister(kPayloadSize, Register{Access::ReadOnly, 0,
                                             [&space](std::uint32_t) {
                                                 return space.Stored(kWidth) * space.Stored(kHeight) *
                                                        BytesPerPixel(space.Stored(kPixelFormat));
                                             },
                                             nullptr});
    space.AddRegister(kAcquisitionMode, Register{Access::ReadWrite, 0, nullptr, range(0, 2)});
    space.AddRegister(kAcquisitionStart, Register{Access::WriteOnly, 0, nullptr,
                                                  [&space](std::uint32_t, std::uint32_t&) -> std::uint16_t {
                                                      space.Store(kAcquisitionActive, 1);
                                                      return gvcp::status::kSuccess;
                                                  }});
    space.AddRegister(kAcquisitionStop, Register{Access::WriteOnly, 0, nullptr,
                                                 [&space](std::uint32_t, std::uint32_t&) -> std::uint16_t {
                                                     space.Store(kAcquisitionActive, 0);
                                                     return gvcp::status::kSuccess;
                                                 }});
    // With no behaviours, any word written is stored and read back as is.
    space.AddRegister(kExposureTime, Register{Access::ReadWrite, FloatBits(1000.0f), nullptr, nullptr});
    space.AddRegister(kTLParamsLocked, Register{Access::ReadWrite, 0, nullptr, range(0, 1)});
    // Read-only with no behaviours; in this code only the start and stop behaviours change it.
    space.AddRegister(kAcquisitionActive, Register{Access::ReadOnly, 0, nullptr, nullptr});
}

}  // namespace camsim
