// Writes whose flush to the disk fails, as a drive that cannot write fails it.
// A change in place whose own bytes are on the disk when a flush of the
// folder's names fails (a pack once its files are renamed, a table made, an
// index placed) is stored: told so, with what a power cut may still do to it,
// never as a failure that would have it made again. A change whose own bytes'
// flush fails may be lost, whatever a later flush says (the system tells such
// a failure once): a shared open's is taken back and told not stored; an
// exclusive open's, flushed as the table closes, is told as perhaps not
// stored.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/core/testing/file_call_faults.h"
#include "platform/xbase/tests/test_support.h"

namespace xbase {
namespace {

using core::Value;
using testing::column;
using testing::ScratchDir;

void makeHotels(const ScratchDir& dir) {
    testing::makeTable(dir.path(), "HOTELS.DBF", {{"CODE", 'C', 5}, {"NAME", 'C', 20}, {"NOTES", 'M'}},
                       {{Value("NYC01"), Value("New York"), Value("Times Square")},
                        {Value("LON01"), Value("London"), Value("Soho")}},
                       DbfFlavor::FoxPro);
    Table t(dir.str(), "HOTELS.DBF");
    t.setExclusive(true);
    t.open();
    t.addIndex("CODE", "CODE");
}

// "done", "stored: " with the words of a change stored with a note, or
// "failed: " with any other failure's.
std::string outcome(const std::function<void()>& write) {
    try {
        write();
        return "done";
    } catch (const StoredWithNote& e) {
        return std::string("stored: ") + e.what();
    } catch (const std::exception& e) {
        return std::string("failed: ") + e.what();
    }
}

// `work` on the table opened exclusively.
void exclusively(const ScratchDir& dir, const std::function<void(Table&)>& work) {
    Table t(dir.str(), "HOTELS.DBF");
    t.setExclusive(true);
    t.open();
    work(t);
    t.close();
}

// The table's codes in the order of its tag `tag`, which must hold every record.
std::string codesByTag(const ScratchDir& dir, const std::string& tag = "CODE") {
    Table t(dir.str(), "HOTELS.DBF");
    t.open();
    t.setIndexName(tag);
    std::string codes;
    for (const auto& code : column(t, "CODE")) codes += code + ";";
    return codes;
}

TEST(UnflushedWrite, AWriteInPlaceWhoseFlushFailsIsToldStoredAndMadeOnce) {
    if (!core::testing::withFileCallFaults()) return;
    struct Case {
        const char* name;
        std::function<void(const ScratchDir& dir)> failFlush;  // armed before the write
        std::function<void(const ScratchDir& dir)> write;
        std::string said;   // what outcome() begins with
        std::string codes;  // the table then, by its tag
        std::function<void(const ScratchDir& dir)> expectMade = {};
    };
    const auto failFolder = [](const ScratchDir& dir) {
        core::testing::failFolderFlushes(dir.path().filename().string());
    };
    const Case cases[] = {
        {"a pack, its folder's names flushed once its files are renamed",
         [](const ScratchDir& dir) { core::testing::failFlush("/" + dir.path().filename().string(), 2); },
         [](const ScratchDir& dir) {
             Table t(dir.str(), "HOTELS.DBF");
             t.setExclusive(true);
             t.open();
             ASSERT_TRUE(t.gotoRecord(1));
             t.remove();
             t.pack();
         },
         "stored: HOTELS.DBF: the table is packed, but its packing could not be flushed to the disk (input/output "
         "error): after a power cut the table may be as it was before it.",
         "LON01;"},
        {"a table made, its memo file's name flushed and its own not",
         [](const ScratchDir& dir) { core::testing::failFlush("/" + dir.path().filename().string(), 2); },
         [](const ScratchDir& dir) {
             Table::create(dir.path(), "MADE", std::vector<FieldSpec>{{"CODE", 'C', 5}, {"NOTES", 'M'}},
                           DbfFlavor::FoxPro);
         },
         "stored: MADE.DBF: the table was made, but its making could not be flushed to the disk (input/output "
         "error): after a power cut the table may be gone.",
         "LON01;NYC01;",
         [](const ScratchDir& dir) {
             Table made(dir.str(), "MADE");
             made.open();
             EXPECT_EQ(made.recordCount(), 0);
         }},
        {"an index tag added, its file's name flushed once it is in place", failFolder,
         [](const ScratchDir& dir) { exclusively(dir, [](Table& t) { t.addIndex("NAME", "NAME"); }); },
         "stored: HOTELS.DBF: the index tag NAME was added, but the index file's name could not be flushed to the "
         "disk (input/output error): after a power cut the index may be without it.",
         "LON01;NYC01;",
         [](const ScratchDir& dir) { EXPECT_EQ(codesByTag(dir, "NAME"), "LON01;NYC01;"); }},
        {"the index rebuilt, its file's name flushed once it is in place", failFolder,
         [](const ScratchDir& dir) { exclusively(dir, [](Table& t) { t.reindex(); }); },
         "stored: HOTELS.DBF: the index was rebuilt, but its file's name could not be flushed to the disk "
         "(input/output error): after a power cut the index may be as it was before.",
         "LON01;NYC01;"},
        {"a shared open's append, flushed before it is told saved",
         [](const ScratchDir&) { core::testing::failFlush("/HOTELS.DBF", 1); },
         [](const ScratchDir& dir) {
             Table t(dir.str(), "HOTELS.DBF");
             t.open();
             t.append();
             t["CODE"].setValue(Value("BOS01"));
             t.post();
         },
         "failed: HOTELS.DBF: the new record was not stored, and the table was left as it was: ", "LON01;NYC01;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        makeHotels(dir);
        c.failFlush(dir);
        const std::string said = outcome([&] { c.write(dir); });
        core::testing::disarmFileCalls();
        EXPECT_EQ(said.rfind(c.said, 0), 0u) << said;
        EXPECT_EQ(codesByTag(dir), c.codes);
        if (c.expectMade) c.expectMade(dir);
    }
}

// An exclusive open's changes reach the disk as it closes: where a flush of
// the table's own files fails, at the close or before it, the close says
// they may not be stored, never that they are, and the index is rebuilt from
// the records at the next open.
TEST(UnflushedWrite, AnExclusiveOpensChangesWhoseFlushFailedAreToldPerhapsNotStored) {
    if (!core::testing::withFileCallFaults()) return;
    struct Case {
        const char* name;
        std::function<void(Table& t)> change;  // on the table opened exclusively
        std::string codes;                     // the table then, by its tag
    };
    const auto editNote = [](Table& t, int record, const std::string& note) {
        ASSERT_TRUE(t.gotoRecord(record));
        t.edit();
        t["NOTES"].setValue(Value(note));
        t.post();
    };
    const Case cases[] = {
        {"an append",
         [](Table& t) {
             t.append();
             t["CODE"].setValue(Value("BOS01"));
             t["NOTES"].setValue(Value("Back Bay"));
             t.post();
         },
         "BOS01;LON01;NYC01;"},
        {"an edit",
         [](Table& t) {
             ASSERT_TRUE(t.gotoRecord(1));
             t.edit();
             t["CODE"].setValue(Value("NYC02"));
             t.post();
         },
         "LON01;NYC02;"},
        {"a memo grown", [&](Table& t) { editNote(t, 2, std::string(2000, 's')); }, "LON01;NYC01;"},
        {"a deletion",
         [](Table& t) {
             ASSERT_TRUE(t.gotoRecord(2));
             t.remove();
         },
         "NYC01;"},
        {"a memo edited twice, the record file flushed before its second change and not at the close",
         [&](Table& t) {
             editNote(t, 1, "Broadway");
             try {
                 editNote(t, 1, "Harlem");
                 ADD_FAILURE() << "the second change was told stored";
             } catch (const XbaseError& e) {
                 EXPECT_EQ(std::string(e.what()).rfind("HOTELS.DBF: the change was not stored: HOTELS.DBF: cannot "
                                                       "flush the file (Input/output error). The table's earlier "
                                                       "changes since it was opened may not be stored: ", 0),
                           0u)
                     << e.what();
             }
         },
         "LON01;NYC01;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        makeHotels(dir);
        core::testing::failFlush("/HOTELS.DBF", 1);
        const std::string said = outcome([&] { exclusively(dir, c.change); });
        core::testing::disarmFileCalls();
        EXPECT_EQ(said.rfind("failed: HOTELS.DBF: the changes may not be stored: they could not be flushed to the "
                             "disk (input/output error), so the drive may have lost them, in whole or in part. Look "
                             "at the table before making them again.",
                             0),
                  0u)
            << said;
        EXPECT_EQ(codesByTag(dir), c.codes);
    }
}

// A failed flush is said only of what it may have lost: a shared open's
// close whose flush of the memo file fails holds only the marks of twins
// unflushed (its change was flushed as it was told saved), and an exclusive
// open's run of appends whose memos' flush fails is taken back whole, the
// table's earlier changes untouched by it: there were none.
TEST(UnflushedWrite, AFailedFlushIsSaidOnlyOfWhatItMayHaveLost) {
    if (!core::testing::withFileCallFaults()) return;
    struct Case {
        const char* name;
        bool exclusive;
        std::string said;   // what outcome() is
        std::string codes;  // the table then, by its tag
        const char* note;   // NYC01's then
    };
    const Case cases[] = {
        {"a shared open's edit of a note, the close's flush failing", false, "done", "LON01;NYC01;", "Broadway"},
        {"an exclusive open's append, the run's flush failing", true,
         "failed: HOTELS.DBF: the 1 record appended since the table was last written was not stored, and the table "
         "was left as it was: HOTELS.FPT: cannot flush the file (Input/output error)",
         "LON01;NYC01;", "Times Square"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        makeHotels(dir);
        const std::string said = outcome([&] {
            Table t(dir.str(), "HOTELS.DBF");
            t.setExclusive(c.exclusive);
            t.open();
            if (c.exclusive) {
                core::testing::failFlush("/HOTELS.FPT", 1);
                t.append();
                t["CODE"].setValue(Value("BOS01"));
                t["NOTES"].setValue(Value("Back Bay"));
            } else {
                core::testing::failFlush("/HOTELS.FPT", 2);  // the first is the edit's own
                ASSERT_TRUE(t.gotoRecord(1));
                t.edit();
                t["NOTES"].setValue(Value("Broadway"));
            }
            t.post();
            t.close();
        });
        core::testing::disarmFileCalls();
        EXPECT_EQ(said, c.said);
        EXPECT_EQ(codesByTag(dir), c.codes);
        Table t(dir.str(), "HOTELS.DBF");
        t.open();
        ASSERT_TRUE(t.gotoRecord(1));
        EXPECT_EQ(t["NOTES"].asString(), c.note);
    }
}

}  // namespace
}  // namespace xbase
