#include "platform/workbook/application.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include <algorithm>
#include <condition_variable>
#include <iostream>
#include <locale>
#include <map>
#include <mutex>
#include <optional>

#include "platform/core/files.h"
#include "platform/core/temporary_folder.h"
#include "platform/core/write_failure.h"
#include "platform/workbook/unfinished_save.h"
#include "platform/workbook/xlsx_writer.h"

namespace wb {

void Window::setZoom(int percent) { app_.activeSheet().setWindowZoom(percent); }
int Window::zoom() const { return app_.activeSheet().windowZoom(); }
void Window::setFreezePanes(bool freeze) {
    Worksheet& s = app_.activeSheet();
    if (freeze) s.freezePanesAtSelection();
    else s.unfreezePanes();
}
bool Window::freezePanes() const { return app_.activeSheet().frozenAt().has_value(); }

Workbook& Workbooks::add(int) { return app_.addWorkbook(); }
int Workbooks::count() const { return app_.workbookCount(); }
Workbook& Workbooks::item(int index) const { return app_.workbookAt(index); }

Application& Application::shared() {
    static Application app;
    return app;
}

void Application::setVisible(bool visible, int) { visible_ = visible; }

Workbook& Application::activeWorkbook() const {
    if (!active_) throw std::logic_error("no workbook is open");
    return *active_;
}

Worksheet& Application::activeSheet() const { return activeWorkbook().activeSheet(); }

Workbook& Application::addWorkbook() {
    books_.push_back(std::make_unique<Workbook>("Book" + std::to_string(++booksCreated_)));
    active_ = books_.back().get();
    return *active_;
}

Workbook& Application::workbookAt(int index) const {
    if (index < 1 || index > workbookCount())
        throw std::out_of_range("there is no workbook number " + std::to_string(index));
    return *books_[size_t(index - 1)];
}

namespace {

constexpr const char* kFolderPrefix = "workbooks-";
// Names the run that owns a workbook folder; without it a folder is not ours.
constexpr const char* kOwnerFile = ".owner-pid";
// One line per book handed over: its size, its modification time and its name.
constexpr const char* kStampsFile = ".handed-over";
// Present once the user has been told that the folder was kept.
constexpr const char* kToldFile = ".kept-told";

bool runIsAlive(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

struct Stamp {
    long long size = -1;
    long long mtimeNs = -1;
    bool operator==(const Stamp&) const = default;
};

std::optional<Stamp> stampOf(const std::filesystem::path& file) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return Stamp{static_cast<long long>(st.st_size),
                 static_cast<long long>(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec};
}

// A line of the stamps file; a negative size takes back an earlier line of the
// book (its program failed after starting).
std::string stampLine(const std::filesystem::path& file, const Stamp& s) {
    return std::to_string(s.size) + ' ' + std::to_string(s.mtimeNs) + ' ' + file.filename().string() + '\n';
}

std::map<std::string, Stamp> readStamps(const std::filesystem::path& dir) {
    std::map<std::string, Stamp> stamps;
    std::ifstream in(dir / kStampsFile);
    in.imbue(std::locale::classic());  // as written, whatever the program's locale
    Stamp s;
    std::string name;
    while (in >> s.size >> s.mtimeNs && std::getline(in >> std::ws, name)) {
        if (s.size < 0) stamps.erase(name);
        else stamps[name] = s;
    }
    return stamps;
}

// Opened close-on-exec: a hand-over thread may be starting a program meanwhile.
void appendTo(const std::filesystem::path& file, const std::string& text) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;  // unrecorded, the book is kept: nothing is lost
    [[maybe_unused]] const ssize_t written = ::write(fd, text.data(), text.size());
    ::close(fd);
}

// Removes the books of an ended run that are as they were handed over; true
// when nothing of the user's is left beside the folder's own notes.
bool removeUnchangedBooks(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    const std::map<std::string, Stamp> handed = readStamps(dir);
    bool othersLeft = false;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name == kOwnerFile || name == kStampsFile || name == kToldFile) continue;
        const auto stamp = handed.find(name);
        std::error_code ignored;
        if (stamp != handed.end() && stampOf(it->path()) == stamp->second && fs::remove(it->path(), ignored)) continue;
        othersLeft = true;
    }
    return !ec && !othersLeft;
}

}  // namespace

