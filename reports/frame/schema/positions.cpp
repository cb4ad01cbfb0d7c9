/*
 * Turns a dialect, a period or month, and a measure or revenue kind into a 0-based column position
 * of ACCTCAL, PACERMS, PACERMS2 or PACEFB, and builds the matching column names. Each position
 * function first checks its period or month with checkRange, which throws std::out_of_range. It
 * then applies its xBase formula and adds shiftFor(d), so the SQL form sits one column to the
 * right. PaceMeasure and CateringRevenue are added as their enum values, so reordering either enum
 * moves the columns.
 */
#include "reports/frame/schema/positions.h"

#include <stdexcept>
#include <string>

namespace schema {

namespace {

// A PACERMS month of 25 throws "Pace month 25 is outside 1..24"; 0 and negative values are
// rejected the same way.
void checkRange(int value, int last, const char* what) {
    if (value < 1 || value > last)
        throw std::out_of_range(std::string(what) + " " + std::to_string(value) + " is outside 1.." +
                                std::to_string(last));
}

// Picks which 72-column status block of PACERMS to use; a value outside the three cases falls back
// to the definite block.
int statusIndex(BookingStatus s) {
    switch (s) {
        case BookingStatus::Definite: return 0;
        case BookingStatus::Tentative: return 1;
        case BookingStatus::Prospect: return 2;
    }
    return 0;
}

const char* measureSuffix(PaceMeasure m) {
    switch (m) {
        case PaceMeasure::Rooms: return "RMS_";
        case PaceMeasure::Revenue: return "REV_";
        case PaceMeasure::Rate: return "ADR_";
    }
    return "";
}

const char* cateringPrefix(CateringRevenue k) {
    switch (k) {
        case CateringRevenue::Food: return "FOOD_";
        case CateringRevenue::Beverage: return "BEV_";
        case CateringRevenue::RoomRental: return "RENT_";
        case CateringRevenue::AudioVisual: return "AV_";
        case CateringRevenue::Other: return "OTHER_";
    }
    return "";
}

}  // namespace

int shiftFor(Dialect d) { return d == Dialect::Sql ? kSqlLeadingShift : 0; }

// SQL: position 0 is the auto-increment column, 1 the year, 2i / 2i + 1 the
// begin and end of period i.
int acctCalYearPosition(Dialect d) { return shiftFor(d); }

int acctCalBeginPosition(Dialect d, int period) {
    checkRange(period, kAccountingPeriods, "Accounting period");
    // Period 1 begins at xBase position 1, right after ACCT_YR at 0, and period 12 begins at 23;
    // SQL adds one, giving 2 and 24.
    return 2 * period - 1 + shiftFor(d);
}

int acctCalEndPosition(Dialect d, int period) {
    checkRange(period, kAccountingPeriods, "Accounting period");
    // Period 12 ends at xBase 24, the last column of the block, and at 25 in SQL.
    return 2 * period + shiftFor(d);
}

// SQL: definite 3m+3.., tentative 3m+75.., prospect 3m+147.. (rooms, revenue, rate).
int paceRmsPosition(Dialect d, BookingStatus status, int month, PaceMeasure measure) {
    checkRange(month, kPaceRmsMonths, "Pace month");
    // Each status spans 3 × 24 = 72 columns: definite starts at offset 0, tentative at 72 and
    // prospect at 144.
    const int statusBlock = 3 * kPaceRmsMonths * statusIndex(status);
    // Definite rooms of month 1 sit at xBase 3+2+0+0 = 5, just past the five leading columns.
    // Tentative revenue of month 2 in SQL is 6+2+72+1+1 = 82.
    return 3 * month + 2 + statusBlock + static_cast<int>(measure) + shiftFor(d);
}

int paceRmsLeadingColumns(Dialect d) { return 5 + shiftFor(d); }

// SQL: 3m+5 rooms, 3m+6 revenue, 3m+7 rate.
int paceRms2Position(Dialect d, int month, PaceMeasure measure) {
    checkRange(month, kPaceRms2Months, "Pace month");
    // Month 1 rooms sit at xBase 7, just past the seven leading columns; month 60 rate sits at
    // 180+4+2 = 186.
    return 3 * month + 4 + static_cast<int>(measure) + shiftFor(d);
}

int paceRms2LeadingColumns(Dialect d) { return 7 + shiftFor(d); }

// SQL: 5m+1 .. 5m+5 food, beverage, room rental, audio-visual, other.
int paceFbPosition(Dialect d, int month, CateringRevenue kind) {
    checkRange(month, kPaceFbMonths, "Pace month");
    // Month 1 food is xBase 5, matching the five leading columns; month 24 other is 120+4 = 124.
    return 5 * month + static_cast<int>(kind) + shiftFor(d);
}

int paceFbLeadingColumns(Dialect d) { return 5 + shiftFor(d); }

std::string acctCalBeginColumn(int period) { return "BEGIN_" + std::to_string(period); }
std::string acctCalEndColumn(int period) { return "END_" + std::to_string(period); }

std::string paceRmsColumn(BookingStatus status, int month, PaceMeasure measure) {
    return std::string(code(status)) + "_" + measureSuffix(measure) + std::to_string(month);
}

std::string paceRms2Column(int month, PaceMeasure measure) {
    return measureSuffix(measure) + std::to_string(month);
}

std::string paceFbColumn(int month, CateringRevenue kind) {
    return cateringPrefix(kind) + std::to_string(month);
}

}  // namespace schema
