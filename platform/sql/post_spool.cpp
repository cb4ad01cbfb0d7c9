#include "platform/sql/post_spool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/core/temporary_folder.h"
#include "platform/core/text.h"
#include "platform/sql/answer_spool.h"
#include "platform/sql/posts_folder.h"
#include "platform/sql/errors.h"
#include "platform/sql/wire_codec.h"

namespace sql {
namespace {

constexpr size_t kWriteBlock = size_t{256} << 10;
constexpr size_t kReadBlock = size_t{1} << 20;

}  // namespace

// The spool's bytes: in memory up to a bound, then in a file; or a file
// written before (a post's record), read where it lies.
class PostSpool::Bytes {
public:
    explicit Bytes(size_t memoryBytes, Scratch scratch = {}) : memoryBytes_(memoryBytes), scratch_(std::move(scratch)) {}
    static std::unique_ptr<Bytes> overFile(int fd) {
        struct stat st {};
        if (::fstat(fd, &st) != 0) throw SpoolUnreadable(std::string("The post cannot be read: ") + std::strerror(errno));
        auto b = std::make_unique<Bytes>(0);
        b->fd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (b->fd_ < 0) throw SpoolUnreadable(std::string("The post cannot be read: ") + std::strerror(errno));
        b->flushed_ = static_cast<uint64_t>(st.st_size);
        return b;
    }
    ~Bytes() {
        if (fd_ >= 0) ::close(fd_);
    }
    Bytes(const Bytes&) = delete;
    Bytes& operator=(const Bytes&) = delete;

    uint64_t size() const { return flushed_ + pending_.size(); }

    void append(std::string_view bytes) {
        // A change of a block or more goes to the file as it is, not gathered beside its copy first.
        if (bytes.size() >= kWriteBlock && (fd_ >= 0 || pending_.size() + bytes.size() > memoryBytes_)) {
            flush();
            write(bytes);
            return;
        }
        pending_.append(bytes);
        if (fd_ < 0 ? pending_.size() > memoryBytes_ : pending_.size() >= kWriteBlock) flush();
    }

    // The memory its bytes take.
    size_t memoryHeld() const { return pending_.capacity(); }

    void truncate(uint64_t to) {
        if (to >= flushed_) {
            pending_.resize(static_cast<size_t>(to - flushed_));
            return;
        }
        pending_.clear();
        if (::ftruncate(fd_, static_cast<off_t>(to)) != 0) cannotKeep(errno);
        flushed_ = to;
    }

    // Appends the bytes [at, at + n) to `out`.
    void read(uint64_t at, size_t n, std::string& out) const {
        while (n > 0 && at < flushed_) {
            const size_t part = static_cast<size_t>(std::min<uint64_t>(n, flushed_ - at));
            const size_t had = out.size();
            out.resize(had + part);
            const auto simulated = fileSystemSeam("read post");
            if (simulated) errno = *simulated;
            const ssize_t got = simulated ? -1 : ::pread(fd_, out.data() + had, part, static_cast<off_t>(at));
            if (got < 0 && errno == EINTR) {
                out.resize(had);
                continue;
            }
            if (got <= 0) {
                out.resize(had);
                throw SpoolUnreadable(std::string("The post's changes cannot be read back from their file: ") +
                               (got < 0 ? std::strerror(errno) : "it is shorter than written"));
            }
            out.resize(had + static_cast<size_t>(got));
            at += static_cast<uint64_t>(got);
            n -= static_cast<size_t>(got);
        }
        if (n == 0) return;
        const uint64_t from = at - flushed_;
        if (from + n > pending_.size()) throw std::out_of_range("read past the post's bytes");
        out.append(pending_, static_cast<size_t>(from), n);
    }

private:
    [[noreturn]] void cannotKeep(int err) const {
        const std::string reason = std::string("cannot grow (") + std::strerror(err) + ")";
        throw SpoolFull("The changes cannot be kept aside until they are saved: their scratch file in " +
                            folder_.string() + " " + reason +
                            ". Nothing was changed. Free some room there (or set TMPDIR to a folder with room) and "
                            "try again.",
                        folder_, "its scratch file " + reason, false);
    }

