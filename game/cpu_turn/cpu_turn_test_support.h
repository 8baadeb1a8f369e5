#pragma once
// Shared pieces of the computer-turn tests: a bench with every landed routine, a terrain of three
// codes with their costs and class values, and builders for armies, units and unit types.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/cpu_turn/cpu_turn_ram.h"
#include "game/cpu_turn/cpu_turn_routines.h"
#include "game/game_routines.h"
#include "game/testing/guest_bench.h"
#include "game/testing/traced_bench.h"
#include "runtime/cpu/bus_access.h"
#include "runtime/cpu/m68k.h"
#include "runtime/dispatch/call_kit.h"

namespace cpu_turn_test {

using namespace cpu_turn_ram;

// Terrain codes of the test map: 0 impassable, 1 plain (cost 1), 2 rough (cost 2), 3 hill (cost 1);
// their feature codes are the codes themselves, with class values 0, 1, 2 and 5; codes from 4 on
// move as plain ground with feature code 0.
enum : uint8_t { WALL = 0, PLAIN = 1, ROUGH = 2, HILL = 3 };
constexpr uint8_t CLASS_VALUE[4] = {0, 1, 2, 5};

inline ExitContract keeping(const char* changes, const char* flags = "")
{
    ExitContract c;
    c.changes = changes;
    c.flags = flags;
    return c;
}

inline uint32_t d(int n) { return m68k_regs.d[n]; }
inline uint32_t a(int n) { return m68k_regs.a[n]; }
// A work-RAM address as the game's registers and pointers hold it (LEA of a short address).
constexpr uint32_t ptr(uint32_t address) { return 0xFF000000u | address; }
inline uint32_t cell(int row, int column) { return static_cast<uint32_t>(row * 64 + column); }

// The image tables of the test terrain.
inline void put_turn_tables(GuestBench& bench)
{
    // Terrain: one row a code, the movement kind and the feature code equal to the code.
    for (unsigned code = 0; code < 69; ++code) {
        TerrainRow row;
        for (auto& pair : row)
            pair = {static_cast<uint8_t>(code < 4 ? code : uint32_t{PLAIN}), static_cast<uint8_t>(code < 4 ? code : 0)};
        ASSERT_TRUE(bench.rom().terrain_row(code, row));
    }
    // Costs by movement kind for every class: kind 0 impassable, 1 and 3 cost 1, 2 costs 2.
    ASSERT_TRUE(bench.rom().pattern(MOVE_COSTS, 60 * 20, [](uint32_t i) {
        uint32_t kind = i % 60;
        return kind == 0 ? 255 : kind == 2 ? 2 : kind < 4 ? 1 : 255;
    }));
    ASSERT_TRUE(bench.rom().pattern(CLASS_VALUES, 69, [](uint32_t i) { return i < 4 ? CLASS_VALUE[i] : 0; }));
}

// A close-range weapon of `value` against every class, usable in every mode, one shot.
inline Weapon close_weapon(uint8_t value)
{
    Weapon w;
    w.effect = {value, value, value, value, value};
    w.shots_class0 = 1;
    w.full_ammo = {1, 1, 1, 1};
    return w;
}

// Unit `slot`: its cell, type, army, status, supply and flag byte +16; ammunition 3 in slot 1,
// empty cargo slots, the rest 0.
inline void put_unit(GuestBench& bench, unsigned slot, uint8_t row, uint8_t column, uint16_t type, uint8_t army_number,
                     uint8_t status = 0x05, uint8_t supply = 20, uint8_t flags = 0)
{
    uint32_t u = unit_record(slot);
    for (uint32_t i = 0; i < 24; ++i)
        bench.ram8(u + i, 0);
    bench.ram8(u + unit::ROW, row);
    bench.ram8(u + unit::COLUMN, column);
    bench.ram16(u + unit::TYPE, type);
    bench.ram8(u + unit::STATUS, status);
    bench.ram8(u + unit::SUPPLY, supply);
    bench.ram8(u + unit::ARMY, army_number);
    bench.ram8(u + unit::FLAGS, flags);
    for (uint32_t c = 0; c < 4; ++c)
        bench.ram8(u + unit::CARGO + c, 0xFF);
}

struct TurnBench : TracedBench {
    void SetUp() override
    {
        ASSERT_TRUE(bench.use({register_game_routines}));
        m68k_write16(0xC00004, 0x8F02);
        for (int i = 0; i < 256; ++i)
            bench.ram8(unit_record(static_cast<unsigned>(i)), 0xFF);
        for (unsigned n = 0; n < 8; ++n)
            bench.ram8(army_record(n) + army::CONTROL, 0);
        tables();
        bench.ram8(GROUND_CONDITION, 0);
        bench.ram_fill(MAP_CELLS, 4096, WALL);
    }

    // The image tables of the test terrain.
    void tables() { put_turn_tables(bench); }

    // The map: `code` on rows and columns [0, side), walls elsewhere.
    void square_map(int side, uint8_t code = PLAIN)
    {
        for (int r = 0; r < side; ++r)
            for (int c = 0; c < side; ++c)
                bench.ram8(MAP_CELLS + cell(r, c), code);
    }
    void terrain(int row, int column, uint8_t code) { bench.ram8(MAP_CELLS + cell(row, column), code); }

