#include "platform/sql/net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/core/heartbeat.h"
#include "platform/core/temporary_folder.h"
#include "platform/core/text.h"
#include "platform/sql/errors.h"

namespace sql {
namespace {

constexpr char kMagic[4] = {'K', 'M', 'Q', '1'};
constexpr size_t kFrameHeader = 20;  // magic, flags, length (8), checksum
constexpr uint32_t kChecksumFlag = 1;
constexpr uint32_t kPieceFlag = 2;  // a piece of rows: the answer follows in a later frame
constexpr uint64_t kMaxAnswer = uint64_t{16} << 30;
constexpr size_t kAnswerHead = 65536;  // the longest HTTP answer head taken

// A line longer than it may be.
class LineTooLong : public ConnectionError {
public:
    using ConnectionError::ConnectionError;
};
// An HTTP request head past kRequestStartHead.
class HeadTooLong : public ConnectionError {
public:
    using ConnectionError::ConnectionError;
};

int remainingMs(Deadline deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return 0;
    return left.count() > INT32_MAX ? INT32_MAX : static_cast<int>(left.count());
}

// Waits until the socket is ready; what it is ready for (0 when the deadline
// passed). Where the thread keeps a window alive, the wait is cut into short slices.
short waitFor(int fd, short events, Deadline deadline) {
    constexpr int kSliceMs = 20;
    for (;;) {
        pollfd p{fd, events, 0};
        const int left = remainingMs(deadline);
        const bool sliced = core::hasHeartbeat() && left > kSliceMs;
        int rc = ::poll(&p, 1, sliced ? kSliceMs : left);
        if (rc > 0) return p.revents;
        if (rc == 0 && sliced) {
            core::heartbeatNow();
            continue;
        }
        if (rc == 0) return 0;
        if (errno != EINTR) throw ConnectionError(std::string("Network error: ") + std::strerror(errno));
    }
}

void put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void put64(std::string& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
uint64_t getLE(const char* p, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
    return v;
}

// `crc` taken on over `part` (zlib takes at most 4 GB a call).
uLong crcOn(uLong crc, std::string_view part) {
    while (!part.empty()) {
        const uInt n = part.size() > (1u << 30) ? (1u << 30) : static_cast<uInt>(part.size());
        crc = crc32(crc, reinterpret_cast<const Bytef*>(part.data()), n);
        part.remove_prefix(n);
    }
    return crc;
}

uint32_t crcOf(std::string_view a, const std::vector<std::string_view>& more = {}) {
    uLong crc = crcOn(crc32(0L, Z_NULL, 0), a);
    for (std::string_view part : more) crc = crcOn(crc, part);
    return static_cast<uint32_t>(crc);
}

std::string frameHeader(uint64_t length, bool checksum, uint32_t crc, uint32_t flags = 0) {
    std::string h(kMagic, 4);
    put32(h, flags | (checksum ? kChecksumFlag : 0));
    put64(h, length);
    put32(h, checksum ? crc : 0);
    return h;
}

struct HttpHead {
    std::string firstLine;
    std::optional<uint64_t> contentLength;
    std::string transferEncoding;  // every Transfer-Encoding line's codings, lower case
    bool chunked = false;
    bool close = false;
    bool keepAlive = false;
    bool expectContinue = false;  // "Expect: 100-continue": the client waits to be asked for its body
};

// An HTTP token (a field name, a method): letters, digits and a few marks, no
// spaces; a space before a header's colon makes its name no token.
bool isToken(std::string_view s) {
    constexpr std::string_view kMarks = "!#$%&'*+-.^_`|~";
    return !s.empty() && std::all_of(s.begin(), s.end(), [&](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || kMarks.find(c) != std::string_view::npos;
    });
}

// A length as HTTP writes it: decimal digits only (no sign, no list).
std::optional<uint64_t> decimalLength(std::string_view s) {
    uint64_t v = 0;
    if (s.empty() || s.size() > 19) return std::nullopt;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    return v;
}

// One header line (without its CR LF) into the head; throws ConnectionError when
// malformed. A repeated Content-Length is taken only with the same value: a
// proxy in front could frame the body by either.
void addHeaderLine(HttpHead& head, std::string_view line) {
    size_t colon = line.find(':');
    if (colon == std::string::npos || !isToken(line.substr(0, colon)))
        throw ConnectionError("Malformed HTTP header line (not a field name and a colon)");
    const std::string_view rawValue = line.substr(colon + 1);
    if (std::any_of(rawValue.begin(), rawValue.end(), [](char c) {
            return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f;
        }))
        throw ConnectionError("Malformed HTTP header line (a control character in its value)");
    std::string name = core::toLower(line.substr(0, colon));
    std::string value = core::trimmed(rawValue);
    if (name == "content-length") {
        const std::optional<uint64_t> length = decimalLength(value);
        if (!length) throw ConnectionError("Malformed HTTP Content-Length");
        if (head.contentLength && *head.contentLength != *length)
            throw ConnectionError("Two different HTTP Content-Length values");
        head.contentLength = length;
    } else if (name == "transfer-encoding") {
        head.transferEncoding += (head.transferEncoding.empty() ? "" : ", ") + core::toLower(value);
        head.chunked = head.transferEncoding.find("chunked") != std::string::npos;
    } else if (name == "expect") {
        head.expectContinue = core::equalsNoCase(value, "100-continue");
    } else if (name == "connection") {
        std::string v = core::toLower(value);
        head.close = v.find("close") != std::string::npos;
        head.keepAlive = v.find("keep-alive") != std::string::npos;
    }
}

// Whether the client keeps the connection, and can take a chunked answer.
void takeConnection(IncomingMessage& msg, const HttpHead& head) {
    msg.http10 = head.firstLine.find("HTTP/1.0") != std::string::npos;
    msg.keepAlive = msg.http10 ? head.keepAlive : !head.close;
}

std::string headTooLong(size_t maxBytes) {
    return "The HTTP head is longer than " + std::to_string(maxBytes) +
           " bytes (its lines and the empty line ending it)";
}

// A head of at most maxBytes, its line ends and empty line included.
HttpHead readHttpHead(BufferedReader& in, Deadline deadline, size_t maxBytes) {
    HttpHead head;
    size_t used = 0;
    auto nextLine = [&] {
        size_t consumed = 0;
        try {
            std::string line = in.readLine(maxBytes - used, deadline, &consumed);
            used += consumed;
            if (used > maxBytes) throw HeadTooLong(headTooLong(maxBytes));
            return line;
        } catch (const LineTooLong&) {
            throw HeadTooLong(headTooLong(maxBytes));
        }
    };
    head.firstLine = nextLine();
    for (;;) {
        std::string line = nextLine();
        if (line.empty()) break;
        addHeaderLine(head, line);
    }
    return head;
}

// The body of a chunked HTTP answer read as one stream of bytes.
class ChunkedBody {
public:
    ChunkedBody(BufferedReader& in, uint64_t maxBytes) : in_(in), maxBytes_(maxBytes) {}

    void readExact(char* out, size_t n, Deadline deadline) {
        while (n > 0) {
            if (left_ == 0) nextChunk(deadline);
            if (ended_) throw ConnectionError("The HTTP answer ended early");
            const auto take = static_cast<size_t>(std::min<uint64_t>(n, left_));
            in_.readExact(out, take, deadline);
            out += take;
            n -= take;
            left_ -= take;
            if (left_ == 0) in_.readLine(2, deadline);  // the CR LF closing the chunk
        }
    }

    // Everything up to the end of the body.
    std::string rest(Deadline deadline) {
        std::string body;
        for (;;) {
            if (left_ == 0) nextChunk(deadline);
            if (ended_) return body;
            const size_t at = body.size();
            body.resize(at + static_cast<size_t>(left_));
            readExact(body.data() + at, body.size() - at, deadline);
        }
    }

    // After the last expected byte: the closing chunk must follow.
    void finish(Deadline deadline) {
        if (left_ == 0 && !ended_) nextChunk(deadline);
        if (!ended_) throw ConnectionError("Malformed HTTP answer (bytes after the answer)");
    }

private:
    void nextChunk(Deadline deadline) {
        std::string line = in_.readLine(1024, deadline);
        uint64_t size = 0;
        size_t i = 0;
        for (; i < line.size() && std::isxdigit(static_cast<unsigned char>(line[i])); ++i) {
            if (size > (maxBytes_ >> 4)) throw ConnectionError("HTTP answer too large");
            char c = static_cast<char>(std::tolower(static_cast<unsigned char>(line[i])));
            size = size * 16 + static_cast<uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
        }
        if (i == 0) throw ConnectionError("Malformed HTTP chunk");
        if (size == 0) {
            ended_ = true;
            while (!in_.readLine(8192, deadline).empty()) {
            }
            return;
        }
        total_ += size;
        if (total_ > maxBytes_) throw ConnectionError("HTTP answer too large");
        left_ = size;
    }

    BufferedReader& in_;
    uint64_t maxBytes_;
    uint64_t left_ = 0;
    uint64_t total_ = 0;
    bool ended_ = false;
};

// Answers a malformed request; the caller then drops the connection.
void answerHttpError(Socket& socket, std::string_view status, std::string_view reason) {
    try {
        sendHttpError(socket, status, reason, std::chrono::steady_clock::now() + std::chrono::seconds(5));
    } catch (const SqlError&) {
    }
}

}  // namespace

void sendHttpError(Socket& socket, std::string_view status, std::string_view reason, Deadline deadline) {
    const std::string text = std::string(reason) + "\n";
    socket.write(std::string(kHttpAnswerStart) + std::string(status) + "\r\nContent-Type: text/plain\r\nContent-Length: " +
                     std::to_string(text.size()) + "\r\nConnection: close\r\n\r\n" + text,
                 deadline);
}

// --- Socket

Socket::Socket(int fd) : fd_(fd) {}
Socket::~Socket() {
    if (fd_ >= 0) ::close(fd_);
}
Socket::Socket(Socket&& other) noexcept : fd_(other.fd_), ahead_(std::move(other.ahead_)) { other.fd_ = -1; }
Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
        ahead_ = std::move(other.ahead_);
    }
    return *this;
}

