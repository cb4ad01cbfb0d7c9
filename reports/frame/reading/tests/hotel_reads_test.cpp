#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sqlite3.h>
#include <unistd.h>

#include "platform/core/testing/child_process.h"
#include "platform/sql/client_transport.h"
#include "platform/sql/database.h"
#include "platform/sql/query_service.h"
#include "platform/xbase/table.h"
#include "reports/frame/connect/hotel_failure.h"
#include "reports/frame/reading/hotel_reads.h"
#include "reports/frame/screen.h"

namespace reports {
namespace {

namespace fs = std::filesystem;

class HotelReads : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("hotel_reads_" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        hotel_.code = "BOS01";
        hotel_.name = "Boston";
    }
    void TearDown() override {
        fs::permissions(folder_, fs::perms::owner_all);
        fs::remove_all(folder_);
    }

    // `q` reads the hotel's database in `folder_` through the query service, as a report does.
    void readThroughService(sql::ClientConnectionPool& pool, sql::ClientQuery& q) {
        pool.setTransport(
            std::make_shared<sql::LocalTransport>(std::make_shared<sql::QueryService>(sql::fixedFolder(folder_))));
        q.setConnectionPool(&pool);
        q.setRequestDatabase("BOS01");
        hotel_.sqlPath = true;
        hotel_.folder = folder_.string();
    }

    // What the screen shows of a failed read: its text and its details.
    std::pair<std::string, std::string> shown(const std::function<void()>& read) {
        HeadlessScreen screen;
        try {
            readingHotel(hotel_, "the accounts", read);
            return {"read", ""};
        } catch (...) {
            screen.error(std::current_exception());
        }
        EXPECT_TRUE(screen.faults().empty()) << "an ordinary problem, not a fault of the program";
        return {screen.errors().at(0), screen.errorDetails().at(0)};
    }

    fs::path folder_;
    HotelStep hotel_;
};

// A statement the hotel's database refuses: the text says what failed, for
// which hotel and what to do; the statement is under the details only.
TEST_F(HotelReads, ARefusedStatementGoesToTheDetailsNotTheText) {
    {
        sql::Database db(folder_);
        db.createTable("ACCOUNTS", {{"FILE_CODE", ds::FieldType::String, 10}});
    }
    sql::ClientConnectionPool pool;
    sql::ClientQuery q;
    readThroughService(pool, q);
    const std::string statement = "#T 300000 select File_Code, Acct_name from ACCOUNTS";
    const auto [text, details] = shown([&] { reopen(q, statement); });
    EXPECT_EQ(text.rfind("Cannot read the accounts of hotel BOS01 (Boston): no such column: Acct_name", 0), 0u)
        << text;
    EXPECT_EQ(text.find("File_Code"), std::string::npos) << text;
    EXPECT_EQ(text.find("in statement"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string(". ") + std::string(kReportStatementRefused)), std::string::npos) << text;
    EXPECT_EQ(details, statement);
}

// Another program holds the table in a transaction for longer than the read
// may wait: one message says it is held and to try again, not that the
// hotel's database lacks a table or column.
TEST_F(HotelReads, ATableAnotherProgramHoldsIsToldAsHeld) {
    {
        sql::Database db(folder_);
        db.createTable("ACCOUNTS", {{"FILE_CODE", ds::FieldType::String, 10}});
    }
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open_v2((folder_ / "ACCOUNTS.va1").c_str(), &holder, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(holder);
    sql::ClientConnectionPool pool;
    sql::ClientQuery q;
    readThroughService(pool, q);
    // The reports' time-out is longer than a wait for another user (ten seconds).
    const auto [text, details] = shown([&] { reopen(q, "#T 300000 select File_Code from ACCOUNTS"); });
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_EQ(text.rfind("Cannot read the accounts of hotel BOS01 (Boston): Database ", 0), 0u) << text;
    for (const char* part : {"is being changed by another user", "Try again shortly."})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    EXPECT_EQ(text.find(kReportStatementRefused), std::string::npos) << text;
    EXPECT_EQ(text.find("lacks"), std::string::npos) << text;
}

// A hotel folder the user may not read: the text says so and what to do.
TEST_F(HotelReads, AnUnreadableHotelFolderAsksForAccessOrAnUntick) {
    xbase::Table::create(folder_, "HOTELS2.DBF", std::vector<xbase::FieldSpec>{{"LOCCODE", 'C', 5}});
    hotel_.xbasePath = true;
    hotel_.folder = folder_.string() + "/";
    fs::permissions(folder_, fs::perms::none);
    const auto said = core::testing::whereModesHold([&] {
        const auto [text, details] = shown([&] {
            xbase::Table t(hotel_.folder, "HOTELS2.DBF");
            t.open();
        });
        return text + (details.empty() ? "" : " [details: " + details + "]");
    });
    if (!said) GTEST_SKIP() << "no user here whom a folder's mode stops";
    EXPECT_EQ(*said, "Cannot read the accounts of hotel BOS01 (Boston): HOTELS2.DBF: cannot read folder '" +
                         hotel_.folder + "': Permission denied. Ask for read access to that folder, or untick the "
                         "hotel and run the report again.");
}

}  // namespace
}  // namespace reports
