/*
 * Keeps a post's inserted keys in a scratch file. add encodes each key as its change followed by
 * its values, gathers them in pending_ and writes them out in 64 KB blocks; a change lower than
 * the one before starts a new run. eachEntry flushes what is pending, reads every run back through
 * its own RunReader and merges the runs by change with a min-heap, so forEach and
 * writeInsertsAlone see the keys in rising change order. clear empties the file and forgets its
 * runs before the post is tried again.
 */
#include "platform/sql/key_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <queue>

#include "platform/core/temporary_folder.h"
#include "platform/sql/answer_spool.h"
#include "platform/sql/errors.h"
#include "platform/sql/post_spool.h"
#include "platform/sql/wire_codec.h"

namespace sql {

// The stable sort keeps keys with the same change in the order they were added; the rvalue
// qualifier lets the vector be moved out rather than copied.
std::vector<InsertedKey> InsertedKeyList::sorted() && {
    std::stable_sort(keys.begin(), keys.end(),
                     [](const InsertedKey& a, const InsertedKey& b) { return a.change < b.change; });
    return std::move(keys);
}

namespace {

constexpr size_t kWriteBlock = size_t{64} << 10;

[[noreturn]] void failed(const std::string& what) { throw KeysNotKept(what); }

[[noreturn]] void unreadable(const char* what) { failed(std::string("their file ") + what); }

// One run's entries read back in order through a buffer of its own, so that
// the runs of several tables are read side by side.
class RunReader {
public:
    // Covers the bytes [begin, end) of the shared descriptor and reads them with pread at its own
    // offset, so several readers never disturb one another's position.
    RunReader(int fd, uint64_t begin, uint64_t end, size_t piece) : fd_(fd), at_(begin), end_(end), piece_(piece) {}
    bool more() const { return at_ < end_ || pos_ < buffer_.size(); }
    // The next entry: its change, and its values as Writer::values writes them.
    uint64_t next(std::string& values) {
        // An entry is its change, then its value count n, its value length, and then that many
        // bytes; n and length are written back in front of the bytes so that `values` holds
        // exactly what Writer::values wrote.
        const uint64_t change = varint();
        const uint64_t n = varint();
        const uint64_t length = varint();
        wire::Writer head;
        head.varint(n);
        head.varint(length);
        values = std::move(head.out);
        // One entry can span several refills of the buffer.
        for (uint64_t left = length; left > 0;) {
            if (pos_ == buffer_.size()) refill();
            const size_t take = static_cast<size_t>(std::min<uint64_t>(left, buffer_.size() - pos_));
            values.append(buffer_, pos_, take);
            pos_ += take;
            left -= take;
        }
        return change;
    }

private:
    uint8_t byte() {
        if (pos_ == buffer_.size()) refill();
        return static_cast<uint8_t>(buffer_[pos_++]);
    }
    uint64_t varint() {
        return wire::readVarint([this] { return byte(); }, [] { unreadable("is damaged"); });
    }
    void refill() {
        // Needing bytes past the end of the run means an entry claims more than the run holds.
        if (at_ >= end_) unreadable("was cut short");
        // For example, with a piece of 4096 and 10000 bytes left in the run, 4096 bytes are read.
        buffer_.resize(static_cast<size_t>(std::min<uint64_t>(piece_, end_ - at_)));
        for (size_t got = 0; got < buffer_.size();) {
            const ssize_t n = ::pread(fd_, buffer_.data() + got, buffer_.size() - got, static_cast<off_t>(at_ + got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) unreadable(n < 0 ? "could not be read" : "was cut short");
            got += static_cast<size_t>(n);
        }
        at_ += buffer_.size();
        pos_ = 0;
    }
    int fd_;
    uint64_t at_, end_;
    size_t piece_;
    std::string buffer_;
    size_t pos_ = 0;
};

}  // namespace

InsertedKeyFile::InsertedKeyFile(std::filesystem::path folder, std::function<bool(uint64_t)> room)
    : folder_(folder.empty() ? core::temporaryFolder().path : std::move(folder)), room_(std::move(room)) {
    try {
        fd_ = openScratchFile(folder_);
    } catch (const SqlError& e) {
        failed("in the folder " + folder_.string() + " " + e.what());
    }
}

InsertedKeyFile::~InsertedKeyFile() { ::close(fd_); }

void InsertedKeyFile::add(uint64_t change, std::vector<Value> key) {
    // A change below the one before begins another table's run.
    if (runs_.empty() || change < previous_) runs_.push_back({change, written_ + pending_.size(), 0});
    wire::Writer w;
    w.varint(change);
    w.values(key);
    pending_ += w.out;
    if (pending_.size() >= kWriteBlock) flush();
    previous_ = change;
    // last_ takes the maximum across all runs, because the runs of different tables may
    // interleave.
    last_ = count_ == 0 ? change : std::max(last_, change);
    ++count_;
}

void InsertedKeyFile::clear() {
    pending_.clear();
    written_ = 0;
    if (::ftruncate(fd_, 0) != 0) failed("their file in " + folder_.string() + " could not be emptied (" +
                                         std::strerror(errno) + ")");
    runs_.clear();
    count_ = last_ = previous_ = 0;
}

void InsertedKeyFile::flush() {
    if (pending_.empty()) return;
    write(pending_);
    pending_.clear();
}

void InsertedKeyFile::write(std::string_view bytes) {
    // The room is asked about the file's total size after this write, and a refusal is raised
    // before any byte is written.
    if (room_ && !room_(written_ + bytes.size()))
        throw SpoolFull("The inserted keys cannot be kept: the scratch files may hold no more", folder_,
                        "its key file would pass the scratch bound", true);
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(written_));
        if (n < 0 && errno == EINTR) continue;
        // A write that returns 0 is reported as ENOSPC.
        if (n <= 0)
            failed("their file in " + folder_.string() + " cannot grow (" + std::strerror(n < 0 ? errno : ENOSPC) +
                   ")");
        done += static_cast<size_t>(n);
        written_ += static_cast<uint64_t>(n);
    }
}

