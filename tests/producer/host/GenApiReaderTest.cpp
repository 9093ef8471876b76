// Loads the embedded GenApi documents with an independent GenICam reader (aravis) and checks
// them against the register layout that the module ports serve. aravis is only a test peer here:
// the documents must make sense to a consumer that shares no code with the producer.
#include "host/EmbeddedXml.h"

#include <arv.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

// ---------------------------------------------------------------------------------------------
// A device whose port is plain memory, so that features can be evaluated through the documents
// exactly as a consumer would, with register contents chosen by the test.

struct MemoryDevice {
    // The parent instance comes first, as GObject requires, so a MemoryDevice pointer can stand
    // wherever an ArvDevice is expected.
    ArvDevice parent;
    // The register space starts zeroed, because GObject zero-fills new instances. Every address a
    // test sets or a document reads must lie below 0x1000.
    guint8 memory[0x1000];
};

struct MemoryDeviceClass {
    ArvDeviceClass parent_class;
};

// Defines memory_device_get_type and connects memory_device_init and memory_device_class_init.
// Both are defined below.
G_DEFINE_TYPE(MemoryDevice, memory_device, ARV_TYPE_DEVICE)

namespace {

// A checked GObject cast from the generic device that aravis passes to the hooks.
MemoryDevice* AsMemoryDevice(ArvDevice* device) {
    return G_TYPE_CHECK_INSTANCE_CAST(device, memory_device_get_type(), MemoryDevice);
}

// A range passes only if it ends inside the array and the sum did not wrap. For example, address
// 0xFFC with size 4 ends at 0x1000 and passes. 0xFFD with size 4 fails. An address near 2^64 whose
// sum wraps fails the second test.
bool InMemory(guint64 address, guint64 size, GError** error) {
    if (address + size <= sizeof(MemoryDevice::memory) && address + size >= address) {
        return true;
    }
    // aravis reports this error back to the feature being evaluated, so an address outside the
    // test memory shows up as a failed feature read.
    g_set_error(error, ARV_DEVICE_ERROR, ARV_DEVICE_ERROR_PROTOCOL_ERROR_INVALID_ADDRESS,
                "address 0x%" G_GINT64_MODIFIER "x outside the test memory", address);
    return false;
}

// Copies raw bytes without any byte-order change. Set32 and Get32 lay values out little-endian,
// and reads pass those bytes on unchanged.
gboolean ReadMemory(ArvDevice* device, guint64 address, guint32 size, void* buffer, GError** error) {
    if (!InMemory(address, size, error)) {
        return FALSE;
    }
    std::memcpy(buffer, AsMemoryDevice(device)->memory + address, size);
    return TRUE;
}

gboolean WriteMemory(ArvDevice* device, guint64 address, guint32 size, void* buffer, GError** error) {
    if (!InMemory(address, size, error)) {
        return FALSE;
    }
    std::memcpy(AsMemoryDevice(device)->memory + address, buffer, size);
    return TRUE;
}

// A 32-bit register access takes the same bounds check and copy path as a block read.
gboolean ReadRegister(ArvDevice* device, guint64 address, guint32* value, GError** error) {
    return ReadMemory(device, address, sizeof *value, value, error);
}

gboolean WriteRegister(ArvDevice* device, guint64 address, guint32 value, GError** error) {
    return WriteMemory(device, address, sizeof value, &value, error);
}

}  // namespace

// Nothing to set up, because the memory array starts zeroed.
static void memory_device_init(MemoryDevice*) {}

// Overrides the four port hooks of ArvDevice, so every register access made while evaluating
// features lands in the memory array.
static void memory_device_class_init(MemoryDeviceClass* klass) {
    ArvDeviceClass* device_class = ARV_DEVICE_CLASS(klass);
    device_class->read_memory = ReadMemory;
    device_class->write_memory = WriteMemory;
    device_class->read_register = ReadRegister;
    device_class->write_register = WriteRegister;
}

