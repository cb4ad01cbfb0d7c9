/*
 * Builds a report-options dialog from a FormDesign: a title, the hotel grid with its check list
 * and buttons, and a tab widget whose pages are laid out from the design's control tables. Each
 * named control is registered in controls_, and the typed look-ups throw when a name is missing or
 * of another kind. The show handler applies the layout rules for the unit's report code before
 * loading the catalogue. OK runs the report with the form's controls disabled, while Cancel, the
 * window's close button and endSession decide when QDialog::done is called, guarded by ended_,
 * running_ and keepOpen_.
 */
#include "reports/frame/report_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <optional>
#include <stdexcept>

#include "session/my_globals.h"
#include "platform/ui/prompts.h"
#include "platform/core/clock.h"
#include "platform/core/heartbeat.h"
#include "platform/dataset/dataset_model.h"
#include "reports/frame/catalogue.h"
#include "reports/frame/check_list.h"
#include "reports/frame/date_edit.h"
#include "reports/frame/hotel_grid.h"
#include "reports/frame/screen.h"

namespace reports {

namespace {

// Typed text is upper-cased as the user types it.
void forceUpperCase(QLineEdit* e) {
    // textEdited fires only for user edits, not for setText, so the lambda does not re-enter
    // itself; the early return skips text that is already upper case, and the cursor is restored
    // because setText moves it to the end.
    QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString& t) {
        QString up = t.toUpper();
        if (up == t) return;
        int pos = e->cursorPosition();
        e->setText(up);
        e->setCursorPosition(pos);
    });
}

// The caption beside the progress label of a report's tab.
const QString kProgressCaption = QStringLiteral("Processing:");

// The scroll area of the tab a control sits on.
QScrollArea* scrollAreaOf(QWidget* w) {
    // The first enclosing QScrollArea wins; a control outside the tabs, such as the hotel grid,
    // gets null and is never scrolled.
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(p)) return area;
    return nullptr;
}

// Where the next control of a container goes.
struct Placement {
    QGridLayout* grid = nullptr;
    // Starting at -1 lets the first control's row step land on row 0.
    int row = -1;
    int column = 0;
};

}  // namespace

// The unit is held by reference and must outlive the form; design_.tabs and design_.layout are
// only pointed to. Every control exists once the constructor returns.
ReportForm::ReportForm(const FormDesign& design, UnitState& unit) : design_(design), unit_(unit) {
    setObjectName(QString::fromStdString(design_.className));
    setWindowTitle(QString::fromStdString(design_.caption));
    buildForm();
}

// Members such as memTables_ are destroyed before the QDialog base deletes the child views and
// their models, so each model is detached first and never touches a freed table.
ReportForm::~ReportForm() {
    // The grids' models let go of the form's tables before these go.
    for (auto& [name, w] : controls_)
        if (auto* view = dynamic_cast<QTableView*>(w))
            if (auto* model = dynamic_cast<ds::DatasetModel*>(view->model())) model->setDataset(nullptr);
}

// --- building

