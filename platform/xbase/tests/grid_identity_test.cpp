// A grid over a shared table while a second copy of the program, in another
// process, works on the same table: the grid's edit of a row goes to the
// record that row showed, however the other copy moved the records around it.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <functional>
#include <map>
#include <stdexcept>

#include "platform/core/testing/child_process.h"
#include "platform/dataset/dataset_model.h"
#include "platform/xbase/tests/test_support.h"

namespace xbase {
namespace {

using core::Value;
using testing::makeTable;
using testing::ScratchDir;

// Every live record: LOCCODE -> ORDER.
std::map<std::string, std::string> orders(const std::string& folder) {
    // Opens a Table of its own, so it reads what both the grid and the other copy left on disk.
    // Keying by LOCCODE makes the order of reading irrelevant.
    Table t(folder, "HOTELS.DBF");
    t.open();
    std::map<std::string, std::string> out;
    for (t.first(); !t.eof(); t.next()) out[t["LOCCODE"].asString()] = t["ORDER"].asString();
    return out;
}

// Fills the three fields of a new record and posts it; the other copy uses it in its own open of
// the table.
void append(Table& t, const char* code, const char* name, const char* order) {
    t.append();
    t["LOCCODE"].setValue(code);
    t["LOCNAME"].setValue(name);
    t["ORDER"].setValue(order);
    t.post();
}

void removeCode(Table& t, const char* code) {
    t.setIndexName("LOCCODE");
    // Throws rather than removing whatever record is current when the code is not under the
    // LOCCODE tag.
    if (!t.findKey(Value(code))) throw std::runtime_error(std::string("no ") + code);
    t.remove();
}

// What the second copy does, in its own open of the table.
struct OtherCopy {
    const char* name;
    std::function<void(Table&)> act;
    bool denverGone;           // the grid's edit is refused as deleted meanwhile
    const char* denverStored;  // a same-field change the refusal shows; nullptr: none
    std::map<std::string, std::string> after;  // every record once the grid's edit is done
};

// The expected end state of every record but Denver's, which each case adds itself. with() copies
// it, erases the codes a case deleted, then applies the case's changes. For example,
// with({{"DEN01", "05"}}, {"ATL01"}) gives DAL01 02, DEN01 05 and SEA01 03.
TEST(GridIdentity, AGridEditLandsOnTheRecordItShowedWhateverAnotherCopyDid) {
    const std::map<std::string, std::string> untouched = {{"ATL01", "01"}, {"DAL01", "02"}, {"SEA01", "03"}};
    auto with = [&](std::map<std::string, std::string> changes, std::initializer_list<const char*> gone = {}) {
        auto all = untouched;
        for (const char* code : gone) all.erase(code);
        for (auto& [code, order] : changes) all[code] = order;
        return all;
    };
    const OtherCopy cases[] = {
        {"adds a hotel that sorts first", [](Table& t) { append(t, "AAA01", "Aaa Hotel", "09"); }, false, nullptr,
         with({{"AAA01", "09"}, {"DEN01", "05"}})},
        {"deletes a hotel before it", [](Table& t) { removeCode(t, "ATL01"); }, false, nullptr,
         with({{"DEN01", "05"}}, {"ATL01"})},
        {"deletes one and adds another",
         [](Table& t) {
             // Deleting one record and adding another keeps the count of records the same, while
             // the rows before Denver in LOCNAME order still change.
             removeCode(t, "ATL01");
             append(t, "AAA01", "Aaa Hotel", "09");
         },
         false, nullptr, with({{"AAA01", "09"}, {"DEN01", "05"}}, {"ATL01"})},
        {"adds one and changes the same field",
         [](Table& t) {
             append(t, "AAA01", "Aaa Hotel", "09");
             t.setIndexName("LOCCODE");
             t.findKey(Value("DEN01"));
             t.edit();
             // Changes the same field the grid is about to edit. The grid read "02", so its
             // refusal is expected to show "07" as stored and "02" as read.
             t["ORDER"].setValue("07");
             t.post();
         },
         false, "07", with({{"AAA01", "09"}, {"DEN01", "07"}})},
        {"deletes it", [](Table& t) { removeCode(t, "DEN01"); }, true, nullptr, untouched},
        {"cannot pack or re-index while the grid holds the table",
         [](Table& t) {
             // ATL01 is deleted first, so this copy does change the table. After that, each step
             // must fail with XbaseError; refused() throws runtime_error if a step goes through.
             removeCode(t, "ATL01");
             auto refused = [](const std::function<void()>& step) {
                 try {
                     step();
                 } catch (const XbaseError&) {
                     return;
                 }
                 throw std::runtime_error("done while another copy held the table");
             };
             refused([&] { t.reindex(); });
             // Reopening exclusively while the grid still holds the table must fail; a failure of
             // either the open or the pack counts as refused.
             t.close();
             t.setExclusive(true);
             refused([&] {
                 t.open();
                 t.pack();
             });
         },
         false, nullptr, with({{"DEN01", "05"}}, {"ATL01"})},
    };
    for (const OtherCopy& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        // Each case starts from a fresh folder. Dallas and Denver both start with ORDER "02".
        makeTable(dir.path(), "HOTELS.DBF", {{"LOCCODE", 'C', 5}, {"LOCNAME", 'C', 20}, {"ORDER", 'C', 2}},
                  {{Value("ATL01"), Value("Atlanta"), Value("01")},
                   {Value("DAL01"), Value("Dallas"), Value("02")},
                   {Value("DEN01"), Value("Denver"), Value("02")},
                   {Value("SEA01"), Value("Seattle"), Value("03")}});
        {
            // The tags are built in an inner block, so this Table is gone before the grid's table
            // opens.
            Table t(dir.str(), "HOTELS.DBF");
            t.open();
            t.addIndex("LOCCODE", "LOCCODE");
            t.addIndex("LOCNAME", "LOCNAME");
        }
        Table shown(dir.str(), "HOTELS.DBF");
        // In LOCNAME order, Atlanta, Dallas, Denver and Seattle make row 2 Denver. A hotel named
        // "Aaa Hotel" would sort ahead of all of them.
        shown.setIndexName("LOCNAME");
        shown.open();
        ds::DatasetModel grid(&shown);
        grid.setEditable(true);
        const int denver = 2;
        ASSERT_EQ(grid.data(grid.index(denver, 0), Qt::DisplayRole).toString(), "DEN01");

        // The other copy runs in a child process with its own open of the table, and finishes
        // before the grid edits.
        core::testing::ChildProcess other([&] {
            Table t(dir.str(), "HOTELS.DBF");
            t.open();
            c.act(t);
        });
        const int status = other.wait();
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << core::testing::fateOf(status);

        try {
            // Column 2 is ORDER; the grid writes "05" over the "02" it showed for Denver.
            EXPECT_TRUE(grid.setData(grid.index(denver, 2), QString("05"), Qt::EditRole));
            // Reached only when the edit was stored, which is wrong for a case that expects
            // deletion or a conflicting change.
            EXPECT_FALSE(c.denverGone || c.denverStored) << "stored";
        } catch (const ds::RecordChanged& refused) {
            EXPECT_EQ(refused.deleted(), c.denverGone) << refused.what();
            if (c.denverStored) {
                ASSERT_EQ(refused.differences().size(), 1u) << refused.what();
                EXPECT_EQ(refused.differences()[0].stored.toString(), c.denverStored);
                EXPECT_EQ(refused.differences()[0].asRead.toString(), "02");
            }
        }
        // Checked whether the edit was stored or refused. When refused, Denver keeps the other
        // copy's value or is absent.
        EXPECT_EQ(orders(dir.str()), c.after);
        if (!c.denverGone && !c.denverStored) {
            // The grid's rows are not reloaded: the same row still shows DEN01, now with the
            // edited ORDER.
            EXPECT_EQ(grid.data(grid.index(denver, 0), Qt::DisplayRole).toString(), "DEN01") << "the row shows it stored";
            EXPECT_EQ(grid.data(grid.index(denver, 2), Qt::DisplayRole).toString(), "05");
        }
    }
}

}  // namespace
}  // namespace xbase
