// The status panel as plane-buffer words: the army, funds and date, the cursor cell's
// coordinates, terrain and site bar, the unit under the cursor, the compact line of a
// computer turn; and the bars in half-cell steps.
#include "game/map_screen/map_screen_test_support.h"
#include "game/unit_actions/unit_actions_routines.h"

namespace {

using namespace map_screen_test;

// The text printers add each character byte to this word, so label byte 0x41 is expected in the
// plane as 0x141.
constexpr uint16_t BASE = 0x0100; // base tile word of tile-word text
// The word a number leaves in place of a leading zero: month 6 in its two-cell field reads BL,
// digit(6).
constexpr uint16_t BL = BASE + 0x14;
constexpr uint16_t digit(int n) { return static_cast<uint16_t>(BASE + n); }

// Fixture that gives each label, name and value its own bytes, so an expected plane word shows
// which source it came from. Tests set RAM, call a routine by its address and compare plane A
// cells; the strength and kind printers only record their arguments.
struct Panel : ScreenBench {
    // Taken at the moment of the call, because the panel changes the ink to 0x0C as soon as the
    // strength printer returns.
    struct DigitCall {
        uint32_t value;
        uint16_t tile_word;
        uint8_t ink;
    };
    std::vector<DigitCall> digits;
    std::vector<uint32_t> kinds;
    int ticks = 0;
    void SetUp() override
    {
        ScreenBench::SetUp();
        // The real site look-up of the cursor cell: no other cell of the map is a site, so the
        // cursor cell, when it is one, has the first site byte.
        ASSERT_TRUE(bench.use({register_system_routines, register_title_routines, register_map_view_routines,
                               register_drawing_routines, register_map_loop_routines, register_unit_actions_routines,
                               register_map_screen_routines}));
        // stand-in: the frame step is a frame, counted
        bench.stand_in(FRAME_TICK, [this] { ticks += 1; });
        // The digit and kind printers stay stand-ins: the panel is checked for what it hands them.
        bench.stand_in(0x00C968, [this] { digits.push_back({d(1), bench.peek16(TEXT_TILE_WORD), bench.peek8(GLYPH_INK)}); });
        bench.stand_in(0x010AF2, [this] { kinds.push_back(d(0)); });
        bench.ram16(TEXT_BASE_WORD, BASE);
        // Labels start with their character count minus one: {1, 0x41, 0x42} prints two cells, {0,
        // 0x45} prints one.
        ASSERT_TRUE(bench.rom().bytes(LABEL_COLUMN, {1, 0x41, 0x42}));
        ASSERT_TRUE(bench.rom().bytes(LABEL_ROW, {1, 0x43, 0x44}));
        ASSERT_TRUE(bench.rom().bytes(LABEL_FUNDS, {0, 0x45}));
        ASSERT_TRUE(bench.rom().bytes(LABEL_STRENGTH, {0, 0x46}));
        ASSERT_TRUE(bench.rom().bytes(LABEL_EXPERIENCE, {2, 0x47, 0x48, 0x49}));
        ASSERT_TRUE(bench.rom().bytes(LABEL_TERRAIN_VALUE, {0, 0x4A}));
        ASSERT_TRUE(bench.rom().bytes(LABEL_SITE, {2, 0x4B, 0x4C, 0x4D}));
        ASSERT_TRUE(bench.rom().bytes(DATE_SEPARATOR, {0, 0x4E}));
        // Eight characters without a count byte, the form the fixed-width name printer takes, as
        // for army, terrain and type names.
        ASSERT_TRUE(bench.rom().bytes(EDIT_MODE_NAME, {0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67}));
        // Terrain code 3: class 2 in ground condition 0; class 2's name and value.
        ASSERT_TRUE(bench.rom().bytes(TERRAIN_PAIRS + 12 * 3, {1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2}));
        // Names are eight bytes apiece and indexed by class, so class 2 starts at byte 16.
        ASSERT_TRUE(bench.rom().bytes(TERRAIN_NAMES + 16, {0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77}));
        // Class 0, the name expected for a map code that has no terrain pair.
        ASSERT_TRUE(bench.rom().bytes(TERRAIN_NAMES, {0x78, 0x78, 0x78, 0x78, 0x78, 0x78, 0x78, 0x78}));
        // One byte per class: class 0 has 9 and class 2 has 7.
        ASSERT_TRUE(bench.rom().bytes(TERRAIN_VALUES, {9, 0, 7}));
        std::vector<uint8_t> type(34, 0);
        // The panel passes the type record's own address to the name printer, so the name must be
        // its first eight bytes.
        for (uint8_t i = 0; i < 8; ++i)
            type[i] = static_cast<uint8_t>(0x30 + i);
        type[unit_type::KIND] = 12;
        ASSERT_TRUE(bench.rom().bytes(unit_type_record(4), type));
        current_army(1);
        bench.ram32(army_record(1) + army::FUNDS, 1234);
        for (unsigned i = 0; i < 8; ++i)
            bench.ram8(army_record(1) + army::NAME + i, static_cast<uint8_t>(0x50 + i));
        bench.ram8(DATE_YEAR, 41);
        bench.ram8(DATE_MONTH, 6);
        bench.ram8(DATE_DAY, 15);
        view(10, 20, 3, 4); // cursor cell: column 13, row 24
        // Map rows are 64 cells apart, so row 24, column 13 is offset 1549.
        bench.ram8(MAP_CELLS + 24 * 64 + 13, 3);
        // With 0xFF in each record's first byte no unit is found under the cursor until
        // unit_on_cursor fills one.
        for (unsigned i = 0; i < UNIT_COUNT; ++i)
            bench.ram8(unit_record(i), 0xFF);
        // A marker the panel does not draw, so cells that must stay untouched can be told from
        // blanked ones.
        for (unsigned r = 24; r < 30; ++r)
            for (unsigned c = 0; c < 40; ++c)
                bench.ram16(cell(PLANE_A, r, c), 0x7777);
    }
    // Rewrites record 9 on each call, so a later call replaces the earlier unit. The position is
    // fixed to the cursor cell chosen in SetUp; hidden sets bit 7 of the flags, the sign bit the
    // panel tests.
    void unit_on_cursor(uint8_t status, uint8_t experience, uint8_t army_number, bool hidden = false)
    {
        uint32_t u = unit_record(9);
        bench.ram8(u + unit::ROW, 24);
        bench.ram8(u + unit::COLUMN, 13);
        bench.ram16(u + unit::TYPE, 4);
        bench.ram8(u + unit::STATUS, status);
        bench.ram8(u + unit::EXPERIENCE, experience);
        bench.ram8(u + unit::ARMY, army_number);
        bench.ram8(u + unit::FLAGS, hidden ? 0x80 : 0);
    }
    std::vector<uint16_t> row(unsigned r, unsigned from, unsigned n) const
    {
        std::vector<uint16_t> out;
        for (unsigned i = 0; i < n; ++i)
            out.push_back(plane_a(r, from + i));
        return out;
    }
    // The expected 13 cells: full cells, then perhaps one half cell of word + 1, then zeros. Full
    // plus half must not exceed 13, since the resize would cut off the excess.
    static std::vector<uint16_t> bar(unsigned full, bool half, uint16_t word)
    {
        std::vector<uint16_t> out(full, word);
        if (half)
            out.push_back(static_cast<uint16_t>(word + 1));
        out.resize(13, 0);
        return out;
    }
};

TEST_F(Panel, FullPanelLines)
{
    unit_on_cursor(0x07, 45, 5);
    ASSERT_TRUE(bench.call(0x009A52));
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(bench.peek32(MENU_WINDOW_POSITION), 0x0000FFFFu);
    using V = std::vector<uint16_t>;
    EXPECT_EQ(row(25, 2, 9), (V{0x141, 0x142, digit(1), digit(3), 0x7777, 0x143, 0x144, digit(2), digit(4)}));
    EXPECT_EQ(row(25, 12, 8), (V{0x150, 0x151, 0x152, 0x153, 0x154, 0x155, 0x156, 0x157}));
    // The six-place funds end at column 28; column 29 keeps the marker because the date printer
    // first steps over one cell.
    EXPECT_EQ(row(25, 22, 16), (V{0x145, BL, BL, digit(1), digit(2), digit(3), digit(4), 0x7777, digit(4), digit(1),
                                  0x14E, BL, digit(6), 0x14E, digit(1), digit(5)}));
    // Terrain name, value and label; the site bar of a cell that is not a site (8, 50).
    EXPECT_EQ(row(27, 21, 8), (V{0x170, 0x171, 0x172, 0x173, 0x174, 0x175, 0x176, 0x177}));
    EXPECT_EQ(row(27, 30, 3), (V{BL, digit(7), 0x14A}));
    EXPECT_EQ(row(28, 22, 3), (V{0x14B, 0x14C, 0x14D}));
    EXPECT_EQ(row(28, 25, 13), bar(2, true, 0x801B));
    // The unit: type name, strength, kind code, experience bar 45 / 10 = 4 half cells.
    EXPECT_EQ(row(27, 2, 8), (V{0x130, 0x131, 0x132, 0x133, 0x134, 0x135, 0x136, 0x137}));
    ASSERT_EQ(digits.size(), 1u);
    EXPECT_EQ(digits[0].value, 7u);
    EXPECT_EQ(digits[0].tile_word, 0xE0DF);
    EXPECT_EQ(digits[0].ink, 0x0B);
    EXPECT_EQ(bench.peek8(GLYPH_INK), 0x0C);
    EXPECT_EQ(kinds, (std::vector<uint32_t>{12}));
    EXPECT_EQ(row(28, 3, 3), (V{0x147, 0x148, 0x149}));
    // Army 5 belongs to pair 2, and 2 shifted left by 13 plus 0x8019 gives 0xC019.
    EXPECT_EQ(row(28, 6, 13), bar(2, false, 0xC019));
}

// Experience is divided by ten, rounding down, into half cells: 19 gives 1 and 250 gives 25, which
// fills all 13 cells. Even a byte of 255 gives 25, so the bar cannot overrun.
TEST_F(Panel, ExperienceBarsAndTheirPaletteLines)
{
    struct Case {
        uint8_t experience, army;
        unsigned full;
        bool half;
        uint16_t word;
    } cases[] = {
        {0, 0, 0, false, 0x8019},  {9, 1, 0, false, 0x8019},  {10, 2, 0, true, 0xA019}, {19, 3, 0, true, 0xA019},
        {20, 4, 1, false, 0xC019}, {240, 6, 12, false, 0xE019}, {250, 7, 12, true, 0xE019},
    };
    // The same cells are redrawn for each case, so the zero words past the bar also show that an
    // earlier bar is erased.
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.experience));
        unit_on_cursor(0x05, c.experience, c.army);
        ASSERT_TRUE(bench.call(0x009A52));
        EXPECT_EQ(row(28, 6, 13), bar(c.full, c.half, c.word));
    }
}

