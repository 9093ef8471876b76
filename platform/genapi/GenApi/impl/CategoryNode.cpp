/*
 * A category keeps its features in the order AddFeature got them, each also made a child and added
 * to pFeature. GetFeatures hands them out as values under the map's guard. Writing a category
 * always throws.
 */
#include "GenApi/impl/CategoryNode.h"

#include "GenApi/impl/NodeMapImpl.h"
#include "GenICam/GCException.h"

namespace GenApi {

void CCategoryNode::GetFeatures(FeatureList_t& Features) {
    MapEntry guard(Map());
    Features.clear();
    for (INode* feature : features_)
        Features.push_back(dynamic_cast<IValue*>(feature));
}

void CCategoryNode::FromString(const gcstring&, bool) {
    GENICAM_THROW(AccessException, "Category '%s' has no value.", GetName().c_str());
}

void CCategoryNode::AddFeature(INode* feature) {
    features_.push_back(feature);
    AddChild(feature);
    AddProperty("pFeature", feature->GetName());
}

}  // namespace GenApi
