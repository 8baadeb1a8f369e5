// The army list's tally, the whole-map view's buttons and blink set-up, the standing orders and
// the five settings dialogs' handlers and texts.
#include <string>
#include <vector>

#include "game/drawing/drawing_routines.h"
#include "game/map_loop/map_loop_routines.h"
#include "game/map_view/map_view_routines.h"
#include "game/orders/orders_routines.h"
#include "game/reports/reports_test_support.h"
#include "game/title/title_routines.h"

namespace {

using namespace reports_test;

constexpr uint32_t UNIT_TYPES = 0x02B1F2;
constexpr uint32_t CATEGORIES = 0x011208;

struct Screens : ReportsBench {
    void SetUp() override
    {
        ReportsBench::SetUp();
        ASSERT_TRUE(bench.use({register_reports_routines, register_title_routines, register_drawing_routines,
                               register_map_loop_routines, register_orders_routines, register_map_view_routines}));
        // Stand-ins: the frame step, screen_reset and the map screen's rebuild (which calls it)
        // run a frame; the art and frame maps unpacked here are image data; the menus are
        // scripted (the pad tests run the real engine). The printers, the bitmap layers, the
        // weather and the survivors check run for real.
        for (uint32_t a : {0x01405Au, 0x00A138u, 0x005B1Eu, 0x00829Au, 0x007D5Eu, 0x007C4Eu, 0x009F38u, 0x009D90u})
            bench.stand_in(a, nullptr);
    }
    void type(uint16_t t, uint8_t kind, bool counts_one)
    {
        ASSERT_TRUE(bench.rom().bytes(UNIT_TYPES + 34u * t + 22, {kind}));
        ASSERT_TRUE(bench.rom().bytes(UNIT_TYPES + 34u * t + 25, {static_cast<uint8_t>(counts_one ? 0x10 : 0xEF)}));
    }
    void unit(unsigned n, uint8_t row, uint16_t t, uint8_t status)
    {
        bench.ram8(unit_record(n), row);
        bench.ram16(unit_record(n) + 2, t);
        bench.ram8(unit_record(n) + 4, status);
    }
    uint16_t tally(unsigned army, unsigned word) const { return bench.peek16(SCRATCH + 28 * army + 2 * word); }
    static uint32_t cell(unsigned row, unsigned column) { return 0xFF8000 + 128 * row + 2 * column; }
};

TEST_F(Screens, TheArmyListTally)
{
    std::vector<uint32_t> numbers;
    ASSERT_TRUE(bench.observe_calls(0x0082C0, [&numbers] { numbers.push_back(m68k_regs.d[1]); }));
    answers = {{0}};
    answer_at(0x0084B8, "button");
    ASSERT_TRUE(bench.rom().bytes(CATEGORIES, {0, 4, 12}));
    type(1, 1, false);
    type(2, 2, true);
    // Army 0: a unit of strength 7, a $FE slot of strength 5, a free slot, a counts-one unit.
    bench.ram32(army_record(0) + ARMY_FIRST_UNIT, unit_record(0));
    bench.ram8(army_record(0) + ARMY_SLOTS, 4);
    unit(0, 3, 1, 0x37);
    unit(1, 0xFE, 1, 0x05);
    unit(2, 0xFF, 1, 0x0F);
    unit(3, 4, 2, 0x0E);
    // Army 5: 100 units of strength 10 in category 4: a total of 1,000.
    bench.ram32(army_record(5) + ARMY_FIRST_UNIT, unit_record(10));
    bench.ram8(army_record(5) + ARMY_SLOTS, 100);
    for (unsigned n = 10; n < 110; ++n)
        unit(n, 1, 1, 0x0A);
    ASSERT_TRUE(bench.call(0x011096));
    EXPECT_EQ(tally(0, 4), 12) << "7 + 5 ($FE counts), the free slot skipped";
    EXPECT_EQ(tally(0, 12), 1) << "bit 4 of +25: exactly 1";
    EXPECT_EQ(tally(0, 13), 13);
    EXPECT_EQ(tally(5, 4), 1000);
    EXPECT_EQ(tally(5, 13), 1000);
    EXPECT_EQ(tally(3, 13), 0) << "no slots: zeros";
    // Every army gets both lines: 8 x 14 numbers.
    ASSERT_EQ(numbers.size(), 112u);
    EXPECT_EQ(numbers[14 * 5 + 13], 1000u);
    // Totals sit in columns 35-37 of rows 18-25: 1,000 takes the skipped cell 34 as well.
    EXPECT_NE(bench.peek16(cell(18 + 5, 34)), 0);
    EXPECT_NE(bench.peek16(cell(18 + 5, 35)), 0);
    EXPECT_EQ(bench.peek16(cell(18 + 0, 34)), 0);
    EXPECT_NE(bench.peek16(cell(18 + 0, 35)), 0);
    EXPECT_EQ(count("button"), 1);
}

TEST_F(Screens, TheWholeMapViewsButtons)
{
    std::vector<std::string> draws;
    ASSERT_TRUE(bench.observe_calls(0x0133D0, [&] { draws.push_back("names"); }));
    ASSERT_TRUE(bench.observe_calls(0x01342C, [&] {
        draws.push_back("cells" + std::to_string(bench.peek8(WHOLE_MAP_MODE)));
        EXPECT_EQ(m68k_regs.d[2] & 0xFFFF, 0xC001u);
        EXPECT_EQ(m68k_regs.a[1], 0xFF8082u);
    }));
    ASSERT_TRUE(bench.observe_calls(0x013518, [&] { draws.push_back("units"); }));
    std::vector<std::pair<int, int>> at_wait;
    answers = {{1}, {1}, {-1}, {-1}, {0}};
    answer_at(0x0084B8, "button");
    bench.stand_in(0x0084B8, [&, this] {
        at_wait.push_back({bench.peek8(VBLANK_MODE), bench.peek8(BLINK_COUNTDOWN)});
        bench.ram8(BLINK_COUNTDOWN, 7); // counted down meanwhile
        Answer a = answers.front();
        answers.pop_front();
        m68k_regs.d[0] = static_cast<uint32_t>(a.d0);
        flags_from_d0();
    });
    for (uint32_t i = 0; i < 896 * 4 + 4; ++i)
        bench.ram8(BLANK_PLANE + i, 0x55);
    bench.ram8(0xFFCDB4, 1); // the blink phase: kept
    ASSERT_TRUE(bench.call(0x011234));
    // A twice: nothing; C: the cells alone; C: everything again; B.
    EXPECT_EQ(draws, (std::vector<std::string>{"names", "cells0", "units", "names", "cells1", "names", "cells0", "units"}));
    ASSERT_EQ(at_wait.size(), 5u);
    EXPECT_EQ(at_wait[0], (std::pair<int, int>{3, 30}));
    EXPECT_EQ(at_wait[2].first, 3);
    EXPECT_EQ(at_wait[3].first, 1) << "units hidden";
    EXPECT_EQ(at_wait[4], (std::pair<int, int>{3, 30})) << "the blink restarts at 30 frames";
    EXPECT_EQ(bench.peek32(BLANK_PLANE), 0u);
    EXPECT_EQ(bench.peek32(BLANK_PLANE + 895 * 4), 0u);
    EXPECT_EQ(bench.peek8(BLANK_PLANE + 896 * 4), 0x55);
    EXPECT_EQ(bench.peek8(0xFFCDB4), 1);
    EXPECT_EQ(bench.peek32(MENU_WINDOW), 0x0000FFFFu);
    // The two name tables from row 1, column 1: the unit layer in plane A, the cells in plane B.
    EXPECT_EQ(bench.peek16(0xFF8082), 0xE319);
    EXPECT_EQ(bench.peek16(0xFF8082 + 128 + 2), 0xE319 + 24 + 1);
    EXPECT_EQ(bench.peek16(0xFF9082), 0xC001);
}

TEST_F(Screens, StandingOrdersFlipBitsZeroToThreeOfTheCurrentArmy)
{
    bench.ram32(CURRENT_ARMY, army_record(2));
    bench.ram8(army_record(2) + ARMY_ORDERS, 0xA5);
    bench.ram8(army_record(3) + ARMY_ORDERS, 0x00);
    ASSERT_TRUE(bench.rom().pattern(0x011348, 288, [](uint32_t i) { return i; }));
    // Toggles for bits 0, 3, 1, 0 again, then B.
    answers = {{1, 0x0113F0}, {1, 0x01141A}, {1, 0x01140C}, {1, 0x0113F0}, {0}};
    answer_at(MENU_RUN, "menu");
    bench.ram8(CURSOR_ACTIVE, 1);
    ASSERT_TRUE(bench.call(0x0112C0));
    EXPECT_EQ(bench.peek8(army_record(2) + ARMY_ORDERS), 0xA5 ^ 0x08 ^ 0x02);
    EXPECT_EQ(bench.peek8(army_record(3) + ARMY_ORDERS), 0);
    EXPECT_EQ(bench.peek8(CURSOR_ACTIVE), 0);
    EXPECT_EQ(bench.peek8(MENU_TABLE + 287), 287 & 0xFF) << "288 bytes copied";
    EXPECT_EQ(bench.peek8(MENU_TABLE + 288), 0);
    EXPECT_EQ(bench.peek16(MENU_TEXT_START), 0xE090);
    // The labels: the item's own text while the bit is set.
    struct Case {
        uint32_t entry;
        uint8_t bit;
        uint32_t clear_text;
    };
    for (Case c : {Case{0x011390, 0, 0x0EF590}, Case{0x0113A8, 1, 0x0EF558}, Case{0x0113C0, 2, 0x0EF56A},
                   Case{0x0113D8, 3, 0x0EF57D}})
        for (bool set : {false, true}) {
            bench.ram8(army_record(2) + ARMY_ORDERS, static_cast<uint8_t>(set ? 1 << c.bit : 0xFF ^ (1 << c.bit)));
            uint32_t shown = 0;
            bench.stand_in(0x008166, [&shown] { shown = m68k_regs.a[0]; });
            m68k_regs.a[0] = 0x0E0000;
            ASSERT_TRUE(bench.call(c.entry));
            EXPECT_EQ(shown, set ? 0x0E0000u : c.clear_text);
        }
}

struct Dialogs : Screens {
    std::vector<uint8_t> sounds;
    int music_plays = 0;
    void SetUp() override
    {
        Screens::SetUp();
        bench.stand_in(0x008564, [this] { sounds.push_back(static_cast<uint8_t>(m68k_regs.d[0])); });
        bench.stand_in(0x008542, [this] { ++music_plays; });
    }
    void menu(std::initializer_list<Answer> script)
    {
        answers = script;
        answer_at(MENU_RUN, "menu");
    }
};

TEST_F(Dialogs, MusicSwitchAndPieces)
{
    bench.ram32(CURRENT_ARMY, army_record(1));
    bench.ram8(MUSIC_SWITCH, 1);
    menu({{1, 0x011FD8}, {1, 0x011FD8}, {0}});
    ASSERT_TRUE(bench.call(0x011E2C));
    EXPECT_EQ(sounds, (std::vector<uint8_t>{0xE1})) << "off: the music stops at once";
    EXPECT_EQ(music_plays, 1) << "on: the current army's piece again";
    EXPECT_EQ(bench.peek8(MUSIC_SWITCH), 1);
    // No current army: switching on plays nothing.
    bench.ram32(CURRENT_ARMY, 0);
    bench.ram8(MUSIC_SWITCH, 0);
    music_plays = 0;
    menu({{1, 0x011FD8}, {0}});
    ASSERT_TRUE(bench.call(0x011E30));
    EXPECT_EQ(music_plays, 0);
    // Pieces step 0..7, 0; only the current army's is heard.
    bench.ram32(CURRENT_ARMY, army_record(1));
    std::vector<uint8_t> steps;
    for (int i = 0; i < 9; ++i) {
        menu({{1, 0x01201A, army_record(1)}, {0}});
        ASSERT_TRUE(bench.call(0x011F16));
        steps.push_back(bench.peek8(army_record(1) + ARMY_MUSIC));
    }
    EXPECT_EQ(steps, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 0, 1}));
    EXPECT_EQ(music_plays, 9);
    menu({{1, 0x01201A, army_record(2)}, {0}});
    ASSERT_TRUE(bench.call(0x011F16));
    EXPECT_EQ(music_plays, 9);
    EXPECT_EQ(bench.peek8(army_record(2) + ARMY_MUSIC), 1);
}

