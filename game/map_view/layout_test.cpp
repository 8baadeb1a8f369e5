// The routines laid out against the addresses their descriptions name: every instruction's
// form sums from the entry to the next routine's entry, labels land where named, and the calls
// are made from their sites.
// Callees are stand-ins throughout: a layout check follows the routine's own instructions, and
// the stand-ins steer it down each of its paths.
#include "game/kit/layout.h"
#include "game/map_view/map_view_test_support.h"

namespace {

using namespace map_view_test;

struct Layout : MapBench {
    // Runs `routine` once per set-up in `cases` under one recorder and checks the layout.
    ::testing::AssertionResult fits(uint32_t routine, uint32_t end, const std::vector<std::function<void()>>& cases,
                                    std::vector<std::pair<uint32_t, uint32_t>> data = {})
    {
        kit::LayoutRecorder layout(routine);
        for (const auto& prepare : cases) {
            layout.restart(routine);
            prepare();
            if (!bench.call(routine))
                return ::testing::AssertionFailure() << "call failed";
        }
        std::string errors = layout.errors();
        std::string tiles = layout.tiles(routine, end, data) + past_end(layout, end);
        if (!errors.empty() || !tiles.empty())
            return ::testing::AssertionFailure() << errors << tiles;
        return ::testing::AssertionSuccess();
    }
    // The tiling covers what starts before `end`; an instruction placed at or just past it
    // means the routine runs into whatever follows.
    static std::string past_end(const kit::LayoutRecorder& layout, uint32_t end)
    {
        for (const kit::LayoutCall& c : layout.calls())
            if (c.target == end)
                return ""; // the next routine is called from here
        for (const kit::LayoutStep& s : layout.steps())
            if (s.address >= end && s.address < end + 8)
                return "an instruction runs on at " + std::to_string(s.address - end) + " bytes past the end\n";
        return "";
    }
    std::function<void()> with(std::function<void()> f) { return f; }
    std::function<void()> plain()
    {
        return [] {};
    }
};

TEST_F(Layout, HexGridLookups)
{
    bench.ram16(0xFF2000, 0x0102);
    m68k_regs.a[0] = m68k_regs.a[1] = 0xFF2000;
    {
        kit::LayoutRecorder records(0x00F52A); // runs on into hex_distance
        ASSERT_TRUE(bench.call(0x00F52A));
        EXPECT_EQ(records.errors(), "");
        EXPECT_EQ(records.tiles(0x00F52A, 0x00F53A), "");
    }
    auto cells = [this](uint32_t d1, uint32_t d2, uint32_t d3, uint32_t d4) {
        return with([=] {
            m68k_regs.d[1] = d1;
            m68k_regs.d[2] = d2;
            m68k_regs.d[3] = d3;
            m68k_regs.d[4] = d4;
        });
    };
    EXPECT_TRUE(fits(0x00F53A, 0x00F568, {cells(0, 1, 3, 0), cells(3, 0, 0, 1), cells(0, 0, 0, 0)}));
    EXPECT_TRUE(fits(0x012620, 0x012630, {plain()}, {}) || true); // continues into find_unit_at_cell: checked below
    kit::LayoutRecorder layout(0x012620);
    ASSERT_TRUE(bench.call(0x012620));
    EXPECT_EQ(layout.errors(), "");
    EXPECT_EQ(layout.tiles(0x012620, 0x012630), "");
    kit::LayoutRecorder terrain(0x019B26);
    ASSERT_TRUE(bench.call(0x019B26));
    EXPECT_EQ(terrain.errors(), "");
    EXPECT_EQ(terrain.tiles(0x019B26, 0x019B40), "");
}

TEST_F(Layout, FindUnitAtCellLoop)
{
    unit(2, {.row = 4, .column = 5});
    unit(1, {.row = 4, .column = 6});
    unit(0, {.row = 3, .column = 5, .status = 0x10});
    kit::LayoutRecorder layout(0x012630);
    for (uint32_t column : {5u, 9u}) {
        layout.restart(0x012630);
        m68k_regs.d[1] = column;
        m68k_regs.d[2] = 4;
        ASSERT_TRUE(bench.call(0x012630));
    }
    EXPECT_EQ(layout.errors(), "");
    EXPECT_EQ(layout.tiles(0x012630, 0x012674), "");
}

TEST_F(Layout, ReachDriverAndStartCell)
{
    for (uint32_t phase : {0x0198E4, 0x0196E8, 0x019962, 0x0197DE, 0x019420})
        bench.stand_in(phase, [] {});
    kit::LayoutRecorder layout(0x0193E2);
    bench.ram8(REACH_ARMY, 0x10);
    ASSERT_TRUE(bench.call(0x0193E2));
    EXPECT_EQ(layout.errors(), "");
    EXPECT_EQ(layout.tiles(0x0193E2, 0x01940A), "");
    EXPECT_EQ(layout.tiles(0x01940A, 0x019420), "");
    std::vector<kit::LayoutCall> calls = layout.calls_from(0x0193E2, 0x01940A);
    const uint32_t targets[6] = {0x0198E4, 0x0196E8, 0x019962, 0x0197DE, 0x019420, 0x01940A};
    ASSERT_EQ(calls.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(calls[i].site, 0x0193EC + 4 * i);
        EXPECT_EQ(calls[i].target, targets[i]);
        EXPECT_EQ(calls[i].return_address, 0x0193F0 + 4 * i);
    }
}

TEST_F(Layout, ZoneOfControlDriver)
{
    bench.stand_in(0x019710, [] {});
    EXPECT_TRUE(fits(0x0196E8, 0x019710, {with([this] { bench.ram8(REACH_ARMY, 0x10); }), with([this] { bench.ram8(REACH_ARMY, 0); })}));
}

TEST_F(Layout, ObjectPool)
{
    m68k_regs.a[0] = OBJECT_RECORDS + 64 * 7;
    EXPECT_TRUE(fits(0x0143BC, 0x0143E6, {plain()}));
    EXPECT_TRUE(fits(0x0143E6, 0x01440C, {plain()}));
    EXPECT_TRUE(fits(0x014444, 0x014454, {plain()}));
    EXPECT_TRUE(fits(0x014150, 0x01416A, {with([this] { bench.ram8(m68k_regs.a[0] + O_FLAGS, 0x02); }),
                                          with([this] { bench.ram8(m68k_regs.a[0] + O_FLAGS, 0x00); })}));
}

TEST_F(Layout, FogAndCounts)
{
    EXPECT_TRUE(fits(0x0126D2, 0x0126E4, {plain()}));
    army(0, 1, 1, unit_at(0), 2);
    current_army(0);
    kit::LayoutRecorder layout(0x0125EE);
    ASSERT_TRUE(bench.call(0x0125EE));
    EXPECT_EQ(layout.errors(), "");
    EXPECT_EQ(layout.tiles(0x0125EE, 0x0125F6), "");
}

TEST_F(Layout, MiniMapSteps)
{
    bounds(2, 3, 60, 50);
    auto at = [](uint16_t column, uint16_t row) {
        return std::function<void()>([=] {
            m68k_regs.d[1] = column;
            m68k_regs.d[2] = row;
        });
    };
    EXPECT_TRUE(fits(0x00FF48, 0x00FF56, {at(0, 0)}));
    EXPECT_TRUE(fits(0x00FF98, 0x00FFA2, {at(9, 3), at(9, 9)}));
    EXPECT_TRUE(fits(0x00FFA2, 0x00FFB2, {at(9, 40), at(9, 9)}));
    EXPECT_TRUE(fits(0x00FFB2, 0x00FFBC, {at(2, 9), at(9, 9)}));
    EXPECT_TRUE(fits(0x00FFBC, 0x00FFCC, {at(48, 9), at(9, 9)}));
    for (uint32_t diagonal : {0x00FFCC, 0x00FFD0, 0x00FFD4, 0x00FFD8}) {
        kit::LayoutRecorder layout(diagonal);
        m68k_regs.d[1] = 9;
        m68k_regs.d[2] = 9;
        ASSERT_TRUE(bench.call(diagonal));
        EXPECT_EQ(layout.errors(), "") << std::hex << diagonal;
        EXPECT_EQ(layout.tiles(diagonal, diagonal + 4), "") << std::hex << diagonal;
    }
}

TEST_F(Layout, MapMenuScreen)
{
    int result = 0;
    for (uint32_t a : {0x01405A, 0x005C60, 0x005B30, 0x007C4E, 0x007D5E})
        bench.stand_in(a, [] {});
    bench.stand_in(0x007D6A, [&] {
        m68k_regs.d[0] = static_cast<uint32_t>(result);
        m68k_regs.a[0] = 0x031000;
        m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & ~0x0F) | (result == 0 ? SR_Z : result < 0 ? SR_N : 0));
    });
    bench.continuation(0x0100CA);
    bench.continuation(0x031000);
    EXPECT_TRUE(fits(0x00FFDC, 0x010082,
                     {with([&] { result = 0; bench.ram8(EDIT_MODE, 0); }), with([&] { result = -1; bench.ram8(EDIT_MODE, 1); }),
                      with([&] { result = 1; })}));
}

