#include "platform/sql/database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <fstream>

#include "platform/core/testing/file_call_faults.h"
#include "platform/sql/errors.h"
#include "platform/sql/statement_text.h"
#include "platform/sql/tests/temp_folder.h"

namespace sql {
namespace {

using core::Date;
using core::DateTime;
using ds::FieldDef;
using ds::FieldType;
using testing::TempFolder;

std::vector<FieldDef> everyType() {
    return {{"ID", FieldType::AutoInc},     {"NAME", FieldType::String, 20}, {"NOTES", FieldType::Memo},
            {"DATA", FieldType::Blob},      {"QTY", FieldType::Integer},      {"RATE", FieldType::Float, 10, 2},
            {"PRICE", FieldType::Currency}, {"ACTIVE", FieldType::Boolean},   {"DAY", FieldType::Date},
            {"STAMP", FieldType::DateTime}, {"AT", FieldType::Time},          {"SGUID", FieldType::Guid},
            {"RATIO", FieldType::Float}};
}

TEST(Database, ValuesReadBackWithTheirDeclaredTypes) {
    TempFolder dir;
    Database db(dir.path());
    db.createTable("Typed", everyType());
    auto ins = db.inserter("TYPED", {"NAME", "NOTES", "DATA", "QTY", "RATE", "PRICE", "ACTIVE", "DAY", "STAMP", "AT",
                                     "SGUID", "RATIO"});
    const std::vector<Value> row = {"Smith",  "007\nsecond line", std::string("a\0b", 3), int64_t{42}, 12.25, 19.0,
                                    true,     Date::fromYmd(2024, 2, 29),
                                    DateTime::fromYmdHms(2024, 3, 1, 13, 45, 7, 250),
                                    DateTime{Date::fromSerial(0), 8 * 3600 * 1000},
                                    "{00000000-0000-0000-0000-0000000000AB}", 0.1};
    ins.add(row);
    ins.add(std::vector<Value>(row.size()));
    ins.commit();

    RecordSet rs = db.query("select * from typed order by ID");
    ASSERT_EQ(rs.fields.size(), everyType().size());
    for (size_t i = 0; i < rs.fields.size(); ++i) {
        SCOPED_TRACE(everyType()[i].name);
        EXPECT_EQ(rs.fields[i].name, everyType()[i].name);
        EXPECT_EQ(rs.fields[i].type, everyType()[i].type);
    }
    EXPECT_EQ(rs.fields[1].size, 20);
    EXPECT_EQ(rs.fields[5].decimals, 2);
    ASSERT_EQ(rs.rows.size(), 2u);
    auto first = rs.rows.row(0);
    EXPECT_EQ(first[0], Value(int64_t{1}));
    for (size_t i = 0; i < row.size(); ++i) {
        SCOPED_TRACE(rs.fields[i + 1].name);
        EXPECT_EQ(first[i + 1], row[i]);
    }
    auto second = rs.rows.row(1);
    EXPECT_EQ(second[0], Value(int64_t{2}));
    for (size_t i = 1; i < second.size(); ++i) EXPECT_TRUE(second[i].isNull()) << rs.fields[i].name;

    // An empty result still carries its columns and types.
    RecordSet none = db.query("select NAME, DAY, QTY from TYPED where QTY > 1000");
    EXPECT_EQ(none.rows.size(), 0u);
    ASSERT_EQ(none.fields.size(), 3u);
    EXPECT_EQ(none.fields[1].type, FieldType::Date);
    EXPECT_EQ(none.fields[2].type, FieldType::Integer);
}

TEST(Database, TableNamesIgnoreCase) {
    TempFolder dir;
    {
        Database db(dir.path());
        db.createTable("CGOALS", {{"SALES_ID", FieldType::String, 3}});
        db.execute("insert into cgoals (sales_id) values ('ABC')");
    }
    std::filesystem::rename(dir / "CGOALS.va1", dir / "cgoals.VA1");
    Database db(dir.path());
    EXPECT_TRUE(db.tableExists("CGoals"));
    EXPECT_EQ(db.tableNames(), std::vector<std::string>{"cgoals"});
    EXPECT_EQ(db.query("select * From CGoals ").rows.size(), 1u);
    EXPECT_THROW(db.createTable("CGoals", {{"X", FieldType::Integer}}), SqlError);
}

TEST(Database, CreateIndexDropAndErrors) {
    TempFolder dir;
    Database db(dir.path());
    db.execute("create table LOGPATHCR (DATABASE varchar(20), ALIASNAME varchar(40), PORT integer)");
    db.execute("Create Index ALIASNAME on LOGPATHCR (ALIASNAME)");
    db.createIndex("logpathcr", "BYPORT", {"PORT", "DATABASE"}, true);
    auto idx = db.indexDefs("LogPathCR");
    ASSERT_EQ(idx.size(), 2u);
    EXPECT_EQ(idx[0].name, "ALIASNAME");
    EXPECT_EQ(idx[1].fields, (std::vector<std::string>{"PORT", "DATABASE"}));
    EXPECT_TRUE(idx[1].unique);
    db.execute("drop index BYPORT");
    EXPECT_EQ(db.indexDefs("LOGPATHCR").size(), 1u);

    try {
        db.query("select * from NoSuchTable where x = 1");
        FAIL();
    } catch (const SqlError& e) {
        // The statement goes with the error, apart from its message.
        EXPECT_NE(std::string(e.what()).find("NoSuchTable"), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).find("select * from NoSuchTable"), std::string::npos) << e.what();
        EXPECT_EQ(e.statement(), "select * from NoSuchTable where x = 1");
    }
    // A double-quoted name that matches no column is an error, never a string.
    EXPECT_THROW(db.query("select * from LOGPATHCR where ALIASNAME = \"Alpha\""), SqlError);

