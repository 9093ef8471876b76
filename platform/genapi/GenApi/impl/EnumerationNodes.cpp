/*
 * An enumeration reads and writes its current integer through source_ and maps it to entry nodes
 * by a linear search of entries_ in the order they were added. Text access converts between that
 * integer and the matching entry's symbolic. Every write ends in SetIntValue, which rejects a
 * value without an entry or with an unavailable entry before writing and calling Changed. Entries
 * themselves cannot be written.
 */
#include "GenApi/impl/EnumerationNodes.h"

#include "GenApi/impl/NodeMapImpl.h"
#include "GenICam/GCException.h"

namespace GenApi {

// Feature "PixelFormat" with symbolic "Mono8" gives the node name "EnumEntry_PixelFormat_Mono8".
// The entry's display name is the bare symbolic, and it is not a feature.
CEnumEntryNode::CEnumEntryNode(CNodeMapImpl& map, const gcstring& feature, const gcstring& symbolic, int64_t value)
    : CValueNode(map, gcstring("EnumEntry_") + feature + "_" + symbolic, intfIEnumEntry),
      symbolic_(symbolic),
      value_(value) {
    SetFeature(false);
    SetDisplayName(symbolic);
}

void CEnumEntryNode::FromString(const gcstring&, bool) {
    GENICAM_THROW(AccessException, "Entry '%s' cannot be written.", GetName().c_str());
}

void CEnumerationNode::GetSymbolics(gcstring_vector& Symbolics) {
    MapEntry guard(Map());
    Symbolics.clear();
    // Unlike GetEntries, this skips entries that are not available.
    for (CEnumEntryNode* entry : entries_)
        if (IsAvailable(entry))
            Symbolics.push_back(entry->GetSymbolic());
}

void CEnumerationNode::GetEntries(NodeList_t& Entries) {
    MapEntry guard(Map());
    Entries.assign(entries_.begin(), entries_.end());
}

IEnumEntry* CEnumerationNode::GetEntryByName(const gcstring& Symbolic) {
    MapEntry guard(Map());
    // The search is linear, and when two entries share a symbolic, the first one added wins;
    // GetEntry below does the same for values.
    for (CEnumEntryNode* entry : entries_)
        if (entry->GetSymbolic() == Symbolic)
            return entry;
    return nullptr;
}

IEnumEntry* CEnumerationNode::GetEntry(int64_t IntValue) {
    MapEntry guard(Map());
    for (CEnumEntryNode* entry : entries_)
        if (entry->GetValue() == IntValue)
            return entry;
    return nullptr;
}

int64_t CEnumerationNode::GetIntValue(bool, bool IgnoreCache) {
    MapEntry guard(Map());
    CacheBypass bypass(IgnoreCache);
    BeginRead();
    return source_.Read(value_);
}

IEnumEntry* CEnumerationNode::GetCurrentEntry(bool Verify, bool IgnoreCache) {
    // Returns null when the stored value matches no entry, whereas ToString throws in that case.
    return GetEntry(GetIntValue(Verify, IgnoreCache));
}

void CEnumerationNode::SetIntValue(int64_t Value, bool) {
    MapEntry guard(Map());
    WriteScope writing(*this);
    IEnumEntry* entry = GetEntry(Value);
    if (!entry)
        GENICAM_THROW(InvalidArgumentException, "%lld is no entry of node '%s'.", static_cast<long long>(Value),
                      GetName().c_str());
    if (!IsAvailable(entry))
        GENICAM_THROW(AccessException, "Entry '%s' of node '%s' is not available.", entry->GetSymbolic().c_str(),
                      GetName().c_str());
    // Changed runs only after both checks passed and the write returned.
    source_.Write(value_, Value, GetName());
    Changed();
}

gcstring CEnumerationNode::ToString(bool Verify, bool IgnoreCache) {
    MapEntry guard(Map());
    const int64_t value = GetIntValue(Verify, IgnoreCache);
    IEnumEntry* entry = GetEntry(value);
    if (!entry)
        GENICAM_THROW(RuntimeException, "Node '%s' holds %lld, which is no entry.", GetName().c_str(),
                      static_cast<long long>(value));
    return entry->GetSymbolic();
}

void CEnumerationNode::FromString(const gcstring& ValueStr, bool Verify) {
    MapEntry guard(Map());
    // The name look-up ignores availability. An unavailable entry therefore passes here and throws
    // AccessException in SetIntValue, not InvalidArgumentException.
    IEnumEntry* entry = GetEntryByName(ValueStr);
    if (!entry)
        GENICAM_THROW(InvalidArgumentException, "'%s' is no entry of node '%s'.", ValueStr.c_str(), GetName().c_str());
    SetIntValue(entry->GetValue(), Verify);
}

}  // namespace GenApi