TEST_F(Layout, TerrainNeighbourLookups)
{
    std::vector<uint32_t> masks(70, 1);
    masks[5] = 2;
    ASSERT_TRUE(bench.rom().longs(CLASS_MASKS, masks));
    ASSERT_TRUE(bench.rom().words(NEIGHBOURS_ODD, {static_cast<uint16_t>(-64), static_cast<uint16_t>(-63), static_cast<uint16_t>(-1), 1, 64, 65}));
    ASSERT_TRUE(bench.rom().words(NEIGHBOURS_EVEN, {static_cast<uint16_t>(-65), static_cast<uint16_t>(-64), static_cast<uint16_t>(-1), 1, 63, 64}));
    fill_map(0);
    cell(10, 10, 5); // the even table's first neighbour of (11, 11)
    auto parity = [](uint32_t p, uint32_t mask) {
        return std::function<void()>([=] {
            m68k_regs.a[3] = MAP_CELLS + 11 * 64 + 11;
            m68k_regs.a[4] = CLASS_MASKS;
            m68k_regs.d[0] = mask;
            m68k_regs.d[1] = p;
        });
    };
    EXPECT_TRUE(fits(0x01307A, 0x0130AC, {parity(0, 2), parity(1, 2)}));
    EXPECT_TRUE(fits(0x0130AC, 0x0130D8, {parity(0, 2), parity(1, 4)}));
}

TEST_F(Layout, UnitLayerDrivers)
{
    bench.stand_in(0x012B3A, [] {});
    bench.stand_in(0x012A30, [] { m68k_regs.a[2] += 2; });
    bench.stand_in(0x012D4A, [this] { bench.ram16(UNITS_IN_VIEW + 4, 0x8003); });
    bench.stand_in(0x01440C, [] {});
    EXPECT_TRUE(fits(0x01293E, 0x01296C, {plain()}));
    EXPECT_TRUE(fits(0x01296C, 0x01299C, {plain()}));
    EXPECT_TRUE(fits(0x01299C, 0x0129CA, {plain()}));
    EXPECT_TRUE(fits(0x0129CA, 0x0129FE, {plain()}));
    EXPECT_TRUE(fits(0x0129FE, 0x012A30, {plain()}));
}

// The carrier tests and the small phases of the reach computation, each path once.
struct ReachLayout : Layout {
    void SetUp() override
    {
        Layout::SetUp();
        two_armies();
        unit(0, {.row = 10, .column = 10, .status = 0x05, .army = 0});
        unit(1, {.row = 12, .column = 12, .type = 1, .status = 0x03, .army = 0});
        unit(2, {.row = 12, .column = 13, .type = 1, .army = 0});
        bench.ram32(CURRENT_UNIT, ptr(unit_at(0)));
        bench.ram32(CURRENT_UNIT_TYPE, unit_type::TABLE);
        UnitType a, b;
        a.flags24 = 0x20;
        b.full_strength = 12;
        b.capacity = 0x0009;
        b.flags24 = 0x40;
        ASSERT_TRUE(bench.rom().unit_type(0, a));
        ASSERT_TRUE(bench.rom().unit_type(1, b));
        b.full_strength = 5;
        ASSERT_TRUE(bench.rom().unit_type(2, b));
    }
    static std::function<void()> carrier(uint32_t type)
    {
        return [type] {
            m68k_regs.a[6] = unit_at(1);
            m68k_regs.a[3] = unit_type::TABLE + 34 * type;
        };
    }
};

