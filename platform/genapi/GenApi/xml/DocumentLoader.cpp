#include "GenApi/xml/DocumentLoader.h"

#include "GenApi/impl/CategoryNode.h"
#include "GenApi/impl/EnumerationNodes.h"
#include "GenApi/impl/NumberNodes.h"
#include "GenApi/impl/PortNode.h"
#include "GenApi/impl/SimpleNodes.h"
#include "GenApi/impl/TextConversion.h"
#include "GenApi/xml/Formula.h"
#include "GenApi/xml/NodeText.h"
#include "GenICam/CLog.h"
#include "GenICam/GCException.h"

#include <log4cpp/Category.hh>
#include <tinyxml2.h>
#include <xmlbounds/DocumentBounds.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace GenApi {
namespace xml {
namespace {

// How a node refers to another: whether the reference is part of its value (so that a loop
// of such references is an error), and whether a change of the other one means the values
// this node reads may have changed on the device.
enum class LinkKind { Value, Reads, Invalidates };

// The port, address and byte layout of a register node, and the address ranges it cached
// (so that invalidating the node drops exactly those).
struct RegisterPlace {
    CPortNode* port = nullptr;
    std::function<int64_t()> address;
    int64_t length = 0;
    bool littleEndian = true;
    bool isSigned = false;
    EAccessMode access = RO;
    ECachingMode caching = WriteThrough;
    std::shared_ptr<std::set<std::pair<int64_t, int64_t>>> cached = std::make_shared<std::set<std::pair<int64_t, int64_t>>>();

