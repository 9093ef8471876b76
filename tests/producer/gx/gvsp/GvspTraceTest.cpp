// The library's trace switches, read from the environment at the first stream creation.
// Alone in its executable: the switches are read once per process.
#include "GvspTestSupport.h"

#include <cstdlib>
#include <cctype>
#include <sstream>
#include <string>

namespace gvsptest {
namespace {

// The texts of the lines written, after their "DD.MM.YYYY hh:mm:ss.uuuuuu " time stamps.
std::vector<std::string> Texts(const std::string& err) {
    static const std::string stampShape = "00.00.0000 00:00:00.000000 ";
    std::vector<std::string> texts;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) {
        bool stamped = line.size() > stampShape.size();
        for (size_t i = 0; stamped && i < stampShape.size(); ++i)
            stamped = stampShape[i] == '0' ? std::isdigit(static_cast<unsigned char>(line[i])) != 0
                                           : line[i] == stampShape[i];
        EXPECT_TRUE(stamped) << line;
        texts.push_back(stamped ? line.substr(stampShape.size()) : line);
    }
    return texts;
}

TEST(GvspTrace, FlagsAndLevelSelectTheLines) {
    // Errors and resends up to level 3: the packet path (flag 4) and level 4 stay silent.
    setenv("GVSP_TRACE_FLAGS", "0x9", 1);
    setenv("GVSP_TRACE_LEVEL", "3", 1);
    FakeClock clock;
    testing::internal::CaptureStderr();
    {
        TestStream::Options options;
        options.payloadSize = 16 * 8;
        TestStream stream(options);
        GvspStreamGetPacketTimeout(stream.Get(), nullptr);
        GvspStreamSetMaximumNumberResendRequests(stream.Get(), 0);
        stream.QueueAll();
        stream.Feed(0, 1, kLeader, 0);
        stream.Feed(0, 1, kPayload, 1);
        stream.Feed(0, 1, kPayload, 2);
        stream.Feed(0, 1, kPayload, 5);
    }
    const std::vector<std::string> texts = Texts(testing::internal::GetCapturedStderr());
    ASSERT_EQ(texts.size(), 2u);
    const std::string prefix = "gvsplib (GvspStreamGetPacketTimeout): Failed to get packet timeout, pStream is 0x";
    const std::string suffix = " pPacketTimeout_msds = (nil) (invalid parameter).";
    EXPECT_EQ(texts[0].compare(0, prefix.size(), prefix), 0) << texts[0];
    EXPECT_TRUE(texts[0].size() > suffix.size() &&
                texts[0].compare(texts[0].size() - suffix.size(), suffix.size(), suffix) == 0)
        << texts[0];
    EXPECT_EQ(texts[1], "gvsplib (GvspResendRequest): Not sending resend request no retries left Block:1 (3,4)");
}

}  // namespace
}  // namespace gvsptest
