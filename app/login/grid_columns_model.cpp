/*
 * Holds a snapshot of chosen fields of a data set as a Qt table model. reset() walks the set once
 * and stores each row's text alongside its record id. Views read only those copies, and the ids
 * map grid rows to records and back.
 */
#include "app/login/grid_columns_model.h"

#include "platform/core/text.h"

namespace login {

GridColumnsModel::GridColumnsModel(std::vector<GridColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns)) {}

void GridColumnsModel::reset(ds::Dataset* set) {
    beginResetModel();
    rows_.clear();
    ids_.clear();
    // A set that is closed, empty or being edited or inserted into is not walked, and the model is
    // left empty.
    if (set && set->active() && set->state() == ds::Dataset::State::Browse && !set->isEmpty()) {
        std::vector<int> index;
        // Field positions are looked up once. A field the set lacks gives a negative index and an
        // empty cell in every row.
        for (const auto& c : columns_) index.push_back(set->fieldIndex(c.field));
        const int64_t here = set->recordId();
        for (set->first(); !set->eof(); set->next()) {
            std::vector<QString> row;
            for (int i : index) row.push_back(i < 0 ? QString() : QString::fromStdString(set->value(i).toString()));
            rows_.push_back(std::move(row));
            ids_.push_back(set->recordId());
        }
        // Returns to the record that was current before the walk; if that id is no longer found,
        // the set rests on its first record.
        if (!set->gotoRecordId(here)) set->first();
    }
    endResetModel();
}

int64_t GridColumnsModel::recordIdOfRow(int row) const {
    return row >= 0 && row < rowCount() ? ids_[size_t(row)] : 0;
}

int GridColumnsModel::rowOfRecordId(int64_t id) const {
    // Ids of 0 or below mean no record, the same 0 that recordIdOfRow gives for a row out of
    // range.
    if (id <= 0) return -1;
    for (size_t i = 0; i < ids_.size(); ++i)
        if (ids_[i] == id) return int(i);
    return -1;
}

int GridColumnsModel::columnOfField(std::string_view field) const {
    for (size_t i = 0; i < columns_.size(); ++i)
        if (core::equalsNoCase(columns_[i].field, field)) return int(i);
    return -1;
}

void GridColumnsModel::setColumnMasked(int column, bool masked) {
    if (column < 0 || column >= columnCount()) return;
    columns_[size_t(column)].masked = masked;
    if (rowCount() > 0) emit dataChanged(index(0, column), index(rowCount() - 1, column));
}

int GridColumnsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int GridColumnsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant GridColumnsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || role != Qt::DisplayRole) return {};
    const QString& text = rows_[size_t(index.row())][size_t(index.column())];
    // An empty value stays empty, so a blank password still looks blank. Any other text shows as
    // five stars whatever its length.
    if (columns_[size_t(index.column())].masked) return text.isEmpty() ? QString() : QStringLiteral("*****");
    return text;
}

QVariant GridColumnsModel::headerData(int section, Qt::Orientation o, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (o == Qt::Horizontal && section >= 0 && section < columnCount()) return columns_[size_t(section)].header;
    return {};
}

}  // namespace login

