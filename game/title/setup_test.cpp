// The single-map game: its blank set-up, the set-up screen's menu loop and rebuilds, the option
// handlers with and without a chosen scenario (the retry path keeps the stack level), the map
// list and its entries, the hidden sequence screen, and the start of play.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/kit/layout.h"
#include "game/map_loop/map_loop_routines.h"
#include "game/sysprog/sysprog_routines.h"
#include "game/testing/ram_builders.h"
#include "game/title/title_test_support.h"
#include "runtime/dispatch/dispatch.h"

namespace {

using namespace title_test;

constexpr uint32_t SETUP = 0x006146;

struct Choice {
    uint32_t handler; // 0: cancel
    bool with_c = false;
    uint8_t match = 0;
};

struct Setup : TitleBench {
    std::vector<Choice> choices;
    size_t runs = 0;
    std::vector<uint32_t> a7_at_menu;
    std::vector<std::string> log;
    void SetUp() override
    {
        TitleBench::SetUp();
        ASSERT_TRUE(bench.use({register_system_routines, register_title_routines, register_sysprog_routines}));
        for (uint32_t a : {0x008284u, 0x0081FEu, 0x005B1Eu, 0x00829Au, 0x007C4Eu, 0x008596u, 0x005AC6u, 0x00698Eu})
            // stand-ins: the screen's art, palette and map loads, the menu build and the frame are whole-screen
            // work the cases only log; the menu runs give the scripted choices; the map start and the scenario
            // loads lead into play and are checked by their own tests
            bench.stand_in(a, [this, a] { log.push_back(hex_text(a, 6)); });
        // The menu run: the scripted choice in A0, D0 and the flags; the sequence match byte.
        bench.stand_in(0x007D6A, [this] {
            a7_at_menu.push_back(m68k_regs.a[7]);
            log.push_back("menu");
            Choice c = runs < choices.size() ? choices[runs] : Choice{};
            ++runs;
            bench.ram8(0xFFCAF4, c.match);
            uint16_t ccr = c.handler == 0 ? 0x04 : c.with_c ? 0x08 : 0x00;
            m68k_regs.d[0] = c.handler == 0 ? 0 : c.with_c ? 0xFFFFFFFF : 1;
            m68k_regs.a[0] = c.handler;
            m68k_regs.a[1] = 0x0C1234;
            m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & ~0x0F) | ccr);
        });
        // The title screen never returns: the stand-in unwinds every caller.
        bench.stand_in(0x005EAA, [this] {
            log.push_back("title");
            *return_request = 100000;
        });
    }
    void run(std::vector<Choice> script)
    {
        choices = std::move(script);
        runs = 0;
        a7_at_menu.clear();
        log.clear();
        ASSERT_TRUE(bench.call(SETUP) || true);
        *return_request = 0;
    }
};

// The screen's build: palettes, font, the panel's art at VRAM $03A0 and its tile map, the menu;
// cancelling goes to the title without clearing plane A; the set-up variant shows in $FFCD74.
TEST_F(Setup, BuildsItsScreenAndCancelGoesToTheTitle)
{
    for (uint8_t variant : {uint8_t{0}, uint8_t{1}}) {
        SCOPED_TRACE(variant);
        bench.ram8(0xFFCAF6, variant);
        run({{0}});
        EXPECT_EQ(log, (std::vector<std::string>{"$008284", "$008284", "$0081FE", "$005B1E", "$00829A", "$007C4E", "menu", "title"}));
        EXPECT_EQ(bench.peek8(0xFFCD74), variant ? 5 : 3);
        EXPECT_EQ(bench.peek32(0xFFCD34), 0x1E021F18u);
        EXPECT_EQ(bench.peek16(0xFFCD40), 0xA077);
        EXPECT_EQ(bench.peek16(0xFFCD30), 0x0003);
        EXPECT_EQ(bench.peek16(0xFFCD32), 0x0001);
        EXPECT_EQ(bench.peek8(0xFFCDA0), 1);
        EXPECT_EQ(bench.peek32(0xFFCD38), 0u) << "the cursor on the first entry";
        EXPECT_EQ(bench.peek32(0xFFCDA6), a7_at_menu[0] + 4) << "A7 at the screen's entry";
    }
}

