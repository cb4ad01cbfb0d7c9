// Client queries against the query service, over every transport: the same
// statement gives the same rows and types whichever way it travels.

#include "platform/sql/client_query.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/core/testing/child_process.h"
#include "platform/sql/database.h"
#include "platform/sql/errors.h"
#include "platform/sql/post_spool.h"
#include "platform/sql/query_service.h"
#include "platform/sql/statement_text.h"
#include "platform/sql/tests/commit_interrupter.h"
#include "platform/sql/tests/hotel_fixture.h"
#include "platform/sql/tests/post_fixture.h"
#include "platform/sql/tests/service_fixture.h"
#include "platform/sql/tests/temp_folder.h"

namespace sql {
namespace {

using testing::ServiceFixture;
using testing::Way;

class ClientQueryTest : public ::testing::TestWithParam<Way> {
protected:
    void SetUp() override { pool.setTransport(service.transport(GetParam())); }

    std::unique_ptr<ClientQuery> query(const std::string& text, const std::string& database = "HOTEL1") {
        auto q = std::make_unique<ClientQuery>(&pool);
        q->setRequestDatabase(database);
        q->setQuery(text);
        return q;
    }
    std::string column(const std::string& text, const char* field) {
        auto q = query(text);
        q->open();
        std::string out;
        for (; !q->eof(); q->next()) out += q->fieldByName(field).asString() + ";";
        return out;
    }

