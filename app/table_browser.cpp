/*
 * Builds and runs the Browse Files window. fillHotelList reads HOTELS.DBF in REGION order, appends
 * each hotel to a list shared by every window in the run, and gives each list item its index into
 * it; openTable takes the last ticked hotel, checks its code and the table name, and opens the
 * table through TableFileCopies for editing in the grid. deleteRecord and mergeFiles act on that
 * open table and reset the model afterwards so the grid reads it again. closeTables detaches the
 * model before dropping the table, and runs on close and on destruction.
 */
#include "app/table_browser.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/error_box.h"
#include "app/local_files.h"
#include "app/record_change.h"
#include "platform/ui/prompts.h"
#include "app/record_grid.h"
#include "platform/core/files.h"
#include "platform/core/text.h"
#include "platform/xbase/table.h"
#include "reports/frame/schema/schema.h"
#include "reports/frame/writes/table_file_copies.h"
#include "session/settings.h"

namespace app {
namespace {

std::vector<BrowsedHotel>& hotelRows() {
    // Only push_back changes it in this file, so an index kept in a list item stays valid even
    // after another window lists the hotels again.
    static std::vector<BrowsedHotel> rows;
    return rows;
}

// The item data role holding the hotel's index into hotelRows.
constexpr int kRowRole = Qt::UserRole + 1;
// Where a hotel's download line goes when its download.dat cannot be read.
constexpr const char* kUnreadDownload = "(download.dat not read)";
// The shortest hotel code openTable accepts.
constexpr size_t kCodeWidth = 5;

// A table name only: no folder part, nothing that climbs out of the folder.
bool isBareTableName(const std::string& name) {
    // "CALLCODE" passes; "", "a/b", "a\b" and any name containing "..", such as "a..b", are
    // refused.
    return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name.find("..") == std::string::npos;
}

QString text(const std::string& s) { return QString::fromStdString(s); }

// An SQL hotel's folder holds no xBase tables to browse.
std::string sqlHotelText(const BrowsedHotel& hotel, const std::string& table) {
    // A blank database name adds nothing; " HOTEL1 " adds " (HOTEL1)".
    const std::string database = core::trimmed(hotel.database).empty() ? std::string()
                                                                      : " (" + core::trimmed(hotel.database) + ")";
    return "The data of hotel " + hotel.code + " (" + hotel.name + ") is an SQL database" + database +
           ", not xBase tables: Browse Files opens xBase tables (.DBF files), and its folder has no " + table + ".";
}

}  // namespace

const std::vector<BrowsedHotel>& browsedHotels() { return hotelRows(); }

TableBrowser::TableBrowser(std::string dataFolder, std::string programFolder, QWidget* parent)
    : QWidget(parent, Qt::Window), dataFolder_(std::move(dataFolder)), programFolder_(std::move(programFolder)) {
    setObjectName("BrowseFiles");
    setWindowTitle("Browse Files");
    auto* layout = new QVBoxLayout(this);
    hotels_ = new QListWidget(this);
    hotels_->setObjectName("RzCheckList1");
    hotels_->setMaximumHeight(160);
    layout->addWidget(hotels_);
    // A click anywhere on the line, the box included, ticks it once: the items
    // are not user-checkable, so the view does not toggle them a second time.
    connect(hotels_, &QListWidget::itemClicked, this, [](QListWidgetItem* item) {
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel("File To Browse:", this));
    tableName_ = new QLineEdit(this);
    tableName_->setObjectName("Edit1");
    nameRow->addWidget(tableName_, 1);
    layout->addLayout(nameRow);
    pathLabel_ = new QLabel("File Path:", this);
    pathLabel_->setObjectName("Label3");
    layout->addWidget(pathLabel_);

    // The model starts with no dataset, so the grid stays empty until openTable succeeds.
    model_ = new RecordGridModel(nullptr, this);
    grid_ = makeRecordGrid(this, model_, true);
    grid_->setObjectName("DBGrid1");
    layout->addWidget(grid_, 1);

    auto* buttons = new QHBoxLayout;
    // Captures the buttons layout by reference; it is only called while the constructor runs.
    auto add = [&](const char* caption, const char* name) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    QPushButton* ok = add("OK", "BitBtn1");
    QPushButton* remove = add("Delete", "BitBtn3");
    QPushButton* merge = add("Merge Files", "BitBtn4");
    buttons->addStretch();
    QPushButton* cancel = add("Cancel", "BitBtn2");
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, [this] { openTable(); });
    connect(remove, &QPushButton::clicked, this, [this] { deleteRecord(); });
    connect(merge, &QPushButton::clicked, this, [this] { mergeFiles(); });
    // Cancel closes the window, and closeEvent then closes the table.
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    resize(820, 620);
}

TableBrowser::~TableBrowser() { closeTables(); }

bool TableBrowser::fillHotelList() {
    // One hotel's download.dat that cannot be read is told for that hotel;
    // the others are listed all the same.
    std::string unread;
    try {
        // Opened read-only; the REGION index gives the listing order.
        xbase::Table hotels(dataFolder_, kHotelsTable);
        hotels.setReadOnly(true);
        hotels.setIndexName("REGION");
        hotels.open();
        for (hotels.first(); !hotels.eof(); hotels.next()) {
            // The mark field is a single space for every hotel.
            BrowsedHotel h{hotels["loccode"].asString(), hotels["locname"].asString(), hotels["datapath"].asString(),
                           " ", hotels["region"].asString(), hotels["order"].asString(),
                           hotels["datatype"].asString(), hotels["database"].asString()};
            std::string download;
            try {
                // A failure here is caught per hotel, so the loop goes on to the next one.
                download = readDownloadLine(h.dataPath);
            } catch (const std::exception& e) {
                download = kUnreadDownload;
                unread += "\n\nHotel " + h.code + " (" + h.name + "): " + e.what();
            }
            auto* item = new QListWidgetItem(text(h.code + "-" + h.region + "-" + download + "-" + h.name), hotels_);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            item->setCheckState(Qt::Unchecked);
            // The index is the list's size before push_back, which is the position h is about to
            // take: with three hotels listed earlier it is 3.
            item->setData(kRowRole, qulonglong(hotelRows().size()));
            hotelRows().push_back(std::move(h));
        }
    } catch (const std::exception& e) {
        showFailure(this, "The hotel list cannot be read", e);
        return false;
    }
    if (!unread.empty())
        ui::showWarning(this, "Browse Files",
                        text("A hotel's " + std::string(kDownloadFile) + " that cannot be read is listed with " +
                             kUnreadDownload + " where its download line goes; every hotel is listed." + unread));
    return true;
}

bool TableBrowser::openTable() {
    const BrowsedHotel* hotel = nullptr;
    // Every item is scanned without stopping, so when several are ticked the last one wins.
    for (int i = 0; i < hotels_->count(); ++i)
        if (hotels_->item(i)->checkState() == Qt::Checked)
            hotel = &hotelRows().at(hotels_->item(i)->data(kRowRole).toULongLong());
    if (!hotel) {
        ui::showWarning(this, "Browse Files", "Please tick a hotel.");
        return false;
    }
    // A code such as "NY1", three characters, is refused.
    if (hotel->code.size() < kCodeWidth) {
        ui::showWarning(this, "Browse Files",
                    text("The hotel code \"" + hotel->code + "\" is shorter than five characters; no table opened."));
        return false;
    }
    const std::string name = tableName_->text().trimmed().toStdString();
    if (!isBareTableName(name)) {
        ui::showWarning(this, "Browse Files", "Please give the name of a table only, without a folder.");
        return false;
    }
    const std::string folder = session::mapStoredPath(hotel->dataPath);
    // An SQL hotel is refused only when its folder has no .DBF of that name; if it has one, that
    // file is opened like any other.
    if (schema::dialectOf(hotel->dataType) == schema::Dialect::Sql &&
        !core::existsNoCase(folder, xbase::withDbfExtension(name))) {
        ui::showWarning(this, "Browse Files", text(sqlHotelText(*hotel, xbase::withDbfExtension(name))));
        return false;
    }
    pathLabel_->setText(text(folder));
    // Repainted at once so the path shows before the open, which may take a while.
    pathLabel_->repaint();
    // The previous table is closed before the new one opens, so a failed open leaves the grid
    // empty rather than on the old table.
    closeTables();
    auto table = std::make_unique<xbase::Table>(folder, name);
    try {
        // Any table may be one a tool rewrites: a rewrite cut off earlier is put
        // back first, and none can start while the browser keeps it open.
        reports::TableFileCopies::openForEditing(*table);
        table->first();
    } catch (const std::exception& e) {
        showFailure(this, "The table cannot be opened", e);
        return false;
    }
    // The table is kept only once it has opened and moved to its first record.
    table_ = std::move(table);
    model_->setDataset(table_.get());
    // The delegate holds the table pointer, so a new one is set for each table opened.
    grid_->setItemDelegate(new RecordGridDelegate(table_.get(), grid_));
    return true;
}

bool TableBrowser::deleteRecord() {
    const QModelIndex current = grid_->currentIndex();
    if (!table_ || !current.isValid()) return false;
    try {
        const QString record = model_->recordName(current.row());
        // When the shown record cannot be made current, the grid is read again so it no longer
        // shows it.
        if (!goToShown(this, *table_, model_->recordIdOfRow(current.row()), "The record was not deleted", record)) {
            model_->reset();
            return false;
        }
        // Unless another user changed or deleted it since the grid read it.
        if (!removeShown(
                this, *table_, model_->rowValues(current.row()),
                [this](int field) { return model_->headerData(field, Qt::Horizontal, Qt::DisplayRole).toString(); },
                {}, record)) {
            model_->reset();
            return false;
        }
    } catch (const std::exception& e) {
        // An error that madeAllTheSame accepts is shown as a plain message and counts as done; any
        // other is a failure.
        if (!madeAllTheSame(e)) {
            showFailure(this, "The record was not deleted", e);
            return false;
        }
        model_->reset();
        ui::showMessage(this, QString::fromUtf8(e.what()));
        return true;
    }
    model_->reset();
    return true;
}

bool TableBrowser::mergeFiles() {
    // openTable only ever stores an xBase table, so the cast fails only when no table is open.
    auto* target = dynamic_cast<xbase::Table*>(table_.get());
    if (!target) {
        ui::showWarning(this, "Browse Files", "Open a table first.");
        return false;
    }
    std::vector<std::pair<core::Value, core::Value>> rows;
    std::vector<int64_t> appended;
    try {
        // The program folder's table with the open table's name, opened read-only.
        xbase::Table source(programFolder_, target->tableName());
        source.setReadOnly(true);
        source.open();
        const int name = source.fieldByName("file_name").index();
        const int description = source.fieldByName("file_desc").index();
        const int targetName = target->fieldByName("file_name").index();
        const int targetDescription = target->fieldByName("file_desc").index();
        // The whole source is read before anything is appended, so a failure while reading leaves
        // the target unchanged.
        for (source.first(); !source.eof(); source.next()) rows.emplace_back(source.value(name), source.value(description));
        for (const auto& [fileName, fileDescription] : rows) {
            target->append();
            target->setValue(targetName, fileName);
            target->setValue(targetDescription, fileDescription);
            target->post();
            // Each posted row's physical record number is kept so the rollback below can find it
            // again.
            appended.push_back(target->physicalRecNo());
        }
    } catch (const std::exception& e) {
        // All or nothing: take back the rows this merge added.
        QString outcome = "Nothing was merged";
        try {
            // A row left half-appended is cancelled first, so the table is browsing before the
            // rollback moves through it.
            if (target->state() != ds::Dataset::State::Browse) target->cancel();
            for (int64_t recno : appended)
                if (target->gotoRecord(recno)) target->remove();
        } catch (const std::exception&) {
            // A failed rollback changes only the heading; the error shown is still the one that
            // stopped the merge.
            outcome = "The merge stopped; some of its rows could not be taken back";
        }
        model_->reset();
        showFailure(this, outcome, e);
        return false;
    }
    model_->reset();
    return true;
}

void TableBrowser::closeTables() {
    // The model lets go of the table before the table is destroyed, so it never holds a pointer to
    // a closed table.
    model_->setDataset(nullptr);
    table_.reset();
}

// Closing only hides the window (it is not deleted on close).
void TableBrowser::closeEvent(QCloseEvent* e) {
    closeTables();
    QWidget::closeEvent(e);
}

}  // namespace app
