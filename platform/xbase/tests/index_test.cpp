// Compound index tags: building, ordered reading, key look-ups and upkeep.

#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"  // GCC 12, std::variant in nested lists

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/core/testing/child_process.h"
#include "platform/core/text.h"
#include "platform/xbase/tests/test_support.h"

namespace xbase {
namespace {

using core::Date;
using core::Value;
using testing::column;
using testing::makeTable;
using testing::ScratchDir;

// SALES_ID is 3 wide and HOT_CODE 5, so "JS" and "AB" are padded with a space. Under
// SALES_ID+HOT_CODE, "AB H1" therefore sorts before "ABCH1".
void makeGoals(const ScratchDir& dir) {
    makeTable(dir.path(), "CALLGOAL.DBF", {{"SALES_ID", 'C', 3}, {"HOT_CODE", 'C', 5}, {"GOAL", 'N', 5}},
              {{Value("JS"), Value("H2"), Value(5)},
               {Value("ABC"), Value("H9"), Value(1)},
               {Value("ABC"), Value("H1"), Value(2)},
               {Value("ZZ"), Value("H1"), Value(3)},
               {Value("AB"), Value("H1"), Value(4)}},
              DbfFlavor::FoxPro);
}

// Each call opens and closes its own exclusive Table on the named table.
void addTag(const ScratchDir& dir, const std::string& table, const std::string& tag, const std::string& expr,
            const TagOptions& opts = {}) {
    Table t(dir.str(), table);
    t.setExclusive(true);
    t.open();
    t.addIndex(tag, expr, opts);
}

TEST(Index, AddedTagOrdersTheTableAndServesLookUps) {
    ScratchDir dir;
    makeGoals(dir);
    // The table is named in lower case, yet the index file is found and written as CALLGOAL.CDX.
    addTag(dir, "callgoal.dbf", "SALES_ID", "SALES_ID+HOT_CODE");
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "CALLGOAL.CDX"));

    Table t(dir.str(), "callgoal.dbf");
    t.setIndexName("SALES_ID");
    t.open();
    // Tag order: AB H1 (4), ABC H1 (2), ABC H9 (1), JS H2 (5), ZZ H1 (3).
    EXPECT_EQ(column(t, "GOAL"), (std::vector<std::string>{"4", "2", "1", "5", "3"}));
    // One Value for each part of the key expression.
    EXPECT_TRUE(t.findKey(std::vector<Value>{Value("ABC"), Value("H9")}));
    EXPECT_EQ(t["GOAL"].asInteger(), 1);
    // recNo() follows the position in the current tag, not the record's place in the file: ABC H9
    // is record 2 in the file but third in tag order.
    EXPECT_EQ(t.recNo(), 3);
    t.next();
    EXPECT_EQ(t["SALES_ID"].asString(), "JS");  // walking on from a found key
    EXPECT_FALSE(t.findKey(Value("ABC")));     // padded to the tag's width: no partial match
    EXPECT_EQ(t["SALES_ID"].asString(), "JS");  // stays put
    // With true, a prefix lands on the first key that begins with it: ABC H1 comes before ABC H9.
    EXPECT_TRUE(t.seek("ABC", true));
    EXPECT_EQ(t["HOT_CODE"].asString(), "H1");
    // The space pads SALES_ID to its width of 3.
    EXPECT_TRUE(t.seek("AB H1"));
    EXPECT_EQ(t["GOAL"].asInteger(), 4);
    EXPECT_FALSE(t.seek("A", false));
    EXPECT_EQ(t.recordCount(), 5);
    // The filter keeps tag order and drops GOAL 1 and 2, leaving 4, 5 and 3.
    t.setFilter("goal > 2");
    EXPECT_EQ(column(t, "GOAL"), (std::vector<std::string>{"4", "5", "3"}));
    EXPECT_FALSE(t.findKey(std::vector<Value>{Value("ABC"), Value("H9")}));  // filtered out

    // The name without its extension still finds CALLGOAL.DBF. The missing tag makes open() throw,
    // and the message names both the tag and the index file.
    Table noTag(dir.str(), "CALLGOAL");
    noTag.setIndexName("NOSUCH");
    try {
        noTag.open();
        ADD_FAILURE() << "opened on a missing tag";
    } catch (const XbaseError& e) {
        EXPECT_NE(std::string(e.what()).find("'NOSUCH' not found in CALLGOAL.CDX"), std::string::npos) << e.what();
    }
}

