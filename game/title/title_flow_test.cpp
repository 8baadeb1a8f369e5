// The title on the bench with scripted pads: each item reaches its handler, the layout item
// toggles the option and writes its letters into battery RAM; continuing a saved campaign; the
// set-up screen and its options, with the retry path's stack level; the starts of play.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "game/kit/layout.h"
#include "game/reports/reports_routines.h"
#include "game/sysprog/sysprog_routines.h"
#include "game/testing/ram_builders.h"
#include "game/title/title_test_support.h"
#include "runtime/machine/machine_state.h"

namespace {

using namespace title_test;

constexpr uint32_t CONTINUE = 0x00603C, NEW = 0x006088, SINGLE = 0x0060EA, LAYOUT = 0x005FDA;
constexpr uint32_t TEXT0 = 0x0C0000;

struct Flow : TitleBench {
    std::vector<uint8_t> held_script; // held buttons of each frame; B once it runs out
    int frames = 0;
    std::vector<uint8_t> sounds;
    std::vector<std::pair<uint32_t, uint16_t>> prints; // A0 and $FFCD3E of each tile print

    void SetUp() override
    {
        TitleBench::SetUp();
        ASSERT_TRUE(bench.use(
            {register_system_routines, register_title_routines, register_sysprog_routines, register_reports_routines}));
        // stand-ins: the frame step feeds the scripted pads; the screens, the font upload, the printers
        // and the sounds the flow starts are noted; menu runs give the scripted picks
        bench.stand_in(0x01405A, [this] {
            uint8_t before = bench.peek8(0xFF0140);
            uint8_t held = frames < static_cast<int>(held_script.size()) ? held_script[frames] : 0x10;
            if (frames > 3000)
                held = 0x40; // A: choose whatever the cursor is on
            bench.ram8(0xFF0140, held);
            bench.ram8(0xFF0141, static_cast<uint8_t>(held & ~before));
            bench.ram8(0xFF0122, static_cast<uint8_t>(bench.peek8(0xFF0122) + 1));
            ++frames;
        });
        bench.stand_in(0x008564, [this] { sounds.push_back(static_cast<uint8_t>(m68k_regs.d[0])); });
        // The tile printer as the game does it, noting each text and base word.
        bench.stand_in(0x008104, [this] {
            prints.push_back({m68k_regs.a[0], bench.peek16(0xFFCD3E)});
            uint32_t n = m68k_read8(m68k_regs.a[0]) + 1u;
            for (uint32_t i = 0; i < n; ++i)
                bench.ram16(m68k_regs.a[1] + 2 * i, static_cast<uint16_t>(bench.peek16(0xFFCD3E) + m68k_read8(m68k_regs.a[0] + 1 + i)));
            m68k_regs.a[0] += n + 1;
            m68k_regs.a[1] += 2 * n;
            bench.ram32(0xFFCD00, m68k_regs.a[1]);
        });
        // stand-ins: the screen reset and the font upload are whole-screen work the cases only count
        bench.record_calls(0x00A138);
        ASSERT_TRUE(bench.count_calls(0x0081FE));
        // The emulated expansion port reads $FF: masks that are not 0 give identifier $F.
        ASSERT_TRUE(bench.rom().bytes(0x0FA5B4, {0x40, 0x0C, 0x00, 0x0C, 0x40, 0x03, 0x00, 0x03}));
        ASSERT_TRUE(bench.rom().bytes(0x0EF15E, {0x01, 0x07, 0x08}));
        // Four items, one a row: continue, new campaign, single map, layout.
        const uint32_t handlers[4] = {CONTINUE, NEW, SINGLE, LAYOUT};
        for (uint32_t i = 0; i < 4; ++i) {
            uint32_t at = 0x005F58 + 14 * i;
            ASSERT_TRUE(bench.rom().bytes(at, {0x00, static_cast<uint8_t>(i)}));
            ASSERT_TRUE(bench.rom().longs(at + 2, {TEXT0 + 16 * i, i == 3 ? 0x006004u : 0x006026u, handlers[i]}));
        }
        ASSERT_TRUE(bench.rom().be16(0x005F90, 0xFFFF));
        for (uint32_t i = 0; i < 13; ++i)
            ASSERT_TRUE(bench.rom().bytes(TEXT0 + 16 * i, {0x02, 0x01, 0x02, static_cast<uint8_t>(i)}));
        ASSERT_TRUE(bench.rom().pattern(0x005F92, 72, [](uint32_t i) { return 0x30 + i; }));
        battery_ram_on();
    }
    // Down pressed `steps` times, then the buttons of `choose`.
    static std::vector<uint8_t> walk(int steps, uint8_t choose)
    {
        std::vector<uint8_t> s;
        // The held direction moves the cursor once every six frames.
        for (int i = 0; i < steps; ++i) {
            s.insert(s.end(), 6, 0x02);
            s.insert(s.end(), 6, 0x00);
        }
        s.insert(s.end(), 5, 0x00);
        s.push_back(choose);
        s.push_back(0x00);
        return s;
    }
    void run_title(std::vector<uint8_t> script)
    {
        held_script = std::move(script);
        frames = 0;
        ASSERT_TRUE(bench.call(0x005EAA));
    }
};

// Each item's handler is entered by a jump with A0 = the handler and A1 = the entry's text; the
// title set itself up first: its stack pointer, the stop sound, its colours, window and table.
TEST_F(Flow, EachTitleItemReachesItsHandler)
{
    struct Case {
        int steps;
        uint8_t button;
        uint32_t handler;
    };
    const Case cases[] = {{0, 0x40, CONTINUE}, {1, 0x40, NEW}, {2, 0x20, SINGLE}, {0, 0x20, CONTINUE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handler);
        GuestBench* b = &bench;
        for (uint32_t h : {CONTINUE, NEW, SINGLE})
            b->continuation(h);
        bench.ram_fill(0xFF0300, 0x80, 0x5A);
        uint32_t a7 = m68k_regs.a[7];
        sounds.clear();
        run_title(walk(c.steps, c.button));
        ASSERT_FALSE(bench.continued().empty());
        EXPECT_EQ(bench.continued().back(), "continued at " + hex_text(c.handler, 6));
        EXPECT_EQ(m68k_regs.a[0], c.handler);
        EXPECT_EQ(m68k_regs.a[1], TEXT0 + 16 * static_cast<uint32_t>(c.steps));
        EXPECT_EQ(bench.peek32(0xFFCDA6), a7 - 4) << "A7 at the title's entry";
        ASSERT_FALSE(sounds.empty());
        EXPECT_EQ(sounds.front(), 0xE1);
        for (uint32_t i = 0; i < 64; ++i)
            EXPECT_EQ(bench.peek16(0xFF0300 + 2 * i), i == 12 ? 0x0EEE : i == 28 ? 0x02C2 : 0) << i;
        EXPECT_EQ(bench.peek8(0xFFCDA0), 1);
        EXPECT_EQ(bench.peek16(0xFFCD3E), 0x8607);
        EXPECT_EQ(bench.peek16(0xFFCD06), 0x0C0D);
        EXPECT_EQ(bench.peek16(0xFFCD30), 0x0003);
        EXPECT_EQ(bench.peek16(0xFFCD32), 0x0001);
        EXPECT_EQ(bench.peek32(0xFFCD34), 0x100A1F18u);
        EXPECT_EQ(bench.peek8(0xFFCDB0), 1);
        for (uint32_t i = 0; i < 72; ++i)
            ASSERT_EQ(bench.peek8(0xFFE420 + i), i < 58 ? m68k_read8(0x005F58 + i) : 0x30 + (i - 58)) << i;
    }
    EXPECT_EQ(bench.calls(0x00A138), 4);
    EXPECT_EQ(bench.calls(0x0081FE), 4);
}

// The layout from save RAM ('A' then 'C' is layout 1, anything else 0); choosing the layout item
// flips it and writes 'A','C' for 1 and 'C','A' for 0 whatever the bytes held; the menu keeps
// running and the item's label follows at the next redraw.
TEST_F(Flow, LayoutItemTogglesAndStoresItsLetters)
{
    struct Case {
        uint8_t first, second;
        uint8_t layout_before;
    };
    const Case cases[] = {{'A', 'C', 1}, {'A', 'X', 0}, {0xFF, 0xFF, 0}, {'C', 'A', 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        // continuation: the continue item goes on into the saved game, which does not come back
        bench.continuation(CONTINUE);
        m68k_write8(0x20FFF9, c.first);
        m68k_write8(0x20FFFB, c.second);
        prints.clear();
        // Layout item (row 3), then up three rows to continue.
        std::vector<uint8_t> s = walk(3, 0x40);
        for (int i = 0; i < 3; ++i) {
            s.insert(s.end(), 6, 0x01);
            s.insert(s.end(), 6, 0x00);
        }
        s.push_back(0x40);
        run_title(s);
        uint8_t now = c.layout_before ^ 1;
        EXPECT_EQ(bench.peek8(0xFFCDE7), now);
        EXPECT_EQ(m68k_read8(0x20FFF9), now ? 'A' : 'C');
        EXPECT_EQ(m68k_read8(0x20FFFB), now ? 'C' : 'A');
        EXPECT_EQ(bench.continued().back(), "continued at $00603C");
        // The layout item's text: its own while the option is 0, the alternative while 1; the
        // current item on palette line 1.
        bool saw_before = false, saw_after = false;
        for (auto [text, base] : prints) {
            if (text == TEXT0 + 48 || text == 0x0EF15E) {
                bool alt = text == 0x0EF15E;
                (alt == (c.layout_before == 1) ? saw_before : saw_after) = true;
            }
            EXPECT_TRUE(base == 0x8607 || base == 0xA607);
        }
        EXPECT_TRUE(saw_before);
        EXPECT_TRUE(saw_after);
    }
}

// The link device (identifier 0) takes the five-item table at $005F92.
TEST_F(Flow, LinkDeviceTakesTheFiveItemTable)
{
    bench.rom().clear();
    ASSERT_TRUE(bench.rom().bytes(0x0FA5B4, {0x40, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00}));
    for (uint32_t i = 8; i < 13; ++i)
        ASSERT_TRUE(bench.rom().bytes(TEXT0 + 16 * i, {0x02, 0x01, 0x02, static_cast<uint8_t>(i)}));
    for (uint32_t i = 0; i < 5; ++i) {
        uint32_t at = 0x005F92 + 14 * i;
        ASSERT_TRUE(bench.rom().bytes(at, {0x00, static_cast<uint8_t>(i)}));
        ASSERT_TRUE(bench.rom().longs(at + 2, {TEXT0 + 16 * (8 + i), 0x006026u, 0x0D0000u + i}));
    }
    ASSERT_TRUE(bench.rom().be16(0x005F92 + 70, 0xFFFF));
    // continuation: the item's handler is the case's own and does not come back
    bench.continuation(0x0D0000);
    run_title(walk(0, 0x40));
    EXPECT_EQ(bench.continued().back(), "continued at $0D0000");
    for (uint32_t i = 0; i < 72; ++i)
        ASSERT_EQ(bench.peek8(0xFFE420 + i), m68k_read8(0x005F92 + i)) << i;
}

// The title's routines fill $005EAA-$005F58 and $005FDA-$00603C around their tables; the calls
// sit at the sites the layout gives.
TEST_F(Flow, TitleLayoutFitsTheAddresses)
{
    bench.continuation(CONTINUE);
    kit::LayoutRecorder layout(0x005EAA);
    m68k_write8(0x20FFF9, 'A');
    m68k_write8(0x20FFFB, 'C');
    std::vector<uint8_t> s = walk(3, 0x40); // toggle to 0
    s.insert(s.end(), 5, 0x00);
    s.push_back(0x40); // toggle to 1
    for (int i = 0; i < 3; ++i) {
        s.insert(s.end(), 6, 0x01);
        s.insert(s.end(), 6, 0x00);
    }
    s.insert(s.end(), 5, 0x00);
    s.push_back(0x10); // cancel: the menu again
    s.insert(s.end(), 5, 0x00);
    s.push_back(0x40);
    run_title(s);
    // The link device's table: the other side of the identifier test.
    bench.rom().clear();
    ASSERT_TRUE(bench.rom().bytes(0x0FA5B4, {0x40, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00}));
    ASSERT_TRUE(bench.rom().bytes(0x005F92, {0x00, 0x00}));
    ASSERT_TRUE(bench.rom().longs(0x005F94, {TEXT0, 0x006026u, 0x0D0000u}));
    ASSERT_TRUE(bench.rom().be16(0x005FA0, 0xFFFF));
    ASSERT_TRUE(bench.rom().bytes(TEXT0, {0x00, 0x01}));
    // continuation: the item's handler is the case's own and does not come back
    bench.continuation(0x0D0000);
    layout.restart(0x005EAA);
    run_title(walk(0, 0x40));
    std::string own;
    for (size_t from = 0; from < layout.errors().size();) {
        size_t to = layout.errors().find('\n', from);
        std::string line = layout.errors().substr(from, to - from);
        // After a draw routine's RTS the menu engine's own instructions follow, which it does
        // not label.
        bool draw_return = line.find("after the jump before $00603C") != std::string::npos ||
                           line.find("after the jump before $006026") != std::string::npos;
        if (!draw_return && (line.find("$005F") != std::string::npos || line.find("$005E") != std::string::npos ||
                             line.find("$0060") != std::string::npos))
            own += line + "\n";
        from = to + 1;
    }
    EXPECT_EQ(own, "");
    EXPECT_EQ(layout.tiles(0x005EAA, 0x005F58), "");
    for (const kit::LayoutStep& step : layout.steps()) // nothing runs on past the end
        EXPECT_FALSE(step.address >= 0x005F58 && step.address < 0x005F58 + 8) << std::hex << step.address;
    EXPECT_EQ(layout.tiles(0x005FDA, 0x00603C), "");
    std::vector<uint32_t> sites;
    for (const kit::LayoutCall& c : layout.calls_from(0x005EAA, 0x00603C))
        if (std::find(sites.begin(), sites.end(), c.site) == sites.end())
            sites.push_back(c.site);
    std::sort(sites.begin(), sites.end());
    EXPECT_EQ(sites, (std::vector<uint32_t>{0x005EB2, 0x005ECE, 0x005EDE, 0x005F2A, 0x005F4C, 0x005F50, 0x00601A, 0x006030}));
}

// ---- Continuing a saved campaign.

struct Continue : Flow {
    std::vector<std::string> calls;
    std::vector<int> choices; // slot chosen by each menu run; -1 cancels
    size_t runs = 0;
    void SetUp() override
    {
        Flow::SetUp();
        for (uint32_t a : {0x011C66u, 0x011946u, 0x0126E4u, 0x009D90u, 0x008B1Au, 0x009F38u})
            bench.stand_in(a, [this, a] {
                calls.push_back(hex_text(a, 6));
                if (a == 0x011946) {
                    EXPECT_EQ(bench.peek8(0xFFCDE6), 0);
                    calls.back() += " A0=" + hex_text(m68k_regs.a[0], 6) + " A2=" + hex_text(m68k_regs.a[2], 6);
                }
            });
        // The slot list the window builds: three items whose first long is the slot base.
        const uint32_t slots[3] = {0x200003, 0x205503, 0x20AA03};
        for (uint32_t i = 0; i < 3; ++i)
            bench.ram32(0xFFEC04 + 4 * i, slots[i]);
        // stand-in: the menu pick is the case's
        bench.stand_in(0x007D64, [this] {
            int c = runs < choices.size() ? choices[runs] : -1;
            ++runs;
            EXPECT_EQ(bench.peek8(0xFFCDB0), 0) << "C does not choose a slot";
            if (c < 0) {
                m68k_regs.d[0] = 0;
                m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & ~0x0F) | 0x04);
                return;
            }
            m68k_regs.a[1] = 0xFFEC04 + 4 * static_cast<uint32_t>(c);
            m68k_regs.d[0] = 1;
            m68k_regs.sr = static_cast<uint16_t>(m68k_regs.sr & ~0x0F);
        });
        save_signature_in_image(bench);
        // continuations: the map loop and the title screen do not come back
        bench.continuation(0x00863E);
        bench.continuation(0x005EAA);
    }
};