void ReportForm::buildForm() {
    auto* outer = new QVBoxLayout(this);
    title_ = new QLabel(QStringLiteral("Sales Call Statistics Report"), this);
    title_->setObjectName(QStringLiteral("Label2"));
    QFont big = title_->font();
    big.setPointSize(big.pointSize() + 4);
    big.setBold(true);
    title_->setFont(big);
    outer->addWidget(title_);
    // Registered so control("Label2") finds it and enableForRun leaves it enabled as a label.
    controls_["Label2"] = title_;

    auto* body = new QHBoxLayout;
    outer->addLayout(body, 1);

    // Left: the hotels.
    auto* left = new QVBoxLayout;
    // The left column has stretch 1 and the tab widget stretch 2, giving the options about two
    // thirds of the width.
    body->addLayout(left, 1);
    auto* hotels = new QLabel(QStringLiteral("Hotels"), this);
    hotels->setObjectName(QString::fromStdString(design_.hotelsLabel));
    controls_[design_.hotelsLabel] = hotels;
    left->addWidget(hotels);
    grid_ = new HotelGrid(design_.locCodeWidth, design_.withIpAddress, this);
    controls_["cxGrid1"] = grid_;
    left->addWidget(grid_, 1);
    hotelLines_ = new CheckList(this);
    hotelLines_->setObjectName(QStringLiteral("RzCheckList1"));
    hotelLines_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    hotelLines_->setMaximumHeight(80);
    controls_["RzCheckList1"] = hotelLines_;
    left->addWidget(hotelLines_);
    auto* hotelButtons = new QHBoxLayout;
    left->addLayout(hotelButtons);
    // Captures by reference are used only while buildForm runs; the connection calls the member
    // handler on this. Without autoDefault, Enter does not press these buttons.
    auto addButton = [&](const char* name, const char* caption, void (ReportForm::*handler)()) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromUtf8(name));
        b->setAutoDefault(false);
        controls_[name] = b;
        hotelButtons->addWidget(b);
        QObject::connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
        return b;
    };
    addButton("Button1", "Check All", &ReportForm::checkAll);
    addButton("Button2", "Un-Check All", &ReportForm::uncheckAll);
    // Without the design flag there is no Button4, and button("Button4") throws.
    if (design_.withSortButton) addButton("Button4", "Sort", &ReportForm::sortCheckList);

    // Right: the options.
    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("RzPageControl1"));
    controls_["RzPageControl1"] = pages_;
    body->addWidget(pages_, 2);
    // Tabs are added in table order, so tab indices follow design_.tabs.
    for (const auto& tab : *design_.tabs) buildTab(tab);
    // designPage must name a tab built above, or tabIndex throws out of the constructor.
    pages_->setCurrentIndex(tabIndex(design_.designPage));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    outer->addLayout(buttons);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("BitBtn1"));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("BitBtn2"));
    controls_["BitBtn1"] = ok;
    controls_["BitBtn2"] = cancel;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    QObject::connect(ok, &QPushButton::clicked, this, [this] { pressOk(); });
    QObject::connect(cancel, &QPushButton::clicked, this, [this] { pressCancel(); });
    resize(1100, 700);
}

void ReportForm::buildTab(const TabDef& tab) {
    auto* page = new QWidget;
    page->setObjectName(QString::fromStdString(tab.name));
    controls_[tab.name] = page;
    auto* pageLayout = new QVBoxLayout(page);
    auto* scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    pageLayout->addWidget(scroll);
    auto* content = new QWidget;
    scroll->setWidget(content);

    // Maps a container name to its grid and cursor; "" is the page's content. A control can only
    // name a group box that came before it in tab.controls.
    std::map<std::string, Placement> places;
    places[""].grid = new QGridLayout(content);
    for (const auto& def : tab.controls) {
        auto where = places.find(def.parent);
        if (where == places.end())
            throw std::logic_error(tab.name + ": " + def.name + " names the unknown container " + def.parent);
        Placement& at = where->second;
        // A control starts a new row unless it asks for sameRow, and a container's first control
        // always does. Example: A, B (sameRow), C gives A at (0,0), B at (0,1), C at (1,0).
        if (!def.sameRow || at.row < 0) {
            ++at.row;
            at.column = 0;
        }
        // The host is the content widget for "" or the group box that owns this grid.
        QWidget* host = at.grid->parentWidget();
        QWidget* w = makeControl(def);
        w->setParent(host);
        // A beside label takes the column before its control and is remembered so setShown hides
        // and shows both together.
        if (!def.beside.empty()) {
            auto* beside = new QLabel(QString::fromStdString(def.beside), host);
            beside->setBuddy(w);
            besideLabels_[w] = beside;
            at.grid->addWidget(beside, at.row, at.column++);
        }
        // A group box spans the rest of its row, and its own grid is registered under its name for
        // the controls that follow.
        if (def.kind == ControlKind::GroupBox) {
            at.grid->addWidget(w, at.row, at.column, 1, -1);
            at.column = 0;
            places[def.name].grid = new QGridLayout(w);
        } else {
            at.grid->addWidget(w, at.row, at.column++);
        }
        // Exclusivity is left to a QButtonGroup owned by the form, keyed by tab, container and
        // group name, so the same group name in two containers gives two separate groups.
        if (def.kind == ControlKind::RadioButton) {
            auto* radio = static_cast<QRadioButton*>(w);
            radio->setAutoExclusive(false);
            std::string key = tab.name + "/" + def.parent + "/" + def.group;
            auto& group = radioGroups_[key];
            if (!group) {
                group = new QButtonGroup(this);
                group->setExclusive(true);
            }
            group->addButton(radio);
            // Ticked after joining the group, so a later ticked button of the same group unticks
            // an earlier one.
            radio->setChecked(def.ticked);
        }
        if (def.hidden) setShown(w, false);
    }
    // An empty column and row past the last used get all the stretch, holding controls to the top
    // left; a grid whose last row is 3 stretches row 4.
    for (auto& [name, place] : places) {
        place.grid->setColumnStretch(place.grid->columnCount(), 1);
        place.grid->setRowStretch(place.row + 1, 1);
    }
    pages_->addTab(page, QString::fromStdString(tab.caption));
}

