/*
 * Prepares benchmark data: it generates a sample set only when its folder is absent, and ticks
 * every hotel, and optionally every call code, on a report unit.
 */
#include "tools/bench-support/bench_data.h"

#include <iostream>

#include "platform/xbase/table.h"
#include "reports/frame/catalogue.h"

namespace bench {

void prepareDataSet(const std::filesystem::path& folder, const sample::SetOptions& options, const std::string& what) {
    // Only the folder's existence is checked, not its contents.
    if (std::filesystem::exists(folder)) return;
    std::cout << "Generating " << what << " in " << folder << " ...\n";
    const sample::SampleSet set = sample::generateSet(folder, options);
    std::cout << "Generated " << set.rows << " rows in " << set.seconds << " s\n";
}

void selectAllHotels(reports::UnitState& unit, const std::filesystem::path& folder, bool callCodes) {
    xbase::Table hotels(folder.string(), "HOTELS.DBF");
    hotels.open();
    unit.HotelList = reports::readHotelsDbf(hotels).entries;
    for (const reports::THotelEntry& e : unit.HotelList) unit.SelectedLocCodes.push_back(e.code());
    if (!callCodes) return;
    xbase::Table codes(folder.string(), "CALLCODE.DBF");
    codes.open();
    for (codes.first(); !codes.eof(); codes.next()) {
        // Each code and its description are pushed together, so the two lists stay index-aligned.
        unit.SelectedCallCodes.push_back(codes["SALE_CODE"].asString());
        unit.SelectedCallDescriptions.push_back(codes["SALE_DESC"].asString());
    }
}

}  // namespace bench
