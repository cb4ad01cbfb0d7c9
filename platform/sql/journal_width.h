#pragma once
// A table's journal holds the old pages of each change made to it, so it is
// never wider than the table at the moment those pages are written into it.
// One the layer makes is born so (engine_files.h); one that is already there
// may not be: in a sticky folder a journal another member left is emptied
// rather than removed and stays theirs, with the modes the table had then,
// and the table's owner may have narrowed the table since.

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

namespace sql {

// What was done with an empty journal found at `journal` (its status `st`)
// before a change writes it: it fits its database file, this user narrowed
// it, this user removed it (to be made again), or neither could be done: then
// the words saying why and who may.
struct JournalFit {
    enum class Kind { Fits, Narrowed, Removed, Refused };
    Kind kind = Kind::Fits;
    std::string refusal;
};
JournalFit fitJournalToTable(const std::filesystem::path& journal, const struct stat& st);

}  // namespace sql
