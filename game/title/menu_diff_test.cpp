// The menu engine and the translation's string remap against reference 68000 programs written
// from their descriptions, assembled at their addresses: agreement access by access, cycle by
// cycle, with the named addresses fitted.
// Callees stand in on both sides alike where the comparison is of the routine's own accesses;
// the stand-ins steer it down each path and give the answers a case chooses.
#include <memory>
#include <utility>
#include <vector>

#include "game/testing/diff_harness.h"
#include "game/title/menu_reference.h"
#include "game/title/menu_test_support.h"
#include "game/title/title_test_support.h"

namespace {

using namespace title_test;

using menu_test::DESCRIPTION;
using menu_test::DRAW;

struct MenuDiff : ::testing::Test {
    void SetUp() override
    {
        if (!DiffHarness::available())
            GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    }
};


const char* const kRemap = R"(
 andi.w #0x000F,%d1
 andi.w #0x000F,%d2
 move.l %a0,%d0
 subq.l #1,%d0
 andi.l #0x00FFFFFF,%d0
 lea (0x100100).l,%a6
1: move.l (%a6)+,%d3
 beq.s 2f
 move.l (%a6)+,%d4
 cmp.l %d0,%d3
 bne.s 1b
 movea.l %d4,%a0
 addq.l #1,%a0
2: rts
)";

DiffHarness menu_harness() { return DiffHarness(menu_reference::pieces(), {register_title_routines}); }

using menu_test::description;
using menu_test::entries;

// The drawing routine: notes its entry, cell and colours in RAM where both sides compare them.
void drawing_stand_in(GuestBench& b)
{
    b.stand_in(DRAW, [&b] {
        const uint32_t n = b.peek8(0xFFC000);
        b.ram8(0xFFC000, static_cast<uint8_t>(n + 1));
        b.ram32(0xFFC004 + 8 * n, m68k_regs.d[0]);
        b.ram16(0xFFC008 + 8 * n, static_cast<uint16_t>(m68k_regs.a[1]));
        b.ram16(0xFFC00A + 8 * n, b.peek16(0xFFCD06));
        m68k_regs.d[4] = 0x44444444; // a drawing routine may change any register but A2-A5
        m68k_regs.a[6] = 0x66666666;
    });
}

// menu_build over descriptions that take every record kind and both sides of each test:
// plain items, shown and dropped conditions with and without bit 14, lists of 0 and 3 items,
// a last row completed with fillers, the visible height lowered or kept, and a description
// that yields only the placeholder; the cell routine's row ends; the list pointer clear.
TEST_F(MenuDiff, MenuBuild)
{
    DiffHarness h = menu_harness();
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        b.ram8(0xFFCD74, 0x05);     // bits 0 and 2
        b.ram8(0xFFCD74 + 3, 0x80); // bit 7 of the fourth byte
        b.ram16(0xFFEC00, 3);       // three items of 6 bytes
        b.ram16(0xFFEC02, 6);
        b.ram16(0xFFEC20, 0); // an empty list at offset $20
        description(b, DESCRIPTION, {{0x0000, 0x0C0000, 0x0D0000},
                                     {0x8000, DRAW, 0x0D0001},
                                     {0x0002, 0x0C0002, 0x0D0002},
                                     {0x0001, 0x0C0003, 0x0D0003},
                                     {0x4001, 0x0C0004, 0x0D0004},
                                     {0x4000, 0x0C0005, 0x0D0005},
                                     {0x001F, 0x0C0006, 0x0D0006},
                                     {0x8020, DRAW, 0x0D0007}});
        description(b, DESCRIPTION + 0x100, {{0x0001, 0x0C0000, 0x0D0000}, {0x8020, DRAW, 0x0D0001}});
    });
    struct {
        uint32_t description;
        uint8_t column_step, row_step;
        uint16_t per_row;
        uint8_t height;
    } cases[] = {
        {DESCRIPTION, 4, 2, 1, 30},  {DESCRIPTION, 4, 2, 2, 3},   {DESCRIPTION, 6, 3, 3, 255},
        {DESCRIPTION, 0x90, 1, 4, 0}, {DESCRIPTION + 0x100, 4, 2, 2, 30},
    };
    for (const auto& c : cases) {
        const auto k = c;
        EXPECT_TRUE(h.agrees(0x007C4E, [k](GuestBench& b) {
            b.ram8(0xFFCD30, k.column_step);
            b.ram8(0xFFCD31, k.row_step);
            b.ram16(0xFFCD32, k.per_row);
            b.ram8(0xFFCD37, k.height);
            m68k_regs.a[0] = k.description;
        })) << std::hex << k.description << " " << k.per_row << " " << int(k.height);
    }
    // the cell routine: the last entry of a row and one before it
    for (uint16_t left : {1, 2}) {
        EXPECT_TRUE(h.agrees(0x007D22, [left](GuestBench& b) {
            b.ram16(0xFFCD30, 0x0402);
            b.ram16(0xFFCD32, 3);
            m68k_regs.a[6] = 0xFFE420;
            m68k_regs.d[3] = 0x123456FE;
            m68k_regs.d[7] = left;
        })) << left;
    }
    EXPECT_TRUE(h.agrees(0x007D5E, [](GuestBench& b) { b.ram32(0xFFCD38, 0x01020304); }));
}