TEST_F(Dialogs, ArmyControlCyclesAndRefusesToCloseOnOneSide)
{
    int checks = 0;
    ASSERT_TRUE(bench.observe_calls(0x00B80A, [&checks] { ++checks; }));
    // Army 0 plays alone (control 1, alliance bit 0); army 1 is out of play; army 2 (alliance
    // bit 1) is the computer's with its turn always shown, which the check ignores.
    for (unsigned n = 0; n < 8; ++n)
        bench.ram8(army_record(n) + ARMY_CONTROL, 0);
    bench.ram8(army_record(0) + ARMY_CONTROL, 1);
    bench.ram8(army_record(0) + ARMY_ALLIANCE, 0x01);
    bench.ram8(army_record(2) + ARMY_CONTROL, 0x80);
    bench.ram8(army_record(2) + ARMY_ALLIANCE, 0x02);
    // B (refused), four steps of army 0, a step of army 1, B (refused), a step of army 2 (to 1:
    // two sides now), B.
    auto element = [](unsigned n) { return WORK_LIST_ENTRIES + 4 * n; };
    menu({{0}, {1, 0x0121FC, element(0)}, {1, 0x0121FC, element(0)}, {1, 0x0121FC, element(0)},
          {1, 0x0121FC, element(0)}, {1, 0x0121FC, element(1)}, {0}, {1, 0x0121FC, element(2)}, {0}});
    std::vector<uint8_t> seen;
    bench.stand_in(0x007D64, [&, this] {
        seen.push_back(bench.peek8(army_record(0) + ARMY_CONTROL));
        Answer a = answers.front();
        answers.pop_front();
        m68k_regs.d[0] = static_cast<uint32_t>(a.d0);
        m68k_regs.a[0] = a.a0;
        m68k_regs.a[1] = a.a1;
        flags_from_d0();
    });
    bench.ram8(SEQUENCE_MATCH, 5);
    ASSERT_TRUE(bench.call(0x012064));
    EXPECT_EQ(seen, (std::vector<uint8_t>{1, 1, 2, 0x80, 1, 2, 2, 2, 2}));
    EXPECT_EQ(bench.peek8(army_record(1) + ARMY_CONTROL), 0);
    EXPECT_EQ(bench.peek8(army_record(2) + ARMY_CONTROL), 1);
    EXPECT_EQ(checks, 3) << "B refused twice while one side plays";
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(bench.peek16(WORK_LIST), 8);
    EXPECT_EQ(bench.peek32(element(7)) & 0xFFFFFF, army_record(7));
}