    ServiceFixture service;
    ClientConnectionPool pool;
};

// A message about a client query names the table it writes or the tables its
// statement reads; the statement itself goes to no message.
TEST(ClientQueryNames, MessagesNameTablesNeverTheStatement) {
    struct Case {
        const char* statement;
        const char* table;  // the table it writes to; "" for none
        const char* named;
    };
    const Case cases[] = {
        {"Select * From USERS Order By LASTNAME", "USERS", "table USERS"},
        {"#T 300000 select * From SaleCall Where (\"date\" >= DATE '2024-03-01')", "", "table SaleCall"},
        {"select a.x from Account a join Contacts c on c.id = a.id where a.id in (select id from account)", "",
         "tables Account, Contacts"},
        {"SELECT Event_No into ##temp FROM Groups; Select * From DailyFB Where Event_no in (select Event_No from ##Temp)",
         "", "tables Groups, DailyFB"},
        {"select 1", "", ""},
        {"select 'unterminated from ACCOUNT", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        ClientQuery q;
        q.setQuery(c.statement);
        q.setTableName(c.table);
        EXPECT_EQ(q.displayName(), c.named);
        try {
            q.fieldByName("NOPE");
            ADD_FAILURE() << "found";
        } catch (const ds::DatasetError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Field 'NOPE' not found") +
                                                 (*c.named ? std::string(" (") + c.named + ")" : std::string()));
        }
    }
}

TEST_P(ClientQueryTest, RowsAndTypesMatchTheDatabase) {
    Database direct(service.databaseFolder("HOTEL1"));
    const char* statements[] = {
        "#T 300000 select * From SaleCall Where (\"date\" >= DATE '2024-03-01') AND (\"date\" <= DATE '2024-03-31')",
        "select * from ACCOUNT",
        "select * from USERS order by LASTNAME",
        "select * from DAILYFB",
        "select sales_id, count(*) as n, sum(autoid) / 2.0 as half from SaleCall group by sales_id",
        "select * from Groups where event_no = -1",
    };
    for (const char* text : statements) {
        SCOPED_TRACE(text);
        RecordSet expected = direct.query(text);
        auto q = query(text);
        q->open();
        ASSERT_EQ(q->fieldCount(), static_cast<int>(expected.fields.size()));
        for (size_t i = 0; i < expected.fields.size(); ++i) {
            EXPECT_EQ(q->fieldDefs()[i].name, expected.fields[i].name);
            EXPECT_EQ(q->fieldDefs()[i].type, expected.fields[i].type);
            EXPECT_EQ(q->fieldDefs()[i].size, expected.fields[i].size);
        }
        ASSERT_EQ(q->recordCount(), static_cast<int64_t>(expected.rows.size()));
        for (size_t r = 0; r < expected.rows.size(); ++r, q->next()) {
            auto want = expected.rows.row(r);
            for (size_t c = 0; c < want.size(); ++c) {
                Value got = q->value(static_cast<int>(c));
                EXPECT_EQ(got, want[c]) << "row " << r << " column " << expected.fields[c].name;
                EXPECT_EQ(got.variant().index(), want[c].variant().index());
            }
        }
        EXPECT_TRUE(q->eof());
    }
}

// Every kind of value a report reads arrives as it was stored, whichever way
// it travels, and reads the same in any order of fields and records.
TEST_P(ClientQueryTest, TypedValuesArriveUnchanged) {
    using ds::FieldType;
    const core::Date leapDay = core::Date::fromYmd(2024, 2, 29);
    const std::vector<std::vector<Value>> rows = {
        {int64_t{1}, Value(), Value(), Value(), Value(), Value(), Value(), Value()},
        {int64_t{2}, "", "", core::Date::fromYmd(1900, 1, 1), core::DateTime{leapDay, 0}, int64_t{0}, 0.0, false},
        // A memo longer than a block of stored rows is first made.
        {int64_t{3}, "Short", std::string(200'000, 'x') + "end", leapDay, core::DateTime{leapDay, 86'399'999},
         INT64_MIN, -1e300, true},
        // "Café Zürich €" in code page 1252: bytes that are not UTF-8 arrive untouched.
        {int64_t{4}, "Caf\xe9 Z\xfcrich \x80", "Stra\xdf" "e\r\nline two", core::Date::fromYmd(2099, 12, 31),
         core::DateTime{core::Date::fromYmd(1999, 12, 31), 45'296'789}, INT64_MAX, 0.1, true},
        {int64_t{5}, "  padded  ", "{10000000-0000-0000-0000-000000000001}", core::Date::fromYmd(1, 1, 1),
         core::DateTime{core::Date::fromYmd(2024, 6, 30), 1}, int64_t{-1}, 12345.678, false},
    };
    {
        Database db(service.databaseFolder("HOTEL1"));
        db.createTable("TYPED", {{"ID", FieldType::Integer},
                                 {"NAME", FieldType::String, 40},
                                 {"NOTES", FieldType::Memo},
                                 {"DAY", FieldType::Date},
                                 {"STAMP", FieldType::DateTime},
                                 {"N", FieldType::Integer},
                                 {"X", FieldType::Float},
                                 {"FLAG", FieldType::Boolean}});
        auto ins = db.inserter("TYPED");
        for (const auto& r : rows) ins.add(r);
        ins.commit();
    }
    auto q = query("select * from TYPED order by ID");
    q->open();
    ASSERT_EQ(q->recordCount(), static_cast<int64_t>(rows.size()));
    const int columns = q->fieldCount();
    auto expectRow = [&](size_t r, bool backwards) {
        for (int i = 0; i < columns; ++i) {
            const int c = backwards ? columns - 1 - i : i;
            const Value got = q->value(c);
            const Value& want = rows[r][static_cast<size_t>(c)];
            EXPECT_EQ(got, want) << "row " << r << " field " << q->fieldDefs()[static_cast<size_t>(c)].name;
            EXPECT_EQ(got.variant().index(), want.variant().index());
            EXPECT_EQ(q->view(c).toValue(), want) << "viewed, row " << r << " field " << c;
        }
    };
    for (size_t r = 0; r < rows.size(); ++r, q->next()) expectRow(r, false);
    EXPECT_TRUE(q->eof());
    q->last();
    for (size_t r = rows.size(); r-- > 0; q->prior()) expectRow(r, true);
    // A field read after another of a later position, then the row again whole.
    q->first();
    q->next();
    EXPECT_EQ(q->fieldByName("FLAG").value(), Value(false));
    EXPECT_EQ(q->fieldByName("NAME").value(), Value(""));
    expectRow(1, false);
}

TEST_P(ClientQueryTest, PostedChangesRoundTrip) {
    auto q = query("select * from USERS order by NAME");
    q->setTableName("USERS");
    q->setKeyFields("SGUID");
    q->setAutoResolveOnChange(true);
    q->open();
    q->edit();
    q->fieldByName("PASSWORD").setValue("secret");
    q->post();
    q->append();
    q->fieldByName("NAME").setValue("Dee New");
    q->fieldByName("SGUID").setValue("{10000000-0000-0000-0000-000000000009}");
    q->fieldByName("ADMIN").setValue(false);
    q->post();
    ASSERT_TRUE(q->locate("NAME", Value("Bob Basic")));
    q->remove();
    q->close();
    EXPECT_EQ(column("select * from USERS order by NAME", "NAME"), "Ann Admin;Cy Null;Dee New;");
    EXPECT_EQ(column("select * from USERS order by NAME", "PASSWORD"), "secret;pw3;;");

    // Without AutoResolveOnChange the changes go together, in one transaction.
    auto batch = query("select * from USERS order by NAME");
    batch->setTableName("users");
    batch->setKeyFields("SGUID");
    batch->open();
    batch->edit();
    batch->fieldByName("LASTNAME").setValue("Changed");
    batch->post();
    batch->append();
    batch->fieldByName("NAME").setValue("No Key");
    batch->fieldByName("SGUID").setValue("{10000000-0000-0000-0000-000000000001}");  // Ann's key again
    batch->post();
    batch->last();
    batch->edit();
    batch->fieldByName("NAME").setValue("Nobody");  // now two rows have that key
    batch->post();
    EXPECT_TRUE(batch->hasPendingChanges());
    EXPECT_THROW(batch->resolve(), SqlError);
    EXPECT_TRUE(batch->hasPendingChanges());
    EXPECT_EQ(column("select * from USERS order by NAME", "LASTNAME"), "Zeller;Miller;;");
}

TEST_P(ClientQueryTest, PostsOfSeveralTablesGoAllOrNothing) {
    const Change lastName{Change::Kind::Update, {"LASTNAME"}, {Value("Posted")},
                          {Value("{10000000-0000-0000-0000-000000000001}")}};
    auto account = [](int64_t id) {
        return Change{Change::Kind::Update, {"ACCT_NAME"}, {Value("Posted")}, {Value(id)}};
    };
    const std::string users = "select * from USERS order by NAME";
    const std::string accounts = "select * from ACCOUNT order by AUTOID";
    const std::string before = column(users, "LASTNAME") + column(accounts, "ACCT_NAME");
    try {
        postTables(&pool, "HOTEL1", {{"USERS", {"SGUID"}, {lastName}}, {"ACCOUNT", {"AUTOID"}, {account(99)}}});
        ADD_FAILURE() << "no error";
    } catch (const SqlError& e) {
        EXPECT_NE(std::string(e.what()).find("No row has the key '99' (table ACCOUNT)"), std::string::npos) << e.what();
    }
    EXPECT_EQ(column(users, "LASTNAME") + column(accounts, "ACCT_NAME"), before);

    auto keys = postTables(&pool, "HOTEL1",
                           {{"USERS", {"SGUID"}, {lastName}},
                            {"ACCOUNT", {"AUTOID"}, {account(1), {Change::Kind::Insert, {"FILE_CODE"}, {Value("A9")}, {}}}}});
    EXPECT_EQ(column(users, "LASTNAME"), "Posted;Adams;Miller;");
    EXPECT_EQ(column("select * from ACCOUNT where AUTOID = 1", "ACCT_NAME"), "Posted;");
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[1], (std::vector<std::vector<Value>>{{}, {Value(int64_t{3})}}));

    // Kept in a spool past its memory: the same, one table or several.
    const auto spooled = [&](std::vector<TablePost> posts) {
        PostSpool spool(16);
        for (const auto& p : posts) {
            spool.beginTable(p.table, p.keyFields);
            for (const auto& c : p.changes) spool.add(c);
        }
        postTables(&pool, "HOTEL1", spool);
    };
    auto spooledName = lastName;
    spooledName.values = {Value("Spooled")};
    const std::string posted = column(users, "LASTNAME") + column(accounts, "ACCT_NAME");
    EXPECT_THROW(spooled({{"USERS", {"SGUID"}, {spooledName}}, {"ACCOUNT", {"AUTOID"}, {account(99)}}}), SqlError);
    EXPECT_THROW(spooled({{"ACCOUNT", {"AUTOID"}, {account(1), account(99)}}}), SqlError);
    EXPECT_EQ(column(users, "LASTNAME") + column(accounts, "ACCT_NAME"), posted);
    spooled({{"ACCOUNT", {"AUTOID"}, {account(2)}}, {"USERS", {"SGUID"}, {spooledName}}});
    EXPECT_EQ(column(users, "LASTNAME"), "Spooled;Adams;Miller;");
    EXPECT_EQ(column("select * from ACCOUNT where AUTOID = 2", "ACCT_NAME"), "Posted;");
    spooled({{"ACCOUNT", {"AUTOID"}, {{Change::Kind::Update, {"ACCT_NAME"}, {Value("One")}, {Value(int64_t{1})}}}}});
    EXPECT_EQ(column("select * from ACCOUNT where AUTOID = 1", "ACCT_NAME"), "One;");
}

// A post over twelve tables that is saved, but whose second group cannot be
// written now (a full disk for its commits): whichever way it travels, the
// client is told the change is saved and why the rest waits, never that it
// failed; the next statement completes it, once.
TEST_P(ClientQueryTest, APostSavedButNotYetWrittenEverywhereComesBackAsSaved) {
    testing::makeTables(service.databaseFolder("HOTEL1"), 12);
    struct Ending {
        ~Ending() { testing::endGroupCommitFailures(); }
    } ending;
    testing::failGroupCommits(1, SQLITE_FULL);
    try {
        postTables(&pool, "HOTEL1", testing::changeEveryTable(12));
        ADD_FAILURE() << "told done";
    } catch (const CompletionPending& e) {
        for (const char* part : {"is saved, but written to 9 of its 12 tables so far",
                                 "the drive that holds the database is full", "Do not make the change again",
                                 "database 'HOTEL1'"})
            EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << part << "\n" << e.what();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "told it failed: " << e.what();
    }
    testing::endGroupCommitFailures();
    EXPECT_EQ(column("select V from T1 order by ID", "V") + column("select V from T9 order by ID", "V"),
              "after;new;after;new;");
}

TEST_P(ClientQueryTest, AutoIncrementKeyComesBackOnInsert) {
    auto q = query("select AUTOID, FILE_CODE, ACCT_NAME from ACCOUNT");
    q->setTableName("ACCOUNT");
    q->setKeyFields("AUTOID");
    q->setAutoResolveOnChange(true);
    q->open();
    q->append();
    q->fieldByName("FILE_CODE").setValue("A9");
    q->post();
    EXPECT_EQ(q->fieldByName("AUTOID").asInteger(), 3);
    q->edit();
    q->fieldByName("ACCT_NAME").setValue("Nine");
    q->post();
    EXPECT_EQ(column("select * from ACCOUNT where AUTOID = 3", "ACCT_NAME"), "Nine;");
}

// The message names server and database; the statement goes to the details,
// and a refusal's message does not end with it.
TEST_P(ClientQueryTest, FailuresNameServerAndDatabaseAndCarryTheStatement) {
    struct Case {
        const char* database;
        const char* statement;
        bool access;
    };
    const Case cases[] = {
        {"HOTEL1", "select nosuch from SaleCall", false},
        {"HOTEL1", "select * from NoTable", false},
        {"HOTEL1", "selec * from SaleCall", false},
        {"NOHOTEL", "select * from SaleCall", true},
        {"..", "select * from SaleCall", true},
        {"../HOTEL1", "select * from SaleCall", true},
        {"/etc", "select * from SaleCall", true},
        {"ESCAPE", "select * from SaleCall", true},  // a link out of the root
        {"", "select * from SaleCall", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.database) + ": " + c.statement);
        auto q = query(c.statement, c.database);
        try {
            q->open();
            ADD_FAILURE() << "opened";
        } catch (const SqlError& e) {
            std::string msg = e.what();
            EXPECT_EQ(dynamic_cast<const AccessError*>(&e) != nullptr, c.access) << msg;
            // A service of this program is named by its database alone.
            if (pool.serverName().empty()) EXPECT_EQ(msg.find("server"), std::string::npos) << msg;
            else EXPECT_NE(msg.find("(server " + pool.serverName() + ", "), std::string::npos) << msg;
            EXPECT_NE(msg.find(std::string("database '") + c.database + "'"), std::string::npos) << msg;
            EXPECT_EQ(e.statement(), c.statement);
            EXPECT_EQ(msg.find(c.statement), std::string::npos) << msg;
        }
        EXPECT_FALSE(q->active());
    }
}

// Each statement of a text is saved as it ends: a failure says which one
// failed, so the caller can tell the user what was saved before it.
TEST_P(ClientQueryTest, AFailedTextSaysWhichOfItsStatementsFailed) {
    struct Case {
        const char* text;
        int failed;
        const char* saved;  // ACCT_NAME of AUTOID 1 afterwards
    };
    const Case cases[] = {
        {"update ACCOUNT set ACCT_NAME = 'One' where AUTOID = 1; update NOSUCHTABLE set A = 1", 2, "One;"},
        {"update ACCOUNT set ACCT_NAME = ACCT_NAME || 'x' where AUTOID = 1;\n -- next\n update NOSUCHTABLE set A = 1;"
         " update ACCOUNT set ACCT_NAME = 'never' where AUTOID = 1",
         2, "Onex;"},
        {"update NOSUCHTABLE set A = 1; update ACCOUNT set ACCT_NAME = 'never' where AUTOID = 1", 1, "Onex;"},
        {"update NOSUCHTABLE set A = 1", 0, "Onex;"},  // one statement: nothing before it
        {"update ACCOUNT set ACCT_NAME = 'never'; select 'unterminated", 0, "Onex;"},  // refused as a whole
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            query(c.text)->execSql();
            ADD_FAILURE() << "ran";
        } catch (const SqlError& e) {
            EXPECT_EQ(e.failedStatement(), c.failed) << e.what();
            EXPECT_EQ(e.statement(), c.text);
            EXPECT_EQ(std::string(e.what()).find(" in statement"), std::string::npos) << e.what();
        }
        EXPECT_EQ(column("select ACCT_NAME from ACCOUNT where AUTOID = 1", "ACCT_NAME"), c.saved);
    }
}

