// A pointer to one interface of a GenApi node, or to a node map, that becomes empty when
// GenApi destroys the node: it registers for the node's destruction notice (for a node map:
// on the map's node "Root"; a map without one is held unregistered) and deregisters when it
// is reassigned or destroyed. Dereferencing an empty one throws LogicalErrorException
// "NULL pointer dereferenced".
//
// Node maps go on the thread that destroys them, so the pointer is emptied there and may be
// read on any thread.
#pragma once

#include <GenApi/Interfaces.h>
#include <GenApi/NodeCallback.h>
#include <GenICam/GCException.h>

#include <atomic>
#include <type_traits>

template <class T>
class CSafePointer {
public:
    CSafePointer() = default;
    explicit CSafePointer(T* pointer) { reset(pointer); }
    // Another interface of the same node; empty when the node lacks T.
    template <class Other, class = std::enable_if_t<!std::is_same<Other, T>::value>>
    explicit CSafePointer(Other* other)
    {
        reset(dynamic_cast<T*>(other));
    }
    ~CSafePointer() { release(); }
    CSafePointer(const CSafePointer&) = delete;
    CSafePointer& operator=(const CSafePointer&) = delete;

    CSafePointer& operator=(T* pointer)
    {
        reset(pointer);
        return *this;
    }

    void reset(T* pointer = nullptr)
    {
        release();
        if (!pointer) {
            return;
        }
        pointer_.store(pointer);
        if (GenApi::INode* anchor = anchorOf(pointer)) {
            handle_.store(GenApi::Register(anchor, std::function<void(GenApi::INode*)>(), GenApi::cbPostInsideLock,
                                           [this](GenApi::INode*) {
                                               pointer_.store(nullptr);
                                               handle_.store(0);
                                           }));
        }
    }

    T* get() const noexcept { return pointer_.load(); }
    T& operator*() const
    {
        T* pointer = get();
        if (!pointer) {
            GENICAM_THROW(LogicalErrorException, "NULL pointer dereferenced");
        }
        return *pointer;
    }
    T* operator->() const { return &operator*(); }
    bool IsValid() const noexcept { return get() != nullptr; }
    explicit operator bool() const noexcept { return IsValid(); }

private:
    static GenApi::INode* anchorOf(T* pointer)
    {
        if constexpr (std::is_base_of<GenApi::INodeMap, T>::value) {
            return pointer->GetNode("Root");
        } else {
            return dynamic_cast<GenApi::INode*>(pointer);
        }
    }

    void release() noexcept
    {
        // A handle whose node map is gone is unknown to Deregister, which then does nothing.
        if (const GenApi::CallbackHandleType handle = handle_.exchange(0)) {
            GenApi::Deregister(handle);
        }
        pointer_.store(nullptr);
    }

    std::atomic<T*> pointer_{nullptr};
    std::atomic<GenApi::CallbackHandleType> handle_{0};
};