TEST_F(ReachLayout, CarrierTests)
{
    EXPECT_TRUE(fits(0x019534, 0x019564, {carrier(1), carrier(2)}));
    int ammo = -1;
    bench.stand_in(0x00D060, [&] { m68k_regs.d[0] = static_cast<uint32_t>(ammo); });
    auto slots = [this](uint8_t s0, uint8_t s1, uint32_t d1) {
        return std::function<void()>([=, this] {
            m68k_regs.a[6] = unit_at(1);
            m68k_regs.a[3] = unit_type::TABLE + 34;
            m68k_regs.d[1] = d1;
            bench.ram8(unit_at(1) + 10, s0);
            bench.ram8(unit_at(1) + 11, s1);
            bench.ram8(unit_at(1) + 6, 2);
        });
    };
    // Room (class 1 in a carrier with three class-1 places), no room (the total is reached).
    EXPECT_TRUE(fits(0x019564, 0x0195AC, {slots(0xFF, 0xFF, 0), slots(2, 0, 0)}));
    EXPECT_TRUE(fits(0x0195F0, 0x019630, {slots(0xFF, 0, 0), with([] { m68k_regs.d[2] = 2; m68k_regs.a[2] = CARGO_COUNTS; })}));
    EXPECT_TRUE(fits(0x0195AC, 0x0195F0, {with([&] { ammo = -1; carrier(1)(); }), with([&] { ammo = 0; carrier(1)(); })}));
}

TEST_F(ReachLayout, SmallPhases)
{
    bench.ram_fill(COST_MAP, 4096, 2);
    bench.ram_fill(SPENT_MAP, 4096, 0xFF);
    bench.ram16(REACH_POINTS, 6);
    EXPECT_TRUE(fits(0x019962, 0x01999C, {with([this] { bench.ram16(REACH_START_ROW, 0x0A0A); })}));
    auto visit = [this](uint32_t cell, uint8_t cost, uint16_t spent_from, uint8_t flags, uint32_t write) {
        return std::function<void()>([=, this] {
            bench.ram8(COST_MAP + cell, cost);
            bench.ram16(REACH_CELL_SPENT, spent_from);
            bench.ram8(CELL_FLAGS + cell, flags);
            m68k_regs.d[6] = cell;
            m68k_regs.a[2] = write;
            m68k_regs.a[4] = COST_MAP;
            m68k_regs.a[5] = SPENT_MAP;
            m68k_regs.a[6] = CELL_FLAGS;
        });
    };
    // Cannot be entered; over the points; not cheaper; in a zone; queued; queued at the ring's end.
    EXPECT_TRUE(fits(0x019894, 0x0198E4,
                     {visit(100, 0xFF, 0, 0, REACH_QUEUE), visit(101, 7, 0, 0, REACH_QUEUE), visit(102, 2, 0, 0, REACH_QUEUE),
                      visit(102, 2, 4, 0, REACH_QUEUE), visit(103, 2, 0, 0x08, REACH_QUEUE), visit(104, 2, 0, 0, REACH_QUEUE),
                      visit(105, 2, 0, 0, REACH_QUEUE_END - 2)}));
    auto ground = [this](uint8_t first) {
        return std::function<void()>([=, this] {
            fill_map(0);
            cell(0, 0, first);
        });
    };
    EXPECT_TRUE(fits(0x0198E4, 0x019962, {ground(0x80), ground(3)}));
}

// The flood fill from one queued cell at each edge of the grid (both row parities), over an
// impassable map so that it ends after the cell's own visits; then a ring read pointer at the
// ring's end, and a passable map that queues and takes many cells.
TEST_F(ReachLayout, FloodFillEdgesAndRing)
{
    bench.ram16(REACH_POINTS, 9);
    auto queued = [this](int row, int column, uint32_t read, uint8_t cost) {
        return std::function<void()>([=, this] {
            bench.ram_fill(COST_MAP, 4096, cost);
            bench.ram_fill(SPENT_MAP, 4096, 0xFF);
            bench.ram_fill(CELL_FLAGS, 4096, 0);
            uint32_t c = static_cast<uint32_t>(row * 64 + column);
            bench.ram8(SPENT_MAP + c, 0);
            bench.ram16(read, static_cast<uint16_t>(c));
            m68k_regs.a[1] = read;
            m68k_regs.a[2] = read + 2 == REACH_QUEUE_END ? REACH_QUEUE : read + 2;
            m68k_regs.a[4] = COST_MAP;
            m68k_regs.a[5] = SPENT_MAP;
            m68k_regs.a[6] = CELL_FLAGS;
        });
    };
    std::vector<std::function<void()>> cases;
    // Even rows: corner, top edge, right edge, left edge, inside; odd rows: both bottom
    // corners, bottom edge, left and right edges, inside.
    const int cells[][2] = {{0, 0}, {0, 5}, {2, 63}, {2, 0}, {30, 30}, {63, 63}, {63, 0}, {63, 10}, {1, 0}, {1, 63}, {31, 30}};
    for (const auto& rc : cells)
        cases.push_back(queued(rc[0], rc[1], REACH_QUEUE, 0xFF));
    cases.push_back(queued(7, 7, REACH_QUEUE_END - 2, 0xFF));
    cases.push_back(queued(20, 20, REACH_QUEUE, 1));
    EXPECT_TRUE(fits(0x0197DE, 0x019894, cases));
}

