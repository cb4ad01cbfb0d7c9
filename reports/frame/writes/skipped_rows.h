#pragma once
// The notice for rows a rewrite left alone because their key is empty or shared.

#include <string>

#include "reports/frame/writes/row_rewrite.h"

namespace reports {

// Shows "N rows of TABLE in hotel CODE have an empty or shared KEY and were left
// unchanged." ("1 row ... has ... was ...") when the rewrite skipped any.
void reportSkippedRows(const RowRewrite& rewrite, const std::string& table, const std::string& hotel);

}  // namespace reports
