#pragma once
// The frame the lost business and room allotment variance sheets share: the
// title in E2 over the date range in E3, bold heading rows 5 and 6, landscape
// pages, narrow columns with the sheet's own widths from A, Arial with size 8
// from row 5, rows 2 to 5 centred and row 6 right-aligned.

#include <initializer_list>
#include <string>

#include "platform/core/date.h"
#include "platform/workbook/worksheet.h"

namespace reports::groups {

void writeListFrame(wb::Worksheet& s, const std::string& title, core::Date from, core::Date to,
                    std::initializer_list<double> widthsFromA, const std::string& printTitleRows = {});

}  // namespace reports::groups
