#pragma once
// The flash workbook: heading block and column layout, one sheet row per run of
// a sales id with hotel separators and region bands, the column headings and
// the spacer shading. The two forms of the report share it; where they differ
// is the data of FlashSheetStyle.

#include <string>

#include "reports/flash/flash_grid.h"
#include "reports/flash/flash_options.h"

namespace reports {
class ExcelOutput;
}

namespace reports::flash {

struct FlashSheetStyle {
    std::string title;
    int lastFormattedRow = 4000;   // formats, fonts and alignments reach this row
    bool rowHeights = true;        // 12.75 on rows 2 to lastFormattedRow
    bool titleLinesSize10 = true;  // A3:A4 at size 10
    // The thin grey row between two hotels of a region: two rows down (an empty
    // row above it), or directly under the last row of the previous hotel.
    bool thinRowDirectlyBelow = false;
    // Column G and I5:L5 headings only when the call totals heading is wanted,
    // G4 then "CALLS"; bold E4:E5 and G5 left as is. Otherwise G4 "Total",
    // G5 "Calls" always, G5 centred and E4:G5 bold.
    bool callHeadingsOptional = false;
    int spacerRowsBelowData = 1;   // spacer shading ends this many rows below the last data row
    int closingRowBelowData = 2;   // the closing grey row
};

extern const FlashSheetStyle kFlashRep1Style;
extern const FlashSheetStyle kFlashRep2Style;

// The options the sheet reads. FlashRep2 writes the catering block always and
// group-only consumption headings.
struct FlashSheetOptions {
    StatusBoxes status;
    bool catering = false;
    bool transient = false;
    bool hidePoints = false;
    bool removeFormatting = false;
    bool callTotalsHeadingOff = true;
};

// Writes the sorted, totalled grid into the output's sheet; returns the last data row.
int writeFlashSheet(ExcelOutput& out, const FlashGrid& grid, const FlashPeriod& period, const FlashSheetOptions& o,
                    const FlashSheetStyle& style);

// "Definite", "Definite, Tentative", ... (words after "Definite" only behind it).
std::string statusText(const StatusBoxes& s);

}  // namespace reports::flash
