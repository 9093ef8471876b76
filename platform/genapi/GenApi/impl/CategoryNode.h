// A category lists features; its value text is empty. The category named "Root" also
// carries the node map's user data (its kind, for instance).
#pragma once

#include "GenApi/impl/NodeBase.h"

#include <vector>

namespace GenApi {

class CCategoryNode : public CValueNode<ICategory>, public IUserData {
public:
    CCategoryNode(CNodeMapImpl& map, const gcstring& name) : CValueNode(map, name, intfICategory) {}

    void GetFeatures(FeatureList_t& Features) override;
    gcstring ToString(bool = false, bool = false) override { return gcstring(); }
    void FromString(const gcstring& ValueStr, bool Verify = true) override;
    void* GetUserData() override { return userData_; }
    void* SetUserData(void* UserData) override;

    // A feature that is no value (a port, say) is listed as a null entry.
    void AddFeature(INode* feature);

private:
    std::vector<INode*> features_;
    void* userData_ = nullptr;
};

}  // namespace GenApi
