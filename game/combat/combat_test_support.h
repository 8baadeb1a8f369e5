#pragma once
// The bench of the combat tests: unit types, weapons and terrain in the image, units in work
// RAM with their ammunition and experience, and the weather.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "game/combat/combat_routines.h"
#include "game/kit/layout.h"
#include "game/map_view/map_view_routines.h"
#include "game/unit_actions/unit_actions_routines.h"
#include "game/testing/guest_bench.h"
#include "game/testing/image_records.h"
#include "game/testing/ram_builders.h"
#include "runtime/cpu/m68k.h"

namespace combat_test {

constexpr uint32_t WEATHER = 0xFFCDAA;
constexpr uint32_t GROUND = 0xFFCDAB;
constexpr uint32_t COVER_TABLE = 0x02B18E;

inline uint32_t type_address(unsigned t) { return UNIT_TYPE_TABLE + UNIT_TYPE_SIZE * t; }
inline uint32_t weapon_address(unsigned w) { return WEAPON_TABLE + WEAPON_SIZE * w; }
inline uint32_t unit_address(int u) { return UNIT_TABLE + UNIT_RECORD_SIZE * static_cast<uint32_t>(u); }

// The real routines of the map view, the unit actions and the combat run. A test stands in for
// a routine of another folder only where a case must choose its answer (random draws, menu
// picks, the cell rule, the supply level), where the call alone matters (drawing, frames, the
// message stubs, which show a text and jump on) or where the chain leaves for the map loop
// ($00A638); those routines have their own tests in their folders. The pause $011644 belongs
// to the computer army's turn, not translated yet: a stand-in until it lands.
struct CombatBench : ::testing::Test {
    GuestBench bench;

    void SetUp() override
    {
        ASSERT_TRUE(bench.use({register_map_view_routines, register_unit_actions_routines, register_combat_routines}));
        bench.ram_fill(0xFFB000, 0x2000, 0);
    }

    // Unit `u` of type `t` at (row, column) with its four ammunition bytes and its experience.
    void unit(int u, uint8_t t, uint8_t row, uint8_t column, std::array<uint8_t, 4> ammo = {9, 9, 9, 9},
              uint8_t experience = 0)
    {
        UnitFields f;
        f.row = row;
        f.column = column;
        f.type = t;
        f.status = 0x0A;
        f.carried[0] = f.carried[1] = f.carried[2] = f.carried[3] = 0xFF;
        ASSERT_TRUE(ram_put_unit(u, f));
        uint32_t a = unit_address(u);
        bench.ram16(a + 2, t); // the type index is a word
        for (int k = 0; k < 4; ++k)
            bench.ram8(a + 6 + static_cast<uint32_t>(k), ammo[static_cast<size_t>(k)]);
        bench.ram8(a + 14, experience);
    }
    // One map cell whose terrain row gives `value` under every ground condition, and the cover
    // byte of that value (of value 0 for a code of 69 or more, which has no row).
    void cell(uint8_t row, uint8_t column, uint8_t code, uint8_t value, uint8_t cover)
    {
        TerrainRow r;
        for (auto& p : r)
            p = {1, value};
        if (code < 69) {
            ASSERT_TRUE(bench.rom().terrain_row(code, r));
        }
        bench.ram8(MAP_CELLS + 64u * row + column, code);
        ASSERT_TRUE(bench.rom().bytes(COVER_TABLE + (code < 69 ? value : 0u), {cover}));
    }
    void weather(uint8_t w, uint8_t ground = 0)
    {
        bench.ram8(WEATHER, w);
        bench.ram8(GROUND, ground);
    }
};

// A weapon of `kind` with `shots` a step and `effect` against every class.
inline Weapon even_weapon(uint8_t kind, uint8_t shots, uint8_t effect, uint8_t range = 1)
{
    Weapon w;
    w.kind = kind;
    w.effect = {effect, effect, effect, effect, effect};
    w.shots_class0 = shots;
    w.shots_other = shots;
    w.range = range;
    return w;
}

// The hit chance as the formula gives it, for defence and cover of at most 100.
inline int model_hit_chance(int base, int attacker_experience, int target_experience, int defence, int cover)
{
    int e = (base + attacker_experience / 10) & 0xFF;
    e -= target_experience / 20;
    if (e < 0)
        e = 0;
    int chance = e * (100 - defence) * (100 - cover) / 10000;
    return chance > 100 ? 100 : chance;
}

// Runs each set-up of a routine with the layout recorder attached, then checks what was laid out:
// no fault on the way, and the instructions run (with the given data ranges) tile [entry, end).
// `run(i)` makes the call after set-up i, with its own checks (an exit contract, say).
template <class Fixture>
void check_layout(std::type_identity_t<Fixture>& t, const char* name, uint32_t entry, uint32_t end,
                  const std::vector<std::function<void(Fixture&)>>& setups, const std::function<void(size_t)>& run,
                  const std::vector<std::pair<uint32_t, uint32_t>>& data = {})
{
    char hex[8];
    std::snprintf(hex, sizeof hex, "%06X", entry);
    SCOPED_TRACE(std::string(name) + " $" + hex);
    kit::LayoutRecorder layout(entry);
    for (size_t i = 0; i < setups.size(); ++i) {
        SCOPED_TRACE(i);
        setups[i](t);
        layout.restart(entry);
        run(i);
    }
    EXPECT_EQ(layout.errors(), "");
    EXPECT_EQ(layout.tiles(entry, end, data), "");
}

} // namespace combat_test
