/*
 * Routes each byte access of the space to the register holding its first address, with the offset
 * into that register; the register then decides whether the length fits.
 */
#include "register_layer/RegisterMap.h"

namespace register_layer {

void RegisterMap::add(const std::shared_ptr<IRegister>& reg) {
    // An empty pointer is dropped instead of entered.
    if (reg)
        emplace(reg->address(), reg);
}

std::shared_ptr<IRegister> RegisterMap::find(uint64_t address) const {
    // An exact start is found by the ordered lookup; only when none exists is the map scanned.
    const auto exact = lower_bound(address);
    if (exact != end() && exact->first == address)
        return exact->second;
    // The scan runs in address order, so among overlapping registers the lowest covering start
    // wins; the subtraction happens only after start <= address, so it cannot wrap.
    for (const auto& [start, reg] : *this)
        if (start <= address && address - start < reg->size())
            return reg;
    return nullptr;
}

bool RegisterMap::write(uint64_t address, const uint8_t* src, size_t len) {
    const std::shared_ptr<IRegister> reg = find(address);
    return reg && reg->write(src, len, address - reg->address());
}

bool RegisterMap::read(uint64_t address, uint8_t* dst, size_t len) {
    const std::shared_ptr<IRegister> reg = find(address);
    return reg && reg->read(dst, len, address - reg->address());
}

}  // namespace register_layer
