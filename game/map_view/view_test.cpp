// The map view: terrain words and brightness in the plane buffers, neighbour-dependent
// graphics, the full redraw of a window and the exposed edges of one-cell scrolls; the unit
// layer in tile slots, plane A and sprite objects; the scroll updates of the unit layer.
#include <random>

#include "game/map_view/map_view_test_support.h"

namespace {

using namespace map_view_test;

constexpr uint32_t GROUND_TABLE = 0x060000;

struct View : MapBench {
    void SetUp() override
    {
        MapBench::SetUp();
        std::vector<uint32_t> grounds(6, GROUND_TABLE);
        ASSERT_TRUE(bench.rom().longs(GROUND_GRAPHICS, grounds));
        // Codes 0-9: plain graphic n; code 20: neighbour-dependent graphic 1; code 21: graphic 2.
        ASSERT_TRUE(bench.rom().pattern(GROUND_TABLE, 128, [](uint32_t c) { return c < 10 ? c : c == 20 ? 0x81 : c == 21 ? 0x82 : 0; }));
        // Plain graphic n: words 16n + k.
        ASSERT_TRUE(bench.rom().pattern(PLAIN_GRAPHICS, 12 * 10, [](uint32_t i) { return i % 2 ? (i / 12) * 16 + (i % 12) / 2 : 0; }));
        // Neighbour-dependent graphic g, variant v: words $4000 + 64g + v, k in the low bits of the high byte.
        ASSERT_TRUE(bench.rom().pattern(NEIGHBOUR_GRAPHICS + 768, 768 * 2, [](uint32_t i) {
            uint32_t g = 1 + i / 768, v = (i % 768) / 12, k = (i % 12) / 2;
            return i % 2 ? (g * 64 + v) & 0xFF : 0x40 + k * 2 + ((g * 64 + v) >> 8);
        }));
        std::vector<uint32_t> masks(70, 0x00000001);
        masks[4] = 0x00000004;
        masks[5] = 0x00000002;
        masks[20] = 0x80FF0004;
        masks[21] = 0xB0FF0008;
        ASSERT_TRUE(bench.rom().longs(CLASS_MASKS, masks));
        ASSERT_TRUE(bench.rom().words(NEIGHBOURS_ODD, {static_cast<uint16_t>(-64), static_cast<uint16_t>(-63), static_cast<uint16_t>(-1), 1, 64, 65}));
        ASSERT_TRUE(bench.rom().words(NEIGHBOURS_EVEN, {static_cast<uint16_t>(-65), static_cast<uint16_t>(-64), static_cast<uint16_t>(-1), 1, 63, 64}));
    }
    // Plane words of cell (row, column), tile column k, upper or lower half.
    static uint32_t plane_word(uint32_t base, int row, int column, int k, bool lower)
    {
        return base + 256 * static_cast<uint32_t>(row % 12) + static_cast<uint32_t>((6 * column + 2 * k) & 0x7F) + (lower ? 128 : 0);
    }
    void draw_cell(int row, int column, uint8_t flag, uint32_t parity)
    {
        bench.ram8(CELL_FLAGS + 64 * static_cast<uint32_t>(row) + static_cast<uint32_t>(column), flag);
        m68k_regs.a[3] = MAP_CELLS + 64 * static_cast<uint32_t>(row) + static_cast<uint32_t>(column);
        m68k_regs.a[0] = CELL_FLAGS + 64 * static_cast<uint32_t>(row) + static_cast<uint32_t>(column);
        m68k_regs.d[1] = parity;
        m68k_regs.d[2] = 0x2222;
        ASSERT_TRUE(bench.call_keeping(0x012EDA, {"d0/d3-d7/a1-a2/a4-a6", "", {}}));
    }
    std::array<uint16_t, 6> plane_a(int row, int column) const
    {
        std::array<uint16_t, 6> w{};
        for (int k = 0; k < 3; ++k) {
            w[static_cast<size_t>(2 * k)] = bench.peek16(plane_word(PLANE_A, row, column, k, false));
            w[static_cast<size_t>(2 * k + 1)] = bench.peek16(plane_word(PLANE_A, row, column, k, true));
        }
        return w;
    }
    std::array<uint16_t, 6> plane_b(int row, int column) const
    {
        std::array<uint16_t, 6> w{};
        for (int k = 0; k < 3; ++k) {
            w[static_cast<size_t>(k)] = bench.peek16(plane_word(PLANE_B, row, column, k, false));
            w[static_cast<size_t>(3 + k)] = bench.peek16(plane_word(PLANE_B, row, column, k, true));
        }
        return w;
    }
    static std::array<uint16_t, 6> run(uint16_t first)
    {
        return {first, uint16_t(first + 1), uint16_t(first + 2), uint16_t(first + 3), uint16_t(first + 4), uint16_t(first + 5)};
    }
};

TEST_F(View, PlainCellWordsAndBrightness)
{
    cell(4, 21, 3);
    struct Case { uint8_t colours, flag; std::array<uint16_t, 6> a; };
    const Case cases[] = {
        {1, 0xFF, {0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000}},
        {1, 0x40, {0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000}},
        {1, 0x00, {0, 0, 0, 0, 0, 0}},
        {1, 0xBF, {0, 0, 0, 0, 0, 0}},
        {0, 0xFF, run(0x83C8)},
        {0, 0x00, run(0x03C8)},
    };
    for (const Case& c : cases) {
        bench.ram8(ARMY_COLOUR_SETTING, c.colours);
        draw_cell(4, 21, c.flag, 0);
        EXPECT_EQ(plane_b(4, 21), run(0x0030)) << "terrain words of graphic 3, row by row";
        EXPECT_EQ(plane_a(4, 21), c.a) << int(c.colours) << "/" << int(c.flag);
    }
    // Column 21 wraps within the ring: tile columns 63, 0 and 1.
    EXPECT_EQ(bench.peek16(PLANE_B + 256 * 4 + 126), 0x0030);
    EXPECT_EQ(bench.peek16(PLANE_B + 256 * 4 + 0), 0x0031);
    EXPECT_EQ(bench.peek16(PLANE_B + 256 * 4 + 2), 0x0032);
}

// Each ground condition takes its own graphic table: table g gives code 3 graphic g + 2.
TEST_F(View, TheGroundConditionChoosesTheGraphicTable)
{
    constexpr uint32_t TABLES = 0x061000;
    for (uint32_t g = 0; g < 6; ++g) {
        ASSERT_TRUE(bench.rom().pattern(TABLES + 0x100 * g, 128, [g](uint32_t c) { return c == 3 ? g + 2 : 0; }));
        uint32_t table = TABLES + 0x100 * g, at = GROUND_GRAPHICS + 4 * g;
        for (uint32_t k = 0; k < 4; ++k)
            rom_image[at + k] = static_cast<uint8_t>(table >> (24 - 8 * k)); // over the one table of the set-up
    }
    cell(4, 21, 3);
    for (uint8_t g = 0; g < 6; ++g) {
        bench.ram8(GROUND_CONDITION, g);
        draw_cell(4, 21, 0xFF, 0);
        EXPECT_EQ(plane_b(4, 21), run(static_cast<uint16_t>(16 * (g + 2)))) << int(g);
    }
}

TEST_F(View, NeighbourDependentCells)
{
    fill_map(0); // neighbours of class mask 1: share nothing with the cell
    cell(5, 10, 20);
    bench.ram8(ARMY_COLOUR_SETTING, 1);
    draw_cell(5, 10, 0xFF, 1);
    EXPECT_EQ(plane_a(5, 10), run(0xA5BF)) << "variant 0, whatever the colour setting";
    EXPECT_EQ(plane_b(5, 10)[0], 0x4000 + 64 + 63) << "neighbour mask 63 (offset 756)";
    EXPECT_EQ(plane_b(5, 10)[5], 0x4A00 + 64 + 63);
    // The odd table's first neighbour (-64) shares a bit with $00080002: variant 2.
    cell(4, 10, 5);
    bench.ram8(ARMY_COLOUR_SETTING, 0);
    draw_cell(5, 10, 0xFF, 1);
    EXPECT_EQ(plane_a(5, 10), run(0xA5CB));
    // All six share a class bit with the cell: neighbour mask 0.
    for (int d : {-64, -63, -1, 1, 64, 65})
        bench.ram8(MAP_CELLS + 5 * 64 + 10 + static_cast<uint32_t>(d), 4);
    draw_cell(5, 10, 0x00, 1);
    EXPECT_EQ(plane_b(5, 10)[0], 0x4000 + 64);
    EXPECT_EQ(plane_a(5, 10), run(0x25BF));
    // The neighbour mask bits: table order, the first neighbour owns bit 5.
    fill_map(4);
    cell(5, 10, 20);
    cell(4, 10, 0); // the odd table's first entry
    cell(6, 11, 0); // its last
    m68k_regs.a[3] = MAP_CELLS + 5 * 64 + 10;
    m68k_regs.a[4] = CLASS_MASKS;
    m68k_regs.d[0] = 0x80800004;
    m68k_regs.d[1] = 1;
    ASSERT_TRUE(bench.call_keeping(0x01307A, {"d4-d7/a5", "", {}}));
    EXPECT_EQ(m68k_regs.d[6] & 0xFFFF, 0x21u);
    m68k_regs.d[1] = 0; // the even table: (4,10) is its second entry
    ASSERT_TRUE(bench.call(0x01307A));
    EXPECT_EQ(m68k_regs.d[6] & 0xFFFF, 0x10u);
    // b0 = $B0: test mask $00060300, bank $25E3 and $12 more.
    fill_map(0);
    cell(5, 10, 21);
    draw_cell(5, 10, 0xFF, 1);
    EXPECT_EQ(plane_a(5, 10), run(0xA5E3 + 0x12));
}

TEST_F(View, OverlayVariantOfTheFirstThreeNeighbours)
{
    struct Case { int shares; uint32_t variant; };
    for (const Case& c : {Case{-1, 0}, Case{0, 2}, Case{1, 1}, Case{2, 0}, Case{3, 0}}) {
        fill_map(0);
        const int even[6] = {-65, -64, -1, 1, 63, 64};
        if (c.shares >= 0)
            bench.ram8(MAP_CELLS + 20 * 64 + 20 + static_cast<uint32_t>(even[c.shares]), 5);
        m68k_regs.a[3] = MAP_CELLS + 20 * 64 + 20;
        m68k_regs.a[4] = CLASS_MASKS;
        m68k_regs.d[0] = 0x00080002;
        m68k_regs.d[1] = 0;
        ASSERT_TRUE(bench.call_keeping(0x0130AC, {"d4-d5/d7/a5", "", {}}));
        EXPECT_EQ(m68k_regs.d[7] & 0xFFFF, c.variant) << c.shares;
    }
}

TEST_F(View, RedrawOfAWindow)
{
    std::mt19937 rng(7);
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c)
            cell(r, c, static_cast<uint8_t>((r * 3 + c) % 10));
    for (int i = 0; i < 4096; ++i)
        bench.ram8(CELL_FLAGS + static_cast<uint32_t>(i), (rng() & 1) ? 0x40 : 0x00);
    bench.ram8(ARMY_COLOUR_SETTING, 1);
    bench.ram8(ORIGIN_COLUMN, 5);
    bench.ram8(ORIGIN_ROW, 11);
    bench.ram8(CPU_TURN_DISPLAY, 1);
    bench.ram8(DISPLAY_READY, 0x77);
    ASSERT_TRUE(bench.call(0x012DC0));
    EXPECT_EQ(bench.peek8(DISPLAY_READY), 0x77) << "no redraw while a computer army plays unseen";
    EXPECT_EQ(bench.peek8(VIEW_UPDATE), 0);
    bench.ram8(CPU_TURN_DISPLAY, 0);
    ASSERT_TRUE(bench.count_calls(0x01293E));
    ASSERT_TRUE(bench.call(0x012DC0));
    EXPECT_EQ(bench.calls(0x01293E), 1);
    EXPECT_EQ(bench.peek8(DISPLAY_READY), 1);
    EXPECT_EQ(bench.peek8(VIEW_UPDATE) & 1, 1);
    for (int r = 11; r < 21; ++r)
        for (int c = 4; c < 18; ++c) {
            int code = (r * 3 + c) % 10;
            ASSERT_EQ(plane_b(r, c), run(static_cast<uint16_t>(16 * code))) << r << "," << c;
            uint16_t bright = (bench.peek8(CELL_FLAGS + 64 * static_cast<uint32_t>(r) + static_cast<uint32_t>(c)) & 0x40) ? 0x8000 : 0;
            ASSERT_EQ(plane_a(r, c)[3], bright) << r << "," << c;
        }
}

