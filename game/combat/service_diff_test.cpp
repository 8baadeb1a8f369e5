// The load-out screen and the service sub-menus against reference 68000 programs written from
// their descriptions, assembled at their addresses: the load-out list, the slot walks, the bars,
// the refusal chain and the jumps to the chosen handlers, agreed access by access.
// Callees stand in on both sides alike where the comparison is of the routine's own accesses;
// the stand-ins steer it down each path and give the answers a case chooses.
#include <string>
#include <vector>

#include "game/combat/combat_test_support.h"
#include "game/combat/service_test_support.h"
#include "game/testing/diff_harness.h"

namespace {

using namespace combat_test;
using namespace service_test;

// The reference programs are assembled while the test runs, so without the 68000 binutils there is
// nothing to compare against. Skipping in SetUp keeps the test body from running, and the case is
// reported as skipped, not failed.
struct ServiceDiff : ::testing::Test {
    void SetUp() override
    {
        if (!DiffHarness::available())
            GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    }
};

// $00E110-$00E260: the refusals, the screen, the load-out list, the choice and the service.
const char* const kScreen = R"(
 jsr (__piece_start+0xE686-0xE110,%pc)
 beq.w __piece_start+0xF5F0-0xE110
 move.l %a0,(0xCD42).w
 move.b %d0,(0xCDB2).w
 movea.l (0xCD0C).w,%a6
 btst #5,4(%a6)
 bne.w __piece_start+0xF5FE-0xE110
 at 0xE12E
 jsr (__piece_start+0xA138-0xE110,%pc)
 clr.b (0xCDA0).w
 move.l #0x0000FFFF,(0xCD34).w
 move.l #0x43A00000,(0xC00004).l
 lea (0x03B02C).l,%a0
 at 0xE14E
 jsr (0x5B1E).l
 move.b #1,(0xCDA0).w
 lea (0x03C304).l,%a0
 move.w #0x801D,%d0
 moveq #39,%d1
 moveq #27,%d2
 lea (0xFF8000).l,%a1
 at 0xE16E
 jsr (__piece_start+0x829A-0xE110,%pc)
 lea (0x0C7A30).l,%a0
 move.w #0x401D,%d0
 moveq #39,%d1
 moveq #27,%d2
 lea (0xFF9000).l,%a1
 at 0xE186
 jsr (__piece_start+0x829A-0xE110,%pc)
 move.w #0x8148,(0xCD04).w
 move.w #0xC607,(0xCD3E).w
 clr.b (0xD1C8).w
 movea.l (0xCD10).w,%a0
 lea (0xFF8182).l,%a1
 moveq #7,%d7
 at 0xE1A6
 jsr (__piece_start+0x816A-0xE110,%pc)
 movea.l (0xCD10).w,%a0
 at 0xE1AE
 jsr (__piece_start+0xF3E8-0xE110,%pc)
 move.w #0x00D0,(0xD114).w
 at 0xE1B8
 jsr (__piece_start+0xCF2A-0xE110,%pc)
 lea (0x0C7722).l,%a0
 at 0xE1C2
 jsr (0x8284).l
 move.w #2,(0xEC02).w
 clr.w (0xEC00).w
 lea (0xEC04).w,%a0
 moveq #0,%d0
1: move.w %d0,(%a0)+
 addq.w #1,(0xEC00).w
 addq.w #1,%d0
 cmpi.w #4,%d0
 bcs.s 1b
 move.w #1,(0xCD32).w
 move.w #1,(0xCD30).w
 move.l #0x12000101,(0xCD34).w
 lea (0x00E260).l,%a0
 at 0xE200
 jsr (__piece_start+0x7C4E-0xE110,%pc)
 at 0xE204
 jsr (__piece_start+0x7D5E-0xE110,%pc)
 movea.l (0xCD0C).w,%a6
 moveq #0,%d6
 move.b 16(%a6),%d6
 lsr.b #5,%d6
 andi.w #3,%d6
 move.b %d6,(0xCD39).w
 move.b %d6,(0xCD3B).w
 at 0xE220
 jsr (__piece_start+0x7D64-0xE110,%pc)
 beq.s 9f
 move.w (%a1),%d0
 movea.l (0xCD10).w,%a0
 at 0xE22C
 jsr (__piece_start+0xE26C-0xE110,%pc)
 beq.s 8f
 cmpi.b #4,(0xCAF4).w
 bne.w __piece_start+0xF60C-0xE110
8: movea.l (0xCD0C).w,%a6
 andi.b #0x9F,16(%a6)
 lsl.b #5,%d0
 or.b %d0,16(%a6)
 movea.l (0xCD42).w,%a0
 move.b (0xCDB2).w,%d0
 at 0xE254
 jsr (__piece_start+0xE3C2-0xE110,%pc)
 at 0xE258
9: jsr (__piece_start+0x9F38-0xE110,%pc)
 bra.w __piece_start+0xA638-0xE110
)";

