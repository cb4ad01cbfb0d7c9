/*
 * Sends a rewrite's post; a post saved with a note becomes an on-screen message and the caller
 * goes on.
 */
#include "reports/frame/writes/rewrite_sent.h"

#include "platform/sql/errors.h"
#include "reports/frame/screen.h"

namespace reports {

void sendRewrite(RowRewrite& rewrite, const std::string& what) {
    try {
        rewrite.send();
    } catch (const sql::SavedWithNote& saved) {
        screen().message(what + " are saved; the tool need not run again for it. " + saved.what());
    }
}

}  // namespace reports
