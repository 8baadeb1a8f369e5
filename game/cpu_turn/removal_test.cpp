// The second pass group on a small map: removal and the removal site count, the release of the
// withdrawal marks, the garrison and hold passes, resupply and the loadout rules, withdrawal,
// the advance, stepping off sites and closing up (with the mend for a missing farthest unit),
// and the exit contracts of the routines whose registers their callers rely on.
#include "game/cpu_turn/cpu_turn_test_support.h"
#include "game/cpu_turn/removal_routines.h"

#include <algorithm>
#include <functional>
#include <map>

namespace {

using namespace cpu_turn_test;
using namespace removal_ram;

// Passes and counts of other parts of the turn whose answers the cases choose (the cells the
// attack evaluation scores, the kind counts), stood in from their descriptions.
constexpr uint32_t ARMY_PASS_ATTACK_BEST = 0x01ABE6;
constexpr uint32_t ATTACK_TARGETS_EVALUATE = 0x01AC78;
constexpr uint32_t ARMY_COUNT_UNITS_OF_KIND = 0x0229BC;

// Cell codes of the test map: under ground condition g the feature code of code c is c + g;
// code 0 is impassable, every other code costs 1 to enter.
enum : uint8_t { WALLED = 0, OPEN = 1 };

// Where the site-class rows of the two list tables lie in the test image.
constexpr uint32_t LIST_ROWS = 0x0E0000;

struct Second : TurnBench {
    std::vector<uint16_t> draws; // scripted random words (the last one repeats)
    size_t drawn = 0;

    void SetUp() override
    {
        TurnBench::SetUp();
        bench.rom().clear();
        for (unsigned code = 0; code < 69; ++code) {
            TerrainRow row;
            for (unsigned g = 0; g < row.size(); ++g)
                row[g] = {static_cast<uint8_t>(code == WALLED ? 0 : 1), static_cast<uint8_t>(code + g)};
            ASSERT_TRUE(bench.rom().terrain_row(code, row));
        }
        ASSERT_TRUE(bench.rom().pattern(MOVE_COSTS, 60 * 20, [](uint32_t i) { return i % 60 == 1 ? 1 : 255; }));
        bench.ram_fill(MAP_CELLS, 4096, WALLED);
        bench.ram8(CPU_TURN_DISPLAY, 1);
        note(0x00C6B0, "finish", [this] {
            uint32_t u = bench.peek32(CURRENT_UNIT) & 0xFFFFFF;
            bench.ram8(u + unit::STATUS, bench.peek8(u + unit::STATUS) | 0x80);
        });
        note(0x012DC0, "redraw");
        bench.stand_in(0x005AC6, nullptr); // the wait for V-blank: no frames on the bench
        note(0x00C3D8, "switch");
        note(ARMY_PASS_ATTACK_BEST, "attack_best");
        note(ATTACK_TARGETS_EVALUATE, "targets", [this] {
            bench.ram_fill(SCORE_MAP, 4096, 0);
            for (uint32_t c : target_cells)
                bench.ram8(SCORE_MAP + c, 9);
        });
        bench.stand_in(ARMY_COUNT_UNITS_OF_KIND, [this] {
            uint8_t count = 0;
            for (unsigned s = 0; s < std::max<unsigned>(1, bench.peek8(AI_SLOT_COUNT)); ++s) {
                uint32_t u = (bench.peek32(AI_FIRST_UNIT) & 0xFFFFFF) + 24 * s;
                uint32_t t = unit_type_record(bench.peek16(u + unit::TYPE));
                if (bench.peek8(u) < 0xFE && m68k_read8(t + ai_type::KIND) == static_cast<uint8_t>(m68k_regs.d[0]))
                    ++count;
            }
            m68k_regs.d[1] = (m68k_regs.d[1] & ~0xFFu) | count;
        });
        bench.stand_in(0x00AB34, [this] {
            uint32_t u = bench.peek32(CURRENT_UNIT) & 0xFFFFFF;
            bench.ram8(u, static_cast<uint8_t>(m68k_regs.d[2]));
            bench.ram8(u + 1, static_cast<uint8_t>(m68k_regs.d[1]));
            m68k_regs.d[0] = 1;
        });
        for (uint32_t counted : {0x01EE6Eu, 0x01FA46u, 0x01EF38u, 0x00E3C2u, 0x01FB18u})
            ASSERT_TRUE(bench.count_calls(counted));
    }
    std::vector<uint32_t> target_cells; // cells the attack evaluation stand-in scores

