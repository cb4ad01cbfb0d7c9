#include "platform/sql/tcp_transport.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <thread>

#include <unistd.h>

#include "platform/core/temporary_folder.h"
#include "platform/core/text.h"
#include "platform/sql/answer_spool.h"
#include "platform/sql/errors.h"
#include "platform/sql/key_file.h"
#include "platform/sql/net.h"
#include "platform/sql/post_spool.h"
#include "platform/sql/statement_text.h"
#include "platform/sql/wire.h"

namespace sql {
namespace {

constexpr const char* kPostUrlParam = "KBMMWHTTPPOSTURL";

using Clock = std::chrono::steady_clock;

// An unnamed file in the temporary folder (TMPDIR) for an answer.
std::FILE* answerFile() {
    const int fd = openScratchFile(core::temporaryFolder().path);
    std::FILE* f = ::fdopen(fd, "w+");
    if (f) return f;
    ::close(fd);
    throw SqlError("The answer could not be kept: no scratch file can be made");
}

// A request the server did not have whole was not carried out.
std::string notDone(bool post) { return post ? "; the change was not saved" : ""; }

// What a client whose post went whole can say when no answer came: the server
// may have saved it before it went, and how to see.
std::string mayBeDone(const std::string& what, bool post) {
    if (!post) return what;
    return what + ", after the change was sent: it may have been saved or not. Open the table again (or look at its "
                  "rows) to see whether it was before sending it again";
}

// One attempt after another until one connects, within the connect time-out.
Socket connectTo(const TcpSettings& settings, const HttpTarget& target) {
    Deadline deadline = Clock::now() + std::chrono::seconds(settings.connectTimeout);
    int attempts = std::max(1, settings.maxRetries);
    for (int attempt = 1;; ++attempt) {
        try {
            return Socket::connectTo(target.host, target.port, deadline);
        } catch (const TimeoutError&) {
            throw;
        } catch (const ConnectionError&) {
            // A refused or failed attempt is tried again after a pause, within the connect time-out.
            auto pause = std::chrono::milliseconds(200);
            if (attempt >= attempts || Clock::now() + pause >= deadline) throw;
            std::this_thread::sleep_for(pause);
        }
    }
}

// Connects for its first request once that request is ready to go: the server
// drops a connection whose request has not begun within its handshake time.
class TcpConnection : public ClientConnection {
public:
    TcpConnection(const TcpSettings& settings, StreamFormat format, HttpTarget target)
        : settings_(settings), format_(format), target_(std::move(target)) {}

