// The whole-map bitmap against a model of its pixels written from the description: cell
// addressing with the odd rows' half-cell shift, the fog switch, unit marks and name blocks.
#include <algorithm>
#include <random>

#include "game/drawing/drawing_test_support.h"
#include "game/map_view/map_view_routines.h"
#include "game/title/title_routines.h"

namespace {

using namespace drawing_test;

// Both tables hold 6 bytes a picture. Four unit pictures take 24 bytes, so they end at $013994,
// where SetUp puts one of its palette tables.
constexpr uint32_t CELL_PICTURES = 0x0C7C26, UNIT_PICTURES = 0x01397C;

// Keeps the map, the terrain values and the pictures as plain vectors beside the copies in guest
// memory. A test runs a routine, builds the expected Image from the vectors and compares it with
// VRAM, so a change to a vector must also be written to the guest.
struct Bitmap : DrawingBench {
    std::vector<uint8_t> cells, terrain; // MapCells; terrain value of a cell byte
    std::vector<uint8_t> pictures, unit_pictures;
    // The real terrain lookup reads the rows in the image: each code gives its terrain value in
    // every ground condition (written over the rows a set-up put there).
    void terrain_rows()
    {
        // Filling the whole row with one pair makes the lookup's answer depend on the cell code
        // alone, so the model needs no ground condition.
        for (unsigned code = 0; code < 69; ++code) {
            TerrainRow row;
            row.fill({7, terrain[code]});
            std::vector<uint8_t> bytes = terrain_row_bytes(row);
            std::copy(bytes.begin(), bytes.end(), rom_image + TERRAIN_ROW_TABLE + 12 * code);
        }
    }
    // Replaces the base SetUp without calling it, which is why the auto-increment is set again
    // here. The title and map view routines are registered too, because the bitmap code calls
    // outside the drawing set. The vectors must be filled before terrain_rows() and the ROM copies
    // use them.
    void SetUp() override
    {
        ASSERT_TRUE(bench.use({register_drawing_routines, register_title_routines, register_map_view_routines}));
        m68k_write16(0xC00004, 0x8F02);
        std::mt19937 rng(1104);
        // Random values stop at 11, leaving 12 and 13 for tests that assign those two special
        // pictures themselves.
        for (int i = 0; i < 69; ++i)
            terrain.push_back(static_cast<uint8_t>(rng() % 12));
        for (int i = 0; i < 12 * 6; ++i)
            pictures.push_back(static_cast<uint8_t>(rng()));
        // terrain value 12: a picture with known nibbles; 13: an empty picture
        pictures.insert(pictures.end(), {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0, 0, 0, 0, 0, 0});
        // One picture per pair of armies: the routine halves the army number, so armies 0-7 need
        // four.
        for (int i = 0; i < 4 * 6; ++i)
            unit_pictures.push_back(static_cast<uint8_t>(rng()));
        ASSERT_TRUE(bench.rom().bytes(CELL_PICTURES, pictures));
        ASSERT_TRUE(bench.rom().bytes(UNIT_PICTURES, unit_pictures));
        // The first byte is the byte offset in the colour buffer and bytes 2-3 are the first
        // colour. The table at $0C7E78 gives offset $18 and colour $0A78, so the loaded word shows
        // which table was used.
        for (uint32_t table : {0x0C7E78u, 0x0C7E9Au, 0x013994u})
            ASSERT_TRUE(bench.rom().bytes(table, {static_cast<uint8_t>(table & 0x1E), 1, 0x0A, static_cast<uint8_t>(table), 0x0E, 0xEE}));
        for (int i = 0; i < 4096; ++i) {
            cells.push_back(static_cast<uint8_t>(rng() % 69));
            bench.ram8(0xFFA000 + i, cells.back());
        }
        terrain_rows();
        // stand-in: the frame step is a frame, counted
        bench.record_calls(0x01405A);
        // The plot loop passes over a slot whose first byte is $FE or more, so a test sees marks
        // only for units it places.
        for (int i = 0; i < 256; ++i)
            bench.ram8(0xFFB000 + 24 * i, 0xFF); // every unit slot free
    }

