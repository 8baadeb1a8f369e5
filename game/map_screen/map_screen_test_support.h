#pragma once
// Shared pieces of the map-screen tests: the bench with the game's routines in place, stand-ins
// that note their calls in order, and the records of the map phase in RAM and in the image.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/drawing/drawing_routines.h"
#include "game/map_loop/map_loop_routines.h"
#include "game/map_screen/map_screen_ram.h"
#include "game/map_screen/map_screen_routines.h"
#include "game/map_view/map_view_routines.h"
#include "game/system/system_routines.h"
#include "game/testing/guest_bench.h"
#include "game/testing/traced_bench.h"
#include "game/testing/image_records.h"
#include "game/title/title_routines.h"
#include "runtime/cpu/m68k.h"

namespace map_screen_test {

using namespace map_screen_ram;

constexpr uint32_t FRAME_TICK = 0x01405A;
constexpr uint32_t WAIT_VBLANK = 0x005AC6;

struct ScreenBench : TracedBench {
    void SetUp() override
    {
        ASSERT_TRUE(bench.use({register_system_routines, register_title_routines, register_map_view_routines,
                               register_drawing_routines, register_map_loop_routines, register_map_screen_routines}));
    }
    void set_z_from_d0()
    {
        m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & ~0x0C) | (m68k_regs.d[0] ? 0 : 0x04));
    }
    void bounds(uint8_t min_column, uint8_t min_row, uint8_t max_column, uint8_t max_row)
    {
        bench.ram8(BOUND_COLUMN_MIN, min_column);
        bench.ram8(BOUND_ROW_MIN, min_row);
        bench.ram8(BOUND_COLUMN_MAX, max_column);
        bench.ram8(BOUND_ROW_MAX, max_row);
    }
    void view(uint8_t origin_column, uint8_t origin_row, int8_t cursor_column, int8_t cursor_row)
    {
        bench.ram8(ORIGIN_COLUMN, origin_column);
        bench.ram8(ORIGIN_ROW, origin_row);
        bench.ram8(CURSOR_COLUMN, static_cast<uint8_t>(cursor_column));
        bench.ram8(CURSOR_ROW, static_cast<uint8_t>(cursor_row));
    }
    void current_army(unsigned n)
    {
        bench.ram32(CURRENT_ARMY, army_record(n));
        bench.ram8(CURRENT_ARMY_NUMBER, static_cast<uint8_t>(n));
    }
    uint16_t plane_a(unsigned row, unsigned column) const { return bench.peek16(cell(PLANE_A, row, column)); }
    uint32_t d(int n) const { return m68k_regs.d[n]; }
};

} // namespace map_screen_test
