// For every routine: its instructions, run along all their paths by the set-ups given, fill the
// addresses from its entry to the next routine's, with each call at its site; and its exit
// contract: only the registers it names change, and the stack comes back as it was.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "game/combat/combat_test_support.h"
#include "game/kit/layout.h"

namespace {

using namespace combat_test;

constexpr uint32_t ATTACKER = 0xFFB000;
constexpr uint32_t TARGET = 0xFFB018;

struct Layouts : CombatBench {
    uint8_t base = 60; // D2 for the calculation entered directly
    // An attacker of type 1 (class `attacker_class`, +25 `flags`, kind `kind`) with weapons
    // 10-13 and a target of type 2 (class `target_class`) on a cell of cover 25.
    void pair(std::vector<Weapon> weapons, std::array<uint8_t, 4> ammo, uint8_t target_class, uint8_t w, uint8_t ground,
              uint8_t flags = 0, uint8_t kind = 0, uint8_t attacker_class = 0)
    {
        bench.rom().clear();
        base = 60;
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
        m68k_regs.a[5] = ATTACKER;
        m68k_regs.a[6] = TARGET;
    }
};

Weapon weapon(uint8_t kind, uint8_t shots, uint8_t effect, uint8_t range = 1)
{
    Weapon w;
    w.kind = kind;
    w.effect = {effect, effect, effect, effect, effect};
    w.shots_class0 = shots;
    w.shots_other = shots;
    w.range = range;
    return w;
}

using L = Layouts;
struct Case {
    const char* name;
    uint32_t entry;
    uint32_t end;
    const char* changes;
    const char* flags;
    std::vector<std::function<void(L&)>> setups;
};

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
            t.bench.ram8(TARGET + 14, 250);
            t.base = 1;
        },
        [w](L& t) { // clamped to 100
            t.pair(w(1, 250), {1, 1, 1, 1}, 0, 0, 0);
            t.base = 250;
        },
        [w](L& t) { t.pair(w(1, 60), {1, 1, 1, 1}, 1, 1, 0, 2); },       // refused
    };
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
    };
}

TEST_F(Layouts, EveryRoutineFitsItsAddressesAndKeepsItsContract)
{
    for (const Case& c : cases()) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%06X", c.entry);
        SCOPED_TRACE(std::string(c.name) + " $" + hex);
        kit::LayoutRecorder layout(c.entry);
        for (size_t i = 0; i < c.setups.size(); ++i) {
            SCOPED_TRACE(i);
            c.setups[i](*this);
            layout.restart(c.entry);
            registers();
            EXPECT_TRUE(bench.call_keeping(c.entry, ExitContract{c.changes, c.flags, std::nullopt}));
        }
        EXPECT_EQ(layout.errors(), "");
        EXPECT_EQ(layout.tiles(c.entry, c.end), "");
    }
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
