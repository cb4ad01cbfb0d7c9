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
// the copies are put back; copies without a list are only removed. Tools call
// recover() before they open the table, so a cut-off run is undone at the start
// of the next one; readers of the table call recoverBeforeReading(), so no
// report reads a half-written table.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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

    // Copies every file of the table beside it, named "<file><suffix>". Throws
    // when copies of a cut-off run are still waiting for recover(), or when
    // another run keeps the table's lock.
    TableFileCopies(const std::filesystem::path& dbf, const std::string& suffix);
    // Removes the copies; kept, for the next run to put back, when the object
    // goes through an exception without restore() having put them back.
    ~TableFileCopies();
    TableFileCopies(const TableFileCopies&) = delete;
    TableFileCopies& operator=(const TableFileCopies&) = delete;

    // Puts every copied file back as it was (each replaced atomically) and
    // removes a file of the table that did not exist when the copies were taken.
    void restore() const;

private:
    struct Copy {
        std::filesystem::path original, copy;
        long long size = -1;  // as listed; -1 in lists that give none
    };
    TableFileCopies() = default;
    // False, touching nothing, when another holder keeps the table's lock past `wait`.
    static bool recoverRun(const std::filesystem::path& folder, const std::string& tableFile,
                           const std::string& suffix, bool strays, std::chrono::milliseconds wait);
    void takeCopies(const std::string& suffix);
    void writeList(const std::string& text) const;
    void readList();
    void requireWholeCopies() const;
    void putBack() const;
    void removeAll() const;

    std::filesystem::path dbf_, list_;
    std::optional<CopiesLock> lock_;  // held while the object lives
    std::vector<Copy> copies_;
    std::vector<std::filesystem::path> absent_;  // table files that did not exist
    int uncaught_ = 0;
    bool run_ = false;  // the copies of this run, not ones found left over
    mutable bool restored_ = false;
};

}  // namespace reports
