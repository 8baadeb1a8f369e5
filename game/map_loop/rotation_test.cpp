// The army rotation, the turn change, the turn screen, the date printing and the fanfare.
#include "game/map_loop/map_loop_test_support.h"

namespace {

using namespace map_test;

constexpr uint32_t END_OF_DAY = 0x008D5E;

struct Rotation : MapBench {
    void SetUp() override
    {
        MapBench::SetUp();
        note(END_OF_DAY, "day", [] { m68k_write8(CURRENT_ARMY_NUMBER, 8); m68k_regs.d[6] = 0x55; });
        // stand-ins: the end of the day, the turn screen, the fog and map redraws, the music, the
        // printers and the button and V-blank waits are frames and screens; the cases check the order and
        // the arguments of the rotation's calls
        note(0x0126D2, "clear");
        note(0x012776, "build");
        note(0x0126E4, "apply");
        note(0x00989A, "list");
        note(0x009F38, "setup");
    }
    void controls(const std::vector<uint8_t>& c)
    {
        for (unsigned n = 0; n < 8; ++n)
            army(n, n < c.size() ? c[n] : 0);
    }
};

TEST_F(Rotation, NextArmyInNumberOrderSkippingArmiesOutOfPlay)
{
    struct Case {
        std::vector<uint8_t> control;
        uint8_t from;
        uint8_t to;
        int days;
    } cases[] = {
        {{1, 2}, 255, 0, 0},                   // from the map start
        {{0, 0, 2}, 255, 2, 0},                // armies 0 and 1 out of play
        {{1, 0, 0, 0, 0, 0, 0, 2}, 7, 0, 1},   // past army 7: the end of the day
        {{0, 0, 0, 1}, 3, 3, 1},               // the only army in play
        {{1, 0, 0x80}, 0, 2, 0},               // $80 is in play
        {{1, 0, 2, 0, 0, 0, 0, 1}, 2, 7, 0},
    };
    for (const Case& c : cases) {
        trace.clear();
        controls(c.control);
        bench.ram8(CURRENT_ARMY_NUMBER, c.from);
        bench.ram32(CURRENT_ARMY, c.from == 255 ? ARMY_BEFORE_FIRST : army_record(c.from));
        ASSERT_TRUE(bench.call(0x008C1A));
        EXPECT_EQ(bench.peek8(CURRENT_ARMY_NUMBER), c.to) << "from " << int(c.from);
        EXPECT_EQ(bench.peek32(CURRENT_ARMY) & 0xFFFFFF, army_record(c.to));
        EXPECT_EQ(count("day"), c.days) << "from " << int(c.from);
        EXPECT_EQ(joined().substr(joined().size() - 17), "clear build apply");
    }
}

TEST_F(Rotation, NoArmyInPlayRunsTheEndOfTheDayAtEveryPass)
{
    controls({});
    int days = 0;
    // stand-in: the end of the day is noted and makes the case's army play
    note(END_OF_DAY, "day", [&] {
        if (++days == 3)
            m68k_write8(army_record(4) + army::CONTROL, 2);
    });
    current_army(6);
    ASSERT_TRUE(bench.call(0x008C1A));
    EXPECT_EQ(days, 3);
    EXPECT_EQ(bench.peek8(CURRENT_ARMY_NUMBER), 4);
}

TEST_F(Rotation, NextArmyQuickNeverEndsTheDay)
{
    controls({1, 0, 0, 0, 0, 0, 0, 2});
    current_army(7);
    ASSERT_TRUE(bench.call(0x008C78));
    EXPECT_EQ(bench.peek8(CURRENT_ARMY_NUMBER), 0);
    EXPECT_EQ(bench.peek32(CURRENT_ARMY) & 0xFFFFFF, army_record(0));
    EXPECT_EQ(joined(), "list setup");
}

TEST_F(Rotation, ComputerTurnDisplayFlag)
{
    struct Case {
        uint8_t control, setting, edit, before, flag;
    } cases[] = {
        {2, 1, 0, 0, 1}, {2, 2, 0, 0, 1}, {2, 0, 0, 1, 0}, {2, 3, 0, 1, 0}, {0x80, 1, 0, 1, 0},
        {1, 1, 0, 1, 0}, {2, 1, 1, 1, 0}, {2, 2, 2, 0, 0}, {0, 2, 0, 1, 0},
    };
    for (const Case& c : cases) {
        army(3, c.control);
        current_army(3);
        bench.ram8(CPU_TURN_SETTING, c.setting);
        bench.ram8(EDIT_MODE, c.edit);
        bench.ram8(CPU_TURN_DISPLAY, c.before);
        ASSERT_TRUE(bench.call_keeping(0x008CB0, {"a6", "", std::nullopt}));
        EXPECT_EQ(bench.peek8(CPU_TURN_DISPLAY), c.flag) << int(c.control) << " setting " << int(c.setting);
        EXPECT_EQ(m68k_regs.a[6], army_record(3));
    }
}

TEST_F(Rotation, TurnChangeOpensTheTurn)
{
    // stand-ins: the music, the turn screen, the centring and the panel are screens noted in order
    note(0x008542, "music");
    note(0x008B1A, "screen");
    note(0x008FB2, "centre", [this] {
        EXPECT_EQ(bench.peek8(ORIGIN_COLUMN), 0x80);
        EXPECT_EQ(bench.peek8(ORIGIN_ROW), 0x80);
    });
    note(0x009A52, "panel");
    army(1, 2);
    current_army(1);
    bench.ram8(CPU_TURN_SETTING, 1);
    bench.ram8(ORIGIN_COLUMN, 3);
    ASSERT_TRUE(bench.call(0x008C5A));
    EXPECT_EQ(joined(), "music screen centre panel");
    EXPECT_EQ(bench.peek8(CPU_TURN_DISPLAY), 1) << "the music continues into the display flag";
}

TEST_F(Rotation, TurnFanfarePlaysAsOftenAsItsSetting)
{
    for (uint8_t setting : {uint8_t(0), uint8_t(1), uint8_t(3)}) {
        trace.clear();
        // stand-ins: the sound request is noted with its code; the V-blank waits are frames
        note(0x008564, "b0", [] { EXPECT_EQ(m68k_regs.d[0] & 0xFF, 0xB0u); });
        note(0x005AC6, "frame");
        bench.ram8(FANFARE_SETTING, setting);
        ASSERT_TRUE(bench.call_keeping(0x00869A, {"d0/d6-d7", "", std::nullopt}));
        EXPECT_EQ(count("b0"), setting);
        EXPECT_EQ(count("frame"), 30 * setting);
        if (setting == 3) {
            EXPECT_EQ(trace[0] + trace[1] + trace[31], "b0frameb0");
        }
    }
}

struct TurnScreen : MapBench {
    std::vector<uint32_t> numbers; // print_number_big's D1
    std::vector<uint32_t> texts;   // print_pstring_big's A0
    void SetUp() override
    {
        MapBench::SetUp();
        month_tables();
        // stand-ins: the screen reset, the printers, the weather lines, the patch's date, the fanfare and the button
        // wait are noted in order with their arguments (the road test runs the turn screen for real)
        note(0x00A138, "reset");
        note(0x00816A, "name", [] {
            EXPECT_EQ(m68k_regs.a[0], army_record(2) + army::NAME);
            EXPECT_EQ(m68k_regs.a[1], 0xFF8318u);
            EXPECT_EQ(m68k_regs.d[7] & 0xFFFF, 7u);
        });
        note(0x010F2E, "weather", [] { EXPECT_EQ(m68k_regs.a[1], 0xFF858Cu); });
        bench.stand_in(0x008166, [this] { texts.push_back(m68k_regs.a[0]); });
        bench.stand_in(0x0083AC, [this] {
            numbers.push_back(m68k_regs.d[1]);
            EXPECT_EQ(m68k_regs.d[3], 1u);
        });
        // The patch's routine: the saved date back from above its return address.
        note(0x101F00, "patch", [] { m68k_write32(DATE, m68k_read32(m68k_regs.a[7] + 4)); });
        note(0x00869A, "fanfare");
        note(0x0084B8, "button");
        army(2, army::CONTROL_PLAYER);
        current_army(2);
    }
};

TEST_F(TurnScreen, ComputerArmiesGetNoScreen)
{
    for (uint8_t control : {uint8_t(0), uint8_t(2), uint8_t(0x80)}) {
        army(2, control);
        bench.ram8(BIG_TEXT_MODE, 0x80);
        ASSERT_TRUE(bench.call(0x008B1A));
        EXPECT_EQ(joined(), "");
        EXPECT_EQ(bench.peek8(BIG_TEXT_MODE), 0);
    }
}

TEST_F(TurnScreen, TodayAndTheMapsLastDate)
{
    struct Row {
        uint8_t days_left;
        uint8_t y, m, d;
        uint8_t last_y, last_m, last_d;
    } rows[] = {
        {1, 41, 6, 10, 41, 6, 10}, {0, 41, 6, 10, 41, 6, 10}, {2, 41, 6, 10, 41, 6, 11},
        {60, 41, 12, 20, 42, 2, 17}, {60, 43, 12, 20, 44, 2, 17}, {70, 43, 12, 31, 44, 3, 9},
    };
    for (const Row& r : rows) {
        trace.clear();
        numbers.clear();
        texts.clear();
        date(r.y, r.m, r.d);
        bench.ram8(CURRENT_ARMY_NUMBER, 2);
        bench.ram8(DAYS_LEFT, r.days_left);
        uint32_t a7 = m68k_regs.a[7];
        ASSERT_TRUE(bench.call(0x008B1A));
        EXPECT_EQ(m68k_regs.a[7], a7);
        EXPECT_EQ(joined(), "reset name weather patch fanfare button");
        ASSERT_EQ(numbers.size(), 6u);
        EXPECT_EQ(numbers, (std::vector<uint32_t>{r.y, r.m, r.d, r.last_y, r.last_m, r.last_d})) << int(r.days_left);
        EXPECT_EQ(texts, (std::vector<uint32_t>{0x0EF1EB, 0x0EF080, 0x0EF080, 0x0EF1E7, 0x0EF080, 0x0EF080}));
        EXPECT_EQ(bench.peek8(DATE_YEAR), r.y);
        EXPECT_EQ(bench.peek8(DATE_MONTH), r.m);
        EXPECT_EQ(bench.peek8(DATE_DAY), r.d);
        EXPECT_EQ(bench.peek8(CURRENT_ARMY_NUMBER), 2);
        EXPECT_EQ(bench.peek16(TEXT_TILE_WORD), 0x801D);
        EXPECT_EQ(bench.peek16(COLOUR_BUFFER + 0x18), 0x0EEE);
        EXPECT_EQ(bench.peek16(COLOUR_BUFFER + 0x1A), 0);
    }
}

} // namespace
