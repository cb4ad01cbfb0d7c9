#pragma once
// The inserted keys of a spooled post that asks for them, kept in an unnamed
// file as the apply makes them (or as its answer is read), never all in
// memory: such a post may insert millions of rows.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sql/record_set.h"

namespace sql {

// Where a post's inserted keys go as they are made; `clear` when the post is
// tried again from the start.
class InsertedKeySink {
public:
    virtual ~InsertedKeySink() = default;
    virtual void add(uint64_t change, std::vector<Value> key) = 0;
    virtual void clear() = 0;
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
    InsertedKeyFile();  // throws SqlError when no file can be made
    ~InsertedKeyFile() override;
    InsertedKeyFile(const InsertedKeyFile&) = delete;
    InsertedKeyFile& operator=(const InsertedKeyFile&) = delete;

    void add(uint64_t change, std::vector<Value> key) override;
    void clear() override;
    uint64_t size() const { return count_; }
    uint64_t lastChange() const { return last_; }
    // Each key in the order of its change, read back a piece at a time.
    void forEach(const std::function<void(InsertedKey)>& take) const;
    // The keys in an answer's inserts-alone form (their count, then each by the
    // changes between it and the one before), handed on in pieces.
    void writeInsertsAlone(const std::function<void(std::string_view)>& sink) const;

private:
    // A run of keys added in the changes' order; tables are added in their lock order.
    struct Run {
        uint64_t firstChange = 0;
        long begin = 0, end = 0;
    };
    void eachEntry(const std::function<void(uint64_t change, std::string_view values)>& take) const;
    std::vector<Run> runs() const;
    std::FILE* file_ = nullptr;
    std::vector<Run> runs_;  // one per table at most
    uint64_t count_ = 0, last_ = 0, previous_ = 0;
};

}  // namespace sql