// With no scenario chosen each option handler and the start item go straight back to the set-up
// screen; after many such retries the screen runs at the same stack level (mend: the handler's
// return address is dropped), and $FFCDA6 holds that level.
TEST_F(Setup, RetriesWithoutAScenarioKeepTheStackLevel)
{
    const uint32_t handlers[] = {0x00627A, 0x0062B8, 0x0062CC, 0x0062DA, 0x0062E8, 0x0062F6, 0x00632E};
    for (uint32_t h : handlers)
        bench.record_calls(h == 0x00627A ? 0x008592 : 0x0085D4);
    std::vector<Choice> script;
    for (int round = 0; round < 10; ++round)
        for (uint32_t h : handlers)
            script.push_back({h});
    script.push_back({0});
    bench.ram8(0xFFCDB9, 0);
    run(script);
    ASSERT_EQ(a7_at_menu.size(), script.size());
    for (uint32_t a7 : a7_at_menu)
        EXPECT_EQ(a7, a7_at_menu[0]);
    EXPECT_EQ(bench.peek32(0xFFCDA6), a7_at_menu[0] + 4);
    EXPECT_EQ(log.back(), "title");
    for (uint32_t d : {0x01208Cu, 0x011E30u, 0x012274u, 0x01238Cu, 0x012476u})
        EXPECT_EQ(bench.calls(d), 0);
}

// A returned handler: plane A cleared, a frame, the handler palette, the handler called with
// A0 = itself, then plane A cleared, a frame, and the screen built again. A choice with C runs the
// menu again unless the run matched sequence 2, which opens the sequence screen and rebuilds.
TEST_F(Setup, HandlersRunAndTheScreenIsRebuilt)
{
    uint32_t handler_a0 = 0, handler_a1 = 0;
    // stand-in: the handler is the case's own
    bench.stand_in(0x0C5000, [&] {
        handler_a0 = m68k_regs.a[0];
        handler_a1 = m68k_regs.a[1];
        log.push_back("handler");
    });
    run({{0x0C5000}, {0x0C5000, true, 0}, {0x0C5000, true, 2}, {0}});
    EXPECT_EQ(handler_a0, 0x0C5000u);
    EXPECT_EQ(handler_a1, 0x0C1234u);
    const std::vector<std::string> build = {"$008284", "$008284", "$0081FE", "$005B1E", "$00829A", "$007C4E"};
    std::vector<std::string> want = build;
    want.push_back("menu");
    for (const char* s : {"$008596", "$005AC6", "$008284", "handler", "$008596", "$005AC6"})
        want.push_back(s);
    want.insert(want.end(), build.begin(), build.end());
    for (const char* s : {"menu", "menu", "$00698E", "$008596", "$005AC6"})
        want.push_back(s);
    want.insert(want.end(), build.begin(), build.end());
    want.push_back("menu");
    want.push_back("title");
    EXPECT_EQ(log, want);
}

// The dialog options with a scenario chosen continue in their dialogs (army control with A0 =
// $0121C8); the report option shows the army list only when the report was not backed out of.
TEST_F(Setup, OptionsWithAScenario)
{
    struct Case {
        uint32_t option, dialog, a0;
    };
    const Case cases[] = {{0x0062B8, 0x01208C, 0x0121C8}, {0x0062CC, 0x011E30, 0}, {0x0062DA, 0x012274, 0},
                          {0x0062E8, 0x01238C, 0}, {0x0062F6, 0x012476, 0}};
    bench.ram8(0xFFCDB9, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        bench.continuation(c.dialog);
        m68k_regs.a[0] = 0x777;
        ASSERT_TRUE(bench.call(c.option));
        EXPECT_EQ(bench.continued().back(), "continued at " + hex_text(c.dialog, 6));
        EXPECT_EQ(m68k_regs.a[0], c.a0 ? c.a0 : 0x777u);
    }
    for (bool backed_out : {true, false}) {
        SCOPED_TRACE(backed_out);
        // stand-ins: the report screen answers as the case sets; the army list and the plane clear are counted; the
        // bitmap view does not come back
        bench.continuation(0x01342C);
        bench.record_calls(0x011096);
        bench.record_calls(0x008592);
        int lists = bench.calls(0x011096);
        bench.stand_in(0x010BEA, [backed_out] {
            m68k_regs.d[0] = backed_out ? 0 : 1;
            m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & ~0x0F) | (backed_out ? 0x04 : 0));
        });
        ASSERT_TRUE(bench.call(0x00627A));
        EXPECT_EQ(bench.calls(0x011096) - lists, backed_out ? 0 : 1);
        EXPECT_EQ(bench.continued().back(), "continued at $01342C");
        EXPECT_EQ(m68k_regs.a[1] & 0xFFFFFF, 0xFF8082u);
        EXPECT_EQ(m68k_regs.d[2] & 0xFFFF, 0xC247u);
    }
}

