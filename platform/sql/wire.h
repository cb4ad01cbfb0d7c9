#pragma once
// Requests and responses of the query service as bytes, for the TCP
// transport. The row bytes of a response go last and unchanged, so an answer
// is sent and received without re-encoding its rows.

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sql/net.h"
#include "platform/sql/query_service.h"

namespace sql {

// A request's bytes handed to `sink` as they are made, in pieces of about
// 1 MB (a spool's as it is read back): a post of any length is never held
// whole in this form.
void writeRequest(const QueryRequest& request, const std::function<void(std::string_view)>& sink);
std::string encodeRequest(const QueryRequest& request);
// Throws SqlError on bytes that are not a well-formed request. (The query
// server decodes a post into a spool as it arrives instead: post_intake.h.)
QueryRequest decodeRequest(std::string_view bytes);

// The fields a server checks before it reads the rest of a request.
struct RequestHead {
    std::string service, version, database, secret;
    QueryRequest::Kind kind = QueryRequest::Kind::Open;
};
// The head from the first bytes of a request; throws SqlError when they do
// not hold it whole.
RequestHead decodeRequestHead(std::string_view start);

// A response as two pieces sent back to back: everything but the rows, then the rows.
struct EncodedResponse {
    std::string head;
    std::vector<std::string_view> rows;  // point into the response's row store
    // A spooled post's keys past the first form's reach go between the head
    // and `tail` (the rest of the head), read from their file as they are sent.
    std::shared_ptr<InsertedKeyFile> keys;
    std::string tail;
};
// The encoded response's bytes in order, in pieces.
void writeResponse(const EncodedResponse& response, const std::function<void(std::string_view)>& sink);
// `rowsAhead` rows of `bytesAhead` bytes go between the head and the
// response's own rows (sent from elsewhere); the head counts them.
EncodedResponse encodeResponse(QueryResponse& response, uint64_t rowsAhead = 0, uint64_t bytesAhead = 0);
// `earlier`: the rows that came in pieces ahead of the answer (IncomingRows).
QueryResponse decodeResponse(std::string bytes, RowStore earlier = {});
// The same from an answer kept in a file (read from its start), whose
// inserted keys go to `keys`, made before the request was sent, then the
// response's insertedKeyFile. Keys `keys` cannot take leave a saved post
// saved, told so in its message (savedWithoutKeys).
QueryResponse decodeResponse(std::FILE* answer, std::shared_ptr<InsertedKeyFile> keys, RowStore earlier = {});
// The status and message of an answer from its first bytes, when those hold them.
std::optional<QueryResponse> decodeResponseStatus(std::string_view start);
// A saved post's message when its inserted keys could not be handed back,
// after what was already `said` of it.
std::string savedWithoutKeys(const std::string& why, const std::string& said = {});

// A piece of a result's rows sent ahead of the answer: its head, then the
// store's pieces().
std::string encodeRowPieceHead(const RowStore& rows);
// Collects the pieces as they come, each read straight into the rows' store;
// take() throws ds::DatasetError on a malformed piece.
class IncomingRows : public PieceReceiver {
public:
    char* room(uint64_t n) override;
    void take(uint64_t n) override;
    RowStore rows;

private:
    const char* piece_ = nullptr;  // where the piece that comes goes
};
// A response as one message (for answers sent before a request was read whole).
std::string encodeWholeResponse(QueryResponse response);

}  // namespace sql