namespace {

// unique_ptr calls the deleter only for a non-null pointer, so an empty GcPtr never reaches
// g_object_unref.
struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using GcPtr = std::unique_ptr<ArvGc, GObjectUnref>;
using DevicePtr = std::unique_ptr<ArvDevice, GObjectUnref>;

// Frees a GError that a call filled in. Wrapping it right after the call frees it on every path,
// including after a failed expectation.
struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// Gives the message for test output, or "no error" when the call left the error null.
std::string Describe(const GError* error) {
    return error != nullptr ? error->message : "no error";
}

// The document as a consumer receives it: `size` bytes read from the port, NUL included.
GcPtr Load(const char* document, ArvDevice* device = nullptr) {
    uint64_t size = 0;
    // Looks the document up in the embedded table. The full size is then handed to arv_gc_new.
    const char* xml = getEmbeddedXml(document, &size);
    // A missing document is a non-fatal failure. The caller gets an empty GcPtr, which Node turns
    // into null nodes, so later assertions report it.
    if (xml == nullptr) {
        ADD_FAILURE() << document << " is not embedded";
        return GcPtr();
    }
    // With no device, the document can be parsed and its nodes inspected, but features cannot be
    // evaluated against registers.
    GcPtr gc(arv_gc_new(device, xml, size));
    if (gc) {
        // With the cache off, each evaluation reads the memory again. A Set32 between two
        // evaluations therefore takes effect at once.
        arv_gc_set_register_cache_policy(gc.get(), ARV_REGISTER_CACHE_POLICY_DISABLE);
    }
    return gc;
}

// Returns null for a null document, so tests can call it on a failed Load.
ArvGcNode* Node(ArvGc* gc, const char* name) {
    return gc != nullptr ? arv_gc_get_node(gc, name) : nullptr;
}

const char* NameOf(ArvGcNode* node) {
    return arv_gc_feature_node_get_name(ARV_GC_FEATURE_NODE(node));
}

// The node a property such as pValue or pPort of `node` points to.
ArvGcNode* Linked(ArvGcNode* node, const char* property) {
    // Scans only the direct children of node and returns the first property element with the given
    // name. Later duplicates are ignored.
    for (ArvDomNode* child = arv_dom_node_get_first_child(ARV_DOM_NODE(node)); child != nullptr;
         child = arv_dom_node_get_next_sibling(child)) {
        if (ARV_IS_GC_PROPERTY_NODE(child) && std::strcmp(arv_dom_node_get_node_name(child), property) == 0) {
            return arv_gc_property_node_get_linked_node(ARV_GC_PROPERTY_NODE(child));
        }
    }
    return nullptr;
}

// Follows pValue until it reaches a register node; null when the chain ends before one.
ArvGcNode* RegisterBehind(ArvGcNode* node) {
    // At most four hops. A longer pValue chain, or one that loops, yields null instead of running
    // forever. A feature that is itself a register is returned on the first iteration.
    for (int depth = 0; node != nullptr && depth < 4; ++depth) {
        if (ARV_IS_GC_REGISTER(node)) {
            return node;
        }
        node = Linked(node, "pValue");
    }
    return nullptr;
}

// Names of the nodes in a GSList, kept in list order.
std::vector<std::string> Names(const GSList* list) {
    std::vector<std::string> names;
    for (; list != nullptr; list = list->next) {
        names.emplace_back(NameOf(static_cast<ArvGcNode*>(list->data)));
    }
    return names;
}

std::vector<std::string> CategoryFeatures(ArvGcNode* category) {
    std::vector<std::string> names;
    // The category's features come back as name strings, not nodes, so the names are copied
    // directly.
    for (const GSList* f = arv_gc_category_get_features(ARV_GC_CATEGORY(category)); f != nullptr; f = f->next) {
        names.emplace_back(static_cast<const char*>(f->data));
    }
    return names;
}

using Strings = std::vector<std::string>;

// ---------------------------------------------------------------------------------------------
// The documents and their Root attributes.

struct DocumentCase {
    const char* name;
    const char* modelName;
    const char* toolTip;
    // Version attributes expected on the Root element. The schema version is checked separately
    // and is the same for every document.
    unsigned major, minor, subMinor;
    // Compared with CategoryFeatures as a whole vector, so both order and completeness matter.
    Strings rootCategories;
    const char* port;  // the register space of the module
};

// MainPortOf also resolves each document's default port from this table. A FeatureCase without its
// own port only works for documents listed here.
const DocumentCase kDocumentCases[] = {
    {"DeviceGEV.xml", "GigEVisionDeviceParams", "Interface to the GigEVision device specific parameters", 1, 1, 3,
     {"DeviceInformation", "DeviceControl", "ExtendedDeviceControl", "StreamEnumeration", "EventControl",
      "TestControl"},
     "DevicePort"},
    {"DataStreamGEV.xml", "GigEVisionStreamParams", "Interface to the GigEVision stream grabber parameters", 1, 2, 0,
     {"StreamInformation", "BufferHandlingControl", "ExtendedStreamControl"}, "StreamPort"},
    {"System.xml", "SystemParams", "Interface to the system specific parameters", 1, 1, 2,
     {"SystemInformation", "InterfaceEnumeration"}, "TLPort"},
    {"Interface.xml", "InterfaceParams", "Interface specific parameters", 1, 1, 3,
     {"InterfaceInformation", "DeviceEnumeration", "GEVFeatures"}, "InterfacePort"},
};

// Returns null for a document outside kDocumentCases.
const char* MainPortOf(const char* document) {
    for (const auto& d : kDocumentCases) {
        if (std::strcmp(d.name, document) == 0) {
            return d.port;
        }
    }
    return nullptr;
}

TEST(GenApiReader, ReadsTheRootAttributesOfEveryDocument) {
    for (const auto& d : kDocumentCases) {
        SCOPED_TRACE(d.name);
        GcPtr gc = Load(d.name);
        ASSERT_TRUE(gc);
        // The document element must be the RegisterDescription node, which carries the Root
        // attributes.
        ArvDomElement* element = arv_dom_document_get_document_element(ARV_DOM_DOCUMENT(gc.get()));
        ASSERT_NE(element, nullptr);
        ASSERT_TRUE(ARV_IS_GC_REGISTER_DESCRIPTION_NODE(element));
        auto* description = ARV_GC_REGISTER_DESCRIPTION_NODE(element);
        // Both texts stay owned by the node.
        EXPECT_STREQ(arv_gc_register_description_node_get_model_name(description), d.modelName);
        // Every document is expected to carry the same vendor name.
        EXPECT_STREQ(arv_gc_register_description_node_get_vendor_name(description), "Korvel");
        EXPECT_EQ(arv_gc_register_description_node_get_major_version(description), d.major);
        EXPECT_EQ(arv_gc_register_description_node_get_minor_version(description), d.minor);
        EXPECT_EQ(arv_gc_register_description_node_get_subminor_version(description), d.subMinor);
        // The schema version is expected to be 1.1.0 for every document.
        EXPECT_EQ(arv_gc_register_description_node_get_schema_major_version(description), 1u);
        EXPECT_EQ(arv_gc_register_description_node_get_schema_minor_version(description), 1u);
        EXPECT_EQ(arv_gc_register_description_node_get_schema_subminor_version(description), 0u);
    }
}

// The reader keeps only some Root attributes; the others are taken from the text itself.
std::string AttributeInText(const char* document, const char* attribute) {
    // No size is requested. The string is built from the text up to its NUL.
    const std::string text = getEmbeddedXml(document, nullptr);
    // The leading space and the trailing =" make the key match only a whole attribute name. For
    // example, " xmlns=" does not match xmlns:xsi.
    const std::string key = std::string(" ") + attribute + "=\"";
    // Takes the first match anywhere in the text, which comes from the Root element when Root is
    // the first element to carry that attribute.
    const size_t start = text.find(key);
    if (start == std::string::npos) {
        return {};
    }
    const size_t valueStart = start + key.size();
    // Without a closing quote, find returns npos and substr returns the rest of the text.
    return text.substr(valueStart, text.find('"', valueStart) - valueStart);
}

TEST(GenApiReader, RootAttributesOutsideTheReader) {
    for (const auto& d : kDocumentCases) {
        SCOPED_TRACE(d.name);
        EXPECT_EQ(AttributeInText(d.name, "ToolTip"), d.toolTip);
        EXPECT_EQ(AttributeInText(d.name, "StandardNameSpace"), "None");
        EXPECT_EQ(AttributeInText(d.name, "xmlns"), "http://www.genicam.org/GenApi/Version_1_1");
    }
}

TEST(GenApiReader, EveryDocumentHasGuidsOfItsOwn) {
    // One set spans all documents, so a GUID that repeats across documents, or between the
    // ProductGuid and VersionGuid of one document, fails the test.
    std::set<std::string> seen;
    for (const auto& d : kDocumentCases) {
        for (const char* attribute : {"ProductGuid", "VersionGuid"}) {
            const std::string guid = AttributeInText(d.name, attribute);
            SCOPED_TRACE(std::string(d.name) + " " + attribute + " " + guid);
            // 36 characters are 32 hex digits and 4 hyphens. Only the length is checked, not the
            // digits.
            EXPECT_EQ(guid.size(), 36u) << "expected 8-4-4-4-12 hexadecimal digits without braces";
            EXPECT_TRUE(seen.insert(guid).second) << "GUID used twice";
        }
    }
}

TEST(GenApiReader, RootHoldsTheTopLevelCategories) {
    for (const auto& d : kDocumentCases) {
        SCOPED_TRACE(d.name);
        GcPtr gc = Load(d.name);
        ArvGcNode* root = Node(gc.get(), "Root");
        ASSERT_NE(root, nullptr);
        ASSERT_TRUE(ARV_IS_GC_CATEGORY(root));
        // Root must list exactly these categories in this order. Each one must also exist as a
        // category node.
        EXPECT_EQ(CategoryFeatures(root), d.rootCategories);
        for (const auto& name : d.rootCategories) {
            ArvGcNode* category = Node(gc.get(), name.c_str());
            EXPECT_TRUE(category != nullptr && ARV_IS_GC_CATEGORY(category)) << name;
        }
    }
}

TEST(GenApiReader, NestedCategoriesHangBelowTheirParents) {
    const struct {
        const char* document;
        const char* parent;
        Strings children;
    } cases[] = {
        {"DeviceGEV.xml", "EventControl", {"EventDeviceLostData", "EventTestData"}},
        {"DataStreamGEV.xml", "ExtendedStreamControl", {"Debug", "Statistic", "IPConfig"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parent);
        GcPtr gc = Load(c.document);
        ArvGcNode* parent = Node(gc.get(), c.parent);
        ASSERT_NE(parent, nullptr);
        const Strings features = CategoryFeatures(parent);
        for (const auto& child : c.children) {
            // Only the presence of each child is checked. The parent may list other features in
            // any order.
            EXPECT_NE(std::find(features.begin(), features.end(), child), features.end()) << child;
            ArvGcNode* node = Node(gc.get(), child.c_str());
            EXPECT_TRUE(node != nullptr && ARV_IS_GC_CATEGORY(node)) << child;
        }
    }
}

// A dangling reference only shows when a consumer touches the feature; find them all up front.
void CollectDanglingReferences(ArvGc* gc, ArvDomNode* parent, std::vector<std::string>& dangling) {
    // Walks the DOM below parent, collecting one "name -> target" text per reference whose target
    // is not a node of gc.
    for (ArvDomNode* child = arv_dom_node_get_first_child(parent); child != nullptr;
         child = arv_dom_node_get_next_sibling(child)) {
        const char* name = arv_dom_node_get_node_name(child);
        // A reference is a property element named with p followed by a capital letter, such as
        // pValue or pPort. A bare "p" fails the test, because its second character is the NUL.
        const bool isReference = ARV_IS_GC_PROPERTY_NODE(child) && name[0] == 'p' &&
                                 std::isupper(static_cast<unsigned char>(name[1]));
        if (isReference) {
            ArvDomNode* text = arv_dom_node_get_first_child(child);
            // The target name is the text child of the element. A null value is reported as
            // "(none)".
            const char* target = text != nullptr ? arv_dom_node_get_node_value(text) : "";
            if (target == nullptr || arv_gc_get_node(gc, target) == nullptr) {
                dangling.push_back(std::string(name) + " -> " + (target != nullptr ? target : "(none)"));
            }
        } else {
            // Other nodes are descended into, so references at any depth are checked. Reference
            // elements themselves are not searched further.
            CollectDanglingReferences(gc, child, dangling);
        }
    }
}

TEST(GenApiReader, EveryReferenceNamesANodeOfTheDocument) {
    for (const auto& d : kDocumentCases) {
        SCOPED_TRACE(d.name);
        GcPtr gc = Load(d.name);
        ASSERT_TRUE(gc);
        std::vector<std::string> dangling;
        // Starts at the document itself, so the element tree is covered from the top.
        CollectDanglingReferences(gc.get(), ARV_DOM_NODE(gc.get()), dangling);
        EXPECT_TRUE(dangling.empty()) << ::testing::PrintToString(dangling);
    }
}

// ---------------------------------------------------------------------------------------------
// Features, their node types and the registers behind them.

enum class Kind { Integer, String, StringReg, Enumeration, Command, Boolean, Converter };

// Names used only in failure messages.
const char* KindName(Kind kind) {
    switch (kind) {
        case Kind::Integer: return "Integer";
        case Kind::String: return "String";
        case Kind::StringReg: return "StringReg";
        case Kind::Enumeration: return "Enumeration";
        case Kind::Command: return "Command";
        case Kind::Boolean: return "Boolean";
        case Kind::Converter: return "Converter";
    }
    return "?";
}

bool IsKind(ArvGcNode* node, Kind kind) {
    switch (kind) {
        // Each case checks one GObject type. A node that is several kinds at once passes for each
        // of them.
        case Kind::Integer: return ARV_IS_GC_INTEGER_NODE(node);
        // The String node class is not public; it is the string that is no register.
        case Kind::String: return ARV_IS_GC_STRING(node) && !ARV_IS_GC_REGISTER(node);
        // Matches only the StringReg node class, so a String backed by a register has to be listed
        // as String.
        case Kind::StringReg: return ARV_IS_GC_STRING_REG_NODE(node);
        case Kind::Enumeration: return ARV_IS_GC_ENUMERATION(node);
        case Kind::Command: return ARV_IS_GC_COMMAND(node);
        case Kind::Boolean: return ARV_IS_GC_BOOLEAN(node);
        case Kind::Converter: return ARV_IS_GC_CONVERTER_NODE(node);
    }
    return false;
}

// Marks a FeatureCase whose register address is computed, so only the register's length is checked
// for it.
constexpr int64_t kComputedAddress = -1;

struct FeatureCase {
    const char* document;
    const char* feature;
    Kind kind;
    int64_t address;  // of the register behind the feature
    uint64_t length;
    // The access mode aravis reports for the feature node, as a consumer would see it.
    ArvGcAccessMode access;
    // Checked only when the register behind the feature is an IntReg. A register without a Sign
    // element counts as unsigned.
    bool isSigned = false;
    const char* port = nullptr;  // null: the main port of the document
};

constexpr ArvGcAccessMode RO = ARV_GC_ACCESS_MODE_RO;
constexpr ArvGcAccessMode RW = ARV_GC_ACCESS_MODE_RW;
constexpr ArvGcAccessMode WO = ARV_GC_ACCESS_MODE_WO;

const char kSys[] = "System.xml";
const char kIf[] = "Interface.xml";
const char kDev[] = "DeviceGEV.xml";
const char kDs[] = "DataStreamGEV.xml";

// Address and length are those of the register reached by following pValue from the feature.
// Several features share a register. For example, LinkCommandTimeout and LinkCommandTimeoutRaw
// both reach 0xA00.
const FeatureCase kFeatureCases[] = {
    {kSys, "TLID", Kind::String, 0x100, 256, RO},
    {kSys, "TLVendorName", Kind::String, 0x48, 64, RO},
    {kSys, "TLModelName", Kind::String, 0x88, 64, RO},
    {kSys, "TLVersion", Kind::String, 0xC8, 16, RO},
    {kSys, "TLFileName", Kind::String, 0x100, 256, RO},
    {kSys, "TLDisplayName", Kind::String, 0x600, 256, RO},
    {kSys, "TLPath", Kind::String, 0x200, 1024, RO},
    {kSys, "TLType", Kind::Enumeration, 0x940, 4, RO},
    {kSys, "GenTLVersionMajor", Kind::Integer, 0xDC, 4, RO},
    {kSys, "GenTLVersionMinor", Kind::Integer, 0xD8, 4, RO},
    {kSys, "GenTLSFNCVersionMajor", Kind::Integer, 0xEC, 4, RO},
    {kSys, "GenTLSFNCVersionMinor", Kind::Integer, 0xE8, 4, RO},
    {kSys, "InterfaceUpdateList", Kind::Command, 0x44, 4, RW},
    {kSys, "InterfaceSelector", Kind::Integer, 0x8, 4, RW},
    {kSys, "InterfaceID", Kind::String, 0x740, 256, RO},
    {kSys, "InterfaceDisplayName", Kind::String, 0x840, 256, RO},

    {kIf, "InterfaceID", Kind::String, 0x0, 256, RO},
    {kIf, "InterfaceDisplayName", Kind::String, 0x100, 256, RO},
    {kIf, "InterfaceType", Kind::Enumeration, 0x284, 4, RO},
    {kIf, "InterfaceTLVersionMajor", Kind::Integer, 0x288, 4, RO},
    {kIf, "InterfaceTLVersionMinor", Kind::Integer, 0x28C, 4, RO},
    {kIf, "DeviceUpdateList", Kind::Command, 0x280, 4, WO},
    {kIf, "DeviceSelector", Kind::Integer, 0x484, 4, RW},
    {kIf, "DeviceID", Kind::String, 0x380, 256, RO},
    {kIf, "GevDeviceIPAddress", Kind::Integer, 0x5B0, 4, RO},
    {kIf, "GevDeviceSubnetMask", Kind::Integer, 0x5B4, 4, RO},
    {kIf, "GevDeviceMACAddress", Kind::Integer, 0x5A8, 8, RO},
    {kIf, "DeviceVendorName", Kind::String, 0x488, 64, RO},
    {kIf, "DeviceModelName", Kind::String, 0x4C8, 64, RO},
    {kIf, "DeviceAccessStatus", Kind::Enumeration, 0x54C, 4, RO},
    {kIf, "DeviceSerialNumber", Kind::String, 0x550, 64, RO},
    {kIf, "DeviceTLVersionMajor", Kind::Integer, 0x5A0, 4, RO},
    {kIf, "DeviceTLVersionMinor", Kind::Integer, 0x5A4, 4, RO},
    {kIf, "ConnectionGuardEnable", Kind::Boolean, 0x5B8, 4, RW},

    {kDev, "DeviceID", Kind::String, 0x108, 256, RO},
    {kDev, "DeviceSerialNumber", Kind::String, 0x208, 256, RO},
    {kDev, "DeviceVendorName", Kind::String, 0x308, 256, RO},
    {kDev, "DeviceModelName", Kind::String, 0x408, 256, RO},
    {kDev, "DeviceManufacturerInfo", Kind::String, 0x708, 256, RO},
    {kDev, "DeviceDisplayName", Kind::String, 0x840, 256, RO},
    {kDev, "DeviceType", Kind::Enumeration, 0x808, 4, RO},
    {kDev, "DeviceAccessStatus", Kind::Enumeration, 0x940, 4, RO},
    {kDev, "DeviceTimestampFrequency", Kind::Integer, 0xA34, 4, RO},
    {kDev, "GevDeviceMACAddress", Kind::Integer, 0xA1C, 8, RO},
    {kDev, "GevDeviceIPAddress", Kind::Integer, 0xA24, 4, RO},
    {kDev, "GevDeviceSubnetMask", Kind::Integer, 0xA28, 4, RO},
    {kDev, "GevDeviceGateway", Kind::Integer, 0xA2C, 4, RO},
    {kDev, "InterfaceLinkSpeed", Kind::Integer, 0xA38, 4, RO},
    {kDev, "DeviceEndianessMechanism", Kind::Enumeration, 0x94C, 4, RW},
    {kDev, "LinkCommandTimeout", Kind::Converter, 0xA00, 4, RW},
    {kDev, "LinkCommandTimeoutRaw", Kind::Integer, 0xA00, 4, RW},
    {kDev, "LinkCommandRetryCount", Kind::Integer, 0xA04, 4, RW},
    {kDev, "HeartbeatTimeout", Kind::Integer, 0xA30, 4, RW},
    {kDev, "CommandDuplicationEnable", Kind::Boolean, 0xA08, 4, RW},
    {kDev, "StatisticReadWriteTimeoutCount", Kind::Integer, 0xA0C, 4, RO},
    {kDev, "StreamSelector", Kind::Integer, 0x0, 4, RW},
    {kDev, "StreamID", Kind::String, 0x8, 256, RO},
    {kDev, "EventSelector", Kind::Enumeration, 0x9A0, 4, RW},
    {kDev, "EventNotification", Kind::Enumeration, 0x9A4, 4, RW},
    {kDev, "FirewallTraversalInterval", Kind::Integer, 0xA9C, 4, RW},
    {kDev, "EventDeviceLost", Kind::Integer, 0x0, 4, RO, false, "EventDeviceLostPort"},
    {kDev, "EventTest", Kind::Integer, 0x0, 4, RO, false, "EventTestPort"},
    {kDev, "EventTestTimestamp", Kind::Integer, 0x4, 8, RO, false, "EventTestPort"},
    {kDev, "TestEventGenerate", Kind::Command, 0xAA0, 4, RW},

    {kDs, "StreamID", Kind::String, 0x0, 256, RO},
    {kDs, "StreamType", Kind::Enumeration, 0x100, 4, RO},
    {kDs, "StreamAnnouncedBufferCount", Kind::Integer, 0x104, 4, RO},
    {kDs, "StreamBufferHandlingMode", Kind::Enumeration, 0x108, 4, RW},
    {kDs, "StreamAnnounceBufferMinimum", Kind::Integer, 0x10C, 4, RO},
    {kDs, "StreamDeliveredFrameCount", Kind::Integer, 0x110, 4, RO},
    {kDs, "StreamLostFrameCount", Kind::Integer, 0xA10, 8, RO, true},
    {kDs, "StreamInputBufferCount", Kind::Integer, 0x118, 4, RO},
    {kDs, "StreamOutputBufferCount", Kind::Integer, 0x11C, 4, RO},
    {kDs, "StreamStartedFrameCount", Kind::Integer, 0x120, 4, RO},
    {kDs, "PayloadSize", Kind::Integer, 0x124, 4, RO},
    {kDs, "StreamIsGrabbing", Kind::Boolean, 0x128, 4, RO},
    {kDs, "StreamBufferAlignment", Kind::Integer, 0x130, 4, RO},
    {kDs, "AnnounceAnytimeEnable", Kind::Boolean, 0x134, 4, RW},
    {kDs, "AutoBufferProperties", Kind::Boolean, 0x138, 4, RW},
    {kDs, "MaxNumBuffer", Kind::Integer, 0x13C, 4, RW},
    {kDs, "MaxBufferSize", Kind::Integer, 0x140, 4, RW},
    {kDs, "Type", Kind::Enumeration, 0xA3C, 4, RW},
    {kDs, "EnableResend", Kind::Boolean, 0xA38, 4, RW},
    {kDs, "FrameRetention", Kind::Integer, 0xA40, 4, RW},
    {kDs, "PacketTimeout", Kind::Integer, 0xA44, 4, RW},
    {kDs, "ReceiveWindowSize", Kind::Integer, 0xA48, 4, RW},
    {kDs, "ResendRequestThreshold", Kind::Integer, 0xA4C, 4, RW},
    {kDs, "ResendRequestBatching", Kind::Integer, 0xA50, 4, RW},
    {kDs, "ResendTimeout", Kind::Integer, 0xA54, 4, RW},
    {kDs, "ResendRequestResponseTimeout", Kind::Integer, 0xA58, 4, RW},
    {kDs, "MaximumNumberResendRequests", Kind::Integer, 0xA5C, 4, RW},
    {kDs, "TransmissionType", Kind::Enumeration, 0xA64, 4, RW},
    {kDs, "DestinationAddr", Kind::StringReg, 0xA68, 19, RW},
    {kDs, "DestinationPort", Kind::Integer, kComputedAddress, 4, RW},
    {kDs, "AccessMode", Kind::Enumeration, 0xA90, 4, RO, true},
    {kDs, "TypeIsWindowsFilterDriverAvailable", Kind::Integer, 0xA80, 4, RO, true},
    {kDs, "TypeIsWindowsIntelPerformanceDriverAvailable", Kind::Integer, 0xA84, 4, RO, true},
    {kDs, "TypeIsSocketDriverAvailable", Kind::Integer, 0xA88, 4, RO, true},
    {kDs, "TypeIsGigEAcceleratorAvailable", Kind::Integer, 0xAA0, 4, RO, true},
    {kDs, "SocketBufferSize", Kind::Integer, 0xA94, 4, RW},
    {kDs, "FirewallTraversalInterval", Kind::Integer, 0xA9C, 4, RW},
    {kDs, "AutoPacketSize", Kind::Boolean, 0xB00, 4, RW},
    {kDs, "ProbePacketSize", Kind::Command, 0xB04, 4, RW},
    {kDs, "UseExtendedIdIfAvailable", Kind::Boolean, 0xB08, 4, RW},
    {kDs, "Statistic_Total_Buffer_Count", Kind::Integer, 0xA00, 8, RO, true},
    {kDs, "Statistic_Failed_Buffer_Count", Kind::Integer, 0xA08, 8, RO, true},
    {kDs, "Statistic_Buffer_Underrun_Count", Kind::Integer, 0xA10, 8, RO, true},
    {kDs, "Statistic_Total_Packet_Count", Kind::Integer, 0xA18, 8, RO, true},
    {kDs, "Statistic_Failed_Packet_Count", Kind::Integer, 0xA20, 8, RO, true},
    {kDs, "Statistic_Resend_Request_Count", Kind::Integer, 0xA28, 4, RO, true},
    {kDs, "Statistic_Resend_Packet_Count", Kind::Integer, 0xA30, 4, RO, true},
};

TEST(GenApiReader, FeaturesHaveTheirTypesAndRegisters) {
    // Each case loads its document again. An ASSERT failure stops the whole test at the first
    // missing node, register or port.
    for (const auto& c : kFeatureCases) {
        SCOPED_TRACE(std::string(c.document) + " " + c.feature);
        GcPtr gc = Load(c.document);
        ArvGcNode* feature = Node(gc.get(), c.feature);
        ASSERT_NE(feature, nullptr);
        EXPECT_TRUE(IsKind(feature, c.kind)) << "expected " << KindName(c.kind) << ", found "
                                             << G_OBJECT_TYPE_NAME(feature);
        EXPECT_EQ(arv_gc_feature_node_get_actual_access_mode(ARV_GC_FEATURE_NODE(feature)), c.access);

        ArvGcNode* reg = RegisterBehind(feature);
        ASSERT_NE(reg, nullptr) << "no register behind the feature";
        // GLib requires a GError out-parameter to be null on entry, so raw is reset before each
        // call that can fill it.
        GError* raw = nullptr;
        EXPECT_EQ(arv_gc_register_get_length(ARV_GC_REGISTER(reg), &raw), c.length);
        // Wrapping raw frees the error even when the expectation above fails.
        ErrorPtr lengthError(raw);
        EXPECT_FALSE(lengthError) << Describe(raw);
        // For a computed address, evaluating it would need register contents, which this document
        // without a device lacks.
        if (c.address != kComputedAddress) {
            raw = nullptr;
            EXPECT_EQ(arv_gc_register_get_address(ARV_GC_REGISTER(reg), &raw), static_cast<guint64>(c.address));
            ErrorPtr addressError(raw);
            EXPECT_FALSE(addressError) << Describe(raw);
        }

        // The port comes from the register's own pPort property, not from the feature.
        ArvGcNode* port = Linked(reg, "pPort");
        ASSERT_NE(port, nullptr);
        EXPECT_TRUE(ARV_IS_GC_PORT(port));
        // c.port names its own port, such as an event port. Otherwise the main port of the
        // document is expected.
        EXPECT_STREQ(NameOf(port), c.port != nullptr ? c.port : MainPortOf(c.document));

        // Only IntReg registers carry a Sign here. String and other registers skip the signedness
        // check.
        if (ARV_IS_GC_INT_REG_NODE(reg)) {
            ArvDomNode* sign = nullptr;
            for (ArvDomNode* child = arv_dom_node_get_first_child(ARV_DOM_NODE(reg)); child != nullptr;
                 child = arv_dom_node_get_next_sibling(child)) {
                // If several Sign children exist, the last one is used.
                if (std::strcmp(arv_dom_node_get_node_name(child), "Sign") == 0) {
                    sign = child;
                }
            }
            const ArvGcSignedness signedness =
                sign != nullptr ? arv_gc_property_node_get_sign(ARV_GC_PROPERTY_NODE(sign), ARV_GC_SIGNEDNESS_UNSIGNED)
                                : ARV_GC_SIGNEDNESS_UNSIGNED;
            EXPECT_EQ(signedness, c.isSigned ? ARV_GC_SIGNEDNESS_SIGNED : ARV_GC_SIGNEDNESS_UNSIGNED);
        }
    }
}

// Every feature a consumer should see is reachable from Root; only helpers stay outside.
TEST(GenApiReader, FeaturesAreReachableFromRoot) {
    // Features exempt from the check. LinkCommandTimeoutRaw shares register 0xA00 with
    // LinkCommandTimeout, which is checked.
    const std::set<std::string> helpers = {"LinkCommandTimeoutRaw"};
    for (const auto& d : kDocumentCases) {
        SCOPED_TRACE(d.name);
        GcPtr gc = Load(d.name);
        std::set<std::string> reachable;
        std::set<std::string> expanded;
        // A depth-first walk that uses pending as a stack, starting from Root.
        std::vector<std::string> pending = {"Root"};
        while (!pending.empty()) {
            const std::string name = pending.back();
            pending.pop_back();
            ArvGcNode* node = Node(gc.get(), name.c_str());
            // Names that are not categories count as reachable but are not expanded. The expanded
            // set stops a category that is listed twice, or lies in a cycle, from being walked
            // again.
            if (node == nullptr || !ARV_IS_GC_CATEGORY(node) || !expanded.insert(name).second) {
                continue;
            }
            for (const auto& child : CategoryFeatures(node)) {
                // Every listed name counts as reachable, even one that names no node.
                // EveryReferenceNamesANodeOfTheDocument catches such names instead.
                reachable.insert(child);
                pending.push_back(child);
            }
        }
        // Only features of the current document are checked, so a name that also exists in another
        // document does not count across documents.
        for (const auto& c : kFeatureCases) {
            if (std::strcmp(c.document, d.name) == 0 && helpers.count(c.feature) == 0) {
                EXPECT_EQ(reachable.count(c.feature), 1u) << c.feature;
            }
        }
    }
}

TEST(GenApiReader, FurtherStreamRegistersExistOutsideTheCategories) {
    const struct {
        const char* name;
        uint64_t address;
    } registers[] = {
        {"BufferHandlingMode_IsOldestFirstOverwrite_pIsImplemented_Reg", 0x144},
        {"BufferHandlingMode_NewestOnly_pIsImplemented_Reg", 0x148},
        {"StatusIsPrepared_Reg", 0xA8C},
        {"SocketBufferSizeMax_Reg", 0xA98},
        {"DriverFeatureResendRequestThresholdAvailable", 0xAA4},
        {"DriverFeatureMaximumNumberResendRequestsAvailable", 0xAA8},
    };
    GcPtr gc = Load(kDs);
    for (const auto& r : registers) {
        SCOPED_TRACE(r.name);
        // RegisterBehind also accepts a node that is itself a register, which is how these
        // registers are found by name.
        ArvGcNode* reg = RegisterBehind(Node(gc.get(), r.name));
        ASSERT_NE(reg, nullptr);
        // Errors are not collected here, so a failed evaluation shows only as a wrong value.
        EXPECT_EQ(arv_gc_register_get_address(ARV_GC_REGISTER(reg), nullptr), r.address);
        EXPECT_EQ(arv_gc_register_get_length(ARV_GC_REGISTER(reg), nullptr), 4u);
        EXPECT_EQ(arv_gc_feature_node_get_actual_access_mode(ARV_GC_FEATURE_NODE(reg)), RO);
    }
    // Counts only direct children of the document element. Formula nodes nested deeper are not
    // counted.
    size_t formulas = 0;
    for (ArvDomNode* child = arv_dom_node_get_first_child(
             ARV_DOM_NODE(arv_dom_document_get_document_element(ARV_DOM_DOCUMENT(gc.get()))));
         child != nullptr; child = arv_dom_node_get_next_sibling(child)) {
        formulas += ARV_IS_GC_INT_SWISS_KNIFE_NODE(child) ? 1 : 0;
    }
    // The expected count is a fixed number. Adding or removing a top-level IntSwissKnife node
    // changes it.
    EXPECT_EQ(formulas, 22u) << "integer formula nodes for availability and locks";
}

struct EnumerationCase {
    const char* document;
    const char* feature;
    std::vector<std::pair<std::string, int64_t>> entries;
};

TEST(GenApiReader, EnumerationsOfferTheirEntries) {
    // Shared by InterfaceType, DeviceType and StreamType. TLType differs: it has Mixed at 5, which
    // moves Custom to 6.
    const std::vector<std::pair<std::string, int64_t>> interfaceTypes = {
        {"GigEVision", 0}, {"CameraLink", 1}, {"CameraLinkHS", 2}, {"CoaXPress", 3}, {"USB3Vision", 4}, {"Custom", 5}};
    const std::vector<std::pair<std::string, int64_t>> accessStatus = {
        {"Unknown", 0}, {"ReadWrite", 1},     {"ReadOnly", 2},    {"NoAccess", 3},
        {"Busy", 4},    {"OpenReadWrite", 5}, {"OpenReadOnly", 6}};
    const EnumerationCase cases[] = {
        {kSys, "TLType",
         {{"GigEVision", 0}, {"CameraLink", 1}, {"CameraLinkHS", 2}, {"CoaXPress", 3}, {"USB3Vision", 4},
          {"Mixed", 5}, {"Custom", 6}}},
        {kIf, "InterfaceType", interfaceTypes},
        {kIf, "DeviceAccessStatus", accessStatus},
        {kDev, "DeviceType", interfaceTypes},
        {kDev, "DeviceAccessStatus", accessStatus},
        {kDev, "DeviceEndianessMechanism", {{"Legacy", 0}, {"Standard", 1}}},
        {kDev, "EventSelector", {{"DeviceLost", 0}}},
        {kDev, "EventNotification", {{"Off", 0}, {"On", 1}, {"Once", 2}}},
        {kDs, "StreamType", interfaceTypes},
        {kDs, "StreamBufferHandlingMode", {{"OldestFirst", 0}, {"OldestFirstOverwrite", 1}, {"NewestOnly", 2}}},
        {kDs, "Type",
         {{"NoDriverAvailable", 0}, {"WindowsFilterDriver", 1}, {"WindowsIntelPerformanceDriver", 2},
          {"SocketDriver", 3}, {"GigEAccelerator", 4}}},
        {kDs, "TransmissionType", {{"UseCameraConfig", 0}, {"Unicast", 1}}},
        {kDs, "AccessMode", {{"NotInitialized", 0}, {"Monitor", 1}, {"Control", 2}, {"Exclusive", 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.document) + " " + c.feature);
        GcPtr gc = Load(c.document);
        ArvGcNode* node = Node(gc.get(), c.feature);
        ASSERT_NE(node, nullptr);
        ASSERT_TRUE(ARV_IS_GC_ENUMERATION(node));
        std::vector<std::pair<std::string, int64_t>> entries;
        for (const GSList* e = arv_gc_enumeration_get_entries(ARV_GC_ENUMERATION(node)); e != nullptr; e = e->next) {
            auto* entry = ARV_GC_ENUM_ENTRY(e->data);
            // Entry values are read without an error pointer, so an entry that fails to evaluate
            // shows only as a wrong value.
            entries.emplace_back(NameOf(ARV_GC_NODE(entry)), arv_gc_enum_entry_get_value(entry, nullptr));
        }
        // The reader keeps no document order for entries; the tables list them by value.
        std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
        // Names and values must match pairwise, and no entry may be missing or added.
        EXPECT_EQ(entries, c.entries);
    }
}

TEST(GenApiReader, SelectorsSelectTheirFeatures) {
    const struct {
        const char* document;
        const char* selector;
        Strings selected;
    } cases[] = {
        {kSys, "InterfaceSelector", {"InterfaceID", "InterfaceDisplayName"}},
        {kIf, "DeviceSelector",
         {"DeviceID", "DeviceVendorName", "DeviceModelName", "DeviceAccessStatus", "DeviceSerialNumber",
          "DeviceTLVersionMajor", "DeviceTLVersionMinor", "GevDeviceIPAddress", "GevDeviceSubnetMask",
          "GevDeviceMACAddress"}},
        {kDev, "StreamSelector", {"StreamID"}},
        {kDev, "EventSelector", {"EventNotification"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selector);
        GcPtr gc = Load(c.document);
        ArvGcNode* node = Node(gc.get(), c.selector);
        ASSERT_NE(node, nullptr);
        ASSERT_TRUE(ARV_IS_GC_SELECTOR(node));
        EXPECT_TRUE(arv_gc_selector_is_selector(ARV_GC_SELECTOR(node)));
        // The selected features must match the list exactly, in the same order.
        EXPECT_EQ(Names(arv_gc_selector_get_selected_features(ARV_GC_SELECTOR(node))), c.selected);
    }
}

TEST(GenApiReader, IntegersCarryTheirFixedLimits) {
    const struct {
        const char* document;
        const char* feature;
        int64_t min;
        int64_t max;
    } cases[] = {
        {kSys, "InterfaceSelector", 0, INT64_MIN},
        {kIf, "DeviceSelector", 0, INT64_MIN},
        {kDev, "StreamSelector", 0, INT64_MIN},
        {kDev, "LinkCommandTimeoutRaw", 50, 999},
        {kDev, "LinkCommandRetryCount", 0, 20},
        {kDev, "HeartbeatTimeout", 500, 4294967295},
        {kDev, "FirewallTraversalInterval", 0, 86400000},
        {kDs, "MaxNumBuffer", 1, 2147483647},
        {kDs, "MaxBufferSize", 1, INT64_MIN},
        {kDs, "ResendRequestThreshold", 0, 100},
        {kDs, "ResendRequestBatching", 0, 100},
        {kDs, "MaximumNumberResendRequests", 1, 255},
        {kDs, "DestinationPort", INT64_MIN, 65535},
        {kDs, "FirewallTraversalInterval", 0, 86400000},
    };
    // INT64_MIN marks a limit that is not a constant of the document.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.document) + " " + c.feature);
        GcPtr gc = Load(c.document);
        ArvGcNode* node = Node(gc.get(), c.feature);
        ASSERT_NE(node, nullptr);
        ASSERT_TRUE(ARV_IS_GC_INTEGER(node));
        // A limit set to INT64_MIN is skipped. For example, selector maxima come from registers
        // and are tested in MaximaComeFromTheirRegisters.
        if (c.min != INT64_MIN) {
            EXPECT_EQ(arv_gc_integer_get_min(ARV_GC_INTEGER(node), nullptr), c.min);
        }
        if (c.max != INT64_MIN) {
            EXPECT_EQ(arv_gc_integer_get_max(ARV_GC_INTEGER(node), nullptr), c.max);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Behaviour through a port: register contents drive what a consumer sees.

class DocumentOnMemory {
public:
    // device_ is declared before gc_, so it is built first and Load gets a live device. Members
    // are destroyed in reverse order, so gc_ is released before the device.
    explicit DocumentOnMemory(const char* document)
        : device_(static_cast<ArvDevice*>(g_object_new(memory_device_get_type(), nullptr))),
          gc_(Load(document, device_.get())) {}

    // Stores the value little-endian. For example, 3956 (0x0F74) becomes 74 0F 00 00. There is no
    // bounds check, so address + 3 must stay below 0x1000.
    void Set32(uint64_t address, uint32_t value) {
        guint8* memory = AsMemoryDevice(device_.get())->memory;
        for (int i = 0; i < 4; ++i) {
            memory[address + i] = static_cast<guint8>(value >> (8 * i));
        }
    }

    // The inverse of Set32. It reads the bytes a feature write left in memory.
    uint32_t Get32(uint64_t address) const {
        const guint8* memory = AsMemoryDevice(device_.get())->memory;
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            value |= static_cast<uint32_t>(memory[address + i]) << (8 * i);
        }
        return value;
    }

    ArvGcNode* Node(const char* name) const { return ::Node(gc_.get(), name); }

    // A failed read is recorded as a non-fatal failure, and whatever aravis returned is handed
    // back anyway.
    int64_t Integer(const char* name) const {
        GError* raw = nullptr;
        const int64_t value = arv_gc_integer_get_value(ARV_GC_INTEGER(Node(name)), &raw);
        ErrorPtr error(raw);
        EXPECT_FALSE(error) << name << ": " << Describe(raw);
        return value;
    }

    int64_t Max(const char* name) const {
        GError* raw = nullptr;
        const int64_t value = arv_gc_integer_get_max(ARV_GC_INTEGER(Node(name)), &raw);
        ErrorPtr error(raw);
        EXPECT_FALSE(error) << name << ": " << Describe(raw);
        return value;
    }

    Strings AvailableEntries(const char* name) const {
        guint count = 0;
        GError* raw = nullptr;
        // Only the returned array is freed by g_free. The names are copied into Strings before the
        // array goes.
        std::unique_ptr<const char*, decltype(&g_free)> values(
            arv_gc_enumeration_dup_available_string_values(ARV_GC_ENUMERATION(Node(name)), &count, &raw), g_free);
        ErrorPtr error(raw);
        EXPECT_FALSE(error) << name << ": " << Describe(raw);
        // A null array yields an empty list, whatever count says.
        return Strings(values.get(), values.get() + (values ? count : 0));
    }

    // Accepts any aravis feature query with the (node, error) shape, such as is_implemented,
    // is_available or is_locked.
    bool Flag(gboolean (*query)(ArvGcFeatureNode*, GError**), const char* name) const {
        GError* raw = nullptr;
        const bool value = query(ARV_GC_FEATURE_NODE(Node(name)), &raw);
        ErrorPtr error(raw);
        EXPECT_FALSE(error) << name << ": " << Describe(raw);
        return value;
    }

    ArvGc* Gc() const { return gc_.get(); }

private:
    DevicePtr device_;
    GcPtr gc_;
};

// Only the host data stream implements the other two modes, and says so in 0x144 and 0x148.
TEST(GenApiReaderOnPort, BufferHandlingModesFollowTheirImplementedRegisters) {
    const struct {
        uint32_t overwrite;
        uint32_t newestOnly;
        Strings offered;
    } cases[] = {
        {0, 0, {"OldestFirst"}},
        {1, 0, {"OldestFirst", "OldestFirstOverwrite"}},
        {0, 1, {"OldestFirst", "NewestOnly"}},
        {1, 1, {"OldestFirst", "OldestFirstOverwrite", "NewestOnly"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.overwrite << "/" << c.newestOnly);
        // A fresh document per case, so all other registers start at zero.
        DocumentOnMemory doc(kDs);
        doc.Set32(0x144, c.overwrite);
        doc.Set32(0x148, c.newestOnly);
        EXPECT_EQ(doc.AvailableEntries("StreamBufferHandlingMode"), c.offered);
    }
}

TEST(GenApiReaderOnPort, DestinationPortShowsThePortInUseWhileGrabbing) {
    DocumentOnMemory doc(kDs);
    // 0x128 is StreamIsGrabbing. With it at 0, DestinationPort reads 3956 from 0xA7C. Once it is
    // 1, it reads 49152 from 0xA60.
    doc.Set32(0xA7C, 3956);
    doc.Set32(0xA60, 49152);
    doc.Set32(0x128, 0);
    EXPECT_EQ(doc.Integer("DestinationPort"), 3956);
    doc.Set32(0x128, 1);
    EXPECT_EQ(doc.Integer("DestinationPort"), 49152);
}

TEST(GenApiReaderOnPort, MaximaComeFromTheirRegisters) {
    const struct {
        const char* document;
        const char* feature;
        uint64_t maxRegister;
    } cases[] = {
        {kSys, "InterfaceSelector", 0xC},
        {kIf, "DeviceSelector", 0x290},
        {kDev, "StreamSelector", 0x4},
        {kDs, "SocketBufferSize", 0xA98},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.feature);
        DocumentOnMemory doc(c.document);
        // Writing 7 into the maximum register must change each feature's maximum, which a constant
        // limit in the document would not do.
        doc.Set32(c.maxRegister, 7);
        EXPECT_EQ(doc.Max(c.feature), 7);
    }
}

TEST(GenApiReaderOnPort, LinkCommandTimeoutIsMicrosecondsOverMilliseconds) {
    DocumentOnMemory doc(kDev);
    // A raw 250 in 0xA00 reads back as 250000.0, a factor of 1000. Writing 500000.0 must store
    // 500.
    doc.Set32(0xA00, 250);
    auto* timeout = ARV_GC_FLOAT(doc.Node("LinkCommandTimeout"));
    EXPECT_DOUBLE_EQ(arv_gc_float_get_value(timeout, nullptr), 250000.0);
    GError* raw = nullptr;
    arv_gc_float_set_value(timeout, 500000.0, &raw);
    ErrorPtr error(raw);
    EXPECT_FALSE(error) << Describe(raw);
    EXPECT_EQ(doc.Get32(0xA00), 500u);
}

TEST(GenApiReaderOnPort, GigEVisionFeaturesExistOnlyOnAGigEVisionInterface) {
    const char* const features[] = {"GevDeviceIPAddress", "GevDeviceSubnetMask", "GevDeviceMACAddress",
                                    "ConnectionGuardEnable"};
    for (const uint32_t type : {0u, 3u}) {
        DocumentOnMemory doc(kIf);
        // 0x284 is InterfaceType. Type 0 must make the four features implemented, and type 3 must
        // not.
        doc.Set32(0x284, type);
        for (const char* feature : features) {
            EXPECT_EQ(doc.Flag(arv_gc_feature_node_is_implemented, feature), type == 0) << feature << " type " << type;
        }
    }
}

TEST(GenApiReaderOnPort, DriverTypesAreOfferedWhenTheirDriverIsThere) {
    DocumentOnMemory doc(kDs);
    // All driver-available registers start at zero, so only NoDriverAvailable is offered. Setting
    // 0xA88 and then 0xAA0 to 1 adds SocketDriver and then GigEAccelerator.
    EXPECT_EQ(doc.AvailableEntries("Type"), Strings({"NoDriverAvailable"}));
    doc.Set32(0xA88, 1);  // socket driver
    EXPECT_EQ(doc.AvailableEntries("Type"), Strings({"NoDriverAvailable", "SocketDriver"}));
    doc.Set32(0xAA0, 1);  // GigE accelerator
    EXPECT_EQ(doc.AvailableEntries("Type"), Strings({"NoDriverAvailable", "SocketDriver", "GigEAccelerator"}));
}

// Settings of one driver are offered only while that driver receives the stream.
TEST(GenApiReaderOnPort, DriverSettingsFollowTheSelectedDriver) {
    const struct {
        const char* feature;
        bool filter;  // Type 1
        bool socket;  // Type 3
    } cases[] = {
        {"EnableResend", true, true},          {"PacketTimeout", true, true},
        {"ReceiveWindowSize", true, false},    {"ResendRequestBatching", true, false},
        {"SocketBufferSize", false, true},     {"AutoPacketSize", false, true},
        {"ProbePacketSize", false, true},      {"UseExtendedIdIfAvailable", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.feature);
        DocumentOnMemory doc(kDs);
        // 0xA3C is the Type register. 0 means no driver, 1 the filter driver and 3 the socket
        // driver.
        doc.Set32(0xA3C, 0);
        EXPECT_FALSE(doc.Flag(arv_gc_feature_node_is_available, c.feature)) << "no driver";
        doc.Set32(0xA3C, 1);
        EXPECT_EQ(doc.Flag(arv_gc_feature_node_is_available, c.feature), c.filter) << "filter driver";
        doc.Set32(0xA3C, 3);
        EXPECT_EQ(doc.Flag(arv_gc_feature_node_is_available, c.feature), c.socket) << "socket driver";
    }
}

TEST(GenApiReaderOnPort, DestinationPortIsLockedUnlessControlOrCameraConfig) {
    const struct {
        uint32_t accessMode;
        uint32_t transmissionType;
        uint32_t grabbing;
        bool locked;
    } cases[] = {
        {2, 1, 0, false},  // control
        {1, 0, 0, false},  // monitor, but the camera's configuration
        {1, 1, 0, true},   // monitor with an own destination
        {0, 1, 0, true},
        {2, 1, 1, true},   // never while grabbing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.accessMode << "/" << c.transmissionType << "/" << c.grabbing);
        DocumentOnMemory doc(kDs);
        // The registers are AccessMode (0xA90), TransmissionType (0xA64) and StreamIsGrabbing
        // (0x128). Monitor mode (1) is unlocked only with TransmissionType 0. Grabbing locks the
        // feature even in control mode (2).
        doc.Set32(0xA90, c.accessMode);
        doc.Set32(0xA64, c.transmissionType);
        doc.Set32(0x128, c.grabbing);
        EXPECT_EQ(doc.Flag(arv_gc_feature_node_is_locked, "DestinationPort"), c.locked);
    }
}

TEST(GenApiReaderOnPort, BufferSettingsAreLockedWhileGrabbing) {
    for (const char* feature : {"StreamBufferHandlingMode", "MaxNumBuffer", "MaxBufferSize", "Type"}) {
        SCOPED_TRACE(feature);
        DocumentOnMemory doc(kDs);
        EXPECT_FALSE(doc.Flag(arv_gc_feature_node_is_locked, feature));
        // Setting StreamIsGrabbing to 1 must lock each buffer setting. With the register at 0, all
        // of them stay writable.
        doc.Set32(0x128, 1);
        EXPECT_TRUE(doc.Flag(arv_gc_feature_node_is_locked, feature));
    }
}

}  // namespace
