#pragma once
// The world of the combat sequence tests, on any bench: the attacker (unit 0, army 0, the
// player's, type 1 of class 1) and the target (unit 8, army 1, the computer's, type 2 of class 2)
// on neighbouring cells of row 4, their weapons, armies and the combat variables.
#include <array>
#include <cstdint>

#include "game/combat/combat_test_support.h"

namespace sequence_test {

using namespace combat_test;

constexpr uint32_t SIDE0 = 0xFFD060, SIDE1 = 0xFFD080;
constexpr uint32_t ARMY0 = 0xFFC800, ARMY1 = 0xFFC820;
constexpr uint32_t LIST = 0xFFEC00;
constexpr int ATTACKER = 0, TARGET = 8;

inline Weapon make(uint8_t kind, std::array<uint8_t, 5> effect, uint8_t shots, uint8_t range, uint8_t initiative)
{
    Weapon w;
    w.kind = kind;
    w.effect = effect;
    w.shots_class0 = w.shots_other = shots;
    w.range = range;
    w.initiative = initiative;
    return w;
}

// Unit `u` of type `t` at (row, column) with its status, rounds, experience, army and +5.
inline void put_unit(GuestBench& b, int u, uint16_t t, uint8_t row, uint8_t column, uint8_t status,
                     std::array<uint8_t, 4> ammo, uint8_t experience, uint8_t army_number, uint8_t supply)
{
    uint32_t a = unit_address(u);
    b.ram_fill(a, 24, 0);
    b.ram8(a, row);
    b.ram8(a + 1, column);
    b.ram16(a + 2, t);
    b.ram8(a + 4, status);
    b.ram8(a + 5, supply);
    for (uint32_t k = 0; k < 4; ++k) {
        b.ram8(a + 6 + k, ammo[k]);
        b.ram8(a + 10 + k, 0xFF);
    }
    b.ram8(a + 14, experience);
    b.ram8(a + 15, army_number);
}

// A map cell whose terrain row gives `value` under every ground condition, of cover `cover`.
inline bool put_cell(GuestBench& b, uint8_t row, uint8_t column, uint8_t code, uint8_t value, uint8_t cover)
{
    TerrainRow r;
    for (auto& p : r)
        p = {1, value};
    b.ram8(MAP_CELLS + 64u * row + column, code);
    return b.rom().terrain_row(code, r) && b.rom().bytes(COVER_TABLE + value, {cover});
}

inline void put_army(GuestBench& b, uint32_t a, int first, uint8_t slots, uint8_t control, uint8_t alliance)
{
    b.ram32(a + 4, unit_address(first));
    b.ram8(a + 8, slots);
    b.ram8(a + 9, control);
    b.ram8(a + 11, alliance);
}

// Weapons: 10 close (kind 1, 2 shots, initiative 3), 11 ranged (range 2, initiative 7), both
// harmless to class 3; the target's 20 ranged, 21 close (initiative 5), 22 harmless to class 1.
// `fresh` clears the image first (not under reference code already placed in it).
inline bool world(GuestBench& b, bool fresh = true)
{
    if (fresh)
        b.rom().clear();
    UnitType a, t, c;
    a.target_class = 1;
    a.defence_other = 30;
    a.full_strength = 10;
    a.weapons = {10, 11, 12, 0};
    t.target_class = 2;
    t.defence_other = 50;
    t.defence_class0 = 40;
    t.full_strength = 10;
    t.weapons = {20, 21, 22, 0};
    c.target_class = 3;
    bool ok = b.rom().unit_type(1, a) && b.rom().unit_type(2, t) && b.rom().unit_type(3, c);
    ok = ok && b.rom().weapon(0, Weapon{}) && b.rom().weapon(10, make(1, {100, 100, 100, 0, 100}, 2, 1, 3)) &&
         b.rom().weapon(11, make(4, {100, 100, 100, 0, 100}, 1, 2, 7)) &&
         b.rom().weapon(20, make(8, {60, 60, 60, 60, 60}, 1, 2, 4)) &&
         b.rom().weapon(21, make(2, {50, 50, 50, 50, 50}, 1, 1, 5)) &&
         b.rom().weapon(22, make(3, {50, 0, 50, 50, 50}, 1, 1, 9));
    b.ram_fill(0xFFA000, 0x1000, 0);
    ok = ok && put_cell(b, 4, 4, 3, 7, 0) && put_cell(b, 4, 5, 5, 9, 0) && put_cell(b, 4, 6, 6, 11, 0);
    b.ram_fill(0xFFC800, 0x100, 0);
    b.ram_fill(0xFFCD00, 0x100, 0);
    b.ram_fill(0xFFB000, 256 * 24, 0xFF);
    put_army(b, ARMY0, ATTACKER, 4, 1, 0x01);
    put_army(b, ARMY1, TARGET, 3, 2, 0x02);
    b.ram32(0xFFCC10, ARMY0);
    b.ram8(0xFFCC17, 0);
    b.ram8(0xFFCC19, 2); // results only
    b.ram8(0xFFCC1E, 0);
    put_unit(b, ATTACKER, 1, 4, 4, 0x05, {9, 9, 9, 9}, 40, 0, 0x11);
    put_unit(b, TARGET, 2, 4, 5, 0x04, {3, 3, 3, 3}, 20, 1, 0x22);
    for (int u : {9, 10})
        put_unit(b, u, 2, 8, 8, 0x03, {1, 1, 1, 1}, 0, 1, 0);
    b.ram32(0xFFCD0C, unit_address(ATTACKER));
    b.ram32(0xFFCD10, type_address(1));
    b.ram32(0xFFCD82, weapon_address(10));
    b.ram16(0xFFCD86, 0);
    b.ram32(0xFFCD42, unit_address(TARGET));
    b.ram32(0xFFCD8A, type_address(2));
    b.ram8(0xFFD005, 0x11);
    b.ram8(0xFFCDAA, 0);
    b.ram8(0xFFCDAB, 0);
    return ok;
}

} // namespace sequence_test
