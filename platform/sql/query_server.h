#pragma once
// The query server: serves the databases under a root folder to TCP clients
// in either stream format on one port. Each client connection being served has
// its own thread and engine connection, so a slow statement holds up only its
// own client. Bound to an address other than the loopback, it requires a
// shared secret in every request and refuses to start without one.
//
// Hostile or broken clients: a connection is admitted only once the start of
// its first request is in (format mark, sizes and the bytes the secret is
// checked in; in HTTP the head, at most 16 KB, then the body's first bytes);
// until then the accept thread reads it, and it holds neither a running slot
// nor a place in the queue (at most maxConnections such; the oldest goes
// first, told the server is busy, but none in its first moments, and any
// after the handshake time-out). No connection is admitted
// before its first request's start has passed the screen (the secret, the
// service, the size): one refused by it, or by its form (an HTTP head past
// 16 KB, without a length, malformed), is answered before admission and
// never holds a slot or a place in the queue (it shares the room of those not
// admitted, and goes first). A request's buffer grows as its bytes arrive,
// and all requests being received hold at most maxHeldRequestBytes (their
// buffers' real room); one that needs more waits up to waitTimeout for bytes
// to come free and is then refused. At most maxClients requests run at once
// and at most maxConnections admitted connections are open (an idle pooled
// connection holds no running slot); beyond either, a client waits its turn
// (at most waitTimeout; at most maxWaiting connections) and is then told the
// server is busy. An admitted connection is never closed unanswered; nor is
// a new one when descriptors run out (a spare one takes it to say so). A
// statement stops when its client disconnects, at the server's time limit, or
// when its result grows past maxResultBytes.
//
// Slow clients: a statement reads its whole result while it holds the
// database's lock, and its rows go out only as far as the client takes them
// at once; the rest waits (answer_spool.h) and goes out once the statement is
// done, its lock and running slot given back. What waits is kept in memory up
// to answerMemoryBytes for one answer, while all requests and waiting answers
// hold less than half of maxHeldRequestBytes; beyond that in a scratch file,
// all answers' scratch files together at most maxScratchBytes; a row of
// large values that the scratch space could never hold, or whose scratch
// folder has no room for it, waits in memory within maxHeldRequestBytes. An
// answer that finds room in none fails in words, never cut within a frame:
// the client is told the server is busy. So a client that stops
// reading holds up no other user's post or report, and the server's memory
// and disk do not grow with the answers it is asked for. A client that shuts
// only its sending side still gets its answer: only one that can no longer
// receive is gone.

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <string>
#include <thread>

#include "platform/sql/answer_spool.h"
#include "platform/sql/byte_budget.h"
#include "platform/sql/net.h"
#include "platform/sql/query_service.h"

namespace sql {

class SpoolFull;

struct QueryServerOptions {
    std::filesystem::path root;           // holds one folder per database
    std::string address = "127.0.0.1";
    uint16_t port = 3000;                 // 0: any free port (see port())
    std::string secret;
    int maxClients = 64;                    // requests run at once
    int maxConnections = 1024;              // connections open at once
    int maxWaiting = 256;                   // further connections waiting for a free slot
    std::chrono::seconds waitTimeout{15};   // a waiting connection is then told the server is busy
    std::chrono::milliseconds handshakeTimeout{5000};  // for the start of the first request
    std::chrono::seconds idleTimeout{600};  // an authenticated client idle this long is dropped
    std::chrono::seconds ioTimeout{120};    // to finish reading a request or writing an answer
    uint64_t maxStatementBytes = uint64_t{1} << 20;    // a request that runs a statement
    // A post of changes; 0: as long as the scratch space may hold (maxScratchBytes:
    // a post past a megabyte waits there until it is applied).
    uint64_t maxRequestBytes = 0;
    std::chrono::seconds statementTimeout{600};        // any statement, "#T" or not; 0: none
    uint64_t maxResultBytes = uint64_t{1} << 30;       // 0: no limit
    uint64_t rowPieceBytes = uint64_t{1} << 20;        // rows go out in pieces of about this size
    uint64_t maxHeldRequestBytes = uint64_t{512} << 20;  // all requests' buffers (at least twice the largest request)
                                                         // and the answers waiting in memory (at most half of it)
    uint64_t answerMemoryBytes = uint64_t{16} << 20;     // one answer waiting for its client, in memory
    std::filesystem::path scratchFolder;  // where answers beyond memory wait; empty: the system's temporary folder
    uint64_t maxScratchBytes = uint64_t{4} << 30;  // all answers' scratch files together
    // Events after the start worth an administrator's eye (an answer's scratch
    // file failing), one line each; called on the serving threads.
    std::function<void(const std::string&)> log;
    // (Events: an answer's or a post's scratch file failing or refused as busy.)
    // Tests: called (on the server's threads) once a request refused before its
    // body was read has its answer, before what the client still sends of it is drained.
    std::function<void()> refusalSent;
};

struct QueryServerStats {
    int requestsRunning = 0;
    int connectionsOpen = 0;         // admitted and not finished
    uint64_t connectionsAdmitted = 0;  // since the start
    uint64_t requestsRun = 0;          // since the start, to their end
    uint64_t requestBytesHeld = 0;   // room taken by the requests being received or run and the answers in memory
    uint64_t answerBytesInMemory = 0;   // of answers waiting for their clients
    uint64_t answerBytesInScratch = 0;  // the same in scratch files
    uint64_t scratchBytesHeld = 0;      // room the answers' and posts' scratch files take
    size_t requestsWaitingForRoom = 0;  // for bytes held or scratch room
};

class QueryServer {
public:
    // Applying a change holds two copies of it at a time (its bytes read back
    // and its values, then its values and the engine's record of them; the
    // values are bound where they lie), and the blocks its buffers grew
    // through may stay with the allocator for a while, less than its size
    // again: at most this many times its size at once.
    static constexpr uint64_t kApplyCopies = 3;
    // What a post's apply keeps for each of its heads (their order and
    // groups) and each table they name (its names, where it lies, its place
    // in the order), beside the heads themselves.
    static constexpr uint64_t kApplyBytesPerHead = 48;
    static constexpr uint64_t kApplyBytesPerTable = 320;
    // Throws SqlError when the root is missing or a non-loopback address has no secret.
    // Raises the open-file limit as far as it may; below what the options need,
    // the connections, the queue and the requests run at once each get the
    // same share of it (see limitNote()).
    explicit QueryServer(QueryServerOptions options);
    ~QueryServer();
    QueryServer(const QueryServer&) = delete;
    QueryServer& operator=(const QueryServer&) = delete;

