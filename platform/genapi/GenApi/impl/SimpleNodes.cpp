#include "GenApi/impl/SimpleNodes.h"

#include "GenApi/impl/TextConversion.h"
#include "GenICam/GCException.h"

#include <algorithm>
#include <cstring>

namespace GenApi {

void CBooleanNode::SetValue(bool Value, bool) {
    GenICam::AutoLock guard(Lock());
    BeginWrite();
    source_.Write(value_, Value, GetName());
    Changed();
}

bool CBooleanNode::GetValue(bool, bool) const {
    GenICam::AutoLock guard(Lock());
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
    GenICam::AutoLock guard(Lock());
    BeginWrite();
    ++executions_;
    if (action_)
        action_();
    Changed();
}

bool CCommandNode::IsDone(bool) {
    GenICam::AutoLock guard(Lock());
    // A status query, not a read of the value: write-only commands answer it too.
    if (!IsImplemented(GetAccessMode()))
        GENICAM_THROW(AccessException, "Command '%s' is not implemented.", GetName().c_str());
    return done_ ? done_() : true;
}

gcstring CCommandNode::ToString(bool Verify, bool) { return IsDone(Verify) ? "1" : "0"; }

void CCommandNode::FromString(const gcstring& ValueStr, bool Verify) {
    const auto value = text::ParseBoolean(ValueStr.str());
    if (!value)
        GENICAM_THROW(InvalidArgumentException, "'%s' is no command value for node '%s'.", ValueStr.c_str(),
                      GetName().c_str());
    if (*value)
        Execute(Verify);
}

void CStringNode::SetValue(const gcstring& Value, bool) {
    GenICam::AutoLock guard(Lock());
    BeginWrite();
    if (static_cast<int64_t>(Value.size()) > maxLength_)
        GENICAM_THROW(OutOfRangeException, "A text of %zu characters is longer than node '%s' holds (%lld).",
                      Value.size(), GetName().c_str(), static_cast<long long>(maxLength_));
    source_.Write(value_, Value, GetName());
    Changed();
}

gcstring CStringNode::GetValue(bool, bool) {
    GenICam::AutoLock guard(Lock());
    BeginRead();
    return source_.Read(value_);
}

CRegisterNode::CRegisterNode(CNodeMapImpl& map, const gcstring& name, int64_t address, int64_t length)
    : CValueNode(map, name, intfIRegister), address_(address), bytes_(static_cast<size_t>(std::max<int64_t>(length, 0))) {}

void CRegisterNode::Set(const uint8_t* Buffer, int64_t Length, bool) {
    GenICam::AutoLock guard(Lock());
    BeginWrite();
    if (!Buffer || Length != GetLength())
        GENICAM_THROW(InvalidArgumentException, "Node '%s' takes exactly %lld bytes.", GetName().c_str(),
                      static_cast<long long>(GetLength()));
    if (source_.read) {
        if (!source_.write)
            GENICAM_THROW(AccessException, "Node '%s' cannot be written.", GetName().c_str());
        source_.write(Buffer, GetLength());
    } else {
        std::memcpy(bytes_.data(), Buffer, bytes_.size());
    }
    Changed();
}

void CRegisterNode::Get(uint8_t* Buffer, int64_t Length, bool, bool) {
    GenICam::AutoLock guard(Lock());
    BeginRead();
    if (!Buffer || Length < GetLength())
        GENICAM_THROW(InvalidArgumentException, "Node '%s' needs a buffer of %lld bytes.", GetName().c_str(),
                      static_cast<long long>(GetLength()));
    if (source_.read)
        source_.read(Buffer, GetLength());
    else
        std::memcpy(Buffer, bytes_.data(), bytes_.size());
}

gcstring CRegisterNode::ToString(bool Verify, bool IgnoreCache) {
    std::vector<uint8_t> copy(bytes_.size());
    Get(copy.data(), GetLength(), Verify, IgnoreCache);
    return text::FormatBytes(copy.data(), copy.size());
}

void CRegisterNode::FromString(const gcstring& ValueStr, bool Verify) {
    const auto bytes = text::ParseBytes(ValueStr.str());
    if (!bytes)
        GENICAM_THROW(InvalidArgumentException, "'%s' is no hexadecimal byte text for node '%s'.", ValueStr.c_str(),
                      GetName().c_str());
    Set(reinterpret_cast<const uint8_t*>(bytes->data()), static_cast<int64_t>(bytes->size()), Verify);
}

}  // namespace GenApi
