#pragma once
// The query service "KBMMW_QUERY" version "kbmMW_1.0": a request names a
// database and carries a statement text (or posted changes); the answer is a
// typed record set. The service resolves the database name to a folder and
// runs the request on its own connection, so it may serve several requests
// at once from different threads.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sql/record_set.h"

namespace sql {

class PostSpool;
class InsertedKeyFile;

inline constexpr const char* kServiceName = "KBMMW_QUERY";
inline constexpr const char* kServiceVersion = "kbmMW_1.0";
// The inventory service: its answer lists the services of the server
// (columns SERVICE_NAME, SERVICE_VERSION), itself included.
inline constexpr const char* kInventoryServiceName = "KBMMW_INVENTORY";

// The one field of an Identify answer's one row: folderIdentity() of the
// database's folder on the serving system.
inline constexpr const char* kFolderIdentityField = "FOLDER_IDENTITY";

struct ServiceEntry {
    std::string name, version;
    bool operator==(const ServiceEntry&) const = default;
};

struct QueryRequest {
    enum class Kind : uint8_t {
        Open = 1,      // run the statement, answer its rows
        Execute = 2,   // run the statement, answer the rows changed
        Post = 3,      // apply changes to `table` by `keyFields`, or all `posts` at once
        Metadata = 4,  // catalogue access through the service: refused
        Identify = 5,  // answer the identity of the folder the name selects (kFolderIdentityField)
    };
    std::string service = kServiceName;
    std::string version = kServiceVersion;
    std::string database;
    std::string secret;
    Kind kind = Kind::Open;
    std::string statement;
    std::string table;
    std::vector<std::string> keyFields;
    std::vector<Change> changes;
    // Several tables changed all or nothing (then `table` and `changes` are unused).
    std::vector<TablePost> posts;
    // Or posts kept in a spool, of any size (then `table`, `changes` and `posts`
    // are unused); a message carries them as `posts` (or the single table's form).
    std::shared_ptr<const PostSpool> spool;
    // Whether the answer lists the spool's inserted keys, as for `posts` (a
    // peer's post); a caller in this program that spools asks for none. A
    // message carries it in its flags (wire_codec.h).
    bool insertedKeysOfSpool = false;
};

struct QueryResponse {
    // Unauthorized: the shared secret was missing or wrong.
    enum class Status : uint8_t { Ok = 0, Failed = 1, TimedOut = 2, Refused = 3, Unauthorized = 4 };
    Status status = Status::Ok;
    // The failure; beside Ok, what stands against a change that is saved
    // (SavedWithNote): a post not yet written to every table, what stops it
    // for now (CompletionPending); a change whose flush to the disk failed
    // (SavedUnflushed), beside the answer's rows, count or keys.
    std::string message;
    RecordSet result;                              // Open
    int64_t rowsAffected = 0;                      // Execute
    // Post: the key values of inserted rows, in the order of their changes
    // (those of inserts into tables without key fields, and of other changes, are not there)
    std::vector<InsertedKey> insertedKeys;
    // Or, for a spooled post that asks, kept in a file as they come (key_file.h).
    std::shared_ptr<InsertedKeyFile> insertedKeyFile;
};

// Finds the folder of a database name; throws AccessError when it may not be served.
using DatabaseResolver = std::function<std::filesystem::path(const std::string& database)>;

// Every name selects the same folder (the program's own local database).
DatabaseResolver fixedFolder(std::filesystem::path folder);
// The name selects a folder directly under `root` (any letter case); names
// with separators, "." or "..", and folders whose real path leaves the root
// are refused.
DatabaseResolver folderUnderRoot(std::filesystem::path root);

struct ServiceOptions {
    std::string secret;               // when set, requests must carry it
    std::filesystem::path confineTo;  // table files must lie under this folder
    const std::atomic<bool>* cancel = nullptr;  // set: running statements stop
    std::chrono::milliseconds statementTimeout{0};  // a limit on every statement; 0: only its own "#T"
    uint64_t maxResultBytes = 0;                    // a larger result fails; 0: no limit
    bool inventory = false;                         // also serve the inventory service
    uint64_t rowPieceBytes = uint64_t{1} << 20;     // rows handed on in pieces of about this size
    uint64_t maxValueBytes = 0;                     // DatabaseOptions::maxValueBytes
};

// Takes the rows of a result as they are read, ahead of the response (a
// server sends them on); the response then holds only the rows after them.
using RowPieces = std::function<void(RowStore& piece)>;

struct RequestHead;

class QueryService {
public:
    explicit QueryService(DatabaseResolver resolver, ServiceOptions options = {});
    // Never throws: failures come back as the response's status and message.
    // `abandoned`, asked now and then while a statement runs, stops it when true
    // (its client has gone). `rowRoom`, for a post or a statement read as
    // rows: DatabaseOptions::rowRoom. `keyFile` makes the file a spooled
    // post's inserted keys go to (unset: one in the temporary folder).
    using KeyFileMaker = std::function<std::shared_ptr<InsertedKeyFile>()>;
    QueryResponse handle(const QueryRequest& request, const std::function<bool()>& abandoned = {},
                         const RowPieces& pieces = {}, const std::function<void(uint64_t)>& rowRoom = {},
                         const KeyFileMaker& keyFile = {}) const;
    // The refusal a request gets for its service, version or secret alone, if any.
    std::optional<QueryResponse> refusal(const RequestHead& head) const;
    // The services answered, in the order they were registered.
    std::vector<ServiceEntry> services() const;

private:
    QueryResponse inventory() const;
    DatabaseResolver resolver_;
    ServiceOptions options_;
};

}  // namespace sql