// Creates the widget without a parent; buildTab parents it. Unnamed controls cannot be looked up;
// a repeated name throws, keeping the first.
QWidget* ReportForm::makeControl(const ControlDef& def) {
    QWidget* w = nullptr;
    const QString caption = QString::fromStdString(def.caption);
    switch (def.kind) {
        case ControlKind::Label: w = new QLabel(caption); break;
        case ControlKind::CheckBox: {
            auto* c = new QCheckBox(caption);
            c->setChecked(def.ticked);
            w = c;
            break;
        }
        case ControlKind::RadioButton: w = new QRadioButton(caption); break;
        case ControlKind::DateEdit: w = new DateEdit; break;
        case ControlKind::SpinEdit: {
            auto* s = new QSpinBox;
            // The range is set before the value, so the value is clamped into it.
            s->setRange(def.minimum, def.maximum);
            s->setValue(def.value);
            w = s;
            break;
        }
        case ControlKind::ComboBox: {
            auto* c = new QComboBox;
            // Typed text never becomes an item, and with no current index the box shows the
            // caption rather than the first item.
            c->setEditable(true);
            c->setInsertPolicy(QComboBox::NoInsert);
            for (const auto& item : def.items) c->addItem(QString::fromStdString(item));
            c->setCurrentIndex(-1);
            c->setEditText(caption);
            if (def.upperCase) forceUpperCase(c->lineEdit());
            w = c;
            break;
        }
        case ControlKind::Edit: {
            auto* e = new QLineEdit(caption);
            // A maximum of zero or less keeps the line edit's default limit.
            if (def.maxLength > 0) e->setMaxLength(def.maxLength);
            if (def.upperCase) forceUpperCase(e);
            w = e;
            break;
        }
        case ControlKind::Memo: w = new QPlainTextEdit(caption); break;
        case ControlKind::CheckList: w = new CheckList; break;
        case ControlKind::Grid: w = new QTableView; break;
        case ControlKind::Button: {
            auto* b = new QPushButton(caption);
            b->setAutoDefault(false);
            w = b;
            break;
        }
        case ControlKind::GroupBox: w = new QGroupBox(caption); break;
    }
    if (!def.name.empty()) {
        w->setObjectName(QString::fromStdString(def.name));
        if (!controls_.emplace(def.name, w).second)
            throw std::logic_error(design_.className + " names two controls " + def.name);
    }
    return w;
}

// --- look-up

QWidget* ReportForm::control(const std::string& name) const {
    auto it = controls_.find(name);
    if (it == controls_.end()) throw std::invalid_argument(design_.className + " has no control named " + name);
    return it->second;
}

bool ReportForm::hasControl(const std::string& name) const { return controls_.count(name) > 0; }

template <class T>
T* ReportForm::typed(const std::string& name, const char* kind) const {
    // dynamic_cast lets a subclass of T pass the check as well.
    auto* t = dynamic_cast<T*>(control(name));
    if (!t) throw std::invalid_argument(design_.className + "." + name + " is not a " + kind);
    return t;
}

