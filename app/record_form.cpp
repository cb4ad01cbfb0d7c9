/*
 * A browse-and-edit form: a toolbar of buttons, a grid over a ds::Dataset and detail edits below
 * it. Moving the grid's current row moves the dataset through followGrid, and loadDetails copies
 * the current record into the edits. Add and Edit put the dataset into a non-Browse state and lock
 * the grid and buttons. OK stores the edits and posts, going through record_change for other
 * users' changes; Cancel discards. Both reload the grid, and loading_ keeps the row changes during
 * a reload from moving the dataset.
 */
#include "app/record_form.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/error_box.h"
#include "app/record_change.h"
#include "platform/core/text.h"
#include "platform/ui/prompts.h"

namespace app {
namespace {

// Only line edits and combo boxes carry text. Any other widget reads as empty and is left as it is
// when set.
QString editText(QWidget* w) {
    if (auto* line = qobject_cast<QLineEdit*>(w)) return line->text();
    if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->currentText();
    return {};
}

void setEditText(QWidget* w, const QString& text) {
    if (auto* line = qobject_cast<QLineEdit*>(w)) line->setText(text);
    if (auto* combo = qobject_cast<QComboBox*>(w)) combo->setCurrentText(text);
}

QPushButton* toolButton(QWidget* parent, QHBoxLayout* row, const char* caption, const char* name) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // Not auto-default, so focus on a button does not make it the one Return presses.
    b->setAutoDefault(false);
    row->addWidget(b);
    return b;
}

}  // namespace

void forceUpperCase(QLineEdit* edit) {
    // textEdited fires only for typing, not for setText, so the upper-casing does not trigger
    // itself. The cursor is put back because setText moves it to the end, and text already in
    // upper case is left alone.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        const QString upper = text.toUpper();
        if (upper == text) return;
        const int cursor = edit->cursorPosition();
        edit->setText(upper);
        edit->setCursorPosition(cursor);
    });
}

