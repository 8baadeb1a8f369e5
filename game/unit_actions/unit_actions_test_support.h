#pragma once
// Shared pieces of the unit-action tests: the bench with the routines they stand on, stand-ins
// that note their calls in order, units, armies and unit types, and a layout check.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/kit/kit.h"
#include "game/kit/layout.h"
#include "game/map_screen/map_screen_routines.h"
#include "game/map_view/map_view_routines.h"
#include "game/orders/orders_routines.h"
#include "game/system/system_routines.h"
#include "game/testing/guest_bench.h"
#include "game/testing/traced_bench.h"
#include "game/title/title_routines.h"
#include "game/unit_actions/unit_actions_ram.h"
#include "game/unit_actions/unit_actions_routines.h"
#include "game/unit_menus/unit_menus_routines.h"
#include "runtime/cpu/bus_access.h"
#include "runtime/cpu/m68k.h"
#include "runtime/dispatch/call_kit.h"

namespace ua_test {

using namespace unit_actions_ram;

struct UnitBench : TracedBench {
    void SetUp() override
    {
        ASSERT_TRUE(bench.use({register_system_routines, register_title_routines, register_map_view_routines,
                               register_map_screen_routines, register_orders_routines, register_unit_actions_routines,
                               register_unit_menus_routines}));
    }


    void unit(unsigned slot, uint8_t row, uint8_t column, uint16_t type, uint8_t status, uint8_t army_number = 0,
              uint8_t supply = 0)
    {
        uint32_t u = unit_record(slot);
        bench.ram8(u + unit::ROW, row);
        bench.ram8(u + unit::COLUMN, column);
        bench.ram16(u + unit::TYPE, type);
        bench.ram8(u + unit::STATUS, status);
        bench.ram8(u + unit::SUPPLY, supply);
        bench.ram8(u + unit::ARMY, army_number);
        for (unsigned i = 0; i < 4; ++i)
            bench.ram8(u + unit::CARGO + i, 0xFF);
    }
    void cargo(unsigned slot, std::initializer_list<uint8_t> bytes)
    {
        unsigned i = 0;
        for (uint8_t b : bytes)
            bench.ram8(unit_record(slot) + unit::CARGO + i++, b);
    }
    void ammo(unsigned slot, std::initializer_list<uint8_t> bytes)
    {
        unsigned i = 0;
        for (uint8_t b : bytes)
            bench.ram8(unit_record(slot) + unit::AMMO + i++, b);
    }
    // Army `n` with its units from slot `first`; made the current army when `current`.
    void army(unsigned n, uint8_t control, unsigned first = 0, bool current = true)
    {
        bench.ram32(army_record(n) + army::FIRST_UNIT, unit_record(first));
        bench.ram8(army_record(n) + army::CONTROL, control);
        if (current) {
            bench.ram32(CURRENT_ARMY, army_record(n));
            bench.ram8(CURRENT_ARMY_NUMBER, static_cast<uint8_t>(n));
        }
    }
    void in_hand(unsigned slot, unsigned type)
    {
        bench.ram32(CURRENT_UNIT, unit_record(slot));
        bench.ram32(CURRENT_UNIT_TYPE, unit_type_record(type));
    }
    void type(unsigned index, const UnitType& t) { ASSERT_TRUE(bench.rom().unit_type(index, t)) << bench.rom().last_error(); }
    void weapon(unsigned index, const Weapon& w) { ASSERT_TRUE(bench.rom().weapon(index, w)) << bench.rom().last_error(); }
    void text(uint32_t address, const std::string& t) { ASSERT_TRUE(bench.rom().text(address, t)) << bench.rom().last_error(); }
    uint32_t d(int n) const { return m68k_regs.d[n]; }
    uint32_t a(int n) const { return m68k_regs.a[n]; }
    uint16_t plane(unsigned row, unsigned column) const { return bench.peek16(PLANE_A + 128 * row + 2 * column); }
    bool zero() const { return (m68k_regs.sr & 0x04) != 0; }
    bool negative() const { return (m68k_regs.sr & 0x08) != 0; }

    // Runs `routine` once per set-up in `cases` under one recorder: its instructions fill
    // [routine, end) (with the data ranges), labels land where named, the calls from their sites.
    ::testing::AssertionResult fits(uint32_t routine, uint32_t end, const std::vector<std::function<void()>>& cases,
                                    std::vector<std::pair<uint32_t, uint32_t>> data = {})
    {
        kit::LayoutRecorder layout(routine);
        for (const auto& prepare : cases) {
            layout.restart(routine);
            prepare();
            bench.call(routine);
            *return_request = 0;
        }
        std::string errors = layout.errors();
        std::string tiles = layout.tiles(routine, end, data);
        if (!errors.empty() || !tiles.empty())
            return ::testing::AssertionFailure() << errors << tiles;
        return ::testing::AssertionSuccess();
    }
    // Plain stand-ins (return at once) for routines of other subsystems.
    void outside(std::initializer_list<uint32_t> addresses)
    {
        for (uint32_t x : addresses)
            bench.stand_in(x, nullptr);
    }
};

// An exit contract: the registers that may change and the flags on exit.
inline ExitContract keeps(std::string changes, std::string flags = "")
{
    ExitContract c;
    c.changes = std::move(changes);
    c.flags = std::move(flags);
    return c;
}

// Z and N as a routine leaves them from D0.
inline void flags_from_d0()
{
    m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & ~0x0C) | (m68k_regs.d[0] ? 0 : 0x04));
}

} // namespace ua_test