Socket Socket::connectTo(const std::string& host, uint16_t port, Deadline deadline) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    std::string service = std::to_string(port);
    int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    if (rc != 0) throw ConnectionError("Unknown host '" + host + "': " + gai_strerror(rc));
    std::string lastError = "no address";
    for (addrinfo* a = list; a; a = a->ai_next) {
        Socket s(::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
        if (!s.valid()) continue;
        int one = 1;
        ::setsockopt(s.fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (::connect(s.fd_, a->ai_addr, a->ai_addrlen) != 0) {
            if (errno != EINPROGRESS) {
                lastError = std::strerror(errno);
                continue;
            }
            if (!waitFor(s.fd_, POLLOUT, deadline)) {
                ::freeaddrinfo(list);
                throw TimeoutError("Connecting to " + host + ":" + service + " timed out");
            }
            int err = 0;
            socklen_t len = sizeof err;
            ::getsockopt(s.fd_, SOL_SOCKET, SO_ERROR, &err, &len);
            if (err != 0) {
                lastError = std::strerror(err);
                continue;
            }
        }
        ::freeaddrinfo(list);
        return s;
    }
    ::freeaddrinfo(list);
    throw ConnectionError("Cannot connect to " + host + ":" + service + ": " + lastError);
}

void Socket::write(std::string_view bytes, Deadline deadline) {
    if (!ahead_.empty()) {
        const size_t n = std::min(ahead_.size(), bytes.size());
        if (bytes.substr(0, n) != std::string_view(ahead_).substr(0, n))
            throw SqlError("An answer began otherwise than the bytes sent ahead of it");
        ahead_.erase(0, n);
        bytes.remove_prefix(n);
    }
    while (!bytes.empty()) {
        ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n > 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(fd_, POLLOUT, deadline)) throw TimeoutError("Sending timed out");
            continue;
        }
        throw ConnectionError(std::string("Connection lost while sending: ") + std::strerror(errno));
    }
}

