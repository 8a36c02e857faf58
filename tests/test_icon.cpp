// The program's embedded icon and the averaging that makes its smaller sizes.
#include <gtest/gtest.h>

#include <algorithm>

#include "console/icon.h"

namespace {

using console::IconImage;

TEST(Icon, EmbeddedInThreeOpaqueSizesWithTheProgramsTeal) {
    const auto& images = console::programIcon();
    ASSERT_EQ(images.size(), 3u);
    int expected[] = {16, 32, 48};
    for (size_t i = 0; i < images.size(); ++i) {
        SCOPED_TRACE(images[i].size);
        EXPECT_EQ(images[i].size, expected[i]);
        ASSERT_EQ(images[i].argb.size(), size_t(expected[i] * expected[i]));
        EXPECT_TRUE(std::all_of(images[i].argb.begin(), images[i].argb.end(),
                                [](uint32_t p) { return p >> 24 == 0xFF; }));
    }
    // The full-size image is the asset as drawn: a teal frame around black.
    const IconImage& full = images[2];
    EXPECT_EQ(full.argb[0], 0xFF009E9Eu);
    EXPECT_EQ(full.argb[4 * 48 + 4], 0xFF000000u);
}

TEST(Icon, DownscaleAveragesTheSourcePixelsUnderEachTargetPixel) {
    // 4x4: the top-left 2x2 block mixes white and black, the rest is one colour per block.
    IconImage source{4, std::vector<uint32_t>(16, 0xFF204060u)};
    source.argb[0] = 0xFFFFFFFFu;
    source.argb[1] = 0xFF000000u;
    source.argb[4] = 0xFFFFFFFFu;
    source.argb[5] = 0xFF000000u;
    IconImage half = console::downscaleIcon(source, 2);
    ASSERT_EQ(half.size, 2);
    EXPECT_EQ(half.argb,
              (std::vector<uint32_t>{0xFF808080u, 0xFF204060u, 0xFF204060u, 0xFF204060u}));

    // A ratio that is not whole (3 -> 2) still covers every source row and column.
    IconImage three{3, std::vector<uint32_t>(9, 0xFF102030u)};
    EXPECT_EQ(console::downscaleIcon(three, 2).argb, std::vector<uint32_t>(4, 0xFF102030u));

    // A malformed source gives a blank image of the asked size, not a read past its end.
    IconImage broken{8, std::vector<uint32_t>(3, 0xFFFFFFFFu)};
    EXPECT_EQ(console::downscaleIcon(broken, 2).argb, std::vector<uint32_t>(4, 0u));
}

} // namespace
