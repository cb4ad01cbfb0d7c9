#include "reports/calls/list_sheet.h"

namespace reports::calls {

int HotelRows::next(const std::string& hotel) {
    if (hotel != hotel_) {
        hotel_ = hotel;
        row_ += 2;
    } else {
        ++row_;
    }
    return row_;
}

void writeRowCells(wb::Worksheet& s, int row, const std::vector<LineCell>& cells) {
    for (const LineCell& c : cells) {
        if (c.isNumber) s.cells(row, c.column).setValue(c.number);
        else s.cells(row, c.column).setValue(c.text);
    }
}

void writeTexts(wb::Worksheet& s, int row, const std::vector<const char*>& texts) {
    for (size_t i = 0; i < texts.size(); ++i)
        if (texts[i]) s.cells(row, static_cast<int>(i) + 1).setValue(texts[i]);
}

}  // namespace reports::calls