QCheckBox* ReportForm::checkBox(const std::string& n) const { return typed<QCheckBox>(n, "check box"); }
QRadioButton* ReportForm::radioButton(const std::string& n) const { return typed<QRadioButton>(n, "radio button"); }
DateEdit* ReportForm::dateEdit(const std::string& n) const { return typed<DateEdit>(n, "date edit"); }
QSpinBox* ReportForm::spinEdit(const std::string& n) const { return typed<QSpinBox>(n, "spin edit"); }
QComboBox* ReportForm::comboBox(const std::string& n) const { return typed<QComboBox>(n, "combo box"); }
QLineEdit* ReportForm::edit(const std::string& n) const { return typed<QLineEdit>(n, "edit"); }
QPlainTextEdit* ReportForm::memo(const std::string& n) const { return typed<QPlainTextEdit>(n, "memo"); }
QLabel* ReportForm::label(const std::string& n) const { return typed<QLabel>(n, "label"); }
CheckList* ReportForm::checkList(const std::string& n) const { return typed<CheckList>(n, "check list"); }
QTableView* ReportForm::grid(const std::string& n) const { return typed<QTableView>(n, "grid"); }
QPushButton* ReportForm::button(const std::string& n) const { return typed<QPushButton>(n, "button"); }
QGroupBox* ReportForm::groupBox(const std::string& n) const { return typed<QGroupBox>(n, "group box"); }

bool ReportForm::isTicked(const std::string& name) const {
    // Any checkable button counts: check box, radio button or checkable push button.
    auto* b = dynamic_cast<QAbstractButton*>(control(name));
    if (!b || !b->isCheckable()) throw std::invalid_argument(design_.className + "." + name + " cannot be ticked");
    return b->isChecked();
}

std::string ReportForm::text(const std::string& name) const {
    QWidget* w = control(name);
    // Tried in this order; a combo box gives its current text, which is the edit text when
    // editable.
    if (auto* l = dynamic_cast<QLabel*>(w)) return l->text().toStdString();
    if (auto* e = dynamic_cast<QLineEdit*>(w)) return e->text().toStdString();
    if (auto* c = dynamic_cast<QComboBox*>(w)) return c->currentText().toStdString();
    if (auto* m = dynamic_cast<QPlainTextEdit*>(w)) return m->toPlainText().toStdString();
    throw std::invalid_argument(design_.className + "." + name + " holds no text");
}

core::Date ReportForm::date(const std::string& name) const { return dateEdit(name)->date(); }
int ReportForm::value(const std::string& name) const { return spinEdit(name)->value(); }
// Reads only the control's own hidden flag, so a control on another tab, or inside a hidden group
// box, still counts as shown.
bool ReportForm::isShown(const std::string& name) const { return !control(name)->isHidden(); }

void ReportForm::setProgress(const std::string& labelName, const std::string& text) {
    QLabel* l = label(labelName);
    // Once per run: the user may scroll away to read the options meanwhile.
    if (running_ && inViewForRun_.insert(l).second) bringIntoView(l);
    reports::screen().progress(*l, text);
}

// Made on first request and named after its key; unique_ptr keeps the table's address fixed, so
// the returned reference lasts as long as the form.
ds::MemTable& ReportForm::memTable(const std::string& name) {
    auto& t = memTables_[name];
    if (!t) {
        t = std::make_unique<ds::MemTable>();
        t->setDisplayName(name);
    }
    return *t;
}

void ReportForm::showInGrid(const std::string& gridName, ds::Dataset& rows) {
    QTableView* view = grid(gridName);
    auto* model = dynamic_cast<ds::DatasetModel*>(view->model());
    // The first call gives the view its own DatasetModel, parented to the view; later calls swap
    // the dataset on that model.
    if (!model) {
        model = new ds::DatasetModel(&rows, view);
        view->setModel(model);
    } else {
        model->setDataset(&rows);
    }
}

int ReportForm::tabIndex(const std::string& tabName) const {
    // indexOf gives -1 for a control that is not a page, which throws here.
    int i = pages_->indexOf(control(tabName));
    if (i < 0) throw std::invalid_argument(design_.className + "." + tabName + " is not a tab sheet");
    return i;
}

