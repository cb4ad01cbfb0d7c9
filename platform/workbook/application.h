#pragma once
// The spreadsheet application the reports drive: its workbooks, the active
// workbook, sheet and window, and what happens when a report lets go of a
// workbook: it is saved as "Book<N>.xlsx" in a private folder of the user and
// handed to the desktop's spreadsheet program, where the user saves it where
// they choose.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/temporary_folder.h"
#include "platform/core/write_failure.h"
#include "platform/workbook/constants.h"
#include "platform/workbook/range.h"
#include "platform/workbook/workbook.h"

namespace wb {

class Application;

// A workbook taken out of its application to be saved, and the file it goes to.
struct BookToSave {
    std::unique_ptr<Workbook> book;
    std::filesystem::path file;
    core::SaveAdvice advice;
    // Writes the file (never over another); throws SaveError. Saved: 0, or
    // the error number of its name's flush that failed (unflushedNotice()).
    [[nodiscard]] int save() const;
};

// Where finished workbooks go. open() answers whether a program took the file
// as far as is known at once. A book counts as handed over only once its
// opener has started, which the hand-over tells through the started callback;
// one that fails later (an opener that gives up after a while, no program for
// the file) says so through the late-failure callback. Both may be called
// from another thread, also after the application is gone.
class HandOver {
public:
    using Event = std::function<void(const std::filesystem::path& file)>;
    using LateFailure = Event;
    virtual ~HandOver() = default;
    virtual bool open(const std::filesystem::path& file) = 0;
    // Waits at most `limit` for hand-overs whose opener has not started or
    // answered yet (the program is ending); true when none is left.
    virtual bool settle(std::chrono::milliseconds /*limit*/) { return true; }
    void setLateFailure(Event f) { lateFailure_ = std::make_shared<const Event>(std::move(f)); }
    void setStarted(Event f) { started_ = std::make_shared<const Event>(std::move(f)); }

protected:
    // Copies that outlive the hand-over, for a watcher thread.
    std::shared_ptr<const Event> lateFailure() const { return lateFailure_; }
    std::shared_ptr<const Event> started() const { return started_; }

private:
    std::shared_ptr<const Event> lateFailure_;
    std::shared_ptr<const Event> started_;
};

// ActiveWindow: window settings of the active workbook's active sheet.
class Window {
public:
    explicit Window(Application& app) : app_(app) {}
    void setZoom(int percent);
    int zoom() const;
    // true freezes the rows above and the columns left of the selected cell;
    // false unfreezes.
    void setFreezePanes(bool freeze);
    bool freezePanes() const;

private:
    Application& app_;
};

class Workbooks {
public:
    explicit Workbooks(Application& app) : app_(app) {}
    // Add: a new workbook "Book<N>" with three sheets; it becomes the active one.
    Workbook& add(int lcid = xl::UserDefaultLcid);
    int count() const;
    Workbook& item(int index) const;  // 1-based

private:
    Application& app_;
};

class Application {
public:
    Application();
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The running application of this program, started on first use.
    static Application& shared();

    void setVisible(bool visible, int lcid = xl::UserDefaultLcid);
    bool visible() const { return visible_; }
    Workbooks workbooks() { return Workbooks(*this); }
    Workbook& activeWorkbook() const;  // std::logic_error when there is none
    Worksheet& activeSheet() const;
    Window activeWindow() { return Window(*this); }
    Range range(std::string_view address) { return activeSheet().range(address); }

