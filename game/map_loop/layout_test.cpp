// Layout checks: every routine's instructions, run along all their paths, fill the addresses
// from its entry to the next routine's, with each call at its site.
// Callees are stand-ins throughout: a layout check follows the routine's own instructions, and
// the stand-ins steer it down each of its paths.
#include "game/kit/layout.h"
#include "game/map_loop/map_loop_test_support.h"
#include "runtime/dispatch/call_kit.h"

namespace {

using namespace map_test;

struct Layout : MapBench {
    kit::LayoutRecorder* rec = nullptr;
    int stop_count = 0;
    // A stand-in that unwinds the whole call chain on its `nth` call from now.
    void stop_at(uint32_t address, int nth)
    {
        stop_count = nth;
        bench.stand_in(address, [this] {
            if (--stop_count == 0)
                *return_request = 1000;
        });
    }
    void run(uint32_t entry)
    {
        rec->restart(entry);
        bench.call(entry);
        *return_request = 0;
    }
    // Plain stand-ins (return at once) for the routines of other subsystems.
    void outside(std::initializer_list<uint32_t> addresses)
    {
        for (uint32_t a : addresses)
            bench.stand_in(a, nullptr);
    }
    void zero_flag_from_d0()
    {
        m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & ~0x0C) | (m68k_regs.d[0] ? 0 : 0x04));
    }
    void expect_tiles(uint32_t from, uint32_t to, std::vector<std::pair<uint32_t, uint32_t>> data = {})
    {
        EXPECT_EQ(rec->errors(), "");
        EXPECT_EQ(rec->tiles(from, to, std::move(data)), "");
    }
};

TEST_F(Layout, MapStartAndLoop)
{
    kit::LayoutRecorder layout(0x0085D4);
    rec = &layout;
    outside({0x009D90, 0x008C1A, 0x008C5A, 0x009F38, 0x009A52, 0x00989A, 0x00899A, 0x019E7A, 0x008564, 0x005AC6});
    int command_result = 1;
    bench.stand_in(0x0086BE, [&] {
        m68k_regs.d[0] = static_cast<uint32_t>(command_result);
        zero_flag_from_d0();
    });
    army(0, army::CONTROL_PLAYER);
    current_army(0);
    // Map start into the loop with a production request.
    bench.ram8(PRODUCTION_REQUEST, 1);
    stop_at(0x0093FC, 1);
    run(0x0085D4);
    // The loop entry in the edit mode: the command loop for any army.
    bench.ram8(EDIT_MODE, 1);
    stop_at(0x0093FC, 1);
    run(0x00863E);
    // No request: the player's command loop ends with Z set, the automatic turn follows.
    bench.ram8(EDIT_MODE, 0);
    bench.ram8(PRODUCTION_REQUEST, 0);
    command_result = 0;
    stop_at(0x0093FC, 1);
    run(0x00863E);
    // A computer army, turn after turn.
    army(0, army::CONTROL_COMPUTER);
    stop_at(0x0093FC, 2);
    run(0x008662);
    for (uint8_t setting : {uint8_t(0), uint8_t(2)}) {
        bench.ram8(FANFARE_SETTING, setting);
        run(0x00869A);
    }
    expect_tiles(0x0085D4, 0x0086BE);
}

