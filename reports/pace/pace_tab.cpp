#include "reports/pace/pace_tab.h"

#include "platform/core/text.h"
#include "reports/frame/screen.h"

namespace reports::pace {

std::optional<int> reportMonth(const std::string& text, const std::string& caption) {
    int64_t month = 0;
    if (core::parseInt(core::trimmed(text), month) && month >= 1 && month <= 12) return static_cast<int>(month);
    const std::string shown = core::trimmed(text).empty() ? "no month" : "'" + text + "'";
    screen().message("\"" + caption + "\" holds " + shown + ": please choose a month from 01 to 12.");
    return std::nullopt;
}

}  // namespace reports::pace
