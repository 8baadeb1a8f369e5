// For every routine: its instructions, run along all their paths by the set-ups given, fill the
// addresses from its entry to the next routine's, with each call at its site; and its exit
// contract: only the registers it names change, and the stack comes back as it was.
// Callees are stand-ins throughout: a layout check follows the routine's own instructions, and
// the stand-ins steer it down each of its paths.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "game/combat/combat_test_support.h"
#include "game/kit/layout.h"

namespace {

using namespace combat_test;

constexpr uint32_t LAYOUT_ATTACKER = 0xFFB000;
constexpr uint32_t LAYOUT_TARGET = 0xFFB018;

struct Layouts : CombatBench {
    uint8_t base = 60; // D2 for the calculation entered directly
    // Registers a set-up asks for (0: the common value).
    uint32_t a0 = 0, a1 = 0, a2 = 0, d0 = 0, a6 = 0, d1 = 0, d2 = 0;
    bool carry = false;
    uint16_t seed = 0;
    uint8_t level = 3;

    // The rearm: unit 0 of army 0 (type 1, kind 3) with type rows, the kind's offer and funds.
    void rearm(uint8_t own_b, uint8_t first_a, std::vector<int16_t> offer, uint8_t status, uint8_t experience, uint32_t funds)
    {
        bench.rom().clear();
        for (unsigned ty = 1; ty < 4; ++ty) {
            UnitType u;
            u.kind = 3;
            u.price = static_cast<uint16_t>(100 * ty);
            ASSERT_TRUE(bench.rom().unit_type(ty, u));
        }
        ASSERT_TRUE(bench.rom().weapon(0, Weapon{}));
        std::vector<uint8_t> rows(12 * 4, 0);
        rows[12 + 1] = own_b;
        rows[12 * 2] = first_a;
        ASSERT_TRUE(bench.rom().bytes(0x0280EC, rows));
        for (uint32_t i = 0; i < 4; ++i)
            bench.ram16(0xFF9E18 + 2 * i, static_cast<uint16_t>(i < offer.size() ? offer[i] : -1));
        bench.ram_fill(0xFFC800, 0x20, 0);
        bench.ram32(0xFFC800, funds);
        bench.ram32(0xFFC804, UNIT_TABLE);
        bench.ram8(0xFFC808, 3);
        bench.ram32(0xFFCC10, 0xFFC800);
        for (int u = 0; u < 3; ++u) {
            unit(u, 1, 2, 2, {1, 1, 1, 1}, experience);
            bench.ram8(unit_address(u) + 4, status);
        }
        bench.ram8(unit_address(1), 0xFF);
        bench.ram8(unit_address(2) + 4, 0x80);
        bench.ram32(0xFFCD0C, UNIT_TABLE);
        bench.ram32(0xFFCD10, type_address(1));
        level = 3;
    }

