#include "platform/sql/table.h"

#include <gtest/gtest.h>

#include "platform/sql/tests/temp_folder.h"

namespace sql {
namespace {

using ds::FieldType;

class TableTest : public ::testing::Test {
protected:
    void SetUp() override {
        Database db(dir.path());
        db.createTable("LOGPATHCR", {{"AUTOID", FieldType::AutoInc},
                                     {"DATABASE", FieldType::String, 20},
                                     {"ALIASNAME", FieldType::String, 40},
                                     {"PORT", FieldType::Integer}});
        auto ins = db.inserter("LOGPATHCR", {"DATABASE", "ALIASNAME", "PORT"});
        ins.add({"ZED", "Zulu", 80});
        ins.add({"ALP", "Alpha", 3000});
        ins.add({"MID", "Mike", 81});
        ins.commit();
    }
    static std::string walk(ds::Dataset& t, const char* field) {
        std::string out;
        for (t.first(); !t.eof(); t.next()) out += t.fieldByName(field).asString() + ";";
        return out;
    }
    testing::TempFolder dir;
};

TEST_F(TableTest, BrowsesInIndexOrderAndKeepsItWhileEditing) {
    Table t(dir.path(), "LogPathCr");
    EXPECT_TRUE(t.indexDefs().empty());
    Database(dir.path()).execute("Create Index ALIASNAME on LOGPATHCR (ALIASNAME)");
    ASSERT_EQ(t.indexDefs().size(), 1u);
    t.setIndexName("aliasname");
    t.open();
    EXPECT_EQ(walk(t, "ALIASNAME"), "Alpha;Mike;Zulu;");

    t.first();
    t.edit();
    t.fieldByName("ALIASNAME").setValue("Yankee");  // moves behind Mike
    t.post();
    EXPECT_EQ(t.fieldByName("DATABASE").asString(), "ALP");
    EXPECT_EQ(t.recNo(), 2);
    t.append();
    t.fieldByName("DATABASE").setValue("BRV");
    t.fieldByName("ALIASNAME").setValue("Bravo");
    t.post();
    EXPECT_EQ(t.recNo(), 1);
    EXPECT_EQ(t.fieldByName("AUTOID").asInteger(), 4);  // the store assigned it
    EXPECT_EQ(walk(t, "ALIASNAME"), "Bravo;Mike;Yankee;Zulu;");
    ASSERT_TRUE(t.locate("DATABASE", Value("MID")));
    t.remove();
    EXPECT_EQ(t.fieldByName("DATABASE").asString(), "ALP");
    t.setIndexName("");
    EXPECT_EQ(walk(t, "DATABASE"), "ZED;ALP;BRV;");
    t.close();

    // What was posted is stored.
    Table again(dir.path(), "LOGPATHCR");
    again.setIndexName("ALIASNAME");
    again.open();
    EXPECT_EQ(walk(again, "ALIASNAME"), "Bravo;Yankee;Zulu;");
    EXPECT_THROW(again.setIndexName("NOSUCH"), ds::DatasetError);
    EXPECT_EQ(walk(again, "ALIASNAME"), "Bravo;Yankee;Zulu;");
}

TEST_F(TableTest, RefusedPostKeepsTheEditAndTheTable) {
    Table t(dir.path(), "LOGPATHCR");
    t.open();
    t.edit();
    t.fieldByName("PORT").setValue("eighty");
    EXPECT_THROW(t.post(), ds::DatasetError);
    EXPECT_EQ(t.state(), ds::Dataset::State::Edit);
    t.cancel();
    EXPECT_EQ(walk(t, "PORT"), "80;3000;81;");
    Table missing(dir.path(), "NOPE");
    EXPECT_THROW(missing.open(), ds::DatasetError);
    EXPECT_FALSE(missing.active());
}

}  // namespace
}  // namespace sql
