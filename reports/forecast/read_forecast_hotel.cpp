#include "reports/forecast/read_forecast_hotel.h"

#include <cmath>

#include "platform/core/text.h"
#include "reports/frame/connect/dialect.h"

namespace reports::forecast {

namespace {

// A figure read as a whole number (money columns round to the nearest unit).
int64_t whole(const core::Value& v) {
    if (v.isNull()) return 0;
    return static_cast<int64_t>(std::nearbyint(v.toDouble()));
}

// The columns of one report month, by index.
struct MonthColumns {
    int foreRm, avRm, foreRate, foreRev, otbRm, otbRate, otbRev, shortTerm, midTerm, longTerm;
    MonthColumns(ds::Dataset& d, const std::string& m)
        : foreRm(d.fieldByName("fore_rm_" + m).index()),
          avRm(d.fieldByName("avrm_" + m).index()),
          foreRate(d.fieldByName("fore_rate_" + m).index()),
          foreRev(d.fieldByName("fore_rmrev_" + m).index()),
          otbRm(d.fieldByName("OTB_rm_" + m).index()),
          otbRate(d.fieldByName("OTB_rate_" + m).index()),
          otbRev(d.fieldByName("OTB_rmrev_" + m).index()),
          shortTerm(d.fieldByName("shortterm_" + m).index()),
          midTerm(d.fieldByName("midterm_" + m).index()),
          longTerm(d.fieldByName("longterm_" + m).index()) {}
};

}  // namespace

std::string hotelCondition(bool multiProperty, const std::string& code) {
    return multiProperty ? " " + SqlLocCodeFilter("", code) : std::string();
}

std::string budgetStatement(const std::string& prefix, const std::string& condition) {
    return prefix + "select * From SgBud " + condition;
}

std::string forecastStatement(const std::string& prefix, const std::string& condition) {
    return prefix + "select * From RmForecast " + condition;
}

void readLocInfo(ds::Dataset& d, ForecastRow& row) {
    d.first();
    const char* const names[4] = {"owner", "Regional", "Revmgr", "VP"};
    for (size_t i = 0; i < 4; ++i) row.people[i] = d.eof() ? std::string() : d.fieldByName(names[i]).asString();
}

void readBudget(ds::Dataset& d, const ForecastMonths& months, ForecastRow& row) {
    const int year = d.fieldByName("YEAR").index();
    int rev[3], rooms[3];
    for (int k = 0; k < 3; ++k) {
        rev[k] = d.fieldByName("rmrev_" + months.monthText(k)).index();
        rooms[k] = d.fieldByName("occrm_" + months.monthText(k)).index();
    }
    for (d.first(); !d.eof(); d.next()) {
        const std::string y = d.value(year).toString();
        for (int k = 0; k < 3; ++k) {
            if (y != months.yearText(k)) continue;
            MonthFigures& m = row.months[static_cast<size_t>(k)];
            m.budgetRevenue += whole(d.value(rev[k]));
            m.budgetRooms += whole(d.value(rooms[k]));
        }
    }
    for (MonthFigures& m : row.months)
        m.budgetAdr = m.budgetRevenue >= 1 && m.budgetRooms >= 1
                          ? static_cast<double>(m.budgetRevenue) / static_cast<double>(m.budgetRooms)
                          : 0.0;
}

void readForecast(ds::Dataset& d, const ForecastMonths& months, ForecastRow& row) {
    const int year = d.fieldByName("year").index();
    const int updated = d.fieldByName("lastupdated").index();
    std::vector<MonthColumns> columns;
    for (int k = 0; k < 3; ++k) columns.emplace_back(d, months.monthText(k));
    bool found[3] = {false, false, false};
    for (d.first(); !d.eof(); d.next()) {
        const std::string y = d.value(year).toString();
        for (int k = 0; k < 3; ++k) {
            if (found[k] || y != months.yearText(k)) continue;
            found[k] = true;  // the first row of the year supplies the month
            const MonthColumns& c = columns[static_cast<size_t>(k)];
            MonthFigures& m = row.months[static_cast<size_t>(k)];
            m.forecastRooms = whole(d.value(c.foreRm));
            m.availableRooms = whole(d.value(c.avRm));
            m.forecastAdr = d.value(c.foreRate).toDouble();
            m.forecastRevenue = whole(d.value(c.foreRev));
            m.otbRooms = whole(d.value(c.otbRm));
            m.otbAdr = d.value(c.otbRate).toDouble();
            m.otbRevenue = whole(d.value(c.otbRev));
            if (k == 0) {
                row.shortTerm = whole(d.value(c.shortTerm));
                row.midTerm = whole(d.value(c.midTerm));
                row.longTerm = whole(d.value(c.longTerm));
                const core::Value u = d.value(updated);
                if (!u.isNull()) row.lastUpdated = u.toDateTime();
            }
        }
        if (found[0] && found[1] && found[2]) break;
    }
}

}  // namespace reports::forecast
