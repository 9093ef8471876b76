#include "gev/StreamBufferGEV.h"

#include <gtest/gtest.h>

TEST(StreamBufferGEV, NewBufferHasNoData) {
    CStreamBufferGEV buffer(0, 0);
    uint64_t timestamp = 0;
    size_t size = sizeof(timestamp);
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    EXPECT_EQ(GC_ERR_NOT_AVAILABLE, buffer.GetInfo(BUFFER_INFO_TIMESTAMP, &type, &timestamp, &size));
}
