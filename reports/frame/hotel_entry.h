#pragma once
// One hotel of a report form's hotel list with its connection, as read from the
// local catalogue ("LogPath.va1" or "HOTELS.DBF").

#include <array>
#include <string>

namespace reports {

// Positions of the 14 texts of a hotel entry.
enum HotelColumn : int {
    kHotelCode = 0,
    kHotelName = 1,
    kHotelDataPath = 2,  // folder of the hotel's xBase tables
    kHotelMark = 3,      // " "; nothing reads it
    kHotelRegion = 4,
    kHotelSortOrder = 5,
    kHotelDialect = 6,  // "VA1" or "ADS"
    kHotelAliasPath = 7,
    kHotelAliasName = 8,
    kHotelConnectionType = 9,
    kHotelIp = 10,
    kHotelPort = 11,
    kHotelTransport = 12,
    kHotelDatabase = 13,
};

struct THotelEntry {
    static constexpr int kSize = 14;
    std::array<std::string, kSize> texts;

    // Bounds-checked: an index outside 0..13 throws std::out_of_range.
    const std::string& operator[](int column) const;
    std::string& operator[](int column);

    const std::string& code() const { return texts[kHotelCode]; }
    const std::string& name() const { return texts[kHotelName]; }
    const std::string& dataPath() const { return texts[kHotelDataPath]; }
    const std::string& region() const { return texts[kHotelRegion]; }
    const std::string& sortOrder() const { return texts[kHotelSortOrder]; }
    const std::string& dialect() const { return texts[kHotelDialect]; }

    friend bool operator==(const THotelEntry&, const THotelEntry&) = default;
};

}  // namespace reports
