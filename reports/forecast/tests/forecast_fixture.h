#pragma once
// Hotel databases made for the forecast family's tests: the tables given,
// written in the hotel's dialect, and the hotels listed in the report form's
// hotel list.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "reports/frame/testing/report_fixture.h"

namespace reports::forecast::testing {

namespace fs = std::filesystem;
using reports::testing::Row;
using Tables = std::map<std::string, std::vector<Row>>;  // rows by table name

core::Date day(int y, int m, int d);

class ForecastFixture : public reports::testing::ReportFixture {
protected:
    ForecastFixture() : ReportFixture("fc") {}

    // Writes a database of the hotels `codes` (HOTELS2) with `tables` (each
    // written even when empty); returns its folder.
    fs::path writeDatabase(const std::string& name, schema::Dialect d, const std::vector<std::string>& codes,
                           const Tables& tables);
    void listHotel(const std::string& code, const std::string& name, schema::Dialect d, const fs::path& folder);
    // A database of one hotel, listed.
    void addHotel(const std::string& code, const std::string& name, schema::Dialect d, const Tables& tables) {
        listHotel(code, name, d, writeDatabase(code, d, {code}, tables));
    }
};

}  // namespace reports::forecast::testing