TEST_F(Layout, CommandLoopAndCursorSteps)
{
    kit::LayoutRecorder layout(0x0086BE);
    rec = &layout;
    std::vector<uint32_t> steps(16, 0x008958);
    steps[1] = 0x00895A, steps[2] = 0x00895E, steps[4] = 0x008962, steps[8] = 0x008966;
    ASSERT_TRUE(bench.rom().longs(0x008918, steps));
    outside({0x0084E2, 0x00FE98, 0x009CC8, 0x00915E, 0x0091FA, 0x009298, 0x009348, 0x00A210, 0x008C78, 0x00982C,
             0x012DC0, 0x00F708, 0x0088BE, 0x00C000});
    std::vector<std::pair<uint8_t, uint8_t>> script; // held, pressed
    size_t frame = 0;
    bench.stand_in(0x01405A, [&] {
        if (frame >= script.size()) {
            *return_request = 1000;
            return;
        }
        m68k_write8(PAD1_HELD, script[frame].first);
        m68k_regs.d[7] = script[frame].second;
        frame += 1;
    });
    uint8_t control_after = 1;
    auto dispatch = [&] { m68k_write8(army_record(0) + army::CONTROL, control_after); };
    bench.stand_in(0x00A666, dispatch);
    bench.stand_in(0x00A686, dispatch);
    uint32_t handler = 0;
    bench.stand_in(0x00F78E, [&] {
        m68k_regs.d[0] = handler ? 1 : 0;
        m68k_regs.a[0] = handler;
        zero_flag_from_d0();
    });
    bench.stand_in(0x0FA018, [] { m68k_regs.d[7] = 0; });
    bool found = true;
    bench.stand_in(0x012620, [&] {
        m68k_regs.d[0] = found ? 1 : 0;
        m68k_regs.a[1] = unit_record(3);
        zero_flag_from_d0();
    });
    army(0, army::CONTROL_PLAYER);
    current_army(0);
    auto pass = [&](std::vector<std::pair<uint8_t, uint8_t>> s) {
        script = std::move(s);
        frame = 0;
        m68k_write8(army_record(0) + army::CONTROL, 1);
        run(0x0086BE);
    };
    using P = std::vector<std::pair<uint8_t, uint8_t>>;
    pass(P{{0, 0x20}});                         // C, the army still the player's
    control_after = 2;
    pass(P{{0, 0x10}});                         // B, the army now the computer's
    control_after = 0;
    pass(P{{0, 0x40}});                         // A, the army out of play
    control_after = 1;
    bench.ram8(CURSOR_STATE, 1);
    pass(P{{0, 0x80}, {0, 0}, {0, 0}, {0, 0}}); // Start ignored; four frames; nothing held
    bench.ram8(CURSOR_STATE, 0);
    bench.ram8(SPECIAL_MAP, 1);
    pass(P{{0, 0x80}});                         // the map menu left without a choice
    handler = 0x00C000;
    pass(P{{0, 0x80}});                         // ... and with one
    handler = 0;
    bench.ram8(CURSOR_COLUMN, 5);
    bench.ram8(CURSOR_ROW, 9);
    pass(P{{8, 0}, {8, 0}, {8, 0}, {8, 0}});    // a step taken
    pass(P{{2, 0}, {2, 0}, {2, 0}, {2, 0}});    // refused by the row
    bench.ram8(CURSOR_COLUMN, 0);
    pass(P{{4, 0}, {4, 0}, {4, 0}, {4, 0}});    // refused by the column
    // The edit mode.
    bench.ram8(EDIT_MODE, 1);
    pass(P{{0, 0x20}, {0, 0x10}, {0, 0x80}, {0, 0x80}, {0, 0}, {0, 0}, {0, 0}, {0, 0}});
    for (uint8_t code : {uint8_t(27), uint8_t(40)}) {
        bench.ram8(EDIT_MODE, 1);
        bench.ram8(MENU_CHOICE, code);
        pass(P{{0, 0x40}});
    }
    bench.ram8(EDIT_MODE, 2);
    pass(P{{0, 0x40}});                         // a unit, the menu left
    handler = 0x00C000;
    pass(P{{0, 0x40}});                         // a unit, an item chosen
    found = false;
    pass(P{{0, 0x40}});                         // no unit: the list screen
    expect_tiles(0x0086BE, 0x0088BE);

    for (uint32_t entry : {0x00895A, 0x00895E, 0x008962, 0x008966})
        run(entry);
    for (uint32_t entry : {0x00896A, 0x008976, 0x008982, 0x00898E})
        for (uint32_t row : {2u, 3u}) {
            m68k_regs.d[2] = row;
            run(entry);
        }
    EXPECT_EQ(layout.errors(), "");
    EXPECT_EQ(layout.tiles(0x00895A, 0x00899A), "");
}