RecordForm::RecordForm(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    auto* toolbar = new QHBoxLayout;
    addButton_ = toolButton(this, toolbar, "&Add", "RzToolButton1");
    editButton_ = toolButton(this, toolbar, "&Edit", "RzToolButton2");
    deleteButton_ = toolButton(this, toolbar, "&Delete", "RzToolButton3");
    previousButton_ = toolButton(this, toolbar, "Previous Record", "BtnPreviousRecord");
    nextButton_ = toolButton(this, toolbar, "Next Record", "BtnNextRecord");
    okButton_ = toolButton(this, toolbar, "&OK", "BtnOK");
    cancelButton_ = toolButton(this, toolbar, "&Cancel", "BtnCancel");
    toolbar->addStretch();
    layout->addLayout(toolbar);
    body_ = new QVBoxLayout;
    layout->addLayout(body_, 1);
    details_ = new QFormLayout;
    layout->addLayout(details_);

    connect(addButton_, &QPushButton::clicked, this, [this] { add(); });
    connect(editButton_, &QPushButton::clicked, this, [this] { edit(); });
    connect(deleteButton_, &QPushButton::clicked, this, [this] { remove(); });
    connect(previousButton_, &QPushButton::clicked, this, [this] { previous(); });
    connect(nextButton_, &QPushButton::clicked, this, [this] { next(); });
    connect(okButton_, &QPushButton::clicked, this, [this] { ok(); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { cancel(); });
    setEditing(false);
}

RecordForm::~RecordForm() {
    // An append or edit still pending when the form goes away is cancelled, provided the dataset
    // is still open.
    if (set_ && set_->state() != ds::Dataset::State::Browse && set_->active()) set_->cancel();
}

void RecordForm::setRecordSet(std::unique_ptr<ds::Dataset> set, bool editableInPlace) {
    set_ = std::move(set);
    // The model is parented to this form, while set_ owns the dataset it reads.
    model_ = new RecordGridModel(set_.get(), this);
    model_->setRecordName([this](const std::vector<ds::Value>& shown) { return recordName(shown); });
    grid_ = makeRecordGrid(this, model_, editableInPlace);
    grid_->setObjectName("DBGrid1");
    grid_->setItemDelegate(new RecordGridDelegate(set_.get(), grid_));
    body_->insertWidget(0, grid_, 1);
    // Moving the grid's current cell moves the dataset (followGrid), and a change to the model's
    // data refreshes the edits.
    connect(grid_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { followGrid(); });
    connect(model_, &QAbstractItemModel::dataChanged, this, [this] { loadDetails(); });
    selectCurrentRow();
    loadDetails();
}

void RecordForm::setDetailEdits(const std::vector<DetailEdit>& edits) {
    for (const DetailEdit& spec : edits) {
        QWidget* w = nullptr;
        // A field with choices gets an editable combo box, so values outside the list can still be
        // typed.
        if (!spec.choices.isEmpty()) {
            auto* combo = new QComboBox(this);
            combo->setEditable(true);
            combo->addItems(spec.choices);
            w = combo;
        } else {
            auto* line = new QLineEdit(this);
            if (spec.upperCase) forceUpperCase(line);
            w = line;
        }
        w->setObjectName(spec.objectName);
        auto* label = new QLabel(spec.label, this);
        details_->addRow(label, w);
        // A hidden edit is still loaded and stored like the others.
        if (spec.hidden) {
            label->hide();
            w->hide();
        }
        edits_.push_back({spec, w});
    }
    // New edits start disabled to match the browse state, and then show the current record.
    setEditing(false);
    loadDetails();
}

QWidget* RecordForm::detailEdit(const std::string& field) const {
    for (const auto& e : edits_)
        if (e.spec.field == field) return e.widget;
    return nullptr;
}

void RecordForm::setEditing(bool on) {
    editing_ = on;
    // While editing, the navigation and add/edit/delete buttons and the grid are disabled and OK
    // and Cancel appear; the detail edits are enabled only during editing.
    for (QPushButton* b : {addButton_, editButton_, deleteButton_, previousButton_, nextButton_}) b->setEnabled(!on);
    okButton_->setVisible(on);
    cancelButton_->setVisible(on);
    if (grid_) grid_->setEnabled(!on);
    for (auto& e : edits_) e.widget->setEnabled(on);
}

void RecordForm::loadDetails() {
    if (!set_ || !set_->active()) return;
    // In Browse state a record id of 0 or less means there is no current record, so the edits are
    // cleared. In any other state they show the buffer.
    const bool onRecord = set_->state() != ds::Dataset::State::Browse || set_->recordId() > 0;
    for (auto& e : edits_)
        setEditText(e.widget, onRecord ? QString::fromStdString(set_->fieldByName(e.spec.field).asString()) : QString());
}

void RecordForm::storeDetails() {
    for (auto& e : edits_) {
        QString text = editText(e.widget);
        if (e.spec.upperCase) text = text.toUpper();
        ds::Field f = set_->fieldByName(e.spec.field);
        // Said in the window's own words, before the table refuses it.
        const size_t length = core::utf8ToCp1252(text.toStdString()).size();
        if (f.def().type == ds::FieldType::String && f.def().size > 0 && length > static_cast<size_t>(f.def().size)) {
            QString message = QString("%1 holds at most %2; this text has %3.")
                                  .arg(QString(e.spec.label).remove(':'))
                                  .arg(QString::fromStdString(core::counted(f.def().size, "character")))
                                  .arg(length);
            const QString advice = tooLongAdvice(e.spec.field);
            if (!advice.isEmpty()) message += "\n" + advice;
            throw std::runtime_error(message.toStdString());
        }
        // The text is converted to the field's type with the model's own conversion.
        f.setValue(ds::DatasetModel::fromQVariant(text, f.def().type));
    }
}

void RecordForm::followGrid() {
    // Ignored while editing, so the buffer is not moved away, and while loading_, when rows change
    // during a reload.
    if (!set_ || editing_ || loading_) return;
    if (!goToShownRow("The record cannot be shown")) return;
    loadDetails();
}

bool RecordForm::goToShownRow(const QString& what) {
    const QModelIndex current = grid_ ? grid_->currentIndex() : QModelIndex();
    // Without a current cell there is nothing to follow, and the call succeeds.
    if (!current.isValid()) return true;
    if (goToShown(this, *set_, model_->recordIdOfRow(current.row()), what, model_->recordName(current.row())))
        return true;
    // Another user deleted it: the grid reads the table again, once the view is done with its rows.
    QMetaObject::invokeMethod(this, [this] { reloadGrid(); }, Qt::QueuedConnection);
    return false;
}

void RecordForm::selectCurrentRow() {
    if (!grid_ || !set_) return;
    loading_ = true;
    // loading_ keeps the currentChanged this causes from calling followGrid back. The current
    // column is kept, or column 0 when there is none, and a record not in the grid leaves the
    // selection as it is.
    const int row = model_->rowOfRecordId(set_->recordId());
    if (row >= 0) {
        const int column = std::max(0, grid_->currentIndex().column());
        grid_->setCurrentIndex(model_->index(row, column));
    }
    loading_ = false;
}

void RecordForm::reloadGrid() {
    if (!model_) return;
    loading_ = true;
    // A reset moves the current index, which must not move the dataset; the record the dataset is
    // on is selected again afterwards.
    model_->reset();
    loading_ = false;
    selectCurrentRow();
    loadDetails();
}

void RecordForm::add() {
    if (!set_ || editing_) return;
    try {
        set_->append();
        // If append or fillNewRecord throws, a pending insert is cancelled so the dataset is back
        // in Browse before the failure is shown.
        fillNewRecord(*set_);
    } catch (const std::exception& e) {
        if (set_->state() != ds::Dataset::State::Browse) set_->cancel();
        showFailure(this, "A record cannot be added", e);
        return;
    }
    setEditing(true);
    loadDetails();
    if (!edits_.empty()) edits_.front().widget->setFocus();
}

QString RecordForm::shownText(const std::vector<ds::Value>& shown, std::string_view field) const {
    const int i = set_ ? set_->fieldIndex(field) : -1;
    // Empty when there is no dataset, the field is unknown or the values are too short; otherwise
    // the value's text, trimmed.
    return i >= 0 && size_t(i) < shown.size() ? QString::fromStdString(core::trimmed(shown[size_t(i)].toString()))
                                              : QString();
}

QString RecordForm::fieldLabel(int field) const {
    const std::string& name = set_->fieldDefs().at(size_t(field)).name;
    for (const auto& e : edits_)
        if (core::equalsNoCase(e.spec.field, name)) return QString(e.spec.label).remove(':');
    return QString::fromStdString(name);
}

const std::vector<ds::Value>& RecordForm::shownRecord() const {
    return model_->rowValues(model_->rowOfRecordId(set_->recordId()));
}

void RecordForm::edit() {
    if (!set_ || editing_ || set_->isEmpty()) return;
    if (!goToShownRow("The record cannot be edited")) return;
    // The name is taken before editing starts, for any message about the record during OK.
    editedName_ = model_->recordName(model_->rowOfRecordId(set_->recordId()));
    try {
        // From the values the window shows, so a save can tell another user's change.
        if (shownRecord().empty())
            set_->edit();
        else
            set_->edit(shownRecord());
    } catch (const std::exception& e) {
        showFailure(this, "The record cannot be edited", e);
        return;
    }
    setEditing(true);
    loadDetails();
    if (!edits_.empty()) edits_.front().widget->setFocus();
}

bool RecordForm::ok() {
    if (!editing_) return true;
    try {
        // An edit goes through postEdit, which settles other users' changes and answers false on
        // Cancel or a gone record. An insert has no stored record to compare, so it posts
        // directly. A too-long text from storeDetails arrives in the catch below.
        if (set_->state() == ds::Dataset::State::Edit) {
            if (postEdit(
                    this, *set_, [this](int field) { return fieldLabel(field); }, [this] { storeDetails(); },
                    [this] { loadDetails(); }, editedName_) != PostOutcome::Stored)
                return false;
        } else {
            storeDetails();
            set_->post();
        }
    } catch (const std::exception& e) {
        // For an error that madeAllTheSame accepts, editing still ends and the grid reloads; the
        // text is shown as a message rather than a failure, and OK reports success.
        if (!madeAllTheSame(e)) {
            showFailure(this, "The record was not stored", e);
            return false;
        }
        setEditing(false);
        reloadGrid();
        ui::showMessage(this, QString::fromUtf8(e.what()));
        return true;
    }
    setEditing(false);
    reloadGrid();
    return true;
}

void RecordForm::cancel() {
    if (!editing_) return;
    set_->cancel();
    setEditing(false);
    reloadGrid();
}

void RecordForm::remove() {
    if (!set_ || editing_ || set_->recordId() <= 0) return;
    // The user is asked before the row is checked, so a record deleted meanwhile is found only
    // after the yes.
    if (!ui::askYesNo(this, deleteCaption(), deleteQuestion())) return;
    try {
        // Returns without the reload below, because goToShownRow has already queued one.
        if (!goToShownRow("The record was not deleted")) return;
        // With no shown values the dataset deletes without comparing; otherwise removeShown
        // compares the shown values with the stored record.
        if (shownRecord().empty())
            set_->remove();
        else
            removeShown(
                this, *set_, shownRecord(), [this](int field) { return fieldLabel(field); }, {},
                model_->recordName(model_->rowOfRecordId(set_->recordId())));
    } catch (const std::exception& e) {
        if (madeAllTheSame(e)) ui::showMessage(this, QString::fromUtf8(e.what()));
        else showFailure(this, "The record was not deleted", e);
    }
    // The grid is reloaded after every attempt, whether the record was deleted, the deletion was
    // refused or it failed.
    reloadGrid();
}

void RecordForm::previous() { stepRows(-1); }

void RecordForm::next() { stepRows(1); }

// Along the grid's rows, the order the user sees: the table's own order may
// hold records another user added since the grid read it.
void RecordForm::stepRows(int by) {
    if (!set_ || editing_ || !grid_) return;
    if (model_->rowCount() == 0) return;
    const int row = model_->rowOfRecordId(set_->recordId());
    // A record not in the grid starts from row 0; otherwise the step is clamped. With 5 rows and
    // row 4 current, Next gives row 4 again and nothing moves.
    const int to = row < 0 ? 0 : std::clamp(row + by, 0, model_->rowCount() - 1);
    // The grid's current row takes the record set along (followGrid).
    if (to != grid_->currentIndex().row())
        grid_->setCurrentIndex(model_->index(to, std::max(0, grid_->currentIndex().column())));
}

void RecordForm::closeEvent(QCloseEvent* e) {
    if (set_ && set_->active() && set_->state() != ds::Dataset::State::Browse) set_->cancel();
    // Any pending append or edit has been discarded, and clearing editing_ makes later ok() and
    // cancel() calls do nothing.
    editing_ = false;
    QWidget::closeEvent(e);
}

}  // namespace app
