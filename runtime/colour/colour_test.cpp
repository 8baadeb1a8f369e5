/*
 * Checks the colour tables, the matrix helpers, the name lookup and the frame conversion against
 * values worked out by hand. The table is one global that tests overwrite, so each test that reads
 * it builds the mode it needs first and doesn't depend on the order of the tests. Expected bytes
 * rest on the DAC levels, the profile constants and the rounding in colour.cpp, so changing any of
 * those means working them out again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "runtime/colour/colour.h"

namespace {

TEST(Colour, RawTableUsesDacLevels)
{
    colour_build_lut(COLOUR_RAW, 0);
    // Index 0x1FF is level 7 in all three 3-bit fields; 0x001, 0x008 and 0x040 are level 1 in one
    // field each.
    EXPECT_EQ(colour_lut.entry[0x1FF], 0xFFFFFFFFu);
    EXPECT_EQ(colour_lut.entry[0x001], 0xFF310000u); // red level 1
    EXPECT_EQ(colour_lut.entry[0x008], 0xFF003100u); // green level 1
    EXPECT_EQ(colour_lut.entry[0x040], 0xFF000031u); // blue level 1
    EXPECT_EQ(colour_lut.entry[0], 0xFF000000u);
    EXPECT_EQ(colour_lut.identity, 1u);
}

TEST(Colour, LinearModel)
{
    colour_build_lut(COLOUR_LINEAR, 0);
    EXPECT_EQ(colour_lut.entry[0x1FF], 0xFFFFFFFFu);
    EXPECT_EQ(colour_lut.entry[0], 0xFF000000u);
    EXPECT_EQ(colour_lut.identity, 0u);
    // Channel level 3: (3/7)^2.2 = 0.1552 linear, sRGB-encoded 0.4313 -> 110.
    EXPECT_EQ(colour_lut.entry[3], 0xFF000000u | 110u << 16);
    // Channels are independent and monotonic.
    for (unsigned c = 1; c < 8; ++c)
        EXPECT_GT(colour_lut.entry[c] & 0xFF0000, colour_lut.entry[c - 1] & 0xFF0000);
}

TEST(Colour, CrtProfiles)
{
    for (int mode : {COLOUR_CRT, COLOUR_TRINITRON, COLOUR_COMPOSITE}) {
        colour_build_lut(mode, -1);
        EXPECT_EQ(colour_lut.identity, 0u);
        for (uint32_t e : colour_lut.entry)
            ASSERT_EQ(e >> 24, 0xFFu);
        // Black is lifted; greys stay grey (shared white point) and rise with the level.
        const uint32_t black = colour_lut.entry[0];
        EXPECT_GT(black & 0xFF, 0u) << mode;
        unsigned previous = 0;
        for (unsigned c = 0; c < 8; ++c) {
            const uint32_t grey = colour_lut.entry[c | c << 3 | c << 6];
            const int r = int(grey >> 16 & 0xFF), g = int(grey >> 8 & 0xFF), b = int(grey & 0xFF);
            // One step of tolerance allows for the channels rounding to different bytes after the
            // matrix.
            EXPECT_LE(std::abs(r - g), 1) << mode << "/" << c;
            EXPECT_LE(std::abs(b - g), 1) << mode << "/" << c;
            EXPECT_GE(unsigned(g), previous);
            previous = unsigned(g);
        }
    }
    // Strength -1 is clamped to 0; a strength of 1 raises the gamma, darkening mid greys.
    colour_build_lut(COLOUR_CRT, -1);
    // Level 4 is a mid grey, where gamma shows: (4/7)^2.4 is about 0.261 and (4/7)^3.4 about
    // 0.149. Levels 0 and 7 give the same signal at any of these gammas.
    const uint32_t mid_default = colour_lut.entry[4 | 4 << 3 | 4 << 6];
    colour_build_lut(COLOUR_CRT, 0);
    EXPECT_EQ(colour_lut.entry[4 | 4 << 3 | 4 << 6], mid_default);
    colour_build_lut(COLOUR_CRT, 1);
    EXPECT_LT(colour_lut.entry[4 | 4 << 3 | 4 << 6] & 0xFF, mid_default & 0xFF);
    // Profile 1's black: lift 0.01 sRGB-encoded -> 0.0998 -> 25.
    colour_build_lut(COLOUR_CRT, -1);
    EXPECT_EQ(colour_lut.entry[0], 0xFF191919u);
}

TEST(Colour, MatrixHelpers)
{
    // These are the sRGB primaries and D65 white, so the result should match the familiar
    // published matrix to its four decimals.
    const ColourMatrix srgb = colour_rgb_to_xyz(0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.329);
    const double want[9] = {0.4124, 0.3576, 0.1805, 0.2126, 0.7152, 0.0722, 0.0193, 0.1192, 0.9505};
    for (unsigned i = 0; i < 9; ++i)
        EXPECT_NEAR(srgb[i], want[i], 2e-4) << i;
    // Rows sum to the white point's XYZ.
    EXPECT_NEAR(srgb[3] + srgb[4] + srgb[5], 1.0, 1e-12);
    // In a row-by-row 3 x 3 array the diagonal sits at indices 0, 4 and 8, hence the i % 4 test.
    const ColourMatrix product = colour_matrix_multiply(srgb, colour_matrix_invert(srgb));
    for (unsigned i = 0; i < 9; ++i)
        EXPECT_NEAR(product[i], i % 4 == 0 ? 1.0 : 0.0, 1e-12) << i;
    // Small whole numbers multiply exactly in doubles, so plain equality works. Swapping the
    // operands would give 4, 5, 6 as the first row instead of 2, 1, 6.
    const ColourMatrix a = {1, 2, 3, 4, 5, 6, 7, 8, 10}, b = {0, 1, 0, 1, 0, 0, 0, 0, 2};
    const ColourMatrix ab = colour_matrix_multiply(a, b);
    const ColourMatrix want_ab = {2, 1, 6, 5, 4, 12, 8, 7, 20};
    EXPECT_EQ(ab, want_ab);
    // The second row is twice the first; the determinant is 1*4 + 2*(-2) + 3*0, exactly 0, which
    // takes the zero-matrix path.
    const ColourMatrix singular = {1, 2, 3, 2, 4, 6, 0, 0, 1};
    EXPECT_EQ(colour_matrix_invert(singular), ColourMatrix{});
}

TEST(Colour, ModeNames)
{
    struct Case {
        const char* value;
        // Upper case and a trailing space both fall back to mode 0, since only an exact match
        // selects a model.
        int mode;
    } cases[] = {{nullptr, 0}, {"", 0},         {"raw", 0},        {"crt", 1},    {"trinitron", 2},
                 {"TRINITRON", 0}, {"composite", 3}, {"linear", 4}, {"crt ", 0}, {"lcd", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(colour_mode_from_name(c.value), c.mode) << (c.value ? c.value : "(unset)");
}

TEST(Colour, SetupPrintsOnlyForAModel)
{
    char buffer[512] = {};
    FILE* err = fmemopen(buffer, sizeof buffer, "w");
    ASSERT_NE(err, nullptr);
    // A refused name must print nothing: both calls write to the same stream, and the final
    // comparison allows only the second one's notice.
    EXPECT_FALSE(colour_model_setup("TRINITRON", err));
    EXPECT_EQ(colour_lut.identity, 1u);
    EXPECT_TRUE(colour_model_setup("trinitron", err));
    // Closing flushes the stream into buffer, so it has to happen before the text is compared.
    std::fclose(err);
    EXPECT_STREQ(buffer, "[VIDEO-SCREEN] present-time color model 'trinitron' ENABLED (present-only; raw VDP output "
                         "unchanged + still the oracle)\n");
    EXPECT_EQ(colour_lut.identity, 0u);
}

TEST(Colour, NearestLevelBoundaries)
{
    // The highest byte value belonging to each level. 68, 103, 160 and 190 are exact ties that
    // stay with the lower level.
    const unsigned last[8] = {24, 68, 103, 132, 160, 190, 230, 255};
    unsigned level = 0;
    for (unsigned v = 0; v < 256; ++v) {
        EXPECT_EQ(colour_nearest_level[v], level) << v;
        // After 255 level becomes 8, but the loop ends there and last[8] is never read.
        if (v == last[level]) ++level;
    }
    EXPECT_EQ(colour_index_of(0xFF181818), 0u);
    // 0x19 is 25, the first value of level 1, so the index is 1 + 8 + 64 = 73.
    EXPECT_EQ(colour_index_of(0xFF191919), 73u);
}

TEST(Colour, ConvertFrame)
{
    colour_build_lut(COLOUR_LINEAR, 0);
    // Three rows for a two-row conversion, with a marker value in dst that shows any write outside
    // the requested area.
    std::vector<uint32_t> src(512 * 3, 0xFF191919), dst(512 * 3, 0xDEADBEEF);
    src[512 + 1] = 0xFFFFFFFF;
    colour_convert_frame(src.data(), dst.data(), 2, 2);
    EXPECT_EQ(dst[0], colour_lut.entry[73]);
    EXPECT_EQ(dst[512 + 1], 0xFFFFFFFFu);
    EXPECT_EQ(dst[2], 0xDEADBEEFu);        // past the width
    EXPECT_EQ(dst[1024], 0xDEADBEEFu);     // past the height
    colour_convert_frame(src.data(), dst.data(), 513, 2); // refused
    EXPECT_EQ(dst[2], 0xDEADBEEFu);
    // Shadowed and highlighted pixels map to the nearest normal level: 130 (shadow 7 and
    // highlight 0) -> level 3.
    src[0] = 0xFF828282;
    colour_convert_frame(src.data(), dst.data(), 1, 1);
    // 130 is 11 away from level 3 (119) and 16 away from level 4 (146).
    EXPECT_EQ(dst[0], colour_lut.entry[3 | 3 << 3 | 3 << 6]);
}

} // namespace
