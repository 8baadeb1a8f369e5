#pragma once
// Shared pieces of the production tests: a bench with every landed routine, a terrain whose
// values are the cell codes, the owner/class, next-to-home and site tables, a scripted random
// generator, and builders for armies, units, unit types and the production slots.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "game/game_routines.h"
#include "game/production/production_ram.h"
#include "game/production/production_routines.h"
#include "game/testing/guest_bench.h"
#include "game/testing/traced_bench.h"
#include "runtime/cpu/bus_access.h"
#include "runtime/cpu/m68k.h"
#include "runtime/dispatch/call_kit.h"

namespace production_test {

using namespace production_ram;

// Terrain codes of the test map; the terrain value of a code is the code itself. Code 0 is
// impassable, code 2 costs 2 points, every other code 1.
enum : uint8_t {
    WALL = 0,
    PLAIN = 1,      // owner 15, class 0
    ROUGH = 2,      // owner 15, class 0 (low nibble 2 of the value itself)
    OWN2 = 10,      // army 0, class 2
    OWN1 = 11,      // army 0, class 1
    OWN3 = 12,      // army 0, class 3
    OWN4 = 13,      // army 0, class 4, placeable next to home
    FOE2 = 14,      // army 1, class 2
    FOE1 = 15,      // army 1, class 1
    FOE3 = 16,      // army 1, class 3
    NEXT = 17,      // owner 15, class 0, placeable next to home
    FOE4 = 18,      // army 1, class 4 ($12: low nibble 2), placeable next to home
    SITE7 = 20,     // site code 7
    SITE_OWN3 = 21, // site code 0, army 0 class 3
    SITE_OWN2 = 22, // site code 0, army 0 class 2
    SITE_OWN4 = 23, // site code 0, army 0 class 4
    SITE_FOE3 = 24, // site code 0, army 1 class 3
    SITE_SKIP = 25, // site code 5: never counted
    LOW2 = 34,      // value $22: low nibble 2 of the value, owner 15 class 0 in the table
    HEAVY = 40,     // costs 6 points
    OWN1_ROUGH = 41, // army 0, class 1, costs 2 points
};

struct TerrainInfo {
    uint8_t code, owner_class, next_to_home, site;
};
constexpr TerrainInfo TERRAIN[] = {
    {PLAIN, 0xF0, 0, 0xFF},     {ROUGH, 0xF0, 0, 0xFF},     {OWN2, 0x02, 0, 0xFF},     {OWN1, 0x01, 0, 0xFF},
    {OWN3, 0x03, 0, 0xFF},      {OWN4, 0x04, 1, 0xFF},      {FOE2, 0x12, 0, 0xFF},     {FOE1, 0x11, 0, 0xFF},
    {FOE3, 0x13, 0, 0xFF},      {NEXT, 0xF0, 1, 0xFF},      {FOE4, 0x14, 1, 0xFF},     {SITE7, 0xF0, 0, 7},
    {SITE_OWN3, 0x03, 0, 0},    {SITE_OWN2, 0x02, 0, 0},    {SITE_OWN4, 0x04, 0, 0},   {SITE_FOE3, 0x13, 0, 0},
    {SITE_SKIP, 0x03, 0, 5},    {LOW2, 0xF0, 0, 0xFF},     {HEAVY, 0xF0, 0, 0xFF},    {OWN1_ROUGH, 0x01, 0, 0xFF},
};

inline uint32_t d(int n) { return m68k_regs.d[n]; }
inline uint32_t a(int n) { return m68k_regs.a[n]; }
constexpr uint32_t ptr(uint32_t address) { return 0xFF000000u | address; }
constexpr uint32_t cell(int row, int column) { return static_cast<uint32_t>(row * 64 + column); }

// The image tables of the test terrain.
inline void put_production_tables(GuestBench& bench)
{
    for (unsigned code = 0; code < 69; ++code) {
        TerrainRow row;
        uint8_t kind = code == WALL ? 0 : code == ROUGH || code == OWN1_ROUGH ? 2 : code == HEAVY ? 3 : 1;
        for (auto& pair : row)
            pair = {kind, static_cast<uint8_t>(code)};
        ASSERT_TRUE(bench.rom().terrain_row(code, row));
    }
    ASSERT_TRUE(bench.rom().pattern(MOVE_COSTS, 60 * 20, [](uint32_t i) {
        uint32_t kind = i % 60;
        return kind == 0 ? 255 : kind == 2 ? 2 : kind == 3 ? 6 : kind == 1 ? 1 : 255;
    }));
    auto lookup = [](uint32_t v, int what) -> uint8_t {
        for (const TerrainInfo& t : TERRAIN)
            if (t.code == v)
                return what == 0 ? t.owner_class : what == 1 ? t.next_to_home : t.site;
        return what == 0 ? 0xF0 : what == 1 ? 0 : 0xFF;
    };
    ASSERT_TRUE(bench.rom().pattern(TERRAIN_OWNER_CLASS, 100, [&](uint32_t i) { return lookup(i, 0); }));
    ASSERT_TRUE(bench.rom().pattern(NEXT_TO_HOME, 100, [&](uint32_t i) { return lookup(i, 1); }));
    ASSERT_TRUE(bench.rom().pattern(SITE_CODES, 100, [&](uint32_t i) { return lookup(i, 2); }));
}

// The hex distance of two cells (odd rows half a cell to the right).
inline int hex_distance(int r1, int c1, int r2, int c2)
{
    int x1 = 2 * c1 + (r1 & 1), x2 = 2 * c2 + (r2 & 1);
    int dr = r1 > r2 ? r1 - r2 : r2 - r1, dc = x1 > x2 ? x1 - x2 : x2 - x1;
    return dc <= dr ? dr : (dc + dr) / 2;
}

struct ProductionBench : TracedBench {
    std::deque<uint16_t> draws; // the values random_next gives, in order (0 when run out)
    int draws_made = 0;

