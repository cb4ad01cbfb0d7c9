/*
 * Builds the trace count lines over the selected hotels by reading each hotel's traces twice.
 * First the traces dated in the range are read to tally open and closed, then the same dataset is
 * reopened on the traces completed in the range to tally closed during. A TraceCounter is made per
 * hotel but shares one line vector and one key-to-position map with every other hotel, so a line
 * is found again by hotel code, sales id and, for the per-code report, trace code. A stable sort
 * by order key runs once after all hotels.
 */
#include "reports/calls/trace_counts.h"

#include <unordered_map>

namespace reports::calls {

namespace {

// FieldReader reads by position in these lists, so countDated takes the status from 2 and the
// completion date from 3.
constexpr TraceColumns kDatedColumns = {"SALES_ID", "TRACE_CODE", "STATUS", "COMP_DATE"};
constexpr TraceColumns kCompletedColumns = {"SALES_ID", "TRACE_CODE"};

class TraceCounter {
public:
    TraceCounter(TraceLineKey key, const TraceHotel& hotel, std::vector<TraceCountLine>& lines,
                 std::unordered_map<std::string, size_t>& index)
        : key_(key), hotel_(hotel), lines_(lines), index_(index) {}

    // Made only when the dated pass finds nothing. The completed pass can still add lines for the
    // hotel, as Zenith gets both an Ann Bell line and this one.
    void noTraces() {
        TraceCountLine& l = add(" ", " ");
        l.salesPerson = "No Traces";
        if (key_ == TraceLineKey::PersonAndCode) l.description = " ";
    }

    // Pass over the traces dated in the range.
    void countDated(ds::Dataset& traces) {
        FieldReader f(traces, kDatedColumns);
        for (traces.first(); !traces.eof(); traces.next()) {
            TraceCountLine& l = lineFor(f.value(0), f.value(1));
            const std::string status = f.text(2);
            if (status == "O") ++l.open;
            // Both a completion date and status "C" are needed; "X" counts as neither open nor
            // closed.
            if (!f.text(3).empty() && status == "C") ++l.closed;
        }
    }

    // Pass over the traces completed in the range.
    void countCompleted(ds::Dataset& traces) {
        FieldReader f(traces, kCompletedColumns);
        for (traces.first(); !traces.eof(); traces.next()) ++lineFor(f.value(0), f.value(1)).closedDuring;
    }

private:
    // The '\0' separators stop "A"+"BC" from matching "AB"+"C". The hotel code keeps hotels with
    // the same name apart. Without a trace code, all of one person's codes share a line.
    std::string key(const std::string& salesId, const std::string& traceCode) const {
        std::string k = hotel_.step.code + '\0' + salesId;
        if (key_ == TraceLineKey::PersonAndCode) k += '\0' + traceCode;
        return k;
    }

    TraceCountLine& add(const std::string& salesId, const std::string& traceCode) {
        TraceCountLine l;
        l.hotel = hotel_.step.name;
        l.hotelCode = hotel_.step.code;
        l.salesId = salesId;
        if (key_ == TraceLineKey::PersonAndCode) l.traceCode = traceCode;
        else l.region = hotel_.step.region;
        // try_emplace keeps the first position stored for a key and leaves it unchanged on a
        // repeat.
        index_.try_emplace(key(salesId, traceCode), lines_.size());
        lines_.push_back(std::move(l));
        return lines_.back();
    }

    // The first sight of a key makes a line and looks up the person's name and the code's
    // description once; each later trace with that key returns the same line.
    TraceCountLine& lineFor(const core::Value& salesIdValue, const core::Value& traceCodeValue) {
        const std::string salesId = traceKeyText(salesIdValue);
        const std::string traceCode = key_ == TraceLineKey::PersonAndCode ? traceKeyText(traceCodeValue) : "";
        auto it = index_.find(key(salesId, traceCode));
        if (it != index_.end()) return lines_[it->second];
        TraceCountLine& l = add(salesId, traceCode);
        l.salesPerson = salesPersonOf(hotel_.people, salesId);
        if (key_ == TraceLineKey::PersonAndCode) l.description = traceDescriptionOf(hotel_.codes, traceCode);
        return l;
    }

    TraceLineKey key_;
    const TraceHotel& hotel_;
    std::vector<TraceCountLine>& lines_;
    std::unordered_map<std::string, size_t>& index_;  // first line of each key, over all hotels
};

// The fields are joined without separators and compared as text, so region "10" sorts before "2".
std::string orderKey(const TraceCountLine& l, TraceLineKey key) {
    return (key == TraceLineKey::Person ? l.region : std::string()) + l.hotel + l.hotelCode + l.salesPerson;
}

}  // namespace

std::vector<TraceCountLine> gatherTraceCounts(UnitState& unit, const TraceOptions& o, TraceLineKey key) {
    requireDates(o.from, o.to, "trace statistics");
    std::vector<TraceCountLine> lines;
    std::unordered_map<std::string, size_t> index;
    const char* routine = key == TraceLineKey::PersonAndCode ? "TraceStats" : "TraceStats2";
    forEachTraceHotel(unit, routine, key == TraceLineKey::PersonAndCode, [&](TraceHotel& hotel) {
        TraceCounter counter(key, hotel, lines, index);
        reopen(hotel.traces, tracesDatedStatement(unit.SqlPrefix, o, kDatedColumns));
        // The check comes before the dated pass reads anything. The placeholder is therefore made
        // first, and the sort later decides where it falls among the hotel's lines.
        if (hotel.traces.isEmpty()) counter.noTraces();
        counter.countDated(hotel.traces);
        reopen(hotel.traces, tracesCompletedStatement(unit.SqlPrefix, o, kCompletedColumns));
        counter.countCompleted(hotel.traces);
    });
    // Sorting once at the end orders the lines as sorting after each hotel does.
    stableSortByKey(lines, [key](const TraceCountLine& l) { return orderKey(l, key); });
    return lines;
}

}  // namespace reports::calls
