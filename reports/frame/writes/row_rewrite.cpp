/*
 * Collects a query's changed rows in a post spool and sends them as one post. The constructor
 * first asks the server which keys more than one row holds. run() compares each row with what
 * `newValues` returns and spools an update keyed by `keyField` for rows that differ, skipping
 * empty or shared keys. send() posts only a spool of this rewrite's own.
 */
#include "reports/frame/writes/row_rewrite.h"

#include "platform/core/text.h"
#include "platform/sql/errors.h"
#include "platform/sql/statement_text.h"

namespace reports {

// A key as a text that tells kinds apart ("i12" is not "s12"); "" when the key is empty.
std::string RowRewrite::keyText(const core::Value& key) {
    if (key.isNull()) return {};
    if (key.isString()) {
        const std::string& s = std::get<std::string>(key.variant());
        // A blank string is an empty key, so its row is never written; other strings keep their
        // untrimmed text after "s".
        return core::trimmed(s).empty() ? std::string() : "s" + s;
    }
    return (key.isNumber() ? "n" : "o") + key.toString();
}

RowRewrite::RowRewrite(sql::ClientQuery& query, std::string_view keyField, sql::PostSpool* spool)
    : query_(query), keyField_(keyField), keyColumn_(query.fieldByName(keyField).index()), spool_(spool ? spool : &own_) {
    if (query_.tableName().empty()) throw sql::SqlError("No TableName set: the change cannot be written back");
    // The engine groups the keys: no key of every row is held here.
    const int timeoutMs = sql::statementTimeoutMs(query_.query());
    sql::ClientQuery shared(query_.connectionPool());
    shared.setRequestDatabase(query_.requestDatabase());
    // The "#T <ms> " prefix carries the read query's statement timeout over to this one; with none
    // it is left off.
    shared.setQuery((timeoutMs > 0 ? "#T " + std::to_string(timeoutMs) + " " : std::string()) + "Select " +
                    keyField_ + " From " + query_.tableName() + " Group By " + keyField_ + " Having Count(*) > 1");
    shared.open();
    for (shared.first(); !shared.eof(); shared.next()) sharedKeys_.insert(keyText(shared.value(0)));
}

bool RowRewrite::writable(const core::Value& key) const {
    std::string k = keyText(key);
    return !k.empty() && !sharedKeys_.contains(k);
}

void RowRewrite::run(const std::function<Values(ds::Dataset& row)>& newValues) {
    for (query_.first(); !query_.eof(); query_.next()) {
        Values values = newValues(query_);
        sql::Change change;
        change.kind = sql::Change::Kind::Update;
        for (auto& [column, v] : values) {
            // A value equal to the row's own adds no field, so a row left alike yields no change
            // and is neither counted nor skipped.
            if (query_.value(column) == v) continue;
            change.fields.push_back(query_.fieldDefs()[static_cast<size_t>(column)].name);
            change.values.push_back(std::move(v));
        }
        if (change.fields.empty()) continue;
        core::Value key = query_.value(keyColumn_);
        // The key is checked only once a real change is found, so skipped() counts only rows that
        // would have changed.
        if (!writable(key)) {
            ++skipped_;
            continue;
        }
        change.key.push_back(std::move(key));
        // The table is begun in the spool on its first change, so a rewrite that changes nothing
        // adds no table to it.
        if (!begun_) spool_->beginTable(query_.tableName(), {keyField_});
        begun_ = true;
        spool_->add(change);
        ++changed_;
    }
}

void RowRewrite::drop() {
    if (begun_) spool_->dropTable();
    begun_ = false;
    changed_ = 0;
}

void RowRewrite::send() {
    // A shared spool is sent by its owner, and an empty own spool sends nothing.
    if (spool_ != &own_ || own_.empty()) return;
    sql::postTables(query_.connectionPool(), query_.requestDatabase(), own_);
}

}  // namespace reports
