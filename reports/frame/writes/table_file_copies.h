#pragma once
// Copies of an xBase table's files (record file, index, memo) taken before a
// tool writes the table in place: put back when the write fails, removed when
// the object goes. Each tool names its copies by its own suffix.
//
// A crash can leave copies behind. Once every copy is complete a list of them
// is written beside the table, and it goes first when the run ends: a list left
// over means the table may be half-written, so the copies are put back; copies
// without a list are only removed. The run holds a lock on its list, so a list
// whose lock is free was left by a run that was cut off. Tools call recover()
// before they open the table, so a cut-off run is undone at the start of the
// next one; readers of the table call recoverBeforeReading(), so no report
// reads a half-written table.

#include <filesystem>
#include <string>
#include <vector>

namespace reports {

class TableFileCopies {
public:
    // Puts back or removes what a cut-off earlier run with this suffix left
    // beside the table `tableFile` (any letter case) of `folder`. Call it while
    // the table is closed.
    static void recover(const std::filesystem::path& folder, const std::string& tableFile,
                        const std::string& suffix);
    // Puts back the copies of a cut-off run only (a run at work, and copies
    // without a list, are left alone). Throws ds::DatasetError naming the
    // table when they cannot be put back.
    static void recoverBeforeReading(const std::filesystem::path& folder, const std::string& tableFile,
                                     const std::string& suffix);

    // Copies every file of the table beside it, named "<file><suffix>". Throws
    // when copies of a cut-off run are still waiting for recover().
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
    TableFileCopies() = default;
    // Puts back what the list names when no live run holds it; false when one does.
    bool putBackCutOffRun();
    static void recoverRun(const std::filesystem::path& folder, const std::string& tableFile,
                           const std::string& suffix, bool strays);
    void writeLockedList(const std::string& text);
    struct Copy {
        std::filesystem::path original, copy;
    };
    void readList();
    void putBack() const;
    void removeAll() const;

    std::filesystem::path list_;
    int listLock_ = -1;  // the list, held locked while the run lives
    std::vector<Copy> copies_;
    std::vector<std::filesystem::path> absent_;  // table files that did not exist
    int uncaught_ = 0;
    bool run_ = false;  // the copies of this run, not ones found left over
    mutable bool restored_ = false;
};

}  // namespace reports