TEST_F(Dialogs, ArmyControlsDriverGate)
{
    note(0x0126C4, "message");
    menu({{0}});
    // Two armies in play on different sides: B closes.
    bench.ram8(army_record(0) + ARMY_CONTROL, 1);
    bench.ram8(army_record(0) + ARMY_ALLIANCE, 0x01);
    bench.ram8(army_record(1) + ARMY_CONTROL, 2);
    bench.ram8(army_record(1) + ARMY_ALLIANCE, 0x02);
    ASSERT_TRUE(bench.call(0x012064));
    EXPECT_EQ(joined(), "message");
    trace.clear();
    bench.ram8(CAMPAIGN_STARTED, 1);
    ASSERT_TRUE(bench.call(0x012064));
    EXPECT_EQ(joined(), "menu");
}

TEST_F(Dialogs, ComputerTurnDisplayOffersThreeOnlyAfterSequenceThree)
{
    for (uint8_t sequence : {0, 3}) {
        bench.ram8(CPU_TURN_VIEW, 0);
        bench.ram8(SEQUENCE_MATCH, sequence);
        std::vector<uint8_t> values;
        menu({{1, 0x012360}, {1, 0x012360}, {1, 0x012360}, {1, 0x012360}, {0}});
        bench.stand_in(0x007D64, [&, this] {
            values.push_back(bench.peek8(CPU_TURN_VIEW));
            Answer a = answers.front();
            answers.pop_front();
            m68k_regs.d[0] = static_cast<uint32_t>(a.d0);
            m68k_regs.a[0] = a.a0;
            flags_from_d0();
        });
        ASSERT_TRUE(bench.call(0x01226E));
        EXPECT_EQ(values, sequence == 3 ? (std::vector<uint8_t>{0, 1, 2, 3, 0}) : (std::vector<uint8_t>{0, 1, 2, 0, 1}));
    }
    // A 3 kept from before steps to 0.
    bench.ram8(CPU_TURN_VIEW, 3);
    bench.ram8(SEQUENCE_MATCH, 0);
    menu({{1, 0x012360}, {0}});
    ASSERT_TRUE(bench.call(0x012274));
    EXPECT_EQ(bench.peek8(CPU_TURN_VIEW), 0);
    // The value texts.
    for (uint8_t v : {0, 1, 2, 3, 9}) {
        bench.ram8(CPU_TURN_VIEW, v);
        std::vector<uint32_t> shown;
        bench.stand_in(0x008166, [&shown] { shown.push_back(m68k_regs.a[0]); });
        m68k_regs.a[0] = 0x0E0000;
        ASSERT_TRUE(bench.call(0x012328));
        const uint32_t texts[4] = {0x0EF514, 0x0EF519, 0x0EF51D, 0x0EF521};
        EXPECT_EQ(shown, (std::vector<uint32_t>{0x0E0000, texts[v > 3 ? 3 : v]}));
    }
}

