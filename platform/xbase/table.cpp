/*
 * Opens an xBase table and carries out the Table record set over its Impl. open() first finds the
 * .dbf in any letter case and opens and locks it, falling back to reading only when a write open
 * is refused. It then finishes a cut pack and reads the header, and waits on or refuses writes to
 * a table a tool's run marked. After that it opens the memo file and the structural index, applies
 * the order and compiles the filter; a failure at any step closes what was opened. The
 * where-and-how setters refuse to act while the table is open. Key look-ups encode keys as the tag
 * stores them and search the tag's sorted keys. A close flushes appends and records before the
 * index is saved or its mark cleared.
 */
#include "platform/xbase/table_impl.h"

#include <chrono>
#include <optional>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>

#include "platform/core/heartbeat.h"

namespace xbase {

namespace {

// Whether the file's `size` holds the records the header `head` counts.
bool recordsWithin(std::string_view head, uint64_t size) {
    // Offset 8 holds the header length, offset 4 the record count and offset 10 the record length.
    // For example, a 161-byte header with 100 records of 50 bytes needs at least 5161 bytes. The
    // product is taken in 64 bits so a large count cannot overflow.
    const auto* b = reinterpret_cast<const unsigned char*>(head.data());
    return uint64_t(getLE16(b + 8)) + uint64_t(getLE32(b + 4)) * getLE16(b + 10) <= size;
}

// Why an open does not write a table that a tool's run left marked.
std::string cutRunRefusal(const std::filesystem::path& dbf) {
    // Kept in runLeft by open(), and returned by readOnlyReason() for as long as it is set.
    return dbf.filename().string() + " in the folder " + dbf.parent_path().string() +
           "/ cannot be changed: a tool's run that rewrote it was cut off and may have left it half written, and "
           "the copies the run kept of the table's files are beside it. Nothing is written into the table until "
           "they are put back, which opening it in Browse Files, or running the tool again, does.";
}

}  // namespace

// Reached through doOpen(). On return it has set dbfPath, header, visible, defs, the memo file and
// the index; otherwise it throws with every file it opened closed by the outer catch.
void Table::Impl::open() {
    if (tableName.empty()) throw XbaseError("No table name given");
    std::string file = withDbfExtension(tableName);
    // An empty folder means the current directory, both for the search and in messages.
    std::filesystem::path dir = folder.empty() ? std::filesystem::path(".") : std::filesystem::path(folder);
    auto found = core::findNoCase(dir, file);
    if (!found) {
        const std::string shown = folder.empty() ? std::string(".") : folder;
        // When the file is not found, an unreadable folder is reported instead, since "not found"
        // would mislead there.
        if (auto why = core::folderReadError(dir); !why.empty())
            throw XbaseError(file + ": cannot read folder '" + shown + "': " + why + ". " + core::kAskForReadAccess + ".");
        throw XbaseError(file + ": table not found in folder '" + shown + "'");
    }
    dbfPath = *found;
    try {
        // Whether the file opened and held is still the one the table's name names.
        auto openAndLockOnce = [&] {
            // Reset on each attempt, so a retry after a rename starts again from the mode asked
            // for.
            writable = !readOnly;
            writeRefusal.clear();
            try {
                dbf = File::open(dbfPath, writable);
            } catch (const XbaseError& e) {
                // Only a failed write open falls back; a refused read-only open is a real error.
                if (!writable) throw;
                // The refusal text is kept for readOnlyReason() to show later.
                writeRefusal = e.what();
                dbf = File::open(dbfPath, false);
                writable = false;
                // Only a writer may hold a table exclusively.
                if (exclusive) throw XbaseError(xbase::readOnlyReason(dbfPath, false, writeRefusal));
            }
            // Both kinds of open lock the same byte: exclusive opens take it exclusively and
            // shared ones take it shared. Shared opens can therefore sit side by side, while
            // either kind shuts out the other.
            if (exclusive) {
                if (!dbf.tryLock(kOpenLockOffset, 1, true))
                    throw TableInUseError(name() + ": the table is open elsewhere and cannot be opened exclusively");
            } else if (!dbf.tryLock(kOpenLockOffset, 1, false)) {
                throw TableInUseError(name() + ": the table is opened exclusively elsewhere");
            }
            // False when the path no longer names the opened file, because something was renamed
            // over it between the search and the open.
            return dbf.stillNamed();
        };
        // A file renamed over the one held meanwhile (a pack, a put-back) is the table from then on.
        auto openAndLock = [&] {
            // There are three attempts in all. tries is 1, 2 and 3 after the first, second and
            // third still-replaced open, and the third one fails.
            for (int tries = 1; !openAndLockOnce(); ++tries)
                if (tries == 3) fail("the table was replaced again and again while it was opened; try again");
        };
        // The header before the file's size: an append writes its record
        // before the count, so the size read after a count holds its records.
        auto readHead = [&] {
            // A fixed prefix is read first; its header length, at offset 8, tells whether the
            // field descriptors need a longer read. Each read is resized to the bytes actually
            // got, so a short file shows as truncated.
            std::string head(kHeaderPrefix, '\0');
            head.resize(dbf.readAt(0, head.data(), head.size()));
            if (head.size() < kHeaderPrefix) fail("the table header is truncated");
            size_t hlen = getLE16(reinterpret_cast<const unsigned char*>(head.data()) + 8);
            if (hlen > head.size()) {
                head.resize(hlen);
                head.resize(dbf.readAt(0, head.data(), hlen));
            }
            return std::pair{head, dbf.size()};
        };
        const auto openHeader = [&] {
            openAndLock();
            // Again after a cut pack is finished, or was by another opener meanwhile.
            for (int pass = 1; finishInterruptedPack(); ++pass) {
                if (pass == 3) fail("the table was replaced again and again while it was opened; try again");
                openAndLock();
            }
            auto [head, size] = readHead();
            // An exclusive open needs no check, since no one else can append or cut the file while
            // it holds the table.
            if (!exclusive && !recordsWithin(head, size)) {
                // An append taken back meanwhile (its count put back, then the file cut): read again once no writer is at work.
                dbf.lockWait(kHeaderLockOffset, 1, false);
                try {
                    std::tie(head, size) = readHead();
                } catch (...) {
                    dbf.unlock(kHeaderLockOffset, 1);
                    throw;
                }
                dbf.unlock(kHeaderLockOffset, 1);
            }
            // Parsed together with the size read alongside it, so the count and the size agree.
            header = parseHeader(head, size, name());
        };
        openHeader();
        // A table a tool's run marks (change_mark.h) takes no change: while
        // the run or a put-back of its copies is at work, the open waits for
        // it to end and opens the table as it left it; once the run was cut
        // off, writes are refused until its copies are put back.
        runLeft.clear();
        std::optional<std::chrono::steady_clock::time_point> waitUntil;
        // Only an open that would write is held back; a read-only open reads the marked table as
        // it is.
        while (writable && isChangeMark(header.changeMark, ChangeKind::Run)) {
            const bool atWork = runAtWork(dbfPath);
            // No run at work and the same file still in place means the run was cut off; a renamed
            // file means a put-back ended meanwhile, so the table is reopened.
            if (!atWork && dbf.stillNamed()) {
                runLeft = cutRunRefusal(dbfPath);
                if (exclusive) throw XbaseError(runLeft);
                writable = false;
                break;
            }
            // Closed before waiting, so this open's lock does not hold up the run or the put-back.
            dbf.close();
            if (atWork) {
                // The deadline is set on the first pass that finds the run at work, so kRunWait
                // counts across every reopen.
                if (!waitUntil) waitUntil = std::chrono::steady_clock::now() + kRunWait;
                if (std::chrono::steady_clock::now() >= *waitUntil)
                    fail("a tool's run is rewriting the table, or its files are being put back as they were; try "
                         "again when it has finished");
                core::heartbeatNow();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            // Reopened and reread, so the loop tests the mark of the file as it is now.
            openHeader();
        }
        // writtenCount starts from the header's count.
        writtenCount = header.recordCount;
        for (size_t i = 0; i < header.fields.size(); ++i) {
            // Hidden fields and type '0' fields are left out; visible maps each shown field to its
            // place in header.fields, which doValue() relies on.
            if (header.fields[i].hidden() || header.fields[i].type == '0') continue;
            visible.push_back(static_cast<int>(i));
            defs.push_back(fieldDefOf(header.fields[i]));
        }
        if (header.memo != MemoKind::None) {
            std::filesystem::path m;
            if (header.memo == MemoKind::Fpt) m = findSibling("fpt");
            else m = findSibling("dbt");
            // For this version with no .dbt found, a .FPT beside the table is taken and the memo
            // kind switched to match it.
            if (m.empty() && header.version == 0x03) {  // no memo mark: take whichever exists
                m = findSibling("fpt");
                if (!m.empty()) header.memo = MemoKind::Fpt;
            }
            if (m.empty())
                fail(std::string("the memo file ") + siblingName(dbfPath.filename().string(), header.memo == MemoKind::Fpt ? "fpt" : "dbt") +
                     " is missing");
            memoPath = m;
            // The memo file is writable only when the table is.
            memo = MemoFile::open(memoPath, header.memo, writable);
        }
        cdxPath = findSibling("cdx");
        // Without an index, hasCdx is false. An existing .cdx skipped on request is recorded in
        // indexSkipped. cdxPath still gets the sibling name, so a later index has a place to go.
        hasCdx = !cdxPath.empty() && !withoutIndex;
        indexSkipped = !cdxPath.empty() && withoutIndex;
        if (cdxPath.empty()) cdxPath = dbfPath.parent_path() / siblingName(dbfPath.filename().string(), "cdx");
        if (hasCdx) {
            try {
                loadIndex();
            } catch (const XbaseError& e) {
                std::string what = e.what();
                // Only corrupt or foreign index files get the "rebuild the index" hint; other
                // errors pass on unchanged.
                if (what.find("corrupt") == std::string::npos && what.find("not a compound index") == std::string::npos) throw;
                throw XbaseError(what + "; rebuild the index");
            }
        }
        // The order asked for before opening is applied here.
        selectTag(indexName);
        if (!filterText.empty()) filter = Expression::compile(filterText, header, this);
    } catch (const ExpressionError& e) {
        // Expression errors get the table name in front and keep their position; every failure
        // closes the files first.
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

// Each where-and-how setter fails while the table is open, because open() reads these settings
// only once.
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

void Table::setWithoutIndex(bool on) {
    if (active()) d_->fail("cannot change the open mode of an open table");
    d_->withoutIndex = on;
}
bool Table::withoutIndex() const { return d_->withoutIndex; }

std::filesystem::path Table::path() const { return d_->dbfPath; }
bool Table::stillAtPath() const { return d_->dbf.stillNamed(); }

void Table::setIndexName(std::string tag) {
    // selectTag() runs before indexName is stored, so if it throws, the stored name is unchanged.
    // The count cache is dropped because the tag's FOR condition can change what is visible.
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
        // The filter is compiled into a local first, so a bad or non-logical expression leaves the
        // previous filter in force.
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
    // One value, or a tag key that is not character, is encoded whole; an empty list searches for
    // an empty key.
    if (keys.size() == 1 || tg->info.keyType != ExprType::Character) {
        key = keys.empty() ? std::string() : encodeKeyValue(keys[0], tg->info.keyType, tg->info.keyLength);
    } else {
        // Several values: each padded to the width of its part of the key expression.
        std::vector<std::string> parts;
        std::string expr = tg->info.keyExpression;
        int depth = 0;
        size_t start = 0;
        // The expression is split at '+' signs outside parentheses; a '+' past the end closes the
        // last part. For example, "SALES_ID+DTOS(DATE)" gives "SALES_ID" and "DTOS(DATE)".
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
            // Widths are used only when the parts match the values one for one; otherwise the
            // values are joined unpadded.
            if (parts.size() == keys.size()) {
                try {
                    width = Expression::compile(parts[i], d_->header).width();
                } catch (const ExpressionError&) {
                    width = 0;
                }
            }
            // The text is converted to code page 1252 so widths count bytes. Dates become their
            // DTOS text, so {2024-01-05} joins as "20240105".
            std::string text = core::utf8ToCp1252(keys[i].toString());
            if (keys[i].isDate()) text = core::dtosDate(keys[i].toDate());
            if (width > 0) text.resize(size_t(width), ' ');
            key += text;
        }
        // The joined bytes are converted back to UTF-8 because encodeKeyValue takes a Value.
        key = encodeKeyValue(Value(core::cp1252ToUtf8(key)), ExprType::Character, tg->info.keyLength);
    }
    return seekKeyBytes(key, false);
}

bool Table::seek(std::string_view keyText, bool partial) {
    if (!active()) d_->fail("cannot seek: the table is not open");
    const IndexTag* tg = d_->tag();
    if (!tg) d_->fail("cannot seek: no index tag is active");
    // A whole key is encoded and padded to the tag's width. A partial character key stays
    // unpadded, cut to the key length, and is matched as a prefix.
    if (!partial || tg->info.keyType != ExprType::Character)
        return seekKeyBytes(encodeKeyValue(Value(keyText), tg->info.keyType, tg->info.keyLength), false);
    std::string prefix = core::utf8ToCp1252(keyText);
    if (prefix.size() > size_t(tg->info.keyLength)) prefix.resize(size_t(tg->info.keyLength));
    return seekKeyBytes(prefix, true);
}

bool Table::seekKeyBytes(const std::string& key, bool partial) {
    // Callers have already checked for an active tag, so tg is not null here.
    if (state() != State::Browse) d_->fail("cannot look up a key while a record is being edited");
    const IndexTag* tg = d_->tag();
    const TagKeys& k = tg->keys;
    // lowerBound() gives the first key not below `key`, and matches runs on from there. For
    // example, partial "AB" takes "ABC  " and "ABD  ", then stops at "AC   ".
    auto matches = [&](size_t i) { return k.key(i).substr(0, partial ? key.size() : k.keyLength()) == key; };
    size_t lo = k.lowerBound(key);
    size_t hi = lo;
    while (hi < k.size() && matches(hi)) ++hi;
    if (lo == hi) return false;
    // First visible match in the tag's own order.
    for (size_t n = 0; n < hi - lo; ++n) {
        // A descending tag walks the run from its high end, so the first visible match is the one
        // that tag would reach first.
        size_t i = tg->info.descending ? hi - 1 - n : lo + n;
        uint32_t r = k.recno(i);
        if (d_->visibleRecord(r)) {
            d_->cur = r;
            // Every position field is reset together, so navigation carries on from the found
            // record in the tag's order.
            d_->curPos = d_->physicalToLogical(i);
            d_->curPosStale = false;
            d_->logicalPos = 0;
            setPositionFlags(false, false);
            return true;
        }
    }
    return false;
}

const DbfHeader& Table::header() const { return d_->header; }

int64_t Table::physicalRecNo() const { return active() && hasCurrent() ? d_->cur : 0; }

bool Table::gotoRecord(int64_t recno) {
    if (!active()) d_->fail("cannot go to a record: the table is not open");
    if (state() != State::Browse) d_->fail("cannot move while a record is being edited");
    // count() bounds the number by the file's records, and visibleRecord() then drops deleted or
    // filtered ones.
    if (recno < 1 || recno > d_->count() || !d_->visibleRecord(uint32_t(recno))) return false;
    if (d_->tag()) {
        const TagKeys& k = d_->tag()->keys;
        std::string key;
        // The record's key is computed and its entry found. A record the tag's FOR condition
        // leaves out has no entry, so the table does not move.
        d_->tagKeys[size_t(d_->activeTag)].key(d_->rec(uint32_t(recno)), key);
        size_t i = k.find(key, uint32_t(recno));
        if (i == k.size()) return false;  // not in this tag's order
        d_->curPos = d_->physicalToLogical(i);
        d_->curPosStale = false;
    }
    d_->cur = uint32_t(recno);
    d_->logicalPos = 0;
    setPositionFlags(false, false);
    return true;
}

bool Table::gotoRecordId(int64_t id) {
    if (!active()) d_->fail("cannot go to a record: the table is not open");
    if (state() != State::Browse) d_->fail("cannot move while a record is being edited");
    // A shared open first takes up other holders' changes. It then marks the tag position stale,
    // so it is worked out again if the current record stays.
    if (!d_->exclusive) {
        d_->refresh();
        d_->blockCount = 0;  // records another holder deleted or changed meanwhile
        d_->countCache = -1;
        // Where the record it stays on lies now, should it stay.
        d_->logicalPos = 0;
        d_->curPosStale = d_->tag() != nullptr && d_->cur != 0;
    }
    return gotoRecord(id);
}

const std::vector<ds::FieldDef>& Table::fieldDefs() const { return d_->defs; }

int64_t Table::recordCount() const { return active() ? d_->visibleCount() : 0; }

int64_t Table::recNo() const { return active() && hasCurrent() ? d_->positionOfCurrent() : 0; }

std::string Table::displayName() const { return d_->name(); }

void Table::doOpen() { d_->open(); }

void Table::doClose() {
    Impl& d = *d_;
    const std::string name = d.name();
    // Counts records whose flush failed; it stays 0 when an earlier step throws.
    int unflushed = 0;
    try {
        d.flushAppends();
        // Stored from here on, but for a flush of the records that fails: the
        // drive may have lost what it could not write.
        unflushed = d.flushRecords();
        if (unflushed != 0) {
            // The index keeps its mark, so it is rebuilt from whatever records the drive kept.
        } else if (d.cdxDirty && d.hasCdx) {
            try {
                // Its name not flushed, a power cut may bring back the old file: it holds its mark.
                (void)d.saveIndex();
            } catch (const std::exception& e) {
                // The records changed ahead of the marked index file.
                d.failStored(std::string("the records are stored, and ") + d.cdxPath.filename().string() +
                             " is rebuilt from them when the table is next opened: " + e.what());
            }
        } else {
            // With no index changes pending, or no index in use, the mark set before writes is
            // cleared.
            d.clearIndexMark();
        }
    } catch (...) {
        d.closeFiles();
        throw;
    }
    d.closeFiles();
    // The files are closed first, so the error about lost changes never leaves them open.
    if (unflushed != 0) throw XbaseError(name + ": " + Impl::changesMayBeLost("the changes", unflushed));
}

bool Table::doFirst() { return d_->moveFirst(); }
bool Table::doLast() { return d_->moveLast(); }
bool Table::doNext() { return d_->moveNext(); }
bool Table::doPrior() { return d_->movePrior(); }

bool Table::hasCurrent() const { return d_->cur != 0; }

std::string Table::readOnlyReason() const {
    // The check order matters. A cut-off run is told first, then a non-writable open, then a tag
    // this program cannot evaluate; an empty result means the table can change.
    if (!d_->runLeft.empty()) return d_->runLeft;
    if (!d_->writable) return xbase::readOnlyReason(d_->dbfPath, d_->readOnly, d_->writeRefusal);
    for (const auto& t : d_->cdx.tags())
        if (!t.info.evaluable)
            return d_->name() + " in the folder " + d_->dbfPath.parent_path().string() +
                   "/ cannot be changed: its index tag " + t.info.name +
                   " has an expression this program cannot evaluate ('" + t.info.keyExpression + "').";
    return {};
}

bool Table::canModify() const {
    // runLeft is only ever set together with writable being false, so this check covers the
    // cut-off run as well.
    if (!d_->writable) return false;
    for (const auto& t : d_->cdx.tags())
        if (!t.info.evaluable) return false;
    return true;
}

Value Table::doValue(int index) const {
    Impl& d = *d_;
    // index counts shown fields only, and visible turns it into the header's field number.
    const DbfField& f = d.header.fields[size_t(d.visible[size_t(index)])];
    const char* r = d.rec(d.cur);
    if (!f.isMemo()) return decodeField(f, r, d.header);
    uint32_t blockNo = memoBlock(f, r);
    // A zero block or a missing memo file reads as an empty Value.
    if (blockNo == 0 || !d.memo.isOpen()) return Value();
    std::string bytes = d.memo.read(blockNo);
    // A type 'M' memo whose flags lack 0x04 is text converted from code page 1252; other memos are
    // returned as raw bytes.
    if (f.type == 'M' && !(f.flags & 0x04)) return Value(core::cp1252ToUtf8(bytes));
    return Value(std::move(bytes));
}

}  // namespace xbase
