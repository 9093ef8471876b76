#include "GenApi/xml/DocumentLoader.h"

#include "GenApi/impl/CategoryNode.h"
#include "GenApi/impl/EnumerationNodes.h"
#include "GenApi/impl/NumberNodes.h"
#include "GenApi/impl/PortNode.h"
#include "GenApi/impl/SimpleNodes.h"
#include "GenApi/xml/Formula.h"
#include "GenApi/impl/TextConversion.h"
#include "GenICam/GCException.h"

#include <tinyxml2.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace GenApi {
namespace xml {
namespace {

using tinyxml2::XMLElement;

// Evaluation depth per thread: a chain of references deeper than this is a cycle.
constexpr int kMaxEvaluationDepth = 64;
thread_local int evaluationDepth = 0;

class DepthGuard {
public:
    explicit DepthGuard(const gcstring& name) {
        if (++evaluationDepth > kMaxEvaluationDepth) {
            --evaluationDepth;
            GENICAM_THROW(RuntimeException, "Node '%s' refers to itself through a cycle.", name.c_str());
        }
    }
    ~DepthGuard() { --evaluationDepth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
};

std::string Text(const XMLElement* element, const char* child, const std::string& fallback = std::string()) {
    const XMLElement* found = element->FirstChildElement(child);
    return found && found->GetText() ? std::string(found->GetText()) : fallback;
}

std::vector<std::string> Texts(const XMLElement* element, const char* child) {
    std::vector<std::string> values;
    for (const XMLElement* e = element->FirstChildElement(child); e; e = e->NextSiblingElement(child))
        if (e->GetText())
            values.emplace_back(e->GetText());
    return values;
}

int64_t ParseIntegerText(const std::string& text, const gcstring& node) {
    std::string trimmed = text;
    trimmed.erase(0, trimmed.find_first_not_of(" \t\r\n"));
    trimmed.erase(trimmed.find_last_not_of(" \t\r\n") + 1);
    const auto value = text::ParseInteger(trimmed);
    if (!value)
        GENICAM_THROW(InvalidArgumentException, "Node '%s': '%s' is no integer.", node.c_str(), text.c_str());
    return *value;
}

double ParseFloatText(const std::string& text, const gcstring& node) {
    std::string trimmed = text;
    trimmed.erase(0, trimmed.find_first_not_of(" \t\r\n"));
    trimmed.erase(trimmed.find_last_not_of(" \t\r\n") + 1);
    if (trimmed == "INF" || trimmed == "+INF")
        return HUGE_VAL;
    if (trimmed == "-INF")
        return -HUGE_VAL;
    const auto integer = text::ParseInteger(trimmed);
    if (integer)
        return static_cast<double>(*integer);
    const auto value = text::ParseFloat(trimmed);
    if (!value)
        GENICAM_THROW(InvalidArgumentException, "Node '%s': '%s' is no number.", node.c_str(), text.c_str());
    return *value;
}

EAccessMode ParseAccess(const std::string& text, EAccessMode fallback) {
    if (text == "RO")
        return RO;
    if (text == "WO")
        return WO;
    if (text == "RW")
        return RW;
    if (text == "NA")
        return NA;
    if (text == "NI")
        return NI;
    return fallback;
}

EVisibility ParseVisibility(const std::string& text) {
    if (text == "Expert")
        return Expert;
    if (text == "Guru")
        return Guru;
    if (text == "Invisible")
        return Invisible;
    return Beginner;
}

ERepresentation ParseRepresentation(const std::string& text, ERepresentation fallback) {
    static const std::map<std::string, ERepresentation> kNames{
        {"Linear", Linear},       {"Logarithmic", Logarithmic}, {"Boolean", Boolean},
        {"PureNumber", PureNumber}, {"HexNumber", HexNumber},   {"IPV4Address", IPV4Address},
        {"MACAddress", MACAddress}};
    const auto found = kNames.find(text);
    return found == kNames.end() ? fallback : found->second;
}

// Reads any number-like node as a double or integer.
double ReadNumber(INode* node) {
    if (auto* i = dynamic_cast<IInteger*>(node))
        return static_cast<double>(i->GetValue());
    if (auto* f = dynamic_cast<IFloat*>(node))
        return f->GetValue();
    if (auto* e = dynamic_cast<IEnumeration*>(node))
        return static_cast<double>(e->GetIntValue());
    if (auto* b = dynamic_cast<IBoolean*>(node))
        return b->GetValue() ? 1 : 0;
    if (auto* entry = dynamic_cast<IEnumEntry*>(node))
        return static_cast<double>(entry->GetValue());
    GENICAM_THROW(InvalidArgumentException, "Node '%s' has no numeric value.", node->GetName().c_str());
}

int64_t ReadInteger(INode* node) {
    if (auto* i = dynamic_cast<IInteger*>(node))
        return i->GetValue();
    if (auto* e = dynamic_cast<IEnumeration*>(node))
        return e->GetIntValue();
    return static_cast<int64_t>(std::llround(ReadNumber(node)));
}

void WriteNumber(INode* node, double value) {
    if (auto* i = dynamic_cast<IInteger*>(node))
        return i->SetValue(static_cast<int64_t>(std::llround(value)), false);
    if (auto* f = dynamic_cast<IFloat*>(node))
        return f->SetValue(value, false);
    if (auto* e = dynamic_cast<IEnumeration*>(node))
        return e->SetIntValue(static_cast<int64_t>(std::llround(value)), false);
    if (auto* b = dynamic_cast<IBoolean*>(node))
        return b->SetValue(value != 0, false);
    GENICAM_THROW(InvalidArgumentException, "Node '%s' cannot take a number.", node->GetName().c_str());
}

void WriteInteger(INode* node, int64_t value) {
    if (auto* i = dynamic_cast<IInteger*>(node))
        return i->SetValue(value, false);
    if (auto* e = dynamic_cast<IEnumeration*>(node))
        return e->SetIntValue(value, false);
    WriteNumber(node, static_cast<double>(value));
}

class Loader {
public:
    Loader(const std::string& document, const gcstring& deviceName)
        : map_(std::make_unique<CNodeMapImpl>(deviceName)) {
        if (document_.Parse(document.c_str(), document.size()) != tinyxml2::XML_SUCCESS)
            GENICAM_THROW(RuntimeException, "The GenApi document cannot be read: %s",
                          document_.ErrorStr() ? document_.ErrorStr() : "unknown error");
        root_ = document_.FirstChildElement("RegisterDescription");
        if (!root_)
            GENICAM_THROW(RuntimeException, "The GenApi document has no RegisterDescription.");
    }

