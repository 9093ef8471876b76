#include "GenApi/NodeCallback.h"

#include <mutex>
#include <unordered_map>

namespace GenApi {
namespace {

struct LiveCallbacks {
    std::mutex lock;
    std::unordered_map<CallbackHandleType, INode*> nodes;
};

LiveCallbacks& Live() {
    static LiveCallbacks live;
    return live;
}

}  // namespace

namespace detail {

void RememberCallback(CallbackHandleType handle, INode* node) {
    auto& live = Live();
    std::lock_guard<std::mutex> guard(live.lock);
    live.nodes[handle] = node;
}

void ForgetCallback(CallbackHandleType handle) {
    auto& live = Live();
    std::lock_guard<std::mutex> guard(live.lock);
    live.nodes.erase(handle);
}

bool IsRegistered(CallbackHandleType handle) {
    auto& live = Live();
    std::lock_guard<std::mutex> guard(live.lock);
    return live.nodes.count(handle) != 0;
}

}  // namespace detail

CallbackHandleType Register(INode* node, std::function<void(INode*)> changed, ECallbackType type,
                            std::function<void(INode*)> destroyed) {
    if (!node)
        return 0;
    return node->RegisterCallback(
        std::make_unique<FunctionCallback>(node, std::move(changed), type, std::move(destroyed)));
}

bool Deregister(CallbackHandleType handle) {
    if (handle == 0)
        return false;
    INode* node = nullptr;
    {
        auto& live = Live();
        std::lock_guard<std::mutex> guard(live.lock);
        const auto found = live.nodes.find(handle);
        if (found == live.nodes.end())
            return false;
        node = found->second;
    }
    // A node map destroyed between the look-up and here would be a use after free by the
    // caller, who destroys maps it still deregisters from; callers deregister on the map's
    // own thread or under its lock.
    return node->DeregisterCallback(handle);
}

}  // namespace GenApi
