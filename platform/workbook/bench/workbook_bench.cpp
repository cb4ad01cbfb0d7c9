// Writes and saves (1) 200,000 cells, each with a value and a font or number
// format of its own, and (2) a 50-hotel call statistics sheet written the way
// the report writes it, and (3) a 157,000-row list of typed texts and numbers
// under column-wide formats, shaped like the new groups report; prints the
// times and cells per second.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/workbook/application.h"

namespace {

using Clock = std::chrono::steady_clock;

// Wall time by the steady clock, in seconds as a fraction.
double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// The rate divides the cell count by write and save time together.
void report(const char* what, long cells, double write, double save) {
    std::printf("%-34s %8ld cells  write %.3f s  save %.3f s  total %.3f s  %.0f cells/s\n", what, cells, write,
                save, write + save, cells / (write + save));
}

// 2000 rows by 100 columns, so 200,000 cells. CV is column 100, so the Arial font covers exactly
// the written block.
void twoHundredThousandCells(const std::filesystem::path& file) {
    const auto t0 = Clock::now();
    wb::Workbook book;
    wb::Worksheet& s = book.activeSheet();
    s.range("A1:CV2000").font().setName("Arial");
    const char* formats[] = {"#,##0_);[Red](#,##0)", "$#.00", "#.0%", "#,##0"};
    long cells = 0;
    for (int row = 1; row <= 2000; ++row) {
        for (int col = 1; col <= 100; ++col, ++cells) {
            wb::Range cell = s.cells(row, col);
            // Columns 1, 11, …, 91 get text. The others get (row*31+col*17)%2000-300 divided by 7,
            // which ranges from -300/7 to 1699/7.
            if (col % 10 == 1) cell.setValue("Hotel " + std::to_string(row % 50));
            else cell.setValue(double((row * 31 + col * 17) % 2000 - 300) / 7);
            // Text cells also pass through this switch. For example, row 1 column 2 falls to the
            // default and takes formats[3], "#,##0".
            switch (col % 4) {
                case 0: cell.font().setColor(wb::xl::Red); break;
                case 1: cell.font().setBold(true); break;
                default: cell.setNumberFormat(formats[(row + col) % 4]);
            }
        }
    }
    const double write = secondsSince(t0);
    const auto t1 = Clock::now();
    book.saveAs(file);
    report("200,000 formatted cells", cells, write, secondsSince(t1));
}

std::string col(int c) { return wb::columnName(c); }

// r starts at 5, so hotel h gets a grey separator row at 6+9h followed by 8 person rows. The last
// row is 455, giving 400 person rows of 91 cells each, 36,400 in all.
void callStatisticsSheet(const std::filesystem::path& file) {
    const auto t0 = Clock::now();
    wb::Workbook book;
    wb::Worksheet& s = book.activeSheet();
    s.range("A2").setValue("Sales Call Statistics");
    s.range("A2").font().setSize(12);
    s.range("A2:A4").font().setFontStyle("Bold");
    s.range("A2:CM4000").entireRow().setRowHeight(12.75);
    s.pageSetup().setOrientation(wb::xl::Landscape);
    s.pageSetup().setPaperSize(wb::xl::PaperLegal);
    s.range("A1:BD500").entireColumn().setColumnWidth(5);
    s.range("A1:CM4000").font().setName("Arial");
    s.range("A5:CM4000").font().setSize(8);
    s.range("A3:BD5").setHorizontalAlignment(wb::xl::Center);
    s.range("E6:DL4000").setHorizontalAlignment(wb::xl::Right);
    long cells = 0;
    int r = 5;
    for (int hotel = 0; hotel < 50; ++hotel) {
        ++r;
        // Both addresses lie on row r, so the range spans A through AT of that row.
        s.range("A" + std::to_string(r), "AT" + std::to_string(r)).entireRow().setRowHeight(8);
        s.range("A" + std::to_string(r), "AT" + std::to_string(r)).interior().setColorIndex(15);
        s.range("A" + std::to_string(r), "AT" + std::to_string(r)).interior().setPattern(1);
        for (int person = 0; person < 8; ++person) {
            ++r;
            const std::string row = std::to_string(r);
            s.cells(r, 1).setValue("Hotel " + std::to_string(hotel));
            s.cells(r, 3).setValue("SP" + std::to_string(person));
            s.cells(r, 4).setValue("Sales Person " + std::to_string(person));
            cells += 3;
            // Group k fills columns 5k+8 to 5k+11: calls, goal, ratio and variance. For k=1 that
            // is M to P, and for k=21 it is columns 113 to 116.
            for (int k = 1; k <= 21; ++k) {
                const int calls = (hotel + person + k) % 9, goal = (hotel * 3 + k) % 7;
                s.cells(r, 5 * k + 8).setValue(calls);
                s.cells(r, 5 * k + 9).setValue(goal);
                s.cells(r, 5 * k + 10).setValue(calls > 0 && goal > 0 ? double(calls) / goal : 0.0);
                wb::Range var = s.cells(r, 5 * k + 11);
                var.setValue(calls - goal);
                if (calls - goal < 0) var.font().setColor(wb::xl::Red);
                cells += 4;
            }
            std::string h = "=", i = "=", kf = "=";
            for (int k = 1; k <= 21; ++k) {
                h += "+" + col(5 * k + 8) + row;
                i += "+" + col(5 * k + 9) + row;
                kf += "+" + col(5 * k + 11) + row;
            }
            s.cells(r, 8).setFormula(h);
            s.cells(r, 9).setFormula(i);
            const double hv = s.cells(r, 8).value().toDouble(), iv = s.cells(r, 9).value().toDouble();
            if (hv > 0 && iv > 0) s.cells(r, 10).setValue(hv / iv);
            s.cells(r, 11).setFormula(kf);
            s.range("J" + row, "J" + row).setNumberFormat("#.0%");
            cells += 4;
        }
    }
    const double write = secondsSince(t0);
    const auto t1 = Clock::now();
    book.saveAs(file);
    report("50-hotel call statistics sheet", cells, write, secondsSince(t1));
}

// Ten values a row, most typed as text (names, dates, figures), under block
// formats that reach only the first 10,000 rows.
void groupListSheet(const std::filesystem::path& file) {
    // Rows run from 8 to 157007, and g=r%997 repeats the same 997 row patterns. The column formats
    // stop at row 10000, so most rows lie outside them.
    const auto t0 = Clock::now();
    wb::Workbook book;
    wb::Worksheet& s = book.activeSheet();
    s.range("A1", "BD1000").font().setName("Arial");
    s.range("A5", "BD1000").font().setSize(8);
    s.range("A2", "BD6").setHorizontalAlignment(wb::xl::Center);
    s.range("R5", "R10000").setNumberFormat("#,##0.00");
    s.range("S5", "S10000").setNumberFormat("#,##0_);[Red](#,##0)");
    s.range("Y5", "AE10000").setNumberFormat("#,##0_);[Red](#,##0)");
    long cells = 0;
    const int rows = 157000;
    for (int r = 8; r < 8 + rows; ++r) {
        const int g = r % 997;
        s.cells(r, 1).setValue("Hotel " + std::to_string(r / 3000));
        s.cells(r, 4).setValue("Sales Person " + std::to_string(g % 40));
        s.cells(r, 6).setValue("Account " + std::to_string(g));
        s.cells(r, 12).setValue("DEF");
        // Dates and some figures are passed as strings, so they are stored as text rather than
        // numbers.
        s.cells(r, 15).setValue(std::to_string(g % 12 + 1) + "/" + std::to_string(g % 28 + 1) + "/2026");
        s.cells(r, 17).setValue(std::to_string(g % 300));
        s.cells(r, 18).setValue(double(g) * 1.25);
        s.cells(r, 19).setValue(std::to_string(g * 37));
        s.cells(r, 21).setValue(double(g % 50));
        s.cells(r, 25).setValue(double(g * 3));
        cells += 10;
    }
    // Column E receives no values, yet it is left-aligned from row 6 down to 8+rows+50, which is
    // row 157058.
    s.range(s.cells(6, 5), s.cells(8 + rows + 50, 5)).setHorizontalAlignment(wb::xl::Left);
    const double write = secondsSince(t0);
    const auto t1 = Clock::now();
    book.saveAs(file);
    report("157,000-row group list", cells, write, secondsSince(t1));
}

}  // namespace

int main() {
    // A folder per process id keeps two runs at once from writing the same files. The files stay
    // in it after the run.
    const auto dir = std::filesystem::temp_directory_path() / ("workbook-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    twoHundredThousandCells(dir / "cells.xlsx");
    callStatisticsSheet(dir / "calls.xlsx");
    groupListSheet(dir / "groups.xlsx");
    std::printf("files in %s\n", dir.c_str());
    return 0;
}
