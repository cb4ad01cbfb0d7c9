#pragma once
// Hotels made for the call statistics tests: each hotel's tables written in
// its dialect (an SQL database folder or a folder of xBase files) through the
// sample-data writers, and listed in the first report form's hotel list.

#include <filesystem>
#include <string>
#include <vector>

#include "session/my_globals.h"
#include "platform/core/clock.h"
#include "reports/calls/call_stats_report.h"
#include "reports/frame/testing/report_fixture.h"

namespace reports::calls::testing {

namespace fs = std::filesystem;
using reports::testing::Row;
using reports::testing::writeTable;

inline Row goal(const std::string& sid, const std::string& hot, const std::string& code, double monthly,
                double points = 0) {
    return {{"SALES_ID", sid}, {"HOT_CODE", hot}, {"SALE_CODE", code}, {"GOAL", monthly}, {"POINTS", points}};
}
inline Row callType(const std::string& code, double points) {
    return {{"SALE_CODE", code}, {"SALE_DESC", "Type " + code}, {"POINTS", points}};
}
inline Row person(const std::string& sid, const std::string& first, const std::string& last) {
    return {{"SALES_ID", sid}, {"SFIRST", first}, {"SLAST", last}};
}
inline Row call(const std::string& sid, const std::string& type, core::Date day) {
    return {{"SALES_ID", sid}, {"CALL_TYPE", type}, {"DATE", day}, {"FILE_CODE", "F1"}};
}

struct HotelTables {
    std::vector<Row> goals, callTypes, people, calls;
    bool withCallTable = true;
};

// Every table of `tables` (and HOTELS2 naming the hotel) into the sink.
void writeHotelTables(sample::TableSink& sink, const std::string& code, const HotelTables& tables);

class CallsFixture : public reports::testing::ReportFixture {
protected:
    CallsFixture() : ReportFixture("calls") {}
    void SetUp() override;

    // Writes the hotel in its dialect and appends its entry to the hotel list.
    void addHotel(const std::string& code, const std::string& name, const std::string& region, schema::Dialect d,
                  const HotelTables& tables);
    // Appends a hotel list entry for folders made elsewhere.
    void listHotel(const std::string& code, const std::string& name, const std::string& region, schema::Dialect d,
                   const fs::path& xbaseFolder, const fs::path& sqlFolder);
    fs::path xbaseFolder(const std::string& code) const { return root / "hotels" / code; }
    fs::path sqlFolder(const std::string& code) const { return root / "databases" / code; }

    CallStatsResult gather(const GatherRules& rules, const std::string& routine, std::vector<std::string> codes);

    CallStatsOptions options;
    core::FixedClock clock{core::Date::fromYmd(2024, 4, 10)};
};

core::Date day(int y, int m, int d);

}  // namespace reports::calls::testing
