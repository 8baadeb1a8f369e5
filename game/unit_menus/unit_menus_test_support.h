#pragma once
// Shared pieces of the unit-menu tests: the bench with this folder's routines, stand-ins that
// note their calls in order (with what they saw), and small armies, units and types.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "game/kit/kit.h"
#include "game/map_view/map_view_routines.h"
#include "game/system/system_routines.h"
#include "game/testing/guest_bench.h"
#include "game/testing/traced_bench.h"
#include "game/title/title_routines.h"
#include "game/unit_menus/unit_menus_ram.h"
#include "game/unit_menus/unit_menus_routines.h"
#include "runtime/cpu/bus_access.h"
#include "runtime/cpu/m68k.h"

namespace menus_test {

using namespace unit_menus_ram;

struct MenusBench : TracedBench {
    void SetUp() override { ASSERT_TRUE(bench.use({register_unit_menus_routines})); }

    // A list screen with the real printers, fog and menu set-up. Stand-ins: the backdrop and the
    // map-screen rebuild (whole screens: VDP reset, art and maps not in this image); the backdrop
    // leaves the menu layout of its own window behind.
    void real_list_screen()
    {
        ASSERT_TRUE(bench.use({register_unit_menus_routines, register_map_view_routines, register_title_routines,
                               register_system_routines}));
        note(0x00F81C, "draw_window_backdrop", [this] {
            bench.ram32(MENU_WINDOW_POSITION, 0x02032414);
            bench.ram16(TEXT_TILE_WORD, 0x8152);
            bench.ram16(MENU_PER_ROW, 3);
            bench.ram16(MENU_COLUMN_STEP, 0x0C04);
        });
        note(0x009F38, "map_screen_setup");
    }


    // Army `n` with `slots` unit slots from slot `first`, made current.
    void army(unsigned n, uint32_t funds, unsigned first, uint8_t slots, uint8_t country = 0)
    {
        uint32_t a = army_record(n);
        bench.ram32(a + army::FUNDS, funds);
        bench.ram32(a + army::FIRST_UNIT, unit_record(first));
        bench.ram8(a + army::SLOT_COUNT, slots);
        bench.ram8(a + army::COUNTRY, country);
        bench.ram32(CURRENT_ARMY, a);
        bench.ram8(CURRENT_ARMY_NUMBER, static_cast<uint8_t>(n));
    }
    void all_units_free()
    {
        for (unsigned i = 0; i < UNIT_COUNT; ++i)
            bench.ram8(unit_record(i), 0xFF);
    }
    void unit(unsigned slot, uint8_t row, uint8_t column, uint16_t type, uint8_t status = 0)
    {
        uint32_t u = unit_record(slot);
        bench.ram8(u + unit::ROW, row);
        bench.ram8(u + unit::COLUMN, column);
        bench.ram16(u + unit::TYPE, type);
        bench.ram8(u + unit::STATUS, status);
    }
    void type(unsigned t, uint8_t kind, uint8_t deploy_class, uint8_t strength = 4, uint16_t price = 100)
    {
        UnitType ut;
        ut.name = "TYPE" + std::to_string(t);
        ut.kind = kind;
        ut.flags24 = deploy_class;
        ut.full_strength = strength;
        ut.price = price;
        ASSERT_TRUE(bench.rom().unit_type(t, ut)) << bench.rom().last_error();
    }
    void cursor_cell(uint8_t column, uint8_t row)
    {
        bench.ram8(CURSOR_COLUMN, 2);
        bench.ram8(ORIGIN_COLUMN, static_cast<uint8_t>(column - 2));
        bench.ram8(CURSOR_ROW, 3);
        bench.ram8(ORIGIN_ROW, static_cast<uint8_t>(row - 3));
    }
    // Sets Z (and clears N) from D0.l, as menu_run leaves its result.
    static void flags_from_d0()
    {
        uint16_t& sr = m68k_regs.sr;
        sr = static_cast<uint16_t>(sr & ~0x0C);
        if (m68k_regs.d[0] == 0)
            sr |= 0x04;
        if (m68k_regs.d[0] & 0x80000000u)
            sr |= 0x08;
    }
    // A menu_run stand-in that gives `result` (1 choice, 0 cancel, -1 second confirm) with the
    // handler and the text pointer.
    void menu_result(uint32_t address, int32_t result, uint32_t handler = 0, uint32_t text = 0)
    {
        note(address, "menu_run", [result, handler, text] {
            m68k_regs.d[0] = static_cast<uint32_t>(result);
            m68k_regs.a[0] = handler;
            m68k_regs.a[1] = text;
            flags_from_d0();
        });
    }
    // Menu answers given in turn by menu_answers_at: D0 (1 choice, 0 cancel, -1 second confirm),
    // A0 the handler, A1 the text pointer (a WorkList entry).
    struct MenuAnswer {
        int32_t result;
        uint32_t handler;
        uint32_t text;
    };
    std::deque<MenuAnswer> menu_answers;
    void menu_answers_at(uint32_t address, std::string name)
    {
        note(address, std::move(name), [this] {
            ASSERT_FALSE(menu_answers.empty());
            MenuAnswer m = menu_answers.front();
            menu_answers.pop_front();
            m68k_regs.d[0] = static_cast<uint32_t>(m.result);
            m68k_regs.a[0] = m.handler;
            m68k_regs.a[1] = m.text;
            flags_from_d0();
        });
    }
    uint32_t d(int n) const { return m68k_regs.d[n]; }
    uint32_t a(int n) const { return m68k_regs.a[n]; }
};

} // namespace menus_test
