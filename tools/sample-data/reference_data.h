#pragma once
// The fixed code lists of the generated data: call types (also the data
// folder's CALLCODE.DBF), segments and the other code tables.

#include <string>
#include <vector>

namespace sample {

struct CodeRow {
    std::string code;
    std::string description;
    double value = 0;         // points of a call type, price of a function type
    std::string extra;        // KEY_CODE of a call type, TYPE of a segment
};

const std::vector<CodeRow>& callTypes();   // SALE_CODE, SALE_DESC, POINTS, KEY_CODE
const std::vector<CodeRow>& segmentRows();  // SEGMENT, SEGNAME, TYPE ("G"/"I")
// Group segments of three characters, given to a share of the bookings apart
// from the draws over segmentRows().
const std::vector<CodeRow>& shortGroupSegments();
const std::vector<CodeRow>& traceCodes();
const std::vector<CodeRow>& lostCodes();
const std::vector<CodeRow>& origins();
const std::vector<CodeRow>& functionTypes();
const std::vector<CodeRow>& subSegments();
const std::vector<CodeRow>& parents();

}  // namespace sample
