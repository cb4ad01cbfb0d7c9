#pragma once
// A post's changes kept as their bytes on the wire, table by table: in memory
// while they are few, past that in an unnamed scratch file. A tool that
// changes every row of a large hotel, the database applying its post and the
// post's record for a crash then hold a bounded amount of memory whatever the
// number of changes; each change is read back one at a time.
//
//   sql::PostSpool spool;
//   spool.beginTable("ACCOUNT", {"AUTOID"});
//   for (...) spool.add(change);
//   sql::postTables(pool, database, spool);   // or Database::applyPosts(spool)

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/sql/errors.h"
#include "platform/sql/post_protocol.h"
#include "platform/sql/query_service.h"
#include "platform/sql/record_set.h"

namespace sql {

// A spool's scratch file could not take more changes: `busy` when its bound
// (PostSpool::Scratch::room) refused them, else the file could not be made or
// grow (a full disk, its folder gone). The message is for a caller in this
// program; a server says it in its own words and logs the rest.
// The spool's bytes could not be read back (an I/O error): it passes, unlike
// bytes that do not read as a post.
class SpoolUnreadable : public SqlError {
public:
    using SqlError::SqlError;
};

class SpoolFull : public SqlError {
public:
    SpoolFull(const std::string& message, std::filesystem::path folder, std::string reason, bool busy)
        : SqlError(message), folder_(std::move(folder)), reason_(std::move(reason)), busy_(busy) {}
    const std::filesystem::path& folder() const { return folder_; }
    // What happened, for a log: "its scratch file cannot grow (No space left on device)", "no scratch
    // file can be made (No such file or directory)", "its scratch file would pass the scratch bound".
    const std::string& reason() const { return reason_; }
    bool busy() const { return busy_; }

private:
    std::filesystem::path folder_;
    std::string reason_;
    bool busy_;
};

class PostSpool {
public:
    struct Table {
        std::string name;
        std::vector<std::string> keyFields;
        uint64_t changes = 0;
        uint64_t offset = 0;  // where its changes' bytes begin in the spool
        uint64_t bytes = 0;
        uint64_t first = 0;  // its first change's place among all of the spool's
    };
    static constexpr size_t kMemoryBytes = size_t{1} << 20;

    // Where the bytes past memory go: a folder (empty: the temporary folder)
    // and, when set, what the scratch file may grow to: asked before it grows
    // to `fileBytes` in all (false: SpoolFull, busy).
    struct Scratch {
        std::filesystem::path folder;
        std::function<bool(uint64_t fileBytes)> room;
    };
    // Past `memoryBytes` the bytes go to a scratch file.
    explicit PostSpool(size_t memoryBytes = kMemoryBytes, Scratch scratch = {});
    // The posts of a caller that holds them already (small posts), read where
    // they are: `posts` must outlive the spool, which takes no more changes.
    static PostSpool over(const std::vector<TablePost>& posts);
    // The posts of a request written by writeRequest to the file `fd` (a post's
    // record), read where they lie; the descriptor is not taken. Throws
    // SqlError when the file does not hold such a request whole.
    static PostSpool readRequest(int fd);

    PostSpool(PostSpool&&) noexcept;
    PostSpool& operator=(PostSpool&&) noexcept;
    PostSpool(const PostSpool&) = delete;
    PostSpool& operator=(const PostSpool&) = delete;
    ~PostSpool();

    // Begins the changes of a table; add() puts changes to the table begun last.
    void beginTable(std::string table, std::vector<std::string> keyFields);
    // The same, save that a head naming the table begun last again (in any
    // letter case) with the same key fields goes on with it: heads that repeat
    // the last take nothing.
    void beginOrGoOn(std::string table, std::vector<std::string> keyFields);
    // Throws SpoolFull when the scratch file cannot take the change (a full disk).
    // A change of a block or more, past memory, is written as it is, never copied.
    void add(const Change& change);
    // The same for a change already in its bytes (as Writer::change writes it),
    // checked by the caller.
    void addEncoded(std::string_view change);
    // Drops the table begun last with its changes (a tool giving it up).
    void dropTable();

    const std::deque<Table>& tables() const { return tables_; }
    uint64_t changes() const;
    // Where table `index`'s changes begin among all of the spool's, counted in turn from 0.
    uint64_t firstChange(size_t index) const;
    bool empty() const { return changes() == 0; }
    // The memory its changes' bytes take (past it they are in the scratch file).
    size_t memoryHeld() const;
    // The memory its tables' heads take: their names and key fields.
    size_t headsHeld() const;
    // How many tables the heads begun here (beginTable, as a server's intake
    // does) name, each once by the engine's rule for names.
    size_t distinctTables() const { return distinct_.size(); }

    // Hands every change of table `index` to `each`, one at a time.
    void forEachChange(size_t index, const std::function<void(const Change&)>& each) const;

    // Writes a post request with `head`'s service, version, database, secret
    // and statement, whose posts are the tables in `order` (one table in the
    // single table's form), in pieces to `sink`: the form decodeRequest reads.
    void writeRequest(const QueryRequest& head, const std::vector<size_t>& order,
                      const std::function<void(std::string_view)>& sink) const;
    // The same with every table in the order begun.
    void writeRequest(const QueryRequest& head, const std::function<void(std::string_view)>& sink) const;

private:
    class Bytes;
    class Cursor;
    std::unique_ptr<Bytes> bytes_;
    std::deque<Table> tables_;  // grows without moving: a post of many heads holds them once
    uint64_t changes_ = 0;
    size_t headBytes_ = 0;  // what the heads' names and key fields take beside tables_
    // The tables named, in any letter case, by how many heads name each (views of their first head's name).
    std::unordered_map<std::string_view, size_t, post::NoCaseHash, post::NoCaseEqual> distinct_;
    const std::vector<TablePost>* held_ = nullptr;  // over(): the caller's posts
};

}  // namespace sql
