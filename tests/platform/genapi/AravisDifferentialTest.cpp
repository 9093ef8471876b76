// Our node maps against an independent GenICam interpreter (aravis, test-only) on the same
// documents over the same memory: every node both know must agree in kind, access mode and
// value, before and after writes of selectors and locks. Documents: the producer's module
// documents, the camera simulator's, and the one aravis' own fake camera carries.
#include "GenApiDocument.h"
#include "CameraFeatures.h"
#include "nivra/NivraCamera.h"
#include "host/EmbeddedXml.h"

#include <GenApi/NodeMapRef.h>
#include <GenApi/Pointer.h>
#include <GenICam/GCException.h>

#include <arv.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Register memory shared by both interpreters; bytes never written read as a pattern (or 0).
struct SparseMemory {
    std::map<uint64_t, uint8_t> written;
    bool pattern = false;
    uint8_t At(uint64_t address) const {
        const auto found = written.find(address);
        if (found != written.end())
            return found->second;
        return pattern ? static_cast<uint8_t>((address * 2654435761u) >> 11) : 0;
    }
};
SparseMemory* currentMemory = nullptr;

}  // namespace

struct SharedMemoryDevice {
    ArvDevice parent;
};
struct SharedMemoryDeviceClass {
    ArvDeviceClass parent_class;
};
G_DEFINE_TYPE(SharedMemoryDevice, shared_memory_device, ARV_TYPE_DEVICE)

namespace {

gboolean ReadMemory(ArvDevice*, guint64 address, guint32 size, void* buffer, GError**) {
    for (guint32 i = 0; i < size; ++i)
        static_cast<uint8_t*>(buffer)[i] = currentMemory->At(address + i);
    return TRUE;
}
gboolean WriteMemory(ArvDevice*, guint64 address, guint32 size, void* buffer, GError**) {
    for (guint32 i = 0; i < size; ++i)
        currentMemory->written[address + i] = static_cast<const uint8_t*>(buffer)[i];
    return TRUE;
}
gboolean ReadRegister(ArvDevice* device, guint64 address, guint32* value, GError** error) {
    return ReadMemory(device, address, 4, value, error);
}
gboolean WriteRegister(ArvDevice* device, guint64 address, guint32 value, GError** error) {
    return WriteMemory(device, address, 4, &value, error);
}

}  // namespace

static void shared_memory_device_init(SharedMemoryDevice*) {}
static void shared_memory_device_class_init(SharedMemoryDeviceClass* klass) {
    ArvDeviceClass* device_class = ARV_DEVICE_CLASS(klass);
    device_class->read_memory = ReadMemory;
    device_class->write_memory = WriteMemory;
    device_class->read_register = ReadRegister;
    device_class->write_register = WriteRegister;
}

