/*
 * Tells the user how many rows a rewrite skipped for an empty or shared key; silent when none
 * were.
 */
#include "reports/frame/writes/skipped_rows.h"

#include "platform/core/text.h"
#include "reports/frame/screen.h"

namespace reports {

void reportSkippedRows(const RowRewrite& rewrite, const std::string& table, const std::string& hotel) {
    const int64_t n = rewrite.skipped();
    if (n == 0) return;
    // One row reads "has" and "was"; any other count reads "have" and "were".
    screen().message(core::counted(n, "row") + " of " + table + " in hotel " + hotel + (n == 1 ? " has" : " have") +
                     " an empty or shared " + rewrite.keyField() + " and " + (n == 1 ? "was" : "were") +
                     " left unchanged.");
}

}  // namespace reports
