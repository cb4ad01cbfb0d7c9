#pragma once
// A table's journal holds the table's old pages, which the engine rolls back
// into the table where the journal holds a change that was cut off; where the
// table is kept in the engine's write-ahead mode, its log (NAME-wal) holds its
// newer pages, read as the table's, and the log's index (NAME-shm) says where
// each lies. The engine writes each change into them. So a file of these that
// the engine finds there, rather than one the layer makes (born no wider than
// its table, engine_files.h), is opened only where it is trusted with the
// table: its owner could have written the table (core::ownerMayWrite), and
// it is no wider than the table (its bits and access list, core::widerThan,
// and its owner, whom the table may shut out). A member who may only read a table could otherwise change it
// through a journal or log forged from a private copy, or read its rows
// through a file of his own held open; and in a sticky folder a journal
// another member left is emptied rather than removed and stays theirs, with
// the modes the table had then, while the table's owner may have narrowed
// the table since.

#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace sql {

// What was done with the journal, log or log index found at `file` (its
// status `st`), beside the table file the engine has open (its status
// `table`), before the engine opens it: to write it or roll it back
// (`writes`), or only to look whether it holds a change. It is trusted; this
// user narrowed it (their own); this user removed it, to be made again (a
// journal holding no change: empty, or its first byte zero, as the engine
// tells); it is let be looked at (it holds no change, so nothing of it is
// read into the table); or none of these: then the words saying why, naming
// the file and its owner and who may remove it.
struct JournalFit {
    enum class Kind { Fits, Narrowed, Removed, Refused };
    Kind kind = Kind::Fits;
    std::string refusal;
};
JournalFit fitJournalToTable(const std::filesystem::path& file, const struct stat& st, const struct stat& table,
                             bool writes);

}  // namespace sql
