// Strikes on hand-built positions: the condition worn down by the rolls, experience, the wreck
// of a cell and what it does to the army that held it, the alliance break, a spent one-shot
// unit, the blast of an area weapon; the rolls themselves with fixed seeds and their battle
// objects; the blast of one cell and the alliance break on their own.
#include "game/orders/attack_test_support.h"

namespace {

using namespace attack_test;

// The generator as its description gives it: the new low word is the roll's random value.
uint16_t model_random_next(uint32_t& seed)
{
    if (seed == 0)
        seed = 0x2A6D365A;
    uint32_t t = 41u * seed;
    uint16_t lo = static_cast<uint16_t>(t), hi = static_cast<uint16_t>(t >> 16);
    uint16_t d0 = static_cast<uint16_t>(lo + hi);
    seed = (static_cast<uint32_t>(d0) << 16) | lo;
    return lo;
}

struct Strike : AttackBench {
    struct Capture {
        uint8_t army, current;
    };
    std::vector<Capture> captures;
    std::vector<std::pair<uint16_t, uint8_t>> avail;
    void SetUp() override
    {
        AttackBench::SetUp();
        army(0, army::CONTROL_PLAYER, 0x03, 0xFF, 0xFF, 8, 0);
        army(1, army::CONTROL_COMPUTER, 0x03, 20, 20, 8, 8);
        army(2, army::CONTROL_COMPUTER, 0x04, 30, 30, 8, 16);
        current_army(0);
        type(1, 5, {1, 2, 0, 0});
        type(2, KIND_SPENT, {1, 2, 0, 0});
        type(3, 5, {1, 2, 0, 0}, 0x02); // spared by blasts
        type(4, 5, {1, 2, 0, 0}, 0x10); // spared by blasts
        weapon_record(1, 1, 32, 2, 0x3F); // power 15: every roll hits
        weapon_record(2, 2, WEAPON_AREA, 1, 0x3F);
        weapon_record(3, 3, 32, 1, 0x00); // power 0
        wrecked_table({{0, 5}, {3, 0x80}, {0x40, 0x06}, {0x41, 0x07}, {0x42, 0x08}, {0x47, 0x09}});
        site_table({{0x40, 0xA1}, {0x41, 0x08}, {0x42, 0x02}, {0x43, 0xA0}, {0x47, 0xA8}});
        ASSERT_TRUE(bench.rom().longs(SHOT_HANDLERS, {0x015000, 0x015100, 0x015200, 0x015300}));
        // stand-ins: the cell capture and the type marks are noted with their arguments (their own tests run them)
        bench.stand_in(CELL_CAPTURE, [this] {
            captures.push_back({m68k_read8(CAPTURE_ARMY), m68k_read8(CURRENT_ARMY_NUMBER)});
            trace.push_back("cell_capture");
        });
        note(UNIT_TYPE_AVAIL_SET, [this] { avail.push_back({static_cast<uint16_t>(m68k_regs.d[0]), static_cast<uint8_t>(m68k_regs.d[1])}); });
        bench.ram32(0xFF0020, 0x12345678);
    }
    // The unit in hand strikes (row, column) with `slot`.
    bool strike(unsigned row, unsigned column, uint16_t slot = 0)
    {
        bench.ram16(WEAPON_SLOT, slot);
        m68k_regs.a[0] = 0xFFFFA000 + row * 64 + column;
        return run(STRIKE_RESOLVE);
    }
};

TEST_F(Strike, APlainCellIsWornDownInThreeHitsAndWrecked)
{
    unit(0, 10, 10, 1, 3, 0, 45, {4, 4, 4, 4});
    in_hand(0);
    ASSERT_TRUE(strike(12, 12));
    EXPECT_EQ(bench.peek8(unit_record(0) + 6), 3) << "one shot of slot 0";
    EXPECT_EQ(bench.peek32(WEAPON_RECORD), weapon::TABLE + weapon::SIZE * 1);
    EXPECT_EQ(bench.peek8(SPARE_CONDITION), 0) << "six hits on 50: 30, 10, 0, ...";
    EXPECT_EQ(cell_at(12, 12), 5) << "wrecked";
    EXPECT_EQ(bench.peek8(unit_record(0) + 14), 45 + 50 / 3);
    EXPECT_EQ(bench.peek8(SIDE0_POWER), 150);
    EXPECT_EQ(bench.peek8(SIDE0_CHANCE), 154);
    EXPECT_EQ(bench.peek8(SIDE1_EXPERIENCE), 45);
    EXPECT_EQ(bench.peek8(SIDE0_EXPERIENCE), 45) << "before the gain";
    EXPECT_EQ(bench.peek8(SIDE1_CONDITION), 50);
    EXPECT_EQ(count(BATTLE_START_STRIKE), 1) << "the player's strike is shown";
    EXPECT_TRUE(captures.empty());
    EXPECT_EQ(ends(), std::vector<std::string>{cont(UNIT_ACTION_FINISH)});
    EXPECT_EQ(bench.peek8(unit_record(0)), 10) << "no unit is lost";
}

TEST_F(Strike, ASiteThatHoldsKeepsItsTerrainAndTheUnitGainsNothing)
{
    weapon_record(1, 1, 32, 2, 0x30);
    unit(0, 10, 10, 1, 3, 0, 9);
    in_hand(0);
    cell(20, 20, 0x42);
    ASSERT_TRUE(strike(20, 20));
    EXPECT_EQ(bench.peek8(SITE_VALUES + 0), 100);
    EXPECT_EQ(cell_at(20, 20), 0x42);
    EXPECT_EQ(bench.peek8(unit_record(0) + 14), 9);
    EXPECT_EQ(bench.peek8(army_record(0) + army::ALLIANCE), 0x03) << "army 2 was no ally";
}

TEST_F(Strike, StrikingAnAllysCellEndsTheAllianceBothWays)
{
    weapon_record(1, 1, 32, 2, 0x30);
    unit(0, 10, 10, 1, 3, 0, 0);
    in_hand(0);
    cell(20, 20, 0x40);
    std::vector<uint8_t> masks;
    // stand-in: the rolls' display is the battle screen; the case notes the alliances it sees
    bench.stand_in(STRIKE_ROLLS_SHOWN, [&masks] {
        masks = {m68k_read8(army_record(0) + army::ALLIANCE), m68k_read8(army_record(1) + army::ALLIANCE)};
        m68k_write8(DISPLAY_MODE, 2);
    });
    ASSERT_TRUE(strike(20, 20));
    EXPECT_EQ(masks, (std::vector<uint8_t>{0x01, 0x02})) << "before the rolls";
    // Nobody's site and a cell of the current army change no alliance.
    for (uint8_t code : {uint8_t(0x41), uint8_t(0x43)}) {
        SCOPED_TRACE(int(code));
        army(0, army::CONTROL_PLAYER, 0x03);
        army(1, army::CONTROL_COMPUTER, 0x03, 20, 20, 8, 8);
        cell(21, 21, code);
        ASSERT_TRUE(strike(21, 21));
        EXPECT_EQ(masks, (std::vector<uint8_t>{0x03, 0x03}));
    }
}

TEST_F(Strike, AOneShotUnitIsSpentWhetherOrNotTheCellFalls)
{
    weapon_record(1, 1, 32, 2, 0x30);
    unit(0, 10, 10, 2, 3, 0, 0);
    in_hand(0);
    ASSERT_TRUE(strike(12, 12));
    EXPECT_EQ(bench.peek8(unit_record(0)), 0xFF);
    EXPECT_EQ(bench.peek8(unit_record(0) + 1), 10) << "nothing else of it is cleared";
    EXPECT_EQ(cell_at(12, 12), 0) << "the cell held";
}

TEST_F(Strike, AWreckedHomeSiteMovesTheHomeCellOrTakesTheArmyOut)
{
    unit(0, 10, 10, 1, 3, 0, 0);
    in_hand(0);
    cell(20, 20, 0x40);
    cell(25, 26, 0x40);
    ASSERT_TRUE(strike(20, 20));
    EXPECT_EQ(cell_at(20, 20), 0x06);
    EXPECT_EQ(bench.peek8(army_record(1) + army::HOME_ROW), 25);
    EXPECT_EQ(bench.peek8(army_record(1) + army::HOME_COLUMN), 26);
    EXPECT_TRUE(captures.empty());

    // The last one: the army is out with nobody capturing; $FFCC17 is $FF meanwhile.
    ASSERT_TRUE(strike(25, 26));
    ASSERT_EQ(captures.size(), 1u);
    EXPECT_EQ(captures[0].army, 1);
    EXPECT_EQ(captures[0].current, 0xFF);
    EXPECT_EQ(bench.peek8(CURRENT_ARMY_NUMBER), 0);
    EXPECT_EQ(bench.peek8(army_record(1) + army::HOME_ROW), 25) << "no other site: the home cell stays";
}

TEST_F(Strike, AWreckedHomeCellOfAnotherKindMovesIt)
{
    unit(0, 10, 10, 1, 3, 0, 0);
    in_hand(0);
    army(2, army::CONTROL_COMPUTER, 0x04, 30, 31, 8, 16);
    cell(30, 31, 0x42);
    cell(33, 33, 0x42); // not of the home kind: no home site for army 2
    ASSERT_TRUE(strike(30, 31));
    ASSERT_EQ(captures.size(), 1u);
    EXPECT_EQ(captures[0].army, 2);
    // A plain wrecked cell that is nobody's home only changes its code.
    captures.clear();
    cell(40, 40, 0x41);
    ASSERT_TRUE(strike(40, 40));
    EXPECT_EQ(cell_at(40, 40), 0x07);
    EXPECT_TRUE(captures.empty());
}

TEST_F(Strike, ANobodysHomeKindSiteNamesNoArmyWhenWrecked)
{
    unit(0, 10, 10, 1, 3, 0, 0);
    in_hand(0);
    cell(40, 41, 0x47);
    int updates = 0;
    // stand-in: the capture update is noted with its army
    bench.stand_in(CAPTURE_UPDATE, [&updates] {
        updates += 1;
        EXPECT_LT(m68k_read8(CAPTURE_ARMY), 8) << "an army number";
        m68k_regs.d[0] = 1;
        m68k_regs.sr &= static_cast<uint16_t>(~SR_Z);
    });
    ASSERT_TRUE(strike(40, 41));
    EXPECT_EQ(cell_at(40, 41), 0x09);
    EXPECT_EQ(updates, 0);
    EXPECT_TRUE(captures.empty());
    EXPECT_EQ(ends(), std::vector<std::string>{cont(UNIT_ACTION_FINISH)});
}

TEST_F(Strike, AStrengthOfZeroGainsNothingAndDoesNotTrap)
{
    unit(0, 10, 10, 1, 0x00, 0, 30);
    in_hand(0);
    ASSERT_TRUE(strike(12, 12));
    EXPECT_EQ(bench.peek8(unit_record(0) + 14), 30);
    EXPECT_EQ(bench.peek8(SPARE_CONDITION), 50);
    EXPECT_EQ(ends(), std::vector<std::string>{cont(UNIT_ACTION_FINISH)});
}

TEST_F(Strike, ExperienceIsTheLossOverTheStrengthCappedAt250)
{
    struct Case {
        uint8_t strength, experience, expected;
    };
    // 50 lost: 50 / 7 = 7; 245 + 7 is capped; 250 + 50 wraps past 255 and is capped too.
    const Case cases[] = {{7, 0, 7}, {7, 245, 250}, {1, 250, 250}, {3, 10, 26}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.strength) * 1000 + c.experience);
        unit(0, 10, 10, 1, c.strength, 0, c.experience);
        in_hand(0);
        ASSERT_TRUE(strike(12, 12));
        EXPECT_EQ(bench.peek8(unit_record(0) + 14), c.expected);
        cell(12, 12, 0);
    }
}