    // The random words that `random_next` gives from now on.
    void script(std::vector<uint16_t> values)
    {
        draws = std::move(values);
        drawn = 0;
        bench.stand_in(0x005AF4, [this] {
            uint16_t v = draws[std::min(drawn, draws.size() - 1)];
            ++drawn;
            m68k_regs.d[0] = (m68k_regs.d[0] & 0xFFFF0000u) | v;
            m68k_regs.d[1] = static_cast<uint32_t>(v) << 16;
        });
    }
    // A byte table of `count` bytes, `fill` but where `set` says otherwise.
    void table(uint32_t at, uint32_t count, uint8_t fill, std::map<uint32_t, uint8_t> set)
    {
        ASSERT_TRUE(bench.rom().pattern(at, count, [&](uint32_t i) { return set.count(i) ? set[i] : fill; }));
    }
    // The row of site class `klass` in a list table: the listed feature codes.
    void list(uint32_t lists, unsigned klass, std::vector<uint8_t> features)
    {
        uint32_t row = LIST_ROWS + (lists == SUPPLY_SITE_LISTS ? 0x1000 : 0) + 0x100 * klass;
        ASSERT_TRUE(bench.rom().be32(lists + 4 * klass, row));
        std::map<uint32_t, uint8_t> set;
        for (uint8_t f : features)
            set[f] = 1;
        table(row, 0x100, 0, set);
    }
    void a_type(uint16_t n, UnitType t) { ASSERT_TRUE(bench.rom().unit_type(n, t)); }
    // The 16 x 16 open map, army 0 (home (2, 2), `own` slots from slot 0) in its turn and army 1
    // (home (14, 14), `enemy` slots from slot 8).
    void two_armies(uint8_t own, uint8_t enemy)
    {
        square_map(16, OPEN);
        army(0, 0, own, 0x01, army::CONTROL_COMPUTER, 2, 2);
        army(1, 8, enemy, 0x02, army::CONTROL_PLAYER, 14, 14);
        turn_of(0);
    }
    uint8_t status_of(unsigned slot) const { return bench.peek8(unit_record(slot) + unit::STATUS); }
    uint8_t mark_of(unsigned slot) const { return bench.peek8(unit_record(slot) + ai_unit::MISSION); }
    bool free_slot(unsigned slot) const { return bench.peek8(unit_record(slot)) == 0xFF; }
    std::pair<int, int> where(unsigned slot) const
    {
        return {bench.peek8(unit_record(slot)), bench.peek8(unit_record(slot) + 1)};
    }
};

UnitType with(uint8_t kind, uint8_t flags25, uint8_t reach = 5, uint8_t klass = 1)
{
    UnitType t;
    t.move_points = reach;
    t.movement_class = klass;
    t.kind = kind;
    t.flags25 = flags25;
    t.full_strength = 8;
    return t;
}

// ---- Removal.

struct Removal : Second {
    void SetUp() override
    {
        Second::SetUp();
        two_armies(4, 4);
        // Codes 10-16: sites of the kinds the site count tells apart.
        table(SITE_CODES, 100, 0xFF, {{10, 0}, {11, 0}, {12, 0}, {13, 0}, {14, 0}, {15, 7}, {16, 5}});
        table(TERRAIN_CLASSES, 0x100, 0xFF,
              {{10, 0x02}, {11, 0x03}, {12, 0x04}, {13, 0x01}, {14, 0x13}, {15, 0x19}, {16, 0x03}});
        // Code 12 counts as a site of the map: the first such cell's value is the first site byte.
        table(map_ram::TERRAIN_SITE_TABLE, 69, 0, {{12, 1}});
        list(SERVICE_SITE_LISTS, 0, {});
        list(SUPPLY_SITE_LISTS, 0, {7});
    }
};

TEST_F(Removal, SupplyEqualToTheReachPointsSparesTheUnit)
{
    // Bits 7-6 of +25 = 01 and bit 1 clear: the second and third walks look at the unit; no
    // listed cell and no target anywhere.
    a_type(1, with(1, 0x40, 5));
    struct Case {
        uint8_t supply;
        bool removed;
    };
    for (Case c : {Case{4, true}, Case{5, false}, Case{6, false}}) {
        unit(0, 5, 5, 1, 0, 0x05, c.supply);
        bench.ram8(AI_ACTION, 0);
        ASSERT_TRUE(bench.call(0x01EA02));
        EXPECT_EQ(free_slot(0), c.removed) << int(c.supply);
        // The second walk removes without announcing; a spared unit is announced by none.
        EXPECT_EQ(bench.calls(0x01EE6E), 0) << int(c.supply);
    }
}

TEST_F(Removal, SecondWalkTakesBits76Of01Only)
{
    // Bit 3 clear and bit 1 set (the third walk would pass them over): only bits 7-6 = 01 let
    // the second walk test the unit; every unit is short of supply and reaches no listed cell.
    struct Case {
        uint8_t flags25;
        bool removed;
    };
    const Case cases[] = {{0x42, true}, {0x82, false}, {0xC2, false}, {0x02, false}};
    for (unsigned s = 0; s < 4; ++s) {
        a_type(static_cast<uint16_t>(s + 1), with(1, cases[s].flags25, 5));
        unit(s, 5, static_cast<uint8_t>(3 + 3 * s), static_cast<uint16_t>(s + 1), 0, 0x05, 4);
    }
    ASSERT_TRUE(bench.call(0x01EA66));
    for (unsigned s = 0; s < 4; ++s)
        EXPECT_EQ(free_slot(s), cases[s].removed) << std::hex << int(cases[s].flags25);
}

TEST_F(Removal, OwnCellCountsAsReachedWithASupplyOfZero)
{
    // Only the third walk looks at a type with +25 = 0.
    a_type(1, with(1, 0x00, 5));
    struct Case {
        int own_code;
        int neighbour_code;
        bool removed;
    };
    for (Case c : {Case{7, OPEN, false}, Case{OPEN, 7, true}}) {
        terrain(5, 5, static_cast<uint8_t>(c.own_code));
        terrain(5, 6, static_cast<uint8_t>(c.neighbour_code));
        unit(0, 5, 5, 1, 0, 0x05, 0);
        ASSERT_TRUE(bench.call(0x01EA02));
        EXPECT_EQ(free_slot(0), c.removed) << c.own_code;
        // Announced with action 25 (and a target searched around it) only when no cell counts.
        EXPECT_EQ(bench.calls(0x01FB18), c.removed ? 1 : 0);
        if (c.removed) {
            EXPECT_EQ(bench.peek8(AI_ACTION), 25);
            EXPECT_EQ(bench.peek8(AI_SCORING_MODE), 1);
        }
    }
}

TEST_F(Removal, CarriedUnitsAreFreedWithTheirCarrierAndSkipped)
{
    // +25 bit 3: the first walk announces and tests every such unit that may act.
    a_type(1, with(1, 0x08, 5));
    unit(0, 5, 5, 1, 0);
    unit(1, 5, 5, 1, 0, 0x15);
    bench.ram8(unit_record(0) + unit::STATUS, 0x25);
    bench.ram8(unit_record(0) + unit::CARGO, 1);
    unit(2, 9, 9, 1, 0);
    unit(3, 9, 9, 1, 0, 0x15);
    bench.ram8(unit_record(2) + unit::CARGO + 2, 3);
    unit(4, 11, 11, 1, 0);
    bench.ram8(AI_SLOT_COUNT, 5);
    ASSERT_TRUE(bench.call(0x01EA02));
    for (unsigned s = 0; s < 5; ++s)
        EXPECT_TRUE(free_slot(s)) << s;
    // The carried units were never looked at: three announcements, one for each carrier and
    // the unit at (11, 11).
    EXPECT_EQ(bench.calls(0x01EE6E), 3);
    EXPECT_EQ(count("switch"), 0);
    EXPECT_EQ(count("redraw"), 3);
}

TEST_F(Removal, SiteCount)
{
    // One site cell on the 16 x 16 map; home (2, 2) is on row 2, so a site on row 2 lies at its
    // column difference from home; the unit at (2, 14) reaches every open cell.
    struct Case {
        const char* what;
        uint8_t code;
        int row, column;
        int count;
    };
    const Case cases[] = {
        {"own class 2 at 5 from home", 10, 2, 7, 0},
        {"own class 2 at 6 from home", 10, 2, 8, 1},
        {"own class 2 under the unit, 5 from home", 10, 2, 7, 0},
        {"own class 3 next to home", 11, 2, 3, 1},
        {"own class 4", 12, 2, 3, 1},
        {"own class 1", 13, 2, 12, 0},
        {"another army's class 3", 14, 2, 12, 0},
        {"code 7 of another army", 15, 2, 3, 1},
        {"code 5", 16, 2, 12, 0},
        {"code 7 out of reach", 15, 30, 30, 0},
    };
    for (const Case& c : cases) {
        bench.ram_fill(MAP_CELLS, 4096, WALLED);
        square_map(16, OPEN);
        terrain(c.row, c.column, c.code);
        bool under = std::string(c.what).find("under") != std::string::npos;
        unit(0, 2, static_cast<uint8_t>(under ? c.column : 14), 1, 0);
        m68k_regs.a[0] = unit_record(0);
        ASSERT_TRUE(bench.call(0x0221A0)) << c.what;
        EXPECT_EQ(d(6) & 0xFF, static_cast<uint32_t>(c.count)) << c.what;
        EXPECT_EQ(bench.peek8(REACH_ARMY), 0) << c.what;
        EXPECT_EQ(bench.peek16(REACH_POINTS), 250) << c.what;
        EXPECT_EQ(bench.peek8(REACH_CLASS), 11) << c.what;
    }
    // Two sites count two.
    terrain(2, 3, 11);
    terrain(2, 4, 15);
    ASSERT_TRUE(bench.call(0x0221A0));
    EXPECT_EQ(d(6) & 0xFF, 2u);
}

TEST_F(Removal, SiteCountSkipsCellsOfValue250AndTheFirstWalkRemovesAtZero)
{
    a_type(1, with(1, 0x0A, 5)); // +25 bits 3 and 1: only the first walk
    terrain(2, 9, 12);
    struct Case {
        uint8_t site_value;
        bool removed;
    };
    for (Case c : {Case{249, false}, Case{250, true}}) {
        bench.ram8(map_ram::SITE_VALUES, c.site_value);
        unit(0, 2, 14, 1, 0);
        ASSERT_TRUE(bench.call(0x01EA02));
        EXPECT_EQ(free_slot(0), c.removed) << int(c.site_value);
        EXPECT_EQ(bench.peek8(AI_ACTION), 25); // announced either way
    }
}

// ---- Pre-pass marks.

struct Prepass : Second {
    void SetUp() override
    {
        Second::SetUp();
        square_map(16, OPEN);
        army(0, 0, 1, 0x01, army::CONTROL_COMPUTER, 2, 2);
        turn_of(0);
        // Code 12 is an own site of class 0 units, code 13 a site of army 1.
        table(TERRAIN_CLASSES, 0x100, 0xFF, {{12, 0x04}, {13, 0x14}});
        list(SERVICE_SITE_LISTS, 0, {12, 13});
        terrain(5, 5, 12);
        terrain(6, 6, 13);
        terrain(62, 5, 12);
        // Types 8-10: full strength 8-10.
        for (uint8_t full = 8; full <= 10; ++full) {
            UnitType t = with(1, 0);
            t.full_strength = full;
            a_type(full, t);
        }
    }
    // A marked unit of `strength` and full strength `full` on (row, column); the routine run
    // once on the scripted draws.
    bool released(uint8_t full, uint8_t strength, std::vector<uint16_t> scripted, uint8_t row = 5, uint8_t column = 5)
    {
        script(std::move(scripted));
        unit(0, row, column, full, 0, strength);
        bench.ram8(unit_record(0) + ai_unit::MISSION, MARK_WITHDRAWING);
        EXPECT_TRUE(bench.call(0x01E706));
        return mark_of(0) == 0;
    }
};

TEST_F(Prepass, ReleasedOnEightOrFourOfTheSixteenDraws)
{
    struct Case {
        uint8_t full, strength;
        int released_draws;
    };
    for (Case c : {Case{8, 4, 8}, Case{9, 4, 8}, Case{10, 4, 4}, Case{10, 5, 8}, Case{8, 7, 8}}) {
        int n = 0;
        for (uint16_t v = 0; v < 16; ++v) {
            bool r = released(c.full, c.strength, {static_cast<uint16_t>(0x1230 | v)});
            EXPECT_EQ(drawn, 1u);
            EXPECT_EQ(r, v < c.released_draws) << int(c.full) << " " << int(c.strength) << " " << v;
            n += r;
        }
        EXPECT_EQ(n, c.released_draws);
    }
}

TEST_F(Prepass, FullOrAboveReleasedWithoutADrawAndWeakOrOffSiteKeptWithout)
{
    struct Case {
        uint8_t full, strength, row, column;
        bool released;
    };
    const Case cases[] = {
        {8, 8, 5, 5, true},  {8, 9, 5, 5, true},  {8, 3, 5, 5, false},
        {8, 8, 7, 7, false}, // a plain cell
        {8, 8, 6, 6, false}, // a site of another army
    };
    for (const Case& c : cases) {
        EXPECT_EQ(released(c.full, c.strength, {0}, c.row, c.column), c.released) << int(c.strength) << " " << int(c.row);
        EXPECT_EQ(drawn, 0u);
    }
    // A slot with $FE in byte +0 is examined (on row 62), a slot with $FF is not.
    EXPECT_TRUE(released(8, 8, {0}, 0xFE, 5));
    unit(0, 0xFF, 5, 8, 0, 8);
    bench.ram8(unit_record(0) + ai_unit::MISSION, MARK_WITHDRAWING);
    ASSERT_TRUE(bench.call(0x01E706));
    EXPECT_EQ(mark_of(0), MARK_WITHDRAWING);
    // Other marks stay.
    unit(0, 5, 5, 8, 0, 8);
    bench.ram8(unit_record(0) + ai_unit::MISSION, 13);
    ASSERT_TRUE(bench.call(0x01E706));
    EXPECT_EQ(mark_of(0), 13);
}

// ---- Garrison and hold.

struct Garrison : Second {
    void SetUp() override
    {
        Second::SetUp();
        two_armies(2, 2);
        table(TERRAIN_CLASSES, 0x100, 0xFF, {{12, 0x04}, {13, 0x14}});
        table(GARRISON_KINDS, 42, 0, {{3, 1}});
        table(HOLD_KINDS, 42, 0, {{3, 1}});
        a_type(1, with(3, 0, 4));
        a_type(2, with(2, 0, 4)); // an unflagged kind
        ASSERT_TRUE(bench.rom().words(PATH_OFFSETS, path_offsets()));
        ASSERT_TRUE(bench.rom().words(REACH_POINTS_BY_DAY, {6, 6, 6, 6, 6, 6, 6, 6}));
    }
};

TEST_F(Garrison, SiteTestLeavesOutTheHomeCellAndOtherArmies)
{
    struct Case {
        uint8_t feature;
        int row, column;
        uint32_t answer;
    };
    for (Case c : {Case{12, 5, 5, 1}, Case{12, 2, 5, 1}, Case{12, 5, 2, 1}, Case{12, 2, 2, 0}, Case{13, 5, 5, 0},
                   Case{OPEN, 5, 5, 0}}) {
        m68k_regs.d[0] = c.feature;
        m68k_regs.d[1] = static_cast<uint32_t>(c.column);
        m68k_regs.d[2] = static_cast<uint32_t>(c.row);
        ASSERT_TRUE(bench.call_keeping(0x01ED32, keeping("d0/d6/a3", c.answer ? "Z0" : "Z1")));
        EXPECT_EQ(d(0), c.answer) << int(c.feature) << " " << c.row << "," << c.column;
    }
}

TEST_F(Garrison, UnitOnAnOwnSiteStaysAndAUnitOnHomeMovesToTheFreeSite)
{
    terrain(2, 2, 12); // the home cell has a site's code, but is no site
    terrain(2, 5, 12); // a free site three cells away
    terrain(8, 8, 12); // a site held by a flagged unit
    unit(0, 2, 2, 1, 0);
    unit(1, 8, 8, 1, 0);
    ASSERT_TRUE(bench.call(0x01EC1C));
    EXPECT_EQ(where(0), std::make_pair(2, 5));
    EXPECT_EQ(where(1), std::make_pair(8, 8));
    EXPECT_EQ(status_of(0) & 0x80, 0x80);
    EXPECT_EQ(status_of(1) & 0x80, 0x80);
    EXPECT_EQ(bench.peek8(AI_ACTION), 24);
    EXPECT_EQ(bench.calls(0x01EE6E), 2);
    // The last map built (for unit 0): the free site 10, its neighbours 1, the held site and
    // home 0.
    EXPECT_EQ(bench.peek8(SCORE_MAP + cell(2, 5)), 10);
    EXPECT_EQ(bench.peek8(SCORE_MAP + cell(2, 4)), 1);
    EXPECT_EQ(bench.peek8(SCORE_MAP + cell(2, 2)), 0);
    EXPECT_EQ(bench.peek8(SCORE_MAP + cell(8, 8)), 0);
}

TEST_F(Garrison, UnflaggedKindsAreSkippedSilently)
{
    terrain(5, 5, 0x40);
    terrain(6, 6, 12);
    unit(0, 5, 5, 2, 0);
    unit(1, 6, 6, 2, 0);
    for (uint32_t pass : {0x01EC1Cu, 0x01E48Cu})
        ASSERT_TRUE(bench.call(pass));
    EXPECT_EQ(bench.calls(0x01EE6E), 0);
    EXPECT_EQ(status_of(0), 0x05);
    EXPECT_EQ(status_of(1), 0x05);
    EXPECT_EQ(count("finish"), 0);
}

TEST_F(Garrison, HoldOnFeatureCodes40And41UnderTheGroundCondition)
{
    struct Case {
        uint8_t code, ground;
        bool held;
    };
    for (Case c : {Case{0x3F, 0, false}, Case{0x40, 0, true}, Case{0x41, 0, true}, Case{0x42, 0, false},
                   Case{0x3F, 1, true}, Case{0x41, 1, false}, Case{0x40, 2, false}}) {
        terrain(5, 5, c.code);
        bench.ram8(GROUND_CONDITION, c.ground);
        unit(0, 5, 5, 1, 0);
        bench.ram8(AI_ACTION, 0);
        ASSERT_TRUE(bench.call(0x01E48C));
        EXPECT_EQ((status_of(0) & 0x80) != 0, c.held) << int(c.code) << " " << int(c.ground);
        EXPECT_EQ(bench.peek8(AI_ACTION), c.held ? 21 : 0);
        EXPECT_EQ(where(0), std::make_pair(5, 5));
    }
}

TEST_F(Garrison, CellTerrainContract)
{
    terrain(5, 6, 0x40);
    unit(0, 0x45, 0x46, 1, 0); // bytes of 64 and more: the cell (5, 6), D1 keeps the column byte
    m68k_regs.a[0] = unit_record(0);
    m68k_regs.d[1] = 0x12345600;
    m68k_regs.d[2] = 0xABCD0000;
    ASSERT_TRUE(bench.call_keeping(0x01E4E8, keeping("d0-d2", "Z0 N0 V0 C0")));
    EXPECT_EQ(d(0), 1u);
    EXPECT_EQ(d(1), 0x12345646u);
    EXPECT_EQ(d(2), 0xABCD0005u);
    terrain(5, 6, 0x80);
    ASSERT_TRUE(bench.call_keeping(0x01E4E8, keeping("d0-d2", "Z1 N0 V0 C0")));
    EXPECT_EQ(d(0), 0u);
    // The two kind tests answer in Z with the kind in D0.
    m68k_regs.a[6] = unit_type_record(1);
    ASSERT_TRUE(bench.call_keeping(0x01E4D6, keeping("d0/a1", "Z0")));
    EXPECT_EQ(d(0), 3u);
    m68k_regs.a[6] = unit_type_record(2);
    ASSERT_TRUE(bench.call_keeping(0x01EDAC, keeping("d0/a4", "Z1")));
    EXPECT_EQ(d(0), 2u);
}

// ---- Resupply and loadouts.

struct Resupply : Second {
    void SetUp() override
    {
        Second::SetUp();
        two_armies(4, 8);
        bench.ram8(AI_ENEMY, 1);
        table(TERRAIN_CLASSES, 0x100, 0xFF, {{12, 0x04}, {13, 0x14}});
        list(SERVICE_SITE_LISTS, 0, {12});
        list(SUPPLY_SITE_LISTS, 0, {OPEN, 13});
        // Weapons: 1 loads under loadouts 0 and 1, 2 under 2, 3 under 3 only and does not
        // attack, 4 under none.
        Weapon w;
        w.full_ammo = {5, 6, 0, 0};
        w.effect = {1, 0, 0, 0, 0};
        ASSERT_TRUE(bench.rom().weapon(1, w));
        w.full_ammo = {0, 0, 7, 0};
        ASSERT_TRUE(bench.rom().weapon(2, w));
        w.full_ammo = {0, 0, 0, 8};
        w.effect = {0, 0, 0, 0, 0};
        ASSERT_TRUE(bench.rom().weapon(3, w));
        w.full_ammo = {0, 0, 0, 0};
        ASSERT_TRUE(bench.rom().weapon(4, w));
    }
    void armed(uint16_t n, std::array<uint16_t, 4> weapons, uint8_t kind = 1, uint8_t flags25 = 0)
    {
        UnitType t = with(kind, flags25);
        t.weapons = weapons;
        a_type(n, t);
    }
};

TEST_F(Resupply, ZeroStockSupplierServesNobody)
{
    armed(1, {4, 4, 4, 4});
    armed(2, {4, 4, 4, 4}, 1, 0x40); // a supplying type
    struct Case {
        uint8_t stock;
        int supplier_column;
        bool served;
    };
    for (Case c : {Case{0, 6, false}, Case{1, 6, true}, Case{1, 7, false}}) {
        unit(0, 5, 5, 1, 0);
        unit(1, 5, static_cast<uint8_t>(c.supplier_column), 2, 0);
        m68k_regs.a[0] = unit_record(0);
        bench.ram8(unit_record(1) + unit::AMMO, c.stock);
        m68k_regs.a[0] = unit_record(0);
        m68k_regs.a[6] = unit_type_record(1);
        ASSERT_TRUE(bench.call(0x01DFC8));
        EXPECT_EQ(d(0) & 0xFF, c.served ? 1u : 0u) << int(c.stock) << " " << c.supplier_column;
    }
    // The supplier alone: itself with stock 0 is no supplier.
    bench.ram8(unit_record(1), 0xFF);
    unit(0, 5, 5, 2, 0);
    for (uint8_t stock : {0, 1}) {
        bench.ram8(unit_record(0) + unit::AMMO, stock);
        m68k_regs.a[0] = unit_record(0);
        m68k_regs.a[6] = unit_type_record(2);
        ASSERT_TRUE(bench.call(0x01DFC8));
        EXPECT_EQ(d(0) & 0xFF, stock) << int(stock);
    }
    // An own site of its service list serves without a search; a cell of neither list never.
    terrain(5, 5, 12);
    bench.ram8(unit_record(0) + unit::AMMO, 0);
    m68k_regs.a[0] = unit_record(0);
    m68k_regs.a[6] = unit_type_record(2);
    ASSERT_TRUE(bench.call(0x01DFC8));
    EXPECT_EQ(d(0) & 0xFF, 1u);
    terrain(5, 5, 14);
    m68k_regs.a[0] = unit_record(0);
    m68k_regs.a[6] = unit_type_record(2);
    ASSERT_TRUE(bench.call(0x01DFC8));
    EXPECT_EQ(d(0), 0u);
}

TEST_F(Resupply, GapRuleGivesTwoOrThreeByTheDraw)
{
    // The enemy army fields no flag-1 unit; the own army has 4 slots (half: 2).
    armed(1, {1, 2, 3, 4});
    armed(3, {1, 2, 4, 4});
    armed(4, {1, 3, 4, 4});
    armed(5, {1, 1, 1, 3});
    unit(8, 12, 12, 1, 1);
    struct Case {
        uint16_t type;
        uint8_t before;
        uint16_t draw;
        uint8_t after;
    };
    for (Case c : {Case{1, 0, 0x0002, 2}, Case{1, 0, 0x0003, 3}, Case{3, 0, 0x0001, 2}, Case{4, 0, 0x0000, 3},
                   Case{5, 1, 0, 3}, Case{1, 1, 0, 1}}) {
        unit(0, 5, 5, c.type, 0);
        acting(0, 23, 0);
        bench.ram8(AI_LOADOUT, c.before);
        script({c.draw});
        ASSERT_TRUE(bench.call(0x01E0D2));
        EXPECT_EQ(bench.peek8(AI_LOADOUT), c.after) << c.type << " " << c.draw;
    }
    // One flag-1 unit is still below half of the 4 own slots: the loadout changes.
    a_type(7, with(1, 0x02));
    unit(8, 12, 12, 7, 1);
    unit(0, 5, 5, 1, 0);
    bench.ram8(AI_LOADOUT, 0);
    script({0x0002});
    ASSERT_TRUE(bench.call(0x01E0D2));
    EXPECT_EQ(bench.peek8(AI_LOADOUT), 2);
    // Half the slots not above the enemy's flag-1 count: unchanged.
    a_type(6, with(1, 0x02));
    unit(8, 12, 12, 6, 1);
    unit(9, 12, 13, 6, 1);
    unit(0, 5, 5, 1, 0);
    bench.ram8(AI_LOADOUT, 0);
    ASSERT_TRUE(bench.call(0x01E0D2));
    EXPECT_EQ(bench.peek8(AI_LOADOUT), 0);
}

// The fourth weapon alone decides: attack bytes +2 to +6 adding up to 0 (also by wrapping at 256)
// and loadout-3 rounds; A2 is left on its record whichever way the routine ends.
TEST_F(Resupply, FourthWeaponTestSumsTheAttackBytes)
{
    Weapon w;
    w.full_ammo = {0, 0, 0, 8};
    w.effect = {0x80, 0, 0x80, 0, 0};
    ASSERT_TRUE(bench.rom().weapon(5, w));
    w.effect = {0, 0, 0, 0, 1};
    ASSERT_TRUE(bench.rom().weapon(6, w));
    struct Case {
        uint16_t fourth;
        uint32_t answer;
    };
    for (Case c : {Case{3, 1}, Case{5, 1}, Case{6, 0}, Case{1, 0}, Case{4, 0}}) {
        armed(10 + c.fourth, {3, 3, 3, c.fourth});
        unit(0, 5, 5, 10 + c.fourth, 0);
        acting(0, 23, 0);
        m68k_regs.d[0] = 0xFFFFFFFF;
        ASSERT_TRUE(bench.call_keeping(0x01E3AE, keeping("d0/a2", "")));
        EXPECT_EQ(d(0), c.answer) << c.fourth;
        EXPECT_EQ(m68k_regs.a[2], WEAPON_TABLE + WEAPON_SIZE * c.fourth) << c.fourth;
    }
    // The first three weapons play no part.
    armed(20, {4, 4, 4, 3});
    unit(0, 5, 5, 20, 0);
    acting(0, 23, 0);
    ASSERT_TRUE(bench.call(0x01E3AE));
    EXPECT_EQ(d(0), 1u);
}

TEST_F(Resupply, CrowdAndHomeThreatCountNearerThanTenAndTwenty)
{
    armed(1, {1, 1, 1, 1});
    a_type(2, with(15, 0));
    a_type(3, with(2, 0));
    // The acting unit at (5, 5) on a service site; enemy units of kind 15 on row 5.
    terrain(5, 5, 12);
    auto crowd = [&](std::vector<int> columns) {
        for (unsigned s = 8; s < 16; ++s)
            bench.ram8(unit_record(s), 0xFF);
        unsigned s = 8;
        for (int c : columns)
            unit(s++, 5, static_cast<uint8_t>(c), 2, 1);
        unit(0, 5, 5, 1, 0);
        acting(0, 23, 0);
        m68k_regs.a[0] = unit_record(0);
        m68k_regs.a[6] = unit_type_record(1);
        EXPECT_TRUE(bench.call(0x01DF54));
        return bench.peek8(AI_LOADOUT);
    };
    EXPECT_EQ(crowd({14, 14, 14, 14, 14}), 1); // distance 9
    EXPECT_EQ(crowd({14, 14, 14, 14, 15}), 0); // one at 10
    EXPECT_EQ(crowd({14, 14, 14, 14}), 0);
    EXPECT_EQ(crowd({14, 14, 14, 14, 14, 14}), 1);
    // Home (2, 2), 4 own slots (a quarter: 1): two units nearer than 20 draw, one does not.
    struct Case {
        std::vector<int> columns;
        uint16_t draw;
        uint32_t answer;
        size_t draws;
    };
    for (const Case& c : {Case{{21, 21}, 0x0004, 1, 1}, Case{{21, 21}, 0x0001, 0, 1}, Case{{21, 22}, 0, 0, 0}}) {
        for (unsigned s = 8; s < 16; ++s)
            bench.ram8(unit_record(s), 0xFF);
        unsigned s = 8;
        for (int col : c.columns) {
            unit(s, 2, static_cast<uint8_t>(col), 3, 1);
            ++s;
        }
        script({c.draw});
        ASSERT_TRUE(bench.call(0x01E2BE));
        EXPECT_EQ(d(0), c.answer);
        EXPECT_EQ(drawn, c.draws);
    }
}

TEST_F(Resupply, RearmWritesOnlyTheLoadoutBitsAndServicesAtLevel2)
{
    armed(1, {1, 2, 3, 4});
    armed(2, {4, 4, 4, 4});
    struct Case {
        uint16_t type;
        uint8_t flags, loadout, after;
        int serviced;
    };
    for (Case c : {Case{1, 0xFF, 3, 0xFF, 1}, Case{1, 0xFF, 0, 0x9F, 1}, Case{1, 0x0A, 2, 0x4A, 1},
                   Case{2, 0x0A, 2, 0x0A, 0}}) {
        int before = bench.calls(0x00E3C2);
        unit(0, 5, 5, c.type, 0);
        bench.ram8(unit_record(0) + unit::FLAGS, c.flags);
        acting(0, 23, 0);
        bench.ram8(AI_LOADOUT, c.loadout);
        ASSERT_TRUE(bench.call(0x01E364));
        EXPECT_EQ(bench.peek8(unit_record(0) + unit::FLAGS), c.after) << c.type << " " << int(c.loadout);
        EXPECT_EQ(bench.calls(0x00E3C2) - before, c.serviced);
    }
}

TEST_F(Resupply, PassAnnouncesEveryUnitAndCallsItsKindRoutine)
{
    armed(1, {1, 1, 1, 1}, 4);
    armed(2, {1, 1, 1, 1}, 5);
    ASSERT_TRUE(bench.rom().longs(RESUPPLY_KIND_ROUTINES, {0x01DEDE, 0x01DEDE, 0x01DEDE, 0x01DEDE, 0x01DF54, 0x01DEDE}));
    terrain(5, 5, 12);
    unit(0, 5, 5, 1, 0); // kind 4: the crowd routine, on a service site
    unit(1, 5, 5, 2, 0); // kind 5: nothing
    unit(2, 6, 6, 2, 0, 0x85); // has acted
    bench.ram8(AI_SLOT_COUNT, 3);
    ASSERT_TRUE(bench.call(0x01DE92));
    EXPECT_EQ(bench.calls(0x01EE6E), 2);
    EXPECT_EQ(bench.calls(0x00E3C2), 1);
    EXPECT_EQ(bench.peek8(AI_ACTION), 23);
    EXPECT_EQ(bench.peek8(unit_record(0) + unit::FLAGS) & 0x60, 0x00);
}

// ---- Withdrawal.

struct Withdrawal : Second {
    void SetUp() override
    {
        Second::SetUp();
        square_map(16, OPEN);
        army(0, 0, 1, 0x01, army::CONTROL_COMPUTER, 2, 2);
        turn_of(0);
        // Code 12: an own site of class 0 units (none on the map unless a test puts one).
        table(TERRAIN_CLASSES, 0x100, 0xFF, {{12, 0x00}});
        list(SERVICE_SITE_LISTS, 0, {12});
        ASSERT_TRUE(bench.rom().words(REACH_POINTS_BY_DAY, {6, 6, 6, 6, 6, 6, 6, 6}));
        ASSERT_TRUE(bench.rom().words(PATH_OFFSETS, path_offsets()));
        a_type(1, with(1, 0, 4));
    }
    // One run of the unit loop for a unit of `strength` and experience `experience`.
    bool taken(uint8_t strength, uint8_t experience, std::vector<uint16_t> scripted)
    {
        script(std::move(scripted));
        unit(0, 5, 5, 1, 0, strength);
        bench.ram8(unit_record(0) + unit::EXPERIENCE, experience);
        EXPECT_TRUE(bench.call(0x01E580));
        return mark_of(0) == MARK_WITHDRAWING;
    }
};

TEST_F(Withdrawal, ThresholdWordsOfTheTable)
{
    // Row 2 holds 255, 0, 256, 1, 7; the word past the table (row 3 column 5) is $0010.
    std::vector<uint16_t> words(20, 3);
    words[10] = 255, words[11] = 0, words[12] = 256, words[13] = 1, words[14] = 7;
    words[15] = 0x0100; // row 3 column 0, also row 2 column 5
    ASSERT_TRUE(bench.rom().words(WITHDRAW_THRESHOLDS, words));
    ASSERT_TRUE(bench.rom().words(0x01E7E8, {0x0010}));
    struct Case {
        uint8_t strength, experience;
        uint16_t draw;
        bool taken;
    };
    const Case cases[] = {
        {2, 0, 0x00FF, true},  {2, 0, 0x7F00, true},  {2, 49, 0x0080, true}, // 255
        {2, 50, 0x0000, true}, {2, 50, 0x0001, false}, {2, 99, 0xFF00, true}, // 0
        {2, 100, 0x12FF, true},                                              // 256
        {2, 150, 0x0001, true}, {2, 150, 0x0002, false},                     // 1
        {2, 250, 0x00FF, true},                                              // column 5: the next row's 256
        {3, 250, 0x0010, true}, {3, 250, 0x0011, false},                     // the word past the table
        {0, 0, 0x0003, true},  {0, 0, 0x0004, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(taken(c.strength, c.experience, {c.draw}), c.taken)
            << int(c.strength) << " " << int(c.experience) << " " << c.draw;
}

TEST_F(Withdrawal, StrongUnitsOnlyInTheSecondCallOnSixtyFourOfTheDraws)
{
    ASSERT_TRUE(bench.rom().words(WITHDRAW_THRESHOLDS, std::vector<uint16_t>(20, 0)));
    for (uint8_t driver : {0, 1}) {
        for (uint16_t v : {0, 63, 64, 255}) {
            script({v, 0x00FF});
            unit(0, 5, 5, 1, 0, 5);
            bench.ram8(AI_PASS_VARIANT, driver);
            ASSERT_TRUE(bench.call(0x01E53E));
            EXPECT_EQ(mark_of(0) == MARK_WITHDRAWING, driver == 1 && v < 64) << int(driver) << " " << v;
            // Taken in mode 0: the destination choice draws there and again in mode 1.
            EXPECT_EQ(drawn, driver == 1 ? (v < 64 ? 3u : 2u) : 0u);
            EXPECT_EQ(bench.peek8(AI_PASS_VARIANT), driver);
            EXPECT_EQ(bench.peek8(AI_SAVED_VARIANT), driver);
        }
    }
    // Over all 256 low bytes of the draw in the second call: 64 take the unit.
    int taken_draws = 0;
    for (uint16_t v = 0; v < 256; ++v) {
        script({static_cast<uint16_t>(0xAB00 | v), 0x00FF});
        unit(0, 5, 5, 1, 0, 4);
        bench.ram8(AI_PASS_VARIANT, 1);
        ASSERT_TRUE(bench.call(0x01E53E));
        taken_draws += mark_of(0) == MARK_WITHDRAWING;
    }
    EXPECT_EQ(taken_draws, 64);
    // At full strength never, unless marked; bit 5 keeps an unmarked unit out.
    EXPECT_FALSE(taken(8, 0, {0}));
    EXPECT_EQ(drawn, 0u);
    unit(0, 5, 5, 1, 0, 0x22);
    ASSERT_TRUE(bench.call(0x01E580));
    EXPECT_EQ(mark_of(0), 0);
}

TEST_F(Withdrawal, MarkedUnitGoesToTheNearestFreeOwnSite)
{
    army(0, 0, 2, 0x01, army::CONTROL_COMPUTER, 2, 2);
    turn_of(0);
    terrain(5, 8, 12);  // three cells away
    terrain(5, 7, 12);  // two cells away, held by unit 1
    terrain(5, 1, 12);  // four cells away
    unit(0, 5, 5, 1, 0, 8);
    unit(1, 5, 7, 1, 0, 8);
    bench.ram8(unit_record(0) + ai_unit::MISSION, MARK_WITHDRAWING);
    bench.ram8(AI_PASS_VARIANT, 0);
    ASSERT_TRUE(bench.call(0x01E53E));
    EXPECT_EQ(where(0), std::make_pair(5, 8));
    EXPECT_EQ(status_of(0) & 0x80, 0x80);
    EXPECT_EQ(bench.calls(0x01EF38), 0); // moved in mode 0, not by the executor
    EXPECT_EQ(bench.peek8(AI_ACTION), 17);
}

TEST_F(Withdrawal, SiteReachedForTheFull250PointsIsNoCandidate)
{
    // Two own sites, three and four cells from the unit; the reach is made to spend 250 and 249
    // points on them.
    terrain(5, 8, 12);
    terrain(5, 1, 12);
    unit(0, 5, 5, 1, 0, 2);
    acting(0, 17, 0);
    ASSERT_TRUE(bench.wrap(0x01FA46, [this] {
        bench.ram8(SPENT_MAP + cell(5, 8), 250);
        bench.ram8(SPENT_MAP + cell(5, 1), 249);
    }));
    m68k_regs.a[0] = unit_record(0);
    m68k_regs.a[6] = unit_type_record(1);
    ASSERT_TRUE(bench.call(0x01E650));
    EXPECT_EQ(bench.peek8(SCORE_MAP + cell(5, 8)), 0);
    EXPECT_EQ(bench.peek8(SCORE_MAP + cell(5, 1)), 246);
}

// ---- Advance.

struct Advance : Second {
    void SetUp() override
    {
        Second::SetUp();
        square_map(16, OPEN);
        army(0, 0, 4, 0x01, army::CONTROL_COMPUTER, 2, 2);
        turn_of(0);
        bench.ram8(CPU_TURN_SETTING, 1);
        bench.ram8(AI_ENEMY_ROW, 5);
        bench.ram8(AI_ENEMY_COLUMN, 12);
        ASSERT_TRUE(bench.rom().words(REACH_POINTS_BY_DAY, {6, 6, 6, 6, 6, 6, 6, 6}));
        ASSERT_TRUE(bench.rom().words(PATH_OFFSETS, path_offsets()));
        table(TERRAIN_CLASSES, 0x100, 0xFF, {});
        UnitType t = with(13, 0);
        t.capacity = 1;
        a_type(1, t);
        a_type(2, with(0, 0));
        t = with(0, 0);
        t.capacity = 8;
        a_type(3, t);
        a_type(4, with(2, 0));
    }
};

TEST_F(Advance, SettingZeroDoesNothingAndKeepsBothBytes)
{
    bench.ram8(CPU_TURN_SETTING, 0);
    bench.ram8(AI_SCORING_MODE, 7);
    bench.ram8(AI_PASS_VARIANT, 5);
    unit(0, 5, 5, 1, 0);
    ASSERT_TRUE(bench.call(0x01D908));
    EXPECT_EQ(bench.peek8(AI_SCORING_MODE), 7);
    EXPECT_EQ(bench.peek8(AI_PASS_VARIANT), 5);
    EXPECT_EQ(count("attack_best"), 0);
    EXPECT_EQ(bench.calls(0x01EE6E), 0);
}

TEST_F(Advance, WhoTakesPart)
{
    struct Case {
        const char* what;
        std::vector<uint16_t> types; // the army's units in slots 0-3
        uint16_t draw;
        uint32_t answer;
        size_t draws;
    };
    const Case cases[] = {
        {"kind 13 with cargo", {1}, 0, 1, 0},
        {"kind 0, three of them, odd draw", {2, 2, 2}, 0x0003, 1, 1},
        {"kind 0, three of them, even draw", {2, 2, 2}, 0x0002, 0, 1},
        {"kind 0, two of them", {2, 2, 4}, 0x0001, 0, 0},
        {"kind 0 with cargo", {3, 3, 3}, 0x0001, 0, 0},
        {"kind 2", {4, 4, 4}, 0x0001, 0, 0},
    };
    for (const Case& c : cases) {
        script({c.draw});
        for (unsigned s = 0; s < 4; ++s)
            bench.ram8(unit_record(s), 0xFF);
        for (unsigned s = 0; s < c.types.size(); ++s)
            unit(s, 1, static_cast<uint8_t>(s), c.types[s], 0);
        m68k_regs.a[6] = unit_type_record(c.types[0]);
        ASSERT_TRUE(bench.call(0x01D9F4)) << c.what;
        EXPECT_EQ(d(0) & 0xFF, c.answer) << c.what;
        EXPECT_EQ(drawn, c.draws) << c.what;
    }
}

TEST_F(Advance, UnitsNextToTheBaseStayAndTheBytesAreLeftForThePassesAfter)
{
    struct Case {
        int column;
        bool moves;
    };
    for (Case c : {Case{12, false}, Case{11, false}, Case{5, true}}) {
        bench.ram8(AI_SCORING_MODE, 1);
        bench.ram8(AI_PASS_VARIANT, 0);
        for (unsigned s = 1; s < 4; ++s)
            bench.ram8(unit_record(s), 0xFF);
        unit(0, 5, static_cast<uint8_t>(c.column), 1, 0);
        int before = bench.calls(0x01EF38);
        ASSERT_TRUE(bench.call(0x01D908));
        EXPECT_EQ(bench.calls(0x01EF38) - before, c.moves ? 1 : 0) << c.column;
        EXPECT_EQ(bench.peek8(AI_SCORING_MODE), 0);
        EXPECT_EQ(bench.peek8(AI_PASS_VARIANT), 1);
        EXPECT_EQ(bench.peek8(AI_ACTION), 20);
        if (!c.moves) {
            EXPECT_EQ(bench.peek8(AI_DEST_ROW), 0xFF);
        }
    }
    EXPECT_EQ(count("attack_best"), 3);
}

// ---- Stepping off sites.

struct SteppingOff : Second {
    void SetUp() override
    {
        Second::SetUp();
        square_map(16, OPEN);
        army(0, 0, 4, 0x01, army::CONTROL_COMPUTER, 2, 2);
        army(1, 8, 4, 0x02, army::CONTROL_PLAYER, 14, 14);
        army(2, 12, 1, 0x05, army::CONTROL_PLAYER, 14, 1);
        turn_of(0);
        bench.ram8(AI_ALLIANCE, 0x05);
        // Code 12: a site of army 1; 13 an own site; 14 a site of the allied army 2; 15 a site
        // of no army (owner nibble 9); 16 no site.
        table(TERRAIN_CLASSES, 0x100, 0xFF, {{12, 0x14}, {13, 0x03}, {14, 0x24}, {15, 0x94}});
        ASSERT_TRUE(bench.rom().words(PATH_OFFSETS, path_offsets()));
        a_type(2, with(2, 0x01)); // the capturing type
        uint16_t n = 3;
        for (uint16_t cargo : {0x0001, 0x1000, 0x0009, 0x0000}) {
            UnitType t = with(1, 0, 3);
            t.capacity = cargo;
            a_type(n++, t);
        }
    }
    // A unit of `type` on (5, 5) of code `code`, the capturing unit at (5, 5 + distance).
    bool steps_off(uint16_t type, int distance, uint8_t code = 12, uint8_t capturer_status = 0x05)
    {
        for (unsigned s = 0; s < 4; ++s)
            bench.ram8(unit_record(s), 0xFF);
        terrain(5, 5, code);
        unit(0, 5, 5, type, 0);
        unit(1, 5, static_cast<uint8_t>(5 + distance), 2, 0, capturer_status);
        script({1, 2, 3, 4, 5, 6, 0});
        EXPECT_TRUE(bench.call(0x01D746));
        return where(0) != std::make_pair(5, 5);
    }
};

enum : uint16_t { CARGO_1 = 3, CARGO_1000 = 4, CARGO_9 = 5, CARGO_0 = 6 };

TEST_F(SteppingOff, CapturingUnitWithinThreeAndTheCargoWords)
{
    EXPECT_TRUE(steps_off(CARGO_1, 3));
    EXPECT_FALSE(steps_off(CARGO_1, 4));
    EXPECT_TRUE(steps_off(CARGO_1000, 1));
    EXPECT_FALSE(steps_off(CARGO_9, 1));
    EXPECT_FALSE(steps_off(CARGO_0, 1));
    EXPECT_FALSE(steps_off(CARGO_1, 1, 13));       // own site
    EXPECT_FALSE(steps_off(CARGO_1, 1, 14));       // the allied army's site
    EXPECT_TRUE(steps_off(CARGO_1, 1, 15));        // owner nibble 9: no army
    EXPECT_FALSE(steps_off(CARGO_1, 1, 16));       // no site ($FF)
    EXPECT_FALSE(steps_off(CARGO_1, 1, 12, 0x85)); // the capturing unit has acted
    EXPECT_EQ(bench.calls(0x01EE6E), 3);           // only the units that step off are announced
    // The highest draw wins: neighbour 5 drew 6; seven draws in all.
    EXPECT_TRUE(steps_off(CARGO_1, 2));
    uint16_t fifth = bench.peek16(HC_INDEX + 2 + 2 * 5);
    EXPECT_EQ(bench.peek8(SCORE_MAP + fifth), 6);
    EXPECT_EQ(cell(where(0).first, where(0).second), fifth);
    EXPECT_EQ(drawn, 7u);
    EXPECT_EQ(bench.peek8(AI_ACTION), 12);
}

TEST_F(SteppingOff, SixDrawsAtTheMapEdgeAndNothingWrittenOffTheMap)
{
    bench.ram_fill(0xFF2F00, 0x100, 0xA5);
    bench.ram_fill(0xFF4000, 0x100, 0xA5);
    for (auto [row, column] : {std::pair{0, 0}, std::pair{63, 63}, std::pair{0, 63}}) {
        unit(0, static_cast<uint8_t>(row), static_cast<uint8_t>(column), 2, 0);
        script({0x11, 0x12, 0x13, 0x14, 0x15, 0x16});
        m68k_regs.a[0] = unit_record(0);
        ASSERT_TRUE(bench.call_keeping(0x01D85E, keeping("d0-d1/d7/a1")));
        EXPECT_EQ(drawn, 6u);
        EXPECT_EQ(a(1) & 0xFFFFFF, SCORE_MAP);
        int scored = 0;
        for (uint32_t k = 0; k < 6; ++k) {
            uint16_t index = bench.peek16(HC_INDEX + 2 + 2 * k);
            if (index != 0xFFFF) {
                EXPECT_EQ(bench.peek8(SCORE_MAP + index), k + 1) << k;
                ++scored;
            }
        }
        int nonzero = 0;
        for (uint32_t i = 0; i < 4096; ++i)
            nonzero += bench.peek8(SCORE_MAP + i) != 0;
        EXPECT_EQ(nonzero, scored);
        EXPECT_LT(scored, 6);
        for (uint32_t i = 0; i < 0x100; ++i) {
            EXPECT_EQ(bench.peek8(0xFF2F00 + i), 0xA5);
            EXPECT_EQ(bench.peek8(0xFF4000 + i), 0xA5);
        }
    }
}

// ---- Closing up.

struct ClosingUp : Second {
    void SetUp() override
    {
        Second::SetUp();
        square_map(16, OPEN);
        army(0, 0, 4, 0x01, army::CONTROL_COMPUTER, 8, 8);
        turn_of(0);
        ASSERT_TRUE(bench.rom().words(REACH_POINTS_BY_DAY, {6, 6, 6, 6, 6, 6, 6, 6}));
        ASSERT_TRUE(bench.rom().words(PATH_OFFSETS, path_offsets()));
        a_type(1, with(1, 0x40, 4)); // the acting type
        a_type(2, with(1, 0x00, 4)); // may be the farthest unit
        a_type(3, with(1, 0x80, 4)); // marked, never the farthest
        bench.ram8(AI_PASS_VARIANT, 1);
        table(CLASS_VALUES, 0x60, 0, {{OPEN, 0x10}, {20, 0xF8}, {21, 0xF1}, {22, 0x10}});
    }
    void farthest_scan(unsigned acting_slot)
    {
        acting(acting_slot, 19, acting_slot);
        ASSERT_TRUE(bench.call(0x01E846));
    }
};

TEST_F(ClosingUp, ScoreIsAByteSum)
{
    struct Case {
        uint8_t code; // table byte $F8, $F1, $10
        uint16_t draw;
        uint8_t score;
    };
    for (Case c : {Case{20, 0x0009, 1}, Case{21, 0x001F, 0}, Case{22, 0x0005, 0x15}}) {
        square_map(16, c.code);
        script({c.draw});
        unit(0, 8, 4, 1, 0);
        unit(1, 8, 12, 2, 0);
        farthest_scan(0);
        EXPECT_EQ(bench.peek8(REACH_START_ROW), 8);
        EXPECT_EQ(bench.peek8(REACH_START_COLUMN), 12);
        EXPECT_EQ(bench.peek8(SCORE_MAP + cell(8, 10)), c.score);
        EXPECT_EQ(bench.peek8(SCORE_MAP + cell(8, 12)), 0); // the farthest unit's own cell
        EXPECT_EQ(bench.peek8(SCORE_MAP + cell(8, 6)), 0);  // out of the 5-point reach
        EXPECT_EQ(bench.peek8(AI_IGNORE_UNITS), 1);
    }
    // Scores of 0 are never chosen: the whole pass leaves $FF0838 at $FF.
    square_map(16, 21);
    script({0x000F});
    unit(0, 8, 4, 1, 0);
    unit(1, 8, 12, 2, 0);
    ASSERT_TRUE(bench.call(0x01E7E8));
    EXPECT_EQ(bench.peek8(AI_DEST_ROW), 0xFF);
    EXPECT_EQ(bench.calls(0x01EF38), 0);
    EXPECT_EQ(bench.peek8(AI_ACTION), 19);
}

TEST_F(ClosingUp, CellsHeldInTheLastQuarterOfTheRecordsLoseTheirScore)
{
    // Record 200 (army 3's block, slot 8) holds a cell within the 5-point reach around the
    // farthest unit at (8, 12); the cell beside it keeps plain ground's 16 plus the draw.
    script({0x0005});
    unit(0, 8, 4, 1, 0);
    unit(1, 8, 12, 2, 0);
    unit(200, 8, 10, 2, 3);
    farthest_scan(0);
    EXPECT_EQ(bench.peek8(SCORE_MAP + cell(8, 10)), 0);
    EXPECT_EQ(bench.peek8(SCORE_MAP + cell(8, 11)), 0x15);
}

TEST_F(ClosingUp, EqualMarksTakeTheLowerCellIndex)
{
    script({0});
    unit(0, 8, 8, 1, 0);   // on home: mark 0
    unit(1, 8, 11, 2, 0);  // 3 from home
    unit(2, 8, 5, 2, 0);   // 3 from home, lower index
    unit(3, 12, 12, 3, 0); // farther, but of a type with +25 not 0
    farthest_scan(0);
    EXPECT_EQ(bench.peek8(REACH_START_ROW), 8);
    EXPECT_EQ(bench.peek8(REACH_START_COLUMN), 5);
    EXPECT_EQ(bench.peek8(REACH_CLASS), 7);
    EXPECT_EQ(bench.peek16(REACH_POINTS), 5);
    EXPECT_EQ(bench.peek8(REACH_ARMY), 0x10);
}

TEST_F(ClosingUp, NoFarthestUnitMeansNoReachAndNoMove)
{
    script({0x0005});
    // Case 1: every marked unit is of a type with +25 not 0; D5 holds the cell of a unit that
    // could be taken.
    unit(0, 8, 4, 1, 0);
    unit(1, 12, 12, 3, 0);
    unit(2, 3, 3, 2, 0, 0x15); // aboard: no mark
    m68k_regs.d[5] = cell(3, 3);
    ASSERT_TRUE(bench.call(0x01E7E8));
    EXPECT_EQ(bench.peek8(AI_DEST_ROW), 0xFF);
    EXPECT_EQ(bench.calls(0x01EF38), 0);
    EXPECT_EQ(bench.calls(0x01FA46), 2); // the home reach and the acting unit's own
    EXPECT_EQ(drawn, 1u);                // the destination choice's draw only
    EXPECT_EQ(bench.peek8(AI_IGNORE_UNITS), 0);
    // Case 2: the one marked unit has $FE in byte +0: no unit is found on its cell.
    square_map(64, OPEN);
    unit(0, 8, 4, 1, 0);
    unit(1, 0xFE, 8, 2, 0);
    bench.ram8(unit_record(2), 0xFF);
    int reaches = bench.calls(0x01FA46);
    drawn = 0;
    acting(0, 19, 0);
    ASSERT_TRUE(bench.call(0x01E846));
    EXPECT_EQ(bench.peek8(SCORE_MAP + cell(62, 8)), 0);
    EXPECT_EQ(bench.calls(0x01FA46) - reaches, 1);
    EXPECT_EQ(drawn, 0u);
    for (uint32_t i = 0; i < 4096; ++i)
        ASSERT_EQ(bench.peek8(SCORE_MAP + i), 0) << i;
}

TEST_F(ClosingUp, HomeCostMarks)
{
    unit(0, 8, 8, 1, 0);
    unit(1, 8, 11, 2, 0);
    unit(2, 8, 5, 2, 0, 0x15); // aboard
    a_type(4, with(1, 0x10));
    unit(3, 10, 10, 4, 0);
    bench.ram_fill(SCORE_MAP, 4096, 0);
    ASSERT_TRUE(bench.call_keeping(0x01E964, keeping("d0-d2/d7/a0-a3/a6")));
    EXPECT_EQ(a(1) & 0xFFFFFF, CELL_FLAGS);
    EXPECT_EQ(a(2) & 0xFFFFFF, SPENT_MAP);
    EXPECT_EQ(a(3) & 0xFFFFFF, SCORE_MAP);
    EXPECT_EQ(bench.peek8(SCORE_MAP + cell(8, 11)), 3);
    EXPECT_EQ(bench.peek8(SCORE_MAP + cell(8, 5)), 0);
    EXPECT_EQ(bench.peek8(SCORE_MAP + cell(10, 10)), 0);
}

// ---- Exit contracts of the routines whose registers their callers rely on.

struct Contracts : Second {
    void SetUp() override
    {
        Second::SetUp();
        two_armies(4, 4);
        bench.ram8(AI_ENEMY, 1);
        bench.ram16(AI_ENEMY_ROW, 0x0E0E);
        table(SITE_CODES, 100, 0xFF, {{12, 0}});
        table(TERRAIN_CLASSES, 0x100, 0xFF, {{12, 0x04}, {13, 0x14}});
        list(SERVICE_SITE_LISTS, 0, {12});
        list(SUPPLY_SITE_LISTS, 0, {OPEN});
        Weapon w;
        w.full_ammo = {0, 3, 0, 0};
        ASSERT_TRUE(bench.rom().weapon(1, w));
        UnitType t = with(13, 0x40);
        t.weapons = {1, 1, 1, 1};
        a_type(1, t);
        a_type(2, with(0, 0x01));
        terrain(5, 8, 12);
        terrain(9, 9, 13);
        unit(0, 5, 5, 1, 0);
        unit(1, 9, 9, 2, 0);
        unit(2, 5, 8, 1, 0);
        unit(8, 12, 12, 2, 1);
        acting(0, 23, 0);
        script({0x0101});
        table(HOLD_KINDS, 42, 0, {{13, 1}});
        table(GARRISON_KINDS, 42, 0, {{13, 1}});
    }
};

TEST_F(Contracts, RegistersChangedAndKept)
{
    struct Case {
        const char* what;
        uint32_t entry;
        const char* changes;
        const char* flags;
        std::function<void()> prepare;
    };
    auto at_unit = [](unsigned slot, uint16_t type) {
        return [slot, type] {
            m68k_regs.a[0] = unit_record(slot);
            m68k_regs.a[6] = unit_type_record(type);
            m68k_regs.d[3] = slot;
        };
    };
    const Case cases[] = {
        {"reach_list_test_points", 0x01EB48, "d0/d7/a1-a2/a4", "", at_unit(0, 1)},
        {"reach_list_test_flags", 0x01EBB2, "d0/d7/a1-a2/a4", "", at_unit(0, 1)},
        {"remove_unit_site_test", 0x0221A0, "d0-d4/d6-d7/a0-a4", "", at_unit(0, 1)},
        {"unit_on_own_site_test, on a site", 0x01EDBE, "d0-d2/d6/a3", "Z0", [] { m68k_regs.a[0] = unit_record(2); }},
        {"unit_on_own_site_test, off", 0x01EDBE, "d0-d2/d6/a3", "Z1", [] { m68k_regs.a[0] = unit_record(0); }},
        {"map_code_own_site_test", 0x01ED24, "d0-d2/d6/a3", "Z0",
         [] {
             m68k_regs.d[0] = 12;
             m68k_regs.d[7] = cell(5, 8);
         }},
        {"resupply_point_test, on an own site", 0x01DFC8, "d0-d2/a1", "", at_unit(2, 1)},
        {"resupply_point_test, on a cell of neither list", 0x01DFC8, "d0-d2/a1", "", at_unit(1, 2)},
        {"resupply_point_test, with the search", 0x01DFC8, "d0-d3/a0-a1/a6", "", at_unit(0, 1)},
        {"unit_has_loadout_weapon", 0x01E242, "d0/a0/a2/a6", "", [] { m68k_regs.d[1] = 1; }},
        {"nearest_enemy_army_record", 0x01E39A, "d0/a5", "", nullptr},
        {"enemy_flag1_count", 0x01E28C, "d0/d3/d6/a0/a5-a6", "", nullptr},
        {"enemy_flagpair_count", 0x01E32A, "d0/d3/d6/a0/a5-a6", "", nullptr},
        {"home_threat_draw", 0x01E2BE, "d0-d4/d6-d7/a0/a5-a6", "", nullptr},
        {"weapon4_loadout3_only", 0x01E3AE, "d0/a2", "", nullptr},
        {"unit_advance_test, kind 13", 0x01D9F4, "d0", "", at_unit(0, 1)},
        {"unit_advance_test, kind 0", 0x01D9F4, "d0-d1/a6", "", at_unit(1, 2)},
        {"ai_cells_score_near_enemy_base", 0x01D98A, "d0-d4/d7/a1-a2", "", at_unit(0, 1)},
        {"vacate_site_test, an enemy site", 0x01D7C2, "d0-d2/d4/d7/a4/a6", "", at_unit(1, 2)},
        {"vacate_site_test, no site", 0x01D7C2, "d0-d2/d7/a4", "", at_unit(0, 1)},
        {"mark_units_by_home_cost", 0x01E964, "d0-d2/d7/a0-a3/a6", "", nullptr},
        {"hold_kind_test, a flagged kind", 0x01E4D6, "d0/a1", "Z0", at_unit(0, 1)},
        {"hold_kind_test, kind 0", 0x01E4D6, "d0/a1", "Z1", at_unit(1, 2)},
        {"garrison_kind_test, a flagged kind", 0x01EDAC, "d0/a4", "Z0", at_unit(0, 1)},
        {"garrison_kind_test, kind 0", 0x01EDAC, "d0/a4", "Z1", at_unit(1, 2)},
        {"own_site_value_test, an own class-4 site", 0x01ED32, "d0/d6/a3", "Z0",
         [] { m68k_regs.d[0] = 12, m68k_regs.d[2] = 5, m68k_regs.d[1] = 8; }},
        {"own_site_value_test, another army's", 0x01ED32, "d0/d6/a3", "Z1",
         [] { m68k_regs.d[0] = 13, m68k_regs.d[2] = 9, m68k_regs.d[1] = 9; }},
        {"garrison_unit_at_cell_test, a flagged unit there", 0x01ED6E, "d0/d3/a0/a4/a6", "Z0",
         [] { m68k_regs.d[2] = 5, m68k_regs.d[1] = 8; }},
        {"garrison_unit_at_cell_test, nobody there", 0x01ED6E, "d0/d3/a0/a4/a6", "Z1",
         [] { m68k_regs.d[2] = 7, m68k_regs.d[1] = 7; }},
        {"loadout_rule_flagpair_absent", 0x01E148, "d0/d3/d6/a0/a5-a6", "", nullptr},
    };
    for (const Case& c : cases) {
        if (c.prepare)
            c.prepare();
        EXPECT_TRUE(bench.call_keeping(c.entry, keeping(c.changes, c.flags))) << c.what;
    }
}

// The passes and the helpers whose descriptions leave their registers to what they call: the
// stack comes back balanced, its contents above A7 unchanged, and A7 restored. The six-draw
// scoring keeps all but D0, D1 and A1 (and D7, which the cleared work map sets).
TEST_F(Contracts, PassesAndWalksKeepTheStack)
{
    auto unit_regs = [](unsigned slot, uint16_t type) {
        m68k_regs.a[0] = unit_record(slot);
        m68k_regs.a[6] = unit_type_record(type);
    };
    struct Case {
        const char* what;
        uint32_t entry;
        const char* changes;
        std::function<void()> prepare;
    };
    const char* all = "d0-d7/a0-a6";
    const Case cases[] = {
        {"army_pass_remove_units", 0x01EA02, all, nullptr},
        {"remove_units_no_site", 0x01EA10, all, nullptr},
        {"remove_units_low_counter", 0x01EA66, all, nullptr},
        {"remove_units_low_counter_no_target", 0x01EACA, all, nullptr},
        {"army_units_mark_prepass", 0x01E706, all, nullptr},
        {"army_pass_01ec1c", 0x01EC1C, all, nullptr},
        {"own_site_target_map_build", 0x01EC84, all, nullptr},
        {"garrison_move_and_attack", 0x01EDF2, all, [this] { bench.ram16(AI_DEST, 0x0508); }},
        {"army_pass_01e48c", 0x01E48C, all, nullptr},
        {"unit_cell_terrain", 0x01E4E8, all, [unit_regs] { unit_regs(1, 2); }},
        {"hold_pass_finish", 0x01E508, all, nullptr},
        {"army_pass_resupply_by_kind", 0x01DE92, all,
         [this] {
             ASSERT_TRUE(bench.rom().pattern(RESUPPLY_KIND_ROUTINES, 0xB0,
                                             [](uint32_t i) { return 0x01DEE0u >> (8 * (3 - i % 4)); }));
         }},
        {"resupply_kind_targets_then_flag1", 0x01DEE0, all, [unit_regs] { unit_regs(0, 1); }},
        {"resupply_kind_targets_then_flagpair", 0x01DEF6, all, [unit_regs] { unit_regs(0, 1); }},
        {"resupply_kind_flagpair_then_targets", 0x01DF0C, all, [unit_regs] { unit_regs(0, 1); }},
        {"resupply_kind_home_threat", 0x01DF2C, all, [unit_regs] { unit_regs(0, 1); }},
        {"resupply_kind_crowd_of_kind15", 0x01DF54, all, [unit_regs] { unit_regs(0, 1); }},
        {"loadout_rule_targets", 0x01E09E, all, nullptr},
        {"loadout_rule_flag1_gap", 0x01E0D2, all, nullptr},
        {"loadout_rule_flagpair_unanswered", 0x01E164, all, nullptr},
        {"rearm_with_loadout", 0x01E364, all, nullptr},
        {"army_pass_01e53e", 0x01E53E, all, nullptr},
        {"army_units_withdraw", 0x01E580, all, nullptr},
        {"withdraw_sites_score", 0x01E650, all, [unit_regs] { unit_regs(0, 1); }},
        {"withdraw_move_or_execute, no cell", 0x01E6E6, all, [this] { bench.ram16(AI_DEST, 0xFFFF); }},
        {"withdraw_move_or_execute, a move", 0x01E6E6, all,
         [this] {
             bench.ram16(AI_DEST, 0x0506);
             bench.ram8(AI_PASS_VARIANT, 0);
         }},
        {"army_pass_01d908", 0x01D908, all, [this] { bench.ram8(CPU_TURN_SETTING, 1); }},
        {"advance_execute", 0x01DA3C, all, nullptr},
        {"army_pass_01d746", 0x01D746, all, nullptr},
        {"score_neighbours_at_random", 0x01D85E, "d0-d1/d7/a1", [unit_regs] { unit_regs(0, 1); }},
        {"vacate_move_or_execute", 0x01D8EA, all,
         [this] {
             bench.ram16(AI_DEST, 0x0506);
             bench.ram8(AI_PASS_VARIANT, 0);
         }},
        {"army_pass_01e7e8", 0x01E7E8, all, nullptr},
        {"score_cells_near_farthest_unit", 0x01E846, all, nullptr},
    };
    for (const Case& c : cases) {
        acting(0, 23, 0);
        bench.ram32(AI_FIRST_UNIT, unit_record(0));
        if (c.prepare)
            c.prepare();
        EXPECT_TRUE(bench.call_keeping(c.entry, keeping(c.changes))) << c.what;
        *return_request = 0;
    }
}

} // namespace
