#pragma once
// The spreadsheet's own numeric constants, as report code passes them to the
// workbook model (alignment, colour indexes, line styles, page settings).

namespace wb::xl {

// Horizontal and vertical alignment.
inline constexpr int General = 1;
inline constexpr int Left = -4131;
inline constexpr int Center = -4108;
inline constexpr int Right = -4152;
inline constexpr int Fill = 5;
inline constexpr int Justify = -4130;
inline constexpr int CenterAcrossSelection = 7;
inline constexpr int Distributed = -4117;
inline constexpr int Top = -4160;
inline constexpr int Bottom = -4107;

// Colours, fills and lines.
inline constexpr int Automatic = -4105;
inline constexpr int None = -4142;
inline constexpr int Solid = 1;
inline constexpr int Continuous = 1;
inline constexpr int Hairline = 1;
inline constexpr int Thin = 2;
inline constexpr int Medium = -4138;
inline constexpr int Thick = 4;

// Text orientation besides plain degrees (-90 .. 90).
inline constexpr int Horizontal = -4128;
inline constexpr int Upward = -4171;
inline constexpr int Downward = -4170;
inline constexpr int Vertical = -4166;

// Page setup.
inline constexpr int Portrait = 1;
inline constexpr int Landscape = 2;
inline constexpr int PaperLetter = 1;
inline constexpr int PaperLegal = 5;

// Locale id a caller may pass; accepted and ignored.
inline constexpr int UserDefaultLcid = 1024;

// Font colours are BGR numbers.
inline constexpr int Red = 255;
inline constexpr int Blue = 16711680;

}  // namespace wb::xl
