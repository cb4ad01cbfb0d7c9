#include "platform/sql/query_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <malloc.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/core/temporary_folder.h"
#include "platform/core/text.h"
#include "platform/sql/database.h"
#include "platform/sql/errors.h"
#include "platform/sql/key_file.h"
#include "platform/sql/mount_table.h"
#include "platform/sql/net.h"
#include "platform/sql/post_intake.h"
#include "platform/sql/post_spool.h"
#include "platform/sql/wire.h"

namespace sql {
namespace {

using Clock = std::chrono::steady_clock;

// A change longer than the server can ever apply: refused as soon as its length is in.
class ChangeTooLarge : public SqlError {
public:
    using SqlError::SqlError;
};

QueryResponse answerOf(QueryResponse::Status status, std::string message) {
    QueryResponse r;
    r.status = status;
    r.message = std::move(message);
    return r;
}

QueryResponse refusal(std::string message) { return answerOf(QueryResponse::Status::Refused, std::move(message)); }

// Accepted at most per turn of the loop, so the connections already in get their turn.
constexpr int kAcceptsPerTurn = 256;

// A refused client's further bytes are read and dropped, so that it reads its
// answer instead of a reset, until its request's end has come, or until it
// has sent nothing for this long.
constexpr auto kRefusedQuiet = std::chrono::seconds(5);

// A new connection is not dropped to make room before this, so that a client
// that connects and then sends its request is answered, not cut off.
constexpr auto kStartGrace = std::chrono::milliseconds(250);

std::string counted(int n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Descriptors kept for the standard streams, the listening socket, the wake
// pipe, the spare, the refusals beyond the queue and the like; under a low
// limit, a quarter of it.
constexpr int64_t kFixedFiles = 192;
// Of them, those for still-sending clients told the server is busy beyond the queue.
constexpr int kRefusalsBeyondQueue = 64;

// The descriptors a running request may open for its tables.
constexpr int kFilesPerRequest = 16;

// The descriptors the options may need at once: each admitted connection one
// and as many again for those not admitted yet (or refused before admission),
// each waiting one and as many again for refusals, and each running request a
// few for its tables.
int64_t filesWanted(const QueryServerOptions& o) {
    return 2 * int64_t{o.maxConnections} + 2 * int64_t{o.maxWaiting} + kFilesPerRequest * int64_t{o.maxClients} +
           kFixedFiles;
}

// Whether the descriptors a request may open for its tables are free: taken
// (as copies of `fd`) and given straight back.
bool descriptorsAtHand(int fd) {
    int taken[kFilesPerRequest];
    int n = 0;
    while (n < kFilesPerRequest && (taken[n] = ::fcntl(fd, F_DUPFD_CLOEXEC, 0)) >= 0) ++n;
    for (int i = 0; i < n; ++i) ::close(taken[i]);
    return n == kFilesPerRequest;
}

struct Dropped {
    uint64_t bytes = 0;
    bool gone = false;  // the client has hung up
};

// Reads and drops what a client has sent, without waiting.
Dropped dropWhatCame(int fd) {
    char sink[16384];
    Dropped dropped;
    for (int i = 0; i < 64; ++i) {
        ssize_t n = ::recv(fd, sink, sizeof sink, 0);
        if (n > 0) dropped.bytes += static_cast<uint64_t>(n);
        else if (n < 0 && errno == EINTR) continue;
        else return {dropped.bytes, n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)};
    }
    return dropped;
}

// Reads and drops the rest of a refused request (left bytes) on a serving
// thread, while the client keeps sending it, until `until`.
void drainRefused(BufferedReader& in, uint64_t left, std::chrono::steady_clock::time_point until) {
    try {
        while (left > 0 && Clock::now() < until)
            left -= in.takeSome(static_cast<size_t>(std::min<uint64_t>(left, 65536)),
                                std::min(until, Clock::now() + kRefusedQuiet))
                        .size();
    } catch (const SqlError&) {
        // Gone, or quiet too long.
    }
}

// Answers a request refused by its start and shuts the sending side. The caller
// then drops what the client still sends for a while, so that the client reads
// the answer instead of a reset.
void answerRefusal(Socket& socket, IncomingMessage request, QueryResponse refused, Deadline deadline) {
    request.keepAlive = false;
    sendResponseMessage(socket, request, encodeWholeResponse(std::move(refused)), {}, deadline);
    ::shutdown(socket.fd(), SHUT_WR);
}

// Bytes sent on a connection that its peer has not acknowledged yet: its system does not hold them.
int unacknowledged(int fd) {
    int bytes = 0;
    return ::ioctl(fd, SIOCOUTQ, &bytes) == 0 ? bytes : 0;
}

// Ends a served connection: its sending side shut, what the client still
// sends is dropped until its system holds every byte of the answer, it hangs
// up or ends its sending, or `most` passed. A close with bytes unread resets
// the connection, as do bytes that come after it, and a reset takes away what
// is still on its way to the client, never what arrived.
void closeAnswered(Socket& socket, const std::atomic<bool>& stopping, std::chrono::milliseconds most) {
    constexpr int kLookMs = 100;
    ::shutdown(socket.fd(), SHUT_WR);
    const auto until = Clock::now() + most;
    while (!stopping && unacknowledged(socket.fd()) > 0 && Clock::now() < until) {
        pollfd p{socket.fd(), POLLIN, 0};
        if (::poll(&p, 1, kLookMs) > 0 && dropWhatCame(socket.fd()).gone) break;
    }
}

std::string sizeText(uint64_t bytes) {
    return bytes >= (1 << 20) ? std::to_string(bytes >> 20) + " MB" : std::to_string(bytes >> 10) + " KB";
}

// A piece of rows that holds none.
const std::string& noRows() {
    static const std::string piece = encodeRowPieceHead(RowStore(0));
    return piece;
}

// Whether a client can no longer receive. One that has only ended its
// sending may still read its answer: it is sent `signOfLife` once, which a
// client that closed answers with a reset, seen at a later look.
bool clientGone(Socket& socket, bool& probed, const std::function<void()>& signOfLife) {
    pollfd p{socket.fd(), POLLRDHUP, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    if (p.revents & (POLLHUP | POLLERR)) return true;
    if (!(p.revents & POLLRDHUP) || probed) return false;
    probed = true;
    try {
        signOfLife();
    } catch (const ConnectionError&) {
        return true;
    } catch (const SqlError&) {
        // Not taken at once: looked at again.
    }
    return false;
}

// An HTTP/1.0 client knows no interim answer and takes no chunked body: its
// sign of life is the next byte of its answer's start, the same whatever the
// answer says.
void answerBegun(Socket& socket) {
    const size_t sent = socket.ahead().size();
    if (sent < kHttpAnswerStart.size()) socket.sendAhead(kHttpAnswerStart.substr(sent, 1));
}

// Whether the client of a request that waits (for room, for a running slot)
// hung up. Its sign of life: a piece of no rows, over HTTP/1.1 an interim
// "100 Continue".
bool goneWhileWaiting(Socket& socket, const IncomingMessage& msg, bool& probed) {
    return clientGone(socket, probed, [&] {
        constexpr std::chrono::milliseconds kProbeTime{1000};
        if (msg.format == StreamFormat::Standard)
            AnswerStream(socket, msg, kProbeTime).sendPiece({noRows()});
        else if (msg.http10)
            answerBegun(socket);
        else
            socket.write(kHttpContinue, Clock::now() + kProbeTime);
    });
}

// The rows a statement read after its last piece stay in the response while
// the spool has room for them in memory; else they wait with the rest.
void keepLastRows(QueryResponse& response, AnswerSpool& spool, const std::function<void(RowStore&)>& pieces) {
    RowStore& last = response.result.rows;
    if (response.status != QueryResponse::Status::Ok || last.empty() || spool.holdBeside(last.byteSize())) return;
    try {
        pieces(last);
        last = RowStore(last.columns());
    } catch (const SqlError& e) {
        response = answerOf(QueryResponse::Status::Failed, e.what());
    }
}

// While a post is applied, `beat` runs four times a second on a thread of
// its own, holding `sending` (as every other sender of the answer's pieces
// does): a client that waits for signs of progress (a second at the least)
// sees the post at work however long it takes, also while the post's own
// thread is held in the system (a flush to a busy disk takes seconds) or
// waits for a processor on a loaded machine.
class PostBeat {
public:
    PostBeat(std::mutex& sending, std::function<void()> beat)
        : thread_([this, &sending, beat = std::move(beat)] {
              std::unique_lock lock(mutex_);
              while (!stopped_.wait_for(lock, kInterval, [this] { return stopping_; })) {
                  lock.unlock();
                  try {
                      const std::lock_guard send(sending);
                      beat();
                  } catch (const std::exception&) {
                      // A client that is gone is found so by the post's own checks.
                  }
                  lock.lock();
              }
          }) {}
    ~PostBeat() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        stopped_.notify_one();
        thread_.join();
    }
    PostBeat(const PostBeat&) = delete;
    PostBeat& operator=(const PostBeat&) = delete;

private:
    static constexpr std::chrono::milliseconds kInterval{250};
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    std::thread thread_;  // last: it starts once the rest is made
};

// What a post of `length` bytes keeps in memory at most as it arrives, apart
// from a change not yet whole: its spool's memory and the block its writes
// gather, counted with the requests.
uint64_t postMemory(uint64_t length) { return std::min<uint64_t>(length, 2 * PostSpool::kMemoryBytes); }

// For the whole process, as the C library knows no other scope: blocks of
// 8 MB and more (rows of large values and the copies an apply makes of a
// large change) are mapped for themselves and given back to the system when
// freed, and an arena gives back what is free at its end past twice that.
// Left to itself the C library raises the first bound up to 32 MB as such
// blocks are freed, and each thread's arena keeps the freed ones below it
// for reuse: under a mix of rows and posts of 20 to 100 MB the resident size
// grew a quarter past the bound. Smaller blocks (rows of a few megabytes
// read again and again) stay with the arenas, mapped once. A row's blocks
// (the engine's, the result's, an answer's copy) ask for huge pages
// (huge_pages.h), so one mapped afresh costs few page faults.
void giveBackLargeBlocks() {
    constexpr int kMapped = 8 << 20;
    ::mallopt(M_MMAP_THRESHOLD, kMapped);
    ::mallopt(M_TRIM_THRESHOLD, 2 * kMapped);
}

constexpr const char* kDamaged =
    "The request was damaged on its way to the query server (its checksum does not match); nothing was done. "
    "Send it again";

}  // namespace

bool QueryServer::isLoopback(const std::string& address) {
    if (core::equalsNoCase(address, "localhost")) return true;
    in_addr v4{};
    if (::inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, address.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

QueryServer::QueryServer(QueryServerOptions options) : options_(std::move(options)) {
    std::error_code ec;
    if (options_.root.empty() || !std::filesystem::is_directory(options_.root, ec))
        throw SqlError("Root folder '" + options_.root.string() + "' not found");
    if (!isLoopback(options_.address) && options_.secret.empty())
        throw SqlError("A shared secret is required to serve on " + options_.address +
                       " (only the loopback address may go without one)");
    auto root = std::filesystem::canonical(options_.root);
    ServiceOptions serviceOptions{options_.secret, root, &stopping_};
    serviceOptions.statementTimeout = options_.statementTimeout;
    serviceOptions.maxResultBytes = options_.maxResultBytes;
    serviceOptions.rowPieceBytes = options_.rowPieceBytes;
    serviceOptions.inventory = true;
    // The largest statement's buffer holds up to twice its size for the moment it moves to a
    // larger one; a post holds what its spool keeps in memory.
    options_.maxHeldRequestBytes =
        std::max(options_.maxHeldRequestBytes, 2 * std::max(options_.maxStatementBytes, postMemory(postLimit())));
    // No value longer than a read of it could ever be counted within the bound.
    serviceOptions.maxValueBytes = options_.maxHeldRequestBytes / kRowCopies;
    service_ = std::make_shared<QueryService>(folderUnderRoot(root), serviceOptions);
    if (const auto mount = mountHolding(root))
        if (const std::string why = locksHeldOnThisComputerOnly(*mount); !why.empty())
            lockNote_ = "the databases under " + root.string() + " lie on " + why +
                        ", whose file locks keep out the programs of this computer only: let every other computer "
                        "reach them through this server, not through that drive, or a change to several tables "
                        "could be read half saved, or a table damaged, there";
    fitOpenFileLimit();
    running_ = std::make_unique<std::counting_semaphore<>>(std::max(1, options_.maxClients));
    heldBytes_ = std::make_unique<ByteBudget>(options_.maxHeldRequestBytes);
    if (options_.scratchFolder.empty()) {
        core::TemporaryFolder temporary = core::temporaryFolder();
        if (temporary.path.empty()) throw SqlError("Cannot keep answers for slow clients: " + temporary.notice);
        options_.scratchFolder = std::move(temporary.path);
        scratchWarning_ = std::move(temporary.notice);
    }
    try {
        ::close(openScratchFile(options_.scratchFolder));
    } catch (const SqlError& e) {
        throw SqlError("Cannot keep answers for slow clients in '" + options_.scratchFolder.string() + "': " + e.what());
    }
    scratchBytes_ = std::make_unique<ByteBudget>(options_.maxScratchBytes);
    const std::filesystem::space_info room = std::filesystem::space(options_.scratchFolder, ec);
    const std::string free = ec ? std::string("room unknown") : sizeText(room.available) + " free";
    scratchNote_ = "answers waiting for slow clients and posts being received go beyond memory to scratch files in " +
                   options_.scratchFolder.string() + " (" + free + "; at most " +
                   sizeText(options_.maxScratchBytes) + " in all)";
    // Rows are handed on once they hold rowPieceBytes, so a run of them past
    // that and a megabyte ends in a row whose room its statement held.
    spoolLimits_ = {options_.answerMemoryBytes, options_.maxHeldRequestBytes / 2, options_.scratchFolder,
                    scratchBytes_.get(), &answerBytesInMemory_, &answerBytesInScratch_,
                    options_.rowPieceBytes + kRowRoomFrom};
}

// Raises the open-file limit to what the options need, as far as the hard
// limit lets it. Below that, the connections, the queue and the requests run
// at once each get the same share of what the limit leaves, so a low limit
// still serves many clients instead of one.
void QueryServer::fitOpenFileLimit() {
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0) return;
    const int64_t wanted = filesWanted(options_);
    if (files.rlim_cur != RLIM_INFINITY && static_cast<int64_t>(files.rlim_cur) < wanted &&
        files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max == RLIM_INFINITY ? static_cast<rlim_t>(wanted)
                                                         : std::min(static_cast<rlim_t>(wanted), files.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &files);
        ::getrlimit(RLIMIT_NOFILE, &files);
    }
    if (files.rlim_cur == RLIM_INFINITY || static_cast<int64_t>(files.rlim_cur) >= wanted) return;
    const auto limit = static_cast<int64_t>(files.rlim_cur);
    const int64_t fixed = std::min(kFixedFiles, limit / 4);
    refusalsBeyondQueue_ = static_cast<int>(kRefusalsBeyondQueue * fixed / kFixedFiles);
    const QueryServerOptions asked = options_;
    auto share = [&](int n, int least) {
        return static_cast<int>(std::max<int64_t>(least, n * std::max<int64_t>(0, limit - fixed) /
                                                             std::max<int64_t>(1, wanted - kFixedFiles)));
    };
    options_.maxConnections = share(asked.maxConnections, 1);
    options_.maxWaiting = share(asked.maxWaiting, 0);
    options_.maxClients = share(asked.maxClients, 1);
    limitNote_ = "the open-file limit of " + std::to_string(limit) + " allows " +
                 std::to_string(options_.maxConnections) + " connections (" + std::to_string(asked.maxConnections) +
                 " configured), " + std::to_string(options_.maxWaiting) + " waiting (" +
                 std::to_string(asked.maxWaiting) + ") and " + std::to_string(options_.maxClients) +
                 " requests at once (" + std::to_string(asked.maxClients) + "); for all of them raise it to " +
                 std::to_string(wanted) + " (`ulimit -n " + std::to_string(wanted) +
                 "` before starting the server, or LimitNOFILE=" + std::to_string(wanted) + " in its service unit)";
}

QueryServerStats QueryServer::stats() const {
    return {requestsRunning_.load(), connectionsOpen_.load(),      connectionsAdmitted_.load(),
            requestsRun_.load(),     heldBytes_->held(),           answerBytesInMemory_.load(),
            answerBytesInScratch_.load(), scratchBytes_->held(), heldBytes_->waiting() + scratchBytes_->waiting()};
}

QueryServer::~QueryServer() { stop(); }

void QueryServer::start() {
    if (listenFd_ >= 0) return;
    giveBackLargeBlocks();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* list = nullptr;
    std::string service = std::to_string(options_.port);
    int rc = ::getaddrinfo(options_.address.c_str(), service.c_str(), &hints, &list);
    if (rc != 0) throw SqlError("Unknown address '" + options_.address + "': " + gai_strerror(rc));
    std::string error = "no address";
    for (addrinfo* a = list; a && listenFd_ < 0; a = a->ai_next) {
        int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, SOMAXCONN) == 0) {
            listenFd_ = fd;
        } else {
            error = std::strerror(errno);
            ::close(fd);
        }
    }
    ::freeaddrinfo(list);
    if (listenFd_ < 0) throw SqlError("Cannot listen on " + options_.address + ":" + service + ": " + error);
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&bound), &len);
    port_ = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                              : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    if (::pipe2(wakePipe_, O_CLOEXEC) != 0) throw SqlError("Cannot start the server");
    spareFd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    acceptPaused_ = false;
    stopping_ = false;
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

