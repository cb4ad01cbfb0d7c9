#pragma once
// Stream sockets with deadlines, and the two stream formats of the TCP
// transport: "STANDARD" (a length-framed binary message with an optional
// checksum) and "HTTP" (the same message as the body of an HTTP POST).

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sql/errors.h"

namespace sql {

using Deadline = std::chrono::steady_clock::time_point;

class Socket {
public:
    Socket() = default;
    explicit Socket(int fd);
    ~Socket();
    Socket(Socket&& other) noexcept;
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // One attempt; throws ConnectionError saying why (refused, unreachable,
    // unknown host) or TimeoutError.
    static Socket connectTo(const std::string& host, uint16_t port, Deadline deadline);

    // Writes every byte; throws ConnectionError when the peer is gone,
    // TimeoutError when it stops reading.
    void write(std::string_view bytes, Deadline deadline);
    // Sends, without waiting, as much of `bytes` as the socket takes at
    // once, ahead of the writes whose first bytes they are (a sign of life
    // that is an answer's own start): write() then passes over them. Throws
    // ConnectionError when the peer is gone. No writer of its own
    // (AnswerSpool) follows it before write() has.
    void sendAhead(std::string_view bytes);
    // What went ahead and no write has passed over yet.
    const std::string& ahead() const { return ahead_; }
    // The same, stopping as soon as the peer has something to say (it
    // answered before all of the bytes went, or hung up): false then.
    bool writeUnlessAnswered(std::string_view bytes, Deadline deadline);
    // Reads what is there (at most n bytes); 0 at the end of the stream.
    size_t readSome(char* out, size_t n, Deadline deadline);
    // An idle connection the peer has not closed and that holds no stray bytes.
    bool idleAndOpen() const;
    void shutdownBoth();
    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
    std::string ahead_;  // sent ahead of the writes that carry them
};

class BufferedReader {
public:
    explicit BufferedReader(Socket& socket) : socket_(socket) {}
    // Starts with bytes already read from the socket.
    BufferedReader(Socket& socket, std::string buffered) : socket_(socket), buffer_(std::move(buffered)) {}
    // False at a clean end of stream before the first byte.
    bool waitForData(Deadline deadline);
    void readExact(char* out, size_t n, Deadline deadline);
    std::string readExact(size_t n, Deadline deadline);
    // One line without its CR LF; throws when longer than maxLength. `consumed`
    // takes the bytes it spanned, line end included.
    std::string readLine(size_t maxLength, Deadline deadline, size_t* consumed = nullptr);
    std::string_view peek(size_t n, Deadline deadline);
    // What is there, at most n bytes (waiting for the first); throws at the end of the stream.
    std::string_view takeSome(size_t n, Deadline deadline);
    bool hasBuffered() const { return pos_ < buffer_.size(); }
    // The bytes its buffer holds room for.
    size_t heldBytes() const { return buffer_.capacity(); }

private:
    bool fill(Deadline deadline);
    Socket& socket_;
    std::string buffer_;
    size_t pos_ = 0;
};

enum class StreamFormat { Standard, Http };
// "STANDARD" or "HTTP" (any case); throws SqlError for anything else.
StreamFormat parseStreamFormat(std::string_view text);

struct HttpTarget {
    std::string host;  // for the Host header
    uint16_t port = 80;
    std::string path = "/";
};
// "http://host[:port][/path]"; throws SqlError for other schemes or a bad address.
HttpTarget parseHttpUrl(std::string_view url);

// --- client side
void sendRequestMessage(Socket& socket, StreamFormat format, const HttpTarget& target, std::string_view payload,
                        bool checksum, Deadline deadline);
// A payload too large to hold at once (a post): `write` hands it to its sink
// in pieces, the same bytes each time it is called.
using PayloadWriter = std::function<void(const std::function<void(std::string_view)>& sink)>;
// A request's message made ready before its connection is opened: a server
// drops a connection whose request has not begun within its handshake time,
// however long the client takes to make the rest. Made here, `write` runs
// once to take the length and checksum its head needs and keep its first
// kKeptBytes; sending, those go at once and `write` runs again for the rest
// (a payload no longer than that runs once in all). `write` must outlive it.
class OutgoingRequest {
public:
    static constexpr size_t kKeptBytes = 65536;
    OutgoingRequest(StreamFormat format, const HttpTarget& target, PayloadWriter write, bool checksum);
    // Each piece within `deadline`.
    void send(Socket& socket, Deadline deadline) const;
    // As a client sends: each piece must go within `progress` of the one
    // before (however long all of it takes), and the sending stops as soon as
    // the server has something to say: false then (it refused the request
    // before all of it came, or hung up), its answer to be read.
    bool send(Socket& socket, std::chrono::milliseconds progress) const;

private:
    bool send(Socket& socket, const std::function<Deadline()>& nextDeadline, bool listen) const;
    PayloadWriter write_;
    std::string start_;  // the head and the payload's first bytes
    uint64_t size_ = 0;  // the payload's
    size_t kept_ = 0;    // of it in start_
};
// Tests only: run before each pass of an OutgoingRequest's writer over its
// payload, as a client on a busy processor makes it slowly. Empty: none.
void setRequestMakingSeam(std::function<void()> seam);
// Takes the pieces of rows a server sends ahead of its answer (without one,
// a piece is a malformed answer): each piece's payload is read into the room
// it gives, then handed over once it came whole and checked.
class PieceReceiver {
public:
    virtual ~PieceReceiver() = default;
    // Where the next piece's n bytes go.
    virtual char* room(uint64_t n) = 0;
    // They are there; throws on a malformed piece.
    virtual void take(uint64_t n) = 0;
};
// The answer; throws ConnectionError on a malformed or corrupted one, and on
// an HTTP error status, saying the server's reason. With `progress`, each
// piece that comes gives the rest that long at least (a server at work).
// With `into`, the answer is written there a piece at a time, checked whole
// before this returns (nothing is returned); AnswerNotKept when `into` cannot
// take it.
// An answer read whole (the connection stays in step) that its file could not
// take: its first bytes, which hold its status and message, and why.
class AnswerNotKept : public ConnectionError {
public:
    AnswerNotKept(std::string reason, std::string start)
        : ConnectionError("The answer could not be kept: " + reason), reason_(std::move(reason)),
          start_(std::move(start)) {}
    const std::string& reason() const { return reason_; }
    const std::string& start() const { return start_; }

private:
    std::string reason_, start_;
};
std::string receiveResponseMessage(BufferedReader& in, StreamFormat format, bool verify, Deadline deadline,
                                   PieceReceiver* pieces = nullptr,
                                   std::chrono::milliseconds progress = std::chrono::milliseconds(0),
                                   std::FILE* into = nullptr);

// --- server side
struct IncomingMessage {
    StreamFormat format = StreamFormat::Standard;
    std::string payload;
    bool checksum = false;  // answer with one
    bool keepAlive = true;
    bool http10 = false;    // an HTTP/1.0 client: no chunked answer
    bool complete = true;   // false: the screen stopped the read; payload holds the start only
    uint64_t length = 0;    // the body's length as declared
    uint32_t declaredCrc = 0;  // STANDARD with a checksum: what the frame's head says its body sums to
    bool corrupted = false;    // read whole, its body does not sum to its checksum
    // Refused by its form before any of its body was read (a length past
    // limits.maxBytes): why, and in HTTP the status that says so.
    std::string refusal;
    std::string httpStatus;
};

// Looks at the first bytes of a request (all of it when short) and its
// declared length before the rest is read; false stops the read.
using RequestScreen = std::function<bool(std::string_view start, uint64_t length)>;

// Asked before a request's payload comes to hold `bytes` in all (its buffers'
// real room, both while it moves to a larger one); false stops the read.
using PayloadRoom = std::function<bool(uint64_t bytes)>;

struct RequestLimits {
    Deadline firstByte;                      // until the request starts
    Deadline screened;                       // until the screen has seen the start (at most readTimeout
                                             // after the first byte)
    // For the start; for the rest, the time within which each stretch of it
    // must come (see RequestBody): progress, not the whole body.
    std::chrono::milliseconds readTimeout;
    uint64_t maxBytes;                       // no request is longer
    PayloadRoom room = {};                   // none: the payload grows freely
};

// How many bytes of a request the screen sees at most.
inline constexpr size_t kScreenedBytes = 4096;
// The longest HTTP request head (up to and with its empty line); a longer
// one is answered "431 Request Header Fields Too Large".
inline constexpr size_t kRequestStartHead = 16384;

// How much of its first request a connection's first bytes hold. Screened:
// the format mark, declared size and the bytes the screen sees (all of the
// body when shorter). Whole: all of the request. Refused: its form alone
// refuses it (neither format, a size beyond maxBytes, an HTTP head that is
// malformed, too long or without a length). Never needs more than
// kRequestStartHead + kScreenedBytes bytes to pass Partial.
enum class RequestStart { Partial, Screened, Whole, Refused };
struct FirstRequest {
    RequestStart start = RequestStart::Partial;
    // Once its head and the bytes the screen sees are in (its size within
    // maxBytes): the request as receiveRequestMessage would give it to the
    // screen, payload holding those bytes, and its declared length.
    std::optional<IncomingMessage> screened;
    uint64_t length = 0;
    // Once its head is in: where the request ends in the connection's bytes.
    uint64_t end = 0;
    // An HTTP head asking "Expect: 100-continue" is in and passed, its body not begun.
    bool continueExpected = false;
    // When refused: how receiveRequestMessage answers it (nothing for bytes of neither format).
    StreamFormat format = StreamFormat::Standard;
    std::string httpStatus;  // HTTP: "431 Request Header Fields Too Large" and the like
    std::string reason;      // what is wrong, for the answer's text
};
FirstRequest requestStart(std::string_view bytes, uint64_t maxBytes);
// The format a request's first bytes are in as far as they tell: HTTP once
// they begin with a letter that does not start a frame, else STANDARD.
StreamFormat formatOfStart(std::string_view bytes);

// What a client whose head asks "Expect: 100-continue" hears before it sends its body.
inline constexpr std::string_view kHttpContinue = "HTTP/1.1 100 Continue\r\n\r\n";
// How every HTTP answer of the server begins, whatever it says.
inline constexpr std::string_view kHttpAnswerStart = "HTTP/1.1 ";

// An HTTP error answer with the reason as its text; the connection is to close.
void sendHttpError(Socket& socket, std::string_view status, std::string_view reason, Deadline deadline);

// A request's head and the bytes the screen sees (its first kScreenedBytes,
// all of a shorter one) in `payload`, `complete` when that is all of it; the
// rest is read through a RequestBody. Nullopt when the client closed the
// connection between requests. A request longer than limits.maxBytes comes
// back with its `refusal`, nothing of its body read. Throws on a malformed
// head (after answering an HTTP one with an error status). The payload's
// room is first allowed by limits.room (false: complete is false).
std::optional<IncomingMessage> receiveRequestStart(Socket& socket, BufferedReader& in, const RequestLimits& limits);

// The rest of a request's body, after the start receiveRequestStart read. It
// must keep coming, however long all of it takes: each stretch of
// kProgressBytes (or what is left) within `progress` of the one before, so a
// slow client that keeps sending is never cut off and one that stops is. Its
// checksum, when it has one, is taken as its bytes pass.
class RequestBody {
public:
    static constexpr uint64_t kProgressBytes = 65536;
    RequestBody(BufferedReader& in, IncomingMessage& msg, std::chrono::milliseconds progress);
    uint64_t left() const { return msg_.length - read_; }
    // What has come of the rest, at most n bytes (waiting for the first of
    // them). Throws RequestStalled when too little came in time,
    // ConnectionError when the client hung up.
    std::string_view next(size_t n);
    // All of the rest onto the message's payload, its room growing as the
    // bytes arrive, each growth first allowed by `room`; false when it was
    // not (the rest then still to read).
    bool readAll(const PayloadRoom& room);
    // Reads and drops the rest.
    void skip();
    // Once all of it is read: whether it sums to its checksum (true without one).
    bool intact() const;

private:
    BufferedReader& in_;
    IncomingMessage& msg_;
    std::chrono::milliseconds progress_;
    uint64_t read_;
    uint32_t crc_;
    std::chrono::steady_clock::time_point stretchSince_;
    uint64_t stretchLeft_;  // still to come within this stretch
};

// A request whose bytes stopped coming (too few within a stretch's time).
class RequestStalled : public TimeoutError {
public:
    using TimeoutError::TimeoutError;
};

// The request whole: its start, the screen's look at it, and the rest (unless
// the screen or limits.room stopped the read: complete is false), `corrupted`
// set when its checksum does not match.
std::optional<IncomingMessage> receiveRequestMessage(Socket& socket, BufferedReader& in, const RequestLimits& limits,
                                                     const RequestScreen& screen);
void sendResponseMessage(Socket& socket, const IncomingMessage& request, std::string_view head,
                         const std::vector<std::string_view>& rows, Deadline deadline);

// The HTTP head of an answer sent whole, `length` bytes long.
std::string httpAnswerHead(const IncomingMessage& request, uint64_t length);

// An answer sent while its rows are still being read: pieces of rows, each
// framed (and checked) on its own, then the answer itself. In the HTTP format
// the frames travel in a chunked body. With no piece sent, the answer goes
// as one message.
class AnswerStream {
public:
    // Where the frames go, each as one run of bytes (the HTTP head and the
    // body's end with the frame next to them).
    using Output = std::function<void(const std::vector<std::string_view>& run, Deadline deadline)>;
    // Without `out`, frames are written to the socket.
    AnswerStream(Socket& socket, const IncomingMessage& request, std::chrono::milliseconds ioTimeout, Output out = {})
        : socket_(socket), request_(request), ioTimeout_(ioTimeout), out_(std::move(out)) {}
    // One piece; its payload is the bytes given, back to back.
    void sendPiece(const std::vector<std::string_view>& payload);
    void finish(std::string_view head, const std::vector<std::string_view>& rows);
    // An answer too large to hold (a spooled post's inserted keys): `payload`
    // is written twice, once to measure it, once to send it.
    void finish(const PayloadWriter& payload);
    bool started() const { return started_; }

private:
    void sendFrame(uint32_t flags, const std::vector<std::string_view>& payload, Deadline deadline,
                   std::string before = {}, std::string_view after = {});
    void write(const std::vector<std::string_view>& run, Deadline deadline);
    Socket& socket_;
    const IncomingMessage& request_;
    std::chrono::milliseconds ioTimeout_;
    Output out_;
    bool started_ = false;
};

}  // namespace sql
