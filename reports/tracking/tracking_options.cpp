/*
 * Reads the Tracking tab's controls into TrackingOptions, then builds from those options the SQL
 * condition on sales, the per-hotel condition, the xBase filter, the segment heading and the
 * accounts-per-hotel count. readTrackingOptions comes first, and the other functions take only its
 * result or its text, never the form.
 */
#include "reports/tracking/tracking_options.h"

#include "platform/core/text.h"
#include "reports/frame/report_form.h"

namespace reports::tracking {

TrackingOptions readTrackingOptions(const ReportForm& form) {
    TrackingOptions o;
    o.from = form.date("RzDateTimeEdit13");
    o.to = form.date("RzDateTimeEdit14");
    o.segment = form.text("RzButtonEdit1");
    o.segment2 = form.text("RzButtonEdit2");
    o.segmentType = form.text("Edit1");
    o.groupActuals = form.isTicked("CheckBox20");
    o.firstRateColumn = form.isTicked("CheckBox34");
    o.excludeGeneric = form.isTicked("CheckBox36");
    o.accountsText = form.text("Edit3");
    o.ranked = form.isTicked("RzRadioButton8");
    return o;
}

std::string salesSqlCondition(const TrackingOptions& o) {
    std::string where = SqlDateRange("\"date\"", o.range());
    if (!o.segment.empty()) where = SqlAnd(where, "segment = " + SqlLiteral(o.segment));
    if (!o.segmentType.empty()) where = SqlAnd(where, "seg_type = " + SqlLiteral(o.segmentType));
    return where;
}

std::string hotelCondition(const std::string& condition, bool multiProperty, const std::string& code) {
    return multiProperty ? SqlLocCodeFilter(condition, code) : condition;
}

std::string salesXbaseFilter(const TrackingOptions& o, bool multiProperty, const std::string& code) {
    std::string segments;
    // Both segments are joined with .or., and an empty one is skipped: with A and B given this
    // yields segment = A .or. segment = B, and with only B it yields segment = B.
    for (const std::string* s : {&o.segment, &o.segment2}) {
        if (s->empty()) continue;
        const std::string one = "segment = " + XbaseLiteral(*s);
        segments = segments.empty() ? one : segments + " .or. " + one;
    }
    // A segment type replaces the segment text outright instead of joining it, so once a type is
    // given neither segment filters.
    if (!o.segmentType.empty()) segments = "seg_type = " + XbaseLiteral(o.segmentType);
    std::string filter;
    auto add = [&](const std::string& piece) {
        // Each non-empty piece is wrapped in parentheses before joining, so an .or. list keeps its
        // grouping under .and.; an empty piece adds nothing.
        if (!piece.empty()) filter = XbaseAnd(filter, "(" + piece + ")");
    };
    add(XbaseDateRange("date", o.range()));  // empty dates leave the range open
    add(segments);
    if (multiProperty) add("loccode = " + XbaseLiteral(code));
    return filter;
}

std::string segmentHeading(const TrackingOptions& o) {
    // Only when both are empty; with one segment blank the text keeps the trailing blanks, e.g.
    // "Segment: A   ".
    if (o.segment.empty() && o.segment2.empty()) return "Segment: All Segments";
    return "Segment: " + o.segment + "   " + o.segment2;
}

std::optional<int> accountsPerHotel(const std::string& text) {
    int64_t n;
    // Surrounding blanks are ignored; non-numbers, negatives and values above one billion give
    // nullopt, so the cast below cannot overflow. For example " 25 " gives 25 and "-1" gives
    // nothing.
    if (!core::parseInt(core::trimmed(text), n) || n < 0 || n > 1'000'000'000) return std::nullopt;
    return static_cast<int>(n);
}

}  // namespace reports::tracking
