#pragma once
// Copies of an xBase table's files (record file, index, memo) taken before a
// tool writes the table in place: put back when the write fails, removed when
// the object goes. Each tool names its copies by its own suffix.
//
// A run holds the table's CopiesLock from before its first copy to its end, and
// so does every put-back: whoever holds it owns the copies, and no one else
// removes or puts back anything. A crash can leave copies behind. Once every
// copy is on disk a list of them is written beside the table, and it goes first
// when the run ends: a list left over means the table may be half-written, so
// the copies are put back; copies without a list are only removed. Tools open
// the table with openForRewrite(), so a cut-off run is undone at the start of
// the next one; readers open it with openForReading(), so no report reads a
// half-written table. Both look for a list again once the table is open: a run
// may start and be cut off between the first look and the open. Before its
// first write a run marks the table's record file with the digests of its
// list and copies (copies_trust.h), and the mark goes before the list: a table
// so marked is put back from the copies the mark names, whoever made them,
// and without them it is refused in words, never read half-written. A
// put-back writes or removes only the table's own files, each only where the
// list's maker may write it now; where he may not, it changes nothing and is
// refused in words that say only what is known (his run cut off, or a mark
// and copies left by one who may write the record file alone). The record file goes back last, once every other file
// is, so the table shows the run until it is whole; a list beside a table
// that shows no run is left over and only removed. A run holds the table
// open exclusively from before its copies until its writing is done, and
// every open that writes waits or is refused while the mark stands
// (xbase/change_mark.h), so none starts while a reader or an editor has the
// table open, and no put-back undoes what an editor wrote.
//
//   TableFileCopies::openForRewrite(table, suffix);   // exclusive
//   ... read, work out the changes ...
//   TableFileCopies copies(table.path(), suffix);
//   try { ... write ...; table.close(); copies.finish(); }
//   catch (const std::exception& e) { ... close ...; copies.failRun("Rebuild of X", e); }
//   ... only now say the run is done ...

#include <unistd.h>

#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/table.h"
#include "reports/frame/writes/copies_lock.h"

