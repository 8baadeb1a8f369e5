// The combat resolution with fixed random draws and the battle display, the elimination and the
// end of the action as stand-ins: firing order, strengths, experience, removal, elimination.
#include <vector>

#include "game/combat/combat_test_support.h"

namespace {

using namespace combat_test;

constexpr uint32_t RESOLVE_SIDE0 = 0xFFD060, RESOLVE_SIDE1 = 0xFFD080;
constexpr uint32_t ACTOR = 0xFFB000;  // unit 0, army 0 (the player)
constexpr uint32_t RESOLVE_TARGET = 0xFFB0C0; // unit 8, army 1's first slot

struct Resolve : CombatBench {
    std::vector<uint16_t> draws;
    size_t drawn = 0;
    int exchanges = 0, captures = 0, finishes = 0;
    uint8_t army_at_capture = 0, losing_army = 0, mode_at_exchange = 0;
    std::vector<uint8_t> left_at_exchange;

    void SetUp() override
    {
        CombatBench::SetUp();
        bench.ram_fill(0xFFC800, 0x100, 0);
        bench.ram_fill(0xFFD000, 0x1000, 0x33);
        // stand-ins: the random draws are the case's; the battle display, the capture and the finish
        // are screens and orders noted in order
        bench.stand_in(0x005AF4, [this] {
            bench.ram16(0xFF0022, drawn < draws.size() ? draws[drawn] : 0);
            ++drawn;
        });
        bench.stand_in(0x014E5C, [this] {
            ++exchanges;
            mode_at_exchange = bench.peek8(0xFFCDDB);
            left_at_exchange = {bench.peek8(RESOLVE_SIDE0 + 6), bench.peek8(RESOLVE_SIDE1 + 6)};
        });
        bench.stand_in(0x00B616, [this] {
            ++captures;
            army_at_capture = bench.peek8(0xFFCC17);
            losing_army = bench.peek8(0xFFCDBB);
        });
        // stand-in: the action's finish redraws the map and may leave for the map loop, counted
        bench.stand_in(0x00C6B0, [this] { ++finishes; });
        UnitType t;
        t.full_strength = 12;
        ASSERT_TRUE(bench.rom().unit_type(1, t));
        // Army 0: the player's, units 0-3; army 1: the computer's, units 8-10.
        bench.ram32(0xFFC800 + 4, unit_address(0));
        bench.ram8(0xFFC800 + 8, 4);
        bench.ram8(0xFFC800 + 9, 1);
        bench.ram32(0xFFC820 + 4, unit_address(8));
        bench.ram8(0xFFC820 + 8, 3);
        bench.ram8(0xFFC820 + 9, 2);
        bench.ram32(0xFFCC10, 0xFFC800);
        bench.ram8(0xFFCC17, 0);
        for (int u : {1, 2, 3, 9, 10})
            bench.ram8(unit_address(u), 0xFF);
        unit(0, 1, 4, 4, {1, 1, 1, 1}, 20);
        unit(8, 1, 4, 5, {1, 1, 1, 1}, 60);
        bench.ram8(RESOLVE_TARGET + 15, 1);
        bench.ram32(0xFFCD0C, ACTOR);
        bench.ram32(0xFFCD42, RESOLVE_TARGET);
        bench.ram8(0xFFCC19, 2); // results only
    }
    void side(uint32_t r, uint32_t u, uint8_t chance, uint8_t shots, uint8_t strength, uint8_t initiative)
    {
        bench.ram8(u + 4, static_cast<uint8_t>(0x80 | strength));
        bench.ram8(r + 3, chance);
        bench.ram8(r + 4, shots);
        bench.ram8(r + 5, strength);
        bench.ram8(r + 6, strength);
        bench.ram8(r + 7, initiative);
        bench.ram8(r + 13, 1);
    }
    void resolve()
    {
        ASSERT_TRUE(bench.call(0x00D88A));
        EXPECT_EQ(m68k_regs.d[0], 1u);
        EXPECT_EQ(finishes, 1);
        EXPECT_EQ(exchanges, 1);
    }
};

TEST_F(Resolve, TheGreaterInitiativeStrikesFirst)
{
    // Side 0 (initiative 5) hits with all 6 shots: the target's 5 figures are gone, its return
    // fire has no figures and draws nothing.
    side(RESOLVE_SIDE0, ACTOR, 100, 2, 3, 5);
    side(RESOLVE_SIDE1, RESOLVE_TARGET, 100, 3, 5, 2);
    bench.ram8(unit_address(9), 3); // army 1 keeps a unit
    resolve();
    EXPECT_EQ(drawn, 6u);
    EXPECT_EQ(bench.peek8(RESOLVE_SIDE1 + 5), 0);
    EXPECT_EQ(bench.peek8(RESOLVE_SIDE1 + 6), 0);
    EXPECT_EQ(bench.peek8(RESOLVE_SIDE0 + 6), 3);
    EXPECT_EQ(bench.peek8(RESOLVE_TARGET), 0xFF) << "the target's slot is freed";
    EXPECT_EQ(bench.peek8(RESOLVE_TARGET + 4), 0x80);
    EXPECT_EQ(bench.peek8(ACTOR + 4), 0x83);
    EXPECT_EQ(captures, 0);
    EXPECT_EQ(bench.peek32(0xFFCD42), unit_address(8)) << "the first free slot of the target's army";
    EXPECT_EQ(mode_at_exchange, 1);
}

TEST_F(Resolve, EqualInitiativeFiresTogether)
{
    // Side 0's 2 shots hit: the target keeps 3 of 5, yet fires with all 5: 5 hits on side 0's 2.
    side(RESOLVE_SIDE0, ACTOR, 100, 1, 2, 0);
    side(RESOLVE_SIDE1, RESOLVE_TARGET, 100, 1, 5, 0);
    resolve();
    EXPECT_EQ(drawn, 7u);
    EXPECT_EQ(bench.peek8(RESOLVE_SIDE0 + 6), 0);
    EXPECT_EQ(bench.peek8(RESOLVE_SIDE1 + 6), 3);
    EXPECT_EQ(bench.peek8(RESOLVE_SIDE1 + 5), 5);
    EXPECT_EQ(bench.peek8(ACTOR), 0xFF) << "the acting unit is destroyed";
    EXPECT_EQ(bench.peek8(RESOLVE_TARGET), 4);
    EXPECT_EQ(bench.peek8(RESOLVE_TARGET + 4), 0x83);
    EXPECT_EQ(captures, 0) << "only the target's army is tested";
}

TEST_F(Resolve, TheTargetsGreaterInitiativeStrikesFirst)
{
    // The target (initiative 7) fires first: draws 10 (hit), 90 (miss) at chance 50 on side 0's 3;
    // side 0 then fires with its 2 left.
    side(RESOLVE_SIDE0, ACTOR, 100, 1, 3, 3);
    side(RESOLVE_SIDE1, RESOLVE_TARGET, 50, 2, 1, 7);
    draws = {10, 90, 0, 0};
    bench.ram8(unit_address(10), 3);
    resolve();
    EXPECT_EQ(drawn, 4u);
    EXPECT_EQ(bench.peek8(RESOLVE_SIDE0 + 5), 2);
    EXPECT_EQ(bench.peek8(RESOLVE_SIDE0 + 6), 2);
    EXPECT_EQ(bench.peek8(RESOLVE_SIDE1 + 6), 0);
    EXPECT_EQ(bench.peek32(0xFFCD42), unit_address(8));
}

TEST_F(Resolve, TheLastUnitTakesItsArmyOut)
{
    side(RESOLVE_SIDE0, ACTOR, 100, 1, 2, 1);
    side(RESOLVE_SIDE1, RESOLVE_TARGET, 0, 0, 1, 0);
    bench.ram8(0xFFCC17, 0);
    resolve();
    EXPECT_EQ(captures, 1);
    EXPECT_EQ(army_at_capture, 0xFF) << "the sites become neutral";
    EXPECT_EQ(losing_army, 1);
    EXPECT_EQ(bench.peek8(0xFFCC17), 0) << "the current army is back";
}

TEST_F(Resolve, ExperienceAndRecordsAreBound)
{
    // Side 0: cX 40 on the target's 10 (eY 60) with 2 hits, sX 8; the target does not fire.
    side(RESOLVE_SIDE0, ACTOR, 40, 1, 8, 1);
    side(RESOLVE_SIDE1, RESOLVE_TARGET, 0, 0, 10, 0);
    draws = {0, 0, 99, 99, 99, 99, 99, 99};
    bench.ram8(unit_address(9), 3);
    resolve();
    EXPECT_EQ(bench.peek32(RESOLVE_SIDE0 + 8), ACTOR);
    EXPECT_EQ(bench.peek32(RESOLVE_SIDE1 + 8), RESOLVE_TARGET);
    EXPECT_EQ(bench.peek32(RESOLVE_SIDE0 + 16), 0xFFFFD100u);
    EXPECT_EQ(bench.peek32(RESOLVE_SIDE1 + 16), 0xFFFFD380u);
    EXPECT_EQ(bench.peek32(RESOLVE_SIDE0 + 20), 0xFFFFD600u);
    EXPECT_EQ(bench.peek32(RESOLVE_SIDE1 + 20), 0xFFFFDB00u);
    EXPECT_EQ(bench.peek32(RESOLVE_SIDE0 + 24), 0xFFFFD380u);
    EXPECT_EQ(bench.peek32(RESOLVE_SIDE1 + 24), 0xFFFFD100u);
    EXPECT_EQ(bench.peek8(RESOLVE_SIDE0 + 29), 20);
    EXPECT_EQ(bench.peek8(RESOLVE_SIDE1 + 29), 60);
    EXPECT_EQ(bench.peek8(0xFFD02E), 60);
    // Side 0: q = 0, v = 0 + 10 + 30 = 40, A = 40 x 2 / 8 = 10; B = 10 x 0 / 8 = 0: 20 + 10.
    EXPECT_EQ(bench.peek8(ACTOR + 14), 30);
    // The target (cX 0): B = 8 x 40 / 10 = 32 >> 1 = 16: 60 + 16.
    EXPECT_EQ(bench.peek8(RESOLVE_TARGET + 14), 76);
    EXPECT_EQ(bench.peek8(RESOLVE_TARGET + 4), 0x88);
    EXPECT_EQ(left_at_exchange, (std::vector<uint8_t>{8, 8}));
}

TEST_F(Resolve, FullDisplayClearsThePoolButItsLastLong)
{
    bench.ram8(0xFFCC19, 0);
    side(RESOLVE_SIDE0, ACTOR, 0, 0, 1, 0);
    side(RESOLVE_SIDE1, RESOLVE_TARGET, 0, 0, 1, 0);
    resolve();
    EXPECT_EQ(mode_at_exchange, 0);
    EXPECT_EQ(bench.peek32(0xFFD100 + 64), 0u);
    EXPECT_EQ(bench.peek32(0xFFDFF8), 0u);
    EXPECT_EQ(bench.peek32(0xFFDFFC), 0x33333333u);
    // Results only: the pool is not touched.
    bench.ram8(0xFFCC19, 2);
    bench.ram_fill(0xFFD100, 0xF00, 0x44);
    finishes = exchanges = 0;
    resolve();
    EXPECT_EQ(bench.peek32(0xFFD140), 0x44444444u);
}

TEST_F(Resolve, DisplayModeTable)
{
    struct Case {
        uint8_t setting;
        bool player;
        uint8_t cpu_flag;
        uint8_t mode;
    } cases[] = {{0, true, 0, 0}, {0, false, 0, 0}, {0, false, 1, 2}, {1, true, 0, 0}, {1, false, 0, 1},
                 {1, false, 2, 2}, {2, true, 0, 1}, {2, false, 0, 1}, {2, false, 1, 2}, {2, true, 1, 1}};
    for (const Case& c : cases) {
        bench.ram8(0xFFCC19, c.setting);
        bench.ram8(0xFFC800 + 9, 2);
        bench.ram8(0xFFC820 + 9, c.player ? 1 : 2);
        bench.ram8(0xFFCDD2, c.cpu_flag);
        ASSERT_TRUE(bench.call_keeping(0x00E0E0, {"d0/d6/a6", "", {}}));
        EXPECT_EQ(bench.peek8(0xFFCDDB), c.mode) << int(c.setting) << " " << c.player << " " << int(c.cpu_flag);
        EXPECT_EQ(m68k_regs.d[0], c.player ? 0u : 1u);
    }
    // The current army's control counts too.
    bench.ram8(0xFFC800 + 9, 1);
    bench.ram8(0xFFC820 + 9, 2);
    ASSERT_TRUE(bench.call(0x00E0B2));
    EXPECT_EQ(m68k_regs.d[0], 0u);
    EXPECT_TRUE(m68k_regs.sr & SR_Z);
}

} // namespace
