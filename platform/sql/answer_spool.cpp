#include "platform/sql/answer_spool.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/sql/errors.h"
#include "platform/sql/huge_pages.h"

namespace sql {
namespace {

using Clock = std::chrono::steady_clock;

// The parts of a run from byte `skip` on, as the system takes them.
std::vector<iovec> partsFrom(const std::vector<std::string_view>& run, size_t skip) {
    std::vector<iovec> parts;
    for (auto part : run) {
        if (skip >= part.size()) {
            skip -= part.size();
            continue;
        }
        parts.push_back({const_cast<char*>(part.data() + skip), part.size() - skip});
        skip = 0;
        if (parts.size() == IOV_MAX) break;
    }
    return parts;
}

uint64_t sizeOf(const std::vector<std::string_view>& run) {
    uint64_t n = 0;
    for (auto part : run) n += part.size();
    return n;
}

const std::string kScratchSpent = "the answers and posts it keeps aside hold all the scratch space it may use";

std::string busyMessage(const std::string& reason) { return "The query server is busy: " + reason + "; try again shortly"; }

[[noreturn]] void lost() {
    throw ConnectionError(std::string("Connection lost while sending: ") + std::strerror(errno));
}

}  // namespace

std::string scratchBusy(uint64_t limit) {
    return busyMessage(kScratchSpent + (" (" + std::to_string(limit >> 20) + " MB)"));
}

int openScratchFile(const std::filesystem::path& folder) {
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    // A file system without unnamed files: a named one, unlinked at once.
    std::string name = (folder / "query-answer-XXXXXX").string();
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) throw SqlError(std::string("no scratch file can be made (") + std::strerror(errno) + ")");
    ::unlink(name.c_str());
    return fd;
}

AnswerSpool::AnswerSpool(Socket& socket, ByteBudget& budget, const SpoolLimits& limits)
    : socket_(socket), room_(budget, never_), boundBytes_(budget.limit()), limits_(limits) {
    if (limits_.scratch) scratchRoom_.emplace(*limits_.scratch, never_);
}

AnswerSpool::~AnswerSpool() {
    memory_.clear();
    memoryBytes_ = beside_ = fileSent_ = fileEnd_ = 0;
    account();
    room_.release();
    if (scratchRoom_) scratchRoom_->release();
    if (file_ >= 0) ::close(file_);
}

void AnswerSpool::send(const std::vector<std::string_view>& run) {
    const bool idle = pump();
    // Room for all of the run is found before any of it goes out: the socket
    // may take any part of it, and the rest must then be kept.
    if (holdInMemory(sizeOf(run))) {
        if (idle) return store(run, sendNow(run, 0), true);
        return store(run, 0, true);
    }
    keepAside(run, idle ? Aside::SentFirst : Aside::Behind);
}

void AnswerSpool::keep(const std::vector<std::string_view>& run) {
    if (holdInMemory(sizeOf(run))) return store(run, 0, true);
    keepAside(run, Aside::Whole);
}

// Whether n more bytes may wait in memory (behind none in the file, so that
// they leave in order); if so, they are held from now on.
bool AnswerSpool::holdInMemory(uint64_t n) {
    const uint64_t held = memoryBytes_ + beside_ + n;
    return fileSent_ == fileEnd_ && held <= limits_.memoryBytes && room_.tryHold(held, limits_.ceiling);
}

// The same past the answer's share, within the whole bound and out of turn,
// as the statement under way took its rows' room.
bool AnswerSpool::holdInBound(uint64_t n) {
    return fileSent_ == fileEnd_ && room_.tryHold(memoryBytes_ + beside_ + n, UINT64_MAX, false);
}

// Writes what the socket takes without waiting; gives how much that was.
size_t AnswerSpool::sendNow(const std::vector<std::string_view>& run, size_t skip) {
    size_t total = 0;
    for (;;) {
        std::vector<iovec> parts = partsFrom(run, skip + total);
        if (parts.empty()) return total;
        msghdr message{};
        message.msg_iov = parts.data();
        message.msg_iovlen = parts.size();
        const ssize_t n = ::sendmsg(socket_.fd(), &message, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            total += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
            return total;
        } else {
            lost();
        }
    }
}

