// Layout checks of the second pass group: run under a recorder along each of their paths, the
// routines fill the addresses from their entries to the next entry or table, with each call at
// its site. (The loops and walks are laid out against their reference programs.)
#include "game/kit/layout.h"
#include "game/cpu_turn/cpu_turn_test_support.h"
#include "game/cpu_turn/removal_routines.h"

#include <functional>
#include <map>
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

// Every routine of the group over seeded random answers of its callees (the tests' answers,
// draws, distances, feature codes, cells found, counts) and random state (unit records, types,
// the image's kind, site and threshold tables, the maps and the turn's bytes), run until every
// path has run: together the runs fill the span from the entry to its end (the next entry, or the
// pinned end of a routine whose forms stop short of it). The crowd rule $01DF54 and the fourth
// weapon test $01E3AE, whose rarer paths random state seldom takes, are laid out above.
struct SeededSecondLayout : TurnBench {
    uint32_t seed = 53;
    uint32_t next()
    {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    }
    bool coin() { return next() & 1; }
    static constexpr uint32_t KIND_ROUTINES[5] = {0x01DEE0, 0x01DEF6, 0x01DF0C, 0x01DF2C, 0x01DF54};
    static constexpr uint32_t LISTS = 0x0E0000;

    void set_z(bool z) { m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & ~0x0Fu) | (z ? 4u : 0u)); }

    // The callees' answers, by address.
    std::map<uint32_t, std::function<void()>> answers()
    {
        std::map<uint32_t, std::function<void()>> out;
        for (uint32_t plain : {0x01FAD0u, 0x01EE6Eu, 0x00E81Cu, 0x01FA46u, 0x01F6B0u, 0x01F6CEu, 0x01F8FEu, 0x01EEC8u,
                               0x01EDF2u, 0x01FA56u, 0x0204D0u, 0x01B04Eu, 0x01E508u, 0x01E580u, 0x01E650u, 0x01E6E6u,
                               0x01EF38u, 0x02026Au, 0x01BB5Eu, 0x01ABE6u, 0x01D98Au, 0x01DA3Cu, 0x01D85Eu, 0x01F446u,
                               0x01D8EAu, 0x01E846u, 0x01E964u, 0x01E09Eu, 0x01E0D2u, 0x01E164u, 0x01E364u, 0x01EC84u,
                               0x01AC78u, 0x00E3C2u, 0x01EA10u, 0x01EA66u, 0x01EACAu})
            out[plain] = nullptr;
        for (uint32_t k : KIND_ROUTINES)
            out[k] = nullptr;
        for (uint32_t test : {0x01F70Au, 0x01EBB2u, 0x01EB48u, 0x01ED24u, 0x01ED6Eu, 0x01ED32u, 0x01EDBEu, 0x01E4E8u,
                              0x01D9F4u, 0x01D7C2u, 0x01DFC8u, 0x01E242u, 0x01E2BEu, 0x01E3AEu})
            out[test] = [this] { m68k_regs.d[0] = coin(); };
        for (uint32_t flag : {0x01EDACu, 0x01E4D6u, 0x01ABB4u})
            out[flag] = [this] { set_z(coin()); };
        out[0x01F730] = [this] { m68k_regs.a[6] = unit_type_record(1 + next() % 8); };
        out[0x01F74C] = [this] { m68k_regs.a[6] = unit_type_record(1 + next() % 8); };
        out[0x0221A0] = [this] { m68k_regs.d[6] = coin() ? 0 : next() % 4; };
        out[0x01FB18] = [this] { bench.ram16(AI_TARGET, coin() ? 0xFFFF : 0x0506); };
        out[0x01F36C] = [this] { bench.ram16(AI_DEST, coin() ? 0xFFFF : 0x0506); };
        auto code = [this] {
            uint32_t r = next() % 8;
            return r < 2 ? 0x40 + r : r < 4 ? 0x3F + 3 * (r - 2) : next() % 69;
        };
        out[0x020226] = [code] { m68k_regs.d[0] = code(); };
        out[0x020214] = [code] { m68k_regs.d[0] = code(); };
        out[0x00CA00] = [this] { m68k_regs.d[1] = coin() ? 249 : 250; };
        out[0x01FAA6] = [this] { m68k_regs.d[0] = next() % 24; };
        out[0x01FB08] = [this] { m68k_regs.d[0] = next(); };
        out[0x005AF4] = [this] { m68k_regs.d[0] = next(); };
        out[0x0229BC] = [this] { m68k_regs.d[1] = next() % 5; };
        out[0x01F78A] = [this] {
            bool none = next() % 4 == 0;
            m68k_regs.d[2] = none ? 0xFF : next() % 64;
            m68k_regs.d[1] = none ? 0xFF : next() % 64;
            if (!none)
                m68k_regs.a[1] = unit_record(next() % 16);
        };
        out[0x01F8EA] = [this] { m68k_regs.d[1] = next() % 4096; };
        out[0x020124] = [this] { m68k_regs.a[2] = WEAPON_TABLE + 14 * (next() % 8); };
        out[0x01E148] = [this] { bench.ram8(AI_LOADOUT, coin() ? 3 : 0); };
        for (uint32_t count : {0x01E28Cu, 0x01E32Au})
            out[count] = [this] { m68k_regs.d[6] = next() % 8; };
        out[0x01E39A] = [this] { m68k_regs.a[5] = army_record(next() % 8); };
        return out;
    }

    void SetUp() override
    {
        TurnBench::SetUp();
        // The kind table and the site-class lists.
        ASSERT_TRUE(bench.rom().pattern(RESUPPLY_KIND_ROUTINES, 0xB0, [](uint32_t i) {
            uint32_t r = KIND_ROUTINES[(i / 4) % 5];
            return r >> (8 * (3 - i % 4));
        }));
        for (uint32_t k = 0; k < 16; ++k) {
            ASSERT_TRUE(bench.rom().be32(SERVICE_SITE_LISTS + 4 * k, LISTS + 0x100 * (k % 4)));
            ASSERT_TRUE(bench.rom().be32(SUPPLY_SITE_LISTS + 4 * k, LISTS + 0x400 + 0x100 * (k % 4)));
        }
    }

    // Image bytes written run after run (the builder writes each byte once).
    void image(uint32_t address, uint32_t count, const std::function<uint8_t(uint32_t)>& byte)
    {
        for (uint32_t i = 0; i < count; ++i)
            rom_image[address + i] = byte(i);
    }

    void state()
    {
        uint32_t s = next();
        auto byte = [this](uint32_t) { return static_cast<uint8_t>(next()); };
        image(unit_type_record(1), 8 * 34, byte);
        for (uint16_t t = 1; t <= 8; ++t) {
            uint32_t at = unit_type_record(t);
            const uint8_t kinds[] = {0, 1, 13, 14, 15, 18, 29, 7, 8, 3};
            rom_image[at + ai_type::KIND] = kinds[next() % 10];
            const uint16_t cargo[] = {0, 0x0001, 0x1000, 0x0009, 0x7007, 0x0FF8};
            uint16_t c = cargo[next() % 6];
            rom_image[at + unit_type::CAPACITY] = static_cast<uint8_t>(c >> 8);
            rom_image[at + unit_type::CAPACITY + 1] = static_cast<uint8_t>(c);
            if (coin())
                rom_image[at + ai_type::FLAGS] = 0;
        }
        for (uint32_t table : {HOLD_KINDS, GARRISON_KINDS})
            image(table, 42, [this](uint32_t) { return static_cast<uint8_t>(coin()); });
        image(SITE_CODES, 0x60, [this](uint32_t) {
            const uint8_t c[] = {0xFF, 0, 7, 3};
            return c[next() % 4];
        });
        image(TERRAIN_CLASSES, 0x60, [this](uint32_t) {
            const uint8_t c[] = {0x02, 0x03, 0x04, 0x12, 0x14, 0xFF};
            return c[next() % 6];
        });
        bool listed = next() % 4;
        image(LISTS, 0x800, [this, listed](uint32_t) { return static_cast<uint8_t>(listed && next() % 3 == 0); });
        image(WEAPON_TABLE, 14 * 8, byte);
        image(WITHDRAW_THRESHOLDS, 40, byte);
        image(CLASS_VALUES, 0x60, byte);
        for (unsigned slot = 0; slot < 16; ++slot) {
            uint32_t u = unit_record(slot);
            for (uint32_t i = 0; i < 24; ++i)
                bench.ram8(u + i, static_cast<uint8_t>(next()));
            const uint8_t first[] = {0xFF, 0xFE, 5, 9, 12, 0};
            bench.ram8(u, first[next() % 6]);
            bench.ram16(u + unit::TYPE, static_cast<uint16_t>(1 + next() % 8));
            bench.ram8(u + ai_unit::MISSION, coin() ? MARK_WITHDRAWING : 0);
        }
        for (uint32_t map : {MAP_CELLS, SPENT_MAP, CELL_FLAGS, SCORE_MAP, AVOID_MAP}) {
            bool sparse = coin();
            for (uint32_t i = 0; i < 4096; ++i) {
                uint32_t r = next();
                uint8_t v = map == SPENT_MAP ? (r % 8 ? 0xFF : r % 16) : map == AVOID_MAP ? (r % 8 ? 0 : 10)
                            : sparse && r % 32                       ? 0
                                                                     : static_cast<uint8_t>(r >> 3);
                bench.ram8(map + i, v);
            }
        }
        bench.ram32(AI_FIRST_UNIT, unit_record(0));
        bench.ram8(AI_SLOT_COUNT, static_cast<uint8_t>(s % 13));
        bench.ram8(AI_ARMY, static_cast<uint8_t>(next() % 3));
        bench.ram8(AI_HOME_ROW, static_cast<uint8_t>(next() % 13));
        bench.ram8(AI_HOME_COLUMN, static_cast<uint8_t>(next() % 13));
        bench.ram8(AI_UNIT_INDEX, static_cast<uint8_t>(next() % 16));
        bench.ram32(AI_UNIT, unit_record(next() % 16));
        bench.ram32(AI_UNIT_TYPE, unit_type_record(1 + next() % 8));
        bench.ram16(AI_DEST, coin() ? 0xFFFF : 0x0506);
        bench.ram16(AI_TARGET, coin() ? 0xFFFF : 0x0506);
        bench.ram8(AI_PASS_VARIANT, static_cast<uint8_t>(coin()));
        bench.ram8(AI_SAVED_VARIANT, static_cast<uint8_t>(coin()));
        bench.ram8(AI_LOADOUT, static_cast<uint8_t>(next() % 4));
        bench.ram8(AI_ENEMY, static_cast<uint8_t>(next() % 8));
        bench.ram8(CPU_TURN_SETTING, static_cast<uint8_t>(coin()));
        for (unsigned n = 0; n < 8; ++n)
            army(n, 8 * n % 16, static_cast<uint8_t>(next() % 9), static_cast<uint8_t>(next()));
        for (int r = 0; r < 8; ++r)
            m68k_regs.d[r] = next() % 16;
        m68k_regs.d[1] = next() % 4;
        m68k_regs.a[0] = unit_record(next() % 16);
        if (coin()) { // the cell of a unit
            m68k_regs.d[2] = bench.peek8(m68k_regs.a[0]);
            m68k_regs.d[1] = bench.peek8(m68k_regs.a[0] + 1);
        } else if (coin()) { // home
            m68k_regs.d[2] = bench.peek8(AI_HOME_ROW);
            m68k_regs.d[1] = coin() ? bench.peek8(AI_HOME_COLUMN) : 0;
        }
        m68k_regs.a[5] = army_record(next() % 8);
        m68k_regs.a[6] = unit_type_record(1 + next() % 8);
    }

    struct Span {
        uint32_t entry, end;
        int runs = 120;
    };
    // Runs each routine `runs` times, callees before their callers, and checks that its runs tile
    // [entry, end). The group's `callees` answer as stand-ins once the routines among them have
    // been laid out themselves.
    void spans(const std::vector<Span>& routines, const std::vector<uint32_t>& callees)
    {
        auto all = answers();
        for (size_t k = 0; k < routines.size(); ++k) {
            for (uint32_t callee : callees) {
                bool later = false;
                for (size_t j = k; j < routines.size(); ++j)
                    later |= routines[j].entry == callee;
                if (!later)
                    bench.stand_in(callee, all.at(callee));
            }
            const Span& r = routines[k];
            kit::LayoutRecorder rec(r.entry);
            for (int run = 0; run < r.runs; ++run) {
                state();
                rec.restart(r.entry);
                ASSERT_TRUE(bench.call(r.entry)) << std::hex << r.entry;
                *return_request = 0;
            }
            EXPECT_EQ(rec.errors(), "") << std::hex << r.entry;
            EXPECT_EQ(rec.tiles(r.entry, r.end), "") << std::hex << r.entry;
        }
    }
};

