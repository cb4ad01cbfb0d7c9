#pragma once
// Writes a workbook as an .xlsx file through libxlsxwriter. The file is built
// beside the target under a temporary name and moved into place only when
// complete, so nobody sees a half-written file.

#include <filesystem>

namespace wb {

class Workbook;

enum class FileReplace { Replace, KeepExisting };

// Throws SaveError; with KeepExisting also when `target` already exists.
void saveXlsx(const Workbook& book, const std::filesystem::path& target, FileReplace mode);

}  // namespace wb