    void SetUp() override
    {
        CombatBench::SetUp();
        // random_next: a word that walks through the remainders 0-99.
        bench.stand_in(0x005AF4, [this] {
            seed = static_cast<uint16_t>(seed + 37);
            bench.ram16(0xFF0020, seed);
            bench.ram16(0xFF0022, seed);
        });
        for (uint32_t a : {0x014E5Cu, 0x00B616u, 0x00C6B0u, 0x00A0EEu, 0x009CC8u, 0x005B30u, 0x01405Au, 0x009A52u, 0x00C3D8u, 0x012DC0u,
                           0x009090u, 0x00C7B4u, 0x011644u})
            bench.stand_in(a, nullptr);
        bench.stand_in(0x00E686, [this] { m68k_regs.d[0] = level; });
        // neighbour_cell_in_bounds: directions 0 and 1 lie outside, the others one column on.
        bench.stand_in(0x00C612, [] {
            bool in = (m68k_regs.d[0] & 0xFFFF) > 1;
            if (in)
                m68k_regs.d[1] += 1;
            m68k_regs.d[0] = in ? 1 : 0;
            m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & ~SR_Z) | (in ? 0 : SR_Z));
        });
    }
    // A fight of unit 0 (army 0, the player's) and unit 8 (army 1's first of 3 slots).
    void fight(uint8_t setting, uint8_t i0, uint8_t i1, uint8_t s0, uint8_t s1, bool last_unit)
    {
        bench.rom().clear();
        UnitType t;
        t.full_strength = 12;
        ASSERT_TRUE(bench.rom().unit_type(1, t));
        bench.ram_fill(0xFFC800, 0x100, 0);
        bench.ram32(0xFFC804, unit_address(0));
        bench.ram8(0xFFC808, 4);
        bench.ram8(0xFFC809, 1);
        bench.ram32(0xFFC824, unit_address(8));
        bench.ram8(0xFFC828, 3);
        bench.ram8(0xFFC829, 2);
        bench.ram32(0xFFCC10, 0xFFC800);
        bench.ram8(0xFFCC19, setting);
        unit(0, 1, 4, 4);
        unit(8, 1, 4, 5);
        bench.ram8(unit_address(8) + 15, 1);
        for (int u : {9, 10})
            bench.ram8(unit_address(u), last_unit ? 0xFF : 3);
        bench.ram8(unit_address(0) + 4, s0);
        bench.ram8(unit_address(8) + 4, s1);
        uint8_t init[2] = {i0, i1}, strength[2] = {s0, s1};
        for (uint32_t k = 0; k < 2; ++k) {
            uint32_t r = 0xFFD060 + 32 * k;
            bench.ram8(r + 3, 100);
            bench.ram8(r + 4, 1);
            bench.ram8(r + 5, strength[k]);
            bench.ram8(r + 6, strength[k]);
            bench.ram8(r + 7, init[k]);
        }
        bench.ram32(0xFFCD0C, unit_address(0));
        bench.ram32(0xFFCD42, unit_address(8));
    }
    // An attacker of type 1 (class `attacker_class`, +25 `flags`, kind `kind`) with weapons
    // 10-13 and a target of type 2 (class `target_class`) on a cell of cover 25.
    void pair(std::vector<Weapon> weapons, std::array<uint8_t, 4> ammo, uint8_t target_class, uint8_t w, uint8_t ground,
              uint8_t flags = 0, uint8_t kind = 0, uint8_t attacker_class = 0)
    {
        bench.rom().clear();
        base = 60;
        a0 = a1 = a2 = d0 = 0;
        UnitType a, t;
        for (unsigned k = 0; k < 4; ++k) {
            a.weapons[k] = static_cast<uint16_t>(10 + k);
            ASSERT_TRUE(bench.rom().weapon(10 + k, weapons[k]));
        }
        a.flags25 = flags;
        a.kind = kind;
        a.target_class = attacker_class;
        t.target_class = target_class;
        t.defence_class0 = 10;
        t.defence_other = 20;
        ASSERT_TRUE(bench.rom().unit_type(1, a));
        ASSERT_TRUE(bench.rom().unit_type(2, t));
        unit(0, 1, 3, 3, ammo, 30);
        unit(1, 2, 3, 4, {1, 1, 1, 1}, 40);
        cell(3, 4, 5, 7, 25);
        weather(w, ground);
    }
    void registers(uint32_t weapon = weapon_address(10))
    {
        for (int r = 0; r < 8; ++r)
            m68k_regs.d[r] = 0x01010101u * static_cast<uint32_t>(r + 0x10);
        m68k_regs.d[2] = base;
        m68k_regs.d[3] = 4;
        m68k_regs.d[4] = 1;
        m68k_regs.d[6] = 0;
        m68k_regs.a[0] = 0x00A0A0A0;
        m68k_regs.a[1] = 0x00A1A1A1;
        m68k_regs.a[2] = weapon;
        m68k_regs.a[3] = type_address(1);
        m68k_regs.a[4] = type_address(2);
        m68k_regs.a[5] = LAYOUT_ATTACKER;
        m68k_regs.a[6] = LAYOUT_TARGET;
        if (a0)
            m68k_regs.a[0] = a0;
        if (a1)
            m68k_regs.a[1] = a1;
        if (a2)
            m68k_regs.a[2] = a2;
        if (d0)
            m68k_regs.d[0] = d0;
        if (a6)
            m68k_regs.a[6] = a6;
        if (d1)
            m68k_regs.d[1] = d1;
        if (d2)
            m68k_regs.d[2] = d2;
        m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & ~SR_C) | (carry ? SR_C : 0));
        a0 = a1 = a2 = d0 = a6 = d1 = d2 = 0;
        carry = false;
    }
};