    void SetUp() override
    {
        ASSERT_TRUE(bench.use({register_game_routines}));
        m68k_write16(0xC00004, 0x8F02);
        for (int i = 0; i < 256; ++i)
            bench.ram8(unit_record(static_cast<unsigned>(i)), 0xFF);
        for (unsigned n = 0; n < 8; ++n) {
            for (uint32_t i = 0; i < army::SIZE; ++i)
                bench.ram8(army_record(n) + i, 0);
        }
        for (unsigned k = 0; k < KIND_COUNT; ++k)
            bench.ram16(slot_word(k), NO_TYPE);
        tables();
        bench.ram8(GROUND_CONDITION, 0);
        bench.ram8(CPU_TURN_DISPLAY, 1);
        bench.ram_fill(MAP_CELLS, 4096, WALL);
        bench.stand_in(0x005AF4, [this] { // random_next
            uint16_t v = 0;
            if (!draws.empty()) {
                v = draws.front();
                draws.pop_front();
            }
            ++draws_made;
            m68k_regs.d[0] = (m68k_regs.d[0] & 0xFFFF0000u) | v;
        });
        // The map screen's redraws after a creation: they draw the whole screen; what the
        // production relies on is the record and the funds.
        note(0x008FD0, "view_centre_on_unit_redraw");
        note(0x009A52, "status_panel_draw");
    }

    void tables() { put_production_tables(bench); }

    // ---- Map.
    void fill(int row0, int column0, int rows, int columns, uint8_t code)
    {
        for (int r = row0; r < row0 + rows; ++r)
            for (int c = column0; c < column0 + columns; ++c)
                bench.ram8(MAP_CELLS + cell(r, c), code);
    }
    void terrain(int row, int column, uint8_t code) { bench.ram8(MAP_CELLS + cell(row, column), code); }