// The answer carries one text: it still names the refused statement for a
// client that shows the text as it comes; ours takes it apart (above).
TEST(QueryServiceAnswer, ARefusalStillNamesItsStatementForOlderClients) {
    testing::TempFolder root;
    testing::writeHotelDatabase(root / "HOTEL1");
    const QueryService service(folderUnderRoot(root.path()));
    QueryRequest r;
    r.database = "HOTEL1";
    for (const char* statement : {"select nosuch from SaleCall", "delete from SaleCall where 1 = 0"}) {
        r.statement = statement;
        const QueryResponse answer = service.handle(r);
        EXPECT_EQ(answer.status, QueryResponse::Status::Failed) << statement;
        const std::string quote = statementQuote(statement);
        ASSERT_GE(answer.message.size(), quote.size()) << answer.message;
        EXPECT_EQ(answer.message.substr(answer.message.size() - quote.size()), quote);
        EXPECT_EQ(withoutStatementQuote(answer.message, statement) + quote, answer.message);
    }
    // Of a text of several, the failed statement by its number and start
    // (executed: opened as a query, it would be refused before its change ran).
    r.kind = QueryRequest::Kind::Execute;
    r.statement = "delete from SaleCall where 1 = 0;\n  select nosuch\n from SaleCall";
    const QueryResponse answer = service.handle(r);
    const std::string quote = " in statement 2 \"select nosuch from SaleCall\"";
    ASSERT_GE(answer.message.size(), quote.size()) << answer.message;
    EXPECT_EQ(answer.message.substr(answer.message.size() - quote.size()), quote);
    int failed = 0;
    EXPECT_EQ(withoutStatementQuote(answer.message, r.statement, &failed) + quote, answer.message);
    EXPECT_EQ(failed, 2);
}

