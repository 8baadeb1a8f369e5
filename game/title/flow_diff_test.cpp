// The starts of play and the menu-driven screens of the title flows against reference 68000
// programs written from their descriptions, assembled at their addresses: begin_play up to the
// start of the map, the set-up screen, the map list, the sequence screen and continuing a saved
// campaign, their menus run through the menu engine's reference with scripted pads; agreement
// access by access, cycle by cycle.
// Callees stand in on both sides alike where the comparison is of the routine's own accesses;
// the stand-ins steer it down each path and give the answers a case chooses.
#include <memory>
#include <utility>
#include <vector>

#include "game/reports/reports_reference.h"
#include "game/reports/reports_routines.h"
#include "game/testing/diff_harness.h"
#include "game/title/menu_reference.h"
#include "game/title/menu_test_support.h"
#include "game/title/title_test_support.h"

namespace {

using namespace title_test;

struct FlowDiff : ::testing::Test {
    void SetUp() override
    {
        if (!DiffHarness::available())
            GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    }
};

// A stand-in that notes its calls' registers in a RAM log both sides compare: the count at
// `log`, then one long of each named register per call.
void logging_stand_in(GuestBench& b, uint32_t address, uint32_t log, std::vector<int> registers)
{
    b.stand_in(address, [&b, log, registers] {
        const uint32_t n = b.peek8(log);
        b.ram8(log, static_cast<uint8_t>(n + 1));
        uint32_t at = log + 2 + 4 * static_cast<uint32_t>(registers.size()) * n;
        for (int r : registers) {
            b.ram32(at, r < 8 ? m68k_regs.d[r] : m68k_regs.a[r - 8]);
            at += 4;
        }
    });
}

using menu_test::Frame;
using menu_test::Script;
const Frame A{0, 0x40, 0}, B{0, 0x10, 0}, C{0, 0x20, 0}, UP{0, 0x01, 0}, DOWN{0, 0x02, 0}, STEP_DOWN{0x02, 0, 6},
    STEP_RIGHT{0x08, 0, 6};

// The menus' surroundings on both sides: the frame step plays the script (B once it runs out),
// the sound command, the cursor moves of the direction table one row up or down, and the five
// button sequences (1: Up; 2: Up, Down; 3: Up, Down, Right; 4: Left; 5: Up, Up, Up). Right
// steps one column, wrapping within the entries of a row.
void menu_surroundings(GuestBench& b, const Script& script)
{
    menu_test::pad_script(b, script, B);
    b.record_calls(0x008564);
    menu_test::vertical_moves(b);
    b.stand_in(0x007F20, [&b] {
        m68k_regs.d[1] = (m68k_regs.d[1] + 1) % b.peek16(0xFFCD32);
        m68k_regs.d[0] &= ~0xFFu;
    });
    ASSERT_TRUE(b.rom().bytes(0x0085BE, {0, 1, 0, 0, 1, 1, 2, 0, 2, 1, 2, 8, 0, 4, 0, 0, 2, 1, 1, 1}));
    b.ram8(0xFFCDE7, 0);
}

using menu_test::DRAW; // the drawing routine of the tests' entries

// A harness of `pieces` with the menu engine's reference beside them.
DiffHarness with_menu_engine(std::vector<ReferencePiece> pieces)
{
    for (ReferencePiece& p : menu_reference::pieces())
        pieces.push_back(std::move(p));
    return DiffHarness(std::move(pieces), {register_system_routines, register_title_routines, register_reports_routines});
}

// begin_play: the chosen flag's test (its refused side ends in the mend that drops the set-up
// screen's return address, which the set-up tests check), A7 from $FFCDA6, the armies marked
// for removal, the availability on a fresh start and the jump to the start of the map.
const char* const kBeginPlay = R"(
 tst.b (0xCDB9).w
 beq.w 0x6146
 clr.b (0xCDE6).w
 move.b #1,(0xCC24).w
 movea.l (0xCDA6).w,%a7
 moveq #0,%d0
 lea (0xC800).w,%a2
1:
 at 0x634A
 btst #5,9(%a2)
 beq.s 3f
 clr.b 9(%a2)
 lea (0xA000).w,%a0
 lea (0x019B7C).l,%a5
 move.w #0x0FFF,%d7
2:
 at 0x6364
 move.b (%a0),%d6
 andi.w #0x007F,%d6
 move.b (0,%a5,%d6.w),%d5
 beq.s 21f
 move.b %d5,%d6
 andi.b #0x0F,%d6
 cmp.b %d0,%d6
 bne.s 21f
 andi.w #0x0070,%d5
 lsr.w #4,%d5
 lea (0x00B502).l,%a4
 move.b (0,%a4,%d5.w),%d2
 subq.b #1,%d2
 move.b %d2,(%a0)
21:
 at 0x638E
 addq.l #1,%a0
 dbf %d7,2b
 movea.l 4(%a2),%a6
 moveq #0,%d7
 move.b 8(%a2),%d7
 subq.w #1,%d7
 at 0x63A0
 bsr.w 0x68E0
3:
 at 0x63A4
 lea 32(%a2),%a2
 addq.b #1,%d0
 cmpi.b #8,%d0
 bne.w 1b
 tst.b (0xCDC3).w
 beq.s 4f
 at 0x63B8
 bsr.w 0x982C
4:
 at 0x63BC
 bra.w 0x85D4
)";