TEST_F(Panel, UnitAreaBlankWithoutAUnitToShow)
{
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        if (k == 1)
            unit_on_cursor(0x05, 0, 0, true); // hidden
        // This call also clears the hidden flag, so only the status byte can keep the unit off the
        // panel.
        if (k == 2)
            unit_on_cursor(0x15, 0, 0); // aboard another unit
        ASSERT_TRUE(bench.call(0x009A52));
        for (unsigned r = 27; r <= 28; ++r)
            EXPECT_EQ(row(r, 2, 17), std::vector<uint16_t>(17, PANEL_BLANK));
        // Columns 1 and 19 border the blanked area, which spans columns 2 to 18.
        EXPECT_EQ(plane_a(27, 1), 0x7777);
        EXPECT_EQ(plane_a(27, 19), 0x7777);
        EXPECT_EQ(plane_a(27, 21), 0x170);
        EXPECT_EQ(row(28, 25, 13), bar(2, true, 0x801B));
        EXPECT_TRUE(digits.empty());
    }
}

TEST_F(Panel, StrengthTilesMoveWithDisplayFlagTwoAndEditModeName)
{
    unit_on_cursor(0x02, 0, 0);
    // Only the value 1 selects the compact line; 2 keeps the full panel and changes just the
    // strength's tile word.
    bench.ram8(CPU_TURN_DISPLAY, 2);
    bench.ram8(EDIT_MODE, 1);
    ASSERT_TRUE(bench.call(0x009A52));
    ASSERT_EQ(digits.size(), 1u);
    EXPECT_EQ(digits[0].tile_word, 0xE032);
    EXPECT_EQ(digits[0].value, 2u);
    EXPECT_EQ(row(25, 12, 8), (std::vector<uint16_t>{0x160, 0x161, 0x162, 0x163, 0x164, 0x165, 0x166, 0x167}));
    EXPECT_EQ(plane_a(25, 28), digit(4)); // still the current army's funds
}