    // Army n: its units from slot `first`, `slots` of them, the control byte and alliance mask.
    void army(unsigned n, unsigned first, uint8_t slots, uint8_t alliance, uint8_t control = army::CONTROL_COMPUTER,
              uint8_t home_row = 0, uint8_t home_column = 0)
    {
        uint32_t at = army_record(n);
        bench.ram32(at + army::FIRST_UNIT, unit_record(first));
        bench.ram8(at + army::SLOT_COUNT, slots);
        bench.ram8(at + army::CONTROL, control);
        bench.ram8(at + army::ALLIANCE, alliance);
        bench.ram8(at + army::HOME_ROW, home_row);
        bench.ram8(at + army::HOME_COLUMN, home_column);
    }
    // The turn of army n: the driver's head of AiTurnBlock and the current army.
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
    void unit(unsigned slot, uint8_t row, uint8_t column, uint16_t type, uint8_t army_number, uint8_t status = 0x05,
              uint8_t supply = 20)
    {
        put_unit(bench, slot, row, column, type, army_number, status, supply);
    }
    // A unit type: allowance, movement class, kind, flags +25, target class.
    void type(uint16_t t, uint8_t allowance, uint8_t klass = 1, uint8_t kind = 1, uint8_t flags25 = 0,
              uint8_t target_class = 0)
    {
        UnitType u;
        u.move_points = allowance;
        u.movement_class = klass;
        u.kind = kind;
        u.flags25 = flags25;
        u.target_class = target_class;
        ASSERT_TRUE(bench.rom().unit_type(t, u));
    }
    // A type armed in slot 0 with weapon `w`: range 3 and 50 against every class, so it can fire
    // at two cells (the avoid map's test) once its unit holds ammunition in slot 0.
    void ranged_type(uint16_t t, uint8_t w, uint8_t kind = 2)
    {
        Weapon weapon = close_weapon(50);
        weapon.range = 3;
        ASSERT_TRUE(bench.rom().weapon(w, weapon));
        UnitType u;
        u.move_points = 3;
        u.movement_class = 1;
        u.kind = kind;
        u.weapons = {w, 0, 0, 0};
        ASSERT_TRUE(bench.rom().unit_type(t, u));
    }
    // The unit in slot `slot` made current and its action opened with `action` (as a pass does).
    void acting(unsigned slot, uint8_t action, unsigned index)
    {
        uint32_t u = unit_record(slot);
        bench.ram32(CURRENT_UNIT, ptr(u));
        bench.ram32(CURRENT_UNIT_TYPE, unit_type_record(bench.peek16(u + unit::TYPE)));
        bench.ram8(AI_UNIT_INDEX, static_cast<uint8_t>(index));
        bench.ram8(AI_ACTION, action);
        bench.ram32(AI_UNIT, u);
        bench.ram32(AI_UNIT_TYPE, unit_type_record(bench.peek16(u + unit::TYPE)));
        bench.ram8(AI_START_ROW, bench.peek8(u));
        bench.ram8(AI_START_COLUMN, bench.peek8(u + 1));
    }
    // The reach computation from a cell (through the real routine).
    void reach_from(int row, int column, int klass, int points, uint8_t reach_army)
    {
        bench.ram8(REACH_START_ROW, static_cast<uint8_t>(row));
        bench.ram8(REACH_START_COLUMN, static_cast<uint8_t>(column));
        bench.ram8(REACH_CLASS, static_cast<uint8_t>(klass));
        bench.ram16(REACH_POINTS, static_cast<uint16_t>(points));
        bench.ram8(REACH_ARMY, reach_army);
        ASSERT_TRUE(bench.call(0x0193E2));
    }
    uint8_t flags_at(int row, int column) const { return bench.peek8(CELL_FLAGS + cell(row, column)); }
    uint8_t spent_at(int row, int column) const { return bench.peek8(SPENT_MAP + cell(row, column)); }
    uint16_t destination_of(unsigned slot) const { return bench.peek16(unit_record(slot) + unit::DESTINATION); }
    // The step list as (row, column) pairs up to the end address.
    std::vector<std::pair<int, int>> steps(uint32_t end) const
    {
        std::vector<std::pair<int, int>> out;
        for (uint32_t p = STEP_LIST; p < (end & 0xFFFFFF) && p < STEP_LIST + 600; p += 2)
            out.emplace_back(bench.peek8(p + 1), bench.peek8(p));
        return out;
    }
};

// The neighbour offsets of the hex grid (odd rows half a column to the right) for the path trace,
// one set for each parity: set 0 odd row and odd column, 1 odd row, 2 odd column, 3 even both.
inline std::vector<uint16_t> path_offsets(bool reversed_odd_columns = true)
{
    auto w = [](int v) { return static_cast<uint16_t>(static_cast<int16_t>(v)); };
    const std::vector<int> odd_row = {-64, -63, 1, 65, 64, -1};
    const std::vector<int> even_row = {-65, -64, 1, 64, 63, -1};
    std::vector<uint16_t> out;
    for (int set = 0; set < 4; ++set) {
        const std::vector<int>& base = set < 2 ? odd_row : even_row;
        bool odd_column = set == 0 || set == 2;
        for (int k = 0; k < 6; ++k)
            out.push_back(w(base[(odd_column && reversed_odd_columns) ? 5 - k : k]));
    }
    return out;
}

} // namespace cpu_turn_test
