// The host device document as an independent GenICam reader (aravis) sees it, evaluated
// through a port that is the host register map itself, over a forwarder on plain memory.
// Register contents are written by the test as the camera would hold them, so features are
// checked end to end: document, register map and the register image.
#include "RecordingForwarder.h"

#include "host/EmbeddedXml.h"
#include "host/NivraRegisters.h"

#include <arv.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

// ---------------------------------------------------------------------------------------------
// A device whose port is a host register map.

struct MapDevice {
    // The ArvDevice instance comes first, as GObject requires of a subclass, so a MapDevice
    // pointer is also a valid ArvDevice pointer.
    ArvDevice parent;
    // Not owned: HostDocument points it at its own map, which outlives the device; it is null
    // until then.
    ProducerHost::NivraRegisters* map;
};

// Class structure with the parent class first, as G_DEFINE_TYPE expects; it adds no class members
// of its own.
struct MapDeviceClass {
    ArvDeviceClass parent_class;
};

// Registers MapDevice as a subclass of ArvDevice and defines map_device_get_type; it needs
// map_device_init and map_device_class_init below under exactly these names.
G_DEFINE_TYPE(MapDevice, map_device, ARV_TYPE_DEVICE)

namespace {

// A checked cast, so GLib warns when it is handed a device of another type while cast checks are
// compiled in.
MapDevice* AsMapDevice(ArvDevice* device) {
    return G_TYPE_CHECK_INSTANCE_CAST(device, map_device_get_type(), MapDevice);
}

// Reports a failed access as aravis's invalid-address protocol error, naming the address in hex.
// It returns FALSE so callers can pass it on as their own result.
gboolean Refused(guint64 address, GError** error) {
    g_set_error(error, ARV_DEVICE_ERROR, ARV_DEVICE_ERROR_PROTOCOL_ERROR_INVALID_ADDRESS,
                "no host register serves 0x%" G_GINT64_MODIFIER "x", address);
    return FALSE;
}

// Every read the document makes goes to the host register map; when the map refuses the address or
// size, the reader gets the error above.
gboolean ReadMemory(ArvDevice* device, guint64 address, guint32 size, void* buffer, GError** error) {
    return AsMapDevice(device)->map->read(address, static_cast<uint8_t*>(buffer), size) ? TRUE
                                                                                         : Refused(address, error);
}

gboolean WriteMemory(ArvDevice* device, guint64 address, guint32 size, void* buffer, GError** error) {
    return AsMapDevice(device)->map->write(address, static_cast<const uint8_t*>(buffer), size)
               ? TRUE
               : Refused(address, error);
}

// A register access is a four-byte memory access on the guint32 as it lies in host memory, so no
// byte swapping happens here.
gboolean ReadRegister(ArvDevice* device, guint64 address, guint32* value, GError** error) {
    return ReadMemory(device, address, sizeof *value, value, error);
}

gboolean WriteRegister(ArvDevice* device, guint64 address, guint32 value, GError** error) {
    return WriteMemory(device, address, sizeof value, &value, error);
}

}  // namespace

// The map is attached after construction, by HostDocument.
static void map_device_init(MapDevice* device) { device->map = nullptr; }

// Overrides the four port callbacks of ArvDeviceClass, so every register and memory access the
// document makes reaches the register map.
static void map_device_class_init(MapDeviceClass* klass) {
    ArvDeviceClass* device_class = ARV_DEVICE_CLASS(klass);
    device_class->read_memory = ReadMemory;
    device_class->write_memory = WriteMemory;
    device_class->read_register = ReadRegister;
    device_class->write_register = WriteRegister;
}

namespace {

// Deleter for unique_ptr holding GObjects: it drops the reference taken at creation.
struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// The name under which the host document is embedded; RootAttributes also reads its raw text by
// this name.
const char kDocument[] = "nivra_host.xml";

class HostDocument {
public:
    // Members are built in declaration order, so forwarder_ exists before map_ takes it, and the
    // device exists before gc_ binds to it.
    HostDocument()
        : forwarder_(std::make_shared<RecordingForwarder>()),
          map_(forwarder_),
          device_(static_cast<ArvDevice*>(g_object_new(map_device_get_type(), nullptr))) {
        // The device borrows map_; because device_ and gc_ are declared after map_, they are
        // destroyed before it.
        AsMapDevice(device_.get())->map = &map_;
        uint64_t size = 0;
        const char* xml = getEmbeddedXml(kDocument, &size);
        // Without the document, gc_ stays null; tests then stop at their check of Gc(), or get
        // null from Node.
        if (xml == nullptr) {
            ADD_FAILURE() << "nivra_host.xml is not embedded";
            return;
        }
        // Parses the XML text of the given size with its port bound to device_; gc_ owns the
        // result.
        gc_.reset(arv_gc_new(device_.get(), xml, size));
        // With caching off, each feature read goes to the port again, so registers set between
        // reads, or written through other features, are seen.
        arv_gc_set_register_cache_policy(gc_.get(), ARV_REGISTER_CACHE_POLICY_DISABLE);
    }