TEST_F(Dialogs, WeatherOffClearsAndOnRecomputes)
{
    int updates = 0;
    ASSERT_TRUE(bench.observe_calls(0x008EBA, [&updates] { ++updates; }));
    // What the weather routine makes of the counters with the weather on.
    auto weather_state = [this](uint8_t on) {
        bench.ram8(WEATHER_SWITCH, on);
        bench.ram8(0xFFCC1F, 2);
        bench.ram8(WEATHER_COUNTER, 3);
        bench.ram8(WEATHER_TREND, 1);
        bench.ram16(WEATHER, 0x7777);
    };
    weather_state(1);
    ASSERT_TRUE(bench.call(0x008EBA));
    const uint16_t computed = bench.peek16(WEATHER);
    ASSERT_NE(computed, 0x7777);
    updates = 0;
    // On, then switched off: cleared at once.
    weather_state(1);
    menu({{1, 0x01244C}, {0}});
    ASSERT_TRUE(bench.call(0x012386));
    EXPECT_EQ(bench.peek8(WEATHER_SWITCH), 0);
    EXPECT_EQ(bench.peek16(WEATHER), 0) << "$FFCDAA and $FFCDAB at once";
    // Off, then switched on: computed from the counters at once.
    weather_state(0);
    menu({{1, 0x01244C}, {0}});
    ASSERT_TRUE(bench.call(0x01238C));
    EXPECT_EQ(bench.peek8(WEATHER_SWITCH), 1);
    EXPECT_EQ(bench.peek16(WEATHER), computed);
    EXPECT_EQ(updates, 2);
}