TEST_F(FlowDiff, BeginPlay)
{
    DiffHarness h({{0x00632E, kBeginPlay, 0x0063C0}}, {register_system_routines, register_title_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        // Terrain 10: a site of kind 2 held by army 3; 11: kind 2, army 1; 12: kind 1, army 5;
        // 13: kind 7, army 3; the rest no site.
        ASSERT_TRUE(b.rom().bytes(0x019B7C + 10, {0x23, 0x21, 0x15, 0x73}));
        ASSERT_TRUE(b.rom().bytes(0x00B502, {0x40, 0x50, 0x60, 0x70, 0x78, 0x7A, 0x7C, 0x7E}));
        for (uint32_t i = 0; i < 4096; ++i)
            b.ram8(0xFFA000 + i, static_cast<uint8_t>((i % 7 == 0 ? 0x80 : 0) | (8 + i % 7)));
        for (uint32_t a = 0; a < 8; ++a) {
            b.ram32(0xFFC800 + 32 * a + 4, 0xFFFFB000 + 24 * 10 * a);
            b.ram8(0xFFC800 + 32 * a + 8, static_cast<uint8_t>(a == 5 ? 0 : 10));
        }
        b.ram8(0xFFCDB9, 1);
        logging_stand_in(b, 0x0068E0, 0xFF0F00, {14, 7});
        b.record_calls(0x00982C);
        // A7 at the start of the map (from $FFCDA6, 16 bytes below the caller's return address)
        // is noted, then put back where the harness returns from.
        b.stand_in(0x0085D4, [&b] {
            b.ram32(0xFF0EF0, m68k_regs.a[7]);
            m68k_regs.a[7] += 16;
        });
        b.ram32(0xFFCDA6, m68k_regs.a[7] - 4 - 16);
    });
    struct Case {
        const char* name;
        uint8_t fresh;
        std::vector<std::pair<uint32_t, uint8_t>> control; // army, control byte
    } cases[] = {
        {"no army marked, fresh", 1, {{1, 1}, {3, 2}}},
        {"army 3 marked, in a campaign", 0, {{1, 1}, {3, 0x22}}},
        {"armies 1, 3 and 5 (no slots) marked, fresh", 1, {{1, 0x21}, {3, 0x20}, {5, 0xFF}, {7, 0xDF}}},
    };
    for (const Case& c : cases) {
        const Case k = c;
        EXPECT_TRUE(h.agrees(0x00632E, [k](GuestBench& b) {
            b.ram8(0xFFCDC3, k.fresh);
            for (auto [army, control] : k.control)
                b.ram8(0xFFC800 + 32 * army + 9, control);
        })) << k.name;
    }
}

