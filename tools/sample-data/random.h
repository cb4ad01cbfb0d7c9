#pragma once
// A small deterministic random source: the same seed gives the same numbers on
// every machine and compiler (the standard distributions do not promise that).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sample {

class Rng {
public:
    // One stream per (seed, database, purpose): tables do not disturb each other.
    Rng(uint64_t seed, uint64_t stream, std::string_view purpose);

    uint64_t next();
    // 0 .. n-1 (n > 0).
    int below(int n);
    // lo .. hi inclusive.
    int between(int lo, int hi);
    double unit();  // [0, 1)
    bool chance(double p) { return unit() < p; }
    template <class T>
    const T& pick(const std::vector<T>& items) { return items[static_cast<size_t>(below(static_cast<int>(items.size())))]; }
    // Amount in whole cents between lo and hi (dollars).
    double money(double lo, double hi);
    // "{8-4-4-4-12}" in upper-case hexadecimal.
    std::string guid();

private:
    uint64_t s_[4];
};

}  // namespace sample
