/*
 * Calls the random generator and the two rectangle routines by address on the test bench, with
 * registers and RAM set beforehand, and checks memory, registers and cycle counts afterwards.
 * Rectangle counts are passed as size minus one, and rows lie 128 bytes apart in the plane buffer.
 * Memory around a rectangle is given known contents first, so that a write outside it is caught.
 * The last test compares the cycles charged to whole routines, two start-up routines and the VRAM
 * clear among them, with sums of instruction times.
 */
#include <gtest/gtest.h>

#include <functional>

#include "game/system/system_routines.h"
#include "game/testing/guest_bench.h"
#include "runtime/cpu/m68k.h"

namespace {

struct Utilities : ::testing::Test {
    GuestBench bench;
    void SetUp() override { ASSERT_TRUE(bench.use({register_system_routines})); }
};

// Seed $2A6D365A x 41 keeps the low 32 bits $CB7DB46A; $CB7D + $B46A gives the word $7FE7, which
// replaces the upper half to make the new seed $7FE7B46A. Seed 1 gives 41 = $0029 in the low half
// and 0 above, so the sum is $0029 and the seed $00290029.
TEST_F(Utilities, RandomNextStepsTheSeedAsDocumented)
{
    struct Step {
        uint32_t seed_in;
        uint16_t word;
        uint32_t seed_out;
        // The upper half of D0 is left over from the seed's copy, since the later steps write its
        // low word alone.
        uint16_t d0_high;
    } steps[] = {
        {0x00000000, 0x7FE7, 0x7FE7B46A, 0x2A6D}, // a zero seed counts as $2A6D365A
        {0x7FE7B46A, 0x6115, 0x6115E4FA, 0x7FE7},
        {0x00000001, 0x0029, 0x00290029, 0x0000},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.seed_in);
        bench.ram32(0xFF0020, s.seed_in);
        m68k_regs.d[0] = 0xDEADBEEF;
        m68k_regs.d[2] = 0x22222222;
        m68k_regs.a[0] = 0x33333333;
        // V and C go in set, so finding them clear shows that the routine itself decided the
        // flags.
        m68k_regs.sr = 0x2700 | SR_V | SR_C | SR_X;
        ASSERT_TRUE(bench.call(0x005AF4));
        EXPECT_EQ(m68k_regs.d[0] & 0xFFFF, s.word);
        EXPECT_EQ(m68k_regs.d[0] >> 16, s.d0_high);
        EXPECT_EQ(m68k_regs.d[1], s.seed_out);
        EXPECT_EQ(bench.peek32(0xFF0020), s.seed_out);
        EXPECT_EQ(m68k_regs.d[2], 0x22222222u);
        EXPECT_EQ(m68k_regs.a[0], 0x33333333u);
        EXPECT_EQ(m68k_regs.sr & (SR_V | SR_C | SR_Z), 0); // from the store of a non-zero seed
    }
}

// Starts from zero, where multiplication alone would stay for good; the built-in seed is what gets
// the sequence moving.
TEST_F(Utilities, RandomNextNeverReachesAZeroSeed)
{
    bench.ram32(0xFF0020, 0);
    for (int i = 0; i < 2000; ++i) {
        ASSERT_TRUE(bench.call(0x005AF4));
        ASSERT_NE(bench.peek32(0xFF0020), 0u);
    }
}

struct Rect {
    uint32_t top_left;
    int words;
    int rows;
};

