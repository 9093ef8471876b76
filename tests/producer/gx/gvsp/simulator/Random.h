// Randomness that a seed fixes: a generator for the scenario's script, and hashes for the
// choices made while it runs, so that the same datagram meets the same fate in two runs of
// one scenario however differently the library answers in them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gvspsim {

inline uint64_t Mix(uint64_t x) {
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

inline uint64_t Hash(uint64_t a, uint64_t b) {
    return Mix(a + 0x9E3779B97F4A7C15ull * (Mix(b) + 1));
}

inline uint64_t Hash(uint64_t a, uint64_t b, uint64_t c) {
    return Hash(Hash(a, b), c);
}

// A value in [0, 1) from a hash.
inline double Unit(uint64_t hash) {
    return static_cast<double>(hash >> 11) * (1.0 / 9007199254740992.0);
}

class Random {
public:
    explicit Random(uint64_t seed) : state_(Mix(seed + 1)) {}

    uint64_t Next() {
        state_ += 0x9E3779B97F4A7C15ull;
        return Mix(state_);
    }
    // Uniform in [low, high].
    uint64_t Range(uint64_t low, uint64_t high) { return low + Next() % (high - low + 1); }
    int64_t Range(int64_t low, int64_t high) {
        return low + static_cast<int64_t>(Next() % static_cast<uint64_t>(high - low + 1));
    }
    uint32_t Range(uint32_t low, uint32_t high) { return static_cast<uint32_t>(Range(uint64_t{low}, uint64_t{high})); }
    double Real(double low, double high) { return low + (high - low) * Unit(Next()); }
    bool Chance(double probability) { return Unit(Next()) < probability; }
    template <typename T, size_t N>
    const T& Pick(const T (&choices)[N]) {
        return choices[Next() % N];
    }

private:
    uint64_t state_;
};

}  // namespace gvspsim
