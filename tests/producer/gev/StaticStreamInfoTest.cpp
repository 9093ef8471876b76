/*
 * Checks CDefaultStaticStreamInfo. Its GetInfo answers the stream ID and the TL type under the
 * usual buffer-size rules. A Clone keeps the ID and the private TL type value given as the third
 * constructor argument.
 */
#include "gev/StaticStreamInfo.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(StaticStreamInfo, AnswersIdAndTlType) {
    CDefaultStaticStreamInfo info("Stream0", "GEV");
    char text[8] = {};
    // Seven bytes cannot hold "Stream0" with its terminating zero, which needs 8.
    size_t size = 7;
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    EXPECT_EQ(GC_ERR_BUFFER_TOO_SMALL, info.GetInfo(STREAM_INFO_ID, &type, text, &size));
    size = 8;
    ASSERT_EQ(GC_ERR_SUCCESS, info.GetInfo(STREAM_INFO_ID, &type, text, &size));
    EXPECT_STREQ("Stream0", text);
    EXPECT_EQ(INFO_DATATYPE_STRING, type);
    size = 0;
    // With a null buffer the call only reports the needed size: 4, for "GEV" plus its zero.
    ASSERT_EQ(GC_ERR_SUCCESS, info.GetInfo(STREAM_INFO_TLTYPE, &type, nullptr, &size));
    EXPECT_EQ(4u, size);
    size = 8;
    EXPECT_EQ(GC_ERR_NOT_IMPLEMENTED, info.GetInfo(STREAM_INFO_ID + 1, &type, text, &size));
    // An unknown command also sets size to 0.
    EXPECT_EQ(0u, size);
    EXPECT_STREQ("Stream0", info.GetID());
}

TEST(StaticStreamInfo, PrivateTlTypeValueAndClone) {
    CDefaultStaticStreamInfo info("Stream0", "GEV", 7);
    const auto copy = info.Clone();
    int32_t value = 0;
    size_t size = 3;
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    // The value is an int32, so 3 bytes are too small and 4 succeed.
    EXPECT_EQ(GC_ERR_BUFFER_TOO_SMALL, copy->GetPrivateInfo(MODULE_PRIVATE_INFO_TL_TYPE_VALUE, &type, &value, &size));
    size = 4;
    ASSERT_EQ(GC_ERR_SUCCESS, copy->GetPrivateInfo(MODULE_PRIVATE_INFO_TL_TYPE_VALUE, &type, &value, &size));
    EXPECT_EQ(INFO_DATATYPE_INT32, type);
    EXPECT_EQ(7, value);
    EXPECT_EQ(GC_ERR_NOT_IMPLEMENTED, copy->GetPrivateInfo(1, &type, &value, &size));
    EXPECT_STREQ("Stream0", copy->GetID());
}

}  // namespace