// $00E26C-$00E29A: the four slots for a kind-$21 weapon loaded under load-out D0.
const char* const kRestricted = R"(
 moveq #3,%d7
1: move.w 26(%a0),%d6
 mulu.w #14,%d6
 lea (0x030D96).l,%a6
 adda.w %d6,%a6
 cmpi.b #0x21,1(%a6)
 bne.s 2f
 tst.b 10(%a6,%d0.w)
 bne.s 3f
2: addq.l #2,%a0
 dbf %d7,1b
 moveq #0,%d1
 rts
3: moveq #1,%d1
 rts
)";

// $00E29A-$00E31A: one load-out's picture, bars and names.
const char* const kOption = R"(
 move.w (%a0),%d0
 move.w %d0,-(%sp)
 lsl.w #2,%d0
 lea (0x00E31A).l,%a0
 movea.l 0(%a0,%d0.w),%a0
 move.w #0x801D,%d0
 moveq #20,%d1
 moveq #17,%d2
 at 0xE2B2
 jsr (__piece_start+0x829A-0xE29A,%pc)
 move.w (%sp)+,%d0
 moveq #0,%d1
 lea (0xFF84BC).l,%a1
 at 0xE2C0
 jsr (__piece_start+0xE32A-0xE29A,%pc)
 moveq #2,%d1
 lea (0xFF85BC).l,%a1
 at 0xE2CC
 jsr (__piece_start+0xE32A-0xE29A,%pc)
 moveq #4,%d1
 lea (0xFF86BC).l,%a1
 at 0xE2D8
 jsr (__piece_start+0xE32A-0xE29A,%pc)
 moveq #6,%d1
 lea (0xFF87BC).l,%a1
 at 0xE2E4
 jsr (__piece_start+0xE32A-0xE29A,%pc)
 moveq #0,%d0
 lea (0xFF84AC).l,%a1
 at 0xE2F0
 jsr (__piece_start+0xCA50-0xE29A,%pc)
 moveq #1,%d0
 lea (0xFF85AC).l,%a1
 at 0xE2FC
 jsr (__piece_start+0xCA50-0xE29A,%pc)
 moveq #2,%d0
 lea (0xFF86AC).l,%a1
 at 0xE308
 jsr (__piece_start+0xCA50-0xE29A,%pc)
 moveq #3,%d0
 lea (0xFF87AC).l,%a1
 at 0xE314
 jsr (__piece_start+0xCA50-0xE29A,%pc)
 rts
)";

// $00E32A-$00E38C: the icon of the slot's kind, then its capacity in one or two rows.
const char* const kBar = R"(
 movea.l (0xCD10).w,%a0
 move.w 26(%a0,%d1.w),%d6
 mulu.w #14,%d6
 lea (0x030D96).l,%a2
 adda.w %d6,%a2
 moveq #0,%d6
 move.b 1(%a2),%d6
 subq.w #1,%d6
 bmi.s 9f
 tst.b %d6
 bpl.s 1f
 andi.b #0x7F,%d6
 addi.b #0x20,%d6
1: add.w %d6,%d6
 lea (0x0C7568).l,%a6
 adda.w %d6,%a6
 moveq #0,%d7
 move.b 10(%a2,%d0.w),%d7
 beq.s 9f
 cmpi.b #14,%d7
 bls.s 2f
 moveq #14,%d7
2: cmpi.b #8,%d7
 bcs.s 4f
 moveq #6,%d6
3: move.w (%a6),(%a1)+
 dbf %d6,3b
 lea -142(%a1),%a1
 subq.w #7,%d7
4: subq.w #1,%d7
5: move.w (%a6),(%a1)+
 dbf %d7,5b
9: rts
)";