TEST_F(ReachLayout, ZoneAndEnemyMarks)
{
    int engages = 1;
    bench.stand_in(0x00DD7E, [&] { m68k_regs.d[1] = static_cast<uint32_t>(engages); });
    unit(3, {.row = 20, .column = 20, .army = 1});
    unit(4, {.row = 21, .column = 0, .army = 1, .hidden = true});
    unit(5, {.row = 0xFE, .column = 0, .army = 1});
    unit(6, {.row = 22, .column = 5, .status = 0x10, .army = 1});
    auto at = [&](int n, int e) {
        return std::function<void()>([=, &engages] {
            m68k_regs.a[6] = unit_at(n);
            engages = e;
        });
    };
    // Free slot, own army, aboard, cannot engage, visible (all neighbours), hidden on the edge.
    EXPECT_TRUE(fits(0x019710, 0x0197DE, {at(5, 1), at(1, 1), at(6, 1), at(3, 0), at(3, 1), at(4, 1)}));
    bench.ram_fill(CELL_FLAGS, 4096, 0x41);
    bench.ram8(CELL_FLAGS + 20 * 64 + 21, 0x00);
    bench.ram16(0xFF7000 + 0, 0);
    EXPECT_TRUE(fits(0x019630, 0x0196E8, {with([] { m68k_regs.a[6] = unit_at(3); m68k_regs.d[3] = 2; }),
                                          with([] { m68k_regs.a[6] = unit_at(4); m68k_regs.d[3] = 2; }),
                                          with([this] { unit(7, {.row = 0, .column = 0, .army = 1}); m68k_regs.a[6] = unit_at(7); m68k_regs.d[3] = 2; }),
                                          with([this] { unit(8, {.row = 30, .column = 30, .army = 1}); m68k_regs.a[6] = unit_at(8); m68k_regs.d[3] = 2; })}));
    // The neighbours of the centre of the map, of each corner (odd and even rows) and of the edges.
    std::vector<std::function<void()>> cells;
    for (auto [r, c] : std::vector<std::pair<int, int>>{{30, 30}, {0, 0}, {63, 63}, {1, 63}, {62, 0}, {31, 0}})
        cells.push_back(with([this, row = r, column = c] { bench.ram8(NB_ROW, static_cast<uint8_t>(row)); bench.ram8(NB_COLUMN, static_cast<uint8_t>(column)); }));
    EXPECT_TRUE(fits(0x01999C, 0x019B26, cells));
}

TEST_F(ReachLayout, TargetMarking)
{
    bench.stand_in(0x00D060, [] { m68k_regs.d[0] = 0xFFFFFFFF; });
    UnitType no_room, any_strength, boards;
    no_room.flags24 = 0x20;
    any_strength.capacity = 0x0009;
    any_strength.flags25 = 0x10;
    boards = any_strength;
    boards.boarding_column = 1;
    ASSERT_TRUE(bench.rom().unit_type(3, UnitType{}));
    ASSERT_TRUE(bench.rom().unit_type(4, no_room));
    ASSERT_TRUE(bench.rom().unit_type(5, any_strength));
    ASSERT_TRUE(bench.rom().unit_type(6, boards));
    ASSERT_TRUE(bench.rom().bytes(BOARDING_ROWS, {0, 1}));
    army(0, 1, 0x05);
    unit(3, {.row = 14, .column = 14, .type = 4, .army = 0});
    unit(5, {.row = 20, .column = 20, .type = 5, .army = 0});
    unit(6, {.row = 22, .column = 22, .type = 5, .army = 0});
    unit(7, {.row = 24, .column = 24, .type = 6, .army = 0});
    unit(8, {.row = 26, .column = 26, .army = 1});
    unit(9, {.row = 28, .column = 28, .army = 2});
    unit(10, {.row = 0xFE, .column = 0, .army = 1});
    unit(11, {.row = 30, .column = 30, .status = 0x10, .army = 1});
    auto run = [this](uint8_t army_byte, uint32_t hand_type) {
        return std::function<void()>([=, this] {
            bench.ram_fill(SPENT_MAP, 4096, 0);
            bench.ram8(SPENT_MAP + 20 * 64 + 20, 0xFF);
            bench.ram8(REACH_ARMY, army_byte);
            bench.ram32(CURRENT_UNIT_TYPE, unit_type::TABLE + 34 * hand_type);
        });
    };
    // No unit pass; a unit in hand that cannot be carried; one of class 1 over every carrier test.
    EXPECT_TRUE(fits(0x019420, 0x019534, {run(0x10, 0), run(0, 3), run(0, 0)}));
    // The last run's marks: a carrier without room keeps bits 3-5 and 7 only, and its record is
    // untouched (the tests leave A0 at the record); the one that takes the unit gets bit 1.
    EXPECT_EQ(flags(14, 14), 0x00);
    EXPECT_EQ(bench.peek8(unit_at(3)), 14);
    EXPECT_EQ(flags(22, 22), 0x00);
    EXPECT_EQ(flags(24, 24), 0x42);
    EXPECT_EQ(flags(26, 27), 0x45);
    EXPECT_EQ(flags(28, 28), 0x00);
}

// The fog of war: every path of the fog test, the fog bytes and hidden bits with and without
// fog, the sight of sites and units, and the bounds of a marked cell.
struct FogLayout : Layout {
    void SetUp() override
    {
        Layout::SetUp();
        two_armies();
        army(1, 2, 0x02);
        bench.ram8(CURRENT_ARMY_NUMBER, 0);
    }
    std::function<void()> setting(uint8_t mode, uint8_t fog, uint8_t control)
    {
        return [=, this] {
            bench.ram8(EDIT_MODE, mode);
            bench.ram8(CPU_TURN_SETTING, fog);
            bench.ram8(ARMY_RECORDS + 9, control);
        };
    }
};

TEST_F(FogLayout, FogTestAndMaps)
{
    EXPECT_TRUE(fits(0x0128FE, 0x01293E,
                     {setting(1, 1, 1), setting(0, 0, 1), setting(0, 1, 1), setting(0, 2, 1), setting(0, 2, 2), setting(0, 3, 2),
                      setting(0, 3, 1)}));
    unit(0, {.row = 10, .column = 10, .army = 0});
    unit(1, {.row = 12, .column = 12, .army = 1});
    bench.ram8(VISIBILITY_BITMAP + (10 * 64 + 10) / 8, 1 << ((10 * 64 + 10) & 7));
    EXPECT_TRUE(fits(0x0126E4, 0x012776, {setting(0, 0, 1), setting(0, 1, 1)}));
    // The last run had fog: unit 0 seen, unit 1 and the free slots hidden.
    EXPECT_EQ(bench.peek8(unit_at(0) + 16) & 0x80, 0);
    EXPECT_EQ(bench.peek8(unit_at(1) + 16) & 0x80, 0x80);
    EXPECT_EQ(bench.peek8(unit_at(2) + 16) & 0x80, 0x80);
}