// The map list: 44 entries of 6 bytes; backing out changes nothing; choosing entry n sets the
// map number, frees every unit before the load, clears the fog switch and draws the whole map.
TEST_F(Setup, ChooseMapListsAllScenariosAndLoadsTheChosenOne)
{
    int chosen = -1;
    // stand-in: the menu pick is the case's
    bench.stand_in(0x007D64, [&] {
        if (chosen < 0) {
            m68k_regs.d[0] = 0;
            m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & ~0x0F) | 0x04);
            return;
        }
        m68k_regs.a[1] = 0xFFEC04 + 6 * static_cast<uint32_t>(chosen);
        m68k_regs.d[0] = 1;
        m68k_regs.sr = static_cast<uint16_t>(m68k_regs.sr & ~0x0F);
    });
    uint8_t unit_at_load = 0;
    // stand-in: the load notes the units as it finds them; the loader's own tests run it
    bench.stand_in(0x006488, [&] { unit_at_load = bench.peek8(0xFFB000 + 24 * 100); });
    bench.continuation(0x01342C);
    bench.ram8(0xFFCC37, 7);
    bench.ram_fill(0xFFB000, 256 * 24, 0x33);
    for (int c : {-1, 0, 43}) {
        SCOPED_TRACE(c);
        chosen = c;
        bench.ram8(0xFFCDA5, 1);
        ASSERT_TRUE(bench.call(0x0063C0));
        EXPECT_EQ(bench.peek16(0xFFEC00), 44);
        EXPECT_EQ(bench.peek16(0xFFEC02), 6);
        for (uint32_t n = 0; n < 44; ++n) {
            ASSERT_EQ(bench.peek16(0xFFEC04 + 6 * n), n);
            ASSERT_EQ(bench.peek32(0xFFEC06 + 6 * n), 0x07EF28 + 112 * n);
        }
        EXPECT_EQ(bench.peek32(0xFFCD34), 0x0A051F14u);
        EXPECT_EQ(bench.peek16(0xFFCD30), 0x0002);
        if (c < 0) {
            EXPECT_EQ(bench.peek8(0xFFCC37), 7);
            EXPECT_EQ(bench.peek8(0xFFB000), 0x33);
            EXPECT_EQ(bench.peek8(0xFFCDA5), 1);
        } else {
            EXPECT_EQ(bench.peek8(0xFFCC37), c);
            EXPECT_EQ(unit_at_load, 0xFF) << "units freed before the load";
            EXPECT_EQ(bench.peek8(0xFFCDA5), 0);
            EXPECT_EQ(bench.continued().back(), "continued at $01342C");
            EXPECT_EQ(m68k_regs.a[1] & 0xFFFFFF, 0xFF8082u);
            EXPECT_EQ(m68k_regs.d[2] & 0xFFFF, 0xC247u);
        }
    }
}

// An entry of the list: number (2 cells), blank, name (8), blank, year, month, day (2 each); the
// cursor entry rendered from tile word $A05B; $FFCD92 is 0 after every call.
TEST_F(Setup, ListEntryPrintsNumberNameAndDate)
{
    std::vector<std::string> printed;
    // stand-ins: the printers note what they print and where; their own tests check the glyphs
    bench.stand_in(0x0082C0, [&] {
        printed.push_back("n" + std::to_string(m68k_regs.d[1]) + "@" + hex_text(m68k_regs.a[1], 6) + " d3=" +
                          std::to_string(m68k_regs.d[3]) + " mode=" + std::to_string(bench.peek8(0xFFCD92)));
        m68k_regs.a[1] += 4;
    });
    bench.stand_in(0x008124, [&] {
        printed.push_back("name" + hex_text(m68k_regs.a[0], 6) + "@" + hex_text(m68k_regs.a[1], 6));
        m68k_regs.a[1] += 16;
    });
    Scenario s;
    s.name = "OSTMARKS";
    s.year = 44, s.month = 12, s.day = 7;
    ASSERT_TRUE(bench.rom().scenario(5, s));
    bench.ram16(0xFFEC04 + 30, 5);
    bench.ram32(0xFFEC06 + 30, 0x07EF28 + 5 * 112);
    for (bool cursor : {false, true}) {
        SCOPED_TRACE(cursor);
        printed.clear();
        bench.ram16(0xFFCD04, 0x1111);
        m68k_regs.a[0] = 0xFFEC04 + 30;
        m68k_regs.a[1] = 0xFF8200;
        m68k_regs.d[0] = 0xFFE430;
        m68k_regs.a[2] = cursor ? 0xFFE430 : 0xFFE43E;
        ASSERT_TRUE(bench.call(0x0066F0));
        std::string mode = cursor ? "1" : "0";
        EXPECT_EQ(printed, (std::vector<std::string>{"n5@$FF8200 d3=1 mode=" + mode, "name$07F158@$FF8206",
                                                     "n44@$FF8218 d3=1 mode=" + mode, "n12@$FF821E d3=1 mode=" + mode,
                                                     "n7@$FF8224 d3=1 mode=" + mode}));
        EXPECT_EQ(m68k_regs.a[0], 0x07F158u);
        EXPECT_EQ(bench.peek8(0xFFCD92), 0);
        EXPECT_EQ(bench.peek16(0xFFCD04), cursor ? 0xA05B : 0x1111);
    }
}