    std::unique_ptr<CNodeMapImpl> Load() {
        ReadDescription();
        Collect(root_);
        for (const XMLElement* element : order_)
            Create(element);
        for (const XMLElement* element : order_)
            Wire(element);
        CheckCycles();
        MarkFeatures();
        return std::move(map_);
    }

private:
    void ReadDescription() {
        if (const char* model = root_->Attribute("ModelName"))
            map_->SetModelName(model);
        if (const char* vendor = root_->Attribute("VendorName"))
            map_->SetVendorName(vendor);
        if (const char* tip = root_->Attribute("ToolTip"))
            map_->SetToolTip(tip);
        map_->SetDeviceVersion(static_cast<uint16_t>(root_->UnsignedAttribute("MajorVersion")),
                               static_cast<uint16_t>(root_->UnsignedAttribute("MinorVersion")),
                               static_cast<uint16_t>(root_->UnsignedAttribute("SubMinorVersion")));
    }

    void Collect(const XMLElement* parent) {
        for (const XMLElement* e = parent->FirstChildElement(); e; e = e->NextSiblingElement()) {
            if (std::strcmp(e->Name(), "Group") == 0) {
                Collect(e);
                continue;
            }
            const char* name = e->Attribute("Name");
            if (!name)
                continue;
            if (!elements_.emplace(name, e).second)
                GENICAM_THROW(InvalidArgumentException, "Node '%s' is declared twice.", name);
            order_.push_back(e);
        }
    }

    static std::string Kind(const XMLElement* e) { return e->Name(); }

    void Create(const XMLElement* e) {
        const std::string kind = Kind(e);
        const gcstring name = e->Attribute("Name");
        CNodeBase* node = nullptr;
        if (kind == "Integer" || kind == "IntReg" || kind == "MaskedIntReg" || kind == "IntSwissKnife" ||
            kind == "IntConverter")
            node = &map_->Add(std::make_unique<CIntegerNode>(*map_, name));
        else if (kind == "Float" || kind == "FloatReg" || kind == "SwissKnife" || kind == "Converter")
            node = &map_->Add(std::make_unique<CFloatNode>(*map_, name));
        else if (kind == "StringReg" || kind == "String")
            node = &map_->Add(std::make_unique<CStringNode>(*map_, name));
        else if (kind == "Register")
            node = &map_->Add(std::make_unique<CRegisterNode>(
                *map_, name, 0, ParseIntegerText(Text(e, "Length", "0"), name)));
        else if (kind == "Boolean")
            node = &map_->Add(std::make_unique<CBooleanNode>(*map_, name));
        else if (kind == "Command")
            node = &map_->Add(std::make_unique<CCommandNode>(*map_, name));
        else if (kind == "Category")
            node = &map_->Add(std::make_unique<CCategoryNode>(*map_, name));
        else if (kind == "Port")
            node = &map_->Add(std::make_unique<CPortNode>(*map_, name));
        else if (kind == "Enumeration") {
            auto& enumeration = map_->Add(std::make_unique<CEnumerationNode>(*map_, name));
            for (const XMLElement* entry = e->FirstChildElement("EnumEntry"); entry;
                 entry = entry->NextSiblingElement("EnumEntry")) {
                const char* symbolic = entry->Attribute("Name");
                if (!symbolic)
                    GENICAM_THROW(InvalidArgumentException, "An entry of node '%s' has no name.", name.c_str());
                auto& node = map_->Add(std::make_unique<CEnumEntryNode>(
                    *map_, name, symbolic, ParseIntegerText(Text(entry, "Value", "0"), name)));
                node.SetAccessMode(RO);
                ApplyTexts(node, entry);
                enumeration.AddEntry(&node);
                enumeration.AddChild(&node);
                entries_.emplace_back(&node, entry);
            }
            node = &enumeration;
        } else if (kind == "StructReg") {
            for (const XMLElement* entry = e->FirstChildElement("StructEntry"); entry;
                 entry = entry->NextSiblingElement("StructEntry")) {
                const char* entryName = entry->Attribute("Name");
                if (!entryName)
                    continue;
                if (!elements_.emplace(entryName, entry).second)
                    GENICAM_THROW(InvalidArgumentException, "Node '%s' is declared twice.", entryName);
                structParents_[entry] = e;
                map_->Add(std::make_unique<CIntegerNode>(*map_, entryName));
                structEntries_.push_back(entry);
            }
            return;
        }
        if (node)
            ApplyTexts(*node, e);
    }

