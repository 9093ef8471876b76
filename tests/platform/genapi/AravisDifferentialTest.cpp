// Our node maps against an independent GenICam interpreter (aravis, test-only) on the same
// documents over the same memory. Every node either of them knows must be known to both and
// agree in kind, access mode, visibility, value, limits, unit, representation, enumeration
// entries, a string's maximum length, a register's length, a category's features and the
// bytes a command writes, over zeroed and over patterned memory, before and after writes of
// selectors and locks. Documents: GenApi documents written outside this project (aravis'
// interpreter test document, its fake camera's and its video bridge's), the producer's
// module and host documents, and the camera simulator's. Where the two differ by design,
// the difference is listed below with the reason, and each reason holds only for a node
// whose own definition in the document shows it.
#include "GenApiDocument.h"
#include "CameraFeatures.h"
#include "nivra/NivraCamera.h"
#include "host/EmbeddedXml.h"
#include "paths/BuildTreePath.h"

#include <GenApi/NodeMapRef.h>
#include <GenApi/Pointer.h>
#include <GenICam/GCException.h>

#include <arv.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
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
        // The byte depends only on the address, so repeated reads, and reads by either
        // interpreter, see the same value at the same address; the cast keeps the low 8 bits of
        // the shifted product.
        return pattern ? static_cast<uint8_t>((address * 2654435761u) >> 11) : 0;
    }
};
// A global because neither the aravis callbacks nor SharedPort carry a context pointer; Pair's
// constructor sets it and its destructor clears it, so only one Pair may be alive at a time, and
// every read or write before that is a null dereference.
SparseMemory* currentMemory = nullptr;

}  // namespace

// A GObject subclass of ArvDevice whose only job is to send aravis' register traffic into
// currentMemory; it adds no fields of its own.
struct SharedMemoryDevice {
    ArvDevice parent;
};
struct SharedMemoryDeviceClass {
    ArvDeviceClass parent_class;
};
// Generates shared_memory_device_get_type and needs the shared_memory_device_init and
// shared_memory_device_class_init functions defined below.
G_DEFINE_TYPE(SharedMemoryDevice, shared_memory_device, ARV_TYPE_DEVICE)

namespace {

// Copies byte by byte from currentMemory and always reports success, so aravis never sees a
// transport failure; the device and error arguments are ignored.
gboolean ReadMemory(ArvDevice*, guint64 address, guint32 size, void* buffer, GError**) {
    for (guint32 i = 0; i < size; ++i)
        static_cast<uint8_t*>(buffer)[i] = currentMemory->At(address + i);
    return TRUE;
}
// Every byte goes into the written map, so later reads through either interpreter see it and
// CompareExecution can tell which addresses changed.
gboolean WriteMemory(ArvDevice*, guint64 address, guint32 size, void* buffer, GError**) {
    for (guint32 i = 0; i < size; ++i)
        currentMemory->written[address + i] = static_cast<const uint8_t*>(buffer)[i];
    return TRUE;
}
// The four bytes land in the guint32 in memory order, so its numeric value follows the host's byte
// order.
gboolean ReadRegister(ArvDevice* device, guint64 address, guint32* value, GError** error) {
    return ReadMemory(device, address, 4, value, error);
}
gboolean WriteRegister(ArvDevice* device, guint64 address, guint32 value, GError** error) {
    return WriteMemory(device, address, 4, &value, error);
}

}  // namespace

static void shared_memory_device_init(SharedMemoryDevice*) {}
// Installs the four callbacks in the class table, so every SharedMemoryDevice instance reads and
// writes the shared memory.
static void shared_memory_device_class_init(SharedMemoryDeviceClass* klass) {
    ArvDeviceClass* device_class = ARV_DEVICE_CLASS(klass);
    device_class->read_memory = ReadMemory;
    device_class->write_memory = WriteMemory;
    device_class->read_register = ReadRegister;
    device_class->write_register = WriteRegister;
}