TEST_F(SeededSecondLayout, Removal)
{
    spans({{0x01EB48, 0x01EBB2, 40}, {0x01EBB2, 0x01EC1C, 40}, {0x0221A0, 0x022276, 40}, {0x01EA10, 0x01EA66},
           {0x01EA66, 0x01EACA}, {0x01EACA, 0x01EB48}, {0x01EA02, 0x01EA10}},
          {0x01EA10, 0x01EA66, 0x01EACA, 0x01F70A, 0x01F730, 0x01FAD0, 0x01EE6E, 0x0221A0, 0x00E81C, 0x01EBB2, 0x01EB48,
           0x01FB18, 0x01FA46, 0x020226, 0x00CA00, 0x01FAA6});
}
TEST_F(SeededSecondLayout, MarkRelease) { spans({{0x01E706, 0x01E7AE, 400}}, {0x01F730, 0x020214, 0x01FB08}); }
TEST_F(SeededSecondLayout, Garrison)
{
    spans({{0x01ED32, 0x01ED6E}, {0x01ED24, 0x01ED32}, {0x01EDAC, 0x01EDBE}, {0x01ED6E, 0x01EDA4}, {0x01EDBE, 0x01EDCE},
           {0x01EDF2, 0x01EE3E}, {0x01EC84, 0x01ED1E, 20}, {0x01EC1C, 0x01EC84}},
          {0x01F70A, 0x01F730, 0x01EDAC, 0x01EDBE, 0x01FAD0, 0x01EE6E, 0x0204D0, 0x01EC84, 0x01EEC8, 0x01F36C, 0x01EDF2,
           0x01F6CE, 0x01ED24, 0x01ED6E, 0x01F6B0, 0x01F8FE, 0x020226, 0x01ED32, 0x020214, 0x01FA56, 0x01FB18, 0x01B04E});
}
TEST_F(SeededSecondLayout, Hold)
{
    spans({{0x01E4D6, 0x01E4E8}, {0x01E4E8, 0x01E508}, {0x01E508, 0x01E50E}, {0x01E48C, 0x01E4D6}},
          {0x01F70A, 0x01F730, 0x01E4D6, 0x01E4E8, 0x01FAD0, 0x01EE6E, 0x01E508, 0x020214, 0x0204D0});
}
TEST_F(SeededSecondLayout, Resupply)
{
    spans({{0x01E39A, 0x01E3AE},
           {0x01E242, 0x01E28C},
           {0x01E28C, 0x01E2BA},
           {0x01E2BE, 0x01E328},
           {0x01E32A, 0x01E360},
           {0x01E364, 0x01E396},
           {0x01E09E, 0x01E0D2},
           {0x01E0D2, 0x01E148, 400},
           {0x01E148, 0x01E164},
           {0x01E164, 0x01E18C},
           {0x01DFC8, 0x01E09A},
           {KIND_ROUTINES[0], KIND_ROUTINES[1]},
           {KIND_ROUTINES[1], KIND_ROUTINES[2]},
           {KIND_ROUTINES[2], KIND_ROUTINES[3]},
           {KIND_ROUTINES[3], KIND_ROUTINES[4]},
           {0x01DE92, 0x01DEDE}},
          {0x01F70A, 0x01F730, 0x01FAD0, 0x01EE6E, KIND_ROUTINES[0], KIND_ROUTINES[1], KIND_ROUTINES[2],
           KIND_ROUTINES[3], KIND_ROUTINES[4], 0x01DFC8, 0x01E09E, 0x01E0D2, 0x01E164, 0x01E148, 0x01E364, 0x01E2BE,
           0x01E242, 0x01E39A, 0x01FAA6, 0x020214, 0x01FA46, 0x01F8EA, 0x01AC78, 0x01EEC8, 0x01F36C, 0x01E28C,
           0x01E3AE, 0x01FB08, 0x01E32A, 0x0229BC, 0x020124, 0x00E3C2});
}
TEST_F(SeededSecondLayout, Withdrawal)
{
    spans({{0x01E650, 0x01E6DC, 40}, {0x01E6E6, 0x01E706}, {0x01E580, 0x01E646}, {0x01E53E, 0x01E580}},
          {0x01E580, 0x01F70A, 0x01F730, 0x01FB08, 0x01FAD0, 0x01EE6E, 0x01E650, 0x01EEC8, 0x01F36C, 0x01E6E6, 0x01F6B0,
           0x01FA46, 0x020226, 0x02026A, 0x01BB5E, 0x01EF38, 0x01FA56, 0x0204D0});
}
TEST_F(SeededSecondLayout, AdvanceAndSteppingOff)
{
    spans({{0x01D98A, 0x01D9EE, 40},
           {0x01D9F4, 0x01DA36, 600},
           {0x01DA3C, 0x01DA42},
           {0x01D908, 0x01D97A},
           {0x01D7C2, 0x01D856},
           {0x01D85E, 0x01D8A4},
           {0x01D8EA, 0x01D908},
           {0x01D746, 0x01D7BA}},
          {0x01ABE6, 0x01F70A, 0x01F730, 0x01D9F4, 0x01FAD0, 0x01EE6E, 0x01D98A, 0x01EEC8, 0x01F36C, 0x01DA3C, 0x01F6B0,
           0x01FAA6, 0x01FA46, 0x0229BC, 0x01FB08, 0x01EF38, 0x01D7C2, 0x01D85E, 0x01D8EA, 0x020214, 0x01ABB4, 0x01F446,
           0x01FA56, 0x0204D0});
}
TEST_F(SeededSecondLayout, ClosingUp)
{
    spans({{0x01E964, 0x01E9FA}, {0x01E846, 0x01E962, 40}, {0x01E7E8, 0x01E840}},
          {0x01F70A, 0x01F730, 0x01FAD0, 0x01EE6E, 0x01E846, 0x01EEC8, 0x01F36C, 0x01EF38, 0x01F6B0, 0x01E964, 0x01F78A,
           0x01F74C, 0x01FA46, 0x005AF4, 0x020226, 0x01F8EA});
}

} // namespace
