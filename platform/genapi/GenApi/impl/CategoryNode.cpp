#include "GenApi/impl/CategoryNode.h"

#include "GenICam/GCException.h"

namespace GenApi {

void CCategoryNode::GetFeatures(FeatureList_t& Features) {
    GenICam::AutoLock guard(Lock());
    Features.clear();
    for (INode* feature : features_)
        Features.push_back(dynamic_cast<IValue*>(feature));
}

void CCategoryNode::FromString(const gcstring&, bool) {
    GENICAM_THROW(AccessException, "Category '%s' has no value.", GetName().c_str());
}

void* CCategoryNode::SetUserData(void* UserData) {
    void* previous = userData_;
    userData_ = UserData;
    return previous;
}

void CCategoryNode::AddFeature(INode* feature) {
    features_.push_back(feature);
    AddChild(feature);
}

}  // namespace GenApi
