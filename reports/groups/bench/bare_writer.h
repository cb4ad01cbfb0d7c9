#pragma once
// The yardstick for the new groups sheet: the same cells with the same formats
// written straight through libxlsxwriter, with no sheet model in between. Texts
// are entered as the sheet enters them (numbers and dates become numbers); the
// layout is the grouped one with the report's default options.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "reports/groups/new_group_rows.h"

namespace groups_bench {

// Writes and saves the workbook; returns the cells written.
int64_t writeBareGroupList(const std::vector<reports::groups::NewGroupRow>& rows, const std::filesystem::path& file);

}  // namespace groups_bench