namespace {

using namespace GenApi;

class SharedPort : public IPort {
public:
    EAccessMode GetAccessMode() const override { return RW; }
    void Read(void* buffer, int64_t address, int64_t length) override {
        ReadMemory(nullptr, static_cast<guint64>(address), static_cast<guint32>(length), buffer, nullptr);
    }
    void Write(const void* buffer, int64_t address, int64_t length) override {
        WriteMemory(nullptr, static_cast<guint64>(address), static_cast<guint32>(length), const_cast<void*>(buffer),
                    nullptr);
    }
};

struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

// One node's kind, access and value as text; "error" when reading failed.
struct Observation {
    std::string kind;
    std::string access;
    std::string value;
};

const char* AccessName(EAccessMode mode) {
    switch (mode) {
    case NI:
        return "NI";
    case NA:
        return "NA";
    case RO:
        return "RO";
    case WO:
        return "WO";
    case RW:
        return "RW";
    default:
        return "?";
    }
}

std::string FloatText(double value) {
    if (std::isnan(value))
        return "nan";
    std::ostringstream out;
    out.precision(9);
    out << value;
    return out.str();
}

Observation Ours(INode* node) {
    Observation seen;
    const EAccessMode access = node->GetAccessMode();
    seen.access = AccessName(access);
    try {
        if (auto* e = dynamic_cast<IEnumeration*>(node)) {
            seen.kind = "enumeration";
            if (IsReadable(access))
                seen.value = e->ToString().c_str();
        } else if (auto* b = dynamic_cast<IBoolean*>(node)) {
            seen.kind = "boolean";
            if (IsReadable(access))
                seen.value = b->GetValue() ? "1" : "0";
        } else if (dynamic_cast<ICommand*>(node)) {
            seen.kind = "command";
        } else if (auto* i = dynamic_cast<IInteger*>(node)) {
            seen.kind = "integer";
            if (IsReadable(access))
                seen.value = std::to_string(i->GetValue());
        } else if (auto* f = dynamic_cast<IFloat*>(node)) {
            seen.kind = "float";
            if (IsReadable(access))
                seen.value = FloatText(f->GetValue());
        } else if (auto* s = dynamic_cast<IString*>(node)) {
            seen.kind = "string";
            if (IsReadable(access))
                seen.value = s->GetValue().c_str();
        } else if (dynamic_cast<ICategory*>(node)) {
            seen.kind = "category";
        } else {
            seen.kind = "other";
        }
    } catch (const GenICam::GenericException&) {
        seen.value = "error";
    }
    return seen;
}

Observation Theirs(ArvGcNode* node) {
    Observation seen;
    auto* feature = ARV_GC_FEATURE_NODE(node);
    GError* error = nullptr;
    EAccessMode access = RW;
    if (!arv_gc_feature_node_is_implemented(feature, &error)) {
        access = NI;
    } else if (!arv_gc_feature_node_is_available(feature, &error)) {
        access = NA;
    } else {
        switch (arv_gc_feature_node_get_actual_access_mode(feature)) {
        case ARV_GC_ACCESS_MODE_RO:
            access = RO;
            break;
        case ARV_GC_ACCESS_MODE_WO:
            access = WO;
            break;
        default:
            access = RW;
        }
        if (access == RW && arv_gc_feature_node_is_locked(feature, &error))
            access = RO;
    }
    g_clear_error(&error);
    seen.access = AccessName(access);
    const bool readable = IsReadable(access);
    const auto check = [&](std::string value) {
        if (error) {
            g_clear_error(&error);
            return std::string("error");
        }
        return value;
    };
    if (ARV_IS_GC_ENUMERATION(node)) {
        seen.kind = "enumeration";
        if (readable) {
            // No text means the value is no entry; our node map throws for that.
            const char* text = arv_gc_enumeration_get_string_value(ARV_GC_ENUMERATION(node), &error);
            seen.value = check(text ? text : "error");
        }
    } else if (ARV_IS_GC_BOOLEAN(node)) {
        seen.kind = "boolean";
        if (readable)
            seen.value = check(arv_gc_boolean_get_value(ARV_GC_BOOLEAN(node), &error) ? "1" : "0");
    } else if (ARV_IS_GC_COMMAND(node)) {
        seen.kind = "command";
    } else if (ARV_IS_GC_INTEGER(node)) {
        seen.kind = "integer";
        if (readable)
            seen.value = check(std::to_string(arv_gc_integer_get_value(ARV_GC_INTEGER(node), &error)));
    } else if (ARV_IS_GC_FLOAT(node)) {
        seen.kind = "float";
        if (readable)
            seen.value = check(FloatText(arv_gc_float_get_value(ARV_GC_FLOAT(node), &error)));
    } else if (ARV_IS_GC_STRING(node)) {
        seen.kind = "string";
        if (readable) {
            const char* text = arv_gc_string_get_value(ARV_GC_STRING(node), &error);
            seen.value = check(text ? text : "");
        }
    } else if (ARV_IS_GC_CATEGORY(node)) {
        seen.kind = "category";
    } else {
        seen.kind = "other";
    }
    return seen;
}

// Ports that carry event or chunk data have nothing attached here: they stay unconnected,
// so reading behind them fails in our node map as it does in aravis.
bool IsEventOrChunkPort(const std::string& document, const gcstring& name) {
    const std::string open = "<Port Name=\"" + std::string(name.c_str()) + "\"";
    const size_t start = document.find(open);
    if (start == std::string::npos)
        return false;
    const size_t end = document.find("</Port>", start);
    const std::string body = document.substr(start, end == std::string::npos ? 0 : end - start);
    return body.find("<EventID>") != std::string::npos || body.find("<ChunkID>") != std::string::npos;
}

// Where the two interpreters read a document differently on purpose; each entry says why.
// Our node map refuses to read a node that is not implemented or not available, also when a
// formula or a command asks for it; aravis reads such nodes' registers anyway.
const std::map<std::string, const char*>& ExplainedDifferences() {
    static const std::map<std::string, const char*> explained{
        {"PtpClockID", "formula over PtpClockID_High/_Low, not implemented while their pIsImplemented reads 0"},
        {"PtpClockID_Value", "the same formula"},
        {"PtpParentClockID", "formula over not-implemented halves"},
        {"PtpParentClockID_Value", "the same formula"},
        {"PtpGrandmasterClockID", "formula over not-implemented halves"},
        {"PtpGrandmasterClockID_Value", "the same formula"},
        {"TriggerThermalDriftStabilization", "a command whose pIsAvailable reads 0: NA here, aravis says WO"},
    };
    return explained;
}

struct Pair {
    SparseMemory memory;
    SharedPort port;
    CNodeMapRef ours;
    std::unique_ptr<ArvDevice, Unref> device;
    std::unique_ptr<ArvGc, Unref> theirs;

