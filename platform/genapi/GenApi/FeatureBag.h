// A set of feature settings taken from a node map: every streamable feature that is a
// readable and writable value (no command, category or entry), in node-map order, with its
// value text; and the way back, which collects one error text per failed feature.
//
// Features that selectors select are stored per setting of their selectors: for each
// combination (CSelectorSet's walk) the lines of the selectors that can be written, then
// the selected features' values under it; after the last one the selectors are restored and
// their lines written once more. Loading the lines in order so applies every value under
// its own setting and leaves the selectors as they were.
#pragma once

#include "GenApi/Interfaces.h"

#include <string>
#include <utility>
#include <vector>

namespace GenApi {

class CFeatureBag {
public:
    using Entry = std::pair<gcstring, gcstring>;  // feature name, value text

    // The number of entries (lines) stored. A filter, when given, names the features to
    // take; MaxEntries < 0 takes all. Walking the selectors writes them; they are restored
    // before this returns, also when it throws.
    int64_t StoreToBag(INodeMap* pNodeMap, int MaxEntries = -1, gcstring_vector* pFeatureFilter = nullptr);
    // Writes every entry with FromString; false when any failed (each failure adds
    // "<name>: <reason>" to the error list when one is given).
    bool LoadFromBag(INodeMap* pNodeMap, bool Verify = true, gcstring_vector* pErrorList = nullptr);

    const std::vector<Entry>& GetEntries() const { return entries_; }
    void AddEntry(const gcstring& name, const gcstring& value) { entries_.emplace_back(name, value); }
    void Clear() { entries_.clear(); }
    const gcstring& GetDescription() const { return description_; }
    void SetDescription(const gcstring& text) { description_ = text; }

private:
    class Store;

    std::vector<Entry> entries_;
    gcstring description_;
};

}  // namespace GenApi