TEST_F(Strike, AnAreaWeaponRemovesTheUnitsWithinItsStrengthAndWrecksTheGround)
{
    // The acting unit (type 3, spared) at (10, 10), strength 2.
    unit(0, 10, 10, 3, 2, 0, 0);
    in_hand(0);
    unit(1, 10, 12, 1, 1, 1);    // distance 2: removed
    unit(2, 10, 13, 1, 1, 1);    // distance 3: stays
    unit(3, 11, 10, 1, 1, 0);    // own army, distance 1: removed
    unit(4, 9, 10, 3, 1, 1);     // spared (bit 1)
    unit(5, 9, 11, 4, 1, 1);     // spared (bit 4)
    unit(6, 10, 11, 1, 0x11, 1); // carried: goes with its carrier, not on its own
    unit(7, 0xFE, 10, 1, 1, 1);  // a free slot
    cell(10, 14, 3);             // barred terrain inside the map, beyond the radius anyway
    cell(11, 11, 3);             // barred: stays
    cell(10, 12, 0x43);          // a home-kind site: its condition drops to 0, its code stays
    wrecked_table({{5, 5}});     // the ring walk visits the cells straight above and below twice
    ASSERT_TRUE(strike(10, 10, 1));
    EXPECT_EQ(removed, (std::vector<uint32_t>{unit_record(1), unit_record(3)}));
    EXPECT_EQ(bench.peek32(CURRENT_UNIT), unit_record(0)) << "the unit in hand again";
    EXPECT_EQ(bench.peek32(CURRENT_UNIT_TYPE), unit_type_record(3));
    // Every cell within 2 of (10, 10) is wrecked except the barred and the home-kind site.
    for (unsigned row = 6; row <= 14; ++row)
        for (unsigned column = 6; column <= 14; ++column) {
            SCOPED_TRACE(testing::Message() << row << "," << column);
            int dc = 2 * int(column) + int(row & 1) - (2 * 10 + 0);
            int dr = int(row) - 10;
            int ad = std::abs(dc), ar = std::abs(dr);
            int distance = ad > ar ? (ad + ar) / 2 : ar;
            uint8_t was = (row == 11 && column == 11) ? 3 : (row == 10 && column == 12) ? 0x43 : (row == 10 && column == 14) ? 3 : 0;
            uint8_t expected = (distance <= 2 && was == 0) ? 5 : was;
            EXPECT_EQ(cell_at(row, column), expected);
        }
    EXPECT_EQ(bench.peek8(SITE_VALUES + 0), 0) << "the site's condition";
    EXPECT_EQ(avail, (std::vector<std::pair<uint16_t, uint8_t>>{{0x0109, 1}}));
    EXPECT_EQ(ends(), std::vector<std::string>{cont(UNIT_ACTION_FINISH)});
}