    void ApplyTexts(CNodeBase& node, const XMLElement* e) {
        if (const auto tip = Text(e, "ToolTip"); !tip.empty())
            node.SetToolTip(tip);
        if (const auto description = Text(e, "Description"); !description.empty())
            node.SetDescription(description);
        if (const auto display = Text(e, "DisplayName"); !display.empty())
            node.SetDisplayName(display);
        if (const auto url = Text(e, "DocuURL"); !url.empty())
            node.SetDocuURL(url);
        node.SetVisibility(ParseVisibility(Text(e, "Visibility", "Beginner")));
        node.SetStreamable(Text(e, "Streamable", "No") == "Yes");
        if (const auto polling = Text(e, "PollingTime"); !polling.empty())
            node.SetPollingTime(ParseIntegerText(polling, node.GetName()));
    }

    CNodeBase& Require(const std::string& name, const gcstring& from) const {
        CNodeBase* node = map_->FindNode(name);
        if (!node)
            GENICAM_THROW(InvalidArgumentException, "Node '%s' refers to node '%s', which does not exist.",
                          from.c_str(), name.c_str());
        return *node;
    }

    // A value given as a literal child or as a pointer child ("Min"/"pMin").
    std::function<double()> NumberOf(const XMLElement* e, const char* literal, const char* pointer, double fallback,
                                     const gcstring& name, bool* given = nullptr) {
        if (given)
            *given = true;
        const std::string target = Text(e, pointer);
        if (!target.empty()) {
            INode* node = &Require(target, name);
            references_[name.str()].push_back(target);
            return [node] { return ReadNumber(node); };
        }
        const std::string value = Text(e, literal);
        if (!value.empty()) {
            const double number = ParseFloatText(value, name);
            return [number] { return number; };
        }
        if (given)
            *given = false;
        return [fallback] { return fallback; };
    }

    // The port and address of a register node; the address sums Address and pAddress
    // children and pIndex times Offset (or pOffset, or the length).
    struct RegisterPlace {
        CPortNode* port = nullptr;
        std::function<int64_t()> address;
        int64_t length = 0;
        bool littleEndian = true;
        bool isSigned = false;
        EAccessMode access = RO;
    };

    RegisterPlace PlaceOf(const XMLElement* e, const gcstring& name) {
        RegisterPlace place;
        const std::string portName = Text(e, "pPort");
        if (portName.empty())
            GENICAM_THROW(InvalidArgumentException, "Register node '%s' names no port.", name.c_str());
        place.port = dynamic_cast<CPortNode*>(&Require(portName, name));
        if (!place.port)
            GENICAM_THROW(InvalidArgumentException, "Node '%s' is no port (named by '%s').", portName.c_str(),
                          name.c_str());
        place.length = ParseIntegerText(Text(e, "Length", "4"), name);
        if (place.length <= 0 || place.length > (1 << 24))
            GENICAM_THROW(InvalidArgumentException, "Register node '%s' has an impossible length.", name.c_str());
        place.littleEndian = Text(e, "Endianess", "LittleEndian") != "BigEndian";
        place.isSigned = Text(e, "Sign", "Unsigned") == "Signed";
        place.access = ParseAccess(Text(e, "AccessMode", "RO"), RO);
        int64_t fixed = 0;
        for (const auto& address : Texts(e, "Address"))
            fixed += ParseIntegerText(address, name);
        std::vector<INode*> pointers;
        for (const auto& target : Texts(e, "pAddress")) {
            pointers.push_back(&Require(target, name));
            references_[name.str()].push_back(target);
        }
        INode* index = nullptr;
        std::function<double()> offset;
        if (const std::string indexName = Text(e, "pIndex"); !indexName.empty()) {
            index = &Require(indexName, name);
            references_[name.str()].push_back(indexName);
            const char* offsetText = e->FirstChildElement("pIndex")->Attribute("Offset");
            const char* offsetNode = e->FirstChildElement("pIndex")->Attribute("pOffset");
            if (offsetNode) {
                INode* node = &Require(offsetNode, name);
                offset = [node] { return ReadNumber(node); };
            } else {
                const double step = offsetText ? ParseFloatText(offsetText, name) : static_cast<double>(place.length);
                offset = [step] { return step; };
            }
        }
        place.address = [fixed, pointers, index, offset, name]() {
            DepthGuard guard(name);
            int64_t address = fixed;
            for (INode* pointer : pointers)
                address += ReadInteger(pointer);
            if (index)
                address += ReadInteger(index) * static_cast<int64_t>(offset());
            return address;
        };
        return place;
    }

    static uint64_t ReadRaw(const RegisterPlace& place, int64_t length) {
        uint8_t bytes[8] = {};
        place.port->Read(bytes, place.address(), length);
        uint64_t raw = 0;
        for (int64_t i = 0; i < length; ++i) {
            const int64_t at = place.littleEndian ? length - 1 - i : i;
            raw = (raw << 8) | bytes[at];
        }
        return raw;
    }

    static void WriteRaw(const RegisterPlace& place, int64_t length, uint64_t raw) {
        uint8_t bytes[8] = {};
        for (int64_t i = 0; i < length; ++i) {
            const int64_t at = place.littleEndian ? i : length - 1 - i;
            bytes[at] = static_cast<uint8_t>(raw >> (8 * i));
        }
        place.port->Write(bytes, place.address(), length);
    }