// menu_draw over one column of 12 entries scrolled to the top and to the end, two columns with
// a first visible column of 1, a first visible entry that is the end mark, and a RAM window;
// menu_locate_entries alone.
TEST_F(MenuDiff, MenuDraw)
{
    DiffHarness h = menu_harness();
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        drawing_stand_in(b);
        b.record_calls(0x013EEA);
        b.record_calls(0x013E38);
        b.ram16(0xFFCD40, 0x8300);
        b.ram16(0xFFCD06, 0x0102);
        b.ram8(0xFFE200, 20);
    });
    struct {
        uint32_t count;
        uint16_t per_row;
        uint8_t origin_row, width, height, cursor_column, cursor_row, first_column, first_row;
    } cases[] = {
        {12, 1, 3, 255, 5, 0, 2, 0, 0},  {12, 1, 3, 255, 5, 0, 4, 0, 7}, {6, 2, 3, 3, 255, 1, 1, 1, 0},
        {4, 1, 3, 255, 255, 0, 0, 0, 4}, {5, 2, 0x82, 255, 255, 1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const auto k = c;
        EXPECT_TRUE(h.agrees(0x007FD6, [k](GuestBench& b) {
            entries(b, k.count, k.per_row, [](uint32_t i) { return 0x0D0000 + i; });
            b.ram8(0xFFCD34, 2);
            b.ram8(0xFFCD35, k.origin_row);
            b.ram8(0xFFCD36, k.width);
            b.ram8(0xFFCD37, k.height);
            b.ram8(0xFFCD38, k.cursor_column);
            b.ram8(0xFFCD39, k.cursor_row);
            b.ram8(0xFFCD3A, k.first_column);
            b.ram8(0xFFCD3B, k.first_row);
            m68k_regs.d[3] = 0x00000055;
        })) << k.count << " " << int(k.first_row) << " " << int(k.origin_row);
    }
    EXPECT_TRUE(h.agrees(0x0080BE, [](GuestBench& b) {
        b.ram16(0xFFCD32, 3);
        b.ram32(0xFFCD38, 0x02010104);
    }));
}

