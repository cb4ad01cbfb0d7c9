#include "platform/workbook/application.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include <algorithm>
#include <iostream>
#include <map>
#include <optional>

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

Application::Application() = default;
Application::~Application() = default;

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

void Application::notify(const std::string& message) const {
    if (notice_) notice_(message);
    else std::cerr << message << '\n';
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

std::map<std::string, Stamp> readStamps(const std::filesystem::path& dir) {
    std::map<std::string, Stamp> stamps;
    std::ifstream in(dir / kStampsFile);
    Stamp s;
    std::string name;
    while (in >> s.size >> s.mtimeNs && std::getline(in >> std::ws, name)) stamps[name] = s;
    return stamps;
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

void Application::setHandOver(std::unique_ptr<HandOver> handOver) {
    handOver_ = std::move(handOver);
    if (handOver_) handOver_->setLateFailure([this](const std::filesystem::path& file) { notify(notOpenedNotice(file)); });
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
        long pid = 0;
        if (!(owner >> pid)) continue;
        if (runIsAlive(pid_t(pid))) continue;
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
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(kFolderPrefix) + "XXXXXX")).string();
        if (!::mkdtemp(pattern.data()))
            throw SaveError("cannot create a folder for the workbooks in " +
                            std::filesystem::temp_directory_path().string());
        std::ofstream(std::filesystem::path(pattern) / kOwnerFile) << ::getpid() << '\n';
        outputFolder_ = pattern;
        ownFolder_ = true;
    }
    return outputFolder_;
}

std::filesystem::path Application::release(Workbook& book) {
    const auto it = std::find_if(books_.begin(), books_.end(), [&](const auto& b) { return b.get() == &book; });
    if (it == books_.end()) throw std::logic_error("the workbook is not open in this application");
    std::unique_ptr<Workbook> owned = std::move(*it);
    books_.erase(it);
    if (active_ == &book) active_ = books_.empty() ? nullptr : books_.back().get();

    const std::filesystem::path folder = outputFolder();
    std::filesystem::path file = folder / (book.name() + ".xlsx");
    for (int n = 2; std::filesystem::exists(file); ++n)
        file = folder / (book.name() + " (" + std::to_string(n) + ").xlsx");
    saveXlsx(book, file, FileReplace::KeepExisting);
    // The next run's clean-up removes the book only while it is still as written here.
    if (const auto stamp = stampOf(file); stamp && ownFolder_)
        std::ofstream(folder / kStampsFile, std::ios::app) << stamp->size << ' ' << stamp->mtimeNs << ' '
                                                          << file.filename().string() << '\n';
    if (handOver_ && !handOver_->open(file)) notify(notOpenedNotice(file));
    return file;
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
