/*
 * Keeps one users dataset, opened through the injected query function, and mirrors it in two
 * views: a read-only grid model on the browse tab, and bindings from form controls to field
 * indexes on the details tab. The first show opens the query, resolves each binding's column to a
 * field index and fills the grid. Grid selection and the navigation actions move the dataset
 * cursor, and showCurrent copies the current record into the controls. Add, Edit and Copy start a
 * row through beginEditing, which swaps the toolbars and locks the browse tab; Ok writes changed
 * controls back and posts, Cancel discards. When another user's change refuses one of ours, the
 * users are read again and the cursor returns to the same key where it still exists.
 */
#include "app/useraccess/user_access_window.h"

#include <optional>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "app/error_box.h"
#include "app/record_change.h"
#include "app/login/client_users_source.h"
#include "app/login/grid_columns_model.h"
#include "app/login/password_echo.h"
#include "platform/core/text.h"
#include "platform/ui/placement.h"
#include "platform/ui/prompts.h"
#include "app/login/upper_case_edit.h"
#include "session/my_globals.h"
#include "app/useraccess/user_columns.h"
#include "app/useraccess/user_rows.h"

namespace useraccess {

namespace {

// Zero-based index of the "Password" entry in the column list given to the grid model in buildUi;
// it must stay in step with that list's order.
constexpr int kPasswordGridColumn = 4;

// fromStdString reads the bytes as UTF-8.
QString qs(const std::string& s) { return QString::fromStdString(s); }

// The wait cursor is pushed on construction and popped on destruction, so it is restored even when
// the scope is left by an exception. Override cursors stack, so each nested BusyCursor restores
// one level.
struct BusyCursor {
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

// Builds widgets only; no data is read until the first show.
UserAccessWindow::UserAccessWindow(OpenUsersQuery openUsers, QWidget* parent)
    : QWidget(parent), openUsersQuery_(std::move(openUsers)) {
    setObjectName("UserAccess");
    setWindowTitle("User Access");
    buildUi();
}

UserAccessWindow::~UserAccessWindow() = default;

void UserAccessWindow::buildUi() {
    auto* top = new QVBoxLayout(this);

    mainBar_ = new QToolBar("Main", this);
    mainBar_->setObjectName("dxBarManager1Bar1");
    okBar_ = new QToolBar("Ok", this);
    okBar_->setObjectName("dxBarManager1Bar2");
    for (QToolBar* bar : {mainBar_, okBar_}) {
        bar->setMovable(false);
        bar->setFloatable(false);
        bar->setContextMenuPolicy(Qt::PreventContextMenu);
        top->addWidget(bar);
    }
    // Passing this as the connection context stops the lambda from running once the window is
    // destroyed.
    auto action = [this](QToolBar* bar, const char* text, const char* name, std::function<void()> run) {
        QAction* a = bar->addAction(text);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, std::move(run));
    };
    action(mainBar_, "Add", "dxBarButton1", [this] { addUser(); });
    action(mainBar_, "Edit", "dxBarButton2", [this] { editUser(); });
    action(mainBar_, "Delete", "dxBarButton3", [this] { deleteUser(); });
    action(mainBar_, "Copy", "dxBarButton4", [this] { copyUser(); });
    mainBar_->addSeparator();
    action(mainBar_, "First", "dxBarFirst", [this] { navigate([](ds::Dataset& d) { d.first(); }); });
    action(mainBar_, "Prior", "dxBarPrior", [this] { navigate([](ds::Dataset& d) { d.prior(); }); });
    action(mainBar_, "Next", "dxBarNext", [this] { navigate([](ds::Dataset& d) { d.next(); }); });
    action(mainBar_, "Last", "dxBarLast", [this] { navigate([](ds::Dataset& d) { d.last(); }); });
    action(okBar_, "Ok", "dxBarButton7", [this] { okEdit(); });
    action(okBar_, "Cancel", "dxBarButton8", [this] { cancelEdit(); });
    okBar_->hide();

