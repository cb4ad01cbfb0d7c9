#pragma once
// "Browse Files": opens a table of one hotel's data folder (from HOTELS.DBF) in
// an editable grid, deletes its records without asking (unless another user
// changed them since they were shown), and merges into it the
// `file_name` and `file_desc` rows of the program folder's table of that name.
// Closing only hides the window; each use of the menu item makes a new one.
// A table a tool rewrites in place is opened whole: the copies of a rewrite
// cut off earlier are put back first, and no rewrite starts while the window
// keeps the table open, so none undoes what was edited there.

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "platform/dataset/dataset.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QTableView;

namespace app {

class RecordGridModel;

// One hotel as the browser lists it.
struct BrowsedHotel {
    std::string code, name, dataPath, mark, region, order;
    std::string dataType, database;  // "VA1": the hotel's data is the SQL database named
};
// Every hotel listed during the run, in the order listed (all windows share it).
const std::vector<BrowsedHotel>& browsedHotels();

class TableBrowser : public QWidget {
public:
    TableBrowser(std::string dataFolder, std::string programFolder, QWidget* parent = nullptr);
    ~TableBrowser() override;

    // Lists the hotels of HOTELS.DBF in region order; false, with the error
    // shown, when the list cannot be read. A hotel whose download.dat cannot
    // be read (a link, a pipe, a folder there) is listed with a mark in place
    // of its download line, and told in one warning after the list.
    bool fillHotelList();

    QListWidget* hotelList() const { return hotels_; }
    QLineEdit* tableNameEdit() const { return tableName_; }
    QTableView* grid() const { return grid_; }
    ds::Dataset* browsedTable() const { return table_.get(); }

    // OK: opens the named table of the last ticked hotel.
    bool openTable();
    // Delete: removes the grid's current record at once; asks first when another
    // user changed it since the grid read it, and says so when they deleted it.
    bool deleteRecord();
    // Merge Files: appends the program folder's rows of the same table.
    bool mergeFiles();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void closeTables();

    std::string dataFolder_;
    std::string programFolder_;
    QListWidget* hotels_ = nullptr;
    QLineEdit* tableName_ = nullptr;
    QLabel* pathLabel_ = nullptr;
    QTableView* grid_ = nullptr;
    RecordGridModel* model_ = nullptr;
    std::unique_ptr<ds::Dataset> table_;
};

}  // namespace app
