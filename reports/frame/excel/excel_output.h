#pragma once
// The spreadsheet start and release of every report, and the writing
// conventions the reports share (heading blocks, sheet set-up, red negatives,
// shading, page set-up).
//
//   reports::ExcelOutput out;                 // attach, show, new workbook, its active sheet
//   out.cell(2, 1).setValue("Sales Call Stat Report");
//   reports::SetNumber(out.cell(6, 4), -3, reports::MarkNegative::Red);
//   // leaving the scope hands the workbook to the user, also after an error

#include <string>
#include <string_view>

#include "platform/core/date.h"
#include "platform/workbook/application.h"

namespace reports {

// The automation locale id every start passes (accepted and ignored by the model).
inline constexpr int ExcelLcid = wb::xl::UserDefaultLcid;

// Number formats in use by the reports.
namespace numfmt {
inline constexpr const char* kWholeRedParens = "#,##0_);[Red](#,##0)";
inline constexpr const char* kTwoDecimalsRedParens = "#,##0.00_);[Red](#,##0.00)";
inline constexpr const char* kWhole = "#,##0";
inline constexpr const char* kDollars = "$#,##0";
inline constexpr const char* kDollarsRedParens = "$#,##0_);[Red]($#,##0)";
inline constexpr const char* kDollarCents = "$#.00";
inline constexpr const char* kCents = "#.00";
inline constexpr const char* kPercentOneDecimal = "#.0%";
inline constexpr const char* kPercentRedParens = "0.0%_);[Red](0.0%)";
inline constexpr const char* kDateTime = "mm/dd/yy hh:mm AM/PM";
}  // namespace numfmt

// OpenExcelSheet: the application (ExcelApp), made visible, a new workbook and
// its active sheet. The destructor releases the workbook to the user through the
// screen seam, so a report that fails part-way still shows what it wrote.
class ExcelOutput {
public:
    explicit ExcelOutput(wb::Application& app = wb::Application::shared());
    ~ExcelOutput();
    ExcelOutput(const ExcelOutput&) = delete;
    ExcelOutput& operator=(const ExcelOutput&) = delete;

    wb::Application& ExcelApp() const { return app_; }
    wb::Workbook& workbook() const { return *book_; }
    wb::Worksheet& sheet() const { return *sheet_; }
    // The sheet being written (multi-sheet reports switch it).
    void setSheet(wb::Worksheet& s) { sheet_ = &s; }

    wb::Range cell(int row, int column) const { return sheet_->cells(row, column); }
    wb::Range range(std::string_view a) const { return sheet_->range(a); }
    wb::Range range(std::string_view a, std::string_view b) const { return sheet_->range(a, b); }

    // Hands the workbook over now; later calls do nothing.
    void release();

private:
    wb::Application& app_;
    wb::Workbook* book_;
    wb::Worksheet* sheet_;
    bool released_ = false;
};

enum class MarkNegative { No, Red };
// A number as a number; with Red, a value below 0 turns the cell's font red.
void SetNumber(wb::Range cell, double value, MarkNegative mark = MarkNegative::No);
// A text from the database or the program: never a formula.
void SetText(wb::Range cell, std::string_view text);

void SetBold(wb::Range r);
void SetFont(wb::Range r, std::string_view name, double size);
void SetSize(wb::Range r, double size);
// Interior.ColorIndex (15 grey), Pattern solid, PatternColorIndex automatic.
void Shade(wb::Range r, int colorIndex = 15);
void SetColumnWidth(wb::Worksheet& s, std::string_view cellOfColumn, double width);
// Words across columns A to `lastColumn` of `row`, merged and wrapped, the row
// as high as they take in a small font; set the columns' widths first.
void WriteNoteRow(wb::Worksheet& s, int row, int lastColumn, std::string_view text);

// "Date Range: MM/DD/yy - MM/DD/yy".
std::string DateRangeHeading(core::Date from, core::Date to);
// "Run Date: " + today as a short date.
std::string RunDateHeading();

// The reports state margins in inches; the sheet keeps points (72 to the inch).
double InchesToPoints(double inches);
void SetMarginsInInches(wb::PageSetup& page, double left, double right, double top, double bottom);
// Margins left and right 0.25 in, top and bottom 0.5 in.
void SetListMargins(wb::PageSetup& page);

// The list reports' page set-up: landscape, margins 0.25 / 0.5, print titles,
// optional zoom (0 = leave) and paper size.
struct PageLayout {
    std::string printTitleRows;  // "$1:$5"
    int zoom = 0;
    int paperSize = wb::xl::PaperLetter;
    int orientation = wb::xl::Landscape;
};
void ApplyPageLayout(wb::Worksheet& s, const PageLayout& layout);

}  // namespace reports
