#pragma once
// The bench of the attack, strike, capture and map-end tests: the real map-view and system
// routines and the lookups the orders use, stand-ins for the panels, screens and frames (noted in
// order) and for the unit removal (which goes on at the map view), and builders for the records and
// image tables these routines read.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/combat/combat_routines.h"
#include "game/map_screen/map_screen_routines.h"
#include "game/map_view/map_view_routines.h"
#include "game/orders/attack_ram.h"
#include "game/orders/orders_routines.h"
#include "game/system/system_routines.h"
#include "game/testing/guest_bench.h"
#include "game/unit_actions/unit_actions_routines.h"
#include "runtime/cpu/bus_access.h"
#include "runtime/cpu/m68k.h"

namespace attack_test {

using namespace attack_ram;


// Models written from the routines' descriptions for the differential cases, where both sides
// call the same stand-in. unit_map_cell: A6 := the unit in hand, D6.w := its cell index, A0 := its MapCells byte,
// D0 := that byte.
inline void unit_map_cell_model()
{
    uint32_t u = m68k_read32(CURRENT_UNIT);
    m68k_regs.a[6] = u;
    uint32_t index = (m68k_read8(u & 0xFFFFFF) & 0x3F) * 64u + (m68k_read8((u + 1) & 0xFFFFFF) & 0x3F);
    m68k_regs.d[6] = (m68k_regs.d[6] & 0xFFFF0000) | index;
    m68k_regs.a[0] = 0xFFFFA000 + index;
    m68k_regs.d[0] = m68k_read8(MAP_CELLS + index);
}
// unit_experience_cap: 250 after a carry or from 250 up.
inline void experience_cap_model()
{
    uint32_t a = (m68k_regs.a[2] + 14) & 0xFFFFFF;
    if ((m68k_regs.sr & SR_C) || m68k_read8(a) >= 250)
        m68k_write8(a, 250);
}
// unit_weapon_pick: the first slot of the wanted kind; its slot with ammunition, else $FF8 +
// slot; -1 when none; flags from TST.B D0.
inline void weapon_pick_model()
{
    uint32_t u = m68k_regs.a[0] & 0xFFFFFF;
    uint32_t type = unit_type::TABLE + unit_type::SIZE * m68k_read16(u + 2);
    uint32_t result = 0xFFFFFFFF;
    for (uint32_t s = 0; s < 4; ++s) {
        uint32_t w = weapon::TABLE + weapon::SIZE * m68k_read16(type + 26 + 2 * s);
        if (m68k_read8(w + 1) == (m68k_regs.d[0] & 0xFF)) {
            result = m68k_read8(u + 6 + s) != 0 ? s : 0xFF8 + s;
            break;
        }
    }
    m68k_regs.d[0] = result;
    uint16_t f = m68k_regs.sr & ~(SR_N | SR_Z | SR_V | SR_C);
    if ((result & 0x80) != 0)
        f |= SR_N;
    if ((result & 0xFF) == 0)
        f |= SR_Z;
    m68k_regs.sr = f;
}

// The continuations the code under test may reach.
inline const std::vector<uint32_t>& continuations()
{
    static const std::vector<uint32_t> c = {UNIT_ACTION_FINISH, CURSOR_STATE_DISPATCH,
                                            0x00D184, 0x00D0CE, 0x00D0DC, 0x00D0F8, 0x00D0EA, 0x00D0B2,
                                            TITLE_SCREEN, MAP_END, ENDING_SEQUENCE};
    return c;
}

inline std::string cont(uint32_t a)
{
    char b[32];
    std::snprintf(b, sizeof b, "continued at $%06X", a);
    return b;
}

struct AttackBench : ::testing::Test {
    GuestBench bench;
    std::vector<std::string> trace; // calls of the stand-ins, in order

