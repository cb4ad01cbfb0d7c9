/*
 * Builds and drives the login dialog: a credentials box over the catalogue grid, an entry editor
 * that swaps places with it for adding, editing and copying rows, and Log In/Cancel. The catalogue
 * is opened on the first show. The grid model is a snapshot that is reset after every change, and
 * grid rows map to record ids so the catalogue's current record follows the selection. Each press
 * goes to the LoginController, and the Outcome it returns picks the message. Every way of closing
 * the dialog passes through done().
 */
#include "app/login/login_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "app/error_box.h"
#include "app/record_change.h"
#include "app/login/catalogue_grid.h"
#include "app/login/connection_catalogue.h"
#include "app/login/grid_columns_model.h"
#include "app/login/password_echo.h"
#include "platform/ui/prompts.h"
#include "app/login/upper_case_edit.h"
#include "session/my_globals.h"
#include "platform/core/text.h"

namespace login {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Grid columns in display order. Columns 0 and 1, Code and Application Name, are the only ones a
// header click can make the search column.
std::vector<GridColumn> catalogueColumns() {
    return {{"Code", "DATABASE"},    {"Application Name", "ALIASNAME"}, {"Connection", "CONNECTIONTYPE"},
            {"IP Address", "IP"},    {"Port", "PORT"},                  {"Comment", "COMMENT"},
            {"ALIASPATH", "ALIASPATH"}};
}

// The fields as the entry editor labels them (the grid's headers otherwise).
QString entryLabel(const std::string& field) {
    static const std::pair<const char*, const char*> labels[] = {
        {"DATABASE", "Code"}, {"ALIASNAME", "Application Name"}, {"CONNECTIONTYPE", "Connection Type"},
        {"TRANSPORT", "Transport Type"}, {"IP", "IP Address"}, {"PORT", "Port"}, {"COMMENT", "Comment"}};
    for (const auto& [name, label] : labels)
        if (core::equalsNoCase(field, name)) return label;
    // A field with no entry in the table, such as ALIASPATH or proxy, is labelled by its own name.
    return QString::fromStdString(field);
}

QPushButton* button(const QString& text, const char* name, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

QLineEdit* lineEdit(const char* name, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

// Editable, so a value outside the listed items, such as a connection type other than "Remote",
// can be typed and kept.
QComboBox* comboBox(const char* name, const QStringList& items, QWidget* parent) {
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->setEditable(true);
    c->addItems(items);
    return c;
}

// Hourglass while a press works; restored on every way out.
struct BusyCursor {
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

// The controller works through the users source that the services carry. The catalogue is not
// opened here but on the first show.
LoginDialog::LoginDialog(LoginServices services, QWidget* parent)
    : QDialog(parent), services_(std::move(services)), controller_(*services_.users, services_.service) {
    setObjectName("Login");
    setWindowTitle("Login");
    // The customised flags keep a title and a close box but no minimise or maximise buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    buildUi();
}

LoginDialog::~LoginDialog() = default;

void LoginDialog::buildUi() {
    auto* top = new QVBoxLayout(this);

    auto* heading = new QHBoxLayout;
    auto* brand = new QLabel("ORVCR", this);
    brand->setObjectName("cxLabel4");
    QFont big = brand->font();
    big.setPointSize(big.pointSize() + 8);
    big.setBold(true);
    brand->setFont(big);
    auto* title = new QLabel("Log In", this);
    title->setObjectName("cxLabel1");
    QFont mid = title->font();
    mid.setPointSize(mid.pointSize() + 4);
    title->setFont(mid);
    heading->addWidget(brand);
    heading->addStretch();
    heading->addWidget(title);
    top->addLayout(heading);

    loginGroup_ = new QGroupBox(this);
    loginGroup_->setObjectName("cxGroupBox1");
    auto* loginLayout = new QVBoxLayout(loginGroup_);
    auto* credentials = new QFormLayout;
    userEdit_ = lineEdit("cxTextEdit1", loginGroup_);
    passwordEdit_ = lineEdit("cxTextEdit2", loginGroup_);
    echoStars(passwordEdit_);
    forceUpperCase(userEdit_);
    forceUpperCase(passwordEdit_);
    credentials->addRow("User Name:", userEdit_);
    credentials->addRow("Password:", passwordEdit_);
    loginLayout->addLayout(credentials);
    // Stays empty until the controller reports the last counted try.
    lastTryLabel_ = new QLabel(loginGroup_);
    lastTryLabel_->setObjectName("cxLabel3");
    lastTryLabel_->setStyleSheet("color: red;");
    loginLayout->addWidget(lastTryLabel_);

    grid_ = new CatalogueGrid(loginGroup_);
    grid_->setObjectName("cxGrid1DBTableView1");
    gridModel_ = new GridColumnsModel(catalogueColumns(), grid_);
    grid_->setModel(gridModel_);
    loginLayout->addWidget(grid_);
    // A double-click acts as Log In on the catalogue's current record, which followGrid has
    // already moved to the clicked row.
    connect(grid_, &QAbstractItemView::doubleClicked, this, [this] { logIn(); });
    // Each change of the grid's current row moves the catalogue to that row's record, so Log In,
    // Edit, Copy and Delete act on the selected row.
    connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { followGrid(); });
    connect(grid_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        // Only Code and Application Name can become the type-ahead column; clicks on other headers
        // leave the search column unchanged.
        if (column == 0 || column == 1) grid_->setSearchColumn(column);
    });

    auto* catalogueButtons = new QHBoxLayout;
    addButton_ = button("Add", "cxButton5", loginGroup_);
    editButton_ = button("Edit", "cxButton7", loginGroup_);
    copyButton_ = button("Copy", "cxButton8", loginGroup_);
    deleteButton_ = button("Delete", "cxButton6", loginGroup_);
    pictureButton_ = button(QString(), "cxButton9", loginGroup_);
    pictureButton_->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    pictureButton_->setFixedSize(24, 24);
    // The catalogue buttons start hidden and never take Enter, which stays with Log In as the
    // default button.
    for (QPushButton* b : {addButton_, editButton_, copyButton_, deleteButton_}) {
        b->setAutoDefault(false);
        b->hide();
        catalogueButtons->addWidget(b);
    }
    pictureButton_->setAutoDefault(false);
    catalogueButtons->addStretch();
    catalogueButtons->addWidget(pictureButton_);
    loginLayout->addLayout(catalogueButtons);
    connect(addButton_, &QPushButton::clicked, this, [this] { addEntry(); });
    connect(editButton_, &QPushButton::clicked, this, [this] { editEntry(); });
    connect(copyButton_, &QPushButton::clicked, this, [this] { copyEntry(); });
    connect(deleteButton_, &QPushButton::clicked, this, [this] { deleteEntry(); });
    connect(pictureButton_, &QPushButton::clicked, this, [this] { toggleCatalogueButtons(); });
    top->addWidget(loginGroup_);

    entryGroup_ = new QGroupBox(this);
    entryGroup_->setObjectName("cxGroupBox2");
    auto* entryLayout = new QFormLayout(entryGroup_);
    codeEdit_ = lineEdit("cxDBTextEdit1", entryGroup_);
    forceUpperCase(codeEdit_);
    appNameEdit_ = lineEdit("cxDBTextEdit2", entryGroup_);
    connectionTypeBox_ = comboBox("cxDBComboBox1", {"Remote"}, entryGroup_);
    transportBox_ = comboBox("cxDBComboBox2", {"STANDARD", "HTTP"}, entryGroup_);
    ipEdit_ = lineEdit("cxDBTextEdit3", entryGroup_);
    portEdit_ = lineEdit("cxDBTextEdit4", entryGroup_);
    // The validator limits typing to 0–65535, and writeEntryEditor checks the range again before
    // storing.
    portEdit_->setValidator(new QIntValidator(0, 65535, portEdit_));
    entryLayout->addRow("Code:", codeEdit_);
    entryLayout->addRow("Application Name:", appNameEdit_);
    entryLayout->addRow("Connection Type:", connectionTypeBox_);
    entryLayout->addRow("Transport Type:", transportBox_);
    entryLayout->addRow("IP Address:", ipEdit_);
    entryLayout->addRow("Port:", portEdit_);
    auto* entryButtons = new QHBoxLayout;
    auto* ok = button("OK", "cxButton3", entryGroup_);
    auto* cancel = button("Cancel", "cxButton4", entryGroup_);
    ok->setAutoDefault(false);
    cancel->setAutoDefault(false);
    entryButtons->addStretch();
    entryButtons->addWidget(ok);
    entryButtons->addWidget(cancel);
    entryLayout->addRow(entryButtons);
    connect(ok, &QPushButton::clicked, this, [this] { postEntry(); });
    connect(cancel, &QPushButton::clicked, this, [this] { cancelEntry(); });
    // The entry editor starts hidden; showEntryEditor swaps it with the login group.
    entryGroup_->hide();
    top->addWidget(entryGroup_);

    auto* dialogButtons = new QHBoxLayout;
    logInButton_ = button("Log In", "cxButton1", this);
    // As the default button, Log In is what Enter in either credential edit presses.
    logInButton_->setDefault(true);
    cancelButton_ = button("Cancel", "cxButton2", this);
    cancelButton_->setAutoDefault(false);
    dialogButtons->addStretch();
    dialogButtons->addWidget(logInButton_);
    dialogButtons->addWidget(cancelButton_);
    top->addLayout(dialogButtons);
    connect(logInButton_, &QPushButton::clicked, this, [this] { logIn(); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { reject(); });
    resize(640, 480);
}

void LoginDialog::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Only the first show opens the catalogue and resets the attempt counter; later shows keep
    // both.
    if (prepared_) return;
    prepared_ = true;
    prepareCatalogue();
}

void LoginDialog::prepareCatalogue() {
    controller_.start();
    try {
        catalogue_ = services_.openCatalogue();
    } catch (const std::exception& e) {
        // Without its catalogue no login can be made: the login ends (and the program with it).
        catalogue_.reset();
        // CatalogueMissing already carries the whole explanation, so only other errors get the
        // "cannot be opened" lead-in.
        const bool missing = dynamic_cast<const CatalogueMissing*>(&e) != nullptr;
        ui::showMessage(this, (missing ? QString() : QStringLiteral("The connection catalogue cannot be opened:\n")) +
                                  QString::fromUtf8(e.what()) + QStringLiteral("\n\nThe program ends now."));
        // Queued so that the dialog closes after showEvent has returned.
        QMetaObject::invokeMethod(this, [this] { reject(); }, Qt::QueuedConnection);
        return;
    }
    // An empty catalogue shows all four catalogue buttons at once so a first connection can be
    // added. A non-empty one leaves them behind the picture button.
    if (catalogue_ && catalogue_->isEmpty())
        for (QPushButton* b : {addButton_, deleteButton_, editButton_, copyButton_}) b->show();
    if (catalogue_) catalogue_->first();
    reloadGrid();
    userEdit_->setFocus();
}

void LoginDialog::showStored(bool stayOnRow) {
    if (catalogue_ && catalogue_->active() && catalogue_->state() == ds::Dataset::State::Browse) {
        // The catalogue holds its rows as read at open: another copy's changes show once it is read again.
        const int64_t here = stayOnRow ? catalogue_->recordId() : 0;
        try {
            catalogue_->close();
            catalogue_->open();
            if (!catalogue_->gotoRecordId(here)) catalogue_->first();
        } catch (const std::exception& e) {
            // A failed reread is reported, and the grid is still rebuilt from whatever the
            // catalogue then holds; a closed catalogue gives an empty grid.
            ui::showMessage(this, "The connection catalogue cannot be read again:\n" + QString::fromUtf8(e.what()));
        }
    }
    reloadGrid();
}

// Names the current row for messages: its trimmed application name, else its trimmed code, else a
// generic phrase. For example, name "" and code "HQ" give "the connection with the code HQ".
QString LoginDialog::connectionName() {
    const std::string name = core::trimmed(catalogue_->fieldByName("ALIASNAME").asString());
    if (!name.empty()) return "the connection \"" + qs(name) + "\"";
    const std::string code = core::trimmed(catalogue_->fieldByName("DATABASE").asString());
    return code.empty() ? QString("this connection") : "the connection with the code " + qs(code);
}

// Positions of DATABASE and ALIASNAME, handed to app::postEdit and app::removeShown together with
// connectionName().
std::vector<int> LoginDialog::identityFields() const {
    return {catalogue_->fieldIndex("DATABASE"), catalogue_->fieldIndex("ALIASNAME")};
}

void LoginDialog::reloadGrid() {
    gridModel_->reset(catalogue_.get());
    grid_->resizeColumnsToContents();
    if (!catalogue_ || !catalogue_->active()) return;
    // selectRow fires currentRowChanged, and followGrid then goes to the same record, so the
    // catalogue stays where it was. A record missing from the snapshot leaves the grid with no
    // selection.
    int row = gridModel_->rowOfRecordId(catalogue_->recordId());
    if (row >= 0) grid_->selectRow(row);
}

void LoginDialog::followGrid() {
    // Ignored while a record is being added or edited, so a grid click cannot move the catalogue
    // off the pending record.
    if (!catalogue_ || catalogue_->state() != ds::Dataset::State::Browse) return;
    catalogue_->gotoRecordId(gridModel_->recordIdOfRow(grid_->currentIndex().row()));
}

void LoginDialog::logIn() {
    // Log In is refused while the entry editor is open, since the catalogue may hold a record that
    // is not yet posted.
    if (!entryGroup_->isHidden()) return;
    // An empty list is read again first. If other copies have added rows, the press stops so the
    // user can pick one.
    if (showsRowsAddedMeanwhile("Log In", "to log in through")) return;
    // Still empty, the press goes on with an empty row, as it always did.
    const bool noConnection = catalogue_ && catalogue_->active() && catalogue_->isEmpty();
    TConnectionEntry row;
    try {
        if (catalogue_) row = currentEntry(*catalogue_);
    } catch (const std::exception& e) {
        ui::showMessage(this, "The connection catalogue cannot be read:\n" + QString::fromUtf8(e.what()));
        return;
    }
    LoginController::Outcome out;
    {
        // BusyCursor lives only for the press, so the wait cursor is gone before any message box
        // below opens.
        BusyCursor busy;
        // Both texts are upper-cased before the check, as the edits themselves also force.
        out = controller_.press(row, core::toUpper(userEdit_->text().toStdString()),
                                core::toUpper(passwordEdit_->text().toStdString()));
    }
    switch (out.kind) {
        case LoginController::Outcome::LoggedIn: accept(); return;
        case LoginController::Outcome::Closing: reject(); return;
        case LoginController::Outcome::ProblemConnecting:
            // An empty row names no database of the user's: what it did not find is not told.
            if (noConnection)
                ui::showError(this, "Problem Connecting...\n\nThe list of connections is empty: add a connection "
                                    "with Add and log in through it.");
            else
                ui::showError(this, "Problem Connecting...\n\n" + QString::fromUtf8(out.detail.c_str()),
                              QString::fromStdString(out.statement));
            return;
        case LoginController::Outcome::UnusableUsers:
            ui::showError(this,
                          "The USERS table of this database cannot be used to log in:\n" +
                              QString::fromUtf8(out.detail.c_str()),
                          QString::fromStdString(out.statement));
            return;
        case LoginController::Outcome::WrongCredentials:
            userEdit_->clear();
            passwordEdit_->clear();
            // lastTry is true only when this press raised the count to kCheckedAttempts.
            if (out.lastTry) lastTryLabel_->setText("Last Try...");
            userEdit_->setFocus();
            return;
    }
}

void LoginDialog::done(int result) {
    // Any close other than acceptance, including Escape and the title bar's close box (both go
    // through reject()), leaves the session logged out.
    if (result != QDialog::Accepted) MyGlobals::LoggedIn = false;
    // On every way the dialog ends, an edit left open in the entry editor is dropped and USERS is
    // closed.
    if (catalogue_ && catalogue_->active()) catalogue_->cancel();
    services_.users->closeUsers();
    QDialog::done(result);
}

void LoginDialog::toggleCatalogueButtons() {
    // The picture button toggles. When Add is visible all four buttons hide; otherwise only Edit
    // comes back, and Add, Copy and Delete show again only through prepareCatalogue on an empty
    // list.
    if (!addButton_->isHidden()) {
        for (QPushButton* b : {addButton_, deleteButton_, editButton_, copyButton_}) b->hide();
    } else {
        editButton_->show();
    }
}

// Runs start on the catalogue (an append or an edit), then swaps in the editor filled from that
// record. If start throws, whatever it began is cancelled so the catalogue returns to browsing.
bool LoginDialog::beginEntryEdit(const std::function<void(ds::Dataset&)>& start) {
    if (!catalogue_) {
        ui::showMessage(this, "The connection catalogue is not open.");
        return false;
    }
    try {
        start(*catalogue_);
    } catch (const std::exception& e) {
        catalogue_->cancel();
        ui::showMessage(this, QString::fromUtf8(e.what()));
        return false;
    }
    showEntryEditor(true);
    fillEntryEditor();
    codeEdit_->setFocus();
    return true;
}

void LoginDialog::addEntry() {
    // A new row starts as a Remote, STANDARD connection on port 80; the code and the name are left
    // for the user.
    beginEntryEdit([](ds::Dataset& c) {
        c.append();
        c.fieldByName("CONNECTIONTYPE").setValue("Remote");
        c.fieldByName("TRANSPORT").setValue("STANDARD");
        c.fieldByName("PORT").setValue(80);
    });
}

bool LoginDialog::showsRowsAddedMeanwhile(const QString& action, const QString& purpose) {
    if (!catalogue_ || !catalogue_->active() || !catalogue_->isEmpty()) return false;
    // Another copy may have added rows since the list was read: it shows them
    // now, and the user picks the one to act on.
    showStored(false);
    if (catalogue_->isEmpty()) return false;
    ui::showMessage(this, "Another user has added to the list of connections since it was shown; it shows them "
                          "now. Select the connection " +
                              purpose + " and press " + action + " again.");
    return true;
}

bool LoginDialog::rowToActOn(const QString& action) {
    if (!catalogue_ || !catalogue_->active() || !catalogue_->isEmpty()) return true;
    if (showsRowsAddedMeanwhile(action, "to " + action.toLower())) return false;
    ui::showMessage(this, "There is no connection to " + action.toLower() + ": the list is empty.");
    return false;
}

void LoginDialog::editEntry() {
    // On an empty list, Edit either shows rows other copies have added or says there is nothing to
    // edit.
    if (!rowToActOn("Edit")) return;
    // Taken before edit() so that messages at OK name the row as it was shown, not as it was
    // typed.
    if (catalogue_ && catalogue_->active() && !catalogue_->isEmpty()) editedName_ = connectionName();
    // Checked whole at OK: a row id another copy's insert took again is told apart by what the row showed.
    beginEntryEdit([](ds::Dataset& c) {
        // A snapshot of every field at the moment editing starts.
        std::vector<core::Value> shown;
        for (int i = 0; i < c.fieldCount(); ++i) shown.push_back(c.value(i));
        c.edit(std::move(shown), ds::Dataset::EditCheck::EveryField);
    });
}

void LoginDialog::copyEntry() {
    beginEntryEdit([](ds::Dataset& c) {
        TConnectionEntry from = currentEntry(c);
        // hasRow is false when the list is empty or PORT is null; PORT is then left unset on the
        // copy instead of taking from.port. The code and application name are never copied, so the
        // copy must be given its own.
        bool hasRow = !c.isEmpty() && !c.fieldByName("PORT").isNull();
        c.append();
        c.fieldByName("IP").setValue(from.ip);
        if (hasRow) c.fieldByName("PORT").setValue(from.port);
        c.fieldByName("CONNECTIONTYPE").setValue(from.connectionType);
        c.fieldByName("TRANSPORT").setValue(from.transport);
    });
}

void LoginDialog::deleteEntry() {
    if (!catalogue_ || !rowToActOn("Delete") || catalogue_->isEmpty()) return;
    if (!ui::askYesNo(this, "Delete Code", "Delete This Code?")) return;
    try {
        // Not when another user changed the row since it was shown, or gave its row id to another.
        std::vector<core::Value> shown;
        // The values as shown go to app::removeShown, with a label callback for the fields and the
        // row's name for its messages.
        for (int i = 0; i < catalogue_->fieldCount(); ++i) shown.push_back(catalogue_->value(i));
        app::removeShown(
            this, *catalogue_, std::move(shown),
            [this](int field) { return entryLabel(catalogue_->fieldDefs().at(size_t(field)).name); }, {},
            connectionName(), identityFields());
    } catch (const std::exception& e) {
        ui::showMessage(this, QString::fromUtf8(e.what()));
    }
    // The grid is read again whatever removeShown did or threw.
    showStored();
}

void LoginDialog::postEntry() {
    if (!catalogue_) return;
    try {
        // An edited row goes through app::postEdit, with callbacks to write the editor into the
        // record and to refill the editor. An appended row is written and posted directly.
        if (catalogue_->state() == ds::Dataset::State::Edit) {
            const app::PostOutcome outcome = app::postEdit(
                this, *catalogue_,
                [this](int field) { return entryLabel(catalogue_->fieldDefs().at(size_t(field)).name); },
                [this] { writeEntryEditor(); }, [this] { fillEntryEditor(); }, editedName_, identityFields());
            if (outcome == app::PostOutcome::NotStored) return;  // back to editing with what was typed
            if (outcome == app::PostOutcome::Gone) {
                // No OK can store it: the list shows what is stored, from its first row, not
                // on the connection that took the row id.
                catalogue_->cancel();
                showEntryEditor(false);
                showStored(false);
                return;
            }
        } else {
            writeEntryEditor();
            catalogue_->post();
        }
    } catch (const std::exception& e) {
        ui::showMessage(this, QString::fromUtf8(e.what()));
        // Only an error that app::madeAllTheSame recognises closes the editor; any other keeps it
        // open with the typed text.
        if (!app::madeAllTheSame(e)) return;  // stays in editing with what was typed
    }
    showEntryEditor(false);
    showStored();
}

void LoginDialog::cancelEntry() {
    // Drops an appended record and an edited one alike.
    if (catalogue_) catalogue_->cancel();
    showEntryEditor(false);
    showStored();
}

void LoginDialog::showEntryEditor(bool editing) {
    // The part going away hides first: shown together for a moment, both would
    // grow the dialog to hold them, and it would stay that size.
    QWidget* going = editing ? static_cast<QWidget*>(loginGroup_) : entryGroup_;
    going->hide();
    logInButton_->setVisible(!editing);
    cancelButton_->setVisible(!editing);
    (editing ? static_cast<QWidget*>(entryGroup_) : loginGroup_)->show();
}

void LoginDialog::fillEntryEditor() {
    ds::Dataset& c = *catalogue_;
    codeEdit_->setText(qs(c.fieldByName("DATABASE").asString()));
    appNameEdit_->setText(qs(c.fieldByName("ALIASNAME").asString()));
    connectionTypeBox_->setEditText(qs(c.fieldByName("CONNECTIONTYPE").asString()));
    transportBox_->setEditText(qs(c.fieldByName("TRANSPORT").asString()));
    ipEdit_->setText(qs(c.fieldByName("IP").asString()));
    ds::Field port = c.fieldByName("PORT");
    // A null PORT shows as an empty edit, which writeEntryEditor turns back into a null value.
    portEdit_->setText(port.isNull() ? QString() : QString::number(port.asInteger()));
}

void LoginDialog::writeEntryEditor() {
    ds::Dataset& c = *catalogue_;
    QString portText = portEdit_->text().trimmed();
    core::Value port;
    // An empty port stores a null value. Text that is not a whole number from 0 to 65535 throws
    // before any field is written, so the record keeps its values: "70000" throws, while " 8080 "
    // stores 8080.
    if (!portText.isEmpty()) {
        bool ok = false;
        int p = portText.toInt(&ok);
        if (!ok || p < 0 || p > 65535) throw ds::DatasetError("The port must be a whole number from 0 to 65535");
        port = p;
    }
    // The code is stored upper-cased; the application name, connection type, transport and IP are
    // stored as typed.
    c.fieldByName("DATABASE").setValue(core::toUpper(codeEdit_->text().toStdString()));
    c.fieldByName("ALIASNAME").setValue(appNameEdit_->text().toStdString());
    c.fieldByName("CONNECTIONTYPE").setValue(connectionTypeBox_->currentText().toStdString());
    c.fieldByName("TRANSPORT").setValue(transportBox_->currentText().toStdString());
    c.fieldByName("IP").setValue(ipEdit_->text().toStdString());
    c.fieldByName("PORT").setValue(port);
}

}  // namespace login
