#pragma once
// The values the post benchmarks write: each row's value in a round as long
// as every other and different in each round, so every update writes.

#include <cstdint>
#include <cstdio>
#include <string>

namespace bench {

inline std::string roundValue(int64_t id, int round, size_t length = 80) {
    char head[48];
    std::snprintf(head, sizeof head, "round %d row %lld ", round, static_cast<long long>(id));
    std::string v(head);
    v.resize(length, '.');
    return v;
}

}  // namespace bench
