// Layouts of title routines: over runs that take every path, the kit's instruction lengths
// summed from each entry reach the call sites, return addresses, tables and next entries the
// routines' descriptions give.
// Callees are stand-ins throughout: a layout check follows the routine's own instructions, and
// the stand-ins steer it down each of its paths.
#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "game/kit/layout.h"
#include "game/title/title_test_support.h"

namespace {

using namespace title_test;

struct TitleLayout : TitleBench {
    struct Run {
        uint32_t entry;
        std::function<void(GuestBench&)> prepare;
    };
    using Calls = std::set<std::tuple<uint32_t, uint32_t, uint32_t>>; // site, target, return address
    // `labels`: addresses the description names inside the span (hook points, entries) that
    // must each begin an executed instruction.
    void check(uint32_t from, uint32_t to, const std::vector<Run>& runs, const Calls& calls,
               std::vector<std::pair<uint32_t, uint32_t>> data = {}, const std::vector<uint32_t>& labels = {})
    {
        SCOPED_TRACE(testing::Message() << std::hex << from);
        kit::LayoutRecorder layout(runs.front().entry);
        for (const Run& r : runs) {
            if (r.prepare)
                r.prepare(bench);
            layout.restart(r.entry);
            ASSERT_TRUE(bench.call(r.entry));
        }
        EXPECT_EQ(layout.errors(), "");
        EXPECT_EQ(layout.tiles(from, to, data), "");
        Calls seen;
        for (const kit::LayoutCall& c : layout.calls_from(from, to))
            seen.insert({c.site, c.target, c.return_address});
        EXPECT_EQ(seen, calls);
        std::set<uint32_t> starts;
        for (const kit::LayoutStep& s : layout.steps())
            starts.insert(s.address);
        for (uint32_t label : labels)
            EXPECT_TRUE(starts.count(label)) << "no instruction begins at " << std::hex << label;
    }
};

auto d0(uint32_t v)
{
    return [=](GuestBench&) { m68k_regs.d[0] = v; };
}

// The title from $005EAA to continue_game: the title screen with the layout letters read both
// ways and failing at each letter, both item tables; the menu loop cancelled, toggling the layout
// each way and leaving for a handler; both draw routines on the current entry and on another, the
// layout item with each option. The item tables $005F58-$005FDA sit between the menu loop's JMP
// and the layout handler; the port hooks at $005F4C, $005FF2 and $006000 begin instructions.
TEST_F(TitleLayout, TitleScreenAndMenu)
{
    for (uint32_t a : {0x008564u, 0x00A138u, 0x0081FEu, 0x008104u})
        bench.record_calls(a);
    uint8_t device = 1;
    bench.stand_in(0x0FA018, [&device] { m68k_regs.d[7] = device; });
    std::vector<uint32_t> answers; // per menu run: 0 cancels, else the chosen handler
    size_t next = 0;
    bench.stand_in(0x007D6A, [&answers, &next] {
        const uint32_t handler = next < answers.size() ? answers[next] : 0x0D0000;
        ++next;
        m68k_regs.a[0] = handler;
        m68k_regs.d[0] = handler ? 1 : 0;
        m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & ~0x0F) | (handler ? 0 : 0x04));
    });
    bench.continuation(0x0D0000);
    battery_ram_on();
    auto title = [&](uint8_t first, uint8_t second, uint8_t port, std::vector<uint32_t> menu) {
        return [&, first, second, port, menu](GuestBench&) {
            m68k_write8(0x20FFF9, first);
            m68k_write8(0x20FFFB, second);
            device = port;
            answers = menu;
            next = 0;
        };
    };
    auto draw = [](bool current, uint8_t layout) {
        return [=](GuestBench& b) {
            b.ram8(0xFFCDE7, layout);
            m68k_regs.d[0] = 0xFFE420;
            m68k_regs.a[2] = current ? 0xFFE420 : 0xFFE42E;
            m68k_regs.a[0] = 0x0A0000;
            m68k_regs.a[1] = 0xFF8100;
        };
    };
    check(0x005EAA, 0x00603C,
          {{0x005EAA, title('A', 'C', 1, {0, 0x005FDA, 0x005FDA})},
           {0x005EAA, title('A', 'X', 0, {})},
           {0x005EAA, title('C', 'A', 1, {})},
           {0x006004, draw(true, 1)},
           {0x006004, draw(false, 0)},
           {0x006026, draw(true, 0)},
           {0x006026, draw(false, 0)}},
          {{0x005EB2, 0x008564, 0x005EB6}, {0x005ECE, 0x00A138, 0x005ED2}, {0x005EDE, 0x0081FE, 0x005EE2},
           {0x005F2A, 0x0FA018, 0x005F30}, {0x005F4C, 0x007D5E, 0x005F50}, {0x005F50, 0x007D6A, 0x005F54},
           {0x00601A, 0x008104, 0x00601E}, {0x006030, 0x008104, 0x006034}},
          {{0x005F58, 0x005FDA}}, {0x005F4C, 0x005F50, 0x005FDA, 0x005FF2, 0x006000, 0x006004, 0x006026});
    EXPECT_EQ(bench.calls(0x008104), 4);
}