// setup_screen from its entry to its menu description at $00621E: the set-up variant, the
// palettes, font, panel art and tile map, the menu built and run; a handler called with the
// screen blanked, then everything again from the start; C ignored unless sequence 2 was entered,
// then the sequence screen; B to the title.
const char* const kSetupScreen = R"(
 move.l %a7,(0xCDA6).w
 move.b #3,(0xCD74).w
 tst.b (0xCAF6).w
 beq.s 1f
 move.b #5,(0xCD74).w
1:
 at 0x615C
 lea (0x0C7EBC).l,%a0
 at 0x6162
 bsr.w 0x8284
 lea (0x0C7E78).l,%a0
 at 0x616C
 bsr.w 0x8284
 move.w #0x0C0D,(0xCD06).w
 at 0x6176
 bsr.w 0x81FE
 move.w #0x8607,(0xCD3E).w
 clr.b (0xCDA0).w
 move.l #0x43A00000,(0xC00004).l
 lea (0x0C70CE).l,%a0
 at 0x6194
 bsr.w 0x5B1E
 lea (0x0C7032).l,%a0
 lea (0xFF80BA).l,%a1
 move.w #0x801D,%d0
 moveq #9,%d1
 move.w #24,%d2
 at 0x61AE
 bsr.w 0x829A
 move.w #1,(0xCD32).w
 move.w #3,(0xCD30).w
 move.l #0x1E021F18,(0xCD34).w
 move.w #0xA077,(0xCD40).w
 move.b #1,(0xCDA0).w
 lea (0x621E).w,%a0
 at 0x61D6
 bsr.w 0x7C4E
 at 0x61DA
 bsr.w 0x7D5E
2:
 at 0x61DE
 bsr.w 0x7D6A
 beq.w 0x5EAA
 bpl.s 3f
 cmpi.b #2,(0xCAF4).w
 bne.s 2b
 at 0x61F0
 bsr.w 0x698E
 bra.s 4f
3:
 at 0x61F6
 move.l %a0,-(%a7)
 at 0x61F8
 bsr.w 0x8596
 at 0x61FC
 jsr (0x5AC6).l
 lea (0x7C0C).l,%a0
 at 0x6208
 bsr.w 0x8284
 movea.l (%a7)+,%a0
 at 0x620E
 jsr (%a0)
4:
 at 0x6210
 bsr.w 0x8596
 at 0x6214
 jsr (0x5AC6).l
 bra.w 0x6146
)";

TEST_F(FlowDiff, SetupScreen)
{
    DiffHarness h = with_menu_engine({{0x006146, kSetupScreen, 0x00621E}});
    ASSERT_TRUE(h.ready()) << h.error();
    auto script = std::make_shared<std::vector<Frame>>();
    h.common([script](GuestBench& b) {
        menu_surroundings(b, script);
        // The set-up menu: two plain items, one shown only with bit 1 of $FFCD74 (the plain
        // variant), one only with bit 2 (the other variant), and a last plain item.
        const uint32_t records[5][3] = {{0x0000, 0x0C0000, 0x0D0000},
                                        {0x0000, 0x0C0010, 0x0D0100},
                                        {0x0001, 0x0C0020, 0x0D0200},
                                        {0x0002, 0x0C0030, 0x0D0300},
                                        {0x0000, 0x0C0040, 0x0D0400}};
        for (uint32_t i = 0; i < 5; ++i) {
            ASSERT_TRUE(b.rom().be16(0x00621E + 10 * i, static_cast<uint16_t>(records[i][0])));
            ASSERT_TRUE(b.rom().longs(0x00621E + 10 * i + 2, {records[i][1], records[i][2]}));
        }
        ASSERT_TRUE(b.rom().be16(0x00621E + 50, 0xFFFF));
        // The handlers return; each notes A0 and A1 and the stack level it was called at.
        for (uint32_t i = 0; i < 5; ++i)
            logging_stand_in(b, 0x0D0000 + 0x100 * i, 0xFF0E00, {8, 9, 15});
        logging_stand_in(b, 0x008166, 0xFF0A00, {8, 9}); // the items' text, and where it goes
        logging_stand_in(b, 0x008284, 0xFF0D00, {8});
        logging_stand_in(b, 0x005B1E, 0xFF0D80, {8});
        logging_stand_in(b, 0x00829A, 0xFF0DC0, {0, 1, 2, 8, 9});
        for (uint32_t a : {0x0081FEu, 0x008596u, 0x005AC6u, 0x00698Eu, 0x005EAAu})
            b.record_calls(a);
    });
    struct Case {
        const char* name;
        uint8_t variant;
        std::vector<Frame> frames;
    } cases[] = {
        {"B to the title", 0, {B}},
        {"the first item, a rebuild, B", 0, {A, B}},
        {"two rows down, the third item; the cursor back on the first after the rebuild", 0, {STEP_DOWN, STEP_DOWN, A, A, B}},
        {"the other variant's items", 1, {STEP_DOWN, STEP_DOWN, A, B}},
        {"C ignored, then B", 0, {C, B}},
        {"sequence 1 and C: ignored", 0, {UP, C, B}},
        {"sequence 2 and C: the sequence screen, a rebuild, B", 0, {UP, DOWN, C, B}},
        {"sequence 2 and A: the item's handler", 0, {UP, DOWN, A, B}},
    };
    for (const Case& c : cases) {
        const Case k = c;
        EXPECT_TRUE(h.agrees(0x006146, [k, script](GuestBench& b) {
            *script = k.frames;
            b.ram8(0xFFCAF6, k.variant);
            b.ram32(0xFFCD38, 0x01020304);
        })) << k.name;
    }
}

