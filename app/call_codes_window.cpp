/*
 * Sets up the Sales Call Codes record form and fills it from a data folder. The constructor lays
 * out the two detail edits. openTables then adds the optional SALECODE grid and gives the form the
 * CALLCODE table as its record set. recordName supplies the words the form uses for the shown
 * record.
 */
#include "app/call_codes_window.h"

#include <QVBoxLayout>

#include "app/error_box.h"
#include "app/local_files.h"
#include "platform/ui/prompts.h"
#include "app/sale_codes.h"
#include "platform/xbase/table.h"

namespace app {

QString CallCodesWindow::recordName(const std::vector<ds::Value>& shown) const {
    const QString code = shownText(shown, "SALE_CODE");
    // An empty SALE_CODE gives an empty name; a code such as "A1" gives "the call code A1".
    return code.isEmpty() ? QString() : "the call code " + code;
}

CallCodesWindow::CallCodesWindow(QWidget* parent) : RecordForm(parent) {
    setObjectName("CallCodes");
    setWindowTitle("Sales Call Codes");
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setDetailEdits({
        {"Call Code:", "SALE_CODE", "DBEdit1", true},
        {"Call Description:", "SALE_DESC", "DBEdit2"},
    });
    resize(640, 520);
}

CallCodesWindow::~CallCodesWindow() = default;

bool CallCodesWindow::openTables(const std::string& dataFolder) {
    try {
        // The grid is tested for and opened from the same folder.
        if (saleCodesPresent(dataFolder)) {
            // Opened before the call-code table, so a throw here ends the whole open and CALLCODE
            // is not loaded either.
            saleCodes_ = openSaleCodes(dataFolder);
            auto* model = new RecordGridModel(saleCodes_.get(), this);
            saleCodeGrid_ = makeRecordGrid(this, model, false);
            saleCodeGrid_->setObjectName("DBGrid2");
            body()->addWidget(saleCodeGrid_, 1);
        }
        // Any throw from opening or positioning CALLCODE lands in the catch below, so the caller
        // gets false with the error already shown.
        auto table = std::make_unique<xbase::Table>(dataFolder, kCallCodeTable);
        table->open();
        table->first();
        setRecordSet(std::move(table), false);
    } catch (const std::exception& e) {
        showFailure(this, "The call codes cannot be opened", e);
        return false;
    }
    return true;
}

}  // namespace app
