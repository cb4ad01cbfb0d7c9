#include "platform/sql/client_query.h"

#include "platform/core/text.h"
#include "platform/sql/errors.h"

namespace sql {

std::string ClientQuery::statementStart(const std::string& text) { return sql::statementStart(text); }

// Sends a request and turns a failure into an error naming server, database and statement.
QueryResponse ClientQuery::call(QueryRequest request, const std::string& what) {
    request.database = database_;
    std::string server = pool_ ? pool_->serverName() : std::string("no server");
    auto withContext = [&](const std::string& message) {
        std::string context = " (server " + server + ", database '" + database_ + "'";
        // Engine messages already quote the statement.
        if (!what.empty() && message.find("in statement \"") == std::string::npos) context += ", " + what;
        return message + context + ")";
    };
    if (!pool_) throw ConnectionError(withContext("No connection pool set"));
    QueryResponse response;
    try {
        response = pool_->send(request);
    } catch (const TimeoutError& e) {
        throw TimeoutError(withContext(e.what()));
    } catch (const ConnectionError& e) {
        throw ConnectionError(withContext(e.what()));
    } catch (const AccessError& e) {
        throw AccessError(withContext(e.what()));
    } catch (const ds::DatasetError& e) {
        throw SqlError(withContext(e.what()));
    }
    switch (response.status) {
        case QueryResponse::Status::Ok: return response;
        case QueryResponse::Status::TimedOut: throw TimeoutError(withContext(response.message));
        case QueryResponse::Status::Refused: throw AccessError(withContext(response.message));
        default: throw SqlError(withContext(response.message));
    }
}

void ClientQuery::doOpen() {
    QueryRequest r;
    r.kind = QueryRequest::Kind::Open;
    r.statement = query_;
    QueryResponse response = call(std::move(r), "statement \"" + statementStart(query_) + "\"");
    defs_ = std::move(response.result.fields);
    rows_ = std::move(response.result.rows);
    cur_ = 0;
    rowsChanged();
    pending_.clear();
}

void ClientQuery::doClose() {
    clearRows();
    pending_.clear();
}

int64_t ClientQuery::execSql() {
    QueryRequest r;
    r.kind = QueryRequest::Kind::Execute;
    r.statement = query_;
    return call(std::move(r), "statement \"" + statementStart(query_) + "\"").rowsAffected;
}

std::vector<std::string> ClientQuery::keyNames() const {
    std::vector<std::string> names;
    std::string f = keyFields_;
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

std::vector<std::vector<Value>> ClientQuery::sendChanges(std::vector<Change> changes) {
    for (const auto& ch : changes)
        if (ch.kind != Change::Kind::Insert && ch.key.empty()) keyColumns();  // fails: no key fields
    if (table_.empty()) fail("No TableName set: the change cannot be written back");
    QueryRequest r;
    r.kind = QueryRequest::Kind::Post;
    r.table = table_;
    r.keyFields = keyNames();
    r.changes = std::move(changes);
    return call(std::move(r), "table " + table_).insertedKeys;
}

void ClientQuery::doPost(bool inserting, const std::vector<Value>& record) {
    Change change;
    std::vector<Value> stored = record;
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
        for (size_t i = 0; i < defs_.size(); ++i) {
            if (record[i] == old[i]) continue;
            change.fields.push_back(defs_[i].name);
            change.values.push_back(record[i]);
        }
        if (change.fields.empty()) return;
        if (!keyNames().empty()) change.key = keyOf(old, keyColumns());
    }
    if (autoResolve_) {
        auto keys = sendChanges({change});
        // The store may have assigned key values (an auto-increment key).
        if (inserting && !keys.empty() && !keys[0].empty()) {
            auto cols = keyColumns();
            for (size_t k = 0; k < cols.size() && k < keys[0].size(); ++k)
                stored[static_cast<size_t>(cols[k])] = keys[0][k];
        }
    } else {
        pending_.push_back(std::move(change));
    }
    if (inserting) {
        rows_.appendRow(stored);
        cur_ = static_cast<int64_t>(rows_.size()) - 1;
    } else {
        rows_.replaceRow(static_cast<size_t>(cur_), stored);
    }
    rowsChanged();
}

void ClientQuery::doDelete() {
    Change change;
    change.kind = Change::Kind::Delete;
    if (!keyNames().empty()) change.key = keyOf(current(), keyColumns());
    if (autoResolve_)
        sendChanges({change});
    else
        pending_.push_back(std::move(change));
    eraseCurrent();
}

void ClientQuery::resolve() {
    if (pending_.empty()) return;
    // Key values of updates and deletes were taken when they were collected.
    for (const auto& ch : pending_)
        if (ch.kind != Change::Kind::Insert && ch.key.empty())
            fail("No KeyFields were set when the records were changed: the changes cannot be written back");
    sendChanges(pending_);
    pending_.clear();
}

}  // namespace sql