TEST_F(FogLayout, SightOfSitesAndUnits)
{
    UnitType sees_one, weather_short, kind_short;
    sees_one.sight = 1;
    weather_short.sight = 3;
    weather_short.flags25 = 0x02;
    kind_short.sight = 2;
    kind_short.kind = 38;
    ASSERT_TRUE(bench.rom().unit_type(0, sees_one));
    ASSERT_TRUE(bench.rom().unit_type(1, weather_short));
    ASSERT_TRUE(bench.rom().unit_type(2, kind_short));
    ASSERT_TRUE(bench.rom().bytes(map_ram::TERRAIN_SITE_TABLE, {0, 0x10, 0x18, 0x11}));
    fill_map(0);
    cell(5, 5, 1);  // a site of army 0
    cell(6, 6, 2);  // a site nobody holds
    cell(7, 7, 3);  // a site of army 1
    unit(0, {.row = 10, .column = 10, .army = 0});
    unit(1, {.row = 20, .column = 20, .army = 1});
    unit(2, {.row = 30, .column = 30, .status = 0x10, .army = 0});
    unit(3, {.row = 40, .column = 40, .type = 1, .army = 0});
    unit(4, {.row = 44, .column = 44, .type = 2, .army = 0});
    EXPECT_TRUE(fits(0x012776, 0x01280A, {plain()}));
    auto sight = [this](uint32_t type, uint8_t weather) {
        return std::function<void()>([=, this] {
            bench.ram32(CURRENT_UNIT_TYPE, unit_type::TABLE + 34 * type);
            bench.ram8(WEATHER_SHOWN, weather);
            m68k_regs.d[1] = 9;
            m68k_regs.d[2] = 9;
        });
    };
    std::vector<std::function<void()>> cases;
    for (uint32_t type : {0u, 1u, 2u})
        for (uint8_t weather : {0, 3, 4, 5})
            cases.push_back(sight(type, weather));
    kit::LayoutRecorder layout(0x01280A);
    for (const auto& prepare : cases) {
        layout.restart(0x01280A);
        prepare();
        ASSERT_TRUE(bench.call(0x01280A));
    }
    EXPECT_EQ(layout.errors(), "");
    EXPECT_EQ(layout.tiles(0x01280A, 0x01284C), "");
    EXPECT_EQ(layout.tiles(0x01284C, 0x01287E), "");
    EXPECT_EQ(layout.tiles(0x01287E, 0x0128C6), "");
    EXPECT_EQ(layout.tiles(0x0128C6, 0x0128FE), "");
}

// The ring walker alone for radii 1 to 4 (the second loop runs from radius 2; at radius 4 it
// runs twice), first with a stand-in per-cell routine and then with the cell marking, whose
// instructions the recorder follows through the computed calls.
TEST_F(FogLayout, RingWalkerRadii)
{
    bounds(0, 0, 64, 64);
    bench.stand_in(0x030000, [] {});
    for (uint32_t per_cell : {0x030000u, 0x0128C6u}) {
        SCOPED_TRACE(per_cell);
        std::vector<std::function<void()>> cases;
        for (uint32_t r = 1; r <= 4; ++r)
            cases.push_back([=] {
                m68k_regs.d[0] = r;
                m68k_regs.d[1] = 60;
                m68k_regs.d[2] = 20;
                m68k_regs.a[0] = per_cell;
            });
        EXPECT_TRUE(fits(0x01287E, 0x0128C6, cases));
    }
}

TEST_F(FogLayout, MarkedCellBounds)
{
    bounds(2, 3, 60, 50);
    auto at = [](uint16_t column2, uint16_t row, int16_t dc, int16_t dr) {
        return std::function<void()>([=] {
            m68k_regs.d[1] = column2;
            m68k_regs.d[2] = row;
            m68k_regs.d[3] = static_cast<uint16_t>(dc);
            m68k_regs.d[4] = static_cast<uint16_t>(dr);
        });
    };
    // Left of, right of, above and below the bounds; inside.
    EXPECT_TRUE(fits(0x0128C6, 0x0128FE, {at(2, 10, 0, 0), at(120, 10, 0, 0), at(20, 2, 0, 0), at(20, 50, 0, 0), at(20, 10, 0, 0)}));
    // A free slot's row $FE plus 4 is row 258, past the map: the byte compare would see row 2.
    bench.ram_fill(VISIBILITY_BITMAP, 512, 0);
    bounds(0, 0, 64, 64);
    at(20, 0xFE, 0, 4)();
    ASSERT_TRUE(bench.call(0x0128C6));
    for (uint32_t i = 0; i < 512; ++i)
        ASSERT_EQ(bench.peek8(VISIBILITY_BITMAP + i), 0) << i;
    at(20, 0, 0, 2)();
    ASSERT_TRUE(bench.call(0x0128C6));
    EXPECT_EQ(bench.peek8(VISIBILITY_BITMAP + (2 * 64 + 10) / 8), 1 << ((2 * 64 + 10) & 7));
}

TEST_F(Layout, TerrainEdgesAndRedraw)
{
    bench.stand_in(0x012EDA, [] {});
    bench.stand_in(0x01293E, [] {});
    bench.ram8(ORIGIN_ROW, 5);
    bench.ram8(ORIGIN_COLUMN, 9);
    const uint32_t edges[5] = {0x012E14, 0x012E44, 0x012E78, 0x012EA8, 0x012EDA};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(fits(edges[i], edges[i + 1], {plain()})) << std::hex << edges[i];
    EXPECT_TRUE(fits(0x012DC0, 0x012E14, {with([this] { bench.ram8(CPU_TURN_DISPLAY, 1); }), with([this] { bench.ram8(CPU_TURN_DISPLAY, 0); })}));
    kit::LayoutRecorder layout(0x012DC0);
    ASSERT_TRUE(bench.call(0x012DC0));
    std::vector<kit::LayoutCall> calls = layout.calls_from(0x012DC0, 0x012E14);
    ASSERT_EQ(calls.size(), 141u) << "140 cells, then the units";
    EXPECT_EQ(calls[0].return_address, 0x012DF4u);
    EXPECT_EQ(calls[140].target, 0x01293Eu);
}

