/*
 * Builds cell formats: a pool that maps each distinct text to a stable id, CellStyle::apply, which
 * writes one recorded property value into its field, two checks derived from those fields, and a
 * hash that matches the defaulted equality, so CellStyle can key unordered containers.
 */
#include "platform/workbook/style.h"

#include <cstring>
#include <functional>

#include "platform/workbook/palette.h"

namespace wb {

// Interning the empty text first makes it id 0, which is what CellStyle's zero-initialised ids
// refer to.
StringPool::StringPool() { intern(""); }

uint32_t StringPool::intern(std::string_view s) {
    // ids_ is keyed by std::string, so the view is copied just for the lookup. A text seen before
    // gets its first id back: in a new pool, intern("Arial") gives 1, and so does every later
    // intern("Arial").
    if (auto it = ids_.find(std::string(s)); it != ids_.end()) return it->second;
    const auto id = static_cast<uint32_t>(texts_.size());
    texts_.emplace_back(s);
    // The key is a copy of the stored text; nothing points into texts_, so growing it is harmless.
    ids_.emplace(texts_.back(), id);
    return id;
}

void CellStyle::apply(Prop p, double value) {
    // Slot values are doubles, so every field is cast from one; the int16 cast is done once for
    // all the int16 fields.
    const auto i16 = static_cast<int16_t>(value);
    switch (p) {
        case Prop::FontName: fontName = static_cast<uint32_t>(value); return;
        case Prop::FontSize: fontSize = value; return;
        case Prop::Bold: bold = value != 0; return;
        case Prop::Italic: italic = value != 0; return;
        case Prop::FontColor: fontColor = static_cast<int32_t>(value); return;
        case Prop::NumberFormat: numberFormat = static_cast<uint32_t>(value); return;
        case Prop::HorizontalAlignment: horizontalAlignment = i16; return;
        case Prop::VerticalAlignment: verticalAlignment = i16; return;
        case Prop::WrapText: wrapText = value != 0; return;
        case Prop::Orientation: orientation = i16; return;
        case Prop::InteriorColorIndex: interiorColorIndex = i16; return;
        case Prop::InteriorPattern: interiorPattern = i16; return;
        case Prop::InteriorPatternColorIndex: interiorPatternColorIndex = i16; return;
        default: break;
    }
    // The three edge groups follow one another, four entries each in Edge order: the group selects
    // the field and the offset selects the edge. For example, edgeProp(EdgeWeight, Edge::Right) is
    // 19, which is at least EdgeWeight (17) but below EdgeColor (21), so edges[2].weight is set.
    const auto n = uint8_t(p);
    if (n >= uint8_t(Prop::EdgeColor)) edges[n - uint8_t(Prop::EdgeColor)].color = static_cast<int32_t>(value);
    else if (n >= uint8_t(Prop::EdgeWeight)) edges[n - uint8_t(Prop::EdgeWeight)].weight = i16;
    else edges[n - uint8_t(Prop::EdgeLineStyle)].lineStyle = i16;
}

int64_t CellStyle::fillRgb() const {
    // Without a pattern there is no fill, whatever the colour index says.
    if (interiorPattern == xl::None) return -1;
    const auto rgb = paletteRgb(interiorColorIndex);
    // A colour index the palette does not map also counts as no fill.
    return rgb ? int64_t(*rgb) : -1;
}

bool CellStyle::showsWhenEmpty() const {
    if (fillRgb() >= 0) return true;
    for (const auto& e : edges)
        if (e.visible()) return true;
    return false;
}

size_t CellStyleHash::operator()(const CellStyle& s) const {
    // Field by field: the struct has padding, so its bytes are not a key.
    size_t h = 0;
    auto mix = [&h](uint64_t v) { h ^= std::hash<uint64_t>{}(v) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    uint64_t size;
    // The double's bit pattern is hashed as a 64-bit integer.
    std::memcpy(&size, &s.fontSize, sizeof size);
    mix(s.fontName);
    mix(size);
    // The three flags share one word, in separate bits.
    mix(uint64_t(s.bold) | uint64_t(s.italic) << 1 | uint64_t(s.wrapText) << 2);
    mix(uint64_t(uint32_t(s.fontColor)));
    mix(s.numberFormat);
    // Each int16 is widened through uint16 into its own 16-bit range, so negative values do not
    // spill into their neighbours.
    mix(uint64_t(uint16_t(s.horizontalAlignment)) << 32 | uint64_t(uint16_t(s.verticalAlignment)) << 16 |
        uint16_t(s.orientation));
    mix(uint64_t(uint16_t(s.interiorColorIndex)) << 32 | uint64_t(uint16_t(s.interiorPattern)) << 16 |
        uint16_t(s.interiorPatternColorIndex));
    for (const auto& e : s.edges)
        mix(uint64_t(uint16_t(e.lineStyle)) << 48 | uint64_t(uint16_t(e.weight)) << 32 | uint32_t(e.color));
    return h;
}

}  // namespace wb