// A served folder the server cannot list is no missing database: the client
// hears the reason and what to do, never the server's own path.
TEST(QueryServiceAnswer, AnUnlistableRootIsNamedAsSuchWithoutItsPath) {
    testing::TempFolder root;
    testing::writeHotelDatabase(root / "HOTEL1");
    std::filesystem::permissions(root.path(), std::filesystem::perms::owner_write | std::filesystem::perms::owner_exec);
    const auto said = core::testing::whereModesHold([&] {
        const QueryService service(folderUnderRoot(root.path()));
        QueryRequest r;
        r.database = "hotel1";  // another case: only a listing finds it
        r.statement = "select * from SaleCall";
        const QueryResponse answer = service.handle(r);
        return std::to_string(static_cast<int>(answer.status)) + "|" + answer.message;
    });
    std::filesystem::permissions(root.path(), std::filesystem::perms::owner_all);
    if (!said) GTEST_SKIP() << "no user here whom a folder's mode stops";
    EXPECT_EQ(*said, std::to_string(static_cast<int>(QueryResponse::Status::Failed)) +
                         "|Database 'hotel1' cannot be looked up: the server cannot list its database folder "
                         "(Permission denied). Ask the server's administrator to let the server read that folder.");
    EXPECT_EQ(said->find(root.path().string()), std::string::npos) << *said;
}

