#pragma once
// Shared pieces of the order tests: the bench with the order routines, stand-ins that note their
// calls in order, and a small map with units of several types and a carrier.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/kit/kit.h"
#include "game/map_loop/map_ram.h"
#include "game/orders/orders_ram.h"
#include "game/orders/orders_scenarios.h"
#include "game/orders/orders_routines.h"
#include "game/testing/guest_bench.h"
#include "game/testing/traced_bench.h"
#include "runtime/cpu/bus_access.h"
#include "runtime/cpu/m68k.h"
#include "runtime/dispatch/call_kit.h"

namespace orders_test {

using namespace orders_ram;

// Unit types of the small map.
enum : uint16_t { T_TANK = 1, T_TRUCK = 2, T_CARRIER = 3, T_ENGINEER = 4 };

// A unit type of the given kind, flag byte +25, move points and movement class.
inline UnitType unit_type_of(uint8_t kind, uint8_t flags25 = 0, uint8_t move_points = 0, uint8_t movement_class = 0)
{
    UnitType t;
    t.kind = kind;
    t.flags25 = flags25;
    t.move_points = move_points;
    t.movement_class = movement_class;
    return t;
}
// The registers a routine may change and the condition codes it leaves.
inline ExitContract keeping(const char* changes, const char* flags = "")
{
    ExitContract c;
    c.changes = changes;
    c.flags = flags;
    return c;
}

struct OrdersBench : TracedBench {
    void SetUp() override { ASSERT_TRUE(bench.use({register_orders_routines})); }

    static void set_nz_of_byte(uint8_t v)
    {
        m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & ~0x0C) | (v == 0 ? 0x04 : 0) | (v & 0x80 ? 0x08 : 0));
    }
    void army(unsigned n, uint32_t funds, unsigned first, uint8_t slots, uint8_t alliance = 0, uint8_t country = 0)
    {
        put_army(bench, n, funds, first, slots, country);
        bench.ram8(army_record(n) + army::ALLIANCE, alliance);
    }
    void current_army(unsigned n)
    {
        bench.ram32(CURRENT_ARMY, army_record(n));
        bench.ram8(CURRENT_ARMY_NUMBER, static_cast<uint8_t>(n));
    }
    void all_units_free()
    {
        for (unsigned i = 0; i < UNIT_COUNT; ++i)
            bench.ram8(unit_record(i), 0xFF);
    }
    uint32_t unit(unsigned slot, uint8_t row, uint8_t column, uint16_t type, uint8_t status, uint8_t army_number,
                  uint8_t supply = 0)
    {
        put_unit(bench, slot, row, column, type, status, army_number, supply);
        return unit_record(slot);
    }
    // The unit in hand and its type record.
    void in_hand(unsigned slot)
    {
        uint32_t u = unit_record(slot);
        bench.ram32(CURRENT_UNIT, u);
        bench.ram32(CURRENT_UNIT_TYPE, unit_type_record(bench.peek16(u + unit::TYPE)));
    }
    void type(uint16_t t, const UnitType& record) { ASSERT_TRUE(bench.rom().unit_type(t, record)) << bench.rom().last_error(); }
    static uint16_t cell(unsigned row, unsigned column) { return static_cast<uint16_t>(row * 64 + column); }
    uint8_t flags(unsigned row, unsigned column) const { return bench.peek8(CELL_FLAGS + cell(row, column)); }
    void set_flags(unsigned row, unsigned column, uint8_t v) { bench.ram8(CELL_FLAGS + cell(row, column), v); }
    uint32_t d(int n) const { return m68k_regs.d[n]; }
    uint32_t a(int n) const { return m68k_regs.a[n]; }
    // The cursor on map cell (row, column), the view's origin at (8, 4).
    void cursor_at(uint8_t row, uint8_t column)
    {
        bench.ram8(map_ram::ORIGIN_COLUMN, 4);
        bench.ram8(map_ram::ORIGIN_ROW, 8);
        bench.ram8(map_ram::CURSOR_COLUMN, static_cast<uint8_t>(column - 4));
        bench.ram8(map_ram::CURSOR_ROW, static_cast<uint8_t>(row - 8));
    }
};

} // namespace orders_test
