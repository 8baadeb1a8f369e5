// Layout checks of the second pass group: run under a recorder along each of their paths, the
// routines fill the addresses from their entries to the next entry or table, with each call at
// its site. (The loops and walks are laid out against their reference programs.)
#include "game/kit/layout.h"
#include "game/cpu_turn/cpu_turn_test_support.h"
#include "game/cpu_turn/removal_routines.h"

#include <functional>
#include <vector>

namespace {

using namespace cpu_turn_test;
using namespace removal_ram;

struct SecondLayout : TurnBench {
    // Army 1 the nearest enemy, four slots from 8: a free one, then units of types `a`, `b` and
    // `c` on row 5 at columns 6, 20 and 7.
    void enemy_army(uint16_t a, uint16_t b, uint16_t c)
    {
        bench.ram8(unit_record(8), 0xFF);
        unit(9, 5, 6, a, 1);
        unit(10, 5, 20, b, 1);
        unit(11, 5, 7, c, 1);
        bench.ram32(army_record(1) + army::FIRST_UNIT, unit_record(8));
        bench.ram8(army_record(1) + army::SLOT_COUNT, 4);
        bench.ram8(AI_ENEMY, 1);
    }
    // Runs `entry` once per set-up under one recorder and checks that together the runs fill
    // [entry, end).
    void tiles(uint32_t entry, uint32_t end, const std::vector<std::function<void()>>& paths = {nullptr})
    {
        kit::LayoutRecorder rec(entry);
        for (const auto& prepare : paths) {
            rec.restart(entry);
            if (prepare)
                prepare();
            bench.call(entry);
            *return_request = 0;
        }
        EXPECT_EQ(rec.errors(), "") << std::hex << entry;
        EXPECT_EQ(rec.tiles(entry, end), "") << std::hex << entry;
    }
};

TEST_F(SecondLayout, StraightLineAndTwoWayRoutines)
{
    for (uint32_t callee : {0x01EF38u, 0x01E580u, 0x01E32Au})
        bench.stand_in(callee, nullptr);
    tiles(0x01DA3C, 0x01DA42);           // advance_execute
    tiles(0x01E39A, 0x01E3AE);           // nearest_enemy_army_record
    tiles(0x01E53E, 0x01E580);           // army_pass_01e53e
    tiles(0x01E148, 0x01E164, {[] { m68k_regs.d[6] = 0; }, [] { m68k_regs.d[6] = 1; }}); // loadout_rule_flagpair_absent
}

// The fourth-weapon test's three ways out (the weapon attacks; it does not, without and with
// loadout-3 rounds) end at the kind table at $01E3DC.
TEST_F(SecondLayout, FourthWeaponTestEndsAtTheKindTable)
{
    Weapon w;
    w.effect = {0, 0, 0, 0, 1};
    w.full_ammo = {0, 0, 0, 8};
    ASSERT_TRUE(bench.rom().weapon(1, w));
    w.effect = {};
    w.full_ammo = {4, 4, 4, 0};
    ASSERT_TRUE(bench.rom().weapon(2, w));
    w.full_ammo = {0, 0, 0, 8};
    ASSERT_TRUE(bench.rom().weapon(3, w));
    auto fourth = [this](uint16_t weapon) {
        return [this, weapon] {
            UnitType t;
            t.weapons = {0, 0, 0, weapon};
            EXPECT_TRUE(bench.rom().unit_type(weapon, t));
            bench.ram32(AI_UNIT_TYPE, unit_type_record(weapon));
        };
    };
    tiles(0x01E3AE, 0x01E3DC, {fourth(1), fourth(2), fourth(3)});
}

// The five kind routines fill the spans between the entries of the image's table, along the
// service test's two answers and each rule's: the flag-pair rule leaving 3 or not; the threat
// draw and the weapon test; the crowd count over a free slot, another kind, a far and a near
// kind-15 unit (the crowd routine stops 4 bytes short of $01DFC8).
TEST_F(SecondLayout, ResupplyKindRoutines)
{
    uint32_t served = 0, threat = 0, armed = 0;
    uint8_t rule_loadout = 0;
    bench.stand_in(0x01DFC8, [&served] { m68k_regs.d[0] = served; });
    bench.stand_in(0x01E2BE, [&threat] { m68k_regs.d[0] = threat; });
    bench.stand_in(0x01E242, [&armed] { m68k_regs.d[0] = armed; });
    bench.stand_in(0x01E148, [this, &rule_loadout] { bench.ram8(AI_LOADOUT, rule_loadout); });
    for (uint32_t callee : {0x01E09Eu, 0x01E0D2u, 0x01E164u, 0x01E364u})
        bench.stand_in(callee, nullptr);
    type(1, 3, 1, 15);
    type(2, 3, 1, 4);
    unit(0, 5, 5, 2, 0);
    bench.ram32(AI_UNIT, unit_record(0));
    enemy_army(2, 1, 1);
    auto with = [&](uint32_t s, uint32_t t, uint32_t w, uint8_t l) {
        return [&, s, t, w, l] { served = s, threat = t, armed = w, rule_loadout = l; };
    };
    tiles(0x01DEE0, 0x01DEF6, {with(0, 0, 0, 0), with(1, 0, 0, 0)});
    tiles(0x01DEF6, 0x01DF0C, {with(0, 0, 0, 0), with(1, 0, 0, 0)});
    tiles(0x01DF0C, 0x01DF2C, {with(0, 0, 0, 0), with(1, 0, 0, 3), with(1, 0, 0, 0)});
    tiles(0x01DF2C, 0x01DF54, {with(0, 0, 0, 0), with(1, 0, 0, 0), with(1, 1, 0, 0), with(1, 1, 1, 0)});
    kit::LayoutRecorder rec(0x01DF54);
    for (auto prepare : {with(0, 0, 0, 0), with(1, 0, 0, 0)}) {
        rec.restart(0x01DF54);
        prepare();
        bench.call(0x01DF54);
    }
    // A crowd of five.
    for (unsigned s = 12; s < 16; ++s)
        unit(s, 6, static_cast<uint8_t>(s - 8), 1, 1);
    bench.ram8(army_record(1) + army::SLOT_COUNT, 8);
    rec.restart(0x01DF54);
    bench.call(0x01DF54);
    EXPECT_EQ(bench.peek8(AI_LOADOUT), 1);
    EXPECT_EQ(rec.errors(), "");
    EXPECT_EQ(rec.tiles(0x01DF54, 0x01DFC4), "");
}

// The loadout rules and the measures of the nearest enemy army, each to the next entry, along
// both answers of what they test: the rules' callees answer as each path sets them, the measures
// walk an enemy army of a free slot, a flag-1 unit, a flag-pair unit and a plain one.
TEST_F(SecondLayout, LoadoutRulesAndMeasures)
{
    uint32_t answer = 0;
    uint8_t count = 0;
    for (uint32_t callee : {0x01AC78u, 0x01EEC8u, 0x00E3C2u})
        bench.stand_in(callee, nullptr);
    bench.stand_in(0x01F36C, [this, &answer] { bench.ram8(AI_DEST_ROW, answer ? 0x05 : 0xFF); });
    bench.stand_in(0x0229BC, [&count] { m68k_regs.d[1] = count; });
    type(1, 3, 1, 4);
    type(2, 3, 1, 4, 0x02);
    UnitType pair;
    pair.flags24 = 0x08;
    pair.flags25 = 0x10;
    ASSERT_TRUE(bench.rom().unit_type(3, pair));
    Weapon w; // the types' weapon 0 loads rounds under loadout 0 only
    w.full_ammo = {1, 0, 0, 0};
    ASSERT_TRUE(bench.rom().weapon(0, w));
    unit(0, 5, 5, 1, 0);
    bench.ram32(AI_UNIT, unit_record(0));
    bench.ram8(AI_SLOT_COUNT, 12);
    enemy_army(2, 3, 1);
    bench.ram8(AI_HOME_ROW, 5);
    bench.ram8(AI_HOME_COLUMN, 9);
    auto loadout = [&](uint8_t l, uint32_t a, uint8_t c) {
        return [&, l, a, c] { bench.ram8(AI_LOADOUT, l), answer = a, count = c; };
    };
    tiles(0x01E09E, 0x01E0D2, {loadout(0, 0, 0), loadout(0, 1, 0)});
    // The gap rule over acting types 1 (loadout 0 only), 4 (loadouts 2 and 3, a pure loadout-3
    // fourth weapon) and 5 (loadout 3 only): no gap, then the loadout-1 and loadout-0 branches.
    w.full_ammo = {0, 0, 2, 0};
    ASSERT_TRUE(bench.rom().weapon(5, w));
    w.full_ammo = {0, 0, 0, 4};
    ASSERT_TRUE(bench.rom().weapon(7, w));
    UnitType armed;
    armed.weapons = {5, 0, 0, 7};
    ASSERT_TRUE(bench.rom().unit_type(4, armed));
    armed.weapons = {0, 0, 0, 7};
    ASSERT_TRUE(bench.rom().unit_type(5, armed));
    auto gap = [this](uint8_t slots, uint8_t l, uint16_t t) {
        return [this, slots, l, t] {
            bench.ram8(AI_SLOT_COUNT, slots);
            bench.ram8(AI_LOADOUT, l);
            bench.ram16(unit_record(0) + unit::TYPE, t);
            bench.ram32(AI_UNIT_TYPE, unit_type_record(t));
        };
    };
    tiles(0x01E0D2, 0x01E148, {gap(2, 0, 1), gap(12, 1, 1), gap(12, 1, 4), gap(12, 0, 4), gap(12, 0, 5), gap(12, 0, 1)});
    bench.ram16(unit_record(0) + unit::TYPE, 1);
    bench.ram8(AI_SLOT_COUNT, 12);
    tiles(0x01E164, 0x01E18C, {[this] { bench.ram8(AI_ENEMY, 0); }, [this] { bench.ram8(AI_ENEMY, 1); },
                               loadout(0, 0, 1)});
    tiles(0x01E242, 0x01E28C, {[] { m68k_regs.d[1] = 0; }, [] { m68k_regs.d[1] = 3; }});
    tiles(0x01E28C, 0x01E2BA); // 4 bytes short of $01E2BE
    tiles(0x01E32A, 0x01E360); // 4 bytes short of $01E364
    // The home threat: fewer units near home than a quarter of the slots, then more, drawn both
    // ways (2 bytes short of $01E32A).
    bench.stand_in(0x01FB08, [&count] { m68k_regs.d[0] = count; });
    tiles(0x01E2BE, 0x01E328, {loadout(0, 0, 0), [this] { bench.ram8(AI_SLOT_COUNT, 4); }, loadout(0, 0, 1)});
    tiles(0x01E364, 0x01E396, {loadout(0, 0, 0), loadout(3, 0, 0)}); // 4 bytes short of $01E39A
}

// The end of a garrison unit's move along its four ways out: no destination, no target, a kind
// that does not attack (18, then 29), the tail jump to combat; the table follows at $01EE3E.
TEST_F(SecondLayout, GarrisonMoveAndAttack)
{
    type(1, 3, 1, 18);
    type(2, 3, 1, 29);
    type(3, 3, 1, 5);
    unit(0, 5, 5, 3, 0);
    for (uint32_t callee : {0x01FA56u, 0x0204D0u, 0x01B04Eu})
        bench.stand_in(callee, nullptr);
    uint16_t target = 0xFFFF;
    bench.stand_in(0x01FB18, [this, &target] { bench.ram16(AI_TARGET, target); });
    auto way = [this, &target](uint16_t dest, uint16_t found, uint16_t t) {
        return [this, &target, dest, found, t] {
            bench.ram16(AI_DEST, dest);
            target = found;
            bench.ram32(AI_UNIT, unit_record(0));
            bench.ram32(AI_UNIT_TYPE, unit_type_record(t));
        };
    };
    tiles(0x01EDF2, 0x01EE3E, {way(0xFFFF, 0, 3), way(0x0506, 0xFFFF, 3), way(0x0506, 0x0607, 1), way(0x0506, 0x0607, 2),
                               way(0x0506, 0x0607, 3)});
}

// The withdrawal pass's two calls of the unit loop sit where their return addresses are pushed.
TEST_F(SecondLayout, WithdrawalPassCallSites)
{
    bench.stand_in(0x01E580, nullptr);
    kit::LayoutRecorder rec(0x01E53E);
    bench.call(0x01E53E);
    std::vector<uint32_t> returns;
    for (const auto& c : rec.calls_from(0x01E53E, 0x01E580))
        returns.push_back(c.return_address);
    EXPECT_EQ(returns, (std::vector<uint32_t>{0x01E554, 0x01E574}));
}

} // namespace