void Socket::sendAhead(std::string_view bytes) {
    ssize_t n;
    while ((n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT)) < 0 && errno == EINTR) {
    }
    if (n > 0) ahead_.append(bytes.substr(0, static_cast<size_t>(n)));
    else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
        throw ConnectionError(std::string("Connection lost while sending: ") + std::strerror(errno));
}

bool Socket::writeUnlessAnswered(std::string_view bytes, Deadline deadline) {
    while (!bytes.empty()) {
        // The peer has said something (an answer, or its end) before all went: it
        // refused the request, and what is left is no use to it.
        pollfd heard{fd_, POLLIN, 0};
        if (::poll(&heard, 1, 0) > 0) return false;
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const short ready = waitFor(fd_, POLLOUT | POLLIN, deadline);
            if (ready == 0) throw TimeoutError("Sending timed out");
            if (ready & POLLIN) return false;
            continue;
        }
        const int err = errno;
        // Gone after answering: the answer may wait to be read.
        pollfd left{fd_, POLLIN, 0};
        if (::poll(&left, 1, 0) > 0) return false;
        throw ConnectionError(std::string("Connection lost while sending: ") + std::strerror(err));
    }
    return true;
}

size_t Socket::readSome(char* out, size_t n, Deadline deadline) {
    for (;;) {
        ssize_t got = ::recv(fd_, out, n, 0);
        if (got >= 0) return static_cast<size_t>(got);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!waitFor(fd_, POLLIN, deadline)) throw TimeoutError("No answer in time");
            continue;
        }
        throw ConnectionError(std::string("Connection lost: ") + std::strerror(errno));
    }
}

bool Socket::idleAndOpen() const {
    if (fd_ < 0) return false;
    pollfd p{fd_, POLLIN, 0};
    int rc = ::poll(&p, 1, 0);
    return rc == 0;  // readable would mean a hang-up or stray bytes
}

void Socket::shutdownBoth() {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

// --- BufferedReader

bool BufferedReader::fill(Deadline deadline) {
    // Small enough that an idle connection's thread keeps little of its stack.
    char chunk[16384];
    // What was read goes before more comes, so a connection that sends request
    // after request holds what it has not read yet, not all it ever sent. The
    // rest moves only once the front it drops is as long, and at least a
    // chunk: no more bytes move than were dropped, so the cost stays linear.
    if (pos_ == buffer_.size()) {
        buffer_.clear();
        pos_ = 0;
    } else if (pos_ >= sizeof chunk && pos_ >= buffer_.size() - pos_) {
        buffer_.erase(0, pos_);
        pos_ = 0;
    }
    size_t n = socket_.readSome(chunk, sizeof chunk, deadline);
    if (n == 0) return false;
    buffer_.append(chunk, n);
    return true;
}

bool BufferedReader::waitForData(Deadline deadline) { return hasBuffered() || fill(deadline); }

void BufferedReader::readExact(char* out, size_t n, Deadline deadline) {
    while (n > 0) {
        if (!hasBuffered()) {
            // Large reads go straight into the target.
            if (n >= 65536) {
                size_t got = socket_.readSome(out, n, deadline);
                if (got == 0) throw ConnectionError("Connection closed by the peer");
                out += got;
                n -= got;
                continue;
            }
            if (!fill(deadline)) throw ConnectionError("Connection closed by the peer");
        }
        size_t take = std::min(n, buffer_.size() - pos_);
        std::memcpy(out, buffer_.data() + pos_, take);
        pos_ += take;
        out += take;
        n -= take;
    }
}

std::string BufferedReader::readExact(size_t n, Deadline deadline) {
    std::string s(n, '\0');
    readExact(s.data(), n, deadline);
    return s;
}

std::string BufferedReader::readLine(size_t maxLength, Deadline deadline, size_t* consumed) {
    for (;;) {
        size_t nl = buffer_.find('\n', pos_);
        if (nl != std::string::npos) {
            std::string line = buffer_.substr(pos_, nl - pos_);
            if (consumed) *consumed = nl + 1 - pos_;
            pos_ = nl + 1;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.size() > maxLength) throw LineTooLong("Line too long");
            return line;
        }
        if (buffer_.size() - pos_ > maxLength + 2) throw LineTooLong("Line too long");
        if (!fill(deadline)) throw ConnectionError("Connection closed by the peer");
    }
}

std::string_view BufferedReader::takeSome(size_t n, Deadline deadline) {
    if (!hasBuffered() && !fill(deadline)) throw ConnectionError("Connection closed by the peer");
    const size_t take = std::min(n, buffer_.size() - pos_);
    std::string_view some(buffer_.data() + pos_, take);
    pos_ += take;
    return some;
}

std::string_view BufferedReader::peek(size_t n, Deadline deadline) {
    while (buffer_.size() - pos_ < n)
        if (!fill(deadline)) throw ConnectionError("Connection closed by the peer");
    return std::string_view(buffer_).substr(pos_, n);
}

// --- formats

StreamFormat parseStreamFormat(std::string_view text) {
    if (core::equalsNoCase(core::trimmed(text), "STANDARD")) return StreamFormat::Standard;
    if (core::equalsNoCase(core::trimmed(text), "HTTP")) return StreamFormat::Http;
    throw SqlError("Unknown stream format '" + std::string(text) + "' (STANDARD or HTTP)");
}