TEST_F(View, ExposedEdgesOfOneCellScrolls)
{
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c)
            cell(r, c, static_cast<uint8_t>((r + 2 * c) % 10));
    bench.ram8(ARMY_COLOUR_SETTING, 1);
    bench.ram8(ORIGIN_COLUMN, 20);
    bench.ram8(ORIGIN_ROW, 15);
    struct Case { uint32_t routine; int row0, column0, drow, dcolumn, cells; };
    const Case cases[] = {
        {0x012E14, 15, 19, 0, 1, 14}, {0x012E44, 25, 19, 0, 1, 14}, {0x012E78, 15, 19, 1, 0, 10}, {0x012EA8, 15, 33, 1, 0, 10},
    };
    for (const Case& c : cases) {
        bench.ram_fill(PLANE_B, 0x1000, 0);
        m68k_regs.d[1] = 0xABCDEF00;
        ASSERT_TRUE(bench.call(c.routine));
        int written = 0;
        for (int i = 0; i < 0x1000; i += 2)
            written += bench.peek16(PLANE_B + static_cast<uint32_t>(i)) != 0;
        int r = c.row0, col = c.column0;
        int expected_nonzero = 0;
        for (int n = 0; n < c.cells; ++n, r += c.drow, col += c.dcolumn) {
            int code = (r + 2 * col) % 10;
            EXPECT_EQ(plane_b(r, col), run(static_cast<uint16_t>(16 * code))) << std::hex << c.routine << std::dec << " " << r << "," << col;
            expected_nonzero += code ? 6 : 5;
        }
        EXPECT_EQ(written, expected_nonzero) << std::hex << c.routine << ": only the edge is drawn";
    }
}

