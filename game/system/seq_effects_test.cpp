/*
 * Checks the rectangle copies, the scroll picture step and the mask step against results worked
 * out separately in C++. The fixture fills the picture area with address-dependent words and plane
 * A with one constant, so each plane cell shows whether it was copied and from where. Exit
 * registers are checked too, including upper words that the loop counters must not disturb.
 */
#include <gtest/gtest.h>

#include <vector>

#include "game/system/system_routines.h"
#include "game/testing/guest_bench.h"
#include "runtime/cpu/m68k.h"

namespace {

// Bit 15 is set in each word, so a copied word can never equal the $0123 of the plane fill.
uint16_t source_word(uint32_t a) { return static_cast<uint16_t>(0x8000 | (a * 0x9E37u >> 4)); }

struct SeqEffects : ::testing::Test {
    GuestBench bench;
    void SetUp() override
    {
        ASSERT_TRUE(bench.use({register_system_routines}));
        for (uint32_t a = 0xFF5000; a < 0xFF7000; a += 2)
            bench.ram16(a, source_word(a));
        fill_plane(0x0123);
    }
    void fill_plane(uint16_t v)
    {
        for (uint32_t a = 0xFF8000; a < 0xFF9000; a += 2)
            bench.ram16(a, v);
    }
};

TEST_F(SeqEffects, RectangleCopiesAndTheirExits)
{
    struct Case {
        uint32_t routine;
        uint32_t source_stride; // 0: packed rows
        uint16_t words_minus_1, rows_minus_1;
        uint32_t destination;
    } cases[] = {
        {0x00281E, 0, 0, 0, 0xFF8000},   {0x00281E, 0, 3, 0, 0xFF8102},  {0x00281E, 0, 0, 2, 0xFF8010},
        {0x00281E, 0, 39, 25, 0xFF8080}, {0x00295C, 80, 0, 0, 0xFF8000}, {0x00295C, 80, 23, 25, 0xFF80D0},
        {0x00295C, 80, 2, 3, 0xFF8204},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.routine << " " << c.words_minus_1 << "x" << c.rows_minus_1);
        fill_plane(0x0123);
        uint32_t words = c.words_minus_1 + 1u, rows = c.rows_minus_1 + 1u;
        uint32_t source = 0xFF5010;
        m68k_regs.a[0] = c.destination;
        m68k_regs.a[1] = source;
        m68k_regs.d[1] = 0xABCD0000u | c.words_minus_1;
        m68k_regs.d[2] = 0x12340000u | c.rows_minus_1;
        m68k_regs.d[0] = 0x0F0F0F0F;
        m68k_regs.d[7] = 0x07070707;
        m68k_regs.a[3] = 0x00333333;
        ASSERT_TRUE(bench.call(c.routine));
        // Packed rows follow each other directly, so their stride is the row's own length in
        // bytes.
        uint32_t stride = c.source_stride ? c.source_stride : 2 * words;
        for (uint32_t a = 0xFF8000; a < 0xFF9000; a += 2) {
            // The offset splits into a row (/ 128) and a byte within it (% 128). For the copy to
            // $FF8204, $FF8286 is offset 130: row 1, byte 2, from source + 80 + 2. Below the
            // destination the subtraction wraps, so the first comparison must guard it.
            uint32_t off = a - c.destination;
            bool inside = a >= c.destination && off / 128 < rows && (off % 128) / 2 < words;
            uint16_t want = inside ? source_word(source + stride * (off / 128) + (off % 128)) : 0x0123;
            ASSERT_EQ(bench.peek16(a), want) << std::hex << a;
        }
        EXPECT_EQ(m68k_regs.a[0], c.destination + 128 * rows);
        // A2 stops after the last word written, while A0 has already moved on a full row.
        EXPECT_EQ(m68k_regs.a[2], c.destination + 128 * (rows - 1) + 2 * words);
        EXPECT_EQ(m68k_regs.d[1], 0xABCD0000u | c.words_minus_1);
        EXPECT_EQ(m68k_regs.d[2], 0x1234FFFFu);
        if (c.source_stride) {
            EXPECT_EQ(m68k_regs.a[3], source + 80 * rows);
            EXPECT_EQ(m68k_regs.a[1], source + 80 * (rows - 1) + 2 * words);
            // The inner counter is loaded with a long move from D1, so it takes over $ABCD before
            // DBF runs its low word to $FFFF.
            EXPECT_EQ(m68k_regs.d[0], 0xABCDFFFFu);
            EXPECT_EQ(m68k_regs.d[7], 0x07070707u);
        } else {
            EXPECT_EQ(m68k_regs.a[1], source + 2 * words * rows);
            EXPECT_EQ(m68k_regs.d[7], 0xABCDFFFFu);
            EXPECT_EQ(m68k_regs.d[0], 0x0F0F0F0Fu);
            EXPECT_EQ(m68k_regs.a[3], 0x00333333u);
        }
    }
}

