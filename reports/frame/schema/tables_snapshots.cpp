// The tables read and written by position: the accounting calendar and the
// three pace snapshots. Their columns are laid out so that positions.h holds:
// the SQL form leads with one column the xBase form lacks (AUTOID for ACCTCAL,
// SGUID for the snapshots); further named columns follow the value block.

#include "reports/frame/schema/positions.h"
#include "reports/frame/schema/table_lists.h"

namespace schema {

using namespace build;

namespace {

// These five leading columns are shared by the three snapshots. SGUID comes first and is the
// column only the SQL form has. Every later position is therefore one less in xBase: GROSS_NET in
// PACERMS stands at 5 in SQL and 4 in xBase.
void addSnapshotHead(std::vector<Column>& c) {
    c.push_back(sguid());
    c.push_back(text("LOCCODE", kLocCode));
    c.push_back(text("MONTH", 2));
    c.push_back(text("YEAR", 4));
    c.push_back(date("POSTED_ON"));
}

// Rooms become integers and Revenue a plain amount. Any other measure, which is Rate in kMeasures,
// becomes an amount with kRateDigits.
Column measureColumn(std::string name, PaceMeasure m) {
    if (m == PaceMeasure::Rooms) return integer(std::move(name));
    if (m == PaceMeasure::Revenue) return amount(std::move(name));
    return amount(std::move(name), kRateDigits);
}

// This is the order of the measures inside each month: rooms at offset 0, revenue 1, rate 2.
// positions_test pins these offsets, so reordering breaks it.
constexpr PaceMeasure kMeasures[] = {PaceMeasure::Rooms, PaceMeasure::Revenue, PaceMeasure::Rate};
constexpr CateringRevenue kCatering[] = {CateringRevenue::Food, CateringRevenue::Beverage,
                                         CateringRevenue::RoomRental, CateringRevenue::AudioVisual,
                                         CateringRevenue::Other};

// AUTOID first is the column the xBase form lacks, so ACCT_YR stands at 1 in SQL and 0 in xBase.
// Each period then adds a begin date followed by an end date.
Table acctCal() {
    Table t;
    t.name = "ACCTCAL";
    t.xbaseFile = "ACCTCAL.DBF";
    t.columns = {autoId(), text("ACCT_YR", 4)};
    for (int p = 1; p <= kAccountingPeriods; ++p) {
        t.columns.push_back(date(acctCalBeginColumn(p)));
        t.columns.push_back(date(acctCalEndColumn(p)));
    }
    return t;
}

Table paceRms() {
    Table t;
    t.name = "PACERMS";
    t.xbaseFile = "PACERMS.DBF";
    t.sqlKey = "SGUID";
    addSnapshotHead(t.columns);
    t.columns.push_back(text("GROSS_NET", 5));
    // The loops run status outermost, then month, then measure. A cell therefore lands at leading
    // columns + (status index × months + month − 1) × 3 + measure index. Changing the nesting
    // moves every cell.
    for (BookingStatus s : kBookingStatuses)
        for (int m = 1; m <= kPaceRmsMonths; ++m)
            for (PaceMeasure x : kMeasures) t.columns.push_back(measureColumn(paceRmsColumn(s, m, x), x));
    // AUTOID is placed after the value block, so it changes no value position.
    t.columns.push_back(autoId());
    return t;
}

Table paceRms2() {
    Table t;
    t.name = "PACERMS2";
    t.xbaseFile = "PACERMS2.DBF";
    t.sqlKey = "SGUID";
    addSnapshotHead(t.columns);
    t.columns.push_back(text("GROSS_NET", 5));
    t.columns.push_back(text("STATUS", 9));
    t.columns.push_back(text("CANCEL", 1));
    for (int m = 1; m <= kPaceRms2Months; ++m)
        for (PaceMeasure x : kMeasures) t.columns.push_back(measureColumn(paceRms2Column(m, x), x));
    t.columns.push_back(autoId());
    return t;
}

Table paceFb() {
    Table t;
    t.name = "PACEFB";
    t.xbaseFile = "PACEFB.DBF";
    t.sqlKey = "SGUID";
    addSnapshotHead(t.columns);
    t.columns.push_back(text("STATUS", 1));
    for (int m = 1; m <= kPaceFbMonths; ++m)
        for (CateringRevenue k : kCatering) t.columns.push_back(integer(paceFbColumn(m, k), 10));
    t.columns.push_back(text("REV_TYPE", 1));
    t.columns.push_back(autoId());
    return t;
}

}  // namespace

void addSnapshotTables(std::vector<Table>& out) {
    out.push_back(acctCal());
    out.push_back(paceRms());
    out.push_back(paceRms2());
    out.push_back(paceFb());
}

}  // namespace schema
