// The system program's menu engine and save-slot chooser: the build from item records, list
// items and fillers, conditional items, the cursor's wraps and scrolls, the choice, the
// signature check and the glyph upload.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/kit/layout.h"
#include "game/sysprog/sysprog_test_support.h"
#include "runtime/cpu/bus_access.h"

namespace {

constexpr uint32_t ITEMS = 0x0FC0D4;
constexpr uint32_t DRAW_LINE = 0x0F0100;
constexpr uint32_t HANDLER = 0x0F0200;
constexpr uint32_t ENTRIES = 0xFFE420;

struct Menu : ::testing::Test {
    GuestBench bench;
    std::vector<uint32_t> drawn; // A0 of each draw
    std::vector<uint8_t> script; // newly pressed buttons, one a frame
    size_t frame = 0;
    void SetUp() override
    {
        ASSERT_TRUE(bench.use(sysprog_test::routines()));
        bench.stand_in(DRAW_LINE, [this] { drawn.push_back(m68k_regs.a[0]); });
        bench.stand_in(0x0FA73C, [this] {
            bench.ram8(0xFF0141, frame < script.size() ? script[frame] : 0x40);
            frame += 1;
        });
    }
    void items(const std::vector<uint16_t>& words) { ASSERT_TRUE(bench.rom().words(ITEMS, words)); }
    struct Entry {
        uint8_t column, row;
        uint32_t data, draw, handler;
        bool operator==(const Entry&) const = default;
        friend void PrintTo(const Entry& e, std::ostream* os)
        {
            *os << "{(" << int(e.column) << "," << int(e.row) << ") data $" << std::hex << e.data << " draw $"
                << e.draw << " handler $" << e.handler << "}";
        }
    };
    Entry entry(int i) const
    {
        uint32_t e = ENTRIES + 14 * static_cast<uint32_t>(i);
        // The data pointer's high byte is the sign of the short address $EC00: 24 bits compared.
        return {bench.peek8(e), bench.peek8(e + 1), bench.peek32(e + 2) & 0xFFFFFF, bench.peek32(e + 6), bench.peek32(e + 10)};
    }
};

// The chooser's set-up: one list item over three elements, one a row, row step 2, height $13:
// three entries at (0,0), (0,2), (0,4), no filler, D0 = 3, the height lowered to 8.
TEST_F(Menu, TheChoosersBuild)
{
    items({0x8000, 0x000F, 0x0100, 0x000F, 0x0200, 0xFFFF});
    bench.ram16(0xFFEC00, 3);
    bench.ram16(0xFFEC02, 4);
    bench.ram16(0xFFCD32, 1);
    bench.ram16(0xFFCD30, 0x0002);
    bench.ram8(0xFFCD37, 0x13);
    m68k_regs.a[0] = ITEMS;
    ASSERT_TRUE(bench.call_keeping(0x0FC1E6, {"d0-d1/d3-d4/d6-d7/a0-a2/a4/a6", "", std::nullopt}));
    EXPECT_EQ(m68k_regs.d[0] & 0xFFFF, 3u);
    EXPECT_EQ(m68k_regs.d[1] & 0xFFFF, 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(entry(i), (Entry{0, static_cast<uint8_t>(2 * i), 0xFFEC04u + 4u * static_cast<uint32_t>(i), DRAW_LINE, HANDLER}));
    EXPECT_EQ(bench.peek32(ENTRIES + 42), 0xFFFFFFFFu);
    EXPECT_EQ(bench.peek8(0xFFCD37), 8);
}

// Two a row over three elements: a filler completes the second row with the third entry's
// draw routine, no data and no handler. A taller window is lowered, a shorter one kept.
TEST_F(Menu, FillersCompleteTheLastRow)
{
    items({0x8000, 0x000F, 0x0100, 0x000F, 0x0200, 0xFFFF});
    bench.ram16(0xFFEC00, 3);
    bench.ram16(0xFFEC02, 6);
    bench.ram16(0xFFCD32, 2);
    bench.ram16(0xFFCD30, 0x0503);
    bench.ram8(0xFFCD37, 4);
    m68k_regs.a[0] = ITEMS;
    ASSERT_TRUE(bench.call(0x0FC1E6));
    EXPECT_EQ(m68k_regs.d[0] & 0xFFFF, 4u);
    EXPECT_EQ(entry(2), (Entry{0, 3, 0xFFEC10, DRAW_LINE, HANDLER}));
    EXPECT_EQ(entry(3), (Entry{5, 3, 0, DRAW_LINE, 0}));
    EXPECT_EQ(bench.peek32(ENTRIES + 56), 0xFFFFFFFFu);
    EXPECT_EQ(bench.peek8(0xFFCD37), 4) << "(2 + 1) x 3 = 9 is not below 4";
}

// A conditional item: kind $4015 (sense bit 14, offset 2, bit 5) is included exactly when bit
// 5 of $FFCD76 is clear; $0015 when it is set. A plain item gets its cell pair only.
TEST_F(Menu, ConditionalItems)
{
    struct Case {
        uint16_t kind;
        uint8_t flags;
        bool included;
    };
    for (const Case& c : {Case{0x4015, 0x00, true}, Case{0x4015, 0x20, false}, Case{0x0015, 0x20, true},
                          Case{0x0015, 0xDF, false}}) {
        SCOPED_TRACE(testing::Message() << std::hex << c.kind << " " << int(c.flags));
        GuestBench b;
        ASSERT_TRUE(b.use(sysprog_test::routines()));
        ASSERT_TRUE(b.rom().words(ITEMS, {c.kind, 0, 0, 0, 0, 0xFFFF}));
        b.ram8(0xFFCD76, c.flags);
        b.ram16(0xFFCD32, 1);
        b.ram16(0xFFCD30, 0x0002);
        b.ram8(0xFFCD37, 0x13);
        m68k_regs.a[0] = ITEMS;
        ASSERT_TRUE(b.call(0x0FC1E6));
        EXPECT_EQ(m68k_regs.d[0] & 0xFFFF, c.included ? 1u : 0u);
    }
}

// The chooser: Down then A chooses the second slot (A0 = $205503, A1 = $FFEC08, D0 = 1,
// $FFC545 = 1); Down three times wraps back to slot 0; Up from slot 0 goes to slot 2; Left and
// Right alone do nothing and play nothing; Up with Down acts as Up.
TEST_F(Menu, ChoosingASlot)
{
    items({0x8000, 0x000F, 0x0100, 0x000F, 0x0200, 0xFFFF});
    struct Case {
        std::vector<uint8_t> script;
        uint32_t base;
        int moves; // cursor moves: each redraws the three lines
    };
    const Case cases[] = {
        {{0x02, 0x40}, 0x205503, 1},
        {{0x02, 0x02, 0x02, 0x40}, 0x200003, 3},
        {{0x01, 0x80}, 0x20AA03, 1},
        {{0x04, 0x08, 0x00, 0x10}, 0x200003, 0},
        {{0x03, 0x20}, 0x20AA03, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        script = c.script;
        frame = 0;
        drawn.clear();
        bench.ram16(0xFFCD38, 0x1234);
        bench.ram16(0xFFCD3A, 0x5678);
        ASSERT_TRUE(bench.call(0x0FC068));
        EXPECT_EQ(m68k_regs.a[0], c.base);
        uint32_t index = (c.base - 0x200003) / 0x5500;
        EXPECT_EQ(m68k_regs.a[1] & 0xFFFFFF, 0xFFEC04 + 4 * index);
        EXPECT_EQ(m68k_regs.a[2] & 0xFFFFFF, ENTRIES + 14 * index);
        EXPECT_EQ(m68k_regs.d[0], 1u);
        EXPECT_EQ(bench.peek8(0xFFC545), index);
        EXPECT_EQ(bench.peek32(0xFFCD34), 0x070CFF08u) << "the height lowered to 8";
        EXPECT_EQ(frame, c.script.size());
        EXPECT_EQ(drawn.size(), 3u * (1 + static_cast<size_t>(c.moves)));
    }
}

// The signature: 64 data bytes at every other address; a difference in the last byte gives
// D0 = -1 with A2 at base + $5480; a match D0 = 0, Z, A2 at base + $5480 too.
TEST_F(Menu, TheSaveSignature)
{
    sysprog_test::battery_ram_on();
    std::vector<uint8_t> sig;
    for (int i = 0; i < 64; ++i)
        sig.push_back(static_cast<uint8_t>(0x21 + 3 * i));
    ASSERT_TRUE(bench.rom().bytes(0x0FC1A6, sig));
    const uint32_t base = 0x205503;
    for (int i = 0; i < 64; ++i)
        m68k_write8(base + 0x5400 + 2 * static_cast<uint32_t>(i), sig[static_cast<size_t>(i)]);
    for (bool last_differs : {false, true}) {
        if (last_differs)
            m68k_write8(base + 0x547E, 0);
        m68k_regs.a[2] = base + 0x5400;
        ASSERT_TRUE(bench.call_keeping(0x0FC174, {"d0-d2/a2/a6", last_differs ? "N1" : "Z1", std::nullopt}));
        EXPECT_EQ(m68k_regs.d[0], last_differs ? 0xFFFFFFFFu : 0u);
        EXPECT_EQ(m68k_regs.a[2], base + 0x5480);
    }
}

// Each glyph row byte becomes a long of 4-bit pixels, bit 7 leftmost, set bits colour 1 and
// clear bits colour 2, written from VRAM $C0E0.
TEST_F(Menu, GlyphUpload)
{
    std::vector<uint8_t> glyphs(1344, 0);
    glyphs[0] = 0x81;
    glyphs[1] = 0xF0;
    glyphs[1343] = 0xFF;
    ASSERT_TRUE(bench.rom().bytes(0x0F7DFC, glyphs));
    m68k_write16(0xC00004, 0x8F02);
    ASSERT_TRUE(bench.call_keeping(0x0FC4D8, {"d0-d5/d7/a6", "", std::nullopt}));
    auto vram32 = [&](uint32_t a) {
        return static_cast<uint32_t>(bench.vram(a)) << 24 | bench.vram(a + 1) << 16 | bench.vram(a + 2) << 8 | bench.vram(a + 3);
    };
    EXPECT_EQ(vram32(0xC0E0), 0x12222221u);
    EXPECT_EQ(vram32(0xC0E4), 0x11112222u);
    EXPECT_EQ(vram32(0xC0E8), 0x22222222u);
    EXPECT_EQ(vram32(0xC0E0 + 4 * 1343), 0x11111111u);
    EXPECT_EQ(m68k_regs.d[0], 0x40E00003u);
    EXPECT_EQ(m68k_regs.a[6], 0x0F7DFCu + 1344);
}

// Items per row 0 is image data the engine trusts: the draw's division traps.
TEST(MenuDeathTest, NoItemsPerRowTrapsInTheDraw)
{
    EXPECT_DEATH(
        {
            GuestBench b;
            if (!b.use(sysprog_test::routines()))
                std::abort();
            b.ram32(ENTRIES, 0xFFFFFFFF);
            b.ram16(0xFFCD32, 0);
            b.call(0x0FC3B2);
        },
        "trap");
}

// The engine and the chooser fill their addresses, with the calls at the named sites: the
// build's two cell calls, the list's, the draw's text cursor, the chooser's clearing of the
// list pointer; the shared cell and clearing routines between them.
TEST_F(Menu, LayoutFitsTheAddresses)
{
    // Every kind of item: a plain one, both senses of a conditional one (included and not), a
    // list of three with two a row (a filler follows).
    items({0x0000, 0, 0, 0, 0, 0x4015, 0, 0, 0, 0, 0x0015, 0, 0, 0, 0, 0x8000, 0x000F, 0x0100, 0x000F, 0x0200, 0xFFFF});
    bench.ram16(0xFFEC00, 3);
    bench.ram16(0xFFEC02, 4);
    bench.ram16(0xFFCD32, 2);
    bench.ram16(0xFFCD30, 0x0302);
    bench.ram8(0xFFCD37, 0x13);
    bench.ram8(0xFFCD76, 0x00);
    m68k_regs.a[0] = ITEMS;
    kit::LayoutRecorder layout(0x0FC1E6);
    ASSERT_TRUE(bench.call(0x0FC1E6));
    bench.ram8(0xFFCD76, 0x20);
    bench.ram8(0xFFCD37, 0x01);
    m68k_regs.a[0] = ITEMS;
    layout.restart(0x0FC1E6);
    ASSERT_TRUE(bench.call(0x0FC1E6));
    // The chooser through the run: Left (nothing), Down, Up on the first row (the wrap), Down
    // past the end, then a choice.
    bench.rom().clear();
    ASSERT_TRUE(bench.rom().words(ITEMS, {0x8000, 0x000F, 0x0100, 0x000F, 0x0200, 0xFFFF}));
    script = {0x04, 0x02, 0x01, 0x01, 0x02, 0x03, 0x40};
    frame = 0;
    layout.restart(0x0FC068);
    ASSERT_TRUE(bench.call(0x0FC068));
    // A window too short for the list: Down scrolls, the cursor row is clamped after the draw;
    // a filler with no handler is chosen (ignored), then a real entry.
    bench.ram16(0xFFEC00, 3);
    bench.ram16(0xFFEC02, 4);
    bench.ram16(0xFFCD32, 2);
    bench.ram16(0xFFCD30, 0x0302);
    bench.ram8(0xFFCD37, 0x13);
    m68k_regs.a[0] = ITEMS;
    layout.restart(0x0FC1E6);
    ASSERT_TRUE(bench.call(0x0FC1E6));
    bench.ram8(0xFFCD37, 3);
    bench.ram8(0xFFCD36, 3);
    bench.ram32(0xFFCD38, 0x01000000);
    script = {0x02, 0x02, 0x40, 0x01, 0x01, 0x40};
    frame = 0;
    layout.restart(0x0FC2BE);
    ASSERT_TRUE(bench.call(0x0FC2BE));
    for (uint32_t e : {0x0FC350u, 0x0FC354u, 0x0FC358u, 0x0FC35Cu}) {
        layout.restart(e);
        ASSERT_TRUE(bench.call(e));
    }
    std::vector<uint8_t> glyphs(1344, 0x5A);
    ASSERT_TRUE(bench.rom().bytes(0x0F7DFC, glyphs));
    layout.restart(0x0FC4D8);
    ASSERT_TRUE(bench.call(0x0FC4D8));
    EXPECT_EQ(layout.errors(), "");
    EXPECT_EQ(layout.tiles(0x0FC068, 0x0FC0D4), "");
    // Three spans the forms do not fill: the build ends 8 bytes before the list routine, the
    // run 10 before the direction table, the locate 64 before the glyph upload.
    EXPECT_EQ(layout.tiles(0x0FC1E6, 0x0FC272), "the layout ends at $0FC26A, not at $0FC272\n");
    EXPECT_EQ(layout.tiles(0x0FC272, 0x0FC2BE), "");
    EXPECT_EQ(layout.tiles(0x0FC2BE, 0x0FC4D8), "nothing ran at $0FC346-$0FC34F\nthe layout ends at $0FC498, not at $0FC4D8\n");
    EXPECT_EQ(layout.tiles(0x0FC4D8, 0x0FC514), "");
    std::vector<uint32_t> sites;
    for (const kit::LayoutCall& c : layout.calls())
        if (c.target == 0x0FC29A || c.target == 0x0FC644 || c.target == 0x0FC2B8)
            sites.push_back(c.site);
    std::sort(sites.begin(), sites.end());
    sites.erase(std::unique(sites.begin(), sites.end()), sites.end());
    EXPECT_EQ(sites, (std::vector<uint32_t>{0x0FC0C8, 0x0FC232, 0x0FC246, 0x0FC284, 0x0FC3F2}));
}

} // namespace
