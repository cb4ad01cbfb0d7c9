#pragma once
// Sending a rewrite whose post may be saved with a note: told as saved, never
// as a failure that would have the user run the tool again.

#include <string>

#include "reports/frame/writes/row_rewrite.h"

namespace reports {

// Sends `rewrite`'s changes (RowRewrite::send()). A post saved all the same
// (sql::SavedWithNote: its flush to the disk failed, or its last tables wait
// for the next read) is told in a message, "<what> are saved; the tool need
// not run again for it. <what the database said>", and the caller goes on;
// any other failure is thrown as before.
void sendRewrite(RowRewrite& rewrite, const std::string& what);

}  // namespace reports