bool ReportForm::isTabEnabled(const std::string& t) const { return pages_->isTabEnabled(tabIndex(t)); }
std::string ReportForm::tabCaption(const std::string& t) const { return pages_->tabText(tabIndex(t)).toStdString(); }
std::string ReportForm::currentTab() const { return pages_->currentWidget()->objectName().toStdString(); }
std::string ReportForm::title() const { return title_->text().toStdString(); }

// --- layout per code

void ReportForm::setShown(QWidget* w, bool shown) {
    w->setHidden(!shown);
    auto beside = besideLabels_.find(w);
    if (beside != besideLabels_.end()) beside->second->setHidden(!shown);
}

void ReportForm::apply(const Setting& s) {
    // Read once so every preset in a call sees the same day.
    const core::Date today = core::today();
    switch (s.what) {
        case Preset::Show: setShown(control(s.control), true); break;
        case Preset::Hide: setShown(control(s.control), false); break;
        case Preset::CurrentYear: spinEdit(s.control)->setValue(today.year()); break;
        case Preset::UpToThisYear: spinEdit(s.control)->setMaximum(today.year()); break;
        // Months are 1-based and combo indices 0-based: March selects index 2.
        case Preset::CurrentMonth: comboBox(s.control)->setCurrentIndex(today.month() - 1); break;
        case Preset::Today: dateEdit(s.control)->setDate(today); break;
        case Preset::Text: {
            QWidget* w = control(s.control);
            if (auto* l = dynamic_cast<QLabel*>(w)) l->setText(QString::fromStdString(s.text));
            else edit(s.control)->setText(QString::fromStdString(s.text));
            break;
        }
        case Preset::TabCaption: pages_->setTabText(tabIndex(s.control), QString::fromStdString(s.text)); break;
    }
}

// Order matters: the always settings, then the subclass hook, then the code's row, whose settings
// run last and so override the rest. A code without a row keeps the design's page in view.
void ReportForm::applyLayout() {
    const FormLayoutRules& rules = *design_.layout;
    for (const auto& s : rules.always) apply(s);
    beforeCodeLayout();
    const CodeLayout* row = rules.find(unit_.ReportCode);
    if (!row) return;
    if (!row->title.empty()) title_->setText(QString::fromStdString(row->title));
    if (!row->enabledTab.empty()) {
        for (int i = 0; i < pages_->count(); ++i) {
            const std::string name = pages_->widget(i)->objectName().toStdString();
            const bool mine = name == row->enabledTab;
            pages_->setTabEnabled(i, mine);
            // Other tabs are disabled and, when the rules ask, lose their captions, except the
            // caption keeper's tab.
            if (!mine && rules.emptyOtherCaptions && name != rules.captionKeeper) pages_->setTabText(i, QString());
        }
    }
    // The form opens on its report's options, its tab scrolled into view.
    const std::string& open = row->openTab.empty() ? row->enabledTab : row->openTab;
    if (!open.empty()) pages_->setCurrentIndex(tabIndex(open));
    for (const auto& s : row->settings) apply(s);
}

// --- hotel buttons

void ReportForm::checkAll() {
    // Both hotel lists change together, so they stay in step.
    hotelLines_->setAllChecked(true);
    grid_->setAllTicked(true);
}

void ReportForm::uncheckAll() {
    hotelLines_->setAllChecked(false);
    grid_->setAllTicked(false);
}

void ReportForm::sortCheckList() { hotelLines_->setSorted(true); }

// --- session

void ReportForm::formShow() {
    // The data folder is taken from the globals before the layout runs; an exception is shown
    // through the screen and the dialog stays open.
    try {
        unit_.DataFolder = MyGlobals::DataFolder;
        applyLayout();
        loadCatalogue(*this);
    } catch (...) {
        reports::screen().error(std::current_exception());
    }
}

void ReportForm::collectCallTypes(const std::string& listName) {
    collectCallTypeLines(*checkList(listName), unit_.SelectedCallCodes, unit_.SelectedCallDescriptions);
}