// The sequence screen: the prepared menu copied afresh each pass, its handlers run until the
// player backs out, then army k's first UnitRecord is $FFB000 + 24 x (slots before it, mod 256).
struct Sequence : TitleBench {};

TEST_F(Sequence, RunsItsMenuAndRecomputesTheRanges)
{
    ASSERT_TRUE(bench.use({register_system_routines, register_title_routines, register_sysprog_routines}));
    for (uint32_t a : {0x008166u, 0x008596u, 0x005AC6u, 0x00829Au})
        bench.record_calls(a);
    ASSERT_TRUE(bench.rom().pattern(0x006A48, 4008, [](uint32_t i) { return i * 3 + 1; }));
    int passes = 0;
    // stand-in: the handler is the case's own
    bench.stand_in(0x0C6000, [&] {
        ++passes;
        bench.ram8(0xFFE420, 0xEE); // undone by the next copy
        const uint8_t counts[8] = {10, 0, 20, 200, 30, 1, 2, 3};
        for (int a = 0; a < 8; ++a)
            bench.ram8(0xFFC800 + 32 * static_cast<uint32_t>(a) + 8, counts[a]);
    });
    std::vector<uint32_t> choices = {0x0C6000, 0x0C6000, 0};
    size_t runs = 0;
    std::vector<uint8_t> first_bytes;
    // stand-in: the menu pick is the case's
    bench.stand_in(0x007D6A, [&] {
        first_bytes.push_back(bench.peek8(0xFFE420));
        uint32_t h = runs < choices.size() ? choices[runs] : 0;
        ++runs;
        m68k_regs.d[0] = h ? 1 : 0;
        m68k_regs.a[0] = h;
        m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & ~0x0F) | (h ? 0 : 0x04));
    });
    ASSERT_TRUE(bench.call(0x00698E));
    EXPECT_EQ(passes, 2);
    EXPECT_EQ(first_bytes, (std::vector<uint8_t>{1, 1, 1}));
    EXPECT_EQ(bench.peek8(0xFFF3C7), static_cast<uint8_t>(4007 * 3 + 1)) << "the copy reaches $FFF3C7";
    EXPECT_EQ(bench.calls(0x008166), 9);
    const uint32_t firsts[8] = {0, 10, 10, 30, (230 % 256), (260 % 256), (261 % 256), (263 % 256)};
    for (uint32_t a = 0; a < 8; ++a)
        EXPECT_EQ(bench.peek32(0xFFC800 + 32 * a + 4), 0xFFFFB000u + 24 * firsts[a]) << a;
    EXPECT_EQ(bench.peek32(0xFFCD34), 0x04031F1Fu);
    EXPECT_EQ(bench.peek16(0xFFCD32), 22);
}