Weapon weapon(uint8_t kind, uint8_t shots, uint8_t effect, uint8_t range = 1) { return even_weapon(kind, shots, effect, range); }

using L = Layouts;
struct Case {
    const char* name;
    uint32_t entry;
    uint32_t end;
    const char* changes;
    const char* flags;
    std::vector<std::function<void(L&)>> setups;
};

// The side set-ups: the record in A1, a class-0 and an other-class target.
std::vector<std::function<void(L&)>> sides()
{
    auto w = std::vector<Weapon>{weapon(1, 0x3, 60), weapon(1, 1, 1), weapon(1, 1, 1), weapon(1, 1, 1)};
    return {
        [w](L& t) { t.pair(w, {1, 1, 1, 1}, 0, 0, 0); t.a1 = 0xFFD060; },
        [w](L& t) { t.pair(w, {1, 1, 1, 1}, 3, 0, 0); t.a1 = 0xFFD080; },
    };
}

// The experience gain: A0 the side (unit 0), A1 the other (unit 1).
std::vector<std::function<void(L&)>> gains()
{
    auto side = [](uint8_t cx, uint8_t left) {
        return [cx, left](L& t) {
            t.pair({weapon(1, 1, 1), weapon(1, 1, 1), weapon(1, 1, 1), weapon(1, 1, 1)}, {1, 1, 1, 1}, 0, 0, 0);
            t.bench.ram8(LAYOUT_ATTACKER + 4, 8);
            t.bench.ram8(LAYOUT_TARGET + 4, 9);
            t.bench.ram8(0xFFD063, cx);
            t.bench.ram8(0xFFD066, left);
            t.bench.ram32(0xFFD068, LAYOUT_ATTACKER);
            t.bench.ram8(0xFFD083, 30);
            t.bench.ram8(0xFFD086, 5);
            t.bench.ram32(0xFFD088, LAYOUT_TARGET);
            t.a0 = 0xFFD060;
            t.a1 = 0xFFD080;
        };
    };
    return {side(40, 8), side(0, 8), side(40, 0)};
}

std::vector<std::function<void(L&)>> caps()
{
    auto cap = [](uint8_t e, bool carry) {
        return [e, carry](L& t) {
            t.bench.ram8(LAYOUT_ATTACKER + 14, e);
            t.a2 = LAYOUT_ATTACKER;
            t.carry = carry;
        };
    };
    return {cap(3, true), cap(200, false), cap(252, false)};
}

// The cargo cut: army 0's units from unit 0; unit 2 carries units 3 and 4 (and 5 is inside 4).
std::vector<std::function<void(L&)>> cuts()
{
    auto cut = [](uint8_t full, uint8_t flags, uint8_t d0, bool carries) {
        return [=](L& t) {
            t.bench.rom().clear();
            UnitType c;
            c.full_strength = full;
            c.flags25 = flags;
            ASSERT_TRUE(t.bench.rom().unit_type(1, c));
            t.bench.ram32(0xFFC804, UNIT_TABLE);
            uint8_t cargo[4][4] = {{3, 0xFF, 4, 1}, {0xFF, 0xFF, 0xFF, 0xFF}, {5, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF}};
            uint8_t strengths[4] = {9, 1, 9, 9};
            for (int k = 0; k < 4; ++k) {
                t.unit(2 + k, 1, 1, 1);
                uint32_t a = unit_address(2 + k);
                t.bench.ram8(a + 4, static_cast<uint8_t>(strengths[k] | (k == 0 ? (carries ? 0x20 : 0) : k == 2 ? 0x20 : 0)));
                for (uint32_t i = 0; i < 4; ++i)
                    t.bench.ram8(a + 10 + i, cargo[k][i]);
            }
            t.bench.ram8(unit_address(1) + 4, 1);
            t.a0 = unit_address(2);
            t.d0 = 0xA5000000u | d0;
        };
    };
    return {cut(12, 0, 3, false), cut(12, 0, 3, true), cut(8, 0, 3, true), cut(12, 0x10, 0, true), cut(12, 0, 12, true)};
}