TEST_F(Strike, ABlastThatRemovesTheActingUnitStaysInsideTheMap)
{
    unit(0, 62, 10, 1, 2, 0, 0);
    in_hand(0);
    bench.ram_fill(0xFFE000, 0x1000, 0x5A);
    ASSERT_TRUE(strike(62, 10, 1));
    EXPECT_EQ(removed, (std::vector<uint32_t>{unit_record(0)}));
    for (uint32_t a = 0xFFE000; a < 0xFFF000; ++a)
        ASSERT_EQ(bench.peek8(a), 0x5A) << std::hex << a;
    EXPECT_EQ(ends(), std::vector<std::string>{cont(UNIT_ACTION_FINISH)});
}

struct Rolls : Strike {
    // The rolls of unit 0 with weapon 1 on the spare condition byte.
    static void roll_inputs(uint32_t chance, uint32_t owner = 8)
    {
        m68k_regs.a[1] = 0xFFFFCDB1;
        m68k_regs.a[4] = weapon::TABLE + weapon::SIZE;
        m68k_regs.a[6] = unit_record(0);
        m68k_regs.d[2] = chance;
        m68k_regs.d[0] = owner;
    }
};

TEST_F(Rolls, QuickRollsWithFixedSeedsFollowTheGenerator)
{
    for (uint32_t seed0 : {0x00000000u, 0x12345678u, 0xCAFEF00Du}) {
        for (uint8_t chance : {uint8_t(0), uint8_t(37), uint8_t(50), uint8_t(99), uint8_t(100)}) {
            SCOPED_TRACE(testing::Message() << std::hex << seed0 << " chance " << std::dec << int(chance));
            weapon_record(1, 1, 32, 2, 0);
            unit(0, 10, 10, 1, 3, 0);
            bench.ram32(0xFF0020, seed0);
            bench.ram8(SPARE_CONDITION, 100);
            uint32_t seed = seed0;
            int condition = 100;
            for (int i = 0; i < 6; ++i)
                if (model_random_next(seed) % 100 < chance)
                    condition = std::max(0, condition - 20);
            roll_inputs(chance);
            ASSERT_TRUE(bench.call(0x00B2E6));
            EXPECT_EQ(bench.peek8(SPARE_CONDITION), condition);
            EXPECT_EQ(bench.peek32(0xFF0020), seed) << "six steps";
            EXPECT_EQ(bench.peek8(DISPLAY_MODE), 2);
        }
    }
}

