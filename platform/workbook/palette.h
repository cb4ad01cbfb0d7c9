#pragma once
// Colours as report code passes them: colour indexes on the default 56-colour
// palette, and BGR numbers (255 is red, 16711680 blue).

#include <cstdint>
#include <optional>

namespace wb {

// 0xRRGGBB of palette entry 1..56; nullopt for anything else (none, automatic).
std::optional<uint32_t> paletteRgb(int colorIndex);
// A BGR number as 0xRRGGBB.
uint32_t bgrToRgb(int64_t bgr);

}  // namespace wb
