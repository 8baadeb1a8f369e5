/*
 * Runs the big-glyph printer, its string remap, the two text-table lookups and the turn-screen
 * date on a bench with synthetic ROM data, then checks RAM, tiles and exit registers. The printing
 * tests enter at $008166 with the string in A0 and the destination cell in A1; the tile word at
 * $FFCD04 and the window byte at $FFCD35 must be set first, since the printer reads both. Font
 * rows come from glyph_row, so an expected tile can be computed from the glyph number alone. The
 * date tests replace the printers and the date step with recorders, which leaves only the control
 * flow under test.
 */
#include "game/title/title_test_support.h"

namespace {

using namespace title_test;

// The font holds 1021 glyphs because the highest two-byte code used here, $FF $FF, gives $2FF +
// $FD = 1020. Added glyphs are numbered from 2000 so that their rows are told apart from the main
// font's.
struct BigGlyphs : TitleBench {
    void SetUp() override
    {
        TitleBench::SetUp();
        font(BIG_FONT, 1021, 32);
        ASSERT_TRUE(bench.rom().pattern(ADDED_GLYPHS, 8 * 32, [](uint32_t i) { return glyph_row(2000 + i / 32, i % 32); }));
        colours(0x0C, 0x0D);
    }
    // The 32 rows of big glyph `g` (2000 + n for added glyph n) in the four tiles from `tile`.
    void expect_glyph(uint32_t tile, uint32_t g)
    {
        // A glyph is 32 one-byte rows and a tile is 8 rows of 4 bytes, so rows 0-7 fall in the
        // first tile, 8-15 in the second, and so on.
        for (uint32_t r = 0; r < 32; ++r)
            ASSERT_EQ(vram32(32 * tile + 4 * r), pixels(glyph_row(g, r), 0x0C, 0x0D)) << "glyph " << g << " row " << r;
    }
};

// Codes below $FD are one byte. From $FD on, the lead byte plus 3 (kept to 8 bits) becomes the
// high byte, the next byte the low one, and $FD is added: $FE $00 gives $100 + $FD = 509. $FF $F0
// gives 1005, whose offset 1005 x 32 = $7DA0 is the escape value, so the following word picks the
// added glyph.
TEST_F(BigGlyphs, GlyphCodesAndTheAddedGlyphEscape)
{
    struct Case {
        std::vector<uint8_t> text; // the length byte first
        std::vector<uint32_t> glyphs;
    } cases[] = {
        {{0, 0x05}, {5}},
        {{2, 0xFC, 0xFD, 0x00, 0xFD, 0x03}, {252, 253, 256}},
        {{1, 0xFE, 0x00, 0xFF, 0xFF}, {509, 1020}},
        {{1, 0xFF, 0xF0, 0x00, 0x05, 0x07}, {2005, 7}}, // four bytes, one glyph of the count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.glyphs.front());
        // The shift by 5 is word-sized, so $8100 addresses VRAM $2000, which is tile $100; the top
        // bit survives only in the name-table words.
        bench.ram16(0xFFCD04, 0x8100);
        bench.ram8(0xFFCD35, 0x03);
        ram_bytes(0xFF2000, c.text);
        m68k_regs.a[0] = 0xFF2000;
        m68k_regs.a[1] = 0xFF8104;
        // The high word is filled to show that the length load clears it: the loop's end leaves
        // exactly $0000FFFF.
        m68k_regs.d[7] = 0x77770000;
        uint32_t a7 = m68k_regs.a[7];
        ASSERT_TRUE(bench.call(0x008166));
        uint32_t n = static_cast<uint32_t>(c.glyphs.size());
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t cell = 0xFF8104 + 4 * i;
            uint16_t w = static_cast<uint16_t>(0x8100 + 4 * i);
            EXPECT_EQ(bench.peek16(cell), w);
            EXPECT_EQ(bench.peek16(cell + 2), w + 1);
            // With bit 7 of $FFCD35 clear, the lower half of a glyph lies 128 bytes on, one row of
            // 64 words.
            EXPECT_EQ(bench.peek16(cell + 128), w + 2);
            EXPECT_EQ(bench.peek16(cell + 130), w + 3);
            expect_glyph(0x100 + 4 * i, c.glyphs[i]);
        }
        EXPECT_EQ(m68k_regs.a[1], 0xFF8104 + 4 * n);
        EXPECT_EQ(bench.peek32(0xFFCD00), 0xFF8104 + 4 * n);
        EXPECT_EQ(bench.peek16(0xFFCD04), 0x8100 + 4 * n);
        EXPECT_EQ(m68k_regs.d[1] & 0xFFFF, 0x8100 + 4 * n);
        EXPECT_EQ(m68k_regs.d[6] & 0xFFFF, 128u);
        EXPECT_EQ(m68k_regs.d[7], 0x0000FFFFu);
        EXPECT_EQ(m68k_regs.a[0], 0xFF2000 + static_cast<uint32_t>(c.text.size()));
        EXPECT_EQ(bench.peek8(0xFFCDA0), 1);
        EXPECT_EQ(m68k_regs.a[7], a7);
    }
}

