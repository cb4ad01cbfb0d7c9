#pragma once
// Hands finished workbooks to the desktop's default program for .xlsx files.
// Where that program can open a file as a new, untitled document (the
// LibreOffice suite, as a template), it is started so, and saving asks the
// user where; other programs get the file through xdg-open. Kept apart from
// the model so tests never start programs.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/workbook/application.h"

namespace wb {

class DesktopHandOver : public HandOver {
public:
    // `mimeQuery` names the program that tells which program is registered for
    // .xlsx files ("xdg-mime"); empty skips that question (and the untitled start).
    // `showing`: how long after its start a program that was still running at
    // the end of the patience may end in an error and count as not having
    // opened the book; one that ran longer showed it, whatever its end.
    explicit DesktopHandOver(std::string opener = "xdg-open",
                             std::chrono::milliseconds patience = std::chrono::seconds(2),
                             std::string mimeQuery = "xdg-mime",
                             std::chrono::milliseconds showing = std::chrono::seconds(30));
    // Returns at once, taking the file: the look-up and the start run on
    // another thread (the look-up alone takes a second or more), and a failure
    // goes to the late-failure callback.
    bool open(const std::filesystem::path& file) override;
    // Waits for the threads of open() until each has its answer.
    bool settle(std::chrono::milliseconds limit) override;
    // The same, waiting: false when no program is registered for .xlsx files, or
    // when the program cannot start or fails within the patience. The started
    // callback hears of a program that started. One still running at the end
    // of the patience is watched: an error end within `showing` of its start
    // goes to the late-failure callback; an end by a signal (from outside: the
    // user, the session ending) or a later end does not.
    bool openAndWait(const std::filesystem::path& file);

private:
    // The registered program's desktop entry ("libreoffice-calc.desktop"), empty
    // when the query cannot run; nullopt when it ran and named no program.
    std::optional<std::string> registeredProgram() const;

    std::string opener_;
    std::chrono::milliseconds patience_;
    std::string mimeQuery_;
    std::chrono::milliseconds showing_;
    // The threads of open() still without an answer; shared with them.
    struct Pending;
    std::shared_ptr<Pending> pending_;
};

}  // namespace wb