    pages_ = new QTabWidget(this);
    pages_->setObjectName("RzPageControl1");
    auto* browse = new QWidget;
    browse->setObjectName("TabSheet1");
    auto* browseLayout = new QVBoxLayout(browse);
    grid_ = new QTableView(browse);
    grid_->setObjectName("cxGrid1DBTableView1");
    // The grid is read-only; all changes go through the details page.
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setSortingEnabled(false);
    grid_->verticalHeader()->hide();
    grid_->setWordWrap(false);
    grid_->horizontalHeader()->setStretchLastSection(true);
    // The position of each entry here fixes the grid column numbers, including
    // kPasswordGridColumn.
    gridModel_ = new login::GridColumnsModel({{"ID", "SID"},
                                              {"First Name", "FIRSTNAME"},
                                              {"Last Name", "LASTNAME"},
                                              {"Users Logon", "USERLOGON"},
                                              {"Password", "PASSWORD", true}},
                                             grid_);
    grid_->setModel(gridModel_);
    // Moves the dataset cursor with the grid selection; followGrid ignores it outside Browse, so
    // an open edit buffer is never left this way.
    connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { followGrid(); });
    browseLayout->addWidget(grid_);
    auto* reset = new QPushButton("Reset Password", browse);
    reset->setObjectName("Button1");
    connect(reset, &QPushButton::clicked, this, [this] { resetPassword(); });
    auto* resetRow = new QHBoxLayout;
    resetRow->addWidget(reset);
    resetRow->addStretch();
    browseLayout->addLayout(resetRow);
    pages_->addTab(browse, "Browse Users");

    detailsScroll_ = new QScrollArea;
    detailsScroll_->setWidgetResizable(true);
    detailsScroll_->setWidget(buildDetailsPage());
    pages_->addTab(detailsScroll_, "User Details");
    top->addWidget(pages_);
    resize(900, 640);
}

// Creates one control per text column, flag column and group box entry, each with a Binding whose
// field index stays -1 until openUsers resolves it. idEdit_, passwordEdit_ and passwordLabel_ are
// picked out by column name.
QWidget* UserAccessWindow::buildDetailsPage() {
    detailsPage_ = new QWidget;
    detailsPage_->setObjectName("TabSheet2");
    auto* layout = new QVBoxLayout(detailsPage_);
    auto* form = new QFormLayout;
    for (const auto& c : textColumns()) {
        auto* edit = new QLineEdit(detailsPage_);
        edit->setObjectName(QString("cxDBTextEdit_") + c.column);
        if (c.upperCase) login::forceUpperCase(edit);
        auto* label = new QLabel(c.label, detailsPage_);
        form->addRow(label, edit);
        bindings_.push_back({edit, c.column});
        if (std::string_view(c.column) == "SID") idEdit_ = edit;
        if (std::string_view(c.column) == "PASSWORD") {
            passwordEdit_ = edit;
            passwordLabel_ = label;
            login::echoStars(edit);
        }
    }
    for (const auto& f : flagColumns()) {
        auto* box = new QCheckBox(f.caption, detailsPage_);
        box->setObjectName(QString("cxDBCheckBox_") + f.column);
        form->addRow(box);
        bindings_.push_back({box, f.column});
    }
    layout->addLayout(form);

    auto* groupsGrid = new QGridLayout;
    int n = 0;
    // Groups go three to a row and their boxes two to a row: group n = 4 lands at row 1, column 1,
    // and box i = 3 at row 1, column 1.
    for (const auto& group : rightBoxGroups()) {
        auto* g = new QGroupBox(qs(group.label), detailsPage_);
        auto* boxes = new QGridLayout(g);
        int i = 0;
        for (const auto& b : group.boxes) {
            auto* box = new QCheckBox(qs(b.caption), g);
            box->setObjectName(qs("cxDBCheckBox_" + b.column));
            boxes->addWidget(box, i / 2, i % 2);
            bindings_.push_back({box, b.column});
            ++i;
        }
        groupsGrid->addWidget(g, n / 3, n % 3);
        ++n;
    }
    layout->addLayout(groupsGrid);
    layout->addStretch();
    return detailsPage_;
}

void UserAccessWindow::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Only the first show opens the users; later shows keep the current cursor and any edit in
    // progress.
    if (shown_) return;
    shown_ = true;
    openUsers();
}

