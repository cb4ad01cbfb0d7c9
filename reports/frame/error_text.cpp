#include "reports/frame/error_text.h"

#include "platform/sql/errors.h"

namespace reports {

ErrorText errorText(const std::exception& e) {
    return {e.what(), sql::statementOf(e)};
}

}  // namespace reports
