#pragma once
// Writes a workbook as an .xlsx file through libxlsxwriter. The file is built
// beside the target under a passing name (unfinished_save.h), flushed to disk
// and moved into place only when complete, so nobody sees a half-written file,
// not even after a power cut.

#include <filesystem>

#include "platform/core/write_failure.h"

namespace wb {

class Workbook;

enum class FileReplace { Replace, KeepExisting };

// Throws SaveError worded by core::cannotSaveMessage, with `advice` on what to
// do; with KeepExisting also when `target` already exists. On any failure an
// earlier file at `target` stays as it was. Once the file has its name it is
// saved: 0, or the system's error number where its folder's names could not
// be flushed (a power cut may still undo it), to tell with the save.
[[nodiscard]] int saveXlsx(const Workbook& book, const std::filesystem::path& target, FileReplace mode,
                           const core::SaveAdvice& advice = {});

}  // namespace wb