TEST_F(BigGlyphs, RamWindowRowPitchIsTwiceItsWidth)
{
    // Bit 7 set takes the row pitch from the window's width byte: 20 cells x 2 bytes = 40. The
    // tiles are then expected in work RAM from $FFF000.
    bench.ram8(0xFFCD35, 0x81);
    bench.ram8(0xFFE200, 20);
    bench.ram16(0xFFCD04, 0x0010);
    ram_bytes(0xFF2000, {1, 0x01, 0x02});
    m68k_regs.a[0] = 0xFF2000;
    m68k_regs.a[1] = 0xFFE202;
    ASSERT_TRUE(bench.call(0x008166));
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(bench.peek16(0xFFE202 + 4 * i + 40), 0x12 + 4 * i);
        EXPECT_EQ(bench.peek16(0xFFE202 + 4 * i + 42), 0x13 + 4 * i);
        for (uint32_t r = 0; r < 32; ++r)
            ASSERT_EQ(bench.peek32(0xFFF000 + 32 * (0x10 + 4 * i) + 4 * r), pixels(glyph_row(1 + i, r), 0x0C, 0x0D));
    }
    EXPECT_EQ(m68k_regs.d[6] & 0xFFFF, 40u);
}

TEST_F(BigGlyphs, RemapTableReplacesTheGlyphsButNotTheCount)
{
    // Pairs in any order, ended by a 0 long; the lookup is of the length byte's address.
    ASSERT_TRUE(bench.rom().longs(0x100100, {0x00120200, 0x00120300, 0x00120000, 0x00120100, 0}));
    ASSERT_TRUE(bench.rom().bytes(0x120000, {1, 0x01, 0x02}));
    // The replacement's length byte 5 is skipped: the count was already read from the original
    // string, so its 1 still means two glyphs.
    ASSERT_TRUE(bench.rom().bytes(0x120100, {5, 0x09, 0x0A, 0x0B}));
    bench.ram8(0xFFCD35, 0);
    bench.ram16(0xFFCD04, 0x0200);
    m68k_regs.a[0] = 0x120000;
    m68k_regs.a[1] = 0xFF8000;
    ASSERT_TRUE(bench.call(0x008166));
    expect_glyph(0x200, 9);
    expect_glyph(0x204, 10);
    EXPECT_EQ(m68k_regs.a[0], 0x120103u) << "two glyphs of the replacement read";
    EXPECT_EQ(bench.peek16(0xFFCD04), 0x0208);

    // Not in the table: printed as it is; the exits of the lookup.
    m68k_regs.a[0] = 0x120001;
    // Only the low words of D1 and D2 are masked to four bits, so the high words must come back
    // unchanged.
    m68k_regs.d[1] = 0x1234FFF7;
    m68k_regs.d[2] = 0x5678ABCD;
    ASSERT_TRUE(bench.call(0x100060));
    EXPECT_EQ(m68k_regs.a[0], 0x120101u);
    EXPECT_EQ(m68k_regs.d[0], 0x120000u);
    EXPECT_EQ(m68k_regs.d[1], 0x12340007u);
    EXPECT_EQ(m68k_regs.d[2], 0x5678000Du);
    m68k_regs.a[0] = 0xFF120001; // the top byte does not take part
    ASSERT_TRUE(bench.call(0x100060));
    EXPECT_EQ(m68k_regs.a[0], 0x120101u);
    m68k_regs.a[0] = 0x120003;
    // A miss: the address looked up is $120002, so the scan runs to the 0 long and A0 stays as it
    // was.
    ASSERT_TRUE(bench.call(0x100060));
    EXPECT_EQ(m68k_regs.a[0], 0x120003u);
    EXPECT_EQ(m68k_regs.d[3], 0u) << "the ending long";
}