    void SetUp() override
    {
        // The cell and cursor lookups, the terrain value, the weapon pick and the experience cap
        // run for real.
        ASSERT_TRUE(bench.use({register_system_routines, register_map_view_routines, register_map_screen_routines,
                               register_unit_actions_routines, register_combat_routines, register_orders_routines}));
        fresh_ram();
        for (uint32_t a : continuations())
            bench.continuation(a);
        // stand-ins: the panels, the redraws, the frames, the flash, the battle start, the sound, the screen reset and
        // the printers are screens and frames noted in order; the reach (a flood fill with its own tests) and the type
        // marks are noted with their arguments; the unit removal goes on at the map view
        for (uint32_t a : {STATUS_PANEL_FRAME_DRAW, STATUS_PANEL_DRAW, BUILD_VISIBILITY_BITMAP, UNIT_ACTION_FINISH_ENTRY,
                           REDRAW_MAP_VIEW, VIEW_SHOW_CELL, FRAME_TICK, TARGET_CELL_FLASH, BATTLE_START_STRIKE,
                           UNIT_TYPE_AVAIL_SET, MAP_REACH_COMPUTE, SOUND_COMMAND, SCREEN_RESET, PRINT_DATE,
                           PRINT_PSTRING_BIG, PRINT_PSTRING_BIG_BODY})
            note(a);
        model_unit_remove();
    }

    // Work RAM of a map with no unit, no army in play, no home cell, sites at full value.
    void fresh_ram()
    {
        bench.ram_fill(0xFF7000, 0x1000, 0);
        bench.ram_fill(0xFFCC00, 0x100, 0);
        bench.ram_fill(0xFFCD00, 0x100, 0);
        bench.ram_fill(0xFFD000, 0x1000, 0);
        bench.ram_fill(0xFFA000, 0x6000, 0);
        bench.ram_fill(0xFFC800, 0x800, 0);
        for (unsigned slot = 0; slot < 256; ++slot)
            bench.ram8(0xFFB000 + 24 * slot, 0xFF);
        bench.ram_fill(0xFFC900, 256, 100);
        for (unsigned n = 0; n < 8; ++n) {
            bench.ram8(army_record(n) + army::HOME_ROW, 0xFF);
            bench.ram8(army_record(n) + army::HOME_COLUMN, 0xFF);
        }
        bench.ram8(BOUND_COLUMN_MIN, 0);
        bench.ram8(BOUND_ROW_MIN, 0);
        bench.ram8(BOUND_COLUMN_MAX, 64);
        bench.ram8(BOUND_ROW_MAX, 64);
    }

    // ---- Stand-ins.
    static std::string hex(uint32_t a)
    {
        char b[16];
        std::snprintf(b, sizeof b, "$%06X", a);
        return b;
    }
    void note(uint32_t address, std::function<void()> body = nullptr)
    {
        bench.stand_in(address, [this, address, body] {
            trace.push_back(hex(address));
            if (body)
                body();
        });
    }
    int count(uint32_t address) const
    {
        int n = 0;
        for (const std::string& s : trace)
            n += s == hex(address);
        return n;
    }
    // Whether a MapCells byte is a site cell (it owns a SiteValues byte).
    static bool site_cell(uint8_t byte) { return byte < 0x80 && m68k_read8(map_ram::TERRAIN_SITE_TABLE + byte) != 0; }
    std::vector<uint32_t> removed;
    void model_unit_remove()
    {
        note(UNIT_REMOVE_AND_REFRESH, [this] {
            uint32_t u = m68k_read32(CURRENT_UNIT) & 0xFFFFFF;
            removed.push_back(u);
            m68k_write8(u, 0xFF);
            for (int r = 0; r < 8; ++r)
                m68k_regs.d[r] = 0xDEAD0000u + r;
        });
    }
    // Test data in the image, written over what an earlier set-up put there.
    static void poke_rom(uint32_t address, const std::vector<uint8_t>& data)
    {
        for (size_t i = 0; i < data.size(); ++i)
            rom_image[address + i] = data[i];
    }

