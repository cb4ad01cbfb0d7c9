// The conditions and texts built from the "Tracking" tab's options, and the
// orders the reports rank their rows in.

#include <gtest/gtest.h>

#include "reports/tracking/tracking_options.h"
#include "reports/tracking/tracking_rows.h"

namespace reports::tracking {
namespace {

// Checks the SQL and xBase conditions and the headings built from TrackingOptions, the parsing of
// the account count, the stable rankings of tracking rows, ADR and row placement. march builds
// options for March 2024 with the given segments and type. This is the range kDates and kXDates
// expect.
TrackingOptions march(std::string segment, std::string segment2, std::string type) {
    TrackingOptions o;
    o.from = core::Date::fromYmd(2024, 3, 1);
    o.to = core::Date::fromYmd(2024, 3, 31);
    o.segment = std::move(segment);
    o.segment2 = std::move(segment2);
    o.segmentType = std::move(type);
    return o;
}

// The SQL date condition, with its leading Where, which the segment clauses extend with AND.
const std::string kDates = "Where (\"date\" >= DATE '2024-03-01') AND (\"date\" <= DATE '2024-03-31')";
// xBase compares dtos text in YYYYMMDD form, so string order matches date order.
const std::string kXDates = "(dtos(date) >= '20240301' .and. dtos(date) <= '20240331')";

TEST(TrackingConditions, SqlCarriesFirstSegmentAndTypeOnly) {
    struct Case {
        const char* segment;
        const char* segment2;
        const char* type;
        std::string where;
    } cases[] = {
        {"", "", "", kDates},
        {"CORP", "", "", kDates + " AND (segment = 'CORP')"},
        {"", "", "G", kDates + " AND (seg_type = 'G')"},
        {"CORP", "", "G", kDates + " AND (segment = 'CORP') AND (seg_type = 'G')"},
        {"", "GOV", "", kDates},  // the second segment never restricts the SQL selection
        {"O'BR", "", "", kDates + " AND (segment = 'O''BR')"},
    };
    // The single quote in O'BR is doubled for SQL.
    for (const Case& c : cases) EXPECT_EQ(salesSqlCondition(march(c.segment, c.segment2, c.type)), c.where) << c.segment;
    // The location clause is appended only when the flag is true.
    EXPECT_EQ(hotelCondition(kDates, true, "H1"), kDates + " AND (loccode = 'H1')");
    EXPECT_EQ(hotelCondition(kDates, false, "H1"), kDates);
}

TEST(TrackingConditions, XbaseFilterTakesEitherSegmentOrTheTypeAlone) {
    struct Case {
        const char* segment;
        const char* segment2;
        const char* type;
        bool multi;
        std::string filter;
    } cases[] = {
        {"", "", "", false, kXDates},
        {"CORP", "GOV", "", false, kXDates + " .and. (segment = 'CORP' .or. segment = 'GOV')"},
        {"", "GOV", "", false, kXDates + " .and. (segment = 'GOV')"},
        {"CORP", "", "I", false, kXDates + " .and. (seg_type = 'I')"},
        {"O'BR", "", "", true, kXDates + " .and. (segment = \"O'BR\") .and. (loccode = 'H2')"},
    };
    // With both segments, xBase keeps either one. A type drops the segments, a quote in the
    // segment switches the literal to double quotes, and multi appends the hotel's loccode.
    for (const Case& c : cases)
        EXPECT_EQ(salesXbaseFilter(march(c.segment, c.segment2, c.type), c.multi, "H2"), c.filter) << c.segment;
    // Empty dates leave the range open.
    EXPECT_EQ(salesXbaseFilter(TrackingOptions{}, false, "H2"), "");
}

TEST(TrackingConditions, HeadingsAndAccountCount) {
    // A type alone leaves the heading at All Segments.
    EXPECT_EQ(segmentHeading(march("", "", "G")), "Segment: All Segments");
    EXPECT_EQ(segmentHeading(march("", "GOV", "")), "Segment:    GOV");
    EXPECT_EQ(segmentHeading(march("CORP", "GOV", "")), "Segment: CORP   GOV");
    struct Case {
        const char* text;
        std::optional<int> n;
    } cases[] = {{"20", 20}, {" 7 ", 7}, {"0", 0}, {"-1", std::nullopt}, {"ABC", std::nullopt}, {"", std::nullopt},
                 {"2.5", std::nullopt}};
    // Spaces around the number are accepted and 0 is a valid count. Negatives, decimals, letters
    // and empty text give nullopt.
    for (const Case& c : cases) EXPECT_EQ(accountsPerHotel(c.text), c.n) << c.text;
}

// Builds rows that carry only what the rankings read, with a label marking each row for the
// checks.
TrackingRow row(std::string hotel, std::string region, int64_t rooms, std::string label = "") {
    TrackingRow r;
    r.hotel = std::move(hotel);
    r.region = std::move(region);
    r.rooms = rooms;
    r.label = std::move(label);
    return r;
}

std::vector<std::string> labels(const std::vector<TrackingRow>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.label);
    return out;
}

TEST(TrackingRows, RankingsKeepTheOrderOfEqualKeys) {
    std::vector<TrackingRow> rows{row("A", "1", 5, "a5"), row("B", "1", 9, "b9"), row("A", "1", 9, "a9"),
                                  row("C", "1", 5, "c5")};
    // Rooms run from most to fewest, and b9 before a9 and a5 before c5 keep their input order.
    rankByRooms(rows);
    EXPECT_EQ(labels(rows), (std::vector<std::string>{"b9", "a9", "a5", "c5"}));

    // Region high to low, hotel Z to A, rooms most first; 100,000 rooms rank above 99,999.
    std::vector<TrackingRow> rated{row("Alpha", "01", 10, "alpha"), row("Beta", "01", 99'999, "beta small"),
                                   row("Beta", "01", 100'000, "beta big"), row("Zeta", "02", 0, "zeta"),
                                   row("Beta", "01", 99'999, "beta small 2")};
    // A numeric order puts 100,000 rooms ahead of 99,999, which a text compare would reverse. The
    // two equal beta small rows keep their order.
    rankByRegionHotelRooms(rated);
    EXPECT_EQ(labels(rated),
              (std::vector<std::string>{"zeta", "beta big", "beta small", "beta small 2", "alpha"}));

    // Two hotels of one name rank apart, by code, each with its rows together.
    std::vector<TrackingRow> twins{row("Twin", "01", 9, "t1 big"), row("Twin", "01", 7, "t2"),
                                   row("Twin", "01", 5, "t1 small")};
    // t2 gets code T2, and the other two rows get T1.
    for (TrackingRow& r : twins) r.hotelCode = r.label == "t2" ? "T2" : "T1";
    rankByRegionHotelRooms(twins);
    // T2 ranks before T1, and T1's two rows stay together even though t2's 7 rooms fall between
    // their 9 and 5.
    EXPECT_EQ(labels(twins), (std::vector<std::string>{"t2", "t1 big", "t1 small"}));
}

TEST(TrackingRows, AdrAndHotelRows) {
    EXPECT_DOUBLE_EQ(adr(300, 4), 75.0);
    // Zero or negative revenue or rooms give an ADR of 0 instead of a division.
    for (auto [rev, rooms] : {std::pair{0, 4}, {300, 0}, {-5, 4}, {300, -1}}) EXPECT_EQ(adr(rev, rooms), 0.0);
    // Starting at row 6 with hotel A current puts A's first row at 7 with no blank before it. The
    // change to B skips row 9 and lands on row 10.
    HotelRows at(6, "A");
    EXPECT_EQ(at.next("A"), 7);
    EXPECT_EQ(at.next("A"), 8);
    EXPECT_EQ(at.next("B"), 10);
}

}  // namespace
}  // namespace reports::tracking
