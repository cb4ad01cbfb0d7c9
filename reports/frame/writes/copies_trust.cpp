/*
 * Decides what a list of copies, left beside a dbf table by a run, stands for before anything is
 * put back from it. A list is text lines of the form `absent name`, `copy name` or `bytes N name`.
 * `examineByMaker` judges it by its file type, link count, size, contents and its maker's rights
 * over the files it names. `examineList` then turns a `FoundList::Trusted` result into `Ended`
 * when the table shows no run. Otherwise it may still accept the list when `provenCopies` finds
 * that the table's run mark matches the list text and the copies' digests. The rest builds the
 * texts shown when a table or list is refused.
 */
#include "reports/frame/writes/copies_trust.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "platform/core/file_in_the_way.h"
#include "platform/core/file_rights.h"
#include "platform/core/files.h"
#include "platform/core/shared_files.h"
#include "platform/core/staging.h"
#include "platform/core/text.h"
#include "platform/xbase/change_mark.h"
#include "platform/xbase/dbf_format.h"

namespace reports {

namespace fs = std::filesystem;

namespace {

// A bare file name has an empty parent; "." makes names found beside it resolve in the working
// folder.
fs::path folderOf(const fs::path& file) { return file.parent_path().empty() ? fs::path(".") : file.parent_path(); }

// Whether the user `uid`, who made a file in the folder of `file` (so may
// write it), may remove `file`: where the folder is sticky, only as its owner
// or the folder's.
bool userMayRemove(uid_t uid, const fs::path& file) {
    // `lstat` requires the file to exist and does not follow a link at its name.
    struct stat st {};
    return ::lstat(file.c_str(), &st) == 0 && !core::stickyFolderStops(file, uid);
}

bool namesTableFilesOnly(const std::vector<ListLine>& lines, const std::vector<fs::path>& tableFiles) {
    return foreignLine(lines, tableFiles) == nullptr;
}

// Unparsable lines are dropped and clear `allParsed`, while the parsable ones are still returned.
std::vector<ListLine> parseLines(const std::string& text, bool& allParsed) {
    std::istringstream in(text);
    std::vector<ListLine> lines;
    allParsed = true;
    for (std::string row; std::getline(in, row);) {
        if (auto line = parseListLine(row)) lines.push_back(std::move(*line));
        else allParsed = false;
    }
    return lines;
}

}  // namespace

// For example, "bytes 120 HOTELS.DBF" gives kind bytes, size 120 and name HOTELS.DBF. The name is
// the rest of the line, so it may hold spaces. "bytes" with no number puts the stream in a failed
// state, which leaves the name empty, so the line is rejected, as is a negative size.
std::optional<ListLine> parseListLine(const std::string& line) {
    std::istringstream fields(line);
    fields.imbue(std::locale::classic());  // as written, whatever the program's locale
    ListLine parsed;
    fields >> parsed.kind;
    if (parsed.kind == "bytes") fields >> parsed.size;
    std::getline(fields >> std::ws, parsed.name);
    const bool known = parsed.kind == "absent" || parsed.kind == "copy" || (parsed.kind == "bytes" && parsed.size >= 0);
    if (!known || parsed.name.empty()) return std::nullopt;
    return parsed;
}

std::vector<ListLine> readListLines(const fs::path& list) {
    // Reads one byte past `kListBound` so that a longer file can be told apart from one exactly at
    // the bound.
    const std::string text = core::readPlainFileStart(list, kListBound + 1, core::OtherNames::Refused);
    if (text.size() > kListBound)
        throw std::runtime_error(list.string() + " is longer than a list of a table's files, so it is not one this "
                                 "program wrote; nothing is put back from it");
    bool allParsed = true;
    return parseLines(text, allParsed);
}

// Compares each line's name, ignoring case, with the file names of the table's files only, and
// returns the first line that matches none of them.
const ListLine* foreignLine(const std::vector<ListLine>& lines, const std::vector<fs::path>& tableFiles) {
    const auto it = std::find_if(lines.begin(), lines.end(), [&](const ListLine& line) {
        return std::none_of(tableFiles.begin(), tableFiles.end(),
                            [&](const fs::path& f) { return core::equalsNoCase(line.name, f.filename().string()); });
    });
    return it == lines.end() ? nullptr : &*it;
}

namespace {

// What stands at a list's name by its maker's rights, as a table no run
// marked takes it.
FoundList examineByMaker(const fs::path& list, const std::vector<fs::path>& tableFiles) {
    struct stat st {}, table {};
    // An empty result when nothing stands at the list's name.
    if (::lstat(list.c_str(), &st) != 0) return {};
    // `tableFiles` must not be empty; its first entry is the dbf itself.
    const fs::path& dbf = tableFiles.front();
    // Nothing to put back into: the table's open says what stands there.
    if (::lstat(dbf.c_str(), &table) != 0 || !S_ISREG(table.st_mode)) return {FoundList::NotAList, {}};
    // A run writes its list as a plain file of one name: a link, a pipe or a
    // folder is no run's, and a second name (another file's, the table's own
    // memo file's) says nothing of who gave it.
    const core::Leftover found =
        core::leftoverAt(AT_FDCWD, list.string(), core::FileGrant::of(dbf, table), dbf.filename().string());
    if (!S_ISREG(st.st_mode)) return {FoundList::NotAList, found.distrust};
    if (st.st_nlink != 1) return {FoundList::Planted, found.distrust};
    // A file of someone else's that only bears such a name is left alone
    // (putting it back would remove the files it happens to name).
    if (st.st_size > static_cast<off_t>(kListBound))
        return {FoundList::NotAList, "it holds " + core::counted(st.st_size, "byte") + ", more than a list of the table's files"};
    std::vector<ListLine> lines;
    std::string text;
    bool readable = true;
    // A read failure does not decide anything here; the list goes on to the maker checks with no
    // lines.
    try {
        text = core::readPlainFileStart(list, kListBound, core::OtherNames::Refused);
    } catch (const std::exception&) {
        readable = false;  // the put-back then says why
    }
    if (readable) {
        bool allParsed = true;
        lines = parseLines(text, allParsed);
        if (!allParsed || lines.empty()) return {FoundList::NotAList, "its lines do not list the table's files"};
        if (const ListLine* line = foreignLine(lines, tableFiles))
            return {FoundList::NotAList, "it names '" + line->name + "', which is not one of " +
                                             dbf.stem().string() + "'s files"};
    }
    const uid_t maker = st.st_uid;
    if (!found.trusted()) return {FoundList::Planted, found.distrust};
    // Each `absent` line names a file the run made. If such a file exists now and the list's maker
    // could not remove it, the list is taken as `Planted`.
    for (const auto& line : lines) {
        if (line.kind != "absent") continue;
        const auto made = core::findOptionalNoCase(folderOf(list), line.name);
        if (made && !userMayRemove(maker, *made))
            return {FoundList::Planted, "it names " + made->filename().string() + " as made by the run, and " +
                                            core::userName(maker) + ", who made the list, may not remove it there"};
    }
    return {FoundList::Trusted, {}};
}

}  // namespace

// Returns the copies' digests only when all of these hold: the table carries a run mark, the list
// is within bounds, every line parses, every line names a table file, every copy has a digest, and
// `runMark` over the text and digests equals the table's mark. Anything else gives an empty
// vector.
std::vector<std::string> provenCopies(const fs::path& list, const std::vector<fs::path>& tableFiles) {
    const fs::path& dbf = tableFiles.front();
    const std::string mark = xbase::changeMarkFieldOf(dbf);
    if (!xbase::isChangeMark(mark, xbase::ChangeKind::Run)) return {};
    const std::string listName = list.filename().string(), dbfName = dbf.filename().string();
    constexpr std::string_view kList = ".list";
    // Requires something between the dbf name and ".list", so an empty suffix is never used.
    if (listName.size() <= dbfName.size() + kList.size()) return {};
    // For example, with a dbf named "HOTELS.DBF" and a list named "HOTELS.DBF.x1.list", the suffix
    // is ".x1", and each copy is looked up as its listed name followed by ".x1".
    const std::string suffix = listName.substr(dbfName.size(), listName.size() - dbfName.size() - kList.size());
    std::string text;
    try {
        // One byte past the bound so that the size test below can see an oversized list.
        text = core::readPlainFileStart(list, kListBound + 1);
    } catch (const std::exception&) {
        return {};
    }
    bool allParsed = true;
    const std::vector<ListLine> lines = parseLines(text, allParsed);
    // A mark proves who could write the table, never what the list may move:
    // a list naming a file not the table's is no run's, marked or not.
    if (text.size() > kListBound || !allParsed || !namesTableFilesOnly(lines, tableFiles)) return {};
    std::vector<std::string> digests;
    for (const auto& line : lines) {
        if (line.kind == "absent") continue;
        std::string digest = xbase::digestOfFile(folderOf(list) / (line.name + suffix));
        // A copy that cannot be digested means the list is not proven.
        if (digest.empty()) return {};
        digests.push_back(std::move(digest));
    }
    if (digests.empty() || runMark(text, digests) != mark) return {};
    return digests;
}

// A `FoundList::Trusted` list beside a table that shows no run gives `Ended`. A `None` or
// `Trusted` result, or a list that is no longer a regular file, is returned as is. Other results
// are replaced by `Trusted` with the digests when the copies are proven.
FoundList examineList(const fs::path& list, const std::vector<fs::path>& tableFiles) {
    FoundList found = examineByMaker(list, tableFiles);
    struct stat st {};
    if (found.kind == FoundList::Trusted && showsNoRun(tableFiles.front())) return {FoundList::Ended, {}};
    if (found.kind == FoundList::None || found.kind == FoundList::Trusted || ::lstat(list.c_str(), &st) != 0 ||
        !S_ISREG(st.st_mode))
        return found;
    if (std::vector<std::string> digests = provenCopies(list, tableFiles); !digests.empty())
        return {FoundList::Trusted, {}, std::move(digests)};
    return found;
}

// The mark covers the list text followed by the copies' digests, in list order, so reordering or
// changing either gives a different mark.
std::string runMark(const std::string& listText, const std::vector<std::string>& copyDigests) {
    std::vector<std::string_view> parts = {listText};
    parts.insert(parts.end(), copyDigests.begin(), copyDigests.end());
    return xbase::changeMark(xbase::ChangeKind::Run, parts);
}

bool runMarked(const fs::path& dbf) { return xbase::isChangeMark(xbase::changeMarkFieldOf(dbf), xbase::ChangeKind::Run); }

// A missing, non-regular or too-short table does not count as showing no run.
bool showsNoRun(const fs::path& dbf) {
    struct stat st {};
    return ::lstat(dbf.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           st.st_size >= static_cast<off_t>(xbase::kHeaderPrefix) && !runMarked(dbf);
}

// `listedBesideIt.front()` is the suffix placed between the dbf name and ".list"; the vector must
// not be empty.
std::string anotherToolsRunRefusal(const fs::path& dbf, const std::vector<std::string>& listedBesideIt) {
    return dbf.filename().string() + " in '" + folderOf(dbf).string() +
           "' was left half written by a run of another tool that was cut off (its copies are listed in " +
           dbf.filename().string() + listedBesideIt.front() +
           ".list), so it is not read until they are put back: that tool's next run puts them back, and so does "
           "opening the table in Browse Files";
}

std::string foreignListRefusal(const fs::path& dbf, const fs::path& list, const std::string& why) {
    struct stat st {};
    // Names the list's owner when the list can still be examined, and otherwise falls back to a
    // generic phrase.
    const std::string maker = ::lstat(list.c_str(), &st) == 0 ? core::userName(st.st_uid) : "whoever left it";
    return dbf.filename().string() + " in '" + folderOf(dbf).string() +
           "' carries the mark of a run of this program that did not end, so it is not read: it may be half "
           "written. But " + list.filename().string() + " beside it, which " + maker +
           " left at the name of that run's list, is no list this program writes (" + why +
           "), so nothing was put back from it, and nothing was changed: the table and the files beside it are as "
           "they were found. Look at the table, and ask " + maker + " why that file is there, before doing "
           "anything with either.";
}

std::string plantedListNotice(const fs::path& list, const fs::path& dbf, const std::string& why) {
    return core::passedByNotice(list, dbf, "a list of copies that a run of this program left", why,
                                "Nothing was put back from it, and the table was read as it stands");
}

// Returns no text when the copy's owner is the list's maker; otherwise returns the reason the copy
// is set aside.
std::optional<std::string> untrustedCopy(const struct stat& st, uid_t maker) {
    if (st.st_uid == maker) return std::nullopt;
    return "which " + core::userName(st.st_uid) + " made, not " + core::userName(maker) +
           ", who made the list, so it is not the copy the run took";
}

}  // namespace reports