// The second case has $0123 and $0100 as counts: their low bytes $23 and $00 mean 36 words and 1
// row, where the full words would mean 292 and 257.
TEST_F(Utilities, FillWordRectUsesOnlyTheLowBytesOfTheCounts)
{
    struct Case {
        uint32_t a1;
        uint32_t d1, d2;
        uint16_t fill;
        int words, rows;
    } cases[] = {
        {0xFF8C84, 35, 3, 0x0000, 36, 4},
        {0xFF9000, 0x0123, 0x0100, 0xABCD, 36, 1},
        {0xFF8000, 0, 0, 0x1111, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a1);
        bench.ram_fill(0xFF8000, 0x2000, 0xEE);
        m68k_regs.a[1] = c.a1;
        m68k_regs.d[1] = 0xAAAA0000 | c.d1;
        m68k_regs.d[2] = 0xBBBB0000 | c.d2;
        m68k_regs.d[3] = 0xCCCC1234;
        m68k_regs.d[4] = 0x9999'0000u | c.fill;
        ASSERT_TRUE(bench.call(0x0050D4));
        // Goes one row and one column beyond each side, where the $EEEE fill must still stand;
        // addresses outside the filled $2000 bytes are passed over.
        for (int r = -1; r <= c.rows; ++r) {
            for (int w = -1; w <= c.words; ++w) {
                uint32_t at = c.a1 + 128 * r + 2 * w;
                bool inside = r >= 0 && r < c.rows && w >= 0 && w < c.words;
                if (at < 0xFF8000 || at >= 0xFFA000)
                    continue;
                EXPECT_EQ(bench.peek16(at), inside ? c.fill : 0xEEEE) << std::hex << at;
            }
        }
        // A1 moves on one plane row after every row, the last included, while A0 stops just behind
        // the last word written: $FF8E4C for the first case.
        EXPECT_EQ(m68k_regs.a[1], c.a1 + 128u * c.rows);
        EXPECT_EQ(m68k_regs.a[0], c.a1 + 128u * (c.rows - 1) + 2u * c.words);
        // A dbf loop ends with its counter word at -1. D2 and D3 are not saved, so callers get
        // them back changed, with the upper halves intact.
        EXPECT_EQ(m68k_regs.d[2] & 0xFFFF, 0xFFFFu);
        EXPECT_EQ(m68k_regs.d[3], 0xCCCCFFFFu);
        EXPECT_EQ(m68k_regs.d[1], 0xAAAA0000u | (c.d1 & 0xFF));
    }
}

TEST_F(Utilities, SwapWordBlocksExchangesAndIsItsOwnInverse)
{
    const uint32_t save = 0xFFC000, plane = 0xFF8204;
    const int words = 5, rows = 3;
    for (int i = 0; i < words * rows; ++i)
        bench.ram16(save + 2 * i, static_cast<uint16_t>(0x5000 + i));
    // Fills one row and one column more than the rectangle, with row and column readable in the
    // word: $0102 is row 1, column 2.
    for (int r = 0; r < rows + 1; ++r)
        for (int w = 0; w < words + 1; ++w)
            bench.ram16(plane + 128 * r + 2 * w, static_cast<uint16_t>(0x0100 * r + w));
    // Loads all inputs afresh for both runs, because D2 comes back used up.
    auto run = [&] {
        m68k_regs.a[0] = save;
        m68k_regs.a[1] = plane;
        m68k_regs.a[6] = 0x66666666;
        m68k_regs.d[1] = 0x11110000 | (words - 1);
        m68k_regs.d[2] = rows - 1;
        m68k_regs.d[5] = 0x55555555;
        m68k_regs.d[6] = 0x77777777;
        uint32_t a7 = m68k_regs.a[7];
        ASSERT_TRUE(bench.call(0x0050B2));
        EXPECT_EQ(m68k_regs.a[7], a7);
        // Both pointers move during the exchange, and return to their starts through the saved
        // registers.
        EXPECT_EQ(m68k_regs.a[0], save);
        EXPECT_EQ(m68k_regs.a[1], plane);
        EXPECT_EQ(m68k_regs.a[6], 0x66666666u);
        EXPECT_EQ(m68k_regs.d[5], 0x55555555u);
        EXPECT_EQ(m68k_regs.d[6], 0x77777777u);
        EXPECT_EQ(m68k_regs.d[1], 0x11110000u | (words - 1));
        EXPECT_EQ(m68k_regs.d[2] & 0xFFFF, 0xFFFFu);
    };
    run();
    for (int r = 0; r < rows; ++r)
        for (int w = 0; w < words; ++w) {
            // The packed side has no gaps between rows: row 1, column 2 is word 7, so $5007 lands
            // at plane + $84 and $0102 at save + 14.
            EXPECT_EQ(bench.peek16(plane + 128 * r + 2 * w), 0x5000 + r * words + w);
            EXPECT_EQ(bench.peek16(save + 2 * (r * words + w)), 0x0100 * r + w);
        }
    EXPECT_EQ(bench.peek16(plane + 2 * words), words);           // column beyond the rectangle
    EXPECT_EQ(bench.peek16(plane + 128 * rows), 0x0100 * rows);  // row beyond it
    // Exchanging again must put both areas back as they were.
    run();
    for (int i = 0; i < words * rows; ++i)
        EXPECT_EQ(bench.peek16(save + 2 * i), 0x5000 + i);
    for (int r = 0; r < rows; ++r)
        for (int w = 0; w < words; ++w)
            EXPECT_EQ(bench.peek16(plane + 128 * r + 2 * w), 0x0100 * r + w);
}

