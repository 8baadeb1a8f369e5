#pragma once
// Shared pieces of the battle tests: the bench with the game's lists and stand-ins for the
// routines of subsystems that are being built now (map display, map screen, drawing primitives,
// battle animation), modelled from what those routines do for the battle.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "game/battle/battle_ram.h"
#include "game/battle/battle_routines.h"
#include "game/system/system_routines.h"
#include "game/testing/guest_bench.h"
#include "game/title/title_routines.h"
#include "runtime/cpu/bus_access.h"
#include "runtime/cpu/m68k.h"

namespace battle_test {

using namespace battle_ram;

constexpr uint32_t MAP_TERRAIN_AT = 0x019B26;
constexpr uint32_t TERRAIN_ATTR_LOOKUP = 0x019B40;
constexpr uint32_t APPLY_VISIBILITY_MAP = 0x0126E4;
constexpr uint32_t MAP_TILES_LOAD = 0x009D90;
constexpr uint32_t MAP_SCREEN_SETUP = 0x009F38;
constexpr uint32_t PANEL_STRIP_LOAD = 0x00A0B8;
constexpr uint32_t PANEL_FRAME_DRAW = 0x00A0EE;
constexpr uint32_t DRAW_LINE = 0x01399E;
constexpr uint32_t SPRITE_ANIMATION_STEP = 0x013E54;
constexpr uint32_t WAIT_VBLANK = 0x005AC6;
constexpr uint32_t DECOMP_ART_TO_VRAM = 0x005B1E;
constexpr uint32_t DECOMP_ART_TO_RAM = 0x005B30;
constexpr uint32_t DECOMP_TILEMAP = 0x005C60;

inline uint32_t& D(int n) { return m68k_regs.d[n]; }
inline uint32_t& A(int n) { return m68k_regs.a[n]; }

// draw_line as its description gives it: frame size ceil(size x scale / 256), offset scaled and
// rounded down, A2 past the frame; the frame's tiles hold a pattern of the scale.
inline void draw_line_model()
{
    uint32_t scale = D(0) & 0xFFFF;
    uint32_t w = ((D(1) & 0xFFFF) * scale + 255) / 256, h = ((D(2) & 0xFFFF) * scale + 255) / 256;
    D(1) = (D(1) & 0xFFFF0000) | w;
    D(2) = (D(2) & 0xFFFF0000) | h;
    D(3) = ((D(3) & 0xFFFF) * scale) >> 8;
    for (uint32_t i = 0; i < 32 * w * h; i += 2)
        m68k_write16(A(2) + i, static_cast<uint16_t>(scale + i));
    A(2) += 32 * w * h;
}

// sprite_animation_step as far as the battle relies on it: the frame's number in the frame list,
// one piece more, $FFCD18 advanced by the frame's tiles.
inline void sprite_animation_step_model()
{
    uint32_t list = m68k_read32(0xFFCDC8);
    m68k_write8(list, m68k_read8(0xFFCDC7));
    m68k_write32(0xFFCDC8, list + 1);
    m68k_write8(0xFFCDC7, static_cast<uint8_t>(m68k_read8(0xFFCDC7) + 1));
    m68k_write16(0xFFCD18, static_cast<uint16_t>(m68k_read16(0xFFCD18) + (D(1) & 0xFFFF) * (D(2) & 0xFFFF)));
}

// decomp_tilemap as a stand-in: 40 x 32 words at A1, each the base D0.w plus its index and a
// mark of the stream's address, so that copies out of it can be told apart.
inline void tilemap_model()
{
    uint16_t base = static_cast<uint16_t>(D(0));
    uint16_t mark = static_cast<uint16_t>((A(0) & 0x3F) << 8);
    for (uint32_t i = 0; i < 40 * 32; ++i)
        m68k_write16(A(1) + 2 * i, static_cast<uint16_t>(base + mark + i));
}

// Installs the stand-ins on a bench: every call is counted; the models above where their
// results matter.
inline void install_stand_ins(GuestBench& b, bool real_decoders = false)
{
    for (uint32_t a : {FRAME_TICK, EFFECT_OBJECTS_TICK, OBJECTS_SHIFT_ALL, APPLY_VISIBILITY_MAP, MAP_TILES_LOAD,
                       MAP_SCREEN_SETUP, PANEL_STRIP_LOAD, PANEL_FRAME_DRAW, EFFECT_OBJECT_START, WAIT_VBLANK})
        b.record_calls(a);
    b.stand_in(MAP_TERRAIN_AT, [] { D(0) = 0x2A; D(1) = 0x15; });
    b.stand_in(TERRAIN_ATTR_LOOKUP, [] { D(0) = (D(0) & 0xFFFFFF00) | 0x31; });
    b.stand_in(DRAW_LINE, draw_line_model);
    b.stand_in(SPRITE_ANIMATION_STEP, sprite_animation_step_model);
    if (!real_decoders) {
        b.record_calls(DECOMP_ART_TO_VRAM);
        b.record_calls(DECOMP_ART_TO_RAM);
        b.stand_in(DECOMP_TILEMAP, tilemap_model);
    }
}


// Cartridge tables of the battle with small, telling contents: byte tables count up, pointer
// tables point at records that the set-up places too.
inline void battle_tables(GuestBench& b)
{
    RomBuilder& r = b.rom();
    auto bytes_from = [&r](uint32_t at, uint32_t n, uint32_t mul, uint32_t add, uint32_t mod) {
        EXPECT_TRUE(r.pattern(at, n, [=](uint32_t i) { return static_cast<uint8_t>((i * mul + add) % mod); }));
    };
    bytes_from(0x01765C, 100, 1, 0, 3);      // figure-count codes 0-2 (+2)
    bytes_from(0x0176C0, 100, 1, 0, 3);      // terrain classes 0-2
    bytes_from(0x01762A, 42, 1, 0, 9);       // object kinds 0-8
    bytes_from(0x017DD4, 48, 1, 0, 4);       // figure-set rows
    bytes_from(0x018052, 64, 1, 0, 4);
    bytes_from(0x015444, 70, 7, 1, 250);     // sound codes
    bytes_from(0x015582, 100, 3, 5, 200);    // picture numbers
    bytes_from(0x0155E6, 110, 5, 7, 100);
    bytes_from(0x015654, 100, 2, 9, 100);
    // Pairing variants 0-2; classes 3 and 7 (left) choose by the ground.
    EXPECT_TRUE(r.pattern(0x015826, 225, [](uint32_t i) { return static_cast<uint8_t>(i == 2 * 15 + 6 ? 0x80 : i % 3); }));
    // Formation records: 10 figures of (x, y, lane, 2 spare), then a fixed-position index word first.
    std::vector<uint8_t> formation;
    for (uint8_t f = 0; f < 10; ++f)
        formation.insert(formation.end(), {0x00, static_cast<uint8_t>(16 + 8 * f), static_cast<uint8_t>(40 + f), static_cast<uint8_t>(f % 4), 0, 0});
    EXPECT_TRUE(r.bytes(0x0A0000, formation));
    std::vector<uint8_t> fixed(2 + formation.size(), 0);
    fixed[1] = 0x02;
    for (size_t i = 0; i < formation.size(); ++i)
        fixed[2 + i] = formation[i];
    EXPECT_TRUE(r.bytes(0x0A0100, fixed));
    std::vector<uint32_t> formations(9 * 7 + 8, 0x0A0000), fixed_formations(9 * 5 + 5, 0x0A0100);
    EXPECT_TRUE(r.longs(0x017724, formations));
    EXPECT_TRUE(r.longs(0x01881A, fixed_formations));
    EXPECT_TRUE(r.words(0x015DBE, {0x0100, 0x00CC, 0x0099, 0x0080}));
    std::vector<uint32_t> handlers0, handlers1, leads;
    for (uint32_t i = 0; i < 40; ++i) {
        handlers0.push_back(0x016000 + 4 * i);
        handlers1.push_back(0x016400 + 4 * i);
    }
    for (uint32_t i = 0; i < 8; ++i)
        leads.push_back(0x016800 + 4 * i);
    EXPECT_TRUE(r.longs(0x017E24 - 16, handlers0));
    EXPECT_TRUE(r.longs(0x017F04 - 16, std::vector<uint32_t>(handlers1.begin(), handlers1.begin() + 36)));
    EXPECT_TRUE(r.longs(0x0180A6, leads));
    std::vector<uint8_t> fixed_positions;
    for (uint8_t i = 0; i < 8; ++i)
        fixed_positions.insert(fixed_positions.end(), {0x01, static_cast<uint8_t>(0x10 * i), 0x00, static_cast<uint8_t>(0x90 + i), 0, static_cast<uint8_t>(3 * i)});
    EXPECT_TRUE(r.bytes(0x017FD4, fixed_positions));
    // Graphics sets: record k has set number k, pairs (skip, draw) by terrain class.
    for (uint32_t k = 0; k < 4; ++k)
        EXPECT_TRUE(r.bytes(0x087254 + 14 * k, {0, static_cast<uint8_t>(k), 0, 2, 1, 1, 2, 1, 0, 1, 1, 2, 0, 3}));
    EXPECT_TRUE(r.pattern(0x085800, 80, [](uint32_t i) { return static_cast<uint8_t>(i * 3 + 1); }));
    EXPECT_TRUE(r.pattern(0x092930, 80, [](uint32_t i) { return static_cast<uint8_t>(i * 5 + 2); }));
    std::vector<uint32_t> piece_lists(4, 0x0A0200);
    EXPECT_TRUE(r.longs(0x0F0F6C, piece_lists));
    EXPECT_TRUE(r.bytes(0x0A0200, {0xF0, 2, 2, 0x04, 3, 1, 0x10, 1, 3, 0xF8, 2, 1}));
    EXPECT_TRUE(r.bytes(0x0F3C96, {0, 0, 1, 2, 0, 3, 2, 0, 1, 1, 3, 0, 0, 2}));
    EXPECT_TRUE(r.words(0x01486A, {0x0E00, 0x00E0, 0x000E, 0x0EEE}));
}

// Two variants of a side picture at $0B0000 with their elements and tile maps, for the side
// picture routines. Variant 0: palette set 1, script map 0, element 1 (back image, row 3, column
// 4, 3 x 2), element 2 flipped (front image, row 5, column 10, 2 x 3), $FF, map 1, element 3
// continuing (1 x 1). Variant 1: palette set 0, script map 1, element 4 flipped (front image, row
// 2, column 20, 4 x 1), element 5 continuing (2 x 2).
constexpr uint32_t SIDE_PICTURE = 0x0B0000;
inline void side_picture_tables(GuestBench& b)
{
    RomBuilder& r = b.rom();
    EXPECT_TRUE(r.bytes(SIDE_PICTURE, {0x00, 0x0C, 0x10, 0x00, 1, 6, 0, 0x01, 0x82, 0xFF, 1, 0x03,
                                       0x00, 0x0C, 0x20, 0x00, 0, 3, 1, 0x84, 0x05}));
    EXPECT_TRUE(r.bytes(0x05EA48 + 6, {4, 3, 2, 1, 0x00, 0x10, 10, 0x85, 1, 2, 0x00, 0x40, 0x80, 0, 0, 0, 0x01, 0x00,
                                       20, 0x82, 3, 0, 0x00, 0x20, 0x80, 0, 1, 1, 0x00, 0x08}));
    EXPECT_TRUE(r.longs(0x05ECA0, {0x0C3000, 0x0C3104}));
    EXPECT_TRUE(r.pattern(0x062736, 240, [](uint32_t i) { return static_cast<uint8_t>(i * 7 + 1); }));
}

struct BattleBench : ::testing::Test {
    GuestBench bench;
    void SetUp() override
    {
        ASSERT_TRUE(bench.use({register_system_routines, register_title_routines, register_battle_routines}));
        m68k_write16(0xC00004, 0x8F02); // VDP auto-increment 2
        install_stand_ins(bench);
    }
    // A UnitTypeRecord in the image: type index t, unit kind, movement class, word +20, byte +25.
    uint32_t type(unsigned t, uint8_t kind, uint8_t move_class, uint16_t picture, uint8_t flags)
    {
        uint32_t a = 0x02B1F2 + 34 * t;
        EXPECT_TRUE(bench.rom().bytes(a, {'T', 'Y', 'P', 'E', ' ', ' ', ' ', static_cast<uint8_t>('0' + t)}));
        EXPECT_TRUE(bench.rom().bytes(a + 13, {move_class}));
        EXPECT_TRUE(bench.rom().words(a + 20, {picture}));
        EXPECT_TRUE(bench.rom().bytes(a + 22, {kind}));
        EXPECT_TRUE(bench.rom().bytes(a + 25, {flags}));
        return a;
    }
    // A UnitRecord in work RAM at slot n: cell, strength, byte +14, army.
    uint32_t unit(unsigned n, uint8_t row, uint8_t column, uint8_t strength, uint8_t experience, uint8_t army)
    {
        uint32_t a = 0xFFB000 + 24 * n;
        bench.ram8(a + 0, row);
        bench.ram8(a + 1, column);
        bench.ram8(a + 4, strength);
        bench.ram8(a + 14, experience);
        bench.ram8(a + 15, army);
        return a;
    }
    uint16_t word(uint32_t a) const { return bench.peek16(a); }
};

} // namespace battle_test