    // The register image, as the camera holds it.
    void SetBig32(uint64_t address, uint32_t value) {
        // Most significant byte first, so 0x00020001 is stored as 00 02 00 01.
        const uint8_t bytes[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
        forwarder_->setBytes(address, bytes, 4);
    }
    void SetLittle32(uint64_t address, uint32_t value) {
        // Least significant byte first, so 640 = 0x280 is stored as 80 02 00 00.
        const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
        forwarder_->setBytes(address, bytes, 4);
    }
    // The float's bytes in host order, unswapped.
    void SetFloat(uint64_t address, float value) { forwarder_->setBytes(address, &value, 4); }
    // The terminating NUL is copied too, so the string register ends where the text does.
    void SetText(uint64_t address, const char* text) { forwarder_->setBytes(address, text, std::strlen(text) + 1); }
    uint32_t Little32(uint64_t address) const {
        const auto bytes = forwarder_->bytes(address, 4);
        // The top byte is widened to uint32_t before its 24-bit shift, so a byte of 0x80 or more
        // is not shifted inside a signed int.
        return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24;
    }
    uint32_t Big32(uint64_t address) const {
        const auto bytes = forwarder_->bytes(address, 4);
        return uint32_t(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
    }

    ArvGc* Gc() const { return gc_.get(); }
    // Returns null when the document was not loaded, instead of passing a null gc to aravis.
    ArvGcNode* Node(const char* name) const { return gc_ ? arv_gc_get_node(gc_.get(), name) : nullptr; }

private:
    // Declaration order fixes both the construction order and the reverse destruction order the
    // constructor relies on.
    std::shared_ptr<RecordingForwarder> forwarder_;
    ProducerHost::NivraRegisters map_;
    std::unique_ptr<ArvDevice, GObjectUnref> device_;
    std::unique_ptr<ArvGc, GObjectUnref> gc_;
};

// Runs a reader call that reports through a GError and fails the test on an error.
template <class Call>
auto Checked(const char* what, Call call) {
    // The error is owned by ErrorPtr at once, so it is freed even when the expectation fails. The
    // result is returned regardless, so the test can go on comparing.
    GError* raw = nullptr;
    auto result = call(&raw);
    ErrorPtr error(raw);
    EXPECT_FALSE(error) << what << ": " << (raw != nullptr ? raw->message : "");
    return result;
}

std::vector<ArvDomNode*> TopLevelNodes(ArvGc* gc) {
    std::vector<ArvDomNode*> nodes;
    // Takes only direct children of the root element, and only those that are feature nodes; nodes
    // nested in others, such as enumeration entries, are not visited.
    ArvDomElement* root = arv_dom_document_get_document_element(ARV_DOM_DOCUMENT(gc));
    for (ArvDomNode* child = arv_dom_node_get_first_child(ARV_DOM_NODE(root)); child != nullptr;
         child = arv_dom_node_get_next_sibling(child)) {
        if (ARV_IS_GC_FEATURE_NODE(child)) {
            nodes.push_back(child);
        }
    }
    return nodes;
}

// The element kinds that carry an address and length of their own.
const std::set<std::string> kRegisterElements = {"IntReg", "MaskedIntReg", "FloatReg", "StringReg", "Register"};

// ---------------------------------------------------------------------------------------------
// The document as a whole.

TEST(NivraHostDocument, RootAttributes) {
    HostDocument doc;
    // Stops here when the document is not embedded, since every later call needs the Gc.
    ASSERT_TRUE(doc.Gc());
    auto* description =
        ARV_GC_REGISTER_DESCRIPTION_NODE(arv_dom_document_get_document_element(ARV_DOM_DOCUMENT(doc.Gc())));
    EXPECT_STREQ(arv_gc_register_description_node_get_model_name(description), "nivra");
    EXPECT_STREQ(arv_gc_register_description_node_get_vendor_name(description), "Korvel");
    EXPECT_EQ(arv_gc_register_description_node_get_major_version(description), 4u);
    EXPECT_EQ(arv_gc_register_description_node_get_minor_version(description), 7u);
    EXPECT_EQ(arv_gc_register_description_node_get_subminor_version(description), 3u);
    EXPECT_EQ(arv_gc_register_description_node_get_schema_major_version(description), 1u);
    EXPECT_EQ(arv_gc_register_description_node_get_schema_minor_version(description), 1u);
    // The tooltip and namespace attributes are looked for in the raw text.
    const std::string text = getEmbeddedXml(kDocument, nullptr);
    EXPECT_NE(text.find(" ToolTip=\"Korvel nivra ToF camera\""), std::string::npos);
    EXPECT_NE(text.find(" StandardNameSpace=\"None\""), std::string::npos);
    // Each GUID value, the 38 characters after the attribute's opening quote, must not appear in
    // any of the other embedded documents.
    for (const char* other : {"DeviceGEV.xml", "DataStreamGEV.xml", "System.xml", "Interface.xml"}) {
        const std::string otherText = getEmbeddedXml(other, nullptr);
        for (const char* guid : {"ProductGuid=\"", "VersionGuid=\""}) {
            const size_t at = text.find(guid);
            ASSERT_NE(at, std::string::npos);
            EXPECT_EQ(otherText.find(text.substr(at + std::strlen(guid), 38)), std::string::npos)
                << guid << " shared with " << other;
        }
    }
}

TEST(NivraHostDocument, NodeCountsByKind) {
    HostDocument doc;
    ASSERT_TRUE(doc.Gc());
    std::map<std::string, int> counts;
    std::set<uint64_t> addresses;
    for (ArvDomNode* node : TopLevelNodes(doc.Gc())) {
        const std::string element = arv_dom_node_get_node_name(node);
        ++counts[element];
        if (kRegisterElements.count(element) != 0) {
            // Kept in a set, so registers sharing an address are counted once.
            addresses.insert(Checked(element.c_str(), [&](GError** e) {
                return arv_gc_register_get_address(ARV_GC_REGISTER(node), e);
            }));
        }
    }
    // Whole maps are compared, so a missing kind or an extra one fails as well.
    const std::map<std::string, int> expected = {
        {"IntReg", 302},    {"FloatReg", 17},     {"MaskedIntReg", 11}, {"StringReg", 10}, {"Register", 2},
        {"Integer", 78},    {"Enumeration", 42},  {"Boolean", 33},      {"Float", 20},     {"Command", 12},
        {"String", 9},      {"IntSwissKnife", 29}, {"SwissKnife", 1},   {"Converter", 3},  {"Category", 12},
        {"Port", 1},
    };
    EXPECT_EQ(counts, expected);
    // 302 + 17 + 11 + 10 + 2 = 342 register nodes fall on 339 addresses; the next test finds the
    // three extra nodes at 0x0 and 0x14.
    EXPECT_EQ(addresses.size(), 339u);
}

// Every register node has its register in the map, named after the first node at its address,
// of the node's byte length; and the map has no register without a node.
TEST(NivraHostDocument, RegisterNodesAndMapMembersAreOneToOne) {
    HostDocument doc;
    ASSERT_TRUE(doc.Gc());
    // The two Register nodes take their length from these registers, so the registers are set to
    // the lengths the map's members at those addresses must match.
    doc.SetLittle32(0x10006F0, 416);  // GenDCDescriptor_pLength
    doc.SetLittle32(0x1000548, 24);   // GenDCFlowMappingTable_pLength
    struct Seen {
        std::string firstName;
        uint64_t length;
        int nodes;
    };
    std::map<uint64_t, Seen> byAddress;
    for (ArvDomNode* node : TopLevelNodes(doc.Gc())) {
        if (kRegisterElements.count(arv_dom_node_get_node_name(node)) == 0) {
            continue;
        }
        const char* name = arv_gc_feature_node_get_name(ARV_GC_FEATURE_NODE(node));
        SCOPED_TRACE(name);
        // Address and length are evaluated through the port, which is why the two length registers
        // above had to be set first.
        const uint64_t address =
            Checked("address", [&](GError** e) { return arv_gc_register_get_address(ARV_GC_REGISTER(node), e); });
        const uint64_t length =
            Checked("length", [&](GError** e) { return arv_gc_register_get_length(ARV_GC_REGISTER(node), e); });
        // The first node at an address keeps its name; any later node there only raises the count
        // and must agree on the length.
        auto inserted = byAddress.emplace(address, Seen{name, length, 1});
        if (!inserted.second) {
            ++inserted.first->second.nodes;
            EXPECT_EQ(length, inserted.first->second.length);
        }
    }
    ASSERT_EQ(byAddress.size(), std::size(ProducerHost::kNivraRegisterInfo));
    // Each member must find a node at its address, with the first node's name and the node's
    // length as its size.
    for (const auto& info : ProducerHost::kNivraRegisterInfo) {
        SCOPED_TRACE(info.name);
        auto found = byAddress.find(info.address);
        ASSERT_NE(found, byAddress.end()) << "no node at the member's address";
        EXPECT_EQ(found->second.firstName, info.name);
        EXPECT_EQ(found->second.length, info.size);
    }
    // 0x0 is shared by two nodes and 0x14 by three: these are the 342 − 339 = 3 extra nodes
    // NodeCountsByKind sees.
    EXPECT_EQ(byAddress.at(0x0).nodes, 2);
    EXPECT_EQ(byAddress.at(0x14).nodes, 3);
}

// ---------------------------------------------------------------------------------------------
// Categories and the features in them.

std::vector<std::string> CategoryFeatures(ArvGcNode* category) {
    std::vector<std::string> names;
    // aravis gives a category's features as a GSList of name strings, in the order compared below.
    for (const GSList* f = arv_gc_category_get_features(ARV_GC_CATEGORY(category)); f != nullptr; f = f->next) {
        names.emplace_back(static_cast<const char*>(f->data));
    }
    return names;
}

using Strings = std::vector<std::string>;

// The lists must match in order, not just as sets, and each listed feature must also be declared
// as a node.
TEST(NivraHostDocument, CategoriesListTheirFeaturesInOrder) {
    const struct {
        const char* category;
        Strings features;
    } cases[] = {
        {"Root",
         {"DeviceControl", "ImageFormatControl", "ImageQualityControl", "AcquisitionControl", "DigitalIOControl",
          "Scan3dControl", "TestControl", "TransportLayerControl", "LegacyBehaviorControl"}},
        {"DeviceControl",
         {"DeviceType", "DeviceScanType", "DeviceVendorName", "DeviceModelName", "DeviceFamilyName",
          "DeviceManufacturerInfo", "DeviceVersion", "DeviceFirmwareVersion", "DeviceSerialNumber", "DeviceUserID",
          "DeviceSFNCVersionMajor", "DeviceSFNCVersionMinor", "DeviceSFNCVersionSubMinor", "DeviceTLVersionMajor",
          "DeviceTLVersionMinor", "DeviceLinkSelector", "DeviceLinkSpeed", "DeviceLinkThroughputLimitMode",
          "DeviceLinkThroughputLimit", "KvlDeviceLinkCurrentThroughput", "DeviceLinkConnectionCount",
          "DeviceLinkHeartbeatTimeout", "DeviceStreamChannelCount", "DeviceEventChannelCount", "DeviceReset",
          "DeviceTemperatureSelector", "DeviceTemperature", "TemperatureState", "LastError", "ClearLastError",
          "TimestampLatch", "TimestampLatchValue", "RecommendedHostSoftwareVersion", "GenerateDiagnosticInfo",
          "PersistentLogging", "WebServerEnable"}},
        {"ImageFormatControl",
         {"SensorWidth", "SensorHeight", "SensorPixelWidth", "SensorPixelHeight", "SensorPosition", "WidthMax",
          "HeightMax", "ComponentSelector", "ComponentEnable", "ComponentIDValue", "PixelFormat", "Width", "Height",
          "OffsetX", "KvlCenterX", "OffsetY", "KvlCenterY", "BinningHorizontalMode", "BinningHorizontal",
          "BinningVerticalMode", "BinningVertical", "WorkingRangeMin", "WorkingRangeMax", "DepthMin", "DepthMax"}},
        {"ImageQualityControl",
         {"SpatialFilter", "TemporalFilter", "TemporalFilterStrength", "ConfidenceThreshold", "OutlierRemoval",
          "OutlierRemovalThreshold", "OutlierRemovalTolerance", "AmbiguityFilter", "AmbiguityFilterThreshold",
          "ImageInpainting", "ThermalDriftCorrection", "GammaCorrection", "IntensityCalculation",
          "DistortionCorrection", "IlluminationPositionCorrection"}},
        {"AcquisitionControl",
         {"AcquisitionMode", "AcquisitionStart", "AcquisitionStop", "AcquisitionFrameRate",
          "AcquisitionFrameRateEnable", "KvlResultingAcquisitionFrameRate", "AcquisitionStatusSelector",
          "AcquisitionStatus", "TriggerSelector", "TriggerMode", "TriggerSoftware", "TriggerSource",
          "TriggerActivation", "TriggerThermalDriftStabilization", "TriggerModeStrategy", "HDRMode",
          "HDRCalibrationMode", "HDRBiasCorrection", "ExposureTimeSelector", "ExposureTime", "StartupTime",
          "ResetTime", "ReadoutTime", "StartupTime2", "FrameDuration", "SyncFreeRunTimerEnable",
          "SyncFreeRunTimerUpdate", "SyncFreeRunTimerStartTimeHigh", "SyncFreeRunTimerStartTimeLow"}},
        {"DigitalIOControl",
         {"LineSelector", "LineMode", "LineLogic", "LineInverter", "LineStatus", "LineSource", "LineFormat",
          "UserOutputSelector", "UserOutputValue"}},
        {"Scan3dControl",
         {"Scan3dProcessing", "OperatingMode", "FastMode", "Scan3dDistanceUnit", "Scan3dCoordinateSystem",
          "Scan3dOutputMode", "Scan3dCoordinateSystemReference", "Scan3dCoordinateSelector", "Scan3dCoordinateScale",
          "Scan3dCoordinateOffset", "Scan3dInvalidDataFlag", "Scan3dInvalidDataValue", "Scan3dAxisMin",
          "Scan3dAxisMax", "Scan3dCoordinateTransformSelector", "Scan3dTransformValue", "Scan3dFocalLength",
          "Scan3dFocalLengthY", "Scan3dPrincipalPointU", "Scan3dPrincipalPointV", "Scan3dProjectionModel",
          "Scan3dDistortionCoefficientSelector", "Scan3dDistortionCoefficientValue", "Scan3dCalibrationOffset",
          "ZOffsetOriginToCameraFront", "MultiCameraChannel"}},
        {"TestControl", {"TestPayloadFormatMode"}},
        {"TransportLayerControl",
         {"TLParamsLocked", "PayloadSize", "GenDCStreamingMode", "GenDCStreamingStatus", "GenDCDescriptor",
          "GenDCFlowMappingTable", "PtpControl", "GigEVision"}},
        {"PtpControl",
         {"PtpEnable", "PtpDataSetLatch", "PtpStatus", "PtpOffsetFromMaster", "PtpClockID", "PtpParentClockID",
          "PtpGrandmasterClockID"}},
        {"GigEVision",
         {"GevInterfaceSelector", "GevMACAddress", "GevCurrentIPConfigurationLLA", "GevCurrentIPConfigurationDHCP",
          "GevCurrentIPConfigurationPersistentIP", "GevCurrentIPAddress", "GevCurrentSubnetMask",
          "GevCurrentDefaultGateway", "GevPersistentIPAddress", "GevPersistentSubnetMask",
          "GevPersistentDefaultGateway", "GevGVSPExtendedIDMode", "GevSCPHostPort", "GevSCPSPacketSize",
          "GevLinkSpeed", "GevSCDA", "GevSCSP", "GevSCBWA", "GevSCBWR", "GevSCBWRA", "GevTimestampTickFrequency",
          "GevTimestampControlLatch", "GevTimestampValue"}},
        {"LegacyBehaviorControl",
         {"LegacyIntensityScaling", "LegacyImageInpainting", "LegacyIlluminationPositionCorrection",
          "LegacyTriggerThermalDriftStabilization"}},
    };
    HostDocument doc;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.category);
        ArvGcNode* category = doc.Node(c.category);
        // The ASSERT ends the whole test at the first category that is missing or of another kind.
        ASSERT_TRUE(category != nullptr && ARV_IS_GC_CATEGORY(category));
        EXPECT_EQ(CategoryFeatures(category), c.features);
        for (const auto& feature : c.features) {
            EXPECT_NE(doc.Node(feature.c_str()), nullptr) << feature << " is listed but not declared";
        }
    }
    // Declared nodes that none of the category lists above names.
    for (const char* hidden :
         {"ServiceBoardIdSelector", "FilterSpatial", "FilterTemporal", "FilterStrength", "HeartbeatTimeout",
          "AcquisitionFramePeriod", "ExposureTimeRaw", "PtpClockID_High", "PtpClockID_Low", "PtpParentClockID_High",
          "PtpParentClockID_Low", "PtpGrandmasterClockID_High", "PtpGrandmasterClockID_Low", "GevMACAddress_High",
          "GevMACAddress_Low", "GevTimestampTickFrequency_High", "GevTimestampTickFrequency_Low",
          "GevTimestampValue_High", "GevTimestampValue_Low", "GevTimestampControlLatch_Value", "GevIEEE1588Status"}) {
        EXPECT_NE(doc.Node(hidden), nullptr) << hidden;
    }
}

// ---------------------------------------------------------------------------------------------
// Types and access of chosen features.

enum class Kind { Integer, Float, Boolean, Enumeration, Command, String, IntSwissKnife, Converter, MaskedIntReg,
                  StringReg, Register };

bool IsKind(ArvGcNode* node, Kind kind) {
    switch (kind) {
        case Kind::Integer: return ARV_IS_GC_INTEGER_NODE(node);
        case Kind::Float: return ARV_IS_GC_FLOAT_NODE(node);
        case Kind::Boolean: return ARV_IS_GC_BOOLEAN(node);
        case Kind::Enumeration: return ARV_IS_GC_ENUMERATION(node);
        case Kind::Command: return ARV_IS_GC_COMMAND(node);
        // The String node class is not public; it is the string that is no register.
        case Kind::String: return ARV_IS_GC_STRING(node) && !ARV_IS_GC_REGISTER(node);
        case Kind::IntSwissKnife: return ARV_IS_GC_INT_SWISS_KNIFE_NODE(node);
        case Kind::Converter: return ARV_IS_GC_CONVERTER_NODE(node);
        case Kind::MaskedIntReg: return ARV_IS_GC_MASKED_INT_REG_NODE(node);
        case Kind::StringReg: return ARV_IS_GC_STRING_REG_NODE(node);
        case Kind::Register: return ARV_IS_GC_REGISTER_NODE(node);
    }
    // Reached only by a value outside the enumerators.
    return false;
}

// Short names keep the case table to one line per feature.
constexpr ArvGcAccessMode RO = ARV_GC_ACCESS_MODE_RO;
constexpr ArvGcAccessMode RW = ARV_GC_ACCESS_MODE_RW;
constexpr ArvGcAccessMode WO = ARV_GC_ACCESS_MODE_WO;

// The expected access is compared with the access mode aravis reports for the node, not the raw
// XML attribute.
TEST(NivraHostDocument, FeaturesHaveTheirTypesAndAccess) {
    const struct {
        const char* feature;
        Kind kind;
        ArvGcAccessMode access;
    } cases[] = {
        {"DeviceType", Kind::Enumeration, RO},
        {"DeviceScanType", Kind::Enumeration, RO},
        {"DeviceVendorName", Kind::String, RO},
        {"DeviceFamilyName", Kind::String, RO},
        {"DeviceUserID", Kind::String, RW},
        {"DeviceFirmwareVersion", Kind::String, RO},
        {"DeviceSFNCVersionMajor", Kind::Integer, RO},
        {"DeviceTLVersionMajor", Kind::MaskedIntReg, RO},
        {"DeviceLinkHeartbeatTimeout", Kind::Converter, RW},
        {"DeviceReset", Kind::Command, WO},
        {"DeviceTemperature", Kind::Float, RO},
        {"TimestampLatch", Kind::Command, WO},
        {"TimestampLatchValue", Kind::IntSwissKnife, RO},
        {"RecommendedHostSoftwareVersion", Kind::String, RO},
        {"RequiredHostSoftwareVersion_pValue", Kind::StringReg, RO},
        {"NivraGenTLProducerSoftwareVersion_pValue", Kind::StringReg, RW},
        {"SensorWidth", Kind::Integer, RO},
        {"ComponentSelector", Kind::Enumeration, RW},
        {"ComponentEnable", Kind::Boolean, RW},
        {"ComponentIDValue", Kind::Integer, RO},
        {"PixelFormat", Kind::Enumeration, RW},
        {"Width", Kind::Integer, RW},
        {"WidthMax", Kind::Integer, RO},
        {"DepthMin", Kind::Integer, RW},
        {"TemporalFilter", Kind::Boolean, RW},
        {"AcquisitionStart", Kind::Command, WO},
        {"AcquisitionFrameRate", Kind::Float, RW},
        {"ExposureTime", Kind::Float, RW},
        {"TriggerMode", Kind::Enumeration, RW},
        {"TriggerSoftware", Kind::Command, WO},
        {"Scan3dProcessing", Kind::Boolean, RW},
        {"Scan3dCoordinateScale", Kind::Float, RO},
        {"Scan3dTransformValue", Kind::Float, RW},
        {"Scan3dOutputMode", Kind::Enumeration, RW},
        {"TestPayloadFormatMode", Kind::Enumeration, RW},
        {"TLParamsLocked", Kind::Integer, RW},
        {"PayloadSize", Kind::Integer, RO},
        {"GenDCDescriptor", Kind::Register, RO},
        {"GenDCFlowMappingTable", Kind::Register, RO},
        {"PtpOffsetFromMaster", Kind::Integer, RO},
        {"GevMACAddress", Kind::Integer, RO},
        {"GevCurrentIPConfigurationDHCP", Kind::Boolean, RW},
        {"GevSCPHostPort", Kind::MaskedIntReg, RW},
        {"GevSCSP", Kind::MaskedIntReg, RO},
        {"GevTimestampControlLatch", Kind::Command, WO},
        {"HeartbeatTimeout", Kind::Integer, RW},
        {"LegacyIntensityScaling", Kind::Boolean, RW},
    };
    HostDocument doc;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.feature);
        ArvGcNode* node = doc.Node(c.feature);
        ASSERT_NE(node, nullptr);
        // When the kind differs, the message names the GObject class actually found.
        EXPECT_TRUE(IsKind(node, c.kind)) << "found " << G_OBJECT_TYPE_NAME(node);
        EXPECT_EQ(arv_gc_feature_node_get_actual_access_mode(ARV_GC_FEATURE_NODE(node)), c.access);
    }
}

