#pragma once
// Hands finished workbooks to the desktop's default program for .xlsx files
// through xdg-open. Kept apart from the model so tests never start programs.

#include <chrono>
#include <string>

#include "platform/workbook/application.h"

namespace wb {

class DesktopHandOver : public HandOver {
public:
    explicit DesktopHandOver(std::string opener = "xdg-open",
                             std::chrono::milliseconds patience = std::chrono::seconds(5));
    // True when the opener started and did not report a failure within the patience.
    bool open(const std::filesystem::path& file) override;

private:
    std::string opener_;
    std::chrono::milliseconds patience_;
};

}  // namespace wb