// setup_choose_map: the list of the 44 maps, its window and caption, the menu over it (the cursor
// where the set-up menu left it); backing out returns, a choice frees the units, loads the map
// and draws its whole-map picture. The list's description sits at $006444-$00644F.
const char* const kChooseMap = R"(
 lea (0xEC00).w,%a5
 lea (0xEC04).w,%a6
 move.w #6,(0xEC02).w
 clr.w (0xEC00).w
 lea (0x07EF28).l,%a0
 moveq #0,%d7
1:
 at 0x63DA
 move.w %d7,(%a6)+
 move.l %a0,(%a6)+
 addq.w #1,(%a5)
 lea 112(%a0),%a0
 addq.w #1,%d7
 cmpi.b #44,%d7
 bne.s 1b
 lea (0x0C7EBC).l,%a0
 at 0x63F2
 bsr.w 0x8284
 lea (0x0C6FB8).l,%a0
 lea (0xFF8092).l,%a1
 move.w #0x801D,%d0
 moveq #21,%d1
 moveq #23,%d2
 at 0x640A
 bsr.w 0x829A
 lea (0xFF8114).l,%a1
 lea (0x0EF16C).l,%a0
 at 0x641A
 bsr.w 0x8104
 move.w #1,(0xCD32).w
 move.w #2,(0xCD30).w
 move.l #0x0A051F14,(0xCD34).w
 lea (0x6444).l,%a0
 at 0x6438
 bsr.w 0x7C4E
 at 0x643C
 bsr.w 0x7D64
 bne.s .+16
 rts
)";

const char* const kChooseMapChosen = R"(
 move.w (%a1),%d0
 move.w %d0,-(%a7)
 at 0x6454
 bsr.w 0x8596
 at 0x6458
 jsr (0x5AC6).l
 move.w (%a7)+,%d0
 move.b %d0,(0xCC37).w
 lea (0xB000).w,%a6
 move.w #0x00FF,%d7
 at 0x646C
 bsr.w 0x68E0
 at 0x6470
 bsr.w 0x6488
 clr.b (0xCDA5).w
 lea (0xFF8082).l,%a1
 move.w #0xC247,%d2
 jmp (0x01342C).l
)";

