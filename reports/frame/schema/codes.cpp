/*
 * Converts the shared status enums to and from their stored text codes. BookingStatus also gets
 * captions and upper-case words. Each fromCode lookup walks the enum's constant array and compares
 * against code(). A new enum value must therefore be added to both its switch and its array. Any
 * unmatched text, including empty or lower-case codes, yields nullopt.
 */
#include "reports/frame/schema/codes.h"

namespace schema {

std::string_view code(BookingStatus s) {
    switch (s) {
        case BookingStatus::Definite: return "D";
        case BookingStatus::Tentative: return "T";
        case BookingStatus::Prospect: return "P";
    }
    // This is reached only for a value outside the enum. It returns an empty view.
    return {};
}

std::string_view caption(BookingStatus s) {
    switch (s) {
        case BookingStatus::Definite: return "Definite";
        case BookingStatus::Tentative: return "Tentative";
        case BookingStatus::Prospect: return "Prospect";
    }
    return {};
}

std::string_view word(BookingStatus s) {
    switch (s) {
        case BookingStatus::Definite: return "DEFINITE";
        case BookingStatus::Tentative: return "TENTATIVE";
        case BookingStatus::Prospect: return "PROSPECT";
    }
    return {};
}

std::optional<BookingStatus> bookingStatusFromCode(std::string_view c) {
    for (BookingStatus s : kBookingStatuses)
        if (code(s) == c) return s;
    return std::nullopt;
}

std::string_view code(TraceStatus s) {
    switch (s) {
        case TraceStatus::Open: return "O";
        case TraceStatus::Closed: return "C";
        case TraceStatus::Cancelled: return "X";
    }
    return {};
}

std::string_view caption(TraceStatus s) {
    switch (s) {
        case TraceStatus::Open: return "Open";
        case TraceStatus::Closed: return "Closed";
        case TraceStatus::Cancelled: return "CXL";
    }
    return {};
}

std::optional<TraceStatus> traceStatusFromCode(std::string_view c) {
    for (TraceStatus s : kTraceStatuses)
        if (code(s) == c) return s;
    return std::nullopt;
}

// Any value other than Group yields "I".
std::string_view code(SegmentType t) { return t == SegmentType::Group ? "G" : "I"; }

std::optional<SegmentType> segmentTypeFromCode(std::string_view c) {
    if (c == "G") return SegmentType::Group;
    if (c == "I") return SegmentType::Transient;
    return std::nullopt;
}

namespace codes {

// Characters beyond the stored text read as NUL, never as "Y".
bool misc2Flag(std::string_view misc2, int position) {
    // Positions are 1-based: position 1 reads misc2[0]. Anything outside 1..20 is unset.
    if (position < 1 || position > kMisc2FlagWidth) return false;
    // A position past the stored text is unset. For example, misc2 "Y" with position 2 returns
    // false.
    return static_cast<size_t>(position) <= misc2.size() && misc2[static_cast<size_t>(position) - 1] == 'Y';
}

}  // namespace codes

}  // namespace schema
