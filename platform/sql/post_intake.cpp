#include "platform/sql/post_intake.h"

#include <utility>

#include "platform/sql/post_spool.h"
#include "platform/sql/row_bytes.h"
#include "platform/sql/wire_codec.h"

namespace sql {
namespace {

[[noreturn]] void bad() { wire::Reader::bad(); }

constexpr uint64_t kTail = 65536;
// The least a change's buffer grows by.
constexpr size_t kGrowFrom = size_t{64} << 10;

// How far an item reaches in `bytes` from `at`, once all of it is there: each
// step is false while the bytes it needs are still to come. `most` is what
// the request holds from `at` to its end: a length past it is no request's
// and could never be whole, so it is refused at once, not waited for.
class Extent {
public:
    Extent(std::string_view bytes, size_t at, uint64_t most) : bytes_(bytes), start_(at), at_(at), most_(most) {}

    bool varint(uint64_t& v) {
        v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (!skip(1)) return false;
            const auto b = static_cast<unsigned char>(bytes_[at_ - 1]);
            v |= uint64_t(b & 0x7f) << shift;
            if (!(b & 0x80)) return true;
        }
        bad();
    }
    bool skip(uint64_t n) {
        if (n > most_ - size()) bad();
        if (n > bytes_.size() - at_) {
            wanted_ = size() + n;
            return false;
        }
        at_ += static_cast<size_t>(n);
        return true;
    }
    bool text() {
        uint64_t n;
        return varint(n) && skip(n);
    }
    // Field names, `n` of them; no table has more than kMostFields.
    bool names(uint64_t& n, const char* what, const char* items = "fields") {
        if (!varint(n)) return false;
        wire::checkFieldCount(n, what, items);
        if (n > most_ - size()) bad();  // each takes a byte at least
        for (uint64_t i = 0; i < n; ++i)
            if (!text()) return false;
        return true;
    }
    // A list of values: their count, checked by `counted` as soon as it is in, then their packed bytes.
    template <class Counted>
    bool values(uint64_t& n, Counted&& counted) {
        if (!varint(n)) return false;
        counted(n);
        return text();
    }
    // A change of a table with `keyFields` key fields: its counts are checked
    // as soon as each is in, never waited on.
    bool change(uint64_t keyFields) {
        if (!skip(1) || !names(names_, "A change names")) return false;
        return values(values_, [&](uint64_t n) { wire::checkValueCount(n, names_); }) &&
               values(keys_, [&](uint64_t n) { wire::checkKeyCount(n, keyFields); });
    }
    // What a change takes once made, beyond its bytes: a name and a value for each field, a key's values.
    uint64_t madeBeyondBytes() const {
        return names_ * sizeof(std::string) + (values_ + keys_) * sizeof(Value);
    }
    size_t size() const { return at_ - start_; }
    // How long the item is at least, as far as its bytes so far tell.
    uint64_t wanted() const { return wanted_; }

private:
    std::string_view bytes_;
    size_t start_, at_;
    uint64_t most_;
    uint64_t wanted_ = 0;
    uint64_t names_ = 0, values_ = 0, keys_ = 0;
};

// Checks a change's values as a table would take them (each value's form, a
// date's years) without making them; the rest of its form was measured whole.
void checkChange(std::string_view change) {
    wire::Reader rd(change);
    const uint8_t kind = rd.byte();
    if (kind < 1 || kind > 3) bad();
    for (size_t n = rd.count(); n > 0; --n) rd.pos += rd.count();  // the fields' names
    for (int list = 0; list < 2; ++list) {
        const uint64_t count = rd.varint();
        const size_t length = rd.count();
        const char* packed = change.data() + rd.pos;
        rd.pos += length;
        row_bytes::Reader<true> values{packed, packed + length};
        for (uint64_t i = 0; i < count; ++i) values.skip();
        if (values.p != values.end) bad();
    }
    if (rd.pos != change.size()) bad();
}

}  // namespace

PostIntake::PostIntake(uint64_t length, std::shared_ptr<PostSpool> spool, PayloadRoom room)
    : length_(length), spool_(std::move(spool)), room_(std::move(room)) {}