    // Binds and listens, then accepts on a thread of its own; throws SqlError when binding fails.
    // Sets the C library's thresholds for the whole process so that large blocks go back to the
    // system as they are freed (the README tells what this keeps the resident size to).
    void start();
    void stop();
    uint16_t port() const { return port_; }
    // The options in force, after the open-file limit.
    const QueryServerOptions& options() const { return options_; }
    // When the open-file limit allows fewer connections than asked for: what
    // it allows and how to raise it; empty otherwise.
    const std::string& limitNote() const { return limitNote_; }
    // Where answers waiting for slow clients are kept beyond memory, with the
    // room there and the bound on it.
    const std::string& scratchNote() const { return scratchNote_; }
    // When the temporary folder the environment names (TMPDIR) cannot be used:
    // why, and that /tmp is taken instead; empty otherwise.
    const std::string& scratchWarning() const { return scratchWarning_; }
    // When the file system of the served folder keeps file locks on this
    // computer only: that other computers must reach its databases through
    // this server; empty otherwise.
    const std::string& lockNote() const { return lockNote_; }
    QueryServerStats stats() const;

    static bool isLoopback(const std::string& address);

private:
    struct Client {
        std::thread thread;
        std::atomic<bool> done{false};
        int fd = -1;
        std::string start;  // what the accept thread read of the first request
    };
    struct Waiting {
        int fd;
        std::chrono::steady_clock::time_point since;
        std::string start;   // read of the first request so far
        FirstRequest first;  // what start holds of it
        bool continued = false;  // told "100 Continue"
    };
    struct Closing {
        Socket socket;
        std::chrono::steady_clock::time_point since;  // answered
        uint64_t left;  // bytes of its request still to come (the most there is: not known)
        std::chrono::steady_clock::time_point heard;  // last sent something
    };
    enum class Intake { Partial, Admit, Gone };
    // A request read on a serving thread: to be run, answered without running
    // (read whole but damaged or malformed), or answered before its end (then
    // `left` bytes of it are dropped while the client still sends them).
    struct Taken {
        std::optional<QueryRequest> request;
        QueryResponse answer;
        std::optional<QueryResponse> early;
        uint64_t left = 0;
        bool passed = false;  // its start passed the screen (the secret among it)
        uint64_t kept = 0;    // of a post: the room it truly holds (its start, its spool's memory)
    };
    // A post's room in the requests' bound while it is applied: what it truly
    // holds, its apply's room, and the most room the engine took beside a
    // change so far (a row it rewrote, values in indexes). A larger row whose room is not free at once is
    // `wanted`: the apply gives back its tables and its room past `kept`, and
    // the post waits for the whole of it before it is applied again.
    struct ApplyRoom {
        uint64_t kept = 0;
        uint64_t apply = 0;
        uint64_t rows = 0;
        uint64_t wanted = 0;
    };
    void fitOpenFileLimit();
    void acceptLoop();
    bool acceptNew();
    bool takeWithSpare();
    void answerOutOfFiles();
    Intake readStart(Waiting& pending) const;
    bool makeRoom();  // closes one connection not admitted; false when there is none
    std::optional<QueryResponse> screen(std::string_view start, uint64_t length) const;
    bool refusedAtAdmission(Waiting& connection);
    QueryResponse tooManyBytesHeld() const;
    void serve(Client* client);
    // A running slot, waited for up to waitTimeout while the request's client
    // is there (`gone` looked at every few tenths of a second); false without one.
    bool takeRunningSlot(const ByteBudget::Gone& gone) const;
    void admit(Waiting connection);     // its first request's start is in
    void startServing(Waiting connection);  // with clientsMutex_ held
    void reapFinished();
    void admitWaiting();
    // `dropRest`: what the client still sends of its request is dropped for a
    // while (accept thread only), so it reads the answer rather than a reset.
    void answerAndClose(const Waiting& connection, QueryResponse answer, bool dropRest = false);

