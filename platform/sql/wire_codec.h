#pragma once
// The byte forms the query service's messages are made of (varints, texts,
// packed values, changes), shared by the messages (wire.cpp) and by posts
// kept as their bytes (post_spool.cpp).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sql/errors.h"
#include "platform/sql/query_service.h"
#include "platform/sql/record_set.h"
#include "platform/sql/row_bytes.h"

namespace sql::wire {

inline constexpr char kRequestMark = 'Q';
inline constexpr char kResponseMark = 'R';
inline constexpr char kProtocol = 1;
// A request in this form has a byte of flags behind its protocol. Only a post
// that asks for no inserted keys (a tool's spool, whose keys nobody reads)
// goes in it; one in the first form asks for them, as every earlier client did.
inline constexpr char kProtocolWithFlags = 2;
inline constexpr uint8_t kAsksInsertedKeys = 1;

// No table has more fields than this (the engine's column limit). A change
// or a table's head that names more, or a change whose values are not one
// for each field it names, is no table's: refused by its counts, before its
// names or values are made (each would take many times its bytes on the wire).
inline constexpr uint64_t kMostFields = 2000;

// `what` ("A change names", "A change's key gives") `n` `items` ("fields", "values").
inline void checkFieldCount(uint64_t n, const char* what, const char* items) {
    if (n > kMostFields)
        throw SqlError(std::string(what) + " " + std::to_string(n) + " " + items + ": no table has that many (" +
                       std::to_string(kMostFields) + " fields at most)");
}

inline void checkValueCount(uint64_t values, uint64_t fields) {
    if (values != fields)
        throw SqlError("A change gives " + std::to_string(values) + " values for the " + std::to_string(fields) +
                       " fields it names");
}

// A change's key: at most a value for each of its table's `keyFields`.
inline void checkKeyCount(uint64_t values, uint64_t keyFields) {
    if (values > keyFields)
        throw SqlError("A change's key gives " + std::to_string(values) + " values for its table's " +
                       std::to_string(keyFields) + " key fields");
}

// How long the pieces are that a message is handed on in as it is made.
inline constexpr size_t kStreamedBytes = size_t{1} << 20;

class Writer {
public:
    Writer() = default;
    // What is written goes on to `sink` as it is made, in pieces of about
    // kStreamedBytes (a value's packed bytes that long straight from where they
    // lie): a message of any length is never held whole. flush() hands on the rest.
    explicit Writer(const std::function<void(std::string_view)>& sink) : sink_(&sink) {}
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
        const std::vector<std::string_view> pieces = one.pieces();
        uint64_t length = 0;
        for (const std::string_view piece : pieces) length += piece.size();
        varint(length);
        for (const std::string_view piece : pieces) {
            if (sink_ && piece.size() >= kStreamedBytes) {
                flush();
                (*sink_)(piece);
            } else {
                out.append(piece);
            }
        }
    }
    void change(const Change& c) {
        byte(static_cast<uint8_t>(c.kind));
        texts(c.fields);
        values(c.values);
        values(c.key);
        if (sink_ && out.size() >= kStreamedBytes) flush();
    }
    void changes(const std::vector<Change>& list) {
        varint(list.size());
        for (const auto& c : list) change(c);
    }
    void flush() {
        if (out.empty()) return;
        (*sink_)(out);
        out.clear();
    }
    std::string out;

private:
    const std::function<void(std::string_view)>* sink_ = nullptr;
};

// A varint from bytes `next` gives one at a time; `bad` on one past 64 bits.
template <class Next, class Bad>
uint64_t readVarint(Next&& next, Bad&& bad) {
    uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        const uint8_t b = next();
        v |= uint64_t(b & 0x7f) << shift;
        if (!(b & 0x80)) return v;
    }
    bad();
    return 0;
}

class Reader {
public:
    explicit Reader(std::string_view b) : bytes(b) {}
    [[noreturn]] static void bad() { throw SqlError("Malformed message"); }
    uint8_t byte() {
        if (pos >= bytes.size()) bad();
        return static_cast<uint8_t>(bytes[pos++]);
    }
    uint64_t varint() { return readVarint([this] { return byte(); }, bad); }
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
    std::vector<std::string> texts() { return texts(count()); }
    // Field names (a change's, a table's key fields), their count checked first.
    std::vector<std::string> names(const char* what, const char* items = "fields") {
        const size_t n = count();
        checkFieldCount(n, what, items);
        return texts(n);
    }
    // Made straight from their packed bytes: a large value is copied once, into
    // its Value. `counted` is shown their count before any is made.
    template <class Counted>
    std::vector<Value> values(Counted&& counted) {
        const size_t n = count();
        counted(n);
        const size_t length = count();
        if (n == 0) {
            if (length != 0) bad();
            return {};
        }
        row_bytes::Reader<true> packed{bytes.data() + pos, bytes.data() + pos + length};
        if (n > length) packed.bad();  // each takes a byte at least
        pos += length;
        std::vector<Value> out;
        out.reserve(n);
        for (size_t i = 0; i < n; ++i) out.push_back(packed.value());
        if (packed.p != packed.end) packed.bad();
        return out;
    }
    std::vector<Value> values() {
        return values([](size_t) {});
    }
    Change change() {
        Change c;
        uint8_t k = byte();
        if (k < 1 || k > 3) bad();
        c.kind = static_cast<Change::Kind>(k);
        c.fields = names("A change names");
        c.values = values([&](size_t n) { checkValueCount(n, c.fields.size()); });
        c.key = values([](size_t n) { checkFieldCount(n, "A change's key gives", "values"); });
        return c;
    }
    // Steps over a change as change() reads it, without making its values:
    // a post's record is read once to find its tables, then a change at a time as it is applied.
    Change::Kind skipChange() {
        const uint8_t k = byte();
        if (k < 1 || k > 3) bad();
        for (size_t n = count(); n > 0; --n) pos += count();
        for (int list = 0; list < 2; ++list) {  // its values, then its key
            const size_t values = count();
            const size_t packed = count();
            if (values == 0 && packed != 0) bad();
            pos += packed;
        }
        return static_cast<Change::Kind>(k);
    }
    std::vector<Change> changes() {
        std::vector<Change> list(count());
        for (auto& c : list) c = change();
        return list;
    }
    // A request's mark and protocol; its flags.
    uint8_t requestHeader() {
        if (byte() != static_cast<uint8_t>(kRequestMark)) bad();
        const uint8_t protocol = byte();
        if (protocol == kProtocol) return kAsksInsertedKeys;
        if (protocol != kProtocolWithFlags) bad();
        return byte();
    }
    std::string_view bytes;
    size_t pos = 0;

private:
    std::vector<std::string> texts(size_t n) {
        std::vector<std::string> v(n);
        for (auto& s : v) s = text();
        return v;
    }
};

// A request's fields up to its statement, as every request begins; `kind`
// is written in place of the request's own.
inline void requestStart(Writer& w, const QueryRequest& r, QueryRequest::Kind kind) {
    w.byte(kRequestMark);
    if (kind == QueryRequest::Kind::Post && r.spool && !r.insertedKeysOfSpool) {
        w.byte(kProtocolWithFlags);
        w.byte(0);
    } else {
        w.byte(kProtocol);
    }
    w.text(r.service);
    w.text(r.version);
    w.text(r.database);
    w.text(r.secret);
    w.byte(static_cast<uint8_t>(kind));
    w.text(r.statement);
}

}  // namespace sql::wire
