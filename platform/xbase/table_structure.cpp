#include "platform/xbase/table_impl.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string_view>

#include "platform/core/file_in_the_way.h"
#include "platform/core/shared_files.h"
#include "platform/core/staging.h"
#include "platform/core/write_failure.h"
#include "platform/xbase/pack_files.h"

namespace xbase {

namespace fs = std::filesystem;

Table::Impl::NewTag Table::Impl::newTag(const std::string& tag, const std::string& keyExpression,
                                        const TagOptions& options) {
    std::string tagName = core::toUpper(core::trimmed(tag));
    if (tagName.empty() || tagName.size() > 10) fail("invalid index tag name '" + tag + "' (1 to 10 characters)");
    if (core::trimmed(keyExpression).size() + core::trimmed(options.forExpression).size() > 500)
        fail("the key and FOR expressions of tag " + tagName + " are too long for the index file (500 characters)");
    NewTag out;
    try {
        out.key = Expression::compile(keyExpression, header, this);
        if (!options.forExpression.empty()) {
            out.forExpr = Expression::compile(options.forExpression, header, this);
            if (out.forExpr.type() != ExprType::Logical) fail("the FOR expression '" + options.forExpression + "' is not a condition");
        }
    } catch (const ExpressionError& e) {
        throw ExpressionError(name() + ": " + e.what(), e.position());
    }
    if (out.key.width() <= 0 || out.key.width() > 240)
        fail("the key expression '" + keyExpression + "' gives keys of width " + std::to_string(out.key.width()) + " (1 to 240 allowed)");
    TagInfo& info = out.tag.info;
    info.name = tagName;
    info.keyExpression = core::trimmed(keyExpression);
    info.forExpression = core::trimmed(options.forExpression);
    info.descending = options.descending;
    info.unique = options.unique;
    info.keyLength = out.key.width();
    info.keyType = out.key.type();
    return out;
}

namespace {

// An index rebuilt whose file's name could not be flushed (`err`), in words.
std::string indexRebuiltUnflushed(int err) {
    return "the index was rebuilt" + core::notFlushed("its file's name", err, "the index may be as it was before") + ".";
}

}  // namespace

void Table::addIndex(const std::string& tag, const std::string& keyExpression, const TagOptions& options) {
    if (!active()) d_->fail("cannot add an index tag: the table is not open");
    if (state() != State::Browse) d_->fail("cannot add an index tag while a record is being edited");
    d_->requireWritable("add an index tag");
    Impl::NewTag made = d_->newTag(tag, keyExpression, options);
    int unflushed = 0;
    d_->withSoleAccess("add an index tag", [&] {
        d_->flushAppends();
        if (d_->hasCdx) d_->reloadIndexIfChanged();
        d_->buildTag(made.tag, made.key, made.forExpr);
        std::string active = d_->tag() ? d_->tag()->info.name : std::string();
        // In memory the tag joins the others only once the file holds it.
        const std::string name = made.tag.info.name;
        auto& tags = d_->cdx.tags();
        const auto at = std::find_if(tags.begin(), tags.end(), [&](const IndexTag& t) { return t.info.name == name; });
        const size_t slot = size_t(at - tags.begin());
        std::optional<IndexTag> replaced;
        if (at != tags.end()) {
            replaced = std::move(*at);
            *at = std::move(made.tag);
        } else {
            tags.push_back(std::move(made.tag));
        }
        try {
            unflushed = d_->saveIndex();
        } catch (const std::exception& e) {
            if (replaced) tags[slot] = std::move(*replaced);
            else tags.pop_back();
            d_->fail("the index tag " + name + " was not added, and the table was left as it was: " + e.what());
        }
        d_->hasCdx = true;
        d_->setStructuralFlag();
        d_->compileTags();
        d_->selectTag(active);
    });
    d_->countCache = -1;
    first();
    if (unflushed != 0)
        d_->failStored("the index tag " + tag + " was added" +
                       core::notFlushed("the index file's name", unflushed, "the index may be without it") + ".");
}

void Table::replaceIndex(const std::vector<TagDefinition>& tags) {
    if (!active()) d_->fail("cannot rebuild the index: the table is not open");
    if (state() != State::Browse) d_->fail("cannot rebuild the index while a record is being edited");
    Impl& d = *d_;
    if (!d.writable) throw XbaseError(xbase::readOnlyReason(d.dbfPath, d.readOnly, d.writeRefusal));
    int unflushed = 0;
    d.withSoleAccess("rebuild the index", [&] {
        d.flushAppends();
        CompoundIndex fresh;
        for (const auto& def : tags) {
            Impl::NewTag made = d.newTag(def.name, def.keyExpression, def.options);
            d.buildTag(made.tag, made.key, made.forExpr);
            fresh.putTag(std::move(made.tag));
        }
        unflushed = fresh.save(d.cdxPath, d.dbfPath);  // a new file renamed over the old one, readable or not
        d.cdx = std::move(fresh);
        d.indexSaved();
        d.hasCdx = true;
        d.indexSkipped = false;
        d.setStructuralFlag();
        d.compileTags();
        d.selectTag(d.indexName);
    });
    d.countCache = -1;
    first();
    if (unflushed != 0) d.failStored(indexRebuiltUnflushed(unflushed));
}

void Table::reindex() {
    if (!active()) d_->fail("cannot rebuild the index: the table is not open");
    if (state() != State::Browse) d_->fail("cannot rebuild the index while a record is being edited");
    d_->requireWritable("rebuild the index");
    if (!d_->hasCdx) return;
    int unflushed = 0;
    d_->withSoleAccess("rebuild the index", [&] {
        d_->flushAppends();
        for (size_t t = 0; t < d_->cdx.tags().size(); ++t)
            d_->buildTag(d_->cdx.tags()[t], d_->tagKeys[t], d_->tagFors[t]);
        unflushed = d_->saveIndex();
    });
    d_->countCache = -1;
    first();
    if (unflushed != 0) d_->failStored(indexRebuiltUnflushed(unflushed));
}

namespace {

fs::path folderOf(const fs::path& file) { return file.has_parent_path() ? file.parent_path() : fs::path("."); }

// The group, modes and access list of a pack's new file that takes the place
// of `replaced`: its own, given through the new file's descriptor, so a
// shared table stays shared and a narrower one narrow from the moment the new
// file exists.
core::StagedFile::GiveModes modesOf(const core::FileGrant& replaced) {
    return [own = core::fileModesOf(replaced)](int fd) { core::giveFolderModes(fd, own); };
}

// Why a pack could not make or place its file `file` (`err`, the system's error number).
std::string cannotPlace(const fs::path& file, int err) {
    if (err == EEXIST || err == ELOOP) return core::notPlainFileRefusal(file);
    return core::cannotSaveMessage("the file", file, core::WriteFailure::fromErrno(err));
}

// The pack's new table file `files.newDbf` (made open as `staged`), opened
// for the table's open to go on with and held exclusively as it held the old
// one, from before it takes the table's name at `dbfPath`.
File holdPackedTable(const PackFiles& files, int staged, const fs::path& dbfPath) {
    const int fd = core::openPlainFile(files.newDbf, O_RDWR);
    if (fd < 0) throw std::runtime_error(cannotPlace(files.newDbf, errno));
    File held = File::adopt(fd, dbfPath);
    struct stat made {};
    if (::fstat(staged, &made) != 0 || !core::sameFile(held.status(), made))
        throw std::runtime_error(core::notPlainFileRefusal(files.newDbf));
    if (!held.tryLock(kOpenLockOffset, 1, true))
        throw std::runtime_error(files.newDbf.filename().string() + ", its new table file, is held by another open");
    return held;
}

// Puts back the mark field `field` a pack's mark took the place of: whether it could.
bool unmarkQuietly(File& dbf, const std::string& field) {
    try {
        dbf.writeAt(kChangeMarkOffset, field);
        dbf.sync();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// A pack whose mark could not be taken back leaves its new files: the next
// open by a writer drops them, and a reader's reads the old table.
constexpr const char* kOpenAgain = "its new files are dropped when the table is next opened with write access";

// Where this user may not put a pack's new file in the place of `file`: who may, in words.
std::optional<std::string> packRefusal(const fs::path& file) {
    if (file.empty()) return std::nullopt;
    return core::replacingRefusal(file);
}

// What a cut pack left beside the table, in words: the table's new file and who made it.
std::string packLeft(const PackFiles& files, uid_t packer) {
    return files.newDbf.filename().string() + ", the new table file that a pack by " + core::userName(packer) +
           " left beside it";
}

// Where this user may not put the new file `files.newDbf` a cut pack left in
// the table's place: a sticky folder lets only the owners of both (or of the
// folder) rename it there. Who may, in words: one who may write the table too.
std::optional<std::string> finishRefusal(const PackFiles& files) {
    if (!core::stickyFolderStops(files.newDbf) && !core::stickyFolderStops(files.dbf)) return std::nullopt;
    return "the folder is sticky, so only " + core::whoMayFinish({files.dbf}, {files.newDbf, files.dbf}, "whose pack left it") +
           ", may finish it, by opening the table with this program";
}

}  // namespace

// Scratch files of writes cut off before their rename: an index rewrite's
// ".NAME.CDX.tmp123", and those of packs before the new files had fixed passing
// names ("..NAME.DBF.packed.tmp123"). Found by listing the folder, so only an
// exclusive open looks for them.
void Table::Impl::removeLeftoverScratchFiles() {
    const std::string dbfName = dbfPath.filename().string();
    std::vector<std::string> stems = {dbfName};
    for (const char* ext : {"fpt", "dbt", "cdx"}) stems.push_back(siblingName(dbfName, ext));
    core::sweepPassingFiles(dbfPath.parent_path(), stems, [&](std::string_view name) {
        const size_t dots = name.find_first_not_of('.');
        if (dots == 0 || dots == std::string_view::npos) return false;
        const std::string_view rest = name.substr(dots);
        return std::any_of(stems.begin(), stems.end(), [&](const std::string& stem) {
            const std::string head = stem + ".packed.tmp";
            return rest.size() >= head.size() && core::equalsNoCase(rest.substr(0, head.size()), head);
        });
    });
}

namespace {

// One open at a time acts on what a cut pack left, and on the table's file
// as it is then: one that waited finds it renamed over (the pack finished)
// or unmarked (dropped). A writer takes the turn to change the table, a
// reader to look at it; held on the table file open as `dbf`, and let go
// only once the files are renamed, so one that waited sees the rename.
class PackTurn {
public:
    PackTurn(File& dbf, bool writer) : dbf_(dbf) { dbf_.lockWait(kHeaderLockOffset, 1, writer); }
    ~PackTurn() {
        try {
            if (dbf_.isOpen()) dbf_.unlock(kHeaderLockOffset, 1);
        } catch (const std::exception&) {
            // Let go with the file at the latest.
        }
    }
    PackTurn(const PackTurn&) = delete;
    PackTurn& operator=(const PackTurn&) = delete;

private:
    File& dbf_;
};

}  // namespace

// Packing replaces the table file and its memo file (pack_files.h): an open
// after a crash finishes the pack when only the table's new file is left, and
// drops the new files while the memo's is still there or the table's was not
// whole. A pack the table's own file marks was begun by one who could write
// it: finishMarkedPack(). Without the mark only files whose owner may write
// the table count: another member's file under a pack's name is passed by,
// told, and neither finished nor lets a pack be dropped. The index is marked
// first, so it is rebuilt after either.
bool Table::Impl::finishInterruptedPack() {
    std::vector<fs::path> memos;
    for (const char* ext : {"fpt", "dbt"})
        if (auto found = seenSibling(ext); !found.empty()) memos.push_back(found);
    const PackFiles files(dbfPath, memos);
    if (std::string mark = changeMarkField(); isPackMark(mark)) return finishMarkedPack(files, memos, std::move(mark));
    FoundPack found = examinePack(files, dbf.status());
    if (!found.newDbf.trusted()) {
        if (writable) {
            dropPackFiles(files, found, false);
            if (exclusive) removeLeftoverScratchFiles();
        }
        return false;
    }
    const PackTurn turn(dbf, writable);
    if (!dbf.stillNamed()) return true;
    found = examinePack(files, dbf.status());
    if (!found.newDbf.trusted()) return false;  // dropped meanwhile
    if (found.memoLeft()) {  // not decided: the old files are whole
        if (writable) dropPackFiles(files, found, true);
        return false;
    }
    const std::string left = packLeft(files, found.newDbf.owner);
    if (!writable) fail("a pack of the table was cut off (" + left + "); open it once with write access to finish it");
    if (const auto refused = finishRefusal(files)) fail("cannot finish a pack that was cut off (" + left + "): " + *refused);
    if (const int fd = core::openPlainFile(files.newDbf, O_RDONLY, core::OtherNames::Refused); fd >= 0) {
        core::takeModesOf(fd, dbf.grant());  // where this user may: the packer's modes are the table's as it was then
        ::close(fd);
    }
    const int err = core::placeNamed(AT_FDCWD, files.newDbf.string(), AT_FDCWD, dbfPath.string(), core::Placing::Replacing);
    if (err != 0) fail("cannot finish a pack that was cut off (" + left + "): " + cannotPlace(dbfPath, err));
    // Finished: a power cut that undoes the rename leaves the pack for the next open to finish again.
    (void)core::flushToDisk(folderOf(dbfPath));
    return true;
}

// A pack the table's own file marks (`mark`) was begun by one who could write
// the table, so what it left is acted on by what its files hold, however
// many names they have: dropped where the memo file in place is not the
// pack's (the old files are whole), finished where it is, from the table's
// new file beside it where that file's maker may write the table now (a
// mark says what was done, and grants no more), and where the table's new
// file is gone or changed the table is refused as damaged.
bool Table::Impl::finishMarkedPack(const PackFiles& files, const std::vector<fs::path>& memos, std::string mark) {
    const PackTurn turn(dbf, writable);
    if (!dbf.stillNamed()) return true;
    mark = changeMarkField();
    if (!isPackMark(mark)) return true;  // dropped meanwhile: looked at again
    const MarkedPack found = examineMarkedPack(files, memos, mark);
    const std::string newDbf = files.newDbf.filename().string();
    const auto damaged = [&](const std::string& why) {
        fail("a pack of the table was cut off after its new memo file took the old one's place, and " + why +
             ", so the pack cannot be finished and the table's records no longer go with its notes: it is not "
             "opened. Delete " + newDbf + " where it is still there, then restore " + dbfPath.stem().string() +
             "'s files (.dbf, .fpt, .cdx) from a backup");
    };
    if (found.state == MarkedPack::Damaged) damaged(found.why);
    if (found.state == MarkedPack::Unknown)
        fail("a pack of the table by an earlier build of this program was cut off, and " + found.why +
             ", so whether it took the memo file's place cannot be told, and the table is not opened: its records "
             "may be read with notes that are not theirs. Nothing was changed. Where those files were moved, put "
             "them back as they were and open the table again; else have " + dbfPath.stem().string() +
             "'s files looked at before anything is restored over them");
    if (found.state == MarkedPack::Undecided) {
        if (writable) {
            // The mark goes first, giving back what stood in its place: a
            // drop cut off leaves files that changed nothing. The pack's
            // files then, each only where its maker may write the table.
            dbf.writeAt(kChangeMarkOffset, found.keptField);
            dbf.sync();
            dropPackFiles(files, examinePack(files, dbf.status()), true);
        }
        return false;
    }
    struct stat packed {};
    const bool there = ::lstat(files.newDbf.c_str(), &packed) == 0;
    const std::string left = packLeft(files, there ? packed.st_uid : 0);
    const auto cannotFinish = [&](const std::string& why) {
        fail("cannot finish a pack that was cut off (" + left + "): " + why);
    };
    const struct stat table = dbf.status();
    if (there && !core::ownerMayWrite(packed, core::FileGrant::of(dbfPath, table)))
        cannotFinish("that user may no longer write " + dbfPath.filename().string() +
                     ", and a file of one who may not write the table changes nothing in it. The table is not "
                     "opened, since its records would be read with notes that are not theirs; nothing was changed. "
                     "It is finished when that user, allowed to write the table again, opens it with this program, "
                     "or when a user who may write it makes that file their own (cp " + newDbf + " " + newDbf +
                     ".own && mv " + newDbf + ".own " + newDbf + ", in " + dbfPath.parent_path().string() +
                     ") and opens the table");
    if (!writable) fail("a pack of the table was cut off (" + left + "); open it once with write access to finish it");
    if (const auto refused = finishRefusal(files)) cannotFinish(*refused);
    if (const auto refused = packRefusal(dbfPath)) cannotFinish(*refused);
    // The new file as the pack wrote it, copied into one of this user's with
    // the table's group and modes first: the one beside the table may since
    // be wider than the table, or have other names the table must not share.
    core::StagedFile own(files.newDbf, modesOf(dbf.grant()));
    if (own.error()) cannotFinish(cannotPlace(own.passing(), own.error()));
    if (::geteuid() == 0) (void)::fchown(own.fd(), table.st_uid, static_cast<gid_t>(-1));  // still its owner's
    const int in = core::openPlainFile(files.newDbf, O_RDONLY);
    if (in < 0) cannotFinish(core::cannotOpen(files.newDbf, errno).what());
    Digest digest;
    const core::CopiedBytes copied = digest.addFile(in, own.fd());
    ::close(in);
    if (copied.error != 0)
        cannotFinish(copied.reading ? "cannot read " + files.newDbf.string() + ": " + core::systemReason(copied.error)
                                    : cannotPlace(own.passing(), copied.error));
    if (changeMark(ChangeKind(mark[1]), {digest.result(), found.memoDigest}) != mark)
        damaged(newDbf + ", the new table file it wrote, was changed since");
    // Placed under the pack's name, then over the table (this open holding
    // the old file until then): cut off between, the next open finishes it from this one.
    if (const int err = own.place(core::Placing::Replacing)) cannotFinish(cannotPlace(files.newDbf, err));
    if (const int err =
            core::placeNamed(AT_FDCWD, files.newDbf.string(), AT_FDCWD, dbfPath.string(), core::Placing::Replacing))
        cannotFinish(cannotPlace(dbfPath, err));
    (void)core::flushToDisk(folderOf(dbfPath));
    return true;
}

void Table::pack() {
    if (!active()) d_->fail("cannot pack: the table is not open");
    if (state() != State::Browse) d_->fail("cannot pack while a record is being edited");
    d_->requireExclusive("pack");
    d_->requireWritable("pack");
    Impl& d = *d_;
    d.flushAppends();
    // A pack writes what the table reads now: changes the drive may have lost would be told packed.
    if (const int lost = d.lostFlush()) d.fail("cannot pack: " + Impl::changesMayBeLost("the table's changes since it was opened", lost));
    const bool withMemo = d.memo.isOpen();
    const PackFiles files(d.dbfPath, withMemo ? std::vector<fs::path>{d.memoPath} : std::vector<fs::path>{});
    // Before anything is written: the new files must be able to take the old
    // ones' places, and their names be free (a file an open passed by holds one).
    for (const fs::path& replaced : {d.dbfPath, withMemo ? d.memoPath : fs::path()})
        if (const auto refused = packRefusal(replaced))
            d.fail("cannot pack: " + *refused + "; the table was left as it was");
    for (const fs::path& name : files.names())
        if (core::standingAt(AT_FDCWD, name.string()) != core::Standing::Nothing)
            d.fail("the table was not packed, and was left as it was: its pack writes " + name.filename().string() +
                   ", and " + core::notPlainFileRefusal(name));
    std::string out(d.header.headerLength, '\0');
    d.dbf.readAt(0, out.data(), out.size());
    const std::string unmarked = d.changeMarkField();
    if (isPackMark(unmarked) || isChangeMark(unmarked, ChangeKind::Run))
        out.replace(kChangeMarkOffset, kChangeMarkSize, kChangeMarkSize, '\0');  // a new table file carries no mark
    bool marking = false;
    uint32_t kept = 0;
    const bool markedBefore = d.indexMarked;
    // The memo file's new one is written under its pack's name and renamed
    // over the old one; the table's under its passing name, named whole.
    std::optional<core::StagedFile> newMemo, newDbf;
    // The table's new file, held by this open from before it takes the
    // table's name, as the old one is until then: no other open finds the
    // table between the pack's steps, nor goes on with a file renamed over.
    File packedTable;
    try {
        d.markIndexChanging();  // record numbers change under the index
        // Memos of the kept records go, packed, to a new memo file.
        MemoFile memoOut;
        if (withMemo) {
            newMemo.emplace(d.memoPath, modesOf(d.memo.file().grant()), files.newMemos.front());
            if (newMemo->error()) throw std::runtime_error(cannotPlace(files.newMemos.front(), newMemo->error()));
            File::adopt(::dup(newMemo->fd()), files.newMemos.front())
                .writeAt(0, MemoFile::emptyImage(d.header.memo, d.memo.blockSize()));
            memoOut = MemoFile::open(files.newMemos.front(), d.header.memo, true);
            // Written through its name: only while that still names the file made for it.
            if (!memoOut.file().stillNamed() || !core::stillNamed(AT_FDCWD, files.newMemos.front().string(), newMemo->fd()))
                throw std::runtime_error(core::notPlainFileRefusal(files.newMemos.front()));
        }
        d.blockCount = 0;
        for (uint32_t r = 1; r <= d.count(); ++r) {
            const char* rr = d.rec(r);
            if (rr[0] == '*') continue;
            size_t at = out.size();
            out.append(rr, d.header.recordLength);
            ++kept;
            if (!withMemo) continue;
            for (const DbfField& f : d.header.fields) {
                if (!f.isMemo()) continue;
                char* record = out.data() + at;
                uint32_t block = memoBlock(f, record);
                if (block == 0) continue;
                bool binary = f.type != 'M' || (f.flags & 0x04);
                setMemoBlock(f, record, memoOut.write(d.memo.read(block), 0, binary));
            }
        }
        out.push_back('\x1A');
        encodeCountAndDate(out.data(), kept, core::today());
        const std::string memoDigest = memoOut.isOpen() ? packedMemoDigest(memoOut.file()) : std::string();
        // Under a passing name first: the table's new file under its own name is whole.
        newDbf.emplace(files.newDbf, modesOf(d.dbf.grant()), files.dbfPart);
        if (newDbf->error()) throw std::runtime_error(cannotPlace(files.dbfPart, newDbf->error()));
        File::adopt(::dup(newDbf->fd()), files.dbfPart).writeAt(0, out);
        // Its bytes, then its name, on disk before the old files are replaced.
        if (const int err = newDbf->place(core::Placing::WithoutReplacing))
            throw std::runtime_error(cannotPlace(newDbf->placed() ? files.newDbf : files.dbfPart, err));
        packedTable = holdPackedTable(files, newDbf->fd(), d.dbfPath);
        // Both new files whole on disk: the memo file's new one and the
        // table's own file name them before the memo file's rename decides
        // the pack, so an open finds the pack begun by one who could write
        // the table, and whether it was decided (pack_files.h).
        if (withMemo) {
            Digest table;
            table.add(out);
            const std::string mark = packMark(table.result(), memoDigest);
            memoOut.file().writeAt(kMemoPackMarkOffset, mark);
            memoOut.file().sync();
            marking = true;
            d.dbf.writeAt(kChangeMarkOffset, mark);
            d.dbf.sync();
        }
    } catch (const std::exception& e) {
        // The mark goes before the new files: a pack dropped part way leaves files that changed nothing.
        if (marking && !unmarkQuietly(d.dbf, unmarked)) {
            newMemo->keep();
            d.fail(std::string("the table was not packed: ") + e.what() + "; " + kOpenAgain);
        }
        if (newDbf && newDbf->placed() && core::stillNamed(AT_FDCWD, files.newDbf.string(), newDbf->fd()))
            ::unlink(files.newDbf.c_str());
        if (!markedBefore) d.clearMarkQuietly();
        d.fail(std::string("the table was not packed, and was left as it was: ") + e.what());
    }
    // The memo file's rename decides the pack; from there on the next open finishes it.
    if (newMemo) {
        if (const int err = newMemo->rename(core::Placing::Replacing)) {
            if (!unmarkQuietly(d.dbf, unmarked)) {
                newMemo->keep();
                d.fail("the table was not packed: " + cannotPlace(d.memoPath, err) + "; " + kOpenAgain);
            }
            if (core::stillNamed(AT_FDCWD, files.newDbf.string(), newDbf->fd())) ::unlink(files.newDbf.c_str());
            if (!markedBefore) d.clearMarkQuietly();
            d.fail("the table was not packed, and was left as it was: " + cannotPlace(d.memoPath, err));
        }
    }
    if (const int err = core::placeNamed(AT_FDCWD, files.newDbf.string(), AT_FDCWD, d.dbfPath.string(),
                                         core::Placing::Replacing)) {
        if (newMemo) {
            // The old table file with the new memo file: this open lets them
            // go, reading and writing nothing more, for the next open to
            // finish the pack and rebuild the index, which keeps its mark.
            d.indexMarked = false;
            d.dbf.close();
            d.memo.close();
            d.blockCount = 0;
            d.fail("the pack is finished when the table is next opened (close it and open it again): " +
                   cannotPlace(d.dbfPath, err));
        }
        // Without a memo file nothing was decided yet: the old table stays, whole.
        if (core::stillNamed(AT_FDCWD, files.newDbf.string(), newDbf->fd())) ::unlink(files.newDbf.c_str());
        if (!markedBefore) d.clearMarkQuietly();
        d.fail("the table was not packed, and was left as it was: " + cannotPlace(d.dbfPath, err));
    }
    // Packed: a flush of its names that fails is said with it, once it is done.
    const int unflushed = newDbf->flushName();
    d.dbf = std::move(packedTable);  // the old file and its hold go
    d.unretired.clear();  // blocks of the memo file replaced
    if (withMemo) d.memo = MemoFile::open(d.memoPath, d.header.memo, true);
    d.blockCount = 0;
    d.header.recordCount = d.writtenCount = kept;
    d.header.lastUpdate = core::today();
    if (d.hasCdx) {
        for (size_t t = 0; t < d.cdx.tags().size(); ++t) d.buildTag(d.cdx.tags()[t], d.tagKeys[t], d.tagFors[t]);
        d.cdxDirty = true;  // until saved: the close tries again
        try {
            // Its name not flushed, a power cut may bring back the old file: it holds its mark.
            (void)d.saveIndex();
        } catch (const std::exception& e) {
            d.failStored("the table is packed, and " + d.cdxPath.filename().string() +
                         " is rebuilt from its records when it is next opened: " + e.what());
        }
    }
    d.countCache = -1;
    first();
    if (unflushed != 0)
        d.failStored("the table is packed" +
                     core::notFlushed("its packing", unflushed, "the table may be as it was before it") + ".");
}

void Table::zap() {
    if (!active()) d_->fail("cannot empty the table: it is not open");
    if (state() != State::Browse) d_->fail("cannot empty the table while a record is being edited");
    d_->requireExclusive("empty the table");
    d_->requireWritable("empty the table");
    Impl& d = *d_;
    // The empty index first, beside the old one: the only step that needs room.
    std::optional<core::FileReplacement> emptyIndex;
    if (d.hasCdx) {
        CompoundIndex empty;
        for (const auto& t : d.cdx.tags()) empty.tags().push_back({t.info, TagKeys(t.info.keyLength)});
        try {
            emptyIndex.emplace(empty.stage(d.cdxPath, d.dbfPath));
        } catch (const std::exception& e) {
            d.fail(std::string("the table was not emptied, and was left as it was: ") + e.what());
        }
    }
    d.pendingAppends.clear();
    d.runWrites.clear();
    d.unretired.clear();  // the memos go
    d.markIndexChanging();
    d.header.recordCount = d.writtenCount = 0;
    d.writeCountAndDate();  // the header first: a crash leaves unreferenced bytes, not missing records
    d.dbf.truncate(d.header.headerLength + 1);  // the end mark goes over a byte the file has
    d.dbf.writeAt(d.header.headerLength, "\x1A", 1);
    d.blockCount = 0;
    if (d.memo.isOpen()) {
        d.dbf.sync();  // no record on the disk points at the memos before they go
        d.memo.file().writeAt(0, MemoFile::emptyImage(d.header.memo, d.memo.blockSize()));
        d.memo.file().truncate(512);
    }
    if (emptyIndex) {
        for (auto& t : d.cdx.tags()) t.keys.clear();
        d.commitIndex(*emptyIndex);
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
    try {
        // A folder that cannot be listed may hold the table in another letter case.
        if (core::findOptionalNoCase(folder, file)) throw XbaseError(file + ": a table of that name already exists");
    } catch (const core::FolderUnreadable& e) {
        throw XbaseError(file + ": cannot create the table (" + e.what() + ")");
    }
    DbfHeader h = makeHeader(fields, flavor, file);
    h.lastUpdate = core::today();
    std::string bytes = serializeHeader(h);
    bytes.push_back('\x1A');
    // Made once the table's file has its name: a flush of the names that fails then is said with it.
    int unflushed = 0;
    try {
        if (h.memo != MemoKind::None) {
            std::string memoName = siblingName(file, h.memo == MemoKind::Fpt ? "fpt" : "dbt");
            core::FileReplacement memo(folder / memoName, MemoFile::emptyImage(h.memo), "the file",
                                       core::NewFileModes::Folder);
            memo.commit();
            unflushed = memo.flushName();
        }
        core::FileReplacement table(folder / file, bytes, "the file", core::NewFileModes::Folder);
        table.commit();
        if (const int err = table.flushName(); unflushed == 0) unflushed = err;
    } catch (const std::exception& e) {
        throw XbaseError(file + ": cannot create the table (" + e.what() + ")");
    }
    if (unflushed != 0)
        throw StoredWithNote(file + ": the table was made" +
                             core::notFlushed("its making", unflushed, "the table may be gone") + ".");
}

}  // namespace xbase
