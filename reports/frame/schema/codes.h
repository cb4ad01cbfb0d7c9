#pragma once
// The value codes the hotel tables share. Codes compare exactly (case counts);
// a flag is set only by its one code, anything else (empty included) is unset.

#include <array>
#include <optional>
#include <string_view>

namespace schema {

// STATUS of GROUPS, DAILYRM, DAILYFB, CHG_LOG and PACEFB.
enum class BookingStatus { Definite, Tentative, Prospect };
inline constexpr std::array<BookingStatus, 3> kBookingStatuses{
    BookingStatus::Definite, BookingStatus::Tentative, BookingStatus::Prospect};
std::string_view code(BookingStatus s);     // "D", "T", "P"
std::string_view caption(BookingStatus s);  // "Definite", "Tentative", "Prospect"
std::string_view word(BookingStatus s);     // "DEFINITE", ... as PACERMS2 STATUS holds it
std::optional<BookingStatus> bookingStatusFromCode(std::string_view code);

// STATUS of TRACES.
enum class TraceStatus { Open, Closed, Cancelled };
inline constexpr std::array<TraceStatus, 3> kTraceStatuses{
    TraceStatus::Open, TraceStatus::Closed, TraceStatus::Cancelled};
std::string_view code(TraceStatus s);     // "O", "C", "X"
std::string_view caption(TraceStatus s);  // "Open", "Closed", "CXL"
std::optional<TraceStatus> traceStatusFromCode(std::string_view code);

// SEG_TYPE of SALES; TYPE of SGBUD, CGOALS, PGOALS and MASTSEG.
enum class SegmentType { Group, Transient };
std::string_view code(SegmentType t);  // "G", "I"
std::optional<SegmentType> segmentTypeFromCode(std::string_view code);

namespace codes {
// Text flags (ACCOUNT GENERIC, NATIONALACCT, KEYACCT, LOCALACCT; CONTACTS
// DONOTEMAIL; SYSTEM EXCLUDECON) and the cancellation flag CANCEL of GROUPS,
// DAILYRM, DAILYFB and CHG_LOG: cancellation is not a status, a cancelled
// booking keeps its STATUS.
inline constexpr std::string_view kYes = "Y";
inline constexpr std::string_view kNo = "N";  // PACERMS2 CANCEL: not cancelled
inline bool isYes(std::string_view flag) { return flag == kYes; }
inline bool isCancelled(std::string_view cancelFlag) { return cancelFlag == kYes; }

// CHG_LOG TRANS_ID: new business, counted in two separate sums.
inline constexpr std::string_view kChangeNew = "N";
inline constexpr std::string_view kChangeRebooked = "R";

// GROUPS BOOK_TYPE, DAILYFB BOOK_TYPE, GROUPS GRP_TYPE.
inline constexpr std::string_view kTypeC = "C";

// PACERMS / PACERMS2 GROSS_NET.
inline constexpr std::string_view kGross = "GROSS";
inline constexpr std::string_view kNet = "NET";

// PACEFB REV_TYPE: "C" for DAILYFB rows whose BOOK_TYPE is "C", "B" for the rest.
inline constexpr std::string_view kRevenueTypeC = "C";
inline constexpr std::string_view kRevenueTypeB = "B";

inline constexpr std::string_view kAccountInactive = "Inactive";  // ACCOUNT ACCTSTATUS
inline constexpr std::string_view kBestCall = "YES";              // SALECALL U_CODE4
inline constexpr std::string_view kLocTypeKob = "KOB";            // LOCINFO LOC_TYPE

// SYSTEM MISC2 is read as flag characters after padding with NULs to this width.
inline constexpr int kMisc2FlagWidth = 20;
// 1-based flag positions of SYSTEM MISC2.
inline constexpr int kMisc2CountProspects = 1;     // authorised-rooms rebuild counts prospects
inline constexpr int kMisc2CreditSecondSales = 2;  // flash report credits SALES_ID2
bool misc2Flag(std::string_view misc2, int position);
}  // namespace codes

}  // namespace schema
