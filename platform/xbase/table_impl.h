#pragma once
// The state behind xbase::Table: the open files, the record cache, the cursor and
// the index upkeep. Internal to the table's source files.

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/files.h"
#include "platform/core/text.h"
#include "platform/xbase/change_mark.h"
#include "platform/xbase/dbf_util.h"
#include "platform/xbase/read_only_reason.h"
#include "platform/xbase/file_io.h"
#include "platform/xbase/memo_file.h"
#include "platform/xbase/pack_files.h"
#include "platform/xbase/table.h"

namespace xbase {

namespace table_detail {

inline constexpr size_t kSequentialBlock = 256 * 1024;
inline constexpr size_t kRandomBlock = 1;  // one record: look-ups jump around
// Tables up to this size are read whole at the first jump (index order, look-ups).
inline constexpr uint64_t kWholeTableLimit = 16ull * 1024 * 1024;

// "name.dbf" + "fpt" -> "name.fpt", keeping the extension's letter case.
inline std::string siblingName(const std::string& dbfName, const char* ext) {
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

inline FileStamp stampOf(const std::filesystem::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return {};
    return {static_cast<uint64_t>(st.st_ino), static_cast<uint64_t>(st.st_size),
            int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

}  // namespace table_detail

using table_detail::kRandomBlock;
using table_detail::kSequentialBlock;
using table_detail::kWholeTableLimit;
using table_detail::siblingName;
using table_detail::stampOf;

struct Table::Impl : MemoSource {
    using FileStamp = table_detail::FileStamp;

    Table* self = nullptr;
    std::string folder, tableName;
    bool exclusive = false, readOnly = false, withoutIndex = false;
    std::string indexName, filterText;

    // --- open state
    std::filesystem::path dbfPath, memoPath, cdxPath;
    File dbf;
    MemoFile memo;
    DbfHeader header;
    bool writable = false;
    std::string writeRefusal;  // why the open for writing was refused, when it was
    std::string runLeft;       // why the table is not written: a tool's run that rewrote it was cut off
    std::vector<ds::FieldDef> defs;
    std::vector<int> visible;  // record-set field -> header field
    bool hasCdx = false;
    CompoundIndex cdx;
    FileStamp cdxStamp;
    bool cdxDirty = false;
    bool indexMarked = false;  // our changing mark stands in the index file
    bool indexSkipped = false;  // opened without the index file there is
    std::vector<Expression> tagKeys, tagFors;  // per cdx tag
    int activeTag = -1;
    Expression filter;

    // --- appends of an exclusive open not yet in the file: the records after
    // `writtenCount`, written with the header's count once per run
    std::string pendingAppends;
    uint32_t writtenCount = 0;
    static constexpr size_t kAppendRun = 256 * 1024;
    // What the run's appends wrote ahead of it (memo blocks, counters): put
    // back when the run cannot be written.
    WriteJournal runWrites;
    // Whether the index file was marked, and the index changed since its save,
    // when the run began: a run taken back leaves the index file so again.
    bool runFoundMarked = false, runFoundDirty = false;

    // A memo a change moved: the record left the blocks at `left` for those at `now`.
    struct MemoMove {
        uint32_t left, now;
    };
    // The blocks edits left, which become twins of the new ones once those
    // records are on the disk (memo_file.h): a shared open's at once, an
    // exclusive open's at its next flush of the table file, which comes
    // before a record's memo changes again and before too many wait.
    std::vector<MemoMove> unretired;
    static constexpr size_t kUnretiredRun = 4096;

    // --- record cache: records [blockFirst, blockFirst + blockCount), 1-based
    std::string block;
    uint32_t blockFirst = 0, blockCount = 0;
    // The records a shared open of a memo table holds read, from before their
    // bytes are read until another run's are: marked by a read lock on their
    // numbers past kReadingLockBase, so that no other open's edit writes a
    // memo over blocks such a record still points at (memo_file.h). A run
    // read in order holds its own records; a read that jumps (the whole table
    // read at once, or a record at a time) holds every record.
    uint32_t heldFirst = 0, heldCount = 0;

    // --- cursor
    uint32_t cur = 0;       // record number, 0 = none
    size_t curPos = 0;      // position in the active tag's order
    bool curPosStale = false;  // keys changed since: found again when next needed
    int64_t logicalPos = 0;  // 1-based position in the current order, 0 = unknown
    mutable int64_t countCache = -1;

    std::string name() const { return dbfPath.empty() ? tableName : dbfPath.filename().string(); }
    [[noreturn]] void fail(const std::string& what) const { throw XbaseError(name() + ": " + what); }
    // A change stored all the same, `what` saying what stands against it.
    [[noreturn]] void failStored(const std::string& what) const { throw StoredWithNote(name() + ": " + what); }

    // ------------------------------------------------------------ records
    uint32_t count() const { return header.recordCount; }
    uint64_t recordOffset(uint32_t recno) const { return header.headerLength + uint64_t(recno - 1) * header.recordLength; }

    const char* rec(uint32_t recno) {
        if (!pendingAppends.empty()) flushAppends();
        if (recno >= blockFirst && recno < blockFirst + blockCount)
            return block.data() + size_t(recno - blockFirst) * header.recordLength;
        bool sequential = blockCount > 0 && (recno == blockFirst + blockCount || recno + 1 == blockFirst);
        size_t want = std::max<size_t>(1, (sequential ? kSequentialBlock : kRandomBlock) / header.recordLength);
        uint32_t first = recno;
        if (sequential && recno + 1 == blockFirst)  // walking backwards
            first = recno >= want ? uint32_t(recno - want + 1) : 1u;
        if (!sequential && uint64_t(count()) * header.recordLength <= kWholeTableLimit) {
            first = 1;
            want = count();
        }
        size_t n = std::min<size_t>(want, size_t(count() - first + 1));
        // A run read in order holds its records; reads that jump hold every record, at no cost a jump.
        if (sequential) holdForReading(first, static_cast<uint32_t>(n));
        else holdForReading(1, kEveryRecord);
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

    static constexpr uint32_t kEveryRecord = 0xFFFFFFFFu;
    // The records [first, first + n) marked held read in place of those held before.
    void holdForReading(uint32_t first, uint32_t n) {
        if (exclusive || !memo.isOpen() || (first == heldFirst && n == heldCount)) return;
        if (heldCount > 0) dbf.unlock(kReadingLockBase + heldFirst, heldCount);
        heldCount = 0;
        // Writers only look at these locks: a read lock never waits.
        dbf.tryLock(kReadingLockBase + first, n, false);
        heldFirst = first;
        heldCount = n;
    }

    // Whether another open holds record `recno` read: its memo blocks may still be read.
    bool heldReadElsewhere(uint32_t recno) const { return dbf.lockedElsewhere(kReadingLockBase + recno, 1); }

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
                curPosStale = false;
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
                curPosStale = false;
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
        size_t keepPos = currentPos();
        bool ok = tag() ? seekForward(keepPos + 1) : scanForward(cur + 1);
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
        size_t keepPos = currentPos();
        bool ok = tag() ? (keepPos > 0 && seekBackward(keepPos - 1)) : (cur > 1 && scanBackward(cur - 1));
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
            for (size_t p = 0, end = currentPos(); p < end; ++p) n += visibleRecord(tagRecAt(p)) ? 1 : 0;
        } else {
            for (uint32_t r = 1; r < cur; ++r) n += passes(rec(r)) ? 1 : 0;
        }
        logicalPos = n + 1;
        return logicalPos;
    }

    size_t currentPos() {
        if (curPosStale) relocateInTag();
        return curPos;
    }

    // Position of the current record in the tag after keys changed.
    void relocateInTag() {
        curPosStale = false;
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
            header.recordCount = writtenCount = n;
            blockCount = 0;
            countCache = -1;
        }
    }

    // `writerHeld`: the caller holds the writers' lock (a post of a shared open).
    void reloadIndexIfChanged(bool writerHeld = false) {
        if (!hasCdx || cdxDirty) return;
        FileStamp now = stampOf(cdxPath);
        if (now == cdxStamp) return;
        std::string active = tag() ? tag()->info.name : std::string();
        loadIndex(writerHeld);
        if (!active.empty()) selectTag(active);
        countCache = -1;
    }

    void readIndexFile() {
        cdxStamp = stampOf(cdxPath);
        cdx = CompoundIndex::read(cdxPath, &header);
        compileTags();
    }

    // Reads the index and, when it is out of step with the records (a program
    // stopped while changing the table), rebuilds it. A shared open first waits
    // for the writers' lock: a live writer marks the index for the length of
    // its change, and only a mark no one holds is left over from a crash.
    void loadIndex(bool writerHeld = false) {
        readIndexFile();
        if (!indexOutOfStep()) return;
        if (exclusive || writerHeld) {
            rebuildOutOfStep();
            return;
        }
        dbf.lockWait(kHeaderLockOffset, 1, writable);
        try {
            refreshCount();
            readIndexFile();
            if (indexOutOfStep()) rebuildOutOfStep();
        } catch (...) {
            dbf.unlock(kHeaderLockOffset, 1);
            throw;
        }
        dbf.unlock(kHeaderLockOffset, 1);
    }

    bool indexOutOfStep() const {
        if (cdx.leftChanging()) return true;
        for (const auto& t : cdx.tags()) {
            // Every record, deleted ones too, has its key in a plain tag.
            if (!t.info.unique && t.info.forExpression.empty() && t.keys.size() != count()) return true;
            for (size_t i = 0; i < t.keys.size(); ++i)
                if (t.keys.recno(i) == 0 || t.keys.recno(i) > count()) return true;
        }
        return false;
    }

    void rebuildOutOfStep() {
        for (const auto& t : cdx.tags())
            if (!t.info.evaluable)
                fail(cdxPath.filename().string() + " is out of step with the table (a change to it was cut off), and tag " +
                     t.info.name + " has an expression this program cannot evaluate: rebuild the index with the program that made it");
        for (size_t t = 0; t < cdx.tags().size(); ++t) buildTag(cdx.tags()[t], tagKeys[t], tagFors[t]);
        if (!writable) return;  // right in memory, the file stays marked for a writer to mend
        try {
            // A rename a power cut takes back leaves the file marked, to be rebuilt again.
            (void)saveIndex();
        } catch (const IndexNotReplaced&) {
            // The same: a user who may replace it mends the file at his open.
        }
    }

    // Marks the index file before the records change ahead of it (the mark
    // reaches the disk first); a save of the index clears it.
    void markIndexChanging() {
        if (!hasCdx || indexMarked || cdx.tags().empty()) return;
        File f = File::open(cdxPath, true);
        f.writeAt(kChangingMarkOffset, kChangingMark);
        f.sync();
        indexMarked = true;
        cdxStamp = stampOf(cdxPath);
    }

    // A change taken back leaves the index file as it was, its mark too; one
    // left marked only costs a rebuild at the next open.
    void clearMarkQuietly() {
        try {
            clearIndexMark();
        } catch (const std::exception&) {
        }
    }

    // The change left the index as it was: the mark goes without a save.
    void clearIndexMark() {
        if (!indexMarked) return;
        File f = File::open(cdxPath, true);
        f.writeAt(kChangingMarkOffset, std::string(kChangingMark.size(), '\0'));
        indexMarked = false;
        cdxStamp = stampOf(cdxPath);
    }

    // Writes the appends of the run, then the header's count: a crash before the
    // count leaves the table as it was before the run (and the index marked).
    // A run that cannot be written is taken back whole.
    void flushAppends() {
        if (pendingAppends.empty()) return;
        std::string run;
        run.swap(pendingAppends);
        run.push_back('\x1A');
        blockCount = 0;
        WriteJournal writes;
        try {
            if (memo.isOpen()) memo.file().syncWritten();  // the run's memos before the records that point at them
            Journaling journaling(writes, {&dbf});
            dbf.writeAt(recordOffset(writtenCount + 1), run);
            writeCountAndDate();
        } catch (const std::exception& e) {
            const size_t lost = run.size() / header.recordLength;
            std::string undoFailure = rollBack(writes);
            if (undoFailure.empty()) undoFailure = rollBack(runWrites);
            if (undoFailure.empty()) undoFailure = flushTakenBack(runFlushed);
            // The table and its keys go back to what the file holds.
            header.recordCount = writtenCount;
            for (size_t t = 0; t < cdx.tags().size(); ++t) buildTag(cdx.tags()[t], tagKeys[t], tagFors[t]);
            if (cur > count()) cur = 0;
            countCache = -1;
            if (undoFailure.empty()) {
                cdxDirty = runFoundDirty;
                if (!runFoundMarked) clearMarkQuietly();
            }
            failUnstored("the " + core::counted(int64_t(lost), "record") + " appended since the table was last written",
                         lost != 1, e, undoFailure);
        }
        runWrites.clear();
        writtenCount = header.recordCount;
    }

    // Puts back what a failed change wrote: empty when done, else why not.
    static std::string rollBack(WriteJournal& writes) {
        try {
            writes.rollBack();
            return {};
        } catch (const std::exception& e) {
            return e.what();
        }
    }

    // A change that failed, said as taken back whole or, when that failed too, as perhaps made in part.
    // An exclusive open's earlier changes whose flush failed are said with it: they may be lost.
    [[noreturn]] void failUnstored(const std::string& change, bool plural, const std::exception& cause,
                                   const std::string& undoFailure) const {
        if (undoFailure.empty() && lostFlush() != 0) {
            const std::string why = cause.what();
            fail(change + (plural ? " were" : " was") + " not stored: " + why + (why.ends_with('.') ? " " : ". ") +
                 changesMayBeLost("The table's earlier changes since it was opened", lostFlush()));
        }
        if (undoFailure.empty())
            fail(change + (plural ? " were" : " was") + " not stored, and the table was left as it was: " + cause.what());
        fail(change + " may be stored in part: " + cause.what() + " Putting the table back as it was failed too (" +
             undoFailure + "); look at the table before trying again.");
    }

    // The error of a flush of the table's own files that failed in an
    // exclusive open, whose changes are flushed only as it closes: what it
    // wrote since the last flush that held may be lost, whatever a later
    // flush says. 0 where none failed.
    int lostFlush() const {
        if (!exclusive) return 0;
        if (memo.isOpen() && memo.file().lostFlush() != 0) return memo.file().lostFlush();
        return dbf.isOpen() ? dbf.lostFlush() : 0;
    }

    // "<changes> may not be stored: ..." where their flush failed with `error`.
    static std::string changesMayBeLost(const std::string& changes, int error) {
        return changes + " may not be stored: they could not be flushed to the disk (" + core::systemReason(error) +
               "), so the drive may have lost them, in whole or in part. Look at the table before making them again.";
    }

    // Which of the table's files hold nothing unflushed but what the change
    // about to be made writes: a shared open's always, its earlier changes
    // having been flushed as each was told saved.
    struct Flushed {
        bool dbf = true, memo = true;
    };
    Flushed flushedBefore() const {
        if (!exclusive) return {};
        return {!dbf.written(), !memo.isOpen() || !memo.file().written()};
    }
    // The same as an exclusive open's run of appends began: a run taken
    // back leaves those files as they were on the disk once flushed again.
    Flushed runFlushed;

    // A change taken back after its flush failed: every byte it wrote is
    // written again as it was, so a file that held nothing else unflushed
    // (`before`) is as it was on the disk once that is flushed. The record
    // file first: a record must not point at memo blocks put back. Empty when
    // flushed, else why not.
    std::string flushTakenBack(Flushed before) {
        for (File* f : {before.dbf ? &dbf : nullptr, before.memo ? &memo.file() : nullptr})
            if (f && f->isOpen() && f->lostFlush() != 0)
                if (const int err = f->flushTakenBack())
                    return f->name() + " could not be flushed to the disk (" + core::systemReason(err) + ")";
        return {};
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

    // 0, or the error number of the flush of the file's name that failed
    // (CompoundIndex::save()): in place all the same.
    [[nodiscard]] int saveIndex() {
        const int unflushed = cdx.save(cdxPath, dbfPath);
        indexSaved();
        return unflushed;
    }

    // What this open wrote of the records and memos reaches the disk before
    // the change is told saved, and before an index that follows them takes
    // its place (a power cut would keep an index ahead of its records).
    void syncRecords() {
        if (memo.isOpen()) memo.file().syncWritten();  // first: the records point at its blocks
        dbf.syncWritten();
        retireLeftBlocks();
    }

    // Only once no record on the disk points at them.
    void retireLeftBlocks() {
        for (const MemoMove& m : unretired) memo.retire(m.left, m.now);
        unretired.clear();
    }
    // The same once the change is stored for good (the table closes): 0, or
    // the error number of the first flush that failed. A shared open's memos
    // were each flushed as their change was told saved: what it wrote to the
    // memo file since are the marks of twins, whose loss leaves blocks
    // unused until a pack and loses nothing.
    int flushRecords() noexcept {
        // The memo file first: the records point at its blocks.
        int memoErr = memo.isOpen() ? memo.file().flushWritten() : 0;
        if (!exclusive) memoErr = 0;
        const int err = memoErr != 0 ? memoErr : dbf.flushWritten();
        if (err == 0) {
            try {
                retireLeftBlocks();
            } catch (const std::exception&) {
                // Blocks left unmarked stay unused until a pack: no memo is the worse for it.
            }
        }
        return err;
    }

    // Puts a staged index in place: from here on the change is made.
    void commitIndex(core::FileReplacement& staged) {
        staged.commit();
        // Not flushed, the rename may be lost to a power cut: the old file
        // kept its mark, so the next open rebuilds the index from the records.
        (void)staged.flushName();
        indexSaved();
    }

    void indexSaved() {
        cdxStamp = stampOf(cdxPath);
        cdxDirty = false;
        indexMarked = false;
    }

    // ------------------------------------------------------------ writing helpers
    void requireWritable(const char* what) const {
        if (!runLeft.empty()) throw XbaseError(runLeft);
        if (!writable) throw XbaseError(xbase::readOnlyReason(dbfPath, readOnly, writeRefusal));
        if (indexSkipped) fail(std::string("cannot ") + what + ": the table was opened without its index");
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
        if (s.in) {
            // The width the file gives the tag wins over the expression's own.
            const TagInfo& info = cdx.tags()[t].info;
            tagKeys[t].key(r, s.key);
            s.key.resize(size_t(info.keyLength), info.keyType == ExprType::Character ? ' ' : '\0');
        }
        return s;
    }

    // A key of one tag taken out and another put in by a write, as done in memory.
    struct KeyChange {
        size_t tag;
        std::string erased, inserted;
        bool didErase = false, didInsert = false;
    };

    // Puts the keys of `newRec` in place of those of `oldRec` (nullptr: an
    // append) in memory; gives what changed, for takeBackKeys().
    std::vector<KeyChange> changeKeys(uint32_t recno, const char* oldRec, const char* newRec) {
        std::vector<KeyChange> changes;
        for (size_t t = 0; t < cdx.tags().size(); ++t) {
            TagKeys& keys = cdx.tags()[t].keys;
            KeyState before = oldRec ? keyOf(t, oldRec) : KeyState{};
            KeyState after = keyOf(t, newRec);
            if (before.in == after.in && before.key == after.key) continue;
            KeyChange c{t, std::move(before.key), std::move(after.key)};
            if (before.in) c.didErase = keys.erase(c.erased, recno);
            if (after.in) {
                if (!cdx.tags()[t].info.unique || !holdsKey(keys, c.inserted)) {
                    keys.insert(c.inserted, recno);
                    c.didInsert = true;
                }
            }
            if (c.didErase || c.didInsert) changes.push_back(std::move(c));
        }
        return changes;
    }

    static bool holdsKey(const TagKeys& keys, std::string_view key) {
        const size_t at = keys.lowerBound(key);
        return at < keys.size() && keys.key(at) == key;
    }

    void takeBackKeys(uint32_t recno, const std::vector<KeyChange>& changes) {
        for (auto c = changes.rbegin(); c != changes.rend(); ++c) {
            TagKeys& keys = cdx.tags()[c->tag].keys;
            if (c->didInsert) keys.erase(c->inserted, recno);
            if (c->didErase) keys.insert(c->erased, recno);
        }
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
        pendingAppends.clear();
        runWrites.clear();
        unretired.clear();
        writtenCount = 0;
        indexMarked = false;
        indexSkipped = false;
        curPosStale = false;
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
        heldCount = 0;  // its locks went with the file
        cur = 0;
        logicalPos = 0;
        countCache = -1;
    }

    // The table's memo or index file in any letter case; empty when there is
    // none. A folder that cannot be listed proves no absence: unless the file
    // is there under its usual name, the table is not opened without it (a
    // write would leave its index stale).
    std::filesystem::path findSibling(const char* ext) const {
        std::string want = siblingName(dbfPath.filename().string(), ext);
        try {
            auto p = core::findOptionalNoCase(dbfPath.parent_path(), want);
            return p ? *p : std::filesystem::path();
        } catch (const core::FolderUnreadable& e) {
            const bool index = core::equalsNoCase(ext, "cdx");
            fail("cannot read folder '" + e.folder() + "' to look for its " + (index ? "index" : "memo") + " file " +
                 want + " in another letter case: " + e.reason() + ". " + core::kAskForReadAccess + ".");
        }
    }
    // The same look-up settling for what it can see (the leftovers of a cut pack).
    std::filesystem::path seenSibling(const char* ext) const {
        auto p = core::findNoCase(dbfPath.parent_path(), siblingName(dbfPath.filename().string(), ext));
        return p ? *p : std::filesystem::path();
    }

    void open();
    // memoWritten: which memo fields the change writes (an edit leaves the others as stored).
    void storeRecord(bool inserting, const std::vector<Value>& values, const std::vector<bool>& memoWritten,
                     const std::string& oldRec, std::string& rec, uint32_t& recno);
    // twinsFree: whether a changed memo may go to its twin (memo_file.h).
    void storeMemosAndCounters(bool inserting, const std::vector<Value>& values, const std::vector<bool>& memoWritten,
                               const std::string& oldRec, std::string& rec, std::vector<MemoMove>& moves,
                               bool twinsFree);
    bool leftBlocksOf(const std::string& record) const;
    void storeMemo(const DbfField& f, bool inserting, const Value& value, const std::string& oldRec, std::string& rec,
                   std::vector<MemoMove>& moves, bool twinsFree);
    // Finishes or drops what a pack cut off left (pack_files.h): true where
    // it put a new table file in place, or found one put there meanwhile,
    // which is then to be opened again.
    bool finishInterruptedPack();
    bool finishMarkedPack(const PackFiles& files, const std::vector<std::filesystem::path>& memos, std::string mark);
    // The mark field of the open record file (change_mark.h).
    std::string changeMarkField() const {
        std::string field(kChangeMarkSize, '\0');
        field.resize(dbf.readAt(kChangeMarkOffset, field.data(), field.size()));
        return field;
    }
    void removeLeftoverScratchFiles();

    // A tag checked and described, its keys not yet built.
    struct NewTag {
        IndexTag tag;
        Expression key, forExpr;
    };
    NewTag newTag(const std::string& tag, const std::string& keyExpression, const TagOptions& options);
};

}  // namespace xbase