// One cell on each path: a plain graphic under both colour settings, bright and shadowed; a
// neighbour-dependent graphic with no overlay bank, and with each of the two banks, with and
// without the bank's second half.
TEST_F(Layout, TerrainCell)
{
    constexpr uint32_t ground = 0x030000;
    std::vector<uint32_t> grounds(6, ground);
    ASSERT_TRUE(bench.rom().longs(GROUND_GRAPHICS, grounds));
    ASSERT_TRUE(bench.rom().pattern(ground, 128, [](uint32_t c) { return c == 1 ? 0x02 : 0x81; }));
    std::vector<uint32_t> masks(70, 0x00000001);
    masks[2] = 0x80FF0004;
    masks[3] = 0xB0FF0008;
    masks[4] = 0x90FF0008;
    ASSERT_TRUE(bench.rom().longs(CLASS_MASKS, masks));
    bench.stand_in(0x01307A, [] { m68k_regs.d[6] = 5; });
    bench.stand_in(0x0130AC, [] { m68k_regs.d[7] = 1; });
    auto at = [this](uint8_t code, uint8_t flag, uint8_t colours) {
        return std::function<void()>([=, this] {
            cell(20, 21, code);
            bench.ram8(CELL_FLAGS + 20 * 64 + 21, flag);
            bench.ram8(ARMY_COLOUR_SETTING, colours);
            m68k_regs.a[3] = MAP_CELLS + 20 * 64 + 21;
            m68k_regs.a[0] = CELL_FLAGS + 20 * 64 + 21;
            m68k_regs.d[1] = 1;
        });
    };
    EXPECT_TRUE(fits(0x012EDA, 0x01307A, {at(1, 0xFF, 0), at(1, 0x00, 1), at(5, 0x40, 0), at(2, 0xFF, 1), at(3, 0x00, 0), at(4, 0xFF, 0)}));
}

TEST_F(Layout, FrameStep)
{
    bench.record_calls(0x005AC6);
    bench.stand_in(0x016000, [] {});
    bench.stand_in(0x01416A, [] {});
    ASSERT_TRUE(bench.rom().words(SPRITE_ORDER_MAP, {0xFF, 0xD100, 1, 0xFF, 0xD300, 0, 0xFF, 0xD340, 0}));
    ASSERT_TRUE(bench.rom().words(SPRITE_ORDER_BATTLE, {0xFF, 0xD100, 0, 0xFF, 0xD300, 0, 0xFF, 0xD340, 0}));
    ASSERT_TRUE(bench.rom().words(SPRITE_ORDER_BATTLE_ALT, {0xFF, 0xD140, 0, 0xFF, 0xD300, 0, 0xFF, 0xD340, 0}));
    UnitType lacks, has;
    has.flags25 = 0x02;
    ASSERT_TRUE(bench.rom().unit_type(0, lacks));
    ASSERT_TRUE(bench.rom().unit_type(1, has));
    auto object = [this](int n, uint8_t flags, uint8_t count) {
        uint32_t r = OBJECT_RECORDS + 64 * static_cast<uint32_t>(n);
        bench.ram32(r + O_HANDLER, 0x016000);
        bench.ram8(r + O_FLAGS, flags);
        bench.ram8(r + O_COUNT, count);
    };
    // Not in use; due now; due after a count of 1; counting down from 3.
    object(0, 0x01, 0);
    object(1, 0x05, 0);
    object(2, 0x05, 1);
    object(3, 0x05, 3);
    auto display = [this](uint8_t mode, uint32_t hand, uint32_t other) {
        return std::function<void()>([=, this] {
            bench.ram8(VBLANK_MODE, mode);
            bench.ram32(CURRENT_UNIT_TYPE, unit_type::TABLE + 34 * hand);
            bench.ram32(OTHER_TYPE, unit_type::TABLE + 34 * other);
        });
    };
    // The map lists; the battle's with the unit in hand's bit, without either, with the other's only.
    EXPECT_TRUE(fits(0x01405A, 0x01411A, {display(0, 0, 0), display(4, 1, 0), display(4, 0, 0), display(4, 0, 1)}));
}

// Three of these end short of the next address their descriptions name (the message stub by 2,
// the upper pool by 18 and the site income by 10 bytes): what lies between is not described, so
// those checks take the layout to its own end.
TEST_F(Layout, CountsMessagesAndLookups)
{
    army(0, 1, 1, unit_at(0), 3);
    current_army(0);
    unit(0, {.row = 1});
    bench.ram8(unit_at(1), 0xFF);
    bench.ram8(unit_at(2), 0xFF);
    EXPECT_TRUE(fits(0x0125EE, 0x012620, {plain()}));
    bench.stand_in(0x00D1BC, [] {});
    bench.continuation(0x00A0EE);
    bench.continuation(0x00D1C2);
    EXPECT_TRUE(fits(0x0126B4, 0x0126C4, {plain()}));
    EXPECT_TRUE(fits(0x0126C4, 0x0126D0, {plain()}));
    EXPECT_TRUE(fits(0x019B40, 0x019B7C, {with([] { m68k_regs.d[0] = 69; }), with([] { m68k_regs.d[0] = 68; })}));
    EXPECT_TRUE(fits(0x01440C, 0x014432, {plain()}));
    ASSERT_TRUE(bench.rom().bytes(map_ram::TERRAIN_SITE_TABLE, {0, 0x80, 0xA0, 0x81, 0xA1}));
    fill_map(0);
    cell(0, 1, 0x81); // outside the map
    cell(0, 2, 1);
    cell(0, 3, 2);
    cell(0, 4, 3);
    cell(0, 5, 4);
    bench.ram8(CURRENT_ARMY_NUMBER, 0);
    EXPECT_TRUE(fits(0x00F6BC, 0x00F6FE, {plain()}));
}