void QueryServer::stop() {
    if (listenFd_ < 0) return;
    stopping_ = true;
    heldBytes_->wakeAll();
    char b = 0;
    [[maybe_unused]] auto n = ::write(wakePipe_[1], &b, 1);
    if (acceptThread_.joinable()) acceptThread_.join();
    {
        std::lock_guard lock(clientsMutex_);
        for (auto& c : clients_)
            if (!c.done) ::shutdown(c.fd, SHUT_RDWR);
    }
    for (auto& c : clients_)
        if (c.thread.joinable()) c.thread.join();
    clients_.clear();
    for (const auto& w : waiting_) ::close(w.fd);
    for (const auto& w : refusing_) ::close(w.fd);
    for (const auto& w : pending_) ::close(w.fd);
    if (outOfFiles_) ::close(outOfFiles_->fd);
    outOfFiles_.reset();
    pending_.clear();
    closing_.clear();
    waiting_.clear();
    refusing_.clear();
    ::close(listenFd_);
    ::close(wakePipe_[0]);
    ::close(wakePipe_[1]);
    if (spareFd_ >= 0) ::close(spareFd_);
    listenFd_ = wakePipe_[0] = wakePipe_[1] = spareFd_ = -1;
}

void QueryServer::reapFinished() {
    std::lock_guard lock(clientsMutex_);
    for (auto it = clients_.begin(); it != clients_.end();) {
        if (it->done) {
            it->thread.join();
            it = clients_.erase(it);
        } else {
            ++it;
        }
    }
}

