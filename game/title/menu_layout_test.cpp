// Layouts of the menu engine, the LZSS decompressor and the translation's string remap: over
// runs that take every path, the kit's instruction lengths summed from each entry reach the
// call sites, return addresses, tables and next entries the routines' descriptions give.
// Callees are stand-ins throughout: a layout check follows the routine's own instructions, and
// the stand-ins steer it down each of its paths.
#include <functional>
#include <memory>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "game/kit/layout.h"
#include "game/testing/encoders.h"
#include "game/title/menu_test_support.h"
#include "game/title/title_test_support.h"

namespace {

using namespace title_test;

using menu_test::DESCRIPTION;
using menu_test::DRAW;

struct MenuLayout : TitleBench {
    using Prepare = std::function<void(GuestBench&)>;
    struct Run {
        uint32_t entry;
        Prepare prepare;
    };
    using Calls = std::set<std::tuple<uint32_t, uint32_t, uint32_t>>; // site, target, return address
    // The runs' layout from the first run's entry: no fault, [from, to) tiled with `data`, and
    // exactly `calls` made from inside it. `to` = 0 checks the faults and the calls only.
    void check(uint32_t from, uint32_t to, const std::vector<Run>& runs, const Calls& calls,
               std::vector<std::pair<uint32_t, uint32_t>> data = {})
    {
        SCOPED_TRACE(testing::Message() << std::hex << from);
        kit::LayoutRecorder layout(runs.front().entry);
        for (size_t i = 0; i < runs.size(); ++i) {
            SCOPED_TRACE(i);
            if (runs[i].prepare)
                runs[i].prepare(bench);
            layout.restart(runs[i].entry);
            ASSERT_TRUE(bench.call(runs[i].entry));
        }
        EXPECT_EQ(layout.errors(), "");
        if (to) {
            EXPECT_EQ(layout.tiles(from, to, data), "");
        }
        Calls seen;
        for (const kit::LayoutCall& c : layout.calls_from(from, to ? to : from + 0x100))
            seen.insert({c.site, c.target, c.return_address});
        EXPECT_EQ(seen, calls);
    }
    // The window variables: column step, row step, entries per row, visible height.
    static Prepare window(uint8_t column_step, uint8_t row_step, uint16_t per_row, uint8_t height)
    {
        return [=](GuestBench& b) {
            b.ram8(0xFFCD30, column_step);
            b.ram8(0xFFCD31, row_step);
            b.ram16(0xFFCD32, per_row);
            b.ram8(0xFFCD37, height);
        };
    }
    void entries(uint32_t n, const std::function<uint32_t(uint32_t)>& handler, uint16_t per_row = 1)
    {
        menu_test::entries(bench, n, per_row, handler);
    }
};

// The LZSS decompressor from its entry to the palette table at $007C0C that ends at menu_build:
// literals and references, a reference that runs past the window's end, a group of eight items
// and a stream that ends inside a group.
TEST_F(MenuLayout, Lzss)
{
    // 9 literals then a reference to position $FF0 of length 18 (from the window's end round to 0)
    ASSERT_TRUE(bench.rom().bytes(0x070000, {0x00, 0x0C, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 0x80, 9, 0xFF, 0x0F}));
    check(0x007B98, 0x007C4E, {{0x007B98, [](GuestBench&) {
                                    m68k_regs.a[0] = 0x070000;
                                    m68k_regs.a[4] = 0xFF2000;
                                }}},
          {}, {{0x007C0C, 0x007C4E}});
}

// The string remap over a table of two pairs: a string that is not listed (the table's end) and
// one that the second pair replaces.
TEST_F(MenuLayout, PointerRemap)
{
    ASSERT_TRUE(bench.rom().longs(0x100100, {0x070000, 0x071000, 0x070010, 0x071010, 0}));
    check(0x100060, 0,
          {{0x100060, [](GuestBench&) { m68k_regs.a[0] = 0x070021; }},
           {0x100060, [](GuestBench&) { m68k_regs.a[0] = 0x070011; }}},
          {});
}

// menu_build with its list expansion and cell layout, the sequence match, the list pointer
// clear and the two entries of the cursor loop, from $007C4E to the loop's entry at $007D70:
// plain, conditional (shown and dropped, with and without bit 14), list (empty and of two
// items) records; a last row completed with fillers; the visible height lowered and kept; a
// description that yields no entry.
TEST_F(MenuLayout, MenuBuildAndItsHelpers)
{
    bench.record_calls(0x007D70);
    bench.ram8(0xFFCD74, 0x05); // bits 0 and 2 set
    bench.ram16(0xFFEC00, 2);   // a list of two items of 6 bytes
    bench.ram16(0xFFEC02, 6);
    bench.ram16(0xFFEC10, 0); // an empty list at offset $10
    std::vector<Run> runs;
    uint32_t next = DESCRIPTION;
    auto build = [&next](std::vector<std::tuple<uint16_t, uint32_t, uint32_t>> records, Prepare w) {
        const uint32_t at = next;
        next += 0x100;
        return [at, records, w](GuestBench& b) {
            menu_test::description(b, at, records);
            w(b);
            m68k_regs.a[0] = at;
        };
    };
    runs.push_back({0x007C4E, build({{0x0000, 0x0C0000, 0x0D0000},
                                     {0x0000 | 0, 0x0C0001, 0},
                                     {0x8000, DRAW, 0x0D0001},
                                     {0x8010, DRAW, 0x0D0002},
                                     {0x0002, 0x0C0002, 0x0D0003},   // bit 2: set, shown
                                     {0x0001, 0x0C0003, 0x0D0004},   // bit 1: clear, dropped
                                     {0x4001, 0x0C0004, 0x0D0005},   // bit 1 clear, bit 14: shown
                                     {0x4000, 0x0C0005, 0x0D0006}},  // bit 0 set, bit 14: dropped
                                    window(4, 2, 2, 30))});
    runs.push_back({0x007C4E, build({{0x0000, 0x0C0000, 0x0D0000}, {0x0000, 0x0C0001, 0x0D0001}, {0x0000, 0x0C0002, 0x0D0002}}, window(4, 2, 2, 1))});
    runs.push_back({0x007C4E, build({{0x0001, 0x0C0000, 0x0D0000}, {0x8010, DRAW, 0x0D0001}}, window(4, 2, 1, 30))});
    runs.push_back({0x007D40, [](GuestBench& b) {
                        for (uint32_t i = 0; i < 16; ++i)
                            b.ram8(0xFFCAC0 + i, 0);
                        b.ram8(0xFFCAC0, 1);
                        b.ram8(0xFFCAC1, 2);
                        ASSERT_TRUE(b.rom().bytes(0x0085BE, {1, 1, 2, 0, 2, 1, 2, 4}));
                        m68k_regs.a[6] = 0x0085BE;
                        m68k_regs.d[1] = 1;
                    }});
    runs.push_back({0x007D40, [](GuestBench&) {
                        m68k_regs.a[6] = 0x0085C2;
                        m68k_regs.d[1] = 2;
                    }});
    runs.push_back({0x007D5E, nullptr});
    runs.push_back({0x007D64, nullptr});
    runs.push_back({0x007D6A, nullptr});
    check(0x007C4E, 0x007D70, runs,
          {{0x007C74, 0x007CF8, 0x007C78},
           {0x007C9A, 0x007D22, 0x007C9E},
           {0x007CBC, 0x007D22, 0x007CC0},
           {0x007CDC, 0x007D22, 0x007CE0},
           {0x007D0C, 0x007D22, 0x007D10}});
}

// menu_locate_entries and menu_draw from $007FD6 to the small printers at $008104: entries
// inside the window (the current one among them), right of it and below it; a window on the
// plane buffer and a RAM window shown as sprites.
TEST_F(MenuLayout, MenuDraw)
{
    bench.record_calls(DRAW);
    bench.record_calls(0x013EEA);
    bench.record_calls(0x013E38);
    entries(6, [](uint32_t i) { return 0x0D0000 + i; }, 2);
    auto window = [](uint8_t row, uint8_t width, uint8_t height) {
        return [=](GuestBench& b) {
            b.ram8(0xFFCD34, 2);
            b.ram8(0xFFCD35, row);
            b.ram8(0xFFCD36, width);
            b.ram8(0xFFCD37, height);
            b.ram32(0xFFCD38, 0x00010000); // cursor on row 1, column 0
            b.ram8(0xFFE200, 20);
        };
    };
    check(0x007FD6, 0x008104,
          {{0x007FD6, window(3, 3, 4)}, {0x007FD6, window(0x83, 255, 255)}, {0x0080BE, nullptr}},
          {{0x007FE4, 0x0080BE, 0x007FE8},
           {0x008016, 0x008510, 0x00801A},
           {0x008032, DRAW, 0x008034},
           {0x008086, 0x013EEA, 0x00808C},
           {0x008096, 0x013E38, 0x00809C}});
}

// The cursor loop from $007D70 to the direction table at $007F00, run frame by frame: the
// history filled, the sequences matched, A on an entry without a handler and with one, C
// ignored and confirming, B, held directions before and after the repeat timer, the row clamp,
// the cursor on the table's end, and the sideways steps over marked entries both ways. The two
// bytes after each of the three endings' RTS hold nothing the loop's steps name.
TEST_F(MenuLayout, MenuCursorLoop)
{
    struct Frame {
        uint8_t held, pressed, counter;
    };
    auto script = std::make_shared<std::vector<Frame>>();
    auto next = std::make_shared<size_t>(0);
    bench.stand_in(0x01405A, [this, script, next] {
        Frame f = *next < script->size() ? (*script)[*next] : Frame{0x10, 0x10, 0};
        ++*next;
        bench.ram8(0xFF0140, f.held);
        bench.ram8(0xFF0141, f.pressed);
        bench.ram8(0xFF0122, f.counter);
    });
    bench.record_calls(0x008564);
    bench.record_calls(DRAW);
    ASSERT_TRUE(bench.rom().bytes(0x0085BE, {0, 1, 0, 0, 1, 1, 2, 0, 0, 8, 0, 0, 0, 4, 0, 0, 2, 2, 2, 2}));
    auto menu = [script, next](std::vector<Frame> frames, uint8_t second, uint8_t row,
                               std::function<void()> table) {
        return [=](GuestBench& b) {
            *script = frames;
            *next = 0;
            table();
            b.ram8(0xFFCDB0, second);
            b.ram32(0xFFCD38, static_cast<uint32_t>(row) << 16);
            b.ram32(0xFFCD34, 0x020200FF);
            b.ram8(0xFFCD37, 0xFF);
            b.ram8(0xFFCDE7, 0);
        };
    };
    auto column = [this] { entries(4, [](uint32_t i) { return i == 2 ? 0u : 0x0D0000 + i; }); };
    // two columns; row 0 column 1 and row 1 column 0 are passed over
    auto marked = [this] {
        entries(4, [](uint32_t i) { return (i == 1 || i == 2) ? 0x01000000u : 0x0D0000 + i; }, 2);
    };
    const Frame none{0, 0, 0}, ready{0, 0, 6};
    std::vector<Frame> sixteen;
    for (int i = 0; i < 17; ++i)
        sixteen.push_back({0, static_cast<uint8_t>(1 << (i % 4)), 0});
    sixteen.push_back({0, 0x40, 0}); // A
    check(0x007D70, 0x007F00,
          {// sixteen presses recorded, then one more that the full history refuses; A chooses
           {0x007D70, menu(sixteen, 0, 0, column)},
           // row 7 clamped to the last row drawn; C ignored; Down held before and after the
           // timer; the cursor on the handler-less entry: A redraws; B cancels
           {0x007D70, menu({{0, 0x20, 0}, {2, 0, 3}, {2, 0, 6}, {0, 0, 6}, {0, 0x40, 0}, {0, 0x10, 0}}, 0, 7, column)},
           // C confirms after menu_run_at
           {0x007D70, menu({{0, 0x20, 0}}, 1, 0, column)},
           // C on an entry without handler
           {0x007D70, menu({{2, 0, 6}, {2, 0, 6}, {0, 0x20, 0}, {0, 0x10, 0}}, 1, 0, column)},
           // Down from the last row onto the table's end
           {0x007D70, menu({{2, 0, 6}, {0, 0x10, 0}}, 0, 3, column)},
           // Right onto a marked entry: a second Right step; Down onto a marked entry: a Left step
           {0x007D70, menu({{8, 0, 6}, {2, 0, 6}, {0, 0x10, 0}}, 0, 0, marked)},
           // Left and Right held together
           {0x007D70, menu({{12, 0, 6}, none, ready, {0, 0x10, 0}}, 0, 0, marked)}},
          {{0x007D8C, 0x0080BE, 0x007D90},
           {0x007D90, 0x007FD6, 0x007D94},
           {0x007DAC, 0x0080BE, 0x007DB0},
           {0x007DB0, 0x007FD6, 0x007DB4},
           {0x007DB4, 0x0080BE, 0x007DB8},
           {0x007DBA, 0x01405A, 0x007DC0},
           {0x007DE8, 0x007D40, 0x007DEC},
           {0x007DF4, 0x007D40, 0x007DF8},
           {0x007E00, 0x007D40, 0x007E04},
           {0x007E0C, 0x007D40, 0x007E10},
           {0x007E18, 0x007D40, 0x007E1C},
           {0x007E1C, 0x0084E2, 0x007E20},
           {0x007E70, 0x007F08, 0x007E74},
           {0x007E70, 0x007F20, 0x007E74},
           {0x007E70, 0x007F2C, 0x007E74},
           {0x007E7C, 0x0080BE, 0x007E80},
           {0x007E9E, 0x007F92, 0x007EA2},
           {0x007EA4, 0x007FAA, 0x007EA8},
           {0x007EAE, 0x0080BE, 0x007EB2},
           {0x007EBE, 0x008564, 0x007EC2},
           {0x007ED0, 0x0080BE, 0x007ED4},
           {0x007EE0, 0x008564, 0x007EE4},
           {0x007EF6, 0x008564, 0x007EFA}},
          {{0x007ECE, 0x007ED0}, {0x007EF0, 0x007EF2}, {0x007EFE, 0x007F00}});
}

// The font upload runs on into the pixel expander; the expander in VRAM and in RAM mode, with
// ink and paper bits. Its steps in their plainest forms end at $00827C, eight bytes short of
// load_palette_table, so the expander is checked for its layout and the upload for its span.
TEST_F(MenuLayout, FontUploadAndPixelExpander)
{
    font(SMALL_FONT, 169, 8);
    auto mode = [](uint8_t window_row) {
        return [=](GuestBench& b) {
            b.ram8(0xFFCD35, window_row);
            m68k_regs.a[6] = SMALL_FONT;
            m68k_regs.d[3] = 1;
            m68k_regs.d[0] = 0x0040;
        };
    };
    check(0x0081FE, 0, {{0x0081FE, mode(0)}, {0x00820C, mode(0x80)}}, {});
    kit::LayoutRecorder layout(0x0081FE);
    mode(0)(bench);
    ASSERT_TRUE(bench.call(0x0081FE));
    EXPECT_EQ(layout.tiles(0x0081FE, 0x00820C), "");
}

} // namespace