// ---------------------------------------------------------------------------------------------
// Values through the port.

TEST(NivraHostDocumentOnPort, IntegerFeaturesReadTheirRegisters) {
    HostDocument doc;
    // DeviceTLVersionMajor and DeviceTLVersionMinor below are the upper and lower 16 bits of this
    // register: 2 and 1.
    doc.SetBig32(0x0, 0x00020001);          // GigE Vision 2.1
    doc.SetBig32(0x8, 0x00000A1B);          // MAC high
    doc.SetBig32(0xC, 0x2C3D4E5F);          // MAC low
    doc.SetBig32(0x24, 0xA9FE0102);         // 169.254.1.2
    doc.SetBig32(0x938, 3000);              // heartbeat time-out, ms
    doc.SetBig32(0x93C, 0x1);               // tick frequency high
    doc.SetBig32(0x940, 0x00000000);        // tick frequency low
    doc.SetBig32(0x948, 0x00000002);        // timestamp high
    doc.SetBig32(0x94C, 0x80000001);        // timestamp low
    doc.SetBig32(0xD00, 0x0001C350);        // SCP0: host port 50000
    doc.SetBig32(0xD04, 0x400005DC);        // SCPS: packet size 1500 with a flag above
    doc.SetBig32(0xD1C, 0x00002710);        // SCSP: 10000
    doc.SetLittle32(0x1000068, 640);        // Width
    doc.SetLittle32(0x100006C, 8);          // Width_pMin
    doc.SetLittle32(0x1000070, 1280);       // Width_pMax
    doc.SetLittle32(0x1000074, 8);          // Width_pInc
    doc.SetLittle32(0x10000F4, 200);        // WorkingRangeMin
    doc.SetLittle32(0x10000F8, 6000);       // WorkingRangeMax
    doc.SetLittle32(0x10000FC, 500);        // DepthMin
    doc.SetLittle32(0x100070C, 0xFFFFFF38); // PtpOffsetFromMaster: -200
    // PtpClockID joins the two halves: 0x00112233 × 2^32 + 0x44556677.
    doc.SetLittle32(0x1000714, 0x00112233); // PtpClockID high
    doc.SetLittle32(0x100071C, 0x44556677); // PtpClockID low
    doc.SetLittle32(0x1100000, 1280);       // SensorWidth

    // The MAC halves 0x0A1B and 0x2C3D4E5F join as high × 2^32 + low. A tick frequency of 1:0
    // gives 0x100000000, and a timestamp of 2:0x80000001 gives 0x280000001, which
    // TimestampLatchValue also reads. The host port and the packet size are the low 16 bits of
    // their registers.
    const struct {
        const char* feature;
        int64_t value;
    } cases[] = {
        {"DeviceTLVersionMajor", 2},
        {"DeviceTLVersionMinor", 1},
        {"GevMACAddress", 0x0A1B2C3D4E5F},
        {"GevCurrentIPAddress", 0xA9FE0102},
        {"HeartbeatTimeout", 3000},
        {"GevTimestampTickFrequency", 0x100000000},
        {"GevTimestampValue", 0x280000001},
        {"TimestampLatchValue", 0x280000001},
        {"GevSCPHostPort", 50000},
        {"GevSCPSPacketSize", 1500},
        {"GevSCSP", 10000},
        {"Width", 640},
        {"DepthMin", 500},
        {"PtpOffsetFromMaster", -200},
        {"PtpClockID", 0x0011223344556677},
        {"SensorWidth", 1280},
        {"DeviceSFNCVersionMajor", 2},
        {"DeviceSFNCVersionMinor", 7},
        {"DeviceSFNCVersionSubMinor", 0},
        {"DeviceLinkSelector", 0},
        {"TLParamsLocked", 0},
    };
    // The SFNC versions, DeviceLinkSelector and TLParamsLocked are expected with no register
    // written by this test.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.feature);
        ArvGcNode* node = doc.Node(c.feature);
        // The integer interface check, which the Integer, MaskedIntReg and IntSwissKnife nodes in
        // the table all pass.
        ASSERT_TRUE(node != nullptr && ARV_IS_GC_INTEGER(node));
        EXPECT_EQ(Checked("value", [&](GError** e) { return arv_gc_integer_get_value(ARV_GC_INTEGER(node), e); }),
                  c.value);
    }
    // Width's limits come from its pMin, pMax and pInc registers (8, 1280, 8); DepthMin and
    // DepthMax are both bounded by WorkingRangeMin and WorkingRangeMax (200, 6000).
    const struct {
        const char* feature;
        int64_t min, max, inc;
    } limits[] = {
        {"Width", 8, 1280, 8},
        {"DepthMin", 200, 6000, 1},
        {"DepthMax", 200, 6000, 1},
        {"DeviceLinkSelector", 0, 0, 1},
    };
    for (const auto& c : limits) {
        SCOPED_TRACE(c.feature);
        auto* node = ARV_GC_INTEGER(doc.Node(c.feature));
        EXPECT_EQ(Checked("min", [&](GError** e) { return arv_gc_integer_get_min(node, e); }), c.min);
        EXPECT_EQ(Checked("max", [&](GError** e) { return arv_gc_integer_get_max(node, e); }), c.max);
        EXPECT_EQ(Checked("inc", [&](GError** e) { return arv_gc_integer_get_inc(node, e); }), c.inc);
    }
}

