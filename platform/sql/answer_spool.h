#pragma once
// The bytes of an answer that its client has not taken yet. The query server
// reads a statement's whole result while the statement holds the database's
// lock, and sends each piece only as far as the client takes it at once; the
// rest waits here, so a slow client holds neither the lock nor a running
// slot. What waits is kept in memory while the server's byte budget has room
// for it (up to a share for one answer, and only while the budget stays under
// a ceiling, which leaves the rest to requests), beyond that in a scratch
// file of the spool's own, unlinked from the start so that nothing is left
// behind, while all answers' scratch files together stay within their own
// budget. A run the scratch space could never hold, or one carrying a row of
// large values whose scratch folder has no room for it, waits in memory
// within the whole budget instead, taken out of turn as its rows' room was:
// refused, it would be refused whenever it was asked. Room for a run is
// found before any of it goes out, so a client always gets whole frames: a
// run that cannot be kept fails its statement with nothing of it sent.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sql/byte_budget.h"
#include "platform/sql/net.h"

namespace sql {

struct SpoolLimits {
    uint64_t memoryBytes = 0;  // what one answer keeps in memory at most
    uint64_t ceiling = 0;      // an answer keeps more in memory only while the budget then holds at most this
    std::filesystem::path scratchFolder;
    // All answers' scratch files (null: no bound), each counted at its length:
    // a file gives its disk back once all it holds went out.
    ByteBudget* scratch = nullptr;
    // Every spool's bytes in memory and in scratch files, for the server's figures (may be null).
    std::atomic<uint64_t>* inMemory = nullptr;
    std::atomic<uint64_t>* inScratch = nullptr;
    // A run this long carries a row of large values, whose room its statement held.
    uint64_t largeRun = UINT64_MAX;
};

// What a client is told when the answers and posts kept in scratch files hold
// all the room their bound (`limit` bytes) gives them.
std::string scratchBusy(uint64_t limit);

// An unnamed file in `folder` for bytes that find no room in memory; throws
// SqlError saying why none can be made (without the folder's path).
int openScratchFile(const std::filesystem::path& folder);

class AnswerSpool {
public:
    AnswerSpool(Socket& socket, ByteBudget& budget, const SpoolLimits& limits);
    ~AnswerSpool();
    AnswerSpool(const AnswerSpool&) = delete;
    AnswerSpool& operator=(const AnswerSpool&) = delete;

    // One run of bytes (a frame) to go out after those waiting: what the
    // socket takes at once goes out, the rest waits: in memory up to the
    // answer's share, else in the scratch file; one the scratch space can
    // never take, or one of at least `largeRun` bytes whose file finds no
    // room in its folder, in memory within the whole bound. Never waits for
    // the client. Throws ConnectionError when the client is gone, SqlError
    // (see failure()) when the run can be kept nowhere: then none of it went out.
    void send(const std::vector<std::string_view>& run);
    // Keeps a run without sending anything (bytes that go after a head not made yet).
    void keep(const std::vector<std::string_view>& run);
    // Why a run could not be kept, once one could not.
    struct Failure {
        bool busy = false;    // the scratch budget is spent: the server is busy, not broken
        std::string message;  // for the client
        std::string reason;   // what failed, for the server's log
        bool folderFull = false;  // the scratch folder had no room for it
    };
    const std::optional<Failure>& failure() const { return failure_; }
    // Sends everything waiting, waiting for the client up to `timeout` for each run.
    void flush(std::chrono::milliseconds timeout);
    // Drops the runs none of whose bytes went out (the rows of a statement that then failed).
    void dropUnbegun();
    // Counts `bytes` the answer holds in memory apart from what waits (its
    // last rows) within the same limits; false, counting nothing, when they do not fit.
    bool holdBeside(uint64_t bytes);
    uint64_t waiting() const { return kept_ - sentKept_; }

private:
    // A run too long for the answer's share: what the socket takes at once
    // goes first, it waits behind runs waiting, or it waits for the answer's
    // head (an HTTP/1.0 answer).
    enum class Aside { SentFirst, Behind, Whole };
    struct Run {
        uint64_t start, end;  // counted in bytes ever kept
        bool begun;           // some of it went out
        bool inMemory;        // one chunk of memory_; else a stretch of the scratch file
    };
    bool pump();  // sends what the socket takes now; true once nothing waits
    size_t sendNow(const std::vector<std::string_view>& run, size_t skip);
    bool holdInMemory(uint64_t n);
    bool holdInBound(uint64_t n);
    void store(const std::vector<std::string_view>& run, size_t skip, bool inMemory);
    void keepAside(const std::vector<std::string_view>& run, Aside aside);
    std::optional<Failure> fileRoom(uint64_t n);
    std::optional<Failure> toFile(const std::vector<std::string_view>& run, uint64_t n);
    Failure noRoom(Failure why, uint64_t n, Aside aside) const;
    [[noreturn]] void fail(Failure why);
    void sent(uint64_t n);
    void account();

    Socket& socket_;
    const std::atomic<bool> never_{false};
    ByteLease room_;  // holds memoryBytes_ + beside_
    const uint64_t boundBytes_;  // the budget's whole
    std::optional<ByteLease> scratchRoom_;  // holds fileEnd_: the file's length, what it takes on disk
    SpoolLimits limits_;
    std::deque<std::string> memory_;  // the runs kept in memory, in order, all before the file's
    size_t frontSent_ = 0;            // of memory_.front()
    uint64_t memoryBytes_ = 0;
    uint64_t beside_ = 0;
    int file_ = -1;
    uint64_t fileSent_ = 0, fileEnd_ = 0;  // what waits lies between them
    std::deque<Run> runs_;  // those waiting
    uint64_t kept_ = 0, sentKept_ = 0;
    uint64_t reportedMemory_ = 0, reportedScratch_ = 0;
    std::optional<Failure> failure_;
};

}  // namespace sql
