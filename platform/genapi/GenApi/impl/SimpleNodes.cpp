/*
 * Implements boolean, command, string and register nodes on the same pattern as the number nodes.
 * Getters and setters enter the map through MapEntry, and writes open a WriteScope and call
 * Changed once the value is stored. Reads set CacheBypass from IgnoreCache and call BeginRead.
 * Boolean and string values go through ValueSource. A register keeps its own bytes unless a
 * ByteSource with a read function is set, and its text goes through the hex byte helpers.
 */
#include "GenApi/impl/SimpleNodes.h"

#include "GenApi/impl/NodeMapImpl.h"
#include "GenApi/impl/TextConversion.h"
#include "GenICam/GCException.h"

#include <algorithm>
#include <cstring>

namespace GenApi {

void CBooleanNode::SetValue(bool Value, bool) {
    MapEntry guard(Map());
    WriteScope writing(*this);
    // Verify is not used, since a boolean has no range to check.
    source_.Write(value_, Value, GetName());
    Changed();
}

bool CBooleanNode::GetValue(bool, bool IgnoreCache) const {
    MapEntry guard(Map());
    CacheBypass bypass(IgnoreCache);
    BeginRead();
    return source_.Read(value_);
}

gcstring CBooleanNode::ToString(bool Verify, bool IgnoreCache) { return GetValue(Verify, IgnoreCache) ? "1" : "0"; }

void CBooleanNode::FromString(const gcstring& ValueStr, bool Verify) {
    const auto value = text::ParseBoolean(ValueStr.str());
    if (!value)
        GENICAM_THROW(InvalidArgumentException, "'%s' is not a boolean for node '%s'.", ValueStr.c_str(),
                      GetName().c_str());
    SetValue(*value, Verify);
}

void CCommandNode::Execute(bool) {
    MapEntry guard(Map());
    WriteScope writing(*this);
    // The count goes up before the action runs, so an action that throws is still counted, and
    // Changed is then skipped.
    ++executions_;
    if (action_)
        action_();
    Changed();
}

bool CCommandNode::IsDone(bool) {
    MapEntry guard(Map());
    // A status query, not a read of the value: write-only commands answer it too.
    if (!IsImplemented(GetAccessMode()))
        GENICAM_THROW(AccessException, "Command '%s' is not implemented.", GetName().c_str());
    // Without a done-source, a command is finished as soon as Execute returns.
    return done_ ? done_() : true;
}

gcstring CCommandNode::ToString(bool Verify, bool) { return IsDone(Verify) ? "1" : "0"; }

void CCommandNode::FromString(const gcstring& ValueStr, bool Verify) {
    const auto value = text::ParseBoolean(ValueStr.str());
    if (!value)
        GENICAM_THROW(InvalidArgumentException, "'%s' is no command value for node '%s'.", ValueStr.c_str(),
                      GetName().c_str());
    // "0" and "false" parse but execute nothing; only text that is not a boolean throws.
    if (*value)
        Execute(Verify);
}

int64_t CStringNode::GetMaxLength() {
    MapEntry guard(Map());
    return maxLengthSource_ ? maxLengthSource_() : maxLength_;
}

void CStringNode::SetValue(const gcstring& Value, bool) {
    MapEntry guard(Map());
    WriteScope writing(*this);
    // The limit is checked whatever Verify says. A source giving a negative length rejects every
    // text, the empty one included.
    const int64_t maxLength = GetMaxLength();
    if (static_cast<int64_t>(Value.size()) > maxLength)
        GENICAM_THROW(OutOfRangeException, "A text of %zu characters is longer than node '%s' holds (%lld).",
                      Value.size(), GetName().c_str(), static_cast<long long>(maxLength));
    source_.Write(value_, Value, GetName());
    Changed();
}

gcstring CStringNode::GetValue(bool, bool IgnoreCache) {
    MapEntry guard(Map());
    CacheBypass bypass(IgnoreCache);
    BeginRead();
    return source_.Read(value_);
}

CRegisterNode::CRegisterNode(CNodeMapImpl& map, const gcstring& name, int64_t address, int64_t length)
    : CValueNode(map, name, intfIRegister), address_(address), bytes_(static_cast<size_t>(std::max<int64_t>(length, 0))) {}

void CRegisterNode::Set(const uint8_t* Buffer, int64_t Length, bool) {
    MapEntry guard(Map());
    WriteScope writing(*this);
    const int64_t length = GetLength();
    // The byte count must equal the register length exactly; a null buffer is accepted only for a
    // zero-byte register.
    if ((!Buffer && length > 0) || Length != length)
        GENICAM_THROW(InvalidArgumentException, "Node '%s' takes exactly %lld bytes.", GetName().c_str(),
                      static_cast<long long>(length));
    // As with ValueSource, having a read function decides whether the bytes live behind the
    // source.
    if (source_.read) {
        if (!source_.write)
            GENICAM_THROW(AccessException, "Node '%s' cannot be written.", GetName().c_str());
        // A zero-length write is not passed on to the source.
        if (length > 0)
            source_.write(Buffer, length);
    } else {
        std::memcpy(bytes_.data(), Buffer, bytes_.size());
    }
    Changed();
}

void CRegisterNode::Get(uint8_t* Buffer, int64_t Length, bool, bool IgnoreCache) {
    MapEntry guard(Map());
    CacheBypass bypass(IgnoreCache);
    BeginRead();
    const int64_t length = GetLength();
    // A larger buffer is accepted; only its first length bytes are filled.
    if ((!Buffer && length > 0) || Length < length)
        GENICAM_THROW(InvalidArgumentException, "Node '%s' needs a buffer of %lld bytes.", GetName().c_str(),
                      static_cast<long long>(length));
    Fetch(Buffer, length);
}

// Takes no lock itself; its callers in this file already hold the map.
int64_t CRegisterNode::GetLength() {
    if (!source_.length)
        return static_cast<int64_t>(bytes_.size());
    const int64_t length = source_.length();
    // Bounding the reported length by kMaxLength (2^24 bytes) keeps ToString from allocating
    // whatever size the device reports.
    if (length < 0 || length > kMaxLength)
        GENICAM_THROW(OutOfRangeException, "Node '%s' has an impossible length of %lld bytes.", GetName().c_str(),
                      static_cast<long long>(length));
    return length;
}

gcstring CRegisterNode::ToString(bool, bool IgnoreCache) {
    MapEntry guard(Map());
    CacheBypass bypass(IgnoreCache);
    BeginRead();
    // The length is read once: a reported length may change between two reads.
    std::vector<uint8_t> copy(static_cast<size_t>(GetLength()));
    Fetch(copy.data(), static_cast<int64_t>(copy.size()));
    return text::FormatBytes(copy.data(), copy.size());
}

void CRegisterNode::Fetch(uint8_t* out, int64_t length) {
    // For zero bytes nothing is read, so no source is called and a null buffer is never touched.
    if (length == 0)
        return;
    if (source_.read)
        source_.read(out, length);
    else
        std::memcpy(out, bytes_.data(), static_cast<size_t>(length));
}

void CRegisterNode::FromString(const gcstring& ValueStr, bool Verify) {
    const auto bytes = text::ParseBytes(ValueStr.str());
    if (!bytes)
        GENICAM_THROW(InvalidArgumentException, "'%s' is no hexadecimal byte text for node '%s'.", ValueStr.c_str(),
                      GetName().c_str());
    // Set rejects any byte count other than the register length. For example, for a 4-byte
    // register, "0A0B0C" parses to 3 bytes and throws InvalidArgumentException.
    Set(reinterpret_cast<const uint8_t*>(bytes->data()), static_cast<int64_t>(bytes->size()), Verify);
}

}  // namespace GenApi