HttpTarget parseHttpUrl(std::string_view url) {
    std::string text = core::trimmed(url);
    std::string_view s = text;
    size_t scheme = s.find("://");
    if (scheme != std::string_view::npos) {
        if (!core::equalsNoCase(s.substr(0, scheme), "http"))
            throw SqlError("Only http:// addresses can be posted to ('" + text + "')");
        s.remove_prefix(scheme + 3);
    }
    HttpTarget t;
    size_t slash = s.find('/');
    std::string_view hostPort = s.substr(0, slash);
    if (slash != std::string_view::npos) t.path = std::string(s.substr(slash));
    size_t colon = hostPort.rfind(':');
    if (colon != std::string_view::npos) {
        int64_t port;
        if (!core::parseInt(hostPort.substr(colon + 1), port) || port < 1 || port > 65535)
            throw SqlError("Bad port in address '" + text + "'");
        t.port = static_cast<uint16_t>(port);
        hostPort = hostPort.substr(0, colon);
    }
    if (hostPort.empty()) throw SqlError("No host in address '" + text + "'");
    t.host = std::string(hostPort);
    return t;
}

namespace {

std::function<void()>& makingSeam() {
    static std::function<void()> seam;
    return seam;
}

void passOver(const PayloadWriter& write, const std::function<void(std::string_view)>& sink) {
    if (makingSeam()) makingSeam()();
    write(sink);
}

}  // namespace

void setRequestMakingSeam(std::function<void()> seam) { makingSeam() = std::move(seam); }

OutgoingRequest::OutgoingRequest(StreamFormat format, const HttpTarget& target, PayloadWriter write, bool checksum)
    : write_(std::move(write)) {
    const bool summed = checksum && format != StreamFormat::Http;
    uLong crc = crc32(0L, Z_NULL, 0);
    std::string first;
    passOver(write_, [&](std::string_view piece) {
        size_ += piece.size();
        if (first.size() < kKeptBytes) first.append(piece.substr(0, kKeptBytes - first.size()));
        if (summed) crc = crcOn(crc, piece);
    });
    if (format == StreamFormat::Http)
        start_ = "POST " + target.path + " HTTP/1.1\r\nHost: " + target.host + ":" + std::to_string(target.port) +
                 "\r\nContent-Type: application/octet-stream\r\nContent-Length: " + std::to_string(size_) +
                 "\r\nConnection: keep-alive\r\n\r\n";
    else
        start_ = frameHeader(size_, checksum, static_cast<uint32_t>(crc));
    kept_ = first.size();
    start_ += first;
}

// Each piece goes before the deadline `nextDeadline` gives for it. Listening,
// the sending stops once the server has something to say before all went (false).
bool OutgoingRequest::send(Socket& socket, const std::function<Deadline()>& nextDeadline, bool listen) const {
    const auto send = [&](std::string_view bytes) {
        if (listen) return socket.writeUnlessAnswered(bytes, nextDeadline());
        socket.write(bytes, nextDeadline());
        return true;
    };
    if (!send(start_)) return false;
    if (kept_ == size_) return true;
    // Stops the writer, which need not make the rest of its request.
    struct Heard {};
    uint64_t made = 0;
    try {
        passOver(write_, [&](std::string_view piece) {
            const uint64_t at = made;
            made += piece.size();
            if (made > size_) throw ConnectionError("The request changed while it was sent");
            if (made <= kept_) return;
            if (at < kept_) piece.remove_prefix(static_cast<size_t>(kept_ - at));
            if (!send(piece)) throw Heard{};
        });
    } catch (const Heard&) {
        return false;
    }
    if (made != size_) throw ConnectionError("The request changed while it was sent");
    return true;
}

void OutgoingRequest::send(Socket& socket, Deadline deadline) const {
    send(socket, [deadline] { return deadline; }, false);
}

bool OutgoingRequest::send(Socket& socket, std::chrono::milliseconds progress) const {
    return send(socket, [progress] { return std::chrono::steady_clock::now() + progress; }, true);
}

void sendRequestMessage(Socket& socket, StreamFormat format, const HttpTarget& target, std::string_view payload,
                        bool checksum, Deadline deadline) {
    OutgoingRequest(format, target, [payload](const auto& sink) { sink(payload); }, checksum).send(socket, deadline);
}

