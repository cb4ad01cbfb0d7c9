/*
 * Bounds-checked access to a hotel entry's texts by column position, with one check shared by the
 * const and mutable overloads.
 */
#include "reports/frame/hotel_entry.h"

#include <stdexcept>

namespace reports {

namespace {
void checkColumn(int column) {
    // Example: column 14 throws "Hotel entry column 14 is outside 0..13".
    if (column < 0 || column >= THotelEntry::kSize)
        throw std::out_of_range("Hotel entry column " + std::to_string(column) + " is outside 0.." +
                                std::to_string(THotelEntry::kSize - 1));
}
}  // namespace

const std::string& THotelEntry::operator[](int column) const {
    checkColumn(column);
    return texts[static_cast<size_t>(column)];
}

std::string& THotelEntry::operator[](int column) {
    checkColumn(column);
    return texts[static_cast<size_t>(column)];
}

}  // namespace reports
