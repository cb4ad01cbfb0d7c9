#pragma once
// A grid over a record set for the tool windows: edits in place go through the
// record set, and one the table refuses is shown and undone instead of
// escaping the event loop. Memo columns edit in a multi-line box, dates in the
// program's short date format.

#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>
#include <vector>

#include "platform/dataset/dataset_model.h"

namespace app {

class RecordGridModel : public ds::DatasetModel {
public:
    using ds::DatasetModel::DatasetModel;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // How messages name the record a row shows, from the values it shows
    // (empty: the default). By default its first column and its table:
    // the record FILE_NAME "b.doc" in FILES.DBF.
    using RecordName = std::function<QString(const std::vector<ds::Value>& shown)>;
    void setRecordName(RecordName name) { recordName_ = std::move(name); }
    QString recordName(int row) const;

private:
    RecordName recordName_;
};

class RecordGridDelegate : public QStyledItemDelegate {
public:
    explicit RecordGridDelegate(ds::Dataset* set, QObject* parent = nullptr);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    bool isMemo(const QModelIndex& index) const;
    ds::Dataset* set_;
};

// A table view set up for record grids (one row selected at a time, no sorting).
QTableView* makeRecordGrid(QWidget* parent, RecordGridModel* model, bool editableInPlace);

}  // namespace app