// The cursor loop frame by frame with scripted pads (the cursor moves are stand-ins that step
// the cursor one cell): A on an entry with a handler and on one without, B, C before and after
// menu_run_at, the row clamp, held directions against the repeat timer, the history filling
// and the sequences matching, and the sideways steps over a marked entry.
TEST_F(MenuDiff, MenuCursorLoop)
{
    DiffHarness h = menu_harness();
    ASSERT_TRUE(h.ready()) << h.error();
    using menu_test::Frame;
    auto script = std::make_shared<std::vector<Frame>>();
    h.common([script](GuestBench& b) {
        drawing_stand_in(b);
        b.record_calls(0x008564);
        menu_test::pad_script(b, script, Frame{0x10, 0x10, 0});
        // the moves: one cell, wrapping within the row's columns or the rows drawn
        auto columns = [&b] { return static_cast<uint32_t>(b.peek16(0xFFCD32)); };
        menu_test::vertical_moves(b);
        for (uint32_t left : {0x007F10u, 0x007F92u})
            b.stand_in(left, [columns] {
                m68k_regs.d[1] = (m68k_regs.d[1] + columns() - 1) % columns();
                m68k_regs.d[0] = (m68k_regs.d[0] & ~0xFFu) | 1;
            });
        for (uint32_t right : {0x007F20u, 0x007FAAu})
            b.stand_in(right, [columns] {
                m68k_regs.d[1] = (m68k_regs.d[1] + 1) % columns();
                m68k_regs.d[0] &= ~0xFFu;
            });
        ASSERT_TRUE(b.rom().bytes(0x0085BE, {0, 1, 0, 0, 1, 1, 2, 0, 2, 1, 2, 8, 0, 4, 0, 0, 2, 1, 1, 1}));
        b.ram32(0xFFCD34, 0x0203FFFF);
        b.ram8(0xFFCDE7, 0);
    });
    const Frame A{0, 0x40, 0}, B{0, 0x10, 0}, C{0, 0x20, 0}, idle{0, 0, 0}, ready{0, 0, 6};
    auto down = [](uint8_t counter) { return Frame{2, 0, counter}; };
    std::vector<Frame> presses;
    for (int i = 0; i < 18; ++i)
        presses.push_back({0, static_cast<uint8_t>(i < 3 ? (i == 2 ? 8 : 1 << (i % 2)) : 1 << (i % 4)), 0});
    presses.push_back(A);
    struct Case {
        const char* name;
        std::vector<Frame> frames;
        uint8_t second, cursor_row, per_row;
        bool marked;
    } cases[] = {
        {"A chooses", {idle, A}, 0, 1, 1, false},
        {"A without a handler, then B", {down(6), A, idle, B}, 0, 1, 1, false},
        {"C ignored, then B", {C, B}, 0, 0, 1, false},
        {"C confirms", {C}, 1, 0, 1, false},
        {"row clamped", {B}, 0, 9, 1, false},
        {"held Down against the timer", {down(2), down(5), down(6), down(3), down(6), idle, ready, B}, 0, 0, 1, false},
        {"history and sequences", presses, 0, 0, 1, false},
        {"Right onto a marked entry", {{8, 8, 6}, B}, 0, 0, 2, true},
        {"Down onto a marked entry", {{2, 2, 6}, B}, 0, 0, 2, true},
    };
    for (const Case& c : cases) {
        const Case k = c;
        EXPECT_TRUE(h.agrees(0x007D70, [k, script](GuestBench& b) {
            *script = k.frames;
            entries(b, 5, k.per_row, [&k](uint32_t i) -> uint32_t {
                if (k.marked)
                    return (i == 1 || i == 2) ? 0x01000000u : 0x0D0000 + i;
                return i == 2 ? 0 : 0x0D0000 + i;
            });
            b.ram8(0xFFCDB0, k.second);
            b.ram32(0xFFCD38, static_cast<uint32_t>(k.cursor_row) << 16);
            b.ram8(0xFFCD37, 255);
        })) << k.name;
    }
}

// text_cursor_from_cell on the plane and in the window; read_buttons_mapped in both layouts.
TEST_F(MenuDiff, CellAndButtons)
{
    DiffHarness h = menu_harness();
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) { b.ram8(0xFFE200, 20); });
    for (uint32_t d2 : {0x12345605u, 0x000000FFu, 0xABCDEF85u}) {
        EXPECT_TRUE(h.agrees(0x008510, [d2](GuestBench&) {
            m68k_regs.d[1] = 0x9999993F;
            m68k_regs.d[2] = d2;
        })) << std::hex << d2;
    }
    for (uint8_t layout : {0, 1})
        for (uint8_t pressed : {0x00, 0x40, 0x20, 0x60, 0x9F}) {
            EXPECT_TRUE(h.agrees(0x0084E2, [layout, pressed](GuestBench& b) {
                b.ram8(0xFFCDE7, layout);
                b.ram8(0xFF0141, pressed);
            })) << int(layout) << " " << int(pressed);
        }
}

