#include "platform/sql/row_store.h"

#include <cstring>
#include <variant>

#include "platform/dataset/dataset.h"

namespace sql {
namespace {

uint64_t zigzag(int64_t v) { return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63); }
int64_t unzigzag(uint64_t v) { return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1); }

// Reads values from a byte run; `checked` guards every step against a short or
// malformed run (bytes from a peer), otherwise the bytes are our own.
template <bool checked>
struct Reader {
    const char* p;
    const char* end;

    [[noreturn]] static void bad() { throw ds::DatasetError("Malformed record data received"); }

    uint64_t varint() {
        uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if constexpr (checked) {
                if (p >= end) bad();
            }
            auto b = static_cast<unsigned char>(*p++);
            v |= uint64_t(b & 0x7f) << shift;
            if (!(b & 0x80)) return v;
        }
        bad();
    }

    void need(uint64_t n) {
        if constexpr (checked) {
            if (static_cast<uint64_t>(end - p) < n) bad();
        }
    }

    // Steps over one value, checking it as value() would.
    void skip() {
        need(1);
        char tag = *p++;
        switch (tag) {
            case 0: case 1: case 2: return;
            case 3: varint(); return;
            case 4: need(8); p += 8; return;
            case 5: {
                uint64_t n = varint();
                need(n);
                p += n;
                return;
            }
            case 6: --p; value(); return;
            case 7: --p; value(); return;
            default: bad();
        }
    }

    Value value() {
        need(1);
        char tag = *p++;
        switch (tag) {
            case 0: return Value();
            case 1: return Value(false);
            case 2: return Value(true);
            case 3: return Value(unzigzag(varint()));
            case 4: {
                need(8);
                double d;
                std::memcpy(&d, p, 8);
                p += 8;
                return Value(d);
            }
            case 5: {
                uint64_t n = varint();
                need(n);
                std::string s(p, n);
                p += n;
                return Value(std::move(s));
            }
            case 6: {
                auto days = unzigzag(varint());
                if constexpr (checked) {
                    if (days < INT32_MIN + 1 || days > INT32_MAX) bad();
                }
                return Value(core::Date::fromDays(static_cast<int32_t>(days)));
            }
            case 7: {
                auto days = unzigzag(varint());
                auto ms = varint();
                if constexpr (checked) {
                    if (days < INT32_MIN + 1 || days > INT32_MAX || ms >= 86'400'000) bad();
                }
                return Value(core::DateTime{core::Date::fromDays(static_cast<int32_t>(days)),
                                            static_cast<int32_t>(ms)});
            }
            default: bad();
        }
    }
};

}  // namespace

void RowStore::clear() {
    data_.clear();
    offsets_.clear();
    compact_ = true;
}

void RowStore::putVarint(uint64_t v) {
    while (v >= 0x80) {
        data_.push_back(static_cast<char>((v & 0x7f) | 0x80));
        v >>= 7;
    }
    data_.push_back(static_cast<char>(v));
}

void RowStore::beginRow() { offsets_.push_back(data_.size()); }

void RowStore::addInt(int64_t v) {
    data_.push_back(kInt);
    putVarint(zigzag(v));
}

void RowStore::addDouble(double v) {
    data_.push_back(kDouble);
    char b[8];
    std::memcpy(b, &v, 8);
    data_.append(b, 8);
}

void RowStore::addText(std::string_view s) {
    data_.push_back(kText);
    putVarint(s.size());
    data_.append(s);
}

void RowStore::addDate(core::Date d) {
    if (d.isNull()) return addNull();
    data_.push_back(kDate);
    putVarint(zigzag(d.days()));
}

void RowStore::addDateTime(const core::DateTime& dt) {
    if (dt.isNull()) return addNull();
    data_.push_back(kDateTime);
    putVarint(zigzag(dt.date.days()));
    putVarint(static_cast<uint64_t>(dt.msecs));
}

void RowStore::add(const Value& v) {
    std::visit(
        [this](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>) addNull();
            else if constexpr (std::is_same_v<T, bool>) addBool(x);
            else if constexpr (std::is_same_v<T, int64_t>) addInt(x);
            else if constexpr (std::is_same_v<T, double>) addDouble(x);
            else if constexpr (std::is_same_v<T, std::string>) addText(x);
            else if constexpr (std::is_same_v<T, core::Date>) addDate(x);
            else addDateTime(x);
        },
        v.variant());
}

size_t RowStore::encodeRow(const std::vector<Value>& row) {
    if (static_cast<int>(row.size()) != columns_)
        throw ds::DatasetError("Row has " + std::to_string(row.size()) + " values, expected " +
                               std::to_string(columns_));
    size_t at = data_.size();
    for (const auto& v : row) add(v);
    return at;
}

void RowStore::appendRow(const std::vector<Value>& row) { offsets_.push_back(encodeRow(row)); }

void RowStore::insertRow(size_t at, const std::vector<Value>& row) {
    size_t off = encodeRow(row);
    offsets_.insert(offsets_.begin() + static_cast<std::ptrdiff_t>(at), off);
    if (at + 1 != offsets_.size()) compact_ = false;
}

void RowStore::replaceRow(size_t i, const std::vector<Value>& row) {
    offsets_.at(i) = encodeRow(row);
    compact_ = false;
}

void RowStore::eraseRow(size_t i) {
    offsets_.erase(offsets_.begin() + static_cast<std::ptrdiff_t>(i));
    compact_ = false;
}

void RowStore::decodeRow(size_t i, std::vector<Value>& out) const {
    Reader<false> r{data_.data() + offsets_.at(i), data_.data() + data_.size()};
    out.resize(static_cast<size_t>(columns_));
    for (auto& v : out) v = r.value();
}

std::vector<Value> RowStore::row(size_t i) const {
    std::vector<Value> out;
    decodeRow(i, out);
    return out;
}

Value RowStore::value(size_t row, int column) const {
    Reader<false> r{data_.data() + offsets_.at(row), data_.data() + data_.size()};
    for (int c = 0; c < column; ++c) r.skip();
    return r.value();
}

std::string_view RowStore::packed() {
    if (!compact_) {
        RowStore fresh(columns_);
        fresh.data_.reserve(data_.size());
        std::vector<Value> buf;
        for (size_t i = 0; i < size(); ++i) {
            decodeRow(i, buf);
            fresh.appendRow(buf);
        }
        *this = std::move(fresh);
    }
    return data_;
}

RowStore RowStore::fromPacked(int columns, uint64_t rows, std::string bytes) {
    RowStore s(columns);
    s.data_ = std::move(bytes);
    // Each row takes at least one byte per value, which bounds the count we reserve.
    if (columns > 0 && rows > s.data_.size() / static_cast<uint64_t>(columns))
        Reader<true>::bad();
    if (columns == 0 && rows > 0) Reader<true>::bad();
    s.offsets_.reserve(rows);
    Reader<true> r{s.data_.data(), s.data_.data() + s.data_.size()};
    for (uint64_t i = 0; i < rows; ++i) {
        s.offsets_.push_back(static_cast<uint64_t>(r.p - s.data_.data()));
        for (int c = 0; c < columns; ++c) r.skip();
    }
    if (r.p != r.end) Reader<true>::bad();
    return s;
}

}  // namespace sql
