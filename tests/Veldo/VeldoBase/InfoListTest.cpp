/*
 * Checks the library's list template through its device, transport-layer and defect-pixel forms.
 * The tests cover the vector-like methods, iterators that step and compare by position, deep
 * copies, size limits that throw, and the sorting of defect pixels. Each test builds its own
 * lists, so no test depends on another. Elements are told apart by their serial numbers.
 */
#include "InfoList.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using GenICam::gcstring;
using Veldo::CDeviceInfo;
using Veldo::DeviceInfoList;
using Veldo::StaticDefectPixel;

// Only the serial is set, so every other field of the result reads as "N/A".
CDeviceInfo Device(const char* serial) {
    CDeviceInfo info;
    info.SetSerialNumber(serial);
    return info;
}

// An empty list hands out null pointers from begin and end. This holds after clear, which keeps
// the capacity, and after the last element is erased.
TEST(InfoList, EmptyListsHaveNullIterators) {
    DeviceInfoList list;
    EXPECT_EQ(0u, list.size());
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(list.begin() == list.end());
    EXPECT_EQ(nullptr, list.begin().operator->());

    for (const char* serial : {"1", "2", "3"}) list.push_back(Device(serial));
    list.clear();
    EXPECT_EQ(0u, list.size());
    // clear keeps the storage, so capacity is still at least the three elements pushed before.
    EXPECT_GE(list.capacity(), 3u);
    EXPECT_EQ(nullptr, list.begin().operator->());
    EXPECT_EQ(nullptr, list.end().operator->());
    const DeviceInfoList& constList = list;
    EXPECT_EQ(nullptr, constList.begin().operator->());

    list.push_back(Device("only"));
    // Erasing the only element returns end, which is null again because the list is now empty.
    const auto next = list.erase(list.begin());
    EXPECT_TRUE(next == list.end());
    EXPECT_EQ(nullptr, next.operator->());
}

TEST(InfoList, InsertEraseAndAtWorkByPosition) {
    DeviceInfoList list;
    list.push_back(Device("a"));
    list.push_back(Device("b"));
    EXPECT_EQ(gcstring("b"), list.at(1).GetSerialNumber());
    // at checks the index; with two elements only 0 and 1 are valid, so 2 throws
    // std::out_of_range.
    EXPECT_THROW(list.at(2), std::out_of_range);

    // insert returns an iterator to the new element, which sits at index 2 when inserted at end.
    const auto inserted = list.insert(list.end(), Device("c"));
    EXPECT_EQ(3u, list.size());
    EXPECT_EQ(gcstring("c"), inserted->GetSerialNumber());
    EXPECT_EQ(2, inserted - list.begin());

    // The size_t overloads take positions. Inserting "first" at 0 and then erasing position 1
    // drops "a", leaving first, b, c.
    list.insert(size_t{0}, Device("first"));
    list.erase(size_t{1});
    std::vector<std::string> serials;
    for (const CDeviceInfo& info : list) serials.push_back(info.GetSerialNumber().str());
    EXPECT_EQ((std::vector<std::string>{"first", "b", "c"}), serials);

    // erase returns the element that moved into the gap, so erasing "b" at index 1 yields "c".
    const auto afterB = list.erase(list.begin() + 1);
    EXPECT_EQ(gcstring("c"), afterB->GetSerialNumber());
    EXPECT_EQ(gcstring("first"), list.front().GetSerialNumber());
    EXPECT_EQ(gcstring("c"), list.back().GetSerialNumber());
}

TEST(InfoList, CopiesAreDeep) {
    DeviceInfoList source;
    source.push_back(Device("1"));
    DeviceInfoList copy(source);
    copy[0].SetSerialNumber("changed");
    EXPECT_EQ(gcstring("1"), source[0].GetSerialNumber());
    Veldo::TList<CDeviceInfo> assigned;
    // Assigning into a TList<CDeviceInfo> also copies deeply: a model name set on the copy is not
    // on the source.
    assigned = source;
    assigned.at(0).SetModelName("M");
    EXPECT_FALSE(source[0].IsModelNameAvailable());

    // The count constructor makes that many default elements.
    auto heapList = std::make_unique<Veldo::TlInfoList>(2);
    EXPECT_EQ(2u, heapList->size());
}