TEST_F(View, DrawingNeverReadsOutsideTheMap)
{
    fill_map(20); // neighbour-dependent everywhere
    bench.ram8(ORIGIN_COLUMN, 0);
    bench.ram8(ORIGIN_ROW, 0);
    // stand-in: the unit layer reads the unit records, which lie next to the map; its own tests check it
    bench.record_calls(0x01293E);
    bench.log().begin();
    ASSERT_TRUE(bench.call(0x012DC0));
    for (const Access& a : bench.log().entries()) {
        bool near_map = a.address >= 0xFF9F00 && a.address < 0xFFB100;
        if (!a.write() && a.size() == 1 && near_map && (a.address < MAP_CELLS || a.address >= MAP_CELLS + 0x1000))
            FAIL() << describe(a);
    }
}

// A cell on the map's corner, whose neighbours lie past the edge, is drawn with the same
// accesses at the same cycles as a cell inside: the wrap onto the map costs the guest nothing.
TEST_F(View, ACornerCellTakesTheTimeOfAnInnerOne)
{
    fill_map(20);
    bench.ram_fill(CELL_FLAGS, 4096, 0xFF);
    auto draw = [this](int row, int column) {
        m68k_regs.a[3] = MAP_CELLS + 64 * static_cast<uint32_t>(row) + static_cast<uint32_t>(column);
        m68k_regs.a[0] = CELL_FLAGS + 64 * static_cast<uint32_t>(row) + static_cast<uint32_t>(column);
        m68k_regs.d[1] = 0;
        bench.log().begin();
        EXPECT_TRUE(bench.call(0x012EDA));
        return bench.log().entries();
    };
    std::vector<Access> corner = draw(0, 0), inner = draw(20, 20);
    ASSERT_EQ(corner.size(), inner.size());
    for (size_t i = 0; i < corner.size(); ++i) {
        EXPECT_EQ(corner[i].cycle, inner[i].cycle) << i;
        EXPECT_EQ(corner[i].kind, inner[i].kind) << i;
        bool stack = corner[i].address >= 0xFFFC00; // the saved column part differs
        if (!corner[i].write() && !stack) {
            EXPECT_EQ(corner[i].value, inner[i].value) << i;
        }
    }
}

