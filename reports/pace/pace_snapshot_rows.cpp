/*
 * Builds the insert rows of the three snapshot tables from the summed figures. Each row starts as
 * a RowFill, which draws a new GUID and sets the shared head columns by name. The value columns
 * are then set by position, using the schema position functions against the table's own field
 * list. A bad name, a bad position or an out-of-range catering sum throws SnapshotError partway
 * through, so the caller never receives a partial vector.
 */
#include "reports/pace/pace_snapshot_rows.h"

#include <cstdint>
#include <limits>

#include "platform/core/text.h"

namespace reports::pace {

namespace {

using schema::BookingStatus;
using schema::PaceMeasure;
// Every position lookup below uses the SQL dialect's column layout.
constexpr schema::Dialect kSql = schema::Dialect::Sql;

// One insert being filled: head columns by name, values by position.
class RowFill {
public:
    // The GUID is checked before any column is set, so an empty one stops the row before it holds
    // any value.
    RowFill(const std::vector<std::string>& fields, const SnapshotHead& head) : fields_(fields) {
        std::string guid = head.newGuid();
        if (guid.empty()) throw SnapshotError("a new GUID came back empty");
        set("SGUID", guid);
        set("LOCCODE", head.code);
        set("MONTH", head.key.month);
        set("YEAR", head.key.year);
        set("POSTED_ON", head.key.postedOn);
    }

    // Names match the table's fields without regard to case, and the first match wins; a name the
    // table lacks throws rather than being skipped.
    void set(std::string_view name, core::Value v) {
        for (size_t i = 0; i < fields_.size(); ++i)
            if (core::equalsNoCase(fields_[i], name)) return at(static_cast<int>(i), std::move(v));
        throw SnapshotError("the table has no column " + std::string(name));
    }
    void at(int position, core::Value v) {
        if (position < 0 || static_cast<size_t>(position) >= fields_.size())
            throw SnapshotError("the table has no column at position " + std::to_string(position));
        // Field and value are pushed in step, so fields[i] always names values[i]; a position set
        // twice is pushed twice.
        change_.fields.push_back(fields_[static_cast<size_t>(position)]);
        change_.values.push_back(std::move(v));
    }
    // Moves the change out, so each fill yields exactly one row.
    sql::Change done() { return std::move(change_); }

private:
    // A reference, so the field list must outlive the fill; every fill here lives inside a call
    // that takes `fields`.
    const std::vector<std::string>& fields_;
    sql::Change change_;
};

// `position` maps a measure to a column for one fixed status and month, so the same three writes
// serve both room tables; rate is 0 when there are no rooms or no positive revenue.
template <class Position>
void setCell(RowFill& row, const RoomCell& cell, Position position) {
    row.at(position(PaceMeasure::Rooms), cell.rooms);
    row.at(position(PaceMeasure::Revenue), cell.revenue);
    row.at(position(PaceMeasure::Rate), cell.rate());
}

// Halves are rounded to even before the range check, so 2.5 becomes 2 and 3.5 becomes 4; the
// bounds are those of a 32-bit signed integer.
int64_t wholeNumber(double sum, const SnapshotHead& head) {
    const int64_t v = core::roundHalfEven(sum);
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        throw SnapshotError("the catering sum " + core::formatNumber(sum) + " of hotel code " + head.code +
                            " is beyond the range of PACEFB");
    return v;
}

}  // namespace

std::vector<sql::Change> paceRmsRows(const std::vector<std::string>& fields, const SnapshotHead& head,
                                     const RoomsFigures& figures) {
    std::vector<sql::Change> out;
    // One row per grid, gross first: each row carries every status and month of its grid.
    for (const auto& [grossNet, grid] : {std::pair{schema::codes::kGross, &figures.gross},
                                         std::pair{schema::codes::kNet, &figures.net}}) {
        RowFill row(fields, head);
        row.set("GROSS_NET", grossNet);
        for (BookingStatus s : schema::kBookingStatuses)
            for (int m = 1; m <= schema::kPaceRmsMonths; ++m)
                setCell(row, grid->at(s, m),
                        [&](PaceMeasure x) { return schema::paceRmsPosition(kSql, s, m, x); });
        out.push_back(row.done());
    }
    return out;
}

std::vector<sql::Change> paceRms2Rows(const std::vector<std::string>& fields, const SnapshotHead& head,
                                      const StatusFigures& figures) {
    std::vector<sql::Change> out;
    // The nesting fixes the row order: the cancel flag outermost, then gross/net, then status.
    // With three statuses that gives 2 × 2 × 3 = 12 rows.
    for (size_t cancelled : {0u, 1u})
        for (const auto& [grossNet, grid] : {std::pair{schema::codes::kGross, &figures.gross[cancelled]},
                                             std::pair{schema::codes::kNet, &figures.net[cancelled]}})
            for (BookingStatus s : schema::kBookingStatuses) {
                RowFill row(fields, head);
                row.set("GROSS_NET", grossNet);
                // STATUS takes the status word here, while PACEFB takes the status code.
                row.set("STATUS", schema::word(s));
                row.set("CANCEL", cancelled ? schema::codes::kYes : schema::codes::kNo);
                for (int m = 1; m <= schema::kPaceRms2Months; ++m)
                    setCell(row, grid->at(s, m), [&](PaceMeasure x) { return schema::paceRms2Position(kSql, m, x); });
                out.push_back(row.done());
            }
    return out;
}

std::vector<sql::Change> paceFbRows(const std::vector<std::string>& fields, const SnapshotHead& head,
                                    const CateringFigures& figures) {
    // This order must match the kinds order in DailyCateringRow::revenue, because cell index k is
    // written to the column of kKinds[k].
    constexpr schema::CateringRevenue kKinds[] = {schema::CateringRevenue::Food, schema::CateringRevenue::Beverage,
                                                  schema::CateringRevenue::RoomRental,
                                                  schema::CateringRevenue::AudioVisual, schema::CateringRevenue::Other};
    std::vector<sql::Change> out;
    for (size_t type = 0; type < kRevenueTypes.size(); ++type)
        for (BookingStatus s : schema::kBookingStatuses) {
            RowFill row(fields, head);
            row.set("STATUS", schema::code(s));
            row.set("REV_TYPE", kRevenueTypes[type]);
            for (int m = 1; m <= schema::kPaceFbMonths; ++m) {
                const CateringCell& cell = figures.byType[type].at(s, m);
                for (size_t k = 0; k < cell.size(); ++k)
                    row.at(schema::paceFbPosition(kSql, m, kKinds[k]), wholeNumber(cell[k], head));
            }
            out.push_back(row.done());
        }
    return out;
}

}  // namespace reports::pace