TEST_F(FlowDiff, MapList)
{
    DiffHarness h = with_menu_engine({{0x0063C0, kChooseMap, 0x006444}, {0x006450, kChooseMapChosen, 0x006488}});
    ASSERT_TRUE(h.ready()) << h.error();
    auto script = std::make_shared<std::vector<Frame>>();
    h.common([script](GuestBench& b) {
        menu_surroundings(b, script);
        // One list record over the work list, its entries drawn by DRAW.
        ASSERT_TRUE(b.rom().be16(0x006444, 0x8000));
        ASSERT_TRUE(b.rom().longs(0x006446, {DRAW, 0x0D0000}));
        ASSERT_TRUE(b.rom().be16(0x00644E, 0xFFFF));
        logging_stand_in(b, DRAW, 0xFF0A00, {0, 8, 9, 10}); // entry, list item, cell, cursor entry
        logging_stand_in(b, 0x008284, 0xFF0D00, {8});
        logging_stand_in(b, 0x00829A, 0xFF0D40, {0, 1, 2, 8, 9});
        logging_stand_in(b, 0x008104, 0xFF0D80, {8, 9});
        logging_stand_in(b, 0x0068E0, 0xFF0DC0, {7, 14});
        logging_stand_in(b, 0x01342C, 0xFF0E00, {2, 9, 15});
        for (uint32_t a : {0x008596u, 0x005AC6u, 0x006488u})
            b.record_calls(a);
        b.ram8(0xFFCC37, 0x33);
        b.ram8(0xFFCDA5, 1);
    });
    struct Case {
        const char* name;
        uint8_t cursor_row; // where the set-up menu left the cursor
        std::vector<Frame> frames;
    } cases[] = {
        {"backing out changes nothing", 0, {B}},
        {"map 0", 0, {A}},
        {"map 3 where the cursor was left", 3, {A}},
        {"two rows down: map 2", 0, {STEP_DOWN, STEP_DOWN, A}},
        {"C does not choose", 1, {C, A}},
    };
    for (const Case& c : cases) {
        const Case k = c;
        EXPECT_TRUE(h.agrees(0x0063C0, [k, script](GuestBench& b) {
            *script = k.frames;
            b.ram32(0xFFCD38, static_cast<uint32_t>(k.cursor_row) << 16);
        })) << k.name;
    }
}

// setup_sequence_screen: the picture, the three texts, a fresh copy of the prepared menu for each
// run, its handlers until the player backs out; then the armies' unit ranges one after another.
const char* const kSequenceScreen = R"(
 bsr.w 0x8596
 at 0x6992
 jsr (0x5AC6).l
 move.l #0x04031F1F,(0xCD34).w
 lea (0x0C6E4A).l,%a0
 move.w #0x801D,%d0
 moveq #39,%d1
 moveq #27,%d2
 lea (0xFF8000).l,%a1
 at 0x69B4
 bsr.w 0x829A
 move.b #1,(0xCDA0).w
 move.w #22,(0xCD32).w
 at 0x69C4
 bsr.w 0x7D5E
1:
 at 0x69C8
 move.w #0xA077,(0xCD04).w
 lea (0x0EF48A).l,%a0
 lea (0xFF8602).l,%a1
 at 0x69DA
 bsr.w 0x8166
 lea (0x0EF492).l,%a0
 lea (0xFF8782).l,%a1
 at 0x69EA
 bsr.w 0x8166
 lea (0x0EF499).l,%a0
 lea (0xFF8902).l,%a1
 at 0x69FA
 bsr.w 0x8166
 move.w (0xCD04).w,(0xCD40).w
 lea (0x6A48).w,%a5
 lea (0xE420).w,%a6
 move.w #0x03E9,%d7
2:
 at 0x6A10
 move.l (%a5)+,(%a6)+
 dbf %d7,2b
 at 0x6A16
 bsr.w 0x7D6A
 beq.s 3f
 at 0x6A1C
 jsr (%a0)
 bra.s 1b
3:
 at 0x6A20
 moveq #7,%d7
 moveq #0,%d0
 lea (0xFFC800).l,%a6
4:
 at 0x6A2A
 move.w %d0,%d6
 mulu #24,%d6
 addi.l #0xFFFFB000,%d6
 move.l %d6,4(%a6)
 add.b 8(%a6),%d0
 lea 32(%a6),%a6
 dbf %d7,4b
 rts
)";