    // Access from pIsImplemented, pIsAvailable, pIsLocked and ImposedAccessMode around the
    // node's own mode.
    void WireAccess(CNodeBase& node, const XMLElement* e, std::function<EAccessMode()> own) {
        const gcstring name = node.GetName();
        auto pointerTo = [&](const char* property) -> INode* {
            const std::string target = Text(e, property);
            if (target.empty())
                return nullptr;
            CNodeBase& found = Require(target, name);
            found.AddDependent(&node);
            return &found;
        };
        INode* implemented = pointerTo("pIsImplemented");
        INode* available = pointerTo("pIsAvailable");
        INode* locked = pointerTo("pIsLocked");
        const EAccessMode imposed = ParseAccess(Text(e, "ImposedAccessMode"), _UndefinedAccesMode);
        node.SetAccessModeSource([implemented, available, locked, imposed, own, name]() {
            DepthGuard guard(name);
            if (implemented && ReadNumber(implemented) == 0)
                return NI;
            if (available && ReadNumber(available) == 0)
                return NA;
            EAccessMode mode = own ? own() : RW;
            if (locked && ReadNumber(locked) != 0)
                mode = mode == RW ? RO : mode == WO ? NA : mode;
            return CombineAccessModes(mode, imposed);
        });
    }

    std::function<EAccessMode()> AccessOf(INode* target) {
        return [target] { return target->GetAccessMode(); };
    }

    // pValue, when given: the node's value is that node's.
    INode* ValueTarget(CNodeBase& node, const XMLElement* e) {
        const std::string target = Text(e, "pValue");
        if (target.empty())
            return nullptr;
        CNodeBase& found = Require(target, node.GetName());
        found.AddDependent(&node);
        references_[node.GetName().str()].push_back(target);
        return &found;
    }

    void WireCommon(CNodeBase& node, const XMLElement* e) {
        for (const auto& selected : Texts(e, "pSelected")) {
            CNodeBase& feature = Require(selected, node.GetName());
            node.AddDependent(&feature);
            selecting_[selected].push_back(node.GetName().str());
            selected_[node.GetName().str()].push_back(selected);
        }
        for (const auto& invalidator : Texts(e, "pInvalidator"))
            Require(invalidator, node.GetName()).AddDependent(&node);
        if (const std::string alias = Text(e, "pAlias"); !alias.empty())
            node.SetAlias(&Require(alias, node.GetName()));
    }

    void Wire(const XMLElement* e) {
        const std::string kind = Kind(e);
        if (kind == "StructReg") {
            for (const XMLElement* entry : structEntries_)
                if (structParents_[entry] == e)
                    WireMasked(*dynamic_cast<CIntegerNode*>(map_->FindNode(entry->Attribute("Name"))), entry, e);
            return;
        }
        CNodeBase* base = map_->FindNode(e->Attribute("Name"));
        if (!base)
            return;  // a kind this loader does not build
        WireCommon(*base, e);
        const gcstring name = base->GetName();
        if (kind == "Category") {
            auto& category = dynamic_cast<CCategoryNode&>(*base);
            for (const auto& feature : Texts(e, "pFeature"))
                category.AddFeature(&Require(feature, name));
            WireAccess(*base, e, [] { return RO; });
        } else if (kind == "Integer") {
            WireInteger(dynamic_cast<CIntegerNode&>(*base), e);
        } else if (kind == "IntReg") {
            WireIntReg(dynamic_cast<CIntegerNode&>(*base), e);
        } else if (kind == "MaskedIntReg") {
            WireMasked(dynamic_cast<CIntegerNode&>(*base), e, e);
        } else if (kind == "IntSwissKnife" || kind == "SwissKnife") {
            WireSwissKnife(*base, e, kind == "IntSwissKnife");
        } else if (kind == "Converter" || kind == "IntConverter") {
            WireConverter(*base, e, kind == "IntConverter");
        } else if (kind == "Float") {
            WireFloat(dynamic_cast<CFloatNode&>(*base), e);
        } else if (kind == "FloatReg") {
            WireFloatReg(dynamic_cast<CFloatNode&>(*base), e);
        } else if (kind == "StringReg") {
            WireStringReg(dynamic_cast<CStringNode&>(*base), e);
        } else if (kind == "String") {
            WireString(dynamic_cast<CStringNode&>(*base), e);
        } else if (kind == "Register") {
            WireRegister(dynamic_cast<CRegisterNode&>(*base), e);
        } else if (kind == "Boolean") {
            WireBoolean(dynamic_cast<CBooleanNode&>(*base), e);
        } else if (kind == "Command") {
            WireCommand(dynamic_cast<CCommandNode&>(*base), e);
        } else if (kind == "Enumeration") {
            WireEnumeration(dynamic_cast<CEnumerationNode&>(*base), e);
        } else if (kind == "Port") {
            WireAccess(*base, e, [] { return RW; });
        }
    }

    void WireLimits(CIntegerNode& node, const XMLElement* e, int64_t min, int64_t max) {
        const gcstring name = node.GetName();
        node.SetRepresentation(ParseRepresentation(Text(e, "Representation"), PureNumber));
        node.SetUnit(Text(e, "Unit"));
        int64_t fixedMin = min;
        int64_t fixedMax = max;
        if (const auto text = Text(e, "Min"); !text.empty())
            fixedMin = ParseIntegerText(text, name);
        if (const auto text = Text(e, "Max"); !text.empty())
            fixedMax = ParseIntegerText(text, name);
        int64_t inc = 1;
        if (const auto text = Text(e, "Inc"); !text.empty())
            inc = ParseIntegerText(text, name);
        node.SetLimits(fixedMin, fixedMax, inc);
        if (const auto target = Text(e, "pMin"); !target.empty())
            node.SetMinNode(dynamic_cast<IInteger*>(&Require(target, name)));
        if (const auto target = Text(e, "pMax"); !target.empty())
            node.SetMaxNode(dynamic_cast<IInteger*>(&Require(target, name)));
        if (const auto target = Text(e, "pInc"); !target.empty())
            node.SetIncNode(dynamic_cast<IInteger*>(&Require(target, name)));
    }

