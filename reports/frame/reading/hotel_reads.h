#pragma once
// The steps every report takes when it reads a hotel through the middleware:
// a client query sent again with a new statement, and read errors that name
// the hotel.

#include <functional>
#include <string>
#include <string_view>

#include "platform/sql/client_query.h"
#include "reports/frame/connect/hotel_connection.h"

namespace reports {

// Close, new statement text, open.
void reopen(sql::ClientQuery& q, std::string statement);

// Runs `read`; an error is thrown again as "Cannot read <what> of hotel <code>
// (<name>): <why>. <what to do>", a refused statement kept for the details
// (see hotel_failure.h).
void readingHotel(const HotelStep& hotel, std::string_view what, const std::function<void()>& read);

}  // namespace reports
