// Block ids as the camera counts them: 16 bits that skip 0 when they wrap (after 0xFFFF
// comes 1), or 64 bits.
#pragma once

#include <cstdint>

namespace gvspsim {

class BlockIds {
public:
    explicit BlockIds(bool extended) : extended_(extended) {}

    // The id `steps` blocks after `id`.
    uint64_t Advance(uint64_t id, uint64_t steps) const {
        if (extended_)
            return id + steps;
        return (id - 1 + steps % kStandardIds) % kStandardIds + 1;
    }
    // The id `steps` blocks before `id`; 0 when the extended ids do not reach back so far.
    uint64_t Back(uint64_t id, uint64_t steps) const {
        if (extended_)
            return id > steps ? id - steps : 0;
        return (id - 1 + kStandardIds - steps % kStandardIds) % kStandardIds + 1;
    }

private:
    static constexpr uint64_t kStandardIds = 0xFFFF;
    bool extended_;
};

}  // namespace gvspsim