    // A value that is another node's, read and written through it under the cycle guard.
    template <class T, class Read, class Write>
    static ValueSource<T> Through(INode* target, const gcstring& name, Read read, Write write) {
        return {[target, name, read] {
                    DepthGuard guard(name);
                    return static_cast<T>(read(target));
                },
                [target, name, write](T v) {
                    DepthGuard guard(name);
                    write(target, v);
                }};
    }

    void WireInteger(CIntegerNode& node, const XMLElement* e) {
        WireLimits(node, e, INT64_MIN, INT64_MAX);
        if (INode* target = ValueTarget(node, e)) {
            node.SetSource(Through<int64_t>(target, node.GetName(), ReadInteger, WriteInteger));
            WireAccess(node, e, AccessOf(target));
        } else {
            node.InitValue(ParseIntegerText(Text(e, "Value", "0"), node.GetName()));
            WireAccess(node, e, [] { return RW; });
        }
    }

    void WireIntReg(CIntegerNode& node, const XMLElement* e) {
        const RegisterPlace place = PlaceOf(e, node.GetName());
        if (place.length > 8)
            GENICAM_THROW(InvalidArgumentException, "Integer register '%s' is longer than 8 bytes.",
                          node.GetName().c_str());
        const int bits = static_cast<int>(place.length * 8);
        const int64_t min = place.isSigned ? (bits == 64 ? INT64_MIN : -(int64_t{1} << (bits - 1))) : 0;
        const int64_t max = place.isSigned ? (bits == 64 ? INT64_MAX : (int64_t{1} << (bits - 1)) - 1)
                                           : (bits == 64 ? INT64_MAX : (int64_t{1} << bits) - 1);
        WireLimits(node, e, min, max);
        const gcstring name = node.GetName();
        node.SetSource({[place, bits, name] {
                            DepthGuard guard(name);
                            uint64_t raw = ReadRaw(place, place.length);
                            if (place.isSigned && bits < 64 && (raw >> (bits - 1)) & 1)
                                raw |= ~uint64_t{0} << bits;
                            return static_cast<int64_t>(raw);
                        },
                        [place, name](int64_t v) {
                            DepthGuard guard(name);
                            WriteRaw(place, place.length, static_cast<uint64_t>(v));
                        }});
        WireAccess(node, e, [place] { return place.access; });
    }

    // MaskedIntReg and StructEntry: bits LSB..MSB (or one Bit) of a register. Big-endian
    // registers number their bits from the most significant one.
    void WireMasked(CIntegerNode& node, const XMLElement* e, const XMLElement* registerElement) {
        const gcstring name = node.GetName();
        RegisterPlace place = PlaceOf(registerElement, name);
        if (e != registerElement) {
            place.access = ParseAccess(Text(e, "AccessMode", Text(registerElement, "AccessMode", "RO")), RO);
            place.isSigned = Text(e, "Sign", "Unsigned") == "Signed";
        }
        if (place.length > 8)
            GENICAM_THROW(InvalidArgumentException, "Masked register '%s' is longer than 8 bytes.", name.c_str());
        const int registerBits = static_cast<int>(place.length * 8);
        int64_t lsb = 0;
        int64_t msb = 0;
        if (const auto bit = Text(e, "Bit"); !bit.empty()) {
            lsb = msb = ParseIntegerText(bit, name);
        } else {
            lsb = ParseIntegerText(Text(e, "LSB", "0"), name);
            msb = ParseIntegerText(Text(e, "MSB", "0"), name);
        }
        int64_t shift = place.littleEndian ? lsb : registerBits - 1 - lsb;
        int64_t width = place.littleEndian ? msb - lsb + 1 : lsb - msb + 1;
        if (width <= 0 || shift < 0 || shift + width > registerBits)
            GENICAM_THROW(InvalidArgumentException, "Masked register '%s' selects bits outside its register.",
                          name.c_str());
        const uint64_t mask = width == 64 ? ~uint64_t{0} : ((uint64_t{1} << width) - 1);
        const bool isSigned = place.isSigned;
        const int64_t min = isSigned ? -(int64_t{1} << (width - 1)) : 0;
        const int64_t max = width >= 63 ? INT64_MAX : isSigned ? (int64_t{1} << (width - 1)) - 1 : static_cast<int64_t>(mask);
        WireLimits(node, e, min, max);
        node.SetSource({[place, shift, mask, width, isSigned, name] {
                            DepthGuard guard(name);
                            uint64_t v = (ReadRaw(place, place.length) >> shift) & mask;
                            if (isSigned && width < 64 && (v >> (width - 1)) & 1)
                                v |= ~mask;
                            return static_cast<int64_t>(v);
                        },
                        [place, shift, mask, name](int64_t v) {
                            DepthGuard guard(name);
                            uint64_t raw = ReadRaw(place, place.length);
                            raw = (raw & ~(mask << shift)) | ((static_cast<uint64_t>(v) & mask) << shift);
                            WriteRaw(place, place.length, raw);
                        }});
        WireAccess(node, e, [place] { return place.access; });
    }

