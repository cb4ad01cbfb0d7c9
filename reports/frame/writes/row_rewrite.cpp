#include "reports/frame/writes/row_rewrite.h"

#include <stdexcept>

#include "platform/core/text.h"

namespace reports {

// A key as a text that tells kinds apart ("i12" is not "s12"); "" when the key is empty.
std::string RowRewrite::keyText(const core::Value& key) {
    if (key.isNull()) return {};
    if (key.isString()) {
        const std::string& s = std::get<std::string>(key.variant());
        return core::trimmed(s).empty() ? std::string() : "s" + s;
    }
    return (key.isNumber() ? "n" : "o") + key.toString();
}

RowRewrite::RowRewrite(sql::ClientQuery& query, std::string_view keyField)
    : query_(query), keyField_(keyField), keyColumn_(query.fieldByName(keyField).index()) {
    for (query_.first(); !query_.eof(); query_.next()) {
        std::string k = keyText(query_.value(keyColumn_));
        if (!k.empty()) ++keyCounts_[k];
    }
}

bool RowRewrite::writable(const core::Value& key) const {
    std::string k = keyText(key);
    if (k.empty()) return false;
    auto it = keyCounts_.find(k);
    return it != keyCounts_.end() && it->second == 1;
}

void RowRewrite::run(const std::function<Values(ds::Dataset& row)>& newValues) {
    for (query_.first(); !query_.eof(); query_.next()) {
        Values values = newValues(query_);
        bool changes = false;
        for (const auto& [column, v] : values) changes |= !(query_.value(column) == v);
        if (!changes) continue;
        if (!writable(query_.value(keyColumn_))) {
            ++skipped_;
            continue;
        }
        query_.edit();
        for (const auto& [column, v] : values) query_.setValue(column, v);
        query_.post();
        ++changed_;
    }
}

void RowRewrite::send() { query_.resolve(); }

}  // namespace reports