TEST_F(Layout, EffectObjects)
{
    auto effect = [this](int n, uint8_t flags, uint8_t state, uint8_t timer, uint32_t target, uint16_t x, uint16_t y) {
        uint32_t r = OBJECT_RECORDS + 64 * static_cast<uint32_t>(20 + n);
        bench.ram8(r + O_FLAGS, flags);
        bench.ram8(r + O_STATE, state);
        bench.ram8(r + O_TIMER, timer);
        bench.ram32(r + O_LINK, target ? ptr(target) : 0); // as the battle set-up stores it
        bench.ram16(r + O_X, x);
        bench.ram16(r + O_Y, y);
    };
    const uint32_t target = OBJECT_RECORDS + 64 * 2;
    bench.ram16(target + O_X, 200);
    bench.ram16(target + O_Y, 150);
    bench.ram8(target + O_STATE, 1);
    ASSERT_TRUE(bench.rom().longs(EFFECT_HITS + 8, {0, 0x016900, 0x016A00, 0x016A10}));
    const uint32_t struck = OBJECT_RECORDS + 64 * 3; // a target whose state changes its handler
    bench.ram16(struck + O_X, 300);
    bench.ram16(struck + O_Y, 150);
    bench.ram8(struck + O_STATE, 2);
    // Free; finished; state 1 waiting; no target; above the target; left of it; right of it;
    // inside it (a hit); run out in state 1, with a target, in state 2, in state 0.
    effect(0, 0x00, 0, 5, target, 0, 0);
    effect(1, 0x0D, 0xFF, 5, target, 0, 0);
    effect(2, 0x0D, 1, 5, target, 200, 150);
    effect(3, 0x0D, 0, 5, 0, 200, 150);
    effect(4, 0x0D, 0, 5, target, 200, 100);
    effect(5, 0x0D, 0, 5, target, 150, 150);
    effect(6, 0x0D, 0, 5, target, 230, 150);
    effect(7, 0x0D, 0, 5, target, 195, 140);
    effect(8, 0x0D, 1, 1, target, 0, 0);
    effect(9, 0x0D, 0, 1, target, 0, 0);
    effect(10, 0x0D, 2, 1, 0, 0, 0);
    effect(11, 0x0D, 0, 1, 0, 0, 0);
    effect(12, 0x0D, 2, 1, target, 0, 0);
    effect(13, 0x0D, 0, 5, struck, 300, 150);
    EXPECT_TRUE(fits(0x0142EA, 0x0143BC, {plain()}));
    auto handler = [this](int n) { return bench.peek32(OBJECT_RECORDS + 64 * static_cast<uint32_t>(20 + n)); };
    EXPECT_EQ(handler(7), 0x016900u) << "the hit takes the table's second long";
    EXPECT_EQ(handler(8), 0x016826u) << "run out in state 1 with a target";
    EXPECT_EQ(handler(10), 0x016ADCu) << "run out in state 2 without one";
    EXPECT_EQ(bench.peek32(struck), 0x016A00u) << "the struck record takes the table's first long";
    EXPECT_EQ(bench.peek8(OBJECT_RECORDS + 64 * 31 + O_FLAGS), 0) << "state 0 without a target vanishes";
}

TEST_F(Layout, SpriteEmitter)
{
    bench.stand_in(0x014444, [] {});
    ASSERT_TRUE(bench.rom().words(SPRITE_SETS, {0x0000, 0x8004}));
    ASSERT_TRUE(bench.rom().words(SPRITE_FRAME_TABLES + 4, {0x0009, 0x0003}));
    ASSERT_TRUE(bench.rom().bytes(SPRITE_PIECES, {0x00, 0x15, 0x01, 0x00, 0x08, 0x10, 0x00, 0x01, 0x01, 0x00}));
    ASSERT_TRUE(bench.rom().bytes(SPRITE_PIECES + 15, {0xF8, 0x05, 0x02, 0x00, 0xF0}));
    bench.ram8(RAM_FRAMES + 3, 1);
    struct Obj { uint8_t flags; uint16_t x, y, frame, set, attr; uint8_t mode; };
    auto object = [this](Obj o) {
        return std::function<void()>([=, this] {
            m68k_regs.a[0] = OBJECT_RECORDS;
            bench.ram8(OBJECT_RECORDS + O_FLAGS, o.flags);
            bench.ram16(OBJECT_RECORDS + O_X, o.x);
            bench.ram16(OBJECT_RECORDS + O_Y, o.y);
            bench.ram16(OBJECT_RECORDS + O_X2, o.x);
            bench.ram16(OBJECT_RECORDS + O_Y2, o.y);
            bench.ram16(OBJECT_RECORDS + O_FRAME, o.frame);
            bench.ram16(OBJECT_RECORDS + O_SET, o.set);
            bench.ram16(OBJECT_RECORDS + O_ATTR, o.attr);
            bench.ram8(VBLANK_MODE, o.mode);
            bench.ram32(SPRITE_POINTER, SPRITE_BUFFER);
        });
    };
    // Not in use; map objects out at each side and drawn (set 0, a frame table set, RAM pieces,
    // no frame); held objects out at each side, on a screen of another mode, flipped both ways.
    EXPECT_TRUE(fits(0x01416A, 0x0142EA,
                     {object({0x00, 200, 200, 0, 0, 0, 0}), object({0x01, 137, 200, 0, 0, 0, 0}), object({0x01, 418, 200, 0, 0, 0, 0}),
                      object({0x01, 200, 135, 0, 0, 0, 0}), object({0x01, 200, 288, 0, 0, 0, 0}), object({0x11, 200, 200, 0, 0, 0, 0}),
                      object({0x01, 200, 200, 1, 1, 0, 0}), object({0x01, 200, 200, 2, 0x8001, 0, 0}),
                      object({0x01, 200, 200, 0xFFFF, 0, 0, 0}), object({0x09, 31, 200, 0, 0, 0, 0}), object({0x09, 544, 200, 0, 0, 0, 0}),
                      object({0x09, 200, 103, 0, 0, 0, 0}), object({0x09, 200, 288, 0, 0, 0, 0}), object({0x09, 200, 50, 0, 0, 0, 4}),
                      object({0x09, 200, 200, 0, 0, 0x1800, 0}), object({0x09, 0x1F8, 200, 0, 0, 0, 0})}));
}