TEST(NivraHostDocumentOnPort, FloatStringBooleanAndEnumerationFeatures) {
    HostDocument doc;
    doc.SetFloat(0x10002B8, 41.5f);                  // DeviceTemperature
    doc.SetFloat(0x1100008, 320.25f);                // Scan3dPrincipalPointU
    // ZOffsetOriginToCameraFront below reads this register as 12.5.
    doc.SetFloat(0x1000248, 12.5f);                  // Scan3dCalibrationOffset
    // 50000 µs per frame is read back as AcquisitionFrameRate = 1e6 / 50000 = 20.0.
    doc.SetLittle32(0x1000124, 50000);               // AcquisitionFramePeriod, us
    doc.SetLittle32(0x10001BC, 1200);                // ExposureTimeRaw, us
    // The 3000 ms register is read as DeviceLinkHeartbeatTimeout 3.0e6, a factor of 1000.
    doc.SetBig32(0x938, 3000);                       // heartbeat time-out, ms
    doc.SetText(0x48, "Korvel");                     // DeviceVendorName
    doc.SetText(0x1000344, "3.2.1 build 77");        // DeviceFirmwareVersion
    doc.SetBig32(0x14, 0x00000006);                  // LLA and DHCP on, persistent IP off
    doc.SetLittle32(0x10000D0, 0x026000C0);          // PixelFormat Coord3D_ABC32f
    doc.SetLittle32(0x10000E0, 1);                   // ComponentSelector Range
    doc.SetLittle32(0x1000210, 5);                   // Scan3dOutputMode CalibratedC
    doc.SetLittle32(0x10001E8, 1);                   // Scan3dProcessing
    doc.SetLittle32(0xC0000004, 2);                  // TestPayloadFormatMode GenDC
    doc.SetLittle32(0x100021C, 1);                   // Scan3dCoordinateSystemReference Transformed

    const struct {
        const char* feature;
        double value;
    } floats[] = {
        {"DeviceTemperature", 41.5},  {"Scan3dPrincipalPointU", 320.25},      {"AcquisitionFrameRate", 20.0},
        {"ExposureTime", 1200.0},     {"DeviceLinkHeartbeatTimeout", 3.0e6}, {"ZOffsetOriginToCameraFront", 12.5},
    };
    for (const auto& c : floats) {
        SCOPED_TRACE(c.feature);
        ArvGcNode* node = doc.Node(c.feature);
        ASSERT_TRUE(node != nullptr && ARV_IS_GC_FLOAT(node));
        EXPECT_DOUBLE_EQ(Checked("value", [&](GError** e) { return arv_gc_float_get_value(ARV_GC_FLOAT(node), e); }),
                         c.value);
    }

    // DeviceFamilyName has no register written here and still reads as listed.
    const struct {
        const char* feature;
        const char* value;
    } strings[] = {
        {"DeviceVendorName", "Korvel"}, {"DeviceFirmwareVersion", "3.2.1 build 77"}, {"DeviceFamilyName", "nivra"}};
    for (const auto& c : strings) {
        SCOPED_TRACE(c.feature);
        ArvGcNode* node = doc.Node(c.feature);
        ASSERT_TRUE(node != nullptr && ARV_IS_GC_STRING(node));
        EXPECT_STREQ(Checked("value", [&](GError** e) { return arv_gc_string_get_value(ARV_GC_STRING(node), e); }),
                     c.value);
    }

    const struct {
        const char* feature;
        bool value;
    } booleans[] = {
        {"GevCurrentIPConfigurationLLA", true},
        {"GevCurrentIPConfigurationDHCP", true},
        {"GevCurrentIPConfigurationPersistentIP", false},
        {"Scan3dProcessing", true},
        {"TemporalFilter", false},
    };
    for (const auto& c : booleans) {
        SCOPED_TRACE(c.feature);
        ArvGcNode* node = doc.Node(c.feature);
        ASSERT_TRUE(node != nullptr && ARV_IS_GC_BOOLEAN(node));
        EXPECT_EQ(Checked("value", [&](GError** e) { return arv_gc_boolean_get_value(ARV_GC_BOOLEAN(node), e); }),
                  c.value);
    }

    // ServiceBoardIdSelector likewise has no register written and reads Global.
    const struct {
        const char* feature;
        const char* entry;
    } enumerations[] = {
        {"DeviceType", "Transmitter"},   {"DeviceScanType", "Areascan3D"}, {"PixelFormat", "Coord3D_ABC32f"},
        {"ComponentSelector", "Range"}, {"Scan3dOutputMode", "CalibratedC"}, {"TestPayloadFormatMode", "GenDC"},
        {"ServiceBoardIdSelector", "Global"}, {"Scan3dCoordinateSystemReference", "Transformed"},
    };
    for (const auto& c : enumerations) {
        SCOPED_TRACE(c.feature);
        ArvGcNode* node = doc.Node(c.feature);
        ASSERT_TRUE(node != nullptr && ARV_IS_GC_ENUMERATION(node));
        EXPECT_STREQ(Checked("entry",
                             [&](GError** e) {
                                 return arv_gc_enumeration_get_string_value(ARV_GC_ENUMERATION(node), e);
                             }),
                     c.entry);
    }
}

