#include "GenApi/FeatureBag.h"

#include "GenApi/AccessMode.h"
#include "GenICam/GCException.h"

#include <algorithm>

namespace GenApi {
namespace {

bool Storable(INode* node) {
    switch (node->GetPrincipalInterfaceType()) {
    case intfIInteger:
    case intfIFloat:
    case intfIBoolean:
    case intfIString:
    case intfIEnumeration:
    case intfIRegister:
        break;
    default:
        return false;
    }
    return node->IsFeature() && node->IsStreamable() && IsReadable(node) && IsWritable(node);
}

}  // namespace

int64_t CFeatureBag::StoreToBag(INodeMap* pNodeMap, int MaxEntries, gcstring_vector* pFeatureFilter) {
    if (!pNodeMap)
        GENICAM_THROW(InvalidArgumentException, "No node map to store.");
    NodeList_t nodes;
    pNodeMap->GetNodes(nodes);
    int64_t stored = 0;
    for (INode* node : nodes) {
        if (MaxEntries >= 0 && stored >= MaxEntries)
            break;
        if (!Storable(node))
            continue;
        if (pFeatureFilter &&
            std::find(pFeatureFilter->begin(), pFeatureFilter->end(), node->GetName()) == pFeatureFilter->end())
            continue;
        AddEntry(node->GetName(), dynamic_cast<IValue*>(node)->ToString());
        ++stored;
    }
    return stored;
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
