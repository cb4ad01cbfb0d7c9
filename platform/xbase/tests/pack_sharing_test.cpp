// Opens beside a pack of a memo table in another process, and after one cut
// off. The pack holds the table from its first step until both new files are
// in place, so an open beside it is refused in words or made on the table as
// it stands before or after it: a change told done is in the table, and no
// open is told that the pack was cut off. Where one was, the table is told
// to be restored only where it is damaged.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/text.h"
#include "platform/core/testing/child_process.h"
#include "platform/core/testing/killed_at_step.h"
#include "platform/xbase/pack_files.h"
#include "platform/xbase/tests/test_support.h"

namespace xbase {
namespace {

namespace fs = std::filesystem;
using core::Value;
using testing::ScratchDir;

constexpr const char* kWork = "XBASE_PACK_SHARING";  // "KIND|FOLDER|RESULT FILE"

std::string noteOf(const std::string& name, int version) {
    return name + "#" + std::to_string(version) + std::string(200 + 150 * size_t(version), char('a' + name.back() - '0'));
}

// NOTES in `dir`: records r1 to r4, each with a note of its own, r1 deleted so a pack moves every note.
void makeNotes(const fs::path& dir) {
    std::vector<std::vector<Value>> rows;
    for (int r = 1; r <= 4; ++r) rows.push_back({Value("r" + std::to_string(r)), Value(noteOf("r" + std::to_string(r), 0))});
    testing::makeTable(dir, "NOTES.DBF", {{"NAME", 'C', 4}, {"NOTE", 'M'}}, rows, DbfFlavor::FoxPro);
    Table t(dir.string(), "NOTES.DBF");
    t.setExclusive(true);
    t.open();
    t.addIndex("NAME", "NAME");
    t.gotoRecord(1);
    t.remove();
}

// The records of NOTES as `t` reads them, each with the version of its note:
// "r2#1 r3#0 r4#0 ", "(another's note)" where it is not its own.
std::string recordsOf(Table& t) {
    std::string read;
    for (t.first(); !t.eof(); t.next()) {
        const std::string name = core::trimmed(t["NAME"].asString()), note = t["NOTE"].asString();
        int version = 0;
        while (version < 3 && note != noteOf(name, version)) ++version;
        read += name + (version < 3 ? "#" + std::to_string(version) : "(another's note)") + " ";
    }
    return read;
}

std::string work(const std::string& kind, const ScratchDir& dir, const ScratchDir& results) {
    return std::string(kWork) + "=" + kind + "|" + dir.str() + "|" + (results.path() / kind).string();
}

// Run only by the test below (which sets kWork): packs NOTES, appends r5,
// edits r2's note or reads the table, each in an open of its own, and
// writes to the result file "packed", "done" or what it read; or the words
// it was refused with.
TEST(PackSharing, Work) {
    const char* given = std::getenv(kWork);
    if (!given) return;
    const std::string spec = given;
    const size_t bar = spec.find('|'), last = spec.rfind('|');
    const std::string kind = spec.substr(0, bar), dir = spec.substr(bar + 1, last - bar - 1);
    std::string said;
    try {
        Table t(dir, "NOTES.DBF");
        t.setExclusive(kind == "pack");
        t.setReadOnly(kind == "read");
        t.open();
        if (kind == "pack") {
            t.pack();
            said = "packed";
        } else if (kind == "read") {
            said = recordsOf(t);
        } else if (kind == "append") {
            t.append();
            t["NAME"].setValue(Value("r5"));
            t["NOTE"].setValue(Value(noteOf("r5", 0)));
            t.post();
            said = "done";
        } else {
            t.setIndexName("NAME");
            ASSERT_TRUE(t.seek("r2"));
            t.edit();
            t["NOTE"].setValue(Value(noteOf("r2", 1)));
            t.post();
            said = "done";
        }
        t.close();
    } catch (const std::exception& e) {
        said = e.what();
    }
    testing::writeBytes(spec.substr(last + 1), said);
}

// A pack stopped before each of its file steps in turn, as a debugger or a
// suspended terminal stops it; meanwhile a shared append, a shared edit or
// a read-only open, a writer itself stopped before its first flush of the
// table file (where it acts on what a pack left, that is after its look and
// before its act), so the pack's next steps fall between the two; then both
// go on. The open is made or refused in words, and never told the pack was
// cut off; the pack is told packed, or refused where the open came first;
// the table then holds every change told done and every record its own
// note, and no deleted record where the pack was told packed.
TEST(PackSharing, AnOpenBesideAPackStoppedAtEachStepLosesNothingAndIsToldTheTruth) {
    for (const std::string kind : {"append", "edit", "read"}) {
        for (int step = 1;; ++step) {
            SCOPED_TRACE("a " + kind + " beside the pack stopped at step " + std::to_string(step));
            ScratchDir dir, results;
            makeNotes(dir.path());
            const auto outcome = [&](const std::string& of) {
                const fs::path file = results.path() / of;
                return fs::exists(file) ? testing::readBytes(file) : of + " gave no outcome";
            };
            std::unique_ptr<core::testing::ChildProcess> pack;
            try {
                pack = core::testing::startStoppedAtStep({"--gtest_filter=PackSharing.Work"}, dir.str() + "/", step,
                                                         {work("pack", dir, results)});
            } catch (const core::testing::ChildFailed&) {
                EXPECT_EQ(outcome("pack"), "packed") << "ended before its step";
                break;  // every step was met
            }
            std::unique_ptr<core::testing::ChildProcess> open;
            try {
                open = core::testing::startStoppedAtStep({"--gtest_filter=PackSharing.Work"}, "/NOTES.DBF", 1,
                                                         {work(kind, dir, results), "KILLAT_CALLS=fsync,fdatasync"});
            } catch (const core::testing::ChildFailed&) {
                // It ended without a flush.
            }
            pack->resume();
            EXPECT_EQ(core::testing::fateOf(pack->wait()), core::testing::fateOf(0));
            if (open) {
                open->resume();
                EXPECT_EQ(core::testing::fateOf(open->wait()), core::testing::fateOf(0));
            }
            const std::string packed = outcome("pack"), opened = outcome(kind);
            EXPECT_TRUE(packed == "packed" || packed.find("the table is open elsewhere") != std::string::npos) << packed;
            for (const std::string& said : {packed, opened})
                EXPECT_TRUE(said.find("cut off") == std::string::npos && said.find("backup") == std::string::npos)
                    << said;
            Table t(dir.str(), "NOTES.DBF");
            t.setReadOnly(true);
            t.open();
            const std::string now = recordsOf(t);
            if (opened == "done") {
                EXPECT_EQ(now, kind == "append" ? "r2#0 r3#0 r4#0 r5#0 " : "r2#1 r3#0 r4#0 ") << "told done";
            } else {
                EXPECT_EQ(now, "r2#0 r3#0 r4#0 ");
                EXPECT_TRUE(opened == now || opened.find("opened exclusively elsewhere") != std::string::npos) << opened;
            }
            if (packed == "packed") {
                EXPECT_EQ(t.header().recordCount, uint32_t(t.recordCount())) << "told packed";
            }
        }
    }
}

// A pack killed before its memo file's rename, or between that and the
// table file's, then one of its new files removed (by hand, or another
// program). Only where its memo file took the old one's place is the table
// damaged, and only there is it refused, with words to restore it; else the
// old files are whole, and a reader reads them as they stand and a writer
// drops the pack's mark and writes on.
TEST(PackSharing, ACutPackWhoseFilesWereRemovedSinceIsRefusedOnlyWhereTheTableIsDamaged) {
    struct Case {
        const char* name;
        int rename;  // the pack killed before it (the first names its new table file whole)
        const char* removed;
        bool damaged;
    };
    const Case cases[] = {
        {"before the memo file's rename, its new table file removed", 2, ".NOTES.DBF.packed", false},
        {"before the memo file's rename, its new memo file removed", 2, ".NOTES.FPT.packed", false},
        {"between the renames, its new table file removed", 3, ".NOTES.DBF.packed", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir, results;
        makeNotes(dir.path());
        const auto run = core::testing::runKilledAtStep({"--gtest_filter=PackSharing.Work"}, dir.str() + "/", c.rename,
                                                        {work("pack", dir, results), "KILLAT_CALLS=rename,renameat,renameat2"});
        ASSERT_TRUE(core::testing::killedAtStep(run)) << run.output;
        ASSERT_TRUE(fs::remove(dir.path() / c.removed));
        for (const bool writable : {false, true}) {
            std::string said;
            try {
                Table t(dir.str(), "NOTES.DBF");
                t.setReadOnly(!writable);
                t.open();
                if (writable) {
                    t.append();
                    t["NAME"].setValue(Value("r5"));
                    t["NOTE"].setValue(Value(noteOf("r5", 0)));
                    t.post();
                }
                said = recordsOf(t);
            } catch (const std::exception& e) {
                said = e.what();
            }
            if (c.damaged) {
                EXPECT_NE(said.find("a pack of the table was cut off after its new memo file took the old one's place, "
                                    "and .NOTES.DBF.packed, the new table file it wrote, is gone"),
                          std::string::npos) << said;
                EXPECT_NE(said.find("restore NOTES's files (.dbf, .fpt, .cdx) from a backup"), std::string::npos) << said;
            } else {
                EXPECT_EQ(said, writable ? "r2#0 r3#0 r4#0 r5#0 " : "r2#0 r3#0 r4#0 ");
            }
        }
        EXPECT_EQ(isPackMark(changeMarkFieldOf(dir.path() / "NOTES.DBF")), c.damaged) << "a mark only where damaged";
    }
}

}  // namespace
}  // namespace xbase
