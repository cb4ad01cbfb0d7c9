#pragma once
// For tests: a stand-in for a file system that fills up. The writes that make
// a file larger (the xBase files, files written whole) ask it how many of the
// bytes they add past the file's end fit; a write given fewer stores those and
// fails as on a full disk (ENOSPC). Without a check every write fits.

#include <cstdint>
#include <filesystem>
#include <functional>

namespace core {

// Given the file and the bytes a write adds past its end, answers how many fit.
using RoomCheck = std::function<std::uint64_t(const std::filesystem::path& file, std::uint64_t growth)>;
void setRoomCheck(RoomCheck check);
bool roomChecked();
// How many of `growth` bytes fit in `file` (all of them without a check).
std::uint64_t roomFor(const std::filesystem::path& file, std::uint64_t growth);

}  // namespace core
