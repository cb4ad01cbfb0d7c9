#pragma once
// The pace workbook: title rows, one block per hotel (on the books, budget,
// same time last year, their variances, optional last-year actual and
// new-business rows, a grey bar), pages of two hotels of one region, an
// optional company page and the first page's heading row, written last.
//
// What differs between the reports is data: the sheet style (months, widths,
// zoom, font size, the last month column) and the run's texts and switches.
//
//   PaceSheet sheet{style, texts};
//   writePaceSheet(out.sheet(), sheet, hotels, &company);

#include <optional>
#include <string>
#include <vector>

#include "platform/core/date.h"
#include "platform/workbook/worksheet.h"
#include "reports/pace/pace_figures.h"

namespace reports::pace {

struct PaceSheetStyle {
    int months = 18;  // month columns from D
    int zoom = 83;
    double defaultWidth = 7, widthA = 22, widthB = 9, widthC = 7, monthWidth = 6;
    double fontSize = 7;
    // With "Sort By Hotel Name" ticked pages still hold two hotels (else: no page changes at all).
    bool breaksWhenSortedByName = true;
    // Title column of the first page and of the later pages' headings (G = 7).
    int titleColumn = 7, pageTitleColumn = 7;
    // Last column made bold on row 5 before the blocks, and of the later pages'
    // heading rows (0: the last month column); columns counted from A = 1.
    int firstHeadingBoldEnd = 26, pageHeadingEnd = 21, companyHeadingEnd = 0;
};

struct PaceSheetTexts {
    bool net = true;
    bool definitesOnly = false;
    bool showBudget = false;
    bool sortByName = false;  // CheckBox8
    std::vector<core::Date> monthStarts;  // headings of the month columns
    std::string onBooksNote;              // column A of the revenue row ("" none)
    std::string lastYearNote;             // column A of the last-year revenue row ("" none)
    bool lastYearNoteRight = true;        // else it keeps the general alignment
    std::string paceMonthLine;            // A3 of the first page ("" none)
    bool lastYearActualRows = false;
    std::string lastYearText;             // "2009" of "2009 Actual Rooms"
    bool newBusinessRows = false;
    std::string newBusinessRange;         // "From 3/1/2010 through 3/31/2010"
    // Company page: none, or the totals with (twelve-month) or without new business.
    enum class Company { None, Totals, TotalsWithNewBusiness } company = Company::None;
    std::string companyRange;             // new-business range on the company page ("" none)
    // Company budget rows only with "Show Budget", the rows below moved up 8 without.
    bool companyBudgetFollowsShowBudget = false;
    std::optional<bool> companyNet;       // net/gross line of the company page (unset: `net`)
    // A hotel's new-business totals stay empty where nothing was worked out:
    // the rate total without rooms and revenue, every total of an unread hotel.
    bool blankUnsetNewBusinessTotals = false;
};

struct PaceSheet {
    PaceSheetStyle style;
    PaceSheetTexts texts;
};

// The twelve-month sheets' style: widths 8, 11, 9, font 8, zoom 75, no page
// changes with "Sort By Hotel Name".
inline constexpr PaceSheetStyle kTwelveMonthStyle{12, 75, 8, 22, 11, 9, 8, 8, false};

// The texts every report takes from its tab's switches.
struct SheetSwitches {
    bool net = true, definitesOnly = false, showBudget = false, sortByName = false;
};
PaceSheetTexts sheetTexts(const SheetSwitches& s, std::vector<core::Date> monthStarts);
// "From " + from + " through " + to, both as short dates.
std::string rangeCaption(core::Date from, core::Date to);
// New-business rows in each block when both dates are set; the range also on the company page.
void addNewBusiness(PaceSheetTexts& t, core::Date from, core::Date to, bool rangeOnCompanyPage);

// "'Jan-10": the month of start + 16 days (a null start: the zero date's).
std::string monthHeading(core::Date start);
// The region's description in the session's region list by position; "Region " + the
// text when the list is empty or holds no such position.
std::string regionCaption(const std::string& region);

// Rows of one hotel block, from its first row (grey bar last).
int blockHeight(const PaceSheetTexts& t);

void writePaceSheet(wb::Worksheet& s, const PaceSheet& sheet, const std::vector<HotelPace>& hotels,
                    const CompanyPace* company);

}  // namespace reports::pace