// Held by the hand-over's callbacks as much as by the application, so an event
// that comes late, even while the program ends, finds it whole.
struct Application::HandOverState {
    using Sink = std::function<void(const std::string&)>;

    void setSink(Sink s) {
        std::lock_guard lock(m);
        sink = std::make_shared<const Sink>(std::move(s));
    }
    void notify(const std::string& message) {
        std::shared_ptr<const Sink> s;
        {
            std::lock_guard lock(m);
            s = sink;
        }
        deliver(s, message);
    }
    // From a hand-over's thread: dropped once the program ends.
    void lateNotice(const std::string& message) {
        std::shared_ptr<const Sink> s;
        {
            std::lock_guard lock(m);
            if (ending) return;
            s = sink;
            ++delivering;
        }
        deliver(s, message);
        std::lock_guard lock(m);
        --delivering;
        done.notify_all();
    }
    // No late notice from now on; one under way is let finish.
    void end() {
        std::unique_lock lock(m);
        ending = true;
        done.wait(lock, [&] { return delivering == 0; });
    }

    // The book's stamp is written to the folder's record only once its opener
    // started. Its entry is made here, on the application's thread: an
    // opener's thread, which ends soon after, only marks it.
    void awaitOpener(const std::filesystem::path& file, const Stamp& stamp) {
        std::lock_guard lock(m);
        Book& b = books[file];
        b.stamp = stamp;
        b.waiting = true;
    }
    // A start the ending program may not live to see is not counted: the book is kept.
    void handedOver(const std::filesystem::path& file) {
        std::lock_guard lock(m);
        const auto it = books.find(file);
        if (it == books.end() || !it->second.waiting || ending) return;
        appendTo(file.parent_path() / kStampsFile, stampLine(file, it->second.stamp));
        it->second = {it->second.stamp, false, true};
    }
    void notHandedOver(const std::filesystem::path& file) {
        std::lock_guard lock(m);
        const auto it = books.find(file);
        if (it == books.end()) return;
        if (it->second.recorded) appendTo(file.parent_path() / kStampsFile, stampLine(file, Stamp{}));
        books.erase(it);
    }

private:
    static void deliver(const std::shared_ptr<const Sink>& s, const std::string& message) {
        if (s && *s) (*s)(message);
        else std::cerr << message << '\n';
    }

    std::mutex m;
    std::condition_variable done;
    std::shared_ptr<const Sink> sink;
    bool ending = false;
    int delivering = 0;
    struct Book {
        Stamp stamp;
        bool waiting = false;   // for its opener to start
        bool recorded = false;  // its stamp is in the folder's record
    };
    std::map<std::filesystem::path, Book> books;  // saved in a folder of this run
};

Application::Application() : handOverState_(std::make_shared<HandOverState>()) {}

Application::~Application() { handOverState_->end(); }

void Application::setNoticeSink(std::function<void(const std::string&)> sink) {
    handOverState_->setSink(std::move(sink));
}

void Application::notify(const std::string& message) const { handOverState_->notify(message); }

void Application::setHandOver(std::unique_ptr<HandOver> handOver) {
    handOver_ = std::move(handOver);
    if (!handOver_) return;
    // The callbacks hold the state, never the application: they may come after it is gone.
    handOver_->setStarted([state = handOverState_](const std::filesystem::path& file) { state->handedOver(file); });
    handOver_->setLateFailure([state = handOverState_](const std::filesystem::path& file) {
        state->notHandedOver(file);
        state->lateNotice(notOpenedNotice(file));
    });
}

void Application::endHandOvers(std::chrono::milliseconds limit) {
    if (handOver_) handOver_->settle(limit);
    handOverState_->end();
}

std::string Application::unflushedNotice(const std::filesystem::path& file, int error) {
    return "The workbook " + file.string() + " is saved" + core::notFlushed("its name", error, "it may be lost") + ".";
}

std::string Application::notOpenedNotice(const std::filesystem::path& file) {
    return "No program opened the workbook. It is saved as " + file.string() + ".";
}