// A folder that cannot be listed proves no index or memo file absent: a table
// whose index or memo is kept in another letter case there is not opened
// without it (a write would leave the index stale); under their usual names
// they are found as anywhere.
TEST(Index, AFolderThatCannotBeListedHidesNoIndexOrMemo) {
    struct Case {
        const char* name;
        const char* renamed;  // the sibling given another letter case, or nullptr
        const char* said;     // part of the message, or what an open gave
    };
    const Case cases[] = {
        {"index in another case", "CALLGOAL.CDX", "look for its index file CALLGOAL.CDX in another letter case"},
        {"memo in another case", "CALLGOAL.FPT", "look for its memo file CALLGOAL.FPT in another letter case"},
        {"usual names", nullptr, "opened with 1 tag(s)"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        makeTable(dir.path(), "CALLGOAL.DBF",
                  {{"SALES_ID", 'C', 3}, {"HOT_CODE", 'C', 5}, {"GOAL", 'N', 5}, {"NOTES", 'M'}},
                  {{Value("JS"), Value("H2"), Value(5), Value("a")},
                   {Value("ABC"), Value("H9"), Value(1), Value("b")},
                   {Value("ABC"), Value("H1"), Value(2), Value("c")},
                   {Value("ZZ"), Value("H1"), Value(3), Value("d")},
                   {Value("AB"), Value("H1"), Value(4), Value("e")}},
                  DbfFlavor::FoxPro);
        addTag(dir, "CALLGOAL.DBF", "SALES_ID", "SALES_ID+HOT_CODE");
        // Only the renamed sibling changes case; the table file keeps its usual name.
        if (c.renamed) std::filesystem::rename(dir.path() / c.renamed, dir.path() / core::toLower(c.renamed));
        // Mode 0111 leaves the folder searchable but not listable, so files can be opened by their
        // exact name only.
        std::filesystem::permissions(dir.path(), std::filesystem::perms(0111));
        // Empty when no user here is stopped by the mode, as the skip below shows.
        const auto said = core::testing::whereModesHold([&] {
            try {
                Table t(dir.str(), "CALLGOAL.DBF");
                t.setReadOnly(true);
                t.open();
                return "opened with " + std::to_string(t.indexTags().size()) + " tag(s)";
            } catch (const XbaseError& e) {
                return std::string(e.what());
            }
        });
        // The mode is restored before any skip or assertion, so the folder can still be listed and
        // removed afterwards.
        std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
        if (!said) GTEST_SKIP() << "no user here whom a folder's mode stops";
        if (!c.renamed) {
            EXPECT_EQ(*said, c.said);
            continue;
        }
        // The message must name the sibling, the folder in quotes, the system's reason and what to
        // ask for.
        for (const std::string& part : {std::string(c.said), "'" + dir.str() + "'", std::string("Permission denied"),
                                        std::string("Ask for read access to the folder")})
            EXPECT_NE(said->find(part), std::string::npos) << c.name << ": " << *said;
    }
}

TEST(Index, TagsStayCurrentThroughAppendEditAndDelete) {
    for (bool exclusive : {false, true}) {
        SCOPED_TRACE(exclusive ? "exclusive" : "shared");
        ScratchDir dir;
        makeGoals(dir);
        addTag(dir, "CALLGOAL.DBF", "SALES_ID", "SALES_ID+HOT_CODE");
        // The options are, by the tests here, descending, unique and a for condition. GOAL is
        // descending.
        addTag(dir, "CALLGOAL.DBF", "GOAL", "GOAL", {true, false, ""});
        {
            Table t(dir.str(), "CALLGOAL.DBF");
            t.setExclusive(exclusive);
            t.setIndexName("SALES_ID");
            t.open();
            t.append();
            t["SALES_ID"].setValue(Value("AAA"));
            t["GOAL"].setValue(Value(9));
            t.post();
            // AAA sorts first under SALES_ID+HOT_CODE, so its position is 1.
            EXPECT_EQ(t.recNo(), 1);
            ASSERT_TRUE(t.findKey(std::vector<Value>{Value("ZZ"), Value("H1")}));
            t.edit();
            t["SALES_ID"].setValue(Value("AAB"));
            t.post();
            EXPECT_EQ(t.recNo(), 2);  // moved with its new key
            ASSERT_TRUE(t.findKey(std::vector<Value>{Value("JS"), Value("H2")}));
            // Removes JS; under the tag, the five live records are the added AAA, the edited AAB
            // and the three untouched ones.
            t.remove();
            EXPECT_EQ(column(t, "SALES_ID"), (std::vector<std::string>{"AAA", "AAB", "AB", "ABC", "ABC"}));
        }
        Table t(dir.str(), "CALLGOAL.DBF");
        t.setIndexName("GOAL");  // descending
        t.open();
        // JS's 5 is gone, and the appended 9 leads the descending tag.
        EXPECT_EQ(column(t, "GOAL"), (std::vector<std::string>{"9", "4", "3", "2", "1"}));
        t.setIndexName("SALES_ID");
        EXPECT_EQ(column(t, "SALES_ID"), (std::vector<std::string>{"AAA", "AAB", "AB", "ABC", "ABC"}));
        t.setIndexName("");
        // File order skips the deleted record 1 (JS). It gives records 2 and 3 (ABC), 4 (now AAB),
        // 5 (AB) and the appended 6 (AAA).
        EXPECT_EQ(column(t, "SALES_ID"), (std::vector<std::string>{"ABC", "ABC", "AAB", "AB", "AAA"}));
    }
}

TEST(Index, ForConditionUniqueDateAndNumberKeys) {
    ScratchDir dir;
    // Record 2 is cancelled, and record 4 has an empty date.
    makeTable(dir.path(), "DAILYRM.DBF", {{"LOCCODE", 'C', 5}, {"TRANS_DATE", 'D'}, {"ROOMS", 'N', 5}, {"CANCEL", 'C', 1}},
              {{Value("H1"), Value(Date::fromYmd(2024, 3, 2)), Value(10), Value("")},
               {Value("H1"), Value(Date::fromYmd(2024, 3, 1)), Value(-3), Value("Y")},
               {Value("H2"), Value(Date::fromYmd(2024, 3, 1)), Value(7), Value("")},
               {Value("H1"), Value(), Value(0), Value("")}},
              DbfFlavor::FoxPro);
    addTag(dir, "DAILYRM.DBF", "DATE", "TRANS_DATE");
    addTag(dir, "DAILYRM.DBF", "LIVE", "LOCCODE+DTOS(TRANS_DATE)", {false, false, "CANCEL <> 'Y'"});
    addTag(dir, "DAILYRM.DBF", "HOTELS", "LOCCODE", {false, true, ""});
    addTag(dir, "DAILYRM.DBF", "ROOMS", "ROOMS");

    Table t(dir.str(), "DAILYRM.DBF");
    t.setIndexName("DATE");
    t.open();
    // The empty date comes first. The two records of March 1 keep file order (-3, then 7), and
    // March 2 (10) comes last.
    EXPECT_EQ(column(t, "ROOMS"), (std::vector<std::string>{"0", "-3", "7", "10"}));  // the empty date first
    EXPECT_TRUE(t.findKey(Value(Date::fromYmd(2024, 3, 1))));
    EXPECT_EQ(t["ROOMS"].asInteger(), -3);
    // A date key can also be sought as text in year-month-day digits.
    EXPECT_TRUE(t.seek("20240302"));
    EXPECT_EQ(t["ROOMS"].asInteger(), 10);

    t.setIndexName("LIVE");
    // The for condition leaves the cancelled record out of the tag, and the count follows it.
    EXPECT_EQ(t.recordCount(), 3);
    // Keys are "H1   " with an empty date (0), "H1   20240302" (10) and "H2   20240301" (7).
    EXPECT_EQ(column(t, "ROOMS"), (std::vector<std::string>{"0", "10", "7"}));
    EXPECT_TRUE(t.findKey(Value("H1   20240302")));
    EXPECT_FALSE(t.findKey(Value("H1   20240301")));  // cancelled: not in the tag

    t.setIndexName("HOTELS");
    // The unique tag keeps one record for each LOCCODE, so H1's three records show once.
    EXPECT_EQ(column(t, "LOCCODE"), (std::vector<std::string>{"H1", "H2"}));

    t.setIndexName("ROOMS");
    // Numeric keys sort by value, with the negative number first.
    EXPECT_EQ(column(t, "ROOMS"), (std::vector<std::string>{"-3", "0", "7", "10"}));
    EXPECT_TRUE(t.findKey(Value(7)));
    EXPECT_EQ(t["LOCCODE"].asString(), "H2");
}

TEST(Index, ReplacingOneTagKeepsTheOthersAndReplacesTheFileWhole) {
    ScratchDir dir;
    makeTable(dir.path(), "HOTELS.DBF", {{"LOCCODE", 'C', 5}, {"REGION", 'C', 1}, {"LOCNAME", 'C', 20}, {"ORDER", 'C', 2}},
              {{Value("H3"), Value("2"), Value("Zeta"), Value("01")},
               {Value("H1"), Value("1"), Value("Alpha"), Value("02")},
               {Value("H2"), Value("1"), Value("Mid"), Value("01")}},
              DbfFlavor::FoxPro);
    addTag(dir, "HOTELS.DBF", "LOCCODE", "LOCCODE");
    addTag(dir, "HOTELS.DBF", "LOCNAME", "LOCNAME");
    addTag(dir, "HOTELS.DBF", "REGION", "REGION+ORDER");
    auto path = dir.path() / "HOTELS.CDX";
    CompoundIndex before = CompoundIndex::read(path, nullptr);
    struct stat st1 {};
    ::stat(path.c_str(), &st1);

    // Reuses the name LOCCODE with a new expression; the table is named in lower case and without
    // its extension.
    addTag(dir, "hotels", "LOCCODE", "UPPER(LOCNAME)+LOCCODE");

    struct stat st2 {};
    ::stat(path.c_str(), &st2);
    // A changed inode shows a new file renamed over the old one, not the old file written in
    // place.
    EXPECT_NE(st1.st_ino, st2.st_ino);  // a new file renamed over the old one
    CompoundIndex after = CompoundIndex::read(path, nullptr);
    // Still three tags: the tag of the same name is replaced, not added.
    ASSERT_EQ(after.tags().size(), 3u);
    for (const char* name : {"LOCNAME", "REGION"}) {
        const IndexTag* a = before.findTag(name);
        const IndexTag* b = after.findTag(name);
        ASSERT_TRUE(a && b) << name;
        EXPECT_EQ(a->info.keyExpression, b->info.keyExpression);
        ASSERT_EQ(a->keys.size(), b->keys.size());
        // The untouched tags keep every key and record number in the same order.
        for (size_t i = 0; i < a->keys.size(); ++i) {
            EXPECT_EQ(a->keys.key(i), b->keys.key(i));
            EXPECT_EQ(a->keys.recno(i), b->keys.recno(i));
        }
    }
    EXPECT_EQ(after.findTag("LOCCODE")->info.keyExpression, "UPPER(LOCNAME)+LOCCODE");

    Table t(dir.str(), "HOTELS.DBF");
    t.setIndexName("REGION");
    t.open();
    // REGION+ORDER gives "101" (H2), "102" (H1) and "201" (H3).
    EXPECT_EQ(column(t, "LOCCODE"), (std::vector<std::string>{"H2", "H1", "H3"}));
    t.setIndexName("LOCCODE");
    // The tag named LOCCODE now orders by name: ALPHA, MID, ZETA.
    EXPECT_EQ(column(t, "LOCCODE"), (std::vector<std::string>{"H1", "H2", "H3"}));
}

TEST(Index, RebuildAfterLosingTheIndexFile) {
    ScratchDir dir;
    makeGoals(dir);
    addTag(dir, "CALLGOAL.DBF", "SALES_ID", "SALES_ID+HOT_CODE");
    std::filesystem::remove(dir.path() / "CALLGOAL.CDX");
    {
        // A lost index file is no error on open; the table reads in file order with no tags.
        Table t(dir.str(), "CALLGOAL.DBF");  // opens without its index, in record order
        t.open();
        EXPECT_EQ(column(t, "GOAL"), (std::vector<std::string>{"5", "1", "2", "3", "4"}));
        EXPECT_TRUE(t.indexTags().empty());
    }
    Table t(dir.str(), "CALLGOAL.DBF");
    t.setExclusive(true);
    t.open();
    t.addIndex("SALES_ID", "SALES_ID+HOT_CODE");
    t.addIndex("GOAL", "GOAL");
    // Both tags were just added. Reindexing after that must still leave GOAL ordered 1 to 5.
    t.reindex();
    t.setIndexName("GOAL");
    EXPECT_EQ(column(t, "GOAL"), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
}

TEST(Index, CorruptIndexFileIsAnErrorNamingIt) {
    ScratchDir dir;
    makeGoals(dir);
    addTag(dir, "CALLGOAL.DBF", "SALES_ID", "SALES_ID+HOT_CODE");
    const std::string bytes = testing::readBytes(dir.path() / "CALLGOAL.CDX");
    const size_t leaf = 1024 + 512 + 1024;  // file header, tag directory, the tag's header
    // Copies the whole intact image and changes one byte, so each fault starts from the same good
    // file.
    auto withByte = [&](size_t at, char b) {
        std::string s = bytes;
        s[at] = b;
        return s;
    };
    const std::vector<std::pair<std::string, std::string>> faults = {
        {"cut to 100 bytes", bytes.substr(0, 100)},
        {"cut to 1500 bytes", bytes.substr(0, 1500)},
        {"cut short of its end", bytes.substr(0, bytes.size() - 200)},
        {"duplicate-count bits past the item", withByte(leaf + 21, 60)},
        {"record-number bits past the item", withByte(leaf + 20, 40)},
    };
    // Each damaged image replaces the index file in turn, and every open must fail with a message
    // naming CALLGOAL.CDX.
    for (const auto& [fault, image] : faults) {
        testing::writeBytes(dir.path() / "CALLGOAL.CDX", image);
        Table t(dir.str(), "CALLGOAL.DBF");
        try {
            t.open();
            ADD_FAILURE() << "opened with an index " << fault;
        } catch (const XbaseError& e) {
            EXPECT_NE(std::string(e.what()).find("CALLGOAL.CDX"), std::string::npos) << fault << ": " << e.what();
        }
    }
}

TEST(Index, EveryTagKeepsItsKindWhenTheFileIsWrittenBack) {
    ScratchDir dir;
    makeGoals(dir);
    // ID and HOTEL are unique, and GOAL is descending.
    addTag(dir, "CALLGOAL.DBF", "ID", "SALES_ID+HOT_CODE", {false, true, ""});
    addTag(dir, "CALLGOAL.DBF", "GOAL", "GOAL", {true, false, ""});
    addTag(dir, "CALLGOAL.DBF", "HOTEL", "HOT_CODE", {false, true, ""});
    // Another program made ID a candidate key (option 0x04 in place of 0x01).
    const auto path = dir.path() / "CALLGOAL.CDX";
    std::string bytes = testing::readBytes(path);
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t idHeader = 0;
    // Scans in 512-byte steps from offset 1024 for the header whose key expression sits 512 bytes
    // past it. The byte at offset 15 must also equal 1.
    for (size_t at = 1024; at + 1024 <= bytes.size(); at += 512)
        if (b[at + 15] == 1 && bytes.compare(at + 512, 17, "SALES_ID+HOT_CODE") == 0) idHeader = at;
    ASSERT_NE(idHeader, 0u);
    // Clears bit 0x01 and sets 0x04 in the byte at offset 14, keeping its other bits.
    bytes[idHeader + 14] = char((b[idHeader + 14] & ~0x01) | 0x04);
    testing::writeBytes(path, bytes);

    {
        Table t(dir.str(), "CALLGOAL.DBF");
        t.setExclusive(true);
        t.open();
        t.append();
        t["SALES_ID"].setValue(Value("QQ"));
        t.post();
        // The append and the reindex make the index file be written back.
        t.reindex();
    }
    CompoundIndex written = CompoundIndex::read(path, nullptr);
    const std::string after = testing::readBytes(path);
    struct Kind {
        const char* tag;
        bool unique, candidate, descending;
    };
    // ID reads back as unique and candidate, HOTEL as unique only, and GOAL as descending only.
    for (const Kind& k : {Kind{"ID", true, true, false}, Kind{"HOTEL", true, false, false}, Kind{"GOAL", false, false, true}}) {
        const IndexTag* t = written.findTag(k.tag);
        ASSERT_TRUE(t) << k.tag;
        EXPECT_EQ(t->info.unique, k.unique) << k.tag;
        EXPECT_EQ(t->info.candidate, k.candidate) << k.tag;
        EXPECT_EQ(t->info.descending, k.descending) << k.tag;
    }
    // On disk: the candidate bit alone, not the unique one.
    bool found = false;
    for (size_t at = 1024; at + 1024 <= after.size(); at += 512)
        if (after[at + 15] == 1 && after.compare(at + 512, 17, "SALES_ID+HOT_CODE") == 0) {
            // Of the bits 0x01 and 0x04, only 0x04 may be set for ID.
            EXPECT_EQ(after[at + 14] & 0x05, 0x04);
            found = true;
        }
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace xbase