void UserAccessWindow::openUsers() {
    try {
        BusyCursor busy;
        // The old dataset is released before the new one is opened, and a failed open also leaves
        // users_ null, so every later check sees "not open" rather than stale rows.
        users_.reset();
        users_ = openUsersQuery_(usersStatement(MyGlobals::AdminMode));
    } catch (const std::exception& e) {
        users_.reset();
        app::showFailure(this, "The users cannot be read", e);
    }
    // Every binding is resolved again here: with no dataset all get -1 and so stay disabled. A
    // text field's positive size becomes the edit's maximum length.
    for (Binding& b : bindings_) {
        b.field = users_ ? users_->fieldIndex(b.column) : -1;
        if (auto* edit = qobject_cast<QLineEdit*>(b.control); edit && b.field >= 0) {
            int size = users_->fieldDefs()[size_t(b.field)].size;
            if (size > 0) edit->setMaxLength(size);
        }
    }
    if (users_) users_->first();
    // Controls are enabled only while adding or editing.
    enableControls(false);
    // Outside admin mode the password is hidden in both the grid and the details page; the
    // statement itself also depends on AdminMode.
    if (!MyGlobals::AdminMode) {
        grid_->setColumnHidden(kPasswordGridColumn, true);
        passwordLabel_->hide();
        passwordEdit_->hide();
    }
    reloadGrid();
}

void UserAccessWindow::rereadUsers() {
    // The query holds its rows as read: open it again, staying on the same user where it is still there.
    const std::string key = users_ && users_->active() && !users_->isEmpty()
                                ? users_->fieldByName(kKeyColumn).asString()
                                : std::string();
    // openUsers leaves the cursor on the first record and fills the grid. With an empty key
    // (nothing open, or no rows) the cursor stays there; the grid is refilled again only when
    // locate moved it.
    openUsers();
    if (users_ && !key.empty() && users_->locate(kKeyColumn, core::Value(key))) reloadGrid();
}

void UserAccessWindow::enableControls(bool on) {
    // A control whose column USERS lacks stays disabled even while editing.
    for (const Binding& b : bindings_) b.control->setEnabled(on && b.field >= 0);
}

void UserAccessWindow::reloadGrid() {
    // The model may be given null when the users are not open.
    gridModel_->reset(users_.get());
    grid_->resizeColumnsToContents();
    // The row is selected only in Browse, and only if the model knows the record; otherwise no row
    // is selected.
    if (users_ && users_->active() && users_->state() == ds::Dataset::State::Browse) {
        int row = gridModel_->rowOfRecordId(users_->recordId());
        if (row >= 0) grid_->selectRow(row);
    }
    showCurrent();
}

void UserAccessWindow::followGrid() {
    if (!users_ || users_->state() != ds::Dataset::State::Browse) return;
    // Maps the selected grid row back to a record id.
    users_->gotoRecordId(gridModel_->recordIdOfRow(grid_->currentIndex().row()));
    showCurrent();
}

void UserAccessWindow::navigate(const std::function<void(ds::Dataset&)>& move) {
    if (!users_ || !users_->active() || users_->state() != ds::Dataset::State::Browse || users_->isEmpty()) return;
    move(*users_);
    // For example, Next on the last record sets eof; last() brings the cursor back to it, so the
    // details page still shows a record.
    if (users_->eof() || users_->bof()) {
        // Stay on the record at the end rather than on none.
        if (users_->eof()) users_->last();
        else users_->first();
    }
    int row = gridModel_->rowOfRecordId(users_->recordId());
    if (row >= 0) grid_->selectRow(row);
    showCurrent();
}

