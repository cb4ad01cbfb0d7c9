#include "reports/frame/writes/skipped_rows.h"

#include "reports/frame/screen.h"

namespace reports {

void reportSkippedRows(const RowRewrite& rewrite, const std::string& table, const std::string& hotel) {
    if (rewrite.skipped() == 0) return;
    screen().message(std::to_string(rewrite.skipped()) + " rows of " + table + " in hotel " + hotel +
                     " have an empty or shared " + rewrite.keyField() + " and were left unchanged.");
}

}  // namespace reports
