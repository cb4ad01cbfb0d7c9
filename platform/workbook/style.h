#pragma once
// Cell formats as the sheet keeps them: every format call records which
// property it set, to what, and when (a sequence number), so that a later call
// on an overlapping block wins cell by cell. A cell's effective format is the
// result of applying its calls in sequence order to the default format.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/workbook/constants.h"

namespace wb {

enum class Edge : uint8_t { Left, Top, Right, Bottom };
inline constexpr std::array<Edge, 4> kAllEdges = {Edge::Left, Edge::Top, Edge::Right, Edge::Bottom};

enum class Prop : uint8_t {
    FontName, FontSize, Bold, Italic, FontColor, NumberFormat,
    HorizontalAlignment, VerticalAlignment, WrapText, Orientation,
    InteriorColorIndex, InteriorPattern, InteriorPatternColorIndex,
    EdgeLineStyle,  // + 3 * edge
    EdgeWeight = EdgeLineStyle + 4,
    EdgeColor = EdgeWeight + 4,  // 0xRRGGBB, or -1 automatic
    Count = EdgeColor + 4,
};
inline Prop edgeProp(Prop base, Edge e) { return Prop(uint8_t(base) + uint8_t(e)); }
// Border properties stay on the cells they name; the others spread over merged areas.
inline bool isBorderProp(Prop p) { return p >= Prop::EdgeLineStyle && p < Prop::Count; }

// One format call as it touches a cell. Text values (font name, number format)
// are ids in the sheet's StringPool.
struct Slot {
    uint32_t seq = 0;
    Prop prop = Prop::FontName;
    double value = 0;
};

class StringPool {
public:
    StringPool();
    uint32_t intern(std::string_view s);
    const std::string& text(uint32_t id) const { return texts_[id]; }

private:
    std::vector<std::string> texts_;
    std::unordered_map<std::string, uint32_t> ids_;
};

struct EdgeStyle {
    int16_t lineStyle = xl::None;
    int16_t weight = xl::Thin;
    int32_t color = -1;  // 0xRRGGBB, -1 automatic

    bool visible() const { return lineStyle != xl::None; }
    friend bool operator==(const EdgeStyle&, const EdgeStyle&) = default;
};

// The effective format of one cell. Font name and number format are pool ids;
// id 0 is the empty text: default font, "General".
struct CellStyle {
    uint32_t fontName = 0;
    double fontSize = 0;  // 0: default size
    bool bold = false;
    bool italic = false;
    int32_t fontColor = xl::Automatic;  // BGR
    uint32_t numberFormat = 0;
    int16_t horizontalAlignment = xl::General;
    int16_t verticalAlignment = xl::Bottom;
    bool wrapText = false;
    int16_t orientation = 0;  // degrees -90..90, or xl::Vertical (stacked)
    int16_t interiorColorIndex = xl::None;
    int16_t interiorPattern = xl::Automatic;
    int16_t interiorPatternColorIndex = xl::Automatic;
    std::array<EdgeStyle, 4> edges{};

    void apply(Prop p, double value);
    // The fill colour 0xRRGGBB, or -1 when the cell has no fill.
    int64_t fillRgb() const;
    // Whether an empty cell with this format looks different from a plain one.
    bool showsWhenEmpty() const;
    const EdgeStyle& edge(Edge e) const { return edges[size_t(e)]; }

    friend bool operator==(const CellStyle&, const CellStyle&) = default;
};

struct CellStyleHash {
    size_t operator()(const CellStyle& s) const;
};

}  // namespace wb

namespace wb {

// The format of a cell from the block calls that cover it and its own calls,
// both in call order, applied interleaved by sequence number.
inline CellStyle resolveStyle(const std::vector<Slot>& blockSlots, const std::vector<Slot>& own) {
    CellStyle s;
    size_t o = 0;
    for (const Slot& b : blockSlots) {
        for (; o < own.size() && own[o].seq < b.seq; ++o) s.apply(own[o].prop, own[o].value);
        s.apply(b.prop, b.value);
    }
    for (; o < own.size(); ++o) s.apply(own[o].prop, own[o].value);
    return s;
}

}  // namespace wb
