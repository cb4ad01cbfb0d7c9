#include "platform/sql/wire.h"

#include <utility>

#include "platform/sql/errors.h"
#include "platform/sql/key_file.h"
#include "platform/sql/post_spool.h"
#include "platform/sql/wire_codec.h"

namespace sql {
using wire::kProtocol;
using wire::kRequestMark;
using wire::kResponseMark;
using wire::Reader;
using wire::Writer;

void writeRequest(const QueryRequest& r, const std::function<void(std::string_view)>& sink) {
    if (r.kind == QueryRequest::Kind::Post && r.spool) return r.spool->writeRequest(r, sink);
    Writer w(sink);
    wire::requestStart(w, r, r.kind);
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
    w.flush();
}

std::string encodeRequest(const QueryRequest& r) {
    std::string out;
    writeRequest(r, [&](std::string_view piece) { out.append(piece); });
    return out;
}

namespace {

void readHead(Reader& rd, RequestHead& h) {
    rd.requestHeader();  // a post's flags are the intake's
    h.service = rd.text();
    h.version = rd.text();
    h.database = rd.text();
    h.secret = rd.text();
    uint8_t kind = rd.byte();
    if (kind < 1 || kind > 5) Reader::bad();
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
    // A statement's request carries no changes: any it holds are stepped over,
    // never made.
    const bool post = r.kind == QueryRequest::Kind::Post;
    const auto table = [&](std::string& name, std::vector<std::string>& keyFields, std::vector<Change>& changes) {
        name = rd.text();
        keyFields = rd.names("A table's head names", "key fields");
        if (post) changes = rd.changes();
        else
            for (size_t n = rd.count(); n > 0; --n) rd.skipChange();
    };
    table(r.table, r.keyFields, r.changes);
    if (rd.pos != bytes.size()) {
        const size_t n = rd.count();
        if (post) r.posts.resize(n);
        TablePost skipped;
        for (size_t i = 0; i < n; ++i) {
            TablePost& p = post ? r.posts[i] : skipped;
            table(p.table, p.keyFields, p.changes);
        }
    }
    if (rd.pos != bytes.size()) Reader::bad();
    return r;
}

namespace {

// An answer's inserted keys go in one of two forms. The first, which every
// client reads, has an entry for each change up to the last insert, empty for
// the others; an answer without inserted keys, or whose last insert lies among
// a post's first kListedChanges changes, keeps it. Past that, the second form
// lists the inserts alone, each by how many changes lie between it and the one
// before, so an answer does not grow with the changes that insert nothing.
constexpr uint64_t kListedChanges = 1024;
constexpr char kInsertsAlone = 2;

void writeKeys(Writer& w, const std::vector<InsertedKey>& keys) {
    if (keys.empty() || keys.back().change < kListedChanges) {
        const uint64_t n = keys.empty() ? 0 : keys.back().change + 1;
        w.varint(n);
        auto k = keys.begin();
        for (uint64_t change = 0; change < n; ++change) {
            if (k != keys.end() && k->change == change) w.values((k++)->key);
            else w.values({});
        }
        return;
    }
    w.varint(keys.size());
    uint64_t next = 0;
    for (const auto& k : keys) {
        w.varint(k.change - next);
        w.values(k.key);
        next = k.change + 1;
    }
}

uint8_t formOf(const std::vector<InsertedKey>& keys) {
    return keys.empty() || keys.back().change < kListedChanges ? kProtocol : kInsertsAlone;
}

// The keys in either form; the first's empty entries make nothing.
template <class R, class Keep>
void readKeys(R& rd, uint8_t form, Keep&& keep) {
    const size_t n = rd.count();
    uint64_t next = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint64_t change = form == kProtocol ? i : next + rd.varint();
        if (change < next) Reader::bad();  // past the last change a post may have
        std::vector<Value> key = rd.values();
        if (!key.empty()) keep(change, std::move(key));
        next = change + 1;
    }
}

// An answer up to its rows' bytes: its inserted keys to `keep`; the rows' count.
template <class R, class Keep>
uint64_t readAnswerHead(R& rd, QueryResponse& r, Keep&& keep) {
    if (rd.byte() != kResponseMark) Reader::bad();
    const uint8_t form = rd.byte();
    if (form != kProtocol && form != kInsertsAlone) Reader::bad();
    uint8_t status = rd.byte();
    if (status > static_cast<uint8_t>(QueryResponse::Status::Unauthorized)) Reader::bad();
    r.status = static_cast<QueryResponse::Status>(status);
    r.message = rd.text();
    r.rowsAffected = static_cast<int64_t>(rd.varint());
    readKeys(rd, form, keep);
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
    return rd.varint();
}

// The rows after an answer's head, behind those that came ahead of it.
void addRows(QueryResponse& r, uint64_t rows, std::string bytes, size_t start, RowStore earlier) {
    // A failure after some rows went out: those rows are not the answer.
    if (r.status != QueryResponse::Status::Ok) earlier = RowStore();
    if (earlier.columns() != 0 && static_cast<size_t>(earlier.columns()) != r.result.fields.size()) Reader::bad();
    if (earlier.columns() == 0) earlier = RowStore(static_cast<int>(r.result.fields.size()));
    earlier.appendPacked(rows, std::move(bytes), start);
    r.result.rows = std::move(earlier);
}

// An answer kept in a file, read as wire::Reader reads one in memory.
class FileReader {
public:
    explicit FileReader(std::FILE* f) : f_(f) {
        if (std::fseek(f_, 0, SEEK_END) != 0) Reader::bad();
        size_ = static_cast<uint64_t>(std::ftell(f_));
        std::rewind(f_);
    }
    uint64_t left() const { return size_ - static_cast<uint64_t>(std::ftell(f_)); }
    uint8_t byte() {
        const int c = std::getc(f_);
        if (c == EOF) Reader::bad();
        return static_cast<uint8_t>(c);
    }
    uint64_t varint() { return wire::readVarint([this] { return byte(); }, Reader::bad); }
    size_t count() {
        uint64_t n = varint();
        if (n > left()) Reader::bad();
        return static_cast<size_t>(n);
    }
    std::string bytes(uint64_t n) {
        std::string s(static_cast<size_t>(n), '\0');
        if (!s.empty() && std::fread(s.data(), 1, s.size(), f_) != s.size()) Reader::bad();
        return s;
    }
    std::string text() { return bytes(count()); }
    std::vector<Value> values() {
        Writer w;
        w.varint(count());
        w.text(text());
        Reader rd(w.out);
        return rd.values();
    }

private:
    std::FILE* f_;
    uint64_t size_ = 0;
};

}  // namespace

void writeResponse(const EncodedResponse& response, const std::function<void(std::string_view)>& sink) {
    sink(response.head);
    if (response.keys) response.keys->writeInsertsAlone(sink);
    sink(response.tail);
    for (auto piece : response.rows) sink(piece);
}

EncodedResponse encodeResponse(QueryResponse& r, uint64_t rowsAhead, uint64_t bytesAhead) {
    EncodedResponse e;
    const auto& file = r.insertedKeyFile;
    if (file && file->size() > 0 && file->lastChange() >= kListedChanges) {
        e.keys = file;
    } else if (file) {  // a few, among the first changes: the form every client reads
        file->forEach([&](InsertedKey k) { r.insertedKeys.push_back(std::move(k)); });
    }
    Writer w;
    w.byte(kResponseMark);
    w.byte(e.keys ? kInsertsAlone : formOf(r.insertedKeys));
    w.byte(static_cast<uint8_t>(r.status));
    w.text(r.message);
    w.varint(static_cast<uint64_t>(r.rowsAffected));
    if (e.keys)
        e.head = std::exchange(w.out, {});
    else
        writeKeys(w, r.insertedKeys);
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
    (e.keys ? e.tail : e.head) = std::move(w.out);
    e.rows = std::move(rows);
    return e;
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

char* IncomingRows::room(uint64_t n) {
    if (n > SIZE_MAX) Reader::bad();
    char* at = rows.receiveRoom(static_cast<size_t>(n));
    piece_ = at;
    return at;
}

void IncomingRows::take(uint64_t n) {
    Reader rd(std::string_view(piece_, static_cast<size_t>(n)));
    const uint64_t columns = rd.varint();
    const uint64_t count = rd.varint();
    if (columns > 65535) Reader::bad();
    rows.takeReceived(static_cast<int>(columns), count, rd.pos, static_cast<size_t>(n));
}

QueryResponse decodeResponse(std::string bytes, RowStore earlier) {
    Reader rd(bytes);
    QueryResponse r;
    const uint64_t rows = readAnswerHead(rd, r, [&](uint64_t change, std::vector<Value> key) {
        r.insertedKeys.push_back({change, std::move(key)});
    });
    uint64_t length = rd.varint();
    if (length != bytes.size() - rd.pos) Reader::bad();
    const size_t start = rd.pos;
    addRows(r, rows, std::move(bytes), start, std::move(earlier));
    return r;
}

QueryResponse decodeResponse(std::FILE* answer, std::shared_ptr<InsertedKeyFile> keys, RowStore earlier) {
    FileReader rd(answer);
    QueryResponse r;
    std::string notKept;
    const uint64_t rows = readAnswerHead(rd, r, [&](uint64_t change, std::vector<Value> key) {
        if (!notKept.empty()) return;
        try {
            keys->add(change, std::move(key));
        } catch (const KeysNotKept& e) {
            notKept = e.reason();
        }
    });
    if (rd.varint() != rd.left()) Reader::bad();
    addRows(r, rows, rd.bytes(rd.left()), 0, std::move(earlier));
    if (notKept.empty()) {
        try {
            keys->flush();
        } catch (const KeysNotKept& e) {
            notKept = e.reason();
        }
    }
    if (notKept.empty())
        r.insertedKeyFile = std::move(keys);
    else if (r.status == QueryResponse::Status::Ok)
        r.message = savedWithoutKeys(notKept + ", on this computer", r.message);
    return r;
}

std::optional<QueryResponse> decodeResponseStatus(std::string_view start) {
    try {
        Reader rd(start);
        QueryResponse r;
        if (rd.byte() != kResponseMark) return std::nullopt;
        const uint8_t form = rd.byte();
        if (form != kProtocol && form != kInsertsAlone) return std::nullopt;
        const uint8_t status = rd.byte();
        if (status > static_cast<uint8_t>(QueryResponse::Status::Unauthorized)) return std::nullopt;
        r.status = static_cast<QueryResponse::Status>(status);
        r.message = rd.text();
        return r;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string savedWithoutKeys(const std::string& why, const std::string& said) {
    std::string note = "The change was saved, but the keys of its inserted rows cannot be handed back: " + why +
                       ". Do not make the change again: open the table again to see its rows";
    if (said.empty()) return note;
    // What the server said of the saved change (a flush that failed) stays.
    return said + (said.back() == '.' ? " " : ". ") + note;
}

}  // namespace sql
