/*
 * Names the side files a pack writes beside a table and judges what an interrupted pack left
 * there. PackFiles derives the hidden ".name.packed" paths. examinePack checks each through
 * core::leftoverAt and tells the user about those it distrusts. examineMarkedPack recomputes a
 * pack's mark from digests of the files at those names and of the memo files in place, to decide
 * whether the pack was decided, undecided or damaged. dropPackFiles removes only what a FoundPack
 * trusts, indexing its newMemos alongside files.newMemos, so it must come from examinePack on the
 * same PackFiles.
 */
#include "platform/xbase/pack_files.h"

#include <fcntl.h>

#include <algorithm>

#include "platform/core/file_in_the_way.h"
#include "platform/core/file_rights.h"
#include "platform/core/notices.h"
#include "platform/xbase/change_mark.h"

namespace xbase {

namespace fs = std::filesystem;

// E.g. /d/X.DBF gives newDbf /d/.X.DBF.packed and dbfPart /d/.X.DBF.packed.part.
PackFiles::PackFiles(const fs::path& dbfFile, const std::vector<fs::path>& memos)
    : dbf(dbfFile), newDbf(packedName(dbfFile)), dbfPart(newDbf.string() + ".part") {
    for (const auto& memo : memos) newMemos.push_back(packedName(memo));
}

fs::path PackFiles::packedName(const fs::path& file) {
    return file.parent_path() / ("." + file.filename().string() + ".packed");
}

std::vector<fs::path> PackFiles::names() const {
    std::vector<fs::path> all = {newDbf, dbfPart};
    all.insert(all.end(), newMemos.begin(), newMemos.end());
    return all;
}

bool FoundPack::memoLeft() const {
    return std::any_of(newMemos.begin(), newMemos.end(), [](const core::Leftover& m) { return m.trusted(); });
}

namespace {

core::Leftover look(const fs::path& file, const fs::path& dbf, const struct stat& table) {
    core::Leftover found =
        core::leftoverAt(AT_FDCWD, file.string(), core::FileGrant::of(dbf, table), dbf.filename().string());
    // A distrusted file is still returned, so callers must check trusted() before acting on it.
    if (found.found && !found.trusted())
        core::tellUserOnce(file, core::passedByNotice(file, dbf, "a pack of the table that this program left",
                                                      found.distrust,
                                                      "The table was opened as it stands, and nothing was taken from it"));
    return found;
}

}  // namespace

FoundPack examinePack(const PackFiles& files, const struct stat& table) {
    FoundPack found;
    found.newDbf = look(files.newDbf, files.dbf, table);
    found.dbfPart = look(files.dbfPart, files.dbf, table);
    for (const auto& memo : files.newMemos) found.newMemos.push_back(look(memo, files.dbf, table));
    return found;
}

namespace {

std::string markOf(ChangeKind kind, std::string_view dbfDigest, std::string_view memoDigest) {
    return changeMark(kind, {dbfDigest, memoDigest});
}

// At most `n` bytes of the plain file `file` from `offset`: empty where it cannot be read.
std::string bytesOf(const fs::path& file, uint64_t offset, size_t n) {
    // Reads offset+n bytes from the start and drops the first offset; a shorter file yields fewer
    // than n bytes, and callers compare sizes.
    try {
        const std::string start = core::readPlainFileStart(file, offset + n);
        return start.size() > offset ? start.substr(offset) : std::string();
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

std::string packMark(std::string_view dbfDigest, std::string_view memoDigest) {
    return markOf(ChangeKind::Pack, dbfDigest, memoDigest);
}

bool isPackMark(std::string_view field) {
    return isChangeMark(field, ChangeKind::Pack) || isChangeMark(field, ChangeKind::EarlierPack);
}

std::string packedMemoDigest(const File& memo) {
    Digest digest;
    std::string chunk(65536, '\0');
    for (uint64_t at = 0;;) {
        const size_t n = memo.readAt(at, chunk.data(), chunk.size());
        if (n == 0) return digest.result();
        // Zeroes whatever part of this chunk overlaps the mark's place, so the digest is the same
        // before and after the pack writes its mark there.
        for (uint64_t i = std::max(at, kMemoPackMarkOffset); i < std::min(at + n, kMemoPackMarkOffset + kChangeMarkSize); ++i)
            chunk[i - at] = '\0';
        digest.add(std::string_view(chunk.data(), n));
        at += n;
    }
}

std::string packedMemoDigest(const fs::path& memo) {
    try {
        // An unopenable file gives an empty digest, which writtenWith never takes as a match.
        return packedMemoDigest(File::open(memo, false));
    } catch (const std::exception&) {
        return {};
    }
}

MarkedPack examineMarkedPack(const PackFiles& files, const std::vector<fs::path>& memos, std::string_view mark) {
    MarkedPack found;
    // Any mark that is not this build's Pack mark is treated as an earlier build's.
    const ChangeKind kind = isChangeMark(mark, ChangeKind::Pack) ? ChangeKind::Pack : ChangeKind::EarlierPack;
    const std::string newDbf = files.newDbf.filename().string();
    const std::string dbfDigest = digestOfFile(files.newDbf);
    // No digest but something standing at the name means the new table file exists yet cannot be
    // read, not that it is gone.
    const bool dbfGone = dbfDigest.empty() && core::standingAt(AT_FDCWD, files.newDbf.string()) == core::Standing::Nothing;
    const auto writtenWith = [&](const std::string& memoDigest) {
        // Both digests must be readable and the recomputed mark must equal the stored one byte for
        // byte.
        return !dbfDigest.empty() && !memoDigest.empty() && markOf(kind, dbfDigest, memoDigest) == mark;
    };
    const auto undecided = [&] {
        found.state = MarkedPack::Undecided;
        for (const auto& memo : files.newMemos)
            if (writtenWith(packedMemoDigest(memo))) {
                // The kept field is taken only when a new memo file at the pack's name proves the
                // new table file is as the pack wrote it; else it stays zeros.
                if (const std::string kept = bytesOf(files.newDbf, kChangeMarkOffset, kChangeMarkSize);
                    kept.size() == kChangeMarkSize)
                    found.keptField = kept;
                break;
            }
        return found;
    };
    for (const auto& memo : memos) {
        // Only the pack's own memo file carries its mark: where it is in place, the pack was decided.
        const bool carries = kind == ChangeKind::Pack && bytesOf(memo, kMemoPackMarkOffset, kChangeMarkSize) == mark;
        if (kind == ChangeKind::Pack && !carries) continue;
        const std::string at = packedMemoDigest(memo);
        // The table's new file, where this user cannot read it, is left to one who can.
        if (writtenWith(at) || (carries && !dbfGone && dbfDigest.empty())) {
            found.state = MarkedPack::Decided;
            found.memoDigest = at;
            return found;
        }
        if (carries) {  // the old table file does not go with the memo file in place
            found.state = MarkedPack::Damaged;
            found.why = dbfGone ? newDbf + ", the new table file it wrote, is gone"
                                : "its files (" + newDbf + ", " + memo.filename().string() +
                                      ") do not hold what it wrote: one of them was changed since";
            return found;
        }
    }
    // No memo file in place is this pack's own: it was not decided, and the old files are whole.
    if (kind == ChangeKind::Pack) return undecided();
    // For an earlier build's pack, a new memo file still at its pack name that matches shows the
    // pack stopped before its rename.
    for (const auto& memo : files.newMemos)
        if (writtenWith(packedMemoDigest(memo))) return undecided();
    // The state stays Unknown; only the explanation is set.
    if (dbfDigest.empty()) {
        found.why = newDbf + ", the new table file it wrote, is " + (dbfGone ? "gone" : "not to be read");
        return found;
    }
    std::string names = newDbf;
    for (const auto& memo : memos) names += ", " + memo.filename().string();
    for (const auto& memo : files.newMemos) names += ", " + memo.filename().string();
    found.why = "its files (" + names + ") do not hold what it wrote: one of them was changed or removed since";
    return found;
}

void dropPackFiles(const PackFiles& files, const FoundPack& found, bool withDbf) {
    std::error_code ec;
    // Removal errors go to `ec` and are ignored, so a file that is already gone does not stop the
    // rest.
    for (size_t i = 0; i < files.newMemos.size(); ++i)
        if (found.newMemos[i].trusted()) fs::remove(files.newMemos[i], ec);
    if (found.dbfPart.trusted()) fs::remove(files.dbfPart, ec);
    if (withDbf && found.newDbf.trusted()) fs::remove(files.newDbf, ec);
}

}  // namespace xbase
