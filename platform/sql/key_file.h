#pragma once
// The inserted keys of a spooled post that asks for them, kept in an unnamed
// file as the apply makes them (or as its answer is read), never all in
// memory: such a post may insert millions of rows.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sql/errors.h"
#include "platform/sql/record_set.h"

namespace sql {

// Keys that cannot be kept: a file that cannot be made, grow or be read.
class KeysNotKept : public SqlError {
public:
    explicit KeysNotKept(std::string reason)
        : SqlError("The inserted keys cannot be kept: " + reason), reason_(std::move(reason)) {}
    // What happened, after "the inserted keys cannot be kept: ".
    const std::string& reason() const { return reason_; }

private:
    std::string reason_;
};

// Where a post's inserted keys go as they are made; `clear` when the post is
// tried again from the start, `flush` once the apply made them all (before it
// commits, so that keys that cannot be kept leave nothing changed).
class InsertedKeySink {
public:
    virtual ~InsertedKeySink() = default;
    virtual void add(uint64_t change, std::vector<Value> key) = 0;
    virtual void clear() = 0;
    virtual void flush() {}
};

// Keys held in memory (a caller of a few posts), put in the changes' order
// by `sorted`: several tables are applied in their lock order.
class InsertedKeyList : public InsertedKeySink {
public:
    void add(uint64_t change, std::vector<Value> key) override { keys.push_back({change, std::move(key)}); }
    void clear() override { keys.clear(); }
    std::vector<InsertedKey> sorted() &&;
    std::vector<InsertedKey> keys;
};

class InsertedKeyFile : public InsertedKeySink {
public:
    // The file goes to `folder` (empty: the temporary folder), made at once;
    // `room`, when set, is asked before the file grows to `fileBytes` in all
    // (false: refused as busy). Throws KeysNotKept when no file can be made.
    explicit InsertedKeyFile(std::filesystem::path folder = {}, std::function<bool(uint64_t fileBytes)> room = {});
    ~InsertedKeyFile() override;
    InsertedKeyFile(const InsertedKeyFile&) = delete;
    InsertedKeyFile& operator=(const InsertedKeyFile&) = delete;

    // Throw KeysNotKept (SpoolFull past the room) when the file cannot take the keys.
    void add(uint64_t change, std::vector<Value> key) override;
    void clear() override;
    void flush() override;
    uint64_t size() const { return count_; }
    uint64_t lastChange() const { return last_; }
    // Each key in the order of its change, read back a piece at a time.
    void forEach(const std::function<void(InsertedKey)>& take);
    // The keys in an answer's inserts-alone form (their count, then each by the
    // changes between it and the one before), handed on in pieces.
    void writeInsertsAlone(const std::function<void(std::string_view)>& sink);

private:
    // Keys added in rising change order, one stretch of the file: tables are
    // applied in their lock order, not the post's, and may interleave.
    struct Run {
        uint64_t firstChange = 0;
        uint64_t begin = 0, end = 0;
    };
    void eachEntry(const std::function<void(uint64_t change, std::string_view values)>& take);
    void write(std::string_view bytes);
    std::filesystem::path folder_;
    std::function<bool(uint64_t)> room_;
    int fd_ = -1;
    std::string pending_;     // added, not yet written
    uint64_t written_ = 0;    // the file's length
    std::vector<Run> runs_;   // one per table at most
    uint64_t count_ = 0, last_ = 0, previous_ = 0;
};

}  // namespace sql
