#include "GenApi/FeatureBag.h"

#include "GenApi/AccessMode.h"
#include "GenApi/SelectorSet.h"
#include "GenICam/GCException.h"

#include <algorithm>
#include <map>
#include <set>

namespace GenApi {
namespace {

bool IsSettingKind(INode* node) {
    switch (node->GetPrincipalInterfaceType()) {
    case intfIInteger:
    case intfIFloat:
    case intfIBoolean:
    case intfIString:
    case intfIEnumeration:
    case intfIRegister:
        return true;
    default:
        return false;
    }
}

bool IsSetting(INode* node) { return IsReadable(node) && IsWritable(node); }

}  // namespace

// One StoreToBag: the entry limit and filter, and what has been stored.
class CFeatureBag::Store {
public:
    Store(CFeatureBag& bag, int maxEntries, gcstring_vector* filter)
        : bag_(bag), maxEntries_(maxEntries), filter_(filter) {}

    bool Full() const { return maxEntries_ >= 0 && stored_ >= maxEntries_; }
    int64_t Stored() const { return stored_; }

    bool Wanted(INode* node) const {
        if (!IsSettingKind(node) || !node->IsFeature() || !node->IsStreamable())
            return false;
        return !filter_ || std::find(filter_->begin(), filter_->end(), node->GetName()) != filter_->end();
    }

    void Add(INode* node) {
        if (Full())
            return;
        bag_.AddEntry(node->GetName(), dynamic_cast<IValue*>(node)->ToString());
        ++stored_;
    }

    // The features one set of selectors selects, stored under each of its combinations.
    void AddSelected(const std::vector<INode*>& features) {
        CSelectorSet selectors(features.front());
        FeatureList_t list;
        selectors.GetSelectorList(list);
        std::vector<INode*> written;
        for (IValue* selector : list)
            if (IsWritable(selector))
                written.push_back(selector->GetNode());
        bool any = false;
        try {
            selectors.SetFirst();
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
            selectors.Restore();
            throw;
        }
        selectors.Restore();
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
            if (stored.insert(selecting.str()).second)
                store.AddSelected(groups[selecting.str()]);
        } else if (IsSetting(node)) {
            store.Add(node);
        }
    }
    return store.Stored();
}

bool CFeatureBag::LoadFromBag(INodeMap* pNodeMap, bool Verify, gcstring_vector* pErrorList) {
    if (!pNodeMap)
        GENICAM_THROW(InvalidArgumentException, "No node map to load into.");
    bool allWritten = true;
    const auto fail = [&](const gcstring& name, const std::string& reason) {
        allWritten = false;
        if (pErrorList)
            pErrorList->push_back(name + ": " + gcstring(reason));
    };
    for (const auto& [name, value] : entries_) {
        auto* feature = dynamic_cast<IValue*>(pNodeMap->GetNode(name));
        if (!feature) {
            fail(name, "no such feature");
            continue;
        }
        try {
            feature->FromString(value, Verify);
        } catch (const GenICam::GenericException& e) {
            fail(name, e.GetDescription());
        }
    }
    return allWritten;
}

}  // namespace GenApi
