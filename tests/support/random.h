// The tests' one random generator: small and deterministic from its seed,
// so a failing case can be replayed.
#ifndef FX_TESTS_SUPPORT_RANDOM_H
#define FX_TESTS_SUPPORT_RANDOM_H

#include <stdint.h>

#include <vector>

struct Rng {
    uint32_t s;
    explicit Rng(uint32_t seed) : s(seed * 2654435761u + 0x9E3779B9u) {
        if (s == 0) s = 1;
    }
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    // lo .. hi inclusive; 0 .. n - 1 (0 for n <= 0).
    int in(int lo, int hi) {
        const uint32_t span = (uint32_t)hi - (uint32_t)lo + 1u;  // 0: the whole range
        const uint32_t v = span ? next() % span : next();
        return (int)((uint32_t)lo + v);
    }
    int below(int n) { return n > 0 ? (int)(next() % (uint32_t)n) : 0; }
    uint8_t byte() { return (uint8_t)(next() >> 11); }
    void fill(std::vector<uint8_t>* v) {
        for (auto& b : *v) b = byte();
    }
};

#endif