// The weapon scan's set-ups: every skip, both shot nibbles, a better and a not-better slot.
std::vector<std::function<void(L&)>> scans()
{
    return {
        [](L& t) { t.pair({weapon(1, 2, 30, 2), weapon(1, 2, 30), weapon(27, 2, 30), weapon(30, 3, 30)}, {1, 0, 1, 1}, 0, 0, 5); },
        [](L& t) { t.pair({weapon(1, 2, 30), weapon(27, 2, 30), weapon(1, 2, 30), weapon(1, 1, 10)}, {1, 1, 1, 1}, 1, 0, 4); },
        [](L& t) { t.pair({weapon(1, 2, 30), weapon(1, 2, 30), weapon(1, 2, 30), weapon(1, 2, 30)}, {1, 1, 1, 1}, 1, 1, 0, 2); },
    };
}

std::vector<std::function<void(L&)>> engages()
{
    std::vector<std::function<void(L&)>> s;
    struct E {
        uint8_t w, flags, kind;
    } es[] = {{0, 2, 0}, {3, 2, 0}, {5, 2, 0}, {1, 2, 0}, {4, 2, 0}, {2, 0, 38}, {3, 0, 38}, {5, 0, 39}, {3, 0, 42}, {3, 0, 10}, {1, 0, 0}};
    for (E e : es)
        s.push_back([e](L& t) { t.pair({weapon(1, 1, 1), weapon(1, 1, 1), weapon(1, 1, 1), weapon(1, 1, 1)}, {1, 1, 1, 1}, 1, e.w, 0, e.flags, e.kind); });
    return s;
}

std::vector<std::function<void(L&)>> hits()
{
    auto w = [](uint8_t kind, uint8_t effect) { return std::vector<Weapon>{weapon(kind, 1, effect), weapon(1, 1, 1), weapon(1, 1, 1), weapon(1, 1, 1)}; };
    return {
        [w](L& t) { t.pair(w(1, 60), {1, 1, 1, 1}, 1, 0, 0); },          // cover
        [w](L& t) { t.pair(w(1, 60), {1, 1, 1, 1}, 0, 0, 0, 0, 0, 1); }, // class 0 target, other attacker
        [w](L& t) { t.pair(w(30, 60), {1, 1, 1, 1}, 2, 0, 0); },         // no cover for kind 30
        [w](L& t) { // the target's experience borrows
            t.pair(w(1, 1), {1, 1, 1, 1}, 0, 0, 0);
            t.bench.ram8(LAYOUT_TARGET + 14, 250);
            t.base = 1;
        },
        [w](L& t) { // clamped to 100
            t.pair(w(1, 250), {1, 1, 1, 1}, 0, 0, 0);
            t.base = 250;
        },
        [w](L& t) { t.pair(w(1, 60), {1, 1, 1, 1}, 1, 1, 0, 2); },       // refused
    };
}

// The firing step: both display paths; figures marked, without shots, hit and missed.
std::vector<std::function<void(L&)>> fires()
{
    auto step = [](uint8_t display, uint8_t mode, uint8_t strength, uint8_t shots, uint8_t chance, uint8_t other_left, bool marked) {
        return [=](L& t) {
            t.bench.rom().clear();
            t.bench.ram_fill(0xFFD000, 0x1000, 0);
            std::vector<uint32_t> handlers(8, 0x070000);
            ASSERT_TRUE(t.bench.rom().longs(0x015F08, handlers));
            t.bench.ram8(0xFFCDDB, display);
            t.bench.ram8(LAYOUT_ATTACKER + 4, strength);
            t.bench.ram8(0xFFD063, chance);
            t.bench.ram8(0xFFD064, shots);
            t.bench.ram8(0xFFD065, strength);
            t.bench.ram32(0xFFD068, LAYOUT_ATTACKER);
            t.bench.ram8(0xFFD06D, 2);
            t.bench.ram32(0xFFD070, 0xFFFFD100);
            t.bench.ram32(0xFFD074, 0xFFFFD600);
            t.bench.ram32(0xFFD078, 0xFFFFD380);
            t.bench.ram8(0xFFD086, other_left);
            if (marked)
                t.bench.ram8(0xFFD12F, 1);
            t.a0 = 0xFFD060;
            t.a1 = 0xFFD080;
            t.d0 = 0xA5000000u | mode;
        };
    };
    return {step(1, 1, 3, 2, 50, 4, false), step(2, 1, 0, 2, 50, 4, false), step(1, 1, 3, 2, 50, 0, false),
            step(0, 2, 3, 2, 50, 3, true), step(0, 0, 2, 0, 50, 3, false), step(0, 2, 0, 2, 50, 3, false),
            step(0, 1, 2, 3, 100, 9, false), step(0, 2, 2, 3, 0, 9, false)};
}