namespace reports {

class TableFileCopies {
public:
    // How long a reader or a new run waits for a put-back (or a run) at work.
    static constexpr std::chrono::milliseconds kWait{10'000};

    // Puts back or removes what a cut-off earlier run with this suffix left
    // beside the table `tableFile` (any letter case) of `folder`. Call it while
    // the table is closed. Throws, touching nothing, while another run or
    // put-back is at work on the table.
    static void recover(const std::filesystem::path& folder, const std::string& tableFile,
                        const std::string& suffix);
    // Puts back the copies of a cut-off run, waiting up to `wait` for one at
    // work to finish; copies without a list are left alone. Throws
    // ds::DatasetError naming the table when they cannot be put back, or when
    // the table is still being written after the wait.
    static void recoverBeforeReading(const std::filesystem::path& folder, const std::string& tableFile,
                                     const std::string& suffix, std::chrono::milliseconds wait = kWait);

    // Opens `table` (set up, closed) for a report: once recoverBeforeReading()
    // has run, and again when a list of copies, or a put-back, turns up while
    // it opens. The table is then whole: no run can start writing it while it
    // is open. Throws ds::DatasetError as recoverBeforeReading() does.
    static void openForReading(xbase::Table& table, const std::string& suffix, std::chrono::milliseconds wait = kWait);
    // Opens `table` (set up exclusive, closed) for a run: once recover() has run,
    // and again when a list turned up meanwhile. Throws as recover() does.
    static void openForRewrite(xbase::Table& table, const std::string& suffix);
    // Opens `table` (set up shared, closed) for a user who reads and edits any
    // table by its name: as openForReading(), for the copies of every run
    // beside it, whichever tool's suffix they bear.
    static void openForEditing(xbase::Table& table, std::chrono::milliseconds wait = kWait);

    // Copies every file of the table beside it, named "<file><suffix>". Throws
    // when copies of a cut-off run are still waiting for recover(), or when
    // another run keeps the table's lock.
    TableFileCopies(const std::filesystem::path& dbf, const std::string& suffix);
    // Removes the copies once finish() or restore() ran; otherwise keeps them
    // for the next reader or run to put back.
    ~TableFileCopies();
    TableFileCopies(const TableFileCopies&) = delete;
    TableFileCopies& operator=(const TableFileCopies&) = delete;

    // Ends a run whose writing is done and whose table is closed: flushes the
    // table's files and folder to disk, and only then removes the copies.
    // Throws std::runtime_error naming the file when the flush fails; the copies
    // are kept then.
    void finish();
    // Puts every copied file back as it was (each replaced atomically, or
    // written over in place where a sticky folder keeps this user from
    // replacing it) and
    // removes a file of the table that did not exist when the copies were taken.
    void restore() const;
    // Puts the copies back after `failure` stopped the run (the table closed),
    // and throws std::runtime_error: "`run` stopped (why); the table was left as
    // it was", or, when the copies cannot be put back now, that they are put
    // back the next time the table is read or the run starts again.
    [[noreturn]] void failRun(const std::string& run, const std::exception& failure) const;

    // For tests: called with each path of the table's flush (in finish(), and
    // after a put-back) before it is flushed; a throw stands for a failed flush.
    static void setFlushCheck(std::function<void(const std::filesystem::path&)> check);

private:
    struct Copy {
        std::filesystem::path original, copy;
        long long size = -1;  // as listed; -1 in lists that give none
        std::string digest;   // where the table's mark names the copy: its digest, which it is held to
    };
    TableFileCopies() = default;
    // False, touching nothing, when another holder keeps the table's lock past `wait`.
    static bool recoverRun(const std::filesystem::path& folder, const std::string& tableFile,
                           const std::string& suffix, bool strays, std::chrono::milliseconds wait);
    // `listed(dbf)`: whether a list of copies lies beside the table's file.
    template <typename Recover, typename Listed>
    static void openWhole(xbase::Table& table, const Recover& recover, const Listed& listed);
    void takeCopies(const std::string& suffix);
    void flushTable() const;
    void writeList(const std::string& text) const;
    void markTable(const std::string& mark);
    void unmarkTable() const;
    void readList();
    void holdToMark(const std::vector<std::string>& copyDigests);
    std::string secondNameRefusal(const std::filesystem::path& file) const;
    void requireWholeCopies() const;
    std::vector<std::filesystem::path> barred() const;
    std::string barredRefusal(const std::vector<std::filesystem::path>& files) const;
    std::vector<std::filesystem::path> notTheMakers() const;
    [[noreturn]] void refuse(const std::string& found) const;
    void putBack() const;
    void removeAll() const;

    std::filesystem::path dbf_, list_;
    std::optional<CopiesLock> lock_;  // held while the object lives
    std::vector<Copy> copies_;
    std::vector<std::filesystem::path> absent_;  // table files that did not exist
    uid_t maker_ = ::geteuid();  // whose run took the copies: a left-over list's owner
    bool proven_ = false;  // the table's mark names the left-over list and copies, whoever made them
    std::string mark_, unmarked_;  // the mark this run gave the table, and what stood in its place
    bool run_ = false;  // the copies of this run, not ones found left over
    bool finished_ = false;
    mutable bool restored_ = false;
};

// What a run says when openForRewrite() found its table open elsewhere (an
// xbase::TableInUseError), in one wording for every tool: `failed` says what
// and where ("Cannot rebuild AUTH_TOT in '<folder>'"), `holders` who may have
// it open besides Browse Files and other programs ("another account list"; may
// be empty), `again` how to go again ("run the list again").
std::string openElsewhereRefusal(std::string_view failed, std::string_view holders, std::string_view again);

}  // namespace reports
