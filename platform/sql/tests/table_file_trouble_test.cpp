// Every writer and reader of one table meeting a failed read of the table's
// file (the drive's EIO from the system's read call) or a file the engine finds damaged: each says which
// it was, naming the file, that nothing was changed and what comes first,
// never the engine's bare "disk I/O error" or a damage a read error is not.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/core/files.h"
#include "platform/core/testing/file_call_faults.h"
#include "platform/sql/database.h"
#include "platform/sql/table.h"
#include "platform/sql/tests/post_fixture.h"
#include "platform/sql/tests/temp_folder.h"

namespace sql {
namespace {

namespace fs = std::filesystem;
using namespace testing;

const Change kUpdate{Change::Kind::Update, {"V"}, {Value("after")}, {Value(int64_t{1})}};

struct Writer {
    const char* name;
    // Does its work on T1 of `folder`, calling `arm` where the trouble starts
    // (after what it opens beforehand); its message is prefixed `says`.
    std::function<void(const fs::path& folder, const std::function<void()>& arm)> work;
    const char* says;
};

// `act` on T1 opened as a table before the trouble starts.
auto onTable(void (*act)(Table&)) {
    return [act](const fs::path& folder, const std::function<void()>& arm) {
        Table t(folder, "T1");
        t.open();
        arm();
        act(t);
    };
}

const Writer kWriters[] = {
    {"applyChanges",
     [](const fs::path& folder, const std::function<void()>& arm) {
         arm();
         Database(folder).applyChanges("T1", {"ID"}, {kUpdate});
     },
     "Changes not saved: "},
    {"a post of one table",
     [](const fs::path& folder, const std::function<void()>& arm) {
         arm();
         Database(folder).applyPosts({TablePost{"T1", {"ID"}, {kUpdate}}});
     },
     "Changes not saved: "},
    {"an inserter",
     [](const fs::path& folder, const std::function<void()>& arm) {
         arm();
         Database db(folder);
         auto rows = db.inserter("T1", {"V"});
         rows.add({Value("new")});
         rows.add({Value("newer")});
         rows.commit();
     },
     "Rows not inserted: "},
    {"a table opened",
     [](const fs::path& folder, const std::function<void()>& arm) {
         arm();
         Table(folder, "T1").open();
     },
     ""},
    {"a table read again", onTable([](Table& t) { t.refresh(); }), ""},
    {"a table's edit",
     onTable([](Table& t) {
         t.edit();
         t.fieldByName("V").setValue("after");
         t.post();
     }),
     "Record not saved: "},
    {"a table's new record",
     onTable([](Table& t) {
         t.append();
         t.fieldByName("V").setValue("new");
         t.post();
     }),
     "Record not saved: "},
    {"a table's delete", onTable([](Table& t) { t.remove(); }), "Record not deleted: "},
};

// What is wrong with a writer's message `said` for a failed read (`read`) or a damaged file; "" when right.
std::string wrongWords(const std::string& said, const Writer& w, bool read) {
    std::string wrong;
    const auto want = [&](const std::string& part) {
        if (!has(said, part)) wrong += "lacks \"" + part + "\"\n";
    };
    const auto shun = [&](const std::string& part) {
        if (has(said, part)) wrong += "says \"" + part + "\"\n";
    };
    if (said.rfind(w.says, 0) != 0) wrong += "does not start with \"" + std::string(w.says) + "\"\n";
    want("; nothing was changed. Try again once ");
    shun("disk I/O error");
    if (read) {
        want("a read of T1.va1 failed (a read error of the disk or the drive)");
        want("the file can be read.");
        shun("damaged");
        shun("malformed");
    } else {
        want("(damaged table file T1.va1)");
        want("the file is repaired or put back from a copy.");
    }
    return wrong.empty() ? "" : wrong + "said: " + said;
}

// One failed read of T1's file (the system's read call failing with EIO, as a
// bad drive's does) at each of its reads in turn, for every writer: told as a
// read error, and nothing changed until it succeeds.
TEST(TableFileTrouble, AFailedReadIsToldAsOne) {
    if (!core::testing::withFileCallFaults()) return;
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.name);
        int failed = 0;
        for (int nth = 1; nth <= 60; ++nth) {
            SCOPED_TRACE("read " + std::to_string(nth));
            TempFolder dir;
            makeTables(dir.path(), 1);
            const std::string said =
                tried([&] { w.work(dir.path(), [&] { core::testing::failRead("/T1.va1", nth); }); });
            core::testing::disarmFileCalls();
            if (said == "done") break;  // past its last read
            ++failed;
            EXPECT_EQ(wrongWords(said, w, true), "");
            EXPECT_EQ(contents(dir.path(), 1), expected(1, false));
        }
        EXPECT_GT(failed, 0);
    }
}

// T1's file damaged where a table file starts, and in a page of its rows: told
// as damage of that file, nothing changed, and the work done once it is put back.
TEST(TableFileTrouble, ADamagedFileIsToldAsOne) {
    struct Damage {
        const char* what;
        std::streamoff at;
        size_t size;
    };
    for (const Damage d : {Damage{"its header", 0, 100}, Damage{"a page of its rows", 4096, 4096}}) {
        SCOPED_TRACE(d.what);
        for (const Writer& w : kWriters) {
            SCOPED_TRACE(w.name);
            TempFolder dir;
            makeTables(dir.path(), 1);
            const fs::path file = dir.path() / "T1.va1";
            const std::string good = core::readFile(file);
            const std::string said = tried([&] {
                w.work(dir.path(), [&] {
                    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
                    f.seekp(d.at);
                    f << std::string(d.size, '\xA5');
                    // Changed since a connection cached it, as another writer's commit says.
                    f.seekp(24);
                    f << "\x7f\x7f\x7f\x7f";
                });
            });
            EXPECT_EQ(wrongWords(said, w, false), "");
            std::ofstream(file, std::ios::binary | std::ios::trunc) << good;
            EXPECT_EQ(contents(dir.path(), 1), expected(1, false));
            EXPECT_EQ(tried([&] { w.work(dir.path(), [] {}); }), "done");
        }
    }
}

}  // namespace
}  // namespace sql
