// The end of a day and the end of a map.
#include "game/map_loop/map_loop_test_support.h"
#include "game/map_view/map_view_routines.h"

namespace {

using namespace map_test;

constexpr uint32_t NOTICE = 0x00B730;
constexpr uint32_t REMOVE_UNIT = 0x00E81C;
constexpr uint32_t SIDE_SITES = 0x00F6BC;
constexpr uint32_t MOVE_COST_ROWS = 0x0238FA;
constexpr uint32_t LOSS_FLAGS = 0x019BC4;

struct EndOfDay : MapBench {
    std::vector<uint32_t> removed;   // $FFCD0C at each removal
    bool real_income = false;        // the real site walk on sites of the map
    void SetUp() override
    {
        MapBench::SetUp();
        month_tables();
        all_units_free();
        date(41, 6, 10);
        bench.ram8(DAYS_LEFT, 30);
        // The day's weather tables: row 1 of each, by month; the next kind is 4 x kind + class.
        ASSERT_TRUE(bench.rom().pattern(WEATHER_ODDS_ROWS, 60, [](uint32_t i) { return i / 12 == 1 ? 50 : 0; }));
        ASSERT_TRUE(bench.rom().pattern(SEASON_ROWS, 60, [](uint32_t i) { return 0x40 + i; }));
        ASSERT_TRUE(bench.rom().pattern(WEATHER_NEXT_KIND, 23, [](uint32_t i) { return i & 3; }));
        bench.ram8(WEATHER_ROW, 1);
        bench.stand_in(REMOVE_UNIT, [this] {
            uint32_t u = m68k_read32(CURRENT_UNIT) & 0xFFFFFF;
            removed.push_back(u);
            m68k_write8(u, 0xFF);
            m68k_regs.a[6] = 0x12345678;
        });
        // Stand-ins stay: the unit removal redraws the panels and goes on at the map view, and the
        // notice is a screen; the income is a given sum per army so that the pay-out is checked
        // apart from the site walk (the income's own tests walk the sites).
        // Income: 100 x (army number + 1).
        if (!real_income)
            bench.stand_in(SIDE_SITES, [] { m68k_regs.d[0] = 100u * (m68k_read8(CURRENT_ARMY_NUMBER) + 1u); });
        bench.record_calls(NOTICE);
        bench.continuation(0x008D20);
    }
};

TEST_F(EndOfDay, ADayCountsDownRecoversSitesAndPaysEveryArmy)
{
    bench.ram8(COUNTDOWN, 3);
    const uint8_t sites[] = {95, 99, 100, 200, 0, 89, 90, 255};
    const uint8_t after[] = {100, 100, 100, 200, 10, 99, 100, 255};
    for (unsigned i = 0; i < 8; ++i)
        bench.ram8(SITE_VALUES + i * 31, sites[i]);
    for (unsigned n = 0; n < 8; ++n)
        army(n, n == 5 ? army::CONTROL_OUT : army::CONTROL_COMPUTER, 0, 0xFF, 0xFF, 1000 * n);
    bench.ram32(army_record(7) + army::FUNDS, 0xFFFFFF00); // wraps without a check
    ASSERT_TRUE(bench.call(0x008D5E));
    EXPECT_EQ(bench.peek8(DAYS_LEFT), 29);
    EXPECT_EQ(bench.peek8(COUNTDOWN), 2);
    for (unsigned i = 0; i < 8; ++i)
        EXPECT_EQ(bench.peek8(SITE_VALUES + i * 31), after[i]) << "site value " << int(sites[i]);
    EXPECT_EQ(bench.peek8(DATE_DAY), 11);
    for (unsigned n = 0; n < 7; ++n)
        EXPECT_EQ(bench.peek32(army_record(n)), 1000 * n + 100 * (n + 1)) << "army " << n;
    EXPECT_EQ(bench.peek32(army_record(7)), 0xFFFFFF00u + 800u);
    EXPECT_EQ(bench.peek8(CURRENT_ARMY_NUMBER), 8);
    EXPECT_EQ(bench.peek32(CURRENT_UNIT) & 0xFFFFFF, unit_record(255));
    EXPECT_EQ(bench.calls(NOTICE), 0);
    EXPECT_TRUE(bench.continued().empty());
}

TEST_F(EndOfDay, CountdownAtZeroStaysAndDaysLeftZeroWraps)
{
    bench.ram8(COUNTDOWN, 0);
    bench.ram8(DAYS_LEFT, 0);
    ASSERT_TRUE(bench.call(0x008D5E));
    EXPECT_EQ(bench.peek8(COUNTDOWN), 0);
    EXPECT_EQ(bench.peek8(DAYS_LEFT), 255);
    EXPECT_EQ(bench.peek8(DATE_DAY), 11) << "the day went on";
}

TEST_F(EndOfDay, TheLastDayEndsTheMapAtTheLoopsStackLevel)
{
    bench.ram8(DAYS_LEFT, 1);
    bench.ram8(TIMEOUT_OUTCOME, 17);
    bench.ram8(COUNTDOWN, 3);
    bench.ram8(SITE_VALUES, 50);
    uint32_t level = m68k_regs.a[7];
    bench.ram32(MAP_LOOP_STACK, level);
    m68k_regs.a[7] -= 0x40; // the turn's call chain below the loop's level
    uint32_t notice_d0 = 0, notice_a7 = 0;
    // stand-in: the notice is a screen; the case notes its arguments
    bench.stand_in(NOTICE, [&] {
        notice_d0 = m68k_regs.d[0];
        notice_a7 = m68k_regs.a[7];
    });
    bench.call(0x008D5E);
    EXPECT_EQ(notice_d0, 2u);
    EXPECT_EQ(notice_a7, level - 4) << "the notice is called from the loop's level";
    ASSERT_EQ(bench.continued().size(), 1u);
    EXPECT_EQ(bench.continued()[0], "continued at $008D20");
    EXPECT_EQ(m68k_regs.d[0] & 0xFF, 17u);
    EXPECT_EQ(m68k_regs.a[7], level);
    EXPECT_EQ(bench.peek8(DAYS_LEFT), 0);
    EXPECT_EQ(bench.peek8(COUNTDOWN), 3) << "nothing else of the day runs";
    EXPECT_EQ(bench.peek8(SITE_VALUES), 50);
    EXPECT_EQ(bench.peek8(DATE_DAY), 10);
}

TEST_F(EndOfDay, TheWeatherDrawUsesTheNewMonthsRow)
{
    date(41, 6, 30); // the day change starts July
    bench.ram16(RANDOM_LOW, 0);
    ASSERT_TRUE(bench.call(0x008D5E));
    EXPECT_EQ(bench.peek8(DATE_MONTH), 7);
    EXPECT_EQ(bench.peek8(SEASON), 0x40 + 12 + 6) << "row 1, July";
}

// A fresh bench for one day of 3 March with no units, days to spare and no income.
void quiet_day(GuestBench& fresh)
{
    ASSERT_TRUE(fresh.rom().bytes(MONTH_LENGTHS, {0, 32, 29, 32, 31, 32, 31, 32, 32, 31, 32, 31}));
    for (unsigned i = 0; i < UNIT_COUNT; ++i)
        fresh.ram8(unit_record(i), 0xFF);
    // stand-in: the income is counted; its own tests walk the sites
    fresh.record_calls(SIDE_SITES);
    fresh.ram8(DAYS_LEFT, 5);
    fresh.ram8(DATE_MONTH, 3);
    fresh.ram8(DATE_DAY, 1);
}

// The class of the draw by the threshold p and the random word (r = word mod 200).
TEST_F(EndOfDay, WeatherClassFromThresholdAndRandomWord)
{
    struct Case {
        uint8_t p;
        uint16_t word;
        uint8_t cls;
    } cases[] = {
        {50, 49, 0},  {50, 50, 1},   {50, 99, 1},   {50, 100, 2}, {50, 149, 2}, {50, 150, 3},
        {50, 199, 3}, {50, 200, 0},  {50, 65535, 2}, // 65535 mod 200 = 135
        {0, 0, 2},    {0, 99, 2},    {0, 100, 3},   {100, 99, 0}, {100, 100, 1}, {100, 199, 1},
        {120, 119, 0}, {120, 199, 1}, {250, 199, 0}, {30, 59, 1},  {30, 60, 2},  {30, 129, 2}, {30, 130, 3},
    };
    for (const Case& c : cases) {
        GuestBench fresh;
        ASSERT_TRUE(fresh.use({register_system_routines, register_map_loop_routines}));
        ASSERT_TRUE(fresh.rom().pattern(WEATHER_ODDS_ROWS, 12, [&](uint32_t) { return c.p; }));
        // Kind 2 goes to 4 x 2 + class + 10.
        ASSERT_TRUE(fresh.rom().pattern(WEATHER_NEXT_KIND, 23, [](uint32_t i) { return i + 10; }));
        quiet_day(fresh);
        fresh.ram8(WEATHER_KIND, 2);
        fresh.ram8(GROUND_COUNTER, 0);
        fresh.ram16(RANDOM_LOW, c.word);
        ASSERT_TRUE(fresh.call(0x008D5E));
        EXPECT_EQ(fresh.peek8(WEATHER_KIND), 4 * 2 + c.cls + 10) << "p " << int(c.p) << " word " << c.word;
    }
}

TEST_F(EndOfDay, GroundCounterFollowsTheNewKindWithinZeroToTwelve)
{
    struct Case {
        uint8_t counter, kind, after;
    } cases[] = {
        {0, 0, 0}, {5, 0, 4}, {5, 1, 5}, {5, 3, 7}, {12, 3, 12}, {11, 3, 12}, {10, 2, 11}, {0, 1, 0}, {1, 0, 0},
        {6, 9, 12},
    };
    for (const Case& c : cases) {
        GuestBench fresh;
        ASSERT_TRUE(fresh.use({register_system_routines, register_map_loop_routines}));
        ASSERT_TRUE(fresh.rom().pattern(WEATHER_NEXT_KIND, 4, [&](uint32_t) { return c.kind; }));
        quiet_day(fresh);
        fresh.ram8(GROUND_COUNTER, c.counter);
        fresh.ram8(WEATHER_SETTING, 1);
        ASSERT_TRUE(fresh.call(0x008D5E));
        EXPECT_EQ(fresh.peek8(GROUND_COUNTER), c.after) << int(c.counter) << " kind " << int(c.kind);
        EXPECT_EQ(fresh.peek8(WEATHER_KIND), c.kind);
    }
}

TEST_F(EndOfDay, StrandedUnitsAreLostWhereTheirClassCannotEnter)
{
    // Type 0: movement class 2. Its cost row: kind 5 cannot be entered, kind 6 costs 3.
    ASSERT_TRUE(bench.rom().be8(unit_type_record(0) + unit_type::MOVE_CLASS, 2));
    ASSERT_TRUE(bench.rom().be8(MOVE_COST_ROWS + 120 + 5, 0xFF));
    ASSERT_TRUE(bench.rom().be8(MOVE_COST_ROWS + 120 + 6, 3));
    ASSERT_TRUE(bench.rom().be8(LOSS_FLAGS + 7, 1)); // second byte 7 loses a unit; 8 does not
    // The real terrain look-up: codes 10-12 of (movement kind, second byte) (5, 7), (5, 8) and
    // (6, 7) in every ground condition.
    ASSERT_TRUE(bench.use({register_system_routines, register_map_view_routines, register_map_loop_routines}));
    const uint8_t pairs[3][2] = {{5, 7}, {5, 8}, {6, 7}};
    for (unsigned k = 0; k < 3; ++k)
        ASSERT_TRUE(bench.rom().pattern(TERRAIN_PAIRS + 12 * (10 + k), 12, [&pairs, k](uint32_t i) { return pairs[k][i & 1]; }));
    bench.ram8(MAP_CELLS + 7 * 64 + 5, 10);
    bench.ram8(MAP_CELLS + 8 * 64 + 5, 11);
    bench.ram8(MAP_CELLS + 7 * 64 + 6, 12);
    bench.ram8(MAP_CELLS + 62 * 64 + 5, 10); // where the free slot's row would point
    unit(3, 7, 5, 0, 0x03, 0);    // cannot enter, loss flag: lost
    unit(4, 8, 5, 0, 0x03, 1);    // cannot enter, no loss flag: survives
    unit(5, 7, 6, 0, 0x03, 2);    // can enter: survives
    unit(6, 7, 5, 0, 0x13, 0);    // aboard: not examined
    unit(7, 0xFE, 5, 0, 0x03, 0); // free slot: not examined
    ASSERT_TRUE(bench.call(0x008D5E));
    EXPECT_EQ(removed, (std::vector<uint32_t>{unit_record(3)}));
    EXPECT_EQ(bench.peek8(unit_record(4)), 8);
    EXPECT_EQ(bench.peek8(unit_record(6)), 7);
}

struct MapEnd : MapBench {
    void SetUp() override
    {
        MapBench::SetUp();
        // stand-ins: the load and the briefing are noted; the map start, the title and the ending do not come back
        note(0x006488, "load", [] { trace_map = m68k_read8(MAP_TO_LOAD); });
        note(0x0020EC, "briefing");
        bench.continuation(0x0085D4);
        bench.continuation(0x005EAA);
        bench.continuation(0x00151E);
    }
    static inline uint8_t trace_map = 0;
};

TEST_F(MapEnd, NextMapEndingOrTitle)
{
    struct Case {
        uint8_t outcome, special;
        bool start_held;
        const char* exit;
        const char* calls;
    } cases[] = {
        {5, 0, false, "continued at $0085D4", "load briefing"},
        {0, 0, false, "continued at $0085D4", "load briefing"},
        {43, 0, false, "continued at $00151E", ""},
        {43, 1, false, "continued at $005EAA", ""},
        {7, 1, false, "continued at $005EAA", ""},
        {7, 1, true, "continued at $0085D4", "load briefing"},
        {43, 1, true, "continued at $00151E", ""},
    };
    for (const Case& c : cases) {
        trace.clear();
        size_t before = bench.continued().size();
        bench.ram8(SPECIAL_MAP, c.special);
        bench.ram8(PAD1_HELD, c.start_held ? 0x80 : 0x7F);
        bench.ram8(CAMPAIGN_START, 1);
        bench.ram8(PRODUCTION_REQUEST, 0);
        bench.ram8(MAP_TO_LOAD, 0xEE);
        m68k_regs.d[0] = 0xABCDEF00u | c.outcome;
        bench.call(0x008D20);
        ASSERT_EQ(bench.continued().size(), before + 1);
        EXPECT_EQ(bench.continued().back(), c.exit) << int(c.outcome) << " special " << int(c.special);
        EXPECT_EQ(joined(), c.calls);
        EXPECT_EQ(bench.peek8(CAMPAIGN_START), 0);
        if (std::string(c.calls).empty()) {
            EXPECT_EQ(bench.peek8(MAP_TO_LOAD), 0xEE);
        } else {
            EXPECT_EQ(trace_map, c.outcome);
            EXPECT_EQ(bench.peek8(PRODUCTION_REQUEST), 1);
        }
        if (std::string(c.exit) == "continued at $00151E") {
            EXPECT_EQ(m68k_regs.d[0], 1u);
        }
    }
}


struct EndOfDayIncome : EndOfDay {
    EndOfDayIncome() { real_income = true; }
    void SetUp() override
    {
        EndOfDay::SetUp();
        ASSERT_TRUE(bench.use({register_system_routines, register_map_view_routines, register_map_loop_routines}));
    }
};

TEST_F(EndOfDayIncome, EachArmyIsPaidTheRecoveredValuesOfItsSites)
{
    // Codes 20 and 21 are army 2's sites of either form, 22 army 3's; their values are the site
    // bytes in map order, raised by the day's recovery before the pay-out.
    ASSERT_TRUE(bench.rom().terrain_site(20, 0x82));
    ASSERT_TRUE(bench.rom().terrain_site(21, 0xA2));
    ASSERT_TRUE(bench.rom().terrain_site(22, 0x83));
    bench.ram8(MAP_CELLS + 0 * 64 + 5, 20); // byte 0
    bench.ram8(MAP_CELLS + 1 * 64 + 0, 21); // byte 1
    bench.ram8(MAP_CELLS + 2 * 64 + 2, 22); // byte 2
    bench.ram8(SITE_VALUES + 0, 95);        // 100 after the recovery
    bench.ram8(SITE_VALUES + 1, 0);         // 10
    bench.ram8(SITE_VALUES + 2, 50);        // 60
    for (unsigned n = 0; n < 8; ++n)
        army(n, army::CONTROL_COMPUTER, 0, 0xFF, 0xFF, 1000);
    ASSERT_TRUE(bench.call(0x008D5E));
    for (unsigned n = 0; n < 8; ++n)
        EXPECT_EQ(bench.peek32(army_record(n)), 1000u + (n == 2 ? 110u : n == 3 ? 60u : 0u)) << "army " << n;
    EXPECT_EQ(bench.peek8(CURRENT_ARMY_NUMBER), 8);
}

} // namespace