    // Release: saves the workbook as a new file "<name>.xlsx" in the output
    // folder (never over an earlier file), hands it over, and forgets the
    // workbook. When no program takes the file a notice says where it is.
    // Throws SaveError when the file cannot be written; the workbook is then
    // forgotten all the same. The same as handOverSaved(saveForHandOver(book)).
    std::filesystem::path release(Workbook& book);
    // Its two steps, for a caller that shows the book later than it saves it:
    // the save (throws SaveError, forgets the workbook in any case), and the
    // hand-over of the saved file.
    std::filesystem::path saveForHandOver(Workbook& book);
    void handOverSaved(const std::filesystem::path& file);
    // The save's first part, on the application's thread: forgets the workbook
    // and names its file, so the rest (BookToSave::save) may run on another
    // thread that touches nothing of the application. Throws SaveError when
    // the output folder cannot be made.
    BookToSave takeForSave(Workbook& book);

    // Without a hand-over, released workbooks are only saved (tests). A late
    // failure of the hand-over reaches the notices like an immediate one.
    void setHandOver(std::unique_ptr<HandOver> handOver);
    // The program is ending: waits at most `limit` for the hand-overs still on
    // their way (a book whose opener never started is kept for the next run to
    // report), then drops the notices that come later.
    void endHandOvers(std::chrono::milliseconds limit);
    // Receives the notices for the user; the default writes to standard error.
    // A notice of a late hand-over failure arrives from another thread.
    void setNoticeSink(std::function<void(const std::string&)> sink);
    void notify(const std::string& message) const;
    // Defaults to a folder of this run under the temporary folder (the
    // system's when TMPDIR names none), created on first use, readable by the
    // user only and marked with the run's process id.
    void setOutputFolder(std::filesystem::path folder) { outputFolder_ = std::move(folder); }
    const std::filesystem::path& outputFolder();
    // Cleans up the workbook folders that earlier runs of the program left under
    // `root` (those whose run has ended; a running program's folder is kept):
    // removes the books that are as they were handed over (size and
    // modification time), and a folder left with nothing else. A folder where
    // the user changed a book or saved another file, or holding a book that
    // never reached a program, stays whole; such folders
    // are answered once, at the first clean-up that keeps them, so the user can
    // be told where their files are. What a killed save left (its file under a
    // passing name) is removed first and never counts as the user's.
    static std::vector<std::filesystem::path> removeEarlierOutputFolders(
        const std::filesystem::path& root = core::temporaryFolder().path);
    // "No program opened the workbook. It is saved as <file>."
    static std::string notOpenedNotice(const std::filesystem::path& file);
    // "The workbook <file> is saved, but its name could not be flushed ...":
    // a save whose folder's flush failed (`error`) once the file had its name.
    static std::string unflushedNotice(const std::filesystem::path& file, int error);

    // Used by Workbooks.
    Workbook& addWorkbook();
    int workbookCount() const { return int(books_.size()); }
    Workbook& workbookAt(int index) const;

private:
    std::vector<std::unique_ptr<Workbook>> books_;
    Workbook* active_ = nullptr;
    int booksCreated_ = 0;
    bool visible_ = false;
    // What the hand-over's threads reach: the notices and the books' records.
    struct HandOverState;
    std::unique_ptr<HandOver> handOver_;
    std::shared_ptr<HandOverState> handOverState_;
    std::filesystem::path outputFolder_;
    bool ownFolder_ = false;  // made for this run, so cleaned up by the next
};

// OpenSpreadsheetSheet: attach to the application, make it visible, add a
// workbook and take its active sheet. Letting go of the session releases the
// workbook (see Application::release), also when a report ends in an error
// part-way: the user sees what was written, and a failure to save then goes
// to the application's notices.
class BookSession {
public:
    explicit BookSession(Application& app = Application::shared());
    ~BookSession();
    BookSession(const BookSession&) = delete;
    BookSession& operator=(const BookSession&) = delete;

    Application& app() const { return app_; }
    Workbook& workbook() const { return *book_; }
    Worksheet& sheet() const { return *sheet_; }  // the active sheet when the session began
    // Releases now; throws SaveError. Later calls do nothing.
    std::filesystem::path release();

private:
    Application& app_;
    Workbook* book_;
    Worksheet* sheet_;
    bool released_ = false;
};

}  // namespace wb