namespace {

using namespace GenApi;

// The port our node map is connected to; it calls the same ReadMemory and WriteMemory as the
// aravis device, so both interpreters see identical bytes, and reporting RW means the port itself
// never narrows any node's access.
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

// Deleter that lets unique_ptr own a GObject reference and drop it with g_object_unref.
struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

// One node as text, field by field; "error" where reading failed.
using Observation = std::map<std::string, std::string>;

// Indexes the table by the enum's value, so the table's order must follow EAccessMode from NI to
// RW; anything outside gives "?".
const char* AccessName(EAccessMode mode) {
    static const char* const kNames[] = {"NI", "NA", "WO", "RO", "RW"};
    return mode >= NI && mode <= RW ? kNames[mode] : "?";
}

// Takes GenApi's order, 0 Beginner to 3 Invisible; any other level, including the -1 that Theirs
// passes for a negative aravis level, is "Undefined".
const char* VisibilityName(int level) {
    static const char* const kNames[] = {"Beginner", "Expert", "Guru", "Invisible"};
    return level >= 0 && level <= 3 ? kNames[level] : "Undefined";
}

// Indexes 0 to 6 in the order of the names; other values, such as an undefined representation,
// give "Undefined".
const char* RepresentationName(int representation) {
    static const char* const kNames[] = {"Linear",    "Logarithmic", "Boolean",   "PureNumber",
                                         "HexNumber", "IPV4Address", "MACAddress"};
    return representation >= 0 && representation <= 6 ? kNames[representation] : "Undefined";
}

// NaN is spelled out so both sides print it alike; nine significant digits make small rounding
// differences between the interpreters vanish, e.g. the largest double prints as 1.79769313e+308,
// the text IsWholeRange looks for.
std::string FloatText(double value) {
    if (std::isnan(value))
        return "nan";
    std::ostringstream out;
    out.precision(9);
    out << value;
    return out.str();
}

// Runs one read; its text, or "error" when it threw.
template <class Read>
std::string Try(Read read) {
    try {
        return read();
    } catch (const GenICam::GenericException&) {
        return "error";
    }
}

// The interface tests run in a fixed order and the first match decides the kind; Theirs tests in
// the same order so the kinds are comparable. A value is read only when the access allows it,
// while limits are always read and a throwing one becomes "error".
Observation Ours(INode* node) {
    Observation seen;
    const EAccessMode access = node->GetAccessMode();
    seen["access"] = AccessName(access);
    seen["visibility"] = VisibilityName(node->GetVisibility());
    const bool readable = IsReadable(access);
    if (auto* e = dynamic_cast<IEnumeration*>(node)) {
        seen["kind"] = "enumeration";
        if (readable)
            seen["value"] = Try([&] { return std::string(e->ToString().c_str()); });
        // Entries are listed in the order the node map returns them, each as "symbolic=value "
        // with a trailing space, the same form Theirs builds.
        NodeList_t entries;
        e->GetEntries(entries);
        std::string list;
        for (INode* entry : entries)
            list += std::string(dynamic_cast<IEnumEntry*>(entry)->GetSymbolic().c_str()) + "=" +
                    std::to_string(dynamic_cast<IEnumEntry*>(entry)->GetValue()) + " ";
        seen["entries"] = list;
    } else if (auto* b = dynamic_cast<IBoolean*>(node)) {
        seen["kind"] = "boolean";
        if (readable)
            seen["value"] = Try([&] { return std::string(b->GetValue() ? "1" : "0"); });
    } else if (dynamic_cast<ICommand*>(node)) {
        seen["kind"] = "command";
    } else if (auto* i = dynamic_cast<IInteger*>(node)) {
        seen["kind"] = "integer";
        if (readable)
            seen["value"] = Try([&] { return std::to_string(i->GetValue()); });
        seen["min"] = Try([&] { return std::to_string(i->GetMin()); });
        seen["max"] = Try([&] { return std::to_string(i->GetMax()); });
        seen["inc"] = Try([&] { return std::to_string(i->GetInc()); });
        seen["unit"] = i->GetUnit().c_str();
        seen["representation"] = RepresentationName(i->GetRepresentation());
    } else if (auto* f = dynamic_cast<IFloat*>(node)) {
        seen["kind"] = "float";
        if (readable)
            seen["value"] = Try([&] { return FloatText(f->GetValue()); });
        seen["min"] = Try([&] { return FloatText(f->GetMin()); });
        seen["max"] = Try([&] { return FloatText(f->GetMax()); });
        // A float without an increment gives "none" rather than a number; the "inc" rules below
        // compare against that text.
        seen["inc"] = Try([&] { return f->HasInc() ? FloatText(f->GetInc()) : std::string("none"); });
        seen["unit"] = f->GetUnit().c_str();
        seen["representation"] = RepresentationName(f->GetRepresentation());
    } else if (auto* s = dynamic_cast<IString*>(node)) {
        seen["kind"] = "string";
        if (readable)
            seen["value"] = Try([&] { return std::string(s->GetValue().c_str()); });
        seen["maxLength"] = Try([&] { return std::to_string(s->GetMaxLength()); });
    } else if (dynamic_cast<ICategory*>(node)) {
        seen["kind"] = "category";
        gcstring features, attribute;
        // The property gives the feature names separated by tabs; turning them into spaces gives
        // the same form as Theirs' space-joined list.
        node->GetProperty("pFeature", features, attribute);
        std::string list(features.c_str());
        std::replace(list.begin(), list.end(), '\t', ' ');
        seen["features"] = list;
    } else if (auto* r = dynamic_cast<IRegister*>(node)) {
        seen["kind"] = "register";
        seen["length"] = Try([&] { return std::to_string(r->GetLength()); });
    } else {
        seen["kind"] = "other";
    }
    return seen;
}

// Takes aravis' error, if any, and gives the text or "error".
struct ArvRead {
    GError* error = nullptr;
    std::string operator()(const std::string& text) {
        if (!error)
            return text;
        g_clear_error(&error);
        return "error";
    }
};

// Builds the same fields as Ours from aravis, mapping its states onto our access modes: not
// implemented is NI, not available is NA, otherwise the actual access mode, with a locked RW node
// shown as RO.
Observation Theirs(ArvGcNode* node) {
    Observation seen;
    auto* feature = ARV_GC_FEATURE_NODE(node);
    ArvRead read;
    EAccessMode access = RW;
    if (!arv_gc_feature_node_is_implemented(feature, &read.error)) {
        access = NI;
    } else if (!arv_gc_feature_node_is_available(feature, &read.error)) {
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
        if (access == RW && arv_gc_feature_node_is_locked(feature, &read.error))
            access = RO;
    }
    // Without this, an error left by the implemented, available or locked checks would make the
    // first value read below report "error".
    g_clear_error(&read.error);
    seen["access"] = AccessName(access);
    // aravis counts its levels the other way round (Invisible 0 ... Beginner 3).
    const int level = arv_gc_feature_node_get_visibility(feature);
    // E.g. an aravis level of 3 becomes 0, Beginner, and 0 becomes 3, Invisible; a negative level
    // goes to -1 and so to "Undefined".
    seen["visibility"] = VisibilityName(level < 0 ? -1 : 3 - level);
    const bool readable = IsReadable(access);
    if (ARV_IS_GC_ENUMERATION(node)) {
        seen["kind"] = "enumeration";
        if (readable) {
            // No text means the value is no entry; our node map throws for that.
            const char* text = arv_gc_enumeration_get_string_value(ARV_GC_ENUMERATION(node), &read.error);
            // A null text is passed as "error" even when aravis set no GError.
            seen["value"] = read(text ? text : "error");
        }
        // aravis keeps the entries in the reverse of the document's order; the standard lists
        // them as declared, so they are compared in that order.
        std::vector<std::string> entries;
        // A failing entry value is cleared and not reported; the entry is still listed with
        // whatever value aravis returned.
        for (const GSList* item = arv_gc_enumeration_get_entries(ARV_GC_ENUMERATION(node)); item; item = item->next) {
            auto* entry = ARV_GC_ENUM_ENTRY(item->data);
            GError* error = nullptr;
            const gint64 value = arv_gc_enum_entry_get_value(entry, &error);
            g_clear_error(&error);
            entries.push_back(std::string(arv_gc_feature_node_get_name(ARV_GC_FEATURE_NODE(entry))) + "=" +
                              std::to_string(value) + " ");
        }
        std::string list;
        // Reversing restores the document's order, which is the order Ours lists.
        for (auto it = entries.rbegin(); it != entries.rend(); ++it)
            list += *it;
        seen["entries"] = list;
    } else if (ARV_IS_GC_BOOLEAN(node)) {
        seen["kind"] = "boolean";
        if (readable)
            seen["value"] = read(arv_gc_boolean_get_value(ARV_GC_BOOLEAN(node), &read.error) ? "1" : "0");
    } else if (ARV_IS_GC_COMMAND(node)) {
        seen["kind"] = "command";
    } else if (ARV_IS_GC_INTEGER(node)) {
        auto* integer = ARV_GC_INTEGER(node);
        seen["kind"] = "integer";
        if (readable)
            seen["value"] = read(std::to_string(arv_gc_integer_get_value(integer, &read.error)));
        seen["min"] = read(std::to_string(arv_gc_integer_get_min(integer, &read.error)));
        seen["max"] = read(std::to_string(arv_gc_integer_get_max(integer, &read.error)));
        seen["inc"] = read(std::to_string(arv_gc_integer_get_inc(integer, &read.error)));
        const char* unit = arv_gc_integer_get_unit(integer);
        // A missing unit becomes the empty text our node map gives for no unit.
        seen["unit"] = unit ? unit : "";
        seen["representation"] = RepresentationName(arv_gc_integer_get_representation(integer));
    } else if (ARV_IS_GC_FLOAT(node)) {
        auto* number = ARV_GC_FLOAT(node);
        seen["kind"] = "float";
        if (readable)
            seen["value"] = read(FloatText(arv_gc_float_get_value(number, &read.error)));
        seen["min"] = read(FloatText(arv_gc_float_get_min(number, &read.error)));
        seen["max"] = read(FloatText(arv_gc_float_get_max(number, &read.error)));
        seen["inc"] = read(FloatText(arv_gc_float_get_inc(number, &read.error)));
        const char* unit = arv_gc_float_get_unit(number);
        seen["unit"] = unit ? unit : "";
        seen["representation"] = RepresentationName(arv_gc_float_get_representation(number));
    } else if (ARV_IS_GC_STRING(node)) {
        seen["kind"] = "string";
        if (readable) {
            const char* text = arv_gc_string_get_value(ARV_GC_STRING(node), &read.error);
            // Unlike an enumeration, a null string value is compared as empty text.
            seen["value"] = read(text ? text : "");
        }
        seen["maxLength"] = read(std::to_string(arv_gc_string_get_max_length(ARV_GC_STRING(node), &read.error)));
    } else if (ARV_IS_GC_CATEGORY(node)) {
        seen["kind"] = "category";
        std::string list;
        for (const GSList* item = arv_gc_category_get_features(ARV_GC_CATEGORY(node)); item; item = item->next)
            list += std::string(list.empty() ? "" : " ") + static_cast<const char*>(item->data);
        seen["features"] = list;
    } else if (ARV_IS_GC_REGISTER(node)) {
        seen["kind"] = "register";
        seen["length"] = read(std::to_string(arv_gc_register_get_length(ARV_GC_REGISTER(node), &read.error)));
    } else {
        seen["kind"] = "other";
    }
    return seen;
}

// Ports that carry event or chunk data have nothing attached here: they stay unconnected,
// so reading behind them fails in our node map as it does in aravis.
bool IsEventOrChunkPort(const std::string& document, const gcstring& name) {
    // The search includes the closing quote, so a port named "Dev" does not match `<Port
    // Name="Device"`, while extra attributes after the name still match; only the first such
    // element is looked at.
    const std::string open = "<Port Name=\"" + std::string(name.c_str()) + "\"";
    const size_t start = document.find(open);
    if (start == std::string::npos)
        return false;
    // Without a closing tag the body is empty, and the port counts as an ordinary one.
    const size_t end = document.find("</Port>", start);
    const std::string body = document.substr(start, end == std::string::npos ? 0 : end - start);
    return body.find("<EventID>") != std::string::npos || body.find("<ChunkID>") != std::string::npos;
}

// What a node's element in the document holds: its kind and the names of its children.
struct Definition {
    std::string kind;
    std::set<std::string> children;
    bool Has(const char* child) const { return children.count(child) != 0; }
};

// Reads the element's name (e.g. "Integer") and the names of its direct children (e.g. "Value",
// "Min") from aravis' document tree; the rules use these to check what the node's own definition
// declares.
Definition DefinitionOf(ArvGcNode* node) {
    Definition definition;
    definition.kind = arv_dom_node_get_node_name(ARV_DOM_NODE(node));
    for (ArvDomNode* child = arv_dom_node_get_first_child(ARV_DOM_NODE(node)); child;
         child = arv_dom_node_get_next_sibling(child))
        definition.children.insert(arv_dom_node_get_node_name(child));
    return definition;
}

// Where the two interpreters read a document differently by design, each with the reason the
// GenApi standard gives. A reason covers a difference only at a node whose own definition
// shows it (no Representation, no Min, ...); everything else must agree, and differences by
// single nodes of one document are listed with the document ("node/field").
struct Rule {
    // The observation field the rule covers; several rules may share a field, and a difference
    // passes when any of them applies.
    const char* field;
    bool (*applies)(const std::string& ours, const std::string& theirs, const Definition& node);
    const char* reason;
};

// A node whose value is computed (a swiss knife, a converter) or read through another node.
bool IsComputedOrPointing(const Definition& node) {
    // Besides swiss knives and converters, an Integer or Float counts here only when it reads its
    // value through pValue.
    return node.kind == "IntSwissKnife" || node.kind == "SwissKnife" || node.kind == "IntConverter" ||
           node.kind == "Converter" || ((node.kind == "Integer" || node.kind == "Float") && node.Has("pValue"));
}

// The int64 limits as std::to_string prints them, and the largest double and largest float as
// FloatText prints them at nine digits.
bool IsWholeRange(const std::string& text) {
    return text == "-9223372036854775808" || text == "9223372036854775807" || text == "-1.79769313e+308" ||
           text == "1.79769313e+308" || text == "-3.40282347e+38" || text == "3.40282347e+38";
}

// Each rule checks our text, aravis' text and the node's definition; e.g. an Integer without Inc
// for which ours gives "1" and aravis "error" is passed by the first "inc" rule.
const Rule kRules[] = {
    {"representation",
     [](const std::string& ours, const std::string& theirs, const Definition& node) {
         return ours == "PureNumber" && theirs == "Undefined" && !node.Has("Representation");
     },
     "a number without <Representation> is a PureNumber by the schema's default; aravis leaves it undefined"},
    {"min",
     [](const std::string& ours, const std::string& theirs, const Definition& node) {
         return theirs == "error" && IsWholeRange(ours) && !node.Has("Min") && !node.Has("pMin") &&
                IsComputedOrPointing(node);
     },
     "a computed node without Min or pMin, or one whose value node gives no minimum (a swiss knife), spans its "
     "kind's range by the standard; aravis fails to give a minimum"},
    {"max",
     [](const std::string& ours, const std::string& theirs, const Definition& node) {
         return theirs == "error" && IsWholeRange(ours) && !node.Has("Max") && !node.Has("pMax") &&
                IsComputedOrPointing(node);
     },
     "the same for a node without Max or pMax"},
    {"inc",
     [](const std::string& ours, const std::string& theirs, const Definition& node) {
         return theirs == "error" && (ours == "1" || ours == "none") && !node.Has("Inc") && !node.Has("pInc");
     },
     "an integer without Inc or pInc steps by 1 and a float without them has none (HasInc is false); aravis fails "
     "to give one"},
    {"inc",
     [](const std::string& ours, const std::string& theirs, const Definition& node) {
         return ours == "none" && theirs == "2.22507386e-308" && !node.Has("Inc") && !node.Has("pInc");
     },
     "a float without Inc or pInc has no increment (HasInc is false); aravis reports the smallest double instead"},
    {"inc",
     [](const std::string& ours, const std::string& theirs, const Definition& node) {
         // Applies only when the node declares pInc, so a node with a fixed Inc must still agree.
         return ours == "error" && theirs == "0" && node.Has("pInc");
     },
     "the increment register reads 0 in this memory; an increment must be positive, so the node refuses it where "
     "aravis passes 0 on"},
};

using Explained = std::map<std::string, const char*>;

// Reason texts shared by several entries of the per-document lists below.
constexpr const char* kUnreadableOperand =
    "the node reads a node that is not implemented or not available; the standard makes such a "
    "node unreadable and so the value an error, aravis reads the register behind it anyway";

constexpr const char* kOwnString =
    "a String that holds its own value has no register to bound it; the node map keeps it to 256 characters, "
    "aravis sets no bound";

constexpr const char* kImpossibleLength =
    "the length register reads a pattern of hundreds of megabytes; the node refuses a length no device means "
    "(more than 16 MiB) where aravis passes it on";

// Keys are "name/field"; the field "node" covers a node only one interpreter knows.
const Explained& AravisInterpreterTestExplained() {
    static const Explained explained{
        {"StringNodeB/maxLength", kOwnString},
    };
    return explained;
}

// Each entry must still be needed by some difference in this document, or the test reports it as
// stale.
const Explained& NivraHostExplained() {
    static const Explained explained{
        {"DeviceFamilyName/maxLength", kOwnString},
        {"GenDCDescriptor/length", kImpossibleLength},
        {"GenDCFlowMappingTable/length", kImpossibleLength},
        {"PtpClockID/value", kUnreadableOperand},
        {"PtpClockID_Value/value", kUnreadableOperand},
        {"PtpParentClockID/value", kUnreadableOperand},
        {"PtpParentClockID_Value/value", kUnreadableOperand},
        {"PtpGrandmasterClockID/value", kUnreadableOperand},
        {"PtpGrandmasterClockID_Value/value", kUnreadableOperand},
        {"TriggerThermalDriftStabilization/access",
         "a command whose pIsAvailable reads 0 is not available (NA) by the standard; aravis shows its own WO"},
    };
    return explained;
}

const Explained& NoExplanations() {
    static const Explained explained;
    return explained;
}

// Members are destroyed in reverse order of declaration, so aravis' tree goes before its device
// and the memory outlives both interpreters that read it.
struct Pair {
    SparseMemory memory;
    SharedPort port;
    CNodeMapRef ours;
    std::unique_ptr<ArvDevice, Unref> device;
    std::unique_ptr<ArvGc, Unref> theirs;
    std::map<std::string, ArvGcNode*> theirNodes;
    std::set<std::string> usedExplanations;

