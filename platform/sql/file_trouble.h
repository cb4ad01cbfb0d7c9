#pragma once
// A failed read of a table file and a damaged one, told apart by the failing
// call (engine.h's ReadFailed and FileDamaged), in one set of words wherever
// they stop a statement, a writer, a reader or the finisher of a cut post.

#include <string>
#include <string_view>

#include "platform/sql/errors.h"

namespace sql {

// "database disk image is malformed (damaged table file T1.va1)": the
// engine's words, then which file (`files` may list several; empty: unknown).
std::string damagedFileWords(std::string_view engineWords, std::string_view files);

// Where `e` is a failed read or a damaged file: its cause, naming the file
// (`files` where `e` does not name it), then `outcome` ("nothing was
// changed"), then `tryAgain` and what must come first (" Try again once ",
// then "the file can be read." or "the file is repaired or put back from a
// copy."). "" for any other failure.
std::string tableFileTrouble(const SqlError& e, std::string_view files, std::string_view outcome,
                             std::string_view tryAgain);

// The same for a change or a read of one table that `e` stopped, `file` its
// table's file: nothing was changed, and it may be tried again.
std::string tableFileTrouble(const SqlError& e, std::string_view file);

}  // namespace sql