struct Units : View {
    void SetUp() override
    {
        View::SetUp();
        // Codes 0-7 are drawn into plane A, 8 and 9 as sprites.
        ASSERT_TRUE(bench.rom().pattern(TERRAIN_SPRITE_FLAGS, 70, [](uint32_t c) { return c == 8 || c == 9 ? 1 : 0; }));
        UnitType t;
        t.icon = 3;
        ASSERT_TRUE(bench.rom().unit_type(2, t));
        ASSERT_TRUE(bench.rom().words(UNIT_GRAPHIC_TILES + 12 * 3, {10, 11, 12, 13, 14, 15}));
        ASSERT_TRUE(bench.rom().pattern(UNIT_TILE_ART + 32 * 10, 32 * 6, [](uint32_t i) { return 0x11 * (i % 16); }));
        ASSERT_TRUE(bench.rom().pattern(OVERLAY_MASKS, 192 * 7, [](uint32_t i) { return (i / 192) % 2 ? 0x0F : 0xF0; }));
        ASSERT_TRUE(bench.rom().pattern(OVERLAY_PATTERNS, 192 * 7, [](uint32_t i) { return i / 192; }));
        bench.ram8(ORIGIN_COLUMN, 16);
        bench.ram8(ORIGIN_ROW, 11);
        fill_map(1);
    }
    static uint32_t slot_tile(int row, int column) { return 226 + 72 * static_cast<uint32_t>(row % 10) + 6 * static_cast<uint32_t>(column % 12); }
    uint32_t art(uint32_t i) const
    {
        uint32_t v = 0;
        for (int b = 0; b < 4; ++b)
            v = v << 8 | ((0x11 * ((i * 4 + static_cast<uint32_t>(b)) % 16)) & 0xFF);
        return v;
    }
};