TEST(NivraHostDocumentOnPort, WritesLandInTheRegistersInTheirByteOrder) {
    HostDocument doc;
    // Wraps the void setter for Checked by returning 0; any error then fails the test through
    // Checked.
    auto setInteger = [&](const char* feature, int64_t value) {
        Checked(feature, [&](GError** e) {
            arv_gc_integer_set_value(ARV_GC_INTEGER(doc.Node(feature)), value, e);
            return 0;
        });
    };
    setInteger("Width", 320);
    // Width is written little-endian to its register, as Little32 reads it back.
    EXPECT_EQ(doc.Little32(0x1000068), 320u);
    doc.SetBig32(0xD00, 0x80000000);  // a flag outside the host-port field stays
    // GevSCPHostPort is a masked register: the write keeps bit 31 and puts 40000 = 0x9C40 into the
    // low 16 bits, giving 0x80009C40.
    setInteger("GevSCPHostPort", 40000);
    EXPECT_EQ(doc.Big32(0xD00), 0x80009C40u);
    Checked("DeviceLinkHeartbeatTimeout", [&](GError** e) {
        // The float is divided by the same factor of 1000 on the way in, so 5.0e6 becomes 5000 in
        // the big-endian register.
        arv_gc_float_set_value(ARV_GC_FLOAT(doc.Node("DeviceLinkHeartbeatTimeout")), 5.0e6, e);
        return 0;
    });
    EXPECT_EQ(doc.Big32(0x938), 5000u);
    // The entry's availability is read from this register, as EntriesAreOfferedAsTheirRegistersSay
    // shows, so it is made available before the write.
    doc.SetLittle32(0x10000C0, 1);  // Mono16 available
    Checked("PixelFormat", [&](GError** e) {
        arv_gc_enumeration_set_string_value(ARV_GC_ENUMERATION(doc.Node("PixelFormat")), "Mono16", e);
        return 0;
    });
    // The chosen entry's value lands in the PixelFormat register at 0x10000D0, little-endian.
    EXPECT_EQ(doc.Little32(0x10000D0), 0x01100007u);
    Checked("AcquisitionStart", [&](GError** e) {
        // Executing the command writes 1 to its register.
        arv_gc_command_execute(ARV_GC_COMMAND(doc.Node("AcquisitionStart")), e);
        return 0;
    });
    EXPECT_EQ(doc.Little32(0x100011C), 1u);
    Checked("GevTimestampControlLatch", [&](GError** e) {
        arv_gc_command_execute(ARV_GC_COMMAND(doc.Node("GevTimestampControlLatch")), e);
        return 0;
    });
    EXPECT_EQ(doc.Big32(0xC0000000), 0x00000002u);  // bit 30 counted from the most significant
}