    // ---- Armies, units, types.
    // Army n: its units from slot `first`, `slots` of them, funds, control, alliance, home cell.
    void army(unsigned n, unsigned first, uint8_t slots, uint32_t funds, uint8_t control, uint8_t alliance,
              uint8_t home_row, uint8_t home_column)
    {
        uint32_t at = army_record(n);
        bench.ram32(at + army::FUNDS, funds);
        bench.ram32(at + army::FIRST_UNIT, unit_record(first));
        bench.ram8(at + army::SLOT_COUNT, slots);
        bench.ram8(at + army::CONTROL, control);
        bench.ram8(at + army::ALLIANCE, alliance);
        bench.ram8(at + army::HOME_ROW, home_row);
        bench.ram8(at + army::HOME_COLUMN, home_column);
    }
    // The turn of army n as the driver sets it up.
    void turn_of(unsigned n)
    {
        uint32_t at = army_record(n);
        bench.ram8(AI_ARMY, static_cast<uint8_t>(n));
        bench.ram8(AI_HOME_ROW, bench.peek8(at + army::HOME_ROW));
        bench.ram8(AI_HOME_COLUMN, bench.peek8(at + army::HOME_COLUMN));
        bench.ram32(AI_FIRST_UNIT, bench.peek32(at + army::FIRST_UNIT));
        bench.ram8(AI_SLOT_COUNT, bench.peek8(at + army::SLOT_COUNT));
        bench.ram8(AI_ALLIANCE, bench.peek8(at + army::ALLIANCE));
        bench.ram32(CURRENT_ARMY, at);
        bench.ram8(CURRENT_ARMY_NUMBER, static_cast<uint8_t>(n));
    }
    void unit(unsigned slot, uint8_t row, uint8_t column, uint16_t type, uint8_t army_number, uint8_t flags16 = 0,
              uint8_t supply = 20)
    {
        uint32_t u = unit_record(slot);
        for (uint32_t i = 0; i < 24; ++i)
            bench.ram8(u + i, 0);
        bench.ram8(u + unit::ROW, row);
        bench.ram8(u + unit::COLUMN, column);
        bench.ram16(u + unit::TYPE, type);
        bench.ram8(u + unit::STATUS, 0x05);
        bench.ram8(u + unit::SUPPLY, supply);
        bench.ram8(u + unit::ARMY, army_number);
        bench.ram8(u + unit::FLAGS, flags16);
        for (uint32_t c = 0; c < 4; ++c)
            bench.ram8(u + unit::CARGO + c, 0xFF);
    }
    void free_slot(unsigned slot) { bench.ram8(unit_record(slot), 0xFF); }
    // A unit type: kind, strength nibble, price of a point, and the further fields.
    UnitType make_type(uint8_t kind, uint8_t strength = 1, uint16_t price = 100)
    {
        UnitType t;
        t.kind = kind;
        t.full_strength = strength;
        t.price = price;
        t.move_points = 5;
        t.movement_class = 1;
        return t;
    }
    void type(uint16_t t, const UnitType& u) { ASSERT_TRUE(bench.rom().unit_type(t, u)); }
    void type(uint16_t t, uint8_t kind, uint8_t strength = 1, uint16_t price = 100)
    {
        type(t, make_type(kind, strength, price));
    }
    void slot(unsigned kind, uint16_t t) { bench.ram16(slot_word(kind), t); }

    uint32_t funds(unsigned n) const { return bench.peek32(army_record(n)); }
    // The slots in [first, first + count) that hold a unit.
    int units_in(unsigned first, unsigned count) const
    {
        int n = 0;
        for (unsigned s = first; s < first + count; ++s)
            n += bench.peek8(unit_record(s)) < 0xFE;
        return n;
    }
};

// The purchase tests' bench: type 100 + k of every kind k in its slot, army 0 at home (10, 10).
struct PurchaseBench : ProductionBench {
    unsigned next_slot = 0;
    void SetUp() override
    {
        ProductionBench::SetUp();
        for (unsigned k = 0; k < KIND_COUNT; ++k) {
            type(static_cast<uint16_t>(100 + k), static_cast<uint8_t>(k));
            slot(k, static_cast<uint16_t>(100 + k));
        }
        army(0, 0, 40, 50000, army::CONTROL_COMPUTER, 0x01, 10, 10);
        turn_of(0);
    }
    // Army 0 afresh: `slots` unit slots, none occupied.
    void reset(uint8_t slots)
    {
        for (unsigned s = 0; s < 100; ++s)
            free_slot(s);
        next_slot = 0;
        bench.ram8(army_record(0) + army::SLOT_COUNT, slots);
        bench.ram8(AI_SLOT_COUNT, slots);
    }
    // n units of `type_index` in the next slots of army 0.
    void own_type(uint16_t type_index, unsigned n, uint8_t supply = 20)
    {
        for (unsigned i = 0; i < n; ++i, ++next_slot)
            unit(next_slot, 1, static_cast<uint8_t>(next_slot % 60), type_index, 0, 0, supply);
    }
    // The test's verdict, checked to be a whole long 0 or 1.
    uint32_t verdict(uint32_t entry)
    {
        m68k_regs.d[0] = 0xDEADBEEF;
        EXPECT_TRUE(bench.call(entry));
        EXPECT_TRUE(d(0) == 0 || d(0) == 1) << std::hex << d(0);
        return d(0);
    }
};

} // namespace production_test
