/*
 * Construction reads the feature's pSelecting names and keeps each named node as a value. SetFirst
 * saves each selector's writability and text once, then loads each selector's settings and writes
 * its first one. SetNext works like an odometer: it advances the last selector that still has a
 * next setting and restarts every selector after it. Restore writes the saved texts back and
 * clears them, so the next SetFirst saves anew. SetNext relies on the settings loaded by SetFirst,
 * so SetFirst comes first.
 */
#include "GenApi/SelectorSet.h"

#include "GenApi/AccessMode.h"
#include "GenICam/GCException.h"

#include <sstream>

namespace GenApi {
namespace {

// Empty parts are dropped, so "A\t\tB\t" gives {A, B} and empty text gives nothing.
std::vector<gcstring> SplitAtTabs(const gcstring& text) {
    std::vector<gcstring> parts;
    std::istringstream in(text.str());
    std::string part;
    while (std::getline(in, part, '\t'))
        if (!part.empty())
            parts.emplace_back(part);
    return parts;
}

}  // namespace

CSelectorSet::CSelectorSet(IBase* feature) {
    auto* node = dynamic_cast<INode*>(feature);
    if (!node)
        GENICAM_THROW(InvalidArgumentException, "A selector set needs a node.");
    gcstring names;
    gcstring attributes;
    // A feature without the property gets an empty set, not an error.
    if (!node->GetProperty("pSelecting", names, attributes))
        return;
    for (const gcstring& name : SplitAtTabs(names)) {
        // An unknown name is expected to yield a null node, which fails the cast below and throws.
        INode* selectorNode = node->GetNodeMap()->GetNode(name);
        auto* value = dynamic_cast<IValue*>(selectorNode);
        if (!value)
            GENICAM_THROW(RuntimeException, "Selector '%s' of feature '%s' is no value.", name.c_str(),
                          node->GetName().c_str());
        Selector selector;
        selector.value = value;
        selectors_.push_back(selector);
    }
}

void CSelectorSet::GetSelectorList(FeatureList_t& Selectors, bool) const {
    Selectors.clear();
    for (const auto& selector : selectors_)
        Selectors.push_back(selector.value);
}

// Called on each restart of the selector, so the settings are read again after earlier selectors
// have changed.
void CSelectorSet::LoadSettings(Selector& selector) const {
    selector.settings.clear();
    selector.range = false;
    // A selector the device does not let us change (a fixed trigger selector, say) has one
    // setting, the one it shows; it is never written, so the walk never fails on it.
    if (!selector.writable) {
        selector.settings.push_back(selector.value->ToString());
        return;
    }
    // GetSymbolics lists only available entries, so unavailable ones are never visited.
    if (auto* enumeration = dynamic_cast<IEnumeration*>(selector.value)) {
        gcstring_vector symbolics;
        enumeration->GetSymbolics(symbolics);
        selector.settings.assign(symbolics.begin(), symbolics.end());
    } else if (auto* integer = dynamic_cast<IInteger*>(selector.value)) {
        selector.range = true;
        selector.current = integer->GetMin();
        selector.max = integer->GetMax();
        // An increment of zero or below is taken as 1, so Advance always moves forward.
        selector.inc = integer->GetInc() > 0 ? integer->GetInc() : 1;
        // An empty range, such as minimum 5 and maximum 3, throws instead of walking nothing.
        if (selector.current > selector.max)
            GENICAM_THROW(RuntimeException, "Selector '%s' has no setting.", selector.value->GetNode()->GetName().c_str());
        return;
    } else {
        GENICAM_THROW(RuntimeException, "Selector '%s' is neither an enumeration nor an integer.",
                      selector.value->GetNode()->GetName().c_str());
    }
    // Reached only for an enumeration; it throws when no entry is available.
    if (selector.settings.empty())
        GENICAM_THROW(RuntimeException, "Selector '%s' has no setting.", selector.value->GetNode()->GetName().c_str());
}

void CSelectorSet::SetFirst() {
    // Repeated SetFirst calls keep the first snapshot, including the writability taken then, until
    // Restore clears it.
    if (!saved_) {
        for (auto& selector : selectors_) {
            selector.writable = IsWritable(selector.value);
            selector.saved = selector.value->ToString();
        }
        saved_ = true;
    }
    for (auto& selector : selectors_)
        SelectFirst(selector);
}

void CSelectorSet::SelectFirst(Selector& selector) const {
    LoadSettings(selector);
    selector.position = 0;
    // A selector that cannot be written keeps its single shown setting; only its position is
    // reset.
    if (!selector.writable)
        return;
    if (selector.range)
        dynamic_cast<IInteger*>(selector.value)->SetValue(selector.current);
    else
        selector.value->FromString(selector.settings.front());
}

bool CSelectorSet::Advance(Selector& selector) {
    if (selector.range) {
        // The distance to the maximum, computed unsigned: max - current may not fit a signed value.
        const uint64_t left = static_cast<uint64_t>(selector.max) - static_cast<uint64_t>(selector.current);
        // With current 8, max 10 and increment 4, the distance is 2 and the walk stops at 8, short
        // of the maximum.
        if (left < static_cast<uint64_t>(selector.inc))
            return false;
        // The sum is at most max, so converting it back to signed keeps its value.
        selector.current = static_cast<int64_t>(static_cast<uint64_t>(selector.current) + static_cast<uint64_t>(selector.inc));
        dynamic_cast<IInteger*>(selector.value)->SetValue(selector.current);
        return true;
    }
    // A selector that cannot be written has one setting, so it always stops here without writing.
    if (selector.position + 1 >= selector.settings.size())
        return false;
    ++selector.position;
    selector.value->FromString(selector.settings[selector.position]);
    return true;
}

bool CSelectorSet::SetNext(bool) {
    // Walks from the last selector to the first. When none can advance, it returns false, with the
    // selectors left at their last settings and nothing written by this call.
    for (size_t i = selectors_.size(); i-- > 0;) {
        if (Advance(selectors_[i])) {
            // Later selectors start over; their settings may depend on this one.
            for (size_t j = i + 1; j < selectors_.size(); ++j)
                SelectFirst(selectors_[j]);
            return true;
        }
    }
    return false;
}

void CSelectorSet::Restore() {
    if (!saved_)
        return;
    for (size_t i = selectors_.size(); i-- > 0;)
        if (selectors_[i].writable)
            selectors_[i].value->FromString(selectors_[i].saved);
    // Clearing the flag makes the next SetFirst take a new snapshot.
    saved_ = false;
}

// Reads each selector's current value at the time of the call, not a stored setting.
gcstring CSelectorSet::ToString() const {
    std::string text = "[";
    for (size_t i = 0; i < selectors_.size(); ++i) {
        if (i)
            text += ",";
        text += selectors_[i].value->GetNode()->GetName().str() + "=" + selectors_[i].value->ToString().str();
    }
    return text + "]";
}

}  // namespace GenApi