void ReportForm::pressOk() {
    // ended_ is set before the run, so an OK clicked while events are served during the run does
    // nothing. keepOpen_ can only be set by a routine during dispatch.
    if (ended_) return;
    ended_ = true;
    runReport();
    if (!keepOpen_) return endSession(QDialog::Accepted);
    // The session has run: a second OK would do nothing, so it is not offered.
    button("BitBtn1")->setEnabled(false);
    button("BitBtn2")->setText(QStringLiteral("Close"));
}

namespace {

// The heartbeat callback that keeps the window answering during a long run.
void serveWindow() { reports::screen().serveEvents(); }

}  // namespace

void ReportForm::runReport() {
    // toldRunning_ is reset so each run's first close attempt is told; controls are disabled
    // before the progress labels are scrolled to.
    running_ = true;
    toldRunning_ = false;
    enableForRun(false);
    inViewForRun_.clear();
    bringProgressIntoView();
    {
        // Its end hands over the run's workbooks and shows the notices that waited.
        RunScope run;
        // Serving runs only when the screen gives an interval; alive is destroyed before run, so
        // serving stops before the run's end is handed over.
        std::optional<core::HeartbeatScope> alive;
        if (const auto every = reports::screen().servingInterval()) alive.emplace(&serveWindow, *every);
        try {
            unit_.SelectedLocCodes.clear();
            grid_->collectTicked(unit_.SelectedLocCodes, unit_.SelectedHotelNames);
            // Any exception from collecting or dispatch is shown, and the form is then enabled
            // again and leaves the running state.
            dispatch();
        } catch (...) {
            reports::screen().error(std::current_exception());
        }
    }
    enableForRun(true);
    running_ = false;
}

void ReportForm::bringProgressIntoView() {
    QWidget* page = pages_->currentWidget();
    if (!page) return;
    // Only labels on the current tab whose text is exactly the caption, and that are not hidden,
    // are scrolled to.
    for (QLabel* l : page->findChildren<QLabel*>())
        if (l->text() == kProgressCaption && !l->isHidden()) bringIntoView(l);
}

void ReportForm::bringIntoView(QWidget* w) {
    if (QScrollArea* area = scrollAreaOf(w)) area->ensureWidgetVisible(w);
}

void ReportForm::enableForRun(bool enabled) {
    // Only what this method disabled is enabled again, so controls disabled by the layout stay
    // disabled after the run.
    if (enabled) {
        for (QWidget* w : disabledForRun_) w->setEnabled(true);
        disabledForRun_.clear();
        return;
    }
    for (auto& [name, w] : controls_) {
        // Labels show the progress; group boxes and pages would grey them with the rest.
        if (qobject_cast<QLabel*>(w) || qobject_cast<QGroupBox*>(w) || w == pages_ || pages_->indexOf(w) >= 0) continue;
        // A control that is already disabled is not recorded, so the run does not enable it
        // afterwards.
        if (!w->isEnabled()) continue;
        w->setEnabled(false);
        disabledForRun_.push_back(w);
    }
}

void ReportForm::pressCancel() {
    // During a run Cancel is ignored. After a kept-open run the Cancel button, now captioned
    // Close, accepts; otherwise the cancel handler runs and the dialog is rejected, once only.
    if (running_) return;
    if (keepOpen_ && ended_) return endSession(QDialog::Accepted);
    if (ended_) return;
    ended_ = true;
    cancelHandler();
    endSession(QDialog::Rejected);
}

void ReportForm::closeWindow() {
    if (running_) {
        // Once a run: a user who presses again has read it.
        if (!toldRunning_) ui::showMessageWithoutWaiting(this, kRunningFormText);
        toldRunning_ = true;
        return;
    }
    if (keepOpen_ && ended_) return endSession(QDialog::Accepted);
    if (ended_) return;
    ended_ = true;
    endSession(QDialog::Rejected);
}

// Escape and the window's close button reach reject, so both go through closeWindow and never call
// the cancel handler.
void ReportForm::reject() { closeWindow(); }

// done hides the dialog and sets its result; callers set ended_ first, except on the kept-open
// path, where it is already set.
void ReportForm::endSession(int result) { QDialog::done(result); }

}  // namespace reports
