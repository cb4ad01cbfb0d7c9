#pragma once
// A read-only grid model over chosen fields of a record set, each with its own
// header, in the set's order. It reads the rows once at reset().

#include <QAbstractTableModel>
#include <string>
#include <vector>

#include "platform/dataset/dataset.h"

namespace login {

struct GridColumn {
    QString header;
    std::string field;
    bool masked = false;  // shown as "*****" (passwords)
};

class GridColumnsModel : public QAbstractTableModel {
public:
    GridColumnsModel(std::vector<GridColumn> columns, QObject* parent = nullptr);

    // Re-reads every row of the set (nothing when it is closed); the set's
    // current record stays where it was.
    void reset(ds::Dataset* set);
    // The identity (Dataset::recordId) of the record a row shows; 0 when none.
    int64_t recordIdOfRow(int row) const;
    int rowOfRecordId(int64_t id) const;  // -1 when not shown
    const std::vector<GridColumn>& columns() const { return columns_; }
    int columnOfField(std::string_view field) const;  // -1 when not shown
    void setColumnMasked(int column, bool masked);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

private:
    std::vector<GridColumn> columns_;
    std::vector<std::vector<QString>> rows_;
    std::vector<int64_t> ids_;
};

}  // namespace login
