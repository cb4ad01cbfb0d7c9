#pragma once
// Hands finished workbooks to the desktop's default program for .xlsx files
// through xdg-open. Kept apart from the model so tests never start programs.

#include <chrono>
#include <string>

#include "platform/workbook/application.h"

namespace wb {

class DesktopHandOver : public HandOver {
public:
    // `mimeQuery` names the program that tells whether any program is registered
    // for .xlsx files ("xdg-mime"); empty skips that question.
    explicit DesktopHandOver(std::string opener = "xdg-open",
                             std::chrono::milliseconds patience = std::chrono::seconds(2),
                             std::string mimeQuery = "xdg-mime");
    // False at once when no program is registered for .xlsx files, or when the
    // opener cannot start or fails within the patience. An opener still running
    // then is watched: a failure it reports later goes to the late-failure
    // callback.
    bool open(const std::filesystem::path& file) override;

private:
    // False only when the query ran and named no program.
    bool anyProgramRegistered() const;

    std::string opener_;
    std::chrono::milliseconds patience_;
    std::string mimeQuery_;
};

}  // namespace wb