// The details page shows the current record (or the edit buffer while editing).
void UserAccessWindow::showCurrent() {
    // While adding to an empty dataset there is still an edit buffer to show, so only an empty
    // dataset in Browse blanks the controls.
    bool have = users_ && users_->active() && (users_->state() != ds::Dataset::State::Browse || !users_->isEmpty());
    for (const Binding& b : bindings_) {
        core::Value v = have && b.field >= 0 ? users_->value(b.field) : core::Value();
        if (auto* edit = qobject_cast<QLineEdit*>(b.control)) edit->setText(qs(v.toString()));
        if (auto* box = qobject_cast<QCheckBox*>(b.control)) box->setChecked(v.toBool());
    }
}

// Only what the user changed reaches the row, so a null stays null.
void UserAccessWindow::writeControls() {
    // Needs an open dataset in an edit state. okEdit calls it twice: before posting, and again
    // inside the retry passed to postEdit.
    for (const Binding& b : bindings_) {
        if (b.field < 0) continue;
        core::Value have = users_->value(b.field);
        if (auto* edit = qobject_cast<QLineEdit*>(b.control)) {
            std::string text = edit->text().toStdString();
            if (text != have.toString()) users_->setValue(b.field, text);
        }
        if (auto* box = qobject_cast<QCheckBox*>(b.control)) {
            if (box->isChecked() != have.toBool()) users_->setValue(b.field, box->isChecked());
        }
    }
}

bool UserAccessWindow::haveCurrentUser() {
    if (users_ && users_->active() && !users_->isEmpty()) return true;
    // The message tells an empty dataset apart from one that is not open.
    ui::showMessage(this, users_ && users_->active() ? "There is no user to work on." : "The users are not open.");
    return false;
}

void UserAccessWindow::switchToEditing(EditMode mode) {
    mainBar_->hide();
    okBar_->show();
    // Disabling the browse tab keeps the grid from being used to move the cursor during an edit.
    pages_->setTabEnabled(0, false);
    mode_ = mode;
    pages_->setCurrentIndex(1);
    idEdit_->setFocus();
}

// Leaves the dataset alone; callers post or cancel first.
void UserAccessWindow::switchBack() {
    enableControls(false);
    mainBar_->show();
    okBar_->hide();
    pages_->setTabEnabled(0, true);
    mode_ = EditMode::None;
    // The next user's details begin at the top, not where this edit scrolled to.
    detailsScroll_->verticalScrollBar()->setValue(0);
}

void UserAccessWindow::beginEditing(EditMode mode, const std::function<void(ds::Dataset&)>& start) {
    // Taken before start runs, so messages name the user as stored; empty for adds.
    editedUser_ = mode == EditMode::Editing ? currentUserName() : QString();
    std::optional<app::Failure> failure;
    {
        BusyCursor busy;
        try {
            start(*users_);
        } catch (const std::exception& e) {
            // Cancel returns the dataset to Browse after a refused start.
            users_->cancel();
            failure = app::describeFailure(
                mode == EditMode::Adding ? "A user cannot be added" : "The user cannot be edited", e);
        }
    }
    // The failure is described inside the busy scope but shown after it, so the wait cursor is
    // gone while the message box is up.
    if (failure) {
        app::showFailure(this, *failure);
        return;
    }
    switchToEditing(mode);
    enableControls(true);
    showCurrent();
}

void UserAccessWindow::addUser() {
    // Only the open dataset is checked, because a user can be added to an empty one.
    if (!users_ || !users_->active()) {
        ui::showMessage(this, "The users are not open.");
        return;
    }
    beginEditing(EditMode::Adding, [](ds::Dataset& users) { appendNewUser(users); });
}