// Keeps the run from byte `skip` on: in memory (its room held), or as the bytes the file took last.
void AnswerSpool::store(const std::vector<std::string_view>& run, size_t skip, bool inMemory) {
    const uint64_t n = sizeOf(run) - skip;
    if (inMemory) {
        if (n > 0) {
            std::string bytes;
            bytes.reserve(n);
            adviseHugePages(bytes.data(), n);
            for (const iovec& part : partsFrom(run, skip))
                bytes.append(static_cast<const char*>(part.iov_base), part.iov_len);
            memory_.push_back(std::move(bytes));
            memoryBytes_ += n;
        }
        room_.tryHold(memoryBytes_ + beside_, 0);  // what went out at once is given back
    }
    if (n > 0) {
        runs_.push_back({kept_, kept_ + n, skip > 0, inMemory});
        kept_ += n;
    }
    account();
}

// A run too long for the answer's share of memory waits in the scratch
// file, its room found before any of it goes out. One the scratch space can
// never take, or one carrying a row of large values whose file finds no
// room in its folder, waits in memory within the whole bound instead:
// refused, the client could never be told it would pass.
void AnswerSpool::keepAside(const std::vector<std::string_view>& run, Aside aside) {
    const uint64_t n = sizeOf(run);
    std::optional<Failure> why = fileRoom(n);
    if (!why && !(why = toFile(run, n))) {
        store(run, 0, false);
        if (aside == Aside::SentFirst) pump();
        return;
    }
    const bool neverInFile = limits_.scratch && n > limits_.scratch->limit();
    const bool folderFull = why->folderFull && n >= limits_.largeRun;
    if (!(neverInFile || folderFull)) fail(*why);
    if (neverInFile)
        why->reason = "this answer's rows are more than the scratch space it may keep aside (" +
                      std::to_string(limits_.scratch->limit() >> 20) + " MB)";
    if (!holdInBound(n)) fail(noRoom(*why, n, aside));
    store(run, aside == Aside::SentFirst ? sendNow(run, 0) : 0, true);  // what went out at once is given back
}

// Holds room for n more bytes in the scratch file; why not where it cannot.
std::optional<AnswerSpool::Failure> AnswerSpool::fileRoom(uint64_t n) {
    // A statement under way never waits for it: not refused for room kept for a post that waits.
    if (!scratchRoom_ || scratchRoom_->tryHold(fileEnd_ + n, UINT64_MAX, false)) return std::nullopt;
    const std::string reason = kScratchSpent + (" (" + std::to_string(limits_.scratch->limit() >> 20) + " MB)");
    return Failure{true, busyMessage(reason), reason};
}

// Appends a whole run to the file, its room held; why not where the file
// cannot grow, nothing of it then kept and the room given back.
std::optional<AnswerSpool::Failure> AnswerSpool::toFile(const std::vector<std::string_view>& run, uint64_t n) {
    bool full = false;
    try {
        if (file_ < 0) file_ = openScratchFile(limits_.scratchFolder);
        for (uint64_t written = 0; written < n;) {
            std::vector<iovec> parts = partsFrom(run, written);
            const ssize_t w = ::pwritev(file_, parts.data(), static_cast<int>(parts.size()),
                                        static_cast<off_t>(fileEnd_ + written));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                full = w < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG);
                const std::string reason = w < 0 ? std::strerror(errno) : "nothing written";
                [[maybe_unused]] int rc = ::ftruncate(file_, static_cast<off_t>(fileEnd_));
                throw SqlError("its scratch file cannot grow (" + reason + ")");
            }
            written += static_cast<uint64_t>(w);
        }
    } catch (const SqlError& e) {
        if (scratchRoom_) scratchRoom_->tryHold(fileEnd_, 0);
        return Failure{false,
                       "The query server cannot keep this answer while its client takes it: " + std::string(e.what()) +
                           "; try again shortly, or ask its administrator",
                       e.what(), full};
    }
    fileEnd_ += n;
    return std::nullopt;
}

// What a run that could wait nowhere but in memory is told where that has
// no room now: it passes once others give back theirs. An HTTP/1.0
// client's answer waits whole before any of it goes out, which no speed of
// the client's changes.
AnswerSpool::Failure AnswerSpool::noRoom(Failure why, uint64_t n, Aside aside) const {
    const std::string memory = "the " + std::to_string(boundBytes_ >> 20) + " MB it holds requests and answers in";
    if (aside == Aside::Whole) {
        why.busy = false;
        why.message = "The query server cannot keep this answer for its client: an HTTP/1.0 client's answer waits "
                      "whole in the server before any of it goes out, and " + why.reason + ", and " + memory +
                      " has no room for it; read it over HTTP/1.1 or the STANDARD format, which take an answer as "
                      "it comes, or ask for fewer rows";
    } else {
        why.busy = true;
        why.message = "The query server is busy: " + why.reason + ", and " + memory + " has no room now for the " +
                      std::to_string((n + (1 << 20) - 1) >> 20) +
                      " MB of this answer that its client has not taken yet; try again shortly";
    }
    return why;
}