// army_music_play to its music table at $00855C, and sound_command to clear_screen_planes:
// music off and on, no request and a request.
TEST_F(TitleLayout, SoundRoutines)
{
    bench.ram32(0xFFCC10, 0xFF2000);
    check(0x008542, 0x008592,
          {{0x008542, [](GuestBench& b) { b.ram8(0xFFCC1A, 0); }},
           {0x008542, [](GuestBench& b) { b.ram8(0xFFCC1A, 1); }},
           {0x008564, d0(0)},
           {0x008564, d0(0x81)}},
          {{0x008556, 0x008564, 0x00855A}}, {{0x00855C, 0x008564}});
}

// text_cursor_from_cell on the plane buffer and in the window; menu_clear_list_pointer.
TEST_F(TitleLayout, CursorFromCellAndListPointer)
{
    check(0x008510, 0x008542,
          {{0x008510, [](GuestBench&) { m68k_regs.d[2] = 3; }}, {0x008510, [](GuestBench&) { m68k_regs.d[2] = 0x83; }}}, {});
    check(0x007D5E, 0x007D64, {{0x007D5E, nullptr}}, {});
}

// The direction table's eleven BRA.W entries and the RTS at $007F2C that the empty directions
// reach, up to the first cursor move at $007F2E.
TEST_F(TitleLayout, DirectionTable)
{
    const uint32_t targets[11] = {0x007F2C, 0x007F2E, 0x007F6C, 0x007F2C, 0x007F92, 0x007FC2,
                                  0x007FC8, 0x007F92, 0x007FAA, 0x007FCC, 0x007FD2};
    std::vector<Run> runs;
    for (uint32_t t : targets)
        if (t != 0x007F2C)
            bench.record_calls(t);
    for (uint32_t n = 0; n < 11; ++n)
        runs.push_back({0x007F00 + 4 * n, nullptr});
    check(0x007F00, 0x007F2C, runs, {});
    // Each entry's branch lands on its move: a target is entered once for each entry naming it.
    for (uint32_t t : targets) {
        if (t != 0x007F2C) {
            EXPECT_EQ(bench.calls(t), static_cast<int>(std::count(std::begin(targets), std::end(targets), t))) << std::hex << t;
        }
    }
    kit::LayoutRecorder rts(0x007F00);
    ASSERT_TRUE(bench.call(0x007F00));
    EXPECT_EQ(rts.errors(), "");
    EXPECT_EQ(rts.tiles(0x007F2C, 0x007F2E), "");
}

// The cursor moves from $007F2E to menu_draw's entry: each side of every branch, the row
// count's walk, the wraps; the diagonal moves call the vertical move and go on into the
// horizontal one.
TEST_F(TitleLayout, CursorMoves)
{
    for (uint32_t i = 0; i < 3; ++i)
        bench.ram16(0xFFE420 + 28 * i, 0);
    bench.ram16(0xFFE420 + 28 * 3, 0xFFFF);
    auto at_cell = [](uint8_t column, uint8_t row, uint8_t first, uint8_t last_drawn) {
        return [=](GuestBench& b) {
            m68k_regs.d[1] = column;
            m68k_regs.d[2] = row;
            b.ram8(0xFFCD3B, first);
            b.ram8(0xFFCD3D, last_drawn);
            b.ram16(0xFFCDBC, 2);
            b.ram16(0xFFCD32, 2);
        };
    };
    check(0x007F2E, 0x007FD6,
          {{0x007F2E, at_cell(0, 1, 0, 0)},
           {0x007F2E, at_cell(0, 0, 1, 0)},
           {0x007F2E, at_cell(0, 0, 0, 0)},
           {0x007F6C, at_cell(0, 0, 0, 0)},
           {0x007F6C, at_cell(0, 1, 0, 0)},
           {0x007F6C, at_cell(0, 1, 0, 1)},
           {0x007F92, at_cell(1, 0, 0, 0)},
           {0x007F92, at_cell(0, 0, 0, 0)},
           {0x007FAA, at_cell(0, 0, 0, 0)},
           {0x007FAA, at_cell(1, 0, 0, 0)},
           {0x007FC2, at_cell(1, 1, 0, 0)},
           {0x007FC8, at_cell(1, 0, 0, 0)},
           {0x007FCC, at_cell(0, 1, 0, 0)},
           {0x007FD2, at_cell(0, 0, 0, 0)}},
          {{0x007F32, 0x008564, 0x007F38},
           {0x007F70, 0x008564, 0x007F76},
           {0x007F96, 0x008564, 0x007F9C},
           {0x007FAE, 0x008564, 0x007FB4},
           {0x007FC2, 0x007F2E, 0x007FC6},
           {0x007FC8, 0x007F6C, 0x007FCA},
           {0x007FCC, 0x007F2E, 0x007FD0},
           {0x007FD2, 0x007F6C, 0x007FD4}});
}

