/*
 * A new row's id is its index at insertion, and its sort entry points at that id.
 */
#include "reports/annual/annual_rows.h"

namespace reports::annual {

HotelRow& AnnualData::addRow(const std::string& name, const std::string& region, const std::string& sortOrder) {
    sortList.push_back({name, 0, rows.size()});
    rows.push_back({rows.size(), name, region, sortOrder, 0, {}});
    return rows.back();
}

}  // namespace reports::annual
