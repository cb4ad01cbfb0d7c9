#pragma once
// Everything a report session does to the screen goes through one seam, so a
// report can run headless in tests: message boxes, beeps, the hourglass,
// progress labels, the modal session itself and the hand-over of a finished
// workbook.
//
//   reports::screen().message("All Finished!");
//   { reports::Hourglass busy; ...work... }          // restores the cursor it found
//   form.setProgress("Label67", code);               // label text, shown at once
//
// While a report runs, the window's events are served (repaints, typed keys,
// timers): at every progress label and, through the heartbeat of the record
// sets and the workbook model, every few hundredths of a second.
//
// Tests install a HeadlessScreen; it records every call and plays the user's part
// of a session through its `user` callback.
//
// A finished workbook goes to the user through handOverWorkbook(app, book):
// on the desktop it is saved at once, while the window is served, and a save
// that fails is thrown there, so a routine never says "All Finished!" for a
// book that is not on disk; the spreadsheet program is started for it once
// the run has ended and its messages are shown (so "All Finished!" is not
// hidden behind the program). Headless it stays in the application's model,
// where a test reads it, unless the test asks for the desktop's way.
//
// A notice from outside the report's steps (a hand-over that failed late) goes
// through postNotice from any thread. While a run is under way it waits for the
// run's end: a modal box inside a run would stall it with its locks held and
// its statement deadlines running.

#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QWidget;

namespace wb {
class Application;
class Workbook;
}  // namespace wb

namespace reports {

class ReportForm;

// Whether an error is an ordinary problem of the data, a file or a connection,
// which a plain message explains, rather than a fault of the program: the
// record sets' errors, a workbook that cannot be saved, and the plain runtime
// errors the program raises with a message for the user ("Cannot read ... of
// hotel ...").
bool isOrdinaryProblem(const std::exception_ptr& error);

class Screen {
public:
    virtual ~Screen() = default;
    // A plain box with only an OK button.
    virtual void message(const std::string& text) = 0;
    // An error that ended a step: an ordinary problem as a plain message, a fault
    // of the program on the desktop's crash dialog, from which the user continues.
    virtual void error(std::exception_ptr error) = 0;
    void error(const std::string& text);  // an ordinary problem known by its text only
    virtual void beep() = 0;
    virtual void setHourglass(bool on) = 0;
    virtual bool hourglass() const = 0;
    // Sets a progress label's text and shows it at once.
    virtual void progress(QLabel& label, const std::string& text) = 0;
    // How often the window's events are served while a report runs; nullopt:
    // never (tests that play the user's part step by step).
    virtual std::optional<std::chrono::milliseconds> servingInterval() const = 0;
    // Serves the window's pending events now, where this screen serves them.
    void serveEvents();
    // Runs the modal session of a laid-out form; returns when it has ended.
    virtual void runModal(ReportForm& form) = 0;
    // A report is done with its workbook: show it to the user. Throws when the
    // book cannot be saved.
    virtual void handOverWorkbook(wb::Application& app, wb::Workbook& book) = 0;

    // A notice for the user, on the window thread: shown now, or, during a run,
    // once the run has ended, in the order the notices came.
    void notice(const std::string& text);
    // A report run, from OK until its routines are done and their messages shown.
    // The end of the outermost run finishes what the screen held back for it,
    // then shows the notices that waited.
    void beginRun();
    void endRun();
    bool inRun() const { return runs_ > 0; }

protected:
    virtual void showNotice(const std::string& text) = 0;
    // The desktop's hand-over: saves the book now on another thread while the
    // window is served (a SaveError is thrown here); the spreadsheet program
    // gets it at once outside a run, at the run's end inside one. Answers the file.
    std::filesystem::path saveAndHandOver(wb::Application& app, wb::Workbook& book);

private:
    struct SavedBook {
        wb::Application* app;
        std::filesystem::path file;
    };
    // At the end of a run, still inside it: the books it saved go to the program.
    void handOverSavedBooks();