TEST_F(FlowDiff, SequenceScreen)
{
    DiffHarness h = with_menu_engine({{0x00698E, kSequenceScreen, 0x006A48}});
    ASSERT_TRUE(h.ready()) << h.error();
    auto script = std::make_shared<std::vector<Frame>>();
    h.common([script](GuestBench& b) {
        menu_surroundings(b, script);
        // The prepared menu: three entries in a row, the last without a handler; then its end.
        for (uint32_t i = 0; i < 3; ++i) {
            const uint32_t e = 0x006A48 + 14 * i;
            ASSERT_TRUE(b.rom().bytes(e, {static_cast<uint8_t>(4 * i), 0}));
            ASSERT_TRUE(b.rom().longs(e + 2, {0x0C0000 + 16 * i, DRAW, i == 2 ? 0u : 0x0D0000 + 0x100 * i}));
        }
        ASSERT_TRUE(b.rom().be32(0x006A48 + 42, 0xFFFFFFFF));
        // The first handler spoils the table it runs from; the next run copies it afresh.
        b.stand_in(0x0D0000, [&b] { b.ram32(0xFFE420 + 14 + 10, 0); });
        logging_stand_in(b, 0x0D0100, 0xFF0E00, {8, 9, 15});
        logging_stand_in(b, DRAW, 0xFF0A00, {0, 8, 9});
        logging_stand_in(b, 0x008166, 0xFF0D00, {8, 9});
        logging_stand_in(b, 0x00829A, 0xFF0D80, {0, 1, 2, 8, 9});
        for (uint32_t a : {0x008596u, 0x005AC6u})
            b.record_calls(a);
        b.ram_fill(0xFFEC00, 0x500, 0x77); // the work list and scratch the copy runs over
    });
    struct Case {
        const char* name;
        std::vector<Frame> frames;
        std::vector<uint8_t> slots; // the eight armies' slot counts
    } cases[] = {
        {"backing out at once", {B}, {10, 0, 20, 0, 0, 0, 0, 0}},
        {"the first entry, then B", {A, B}, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"the second entry after the first spoiled it; the third has no handler", {A, STEP_RIGHT, A, STEP_RIGHT, A, B},
         {200, 100, 5, 255, 1, 0, 30, 40}},
    };
    for (const Case& c : cases) {
        const Case k = c;
        EXPECT_TRUE(h.agrees(0x00698E, [k, script](GuestBench& b) {
            *script = k.frames;
            for (uint32_t a = 0; a < 8; ++a) {
                b.ram8(0xFFC800 + 32 * a + 8, k.slots[a]);
                b.ram32(0xFFC800 + 32 * a + 4, 0x12345678);
            }
        })) << k.name;
    }
}

// continue_game: the window over the three slots, its menu run with only A choosing; a slot that
// fails its signature runs the menu again, a good one is loaded on to the map loop; B to the title.
const char* const kContinue = R"(
 lea (0x0EF473).l,%a0
 at 0x6042
 jsr (0x011C66).l
1:
 at 0x6048
 bsr.w 0x7D64
 beq.w 0x5EAA
 movea.l (%a1),%a0
 movea.l %a0,%a2
 adda.w #0x5400,%a2
 at 0x6058
 jsr (0x011BE8).l
 bmi.s 1b
 clr.b (0xCDE6).w
 at 0x6064
 jsr (0x011946).l
 at 0x606A
 jsr (0x0126E4).l
 at 0x6070
 jsr (0x009D90).l
 at 0x6076
 jsr (0x008B1A).l
 at 0x607C
 jsr (0x009F38).l
 jmp (0x00863E).l
)";