    explicit Pair(const std::string& document, bool pattern) {
        memory.pattern = pattern;
        currentMemory = &memory;
        ours._LoadXMLFromString(document);
        NodeList_t nodes;
        ours._GetNodeMap()->GetNodes(nodes);
        for (INode* node : nodes)
            if (node->GetPrincipalInterfaceType() == intfIPort && !IsEventOrChunkPort(document, node->GetName()))
                ours._Connect(&port, node->GetName());
        device.reset(static_cast<ArvDevice*>(g_object_new(shared_memory_device_get_type(), nullptr)));
        theirs.reset(arv_gc_new(device.get(), document.c_str(), document.size()));
        arv_gc_set_register_cache_policy(theirs.get(), ARV_REGISTER_CACHE_POLICY_DISABLE);
    }
    ~Pair() { currentMemory = nullptr; }

    // "name: ours <> theirs" for every node both know that differs.
    std::vector<std::string> Differences() {
        std::vector<std::string> differences;
        NodeList_t nodes;
        ours._GetNodeMap()->GetNodes(nodes);
        for (INode* node : nodes) {
            if (node->GetPrincipalInterfaceType() == intfIEnumEntry || node->GetPrincipalInterfaceType() == intfIPort)
                continue;
            ArvGcNode* other = arv_gc_get_node(theirs.get(), node->GetName().c_str());
            if (!other || !ARV_IS_GC_FEATURE_NODE(other))
                continue;
            if (ExplainedDifferences().count(node->GetName().c_str()))
                continue;
            const Observation a = Ours(node);
            const Observation b = Theirs(other);
            if (a.kind == "other" || b.kind == "other")
                continue;
            const bool same = a.kind == b.kind && a.access == b.access && a.value == b.value;
            if (!same)
                differences.push_back(std::string(node->GetName().c_str()) + ": ours " + a.kind + "/" + a.access +
                                      "/'" + a.value + "' <> theirs " + b.kind + "/" + b.access + "/'" + b.value + "'");
        }
        return differences;
    }

