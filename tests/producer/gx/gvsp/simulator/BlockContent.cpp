/*
 * Derives each simulated packet's bytes from a key and checks received bytes against them; a
 * forged fill XORs every byte with a nonzero mask.
 */
#include "BlockContent.h"

#include "Random.h"

namespace gvspsim {

namespace {

constexpr uint8_t kForgedMask = 0x5A;

uint8_t ContentByte(uint64_t key, uint32_t offset) {
    // Byte `offset` takes key byte `offset & 7` plus 151 per eight bytes: offset 9 gives key byte
    // 1 plus 151, modulo 256.
    return static_cast<uint8_t>((key >> ((offset & 7) * 8)) + (offset >> 3) * 151u);
}

}  // namespace

uint64_t PacketKey(uint64_t seed, uint32_t run, uint64_t blockId, uint32_t packetId) {
    // Run fills the high 32 bits and packet id the low ones, so both enter one hashed word.
    return Hash(seed, (uint64_t{run} << 32) | packetId, blockId);
}

void FillPacketBytes(uint64_t key, bool forged, uint8_t* out, uint32_t length) {
    const uint8_t mask = forged ? kForgedMask : 0;
    for (uint32_t i = 0; i < length; ++i)
        out[i] = ContentByte(key, i) ^ mask;
}

bool HoldsPacketBytes(uint64_t key, const uint8_t* bytes, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i)
        if (bytes[i] != ContentByte(key, i))
            return false;
    return true;
}

}  // namespace gvspsim