    // The 264 x 192 picture of a bitmap: pixel (x, y) -> colour.
    using Image = std::vector<uint8_t>;
    // 64 rows of 3 pixels make 192. 64 columns of 4 make 256, and the odd rows' shift of 2 reaches
    // 258, so a 33rd strip of 8 pixels is needed and the width is 264.
    static Image blank() { return Image(264 * 192, 0); }
    // The picture is stored by halves: bytes 0-2 are the left two pixels of the three rows, bytes
    // 3-5 the right two.
    static void put_cell(Image& img, unsigned n, unsigned m, const uint8_t* pic)
    {
        // Row 1, column 63 gives x = 252 + 2 = 254 and y = 3.
        unsigned x = 4 * m + 2 * (n % 2), y = 3 * n;
        for (unsigned r = 0; r < 3; ++r) {
            img[(y + r) * 264 + x] = pic[r] >> 4;
            img[(y + r) * 264 + x + 1] = pic[r] & 15;
            img[(y + r) * 264 + x + 2] = pic[3 + r] >> 4;
            img[(y + r) * 264 + x + 3] = pic[3 + r] & 15;
        }
    }
    // Pixel (x, y) of the bitmap whose first pattern lies at VRAM `base`.
    unsigned pixel(uint32_t base, unsigned x, unsigned y) const
    {
        // Patterns run down a strip before moving right: 24 patterns of 32 bytes make 768 bytes a
        // strip, and a pixel row is 4 bytes. With base $0020, pixel (9, 2) is in the long at $0020
        // + 768 + 8 = $0328, shifted right by 24.
        uint32_t a = (base + 768 * (x / 8) + 4 * y) & 0xFFFF;
        return vram32(a) >> (28 - 4 * (x % 8)) & 15;
    }
    ::testing::AssertionResult matches(uint32_t base, const Image& want) const
    {
        // Pixels that no cell covers are compared too, such as x = 0 and 1 on odd map rows, so
        // stray writes there also fail.
        for (unsigned y = 0; y < 192; ++y)
            for (unsigned x = 0; x < 264; ++x)
                if (pixel(base, x, y) != want[y * 264 + x])
                    return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is " << pixel(base, x, y)
                                                         << ", not " << int(want[y * 264 + x]);
        return ::testing::AssertionSuccess();
    }
    // `to` is exclusive. The address is set once and then relies on auto-increment 2, which moves
    // 4 bytes for each long written.
    void fill_vram(uint32_t from, uint32_t to, uint32_t v)
    {
        vram_write_at(from);
        for (uint32_t a = from; a < to; a += 4)
            m68k_write32(0xC00000, v);
    }
    // A1 is the overlay block's place; the routine adds $1000 itself, so the terrain block lands
    // at $FF9082. `first` is the first name word, and its tile number also fixes where the
    // patterns are cleared and drawn.
    void setup(uint16_t first)
    {
        m68k_regs.a[1] = 0xFF8082;
        m68k_regs.d[2] = first;
        ASSERT_TRUE(bench.call_keeping(0x01342C, {"d0-d4/d6-d7/a0-a1/a5-a6", "", {}}));
    }
};

TEST_F(Bitmap, CellsLandAtTheirPixelsWithTheOddRowsShifted)
{
    // A non-zero fill shows both that the routine clears its own patterns and that it leaves the
    // longs on either side alone.
    fill_vram(0, 0x10000, 0x5A5A5A5A);
    setup(0xC001);
    Image want = blank();
    for (unsigned n = 0; n < 64; ++n)
        for (unsigned m = 0; m < 64; ++m)
            put_cell(want, n, m, &pictures[6 * terrain[cells[64 * n + m]]]);
    EXPECT_TRUE(matches(0x0020, want));
    EXPECT_EQ(vram32(0x0000), 0x5A5A5A5Au) << "pattern 0 is not the bitmap's";
    // $C001 shifted left 5 as a word is $0020. Clearing $3180 words takes $6300 bytes, so $6320 is
    // the first long past the terrain bitmap.
    EXPECT_EQ(vram32(0x6320), 0x5A5A5A5Au) << "nothing reaches the overlay with the fog switch off";
    EXPECT_EQ(bench.peek16(0xFFCD04), 0xC001);
    EXPECT_EQ(bench.calls(0x01405A), 1);
    EXPECT_EQ(bench.peek8(0xFFCDA0), 1);
    EXPECT_EQ(bench.vdp_reg(15), 2);
    // The terrain name block in PlaneBuffer B: word (i, j) = first + 24 i + j.
    for (unsigned j = 0; j < 24; ++j)
        for (unsigned i = 0; i < 33; ++i)
            ASSERT_EQ(bench.peek16(0xFF9082 + 128 * j + 2 * i), 0xC001 + 24 * i + j) << i << "," << j;
    // A name row is 64 words wide and the block fills 33, so the next word must stay untouched.
    EXPECT_EQ(bench.peek16(0xFF9082 + 2 * 33), 0);
    // The terrain palette went to the colour buffer.
    EXPECT_EQ(bench.peek16(0xFF0300 + (0x0C7E78 & 0x1E)), 0x0A78);
}

TEST_F(Bitmap, ColumnSixtyThreeOfAnOddRowReachesStripThirtyTwo)
{
    const uint8_t* pic = &pictures[6 * 12];
    bench.ram8(0xFFA000 + 64 * 1 + 63, 68);
    // Remaps code 68 for the whole map, and terrain_rows() must run again before setup() for the
    // guest to see it.
    terrain[68] = 12;
    terrain_rows();
    setup(0xC001);
    for (unsigned r = 0; r < 3; ++r) {
        // The cell starts at x = 254, so its left half ends strip 31 and its right half starts
        // strip 32, 768 bytes further on. The top row reads 1, 2 and then 7, 8.
        EXPECT_EQ(pixel(0x0020, 254, 3 + r), unsigned(pic[r] >> 4));
        EXPECT_EQ(pixel(0x0020, 255, 3 + r), unsigned(pic[r] & 15));
        EXPECT_EQ(pixel(0x0020, 256, 3 + r), unsigned(pic[3 + r] >> 4));
        EXPECT_EQ(pixel(0x0020, 257, 3 + r), unsigned(pic[3 + r] & 15));
    }
}

TEST_F(Bitmap, FogSwitchSendsHiddenCellsToTheOverlay)
{
    std::mt19937 rng(5);
    std::vector<bool> hidden(4096);
    for (int i = 0; i < 4096; ++i) {
        hidden[i] = rng() % 4 == 0;
        // A zero flag byte means hidden; the routine then adds $6300 to the cell's address, which
        // moves it from the bitmap at $0020 to the one at $6320.
        bench.ram8(0xFF7000 + i, hidden[i] ? 0x00 : 0xFF);
    }
    bench.ram8(0xFFCDA5, 1);
    // Setup clears only the terrain patterns, and cells are merged into what VRAM already holds,
    // so the overlay area has to be zero beforehand.
    fill_vram(0x0020, 0xC620, 0);
    setup(0xC001);
    Image terrain_image = blank(), overlay = blank();
    // Each cell goes into exactly one image, so the two comparisons also catch a cell drawn in
    // both bitmaps.
    for (unsigned n = 0; n < 64; ++n)
        for (unsigned m = 0; m < 64; ++m)
            put_cell(hidden[64 * n + m] ? overlay : terrain_image, n, m, &pictures[6 * terrain[cells[64 * n + m]]]);
    EXPECT_TRUE(matches(0x0020, terrain_image));
    EXPECT_TRUE(matches(0x6320, overlay));
}

TEST_F(Bitmap, OtherFirstWordsClearAndDrawOtherPatterns)
{
    fill_vram(0, 0x10000, 0x5A5A5A5A);
    // Drawing empty pictures leaves zeros, so the cleared range can still be checked after the
    // cells are drawn.
    terrain.assign(69, 13); // every cell empty
    terrain_rows();
    // Tile $81 times 32 is $1020, and $6300 bytes further is $7320.
    setup(0xC081);
    for (uint32_t a = 0x1020; a < 0x7320; a += 4)
        ASSERT_EQ(vram32(a), 0u) << a;
    EXPECT_EQ(vram32(0x101C), 0x5A5A5A5Au);
    EXPECT_EQ(vram32(0x7320), 0x5A5A5A5Au);
}

TEST_F(Bitmap, NameTableClearsBothBitmapsAndWritesTheOverlayBlock)
{
    fill_vram(0, 0x10000, 0x5A5A5A5A);
    m68k_regs.a[1] = 0xFF8082;
    ASSERT_TRUE(bench.call_keeping(0x0133D0, {"d2-d4/d6-d7/a0-a1/a5-a6", "", {}}));
    // $6300 words are $C600 bytes, covering both bitmaps of 33 x 24 patterns from $0020 up to
    // $C620.
    for (uint32_t a = 0x0020; a < 0xC620; a += 4)
        ASSERT_EQ(vram32(a), 0u) << a;
    EXPECT_EQ(vram32(0x001C), 0x5A5A5A5Au);
    EXPECT_EQ(vram32(0xC620), 0x5A5A5A5Au);
    for (unsigned j = 0; j < 24; ++j)
        for (unsigned i = 0; i < 33; ++i)
            ASSERT_EQ(bench.peek16(0xFF8082 + 128 * j + 2 * i), 0xE319 + 24 * i + j) << i << "," << j;
    EXPECT_EQ(m68k_regs.a[5], 0xC00000u);
    EXPECT_EQ(bench.peek8(0xFFCDA0), 1);
    EXPECT_EQ(bench.peek16(0xFF0300 + (0x0C7E9A & 0x1E)), 0x0A9A);
}

TEST_F(Bitmap, UnitsGetTheirArmyPairsPicture)
{
    struct Unit {
        uint8_t row, column, army;
        bool hidden;
    };
    // The list covers both map corners, a row 1 unit whose mark crosses into strip 32, even and
    // odd rows, both armies of a pair and one hidden unit.
    const Unit units[] = {{0, 0, 0, false}, {1, 63, 1, false}, {10, 20, 2, false}, {11, 21, 3, false},
                          {63, 62, 7, false}, {30, 30, 4, true}, {40, 41, 6, false}};
    for (size_t i = 0; i < std::size(units); ++i) {
        uint32_t u = 0xFFB000 + 24 * static_cast<uint32_t>(i + 3);
        bench.ram8(u + 0, units[i].row);
        bench.ram8(u + 1, units[i].column);
        bench.ram8(u + 15, units[i].army);
        // $7F sets every bit except 7, showing that bit 7 alone hides a unit.
        bench.ram8(u + 16, units[i].hidden ? 0x80 : 0x7F);
    }
    // $FE is the lowest first byte that counts as free; the other unused slots hold $FF.
    bench.ram8(0xFFB000 + 24 * 1, 0xFE); // free slots
    bench.ram8(0xFFB000 + 24 * 1 + 1, 5);
    // The routine draws marks but clears nothing, so the overlay must start at zero.
    fill_vram(0x6320, 0xC620, 0);
    ASSERT_TRUE(bench.call_keeping(0x013518, {"d0-d1/d3-d4/d6-d7/a0/a5-a6", "", {}}));
    Image want = blank();
    for (const Unit& u : units)
        if (!u.hidden)
            put_cell(want, u.row, u.column, &unit_pictures[6 * (u.army / 2)]);
    EXPECT_TRUE(matches(0x6320, want));
    EXPECT_EQ(bench.peek8(0xFFCDA0), 1);
}

TEST_F(Bitmap, PlotKeepsTheNeighboursOfASharedLong)
{
    const uint8_t pic[6] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
    ASSERT_TRUE(bench.rom().bytes(0x040000, {pic, pic + 6}));
    for (uint16_t byte = 0; byte < 4; ++byte) {
        fill_vram(0x2000, 0x2400, 0xA5C3E1F7);
        m68k_regs.d[0] = 0x2000 + 12;
        m68k_regs.d[3] = byte;
        m68k_regs.a[0] = 0x040000;
        ASSERT_TRUE(bench.call_keeping(0x0135D8, {"d0/d4/d6-d7/a0/a5-a6", "", {}}));
        // D0 ends on the last row of the right half. Within one long that is 8 bytes on; for byte
        // 3 it is 8 + 760 + 8 = 776, as the right half lies in the next strip.
        EXPECT_EQ(m68k_regs.d[0], 0x2000u + 12 + (byte < 3 ? 8 : 776));
        EXPECT_EQ(m68k_regs.a[0], 0x040006u);
        for (unsigned r = 0; r < 3; ++r) {
            uint32_t left = vram32(0x2000 + 12 + 4 * r), right = vram32(0x2000 + 12 + 4 * r + (byte == 3 ? 768 : 0));
            // For byte 1 the shifts are 16 and 8, so the top row $A5C3E1F7 becomes $A51278F7. Byte
            // 3 needs its own right shift of 24, because that half is byte 0 of another long.
            unsigned ls = 24 - 8 * byte, rs = byte == 3 ? 24 : 16 - 8 * byte;
            if (byte < 3) {
                uint32_t keep = ~(0xFFu << ls) & ~(0xFFu << rs);
                EXPECT_EQ(left, (0xA5C3E1F7 & keep) | uint32_t(pic[r]) << ls | uint32_t(pic[3 + r]) << rs) << byte;
            } else {
                EXPECT_EQ(left, (0xA5C3E1F7 & ~0xFFu) | pic[r]);
                EXPECT_EQ(right, (0xA5C3E1F7 & 0x00FFFFFF) | uint32_t(pic[3 + r]) << 24);
            }
        }
        // The longs just above and just below the three rows must keep the fill.
        EXPECT_EQ(vram32(0x2000 + 8), 0xA5C3E1F7u);
        EXPECT_EQ(vram32(0x2000 + 24), 0xA5C3E1F7u);
    }
}

TEST_F(Bitmap, Layout)
{
    ASSERT_TRUE(bench.count_calls(0x008284));
    auto cell = [this](uint8_t fog, uint8_t flag, uint16_t byte) {
        return [this, fog, flag, byte] {
            bench.ram8(0xFFCDA5, fog);
            bench.ram8(0xFF7000 + 64 * 2 + 3, flag);
            m68k_regs.d[0] = 0x0020;
            m68k_regs.d[1] = 3;
            m68k_regs.d[2] = 2;
            m68k_regs.d[3] = byte;
        };
    };
    // The three runs take each branch: fog off, fog on with a shown cell, and fog on with a hidden
    // one. Byte 3 takes the step to the next strip, the others the step back.
    EXPECT_EQ(layout_of(bench, 0x01359A, 0x0136FA, {cell(0, 0, 0), cell(1, 0xFF, 3), cell(1, 0, 1)}), "");
    EXPECT_EQ(layout_of(bench, 0x0133D0, 0x01342C, {[] { m68k_regs.a[1] = 0xFF8082; }}), "");
    // Slot 0 is drawn on an odd row, slot 1 is skipped as hidden, slot 2 is drawn, and the
    // remaining slots are skipped as free.
    bench.ram8(0xFFB000, 3);
    bench.ram8(0xFFB000 + 24, 4);
    bench.ram8(0xFFB000 + 24 + 16, 0x80);
    bench.ram8(0xFFB000 + 48, 5);
    EXPECT_EQ(layout_of(bench, 0x013518, 0x01359A, {nullptr}), "");
    // The range also spans bitmap_view_draw_cells, which setup calls, so one run covers both
    // routines.
    EXPECT_EQ(layout_of(bench, 0x01342C, 0x013518, {[] {
                            m68k_regs.a[1] = 0xFF8082;
                            m68k_regs.d[2] = 0xC001;
                        }}),
              "");
}

} // namespace

