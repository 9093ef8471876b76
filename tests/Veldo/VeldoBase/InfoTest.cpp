/*
 * Tests the property bag behind the info types and the typed info getters built on it. Covered are
 * change flags, hidden properties, the subset and equality rules, the "N/A" text for absent keys,
 * and ordering by device class. Hidden properties, such as those whose names begin with an
 * underscore, are stored and count for equality but are never listed. Subset checks look only at
 * the argument's visible names. Sorting ranks device classes by a fixed table first and only then
 * compares the class texts.
 */
#include "Info.h"

#include <GenICam/GCException.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace {

using GenICam::gcstring;
using GenICam::gcstring_vector;
using Veldo::CInfoBase;
using Veldo::CPropertyBag;
using Veldo::CTlInfo;

TEST(PropertyBag, ChangeFlagsFollowAddsAndReplacements) {
    CPropertyBag bag;
    EXPECT_FALSE(bag.HasAddedProperties());
    EXPECT_FALSE(bag.HasReplacedValues());
    // The first set of a name marks an added property. Only setting a name that already exists
    // marks a replacement.
    bag.SetPropertyValue("Name", "a");
    EXPECT_TRUE(bag.HasAddedProperties());
    EXPECT_FALSE(bag.HasReplacedValues());
    bag.SetPropertyValue("Name", "a");  // the same value still counts as a replacement
    EXPECT_TRUE(bag.HasReplacedValues());

    // A copy carries the flags over, and resetting clears them on the original only.
    CPropertyBag copy(bag);
    EXPECT_TRUE(copy.HasAddedProperties() && copy.HasReplacedValues());
    bag.ResetChangeFlags();
    EXPECT_FALSE(bag.HasAddedProperties() || bag.HasReplacedValues());
    EXPECT_TRUE(bag == copy);  // flags play no part in equality
}

TEST(PropertyBag, HiddenPropertiesAreStoredButNeverListed) {
    CPropertyBag bag;
    bag.SetPropertyValue("b", "2").SetPropertyValue("_hidden", "h").SetPropertyValue("a", "1");
    gcstring_vector names{"x", "y", "z"};
    // The visible names are appended in sorted order after what the vector held, and the new total
    // is returned: 3 existing names plus "a" and "b" make 5.
    EXPECT_EQ(5, bag.GetPropertyNames(names));
    EXPECT_EQ((gcstring_vector{"x", "y", "z", "a", "b"}), names);
    EXPECT_EQ(2, bag.GetVisiblePropertyCount());
    EXPECT_TRUE(bag.GetPropertyAvailable("_hidden"));
    gcstring value = "untouched";
    EXPECT_TRUE(bag.GetPropertyValue("_hidden", value));
    EXPECT_EQ(gcstring("h"), value);
    value = "untouched";
    // A failed lookup leaves the output with its old value.
    EXPECT_FALSE(bag.GetPropertyValue("A", value));  // exact, case-sensitive names
    EXPECT_EQ(gcstring("untouched"), value);
    EXPECT_FALSE(CPropertyBag::IsHiddenPropertyName(""));
    EXPECT_TRUE(CPropertyBag::IsHiddenPropertyName("_"));
}