TEST(NivraHostDocumentOnPort, PayloadSettingsLockWhileTheTransportLayerHoldsThem) {
    HostDocument doc;
    const char* const features[] = {"Width", "Height", "OffsetX", "PixelFormat", "ComponentEnable",
                                    "Scan3dOutputMode", "GenDCStreamingMode", "TestPayloadFormatMode"};
    // With TLParamsLocked at 0, none of the eight payload features is locked.
    for (const char* feature : features) {
        EXPECT_FALSE(Checked(feature, [&](GError** e) {
            return arv_gc_feature_node_is_locked(ARV_GC_FEATURE_NODE(doc.Node(feature)), e);
        })) << feature;
    }
    // Setting it to 1 locks all eight at once.
    Checked("TLParamsLocked", [&](GError** e) {
        arv_gc_integer_set_value(ARV_GC_INTEGER(doc.Node("TLParamsLocked")), 1, e);
        return 0;
    });
    for (const char* feature : features) {
        EXPECT_TRUE(Checked(feature, [&](GError** e) {
            return arv_gc_feature_node_is_locked(ARV_GC_FEATURE_NODE(doc.Node(feature)), e);
        })) << feature;
    }
    // The camera's own lock counts as well.
    HostDocument camera;
    // camera is a second document with a register image of its own, so its TLParamsLocked was
    // never written and the lock comes from this register alone.
    camera.SetLittle32(0x1000078, 1);  // Width_pIsLocked
    EXPECT_TRUE(Checked("Width", [&](GError** e) {
        return arv_gc_feature_node_is_locked(ARV_GC_FEATURE_NODE(camera.Node("Width")), e);
    }));
}

