/*
 * Checks Table, a cursor over one stored table in a folder's Database: browsing in a chosen
 * index's order, editing, appending and removing while that order holds, and refusals that leave
 * the cursor and storage as they were. The fixture gives each test a temporary folder whose
 * LOGPATHCR holds three rows, and walk reads one field down the whole table. The last test puts a
 * DatasetModel grid on a Table, lets a second Database change the rows underneath it, and checks
 * what the grid's edit or delete then does.
 */
#include "platform/sql/table.h"

#include <gtest/gtest.h>

#include "platform/dataset/dataset_model.h"

#include "platform/sql/tests/temp_folder.h"

namespace sql {
namespace {

using ds::FieldType;

class TableTest : public ::testing::Test {
protected:
    // Rows go in storage order ZED, ALP, MID, so they get AUTOID 1, 2 and 3; by ALIASNAME the
    // order is Alpha, Mike, Zulu.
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
    // Leaves the cursor at eof, so a test must reposition it before reading a field after a walk.
    static std::string walk(ds::Dataset& t, const char* field) {
        std::string out;
        for (t.first(); !t.eof(); t.next()) out += t.fieldByName(field).asString() + ";";
        return out;
    }
    testing::TempFolder dir;
};

TEST_F(TableTest, BrowsesInIndexOrderAndKeepsItWhileEditing) {
    // A table name in another case still opens LOGPATHCR, and index names match the same way
    // ("aliasname" below).
    Table t(dir.path(), "LogPathCr");
    EXPECT_TRUE(t.indexDefs().empty());
    Database(dir.path()).execute("Create Index ALIASNAME on LOGPATHCR (ALIASNAME)");
    // An index made through a separate Database shows here without reopening t.
    ASSERT_EQ(t.indexDefs().size(), 1u);
    t.setIndexName("aliasname");
    t.open();
    EXPECT_EQ(walk(t, "ALIASNAME"), "Alpha;Mike;Zulu;");

    t.first();
    t.edit();
    t.fieldByName("ALIASNAME").setValue("Yankee");  // moves behind Mike
    t.post();
    EXPECT_EQ(t.fieldByName("DATABASE").asString(), "ALP");
    // recNo counts from 1 in index order: Mike, Yankee, Zulu puts the edited ALP row second, and
    // the cursor stays on that row.
    EXPECT_EQ(t.recNo(), 2);
    t.append();
    t.fieldByName("DATABASE").setValue("BRV");
    t.fieldByName("ALIASNAME").setValue("Bravo");
    t.post();
    EXPECT_EQ(t.recNo(), 1);
    // The value is 4 because SetUp's three rows took 1 to 3, and the append never set AUTOID.
    EXPECT_EQ(t.fieldByName("AUTOID").asInteger(), 4);  // the store assigned it
    EXPECT_EQ(walk(t, "ALIASNAME"), "Bravo;Mike;Yankee;Zulu;");
    ASSERT_TRUE(t.locate("DATABASE", Value("MID")));
    // After Mike is removed, the cursor lands on the next row in index order, Yankee (ALP).
    t.remove();
    EXPECT_EQ(t.fieldByName("DATABASE").asString(), "ALP");
    t.setIndexName("");
    // An empty index name goes back to storage order: ZED, ALP, then the appended BRV, with MID
    // gone.
    EXPECT_EQ(walk(t, "DATABASE"), "ZED;ALP;BRV;");
    t.close();

    // What was posted is stored.
    Table again(dir.path(), "LOGPATHCR");
    again.setIndexName("ALIASNAME");
    again.open();
    EXPECT_EQ(walk(again, "ALIASNAME"), "Bravo;Yankee;Zulu;");
    // A failed index change leaves the previous index in force, as the next walk shows.
    EXPECT_THROW(again.setIndexName("NOSUCH"), ds::DatasetError);
    EXPECT_EQ(walk(again, "ALIASNAME"), "Bravo;Yankee;Zulu;");
}

TEST_F(TableTest, RefusedPostKeepsTheEditAndTheTable) {
    Table t(dir.path(), "LOGPATHCR");
    t.open();
    t.edit();
    // PORT is an Integer field; the text is taken here and refused only by post.
    t.fieldByName("PORT").setValue("eighty");
    EXPECT_THROW(t.post(), ds::DatasetError);
    // The refused post keeps the edit pending, so cancel is what brings back the stored values.
    EXPECT_EQ(t.state(), ds::Dataset::State::Edit);
    t.cancel();
    EXPECT_EQ(walk(t, "PORT"), "80;3000;81;");
    Table missing(dir.path(), "NOPE");
    EXPECT_THROW(missing.open(), ds::DatasetError);
    EXPECT_FALSE(missing.active());
}

// A grid over the catalogue table (no key of its own, as the program's is)
// while another copy of the program changes its rows: a cell edit or a delete
// goes to the row it showed, checked there against the values shown.
TEST(TableSharing, AGridChangesTheRowItShowedOrSaysWhatBecameOfIt) {
    struct Case {
        const char* name;
        const char* other;      // the other copy's statements
        bool deleting;          // the grid deletes the row (else sets its PORT to 90)
        bool gone;              // refused as deleted meanwhile
        const char* differing;  // the refusal shows these fields' stored values ("FIELD=value;"); "": stored
        const char* after;      // DATABASE:ALIASNAME:PORT of every row in storage order
    };
    const Case cases[] = {
        {"another field changed", "UPDATE LOGPATHCR SET ALIASNAME = 'Zed' WHERE DATABASE = 'ZED'", false, false, "",
         "ALP:Alpha:3000;ZED:Zed:90;"},
        {"the same field changed", "UPDATE LOGPATHCR SET PORT = 99 WHERE DATABASE = 'ZED'", false, false, "PORT=99;",
         "ALP:Alpha:3000;ZED:Zulu:99;"},
        {"deleted", "DELETE FROM LOGPATHCR WHERE DATABASE = 'ZED'", false, true, "", "ALP:Alpha:3000;"},
        {"deleted and its row id taken by another's row",
         "DELETE FROM LOGPATHCR WHERE DATABASE = 'ZED'; INSERT INTO LOGPATHCR (DATABASE, ALIASNAME, PORT) "
         "VALUES ('NEW', 'November', 443)",
         false, false, "PORT=443;", "ALP:Alpha:3000;NEW:November:443;"},
        {"deleting a row whose id another's row took",
         "DELETE FROM LOGPATHCR WHERE DATABASE = 'ZED'; INSERT INTO LOGPATHCR (DATABASE, ALIASNAME, PORT) "
         "VALUES ('NEW', 'November', 443)",
         true, false, "DATABASE=NEW;ALIASNAME=November;PORT=443;", "ALP:Alpha:3000;NEW:November:443;"},
        {"deleting a row another deleted", "DELETE FROM LOGPATHCR WHERE DATABASE = 'ZED'", true, true, "",
         "ALP:Alpha:3000;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempFolder dir;
        {
            Database db(dir.path());
            db.createTable("LOGPATHCR", {{"DATABASE", FieldType::String, 20},
                                         {"ALIASNAME", FieldType::String, 40},
                                         {"PORT", FieldType::Integer}});
            db.execute("INSERT INTO LOGPATHCR (DATABASE, ALIASNAME, PORT) VALUES ('ALP', 'Alpha', 3000)");
            db.execute("INSERT INTO LOGPATHCR (DATABASE, ALIASNAME, PORT) VALUES ('ZED', 'Zulu', 80)");
        }
        Table t(dir.path(), "LOGPATHCR");
        t.open();
        ds::DatasetModel grid(&t);
        grid.setEditable(true);
        // ZED is the grid's second row because it was inserted after ALP; column 2 below is PORT.
        const int zed = 1;
        Database(dir.path()).execute(c.other);

        std::string differing;
        bool gone = false;
        try {
            if (c.deleting) {
                // remove gets the values the grid showed and checks every field: when the row id
                // is reused, the delete reports all three fields, but the edit reports only PORT.
                ASSERT_TRUE(t.gotoRecordId(grid.recordIdOfRow(zed)));
                t.remove(grid.rowValues(zed));
            } else {
                // An edit is checked only on the field it changes, so the other copy's ALIASNAME
                // change lets it through and stays stored.
                EXPECT_TRUE(grid.setData(grid.index(zed, 2), 90, Qt::EditRole));
            }
        } catch (const ds::RecordChanged& refused) {
            gone = refused.deleted();
            for (const auto& d : refused.differences())
                differing += t.fieldDefs()[size_t(d.field)].name + "=" + d.stored.toString() + ";";
        }
        EXPECT_EQ(gone, c.gone);
        EXPECT_EQ(differing, c.differing);
        // A refused change can leave t in Edit, as in RefusedPostKeepsTheEditAndTheTable, so it is
        // cancelled before storage is read.
        if (t.state() != ds::Dataset::State::Browse) t.cancel();
        std::string after;
        // A fresh Table reads what storage holds, whatever t's cursor still has pending.
        Table stored(dir.path(), "LOGPATHCR");
        stored.open();
        for (stored.first(); !stored.eof(); stored.next())
            after += stored.value(0).toString() + ":" + stored.value(1).toString() + ":" + stored.value(2).toString() + ";";
        EXPECT_EQ(after, c.after);
    }
}

}  // namespace
}  // namespace sql