    db.execute("DROP TABLE LogPathCR");
    EXPECT_FALSE(std::filesystem::exists(dir / "LOGPATHCR.va1"));
    EXPECT_NO_THROW(db.execute("drop table if exists LOGPATHCR"));
    // A failed CREATE TABLE leaves no file behind.
    EXPECT_THROW(db.execute("create table Broken (a integer, a integer)"), SqlError);
    EXPECT_FALSE(db.tableExists("Broken"));
}

class PostedChanges : public ::testing::Test {
protected:
    void SetUp() override {
        db.createTable("USERS", {{"AUTOID", FieldType::AutoInc},
                                 {"NAME", FieldType::String, 30},
                                 {"SGUID", FieldType::Guid}});
        auto ins = db.inserter("USERS", {"NAME", "SGUID"});
        ins.add({"Ann", "{A}"});
        ins.add({"Bob", "{B}"});
        ins.add({"Twin 1", "{T}"});
        ins.add({"Twin 2", "{T}"});
        ins.add({"Blank", ""});
        ins.commit();
    }
    std::string names() {
        std::string out;
        RecordSet rs = db.query("select NAME from USERS order by AUTOID");
        for (size_t i = 0; i < rs.rows.size(); ++i) out += rs.rows.value(i, 0).toString() + ";";
        return out;
    }
    static Change update(Value key, std::string name) {
        return {Change::Kind::Update, {"NAME"}, {Value(std::move(name))}, {std::move(key)}};
    }
    TempFolder dir;
    Database db{dir.path()};
};

TEST_F(PostedChanges, ApplyInOneTransactionAndReturnInsertedKeys) {
    auto keys = db.applyChanges("users", {"SGUID"},
                                {update("{A}", "Anna"),
                                 {Change::Kind::Delete, {}, {}, {Value("{B}")}},
                                 {Change::Kind::Insert, {"NAME", "SGUID"}, {Value("Cy"), Value("{C}")}, {}}});
    EXPECT_EQ(names(), "Anna;Twin 1;Twin 2;Blank;Cy;");
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[2], std::vector<Value>{Value("{C}")});
    auto byId = db.applyChanges("USERS", {"AUTOID"}, {{Change::Kind::Insert, {"NAME"}, {Value("Di")}, {}}});
    EXPECT_EQ(byId[0], std::vector<Value>{Value(int64_t{7})});
}

