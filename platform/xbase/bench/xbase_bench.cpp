// Builds a 1,000,000-record, 20-field table (one append/post per record), scans
// it under a report-style filter and sets the rate beside the raw read speed of
// the file; then times key look-ups in a 1,000,000-key tag and a run of
// appends to the table with that tag, keys in random order. Last, memos:
// 10,000 records with a 300-byte note appended, then notes edited (to texts
// their blocks hold) in a shared and in an exclusive open, with the memo
// file's size after each, the table opened and closed again and again, and
// packed with a tenth of its records deleted; and as many records as the
// first table with a short note each, read in record order and at random in
// a shared open.
//
//   xbase_bench [folder] [records]     (default: a temporary folder, 1000000)
//   xbase_bench --memo-growth [folder] (default: a temporary folder)
//
// The second form edits 1,000 notes 100 times each, a round at a time, to
// texts of one length, in each memo flavor, and gives the memo file's size
// after the first round and each tenth of the rounds beside its size before
// them (a folder on a RAM disk keeps its 200,000 flushes short).

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/xbase/table.h"

namespace {

using Clock = std::chrono::steady_clock;
using core::Date;
using core::Value;

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

std::string eventNo(int i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "E%09d", i);
    return buf;
}

void build(const std::filesystem::path& dir, int records) {
    std::vector<xbase::FieldSpec> fields = {
        {"SALES_ID", 'C', 3},   {"BOOK_DATE", 'D'},     {"LOCCODE", 'C', 5},    {"EVENT_NO", 'C', 10},
        {"STATUS", 'C', 1},     {"CANCEL", 'C', 1},     {"ROOMS", 'N', 6},      {"REVENUE", 'N', 12, 2},
        {"ACCT_NAME", 'C', 40}, {"SEGMENT", 'C', 4},    {"ARR_DATE", 'D'},      {"DEP_DATE", 'D'},
        {"DEFDATE", 'D'},       {"SING", 'N', 5},       {"MULTI", 'N', 5},      {"TRIP", 'N', 5},
        {"QUAD", 'N', 5},       {"WASH_RMS", 'N', 6},   {"NET_REV", 'N', 12, 2}, {"TRANS_ID", 'C', 1}};
    xbase::Table::create(dir, "BOOKINGS.DBF", fields, xbase::DbfFlavor::FoxPro);
    xbase::Table t(dir.string(), "BOOKINGS.DBF");
    t.setExclusive(true);
    t.open();
    const char* ids[] = {"ABC", "JS", "MK", "TRV", "ZZ", "PQ", "LM"};
    std::mt19937 rng(42);
    Date base = Date::fromYmd(2022, 1, 1);
    std::vector<Value> row(fields.size());
    for (int i = 0; i < records; ++i) {
        t.append();
        t.setValue(0, Value(ids[rng() % 7]));
        t.setValue(1, Value(base.addDays(int(rng() % 1095))));
        t.setValue(2, Value("H" + std::to_string(rng() % 9)));
        t.setValue(3, Value(eventNo(i)));
        t.setValue(4, Value(rng() % 3 ? "D" : "T"));
        t.setValue(5, Value(rng() % 10 ? "" : "Y"));
        t.setValue(6, Value(int(rng() % 500)));
        t.setValue(7, Value((rng() % 10000000) / 100.0));
        t.setValue(8, Value("Account " + std::to_string(rng() % 50000)));
        t.setValue(9, Value("SEG" + std::to_string(rng() % 9)));
        t.setValue(10, Value(base.addDays(int(rng() % 1200))));
        t.setValue(11, Value(base.addDays(int(rng() % 1200))));
        t.setValue(12, Value(base.addDays(int(rng() % 1200))));
        for (int f = 13; f <= 17; ++f) t.setValue(f, Value(int(rng() % 300)));
        t.setValue(18, Value((rng() % 1000000) / 100.0));
        t.setValue(19, Value(rng() % 2 ? "N" : "R"));
        t.post();
    }
}

