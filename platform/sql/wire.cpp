#include "platform/sql/wire.h"

#include "platform/sql/errors.h"

namespace sql {
namespace {

constexpr char kRequestMark = 'Q';
constexpr char kResponseMark = 'R';
constexpr char kProtocol = 1;

class Writer {
public:
    void byte(uint8_t b) { out.push_back(static_cast<char>(b)); }
    void varint(uint64_t v) {
        while (v >= 0x80) {
            out.push_back(static_cast<char>((v & 0x7f) | 0x80));
            v >>= 7;
        }
        out.push_back(static_cast<char>(v));
    }
    void text(std::string_view s) {
        varint(s.size());
        out.append(s);
    }
    void texts(const std::vector<std::string>& v) {
        varint(v.size());
        for (const auto& s : v) text(s);
    }
    void values(const std::vector<Value>& v) {
        RowStore one(static_cast<int>(v.size()));
        if (!v.empty()) one.appendRow(v);
        varint(v.size());
        std::string bytes;
        for (auto piece : one.pieces()) bytes += piece;
        text(bytes);
    }
    void changes(const std::vector<Change>& list) {
        varint(list.size());
        for (const auto& c : list) {
            byte(static_cast<uint8_t>(c.kind));
            texts(c.fields);
            values(c.values);
            values(c.key);
        }
    }
    std::string out;
};

class Reader {
public:
    explicit Reader(std::string_view b) : bytes(b) {}
    [[noreturn]] static void bad() { throw SqlError("Malformed message"); }
    uint8_t byte() {
        if (pos >= bytes.size()) bad();
        return static_cast<uint8_t>(bytes[pos++]);
    }
    uint64_t varint() {
        uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            uint8_t b = byte();
            v |= uint64_t(b & 0x7f) << shift;
            if (!(b & 0x80)) return v;
        }
        bad();
    }
    // A count of items that take at least one byte each.
    size_t count() {
        uint64_t n = varint();
        if (n > bytes.size() - pos) bad();
        return static_cast<size_t>(n);
    }
    std::string text() {
        size_t n = count();
        std::string s(bytes.substr(pos, n));
        pos += n;
        return s;
    }
    std::vector<std::string> texts() {
        std::vector<std::string> v(count());
        for (auto& s : v) s = text();
        return v;
    }
    std::vector<Value> values() {
        size_t n = count();
        std::string packed = text();
        if (n == 0) {
            if (!packed.empty()) bad();
            return {};
        }
        return RowStore::fromPacked(static_cast<int>(n), 1, std::move(packed)).row(0);
    }
    std::vector<Change> changes() {
        std::vector<Change> list(count());
        for (auto& c : list) {
            uint8_t k = byte();
            if (k < 1 || k > 3) bad();
            c.kind = static_cast<Change::Kind>(k);
            c.fields = texts();
            c.values = values();
            c.key = values();
        }
        return list;
    }
    void header(char mark) {
        if (byte() != static_cast<uint8_t>(mark) || byte() != kProtocol) bad();
    }
    std::string_view bytes;
    size_t pos = 0;
};

}  // namespace

std::string encodeRequest(const QueryRequest& r) {
    Writer w;
    w.byte(kRequestMark);
    w.byte(kProtocol);
    w.text(r.service);
    w.text(r.version);
    w.text(r.database);
    w.text(r.secret);
    w.byte(static_cast<uint8_t>(r.kind));
    w.text(r.statement);
    w.text(r.table);
    w.texts(r.keyFields);
    w.changes(r.changes);
    // Several tables' posts follow only when there are any, so a message
    // without them reads the same as before they existed.
    if (!r.posts.empty()) {
        w.varint(r.posts.size());
        for (const auto& p : r.posts) {
            w.text(p.table);
            w.texts(p.keyFields);
            w.changes(p.changes);
        }
    }
    return std::move(w.out);
}

namespace {

void readHead(Reader& rd, RequestHead& h) {
    rd.header(kRequestMark);
    h.service = rd.text();
    h.version = rd.text();
    h.database = rd.text();
    h.secret = rd.text();
    uint8_t kind = rd.byte();
    if (kind < 1 || kind > 4) Reader::bad();
    h.kind = static_cast<QueryRequest::Kind>(kind);
}

}  // namespace

RequestHead decodeRequestHead(std::string_view start) {
    Reader rd(start);
    RequestHead h;
    readHead(rd, h);
    return h;
}