TEST_F(Rolls, ConditionsStopAtZero)
{
    // Only a borrow floors the byte: from 148 or 250 a hit leaves 128 or 230, on either path.
    struct Case {
        uint8_t start, after;
    };
    for (Case c : {Case{10, 0}, Case{20, 0}, Case{21, 1}, Case{148, 128}, Case{250, 230}}) {
        for (uint32_t entry : {0x00B2E6u, 0x00B328u}) {
            weapon_record(1, 1, 32, 1, 0);
            unit(0, 10, 10, 1, 1, 0);
            bench.ram8(SPARE_CONDITION, c.start);
            roll_inputs(100);
            ASSERT_TRUE(bench.call(entry));
            EXPECT_EQ(bench.peek8(SPARE_CONDITION), c.after) << int(c.start) << " " << std::hex << entry;
        }
    }
}

TEST_F(Rolls, ShownRollsLayOutAFigurePerStrengthPointAndAShotPerShot)
{
    weapon_record(1, 2, 32, 2, 0);
    unit(0, 10, 10, 1, 3, 0);
    bench.ram_fill(0xFFD100, 0xF00, 0x77);
    bench.ram32(0xFF0020, 0x12345678);
    bench.ram8(SPARE_CONDITION, 90);
    uint32_t seed = 0x12345678;
    std::vector<uint8_t> hits;
    int condition = 90;
    for (int i = 0; i < 6; ++i) {
        bool hit = model_random_next(seed) % 100 < 50;
        hits.push_back(hit);
        if (hit)
            condition = std::max(0, condition - 20);
    }
    roll_inputs(50, 8);
    ASSERT_TRUE(bench.call(0x00B328));
    EXPECT_EQ(bench.peek8(DISPLAY_MODE), 0);
    EXPECT_EQ(bench.peek8(SIDE1_CONDITION), 90);
    EXPECT_EQ(bench.peek8(SIDE1_SHOTS), 2);
    EXPECT_EQ(bench.peek8(SPARE_CONDITION), condition);
    for (unsigned f = 0; f < 3; ++f) {
        EXPECT_EQ(bench.peek8(0xFFD100 + 64 * f + 47), 2);
        EXPECT_EQ(bench.peek32(0xFFD100 + 64 * f + 32), 0xFFFFD600 + 128 * f);
    }
    EXPECT_EQ(bench.peek8(0xFFD100 + 64 * 3 + 47), 0) << "the area is cleared";
    for (unsigned k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(bench.peek32(0xFFD600 + 64 * k), 0x015200u);
        EXPECT_EQ(bench.peek16(0xFFD600 + 64 * k + 6), 27);
        EXPECT_EQ(bench.peek8(0xFFD600 + 64 * k + 32), hits[k]);
    }
    EXPECT_EQ(bench.peek8(0xFFDFFB), 0);
    EXPECT_EQ(bench.peek8(0xFFDFFC), 0x77) << "the area ends at $FFDFFB";
}

