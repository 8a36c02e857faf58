// Composing the backdrop from the two banners of the program's name.
#include "shell/banners.h"

#include "console/console.h"

// clang-format off
// Large letters made of punctuation, underscores and slashes; the top row stays blank.
const std::array<std::string_view, bannerRows> firstBanner = {
    "                                                                               ",
    "     _____                                   _   _                             ",
    "    |_   _|   __ _   _ __  __    __   ___   | | (_)   __ _   _   _    ___      ",
    "      | |    / _` | | '__| \\ \\  / /  / _ \\  | | | |  / _` | | | | |  / _ \\     ",
    "      | |   | (_| | | |     \\ \\/ /  | (_) | | | | | | (_| | | |_| | |  __/     ",
    "      |_|    \\__,_| |_|      \\  /    \\___/  |_| |_|  \\__, |  \\__,_|  \\___|     ",
    "                              \\/                        |_|                    ",
};

// Large letters made of letters, digits and punctuation.
const std::array<std::string_view, bannerRows> secondBanner = {
    "       888888888                                          888  d8b                                      ",
    "          888      8888b.   888d888  888  888    .d88b.   888  Y8P   .d88888  888  888   .d88b.         ",
    "          888         \"88b  888P\"    888  888   d88\"\"88b  888  888  d88\" 888  888  888  d8P  Y8b        ",
    "          888     .d888888  888      Y88  88P   888  888  888  888  888  888  888  888  88888888        ",
    "          888     888  888  888       Y8bd8P    Y88..88P  888  888  Y88b 888  Y88b 888  Y8b.            ",
    "          888     \"Y888888  888        Y88P      \"Y88P\"   888  888   \"Y88888   \"Y88888   \"Y8888         ",
    "                                                                         888                            ",
};
// clang-format on

std::string joinedBannerRow(int i) {
    // The index is unchecked in both arrays, so i must lie in 0 to 6.
    std::string row(firstBanner[i]);
    row += ' ';
    row += secondBanner[i];
    return row;
}

// Lines are stored band after band: band 2, row 3 lands at index 2 * 7 + 3 = 17. Each one is the
// row's last 7 * band characters, a space, then the whole row, so its length grows from 185 in
// band 0 to 248 in band 9, within the backdrop's 320 columns.
std::array<std::string, backdropLineCount> backdropLines() {
    std::array<std::string, backdropLineCount> lines;
    for (int band = 0; band < backdropBands; ++band) {
        // At most 63, well below the 184 characters of a joined row, so the unsigned subtraction
        // below cannot wrap.
        const size_t tail = size_t(7 * band);
        for (int i = 0; i < bannerRows; ++i) {
            const std::string joined = joinedBannerRow(i);
            // In band 0 the tail is empty: substr may start exactly at size(), and only the space
            // precedes the row.
            lines[size_t(band * bannerRows + i)] =
                joined.substr(joined.size() - tail) + " " + joined;
        }
    }
    return lines;
}

// Draws on whichever page and in whichever colour is current, so startUp selects the backdrop page
// and its colour before the call.
void composeBackdrop() {
    // The range-for keeps the returned temporary array alive until the loop ends.
    for (const std::string& line : backdropLines())
        console::print(line, true);
}
