// The reach computation: cost map, flood fill, zone of control, target marks and carrier
// capacity, against the terrain tables and hand-built positions, and the flood fill against a
// model of its first-in first-out order and a shortest-path search.
#include <algorithm>
#include <map>
#include <queue>
#include <random>

#include "game/map_view/map_view_test_support.h"
#include "game/unit_actions/unit_actions_routines.h"

namespace {

using namespace map_view_test;

// Movement kind of terrain code c under ground g, and the cost of kind k for class n.
int kind_of(int code, int ground) { return (code + ground) % 6; }
constexpr int kClass1[6] = {255, 1, 9, 0, 2, 3};
int cost_of(int klass, int kind)
{
    if (klass == 1)
        return kind < 6 ? kClass1[kind] : 255;
    return (klass * 7 + kind * 3) % 11;
}

struct Reach : MapBench {
    std::map<uint32_t, uint8_t> engages; // UnitRecord -> D1 of the weapon test
    void SetUp() override
    {
        MapBench::SetUp();
        for (int code = 0; code < 69; ++code) {
            TerrainRow row;
            for (int g = 0; g < 6; ++g)
                row[static_cast<size_t>(g)] = {static_cast<uint8_t>(kind_of(code, g)), static_cast<uint8_t>(code % 8)};
            ASSERT_TRUE(bench.rom().terrain_row(static_cast<unsigned>(code), row));
        }
        ASSERT_TRUE(bench.rom().pattern(MOVE_COSTS, 60 * 20, [](uint32_t i) { return cost_of(static_cast<int>(i / 60), static_cast<int>(i % 60)); }));
        // stand-in: whether a hostile unit can engage (its weapon value) is the case's choice, per unit
        bench.stand_in(0x00DD7E, [this] {
            auto it = engages.find(m68k_regs.a[5]);
            m68k_regs.d[1] = it == engages.end() ? 0 : it->second;
        });
        fill_map(0); // impassable everywhere
        bench.ram8(GROUND_CONDITION, 0);
        army(0, 1, 0x01);
        army(1, 2, 0x02);
        current_army(0);
        unit(0, {.row = 10, .column = 10, .type = 0, .army = 0});
        bench.ram32(CURRENT_UNIT, ptr(unit_at(0)));
        bench.ram32(CURRENT_UNIT_TYPE, unit_type::TABLE);
    }
    void reach(int row, int column, int klass, int points, uint8_t reach_army)
    {
        bench.ram8(REACH_START_ROW, static_cast<uint8_t>(row));
        bench.ram8(REACH_START_COLUMN, static_cast<uint8_t>(column));
        bench.ram8(REACH_CLASS, static_cast<uint8_t>(klass));
        bench.ram16(REACH_POINTS, static_cast<uint16_t>(points));
        bench.ram8(REACH_ARMY, reach_army);
        ASSERT_TRUE(bench.call(0x0193E2));
    }
    // Code of a cell of class-1 cost k (ground 0).
    static uint8_t code_costing(int k)
    {
        for (int c = 0; c < 6; ++c)
            if (kClass1[c] == k)
                return static_cast<uint8_t>(c);
        return 0;
    }
};

TEST_F(Reach, CostMapForEveryClassAndGroundCondition)
{
    for (int i = 0; i < 4096; ++i)
        bench.ram8(MAP_CELLS + static_cast<uint32_t>(i), static_cast<uint8_t>((i * 37) % 69 | (i % 97 == 0 ? 0x80 : 0)));
    for (int klass : {0, 1, 5, 17})
        for (int g = 0; g < 6; ++g) {
            bench.ram_fill(SPENT_MAP, 4096, 0x12);
            bench.ram_fill(CELL_FLAGS, 4096, 0x34);
            bench.ram8(GROUND_CONDITION, static_cast<uint8_t>(g));
            bench.ram8(REACH_CLASS, static_cast<uint8_t>(klass));
            ASSERT_TRUE(bench.call_keeping(0x0198E4, {"d0/d5-d7/a1-a2/a5-a6", "", {}}));
            for (int i = 0; i < 4096; ++i) {
                uint8_t b = bench.peek8(MAP_CELLS + static_cast<uint32_t>(i));
                int want = (b & 0x80) ? 255 : cost_of(klass, kind_of(b & 0x7F, g));
                ASSERT_EQ(bench.peek8(COST_MAP + static_cast<uint32_t>(i)), want) << "class " << klass << " ground " << g << " cell " << i;
                ASSERT_EQ(bench.peek8(SPENT_MAP + static_cast<uint32_t>(i)), 0xFF);
                ASSERT_EQ(bench.peek8(CELL_FLAGS + static_cast<uint32_t>(i)), 0);
            }
        }
}

// From a cell on the grid's edge with one point and every cell costing 1, exactly the in-grid
// neighbours of the neighbour table are reached, and in the table's order (the queue).
TEST_F(Reach, FloodFillAtTheGridsEdges)
{
    struct Case { int row, column; std::vector<std::pair<int, int>> reached; };
    const Case cases[] = {
        {0, 0, {{0, 1}, {1, 0}}},                           // even: NW and SW off the left, N off the top
        {0, 63, {{1, 62}, {1, 63}, {0, 62}}},               // even: E off the right
        {0, 30, {{1, 29}, {0, 31}, {1, 30}, {0, 29}}},      // even: NW and N off the top
        {62, 0, {{62, 1}, {63, 0}, {61, 0}}},               // even: left edge
        {63, 63, {{63, 62}, {62, 63}}},                     // odd: SE, NE, S and E off the grid
        {63, 0, {{62, 1}, {62, 0}, {63, 1}}},               // odd: SE and S off the bottom, W off the left
        {1, 63, {{1, 62}, {0, 63}, {2, 63}}},               // odd: SE, NE and E off the right
        {1, 0, {{2, 1}, {0, 1}, {0, 0}, {2, 0}, {1, 1}}},   // odd: W off the left
    };
    for (const Case& c : cases) {
        fill_map(code_costing(1));
        reach(c.row, c.column, 1, 1, 0x10);
        std::vector<int> reached;
        for (int i = 0; i < 4096; ++i)
            if (bench.peek8(SPENT_MAP + static_cast<uint32_t>(i)) == 1)
                reached.push_back(i);
        std::vector<int> want;
        for (auto [r, col] : c.reached)
            want.push_back(r * 64 + col);
        std::vector<int> sorted = want;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(reached, sorted) << c.row << "," << c.column;
        EXPECT_EQ(bench.peek8(SPENT_MAP + static_cast<uint32_t>(c.row * 64 + c.column)), 0);
        // The queue ring holds the start, then the neighbours in the order visited.
        for (size_t k = 0; k < want.size(); ++k)
            EXPECT_EQ(bench.peek16(REACH_QUEUE + 2 + 2 * static_cast<uint32_t>(k)), want[k]) << c.row << "," << c.column << " #" << k;
    }
}

TEST_F(Reach, WorkedExampleOfACellImprovedAfterItWasSpreadFrom)
{
    // S (10,10); A (10,11) cost 9 is visited before B (11,10) cost 1; X (10,12) next to A,
    // Y (11,11) next to B and X, Z (10,13) next to X only.
    cell(10, 10, code_costing(1));
    cell(10, 11, code_costing(9));
    cell(11, 10, code_costing(1));
    cell(10, 12, code_costing(1));
    cell(11, 11, code_costing(1));
    cell(10, 13, code_costing(1));
    reach(10, 10, 1, 20, 0x10);
    EXPECT_EQ(spent(10, 10), 0);
    EXPECT_EQ(spent(10, 11), 9);
    EXPECT_EQ(spent(11, 10), 1);
    EXPECT_EQ(spent(11, 11), 2);
    EXPECT_EQ(spent(10, 12), 3) << "lowered after it was spread from";
    EXPECT_EQ(spent(10, 13), 11) << "keeps the total of X's first spreading";
    EXPECT_EQ(spent(9, 10), 0xFF);
    // Reached cells carry bits 0 and 6, the others nothing.
    EXPECT_EQ(flags(10, 13), 0x41);
    EXPECT_EQ(flags(9, 10), 0);
}

TEST_F(Reach, BudgetZeroCostCellsAndTheStartCell)
{
    cell(10, 10, code_costing(255)); // the start cell's own cost is never paid
    cell(10, 11, code_costing(0));
    cell(10, 12, code_costing(1));
    cell(10, 9, code_costing(1));
    reach(10 | 0x80, 10, 1, 0, 0x10);
    EXPECT_EQ(bench.peek8(REACH_START_ROW), 10) << "bit 7 of the start row cleared";
    EXPECT_EQ(spent(10, 10), 0);
    EXPECT_EQ(spent(10, 11), 0);
    EXPECT_EQ(spent(10, 12), 0xFF);
    EXPECT_EQ(spent(10, 9), 0xFF);
    reach(10, 10, 1, 1, 0x10);
    EXPECT_EQ(spent(10, 12), 1);
    EXPECT_EQ(spent(10, 9), 1);
}

TEST_F(Reach, ZoneOfControlStopsSpreadingButNotEntering)
{
    for (int c = 0; c < 20; ++c)
        cell(10, c, code_costing(1));
    unit(5, {.row = 10, .column = 15, .type = 1, .army = 1}); // hostile, can engage
    engages[unit_at(5)] = 7;
    reach(10, 10, 1, 20, 0);
    EXPECT_EQ(spent(10, 13), 3);
    EXPECT_EQ(spent(10, 14), 4) << "zone cell reached";
    EXPECT_EQ(spent(10, 15), 0xFF) << "not entered through a zone cell";
    EXPECT_TRUE(flags(10, 14) & 0x08);
    EXPECT_TRUE(flags(10, 14) & 0x04) << "next to a visible enemy";
    // reach_army with a high bit: no zone at all.
    reach(10, 10, 1, 20, 0x10);
    EXPECT_EQ(spent(10, 16), 6);
    for (int c = 0; c < 20; ++c)
        EXPECT_EQ(flags(10, c) & 0x88, 0);
    // A hidden enemy marks bit 7, which does not stop the fill.
    unit(5, {.row = 10, .column = 15, .type = 1, .army = 1, .hidden = true});
    reach(10, 10, 1, 20, 0);
    EXPECT_EQ(spent(10, 16), 6);
    EXPECT_TRUE(flags(10, 14) & 0x80);
    EXPECT_FALSE(flags(10, 14) & 0x04);
}

TEST_F(Reach, StartCellInsideAZoneIsLeftAndCleared)
{
    for (int c = 0; c < 20; ++c)
        cell(10, c, code_costing(1));
    unit(5, {.row = 10, .column = 11, .type = 1, .army = 1});
    engages[unit_at(5)] = 1;
    reach(10, 10, 1, 5, 0);
    EXPECT_EQ(spent(10, 9), 1);
    EXPECT_EQ(spent(10, 8), 2);
    EXPECT_EQ(flags(10, 10) & 0x08, 0) << "the start cell's bit 3 cleared last";
    EXPECT_EQ(flags(10, 10) & 0x41, 0x41);
}

TEST_F(Reach, ZoneMarksOfHandBuiltPositions)
{
    struct Case { const char* what; Unit u; uint8_t engage; uint8_t army; uint8_t expect_centre; };
    const Case cases[] = {
        {"visible hostile", {.row = 0, .column = 0, .army = 1}, 1, 0, 0x08},
        {"hidden hostile", {.row = 0, .column = 0, .army = 1, .hidden = true}, 1, 0, 0x80},
        {"aboard a carrier", {.row = 0, .column = 0, .status = 0x10, .army = 1}, 1, 0, 0},
        {"no weapon engages", {.row = 0, .column = 0, .army = 1}, 0, 0, 0},
        {"allied army", {.row = 0, .column = 0, .army = 2}, 1, 0, 0},
        {"own army", {.row = 0, .column = 0, .army = 0}, 1, 0, 0},
        {"high bits of reach_army", {.row = 0, .column = 0, .army = 1}, 1, 0x10, 0},
    };
    army(0, 1, 0x05); // allied with itself and army 2
    for (const Case& c : cases) {
        bench.ram_fill(CELL_FLAGS, 4096, 0);
        unit(5, c.u);
        engages[unit_at(5)] = c.engage;
        bench.ram8(REACH_ARMY, c.army);
        ASSERT_TRUE(bench.call(0x0196E8)) << c.what;
        EXPECT_EQ(flags(0, 0), c.expect_centre) << c.what;
        EXPECT_EQ(flags(1, 0), c.expect_centre) << c.what; // N2 of (0,0)
        EXPECT_EQ(flags(0, 1), c.expect_centre) << c.what; // N4
        EXPECT_EQ(flags(1, 1), 0) << c.what;
        int marked = 0;
        for (int i = 0; i < 4096; ++i)
            marked += bench.peek8(CELL_FLAGS + static_cast<uint32_t>(i)) != 0;
        EXPECT_EQ(marked, c.expect_centre ? 3 : 0) << c.what << ": a corner cell has two in-grid neighbours";
    }
    // Two neighbours, one hidden: a shared cell carries both bits.
    bench.ram_fill(CELL_FLAGS, 4096, 0);
    bench.ram8(REACH_ARMY, 0);
    unit(5, {.row = 20, .column = 20, .army = 1});
    unit(6, {.row = 20, .column = 21, .army = 1, .hidden = true});
    engages[unit_at(5)] = 1;
    engages[unit_at(6)] = 1;
    ASSERT_TRUE(bench.call(0x0196E8));
    EXPECT_EQ(flags(20, 20), 0x88);
    EXPECT_EQ(flags(20, 21), 0x88);
    EXPECT_EQ(flags(21, 20), 0x88);
    EXPECT_EQ(flags(20, 19), 0x08);
    EXPECT_EQ(flags(20, 22), 0x80);
}

// The flood fill of the description, run on the same cost map and zone bits.
std::vector<int> model_fill(const std::vector<int>& cost, const std::vector<uint8_t>& zone, int start, int points)
{
    std::vector<int> spent(4096, 255);
    std::vector<uint8_t> fl = zone;
    std::deque<int> q{start};
    spent[static_cast<size_t>(start)] = 0;
    while (!q.empty()) {
        int c = q.front();
        q.pop_front();
        int r = c / 64, col = c % 64;
        static const int even[6][2] = {{-1, -1}, {1, -1}, {0, 1}, {1, 0}, {0, -1}, {-1, 0}};
        static const int odd[6][2] = {{1, 1}, {-1, 1}, {0, -1}, {-1, 0}, {1, 0}, {0, 1}};
        const int(*st)[2] = (r & 1) ? odd : even;
        for (int k = 0; k < 6; ++k) {
            int nr = r + st[k][0], nc = col + st[k][1];
            if (nr < 0 || nr > 63 || nc < 0 || nc > 63)
                continue;
            size_t n = static_cast<size_t>(nr * 64 + nc);
            if (cost[n] == 255)
                continue;
            int t = spent[static_cast<size_t>(c)] + cost[n];
            if (t > points || spent[n] <= t)
                continue;
            spent[n] = t;
            if (fl[n] & 0x0F)
                continue;
            fl[n] |= 1;
            q.push_back(static_cast<int>(n));
        }
    }
    return spent;
}

// Cheapest totals with the same costs, where zone cells may be entered but not left.
std::vector<int> dijkstra(const std::vector<int>& cost, const std::vector<uint8_t>& zone, int start)
{
    std::vector<int> d(4096, 1 << 20);
    using E = std::pair<int, int>;
    std::priority_queue<E, std::vector<E>, std::greater<E>> pq;
    d[static_cast<size_t>(start)] = 0;
    pq.push({0, start});
    while (!pq.empty()) {
        auto [dist, c] = pq.top();
        pq.pop();
        if (dist > d[static_cast<size_t>(c)] || (c != start && (zone[static_cast<size_t>(c)] & 0x08)))
            continue;
        int r = c / 64, col = c % 64, p = r & 1;
        const int st[6][2] = {{0, -1}, {0, 1}, {-1, p - 1}, {-1, p}, {1, p - 1}, {1, p}};
        for (auto& s : st) {
            int nr = r + s[0], nc = col + s[1];
            if (nr < 0 || nr > 63 || nc < 0 || nc > 63)
                continue;
            size_t n = static_cast<size_t>(nr * 64 + nc);
            if (cost[n] == 255 || dist + cost[n] >= d[n])
                continue;
            d[n] = dist + cost[n];
            pq.push({d[n], static_cast<int>(n)});
        }
    }
    return d;
}

TEST_F(Reach, FloodFillAgainstModelAndShortestPathsOnRandomMaps)
{
    std::mt19937 rng(2828);
    for (int trial = 0; trial < 12; ++trial) {
        fill_map(0);
        int top = static_cast<int>(rng() % 50), left = static_cast<int>(rng() % 50);
        bool uniform = trial % 3 == 0;
        for (int r = top; r < top + 10 && r < 64; ++r)
            for (int c = left; c < left + 12 && c < 64; ++c)
                cell(r, c, uniform ? 1 : static_cast<uint8_t>(rng() % 6));
        for (int u = 1; u < 5; ++u) {
            unit(u, {.row = static_cast<uint8_t>(top + rng() % 10), .column = static_cast<uint8_t>(left + rng() % 12), .type = 1,
                     .army = 1, .hidden = (rng() % 3) == 0});
            engages[unit_at(u)] = 1;
        }
        int sr = top + 5 < 64 ? top + 5 : 63, sc = left + 6 < 64 ? left + 6 : 63;
        cell(sr, sc, 1);
        unit(0, {.row = static_cast<uint8_t>(sr), .column = static_cast<uint8_t>(sc), .army = 0});
        int points = 4 + static_cast<int>(rng() % 15);
        reach(sr, sc, 1, points, 0);
        // The zone bits as the zone phase sets them: hostile units and their neighbours.
        std::vector<uint8_t> zone(4096, 0);
        std::vector<int> cost(4096, 255);
        for (int i = 0; i < 4096; ++i)
            cost[static_cast<size_t>(i)] = bench.peek8(COST_MAP + static_cast<uint32_t>(i));
        for (int u = 1; u < 5; ++u) {
            int r = bench.peek8(unit_at(u)), c = bench.peek8(unit_at(u) + 1);
            uint8_t bit = (bench.peek8(unit_at(u) + 16) & 0x80) ? 0x80 : 0x08;
            int p = r & 1;
            const int st[7][2] = {{0, 0}, {0, -1}, {0, 1}, {-1, p - 1}, {-1, p}, {1, p - 1}, {1, p}};
            for (auto& s : st) {
                int nr = r + s[0], nc = c + s[1];
                if (nr >= 0 && nr < 64 && nc >= 0 && nc < 64)
                    zone[static_cast<size_t>(nr * 64 + nc)] |= bit;
            }
        }
        std::vector<int> want = model_fill(cost, zone, sr * 64 + sc, points);
        std::vector<int> best = dijkstra(cost, zone, sr * 64 + sc);
        for (int i = 0; i < 4096; ++i) {
            int got = bench.peek8(SPENT_MAP + static_cast<uint32_t>(i));
            ASSERT_EQ(got, want[static_cast<size_t>(i)]) << "trial " << trial << " cell " << i;
            if (got != 255) {
                ASSERT_LE(got, points);
                ASSERT_GE(got, best[static_cast<size_t>(i)]) << "no total below the cheapest path";
            }
            if (uniform) {
                ASSERT_EQ(got, best[static_cast<size_t>(i)] <= points ? best[static_cast<size_t>(i)] : 255) << "trial " << trial << " cell " << i;
            }
        }
    }
}

TEST_F(Reach, RegistersComeBackAsSignExtendedWords)
{
    cell(10, 10, 1);
    m68k_regs.d[0] = 0x0002B1F2;
    m68k_regs.d[3] = 0x12340042;
    m68k_regs.a[2] = 0x00FF8000;
    reach(10, 10, 1, 3, 0x10);
    EXPECT_EQ(m68k_regs.d[0], 0xFFFFB1F2u);
    EXPECT_EQ(m68k_regs.d[3], 0x00000042u);
    EXPECT_EQ(m68k_regs.a[2], 0xFFFF8000u);
}

struct Targets : Reach {
    void SetUp() override
    {
        Reach::SetUp();
        for (int r = 8; r < 14; ++r)
            for (int c = 6; c < 16; ++c)
                cell(r, c, code_costing(1));
        army(0, 1, 0x05); // allied with army 2
        // Unit in hand: type 0, cargo class 2, strength 6.
        UnitType hand;
        hand.flags24 = 2 << 5;
        ASSERT_TRUE(bench.rom().unit_type(0, hand));
        unit(0, {.row = 10, .column = 10, .type = 0, .status = 6, .army = 0});
        // Carrier type 3: two places for class 2, full strength 5, boarding column 1.
        UnitType carrier;
        carrier.capacity = 2 << 3;
        carrier.full_strength = 5;
        carrier.boarding_column = 1;
        ASSERT_TRUE(bench.rom().unit_type(3, carrier));
        ASSERT_TRUE(bench.rom().unit_type(1, UnitType{}));
        // Boarding on terrain class 1 (code 1: class 1) with column 1 allowed.
        ASSERT_TRUE(bench.rom().pattern(BOARDING_ROWS, 6 * 8, [](uint32_t i) { return i == 1 * 6 + 1 ? 1 : 0; }));
        // The real weapon pick: no type here carries a cargo weapon.
        ASSERT_TRUE(bench.use({register_system_routines, register_title_routines, register_map_view_routines,
                               register_unit_actions_routines}));
    }
};

TEST_F(Targets, MarksOfUnitsInsideTheReach)
{
    unit(1, {.row = 10, .column = 13, .type = 1, .army = 1});                 // visible enemy
    unit(2, {.row = 12, .column = 8, .type = 1, .army = 1, .hidden = true});  // hidden enemy
    unit(3, {.row = 8, .column = 10, .type = 1, .army = 2});                  // allied
    unit(4, {.row = 10, .column = 12, .type = 3, .status = 3, .army = 0});    // carrier: 3 doubled = 6
    unit(6, {.row = 12, .column = 12, .type = 1, .army = 0});                 // own, no places
    unit(7, {.row = 9, .column = 13, .type = 3, .status = 0x10, .army = 0});  // aboard: never visited
    reach(10, 10, 1, 6, 0x10);
    EXPECT_EQ(flags(10, 13), 0x41) << "with reach_army 16 only the first pass runs";
    reach(10, 10, 1, 6, 0);
    EXPECT_EQ(flags(10, 10), 0x41) << "unit in hand's own cell";
    EXPECT_EQ(flags(10, 13) & 0x47, 0) << "visible enemy: bits 0, 1, 2, 6 cleared";
    EXPECT_EQ(flags(10, 14) & 0x05, 0x05) << "reached neighbour of the visible enemy";
    EXPECT_EQ(flags(12, 8) & 0x41, 0x40) << "hidden enemy keeps bit 6, loses bit 0";
    EXPECT_EQ(flags(12, 7) & 0x04, 0) << "no bit 2 around a hidden enemy";
    EXPECT_EQ(flags(8, 10) & 0x47, 0) << "allied";
    EXPECT_EQ(flags(10, 12) & 0x47, 0x42) << "boardable carrier next to the enemy: bit 1, not 0 or 2";
    EXPECT_EQ(flags(12, 12) & 0x47, 0) << "own unit it cannot board";
    EXPECT_EQ(flags(9, 13) & 0x05, 0x05) << "the aboard unit's cell is the enemy's reached neighbour";
    EXPECT_EQ(flags(30, 30), 0) << "unreached";
}

TEST_F(Targets, CarrierStrengthCompare)
{
    struct Case { uint8_t carrier_strength, full, hand_strength; bool carry; };
    const Case cases[] = {{3, 5, 6, false}, {3, 5, 7, true}, {3, 10, 3, false}, {3, 10, 4, true}, {0, 9, 0, false}};
    for (const Case& c : cases) {
        UnitType t;
        t.full_strength = c.full;
        bench.rom().clear();
        ASSERT_TRUE(bench.rom().unit_type(3, t));
        unit(4, {.row = 1, .column = 1, .type = 3, .status = c.carrier_strength});
        unit(0, {.row = 1, .column = 2, .status = c.hand_strength});
        m68k_regs.a[6] = unit_at(4);
        m68k_regs.a[3] = unit_type::TABLE + 34 * 3;
        ASSERT_TRUE(bench.call_keeping(0x019534, {"d1-d2/d6/a4", c.carry ? "C1" : "C0", {}}));
        EXPECT_EQ(m68k_regs.d[1], c.hand_strength);
        EXPECT_EQ(m68k_regs.d[6], c.full);
    }
}

struct Capacity : Reach {
    void SetUp() override
    {
        Reach::SetUp();
        // The real weapon pick finds the carrier's kind-132 weapon in slot 1.
        ASSERT_TRUE(bench.use({register_system_routines, register_title_routines, register_map_view_routines,
                               register_unit_actions_routines}));
        for (int k = 1; k <= 7; ++k) {
            UnitType t;
            t.flags24 = static_cast<uint8_t>(k << 5);
            ASSERT_TRUE(bench.rom().unit_type(static_cast<unsigned>(10 + k), t));
        }
        army(0, 1, 0x01, unit_at(100));
    }
    // Whether a class-k unit finds a place aboard a carrier of capacity `word` holding the
    // classes in `aboard` (ammunition `ammo` in slot 1 of its kind-132 weapon).
    bool place(uint16_t word, std::vector<int> aboard, int k, uint8_t ammo = 0)
    {
        bench.rom().clear();
        UnitType carrier;
        carrier.capacity = word;
        carrier.weapons = {0, 1, 0, 0};
        EXPECT_TRUE(bench.rom().unit_type(3, carrier));
        Weapon cargo;
        cargo.kind = 132;
        EXPECT_TRUE(bench.rom().weapon(1, cargo));
        for (int j = 1; j <= 7; ++j) {
            UnitType t;
            t.flags24 = static_cast<uint8_t>(j << 5);
            EXPECT_TRUE(bench.rom().unit_type(static_cast<unsigned>(10 + j), t));
        }
        Unit c{.row = 5, .column = 5, .type = 3, .army = 0};
        for (size_t s = 0; s < aboard.size(); ++s) {
            c.cargo[s] = static_cast<uint8_t>(s + 1);
            unit(100 + static_cast<int>(s) + 1, {.row = 5, .column = 5, .type = static_cast<uint16_t>(10 + aboard[s]), .status = 0x10});
        }
        unit(50, c);
        bench.ram8(unit_at(50) + 7, ammo);
        m68k_regs.a[6] = unit_at(50);
        m68k_regs.a[3] = unit_type::TABLE + 34 * 3;
        m68k_regs.d[1] = static_cast<uint32_t>(k - 1);
        EXPECT_TRUE(bench.call_keeping(0x019564, {"d0/d2-d3/d5-d6/a0-a2", "", {}}));
        EXPECT_EQ(bench.peek8(CARGO_COUNTS + 7), aboard.size());
        return !(m68k_regs.sr & (SR_C | SR_Z));
    }
};

TEST_F(Capacity, PlacesByCargoClass)
{
    const uint16_t two_one = 2 | 1 << 3; // class 1: 2 places, class 2: 1 place
    EXPECT_TRUE(place(0, {}, 1) == false);
    EXPECT_TRUE(place(two_one, {}, 1));
    EXPECT_TRUE(place(two_one, {}, 2));
    EXPECT_FALSE(place(two_one, {}, 3));
    EXPECT_TRUE(place(two_one, {2}, 1));
    EXPECT_FALSE(place(two_one, {2}, 2));
    EXPECT_EQ(bench.peek8(CARGO_COUNTS + 1), 1);
    EXPECT_FALSE(place(two_one, {1, 1}, 1)) << "total aboard = largest field";
    EXPECT_FALSE(place(two_one, {1, 1}, 2));
    // Two units of ammunition of the kind-132 weapon: $2082, classes 1, 3 and 5 get 2 places.
    for (int k : {1, 3, 5})
        EXPECT_TRUE(place(0, {k}, k, 2)) << k;
    EXPECT_FALSE(place(0, {}, 2, 2));
    ASSERT_TRUE(bench.call_keeping(0x0195AC, {"d0/d3/d5-d6/a0", "", {}}));
    EXPECT_EQ(m68k_regs.d[3] & 0xFFFF, 0x2082u) << "raised twice by $1041";
    EXPECT_EQ(m68k_regs.d[0] & 0xFFFF, 2u);
    // Class 7 never; class 6 only with bit 15.
    EXPECT_FALSE(place(0x7FFF, {}, 7));
    EXPECT_FALSE(place(0x7FFF, {}, 6));
    EXPECT_TRUE(place(0xFFFF, {}, 6));
}

} // namespace
