// How the loader reads the nodes whose value lives on the device: IntReg, MaskedIntReg and
// StructReg entries, FloatReg, StringReg and Register, each at an address of a port.
#include "GenApi/xml/Loader.h"

#include "GenApi/impl/NumberNodes.h"
#include "GenApi/impl/PortNode.h"
#include "GenApi/impl/SimpleNodes.h"
#include "GenICam/GCException.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace GenApi {
namespace xml {

// The port, address and byte layout of a register node, and the address ranges it cached
// (so that invalidating the node drops exactly those).
struct RegisterPlace {
    // Always a port after PlaceOf, which throws when the named node is not a CPortNode.
    CPortNode* port = nullptr;
    // Evaluated on every read and write, since pAddress, formula and pIndex parts can change
    // between accesses.
    std::function<int64_t()> address;
    int64_t length = 0;
    bool littleEndian = true;
    bool isSigned = false;
    EAccessMode access = RO;
    ECachingMode caching = WriteThrough;
    // Held through a shared_ptr, so every copy of the place captured by the node's closures, and
    // the Clearer, records into and clears one set.
    std::shared_ptr<std::set<std::pair<int64_t, int64_t>>> cached = std::make_shared<std::set<std::pair<int64_t, int64_t>>>();

    // The address is computed once per access. The range is recorded unless caching is NoCache, so
    // the clearer can later forget it.
    void Read(void* buffer, int64_t count) const {
        const int64_t at = address();
        if (caching != NoCache)
            cached->emplace(at, count);
        port->CachedRead(buffer, at, count, caching);
    }
    // A written range is recorded only under WriteThrough.
    void Write(const void* buffer, int64_t count) const {
        const int64_t at = address();
        if (caching == WriteThrough)
            cached->emplace(at, count);
        port->CachedWrite(buffer, at, count, caching);
    }
    // Forgets every recorded range at the port, then empties the set so the next invalidation
    // starts afresh.
    std::function<void()> Clearer() const {
        return [port = port, cached = cached] {
            for (const auto& [at, count] : *cached)
                port->Forget(at, count);
            cached->clear();
        };
    }
    // Reads `length` bytes (at most 8 fit the buffer; WireIntReg, WireMasked and WireFloatReg
    // enforce this) and packs them most significant first. Example: length 2 and bytes {0x34,
    // 0x12} give 0x1234 little endian, or 0x3412 big endian.
    uint64_t ReadRaw() const {
        uint8_t bytes[8] = {};
        Read(bytes, length);
        uint64_t raw = 0;
        for (int64_t i = 0; i < length; ++i)
            raw = (raw << 8) | bytes[littleEndian ? length - 1 - i : i];
        return raw;
    }
    // The inverse of ReadRaw: byte i of `raw`, counted from the least significant, goes to
    // bytes[i] little endian or bytes[length-1-i] big endian. Bytes above `length` are dropped;
    // 0x1234 with length 2 little endian gives {0x34, 0x12}.
    void WriteRaw(uint64_t raw) const {
        uint8_t bytes[8] = {};
        for (int64_t i = 0; i < length; ++i)
            bytes[littleEndian ? i : length - 1 - i] = static_cast<uint8_t>(raw >> (8 * i));
        Write(bytes, length);
    }
};

// The address sums every Address, pAddress, embedded IntSwissKnife and pIndex (times its
// Offset, its pOffset or the register's length) of the element.
RegisterPlace Loader::PlaceOf(CNodeBase& node, const XMLElement* e) {
    const gcstring name = node.GetName();
    RegisterPlace place;
    // A register must name a port, and that node must be a CPortNode; either failure throws.
    const std::string portName = Text(e, "pPort");
    if (portName.empty())
        GENICAM_THROW(InvalidArgumentException, "Register node '%s' names no port.", name.c_str());
    place.port = dynamic_cast<CPortNode*>(&Require(portName, name));
    if (!place.port)
        GENICAM_THROW(InvalidArgumentException, "Node '%s' is no port (named by '%s').", portName.c_str(),
                      name.c_str());
    node.AddProperty("pPort", portName);
    // Length defaults to 4 and must lie in 1..kMaxLength.
    place.length = ParseIntegerText(Text(e, "Length", "4"), name);
    if (place.length <= 0 || place.length > CRegisterNode::kMaxLength)
        GENICAM_THROW(InvalidArgumentException, "Register node '%s' has an impossible length.", name.c_str());
    // Any Endianess other than "BigEndian" is taken as little endian.
    place.littleEndian = Text(e, "Endianess", "LittleEndian") != "BigEndian";
    place.isSigned = Text(e, "Sign", "Unsigned") == "Signed";
    place.access = ParseAccess(Text(e, "AccessMode", "RO"), RO);
    place.caching = ParseCachingMode(Text(e, "Cachable", "WriteThrough"));

    // Literal Address entries are summed once at load; the pointer and formula parts are read at
    // each access.
    int64_t fixed = 0;
    for (const auto& address : Texts(e, "Address"))
        fixed += ParseIntegerText(address, name);
    std::vector<INode*> pointers;
    for (const auto& target : Texts(e, "pAddress"))
        pointers.push_back(&Link(node, "pAddress", target, LinkKind::Value));
    std::vector<std::function<int64_t()>> formulas;
    for (const XMLElement* knife = e->FirstChildElement("IntSwissKnife"); knife;
         knife = knife->NextSiblingElement("IntSwissKnife")) {
        // A knife with a Name attribute is linked as the node of that name and read as an integer.
        // An unnamed knife's own Formula is used instead.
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
        // pOffset wins over Offset. Without either, the step is the register's length: a 4-byte
        // register whose index reads 3 adds 12.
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
    // Summed in unsigned 64-bit arithmetic, so a sum past the range wraps modulo 2^64, which is
    // defined behaviour. Example: Address 0x1000, pAddress reading 0x200, and index 3 with Offset
    // 4 give 0x120C.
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
    // The node keeps the caching mode and a clearer bound to the shared `cached` set, which holds
    // every range this place reads or writes.
    node.SetCachingMode(place.caching);
    node.SetCacheClearer(place.Clearer());
    return place;
}

void Loader::WireIntReg(CIntegerNode& node, const XMLElement* e) {
    const RegisterPlace place = PlaceOf(node, e);
    // ReadRaw and WriteRaw work on one 64-bit value, so longer registers are refused.
    if (place.length > 8)
        GENICAM_THROW(InvalidArgumentException, "Integer register '%s' is longer than 8 bytes.",
                      node.GetName().c_str());
    const int bits = static_cast<int>(place.length * 8);
    // The range of the register's width. Two signed bytes give -32768..32767, and two unsigned
    // bytes give 0..65535. An 8-byte unsigned register is capped at INT64_MAX, since the node's
    // value is int64_t.
    const int64_t min = place.isSigned ? (bits == 64 ? INT64_MIN : -(int64_t{1} << (bits - 1))) : 0;
    const int64_t max = place.isSigned ? (bits == 64 ? INT64_MAX : (int64_t{1} << (bits - 1)) - 1)
                                       : (bits == 64 ? INT64_MAX : (int64_t{1} << bits) - 1);
    // With no value node, limits not given as literals or pointers stay at the register's range.
    WireIntegerLimits(node, e, min, max, nullptr);
    const gcstring name = node.GetName();
    node.SetSource({[place, bits, name] {
                        DepthGuard guard(name);
                        uint64_t raw = place.ReadRaw();
                        // Sign extension: two signed bytes reading 0xFFFE have bit 15 set, so the
                        // upper bits are filled with ones and the result is -2.
                        if (place.isSigned && bits < 64 && (raw >> (bits - 1)) & 1)
                            raw |= ~uint64_t{0} << bits;
                        return static_cast<int64_t>(raw);
                    },
                    [place, name](int64_t v) {
                        DepthGuard guard(name);
                        // Only the low `length` bytes of `v` reach the device; WriteRaw drops the
                        // rest.
                        place.WriteRaw(static_cast<uint64_t>(v));
                    }});
    WireAccess(node, e, [place] { return place.access; });
}

// MaskedIntReg and StructEntry: bits LSB..MSB (or one Bit) of a register. Big-endian
// registers number their bits from the most significant one. An entry takes what it does
// not say itself from its StructReg.
void Loader::WireMasked(CIntegerNode& node, const XMLElement* e, const XMLElement* registerElement) {
    const gcstring name = node.GetName();
    // The register element is the MaskedIntReg itself, or for a StructEntry its StructReg. The
    // port, address, length and byte order always come from it.
    RegisterPlace place = PlaceOf(node, registerElement);
    // An entry's own AccessMode and Sign win over its register's. A Cachable given on the entry
    // replaces the mode PlaceOf already set on the node.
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
    // A single Bit sets both ends; otherwise LSB and MSB each default to 0.
    if (const auto bit = Text(e, "Bit"); !bit.empty()) {
        lsb = msb = ParseIntegerText(bit, name);
    } else {
        lsb = ParseIntegerText(Text(e, "LSB", "0"), name);
        msb = ParseIntegerText(Text(e, "MSB", "0"), name);
    }
    // Little endian: LSB 4 and MSB 7 give shift 4 and width 4. Big endian, in a 4-byte register:
    // LSB 31 and MSB 24 give shift 0 and width 8.
    const int64_t shift = place.littleEndian ? lsb : registerBits - 1 - lsb;
    const int64_t width = place.littleEndian ? msb - lsb + 1 : lsb - msb + 1;
    // A zero or negative width, or bits beyond the register, are refused at load.
    if (width <= 0 || shift < 0 || shift + width > registerBits)
        GENICAM_THROW(InvalidArgumentException, "Masked register '%s' selects bits outside its register.",
                      name.c_str());
    const uint64_t mask = width == 64 ? ~uint64_t{0} : ((uint64_t{1} << width) - 1);
    const bool isSigned = place.isSigned;
    // A signed 4-bit field gives -8..7, and an unsigned one gives 0..15. Widths of 63 or 64 are
    // capped at INT64_MAX for the max.
    const int64_t min = isSigned ? (width == 64 ? INT64_MIN : -(int64_t{1} << (width - 1))) : 0;
    const int64_t max = width >= 63 ? INT64_MAX : isSigned ? (int64_t{1} << (width - 1)) - 1 : static_cast<int64_t>(mask);
    WireIntegerLimits(node, e, min, max, nullptr);
    node.SetSource({[place, shift, mask, width, isSigned, name] {
                        DepthGuard guard(name);
                        // A signed 4-bit field holding 0b1110 has its top bit set, so the bits
                        // above the mask are filled with ones, giving -2.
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
                            // The bypass holds only for this read, so the other bits come from the
                            // device and not from the cache.
                            CacheBypass bypass(true);
                            raw = place.ReadRaw();
                        }
                        // Only the field's bits are replaced. Example: mask 0xF, shift 4, raw
                        // 0x1234 and v 9 give (0x1234 & ~0xF0) | 0x90 = 0x1294.
                        raw = (raw & ~(mask << shift)) | ((static_cast<uint64_t>(v) & mask) << shift);
                        place.WriteRaw(raw);
                    }});
    WireAccess(node, e, [place] { return place.access; });
}

void Loader::WireFloatReg(CFloatNode& node, const XMLElement* e) {
    const RegisterPlace place = PlaceOf(node, e);
    if (place.length != 4 && place.length != 8)
        GENICAM_THROW(InvalidArgumentException, "Float register '%s' is neither 4 nor 8 bytes long.",
                      node.GetName().c_str());
    // A 4-byte register holds no value beyond the largest float: that is its range, and a
    // write beyond it is refused rather than stored as infinity.
    const double largest = place.length == 4 ? FLT_MAX : DBL_MAX;
    WireFloatLimits(node, e, nullptr, largest);
    const gcstring name = node.GetName();
    // Byte order is already handled by ReadRaw. A 4-byte register's low 32 bits are reinterpreted
    // as a float through memcpy, and an 8-byte register's bits as a double.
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
                        // A value whose magnitude exceeds `largest` throws OutOfRangeException
                        // before anything is written.
                        if (std::fabs(v) > largest)
                            GENICAM_THROW(OutOfRangeException, "Value %g of node '%s' is outside [%g, %g].", v,
                                          name.c_str(), -largest, largest);
                        uint64_t raw = 0;
                        if (place.length == 4) {
                            // Narrowing to float rounds to the nearest representable float before
                            // the bits are stored.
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

void Loader::WireStringReg(CStringNode& node, const XMLElement* e) {
    const RegisterPlace place = PlaceOf(node, e);
    // A string can hold at most the register's byte count.
    node.SetMaxLength(place.length);
    const gcstring name = node.GetName();
    node.SetSource({[place, name] {
                        DepthGuard guard(name);
                        // The buffer is zero-filled and has exactly `length` bytes. The gcstring
                        // stops at the first zero byte; a value filling every byte still ends,
                        // since std::string's c_str adds a terminator.
                        std::string bytes(static_cast<size_t>(place.length), '\0');
                        place.Read(bytes.data(), place.length);
                        return gcstring(bytes.c_str());
                    },
                    [place, name](gcstring v) {
                        DepthGuard guard(name);
                        // Copies at most `length` bytes and zero-fills the rest. A longer string
                        // is cut to `length` bytes, and a string of exactly that length is written
                        // with no terminating zero.
                        std::string bytes(static_cast<size_t>(place.length), '\0');
                        std::memcpy(bytes.data(), v.c_str(), std::min<size_t>(v.size(), bytes.size()));
                        place.Write(bytes.data(), place.length);
                    }});
    WireAccess(node, e, [place] { return place.access; });
}

void Loader::WireRegister(CRegisterNode& node, const XMLElement* e) {
    const RegisterPlace place = PlaceOf(node, e);
    // Reads and writes take their byte count from the caller. The length member stays null unless
    // pLength is given.
    CRegisterNode::ByteSource source{[place](uint8_t* out, int64_t length) { place.Read(out, length); },
                                     [place](const uint8_t* in, int64_t length) { place.Write(in, length); },
                                     nullptr};
    // A block whose size the device reports (a descriptor that grows and shrinks).
    if (CNodeBase* length = LinkIfGiven(node, e, "pLength", LinkKind::Value))
        source.length = [length] { return ReadInteger(length); };
    // The byte source is handed over; its lambdas carry their own copies of `place`, whose
    // cached-range set is shared.
    node.SetSource(std::move(source));
    WireAccess(node, e, [place] { return place.access; });
}

}  // namespace xml
}  // namespace GenApi