namespace {

// The routines whose exits the tests above do not already check: only the registers they name
// change and the stack comes back.
TEST_F(Bitmap, ExitContractsOfTheInnerRoutines)
{
    // `changes` lists the registers a routine may alter. `inputs` is empty where no registers need
    // preparing.
    struct Case {
        const char* name;
        uint32_t address;
        const char* changes;
        std::function<void()> inputs;
    };
    auto cell = [] {
        m68k_regs.d[0] = 0x0020;
        m68k_regs.d[1] = 5;
        m68k_regs.d[2] = 9;
        m68k_regs.d[3] = 1;
    };
    auto strip = [] {
        m68k_regs.a[0] = 0xC00000;
        // Sets the VRAM write address to $DC20: $1C20 from the high word and $C000 from the low
        // bits.
        m68k_write32(0xC00004, 0x5C200003);
    };
    // One set of inputs serves the three nested upload routines; their lists of changed registers
    // get shorter from strip to sprite to column.
    auto upload_inner = [this] {
        ram_words(0xFFE202, {1, 2, 3, 4});
        m68k_regs.a[1] = 0xFFF000;
        m68k_regs.a[6] = 0xC00000;
        m68k_regs.a[3] = m68k_regs.a[4] = m68k_regs.a[5] = 0xFFE202;
        m68k_regs.d[0] = 4;
        m68k_regs.d[1] = m68k_regs.d[2] = 0;
        m68k_regs.d[3] = m68k_regs.d[4] = 1;
        vram_write_at(0x0420);
    };
    // stand-ins: each inner routine's own contract is checked, not its callees'
    bench.record_calls(0x008284);
    // The overview builder and the art decoder are only recorded, so setup_map_overview_sprite
    // runs without map or art data.
    bench.record_calls(0x0138C0);
    bench.record_calls(0x005B1E);
    const Case cases[] = {
        {"bitmap_view_draw_cells", 0x0134AC, "d0-d4/d6-d7/a0/a5-a6", nullptr},
        {"bitmap_view_draw_cell", 0x01359A, "d4/d6-d7/a0/a5-a6", cell},
        {"write_strip_scroll_even", 0x013870, "d6", strip},
        {"write_strip_scroll_odd", 0x013880, "d6", strip},
        {"write_strip_scroll_even_shifted", 0x013890, "d6", strip},
        {"write_strip_scroll_odd_shifted", 0x0138A0, "d6", strip},
        {"write_panel_strip_scroll", 0x0138AE, "d6", strip},
        {"upload_pattern_strip", 0x013F22, "d5-d7/a3-a5", upload_inner},
        {"upload_pattern_sprite", 0x013F3A, "d5-d7/a4-a5", upload_inner},
        {"upload_pattern_column", 0x013F52, "d6-d7/a5", upload_inner},
        {"setup_map_overview_sprite", 0x0136FA, "d0-d7/a0-a6", nullptr},
    };
    // The cases share one bench, so registers are loaded just before each call and memory left by
    // earlier cases remains.
    for (const Case& c : cases) {
        if (c.inputs)
            c.inputs();
        EXPECT_TRUE(bench.call_keeping(c.address, {c.changes, "", {}})) << c.name;
    }
}

} // namespace
