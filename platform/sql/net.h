#pragma once
// Stream sockets with deadlines, and the two stream formats of the TCP
// transport: "STANDARD" (a length-framed binary message with an optional
// checksum) and "HTTP" (the same message as the body of an HTTP POST).

#include <chrono>
#include <cstdint>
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
    // False at a clean end of stream before the first byte.
    bool waitForData(Deadline deadline);
    void readExact(char* out, size_t n, Deadline deadline);
    std::string readExact(size_t n, Deadline deadline);
    // One line without its CR LF; throws when longer than maxLength.
    std::string readLine(size_t maxLength, Deadline deadline);
    std::string_view peek(size_t n, Deadline deadline);
    bool hasBuffered() const { return pos_ < buffer_.size(); }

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
// Throws ConnectionError on a malformed or corrupted answer.
std::string receiveResponseMessage(BufferedReader& in, StreamFormat format, bool verify, Deadline deadline);

// --- server side
struct IncomingMessage {
    StreamFormat format = StreamFormat::Standard;
    std::string payload;
    bool checksum = false;  // answer with one
    bool keepAlive = true;
};
// Nullopt when the client closed the connection between requests. Throws on
// a malformed request (after answering an HTTP one with an error status).
std::optional<IncomingMessage> receiveRequestMessage(Socket& socket, BufferedReader& in, Deadline firstByte,
                                                     std::chrono::milliseconds readTimeout, uint64_t maxBytes);
void sendResponseMessage(Socket& socket, const IncomingMessage& request, std::string_view head,
                         const std::vector<std::string_view>& rows, Deadline deadline);

}  // namespace sql
