// The part records of one delivered buffer, in the form the stream buffer answers the
// consumer's part queries from: a count and a fixed array, so that handing a table
// over is one copy and never an allocation.
#pragma once

#include "framework/DefaultStreamBuffer.h"

#include <array>
#include <cstdint>

namespace ProducerHost {

struct BufferPartTable {
    static constexpr size_t kMaxParts = BufferFillState::kMaxParts;

    uint64_t count = 0;
    std::array<BufferPartRecord, kMaxParts> records{};
};

static_assert(sizeof(BufferPartRecord) == 11 * sizeof(uint64_t), "a part record is 11 64-bit values");
static_assert(sizeof(BufferPartTable) == 888, "a part table is a count and 10 records");

}  // namespace ProducerHost
