#include "reports/frame/writes/table_file_copies.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <locale>
#include <optional>
#include <sstream>
#include <string_view>
#include <stdexcept>
#include <utility>

#include "platform/core/file_in_the_way.h"
#include "platform/core/file_rights.h"
#include "platform/core/files.h"
#include "platform/core/heartbeat.h"
#include "platform/core/shared_files.h"
#include "platform/core/staging.h"
#include "platform/core/text.h"
#include "platform/dataset/dataset.h"
#include "platform/xbase/change_mark.h"
#include "reports/frame/screen.h"
#include "reports/frame/writes/copies_trust.h"

namespace reports {

namespace fs = std::filesystem;

namespace {

constexpr const char* kExtensions[] = {".dbf", ".cdx", ".fpt"};

fs::path listPath(const fs::path& dbf, const std::string& suffix) { return fs::path(dbf.string() + suffix + ".list"); }

// One lock for the table whatever the suffix: two tools never rewrite it at once,
// and an open of the table waits while its holder is at work (change_mark.h).
fs::path lockPath(const fs::path& dbf) { return xbase::runLockPath(dbf); }
fs::path folderOf(const fs::path& file) { return file.parent_path(); }

// The table's files as they are named on disk, or as they would be named.
std::vector<fs::path> tableFiles(const fs::path& dbf) {
    std::vector<fs::path> files;
    const std::string stem = dbf.stem().string();
    for (const char* ext : kExtensions) {
        auto file = core::findOptionalNoCase(dbf.parent_path(), stem + ext);
        files.push_back(file ? *file : dbf.parent_path() / (stem + ext));
    }
    return files;
}

std::string fileOf(const xbase::Table& table) { return xbase::withDbfExtension(table.tableName()); }

// What stands at the list of copies of one tool (`suffix`) beside a table's file.
FoundList listOf(const fs::path& dbf, const std::string& suffix) {
    const fs::path list = listPath(dbf, suffix);
    struct stat st {};
    if (::lstat(list.c_str(), &st) != 0) return {};  // every read asks: no folder listing for the table's files
    return examineList(list, tableFiles(dbf));
}

// What stands at each list's name beside `dbf` ("<file><suffix>.list"),
// whichever tool's: its suffix and what it is.
std::vector<std::pair<std::string, FoundList>> listsBeside(const fs::path& dbf) {
    constexpr std::string_view kList = ".list";
    const std::string file = dbf.filename().string();
    std::vector<std::pair<std::string, FoundList>> lists;
    std::error_code ec;
    for (fs::directory_iterator it(dbf.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= file.size() + kList.size() || !name.starts_with(file) || !name.ends_with(kList)) continue;
        lists.emplace_back(name.substr(file.size(), name.size() - file.size() - kList.size()),
                           examineList(it->path(), tableFiles(dbf)));
    }
    return lists;
}

// The suffixes of the lists of copies beside `dbf`, whichever tool's run left
// them; with `planted`, also those their makers could not have left and those
// left over beside a table that shows no run.
std::vector<std::string> listedSuffixes(const fs::path& dbf, bool planted) {
    std::vector<std::string> suffixes;
    for (const auto& [suffix, found] : listsBeside(dbf))
        if (found.kind == FoundList::Trusted ||
            (planted && (found.kind == FoundList::Planted || found.kind == FoundList::Ended)))
            suffixes.push_back(suffix);
    return suffixes;
}

// The files' names, "A and B".
std::string namesOf(const std::vector<fs::path>& files) {
    std::string names;
    for (const auto& file : files) names += (names.empty() ? "" : " and ") + file.filename().string();
    return names;
}

// A list of copies beside a marked table that is not put back: who left it,
// the table's files he may not change now, and whether its copies put the
// table back once he may change them again.
struct ListLeft {
    fs::path list;
    uid_t maker;
    std::vector<fs::path> mayNotChange;
    bool onceHis = false;
};

// Who could have marked `dbf`: its owner, and its group where that may write it.
std::string markersOf(const fs::path& dbf) {
    const std::string record = dbf.filename().string();
    const auto grant = core::FileGrant::of(dbf);
    if (!grant) return "whoever may write " + record;
    const struct stat& st = grant->status();
    std::string who = core::userName(st.st_uid) + ", who owns " + record;
    if (grant->letsGroup(st.st_gid, core::Access::Write))
        who += ", and the members of " + core::groupName(st.st_gid) + ", who may write it";
    return who;
}

// What to do with a marked table (`dbf`) that is not put back. Restoring it
// from a backup throws away every change since, so it is said outright only
// where the table is half written for certain: it shows the run, the run's
// copies are gone or changed, and their list's maker may write every file of
// the table (a run of his could have written them). Where he may not change
// some, or no list fits the mark (`left` nullopt: there is no maker to judge
// by, and one who may write the record file alone can mark it), the words
// say what is known and leave the backup to a table found half written.
std::string notPutBackAdvice(const fs::path& dbf, const std::optional<ListLeft>& left) {
    const std::string table = dbf.stem().string(), record = dbf.filename().string(),
                      fromBackup = table + "'s files (.dbf, .cdx, .fpt) from a backup, then delete ";
    if (!left)
        return "Either a run was cut off and its list and copies were removed or replaced since, leaving " + table +
               " half written, or someone able to write " + record + " put the mark there. Nothing of " + table +
               " was changed. Ask " + markersOf(dbf) + ", about the mark, and look at the table. If it is half "
               "written, restore " + fromBackup + "the lists of copies (" + record + "*.list) and the copies "
               "beside it. If it is whole, the mark is no run's, and this program has no way to clear it: ask "
               "whoever keeps the tables to take it off (it stands in bytes 16 to 27 of " + record + "'s header).";
    const std::string maker = core::userName(left->maker), names = namesOf(left->mayNotChange),
                      restore = fromBackup + left->list.filename().string() + ".";
    if (left->mayNotChange.empty()) return "Restore " + restore;
    std::string again;
    if (left->onceHis) {
        const fs::path& first = left->mayNotChange.front();
        struct stat owned {};
        const std::string owner = ::lstat(first.c_str(), &owned) == 0
                                      ? core::userName(owned.st_uid) + ", who owns " + first.filename().string()
                                      : core::userName(0);
        again = "opening it with this program puts it back once " + maker + " may change " + names + " again (" +
                owner + ", may give that), or ";
    }
    return "The list was left by " + maker + ", who may not change " + names + " now. Either a run of " + maker +
           " was cut off and left " + table + " half written, or the mark on " + record +
           " and the copies beside it are no run's: someone able to write " + record +
           " could have left them. Nothing of " + table + " was changed. Ask " + maker +
           " about them, and look at the table. If it is half written, " + again + "restore " + restore;
}

// Why `dbf`, which a run marked, is not read where no list of copies beside
// it fits the mark (`passedBy`: what was found at the list's name instead,
// where anything was).
std::string unlistedMarkRefusal(const fs::path& dbf, const std::string& passedBy) {
    return dbf.filename().string() + " in '" + folderOf(dbf).string() +
           "' carries the mark of a run of this program that did not end, and no list of copies beside it fits "
           "that mark" + (passedBy.empty() ? "" : " (" + passedBy + ")") + ". " + notPutBackAdvice(dbf, std::nullopt);
}

// Why `dbf`, which a run marked, is not read where no list beside it puts it
// back: another tool's list is there, or a file this program never writes at
// a list's name (which shows no damage for certain), or nothing of the run's.
std::string markedTableRefusal(const fs::path& dbf) {
    const auto lists = listsBeside(dbf);
    std::vector<std::string> listed;
    for (const auto& [suffix, found] : lists)
        if (found.kind == FoundList::Trusted) listed.push_back(suffix);
    if (!listed.empty()) return anotherToolsRunRefusal(dbf, listed);
    for (const auto& [suffix, found] : lists)
        if (found.kind == FoundList::NotAList && !found.why.empty())
            return foreignListRefusal(dbf, listPath(dbf, suffix), found.why);
    return unlistedMarkRefusal(dbf, {});
}

std::function<void(const fs::path&)>& flushCheck() {
    static std::function<void(const fs::path&)> check;
    return check;
}

// What a put-back of the copies (`suffix`) beside `dbf` removes: their list
// and the copies.
std::vector<fs::path> putBackRemoves(const fs::path& dbf, const std::string& suffix) {
    const fs::path list = listPath(dbf, suffix);
    std::vector<fs::path> files = {list, list.string() + ".part"};
    for (const auto& file : tableFiles(dbf)) {
        files.push_back(file.string() + suffix);
        files.push_back(file.string() + suffix + ".part");
    }
    return files;
}

// Whether the plain files `a` and `b` hold the same bytes, read a block at a time.
bool sameBytes(const fs::path& a, const fs::path& b) {
    const int fa = core::openPlainFile(a, O_RDONLY), fb = core::openPlainFile(b, O_RDONLY);
    struct stat sa {}, sb {};
    bool same = fa >= 0 && fb >= 0 && ::fstat(fa, &sa) == 0 && ::fstat(fb, &sb) == 0 && sa.st_size == sb.st_size;
    std::vector<char> ba(65536), bb(65536);
    while (same) {
        const ssize_t na = ::read(fa, ba.data(), ba.size());
        if (na <= 0) {
            same = na == 0;
            break;
        }
        size_t got = 0;
        while (same && got < static_cast<size_t>(na)) {
            const ssize_t nb = ::read(fb, bb.data() + got, static_cast<size_t>(na) - got);
            same = nb > 0;
            if (same) got += static_cast<size_t>(nb);
        }
        same = same && std::equal(ba.begin(), ba.begin() + na, bb.begin());
    }
    if (fa >= 0) ::close(fa);
    if (fb >= 0) ::close(fb);
    return same;
}

// Where the folder is sticky and another member's cut-off run left what this
// user may neither remove nor replace there: who may finish it, and how.
std::optional<std::string> othersMustFinish(const fs::path& dbf, const std::string& suffix, bool withLock) {
    std::vector<fs::path> files = putBackRemoves(dbf, suffix);
    if (withLock) files.push_back(lockPath(dbf));
    const auto who = core::whoMayReplaceAll(files);
    if (!who) return std::nullopt;
    const fs::path list = listPath(dbf, suffix);
    const FoundList found = listOf(dbf, suffix);
    if (found.kind != FoundList::Trusted && !found.why.empty())
        return list.filename().string() + " beside " + dbf.filename().string() + " in '" + folderOf(dbf).string() +
               "' is not a list of copies that a run of this program left (" + found.why +
               "), and it takes the name a run's list is written under. The folder is sticky, so only " + *who +
               ", may remove it: ask one of them to delete it. Until then no run rewrites the table; reports and "
               "Browse Files read it as it stands";
    const bool listed = found.kind != FoundList::None && found.kind != FoundList::Ended;
    return "what a cut-off run left beside " + dbf.filename().string() + " in '" + folderOf(dbf).string() +
           "' (its copies, their list and lock) can be " + (listed ? "put back" : "removed") + " only by " + *who +
           ": the folder is sticky, so only a file's owner or the folder's owner may remove or replace a file "
           "there. Ask one of them to " +
           (listed ? "open the table with this program (a report that reads it, or Browse Files), which puts it "
                     "back as it was"
                   : "run the tool on the table again, which removes them") +
           "; until then the table is left as it is";
}

// Where a file put in the place of `original` could not be of the group it
// must keep (its own, or its copy `modesFrom`'s where none is left), since
// this user is not in it: words saying so and who may; nullopt otherwise.
std::optional<std::string> groupNotKept(const fs::path& original, const fs::path& modesFrom) {
    const auto lost = core::groupNotKept(original, modesFrom);
    if (!lost) return std::nullopt;
    struct stat st {};
    const bool gone = ::lstat(original.c_str(), &st) != 0 || !S_ISREG(st.st_mode);
    const std::string group = core::groupName(*lost);
    return original.filename().string() + (gone ? " is to be put back as a file of " : " is of ") + group +
           ", which " + core::userName(::geteuid()) + " is not in, so a file put in its place would be of another "
           "group and its members would lose what the group's bits give them: a member of " + group +
           " puts it back by opening the table with this program";
}

// A copy that the table's mark names and that no longer holds what it names:
// the put-back stops there, for the table to be refused in words.
class ChangedCopy : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A put-back refused where the table is not half written for certain: its
// words say what is known, and a reader names the table before them.
class NotPutBack : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A marked table refused in words that name it and its folder and say what
// stands beside it, claiming no run cut off: a reader adds only that it
// cannot read it.
class MarkedTableRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Holds the copy open as `in` to the digest the table's mark gives it
// (`digest`): what it holds read whole, and back at its start.
struct stat heldToDigest(int in, const fs::path& copy, const std::string& digest) {
    struct stat seen {};
    xbase::Digest read;
    if (::fstat(in, &seen) != 0 || read.addFile(in).error != 0 || ::lseek(in, 0, SEEK_SET) != 0 ||
        read.result() != digest)
        throw ChangedCopy(copy.filename().string() + " does not hold what the run took: it was changed since");
    return seen;
}

// Whether the file open as `in` was changed since it was `seen`: its change
// time moves with any write, and no user can set it back.
bool changedSince(int in, const struct stat& seen) {
    struct stat now {};
    return ::fstat(in, &now) != 0 || now.st_ctim.tv_sec != seen.st_ctim.tv_sec ||
           now.st_ctim.tv_nsec != seen.st_ctim.tv_nsec || now.st_size != seen.st_size;
}

// Writes the copy open as `in` over the file open as `out`, its first bytes
// (a table's header, which holds the run's mark) last and only once the rest
// is on disk: cut off before, the table still shows the run. `check` runs
// before the header is written. 0, or the system's error number (`reading`
// where it came from the copy).
int writeOverInPlace(int in, int out, bool& reading, const std::function<void()>& check) {
    constexpr size_t kHead = 32;
    char head[kHead];
    const ssize_t headBytes = ::pread(in, head, kHead, 0);
    reading = headBytes < 0;
    if (headBytes < 0) return errno;
    std::uint64_t size = static_cast<std::uint64_t>(headBytes);
    if (headBytes == static_cast<ssize_t>(kHead)) {
        if (::lseek(in, kHead, SEEK_SET) < 0 || ::lseek(out, kHead, SEEK_SET) < 0) return errno;
        const core::CopiedBytes copied = core::copyBytes(in, out);
        reading = copied.reading;
        if (copied.error != 0) return copied.error;
        size += copied.count;
    }
    if (::ftruncate(out, static_cast<off_t>(size)) != 0 || ::fdatasync(out) != 0) return errno;
    check();
    if (::pwrite(out, head, static_cast<size_t>(headBytes), 0) != headBytes) return errno != 0 ? errno : EIO;
    return ::fsync(out) == 0 ? 0 : errno;
}

// Writes what the table's file `original` held, kept in `copy`, back over
// it, a bounded chunk at a time: a new file put in its place, whole. A
// sticky folder lets only the file's owner or its own replace it, and a new
// file keeps the old one's group only where this user is in it: there the
// file is written over in place instead, as a run writes it, which the list
// kept until the table is whole on disk makes safe (a put-back cut off is done
// again); a file this user may not write so is left for one who may.
// `modesFrom`, where given: the copy whose modes a file no longer there takes.
// `digest`, where the table's mark names the copy: what it must hold, up to
// the moment it is put back (ChangedCopy otherwise).
void putBackFile(const fs::path& copy, const fs::path& original, const fs::path& modesFrom, const std::string& digest) {
    const int in = core::openPlainFile(copy, O_RDONLY, digest.empty() ? core::OtherNames::Refused : core::OtherNames::Allowed);
    if (in < 0) throw core::cannotOpen(copy, errno);
    int err = 0;
    bool reading = false;
    const std::optional<std::string> groupLost =
        core::stickyFolderStops(original) ? std::nullopt : groupNotKept(original, modesFrom);
    try {
        struct stat seen {};
        if (!digest.empty()) seen = heldToDigest(in, copy, digest);
        const auto check = [&] {
            if (!digest.empty() && changedSince(in, seen))
                throw ChangedCopy(copy.filename().string() + " was changed while it was put back");
        };
        if (!core::stickyFolderStops(original) && !groupLost) {
            // A user the table shuts out does not put a file of his own in its place.
            const auto grant = core::FileGrant::of(original);
            if (grant && S_ISREG(grant->status().st_mode) && !grant->lets(::geteuid(), core::Access::Write))
                throw std::runtime_error(core::userName(::geteuid()) + " may not write it");
            // In place; its name is flushed before the list goes (removeAll), else the copies stay.
            core::FileReplacement replacement(original, core::ContentsOf{in}, "the file", core::NewFileModes::Folder,
                                              modesFrom);
            check();
            replacement.commit();
            (void)replacement.flushName();
        } else if (const int fd = core::openPlainFile(original, O_WRONLY); fd < 0) {
            err = errno;
        } else {
            try {
                err = writeOverInPlace(in, fd, reading, check);
            } catch (...) {
                ::close(fd);
                throw;
            }
            ::close(fd);
        }
    } catch (...) {
        ::close(in);
        throw;
    }
    ::close(in);
    if (err == ELOOP) throw std::runtime_error(core::notPlainFileRefusal(original));
    if (err != 0 && groupLost && !reading)
        throw std::runtime_error(err == ENOENT ? *groupLost
                                               : *groupLost + " (" + core::userName(::geteuid()) +
                                                     " may not write it over in place either: " +
                                                     core::systemReason(err) + ")");
    if (err != 0)
        throw std::runtime_error((reading ? "Cannot read " + copy.string() : "Cannot write " + original.string()) +
                                 ": " + core::systemReason(err));
}

// A put-back that could put back only some of the table's files: what it
// says names those left and who may finish.
class PutBackLeft : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string busy(const fs::path& dbf) {
    return "another run is rewriting " + dbf.filename().string() + " in '" + folderOf(dbf).string() +
           "' or putting it back as it was; try again when it has finished";
}

}  // namespace

std::string openElsewhereRefusal(std::string_view failed, std::string_view holders, std::string_view again) {
    std::string where = "in Browse Files, ";
    if (!holders.empty()) where += "in " + std::string(holders) + " ";
    return std::string(failed) + ": the table is open elsewhere, and it cannot be rewritten while it is open. " +
           "Close it where it is open (" + where + "or in the other program that has it) and " + std::string(again) +
           "; the table was left as it was.";
}

void TableFileCopies::recover(const fs::path& folder, const std::string& tableFile, const std::string& suffix) {
    if (!recoverRun(folder, tableFile, suffix, true, std::chrono::milliseconds(0)))
        throw std::runtime_error("Cannot start: " + busy(core::resolveNoCase(folder, tableFile)));
}

void TableFileCopies::recoverBeforeReading(const fs::path& folder, const std::string& tableFile,
                                           const std::string& suffix, std::chrono::milliseconds wait) {
    bool done = false;
    try {
        done = recoverRun(folder, tableFile, suffix, false, wait);
    } catch (const NotPutBack& e) {
        throw ds::DatasetError("Cannot read " + tableFile + " in '" + folder.string() + "': " + e.what());
    } catch (const MarkedTableRefused& e) {
        throw ds::DatasetError("Cannot read " + tableFile + ": " + e.what());
    } catch (const std::exception& e) {
        throw ds::DatasetError("Cannot put back " + tableFile + " in '" + folder.string() +
                               "' as it was before a rewrite that was cut off: " + e.what());
    }
    if (!done)
        throw ds::DatasetError("Cannot read " + tableFile + ": " + busy(core::resolveNoCase(folder, tableFile)) +
                               " (waited " + std::to_string(wait.count() / 1000) + " s)");
}

template <typename Recover, typename Listed>
void TableFileCopies::openWhole(xbase::Table& table, const Recover& recover, const Listed& listed) {
    // Each pass waits out a run that began meanwhile; a table rewritten over and over is given up on.
    constexpr int kPasses = 3;
    for (int pass = 1;; ++pass) {
        recover();
        core::heartbeatNow();
        table.open();
        core::heartbeatNow();
        // The list is looked for first: once it is gone, any put-back of this
        // table is over, and a record file it replaced shows. A table a run
        // marked with no list of it found is not read, unless the run ended
        // meanwhile (its mark goes before its list; none starts while the
        // table is open here).
        if (!listed(table.path()) && table.stillAtPath()) {
            if (!xbase::isChangeMark(table.header().changeMark, xbase::ChangeKind::Run) || !runMarked(table.path()))
                return;
            const fs::path dbf = table.path();
            table.close();
            throw ds::DatasetError("Cannot read " + dbf.filename().string() + ": " + markedTableRefusal(dbf));
        }
        table.close();
        if (pass == kPasses)
            throw ds::DatasetError("Cannot open " + table.tableName() + " in '" + table.folder() +
                                   "': runs keep rewriting it while it opens; try again when they have finished");
    }
}

namespace {

// Whether a run of one tool (`suffix`) left its list beside a table's file.
auto listedWith(const std::string& suffix) {
    return [&suffix](const fs::path& dbf) { return listOf(dbf, suffix).kind == FoundList::Trusted; };
}

}  // namespace

void TableFileCopies::openForReading(xbase::Table& table, const std::string& suffix, std::chrono::milliseconds wait) {
    openWhole(
        table, [&] { recoverBeforeReading(table.folder(), fileOf(table), suffix, wait); },
        listedWith(suffix));
}

void TableFileCopies::openForRewrite(xbase::Table& table, const std::string& suffix) {
    openWhole(
        table, [&] { recover(table.folder(), fileOf(table), suffix); },
        listedWith(suffix));
}

void TableFileCopies::openForEditing(xbase::Table& table, std::chrono::milliseconds wait) {
    const std::string file = fileOf(table);
    openWhole(
        table,
        [&] {
            for (const std::string& suffix : listedSuffixes(core::resolveNoCase(table.folder(), file), true))
                recoverBeforeReading(table.folder(), file, suffix, wait);
        },
        [](const fs::path& dbf) { return !listedSuffixes(dbf, false).empty(); });
}

bool TableFileCopies::recoverRun(const fs::path& folder, const std::string& tableFile, const std::string& suffix,
                                 bool strays, std::chrono::milliseconds wait) {
    const fs::path dbf = core::resolveNoCase(folder, tableFile);
    TableFileCopies leftover;
    leftover.dbf_ = dbf;
    leftover.list_ = listPath(dbf, suffix);
    // Without a list the table was never written over, or was put back whole;
    // a list its maker could not have left is no run's, and a reader says so,
    // unless the table shows a run begun: that is put back from the list and
    // copies its mark names, or refused. A list beside a table that shows no
    // run is left over, and only removed.
    FoundList found;
    const auto trusted = [&] {
        found = listOf(dbf, suffix);
        return found.kind == FoundList::Trusted;
    };
    if (!strays && !trusted() && found.kind != FoundList::Ended) {
        if (found.kind == FoundList::None || !runMarked(dbf)) {
            if (!found.why.empty()) postNotice(plantedListNotice(leftover.list_, dbf, found.why));
            return true;
        }
    }
    // A reader leaves to their makers what it may not remove beside a whole table.
    const auto leftToMakers = [&] { return !strays && found.kind == FoundList::Ended; };
    const auto taken = [&]() -> std::optional<CopiesLock> {
        try {
            return CopiesLock::take(lockPath(dbf), dbf, wait);
        } catch (const std::exception&) {
            if (auto others = othersMustFinish(dbf, suffix, true)) {
                if (leftToMakers()) return std::nullopt;
                throw std::runtime_error(*others);
            }
            throw;
        }
    };
    auto lock = taken();
    if (!lock) return leftToMakers();
    leftover.lock_.emplace(std::move(*lock));
    // Looked at again under the lock, before anything is touched: a put-back
    // stopped half-way, or a list left after one, would undo what is written later.
    const bool listed = trusted(), marked = runMarked(dbf);
    if (auto others = othersMustFinish(dbf, suffix, false)) {
        if (leftToMakers()) return true;
        throw std::runtime_error(*others);
    }
    std::vector<Copy> all;
    for (const auto& file : tableFiles(dbf)) all.push_back({file, fs::path(file.string() + suffix)});
    leftover.copies_ = all;
    if (!listed && marked) {
        if (!strays && found.kind == FoundList::None) return true;  // another tool's: the open says so
        if (found.kind == FoundList::NotAList && !found.why.empty())
            throw MarkedTableRefused(foreignListRefusal(dbf, leftover.list_, found.why));
        if (const auto others = listedSuffixes(dbf, false); !others.empty())
            throw std::runtime_error(anotherToolsRunRefusal(dbf, others));
        throw MarkedTableRefused(unlistedMarkRefusal(
            dbf, found.why.empty() ? std::string()
                                   : leftover.list_.filename().string() + " beside it is none: " + found.why));
    }
    if (!strays && !listed && found.kind != FoundList::Ended) return true;  // replaced meanwhile: nothing of a run's
    if (listed) {
        leftover.proven_ = !found.copyDigests.empty();
        leftover.readList();
        leftover.requireWholeCopies();
        // Where the table shows the run, its copies are held to what its mark names.
        if (marked)
            leftover.holdToMark(found.copyDigests.empty() ? provenCopies(leftover.list_, tableFiles(dbf))
                                                          : found.copyDigests);
        leftover.putBack();
        core::syncToDisk(folderOf(dbf));  // the table whole on disk before its list goes
        all.insert(all.end(), leftover.copies_.begin(), leftover.copies_.end());  // named as listed
    }
    leftover.copies_ = std::move(all);
    leftover.removeAll();
    return true;
}

TableFileCopies::TableFileCopies(const fs::path& dbf, const std::string& suffix)
    : dbf_(dbf),
      list_(listPath(dbf, suffix)),
      lock_(CopiesLock::take(lockPath(dbf), dbf, kWait)) {
    if (!lock_) throw std::runtime_error("Cannot copy the files of " + dbf.string() + ": " + busy(dbf));
    if (listOf(dbf, suffix).kind == FoundList::Trusted)
        throw std::runtime_error(dbf.string() + ": copies of an earlier run that was cut off are still beside the table; "
                                 "they are put back when the tool runs again");
    run_ = true;
    try {
        takeCopies(suffix);
    } catch (...) {
        bool unmarked = true;
        try {
            unmarkTable();
        } catch (const std::exception&) {
            unmarked = false;  // the copies and list stay, for the next reader to put back what they hold
        }
        if (unmarked) removeAll();
        throw;
    }
}

namespace {

// A name this program makes beside the table, made afresh where nothing has
// it: a left-over of a cut-off run goes first, and anything put there
// meanwhile (a link to another user's file among others) is refused.
fs::path freshName(const fs::path& name) {
    std::error_code ignored;
    fs::remove(name, ignored);  // the name only, never what a link there leads to
    return name;
}

// A file kept beside the table (a copy, the list), written under its fixed
// passing name ("NAME.part", which the run's lock keeps to it) and born no
// wider than the table's file `beside`: whole and on disk under its own name.
core::StagedFile stageBeside(const fs::path& name, const fs::path& beside) {
    const fs::path partial = name.string() + ".part";
    core::StagedFile staged(
        name, [modes = core::besideFileModes(beside)](int fd) { core::giveFolderModes(fd, modes); },
        freshName(partial));
    if (staged.error()) throw core::cannotOpen(partial, staged.error());
    return staged;
}

}  // namespace

void TableFileCopies::takeCopies(const std::string& suffix) {
    std::ostringstream list;
    list.imbue(std::locale::classic());  // sizes without a locale's digit grouping
    for (const auto& file : tableFiles(dbf_)) {
        if (!fs::exists(file)) {
            absent_.push_back(file);
            list << "absent " << file.filename().string() << '\n';
            continue;
        }
        // Each takes its file's group and bits within the folder's (a sticky
        // one's too: a file put back from it takes them again), so no one the
        // table shuts out reads it.
        const fs::path copy = file.string() + suffix;
        core::StagedFile staged = stageBeside(copy, file);
        const int in = core::openPlainFile(file, O_RDONLY);
        if (in < 0) throw core::cannotOpen(file, errno);
        xbase::Digest digest;
        const core::CopiedBytes copied = digest.addFile(in, staged.fd());
        ::close(in);
        int err = copied.error;
        if (err == 0) err = staged.flushBytes();
        if (err == 0) err = staged.rename(core::Placing::Replacing);
        if (err != 0)
            throw std::runtime_error("Cannot copy " + file.string() + " to " + copy.string() + " (" +
                                     (copied.reading ? file : staged.passing()).string() +
                                     "): " + core::systemReason(err));
        copies_.push_back({file, copy, static_cast<long long>(copied.count), digest.result()});
        list << "bytes " << copied.count << ' ' << file.filename().string() << '\n';
        core::heartbeatNow();
    }
    core::syncToDisk(folderOf(dbf_));  // the copies' names before the list's
    writeList(list.str());
    std::vector<std::string> digests;
    for (const auto& c : copies_) digests.push_back(c.digest);
    markTable(runMark(list.str(), digests));
}

// The table's record file marked once the copies and their list are on disk,
// before the run writes the table (copies_trust.h), where it holds a table's
// header: what stood at the mark's place goes back when the run ends.
void TableFileCopies::markTable(const std::string& mark) {
    const int fd = core::openPlainFile(dbf_, O_RDWR);
    if (fd < 0 && errno == ENOENT) return;
    if (fd < 0) throw core::cannotOpen(dbf_, errno);
    struct stat st {};
    std::string field(xbase::kChangeMarkSize, '\0');
    int err = ::fstat(fd, &st) == 0 ? 0 : errno;
    const bool header = err == 0 && st.st_size >= static_cast<off_t>(xbase::kHeaderPrefix);
    if (header && ::pread(fd, field.data(), field.size(), xbase::kChangeMarkOffset) != static_cast<ssize_t>(field.size()))
        err = errno != 0 ? errno : EIO;
    if (header && err == 0) {
        unmarked_ = field;
        mark_ = mark;
        err = xbase::writeChangeMarkField(fd, mark);
    }
    ::close(fd);
    if (err != 0) throw std::runtime_error("Cannot mark " + dbf_.string() + " as being rewritten: " + core::systemReason(err));
}

// The run's mark taken back, where the record file still carries it (a run
// may have put another file in its place, or put back the old one).
void TableFileCopies::unmarkTable() const {
    if (mark_.empty()) return;
    const int fd = core::openPlainFile(dbf_, O_RDWR);
    if (fd < 0 && errno == ENOENT) return;
    if (fd < 0) throw core::cannotOpen(dbf_, errno);
    std::string field(xbase::kChangeMarkSize, '\0');
    int err = 0;
    if (::pread(fd, field.data(), field.size(), xbase::kChangeMarkOffset) == static_cast<ssize_t>(field.size()) &&
        field == mark_)
        err = xbase::writeChangeMarkField(fd, unmarked_);
    ::close(fd);
    if (err != 0) throw std::runtime_error("Cannot write " + dbf_.string() + ": " + core::systemReason(err));
}

// Written whole and on disk, then named: a list is never found short. It
// tells the table's files and sizes: no wider than the table.
void TableFileCopies::writeList(const std::string& text) const {
    core::StagedFile staged = stageBeside(list_, dbf_);
    int err = staged.write(text);
    if (err == 0) err = staged.place(core::Placing::Replacing);
    if (err != 0) throw std::runtime_error("Cannot write " + list_.string() + ": " + core::systemReason(err));
}

TableFileCopies::~TableFileCopies() {
    // A run that neither finished nor put its copies back may have left the
    // table half-written: the copies stay for the next reader or run.
    if (!run_ || finished_ || !restored_) return;
    try {
        flushTable();  // the table as put back on disk before its list goes
    } catch (const std::exception&) {
        return;  // kept: the next reader puts it back again
    }
    removeAll();
}

void TableFileCopies::setFlushCheck(std::function<void(const fs::path&)> check) { flushCheck() = std::move(check); }

void TableFileCopies::flushTable() const {
    auto flush = [](const fs::path& path) {
        if (flushCheck()) flushCheck()(path);
        core::syncToDisk(path);
    };
    for (const auto& file : tableFiles(dbf_))
        if (fs::exists(file)) flush(file);
    flush(folderOf(dbf_));
}

void TableFileCopies::finish() {
    flushTable();
    unmarkTable();  // before the list goes: a table marked is never without it
    removeAll();
    finished_ = true;
}

void TableFileCopies::restore() const {
    putBack();
    restored_ = true;
}

void TableFileCopies::failRun(const std::string& run, const std::exception& failure) const {
    const std::string stopped = run + " stopped (" + failure.what() + ")";
    try {
        restore();
    } catch (const PutBackLeft& e) {
        throw std::runtime_error(stopped + "; " + e.what() + ".");
    } catch (const std::exception& e) {
        throw std::runtime_error(stopped + ", and its old files cannot be put back now (" + e.what() +
                                 "); they are put back the next time " + dbf_.filename().string() + " in '" +
                                 folderOf(dbf_).string() + "' is read or the run starts again.");
    }
    throw std::runtime_error(stopped + "; the table was left as it was.");
}

// A list or copy of a run that was cut off may have a second name that a
// backup made with hard links gave it: never to be removed (the table would
// stay half-written), but given a file of its own.
std::string TableFileCopies::secondNameRefusal(const fs::path& file) const {
    return "has other names as well (a hard link), so the table is not put back from it. If it is the one this "
           "program made (a backup made with cp -al gives each file a second name): " +
           core::ownFileAdvice(file, "the table", "open the table again") + " Otherwise:";
}

// The table's files the list's maker may not write now. Where there are
// any, what stands beside the table may be no run's: one who may write its
// record file alone can mark it and leave a list and copies beside a table
// that is whole.
std::vector<fs::path> TableFileCopies::notTheMakers() const {
    std::vector<fs::path> files;
    for (const auto& file : tableFiles(dbf_)) {
        const auto grant = core::FileGrant::of(file);
        if (grant && S_ISREG(grant->status().st_mode) && !grant->lets(maker_, core::Access::Write))
            files.push_back(file);
    }
    return files;
}

// Refuses the put-back in words: `found`, what stands, then what to do.
void TableFileCopies::refuse(const std::string& found) const {
    const auto files = notTheMakers();
    const std::string said = found + " " + notPutBackAdvice(dbf_, ListLeft{list_, maker_, files});
    if (files.empty()) throw std::runtime_error(said);
    throw NotPutBack(said);
}

void TableFileCopies::readList() {
    struct stat st {}, after {};
    if (::lstat(list_.c_str(), &st) != 0) throw core::cannotOpen(list_, errno);
    maker_ = st.st_uid;
    if (!proven_ && S_ISREG(st.st_mode) && st.st_nlink != 1)
        refuse("The list of copies " + list_.string() + " " + secondNameRefusal(list_));
    const std::vector<ListLine> lines = readListLines(list_);
    // Whose it is and what it says, of one file: another put in its place meanwhile is no one's.
    if (::lstat(list_.c_str(), &after) != 0 || after.st_ino != st.st_ino || after.st_dev != st.st_dev ||
        after.st_uid != st.st_uid)
        throw std::runtime_error(list_.string() + " was replaced while it was read; nothing is put back from it");
    // The table's own files only, in its folder, whatever the list says.
    if (const ListLine* foreign = foreignLine(lines, tableFiles(dbf_)))
        throw std::runtime_error(list_.string() + " names " + foreign->name + ", which is not a file of " +
                                 dbf_.stem().string() + ", so nothing is put back from it");
    std::vector<Copy> listed;
    for (const ListLine& line : lines) {
        // Named as listed: a file the run removed has no letter case on disk to go by.
        const fs::path original = dbf_.parent_path() / line.name;
        if (line.kind == "absent") absent_.push_back(original);
        for (const auto& c : copies_)
            if (line.kind != "absent" && core::equalsNoCase(c.original.filename().string(), line.name)) {
                const std::string suffix = c.copy.string().substr(c.original.string().size());
                listed.push_back({original, fs::path(original.string() + suffix), line.size});
            }
    }
    copies_ = std::move(listed);
}

// The copies held to the digests the table's mark names (`copyDigests`, in
// the list's order): none where the mark names other copies.
void TableFileCopies::holdToMark(const std::vector<std::string>& copyDigests) {
    if (copyDigests.size() == copies_.size()) {
        for (size_t i = 0; i < copies_.size(); ++i) copies_[i].digest = copyDigests[i];
        return;
    }
    refuse("The copies " + list_.filename().string() + " names are not those the mark on " + dbf_.filename().string() +
           " names, so the table is not put back from them.");
}

// Checked before anything is put back: a table put back in part would mix two states.
void TableFileCopies::requireWholeCopies() const {
    for (const auto& c : copies_) {
        struct stat st {};
        std::string fault;
        if (::lstat(c.copy.c_str(), &st) != 0) fault = "which is missing";
        else if (S_ISREG(st.st_mode) && st.st_nlink != 1 && !proven_)
            refuse(list_.string() + " names the copy " + c.copy.filename().string() + ", which " +
                   secondNameRefusal(c.copy));
        else if (!S_ISREG(st.st_mode))
            fault = "which is " + core::whatStandsAt(c.copy) + ", not the copy this program made";
        else if (c.size >= 0 && static_cast<long long>(st.st_size) != c.size)
            fault = "which holds " + std::to_string(st.st_size) + " of its " + core::counted(c.size, "byte");
        else if (auto planted = proven_ ? std::nullopt : untrustedCopy(st, maker_))
            fault = *planted;
        if (!fault.empty())
            refuse(list_.string() + " names the copy " + c.copy.filename().string() + ", " + fault +
                   ", so the table cannot be put back from it.");
    }
}

// What the put-back would change that the list's maker may not change now:
// a file of the table he may not write that no longer holds what its copy
// does (one that does is passed by), and one the run made that he may not
// remove. A mark says a run was begun, never who may finish it.
std::vector<fs::path> TableFileCopies::barred() const {
    std::vector<fs::path> files;
    for (const auto& file : absent_)
        if (auto made = core::findNoCase(file.parent_path(), file.filename().string())) {
            const auto grant = core::FileGrant::of(*made);
            if (grant && S_ISREG(grant->status().st_mode) &&
                (!grant->lets(maker_, core::Access::Write) || core::stickyFolderStops(*made, maker_)))
                files.push_back(*made);
        }
    for (const auto& c : copies_) {
        const auto grant = core::FileGrant::of(c.original);
        if (grant && S_ISREG(grant->status().st_mode) && !grant->lets(maker_, core::Access::Write) &&
            !sameBytes(c.original, c.copy))
            files.push_back(c.original);
    }
    return files;
}

std::string TableFileCopies::barredRefusal(const std::vector<fs::path>& files) const {
    std::string found;
    for (const auto& file : files) {
        const bool made = std::any_of(absent_.begin(), absent_.end(), [&](const fs::path& a) {
            return core::equalsNoCase(a.filename().string(), file.filename().string());
        });
        found += (found.empty() ? "" : "; ") +
                 (made ? "the list says the run made " + file.filename().string() + ", which would be removed"
                       : file.filename().string() + " differs from its copy");
    }
    return "Nothing was put back from " + list_.filename().string() + " beside " + dbf_.filename().string() + ": " +
           found + ". " + notPutBackAdvice(dbf_, ListLeft{list_, maker_, files, true});
}

// The record file goes back last, and only once every other file is back:
// while it shows the run, no report reads the table and nothing is written
// into it, and a reader that opens the put-back one finds the index and memo
// file put back already. A file that cannot be put back stops no other but
// the record file: what remains is told.
void TableFileCopies::putBack() const {
    if (const auto files = barred(); !files.empty()) throw NotPutBack(barredRefusal(files));
    std::vector<std::pair<fs::path, std::string>> remains;  // each file, and why
    for (const auto& file : absent_)  // made since, in whatever letter case
        if (auto made = core::findNoCase(file.parent_path(), file.filename().string())) {
            std::error_code ec;
            if (!fs::remove(*made, ec) && ec) remains.emplace_back(*made, "it cannot be removed: " + ec.message());
        }
    std::optional<fs::path> heldBack;  // the record file, kept as the run left it
    for (const bool recordFile : {false, true})
        for (const auto& c : copies_)
            if (core::equalsNoCase(c.original.extension().string(), ".dbf") == recordFile) {
                if (recordFile && !remains.empty()) {
                    heldBack = c.original;
                    continue;
                }
                // A file put back where no plain file is left takes its copy's modes, not the umask's.
                const auto grant = core::FileGrant::of(c.original);
                const bool gone = !grant || !S_ISREG(grant->status().st_mode);
                // One the list's maker may not write holds what the run took (barred() saw to it).
                if (!gone && !grant->lets(maker_, core::Access::Write)) continue;
                try {
                    putBackFile(c.copy, c.original, gone ? c.copy : fs::path(), c.digest);
                } catch (const ChangedCopy&) {
                    throw;
                } catch (const std::exception& e) {
                    if (gone || !sameBytes(c.original, c.copy)) remains.emplace_back(c.original, e.what());
                }
            }
    if (remains.empty()) return;
    std::string names, why;
    std::vector<fs::path> files, left = {list_};
    for (const auto& [file, reason] : remains) {
        names += (names.empty() ? "" : " and ") + file.filename().string();
        why += (why.empty() ? "" : "; ") + reason;
        files.push_back(file);
    }
    for (const auto& c : copies_) left.push_back(c.copy);
    const bool several = remains.size() > 1;
    const std::string kept =
        heldBack ? ", so " + heldBack->filename().string() + " too was left as the run left it, for the table to show "
                       "the run until it is whole; " + (several ? "they" : "it") + " and " +
                       heldBack->filename().string() + " still hold"
                 : " and still " + std::string(several ? "hold" : "holds");
    if (heldBack) files.push_back(*heldBack);
    throw PutBackLeft(names + " could not be put back (" + why + ")" + kept + " what the run left; every other file of " +
                      dbf_.stem().string() + " was put back. The copies and their list stay beside it in '" +
                      folderOf(dbf_).string() + "', so no report reads the table half put back. It is put back "
                      "whole by opening it with this program, by " + core::whoMayFinish(files, left, "whose run left them"));
}

void TableFileCopies::removeAll() const {
    std::error_code ignored;
    fs::remove(list_, ignored);  // first: from here on the copies are no longer needed
    fs::remove(list_.string() + ".part", ignored);
    try {
        core::syncToDisk(folderOf(list_));
    } catch (const std::exception&) {
        return;  // a list back after a power cut must still find its copies; the next run removes them
    }
    for (const auto& c : copies_) {
        fs::remove(c.copy, ignored);
        fs::remove(c.copy.string() + ".part", ignored);
    }
}

}  // namespace reports
