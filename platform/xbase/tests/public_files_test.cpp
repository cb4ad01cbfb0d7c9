// Tables and indexes written by other xBase programs, checked against the values
// their publishers state (see tests/data/SOURCES.md).

#include <gtest/gtest.h>

#include "platform/xbase/tests/test_support.h"

namespace xbase {
namespace {

using testing::ScratchDir;

// One expected summary per public table: the file to open, an optional memo companion copied
// beside it, the record count, the total field count, and a few leading fields checked by name,
// type and size.
struct Schema {
    const char* file;
    const char* memo;  // companion file or nullptr
    int64_t records;
    size_t fields;
    // Only a prefix of the fields is compared, by position from field 0; a size of 0 means the
    // size is not checked, so only name and type are compared for that field.
    std::vector<std::tuple<const char*, ds::FieldType, int>> firstFields;  // name, type, size
};

// For each case, the test opens a fresh copy and checks the header counts and the listed leading
// fields. It then walks every record, decoding each field, and checks that the walk visits exactly
// recordCount records.
TEST(PublicFiles, SchemasAndRecordCountsMatchThePublishedSummaries) {
    using FT = ds::FieldType;
    const std::vector<Schema> cases = {
        {"dbase_03.dbf", nullptr, 14, 31, {{"POINT_ID", FT::String, 12}, {"TYPE", FT::String, 20}, {"SHAPE", FT::String, 20}}},
        {"dbase_30.dbf", "dbase_30.fpt", 34, 145, {{"ACCESSNO", FT::String, 15}, {"ACQVALUE", FT::Float, 12}, {"APPNOTES", FT::Memo, 0}}},
        {"dbase_31.dbf", nullptr, 77, 10, {{"PRODUCTID", FT::AutoInc, 0}, {"PRODUCTNAM", FT::String, 40}, {"SUPPLIERID", FT::Integer, 0}}},
        {"dbase_8b.dbf", "dbase_8b.dbt", 10, 6, {{"CHARACTER", FT::String, 100}, {"NUMERICAL", FT::Float, 20}, {"DATE", FT::Date, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The scratch directory is made inside the loop, so each case opens its own copies and no
        // file from an earlier case is present.
        ScratchDir dir;
        dir.copyData(std::string("infused-dbf/") + c.file);
        // Only tables with memo fields copy a companion; the cases with nullptr open without one.
        if (c.memo) {
            dir.copyData(std::string("infused-dbf/") + c.memo);
        }
        Table t(dir.str(), c.file);
        t.open();
        EXPECT_EQ(t.recordCount(), c.records);
        EXPECT_EQ(t.fieldDefs().size(), c.fields);
        for (size_t i = 0; i < c.firstFields.size(); ++i) {
            const auto& [name, type, size] = c.firstFields[i];
            EXPECT_EQ(t.fieldDefs()[i].name, name);
            EXPECT_EQ(t.fieldDefs()[i].type, type) << name;
            // For example, APPNOTES is a Memo field with size 0, so only its name and type are
            // compared.
            if (size) {
                EXPECT_EQ(t.fieldDefs()[i].size, size) << name;
            }
        }
        int64_t walked = 0;
        for (t.first(); !t.eof(); t.next()) {
            // The decoded value is discarded: this checks only that reading each field of each
            // record does not throw.
            for (int f = 0; f < t.fieldCount(); ++f) t.value(f);  // every field decodes
            ++walked;
        }
        // The walk is counted on its own, so a header count that next() cannot reach fails here
        // even when the recordCount check above passed.
        EXPECT_EQ(walked, c.records);
    }
}

TEST(PublicFiles, DBaseIIIRecordsWithMemoReadAsPublished) {
    ScratchDir dir;
    dir.copyData("infused-dbf/dbase_83.dbf");
    dir.copyData("infused-dbf/dbase_83.dbt");
    // The copied files are lower case and the name asked for is upper case, so the open has to
    // match the file name regardless of case.
    Table t(dir.str(), "DBASE_83.DBF");  // found in its lower-case spelling
    t.open();
    // ASSERT stops here on a wrong count. The reads below run straight after open, on the record
    // open leaves current, which the test treats as record 0.
    ASSERT_EQ(t.recordCount(), 67);

    // Record 0 (dbase_83_record_0.yml)
    EXPECT_EQ(t["ID"].asInteger(), 87);
    EXPECT_EQ(t["CATCOUNT"].asInteger(), 2);
    EXPECT_EQ(t["AGRPCOUNT"].asInteger(), 0);
    EXPECT_EQ(t["ORDER"].asInteger(), 87);
    EXPECT_EQ(t["CODE"].asString(), "1");
    EXPECT_EQ(t["NAME"].asString(), "Assorted Petits Fours");
    EXPECT_EQ(t["THUMBNAIL"].asString(), "graphics/00000001/t_1.jpg");
    EXPECT_EQ(t["IMAGE"].asString(), "graphics/00000001/1.jpg");
    EXPECT_DOUBLE_EQ(t["PRICE"].asFloat(), 0.0);
    // The memo text keeps its stored CR LF line breaks.
    EXPECT_EQ(t["DESC"].asString(),
              "Our Original assortment...a little taste of heaven for everyone.  Let us\r\nselect a special "
              "assortment of our chocolate and pastel favorites for you.\r\nEach petit four is its own special hand "
              "decorated creation. Multi-layers of\r\nmoist cake with combinations of specialty fillings create "
              "memorable cake\r\nconfections. Varietes include; Luscious Lemon, Strawberry Hearts, White\r\nChocolate, "
              "Mocha Bean, Roasted Almond, Triple Chocolate, Chocolate Hazelnut,\r\nGrand Orange, Plum Squares, Milk "
              "chocolate squares, and Raspberry Blanc.");
    EXPECT_DOUBLE_EQ(t["WEIGHT"].asFloat(), 5.51);
    EXPECT_TRUE(t["TAXABLE"].asBoolean());
    EXPECT_TRUE(t["ACTIVE"].asBoolean());

    // Record 9 (dbase_83_record_9.yml)
    for (int i = 0; i < 9; ++i) t.next();
    // No index is set, so the nine next() calls step from record 0 to record 9 in file order.
    EXPECT_EQ(t["ID"].asInteger(), 34);
    EXPECT_EQ(t["CATCOUNT"].asInteger(), 1);
    EXPECT_EQ(t["CODE"].asString(), "AB01");
    EXPECT_EQ(t["NAME"].asString(), "Apricot Brandy Fruitcake");
    EXPECT_EQ(t["THUMBNAIL"].asString(), "graphics/00000001/t_AB01.jpg");
    EXPECT_DOUBLE_EQ(t["PRICE"].asFloat(), 37.95);
    EXPECT_DOUBLE_EQ(t["COST"].asFloat(), 37.95);
    std::string desc = t["DESC"].asString();
    // rfind(prefix, 0) == 0 is a starts-with test; only the start and end of this long memo are
    // compared.
    EXPECT_EQ(desc.rfind("Once tasted you will understand why we won The\r\nBoston Herald's Fruitcake Taste-off.", 0), 0u);
    EXPECT_TRUE(desc.ends_with("Presented in a gift tin.  (3lbs. 4oz)"));
    EXPECT_DOUBLE_EQ(t["WEIGHT"].asFloat(), 0.0);
    EXPECT_FALSE(t["TAXABLE"].asBoolean());
    EXPECT_TRUE(t["ACTIVE"].asBoolean());
}

TEST(PublicFiles, VisualFoxProTypesAndNullFlagsRead) {
    ScratchDir dir;
    dir.copyData("infused-dbf/dbase_31.dbf");
    // Opened by base name alone, with no extension.
    Table t(dir.str(), "dbase_31");
    t.open();
    EXPECT_EQ(t["PRODUCTID"].asInteger(), 1);
    EXPECT_EQ(t["PRODUCTNAM"].asString(), "Chai");
    EXPECT_EQ(t["QUANTITYPE"].asString(), "10 boxes x 20 bags");
    EXPECT_DOUBLE_EQ(t["UNITPRICE"].asFloat(), 18.0);
    EXPECT_EQ(t["UNITSINSTO"].asInteger(), 39);
    EXPECT_FALSE(t["DISCONTINU"].asBoolean());
    // A field named _NULLFLAGS must not show up among the table's fields.
    EXPECT_FALSE(t.hasField("_NULLFLAGS"));

    // Appending takes the counting field's next value from the file and keeps the rest.
    t.append();
    t["PRODUCTNAM"].setValue(Value("Tea"));
    t["UNITPRICE"].setValue(Value(2.5));
    t.post();
    // The first append takes 78, after the 77 records. The second append sets no field and still
    // takes 79, so the counter advances on every posted append.
    EXPECT_EQ(t["PRODUCTID"].asInteger(), 78);
    t.append();
    t.post();
    EXPECT_EQ(t["PRODUCTID"].asInteger(), 79);
    t.close();
    // The table is closed and reopened under another spelling, so both appends must have reached
    // the file.
    Table again(dir.str(), "DBASE_31.DBF");
    again.open();
    EXPECT_EQ(again.recordCount(), 79);
    // last() lands on the empty second append, and prior() steps back to the one holding Tea.
    again.last();
    again.prior();
    EXPECT_EQ(again["PRODUCTNAM"].asString(), "Tea");
    EXPECT_DOUBLE_EQ(again["UNITPRICE"].asFloat(), 2.5);
}

// Opens tables that come with compound index files. It checks the key order of a tag, whole-key
// lookups, and the list of tags, and switches tags on a table that is already open.
TEST(PublicFiles, CompoundIndexTagsGiveTheRecordsInKeyOrder) {
    ScratchDir dir;
    for (const char* f : {"contacts.dbf", "contacts.FPT", "contacts.CDX", "setup.dbf", "setup.CDX", "calls.dbf",
                          "calls.FPT", "calls.CDX"})
        dir.copyData(std::string("infused-dbf/") + f);

    Table setup(dir.str(), "setup.dbf");
    setup.setIndexName("KEY_NAME");
    setup.open();
    // The walk follows the tag: CONTACTS sorts before CONTACT_TYPES because at their eighth
    // character 'S' (0x53) is below '_' (0x5F).
    EXPECT_EQ(testing::column(setup, "KEY_NAME"), (std::vector<std::string>{"CALLS", "CONTACTS", "CONTACT_TYPES"}));
    EXPECT_TRUE(setup.findKey(Value("CONTACTS")));
    EXPECT_EQ(setup["VALUE"].asInteger(), 8);
    // The prefix CONTACT of two stored keys finds neither of them.
    EXPECT_FALSE(setup.findKey(Value("CONTACT")));  // padded and matched whole

    Table contacts(dir.str(), "CONTACTS.DBF");
    contacts.open();
    std::vector<std::string> names;
    // The tags are listed in the order the index file holds them.
    for (const auto& tag : contacts.indexTags()) names.push_back(tag.name);
    EXPECT_EQ(names, (std::vector<std::string>{"CONTACT_ID", "TYPE_ID"}));
    contacts.setIndexName("TYPE_ID");  // key on the long field name, kept in stored order
    EXPECT_EQ(testing::column(contacts, "CONTACT_ID"), (std::vector<std::string>{"2", "4", "5", "1", "3"}));
    contacts.setIndexName("CONTACT_ID");
    // The tag is keyed on a number, so the lookup passes an integer Value.
    EXPECT_TRUE(contacts.findKey(Value(4)));
    EXPECT_EQ(contacts["FIRST_NAME"].asString(), "Margaret");

    Table calls(dir.str(), "calls");
    calls.setIndexName("CALL_ID");
    calls.open();
    std::vector<std::string> ids = testing::column(calls, "CALL_ID");
    // ASSERT on the size keeps the loop within range; in tag order the IDs must run 1 to 16.
    ASSERT_EQ(ids.size(), 16u);
    for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], std::to_string(i + 1));
}

}  // namespace
}  // namespace xbase