TEST_F(PostedChanges, RefusedPostsChangeNothing) {
    const std::string before = names();
    const std::vector<Change> bad[] = {
        {update("{A}", "Anna"), update("{T}", "Twins")},                  // key matches two rows
        {update("{A}", "Anna"), update("", "Nobody")},                    // empty key
        {update("{A}", "Anna"), update(Value(), "Nobody")},               // null key
        {update("{A}", "Anna"), update("{Z}", "Nobody")},                 // no such row
        {update("{A}", "Anna"), {Change::Kind::Update, {"NOPE"}, {Value(1)}, {Value("{B}")}}},  // unknown field
    };
    for (const auto& post : bad) {
        EXPECT_THROW(db.applyChanges("USERS", {"SGUID"}, post), SqlError);
        EXPECT_EQ(names(), before);
    }
    EXPECT_THROW(db.applyChanges("USERS", {"NOKEY"}, {update("{A}", "x")}), SqlError);
    EXPECT_THROW(db.applyChanges("NOTABLE", {"SGUID"}, {update("{A}", "x")}), SqlError);
}

TEST_F(PostedChanges, PostsOfSeveralTablesApplyAllOrNothing) {
    // More tables than one engine connection attaches, to cover posts spread over several.
    std::vector<std::string> tables = {"USERS"};
    for (int i = 1; i <= 11; ++i) {
        tables.push_back("EXTRA" + std::to_string(i));
        db.createTable(tables.back(), {{"AUTOID", FieldType::AutoInc}, {"NAME", FieldType::String, 30}});
        auto ins = db.inserter(tables.back(), {"NAME"});
        ins.add({"one"});
        ins.commit();
    }
    auto contents = [&] {
        std::string out = names();
        for (size_t i = 1; i < tables.size(); ++i) out += db.query("select NAME from " + tables[i]).rows.value(0, 0).toString() + ";";
        return out;
    };
    auto rename = [](int64_t id, std::string name) {
        return Change{Change::Kind::Update, {"NAME"}, {Value(std::move(name))}, {Value(id)}};
    };
    sqlite3* file = nullptr;  // a trigger as another program may have put in the table's file
    ASSERT_EQ(sqlite3_open((dir.path() / "EXTRA11.va1").c_str(), &file), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(file, "create trigger refuse before update on EXTRA11 when new.NAME = 'refused' "
                                 "begin select raise(abort, 'refused by trigger'); end",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(file);
    const std::string before = contents();
    struct Case {
        const char* what;
        size_t tableCount;  // the tables posted; the last one's change is refused
        Value key;
        const char* name;
        const char* message;
        const char* field = "NAME";
    };
    const Case cases[] = {
        {"empty key", 2, Value(), "x", "Key field 'AUTOID' is empty; the row cannot be identified (table EXTRA1)"},
        {"no such row", 2, Value(int64_t{9}), "x", "No row has the key '9' (table EXTRA1)"},
        {"trigger across connections", 12, Value(int64_t{1}), "refused", "refused by trigger (table EXTRA11)"},
        {"no such field", 2, Value(int64_t{1}), "x", "Field 'NOSUCH' not found (table EXTRA1)", "NOSUCH"},
    };
    for (const auto& c : cases) {
        std::vector<TablePost> posts = {{"USERS", {"SGUID"}, {update("{A}", "Anna")}}};
        for (size_t i = 1; i + 1 < c.tableCount; ++i) posts.push_back({tables[i], {"AUTOID"}, {rename(1, "changed")}});
        posts.push_back({tables[c.tableCount - 1], {"AUTOID"}, {rename(1, c.name)}});
        posts.back().changes.front().key = {c.key};
        posts.back().changes.front().fields = {c.field};
        try {
            db.applyPosts(posts);
            ADD_FAILURE() << c.what;
        } catch (const SqlError& e) {
            const std::string said = e.what();
            EXPECT_NE(said.find(c.message), std::string::npos) << c.what << ": " << said;
            EXPECT_EQ(said.find("(table "), said.rfind("(table ")) << "the table named twice: " << said;
        }
        EXPECT_EQ(contents(), before) << c.what;
    }

    std::vector<TablePost> posts = {{"USERS", {"SGUID"}, {update("{A}", "Anna")}}};
    for (size_t i = 1; i < tables.size(); ++i) posts.push_back({tables[i], {"AUTOID"}, {rename(1, "changed")}});
    posts.push_back({"EXTRA2", {"AUTOID"}, {{Change::Kind::Insert, {"NAME"}, {Value("two")}, {}}}});
    auto keys = db.applyPosts(posts);
    EXPECT_EQ(contents(), "Anna;Bob;Twin 1;Twin 2;Blank;" + [] {
        std::string s;
        for (int i = 0; i < 11; ++i) s += "changed;";
        return s;
    }());
    ASSERT_EQ(keys.size(), posts.size());
    EXPECT_EQ(keys.back(), std::vector<std::vector<Value>>{{Value(int64_t{2})}});
}

// A post's change that makes the engine hold a megabyte or more beside the
// change asks room for it before the engine reads any of it: an update of a
// row for the values it keeps, twice, however they came there (a number field
// holding a long text too), only where the row passes what was asked so far;
// a large value written once for each index that holds it; an update's or a
// delete's indexed value taken out of its index once, and once more per
// index. A refusal leaves everything as it was; smaller rows ask nothing.
TEST(Database, AChangeAsksRoomForWhatTheEngineHoldsBesideItFirst) {
    constexpr uint64_t kMB = uint64_t{1} << 20;
    TempFolder dir;
    std::vector<uint64_t> asked;
    std::vector<int64_t> engineRose;  // how far the engine's memory had risen when asked
    sqlite3_int64 before = 0;
    bool refuse = false;
    DatabaseOptions o;
    o.rowRoom = [&](uint64_t bytes) {
        asked.push_back(bytes);
        engineRose.push_back(sqlite3_memory_highwater(0) - before);
        if (refuse) throw AccessError("no room");
    };
    Database db(dir.path(), o);
    for (const char* table : {"NOTES", "OTHER"}) {
        db.createTable(table, {{"ID", FieldType::Integer},
                               {"N", FieldType::Integer},
                               {"TEXT", FieldType::Memo},
                               {"MORE", FieldType::Memo},
                               {"TAG", FieldType::Memo}});
        auto ins = db.inserter(table);
        ins.add({Value(int64_t{1}), Value(int64_t{0}), Value(std::string(2 * kMB, 't')), Value(std::string(kMB, 'm')),
                 Value()});
        ins.add({Value(int64_t{2}), Value(int64_t{0}), Value("short"), Value(), Value()});
        ins.add({Value(int64_t{3}), Value(int64_t{0}), Value(), Value(), Value()});
        ins.add({Value(int64_t{4}), Value(), Value(), Value(), Value()});
        ins.commit();
    }
    db.execute("update NOTES set N = printf('%.*c', 2097152, 'n') where ID = 4");  // as a statement text may
    db.createIndex("NOTES", "BYTAG", {"TAG"});
    const auto setN = [](int64_t id, int64_t n = 7) {
        return Change{Change::Kind::Update, {"N"}, {Value(n)}, {Value(id)}};
    };
    const auto set = [](int64_t id, const char* field, size_t bytes) {
        return Change{Change::Kind::Update, {field}, {Value(std::string(bytes, 'x'))}, {Value(id)}};
    };
    const auto ns = [&](const char* table) {
        return db.query(std::string("select group_concat(coalesce(length(N), 0)) from (select N from ") + table +
                        " order by ID)")
            .rows.value(0, 0)
            .toString();
    };
    const auto applied = [&](const std::vector<Change>& changes) {
        asked.clear();
        engineRose.clear();
        sqlite3_memory_highwater(1);
        before = sqlite3_memory_used();
        db.applyChanges("NOTES", {"ID"}, changes);
        return asked;
    };

    EXPECT_EQ(applied({setN(1), setN(2), setN(3), set(1, "TEXT", kMB / 2), setN(1),
                       {Change::Kind::Insert, {"ID", "TEXT"}, {Value(int64_t{5}), Value(std::string(4 * kMB, 'i'))}, {}},
                       {Change::Kind::Delete, {}, {}, {Value(int64_t{5})}}}),
              (std::vector<uint64_t>{2 * 3 * kMB}));
    EXPECT_EQ(applied({set(4, "MORE", 10)}), (std::vector<uint64_t>{2 * 2 * kMB}));
    for (const int64_t rose : engineRose) EXPECT_LT(rose, static_cast<int64_t>(kMB)) << "the row was read first";
    EXPECT_EQ(applied({{Change::Kind::Insert, {"ID", "TAG"}, {Value(int64_t{6}), Value(std::string(2 * kMB, 'g'))}, {}},
                       set(6, "TAG", 3 * kMB / 2), {Change::Kind::Delete, {}, {}, {Value(int64_t{6})}}}),
              (std::vector<uint64_t>{2 * kMB, 2 * 2 * kMB + 3 * kMB / 2, 2 * 3 * kMB / 2}));
    EXPECT_EQ(ns("NOTES"), "1,1,1,2097152");

    asked.clear();
    db.applyPosts(std::vector<TablePost>{{"NOTES", {"ID"}, {setN(2)}}, {"OTHER", {"ID"}, {setN(1)}}});
    EXPECT_EQ(asked, (std::vector<uint64_t>{2 * 3 * kMB}));

    refuse = true;
    const std::string notes = ns("NOTES");
    EXPECT_THROW(db.applyChanges("NOTES", {"ID"}, {setN(2, 9), setN(1, 9)}), AccessError);
    EXPECT_THROW(
        db.applyPosts(std::vector<TablePost>{{"NOTES", {"ID"}, {setN(2, 9)}}, {"OTHER", {"ID"}, {setN(1, 9)}}}),
        AccessError);
    EXPECT_EQ(ns("NOTES"), notes);
    EXPECT_EQ(db.query("select group_concat(N) from (select N from OTHER order by ID)").rows.value(0, 0).toString(),
              "7,0,0");
}

TEST_F(PostedChanges, UncommittedInsertRollsBack) {
    {
        auto ins = db.inserter("USERS", {"NAME"});
        ins.add({"Lost"});
    }
    EXPECT_EQ(names(), "Ann;Bob;Twin 1;Twin 2;Blank;");
    auto ins = db.inserter("USERS", {"NAME"});
    EXPECT_THROW(ins.add({"Too", "many"}), SqlError);
}

TEST(Database, TimeOutPrefixStopsALongStatement) {
    TempFolder dir;
    Database db(dir.path());
    auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(db.query("#T 100 with recursive c(n) as (select 1 union all select n + 1 from c where n < 100000000) "
                          "select count(*) from c"),
                 TimeoutError);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // The connection stays usable, without a deadline.
    EXPECT_EQ(db.query("select 1 + 1").rows.value(0, 0), Value(int64_t{2}));
}

// An engine error from a damaged table file names that file, and where the
// folder is served, nothing of the folder's path; one failed read of a whole
// file (the system's read call failing with EIO, as a bad drive's does) is
// told as that, never as a damaged file.
TEST(Database, ADamagedTableFileIsNamed) {
    if (!core::testing::withFileCallFaults()) return;
    struct Case {
        const char* what;
        std::streamoff at;  // where garbage overwrites the file, or -1
        int failedRead;     // which read of the file fails, or 0
        const char* says;
    };
    for (const Case& c : {Case{"header", 0, 0, "damaged table file CALLS.va1"},
                          Case{"its schema", 100, 0, "damaged table file CALLS.va1"},
                          Case{"a page of rows", 3 * 4096, 0, "damaged table file CALLS.va1"},
                          Case{"its first read failed", -1, 1, "a read of CALLS.va1 failed (a read error"},
                          Case{"a later read failed", -1, 4, "a read of CALLS.va1 failed (a read error"}}) {
        SCOPED_TRACE(c.what);
        TempFolder root;
        std::filesystem::create_directories(root / "HOTEL");
        {
            Database db(root / "HOTEL");
            for (const char* t : {"CALLS", "CODES"}) {
                db.createTable(t, {{"ID", FieldType::Integer}, {"NOTE", FieldType::String, 200}});
                auto ins = db.inserter(t);
                for (int i = 0; i < 2000; ++i) ins.add({Value(int64_t{i}), Value(std::string(150, 'a' + i % 26))});
                ins.commit();
            }
        }
        if (c.at >= 0) {
            std::fstream f(root / "HOTEL" / "CALLS.va1", std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(c.at);
            f << std::string(4096, '\xA5');
        }
        if (c.failedRead > 0) core::testing::failRead("/CALLS.va1", c.failedRead);
        Database db(root / "HOTEL", DatabaseOptions{root.path()});
        try {
            db.query("select count(*), max(CALLS.NOTE) from CODES join CALLS on CALLS.ID = CODES.ID");
            core::testing::disarmFileCalls();
            ADD_FAILURE() << "the damage went unnoticed";
        } catch (const SqlError& e) {
            core::testing::disarmFileCalls();
            const std::string m = e.what();
            EXPECT_NE(m.find(c.says), std::string::npos) << m;
            EXPECT_TRUE(c.failedRead == 0 || m.find("damaged") == std::string::npos) << m;
            EXPECT_EQ(m.find("CODES.va1"), std::string::npos) << m;
            EXPECT_EQ(m.find(root.path().string()), std::string::npos) << m;
        }
    }
}

// A text that begins, ends or rolls back a transaction of its own would take
// its tables in its own order, outside the one every post takes them in: it is
// refused whole, in words, before any of its statements runs, and leaves no
// transaction open behind it.
// Table T with the one row 'before'.
void makeT(Database& db) {
    db.execute("create table T (V varchar(10))");
    db.execute("insert into T values ('before')");
}

TEST(Database, ATextWithItsOwnTransactionIsRefusedBeforeAnythingRuns) {
    TempFolder dir;
    Database db(dir.path());
    makeT(db);
    const char* texts[] = {
        "begin; update T set V = 'after'; commit",
        "update T set V = 'after'; end transaction",
        "savepoint s; update T set V = 'after'; release s",
        "update T set V = 'after'; rollback",
        "#T 5000 /* first */ BEGIN IMMEDIATE; update T set V = 'after'",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        try {
            db.execute(text);
            ADD_FAILURE() << "run";
        } catch (const SqlError& e) {
            const std::string said = e.what();
            EXPECT_NE(said.find(" is not allowed: the database begins and ends the transactions"), std::string::npos)
                << said;
            EXPECT_NE(said.find("Send the statements without BEGIN, COMMIT, END, ROLLBACK, SAVEPOINT or RELEASE"),
                      std::string::npos)
                << said;
        }
        EXPECT_EQ(db.query("select V from T").rows.value(0, 0).toString(), "before");
    }
    db.execute("update T set V = 'after'");
    EXPECT_EQ(Database(dir.path()).query("select V from T").rows.value(0, 0).toString(), "after");
}

// A name quoted as the engine quotes it may hold an apostrophe or a ';', a
// parameter's name what the engine reads on through: every statement of the
// text runs. A trigger is refused before any runs.
TEST(Database, EveryStatementOfATextWithQuotedNamesRuns) {
    TempFolder dir;
    Database db(dir.path());
    makeT(db);
    const char* texts[] = {
        "select 1 as [a'b]; update T set V = 'x1'",
        "select 1 as `a'b`; update T set V = 'x2'",
        "select [V;'] from (select V as [V;'] from [T]); update T set V = 'x3'",
        "select :aé(((x) ; update T set V = 'x4'",  // a parameter's name outside ASCII
        "select $éa(((x) ; update T set V = 'x5'",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(db.execute(text), 1);
        EXPECT_EQ(db.query("select V from T").rows.value(0, 0).toString(), std::string("x") + text[std::strlen(text) - 2]);
    }
    EXPECT_THROW(db.execute("update T set V = 'trigger'; create trigger g after update on T begin select 1; end"),
                 SqlError);
    EXPECT_EQ(db.query("select V from T").rows.value(0, 0).toString(), "x5");
}

// What a text says it changed is the rows its statements changed, as the
// engine counts each one's own: none for a statement that changes no row,
// those of a change that gives rows back. Its statements are found as the
// engine reads them: a vertical tab is no blank to it, UPDATE OR … names its
// table after the conflict clause.
TEST(Database, ATextCountsTheRowsItsStatementsChanged) {
    TempFolder dir;
    Database db(dir.path());
    makeT(db);
    const struct {
        const char* text;
        int64_t changed;
        const char* v;  // T's value afterwards
    } cases[] = {
        {"update T set V = 'a'", 1, "a"},
        {"update T set V = 'b' returning V", 1, "b"},
        {"update T set V = 'c'; select V into ##k from T", 1, "c"},
        {"update T set V = 'd'; create temp view W as select V from T", 1, "d"},
        {"update T set V = 'e';\vupdate\vT set V = 'f'", 2, "f"},
        {"update or replace T set V = 'g'", 1, "g"},
        {"select 1; UPDATE OR IGNORE [T] set V = 'h'", 1, "h"},
        {"analyze T", 0, "h"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            EXPECT_EQ(db.execute(c.text), c.changed);
        } catch (const SqlError& e) {
            ADD_FAILURE() << e.what();
        }
        EXPECT_EQ(db.query("select V from T").rows.value(0, 0).toString(), c.v);
    }
}

// What the engine rewrites in a table's file is a change of that table, as
// rows a statement writes are: a REINDEX (of every table the text has read, or
// of those whose indexes use a collation) or an ANALYZE takes the table's write
// lock and counts as a change, so a failure after it says the text changed tables.
TEST(Database, AReindexOrAnAnalyzeChangesItsTable) {
    TempFolder dir;
    Database db(dir.path());
    makeT(db);
    db.execute("create index TV on T (V)");
    for (const char* text :
         {"select V from T; reindex; select nosuch from T", "select V from T; reindex binary; select nosuch from T",
          "analyze T; select nosuch from T"}) {
        SCOPED_TRACE(text);
        try {
            db.execute(text);
            ADD_FAILURE() << "ran";
        } catch (const SqlError& e) {
            EXPECT_EQ(e.failedStatement(), static_cast<int>(statementCount(text)));
            EXPECT_TRUE(e.changedBefore()) << e.what();
        }
    }
}

// A temporary table, #name or ##name, is dropped and made as a text writes
// it (the engine's own column words too), and lives for that text.
TEST(Database, ATextDropsAndMakesTemporaryTablesByTheirNames) {
    TempFolder dir;
    Database db(dir.path());
    const RecordSet rs = db.query(
        "select 1 as A into ##k; drop table ##k; create table ##k (B memo); insert into ##k values ('x'); "
        "drop table if exists #none; select B from ##k");
    ASSERT_EQ(rs.rows.size(), 1u);
    EXPECT_EQ(rs.rows.value(0, 0).toString(), "x");
    EXPECT_EQ(rs.fields.at(0).type, FieldType::Memo);
    EXPECT_THROW(db.query("select * from ##k"), SqlError);
}

// An empty table file holds no table (an earlier build's making cut short):
// dropping it removes it, journal and all, and says it is done.
TEST(Database, AnEmptyTableFileIsDroppedAsAnyTable) {
    for (const bool inText : {true, false}) {
        SCOPED_TRACE(inText ? "DROP TABLE" : "dropTable");
        TempFolder dir;
        std::ofstream(dir / "T5.va1").close();
        Database db(dir.path());
        try {
            if (inText) db.execute("DROP TABLE T5");
            else db.dropTable("T5");
        } catch (const SqlError& e) {
            ADD_FAILURE() << e.what();
        }
        EXPECT_FALSE(std::filesystem::exists(dir / "T5.va1"));
        EXPECT_FALSE(std::filesystem::exists(dir / "T5.va1-journal"));
        EXPECT_FALSE(db.tableExists("T5"));
    }
}

TEST(Database, RequestsCannotReachOutsideTheFolder) {
    TempFolder root, outside;
    std::filesystem::create_directories(root / "HOTEL");
    {
        Database other(outside.path());
        other.createTable("SECRET", {{"X", FieldType::String, 5}});
    }
    std::filesystem::create_symlink(outside / "SECRET.va1", root / "HOTEL" / "LEAK.va1");
    Database db(root / "HOTEL", DatabaseOptions{root.path()});
    EXPECT_THROW(db.query("select * from LEAK"), AccessError);
    EXPECT_THROW(db.execute("ATTACH '" + (outside / "SECRET.va1").string() + "' AS s"), SqlError);
    EXPECT_THROW(Database(outside.path(), DatabaseOptions{root.path()}), AccessError);
}

}  // namespace
}  // namespace sql