// Appends `records` notes, then edits `edits` of them in a shared open and
// as many in an exclusive one, each note twice (the second edit of a note
// finds its earlier version's blocks free).
void memoEdits(const std::filesystem::path& dir, int records, int edits) {
    xbase::Table::create(dir, "NOTES.DBF", {{"ID", 'N', 7}, {"NOTE", 'M'}}, xbase::DbfFlavor::FoxPro);
    auto memoKB = [&] { return std::filesystem::file_size(dir / "NOTES.FPT") / 1024.0; };
    xbase::Table t(dir.string(), "NOTES.DBF");
    t.setExclusive(true);
    t.open();
    auto t0 = Clock::now();
    for (int i = 0; i < records; ++i) {
        t.append();
        t.setValue(0, Value(i));
        t.setValue(1, Value(std::string(300, char('a' + i % 26))));
        t.post();
    }
    t.close();
    std::printf("memos: %d notes appended in %.2f s, memo file %.0f KB\n", records, seconds(t0), memoKB());
    for (bool exclusive : {false, true}) {
        t.setExclusive(exclusive);
        t.open();
        t0 = Clock::now();
        for (int i = 0; i < edits; ++i) {
            t.gotoRecord(1 + (i / 2 + (exclusive ? edits : 0)) % records);
            t.edit();
            t.setValue(1, Value(std::string(300 - i % 7, char('A' + i % 26))));
            t.post();
        }
        t.close();
        const double took = seconds(t0);
        std::printf("memos: %d edits (%d notes twice) in a%s open in %.2f s = %.2f ms each, memo file %.0f KB\n", edits,
                    edits / 2, exclusive ? "n exclusive" : " shared", took, took * 1e3 / edits, memoKB());
    }
    const int opens = 1000;
    t.setExclusive(false);
    t0 = Clock::now();
    for (int i = 0; i < opens; ++i) {
        t.open();
        t.close();
    }
    std::printf("memos: %d shared opens and closes in %.2f s = %.0f us each\n", opens, seconds(t0),
                seconds(t0) * 1e6 / opens);
    t.setExclusive(true);
    t.open();
    for (int i = 1; i <= records; i += 10) {
        t.gotoRecord(i);
        t.remove();
    }
    t0 = Clock::now();
    t.pack();
    const double packed = seconds(t0);
    t.close();
    std::printf("memos: packed in %.3f s (%d of %d notes deleted), memo file %.0f KB\n", packed, (records + 9) / 10,
                records, memoKB());
}

// `records` records of a 20-byte note each (a table file past the size read
// whole at the first jump), then in a shared open every note read in record
// order, and a tenth of them at records picked at random (a record read at a
// time), best of three runs each.
void memoReads(const std::filesystem::path& dir, int records) {
    xbase::Table::create(dir, "LOGS.DBF", {{"ID", 'N', 7}, {"NOTE", 'M'}}, xbase::DbfFlavor::FoxPro);
    xbase::Table t(dir.string(), "LOGS.DBF");
    t.setExclusive(true);
    t.open();
    for (int i = 0; i < records; ++i) {
        t.append();
        t.setValue(0, Value(i));
        t.setValue(1, Value("log line " + eventNo(i)));
        t.post();
    }
    t.close();
    t.setExclusive(false);
    t.open();
    double scan = 1e9, jumps = 1e9;
    size_t bytes = 0;
    for (int run = 0; run < 3; ++run) {
        auto t0 = Clock::now();
        for (t.first(); !t.eof(); t.next()) bytes += t.value(1).toString().size();
        scan = std::min(scan, seconds(t0));
        std::mt19937 rng(11);
        t0 = Clock::now();
        for (int i = 0; i < records / 10; ++i) {
            t.gotoRecord(1 + int64_t(rng() % uint32_t(records)));
            bytes += t.value(1).toString().size();
        }
        jumps = std::min(jumps, seconds(t0));
    }
    std::printf("memo reads: %d notes read in record order in %.3f s = %.2f us each; %d at random records in %.3f s = "
                "%.2f us each (%zu bytes)\n",
                records, scan, scan * 1e6 / records, records / 10, jumps, jumps * 1e6 / (records / 10), bytes);
}

// 1,000 notes of `length` bytes appended, then edited `rounds` times each, a
// round at a time, in one shared open: the memo file's growth after the
// first round, after each tenth of the rounds and at the end.
void memoGrowth(const std::filesystem::path& dir, xbase::DbfFlavor flavor, const char* flavorName, int length) {
    constexpr int kNotes = 1000, kRounds = 100;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    xbase::Table::create(dir, "NOTES.DBF", {{"ID", 'N', 7}, {"NOTE", 'M'}}, flavor);
    const auto memo = dir / (flavor == xbase::DbfFlavor::DBase3 ? "NOTES.DBT" : "NOTES.FPT");
    xbase::Table t(dir.string(), "NOTES.DBF");
    t.open();
    for (int i = 0; i < kNotes; ++i) {
        t.append();
        t.setValue(0, Value(i));
        t.setValue(1, Value(std::string(size_t(length), char('a' + i % 26))));
        t.post();
    }
    const double before = double(std::filesystem::file_size(memo));
    std::printf("memo growth, %s, %d-byte notes: %.0f KB appended; after rounds", flavorName, length, before / 1024);
    const auto t0 = Clock::now();
    for (int round = 1; round <= kRounds; ++round) {
        for (int i = 1; i <= kNotes; ++i) {
            t.gotoRecord(i);
            t.edit();
            t.setValue(1, Value(std::string(size_t(length), char('A' + (round + i) % 26))));
            t.post();
        }
        if (round == 1 || round % (kRounds / 10) == 0)
            std::printf(" %d: %.2fx", round, double(std::filesystem::file_size(memo)) / before);
    }
    std::printf(" (%.1f s)\n", seconds(t0));
}

