#pragma once
// Hotels made for the tracking tests: a database's tables written in its
// dialect (an SQL database folder or a folder of xBase files) through the
// sample-data writers, and hotel list entries pointing at them.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "reports/frame/testing/report_fixture.h"
#include "reports/tracking/tracking_options.h"

namespace reports::tracking::testing {

namespace fs = std::filesystem;
using reports::testing::Row;

core::Date day(int y, int m, int d);

inline Row sale(const std::string& loc, const std::string& corp, const std::string& sid, int rooms, double rev,
                core::Date date = day(2024, 3, 10), const std::string& segment = "CORP",
                const std::string& type = "I") {
    return {{"LOCCODE", loc}, {"CORP_NO", corp},     {"SALES_ID", sid},  {"ROOMS", rooms},
            {"RMREV", rev},   {"DATE", date},        {"SEGMENT", segment}, {"SEG_TYPE", type}};
}
inline Row account(const std::string& corp, const std::string& name, const std::string& generic = "N",
                   const std::string& corp2 = "") {
    return {{"CORP_NO", corp}, {"CORP_NO2", corp2}, {"ACCT_NAME", name}, {"GENERIC", generic}, {"SEGMENT", "CORP"},
            {"SALES_ID", "AB"}, {"REFERREDBY", "ref " + name}};
}
inline Row night(const std::string& loc, int pickup, double rev, const std::string& status,
                 const std::string& cancel = "N", core::Date date = day(2024, 3, 10)) {
    return {{"LOCCODE", loc},       {"PICK_UP", pickup}, {"ACT_RM_REV", rev},
            {"STATUS", status},     {"CANCEL", cancel},  {"TRANS_DATE", date}};
}

struct DatabaseTables {
    std::vector<std::string> hotels;  // HOTELS2 codes
    std::string locType;              // LOCINFO's one row
    std::vector<Row> people, accounts, sales, nights;
    bool withSales = true;  // SALES.DBF written (xBase)
};

class TrackingFixture : public reports::testing::ReportFixture {
protected:
    TrackingFixture() : ReportFixture("trk") {}
    void SetUp() override;

    // Writes a database in its dialect; `name` names its folder.
    void addDatabase(const std::string& name, schema::Dialect d, const DatabaseTables& tables);
    // A hotel list entry on a database written by addDatabase.
    void listHotel(const std::string& code, const std::string& name, const std::string& region,
                   schema::Dialect d, const std::string& database);
    // A one-hotel database of the hotel's code, listed.
    void addHotel(const std::string& code, const std::string& name, schema::Dialect d, DatabaseTables tables,
                  const std::string& region = "1");
    void select(std::vector<std::string> codes) { unit.SelectedLocCodes = std::move(codes); }

    // A sheet written as a report writes it, then handed over.
    void writeSheet(const std::function<void(wb::Worksheet&)>& write);
    // A cell's value as text, and as a number.
    std::string text(int row, int col) { return lastSheet().cells(row, col).value().toString(); }
    double number(int row, int col) { return lastSheet().cells(row, col).value().toDouble(); }

    TrackingOptions options;
    core::FixedClock clock{day(2024, 4, 10)};
};

}  // namespace reports::tracking::testing
