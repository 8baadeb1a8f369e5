// The action executor on a 16 x 16 map: free, occupied and distant destinations with and without
// the refinement, the avoid map and its reach, the capture of a neutral site against an own
// one, action code 17 and the kinds that never fight; the driver's destination setter and its
// word (mend), and the combat start's endings without a target or a weapon (mends).
#include "game/cpu_turn/cpu_turn_test_support.h"
#include "game/kit/layout.h"

namespace {

using namespace cpu_turn_test;

enum ExecutorTypes : uint16_t {
    EX_FOOT = 1, EX_CARRIED = 2, EX_SERVICE = 3, EX_CAPTURER = 4, EX_NEVER = 5, EX_ENEMY = 6, EX_RANGED = 10
};

struct Executor : TurnBench {
    void SetUp() override
    {
        TurnBench::SetUp();
        map_and_types();
        ASSERT_TRUE(bench.count_calls(0x01FB18));
        ASSERT_TRUE(bench.count_calls(0x01159C)); // army_units_replenish
        bench.continuation(0x01B04E);
    }
    void map_and_types()
    {
        ASSERT_TRUE(bench.rom().words(PATH_OFFSETS, path_offsets()));
        type(EX_FOOT, 3, 1, 1, 0x00);
        type(EX_CARRIED, 3, 1, 1, 0x02);  // skips the refinement
        type(EX_SERVICE, 3, 1, 1, 0x40);  // skips the avoid test
        type(EX_CAPTURER, 3, 1, 1, 0x03);
        type(EX_NEVER, 3, 1, 18, 0x00);
        type(EX_ENEMY, 3, 1, 2, 0x00);
        ranged_type(EX_RANGED, 3);
        square_map(16);
        army(0, 0, 8, 0x01, army::CONTROL_COMPUTER, 0, 0);
        army(1, 8, 8, 0x02, army::CONTROL_PLAYER, 15, 15);
        turn_of(0);
        bench.ram8(CPU_TURN_DISPLAY, 1);
        note(0x00C6B0, "finish");
        note(0x00B3FA, "capture");
    }
    void place(uint16_t type_index, int row, int column, uint8_t supply = 20)
    {
        unit(0, static_cast<uint8_t>(row), static_cast<uint8_t>(column), type_index, 0, 0x05, supply);
        acting(0, 6, 0);
    }
    // The pass's planning reach (250 points, units counted) and the chosen cell, then the executor.
    kit::LayoutRecorder* layout = nullptr; // when set, each run is laid out from its entry
    void execute(int row, int column)
    {
        if (layout)
            layout->restart(0x0193E2);
        reach_from(bench.peek8(unit_record(0)), bench.peek8(unit_record(0) + 1), 1, 250, 0x00);
        if (layout)
            layout->restart(0x01EF38);
        bench.ram8(AI_DEST_ROW, static_cast<uint8_t>(row));
        bench.ram8(AI_DEST_COLUMN, static_cast<uint8_t>(column));
        m68k_regs.a[0] = unit_record(0);
        ASSERT_TRUE(bench.call(0x01EF38));
    }
    std::pair<int, int> where() const { return {bench.peek8(unit_record(0)) & 0x3F, bench.peek8(unit_record(0) + 1)}; }
    // Types 7, 8 and 9 with a close weapon, of kinds 1, 29 and 18, each relation 5 to kind 2
    // in the lenient scoring mode.
    void fighters()
    {
        ASSERT_TRUE(bench.rom().weapon(1, close_weapon(40)));
        UnitType fighter;
        fighter.move_points = 3;
        fighter.movement_class = 1;
        fighter.weapons = {1, 0, 0, 0};
        const std::pair<uint16_t, uint8_t> kinds[] = {{7, 1}, {8, 29}, {9, 18}};
        for (auto [type_index, kind] : kinds) {
            fighter.kind = kind;
            ASSERT_TRUE(bench.rom().unit_type(type_index, fighter));
            ASSERT_TRUE(bench.rom().be32(ATTACK_RELATIONS + 4u * kind, 0x0E0000));
        }
        ASSERT_TRUE(bench.rom().be8(0x0E0000 + 2, 5));
        bench.ram8(AI_SCORING_MODE, 1);
    }
};

TEST_F(Executor, FreeDestinationWithinReach)
{
    place(EX_FOOT, 5, 5);
    execute(5, 7);
    EXPECT_EQ(where(), std::make_pair(5, 7));
    EXPECT_EQ(destination_of(0), cell(5, 7));
    EXPECT_EQ(joined(), "finish");
    EXPECT_EQ(bench.calls(0x01FB18), 1);
    EXPECT_EQ(bench.peek16(AI_DEST), 0x0507); // the unit's cell, given to the target choice
}

// The stop walk puts the occupied destination's first free neighbour that this turn reaches in
// its place; the move ends there and the destination stays pending.
TEST_F(Executor, OccupiedDestinationGivesWayToItsFirstFreeNeighbour)
{
    place(EX_CARRIED, 5, 5);
    unit(1, 5, 7, EX_FOOT, 1); // another army's unit on the destination
    execute(5, 7);
    EXPECT_EQ(where(), std::make_pair(6, 7));
    EXPECT_EQ(destination_of(0), 0x1000 | cell(5, 7));
}

TEST_F(Executor, DistantDestinationWithoutRefinementStays)
{
    place(EX_CARRIED, 5, 2);
    execute(5, 12);
    EXPECT_EQ(where(), std::make_pair(5, 5));
    EXPECT_EQ(destination_of(0), 0x1000 | cell(5, 12));
}

TEST_F(Executor, DistantDestinationRefinedOntoTheBestGroundReached)
{
    // The farthest path cell reached this turn is (5, 5); a hill beside it within the allowance.
    place(EX_FOOT, 5, 2);
    terrain(4, 5, HILL);
    execute(5, 12);
    EXPECT_EQ(where(), std::make_pair(4, 5));
    EXPECT_EQ(destination_of(0), cell(4, 5));
    for (uint32_t k = 0; k < 7; ++k)
        EXPECT_NE(bench.peek8(AI_CLASS_RECORDS + k), 0x00) << k;
}

TEST_F(Executor, EqualGroundBesideTheCentreGoesToTheCellTriedFirst)
{
    // Around the centre (5, 5) the cells are tried (5, 4), (5, 6), (6, 5), (4, 5), (6, 6),
    // (4, 6): hills on the first and the third, the first keeps its place.
    place(EX_FOOT, 5, 2);
    terrain(5, 4, HILL);
    terrain(6, 5, HILL);
    execute(5, 12);
    EXPECT_EQ(where(), std::make_pair(5, 4));
    EXPECT_EQ(destination_of(0), cell(5, 4));
}

TEST_F(Executor, StopCellInTheAvoidMapTakesTheAvoidingReach)
{
    // An enemy with a ranged weapon at (5, 8): its 3-point range covers the stop cell (5, 5).
    place(EX_CARRIED, 5, 2);
    unit(8, 5, 8, EX_RANGED, 1);
    bench.ram8(unit_record(8) + unit::AMMO, 2);
    std::vector<uint8_t> cells(4096);
    for (uint32_t i = 0; i < 4096; ++i)
        cells[i] = bench.peek8(MAP_CELLS + i);
    execute(5, 12);
    for (uint32_t i = 0; i < 4096; ++i)
        ASSERT_EQ(bench.peek8(MAP_CELLS + i), cells[i]) << i;
    EXPECT_EQ(bench.peek8(AVOID_MAP + cell(5, 5)), 1);
    // The first step list against the 250-point avoiding reach: the move ends outside the range.
    auto [r, c] = where();
    EXPECT_EQ(bench.peek8(AVOID_MAP + cell(r, c)), 0);
    EXPECT_EQ(destination_of(0) & 0x1000, 0x1000);
}

TEST_F(Executor, ServiceTypesSkipTheAvoidTest)
{
    place(EX_SERVICE, 5, 2);
    unit(8, 5, 8, EX_RANGED, 1);
    bench.ram8(unit_record(8) + unit::AMMO, 2);
    execute(5, 12);
    EXPECT_EQ(joined(), "finish");
    EXPECT_EQ(bench.calls(0x01159C), 1); // the service types replenish the army at the end
    EXPECT_EQ(where(), std::make_pair(5, 5));
}

TEST_F(Executor, NeutralSiteIsCapturedOwnSiteIsNot)
{
    ASSERT_TRUE(bench.rom().pattern(map_ram::TERRAIN_SITE_TABLE, 69, [](uint32_t code) {
        return code == 20 ? 0x18 : code == 21 ? 0x10 : 0x00; // 20 neutral site, 21 army 0's
    }));
    for (uint8_t code : {20, 21}) {
        trace.clear();
        place(EX_CAPTURER, 5, 5); // captures, and skips the refinement
        terrain(5, 7, code);
        // Both codes move like plain ground.
        execute(5, 7);
        EXPECT_EQ(where(), std::make_pair(5, 7));
        EXPECT_EQ(joined(), code == 20 ? "capture" : "finish") << int(code);
    }
}

TEST_F(Executor, Action17AndKindsThatNeverFight)
{
    fighters();
    struct Case {
        uint16_t type;
        uint8_t action;
        bool combat;
        int choices;
    };
    for (Case c : {Case{7, 6, true, 1}, Case{7, 17, false, 0}, Case{8, 6, false, 1}, Case{9, 6, false, 1}}) {
        trace.clear();
        place(c.type, 5, 5);
        bench.ram8(unit_record(0) + unit::AMMO, 3);
        bench.ram8(AI_ACTION, c.action);
        unit(8, 5, 8, EX_ENEMY, 1); // next to the destination (5, 7)
        int before = bench.calls(0x01FB18);
        size_t continued = bench.continued().size();
        execute(5, 7);
        EXPECT_EQ(bench.calls(0x01FB18) - before, c.choices) << c.type << "/" << int(c.action);
        EXPECT_EQ(bench.continued().size() - continued, c.combat ? 1u : 0u) << c.type;
        EXPECT_EQ(joined(), c.combat ? "" : "finish") << c.type;
    }
}

// The executor laid out along the cases above, and a carrier's unloading with the cell choice
// and the unloading standing in (the transport passes' own routines; the case chooses the
// answer). The refinement, the weapon value, the target priority and the army's service are
// laid out apart (stand-ins here; only the ranged type's weapon reaches, the priority is 0).
TEST_F(Executor, LaidOutAlongItsPaths)
{
    kit::LayoutRecorder rec(0x01EF38);
    layout = &rec;
    bench.stand_in(0x01F0D0, nullptr);
    bench.stand_in(0x01B7A4, [this] { m68k_regs.d[0] = bench.peek16((m68k_regs.a[1] & 0xFFFFFF) + 2) == EX_RANGED; });
    bench.stand_in(0x01ADE6, [this] { bench.ram8(AI_PRIORITY, 0); });
    bench.record_calls(0x01159C);
    bool unload = false;
    bench.stand_in(0x01A414, [&unload] { m68k_regs.d[0] = unload ? 1 : 0; });
    bench.continuation(0x01A3C2);
    ASSERT_TRUE(bench.rom().pattern(map_ram::TERRAIN_SITE_TABLE, 69, [](uint32_t code) {
        return code == 20 ? 0x18 : code == 21 ? 0x10 : 0x00;
    }));
    place(EX_FOOT, 5, 5);
    execute(5, 7);
    place(EX_CARRIED, 5, 2);
    execute(5, 12);
    place(EX_CARRIED, 5, 2);
    unit(8, 5, 8, EX_RANGED, 1);
    bench.ram8(unit_record(8) + unit::AMMO, 2);
    execute(5, 12);
    bench.ram8(unit_record(8), 0xFF);
    place(EX_SERVICE, 5, 2);
    execute(5, 12);
    for (uint8_t code : {20, 21}) {
        place(EX_CAPTURER, 5, 5);
        terrain(5, 7, code);
        execute(5, 7);
    }
    terrain(5, 7, PLAIN);
    for (bool u : {false, true}) {
        unload = u;
        place(EX_FOOT, 5, 5);
        bench.ram8(unit_record(0) + unit::STATUS, 0x25);
        execute(5, 7);
    }
    // A target beside the destination: an attack, action 17, a kind that never fights.
    fighters();
    for (auto [type_index, action] : {std::pair<uint16_t, uint8_t>{7, 6}, {7, 17}, {8, 6}, {9, 6}}) {
        place(type_index, 5, 5);
        bench.ram8(unit_record(0) + unit::AMMO, 3);
        bench.ram8(AI_ACTION, action);
        unit(8, 5, 8, EX_ENEMY, 1);
        execute(5, 7);
    }
    // A move stopped on the way.
    bench.stand_in(0x00AB34, [] { m68k_regs.d[0] = 0; });
    place(EX_FOOT, 5, 5);
    execute(5, 7);
    EXPECT_EQ(rec.errors(), "");
    EXPECT_EQ(rec.tiles(0x01EF38, 0x01F056), "");
}

struct Setter : Executor {
    void set(int row, int column, uint32_t d0, uint16_t old, uint16_t type_index = EX_CARRIED)
    {
        place(type_index, 5, 5);
        bench.ram16(unit_record(0) + unit::DESTINATION, old);
        reach_from(5, 5, 1, 250, 0x00);
        bench.ram8(AI_DEST_ROW, static_cast<uint8_t>(row));
        bench.ram8(AI_DEST_COLUMN, static_cast<uint8_t>(column));
        m68k_regs.a[0] = unit_record(0);
        m68k_regs.d[0] = d0;
        if (layout)
            layout->restart(0x01B0B4);
        ASSERT_TRUE(bench.call(0x01B0B4));
    }
};

// Mend: the word is (row x 64 + column) OR $1000 OR (old AND $E000), whatever D0 held.
TEST_F(Setter, DestinationWord)
{
    struct Case {
        int row, column;
        uint32_t d0;
        uint16_t old, word;
    };
    for (Case c : {Case{0, 0, 0, 0x0000, 0x1000}, Case{63, 63, 0, 0x0000, 0x1FFF}, Case{63, 63, 0xFFFFFFFF, 0x0000, 0x1FFF},
                   Case{0, 0, 0x00000300, 0xE123, 0xF000}, Case{2, 3, 0x0000FF00, 0x2000, 0x3083}}) {
        set(c.row, c.column, c.d0, c.old);
        EXPECT_EQ(destination_of(0), c.word) << c.row << "," << c.column << " D0 " << std::hex << c.d0;
    }
}

TEST_F(Setter, NoDestinationDoesNothing)
{
    place(EX_FOOT, 5, 5);
    bench.ram16(unit_record(0) + unit::DESTINATION, 0x1234);
    bench.ram16(AI_DEST, 0xFF07);
    m68k_regs.a[0] = unit_record(0);
    ASSERT_TRUE(bench.call(0x01B0B4));
    EXPECT_EQ(destination_of(0), 0x1234);
    EXPECT_EQ(joined(), "");
}

TEST_F(Setter, MovesTowardsTheDestinationAndFinishes)
{
    kit::LayoutRecorder rec(0x0193E2);
    layout = &rec;
    set(5, 12, 0, 0);
    EXPECT_EQ(where(), std::make_pair(5, 8));
    EXPECT_EQ(joined(), "finish");
    // The other paths: the refinement taken, a stop cell in an enemy's range, no destination
    // (the weapon test is laid out with the driver's routines).
    bench.stand_in(0x01B7A4, [this] { m68k_regs.d[0] = bench.peek16((m68k_regs.a[1] & 0xFFFFFF) + 2) == EX_RANGED; });
    rec.restart(0x0193E2);
    set(5, 12, 0, 0, EX_FOOT);
    unit(8, 5, 11, EX_RANGED, 1);
    bench.ram8(unit_record(8) + unit::AMMO, 2);
    rec.restart(0x0193E2);
    set(5, 12, 0, 0);
    EXPECT_EQ(bench.peek8(AVOID_MAP + cell(5, 8)), 1);
    bench.ram8(unit_record(8), 0xFF);
    place(EX_CARRIED, 5, 5);
    bench.ram16(AI_DEST, 0xFF07);
    rec.restart(0x01B0B4);
    ASSERT_TRUE(bench.call(0x01B0B4));
    EXPECT_EQ(rec.errors(), "");
    EXPECT_EQ(rec.tiles(0x01B0B4, 0x01B136), "");
}

struct CombatStart : Executor {
    void SetUp() override
    {
        TurnBench::SetUp();
        map_and_types();
    }
    // The acting unit at (5, 5) of type 7, armed with a close weapon in slot 1.
    void armed_attacker()
    {
        ASSERT_TRUE(bench.rom().weapon(5, close_weapon(40)));
        UnitType fighter;
        fighter.move_points = 3;
        fighter.kind = 1;
        fighter.weapons = {0, 5, 0, 0};
        ASSERT_TRUE(bench.rom().unit_type(7, fighter));
        place(7, 5, 5);
        bench.ram8(unit_record(0) + unit::AMMO + 1, 2);
    }
};

// Mend: no unit on the target cell any more, or no weapon that applies: the action ends, no
// combat is shown.
TEST_F(CombatStart, WithoutATargetOrAWeaponTheActionEnds)
{
    bench.record_calls(0x00DF4A);
    place(EX_FOOT, 5, 5);
    bench.ram32(CURRENT_UNIT_TYPE, unit_type_record(EX_FOOT));
    bench.ram16(AI_TARGET, 0x0506);
    ASSERT_TRUE(bench.call(0x01B04E));
    EXPECT_EQ(joined(), "finish");
    unit(8, 5, 6, EX_ENEMY, 1); // EX_FOOT has no weapon
    trace.clear();
    ASSERT_TRUE(bench.call(0x01B04E));
    EXPECT_EQ(joined(), "finish");
    EXPECT_EQ(bench.calls(0x00DF4A), 0);
}

// The same with an armed attacker: the empty target cell alone ends the action.
TEST_F(CombatStart, AnArmedAttackerWithoutATargetEndsTheAction)
{
    bench.record_calls(0x00DF4A);
    armed_attacker();
    unit(8, 5, 7, EX_ENEMY, 1); // next to the attacker, but not on the target cell
    bench.ram32(CURRENT_UNIT_TYPE, unit_type_record(7));
    bench.ram16(AI_TARGET, 0x0506);
    kit::LayoutRecorder rec(0x01B04E);
    ASSERT_TRUE(bench.call(0x01B04E));
    EXPECT_EQ(rec.errors(), "");
    EXPECT_EQ(joined(), "finish");
    EXPECT_EQ(bench.calls(0x00DF4A), 0);
    EXPECT_EQ(bench.peek32(DEFENDER), 0u);
}

TEST_F(CombatStart, SetsTheCombatCellsAndShowsThePair)
{
    bench.record_calls(0x00DF4A);
    armed_attacker();
    unit(8, 5, 6, EX_ENEMY, 1);
    bench.ram16(AI_TARGET, 0x0506);
    kit::LayoutRecorder rec(0x01B04E);
    ASSERT_TRUE(bench.call(0x01B04E));
    EXPECT_EQ(rec.errors(), "");
    EXPECT_EQ(rec.tiles(0x01B04E, 0x01B0B4), "");
    EXPECT_EQ(bench.calls(0x00DF4A), 1);
    EXPECT_EQ(bench.peek32(DEFENDER) & 0xFFFFFF, unit_record(8));
    EXPECT_EQ(bench.peek32(DEFENDER_TYPE), unit_type_record(EX_ENEMY));
    EXPECT_EQ(bench.peek32(COMBAT_WEAPON), weapon::TABLE + 14u * 5);
    EXPECT_EQ(bench.peek16(COMBAT_SLOT), 1);
    EXPECT_EQ(a(5) & 0xFFFFFF, unit_record(0));
    EXPECT_EQ(a(6) & 0xFFFFFF, unit_record(8));
}

} // namespace