void QueryServer::acceptLoop() {
    while (!stopping_) {
        // With no room for another connection, the listening socket waits for the next turn.
        std::vector<pollfd> fds = {{listenFd_, acceptPaused_ ? short{0} : short{POLLIN}, 0}, {wakePipe_[0], POLLIN, 0}};
        for (const auto& r : refusing_) fds.push_back({r.fd, POLLIN, 0});
        const size_t firstClosing = fds.size();
        for (const auto& c : closing_) fds.push_back({c.socket.fd(), POLLIN, 0});
        const size_t firstPending = fds.size();
        for (const auto& p : pending_) fds.push_back({p.fd, POLLIN, 0});
        if (outOfFiles_) fds.push_back({outOfFiles_->fd, POLLIN, 0});
        const bool timed = acceptPaused_ || outOfFiles_ || !waiting_.empty() || !refusing_.empty() ||
                           !pending_.empty() || !closing_.empty();
        int rc = ::poll(fds.data(), fds.size(), timed ? 100 : 1000);
        reapFinished();
        auto now = Clock::now();
        // A refused client is answered once its request is in (or after a second), so
        // the answer is not lost to a connection reset.
        for (size_t i = refusing_.size(); i-- > 0;) {
            if (rc <= 0 || !fds[i + 2].revents) {
                if (now - refusing_[i].since < std::chrono::seconds(1)) continue;
            }
            answerAndClose(refusing_[i], busy(), true);
            refusing_.erase(refusing_.begin() + static_cast<std::ptrdiff_t>(i));
        }
        // A client refused before admission has its answer: what it still sends of its
        // request is dropped until all of it came or it hangs up, while it keeps sending.
        std::deque<Closing> stillClosing;
        for (size_t i = 0; i < closing_.size(); ++i) {
            Closing& c = closing_[i];
            const Dropped dropped = rc > 0 && fds[firstClosing + i].revents ? dropWhatCame(c.socket.fd()) : Dropped{};
            c.left -= std::min(c.left, dropped.bytes);
            if (dropped.bytes > 0) c.heard = now;
            const bool over = dropped.gone || c.left == 0 || now - c.heard > kRefusedQuiet ||
                              now - c.since > options_.ioTimeout;
            if (!over) stillClosing.push_back(std::move(c));
        }
        closing_ = std::move(stillClosing);
        // A connection whose first request's start came in takes its turn; one
        // that hung up before, or is past the handshake time-out, is dropped unanswered.
        std::deque<Waiting> stillPending;
        for (size_t i = 0; i < pending_.size(); ++i) {
            Waiting& p = pending_[i];
            const Intake intake = rc > 0 && fds[firstPending + i].revents ? readStart(p) : Intake::Partial;
            if (intake == Intake::Admit) {
                admit(std::move(p));
            } else if (intake == Intake::Gone || now - p.since > options_.handshakeTimeout) {
                ::close(p.fd);
            } else {
                stillPending.push_back(std::move(p));
            }
        }
        pending_ = std::move(stillPending);
        answerOutOfFiles();
        admitWaiting();
        if (acceptPaused_ || (rc > 0 && (fds[0].revents & POLLIN))) acceptPaused_ = !acceptNew();
    }
}

