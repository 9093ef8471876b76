// The list type passed across the base library's interfaces: a vector behind virtual
// operations, whose iterators are null for an empty list.
#pragma once

#include "DeviceInfo.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace Veldo {

// A random-access iterator over one element pointer; Value is T or const T.
template <class Value>
class TListIterator {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = std::remove_const_t<Value>;
    using difference_type = std::ptrdiff_t;
    using pointer = Value*;
    using reference = Value&;

    // A default iterator holds a null pointer, which equals both begin() and end() of an empty
    // list.
    TListIterator() = default;
    explicit TListIterator(Value* element) : element_(element) {}
    // iterator converts to const_iterator.
    template <class Other, class = std::enable_if_t<std::is_same_v<const Other, Value> && !std::is_same_v<Other, Value>>>
    TListIterator(const TListIterator<Other>& other) : element_(other.operator->()) {}

    reference operator*() const { return *element_; }
    pointer operator->() const { return element_; }
    // No bounds check; n counts elements from the current position and may be negative.
    reference operator[](difference_type n) const { return element_[n]; }

    TListIterator& operator++() { ++element_; return *this; }
    TListIterator operator++(int) { TListIterator old = *this; ++element_; return old; }
    TListIterator& operator--() { --element_; return *this; }
    TListIterator operator--(int) { TListIterator old = *this; --element_; return old; }
    TListIterator& operator+=(difference_type n) { element_ += n; return *this; }
    TListIterator& operator-=(difference_type n) { element_ -= n; return *this; }
    TListIterator operator+(difference_type n) const { return TListIterator(element_ + n); }
    TListIterator operator-(difference_type n) const { return TListIterator(element_ - n); }
    friend TListIterator operator+(difference_type n, const TListIterator& it) { return it + n; }
    // Distance in elements; both iterators must come from the same list, or both be null as for an
    // empty list.
    difference_type operator-(const TListIterator& other) const { return element_ - other.element_; }

    bool operator==(const TListIterator& other) const { return element_ == other.element_; }
    bool operator!=(const TListIterator& other) const { return element_ != other.element_; }
    bool operator<(const TListIterator& other) const { return element_ < other.element_; }
    bool operator>(const TListIterator& other) const { return element_ > other.element_; }
    bool operator<=(const TListIterator& other) const { return element_ <= other.element_; }
    bool operator>=(const TListIterator& other) const { return element_ >= other.element_; }

private:
    Value* element_ = nullptr;
};

// Every operation goes through the heap-held vector behind elements_. Copy construction duplicates
// the elements, and copy assignment copies them into this list's existing vector, so a
// self-assignment is skipped. Iterators are raw element pointers, so any call that changes size or
// capacity invalidates them.
template <class T>
class TList {
public:
    using iterator = TListIterator<T>;
    using const_iterator = TListIterator<const T>;

    TList() : elements_(std::make_unique<std::vector<T>>()) {}
    // A count beyond max_size is an exhausted heap, as for any other allocation.
    explicit TList(size_t count) : elements_(std::make_unique<std::vector<T>>()) {
        // Checked before resize so that a count the vector cannot hold throws bad_alloc rather
        // than the length_error that std::vector::resize raises.
        if (count > elements_->max_size()) throw std::bad_alloc();
        elements_->resize(count);
    }
    TList(const TList& other) : elements_(std::make_unique<std::vector<T>>(*other.elements_)) {}
    TList& operator=(const TList& other) {
        if (this != &other) *elements_ = *other.elements_;
        return *this;
    }
    virtual ~TList() = default;

