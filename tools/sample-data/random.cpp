/*
 * Implements Rng. The constructor mixes the seed, the stream number and a hash of the purpose text
 * into one value, then expands it with splitMix into the four state words. next() steps the
 * xoshiro256** state, and every other draw is built from next() with integer arithmetic only.
 */
#include "tools/sample-data/random.h"

#include <cmath>

namespace sample {

namespace {

// Advances x by a fixed step on each call, so the four constructor calls feed four different
// inputs to the mixing steps.
uint64_t splitMix(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

uint64_t hashText(std::string_view s) {
    uint64_t h = 1469598103934665603ULL;  // FNV-1a
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    return h;
}

// k must be 1..63; the callers use 7 and 45.
uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

}  // namespace

Rng::Rng(uint64_t seed, uint64_t stream, std::string_view purpose) {
    uint64_t x = seed ^ (stream * 0xD1B54A32D192ED03ULL) ^ hashText(purpose);
    for (uint64_t& s : s_) s = splitMix(x);
}

// xoshiro256**
uint64_t Rng::next() {
    const uint64_t result = rotl(s_[1] * 5, 7) * 9;
    const uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return result;
}

// Uses a plain modulo. When n <= 1 it returns 0 without consuming a number, so picking from a
// one-item list leaves the stream where it was.
int Rng::below(int n) { return n <= 1 ? 0 : static_cast<int>(next() % static_cast<uint64_t>(n)); }

// When hi <= lo it returns lo, again without a draw.
int Rng::between(int lo, int hi) { return hi <= lo ? lo : lo + below(hi - lo + 1); }

// Keeps the top 53 bits and scales them by 2^-53, giving a multiple of 2^-53 below 1.
double Rng::unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

// Works in whole cents: 129..219 gives 12900 plus a draw of 0..9000, so both ends can occur.
double Rng::money(double lo, double hi) {
    const auto cents = static_cast<int64_t>(std::llround(lo * 100)) +
                       static_cast<int64_t>(next() % static_cast<uint64_t>(std::llround((hi - lo) * 100) + 1));
    return static_cast<double>(cents) / 100.0;
}

// Uses 32 draws, each giving one hex digit from its low four bits.
std::string Rng::guid() {
    static const char* hex = "0123456789ABCDEF";
    std::string g = "{";
    const int groups[] = {8, 4, 4, 4, 12};
    for (int gi = 0; gi < 5; ++gi) {
        if (gi) g += '-';
        for (int i = 0; i < groups[gi]; ++i) g += hex[next() & 15];
    }
    return g + "}";
}

}  // namespace sample