void AnswerSpool::fail(Failure why) {
    failure_ = std::move(why);
    throw SqlError(failure_->message);
}

bool AnswerSpool::pump() {
    while (!memory_.empty()) {
        const std::string& front = memory_.front();
        const size_t n = sendNow({front}, frontSent_);
        frontSent_ += n;
        sent(n);
        if (frontSent_ < front.size()) return false;
        memoryBytes_ -= front.size();
        memory_.pop_front();
        frontSent_ = 0;
        room_.tryHold(memoryBytes_ + beside_, 0);  // less than before: always given back
        account();
    }
    while (fileSent_ < fileEnd_) {
        auto at = static_cast<off_t>(fileSent_);
        const ssize_t n = ::sendfile(socket_.fd(), file_, &at, std::min<uint64_t>(fileEnd_ - fileSent_, 1 << 30));
        if (n > 0) {
            fileSent_ += static_cast<uint64_t>(n);
            sent(static_cast<uint64_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            account();
            return false;
        } else {
            if (n == 0) errno = EIO;  // the file holds less than was written to it
            lost();
        }
    }
    if (fileEnd_ > 0) {
        // All of it went out: its disk is given back, and what waits next goes to a
        // new file. Cut to nothing and written again, this one sometimes sent the
        // new bytes in place of those still in the kernel's send queue.
        fileSent_ = fileEnd_ = 0;
        ::close(file_);
        file_ = -1;
        if (scratchRoom_) scratchRoom_->release();
        account();
    }
    return true;
}

void AnswerSpool::sent(uint64_t n) {
    sentKept_ += n;
    while (!runs_.empty() && runs_.front().end <= sentKept_) runs_.pop_front();
    if (!runs_.empty() && sentKept_ > runs_.front().start) runs_.front().begun = true;
}

void AnswerSpool::flush(std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    size_t runsLeft = runs_.size();
    while (!pump()) {
        if (runs_.size() < runsLeft) {
            // A run went out: the next one has its own time.
            runsLeft = runs_.size();
            deadline = Clock::now() + timeout;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p{socket_.fd(), POLLOUT, 0};
        const int rc = ::poll(&p, 1, static_cast<int>(std::clamp<int64_t>(left, 0, INT32_MAX)));
        if (rc == 0) throw TimeoutError("Sending timed out");
        if (rc < 0 && errno != EINTR) lost();
    }
}

void AnswerSpool::dropUnbegun() {
    const size_t keepRuns = !runs_.empty() && runs_.front().begun ? 1 : 0;
    while (runs_.size() > keepRuns) {
        const Run& last = runs_.back();
        if (last.inMemory) {
            memoryBytes_ -= memory_.back().size();
            memory_.pop_back();
        } else {
            fileEnd_ -= last.end - last.start;
        }
        kept_ = last.start;
        runs_.pop_back();
    }
    room_.tryHold(memoryBytes_ + beside_, 0);
    if (file_ >= 0) {
        [[maybe_unused]] int rc = ::ftruncate(file_, static_cast<off_t>(fileEnd_));
        if (scratchRoom_) scratchRoom_->tryHold(fileEnd_, 0);
    }
    account();
}

bool AnswerSpool::holdBeside(uint64_t bytes) {
    const uint64_t held = memoryBytes_ + beside_ + bytes;
    if (held > limits_.memoryBytes || !room_.tryHold(held, limits_.ceiling)) return false;
    beside_ += bytes;
    account();
    return true;
}

// Brings the server's figures to what this spool holds now.
void AnswerSpool::account() {
    const uint64_t memory = memoryBytes_ + beside_, scratch = fileEnd_ - fileSent_;
    if (limits_.inMemory) *limits_.inMemory += memory - reportedMemory_;
    if (limits_.inScratch) *limits_.inScratch += scratch - reportedScratch_;
    reportedMemory_ = memory;
    reportedScratch_ = scratch;
}

}  // namespace sql