    void flush() {
        try {
            write(pending_);
        } catch (const SpoolFull&) {
            pending_.erase(0, static_cast<size_t>(written_));
            throw;
        }
        pending_.clear();
        // Past memory, what gathers between writes is a block; the room the bytes in memory took goes.
        if (pending_.capacity() > 2 * kWriteBlock) std::string().swap(pending_);
    }

    // Writes `bytes` after the file's end, making the file first; written_
    // tells how many went when it throws.
    void write(std::string_view bytes) {
        written_ = 0;
        if (fd_ < 0) {
            if (scratch_.folder.empty()) {
                folder_ = core::temporaryFolder().path;
            } else {
                folder_ = scratch_.folder;
            }
            try {
                fd_ = openScratchFile(folder_);
            } catch (const SqlError& e) {
                throw SpoolFull("The changes cannot be kept aside until they are saved: in the temporary folder " +
                                    folder_.string() + " " + e.what() + ". Nothing was changed.",
                                folder_, e.what(), false);
            }
        }
        if (scratch_.room && !scratch_.room(flushed_ + bytes.size()))
            throw SpoolFull("The changes cannot be kept aside until they are saved: their scratch files may hold no more",
                            folder_, "its scratch file would pass the scratch bound", true);
        while (written_ < bytes.size()) {
            const ssize_t n = ::pwrite(fd_, bytes.data() + written_, bytes.size() - written_,
                                       static_cast<off_t>(flushed_));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) cannotKeep(n < 0 ? errno : ENOSPC);
            written_ += static_cast<uint64_t>(n);
            flushed_ += static_cast<uint64_t>(n);
        }
    }

    size_t memoryBytes_;
    Scratch scratch_;
    int fd_ = -1;
    uint64_t flushed_ = 0;  // bytes in the file
    std::string pending_;   // the bytes after them
    uint64_t written_ = 0;  // of the bytes write() was given
    std::filesystem::path folder_;
};

// Reads items one at a time from [from, end) of the bytes, a block at a time.
class PostSpool::Cursor {
public:
    Cursor(const Bytes* bytes, uint64_t from, uint64_t end) : bytes_(bytes), start_(from), end_(end) {}

    // The item `decode` reads at the cursor; a read that runs past the block
    // read so far is tried again with more, so an item may be of any length.
    template <class Decode>
    auto next(Decode&& decode) {
        for (;;) {
            wire::Reader rd(std::string_view(buffer_).substr(at_));
            try {
                auto item = decode(rd);
                at_ += rd.pos;
                if (rd.pos > kReadBlock) dropRead();
                return item;
            } catch (const SqlError&) {
                if (!more()) throw;
            }
        }
    }
    uint64_t position() const { return start_ + at_; }
    uint64_t end() const { return end_; }

private:
    // A large item's room goes once it is decoded, before its caller works
    // with it: only what was read past it stays.
    void dropRead() {
        std::string(buffer_, at_).swap(buffer_);
        start_ += at_;
        at_ = 0;
    }
    bool more() {
        const uint64_t have = start_ + buffer_.size();
        if (have >= end_) return false;
        buffer_.erase(0, at_);
        start_ += at_;
        at_ = 0;
        const size_t n = static_cast<size_t>(std::min<uint64_t>(std::max(kReadBlock, buffer_.size()), end_ - have));
        if (buffer_.size() + n > buffer_.capacity()) {
            // Grown to what it will hold, not to twice its room: a large item's last read takes no more.
            std::string grown;
            grown.reserve(buffer_.size() + n);
            grown.append(buffer_);
            grown.swap(buffer_);
        }
        bytes_->read(have, n, buffer_);
        return true;
    }

