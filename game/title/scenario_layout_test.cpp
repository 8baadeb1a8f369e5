// Layouts of the scenario routines: over runs that take every path, the kit's instruction lengths
// summed from each entry reach the next entries the routines' descriptions give.
// Callees are stand-ins throughout: a layout check follows the routine's own instructions, and
// the stand-ins steer it down each of its paths.
#include <functional>
#include <set>
#include <tuple>
#include <vector>

#include "game/kit/layout.h"
#include "game/testing/image_records.h"
#include "game/title/scenario_test_support.h"
#include "game/title/title_test_support.h"

namespace {

using namespace title_test;

constexpr uint32_t LAYOUT_PLACEMENT = 0x0A8000; // a unit placement stream

using Calls = std::set<std::tuple<uint32_t, uint32_t, uint32_t>>; // site, target, return address

Calls seen_calls(const kit::LayoutRecorder& layout, uint32_t from, uint32_t to)
{
    Calls seen;
    for (const kit::LayoutCall& c : layout.calls_from(from, to))
        seen.insert({c.site, c.target, c.return_address});
    return seen;
}

struct ScenarioLayout : TitleBench {
    // Each run prepares the bench and answers whether the routine returns to its caller; the
    // runs' layout from `from` must tile [from, to) and make exactly `calls`.
    void check(uint32_t from, uint32_t to, const std::vector<std::function<bool()>>& runs, const Calls& calls)
    {
        kit::LayoutRecorder layout(from);
        for (const auto& run : runs) {
            const bool returns = run();
            layout.restart(from);
            const bool returned = bench.call(from);
            if (returns) {
                ASSERT_TRUE(returned);
            }
            *return_request = 0;
        }
        EXPECT_EQ(layout.errors(), "");
        EXPECT_EQ(layout.tiles(from, to), "");
        EXPECT_EQ(seen_calls(layout, from, to), calls);
        // The tiling covers what starts before `to`: nothing may run on past it either.
        for (const kit::LayoutStep& s : layout.steps())
            EXPECT_FALSE(s.address >= to && s.address < to + 8) << "an instruction at " << std::hex << s.address;
    }
};

// army_units_skip over a list of two units and over a list of only its end byte, up to the
// carry-over's entry.
TEST_F(ScenarioLayout, ListSkip)
{
    ASSERT_TRUE(bench.rom().bytes(LAYOUT_PLACEMENT, {0x04, 0x08, 0x05, 0x10, 0x0C, 0x05, 0x80, 0xFF}));
    auto list = [](uint32_t at) {
        return [at] {
            m68k_regs.a[3] = at;
            return true;
        };
    };
    check(0x006820, 0x006832, {list(LAYOUT_PLACEMENT), list(LAYOUT_PLACEMENT + 7)}, {});
}

// unit_records_clear with a negative count (nothing cleared) and with two records, up to the
// refit's entry.
TEST_F(ScenarioLayout, UnitRecordsClear)
{
    auto count = [](uint32_t n) {
        return [n] {
            m68k_regs.a[6] = 0xFFB000;
            m68k_regs.d[7] = n;
            return true;
        };
    };
    check(0x0068E0, 0x00690C, {count(0xFFFF), count(1)}, {});
}

// army_units_refit of an army with a free and an occupied slot and of one with no slot, up to
// the next routine at $00698E; unit_replenish is called at $006978.
TEST_F(ScenarioLayout, Refit)
{
    bench.stand_in(0x00E3C2, [] {});
    auto army = [this](uint8_t slots) {
        return [this, slots] {
            bench.ram_fill(0xFFC800, 32, 0);
            bench.ram32(0xFFC804, 0xFFFFB000);
            bench.ram8(0xFFC808, slots);
            bench.ram32(0xFFCC10, 0xFFFFC800);
            bench.ram_fill(0xFFB000, 2 * 24, 0x11);
            bench.ram8(0xFFB000, 0xFF);
            m68k_regs.a[1] = 0xFFFFC800;
            return true;
        };
    };
    check(0x00690C, 0x00698E, {army(2), army(0)}, {{0x006978, 0x00E3C2, 0x00697C}});
}

// campaign_carry_over on the new start date (one day), three days before it, a year, a month
// before and after it; computer armies with and without slots; a player army with none; no player
// army (on to the title, A7 from $FFCDA6).
TEST_F(ScenarioLayout, CarryOver)
{
    bench.stand_in(0x00F6BC, [] { m68k_regs.d[0] = 50; });
    bench.stand_in(0x008CDC, [this] { next_day_thirty(bench); });
    bench.stand_in(0x00690C, [] {});
    bench.stand_in(0x0068E0, [] {});
    bench.stand_in(0x009868, [] {});
    bench.stand_in(0x005EAA, [] { *return_request = 100000; });
    Scenario s;
    s.name = "LAYOUTS ";
    s.year = 42, s.month = 5, s.day = 10;
    ASSERT_TRUE(bench.rom().scenario(0, s));

    // Army 0 computer with two slots, 1 the player (or a computer army), 2 computer without slots.
    auto run = [this](uint8_t year, uint8_t month, uint8_t day, uint8_t player_slots, bool player) {
        return [=, this] {
            bench.ram_fill(0xFFC800, 8 * 32, 0);
            bench.ram8(0xFFC808, 2);
            bench.ram8(0xFFC809, 2);
            bench.ram8(0xFFC828, player_slots);
            bench.ram8(0xFFC829, player ? 1 : 2);
            bench.ram8(0xFFC849, 2);
            bench.ram8(0xFFCC14, year), bench.ram8(0xFFCC15, month), bench.ram8(0xFFCC16, day);
            bench.ram32(0xFFCDA6, m68k_regs.a[7] - 4);
            m68k_regs.a[0] = 0x07EF28;
            return player;
        };
    };
    check(0x006832, 0x0068E0,
          {run(42, 5, 10, 2, true), run(42, 5, 7, 2, true), run(41, 5, 12, 2, true), run(43, 1, 1, 0, true),
           run(42, 4, 20, 2, true), run(42, 6, 1, 2, true), run(42, 5, 10, 2, false)},
          {{0x006860, 0x00F6BC, 0x006866},
           {0x006872, 0x00690C, 0x006876},
           {0x006876, 0x008CDC, 0x00687C},
           {0x0068A2, 0x00F6BC, 0x0068A8},
           {0x0068CE, 0x0068E0, 0x0068D2},
           {0x0068DA, 0x009868, 0x0068DE}});
}

// scenario_init over both fresh-start answers: armies out of play, kept and placed, the three
// music cases, and bounds at the map's edges and inside them (every marking loop), up to the
// list-entry routine at $0066F0; the list calls at $006642 and $006652.
TEST_F(ScenarioLayout, Initialisation)
{
    bench.stand_in(0x006820, [] {});
    bench.stand_in(0x006758, [] {});
    Scenario edges, inside;
    edges.name = inside.name = "LAYOUTS ";
    edges.first_column = 0, edges.end_column = 64, edges.first_row = 0, edges.end_row = 64;
    inside.first_column = 2, inside.end_column = 60, inside.first_row = 3, inside.end_row = 50;
    for (Scenario* s : {&edges, &inside}) {
        s->armies[0].country = 0x80, s->armies[0].controller = 2;
        s->armies[1].country = 7, s->armies[1].controller = 1;
        s->armies[2].country = 3, s->armies[2].controller = 0;
        s->armies[3].country = 6, s->armies[3].controller = 0x80;
    }
    ASSERT_TRUE(bench.rom().scenario(0, edges));
    ASSERT_TRUE(bench.rom().scenario(1, inside));
    auto run = [this](uint32_t map, uint8_t fresh) {
        return [=, this] {
            bench.ram8(0xFFCDC3, fresh);
            m68k_regs.a[0] = 0x07EF28 + 112 * map;
            return true;
        };
    };
    check(0x00650E, 0x0066F0, {run(0, 1), run(1, 0)}, {{0x006642, 0x006820, 0x006648}, {0x006652, 0x006758, 0x006658}});
}

// army_units_place over a list of two units and over its end byte alone, up to the list skip.
TEST_F(ScenarioLayout, UnitPlacement)
{
    ASSERT_TRUE(bench.rom().bytes(LAYOUT_PLACEMENT, {0x04, 0x08, 0x05, 0x10, 0x0C, 0x05, 0x80, 0xFF}));
    auto list = [this](uint32_t at) {
        return [this, at] {
            bench.ram_fill(0xFFC800, 32, 0);
            bench.ram32(0xFFC804, 0xFFFFB000);
            m68k_regs.a[1] = 0xFFFFC800;
            m68k_regs.a[3] = at;
            m68k_regs.d[7] = 3;
            return true;
        };
    };
    check(0x006758, 0x006820, {list(LAYOUT_PLACEMENT), list(LAYOUT_PLACEMENT + 6)}, {});
}

// continue_game: a cancelled window (on to the title), a slot refused by its signature (the
// window again), a good slot (on to the map loop), up to new_campaign at $006088.
TEST_F(ScenarioLayout, ContinuingACampaign)
{
    std::vector<char> answers; // 'c' cancel, 'b' bad slot, 'g' good slot, one per window run
    size_t next = 0;
    for (uint32_t a : {0x011C66u, 0x011946u, 0x0126E4u, 0x009D90u, 0x008B1Au, 0x009F38u})
        bench.stand_in(a, [] {});
    bench.stand_in(0x007D64, [&] {
        m68k_regs.a[1] = 0xFFE430;
        bool cancel = answers[next] == 'c';
        m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & ~0x04) | (cancel ? 0x04 : 0));
    });
    bench.stand_in(0x011BE8, [&] {
        bool bad = answers[next++] == 'b';
        m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & ~0x08) | (bad ? 0x08 : 0));
    });
    bench.stand_in(0x005EAA, [] { *return_request = 100000; });
    bench.stand_in(0x00863E, [] { *return_request = 100000; });
    auto run = [&](std::vector<char> a) {
        return [&answers, &next, a] {
            answers = a;
            next = 0;
            return false;
        };
    };
    check(0x00603C, 0x006088, {run({'c'}), run({'b', 'g'})},
          {{0x006042, 0x011C66, 0x006048}, {0x006048, 0x007D64, 0x00604C}, {0x006058, 0x011BE8, 0x00605E},
           {0x006064, 0x011946, 0x00606A}, {0x00606A, 0x0126E4, 0x006070}, {0x006070, 0x009D90, 0x006076},
           {0x006076, 0x008B1A, 0x00607C}, {0x00607C, 0x009F38, 0x006082}});
}

} // namespace