// The runs merged by change: each rises, and a change is in one run only.
void InsertedKeyFile::eachEntry(const std::function<void(uint64_t change, std::string_view values)>& take) {
    if (count_ == 0) return;
    flush();
    // About 1 MB of buffer is shared among the runs, with at least 4096 bytes each: 3 runs get
    // 349525 bytes each, and 512 runs get 4096.
    const size_t piece = std::max<size_t>(4096, (size_t{1} << 20) / runs_.size());
    std::vector<RunReader> readers;
    for (size_t i = 0; i < runs_.size(); ++i)
        readers.emplace_back(fd_, runs_[i].begin, i + 1 < runs_.size() ? runs_[i + 1].begin : written_, piece);
    struct Head {
        uint64_t change;
        size_t run;
        bool operator>(const Head& o) const { return change > o.change; }
    };
    std::vector<std::string> values(readers.size());
    // std::greater makes this a min-heap, so the entry with the lowest change comes out first.
    std::priority_queue<Head, std::vector<Head>, std::greater<>> heads;
    for (size_t i = 0; i < readers.size(); ++i)
        if (readers[i].more()) heads.push({readers[i].next(values[i]), i});
    while (!heads.empty()) {
        const Head h = heads.top();
        heads.pop();
        take(h.change, values[h.run]);
        if (readers[h.run].more()) heads.push({readers[h.run].next(values[h.run]), h.run});
    }
}

void InsertedKeyFile::forEach(const std::function<void(InsertedKey)>& take) {
    eachEntry([&](uint64_t change, std::string_view values) {
        wire::Reader rd(values);
        take({change, rd.values()});
    });
}

void InsertedKeyFile::writeInsertsAlone(const std::function<void(std::string_view)>& sink) {
    wire::Writer w;
    w.varint(count_);
    uint64_t next = 0;
    eachEntry([&](uint64_t change, std::string_view values) {
        // Each entry is written as the gap from the one before: the changes 3, 4 and 8 are written
        // as 3, 0 and 3.
        w.varint(change - next);
        w.out.append(values);
        next = change + 1;
        if (w.out.size() >= kWriteBlock) {
            sink(w.out);
            w.out.clear();
        }
    });
    if (!w.out.empty()) sink(w.out);
}

}  // namespace sql
