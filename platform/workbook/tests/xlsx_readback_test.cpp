// Saves a workbook shaped like the key-account report and reads the file back
// with an independent reader (python3-openpyxl, through read_xlsx.py).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>

#include "platform/workbook/application.h"

namespace wb {
namespace {

namespace fs = std::filesystem;

// Runs the reader on the file and maps each key=value line of its output, a later line overwriting
// an earlier one with the same key. Standard error is merged in, so a failing reader's message is
// a line without '=' and throws with all it printed.
std::map<std::string, std::string> readBack(const fs::path& file) {
    const std::string command =
        std::string(WORKBOOK_PYTHON3) + " '" + WORKBOOK_READER_SCRIPT + "' '" + file.string() + "' 2>&1";
    // pclose is the deleter, so the pipe is closed and the reader waited for on every way out,
    // including the throws below.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) throw std::runtime_error("cannot run " + command);
    std::string out;
    char buf[4096];
    while (size_t n = std::fread(buf, 1, sizeof buf, pipe.get())) out.append(buf, n);
    std::map<std::string, std::string> seen;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) throw std::runtime_error("the reader said: " + out);
        seen[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return seen;
}

// The key-account sheet: heading, one hotel row, one five-row account block.
void writeKeyAccountSheet(Application& app, Worksheet& s) {
    // C1 gets size 24 before the Arial block over A1:BD1000 is set; setting the block's font name
    // leaves C1's size and bold in place, read back as Arial, 24, bold.
    s.range("C1").setValue("Key Accounts");
    s.range("C1").font().setSize(24);
    s.range("C1:C4").font().setFontStyle("Bold");
    PageSetup& p = s.pageSetup();
    p.setOrientation(xl::Landscape);
    p.setPaperSize(xl::PaperLegal);
    p.setLeftMargin(0.25);
    p.setRightMargin(0.25);
    p.setTopMargin(0.5);
    p.setBottomMargin(0.5);
    p.setPrintTitleRows("$1:$5");
    p.setZoom(70);
    p.setPrintArea("A1:J14");
    app.activeWindow().setZoom(75);
    s.range("A1:BD1000").font().setName("Arial");
    s.range("A5:BD1000").font().setSize(8);
    s.range("A6:G6").font().setFontStyle("Bold");
    const char* heads[] = {"#", "Account Name", "", "YTD Totals", "LY YTD", "Variance", "Comments"};
    for (int c = 1; c <= 7; ++c) {
        s.cells(6, c).setValue(heads[c - 1]);
        s.cells(6, c).borderAround(xl::Continuous, xl::Thick, xl::Automatic, xl::Automatic);
    }
    const double widths[] = {6, 38, 25, 15, 15, 15, 54};
    for (int c = 1; c <= 7; ++c) s.cells(1, c).entireColumn().setColumnWidth(widths[c - 1]);
    s.range("I1").entireColumn().setHidden(true);
    // Rows 6 to 40 get a fixed height, so row 7 keeps 12.75 despite its 14-point text, while row
    // 1, never given one, grows for its 24-point heading.
    s.range("A6:CM40").entireRow().setRowHeight(12.75);

    Range shade = s.range("A7:J7");
    shade.interior().setColorIndex(30);
    shade.interior().setPattern(xl::Solid);
    shade.interior().setPatternColorIndex(xl::Automatic);
    // The name carries <, >, & and quotes, which the file must store escaped and give back
    // unchanged.
    s.range("A7").setValue("Hotel <A> & \"Sons\"");
    s.range("A7").font().setSize(14);
    s.range("A7").setHorizontalAlignment(xl::Left);

    s.cells(8, 1).setValue("1");
    s.cells(8, 2).setValue("Acme Travel");
    s.cells(8, 7).setValue("Quarterly review of the rate agreement.");
    s.cells(8, 2).setVerticalAlignment(xl::Top);
    s.cells(10, 4).setValue(12345.6);
    s.range("D10:F10").setNumberFormat("$#,##0");
    s.cells(11, 4).setValue(87.5);
    s.range("D11:F11").setNumberFormat("$#.00");
    s.cells(12, 4).setValue(0.1234);
    s.range("D12:F12").setNumberFormat("#.0%");
    // G8's wrap and medium borders are read back on G8, the top-left of its merged area.
    s.range("B8:B12").setMergeCells(true);
    s.range("G8:G12").setMergeCells(true);
    s.range("G8:G12").setWrapText(true);
    s.range("A8:G12").borderAround(1, 2, -4105, -4105);
    s.range("G8:G12").borders().setWeight(xl::Medium);
    s.range("F3:F5").setMergeCells(true);
    s.range("F5").setOrientation(90);
    // The reader reports this break, placed at row 13, as 12.
    s.addHPageBreak(s.cells(13, 1));
    s.range("A13").entireRow().setRowHeight(5);

    s.range("M20").setValue(3);
    s.range("R20").setValue(4);
    // M20 holds 3, R20 holds 4 and W20 is empty, so H20 comes to 7 and I20, dividing by the empty
    // W20, to #DIV/0!; the file must hold these values, not only the formulas.
    s.cells(20, 8).setFormula("=+M20+R20+W20");
    s.cells(20, 9).setFormula("=M20/W20");
    s.cells(21, 8).setValue(-2);
    s.cells(21, 8).font().setColor(xl::Red);
    // The typed-entry rules apply here: "01/15/24" becomes a date formatted mm/dd/yy, and the
    // leading apostrophe keeps "0123" a text.
    s.cells(22, 3).setValue("01/15/24");
    s.cells(22, 4).setValue("'0123");
    s.cells(22, 5).setValue(true);
    s.range("L6:L8").interior().setColorIndex(15);
    s.range("B7").select();
    app.activeWindow().setFreezePanes(true);
}

TEST(XlsxReadBack, AnIndependentReaderSeesWhatTheModelHolds) {
    Application app;
    Workbook& book = app.workbooks().add();
    // Key Accounts is active again once Sheet3 is gone, so writeKeyAccountSheet receives it, and
    // the window zoom and freeze it sets are stored with that sheet.
    book.sheets().item("Sheet1").setName("Key Accounts");
    Worksheet& national = book.sheets().item("Sheet2");
    national.activate();
    national.setName("National Accts");
    book.sheets().item(3).remove();
    book.sheets().item("Key Accounts").activate();
    writeKeyAccountSheet(app, app.activeSheet());
    // Activating National Accts last makes it the file's active sheet while the Key Accounts view
    // settings stay with Key Accounts.
    national.activate();
    national.range("A1").setValue("National");

    const fs::path file = fs::temp_directory_path() / ("readback-" + std::to_string(::getpid()) + ".xlsx");
    book.saveAs(file);
    const auto seen = readBack(file);
    // The file is removed before any check, so it goes even when one fails; setting KEEP_XLSX
    // keeps it for a look.
    if (!std::getenv("KEEP_XLSX")) fs::remove(file);

    // Z900 lies in both the Arial block A1:BD1000 and the 8-point block A5:BD1000, so it has a
    // font though never written; BE900 lies outside both and must have no entry.
    const std::map<std::string, std::string> expected = {
        {"sheets", "Key Accounts|National Accts"},
        {"active", "National Accts"},
        {"Key Accounts:orientation", "landscape"},
        {"Key Accounts:paper", "5"},
        {"Key Accounts:scale", "70"},
        {"Key Accounts:margins", "0.00347|0.00347|0.00694|0.00694"},
        {"Key Accounts:titles", "$1:$5"},
        {"Key Accounts:area", "$A$1:$J$14"},
        {"Key Accounts:breaks", "12"},
        {"Key Accounts:zoom", "75"},
        {"Key Accounts:freeze", "B7"},
        {"Key Accounts:merges", "B8:B12|F3:F5|G8:G12"},
        {"Key Accounts:col:B", "38.7109375|0"},
        {"Key Accounts:col:I", "0|1"},
        {"Key Accounts:row:6", "12.75|0"},
        {"Key Accounts:row:13", "5|0"},
        // A row left at the sheet's height grows to its title's font; one given a height keeps it.
        {"Key Accounts:row:1", "31.5|0"},
        {"Key Accounts:row:7", "12.75|0"},
        {"Key Accounts!C1:value", "Key Accounts"},
        {"Key Accounts!C1:font", "Arial|24|1|0|auto"},
        {"Key Accounts!A6:border", "thick:auto|thick:auto|thick:auto|thick:auto"},
        {"Key Accounts!A6:font", "Arial|8|1|0|auto"},
        {"Key Accounts!A7:value", "Hotel <A> & \"Sons\""},
        {"Key Accounts!A7:fill", "800000"},
        {"Key Accounts!J7:fill", "800000"},
        {"Key Accounts!A7:font", "Arial|14|0|0|auto"},
        {"Key Accounts!A7:align", "left|None|0|0"},
        {"Key Accounts!A8:value", "1"},
        {"Key Accounts!B8:align", "None|top|0|0"},
        {"Key Accounts!A8:border", "thin:auto|thin:auto|none|none"},
        {"Key Accounts!G8:border", "medium:auto|medium:auto|medium:auto|medium:auto"},
        {"Key Accounts!G8:align", "None|None|1|0"},
        {"Key Accounts!F3:align", "None|None|0|90"},
        {"Key Accounts!D10:value", "12345.6"},
        {"Key Accounts!D10:numfmt", "$#,##0"},
        {"Key Accounts!D11:numfmt", "$#.00"},
        {"Key Accounts!D12:numfmt", "#.0%"},
        {"Key Accounts!H20:formula", "=+M20+R20+W20"},
        {"Key Accounts!H20:value", "7"},
        {"Key Accounts!I20:value", "#DIV/0!"},
        {"Key Accounts!H21:font", "Arial|8|0|0|FF0000"},
        {"Key Accounts!C22:value", "2024-01-15 00:00:00"},
        {"Key Accounts!C22:numfmt", "mm/dd/yy"},
        {"Key Accounts!D22:value", "0123"},
        {"Key Accounts!E22:value", "TRUE"},
        {"Key Accounts!L7:fill", "C0C0C0"},
        {"National Accts!A1:value", "National"},
        {"National Accts!A1:font", "Calibri|11|0|0|auto"},
        // Formatted empty cells keep their format and font.
        {"Key Accounts!E10:numfmt", "$#,##0"},
        {"Key Accounts!E10:font", "Arial|8|0|0|auto"},
        {"Key Accounts!Z900:font", "Arial|8|0|0|auto"},
    };
    // Only the listed keys are checked; other keys the reader prints are ignored, except the one
    // for BE900 below.
    for (const auto& [key, value] : expected) {
        const auto it = seen.find(key);
        if (it == seen.end()) ADD_FAILURE() << key << " missing from the file";
        else EXPECT_EQ(it->second, value) << key;
    }
    // Outside every block nothing is written.
    EXPECT_EQ(seen.count("Key Accounts!BE900:font"), 0u);
}

}  // namespace
}  // namespace wb