TEST_F(Layout, ArmyUpkeep)
{
    kit::LayoutRecorder layout(0x00899A);
    rec = &layout;
    outside({0x00B56A, 0x008FDE, 0x00D1BC, 0x00E81C});
    bench.stand_in(0x00F53A, [] { m68k_regs.d[1] = (m68k_regs.d[3] & 0xFF) == 1 ? 0 : 9; });
    bench.stand_in(0x00D060, [] {
        m68k_regs.d[0] = m68k_read16(m68k_regs.a[0] + unit::TYPE) == 1 ? 1 : 0xFF;
        m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & ~0x08) | ((m68k_regs.d[0] & 0x80) ? 0x08 : 0));
    });
    for (unsigned t = 0; t < 3; ++t) {
        ASSERT_TRUE(bench.rom().be8(unit_type_record(t) + unit_type::REACH, 4));
        ASSERT_TRUE(bench.rom().be8(unit_type_record(t) + unit_type::FULL_SUPPLY, 20));
        ASSERT_TRUE(bench.rom().be8(unit_type_record(t) + unit_type::FLAG_BITS, t ? 2 : 0));
    }
    all_units_free();
    army(1, army::CONTROL_PLAYER, 0x02, 5, 5, 0, 0, 12);
    current_army(1);
    bench.ram8(MAP_CELLS + 3 * 64 + 3, 19);
    bench.ram8(MAP_CELLS + 4 * 64 + 4, 17);
    // Phase 1: near enemies (column 1) and a friendly one; phase 2: one unit for each path.
    for (unsigned s = 100; s < 108; ++s)
        unit(s, 1, 1, 0, 0, 0);
    unit(108, 1, 1, 0, 0, 1);
    unit(0, 0xFE, 0, 0, 0x40, 1);       // free
    unit(1, 2, 2, 0, 0x80, 1, 5);       // acted, no flag
    unit(2, 2, 2, 1, 0x10, 1, 5);       // aboard
    unit(3, 3, 3, 1, 0x00, 1, 9);       // at its base
    unit(4, 4, 4, 1, 0x00, 1, 9);       // on cell 17
    unit(5, 2, 2, 2, 0x00, 1, 9);       // spends 2 of 9
    unit(6, 2, 2, 2, 0x00, 1, 1);       // spends down to 0, no reserve: lost
    unit(7, 2, 2, 1, 0x20, 1, 1);       // refilled
    unit(8, 2, 2, 2, 0x20, 1, 0);       // lost with the second message
    unit(9, 2, 2, 1, 0x00, 1, 15);      // refill not needed
    bench.ram16(RANDOM_HIGH, 0);
    run(0x00899A);
    bench.ram16(RANDOM_HIGH, 9);        // 8 near: 9 is not below 3
    run(0x00899A);
    for (unsigned s = 100; s < 108; ++s)
        unit(s, 0xFF, 0, 0, 0, 0);
    run(0x00899A);                      // below 5 near
    expect_tiles(0x00899A, 0x008B1A);
}

TEST_F(Layout, TurnScreenAndDatePrinting)
{
    kit::LayoutRecorder layout(0x008B1A);
    rec = &layout;
    month_tables();
    outside({0x00A138, 0x00816A, 0x010F2E, 0x008166, 0x101F00, 0x00869A, 0x0084B8, 0x0083AC});
    army(0, army::CONTROL_COMPUTER);
    current_army(0);
    run(0x008B1A);
    army(0, army::CONTROL_PLAYER);
    for (uint8_t days : {uint8_t(4), uint8_t(1)}) {
        bench.ram8(DAYS_LEFT, days);
        run(0x008B1A);
    }
    expect_tiles(0x008B1A, 0x008C1A);
}

