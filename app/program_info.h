#pragma once
// The program's name, caption and version as the user sees them.

namespace app {

inline constexpr const char* kApplicationTitle = "ORV Corportate Reporting";
inline constexpr const char* kMainWindowCaption = "ORV Corporate Reporting Tervan 3.20";
inline constexpr const char* kProgramVersion = "3.20";

}  // namespace app