namespace {

constexpr uint64_t kStretch = uint64_t{1} << 20;

// n bytes read into `out` a stretch at a time, the checksum `sum` (when
// asked for) taken while a stretch is still in the cache instead of in a
// second pass.
template <class Source>
void readChecked(Source& in, char* out, uint64_t n, Deadline deadline, uLong* sum) {
    for (uint64_t done = 0; done < n;) {
        const auto take = static_cast<size_t>(std::min<uint64_t>(n - done, kStretch));
        in.readExact(out + done, take, deadline);
        if (sum) *sum = crc32(*sum, reinterpret_cast<const Bytef*>(out + done), static_cast<uInt>(take));
        done += take;
    }
}

// An answer's n bytes, each stretch read into place as it arrives: nothing is
// cleared ahead of the bytes.
template <class Source>
std::string readAnswer(Source& in, uint64_t n, Deadline deadline, uint32_t* crc = nullptr) {
    std::string out;
    out.reserve(static_cast<size_t>(n));
    uLong sum = crc32(0L, Z_NULL, 0);
    while (out.size() < n) {
        const size_t at = out.size();
        out.resize(at + static_cast<size_t>(std::min<uint64_t>(n - at, kStretch)));
        readChecked(in, out.data() + at, out.size() - at, deadline, crc ? &sum : nullptr);
    }
    if (crc) *crc = static_cast<uint32_t>(sum);
    return out;
}

std::string notKeptReason(int err) {
    return "the temporary folder " + core::temporaryFolder().path.string() + " cannot take it (" +
           std::strerror(err) + ")";
}

// The same written to `into`, a piece at a time. When `into` cannot take it,
// the rest is still read (the connection stays in step) and AnswerNotKept
// thrown with its first piece.
template <class Source>
void readAnswerInto(std::FILE* into, Source& in, uint64_t n, Deadline deadline, uint32_t* crc, bool checked,
                    uint32_t expected) {
    constexpr size_t kPiece = size_t{64} << 10;
    std::string piece(kPiece, '\0');
    std::string start;
    int failed = 0;
    uLong sum = crc32(0L, Z_NULL, 0);
    for (uint64_t done = 0; done < n;) {
        const auto take = static_cast<size_t>(std::min<uint64_t>(n - done, kPiece));
        in.readExact(piece.data(), take, deadline);
        if (crc) sum = crc32(sum, reinterpret_cast<const Bytef*>(piece.data()), static_cast<uInt>(take));
        if (done == 0) start.assign(piece, 0, take);
        if (!failed && std::fwrite(piece.data(), 1, take, into) != take) failed = errno ? errno : EIO;
        done += take;
    }
    if (!failed && std::fflush(into) != 0) failed = errno ? errno : EIO;
    if (crc) *crc = static_cast<uint32_t>(sum);
    if (checked && *crc != expected) throw ConnectionError("The answer was corrupted in transfer (checksum mismatch)");
    if (failed) throw AnswerNotKept(notKeptReason(failed), std::move(start));
}

// Frames up to the answer's own: pieces of rows go to `pieces`. The first
// frame's magic may have been read already (to tell frames from a bare answer).
template <class Source>
std::string readFrames(Source& in, bool verify, Deadline& deadline, PieceReceiver* pieces, bool magicRead,
                       std::chrono::milliseconds progress, std::FILE* into) {
    uint64_t total = 0;
    for (;;) {
        char h[kFrameHeader];
        if (magicRead) {
            std::memcpy(h, kMagic, 4);
            in.readExact(h + 4, kFrameHeader - 4, deadline);
            magicRead = false;
        } else {
            in.readExact(h, kFrameHeader, deadline);
        }
        if (std::memcmp(h, kMagic, 4) != 0) throw ConnectionError("Malformed answer (not a query service)");
        const auto flags = static_cast<uint32_t>(getLE(h + 4, 4));
        const uint64_t length = getLE(h + 8, 8);
        const auto crc = static_cast<uint32_t>(getLE(h + 16, 4));
        total += length;
        if (length > kMaxAnswer || total > kMaxAnswer) throw ConnectionError("Answer too large");
        const bool checked = verify && (flags & kChecksumFlag);
        uint32_t received = 0;
        if (into && !(flags & kPieceFlag)) {
            readAnswerInto(into, in, length, deadline, checked ? &received : nullptr, checked, crc);
            return {};
        }
        const auto corrupted = [] { return ConnectionError("The answer was corrupted in transfer (checksum mismatch)"); };
        if (!(flags & kPieceFlag)) {
            std::string payload = readAnswer(in, length, deadline, checked ? &received : nullptr);
            if (checked && received != crc) throw corrupted();
            return payload;
        }
        if (!pieces) throw ConnectionError("Malformed answer (rows where none were expected)");
        // Read where the rows are kept: no copy, and no fresh memory for every piece.
        uLong sum = crc32(0L, Z_NULL, 0);
        readChecked(in, pieces->room(length), length, deadline, checked ? &sum : nullptr);
        if (checked && static_cast<uint32_t>(sum) != crc) throw corrupted();
        pieces->take(length);
        deadline = std::max(deadline, std::chrono::steady_clock::now() + progress);
    }
}

// The text of an HTTP error answer (the server's reason), when it is short.
std::string errorText(BufferedReader& in, const HttpHead& head, Deadline deadline) {
    constexpr uint64_t kMostText = 65536;
    if (head.chunked || !head.contentLength || *head.contentLength > kMostText) return {};
    try {
        return core::trimmed(in.readExact(static_cast<size_t>(*head.contentLength), deadline));
    } catch (const SqlError&) {
        return {};
    }
}

}  // namespace

std::string receiveResponseMessage(BufferedReader& in, StreamFormat format, bool verify, Deadline deadline,
                                   PieceReceiver* pieces, std::chrono::milliseconds progress, std::FILE* into) {
    if (format == StreamFormat::Standard) return readFrames(in, verify, deadline, pieces, false, progress, into);
    HttpHead head = readHttpHead(in, deadline, kAnswerHead);
    // Interim answers ("100 Continue") may come before the answer itself.
    while (head.firstLine.rfind("HTTP/1.1 1", 0) == 0) head = readHttpHead(in, deadline, kAnswerHead);
    if (head.firstLine.rfind("HTTP/1.", 0) != 0) throw ConnectionError("Malformed HTTP answer");
    std::string status = head.firstLine.substr(std::min<size_t>(9, head.firstLine.size()));
    if (status.rfind("200", 0) != 0) {
        const std::string text = errorText(in, head, deadline);
        if (text.empty()) throw ConnectionError("HTTP answer " + status);
        throw ConnectionError("The query server refused the request (HTTP " + status + "): " + text);
    }
    if (!head.chunked) {
        if (!head.contentLength) throw ConnectionError("HTTP answer without Content-Length");
        if (*head.contentLength > kMaxAnswer) throw ConnectionError("HTTP answer too large");
        if (!into) return readAnswer(in, *head.contentLength, deadline);
        readAnswerInto(into, in, *head.contentLength, deadline, nullptr, false, 0);
        return {};
    }
    // A chunked body holds the frames of an answer sent as its rows came, or a bare answer.
    ChunkedBody body(in, kMaxAnswer);
    char start[4];
    body.readExact(start, sizeof start, deadline);
    if (std::memcmp(start, kMagic, 4) != 0) {
        std::string answer = std::string(start, sizeof start) + body.rest(deadline);
        if (!into) return answer;
        if (std::fwrite(answer.data(), 1, answer.size(), into) != answer.size() || std::fflush(into) != 0) {
            const int err = errno ? errno : EIO;
            throw AnswerNotKept(notKeptReason(err), std::move(answer));
        }
        return {};
    }
    std::string answer = readFrames(body, verify, deadline, pieces, true, progress, into);
    body.finish(deadline);
    return answer;
}

