/*
 * Checks that the connection catalogue opens its LOGPATHCR rows in ALIASNAME order, positioned on
 * the first record, and that opening it leaves an ALIASNAME index on the table whether or not one
 * existed before. A second test checks that a folder without the tables raises DatasetError, and
 * that saleCodesPresent turns true once a SALECODE table exists.
 */
#include <gtest/gtest.h>

#include "app/connection_catalogue.h"
#include "app/tests/test_support.h"
#include "platform/sql/database.h"
#include "reports/frame/schema/local_tables.h"

using apptest::TempFolder;

namespace {

// Rows go in as ZED, ALP, MID, so alias order (Alpha, Mike, Zulu) differs from insertion order.
void writeCatalogue(const TempFolder& folder, bool withIndex) {
    sql::Database db(folder.path());
    db.createTable("LOGPATHCR", schema::local::logPathCr().fieldDefs(schema::Dialect::Sql));
    if (withIndex) db.createIndex("LOGPATHCR", "ALIASNAME", {"ALIASNAME"});
    auto ins = db.inserter("LOGPATHCR", {"DATABASE", "ALIASNAME", "PORT"});
    ins.add({"ZED", "Zulu Hotels", 80});
    ins.add({"ALP", "Alpha Inns", 81});
    ins.add({"MID", "Mike Lodges", 82});
    ins.commit();
}

std::vector<std::string> aliasNames(ds::Dataset& t) {
    std::vector<std::string> names;
    for (t.first(); !t.eof(); t.next()) names.push_back(t["ALIASNAME"].asString());
    return names;
}

}  // namespace

TEST(ConnectionCatalogue, OpensInApplicationNameOrderCreatingTheIndex) {
    // The check runs once with the index already present and once without; either way the index
    // must exist after opening.
    for (bool withIndex : {true, false}) {
        TempFolder folder;
        writeCatalogue(folder, withIndex);
        auto table = app::openConnectionCatalogue(folder.text());
        EXPECT_EQ(table->recNo(), 1);
        EXPECT_EQ(aliasNames(*table), (std::vector<std::string>{"Alpha Inns", "Mike Lodges", "Zulu Hotels"}));
        bool indexed = false;
        for (const auto& index : sql::Database(folder.path()).indexDefs("LOGPATHCR"))
            indexed = indexed || index.name == "ALIASNAME";
        EXPECT_TRUE(indexed) << withIndex;
    }
}

TEST(ConnectionCatalogue, MissingTablesAreErrors) {
    TempFolder folder;
    EXPECT_THROW(app::openConnectionCatalogue(folder.text()), ds::DatasetError);
    EXPECT_FALSE(app::saleCodesPresent(folder.text()));
    {
        sql::Database db(folder.path());
        db.createTable("SALECODE", {{"CALL_TYPE", ds::FieldType::String, 3}});
    }
    EXPECT_TRUE(app::saleCodesPresent(folder.text()));
    EXPECT_EQ(app::openSaleCodes(folder.text())->fieldDefs().size(), 1u);
}