TEST_F(Panel, CompactLineOfAComputerTurn)
{
    bench.ram8(CPU_TURN_DISPLAY, 1);
    ASSERT_TRUE(bench.call(0x009A52));
    EXPECT_EQ(ticks, 1);
    using V = std::vector<uint16_t>;
    EXPECT_EQ(row(28, 3, 8), (V{0x150, 0x151, 0x152, 0x153, 0x154, 0x155, 0x156, 0x157}));
    // The gaps come from address steps: 6 bytes skip three cells after the name, and 4 bytes plus
    // the date printer's own 2 skip three after the funds.
    EXPECT_EQ(row(28, 11, 21), (V{0x7777, 0x7777, 0x7777, 0x145, BL, BL, digit(1), digit(2), digit(3), digit(4), 0x7777,
                                  0x7777, 0x7777, digit(4), digit(1), 0x14E, BL, digit(6), 0x14E, digit(1), digit(5)}));
    for (unsigned r : {24u, 25u, 26u, 27u, 29u})
        EXPECT_EQ(row(r, 0, 40), V(40, 0x7777)) << r;
    // The window position is written before the display flag is tested, so both layouts set it.
    EXPECT_EQ(bench.peek32(MENU_WINDOW_POSITION), 0x0000FFFFu);
}

// Zero still prints one digit. A seventh digit lands in the cell left of the six-place field, over
// the label, and stays visible because the label is printed before the number.
TEST_F(Panel, FundsAtTheFieldsEdges)
{
    bench.ram32(army_record(1) + army::FUNDS, 0);
    ASSERT_TRUE(bench.call(0x009A52));
    EXPECT_EQ(row(25, 22, 7), (std::vector<uint16_t>{0x145, BL, BL, BL, BL, BL, digit(0)}));
    bench.ram32(army_record(1) + army::FUNDS, 1000000);
    ASSERT_TRUE(bench.call(0x009A52));
    EXPECT_EQ(row(25, 22, 7), (std::vector<uint16_t>{digit(1), digit(0), digit(0), digit(0), digit(0), digit(0), digit(0)}));
}

