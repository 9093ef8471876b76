/*
 * Stores a node map's settings into the bag's entry list and writes them back, checks a bag
 * against a node map, and puts back what a load wrote. StoreToBag passes over the nodes twice:
 * first it groups the wanted features that have selectors by their pSelecting text, then, in
 * node-map order, it stores plain settings directly and stores each group once, at its first
 * member. The Store helper holds the entry limit and count across all groups. LoadFromBag,
 * Loadable and CheckBag all decide through LoadableFeature, so they agree on which entries are
 * written. LoadFromBag fills a CFeatureBagUndo's writes_, which Undo replays.
 */
#include "GenApi/FeatureBag.h"

#include "GenApi/AccessMode.h"
#include "GenApi/SelectorSet.h"
#include "GenApi/impl/TextConversion.h"
#include "GenICam/GCException.h"

#include <algorithm>
#include <map>
#include <set>

namespace GenApi {
namespace {

// Why a store never takes the node and a load never writes it; null for the settings both
// handle. Commands and registers act on the device beyond a value (a reset, a persistent
// address); a node that is not streamable is not meant to travel between devices.
const char* WhyNoSetting(INode* node) {
    // Only the five value kinds pass on to the feature and streamable checks; every other kind
    // returns its reason here.
    switch (node->GetPrincipalInterfaceType()) {
    case intfIInteger:
    case intfIFloat:
    case intfIBoolean:
    case intfIString:
    case intfIEnumeration:
        break;
    case intfICommand:
        return "a command, not applied";
    case intfIRegister:
        return "a register, not applied";
    case intfICategory:
        return "a category, not applied";
    default:
        return "not a value feature, not applied";
    }
    // A node of a value kind that is not a feature or has no IValue side gets the same reason as
    // any other non-value node.
    if (!node->IsFeature() || !dynamic_cast<IValue*>(node))
        return "not a value feature, not applied";
    if (!node->IsStreamable())
        return "not streamable, not applied";
    return nullptr;
}

// Readable and writable under the current access mode, which can change with other features, so
// this is asked again for each selector combination.
bool IsSetting(INode* node) { return IsReadable(node) && IsWritable(node); }

// The feature an entry names when a load writes it; null with the reason otherwise.
IValue* LoadableFeature(INodeMap* map, const gcstring& name, std::string& reason) {
    INode* node = map->GetNode(name);
    if (!node) {
        reason = "no such feature";
        return nullptr;
    }
    if (const char* why = WhyNoSetting(node)) {
        reason = why;
        return nullptr;
    }
    // WhyNoSetting returned null, so the node has an IValue side and this cast is not null.
    return dynamic_cast<IValue*>(node);
}

// A value text from outside as a message quotes it: a long one is cut.
std::string Quoted(const std::string& text) {
    constexpr size_t kShown = 40;
    // A 50-character text shows as its first 40 characters followed by "..." inside quotes.
    return "'" + (text.size() > kShown ? text.substr(0, kShown) + "..." : text) + "'";
}

// What makes the text a value the node can never take, found without writing; empty when
// it may take it.
std::string ValueProblem(INode* node, const gcstring& value) {
    const std::string& text = value.str();
    // Only the form of the text is tested; minimum, maximum and increment are left to the write.
    switch (node->GetPrincipalInterfaceType()) {
    case intfIInteger:
        return text::ParseInteger(text) ? std::string() : Quoted(text) + " is not an integer";
    case intfIFloat:
        return text::ParseFloat(text) ? std::string() : Quoted(text) + " is not a number";
    case intfIBoolean:
        return text::ParseBoolean(text) ? std::string() : Quoted(text) + " is not a boolean";
    case intfIEnumeration:
        return dynamic_cast<IEnumeration&>(*node).GetEntryByName(value) ? std::string()
                                                                         : Quoted(text) + " is no entry of it";
    case intfIString: {
        const int64_t maxLength = dynamic_cast<IString&>(*node).GetMaxLength();
        // A negative maximum counts as 0, so only an empty text fits it; both sides are unsigned
        // for the comparison. With a maximum of 16, a 20-character text gives "a text of 20
        // characters is longer than it holds (16)".
        if (static_cast<uint64_t>(text.size()) <= static_cast<uint64_t>(std::max<int64_t>(maxLength, 0)))
            return std::string();
        return "a text of " + std::to_string(text.size()) + " characters is longer than it holds (" +
               std::to_string(maxLength) + ")";
    }
    default:
        return std::string();
    }
}

}  // namespace

// One StoreToBag: the entry limit and filter, and what has been stored.
class CFeatureBag::Store {
public:
    Store(CFeatureBag& bag, int maxEntries, gcstring_vector* filter)
        : bag_(bag), maxEntries_(maxEntries), filter_(filter) {}

