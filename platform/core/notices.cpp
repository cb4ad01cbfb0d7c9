/*
 * Hands notices to one process-wide sink guarded by a mutex, or to standard error while none is
 * set. tellUserOnce remembers each file by name, device, inode and change time, and speaks once
 * for each such identity.
 */
#include "platform/core/notices.h"

#include <sys/stat.h>

#include <iostream>
#include <mutex>
#include <set>
#include <tuple>
#include <utility>

namespace core {

namespace {

std::mutex& sinkMutex() {
    static std::mutex m;
    return m;
}

NoticeSink& installed() {
    static NoticeSink sink;
    return sink;
}

}  // namespace

NoticeSink setNoticeSink(NoticeSink sink) {
    std::lock_guard lock(sinkMutex());
    return std::exchange(installed(), std::move(sink));
}

void tellUser(const std::string& text) {
    NoticeSink sink;
    {
        std::lock_guard lock(sinkMutex());
        // The sink is copied out and called after unlocking, so a sink that itself calls tellUser
        // or setNoticeSink cannot deadlock on this mutex.
        sink = installed();
    }
    if (sink) sink(text);
    else std::cerr << text << '\n';
}

void tellUserOnce(const std::filesystem::path& file, const std::string& text) {
    struct stat st {};
    // A file that cannot be looked at is never remembered, so its notice is given every time.
    if (::lstat(file.c_str(), &st) == 0) {
        using Key = std::tuple<std::string, dev_t, ino_t, long long, long>;
        static std::mutex mutex;
        static std::set<Key> told;
        std::lock_guard lock(mutex);
        if (!told.emplace(file.string(), st.st_dev, st.st_ino, st.st_ctim.tv_sec, st.st_ctim.tv_nsec).second) return;
    }
    tellUser(text);
}

}  // namespace core