// The small-text printers from $008104 to the big printer at $008166: tile words and rendered
// glyphs, one character and several, through each entry.
TEST_F(TitleLayout, SmallTextPrinters)
{
    ASSERT_TRUE(bench.rom().bytes(0x070000, {2, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}));
    bench.stand_in(0x00820C, [] {});
    auto text = [](uint8_t mode, uint16_t count_less_1) {
        return [=](GuestBench& b) {
            b.ram8(0xFFCD92, mode);
            m68k_regs.a[0] = 0x070000;
            m68k_regs.a[1] = 0xFF8000;
            m68k_regs.d[7] = count_less_1;
        };
    };
    check(0x008104, 0x008166,
          {{0x008104, text(0, 0)},
           {0x008108, text(0, 0)},
           {0x008108, text(1, 1)},
           {0x008124, text(0, 0)},
           {0x008128, text(0, 0)},
           {0x00812C, text(0, 0)},
           {0x008162, text(0, 0)}},
          {{0x00814E, 0x00820C, 0x008152}});
}

// The palette table and tile-map rectangle helpers to print_number; the byte search, the
// rectangle copies and the mirrored block to wait_button; the plane clears to the end of the
// plane-B clear.
TEST_F(TitleLayout, ScreenHelpers)
{
    ASSERT_TRUE(bench.rom().bytes(0x040000, {0x10, 0x01, 0x11, 0x11, 0x22, 0x22}));
    ASSERT_TRUE(bench.rom().bytes(0x040010, {0x10, 0x20, 0xFF}));
    bench.stand_in(0x005C60, [] {});
    auto rect = [](uint16_t columns, uint16_t rows) {
        return [=](GuestBench&) {
            m68k_regs.a[0] = 0xFF2000;
            m68k_regs.a[1] = 0xFF2400;
            m68k_regs.d[0] = 0xC000;
            m68k_regs.d[1] = columns;
            m68k_regs.d[2] = rows;
        };
    };
    check(0x008284, 0x0082C0,
          {{0x008284, [](GuestBench&) { m68k_regs.a[0] = 0x040000; }}, {0x00829A, rect(1, 1)}},
          {{0x0082A0, 0x005C60, 0x0082A6}});
    auto seek = [](uint8_t b) {
        return [=](GuestBench&) {
            m68k_regs.a[0] = 0x040010;
            m68k_regs.d[1] = b;
        };
    };
    check(0x00842C, 0x0084B8,
          {{0x00842C, seek(0x20)}, {0x00842C, seek(0x30)}, {0x008444, rect(1, 1)}, {0x008480, rect(1, 1)},
           {0x008496, rect(1, 1)}},
          {});
    check(0x008592, 0x0085BE, {{0x008592, nullptr}}, {{0x008592, 0x0085AA, 0x008596}});
}

