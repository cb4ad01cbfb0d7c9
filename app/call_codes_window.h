#pragma once
// "Sales Call Codes": the call codes CALLCODE.DBF of the data folder in table
// order, codes upper case; beside them, read-only, the SALECODE table when the
// data folder holds "SaleCode.va1". Stays on top of the other windows.

#include <memory>
#include <string>

#include "app/record_form.h"

namespace app {

class CallCodesWindow : public RecordForm {
public:
    explicit CallCodesWindow(QWidget* parent = nullptr);
    ~CallCodesWindow() override;

    // Opens the tables of the folder; false, with the error shown, when
    // CALLCODE.DBF (or a present SALECODE) cannot be opened.
    bool openTables(const std::string& dataFolder);
    // The SALECODE grid; hidden when the data folder has no "SaleCode.va1".
    QTableView* saleCodeGrid() const { return saleCodeGrid_; }

protected:
    QString deleteCaption() const override { return "Delete Call Code"; }
    QString deleteQuestion() const override { return "Delete This Call Code?"; }
    QString recordName(const std::vector<ds::Value>& shown) const override;

private:
    std::unique_ptr<ds::Dataset> saleCodes_;
    QTableView* saleCodeGrid_ = nullptr;
};

}  // namespace app
