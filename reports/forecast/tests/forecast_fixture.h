#pragma once
// Hotel databases made for the forecast family's tests: the tables given,
// written in the hotel's dialect through the sample-data writers, and the
// hotels listed in the report form's hotel list.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/workbook/application.h"
#include "reports/frame/schema/schema.h"
#include "reports/frame/screen.h"
#include "reports/frame/unit_state.h"

namespace reports::forecast::testing {

namespace fs = std::filesystem;
using Row = std::map<std::string, core::Value>;
using Tables = std::map<std::string, std::vector<Row>>;  // rows by table name

core::Date day(int y, int m, int d);

class ForecastFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a database of the hotels `codes` (HOTELS2) with `tables` (each
    // written even when empty); returns its folder.
    fs::path writeDatabase(const std::string& name, schema::Dialect d, const std::vector<std::string>& codes,
                           const Tables& tables);
    void listHotel(const std::string& code, const std::string& name, schema::Dialect d, const fs::path& folder,
                   const std::string& region = "1");
    // A database of one hotel, listed.
    void addHotel(const std::string& code, const std::string& name, schema::Dialect d, const Tables& tables) {
        listHotel(code, name, d, writeDatabase(code, d, {code}, tables));
    }

    fs::path root;
    UnitState& unit = reportsUnit();
    HeadlessScreen screen;
    wb::Application app;

private:
    std::unique_ptr<ScreenOverride> installed_;
};

}  // namespace reports::forecast::testing
