/*
 * Tests reading device filters from VELDO_DEVICE_FILTER. "||" separates alternative filters, "&"
 * or "&&" joins conditions within one filter, and each condition is key=value. Describe turns each
 * parsed filter back into text, so results compare as plain strings.
 */
#include "DeviceFilter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using GenICam::gcstring;
using GenICam::gcstring_vector;

// Each filter as "key=value,key=value" in name order.
std::vector<std::string> Describe(const Veldo::DeviceInfoList& filters) {
    std::vector<std::string> described;
    for (const Veldo::CDeviceInfo& filter : filters) {
        gcstring_vector names;
        filter.GetPropertyNames(names);
        std::string text;
        for (const gcstring& name : names) {
            gcstring value;
            filter.GetPropertyValue(name, value);
            // Pairs are joined by commas, with none before the first.
            text += (text.empty() ? "" : ",") + name.str() + "=" + value.str();
        }
        described.push_back(text);
    }
    return described;
}

TEST(DeviceFilter, ParsesFiltersAndConditionsFromTheEnvironment) {
    // Spaces around keys and values are trimmed. A condition without '=' is dropped, and text
    // after a second '=' is lost. A repeated key keeps its last value. A filter with no usable
    // condition, like the last one, is not added.
    const struct {
        const char* variable;  // null: unset
        std::vector<std::string> filters;
    } cases[] = {
        {nullptr, {}},
        {"", {}},
        {"DeviceClass=KorvelGigE", {"DeviceClass=KorvelGigE"}},
        {"SerialNumber = 123 && DeviceClass=KorvelGigE || ModelName=X",
         {"DeviceClass=KorvelGigE,SerialNumber=123", "ModelName=X"}},
        {"A=1&B=2", {"A=1,B=2"}},
        {"A=1&&B=2", {"A=1,B=2"}},
        {"&A=1&", {"A=1"}},
        {"A=1||||B=2", {"A=1", "B=2"}},
        {"A", {}},
        {"A=1=2", {"A=1"}},
        {"A=1&A=2", {"A=2"}},
        {"A=1|B=2", {"A=1|B"}},  // a single '|' is an ordinary character
        {"A&B=2", {"B=2"}},
        {"A=1&==&B=2", {"A=1,B=2"}},  // a condition of '=' only is skipped
        {" = x & y = ", {}},
    };
    for (const auto& c : cases) {
        if (c.variable)
            setenv("VELDO_DEVICE_FILTER", c.variable, 1);
        else
            unsetenv("VELDO_DEVICE_FILTER");
        Veldo::DeviceInfoList filters;
        filters.resize(2);  // the list is cleared first
        // The return value is the number of filters parsed.
        EXPECT_EQ(static_cast<int>(c.filters.size()), Veldo::ParseDeviceFilter(filters)) << (c.variable ? c.variable : "unset");
        EXPECT_EQ(c.filters, Describe(filters)) << (c.variable ? c.variable : "unset");
    }
    // Unset again, so that later tests see no filter.
    unsetenv("VELDO_DEVICE_FILTER");
}

TEST(DeviceFilter, ConditionsCountOnlyWhatWasSet) {
    Veldo::CDeviceInfo info;
    // Only ModelName and SerialNumber are set and counted; the condition with an empty key is
    // skipped. Null text sets nothing.
    EXPECT_EQ(2u, Veldo::ParseDeviceInfoConditions("ModelName=N1&&=x&SerialNumber=7", info));
    EXPECT_EQ(gcstring("N1"), info.GetModelName());
    EXPECT_EQ(0u, Veldo::ParseDeviceInfoConditions(nullptr, info));
}

}  // namespace
