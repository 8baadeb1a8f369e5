// The starts of play and the set-up options: their layouts against the addresses the routines
// name, their exit contracts, and the loops of the unit helpers against reference 68000 programs.
#include <algorithm>
#include <string>
#include <vector>

#include "game/kit/layout.h"
#include "game/sysprog/sysprog_routines.h"
#include "game/testing/diff_harness.h"
#include "game/title/title_test_support.h"
#include "runtime/dispatch/dispatch.h"

namespace {

using namespace title_test;

struct Starts : TitleBench {
    void SetUp() override
    {
        TitleBench::SetUp();
        ASSERT_TRUE(bench.use({register_system_routines, register_title_routines, register_sysprog_routines}));
        // The callees of other subsystems: stand-ins that return; the ends of the chains unwind.
        for (uint32_t a : {0x0068E0u, 0x006488u, 0x002006u, 0x00A138u, 0x0064F0u, 0x00982Cu, 0x008592u, 0x005AC6u,
                           0x010BEAu, 0x011096u, 0x008596u, 0x008284u, 0x00829Au, 0x008104u, 0x007C4Eu, 0x0082C0u,
                           0x008124u, 0x008166u, 0x007D5Eu})
            bench.record_calls(a);
        for (uint32_t a : {0x0085D4u, 0x006146u, 0x01342Cu, 0x01208Cu, 0x011E30u, 0x012274u, 0x01238Cu, 0x012476u})
            bench.stand_in(a, [] { *return_request = 100000; });
    }
    bool call(uint32_t address)
    {
        bool ok = bench.call(address);
        *return_request = 0;
        return ok;
    }
    static std::string own_errors(const kit::LayoutRecorder& layout, uint32_t from, uint32_t to)
    {
        std::string own, all = layout.errors();
        for (size_t at = 0; at < all.size();) {
            size_t end = all.find('\n', at);
            std::string line = all.substr(at, end - at);
            for (uint32_t a = from; a < to; a += 0x10)
                if (line.find(hex_text(a, 6).substr(0, 6)) != std::string::npos) {
                    own += line + "\n";
                    break;
                }
            at = end + 1;
        }
        return own;
    }
    // The tiling covers what starts before `to`; an instruction at or just past it (other than
    // a called routine's) means the routine runs into what follows.
    static std::string runs_on(const kit::LayoutRecorder& layout, uint32_t to)
    {
        for (const kit::LayoutCall& c : layout.calls())
            if (c.target == to)
                return "";
        for (const kit::LayoutStep& s : layout.steps())
            if (s.address >= to && s.address < to + 8)
                return "an instruction at " + hex_text(s.address, 6) + "\n";
        return "";
    }
    static std::vector<uint32_t> sites(const kit::LayoutRecorder& layout, uint32_t from, uint32_t to)
    {
        std::vector<uint32_t> out;
        for (const kit::LayoutCall& c : layout.calls_from(from, to))
            if (std::find(out.begin(), out.end(), c.site) == out.end())
                out.push_back(c.site);
        std::sort(out.begin(), out.end());
        return out;
    }
};

// new_campaign, the defaults and the single-map game's set-up fill $006088-$006146 and call from
// the sites their layout gives.
TEST_F(Starts, NewGamesLayout)
{
    kit::LayoutRecorder layout(0x006088);
    ASSERT_TRUE(call(0x006088));
    for (uint8_t match : {uint8_t{0}, uint8_t{1}}) {
        bench.ram8(0xFFCAF4, match);
        layout.restart(0x0060EA);
        ASSERT_TRUE(call(0x0060EA));
    }
    EXPECT_EQ(layout.errors(), "");
    EXPECT_EQ(layout.tiles(0x006088, 0x006146), "");
    EXPECT_EQ(runs_on(layout, 0x006146), "");
    EXPECT_EQ(sites(layout, 0x006088, 0x006146),
              (std::vector<uint32_t>{0x006088, 0x006094, 0x0060B2, 0x0060B6, 0x0060FA, 0x00610A, 0x006122, 0x00612C}));
}

// begin_play: both sides of every test (no scenario, a marked army with its own and other sites,
// a site-less cell, the fresh-start call) over $00632E-$0063C0.
TEST_F(Starts, BeginPlayLayout)
{
    ASSERT_TRUE(bench.rom().terrain_site(10, 0x23));
    ASSERT_TRUE(bench.rom().terrain_site(11, 0x21));
    for (uint32_t i = 0; i < 4096; ++i)
        bench.ram8(0xFFA000 + i, static_cast<uint8_t>(10 + i % 3));
    for (uint32_t a = 0; a < 8; ++a)
        bench.ram8(0xFFC800 + 32 * a + 9, a == 3 ? 0x20 : 0x01);
    bench.ram32(0xFFCDA6, m68k_regs.a[7] - 4);
    kit::LayoutRecorder layout(0x00632E);
    bench.ram8(0xFFCDB9, 0);
    ASSERT_TRUE(call(0x00632E));
    bench.ram8(0xFFCDB9, 1);
    for (uint8_t fresh : {uint8_t{0}, uint8_t{1}}) {
        bench.ram8(0xFFCDC3, fresh);
        layout.restart(0x00632E);
        ASSERT_TRUE(call(0x00632E));
    }
    EXPECT_EQ(layout.errors(), "");
    EXPECT_EQ(layout.tiles(0x00632E, 0x0063C0), "");
    EXPECT_EQ(runs_on(layout, 0x0063C0), "");
    EXPECT_EQ(sites(layout, 0x00632E, 0x0063C0), (std::vector<uint32_t>{0x0063A0, 0x0063B8}));
}

// The options with and without a scenario, over $00627A-$006304; on to begin_play at $00632E.
// The 42 bytes $006304-$00632E belong to none of our routines: the settings option is 14 bytes
// like its four siblings (TST.B abs.W, BEQ.W, JMP abs.L) and ends at $006304, nothing the title
// or the set-up screen runs reads them, and begin_play's own entry is $00632E. The set-up menu's
// description ($00621E-$00627A) has room for nine items against the eight handlers here: they
// may be the image's code of a ninth item's handler, reached only through that table, whose
// address then has no translated routine and is served from the image. Pinned as a span nothing
// of ours executes.
TEST_F(Starts, OptionsLayout)
{
    kit::LayoutRecorder layout(0x00627A);
    for (uint8_t chosen : {uint8_t{0}, uint8_t{1}})
        for (uint32_t option : {0x00627Au, 0x0062B8u, 0x0062CCu, 0x0062DAu, 0x0062E8u, 0x0062F6u}) {
            bench.ram8(0xFFCDB9, chosen);
            // stand-ins: the report screen answers as the case sets (backed out or not)
            bench.stand_in(0x010BEA, [] { m68k_regs.sr = static_cast<uint16_t>(m68k_regs.sr & ~0x04); });
            for (int twice = 0; twice < 2; ++twice) {
                layout.restart(option);
                ASSERT_TRUE(call(option));
                if (option != 0x00627A)
                    break;
                bench.stand_in(0x010BEA, [] { m68k_regs.sr = static_cast<uint16_t>(m68k_regs.sr | 0x04); });
            }
        }
    EXPECT_EQ(layout.errors(), "");
    EXPECT_EQ(layout.tiles(0x00627A, 0x006304), "");
    EXPECT_EQ(runs_on(layout, 0x006304), "");
    EXPECT_EQ(layout.tiles(0x00627A, 0x00632E, {{0x006304, 0x00632E}}), "");
    for (const kit::LayoutStep& s : layout.steps())
        EXPECT_FALSE(s.address >= 0x006304 && s.address < 0x00632E) << std::hex << s.address;
    EXPECT_EQ(sites(layout, 0x00627A, 0x006304),
              (std::vector<uint32_t>{0x006282, 0x006288, 0x00628E, 0x006296, 0x00629C, 0x0062A2}));
}

// The map list around its menu description ($006444-$00644F), and an entry of it.
TEST_F(Starts, MapListLayout)
{
    bool choose = false;
    // stand-in: the menu pick is the case's
    bench.stand_in(0x007D64, [&] {
        m68k_regs.a[1] = 0xFFEC0A;
        m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & ~0x04) | (choose ? 0 : 0x04));
    });
    kit::LayoutRecorder layout(0x0063C0);
    ASSERT_TRUE(call(0x0063C0));
    choose = true;
    layout.restart(0x0063C0);
    ASSERT_TRUE(call(0x0063C0));
    for (uint32_t cursor : {0xFFE430u, 0xFFE43Eu}) {
        bench.ram16(0xFFEC04, 3);
        bench.ram32(0xFFEC06, 0x07EF28);
        m68k_regs.a[0] = 0xFFEC04;
        m68k_regs.d[0] = 0xFFE430;
        m68k_regs.a[2] = cursor;
        layout.restart(0x0066F0);
        ASSERT_TRUE(call(0x0066F0));
    }
    EXPECT_EQ(layout.errors(), "");
    EXPECT_EQ(layout.tiles(0x0063C0, 0x006488, {{0x006444, 0x006450}}), "");
    EXPECT_EQ(runs_on(layout, 0x006488), "");
    EXPECT_EQ(layout.tiles(0x0066F0, 0x006758), "");
    EXPECT_EQ(runs_on(layout, 0x006758), "");
    EXPECT_EQ(sites(layout, 0x0063C0, 0x006758),
              (std::vector<uint32_t>{0x0063F2, 0x00640A, 0x00641A, 0x006438, 0x00643C, 0x006454, 0x006458, 0x00646C,
                                     0x006470, 0x006708, 0x006716, 0x006728, 0x00673A, 0x00674C}));
}