TEST_P(ClientQueryTest, TimeOutPrefixIsEnforced) {
    auto q = query("#T 200 with recursive c(n) as (select 1 union all select n + 1 from c where n < 1000000000) "
                   "select count(*) as n from c");
    EXPECT_THROW(q->open(), TimeoutError);
}

TEST_P(ClientQueryTest, OtherServicesAndMetadataAreRefused) {
    QueryRequest wrong;
    wrong.database = "HOTEL1";
    wrong.statement = "select 1";
    wrong.service = "OTHER_SERVICE";
    EXPECT_EQ(pool.send(wrong).status, QueryResponse::Status::Refused);
    wrong.service = kServiceName;
    wrong.version = "kbmMW_2.0";
    EXPECT_EQ(pool.send(wrong).status, QueryResponse::Status::Refused);
    QueryRequest meta;
    meta.database = "HOTEL1";
    meta.kind = QueryRequest::Kind::Metadata;
    EXPECT_EQ(pool.send(meta).status, QueryResponse::Status::Refused);
}

// A database name selects a folder, and the folder is told by what it is:
// any spelling of the name, and this program's own service over any path to
// the folder (a link, a path with "." in it), tell one identity; another
// folder another. A name the server does not serve is refused, as a statement's.
TEST_P(ClientQueryTest, TheFolderANameSelectsIsToldByWhatItIs) {
    const std::string served = databaseIdentity(&pool, "HOTEL1");
    EXPECT_EQ(databaseIdentity(&pool, "hotel1"), served);
    const std::filesystem::path folder = service.databaseFolder("HOTEL1");
    const std::filesystem::path link = folder.parent_path().parent_path() / ("link" + std::to_string(::getpid()));
    std::filesystem::create_directory_symlink(folder, link);
    for (const std::filesystem::path& path : {link, folder / "." / ".." / "HOTEL1"}) {
        ClientConnectionPool here(std::make_shared<LocalTransport>(std::make_shared<QueryService>(fixedFolder(path))));
        EXPECT_EQ(databaseIdentity(&here, "any name"), served) << path;
    }
    std::filesystem::remove(link);
    std::filesystem::create_directory(service.databaseFolder("HOTEL2"));
    EXPECT_NE(databaseIdentity(&pool, "HOTEL2"), served);
    EXPECT_THROW(databaseIdentity(&pool, "NOSUCH"), AccessError);
}