TEST_F(BigGlyphs, TextTablesAreIndexedByTwiceTheNumber)
{
    ASSERT_TRUE(bench.rom().longs(0x109420, {0x00200000, 0x00200100, 0x00200200}));
    ASSERT_TRUE(bench.rom().longs(0x116A0C, {0x00300000, 0x00300100}));
    // D0.w = 4 stands for number 2; doubling it gives byte offset 8, the third long. The add is
    // word-sized, so $AAAA stays in the high half.
    m68k_regs.d[0] = 0xAAAA0004;
    ASSERT_TRUE(bench.call(0x1000C0));
    EXPECT_EQ(m68k_regs.a[0], 0x00200200u);
    EXPECT_EQ(m68k_regs.a[1], 0x109420u);
    EXPECT_EQ(m68k_regs.d[0], 0xAAAA0008u);
    m68k_regs.d[0] = 0x00000002;
    ASSERT_TRUE(bench.call(0x1000D0));
    EXPECT_EQ(m68k_regs.a[0], 0x00300100u);
    EXPECT_EQ(m68k_regs.a[1], 0x116A0Cu);
}

struct TurnScreenDate : TitleBench {
    std::vector<uint32_t> dates_printed; // $FFCC14 when print_date runs
    std::vector<uint32_t> texts;         // A0 of each print_pstring_big
    void SetUp() override
    {
        TitleBench::SetUp();
        // stand-ins: the date's step and printers are noted; the cases check which date is printed, not its glyphs
        bench.stand_in(0x008CDC, [this] { bench.ram8(0xFFCC16, static_cast<uint8_t>(bench.peek8(0xFFCC16) + 1)); });
        bench.stand_in(0x008BD8, [this] { dates_printed.push_back(bench.peek32(0xFFCC14)); });
        bench.stand_in(0x008166, [this] { texts.push_back(m68k_regs.a[0]); });
    }
};

// A counter of n steps the date n - 1 times: 6 turns day $0A into $0F, and 1 prints the saved day
// itself. A counter of 0 or a nonzero $FFCC38 prints nothing, yet the saved date is still put
// back.
TEST_F(TurnScreenDate, PrintsTheDayCounterLessOneDaysAhead)
{
    struct Case {
        uint8_t single_map, days;
        std::vector<uint32_t> printed;
    } cases[] = {
        {0, 0, {}},
        {1, 5, {}},
        {0, 1, {0x07030A02}},
        {0, 2, {0x07030B02}},
        {0, 6, {0x07030F02}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.days));
        dates_printed.clear();
        texts.clear();
        bench.ram32(0xFFCC14, 0x07031E02); // the caller's last day of the map
        bench.ram8(0xFFCC38, c.single_map);
        bench.ram8(0xFFCC2F, c.days);
        // Register 1 starts at $34, without the display bit $40, so reading $74 afterwards proves
        // the routine wrote it.
        m68k_write16(0xC00004, 0x8134);
        // The routine reads the saved date at 4(A7), just above its return address, so the long
        // must be on top of the stack before the call.
        m68k_regs.a[7] -= 4;
        bench.ram32(m68k_regs.a[7], 0x07030A02); // the saved date: year 7, month 3, day 10, army 2
        uint32_t a7 = m68k_regs.a[7];
        ASSERT_TRUE(bench.call(0x101F00));
        EXPECT_EQ(m68k_regs.a[7], a7);
        m68k_regs.a[7] += 4;
        EXPECT_EQ(dates_printed, c.printed);
        EXPECT_EQ(texts, c.printed.empty() ? std::vector<uint32_t>{} : std::vector<uint32_t>{0x101F50});
        EXPECT_EQ(bench.peek32(0xFFCC14), 0x07030A02u);
        EXPECT_EQ(bench.vdp_reg(1), 0x74) << "display on";
    }
}

} // namespace