// The sequence screen fills $00698E up to its prepared menu at $006A48.
TEST_F(Starts, SequenceScreenLayout)
{
    int runs = 0;
    // stand-in: the menu pick is the case's; the handler is the case's own
    bench.stand_in(0x007D6A, [&] {
        m68k_regs.a[0] = 0x0C6000;
        m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & ~0x04) | (runs++ ? 0x04 : 0));
    });
    bench.record_calls(0x0C6000);
    kit::LayoutRecorder layout(0x00698E);
    ASSERT_TRUE(call(0x00698E));
    EXPECT_EQ(layout.errors(), "");
    EXPECT_EQ(layout.tiles(0x00698E, 0x006A48), "");
    EXPECT_EQ(runs_on(layout, 0x006A48), "");
    EXPECT_EQ(sites(layout, 0x00698E, 0x006A48),
              (std::vector<uint32_t>{0x00698E, 0x006992, 0x0069B4, 0x0069C4, 0x0069DA, 0x0069EA, 0x0069FA, 0x006A16,
                                     0x006A1C}));
}

// Exit contracts: only the listed registers change, the condition codes as stated.
TEST_F(Starts, ExitContracts)
{
    struct Case {
        const char* name;
        uint32_t address;
        ExitContract contract;
        std::vector<std::pair<int, uint32_t>> inputs; // 0-7 Dn, 8-14 An
    };
    ASSERT_TRUE(bench.rom().bytes(0x0A0000, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x80, 0x00}));
    bench.ram32(0xFFC800 + 4, 0xFFB000);
    bench.ram8(0xFFC800 + 9, 1);
    bench.ram8(0xFFC800 + 8, 2);
    const Case cases[] = {
        {"campaign_settings_defaults", 0x0060C0, {"", "", std::nullopt}, {}},
        {"title_item_draw", 0x006026, {"d1/d7/a0-a1", "", std::nullopt}, {{8, 0x0A0000}, {9, 0xFF8100}}},
        {"title_item_draw_layout", 0x006004, {"d1/d7/a0-a1", "", std::nullopt}, {{8, 0x0A0000}, {9, 0xFF8100}}},
        {"army_units_skip", 0x006820, {"a3", "", std::nullopt}, {{11, 0x0A0000}}},
        {"army_units_place", 0x006758, {"a3", "N1", std::nullopt}, {{11, 0x0A0006}, {9, 0xFFC800}}},
        {"army_units_refit", 0x00690C, {"d0/d6", "", std::nullopt}, {{9, 0xFFC800}}},
        // A0 the record, A1 past the fields, D1 and D3 the printers' arguments; the flags of the
        // text mode's clear.
        {"scenario_list_entry_draw, another entry", 0x0066F0, {"d1/d3/a0-a1", "N0 Z1 V0 C0", std::nullopt},
         {{8, 0xFFEC04}, {9, 0xFF8200}, {0, 0xFFE430}, {10, 0xFFE43E}}},
        {"scenario_list_entry_draw, the cursor entry", 0x0066F0, {"d1/d3/a0-a1", "N0 Z1 V0 C0", std::nullopt},
         {{8, 0xFFEC04}, {9, 0xFF8200}, {0, 0xFFE430}, {10, 0xFFE430}}},
    };
    bench.ram16(0xFFEC04, 3);
    bench.ram32(0xFFEC06, 0x07EF28 + 3 * 112);
    // stand-in: the replenishment is its own tests'
    bench.record_calls(0x00E3C2);
    bench.ram32(0xFFCC10, 0xFFC800);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int r = 0; r < 7; ++r) {
            m68k_regs.d[r] = 0x01010101u * static_cast<uint32_t>(0x10 + r);
            m68k_regs.a[r] = 0x00A0A0A0u + static_cast<uint32_t>(r);
        }
        m68k_regs.d[7] = 0x17171717;
        for (auto [r, v] : c.inputs)
            (r < 8 ? m68k_regs.d[r] : m68k_regs.a[r - 8]) = v;
        EXPECT_TRUE(bench.call_keeping(c.address, c.contract));
    }
}

