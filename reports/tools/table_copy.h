#pragma once
// Fills an in-memory table of a form with a record set's fields and rows, so
// a grid can show them after the record set and its connection are gone.

#include "platform/dataset/memtable.h"

namespace reports::tools {

// `target` takes the source's field definitions and every row, from the first.
void copyRows(ds::Dataset& source, ds::MemTable& target);

}  // namespace reports::tools