// wait_button over frames of no button, A, B and C; read_buttons_mapped with each layout and
// each of A and C pressed, up to text_cursor_from_cell.
TEST_F(TitleLayout, Buttons)
{
    auto frames = std::make_shared<std::vector<uint8_t>>();
    bench.stand_in(0x01405A, [this, frames] {
        bench.ram8(0xFF0141, frames->empty() ? 0x40 : frames->back());
        if (!frames->empty())
            frames->pop_back();
    });
    auto presses = [frames](std::vector<uint8_t> p) {
        return [frames, p](GuestBench& b) {
            *frames = p;
            b.ram8(0xFFCDE7, 0);
        };
    };
    auto mapped = [](uint8_t layout, uint8_t pressed) {
        return [=](GuestBench& b) {
            b.ram8(0xFFCDE7, layout);
            b.ram8(0xFF0141, pressed);
        };
    };
    check(0x0084B8, 0x008510,
          {{0x0084B8, presses({0x40, 0x00})},
           {0x0084B8, presses({0x10})},
           {0x0084B8, presses({0x20})},
           {0x0084E2, mapped(0, 0x40)},
           {0x0084E2, mapped(1, 0x00)},
           {0x0084E2, mapped(1, 0x60)}},
          {{0x0084B8, 0x01405A, 0x0084BE}, {0x0084BE, 0x0084E2, 0x0084C2}});
}

// The number printers for 0, one digit, four, five (the quotient's path) and the widest
// values: print_number up to print_number_tiles, the glyph style to the big one and the big
// style's steps, with their printers' calls (the printers are stand-ins here). print_number_tiles'
// own span to $008338 is ten bytes longer than its steps' plainest forms and is not checked.
TEST_F(TitleLayout, NumberPrinters)
{
    bench.stand_in(0x008128, [] {});
    bench.stand_in(0x008166, [] {});
    auto number = [](uint32_t value, uint8_t mode) {
        return [=](GuestBench& b) {
            b.ram8(0xFFCD92, mode);
            m68k_regs.d[1] = value;
            m68k_regs.d[3] = 4;
            m68k_regs.a[1] = 0xFF8000;
            m68k_regs.a[0] = 0xFF7000;
        };
    };
    std::vector<Run> runs;
    for (uint32_t value : {0u, 7u, 1234u, 56789u, 655359u}) {
        runs.push_back({0x0082C0, number(value, 0)});
        runs.push_back({0x008338, number(value, 1)});
        runs.push_back({0x0083AC, number(value, 1)});
    }
    runs.push_back({0x0082C0, number(7, 1)});
    check(0x0082C0, 0x0082D8, runs, {});
    // print_number_big's steps end at $008420; the twelve bytes up to find_byte ($00842C) hold
    // nothing its steps name
    check(0x008338, 0x008420, runs, {{0x00839E, 0x008128, 0x0083A2}, {0x008412, 0x008166, 0x008416}});
}

// The big printer from $008166 to upload_font: one-byte and two-byte glyph numbers, in the
// plane buffer and in a RAM window (the remap, the glyph source and the expander are stand-ins).
TEST_F(TitleLayout, BigPrinter)
{
    for (uint32_t a : {0x100060u, 0x100000u, 0x00820Cu})
        bench.stand_in(a, [] {});
    ASSERT_TRUE(bench.rom().bytes(0x070000, {2, 0x21, 0xFD, 0x05}));
    auto text = [](uint8_t window) {
        return [=](GuestBench& b) {
            b.ram8(0xFFCD35, window);
            b.ram8(0xFFE200, 20);
            m68k_regs.a[0] = 0x070000;
            m68k_regs.a[1] = 0xFF8100;
        };
    };
    check(0x008166, 0x0081FE, {{0x008166, text(0)}, {0x008166, text(0x80)}},
          {{0x008170, 0x0081B8, 0x008174}, {0x0081B8, 0x100060, 0x0081BE}, {0x0081E0, 0x100000, 0x0081E6},
           {0x0081EC, 0x00820C, 0x0081F0}});
}

// The turn screen's date line from $101F00 to its text at $101F50: a single map, a count of 0,
// of 1 (no day advanced) and of 3, with its three calls.
TEST_F(TitleLayout, TurnScreenDate)
{
    for (uint32_t a : {0x008CDCu, 0x008166u, 0x008BD8u})
        bench.stand_in(a, [] {});
    auto turn = [](uint8_t single, uint8_t count) {
        return [=](GuestBench& b) {
            b.ram8(0xFFCC38, single);
            b.ram8(0xFFCC2F, count);
        };
    };
    m68k_regs.a[7] -= 8; // the caller's saved date long at 4(A7) of the routine
    check(0x101F00, 0x101F50,
          {{0x101F00, turn(1, 3)}, {0x101F00, turn(0, 0)}, {0x101F00, turn(0, 1)}, {0x101F00, turn(0, 3)}},
          {{0x101F1A, 0x008CDC, 0x101F20}, {0x101F32, 0x008166, 0x101F38}, {0x101F3A, 0x008BD8, 0x101F40}});
}

} // namespace
