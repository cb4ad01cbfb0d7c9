#pragma once
// A generated sample set as the form tests' data folder: the hotel catalogue
// and hotels of both dialects, made on two threads.

#include <cstdint>
#include <filesystem>

#include "platform/core/date.h"
#include "tools/sample-data/sample_set.h"

namespace reports::testing {

struct SampleData {
    uint64_t seed = 1;
    int hotels = 4;
    int rows = 200;         // sample::Scale::fromRows
    core::Date today;       // null: the real today
    bool sqlTwins = false;  // xBase hotels also get an SQL database of the same facts
};

sample::SampleSet generateSampleData(const std::filesystem::path& dataFolder, const SampleData& d);
// The report forms read their catalogue from `dataFolder` (MyGlobals::DataFolder).
void useDataFolder(const std::filesystem::path& dataFolder);

}  // namespace reports::testing