TEST_F(FlowDiff, ContinuingACampaign)
{
    DiffHarness h = with_menu_engine({{0x00603C, kContinue, 0x006088}, {0x011BB4, reports_reference::kSlotRoutines, 0x011C1A}});
    ASSERT_TRUE(h.ready()) << h.error();
    auto script = std::make_shared<std::vector<Frame>>();
    h.common([script](GuestBench& b) {
        menu_surroundings(b, script);
        battery_ram_on();
        // The window's menu: the three slots as list items, one a row.
        const uint32_t slots[3] = {0x200003, 0x205503, 0x20AA03};
        for (uint32_t i = 0; i < 3; ++i) {
            b.ram32(0xFFEC04 + 4 * i, slots[i]);
            const uint32_t e = 0xFFE420 + 14 * i;
            b.ram8(e, 0);
            b.ram8(e + 1, static_cast<uint8_t>(2 * i));
            b.ram32(e + 2, 0xFFEC04 + 4 * i);
            b.ram32(e + 6, DRAW);
            b.ram32(e + 10, 0x011D00);
        }
        b.ram32(0xFFE420 + 42, 0xFFFFFFFF);
        b.ram16(0xFFCD32, 1);
        b.ram32(0xFFCD34, 0x0A051F14);
        b.ram32(0xFFCD38, 0);
        // Slot 1 signed, the others empty.
        save_signature_in_image(b);
        sign_slot(0x205503);
        logging_stand_in(b, 0x011C66, 0xFF0E00, {8});
        logging_stand_in(b, 0x011946, 0xFF0E10, {8, 10});
        logging_stand_in(b, DRAW, 0xFF0A00, {0, 8, 9});
        for (uint32_t a : {0x0126E4u, 0x009D90u, 0x008B1Au, 0x009F38u, 0x00863Eu, 0x005EAAu})
            b.record_calls(a);
        b.ram8(0xFFCDE6, 2);
    });
    struct Case {
        const char* name;
        std::vector<Frame> frames;
    } cases[] = {
        {"B to the title", {B}},
        {"the signed slot", {STEP_DOWN, A}},
        {"an empty slot runs the menu again; then the signed one", {A, STEP_DOWN, A}},
        {"C does not choose; an empty slot, then B", {C, STEP_DOWN, STEP_DOWN, A, B}},
    };
    for (const Case& c : cases) {
        const Case k = c;
        EXPECT_TRUE(h.agrees(0x00603C, [k, script](GuestBench&) { *script = k.frames; })) << k.name;
    }
}

// The title menu loop and the layout item's handler: B runs the menu again; the layout toggled
// each way, its letters in battery RAM; A or C leaves for the chosen item's handler.
const char* const kTitleMenuLoop = R"(
1: bsr.w 0x7D6A
 beq.s 1b
 jmp (%a0)
)";

const char* const kToggleLayout = R"(
 movea.l #0x20FFF9,%a6
 eori.b #1,(0xCDE7).w
 bne.s 1f
 move.b #0x43,(%a6)
 move.b #0x41,2(%a6)
 at 0x5FF2
 bra.w 0x5F50
1:
 at 0x5FF6
 move.b #0x41,(%a6)
 move.b #0x43,2(%a6)
 at 0x6000
 bra.w 0x5F50
)";

TEST_F(FlowDiff, TitleMenuLoopAndLayoutItem)
{
    DiffHarness h = with_menu_engine({{0x005F50, kTitleMenuLoop, 0x005F58}, {0x005FDA, kToggleLayout, 0x006004}});
    ASSERT_TRUE(h.ready()) << h.error();
    auto script = std::make_shared<std::vector<Frame>>();
    h.common([script](GuestBench& b) {
        menu_surroundings(b, script);
        battery_ram_on();
        // Three items, one a row: the layout item, then two handlers that leave the title.
        const uint32_t handlers[3] = {0x005FDA, 0x0D0000, 0x0D0100};
        for (uint32_t i = 0; i < 3; ++i) {
            const uint32_t e = 0xFFE420 + 14 * i;
            b.ram8(e, 0);
            b.ram8(e + 1, static_cast<uint8_t>(i));
            b.ram32(e + 2, 0x0C0000 + 16 * i);
            b.ram32(e + 6, DRAW);
            b.ram32(e + 10, handlers[i]);
        }
        b.ram32(0xFFE420 + 42, 0xFFFFFFFF);
        b.ram16(0xFFCD32, 1);
        b.ram32(0xFFCD34, 0x100A1F18);
        b.ram32(0xFFCD38, 0);
        logging_stand_in(b, DRAW, 0xFF0A00, {0, 8, 9});
        logging_stand_in(b, 0x0D0000, 0xFF0E00, {0, 8, 9});
        logging_stand_in(b, 0x0D0100, 0xFF0E00, {0, 8, 9});
    });
    struct Case {
        const char* name;
        uint8_t layout;
        std::vector<Frame> frames;
    } cases[] = {
        {"B runs the menu again, then the second item", 0, {B, B, STEP_DOWN, A}},
        {"the layout item from 0 and back, then C on the third item", 0, {A, A, STEP_DOWN, STEP_DOWN, C}},
        {"the layout item from 1", 1, {A, STEP_DOWN, A}},
    };
    for (const Case& c : cases) {
        const Case k = c;
        EXPECT_TRUE(h.agrees(0x005F50, [k, script](GuestBench& b) {
            *script = k.frames;
            b.ram8(0xFFCDE7, k.layout);
            m68k_write8(0x20FFF9, 'X');
            m68k_write8(0x20FFFB, 'Y');
        })) << k.name;
    }
}