void UserAccessWindow::editUser() {
    if (haveCurrentUser()) beginEditing(EditMode::Editing, [](ds::Dataset& users) { users.edit(); });
}

void UserAccessWindow::copyUser() {
    if (haveCurrentUser()) beginEditing(EditMode::Adding, [](ds::Dataset& users) { appendCopyOfCurrent(users); });
}

std::optional<std::vector<core::Value>> UserAccessWindow::storedUser() {
    // A blank or whitespace-only key gives nullopt, since no single row can be looked for.
    const std::string key = users_->fieldByName(kKeyColumn).asString();
    if (core::trimmed(key).empty()) return std::nullopt;
    std::string literal = "'";
    // Quotes are doubled for the SQL literal: key a'b becomes 'a''b' once the closing quote is
    // added.
    for (char c : key) literal += c == '\'' ? std::string("''") : std::string(1, c);
    BusyCursor busy;
    auto now = openUsersQuery_("SELECT * FROM USERS WHERE SGUID = " + literal + "'");
    std::vector<core::Value> row;
    // No stored row has the key any more: an empty vector, not nullopt.
    if (now->isEmpty()) return row;
    if (now->recordCount() > 1) return std::nullopt;  // the key names no one row: the post says so
    now->first();
    // Values follow the field order of users_, and a column missing from the fresh query gives an
    // empty value, so the vector lines up with the window's own row.
    for (const auto& def : users_->fieldDefs()) {
        const int i = now->fieldIndex(def.name);
        row.push_back(i >= 0 ? now->value(i) : core::Value());
    }
    return row;
}

QString UserAccessWindow::currentUserName() {
    // Each part is trimmed and joined with one space: FIRSTNAME " Ann " and an empty LASTNAME give
    // "the user Ann"; both empty give "this user".
    const int first = users_->fieldIndex("FIRSTNAME"), last = users_->fieldIndex("LASTNAME");
    QString name;
    for (int field : {first, last})
        if (field >= 0) {
            const QString part = qs(core::trimmed(users_->value(field).toString()));
            if (!part.isEmpty()) name += (name.isEmpty() ? "" : " ") + part;
        }
    return name.isEmpty() ? QString("this user") : "the user " + name;
}

QString UserAccessWindow::columnLabel(int field) const {
    // at throws on a field outside the definitions.
    const std::string& name = users_->fieldDefs().at(size_t(field)).name;
    for (const auto& c : textColumns())
        if (core::equalsNoCase(c.column, name)) return QString(c.label).remove(':');
    return qs(name);
}

void UserAccessWindow::okEdit() {
    if (mode_ == EditMode::None || !users_) return;
    bool unfilled = false;
    app::PostOutcome outcome = app::PostOutcome::Stored;
    std::optional<app::Failure> failure;
    QString savedNote;  // saved all the same, with what stands against it
    try {
        {
            BusyCursor busy;
            writeControls();
            // When prepareForPost reports unfilled fields nothing is posted, and the window stays
            // in editing.
            unfilled = !prepareForPost(*users_);
            // An add is posted directly; an edit goes through postEdit below.
            if (!unfilled && mode_ != EditMode::Editing) users_->post();
        }
        // An edit goes over the row as stored now, asking where another user changed what this one did.
        if (!unfilled && mode_ == EditMode::Editing)
            outcome = app::postEdit(
                this, *users_, [this](int field) { return columnLabel(field); },
                [this] {
                    writeControls();
                    if (auto now = storedUser()) users_->checkEdit(*now);
                },
                [this] { showCurrent(); }, editedUser_);
    } catch (const std::exception& e) {
        // An exception that madeAllTheSame accepts means the row was stored; its text is shown
        // only after switching back.
        if (app::madeAllTheSame(e)) savedNote = QString::fromUtf8(e.what());
        else failure = app::describeFailure("The user could not be saved", e);
    }
    if (outcome == app::PostOutcome::Gone) {
        // No Ok can store it: the grid shows who is stored now.
        users_->cancel();
        switchBack();
        rereadUsers();
        return;
    }
    // Any outcome other than Stored or Gone also keeps the edit open with what was typed.
    if (unfilled || failure || outcome != app::PostOutcome::Stored) {
        showCurrent();
        if (failure) app::showFailure(this, *failure);
        else if (unfilled) ui::showMessage(this, "Please Fill In Fields!");
        return;  // stays in editing with what was typed
    }
    switchBack();
    reloadGrid();
    if (!savedNote.isEmpty()) ui::showMessage(this, savedNote);
}

