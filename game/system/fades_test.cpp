#include <gtest/gtest.h>

#include <vector>

#include "game/system/system_routines.h"
#include "game/testing/guest_bench.h"
#include "runtime/cpu/m68k.h"

namespace {

// wait_vblank stands in as one frame: it notes the watched colour and counts the frame
// timer down as the V-blank routine does.
struct Fades : ::testing::Test {
    GuestBench bench;
    uint32_t watched = 0xFF030A;
    std::vector<uint16_t> frames;
    void SetUp() override
    {
        ASSERT_TRUE(bench.use({register_system_routines}));
        bench.stand_in(0x005AC6, [this] {
            frames.push_back(bench.peek16(watched));
            if (uint16_t t = bench.peek16(0xFF0150))
                bench.ram16(0xFF0150, static_cast<uint16_t>(t - 1));
        });
    }
};

std::vector<uint16_t> levels(uint16_t from, std::initializer_list<std::pair<int, int16_t>> runs)
{
    std::vector<uint16_t> out;
    for (auto [count, step] : runs)
        for (int i = 0; i < count; ++i)
            out.push_back(from = static_cast<uint16_t>(from + step));
    return out;
}

TEST_F(Fades, FadeInClimbsBlueThenGreenThenRed)
{
    struct Case {
        uint16_t target;
        std::vector<uint16_t> seen;
    } cases[] = {
        {0x0EEE, levels(0, {{7, 0x200}, {7, 0x20}, {7, 2}})},
        {0x0000, std::vector<uint16_t>(21, 0)},
        {0x0E08, levels(0, {{7, 0x200}, {4, 2}, {10, 0}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        frames.clear();
        bench.ram_fill(0xFF0300, 0x102, 0x0E);
        for (uint32_t at = 0xFF0380; at < 0xFF0400; at += 2)
            bench.ram16(at, 0x0444);
        bench.ram16(0xFF038A, c.target);
        bench.ram32(0xFF0210, 0x00220011);
        ASSERT_TRUE(bench.call(0x005DBA));
        EXPECT_EQ(frames, c.seen);
        EXPECT_EQ(bench.peek32(0xFF0210), 0x3Fu);
        for (uint32_t at = 0xFF0300; at < 0xFF0380; at += 2) {
            if (at != watched) {
                ASSERT_EQ(bench.peek16(at), 0x0444) << std::hex << at;
            }
        }
        EXPECT_EQ(bench.peek16(0xFF0400), 0x0E0E) << "past the buffer";
        EXPECT_EQ(m68k_regs.d[4] & 0xFFFF, 0xFFFFu);
    }
}

TEST_F(Fades, FadeOutTakesRedThenGreenThenBlue)
{
    struct Case {
        uint16_t from;
        std::vector<uint16_t> seen;
    } cases[] = {
        {0x0EEE, levels(0x0EEE, {{7, -2}, {7, -0x20}, {7, -0x200}})},
        {0x0E02, levels(0x0E02, {{1, -2}, {7, -0x200}, {13, 0}})},
        {0x0000, std::vector<uint16_t>(21, 0)},
        {0x0001, std::vector<uint16_t>(21, 1)},
        {0xF000, std::vector<uint16_t>(21, 0xF000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        frames.clear();
        bench.ram_fill(0xFF0300, 0x80, 0);
        bench.ram16(0xFF0380, 0x0EEE);
        bench.ram16(watched, c.from);
        bench.ram32(0xFF0210, 0x00400000);
        ASSERT_TRUE(bench.call(0x005E42));
        EXPECT_EQ(frames, c.seen);
        EXPECT_EQ(bench.peek32(0xFF0210), 0x3Fu);
        EXPECT_EQ(bench.peek16(0xFF0380), 0x0EEE) << "the target palette is not faded";
    }
}

TEST_F(Fades, FadeOutColourExits)
{
    struct Case {
        uint16_t colour, after;
        uint16_t d1; // low word of D1 on exit
    } cases[] = {
        {0x0EEE, 0x0EEC, 0x000E}, {0x0EE0, 0x0EC0, 0x00E0}, {0x0A00, 0x0800, 0x0A00},
        {0x0000, 0x0000, 0x5555}, {0xF001, 0xF001, 0x0000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour);
        bench.ram16(0xFF0320, c.colour);
        m68k_regs.a[0] = 0xFF0320;
        m68k_regs.d[1] = 0x77775555;
        m68k_regs.d[2] = 0x88880000;
        ASSERT_TRUE(bench.call(0x005E7A));
        EXPECT_EQ(bench.peek16(0xFF0320), c.after);
        EXPECT_EQ(m68k_regs.a[0], 0xFF0322u);
        EXPECT_EQ(m68k_regs.d[2], 0x88880000u | c.colour);
        EXPECT_EQ(m68k_regs.d[1], 0x77770000u | c.d1);
    }
}

TEST_F(Fades, FadeOutStepCoversOnlyTheRange)
{
    bench.ram_fill(0xFF0300, 0x80, 0x0E);
    bench.ram16(0xFF0210, 4);
    bench.ram16(0xFF0212, 0);
    m68k_regs.d[0] = 0x12340000;
    ASSERT_TRUE(bench.call(0x005E5E));
    EXPECT_EQ(bench.peek16(0xFF0304), 0x0E0C);
    EXPECT_EQ(bench.peek16(0xFF0302), 0x0E0E);
    EXPECT_EQ(bench.peek16(0xFF0306), 0x0E0E);
    EXPECT_EQ(m68k_regs.a[0], 0xFF0306u);
    EXPECT_EQ(m68k_regs.d[0], 0x1234FFFFu);
}

TEST_F(Fades, FadeInColourStepsOneWordTowardItsTarget)
{
    struct Case {
        uint16_t colour, target, after;
    } cases[] = {
        {0x0000, 0x0EEE, 0x0200}, {0x0E00, 0x0EEE, 0x0E20}, {0x0EE0, 0x0EEE, 0x0EE2},
        {0x0444, 0x0444, 0x0444}, {0x0C00, 0x0C02, 0x0C02},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour);
        bench.ram16(0xFF0300, c.colour);
        bench.ram16(0xFF0380, c.target);
        m68k_regs.a[0] = 0xFF0300;
        m68k_regs.a[1] = 0xFF0380;
        ASSERT_TRUE(bench.call(0x005E16));
        EXPECT_EQ(bench.peek16(0xFF0300), c.after);
        EXPECT_EQ(m68k_regs.a[0], 0xFF0302u);
        EXPECT_EQ(m68k_regs.a[1], 0xFF0382u);
    }
}

TEST_F(Fades, PaletteCyclesStepTheRowsFourFramesApartThenHold)
{
    // Row r, colour i of the cycle table: $0r0i (colour 0 is marked $0A00 + r).
    std::vector<uint16_t> table;
    for (int r = 0; r < 4; ++r)
        for (int i = 0; i < 13; ++i)
            table.push_back(static_cast<uint16_t>(i == 0 ? 0x0A00 + r : 0x0100 * r + i));
    ASSERT_TRUE(bench.rom().words(0x004992, table));
    auto row = [](int r) { return static_cast<uint16_t>(0x0A00 + r); };
    struct Case {
        uint32_t routine;
        uint16_t colour;
        std::vector<uint16_t> seen;
        uint8_t step_after;
        int last_row;
    } cases[] = {
        {0x00342A, 0x0642, levels(0xBBBB, {{1, 0}}), 4, 3},
        {0x0034A2, 0x0C86, levels(0xBBBB, {{1, 0}}), 0xFF, 0},
    };
    cases[0].seen.insert(cases[0].seen.end(), 4, row(1));
    cases[0].seen.insert(cases[0].seen.end(), 4, row(2));
    cases[0].seen.insert(cases[0].seen.end(), 34, row(3));
    cases[1].seen.insert(cases[1].seen.end(), 4, row(3));
    cases[1].seen.insert(cases[1].seen.end(), 4, row(2));
    cases[1].seen.insert(cases[1].seen.end(), 4, row(1));
    cases[1].seen.insert(cases[1].seen.end(), 34, row(0));
    watched = 0xFF0306;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.routine);
        frames.clear();
        bench.ram_fill(0xFF0300, 0x80, 0xBB);
        bench.ram16(0xFF0150, 0);
        uint32_t a7 = m68k_regs.a[7];
        ASSERT_TRUE(bench.call(c.routine));
        EXPECT_EQ(m68k_regs.a[7], a7);
        EXPECT_EQ(frames, c.seen);
        EXPECT_EQ(bench.peek8(0xFF0130), c.step_after);
        EXPECT_EQ(bench.peek8(0xFF0132), 0);
        EXPECT_EQ(bench.peek16(0xFF0150), 0);
        EXPECT_EQ(bench.peek16(0xFF0324), c.colour);
        EXPECT_EQ(bench.peek16(0xFF0304), 0xBBBB);
        for (int i = 1; i < 13; ++i) {
            if (0xFF0306 + 2 * i != 0xFF0324) {
                EXPECT_EQ(bench.peek16(0xFF0306 + 2 * i), table[13 * c.last_row + i]) << i;
            }
        }
        EXPECT_EQ(bench.peek16(0xFF0320), 0xBBBB) << "colour 16 is not part of the cycle";
    }
}

TEST_F(Fades, CopyWordRunCopiesD0PlusOneWords)
{
    for (int i = 0; i < 4; ++i)
        bench.ram16(0xFFC000 + 2 * i, static_cast<uint16_t>(0x1111 * (i + 1)));
    bench.ram_fill(0xFFC100, 8, 0);
    m68k_regs.a[1] = 0xFFC000;
    m68k_regs.a[2] = 0xFFC100;
    m68k_regs.d[0] = 0xABCD0002;
    ASSERT_TRUE(bench.call(0x00284E));
    EXPECT_EQ(bench.peek16(0xFFC104), 0x3333);
    EXPECT_EQ(bench.peek16(0xFFC106), 0);
    EXPECT_EQ(m68k_regs.a[1], 0xFFC006u);
    EXPECT_EQ(m68k_regs.a[2], 0xFFC106u);
    EXPECT_EQ(m68k_regs.d[0], 0xABCDFFFFu);
}

} // namespace
