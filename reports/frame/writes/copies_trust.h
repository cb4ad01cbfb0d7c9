#pragma once
// Whose lists and copies a put-back uses. In a folder a group shares, any
// member may put a file under the name of a list or a copy beside a table,
// and a put-back writes what a copy holds into the table. So a list is used
// only where its maker could have written the table (and removed each file it
// names as made by the run), its copies only where that user made them, and
// each only for a file that user may write (one they may not was never the
// run's to change): a put-back writes nothing its maker could not have
// written. A list with a second name is none: who gave the name cannot be
// told, and a table's own file linked there would lock its readers out.
// Anything else is told for what it is and changes nothing.
//
// Once its copies and list are on disk, a run marks the table's record file
// (xbase/change_mark.h) with their digests before it writes the table, and
// the mark goes once the table is whole: only one who may write the table can
// give the mark. A list and copies the mark names are the run's whoever made
// them, whatever their maker may do now and however many names they have;
// beside a table so marked no other list is, and the table is not read half
// written: it is put back from the copies the mark names, or refused. A mark
// shows who could write the table, never what the put-back may do: whether
// the mark names it or not, a list moves only the table's own files, and
// each only where its maker may write it now.
//
// A table whose record file holds a header and no mark shows no run begun or
// left: the run wrote nothing yet, ended, or was put back (its record file
// goes back last). A list beside it is left over and puts nothing back, so a
// change made since is kept.
//
// A list is read no further than a list of the table's three files can be
// long: a planted one costs what a small one does, however large.

#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace reports {

// One line of a list: "bytes <size> <file>", "absent <file>", or "copy <file>"
// (lists that give no size).
struct ListLine {
    std::string kind, name;
    long long size = -1;
};
std::optional<ListLine> parseListLine(const std::string& line);

// How far a list is read: three lines, each naming one of the table's files.
inline constexpr std::size_t kListBound = 4096;

// The lines of the list `list`, read no further than kListBound; throws
// std::runtime_error naming it where it cannot be read as a plain file.
std::vector<ListLine> readListLines(const std::filesystem::path& list);

// The first of `lines` that names no file of the table's own (`tableFiles`),
// in any letter case: a list moves nothing else, in its folder or outside
// it. Null where every line names one.
const ListLine* foreignLine(const std::vector<ListLine>& lines, const std::vector<std::filesystem::path>& tableFiles);

// What stands at a list's name beside a table.
struct FoundList {
    enum Kind {
        None,      // nothing
        NotAList,  // a file of someone's that only bears a list's name: `why` says how it differs
        Planted,   // a list its maker could not have left, or one with a second name: `why` says so
        Trusted,   // a list to put the table back from
        Ended,     // a list its maker left, beside a table that shows no run: left over, to be removed
    } kind = None;
    std::string why;
    // Where the table's mark names the list: the digests of the copies it
    // names, in its order, which a put-back holds them to.
    std::vector<std::string> copyDigests;
};
// `tableFiles`: the table's files (record file first), as named on disk or as
// they would be.
FoundList examineList(const std::filesystem::path& list, const std::vector<std::filesystem::path>& tableFiles);

// The mark a run gives the table's record file: its list's text and the
// digests of the copies the list names, in its order.
std::string runMark(const std::string& listText, const std::vector<std::string>& copyDigests);

// The digests of the copies the plain file `list` names, in its order, where
// it names only the table's files (`tableFiles`, record file first), the
// record file carries the mark of the run that made them and they hold what
// it names; empty otherwise.
std::vector<std::string> provenCopies(const std::filesystem::path& list,
                                      const std::vector<std::filesystem::path>& tableFiles);

// Whether the record file `dbf` carries a run's mark: a run was begun on the
// table and has not ended.
bool runMarked(const std::filesystem::path& dbf);
// Whether it holds a table's header without the mark: no run of the table
// is begun or left.
bool showsNoRun(const std::filesystem::path& dbf);

// Why `dbf`, which a run marked, is not read where the list of copies beside
// it is another tool's (`listedBesideIt`: the suffixes of those lists).
std::string anotherToolsRunRefusal(const std::filesystem::path& dbf, const std::vector<std::string>& listedBesideIt);

// Why `dbf`, which a run marked, is not read where `list`, at a list's name
// beside it, is a file this program never writes there (`why`: how it
// differs). Neither the mark nor that file shows the table damaged for
// certain, so the words advise nothing that would throw changes away.
std::string foreignListRefusal(const std::filesystem::path& dbf, const std::filesystem::path& list,
                               const std::string& why);

// The notice for a reader that found what is not a list of a run's (`why`)
// at the list's name beside `dbf`, and read the table as it stands.
std::string plantedListNotice(const std::filesystem::path& list, const std::filesystem::path& dbf,
                              const std::string& why);

// Why the plain file whose lstat is `st`, named as a copy in a list that the
// user `maker` made, is not that run's copy: another user made it. nullopt
// where it is.
std::optional<std::string> untrustedCopy(const struct stat& st, uid_t maker);

}  // namespace reports
