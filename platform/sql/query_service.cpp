/*
 * Resolves database names to folders and answers query requests, turning every failure into a
 * response status and message. A request first passes `refusal()`, which checks the service and
 * version pair and the shared secret. It is then either answered from the inventory, refused as
 * Metadata, answered with the folder's identity, or run on a `Database` opened on the resolved
 * folder. That `Database` gets `DatabaseOptions` built from the service's options and the per-call
 * callbacks. The resolver closures come from `fixedFolder` and `folderUnderRoot`, and the service
 * calls them once per request.
 */
#include "platform/sql/query_service.h"

#include <algorithm>
#include <optional>

#include "platform/core/files.h"
#include "platform/sql/database.h"
#include "platform/sql/errors.h"
#include "platform/sql/folder_identity.h"
#include "platform/sql/post_spool.h"
#include "platform/sql/wire.h"

namespace sql {
namespace fs = std::filesystem;
namespace {

// Unequal lengths return false at once. Otherwise the XORs of all byte pairs are ORed together, so
// "abc" against "abd" leaves diff = 'c'^'d' = 7 and fails.
bool sameSecret(const std::string& given, const std::string& expected) {
    if (given.size() != expected.size()) return false;
    unsigned char diff = 0;  // every byte is compared, whatever differs first
    for (size_t i = 0; i < given.size(); ++i) diff |= static_cast<unsigned char>(given[i] ^ expected[i]);
    return diff == 0;
}

// Compares whole path components, not characters, so "/srv/db" does not contain "/srv/dbx/a". A
// path equal to root also returns true.
bool inside(const fs::path& root, const fs::path& p) {
    auto r = root.begin();
    auto q = p.begin();
    for (; r != root.end(); ++r, ++q)
        if (q == p.end() || *r != *q) return false;
    return true;
}

QueryResponse failure(QueryResponse::Status status, std::string message) {
    QueryResponse r;
    r.status = status;
    r.message = std::move(message);
    return r;
}


}  // namespace

// The name is ignored, even when it is empty.
DatabaseResolver fixedFolder(fs::path folder) {
    return [folder = std::move(folder)](const std::string&) { return folder; };
}

DatabaseResolver folderUnderRoot(fs::path root) {
    return [root = std::move(root)](const std::string& name) {
        if (name.empty()) throw AccessError("No database name given");
        // Rejects names that could leave root or name a drive: "." and "..", any '/', '\\' or ':',
        // and an embedded NUL.
        if (name == "." || name == ".." || name.find_first_of("/\\:") != std::string::npos ||
            name.find('\0') != std::string::npos)
            throw AccessError("Database name '" + name + "' is not allowed");
        std::optional<fs::path> found;
        try {
            // Looks only at entries directly in root, ignoring letter case.
            found = core::findOptionalNoCase(root, name);
        } catch (const core::FolderUnreadable& e) {
            // The reason, not the root's path: the server keeps that from its clients.
            throw SqlError("Database '" + name + "' cannot be looked up: the server cannot list its database folder (" +
                           e.reason() + "). Ask the server's administrator to let the server read that folder.");
        }
        std::error_code ec;
        // An entry that is not a directory, or whose check fails, reads as not found.
        if (!found || !fs::is_directory(*found, ec)) throw AccessError("Database '" + name + "' not found");
        // canonical resolves links, so a link under root that points elsewhere fails the inside()
        // test below.
        fs::path realRoot = fs::canonical(root, ec);
        fs::path real = fs::canonical(*found, ec);
        // inside() accepts equality, so a name resolving to root itself, such as a link to it, is
        // refused here.
        if (ec || !inside(realRoot, real) || real == realRoot)
            throw AccessError("Database '" + name + "' lies outside the served folder");
        return real;
    };
}

QueryService::QueryService(DatabaseResolver resolver, ServiceOptions options)
    : resolver_(std::move(resolver)), options_(std::move(options)) {}

// Two text columns of widths 40 and 20, one row per served entry. RowStore(2) must match that
// field count.
QueryResponse QueryService::inventory() const {
    QueryResponse r;
    r.result.fields = {{"SERVICE_NAME", ds::FieldType::String, 40}, {"SERVICE_VERSION", ds::FieldType::String, 20}};
    r.result.rows = RowStore(2);
    for (const auto& e : services()) r.result.rows.appendRow({Value(e.name), Value(e.version)});
    return r;
}

std::vector<ServiceEntry> QueryService::services() const {
    std::vector<ServiceEntry> list;
    // With the inventory on, the list is the inventory first, then the query service.
    if (options_.inventory) list.push_back({kInventoryServiceName, kServiceVersion});
    list.push_back({kServiceName, kServiceVersion});
    return list;
}

// Decides from the head alone, before any database name is resolved.
std::optional<QueryResponse> QueryService::refusal(const RequestHead& head) const {
    using Status = QueryResponse::Status;
    const auto served = services();
    // Name and version must match one entry together: the right name with another version is
    // refused.
    if (std::find(served.begin(), served.end(), ServiceEntry{head.service, head.version}) == served.end()) {
        std::string names;
        for (const auto& e : served) names += (names.empty() ? "" : ", ") + e.name + " " + e.version;
        return failure(Status::Refused, "Service '" + head.service + "' version '" + head.version +
                                            "' is not served here (only " + names + ")");
    }
    // An empty configured secret means none is required. The message tells a missing secret from a
    // wrong one.
    if (!options_.secret.empty() && !sameSecret(head.secret, options_.secret))
        return failure(Status::Unauthorized, head.secret.empty()
                                                 ? "Access denied: the server requires a shared secret and none was sent"
                                                 : "Access denied: the shared secret sent is not the server's");
    return std::nullopt;
}

QueryResponse QueryService::handle(const QueryRequest& request, const std::function<bool()>& abandoned,
                                   const RowPieces& pieces, const std::function<void(uint64_t)>& rowRoom,
                                   const KeyFileMaker& keyFile) const {
    using Status = QueryResponse::Status;
    // Every kind, the inventory included, passes this check first.
    if (auto refused = refusal({request.service, request.version, request.database, request.secret, request.kind}))
        return *refused;
    // Reached only when the inventory is enabled, since refusal() rejects its name otherwise.
    if (request.service == kInventoryServiceName) return inventory();
    // Refused before the name is resolved, so the database is never looked up.
    if (request.kind == QueryRequest::Kind::Metadata)
        return failure(Status::Refused, "Metadata access is not permitted by this service");
    try {
        // Neither the folder's path nor anything in it: what it is, without opening it.
        if (request.kind == QueryRequest::Kind::Identify) {
            // Resolves the name but never opens the database. A bad name's AccessError is caught
            // below as Refused.
            QueryResponse r;
            r.result.fields = {{kFolderIdentityField, ds::FieldType::String, 200}};
            r.result.rows = RowStore(1);
            r.result.rows.appendRow({Value(folderIdentity(resolver_(request.database)))});
            return r;
        }
        DatabaseOptions dbOptions;
        dbOptions.confineTo = options_.confineTo;
        dbOptions.cancel = options_.cancel;
        dbOptions.abandoned = abandoned;
        // Only Post and Open get rowRoom, and only Open gets the row pieces.
        if (request.kind == QueryRequest::Kind::Post || request.kind == QueryRequest::Kind::Open)
            dbOptions.rowRoom = rowRoom;
        dbOptions.maxValueBytes = options_.maxValueBytes;
        dbOptions.statementTimeout = options_.statementTimeout;
        dbOptions.maxResultBytes = options_.maxResultBytes;
        if (request.kind == QueryRequest::Kind::Open) dbOptions.rowPieces = pieces;
        dbOptions.rowPieceBytes = options_.rowPieceBytes;
        // Saved, but not flushed: done, its words beside the result.
        std::string unflushed;
        // Captures unflushed by reference, and each call overwrites it, so the last words reported
        // win.
        dbOptions.savedUnflushed = [&](const std::string& words) { unflushed = words; };
        // The resolver throws here for names it refuses, before any statement runs.
        Database db(resolver_(request.database), dbOptions);
        QueryResponse r;
        switch (request.kind) {
            case QueryRequest::Kind::Open: r.result = db.queryRows(request.statement); break;
            case QueryRequest::Kind::Execute: r.rowsAffected = db.execute(request.statement); break;
            case QueryRequest::Kind::Post: {
                // A spool takes precedence over `posts` and the single-table form.
                if (request.spool) {
                    if (request.insertedKeysOfSpool)
                        r.insertedKeyFile = keyFile ? keyFile() : std::make_shared<InsertedKeyFile>();
                    db.applyPosts(*request.spool, r.insertedKeyFile.get());
                    break;
                }
                std::vector<std::vector<std::vector<Value>>> perPost;
                // The single-table form is used when no posts are given.
                if (request.posts.empty())
                    perPost.push_back(db.applyChanges(request.table, request.keyFields, request.changes));
                else
                    perPost = db.applyPosts(request.posts);
                // Changes are numbered across all posts, counting those without keys. Posts of
                // [insert with key, update] and [insert with key] give keys at 0 and 2.
                uint64_t change = 0;
                for (auto& keys : perPost)
                    for (auto& key : keys) {
                        if (!key.empty()) r.insertedKeys.push_back({change, std::move(key)});
                        ++change;
                    }
                break;
            }
            default: return failure(Status::Refused, "Unknown request kind");
        }
        // Empty unless a saved change reported a failed flush.
        r.message = std::move(unflushed);
        return r;
    } catch (const SavedWithNote& e) {
        // Saved: done for a client that does not know the note, which comes beside.
        QueryResponse saved;
        // The status stays Ok, with only the note carried as the message.
        saved.message = e.what();
        return saved;
    } catch (const TimeoutError& e) {
        return failure(Status::TimedOut, answerText(e));
    } catch (const AccessError& e) {
        return failure(Status::Refused, answerText(e));
    } catch (const SqlError& e) {
        return failure(Status::Failed, answerText(e));
    } catch (const std::exception& e) {
        // Other exceptions keep their own text. The catch-all below means handle() never throws.
        return failure(Status::Failed, e.what());
    } catch (...) {
        return failure(Status::Failed, "Unknown failure");
    }
}

}  // namespace sql
