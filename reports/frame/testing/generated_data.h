#pragma once
// A generated sample set as the form tests' data folder: the hotel catalogue
// and hotels of both dialects, made on two threads.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/date.h"
#include "reports/frame/hotel_entry.h"
#include "tools/sample-data/demo.h"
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

// The demo installation, built once for a test suite in a fresh temporary
// folder `name` + the process id; returns its root (data/, program/, ...).
std::filesystem::path buildSuiteDemo(const std::string& name, const sample::DemoOptions& o);
// The session's settings from the demo's settings file: they map the folders
// its hotel list stores to the generated ones.
void useDemoSettings(const std::filesystem::path& demoRoot);
// The entries of a data folder's "HOTELS.DBF", as the forms read them.
std::vector<THotelEntry> storedHotelList(const std::filesystem::path& dataFolder);

}  // namespace reports::testing