// The string remap over a table of three pairs: no entry, the first, the last, an address with
// a top byte (taken to 24 bits).
TEST_F(MenuDiff, PointerRemap)
{
    DiffHarness h({{0x100060, kRemap}}, {register_title_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        ASSERT_TRUE(b.rom().longs(0x100100, {0x070000, 0x071000, 0x070010, 0x071010, 0x070020, 0x071020, 0}));
    });
    for (uint32_t a0 : {0x070031u, 0x070001u, 0x070021u, 0xAB070011u}) {
        EXPECT_TRUE(h.agrees(0x100060, [a0](GuestBench&) { m68k_regs.a[0] = a0; })) << std::hex << a0;
    }
}

const char* const kFont = R"(
 lea (0x03850E).l,%a6
 move.w #0x0547,%d3
 move.w #0xC0E0,%d0
 at 0x820C
 clr.b (0xCDA0).w
 btst #7,(0xCD35).w
 bne.s 1f
 andi.l #0x0000FFFF,%d0
 lsl.l #2,%d0
 lsr.w #2,%d0
 addi.w #0x4000,%d0
 swap %d0
 move.l %d0,(0xC00004).l
 bra.s 2f
1: lea (0xF000).w,%a2
 adda.w %d0,%a2
2: move.b (0xCD06).w,%d1
 move.b (0xCD07).w,%d2
3: move.b (%a6)+,%d5
 moveq #0,%d4
 moveq #7,%d7
4: asr.w #1,%d5
 bcc.s 5f
 or.b %d1,%d4
 bra.s 6f
5: or.b %d2,%d4
6: ror.l #4,%d4
 dbf %d7,4b
 btst #7,(0xCD35).w
 bne.s 7f
 swap %d4
 move.w %d4,(0xC00000).l
 swap %d4
 move.w %d4,(0xC00000).l
 bra.s 8f
7: move.l %d4,(%a2)+
8: dbf %d3,3b
 move.b #1,(0xCDA0).w
 rts
)";

// The font upload to VRAM, and the expander alone in VRAM mode and in RAM mode with a negative
// offset, over rows of every bit pattern's edges.
TEST_F(MenuDiff, FontUploadAndPixelExpander)
{
    DiffHarness h({{0x0081FE, kFont}}, {register_title_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        ASSERT_TRUE(b.rom().pattern(SMALL_FONT, 1352, [](uint32_t i) { return static_cast<uint8_t>(i * 37 + 5); }));
        ASSERT_TRUE(b.rom().bytes(0x070000, {0x00, 0xFF, 0x80, 0x01, 0xF0, 0x0F}));
        b.ram16(0xFFCD06, 0x0C0D);
        m68k_write16(0xC00004, 0x8F02);
    });
    EXPECT_TRUE(h.agrees(0x0081FE, [](GuestBench& b) { b.ram8(0xFFCD35, 0x02); }));
    for (const auto& c : {std::pair<uint8_t, uint16_t>{0x02, 0x0020}, {0x83, 0x0040}, {0x83, 0xFF80}}) {
        const uint8_t window_row = c.first;
        const uint16_t offset = c.second;
        EXPECT_TRUE(h.agrees(0x00820C, [=](GuestBench& b) {
            b.ram8(0xFFCD35, window_row);
            m68k_regs.a[6] = 0x070000;
            m68k_regs.d[3] = 5;
            m68k_regs.d[0] = 0x12340000u | offset;
        })) << int(window_row) << " " << offset;
    }
}

} // namespace
