// Construction: the items' prices and cells, the repair of a neighbour, the army site, the
// common endings, the steps that raise a site's value and the computer army's entries.
#include "game/map_screen/map_screen_routines.h"
#include "game/orders/orders_scenarios.h"
#include "game/orders/orders_test_support.h"
#include "game/title/title_routines.h"
#include "game/unit_actions/unit_actions_routines.h"

namespace {

using namespace orders_test;

struct Construction : OrdersBench {
    static constexpr unsigned ROW = 10, COLUMN = 10;
    static constexpr uint32_t VALUE = SITE_VALUES + 3; // the site's value byte
    virtual bool real_site_look_up() const { return false; }
    void SetUp() override
    {
        ASSERT_TRUE(bench.use({register_orders_routines, register_title_routines, register_map_screen_routines,
                               register_unit_actions_routines}));
        // stand-in: the cell's site byte is set by each case (its lookup has its own tests)
        outside(bench, {0x00CA00});
        all_units_free();
        type(T_ENGINEER, unit_type_of(20));
        army(2, 1000, 0, 4);
        current_army(2);
        unit(0, ROW, COLUMN, T_ENGINEER, 0x03, 2, 20);
        in_hand(0);
        bench.ram16(EQUIPMENT_SLOT, 1);
        bench.ram8(unit_record(0) + unit::AMMO + 1, 3);
        // The site look-up as a stand-in gives the one site's value byte; a test of its own runs
        // the real one over a map of sites.
        if (!real_site_look_up())
            bench.stand_in(0x00CA00, [] {
                m68k_regs.a[1] = VALUE;
                m68k_regs.d[1] = m68k_read8(VALUE);
            });
        // stand-ins: the refusal messages, the order menu and the finish lead back into the map loop
        note(0x00D130, "no funds");
        note(0x00D122, "not a ruin");
        note(0x00D114, "no step");
        note(0x00B88C, "order menu");
        note(0x00C6AC, "finish");
        note(0x008FDE, "centre", [this] { EXPECT_EQ(a(0), unit_record(0)); });
    }
    void at_unit_cell(uint8_t code)
    {
        bench.ram8(MAP_CELLS + cell(ROW, COLUMN), code);
        m68k_regs.a[6] = MAP_CELLS + cell(ROW, COLUMN);
        m68k_regs.d[6] = cell(ROW, COLUMN);
    }
    uint32_t funds() const { return bench.peek32(army_record(2) + army::FUNDS); }
    uint8_t code() const { return bench.peek8(MAP_CELLS + cell(ROW, COLUMN)); }
};

TEST_F(Construction, ItemsChargeTheirPriceAndRewriteTheCell)
{
    struct Case {
        uint32_t entry;
        uint32_t price;
        uint8_t code_after;
    };
    for (Case c : {Case{0x00BCC8, 400, 46}, Case{0x00BCE8, 100, 1}, Case{0x00BD52, 100, 56}, Case{0x00BE5C, 100, 3}})
        for (uint32_t short_by : {0u, 1u}) {
            trace.clear();
            unit(0, ROW, COLUMN, T_ENGINEER, 0x03, 2, 20);
            bench.ram8(unit_record(0) + unit::AMMO + 1, 3);
            bench.ram32(army_record(2) + army::FUNDS, c.price - short_by);
            bench.ram8(CURSOR_STATE, 3);
            at_unit_cell(12);
            ASSERT_TRUE(bench.call(c.entry));
            if (short_by) {
                EXPECT_EQ(joined(), "no funds");
                EXPECT_EQ(funds(), c.price - 1);
                EXPECT_EQ(code(), 12);
                EXPECT_EQ(bench.peek8(unit_record(0) + unit::STATUS), 0x03);
            } else {
                EXPECT_EQ(joined(), "centre finish");
                EXPECT_EQ(funds(), 0u);
                EXPECT_EQ(code(), c.code_after);
                // The common ending: one use of the equipment, acted, 10 supply, the state cleared.
                EXPECT_EQ(bench.peek8(unit_record(0) + unit::AMMO + 1), 2);
                EXPECT_EQ(bench.peek8(unit_record(0) + unit::STATUS), 0x83);
                EXPECT_EQ(bench.peek8(unit_record(0) + unit::SUPPLY), 10);
                EXPECT_EQ(bench.peek8(CURSOR_STATE), 0);
            }
        }
}

TEST_F(Construction, FundsAreComparedUnsigned)
{
    bench.ram32(army_record(2) + army::FUNDS, 0x80000000);
    at_unit_cell(12);
    ASSERT_TRUE(bench.call(0x00BCC8));
    EXPECT_EQ(code(), 46);
    EXPECT_EQ(funds(), 0x80000000u - 400);
}

TEST_F(Construction, EndingLeavesSupplyAtLeastZero)
{
    for (auto [supply, after] : std::vector<std::pair<uint8_t, uint8_t>>{{7, 0}, {25, 15}, {10, 0}}) {
        unit(0, ROW, COLUMN, T_ENGINEER, 0x03, 2, supply);
        bench.ram8(unit_record(0) + unit::AMMO + 1, 0);
        ASSERT_TRUE(bench.call(0x00BEEE));
        EXPECT_EQ(bench.peek8(unit_record(0) + unit::SUPPLY), after);
        EXPECT_EQ(bench.peek8(unit_record(0) + unit::AMMO + 1), 0xFF); // no floor
    }
}

TEST_F(Construction, ArmySiteByTheCodeUnderTheUnit)
{
    current_army(3);
    army(3, 500, 0, 4);
    for (auto [before, after] : std::vector<std::pair<uint8_t, uint8_t>>{{51, 12}, {68, 29}, {52, 21}, {53, 39}, {0, 39}}) {
        bench.ram32(army_record(3) + army::FUNDS, 500);
        bench.ram8(VALUE, 93);
        at_unit_cell(before);
        ASSERT_TRUE(bench.call(0x00BE7C));
        EXPECT_EQ(code(), after) << +before;
        EXPECT_EQ(bench.peek8(VALUE), 50) << +before; // whatever it held
        EXPECT_EQ(bench.peek32(army_record(3) + army::FUNDS), 0u);
    }
}

TEST_F(Construction, CodeSwapBetweenTheListsByCountry)
{
    ASSERT_TRUE(bench.rom().bytes(SWAP_LIST_A, {30, 31, 32, 0xFF}));
    ASSERT_TRUE(bench.rom().bytes(SWAP_LIST_B, {40, 41, 0xFF}));
    struct Case {
        uint8_t country;
        uint8_t before;
        uint8_t after;
    };
    for (Case c : {Case{2, 31, 41}, Case{2, 30, 40}, Case{0, 41, 31}, Case{5, 40, 30}, Case{0, 31, 31}, Case{2, 41, 41}}) {
        bench.ram8(army_record(2) + army::COUNTRY, c.country);
        bench.ram32(army_record(2) + army::FUNDS, 150);
        at_unit_cell(c.before);
        ASSERT_TRUE(bench.call(0x00BD08));
        // A code in neither list stays (mend: the byte before the other list is not written).
        EXPECT_EQ(code(), c.after) << +c.country << " " << +c.before;
        EXPECT_EQ(funds(), 0u);
    }
}

TEST_F(Construction, RepairOfANeighbour)
{
    ASSERT_TRUE(bench.rom().terrain_site(20, 0xD3));
    ASSERT_TRUE(bench.rom().terrain_site(21, 0x53));
    ASSERT_TRUE(bench.rom().be8(REPAIR_CODES + 20, 24));
    ASSERT_TRUE(bench.rom().be8(REPAIR_CODES_ALT + 20, 25));
    struct Case {
        uint8_t code;
        uint8_t country;
        uint32_t funds;
        const char* expect;
        uint8_t after;
    };
    const std::vector<Case> cases = {
        {20, 0, 300, "centre finish", 24},
        {20, 2, 300, "centre finish", 25},
        {20, 0, 299, "no funds", 20},
        {21, 0, 299, "not a ruin", 21}, // the neighbour before the funds
        {21, 0, 5000, "not a ruin", 21},
    };
    for (const Case& c : cases) {
        trace.clear();
        bench.ram8(army_record(2) + army::COUNTRY, c.country);
        bench.ram32(army_record(2) + army::FUNDS, c.funds);
        bench.ram8(MAP_CELLS + cell(9, 11), c.code);
        at_unit_cell(7);
        bench.ram8(VALUE, 11);
        // stand-in: the neighbour choice is a menu the player answers; the case picks
        bench.stand_in(0x00C51A, [] {
            put_d0(1);
            m68k_regs.d[1] = 11;
            m68k_regs.d[2] = 0xFF00 | 9; // only the low byte of the row counts
        });
        ASSERT_TRUE(bench.call(0x00BD72));
        EXPECT_EQ(joined(), c.expect) << +c.code << " " << c.funds;
        EXPECT_EQ(bench.peek8(MAP_CELLS + cell(9, 11)), c.after);
        EXPECT_EQ(code(), 7); // the unit's own cell untouched
        EXPECT_EQ(bench.peek8(VALUE), c.after != c.code ? 50 : 11);
    }
    // A cancelled choice reopens the order menu.
    trace.clear();
    // stand-in: the case cancels the neighbour choice
    bench.stand_in(0x00C51A, [] { put_d0(0); });
    ASSERT_TRUE(bench.call(0x00BD72));
    EXPECT_EQ(joined(), "order menu");
}

TEST_F(Construction, StepListOfTheSite)
{
    struct Case {
        uint32_t funds;
        uint8_t value;
        uint8_t strength;
        int32_t last_tried;
        std::vector<std::pair<uint16_t, uint16_t>> entries;
    };
    const std::vector<Case> cases = {
        {9, 100, 4, -1, {}},
        {10, 100, 4, 2, {{10, 105}}},
        {45, 100, 8, 5, {{10, 105}, {20, 110}, {30, 115}, {40, 120}}},
        {45, 100, 2, 2, {{10, 105}, {20, 110}}},
        {1000, 240, 3, 3, {{10, 245}, {20, 250}}},
        {1000, 246, 3, 2, {{10, 250}}},
        {1000, 250, 3, 1, {}},
        {10, 100, 0, 1, {{10, 105}}},
        {25, 40, 3, 3, {{10, 45}, {20, 50}}},
    };
    for (const Case& c : cases) {
        bench.ram32(army_record(2) + army::FUNDS, c.funds);
        bench.ram8(unit_record(0) + unit::STATUS, c.strength);
        bench.ram8(VALUE, c.value);
        bench.ram16(WORK_LIST, 0x7777);
        m68k_regs.a[0] = MAP_CELLS + cell(ROW, COLUMN);
        ASSERT_TRUE(bench.call(0x00BBDA));
        EXPECT_EQ(static_cast<int32_t>(d(7) & (c.last_tried < 0 ? 0xFFFFFFFF : 0xFFFF)), c.last_tried)
            << c.funds << " " << +c.value << " " << +c.strength;
        EXPECT_EQ(a(1), VALUE);
        if (c.last_tried < 0) {
            EXPECT_EQ(bench.peek16(WORK_LIST), 0x7777); // untouched
            continue;
        }
        ASSERT_EQ(bench.peek16(WORK_LIST), c.entries.size());
        EXPECT_EQ(bench.peek16(WORK_LIST + 2), 4);
        for (size_t i = 0; i < c.entries.size(); ++i) {
            EXPECT_EQ(bench.peek16(WORK_LIST + 4 + 4 * i), c.entries[i].first);
            EXPECT_EQ(bench.peek16(WORK_LIST + 6 + 4 * i), c.entries[i].second);
        }
    }
}

TEST_F(Construction, RaisingTheSiteTwoAtATime)
{
    // Value 40, two steps: 20 funds, 2 experience, the panel shows 42, 44, 46, 48, 50.
    struct Case {
        uint8_t value;
        uint16_t steps;
        uint8_t experience;
        std::vector<int> shown;
        uint8_t after;
        uint8_t experience_after;
    };
    const std::vector<Case> cases = {
        {40, 2, 10, {40, 42, 44, 46, 48, 50}, 50, 12},
        {248, 1, 10, {248, 250}, 250, 11},
        {245, 1, 249, {245, 247, 249, 251}, 250, 250}, // the last step passes 250 by one
    };
    for (const Case& c : cases) {
        trace.clear();
        bench.ram32(army_record(2) + army::FUNDS, 100);
        bench.ram8(VALUE, c.value);
        bench.ram8(unit_record(0) + unit::EXPERIENCE, c.experience);
        std::vector<int> shown;
        // stand-ins: the panel redraw notes the value shown; the experience cap answers as the case says
        bench.stand_in(0x009A52, [&] { shown.push_back(m68k_read8(VALUE)); });
        bench.stand_in(0x00DFF8, [] {
            uint32_t u = m68k_regs.a[2];
            if ((m68k_regs.sr & 1) || m68k_read8(u + unit::EXPERIENCE) >= 250)
                m68k_write8(u + unit::EXPERIENCE, 250);
        });
        m68k_regs.d[0] = c.steps;
        m68k_regs.a[1] = VALUE;
        ASSERT_TRUE(bench.call(0x00BC74));
        EXPECT_EQ(shown, c.shown) << +c.value;
        EXPECT_EQ(bench.peek8(VALUE), c.after);
        EXPECT_EQ(funds(), 100u - 10 * c.steps);
        EXPECT_EQ(bench.peek8(unit_record(0) + unit::EXPERIENCE), c.experience_after);
        EXPECT_EQ(joined(), "centre finish");
    }
}

TEST_F(Construction, ReinforcementMenu)
{
    ASSERT_TRUE(bench.rom().longs(WINDOW_MAPS + 6 * 3 + 2, {0x00051234}));
    ASSERT_TRUE(bench.rom().be16(WINDOW_MAPS + 6 * 3, 0x0B07));
    struct Case {
        uint32_t funds;
        uint8_t value;
        bool chosen;
        const char* expect;
    };
    const std::vector<Case> cases = {
        {9, 40, true, "no funds"},
        {1000, 250, true, "no step"},
        {25, 40, false, "order menu"},
        {25, 40, true, "centre finish"},
    };
    for (const Case& c : cases) {
        trace.clear();
        bench.ram32(army_record(2) + army::FUNDS, c.funds);
        bench.ram8(VALUE, c.value);
        bench.ram8(unit_record(0) + unit::STATUS, 3);
        bench.ram8(unit_record(0) + unit::EXPERIENCE, 0);
        uint32_t tilemap = 0;
        // stand-ins: the case reads which map is unpacked; the menu pick is the case's
        bench.stand_in(0x005C60, [&] { tilemap = m68k_regs.a[0]; });
        bool chosen = c.chosen;
        bench.stand_in(0x007D64, [chosen] {
            put_d0(chosen ? 1 : 0);
            m68k_regs.a[1] = WORK_LIST + 4 + 4; // the second step
        });
        ASSERT_TRUE(bench.call(0x00BB1A));
        EXPECT_EQ(joined(), c.expect) << c.funds;
        if (std::string(c.expect) == "centre finish") {
            EXPECT_EQ(tilemap, 0x00051234u); // window record 3: the list ended at the funds
            EXPECT_EQ(bench.peek16(WINDOW_MAP), 0x0B07);
            EXPECT_EQ(funds(), 5u);
            EXPECT_EQ(bench.peek8(VALUE), 50);
            EXPECT_EQ(bench.peek8(unit_record(0) + unit::EXPERIENCE), 2);
        }
    }
}

TEST_F(Construction, StandingBuildOrder)
{
    struct Case {
        uint32_t funds;
        uint8_t value;
        uint32_t result;
        uint8_t after;
    };
    for (Case c : {Case{9, 40, 2, 40}, Case{1000, 250, 1, 250}, Case{25, 40, 0, 50}, Case{1000, 100, 0, 115}}) {
        bench.ram32(army_record(2) + army::FUNDS, c.funds);
        bench.ram8(VALUE, c.value);
        ASSERT_TRUE(bench.call(0x00BF66));
        EXPECT_EQ(d(0), c.result) << c.funds;
        EXPECT_EQ(bench.peek8(VALUE), c.after) << c.funds;
    }
}

TEST_F(Construction, ComputerArmyConstructionByKind)
{
    ASSERT_TRUE(bench.rom().words(CONSTRUCTION_COSTS, {400, 100, 150, 100, 300, 100, 500, 0}));
    ASSERT_TRUE(bench.rom().longs(CONSTRUCTION_ROUTINES, {0x00C000, 0x00C100, 0x00C200, 0x00C300, 0x00C400, 0x00C500,
                                                          0x00C600, 0x00C700}));
    for (auto [funds, item] : std::vector<std::pair<uint32_t, uint32_t>>{{500, 0x00C600}, {499, 0}}) {
        trace.clear();
        bench.ram32(army_record(2) + army::FUNDS, funds);
        bench.ram16(EQUIPMENT_SLOT, 3);
        // stand-in: the item handler is the case's own
        note(0x00C600, "item", [this] {
            EXPECT_EQ(a(6), MAP_CELLS_SIGN_EXTENDED + cell(ROW, COLUMN));
            EXPECT_EQ(d(5), 500u);
        });
        m68k_regs.d[0] = 6;
        ASSERT_TRUE(bench.call(0x00BF24));
        EXPECT_EQ(joined(), item ? "item" : "");
        if (!item) {
            EXPECT_EQ(d(0), 1u);
        }
        EXPECT_EQ(bench.peek16(EQUIPMENT_SLOT), 0);
    }
}

TEST_F(Construction, StepEntryPrintsCostAndValue)
{
    std::vector<std::pair<uint32_t, uint32_t>> printed;
    // stand-in: the number printer notes what is printed where
    bench.stand_in(0x008338, [&] { printed.push_back({m68k_regs.d[1], m68k_regs.a[1]}); m68k_regs.a[1] += 4; });
    bench.ram16(WORK_LIST + 4, 30);
    bench.ram16(WORK_LIST + 6, 115);
    m68k_regs.a[0] = WORK_LIST + 4;
    m68k_regs.a[1] = 0xFFE240;
    ASSERT_TRUE(bench.call_keeping(0x00BC52, keeping("d1/d3/a1")));
    EXPECT_EQ(printed, (std::vector<std::pair<uint32_t, uint32_t>>{{30, 0xFFE240}, {115, 0xFFE246}}));
}

// The repair with the real site look-up: it walks MapCells from $FFFFA000 and compares whole
// addresses, so the repaired cell's address must come in the same sign-extended form. With one
// site before it in map order, the repaired site's value byte is the second one.
struct ConstructionSites : Construction {
    bool real_site_look_up() const override { return true; }
};

TEST_F(ConstructionSites, RepairSetsTheRepairedSitesOwnValue)
{
    ASSERT_TRUE(bench.rom().terrain_site(20, 0xD3));
    ASSERT_TRUE(bench.rom().terrain_site(21, 0x53));
    ASSERT_TRUE(bench.rom().terrain_site(24, 0xD3));
    ASSERT_TRUE(bench.rom().be8(REPAIR_CODES + 20, 24));
    bench.ram_fill(MAP_CELLS, 4096, 0);
    bench.ram8(MAP_CELLS + cell(2, 5), 21); // the first site in map order
    bench.ram8(MAP_CELLS + cell(9, 11), 20);
    at_unit_cell(7);
    bench.ram8(army_record(2) + army::COUNTRY, 0);
    bench.ram32(army_record(2) + army::FUNDS, 300);
    bench.ram_fill(SITE_VALUES, 4, 11);
    bench.ram8(SPARE_VALUE, 11);
    // stand-in: the neighbour choice is a menu the player answers; the case picks
    bench.stand_in(0x00C51A, [] {
        put_d0(1);
        m68k_regs.d[1] = 11;
        m68k_regs.d[2] = 9;
    });
    ASSERT_TRUE(bench.call(0x00BD72));
    EXPECT_EQ(joined(), "centre finish");
    EXPECT_EQ(bench.peek8(MAP_CELLS + cell(9, 11)), 24);
    EXPECT_EQ(bench.peek8(SITE_VALUES + 1), 50);
    EXPECT_EQ(bench.peek8(SITE_VALUES), 11);
    EXPECT_EQ(bench.peek8(SPARE_VALUE), 11);
}

} // namespace