// new_campaign, the settings defaults and the single-map game's blank campaign up to the set-up
// screen: the all-terrain-1 map, the units freed, the set-up variant after sequence 1 only.
const char* const kNewGames = R"(
 bsr.w 0x60C0
 lea (0xB000).w,%a6
 move.w #0x00FF,%d7
 at 0x6094
 bsr.w 0x68E0
 move.b #1,(0xCDB9).w
 clr.b (0xCC38).w
 clr.b (0xCC39).w
 move.b #1,(0xCDC3).w
 moveq #0,%d0
 move.b %d0,(0xCC37).w
 at 0x60B2
 bsr.w 0x6488
 at 0x60B6
 bsr.w 0x2006
 jmp (0x00632E).l
 at 0x60C0
 move.b #1,(0xCC27).w
 move.b #1,(0xCC26).w
 move.b #1,(0xCC1D).w
 move.b #0,(0xCC19).w
 move.b #1,(0xCC1A).w
 move.b #1,(0xCC1B).w
 clr.b (0xCC1E).w
 rts
 at 0x60EA
 clr.l (0xCC10).w
 move.b #1,(0xCDC3).w
 move.b #1,(0xCC38).w
 at 0x60FA
 bsr.w 0xA138
 move.b #0xFF,(0xCC37).w
 lea (0x07EEB8).l,%a0
 at 0x610A
 bsr.w 0x64F0
 lea (0xA000).w,%a6
 move.l #0x01010101,%d7
 move.w #0x03FF,%d6
1:
 at 0x611C
 move.l %d7,(%a6)+
 dbf %d6,1b
 at 0x6122
 bsr.s .-98
 lea (0xB000).w,%a6
 move.w #0x00FF,%d7
 at 0x612C
 bsr.w 0x68E0
 clr.b (0xCDB9).w
 clr.b (0xCAF6).w
 cmpi.b #1,(0xCAF4).w
 bne.s 2f
 move.b #1,(0xCAF6).w
2:
)";

TEST_F(FlowDiff, NewGames)
{
    DiffHarness h({{0x006088, kNewGames, 0x006146}}, {register_system_routines, register_title_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        logging_stand_in(b, 0x0068E0, 0xFF0E00, {7, 14});
        logging_stand_in(b, 0x0064F0, 0xFF0E40, {8});
        for (uint32_t a : {0x006488u, 0x002006u, 0x00632Eu, 0x00A138u, 0x006146u})
            b.record_calls(a);
        b.ram_fill(0xFFCC00, 0x40, 0x5A);
        b.ram_fill(0xFFA000, 0x1000, 0x33);
        b.ram8(0xFFCAF6, 7);
    });
    EXPECT_TRUE(h.agrees(0x006088));
    EXPECT_TRUE(h.agrees(0x0060C0));
    for (uint8_t match : {uint8_t{0}, uint8_t{1}, uint8_t{2}, uint8_t{5}})
        EXPECT_TRUE(h.agrees(0x0060EA, [match](GuestBench& b) { b.ram8(0xFFCAF4, match); })) << int(match);
}

} // namespace
