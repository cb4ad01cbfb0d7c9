#include "platform/xbase/table_impl.h"

namespace xbase {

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
    // An edit writes only the fields it changed, over the record as stored
    // when it is written, so another user's change to other fields stays.
    auto encodeInto = [&](std::string& rec) {
        try {
            for (size_t i = 0; i < d.visible.size() && i < values.size(); ++i) {
                const DbfField& f = d.header.fields[size_t(d.visible[i])];
                if (f.isMemo() || (!inserting && !editChanged(int(i), values))) continue;
                if ((f.flags & 0x0C) == 0x0C && inserting && values[i].isNull()) continue;  // counted below
                encodeField(f, rec.data(), values[i], d.header);
            }
        } catch (const XbaseError& e) {
            d.fail(e.what());
        }
    };
    std::string oldRec = inserting ? std::string() : std::string(d.rec(d.cur), d.header.recordLength);
    std::string rec = inserting ? blankRecord(d.header) : oldRec;
    encodeInto(rec);  // a value the field cannot hold is refused before any lock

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
            d.reloadIndexIfChanged(true);
            if (!inserting) d.blockCount = 0;
        }
        if (!inserting) {
            if (recno > d.count() || d.rec(recno)[0] == '*') recordGone();
            oldRec.assign(d.rec(recno), d.header.recordLength);
            checkStored(values, [this](int i) { return doValue(i); });
            rec = oldRec;
            encodeInto(rec);
        }
        // An edit's memos too: only those it changed.
        std::vector<bool> memoWritten(values.size(), true);
        if (!inserting)
            for (size_t i = 0; i < values.size(); ++i) memoWritten[i] = editChanged(int(i), values);
        d.storeRecord(inserting, values, memoWritten, oldRec, rec, recno);
    } catch (...) {
        if (recordLocked) d.dbf.unlock(kRecordLockBase + recno, 1);
        throw;
    }
    if (recordLocked) d.dbf.unlock(kRecordLockBase + recno, 1);
    d.countCache = -1;
    d.logicalPos = 0;
    d.curPosStale = d.tag() != nullptr;
    // A full run of an exclusive open's appends goes to the file, or is taken back and said so.
    if (d.pendingAppends.size() >= Impl::kAppendRun) d.flushAppends();
}

// The record with its memos and keys, whole across the table's files or not at
// all: memo blocks and the new index are written first (the new index beside
// the old one), so each file has its room before the record and the header's
// count change; the new index then takes the old one's place. A failure on the
// way puts back what was written. The memos a record is to point at reach the
// disk before the record is written, and the blocks it left are reused only
// once it is on the disk: a kill or a power cut at any step leaves the record
// reading as it was or as it was saved.
void Table::Impl::storeRecord(bool inserting, const std::vector<Value>& values, const std::vector<bool>& memoWritten,
                              const std::string& oldRec, std::string& rec, uint32_t& recno) {
    const uint32_t countBefore = header.recordCount;
    const bool markedBefore = indexMarked, dirtyBefore = cdxDirty;
    const Flushed flushed = flushedBefore();
    WriteJournal writes;
    std::vector<KeyChange> keys;
    std::vector<MemoMove> moves;
    std::optional<core::FileReplacement> newIndex;
    try {
        // An exclusive open's left blocks become twins here when the record's
        // memo is to change again, or when many wait.
        if (unretired.size() >= kUnretiredRun || (!inserting && leftBlocksOf(oldRec))) {
            dbf.sync();
            retireLeftBlocks();
        }
        {
            Journaling journaling(writes, {&dbf, &memo.file()});
            // A twin holds what the record pointed at before: another open
            // that holds the record read may read it still.
            const bool twinsFree = !inserting && (exclusive || !memo.isOpen() || !heldReadElsewhere(recno));
            storeMemosAndCounters(inserting, values, memoWritten, oldRec, rec, moves, twinsFree);
            if (inserting) {
                recno = header.recordCount + 1;
                if (recno == 0) fail("the table is full");
                rec[0] = ' ';
            }
            keys = changeKeys(recno, inserting ? nullptr : oldRec.data(), rec.data());
            if (!keys.empty()) {
                cdxDirty = true;
                if (!exclusive) newIndex.emplace(cdx.stage(cdxPath, dbfPath));
                markIndexChanging();
            }
            // An exclusive open's appends wait for their run, which flushes the memos first.
            if ((!inserting || !exclusive) && memo.isOpen()) memo.file().syncWritten();
            if (!inserting) {
                dbf.writeAt(recordOffset(recno), rec);
            } else if (!exclusive) {
                // The record first, then the count: an interrupted append leaves the
                // header counting only complete records.
                header.recordCount = recno;
                dbf.writeAt(recordOffset(recno), rec + '\x1A');
                writeCountAndDate();
            }
        }
        // A shared open's change is told saved as it returns; an exclusive one's as the table closes.
        if (!exclusive) syncRecords();
        if (newIndex) commitIndex(*newIndex);
        else if (!exclusive) clearIndexMark();  // no key changed, so no save took the mark away
    } catch (const std::exception& e) {
        std::string undoFailure = rollBack(writes);
        if (undoFailure.empty()) undoFailure = flushTakenBack(flushed);
        takeBackKeys(recno, keys);
        header.recordCount = countBefore;
        cdxDirty = dirtyBefore;
        blockCount = 0;
        if (!markedBefore && undoFailure.empty()) clearMarkQuietly();
        failUnstored(inserting ? "the new record" : "the change", false, e, undoFailure);
    }
    if (inserting && exclusive) {
        if (pendingAppends.empty()) {
            runFoundMarked = markedBefore;
            runFoundDirty = dirtyBefore;
            runFlushed = flushed;
        }
        header.recordCount = recno;
        pendingAppends += rec;
        runWrites.absorb(writes);
    } else if (inserting) {
        writtenCount = recno;
        blockCount = 0;
    } else {
        patchCache(recno, rec.data());
    }
    unretired.insert(unretired.end(), moves.begin(), moves.end());
    if (!exclusive) retireLeftBlocks();  // the record is on the disk
    if (inserting) cur = recno;
}

