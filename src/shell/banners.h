// The two banners of the program's name and the backdrop composed from them.
#pragma once

#include <array>
#include <string>
#include <string_view>

inline constexpr int bannerRows = 7;
inline constexpr int firstBannerWidth = 79;
inline constexpr int secondBannerWidth = 104;
inline constexpr int joinedBannerWidth = firstBannerWidth + 1 + secondBannerWidth; // 184
inline constexpr int backdropBands = 10;
inline constexpr int backdropLineCount = backdropBands * bannerRows; // 70

extern const std::array<std::string_view, bannerRows> firstBanner;
extern const std::array<std::string_view, bannerRows> secondBanner;

// Row i (0-based) of the joined banner: first banner row, one space, second banner row.
std::string joinedBannerRow(int i);

// The backdrop text: ten bands of the joined banner, each shifted seven columns further right
// and preceded by the banner's own tail, so the name runs down the page as a staircase.
std::array<std::string, backdropLineCount> backdropLines();

// Prints the backdrop lines on the draw page, each from column 1 of its own text row.
void composeBackdrop();