// The blank single-map game: the blank record, an all-terrain-1 map, defaults, every unit free,
// no scenario chosen, the variant when the title's menu matched sequence 1; then the set-up screen.
TEST_F(Setup, SingleMapGameStartsBlank)
{
    // stand-ins: the screen reset is counted; the set-up screen does not come back; the record read notes its record
    bench.record_calls(0x00A138);
    bench.continuation(SETUP);
    uint32_t record = 0;
    bench.stand_in(0x0064F0, [&] { record = m68k_regs.a[0]; });
    for (uint8_t match : {uint8_t{1}, uint8_t{2}, uint8_t{0}}) {
        SCOPED_TRACE(match);
        bench.ram8(0xFFCAF4, match);
        bench.ram_fill(0xFFA000, 4096, 0x44);
        bench.ram_fill(0xFFB000, 256 * 24, 0x55);
        bench.ram32(0xFFCC10, 0x12345678);
        bench.ram8(0xFFCDB9, 1);
        ASSERT_TRUE(bench.call(0x0060EA));
        EXPECT_EQ(bench.continued().back(), "continued at $006146");
        EXPECT_EQ(record, 0x07EEB8u);
        EXPECT_EQ(bench.peek32(0xFFCC10), 0u);
        EXPECT_EQ(bench.peek8(0xFFCDC3), 1);
        EXPECT_EQ(bench.peek8(0xFFCC38), 1);
        EXPECT_EQ(bench.peek8(0xFFCC37), 0xFF);
        EXPECT_EQ(bench.peek8(0xFFCDB9), 0);
        EXPECT_EQ(bench.peek8(0xFFCAF6), match == 1 ? 1 : 0);
        for (uint32_t i = 0; i < 4096; ++i)
            ASSERT_EQ(bench.peek8(0xFFA000 + i), 1) << i;
        for (uint32_t u = 0; u < 256; ++u)
            ASSERT_EQ(bench.peek8(0xFFB000 + 24 * u), 0xFF) << u;
        EXPECT_EQ(bench.peek8(0xFFCC27), 1);
        EXPECT_EQ(bench.peek8(0xFFCC19), 0);
    }
}

// The single-map flag that the blank set-up sets is the one the end of a map reads: with pad 1
// holding C (or nothing) the game goes back to the title; only Start held goes on to the next
// map.
TEST_F(Setup, SingleMapGameEndsAtTheTitleUnlessStartIsHeld)
{
    ASSERT_TRUE(bench.use({register_system_routines, register_title_routines, register_map_loop_routines}));
    // stand-ins: the screen reset and the briefing are screens; the set-up screen, the title and the map start do not
    // come back; the load notes its map
    bench.record_calls(0x00A138);
    ASSERT_TRUE(bench.count_calls(0x0064F0));
    ASSERT_TRUE(bench.count_calls(0x0068E0));
    bench.continuation(SETUP);
    bench.continuation(0x005EAA);
    bench.continuation(0x0085D4);
    uint8_t loaded = 0;
    bench.stand_in(0x006488, [&loaded] { loaded = m68k_read8(0xFFCC37); });
    bench.record_calls(0x0020EC);
    struct Case {
        uint8_t held;
        const char* exit;
    } cases[] = {{0x00, "continued at $005EAA"}, {0x20, "continued at $005EAA"}, {0x7F, "continued at $005EAA"},
                 {0x80, "continued at $0085D4"}, {0xA0, "continued at $0085D4"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held);
        bench.ram8(0xFFCC38, 0);
        ASSERT_TRUE(bench.call(0x0060EA));
        ASSERT_EQ(bench.continued().back(), "continued at $006146");
        loaded = 0;
        bench.ram8(0xFF0140, c.held);
        m68k_regs.d[0] = 7; // the outcome names map 7
        ASSERT_TRUE(bench.call(0x008D20));
        EXPECT_EQ(bench.continued().back(), c.exit);
        EXPECT_EQ(loaded, c.held & 0x80 ? 7 : 0);
        EXPECT_EQ(bench.peek8(0xFFCDC3), 0) << "the map end clears the fresh-start flag";
    }
}