TEST_F(Units, UnitsInView)
{
    unit(0, {.row = 11, .column = 16});                  // entry 0
    unit(1, {.row = 20, .column = 27});                  // entry 119
    unit(2, {.row = 21, .column = 27});                  // row offset 10: out
    unit(3, {.row = 11, .column = 28});                  // column offset 12: out
    unit(4, {.row = 10, .column = 20});                  // above the origin
    unit(5, {.row = 12, .column = 17, .status = 0x10});  // aboard
    unit(6, {.row = 12, .column = 18, .hidden = true});  // hidden by fog
    unit(7, {.row = 13, .column = 19});                  // the unit in hand
    unit(8, {.row = 11, .column = 16});                  // same cell as unit 0: the higher index stays
    unit(9, {.row = 21, .column = 16});                  // row offset 10, column offset 0: out
    bench.ram32(CURRENT_UNIT, ptr(unit_at(7)));
    // The 12 words past the list, where a row offset of 10 would fall, keep their content.
    bench.ram_fill(UNITS_IN_VIEW + 240, 24, 0x5A);
    for (uint8_t state : {0, 1, 2, 3, 4}) {
        bench.ram8(CURSOR_STATE, state);
        ASSERT_TRUE(bench.call_keeping(0x012D4A, {"d5-d7/a5-a6", "", {}}));
        for (uint32_t i = 0; i < 24; ++i)
            ASSERT_EQ(bench.peek8(UNITS_IN_VIEW + 240 + i), 0x5A) << "past the list, byte " << i;
        std::vector<uint16_t> want(120, 0);
        want[0] = 0x8008;
        want[119] = 0x8001;
        if (state != 2)
            want[12 * 2 + 3] = 0x8007;
        for (int e = 0; e < 120; ++e)
            ASSERT_EQ(bench.peek16(UNITS_IN_VIEW + 2 * static_cast<uint32_t>(e)), want[static_cast<size_t>(e)]) << "state " << int(state) << " entry " << e;
    }
    unit(8, {.row = 0xFF});
    unit(0, {.row = 11, .column = 16});
    ASSERT_TRUE(bench.call(0x012D4A));
    EXPECT_EQ(bench.peek16(UNITS_IN_VIEW), 0x8000) << "unit 0 is told from an empty entry by bit 15";
}