    // A negative limit never fills; a limit of 0 is full from the start, so nothing is stored.
    bool Full() const { return maxEntries_ >= 0 && stored_ >= maxEntries_; }
    int64_t Stored() const { return stored_; }

    bool Wanted(INode* node) const {
        if (WhyNoSetting(node))
            return false;
        // The filter is matched against the node's short name.
        return !filter_ || std::find(filter_->begin(), filter_->end(), node->GetName()) != filter_->end();
    }

    // Once the limit is reached, further lines are dropped silently; ToString may throw, and the
    // exception reaches the caller.
    void Add(INode* node) {
        if (Full())
            return;
        bag_.AddEntry(node->GetName(), dynamic_cast<IValue*>(node)->ToString());
        ++stored_;
    }

    // The features one set of selectors selects, stored under each of its combinations.
    void AddSelected(const std::vector<INode*>& features) {
        // Every group was built by a push_back, so it holds at least one feature. Its members
        // share one pSelecting text, so the first one's selector set stands for the group.
        CSelectorSet selectors(features.front());
        FeatureList_t list;
        selectors.GetSelectorList(list);
        std::vector<INode*> written;
        // Selectors that cannot be written get no lines, as a load could not set them.
        for (IValue* selector : list)
            if (IsWritable(selector))
                written.push_back(selector->GetNode());
        bool any = false;
        try {
            selectors.SetFirst();
            // A continue in this do-while still evaluates the condition, so SetNext advances past
            // a combination that has no settings.
            do {
                // A combination under which nothing is a setting (a status behind its own
                // selector, say) leaves no lines.
                std::vector<INode*> settings;
                for (INode* feature : features)
                    if (IsSetting(feature))
                        settings.push_back(feature);
                if (settings.empty())
                    continue;
                any = true;
                for (INode* selector : written)
                    Add(selector);
                for (INode* feature : settings)
                    Add(feature);
            } while (!Full() && selectors.SetNext(true));
        } catch (...) {
            // The selectors are put back before the exception leaves, so a failed store does not
            // leave the device on another combination.
            selectors.Restore();
            throw;
        }
        selectors.Restore();
        // Writing the restored selectors last makes a load end with them as they were before the
        // store, but only when some combination wrote lines.
        if (any)
            for (INode* selector : written)
                Add(selector);
    }

private:
    CFeatureBag& bag_;
    int maxEntries_;
    gcstring_vector* filter_;
    int64_t stored_ = 0;
};

int64_t CFeatureBag::StoreToBag(INodeMap* pNodeMap, int MaxEntries, gcstring_vector* pFeatureFilter) {
    if (!pNodeMap)
        GENICAM_THROW(InvalidArgumentException, "No node map to store.");
    NodeList_t nodes;
    pNodeMap->GetNodes(nodes);
    Store store(*this, MaxEntries, pFeatureFilter);
    // Selected features grouped by the selectors that select them, in node-map order.
    std::map<std::string, std::vector<INode*>> groups;
    for (INode* node : nodes) {
        gcstring selecting, attribute;
        if (store.Wanted(node) && node->GetProperty("pSelecting", selecting, attribute) && !selecting.empty())
            groups[selecting.str()].push_back(node);
    }
    std::set<std::string> stored;
    for (INode* node : nodes) {
        if (store.Full())
            break;
        if (!store.Wanted(node))
            continue;
        gcstring selecting, attribute;
        if (node->GetProperty("pSelecting", selecting, attribute) && !selecting.empty()) {
            // insert succeeds only the first time a selector text is met, so each group is stored
            // once, at its first member's place.
            if (stored.insert(selecting.str()).second)
                store.AddSelected(groups[selecting.str()]);
        } else if (IsSetting(node)) {
            store.Add(node);
        }
    }
    return store.Stored();
}

bool CFeatureBag::LoadFromBag(INodeMap* pNodeMap, bool Verify, gcstring_vector* pErrorList, CFeatureBagUndo* pUndo,
                              gcstring_vector* pOutOfRange) {
    if (!pNodeMap)
        GENICAM_THROW(InvalidArgumentException, "No node map to load into.");
    bool allWritten = true;
    const auto fail = [&](const gcstring& name, const std::string& reason) {
        allWritten = false;
        if (pErrorList)
            pErrorList->push_back(name + ": " + gcstring(reason));
    };
    // Entries are applied in bag order, which the selector lines rely on.
    for (const auto& [name, value] : entries_) {
        std::string reason;
        IValue* feature = LoadableFeature(pNodeMap, name, reason);
        if (!feature) {
            fail(name, reason);
            continue;
        }
        try {
            std::optional<gcstring> previous;
            if (pUndo) {
                try {
                    // The value is read before the write; if the read throws, previous stays empty
                    // and Undo reports the feature.
                    previous = feature->ToString();
                } catch (const GenICam::GenericException&) {
                    // Written all the same; the undo names it as one it cannot put back.
                }
            }
            feature->FromString(value, Verify);
            // An empty previous never equals the value, so such a write is always recorded;
            // writing "100" over "100" records nothing.
            if (pUndo && previous != value)
                pUndo->writes_.push_back({feature, previous});
        } catch (const GenICam::OutOfRangeException& e) {
            fail(name, e.GetDescription());
            if (pOutOfRange)
                pOutOfRange->push_back(name + ": " + gcstring(e.GetDescription()));
        } catch (const GenICam::GenericException& e) {
            fail(name, e.GetDescription());
        }
    }
    return allWritten;
}

CFeatureBag CFeatureBag::Loadable(INodeMap* pNodeMap, gcstring_vector* pSkipped) const {
    if (!pNodeMap)
        GENICAM_THROW(InvalidArgumentException, "No node map to load into.");
    CFeatureBag loadable;
    // The copy keeps the description and only the entries that pass LoadableFeature, in their
    // order.
    loadable.SetDescription(description_);
    for (const auto& [name, value] : entries_) {
        std::string reason;
        if (LoadableFeature(pNodeMap, name, reason))
            loadable.AddEntry(name, value);
        else if (pSkipped)
            pSkipped->push_back(name + ": " + gcstring(reason));
    }
    return loadable;
}

bool CFeatureBag::CheckBag(INodeMap* pNodeMap, gcstring_vector* pErrorList) const {
    if (!pNodeMap)
        GENICAM_THROW(InvalidArgumentException, "No node map to load into.");
    bool allFit = true;
    for (const auto& [name, value] : entries_) {
        std::string reason;
        IValue* feature = LoadableFeature(pNodeMap, name, reason);
        // Entries a load would not write are not checked and do not make the result false.
        if (!feature)
            continue;
        try {
            reason = ValueProblem(feature->GetNode(), value);
        } catch (const GenICam::GenericException& e) {
            // Looking up an enumeration entry or a string's maximum length can itself throw; its
            // description becomes the reason.
            reason = e.GetDescription();
        }
        if (reason.empty())
            continue;
        allFit = false;
        if (pErrorList)
            pErrorList->push_back(name + ": " + gcstring(reason));
    }
    return allFit;
}

gcstring_vector CFeatureBagUndo::Undo() {
    std::vector<Write> writes;
    // The swap empties the record first, so it is forgotten even when some values cannot be put
    // back.
    writes.swap(writes_);
    gcstring_vector notPutBack;
    const auto keep = [&notPutBack](IValue* feature) {
        const gcstring name = feature->GetNode()->GetName();
        // A feature that fails on several writes is named once.
        if (std::find(notPutBack.begin(), notPutBack.end(), name) == notPutBack.end())
            notPutBack.push_back(name);
    };
    // Latest first, so a feature written twice ends at its first previous value: after 1→2 and
    // then 2→3, it is written 2, then 1.
    for (auto write = writes.rbegin(); write != writes.rend(); ++write) {
        if (!write->previous) {
            keep(write->feature);
            continue;
        }
        try {
            write->feature->FromString(*write->previous, true);
        } catch (const GenICam::GenericException&) {
            keep(write->feature);
        }
    }
    return notPutBack;
}

}  // namespace GenApi