// A folder removed and made again often gets the removed one's inode; where
// the file system keeps birth times it tells a new identity all the same, in
// process and through the server.
TEST_P(ClientQueryTest, AFolderMadeAgainTellsANewIdentity) {
    const std::filesystem::path folder = service.databaseFolder("HOTEL2");
    struct statx seen {};
    std::filesystem::create_directory(folder);
    if (::statx(AT_FDCWD, folder.c_str(), 0, STATX_BTIME, &seen) != 0 || !(seen.stx_mask & STATX_BTIME))
        GTEST_SKIP() << "the file system here keeps no birth times";
    int sameInode = 0;
    for (int i = 0; i < 40 && sameInode < 3; ++i) {
        const std::string before = databaseIdentity(&pool, "HOTEL2");
        const uint64_t inode = seen.stx_ino;
        // Past the clock's tick the system stamps times with.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::filesystem::remove(folder);
        std::filesystem::create_directory(folder);
        ASSERT_EQ(::statx(AT_FDCWD, folder.c_str(), 0, STATX_BTIME, &seen), 0);
        if (seen.stx_ino == inode) ++sameInode;
        EXPECT_NE(databaseIdentity(&pool, "HOTEL2"), before) << "made again on inode " << inode;
    }
    if (sameInode == 0) GTEST_SKIP() << "no folder was made again on its removed one's inode here";
}

TEST_P(ClientQueryTest, ExecSqlChangesRowsAndOpenNeedsAResult) {
    auto q = query("Update Account Set Last_Call = NULL, Last_Rms = 0");
    EXPECT_EQ(q->execSql(), 2);
    EXPECT_EQ(column("select * from account", "LAST_RMS"), "0;0;");
    // The rows a change gives back are no rows it did not change.
    EXPECT_EQ(query("Update Account Set Last_Rms = 0 Returning AUTOID")->execSql(), 2);
    // Opened as a query, a change is refused before it runs, however it is
    // written: the engine says what a statement does, not its first word.
    for (const char* text : {"Update Account Set Last_Rms = 5",
                             "WITH k AS (SELECT 5 AS n) UPDATE Account SET Last_Rms = (SELECT n FROM k)",
                             "select 1; Update Account Set Last_Rms = 5",
                             "/* a note */ WITH k AS (SELECT 5 AS n) UPDATE Account SET Last_Rms = (SELECT n FROM k)"}) {
        SCOPED_TRACE(text);
        auto change = query(text);
        EXPECT_THROW(change->open(), SqlError);
        EXPECT_EQ(column("select * from account", "LAST_RMS"), "0;0;");
    }
}

