#pragma once
// The work rows of the tracking reports: production summed per hotel and key
// (the hotel itself, a sales person or an account name), the average rate,
// and the orders the reports rank them in.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "reports/frame/excel/hotel_rows.h"

namespace reports::tracking {

struct TrackingRow {
    std::string hotel;      // hotel name
    std::string hotelCode;  // rows are keyed by it: two hotels may share a name
    std::string region;
    std::string salesId;
    std::string label;  // sales person name or account name
    std::string accountNo;
    std::string referredBy;
    std::string generic;  // "Y" for a generic account; empty when no account was found
    int64_t rooms = 0;
    int64_t revenue = 0;  // whole currency units, as each record's value is read
    int64_t groupRooms = 0;
    int64_t groupRevenue = 0;
    double targetRate = 0;
    double contractRate = 0;

    void add(int64_t addRooms, int64_t addRevenue) {
        rooms += addRooms;
        revenue += addRevenue;
    }
};

// Revenue per room when both are above 0, else 0.
double adr(int64_t revenue, int64_t rooms);

// Rows in gathering order, found by hotel code and key. A row appended under a
// key that exists already becomes the one the key finds (the last match wins).
class RowBook {
public:
    TrackingRow* find(const std::string& hotelCode, const std::string& key);
    TrackingRow& append(const std::string& key, TrackingRow row);
    std::vector<TrackingRow>& rows() { return rows_; }

private:
    static std::string joined(const std::string& hotelCode, const std::string& key);
    std::vector<TrackingRow> rows_;
    std::unordered_map<std::string, size_t> index_;
};

// Most rooms first; equal rooms keep their order.
void rankByRooms(std::vector<TrackingRow>& rows);
// Descending on region + hotel name + hotel code + rooms written twelve digits
// wide (the code keeps two hotels of one name apart); equal keys keep their order.
void rankByRegionHotelRooms(std::vector<TrackingRow>& rows);
std::string roomsSortText(int64_t rooms);

}  // namespace reports::tracking