    Pair(const std::string& document, bool pattern) {
        // Must be set before loading, since either interpreter may read registers while it loads.
        memory.pattern = pattern;
        currentMemory = &memory;
        // A document our node map rejects throws here; the test turns that into a failure.
        ours._LoadXMLFromString(document);
        NodeList_t nodes;
        ours._GetNodeMap()->GetNodes(nodes);
        // Every other port is connected to the shared memory; event and chunk ports stay
        // unconnected on our side, as they are in aravis.
        for (INode* node : nodes)
            if (node->GetPrincipalInterfaceType() == intfIPort && !IsEventOrChunkPort(document, node->GetName()))
                ours._Connect(&port, node->GetName());
        device.reset(static_cast<ArvDevice*>(g_object_new(shared_memory_device_get_type(), nullptr)));
        theirs.reset(arv_gc_new(device.get(), document.c_str(), document.size()));
        // With aravis' cache off, each of its reads goes to the memory, so restoring bytes needs
        // no invalidation there, only in our node map.
        arv_gc_set_register_cache_policy(theirs.get(), ARV_REGISTER_CACHE_POLICY_DISABLE);
        CollectTheirs(ARV_DOM_NODE(theirs.get()));
    }
    // Leaves no dangling pointer to this Pair's memory.
    ~Pair() { currentMemory = nullptr; }

