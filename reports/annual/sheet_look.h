#pragma once
// The sheet set-up the three reports share: the title block (G1 large and bold,
// G2:G3 bold, centred, row 5 bold) and the sheet's columns and fonts, whose
// sizes differ by report.

#include <string>

#include "platform/workbook/worksheet.h"

namespace reports::annual {

// G1 size 14 bold; G2:G3 size 10 bold; G1:G3 centred; A5:Z5 bold.
void FormatTitleBlock(wb::Worksheet& s);

struct ColumnLook {
    std::string widthArea;  // its columns take `width` ("A1:AM4000")
    double width;
    double widthA, widthB, widthC;
    std::string fontArea;   // Arial ("A1:AZ4000")
    std::string sizeArea;   // takes `size` ("A4:AZ4000")
    double size;
};
// The widths, then Arial and the size; A4:AZ5 right-aligned.
void FormatColumns(wb::Worksheet& s, const ColumnLook& look);

}  // namespace reports::annual