    const Bytes* bytes_;
    uint64_t start_;  // where the buffer begins
    uint64_t end_;
    std::string buffer_;
    size_t at_ = 0;
};

namespace {

std::string readText(auto& c) {
    return c.next([](wire::Reader& r) { return r.text(); });
}
std::vector<std::string> readTexts(auto& c) {
    return c.next([](wire::Reader& r) { return r.texts(); });
}
// A count of items, not checked against the bytes at hand: those may be a block.
uint64_t readCount(auto& c) {
    return c.next([](wire::Reader& r) { return r.varint(); });
}

}  // namespace

PostSpool::PostSpool(size_t memoryBytes, Scratch scratch)
    : bytes_(std::make_unique<Bytes>(memoryBytes, std::move(scratch))) {}
PostSpool::PostSpool(PostSpool&&) noexcept = default;
PostSpool& PostSpool::operator=(PostSpool&&) noexcept = default;
PostSpool::~PostSpool() = default;

PostSpool PostSpool::over(const std::vector<TablePost>& posts) {
    PostSpool spool;
    spool.held_ = &posts;
    for (const auto& p : posts) {
        spool.tables_.push_back({p.table, p.keyFields, p.changes.size(), 0, 0, spool.changes_});
        spool.changes_ += p.changes.size();
    }
    return spool;
}

PostSpool PostSpool::readRequest(int fd) {
    PostSpool spool;
    spool.bytes_ = Bytes::overFile(fd);
    const uint64_t size = spool.bytes_->size();
    Cursor c(spool.bytes_.get(), 0, size);
    const auto readTable = [&](std::string name, std::vector<std::string> keyFields) {
        Table t{std::move(name), std::move(keyFields), readCount(c), c.position(), 0, spool.changes_};
        for (uint64_t i = 0; i < t.changes; ++i) c.next([](wire::Reader& r) { return r.skipChange(); });
        t.bytes = c.position() - t.offset;
        spool.changes_ += t.changes;
        spool.tables_.push_back(std::move(t));
    };
    c.next([](wire::Reader& r) {
        return r.requestHeader();
    });
    for (int i = 0; i < 4; ++i) readText(c);  // service, version, database, secret
    if (c.next([](wire::Reader& r) { return r.byte(); }) != static_cast<uint8_t>(QueryRequest::Kind::Post))
        wire::Reader::bad();
    readText(c);  // statement
    std::string table = readText(c);
    std::vector<std::string> keyFields = readTexts(c);
    readTable(std::move(table), std::move(keyFields));
    // The single table's form holds no changes where several tables follow.
    if (c.position() < size) {
        if (spool.tables_.back().changes != 0) wire::Reader::bad();
        spool.tables_.clear();
        spool.changes_ = 0;
        const uint64_t n = readCount(c);
        for (uint64_t i = 0; i < n; ++i) {
            std::string name = readText(c);
            std::vector<std::string> keys = readTexts(c);
            readTable(std::move(name), std::move(keys));
        }
    }
    if (c.position() != size) wire::Reader::bad();
    // A request without posts names no table.
    if (spool.tables_.size() == 1 && spool.tables_[0].name.empty() && spool.tables_[0].changes == 0)
        spool.tables_.clear();
    return spool;
}

void PostSpool::beginTable(std::string table, std::vector<std::string> keyFields) {
    if (held_) throw std::logic_error("PostSpool::beginTable on the caller's posts");
    const auto heap = [](const std::string& s) { return s.capacity() > std::string().capacity() ? s.capacity() + 1 : 0; };
    headBytes_ += heap(table) + keyFields.capacity() * sizeof(std::string);
    for (const auto& k : keyFields) headBytes_ += heap(k);
    tables_.push_back({std::move(table), std::move(keyFields), 0, bytes_->size(), 0, changes_});
    ++distinct_.try_emplace(tables_.back().name, 0).first->second;
}