    // Every feature node of aravis' document tree but entries and ports, by name.
    void CollectTheirs(ArvDomNode* parent) {
        // Walks the whole tree recursively; emplace keeps the first node found for a name that
        // occurs twice.
        for (ArvDomNode* child = arv_dom_node_get_first_child(parent); child;
             child = arv_dom_node_get_next_sibling(child)) {
            if (ARV_IS_GC_FEATURE_NODE(child) && !ARV_IS_GC_ENUM_ENTRY(child) && !ARV_IS_GC_PORT(child))
                if (const char* name = arv_gc_feature_node_get_name(ARV_GC_FEATURE_NODE(child)))
                    theirNodes.emplace(name, ARV_GC_NODE(child));
            CollectTheirs(child);
        }
    }

    // The bytes a command writes when each interpreter executes it ("execute"), each from the
    // same memory, which is put back afterwards (with our cached registers dropped). A command
    // that may not be written (by the access both report) is not executed: aravis would
    // write it all the same.
    void CompareExecution(INode* our, ArvGcNode* their, Observation& a, Observation& b) {
        // Only our access is checked; where aravis reports another access, the "access" field
        // already shows the difference.
        if (!IsWritable(our))
            return;
        // Snapshot of the bytes before either command runs; both runs start from it.
        const auto before = memory.written;
        // Lists each address whose byte is new or changed, in ascending order, as hex, e.g. a
        // write of 1 to address 0x10 gives "10=01 "; it then puts the memory back and drops our
        // cached values so the next run reads the restored bytes.
        const auto written = [&] {
            std::string text;
            for (const auto& [address, byte] : memory.written) {
                const auto old = before.find(address);
                if (old == before.end() || old->second != byte) {
                    char entry[32];
                    std::snprintf(entry, sizeof entry, "%llx=%02x ", static_cast<unsigned long long>(address), byte);
                    text += entry;
                }
            }
            memory.written = before;
            ours._GetNodeMap()->InvalidateNodes();
            return text;
        };
        // If Execute throws, written() never runs, which is why the memory is restored again right
        // after.
        a["execute"] = Try([&] {
            dynamic_cast<ICommand*>(our)->Execute();
            return written();
        });
        memory.written = before;
        ours._GetNodeMap()->InvalidateNodes();
        ArvRead read;
        // written() is evaluated before read() checks aravis' error, so the memory is restored
        // even when the command failed.
        arv_gc_command_execute(ARV_GC_COMMAND(their), &read.error);
        b["execute"] = read(written());
    }

