/*
 * Builds a DatabaseName from a told identity, from a row's spelling or for a missing folder, and
 * compares two of them by key and birth.
 */
#include "reports/frame/connect/database_name.h"

namespace reports {

DatabaseName DatabaseName::told(const std::string& identity) {
    // "<boot id>/<device>/<inode>[/<birth>]"
    DatabaseName name;
    name.known = true;
    // birthAt marks the third slash. For example, "b/7/42/1700" gives key "folder:b/7/42" and
    // birth "1700". "b/7/42" has no third slash, so substr keeps it whole and birth stays "".
    size_t slashes = 0, birthAt = std::string::npos;
    for (size_t at = 0; at < identity.size(); ++at)
        if (identity[at] == '/' && ++slashes == 3) birthAt = at;
    name.key = "folder:" + identity.substr(0, birthAt);
    if (birthAt != std::string::npos) name.birth = identity.substr(birthAt + 1);
    return name;
}

DatabaseName DatabaseName::spelled(std::string spelling, std::string why) {
    DatabaseName name;
    name.key = std::move(spelling);
    name.why = std::move(why);
    return name;
}

DatabaseName DatabaseName::missing(std::string spelling) {
    DatabaseName name;
    name.key = "missing:" + spelling;
    name.known = true;
    name.absent = true;
    return name;
}

bool DatabaseName::sameAs(const DatabaseName& other) const {
    return key == other.key && (birth.empty() || other.birth.empty() || birth == other.birth);
}

}  // namespace reports