// The start of play takes the armies with bit 5 of +9 out of play: their control byte 0, every
// site they own rewritten to its kind's code minus 1, their units freed; others keep theirs.
TEST_F(Setup, BeginPlayRemovesMarkedArmies)
{
    std::vector<uint32_t> a7s;
    // stand-in: the map start runs the map loop, which does not come back
    bench.stand_in(0x0085D4, [&] {
        a7s.push_back(m68k_regs.a[7]);
        *return_request = 100000;
    });
    // stand-in: the available types are counted (not used on this path)
    bench.record_calls(0x00982C);
    // Terrain 10: site kind 2 of army 3; terrain 11: kind 5 of army 1; terrain 12: no site.
    ASSERT_TRUE(bench.rom().terrain_site(10, 0x23));
    ASSERT_TRUE(bench.rom().terrain_site(11, 0x51));
    ASSERT_TRUE(bench.rom().bytes(0x00B502, {40, 41, 42, 43, 44, 45, 46, 47}));
    for (uint32_t i = 0; i < 4096; ++i)
        bench.ram8(0xFFA000 + i, static_cast<uint8_t>(i % 3 == 0 ? 0x8A : i % 3 == 1 ? 11 : 12));
    for (uint32_t a = 0; a < 8; ++a) {
        bench.ram8(0xFFC800 + 32 * a + 9, a == 3 ? 0x22 : 0x02);
        bench.ram32(0xFFC800 + 32 * a + 4, 0xFFB000 + 48 * a);
        bench.ram8(0xFFC800 + 32 * a + 8, 2);
    }
    bench.ram8(0xFFC800 + 32 * 5 + 8, 0);
    bench.ram8(0xFFC800 + 32 * 5 + 9, 0x20); // marked, no unit records
    bench.ram_fill(0xFFB000, 256 * 24, 0x66);
    bench.ram8(0xFFCDB9, 1);
    bench.ram8(0xFFCDC3, 0);
    bench.ram8(0xFFCDE6, 1);
    bench.ram32(0xFFCDA6, 0xFFFFFEF0);
    ASSERT_TRUE(bench.call(0x00632E) || true);
    *return_request = 0;
    ASSERT_EQ(a7s.size(), 1u);
    EXPECT_EQ(a7s[0], 0xFFFFFEF0u);
    EXPECT_EQ(bench.calls(0x00982C), 0) << "no fresh start";
    EXPECT_EQ(bench.peek8(0xFFCDE6), 0);
    EXPECT_EQ(bench.peek8(0xFFCC24), 1);
    for (uint32_t i = 0; i < 4096; ++i)
        ASSERT_EQ(bench.peek8(0xFFA000 + i), i % 3 == 0 ? 41 : i % 3 == 1 ? 11 : 12) << i;
    EXPECT_EQ(bench.peek8(0xFFC800 + 32 * 3 + 9), 0);
    EXPECT_EQ(bench.peek8(0xFFC800 + 32 * 5 + 9), 0);
    EXPECT_EQ(bench.peek8(0xFFC800 + 32 * 1 + 9), 2);
    EXPECT_EQ(bench.peek8(0xFFB000 + 48 * 3), 0xFF);
    EXPECT_EQ(bench.peek8(0xFFB000 + 48 * 3 + 24), 0xFF);
    EXPECT_EQ(bench.peek8(0xFFB000 + 48 * 3 + 48), 0x66);
    EXPECT_EQ(bench.peek8(0xFFB000 + 48 * 1), 0x66);
}

// The set-up screen and the starts of play fill their addresses: the screen from $006146 to its
// menu description, the options up to begin_play, begin_play up to the map list.
TEST_F(Setup, LayoutFitsTheAddresses)
{
    // stand-in: the handler is the case's own
    bench.stand_in(0x0C5000, nullptr);
    kit::LayoutRecorder layout(SETUP);
    bench.ram8(0xFFCAF6, 1);
    run({{0x0C5000}, {0x0C5000, true, 0}, {0x0C5000, true, 2}, {0}});
    std::string own;
    for (size_t from = 0; from < layout.errors().size();) {
        size_t to = layout.errors().find('\n', from);
        std::string line = layout.errors().substr(from, to - from);
        if (line.find("$0061") != std::string::npos || line.find("$0062") != std::string::npos)
            own += line + "\n";
        from = to + 1;
    }
    EXPECT_EQ(own, "");
    EXPECT_EQ(layout.tiles(SETUP, 0x00621E), "");
    for (const kit::LayoutStep& step : layout.steps()) // nothing runs on past the end
        EXPECT_FALSE(step.address >= 0x00621E && step.address < 0x00621E + 8) << std::hex << step.address;
    std::vector<uint32_t> sites;
    for (const kit::LayoutCall& c : layout.calls_from(SETUP, 0x00621E))
        if (std::find(sites.begin(), sites.end(), c.site) == sites.end())
            sites.push_back(c.site);
    std::sort(sites.begin(), sites.end());
    EXPECT_EQ(sites, (std::vector<uint32_t>{0x006162, 0x00616C, 0x006176, 0x006194, 0x0061AE, 0x0061D6, 0x0061DA,
                                            0x0061DE, 0x0061F0, 0x0061F8, 0x0061FC, 0x006208, 0x00620E, 0x006210,
                                            0x006214}));
}

} // namespace
