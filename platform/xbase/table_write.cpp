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
        // Memos: stored before the record that points at them.
        for (size_t i = 0; i < d.visible.size() && i < values.size(); ++i) {
            const DbfField& f = d.header.fields[size_t(d.visible[i])];
            if (!f.isMemo() || (!inserting && !editChanged(int(i), values))) continue;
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
        if (d.hasCdx && !d.indexMarked && d.keysChange(inserting ? nullptr : oldRec.data(), rec.data()))
            d.markIndexChanging();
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
            d.header.recordCount = recno;
            if (d.exclusive) {
                d.pendingAppends += rec;
                if (d.pendingAppends.size() >= Impl::kAppendRun) d.flushAppends();
            } else {
                // The record first, then the count: an interrupted append leaves the
                // header counting only complete records.
                try {
                    d.dbf.writeAt(d.recordOffset(recno), rec + '\x1A');
                    d.writeCountAndDate();
                } catch (...) {
                    d.header.recordCount = recno - 1;
                    throw;
                }
                d.writtenCount = recno;
                d.blockCount = 0;
            }
            d.cur = recno;
            d.indexRecord(recno, nullptr, rec.data());
        } else {
            d.dbf.writeAt(d.recordOffset(recno), rec);
            d.patchCache(recno, rec.data());
            d.indexRecord(recno, oldRec.data(), rec.data());
        }
        if (!d.exclusive) d.clearIndexMark();  // no key changed, so no save took the mark away
    } catch (...) {
        if (recordLocked) d.dbf.unlock(kRecordLockBase + recno, 1);
        throw;
    }
    if (recordLocked) d.dbf.unlock(kRecordLockBase + recno, 1);
    d.countCache = -1;
    d.logicalPos = 0;
    d.curPosStale = d.tag() != nullptr;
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
        try {
            if (deleteChecked()) {  // not if another user changed or deleted it since it was shown
                if (!d.exclusive) {
                    d.refreshCount();
                    d.blockCount = 0;
                }
                if (recno > d.count() || d.rec(recno)[0] == '*') recordGone();
                checkStored({}, [this](int i) { return doValue(i); });
            }
            char mark = '*';
            d.dbf.writeAt(d.recordOffset(recno), &mark, 1);
        } catch (...) {
            if (!d.exclusive) d.dbf.unlock(kRecordLockBase + recno, 1);
            throw;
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
