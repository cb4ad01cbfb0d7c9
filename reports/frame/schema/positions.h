#pragma once
// The tables read and written by column position: the accounting calendar
// ACCTCAL and the three pace snapshots PACERMS, PACERMS2 and PACEFB. The SQL
// form of each has one more leading column than the xBase form, so a column at
// xBase position p stands at SQL position p + 1. Positions are 0-based.
//
// Nothing outside this module spells one of these positions.

#include "reports/frame/schema/codes.h"
#include "reports/frame/schema/schema.h"

namespace schema {

// How many leading columns the SQL form has beyond the xBase form.
inline constexpr int kSqlLeadingShift = 1;
int shiftFor(Dialect d);  // 1 for SQL, 0 for xBase

// --- ACCTCAL: one row per accounting year, twelve periods with begin and end dates.
inline constexpr int kAccountingPeriods = 12;
int acctCalYearPosition(Dialect d);                 // ACCT_YR
int acctCalBeginPosition(Dialect d, int period);    // period 1..12
int acctCalEndPosition(Dialect d, int period);

// --- pace values of one cell
enum class PaceMeasure { Rooms, Revenue, Rate };

// --- PACERMS: months 1..24 (month 1 is the snapshot month) by booking status.
inline constexpr int kPaceRmsMonths = 24;
int paceRmsPosition(Dialect d, BookingStatus status, int month, PaceMeasure measure);
int paceRmsLeadingColumns(Dialect d);  // columns before the value block (6 SQL, 5 xBase)

// --- PACERMS2: one row per gross/net, status and cancel flag; months 1..60.
inline constexpr int kPaceRms2Months = 60;
int paceRms2Position(Dialect d, int month, PaceMeasure measure);
int paceRms2LeadingColumns(Dialect d);  // 8 SQL, 7 xBase

// --- PACEFB: catering revenue by month 1..24, five kinds, whole numbers.
enum class CateringRevenue { Food, Beverage, RoomRental, AudioVisual, Other };
inline constexpr int kCateringKinds = 5;
inline constexpr int kPaceFbMonths = 24;
int paceFbPosition(Dialect d, int month, CateringRevenue kind);
int paceFbLeadingColumns(Dialect d);  // 6 SQL, 5 xBase

// Column names of the value blocks (the names are free; positions bind).
std::string acctCalBeginColumn(int period);  // "BEGIN_1"
std::string acctCalEndColumn(int period);    // "END_1"
std::string paceRmsColumn(BookingStatus status, int month, PaceMeasure measure);  // "D_RMS_1"
std::string paceRms2Column(int month, PaceMeasure measure);                       // "RMS_1"
std::string paceFbColumn(int month, CateringRevenue kind);                        // "FOOD_1"

}  // namespace schema
