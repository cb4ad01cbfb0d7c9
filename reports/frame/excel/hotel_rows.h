#pragma once
// The row rule of the hotel lists: the first line lands on the row after
// `before`, each line of the same hotel one row lower, a line of another hotel
// two rows lower (one blank row between hotels).

#include <string>
#include <vector>

#include "platform/workbook/worksheet.h"

namespace reports {

class HotelRows {
public:
    HotelRows(int before, std::string firstHotel) : row_(before), hotel_(std::move(firstHotel)) {}
    int next(const std::string& hotel);

private:
    int row_;
    std::string hotel_;
};

// Fixed texts into one row from column A on; an empty pointer leaves the cell alone.
void writeTexts(wb::Worksheet& s, int row, const std::vector<const char*>& texts);

}  // namespace reports
