#pragma once
// What every data tool works with: the form's unit state, the session's
// middleware connection and the form's progress labels. Tests build one
// without a form.

#include <functional>
#include <memory>
#include <string>

#include "platform/sql/client_query.h"
#include "reports/frame/connect/hotel_connection.h"
#include "reports/frame/unit_state.h"

namespace reports {
class ReportForm;
}

namespace reports::tools {

struct ToolRun {
    UnitState& unit;
    HotelSession& session;
    // Sets a progress label of the form; empty in tests that have no form.
    std::function<void(const std::string& label, const std::string& text)> progress;

    void show(const std::string& label, const std::string& text) const {
        if (progress) progress(label, text);
    }
    // A client query addressed to the hotel the last connection step pointed at.
    std::unique_ptr<sql::ClientQuery> hotelQuery(const std::string& statement, const std::string& table = {},
                                                 const std::string& keyFields = {}) const;
};

ToolRun formRun(ReportForm& form, HotelSession& session);

// The first line of an error's text, for a cell or a one-line notice.
std::string firstLine(const std::string& text);

}  // namespace reports::tools
