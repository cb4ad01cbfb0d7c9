#pragma once
// Files made beside another to hold what it holds (a table's copies, list,
// lock, index and journal, a post's files), checked against that file: no one
// it shuts out may read them.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace core::testing {

// A table kept narrower than its folder, as the user "nobody" (whom
// whereModesHold() becomes) meets it.
struct NarrowTable {
    mode_t folder;
    gid_t group;  // of the folder and the table
    mode_t table;
    bool nobodyReads;  // the table
    // "2775-0-0660": the folder's mode, the group, the table's mode.
    std::string name() const;
    // Gives `folder` and the table's `files` (this user's) these modes and
    // group; false where this user cannot.
    bool give(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& files) const;
};
// Set-ups of a table beside which files are made: in a 2770 folder of the
// group of "nobody", a 0660 table he reads and a 0600 table that shuts him
// out; in a 2775 folder of another group, which he may list, a 0660 and a
// 0600 table that shut him out.
const std::vector<NarrowTable>& narrowTables();

// "" where `file` is no wider than `held`: of its group with none of the
// group's or others' bits `held` lacks, or of another group whose bits are no
// more than the others' bits of `held`. Else what is wider, naming both.
std::string widerThan(const std::filesystem::path& file, const std::filesystem::path& held);

// Those of `files` that the user whom folder modes stop (whereModesHold())
// may open for reading, each name followed by "; " ("" when none); nullopt
// where no such user can be played.
std::optional<std::string> readableWhereModesHold(const std::vector<std::filesystem::path>& files);

}  // namespace core::testing
