#pragma once
// The client query: a record set filled by sending its statement text, with
// the database name, to the query service through a connection pool. Posted
// edits are written back to `TableName` by `KeyFields`: at once with
// AutoResolveOnChange, else collected until resolve().

#include <exception>
#include <string>
#include <vector>

#include "platform/sql/client_transport.h"
#include "platform/sql/stored_rows.h"

namespace sql {

class ClientQuery : public StoredRows {
public:
    explicit ClientQuery(ClientConnectionPool* pool = nullptr) : pool_(pool) {}

    void setConnectionPool(ClientConnectionPool* pool) { pool_ = pool; }
    ClientConnectionPool* connectionPool() const { return pool_; }

    // The statement text (lines separated by line breaks). Changing it does
    // not reopen the query.
    void setQuery(std::string text) { query_ = std::move(text); }
    const std::string& query() const { return query_; }
    void setTableName(std::string table) { table_ = std::move(table); }
    const std::string& tableName() const { return table_; }
    // One or more field names separated by ';' (or ',').
    void setKeyFields(std::string fields) { keyFields_ = std::move(fields); }
    const std::string& keyFields() const { return keyFields_; }
    void setRequestDatabase(std::string database) { database_ = std::move(database); }
    const std::string& requestDatabase() const { return database_; }
    void setAutoResolveOnChange(bool on) { autoResolve_ = on; }
    bool autoResolveOnChange() const { return autoResolve_; }

    // Runs the statement without a result; returns the number of rows changed.
    // A text saved with a note throws it (SavedWithNote), as open() does once
    // its rows are read.
    int64_t execSql();
    // Sends the collected changes as one post (one transaction); on refusal
    // they stay collected and the error is thrown. Saved with a note
    // (SavedWithNote), they are no longer collected and the note is thrown.
    void resolve();
    bool hasPendingChanges() const { return !pending_.empty(); }
    // The collected changes as a post, to send together with other tables'
    // (postTables); they stay collected until clearPendingChanges().
    TablePost pendingPost();
    void clearPendingChanges() { pending_.clear(); }

    // The table it writes to, else the tables its statement names: messages
    // name tables, never a statement.
    std::string displayName() const override;

protected:
    void doOpen() override;
    void doClose() override;
    void doPost(bool inserting, const std::vector<Value>& record) override;
    void doDelete() override;

private:
    // `saved`: as sendChanges().
    QueryResponse call(QueryRequest request, const std::string& what = {}, std::exception_ptr* saved = nullptr);
    std::vector<int> keyColumns();
    std::vector<std::string> keyNames() const;
    std::vector<Value> keyOf(const std::vector<Value>& row, const std::vector<int>& keys) const;
    // The changes saved with a note (SavedWithNote) are left in `saved`, to be
    // thrown once this record set holds them as saved, so they are not sent again.
    std::vector<InsertedKey> sendChanges(std::vector<Change> changes, std::exception_ptr* saved);

    ClientConnectionPool* pool_ = nullptr;
    std::string query_, table_, keyFields_, database_;
    bool autoResolve_ = false;
    std::vector<Change> pending_;
};

// Sends the posts of several tables of `database` as one request, applied all
// or nothing; returns the inserted keys of each post. A refusal is thrown
// naming the server and database, as a client query's; so is a post that is
// saved but not yet written to every table (CompletionPending, no keys): it
// must not be sent again.
std::vector<std::vector<std::vector<Value>>> postTables(ClientConnectionPool* pool, const std::string& database,
                                                        std::vector<TablePost> posts);

// The same for posts kept in a spool (post_spool.h), of any size; no
// inserted keys come back.
void postTables(ClientConnectionPool* pool, const std::string& database, const PostSpool& spool);
// The same, asking for the inserted keys: each goes to `onKey` in the order of
// its change, once the whole answer came and was checked. They are read from
// a file as they came, never all held at once on either side.
void postTables(ClientConnectionPool* pool, const std::string& database, const PostSpool& spool,
                const std::function<void(InsertedKey)>& onKey);

// The identity of the folder `database` selects behind the pool (Identify,
// folder_identity.h). A server that cannot tell it (one of an older build,
// which refuses the request as malformed) throws AccessError saying so; a
// connection that cannot be made throws NotSent.
std::string databaseIdentity(ClientConnectionPool* pool, const std::string& database);

// The services of the server behind the pool, from its inventory service.
std::vector<ServiceEntry> listServices(ClientConnectionPool* pool);

}  // namespace sql