    Taken takeRequest(BufferedReader& in, IncomingMessage& msg, const RequestLimits& limits,
                      const std::optional<QueryResponse>& noRoom, ByteLease& held, ByteLease& postScratch) const;
    QueryRequest takePost(RequestBody& body, const IncomingMessage& msg, ByteLease& held, ByteLease& postScratch,
                          uint64_t& kept) const;
    QueryResponse postFoundNoRoom(const SpoolFull& e, uint64_t length, uint64_t others) const;
    // The longest change a post may hold: its apply fits the requests' bound.
    uint64_t largestPostChange() const;
    // What a post's apply asks before the engine holds a large row beside a
    // change (DatabaseOptions::rowRoom): `held`, the post's room, grows by it at
    // once, or the room is `wanted` and the apply stops (AccessError), or the
    // post is refused.
    std::function<void(uint64_t)> rowRoom(ByteLease& held, ApplyRoom& room) const;
    // Grows `held` at once to hold `need` beside the request's other room, where
    // that is more than its rows hold: false when it is not free now; throws
    // AccessError with `neverFits` of the most it could take where it never fits.
    bool takeRowRoom(ByteLease& held, ApplyRoom& room, uint64_t need,
                     const std::function<std::string(uint64_t most)>& neverFits, bool inTurn = true) const;
    QueryResponse rowRoomNotFree(uint64_t bytes) const;
    // The file a post's inserted keys go to; `spool`: the scratch room its
    // changes hold, beside which its keys may never fit (then said so).
    std::shared_ptr<InsertedKeyFile> keyFileBeside(uint64_t spool) const;
    // What a statement asks as it reads a row of large values (DatabaseOptions::rowRoom):
    // `held` grows by it at once, or the statement is refused; never waited for,
    // since the statement holds its tables meanwhile.
    std::function<void(uint64_t)> readRoom(ByteLease& held, ApplyRoom& room) const;
    uint64_t postLimit() const;
    uint64_t largestRequest() const;
    uint64_t allowedBytes(QueryRequest::Kind kind) const;
    QueryResponse busy() const;
    QueryResponse outOfFiles() const;

    QueryServerOptions options_;
    std::string limitNote_;
    std::string scratchNote_, scratchWarning_, lockNote_;
    int refusalsBeyondQueue_ = 64;  // still-sending connections told the server is busy once their start is in
    std::shared_ptr<QueryService> service_;
    int listenFd_ = -1;
    int wakePipe_[2] = {-1, -1};
    int spareFd_ = -1;          // given up to answer a connection when every other descriptor is taken
    bool acceptPaused_ = false;  // no room for more connections: the rest wait in the listen queue
    uint16_t port_ = 0;
    std::thread acceptThread_;
    std::atomic<bool> stopping_{false};
    std::mutex clientsMutex_;
    std::list<Client> clients_;
    std::deque<Waiting> pending_;   // accepted, first request's start not in yet (accept thread only)
    std::deque<Waiting> waiting_;   // accept thread only
    std::deque<Waiting> refusing_;  // told they must go once their request is in (accept thread only)
    std::deque<Closing> closing_;   // refused before admission, the rest of their request dropped (accept thread only)
    std::optional<Waiting> outOfFiles_;  // taken with the spare descriptor, to hear why it goes (accept thread only)
    std::unique_ptr<std::counting_semaphore<>> running_;  // free running slots
    std::unique_ptr<ByteBudget> heldBytes_;                // room for the requests being received and the answers
    std::unique_ptr<ByteBudget> scratchBytes_;             // the answers' scratch files
    SpoolLimits spoolLimits_;
    std::atomic<uint64_t> answerBytesInMemory_{0};
    std::atomic<uint64_t> answerBytesInScratch_{0};
    std::atomic<int> requestsRunning_{0};  // for the busy message
    std::atomic<int> connectionsOpen_{0};  // admitted and not finished
    std::atomic<uint64_t> connectionsAdmitted_{0};
    std::atomic<uint64_t> requestsRun_{0};
};

}  // namespace sql