// Whether a memo of the record was moved by an edit whose left blocks are not
// yet twins.
bool Table::Impl::leftBlocksOf(const std::string& record) const {
    for (const MemoMove& m : unretired)
        for (int i : visible)
            if (header.fields[size_t(i)].isMemo() && memoBlock(header.fields[size_t(i)], record.data()) == m.now) return true;
    return false;
}

// What the record points at or takes, in one pass over its fields: memos are
// stored before the record that points at them, and counting fields take
// their next value from the field descriptor.
void Table::Impl::storeMemosAndCounters(bool inserting, const std::vector<Value>& values,
                                        const std::vector<bool>& memoWritten, const std::string& oldRec,
                                        std::string& rec, std::vector<MemoMove>& moves, bool twinsFree) {
    for (size_t i = 0; i < visible.size() && i < values.size(); ++i) {
        const DbfField& f = header.fields[size_t(visible[i])];
        if (f.isMemo()) {
            if (memoWritten[i]) storeMemo(f, inserting, values[i], oldRec, rec, moves, twinsFree);
        } else if (inserting && (f.flags & 0x0C) == 0x0C && values[i].isNull()) {
            unsigned char desc[32];
            uint64_t at = 32 + uint64_t(visible[i]) * 32;
            dbf.readAt(at, desc, 32);
            uint32_t next = getLE32(desc + 19);
            uint32_t step = desc[23] ? desc[23] : 1;
            putLE32(reinterpret_cast<unsigned char*>(rec.data() + f.offset), next);
            putLE32(desc + 19, next + step);
            dbf.writeAt(at + 19, desc + 19, 4);
        }
    }
}

void Table::Impl::storeMemo(const DbfField& f, bool inserting, const Value& value, const std::string& oldRec,
                            std::string& rec, std::vector<MemoMove>& moves, bool twinsFree) {
    uint32_t oldBlock = inserting ? 0 : memoBlock(f, oldRec.data());
    bool binary = f.type != 'M' || (f.flags & 0x04);
    std::string data = value.isNull() ? std::string() : binary ? value.toString() : core::utf8ToCp1252(value.toString());
    if (!inserting) {
        std::string before = oldBlock && memo.isOpen() ? memo.read(oldBlock) : std::string();
        if (before == data) return;
    }
    if (!memo.isOpen()) {
        if (data.empty()) return;
        fail("cannot store memo field " + f.name + ": the memo file is not open");
    }
    const uint32_t block = memo.write(data, oldBlock, binary, twinsFree);
    setMemoBlock(f, rec.data(), block);
    if (oldBlock != 0 && block != 0) moves.push_back({oldBlock, block});
}

void Table::doDelete() {
    Impl& d = *d_;
    d.requireWritable("delete");
    d.flushAppends();  // the mark goes into the file, over the record
    uint32_t recno = d.cur;
    {
        WriterLock writer(d.dbf, !d.exclusive);
        if (!d.exclusive && !d.dbf.tryLock(kRecordLockBase + recno, 1, true))
            d.fail("record " + std::to_string(recno) + " is locked by another user");
        WriteJournal writes;
        const Impl::Flushed flushed = d.flushedBefore();
        try {
            if (deleteChecked()) {  // not if another user changed or deleted it since it was shown
                if (!d.exclusive) {
                    d.refreshCount();
                    d.blockCount = 0;
                }
                if (recno > d.count() || d.rec(recno)[0] == '*') recordGone();
                checkStored({}, [this](int i) { return doValue(i); });
            }
        } catch (...) {
            if (!d.exclusive) d.dbf.unlock(kRecordLockBase + recno, 1);
            throw;
        }
        try {
            Journaling journaling(writes, {&d.dbf});
            const char mark = '*';
            d.dbf.writeAt(d.recordOffset(recno), &mark, 1);
            if (!d.exclusive) d.syncRecords();
        } catch (const std::exception& e) {
            if (!d.exclusive) d.dbf.unlock(kRecordLockBase + recno, 1);
            d.blockCount = 0;
            std::string undoFailure = Impl::rollBack(writes);
            if (undoFailure.empty()) undoFailure = d.flushTakenBack(flushed);
            d.failUnstored("the deletion", false, e, undoFailure);
        }
        if (!d.exclusive) d.dbf.unlock(kRecordLockBase + recno, 1);
    }
    d.blockCount = 0;
    d.countCache = -1;
    d.logicalPos = 0;
    size_t pos = d.tag() ? d.currentPos() : 0;
    bool ok = d.tag() ? d.seekForward(pos + 1) || (pos > 0 && d.seekBackward(pos - 1))
                      : d.scanForward(recno + 1) || d.scanBackward(recno - 1);
    if (!ok) d.cur = 0;
}

}  // namespace xbase
