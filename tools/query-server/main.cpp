// hotel-query-server: serves the hotel databases under a root folder to the
// reporting clients over TCP (stream formats STANDARD and HTTP on one port).
//
//   hotel-query-server --root /srv/hotels [--address 127.0.0.1] [--port 3000]
//                      [--secret-file FILE] [--statement-timeout SECONDS]
//                      [--max-result-mb MB] [--max-clients N] [--max-scratch-mb MB]
//
// The secret comes from --secret-file or the environment variable
// HOTEL_QUERY_SECRET, never from the command line, where other users could
// read it. Serving on any address but the loopback requires it.

#include <netdb.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <mutex>
#include <string>

#include "platform/core/file_size_signal.h"
#include "platform/core/files.h"
#include "platform/core/listening.h"
#include "platform/core/text.h"
#include "platform/sql/query_server.h"

namespace {

// The environment variable that supplies the shared secret when no --secret-file is given.
constexpr const char* kSecretVariable = "HOTEL_QUERY_SECRET";

void usage(std::ostream& out) {
    out << "Usage: hotel-query-server --root FOLDER [--address ADDRESS] [--port PORT] [--secret-file FILE]\n"
           "                          [--statement-timeout SECONDS] [--max-result-mb MB] [--max-clients N]\n"
           "                          [--max-scratch-mb MB]\n"
           "  --root FOLDER       folder holding one subfolder per database (required)\n"
           "  --address ADDRESS   address to listen on (default 127.0.0.1)\n"
           "  --port PORT         port to listen on (default 3000)\n"
           "  --secret-file FILE  file whose first line is the shared secret clients must send\n"
           "  --statement-timeout SECONDS  longest any statement may run (default 600; 0: only its own #T)\n"
           "  --max-result-mb MB  largest result a statement may return (default 1024; 0: no limit)\n"
           "  --max-clients N     requests run at once (default 64); more wait their turn\n"
           "  --max-scratch-mb MB scratch space all answers waiting for slow clients and all posts being\n"
           "                      received may take in the temporary folder (TMPDIR, else /tmp) together\n"
           "                      (default 4096); beyond it a client is told the server is busy, and no\n"
           "                      post may be longer\n"
           "The secret may instead be given in the environment variable "
        << kSecretVariable
        << ".\nA secret is required for any address other than the loopback.\n";
}

// Every fatal error, from option parsing to server start, goes through here: the message on the
// error output and exit status 2.
[[noreturn]] void die(const std::string& message) {
    std::cerr << "hotel-query-server: " << message << "\n";
    std::exit(2);
}

// Parses an option's integer; text that is not a number, or a value outside low to high (both
// inclusive), ends the program with the allowed range named.
int64_t number(const std::string& option, const std::string& text, int64_t low, int64_t high) {
    int64_t v;
    if (!core::parseInt(text, v) || v < low || v > high)
        die("bad value '" + text + "' for " + option + " (" + std::to_string(low) + " to " + std::to_string(high) + ")");
    return v;
}

// Whether a program accepts connections at the address and port: the one
// holding the port a start could not take. A wildcard address is reached on the loopback.
bool someoneListens(const std::string& address, uint16_t port) {
    // A server bound to every address is probed through localhost instead of the wildcard address.
    const bool wildcard = address == "0.0.0.0" || address == "::";
    return core::acceptsConnections(wildcard ? "localhost" : address, port);
}

// One line of the server's log on its error output, with the time (UTC).
void logLine(const std::string& line) {
    // Static, so each thread's log line takes the same lock and lines from concurrent requests do
    // not interleave.
    static std::mutex mutex;
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &utc);
    std::lock_guard lock(mutex);
    std::cerr << "hotel-query-server: " << stamp << " UTC: " << line << std::endl;
}

std::string readSecretFile(const std::string& path) {
    std::string text;
    struct stat st {};
    try {
        text = core::readFile(path, &st);
    } catch (const std::exception& e) {
        die(std::string("cannot read the secret file: ") + e.what());
    }
    // As a private key: whoever may read it may change every database served.
    if (st.st_mode & S_IROTH) {
        char mode[8];
        // The permission bits in four octal digits, e.g. "0644", for the message.
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        die("the secret file " + path + " can be read by every user of this machine (its mode is " + mode +
            "), so the secret is no secret: make it readable by its owner alone (chmod 600 " + path +
            "), choose a new secret, and start again");
    }
    // Only the first line counts, trimmed; a file without a newline gives its whole text.
    std::string first = text.substr(0, text.find('\n'));
    return core::trimmed(first);
}

}  // namespace

