/*
 * Checks that adding stream info matches entries by ID: an unknown ID appends a new entry marked
 * added, with no module and not found, while a known ID only swaps the info pointer.
 */
#include "gev/DeviceInfoGEV.h"
#include "gev/StaticStreamInfo.h"

#include <gtest/gtest.h>

namespace {

TEST(StreamList, AddsANewStreamAndReplacesTheInfoOfAKnownOne) {
    CModuleList<IStream> streams;
    const auto first = std::make_shared<CDefaultStaticStreamInfo>("Stream0", "GEV");
    EXPECT_TRUE(AddOrReplaceStreamInfo(streams, first));
    ASSERT_EQ(1u, streams.size());
    EXPECT_EQ(first, streams[0].info);
    EXPECT_FALSE(streams[0].module);
    EXPECT_FALSE(streams[0].found);
    EXPECT_TRUE(streams[0].added);

    // Cleared by hand so the next step can show that a replacement does not mark the entry added
    // again.
    streams[0].added = false;
    // Same ID as before, so the entry is replaced in place and the list keeps one entry.
    const auto again = std::make_shared<CDefaultStaticStreamInfo>("Stream0", "GEV", 3);
    EXPECT_TRUE(AddOrReplaceStreamInfo(streams, again));
    ASSERT_EQ(1u, streams.size());
    EXPECT_EQ(again, streams[0].info);
    EXPECT_FALSE(streams[0].added);

    EXPECT_TRUE(AddOrReplaceStreamInfo(streams, std::make_shared<CDefaultStaticStreamInfo>("Stream1", "GEV")));
    ASSERT_EQ(2u, streams.size());
    EXPECT_STREQ("Stream1", streams[1].info->GetID());
}

}  // namespace