TEST_F(Units, PlaneUnitWithPattern)
{
    unit(10, {.row = 13, .column = 21, .type = 2, .status = 0x80, .army = 5});
    for (int k = 0; k < 3; ++k) {
        bench.ram16(plane_word(PLANE_A, 13, 21, k, false), k == 1 ? 0x8123 : 0x0123);
        bench.ram16(plane_word(PLANE_A, 13, 21, k, true), 0x8000);
    }
    bench.ram8(ARMY_COLOUR_SETTING, 0);
    m68k_regs.a[0] = unit_at(10);
    m68k_regs.a[2] = 0x00E0E0E0;
    ASSERT_TRUE(bench.call_keeping(0x012B3A, {"d0-d7/a0-a1/a3-a6", "", {}}));
    uint16_t w = static_cast<uint16_t>(slot_tile(13, 21) + 2 * 0x2000);
    EXPECT_EQ(plane_a(13, 21), (std::array<uint16_t, 6>{w, uint16_t(0x8000 | (w + 1)), uint16_t(0x8000 | (w + 2)), uint16_t(0x8000 | (w + 3)),
                                                          uint16_t(w + 4), uint16_t(0x8000 | (w + 5))}));
    // Pattern set 1 (finished its action): (art AND $0F..) OR $01..
    uint32_t vram = 32 * slot_tile(13, 21);
    for (uint32_t i = 0; i < 48; ++i)
        ASSERT_EQ(vram32(vram + 4 * i), (art(10 * 8 + i) & 0x0F0F0F0F) | 0x01010101) << i;
}

TEST_F(Units, PlainCopyAndSpriteUnits)
{
    ASSERT_TRUE(bench.call(0x01440C));
    cell(12, 19, 8); // a sprite-kind terrain
    unit(11, {.row = 12, .column = 19, .type = 2, .army = 3});
    bench.ram8(CELL_FLAGS + 12 * 64 + 19, 0x40);
    bench.ram8(ARMY_COLOUR_SETTING, 1);
    m68k_regs.a[0] = unit_at(11);
    ASSERT_TRUE(bench.call(0x012B3A));
    const uint32_t o = OBJECT_RECORDS + 5 * 64;
    EXPECT_EQ(bench.peek32(FREE_OBJECTS), o + 64);
    EXPECT_EQ(bench.peek16(o + O_X), 138 + 24 * 3) << "even map row";
    EXPECT_EQ(bench.peek16(o + O_Y), 136 + 16 * 1);
    EXPECT_EQ(bench.peek16(o + O_FRAME), 2);
    EXPECT_EQ(bench.peek16(o + O_SET), 0);
    EXPECT_EQ(bench.peek8(o + O_FLAGS), 0x81);
    EXPECT_EQ(bench.peek16(o + O_ATTR), 0x8000 | (slot_tile(12, 19) + 0x2000));
    uint32_t vram = 32 * slot_tile(12, 19);
    for (uint32_t i = 0; i < 48; ++i)
        ASSERT_EQ(vram32(vram + 4 * i), art(10 * 8 + i)) << "unchanged copy";
    // An odd row lies 12 pixels further right; no priority without bit 6.
    cell(13, 19, 9);
    unit(12, {.row = 13, .column = 19, .type = 2, .army = 0});
    m68k_regs.a[0] = unit_at(12);
    ASSERT_TRUE(bench.call(0x012B3A));
    EXPECT_EQ(bench.peek16(o + 64 + O_X), 138 + 24 * 3 + 12);
    EXPECT_EQ(bench.peek16(o + 64 + O_Y), 136 + 16 * 2);
    EXPECT_EQ(bench.peek16(o + 64 + O_ATTR), slot_tile(13, 19));
    // The window's last row and column: offsets 9 and 11 (x past 255).
    cell(20, 27, 8);
    unit(13, {.row = 20, .column = 27, .type = 2, .army = 0});
    m68k_regs.a[0] = unit_at(13);
    ASSERT_TRUE(bench.call(0x012B3A));
    EXPECT_EQ(bench.peek16(o + 128 + O_X), 138 + 24 * 11);
    EXPECT_EQ(bench.peek16(o + 128 + O_Y), 136 + 16 * 9);
}