void PostSpool::beginOrGoOn(std::string table, std::vector<std::string> keyFields) {
    // Its changes follow the last head's in the spool, so they are that table's next ones.
    if (!tables_.empty() && !held_ && core::equalsNoCase(tables_.back().name, table) &&
        tables_.back().keyFields == keyFields)
        return;
    beginTable(std::move(table), std::move(keyFields));
}

void PostSpool::add(const Change& change) {
    wire::Writer w;
    w.change(change);
    addEncoded(w.out);
}

void PostSpool::addEncoded(std::string_view change) {
    if (tables_.empty() || held_) throw std::logic_error("PostSpool::add before beginTable");
    const uint64_t before = bytes_->size();
    try {
        bytes_->append(change);
    } catch (const SqlError&) {
        // Kept as before this change, so the spool still holds what it took.
        try {
            bytes_->truncate(before);
        } catch (const SqlError&) {
        }
        throw;
    }
    ++tables_.back().changes;
    ++changes_;
    tables_.back().bytes += change.size();
}

void PostSpool::dropTable() {
    if (tables_.empty() || held_) return;
    bytes_->truncate(tables_.back().offset);
    changes_ -= tables_.back().changes;
    if (const auto named = distinct_.find(tables_.back().name); named != distinct_.end() && --named->second == 0)
        distinct_.erase(named);
    tables_.pop_back();
}

size_t PostSpool::memoryHeld() const { return bytes_->memoryHeld(); }

size_t PostSpool::headsHeld() const {
    // A table named: a node of the map (its view, count and link) and its bucket.
    return tables_.size() * sizeof(Table) + headBytes_ + distinct_.size() * 48 + distinct_.bucket_count() * sizeof(void*);
}

uint64_t PostSpool::changes() const { return changes_; }

uint64_t PostSpool::firstChange(size_t index) const { return tables_.at(index).first; }

void PostSpool::forEachChange(size_t index, const std::function<void(const Change&)>& each) const {
    const Table& t = tables_.at(index);
    if (held_) {
        for (const auto& change : (*held_)[index].changes) each(change);
        return;
    }
    Cursor c(bytes_.get(), t.offset, t.offset + t.bytes);
    for (uint64_t i = 0; i < t.changes; ++i) each(c.next([](wire::Reader& r) { return r.change(); }));
}

void PostSpool::writeRequest(const QueryRequest& head, const std::function<void(std::string_view)>& sink) const {
    std::vector<size_t> all(tables_.size());
    for (size_t i = 0; i < all.size(); ++i) all[i] = i;
    writeRequest(head, all, sink);
}

void PostSpool::writeRequest(const QueryRequest& head, const std::vector<size_t>& order,
                             const std::function<void(std::string_view)>& sink) const {
    wire::Writer w(sink);
    wire::requestStart(w, head, QueryRequest::Kind::Post);
    std::string block;
    // Table `i`'s name and key fields, then its changes.
    const auto tableOf = [&](size_t i) {
        const Table& t = tables_.at(i);
        w.text(t.name);
        w.texts(t.keyFields);
        w.varint(t.changes);
        if (held_)
            for (const auto& change : (*held_)[i].changes) w.change(change);
        w.flush();
        if (held_) return;
        for (uint64_t at = t.offset, end = t.offset + t.bytes; at < end;) {
            block.clear();
            const size_t n = static_cast<size_t>(std::min<uint64_t>(kReadBlock, end - at));
            bytes_->read(at, n, block);
            sink(block);
            at += n;
        }
    };
    // One table goes in the single table's form, which every server reads.
    if (order.size() == 1) return tableOf(order.front());
    w.text({});
    w.texts({});
    w.varint(0);
    if (order.empty()) return w.flush();
    w.varint(order.size());
    for (const size_t i : order) tableOf(i);
}

}  // namespace sql
