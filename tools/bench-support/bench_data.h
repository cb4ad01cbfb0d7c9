#pragma once
// The data folders of the benchmarks: generated once, kept for the next run,
// every hotel ticked as a user ticks them all.

#include <filesystem>
#include <string>

#include "reports/frame/unit_state.h"
#include "tools/sample-data/sample_set.h"

namespace bench {

// Generates a sample set into `folder` unless it is there already; `what`
// says on the console what is being made ("50 hotels with 100000 calls each").
void prepareDataSet(const std::filesystem::path& folder, const sample::SetOptions& options, const std::string& what);

// Every hotel of the folder's HOTELS.DBF on `unit`, all ticked; with
// `callCodes`, every call type of CALLCODE.DBF ticked too.
void selectAllHotels(reports::UnitState& unit, const std::filesystem::path& folder, bool callCodes = false);

}  // namespace bench
