#pragma once
// The trace counts of the trace statistics reports: per hotel, sales person and
// trace code (the detail report, code "4") or per hotel and sales person (the
// summary, code "5"):
//   open          traces dated in the range with status "O"
//   closed        traces dated in the range with status "C" and a completion date
//   closed during traces completed in the range, whatever their date or status

#include <cstdint>
#include <string>
#include <vector>

#include "reports/calls/trace_reading.h"

namespace reports::calls {

struct TraceCountLine {
    std::string hotel;
    std::string hotelCode;    // orders hotels of one name apart
    std::string salesId;      // three blanks for a null value
    std::string salesPerson;  // "No Traces" for a hotel without traces dated in the range
    std::string traceCode;    // by code only; three blanks for a null value
    std::string description;  // by code only
    std::string region;       // by person only
    int64_t open = 0;
    int64_t closed = 0;
    int64_t closedDuring = 0;
};

enum class TraceLineKey {
    PersonAndCode,  // hotel, sales id, trace code; ordered by hotel + code + sales person
    Person,         // hotel, sales id; ordered by region + hotel + code + sales person
};

// Counts the traces of the selected hotels. Lines
// with equal order keys keep the order in which they were made.
std::vector<TraceCountLine> gatherTraceCounts(UnitState& unit, const TraceOptions& o, TraceLineKey key);

}  // namespace reports::calls