// $00E7E8-$00E806: the service sub-menu and its close.
const char* const kServiceMenu = R"(
 lea (__piece_start+0xE806-0xE7E8,%pc),%a0
 lea (0x0EF297).l,%a1
 at 0xE7F2
 jsr (__piece_start+0xF78E-0xE7E8,%pc)
 beq.s 1f
 clr.b (0xD148).w
 jmp (%a0)
 at 0xE7FE
1: clr.b (0xD148).w
 bra.w __piece_start+0xA638-0xE7E8
)";

// $00EEB8-$00EF14: the rearm test's six refusals, the menu with D1 and D2 kept, and its close.
const char* const kRearmMenu = R"(
 jsr (__piece_start+0xEF30-0xEEB8,%pc)
 cmpi.b #1,%d0
 beq.w __piece_start+0xF692-0xEEB8
 cmpi.b #2,%d0
 beq.w __piece_start+0xF6A0-0xEEB8
 cmpi.b #3,%d0
 beq.w __piece_start+0xF62C-0xEEB8
 cmpi.b #4,%d0
 beq.w __piece_start+0xF63A-0xEEB8
 cmpi.b #5,%d0
 beq.w __piece_start+0xF5FE-0xEEB8
 cmpi.b #6,%d0
 beq.w __piece_start+0xF61E-0xEEB8
 movem.l %d1-%d2,-(%sp)
 lea (__piece_start+0xEF14-0xEEB8,%pc),%a0
 lea (0x0EF2BE).l,%a1
 at 0xEEFA
 jsr (__piece_start+0xF78E-0xEEB8,%pc)
 movem.l (%sp)+,%d1-%d2
 tst.b %d0
 beq.s 1f
 clr.b (0xD148).w
 jmp (%a0)
 at 0xEF0C
1: clr.b (0xD148).w
 bra.w __piece_start+0xA638-0xEEB8
)";

void set_z(bool z) { m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & ~SR_Z) | (z ? SR_Z : 0)); }

// Type 1 with weapons 1-4 of the given kinds, each holding `caps` rounds under load-outs 0-3.
void loadout_tables(GuestBench& b, std::array<uint8_t, 4> kinds, std::array<uint8_t, 4> caps)
{
    UnitType t;
    t.weapons = {1, 2, 3, 4};
    EXPECT_TRUE(b.rom().unit_type(1, t));
    // Slot s uses weapon s + 1, matching the list {1, 2, 3, 4} above.
    for (unsigned s = 0; s < 4; ++s) {
        Weapon w;
        w.kind = kinds[s];
        // The four entries differ so that a wrong load-out index shows. With caps {4, 0, 6, 8},
        // slot 1 gets {0, 1, 0, 0}. The casts wrap: a cap of 255 in slot 2 gives {255, 1, 254, 0}.
        // Under load-out 3 the slots are empty.
        w.full_ammo = {caps[s], static_cast<uint8_t>(caps[s] + s), static_cast<uint8_t>(caps[s] * 2), 0};
        EXPECT_TRUE(b.rom().weapon(s + 1, w));
    }
    // One distinct icon word per index, so a wrong index draws a visibly different word. The bar
    // uses kind - 1 up to kind $80, and ((kind - 1) & $7F) + $20 above it. Kind $FF thus reaches
    // index $9E, which the $A0 words still cover.
    for (uint32_t i = 0; i < 0xA0; ++i)
        EXPECT_TRUE(b.rom().be16(0x0C7568 + 2 * i, static_cast<uint16_t>(0x2000 + 3 * i)));
    // The picture pointers, indexed by load-out times 4. Four longs exactly fill $E31A-$E329,
    // between the end of the option routine and the start of the bar routine, so a fifth would
    // overwrite code.
    EXPECT_TRUE(b.rom().longs(0x00E31A, {0x0A0000, 0x0A0100, 0x0A0200, 0x0A0300}));
    b.ram32(0xFFCD10, type_address(1));
}

