/*
 * Shows a Dataset in a Qt table by copying every record into rows_ on reset, with each row's
 * record identity kept at the same index in ids_. The view reads only these copies. sort()
 * reorders rows_ and ids_ together and never moves the dataset. An edit made in the view goes back
 * to the dataset by identity: setData finds the record, edits it from the values the row showed,
 * posts, and refreshes the row from what was stored. masked_ hides chosen columns' values in
 * display and editing.
 */
#include "platform/dataset/dataset_model.h"

#include <QDate>
#include <QDateTime>
#include <algorithm>
#include <numeric>

namespace ds {

DatasetModel::DatasetModel(Dataset* ds, QObject* parent) : QAbstractTableModel(parent) { setDataset(ds); }

void DatasetModel::setDataset(Dataset* ds) {
    ds_ = ds;
    reset();
}

void DatasetModel::reset() {
    beginResetModel();
    rows_.clear();
    ids_.clear();
    // Only an open set in Browse is read; an editing set would make first() throw. Otherwise the
    // model stays empty.
    if (ds_ && ds_->active() && ds_->state() == Dataset::State::Browse) {
        // The current record is remembered by identity, because the walk below moves the dataset.
        const int64_t here = ds_->recordId();
        // masked_ takes the field count: marks on existing columns stay, and any past the last
        // field are dropped.
        masked_.resize(static_cast<size_t>(ds_->fieldCount()), false);
        for (ds_->first(); !ds_->eof(); ds_->next()) {
            std::vector<Value> row;
            row.reserve(static_cast<size_t>(ds_->fieldCount()));
            for (int i = 0; i < ds_->fieldCount(); ++i) row.push_back(ds_->value(i));
            rows_.push_back(std::move(row));
            ids_.push_back(ds_->recordId());
        }
        // Returns to the remembered record, or to the first record when that one is gone.
        if (here > 0 && !ds_->gotoRecordId(here)) ds_->first();
    }
    endResetModel();
}

int64_t DatasetModel::recordIdOfRow(int row) const {
    // An out-of-range row gives 0, which gotoRecordId refuses.
    return row >= 0 && row < static_cast<int>(ids_.size()) ? ids_[size_t(row)] : 0;
}

int DatasetModel::rowOfRecordId(int64_t id) const {
    if (id <= 0) return -1;
    for (size_t row = 0; row < ids_.size(); ++row)
        if (ids_[row] == id) return static_cast<int>(row);
    return -1;
}

const std::vector<Value>& DatasetModel::rowValues(int row) const {
    // An out-of-range row gets a static empty vector so that a reference can still be returned.
    static const std::vector<Value> none;
    return row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[size_t(row)] : none;
}

void DatasetModel::showStored(int row, const RecordChanged& changed) {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return;
    for (const auto& d : changed.differences()) {
        if (d.field < 0 || static_cast<size_t>(d.field) >= rows_[size_t(row)].size()) continue;
        // After a RecordChanged, the row shows the stored values of the fields in conflict, and
        // each changed cell is signalled.
        rows_[size_t(row)][size_t(d.field)] = d.stored;
        emit dataChanged(index(row, d.field), index(row, d.field));
    }
}

void DatasetModel::setMaskedColumn(int column, bool masked) {
    if (column < 0) return;
    // Grows to admit the column, so a mask can be set before the fields are known.
    if (static_cast<size_t>(column) >= masked_.size()) masked_.resize(size_t(column) + 1, false);
    masked_[size_t(column)] = masked;
}

int DatasetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int DatasetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() || !ds_ ? 0 : ds_->fieldCount();
}

QVariant DatasetModel::toQVariant(const Value& v) {
    if (v.isNull()) return {};
    if (v.isBool()) return v.toBool();
    // Integers go out as qlonglong, keeping all 64 bits.
    if (v.isInt()) return QVariant::fromValue<qlonglong>(v.toInt());
    if (v.isDouble()) return v.toDouble();
    if (v.isDate()) {
        Date d = v.toDate();
        return QDate(d.year(), d.month(), d.day());
    }
    if (v.isDateTime()) {
        auto dt = v.toDateTime();
        return QDateTime(QDate(dt.date.year(), dt.date.month(), dt.date.day()),
                         QTime::fromMSecsSinceStartOfDay(dt.msecs));
    }
    return QString::fromStdString(v.toString());
}

