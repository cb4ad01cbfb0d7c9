// Tables written and read back: types, flavors, filters, deleted records, errors.

// GCC 12 reports false uninitialized reads inside std::variant copies of nested lists.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "platform/core/clock.h"
#include "platform/core/file_in_the_way.h"
#include "platform/core/testing/child_process.h"
#include "platform/core/text.h"
#include "platform/xbase/tests/test_support.h"

namespace xbase {
namespace {

using core::Date;
using core::Value;
using testing::column;
using testing::makeTable;
using testing::readBytes;
using testing::ScratchDir;
using testing::writeBytes;

// There is one field for each of eleven type letters. Entries given only a name and a letter leave
// length and decimals to FieldSpec's defaults. 'B' has length 0 with 2 decimals.
std::vector<FieldSpec> allTypes() {
    return {{"NAME", 'C', 12}, {"QTY", 'N', 5},   {"PRICE", 'N', 9, 2}, {"RATIO", 'F', 12, 4}, {"DAY", 'D'},
            {"OK", 'L'},        {"NOTES", 'M'},    {"COUNT", 'I'},       {"AMOUNT", 'B', 0, 2}, {"STAMP", 'T'},
            {"MONEY", 'Y'}};
}

TEST(Table, EveryTypeReadsBackAsWritten) {
    ScratchDir dir;
    // The clock is created before makeTable, and both lastUpdate checks below expect its date, not
    // today's.
    core::FixedClock clock(Date::fromYmd(2024, 7, 9));
    makeTable(dir.path(), "ALLTYPES.DBF", allTypes(),
              {{Value("Café €  "), Value(42), Value(12.25), Value(0.125), Value(Date::fromYmd(2023, 12, 31)), Value(true),
                Value(std::string("line1\r\nline2 é")), Value(-5), Value(3.75), Value(core::DateTime::fromYmdHms(2024, 1, 2, 3, 4, 5)),
                Value(19.99)},
               {Value(""), Value(), Value(), Value(), Value(), Value(), Value(), Value(), Value(), Value(), Value()}});
    // The lower-case name still finds ALLTYPES.DBF.
    Table t(dir.str(), "alltypes.dbf");
    t.open();
    ASSERT_EQ(t.recordCount(), 2);
    EXPECT_EQ(t["NAME"].value(), Value("Café €"));  // trailing blanks removed
    // An integer written to an N field with no decimals reads back as an int64_t Value.
    EXPECT_EQ(t["QTY"].value(), Value(int64_t{42}));
    EXPECT_DOUBLE_EQ(t["PRICE"].asFloat(), 12.25);
    EXPECT_DOUBLE_EQ(t["RATIO"].asFloat(), 0.125);
    EXPECT_EQ(t["DAY"].asDate(), Date::fromYmd(2023, 12, 31));
    EXPECT_TRUE(t["OK"].asBoolean());
    EXPECT_EQ(t["NOTES"].asString(), "line1\r\nline2 é");
    EXPECT_EQ(t["COUNT"].asInteger(), -5);
    EXPECT_DOUBLE_EQ(t["AMOUNT"].asFloat(), 3.75);
    EXPECT_EQ(t["STAMP"].asDateTime(), core::DateTime::fromYmdHms(2024, 1, 2, 3, 4, 5));
    EXPECT_DOUBLE_EQ(t["MONEY"].asFloat(), 19.99);
    // In the second row, an empty C value reads back as "" rather than null, while the N, D and M
    // fields that got null Values read back as null.
    t.next();
    EXPECT_EQ(t["NAME"].value(), Value(""));
    EXPECT_TRUE(t["QTY"].isNull());
    EXPECT_TRUE(t["DAY"].isNull());
    EXPECT_TRUE(t["NOTES"].isNull());
    EXPECT_EQ(t.header().lastUpdate, Date::fromYmd(2024, 7, 9));
    t.close();

    // On disk: code page 1252, the header's count, the end-of-file mark.
    std::string bytes = readBytes(dir.path() / "ALLTYPES.DBF");
    // The file holds the text converted to code page 1252, so finding the converted bytes shows
    // the conversion was applied on write.
    EXPECT_NE(bytes.find(core::utf8ToCp1252("Café €")), std::string::npos);
    // Byte 4 is the low byte of the header's little-endian record count: two rows.
    EXPECT_EQ(bytes[4], 2);
    EXPECT_EQ(bytes.back(), '\x1A');
    DbfHeader h = parseHeader(bytes, bytes.size(), "ALLTYPES.DBF");
    // The size is exactly header + 2 records + the one end-of-file byte, so nothing stray follows
    // the records.
    EXPECT_EQ(bytes.size(), h.headerLength + 2u * h.recordLength + 1);
    EXPECT_EQ(h.lastUpdate, Date::fromYmd(2024, 7, 9));
}

TEST(Table, EachFlavorKeepsItsMemoFile) {
    struct Case {
        DbfFlavor flavor;
        const char* memoFile;
        uint8_t version;
    };
    // Each flavor has its own memo file extension and its own version byte in the header, as the
    // case lists them.
    for (const Case& c : {Case{DbfFlavor::DBase3, "T.DBT", 0x83}, Case{DbfFlavor::FoxPro, "T.FPT", 0xF5},
                          Case{DbfFlavor::VisualFoxPro, "T.FPT", 0x30}}) {
        SCOPED_TRACE(c.memoFile);
        ScratchDir dir;
        std::string longText(3000, 'x');
        makeTable(dir.path(), "T.DBF", {{"ID", 'N', 4}, {"TEXT", 'M'}},
                  {{Value(1), Value("short")}, {Value(2), Value(longText)}, {Value(3), Value()}}, c.flavor);
        EXPECT_TRUE(std::filesystem::exists(dir.path() / c.memoFile));
        // "t" without an extension still opens T.DBF.
        Table t(dir.str(), "t");
        t.open();
        EXPECT_EQ(t.header().version, c.version);
        EXPECT_EQ(column(t, "TEXT"), (std::vector<std::string>{"short", longText, ""}));
        // An edit that grows a memo moves it; the others stay readable.
        t.first();
        t.edit();
        t["TEXT"].setValue(Value(std::string(700, 'y')));
        t.post();
        // All three memos are checked again after the edit, so a grown memo that overwrote the
        // 3000-byte one would show here.
        EXPECT_EQ(column(t, "TEXT"), (std::vector<std::string>{std::string(700, 'y'), longText, ""}));
    }
}

TEST(Table, WholeNumbersRoundHalfToEvenAndOverflowIsRefused) {
    ScratchDir dir;
    makeTable(dir.path(), "N.DBF", {{"N", 'N', 4}, {"I", 'I'}, {"D", 'N', 6, 1}}, {});
    Table t(dir.str(), "N.DBF");
    t.open();
    // The cases trace rounding half to even at 0 decimals: 2.5→2, 3.5→4, -2.5→-2, 0.5→0. D gets
    // v+0.04, e.g. 2.54, which rounds to 2.5 at its one decimal.
    for (double v : {2.5, 3.5, -2.5, 0.5}) {
        t.append();
        t["N"].setValue(Value(v));
        t["I"].setValue(Value(v));
        t["D"].setValue(Value(v + 0.04));
        t.post();
    }
    EXPECT_EQ(column(t, "N"), (std::vector<std::string>{"2", "4", "-2", "0"}));
    EXPECT_EQ(column(t, "I"), (std::vector<std::string>{"2", "4", "-2", "0"}));
    EXPECT_EQ(column(t, "D"), (std::vector<std::string>{"2.5", "3.5", "-2.5", "0.5"}));

    // This snapshot lets the end of the test prove that the refused posts wrote nothing.
    std::string before = readBytes(dir.path() / "N.DBF");
    t.append();
    // N is 4 wide with no decimals, so 12345 needs five characters.
    t["N"].setValue(Value(12345));
    try {
        t.post();
        // This is reached only if post returned instead of throwing.
        ADD_FAILURE() << "overflow accepted";
    } catch (const XbaseError& e) {
        EXPECT_NE(std::string(e.what()).find("N.DBF"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("Field N"), std::string::npos) << e.what();
    }
    EXPECT_EQ(t.state(), ds::Dataset::State::Insert);  // the edit buffer is kept
    // This drops the append that was still buffered after the failed post.
    t.cancel();
    t.append();
    // Text that is not a number is refused by an N field as well.
    t["N"].setValue(Value("abc"));
    EXPECT_THROW(t.post(), XbaseError);
    t.cancel();
    EXPECT_EQ(readBytes(dir.path() / "N.DBF"), before);
    // Only the four rounding records exist; the two refused appends left no record.
    EXPECT_EQ(t.recordCount(), 4);
}

// Zero, and whatever rounds to zero at the field's decimals, is stored as
// other xBase writers store it: without a minus sign.
TEST(Table, ZeroIsStoredWithoutASign) {
    struct Case {
        FieldSpec field;
        double value;
        const char* stored;
    };
    // The cases mark the rounding boundary: -0.0049 rounds to -0.00 at 2 decimals and is stored as
    // 0.00, while -0.006 rounds to -0.01 and keeps its sign. Values are right-aligned with leading
    // blanks to the field's width.
    const Case cases[] = {
        {{"N", 'N', 10, 2}, -0.0, "      0.00"},
        {{"N", 'N', 10, 2}, -0.001, "      0.00"},
        {{"N", 'N', 10, 2}, -0.0049, "      0.00"},
        {{"N", 'N', 10, 2}, -0.006, "     -0.01"},
        {{"N", 'N', 8, 1}, -10.0, "   -10.0"},
        {{"F", 'F', 12, 4}, -0.00001, "      0.0000"},
        {{"N", 'N', 5, 0}, -0.0, "    0"},
        {{"N", 'N', 5, 0}, -0.4, "    0"},
        {{"N", 'N', 4, 2}, -0.001, "0.00"},  // fits once the sign is gone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.field.type) + "(" + std::to_string(c.field.length) + "," +
                     std::to_string(c.field.decimals) + ") " + std::to_string(c.value));
        // The field is encoded into an in-memory record built from a header, with no file
        // involved, and only that field's slice of the record is compared.
        const DbfHeader h = makeHeader({c.field}, DbfFlavor::FoxPro, "Z.DBF");
        std::string record = blankRecord(h);
        encodeField(h.fields[0], record.data(), Value(c.value), h);
        EXPECT_EQ(record.substr(h.fields[0].offset, h.fields[0].length), c.stored);
    }
}

TEST(Table, TextLongerThanTheFieldIsRefused) {
    ScratchDir dir;
    makeTable(dir.path(), "C.DBF", {{"CODE", 'C', 5}}, {});
    Table t(dir.str(), "C.DBF");
    t.open();
    t.append();
    // Six characters do not fit a C(5) field.
    t["CODE"].setValue(Value("123456"));
    EXPECT_THROW(t.post(), XbaseError);
    // This is 15 bytes in UTF-8, so the width limit is counted after conversion. The same insert
    // buffer is posted again after the refused post.
    t["CODE"].setValue(Value("€€€€€"));  // five characters, five bytes in code page 1252
    t.post();
    EXPECT_EQ(t["CODE"].asString(), "€€€€€");
}

TEST(Table, MoreThan128FieldsOpen) {
    ScratchDir dir;
    std::vector<FieldSpec> fields;
    // Field i holds i*10, so F5 is 50 and F229 is 2290.
    for (int i = 0; i < 230; ++i) fields.push_back({"F" + std::to_string(i), 'N', 6});
    std::vector<Value> row;
    for (int i = 0; i < 230; ++i) row.push_back(Value(i * 10));
    makeTable(dir.path(), "PACERMS.DBF", fields, {row}, DbfFlavor::FoxPro);
    Table t(dir.str(), "pacerms.dbf");
    t.open();
    ASSERT_EQ(t.fieldCount(), 230);
    // value(5) takes the field by position, zero-based: F5.
    EXPECT_EQ(t.value(5).toInt(), 50);
    EXPECT_EQ(t["F229"].asInteger(), 2290);
}

TEST(Table, FilterRestrictsNavigationAndCountAndDeletedRecordsAreNeverSeen) {
    ScratchDir dir;
    // Only records 3, 5 and 6 pass the filter. Record 1's date is in 2023, record 2's code is H10,
    // and record 4 has no date.
    makeTable(dir.path(), "SALES.DBF", {{"LOCCODE", 'C', 5}, {"BOOK_DATE", 'D'}, {"SALES_ID", 'C', 3}},
              {{Value("H1"), Value(Date::fromYmd(2023, 12, 31)), Value("ABC")},
               {Value("H10"), Value(Date::fromYmd(2024, 1, 1)), Value("ABC")},
               {Value("H1"), Value(Date::fromYmd(2024, 6, 1)), Value("ABC")},
               {Value("H1"), Value(), Value("ABC")},
               {Value("H1"), Value(Date::fromYmd(2024, 12, 31)), Value("XYZ")},
               {Value("H1"), Value(Date::fromYmd(2024, 12, 31)), Value("ABC")}});
    Table t(dir.str(), "sales");
    t.open();
    t.setFilter("dtos(book_date) >= '20240101' .and. dtos(book_date) <= '20241231' .and. loccode = 'H1'");
    EXPECT_EQ(t.recordCount(), 3);
    // physicalRecNo is the record's place in the file, and recNo is its place among the filtered
    // records, so they differ.
    EXPECT_EQ(t.physicalRecNo(), 3);
    EXPECT_EQ(t.recNo(), 1);
    t.next();
    t.next();
    EXPECT_EQ(t.physicalRecNo(), 6);
    EXPECT_EQ(t.recNo(), 3);
    t.next();
    EXPECT_TRUE(t.eof());
    // last and prior keep to the filter as well: the record before 6 is 5.
    t.last();
    EXPECT_EQ(t.physicalRecNo(), 6);
    t.prior();
    EXPECT_EQ(t.physicalRecNo(), 5);

    // Deleting takes the record out of every count and walk.
    t.first();
    // Record 3 is deleted, and the cursor lands on the next visible record, 5.
    t.remove();
    EXPECT_EQ(t.physicalRecNo(), 5);
    EXPECT_EQ(t.recordCount(), 2);

    // A bad filter is refused and the old one stays.
    EXPECT_THROW(t.setFilter("sales_id = "), ExpressionError);
    EXPECT_EQ(t.recordCount(), 2);
    t.setFilter("");
    // With no filter, six records minus the deleted one leaves 5.
    EXPECT_EQ(t.recordCount(), 5);
    t.setFilter("loccode = 'XX'");
    EXPECT_TRUE(t.eof());
    EXPECT_EQ(t.recordCount(), 0);
    t.close();

    // After a fresh open with no filter, the count is still 5 and the first record is record 1, so
    // the deletion was written to the file.
    Table again(dir.str(), "SALES.DBF");
    again.open();
    EXPECT_EQ(again.recordCount(), 5);
    EXPECT_EQ(again["LOCCODE"].asString(), "H1");
}

TEST(Table, ErrorsNameTheFileAndLeaveItUntouched) {
    ScratchDir dir;
    makeTable(dir.path(), "GOOD.DBF", {{"A", 'C', 4}, {"M", 'M'}}, {{Value("x"), Value("memo text")}}, DbfFlavor::FoxPro);
    std::string good = readBytes(dir.path() / "GOOD.DBF");
    DbfHeader h = parseHeader(good, good.size(), "GOOD.DBF");

    // The lambda writes the damaged bytes as BAD.DBF next to a copy of the good memo file. It then
    // opens the table and reads every memo, so errors found only while reading surface too. It
    // checks that the message names BAD. and the fragment, and that the file was not rewritten.
    auto expectOpenError = [&](const std::string& bytes, const std::string& fragment) {
        SCOPED_TRACE(fragment);
        writeBytes(dir.path() / "BAD.DBF", bytes);
        std::filesystem::copy_file(dir.path() / "GOOD.FPT", dir.path() / "BAD.FPT", std::filesystem::copy_options::overwrite_existing);
        Table t(dir.str(), "BAD.DBF");
        try {
            t.open();
            for (t.first(); !t.eof(); t.next()) t["M"].asString();
            ADD_FAILURE() << "opened";
        } catch (const XbaseError& e) {
            EXPECT_NE(std::string(e.what()).find("BAD."), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(fragment), std::string::npos) << e.what();
        }
        EXPECT_EQ(readBytes(dir.path() / "BAD.DBF"), bytes);
    };
    // Twenty bytes is less than the 32-byte fixed header.
    expectOpenError(good.substr(0, 20), "truncated");
    // Cutting five bytes short of headerLength breaks the field descriptors.
    expectOpenError(good.substr(0, h.headerLength - 5), "truncated");
    std::string beyond = good;
    // Setting the count's low byte to 9 claims more records than the file holds.
    beyond[4] = 9;
    expectOpenError(beyond, "beyond the file");
    std::string badVersion = good;
    badVersion[0] = 0x7F;
    expectOpenError(badVersion, "not a DBF table");
    std::string unterminated = good;
    // At offset 96 (32 header bytes plus two 32-byte descriptors) the descriptor terminator is
    // expected, so overwriting it leaves the list unterminated.
    unterminated[32 + 2 * 32] = 'X';
    expectOpenError(unterminated, "not terminated");
    std::string badMemo = good;
    // The first record starts at headerLength. Skipping its deletion flag and A's four bytes
    // reaches the M field, whose ten bytes now name block 999999.
    std::memcpy(badMemo.data() + h.headerLength + 1 + 4, "    999999", 10);
    expectOpenError(badMemo, "bad memo block 999999");

    try {
        Table t(dir.str(), "MISSING.DBF");
        t.open();
        ADD_FAILURE() << "opened";
    } catch (const XbaseError& e) {
        EXPECT_NE(std::string(e.what()).find("MISSING.DBF"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("not found"), std::string::npos) << e.what();
    }
    // Without GOOD.FPT, a table with a memo field must refuse to open and name the missing file.
    std::filesystem::remove(dir.path() / "GOOD.FPT");
    try {
        Table t(dir.str(), "good");
        t.open();
        ADD_FAILURE() << "opened without its memo file";
    } catch (const XbaseError& e) {
        EXPECT_NE(std::string(e.what()).find("GOOD.FPT is missing"), std::string::npos) << e.what();
    }
}

TEST(Table, AnInterruptedAppendLeavesTheCountedRecordsIntact) {
    ScratchDir dir;
    makeTable(dir.path(), "A.DBF", {{"A", 'C', 4}}, {{Value("one")}, {Value("two")}});
    // An append that wrote part of a record but not the header's count.
    std::string bytes = readBytes(dir.path() / "A.DBF");
    // This drops the end-of-file byte and adds four bytes of a third record, which is short of a
    // whole record, while the count stays at 2.
    bytes.pop_back();
    bytes += " thr";
    writeBytes(dir.path() / "A.DBF", bytes);
    Table t(dir.str(), "A.DBF");
    t.open();
    EXPECT_EQ(column(t, "A"), (std::vector<std::string>{"one", "two"}));
    t.append();
    t["A"].setValue(Value("3"));
    // The new record takes third place, and the partial bytes past the counted records do not
    // survive as a record.
    t.post();
    EXPECT_EQ(column(t, "A"), (std::vector<std::string>{"one", "two", "3"}));
}

TEST(Table, OpensWhateverLetterCaseTheFileHas) {
    ScratchDir dir;
    makeTable(dir.path(), "salecall.dbf", {{"A", 'C', 2}}, {{Value("x")}});
    for (const char* name : {"SALECALL.DBF", "salecall.dbf", "SaleCall", "SALECALL"}) {
        Table t(dir.str(), name);
        t.open();
        EXPECT_EQ(t.recordCount(), 1) << name;
        // Every spelling reports the file's own name on disk.
        EXPECT_EQ(t.path().filename(), "salecall.dbf");
    }
    // Creating a name that exists in another letter case is refused.
    EXPECT_THROW(Table::create(dir.path(), "SALECALL.DBF", std::vector<FieldSpec>{{"B", 'C', 1}}), XbaseError);
}

TEST(Table, CreatesFromRecordSetFieldDefinitions) {
    ScratchDir dir;
    std::vector<ds::FieldDef> defs = {{"LOCCODE", ds::FieldType::String, 5},
                                      {"ROOMS", ds::FieldType::Integer, 6},
                                      {"REV", ds::FieldType::Float, 12, 2},
                                      {"DAY", ds::FieldType::Date},
                                      {"NOTE", ds::FieldType::Memo},
                                      {"FLAG", ds::FieldType::Boolean}};
    Table::create(dir.path(), "mastacct.DBF", defs, DbfFlavor::FoxPro);
    Table t(dir.str(), "MASTACCT.DBF");
    t.open();
    ASSERT_EQ(t.fieldCount(), 6);
    for (size_t i = 0; i < defs.size(); ++i) {
        EXPECT_EQ(t.fieldDefs()[i].name, defs[i].name);
        EXPECT_EQ(t.fieldDefs()[i].type, defs[i].type) << defs[i].name;
    }
    // The memo file takes the stem as it was given, in lower case, with an upper-case extension.
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "mastacct.FPT"));
}

TEST(Table, PackAndZapNeedExclusiveUse) {
    ScratchDir dir;
    makeTable(dir.path(), "P.DBF", {{"A", 'C', 4}, {"M", 'M'}},
              {{Value("a"), Value("ma")}, {Value("b"), Value("mb")}, {Value("c"), Value("mc")}}, DbfFlavor::FoxPro);
    {
        Table t(dir.str(), "P.DBF");
        t.open();
        // The table opens without setExclusive, that is, shared. next moves to record 2, "b",
        // which is then deleted.
        t.next();
        t.remove();
        try {
            t.pack();
            ADD_FAILURE() << "packed a shared table";
        } catch (const XbaseError& e) {
            EXPECT_NE(std::string(e.what()).find("exclusively"), std::string::npos) << e.what();
        }
        EXPECT_THROW(t.zap(), XbaseError);
    }
    Table t(dir.str(), "P.DBF");
    t.setExclusive(true);
    t.open();
    t.pack();
    EXPECT_EQ(column(t, "A"), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(column(t, "M"), (std::vector<std::string>{"ma", "mc"}));
    // After the pack, the file holds exactly two records, so b's slot is gone and not just marked.
    EXPECT_EQ(std::filesystem::file_size(dir.path() / "P.DBF"), t.header().headerLength + 2u * t.header().recordLength + 1);
    t.zap();
    EXPECT_EQ(t.recordCount(), 0);
    EXPECT_TRUE(t.eof());
    // After the zap, a new record with a memo still writes and reads back after a reopen.
    t.append();
    t["A"].setValue(Value("new"));
    t["M"].setValue(Value("memo"));
    t.post();
    t.close();
    Table again(dir.str(), "P.DBF");
    again.open();
    EXPECT_EQ(column(again, "M"), (std::vector<std::string>{"memo"}));
}

// A pack replaces the table's files, which a sticky folder a group shares
// (3770) lets only their owner or the folder's do: another member's pack says
// who may, and leaves the table as it was.
TEST(Table, APackInAStickyFolderNamesWhoMayReplaceTheTable) {
    if (::geteuid() != 0) GTEST_SKIP() << "playing two users needs the superuser";
    ScratchDir dir;
    makeTable(dir.path(), "P.DBF", {{"A", 'C', 4}, {"M", 'M'}}, {{Value("a"), Value("ma")}, {Value("b"), Value("mb")}},
              DbfFlavor::FoxPro);
    // Files owned by uid 1 with group 65534 and mode 0660 let a member of that group write them
    // without owning them.
    constexpr uid_t kOwner = 1;
    for (const char* name : {"P.DBF", "P.FPT"}) {
        ASSERT_EQ(::chown((dir.path() / name).c_str(), kOwner, 65534), 0);
        ASSERT_EQ(::chmod((dir.path() / name).c_str(), 0660), 0);
    }
    ASSERT_EQ(::chown(dir.path().c_str(), 0, 65534), 0);  // the group of "nobody", who plays the other member
    // 03770 is setgid and sticky, with read, write and search rights for the folder's owner and
    // group.
    ASSERT_EQ(::chmod(dir.path().c_str(), 03770), 0);
    const auto said = core::testing::whereModesHold([&] {
        try {
            Table t(dir.str(), "P.DBF");
            t.setExclusive(true);
            t.open();
            // The cursor is on the first record, "a", so this deletion is written before the pack
            // is refused.
            t.remove();
            t.pack();
            return std::string("packed");
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
    });
    // said is empty when whereModesHold found no user for whom the modes apply.
    if (!said) GTEST_SKIP() << "no user here whom a folder's mode stops";
    EXPECT_NE(said->find("cannot pack: the folder is sticky, so only " + core::userName(kOwner) + ", who owns it, or " +
                         core::userName(0) + ", who owns the folder, may replace P."),
              std::string::npos) << *said;
    Table t(dir.str(), "P.DBF");
    t.open();
    // Only "mb" remains, so the deletion stayed and the pack left both files in place.
    EXPECT_EQ(column(t, "M"), (std::vector<std::string>{"mb"})) << "the deleted record stays deleted, the table whole";
}

TEST(Table, AReadOnlyTableSaysItsFolderAndWhatToDo) {
    ScratchDir dir;
    const std::filesystem::path file = dir.path() / "HOTELS.DBF";
    // Each expected message starts with this head, and only the prefix of each message is
    // compared.
    const std::string head = "HOTELS.DBF in the folder " + dir.str() + "/ cannot be changed: ";
    struct Case {
        const char* what;
        bool openedReadOnly;
        // Run by the child before its change: the file made writable again once open.
        bool writableAfterOpen;
        std::function<void(Table&)> change;
        std::string said;
    };
    const Case cases[] = {
        {"an append the user may not write", false, false, [](Table& t) { t.append(); },
         head + "this user may not write the file. Ask for write access to that file."},
        {"a delete the user may not write", false, false, [](Table& t) { t.remove(); },
         head + "this user may not write the file. Ask for write access to that file."},
        {"an edit of a table opened for reading", true, false, [](Table& t) { t.edit(); },
         head + "it was opened for reading only here."},
        {"an edit of a table the system would not open for writing", false, true, [](Table& t) { t.edit(); },
         head + "the system refused to open it for writing"},
        {"an exclusive open the user may not write", false, false, {},
         head + "this user may not write the file. Ask for write access to that file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case removed the file, which matters because create refuses a name that
        // exists.
        makeTable(dir.path(), "HOTELS.DBF", {{"LOCCODE", 'C', 5}}, {{Value("NYC01")}});
        // Owned by the child's user, who may read it only, so it may make it writable itself.
        ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
        std::filesystem::permissions(file, std::filesystem::perms(0444));
        const auto said = core::testing::whereModesHold([&] {
            try {
                Table t(dir.str(), "HOTELS.DBF");
                t.setReadOnly(c.openedReadOnly);
                // A case with no change opens exclusively, so the open itself must fail.
                t.setExclusive(!c.change);
                t.open();
                t.first();
                // The table was opened while the file was read-only, so making it writable
                // afterward tests the refusal to open for writing, not the file's mode.
                if (c.writableAfterOpen) std::filesystem::permissions(file, std::filesystem::perms(0644));
                if (c.change) c.change(t);
                return std::string("changed");
            } catch (const std::exception& e) {
                return std::string(e.what());
            }
        });
        // The file is removed before the skip check, so it never carries over into a later case.
        std::filesystem::remove(file);
        if (!said) GTEST_SKIP() << "no user here whom a file's mode stops";
        EXPECT_EQ(said->substr(0, c.said.size()), c.said) << *said;
    }
}

}  // namespace
}  // namespace xbase
