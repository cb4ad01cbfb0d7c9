/*
 * Covers the in-memory table's cursor moves, typed reads, behavior when empty, the edit buffer,
 * multi-field stable sorting, locate and CSV output.
 */
#include <gtest/gtest.h>

#include "platform/dataset/memtable.h"

using namespace ds;

namespace {
void fillPeople(MemTable& t) {
    // REGION is text, so "10" and "2" compare as strings; the second row's SINCE is null, which
    // the sort and null-read tests depend on.
    t.setFieldDefs({{"NAME", FieldType::String, 20}, {"REGION", FieldType::String, 5},
                    {"CALLS", FieldType::Integer}, {"SINCE", FieldType::Date}});
    t.appendRow({"Bob", "2", 4, Date::fromYmd(2024, 1, 5)});
    t.appendRow({"Ann", "10", 7, Value()});
    t.appendRow({"Cid", "2", 1, Date::fromYmd(2023, 12, 31)});
    t.appendRow({"Dee", "10", 7, Date::fromYmd(2024, 2, 29)});
    t.open();
}

std::vector<std::string> names(MemTable& t) {
    std::vector<std::string> out;
    // The lower-case "name" finds NAME, so field lookup ignores case.
    for (t.first(); !t.eof(); t.next()) out.push_back(t["name"].asString());
    return out;
}
}  // namespace

TEST(MemTable, NavigatesAndReadsTyped) {
    MemTable t;
    fillPeople(t);
    EXPECT_EQ(t.recordCount(), 4);
    EXPECT_TRUE(t.bof());
    EXPECT_EQ(t["Name"].asString(), "Bob");
    EXPECT_EQ(t["SINCE"].asDate(), Date::fromYmd(2024, 1, 5));
    // Views of several fields of one record hold side by side.
    const ValueView name = t.view(0), region = t.view(1), since = t.view(3);
    EXPECT_EQ(name.text(), "Bob");
    EXPECT_EQ(region.text(), "2");
    EXPECT_EQ(since.toDate(), Date::fromYmd(2024, 1, 5));
    t.last();
    // eof is already true on the last record itself, not only after moving past it.
    EXPECT_TRUE(t.eof());
    EXPECT_EQ(t["NAME"].asString(), "Dee");
    t.prior();
    EXPECT_EQ(t["NAME"].asString(), "Cid");
    t.next();
    t.next();
    // Moving past the end keeps the last record current.
    EXPECT_TRUE(t.eof());
    EXPECT_EQ(t["NAME"].asString(), "Dee");
    t.setCurrentRow(1);
    EXPECT_TRUE(t["SINCE"].isNull());
    EXPECT_TRUE(t["SINCE"].asDate().isNull());
    try {
        t["NOPE"];
        FAIL();
    } catch (const DatasetError& e) {
        EXPECT_STREQ(e.what(), "Field 'NOPE' not found (memory table)");
    }
}

TEST(MemTable, EmptyTableNavigation) {
    MemTable t({{"A", FieldType::Integer}});
    t.open();
    EXPECT_TRUE(t.eof());
    EXPECT_TRUE(t.bof());
    // A null integer field reads as 0 on an empty table, while out-of-range field indexes throw.
    EXPECT_EQ(t["A"].asInteger(), 0);
    EXPECT_TRUE(t.view(0).isNull());
    EXPECT_THROW(t.view(1), DatasetError);
    EXPECT_THROW(t.view(-1), DatasetError);
    t.next();
    EXPECT_TRUE(t.eof());
    EXPECT_THROW(t.edit(), DatasetError);
    EXPECT_THROW(t.remove(), DatasetError);
}

