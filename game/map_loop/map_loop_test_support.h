#pragma once
// Shared pieces of the map-loop tests: the bench with the map-loop routines and the system
// library, stand-ins that note their calls in order, and small maps and armies in RAM.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/kit/kit.h"
#include "game/map_loop/map_loop_routines.h"
#include "game/map_loop/map_ram.h"
#include "game/system/system_routines.h"
#include "game/testing/guest_bench.h"
#include "game/testing/traced_bench.h"
#include "runtime/cpu/bus_access.h"
#include "runtime/cpu/m68k.h"

namespace map_test {

using namespace map_ram;

struct MapBench : TracedBench {
    void SetUp() override { ASSERT_TRUE(bench.use({register_system_routines, register_map_loop_routines})); }


    // Army `n`: control byte, alliance mask, home cell, funds, block of `slots` unit slots from
    // unit slot `first`.
    void army(unsigned n, uint8_t control, uint8_t alliance = 0, uint8_t home_row = 0xFF, uint8_t home_column = 0xFF,
              uint32_t funds = 0, unsigned first = 0, uint8_t slots = 1)
    {
        uint32_t a = army_record(n);
        bench.ram32(a + army::FUNDS, funds);
        bench.ram32(a + army::FIRST_UNIT, unit_record(first));
        bench.ram8(a + army::SLOT_COUNT, slots);
        bench.ram8(a + army::CONTROL, control);
        bench.ram8(a + army::ALLIANCE, alliance);
        bench.ram8(a + army::HOME_ROW, home_row);
        bench.ram8(a + army::HOME_COLUMN, home_column);
    }
    void all_units_free()
    {
        for (unsigned i = 0; i < UNIT_COUNT; ++i)
            bench.ram8(unit_record(i), 0xFF);
    }
    void unit(unsigned slot, uint8_t row, uint8_t column, uint16_t type, uint8_t status, uint8_t army_number,
              uint8_t supply = 0)
    {
        uint32_t u = unit_record(slot);
        bench.ram8(u + unit::ROW, row);
        bench.ram8(u + unit::COLUMN, column);
        bench.ram16(u + unit::TYPE, type);
        bench.ram8(u + unit::STATUS, status);
        bench.ram8(u + unit::SUPPLY, supply);
        bench.ram8(u + unit::ARMY, army_number);
    }
    void current_army(unsigned n)
    {
        bench.ram32(CURRENT_ARMY, army_record(n));
        bench.ram8(CURRENT_ARMY_NUMBER, static_cast<uint8_t>(n));
    }
    void date(uint8_t year, uint8_t month, uint8_t day)
    {
        bench.ram8(DATE_YEAR, year);
        bench.ram8(DATE_MONTH, month);
        bench.ram8(DATE_DAY, day);
    }
    // The month tables at their addresses: common and leap years.
    void month_tables()
    {
        // Byte 0 of each is not a month; the leap table's byte 0 is the common December.
        ASSERT_TRUE(bench.rom().bytes(MONTH_LENGTHS, {0, 32, 29, 32, 31, 32, 31, 32, 32, 31, 32, 31}));
        ASSERT_TRUE(bench.rom().bytes(LEAP_MONTH_LENGTHS, {32, 32, 30, 32, 31, 32, 31, 32, 32, 31, 32, 31, 32}));
    }
    uint32_t d(int n) const { return m68k_regs.d[n]; }
};

} // namespace map_test
