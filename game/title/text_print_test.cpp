/*
 * Runs the small-text printers on the bench by address and checks what they leave behind:
 * name-table words in RAM, pixel rows in VRAM or the tile work buffer, and the registers at exit.
 * The fixture plants a font and a base word. The tests then set the state the printers share: text
 * mode $FFCD92, next tile $FFCD04, window row $FFCD35 and the colours. Expected pixels are rebuilt
 * from the planted font's rows, so both printing paths and the glyph expander beneath them are
 * held to the same source.
 */
#include "game/title/title_test_support.h"

namespace {

using namespace title_test;

struct TextPrint : TitleBench {
    void SetUp() override
    {
        TitleBench::SetUp();
        font(SMALL_FONT, 180, 8); // past the 169 glyphs too: codes 169 on read what follows
        // Tile $607 is where upload_font puts glyph 0, so base plus code names that glyph's tile;
        // bit 15 is an attribute above the tile number.
        bench.ram16(0xFFCD3E, 0x8607);
    }
};

TEST_F(TextPrint, TileWordsAreBasePlusCode)
{
    // The length byte is the count minus one: 3 prints four characters, so A0 moves 1 + 4 = 5.
    // $8124 has no length byte and moves 8; its ninth text byte must stay unread.
    struct Case {
        uint32_t entry;
        std::vector<uint8_t> text; // from A0
        uint16_t base;
        std::vector<uint16_t> words;
        uint32_t a0_advance;
    } cases[] = {
        {0x008104, {3, 0x21, 0x00, 0x14, 0x09}, 0x8607, {0x8628, 0x8607, 0x861B, 0x8610}, 5},
        {0x008104, {0, 0x05}, 0xA607, {0xA60C}, 2},
        {0x008124, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 0x8607, {0x8608, 0x8609, 0x860A, 0x860B, 0x860C, 0x860D, 0x860E, 0x860F}, 8},
        // the code carries into the attribute bits near tile 2047
        {0x008104, {1, 0x02, 0x01}, 0x87FE, {0x8800, 0x87FF}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        bench.ram_fill(0xFF8100, 0x40, 0);
        bench.ram16(0xFFCD3E, c.base);
        bench.ram8(0xFFCD92, 0);
        ram_bytes(0xFF2000, c.text);
        m68k_regs.a[0] = 0xFF2000;
        m68k_regs.a[1] = 0xFF8100;
        // D7 and D1 start with dirty upper words. The routines' MOVEQs clear them, so D7 must end
        // as $0000FFFF and D1 as exactly the last word printed.
        m68k_regs.d[7] = 0x12340000;
        m68k_regs.d[1] = 0xABCDEF01;
        uint32_t a7 = m68k_regs.a[7];
        ASSERT_TRUE(bench.call(c.entry));
        for (size_t i = 0; i < c.words.size(); ++i)
            EXPECT_EQ(bench.peek16(0xFF8100 + 2 * static_cast<uint32_t>(i)), c.words[i]) << i;
        uint32_t end = 0xFF8100 + 2 * static_cast<uint32_t>(c.words.size());
        EXPECT_EQ(bench.peek16(end), 0) << "nothing past the text";
        EXPECT_EQ(m68k_regs.a[1], end);
        EXPECT_EQ(bench.peek32(0xFFCD00), end);
        EXPECT_EQ(m68k_regs.a[0], 0xFF2000 + c.a0_advance);
        EXPECT_EQ(m68k_regs.d[7], 0x0000FFFFu);
        EXPECT_EQ(m68k_regs.d[1], c.words.back());
        EXPECT_EQ(m68k_regs.a[7], a7);
    }
}

TEST_F(TextPrint, CountsFromTheCallersD7)
{
    // 255 in the length byte prints 256 characters; print_tiles_count keeps D7's upper word.
    std::vector<uint8_t> text(257, 1);
    text[0] = 255;
    ram_bytes(0xFF2000, text);
    bench.ram8(0xFFCD92, 0);
    m68k_regs.a[0] = 0xFF2000;
    m68k_regs.a[1] = 0xFF8000;
    ASSERT_TRUE(bench.call(0x008104));
    // 256 words of two bytes are $200 bytes, so A1 goes from $FF8000 to $FF8200.
    EXPECT_EQ(m68k_regs.a[1], 0xFF8200u);
    EXPECT_EQ(bench.peek16(0xFF81FE), 0x8608);

    // Starts past the length byte, as $8108 takes its count from D7: 2 there prints three words,
    // six bytes.
    m68k_regs.a[0] = 0xFF2001;
    m68k_regs.a[1] = 0xFF8400;
    m68k_regs.d[7] = 0x55550002;
    ASSERT_TRUE(bench.call(0x008108));
    EXPECT_EQ(m68k_regs.a[1], 0xFF8406u);
    EXPECT_EQ(m68k_regs.d[7], 0x5555FFFFu);
}

// Expected VRAM of a rendered character: tile `tile` holds glyph `code`'s rows.
void expect_tile(const TitleBench& t, uint32_t tile, uint32_t code, uint8_t ink, uint8_t paper)
{
    // A tile is 32 bytes, one long for each of its eight rows. A failed ASSERT leaves only this
    // helper; the calling test carries on.
    for (uint32_t r = 0; r < 8; ++r)
        ASSERT_EQ(t.vram32(32 * tile + 4 * r), pixels(glyph_row(code, r), ink, paper)) << "tile " << tile << " row " << r;
}

TEST_F(TextPrint, RenderedGlyphsTakeNewTiles)
{
    // `text` is what lies at A0, with a length byte for $8104 and $8128 only; `codes` are the
    // glyphs that must appear. $8124 gets to the renderer only through the mode test in
    // print_tiles_count.
    struct Case {
        uint32_t entry;
        uint8_t mode;
        std::vector<uint8_t> text;
        std::vector<uint8_t> codes;
    } cases[] = {
        {0x008104, 1, {2, 0x03, 0x14, 0xA8}, {0x03, 0x14, 0xA8}},
        {0x008104, 0x80, {0, 0x07}, {0x07}},            // any non-zero mode renders
        {0x008128, 0, {1, 0x09, 0xAA}, {0x09, 0xAA}},   // whatever the mode; code 170 past the font
        {0x008162, 0, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
        {0x008124, 1, {8, 7, 6, 5, 4, 3, 2, 1}, {8, 7, 6, 5, 4, 3, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        colours(0x0C, 0x0D);
        bench.ram8(0xFFCD92, c.mode);
        // Tile $100 with attribute bits set. The shift by five drops those bits from the word:
        // $A100 becomes $2000, which is 32 * $100.
        bench.ram16(0xFFCD04, 0xA100);
        bench.ram8(0xFFCD35, 0x05);
        bench.ram8(0xFFCDA0, 0);
        ram_bytes(0xFF2000, c.text);
        m68k_regs.a[0] = 0xFF2000;
        m68k_regs.a[1] = 0xFF8200;
        // The renderer uses A6 as its glyph pointer and must restore it.
        m68k_regs.a[6] = 0x66666666;
        uint32_t a7 = m68k_regs.a[7];
        ASSERT_TRUE(bench.call(c.entry));
        uint32_t n = static_cast<uint32_t>(c.codes.size());
        for (uint32_t i = 0; i < n; ++i) {
            EXPECT_EQ(bench.peek16(0xFF8200 + 2 * i), 0xA100 + i);
            expect_tile(*this, 0x100 + i, c.codes[i], 0x0C, 0x0D);
        }
        EXPECT_EQ(bench.peek16(0xFFCD04), 0xA100 + n);
        EXPECT_EQ(m68k_regs.a[1], 0xFF8200 + 2 * n);
        EXPECT_EQ(bench.peek32(0xFFCD00), 0xFF8200 + 2 * n);
        EXPECT_EQ(m68k_regs.a[0], 0xFF2000 + static_cast<uint32_t>(c.text.size()));
        EXPECT_EQ(m68k_regs.a[6], 0x66666666u);
        EXPECT_EQ(m68k_regs.d[7] & 0xFFFF, 0xFFFFu);
        EXPECT_EQ(bench.peek8(0xFFCDA0), 1);
        EXPECT_EQ(m68k_regs.a[7], a7);
    }
}

TEST_F(TextPrint, TileWordWrapsIntoTheFlipBitAndVramWraps)
{
    colours(1, 0);
    // $07FF shifted by five is $FFE0, the last tile of VRAM; the next word, $0800, shifts to 0, so
    // the second glyph lands in tile 0.
    bench.ram16(0xFFCD04, 0x07FF);
    ram_bytes(0xFF2000, {1, 0x02, 0x03});
    m68k_regs.a[0] = 0xFF2000;
    m68k_regs.a[1] = 0xFF8000;
    ASSERT_TRUE(bench.call(0x008128));
    EXPECT_EQ(bench.peek16(0xFF8000), 0x07FF);
    EXPECT_EQ(bench.peek16(0xFF8002), 0x0800) << "tile 2047 + 1 sets the horizontal-flip bit";
    expect_tile(*this, 0x7FF, 2, 1, 0);
    expect_tile(*this, 0, 3, 1, 0);
}

TEST_F(TextPrint, RamWindowGlyphsGoToTheTileWorkBuffer)
{
    colours(2, 14);
    // Bit 7 of the window row selects the RAM window.
    bench.ram8(0xFFCD35, 0x85);
    // $8005 shifts to $00A0, so the first glyph goes to $FFF0A0, the fifth tile slot counted from
    // 0.
    bench.ram16(0xFFCD04, 0x8005);
    ram_bytes(0xFF2000, {1, 0x10, 0x11});
    bench.ram_fill(0xFFF000, 0x200, 0x77);
    m68k_regs.a[0] = 0xFF2000;
    m68k_regs.a[1] = 0xFFE202;
    ASSERT_TRUE(bench.call(0x008128));
    for (uint32_t i = 0; i < 2; ++i)
        for (uint32_t r = 0; r < 8; ++r)
            EXPECT_EQ(bench.peek32(0xFFF000 + 32 * (5 + i) + 4 * r), pixels(glyph_row(0x10 + i, r), 2, 14));
    EXPECT_EQ(bench.peek32(0xFFF000 + 32 * 7), 0x77777777u) << "no row past the text";
    EXPECT_EQ(vram32(32 * 5), 0u) << "nothing to VRAM";
    EXPECT_EQ(bench.peek16(0xFFE202), 0x8005);
    EXPECT_EQ(bench.peek16(0xFFE204), 0x8006);
}

TEST_F(TextPrint, GlyphToVramExits)
{
    // The VDP write command carries address bits 13-0 under $4000 in its upper word and bits 15-14
    // in its lower: $C0E0 gives $40E0 and 3. $3FFE and $4000 sit on either side of that split.
    struct Case {
        uint16_t address;
        uint32_t command;
    } cases[] = {{0xC0E0, 0x40E00003}, {0x0020, 0x40200000}, {0x3FFE, 0x7FFE0000}, {0x4000, 0x40000001}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        colours(0x0C, 0x0D);
        bench.ram8(0xFFCD35, 0);
        m68k_regs.a[6] = SMALL_FONT;
        m68k_regs.d[3] = 0xAAAA0000; // one row
        // The dirty upper word must be masked off before the shift, or it would leak into the
        // command.
        m68k_regs.d[0] = 0x9999'0000u | c.address;
        ASSERT_TRUE(bench.call(0x00820C));
        EXPECT_EQ(m68k_regs.d[0], c.command);
        EXPECT_EQ(m68k_regs.d[3], 0xAAAAFFFFu);
        EXPECT_EQ(m68k_regs.d[7] & 0xFFFF, 0xFFFFu);
        EXPECT_EQ(m68k_regs.d[1] & 0xFF, 0x0Cu);
        EXPECT_EQ(m68k_regs.d[2] & 0xFF, 0x0Du);
        // Eight rotations by four bits bring D4 full circle, and the two SWAPs cancel out.
        EXPECT_EQ(m68k_regs.d[4], pixels(glyph_row(0, 0), 0x0C, 0x0D));
        EXPECT_EQ(m68k_regs.a[6], SMALL_FONT + 1);
        EXPECT_EQ(vram32(c.address), pixels(glyph_row(0, 0), 0x0C, 0x0D));
    }
}

TEST_F(TextPrint, RowF0IsFourInkThenFourPaper)
{
    // Bit 0 is expanded first and ends in the lowest nibble, the rightmost pixel, so $F0 gives ink
    // on the left. The literal result checks the pixel order without the pixels() helper.
    ASSERT_TRUE(bench.rom().be8(0x001000, 0xF0));
    colours(0x0C, 0x0D);
    m68k_regs.a[6] = 0x001000;
    m68k_regs.d[3] = 0;
    m68k_regs.d[0] = 0x0040;
    ASSERT_TRUE(bench.call(0x00820C));
    EXPECT_EQ(vram32(0x0040), 0xCCCCDDDDu);
}

TEST_F(TextPrint, UploadFontPutsGlyphCAtTile607PlusC)
{
    colours(1, 0);
    bench.ram8(0xFFCD35, 0x00);
    ASSERT_TRUE(bench.call(0x0081FE));
    for (uint32_t code : {0u, 1u, 0x14u, 168u})
        expect_tile(*this, 0x607 + code, code, 1, 0);
    // $D600 is tile $6B0, just after the last glyph: $607 + 169.
    EXPECT_EQ(vram32(0xD600), 0u) << "nothing past the font";
    // 169 glyphs of eight one-byte rows are 1352 bytes.
    EXPECT_EQ(m68k_regs.a[6], SMALL_FONT + 1352);
    EXPECT_EQ(m68k_regs.d[3] & 0xFFFF, 0xFFFFu);
    EXPECT_EQ(bench.peek8(0xFFCDA0), 1);
}

} // namespace
