#pragma once
// Requests and responses of the query service as bytes, for the TCP
// transport. The row bytes of a response go last and unchanged, so an answer
// is sent and received without re-encoding its rows.

#include <string>
#include <string_view>
#include <vector>

#include "platform/sql/query_service.h"

namespace sql {

std::string encodeRequest(const QueryRequest& request);
// Throws SqlError on bytes that are not a well-formed request.
QueryRequest decodeRequest(std::string_view bytes);

// A response as two pieces sent back to back: everything but the rows, then the rows.
struct EncodedResponse {
    std::string head;
    std::vector<std::string_view> rows;  // point into the response's row store
};
EncodedResponse encodeResponse(QueryResponse& response);
QueryResponse decodeResponse(std::string bytes);

}  // namespace sql