TEST(MemTable, EditAppendCancelDelete) {
    MemTable t;
    fillPeople(t);
    t.append();
    t["NAME"].setValue("Eve");
    t["CALLS"].setValue(2.5);
    // cancel drops the appended buffer, so the count stays at 4.
    t.cancel();
    EXPECT_EQ(t.recordCount(), 4);

    t.append();
    t["NAME"].setValue("Eve");
    EXPECT_EQ(t["NAME"].asString(), "Eve");  // the buffer is visible before post
    EXPECT_EQ(t.view(0).text(), "Eve");
    t.post();
    EXPECT_EQ(t.recordCount(), 5);
    EXPECT_EQ(t["NAME"].asString(), "Eve");

    t.first();
    t.edit();
    t["CALLS"].setValue(9);
    t.post();
    EXPECT_EQ(t["CALLS"].asInteger(), 9);
    EXPECT_THROW(t["CALLS"].setValue(1), DatasetError);  // not editing

    t.remove();
    EXPECT_EQ(t.recordCount(), 4);
    // Removing the first row makes the old second row current.
    EXPECT_EQ(t["NAME"].asString(), "Ann");
}

TEST(MemTable, StableSortOnSeveralFields) {
    MemTable t;
    fillPeople(t);
    t.sortOn({"REGION"});
    // "10" sorts before "2" (ordinal texts); equal regions keep their order.
    EXPECT_EQ(names(t), (std::vector<std::string>{"Ann", "Dee", "Bob", "Cid"}));
    // CALLS is descending and NAME ascending, so the two rows with 7 calls are ordered by name.
    t.sortOn({"CALLS", "NAME"}, {"CALLS"});
    EXPECT_EQ(names(t), (std::vector<std::string>{"Ann", "Dee", "Bob", "Cid"}));
    t.sortOn({"SINCE"});
    // The null SINCE sorts before every date.
    EXPECT_EQ(names(t), (std::vector<std::string>{"Ann", "Cid", "Bob", "Dee"}));
    EXPECT_THROW(t.sortOn({"NOPE"}), DatasetError);
}

TEST(MemTable, Locate) {
    MemTable t;
    fillPeople(t);
    t.setCurrentRow(2);
    // The match at row 1 is found although row 2 was current.
    EXPECT_TRUE(t.locate({"REGION", "CALLS"}, {"10", 7}));
    EXPECT_EQ(t["NAME"].asString(), "Ann");
    EXPECT_TRUE(t.locate("NAME", "de", {.caseInsensitive = true, .partialKey = true}));
    EXPECT_EQ(t["NAME"].asString(), "Dee");
    // Without options the search needs the exact case and the whole value; a failed search leaves
    // the cursor where it was.
    EXPECT_FALSE(t.locate("NAME", "de"));
    EXPECT_EQ(t["NAME"].asString(), "Dee");  // stays put
    EXPECT_FALSE(t.locate("NAME", "Bo"));    // whole value unless partial
}

TEST(MemTable, CsvQuotesCommasEmptiesAndDates) {
    MemTable t({{"NAME", FieldType::String}, {"N", FieldType::Float}, {"D", FieldType::Date}});
    t.appendRow({"O'Hara, \"Jim\"", 1.5, Date::fromYmd(2024, 3, 1)});
    t.appendRow({Value(), Value(), Value()});
    t.appendRow({"line\nbreak", -2, Value()});
    // Default options give a quoted header, doubled inner quotes, an empty quoted text for a null
    // string, and nothing for null numbers and dates.
    EXPECT_EQ(t.toCsv(),
              "\"NAME\",\"N\",\"D\"\r\n"
              "\"O'Hara, \"\"Jim\"\"\",1.5,03/01/24\r\n"
              "\"\",,\r\n"
              "\"line\nbreak\",-2,\r\n");
    MemTable::CsvOptions o;
    o.separator = ';';
    o.quoteAllTexts = false;
    o.header = false;
    o.lineEnd = "\n";
    o.formatDate = core::isoDate;
    // With quoteAllTexts off, only texts holding the separator, a quote or a line break are
    // quoted, and null texts write nothing.
    EXPECT_EQ(t.toCsv(o), "\"O'Hara, \"\"Jim\"\"\";1.5;2024-03-01\n;;\n\"line\nbreak\";-2;\n");
}