TEST(InfoList, ResizeAndAssignMakeDefaultOrCopiedElements) {
    DeviceInfoList list;
    list.resize(3);
    ASSERT_EQ(3u, list.size());
    for (const CDeviceInfo& info : list) {
        EXPECT_EQ(gcstring("N/A"), info.GetSerialNumber());
        EXPECT_EQ(gcstring("N/A"), info.GetDeviceClass());
    }
    list.assign(2, Device("x"));
    EXPECT_EQ(2u, list.size());
    EXPECT_EQ(gcstring("x"), list[1].GetSerialNumber());
    list.reserve(10);
    EXPECT_GE(list.capacity(), 10u);
    list.pop_back();
    EXPECT_EQ(1u, list.size());
    // Sizes past max_size throw without touching the list. reserve and resize throw
    // std::length_error, while assign and the count constructor throw std::bad_alloc. The size is
    // still 1 afterwards.
    EXPECT_THROW(list.reserve(list.max_size() + 1), std::length_error);
    EXPECT_THROW(list.resize(list.max_size() + 1), std::length_error);
    EXPECT_THROW(list.assign(list.max_size() + 1, Device("y")), std::bad_alloc);
    EXPECT_THROW(DeviceInfoList(list.max_size() + 1), std::bad_alloc);
    EXPECT_EQ(1u, list.size());
}

TEST(InfoList, IteratorsWalkAndCompareByPosition) {
    Veldo::StaticDefectPixelList pixels(4);
    for (uint16_t i = 0; i < 4; ++i) pixels[i].x = i;
    auto it = pixels.begin();
    // An iterator converts to a const_iterator that compares equal at the same position.
    Veldo::StaticDefectPixelList::const_iterator constIt = it;
    EXPECT_TRUE(constIt == pixels.begin());
    it += 3;
    EXPECT_EQ(3, it->x);
    EXPECT_EQ(1, (it - 2)->x);
    // it - 2 and it[-1] index relative to position 3, so they read x values 1 and 2.
    EXPECT_EQ(2, it[-1].x);
    EXPECT_EQ(3, it - pixels.begin());
    EXPECT_TRUE(pixels.begin() < it && it > pixels.begin() && it <= it && it >= it);
    // Post-decrement yields position 3 and leaves it at 2, and pre-decrement moves it to 1 first.
    // ++it then returns to 2, and two more steps reach end at 4.
    EXPECT_EQ(3, (it--)->x);
    EXPECT_EQ(1, (--it)->x);
    EXPECT_TRUE(++it + 2 == pixels.end());
}

// Pixels sort by y and then by x, as unsigned values, so 65535 sorts last. In the first case, y 1
// comes first, then the two y 2 pixels in x order 2 and 5, then y 3.
TEST(DefectPixels, SortByRowThenColumnUnsigned) {
    const struct {
        std::vector<std::pair<uint16_t, uint16_t>> input, sorted;
    } cases[] = {
        {{{5, 2}, {1, 3}, {9, 1}, {2, 2}}, {{9, 1}, {2, 2}, {5, 2}, {1, 3}}},
        {{{0, 65535}, {0, 1}}, {{0, 1}, {0, 65535}}},
        {{{65535, 0}, {1, 0}}, {{1, 0}, {65535, 0}}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        Veldo::StaticDefectPixelList pixels;
        for (const auto& xy : c.input) pixels.push_back(StaticDefectPixel{xy.first, xy.second, 7});
        Veldo::SortStaticDefectPixels(pixels);
        std::vector<std::pair<uint16_t, uint16_t>> result;
        for (const StaticDefectPixel& p : pixels) result.emplace_back(p.x, p.y);
        EXPECT_EQ(c.sorted, result);
    }
    // A default pixel has value 0.
    EXPECT_EQ(0u, StaticDefectPixel().value);
}

}  // namespace
