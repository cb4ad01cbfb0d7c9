/*
 * Gathers, for each selected hotel, room blocks, optional transient sales, sales-person names and
 * goals into a ConsumptionTable, then shows the rows in the form's grid and writes them to a
 * worksheet. HotelTables hides where a hotel keeps its data. SqlTables reruns one shared
 * ClientQuery per table with a statement built here. XbaseTables opens the DBF files in the hotel
 * folder with the matching filter text. readHotel fixes the order of the reads for one hotel, and
 * gatherConsumption loops over the hotels and picks the table kind from each hotel's connection.
 * The statement and filter builders keep the same conditions in both forms: date range, optional
 * status, uncancelled blocks and the location code on multi-property units.
 */
#include "reports/annual/consumption_report.h"

#include <memory>
#include <stdexcept>

#include "platform/core/files.h"
#include "platform/sql/client_query.h"
#include "platform/xbase/table.h"
#include "reports/annual/sheet_look.h"
#include "reports/frame/connect/hotel_connection.h"
#include "reports/frame/excel/excel_output.h"
#include "reports/frame/reading/hotel_reads.h"
#include "reports/frame/reports_forms.h"

namespace reports::annual {

namespace {

// Both column lists are only the head of a statement: the caller puts the SQL prefix in front and
// the condition text after, which is why each ends in a space.
constexpr const char* kBlockColumns =
    "select loccode, trans_date, rooms, est_rm_rev, wash_rms, net_rm_rev, pick_up, act_rm_rev, sales_id From DailyRm ";
constexpr const char* kSalesColumns =
    "select loccode, \"date\", rooms, rate, rmrev, sales_id, segment, seg_type From Sales ";

// One hotel's tables in its dialect; a table the hotel lacks gives nullptr.
class HotelTables {
public:
    // Virtual, so gatherConsumption's unique_ptr can delete a SqlTables or XbaseTables through the
    // base type.
    virtual ~HotelTables() = default;
    virtual schema::Dialect form() const = 0;
    virtual ds::Dataset* calendar() = 0;
    virtual ds::Dataset* blocks(const ConsumptionScope& s) = 0;
    virtual ds::Dataset* transient(const ConsumptionScope& s) = 0;
    virtual ds::Dataset* people() = 0;
    virtual ds::Dataset* goals(const std::string& year, const ConsumptionScope& s) = 0;
};

// There is one query per table kind, kept for the whole run: each hotel's SqlTables reopens the
// same objects, and all() hands the five to ConnectToHotel.
struct ConsumptionQueries {
    sql::ClientQuery qDailyRm, qAcctCal, qMastPer, qCGoals, qSales;
    std::vector<sql::ClientQuery*> all() { return {&qDailyRm, &qAcctCal, &qMastPer, &qCGoals, &qSales}; }
};

// Every method here returns a dataset, never nullptr, so readHotel's null checks only take effect
// with XbaseTables.
class SqlTables : public HotelTables {
public:
    SqlTables(ConsumptionQueries& q, const std::string& prefix) : q_(q), prefix_(prefix) {}
    schema::Dialect form() const override { return schema::Dialect::Sql; }
    ds::Dataset* calendar() override { return open(q_.qAcctCal, "Select * From ACCTCAL"); }
    ds::Dataset* blocks(const ConsumptionScope& s) override { return open(q_.qDailyRm, blockStatement(prefix_, s)); }
    ds::Dataset* transient(const ConsumptionScope& s) override {
        return open(q_.qSales, transientStatement(prefix_, s));
    }
    ds::Dataset* people() override { return open(q_.qMastPer, "Select * From Mastper"); }
    ds::Dataset* goals(const std::string& year, const ConsumptionScope& s) override {
        return open(q_.qCGoals, goalStatement(year, s));
    }

private:
    // Closing first lets the same query take a new statement for each hotel. The pointer returned
    // is the query itself, so it stays in use until the next call for the same table kind.
    ds::Dataset* open(sql::ClientQuery& q, std::string statement) {
        q.close();
        q.setQuery(std::move(statement));
        q.open();
        return &q;
    }
    ConsumptionQueries& q_;
    std::string prefix_;
};

// Each table kind has its own xbase::Table member, so calendar, blocks, sales, people and goals
// can stay open side by side while readHotel works through them.
class XbaseTables : public HotelTables {
public:
    explicit XbaseTables(std::string folder) : folder_(std::move(folder)) {}
    schema::Dialect form() const override { return schema::Dialect::Xbase; }
    ds::Dataset* calendar() override { return open(calendar_, "ACCTCAL.DBF", ""); }
    ds::Dataset* blocks(const ConsumptionScope& s) override {
        return open(blocks_, "DAILYRM.DBF", blockFilter(s), "DATE");
    }
    ds::Dataset* transient(const ConsumptionScope& s) override {
        return open(sales_, "SALES.DBF", transientFilter(s), "DATE");
    }
    ds::Dataset* people() override { return open(people_, "mastper.dbf", ""); }
    ds::Dataset* goals(const std::string& year, const ConsumptionScope& s) override {
        return open(goals_, "CGoals.DBF", goalFilter(year, s));
    }

private:
    ds::Dataset* open(xbase::Table& t, const char* file, const std::string& filter, const char* tag = nullptr) {
        // A missing file gives nullptr, which readHotel takes as "this hotel has no such table".
        if (!core::findOptionalNoCase(folder_, file)) return nullptr;
        t.setFolder(folder_);
        t.setTableName(file);
        t.setReadOnly(true);
        t.open();
        // Date order, as the SQL statements read.
        if (tag && t.hasIndexTag(tag)) t.setIndexName(tag);
        // The filter is set after the index tag. The calendar and people tables get an empty
        // filter text.
        t.setFilter(filter);
        return &t;
    }
    std::string folder_;
    xbase::Table calendar_, blocks_, sales_, people_, goals_;
};

// The order matters. The calendar fixes the month periods before the range is built. Blocks and
// transient sales append rows before names are set. Goals only reach sales ids already in the
// table. Totals and rates come last, over all months.
void readHotel(HotelTables& tables, const ConsumptionOptions& o, ConsumptionScope scope, ConsumptionTable& out) {
    const std::string year = yearText(o.year);
    Periods months = calendarMonths(o.year);
    if (ds::Dataset* cal = tables.calendar()) applyAccountingYear(*cal, tables.form(), year, months);
    // The scope is a copy, so each hotel gets its own range, from the start of period 1 to the end
    // of period kPeriods.
    scope.range = {months.start[1], months.end[kPeriods]};
    ds::Dataset* blocks = tables.blocks(scope);
    // The opening row takes the sales id of the first block in the ordered, filtered rows. With no
    // blocks table or no rows it keeps an empty id.
    std::string firstSalesId;
    if (blocks) {
        blocks->first();
        if (!blocks->eof()) firstSalesId = blocks->fieldByName("SALES_ID").asString();
    }
    out.addOpeningRow(firstSalesId);
    if (blocks) out.addBlocks(*blocks, months, o.net);
    // Transient sales are read only when the option is ticked and the hotel has the table.
    if (o.transient)
        if (ds::Dataset* sales = tables.transient(scope)) out.addTransient(*sales, months);
    // people() may give nullptr; nameRows still gives unnamed rows their sales id.
    out.nameRows(tables.people());
    if (ds::Dataset* goals = tables.goals(year, scope)) out.addGoals(*goals, o.goalSegment);
    out.totalAndRate();
}

// Called only when a restriction is set; None would otherwise fall into the definites-only branch.
std::string statusCondition(StatusRestriction s) {
    return s == StatusRestriction::NoProspects ? "status <> 'P'" : "status = 'D'";
}

}  // namespace

// The two check boxes give three cases. CheckBox4 ticked keeps status None whatever CheckBox3 is.
// CheckBox3 alone gives NoProspects. Neither gives DefinitesOnly.
ConsumptionOptions readConsumptionOptions(const ReportForm& f) {
    ConsumptionOptions o;
    o.year = f.value("RzSpinEdit7");
    o.net = f.isTicked("RzRadioButton26");
    const bool withoutPoints = f.isTicked("CheckBox3"), allCalls = f.isTicked("CheckBox4");
    if (withoutPoints && !allCalls) o.status = StatusRestriction::NoProspects;
    if (!withoutPoints && !allCalls) o.status = StatusRestriction::DefinitesOnly;
    o.goalSegment = f.text("RzButtonEditSegment");
    o.transient = f.isTicked("CheckBox6");
    return o;
}

// Example: NoProspects on a single-property unit gives the trans_date range AND status <> 'P' AND
// cancel <> 'Y', with no location condition. Ordering by location and date makes readHotel's first
// row the earliest block.
std::string blockStatement(const std::string& sqlPrefix, const ConsumptionScope& s) {
    std::string where = SqlDateRange("\"trans_date\"", s.range);
    if (s.status != StatusRestriction::None) where = SqlAnd(where, statusCondition(s.status));
    where = SqlAnd(where, "cancel <> 'Y'");
    if (s.multiProperty) where = SqlLocCodeFilter(where, s.code);
    return sqlPrefix + kBlockColumns + where + " Order By LOCCODE,\"TRANS_DATE\",CANCEL";
}

// Same conditions as blockStatement, written as xbase filter text. The date order comes from the
// DATE index tag, which XbaseTables sets when the table has it.
std::string blockFilter(const ConsumptionScope& s) {
    std::string filter = XbaseDateRange("trans_date", s.range);
    if (s.status != StatusRestriction::None) filter = XbaseAnd(filter, statusCondition(s.status));
    filter = XbaseAnd(filter, "cancel <> 'Y'");
    if (s.multiProperty) filter = XbaseLocCodeFilter(filter, s.code);
    return filter;
}

// Transient rows get no status or cancel condition, only the date range and, on multi-property
// units, the location code.
std::string transientStatement(const std::string& sqlPrefix, const ConsumptionScope& s) {
    std::string where = SqlDateRange("\"date\"", s.range);
    if (s.multiProperty) where = SqlLocCodeFilter(where, s.code);
    return sqlPrefix + kSalesColumns + where + " Order By LOCCODE,\"DATE\",SALES_ID";
}

std::string transientFilter(const ConsumptionScope& s) {
    std::string filter = XbaseDateRange("date", s.range);
    if (s.multiProperty) filter = XbaseLocCodeFilter(filter, s.code);
    return filter;
}

// Goals are picked by year alone, not by the date range; the condition is built up from an empty
// text through SqlAnd.
std::string goalStatement(const std::string& year, const ConsumptionScope& s) {
    std::string where = SqlAnd("", "\"Year\" = " + SqlLiteral(year));
    if (s.multiProperty) where = SqlLocCodeFilter(where, s.code);
    return "select * From CGoals " + where;
}

std::string goalFilter(const std::string& year, const ConsumptionScope& s) {
    std::string filter = "year = " + XbaseLiteral(year);
    if (s.multiProperty) filter = XbaseLocCodeFilter(filter, s.code);
    return filter;
}

// The session and the five queries live across the whole loop, so each hotel reuses them. A hotel
// whose step says not to process it adds no rows, not even an opening row.
ConsumptionTable gatherConsumption(UnitState& unit, const ConsumptionOptions& o, const Progress& progress) {
    ConsumptionTable table;
    HotelSession session;
    ConsumptionQueries queries;
    for (const std::string& code : unit.SelectedLocCodes) {
        if (progress) progress(code);
        const HotelStep hotel = ConnectToHotel(unit, session, "ConsumptionvsGoals", code, queries.all());
        if (!hotel.process) continue;
        table.beginHotel(hotel.name, hotel.region);
        // The range stays empty here; readHotel fills it from the hotel's month periods.
        ConsumptionScope scope{{}, o.status, unit.MultiProperty, hotel.code};
        readingHotel(hotel, "the consumption", [&] {
            std::unique_ptr<HotelTables> tables;
            // The table kind is chosen per hotel, so one run can mix SQL hotels and folder hotels.
            if (hotel.sqlPath) tables = std::make_unique<SqlTables>(queries, unit.SqlPrefix);
            else tables = std::make_unique<XbaseTables>(unit.HotelDataPath);
            readHotel(*tables, o, scope, table);
        });
    }
    return table;
}

// The heading and sheet formats are written even when the table has no rows.
void writeConsumptionSheet(wb::Worksheet& s, const ConsumptionTable& table, const ConsumptionOptions& o) {
    SetText(s.range("A1"), RunDateHeading());
    SetText(s.range("G1"), "Consumption by Sales Person vs Goals");
    SetText(s.range("G2"), o.net ? "Blocked Net Rooms" : "Blocked Gross Rooms");
    s.range("A2", "CM4000").entireRow().setRowHeight(12.75);
    FormatTitleBlock(s);
    PageLayout page;
    page.zoom = 83;
    ApplyPageLayout(s, page);
    FormatColumns(s, {"A1:AM4000", 7, 22, 9, 7, "A1:AZ4000", "A4:AZ4000", 7});
    s.range("D1", "U1").entireColumn().setColumnWidth(6);
    s.range("B4", "B4000").setHorizontalAlignment(wb::xl::Right);

    // The grid closes with the form, so the rows go into the workbook too.
    constexpr int kNamesRow = 6;
    if (table.rows().empty()) return;
    // Filling a local MemTable gives the same field names and value order as the grid: 212
    // columns, made of three texts, sixteen measures by thirteen places, and REGION.
    ds::MemTable rows;
    table.fill(rows);
    const auto& defs = rows.fieldDefs();
    for (size_t c = 0; c < defs.size(); ++c) SetText(s.cells(kNamesRow, static_cast<int>(c) + 1), defs[c].name);
    int r = kNamesRow + 1;
    for (const auto& values : rows.rows()) {
        for (size_t c = 0; c < values.size(); ++c) {
            wb::Range cell = s.cells(r, static_cast<int>(c) + 1);
            // String values become text cells and all others become numbers, so the rounded
            // whole-number measures are written as doubles.
            if (values[c].isString()) SetText(cell, values[c].toString());
            else SetNumber(cell, values[c].toDouble());
        }
        ++r;
    }
}

// The form's grid is filled before the workbook is written from the same table.
void ConsumptionvsGoals(TReports& form) {
    const ConsumptionOptions o = readConsumptionOptions(form);
    const ConsumptionTable table =
        gatherConsumption(form.unit(), o, [&form](const std::string& code) { form.setProgress("Label101", code); });
    ds::MemTable& grid = form.memTable("kbmMemTable3");
    table.fill(grid);
    form.showInGrid("DBGrid2", grid);
    ExcelOutput out;
    writeConsumptionSheet(out.sheet(), table, o);
}

}  // namespace reports::annual