TEST_F(Rolls, WhoSeesTheStrikeDecidesBetweenShownAndQuickRolls)
{
    struct Case {
        uint8_t display_flag, current, owner;
        bool shown;
    };
    const Case cases[] = {{0, 1, 2, true}, {1, 0, 2, true}, {1, 1, 0, true}, {1, 1, 2, false}, {1, 1, 8, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.display_flag) << " " << int(c.current) << " " << int(c.owner));
        weapon_record(1, 2, 32, 1, 0);
        unit(0, 10, 10, 1, 1, 0);
        bench.ram8(CPU_TURN_DISPLAY, c.display_flag);
        current_army(c.current);
        bench.ram8(0xFFD100 + 47, 0x77);
        roll_inputs(50, c.owner);
        ASSERT_TRUE(bench.call(0x00B328));
        EXPECT_EQ(bench.peek8(DISPLAY_MODE), c.shown ? 0 : 2);
        EXPECT_EQ(bench.peek8(0xFFD100 + 47), c.shown ? 1 : 0x77);
    }
}

TEST_F(Rolls, NoShotsOrNoStrengthMakeNoRoll)
{
    for (auto [strength, shots] : {std::pair<uint8_t, uint8_t>{0, 2}, {3, 0}}) {
        weapon_record(1, 2, 32, shots, 0);
        unit(0, 10, 10, 1, strength, 0);
        bench.ram32(0xFF0020, 0x12345678);
        bench.ram_fill(0xFFD100, 0x40, 0x77);
        for (uint32_t entry : {0x00B2E6u, 0x00B328u}) {
            roll_inputs(100, 8);
            bench.ram8(SPARE_CONDITION, 50);
            m68k_regs.d[4] = 0x12345678;
            ASSERT_TRUE(bench.call(entry));
            EXPECT_EQ(bench.peek32(0xFF0020), 0x12345678u) << "no roll";
            EXPECT_EQ(bench.peek8(SPARE_CONDITION), 50);
        }
        // The shown path leaves the strength less one in all of D4.
        EXPECT_EQ(m68k_regs.d[4], strength == 0 ? 0x0000FFFFu : strength - 1u);
        // The shown path clears the objects only when there is a strength point.
        EXPECT_EQ(bench.peek8(0xFFD100 + 47), strength == 0 ? 0x77 : 0);
    }
}