    // Every selector to its last setting, and every lock set, through our node map.
    void WriteSelectorsAndLocks() {
        NodeList_t nodes;
        ours._GetNodeMap()->GetNodes(nodes);
        for (INode* node : nodes) {
            gcstring selected, attribute;
            const bool isSelector = node->GetProperty("pSelected", selected, attribute);
            const bool isLock = std::string(node->GetName().c_str()).find("Locked") != std::string::npos;
            if ((!isSelector && !isLock) || !IsWritable(node))
                continue;
            // The same write through both, since values that live in the node map itself
            // (not in a register) are each interpreter's own.
            ArvGcNode* other = arv_gc_get_node(theirs.get(), node->GetName().c_str());
            GError* error = nullptr;
            try {
                if (auto* e = dynamic_cast<IEnumeration*>(node)) {
                    gcstring_vector symbolics;
                    e->GetSymbolics(symbolics);
                    if (symbolics.empty())
                        continue;
                    e->FromString(symbolics.back(), false);
                    if (other && ARV_IS_GC_ENUMERATION(other))
                        arv_gc_enumeration_set_string_value(ARV_GC_ENUMERATION(other), symbolics.back().c_str(), &error);
                } else if (auto* i = dynamic_cast<IInteger*>(node)) {
                    const int64_t value = isLock ? 1 : std::min<int64_t>(i->GetMax(), i->GetMin() + 1);
                    i->SetValue(value, false);
                    if (other && ARV_IS_GC_INTEGER(other))
                        arv_gc_integer_set_value(ARV_GC_INTEGER(other), value, &error);
                }
            } catch (const GenICam::GenericException&) {
            }
            g_clear_error(&error);
        }
    }
};

std::string Join(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines)
        text += "\n  " + line;
    return text;
}

std::string EmbeddedDocument(const char* name) {
    uint64_t size = 0;
    const char* xml = getEmbeddedXml(name, &size);
    return xml ? std::string(xml, size > 0 ? size - 1 : 0) : std::string();
}

std::string FakeCameraDocument() {
    std::unique_ptr<ArvFakeCamera, Unref> camera(arv_fake_camera_new("DIFF0001"));
    size_t size = 0;
    const char* xml = arv_fake_camera_get_genicam_xml(camera.get(), &size);
    return xml ? std::string(xml, size) : std::string();
}

struct DocumentCase {
    const char* label;
    std::string (*document)();
};

class AravisDifferential : public ::testing::TestWithParam<DocumentCase> {};

TEST_P(AravisDifferential, EveryNodeAgreesInKindAccessAndValue) {
    const std::string document = GetParam().document();
    ASSERT_FALSE(document.empty());
    for (const bool pattern : {false, true}) {
        SCOPED_TRACE(pattern ? "patterned memory" : "zeroed memory");
        std::unique_ptr<Pair> loaded;
        try {
            loaded = std::make_unique<Pair>(document, pattern);
        } catch (const GenICam::GenericException& e) {
            FAIL() << e.what();
        }
        Pair& pair = *loaded;
        ASSERT_TRUE(pair.theirs);
        const auto before = pair.Differences();
        EXPECT_TRUE(before.empty()) << Join(before);
        pair.WriteSelectorsAndLocks();
        const auto after = pair.Differences();
        EXPECT_TRUE(after.empty()) << "after writes:" << Join(after);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Documents, AravisDifferential,
    ::testing::Values(DocumentCase{"DeviceGEV", [] { return EmbeddedDocument("DeviceGEV.xml"); }},
                      DocumentCase{"DataStreamGEV", [] { return EmbeddedDocument("DataStreamGEV.xml"); }},
                      DocumentCase{"System", [] { return EmbeddedDocument("System.xml"); }},
                      DocumentCase{"Interface", [] { return EmbeddedDocument("Interface.xml"); }},
                      DocumentCase{"NivraHost", [] { return EmbeddedDocument("nivra_host.xml"); }},
                      DocumentCase{"CameraSimulator",
                                   [] { return camsim::BuildGenApiDocument(camsim::CameraIdentity{}, camsim::StandardFeatures()); }},
                      DocumentCase{"NivraCameraSimulator",
                                   [] { return camsim::BuildNivraGenApiDocument(camsim::CameraIdentity{}); }},
                      DocumentCase{"AravisFakeCamera", FakeCameraDocument}),
    [](const ::testing::TestParamInfo<DocumentCase>& info) { return std::string(info.param.label); });

}  // namespace