// Takes the connections queued on the listening socket. Until its first request's
// start is in, a connection takes neither a slot nor a place in the queue, so
// sockets that send a little and stop cannot push clients out; beyond the limit
// the oldest of them goes. False when none could be taken for want of room: the
// rest stay queued until room comes free.
bool QueryServer::acceptNew() {
    for (int n = 0; n < kAcceptsPerTurn; ++n) {
        while (static_cast<int>(pending_.size() + closing_.size()) >= options_.maxConnections)
            if (!makeRoom()) return false;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno != EMFILE && errno != ENFILE) return true;
            // Out of descriptors: a connection not yet admitted makes room; without
            // one, the spare descriptor takes the new connection to tell it so.
            if (makeRoom()) continue;
            if (!takeWithSpare()) return false;
        }
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        Waiting connection{fd, Clock::now(), {}};
        // A client usually sends its request at once: it need not wait for the next turn.
        switch (readStart(connection)) {
            case Intake::Admit: admit(std::move(connection)); break;
            case Intake::Gone: ::close(fd); break;
            case Intake::Partial: pending_.push_back(std::move(connection)); break;
        }
    }
    return true;
}

// Closes the connection not admitted that matters least: one already answered,
// else the oldest still sending its start, answered that the server is busy.
// One that came moments ago keeps its chance to send its start (a client sends
// it right after connecting, maybe in more than one write): false when there
// is no other.
bool QueryServer::makeRoom() {
    if (!closing_.empty()) {
        closing_.pop_front();
        return true;
    }
    if (pending_.empty() || Clock::now() - pending_.front().since < kStartGrace) return false;
    Waiting oldest = std::move(pending_.front());
    pending_.pop_front();
    // Unless its request's start came in meanwhile.
    if (readStart(oldest) == Intake::Admit) admit(std::move(oldest));
    else answerAndClose(oldest, busy());
    return true;
}

// With every descriptor taken, the spare one takes the next connection, which
// is told so once its start is in; false when the spare is in use or gone (the
// connections stay queued until a descriptor comes free).
bool QueryServer::takeWithSpare() {
    if (outOfFiles_ || spareFd_ < 0) return false;
    ::close(spareFd_);
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
        const bool none = errno == EAGAIN || errno == EWOULDBLOCK;
        spareFd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        return none;
    }
    spareFd_ = -1;
    outOfFiles_ = Waiting{fd, Clock::now(), {}};
    return true;
}

