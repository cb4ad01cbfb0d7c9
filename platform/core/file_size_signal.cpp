/*
 * Ignores SIGXFSZ, so writes past the limit fail with EFBIG.
 */
#include "platform/core/file_size_signal.h"

#include <signal.h>

namespace core {

void failWritesPastFileSizeLimit() { ::signal(SIGXFSZ, SIG_IGN); }

}  // namespace core