    // "name/field: ours 'x' <> theirs 'y'" for every difference not explained.
    std::vector<std::string> Differences(const Explained& explained) {
        // Entries and ports are left out, matching what CollectTheirs gathers, so both sides name
        // the same set of nodes.
        std::map<std::string, INode*> ourNodes;
        NodeList_t nodes;
        ours._GetNodeMap()->GetNodes(nodes);
        for (INode* node : nodes)
            if (node->GetPrincipalInterfaceType() != intfIEnumEntry && node->GetPrincipalInterfaceType() != intfIPort)
                ourNodes.emplace(node->GetName().c_str(), node);
        std::set<std::string> names;
        for (const auto& entry : ourNodes)
            names.insert(entry.first);
        for (const auto& entry : theirNodes)
            names.insert(entry.first);
        std::vector<std::string> differences;
        // Records each explanation used, so the test can report those no difference needs any
        // more.
        const auto isExplained = [&](const std::string& name, const std::string& field) {
            const bool known = explained.count(name + "/" + field) != 0;
            if (known)
                usedExplanations.insert(name + "/" + field);
            return known;
        };
        const auto ruleExplains = [](const std::string& field, const std::string& ours, const std::string& theirs,
                                     const Definition& node) {
            return std::any_of(std::begin(kRules), std::end(kRules), [&](const Rule& rule) {
                return field == rule.field && rule.applies(ours, theirs, node);
            });
        };
        for (const auto& name : names) {
            const auto our = ourNodes.find(name);
            const auto their = theirNodes.find(name);
            // A node known to only one interpreter is one difference, unless listed under
            // "name/node"; its fields are not compared.
            if (our == ourNodes.end() || their == theirNodes.end()) {
                if (!isExplained(name, "node"))
                    differences.push_back(name + ": only " + (our == ourNodes.end() ? "aravis" : "ours") + " has it");
                continue;
            }
            Observation a = Ours(our->second);
            Observation b = Theirs(their->second);
            // Executing needs both sides to see a command; where the kinds differ, the "kind"
            // field reports it.
            if (a["kind"] == "command" && b["kind"] == "command")
                CompareExecution(our->second, their->second, a, b);
            const Definition definition = DefinitionOf(their->second);
            std::set<std::string> fields;
            for (const auto& field : a)
                fields.insert(field.first);
            for (const auto& field : b)
                fields.insert(field.first);
            // The union of both sides' fields; a field only one side reports, e.g. a value read
            // only where one side finds the node readable, is compared against "(none)".
            for (const auto& field : fields) {
                const auto x = a.find(field);
                const auto y = b.find(field);
                const std::string ourText = x == a.end() ? "(none)" : x->second;
                const std::string theirText = y == b.end() ? "(none)" : y->second;
                if (ourText != theirText && !isExplained(name, field) &&
                    !ruleExplains(field, ourText, theirText, definition))
                    differences.push_back(name + "/" + field + ": ours '" + ourText + "' <> aravis '" + theirText + "'");
            }
        }
        return differences;
    }

