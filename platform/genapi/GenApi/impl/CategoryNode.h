// A category lists features (its "pFeature" property and reading children); its value text
// is empty. The category named "Root" carries the node map's user data (its kind, say).
#pragma once

#include "GenApi/impl/NodeBase.h"

#include <vector>

namespace GenApi {

class CCategoryNode : public CValueNode<ICategory> {
public:
    CCategoryNode(CNodeMapImpl& map, const gcstring& name) : CValueNode(map, name, intfICategory) {}

    void GetFeatures(FeatureList_t& Features) override;
    gcstring ToString(bool = false, bool = false) override { return gcstring(); }
    void FromString(const gcstring& ValueStr, bool Verify = true) override;

    // A feature that is no value (a port, say) is listed as a null entry.
    void AddFeature(INode* feature);

private:
    std::vector<INode*> features_;
};

}  // namespace GenApi