// Runs the screen from its entry to each place where it can leave: the three refusals, the cancel
// and the accepted choice.
TEST_F(ServiceDiff, TheLoadOutScreenEveryWayOut)
{
    DiffHarness h({{0x00E110, kScreen, 0x00E260}, {0x00E26C, kRestricted, 0x00E29A}}, {register_combat_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        // The level from $FFC8F0 (supplier unit 1); the menu's answer from $FFC8F1 ($FF a cancel,
        // else the entry); the steps of the screen and the service as plain stand-ins.
        b.stand_in(0x00E686, [&b] {
            m68k_regs.d[0] = b.peek8(0xFFC8F0);
            // Unit 1 is 24 bytes after unit 0. The screen stores this address in $FFCD42 and
            // reloads it for the service call at $E254.
            m68k_regs.a[0] = 0xFFB018;
            set_z(m68k_regs.d[0] == 0);
        });
        b.stand_in(0x007D64, [&b] {
            uint8_t pick = b.peek8(0xFFC8F1);
            m68k_regs.d[0] = pick == 0xFF ? 0 : 1;
            // A1 points into the list that the screen itself has just built at $FFEC04, so pick 2
            // reads back load-out 2 only if the list was filled correctly.
            m68k_regs.a[1] = 0xFFEC04 + 2u * (pick & 3);
            set_z(pick == 0xFF);
        });
        for (uint32_t a : {0x00A138u, 0x005B1Eu, 0x00829Au, 0x00816Au, 0x00F3E8u, 0x00CF2Au, 0x008284u, 0x007C4Eu,
                           0x007D5Eu, 0x00E3C2u, 0x009F38u})
            b.record_calls(a);
        // The screen reaches these by a branch and not by a call, so control does not come back to
        // it from them.
        for (uint32_t a : {0x00F5F0u, 0x00F5FEu, 0x00F60Cu, 0x00A638u})
            b.continuation(a);
        b.ram_fill(0xFFB000, 0x40, 0);
        b.ram32(0xFFCD0C, 0xFFB000);
    });
    // Level 0 leaves for $F5F0. Status $2A has bit 5 set and leaves for $F5FE. Pick $FF skips the
    // storing and the call of $E3C2 but still passes through $9F38 to $A638. Pick 1 meets the
    // loaded kind-$21 weapon while $FFCAF4 is not 4 and leaves for $F60C. The other picks store
    // the load-out and run the service.
    struct Case {
        uint8_t level, status, loadout, pick, match;
    } cases[] = {
        {0, 0x2A, 0, 0, 0},       {3, 0x2A, 1, 0, 0},    {3, 0x0A, 2, 0xFF, 0}, {3, 0x0A, 3, 1, 0},
        {0x82, 0x0A, 0, 2, 0},    {3, 0x0A, 1, 3, 0},    {3, 0x0A, 1, 3, 4},    {2, 0x0A, 1, 3, 5},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(h.agrees(0x00E110, [c](GuestBench& b) {
            loadout_tables(b, {5, 0x21, 0, 7}, {4, 0, 6, 8}); // slot 1 loads only under load-out 3
            b.ram8(0xFFC8F0, c.level);
            b.ram8(0xFFC8F1, c.pick);
            b.ram8(0xFFCAF4, c.match);
            b.ram8(0xFFB004, c.status);
            // Bits 5 and 6 hold the load-out; the $9B around them shows whether the neighbours
            // survive. Load-out 1 gives $BB, which shifted right by 5 is 5 and needs the mask to
            // become 1. Choosing 3 must then turn $BB into $FB.
            b.ram8(0xFFB010, static_cast<uint8_t>(0x9B | (c.loadout << 5)));
        })) << int(c.level) << " " << int(c.pick) << " " << int(c.match);
    }
}