// A text of several opened as a query changes nothing unless its last
// statement gives rows, as the engine says before any statement that changes
// a table runs; where it cannot say yet (that statement reads what the text
// makes), the text is refused before it changes anything. Either way the
// refusal names the last statement as the failed one and says that nothing
// was saved.
TEST_P(ClientQueryTest, ATextOpenedAsAQueryChangesNothingUnlessItGivesRows) {
    const struct {
        const char* text;
        const char* said;
    } refused[] = {
        {"Update Account Set Last_Rms = Last_Rms + 1 Where AUTOID = 1; Select AUTOID Into ##k From Account; "
         "Delete From ##k",
         "The text cannot be opened as a query: whether its last statement (statement 3, \"Delete From ##k\") gives "
         "rows cannot be told before statement 1 changes the database (no such table: ##k); nothing of it was changed"},
        {"Create Table T21 (ID integer); Insert Into T21 Values (1)",
         "The text cannot be opened as a query: whether its last statement (statement 2, \"Insert Into T21 Values "
         "(1)\") gives rows cannot be told before statement 1 changes the database (no such table: T21); nothing of "
         "it was changed"},
        {"Update Account Set Last_Rms = Last_Rms + 1; Delete From #fields",
         "The statement returns no result set: the text's last statement (statement 2, \"Delete From #fields\") "
         "gives no rows, so the text cannot be opened as a query; nothing of it was changed"},
        {"Update Account Set Last_Rms = Last_Rms + 1; Selec 1",
         "The text cannot be opened as a query: whether its last statement (statement 2, \"Selec 1\") gives rows "
         "cannot be told before statement 1 changes the database (near \"Selec\": syntax error); nothing of it was "
         "changed"},
        {"Update Account Set Last_Rms = Last_Rms + 1; Select Nosuch From Account",
         "The text cannot be opened as a query: whether its last statement (statement 2, \"Select Nosuch From "
         "Account\") gives rows cannot be told before statement 1 changes the database (no such column: Nosuch); "
         "nothing of it was changed"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.text);
        try {
            query(c.text)->open();
            ADD_FAILURE() << "opened";
        } catch (const SqlError& e) {
            EXPECT_EQ(std::string(e.what()).substr(0, std::strlen(c.said)), c.said);  // then the server and database
            // The statement that is wrong, after statements that changed nothing.
            EXPECT_EQ(e.failedStatement(), static_cast<int>(statementCount(c.text)));
            EXPECT_FALSE(e.changedBefore());
        }
        EXPECT_EQ(column("select * from account", "LAST_RMS"), "12;0;");
        EXPECT_THROW(column("select * from T21", "ID"), SqlError);
    }
    // A last statement judged to give rows, before the text runs or once what
    // it reads is made, lets the changes before it run.
    EXPECT_EQ(column("Update Account Set Last_Rms = 13 Where AUTOID = 1; Select * From Account", "LAST_RMS"), "13;0;");
    EXPECT_EQ(column("Select AUTOID Into ##k From Account; Update Account Set Last_Rms = 14 Where AUTOID = 1; "
                     "Select * From ##k",
                     "AUTOID"),
              "1;2;");
    EXPECT_EQ(column("select * from account", "LAST_RMS"), "14;0;");
}

// A table made from another's rows reads that table, as any statement reads
// the tables it names, whatever the text read before it.
TEST_P(ClientQueryTest, ATableMadeFromAnothersRowsReadsIt) {
    EXPECT_EQ(query("Create Table T9 As Select AUTOID, LAST_RMS From Account")->execSql(), 0);
    EXPECT_EQ(column("select * from T9 order by AUTOID", "LAST_RMS"),
              column("select * from Account order by AUTOID", "LAST_RMS"));
}

INSTANTIATE_TEST_SUITE_P(Ways, ClientQueryTest, ::testing::ValuesIn(testing::allWays()),
                         [](const auto& p) { return testing::wayName(p.param); });

}  // namespace
}  // namespace sql