    // Every selector to its last setting, and every lock set, the same write through both
    // (values that live in the node map itself, not in a register, are each interpreter's own).
    void WriteSelectorsAndLocks() {
        // Selectors are the nodes with a pSelected property, locks those with "Locked" in their
        // name; only nodes our side may write are set.
        NodeList_t nodes;
        ours._GetNodeMap()->GetNodes(nodes);
        for (INode* node : nodes) {
            gcstring selected, attribute;
            const bool isSelector = node->GetProperty("pSelected", selected, attribute);
            const bool isLock = std::string(node->GetName().c_str()).find("Locked") != std::string::npos;
            if ((!isSelector && !isLock) || !IsWritable(node))
                continue;
            const auto other = theirNodes.find(node->GetName().c_str());
            GError* error = nullptr;
            // An exception from our write skips aravis' write too, so only settings our side
            // accepted reach both.
            try {
                if (auto* e = dynamic_cast<IEnumeration*>(node)) {
                    gcstring_vector symbolics;
                    e->GetSymbolics(symbolics);
                    if (symbolics.empty())
                        continue;
                    // The last symbolic is written without verification; aravis gets the same
                    // symbolic only when its node of that name is an enumeration.
                    e->FromString(symbolics.back(), false);
                    if (other != theirNodes.end() && ARV_IS_GC_ENUMERATION(other->second))
                        arv_gc_enumeration_set_string_value(ARV_GC_ENUMERATION(other->second),
                                                            symbolics.back().c_str(), &error);
                } else if (auto* i = dynamic_cast<IInteger*>(node)) {
                    // A lock is set to 1; a selector to one above its minimum unless that passes
                    // the maximum, e.g. min 0, max 3 gives 1, and min 5, max 5 gives 5.
                    const int64_t value = isLock ? 1 : std::min<int64_t>(i->GetMax(), i->GetMin() + 1);
                    i->SetValue(value, false);
                    if (other != theirNodes.end() && ARV_IS_GC_INTEGER(other->second))
                        arv_gc_integer_set_value(ARV_GC_INTEGER(other->second), value, &error);
                }
            } catch (const GenICam::GenericException&) {
            }
            // An aravis write error is dropped; a write that took effect on one side only shows up
            // as differences afterwards.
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

// The embedded size counts a trailing terminator, which is dropped; an unknown name gives empty
// text, which the test reports as unreadable.
std::string EmbeddedDocument(const char* name) {
    uint64_t size = 0;
    const char* xml = getEmbeddedXml(name, &size);
    return xml ? std::string(xml, size > 0 ? size - 1 : 0) : std::string();
}

// A document of the third-party test data; empty when it cannot be read.
std::string SharedDocument(const char* name) {
    // A file that cannot be opened leaves the stream without content, so the text is empty.
    std::ifstream file(std::string(testing_support::BuildTreePath(GENAPI_DOCUMENTS_DIR)) + "/" + name,
                       std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

// A labelled document, the function that produces it, and the list of its single-node
// explanations.
struct DocumentCase {
    const char* label;
    std::string (*document)();
    const Explained& (*explained)();
};

class AravisDifferential : public ::testing::TestWithParam<DocumentCase> {};

// Runs over zeroed and then patterned memory, each with a fresh Pair, and compares every node
// before and after writing selectors and locks.
TEST_P(AravisDifferential, EveryNodeAgreesFieldByField) {
    const std::string document = GetParam().document();
    ASSERT_FALSE(document.empty()) << GetParam().label << " could not be read (third-party documents in "
                                   << testing_support::BuildTreePath(GENAPI_DOCUMENTS_DIR) << ")";
    // Explanations used in either memory are gathered here, so one needed by only one memory
    // layout is not taken as stale.
    std::set<std::string> used;
    for (const bool pattern : {false, true}) {
        SCOPED_TRACE(pattern ? "patterned memory" : "zeroed memory");
        std::unique_ptr<Pair> loaded;
        try {
            // Built inside try because loading may throw; FAIL ends the test at once.
            loaded = std::make_unique<Pair>(document, pattern);
        } catch (const GenICam::GenericException& e) {
            FAIL() << e.what();
        }
        Pair& pair = *loaded;
        // Confirms aravis parsed the document and found feature nodes, so an empty comparison
        // cannot pass by itself.
        ASSERT_TRUE(pair.theirs);
        ASSERT_FALSE(pair.theirNodes.empty());
        const auto before = pair.Differences(GetParam().explained());
        EXPECT_TRUE(before.empty()) << Join(before);
        pair.WriteSelectorsAndLocks();
        const auto after = pair.Differences(GetParam().explained());
        EXPECT_TRUE(after.empty()) << "after writes:" << Join(after);
        used.insert(pair.usedExplanations.begin(), pair.usedExplanations.end());
    }
    // An explanation no difference needs any more is stale and goes.
    for (const auto& entry : GetParam().explained())
        EXPECT_TRUE(used.count(entry.first)) << entry.first << " agrees now; its explanation is stale";
}

// Each document's label becomes its test's name.
INSTANTIATE_TEST_SUITE_P(
    Documents, AravisDifferential,
    ::testing::Values(
        DocumentCase{"AravisInterpreterTest", [] { return SharedDocument("aravis-test-genicam.xml"); },
                     AravisInterpreterTestExplained},
        DocumentCase{"AravisFakeCamera", [] { return SharedDocument("aravis-fake-camera.xml"); }, NoExplanations},
        DocumentCase{"AravisVideoBridge", [] { return SharedDocument("aravis-v4l2.xml"); }, NoExplanations},
        DocumentCase{"DeviceGEV", [] { return EmbeddedDocument("DeviceGEV.xml"); }, NoExplanations},
        DocumentCase{"DataStreamGEV", [] { return EmbeddedDocument("DataStreamGEV.xml"); }, NoExplanations},
        DocumentCase{"System", [] { return EmbeddedDocument("System.xml"); }, NoExplanations},
        DocumentCase{"Interface", [] { return EmbeddedDocument("Interface.xml"); }, NoExplanations},
        DocumentCase{"NivraHost", [] { return EmbeddedDocument("nivra_host.xml"); }, NivraHostExplained},
        DocumentCase{"CameraSimulator",
                     [] { return camsim::BuildGenApiDocument(camsim::CameraIdentity{}, camsim::StandardFeatures()); },
                     NoExplanations},
        DocumentCase{"NivraCameraSimulator",
                     [] { return camsim::BuildNivraGenApiDocument(camsim::CameraIdentity{}); }, NoExplanations}),
    [](const ::testing::TestParamInfo<DocumentCase>& info) { return std::string(info.param.label); });

}  // namespace
