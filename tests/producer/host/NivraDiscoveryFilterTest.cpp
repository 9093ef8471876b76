// Which discovery answers the host interface lists, and under which model name.
#include "host/NivraDiscoveryFilter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using ProducerHost::AcceptNivraDiscoveryAnswer;

// Zero-clears the fixed field, then copies at most N bytes, so a text of exactly N bytes leaves no
// terminating NUL.
template <size_t N>
void Fill(char (&field)[N], const std::string& text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N));
}

struct FilterCase {
    const char* name;
    std::string model;
    std::string manufacturerInfo;
    bool accepted;
    std::string listedModel;  // when accepted
};

class NivraDiscoveryFilter : public testing::TestWithParam<FilterCase> {};

TEST_P(NivraDiscoveryFilter, ListsNivraCamerasUnderTheirPlainModel) {
    const FilterCase& c = GetParam();
    GxDeviceDiscoveryData answer{};
    Fill(answer.modelName, c.model);
    Fill(answer.manufacturerInfo, c.manufacturerInfo);
    // A copy taken before the call, to check byte for byte that a refused answer is unchanged.
    const GxDeviceDiscoveryData before = answer;

    // The filter edits the answer in place and returns whether it is listed.
    ASSERT_EQ(AcceptNivraDiscoveryAnswer(answer), c.accepted);
    if (!c.accepted) {
        EXPECT_EQ(std::memcmp(&answer, &before, sizeof answer), 0) << "a refused answer stays as it was";
        return;
    }
    EXPECT_EQ(Gx::FieldText(answer.modelName), c.listedModel);
    // Nothing of the cut-off suffix is left behind the text.
    const size_t kept = c.listedModel.size();
    for (size_t i = kept; i < sizeof answer.modelName; ++i)
        EXPECT_EQ(answer.modelName[i], '\0') << "byte " << i;
    // The manufacturer information is never changed, only the model name.
    EXPECT_EQ(Gx::FieldText(answer.manufacturerInfo), c.manufacturerInfo);
}

const std::string k32 = "nivra-Q4-0123456789abcdefghij-GE";  // fills the field, no NUL

// Accepted are models that begin with lower-case nivra, and answers whose information holds the
// upper-case code anywhere, even at the end of a full 48-byte field. The model is listed with its
// last -GEV and everything after it removed, so nivra-GEVQ4-GEV-2 keeps the earlier -GEV.
INSTANTIATE_TEST_SUITE_P(
    Answers, NivraDiscoveryFilter,
    testing::Values(FilterCase{"NivraModel", "nivraQ4", "", true, "nivraQ4"},
                    FilterCase{"NivraModelWithGevSuffix", "nivraQ4-GEV", "", true, "nivraQ4"},
                    FilterCase{"LastGevSuffixAndWhatFollows", "nivra-GEVQ4-GEV-2", "", true, "nivra-GEVQ4"},
                    FilterCase{"UpperCaseModelWithoutCode", "NivraQ4-GEV", "rev 3", false, ""},
                    FilterCase{"UpperCaseModelWithCode", "NivraQ4-GEV", "061B020F", true, "NivraQ4"},
                    FilterCase{"OtherMakerWithCodeInside", "Sentinel", "lot 7 / 061B020F / a", true, "Sentinel"},
                    FilterCase{"LowerCaseCodeIsNotTheCode", "Sentinel", "061b020f", false, ""},
                    FilterCase{"NivraInsideTheModel", "xnivra", "", false, ""},
                    FilterCase{"EmptyAnswer", "", "", false, ""},
                    FilterCase{"FullWidthModelWithoutNul", k32, "", true, k32},
                    FilterCase{"FullWidthInformationWithoutNul", "Sentinel",
                               "0123456789012345678901234567890123456789061B020F", true, "Sentinel"}),
    [](const testing::TestParamInfo<FilterCase>& info) { return info.param.name; });

// Cuts at the last "-GEV"; without one the text stays as it is, and "-GEV" alone leaves an empty
// model.
TEST(ModelWithoutGevSuffix, CutsAtTheLastSuffix) {
    EXPECT_EQ(ProducerHost::ModelWithoutGevSuffix("nivraQ4-GEV"), "nivraQ4");
    EXPECT_EQ(ProducerHost::ModelWithoutGevSuffix("nivraQ4"), "nivraQ4");
    EXPECT_EQ(ProducerHost::ModelWithoutGevSuffix("-GEV"), "");
}

}  // namespace
