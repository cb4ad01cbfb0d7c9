#include "reports/frame/writes/table_file_copies.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <sstream>
#include <stdexcept>

#include "platform/core/files.h"
#include "platform/dataset/dataset.h"

namespace reports {

namespace fs = std::filesystem;

namespace {

constexpr const char* kExtensions[] = {".dbf", ".cdx", ".fpt"};

fs::path listPath(const fs::path& dbf, const std::string& suffix) { return fs::path(dbf.string() + suffix + ".list"); }

// The table's files as they are named on disk, or as they would be named.
std::vector<fs::path> tableFiles(const fs::path& dbf) {
    std::vector<fs::path> files;
    const std::string stem = dbf.stem().string();
    for (const char* ext : kExtensions) {
        auto file = core::findNoCase(dbf.parent_path(), stem + ext);
        files.push_back(file ? *file : dbf.parent_path() / (stem + ext));
    }
    return files;
}

}  // namespace

void TableFileCopies::recover(const fs::path& folder, const std::string& tableFile, const std::string& suffix) {
    recoverRun(folder, tableFile, suffix, true);
}

void TableFileCopies::recoverBeforeReading(const fs::path& folder, const std::string& tableFile,
                                           const std::string& suffix) {
    try {
        recoverRun(folder, tableFile, suffix, false);
    } catch (const std::exception& e) {
        throw ds::DatasetError("Cannot put back " + tableFile + " in '" + folder.string() +
                               "' as it was before a rewrite that was cut off: " + e.what());
    }
}

void TableFileCopies::recoverRun(const fs::path& folder, const std::string& tableFile, const std::string& suffix,
                                 bool strays) {
    auto found = core::findNoCase(folder, tableFile);
    const fs::path dbf = found ? *found : folder / tableFile;
    TableFileCopies leftover;
    leftover.list_ = listPath(dbf, suffix);
    std::error_code ec;
    if (!strays && !fs::exists(leftover.list_, ec)) return;
    std::vector<Copy> all;
    for (const auto& file : tableFiles(dbf)) all.push_back({file, fs::path(file.string() + suffix)});
    leftover.copies_ = all;
    if (!leftover.putBackCutOffRun()) return;  // a run at work: its copies are its own
    leftover.copies_ = std::move(all);
    leftover.removeAll();
}

bool TableFileCopies::putBackCutOffRun() {
    listLock_ = ::open(list_.c_str(), O_RDONLY | O_CLOEXEC);
    if (listLock_ < 0) return true;  // no list: nothing to put back
    if (::flock(listLock_, LOCK_EX | LOCK_NB) != 0) return false;
    // The list locked must be the one in place, not one a run ended with
    // while another run began.
    struct stat held {}, named {};
    if (::fstat(listLock_, &held) != 0 || ::stat(list_.c_str(), &named) != 0 || held.st_ino != named.st_ino ||
        held.st_dev != named.st_dev)
        return false;
    readList();
    putBack();
    return true;
}

TableFileCopies::TableFileCopies(const fs::path& dbf, const std::string& suffix)
    : list_(listPath(dbf, suffix)), uncaught_(std::uncaught_exceptions()), run_(true) {
    if (fs::exists(list_))
        throw std::runtime_error(dbf.string() + ": copies of an earlier run that was cut off are still beside the table; "
                                 "they are put back when the tool runs again");
    std::ostringstream list;
    try {
        for (const auto& file : tableFiles(dbf)) {
            if (!fs::exists(file)) {
                absent_.push_back(file);
                list << "absent " << file.filename().string() << '\n';
                continue;
            }
            // Copied under a passing name first: a copy under its own name is whole.
            const fs::path copy = file.string() + suffix;
            const fs::path partial = copy.string() + ".part";
            fs::copy_file(file, partial, fs::copy_options::overwrite_existing);
            fs::rename(partial, copy);
            copies_.push_back({file, copy});
            list << "copy " << file.filename().string() << '\n';
        }
        writeLockedList(list.str());
    } catch (...) {
        removeAll();
        if (listLock_ >= 0) ::close(listLock_);
        throw;
    }
}

// The list is locked before it takes its name, so no reader ever finds it
// unlocked while this run lives.
void TableFileCopies::writeLockedList(const std::string& text) {
    const fs::path partial = list_.string() + ".part";
    int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
        const int err = errno;
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("Cannot write " + list_.string() + ": " + std::strerror(err));
    }
    listLock_ = fd;
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("Cannot write " + list_.string() + ": " + std::strerror(n < 0 ? errno : ENOSPC));
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0 || ::rename(partial.c_str(), list_.c_str()) != 0)
        throw std::runtime_error("Cannot write " + list_.string() + ": " + std::strerror(errno));
}

TableFileCopies::~TableFileCopies() {
    // Going through an exception with the table maybe half-written: the copies
    // stay for the next run to put back.
    if (run_ && (std::uncaught_exceptions() <= uncaught_ || restored_)) removeAll();
    if (listLock_ >= 0) ::close(listLock_);
}

void TableFileCopies::restore() const {
    putBack();
    restored_ = true;
}

void TableFileCopies::readList() {
    std::istringstream in(core::readFile(list_));
    std::vector<Copy> listed;
    for (std::string line; std::getline(in, line);) {
        const auto space = line.find(' ');
        if (space == std::string::npos) continue;
        const std::string kind = line.substr(0, space), name = line.substr(space + 1);
        if (kind == "absent") absent_.push_back(list_.parent_path() / name);
        for (const auto& c : copies_)
            if (kind == "copy" && c.original.filename() == name) listed.push_back(c);
    }
    copies_ = std::move(listed);
}

void TableFileCopies::putBack() const {
    for (const auto& c : copies_) core::writeFileAtomically(c.original, core::readFile(c.copy));
    std::error_code ignored;
    for (const auto& file : absent_)  // made since, in whatever letter case
        if (auto made = core::findNoCase(file.parent_path(), file.filename().string())) fs::remove(*made, ignored);
}

void TableFileCopies::removeAll() const {
    std::error_code ignored;
    fs::remove(list_, ignored);  // first: from here on the copies are no longer needed
    fs::remove(list_.string() + ".part", ignored);
    for (const auto& c : copies_) {
        fs::remove(c.copy, ignored);
        fs::remove(c.copy.string() + ".part", ignored);
    }
}

}  // namespace reports