TEST_F(Dialogs, TheSettingsWindow)
{
    int colourings = 0;
    // stand-in: the unit tiles' colouring decompresses the image's unit art
    bench.stand_in(0x009E3C, [&colourings] { ++colourings; });
    bench.ram8(BATTLE_DISPLAY, 0);
    menu({{1, 0x0125BC}, {1, 0x0125BC}, {1, 0x0125BC}, {1, 0x0125D0}, {1, 0x0125DA}, {1, 0x0125E4}, {0}});
    ASSERT_TRUE(bench.call(0x01245A));
    EXPECT_EQ(bench.peek8(BATTLE_DISPLAY), 0) << "0, 1, 2, 0";
    EXPECT_EQ(bench.peek8(UNIT_COLOURS_OFF), 1);
    EXPECT_EQ(bench.peek8(ENEMY_UNIT_DATA), 1);
    EXPECT_EQ(bench.peek8(DEFENCE_CHOICE), 1);
    EXPECT_EQ(colourings, 1) << "the unit tiles written when the window closes";
    EXPECT_EQ(bench.peek8(DISPLAY_READY), 1);
    // Value texts: battle display at $0EF4F3 + 5 x value; the colouring stored inverted.
    std::vector<uint32_t> shown;
    bench.stand_in(0x008166, [&shown] { shown.push_back(m68k_regs.a[0]); });
    for (uint8_t v : {0, 1, 2}) {
        bench.ram8(BATTLE_DISPLAY, v);
        shown.clear();
        ASSERT_TRUE(bench.call(0x012544));
        EXPECT_EQ(shown.back(), 0x0EF4F3u + 5 * v);
    }
    struct Case {
        uint32_t entry, setting;
        uint8_t value;
        uint32_t text;
    };
    for (Case c : {Case{0x012562, UNIT_COLOURS_OFF, 0, 0x0EF5AA}, Case{0x012562, UNIT_COLOURS_OFF, 1, 0x0EF5AE},
                   Case{0x012580, ENEMY_UNIT_DATA, 1, 0x0EF5AA}, Case{0x012580, ENEMY_UNIT_DATA, 0, 0x0EF5AE},
                   Case{0x01259E, DEFENCE_CHOICE, 1, 0x0EF5AA}, Case{0x01259E, DEFENCE_CHOICE, 0, 0x0EF5AE}}) {
        bench.ram8(c.setting, c.value);
        shown.clear();
        ASSERT_TRUE(bench.call(c.entry));
        EXPECT_EQ(shown.back(), c.text);
    }
}

} // namespace