TEST_F(Units, EmptyFreeListGivesNoSprite)
{
    bench.ram32(FREE_OBJECTS, 0);
    bench.ram32(0xFF0000 + O_LINK, 0x00ABCDEF);
    cell(12, 19, 8);
    unit(11, {.row = 12, .column = 19, .type = 2});
    m68k_regs.a[0] = unit_at(11);
    bench.log().begin();
    ASSERT_TRUE(bench.call(0x012B3A));
    EXPECT_EQ(bench.peek32(FREE_OBJECTS), 0u) << "the list is not followed past its end";
    for (const Access& a : bench.log().entries())
        if (a.address < 0x40)
            FAIL() << "followed the list past its end: " << describe(a);
}

TEST_F(Units, DrawViewUnitsTakesSpritesInEntryOrder)
{
    cell(11, 17, 8);
    cell(12, 16, 8);
    unit(30, {.row = 12, .column = 16, .type = 2});
    unit(31, {.row = 11, .column = 17, .type = 2});
    ASSERT_TRUE(bench.call(0x01293E));
    EXPECT_EQ(bench.peek16(OBJECT_RECORDS + 5 * 64 + O_Y), 136) << "entry 1 (unit 31) first";
    EXPECT_EQ(bench.peek16(OBJECT_RECORDS + 6 * 64 + O_Y), 152);
    EXPECT_EQ(bench.peek32(FREE_OBJECTS), OBJECT_RECORDS + 7 * 64);
}

TEST_F(Units, ScrollUpdatesDrawTheEnteringLineAndRestoreTheDeparted)
{
    // The view moved up: origin row 11 -> 10. Row 10 enters, row 20 leaves.
    bench.ram8(ORIGIN_ROW, 10);
    unit(40, {.row = 10, .column = 18, .type = 2, .army = 2});
    cell(20, 22, 8); // sprite-kind departed cell: left alone
    for (int c = 16; c < 28; ++c)
        for (int k = 0; k < 3; ++k) {
            bench.ram16(plane_word(PLANE_A, 20, c, k, false), c == 17 ? 0x8555 : 0x0555);
            bench.ram16(plane_word(PLANE_A, 20, c, k, true), 0x0555);
        }
    for (uint8_t colours : {0, 1}) {
        bench.ram8(ARMY_COLOUR_SETTING, colours);
        ASSERT_TRUE(bench.call(0x01296C));
        EXPECT_EQ(bench.peek8(DISPLAY_READY), 1);
        uint16_t w = static_cast<uint16_t>(slot_tile(10, 18) + 0x2000);
        EXPECT_EQ(plane_a(10, 18)[0] & 0x7FFF, w);
        for (int c = 16; c < 28; ++c) {
            std::array<uint16_t, 6> got = plane_a(20, c);
            if (c == 22) {
                EXPECT_EQ(got[0], 0x0555);
                continue;
            }
            uint16_t p = c == 17 ? 0x8000 : 0;
            std::array<uint16_t, 6> want = colours ? std::array<uint16_t, 6>{p, p, p, p, p, p} : run(static_cast<uint16_t>(p | 968));
            EXPECT_EQ(got, want) << "colours " << int(colours) << " column " << c;
        }
    }
}

TEST_F(Units, ScrollLinesVisitTheirCells)
{
    struct Case { uint32_t routine; uint8_t origin_column, origin_row; int cells; uint32_t first_entry, step; };
    const Case cases[] = {
        {0x01296C, 16, 11, 12, 0, 2}, {0x01299C, 16, 11, 12, 9 * 24, 2}, {0x0129CA, 16, 11, 10, 0, 24}, {0x0129FE, 16, 11, 10, 22, 24},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> cells;
        // stand-in: the cell's own redraw is noted; the cases check which cells the scroll visits
        bench.stand_in(0x012A30, [&] {
            cells.push_back((m68k_regs.a[2] & 0xFFFFFF) - UNITS_IN_VIEW);
            m68k_regs.a[2] += 2;
        });
        bench.ram8(ORIGIN_COLUMN, c.origin_column);
        bench.ram8(ORIGIN_ROW, c.origin_row);
        ASSERT_TRUE(bench.call(c.routine));
        ASSERT_EQ(cells.size(), static_cast<size_t>(c.cells)) << std::hex << c.routine;
        for (size_t i = 0; i < cells.size(); ++i)
            EXPECT_EQ(cells[i], c.first_entry + c.step * i) << std::hex << c.routine;
    }
}

} // namespace
