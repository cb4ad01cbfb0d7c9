/*
 * Row placement for hotel lists, and a helper that writes fixed texts along one row.
 */
#include "reports/frame/excel/hotel_rows.h"

namespace reports {

int HotelRows::next(const std::string& hotel) {
    // Example: with before 5 and hotel A, the lines land on rows 6 and 7, and a line of hotel B
    // then lands on row 9.
    row_ += hotel == hotel_ ? 1 : 2;
    hotel_ = hotel;
    return row_;
}

void writeTexts(wb::Worksheet& s, int row, const std::vector<const char*>& texts) {
    for (size_t i = 0; i < texts.size(); ++i)
        if (texts[i]) s.cells(row, static_cast<int>(i) + 1).setValue(texts[i]);
}

}  // namespace reports
