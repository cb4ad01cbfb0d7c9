// Writes whose flush to the disk fails, as a drive that cannot write fails it.
// A change in place when its flush fails (an exclusive open's records as the
// table closes, a pack once its files are renamed, a table made) is stored:
// told so, with what a power cut may still do to it, never as a failure that
// would have it made again. One whose flush fails before it is in place (a
// shared edit, told saved as it returns) is taken back, and told not stored.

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
    const auto appendBoston = [](const ScratchDir& dir) {
        Table t(dir.str(), "HOTELS.DBF");
        t.setExclusive(true);
        t.open();
        t.append();
        t["CODE"].setValue(Value("BOS01"));
        t["NOTES"].setValue(Value("Back Bay"));
        t.post();
        t.close();
    };
    const Case cases[] = {
        {"an exclusive open's append, flushed as the table closes",
         [](const ScratchDir&) { core::testing::failFlush("/HOTELS.DBF", 1); }, appendBoston,
         "stored: HOTELS.DBF: the changes are stored, but they could not be flushed to the disk (input/output "
         "error): after a power cut they may be lost.",
         "BOS01;LON01;NYC01;"},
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

}  // namespace
}  // namespace xbase