    // ---- Records.
    void unit(unsigned slot, uint8_t row, uint8_t column, uint16_t type, uint8_t status, uint8_t army_number,
              uint8_t experience = 0, std::vector<uint8_t> ammo = {5, 5, 5, 5})
    {
        uint32_t u = unit_record(slot);
        bench.ram_fill(u, 24, 0);
        bench.ram8(u + 0, row);
        bench.ram8(u + 1, column);
        bench.ram16(u + 2, type);
        bench.ram8(u + 4, status);
        for (unsigned i = 0; i < 4; ++i)
            bench.ram8(u + 6 + i, ammo[i]);
        for (unsigned i = 0; i < 4; ++i)
            bench.ram8(u + 10 + i, 0xFF);
        bench.ram8(u + 14, experience);
        bench.ram8(u + 15, army_number);
    }
    void in_hand(unsigned slot)
    {
        uint32_t u = unit_record(slot);
        bench.ram32(CURRENT_UNIT, u);
        bench.ram32(CURRENT_UNIT_TYPE, unit_type_record(bench.peek16(u + 2)));
    }
    void army(unsigned n, uint8_t control, uint8_t alliance, uint8_t home_row = 0xFF, uint8_t home_column = 0xFF,
              uint8_t slots = 0, unsigned first_slot = 0)
    {
        uint32_t a = army_record(n);
        bench.ram8(a + army::CONTROL, control);
        bench.ram8(a + army::ALLIANCE, alliance);
        bench.ram8(a + army::HOME_ROW, home_row);
        bench.ram8(a + army::HOME_COLUMN, home_column);
        bench.ram8(a + army::SLOT_COUNT, slots);
        bench.ram32(a + army::FIRST_UNIT, unit_record(first_slot));
    }
    void current_army(unsigned n)
    {
        bench.ram32(CURRENT_ARMY, army_record(n));
        bench.ram8(CURRENT_ARMY_NUMBER, static_cast<uint8_t>(n));
    }
    // A unit type in the image: kind +22, flags +25, weapon indices +26.., capture bonus +9.
    void type(unsigned t, uint8_t kind, std::vector<uint16_t> weapons = {0, 0, 0, 0}, uint8_t flags = 0,
              uint8_t capture_bonus = 0)
    {
        std::vector<uint8_t> r(34, 0);
        r[9] = capture_bonus;
        r[22] = kind;
        r[25] = flags;
        for (unsigned i = 0; i < 4; ++i) {
            r[26 + 2 * i] = static_cast<uint8_t>(weapons[i] >> 8);
            r[27 + 2 * i] = static_cast<uint8_t>(weapons[i]);
        }
        poke_rom(unit_type_record(t), r);
    }
    // A weapon: shot kind +0, weapon code +1, shots +7, range/power +9.
    void weapon_record(unsigned i, uint8_t shot_kind, uint8_t code, uint8_t shots, uint8_t range_power)
    {
        std::vector<uint8_t> r(14, 0);
        r[0] = shot_kind;
        r[1] = code;
        r[7] = shots;
        r[9] = range_power;
        poke_rom(weapon::TABLE + weapon::SIZE * i, r);
    }
    void cell(unsigned row, unsigned column, uint8_t code) { bench.ram8(MAP_CELLS + row * 64 + column, code); }
    uint8_t cell_at(unsigned row, unsigned column) const { return bench.peek8(MAP_CELLS + row * 64 + column); }
    // TerrainSiteTable and WreckedTerrainTable entries, by code (bytes written one by one).
    void site_table(std::vector<std::pair<uint8_t, uint8_t>> entries)
    {
        for (auto [code, site] : entries)
            poke_rom(map_ram::TERRAIN_SITE_TABLE + code, {site});
    }
    void wrecked_table(std::vector<std::pair<uint8_t, uint8_t>> entries)
    {
        for (auto [code, wrecked] : entries)
            poke_rom(WRECKED_TERRAIN + code, {wrecked});
    }
    void random_word(uint16_t w) { bench.ram16(RANDOM_LOW, w); }

    // Calls `address` with the map loop's stack level just above the call (so a restart of the
    // map's end lands where the bench's return address lies).
    bool run(uint32_t address)
    {
        bench.ram32(MAP_LOOP_STACK, m68k_regs.a[7] - 4);
        return bench.call(address);
    }
    std::vector<std::string> ends() const { return bench.continued(); }
};

} // namespace attack_test