// Only the entry's low nibble picks the colour: 8 gives 0x801B, any other n gives 0x8019 plus n
// shifted left by 12, kept to 16 bits. Thus 9 makes 0x11019, stored as 0x1019, and 0x18 looks like
// 8. With entry 0 the value 77 is ignored.
TEST_F(Panel, SiteBarColoursAndLengths)
{
    // The site table's entry for the cell's code (0: no site, drawn as class 8 with 50).
    struct Case {
        uint8_t entry, value;
        unsigned full;
        bool half;
        uint16_t word;
    } cases[] = {
        {0, 77, 2, true, 0x801B},    {8, 50, 2, true, 0x801B},      {0x18, 100, 5, false, 0x801B},
        {0x10, 100, 5, false, 0x8019}, {3, 9, 0, false, 0xB019},    {7, 240, 12, false, 0xF019},
        {9, 250, 12, true, 0x1019},  {0x0F, 10, 0, true, 0x7019},
    };
    uint8_t code = 90; // a code of its own for each case
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        code += 1;
        bench.ram8(MAP_CELLS + 24 * 64 + 13, code);
        ASSERT_TRUE(bench.rom().terrain_site(code, c.entry));
        bench.ram8(SITE_VALUES, c.value);
        ASSERT_TRUE(bench.call(0x009C14));
        EXPECT_EQ(row(28, 25, 13), bar(c.full, c.half, c.word));
    }
}

