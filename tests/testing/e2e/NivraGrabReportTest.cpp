// What the grabs scripts/run shows say when the camera loses every packet: nothing arrives,
// so only the camera's own count tells how many frames the grab lost, and the grab ends in
// a time-out that the report says in words.
#include "NetnsLab.h"
#include "paths/BuildTreePath.h"
#include "process/ChildProcess.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

constexpr int kSkipped = 77;

std::vector<std::smatch> AllMatches(const std::string& text, const std::regex& pattern) {
    return {std::sregex_iterator(text.begin(), text.end(), pattern), std::sregex_iterator()};
}

TEST(NivraGrabReport, EveryPacketLostCountsTheFramesTheCameraSentAsLost) {
    const std::string obstacle = camsim_test::NetworkTestObstacle();
    if (!obstacle.empty())
        GTEST_SKIP() << obstacle;
    const testing_support::ProcessResult result =
        testing_support::RunProcess(testing_support::BuildTreePath(NIVRA_GRAB), {"--build-dir",
                                    testing_support::BuildTreePath("."), "--frames", "3", "--loss", "1"});
    if (result.exitCode == kSkipped)
        GTEST_SKIP() << result.err;
    const std::string output = result.out + result.err;
    EXPECT_EQ(result.exitCode, 1) << output;

    // Per grab: the camera's running count of the frames it sent, then the grab's frames.
    const std::vector<std::smatch> cameraCounts =
        AllMatches(result.out, std::regex("camera so far: ([0-9]+) frames sent"));
    const std::vector<std::smatch> frameLines = AllMatches(
        result.out, std::regex("frames: the camera sent ([0-9]+): 0 complete, 0 incomplete, ([0-9]+) lost by the "
                               "camera or the network; 0 dropped because the checking consumer had no buffer free"));
    ASSERT_EQ(cameraCounts.size(), 2u) << output;
    ASSERT_EQ(frameLines.size(), 2u) << output;
    long long before = 0;
    for (size_t grab = 0; grab < 2; ++grab) {
        SCOPED_TRACE(grab == 0 ? "multi-part" : "GenDC");
        const long long sent = std::stoll(cameraCounts[grab][1]) - before;
        before = std::stoll(cameraCounts[grab][1]);
        EXPECT_GT(sent, 0) << output;
        EXPECT_EQ(std::stoll(frameLines[grab][1]), sent) << output;
        EXPECT_EQ(std::stoll(frameLines[grab][2]), sent) << output;
    }

    // gentl-grab's counts, which the scripts read, stay as they were; the reason is in words.
    EXPECT_EQ(AllMatches(result.out, std::regex("\ndelivered 0, incomplete 0, lost 0 \\(underruns 0\\), "
                                                "pattern errors 0\n")).size(), 2u) << output;
    EXPECT_EQ(AllMatches(result.out, std::regex("\nstopped after 0 frames: no frame came within 5000 ms\n")).size(),
              2u) << output;
    EXPECT_EQ(output.find("-1011"), std::string::npos) << output;
    EXPECT_NE(result.out.find("nivra-grab: failed: the multi-part grab stopped after 0 of 3 frames, when no frame "
                              "came for 5 s; the GenDC grab stopped after 0 of 3 frames, when no frame came for 5 s."),
              std::string::npos) << output;
}

}  // namespace
