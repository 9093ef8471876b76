// The descriptors the decompression fuzzer decodes with: specialised and generic cores,
// both chunk tag orders. Input byte 0 picks one.
#pragma once

#include "CompressionEncoder.h"

#include <vector>

namespace compression_fuzz {

inline std::vector<CompressionEncoder::Descriptor> FuzzDescriptors() {
    using CompressionEncoder::CoderShape;
    const struct {
        CoderShape shape;
        size_t tables;
        uint16_t flags;
    } kinds[] = {
        {{8, 10, 2, 2, 4}, 2, 0}, {{8, 10, 6, 1, 4}, 6, 0},   {{12, 14, 2, 1, 4}, 2, 1},
        {{8, 11, 3, 2, 1}, 3, 0}, {{10, 13, 1, 1, 2}, 1, 1},
    };
    std::vector<CompressionEncoder::Descriptor> descriptors;
    for (const auto& kind : kinds) {
        CompressionEncoder::Descriptor d;
        d.shape = kind.shape;
        d.flags = kind.flags;
        for (size_t t = 0; t < kind.tables; ++t) {
            CompressionEncoder::TableExponents table = CompressionEncoder::UniformTable(kind.shape);
            // Unequal tables: one symbol gives half its frequency to another.
            if (t % 2 == 1 && table[0] > 0) {
                --table[0];
                --table[1];
                ++table[2];
            }
            d.tables.push_back(table);
        }
        descriptors.push_back(d);
    }
    return descriptors;
}

}  // namespace compression_fuzz