TEST_F(Continue, SignatureDecidesAndCancelGoesToTheTitle)
{
    struct Case {
        const char* name;
        std::vector<int> choices;
        const char* continued;
        size_t runs;
    };
    sign_slot(0x205503);
    const Case cases[] = {
        {"a good slot", {1}, "continued at $00863E", 1},
        {"bad slots re-run the menu", {0, 2, 1}, "continued at $00863E", 3},
        {"cancel", {-1}, "continued at $005EAA", 1},
        {"a bad slot, then cancel", {2, -1}, "continued at $005EAA", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        choices = c.choices;
        runs = 0;
        bench.ram8(0xFFCDE6, 2);
        ASSERT_TRUE(bench.call(CONTINUE));
        EXPECT_EQ(bench.continued().back(), c.continued);
        EXPECT_EQ(runs, c.runs);
        std::vector<std::string> want = {"$011C66"};
        if (std::string(c.continued).find("863E") != std::string::npos)
            want.insert(want.end(), {"$011946 A0=$205503 A2=$20A983", "$0126E4", "$009D90", "$008B1A", "$009F38"});
        EXPECT_EQ(calls, want);
    }
}

TEST_F(Continue, LayoutFitsTheAddresses)
{
    sign_slot(0x205503);
    choices = {0, 1};
    kit::LayoutRecorder layout(CONTINUE);
    ASSERT_TRUE(bench.call(CONTINUE));
    choices = {-1};
    runs = 0;
    layout.restart(CONTINUE);
    ASSERT_TRUE(bench.call(CONTINUE));
    EXPECT_EQ(layout.errors(), "");
    EXPECT_EQ(layout.tiles(CONTINUE, NEW), "");
    std::vector<uint32_t> sites;
    for (const kit::LayoutCall& c : layout.calls_from(CONTINUE, NEW))
        sites.push_back(c.site);
    EXPECT_EQ(sites, (std::vector<uint32_t>{0x006042, 0x006048, 0x006058, 0x006048, 0x006058, 0x006064, 0x00606A,
                                            0x006070, 0x006076, 0x00607C, 0x006042, 0x006048}));
}

} // namespace
