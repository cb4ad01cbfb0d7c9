#include "platform/sql/key_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/sql/errors.h"
#include "platform/sql/wire_codec.h"

namespace sql {

std::vector<InsertedKey> InsertedKeyList::sorted() && {
    std::stable_sort(keys.begin(), keys.end(),
                     [](const InsertedKey& a, const InsertedKey& b) { return a.change < b.change; });
    return std::move(keys);
}

namespace {

[[noreturn]] void failed(const char* what) {
    throw SqlError(std::string("The inserted keys could not be kept: ") + what + " (" + std::strerror(errno) + ")");
}

// A file's bytes read back in order, a piece at a time (the stream's buffer).
class FileBytes {
public:
    FileBytes(std::FILE* f, long end) : f_(f), end_(end) {}
    bool more() const { return std::ftell(f_) < end_; }
    uint64_t varint() {
        return wire::readVarint(
            [this] {
                const int c = std::getc(f_);
                if (c == EOF) failed("its file was cut short");
                return static_cast<uint8_t>(c);
            },
            [] { failed("its file is damaged"); });
    }
    void bytes(std::string& out, uint64_t n) {
        out.resize(static_cast<size_t>(n));
        if (n && std::fread(out.data(), 1, out.size(), f_) != out.size()) failed("its file was cut short");
    }

private:
    std::FILE* f_;
    long end_;
};

}  // namespace

InsertedKeyFile::InsertedKeyFile() : file_(std::tmpfile()) {
    if (!file_) failed("no scratch file could be made");
}

InsertedKeyFile::~InsertedKeyFile() { std::fclose(file_); }

void InsertedKeyFile::add(uint64_t change, std::vector<Value> key) {
    if (runs_.empty() || change < previous_) {
        if (std::fflush(file_) != 0) failed("its file could not be written");
        runs_.push_back({change, std::ftell(file_), 0});
    }
    wire::Writer w;
    w.varint(change);
    w.values(key);
    if (std::fwrite(w.out.data(), 1, w.out.size(), file_) != w.out.size()) failed("its file could not be written");
    previous_ = change;
    last_ = count_ == 0 ? change : std::max(last_, change);
    ++count_;
}

void InsertedKeyFile::clear() {
    std::rewind(file_);
    runs_.clear();
    count_ = last_ = previous_ = 0;
}

std::vector<InsertedKeyFile::Run> InsertedKeyFile::runs() const {
    if (std::fflush(file_) != 0) failed("its file could not be written");
    std::vector<Run> runs = runs_;
    for (size_t i = 0; i < runs.size(); ++i) runs[i].end = i + 1 < runs.size() ? runs[i + 1].begin : std::ftell(file_);
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.firstChange < b.firstChange; });
    return runs;
}

void InsertedKeyFile::eachEntry(const std::function<void(uint64_t change, std::string_view values)>& take) const {
    if (count_ == 0) return;
    const long end = std::ftell(file_);  // written so far (cleared keys past it are not read)
    std::string packed;
    wire::Writer values;
    for (const Run& run : runs()) {
        if (std::fseek(file_, run.begin, SEEK_SET) != 0) failed("its file could not be read");
        FileBytes in(file_, run.end);
        while (in.more()) {
            const uint64_t change = in.varint();
            const uint64_t n = in.varint();
            in.bytes(packed, in.varint());
            values.out.clear();
            values.varint(n);
            values.text(packed);
            take(change, values.out);
        }
    }
    if (std::fseek(file_, end, SEEK_SET) != 0) failed("its file could not be read");
}

void InsertedKeyFile::forEach(const std::function<void(InsertedKey)>& take) const {
    eachEntry([&](uint64_t change, std::string_view values) {
        wire::Reader rd(values);
        take({change, rd.values()});
    });
}

void InsertedKeyFile::writeInsertsAlone(const std::function<void(std::string_view)>& sink) const {
    constexpr size_t kPiece = 64 << 10;
    wire::Writer w;
    w.varint(count_);
    uint64_t next = 0;
    eachEntry([&](uint64_t change, std::string_view values) {
        w.varint(change - next);
        w.out.append(values);
        next = change + 1;
        if (w.out.size() >= kPiece) {
            sink(w.out);
            w.out.clear();
        }
    });
    if (!w.out.empty()) sink(w.out);
}

}  // namespace sql