TEST(NivraHostDocumentOnPort, EntriesAreOfferedAsTheirRegistersSay) {
    HostDocument doc;
    doc.SetLittle32(0x10000C0, 1);  // Mono16 available
    doc.SetLittle32(0x10000C8, 1);  // Coord3D_ABC32f available
    guint count = 0;
    // The returned array is freed with g_free when values goes out of scope.
    std::unique_ptr<const char*, decltype(&g_free)> values(
        Checked("PixelFormat", [&](GError** e) {
            return arv_gc_enumeration_dup_available_string_values(ARV_GC_ENUMERATION(doc.Node("PixelFormat")),
                                                                  &count, e);
        }),
        g_free);
    // Only the entries whose availability registers were set are offered, in this order.
    EXPECT_EQ(Strings(values.get(), values.get() + count), Strings({"Mono16", "Coord3D_ABC32f"}));
}

// Conditions the document computes from other registers.
TEST(NivraHostDocumentOnPort, ConditionsFollowTheRegistersTheyDependOn) {
    // Each case sets registers on a fresh document and asks one aravis predicate: available,
    // locked or implemented. TriggerSoftware needs trigger mode On with source Software,
    // AcquisitionFrameRate stays locked until its enable register is set, and the GenDC features
    // are unavailable until their registers switch them on.
    const struct {
        const char* feature;
        gboolean (*query)(ArvGcFeatureNode*, GError**);
        std::vector<std::pair<uint64_t, uint32_t>> image;  // little-endian registers
        bool expected;
    } cases[] = {
        {"TriggerSoftware", arv_gc_feature_node_is_available, {}, false},
        {"TriggerSoftware", arv_gc_feature_node_is_available, {{0x1000154, 1}}, true},            // mode On, Software
        {"TriggerSoftware", arv_gc_feature_node_is_available, {{0x1000154, 1}, {0x1000164, 1}}, false},  // Line0
        {"AcquisitionFrameRate", arv_gc_feature_node_is_locked, {}, true},                        // rate not enabled
        {"AcquisitionFrameRate", arv_gc_feature_node_is_locked, {{0x1000130, 1}}, false},
        {"DeviceLinkThroughputLimit", arv_gc_feature_node_is_available, {}, false},               // limit mode Off
        {"DeviceLinkThroughputLimit", arv_gc_feature_node_is_available, {{0x100030C, 1}}, true},
        {"SyncFreeRunTimerUpdate", arv_gc_feature_node_is_available, {}, false},
        {"SyncFreeRunTimerUpdate", arv_gc_feature_node_is_available, {{0x1000740, 1}}, true},
        {"Width", arv_gc_feature_node_is_implemented, {}, true},
        {"SensorPosition", arv_gc_feature_node_is_implemented, {}, false},                        // _pIsImplemented 0
        {"SensorPosition", arv_gc_feature_node_is_implemented, {{0x100000C, 1}}, true},
        {"GenDCDescriptor", arv_gc_feature_node_is_available, {}, false},                         // GenDC off
        {"GenDCDescriptor", arv_gc_feature_node_is_available, {{0x10006F4, 1}}, true},
        {"GenDCFlowMappingTable", arv_gc_feature_node_is_available, {}, false},
        {"GenDCFlowMappingTable", arv_gc_feature_node_is_available, {{0x100054C, 1}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.feature << " with " << c.image.size() << " registers set");
        // A new document per case, so registers set in earlier cases do not carry over.
        HostDocument doc;
        for (const auto& [address, value] : c.image) {
            doc.SetLittle32(address, value);
        }
        EXPECT_EQ(Checked(c.feature, [&](GError** e) { return c.query(ARV_GC_FEATURE_NODE(doc.Node(c.feature)), e); }),
                  c.expected);
    }
}

}  // namespace
