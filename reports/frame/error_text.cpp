#include "reports/frame/error_text.h"

#include "platform/sql/errors.h"

namespace reports {

ErrorText errorText(const std::exception& e) {
    const auto* refused = dynamic_cast<const sql::SqlError*>(&e);
    if (!refused || refused->statement().empty()) return {e.what(), {}};
    // The database names the statement by its start, as statementStart gives it.
    std::string text = e.what();
    const std::string quoted = " in statement \"" + sql::statementStart(refused->statement()) + "\"";
    if (const size_t at = text.find(quoted); at != std::string::npos) text.erase(at, quoted.size());
    return {text, refused->statement()};
}

}  // namespace reports
