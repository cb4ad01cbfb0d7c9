// Opens and reads of a memo table beside other processes' shared appends and
// edits: an open sees the table as it was before an append or after it, never
// refused as damaged, and a record read is whole, its memo the one saved with
// its fields, however long after its fields the memo is read.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/testing/child_process.h"
#include "platform/core/testing/file_call_faults.h"
#include "platform/xbase/tests/test_support.h"

namespace xbase {
namespace {

using core::Value;
using testing::ScratchDir;
using namespace std::chrono_literals;

// The note saved with version `n` of the record named `name`: its length
// changes with the version, so versions take their twin's blocks or fresh ones.
std::string noteOf(const std::string& name, int64_t n) {
    return name + "#" + std::to_string(n) + std::string(size_t(40 + n % 5 * 60), char('a' + n % 26));
}

// Appends the record named `name` at version 0.
void appendFirstVersion(Table& t, const std::string& name) {
    t.append();
    t["NAME"].setValue(Value(name));
    t["N"].setValue(Value(0));
    t["NOTE"].setValue(Value(noteOf(name, 0)));
    t.post();
}

// NOTES.DBF of `records` records named r1, r2, ... at version 0.
void makeNotes(const ScratchDir& dir, int records) {
    testing::makeTable(dir.path(), "NOTES.DBF", {{"NAME", 'C', 10}, {"N", 'N', 9}, {"NOTE", 'M'}}, {},
                       DbfFlavor::FoxPro);
    Table t(dir.str(), "NOTES.DBF");
    t.setExclusive(true);
    t.open();
    for (int i = 1; i <= records; ++i) appendFirstVersion(t, "r" + std::to_string(i));
}

// Edits the record at `recno` to its next version, fields and note together.
void nextVersion(Table& t, int64_t recno) {
    if (!t.gotoRecordId(recno)) throw std::runtime_error("record " + std::to_string(recno) + " is gone");
    const int64_t n = t["N"].asInteger() + 1;
    t.edit();
    t["N"].setValue(Value(n));
    t["NOTE"].setValue(Value(noteOf(t["NAME"].asString(), n)));
    t.post();
}

// What is wrong with the current record as read, its fields first and its
// note after `pause`; empty where it is whole.
std::string tornRecord(Table& t, std::chrono::microseconds pause = 0us) {
    const std::string name = t["NAME"].asString();
    const int64_t n = t["N"].asInteger();
    if (pause > 0us) std::this_thread::sleep_for(pause);
    const std::string note = t["NOTE"].asString();
    if (note == noteOf(name, n)) return {};
    return name + " at version " + std::to_string(n) + " read with the note \"" + note.substr(0, 12) + "…\"";
}

// A record read holds its memo blocks for as long as it is read: the note read
// after two edits in another process (the second of which fits the blocks
// the record read points at, its twin's twin) is the one saved with its fields.
TEST(SharedReading, ARecordReadBesideEditsInAnotherProcessKeepsItsNote) {
    ScratchDir dir;
    makeNotes(dir, 3);
    Table reader(dir.str(), "NOTES.DBF");
    reader.open();
    for (int version = 1; version <= 4; ++version) nextVersion(reader, 2);
    ASSERT_TRUE(reader.gotoRecordId(2));
    ASSERT_EQ(reader["N"].asInteger(), 4);
    core::testing::ChildProcess editor([&] {
        Table t(dir.str(), "NOTES.DBF");
        t.open();
        nextVersion(t, 2);
        nextVersion(t, 2);
    });
    ASSERT_EQ(core::testing::fateOf(editor.wait()), core::testing::fateOf(0));
    EXPECT_EQ(tornRecord(reader), "");
    ASSERT_TRUE(reader.gotoRecordId(2));
    EXPECT_EQ(reader["N"].asInteger(), 6);
    EXPECT_EQ(tornRecord(reader), "");
}

// The open's first read of the table file, its header, is held while another
// process appends a record: the open sees the table before or after it.
TEST(SharedReading, AnOpenBesideAnAppendSeesTheTableBeforeOrAfterIt) {
    if (!core::testing::withFileCallFaults()) return;
    ScratchDir dir;
    makeNotes(dir, 3);
    core::testing::ChildProcess appender([&] {
        std::this_thread::sleep_for(100ms);
        Table t(dir.str(), "NOTES.DBF");
        t.open();
        appendFirstVersion(t, "r4");
    });
    core::testing::holdRead("/NOTES.DBF", 500ms);
    Table t(dir.str(), "NOTES.DBF");
    try {
        t.open();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "refused: " << e.what();
    }
    core::testing::disarmFileCalls();
    EXPECT_EQ(core::testing::fateOf(appender.wait()), core::testing::fateOf(0));
    if (!t.active()) return;
    EXPECT_EQ(t.recordCount(), 4) << "the append was made while the open read the header";
    for (t.first(); !t.eof(); t.next()) EXPECT_EQ(tornRecord(t), "");
}

// Five processes edit and append through shared opens while three others open
// the table again and again and read every record, each note some time after
// its record's fields: no open is refused and no record read is torn.
TEST(SharedReading, OpensAndReadsBesideFiveWritersAreNeverRefusedNorTorn) {
    ScratchDir dir;
    constexpr int kRecords = 12;
    makeNotes(dir, kRecords);
    const auto until = std::chrono::steady_clock::now() + 3s;
    std::vector<std::unique_ptr<core::testing::ChildProcess>> writers;
    for (int w = 0; w < 5; ++w)
        writers.push_back(std::make_unique<core::testing::ChildProcess>([&, w] {
            std::mt19937 pick{static_cast<unsigned>(w)};
            Table t(dir.str(), "NOTES.DBF");
            t.open();
            for (int i = 0; std::chrono::steady_clock::now() < until; ++i) {
                try {
                    if (w == 0 && i % 4 == 0) appendFirstVersion(t, "a" + std::to_string(i));
                    else nextVersion(t, 1 + int64_t(pick() % kRecords));
                } catch (const ds::DatasetError&) {
                    // Another writer holds the record or changed it meanwhile: the next one.
                    if (t.state() != ds::Dataset::State::Browse) t.cancel();
                }
            }
        }));
    struct Read {
        int opens = 0, refused = 0, records = 0;
        std::vector<std::string> torn;
    };
    std::vector<Read> reads(3);
    std::vector<std::thread> readers;
    for (auto& read : reads)
        readers.emplace_back([&] {
            while (std::chrono::steady_clock::now() < until) {
                Table t(dir.str(), "NOTES.DBF");
                ++read.opens;
                try {
                    t.open();
                } catch (const std::exception& e) {
                    ++read.refused;
                    read.torn.push_back(std::string("refused: ") + e.what());
                    continue;
                }
                for (t.first(); !t.eof(); t.next(), ++read.records)
                    if (std::string torn = tornRecord(t, 200us); !torn.empty()) read.torn.push_back(torn);
            }
        });
    for (auto& reader : readers) reader.join();
    for (auto& writer : writers) EXPECT_EQ(core::testing::fateOf(writer->wait()), core::testing::fateOf(0));
    for (const Read& read : reads) {
        EXPECT_GT(read.records, 0);
        EXPECT_EQ(read.refused, 0);
        EXPECT_TRUE(read.torn.empty()) << read.torn.size() << " of " << read.records << " records torn, the first: "
                                       << read.torn.front();
    }
}

}  // namespace
}  // namespace xbase
