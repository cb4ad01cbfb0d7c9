#pragma once
// Stream sockets with deadlines, and the two stream formats of the TCP
// transport: "STANDARD" (a length-framed binary message with an optional
// checksum) and "HTTP" (the same message as the body of an HTTP POST).

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
    // Reads what is there (at most n bytes); 0 at the end of the stream.
    size_t readSome(char* out, size_t n, Deadline deadline);
    // An idle connection the peer has not closed and that holds no stray bytes.
    bool idleAndOpen() const;
    void shutdownBoth();
    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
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
// The same for a payload too large to hold at once (a spooled post): `write`
// hands it to its sink in pieces, the same bytes each time it is called (once
// to measure it, once to send it).
using PayloadWriter = std::function<void(const std::function<void(std::string_view)>& sink)>;
void sendRequestMessage(Socket& socket, StreamFormat format, const HttpTarget& target, const PayloadWriter& write,
                        bool checksum, Deadline deadline);
// Pieces of rows a server sends ahead of its answer, each given to the
// handler as its payload came (without one, a piece is a malformed answer).
using PieceHandler = std::function<void(std::string payload)>;
// The answer; throws ConnectionError on a malformed or corrupted one.
std::string receiveResponseMessage(BufferedReader& in, StreamFormat format, bool verify, Deadline deadline,
                                   const PieceHandler& onPiece = {});

// --- server side
struct IncomingMessage {
    StreamFormat format = StreamFormat::Standard;
    std::string payload;
    bool checksum = false;  // answer with one
    bool keepAlive = true;
    bool http10 = false;    // an HTTP/1.0 client: no chunked answer
    bool complete = true;   // false: the screen stopped the read; payload holds the start only
    uint64_t length = 0;    // the body's length as declared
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
    std::chrono::milliseconds readTimeout;   // for the start, and for the rest once screened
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

// An HTTP error answer with the reason as its text; the connection is to close.
void sendHttpError(Socket& socket, std::string_view status, std::string_view reason, Deadline deadline);

// Nullopt when the client closed the connection between requests. Throws on
// a malformed request (after answering an HTTP one with an error status).
// The payload grows as its bytes arrive, never ahead of them, each growth
// first allowed by limits.room (false: complete is false, as for the screen).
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