TEST_F(Layout, RotationDateMapEndEndOfDayAndWeather)
{
    kit::LayoutRecorder layout(0x008C1A);
    rec = &layout;
    month_tables();
    outside({0x0126D2, 0x012776, 0x0126E4, 0x008B1A, 0x008FB2, 0x009A52, 0x00989A, 0x009F38, 0x008542, 0x00B730,
             0x006488, 0x0020EC, 0x005EAA, 0x00151E, 0x0085D4, 0x00E81C, 0x00F6BC});
    bench.stand_in(0x019B26, [] {
        m68k_regs.d[1] = m68k_regs.d[1] & 0xFF;
        m68k_regs.d[0] = m68k_regs.d[2] & 0xFF;
    });
    for (unsigned n = 0; n < 8; ++n)
        army(n, n == 0 || n == 6 ? army::CONTROL_COMPUTER : army::CONTROL_OUT);
    current_army(6);
    bench.ram8(DAYS_LEFT, 10);
    all_units_free();
    run(0x008C1A); // skips 7, ends the day, lands on 0
    current_army(6);
    run(0x008C78);
    run(0x008C5A);
    struct Flag {
        uint8_t edit, control, setting;
    } flags[] = {{1, 2, 1}, {0, 1, 1}, {0, 2, 0}, {0, 2, 3}, {0, 2, 1}};
    for (const Flag& f : flags) {
        bench.ram8(EDIT_MODE, f.edit);
        army(6, f.control);
        bench.ram8(CPU_TURN_SETTING, f.setting);
        run(0x008CAA);
    }
    const uint8_t dates[][3] = {{41, 3, 5}, {40, 2, 29}, {41, 12, 31}};
    for (const auto& dt : dates) {
        date(dt[0], dt[1], dt[2]);
        run(0x008CDC);
    }
    struct End {
        uint8_t outcome, special, held;
    } ends[] = {{3, 1, 0}, {43, 0, 0}, {3, 1, 0x80}};
    for (const End& e : ends) {
        m68k_regs.d[0] = e.outcome;
        bench.ram8(SPECIAL_MAP, e.special);
        bench.ram8(PAD1_HELD, e.held);
        run(0x008D20);
    }
    // The end of the day: a time-out, then days with each branch's sides.
    ASSERT_TRUE(bench.rom().be8(unit_type_record(0) + unit_type::MOVE_CLASS, 0));
    ASSERT_TRUE(bench.rom().bytes(0x0238FA, {0xFF, 0xFF, 1}));
    ASSERT_TRUE(bench.rom().bytes(0x019BC4, {0, 1}));
    unit(0, 1, 0, 0, 0, 0); // cost $FF, loss flag: lost
    unit(1, 0, 0, 0, 0, 0); // cost $FF, no flag
    unit(2, 0, 2, 0, 0, 0); // can enter
    unit(3, 0, 2, 0, 0x10, 0);
    bench.ram8(DAYS_LEFT, 1);
    bench.ram32(MAP_LOOP_STACK, m68k_regs.a[7]);
    run(0x008D5E);
    ASSERT_TRUE(bench.rom().bytes(WEATHER_ODDS_ROWS, {50, 50, 50}));
    bench.ram8(SITE_VALUES, 95);
    bench.ram8(SITE_VALUES + 1, 50);
    bench.ram8(SITE_VALUES + 2, 100);
    bench.ram8(WEATHER_SETTING, 1);
    struct Day {
        uint8_t countdown;
        uint16_t random;
        uint8_t counter, kind, season;
    } days[] = {{2, 10, 0, 0, 0}, {0, 60, 12, 3, 1}, {0, 120, 5, 2, 0}, {0, 180, 3, 1, 0}};
    ASSERT_TRUE(bench.rom().pattern(WEATHER_NEXT_KIND, 16, [](uint32_t i) { return i & 3; }));
    for (const Day& dy : days) {
        date(41, 1, 5);
        bench.ram8(DAYS_LEFT, 5);
        bench.ram8(COUNTDOWN, dy.countdown);
        bench.ram16(RANDOM_LOW, dy.random);
        bench.ram8(GROUND_COUNTER, dy.counter);
        bench.ram8(WEATHER_KIND, dy.kind);
        run(0x008D5E);
    }
    // The weather alone: off, a counter below 3, each season with and without the bound.
    struct Weather {
        uint8_t setting, counter, season, kind;
    } weather[] = {{0, 0, 0, 0}, {1, 1, 0, 0}, {1, 3, 0, 2}, {1, 12, 0, 1}, {1, 3, 1, 2}, {1, 12, 1, 3}};
    for (const Weather& w : weather) {
        bench.ram8(WEATHER_SETTING, w.setting);
        bench.ram8(GROUND_COUNTER, w.counter);
        bench.ram8(SEASON, w.season);
        bench.ram8(WEATHER_KIND, w.kind);
        run(0x008EBA);
    }
    expect_tiles(0x008C1A, 0x008F0A);
}

} // namespace
