/*
 * Holds one process-wide room check in a function-local static; roomFor caps growth at its answer,
 * e.g. growth 100, answer 150 gives 100.
 */
#include "platform/core/disk_room.h"

#include <algorithm>
#include <utility>

namespace core {

namespace {

RoomCheck& check() {
    static RoomCheck c;
    return c;
}

}  // namespace

void setRoomCheck(RoomCheck c) { check() = std::move(c); }

bool roomChecked() { return static_cast<bool>(check()); }

std::uint64_t roomFor(const std::filesystem::path& file, std::uint64_t growth) {
    return check() ? std::min(growth, check()(file, growth)) : growth;
}

}  // namespace core
