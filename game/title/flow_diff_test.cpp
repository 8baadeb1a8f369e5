// The starts of play and the menu-driven screens of the title flows against reference 68000
// programs written from their descriptions, assembled at their addresses: begin_play up to the
// start of the map, the set-up screen, the map list, the sequence screen and continuing a saved
// campaign, their menus run through the menu engine's reference with scripted pads; agreement
// access by access, cycle by cycle.
#include <memory>
#include <utility>
#include <vector>

#include "game/testing/diff_harness.h"
#include "game/title/menu_reference.h"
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

// One frame of the pads as the frame step leaves it: held and newly pressed buttons of player 1
// and the frame counter the cursor loop's repeat timer reads.
struct Frame {
    uint8_t held, pressed, counter;
};
const Frame A{0, 0x40, 0}, B{0, 0x10, 0}, C{0, 0x20, 0}, UP{0, 0x01, 0}, DOWN{0, 0x02, 0}, STEP_DOWN{0x02, 0, 6};
using Script = std::shared_ptr<std::vector<Frame>>;

// The menus' surroundings on both sides: the frame step plays the script (B once it runs out),
// the sound command, the cursor moves of the direction table one row up or down, and the five
// button sequences (1: Up; 2: Up, Down; 3: Up, Down, Right; 4: Left; 5: Up, Up, Up).
void menu_surroundings(GuestBench& b, const Script& script)
{
    auto next = std::make_shared<size_t>(0);
    b.stand_in(0x01405A, [&b, script, next] {
        const Frame f = *next < script->size() ? (*script)[*next] : B;
        ++*next;
        b.ram8(0xFF0140, f.held);
        b.ram8(0xFF0141, f.pressed);
        b.ram8(0xFF0122, f.counter);
    });
    b.record_calls(0x008564);
    b.stand_in(0x007F04, [] {
        m68k_regs.d[2] = m68k_regs.d[2] ? m68k_regs.d[2] - 1 : 0;
        m68k_regs.d[0] = (m68k_regs.d[0] & ~0xFFu) | 1;
    });
    b.stand_in(0x007F08, [&b] {
        m68k_regs.d[2] = (m68k_regs.d[2] + 1) % b.peek16(0xFFCDBC);
        m68k_regs.d[0] = (m68k_regs.d[0] & ~0xFFu) | 1;
    });
    ASSERT_TRUE(b.rom().bytes(0x0085BE, {0, 1, 0, 0, 1, 1, 2, 0, 2, 1, 2, 8, 0, 4, 0, 0, 2, 1, 1, 1}));
    b.ram8(0xFFCDE7, 0);
}

// A harness of `pieces` with the menu engine's reference beside them.
DiffHarness with_menu_engine(std::vector<ReferencePiece> pieces)
{
    for (ReferencePiece& p : menu_reference::pieces())
        pieces.push_back(std::move(p));
    return DiffHarness(std::move(pieces), {register_system_routines, register_title_routines});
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

} // namespace