namespace {

// Reads n more bytes onto the end of `out`, each piece from `take` (at most
// the bytes asked). Its room grows as they arrive (by doubling, never past the
// last byte), each growth first allowed by `room`, which is told what the
// buffers then hold (the old and the new one while the bytes move across, then
// the new one as the library made it); false when it was not. A client that
// declares much and sends little costs what it sent.
template <class Take>
bool readGrowing(std::string& out, uint64_t n, const PayloadRoom& room, Take&& take) {
    constexpr size_t kFirstRoom = 16384;
    const uint64_t end = out.size() + n;
    while (out.size() < end) {
        if (out.size() == out.capacity()) {
            const uint64_t wanted = std::min<uint64_t>(end, std::max(out.capacity() * 2, out.size() + kFirstRoom));
            if (room && !room(out.capacity() + wanted)) return false;
            {
                std::string grown;
                grown.reserve(static_cast<size_t>(wanted));
                if (room && grown.capacity() > wanted && !room(out.capacity() + grown.capacity())) return false;
                grown.append(out);
                out.swap(grown);
            }  // the old buffer goes
            if (room) room(out.capacity());  // less than before: always allowed
        }
        const auto free = static_cast<size_t>(std::min<uint64_t>(end - out.size(), out.capacity() - out.size()));
        out.append(take(free));
    }
    return true;
}

constexpr const char* kHttpNotPost = "405 Method Not Allowed";
constexpr const char* kHttpMalformed = "400 Bad Request";
constexpr const char* kHttpNoLength = "411 Length Required";
constexpr const char* kHttpTooLarge = "413 Payload Too Large";
constexpr const char* kHttpHeadTooLong = "431 Request Header Fields Too Large";

std::string tooLarge(uint64_t length, uint64_t maxBytes) {
    return "Request too large (" + std::to_string(length) + " bytes; at most " + std::to_string(maxBytes) + ")";
}
const char* const kNotPost = "The query server takes only POST requests and its own frames";
const char* const kNoLength = "An HTTP request to the query server needs a Content-Length (no chunked body)";

struct HttpRefusal {
    const char* status;
    const char* reason;
};

// A body is framed by its Content-Length alone. A chunked one needs a length
// instead, as one without any; a transfer coding the server does not decode
// is refused, never framed by a length beside it, which a proxy in front
// could read otherwise.
std::optional<HttpRefusal> refusedFraming(const HttpHead& head) {
    if (head.chunked || (!head.contentLength && head.transferEncoding.empty()))
        return HttpRefusal{kHttpNoLength, kNoLength};
    if (!head.transferEncoding.empty())
        return HttpRefusal{kHttpMalformed,
                           "An HTTP request to the query server may have no Transfer-Encoding (its body is framed "
                           "by its Content-Length alone)"};
    return std::nullopt;
}

// What a request line other than "POST <path> HTTP/1.<digit>" is answered.
std::optional<HttpRefusal> refusedRequestLine(std::string_view line) {
    constexpr const char* kMalformedLine = "Malformed HTTP request line (POST, a path and HTTP/1.x)";
    const size_t methodEnd = line.find(' ');
    const std::string_view method = line.substr(0, methodEnd);
    if (!isToken(method)) return HttpRefusal{kHttpMalformed, kMalformedLine};
    if (method != "POST") return HttpRefusal{kHttpNotPost, kNotPost};
    const std::string_view rest = methodEnd == std::string_view::npos ? std::string_view() : line.substr(methodEnd + 1);
    const size_t pathEnd = rest.find(' ');
    const std::string_view path = rest.substr(0, pathEnd);
    const std::string_view version = pathEnd == std::string_view::npos ? std::string_view() : rest.substr(pathEnd + 1);
    const bool pathOk = !path.empty() && std::none_of(path.begin(), path.end(), [](char c) {
        return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f;
    });
    const bool versionOk = version.size() == 8 && version.substr(0, 7) == "HTTP/1." &&
                           std::isdigit(static_cast<unsigned char>(version[7]));
    if (pathOk && versionOk) return std::nullopt;
    return HttpRefusal{kHttpMalformed, kMalformedLine};
}

}  // namespace

StreamFormat formatOfStart(std::string_view bytes) {
    const std::string_view mark(kMagic, 4);
    const bool frame = bytes.substr(0, mark.size()) == mark.substr(0, std::min(bytes.size(), mark.size()));
    return !frame && std::isalpha(static_cast<unsigned char>(bytes[0])) ? StreamFormat::Http : StreamFormat::Standard;
}

FirstRequest requestStart(std::string_view bytes, uint64_t maxBytes) {
    using enum RequestStart;
    FirstRequest first;
    IncomingMessage msg;
    auto refused = [&](const char* httpStatus, std::string reason) {
        first.start = Refused;
        first.format = msg.format;
        if (msg.format == StreamFormat::Http) first.httpStatus = httpStatus;
        first.reason = std::move(reason);
        return first;
    };
    auto bodyFrom = [&](size_t at, uint64_t length) {
        if (length > maxBytes) return refused(kHttpTooLarge, tooLarge(length, maxBytes));
        first.end = at + length;
        const uint64_t in = bytes.size() - at;
        const uint64_t screened = std::min<uint64_t>(length, kScreenedBytes);
        first.start = in >= length ? Whole : in >= screened ? Screened : Partial;
        if (in < screened) return first;
        msg.payload = bytes.substr(at, screened);
        msg.complete = screened == length;
        first.screened = std::move(msg);
        first.length = length;
        return first;
    };
    if (bytes.size() < 4) return first;
    if (bytes.substr(0, 4) == std::string_view(kMagic, 4)) {
        if (bytes.size() < kFrameHeader) return first;
        msg.checksum = getLE(bytes.data() + 4, 4) & kChecksumFlag;
        return bodyFrom(kFrameHeader, getLE(bytes.data() + 8, 8));
    }
    // Bytes of neither format are dropped unanswered; other HTTP methods hear 405.
    if (!std::isalpha(static_cast<unsigned char>(bytes[0]))) return refused("", "");
    msg.format = StreamFormat::Http;
    if (bytes.substr(0, 4) != "POST") return refused(kHttpNotPost, kNotPost);
    // The head's lines as the server reads them (LF or CR LF), up to the empty one,
    // all within kRequestStartHead bytes.
    const std::string_view within = bytes.substr(0, kRequestStartHead);
    HttpHead head;
    for (size_t at = 0, end; (end = within.find('\n', at)) != std::string_view::npos; at = end + 1) {
        std::string_view line = within.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (at == 0) {
            if (auto refusal = refusedRequestLine(line)) return refused(refusal->status, refusal->reason);
            head.firstLine = line;
        } else if (line.empty()) {
            if (auto refusal = refusedFraming(head)) return refused(refusal->status, refusal->reason);
            takeConnection(msg, head);
            bodyFrom(end + 1, *head.contentLength);
            first.continueExpected = head.expectContinue && first.start == Partial && end + 1 == bytes.size();
            return first;
        } else {
            try {
                addHeaderLine(head, line);
            } catch (const ConnectionError& e) {
                return refused(kHttpMalformed, e.what());
            }
        }
    }
    if (bytes.size() >= kRequestStartHead) return refused(kHttpHeadTooLong, headTooLong(kRequestStartHead));
    return first;
}

