/*
 * Each test seeds ROM, RAM and the 68000 registers, calls one screen helper by its entry address,
 * then compares the memory or registers it leaves behind. The routines take their arguments in
 * registers, so the exit values of those registers are checked along with the data. Fill patterns,
 * zeroed areas or an extra source column show where a copy or clear stops. The register file is
 * global and carries over from one case to the next, so inputs are loaded again before each call.
 */
#include "game/testing/encoders.h"
#include "game/title/title_test_support.h"

namespace {

using namespace title_test;

using ScreenHelpers = TitleBench;

TEST_F(ScreenHelpers, PaletteTableOffsetAndCount)
{
    // A table is an offset byte, a count-less-one byte, then the colour words. In the second case
    // 0x7E selects $FF037E and 0x01 means two words, which end at $FF0381.
    struct Case {
        std::vector<uint8_t> table;
        uint32_t first;
        std::vector<uint16_t> colours;
    } cases[] = {
        {{0x00, 0x00, 0x0E, 0xEE}, 0xFF0300, {0x0EEE}},
        {{0x7E, 0x01, 0x02, 0x22, 0x04, 0x44}, 0xFF037E, {0x0222, 0x0444}}, // into the fade target
        {{0x20, 0x02, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03}, 0xFF0320, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        bench.ram_fill(0xFF02F0, 0x120, 0x55);
        // Placing each table at its own palette offset keeps the three apart in ROM and at even
        // addresses, which word reads on the 68000 need.
        ASSERT_TRUE(bench.rom().bytes(0x040000 + c.first - 0xFF0300, c.table));
        m68k_regs.a[0] = 0x040000 + c.first - 0xFF0300;
        // Junk in D7 shows that the routine clears the whole register before loading bytes into
        // it. DBF then counts down the low word alone, so it ends as 0x0000FFFF.
        m68k_regs.d[7] = 0x12345678;
        ASSERT_TRUE(bench.call(0x008284));
        uint32_t n = static_cast<uint32_t>(c.colours.size());
        for (uint32_t i = 0; i < n; ++i)
            EXPECT_EQ(bench.peek16(c.first + 2 * i), c.colours[i]);
        EXPECT_EQ(bench.peek16(c.first + 2 * n), 0x5555);
        EXPECT_EQ(bench.peek16(c.first - 2), 0x5555);
        EXPECT_EQ(m68k_regs.a[0], 0x040000 + c.first - 0xFF0300 + 2 + 2 * n);
        EXPECT_EQ(m68k_regs.a[6] & 0xFFFFFF, c.first + 2 * n);
        EXPECT_EQ(m68k_regs.d[7], 0x0000FFFFu);
    }
}

TEST_F(ScreenHelpers, TileMapRectangleIsCutFromTheDecodedWords)
{
    std::vector<uint16_t> words;
    // The words are all different and none is zero, so a misplaced word or an overrun into the
    // cleared buffer is visible.
    for (uint16_t i = 0; i < 16; ++i)
        words.push_back(static_cast<uint16_t>(0x2100 + i * 3));
    std::vector<uint8_t> stream;
    std::string error;
    TilemapOptions options;
    options.base = 0x2000;
    ASSERT_TRUE(encode_tilemap(words, options, &stream, &error)) << error;
    ASSERT_TRUE(bench.rom().bytes(0x050000, stream));
    std::vector<uint16_t> masks; // the decoder's bit masks in the image
    for (int j = 1; j <= 16; ++j)
        masks.push_back(static_cast<uint16_t>((1u << j) - 1));
    ASSERT_TRUE(bench.rom().words(0x005D8A, masks));
    // Width and height are passed less one: {3, 2} is 4 words by 3 rows, and {4, 2} uses 15 of the
    // 16 decoded words.
    struct Case {
        uint16_t d1, d2;
    } cases[] = {{3, 2}, {0, 0}, {4, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d1 * 100 + c.d2);
        bench.ram_fill(0xFF8000, 0x800, 0);
        m68k_regs.a[0] = 0x050000;
        m68k_regs.a[1] = 0xFF8104;
        m68k_regs.d[0] = 0x2000;
        // The upper halves are markers: the loops work on low words, so these must survive the
        // call.
        m68k_regs.d[1] = 0x11110000u | c.d1;
        m68k_regs.d[2] = 0x22220000u | c.d2;
        m68k_regs.d[3] = 0x33333333;
        m68k_regs.d[5] = 0x55550000;
        m68k_regs.a[2] = 0x0A2A2A2A;
        uint32_t a7 = m68k_regs.a[7];
        ASSERT_TRUE(bench.call(0x00829A));
        uint32_t w = c.d1 + 1u, h = c.d2 + 1u;
        for (uint32_t r = 0; r < h; ++r) {
            for (uint32_t col = 0; col < w; ++col)
                EXPECT_EQ(bench.peek16(0xFF8104 + 128 * r + 2 * col), words[r * w + col]) << r << "," << col;
            EXPECT_EQ(bench.peek16(0xFF8104 + 128 * r + 2 * w), 0) << "row " << r << " ends";
        }
        // A0 ends in the work buffer, not in the packed stream. The rows lie there without gaps,
        // so 4 by 3 words end at $FFF018.
        EXPECT_EQ(m68k_regs.a[0] & 0xFFFFFF, 0xFFF000 + 2 * w * h);
        EXPECT_EQ(m68k_regs.a[1], 0xFF8104 + 128 * h);
        EXPECT_EQ(m68k_regs.a[6], 0xFF8104 + 128 * (h - 1) + 2 * w);
        EXPECT_EQ(m68k_regs.d[2], 0x2222FFFFu);
        EXPECT_EQ(m68k_regs.d[5], 0x5555FFFFu);
        EXPECT_EQ(m68k_regs.d[1], 0x11110000u | c.d1);
        EXPECT_EQ(m68k_regs.d[0], 0x2000u);
        EXPECT_EQ(m68k_regs.d[3], 0x33333333u);
        EXPECT_EQ(m68k_regs.a[2], 0x0A2A2A2Au);
        EXPECT_EQ(m68k_regs.a[7], a7);
    }
}

TEST_F(ScreenHelpers, FindByte)
{
    struct Case {
        std::vector<uint8_t> list;
        uint8_t sought;
        int32_t index;
    } cases[] = {
        {{0xFF}, 0x00, -1},
        {{0x10, 0xFF, 0x20}, 0xFF, -1}, // $FF is the end, never found
        {{0x10, 0x20, 0x20, 0xFF}, 0x20, 1},
        {{0x10, 0x20, 0xFF}, 0x10, 0},
        {{0x10, 0x20, 0xFF, 0x30}, 0x30, -1},
    };
    uint32_t at = 0x060000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        ASSERT_TRUE(bench.rom().bytes(at, c.list));
        m68k_regs.a[0] = at;
        // Only the low byte of D1 is compared, so the junk above it must not affect the result.
        m68k_regs.d[1] = 0xABCDEF00u | c.sought;
        ASSERT_TRUE(bench.call(0x00842C));
        EXPECT_EQ(static_cast<int32_t>(m68k_regs.d[0]), c.index);
        // Callers can branch on the flags directly: a match leaves Z from the compare, and a
        // failed search leaves N from loading -1.
        bool z = m68k_regs.sr & SR_Z, n = m68k_regs.sr & SR_N;
        EXPECT_EQ(z, c.index >= 0);
        EXPECT_EQ(n, c.index < 0);
        EXPECT_EQ(m68k_regs.a[0], at);
        EXPECT_EQ(m68k_regs.d[1], 0xABCDEF00u | c.sought);
        at += 0x10;
    }
}

TEST_F(ScreenHelpers, RectangleToVram)
{
    // Each word holds its row in the high byte and its column in the low byte. A 41st column is
    // seeded although 40 are copied, so that a row running too long would reach VRAM.
    for (uint32_t r = 0; r < 28; ++r)
        for (uint32_t c = 0; c < 41; ++c)
            bench.ram16(0xFF60A0 + 256 * r + 2 * c, static_cast<uint16_t>(r << 8 | c));
    bench.ram8(0xFFCDA0, 1);
    m68k_regs.a[1] = 0xFF60A0;
    m68k_regs.d[0] = 0x1234F000;
    m68k_regs.d[1] = 39;
    m68k_regs.d[2] = 27;
    ASSERT_TRUE(bench.call(0x008444));
    for (uint32_t r = 0; r < 28; ++r) {
        for (uint32_t c = 0; c < 40; ++c) {
            uint32_t v = 0xF000 + 128 * r + 2 * c;
            ASSERT_EQ(bench.vram(v) << 8 | bench.vram(v + 1), static_cast<int>(r << 8 | c)) << r << "," << c;
        }
        EXPECT_EQ(bench.vram(0xF000 + 128 * r + 80), 0) << "40 words a row";
    }
    EXPECT_EQ(bench.peek8(0xFFCDA0), 0);
    // This is the VDP write command for the last row, $F000 + 27 * 128 = $FD80: its low 14 bits
    // with the write bit give 0x7D80, and its top two bits give 3.
    EXPECT_EQ(m68k_regs.d[6], 0x7D800003u);
    // D0 has stepped past all 28 rows, $F000 + 28 * $80, and the 0x1234 from its upper half is
    // gone.
    EXPECT_EQ(m68k_regs.d[0], 0xFE00u);
    EXPECT_EQ(m68k_regs.a[1], 0xFF60A0u + 256 * 28);
    EXPECT_EQ(m68k_regs.a[5], 0xFF60A0u + 256 * 27 + 80);
    EXPECT_EQ(m68k_regs.a[6], 0xC00000u);
    EXPECT_EQ(m68k_regs.d[5] & 0xFFFF, 0xFFFFu);
    EXPECT_EQ(m68k_regs.d[2] & 0xFFFF, 0xFFFFu);
}

TEST_F(ScreenHelpers, PlainAndMirroredCopies)
{
    // Bit 0x0800 is set in some words and clear in others, so the mirrored copy must toggle it:
    // 0001 0002 0803 becomes 0003 0802 0801.
    const std::vector<uint16_t> src = {0x0001, 0x0002, 0x0803, 0x0000, 0x8005, 0x0806};
    for (size_t i = 0; i < src.size(); ++i)
        bench.ram16(0xFF2000 + 2 * static_cast<uint32_t>(i), src[i]);
    struct Case {
        uint32_t entry;
        std::vector<uint16_t> row0, row1;
        // The mirrored copy starts from the right edge and stores downwards, so A1 ends 6 bytes
        // higher than in the plain copy, while A6 ends on the left edge of the last row.
        uint32_t a1_out, a6_out;
    } cases[] = {
        {0x008480, {0x0001, 0x0002, 0x0803}, {0x0000, 0x8005, 0x0806}, 0xFF4000 + 512, 0xFF4100 + 6},
        {0x008496, {0x0003, 0x0802, 0x0801}, {0x0006, 0x8805, 0x0800}, 0xFF4000 + 6 + 512, 0xFF4100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        bench.ram_fill(0xFF4000, 0x300, 0xEE);
        m68k_regs.a[0] = 0xFF2000;
        m68k_regs.a[1] = 0xFF4000;
        m68k_regs.d[1] = 2;
        m68k_regs.d[2] = 1;
        ASSERT_TRUE(bench.call(c.entry));
        for (uint32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(bench.peek16(0xFF4000 + 2 * i), c.row0[i]);
            EXPECT_EQ(bench.peek16(0xFF4100 + 2 * i), c.row1[i]);
        }
        // These are the words just after row 0 and just before row 1, which catch an overrun in
        // either direction.
        EXPECT_EQ(bench.peek16(0xFF4006), 0xEEEE);
        EXPECT_EQ(bench.peek16(0xFF40FE), 0xEEEE);
        EXPECT_EQ(m68k_regs.a[0], 0xFF200Cu);
        EXPECT_EQ(m68k_regs.a[1], c.a1_out);
        EXPECT_EQ(m68k_regs.a[6], c.a6_out);
    }
    // This relies on the mirrored case running last, since the plain copy does not use D6.
    EXPECT_EQ(m68k_regs.d[6] & 0xFFFF, 0x0006u) << "the last word stored";
}

TEST_F(ScreenHelpers, PlaneClears)
{
    struct Case {
        uint32_t entry;
        bool a, b;
        // Plane A clears 0x3C0 longs, or 0xF00 bytes, and plane B 0x380 longs, or 0xE00 bytes. The
        // combined entry does plane B first, so A6 ends at plane A's limit.
        uint32_t a6;
    } cases[] = {{0x008592, true, true, 0xFF8F00}, {0x008596, true, false, 0xFF8F00}, {0x0085AA, false, true, 0xFF9E00}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // Both buffers are refilled for every case, otherwise an earlier clear would pass for this
        // one's.
        bench.ram_fill(0xFF8000, 0x2000, 0x99);
        m68k_regs.d[7] = 0x77777777;
        ASSERT_TRUE(bench.call(c.entry));
        EXPECT_EQ(bench.peek32(0xFF8000), c.a ? 0u : 0x99999999u);
        EXPECT_EQ(bench.peek32(0xFF8EFC), c.a ? 0u : 0x99999999u);
        EXPECT_EQ(bench.peek32(0xFF9000), c.b ? 0u : 0x99999999u);
        EXPECT_EQ(bench.peek32(0xFF9DFC), c.b ? 0u : 0x99999999u);
        EXPECT_EQ(bench.peek32(0xFF8F00), 0x99999999u) << "plane A rows 30-31 kept";
        EXPECT_EQ(bench.peek32(0xFF9E00), 0x99999999u) << "plane B rows 28-31 kept";
        EXPECT_EQ(m68k_regs.a[6] & 0xFFFFFF, c.a6);
        EXPECT_EQ(m68k_regs.d[7], 0u);
        EXPECT_EQ(m68k_regs.d[6] & 0xFFFF, 0xFFFFu);
    }
}

} // namespace
