// The battle captions with the real text printers: the glyph tiles handed out in order from
// $661, the tile words and palette lines that reach the front plane image, the banner and the
// side colours, for an exchange and a strike.
#include <string>
#include <vector>

#include "game/battle/battle_test_support.h"

namespace {

using namespace battle_test;

constexpr uint32_t FONT = 0x03850E;
constexpr uint32_t EXCHANGE_CAPTIONS = 0x0EF1FA, STRIKE_CAPTIONS = 0x0EF21A;
constexpr uint32_t TERRAIN_NAMES = 0x02AE76;
constexpr uint16_t UNTOUCHED = 0x5A5A;
constexpr uint8_t BLANK = 0x14;

// A row of the small font: byte i of the font is i x 37 + 11.
uint8_t font_byte(uint32_t i) { return static_cast<uint8_t>(i * 37 + 11); }

// A glyph row in ink 1 on paper 0: bit 7 the leftmost pixel, the top nibble of the long.
uint32_t glyph_row(uint8_t bits)
{
    uint32_t row = 0;
    for (int k = 7; k >= 0; --k)
        row = row << 4 | ((bits >> k) & 1u);
    return row;
}

// One printed field: its first cell, the tile word of its first glyph and its character codes.
struct Field {
    std::string what;
    uint32_t cell;
    uint16_t first_word;
    std::vector<uint8_t> codes;
};

struct Captions : BattleBench {
    void SetUp() override
    {
        BattleBench::SetUp();
        battle_tables(bench); // army colours $0E00, $00E0, $000E, $0EEE
        EXPECT_TRUE(bench.rom().pattern(FONT, 1024, font_byte));
        for (uint32_t k = 0; k < 4; ++k) {
            EXPECT_TRUE(bench.rom().bytes(EXCHANGE_CAPTIONS + 8 * k, {6}));
            EXPECT_TRUE(bench.rom().bytes(STRIKE_CAPTIONS + 8 * k, {6}));
            for (uint32_t j = 0; j < 7; ++j) {
                EXPECT_TRUE(bench.rom().bytes(EXCHANGE_CAPTIONS + 8 * k + 1 + j, {static_cast<uint8_t>(0x40 + 8 * k + j)}));
                EXPECT_TRUE(bench.rom().bytes(STRIKE_CAPTIONS + 8 * k + 1 + j, {static_cast<uint8_t>(0x60 + 8 * k + j)}));
            }
        }
        EXPECT_TRUE(bench.rom().bytes(TERRAIN_NAMES + 8 * 5, {0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37}));
        // The banner's tile map: the base word plus the word's index.
        // stand-in: the banner's tile map is the player's data; the case writes a map whose words show their index
        bench.stand_in(DECOMP_TILEMAP, [] {
            for (uint32_t i = 0; i < 16; ++i)
                m68k_write16(A(1) + 2 * i, static_cast<uint16_t>(D(0) + i));
        });
        bench.ram32(TYPE_SIDE0, type(3, 7, 12, 2, 0));
        bench.ram32(TYPE_SIDE1, type(5, 11, 3, 1, 0));
        bench.ram32(UNIT_SIDE0, unit(2, 12, 20, 0x47, 0, 3));
        bench.ram32(UNIT_SIDE1, unit(4, 13, 21, 0x0C, 0, 6));
        const uint8_t values0[] = {123, 45, 6, 200}, values1[] = {7, 89, 250, 0};
        for (uint32_t i = 0; i < 4; ++i) {
            bench.ram8(COMBATANT_SIDE0 + i, values0[i]);
            bench.ram8(COMBATANT_SIDE1 + i, values1[i]);
        }
        bench.ram8(COMBATANT_SIDE1 + combatant::TERRAIN, 5);
        bench.ram8(COMBATANT_SIDE1 + combatant::PANEL_COUNT, 37);
        for (uint32_t a = FRONT_IMAGE; a < FRONT_IMAGE + 0x2000; a += 2)
            bench.ram16(a, UNTOUCHED);
    }
};

std::vector<uint8_t> type_name(unsigned t) { return {'T', 'Y', 'P', 'E', ' ', ' ', ' ', static_cast<uint8_t>('0' + t)}; }

// The fields in the order of their glyphs, with the tile words the layout gives them.
std::vector<Field> fields(bool strike)
{
    std::vector<Field> f;
    for (uint8_t k = 0; k < 4; ++k) {
        Field caption{"caption " + std::to_string(k), 0xFF97C2 + 256u * k, static_cast<uint16_t>(0x0661 + 7 * k), {}};
        for (uint8_t j = 0; j < 7; ++j)
            caption.codes.push_back(static_cast<uint8_t>((strike ? 0x60 : 0x40) + 8 * k + j));
        f.push_back(caption);
    }
    f.push_back({"side 0 strength", 0xFF99E0, 0x467D, {BLANK, 7}});
    f.push_back({"side 0 name", 0xFF97DA, 0x467F, type_name(3)});
    f.push_back({"side 0 +0", 0xFF97D2, 0x4687, {1, 2, 3}});
    f.push_back({"side 1 +1", 0xFF98D2, 0x468A, {BLANK, 8, 9}});
    f.push_back({"side 1 +2", 0xFF99D2, 0x468D, {2, 5, 0}});
    f.push_back({"side 0 +3", 0xFF9AD2, 0x4690, {2, 0, 0}});
    if (strike) {
        f.push_back({"side 1 +28", 0xFF99AA, 0x6693, {BLANK, 3, 7}});
        f.push_back({"terrain name", 0xFF97A6, 0x6696, {0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37}});
    } else {
        f.push_back({"side 1 strength", 0xFF99AC, 0x6693, {1, 2}});
        f.push_back({"side 1 name", 0xFF97A6, 0x6695, type_name(5)});
        f.push_back({"side 1 +0", 0xFF97B8, 0x669D, {BLANK, BLANK, 7}});
        f.push_back({"side 0 +1", 0xFF98B8, 0x66A0, {BLANK, 4, 5}});
        f.push_back({"side 0 +2", 0xFF99B8, 0x66A3, {BLANK, BLANK, 6}});
        f.push_back({"side 1 +3", 0xFF9AB8, 0x66A6, {BLANK, BLANK, 0}});
    }
    return f;
}

TEST_F(Captions, GlyphTilesInOrderAndTheFrontImage)
{
    struct Case {
        bool strike;
        uint8_t rank0, rank1;
        uint32_t banner; // 0: none
        uint16_t next_word;
        uint16_t colour1;
    };
    const Case cases[] = {
        {false, 9, 5, 0xFF9ADC, 0x66A9, 0x0EEE}, // side 0 greater: row 26, column 110
        {false, 5, 9, 0xFF9AA6, 0x66A9, 0x0EEE}, // side 1 greater: row 26, column 83
        {true, 5, 5, 0, 0x669E, 0x0EEC},         // equal: no banner; a strike's fixed colour
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.strike ? "strike " : "exchange ") + std::to_string(c.rank0) + "/" + std::to_string(c.rank1));
        for (uint32_t a = FRONT_IMAGE; a < FRONT_IMAGE + 0x2000; a += 2)
            bench.ram16(a, UNTOUCHED);
        bench.ram8(STRIKE_FLAG, c.strike);
        bench.ram8(COMBATANT_SIDE0 + combatant::BANNER_RANK, c.rank0);
        bench.ram8(COMBATANT_SIDE1 + combatant::BANNER_RANK, c.rank1);
        ASSERT_TRUE(bench.call(0x0146BE));

