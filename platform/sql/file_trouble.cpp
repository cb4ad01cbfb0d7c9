/*
 * Turns a failed read (ReadFailed) or a damaged file (FileDamaged) into one sentence: cause,
 * outcome, then what must come before trying again. Any other error gives an empty string.
 */
#include "platform/sql/file_trouble.h"

#include "platform/sql/engine.h"

namespace sql {

std::string damagedFileWords(std::string_view engineWords, std::string_view files) {
    return std::string(engineWords) +
           (files.empty() ? std::string(" (a damaged table file)") : " (damaged table file " + std::string(files) + ")");
}

std::string tableFileTrouble(const SqlError& e, std::string_view files, std::string_view outcome,
                             std::string_view tryAgain) {
    std::string cause, then;
    if (dynamic_cast<const ReadFailed*>(&e)) {
        // A read error may pass: the file itself may be whole.
        cause = e.what();
        then = "the file can be read.";
    } else if (const auto* damaged = dynamic_cast<const FileDamaged*>(&e)) {
        // The listed files are added only when the error names no file itself.
        cause = damaged->file().empty() ? damagedFileWords(e.what(), files) : e.what();
        then = "the file is repaired or put back from a copy.";
    } else {
        return {};
    }
    // FileDamaged naming no file, engine words "database disk image is malformed" and files
    // "T1.va1" through the two-argument form give "database disk image is malformed (damaged table
    // file T1.va1); nothing was changed. Try again once the file is repaired or put back from a
    // copy."
    return cause + "; " + std::string(outcome) + "." + std::string(tryAgain) + then;
}

std::string tableFileTrouble(const SqlError& e, std::string_view file) {
    return tableFileTrouble(e, file, "nothing was changed", " Try again once ");
}

}  // namespace sql