void UserAccessWindow::cancelEdit() {
    BusyCursor busy;
    // users_ may be null here when the open failed.
    if (users_) users_->cancel();
    switchBack();
    reloadGrid();
}

void UserAccessWindow::deleteUser() {
    if (!haveCurrentUser()) return;
    if (!ui::askYesNo(this, "Delete User", "Delete This User?")) return;
    bool deleted = false;
    try {
        std::vector<core::Value> shown;
        // A snapshot of the values shown, which removeShown can compare with the row as stored.
        for (int i = 0; i < users_->fieldCount(); ++i) shown.push_back(users_->value(i));
        deleted = app::removeShown(
            this, *users_, shown, [this](int field) { return columnLabel(field); },
            [this, &shown] { return storedUser().value_or(shown); }, currentUserName());
    } catch (const std::exception& e) {
        app::showFailure(this, "The user could not be deleted", e);
    }
    // After a refusal the grid shows the users as stored now.
    if (deleted)
        reloadGrid();
    else
        rereadUsers();
}

void UserAccessWindow::resetPassword() {
    if (!haveCurrentUser()) return;
    // Joined without trimming, unlike currentUserName.
    QString who = qs(users_->fieldByName("FIRSTNAME").asString() + " " + users_->fieldByName("LASTNAME").asString());
    if (!ui::askYesNo(this, "Reset Password", "Reset Password For " + who)) return;
    // Said as Edit and Delete say it when another user deleted the row meanwhile,
    // also where that came between this look and the reset.
    const auto gone = [this] {
        const auto now = storedUser();
        // True only for an empty row, meaning no row has the key any more; nullopt or a found row
        // both count as still there.
        if (!now || !now->empty()) return false;
        app::tellGone(this, "The password was not reset", *users_, currentUserName());
        rereadUsers();
        return true;
    };
    std::string password, savedNote;
    try {
        // Checked first, so a row deleted before the reset is reported as gone rather than as a
        // failed reset.
        if (gone()) return;
        password = useraccess::resetPassword(*users_, &savedNote);
    } catch (const std::exception& e) {
        bool told = false;
        try {
            // An exception from this second check is swallowed, so the original failure is the one
            // shown.
            told = gone();
        } catch (const std::exception&) {
        }
        if (!told) app::showFailure(this, "The password could not be reset", e);
        return;
    }
    // Refreshes the grid so it shows the stored password state.
    reloadGrid();
    // The message carries the new password, followed by any note from the reset.
    ui::showMessage(this, "Password Reset To " + qs(password) + (savedNote.empty() ? QString() : "\n\n" + qs(savedNote)));
}

UserAccessWindow* openUserAccess(QMdiArea* area, OpenUsersQuery openUsers) {
    auto* window = new UserAccessWindow(std::move(openUsers));
    QMdiSubWindow* sub = area->addSubWindow(window);
    // The sub-window deletes itself on close, and the window, as its child, goes with it.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->resize(900, 640);
    // Showing the window is what first opens the users, through showEvent.
    window->show();
    ui::placeSubWindow(sub);
    return window;
}

// Uses login::openUsersForEditing as the query function.
UserAccessWindow* openUserAccess(QMdiArea* area) { return openUserAccess(area, login::openUsersForEditing); }

}  // namespace useraccess
