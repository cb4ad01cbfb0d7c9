/*
 * ClientQuery fills its rows by sending an Open request, built from its statement text and
 * database, through the connection pool. It writes each posted edit back as a Post of Change
 * entries found by the key fields, either at once (autoResolve_) or collected in pending_ until
 * resolve() or pendingPost(). Every request goes through sendRequest, which turns transport
 * failures and non-Ok answers into errors naming server, database and table. Where a `saved`
 * pointer is given, a note on a saved change is held until the record set has stored the answer's
 * rows or the change, then thrown, so the caller does not send it again. Free functions post
 * several tables in one request (from vectors or a spool), ask a database's folder identity and
 * list the server's services.
 */
#include "platform/sql/client_query.h"

#include "platform/sql/post_spool.h"

#include "platform/core/text.h"
#include "platform/sql/errors.h"
#include "platform/sql/key_file.h"
#include "platform/sql/statement_text.h"

#include <algorithm>

namespace sql {

namespace {

// Sends a request and turns a failure into an error naming server, database
// and `what` (a table, the service list); the statement goes to the error's
// details, not its message. A change saved with a note (an Ok answer's
// message) is thrown as a SavedWithNote (a post's as a CompletionPending),
// or, where `saved` is given, left there for the caller to throw once it
// has kept what the answer holds.
QueryResponse sendRequest(ClientConnectionPool* pool, QueryRequest request, const std::string& what = {},
                          std::exception_ptr* saved = nullptr) {
    // Copied out because the request is moved into the pool below; the kind decides later whether
    // an Ok answer's message is a note.
    const std::string database = request.database;
    const std::string statement = request.statement;
    const bool post = request.kind == QueryRequest::Kind::Post;
    const bool text = request.kind == QueryRequest::Kind::Execute || request.kind == QueryRequest::Kind::Open;
    std::string server = pool ? pool->serverName() : std::string("no server");
    auto withContext = [&](const std::string& message) {
        // E.g. server "h:1", database "D", what "table A", message "Refused" gives "Refused
        // (server h:1, database 'D', table A)"; the local transport's empty server name gives
        // "Refused (database 'D', table A)".
        std::string context = (server.empty() ? " (" : " (server " + server + ", ") + "database '" + database + "'";
        // A refusal that names its table already ("... (table ACCOUNT)") is not told it again.
        if (!what.empty() && message.find("(" + what + ")") == std::string::npos) context += ", " + what;
        return message + context + ")";
    };
    if (!pool) throw ConnectionError(withContext("No connection pool set"), statement);
    QueryResponse response;
    try {
        response = pool->send(std::move(request));
    } catch (const NotSent& e) {
        throw NotSent(withContext(e.what()), statement);
    } catch (const TimeoutError& e) {
        throw TimeoutError(withContext(e.what()), statement);
    } catch (const ConnectionError& e) {
        throw ConnectionError(withContext(e.what()), statement);
    } catch (const AccessError& e) {
        throw AccessError(withContext(e.what()), statement);
    } catch (const ds::DatasetError& e) {
        throw SqlError(withContext(e.what()), statement);
    }
    int failed = 0;  // of a text of several statements, the one that failed
    bool changedBefore = true;
    // Only a failure's message is stripped of its statement quote; this also yields which
    // statement of the text failed and whether those before it changed anything, both passed to
    // the error.
    if (response.status != QueryResponse::Status::Ok)
        response.message = withoutStatementQuote(std::move(response.message), statement, &failed, &changedBefore);
    switch (response.status) {
        case QueryResponse::Status::Ok: {
            // An Ok answer without a message, or of a kind other than Post, Execute or Open
            // (Identify, the service list), is returned as it is.
            if (response.message.empty() || !(post || text)) return response;
            const std::exception_ptr note =
                post ? std::make_exception_ptr(CompletionPending(withContext(response.message), statement))
                     : std::make_exception_ptr(SavedWithNote(withContext(response.message), statement));
            // With no `saved`, the note is thrown at once and the answer's content never reaches
            // the caller.
            if (!saved) std::rethrow_exception(note);
            *saved = note;
            return response;
        }
        case QueryResponse::Status::TimedOut:
            throw TimeoutError(withContext(response.message), statement, failed, changedBefore);
        case QueryResponse::Status::Refused:
        // A refusal and a missing authorization both become AccessError; any other non-Ok status
        // is a SqlError.
        case QueryResponse::Status::Unauthorized:
            throw AccessError(withContext(response.message), statement, failed, changedBefore);
        default: throw SqlError(withContext(response.message), statement, failed, changedBefore);
    }
}

}  // namespace

std::string ClientQuery::displayName() const {
    if (!table_.empty()) return "table " + table_;
    std::vector<std::string> tables;
    try {
        // Names from every statement are gathered, skipping those starting with '#' and those
        // already present in any letter case; e.g. "A", "a", "B" give "tables A, B".
        for (const auto& st : parseRequestText(query_).statements)
            for (const auto& t : st.tables)
                if (!t.empty() && t[0] != '#' &&
                    std::none_of(tables.begin(), tables.end(), [&t](const std::string& have) { return core::equalsNoCase(have, t); }))
                    tables.push_back(t);
    } catch (const std::exception&) {
        return {};  // a text the service would refuse names no table
    }
    if (tables.empty()) return {};
    std::string names;
    for (const auto& t : tables) names += (names.empty() ? "" : ", ") + t;
    return (tables.size() == 1 ? "table " : "tables ") + names;
}

QueryResponse ClientQuery::call(QueryRequest request, const std::string& what, std::exception_ptr* saved) {
    // The query's own database always replaces whatever the request held.
    request.database = database_;
    return sendRequest(pool_, std::move(request), what, saved);
}

void ClientQuery::doOpen() {
    QueryRequest r;
    r.kind = QueryRequest::Kind::Open;
    r.statement = query_;
    std::exception_ptr saved;
    QueryResponse response = call(std::move(r), {}, &saved);
    defs_ = std::move(response.result.fields);
    rows_ = std::move(response.result.rows);
    // The answer replaces all rows, so the cursor goes back to the first and earlier collected
    // changes no longer apply.
    cur_ = 0;
    rowsChanged();
    pending_.clear();
    // Its rows are kept: the text changed tables before giving them (ds::ChangeMade).
    if (saved) std::rethrow_exception(saved);
}

void ClientQuery::doClose() {
    clearRows();
    pending_.clear();
}

int64_t ClientQuery::execSql() {
    QueryRequest r;
    r.kind = QueryRequest::Kind::Execute;
    r.statement = query_;
    // No `saved` is passed, so a note is thrown from sendRequest and the row count is lost with
    // it.
    return call(std::move(r)).rowsAffected;
}

std::vector<std::string> ClientQuery::keyNames() const {
    std::vector<std::string> names;
    std::string f = keyFields_;
    // Commas become semicolons so both separators split alike; e.g. "ID, Sub;" gives "ID" and
    // "Sub", with empty pieces dropped.
    for (char& c : f)
        if (c == ',') c = ';';
    for (const auto& part : core::split(f, ';')) {
        std::string name = core::trimmed(part);
        if (!name.empty()) names.push_back(name);
    }
    return names;
}

std::vector<int> ClientQuery::keyColumns() {
    std::vector<int> cols;
    for (const auto& name : keyNames()) {
        // An unknown name or an empty list makes this call fail(); its callers rely on that to
        // report missing key fields.
        int i = fieldIndex(name);
        if (i < 0) fail("Key field '" + name + "' is not a column of the query");
        cols.push_back(i);
    }
    if (cols.empty()) fail("No KeyFields set: the change cannot be written back");
    return cols;
}

std::vector<Value> ClientQuery::keyOf(const std::vector<Value>& row, const std::vector<int>& keys) const {
    std::vector<Value> out;
    for (int k : keys) out.push_back(row[static_cast<size_t>(k)]);
    return out;
}

std::vector<InsertedKey> ClientQuery::sendChanges(std::vector<Change> changes, std::exception_ptr* saved) {
    // An update or delete without key values calls keyColumns only for the failure it reports when
    // no key field is set.
    for (const auto& ch : changes)
        if (ch.kind != Change::Kind::Insert && ch.key.empty()) keyColumns();  // fails: no key fields
    if (table_.empty()) fail("No TableName set: the change cannot be written back");
    QueryRequest r;
    r.kind = QueryRequest::Kind::Post;
    r.table = table_;
    r.keyFields = keyNames();
    r.changes = std::move(changes);
    return call(std::move(r), "table " + table_, saved).insertedKeys;
}

void ClientQuery::doPost(bool inserting, const std::vector<Value>& record) {
    Change change;
    std::vector<Value> stored = record;
    // An insert sends only the fields that are not null, leaving the others to the store.
    if (inserting) {
        change.kind = Change::Kind::Insert;
        for (size_t i = 0; i < defs_.size(); ++i) {
            if (record[i].isNull()) continue;
            change.fields.push_back(defs_[i].name);
            change.values.push_back(record[i]);
        }
    } else {
        change.kind = Change::Kind::Update;
        const std::vector<Value> old = current();
        // An update sends only the fields that differ from the current row; with none, nothing is
        // sent and the row stays as it is.
        for (size_t i = 0; i < defs_.size(); ++i) {
            if (record[i] == old[i]) continue;
            change.fields.push_back(defs_[i].name);
            change.values.push_back(record[i]);
        }
        if (change.fields.empty()) return;
        // The key is taken from the old row, so the store finds the record even when the edit
        // changed a key field.
        if (!keyNames().empty()) change.key = keyOf(old, keyColumns());
    }
    // Saved with a note: told once this record set holds the change as saved.
    std::exception_ptr saved;
    if (autoResolve_) {
        auto keys = sendChanges({change}, &saved);
        // The store may have assigned key values (an auto-increment key).
        if (inserting && !keys.empty() && keys[0].change == 0) {
            auto cols = keyColumns();
            for (size_t k = 0; k < cols.size() && k < keys[0].key.size(); ++k)
                stored[static_cast<size_t>(cols[k])] = keys[0].key[k];
        }
    } else {
        // With no send, the row below is still changed locally; the change goes out later through
        // resolve() or pendingPost().
        pending_.push_back(std::move(change));
    }
    // Reached only after sendChanges returned, so a refused change throws before the rows are
    // touched.
    if (inserting) {
        rows_.appendRow(stored);
        cur_ = static_cast<int64_t>(rows_.size()) - 1;
    } else {
        rows_.replaceRow(static_cast<size_t>(cur_), stored);
    }
    rowsChanged();
    if (saved) std::rethrow_exception(saved);
}

void ClientQuery::doDelete() {
    Change change;
    change.kind = Change::Kind::Delete;
    // Key values are read before eraseCurrent removes the row; with no key fields set, the key
    // stays empty and sending fails later.
    if (!keyNames().empty()) change.key = keyOf(current(), keyColumns());
    std::exception_ptr saved;
    if (autoResolve_)
        sendChanges({change}, &saved);
    else
        pending_.push_back(std::move(change));
    eraseCurrent();
    if (saved) std::rethrow_exception(saved);
}

TablePost ClientQuery::pendingPost() {
    // Key values of updates and deletes were taken when they were collected.
    for (const auto& ch : pending_)
        if (ch.kind != Change::Kind::Insert && ch.key.empty())
            fail("No KeyFields were set when the records were changed: the changes cannot be written back");
    if (table_.empty()) fail("No TableName set: the change cannot be written back");
    // A copy: pending_ stays filled until clearPendingChanges() or resolve().
    return {table_, keyNames(), pending_};
}

void ClientQuery::resolve() {
    if (pending_.empty()) return;
    std::exception_ptr saved;
    // A refusal throws here and leaves pending_ as it was; a note comes back through `saved`, so
    // the changes are cleared before it is thrown.
    sendChanges(pendingPost().changes, &saved);
    pending_.clear();
    if (saved) std::rethrow_exception(saved);
}

std::vector<std::vector<std::vector<Value>>> postTables(ClientConnectionPool* pool, const std::string& database,
                                                        std::vector<TablePost> posts) {
    if (posts.empty()) return {};
    QueryRequest r;
    r.kind = QueryRequest::Kind::Post;
    r.database = database;
    std::vector<size_t> counts;
    // The change count of each post lets keysPerPost split the single list of inserted keys back
    // per post.
    for (const auto& p : posts) counts.push_back(p.changes.size());
    std::string what = "table";
    // For posts "A" and "B": i=0 adds "s A" and i=1 adds ", B", giving "tables A, B"; a single
    // post gives "table A".
    for (size_t i = 0; i < posts.size(); ++i) what += (i ? ", " : posts.size() > 1 ? "s " : " ") + posts[i].table;
    if (posts.size() == 1) {  // the single-table form every server reads
        r.table = std::move(posts[0].table);
        r.keyFields = std::move(posts[0].keyFields);
        r.changes = std::move(posts[0].changes);
    }
    // Counts and names are taken before this move empties the posts.
    if (posts.size() > 1) r.posts = std::move(posts);
    return keysPerPost(sendRequest(pool, std::move(r), what).insertedKeys, counts);
}

void postTables(ClientConnectionPool* pool, const std::string& database, const PostSpool& spool) {
    postTables(pool, database, spool, {});
}

void postTables(ClientConnectionPool* pool, const std::string& database, const PostSpool& spool,
                const std::function<void(InsertedKey)>& onKey) {
    const auto& tables = spool.tables();
    if (tables.empty()) return;
    QueryRequest r;
    r.kind = QueryRequest::Kind::Post;
    r.database = database;
    // The no-op deleter lets the request refer to the caller's spool without owning it; the spool
    // is still in use only until sendRequest returns.
    r.spool = std::shared_ptr<const PostSpool>(&spool, [](const PostSpool*) {});  // the caller's, for this call
    // The server is asked for inserted keys only when someone will receive them.
    r.insertedKeysOfSpool = static_cast<bool>(onKey);
    std::string what = "table";
    for (size_t i = 0; i < tables.size(); ++i) what += (i ? ", " : tables.size() > 1 ? "s " : " ") + tables[i].name;
    QueryResponse response = sendRequest(pool, std::move(r), what);
    if (!onKey) return;
    // The keys come from a file when the answer brought one, else from the answer's in-memory
    // list.
    if (response.insertedKeyFile) return response.insertedKeyFile->forEach(onKey);
    for (auto& key : response.insertedKeys) onKey(std::move(key));
}

std::string databaseIdentity(ClientConnectionPool* pool, const std::string& database) {
    QueryRequest r;
    r.kind = QueryRequest::Kind::Identify;
    r.database = database;
    QueryResponse response;
    try {
        response = sendRequest(pool, std::move(r));
    } catch (const AccessError& e) {
        // A server of a build before the request refuses its kind as malformed.
        if (std::string_view(e.what()).rfind("Malformed request", 0) != 0) throw;
        throw AccessError("The query server " + (pool->serverName().empty() ? std::string() : "at " + pool->serverName() + " ") +
                          "is older than this program and cannot say which folder its database '" + database +
                          "' is: update it to this program's version");
    }
    const RecordSet& told = response.result;
    // The identity must be exactly one field in one row with a non-empty value.
    if (told.fields.size() != 1 || told.rows.size() != 1 || told.rows.value(0, 0).toString().empty())
        throw SqlError("Malformed folder identity from " +
                       (pool->serverName().empty() ? std::string("the database") : pool->serverName()));
    return told.rows.value(0, 0).toString();
}

std::vector<ServiceEntry> listServices(ClientConnectionPool* pool) {
    QueryRequest r;
    // No kind is set; the request is addressed by its service name alone.
    r.service = kInventoryServiceName;
    QueryResponse response = sendRequest(pool, std::move(r), "service list");
    std::vector<ServiceEntry> list;
    const RowStore& rows = response.result.rows;
    // Each entry is taken from the first two columns of a row, so fewer than two columns cannot be
    // read.
    if (response.result.fields.size() < 2) throw SqlError("Malformed service list from " +
                       (pool->serverName().empty() ? std::string("the database") : pool->serverName()));
    for (size_t i = 0; i < rows.size(); ++i) list.push_back({rows.value(i, 0).toString(), rows.value(i, 1).toString()});
    return list;
}

}  // namespace sql
