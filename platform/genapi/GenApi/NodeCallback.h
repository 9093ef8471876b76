// Node callbacks. A callback is owned by the node it is registered on; it runs on the thread
// that changed the node, after the change: a cbPostInsideLock one inside the node map's
// lock, a cbPostOutsideLock one once the operation that made the change has left the node
// map and released its lock. Each is called with its own type. When the node map is
// destroyed every callback still registered is told (NodeDestroyed) before it goes, so an
// owner can forget the node; its handle is then unknown to Deregister.
#pragma once

#include "GenApi/Interfaces.h"

#include <functional>
#include <memory>

namespace GenApi {

class CNodeCallback {
public:
    CNodeCallback(INode* node, ECallbackType type) : node_(node), type_(type) {}
    virtual ~CNodeCallback() = default;
    CNodeCallback(const CNodeCallback&) = delete;
    CNodeCallback& operator=(const CNodeCallback&) = delete;

    virtual void operator()(ECallbackType type) const = 0;
    // The node is about to be destroyed together with its node map.
    virtual void NodeDestroyed() {}

    INode* GetNode() const { return node_; }
    ECallbackType GetCallbackType() const { return type_; }

private:
    INode* node_;
    ECallbackType type_;
};

// Calls a function with the node; optionally another one when the node is destroyed.
class FunctionCallback : public CNodeCallback {
public:
    FunctionCallback(INode* node, std::function<void(INode*)> changed, ECallbackType type,
                     std::function<void(INode*)> destroyed = nullptr)
        : CNodeCallback(node, type), changed_(std::move(changed)), destroyed_(std::move(destroyed)) {}
    void operator()(ECallbackType type) const override {
        if (type == GetCallbackType() && changed_)
            changed_(GetNode());
    }
    void NodeDestroyed() override {
        if (destroyed_)
            destroyed_(GetNode());
    }

private:
    std::function<void(INode*)> changed_;
    std::function<void(INode*)> destroyed_;
};

// 0 when the node is null.
CallbackHandleType Register(INode* node, std::function<void(INode*)> changed, ECallbackType type = cbPostInsideLock,
                            std::function<void(INode*)> destroyed = nullptr);

template <class Client>
CallbackHandleType Register(INode* node, Client& client, void (Client::*member)(INode*),
                            ECallbackType type = cbPostInsideLock) {
    return Register(
        node, [&client, member](INode* changed) { (client.*member)(changed); }, type);
}

// False when the handle is 0 or no longer registered (deregistered, or its node map gone).
bool Deregister(CallbackHandleType handle);

namespace detail {
// The registry of live handles, kept by the nodes.
void RememberCallback(CallbackHandleType handle, INode* node);
void ForgetCallback(CallbackHandleType handle);
bool IsRegistered(CallbackHandleType handle);
}  // namespace detail

}  // namespace GenApi
