// Writers, readers and a packer on one memo table at once, each in a process
// of its own, as the members of a group share a hotel folder: five writers
// append records and edit notes through shared opens (an open, a few changes,
// a close, a pause of 10 to 60 ms), three readers open the table for reading
// only and read every record, each note a little after its record's fields
// (a pause of 10 to 60 ms between opens), and a packer opens it exclusively at
// the first gap between the others' opens, deletes the records appended
// before its last pack and packs it, half a second after the last. Each edits only records of its own, so it knows the
// version its last edit was told saved at. At the end the table is read once
// more and held to what every process was told: a change told saved that is
// not in the table is lost; a record read with a note not saved with its
// fields is torn; a pack told anything but done, or told done on a table not
// packed, and any other refusal than a table held by another open, are
// words told wrong.
//
//   xbase_pack_mix [seconds] [folder]   (default: 60 s, a temporary folder)
//
// Prints the figures and exits 1 where a change was lost, a record torn or
// anything told wrong.

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/xbase/table.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using core::Value;
using namespace std::chrono_literals;

constexpr int kWriters = 5, kReaders = 3, kOwnRecords = 4;

std::string noteOf(const std::string& name, int64_t version) {
    return name + "#" + std::to_string(version) + std::string(size_t(40 + version % 7 * 60), char('a' + version % 26));
}

std::string ownName(int writer, int i) { return "w" + std::to_string(writer) + "r" + std::to_string(i); }

// What a process was told, one line each, for the parent to hold the table to.
class Told {
public:
    void line(const std::string& text) { out_ << text << '\n'; }
    // A refusal or failure in words, counted by its words (numbers and paths aside would split them).
    void words(const std::string& kind, const std::string& text) { ++words_[kind + ": " + text]; }
    void save(const fs::path& file) {
        for (const auto& [text, count] : words_) out_ << "words " << count << " " << text << '\n';
        std::ofstream(file) << out_.str();
    }

private:
    std::ostringstream out_;
    std::map<std::string, int> words_;
};

bool heldElsewhere(const std::exception& e) { return dynamic_cast<const xbase::TableInUseError*>(&e) != nullptr; }

void writer(const fs::path& dir, int w, Clock::time_point until, const fs::path& result) {
    Told told;
    std::mt19937 pick{static_cast<unsigned>(w + 1)};
    std::map<std::string, int64_t> toldAt;  // own record -> version its last edit was told saved at
    for (int i = 0; i < kOwnRecords; ++i) toldAt[ownName(w, i)] = 0;
    int appended = 0, edits = 0, busy = 0, opens = 0, lostSeen = 0;
    while (Clock::now() < until) {
        xbase::Table t(dir.string(), "NOTES.DBF");
        t.setIndexName("NAME");
        try {
            t.open();
        } catch (const std::exception& e) {
            if (heldElsewhere(e)) ++busy;
            else told.words("writer's open", e.what());
            std::this_thread::sleep_for(2ms);
            continue;
        }
        ++opens;
        for (int change = 0; change < 3; ++change) {
            try {
                if (pick() % 3 == 0) {
                    const std::string name = "a" + std::to_string(w) + "_" + std::to_string(appended);
                    t.append();
                    t["NAME"].setValue(Value(name));
                    t["N"].setValue(Value(0));
                    t["NOTE"].setValue(Value(noteOf(name, 0)));
                    t.post();
                    told.line("appended " + name);
                    ++appended;
                } else {
                    const std::string name = ownName(w, int(pick() % kOwnRecords));
                    if (!t.seek(name)) throw std::runtime_error(name + " is not found");
                    const int64_t n = t["N"].asInteger();
                    if (n < toldAt[name]) {
                        ++lostSeen;
                        told.line("lost " + name + " " + std::to_string(toldAt[name]) + " read " + std::to_string(n));
                    }
                    t.edit();
                    t["N"].setValue(Value(n + 1));
                    t["NOTE"].setValue(Value(noteOf(name, n + 1)));
                    t.post();
                    toldAt[name] = n + 1;
                    ++edits;
                }
            } catch (const std::exception& e) {
                if (t.state() != ds::Dataset::State::Browse) t.cancel();
                told.words("writer's change", e.what());
            }
        }
        try {
            t.close();
        } catch (const std::exception& e) {
            told.words("writer's close", e.what());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10 + pick() % 50));
    }
    for (const auto& [name, version] : toldAt) told.line("edited " + name + " " + std::to_string(version));
    told.line("counts " + std::to_string(appended) + " " + std::to_string(edits) + " " + std::to_string(opens) + " " +
              std::to_string(busy) + " " + std::to_string(lostSeen));
    told.save(result);
}

