// Point colours turned into bytes for drawing: every channel value that matters, at every
// position of a run of colours (the fast path takes four colours a step, the rest one by one).
#include "PointColorBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

struct Channel {
    float value;
    uint8_t byte;
};

const std::vector<Channel>& channels() {
    static const std::vector<Channel> table = {
        {0.0f, 0},
        {1.0f / 255.0f, 1},
        {127.0f / 255.0f, 127},
        {0.5f, 128},
        {254.0f / 255.0f, 254},
        {1.0f, 255},
        {-0.25f, 0},
        {7.0f, 255},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {-std::numeric_limits<float>::infinity(), 0},
        {std::numeric_limits<float>::infinity(), 255},
    };
    return table;
}

TEST(PointColorBytes, EveryChannelIsClampedAndRoundedWhereverItStands) {
    // Runs of 1 to 9 colours: one and two steps of four, and the colours after them.
    for (size_t count = 1; count <= 9; ++count) {
        osg::ref_ptr<osg::Vec4Array> colors = new osg::Vec4Array(static_cast<unsigned int>(count + 1));
        std::vector<uint8_t> expected;
        for (size_t i = 0; i < 4 * (count + 1); ++i) {
            const Channel& channel = channels()[(i + count) % channels().size()];
            (*colors)[static_cast<unsigned int>(i / 4)][static_cast<unsigned int>(i % 4)] = channel.value;
            expected.push_back(channel.byte);
        }
        osg::ref_ptr<osg::Vec4ubArray> bytes = new osg::Vec4ubArray(3);
        toColorBytes(*colors, count, *bytes);
        // Only the colours asked for: the one after them is left out.
        ASSERT_EQ(bytes->size(), count);
        for (size_t i = 0; i < 4 * count; ++i) {
            EXPECT_EQ((*bytes)[static_cast<unsigned int>(i / 4)][static_cast<unsigned int>(i % 4)], expected[i])
                << "channel " << i << " of " << count << " colours";
        }
    }
}

TEST(PointColorBytes, NoColoursGiveAnEmptyArray) {
    osg::ref_ptr<osg::Vec4Array> colors = new osg::Vec4Array;
    osg::ref_ptr<osg::Vec4ubArray> bytes = new osg::Vec4ubArray(5);
    toColorBytes(*colors, 0, *bytes);
    EXPECT_TRUE(bytes->empty());
}

}  // namespace