TEST_F(Panel, CellLineOfAnUncoveredCodeAndSmallCoordinates)
{
    view(2, 3, 1, 2); // column 3, row 5
    bench.ram8(MAP_CELLS + 5 * 64 + 3, 70); // no terrain pair: class 0
    ASSERT_TRUE(bench.call(0x009C14));
    // Single-digit coordinates keep their two-cell field, with a blank in the tens place.
    EXPECT_EQ(row(25, 4, 2), (std::vector<uint16_t>{BL, digit(3)}));
    EXPECT_EQ(row(25, 9, 2), (std::vector<uint16_t>{BL, digit(5)}));
    EXPECT_EQ(row(27, 21, 8), std::vector<uint16_t>(8, 0x178));
    EXPECT_EQ(row(27, 30, 3), (std::vector<uint16_t>{BL, digit(9), 0x14A}));
}

// Each cell is two bytes and holds two half cells, so the value with bit 0 cleared is also the
// byte offset past the full cells. 25 is the longest bar that fits: 12 full cells and a half leave
// no empty cells to fill.
TEST_F(Panel, BarsCoverThirteenCells)
{
    struct Case {
        uint16_t v;
        unsigned full;
        bool half;
    } cases[] = {{0, 0, false}, {1, 0, true}, {2, 1, false}, {5, 2, true}, {10, 5, false}, {24, 12, false}, {25, 12, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        for (unsigned i = 0; i < 16; ++i)
            bench.ram16(cell(PLANE_A, 10, i), 0x7777);
        m68k_regs.a[1] = cell(PLANE_A, 10, 1);
        m68k_regs.d[0] = 0x8019;
        // The high word is filled to show that the length is taken from the low word alone.
        m68k_regs.d[1] = 0xABCD0000u | c.v;
        ASSERT_TRUE(bench.call(0x00A1D0));
        EXPECT_EQ(row(10, 1, 13), bar(c.full, c.half, 0x8019));
        EXPECT_EQ(plane_a(10, 0), 0x7777);
        EXPECT_EQ(plane_a(10, 14), 0x7777);
        // A half cell leaves D0 one higher, so a caller cannot reuse the tile word after an odd
        // length.
        EXPECT_EQ(d(0) & 0xFFFF, c.half ? 0x801Au : 0x8019u);
    }
}

// The class must survive the name printing, because the cell line uses D0 afterwards to index the
// terrain values.
TEST_F(Panel, TerrainNameOfACellReturnsItsClass)
{
    m68k_regs.d[1] = 0xC0 | 13; // only the low 6 bits count
    m68k_regs.d[2] = 0x40 | 24;
    m68k_regs.a[1] = cell(PLANE_A, 2, 0);
    ASSERT_TRUE(bench.call(0x009CAE));
    EXPECT_EQ(d(0) & 0xFFFF, 2u);
    EXPECT_EQ(row(2, 0, 8), (std::vector<uint16_t>{0x170, 0x171, 0x172, 0x173, 0x174, 0x175, 0x176, 0x177}));
    // Both pointers end just past the eight characters: A1 eight cells on, A0 at 16 + 8 bytes into
    // the names.
    EXPECT_EQ(m68k_regs.a[1], cell(PLANE_A, 2, 8));
    EXPECT_EQ(m68k_regs.a[0], TERRAIN_NAMES + 24);
}

} // namespace