void reader(const fs::path& dir, int r, Clock::time_point until, const fs::path& result) {
    Told told;
    std::mt19937 pick{static_cast<unsigned>(100 + r)};
    long opens = 0, busy = 0, records = 0, torn = 0;
    while (Clock::now() < until) {
        xbase::Table t(dir.string(), "NOTES.DBF");
        t.setReadOnly(true);
        try {
            t.open();
        } catch (const std::exception& e) {
            if (heldElsewhere(e)) ++busy;
            else told.words("reader's open", e.what());
            std::this_thread::sleep_for(2ms);
            continue;
        }
        ++opens;
        try {
            for (t.first(); !t.eof(); t.next(), ++records) {
                const std::string name = t["NAME"].asString();
                const int64_t n = t["N"].asInteger();
                if (pick() % 8 == 0) std::this_thread::sleep_for(200us);
                if (t["NOTE"].asString() != noteOf(name, n)) {
                    ++torn;
                    told.line("torn " + name + " " + std::to_string(n));
                }
            }
        } catch (const std::exception& e) {
            told.words("reader's read", e.what());
        }
        t.close();
        std::this_thread::sleep_for(std::chrono::milliseconds(10 + pick() % 50));
    }
    told.line("counts " + std::to_string(opens) + " " + std::to_string(busy) + " " + std::to_string(records) + " " +
              std::to_string(torn));
    told.save(result);
}

void packer(const fs::path& dir, Clock::time_point until, const fs::path& result) {
    Told told;
    long packs = 0, busy = 0, deleted = 0, notPacked = 0;
    std::set<std::string> seen;  // appended records seen at the last pack: deleted at the next
    for (auto next = Clock::now() + 500ms; next < until;) {
        std::this_thread::sleep_until(next);
        xbase::Table t(dir.string(), "NOTES.DBF");
        t.setExclusive(true);
        try {
            t.open();
        } catch (const std::exception& e) {
            if (heldElsewhere(e)) ++busy;
            else told.words("packer's open", e.what());
            next = Clock::now() + 200us;  // at the first gap between the others' opens
            continue;
        }
        next = Clock::now() + 500ms;
        std::set<std::string> now;
        try {
            for (t.first(); !t.eof();) {
                const std::string name = t["NAME"].asString();
                if (name.starts_with("a") && seen.count(name)) {
                    t.remove();
                    told.line("deleted " + name);
                    ++deleted;
                } else {
                    if (name.starts_with("a")) now.insert(name);
                    t.next();
                }
            }
            t.pack();
            ++packs;
            if (t.header().recordCount != uint32_t(t.recordCount())) {
                ++notPacked;
                told.line("told packed, not packed");
            }
        } catch (const std::exception& e) {
            told.words("pack", e.what());
        }
        seen = std::move(now);
        try {
            t.close();
        } catch (const std::exception& e) {
            told.words("packer's close", e.what());
        }
    }
    told.line("counts " + std::to_string(packs) + " " + std::to_string(busy) + " " + std::to_string(deleted) + " " +
              std::to_string(notPacked));
    told.save(result);
}