        // The image: every field's tile words, the banner, and nothing else.
        std::vector<uint16_t> want(0x1000, UNTOUCHED);
        for (const Field& f : fields(c.strike))
            for (size_t i = 0; i < f.codes.size(); ++i)
                want[(f.cell - FRONT_IMAGE) / 2 + i] = static_cast<uint16_t>(f.first_word + i);
        for (uint32_t i = 0; c.banner && i < 7; ++i)
            want[(c.banner - FRONT_IMAGE) / 2 + i] = static_cast<uint16_t>(0xE6A9 + i);
        for (uint32_t i = 0; i < want.size(); ++i)
            EXPECT_EQ(bench.peek16(FRONT_IMAGE + 2 * i), want[i]) << "row " << i / 128 << " column " << i % 128;

        // VRAM: tile n at 32 x n holds the glyph of its field's character, in ink 1.
        uint32_t tiles = 0;
        for (const Field& f : fields(c.strike)) {
            for (size_t i = 0; i < f.codes.size(); ++i, ++tiles) {
                uint32_t tile = (f.first_word + i) & 0x7FF;
                EXPECT_EQ(tile, 0x661 + tiles) << f.what;
                for (uint32_t r = 0; r < 8; ++r) {
                    uint32_t at = 32 * tile + 4 * r, got = 0;
                    for (uint32_t b = 0; b < 4; ++b)
                        got = got << 8 | bench.vram(at + b);
                    EXPECT_EQ(got, glyph_row(font_byte(8u * f.codes[i] + r))) << f.what << " glyph " << i << " row " << r;
                }
            }
        }
        EXPECT_EQ(tiles, c.strike ? 61u : 72u);
        for (uint32_t a = 0xD520; a < 0xD540; ++a)
            EXPECT_EQ(bench.vram(a), 0) << "the banner art's first tile"; // its decoder is a stand-in

        EXPECT_EQ(bench.peek16(TEXT_TILE_WORD), c.next_word);
        EXPECT_EQ(bench.peek8(TEXT_MODE), 0);
        EXPECT_EQ(bench.peek8(TEXT_INK), 1);
        EXPECT_EQ(bench.peek8(TEXT_INK + 1), 0);
        EXPECT_EQ(bench.peek16(COLOURS + 0x42), 0x00E0); // army 3 (AND $FE = 2)
        EXPECT_EQ(bench.peek16(COLOURS + 0x62), c.colour1);
    }
}

} // namespace