    int runs_ = 0;
    bool showingWaiting_ = false;
    std::vector<std::string> waitingNotices_;
    std::vector<SavedBook> savedBooks_;
};

// Hands a notice to screen().notice on the window thread; callable from any thread.
void postNotice(const std::string& text);

// Marks a report run for its lifetime on the screen in use.
class RunScope {
public:
    RunScope();
    ~RunScope();
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

private:
    Screen& screen_;
};

// The screen in use: the desktop unless a test installed another.
Screen& screen();

// Installs a screen for its lifetime (tests), putting back the previous one after.
class ScreenOverride {
public:
    explicit ScreenOverride(Screen& s);
    ~ScreenOverride();
    ScreenOverride(const ScreenOverride&) = delete;
    ScreenOverride& operator=(const ScreenOverride&) = delete;

private:
    Screen* previous_;
};

// Shows the hourglass while alive, then sets back the cursor it found (also when
// an exception leaves the scope).
class Hourglass {
public:
    Hourglass();
    ~Hourglass();
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;

private:
    bool was_;
};

// The desktop: Qt message boxes, the application's beep and override cursor.
class DesktopScreen : public Screen {
public:
    using Screen::error;
    void message(const std::string& text) override;
    void error(std::exception_ptr error) override;
    void beep() override;
    void setHourglass(bool on) override;
    bool hourglass() const override { return busy_; }
    void progress(QLabel& label, const std::string& text) override;
    std::optional<std::chrono::milliseconds> servingInterval() const override { return std::chrono::milliseconds(25); }
    void runModal(ReportForm& form) override;
    // Saved at once on another thread while the window is served (a big book
    // takes seconds); the program is started for it after the run.
    void handOverWorkbook(wb::Application& app, wb::Workbook& book) override;

protected:
    void showNotice(const std::string& text) override;

private:
    bool busy_ = false;
};

// Saves the workbook on the program's save thread (wb::BackgroundSave) and
// serves the window's events until that is done; a failure is thrown here, as
// made on this thread.
std::filesystem::path saveServingEvents(wb::Application& app, wb::Workbook& book);
// The same, then hands the saved book over at once.
void releaseServingEvents(wb::Application& app, wb::Workbook& book);

// While alive, the desktop's report forms open in front of `owner`, the
// program's main window: it is their transient parent, so a window manager
// keeps them above it when it is clicked. It is not blocked by them: it keeps
// hearing its close button, and keeps its menus out of reach itself.
class FormOwner {
public:
    explicit FormOwner(QWidget* owner);
    ~FormOwner();
    FormOwner(const FormOwner&) = delete;
    FormOwner& operator=(const FormOwner&) = delete;

private:
    QWidget* previous_;
};

// For tests: records what a report shows and never blocks.
class HeadlessScreen : public Screen {
public:
    struct Event {
        enum Kind { Message, Error, Beep, Progress, Workbook, Notice } kind;
        std::string text;  // message, error or notice text; "Label67=text" for progress
        bool fault = false;  // an error the desktop shows on the crash dialog
        std::string details;  // an error's details part: a refused statement
    };

    using Screen::error;
    void message(const std::string& text) override;
    void error(std::exception_ptr error) override;  // records its what()
    void beep() override;
    void setHourglass(bool on) override { busy_ = on; }
    bool hourglass() const override { return busy_; }
    void progress(QLabel& label, const std::string& text) override;
    std::optional<std::chrono::milliseconds> servingInterval() const override { return serveEventsEvery; }
    void runModal(ReportForm& form) override;
    void handOverWorkbook(wb::Application& app, wb::Workbook& book) override;

    // Set to serve the window's events as the desktop does while a report runs.
    std::optional<std::chrono::milliseconds> serveEventsEvery;
    // Set to hand workbooks over as the desktop does (saved at once, given to
    // the application's hand-over after the run) instead of keeping them in
    // the model; `workbooks` then stays empty and `savedFiles` names them.
    bool saveWorkbooks = false;

    // The user's part of a session: tick hotels, set options, press OK or Cancel.
    // Without it the session ends as if the window were closed.
    std::function<void(ReportForm&)> user;

    std::vector<Event> events;
    std::vector<wb::Workbook*> workbooks;  // handed over, still held by their application
    std::vector<std::filesystem::path> savedFiles;  // with saveWorkbooks: the files saved
    int sessions = 0;

    std::vector<std::string> messages() const;  // message texts in order
    std::vector<std::string> errors() const;
    std::vector<std::string> errorDetails() const;  // each error's details, "" when it has none
    std::vector<std::string> faults() const;  // the errors the crash dialog would show
    std::vector<std::string> notices() const;
    int beeps() const;
    void clear();

protected:
    void showNotice(const std::string& text) override;

private:
    bool busy_ = false;
};

}  // namespace reports
