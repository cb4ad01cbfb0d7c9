#pragma once
// Shows a record set's rows in a grid of a form. The grid keeps the record
// set and its model; the next call replaces both.

#include <memory>

#include "platform/dataset/dataset.h"

class QTableView;

namespace reports::tools {

void showInGrid(QTableView& grid, std::unique_ptr<ds::Dataset> rows);

}  // namespace reports::tools
