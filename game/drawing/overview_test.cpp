// The map overview sprite: its picture against a model of the map's pixels, the tiles in sprite
// order in VRAM, the marker and frame graphics, the animation frame and the two objects.
#include <random>

#include "game/drawing/drawing_test_support.h"
#include "game/map_view/map_view_routines.h"

namespace {

using namespace drawing_test;

struct Overview : DrawingBench {
    std::vector<uint8_t> cells, terrain, colours;
    std::vector<uint32_t> art_sources;
    void SetUp() override
    {
        DrawingBench::SetUp();
        ASSERT_TRUE(bench.use({register_drawing_routines, register_map_view_routines}));
        std::mt19937 rng(1105);
        for (int i = 0; i < 69; ++i)
            terrain.push_back(static_cast<uint8_t>(1 + rng() % 40));
        for (int i = 0; i < 100; ++i)
            colours.push_back(static_cast<uint8_t>(rng() % 16));
        ASSERT_TRUE(bench.rom().bytes(0x013918, colours));
        ASSERT_TRUE(bench.rom().pattern(0x03848E, 128, [](uint32_t i) { return static_cast<uint8_t>(i * 3 + 1); }));
        for (int i = 0; i < 4096; ++i) {
            // every cell byte, those of 69 and above included
            cells.push_back(static_cast<uint8_t>(rng()));
            bench.ram8(0xFFA000 + i, cells.back());
        }
        // The real terrain lookup: each code's row gives its terrain value in every ground condition.
        for (unsigned code = 0; code < 69; ++code) {
            TerrainRow row;
            row.fill({7, terrain[code]});
            ASSERT_TRUE(bench.rom().terrain_row(code, row));
        }
        // stand-in: the art decoder notes its sources (the art is the player's data)
        bench.stand_in(0x005B1E, [this] { art_sources.push_back(m68k_regs.a[0]); });
    }
    unsigned colour(unsigned x, unsigned y) const
    {
        uint8_t b = cells[64 * y + x];
        return colours[b < 69 ? terrain[b] : 0];
    }
};

TEST_F(Overview, PictureHasOnePixelPerCellWithoutTheHalfCellShift)
{
    ASSERT_TRUE(bench.call_keeping(0x0138C0, {"d0-d1/d6-d7/a2-a4", "", {}}));
    for (unsigned p = 0; p < 64; ++p)
        for (unsigned y = 0; y < 8; ++y) {
            uint32_t want = 0;
            for (unsigned x = 0; x < 8; ++x)
                want = want << 4 | colour(8 * (p % 8) + x, 8 * (p / 8) + y);
            ASSERT_EQ(bench.peek32(0xFFF000 + 32 * p + 4 * y), want) << "pattern " << p << " row " << y;
        }
    EXPECT_EQ(m68k_regs.a[2] & 0xFFFFFF, 0xFFB000u);
    EXPECT_EQ(m68k_regs.a[3] & 0xFFFFFF, 0xFFF800u);
    EXPECT_EQ(m68k_regs.a[4], 0x013918u);
}

TEST_F(Overview, SetUpLoadsTheGraphicsTheFrameAndTheObjects)
{
    ASSERT_TRUE(bench.call(0x0136FA));
    for (uint32_t i = 0; i < 128; ++i)
        ASSERT_EQ(bench.vram(0x03A0 + i), static_cast<uint8_t>(i * 3 + 1)) << i;
    // VRAM tile k holds the overview pattern named k-th in sprite order: strips of four pattern
    // columns, blocks of four pattern rows, column by column.
    unsigned k = 0;
    for (unsigned s = 0; s < 2; ++s)
        for (unsigned b = 0; b < 2; ++b)
            for (unsigned c = 4 * s; c < 4 * s + 4; ++c)
                for (unsigned r = 4 * b; r < 4 * b + 4; ++r, ++k)
                    for (unsigned y = 0; y < 8; ++y) {
                        uint32_t want = 0;
                        for (unsigned x = 0; x < 8; ++x)
                            want = want << 4 | colour(8 * c + x, 8 * r + y);
                        ASSERT_EQ(vram32(0x0420 + 32 * k + 4 * y), want) << "tile " << k;
                    }
    ASSERT_EQ(art_sources, std::vector<uint32_t>{0x0C7B24});
    std::vector<PortWord> control = bench.log().vdp_control_words();
    ASSERT_EQ(control.size(), 6u);
    EXPECT_EQ(control[2].value, 0x4C20);
    EXPECT_EQ(control[3].value, 0x0000);
    EXPECT_EQ(bench.peek16(0xFFE200), 0x0808);
    for (uint16_t i = 0; i < 64; ++i)
        ASSERT_EQ(bench.peek16(0xFFE202 + 2 * i), i);
    // Frame 0: four pieces of 4 x 4 tiles.
    const uint8_t pieces[20] = {0, 0x1F, 0, 0, 0, 32, 0x1F, 0, 16, 0, 0, 0x1F, 0, 32, 32, 32, 0x0F, 0, 48, 32};
    for (uint32_t i = 0; i < 20; ++i)
        EXPECT_EQ(bench.peek8(0xFFE000 + i), pieces[i]) << i;
    EXPECT_EQ(bench.peek8(0xFFE180), 0);
    EXPECT_EQ(bench.peek8(0xFFCDC7), 4);
    struct Field {
        uint32_t address;
        unsigned size;
        uint32_t value;
    };
    const Field fields[] = {{0xFFD14A, 2, 0x8021}, {0xFFD146, 2, 0x8000}, {0xFFD144, 2, 0}, {0xFFD148, 1, 1},
                            {0xFFD150, 2, 368},    {0xFFD154, 2, 144},    {0xFFD18A, 2, 0xA061}, {0xFFD186, 2, 0},
                            {0xFFD184, 2, 3},      {0xFFD188, 1, 1},      {0xFFD190, 2, 360},    {0xFFD194, 2, 136}};
    for (const Field& f : fields)
        EXPECT_EQ(f.size == 1 ? bench.peek8(f.address) : bench.peek16(f.address), f.value) << std::hex << f.address;
    EXPECT_EQ(bench.peek8(0xFFCDA0), 1);
}

TEST_F(Overview, Layout)
{
    EXPECT_EQ(layout_of(bench, 0x0138C0, 0x013918, {nullptr}), "");
    ASSERT_TRUE(bench.count_calls(0x0138C0));
    ASSERT_TRUE(bench.count_calls(0x013EEA));
    ASSERT_TRUE(bench.count_calls(0x013E38));
    EXPECT_EQ(layout_of(bench, 0x0136FA, 0x0137C6, {nullptr}), "");
}

} // namespace
