#pragma once
// The lock over files of ".posts" that are locked once made: a post's lock
// file, made under a passing name and locked before it is renamed into place,
// and a table's gate. Such a file is unlocked from its making to its lock, as
// is one its maker, killed in between, left behind; an opener removes what it
// finds unlocked. So a maker holds ".posts/commit.names" (made with the
// folder's modes, never removed) shared from before it makes the name until it
// holds the file's lock, and an opener removes unlocked ones only while it
// holds that lock exclusively, taken without waiting (else they stay for a
// later opener): it never meets a live maker's file before that maker's lock.

#include <chrono>

#include "platform/sql/posts_folder.h"

namespace sql {

// Its file in ".posts", kept like the database's lock file.
inline constexpr const char* kNamingLockFile = "commit.names";

class NamingLock {
public:
    // A maker's, shared, in ".posts" opened as `posts`: waits until `until`
    // at most. Where the lock cannot be had otherwise than for another's (no
    // file can be opened there, the file system keeps no locks), no remover
    // can take it either, and the maker goes on without it.
    static NamingLock forMaking(int posts, const SharedModes& modes, std::chrono::steady_clock::time_point until);
    // A remover's, exclusive, taken at once or not at all.
    static NamingLock forRemoving(int posts, const SharedModes& modes);
    NamingLock(NamingLock&& other) noexcept : fd_(other.fd_), held_(other.held_), busy_(other.busy_) { other.fd_ = -1; }
    NamingLock& operator=(NamingLock&&) = delete;
    ~NamingLock();

    bool held() const { return held_; }
    // Another held it exclusively until the wait's end.
    bool busy() const { return busy_; }

private:
    NamingLock(int posts, const SharedModes& modes, int how, std::chrono::steady_clock::time_point until);
    int fd_ = -1;
    bool held_ = false;
    bool busy_ = false;
};

}  // namespace sql