const char* const kUnitHelpers = R"(
 tst.w %d7
 bmi.w 2f
1: clr.l (%a6)
 clr.l 4(%a6)
 clr.l 8(%a6)
 clr.l 12(%a6)
 clr.l 16(%a6)
 clr.l 20(%a6)
 move.b #0xFF,(%a6)
 adda.l #24,%a6
 dbf %d7,1b
2: rts
)";

const char* const kSkip = R"(
 move.l %d6,-(%a7)
1: move.b (%a3)+,%d6
 bmi.w 2f
 addq.l #2,%a3
 bra.w 1b
2: move.l (%a7)+,%d6
 rts
)";

TEST(StartsDiff, UnitHelpersAgreeWithTheReference68000)
{
    if (!DiffHarness::available())
        GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    DiffHarness h({{0x0068E0, kUnitHelpers}, {0x006820, kSkip}}, {register_title_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        b.ram_fill(0xFFB000, 256 * 24, 0x5A);
        ASSERT_TRUE(b.rom().bytes(0x0A0000, {0x01, 0x02, 0x03, 0x7F, 0x00, 0x00, 0x80, 0xFF}));
    });
    for (uint16_t count : {uint16_t{0xFFFF}, uint16_t{0}, uint16_t{3}, uint16_t{255}})
        EXPECT_TRUE(h.agrees(0x0068E0, [count](GuestBench&) {
            m68k_regs.a[6] = 0xFFB000;
            m68k_regs.d[7] = count;
        }));
    for (uint32_t list : {0x0A0000u, 0x0A0006u, 0x0A0007u})
        EXPECT_TRUE(h.agrees(0x006820, [list](GuestBench&) { m68k_regs.a[3] = list; }));
}

} // namespace