std::vector<std::function<void(L&)>> resolves()
{
    auto f = [](uint8_t setting, uint8_t i0, uint8_t i1, uint8_t s0, uint8_t s1, bool last) {
        return [=](L& t) { t.fight(setting, i0, i1, s0, s1, last); };
    };
    return {f(2, 3, 1, 2, 1, true), f(0, 1, 3, 1, 4, false), f(1, 2, 2, 3, 3, false), f(2, 0, 0, 4, 2, false)};
}

std::vector<std::function<void(L&)>> modes()
{
    auto f = [](uint8_t setting, uint8_t control0, uint8_t control1, uint8_t flag) {
        return [=](L& t) {
            t.fight(setting, 0, 0, 1, 1, false);
            t.bench.ram8(0xFFC809, control0);
            t.bench.ram8(0xFFC829, control1);
            t.bench.ram8(0xFFCDD2, flag);
        };
    };
    return {f(0, 1, 2, 0), f(1, 2, 2, 0), f(1, 2, 1, 0), f(2, 2, 2, 1), f(2, 2, 2, 0), f(0, 2, 2, 1)};
}

std::vector<std::function<void(L&)>> flashes()
{
    auto f = [](uint8_t flag) {
        return [flag](L& t) {
            t.bench.ram8(0xFFCDD2, flag);
            t.seed = 0; // 37 mod 6 = 1 (outside), 74 mod 6 = 2
            t.a6 = 0xFFE800;
        };
    };
    return {f(1), f(0)};
}

// Removal: a carrier (unit 2 of army 0) with an empty, a carried and a carrying slot.
std::vector<std::function<void(L&)>> removals()
{
    auto f = [](uint8_t status) {
        return [status](L& t) {
            t.bench.ram32(0xFFC804, UNIT_TABLE);
            uint8_t cargo[3][4] = {{0xFF, 3, 0x90, 4}, {0xFF, 0xFF, 0xFF, 0xFF}, {3, 0xFF, 0xFF, 0xFF}};
            for (int k = 0; k < 3; ++k) {
                t.unit(2 + k, 1, 1, 1);
                for (uint32_t i = 0; i < 4; ++i)
                    t.bench.ram8(unit_address(2 + k) + 10 + i, cargo[k][i]);
            }
            t.bench.ram8(unit_address(2) + 4, status);
            t.bench.ram32(0xFFCD0C, unit_address(2));
            t.a6 = unit_address(2);
        };
    };
    return {f(0x13), f(0x03)};
}

std::vector<std::function<void(L&)>> rearms()
{
    using V = std::vector<int16_t>;
    auto f = [](uint8_t b, uint8_t a, V offer, uint8_t status, uint8_t e, uint32_t funds, uint8_t level) {
        return [=](L& t) {
            t.rearm(b, a, offer, status, e, funds);
            t.level = level;
            t.d2 = 2;
            t.d1 = 10;
        };
    };
    return {f(3, 2, V{2, 3}, 0x05, 250, 5000, 2), f(0x80, 2, V{2, 3}, 0x05, 250, 5000, 3), f(3, 2, V{}, 0x05, 250, 5000, 3),
            f(9, 2, V{2, 3}, 0x05, 250, 5000, 3), f(3, 2, V{2, 3}, 0x05, 249, 5000, 3), f(3, 2, V{2, 3}, 0x25, 250, 5000, 3),
            f(3, 2, V{2}, 0x05, 250, 5000, 3), f(1, 2, V{2, 3}, 0x05, 250, 5000, 3), f(3, 2, V{2, 3}, 0x05, 250, 10, 3)};
}