    QueryResponse exchange(QueryRequest r) override {
        broken_ = true;  // until the answer is complete
        if (r.secret.empty()) r.secret = settings_.secret;
        // A statement may run as long as its own time-out allows. The time counts
        // progress: each piece of the request must go within it, the answer begin
        // within it once all went, and each piece of rows (or sign of a post at
        // work) that comes gives the rest as long again.
        auto wait = std::chrono::milliseconds(int64_t{settings_.requestTimeout} * 1000);
        if (int ms = statementTimeoutMs(r.statement); ms > 0)
            wait = std::max(wait, std::chrono::milliseconds(ms) + std::chrono::seconds(5));
        const bool post = r.kind == QueryRequest::Kind::Post;
        // A post asking for its inserted keys (they may be millions) keeps its answer in a
        // file, checked, then its keys in another: both made before anything is sent.
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> kept(nullptr, &std::fclose);
        std::shared_ptr<InsertedKeyFile> keys;
        if (post && r.spool && r.insertedKeysOfSpool) {
            try {
                keys = std::make_shared<InsertedKeyFile>();
                kept.reset(answerFile());
            } catch (const SqlError& e) {
                throw SqlError(e.what() + notDone(post));
            }
        }
        // A spool is sent as it is read, a post's changes as they are encoded: a post of any size.
        const PayloadWriter payload = [&r](const auto& sink) { writeRequest(r, sink); };
        std::optional<OutgoingRequest> outgoing;
        try {
            outgoing.emplace(format_, target_, payload, settings_.verifyTransfer);
        } catch (const SqlError& e) {  // its spool unreadable, say
            throw SqlError(e.what() + notDone(post));
        }
        try {
            open();
        } catch (const SqlError& e) {
            // No connection (refused, unreachable, timed out): nothing of the request went.
            throw NotSent(e.what() + notDone(post));
        }
        bool sentWhole = false;
        try {
            sentWhole = outgoing->send(*socket_, wait);
            IncomingRows earlier;  // rows the server sent while it read on
            QueryResponse response;
            if (kept) {
                try {
                    receiveResponseMessage(*in_, format_, settings_.verifyTransfer, Clock::now() + wait, &earlier,
                                           wait, kept.get());
                    response = decodeResponse(kept.get(), std::move(keys), std::move(earlier.rows));
                } catch (const AnswerNotKept& e) {
                    // Read whole all the same: what the server said is known from its first bytes.
                    auto said = decodeResponseStatus(e.start());
                    if (!said) throw ConnectionError(mayBeDone(e.what(), post));
                    response = std::move(*said);
                    if (response.status == QueryResponse::Status::Ok)
                        response.message = savedWithoutKeys("the answer that holds them cannot be kept: " + e.reason(),
                                                            response.message);
                }
            } else {
                std::string answer = receiveResponseMessage(*in_, format_, settings_.verifyTransfer,
                                                            Clock::now() + wait, &earlier, wait);
                response = decodeResponse(std::move(answer), std::move(earlier.rows));
            }
            // A server of a build before the second form of a post reads none of it.
            if (post && r.spool && !r.insertedKeysOfSpool && response.status != QueryResponse::Status::Ok &&
                response.message == "Malformed request: Malformed message")
                response.message = "The query server at " + target_.host + ":" + std::to_string(target_.port) +
                                   " is older than this program and does not know the form it sends a change in; "
                                   "nothing was saved. Update the query server to this program's version, then "
                                   "send the change again";
            if (response.status == QueryResponse::Status::Unauthorized && !settings_.secretHint.empty())
                response.message += ". " + settings_.secretHint;
            // The server hangs up after refusing a request by its head or before all of it came:
            // that connection is done.
            broken_ = !sentWhole || response.status == QueryResponse::Status::Refused ||
                      response.status == QueryResponse::Status::Unauthorized;
            return response;
        } catch (const TimeoutError&) {
            const std::string waited = core::formatNumber(static_cast<double>(wait.count()) / 1000.0) + " s";
            if (!sentWhole) throw NotSent("The query server took none of the request for " + waited + notDone(post));
            throw TimeoutError(mayBeDone("No answer within " + waited, post));
        } catch (const ConnectionError& e) {
            if (!sentWhole) throw NotSent(e.what() + notDone(post));
            throw ConnectionError(mayBeDone(e.what(), post));
        } catch (const ds::DatasetError& e) {
            // Before all of it went, the request's own bytes failed to come (its spool unreadable).
            if (!sentWhole) throw SqlError(e.what() + notDone(post));
            throw ConnectionError(std::string("Bad answer from the server: ") + e.what());
        }
    }

    bool reusable() const override { return socket_ && !broken_ && !in_->hasBuffered() && socket_->idleAndOpen(); }

private:
    // The connection the request goes over: the one kept from an earlier
    // request while the server keeps it open, else a new one.
    void open() {
        if (socket_ && socket_->idleAndOpen() && !in_->hasBuffered()) return;
        in_.reset();
        socket_ = std::make_unique<Socket>(connectTo(settings_, target_));
        in_ = std::make_unique<BufferedReader>(*socket_);
    }

    TcpSettings settings_;
    StreamFormat format_;
    HttpTarget target_;
    std::unique_ptr<Socket> socket_;
    std::unique_ptr<BufferedReader> in_;
    bool broken_ = false;
};

}  // namespace

TcpTransport::TcpTransport(TcpSettings settings)
    : settings_(std::move(settings)), format_(parseStreamFormat(settings_.streamFormat)) {
    target_.host = settings_.host;
    target_.port = settings_.port;
    if (format_ != StreamFormat::Http) return;
    for (const auto& line : settings_.params) {
        size_t eq = line.find('=');
        if (eq == std::string::npos || !core::equalsNoCase(core::trimmed(line.substr(0, eq)), kPostUrlParam)) continue;
        std::string url = core::trimmed(line.substr(eq + 1));
        if (!url.empty()) target_ = parseHttpUrl(url);
    }
}

std::string TcpTransport::serverName() const {
    std::string name = settings_.host + ":" + std::to_string(settings_.port);
    if (target_.host != settings_.host || target_.port != settings_.port)
        name += " via " + target_.host + ":" + std::to_string(target_.port);
    return name;
}

std::unique_ptr<ClientConnection> TcpTransport::connect() {
    return std::make_unique<TcpConnection>(settings_, format_, target_);
}

}  // namespace sql