QueryRequest decodeRequest(std::string_view bytes) {
    Reader rd(bytes);
    RequestHead h;
    readHead(rd, h);
    QueryRequest r;
    r.service = std::move(h.service);
    r.version = std::move(h.version);
    r.database = std::move(h.database);
    r.secret = std::move(h.secret);
    r.kind = h.kind;
    r.statement = rd.text();
    r.table = rd.text();
    r.keyFields = rd.texts();
    r.changes = rd.changes();
    if (rd.pos != bytes.size()) {
        r.posts.resize(rd.count());
        for (auto& p : r.posts) {
            p.table = rd.text();
            p.keyFields = rd.texts();
            p.changes = rd.changes();
        }
    }
    if (rd.pos != bytes.size()) Reader::bad();
    return r;
}

EncodedResponse encodeResponse(QueryResponse& r, uint64_t rowsAhead, uint64_t bytesAhead) {
    Writer w;
    w.byte(kResponseMark);
    w.byte(kProtocol);
    w.byte(static_cast<uint8_t>(r.status));
    w.text(r.message);
    w.varint(static_cast<uint64_t>(r.rowsAffected));
    w.varint(r.insertedKeys.size());
    for (const auto& k : r.insertedKeys) w.values(k);
    w.varint(r.result.fields.size());
    for (const auto& f : r.result.fields) {
        w.text(f.name);
        w.byte(static_cast<uint8_t>(f.type));
        w.varint(static_cast<uint64_t>(f.size));
        w.varint(static_cast<uint64_t>(f.decimals));
        w.byte(f.required ? 1 : 0);
    }
    std::vector<std::string_view> rows = r.result.rows.pieces();
    w.varint(rowsAhead + r.result.rows.size());
    w.varint(bytesAhead + r.result.rows.byteSize());
    return {std::move(w.out), std::move(rows)};
}

std::string encodeWholeResponse(QueryResponse response) {
    EncodedResponse e = encodeResponse(response);
    for (auto piece : e.rows) e.head += piece;
    return std::move(e.head);
}

std::string encodeRowPieceHead(const RowStore& rows) {
    Writer w;
    w.varint(static_cast<uint64_t>(rows.columns()));
    w.varint(rows.size());
    return std::move(w.out);
}

void addRowPiece(RowStore& collected, std::string payload) {
    Reader rd(payload);
    const uint64_t columns = rd.varint();
    const uint64_t rows = rd.varint();
    if (collected.empty() && collected.columns() == 0) {
        if (columns > 65535) Reader::bad();
        collected = RowStore(static_cast<int>(columns));
    }
    if (columns != static_cast<uint64_t>(collected.columns())) Reader::bad();
    const size_t start = rd.pos;
    collected.appendPacked(rows, std::move(payload), start);
}

QueryResponse decodeResponse(std::string bytes, RowStore earlier) {
    Reader rd(bytes);
    rd.header(kResponseMark);
    QueryResponse r;
    uint8_t status = rd.byte();
    if (status > static_cast<uint8_t>(QueryResponse::Status::Unauthorized)) Reader::bad();
    r.status = static_cast<QueryResponse::Status>(status);
    r.message = rd.text();
    r.rowsAffected = static_cast<int64_t>(rd.varint());
    r.insertedKeys.resize(rd.count());
    for (auto& k : r.insertedKeys) k = rd.values();
    r.result.fields.resize(rd.count());
    for (auto& f : r.result.fields) {
        f.name = rd.text();
        uint8_t type = rd.byte();
        if (type > static_cast<uint8_t>(ds::FieldType::Guid)) Reader::bad();
        f.type = static_cast<ds::FieldType>(type);
        f.size = static_cast<int>(rd.varint());
        f.decimals = static_cast<int>(rd.varint());
        f.required = rd.byte() != 0;
    }
    uint64_t rows = rd.varint();
    uint64_t length = rd.varint();
    if (length != bytes.size() - rd.pos) Reader::bad();
    const size_t start = rd.pos;
    // A failure after some rows went out: those rows are not the answer.
    if (r.status != QueryResponse::Status::Ok) earlier = RowStore();
    if (earlier.columns() != 0 && static_cast<size_t>(earlier.columns()) != r.result.fields.size()) Reader::bad();
    if (earlier.columns() == 0) earlier = RowStore(static_cast<int>(r.result.fields.size()));
    earlier.appendPacked(rows, std::move(bytes), start);
    r.result.rows = std::move(earlier);
    return r;
}

}  // namespace sql