void PostIntake::take(std::string_view bytes) {
    if (bytes.empty()) return;
    // Decoded straight from the piece while nothing waits; only a change not
    // yet whole is kept. Its room grows with its bytes, doubling up to the
    // length they say it has, so a client holds room for what it sent, never
    // for what it only declared.
    compact();
    const size_t need = buffer_.size() + bytes.size();
    if (need > buffer_.capacity()) {
        // With room for the change's key and the piece that brings its end, mostly short.
        const size_t wanted =
            at_ + static_cast<size_t>(std::min<uint64_t>(wanted_ + kTail, length_ - consumed_));
        const size_t room = std::max(need, std::min(wanted, std::max(kGrowFrom, 2 * buffer_.capacity())));
        if (room_ && !room_(room)) throw IntakeNoRoom("no room for a change of the post");
        buffer_.reserve(room);
    }
    buffer_.append(bytes);
    while (step()) {
    }
}

void PostIntake::compact() {
    if (at_ == buffer_.size()) {
        // The room a large change took is given back once it is in the spool.
        if (buffer_.capacity() > kKeptRoom) std::string().swap(buffer_);
        buffer_.clear();
        at_ = 0;
    } else if (at_ >= 65536 && at_ >= buffer_.size() - at_) {
        // What is left, in a buffer of its own size once a large change took more.
        if (buffer_.capacity() > kKeptRoom) std::string(buffer_, at_).swap(buffer_);
        else buffer_.erase(0, at_);
        at_ = 0;
    }
}

bool PostIntake::step() {
    const std::string_view bytes(buffer_);
    const uint64_t most = length_ - consumed_;
    Extent e(bytes, at_, most);
    const auto item = [&] { return bytes.substr(at_, e.size()); };
    const auto done = [&] {
        consumed_ += e.size();
        at_ += e.size();
        wanted_ = 0;
        return true;
    };
    // While the item is not whole: how long it is at least.
    const auto more = [&] {
        wanted_ = e.wanted();
        return false;
    };
    switch (stage_) {
        case Stage::Head: {
            if (!e.skip(2)) return more();
            if (bytes[at_ + 1] == wire::kProtocolWithFlags && !e.skip(1)) return more();
            if (!(e.text() && e.text() && e.text() && e.text() && e.skip(1) && e.text())) return more();
            wire::Reader rd(item());
            flags_ = rd.requestHeader();
            request_.service = rd.text();
            request_.version = rd.text();
            request_.database = rd.text();
            request_.secret = rd.text();
            request_.kind = static_cast<QueryRequest::Kind>(rd.byte());
            if (request_.kind != QueryRequest::Kind::Post) bad();
            stage_ = Stage::Table;
            return done();
        }
        case Stage::Table: {
            uint64_t keyFields, count;
            if (!(e.text() && e.names(keyFields, "A table's head names", "key fields") && e.varint(count)))
                return more();
            wire::Reader rd(item());
            std::string name = rd.text();
            std::vector<std::string> keys = rd.texts();
            keyFields_ = keys.size();
            spool_->beginOrGoOn(std::move(name), std::move(keys));
            changesLeft_ = count;
            stage_ = Stage::Changes;
            return done();
        }
        case Stage::Changes: {
            if (changesLeft_ > 0) {
                if (!e.change(keyFields_)) return more();
                checkChange(item());
                spool_->addEncoded(item());
                // Its apply holds it as made, not only as its bytes.
                largest_ = std::max<uint64_t>(largest_, e.size() + e.madeBeyondBytes());
                --changesLeft_;
                return done();
            }
            if (consumed_ == length_) {
                stage_ = Stage::Done;
                return false;
            }
            if (tablesLeft_ > 0) {
                --tablesLeft_;
                stage_ = Stage::Table;
                return true;
            }
            // Several tables' posts follow the single table's form, which then holds no changes.
            if (!firstTable_ || !spool_->empty()) bad();
            firstTable_ = false;
            spool_->dropTable();
            stage_ = Stage::Posts;
            return true;
        }
        case Stage::Posts: {
            uint64_t tables;
            if (!e.varint(tables)) return more();
            if (tables > most) bad();  // each takes a byte at least
            tablesLeft_ = tables;
            changesLeft_ = 0;
            stage_ = Stage::Changes;
            return done();
        }
        case Stage::Done: return false;
    }
    return false;
}

QueryRequest PostIntake::finish() {
    while (step()) {
    }
    if (stage_ != Stage::Done || at_ != buffer_.size() || tablesLeft_ > 0) bad();
    // Its last change is in the spool: the room that change took goes now, not
    // with the intake, so what the server gives back while the post waits for
    // its apply's room is free in truth.
    std::string().swap(buffer_);
    at_ = 0;
    QueryRequest r = std::move(request_);
    r.spool = std::move(spool_);
    r.insertedKeysOfSpool = (flags_ & wire::kAsksInsertedKeys) != 0;
    return r;
}

}  // namespace sql
