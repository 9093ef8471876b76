// The selectors of one feature (the nodes its "pSelecting" property names, tab separated)
// and the walk over every combination of their settings: enumeration selectors over their
// available entries in order, integer selectors from minimum to maximum by increment (one
// value at a time, so a selector of 2^32 values costs no memory), the last selector
// fastest; a selector that cannot be written keeps the one setting it shows.
// Its text is "[]" without selectors, else "[A=x,B=y]".
#pragma once

#include "GenApi/Interfaces.h"

#include <vector>

namespace GenApi {

class CSelectorSet {
public:
    explicit CSelectorSet(IBase* feature);

    bool IsEmpty() const { return selectors_.empty(); }
    // The selectors as values, in the order the feature names them. There is no nesting to
    // expand here, so both kinds of list are the same.
    void GetSelectorList(FeatureList_t& Selectors, bool Incremental = false) const;
    // Remembers the current settings (once, for Restore) and selects the first combination.
    void SetFirst();
    // The next combination; false, with nothing written, after the last one. Only settings
    // that are available are visited; the argument is accepted for callers that pass it.
    bool SetNext(bool SkipUnavailable = true);
    // Writes back the settings found at the first SetFirst, last selector first (those of
    // the selectors that could be written).
    void Restore();
    gcstring ToString() const;

private:
    struct Selector {
        IValue* value = nullptr;
        gcstring saved;
        bool writable = false;  // taken at the first SetFirst, with the saved setting
        // Filled by SetFirst: the texts of an enumeration (or of a selector that cannot be
        // written) with the position reached, or an integer range with the value reached.
        std::vector<gcstring> settings;
        size_t position = 0;
        bool range = false;
        int64_t current = 0;
        int64_t max = 0;
        int64_t inc = 1;
    };

    void LoadSettings(Selector& selector) const;
    void SelectFirst(Selector& selector) const;
    // Moves the selector to its next setting and writes it; false after the last one.
    static bool Advance(Selector& selector);

    std::vector<Selector> selectors_;
    bool saved_ = false;
};

}  // namespace GenApi