// The connection the spare descriptor took hears that the server is out of
// files once its start is in (or it hung up, or its moment passed); then the
// spare is made again.
void QueryServer::answerOutOfFiles() {
    if (!outOfFiles_) return;
    if (readStart(*outOfFiles_) == Intake::Partial && Clock::now() - outOfFiles_->since < kStartGrace) return;
    answerAndClose(*outOfFiles_, outOfFiles());
    outOfFiles_.reset();
    spareFd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

// Reads what a connection not yet admitted has sent, without waiting; admitted once
// its first request's start is in.
QueryServer::Intake QueryServer::readStart(Waiting& pending) const {
    constexpr size_t kEnough = kRequestStartHead + kScreenedBytes;
    const uint64_t maxBytes = largestRequest();
    bool gone = false;
    char chunk[4096];
    while (pending.start.size() < kEnough) {
        ssize_t n = ::recv(pending.fd, chunk, std::min(sizeof chunk, kEnough - pending.start.size()), 0);
        if (n > 0) {
            pending.start.append(chunk, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            gone = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
            break;
        }
    }
    pending.first = requestStart(pending.start, maxBytes);
    if (pending.first.continueExpected && !pending.continued) {
        // Its head has passed: the client may send its body (the short answer fits a fresh connection).
        [[maybe_unused]] auto n =
            ::send(pending.fd, kHttpContinue.data(), kHttpContinue.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        pending.continued = true;
    }
    // A client that sent its request and then shut its side is still answered.
    if (pending.first.start != RequestStart::Partial) return Intake::Admit;
    return gone ? Intake::Gone : Intake::Partial;
}

// A first request that its form refuses (an HTTP head past its limit or
// without a length, a size beyond any request's) or that its screened start
// refuses (a wrong secret above all) is answered here as serve() would answer
// it, so that no connection is admitted before its secret is checked.
bool QueryServer::refusedAtAdmission(Waiting& connection) {
    FirstRequest& first = connection.first;
    std::function<void(Socket&, Deadline)> answer;
    if (first.start == RequestStart::Refused && !first.httpStatus.empty()) {
        answer = [&](Socket& s, Deadline d) { sendHttpError(s, first.httpStatus, first.reason, d); };
    } else if (first.start == RequestStart::Refused && !first.reason.empty()) {
        answer = [&](Socket& s, Deadline d) { answerRefusal(s, IncomingMessage{}, refusal(first.reason), d); };
    } else if (first.start != RequestStart::Refused && first.screened) {
        std::optional<QueryResponse> refused = screen(first.screened->payload, first.length);
        if (!refused) return false;
        answer = [&, refused = std::move(*refused)](Socket& s, Deadline d) {
            answerRefusal(s, std::move(*first.screened), refused, d);
        };
    }
    Socket socket(std::exchange(connection.fd, -1));
    if (!answer) return true;  // neither format, or nothing to screen: closed unanswered
    try {
        // The short answer fits the fresh connection's send buffer: the accept thread does not wait.
        answer(socket, Clock::now() + std::chrono::milliseconds(200));
        ::shutdown(socket.fd(), SHUT_WR);
        if (options_.refusalSent) options_.refusalSent();
        // Refused by its form, a request's end is not known.
        const uint64_t read = connection.start.size();
        const uint64_t left = first.start == RequestStart::Refused ? UINT64_MAX : first.end > read ? first.end - read : 0;
        closing_.push_back({std::move(socket), Clock::now(), left, Clock::now()});
    } catch (const std::exception&) {
        // The client is gone or reads nothing: closed here.
    }
    return true;
}

void QueryServer::admit(Waiting connection) {
    if (refusedAtAdmission(connection)) return;
    {
        std::lock_guard lock(clientsMutex_);
        if (waiting_.empty() && static_cast<int>(clients_.size()) < options_.maxConnections) {
            startServing(std::move(connection));
            return;
        }
        connection.since = Clock::now();
        if (static_cast<int>(waiting_.size()) < options_.maxWaiting) {
            waiting_.push_back(std::move(connection));
            return;
        }
        // One still sending is answered once the rest is in, so the answer is not reset away.
        if (connection.first.start != RequestStart::Whole &&
            static_cast<int>(refusing_.size()) < options_.maxWaiting + refusalsBeyondQueue_) {
            refusing_.push_back(std::move(connection));
            return;
        }
    }
    // Even with every room full, an admitted connection hears why it goes.
    answerAndClose(connection, busy(), true);
}

void QueryServer::startServing(Waiting connection) {
    Client& c = clients_.emplace_back();
    c.fd = connection.fd;
    c.start = std::move(connection.start);
    ++connectionsOpen_;
    ++connectionsAdmitted_;
    c.thread = std::thread([this, client = &c] { serve(client); });
}

// Waiting connections take the slots that came free, oldest first; those that
// waited too long are told the server is busy.
void QueryServer::admitWaiting() {
    std::vector<Waiting> late;
    {
        std::lock_guard lock(clientsMutex_);
        while (!waiting_.empty() && static_cast<int>(clients_.size()) < options_.maxConnections) {
            startServing(std::move(waiting_.front()));
            waiting_.pop_front();
        }
        auto now = Clock::now();
        while (!waiting_.empty() && now - waiting_.front().since > options_.waitTimeout) {
            late.push_back(std::move(waiting_.front()));
            waiting_.pop_front();
        }
    }
    for (const auto& w : late) answerAndClose(w, busy(), true);
}

// Answers in the format of the request's start without waiting on the client, then closes.
void QueryServer::answerAndClose(const Waiting& connection, QueryResponse answer, bool dropRest) {
    Socket socket(connection.fd);
    IncomingMessage as;
    as.format = formatOfStart(connection.start);
    as.keepAlive = false;
    // What the client sent is read and dropped, so the close does not reset the answer away.
    const Dropped dropped = dropWhatCame(connection.fd);
    try {
        sendResponseMessage(socket, as, encodeWholeResponse(std::move(answer)), {},
                            Clock::now() + std::chrono::milliseconds(200));
        ::shutdown(connection.fd, SHUT_WR);
    } catch (const std::exception&) {
        return;
    }
    if (!dropRest || dropped.gone) return;
    // A client still sending its request goes on reading what comes after, then its answer.
    const FirstRequest& first = connection.first;
    const uint64_t read = connection.start.size() + dropped.bytes;
    const uint64_t left =
        first.start == RequestStart::Refused || first.start == RequestStart::Partial ? UINT64_MAX
        : first.end > read                                                          ? first.end - read
                                                                                    : 0;
    if (left > 0) closing_.push_back({std::move(socket), Clock::now(), left, Clock::now()});
}

bool QueryServer::takeRunningSlot(const ByteBudget::Gone& gone) const {
    constexpr auto kLookGone = std::chrono::milliseconds(200);
    const auto until = Clock::now() + options_.waitTimeout;
    for (auto now = Clock::now(); now < until; now = Clock::now()) {
        if (running_->try_acquire_for(std::min<Clock::duration>(until - now, kLookGone))) return true;
        if (gone()) return false;
    }
    return false;
}

QueryResponse QueryServer::tooManyBytesHeld() const {
    return refusal("The query server already holds as many bytes of requests as it may (" +
                   sizeText(heldBytes_->limit()) + " at once), and none came free within " +
                   std::to_string(options_.waitTimeout.count()) + " s; this request was not read; try again shortly");
}

QueryResponse QueryServer::outOfFiles() const {
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    return refusal("The query server has as many files open as its open-file limit (" +
                   std::to_string(files.rlim_cur) +
                   ") allows; try again shortly, or ask its administrator to raise the limit");
}

QueryResponse QueryServer::busy() const {
    return refusal("The query server is busy (" + counted(requestsRunning_, "request", "requests") + " running, " +
                   counted(connectionsOpen_, "connection", "connections") + " open); try again shortly");
}

uint64_t QueryServer::allowedBytes(QueryRequest::Kind kind) const {
    return kind == QueryRequest::Kind::Post ? postLimit() : options_.maxStatementBytes;
}

// The refusal a request gets from its first bytes and declared length alone, if any.
std::optional<QueryResponse> QueryServer::screen(std::string_view start, uint64_t length) const {
    try {
        RequestHead head = decodeRequestHead(start);
        if (auto refused = service_->refusal(head)) return refused;
        if (length > allowedBytes(head.kind))
            return refusal("Request too large (" + std::to_string(length) + " bytes; at most " +
                           std::to_string(allowedBytes(head.kind)) + ")");
    } catch (const std::exception& e) {
        return refusal(std::string("Malformed request: ") + e.what());
    }
    return std::nullopt;
}

uint64_t QueryServer::postLimit() const {
    // A post past what a spool keeps in memory waits in a scratch file, within the scratch bound.
    const uint64_t scratch = std::max<uint64_t>(options_.maxScratchBytes, PostSpool::kMemoryBytes);
    return options_.maxRequestBytes == 0 ? scratch : std::min(options_.maxRequestBytes, scratch);
}

uint64_t QueryServer::largestRequest() const { return std::max(postLimit(), options_.maxStatementBytes); }

// Reads the rest of a request whose start is in: a statement into memory, a
// post into a spool as it arrives. Damaged or malformed, it is still read to
// its end, so the requests behind it are served; one that cannot be kept is
// answered before its end.
QueryServer::Taken QueryServer::takeRequest(BufferedReader& in, IncomingMessage& msg, const RequestLimits& limits,
                                            const std::optional<QueryResponse>& noRoom, ByteLease& held,
                                            ByteLease& postScratch) const {
    Taken taken;
    const auto early = [&](QueryResponse answer, uint64_t left) {
        taken.early = std::move(answer);
        taken.left = left;
        return std::move(taken);
    };
    const auto answered = [&](std::string message) {
        taken.request.reset();
        taken.answer = answerOf(QueryResponse::Status::Failed, std::move(message));
        return std::move(taken);
    };
    if (!msg.refusal.empty()) return early(refusal(msg.refusal), msg.length);
    if (msg.payload.size() < std::min<uint64_t>(msg.length, kScreenedBytes))
        return early(noRoom.value_or(tooManyBytesHeld()), msg.length - msg.payload.size());
    RequestBody body(in, msg, limits.readTimeout);
    // One read whole in its start: its damage is told before the screen reads garbage.
    if (body.left() == 0 && !body.intact()) return answered(kDamaged);
    if (auto refused = screen(msg.payload, msg.length)) return early(std::move(*refused), body.left());
    taken.passed = true;
    const auto stalled = [&](const RequestStalled& e) {
        return early(refusal(e.what() + std::string("; nothing was done")), 0);
    };
    std::string malformed;
    try {
        if (decodeRequestHead(msg.payload).kind == QueryRequest::Kind::Post) {
            taken.request = takePost(body, msg, held, postScratch, taken.kept);
        } else {
            if (!body.readAll(limits.room)) return early(noRoom.value_or(tooManyBytesHeld()), body.left());
            if (body.intact()) taken.request = decodeRequest(msg.payload);
        }
    } catch (const RequestStalled& e) {
        return stalled(e);
    } catch (const ConnectionError&) {
        throw;  // the client is gone
    } catch (const IntakeNoRoom&) {
        return early(noRoom.value_or(tooManyBytesHeld()), body.left());
    } catch (const ChangeTooLarge& e) {
        return early(refusal(e.what()), body.left());
    } catch (const SpoolFull& e) {
        // The post's own file is gone: its room is the folder's free room now.
        return early(postFoundNoRoom(e, msg.length, scratchBytes_->held() - postScratch.held()), body.left());
    } catch (const std::exception& e) {
        malformed = std::string("Malformed request: ") + e.what();
    }
    if (!malformed.empty()) {
        // Malformed, or damaged in transfer: told once all of it came.
        try {
            body.skip();
        } catch (const RequestStalled& e) {
            return stalled(e);
        }
        return answered(body.intact() ? malformed : kDamaged);
    }
    if (!body.intact()) return answered(kDamaged);
    return taken;
}

// A post's changes go into a spool as they arrive, past its memory into a
// scratch file counted with the answers' under the scratch bound. The room
// its declared length may need there is taken whole before its body is read,
// while it holds nothing else but its start: posts that arrive together never
// each hold a part of the bound and wait for the rest, so one that fits the
// bound alone is saved in its turn. Its memory counts what it truly holds as
// its bytes arrive: its start, its spool's memory and the change not yet
// whole, never what a client only declared; once all of it came, the room its
// apply takes for its largest change. A change that must wait for room first
// gives back what it holds past that, so posts arriving together never each
// hold a part and wait for the rest; one that can never fit is refused at once.
QueryRequest QueryServer::takePost(RequestBody& body, const IncomingMessage& msg, ByteLease& held,
                                   ByteLease& postScratch, uint64_t& kept) const {
    constexpr size_t kPiece = size_t{1} << 20;
    if (msg.length > PostSpool::kMemoryBytes && !postScratch.hold(msg.length, Clock::now() + options_.waitTimeout))
        throw SpoolFull("The changes cannot be kept aside until they are saved: their scratch files may hold no more",
                        options_.scratchFolder, "its scratch file would pass the scratch bound", true);
    // What is in the file is the request's changes, within the room taken.
    auto spool = std::make_shared<PostSpool>(PostSpool::kMemoryBytes, PostSpool::Scratch{options_.scratchFolder, {}});
    const uint64_t start = msg.payload.capacity();
    const PostIntake* intake = nullptr;
    // What it holds in truth: its start, its spool's memory and heads, its buffer as it is.
    const auto spoolHeld = [&] { return spool->memoryHeld() + spool->headsHeld(); };
    const auto truly = [&] { return start + spoolHeld() + (intake ? intake->heldBytes() : 0); };
    // What its apply keeps beside its heads and the tables they name.
    const auto headsApply = [&] {
        return kApplyBytesPerHead * spool->tables().size() + kApplyBytesPerTable * spool->distinctTables();
    };
    // `more` beside that: a buffer's new room while the old one is still there.
    const auto room = [&](uint64_t more) {
        return held.holdWhole(truly() + more, Clock::now() + options_.waitTimeout, truly());
    };
    const uint64_t mostChange = largestPostChange();
    const auto fits = [&](uint64_t change) {
        if (change <= mostChange) return;
        throw ChangeTooLarge("A change of this post is " + sizeText(change) +
                             ": more than this query server can ever take in one change (" + sizeText(mostChange) +
                             " at most: applying a change takes up to " + std::to_string(kApplyCopies) +
                             " times its size, within the " + sizeText(heldBytes_->limit()) +
                             " it holds for requests at once); nothing was done");
    };
    // Heads that repeat the last table take nothing; the rest could pass what any post may hold.
    const auto headsFit = [&] {
        const uint64_t heads = spool->headsHeld() + headsApply();
        if (heads + kScreenedBytes + PostSpool::kMemoryBytes <= heldBytes_->limit()) return;
        throw ChangeTooLarge("This post names " + std::to_string(spool->tables().size()) +
                             " tables' heads in turn (a head for each run of changes to one table), which take " +
                             sizeText(heads) + " on this query server: more than it can ever hold for one post (" +
                             sizeText(heldBytes_->limit()) + " for requests at once); nothing was done. "
                             "Send each table's changes under one head");
    };
    if (!room(0)) throw IntakeNoRoom("no room for the post");
    PostIntake taking(msg.length, spool, room);
    intake = &taking;
    taking.take(msg.payload);
    fits(taking.comingBytes());
    size_t spoolMemory = spoolHeld();
    while (body.left() > 0) {
        taking.take(body.next(kPiece));
        fits(taking.comingBytes());
        // The spool's memory grows as it gathers changes and heads; its changes' goes once they are in its file.
        if (spoolHeld() != spoolMemory) {
            spoolMemory = spoolHeld();
            headsFit();
            if (!room(0)) throw IntakeNoRoom("no room for the post");
        }
    }
    QueryRequest request = taking.finish();
    intake = nullptr;
    fits(taking.largestChange());  // as made, a little more than its bytes
    // Its buffer is gone; its apply reads each change back and makes its values.
    headsFit();
    if (!room(kApplyCopies * taking.largestChange() + headsApply())) throw IntakeNoRoom("no room for the post's apply");
    kept = truly();
    return request;
}

bool QueryServer::takeRowRoom(ByteLease& held, ApplyRoom& room, uint64_t need,
                              const std::function<std::string(uint64_t most)>& neverFits, bool inTurn) const {
    if (need <= room.rows) return true;
    const uint64_t limit = heldBytes_->limit();
    const uint64_t beside = room.kept + room.apply;
    if (beside + need > limit) throw AccessError(neverFits(limit > beside ? limit - beside : 0));
    if (!held.tryHold(beside + need, limit, inTurn)) return false;
    room.rows = need;
    return true;
}

// Counted beside the room the post holds for its apply, up to the most any
// change took so far (of any of its tables: each table's apply has its own
// copy of this). Taken at once or not at all: an apply that waited here would
// hold its tables and its room while others wait for them.
std::function<void(uint64_t)> QueryServer::rowRoom(ByteLease& held, ApplyRoom& room) const {
    return [this, &held, &room](uint64_t need) {
        const auto neverFits = [&](uint64_t most) {
            return "A row this post changes takes " + sizeText(need) +
                   " in the engine beside the change (the values the row keeps, twice, and large values once more "
                   "for each index that holds them): more than this query server can take beside the post (" +
                   sizeText(most) + " at most, within the " + sizeText(heldBytes_->limit()) +
                   " it holds for requests at once); nothing was done";
        };
        if (takeRowRoom(held, room, need, neverFits)) return;
        room.wanted = need;
        throw AccessError("the room for a row of this post is waited for");  // never told: the post waits
    };
}

std::function<void(uint64_t)> QueryServer::readRoom(ByteLease& held, ApplyRoom& room) const {
    return [this, &held, &room](uint64_t need) {
        const auto neverFits = [&](uint64_t most) {
            return "A row this statement reads holds " + sizeText(need / kRowCopies) +
                   ": more than this query server can take (" + sizeText(most / kRowCopies) +
                   " at most: reading a row takes up to " + std::to_string(kRowCopies) + " times its values, within the " +
                   sizeText(heldBytes_->limit()) + " it holds for requests at once)";
        };
        // Under way, holding its tables: not refused for room kept for one that waits.
        if (takeRowRoom(held, room, need, neverFits, false)) return;
        throw AccessError("The query server is busy: the " + sizeText(need) +
                          " that reading a row of this statement takes are not free now (it holds " +
                          sizeText(heldBytes_->limit()) + " for requests at once); try again shortly");
    };
}

// Beside the answers' and posts' scratch files, under their bound, until its
// answer went; never waited for, since the apply holds its tables meanwhile.
std::shared_ptr<InsertedKeyFile> QueryServer::keyFileBeside(uint64_t spool) const {
    auto lease = std::make_shared<ByteLease>(*scratchBytes_, stopping_);
    return std::make_shared<InsertedKeyFile>(options_.scratchFolder, [this, lease, spool](uint64_t bytes) {
        // Its post holds its tables and is under way: not behind posts waiting for their scratch room.
        if (lease->tryHold(bytes, options_.maxScratchBytes, false)) return true;
        const std::string reason = "its key file would pass the scratch bound";
        if (spool + bytes <= options_.maxScratchBytes)
            throw SpoolFull(scratchBusy(options_.maxScratchBytes), options_.scratchFolder, reason, true);
        throw SpoolFull("This post's inserted keys need more scratch space than this query server may ever keep "
                        "aside: " + sizeText(bytes) + " so far for them beside " + sizeText(spool) +
                            " for its changes, of " + sizeText(options_.maxScratchBytes) +
                            " in all; nothing was done. Post fewer inserts at a time, or ask the server's "
                            "administrator to allow more (--max-scratch-mb)",
                        options_.scratchFolder, reason, false);
    });
}

QueryResponse QueryServer::rowRoomNotFree(uint64_t bytes) const {
    return refusal("The query server already holds as many bytes of requests as it may (" +
                   sizeText(heldBytes_->limit()) + " at once), and the " + sizeText(bytes) +
                   " that a row of this post takes in the engine did not come free within " +
                   std::to_string(options_.waitTimeout.count()) + " s; nothing was done; try again shortly");
}

uint64_t QueryServer::largestPostChange() const {
    const uint64_t beside = kScreenedBytes + PostSpool::kMemoryBytes;
    const uint64_t limit = heldBytes_->limit();
    return limit > beside ? (limit - beside) / kApplyCopies : 0;
}

// What a post whose scratch file found no room is told; the server's log gets why, with the folder.
// One longer than its folder could hold once every other scratch file of the server went (`others`
// of the scratch bound) is told so, not to try again.
QueryResponse QueryServer::postFoundNoRoom(const SpoolFull& e, uint64_t length, uint64_t others) const {
    if (options_.log)
        options_.log((e.busy() ? "a post was refused as busy: " : "a post found no room: ") + e.reason() +
                     " (scratch folder " + options_.scratchFolder.string() + ")");
    if (e.busy()) return refusal(scratchBusy(options_.maxScratchBytes));
    std::error_code ec;
    const std::filesystem::space_info room = std::filesystem::space(options_.scratchFolder, ec);
    if (!ec && length > room.available + others)
        return answerOf(QueryResponse::Status::Failed,
                        "The query server keeps a post's changes aside until they are saved, and this one's " +
                            sizeText(length) + " are more than the room its scratch folder has (" +
                            sizeText(room.available + others) +
                            "); nothing was changed. Send the changes in smaller posts, or ask the server's "
                            "administrator to give that folder more room");
    return answerOf(QueryResponse::Status::Failed,
                    "The query server has no room to keep this change aside now; nothing was changed. "
                    "Try again later, or ask its administrator");
}

void QueryServer::serve(Client* client) {
    Socket socket(client->fd);
    BufferedReader in(socket, std::move(client->start));
    bool authenticated = false;
    try {
        while (!stopping_) {
            // Until a request has passed the secret, the client gets seconds, not minutes.
            auto now = Clock::now();
            RequestLimits limits;
            limits.firstByte = authenticated ? now + options_.idleTimeout : now + options_.handshakeTimeout;
            limits.screened = authenticated ? Deadline::max() : limits.firstByte;
            limits.readTimeout = std::chrono::duration_cast<std::chrono::milliseconds>(options_.ioTimeout);
            limits.maxBytes = largestRequest();
            std::optional<QueryResponse> refused;
            // The request's room, given back once it is answered; a post's scratch
            // file's room likewise, once its spool (made after it) is gone.
            ByteLease held(*heldBytes_, stopping_);
            ByteLease postScratch(*scratchBytes_, stopping_);
            limits.room = [&](uint64_t bytes) {
                if (held.hold(bytes, Clock::now() + options_.waitTimeout)) return true;
                refused = tooManyBytesHeld();
                return false;
            };
            auto msg = receiveRequestStart(socket, in, limits);
            if (!msg) break;
            // A request whose client hung up leaves the queue for room at once.
            bool waitProbed = false;
            const auto gone = [&] { return goneWhileWaiting(socket, *msg, waitProbed); };
            held.watch(gone);
            postScratch.watch(gone);
            Taken taken = takeRequest(in, *msg, limits, refused, held, postScratch);
            if (taken.early) {
                // Refused before all of it was read: answered, and what the client still
                // sends of it is dropped while it sends, so it reads the answer, not a reset.
                if (msg->httpStatus.empty()) {
                    answerRefusal(socket, *msg, std::move(*taken.early), Clock::now() + options_.ioTimeout);
                } else {
                    sendHttpError(socket, msg->httpStatus, taken.early->message, Clock::now() + options_.ioTimeout);
                    ::shutdown(socket.fd(), SHUT_WR);
                }
                if (options_.refusalSent) options_.refusalSent();
                drainRefused(in, taken.left, Clock::now() + options_.ioTimeout);
                break;
            }
            authenticated = authenticated || taken.passed;
            if (!taken.request) {
                // Read whole but not to be run (damaged in transfer, malformed): the
                // connection stays in step, and the requests behind it are served.
                sendResponseMessage(socket, *msg, encodeWholeResponse(std::move(taken.answer)), {},
                                    Clock::now() + options_.ioTimeout);
                if (!msg->keepAlive) break;
                continue;
            }
            const bool isPost = taken.request->kind == QueryRequest::Kind::Post;
            QueryResponse response;
            // Rows go out while the statement reads on, as far as the client takes
            // them at once; the rest waits in the spool, so the statement (and the
            // database's lock it holds) never waits for the client.
            AnswerSpool spool(socket, *heldBytes_, spoolLimits_);
            bool reading = true;
            AnswerStream answer(socket, *msg, options_.ioTimeout,
                                [&](const std::vector<std::string_view>& run, Deadline deadline) {
                                    if (reading) return spool.send(run);
                                    for (auto part : run) socket.write(part, deadline);
                                });
            // An HTTP/1.0 client cannot take a chunked body: its rows wait, to go out
            // whole behind the answer's head.
            const bool whole = msg->format == StreamFormat::Http && msg->http10;
            // Pieces of the answer go from the statement's thread and from a post's beat.
            std::mutex sending;
            // Whether the client can no longer receive while its statement runs; its
            // sign of life is a piece of no rows, over HTTP/1.0 its answer's next byte.
            bool probed = false;
            auto abandoned = [&] {
                return clientGone(socket, probed, [&] {
                    if (whole) {
                        answerBegun(socket);
                        return;
                    }
                    const std::lock_guard send(sending);
                    answer.sendPiece({noRows()});
                });
            };
            uint64_t rowsKept = 0;
            auto pieces = [&](RowStore& rows) {
                if (whole) {
                    spool.keep(rows.pieces());
                    rowsKept += rows.size();
                    return;
                }
                const std::string head = encodeRowPieceHead(rows);
                std::vector<std::string_view> payload{head};
                for (auto part : rows.pieces()) payload.push_back(part);
                const std::lock_guard send(sending);
                answer.sendPiece(payload);
            };
            // A running slot, waited for while the client is there; given back while a post waits for room.
            bool running = takeRunningSlot(gone);
            const auto leaveSlot = [&] {
                if (!running) return;
                running = false;
                --requestsRunning_;
                running_->release();
            };
            if (!running) {
                response = busy();
            } else {
                ++requestsRunning_;
                try {
                    // A long post shows its client it is at work: a piece of no rows now and
                    // then, so a client that waits for progress waits as long as it takes.
                    std::optional<PostBeat> beat;
                    if (isPost && !whole) beat.emplace(sending, [&] { answer.sendPiece({noRows()}); });
                    ApplyRoom room{taken.kept, held.held() - taken.kept};
                    for (;;) {
                        response = service_->handle(*taken.request, abandoned, pieces,
                                                    isPost ? rowRoom(held, room) : readRoom(held, room),
                                                    [&] { return keyFileBeside(postScratch.held()); });
                        if (room.wanted == 0) break;
                        // Its apply gave back its tables; it gives back its slot and its room past
                        // what it truly holds, waits for the whole of what it needs, and is applied
                        // again from its start: no post waits holding a part of the bound or a table.
                        leaveSlot();
                        held.watch(abandoned);
                        if (!held.holdWhole(room.kept + room.apply + room.wanted,
                                            Clock::now() + options_.waitTimeout, room.kept)) {
                            response = rowRoomNotFree(room.wanted);
                            break;
                        }
                        room.rows = std::exchange(room.wanted, 0);
                        if (!(running = takeRunningSlot(abandoned))) {
                            response = busy();
                            break;
                        }
                        ++requestsRunning_;
                    }
                    // Failed with its descriptors given back and still too few free: it could not
                    // open its folder or tables for want of them.
                    if (response.status == QueryResponse::Status::Failed && !descriptorsAtHand(socket.fd()))
                        response = outOfFiles();
                } catch (const std::exception& e) {
                    response = refusal(std::string("Malformed request: ") + e.what());
                }
                taken.request.reset();  // a post's spool and its scratch file go
                postScratch.release();
                keepLastRows(response, spool, pieces);
                if (response.status != QueryResponse::Status::Ok && spool.failure()) {
                    // The answer found no room: said as the server's own, not the statement's.
                    const AnswerSpool::Failure& why = *spool.failure();
                    response = answerOf(why.busy ? QueryResponse::Status::Refused : QueryResponse::Status::Failed,
                                        why.message);
                    if (options_.log)
                        options_.log((why.busy ? "an answer was refused as busy: " : "an answer failed: ") +
                                     why.reason + " (scratch folder " + options_.scratchFolder.string() + ")");
                }
                if (response.status != QueryResponse::Status::Ok) {
                    // The rows of a failed statement that are not on their way are not sent.
                    spool.dropUnbegun();
                    rowsKept = 0;
                }
                ++requestsRun_;
                leaveSlot();
            }
            reading = false;
            EncodedResponse out;
            try {
                out = encodeResponse(response, rowsKept, whole ? spool.waiting() : 0);
            } catch (const KeysNotKept& e) {
                // A saved post whose keys cannot be read back is told saved, and why they do not come.
                response.insertedKeyFile.reset();
                response.insertedKeys.clear();
                response.message = savedWithoutKeys(e.reason() + ", in the query server", response.message);
                out = encodeResponse(response, rowsKept, whole ? spool.waiting() : 0);
            }
            // Only the answer's own bytes stay held while it goes: a client that reads
            // its answer and at once sends again finds the rest free.
            uint64_t answering = out.head.size() + out.tail.size();
            for (auto part : out.rows) answering += part.size();
            held.hold(std::min(held.held(), answering), {});
            if (whole && spool.waiting() > 0) {
                uint64_t length = out.head.size() + spool.waiting();
                for (auto part : out.rows) length += part.size();
                socket.write(httpAnswerHead(*msg, length) + out.head, Clock::now() + options_.ioTimeout);
                spool.flush(options_.ioTimeout);
                for (auto part : out.rows) socket.write(part, Clock::now() + options_.ioTimeout);
            } else {
                spool.flush(options_.ioTimeout);
                if (out.keys)
                    answer.finish([&](const auto& sink) { writeResponse(out, sink); });
                else
                    answer.finish(out.head, out.rows);
            }
            if (!msg->keepAlive) break;
        }
    } catch (const std::exception&) {
        // The client went away or sent garbage: only its own connection ends.
    }
    closeAnswered(socket, stopping_, options_.ioTimeout);
    {
        // The fd is closed by the socket; stop() must not shut it down afterwards.
        std::lock_guard lock(clientsMutex_);
        client->done = true;
        --connectionsOpen_;
    }
}

}  // namespace sql