std::vector<std::string> linesOf(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<long> countsOf(const std::vector<std::string>& lines) {
    std::vector<long> counts;
    for (const auto& line : lines)
        if (line.starts_with("counts ")) {
            std::istringstream in(line.substr(7));
            for (long n; in >> n;) counts.push_back(n);
        }
    return counts;
}

int run(const fs::path& dir, int seconds) {
    std::vector<xbase::FieldSpec> fields = {{"NAME", 'C', 12}, {"N", 'N', 9}, {"NOTE", 'M'}};
    xbase::Table::create(dir, "NOTES.DBF", fields, xbase::DbfFlavor::FoxPro);
    {
        xbase::Table t(dir.string(), "NOTES.DBF");
        t.setExclusive(true);
        t.open();
        for (int w = 0; w < kWriters; ++w)
            for (int i = 0; i < kOwnRecords; ++i) {
                t.append();
                t["NAME"].setValue(Value(ownName(w, i)));
                t["N"].setValue(Value(0));
                t["NOTE"].setValue(Value(noteOf(ownName(w, i), 0)));
                t.post();
            }
        t.addIndex("NAME", "NAME");
    }
    const fs::path results = dir / "results";
    fs::create_directories(results);
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    std::vector<pid_t> children;
    const auto start = [&](auto body) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            try {
                body();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s\n", e.what());
                ::_exit(1);
            }
            ::_exit(0);
        }
        children.push_back(pid);
    };
    for (int w = 0; w < kWriters; ++w)
        start([&, w] { writer(dir, w, until, results / ("writer" + std::to_string(w))); });
    for (int r = 0; r < kReaders; ++r)
        start([&, r] { reader(dir, r, until, results / ("reader" + std::to_string(r))); });
    start([&] { packer(dir, until, results / "packer"); });
    int failedChildren = 0;
    for (const pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failedChildren;
    }

    // The table as it stands now, read once more.
    std::map<std::string, int64_t> versions;
    long finalTorn = 0;
    {
        xbase::Table t(dir.string(), "NOTES.DBF");
        t.setReadOnly(true);
        t.open();
        for (t.first(); !t.eof(); t.next()) {
            const std::string name = t["NAME"].asString();
            versions[name] = t["N"].asInteger();
            if (t["NOTE"].asString() != noteOf(name, versions[name])) ++finalTorn;
        }
    }
    std::set<std::string> deleted;
    std::map<std::string, int> words;
    const auto gather = [&](const std::vector<std::string>& lines) {
        for (const auto& line : lines) {
            if (line.starts_with("deleted ")) deleted.insert(line.substr(8));
            if (line.starts_with("words ")) {
                const size_t space = line.find(' ', 6);
                words[line.substr(space + 1)] += std::stoi(line.substr(6, space - 6));
            }
        }
    };
    const auto packerLines = linesOf(results / "packer");
    gather(packerLines);
    long appended = 0, edits = 0, writerOpens = 0, writerBusy = 0, lostSeen = 0, lost = 0;
    for (int w = 0; w < kWriters; ++w) {
        const auto lines = linesOf(results / ("writer" + std::to_string(w)));
        gather(lines);
        for (const auto& line : lines) {
            if (line.starts_with("appended ")) {
                const std::string name = line.substr(9);
                if (!versions.count(name) && !deleted.count(name)) ++lost;
            } else if (line.starts_with("edited ")) {
                std::istringstream in(line.substr(7));
                std::string name;
                int64_t version = 0;
                in >> name >> version;
                if (versions.count(name) == 0 || versions[name] < version) ++lost;
            }
        }
        const auto counts = countsOf(lines);
        if (counts.size() == 5) {
            appended += counts[0];
            edits += counts[1];
            writerOpens += counts[2];
            writerBusy += counts[3];
            lostSeen += counts[4];
        }
    }
    long readerOpens = 0, readerBusy = 0, records = 0, torn = 0;
    for (int r = 0; r < kReaders; ++r) {
        const auto lines = linesOf(results / ("reader" + std::to_string(r)));
        gather(lines);
        const auto counts = countsOf(lines);
        if (counts.size() == 4) {
            readerOpens += counts[0];
            readerBusy += counts[1];
            records += counts[2];
            torn += counts[3];
        }
    }
    const auto packCounts = countsOf(packerLines);
    const long packs = packCounts.size() == 4 ? packCounts[0] : 0, packerBusy = packCounts.size() == 4 ? packCounts[1] : 0;
    const long notPacked = packCounts.size() == 4 ? packCounts[3] : 0;
    long toldWrong = notPacked;
    for (const auto& entry : words) toldWrong += entry.second;

    std::printf("%d s, %d writers, %d readers and a packer on one FoxPro memo table, each a process:\n", seconds,
                kWriters, kReaders);
    std::printf("writers: %ld changes told saved (%ld appends, %ld edits) in %ld opens, %ld opens refused while "
                "another held the table; %ld told saved and lost (%ld seen lost on the way)\n",
                appended + edits, appended, edits, writerOpens, writerBusy, lost, lostSeen);
    std::printf("readers: %ld opens, %ld records read, %ld torn; %ld opens refused while the packer held the table\n",
                readerOpens, records, torn, readerBusy);
    std::printf("packer: %ld packs told done (%ld of them not packed), %zu records deleted, %ld opens refused while "
                "others held the table\n",
                packs, notPacked, deleted.size(), packerBusy);
    std::printf("the table at the end: %zu records, %ld torn\n", versions.size(), finalTorn);
    for (const auto& [text, count] : words) std::printf("told %d times: %s\n", count, text.c_str());
    if (failedChildren) std::printf("%d processes failed\n", failedChildren);
    return lost || lostSeen || torn || finalTorn || toldWrong || failedChildren ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const fs::path dir = argc > 2 ? fs::path(argv[2])
                                  : fs::temp_directory_path() / ("xbase-pack-mix-" + std::to_string(::getpid()));
    try {
        fs::create_directories(dir);
        if (!fs::is_empty(dir)) throw std::runtime_error(dir.string() + " is not empty");
        const int code = run(dir, seconds);
        if (argc <= 2) fs::remove_all(dir);
        return code;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "xbase_pack_mix failed: %s\n", e.what());
        return 2;
    }
}