TEST_F(Rolls, MoreShotsThanTheLayoutHoldsWriteNoObjectPastIt)
{
    weapon_record(1, 2, 32, 15, 0);
    unit(0, 10, 10, 1, 15, 0);
    bench.ram_fill(0xFFE000, 0x1000, 0x5A);
    roll_inputs(0, 8);
    ASSERT_TRUE(bench.call(0x00B328));
    for (uint32_t a = 0xFFE000; a < 0xFFF000; ++a)
        ASSERT_EQ(bench.peek8(a), 0x5A) << std::hex << a;
    EXPECT_EQ(bench.peek8(0xFFD100 + 64 * 9 + 47), 15) << "the tenth figure";
    EXPECT_EQ(bench.peek32(0xFFD600 + 64 * 39), 0x015200u) << "the fortieth shot";
}

TEST_F(Strike, TheAllianceBreakLeavesOwnerEightAndTheCurrentArmyAlone)
{
    struct Case {
        uint8_t other;
        uint8_t mask0, mask1;
    };
    const Case cases[] = {{1, 0x01, 0x02}, {8, 0x03, 0x03}, {0, 0x03, 0x03}, {9, 0x03, 0x03}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.other));
        army(0, army::CONTROL_PLAYER, 0x03);
        army(1, army::CONTROL_COMPUTER, 0x03);
        m68k_regs.d[0] = c.other;
        ASSERT_TRUE(bench.call(ALLIANCE_BREAK));
        EXPECT_EQ(bench.peek8(army_record(0) + army::ALLIANCE), c.mask0);
        EXPECT_EQ(bench.peek8(army_record(1) + army::ALLIANCE), c.mask1);
    }
}

} // namespace
