// A record whose memo is written reads as it was or as it was saved,
// whatever step of the change a kill or a power cut meets: the new memo never
// goes over the blocks the record points at, and reaches the disk before the
// record. Memos edited again and again take no more than twice their room.

#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"  // GCC 12, std::variant in nested lists

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/core/testing/killed_at_step.h"
#include "platform/core/testing/power_cut.h"
#include "platform/xbase/dbf_util.h"
#include "platform/xbase/memo_file.h"
#include "platform/xbase/tests/test_support.h"

namespace xbase {
namespace {

namespace fs = std::filesystem;
using core::Value;
using testing::ScratchDir;

constexpr const char* kChanging = "XBASE_MEMO_CHANGING";  // "shared|edit|FOLDER", "exclusive|append|FOLDER", ...

enum class Change { Edit, Append, Zap };
const char* const kChangeWords[] = {"edit", "append", "zap"};

// Notes of several blocks, each fitting the blocks of the others.
const std::string kFirstNote(300, 'a'), kEarlierNote(300, 'c'), kSavedNote(300, 'b');

struct Version {
    std::string name, note;
    bool operator==(const Version&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Version& v) {
    if (v.note.size() < 80) return out << v.name << ":" << v.note;
    return out << v.name << ":" << v.note.substr(0, 3) << "…(" << v.note.size() << ")";
}

using Records = std::vector<Version>;

// The memo files a table may have: the three flavors this program makes and
// dBase IV's, which it only meets.
enum class MemoStyle { DBase3, DBase4, FoxPro, VisualFoxPro };

// NOTES.DBF indexed by NAME: three records, the second ("two") with a note of
// several blocks, edited `editsBefore` times; gives the records as they then stand.
Records makeNotes(const fs::path& folder, int editsBefore, MemoStyle style = MemoStyle::FoxPro) {
    const DbfFlavor flavor = style == MemoStyle::FoxPro         ? DbfFlavor::FoxPro
                             : style == MemoStyle::VisualFoxPro ? DbfFlavor::VisualFoxPro
                                                                : DbfFlavor::DBase3;
    testing::makeTable(folder, "NOTES.DBF", {{"NAME", 'C', 10}, {"NOTE", 'M'}}, {}, flavor);
    if (style == MemoStyle::DBase4) {
        std::string dbf = testing::readBytes(folder / "NOTES.DBF");
        dbf[0] = '\x8B';
        testing::writeBytes(folder / "NOTES.DBF", dbf);
        testing::writeBytes(folder / "NOTES.DBT", MemoFile::emptyImage(MemoKind::Dbt4));
    }
    Table t(folder.string(), "NOTES");
    t.setExclusive(true);
    t.open();
    for (const auto& [name, note] : {std::pair{"one", "first"}, {"two", kFirstNote.c_str()}, {"three", "third"}}) {
        t.append();
        t["NAME"].setValue(Value(name));
        t["NOTE"].setValue(Value(note));
        t.post();
    }
    t.addIndex("NAME", "NAME");
    Version v{"two", kFirstNote};
    for (int i = 0; i < editsBefore; ++i) {
        v = {i % 2 ? "two" : "zwei", i % 2 ? kFirstNote : kEarlierNote};
        t.gotoRecord(2);
        t.edit();
        t["NAME"].setValue(Value(v.name));
        t["NOTE"].setValue(Value(v.note));
        t.post();
    }
    return {{"one", "first"}, v, {"three", "third"}};
}

// The records in record order as a reader finds them, each found under its
// name through the tag (what keeps them from being read, as one record).
Records records(const fs::path& folder) {
    try {
        Table t(folder.string(), "NOTES");
        t.setIndexName("NAME");
        t.open();
        Records found;
        for (int64_t r = 1; t.gotoRecord(r); ++r) found.push_back({t["NAME"].asString(), t["NOTE"].asString()});
        for (size_t r = 0; r < found.size(); ++r)
            EXPECT_TRUE(t.seek(found[r].name) && t.physicalRecNo() == int64_t(r + 1)) << found[r] << " is not found under its name";
        return found;
    } catch (const std::exception& e) {
        return {{"unreadable", e.what()}};
    }
}

// Run only by the tests below (which set kChanging): edits record 2 as Browse
// Files saves a change, appends a record or empties the table, and closes it.
TEST(MemoChangeKilled, Changing) {
    const char* asked = std::getenv(kChanging);
    if (!asked) return;
    const std::string how = asked;
    const size_t bar = how.find('|'), bar2 = how.find('|', bar + 1);
    Table t(how.substr(bar2 + 1), "NOTES");
    t.setExclusive(how.substr(0, bar) == "exclusive");
    t.setIndexName("NAME");
    t.open();
    const std::string change = how.substr(bar + 1, bar2 - bar - 1);
    if (change == "zap") {
        t.zap();
    } else {
        if (change == "edit") {
            ASSERT_TRUE(t.gotoRecordId(2));
            t.edit();
            t["NAME"].setValue(Value("deux"));
        } else {
            t.append();
            t["NAME"].setValue(Value("four"));
        }
        t["NOTE"].setValue(Value(kSavedNote));
        t.post();
    }
    t.close();
}

struct Case {
    const char* name;
    bool exclusive;
    Change change;
    int editsBefore;
};

// A note's first change goes to fresh blocks; later ones to its twin (the
// second to the first version's blocks).
const Case kCases[] = {
    {"shared, the note's first change", false, Change::Edit, 0},
    {"shared, its second change", false, Change::Edit, 1},
    {"shared, a change into its twin", false, Change::Edit, 3},
    {"exclusive, the note's first change", true, Change::Edit, 0},
    {"exclusive, a change into its twin", true, Change::Edit, 3},
    {"shared, an append", false, Change::Append, 0},
    {"exclusive, an append", true, Change::Append, 0},
    {"emptied", true, Change::Zap, 0},
};

Records saved(const Case& c, Records records) {
    if (c.change == Change::Zap) return {};
    if (c.change == Change::Append) records.push_back({"four", kSavedNote});
    else records[1] = {"deux", kSavedNote};
    return records;
}

std::string changing(const Case& c, const fs::path& folder) {
    return std::string(kChanging) + "=" + (c.exclusive ? "exclusive|" : "shared|") + kChangeWords[int(c.change)] + "|" +
           folder.string();
}

TEST(MemoChangeKilled, TheTableReadsAsItWasOrAsSavedAtEveryStep) {
    for (const Case& c : kCases) {
        bool killed = true;
        for (int step = 1; killed; ++step) {
            SCOPED_TRACE(std::string(c.name) + ", killed at step " + std::to_string(step));
            ScratchDir dir;
            const Records before = makeNotes(dir.path(), c.editsBefore);
            const auto run = core::testing::runKilledAtStep({"--gtest_filter=MemoChangeKilled.Changing"}, dir.str(), step,
                                                            {changing(c, dir.path())});
            killed = core::testing::killedAtStep(run);
            ASSERT_TRUE(killed || (WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0)) << run.output;
            const Records found = records(dir.path());
            if (killed) EXPECT_TRUE(found == before || found == saved(c, before)) << ::testing::PrintToString(found);
            else EXPECT_EQ(found, saved(c, before));
        }
    }
}

// Only what a program flushed outlasts a power cut, so the cut that follows a
// kill before each flush in turn (and one after the last) meets every state
// the drive can hold.
TEST(MemoChangeKilled, TheTableReadsAsItWasOrAsSavedAfterAPowerCutAtEveryFlush) {
    for (const Case& c : kCases) {
        bool killed = true;
        for (int flush = 1; killed; ++flush) {
            SCOPED_TRACE(std::string(c.name) + ", the power cut before flush " + std::to_string(flush));
            core::testing::PowerCut power;
            if (!power.ready()) GTEST_SKIP() << power.whyNot();
            const Records before = makeNotes(power.folder(), c.editsBefore);
            power.settle();
            const auto run = core::testing::runKilledAtStep(
                {"--gtest_filter=MemoChangeKilled.Changing"}, power.folder().string(), flush,
                {changing(c, power.folder()), "KILLAT_CALLS=fsync,fdatasync"});
            killed = core::testing::killedAtStep(run);
            ASSERT_TRUE(killed || (WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0)) << run.output;
            const Records found = records(power.cut());
            if (killed) EXPECT_TRUE(found == before || found == saved(c, before)) << ::testing::PrintToString(found);
            else EXPECT_EQ(found, saved(c, before)) << "told saved";
        }
    }
}

// A note edited again and again to texts of about its length (which the
// blocks it took were reused for), in each kind of memo file, in one open or
// an open each time, shared or exclusive: the memo file grows by one copy of
// it, at its first change (its first version's blocks take the next), and
// no more; every version reads back whole.
TEST(MemoEdit, EditsThatFitGrowTheMemoFileOnlyAtFirst) {
    struct Case {
        const char* name;
        MemoStyle style;
        const char* memoFile;
        bool exclusive, openEachTime;
    };
    const Case cases[] = {
        {"FoxPro, shared, one open", MemoStyle::FoxPro, "NOTES.FPT", false, false},
        {"FoxPro, shared, an open an edit", MemoStyle::FoxPro, "NOTES.FPT", false, true},
        {"FoxPro, exclusive, one open", MemoStyle::FoxPro, "NOTES.FPT", true, false},
        {"FoxPro, exclusive, an open an edit", MemoStyle::FoxPro, "NOTES.FPT", true, true},
        {"Visual FoxPro, shared, one open", MemoStyle::VisualFoxPro, "NOTES.FPT", false, false},
        {"dBase III, shared, one open", MemoStyle::DBase3, "NOTES.DBT", false, false},
        {"dBase III, exclusive, one open", MemoStyle::DBase3, "NOTES.DBT", true, false},
        {"dBase IV, shared, one open", MemoStyle::DBase4, "NOTES.DBT", false, false},
        {"dBase IV, exclusive, one open", MemoStyle::DBase4, "NOTES.DBT", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        makeNotes(dir.path(), 0, c.style);
        const auto memoSize = [&] { return fs::file_size(dir.path() / c.memoFile); };
        const auto made = memoSize();
        uintmax_t settled = 0;
        std::optional<Table> t;
        std::string note;
        for (int i = 0; i < 24; ++i) {
            if (!t) {
                t.emplace(dir.str(), "NOTES");
                t->setExclusive(c.exclusive);
                t->open();
            }
            note = std::string(kFirstNote.size() - i % 10, char('d' + i % 20));
            ASSERT_TRUE(t->gotoRecord(2));
            t->edit();
            t->setValue(1, Value(note));
            t->post();
            EXPECT_EQ(t->value(1).toString(), note);
            if (c.openEachTime) t.reset();
            if (i == 1) settled = memoSize();
        }
        t.reset();
        EXPECT_LT(settled - made, 2 * kFirstNote.size()) << "one copy of the note";
        EXPECT_EQ(memoSize(), settled);
        const Records found = records(dir.path());
        EXPECT_EQ(found, (Records{{"one", "first"}, {"two", note}, {"three", "third"}}));
    }
}

// A memo file as other programs lay it out, each note's blocks followed at
// once by the next record's: in a dBase III file each note ended by a single
// end mark, the first note's 511 bytes and its mark filling its block; in a
// FoxPro and a Visual FoxPro file the first note filling its 64-byte block.
// The first record's note edited twice, in a shared and in an exclusive open:
// every other note, and every byte of the blocks the first did not take,
// stays as it was.
TEST(MemoEdit, AnEditWritesNothingPastTheBlocksItsNoteTook) {
    const std::vector<std::string> notes = {std::string(511, 'a'), "second note", "third note"};
    for (const MemoStyle style : {MemoStyle::DBase3, MemoStyle::FoxPro, MemoStyle::VisualFoxPro}) {
        const bool dbase3 = style == MemoStyle::DBase3;
        const uint32_t blockSize = dbase3 ? 512 : 64, firstBlock = dbase3 ? 1 : 8;
        // Header and blocks as those programs write them, at the blocks this program gave the records.
        std::string memo(512, '\0');
        for (size_t r = 0; r < notes.size(); ++r) {
            std::string block;
            if (dbase3) {
                block = (r == 0 ? notes[r].substr(0, 511) : notes[r]) + '\x1A';
            } else {
                block.assign(8, '\0');
                auto* u = reinterpret_cast<unsigned char*>(block.data());
                putBE32(u, 1);
                putBE32(u + 4, static_cast<uint32_t>(r == 0 ? blockSize - 8 : notes[r].size()));
                block += r == 0 ? notes[r].substr(0, blockSize - 8) : notes[r];
            }
            block.resize(blockSize, '\0');
            memo += block;
        }
        auto* head = reinterpret_cast<unsigned char*>(memo.data());
        if (dbase3) {
            putLE32(head, firstBlock + 3);
            head[16] = 0x03;
        } else {
            putBE32(head, firstBlock + 3);
            head[6] = 0;
            head[7] = static_cast<unsigned char>(blockSize);
        }
        const std::string firstNote = dbase3 ? notes[0] : notes[0].substr(0, blockSize - 8);
        for (const bool exclusive : {false, true}) {
            SCOPED_TRACE(std::string(dbase3 ? "dBase III" : style == MemoStyle::FoxPro ? "FoxPro" : "Visual FoxPro") +
                         (exclusive ? ", exclusive" : ", shared"));
            ScratchDir dir;
            testing::makeTable(dir.path(), "NOTES.DBF", {{"NAME", 'C', 10}, {"NOTE", 'M'}},
                               {{Value("one"), Value("1")}, {Value("two"), Value("2")}, {Value("three"), Value("3")}},
                               dbase3 ? DbfFlavor::DBase3
                                      : style == MemoStyle::FoxPro ? DbfFlavor::FoxPro : DbfFlavor::VisualFoxPro);
            {
                Table t(dir.str(), "NOTES");
                t.setExclusive(true);
                t.open();
                t.addIndex("NAME", "NAME");
            }
            const fs::path memoFile = dir.path() / (dbase3 ? "NOTES.DBT" : "NOTES.FPT");
            testing::writeBytes(memoFile, memo);
            ASSERT_EQ(records(dir.path()), (Records{{"one", firstNote}, {"two", notes[1]}, {"three", notes[2]}}));
            {
                Table t(dir.str(), "NOTES");
                t.setExclusive(exclusive);
                t.open();
                for (const char fill : {'x', 'y'}) {
                    ASSERT_TRUE(t.gotoRecord(1));
                    t.edit();
                    t["NOTE"].setValue(Value(std::string(300, fill)));
                    t.post();
                }
            }
            const size_t others = size_t(firstBlock + 1) * blockSize;
            EXPECT_TRUE(testing::readBytes(memoFile).substr(others, memo.size() - others) == memo.substr(others))
                << "the blocks past the first note's were written";
            EXPECT_EQ(records(dir.path()),
                      (Records{{"one", std::string(300, 'y')}, {"two", notes[1]}, {"three", notes[2]}}));
        }
    }
}

}  // namespace
}  // namespace xbase