    std::function<double()> FormulaOf(const XMLElement* e, const char* child, const gcstring& name,
                                      std::map<std::string, std::function<double()>> extra = {}) {
        const std::string text = Text(e, child);
        if (text.empty())
            GENICAM_THROW(InvalidArgumentException, "Node '%s' has no %s.", name.c_str(), child);
        auto formula = std::make_shared<Formula>(text);
        auto variables = std::make_shared<std::map<std::string, std::function<double()>>>(std::move(extra));
        for (const XMLElement* v = e->FirstChildElement("pVariable"); v; v = v->NextSiblingElement("pVariable")) {
            const char* variable = v->Attribute("Name");
            if (!variable || !v->GetText())
                continue;
            CNodeBase& target = Require(v->GetText(), name);
            target.AddDependent(map_->FindNode(name));
            references_[name.str()].push_back(v->GetText());
            INode* node = &target;
            (*variables)[variable] = [node] { return ReadNumber(node); };
        }
        for (const XMLElement* c = e->FirstChildElement("Constant"); c; c = c->NextSiblingElement("Constant"))
            if (const char* constant = c->Attribute("Name"))
                (*variables)[constant] = [value = ParseFloatText(c->GetText() ? c->GetText() : "0", name)] {
                    return value;
                };
        for (const XMLElement* x = e->FirstChildElement("Expression"); x; x = x->NextSiblingElement("Expression"))
            if (const char* expression = x->Attribute("Name")) {
                auto inner = std::make_shared<Formula>(x->GetText() ? x->GetText() : "");
                (*variables)[expression] = [inner, variables, name] {
                    DepthGuard guard(name);
                    return inner->Evaluate([&](const std::string& v) {
                        const auto found = variables->find(v);
                        if (found == variables->end())
                            GENICAM_THROW(InvalidArgumentException, "Node '%s' uses unknown variable '%s'.",
                                          name.c_str(), v.c_str());
                        return found->second();
                    });
                };
            }
        for (const auto& used : formula->Variables())
            if (!variables->count(used))
                GENICAM_THROW(InvalidArgumentException, "Node '%s' uses unknown variable '%s'.", name.c_str(),
                              used.c_str());
        return [formula, variables, name] {
            DepthGuard guard(name);
            return formula->Evaluate([&](const std::string& v) { return variables->at(v)(); });
        };
    }

    // The same formula in 64-bit integer arithmetic, with variables read as integers.
    std::function<int64_t()> IntegerFormulaOf(const XMLElement* e, const char* child, const gcstring& name) {
        FormulaOf(e, child, name);  // checks the formula and its variables, and records the references
        auto formula = std::make_shared<Formula>(Text(e, child));
        auto variables = std::make_shared<std::map<std::string, std::function<int64_t()>>>();
        for (const XMLElement* v = e->FirstChildElement("pVariable"); v; v = v->NextSiblingElement("pVariable"))
            if (const char* variable = v->Attribute("Name"); variable && v->GetText()) {
                INode* node = map_->FindNode(v->GetText());
                (*variables)[variable] = [node] { return ReadInteger(node); };
            }
        for (const XMLElement* c = e->FirstChildElement("Constant"); c; c = c->NextSiblingElement("Constant"))
            if (const char* constant = c->Attribute("Name"))
                (*variables)[constant] = [value = ParseIntegerOrTruncate(c->GetText(), name)] { return value; };
        for (const XMLElement* x = e->FirstChildElement("Expression"); x; x = x->NextSiblingElement("Expression"))
            if (const char* expression = x->Attribute("Name")) {
                auto inner = std::make_shared<Formula>(x->GetText() ? x->GetText() : "");
                (*variables)[expression] = [inner, variables, name] {
                    DepthGuard guard(name);
                    return inner->EvaluateInteger([&](const std::string& v) { return variables->at(v)(); });
                };
            }
        return [formula, variables, name] {
            DepthGuard guard(name);
            return formula->EvaluateInteger([&](const std::string& v) { return variables->at(v)(); });
        };
    }

    static int64_t ParseIntegerOrTruncate(const char* text, const gcstring& name) {
        const double value = ParseFloatText(text ? text : "0", name);
        const auto integer = text::ParseInteger(text ? text : "0");
        return integer ? *integer : static_cast<int64_t>(std::trunc(value));
    }

    void WireSwissKnife(CNodeBase& base, const XMLElement* e, bool integer) {
        const gcstring name = base.GetName();
        if (integer) {
            auto& node = dynamic_cast<CIntegerNode&>(base);
            WireLimits(node, e, INT64_MIN, INT64_MAX);
            node.SetSource({IntegerFormulaOf(e, "Formula", name), nullptr});
        } else {
            const auto value = FormulaOf(e, "Formula", name);
            auto& node = dynamic_cast<CFloatNode&>(base);
            WireFloatLimits(node, e);
            node.SetSource({value, nullptr});
        }
        WireAccess(base, e, [] { return RO; });
    }

    void WireConverter(CNodeBase& base, const XMLElement* e, bool integer) {
        const gcstring name = base.GetName();
        INode* target = ValueTarget(base, e);
        if (!target)
            GENICAM_THROW(InvalidArgumentException, "Converter '%s' has no pValue.", name.c_str());
        // FormulaFrom turns the pValue node's value (TO) into this node's; FormulaTo turns a
        // value written here (FROM) into the pValue node's.
        const auto from = FormulaOf(e, "FormulaFrom", name, {{"TO", [target] { return ReadNumber(target); }}});
        auto to = std::make_shared<double>(0);
        const auto toFormula = FormulaOf(e, "FormulaTo", name,
                                         {{"FROM", [to] { return *to; }}, {"TO", [target] { return ReadNumber(target); }}});
        auto write = [to, toFormula, target](double v) {
            *to = v;
            WriteNumber(target, toFormula());
        };
        if (integer) {
            auto& node = dynamic_cast<CIntegerNode&>(base);
            WireLimits(node, e, INT64_MIN, INT64_MAX);
            node.SetSource({[from] { return static_cast<int64_t>(std::llround(from())); },
                            [write](int64_t v) { write(static_cast<double>(v)); }});
        } else {
            auto& node = dynamic_cast<CFloatNode&>(base);
            WireFloatLimits(node, e);
            node.SetSource({from, write});
        }
        WireAccess(base, e, AccessOf(target));
    }

