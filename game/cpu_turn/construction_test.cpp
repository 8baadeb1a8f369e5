// The first pass group on a 16 x 16 map: the construction sub-passes (site scores, the corridor
// search with its values and the restored map, the walk, the arrival mark and the building
// beside a site), the unit merge, the supply pass and the weapon attack pass against enemy sites.
#include "game/cpu_turn/construction_test_support.h"

namespace {

using namespace construction_test;

// ---- The corridor search.

struct CorridorCase {
    const char* name;
    uint8_t cost;       // class-5 cost of every plain cell
    int home_column;    // home and enemy base on row 8, the corridor cell at (8, 8)
    int enemy_column;   // -1: the enemy base walled off at (30, 30)
    uint8_t value;      // the corridor value of (8, 8)
};

TEST_F(PassGroup, CorridorValuesFromTheTwoReaches)
{
    const CorridorCase cases[] = {
        {"30 + 40", 10, 5, 12, 185},
        {"127 + 127 = 254", 127, 7, 9, 1},
        {"127 + 255 overflows", 127, 7, 10, 5},
        {"0 + 255 does not overflow", 10, 8, -1, 0},
    };
    for (const CorridorCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        corridor_cost(c.cost);
        terrain(8, 8, CORRIDOR);
        terrain(7, 8, VALUED);
        terrain(3, 3, SWAP);
        terrain(2, 2, CORRIDOR | 0x80);
        bench.ram8(AI_HOME_ROW, 8);
        bench.ram8(AI_HOME_COLUMN, static_cast<uint8_t>(c.home_column));
        bench.ram8(AI_ENEMY_ROW, static_cast<uint8_t>(c.enemy_column < 0 ? 30 : 8));
        bench.ram8(AI_ENEMY_COLUMN, static_cast<uint8_t>(c.enemy_column < 0 ? 30 : c.enemy_column));
        std::vector<uint8_t> before(4096);
        for (uint32_t i = 0; i < 4096; ++i)
            before[i] = bench.peek8(MAP_CELLS + i);
        ASSERT_TRUE(bench.call(0x01C0CA));
        for (uint32_t i = 0; i < 4096; ++i)
            ASSERT_EQ(bench.peek8(MAP_CELLS + i), before[i]) << i;
        EXPECT_EQ(corridor(8, 8), c.value);
        EXPECT_EQ(bench.peek8(MAP_COPY + cell(8, 8)), CORRIDOR);
        // Only the code-49 cell holds a value; $B1 is no corridor cell.
        for (uint32_t i = 0; i < 4096; ++i)
            if (i != cell(8, 8)) {
                ASSERT_EQ(bench.peek8(AVOID_MAP + i), 0) << i;
            }
        // Its neighbours: the value plus their class value (10 for (7, 8), 1 for plain); a
        // corridor cell is no neighbour of itself.
        uint8_t plain = c.value ? static_cast<uint8_t>(c.value + 1) : 0;
        EXPECT_EQ(score(7, 8), c.value ? c.value + 10 : 0);
        EXPECT_EQ(score(7, 7), plain);
        EXPECT_EQ(score(8, 9), plain);
        EXPECT_EQ(score(9, 8), plain);
        EXPECT_EQ(score(8, 7), plain);
        EXPECT_EQ(score(8, 8), 0);
        // The reach maps hold the reach from home; the parameters are the home reach's.
        EXPECT_EQ(bench.peek16(REACH_START_ROW) & 0x7FFF, 0x0800 | c.home_column);
        EXPECT_EQ(bench.peek8(REACH_ARMY), 0x10);
        EXPECT_EQ(bench.peek8(REACH_CLASS), 5);
        EXPECT_EQ(bench.peek16(REACH_POINTS), 250);
    }
}

TEST_F(PassGroup, CorridorCellOutOfReachOfBothBasesIsValuedFive)
{
    terrain(30, 30, CORRIDOR); // among walls: neither reach gets there
    terrain(29, 30, VALUED);
    ASSERT_TRUE(bench.call(0x01C0CA));
    EXPECT_EQ(corridor(30, 30), 5);
    EXPECT_EQ(score(29, 30), 15);
    EXPECT_EQ(score(30, 31), 5);
}

// Two corridor cells side by side: the cell beside both keeps the higher mark; a corridor cell
// is marked as the neighbour of the other one; a mark above 255 is 255.
TEST_F(PassGroup, NeighbourOfTwoCorridorCellsKeepsTheHigherMark)
{
    corridor_cost(10);
    terrain(8, 8, CORRIDOR);  // 30 + 40: 185
    terrain(8, 9, CORRIDOR);  // 40 + 30: 185
    terrain(7, 4, CORRIDOR);  // home's neighbour: 10 + 90 = 100 -> 155
    terrain(6, 4, VALUED);
    bench.ram8(AI_HOME_ROW, 8);
    bench.ram8(AI_HOME_COLUMN, 5);
    bench.ram8(AI_ENEMY_COLUMN, 12);
    ASSERT_TRUE(bench.call(0x01C0CA));
    EXPECT_EQ(corridor(8, 8), 185);
    EXPECT_EQ(corridor(8, 9), 185);
    // Beside each other they take each other's mark plus the class value of code 44, 0: the
    // exchanged map's.
    EXPECT_EQ(score(8, 9), 185);
    EXPECT_EQ(score(8, 8), 185);
    // (7, 8) is beside both; (7, 9) only beside (8, 9).
    EXPECT_EQ(score(7, 8), 186);
    EXPECT_EQ(score(7, 9), 186);
    // 250 - 5 = 245 + 10 holds at 255.
    terrain(8, 8, PLAIN);
    terrain(8, 9, PLAIN);
    terrain(7, 4, PLAIN);
    terrain(0, 1, CORRIDOR);
    terrain(0, 0, VALUED);
    bench.ram8(AI_HOME_ROW, 0);
    bench.ram8(AI_HOME_COLUMN, 1);
    bench.ram8(AI_ENEMY_ROW, 0);
    bench.ram8(AI_ENEMY_COLUMN, 1);
    ASSERT_TRUE(bench.call(0x01C0CA));
    EXPECT_EQ(corridor(0, 1), 255);
    EXPECT_EQ(score(0, 0), 255);
    EXPECT_EQ(score(0, 2), 255);
}

// ---- The pass's own site scores.

TEST_F(PassGroup, SiteScoresByItemSiteOwnerAndDistanceFromHome)
{
    own(0, 12, 12, T_BUILDER);
    opened(0, ACTION_CONSTRUCT);
    terrain(8, 7, OWN_SITE);     // distance 5 from home (8, 2): 2 taken back
    terrain(8, 8, OWN_SITE);     // distance 6: 2
    terrain(2, 10, BUILD);       // item entry 7: the site entry 9 wherever it is
    terrain(8, 3, BUILD);
    terrain(3, 12, FOREIGN);     // item entry 0 but another army's: nothing
    terrain(4, 12, VALUED_SITE); // the first site cell of the map: $FFC900 byte 0
    terrain(5, 12, VALUED_SITE); // the second: byte 1
    bench.ram8(SITE_VALUES + 0, 249);
    bench.ram8(SITE_VALUES + 1, 250);
    terrain(12, 12, BUILD);      // the unit's own cell, scored: 10
    ASSERT_TRUE(bench.call(0x01BFE2));
    EXPECT_EQ(score(8, 7), 0);
    EXPECT_EQ(score(8, 8), 2);
    EXPECT_EQ(score(2, 10), 9);
    EXPECT_EQ(score(8, 3), 9);
    EXPECT_EQ(score(3, 12), 0);
    EXPECT_EQ(score(4, 12), 2);
    EXPECT_EQ(score(5, 12), 0);
    EXPECT_EQ(score(12, 12), 10);
    EXPECT_EQ(score(5, 5), 0); // plain: item entry 5
    int scored = 0;
    for (uint32_t i = 0; i < 4096; ++i)
        scored += bench.peek8(SCORE_MAP + i) != 0;
    EXPECT_EQ(scored, 5);
}

TEST_F(PassGroup, UnscoredOwnCellStaysZero)
{
    own(0, 12, 12, T_BUILDER);
    opened(0, ACTION_CONSTRUCT);
    ASSERT_TRUE(bench.call(0x01BFE2));
    EXPECT_EQ(score(12, 12), 0);
}

// ---- Building and walking.

// The marked unit builds item 5 on its own cell beside a site of entry 5; the first matching
// neighbour ends the search.
TEST_F(PassGroup, ArrivedUnitBuildsBesideSiteFive)
{
    own(0, 8, 8, T_BUILDER);
    bench.ram8(unit_record(0) + ai_unit::MISSION, ARRIVED);
    terrain(9, 7, BESIDE);
    opened(0, ACTION_CONSTRUCT);
    ASSERT_TRUE(bench.call(0x01C28E));
    EXPECT_EQ(bench.peek8(unit_record(0) + ai_unit::MISSION), 0);
    EXPECT_EQ(code_at(8, 8), PLAIN);
    EXPECT_EQ(code_at(9, 7), BESIDE);
    EXPECT_EQ(bench.peek32(army_record(0) + army::FUNDS), 900u);
    EXPECT_EQ(joined(), "build_finish");
}

TEST_F(PassGroup, ArrivedUnitWithoutSiteBesideKeepsItsMark)
{
    own(0, 8, 8, T_BUILDER);
    bench.ram8(unit_record(0) + ai_unit::MISSION, ARRIVED);
    terrain(8, 8, HILL);
    terrain(6, 8, BESIDE); // two rows off: no neighbour
    opened(0, ACTION_CONSTRUCT);
    ASSERT_TRUE(bench.call(0x01C28E));
    EXPECT_EQ(bench.peek8(unit_record(0) + ai_unit::MISSION), ARRIVED);
    EXPECT_EQ(code_at(8, 8), HILL);
    EXPECT_EQ(bench.peek32(army_record(0) + army::FUNDS), 1000u);
}

// Mend: at the map's corner the off-map neighbours are passed over, not read as the cell at
// row 63, column 63.
TEST_F(PassGroup, OffMapNeighbourIsNotTheFarCorner)
{
    own(0, 0, 0, T_BUILDER);
    bench.ram8(unit_record(0) + ai_unit::MISSION, ARRIVED);
    terrain(63, 63, BESIDE);
    opened(0, ACTION_CONSTRUCT);
    ASSERT_TRUE(bench.call(0x01C28E));
    EXPECT_EQ(bench.peek8(unit_record(0) + ai_unit::MISSION), ARRIVED);
    EXPECT_EQ(bench.peek32(army_record(0) + army::FUNDS), 1000u);
    // An on-map neighbour still counts.
    terrain(0, 1, BESIDE);
    ASSERT_TRUE(bench.call(0x01C28E));
    EXPECT_EQ(bench.peek8(unit_record(0) + ai_unit::MISSION), 0);
    EXPECT_EQ(bench.peek32(army_record(0) + army::FUNDS), 900u);
}

// Funds below the price: nothing is built, the mark is gone.
TEST_F(PassGroup, ArrivedUnitShortOfFundsLosesItsMark)
{
    bench.ram32(army_record(0) + army::FUNDS, 99);
    own(0, 8, 8, T_BUILDER);
    bench.ram8(unit_record(0) + ai_unit::MISSION, ARRIVED);
    terrain(8, 8, HILL);
    terrain(8, 9, BESIDE);
    opened(0, ACTION_CONSTRUCT);
    ASSERT_TRUE(bench.call(0x01C28E));
    EXPECT_EQ(bench.peek8(unit_record(0) + ai_unit::MISSION), 0);
    EXPECT_EQ(code_at(8, 8), HILL);
    EXPECT_EQ(d(0), 1u);
}

struct WalkCase {
    const char* name;
    uint16_t routine;
    int dest_row, dest_column;
    uint8_t variant;
    int row, column;       // where the unit ends
    uint8_t mission;       // its byte +22 after
    uint32_t funds;
    const char* trace;
};

TEST_F(PassGroup, AfterMoveAndMoveOnlyBySideOfEachBranch)
{
    const WalkCase cases[] = {
        {"after-move on the chosen cell builds its item", 0xC1F8, 5, 5, 0, 5, 5, 0, 900, "build_finish"},
        {"after-move elsewhere only walks, even onto the cell", 0xC1F8, 5, 7, 0, 5, 7, 0, 1000, "finish"},
        {"after-move on a cell of item $FF builds nothing", 0xC1F8, 5, 5, 0, 5, 5, 0, 1000, ""},
        {"after-move without a chosen cell", 0xC1F8, 0xFF, 0xFF, 0, 5, 5, 0, 1000, ""},
        {"after-move in the planning variant goes to the executor", 0xC1F8, 5, 7, 1, 5, 7, 0, 1000, "finish"},
        {"move-only onto the cell marks the unit", 0xC256, 5, 7, 0, 5, 7, ARRIVED, 1000, "finish"},
        {"move-only without a chosen cell", 0xC256, 0xFF, 0xFF, 0, 5, 5, 0, 1000, ""},
        {"move-only in the planning variant sets no mark", 0xC256, 5, 7, 1, 5, 7, 0, 1000, "finish"},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        own(0, 5, 5, T_BUILDER);
        if (c.trace[0] == 0 && c.dest_row == 5 && c.dest_column == 5)
            terrain(5, 5, HILL); // feature 3: item $FF
        opened(0, ACTION_CONSTRUCT);
        bench.ram8(AI_PASS_VARIANT, c.variant);
        reach_from(5, 5, 1, c.variant ? 250 : 3, 0x00);
        bench.ram8(AI_DEST_ROW, static_cast<uint8_t>(c.dest_row));
        bench.ram8(AI_DEST_COLUMN, static_cast<uint8_t>(c.dest_column));
        ASSERT_TRUE(bench.call(0x010000u | c.routine));
        EXPECT_EQ(where(0), std::make_pair(c.row, c.column));
        EXPECT_EQ(bench.peek8(unit_record(0) + ai_unit::MISSION), c.mission);
        EXPECT_EQ(bench.peek32(army_record(0) + army::FUNDS), c.funds);
        EXPECT_EQ(joined(), c.trace);
    }
}

// ---- The construction pass.

TEST_F(PassGroup, ConstructionPassSendsEachUnitItsWay)
{
    // Unit 0 cannot build (type flag), unit 1 is empty in slot 1, unit 2 is marked, unit 3 has a
    // scored cell in reach, unit 4 walks next to the corridor cell.
    army_of(0, 0, 5, 0x01);
    turn_of(0);
    corridor_cost(1);
    own(0, 1, 1, T_FOOT);
    own(1, 1, 3, T_BUILDER, 5, 0);
    own(2, 3, 3, T_BUILDER);
    bench.ram8(unit_record(2) + ai_unit::MISSION, ARRIVED);
    terrain(3, 4, BESIDE);
    own(3, 12, 12, T_BUILDER);
    terrain(12, 13, BUILD);
    own(4, 8, 9, T_BUILDER);
    terrain(8, 11, CORRIDOR);
    bench.ram8(AI_ENEMY_COLUMN, 14);
    ASSERT_TRUE(bench.call(0x01BF56));
    EXPECT_EQ(bench.peek8(AI_ACTION), ACTION_CONSTRUCT);
    // Unit 2 built on its cell.
    EXPECT_EQ(bench.peek8(unit_record(2) + ai_unit::MISSION), 0);
    EXPECT_EQ(code_at(3, 3), PLAIN);
    // Unit 3 walked onto the scored cell (building waits for its next pass).
    EXPECT_EQ(where(3), std::make_pair(12, 13));
    // Unit 4 walked beside the corridor cell and is marked there.
    auto [r, c] = where(4);
    EXPECT_EQ(bench.peek8(unit_record(4) + ai_unit::MISSION), ARRIVED);
    EXPECT_TRUE((r == 8 && c == 10) || (r == 7 && (c == 10 || c == 11)) || (r == 9 && (c == 10 || c == 11)));
    EXPECT_EQ(where(0), std::make_pair(1, 1));
    EXPECT_EQ(where(1), std::make_pair(1, 3));
    EXPECT_EQ(bench.peek32(army_record(0) + army::FUNDS), 900u);
    EXPECT_EQ(a(7), 0xFFFFFF00u);
}

// ---- The merge.

TEST_F(PassGroup, MergeThreeAndThreeOfEight)
{
    army_of(0, 0, 2, 0x01);
    turn_of(0);
    own(0, 5, 5, T_FOOT, 3);
    own(1, 5, 8, T_FOOT, 3);
    ASSERT_TRUE(bench.call(0x01C40E));
    EXPECT_EQ(count("merge_scene"), 1);
    EXPECT_EQ(bench.peek8(0xFFCDA4), 0);
    EXPECT_EQ(bench.peek8(unit_record(0) + unit::STATUS), 0x80 | 6);
    EXPECT_EQ(bench.peek8(unit_record(1)), 0xFF);
    auto [r, c] = where(0);
    EXPECT_EQ(bench.peek8(MAP_CELLS + cell(r, c)), PLAIN);
    EXPECT_EQ(std::abs(c - 8) + std::abs(r - 5) <= 2, true);
}

TEST_F(PassGroup, MergeMarksOnlyPartnersThatFit)
{
    struct Case {
        const char* name;
        uint8_t own_strength, other_strength;
        uint16_t other_type;
        uint8_t other_army;
        uint8_t other_status;
        bool marked;
    } cases[] = {
        {"3 + 5 of 8 fits exactly", 3, 5, T_FOOT, 0, 0, true},
        {"3 + 6 of 8 does not", 3, 6, T_FOOT, 0, 0, false},
        {"another type", 3, 3, T_BUILDER, 0, 0, false},
        {"aboard a carrier", 3, 3, T_FOOT, 0, unit::STATUS_ABOARD, false},
        {"carrying units", 3, 3, T_FOOT, 0, unit::STATUS_CARRIES, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SetUp();
        army_of(0, 0, 2, 0x01);
        turn_of(0);
        own(0, 5, 5, T_FOOT, k.own_strength);
        own(1, 5, 9, k.other_type, static_cast<uint8_t>(k.other_strength | k.other_status));
        bench.ram16(AI_MERGE_TYPE, T_FOOT);
        bench.ram8(AI_MERGE_INDEX, 0);
        bench.ram8(AI_MERGE_STRENGTH, k.own_strength);
        m68k_regs.a[6] = unit_type_record(T_FOOT);
        ASSERT_TRUE(bench.call(0x01C4A2));
        EXPECT_EQ(score(5, 8), k.marked ? 2 : 0);
        EXPECT_EQ(score(5, 10), k.marked ? 2 : 0);
        EXPECT_EQ(score(5, 9), 0);
        EXPECT_EQ(score(5, 4), 0); // the acting unit's own record is never marked
    }
}

// The partner on the better cell takes the acting unit in; equal cells: the acting unit does. A
// partner whose strength fills the acting unit's 3 up to the full 8 exactly is picked; one more
// is not.
TEST_F(PassGroup, MergeDirectionByCellClass)
{
    struct Case {
        uint8_t partner_strength;
        bool partner_better;
        uint8_t choice;
    };
    for (Case k : {Case{2, true, 2}, Case{2, false, 1}, Case{5, false, 1}, Case{6, false, 0}}) {
        SCOPED_TRACE(testing::Message() << int(k.partner_strength) << " " << k.partner_better);
        SetUp();
        army_of(0, 0, 2, 0x01);
        turn_of(0);
        own(0, 5, 5, T_FOOT, 3);
        own(1, 5, 7, T_FOOT, k.partner_strength);
        if (k.partner_better)
            terrain(5, 7, HILL);
        opened(0, ACTION_MERGE);
        bench.ram16(AI_MERGE_TYPE, T_FOOT);
        bench.ram8(AI_MERGE_INDEX, 0);
        bench.ram8(AI_MERGE_STRENGTH, 3);
        bench.ram8(AI_DEST_ROW, 5);
        bench.ram8(AI_DEST_COLUMN, 6);
        ASSERT_TRUE(bench.call(0x01C526));
        EXPECT_EQ(bench.peek8(AI_MERGE_CHOICE), k.choice);
        if (k.choice) {
            EXPECT_EQ(a(1) & 0xFFFFFF, unit_record(1));
            EXPECT_EQ(a(6), unit_type_record(T_FOOT));
        }
    }
}

TEST_F(PassGroup, MergeWithoutPartnerBesideTheCellDoesNotMove)
{
    army_of(0, 0, 2, 0x01);
    turn_of(0);
    own(0, 5, 5, T_FOOT, 3);
    unit(8, 5, 7, T_FOOT, 1, 3); // another army's unit of the type
    opened(0, ACTION_MERGE);
    bench.ram16(AI_MERGE_TYPE, T_FOOT);
    bench.ram8(AI_MERGE_INDEX, 0);
    bench.ram8(AI_MERGE_STRENGTH, 3);
    bench.ram8(AI_DEST_ROW, 5);
    bench.ram8(AI_DEST_COLUMN, 6);
    m68k_regs.a[0] = unit_record(0);
    ASSERT_TRUE(bench.call(0x01C5EC));
    EXPECT_EQ(bench.peek8(AI_MERGE_CHOICE), 0);
    EXPECT_EQ(where(0), std::make_pair(5, 5));
    EXPECT_EQ(joined(), "");
}

// ---- The weapon attack pass.

TEST_F(PassGroup, WeaponAttackTakesTheClassFourSite)
{
    army_of(0, 0, 1, 0x01);
    turn_of(0);
    own(0, 5, 5, T_SITE_GUN);
    terrain(5, 8, ENEMY3);
    terrain(8, 5, ENEMY4);
    ASSERT_TRUE(bench.call(0x01C94A));
    EXPECT_EQ(score(5, 8), 3);
    EXPECT_EQ(score(8, 5), 250);
    EXPECT_EQ(where(0), std::make_pair(8, 5));
    EXPECT_EQ(bench.peek8(AI_ACTION), ACTION_WEAPON_ATTACK);
    EXPECT_EQ(count("attack_order"), 1);
}

TEST_F(PassGroup, WeaponAttackOnlyInWeatherZeroAndOne)
{
    for (uint8_t weather : {0, 1, 2, 5}) {
        SCOPED_TRACE(weather);
        SetUp();
        army_of(0, 0, 1, 0x01);
        turn_of(0);
        own(0, 5, 5, T_SITE_GUN);
        terrain(8, 5, ENEMY4);
        bench.ram8(WEATHER_SHOWN, weather);
        bench.ram8(AI_ACTION, 0);
        ASSERT_TRUE(bench.call(0x01C94A));
        bool acts = weather <= 1;
        EXPECT_EQ(bench.peek8(AI_ACTION), acts ? ACTION_WEAPON_ATTACK : 0);
        EXPECT_EQ(where(0), acts ? std::make_pair(8, 5) : std::make_pair(5, 5));
        EXPECT_EQ(count("attack_order"), acts ? 1 : 0);
    }
}

TEST_F(PassGroup, EnemySiteMarksByOwnerClassAndOccupant)
{
    own(0, 5, 5, T_SITE_GUN);
    terrain(5, 5, ENEMY3);     // the unit's own cell: 255
    terrain(1, 1, ENEMY0);     // class 0: 0
    terrain(1, 2, ALLY4);      // army 2, allied: 0
    terrain(1, 3, NOBODY4);    // owner nibble 9: 0
    terrain(1, 4, FOREIGN);    // army 3: its class 0
    terrain(2, 1, ENEMY4);     // occupied by an enemy unit: 0
    unit(8, 2, 1, T_FOOT, 1);
    terrain(2, 2, ENEMY4);     // occupied by a hidden unit: kept
    put_unit(bench, 9, 2, 2, T_FOOT, 1, 0x05, 20, unit::FLAGS_HIDDEN);
    terrain(2, 3, ENEMY3);
    terrain(0, 0, PLAIN);      // own army's (owner nibble 8 for plain: none)
    bench.ram8(army_record(2) + army::ALLIANCE, 0x05);
    bench.ram8(AI_ALLIANCE, 0x05);
    opened(0, ACTION_WEAPON_ATTACK);
    ASSERT_TRUE(bench.call(0x01C9B8));
    EXPECT_EQ(score(5, 5), 255);
    EXPECT_EQ(score(1, 1), 0);
    EXPECT_EQ(score(1, 2), 0);
    EXPECT_EQ(score(1, 3), 0);
    EXPECT_EQ(score(1, 4), 0);
    EXPECT_EQ(score(2, 1), 0);
    EXPECT_EQ(score(2, 2), 250);
    EXPECT_EQ(score(2, 3), 3);
    EXPECT_EQ(count("alliance"), 7);
}

struct WeaponCase {
    const char* name;
    uint8_t ammo;
    std::array<uint8_t, 5> effect;
    uint8_t initiative;
    uint8_t mode_ammo;   // WeaponRecord byte +10 + m, m = 2
    uint32_t d0;
};

TEST_F(PassGroup, WeaponUsableTestsInOrder)
{
    const WeaponCase cases[] = {
        {"a site weapon", 3, {0, 0, 0, 0, 0}, 1, 1, 1},
        {"no ammunition", 0, {0, 0, 0, 0, 0}, 1, 1, 0},
        {"not usable in the mode", 3, {0, 0, 0, 0, 0}, 1, 0, 0},
        {"a value against class 4", 3, {0, 0, 0, 0, 9}, 1, 1, 0},
        {"a value against class 0", 3, {9, 0, 0, 0, 0}, 1, 1, 0},
        {"low nibble of +9 zero", 3, {0, 0, 0, 0, 0}, 0, 1, 0},
    };
    unsigned n = 0;
    for (const WeaponCase& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned index = 7 + n, t_index = 9 + n;
        ++n;
        Weapon w;
        w.effect = c.effect;
        w.initiative = c.initiative;
        w.range = 3;
        w.full_ammo = {1, 1, c.mode_ammo, 1};
        ASSERT_TRUE(bench.rom().weapon(index, w));
        UnitType t;
        t.capacity = 0x4000; // byte +16 bits 5-6: mode 2
        t.weapons = {static_cast<uint16_t>(index), 0, 0, 0};
        ASSERT_TRUE(bench.rom().unit_type(t_index, t));
        own(0, 5, 5, static_cast<uint16_t>(t_index), 5, c.ammo);
        m68k_regs.a[0] = unit_record(0);
        m68k_regs.a[6] = unit_type_record(t_index);
        ASSERT_TRUE(bench.call_keeping(0x01CA2E, keeping(c.ammo ? "d0/a2" : "d0", c.d0 ? "Z0" : "Z1")));
        EXPECT_EQ(d(0), c.d0);
        if (c.ammo) {
            EXPECT_EQ(a(2), 0x030D96u + 14 * index);
        }
    }
}

// Variant 1: the chosen site is handed to the executor, no attack order here.
TEST_F(PassGroup, WeaponAttackPlanningVariantGoesThroughTheExecutor)
{
    army_of(0, 0, 1, 0x01);
    turn_of(0);
    own(0, 5, 2, T_SITE_GUN);
    terrain(5, 14, ENEMY4);
    bench.ram8(AI_PASS_VARIANT, 1);
    ASSERT_TRUE(bench.call(0x01C94A));
    EXPECT_EQ(count("attack_order"), 0);
    EXPECT_EQ(count("finish"), 1);
    EXPECT_GT(where(0).second, 2);
}

// A unit on an enemy site stays and attacks at once.
TEST_F(PassGroup, WeaponAttackFromItsOwnCell)
{
    army_of(0, 0, 1, 0x01);
    turn_of(0);
    own(0, 5, 5, T_SITE_GUN);
    terrain(5, 5, ENEMY3);
    terrain(8, 5, ENEMY4);
    ASSERT_TRUE(bench.call(0x01C94A));
    EXPECT_EQ(where(0), std::make_pair(5, 5));
    EXPECT_EQ(joined(), "alliance alliance attack_order");
}

// ---- Exit contracts: only the registers each routine's description names change (with those
// of the callees it names), and the stack comes back as it was.

TEST_F(PassGroup, HelperExitContracts)
{
    own(0, 5, 5, T_FOOT, 3);
    own(1, 5, 7, T_FOOT, 3);
    terrain(5, 7, HILL);
    opened(0, ACTION_MERGE);
    bench.ram16(AI_MERGE_TYPE, T_FOOT);
    bench.ram8(AI_MERGE_INDEX, 0);
    bench.ram8(AI_MERGE_STRENGTH, 3);
    bench.ram8(AI_DEST_ROW, 5);
    bench.ram8(AI_DEST_COLUMN, 6);
    m68k_regs.d[1] = 7;
    m68k_regs.d[2] = 5;
    EXPECT_TRUE(bench.call_keeping(0x01C5DC, keeping("d0/a4")));
    EXPECT_EQ(d(0), 5u);
    EXPECT_EQ(a(4), CLASS_VALUES);
    m68k_regs.a[0] = unit_record(0);
    EXPECT_TRUE(bench.call_keeping(0x01C526, keeping("d0-d2/d4/d7/a1/a4/a6")));
    EXPECT_EQ(bench.peek8(AI_MERGE_CHOICE), 2);
    // The marks: the clearing of the score map leaves D7 run out as well.
    m68k_regs.a[6] = unit_type_record(T_FOOT);
    EXPECT_TRUE(bench.call_keeping(0x01C4A2, keeping("d0/d1/d3/d7/a0")));
    EXPECT_EQ(score(5, 8), 2);

    opened(0, ACTION_WEAPON_ATTACK);
    terrain(8, 5, ENEMY4);
    EXPECT_TRUE(bench.call_keeping(0x01C9B8, keeping("d0-d4/d7/a0-a3")));
    EXPECT_EQ(score(8, 5), 250);

    opened(0, ACTION_SUPPLY);
    bench.ram8(AI_DEST_ROW, 5);
    bench.ram8(AI_DEST_COLUMN, 6);
    bench.ram8(unit_record(0) + unit::AMMO, 9);
    EXPECT_TRUE(bench.call_keeping(0x01C85C, keeping("d7/a0-a2/a6")));
    EXPECT_EQ(bench.peek8(AVOID_MAP + cell(5, 6)), 1);
    bench.ram8(AI_SERVICE_FLAGS, 0x80);
    EXPECT_TRUE(bench.call_keeping(0x01C6C2, keeping("d0-d4/d7/a0-a2/a4/a6")));

    terrain(8, 8, CORRIDOR);
    corridor_cost(1);
    EXPECT_TRUE(bench.call_keeping(0x01C0CA, keeping("d0/d7/a1-a3")));
    EXPECT_NE(corridor(8, 8), 0);
}

} // namespace
