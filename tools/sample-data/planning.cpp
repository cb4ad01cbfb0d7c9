// Budgets, consumption and production goals, accounting calendars and the
// room forecast: from last year (calendars two years back) to next year
// (budgets and calendars to the year after next).

#include <cmath>

#include "reports/frame/schema/positions.h"
#include "tools/sample-data/context.h"
#include "tools/sample-data/reference_data.h"

namespace sample {

namespace {

// Forecast rows fill only the twelve real months.
constexpr int kMonths = 12;
constexpr int kMonthColumns = 13;  // the thirteenth stays 0

// Rounds to whole cents; for example, 437 rooms at 151.23 gives 66087.51.
double cents(double v) { return std::round(v * 100) / 100; }

// Busier months in spring and autumn.
int seasonal(Rng& rng, int lo, int hi, int month) {
    // Weights in percent, January to December; month must be 1..12. Integer division truncates, so
    // a draw of 500 gives 550 in April and 350 in January.
    static const int weight[] = {70, 80, 100, 110, 115, 100, 85, 90, 115, 120, 95, 75};
    return rng.between(lo, hi) * weight[month - 1] / 100;
}

// The three-character group segments have budgets from a stream of their own,
// so the other rows stay as they were.
void writeBudgets(Context& ctx) {
    Rng rng = ctx.rng("sgbud");
    Rng shortRng = ctx.rng("sgbud:short-segments");
    TableOut out(ctx, "SGBUD");
    // Fills one SGBUD row. The caller passes the stream that draws this row's rate and monthly
    // rooms.
    auto budget = [&](Rng& r, const Hotel& h, int year, const std::string& segment, schema::SegmentType type) {
        const bool group = type == schema::SegmentType::Group;
        out.set("LOCCODE", h.info.code);
        out.set("YEAR", std::to_string(year));
        out.set("SEGMENT", segment);
        out.set("TYPE", std::string(schema::code(type)));
        // One rate per row, used for every month, so each month's revenue is its rooms times the
        // same rate.
        const double rate = r.money(129, 219);
        for (int m = 1; m <= kMonthColumns; ++m) {
            // Group segments draw 100..900 rooms and all others 300..2500, before the seasonal
            // weight is applied. The thirteenth column gets 0 rooms and therefore 0 revenue.
            const int rooms = m <= kMonths ? seasonal(r, group ? 100 : 300, group ? 900 : 2500, m) : 0;
            out.set(schema::monthColumn("OCCRM_", m), rooms);
            out.set(schema::monthColumn("RMREV_", m), cents(rooms * rate));
        }
        out.emit();
    };
    // Four years: if today's year is Y, this runs from Y-1 through Y+2.
    for (int year = ctx.today.year() - 1; year <= ctx.today.year() + 2; ++year) {
        for (const Hotel& h : ctx.hotels) {
            // Each hotel gets a row for every segment and every short group segment in every year.
            for (const Segment& s : ctx.segments) budget(rng, h, year, s.code, s.type);
            for (const CodeRow& s : shortGroupSegments())
                budget(shortRng, h, year, s.code, schema::SegmentType::Group);
        }
    }
}

// A share of the group goals is set for a three-character segment; that choice
// comes from a stream of its own, so the other draws stay as they were.
void writeGoals(Context& ctx, const char* table) {
    Rng rng = ctx.rng(table);
    Rng shortRng = ctx.rng(std::string(table) + ":short-segments");
    TableOut out(ctx, table);
    // The group and transient code lists are fetched once and reused for every row.
    const auto group = ctx.segmentCodes(schema::SegmentType::Group);
    const auto transient = ctx.segmentCodes(schema::SegmentType::Transient);
    // Three years, Y-1 to Y+1. Each has one group row and one transient row per hotel and sales
    // person.
    for (int year = ctx.today.year() - 1; year <= ctx.today.year() + 1; ++year) {
        for (const Hotel& h : ctx.hotels) {
            for (const SalesPerson& p : ctx.people) {
                for (const auto type : {schema::SegmentType::Group, schema::SegmentType::Transient}) {
                    out.set("LOCCODE", h.info.code);
                    out.set("YEAR", std::to_string(year));
                    out.set("SALES_ID", p.id);
                    // The main stream draws a segment even when the short stream then replaces it,
                    // so the main draws never depend on that choice.
                    std::string segment = rng.pick(type == schema::SegmentType::Group ? group : transient);
                    // Because && short-circuits, the short stream is used only for group rows.
                    // About 30% of those rows take a three-character segment.
                    if (type == schema::SegmentType::Group && shortRng.chance(0.3))
                        segment = shortRng.pick(shortGroupSegments()).code;
                    out.set("SEGMENT", segment);
                    out.set("TYPE", std::string(schema::code(type)));
                    const double rate = rng.money(129, 209);
                    for (int m = 1; m <= kMonthColumns; ++m) {
                        const int rooms = m <= kMonths ? seasonal(rng, 20, 300, m) : 0;
                        out.set(schema::monthColumn("RM_OCC_", m), rooms);
                        out.set(schema::monthColumn("RM_REV_", m), cents(rooms * rate));
                    }
                    out.emit();
                }
            }
        }
    }
}

// Accounting periods are the calendar months, or in some databases run from
// the 28th of the month before to the 27th (period 1 from 28 December).
void writeCalendars(Context& ctx) {
    // One row per accounting year, from two years back to two years ahead.
    TableOut out(ctx, "ACCTCAL");
    for (int year = ctx.today.year() - 2; year <= ctx.today.year() + 2; ++year) {
        out.set("ACCT_YR", std::to_string(year));
        for (int p = 1; p <= schema::kAccountingPeriods; ++p) {
            // Period p is built from the first day of calendar month p of that year.
            const Date first = Date::fromYmd(year, p, 1);
            if (ctx.db.periodsFrom28th) {
                // Runs from the 28th of the month before to the 27th. For period 1 that is 28
                // December of the previous year to 27 January.
                out.set(schema::acctCalBeginColumn(p), first.addMonths(-1).addDays(27));
                out.set(schema::acctCalEndColumn(p), first.addDays(26));
            } else {
                out.set(schema::acctCalBeginColumn(p), first);
                // Otherwise the period is the whole calendar month, ending on its last day (the
                // 29th for February in a leap year).
                out.set(schema::acctCalEndColumn(p), Date::fromYmd(year, p, Date::daysInMonth(year, p)));
            }
        }
        out.emit();
    }
}

void writeForecast(Context& ctx) {
    Rng rng = ctx.rng("rmforecast");
    TableOut out(ctx, "RMFORECAST");
    for (const Hotel& h : ctx.hotels) {
        // Two years per hotel: this year and next.
        for (int year = ctx.today.year(); year <= ctx.today.year() + 1; ++year) {
            out.set("LOCCODE", h.info.code);
            out.set("YEAR", std::to_string(year));
            // Set to three days before today at 10:15, with the time given in milliseconds: 10 ×
            // 3,600,000 + 15 × 60,000 = 36,900,000.
            out.set("LASTUPDATED", core::DateTime{ctx.day(-3), 10 * 3'600'000 + 15 * 60'000});
            for (int m = 1; m <= kMonths; ++m) {
                // Available rooms for a month are its days times a nightly inventory of 150..300;
                // for example, 30 days × 200 gives 6000.
                const int available = Date::daysInMonth(year, m) * rng.between(150, 300);
                // Forecast is 55..85% of available, and on-the-books is 40..95% of forecast, each
                // truncated. For example, 6000 at 70% gives 4200, and 60% of that gives 2520.
                const int forecast = available * rng.between(55, 85) / 100;
                const int onBooks = forecast * rng.between(40, 95) / 100;
                const double rate = rng.money(129, 229);
                const double otbRate = rng.money(119, 219);
                out.set(schema::monthColumn("FORE_RM_", m), forecast);
                out.set(schema::monthColumn("FORE_RATE_", m), rate);
                out.set(schema::monthColumn("FORE_RMREV_", m), cents(forecast * rate));
                out.set(schema::monthColumn("OTB_RM_", m), onBooks);
                out.set(schema::monthColumn("OTB_RATE_", m), otbRate);
                out.set(schema::monthColumn("OTB_RMREV_", m), cents(onBooks * otbRate));
                out.set(schema::monthColumn("AVRM_", m), available);
                // The three terms always add up to onBooks because the last one takes the
                // remainder; for example, 2521 splits into 840, 840 and 841.
                out.set(schema::monthColumn("SHORTTERM_", m), onBooks / 3);
                out.set(schema::monthColumn("MIDTERM_", m), onBooks / 3);
                out.set(schema::monthColumn("LONGTERM_", m), onBooks - 2 * (onBooks / 3));
            }
            out.emit();
        }
    }
}

}  // namespace

// Writes the tables one after another through ctx. CGOALS and PGOALS share one writer but use
// streams named after each table.
void writePlanningTables(Context& ctx) {
    writeBudgets(ctx);
    writeGoals(ctx, "CGOALS");
    writeGoals(ctx, "PGOALS");
    writeCalendars(ctx);
    writeForecast(ctx);
}

}  // namespace sample
