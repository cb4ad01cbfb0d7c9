/*
 * Implements the record grid's model, delegate and view setup. RecordGridModel::setData repeats
 * the dataset model's write in a loop: a clash with another user's change either ends the edit or,
 * when the user agrees to overwrite, writes again over the values now shown, and any other failure
 * is shown and refused instead of thrown. recordName builds the text those messages use to name a
 * row's record. RecordGridDelegate gives memo columns a multi-line editor and date editors the
 * short date format, and makeRecordGrid sets a view's selection and edit triggers to match whether
 * the model is editable in place.
 */
#include "app/record_grid.h"

#include <QDateTimeEdit>
#include <QHeaderView>
#include <QPlainTextEdit>

#include "app/error_box.h"
#include "app/record_change.h"
#include "platform/ui/prompts.h"
#include "platform/ui/date_format.h"
#include "platform/core/text.h"

namespace app {

bool RecordGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Only an accepted overwrite goes round again: showStored has put the other user's values on
    // the row, so the next write goes over them; every other path returns.
    for (;;) {
        try {
            return ds::DatasetModel::setData(index, value, role);
        } catch (const ds::RecordChanged& changed) {
            if (changed.deleted()) {
                // No parent widget is passed, since the model has none of its own.
                tellGone(nullptr, "The change was not stored", *dataset(), recordName(index.row()));
                // Read again once the cell's editor is done with the model.
                QMetaObject::invokeMethod(this, [this] { reset(); }, Qt::QueuedConnection);
                return false;
            }
            // The row shows what the other user stored; the cell goes over it only when asked to.
            showStored(index.row(), changed);
            if (!askOverwrite(nullptr, changed, [this](int field) {
                    return headerData(field, Qt::Horizontal, Qt::DisplayRole).toString();
                }))
                return false;
        } catch (const std::exception& e) {
            showFailure(nullptr, "The change was not stored", e);
            return false;
        }
    }
}

QString RecordGridModel::recordName(int row) const {
    const std::vector<ds::Value>& shown = rowValues(row);
    // A row with no values, a missing dataset or a table with no fields gets an empty name, so
    // shown[0] and fieldDefs()[0] are only read when they exist.
    if (shown.empty() || !dataset() || dataset()->fieldCount() == 0) return {};
    if (recordName_)
        if (QString name = recordName_(shown); !name.isEmpty()) return name;
    // For first field FILE_NAME showing "b.doc  " this gives: the record FILE_NAME "b.doc", and "
    // in FILES.DBF" is added when the display name is FILES.DBF.
    QString name = "the record " + QString::fromStdString(dataset()->fieldDefs()[0].name) + " \"" +
                   QString::fromStdString(core::trimmed(shown[0].toString())) + "\"";
    const std::string table = dataset()->displayName();
    return table.empty() ? name : name + " in " + QString::fromStdString(table);
}

RecordGridDelegate::RecordGridDelegate(ds::Dataset* set, QObject* parent) : QStyledItemDelegate(parent), set_(set) {}

bool RecordGridDelegate::isMemo(const QModelIndex& index) const {
    // Columns past the field count are never memo, which also keeps fieldDefs from being indexed
    // out of range.
    return set_ && index.column() < set_->fieldCount() &&
           set_->fieldDefs()[size_t(index.column())].type == ds::FieldType::Memo;
}

QWidget* RecordGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const {
    if (isMemo(index)) {
        auto* memo = new QPlainTextEdit(parent);
        memo->setMinimumHeight(80);
        return memo;
    }
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* dates = qobject_cast<QDateEdit*>(editor)) dates->setDisplayFormat(ui::kShortDateFormat);
    return editor;
}

void RecordGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    // The memo editor is recognised by its type, so only editors made by createEditor for memo
    // columns take this path.
    if (auto* memo = qobject_cast<QPlainTextEdit*>(editor)) {
        memo->setPlainText(index.data(Qt::EditRole).toString());
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void RecordGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    if (auto* memo = qobject_cast<QPlainTextEdit*>(editor)) {
        model->setData(index, memo->toPlainText(), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

QTableView* makeRecordGrid(QWidget* parent, RecordGridModel* model, bool editableInPlace) {
    auto* grid = new QTableView(parent);
    grid->setModel(model);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setSelectionBehavior(editableInPlace ? QAbstractItemView::SelectItems : QAbstractItemView::SelectRows);
    // A grid that is not editable in place gets no edit triggers at all, and its whole row is
    // selected.
    grid->setEditTriggers(editableInPlace ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                                QAbstractItemView::AnyKeyPressed
                                          : QAbstractItemView::NoEditTriggers);
    // Rows are the font's height plus 6 pixels.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    // The model's editable flag is kept in step with the view's triggers.
    model->setEditable(editableInPlace);
    return grid;
}

}  // namespace app