std::optional<IncomingMessage> receiveRequestStart(Socket& socket, BufferedReader& in, const RequestLimits& limits) {
    if (!in.waitForData(limits.firstByte)) return std::nullopt;
    Deadline deadline = std::min(limits.screened, std::chrono::steady_clock::now() + limits.readTimeout);
    IncomingMessage msg;
    // The body's start, once the head has passed; a length past the limit is
    // refused with none of its body read, so the caller can answer and drop the rest.
    const auto screenedStart = [&](uint64_t length) {
        msg.length = length;
        if (length > limits.maxBytes) {
            msg.refusal = tooLarge(length, limits.maxBytes);
            if (msg.format == StreamFormat::Http) msg.httpStatus = kHttpTooLarge;
            msg.complete = false;
            return;
        }
        const uint64_t first = std::min<uint64_t>(length, kScreenedBytes);
        const bool room =
            readGrowing(msg.payload, first, limits.room, [&](size_t n) { return in.takeSome(n, deadline); });
        msg.complete = room && first == length;
    };
    std::string_view start = in.peek(4, deadline);
    if (start == std::string_view(kMagic, 4)) {
        char h[kFrameHeader];
        in.readExact(h, kFrameHeader, deadline);
        msg.checksum = getLE(h + 4, 4) & kChecksumFlag;
        msg.declaredCrc = static_cast<uint32_t>(getLE(h + 16, 4));
        screenedStart(getLE(h + 8, 8));
        return msg;
    }
    if (start != "POST") {
        if (std::isalpha(static_cast<unsigned char>(start[0]))) answerHttpError(socket, kHttpNotPost, kNotPost);
        throw ConnectionError("Not a query request");
    }
    msg.format = StreamFormat::Http;
    HttpHead head;
    try {
        head = readHttpHead(in, deadline, kRequestStartHead);
    } catch (const HeadTooLong& e) {
        answerHttpError(socket, kHttpHeadTooLong, e.what());
        throw;
    } catch (const ConnectionError& e) {
        answerHttpError(socket, kHttpMalformed, e.what());
        throw;
    }
    if (auto refusal = refusedRequestLine(head.firstLine)) {
        answerHttpError(socket, refusal->status, refusal->reason);
        throw ConnectionError(refusal->reason);
    }
    if (auto refusal = refusedFraming(head)) {
        answerHttpError(socket, refusal->status, refusal->reason);
        throw ConnectionError(refusal->reason);
    }
    takeConnection(msg, head);
    // Asked for once the head has passed; a client that sent its body anyway is not asked.
    const uint64_t length = *head.contentLength;
    if (length <= limits.maxBytes && head.expectContinue && length > 0 && !in.hasBuffered())
        socket.write(kHttpContinue, deadline);
    screenedStart(length);
    return msg;
}

RequestBody::RequestBody(BufferedReader& in, IncomingMessage& msg, std::chrono::milliseconds progress)
    : in_(in),
      msg_(msg),
      progress_(progress),
      read_(msg.refusal.empty() ? msg.payload.size() : 0),
      crc_(crcOf(msg.payload)),
      stretchSince_(std::chrono::steady_clock::now()),
      stretchLeft_(std::min(kProgressBytes, msg.length - read_)) {}

std::string_view RequestBody::next(size_t n) {
    if (left() == 0 || n == 0) return {};
    std::string_view some;
    const auto cameOf = [&] { return std::to_string(read_) + " of its " + std::to_string(msg_.length) + " bytes came"; };
    try {
        // A client that shut its sending side before the end waits for its answer: told as one that stalls.
        if (!in_.waitForData(stretchSince_ + progress_))
            throw RequestStalled("The request stopped coming: " + cameOf() + ", then its client ended its sending");
        some = in_.takeSome(static_cast<size_t>(std::min<uint64_t>(n, left())), stretchSince_ + progress_);
    } catch (const RequestStalled&) {
        throw;
    } catch (const TimeoutError&) {
        throw RequestStalled("The request stopped coming: " + cameOf() + ", and fewer than " +
                             std::to_string(kProgressBytes >> 10) + " KB more in " +
                             core::formatNumber(static_cast<double>(progress_.count()) / 1000.0) + " s");
    }
    read_ += some.size();
    if (msg_.checksum && msg_.format == StreamFormat::Standard)
        crc_ = static_cast<uint32_t>(
            crc32(crc_, reinterpret_cast<const Bytef*>(some.data()), static_cast<uInt>(some.size())));
    // Each stretch that came in time gives the next one its own time.
    stretchLeft_ -= std::min<uint64_t>(stretchLeft_, some.size());
    if (stretchLeft_ == 0) {
        stretchSince_ = std::chrono::steady_clock::now();
        stretchLeft_ = std::min(kProgressBytes, left());
    }
    return some;
}