namespace {

using namespace cpu_turn_test;

// Mend: the setter tests the acting type's flag on both ways and refines the acting unit: after
// the fresh reach the next record's column byte (here 2, bit 1 set) does not stand in for it.
TEST_F(Setter, RefinementFollowsTheActingTypesFlag)
{
    unit(1, 9, 2, EX_FOOT, 0); // the record after the acting unit's: column 2
    terrain(4, 8, HILL); // beside (5, 8), the farthest path cell this turn reaches
    set(5, 12, 0, 0, EX_FOOT);
    EXPECT_EQ(where(), std::make_pair(4, 8));
    EXPECT_EQ(destination_of(0), cell(4, 8));
    for (uint32_t i = 0; i < 4096; ++i)
        ASSERT_LT(bench.peek8(CELL_FLAGS + i), 0x80) << i; // no record word written into the flags
}

// Mend: the refinement's search for a reached cell stops at the list's end; its last pair is the
// centre then.
TEST_F(Executor, RefinementCentreSearchStopsAtTheListsEnd)
{
    place(EX_FOOT, 5, 5);
    reach_from(5, 5, 1, 3, 0x00);
    bench.ram16(unit_record(0) + unit::DESTINATION, static_cast<uint16_t>(0x1000 | cell(12, 12)));
    const std::pair<int, int> pairs[] = {{12, 12}, {12, 11}};
    uint32_t p = STEP_LIST;
    for (auto [r, c] : pairs) {
        bench.ram8(p++, static_cast<uint8_t>(c));
        bench.ram8(p++, static_cast<uint8_t>(r));
    }
    bench.ram16(p, 0x0505); // beyond the end: would be found reached
    m68k_regs.a[2] = p;
    m68k_regs.a[0] = unit_record(0);
    ASSERT_TRUE(bench.call(0x01F0D0));
    EXPECT_EQ(bench.peek16(NB_ROW), 0x0C0B);
    EXPECT_EQ(destination_of(0), 0x1000 | cell(12, 11));
}

// The refinement down each of its paths: a centre found after unreached pairs with an unreached
// neighbour and a higher one beside it; a centre and neighbours reached beyond the allowance; a
// centre on the map's top row (off-grid neighbours, equal values passed over); an occupied
// centre. The path trace is laid out with the path tests.
TEST_F(Executor, RefinementLaidOutAlongItsPaths)
{
    kit::LayoutRecorder rec(0x0193E2);
    bench.stand_in(0x0205A4, nullptr);
    auto refine = [&](int row, int column, int to, int points, bool occupied) {
        place(EX_FOOT, row, column);
        rec.restart(0x0193E2);
        reach_from(row, column, 1, points, 0x00);
        if (occupied)
            bench.ram8(CELL_FLAGS + cell(row, to), flags_at(row, to) & 0xFE);
        uint32_t p = STEP_LIST;
        for (int c = to; c >= column; --c) {
            bench.ram8(p++, static_cast<uint8_t>(c));
            bench.ram8(p++, static_cast<uint8_t>(row));
        }
        m68k_regs.a[2] = p;
        m68k_regs.a[0] = unit_record(0);
        rec.restart(0x01F0D0);
        ASSERT_TRUE(bench.call(0x01F0D0));
    };
    terrain(4, 8, HILL);
    refine(5, 5, 12, 3, false);
    EXPECT_EQ(bench.peek16(NB_ROW), 0x0508);
    refine(5, 5, 12, 250, false);
    EXPECT_EQ(destination_of(0), 0x1000 | cell(5, 12));
    refine(0, 3, 3, 3, false);
    EXPECT_EQ(destination_of(0), 0x1000 | cell(0, 3));
    refine(5, 5, 7, 3, true);
    EXPECT_EQ(bench.peek8(AI_CLASS_RECORDS), 0xFF);
    // Each cell tried better than the one before it (the class value stands in, by cell).
    const std::pair<int, int> rising[] = {{5, 5}, {5, 4}, {5, 6}, {6, 5}, {4, 5}, {6, 6}, {4, 6}};
    bench.stand_in(0x0201F8, [&rising] {
        for (uint32_t v = 0; v < 7; ++v)
            if (rising[v] == std::make_pair(int(m68k_regs.d[2] & 0xFF), int(m68k_regs.d[1] & 0xFF)))
                m68k_regs.d[3] = (m68k_regs.d[3] & ~0xFFu) | (v + 1);
    });
    refine(5, 5, 5, 3, false);
    EXPECT_EQ(destination_of(0), 0x1000 | cell(4, 6));
    EXPECT_EQ(rec.errors(), "");
    // The steps in their shortest forms end 166 bytes before the owner test at $01F316.
    EXPECT_EQ(rec.tiles(0x01F0D0, 0x01F270), "");
}

} // namespace
