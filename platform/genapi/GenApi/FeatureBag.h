// A set of feature settings taken from a node map: every streamable integer, float,
// boolean, string or enumeration feature that is readable and writable, in node-map order,
// with its value text; and the way back, which writes only such features and collects one
// error text per entry it did not write. A bag from outside (a file) can be checked before
// anything is written, and what a load wrote can be put back.
//
// Features that selectors select are stored per setting of their selectors: for each
// combination (CSelectorSet's walk) the lines of the selectors that can be written, then
// the selected features' values under it; after the last one the selectors are restored and
// their lines written once more. Loading the lines in order so applies every value under
// its own setting and leaves the selectors as they were.
#pragma once

#include "GenApi/Interfaces.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace GenApi {

class CFeatureBagUndo;

class CFeatureBag {
public:
    using Entry = std::pair<gcstring, gcstring>;  // feature name, value text

    // The number of entries (lines) stored. A filter, when given, names the features to
    // take; MaxEntries < 0 takes all. Walking the selectors writes them; they are restored
    // before this returns, also when it throws.
    int64_t StoreToBag(INodeMap* pNodeMap, int MaxEntries = -1, gcstring_vector* pFeatureFilter = nullptr);
    // Writes, in order, every entry that names a feature a store could have taken, with
    // FromString. An entry naming no feature, or a command, register, category or any
    // feature that is not streamable, is never written. False when any entry was not
    // written; each adds "<name>: <reason>" to the error list when one is given. With an
    // undo record, every write that changed a value is recorded with the value it replaced.
    // An entry whose value its node's own limits refused (out of range, off the increment)
    // adds its line to the out-of-range list as well: nothing was sent to the device for it.
    bool LoadFromBag(INodeMap* pNodeMap, bool Verify = true, gcstring_vector* pErrorList = nullptr,
                     CFeatureBagUndo* pUndo = nullptr, gcstring_vector* pOutOfRange = nullptr);
    // The entries that LoadFromBag would write, in order; each other entry adds
    // "<name>: <reason>" to the list when one is given.
    CFeatureBag Loadable(INodeMap* pNodeMap, gcstring_vector* pSkipped = nullptr) const;
    // Checks without writing that every entry LoadFromBag would write holds a value its
    // node can take: the text reads as the node's kind, names an entry of an enumeration,
    // fits a string's length. Limits and access are left to the writes, as they may follow
    // other features. False when any value does not fit; each adds "<name>: <reason>".
    bool CheckBag(INodeMap* pNodeMap, gcstring_vector* pErrorList = nullptr) const;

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

// What loads wrote, so that it can be put back: each write with the value it replaced.
class CFeatureBagUndo {
public:
    // Writes the replaced values back, the latest write first, as far as the node map lets
    // it, and forgets them. Returns the names of the features that could not be put back
    // (a value that was not readable before the write, a write that fails), each once.
    gcstring_vector Undo();
    bool Empty() const { return writes_.empty(); }

private:
    friend class CFeatureBag;
    struct Write {
        IValue* feature;
        std::optional<gcstring> previous;  // none when it could not be read
    };

    std::vector<Write> writes_;
};

}  // namespace GenApi