Value DatasetModel::fromQVariant(const QVariant& q, FieldType type) {
    if (!q.isValid() || q.isNull()) return Value();
    switch (type) {
        case FieldType::Integer:
        case FieldType::AutoInc: return Value(static_cast<int64_t>(q.toLongLong()));
        case FieldType::Float:
        case FieldType::Currency: return Value(q.toDouble());
        case FieldType::Boolean: return Value(q.toBool());
        case FieldType::Date: {
            QDate d = q.toDate();
            // A value Qt cannot read as a date is parsed from its text by Value's own conversion.
            if (!d.isValid()) return Value(Value(q.toString().toStdString()).toDate());
            return Value(Date::fromYmd(d.year(), d.month(), d.day()));
        }
        case FieldType::DateTime:
        case FieldType::Time: {
            QDateTime t = q.toDateTime();
            if (!t.isValid()) return Value(Value(q.toString().toStdString()).toDateTime());
            QDate d = t.date();
            return Value(DateTime{Date::fromYmd(d.year(), d.month(), d.day()), t.time().msecsSinceStartOfDay()});
        }
        default: return Value(q.toString().toStdString());
    }
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Value& v = rows_[size_t(index.row())][size_t(index.column())];
    bool masked = size_t(index.column()) < masked_.size() && masked_[size_t(index.column())];
    if (role == Qt::DisplayRole) {
        // A masked cell shows blank when empty and five stars otherwise, so the length of its
        // value is never shown.
        if (masked) return v.isNull() || v.toString().empty() ? QString() : QStringLiteral("*****");
        if (v.isBool()) return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        return QString::fromStdString(v.toString());
    }
    // A masked cell gives its editor no value, so the editor starts blank.
    if (role == Qt::EditRole) return masked ? QVariant() : toQVariant(v);
    if (role == Qt::TextAlignmentRole && v.isNumber())
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    return {};
}

QVariant DatasetModel::headerData(int section, Qt::Orientation o, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (o == Qt::Horizontal && ds_ && section < ds_->fieldCount())
        return QString::fromStdString(ds_->fieldDefs()[size_t(section)].name);
    // Row headers number the rows from 1.
    if (o == Qt::Vertical) return section + 1;
    return {};
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex& index) const {
    auto f = QAbstractTableModel::flags(index);
    if (editable_ && index.isValid()) f |= Qt::ItemIsEditable;
    return f;
}

bool DatasetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!editable_ || role != Qt::EditRole || !index.isValid() || !ds_) return false;
    // The record the row showed, wherever another user's change moved it; gone: said so.
    if (!ds_->gotoRecordId(recordIdOfRow(index.row()))) ds_->recordGone();
    FieldType t = ds_->fieldDefs()[size_t(index.column())].type;
    Value v = fromQVariant(value, t);
    // Edits from the values the row showed, so post() refuses with RecordChanged when another user
    // changed the same field since the row was read.
    ds_->edit(rows_[size_t(index.row())]);
    try {
        ds_->setValue(index.column(), v);
        ds_->post();
    } catch (...) {
        // Any failure cancels the edit, putting the dataset back in Browse, before the error is
        // rethrown.
        ds_->cancel();
        throw;
    }
    // The row as stored: other users' changes to its other fields came along.
    auto& row = rows_[size_t(index.row())];
    for (int i = 0; i < ds_->fieldCount() && static_cast<size_t>(i) < row.size(); ++i) row[size_t(i)] = ds_->value(i);
    // The whole row is signalled, since any of its fields may have changed.
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
    return true;
}

void DatasetModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= columnCount()) return;
    std::vector<size_t> perm(rows_.size());
    std::iota(perm.begin(), perm.end(), 0);
    // The stable sort keeps equal keys in their previous order; descending order just flips the
    // comparison.
    std::stable_sort(perm.begin(), perm.end(), [&](size_t a, size_t b) {
        int c = core::compareValues(rows_[a][size_t(column)], rows_[b][size_t(column)]);
        return order == Qt::AscendingOrder ? c < 0 : c > 0;
    });
    // ids_ moves with rows_, so setData still finds each row's record by identity after sorting.
    emit layoutAboutToBeChanged();
    std::vector<std::vector<Value>> rows;
    std::vector<int64_t> ids;
    for (size_t i : perm) {
        rows.push_back(std::move(rows_[i]));
        ids.push_back(ids_[i]);
    }
    rows_ = std::move(rows);
    ids_ = std::move(ids);
    emit layoutChanged();
}

}  // namespace ds
