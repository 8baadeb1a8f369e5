/*
 * Checks scaled_line_write through its visible results: the pixels, size and composed flag of the
 * HD frame. The fixture installs a known colour table and clears the composer and hooks around
 * each test, because all of these are globals shared by the whole program. The tests cover plain
 * upscaling with margins, rejected lines and scales, and rows supplied by a composer.
 */
#include <gtest/gtest.h>

#include <vector>

#include "runtime/hd/hd_frame.h"
#include "runtime/vdp/line_table.h"

namespace {

struct HdFrameStep : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(hd_frame_init());
        // Each index gets its own opaque grey, so comparing a pixel with a table entry tells which
        // index produced it.
        for (unsigned i = 0; i < 256; ++i)
            argb_line_table[i] = 0xFF000000u | i * 0x010101u;
        hd_line_composer = nullptr;
        hd_frame_hooks = HdFrameHooks{};
    }
    void TearDown() override
    {
        hd_scale = 0;
        hd_margin_columns = 0;
        hd_line_composer = nullptr;
        hd_frame_hooks = HdFrameHooks{};
    }
    static uint32_t at(unsigned row, unsigned x) { return hd_frame->pixels[size_t(row) * HD_ROW_PIXELS + x]; }
};

struct PaintLog {
    unsigned calls = 0, margin = 0;
};

TEST_F(HdFrameStep, UpscalesTheNativeLineBetweenBlackMargins)
{
    hd_scale = 2;
    hd_margin_columns = 3;
    PaintLog log;
    hd_frame_hooks.margin_paint = [](void* user, const VdpState&, unsigned, unsigned, unsigned, unsigned margin,
                                     uint32_t* left, uint32_t*) {
        auto* l = static_cast<PaintLog*>(user);
        ++l->calls;
        l->margin = margin;
        EXPECT_EQ(left[0], 0xFF000000u) << "margins are black before the hook";
    };
    hd_frame_hooks.margin_paint_user = &log;
    std::vector<uint8_t> line(320);
    // Neighbouring pixels differ, so a shift by one native column would show up.
    for (unsigned x = 0; x < 320; ++x)
        line[x] = uint8_t(x & 63);
    scaled_line_write(5, line.data(), 320);
    EXPECT_EQ(hd_frame->width, 6u + 640u + 6u);
    EXPECT_EQ(hd_frame->height, 12u);
    EXPECT_EQ(log.calls, 2u);
    EXPECT_EQ(log.margin, 6u);
    for (unsigned row : {10u, 11u}) {
        EXPECT_EQ(at(row, 5), 0xFF000000u);
        EXPECT_EQ(at(row, 6 + 2 * 7), argb_line_table[7]);
        EXPECT_EQ(at(row, 6 + 2 * 7 + 1), argb_line_table[7]);
        EXPECT_EQ(at(row, 6 + 640), 0xFF000000u);
    }
}

TEST_F(HdFrameStep, SkipsLinesPastTheFrameAndScalesBelowTwo)
{
    std::vector<uint8_t> line(256, 1);
    // The frame outlives each test, so the size left by an earlier one is cleared here.
    hd_frame->width = hd_frame->height = 0;
    hd_frame_composed = false;
    hd_scale = 1;
    scaled_line_write(0, line.data(), 256);
    EXPECT_EQ(hd_frame->height, 0u);
    hd_scale = 4;
    scaled_line_write(240, line.data(), 256); // 4 x 241 > 960
    EXPECT_EQ(hd_frame->height, 0u);
    EXPECT_FALSE(hd_frame_composed) << "no rows written";
    scaled_line_write(239, line.data(), 256);
    EXPECT_TRUE(hd_frame_composed);
    EXPECT_EQ(hd_frame->height, 960u);
    EXPECT_EQ(hd_frame->width, 1024u);
}

TEST_F(HdFrameStep, ComposedRowsAreUsedAndDrawnMarginsKept)
{
    hd_scale = 2;
    hd_margin_columns = 1;
    hd_line_composer = [](unsigned) -> unsigned {
        // The two rows get different indices, 9 and 10, so a swapped or repeated row is noticed.
        for (unsigned i = 0; i < 2; ++i)
            for (unsigned x = 0; x < 2 + 512 + 2; ++x)
                hd_index_rows[i][x] = uint8_t(9 + i);
        margins_drawn = true;
        return 516;
    };
    std::vector<uint8_t> line(256, 1);
    scaled_line_write(0, line.data(), 256);
    EXPECT_EQ(hd_frame->width, 516u);
    EXPECT_EQ(at(0, 0), argb_line_table[9]) << "a drawn margin is not painted black";
    EXPECT_EQ(at(1, 515), argb_line_table[10]);
}

} // namespace
