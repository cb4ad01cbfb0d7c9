/*
 * Provides the helpers that the account readers share. These are a progress callback into the
 * form, a sales id to name map built from Mastper, and a walk over the selected hotels through the
 * connection step with error naming. They also cover the zero-date substitute and turning a memo
 * into a statement tail.
 */
#include "reports/accounts/account_reading.h"

#include <stdexcept>

#include "platform/core/text.h"
#include "reports/frame/report_form.h"

namespace reports::accounts {

Progress formProgress(ReportForm& form) {
    // The lambda holds the form by reference, so the Progress must not outlive the form.
    return [&form](const std::string& label, const std::string& text) { form.setProgress(label, text); };
}

bool isKey(const std::string& key) { return !core::trimmed(key).empty(); }

SalesPeople SalesPeople::read(ds::Dataset& mastPer) {
    SalesPeople people;
    FieldReader c(mastPer, {"SALES_ID", "SFIRST", "SLAST"});
    for (mastPer.first(); !mastPer.eof(); mastPer.next()) {
        const std::string id = c.text(0);
        if (!isKey(id)) continue;
        // try_emplace leaves an existing entry untouched, which keeps the first row of a repeated
        // id.
        people.names_.try_emplace(id, core::trimmed(c.text(1)) + " " + core::trimmed(c.text(2)));
    }
    return people;
}

std::string SalesPeople::nameOf(const std::string& salesId) const {
    auto it = names_.find(salesId);
    return it == names_.end() ? std::string(kUnknownSalesperson) : it->second;
}

void forEachHotel(UnitState& unit, HotelSession& session, const std::string& routine,
                  const std::vector<sql::ClientQuery*>& queries, const std::string& what,
                  const std::function<void(const HotelStep&)>& read, const BeforeHotel& before) {
    for (const std::string& code : unit.SelectedLocCodes) {
        if (before && !before(code)) continue;
        const HotelStep hotel = ConnectToHotel(unit, session, routine, code, queries);
        // A hotel the connection step does not process is passed over without calling read.
        if (!hotel.process) continue;
        readingHotel(hotel, what, [&] { read(hotel); });
    }
}

core::Date orZeroDate(core::Date d) { return d.isNull() ? core::Date::fromSerial(0) : d; }

BeforeHotel showCode(const Progress& progress, const std::string& label) {
    // The progress callback and the label are captured by copy, so the returned callback does not
    // depend on the caller's strings. It always returns true, so no hotel is skipped.
    return [progress, label](const std::string& code) {
        if (progress) progress(label, code);
        return true;
    };
}

std::string memoTail(const std::string& memoText) {
    if (core::trimmed(memoText).empty()) return {};
    std::string tail;
    // For example, "a\nb" becomes "a\r\nb\r\n".
    for (const std::string& line : core::split(memoText, '\n')) tail += line + "\r\n";
    return tail;
}

}  // namespace reports::accounts
