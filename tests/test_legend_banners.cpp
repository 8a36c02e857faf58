// The corpus legend and the banners the backdrop is composed from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "console/console.h"
#include "platform/headless/headless_platform.h"
#include "shell/banners.h"
#include "shell/program.h"
#include "shell/startup.h"
#include "wordlist/list/corpus_legend.h"

// Checks the fixed text tables first and then what is drawn from them. The legend tests pin each
// row's code, width and order, then look names up by the code that begins an entry. The banner
// tests go in layers: row widths and the joined row, the staircase of lines built from joined
// rows, and last the pixels that startup leaves on the backdrop page, compared with those same
// lines. Only the pixel test needs a console, so it binds a headless platform before starting the
// program.
TEST(CorpusLegend, RowsAreFixedWidthSortedAndUnique) {
    const char* codes[corpusCount] = {
        "AHD", "BNC", "BRE", "CAL", "CCA", "DMC", "DMD", "EDR", "EJD", "EJN", "FDU", "GGB",
        "GNS", "HCN", "IST", "LDC", "MCD", "MCT", "NSO", "OED", "OSH", "PGT", "RDD", "RHW",
        "SNT", "STX", "TAL", "TXF", "URB", "WKD", "WKE", "WKF", "WKI", "WKN", "WKP", "WKS",
        "WMB", "WMN", "WMP", "WMQ", "WMS", "WMU", "WMV", "WMW", "WUD"};
    for (int i = 0; i < corpusCount; ++i) {
        const std::string& row = corpusLegend()[i];
        SCOPED_TRACE(row);
        // Stops the test on a wrong width, since the fixed positions read below count on a full
        // row.
        ASSERT_EQ(row.size(), size_t(legendRowLength));
        EXPECT_EQ(row.substr(0, 3), codes[i]);
        EXPECT_EQ(row.substr(3, 2), ", ");
        EXPECT_NE(row[5], ' ');
        EXPECT_TRUE(std::all_of(row.begin(), row.end(), [](char c) { return c >= 32 && c < 127; }));
        if (i > 0) {
            // Strictly less, so one comparison of neighbours rules out both a wrong order and a
            // repeated code.
            EXPECT_LT(corpusLegend()[i - 1].substr(0, 3), row.substr(0, 3));
        }
    }
    // Web dumps are named by their dump files, the host left out.
    for (int i = 29; i < 44; ++i)
        EXPECT_NE(corpusLegend()[i].find("-20180220-pages-articles.xml"), std::string::npos)
            << corpusLegend()[i];
}

// The name is the row from its fifth character on: the blank after the comma stays in front, the
// padding at the end goes. Only the first three characters of the entry choose the row, and case
// counts.
TEST(CorpusLegend, NameShownForAnEntry) {
    struct Case {
        std::string entry;
        std::string name;
    };
    const Case cases[] = {
        {"AHD", " American_Heritage_Dictionary_4_(En-En)_WHOLEWORDS.dsl"},
        {"AHDzebra 123", " American_Heritage_Dictionary_4_(En-En)_WHOLEWORDS.dsl"},
        {"OSH", " OSHO.TXT"},
        {"GNS", " Genesis_Library_English / Genesis_Library_English_fiction (2,290,923 .TXT "
                "files)"},
        {"SNT", corpusLegend()[24].substr(4)},
        {"WKE", " enwiki-20180220-pages-articles.xml.bz2"},
        // Codes in no row, and entries too short to carry a code.
        {"ZZZ", ""},
        {"ahd", ""},
        {std::string(47, '\0'), ""},
        {"AH", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(corpusNameFor(c.entry), c.name) << '"' << c.entry << '"';
    // 112 characters after the 4 skipped make 116, the whole row, so this name has no padding to
    // lose.
    EXPECT_EQ(corpusNameFor("SNT").size(), 112u);
    EXPECT_EQ(corpusLegend()[24].substr(0, 20), "SNT, Machine-Learnin");
    EXPECT_EQ(corpusLegend()[20], "OSH, OSHO.TXT" + std::string(103, ' '));
}

TEST(Banners, WidthsAndCharacters) {
    EXPECT_EQ(firstBanner[0], std::string(79, ' '));
    int rowsWithQuote = 0;
    for (int i = 0; i < bannerRows; ++i) {
        EXPECT_EQ(firstBanner[i].size(), 79u) << i;
        EXPECT_EQ(secondBanner[i].size(), 104u) << i;
        // The first banner is made without letters or digits.
        EXPECT_TRUE(std::none_of(firstBanner[i].begin(), firstBanner[i].end(), [](char c) {
            // The cast matters: isalnum is undefined for a negative char.
            return std::isalnum(static_cast<unsigned char>(c));
        })) << firstBanner[i];
        rowsWithQuote += secondBanner[i].find('"') != std::string_view::npos;
        // A joined row is 79 + 1 + 104 = 184 characters, the length the staircase test counts
        // with.
        EXPECT_EQ(joinedBannerRow(i),
                  std::string(firstBanner[i]) + " " + std::string(secondBanner[i]));
    }
    EXPECT_GE(rowsWithQuote, 2);
}

TEST(Banners, BackdropIsAStaircaseOfTenBands) {
    const auto lines = backdropLines();
    ASSERT_EQ(lines.size(), 70u);
    for (int band = 0; band < 10; ++band) {
        for (int i = 0; i < 7; ++i) {
            const std::string& line = lines[size_t(band * 7 + i)];
            const std::string joined = joinedBannerRow(i);
            SCOPED_TRACE(band * 7 + i);
            ASSERT_EQ(line.size(), size_t(185 + 7 * band));
            // Each band starts with the last 7 * band characters of the joined row: none in band
            // 0, where substr(184) is just the empty end, and 14 from position 170 in band 2.
            EXPECT_EQ(line.substr(0, size_t(7 * band)), joined.substr(size_t(184 - 7 * band)));
            EXPECT_EQ(line.substr(size_t(7 * band)), " " + joined);
        }
    }
    EXPECT_EQ(lines[0], " " + std::string(79, ' ') + " " + std::string(secondBanner[0]));
    EXPECT_EQ(lines[69].substr(0, 63), joinedBannerRow(6).substr(184 - 63));
}

TEST(Banners, ComposedBackdropFillsSeventyRowsInColour3) {
    console::HeadlessPlatform p(1920);
    console::bind(p);
    const ProgramState program = startUp();
    const uint8_t* pixels = console::pagePixels(program.geometry.backdropPage);
    const auto lines = backdropLines();
    // Each character cell of the text is inked in colour 3 on 0 exactly where it is not blank;
    // rows 71 to 90 stay empty, so no line wrapped.
    for (int64_t row = 0; row < 90; ++row) {
        for (int64_t col = 0; col < 320; ++col) {
            // The order of the tests guards the indexing: rows from 70 on have no line, and
            // columns past a line's end have no character.
            const bool blank =
                row >= 70 || size_t(col) >= lines[row].size() || lines[row][size_t(col)] == ' ';
            bool inked = false;
            for (int64_t y = row * 16; y < row * 16 + 16; ++y)
                for (int64_t x = col * 8; x < col * 8 + 8; ++x) {
                    // The page is 320 cells of 8 pixels wide, hence 2560 bytes to a pixel row.
                    const uint8_t v = pixels[y * 2560 + x];
                    ASSERT_TRUE(v == 0 || v == 3) << "pixel " << x << "," << y;
                    inked |= v == 3;
                }
            ASSERT_EQ(inked, !blank) << "cell row " << row + 1 << " column " << col + 1;
        }
    }
}