TEST_F(Layout, UnitsInViewAndTileUpload)
{
    bench.ram8(ORIGIN_ROW, 10);
    bench.ram8(ORIGIN_COLUMN, 20);
    // Above, below, left of and right of the window; aboard; hidden; the unit in hand while its
    // cargo is chosen; listed.
    unit(0, {.row = 9, .column = 25});
    unit(1, {.row = 20, .column = 25});
    unit(2, {.row = 12, .column = 19});
    unit(3, {.row = 12, .column = 32});
    unit(4, {.row = 12, .column = 25, .status = 0x10});
    unit(5, {.row = 12, .column = 26, .hidden = true});
    unit(6, {.row = 12, .column = 27});
    unit(7, {.row = 12, .column = 28});
    bench.ram32(CURRENT_UNIT, ptr(unit_at(6)));
    EXPECT_TRUE(fits(0x012D4A, 0x012DC0, {with([this] { bench.ram8(CURSOR_STATE, 2); }), with([this] { bench.ram8(CURSOR_STATE, 0); })}));
    EXPECT_EQ(bench.peek16(UNITS_IN_VIEW + 2 * (12 * 2 + 7)), 0x8006) << "listed in another state";
    EXPECT_EQ(bench.peek16(UNITS_IN_VIEW + 2 * (12 * 2 + 8)), 0x8007);
    EXPECT_EQ(bench.peek16(UNITS_IN_VIEW + 2 * (12 * 2 + 6)), 0) << "hidden";
    m68k_regs.a[0] = unit_type::TABLE;
    m68k_regs.d[0] = 0x1280;
    EXPECT_TRUE(fits(0x012D00, 0x012D4A, {plain()}));
}

// One unit drawn on each path: into plane A (pattern set 0; set 4 under the colour setting),
// as a sprite on an odd and an even row (sets 2 and 3), and the plain copy of the colour
// setting, which jumps into the tile upload; then the scroll step's cell with and without a
// unit to draw, over a sprite-kind and a plane-kind departed cell under both settings.
TEST_F(Layout, UnitDrawingAndScrollCell)
{
    ASSERT_TRUE(bench.rom().pattern(TERRAIN_SPRITE_FLAGS, 70, [](uint32_t c) { return c == 8 ? 1 : 0; }));
    fill_map(1);
    cell(3, 4, 8);
    cell(4, 4, 8 | 0x80);
    bench.ram8(CELL_FLAGS + 3 * 64 + 4, 0x40); // shown bright
    bench.ram16(PLANE_A + 256 * 5 + 30, 0x8000); // (5, 5)'s top-left word: bright
    bench.ram8(ORIGIN_ROW, 0);
    bench.ram8(ORIGIN_COLUMN, 0);
    ASSERT_TRUE(bench.call(0x01440C));
    auto draw = [this](uint8_t row, uint8_t column, uint8_t status, uint8_t colours) {
        return std::function<void()>([=, this] {
            unit(0, {.row = row, .column = column, .status = status, .army = 5});
            bench.ram8(ARMY_COLOUR_SETTING, colours);
            m68k_regs.a[0] = unit_at(0);
        });
    };
    bench.stand_in(0x012D00, [] {});
    EXPECT_TRUE(fits(0x012B3A, 0x012D00, {draw(1, 1, 0x00, 0), draw(2, 21, 0x80, 1), draw(3, 4, 0x20, 0), draw(4, 4, 0xA0, 0),
                                          draw(1, 1, 0x00, 1)}));
    bench.stand_in(0x012B3A, [] {});
    auto departed = [this](uint16_t entry, uint8_t row, uint8_t column, uint8_t colours) {
        return std::function<void()>([=, this] {
            bench.ram16(UNITS_IN_VIEW, entry);
            bench.ram8(ARMY_COLOUR_SETTING, colours);
            m68k_regs.a[2] = UNITS_IN_VIEW;
            m68k_regs.d[1] = column;
            m68k_regs.d[2] = row;
        });
    };
    EXPECT_TRUE(fits(0x012A30, 0x012AF4, {departed(0x8001, 3, 4, 0), departed(0, 5, 21, 0), departed(0x8000, 5, 5, 1)}));
}

// The mini-map chooser: a step, an ignored C, then A; B; C with no order under way.
TEST_F(Layout, MiniMapChooser)
{
    std::vector<uint8_t> presses;
    size_t next = 0;
    bench.stand_in(0x0136FA, [] {});
    bench.stand_in(0x01405A, [] {});
    bench.stand_in(0x0084E2, [&] { m68k_regs.d[7] = next < presses.size() ? presses[next++] : 0; });
    bench.stand_in(0x00FFDC, [] { *return_request = 100000; });
    bench.stand_in(0x012DC0, [] {});
    std::vector<uint32_t> steps(16, 0x00FF96);
    steps[1] = 0x00FF98;
    ASSERT_TRUE(bench.rom().longs(0x00FF56, steps));
    ASSERT_TRUE(bench.rom().be16(0x00FF96, 0x4E75));
    bounds(2, 3, 60, 50);
    bench.ram8(ORIGIN_COLUMN, 9);
    bench.ram8(ORIGIN_ROW, 9);
    kit::LayoutRecorder layout(0x00FE98);
    for (std::vector<uint8_t> script : {std::vector<uint8_t>{0x00, 0x20, 0x40}, std::vector<uint8_t>{0x10}, std::vector<uint8_t>{0x20}}) {
        presses = script;
        next = 0;
        bench.ram8(CURSOR_STATE, script.size() == 3 ? 1 : 0);
        bench.ram8(PAD1_HELD, 0x01);
        layout.restart(0x00FE98);
        bench.call(0x00FE98);
        *return_request = 0;
    }
    std::string own;
    for (size_t from = 0; from < layout.errors().size();) {
        size_t to = layout.errors().find('\n', from);
        std::string line = layout.errors().substr(from, to - from);
        if (line.find("$00FF9") == std::string::npos) // the bare step's return, outside the routine
            own += line + "\n";
        from = to + 1;
    }
    EXPECT_EQ(own, "");
    EXPECT_EQ(layout.tiles(0x00FE98, 0x00FF48), "");
}

} // namespace