std::vector<Case> cases()
{
    return {
        {"combat_best_weapon_mode4", 0x00DD7E, 0x00DD82, "d0-d3/d5-d7/a2-a4", "V0 C0", scans()},
        {"combat_best_weapon_mode3", 0x00DD82, 0x00DD84, "d0-d3/d5-d7/a2-a4", "V0 C0", scans()},
        {"combat_best_weapon_scan", 0x00DD84, 0x00DE4A, "d0-d2/d5-d7/a2-a4", "V0 C0", scans()},
        {"combat_can_engage", 0x00DE4A, 0x00DEA0, "d0/d5/d6", "V0 C0", engages()},
        {"combat_hit_chance", 0x00DEA0, 0x00DEBA, "d0-d2/d4-d6", "V0 C0", hits()},
        {"combat_hit_chance_calc", 0x00DEBA, 0x00DF4A, "d0-d2/d5/d6", "V0 C0", hits()},
        {"combatant_fill_firing", 0x00DBAE, 0x00DC22, "d0-d2/d4-d6", "", sides()},
        {"combat_resolve", 0x00D88A, 0x00DA28, "d0-d7/a0-a6", "", resolves()},
        {"combat_is_computer_only", 0x00E0B2, 0x00E0E0, "d0/d6/a6", "", modes()},
        {"battle_display_mode_pick", 0x00E0E0, 0x00E110, "d0/d6/a6", "", modes()},
        {"target_cell_flash", 0x00DA5C, 0x00DB0A, "d0-d2/d6/d7/a4-a6", "", flashes()},
        {"marker_frame_show", 0x00DB7E, 0x00DBAE, "d7/a5/a6", "", flashes()},
        {"unit_remove_and_refresh", 0x00E81C, 0x00E842, "d5-d7/a4-a6", "", removals()},
        {"unit_remove_walk", 0x00E842, 0x00E88C, "d5-d7/a4/a5", "", removals()},
        {"army_units_service", 0x00EE48, 0x00EEB8, "d0-d7/a0-a6", "", rearms()},
        {"unit_rearm_confirmed", 0x00EF2A, 0x00EF30, "d6/a2/a4-a6", "", rearms()},
        {"unit_rearm_test", 0x00EF30, 0x00EFF8, "d0-d2/d4-d6/a2-a6", "", rearms()},
        {"unit_rearm_pay", 0x00EFF8, 0x00F092, "d6/a2/a4-a6", "", rearms()},
        {"combat_fire_step", 0x00DC6C, 0x00DD7E, "d0/d1/d5-d7/a3-a6", "", fires()},
        {"combatant_fill_silent", 0x00DC22, 0x00DC6C, "d0-d2/d5/d6", "", sides()},
        {"combat_experience_gain", 0x00DF82, 0x00DFF8, "d4-d6/a2/a3", "", gains()},
        {"unit_experience_cap", 0x00DFF8, 0x00E012, "", "", caps()},
        {"unit_cargo_strength_cut", 0x00E012, 0x00E0B2, "d0/d4/d5/d7/a5/a6", "", cuts()},
    };
}

TEST_F(Layouts, EveryRoutineFitsItsAddressesAndKeepsItsContract)
{
    for (const Case& c : cases())
        check_layout(*this, c.name, c.entry, c.end, c.setups, [&](size_t) {
            registers();
            EXPECT_TRUE(bench.call_keeping(c.entry, ExitContract{c.changes, c.flags, std::nullopt}));
        });
}

TEST_F(Layouts, CallsLeaveFromTheirSites)
{
    kit::LayoutRecorder layout(0x00DD84);
    pair({weapon(1, 2, 30), weapon(1, 2, 30), weapon(1, 2, 30), weapon(1, 2, 30)}, {1, 1, 1, 1}, 1, 0, 0);
    registers();
    ASSERT_TRUE(bench.call(0x00DD84));
    layout.restart(0x00DEA0);
    registers();
    ASSERT_TRUE(bench.call(0x00DEA0));
    auto calls = layout.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].site, 0x00DDA8u);
    EXPECT_EQ(calls[0].return_address, 0x00DDACu);
    EXPECT_EQ(calls[0].target, 0x00DE4Au);
    EXPECT_EQ(calls[1].site, 0x00DEA0u);
    EXPECT_EQ(calls[1].return_address, 0x00DEA2u);
    EXPECT_EQ(calls[2].site, 0x00DF16u);
    EXPECT_EQ(calls[2].return_address, 0x00DF1Cu);
    EXPECT_EQ(calls[2].target, 0x019B26u);
}

} // namespace