// Counts of 0 still exchange one word, since both loops test at the end.
TEST_F(Utilities, SwapWordBlocksOfOneWord)
{
    bench.ram16(0xFFC000, 0x1234);
    bench.ram16(0xFF8000, 0xABCD);
    m68k_regs.a[0] = 0xFFC000;
    m68k_regs.a[1] = 0xFF8000;
    m68k_regs.d[1] = 0;
    m68k_regs.d[2] = 0;
    ASSERT_TRUE(bench.call(0x0050B2));
    EXPECT_EQ(bench.peek16(0xFFC000), 0xABCD);
    EXPECT_EQ(bench.peek16(0xFF8000), 0x1234);
}

} // namespace

namespace {

// Whole-routine charges: the sum of the documented times of the instructions each runs.
TEST_F(Utilities, RoutinesChargeTheSumOfTheirInstructionTimes)
{
    // Costs are written out as sums so that a mismatch can be traced to an instruction. Each
    // random_next case stores its own seed, because the one before leaves a non-zero seed behind.
    struct Case {
        const char* name;
        uint32_t address;
        std::function<void(GuestBench&)> setup;
        uint32_t cycles;
    } cases[] = {
        {"pads_state_reset", 0x005AE2, [](GuestBench&) {}, 20 + 20 + 16},
        {"pad_init", 0x00503C, [](GuestBench&) {}, 4 + 3 * 16 + 16},
        {"random_next, seed 1", 0x005AF4, [](GuestBench& b) { b.ram32(0xFF0020, 1); },
         20 + 10 + 4 + 12 + 8 + 14 + 8 + 4 + 4 + 4 + 4 + 4 + 20 + 16},
        {"random_next, seed 0", 0x005AF4, [](GuestBench& b) { b.ram32(0xFF0020, 0); },
         20 + 10 + 12 + 4 + 12 + 8 + 14 + 8 + 4 + 4 + 4 + 4 + 4 + 20 + 16},
        {"fill_word_rect, one word", 0x0050D4,
         [](GuestBench&) {
             // Zero counts give one pass through each loop, so the sum holds every instruction
             // once.
             m68k_regs.a[1] = 0xFF8000;
             m68k_regs.d[1] = 0;
             m68k_regs.d[2] = 0;
         },
         8 + 8 + 4 + 4 + 8 + 10 + 8 + 10 + 16},
        {"vram_clear", 0x005052, [](GuestBench&) {}, 28 + 12 + 4 + 8 + 32768 * (8 + 10) + 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.setup(bench);
        // Taken after the setup, so the difference covers the call alone.
        uint32_t before = run_cycles;
        ASSERT_TRUE(bench.call(c.address));
        EXPECT_EQ(run_cycles - before, c.cycles);
    }
}

} // namespace
