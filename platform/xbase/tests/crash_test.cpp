// Tables after a program stopped while changing them: the index is marked
// while records change ahead of it and rebuilt by the next open; a cut-off
// pack is finished or dropped; rewritten files keep their mode.

#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"  // GCC 12, std::variant in nested lists

#include <gtest/gtest.h>

#include <algorithm>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/xbase/tests/test_support.h"

namespace xbase {
namespace {

using core::Value;
using testing::column;
using testing::makeTable;
using testing::readBytes;
using testing::ScratchDir;
using testing::writeBytes;

// Formats the prefix letter and i, zero-padded to six digits, so code('K', 7) gives "K000007".
// That is seven characters, the width of the NO field. For any i in these tests, the codes sort in
// the same order as i.
std::string code(char prefix, int i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%c%06d", prefix, i);
    return buf;
}

// Creates BOOK.DBF with rows records, where record i holds code('K', i) and N = i. It then opens
// the table exclusively to build the tag "NO" over NO, so every test starts with a BOOK.CDX that
// matches its records.
void makeBookings(const ScratchDir& dir, int rows) {
    std::vector<std::vector<Value>> data;
    for (int i = 0; i < rows; ++i) data.push_back({Value(code('K', i)), Value(i)});
    makeTable(dir.path(), "BOOK.DBF", {{"NO", 'C', 7}, {"N", 'N', 7}}, data, DbfFlavor::FoxPro);
    Table t(dir.str(), "BOOK.DBF");
    t.setExclusive(true);
    t.open();
    t.addIndex("NO", "NO");
}

// Reads all of BOOK.CDX and compares the bytes at kChangingMarkOffset with kChangingMark. It
// returns true only while a writer's mark is still set there.
bool indexMarked(const ScratchDir& dir) {
    return readBytes(dir.path() / "BOOK.CDX").substr(kChangingMarkOffset, kChangingMark.size()) == kChangingMark;
}

// Every record of the table is found through the tag under its own key, and
// the tag holds no other keys.
void expectSeeksFindEveryRecord(Table& t) {
    // With no tag set, the walk runs in physical record order, so the list is built from the
    // records alone and does not depend on what the tag holds.
    t.setIndexName("");
    std::vector<std::pair<int64_t, std::string>> records;
    for (t.first(); !t.eof(); t.next()) records.emplace_back(t.physicalRecNo(), t["NO"].asString());
    t.setIndexName("NO");
    // The tag's row count must equal the physical count. This catches extra or missing keys. The
    // seeks below then check that each key leads to its own record.
    EXPECT_EQ(column(t, "NO").size(), records.size());
    for (const auto& [recno, no] : records) {
        // An ASSERT here returns from this helper at the first missing key instead of reporting
        // every later one.
        ASSERT_TRUE(t.seek(no)) << no << " (record " << recno << ") not found";
        EXPECT_EQ(t.physicalRecNo(), recno) << no;
    }
}

// The parent opens the table again after the kill and checks that it finds every record under its
// key.
TEST(Crash, AKilledWriterLeavesAnIndexTheNextOpenRebuilds) {
    for (bool exclusive : {true, false}) {
        SCOPED_TRACE(exclusive ? "exclusive appends and edits" : "shared appends");
        ScratchDir dir;
        makeBookings(dir, 20);
        // The child writes one byte once it has posted the record with index readyAt, so every run
        // is killed after at least that many appends.
        const int readyAt = exclusive ? 400 : 60;  // a shared append writes the whole index
        int ready[2];
        // The child writes its signal on ready[1] and later reads ready[0]. The parent takes the
        // only byte, and both sides keep a write end open, so the child's last read never sees end
        // of file. The child blocks there until it is killed.
        ASSERT_EQ(::pipe(ready), 0);
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child ends with _exit, which skips static destructors and atexit handlers. Any exit
        // code, whether 0 from a finished loop or 1 from an exception, makes WIFSIGNALED false and
        // fails the test.
        if (pid == 0) {
            try {
                Table t(dir.str(), "BOOK.DBF");
                t.setExclusive(exclusive);
                t.setIndexName("NO");
                t.open();
                // The bound is far past readyAt, so the child is still appending when it is
                // killed.
                for (int i = 20; i < 50'000; ++i) {
                    t.append();
                    t["NO"].setValue(Value(code('K', i)));
                    t["N"].setValue(Value(i));
                    t.post();
                    // In exclusive mode, every tenth append goes back to record i - 15 and gives
                    // it an 'E' code. Because 'E' sorts before 'K', the key moves to the front of
                    // the tag. If gotoRecord fails, the edit is skipped.
                    if (exclusive && i % 10 == 0 && t.gotoRecord(i - 15)) {  // keys change in place too
                        t.edit();
                        t["NO"].setValue(Value(code('E', i)));
                        t.post();
                    }
                    // The signal is sent only once. A failed write exits with 2, which the
                    // WIFSIGNALED check then reports.
                    if (i == readyAt && ::write(ready[1], "r", 1) != 1) ::_exit(2);
                }
                char c;
                if (::read(ready[0], &c, 1) < 0) ::_exit(3);  // waits to be killed
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        // The parent blocks until the byte arrives. The short sleep lets the child go on posting,
        // so the kill lands during later writes rather than right at the signal.
        char c = 0;
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(ready[0]);
        ::close(ready[1]);
        // This tells a kill apart from any _exit code the child could have ended with.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended before it was killed";
        // Only the exclusive run must leave the mark. A shared post either commits the new index
        // or clears the mark before it returns (see storeRecord), so a kill may find the mark set
        // or not.
        if (exclusive) {
            EXPECT_TRUE(indexMarked(dir));
        }

        // The reopen sets no tag and opens shared. More than readyAt records shows that records
        // posted before the signal survived the kill.
        Table t(dir.str(), "BOOK.DBF");
        t.open();
        EXPECT_GT(t.recordCount(), readyAt);
        expectSeeksFindEveryRecord(t);
        EXPECT_FALSE(indexMarked(dir)) << "the rebuilt index is saved";
    }
}

// For each fault, a valid post changes the files, and then the index bytes saved before the post
// are written back. This leaves records the index does not match.
TEST(Crash, AnIndexOutOfStepWithItsRecordsIsRebuiltAtOpen) {
    // Two ways an index falls behind: a key that changed in place, under the
    // mark a writer set; and a key short, from a program that sets no mark.
    enum Fault { KeyChangedUnderTheMark, OneKeyShort };
    for (Fault fault : {KeyChangedUnderTheMark, OneKeyShort}) {
        for (bool readOnly : {false, true}) {
            SCOPED_TRACE(std::string(fault == OneKeyShort ? "one key short" : "key changed") +
                         (readOnly ? ", read-only open" : ", writable open"));
            ScratchDir dir;
            makeBookings(dir, 5);
            const std::string before = readBytes(dir.path() / "BOOK.CDX");
            {
                Table t(dir.str(), "BOOK.DBF");
                t.open();
                if (fault == KeyChangedUnderTheMark) {
                    ASSERT_TRUE(t.gotoRecord(2));
                    t.edit();
                    t["NO"].setValue(Value("A000000"));
                } else {
                    t.append();
                    t["NO"].setValue(Value("B000000"));
                }
                t.post();
            }
            std::string stale = before;
            // Only the first fault sets the mark in the stale copy. For OneKeyShort the open gets
            // no mark and must find the missing key by other means.
            if (fault == KeyChangedUnderTheMark) stale.replace(kChangingMarkOffset, kChangingMark.size(), kChangingMark);
            writeBytes(dir.path() / "BOOK.CDX", stale);

            Table t(dir.str(), "BOOK.DBF");
            t.setReadOnly(readOnly);
            t.setIndexName("NO");
            t.open();
            // A000000 and B000000 sort before every K code. A first row holding them shows the tag
            // in use reflects the change, not the stale keys.
            EXPECT_EQ(column(t, "NO").front(), fault == OneKeyShort ? "B000000" : "A000000");
            expectSeeksFindEveryRecord(t);
            t.close();
            // A read-only open must leave the file byte for byte as the test wrote it. A writable
            // open must save the index it rebuilt.
            if (readOnly) {
                EXPECT_EQ(readBytes(dir.path() / "BOOK.CDX"), stale) << "a read-only open writes nothing";
            } else {
                EXPECT_NE(readBytes(dir.path() / "BOOK.CDX"), stale);
            }
        }
    }
}

TEST(Crash, ACutOffPackIsFinishedOrDroppedAtTheNextOpen) {
    // makeNotes builds three records: two with 3000-byte memos and one with a short memo. It adds
    // tag A and deletes record 2, so a pack would drop the "b" record and its memo.
    auto makeNotes = [](const ScratchDir& dir) {
        makeTable(dir.path(), "NOTES.DBF", {{"A", 'C', 4}, {"M", 'M'}},
                  {{Value("a"), Value(std::string(3000, 'a'))},
                   {Value("b"), Value(std::string(3000, 'b'))},
                   {Value("c"), Value("mc")}},
                  DbfFlavor::FoxPro);
        Table t(dir.str(), "NOTES.DBF");
        t.setExclusive(true);
        t.open();
        t.addIndex("A", "A");
        t.gotoRecord(2);
        t.remove();
    };
    // A real pack in its own directory gives the packed file bytes. halfMemo and halfDbf are their
    // first 600 and 100 bytes, written as files a pack had not finished.
    ScratchDir packed;
    makeNotes(packed);
    {
        Table t(packed.str(), "NOTES.DBF");
        t.setExclusive(true);
        t.open();
        t.pack();
    }
    const std::string packedDbf = readBytes(packed.path() / "NOTES.DBF");
    const std::string packedMemo = readBytes(packed.path() / "NOTES.FPT");

    const std::string halfMemo = packedMemo.substr(0, 600), halfDbf = packedDbf.substr(0, 100);
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, const std::string*>> left;  // what the pack left, by name
        bool finished;   // the pack got past renaming the memo file
        bool exclusive;  // opened as a packing tool opens
    };
    // Each case writes its files into a fresh table, some under the table's own names. Only the
    // case that left the packed NOTES.FPT in place counts as finished, so the open completes the
    // pack rather than dropping it.
    const Case cases[] = {
        {"cut off while writing the memo file", {{".NOTES.FPT.packed", &halfMemo}}, false, false},
        {"cut off while writing the table file",
         {{".NOTES.FPT.packed", &packedMemo}, {".NOTES.DBF.packed.part", &halfDbf}}, false, false},
        {"cut off before the memo file was replaced",
         {{".NOTES.FPT.packed", &halfMemo}, {".NOTES.DBF.packed", &packedDbf}}, false, false},
        {"cut off between the memo and the table file",
         {{"NOTES.FPT", &packedMemo}, {".NOTES.DBF.packed", &packedDbf}}, true, false},
        {"cut off while an earlier build wrote the table file",
         {{".NOTES.FPT.packed", &packedMemo}, {"..NOTES.DBF.packed.tmp123", &halfDbf},
          {"..notes.fpt.packed.tmp9", &halfMemo}},
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        makeNotes(dir);
        std::string cdx = readBytes(dir.path() / "NOTES.CDX");
        cdx.replace(kChangingMarkOffset, kChangingMark.size(), kChangingMark);  // pack marks the index first
        writeBytes(dir.path() / "NOTES.CDX", cdx);
        for (const auto& [name, bytes] : c.left) writeBytes(dir.path() / name, *bytes);

        Table t(dir.str(), "NOTES.DBF");
        t.setIndexName("A");
        t.setExclusive(c.exclusive);
        t.open();
        // Whether the pack was finished or dropped, the readable rows and memos must be the same.
        // Only the stored count tells the two outcomes apart.
        EXPECT_EQ(t.header().recordCount, c.finished ? 2u : 3u);  // rolled back: the deleted record is still there
        EXPECT_EQ(column(t, "A"), (std::vector<std::string>{"a", "c"}));
        EXPECT_TRUE(column(t, "M") == (std::vector<std::string>{std::string(3000, 'a'), "mc"})) << "memos as they were";
        std::vector<std::string> files;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) files.push_back(e.path().filename().string());
        std::sort(files.begin(), files.end());
        // The directory must hold exactly the three table files, so every file the case left was
        // removed or renamed into place.
        EXPECT_EQ(files, (std::vector<std::string>{"NOTES.CDX", "NOTES.DBF", "NOTES.FPT"})) << "nothing of the pack left";
    }
}

// An index rewrite writes the whole new file under a scratch name and renames
// it into place; one cut off leaves the scratch file, which only an exclusive
// open may take for a leftover. Another table's scratch file is not ours.
TEST(Crash, AnIndexRewriteCutOffLeavesNoScratchFileAfterTheNextExclusiveOpen) {
    ScratchDir dir;
    makeBookings(dir, 30);
    const std::string cdx = readBytes(dir.path() / "BOOK.CDX");
    // Both scratch names belong to BOOK.CDX: one is upper case and one lower case. Each holds half
    // an index. The LOST name belongs to a table that is not opened here, so no open may remove
    // it.
    const std::vector<std::string> ours = {".BOOK.CDX.tmp2718281828", ".book.cdx.tmp9"};
    for (const auto& name : ours) writeBytes(dir.path() / name, cdx.substr(0, cdx.size() / 2));
    writeBytes(dir.path() / ".LOST.CDX.tmp31", cdx);
    auto files = [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto before = files();
    std::vector<std::string> after = before;
    for (const auto& name : ours) std::erase(after, name);
    // The shared open runs first, so the directory it sees still matches before. An exclusive open
    // first would have removed the scratch files already.
    for (bool exclusive : {false, true}) {
        SCOPED_TRACE(exclusive ? "exclusive" : "shared");
        Table t(dir.str(), "BOOK.DBF");
        t.setExclusive(exclusive);
        t.setIndexName("NO");
        t.open();
        expectSeeksFindEveryRecord(t);
        EXPECT_EQ(files(), exclusive ? after : before);
    }
}

TEST(Crash, RewrittenFilesKeepTheirModeAndPackCompactsTheMemoFile) {
    ScratchDir dir;
    std::vector<std::vector<Value>> rows;
    // Each of 40 records gets a 600-byte memo of one letter, a to z, repeating. NO codes run from
    // K000000 to K000039.
    for (int i = 0; i < 40; ++i) rows.push_back({Value(code('K', i)), Value(std::string(600, char('a' + i % 26)))});
    makeTable(dir.path(), "NOTES.DBF", {{"NO", 'C', 7}, {"M", 'M'}}, rows, DbfFlavor::FoxPro);
    {
        Table t(dir.str(), "NOTES.DBF");
        t.setExclusive(true);
        t.open();
        t.addIndex("NO", "NO", {false, false, ""});
    }
    // The mode is set after the tag exists, so the reindex and the pack must carry this mode over
    // to the files they rewrite.
    for (const char* f : {"NOTES.DBF", "NOTES.FPT", "NOTES.CDX"}) ::chmod((dir.path() / f).c_str(), 0664);
    auto mode = [&](const char* f) {
        struct stat st {};
        ::stat((dir.path() / f).c_str(), &st);
        // The 07777 mask keeps the permission and special bits and drops the file type bits.
        return st.st_mode & 07777;
    };
    const auto memoBefore = std::filesystem::file_size(dir.path() / "NOTES.FPT");

    Table t(dir.str(), "NOTES.DBF");
    t.setExclusive(true);
    t.setIndexName("NO");
    t.open();
    t.reindex();
    EXPECT_EQ(mode("NOTES.CDX"), 0664u) << "after a tag rebuild";
    // The loop calls next() only when it keeps a record. doDelete already moves the current record
    // past the deleted one, so calling next() after remove() would skip a record.
    for (t.first(); !t.eof();) {
        if (t["NO"].asString() < "K000030") t.remove();
        else t.next();
    }
    t.pack();
    for (const char* f : {"NOTES.DBF", "NOTES.FPT", "NOTES.CDX"}) EXPECT_EQ(mode(f), 0664u) << f << " after a pack";
    // Codes K000000 to K000029 are removed, leaving 10 of the 40 records. The last is record 39,
    // whose letter is 'a' + 39 % 26, which is 'n'.
    EXPECT_EQ(t.recordCount(), 10);
    EXPECT_EQ(column(t, "M").back(), std::string(600, char('a' + 39 % 26)));
    // Only 10 of the 40 memos remain, so the packed memo file must shrink well below a third of
    // its old size.
    EXPECT_LT(std::filesystem::file_size(dir.path() / "NOTES.FPT"), memoBefore / 3) << "memos of removed records are gone";
}

}  // namespace
}  // namespace xbase
