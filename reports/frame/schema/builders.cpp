/*
 * Supplies the column builders used by the table lists. Each builder fills a Column with a name, a
 * ds::FieldType, a size and decimals. sqlOnly and optional take a Column by value and return the
 * changed copy, so they nest around any builder. The group helpers append to a vector the caller
 * owns.
 */
#include "reports/frame/schema/table_lists.h"

namespace schema::build {

namespace {
// Size and decimals default to 0. The date, memo, blob and boolean builders rely on these
// defaults.
Column make(std::string name, ds::FieldType type, int size = 0, int decimals = 0) {
    Column c;
    c.name = std::move(name);
    c.type = type;
    c.size = size;
    c.decimals = decimals;
    return c;
}
}  // namespace

Column text(std::string name, int width) { return make(std::move(name), ds::FieldType::String, width); }
Column integer(std::string name, int digits) { return make(std::move(name), ds::FieldType::Integer, digits); }
Column amount(std::string name, int digits, int decimals) {
    return make(std::move(name), ds::FieldType::Float, digits, decimals);
}
Column date(std::string name) { return make(std::move(name), ds::FieldType::Date); }
Column dateTime(std::string name) { return make(std::move(name), ds::FieldType::DateTime); }
Column memo(std::string name) { return make(std::move(name), ds::FieldType::Memo); }
Column blob(std::string name) { return make(std::move(name), ds::FieldType::Blob); }
Column boolean(std::string name) { return make(std::move(name), ds::FieldType::Boolean); }

Column sqlOnly(Column c) {
    c.forms = Forms::SqlOnly;
    return c;
}

Column optional(Column c) {
    c.optional = true;
    return c;
}

Column autoId() { return sqlOnly(make("AUTOID", ds::FieldType::AutoInc)); }
Column sguid() { return sqlOnly(text("SGUID", kGuid)); }

void texts(std::vector<Column>& out, std::initializer_list<const char*> names, int width) {
    for (const char* n : names) out.push_back(text(n, width));
}

// Copies like once for each month from 1 to months, changing only the name to monthColumn(prefix,
// m). A months value of 0 or less appends nothing.
void monthly(std::vector<Column>& out, const std::string& prefix, int months, const Column& like) {
    for (int m = 1; m <= months; ++m) {
        Column c = like;
        c.name = monthColumn(prefix, m);
        out.push_back(std::move(c));
    }
}

// Appends AUTOID and SGUID, both SqlOnly, at the current end of the columns, so the call order
// decides where they land.
void addKeys(Table& t) {
    t.columns.push_back(autoId());
    t.columns.push_back(sguid());
}

}  // namespace schema::build
