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
//
// The sweep is work that may wait, a maker's is not: a maker waits for a
// remover only while it sweeps, and passes one that cannot go on (stopped or
// gone), as a writer passes a gate whose holder does not take its table. A
// remover lists what it sweeps before it takes the lock, so a name made while
// it holds the lock is not among them: a passing name, random, is never one;
// a gate, named after its table, may be one, and its maker, finding it gone
// once locked, makes it anew (table_gates.h), as a poster makes its lock file
// anew where an earlier build's opener took its passing name.

#include <chrono>

#include "platform/sql/posts_folder.h"

namespace sql {

// Its file in ".posts", kept like the database's lock file.
inline constexpr const char* kNamingLockFile = "commit.names";

// How long a remover may hold the lock before a maker that finds it held
// goes on without it where the system does not tell whether that remover runs:
// a sweep is a few system calls per file.
inline constexpr std::chrono::milliseconds kLongestSweep{100};

class NamingLock {
public:
    // A maker's, shared, in ".posts" opened as `posts`: waits while a remover
    // holds it, but never for a remover that is stopped or gone, nor for one
    // past kLongestSweep. Not held then (nor where no file can be opened
    // there, or the file system keeps no locks), and the maker goes on
    // without it.
    static NamingLock forMaking(int posts, const SharedModes& modes);
    // A remover's, exclusive, taken at once or not at all.
    static NamingLock forRemoving(int posts, const SharedModes& modes);
    NamingLock(NamingLock&& other) noexcept : fd_(other.fd_), held_(other.held_) { other.fd_ = -1; }
    NamingLock& operator=(NamingLock&&) = delete;
    ~NamingLock();

    bool held() const { return held_; }

private:
    NamingLock(int posts, const SharedModes& modes, bool removing);
    int fd_ = -1;
    bool held_ = false;
};

}  // namespace sql