std::vector<std::filesystem::path> Application::removeEarlierOutputFolders(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    std::vector<fs::path> kept;
    std::error_code ec;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path dir = it->path();
        if (dir.filename().string().rfind(kFolderPrefix, 0) != 0) continue;
        struct stat st {};
        if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
        std::ifstream owner(dir / kOwnerFile);
        owner.imbue(std::locale::classic());
        long pid = 0;
        if (!(owner >> pid)) continue;
        if (runIsAlive(pid_t(pid))) continue;
        // A killed save's file is the run's own, never the user's. One still
        // locked belongs to a save under way: the folder waits for a later start.
        if (removeUnfinishedSaves(dir) > 0) continue;
        if (removeUnchangedBooks(dir)) {
            std::error_code ignored;
            fs::remove_all(dir, ignored);
        } else if (!fs::exists(dir / kToldFile)) {
            std::ofstream(dir / kToldFile) << "kept\n";
            kept.push_back(dir);
        }
    }
    return kept;
}

const std::filesystem::path& Application::outputFolder() {
    if (outputFolder_.empty()) {
        // A new folder per run, mode 0700: no other user can read the books or
        // plant a file under their names.
        const core::TemporaryFolder parent = core::temporaryFolder();
        if (parent.path.empty()) throw SaveError("Cannot create a folder for the workbooks: " + parent.notice);
        std::string pattern = (parent.path / (std::string(kFolderPrefix) + "XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) {
            const int err = errno;
            throw SaveError("Cannot create a folder for the workbooks in " + parent.path.string() + ": " +
                            core::WriteFailure::fromErrno(err).reason +
                            ". Check that folder (or set TMPDIR to another) and run the report again.");
        }
        std::ofstream(std::filesystem::path(pattern) / kOwnerFile) << std::to_string(::getpid()) << '\n';
        outputFolder_ = pattern;
        ownFolder_ = true;
    }
    return outputFolder_;
}

std::filesystem::path Application::release(Workbook& book) {
    const std::filesystem::path file = saveForHandOver(book);
    handOverSaved(file);
    return file;
}

std::filesystem::path Application::saveForHandOver(Workbook& book) {
    const BookToSave s = takeForSave(book);
    if (const int unflushed = s.save()) notify(unflushedNotice(s.file, unflushed));
    return s.file;
}

BookToSave Application::takeForSave(Workbook& book) {
    const auto it = std::find_if(books_.begin(), books_.end(), [&](const auto& b) { return b.get() == &book; });
    if (it == books_.end()) throw std::logic_error("the workbook is not open in this application");
    BookToSave s;
    s.book = std::move(*it);
    books_.erase(it);
    if (active_ == &book) active_ = books_.empty() ? nullptr : books_.back().get();

    const std::filesystem::path folder = outputFolder();
    s.file = folder / (book.name() + ".xlsx");
    for (int n = 2; std::filesystem::exists(s.file); ++n)
        s.file = folder / (book.name() + " (" + std::to_string(n) + ").xlsx");
    // A full disk's advice says where the books go: the user never chose that folder.
    s.advice = {"run the report again", {}, "choose fewer hotels or a shorter period"};
    if (ownFolder_)
        s.advice.folderNote = "the workbooks are kept in a private folder under TMPDIR, or under /tmp if it is not set";
    return s;
}

int BookToSave::save() const { return saveXlsx(*book, file, FileReplace::KeepExisting, advice); }

void Application::handOverSaved(const std::filesystem::path& file) {
    // The next run's clean-up removes the book only once a program was started
    // for it, and only while it is still as written here.
    if (const auto stamp = stampOf(file); stamp && ownFolder_) handOverState_->awaitOpener(file, *stamp);
    if (!handOver_) {
        handOverState_->handedOver(file);  // only saved (tests): nothing to wait for
    } else if (!handOver_->open(file)) {
        handOverState_->notHandedOver(file);
        notify(notOpenedNotice(file));
    }
}

BookSession::BookSession(Application& app) : app_(app) {
    app_.setVisible(true);
    book_ = &app_.workbooks().add();
    sheet_ = &book_->activeSheet();
}

BookSession::~BookSession() {
    if (released_) return;
    try {
        release();
    } catch (const std::exception& e) {
        app_.notify(e.what());
    }
}

std::filesystem::path BookSession::release() {
    if (released_) return {};
    released_ = true;
    return app_.release(*book_);
}

}  // namespace wb
