#pragma once
// The hotel grid of a report form: an in-memory table (kbmMemTable1) shown with
// a tick per hotel. A click on a column header sorts the table itself, so the
// order of the selections at OK follows what the user sees.

#include <QTableView>
#include <optional>
#include <string>
#include <vector>

#include "platform/dataset/memtable.h"

namespace reports {

class HotelGridModel;

struct HotelGridRow {
    std::string locCode;
    std::optional<int64_t> regionNo;
    std::string hotelName;
    std::string managementCo;
    std::string ipAddress;
    std::string regionName;
    std::string franchiseName;
    std::string brand;
    std::string owner;
};

class HotelGrid : public QTableView {
    Q_OBJECT

public:
    // `locCodeWidth`: 10 on TReports, 5 on TReports2 (which also shows IPADDRESS).
    HotelGrid(int locCodeWidth, bool withIpAddress, QWidget* parent = nullptr);
    ~HotelGrid() override;

    // Appends a row; texts longer than their field are cut.
    void appendHotel(const HotelGridRow& row);
    void appendHotels(const std::vector<HotelGridRow>& rows);
    void clearHotels();

    int hotelCount() const;
    std::string locCode(int row) const;
    std::string hotelName(int row) const;
    bool isTicked(int row) const;
    void setTicked(int row, bool on);
    void setAllTicked(bool on);

    // A header click on the column of `field`; fields without a sort handler
    // (SELECTED, REGION_NAME, IPADDRESS) are left alone. Returns whether it sorted.
    bool headerClicked(const std::string& field);
    // The ticked rows' LOCCODE and HOTELNAME, in table order.
    void collectTicked(std::vector<std::string>& codes, std::vector<std::string>& names) const;

    ds::MemTable& table() { return table_; }  // kbmMemTable1

private:
    void appendRow(const HotelGridRow& row);
    void refresh();

    ds::MemTable table_;
    HotelGridModel* model_;
    std::vector<std::string> columns_;  // field per view column
    std::string sortedField_;
    bool descending_ = false;
};

}  // namespace reports
