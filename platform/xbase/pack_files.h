#pragma once
// The files a pack writes beside a table (Table::pack()), and what an open
// makes of those it finds there. A pack writes the memo file's new one as
// ".X.FPT.packed" and the table's as ".X.DBF.packed.part", named
// ".X.DBF.packed" once whole; renaming the memo file's over the old one
// decides the pack, and the table's follows. The pack holds the table
// exclusively from before its first step until both new files are in place
// (the new table file held from before it takes the table's name), so what
// an open finds of a pack was left by one cut off. Before the memo file's
// rename the pack marks the old record file (change_mark.h) with the
// digests of both new files, and the memo file's new one with the same
// mark: a marked pack was begun by one who could write the table, and is
// finished or dropped by what the files at its names hold, each file of
// another's used only where he may write the table now; the memo file in
// place tells whether the pack was decided, so a table is refused as damaged
// only where it is. Without a mark no pack was decided (one of a table
// without a memo file decides at its last rename): any member may put
// anything under these names, and only a plain file of one name whose owner
// may write the table (core::leftoverAt()) is taken for a pack's. Anything
// else is passed by and told, and changes nothing: no open is refused for it
// and no pack of another's dropped for it.

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/staging.h"
#include "platform/xbase/change_mark.h"
#include "platform/xbase/file_io.h"

namespace xbase {

struct PackFiles {
    // `memos`: the table's memo files as named on disk (none, or its FPT or DBT).
    PackFiles(const std::filesystem::path& dbf, const std::vector<std::filesystem::path>& memos);

    std::filesystem::path dbf;
    std::filesystem::path newDbf;   // ".X.DBF.packed": the table's new file, whole
    std::filesystem::path dbfPart;  // ".X.DBF.packed.part": the same while it is written
    std::vector<std::filesystem::path> newMemos;  // ".X.FPT.packed": a memo file's new one

    // The pack's new file of `file`.
    static std::filesystem::path packedName(const std::filesystem::path& file);
    // Every name above.
    std::vector<std::filesystem::path> names() const;
};

// What stands at each of a pack's names beside the table whose record file's
// status is `table`, as core::leftoverAt() finds it. Those it passes by are
// told (once for each such file).
struct FoundPack {
    core::Leftover newDbf, dbfPart;
    std::vector<core::Leftover> newMemos;
    // Whether a memo file's new one of a pack is left: the pack was not decided.
    bool memoLeft() const;
};
FoundPack examinePack(const PackFiles& files, const struct stat& table);

// Where a pack's mark stands in its new memo file too: the last bytes of the
// memo file's 512-byte header, which no memo layout uses. Once that file
// takes the old one's place it shows the pack decided, whatever becomes of
// the table's new file beside it.
inline constexpr uint64_t kMemoPackMarkOffset = 512 - kChangeMarkSize;

// The mark a pack gives the old record file and its new memo file: the
// digests of the table's new file and of the memo file's new one.
std::string packMark(std::string_view dbfDigest, std::string_view memoDigest);
// Whether the mark field `field` holds a pack's mark, of this build or an earlier one.
bool isPackMark(std::string_view field);
// The digest a pack's mark names of a memo file: all it holds, but for the
// mark's place read as zeros. Empty where it cannot be read.
std::string packedMemoDigest(const File& memo);
std::string packedMemoDigest(const std::filesystem::path& memo);

// What a marked pack (`mark`) left beside the table, told by the files at
// its names and the memo files in place (`memos`, as named on disk).
struct MarkedPack {
    enum State {
        Decided,    // the memo file's new one is in place, the table's new one beside it as written
        Undecided,  // the memo file in place is not the pack's: the old files are whole
        Damaged,    // the memo file's new one is in place, and the table's new one is gone or changed
        Unknown,    // an earlier build's pack whose files do not show which: changed or removed since
    } state = Unknown;
    std::string memoDigest;  // Decided: the memo file's, to check the table's new file by once more
    // Undecided: what stood at the mark's place before the pack, as the
    // table's new file holds it where that is as the pack wrote it; zeros else.
    std::string keptField = std::string(kChangeMarkSize, '\0');
    std::string why;         // Damaged, Unknown: which files, in words
};
MarkedPack examineMarkedPack(const PackFiles& files, const std::vector<std::filesystem::path>& memos,
                             std::string_view mark);

// Removes the pack's files left by a run cut off (those `found` trusts):
// by name, so a file put there since (a sticky folder keeps others from
// that) goes too. `withDbf`: the table's whole new one as well.
void dropPackFiles(const PackFiles& files, const FoundPack& found, bool withDbf);

}  // namespace xbase