int main(int argc, char** argv) {
    core::failWritesPastFileSizeLimit();
    sql::QueryServerOptions options;
    std::string secretFile;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the next argument as the option's value and advances i, so the loop skips it; an
        // option with nothing after it ends the program.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) die("missing value after " + arg);
            return argv[++i];
        };
        if (arg == "--root") {
            options.root = value();
        } else if (arg == "--address") {
            options.address = value();
        } else if (arg == "--port") {
            int64_t port;
            std::string text = value();
            // Port 0 passes this check; the busy-port hint below is skipped for it.
            if (!core::parseInt(text, port) || port < 0 || port > 65535) die("bad port '" + text + "'");
            options.port = static_cast<uint16_t>(port);
        } else if (arg == "--secret-file") {
            secretFile = value();
        } else if (arg == "--statement-timeout") {
            options.statementTimeout = std::chrono::seconds(number(arg, value(), 0, 86400));
        } else if (arg == "--max-result-mb") {
            // Megabytes become bytes by a shift of 20 bits, e.g. 1024 gives 1073741824; the cast
            // to 64 bits comes first, so even the top of 1 << 20 MB cannot overflow.
            options.maxResultBytes = static_cast<uint64_t>(number(arg, value(), 0, 1 << 20)) << 20;
        } else if (arg == "--max-scratch-mb") {
            // Up to 1 << 30 MB, widened to 64 bits before the same shift.
            options.maxScratchBytes = static_cast<uint64_t>(number(arg, value(), 0, 1 << 30)) << 20;
        } else if (arg == "--max-clients") {
            options.maxClients = static_cast<int>(number(arg, value(), 1, 4096));
        } else if (arg == "--help" || arg == "-h") {
            usage(std::cout);
            return 0;
        } else {
            usage(std::cerr);
            die("unknown option '" + arg + "'");
        }
    }
    // Checked only after every option is read, so the arguments may come in any order.
    if (options.root.empty()) {
        usage(std::cerr);
        die("--root is required");
    }
    // A secret file wins over the environment variable; an empty secret from the file is an error,
    // while an empty variable just leaves the secret empty.
    if (!secretFile.empty()) {
        options.secret = readSecretFile(secretFile);
        if (options.secret.empty()) die("the secret file holds no secret");
    } else if (const char* env = std::getenv(kSecretVariable)) {
        options.secret = core::trimmed(env);
    }

    // Stop cleanly on Ctrl-C or a service stop.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Blocked before the server starts, so threads it creates inherit the mask and SIGINT and
    // SIGTERM wait for the sigwait below instead of killing the process.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Otherwise a write to a client that has closed its connection would kill the whole server;
    // ignored, that write fails with EPIPE instead.
    signal(SIGPIPE, SIG_IGN);
    options.log = logLine;

    try {
        sql::QueryServer server(options);
        try {
            server.start();
        } catch (const std::exception& e) {
            // On a failed start, a probe of the same address and port adds the likely cause when
            // something already answers there; otherwise the error is rethrown to the outer
            // handler.
            if (options.port != 0 && someoneListens(options.address, options.port))
                die(std::string(e.what()) + ". Another program listens on that port already (perhaps another query "
                                            "server, such as another copy's demo server): stop it, or start this one "
                                            "with another --port and give the clients that port (the \"Remote\" row "
                                            "of the connection catalogue)");
            throw;
        }
        // server.port() is the port actually bound, which is not options.port when 0 was asked.
        std::cout << "Serving the databases under " << options.root.string() << " on " << options.address << ":"
                  << server.port() << (options.secret.empty() ? "" : " (shared secret required)") << std::endl;
        std::cout << "The " << server.scratchNote() << std::endl;
        if (!server.scratchWarning().empty())
            std::cerr << "hotel-query-server: warning: " << server.scratchWarning() << "\n";
        if (!server.limitNote().empty()) std::cerr << "hotel-query-server: " << server.limitNote() << "\n";
        if (!server.lockNote().empty()) std::cerr << "hotel-query-server: warning: " << server.lockNote() << "\n";
        if (options.secret.empty())
            std::cerr << "hotel-query-server: warning: no shared secret: every process of this machine may change "
                         "the databases\n";
        int received = 0;
        // Blocks the main thread until SIGINT or SIGTERM arrives; `received` then names the signal
        // for the message.
        sigwait(&signals, &received);
        std::cout << "Stopping (" << strsignal(received) << ")" << std::endl;
        server.stop();
    } catch (const std::exception& e) {
        // Any exception from building, starting or stopping the server ends the program with
        // status 2.
        die(e.what());
    }
    return 0;
}