TEST_F(SeqEffects, ScrollPairAlternatesPicturesAndWrapsTheFirstColumns)
{
    // The counter goes $FF, $00, $01: odd values select $FF5000, even ones $FF6000, and the wrap
    // of the byte keeps them alternating.
    bench.ram8(0xFF0131, 0xFE);
    const uint32_t expected_picture[] = {0xFF5000, 0xFF6000, 0xFF5000};
    for (uint32_t picture : expected_picture) {
        SCOPED_TRACE(picture);
        fill_plane(0x0123);
        ASSERT_TRUE(bench.call(0x0028B2));
        for (uint32_t row = 0; row < 32; ++row) {
            for (uint32_t col = 0; col < 64; ++col) {
                uint16_t want = 0x0123;
                if (row >= 1 && row <= 26) {
                    // Columns 40-63 repeat source columns 0-23.
                    uint32_t src_col = col < 40 ? col : col - 40;
                    want = source_word(picture + 80 * (row - 1) + 2 * src_col);
                }
                ASSERT_EQ(bench.peek16(0xFF8000 + 128 * row + 2 * col), want) << row << "," << col;
            }
        }
        EXPECT_EQ(m68k_regs.d[1], 23u);
        EXPECT_EQ(m68k_regs.d[2] & 0xFFFF, 0xFFFFu);
        // These are the exit values of the second copy, the 24-column one.
        EXPECT_EQ(m68k_regs.a[0], 0xFF80D0u + 128 * 26);
        EXPECT_EQ(m68k_regs.a[3], picture + 80 * 26);
    }
    EXPECT_EQ(bench.peek8(0xFF0131), 0x01);
}

TEST_F(SeqEffects, MaskStepAppliesTheMaskOfTheNewStep)
{
    // mask n clears pixel column n of each row (one nibble of each long)
    for (uint32_t n = 0; n < 11; ++n)
        for (uint32_t l = 0; l < 8; ++l)
            ASSERT_TRUE(bench.rom().be32(0x004652 + 32 * n + 4 * l, ~(0xFu << (4 * (n % 8)))));
    // Steps are the values before the increment: $FF wraps to 0 and uses the first mask, 9 becomes
    // 10 and uses the last, 10 becomes 11 and only counts. $80 and $FE show that the comparison is
    // unsigned.
    struct Case {
        uint8_t step;
        bool applies;
    } cases[] = {{0xFF, true}, {0, true}, {9, true}, {10, false}, {0x80, false}, {0xFE, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.step));
        for (uint32_t a = 0xFF0800; a < 0xFF3C00; a += 4)
            bench.ram32(a, 0xFFFFFFFFu ^ (a << 8));
        // 416 tiles of 32 bytes end at $FF3C00, so this long must survive.
        bench.ram32(0xFF3C00, 0xFFFFFFFF);
        bench.ram8(0xFF0130, c.step);
        bench.ram8(0xFF013A, 0x55);
        // The low byte, 3, is the request to post; the routine uses D0 as scratch and must restore
        // all of it.
        m68k_regs.d[0] = 0xCAFE0003;
        m68k_regs.d[6] = 0x66660000;
        ASSERT_TRUE(bench.call(0x002C12));
        uint8_t step = static_cast<uint8_t>(c.step + 1);
        EXPECT_EQ(bench.peek8(0xFF0130), step);
        EXPECT_EQ(m68k_regs.d[0], 0xCAFE0003u);
        EXPECT_EQ(bench.peek8(0xFF013A), c.applies ? 0x03 : 0x55);
        // Step 10 clears nibble 2, since 10 % 8 is 2; a step that only counts leaves the tiles
        // whole.
        uint32_t mask = c.applies ? ~(0xFu << (4 * (step % 8))) : 0xFFFFFFFFu;
        for (uint32_t a = 0xFF0800; a < 0xFF3C00; a += 4)
            ASSERT_EQ(bench.peek32(a), (0xFFFFFFFFu ^ (a << 8)) & mask) << std::hex << a;
        EXPECT_EQ(bench.peek32(0xFF3C00), 0xFFFFFFFFu) << "past the tiles";
        EXPECT_EQ(m68k_regs.a[7], GAME_STACK_TOP);
        if (c.applies) {
            EXPECT_EQ(m68k_regs.a[2], 0xFF3C00u);
            EXPECT_EQ(m68k_regs.a[3], 0x004652u + 32 * step);
            // A1 starts again from A3 for each tile and ends eight longs further on.
            EXPECT_EQ(m68k_regs.a[1], 0x004652u + 32 * step + 32);
            EXPECT_EQ(m68k_regs.d[6], 0x6666FFFFu);
            // D7 is loaded with MOVEQ, which clears its upper word; D6 gets a word move and keeps
            // $6666.
            EXPECT_EQ(m68k_regs.d[7], 0x0000FFFFu);
        } else {
            EXPECT_EQ(m68k_regs.d[6], 0x66660000u);
        }
    }
}

} // namespace
