#pragma once
// The rows a month's snapshot adds to PACERMS, PACERMS2 and PACEFB, as inserts
// for one post. The head columns are set by name, the value block by position
// (schema/positions.h) against the columns the table itself reports, so the
// names of the value columns never matter.

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/sql/record_set.h"
#include "reports/pace/pace_snapshot_figures.h"

namespace reports::pace {

// A snapshot that cannot be written as it stands (an empty new key, a value
// beyond its column's range); nothing of it may be sent.
class SnapshotError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What every row of one hotel code's snapshot shares.
struct SnapshotHead {
    std::string code;
    SnapshotMonth key;
    std::function<std::string()> newGuid;  // an empty answer throws SnapshotError
};

// `fields`: the table's column names in stored order.
// Two rows: "GROSS", then "NET".
std::vector<sql::Change> paceRmsRows(const std::vector<std::string>& fields, const SnapshotHead& head,
                                     const RoomsFigures& figures);
// Twelve rows: gross then net by status, on the books ("N") then cancelled ("Y").
std::vector<sql::Change> paceRms2Rows(const std::vector<std::string>& fields, const SnapshotHead& head,
                                      const StatusFigures& figures);
// Six rows: revenue type "C" then "B", each by status; whole numbers, halves to
// even. A sum outside the 32-bit range throws SnapshotError.
std::vector<sql::Change> paceFbRows(const std::vector<std::string>& fields, const SnapshotHead& head,
                                    const CateringFigures& figures);

}  // namespace reports::pace