// container.IsSubset(argument) holds when every visible name of the argument exists in the
// container with exactly the same text. Hidden names are skipped, so an argument with only hidden
// names is a subset even of an empty bag.
TEST(PropertyBag, SubsetWalksOnlyTheArgumentsVisibleNames) {
    CPropertyBag store;
    store.SetPropertyValue("Model", "N1").SetPropertyValue("Serial", "7").SetPropertyValue("_word", "1");
    CPropertyBag onlyHidden;
    onlyHidden.SetPropertyValue("_other", "x");
    CPropertyBag matching;
    matching.SetPropertyValue("Model", "N1").SetPropertyValue("_word", "different");
    CPropertyBag wrongCase;
    wrongCase.SetPropertyValue("Model", "n1");
    CPropertyBag padded;
    padded.SetPropertyValue("Model", "N1 ");
    CPropertyBag missing;
    missing.SetPropertyValue("Vendor", "K");
    const CPropertyBag empty;

    struct Case {
        const char* what;
        const CPropertyBag& container;
        const CPropertyBag& argument;
        bool subset;
    } const cases[] = {
        {"only hidden argument", store, onlyHidden, true},
        {"only hidden argument, empty store", empty, onlyHidden, true},
        {"itself", store, store, true},
        {"hidden values of the argument ignored", store, matching, true},
        {"values compared case-sensitively", store, wrongCase, false},
        {"values not trimmed", store, padded, false},
        {"name the store lacks", store, missing, false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.subset, c.container.IsSubset(c.argument)) << c.what;
}

TEST(PropertyBag, EqualityIncludesHiddenPropertiesAndCopiesAreIndependent) {
    CPropertyBag a;
    a.SetPropertyValue("Name", "x");
    CPropertyBag b(a);
    EXPECT_TRUE(a == b);
    // A hidden property changes equality even though it is never listed.
    b.SetPropertyValue("_extra", "1");
    EXPECT_FALSE(a == b);
    b = a;
    EXPECT_TRUE(a == b);
    b.SetPropertyValue("Name", "y");
    gcstring value;
    a.GetPropertyValue("Name", value);
    EXPECT_EQ(gcstring("x"), value);
    // Assigning a bag to itself through a reference keeps its single property.
    const CPropertyBag& alias = a;
    a = alias;
    EXPECT_EQ(1, a.GetVisiblePropertyCount());
}

TEST(InfoBase, TypedGettersReadNotAvailableForAbsentKeys) {
    CTlInfo info;
    // An absent key reads as PropertyNotAvailable, the text "N/A".
    EXPECT_EQ(gcstring("N/A"), info.GetFriendlyName());
    EXPECT_EQ(gcstring("N/A"), CInfoBase::PropertyNotAvailable());
    info.SetFriendlyName("N/A").SetFullName("/lib/tl.so").SetTLType("GEV");
    EXPECT_EQ(gcstring("N/A"), info.GetFriendlyName());
    EXPECT_TRUE(info.IsFriendlyNameAvailable());  // the availability test tells them apart
    EXPECT_FALSE(info.IsVendorNameAvailable());
    EXPECT_EQ(gcstring("/lib/tl.so"), info.GetFullName());
    EXPECT_EQ(gcstring("GEV"), info.GetTLType());

    // Copies are independent, and equality compares every property. The changed full name makes
    // them differ until the copy is assigned again.
    CTlInfo copy(info);
    copy.SetFullName("/other.so");
    EXPECT_EQ(gcstring("/lib/tl.so"), info.GetFullName());
    EXPECT_FALSE(copy == info);
    copy = info;
    EXPECT_TRUE(copy == info);
}

// The typed getters go through the object's own virtual operations.
TEST(InfoBase, TypedOperationsHonourOverrides) {
    struct Renaming : CInfoBase {
        bool GetPropertyValue(const gcstring& name, gcstring& value) const override {
            if (name == "VendorName") {
                value = "overridden";
                return true;
            }
            // Every name other than VendorName still falls through to the base lookup.
            return CInfoBase::GetPropertyValue(name, value);
        }
    } info;
    EXPECT_EQ(gcstring("overridden"), info.GetVendorName());
}

// Only the exact texts of the table are ranked. The first entry gets INT_MAX and each later one
// one less, and the emulator class gets INT_MIN. Anything else ranks 0, including a change of
// case, a trailing space, empty text or null.
TEST(DeviceClass, RanksByTableOnlyForExactTexts) {
    const struct {
        const char* deviceClass;
        int rank;
    } cases[] = {
        {"KorvelUsb", INT_MAX},
        {"KorvelGigE", INT_MAX - 1},
        {"KorvelCameraLink", INT_MAX - 2},
        {"KorvelGTC/Korvel/U3V", INT_MAX - 3},
        {"KorvelGTC/Korvel/GEV", INT_MAX - 4},
        {"KorvelGTC/Korvel/CXP", INT_MAX - 5},
        {"KorvelIPCam", INT_MAX - 6},
        {"KorvelCamEmu", INT_MIN},
        {"KORVELUSB", 0},
        {"KorvelUsb ", 0},
        {"", 0},
        {nullptr, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.rank, Veldo::DeviceClassRank(c.deviceClass)) << (c.deviceClass ? c.deviceClass : "null");
}

// The ranked classes come first, highest rank first. Unranked ones follow by text: the empty text,
// "Alpha", "N/A" for the absent class, then "Zeta". The emulator class comes last because its rank
// is INT_MIN.
TEST(DeviceClass, SortsRankedFirstThenTextsThenEmulator) {
    auto info = [](const char* deviceClass) {
        CTlInfo tl;
        if (deviceClass) tl.SetDeviceClass(deviceClass);
        return tl;
    };
    // Expected order; nullptr has no class and sorts as the text "N/A".
    const std::vector<const char*> expected = {
        "KorvelUsb", "KorvelGigE", "KorvelCameraLink", "KorvelGTC/Korvel/U3V", "KorvelGTC/Korvel/GEV",
        "KorvelGTC/Korvel/CXP", "KorvelIPCam", "", "Alpha", nullptr, "Zeta", "KorvelCamEmu"};
    std::vector<CTlInfo> infos;
    // Inserting in reverse order makes the sort move every element.
    for (auto it = expected.rbegin(); it != expected.rend(); ++it) infos.push_back(info(*it));
    std::sort(infos.begin(), infos.end());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(expected[i] ? gcstring(expected[i]) : gcstring("N/A"), infos[i].GetDeviceClass()) << i;
        EXPECT_EQ(expected[i] != nullptr, infos[i].IsDeviceClassAvailable()) << i;
    }
    const CTlInfo same1 = info("Alpha");
    const CTlInfo same2 = info("Alpha");
    // Equal classes compare false both ways, which is the strict ordering that std::sort needs.
    EXPECT_FALSE(Veldo::CompareByDeviceClass(same1, same2));
    EXPECT_FALSE(Veldo::CompareByDeviceClass(same2, same1));
}

}  // namespace
