// The scene graphics set-up (with the system's decompressors fed by independently packed
// streams) and the unit conversion screen driven on the bench: what reaches VRAM, the colour
// buffer, the animation set, the objects and the routines it calls.
#include <random>

#include "game/drawing/drawing_test_support.h"
#include "game/system/system_routines.h"
#include "game/testing/encoders.h"

namespace {

using namespace drawing_test;

constexpr uint32_t UNIT_TYPES = 0x02B1F2;

struct Frame {
    int8_t x;
    uint8_t w, h;
};

struct Scene : DrawingBench {
    std::vector<uint32_t> rows;    // the set's patterns, 8 rows a tile
    std::vector<uint16_t> names;   // the set's name words, frame after frame
    std::vector<Frame> frames = {{0, 2, 1}, {-24, 5, 6}, {8, 1, 2}, {-8, 3, 3}};
    std::vector<uint16_t> colours; // ten colour words
    static constexpr uint16_t SET = 3;

    void SetUp() override
    {
        ASSERT_TRUE(bench.use({register_drawing_routines, register_system_routines}));
        m68k_write16(0xC00004, 0x8F02);
        std::mt19937 rng(1102);
        for (int i = 0; i < 24 * 8; ++i)
            rows.push_back(static_cast<uint32_t>(rng()));
        for (const Frame& f : frames)
            for (int i = 0; i < f.w * f.h; ++i)
                names.push_back(static_cast<uint16_t>(rng() % 24));
        for (int i = 0; i < 10; ++i)
            colours.push_back(static_cast<uint16_t>(rng() & 0x0EEE));
        std::vector<uint8_t> art, map;
        std::string error;
        ASSERT_TRUE(encode_art(rows, {}, &art, &error)) << error;
        ASSERT_TRUE(encode_tilemap(names, {}, &map, &error)) << error;
        ASSERT_TRUE(bench.rom().bytes(0x0A0000, art));
        ASSERT_TRUE(bench.rom().bytes(0x0A8000, map));
        std::vector<uint16_t> masks; // the tile-map decoder's mask table in the image
        for (int j = 1; j <= 16; ++j)
            masks.push_back(static_cast<uint16_t>((1u << j) - 1));
        ASSERT_TRUE(bench.rom().words(0x005D8A, masks));
        std::vector<uint8_t> records;
        for (const Frame& f : frames)
            records.insert(records.end(), {static_cast<uint8_t>(f.x), f.w, f.h});
        ASSERT_TRUE(bench.rom().bytes(0x0A9000, records));
        ASSERT_TRUE(bench.rom().be32(0x092B74 + 4 * SET, 0x0A0000));
        ASSERT_TRUE(bench.rom().be32(0x0F14B0 + 4 * SET, 0x0A8000));
        ASSERT_TRUE(bench.rom().be32(0x0F0F6C + 4 * SET, 0x0A9000));
        ASSERT_TRUE(bench.rom().words(0x085800 + 20 * SET, colours));
        // Pictures 10-13: frames 0-3 of the set.
        for (uint8_t f = 0; f < 4; ++f)
            ASSERT_TRUE(bench.rom().bytes(0x0890F4 + 4 * (10 + f), {0, SET, f, 0}));
        for (uint16_t t = 0; t < 4; ++t)
            ASSERT_TRUE(bench.rom().be16(UNIT_TYPES + 34 * t + 20, static_cast<uint16_t>(10 + t)));
    }
    // The name word of tile (row, column) of frame f.
    uint16_t name(unsigned f, unsigned row, unsigned col) const
    {
        unsigned first = 0;
        for (unsigned k = 0; k < f; ++k)
            first += frames[k].w * frames[k].h;
        return names[first + row * frames[f].w + col];
    }
    // At scale 1 the sprite patterns are the frame's tiles column by column over its height.
    void expect_patterns(unsigned f, uint32_t vram)
    {
        const Frame& fr = frames[f];
        for (unsigned k = 0; k < fr.w * fr.h; ++k) {
            unsigned t = name(f, k % fr.h, k / fr.h);
            for (unsigned r = 0; r < 8; ++r)
                ASSERT_EQ(vram32(vram + 32 * k + 4 * r), rows[8 * t + r]) << "frame " << f << " tile " << k;
        }
    }
    void scene(uint32_t entry, uint16_t type)
    {
        m68k_regs.a[0] = UNIT_TYPES + 34u * type;
        ASSERT_TRUE(bench.call_keeping(entry, {"d0-d7/a0-a6", "", {}}));
        EXPECT_EQ(m68k_regs.a[0], 0xFFD100u);
    }
};

TEST_F(Scene, ResetThenOneFrame)
{
    bench.ram16(0xFFCD18, 0x1234);
    bench.ram8(0xFFCDC7, 9);
    bench.ram8(0xFFCDA0, 1);
    scene(0x00F3E8, 1); // frame 1: 5 x 6 tiles at x offset -24
    expect_patterns(1, 0x61C0);
    EXPECT_EQ(bench.peek16(0xFFCD18), 30);
    EXPECT_EQ(bench.peek8(0xFFCDC7), 4);
    EXPECT_EQ(bench.peek32(0xFFCDC8), 0xFFE181u);
    EXPECT_EQ(bench.peek8(0xFFE180), 0);
    // Four pieces: 4 x 4, 4 x 2, 1 x 4 and 1 x 2 tiles, the first row 48 pixels up, x from -24.
    const uint8_t pieces[20] = {0xD0, 0x1F, 0, 0, 0xE8, 0xF0, 0x1D, 0, 16, 0xE8, 0xD0, 0x13, 0, 24, 0x08, 0xF0, 0x01, 0, 28, 0x08};
    for (uint32_t i = 0; i < 20; ++i)
        EXPECT_EQ(bench.peek8(0xFFE000 + i), pieces[i]) << i;
    EXPECT_EQ(bench.peek16(0xFF0364), 0x0EEE);
    for (unsigned i = 0; i < 10; ++i)
        EXPECT_EQ(bench.peek16(0xFF0366 + 2 * i), colours[i]);
    const std::pair<uint32_t, uint16_t> words[] = {{0xFFD10A, 0xE30E}, {0xFFD106, 0x8000}, {0xFFD104, 0}, {0xFFD110, 208}, {0xFFD114, 200}};
    for (auto [a, v] : words)
        EXPECT_EQ(bench.peek16(a), v) << std::hex << a;
    EXPECT_EQ(bench.peek8(0xFFD108), 9);
    EXPECT_EQ(bench.peek8(0xFFCDA0), 0) << "the display-ready byte is left clear";
    // The block copy ran through the data port up to the block's end: 30 tiles of 16 words.
    EXPECT_EQ(bench.log().vdp_data_words().size(), 30u * 16);
}

TEST_F(Scene, FramesAppendWithoutAReset)
{
    scene(0x00F3E8, 0); // frame 0: 2 x 1, nothing skipped
    expect_patterns(0, 0x61C0);
    bench.ram16(0xFFD104, 7);
    scene(0x00F3F8, 3); // frame 3: 3 x 3 at x offset -8
    expect_patterns(3, 0x61C0 + 32 * 2);
    EXPECT_EQ(bench.peek8(0xFFE181), 1);
    EXPECT_EQ(bench.peek8(0xFFE000 + 5), 0xE8); // y = -8 x 3
    EXPECT_EQ(bench.peek8(0xFFE000 + 6), 0x0A); // 3 x 3 cells, the frame's last piece
    EXPECT_EQ(bench.peek16(0xFFE000 + 7), 2);
    EXPECT_EQ(bench.peek8(0xFFE000 + 9), 0xF8); // x = -8
    EXPECT_EQ(bench.peek16(0xFFCD18), 2 + 9);
    EXPECT_EQ(bench.peek16(0xFFD104), 0) << "the object shows frame 0 again";
    scene(0x00F3F8, 2); // frame 2: 1 x 2
    expect_patterns(2, 0x61C0 + 32 * 11);
    EXPECT_EQ(bench.peek8(0xFFE182), 2);
}

TEST_F(Scene, Layout)
{
    EXPECT_EQ(layout_of(bench, 0x00F3E8, 0x00F3F8, {[] { m68k_regs.a[0] = UNIT_TYPES + 34 * 1; }}), "");
    // What follows the set-up is not named; its code runs to $00F532.
    EXPECT_EQ(layout_of(bench, 0x00F3F8, 0x00F532, {[] { m68k_regs.a[0] = UNIT_TYPES; }, [] { m68k_regs.a[0] = UNIT_TYPES + 34 * 1; }}), "");
}

} // namespace
