#pragma once
// A Qt item model over any record set, so a grid shows it and sorts by column.
// It reads the whole set once at reset(); edits go through the record set, to
// the record each row showed, found by its identity (never by its place, which
// another user's append or delete moves).

#include <QAbstractTableModel>
#include <vector>

#include "platform/dataset/dataset.h"

namespace ds {

class DatasetModel : public QAbstractTableModel {
public:
    explicit DatasetModel(Dataset* ds = nullptr, QObject* parent = nullptr);
    void setDataset(Dataset* ds);
    Dataset* dataset() const { return ds_; }
    // Re-reads the rows from the record set (its position is restored).
    void reset();
    // The identity (Dataset::recordId) of the record a row shows; 0 when none.
    int64_t recordIdOfRow(int row) const;
    // The row showing the record of that identity; -1 when none.
    int rowOfRecordId(int64_t id) const;
    // The values a row shows (empty when there is no such row): an edit or a
    // delete through the model checks the stored record against them.
    const std::vector<Value>& rowValues(int row) const;
    // The row shows the stored values another user's change left in its fields.
    void showStored(int row, const RecordChanged& changed);

    void setEditable(bool on) { editable_ = on; }
    // Columns shown masked ("*****"), e.g. passwords.
    void setMaskedColumn(int column, bool masked);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    void sort(int column, Qt::SortOrder order) override;

    static QVariant toQVariant(const Value& v);
    static Value fromQVariant(const QVariant& v, FieldType type);

private:
    Dataset* ds_ = nullptr;
    std::vector<std::vector<Value>> rows_;
    std::vector<int64_t> ids_;
    std::vector<bool> masked_;
    bool editable_ = false;
};

}  // namespace ds