TEST_F(ServiceDiff, TheSlotWalkAndTheBars)
{
    // The bar routine has no run of its own here: the option routine calls it four times, with D1
    // = 0, 2, 4 and 6 as the byte offset of the slot.
    DiffHarness h({{0x00E26C, kRestricted, 0x00E29A}, {0x00E29A, kOption, 0x00E31A}, {0x00E32A, kBar, 0x00E38C}},
                  {register_combat_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        b.record_calls(0x00829A);
        b.record_calls(0x00CA50);
        b.ram_fill(0xFF8000, 0x1000, 0);
    });
    // Kind 0 draws no bar. $7F, $80 and $81 lie around the change of icon formula, and $20 and $22
    // are the neighbours of the restricted $21. The first set has no $21, so the walk runs through
    // all four slots, while the fourth has two of them.
    const std::array<uint8_t, 4> kind_sets[] = {
        {5, 6, 7, 8}, {0x21, 0, 0x81, 0x80}, {0, 0x21, 0xFF, 0x7F}, {1, 1, 0x21, 0x21}, {0xA1, 0x20, 0x22, 0x21},
    };
    // Up to 7 rounds fit in one row. From 8 on, seven icons are drawn and the rest go 128 bytes
    // lower in memory: 8 gives 7 + 1 and 14 gives 7 + 7. Values of 15 and 255 are cut to 14.
    const std::array<uint8_t, 4> cap_sets[] = {{0, 1, 7, 8}, {14, 15, 255, 3}, {0, 0, 0, 0}, {7, 6, 5, 4}};
    for (const auto& kinds : kind_sets)
        for (const auto& caps : cap_sets)
            for (uint32_t loadout = 0; loadout < 4; ++loadout) {
                auto tables = [kinds, caps, loadout](GuestBench& b) {
                    loadout_tables(b, kinds, caps);
                    b.ram16(0xFFEC06, static_cast<uint16_t>(loadout));
                    m68k_regs.a[0] = 0xFFEC06;
                    // The option routine does not load A1 before its first call, so this value
                    // reaches $829A unchanged.
                    m68k_regs.a[1] = 0xFF8024;
                };
                EXPECT_TRUE(h.agrees(0x00E29A, tables)) << int(kinds[0]) << " " << int(caps[0]) << " " << loadout;
                EXPECT_TRUE(h.agrees(0x00E26C, [kinds, caps, loadout](GuestBench& b) {
                    loadout_tables(b, kinds, caps);
                    m68k_regs.a[0] = type_address(1);
                    // Only the low word carries the load-out. The walk indexes with D0.W, so
                    // whatever the upper half holds must make no difference.
                    m68k_regs.d[0] = (m68k_regs.d[0] & 0xFFFF0000) | loadout;
                })) << int(kinds[0]) << " " << int(caps[0]) << " " << loadout;
            }
}

TEST_F(ServiceDiff, TheSubMenusRefusalsCancelsAndHandlers)
{
    DiffHarness h({{0x00E7E8, kServiceMenu, 0x00E806}, {0x00EEB8, kRearmMenu, 0x00EF14}}, {register_combat_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        // The rearm code from $FFC8F0 with a price and a type; the menu's answer from $FFC8F1 (0 a
        // cancel), spoiling D1 and D2 as a menu run does.
        b.stand_in(0x00EF30, [&b] {
            // The rearm menu compares the low byte of D0 with 1 to 6. D1 and D2 must come through
            // the menu call, which the routine ensures by saving them on the stack.
            m68k_regs.d[0] = b.peek8(0xFFC8F0);
            m68k_regs.d[1] = 0x00001234;
            m68k_regs.d[2] = 0x00000005;
            set_z(m68k_regs.d[0] == 0);
        });
        b.stand_in(0x00F78E, [&b] {
            uint8_t pick = b.peek8(0xFFC8F1);
            m68k_regs.d[0] = pick;
            m68k_regs.d[1] = m68k_regs.d[2] = 0xDEADBEEF;
            // The routines put the item list in A0 before the call and jump through A0 after it,
            // so the menu has to replace it with the chosen handler's address.
            m68k_regs.a[0] = pick ? 0x012340 : 0;
            set_z(pick == 0);
        });
        // The handler is entered by JMP, so its return goes to the caller of the sub-menu.
        b.record_calls(0x012340);
        for (uint32_t a : {0x00F692u, 0x00F6A0u, 0x00F62Cu, 0x00F63Au, 0x00F5FEu, 0x00F61Eu, 0x00A638u})
            b.continuation(a);
        // A nonzero start value makes the clearing of this byte visible, both before the handler
        // and on a cancel.
        b.ram8(0xFFD148, 0x80);
    });
    for (uint8_t pick : {0, 1})
        EXPECT_TRUE(h.agrees(0x00E7E8, [pick](GuestBench& b) { b.ram8(0xFFC8F1, pick); })) << int(pick);
    // Codes 1 to 6 leave before the menu opens, so the pick has no effect there. Codes 0 and 7, on
    // either side of that range, open the menu and follow the pick.
    for (uint8_t code = 0; code <= 7; ++code)
        for (uint8_t pick : {0, 1})
            EXPECT_TRUE(h.agrees(0x00EEB8, [code, pick](GuestBench& b) {
                b.ram8(0xFFC8F0, code);
                b.ram8(0xFFC8F1, pick);
            })) << int(code) << " " << int(pick);
}

} // namespace
