#pragma once
// Rewriting the rows of one read table safely: every change is collected and
// sent as one post, which the query service applies in one transaction, so a
// refused change leaves the whole table as it was. The changes are kept in a
// post spool (its own, or one shared with other tables' rewrites to send
// them all as one post), so their number costs no memory. A row whose key is empty
// (null or blanks) or shared with another row of the table cannot be told
// apart on the server; it is never written.
//
//   auto q = run.hotelQuery(prefix + "Select * From CALLGOAL ", "CALLGOAL", "SGUID");
//   q->open();
//   RowRewrite rewrite(*q, "SGUID");
//   rewrite.run([&](ds::Dataset& row) { return RowRewrite::Values{{descColumn, describe(row)}}; });
//   rewrite.send();
//
// Only the changes are kept, not the rows: the query's rows stay as read, and
// a query that selects just the rows to change costs no more than they do.
//
// Several tables as one post:
//   sql::PostSpool spool;
//   RowRewrite a(*qa, "AUTOID", &spool);  a.run(...);
//   RowRewrite b(*qb, "AUTOID", &spool);  b.run(...);
//   sql::postTables(pool, database, spool);

#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/sql/client_query.h"
#include "platform/sql/post_spool.h"

namespace reports {

class RowRewrite {
public:
    // New values of the current row by column index.
    using Values = std::vector<std::pair<int, core::Value>>;

    // The query must be open and name its table, with `keyField` among its
    // columns; the keys that more than one row of the table holds are asked
    // of the hotel's database (only those come back). The changes go to
    // `spool` when given (as a table of their own, begun by the first change),
    // else to a spool of this rewrite's.
    RowRewrite(sql::ClientQuery& query, std::string_view keyField, sql::PostSpool* spool = nullptr);

    // Walks every row from the first; `newValues` says what the row should
    // hold. Rows it leaves alike are not written; rows that would change but
    // have an empty or shared key are counted in skipped() and left alone.
    // An exception from `newValues` stops the walk; nothing has been sent.
    void run(const std::function<Values(ds::Dataset& row)>& newValues);
    // Takes this table's changes out of the spool again (a walk given up).
    void drop();

    int changed() const { return changed_; }
    int skipped() const { return skipped_; }
    const std::string& keyField() const { return keyField_; }

    // Sends the collected changes as one post; on refusal nothing was written
    // and the error is thrown. Only for a rewrite with its own spool.
    void send();

private:
    bool writable(const core::Value& key) const;
    static std::string keyText(const core::Value& key);

    sql::ClientQuery& query_;
    std::string keyField_;
    int keyColumn_;
    std::unordered_set<std::string> sharedKeys_;
    sql::PostSpool own_;
    sql::PostSpool* spool_;
    bool begun_ = false;  // this table's changes begun in the spool
    int changed_ = 0;
    int skipped_ = 0;
};

}  // namespace reports