int memoGrowthBench(const std::filesystem::path& dir) {
    try {
        for (const auto& [flavor, name] : {std::pair{xbase::DbfFlavor::FoxPro, "FoxPro"},
                                           std::pair{xbase::DbfFlavor::VisualFoxPro, "Visual FoxPro"},
                                           std::pair{xbase::DbfFlavor::DBase3, "dBase III"}})
            for (int length : {20, 40, 100, 300}) memoGrowth(dir, flavor, name, length);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        return 1;
    }
    std::filesystem::remove_all(dir);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--memo-growth")
        return memoGrowthBench((argc > 2 ? std::filesystem::path(argv[2]) : std::filesystem::temp_directory_path()) /
                               ("xbase-memo-growth-" + std::to_string(::getpid())));
    std::filesystem::path dir = argc > 1 ? std::filesystem::path(argv[1])
                                         : std::filesystem::temp_directory_path() / ("xbase-bench-" + std::to_string(::getpid()));
    int records = argc > 2 ? std::atoi(argv[2]) : 1'000'000;
    std::filesystem::create_directories(dir);
    bool ownDir = argc <= 1;
    try {
        if (!std::filesystem::exists(dir / "BOOKINGS.DBF")) {
            auto t0 = Clock::now();
            build(dir, records);
            double built = seconds(t0);
            std::printf("built %d records in %.2f s = %.2f us each\n", records, built, built * 1e6 / records);
        }
        std::filesystem::path file = dir / "BOOKINGS.DBF";
        double mb = std::filesystem::file_size(file) / 1e6;

        // Best of five runs each: the machine may be busy with other work.
        const int runs = 5;
        std::vector<char> buf(1 << 20);
        double raw = 1e9;
        for (int run = 0; run < runs; ++run) {
            auto t0 = Clock::now();
            int fd = ::open(file.c_str(), O_RDONLY);
            for (ssize_t n; (n = ::read(fd, buf.data(), buf.size())) > 0;) {
            }
            ::close(fd);
            raw = std::min(raw, seconds(t0));
        }
        std::printf("raw read:      %8.1f MB in %.3f s = %8.0f MB/s = %10.0f records/s\n", mb, raw, mb / raw, records / raw);

        xbase::Table t(dir.string(), "bookings.dbf");
        t.open();
        const char* filter = "dtos(book_date) >= '20240101' .and. dtos(book_date) <= '20241231' .and. sales_id = 'ABC'";
        double scan = 1e9;
        int64_t matched = 0;
        double rooms = 0;
        for (int run = 0; run < runs; ++run) {
            t.setFilter("");
            auto t0 = Clock::now();
            t.setFilter(filter);
            matched = 0;
            rooms = 0;
            for (; !t.eof(); t.next()) {
                ++matched;
                rooms += t.value(6).toDouble();
            }
            scan = std::min(scan, seconds(t0));
        }
        std::printf("filtered scan: %8d records in %.3f s = %10.0f records/s (%lld match, %.0f rooms) = %.0f%% of raw speed\n",
                    records, scan, records / scan, static_cast<long long>(matched), rooms, 100.0 * raw / scan);

        auto t0 = Clock::now();
        int64_t counted = t.recordCount();
        std::printf("record count under the filter: %lld in %.3f s\n", static_cast<long long>(counted), seconds(t0));
        t.setFilter("");

        t.close();
        t.setExclusive(true);
        t.open();
        if (!t.hasIndexTag("EVENT_NO")) {
            t0 = Clock::now();
            t.addIndex("EVENT_NO", "EVENT_NO");
            std::printf("tag EVENT_NO over %d keys built in %.2f s\n", records, seconds(t0));
        }
        t.close();
        t.setExclusive(false);
        t.setIndexName("EVENT_NO");
        t0 = Clock::now();
        t.open();
        std::printf("open with the tag (index read): %.3f s\n", seconds(t0));
        std::mt19937 rng(7);
        const int lookups = 100'000;
        std::vector<std::string> keys;
        for (int i = 0; i < lookups; ++i) keys.push_back(eventNo(int(rng() % uint32_t(records))));
        int found = 0;
        t0 = Clock::now();
        for (const auto& k : keys) found += t.findKey(Value(k)) ? 1 : 0;
        double seek = seconds(t0);
        std::printf("seek: %d look-ups (%d found) in %.3f s = %.2f us each\n", lookups, found, seek, seek * 1e6 / lookups);
        t.close();

        // A run of appends with the tag kept current: the keys go in batches.
        t.setExclusive(true);
        t.open();
        const int appends = std::max(1, records / 10);
        t0 = Clock::now();
        for (int i = 0; i < appends; ++i) {
            t.append();
            t.setValue(3, Value("X" + std::to_string(rng() % 100'000'000)));
            t.post();
        }
        t.close();
        double appended = seconds(t0);
        std::printf("appended %d records to the %d-key tag in %.2f s = %.2f us each (index saved at close)\n", appends,
                    records, appended, appended * 1e6 / appends);
        if (!std::filesystem::exists(dir / "NOTES.DBF")) memoEdits(dir, 10'000, 400);
        if (!std::filesystem::exists(dir / "LOGS.DBF")) memoReads(dir, records);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        return 1;
    }
    if (ownDir) std::filesystem::remove_all(dir);
    return 0;
}