    void WireFloatLimits(CFloatNode& node, const XMLElement* e) {
        const gcstring name = node.GetName();
        node.SetRepresentation(ParseRepresentation(Text(e, "Representation"), PureNumber));
        node.SetUnit(Text(e, "Unit"));
        double min = -HUGE_VAL;
        double max = HUGE_VAL;
        if (const auto text = Text(e, "Min"); !text.empty())
            min = ParseFloatText(text, name);
        if (const auto text = Text(e, "Max"); !text.empty())
            max = ParseFloatText(text, name);
        std::optional<double> inc;
        if (const auto text = Text(e, "Inc"); !text.empty())
            inc = ParseFloatText(text, name);
        node.SetLimits(min, max, inc);
        if (const auto target = Text(e, "pMin"); !target.empty())
            node.SetMinNode(dynamic_cast<IFloat*>(&Require(target, name)));
        if (const auto target = Text(e, "pMax"); !target.empty())
            node.SetMaxNode(dynamic_cast<IFloat*>(&Require(target, name)));
        if (const auto digits = Text(e, "DisplayPrecision"); !digits.empty())
            node.SetDisplayPrecision(ParseIntegerText(digits, name));
    }

    void WireFloat(CFloatNode& node, const XMLElement* e) {
        WireFloatLimits(node, e);
        if (INode* target = ValueTarget(node, e)) {
            node.SetSource(Through<double>(target, node.GetName(), ReadNumber, WriteNumber));
            WireAccess(node, e, AccessOf(target));
        } else {
            node.InitValue(ParseFloatText(Text(e, "Value", "0"), node.GetName()));
            WireAccess(node, e, [] { return RW; });
        }
    }

    void WireFloatReg(CFloatNode& node, const XMLElement* e) {
        const RegisterPlace place = PlaceOf(e, node.GetName());
        if (place.length != 4 && place.length != 8)
            GENICAM_THROW(InvalidArgumentException, "Float register '%s' is neither 4 nor 8 bytes long.",
                          node.GetName().c_str());
        WireFloatLimits(node, e);
        const gcstring name = node.GetName();
        node.SetSource({[place, name] {
                            DepthGuard guard(name);
                            const uint64_t raw = ReadRaw(place, place.length);
                            if (place.length == 4) {
                                const uint32_t bits = static_cast<uint32_t>(raw);
                                float value;
                                std::memcpy(&value, &bits, sizeof value);
                                return static_cast<double>(value);
                            }
                            double value;
                            std::memcpy(&value, &raw, sizeof value);
                            return value;
                        },
                        [place, name](double v) {
                            DepthGuard guard(name);
                            uint64_t raw = 0;
                            if (place.length == 4) {
                                const float value = static_cast<float>(v);
                                uint32_t bits;
                                std::memcpy(&bits, &value, sizeof bits);
                                raw = bits;
                            } else {
                                std::memcpy(&raw, &v, sizeof raw);
                            }
                            WriteRaw(place, place.length, raw);
                        }});
        WireAccess(node, e, [place] { return place.access; });
    }

    void WireStringReg(CStringNode& node, const XMLElement* e) {
        const RegisterPlace place = PlaceOf(e, node.GetName());
        node.SetMaxLength(place.length);
        const gcstring name = node.GetName();
        node.SetSource({[place, name] {
                            DepthGuard guard(name);
                            std::string bytes(static_cast<size_t>(place.length), '\0');
                            place.port->Read(bytes.data(), place.address(), place.length);
                            return gcstring(bytes.c_str());
                        },
                        [place, name](gcstring v) {
                            DepthGuard guard(name);
                            std::string bytes(static_cast<size_t>(place.length), '\0');
                            std::memcpy(bytes.data(), v.c_str(), std::min<size_t>(v.size(), bytes.size()));
                            place.port->Write(bytes.data(), place.address(), place.length);
                        }});
        WireAccess(node, e, [place] { return place.access; });
    }

    void WireString(CStringNode& node, const XMLElement* e) {
        if (INode* target = ValueTarget(node, e)) {
            auto* text = dynamic_cast<IString*>(target);
            if (!text)
                GENICAM_THROW(InvalidArgumentException, "String '%s' refers to '%s', which is no string.",
                              node.GetName().c_str(), target->GetName().c_str());
            node.SetMaxLength(INT64_MAX);
            const gcstring name = node.GetName();
            node.SetSource({[text, name] {
                                DepthGuard guard(name);
                                return text->GetValue();
                            },
                            [text, name](gcstring v) {
                                DepthGuard guard(name);
                                text->SetValue(v, false);
                            }});
            WireAccess(node, e, AccessOf(target));
        } else {
            node.InitValue(Text(e, "Value"));
            WireAccess(node, e, [] { return RW; });
        }
    }