    void Read(void* buffer, int64_t count) const {
        const int64_t at = address();
        if (caching != NoCache)
            cached->emplace(at, count);
        port->CachedRead(buffer, at, count, caching);
    }
    void Write(const void* buffer, int64_t count) const {
        const int64_t at = address();
        if (caching == WriteThrough)
            cached->emplace(at, count);
        port->CachedWrite(buffer, at, count, caching);
    }
    std::function<void()> Clearer() const {
        return [port = port, cached = cached] {
            for (const auto& [at, count] : *cached)
                port->Forget(at, count);
            cached->clear();
        };
    }
    uint64_t ReadRaw() const {
        uint8_t bytes[8] = {};
        Read(bytes, length);
        uint64_t raw = 0;
        for (int64_t i = 0; i < length; ++i)
            raw = (raw << 8) | bytes[littleEndian ? length - 1 - i : i];
        return raw;
    }
    void WriteRaw(uint64_t raw) const {
        uint8_t bytes[8] = {};
        for (int64_t i = 0; i < length; ++i)
            bytes[littleEndian ? i : length - 1 - i] = static_cast<uint8_t>(raw >> (8 * i));
        Write(bytes, length);
    }
};

// A limit evaluated through a formula may divide by zero or leave the number range: it
// then spans as far as the node's kind allows.
double FiniteOr(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

int64_t IntegerOr(double value, int64_t fallback) {
    if (!std::isfinite(value) || value <= -9.2233720368547758e18 || value >= 9.2233720368547758e18)
        return fallback;
    return static_cast<int64_t>(std::llround(value));
}

class Loader {
public:
    Loader(const std::string& document, const gcstring& deviceName)
        : map_(std::make_unique<CNodeMapImpl>(deviceName)) {
        if (const std::string exceeded = xmlbounds::ExceededBound(document); !exceeded.empty())
            GENICAM_THROW(RuntimeException, "The GenApi document is refused: %s", exceeded.c_str());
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

    void Declare(const char* name, const XMLElement* e) {
        if (!elements_.emplace(name, e).second)
            GENICAM_THROW(InvalidArgumentException, "Node '%s' is declared twice.", name);
        order_.push_back(e);
    }

    void Collect(const XMLElement* parent) {
        for (const XMLElement* e = parent->FirstChildElement(); e; e = e->NextSiblingElement()) {
            if (std::strcmp(e->Name(), "Group") == 0) {
                Collect(e);
                continue;
            }
            // A StructReg is no node itself (the schema gives it no name): each of its entries
            // is a masked register of the register it describes.
            if (std::strcmp(e->Name(), "StructReg") == 0) {
                for (const XMLElement* entry = e->FirstChildElement("StructEntry"); entry;
                     entry = entry->NextSiblingElement("StructEntry"))
                    if (const char* name = entry->Attribute("Name")) {
                        Declare(name, entry);
                        structParents_[entry] = e;
                    }
                continue;
            }
            if (const char* name = e->Attribute("Name"))
                Declare(name, e);
            // A swiss knife that computes a register's address may carry a name of its own.
            for (const XMLElement* knife = e->FirstChildElement("IntSwissKnife"); knife;
                 knife = knife->NextSiblingElement("IntSwissKnife"))
                if (const char* name = knife->Attribute("Name"))
                    Declare(name, knife);
        }
    }

    void Create(const XMLElement* e) {
        const std::string kind = e->Name();
        const gcstring name = e->Attribute("Name");
        CNodeBase* node = nullptr;
        if (kind == "Integer" || kind == "IntReg" || kind == "MaskedIntReg" || kind == "IntSwissKnife" ||
            kind == "IntConverter" || kind == "StructEntry")
            node = &map_->Add(std::make_unique<CIntegerNode>(*map_, name));
        else if (kind == "Float" || kind == "FloatReg" || kind == "SwissKnife" || kind == "Converter")
            node = &map_->Add(std::make_unique<CFloatNode>(*map_, name));
        else if (kind == "StringReg" || kind == "String")
            node = &map_->Add(std::make_unique<CStringNode>(*map_, name));
        else if (kind == "Register")
            node = &map_->Add(std::make_unique<CRegisterNode>(*map_, name, 0, ParseIntegerText(Text(e, "Length", "0"), name)));
        else if (kind == "Boolean")
            node = &map_->Add(std::make_unique<CBooleanNode>(*map_, name));
        else if (kind == "Command")
            node = &map_->Add(std::make_unique<CCommandNode>(*map_, name));
        else if (kind == "Category")
            node = &map_->Add(std::make_unique<CCategoryNode>(*map_, name));
        else if (kind == "Port")
            node = &map_->Add(std::make_unique<CPortNode>(*map_, name));
        else if (kind == "Enumeration")
            node = &CreateEnumeration(e, name);
        if (node)
            ApplyTexts(*node, e);
    }

    CEnumerationNode& CreateEnumeration(const XMLElement* e, const gcstring& name) {
        auto& enumeration = map_->Add(std::make_unique<CEnumerationNode>(*map_, name));
        for (const XMLElement* entry = e->FirstChildElement("EnumEntry"); entry;
             entry = entry->NextSiblingElement("EnumEntry")) {
            const char* symbolic = entry->Attribute("Name");
            if (!symbolic)
                GENICAM_THROW(InvalidArgumentException, "An entry of node '%s' has no name.", name.c_str());
            auto& node = map_->Add(std::make_unique<CEnumEntryNode>(*map_, name, symbolic,
                                                                     ParseIntegerText(Text(entry, "Value", "0"), name)));
            node.SetAccessMode(RO);
            ApplyTexts(node, entry);
            enumeration.AddEntry(&node);
            enumeration.AddChild(&node);
            entries_.emplace_back(&node, entry);
        }
        return enumeration;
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

    // Records a pointer of `node` to the node named `target`: as its property of that name,
    // as a node it reads (or, for an invalidator, is invalidated by), and as a node whose
    // change reaches this one's callbacks.
    CNodeBase& Link(CNodeBase& node, const char* property, const std::string& target, LinkKind kind,
                    const gcstring& attribute = gcstring()) {
        CNodeBase& found = Require(target, node.GetName());
        node.AddProperty(property, target, attribute);
        if (kind == LinkKind::Invalidates) {
            node.AddInvalidatingChild(&found);
        } else {
            node.AddChild(&found);
            if (kind == LinkKind::Value)
                references_[node.GetName().str()].push_back(target);
        }
        found.AddDependent(&node, kind == LinkKind::Invalidates);
        return found;
    }

    // The optional pointer child of that name.
    CNodeBase* LinkIfGiven(CNodeBase& node, const XMLElement* e, const char* property, LinkKind kind) {
        const std::string target = Text(e, property);
        return target.empty() ? nullptr : &Link(node, property, target, kind);
    }

    // --- Registers ------------------------------------------------------------------------

    // The address sums every Address, pAddress, embedded IntSwissKnife and pIndex (times its
    // Offset, its pOffset or the register's length) of the element.
    RegisterPlace PlaceOf(CNodeBase& node, const XMLElement* e) {
        const gcstring name = node.GetName();
        RegisterPlace place;
        const std::string portName = Text(e, "pPort");
        if (portName.empty())
            GENICAM_THROW(InvalidArgumentException, "Register node '%s' names no port.", name.c_str());
        place.port = dynamic_cast<CPortNode*>(&Require(portName, name));
        if (!place.port)
            GENICAM_THROW(InvalidArgumentException, "Node '%s' is no port (named by '%s').", portName.c_str(),
                          name.c_str());
        node.AddProperty("pPort", portName);
        place.length = ParseIntegerText(Text(e, "Length", "4"), name);
        if (place.length <= 0 || place.length > CRegisterNode::kMaxLength)
            GENICAM_THROW(InvalidArgumentException, "Register node '%s' has an impossible length.", name.c_str());
        place.littleEndian = Text(e, "Endianess", "LittleEndian") != "BigEndian";
        place.isSigned = Text(e, "Sign", "Unsigned") == "Signed";
        place.access = ParseAccess(Text(e, "AccessMode", "RO"), RO);
        place.caching = ParseCachingMode(Text(e, "Cachable", "WriteThrough"));

        int64_t fixed = 0;
        for (const auto& address : Texts(e, "Address"))
            fixed += ParseIntegerText(address, name);
        std::vector<INode*> pointers;
        for (const auto& target : Texts(e, "pAddress"))
            pointers.push_back(&Link(node, "pAddress", target, LinkKind::Value));
        std::vector<std::function<int64_t()>> formulas;
        for (const XMLElement* knife = e->FirstChildElement("IntSwissKnife"); knife;
             knife = knife->NextSiblingElement("IntSwissKnife")) {
            if (const char* knifeName = knife->Attribute("Name")) {
                INode* named = &Link(node, "pAddress", knifeName, LinkKind::Value);
                formulas.push_back([named] { return ReadInteger(named); });
            } else {
                formulas.push_back(IntegerFormulaOf(node, knife, "Formula"));
            }
        }
        struct Index {
            INode* node;
            std::function<int64_t()> offset;
        };
        std::vector<Index> indexes;
        for (const XMLElement* index = e->FirstChildElement("pIndex"); index; index = index->NextSiblingElement("pIndex")) {
            if (!index->GetText())
                continue;
            std::function<int64_t()> offset;
            gcstring attribute;
            if (const char* offsetNode = index->Attribute("pOffset")) {
                INode* step = &Link(node, "pOffset", offsetNode, LinkKind::Value);
                offset = [step] { return ReadInteger(step); };
            } else {
                const char* offsetText = index->Attribute("Offset");
                const int64_t step = offsetText ? ParseIntegerText(offsetText, name) : place.length;
                offset = [step] { return step; };
                if (offsetText)
                    attribute = gcstring("Offset=") + offsetText;
            }
            indexes.push_back(Index{&Link(node, "pIndex", std::string(index->GetText()), LinkKind::Value, attribute),
                                    offset});
        }
        place.address = [fixed, pointers, formulas, indexes, name]() {
            DepthGuard guard(name);
            uint64_t address = static_cast<uint64_t>(fixed);
            for (INode* pointer : pointers)
                address += static_cast<uint64_t>(ReadInteger(pointer));
            for (const auto& formula : formulas)
                address += static_cast<uint64_t>(formula());
            for (const auto& index : indexes)
                address += static_cast<uint64_t>(ReadInteger(index.node)) * static_cast<uint64_t>(index.offset());
            return static_cast<int64_t>(address);
        };
        node.SetCachingMode(place.caching);
        node.SetCacheClearer(place.Clearer());
        return place;
    }

    void WireIntReg(CIntegerNode& node, const XMLElement* e) {
        const RegisterPlace place = PlaceOf(node, e);
        if (place.length > 8)
            GENICAM_THROW(InvalidArgumentException, "Integer register '%s' is longer than 8 bytes.",
                          node.GetName().c_str());
        const int bits = static_cast<int>(place.length * 8);
        const int64_t min = place.isSigned ? (bits == 64 ? INT64_MIN : -(int64_t{1} << (bits - 1))) : 0;
        const int64_t max = place.isSigned ? (bits == 64 ? INT64_MAX : (int64_t{1} << (bits - 1)) - 1)
                                           : (bits == 64 ? INT64_MAX : (int64_t{1} << bits) - 1);
        WireIntegerLimits(node, e, min, max, nullptr);
        const gcstring name = node.GetName();
        node.SetSource({[place, bits, name] {
                            DepthGuard guard(name);
                            uint64_t raw = place.ReadRaw();
                            if (place.isSigned && bits < 64 && (raw >> (bits - 1)) & 1)
                                raw |= ~uint64_t{0} << bits;
                            return static_cast<int64_t>(raw);
                        },
                        [place, name](int64_t v) {
                            DepthGuard guard(name);
                            place.WriteRaw(static_cast<uint64_t>(v));
                        }});
        WireAccess(node, e, [place] { return place.access; });
    }

    // MaskedIntReg and StructEntry: bits LSB..MSB (or one Bit) of a register. Big-endian
    // registers number their bits from the most significant one. An entry takes what it does
    // not say itself from its StructReg.
    void WireMasked(CIntegerNode& node, const XMLElement* e, const XMLElement* registerElement) {
        const gcstring name = node.GetName();
        RegisterPlace place = PlaceOf(node, registerElement);
        if (e != registerElement) {
            place.access = ParseAccess(Text(e, "AccessMode", Text(registerElement, "AccessMode", "RO")), RO);
            place.isSigned = Text(e, "Sign", Text(registerElement, "Sign", "Unsigned")) == "Signed";
            if (const auto caching = Text(e, "Cachable"); !caching.empty()) {
                place.caching = ParseCachingMode(caching);
                node.SetCachingMode(place.caching);
            }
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
        const int64_t shift = place.littleEndian ? lsb : registerBits - 1 - lsb;
        const int64_t width = place.littleEndian ? msb - lsb + 1 : lsb - msb + 1;
        if (width <= 0 || shift < 0 || shift + width > registerBits)
            GENICAM_THROW(InvalidArgumentException, "Masked register '%s' selects bits outside its register.",
                          name.c_str());
        const uint64_t mask = width == 64 ? ~uint64_t{0} : ((uint64_t{1} << width) - 1);
        const bool isSigned = place.isSigned;
        const int64_t min = isSigned ? (width == 64 ? INT64_MIN : -(int64_t{1} << (width - 1))) : 0;
        const int64_t max = width >= 63 ? INT64_MAX : isSigned ? (int64_t{1} << (width - 1)) - 1 : static_cast<int64_t>(mask);
        WireIntegerLimits(node, e, min, max, nullptr);
        node.SetSource({[place, shift, mask, width, isSigned, name] {
                            DepthGuard guard(name);
                            uint64_t v = (place.ReadRaw() >> shift) & mask;
                            if (isSigned && width < 64 && (v >> (width - 1)) & 1)
                                v |= ~mask;
                            return static_cast<int64_t>(v);
                        },
                        [place, shift, mask, name](int64_t v) {
                            DepthGuard guard(name);
                            uint64_t raw = 0;
                            // The other bits as the device holds them now, not as cached; a
                            // write-only register cannot be read, so they are written as zeros.
                            if (place.access != WO) {
                                CacheBypass bypass(true);
                                raw = place.ReadRaw();
                            }
                            raw = (raw & ~(mask << shift)) | ((static_cast<uint64_t>(v) & mask) << shift);
                            place.WriteRaw(raw);
                        }});
        WireAccess(node, e, [place] { return place.access; });
    }

    void WireFloatReg(CFloatNode& node, const XMLElement* e) {
        const RegisterPlace place = PlaceOf(node, e);
        if (place.length != 4 && place.length != 8)
            GENICAM_THROW(InvalidArgumentException, "Float register '%s' is neither 4 nor 8 bytes long.",
                          node.GetName().c_str());
        // A 4-byte register holds no value beyond the largest float: that is its range, and a
        // write beyond it is refused rather than stored as infinity.
        const double largest = place.length == 4 ? FLT_MAX : DBL_MAX;
        WireFloatLimits(node, e, nullptr, largest);
        const gcstring name = node.GetName();
        node.SetSource({[place, name] {
                            DepthGuard guard(name);
                            const uint64_t raw = place.ReadRaw();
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
                        [place, name, largest](double v) {
                            DepthGuard guard(name);
                            if (std::fabs(v) > largest)
                                GENICAM_THROW(OutOfRangeException, "Value %g of node '%s' is outside [%g, %g].", v,
                                              name.c_str(), -largest, largest);
                            uint64_t raw = 0;
                            if (place.length == 4) {
                                const float value = static_cast<float>(v);
                                uint32_t bits;
                                std::memcpy(&bits, &value, sizeof bits);
                                raw = bits;
                            } else {
                                std::memcpy(&raw, &v, sizeof raw);
                            }
                            place.WriteRaw(raw);
                        }});
        WireAccess(node, e, [place] { return place.access; });
    }

    void WireStringReg(CStringNode& node, const XMLElement* e) {
        const RegisterPlace place = PlaceOf(node, e);
        node.SetMaxLength(place.length);
        const gcstring name = node.GetName();
        node.SetSource({[place, name] {
                            DepthGuard guard(name);
                            std::string bytes(static_cast<size_t>(place.length), '\0');
                            place.Read(bytes.data(), place.length);
                            return gcstring(bytes.c_str());
                        },
                        [place, name](gcstring v) {
                            DepthGuard guard(name);
                            std::string bytes(static_cast<size_t>(place.length), '\0');
                            std::memcpy(bytes.data(), v.c_str(), std::min<size_t>(v.size(), bytes.size()));
                            place.Write(bytes.data(), place.length);
                        }});
        WireAccess(node, e, [place] { return place.access; });
    }

    void WireRegister(CRegisterNode& node, const XMLElement* e) {
        const RegisterPlace place = PlaceOf(node, e);
        CRegisterNode::ByteSource source{[place](uint8_t* out, int64_t length) { place.Read(out, length); },
                                         [place](const uint8_t* in, int64_t length) { place.Write(in, length); },
                                         nullptr};
        // A block whose size the device reports (a descriptor that grows and shrinks).
        if (CNodeBase* length = LinkIfGiven(node, e, "pLength", LinkKind::Value))
            source.length = [length] { return ReadInteger(length); };
        node.SetSource(std::move(source));
        WireAccess(node, e, [place] { return place.access; });
    }

    // --- Access -----------------------------------------------------------------------------

    // Access from pIsImplemented, pIsAvailable, pIsLocked and ImposedAccessMode around the
    // node's own mode.
    void WireAccess(CNodeBase& node, const XMLElement* e, std::function<EAccessMode()> own) {
        const gcstring name = node.GetName();
        INode* implemented = LinkIfGiven(node, e, "pIsImplemented", LinkKind::Reads);
        INode* available = LinkIfGiven(node, e, "pIsAvailable", LinkKind::Reads);
        INode* locked = LinkIfGiven(node, e, "pIsLocked", LinkKind::Reads);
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

    static std::function<EAccessMode()> AccessOf(INode* target) {
        return [target] { return target->GetAccessMode(); };
    }

    // pValue, when given: the node's value is that node's, which it also writes.
    CNodeBase* ValueTarget(CNodeBase& node, const XMLElement* e) {
        CNodeBase* target = LinkIfGiven(node, e, "pValue", LinkKind::Value);
        if (target)
            node.AddWritingChild(target);
        return target;
    }

    // --- Limits -----------------------------------------------------------------------------

    // Min/pMin, Max/pMax and Inc/pInc; without them, the node the value comes from gives its
    // own limits, and without that the kind's range holds.
    void WireIntegerLimits(CIntegerNode& node, const XMLElement* e, int64_t min, int64_t max, INode* valueNode) {
        const gcstring name = node.GetName();
        node.SetRepresentation(ParseRepresentation(Text(e, "Representation"), PureNumber));
        node.SetUnit(Text(e, "Unit"));
        node.SetLimits(min, max, 1);
        const auto wire = [&](const char* literal, const char* pointer, Limit limit, auto set) {
            if (CNodeBase* target = LinkIfGiven(node, e, pointer, LinkKind::Reads)) {
                (node.*set)([target] { return ReadInteger(target); });
            } else if (const auto text = Text(e, literal); !text.empty()) {
                const int64_t value = ParseIntegerText(text, name);
                (node.*set)([value] { return value; });
            } else if (valueNode) {
                const int64_t fallback = limit == Limit::Min ? min : limit == Limit::Max ? max : 1;
                (node.*set)([valueNode, limit, fallback] {
                    int64_t value = fallback;
                    return IntegerLimitOf(valueNode, limit, value) ? value : fallback;
                });
            }
        };
        wire("Min", "pMin", Limit::Min, &CIntegerNode::SetMinSource);
        wire("Max", "pMax", Limit::Max, &CIntegerNode::SetMaxSource);
        wire("Inc", "pInc", Limit::Inc, &CIntegerNode::SetIncSource);
    }

    // `largest` bounds the kind's range: a 4-byte register's is that of a float.
    void WireFloatLimits(CFloatNode& node, const XMLElement* e, INode* valueNode, double largest = DBL_MAX) {
        const gcstring name = node.GetName();
        node.SetRepresentation(ParseRepresentation(Text(e, "Representation"), PureNumber));
        node.SetUnit(Text(e, "Unit"));
        node.SetDisplayNotation(ParseDisplayNotation(Text(e, "DisplayNotation")));
        if (const auto digits = Text(e, "DisplayPrecision"); !digits.empty())
            node.SetDisplayPrecision(ParseIntegerText(digits, name));
        node.SetLimits(-largest, largest);
        const auto wire = [&](const char* literal, const char* pointer, Limit limit, auto set) {
            const double fallback = limit == Limit::Min ? -largest : largest;
            if (CNodeBase* target = LinkIfGiven(node, e, pointer, LinkKind::Reads)) {
                (node.*set)([target] { return ReadNumber(target); });
            } else if (const auto text = Text(e, literal); !text.empty()) {
                const double value = ParseFloatText(text, name);
                (node.*set)([value] { return value; });
            } else if (valueNode) {
                (node.*set)([valueNode, limit, fallback] {
                    double value = fallback;
                    return FloatLimitOf(valueNode, limit, value) ? value : fallback;
                });
            }
        };
        wire("Min", "pMin", Limit::Min, &CFloatNode::SetMinSource);
        wire("Max", "pMax", Limit::Max, &CFloatNode::SetMaxSource);
        if (CNodeBase* target = LinkIfGiven(node, e, "pInc", LinkKind::Reads)) {
            node.SetIncSource([target]() -> std::optional<double> { return ReadNumber(target); });
        } else if (const auto text = Text(e, "Inc"); !text.empty()) {
            const double inc = ParseFloatText(text, name);
            node.SetIncSource([inc]() -> std::optional<double> { return inc; });
        } else if (valueNode) {
            node.SetIncSource([valueNode]() -> std::optional<double> {
                double inc = 0;
                return FloatLimitOf(valueNode, Limit::Inc, inc) ? std::optional<double>(inc) : std::nullopt;
            });
        }
    }

    // --- Plain value nodes ------------------------------------------------------------------

    // A value chosen by an index (pIndex with ValueIndexed/pValueIndexed, ValueDefault or
    // pValueDefault), as tables and multiplexers are written: the entry for the index's value,
    // else the default. Literal entries hold their value in the node map.
    template <class T>
    std::optional<ValueSource<T>> IndexedValue(CNodeBase& node, const XMLElement* e, T (*parse)(const std::string&, const gcstring&),
                                               T (*read)(INode*), void (*write)(INode*, T)) {
        const std::string indexName = Text(e, "pIndex");
        if (indexName.empty())
            return std::nullopt;
        const gcstring name = node.GetName();
        INode* index = &Link(node, "pIndex", indexName, LinkKind::Value);
        struct Choice {
            std::map<int64_t, INode*> pointers;
            std::map<int64_t, T> literals;
            INode* defaultNode = nullptr;
            T defaultValue{};
        };
        auto choice = std::make_shared<Choice>();
        for (const XMLElement* v = e->FirstChildElement("ValueIndexed"); v; v = v->NextSiblingElement("ValueIndexed"))
            choice->literals[ParseIntegerText(v->Attribute("Index") ? v->Attribute("Index") : "", name)] =
                parse(v->GetText() ? v->GetText() : "", name);
        for (const XMLElement* v = e->FirstChildElement("pValueIndexed"); v; v = v->NextSiblingElement("pValueIndexed")) {
            const char* at = v->Attribute("Index");
            CNodeBase& target = Link(node, "pValueIndexed", v->GetText() ? v->GetText() : "", LinkKind::Value,
                                     gcstring("Index=") + (at ? at : ""));
            node.AddWritingChild(&target);
            choice->pointers[ParseIntegerText(at ? at : "", name)] = &target;
        }
        if (const std::string fallback = Text(e, "pValueDefault"); !fallback.empty()) {
            choice->defaultNode = &Link(node, "pValueDefault", fallback, LinkKind::Value);
        } else {
            choice->defaultValue = parse(Text(e, "ValueDefault", "0"), name);
        }
        return ValueSource<T>{[choice, index, read, name] {
                                  DepthGuard guard(name);
                                  const int64_t at = ReadInteger(index);
                                  if (const auto found = choice->pointers.find(at); found != choice->pointers.end())
                                      return read(found->second);
                                  if (const auto found = choice->literals.find(at); found != choice->literals.end())
                                      return found->second;
                                  return choice->defaultNode ? read(choice->defaultNode) : choice->defaultValue;
                              },
                              [choice, index, write, name](T v) {
                                  DepthGuard guard(name);
                                  const int64_t at = ReadInteger(index);
                                  if (const auto found = choice->pointers.find(at); found != choice->pointers.end())
                                      return write(found->second, v);
                                  if (const auto found = choice->literals.find(at); found != choice->literals.end()) {
                                      found->second = v;
                                      return;
                                  }
                                  if (choice->defaultNode)
                                      return write(choice->defaultNode, v);
                                  choice->defaultValue = v;
                              }};
    }

    static int64_t ParseInteger(const std::string& text, const gcstring& name) { return ParseIntegerText(text, name); }
    static double ParseFloat(const std::string& text, const gcstring& name) { return ParseFloatText(text, name); }

    void WireInteger(CIntegerNode& node, const XMLElement* e) {
        CNodeBase* target = ValueTarget(node, e);
        WireIntegerLimits(node, e, INT64_MIN, INT64_MAX, target);
        if (target) {
            node.SetSource(Through<int64_t>(target, node.GetName(), ReadInteger, WriteInteger));
            WireAccess(node, e, AccessOf(target));
        } else if (auto indexed = IndexedValue<int64_t>(node, e, ParseInteger, ReadInteger, WriteInteger)) {
            node.SetSource(std::move(*indexed));
            WireAccess(node, e, [] { return RW; });
        } else {
            node.InitValue(ParseIntegerText(Text(e, "Value", "0"), node.GetName()));
            WireAccess(node, e, [] { return RW; });
        }
    }

    void WireFloat(CFloatNode& node, const XMLElement* e) {
        CNodeBase* target = ValueTarget(node, e);
        WireFloatLimits(node, e, target);
        if (target) {
            node.SetSource(Through<double>(target, node.GetName(), ReadNumber, WriteNumber));
            WireAccess(node, e, AccessOf(target));
        } else if (auto indexed = IndexedValue<double>(node, e, ParseFloat, ReadNumber, WriteNumber)) {
            node.SetSource(std::move(*indexed));
            WireAccess(node, e, [] { return RW; });
        } else {
            node.InitValue(ParseFloatText(Text(e, "Value", "0"), node.GetName()));
            WireAccess(node, e, [] { return RW; });
        }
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

    void WireString(CStringNode& node, const XMLElement* e) {
        if (INode* target = ValueTarget(node, e)) {
            auto* text = dynamic_cast<IString*>(target);
            if (!text)
                GENICAM_THROW(InvalidArgumentException, "String '%s' refers to '%s', which is no string.",
                              node.GetName().c_str(), target->GetName().c_str());
            // As long as the string it shows can be (a register's length, say), asked when
            // needed: that node may be wired after this one.
            node.SetMaxLengthSource([text] { return text->GetMaxLength(); });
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
        std::function<double()> commandValue = [] { return 1.0; };
        if (CNodeBase* pointer = LinkIfGiven(node, e, "pCommandValue", LinkKind::Value))
            commandValue = [pointer] { return ReadNumber(pointer); };
        else if (const auto text = Text(e, "CommandValue"); !text.empty())
            commandValue = [value = ParseFloatText(text, name)] { return value; };
        if (target) {
            node.SetAction([target, commandValue, name] {
                DepthGuard guard(name);
                WriteNumber(target, commandValue());
            });
            // Whether the device has cleared the command is a fresh read, never a cached one.
            node.SetDoneSource([target, commandValue] {
                CacheBypass bypass(true);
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
            if (element->Parent() == e) {
                WireCommon(*entry, element);
                WireAccess(*entry, element, [] { return RO; });
            }
    }

    // --- Formulas ---------------------------------------------------------------------------

    // A formula of the element, with its pVariable, Constant and Expression children and the
    // extra variables given; parse errors name the node and keep the reason.
    std::function<double()> FormulaOf(CNodeBase& node, const XMLElement* e, const char* child,
                                      std::map<std::string, std::function<double()>> extra = {}) {
        const gcstring name = node.GetName();
        const std::string text = Text(e, child);
        if (text.empty())
            GENICAM_THROW(InvalidArgumentException, "Node '%s' has no %s.", name.c_str(), child);
        auto formula = Parse(name, text);
        auto variables = std::make_shared<std::map<std::string, std::function<double()>>>(std::move(extra));
        for (const XMLElement* v = e->FirstChildElement("pVariable"); v; v = v->NextSiblingElement("pVariable")) {
            const char* variable = v->Attribute("Name");
            if (!variable || !v->GetText())
                continue;
            INode* target = &Link(node, "pVariable", v->GetText(), LinkKind::Value, gcstring("Name=") + variable);
            (*variables)[variable] = [target] { return ReadNumber(target); };
        }
        for (const XMLElement* c = e->FirstChildElement("Constant"); c; c = c->NextSiblingElement("Constant"))
            if (const char* constant = c->Attribute("Name"))
                (*variables)[constant] = [value = ParseFloatText(c->GetText() ? c->GetText() : "0", name)] {
                    return value;
                };
        for (const XMLElement* x = e->FirstChildElement("Expression"); x; x = x->NextSiblingElement("Expression"))
            if (const char* expression = x->Attribute("Name")) {
                auto inner = Parse(name, x->GetText() ? x->GetText() : "");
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

    static std::shared_ptr<Formula> Parse(const gcstring& name, const std::string& text) {
        try {
            return std::make_shared<Formula>(text);
        } catch (const GenICam::GenericException& e) {
            GENICAM_THROW(InvalidArgumentException, "Node '%s': %s", name.c_str(), e.GetDescription());
        }
    }

    static int64_t ParseIntegerOrTruncate(const char* text, const gcstring& name) {
        const double value = ParseFloatText(text ? text : "0", name);
        const auto integer = text::ParseInteger(text ? text : "0");
        return integer ? *integer : static_cast<int64_t>(std::trunc(value));
    }

    // The same formula in 64-bit integer arithmetic, with variables read as integers.
    std::function<int64_t()> IntegerFormulaOf(CNodeBase& node, const XMLElement* e, const char* child) {
        const gcstring name = node.GetName();
        FormulaOf(node, e, child);  // checks the formula and its variables, and records the links
        auto formula = Parse(name, Text(e, child));
        auto variables = std::make_shared<std::map<std::string, std::function<int64_t()>>>();
        for (const XMLElement* v = e->FirstChildElement("pVariable"); v; v = v->NextSiblingElement("pVariable"))
            if (const char* variable = v->Attribute("Name"); variable && v->GetText()) {
                INode* target = map_->FindNode(v->GetText());
                (*variables)[variable] = [target] { return ReadInteger(target); };
            }
        for (const XMLElement* c = e->FirstChildElement("Constant"); c; c = c->NextSiblingElement("Constant"))
            if (const char* constant = c->Attribute("Name"))
                (*variables)[constant] = [value = ParseIntegerOrTruncate(c->GetText(), name)] { return value; };
        for (const XMLElement* x = e->FirstChildElement("Expression"); x; x = x->NextSiblingElement("Expression"))
            if (const char* expression = x->Attribute("Name")) {
                auto inner = Parse(name, x->GetText() ? x->GetText() : "");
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

    void WireSwissKnife(CNodeBase& base, const XMLElement* e, bool integer) {
        if (integer) {
            auto& node = dynamic_cast<CIntegerNode&>(base);
            WireIntegerLimits(node, e, INT64_MIN, INT64_MAX, nullptr);
            node.SetSource({IntegerFormulaOf(node, e, "Formula"), nullptr});
        } else {
            auto& node = dynamic_cast<CFloatNode&>(base);
            WireFloatLimits(node, e, nullptr);
            node.SetSource({FormulaOf(node, e, "Formula"), nullptr});
        }
        WireAccess(base, e, [] { return RO; });
    }

    // FormulaFrom turns the pValue node's value (TO) into this node's; FormulaTo turns a value
    // written here (FROM) into the pValue node's. The limits are FormulaFrom of the pValue
    // node's limits, swapped where the formula falls.
    void WireConverter(CNodeBase& base, const XMLElement* e, bool integer) {
        const gcstring name = base.GetName();
        INode* target = ValueTarget(base, e);
        if (!target)
            GENICAM_THROW(InvalidArgumentException, "Converter '%s' has no pValue.", name.c_str());
        auto to = std::make_shared<std::optional<double>>();  // TO as a limit, instead of the value
        const auto from = FormulaOf(base, e, "FormulaFrom",
                                    {{"TO", [target, to] { return to->has_value() ? **to : ReadNumber(target); }}});
        auto written = std::make_shared<double>(0);
        const auto toFormula = FormulaOf(base, e, "FormulaTo",
                                         {{"FROM", [written] { return *written; }}, {"TO", [target] { return ReadNumber(target); }}});
        auto write = [written, toFormula, target](double v) {
            *written = v;
            WriteNumber(target, toFormula());
        };
        // Both ends of the pValue node's range through FormulaFrom, ordered (which swaps them
        // where the formula falls, whatever Slope says). An end the pValue node leaves open
        // (its kind's whole range) stays open.
        auto limits = [target, to, from]() -> std::optional<std::pair<double, double>> {
            double low = 0;
            double high = 0;
            if (!FloatLimitOf(target, Limit::Min, low) || !FloatLimitOf(target, Limit::Max, high))
                return std::nullopt;
            const bool integerTarget = dynamic_cast<IInteger*>(target) != nullptr;
            const bool openLow = integerTarget ? low <= static_cast<double>(INT64_MIN) : low <= -DBL_MAX;
            const bool openHigh = integerTarget ? high >= static_cast<double>(INT64_MAX) : high >= DBL_MAX;
            try {
                *to = low;
                const double atLow = from();
                *to = high;
                const double atHigh = from();
                to->reset();
                return std::make_pair(openLow ? -HUGE_VAL : std::min(atLow, atHigh),
                                      openHigh ? HUGE_VAL : std::max(atLow, atHigh));
            } catch (const GenICam::GenericException&) {
                to->reset();
                return std::nullopt;
            }
        };
        if (integer) {
            auto& node = dynamic_cast<CIntegerNode&>(base);
            WireIntegerLimits(node, e, INT64_MIN, INT64_MAX, nullptr);
            if (Text(e, "Min").empty() && Text(e, "pMin").empty())
                node.SetMinSource([limits] {
                    const auto range = limits();
                    return range ? IntegerOr(std::ceil(range->first), INT64_MIN) : INT64_MIN;
                });
            if (Text(e, "Max").empty() && Text(e, "pMax").empty())
                node.SetMaxSource([limits] {
                    const auto range = limits();
                    return range ? IntegerOr(std::floor(range->second), INT64_MAX) : INT64_MAX;
                });
            node.SetSource({[from] { return static_cast<int64_t>(std::llround(from())); },
                            [write](int64_t v) { write(static_cast<double>(v)); }});
        } else {
            auto& node = dynamic_cast<CFloatNode&>(base);
            WireFloatLimits(node, e, nullptr);
            if (Text(e, "Min").empty() && Text(e, "pMin").empty())
                node.SetMinSource([limits] {
                    const auto range = limits();
                    return range ? FiniteOr(range->first, -DBL_MAX) : -DBL_MAX;
                });
            if (Text(e, "Max").empty() && Text(e, "pMax").empty())
                node.SetMaxSource([limits] {
                    const auto range = limits();
                    return range ? FiniteOr(range->second, DBL_MAX) : DBL_MAX;
                });
            node.SetSource({from, write});
        }
        WireAccess(base, e, AccessOf(target));
    }

    // --- Everything together ----------------------------------------------------------------

    // A link no value needs (a category's feature, a selected feature, an invalidator, an
    // alias) to a node the document lacks is left out with a warning: the rest of the
    // document is still sound, and other GenICam readers load such documents.
    CNodeBase* FindLinked(const std::string& name, const gcstring& from, const char* property) const {
        CNodeBase* node = map_->FindNode(name);
        if (!node)
            GenICam::CLog::GetLogger("GenApi.DocumentLoader")
                ->warn("Node '%s' refers to node '%s' (%s), which does not exist; the link is left out.",
                       from.c_str(), name.c_str(), property);
        return node;
    }

    void WireCommon(CNodeBase& node, const XMLElement* e) {
        const gcstring name = node.GetName();
        // Writing a selector changes what its selected features read on the device.
        for (const auto& selected : Texts(e, "pSelected")) {
            CNodeBase* feature = FindLinked(selected, name, "pSelected");
            if (!feature)
                continue;
            node.AddProperty("pSelected", selected);
            node.AddDependent(feature, true);
            selecting_[selected].push_back(name.str());
        }
        for (const auto& invalidator : Texts(e, "pInvalidator"))
            if (FindLinked(invalidator, name, "pInvalidator"))
                Link(node, "pInvalidator", invalidator, LinkKind::Invalidates);
        if (const std::string alias = Text(e, "pAlias"); !alias.empty())
            if (CNodeBase* target = FindLinked(alias, name, "pAlias")) {
                node.SetAlias(target);
                node.AddProperty("pAlias", alias);
            }
    }

    void Wire(const XMLElement* e) {
        const std::string kind = e->Name();
        CNodeBase* base = map_->FindNode(e->Attribute("Name"));
        if (!base)
            return;  // a kind this loader does not build
        WireCommon(*base, e);
        const gcstring name = base->GetName();
        if (kind == "Category") {
            auto& category = dynamic_cast<CCategoryNode&>(*base);
            for (const auto& feature : Texts(e, "pFeature"))
                if (CNodeBase* found = FindLinked(feature, name, "pFeature"))
                    category.AddFeature(found);
            WireAccess(*base, e, [] { return RO; });
        } else if (kind == "Integer") {
            WireInteger(dynamic_cast<CIntegerNode&>(*base), e);
        } else if (kind == "IntReg") {
            WireIntReg(dynamic_cast<CIntegerNode&>(*base), e);
        } else if (kind == "MaskedIntReg") {
            WireMasked(dynamic_cast<CIntegerNode&>(*base), e, e);
        } else if (kind == "StructEntry") {
            WireMasked(dynamic_cast<CIntegerNode&>(*base), e, structParents_.at(e));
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
    // Each selected feature names its selectors in "pSelecting".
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
        for (const auto& [name, selectors] : selecting_)
            for (const auto& selector : selectors)
                map_->FindNode(name)->AddProperty("pSelecting", selector);
    }

    tinyxml2::XMLDocument document_;
    const XMLElement* root_ = nullptr;
    std::unique_ptr<CNodeMapImpl> map_;
    std::map<std::string, const XMLElement*> elements_;
    std::vector<const XMLElement*> order_;
    std::vector<std::pair<CEnumEntryNode*, const XMLElement*>> entries_;
    std::map<const XMLElement*, const XMLElement*> structParents_;
    std::map<std::string, std::vector<std::string>> references_;
    std::map<std::string, std::vector<std::string>> selecting_;
};

}  // namespace

std::unique_ptr<CNodeMapImpl> LoadDocument(const std::string& document, const gcstring& deviceName) {
    return Loader(document, deviceName).Load();
}

}  // namespace xml
}  // namespace GenApi
