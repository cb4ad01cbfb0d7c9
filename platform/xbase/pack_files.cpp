#include "platform/xbase/pack_files.h"

#include <fcntl.h>

#include <algorithm>

#include "platform/core/file_in_the_way.h"
#include "platform/core/file_rights.h"
#include "platform/core/notices.h"
#include "platform/xbase/change_mark.h"

namespace xbase {

namespace fs = std::filesystem;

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

std::string packMark(std::string_view dbfDigest, std::string_view memoDigest) {
    return changeMark(ChangeKind::Pack, {dbfDigest, memoDigest});
}

MarkedPack examineMarkedPack(const PackFiles& files, const std::vector<fs::path>& memos, std::string_view mark) {
    MarkedPack found;
    const std::string dbfDigest = digestOfFile(files.newDbf);
    if (dbfDigest.empty()) {
        found.why = files.newDbf.filename().string() + ", the new table file it wrote, is " +
                    (core::standingAt(AT_FDCWD, files.newDbf.string()) == core::Standing::Nothing ? "gone"
                                                                                                   : "not to be read");
        return found;
    }
    for (const auto& memo : memos)
        if (const std::string at = digestOfFile(memo); !at.empty() && packMark(dbfDigest, at) == mark) {
            found.state = MarkedPack::Decided;
            found.memoDigest = at;
            return found;
        }
    for (const auto& memo : files.newMemos)
        if (const std::string left = digestOfFile(memo); !left.empty() && packMark(dbfDigest, left) == mark) {
            found.state = MarkedPack::Undecided;
            return found;
        }
    std::string names = files.newDbf.filename().string();
    for (const auto& memo : memos) names += ", " + memo.filename().string();
    for (const auto& memo : files.newMemos) names += ", " + memo.filename().string();
    found.why = "its files (" + names + ") do not hold what it wrote: one of them was changed or removed since";
    return found;
}

void dropPackFiles(const PackFiles& files, const FoundPack& found, bool withDbf) {
    std::error_code ec;
    for (size_t i = 0; i < files.newMemos.size(); ++i)
        if (found.newMemos[i].trusted()) fs::remove(files.newMemos[i], ec);
    if (found.dbfPart.trusted()) fs::remove(files.dbfPart, ec);
    if (withDbf && found.newDbf.trusted()) fs::remove(files.newDbf, ec);
}

}  // namespace xbase
