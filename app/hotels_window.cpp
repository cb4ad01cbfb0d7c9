/*
 * Sets up the Hotels record form: a secondary-sort choice between name and region, fifteen detail
 * edits, and a grid limited to chosen columns. openTable gives the form HOTELS.DBF in name order,
 * then hides and reorders the grid's columns. setOrder switches the index tag and reloads the
 * grid. fillNewRecord, tooLongAdvice and recordName supply defaults and wording for the form's
 * shared editing.
 */
#include "app/hotels_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/error_box.h"
#include "app/local_files.h"
#include "platform/ui/prompts.h"
#include "platform/core/text.h"
#include "platform/xbase/table.h"

namespace app {
namespace {

// Index tag names in hotels.cdx. They also decide which radio button is checked.
constexpr const char* kNameOrder = "LOCNAME";
constexpr const char* kRegionOrder = "REGION";

// Columns the grid shows, left to right; names missing from the table are skipped.
const char* const kGridColumns[] = {"LOCCODE", "REGION", "ORDER", "LOCNAME", "CONNTYPE",
                                    "IP",      "PORT",   "TRANSPORT", "DATABASE"};

}  // namespace

QString HotelsWindow::recordName(const std::vector<ds::Value>& shown) const {
    const QString code = shownText(shown, "LOCCODE"), name = shownText(shown, "LOCNAME");
    if (code.isEmpty() && name.isEmpty()) return {};
    // For example, code "H1" and name "Sea View" give: the hotel H1 "Sea View". With no code, the
    // space before the quote is dropped.
    return "the hotel " + code + (name.isEmpty() ? QString() : (code.isEmpty() ? "\"" : " \"") + name + "\"");
}

HotelsWindow::HotelsWindow(QWidget* parent) : RecordForm(parent) {
    setObjectName("Hotels");
    setWindowTitle("Hotels");
    setAttribute(Qt::WA_DeleteOnClose);

    auto* sortRow = new QHBoxLayout;
    sortRow->addWidget(new QLabel("Secondary Sort:", this));
    byName_ = new QRadioButton("Hotel Name", this);
    byName_->setObjectName("RadioButton1");
    // Checked at the start to match the LOCNAME order openTable uses.
    byName_->setChecked(true);
    byRegion_ = new QRadioButton("Region", this);
    byRegion_->setObjectName("RadioButton2");
    sortRow->addWidget(byName_);
    sortRow->addWidget(byRegion_);
    sortRow->addStretch();
    body()->addLayout(sortRow);
    connect(byName_, &QRadioButton::clicked, this, [this] { setOrder(kNameOrder); });
    connect(byRegion_, &QRadioButton::clicked, this, [this] { setOrder(kRegionOrder); });

    setDetailEdits({
        {"Hotel Code:", "LOCCODE", "DBEdit1", true},
        {"Hotel Name:", "LOCNAME", "DBEdit2"},
        {"Path For Data:", "DATAPATH", "DBEdit3"},
        {"Region:", "REGION", "DBEdit4"},
        {"Order:", "ORDER", "DBEdit5"},
        {"Owner:", "MISC2", "DBEdit6"},
        {"Alias Path:", "ALIASPATH", "DBEdit7", false, {}, true},
        {"Data Type:", "DATATYPE", "DBComboBox1", false, {"ADS", "VA1"}},
        {"Alias Name:", "ALIASNAME", "DBEdit8"},
        {"Connection Type:", "CONNTYPE", "DBEdit9"},
        {"IP Address:", "IP", "DBEdit10"},
        {"Port:", "PORT", "DBEdit11"},
        {"Transport:", "TRANSPORT", "DBEdit12", true},
        {"Remote Folder:", "DATABASE", "DBEdit13", true},
        {"Local Database:", "LOCALDATA", "DBEdit14"},
    });
    resize(900, 640);
}

bool HotelsWindow::openTable(const std::string& dataFolder) {
    auto table = std::make_unique<xbase::Table>(dataFolder, kHotelsTable);
    try {
        table->setIndexName(kNameOrder);
        table->open();
        table->first();
    } catch (const std::exception& e) {
        showFailure(this, "The hotel list cannot be opened", e);
        return false;
    }
    setRecordSet(std::move(table), true);
    // Only the grid's columns, in the grid's order.
    const auto& defs = recordSet()->fieldDefs();
    // Every column is hidden first, so only those named in kGridColumns reappear.
    for (int c = 0; c < int(defs.size()); ++c) grid()->setColumnHidden(c, true);
    int visual = 0;
    for (const char* name : kGridColumns) {
        const int column = recordSet()->fieldIndex(name);
        if (column < 0) continue;
        grid()->setColumnHidden(column, false);
        auto* header = grid()->horizontalHeader();
        // Each found column moves to the next visual slot, so the grid follows kGridColumns
        // whatever the table's field order.
        header->moveSection(header->visualIndex(column), visual++);
    }
    return true;
}

void HotelsWindow::setOrder(const char* tag) {
    auto* table = dynamic_cast<xbase::Table*>(recordSet());
    // Does nothing while a record is being edited, or when the record set is not an xbase table.
    if (!table || editing()) return;
    try {
        table->setIndexName(tag);
    } catch (const std::exception& e) {
        showFailure(this, "The hotel list cannot be put in that order", e);
    }
    (core::equalsNoCase(table->indexName(), kRegionOrder) ? byRegion_ : byName_)->setChecked(true);
    reloadGrid();
}

QString HotelsWindow::tooLongAdvice(const std::string& field) const {
    // Only the three folder fields get advice; any other field gets an empty string.
    if (field != "DATAPATH" && field != "ALIASPATH" && field != "LOCALDATA") return {};
    return "Enter a shorter folder, such as C:\\ORVR\\DATA\\ followed by the hotel's folder, and map "
           "C:\\ORVR\\DATA\\ to where the folders lie in [PathMap] of corporate-reporting.ini in the "
           "program folder.";
}

void HotelsWindow::fillNewRecord(ds::Dataset& set) {
    set["DATATYPE"].setValue("VA1");
    set["CONNTYPE"].setValue("Remote");
    set["TRANSPORT"].setValue("STANDARD");
    ds::Field port = set["PORT"];
    // "80" is converted to the PORT field's declared type before being set.
    port.setValue(ds::DatasetModel::fromQVariant(QString("80"), port.def().type));
}

}  // namespace app
