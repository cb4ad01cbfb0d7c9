#pragma once
// The maintenance window shape the hotel and call-code tools share: a toolbar
// (Add, Edit, Delete, Previous Record, Next Record, and OK and Cancel while
// editing), a grid over the table and detail edits bound to its columns.
// A record is posted before the window switches back to browsing; one the table
// refuses stays in editing with the error shown.

#include <QStringList>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "app/record_grid.h"
#include "platform/dataset/dataset.h"

class QFormLayout;
class QPushButton;
class QVBoxLayout;

namespace app {

struct DetailEdit {
    QString label;
    std::string field;
    const char* objectName;
    bool upperCase = false;
    QStringList choices;  // offered in a combo box (free text allowed)
    bool hidden = false;
};

class RecordForm : public QWidget {
public:
    explicit RecordForm(QWidget* parent = nullptr);
    ~RecordForm() override;

    ds::Dataset* recordSet() const { return set_.get(); }
    QTableView* grid() const { return grid_; }
    RecordGridModel* model() const { return model_; }
    bool editing() const { return editing_; }
    QWidget* detailEdit(const std::string& field) const;

    void add();
    void edit();
    void remove();
    void previous();
    void next();
    // Posts the record; false (still editing, error shown) when the table refuses it.
    bool ok();
    void cancel();

protected:
    // Takes the open record set; the grid shows it.
    void setRecordSet(std::unique_ptr<ds::Dataset> set, bool editableInPlace);
    void setDetailEdits(const std::vector<DetailEdit>& edits);
    // Values a new record starts with (set on the record being added).
    virtual void fillNewRecord(ds::Dataset&) {}
    virtual QString deleteCaption() const = 0;
    virtual QString deleteQuestion() const = 0;
    // How messages name a record, from the values the grid shows of it
    // ("the hotel NYC01 "New York""); empty: the grid's default.
    virtual QString recordName(const std::vector<ds::Value>& /*shown*/) const { return {}; }
    // A field's text among those values, trimmed.
    QString shownText(const std::vector<ds::Value>& shown, std::string_view field) const;
    // What to do about a text too long for its column (added to the message that says so).
    virtual QString tooLongAdvice(const std::string& /*field*/) const { return {}; }
    // The grid reads the table again (after an order change or a post).
    void reloadGrid();
    void closeEvent(QCloseEvent* e) override;

    QVBoxLayout* body() const { return body_; }

private:
    struct BoundEdit {
        DetailEdit spec;
        QWidget* widget;
    };
    void setEditing(bool on);
    void loadDetails();
    void storeDetails();
    void followGrid();
    // Makes the record of the grid's current row current; false when another
    // user deleted it: said (`what` failed) and the grid read again.
    bool goToShownRow(const QString& what);
    void stepRows(int by);
    void selectCurrentRow();
    QString fieldLabel(int field) const;
    // The current record as the grid shows it (empty when it shows none).
    const std::vector<ds::Value>& shownRecord() const;

    std::unique_ptr<ds::Dataset> set_;
    RecordGridModel* model_ = nullptr;
    QTableView* grid_ = nullptr;
    QVBoxLayout* body_ = nullptr;
    QFormLayout* details_ = nullptr;
    std::vector<BoundEdit> edits_;
    QPushButton* addButton_ = nullptr;
    QPushButton* editButton_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
    QPushButton* previousButton_ = nullptr;
    QPushButton* nextButton_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    bool editing_ = false;
    bool loading_ = false;
    QString editedName_;  // the record being edited, as named when the edit began
};

// Makes an edit force upper case as the user types.
void forceUpperCase(class QLineEdit* edit);

}  // namespace app
