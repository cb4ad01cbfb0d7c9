#include "platform/xbase/table.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "platform/core/clock.h"
#include "platform/core/files.h"
#include "platform/core/text.h"
#include "platform/xbase/dbf_util.h"
#include "platform/xbase/file_io.h"
#include "platform/xbase/memo_file.h"

namespace xbase {

namespace {

constexpr size_t kSequentialBlock = 256 * 1024;
constexpr size_t kRandomBlock = 1;  // one record: look-ups jump around

std::string withDbfExtension(const std::string& name) {
    auto slash = name.find_last_of("/\\");
    auto dot = name.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name + ".DBF";
    return name;
}

// "name.dbf" + "fpt" -> "name.fpt", keeping the extension's letter case.
std::string siblingName(const std::string& dbfName, const char* ext) {
    auto dot = dbfName.find_last_of('.');
    std::string stem = dot == std::string::npos ? dbfName : dbfName.substr(0, dot);
    std::string dbfExt = dot == std::string::npos ? "DBF" : dbfName.substr(dot + 1);
    bool lower = !dbfExt.empty() && std::islower(static_cast<unsigned char>(dbfExt[0]));
    return stem + "." + (lower ? core::toLower(ext) : core::toUpper(ext));
}

struct FileStamp {
    uint64_t inode = 0, size = 0;
    int64_t mtimeNs = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp stampOf(const std::filesystem::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return {};
    return {static_cast<uint64_t>(st.st_ino), static_cast<uint64_t>(st.st_size),
            int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

}  // namespace

struct Table::Impl : MemoSource {
    Table* self = nullptr;
    std::string folder, tableName;
    bool exclusive = false, readOnly = false;
    std::string indexName, filterText;

    // --- open state
    std::filesystem::path dbfPath, memoPath, cdxPath;
    File dbf;
    MemoFile memo;
    DbfHeader header;
    bool writable = false;
    std::vector<ds::FieldDef> defs;
    std::vector<int> visible;  // record-set field -> header field
    bool hasCdx = false;
    CompoundIndex cdx;
    FileStamp cdxStamp;
    bool cdxDirty = false;
    std::vector<Expression> tagKeys, tagFors;  // per cdx tag
    int activeTag = -1;
    Expression filter;

    // --- record cache: records [blockFirst, blockFirst + blockCount), 1-based
    std::string block;
    uint32_t blockFirst = 0, blockCount = 0;

    // --- cursor
    uint32_t cur = 0;       // record number, 0 = none
    size_t curPos = 0;      // position in the active tag's order
    int64_t logicalPos = 0;  // 1-based position in the current order, 0 = unknown
    mutable int64_t countCache = -1;

    std::string name() const { return dbfPath.empty() ? tableName : dbfPath.filename().string(); }
    [[noreturn]] void fail(const std::string& what) const { throw XbaseError(name() + ": " + what); }

    // ------------------------------------------------------------ records
    uint32_t count() const { return header.recordCount; }
    uint64_t recordOffset(uint32_t recno) const { return header.headerLength + uint64_t(recno - 1) * header.recordLength; }

    const char* rec(uint32_t recno) {
        if (recno >= blockFirst && recno < blockFirst + blockCount)
            return block.data() + size_t(recno - blockFirst) * header.recordLength;
        bool sequential = blockCount > 0 && (recno == blockFirst + blockCount || recno + 1 == blockFirst);
        size_t want = std::max<size_t>(1, (sequential ? kSequentialBlock : kRandomBlock) / header.recordLength);
        uint32_t first = recno;
        if (sequential && recno + 1 == blockFirst)  // walking backwards
            first = recno >= want ? uint32_t(recno - want + 1) : 1u;
        size_t n = std::min<size_t>(want, size_t(count() - first + 1));
        block.resize(n * header.recordLength);
        size_t got = dbf.readAt(recordOffset(first), block.data(), block.size());
        if (got < block.size()) {
            blockCount = 0;
            fail("record " + std::to_string(recno) + " lies beyond the end of the file");
        }
        blockFirst = first;
        blockCount = static_cast<uint32_t>(n);
        return block.data() + size_t(recno - blockFirst) * header.recordLength;
    }

    void patchCache(uint32_t recno, const char* bytes) {
        if (recno >= blockFirst && recno < blockFirst + blockCount)
            std::memcpy(block.data() + size_t(recno - blockFirst) * header.recordLength, bytes, header.recordLength);
    }

    bool passes(const char* r) const { return r[0] != '*' && (!filter.valid() || filter.test(r)); }
    bool visibleRecord(uint32_t recno) { return recno >= 1 && recno <= count() && passes(rec(recno)); }

    std::string memoText(const DbfField& f, const char* record) const override {
        if (!memo.isOpen()) return {};
        try {
            return memo.read(memoBlock(f, record));
        } catch (const XbaseError&) {
            return {};
        }
    }

    // ------------------------------------------------------------ order
    const IndexTag* tag() const { return activeTag >= 0 ? &cdx.tags()[size_t(activeTag)] : nullptr; }
    size_t tagSize() const { return tag()->keys.size(); }
    // Record at a position of the tag's order (descending tags walk backwards).
    uint32_t tagRecAt(size_t pos) const {
        const TagKeys& k = tag()->keys;
        return tag()->info.descending ? k.recno(k.size() - 1 - pos) : k.recno(pos);
    }
    size_t physicalToLogical(size_t i) const { return tag()->info.descending ? tagSize() - 1 - i : i; }

    bool seekForward(size_t from) {  // tag order: first visible position >= from
        for (size_t p = from; p < tagSize(); ++p) {
            if (visibleRecord(tagRecAt(p))) {
                curPos = p;
                cur = tagRecAt(p);
                return true;
            }
        }
        return false;
    }
    bool seekBackward(size_t from) {  // tag order: last visible position <= from
        for (size_t p = from + 1; p-- > 0;) {
            if (visibleRecord(tagRecAt(p))) {
                curPos = p;
                cur = tagRecAt(p);
                return true;
            }
        }
        return false;
    }
    bool scanForward(uint32_t from) {  // record order
        for (uint32_t r = from; r >= 1 && r <= count(); ++r) {
            if (passes(rec(r))) {
                cur = r;
                return true;
            }
        }
        return false;
    }
    bool scanBackward(uint32_t from) {
        for (uint32_t r = std::min(from, count()); r >= 1; --r) {
            if (passes(rec(r))) {
                cur = r;
                return true;
            }
        }
        return false;
    }

    bool moveFirst() {
        refresh();
        bool ok = tag() ? seekForward(0) : scanForward(1);
        if (!ok) cur = 0;
        logicalPos = ok ? 1 : 0;
        return ok;
    }
    bool moveLast() {
        refresh();
        bool ok = tag() ? (tagSize() > 0 && seekBackward(tagSize() - 1)) : scanBackward(count());
        if (!ok) cur = 0;
        logicalPos = 0;
        return ok;
    }
    bool moveNext() {
        if (cur == 0) return false;
        uint32_t keepRec = cur;
        size_t keepPos = curPos;
        bool ok = tag() ? seekForward(curPos + 1) : scanForward(cur + 1);
        if (!ok) {
            cur = keepRec;
            curPos = keepPos;
            return false;
        }
        if (logicalPos > 0) ++logicalPos;
        return true;
    }
    bool movePrior() {
        if (cur == 0) return false;
        uint32_t keepRec = cur;
        size_t keepPos = curPos;
        bool ok = tag() ? (curPos > 0 && seekBackward(curPos - 1)) : (cur > 1 && scanBackward(cur - 1));
        if (!ok) {
            cur = keepRec;
            curPos = keepPos;
            return false;
        }
        if (logicalPos > 1) --logicalPos;
        else logicalPos = 0;
        return true;
    }

    int64_t visibleCount() {
        if (countCache >= 0) return countCache;
        int64_t n = 0;
        if (tag()) {
            for (size_t p = 0; p < tagSize(); ++p) n += visibleRecord(tagRecAt(p)) ? 1 : 0;
        } else {
            for (uint32_t r = 1; r <= count(); ++r) n += passes(rec(r)) ? 1 : 0;
        }
        countCache = n;
        return n;
    }

    int64_t positionOfCurrent() {
        if (cur == 0) return 0;
        if (logicalPos > 0) return logicalPos;
        int64_t n = 0;
        if (tag()) {
            for (size_t p = 0; p < curPos; ++p) n += visibleRecord(tagRecAt(p)) ? 1 : 0;
        } else {
            for (uint32_t r = 1; r < cur; ++r) n += passes(rec(r)) ? 1 : 0;
        }
        logicalPos = n + 1;
        return logicalPos;
    }

    // Position of the current record in the tag after keys changed.
    void relocateInTag() {
        if (!tag() || cur == 0) return;
        const TagKeys& k = tag()->keys;
        std::string key;
        tagKeys[size_t(activeTag)].key(rec(cur), key);
        size_t i = k.find(key, cur);
        if (i == k.size()) {  // not in this tag (FOR condition): fall back to the nearest key
            i = std::min(k.lowerBound(key), k.size() ? k.size() - 1 : 0);
        }
        curPos = k.size() ? physicalToLogical(i) : 0;
    }

    // ------------------------------------------------------------ shared-mode refresh
    void refresh() {
        if (!dbf.isOpen() || exclusive) return;
        refreshCount();
        reloadIndexIfChanged();
    }

    // Takes up records other holders appended (never shrinking below what the file holds).
    void refreshCount() {
        unsigned char b[4];
        if (dbf.readAt(4, b, 4) != 4) return;
        uint32_t n = getLE32(b);
        uint64_t need = header.headerLength + uint64_t(n) * header.recordLength;
        if (n != header.recordCount && need <= dbf.size()) {
            header.recordCount = n;
            blockCount = 0;
            countCache = -1;
        }
    }

    void reloadIndexIfChanged() {
        if (!hasCdx || cdxDirty) return;
        FileStamp now = stampOf(cdxPath);
        if (now == cdxStamp) return;
        std::string active = tag() ? tag()->info.name : std::string();
        loadIndex();
        if (!active.empty()) selectTag(active);
        countCache = -1;
    }

    void loadIndex() {
        cdxStamp = stampOf(cdxPath);
        cdx = CompoundIndex::read(cdxPath, &header);
        compileTags();
    }

    void compileTags() {
        tagKeys.clear();
        tagFors.clear();
        for (auto& t : cdx.tags()) {
            Expression k, f;
            if (t.info.evaluable) {
                k = Expression::compile(t.info.keyExpression, header, this);
                if (!t.info.forExpression.empty()) f = Expression::compile(t.info.forExpression, header, this);
            }
            tagKeys.push_back(std::move(k));
            tagFors.push_back(std::move(f));
        }
        activeTag = -1;
    }

    void selectTag(const std::string& name) {
        activeTag = -1;
        if (name.empty()) return;
        for (size_t i = 0; i < cdx.tags().size(); ++i)
            if (core::equalsNoCase(cdx.tags()[i].info.name, name)) activeTag = static_cast<int>(i);
        if (activeTag < 0) {
            if (!hasCdx) fail("index tag '" + name + "' not found: the table has no index file");
            fail("index tag '" + name + "' not found in " + cdxPath.filename().string());
        }
    }

    void saveIndex() {
        cdx.save(cdxPath);
        cdxStamp = stampOf(cdxPath);
        cdxDirty = false;
    }

    // Shared opens write the index at once; exclusive ones when the table closes.
    void indexChanged() {
        cdxDirty = true;
        if (!exclusive) saveIndex();
    }

    // ------------------------------------------------------------ writing helpers
    void requireWritable(const char* what) const {
        if (!writable) fail(std::string("cannot ") + what + ": the table is open read-only");
        for (const auto& t : cdx.tags())
            if (!t.info.evaluable)
                fail(std::string("cannot ") + what + ": index tag " + t.info.name + " has an expression this program cannot evaluate ('" +
                     t.info.keyExpression + "')");
    }

    void requireExclusive(const char* what) const {
        if (!exclusive) fail(std::string("cannot ") + what + ": the table must be opened exclusively");
    }

    void writeCountAndDate() {
        char b[8] = {};
        core::Date today = core::today();
        encodeCountAndDate(b, header.recordCount, today);
        dbf.writeAt(1, b + 1, 7);  // bytes 1..7: update date and record count
        header.lastUpdate = today;
    }

    struct KeyState {
        std::string key;
        bool in = false;
    };

    KeyState keyOf(size_t t, const char* r) {
        KeyState s;
        s.in = !tagFors[t].valid() || tagFors[t].test(r);
        if (s.in) tagKeys[t].key(r, s.key);
        return s;
    }

    void indexRecord(uint32_t recno, const char* oldRec, const char* newRec) {
        bool changed = false;
        for (size_t t = 0; t < cdx.tags().size(); ++t) {
            IndexTag& tg = cdx.tags()[t];
            KeyState before = oldRec ? keyOf(t, oldRec) : KeyState{};
            KeyState after = keyOf(t, newRec);
            if (before.in == after.in && before.key == after.key) continue;
            if (before.in) changed |= tg.keys.erase(before.key, recno);
            if (after.in) {
                if (tg.info.unique && tg.keys.lowerBound(after.key) < tg.keys.size() &&
                    tg.keys.key(tg.keys.lowerBound(after.key)) == after.key)
                    continue;
                tg.keys.insert(after.key, recno);
                changed = true;
            }
        }
        if (changed) indexChanged();
    }

    void buildTag(IndexTag& tg, const Expression& key, const Expression& forExpr) {
        tg.keys = TagKeys(tg.info.keyLength);
        tg.keys.reserve(count());
        std::string k;
        blockCount = 0;
        for (uint32_t r = 1; r <= count(); ++r) {
            const char* rr = rec(r);
            if (forExpr.valid() && !forExpr.test(rr)) continue;
            key.key(rr, k);
            tg.keys.pushBack(k, r);
        }
        tg.keys.sortAll();
        if (tg.info.unique) tg.keys.dropDuplicateKeys();
    }

    void setStructuralFlag() {
        if (header.hasStructuralIndex()) return;
        header.tableFlags |= 0x01;
        unsigned char f = header.tableFlags;
        dbf.writeAt(28, &f, 1);
    }

    // Re-takes the open lock after the table file was replaced.
    void reopenAfterReplace() {
        dbf = File::open(dbfPath, true);
        if (!dbf.tryLock(kOpenLockOffset, 1, true)) fail("the table was opened elsewhere while it was being rewritten");
        blockCount = 0;
    }

    // Keeps an exclusive-only step safe on a shared open that no one else holds.
    template <class Fn>
    void withSoleAccess(const char* what, Fn fn) {
        if (exclusive) {
            fn();
            return;
        }
        if (!dbf.tryLock(kOpenLockOffset, 1, true))
            fail(std::string("cannot ") + what + ": the table is open elsewhere");
        try {
            fn();
        } catch (...) {
            dbf.tryLock(kOpenLockOffset, 1, false);
            throw;
        }
        dbf.tryLock(kOpenLockOffset, 1, false);
    }

    void closeFiles() {
        dbf.close();
        memo.close();
        cdx = CompoundIndex();
        tagKeys.clear();
        tagFors.clear();
        filter = Expression();
        activeTag = -1;
        defs.clear();
        visible.clear();
        header = DbfHeader();
        dbfPath.clear();
        memoPath.clear();
        cdxPath.clear();
        hasCdx = false;
        cdxDirty = false;
        block.clear();
        blockCount = 0;
        cur = 0;
        logicalPos = 0;
        countCache = -1;
    }

    std::filesystem::path findSibling(const char* ext) const {
        std::string want = siblingName(dbfPath.filename().string(), ext);
        auto p = core::findNoCase(dbfPath.parent_path(), want);
        return p ? *p : std::filesystem::path();
    }

    void open();
};

void Table::Impl::open() {
    if (tableName.empty()) throw XbaseError("No table name given");
    std::string file = withDbfExtension(tableName);
    std::filesystem::path dir = folder.empty() ? std::filesystem::path(".") : std::filesystem::path(folder);
    auto found = core::findNoCase(dir, file);
    if (!found) throw XbaseError(file + ": table not found in folder '" + (folder.empty() ? std::string(".") : folder) + "'");
    dbfPath = *found;
    try {
        writable = !readOnly;
        try {
            dbf = File::open(dbfPath, writable);
        } catch (const XbaseError&) {
            if (!writable) throw;
            dbf = File::open(dbfPath, false);
            writable = false;
            if (exclusive) throw;
        }
        if (exclusive) {
            if (!dbf.tryLock(kOpenLockOffset, 1, true))
                fail("the table is open elsewhere and cannot be opened exclusively");
        } else if (!dbf.tryLock(kOpenLockOffset, 1, false)) {
            fail("the table is opened exclusively elsewhere");
        }
        uint64_t size = dbf.size();
        std::string head(kHeaderPrefix, '\0');
        head.resize(dbf.readAt(0, head.data(), head.size()));
        if (head.size() < kHeaderPrefix) fail("the table header is truncated");
        size_t hlen = getLE16(reinterpret_cast<const unsigned char*>(head.data()) + 8);
        if (hlen > head.size()) {
            head.resize(hlen);
            head.resize(dbf.readAt(0, head.data(), hlen));
        }
        header = parseHeader(head, size, name());
        for (size_t i = 0; i < header.fields.size(); ++i) {
            if (header.fields[i].hidden() || header.fields[i].type == '0') continue;
            visible.push_back(static_cast<int>(i));
            defs.push_back(fieldDefOf(header.fields[i]));
        }
        if (header.memo != MemoKind::None) {
            std::filesystem::path m;
            if (header.memo == MemoKind::Fpt) m = findSibling("fpt");
            else m = findSibling("dbt");
            if (m.empty() && header.version == 0x03) {  // no memo mark: take whichever exists
                m = findSibling("fpt");
                if (!m.empty()) header.memo = MemoKind::Fpt;
            }
            if (m.empty())
                fail(std::string("the memo file ") + siblingName(dbfPath.filename().string(), header.memo == MemoKind::Fpt ? "fpt" : "dbt") +
                     " is missing");
            memoPath = m;
            memo = MemoFile::open(memoPath, header.memo, writable);
        }
        cdxPath = findSibling("cdx");
        hasCdx = !cdxPath.empty();
        if (!hasCdx) cdxPath = dbfPath.parent_path() / siblingName(dbfPath.filename().string(), "cdx");
        if (hasCdx) loadIndex();
        selectTag(indexName);
        if (!filterText.empty()) filter = Expression::compile(filterText, header, this);
    } catch (const ExpressionError& e) {
        std::string msg = name() + ": " + e.what();
        closeFiles();
        throw ExpressionError(msg, e.position());
    } catch (...) {
        closeFiles();
        throw;
    }
}

// ---------------------------------------------------------------------- Table

Table::Table() : d_(std::make_unique<Impl>()) { d_->self = this; }

Table::Table(std::string folder, std::string tableName) : Table() {
    d_->folder = std::move(folder);
    d_->tableName = std::move(tableName);
}

Table::~Table() {
    try {
        close();
    } catch (...) {
        // A destructor must not throw; the index stays as last saved.
    }
}

void Table::setFolder(std::string folder) {
    if (active()) d_->fail("cannot change the folder of an open table");
    d_->folder = std::move(folder);
}

void Table::setTableName(std::string tableName) {
    if (active()) d_->fail("cannot change the name of an open table");
    d_->tableName = std::move(tableName);
}

const std::string& Table::folder() const { return d_->folder; }
const std::string& Table::tableName() const { return d_->tableName; }

void Table::setExclusive(bool on) {
    if (active()) d_->fail("cannot change the open mode of an open table");
    d_->exclusive = on;
}
bool Table::exclusive() const { return d_->exclusive; }

void Table::setReadOnly(bool on) {
    if (active()) d_->fail("cannot change the open mode of an open table");
    d_->readOnly = on;
}
bool Table::readOnly() const { return d_->readOnly; }

std::filesystem::path Table::path() const { return d_->dbfPath; }

void Table::setIndexName(std::string tag) {
    if (active()) {
        if (state() != State::Browse) d_->fail("cannot change the order while a record is being edited");
        d_->selectTag(tag);
        d_->indexName = std::move(tag);
        d_->countCache = -1;
        first();
    } else {
        d_->indexName = std::move(tag);
    }
}

const std::string& Table::indexName() const { return d_->indexName; }

std::vector<TagInfo> Table::indexTags() const {
    std::vector<TagInfo> out;
    for (const auto& t : d_->cdx.tags()) out.push_back(t.info);
    return out;
}

bool Table::hasIndexTag(std::string_view tag) const { return d_->cdx.findTag(tag) != nullptr; }

void Table::setFilter(std::string_view expression) {
    std::string text = core::trimmed(expression);
    if (active()) {
        if (state() != State::Browse) d_->fail("cannot set a filter while a record is being edited");
        Expression e;
        if (!text.empty()) {
            try {
                e = Expression::compile(text, d_->header, d_.get());
            } catch (const ExpressionError& err) {
                throw ExpressionError(d_->name() + ": " + err.what(), err.position());
            }
            if (e.type() != ExprType::Logical)
                throw ExpressionError(d_->name() + ": the filter '" + text + "' is not a condition", 1);
        }
        d_->filter = std::move(e);
        d_->filterText = text;
        d_->countCache = -1;
        first();
    } else {
        d_->filterText = text;
    }
}

const std::string& Table::filter() const { return d_->filterText; }

bool Table::findKey(const Value& key) { return findKey(std::vector<Value>{key}); }

bool Table::findKey(const std::vector<Value>& keys) {
    if (!active()) d_->fail("cannot look up a key: the table is not open");
    const IndexTag* tg = d_->tag();
    if (!tg) d_->fail("cannot look up a key: no index tag is active");
    std::string key;
    if (keys.size() == 1 || tg->info.keyType != ExprType::Character) {
        key = keys.empty() ? std::string() : encodeKeyValue(keys[0], tg->info.keyType, tg->info.keyLength);
    } else {
        // Several values: each padded to the width of its part of the key expression.
        std::vector<std::string> parts;
        std::string expr = tg->info.keyExpression;
        int depth = 0;
        size_t start = 0;
        for (size_t i = 0; i <= expr.size(); ++i) {
            char c = i < expr.size() ? expr[i] : '+';
            if (c == '(') ++depth;
            if (c == ')') --depth;
            if (c == '+' && depth == 0) {
                parts.push_back(expr.substr(start, i - start));
                start = i + 1;
            }
        }
        for (size_t i = 0; i < keys.size(); ++i) {
            int width = 0;
            if (parts.size() == keys.size()) {
                try {
                    width = Expression::compile(parts[i], d_->header).width();
                } catch (const ExpressionError&) {
                    width = 0;
                }
            }
            std::string text = core::utf8ToCp1252(keys[i].toString());
            if (keys[i].isDate()) text = core::dtosDate(keys[i].toDate());
            if (width > 0) text.resize(size_t(width), ' ');
            key += text;
        }
        key = encodeKeyValue(Value(core::cp1252ToUtf8(key)), ExprType::Character, tg->info.keyLength);
    }
    return seekKeyBytes(key, false);
}

bool Table::seek(std::string_view keyText, bool partial) {
    if (!active()) d_->fail("cannot seek: the table is not open");
    const IndexTag* tg = d_->tag();
    if (!tg) d_->fail("cannot seek: no index tag is active");
    if (!partial || tg->info.keyType != ExprType::Character)
        return seekKeyBytes(encodeKeyValue(Value(keyText), tg->info.keyType, tg->info.keyLength), false);
    std::string prefix = core::utf8ToCp1252(keyText);
    if (prefix.size() > size_t(tg->info.keyLength)) prefix.resize(size_t(tg->info.keyLength));
    return seekKeyBytes(prefix, true);
}

bool Table::seekKeyBytes(const std::string& key, bool partial) {
    if (state() != State::Browse) d_->fail("cannot look up a key while a record is being edited");
    const IndexTag* tg = d_->tag();
    const TagKeys& k = tg->keys;
    auto matches = [&](size_t i) { return k.key(i).substr(0, partial ? key.size() : k.keyLength()) == key; };
    size_t lo = k.lowerBound(key);
    size_t hi = lo;
    while (hi < k.size() && matches(hi)) ++hi;
    if (lo == hi) return false;
    // First visible match in the tag's own order.
    for (size_t n = 0; n < hi - lo; ++n) {
        size_t i = tg->info.descending ? hi - 1 - n : lo + n;
        uint32_t r = k.recno(i);
        if (d_->visibleRecord(r)) {
            d_->cur = r;
            d_->curPos = d_->physicalToLogical(i);
            d_->logicalPos = 0;
            setPositionFlags(false, false);
            return true;
        }
    }
    return false;
}

void Table::addIndex(const std::string& tag, const std::string& keyExpression, const TagOptions& options) {
    if (!active()) d_->fail("cannot add an index tag: the table is not open");
    if (state() != State::Browse) d_->fail("cannot add an index tag while a record is being edited");
    d_->requireWritable("add an index tag");
    std::string name = core::toUpper(core::trimmed(tag));
    if (name.empty() || name.size() > 10) d_->fail("invalid index tag name '" + tag + "' (1 to 10 characters)");
    Expression key, forExpr;
    try {
        key = Expression::compile(keyExpression, d_->header, d_.get());
        if (!options.forExpression.empty()) {
            forExpr = Expression::compile(options.forExpression, d_->header, d_.get());
            if (forExpr.type() != ExprType::Logical) d_->fail("the FOR expression '" + options.forExpression + "' is not a condition");
        }
    } catch (const ExpressionError& e) {
        throw ExpressionError(d_->name() + ": " + e.what(), e.position());
    }
    if (key.width() <= 0 || key.width() > 240) d_->fail("the key expression '" + keyExpression + "' gives keys of width " + std::to_string(key.width()) + " (1 to 240 allowed)");
    d_->withSoleAccess("add an index tag", [&] {
        if (d_->hasCdx) d_->reloadIndexIfChanged();
        IndexTag tg;
        tg.info.name = name;
        tg.info.keyExpression = core::trimmed(keyExpression);
        tg.info.forExpression = core::trimmed(options.forExpression);
        tg.info.descending = options.descending;
        tg.info.unique = options.unique;
        tg.info.keyLength = key.width();
        tg.info.keyType = key.type();
        d_->buildTag(tg, key, forExpr);
        std::string active = d_->tag() ? d_->tag()->info.name : std::string();
        d_->cdx.putTag(std::move(tg));
        d_->saveIndex();
        d_->hasCdx = true;
        d_->setStructuralFlag();
        d_->compileTags();
        d_->selectTag(active);
    });
    d_->countCache = -1;
    first();
}

void Table::reindex() {
    if (!active()) d_->fail("cannot rebuild the index: the table is not open");
    if (state() != State::Browse) d_->fail("cannot rebuild the index while a record is being edited");
    d_->requireWritable("rebuild the index");
    if (!d_->hasCdx) return;
    d_->withSoleAccess("rebuild the index", [&] {
        for (size_t t = 0; t < d_->cdx.tags().size(); ++t)
            d_->buildTag(d_->cdx.tags()[t], d_->tagKeys[t], d_->tagFors[t]);
        d_->saveIndex();
    });
    d_->countCache = -1;
    first();
}

void Table::pack() {
    if (!active()) d_->fail("cannot pack: the table is not open");
    if (state() != State::Browse) d_->fail("cannot pack while a record is being edited");
    d_->requireExclusive("pack");
    d_->requireWritable("pack");
    Impl& d = *d_;
    std::string head(d.header.headerLength, '\0');
    d.dbf.readAt(0, head.data(), head.size());
    std::string out = head;
    uint32_t kept = 0;
    d.blockCount = 0;
    for (uint32_t r = 1; r <= d.count(); ++r) {
        const char* rr = d.rec(r);
        if (rr[0] == '*') continue;
        out.append(rr, d.header.recordLength);
        ++kept;
    }
    out.push_back('\x1A');
    encodeCountAndDate(out.data(), kept, core::today());
    d.dbf.close();
    try {
        core::writeFileAtomically(d.dbfPath, out);
    } catch (const std::exception& e) {
        d.reopenAfterReplace();
        d.fail(std::string("cannot pack: ") + e.what());
    }
    d.reopenAfterReplace();
    d.header.recordCount = kept;
    d.header.lastUpdate = core::today();
    if (d.hasCdx) {
        for (size_t t = 0; t < d.cdx.tags().size(); ++t) d.buildTag(d.cdx.tags()[t], d.tagKeys[t], d.tagFors[t]);
        d.saveIndex();
    }
    d.countCache = -1;
    first();
}

void Table::zap() {
    if (!active()) d_->fail("cannot empty the table: it is not open");
    if (state() != State::Browse) d_->fail("cannot empty the table while a record is being edited");
    d_->requireExclusive("empty the table");
    d_->requireWritable("empty the table");
    Impl& d = *d_;
    d.header.recordCount = 0;
    d.writeCountAndDate();  // the header first: a crash leaves unreferenced bytes, not missing records
    d.dbf.truncate(d.header.headerLength);
    d.dbf.writeAt(d.header.headerLength, "\x1A", 1);
    d.blockCount = 0;
    if (d.memo.isOpen()) {
        d.memo.file().writeAt(0, MemoFile::emptyImage(d.header.memo, d.memo.blockSize()));
        d.memo.file().truncate(512);
    }
    if (d.hasCdx) {
        for (auto& t : d.cdx.tags()) t.keys.clear();
        d.saveIndex();
    }
    d.countCache = -1;
    first();
}

void Table::create(const std::filesystem::path& folder, std::string_view tableName, const std::vector<ds::FieldDef>& defs,
                   DbfFlavor flavor) {
    create(folder, tableName, specsFromDefs(defs, flavor), flavor);
}

void Table::create(const std::filesystem::path& folder, std::string_view tableName, const std::vector<FieldSpec>& fields,
                   DbfFlavor flavor) {
    std::string file = withDbfExtension(std::string(tableName));
    if (core::findNoCase(folder, file)) throw XbaseError(file + ": a table of that name already exists");
    DbfHeader h = makeHeader(fields, flavor, file);
    h.lastUpdate = core::today();
    std::string bytes = serializeHeader(h);
    bytes.push_back('\x1A');
    try {
        if (h.memo != MemoKind::None) {
            std::string memoName = siblingName(file, h.memo == MemoKind::Fpt ? "fpt" : "dbt");
            core::writeFileAtomically(folder / memoName, MemoFile::emptyImage(h.memo));
        }
        core::writeFileAtomically(folder / file, bytes);
    } catch (const std::exception& e) {
        throw XbaseError(file + ": cannot create the table (" + e.what() + ")");
    }
}

const DbfHeader& Table::header() const { return d_->header; }

int64_t Table::physicalRecNo() const { return active() && hasCurrent() ? d_->cur : 0; }

bool Table::gotoRecord(int64_t recno) {
    if (!active()) d_->fail("cannot go to a record: the table is not open");
    if (state() != State::Browse) d_->fail("cannot move while a record is being edited");
    if (recno < 1 || recno > d_->count() || !d_->visibleRecord(uint32_t(recno))) return false;
    d_->cur = uint32_t(recno);
    d_->logicalPos = 0;
    if (d_->tag()) {
        const TagKeys& k = d_->tag()->keys;
        std::string key;
        d_->tagKeys[size_t(d_->activeTag)].key(d_->rec(d_->cur), key);
        size_t i = k.find(key, d_->cur);
        if (i == k.size()) return false;  // not in this tag's order
        d_->curPos = d_->physicalToLogical(i);
    }
    setPositionFlags(false, false);
    return true;
}

const std::vector<ds::FieldDef>& Table::fieldDefs() const { return d_->defs; }

int64_t Table::recordCount() const { return active() ? d_->visibleCount() : 0; }

int64_t Table::recNo() const { return active() && hasCurrent() ? d_->positionOfCurrent() : 0; }

std::string Table::displayName() const { return d_->name(); }

void Table::doOpen() { d_->open(); }

void Table::doClose() {
    try {
        if (d_->cdxDirty && d_->hasCdx) d_->saveIndex();
    } catch (...) {
        d_->closeFiles();
        throw;
    }
    d_->closeFiles();
}

bool Table::doFirst() { return d_->moveFirst(); }
bool Table::doLast() { return d_->moveLast(); }
bool Table::doNext() { return d_->moveNext(); }
bool Table::doPrior() { return d_->movePrior(); }

bool Table::hasCurrent() const { return d_->cur != 0; }

bool Table::canModify() const {
    if (!d_->writable) return false;
    for (const auto& t : d_->cdx.tags())
        if (!t.info.evaluable) return false;
    return true;
}

Value Table::doValue(int index) const {
    Impl& d = *d_;
    const DbfField& f = d.header.fields[size_t(d.visible[size_t(index)])];
    const char* r = d.rec(d.cur);
    if (!f.isMemo()) return decodeField(f, r, d.header);
    uint32_t blockNo = memoBlock(f, r);
    if (blockNo == 0 || !d.memo.isOpen()) return Value();
    std::string bytes = d.memo.read(blockNo);
    if (f.type == 'M' && !(f.flags & 0x04)) return Value(core::cp1252ToUtf8(bytes));
    return Value(std::move(bytes));
}

// Shared opens serialise their writes (memo blocks, appends, index saves) with
// the other holders through a lock on the table file.
class WriterLock {
public:
    WriterLock(File& f, bool needed) : f_(f), held_(needed) {
        if (held_) f_.lockWait(kHeaderLockOffset, 1);
    }
    ~WriterLock() {
        if (held_) f_.unlock(kHeaderLockOffset, 1);
    }
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;

private:
    File& f_;
    bool held_;
};

void Table::doPost(bool inserting, const std::vector<Value>& values) {
    Impl& d = *d_;
    d.requireWritable(inserting ? "append" : "edit");
    if (!inserting && d.cur == 0) d.fail("cannot post: there is no current record");
    std::string oldRec = inserting ? std::string() : std::string(d.rec(d.cur), d.header.recordLength);
    std::string rec = inserting ? blankRecord(d.header) : oldRec;
    try {
        for (size_t i = 0; i < d.visible.size() && i < values.size(); ++i) {
            const DbfField& f = d.header.fields[size_t(d.visible[i])];
            if (f.isMemo()) continue;
            if ((f.flags & 0x0C) == 0x0C && inserting && values[i].isNull()) continue;  // counted below
            encodeField(f, rec.data(), values[i], d.header);
        }
    } catch (const XbaseError& e) {
        d.fail(e.what());
    }

    WriterLock writer(d.dbf, !d.exclusive);
    uint32_t recno = d.cur;
    bool recordLocked = false;
    if (!inserting && !d.exclusive) {
        if (!d.dbf.tryLock(kRecordLockBase + recno, 1, true))
            d.fail("record " + std::to_string(recno) + " is locked by another user");
        recordLocked = true;
    }
    try {
        if (!d.exclusive) {  // others may have appended or changed the record or index meanwhile
            d.refreshCount();
            d.reloadIndexIfChanged();
            if (!inserting) {
                d.blockCount = 0;
                oldRec.assign(d.rec(recno), d.header.recordLength);
            }
        }
        // Memos: stored before the record that points at them.
        for (size_t i = 0; i < d.visible.size() && i < values.size(); ++i) {
            const DbfField& f = d.header.fields[size_t(d.visible[i])];
            if (!f.isMemo()) continue;
            uint32_t oldBlock = inserting ? 0 : memoBlock(f, oldRec.data());
            bool binary = f.type != 'M' || (f.flags & 0x04);
            std::string data = values[i].isNull() ? std::string()
                               : binary           ? values[i].toString()
                                                  : core::utf8ToCp1252(values[i].toString());
            if (!inserting) {
                std::string before = oldBlock && d.memo.isOpen() ? d.memo.read(oldBlock) : std::string();
                if (before == data) continue;
            }
            if (!d.memo.isOpen()) {
                if (data.empty()) continue;
                d.fail("cannot store memo field " + f.name + ": the memo file is not open");
            }
            setMemoBlock(f, rec.data(), d.memo.write(data, oldBlock, binary));
        }
        if (inserting) {
            // Counting fields take their next value from the field descriptor.
            for (size_t i = 0; i < d.visible.size() && i < values.size(); ++i) {
                const DbfField& f = d.header.fields[size_t(d.visible[i])];
                if ((f.flags & 0x0C) != 0x0C || !values[i].isNull()) continue;
                unsigned char desc[32];
                uint64_t at = 32 + uint64_t(d.visible[i]) * 32;
                d.dbf.readAt(at, desc, 32);
                uint32_t next = getLE32(desc + 19);
                uint32_t step = desc[23] ? desc[23] : 1;
                putLE32(reinterpret_cast<unsigned char*>(rec.data() + f.offset), next);
                putLE32(desc + 19, next + step);
                d.dbf.writeAt(at + 19, desc + 19, 4);
            }
            recno = d.header.recordCount + 1;
            if (recno == 0) d.fail("the table is full");
            rec[0] = ' ';
            // The record first, then the count: an interrupted append leaves the header
            // counting only complete records.
            d.dbf.writeAt(d.recordOffset(recno), rec + '\x1A');
            d.header.recordCount = recno;
            d.writeCountAndDate();
            d.blockCount = 0;
            d.cur = recno;
            d.indexRecord(recno, nullptr, rec.data());
        } else {
            d.dbf.writeAt(d.recordOffset(recno), rec);
            d.patchCache(recno, rec.data());
            d.indexRecord(recno, oldRec.data(), rec.data());
        }
    } catch (...) {
        if (recordLocked) d.dbf.unlock(kRecordLockBase + recno, 1);
        throw;
    }
    if (recordLocked) d.dbf.unlock(kRecordLockBase + recno, 1);
    d.countCache = -1;
    d.logicalPos = 0;
    d.relocateInTag();
}

void Table::doDelete() {
    Impl& d = *d_;
    d.requireWritable("delete");
    uint32_t recno = d.cur;
    {
        WriterLock writer(d.dbf, !d.exclusive);
        if (!d.exclusive && !d.dbf.tryLock(kRecordLockBase + recno, 1, true))
            d.fail("record " + std::to_string(recno) + " is locked by another user");
        char mark = '*';
        d.dbf.writeAt(d.recordOffset(recno), &mark, 1);
        if (!d.exclusive) d.dbf.unlock(kRecordLockBase + recno, 1);
    }
    d.blockCount = 0;
    d.countCache = -1;
    d.logicalPos = 0;
    bool ok = d.tag() ? d.seekForward(d.curPos + 1) || (d.curPos > 0 && d.seekBackward(d.curPos - 1))
                      : d.scanForward(recno + 1) || d.scanBackward(recno - 1);
    if (!ok) d.cur = 0;
}

}  // namespace xbase
