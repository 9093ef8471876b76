// Enumerations and their entries. An entry node is named "EnumEntry_<feature>_<symbolic>";
// entries have their own access mode and visibility, and an unavailable entry cannot be
// selected.
#pragma once

#include "GenApi/impl/NodeBase.h"
#include "GenApi/impl/NumberNodes.h"

#include <vector>

namespace GenApi {

// Holds a fixed symbolic name and integer value; GetValue, GetNumericValue and ToString answer
// from these two fields alone and ignore their verify and cache flags.
class CEnumEntryNode : public CValueNode<IEnumEntry> {
public:
    CEnumEntryNode(CNodeMapImpl& map, const gcstring& feature, const gcstring& symbolic, int64_t value);

    int64_t GetValue() override { return value_; }
    gcstring GetSymbolic() const override { return symbolic_; }
    // The conversion to double is exact only up to a magnitude of 2^53.
    double GetNumericValue() override { return static_cast<double>(value_); }
    gcstring ToString(bool = false, bool = false) override { return symbolic_; }
    void FromString(const gcstring& ValueStr, bool Verify = true) override;

private:
    gcstring symbolic_;
    int64_t value_;
};

class CEnumerationNode : public CValueNode<IEnumeration> {
public:
    CEnumerationNode(CNodeMapImpl& map, const gcstring& name) : CValueNode(map, name, intfIEnumeration) {}

    void GetSymbolics(gcstring_vector& Symbolics) override;
    void GetEntries(NodeList_t& Entries) override;
    void SetIntValue(int64_t Value, bool Verify = true) override;
    int64_t GetIntValue(bool Verify = false, bool IgnoreCache = false) override;
    IEnumEntry* GetEntryByName(const gcstring& Symbolic) override;
    IEnumEntry* GetEntry(int64_t IntValue) override;
    IEnumEntry* GetCurrentEntry(bool Verify = false, bool IgnoreCache = false) override;
    gcstring ToString(bool Verify = false, bool IgnoreCache = false) override;
    void FromString(const gcstring& ValueStr, bool Verify = true) override;

    // Keeps a raw pointer without taking ownership or checking for duplicates; entries stay in the
    // order they were added.
    void AddEntry(CEnumEntryNode* entry) { entries_.push_back(entry); }
    // A plain assignment to value_, with no access check, counting or change notification.
    void InitValue(int64_t value) { value_ = value; }
    // Replaces any source set before; the argument is taken by value and moved in.
    void SetSource(ValueSource<int64_t> source) { source_ = std::move(source); }

private:
    // Zero until InitValue sets it.
    int64_t value_ = 0;
    ValueSource<int64_t> source_;
    std::vector<CEnumEntryNode*> entries_;
};

}  // namespace GenApi