    void WireRegister(CRegisterNode& node, const XMLElement* e) {
        const gcstring name = node.GetName();
        const RegisterPlace place = PlaceOf(e, name);
        CRegisterNode::ByteSource source{
            [place](uint8_t* out, int64_t length) { place.port->Read(out, place.address(), length); },
            [place](const uint8_t* in, int64_t length) { place.port->Write(in, place.address(), length); }, nullptr};
        // A block whose size the device reports (a descriptor that grows and shrinks).
        const std::string lengthNode = Text(e, "pLength");
        if (!lengthNode.empty()) {
            INode* length = &Require(lengthNode, name);
            references_[name.str()].push_back(lengthNode);
            source.length = [length] { return ReadInteger(length); };
        }
        node.SetSource(std::move(source));
        WireAccess(node, e, [place] { return place.access; });
    }

    void WireBoolean(CBooleanNode& node, const XMLElement* e) {
        const gcstring name = node.GetName();
        const int64_t on = ParseIntegerText(Text(e, "OnValue", "1"), name);
        const int64_t off = ParseIntegerText(Text(e, "OffValue", "0"), name);
        if (INode* target = ValueTarget(node, e)) {
            node.SetSource({[target, on, name] {
                                DepthGuard guard(name);
                                return ReadInteger(target) == on;
                            },
                            [target, on, off, name](bool v) {
                                DepthGuard guard(name);
                                WriteInteger(target, v ? on : off);
                            }});
            WireAccess(node, e, AccessOf(target));
        } else {
            node.InitValue(ParseIntegerText(Text(e, "Value", "0"), name) == on);
            WireAccess(node, e, [] { return RW; });
        }
    }

    void WireCommand(CCommandNode& node, const XMLElement* e) {
        const gcstring name = node.GetName();
        INode* target = ValueTarget(node, e);
        std::function<double()> commandValue = NumberOf(e, "CommandValue", "pCommandValue", 1, name);
        if (target) {
            node.SetAction([target, commandValue, name] {
                DepthGuard guard(name);
                WriteNumber(target, commandValue());
            });
            node.SetDoneSource([target, commandValue] {
                return !IsReadable(target) || ReadNumber(target) != commandValue();
            });
            WireAccess(node, e, AccessOf(target));
        } else {
            WireAccess(node, e, [] { return WO; });
        }
    }

    void WireEnumeration(CEnumerationNode& node, const XMLElement* e) {
        const gcstring name = node.GetName();
        if (INode* target = ValueTarget(node, e)) {
            node.SetSource(Through<int64_t>(target, name, ReadInteger, WriteInteger));
            WireAccess(node, e, AccessOf(target));
        } else {
            node.InitValue(ParseIntegerText(Text(e, "Value", "0"), name));
            WireAccess(node, e, [] { return RW; });
        }
        for (const auto& [entry, element] : entries_)
            if (element->Parent() == e)
                WireAccess(*entry, element, [] { return RO; });
    }

    // Value references must not loop; a loop would only show as a failure at run time.
    void CheckCycles() const {
        std::map<std::string, int> state;  // 1 visiting, 2 done
        std::function<void(const std::string&)> visit = [&](const std::string& name) {
            int& mark = state[name];
            if (mark == 2)
                return;
            if (mark == 1)
                GENICAM_THROW(InvalidArgumentException, "Node '%s' is part of a cycle of references.", name.c_str());
            mark = 1;
            const auto found = references_.find(name);
            if (found != references_.end())
                for (const auto& next : found->second)
                    visit(next);
            state[name] = 2;
        };
        for (const auto& entry : references_)
            visit(entry.first);
    }

    // Features are the nodes a category reachable from "Root" lists, and those categories.
    void MarkFeatures() {
        NodeList_t nodes;
        map_->GetNodes(nodes);
        for (INode* node : nodes)
            dynamic_cast<CNodeBase*>(node)->SetFeature(false);
        std::set<INode*> seen;
        std::function<void(INode*)> visit = [&](INode* node) {
            if (!node || !seen.insert(node).second)
                return;
            dynamic_cast<CNodeBase*>(node)->SetFeature(true);
            if (auto* category = dynamic_cast<CCategoryNode*>(node)) {
                NodeList_t children;
                category->GetChildren(children);
                for (INode* child : children)
                    visit(child);
            }
        };
        visit(map_->FindNode("Root"));
        for (const auto& [name, selectors] : selecting_) {
            std::string list;
            for (const auto& selector : selectors)
                list += (list.empty() ? "" : "\t") + selector;
            map_->FindNode(name)->AddProperty("pSelecting", list);
        }
        for (const auto& [name, features] : selected_) {
            std::string list;
            for (const auto& feature : features)
                list += (list.empty() ? "" : "\t") + feature;
            map_->FindNode(name)->AddProperty("pSelected", list);
        }
    }

    tinyxml2::XMLDocument document_;
    const XMLElement* root_ = nullptr;
    std::unique_ptr<CNodeMapImpl> map_;
    std::map<std::string, const XMLElement*> elements_;
    std::vector<const XMLElement*> order_;
    std::vector<std::pair<CEnumEntryNode*, const XMLElement*>> entries_;
    std::vector<const XMLElement*> structEntries_;
    std::map<const XMLElement*, const XMLElement*> structParents_;
    std::map<std::string, std::vector<std::string>> references_;
    std::map<std::string, std::vector<std::string>> selecting_;
    std::map<std::string, std::vector<std::string>> selected_;
};

}  // namespace

std::unique_ptr<CNodeMapImpl> LoadDocument(const std::string& document, const gcstring& deviceName) {
    return Loader(document, deviceName).Load();
}

}  // namespace xml
}  // namespace GenApi
