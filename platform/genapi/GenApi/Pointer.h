// Smart pointers to one interface of a node: built from any interface of the node by
// dynamic_cast, empty when the node lacks the interface; dereferencing an empty one throws
// LogicalErrorException "NULL pointer dereferenced".
#pragma once

#include "GenApi/AccessMode.h"
#include "GenApi/Interfaces.h"
#include "GenICam/GCException.h"

namespace GenApi {

template <class T>
class CPointer {
public:
    CPointer() = default;
    CPointer(T* pointer) : pointer_(pointer) {}
    // The enable_if keeps this template out when Other is T, so a T* takes the plain constructor
    // without a cast. A pointer to another interface gets dynamic_cast, and the result is empty
    // when the node lacks T: a CIntegerPtr made from the INode* of a float node is empty.
    template <class Other, class = std::enable_if_t<!std::is_same<Other, T>::value>>
    CPointer(Other* other) : pointer_(dynamic_cast<T*>(other)) {}
    // An empty source stays empty, since dynamic_cast of a null pointer gives null.
    template <class Other>
    CPointer(const CPointer<Other>& other) : pointer_(dynamic_cast<T*>(other.get())) {}

    // The arrow goes through operator*, so an empty pointer throws here instead of handing out
    // null.
    T* operator->() const { return &operator*(); }
    T& operator*() const {
        if (!pointer_)
            GENICAM_THROW(LogicalErrorException, "NULL pointer dereferenced");
        return *pointer_;
    }
    T* get() const { return pointer_; }
    // Unlike operator*, this conversion does not check, so passing an empty pointer as a T* passes
    // null.
    operator T*() const { return pointer_; }
    bool IsValid() const { return pointer_ != nullptr; }
    explicit operator bool() const { return IsValid(); }
    bool operator==(std::nullptr_t) const { return pointer_ == nullptr; }
    bool operator!=(std::nullptr_t) const { return pointer_ != nullptr; }

private:
    T* pointer_ = nullptr;
};

using CNodePtr = CPointer<INode>;
using CValuePtr = CPointer<IValue>;
using CIntegerPtr = CPointer<IInteger>;
using CFloatPtr = CPointer<IFloat>;
using CBooleanPtr = CPointer<IBoolean>;
using CCommandPtr = CPointer<ICommand>;
using CStringPtr = CPointer<IString>;
using CRegisterPtr = CPointer<IRegister>;
using CEnumerationPtr = CPointer<IEnumeration>;
using CEnumEntryPtr = CPointer<IEnumEntry>;
using CCategoryPtr = CPointer<ICategory>;
using CPortPtr = CPointer<IPort>;

// An empty pointer counts as not readable. The static_cast to const IBase* picks the IBase
// overload instead of recursing into this template; the three functions below work the same way.
template <class T>
bool IsReadable(const CPointer<T>& pointer) {
    return pointer.IsValid() && IsReadable(static_cast<const IBase*>(pointer.get()));
}
template <class T>
bool IsWritable(const CPointer<T>& pointer) {
    return pointer.IsValid() && IsWritable(static_cast<const IBase*>(pointer.get()));
}
template <class T>
bool IsAvailable(const CPointer<T>& pointer) {
    return pointer.IsValid() && IsAvailable(static_cast<const IBase*>(pointer.get()));
}
template <class T>
bool IsImplemented(const CPointer<T>& pointer) {
    return pointer.IsValid() && IsImplemented(static_cast<const IBase*>(pointer.get()));
}

}  // namespace GenApi