bool RequestBody::readAll(const PayloadRoom& room) {
    return readGrowing(msg_.payload, left(), room, [&](size_t n) { return next(n); });
}

void RequestBody::skip() {
    while (left() > 0) next(static_cast<size_t>(std::min<uint64_t>(left(), 65536)));
}

bool RequestBody::intact() const {
    return !msg_.checksum || msg_.format != StreamFormat::Standard || left() > 0 || crc_ == msg_.declaredCrc;
}

std::optional<IncomingMessage> receiveRequestMessage(Socket& socket, BufferedReader& in, const RequestLimits& limits,
                                                     const RequestScreen& screen) {
    std::optional<IncomingMessage> msg = receiveRequestStart(socket, in, limits);
    // Refused by its length, or its start not read for want of room.
    if (!msg || !msg->refusal.empty() || msg->payload.size() < std::min<uint64_t>(msg->length, kScreenedBytes))
        return msg;
    if (screen && !screen(msg->payload, msg->length)) {
        msg->complete = false;
        return msg;
    }
    RequestBody body(in, *msg, limits.readTimeout);
    msg->complete = body.readAll(limits.room);
    msg->corrupted = msg->complete && !body.intact();
    return msg;
}

std::string httpAnswerHead(const IncomingMessage& request, uint64_t length) {
    return std::string(kHttpAnswerStart) + "200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " + std::to_string(length) +
           (request.keepAlive ? "\r\nConnection: keep-alive" : "\r\nConnection: close") + "\r\n\r\n";
}

void sendResponseMessage(Socket& socket, const IncomingMessage& request, std::string_view head,
                         const std::vector<std::string_view>& rows, Deadline deadline) {
    uint64_t length = head.size();
    for (auto piece : rows) length += piece.size();
    std::string prefix = request.format == StreamFormat::Http
                             ? httpAnswerHead(request, length)
                             : frameHeader(length, request.checksum, request.checksum ? crcOf(head, rows) : 0);
    prefix += head;
    socket.write(prefix, deadline);
    for (auto piece : rows) socket.write(piece, deadline);
}

void AnswerStream::write(const std::vector<std::string_view>& run, Deadline deadline) {
    if (out_) return out_(run, deadline);
    for (auto part : run) socket_.write(part, deadline);
}

void AnswerStream::sendFrame(uint32_t flags, const std::vector<std::string_view>& payload, Deadline deadline,
                             std::string before, std::string_view after) {
    uint64_t length = 0;
    for (auto part : payload) length += part.size();
    const bool checksum = request_.checksum;
    std::string head = frameHeader(length, checksum, checksum ? crcOf({}, payload) : 0, flags);
    const bool http = request_.format == StreamFormat::Http;
    if (http) {
        char size[32];
        std::snprintf(size, sizeof size, "%llx\r\n", static_cast<unsigned long long>(length + head.size()));
        head.insert(0, size);
    }
    head.insert(0, before);
    // One run per frame, so that whatever holds it back keeps frames whole.
    std::vector<std::string_view> run{head};
    run.insert(run.end(), payload.begin(), payload.end());
    if (http) run.push_back("\r\n");
    if (!after.empty()) run.push_back(after);
    write(run, deadline);
}

void AnswerStream::sendPiece(const std::vector<std::string_view>& payload) {
    const Deadline deadline = std::chrono::steady_clock::now() + ioTimeout_;
    std::string before;
    if (!started_ && request_.format == StreamFormat::Http)
        before = std::string(kHttpAnswerStart) +
                 "200 OK\r\nContent-Type: application/octet-stream\r\nTransfer-Encoding: chunked\r\n" +
                 (request_.keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n");
    sendFrame(kPieceFlag, payload, deadline, std::move(before));
    // Only once it is on its way: a piece that could not be kept leaves the answer unbegun.
    started_ = true;
}

void AnswerStream::finish(const PayloadWriter& payload) {
    const auto deadline = [this] { return std::chrono::steady_clock::now() + ioTimeout_; };
    uint64_t length = 0;
    uLong sum = crc32(0L, Z_NULL, 0);
    payload([&](std::string_view piece) {
        length += piece.size();
        if (request_.checksum)
            sum = crc32(sum, reinterpret_cast<const Bytef*>(piece.data()), static_cast<uInt>(piece.size()));
    });
    const bool http = request_.format == StreamFormat::Http;
    std::string head;
    if (!started_ && http) {
        head = httpAnswerHead(request_, length);
    } else {
        head = frameHeader(length, request_.checksum, static_cast<uint32_t>(sum));
        if (started_ && http) {
            char size[32];
            std::snprintf(size, sizeof size, "%llx\r\n", static_cast<unsigned long long>(length + head.size()));
            head.insert(0, size);
        }
    }
    // Sent in pieces of some size, not a write per key.
    constexpr size_t kRun = size_t{64} << 10;
    std::string run = std::move(head);
    uint64_t sent = 0;
    payload([&](std::string_view piece) {
        sent += piece.size();
        run.append(piece);
        if (run.size() >= kRun) {
            write({run}, deadline());
            run.clear();
        }
    });
    if (sent != length) throw SqlError("The answer changed while it was sent");
    if (started_ && http) run += "\r\n0\r\n\r\n";
    write({run}, deadline());
}

void AnswerStream::finish(std::string_view head, const std::vector<std::string_view>& rows) {
    const Deadline deadline = std::chrono::steady_clock::now() + ioTimeout_;
    if (!started_) return sendResponseMessage(socket_, request_, head, rows, deadline);
    std::vector<std::string_view> payload{head};
    payload.insert(payload.end(), rows.begin(), rows.end());
    sendFrame(0, payload, deadline, {}, request_.format == StreamFormat::Http ? "0\r\n\r\n" : "");
}

}  // namespace sql