    virtual void assign(size_t count, const T& value) {
        // Same check as the counting constructor; when bad_alloc is thrown here the list is left
        // as it was.
        if (count > elements_->max_size()) throw std::bad_alloc();
        elements_->assign(count, value);
    }
    virtual void clear() { elements_->clear(); }
    // Turns the iterator into an index, erases by index, then rebuilds the iterator from the new
    // begin(). Erasing index 2 of a three-element list leaves size 2 and returns end(), which is
    // null when the list has become empty.
    virtual iterator erase(iterator position) {
        const size_t index = static_cast<size_t>(position - begin());
        erase(index);
        return index == size() ? end() : begin() + static_cast<std::ptrdiff_t>(index);
    }
    virtual T& at(size_t index) { return elements_->at(index); }
    virtual const T& at(size_t index) const { return elements_->at(index); }
    virtual T& back() { return elements_->back(); }
    virtual const T& back() const { return elements_->back(); }
    virtual iterator begin() { return iterator(First()); }
    virtual const_iterator begin() const { return const_iterator(First()); }
    virtual size_t capacity() const { return elements_->capacity(); }
    // Null for an empty list so that begin() == end() while First() is null; otherwise one past
    // the last element.
    virtual iterator end() { return iterator(empty() ? nullptr : First() + size()); }
    virtual const_iterator end() const { return const_iterator(empty() ? nullptr : First() + size()); }
    virtual T& front() { return elements_->front(); }
    virtual const T& front() const { return elements_->front(); }
    virtual size_t max_size() const { return elements_->max_size(); }
    virtual size_t size() const { return elements_->size(); }
    // The result is rebuilt from begin() after the insert because the vector may reallocate,
    // leaving position and any old pointer dangling; on an empty list position - begin() is 0
    // between two null pointers.
    virtual iterator insert(iterator position, const T& value) {
        const size_t index = static_cast<size_t>(position - begin());
        insert(index, value);
        return begin() + static_cast<std::ptrdiff_t>(index);
    }
    virtual bool empty() const { return elements_->empty(); }
    virtual void pop_back() { elements_->pop_back(); }
    virtual void push_back(const T& value) { elements_->push_back(value); }
    virtual void resize(size_t count) { elements_->resize(count); }
    virtual void reserve(size_t count) { elements_->reserve(count); }
    // index must be below size(); the vector is not bounds-checked here.
    virtual void erase(size_t index) { elements_->erase(elements_->begin() + static_cast<std::ptrdiff_t>(index)); }
    // index may equal size(), which appends.
    virtual void insert(size_t index, const T& value) {
        elements_->insert(elements_->begin() + static_cast<std::ptrdiff_t>(index), value);
    }

    // Unchecked, unlike at(), which throws std::out_of_range.
    T& operator[](size_t index) { return (*elements_)[index]; }
    const T& operator[](size_t index) const { return (*elements_)[index]; }

    static void* operator new(size_t size) { return ::operator new(size); }
    static void operator delete(void* memory) { ::operator delete(memory); }

private:
    // Returning null instead of data() for an empty vector is what makes every iterator of an
    // empty list null.
    T* First() { return empty() ? nullptr : elements_->data(); }
    const T* First() const { return empty() ? nullptr : elements_->data(); }

    std::unique_ptr<std::vector<T>> elements_;
};

// x is the column and y the row that SortStaticDefectPixels orders by.
struct StaticDefectPixel {
    uint16_t x = 0;
    uint16_t y = 0;
    uint32_t value = 0;
};

// These suppress implicit instantiation in every includer; InfoList.cpp holds the one explicit
// instantiation of each.
extern template class TList<CDeviceInfo>;
extern template class TList<CTlInfo>;
extern template class TList<CInterfaceInfo>;
extern template class TList<StaticDefectPixel>;

// Each named list is a thin subclass whose constructors and destructor are defined in
// InfoList.cpp; the constructor from TList<Element> is not explicit, so any plain list of that
// element converts implicitly, copying its elements.
#define VELDO_DECLARE_NAMED_LIST(Name, Element)             \
    class Name : public TList<Element> {                    \
    public:                                                 \
        Name();                                             \
        explicit Name(size_t count);                        \
        Name(const TList<Element>& other);                  \
        ~Name() override;                                   \
    };
VELDO_DECLARE_NAMED_LIST(DeviceInfoList, CDeviceInfo)
VELDO_DECLARE_NAMED_LIST(TlInfoList, CTlInfo)
VELDO_DECLARE_NAMED_LIST(InterfaceInfoList, CInterfaceInfo)
VELDO_DECLARE_NAMED_LIST(StaticDefectPixelList, StaticDefectPixel)
#undef VELDO_DECLARE_NAMED_LIST

// Ascending by row (y), then column (x); pixels at one position keep no particular order.
void SortStaticDefectPixels(TList<StaticDefectPixel>& pixels);

}  // namespace Veldo
