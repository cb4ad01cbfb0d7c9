/*
 * Shared read helpers: reopen sends a query again, and readingHotel throws any std::exception
 * again as a hotel failure naming the hotel.
 */
#include "reports/frame/reading/hotel_reads.h"

#include "reports/frame/connect/hotel_failure.h"

namespace reports {

void reopen(sql::ClientQuery& q, std::string statement) {
    q.close();
    q.setQuery(std::move(statement));
    q.open();
}

void readingHotel(const HotelStep& hotel, std::string_view what, const std::function<void()>& read) {
    try {
        // Only errors derived from std::exception are wrapped; any other error passes through
        // unchanged.
        read();
    } catch (const std::exception& e) {
        throwHotelFailure(describeHotelFailure(
            "Cannot read " + std::string(what) + " of hotel " + hotel.code + " (" + hotel.name + ")", hotel.folder, e));
    }
}

}  // namespace reports
