// The merge scene, its entry by mode, its number routines and the partner menu against reference
// programs written from their descriptions; their layouts against the addresses named; their
// exits.
// Callees stand in on both sides alike: the harness's reference runs on stand-ins only, so the
// comparison is of the routine's own accesses; the stand-ins steer it down each path and give
// the answers a case chooses. The layout and exit cases run on the merge bench, callees real.
#include <cstdlib>
#include <functional>
#include <string>

#include "game/combat/combat_test_support.h"
#include "game/combat/merge_test_support.h"
#include "game/testing/diff_harness.h"
#include "game/testing/exit_contract.h"

namespace {

using namespace merge_test;

// $00E9E2-$00EDD4.
const char* const kScene = R"(
 .set O, __piece_start-0xE9E2
 movea.l (0xCD42).w,%a0
 lea (0xD020).w,%a1
 moveq #11,%d0
1: move.w (%a0)+,(%a1)+
 dbf %d0,1b
 movea.l (0xCD42).w,%a0
 btst #7,4(%a0)
 bne.s 2f
 movea.l (0xCD10).w,%a1
 btst #1,25(%a1)
 beq.s 2f
 move.b 8(%a1),%d0
 addq.b #1,%d0
 lsr.b #1,%d0
 sub.b %d0,5(%a0)
 bcc.s 2f
 clr.b 5(%a0)
2:
 at 0xEA1C
 bsr.w O+0xC9C2
 movea.l (0xCD42).w,%a0
 lea (0xD0C0).w,%a1
 moveq #11,%d0
1: move.w (%a0)+,(%a1)+
 dbf %d0,1b
 movea.l (0xCD0C).w,%a0
 lea (0xD0A0).w,%a1
 moveq #11,%d0
1: move.w (%a0)+,(%a1)+
 dbf %d0,1b
 tst.b (0xCDD2).w
 bne.w decide
 at 0xEA48
 bsr.w O+0xA138
 clr.b (0xCDA0).w
 move.l #0x0000FFFF,(0xCD34).w
 move.l #0x43A00000,(0xC00004).l
 lea (0x03B02C).l,%a0
 at 0xEA68
 jsr (0x5B1E).w
 lea (0x0C639C).l,%a0
 lea (0x8000).w,%a1
 move.w #0x801D,%d0
 move.w #39,%d1
 move.w #27,%d2
 at 0xEA82
 bsr.w O+0x829A
 lea (0x0C7A30).l,%a0
 lea (0x9000).w,%a1
 move.w #0x401D,%d0
 move.w #39,%d1
 moveq #27,%d2
 at 0xEA9A
 bsr.w O+0x829A
 move.w #0x8607,(0xCD3E).w
 clr.b (0xD1C8).w
 lea (0x0C79CE).l,%a0
 at 0xEAAE
 bsr.w O+0x8284
 lea (0xFF8120).l,%a1
 movea.l (0xCD10).w,%a0
 at 0xEABC
 bsr.w O+0x8124
 lea (0xFF8B20).l,%a1
 moveq #0,%d0
 at 0xEAC8
 bsr.w O+0xCA50
 adda.w #0x70,%a1
 moveq #1,%d0
 bsr.w O+0xCA50
 adda.w #0x70,%a1
 moveq #2,%d0
 bsr.w O+0xCA50
 adda.w #0x70,%a1
 moveq #3,%d0
 at 0xEAE6
 bsr.w O+0xCA50
 move.l #0xFFFFE180,(0xCDC8).w
 move.w #0,(0xCD18).w
 moveq #0,%d1
 clr.b (0xCDC6).w
 clr.b (0xCDC5).w
 movea.l (0xCD10).w,%a0
 move.l %a0,(0xCD8A).w
 at 0xEB0A
 bsr.w O+0x1459C
 move.b #1,(0xCDA0).w
top:
 tst.b (0xCDD2).w
 bne.w decide
 lea (0xFF8B3C).l,%a1
 lea (0x0EF1A5).l,%a0
 bsr.w O+0x8104
 adda.w #0xF8,%a1
 bsr.w O+0x8104
 suba.w #0x100,%a1
 lea (0xD0A0).w,%a0
 movea.l (0xCD42).w,%a2
 movea.l (0xCD0C).w,%a3
 moveq #5,%d0
 bsr.w O+0xEE02
 adda.w #0xFA,%a1
 moveq #14,%d0
 bsr.w O+0xEE02
 lea (0xFF8B30).l,%a1
 bsr.w O+0xEDDC
 lea (0xFF8B06).l,%a1
 lea (0x0EF1A5).l,%a0
 bsr.w O+0x8104
 adda.w #0xF8,%a1
 bsr.w O+0x8104
 suba.w #0x100,%a1
 lea (0xD0C0).w,%a0
 movea.l (0xCD0C).w,%a2
 movea.l (0xCD42).w,%a3
 moveq #5,%d0
 bsr.w O+0xEE02
 adda.w #0xFA,%a1
 moveq #14,%d0
 bsr.w O+0xEE02
 lea (0xFF8B18).l,%a1
 bsr.w O+0xEDDC
 at 0xEBA0
 bsr.w O+0x143E6
 movea.l (0xCD10).w,%a0
 at 0xEBA8
 bsr.w O+0x15514
 add.w %d0,%d0
 add.w %d0,%d0
 lea (0x017820).l,%a1
 movea.l (%a1,%d0.w),%a1
 movem.l %a1,-(%sp)
 moveq #0,%d0
 move.b (0xD0A4).w,%d0
 andi.b #0x0F,%d0
 lea (0xD100).w,%a0
 move.w #-1,%d1
 at 0xEBD0
 bsr.w O+0x15B2C
 movem.l (%sp)+,%a1
 moveq #0,%d0
 move.b (0xD0C4).w,%d0
 andi.b #0x0F,%d0
 lea (0xD380).w,%a0
 move.w #-1,%d1
 at 0xEBEA
 bsr.w O+0x15C64
 lea (0xD380).w,%a0
 moveq #9,%d7
1: move.w #0x4B92,10(%a0)
 move.w #0x8000,6(%a0)
 lea 64(%a0),%a0
 dbf %d7,1b
 at 0xEC08
 bsr.w O+0x1405A
 cmpi.b #2,(0xCDA4).w
 beq.s pad
 moveq #9,%d7
1:
 at 0xEC16
 bsr.w O+0x1405A
 dbf %d7,1b
decide:
 tst.b (0xCDA4).w
 bne.w to_partner
 bra.s to_current
pad:
 at 0xEC28
 bsr.w O+0x84E2
 btst #4,%d7
 bne.w commit
 btst #2,%d7
 bne.w cancel
 btst #1,%d7
 bne.s down
 btst #0,%d7
 bne.s up
 bra.w top
down:
 move.b #173,%d0
 bsr.w O+0x8564
 bra.s to_current
up:
 move.b #173,%d0
 bsr.w O+0x8564
 bra.s to_partner
to_current:
 movea.l (0xCD10).w,%a0
 move.b 18(%a0),%d2
 andi.b #0x0F,%d2
 move.b (0xD0A4).w,%d0
 andi.b #0x0F,%d0
 move.b (0xD0C4).w,%d1
 andi.b #0x0F,%d1
 cmp.b %d2,%d0
 beq.w stop
 tst.b %d1
 beq.w stop
 addq.b #1,%d0
 andi.b #0x0F,%d0
 subq.b #1,%d1
 andi.b #0xF0,(0xD0A4).w
 or.b %d0,(0xD0A4).w
 andi.b #0xF0,(0xD0C4).w
 or.b %d1,(0xD0C4).w
 move.w #0x00CC,(0xFF030A).l
 bra.s moved
to_partner:
 movea.l (0xCD10).w,%a0
 move.b 18(%a0),%d2
 andi.b #0x0F,%d2
 move.b (0xD0A4).w,%d0
 andi.b #0x0F,%d0
 move.b (0xD0C4).w,%d1
 andi.b #0x0F,%d1
 tst.b %d0
 beq.w stop
 cmp.b %d2,%d1
 beq.w stop
 subq.b #1,%d0
 addq.b #1,%d1
 andi.b #0x0F,%d1
 andi.b #0xF0,(0xD0A4).w
 or.b %d0,(0xD0A4).w
 andi.b #0xF0,(0xD0C4).w
 or.b %d1,(0xD0C4).w
 move.w #0x00CC,(0xFF031C).l
 bra.s moved
stop:
 cmpi.b #2,(0xCDA4).w
 beq.w top
 bra.w commit
moved:
 moveq #9,%d7
1:
 at 0xED0C
 bsr.w O+0x1405A
 dbf %d7,1b
 move.w #0x0066,(0xFF030A).l
 move.w #0x0066,(0xFF031C).l
 bra.w top
commit:
 move.b (0xFFD0C4).l,%d0
 andi.b #0x0F,%d0
 bne.s 1f
 move.b #0xFF,(0xFFD0C0).l
1: bset #7,(0xFFD0C4).l
 lea (0xD0C0).w,%a0
 movea.l (0xCD42).w,%a1
 moveq #11,%d0
1: move.w (%a0)+,(%a1)+
 dbf %d0,1b
 move.b (0xFFD0A4).l,%d0
 andi.b #0x0F,%d0
 bne.s 1f
 move.b #0xFF,(0xFFD0A0).l
1: bset #7,(0xFFD0A4).l
 lea (0xD0A0).w,%a0
 movea.l (0xCD0C).w,%a1
 moveq #11,%d0
1: move.w (%a0)+,(%a1)+
 dbf %d0,1b
 clr.b (0xFFCD48).l
 at 0xED86
 bsr.w O+0x126E4
 tst.b (0xCDD2).w
 bne.s 1f
 move.b #171,%d0
 bsr.w O+0x8564
 bsr.w O+0x9D90
 bsr.w O+0x9F38
1: rts
cancel:
 move.b #172,%d0
 jsr (0x008564).l
 lea (0xD020).w,%a0
 movea.l (0xCD42).w,%a1
 moveq #11,%d0
1: move.w (%a0)+,(%a1)+
 dbf %d0,1b
 jsr (0x009D90).l
 bsr.w O+0x9F38
 movea.l (0xCD0C).w,%a0
 bsr.w O+0x8FDE
 jmp (0x00A638).l
)";

// $00EDD4-$00EDDC.
const char* const kMode = R"(
 move.b %d0,(0xCDA4).w
 bra.w __piece_start+0xE9E2-0xEDD4
)";

// $00EDDC-$00EE48: the ammunition numbers and the merge rule.
const char* const kNumbers = R"(
ammo:
 moveq #6,%d0
 bsr.w field
 adda.w #0x7A,%a1
 moveq #7,%d0
 bsr.w field
 adda.w #0x7A,%a1
 moveq #8,%d0
 bsr.w field
 adda.w #0x7A,%a1
 moveq #9,%d0
 bsr.w field
 rts
 at 0xEE02
field:
 moveq #0,%d1
 move.b (%a3,%d0.w),%d1
 move.b 4(%a0),%d4
 andi.w #0x000F,%d4
 move.b 4(%a3),%d5
 andi.w #0x000F,%d5
 cmp.b %d5,%d4
 bls.s 1f
 move.w %d4,%d6
 sub.w %d5,%d6
 mulu %d5,%d1
 moveq #0,%d2
 move.b (%a2,%d0.w),%d2
 mulu %d6,%d2
 add.w %d2,%d1
 move.w %d4,%d2
 lsr.w #1,%d2
 add.w %d2,%d1
 divu %d4,%d1
 andi.l #0x0000FFFF,%d1
 move.b %d1,(%a0,%d0.w)
1: moveq #2,%d3
 jsr (0x0082C0).l
 rts
)";

// $00E88C-$00E9CA.
const char* const kMenu = R"(
 .set O, __piece_start-0xE88C
 movea.l (0xCC10).w,%a3
 movea.l 4(%a3),%a2
 moveq #0,%d7
 move.b 8(%a3),%d7
 movea.l (0xCD0C).w,%a1
 move.l #12,(0xEC00).w
 subq.w #1,%d7
slot:
 cmpa.l %a1,%a2
 beq.s next
 cmpi.b #0xFE,(%a2)
 bcc.s next
 btst #4,4(%a2)
 bne.s next
 btst #5,4(%a2)
 bne.s next
 movea.l %a2,%a0
 bsr.w O+0xF52A
 cmpi.b #1,%d1
 bhi.s next
 move.w 2(%a2),%d0
 cmp.w 2(%a1),%d0
 bne.s next
 move.w (0xEC00).w,%d0
 mulu #12,%d0
 lea (0xEC04).w,%a0
 adda.l %d0,%a0
 move.l (0xCD10).w,(%a0)+
 move.l %a2,(%a0)+
 clr.w (%a0)+
 move.b 14(%a2),(%a0)+
 clr.b (%a0)
 addq.w #1,(0xEC00).w
next:
 lea 24(%a2),%a2
 dbf %d7,slot
 tst.w (0xEC00).w
 beq.w O+0xF5E2
 lea (0x0398E6).l,%a0
 lea (0xE202).w,%a1
 moveq #0,%d0
 moveq #22,%d1
 moveq #4,%d2
 jsr (0x5C60).w
 lea (0x03995C).l,%a0
 lea (0xF000).w,%a4
 jsr (0x5B30).w
 moveq #1,%d0
 move.w %d0,(0xCD32).w
 move.w %d0,(0xCD30).w
 move.l #0x01830701,(0xCD34).w
 move.w #0x1705,(0xE200).w
 move.w #15,(0xCD04).w
 lea (0x0EF1AF).l,%a0
 lea (0xE236).w,%a1
 bsr.w O+0x8128
 addq.l #6,%a1
 lea (0x0EF1B4).l,%a0
 bsr.w O+0x8128
 addq.l #4,%a1
 lea (0x0EF1B6).l,%a0
 bsr.w O+0x8128
 addq.l #4,%a1
 lea (0x0EF18F).l,%a0
 bsr.w O+0x8128
 addq.l #2,%a1
 lea (0x0EF1BC).l,%a0
 bsr.w O+0x8128
 move.w (0xCD04).w,(0xCD40).w
 move.w #0x0100,(0xD150).w
 move.w #0x0090,(0xD154).w
 lea (__piece_start+0xE9CA-0xE88C,%pc),%a0
 jsr (0x7C4E).w
 jsr (0x7D5E).w
 jsr (0x7D64).w
 beq.s 1f
 move.l 4(%a1),(0xCD42).w
 move.b #2,(0xCDA4).w
 bra.w O+0xE9E2
1: clr.b (0xD148).w
 movea.l (0xCD0C).w,%a0
 bsr.w O+0x8FDE
 jmp (__piece_start+0xA638-0xE88C,%pc)
)";

// The stand-ins of both sides (the reference runs on stand-ins only): the frame step plays
// `script` (one press a pass frame), the printers leave what they were given in the plane
// buffer, the figure routines step A1 as the real ones do, the menu engine picks `pick`; the
// screens of the map phase and the player's pictures are recorded; the cursor states and the
// message stub end the run (the map's command flow does not come back).
struct Pads {
    // Each byte is the pad state for one pass of the scene, with several buttons allowed at once.
    // Once the list runs out the frame step presses B, so a pad case ends in a commit instead of
    // looping for good.
    std::vector<uint8_t> script;
    // Set back to 0 by the setup of a case, so that each prepared run plays the script from its
    // first press.
    size_t next = 0;
    int pick = -1; // the menu's choice, -1 none
};

// The callbacks keep the pointer and the reference to the bench, so both must outlive the harness
// runs that use them. A case steers them by changing what `pads` points at, without installing
// them again.
void stand_ins(GuestBench& b, Pads* pads)
{
    // None of these hands back a result that the scene or the menu reads, so recording the call is
    // enough; the routines set up below are those whose registers or memory steer what follows.
    for (uint32_t a : {0x00A138u, 0x005B1Eu, 0x00829Au, 0x01459Cu, 0x0126E4u, 0x009D90u, 0x009F38u, 0x008FDEu,
                       0x008564u, 0x005C60u, 0x005B30u, 0x00C9C2u, 0x008124u, 0x008284u, 0x00CA50u, 0x0143E6u,
                       0x007C4Eu, 0x007D5Eu})
        b.record_calls(a);
    b.continuation(0x00A638);
    b.continuation(0x00F5E2);
    // The longword on top of the stack is the return address, cut to 24 bits, and tells which call
    // of the frame step this is. The ten-frame waits after an automatic pass and after a moved
    // point write 0 and take nothing from the script; without that, one wait would swallow ten
    // presses.
    b.stand_in(0x01405A, [&b, pads] {
        uint32_t back = b.peek32(m68k_regs.a[7]) & 0xFFFFFF;
        uint8_t pressed = 0;
        if (back != AUTO_WAIT && back != MOVE_WAIT)
            pressed = pads->next < pads->script.size() ? pads->script[pads->next++] : B;
        // The byte stays here until the pad read picks it up, which keeps the press tied to the
        // frame and not to the read.
        b.ram8(0xFF0141, pressed);
    });
    // Only the low byte of D7 is replaced. The scene tests bits 0, 1, 2 and 4, all within it, and
    // the upper 24 bits stay as the caller left them.
    b.stand_in(0x0084E2, [&b] { m68k_regs.d[7] = (m68k_regs.d[7] & ~0xFFu) | b.peek8(0xFF0141); });
    // The length byte holds the character count less one. A stored 3 means 4 characters: A0 moves
    // 5 bytes, past the length and the text, and A1 moves 8, two bytes a cell. The scene prints
    // its second label from where A0 ends, so A0 has to move by exactly this much.
    b.stand_in(0x008104, [&b] {
        uint32_t n = b.peek8(m68k_regs.a[0] & 0xFFFFFF) + 1u;
        m68k_regs.a[0] += n + 1;
        m68k_regs.a[1] += 2 * n;
    });
    // One cell, which matches the one-letter texts that the menu cases put in ROM.
    b.stand_in(0x008128, [] { m68k_regs.a[1] += 2; });
    // A number takes three cells, so A1 moves 6 bytes. The callers build on this: 6 and the 0x7A
    // between two ammunition numbers make 0x80, and 6 and the 0xFA between supply and experience
    // make 0x100.
    b.stand_in(0x0082C0, [&b] {
        b.ram16(m68k_regs.a[1] & 0xFFFFFF, static_cast<uint16_t>(m68k_regs.d[1]));
        m68k_regs.a[1] += 6;
    });
    // The scene doubles this twice, so kind 1 selects the longword at offset 4 of the figure
    // layout table.
    b.stand_in(0x015514, [] { m68k_regs.d[0] = 1; });
    for (uint32_t a : {0x015B2Cu, 0x015C64u})
        b.stand_in(a, [&b, a] {
            b.ram8(0xFFD0F0 + (a & 1), static_cast<uint8_t>(m68k_regs.d[0]));
            // A1 moves on by 4 bytes for each strength point. The scene stacks A1 around the first
            // call so that both sides start from the same layout; were that lost, the second side
            // would start 4 times the first side's strength too far on.
            m68k_regs.a[1] += 4 * (m68k_regs.d[0] & 0xFF);
        });
    // D1 becomes the row distance plus the column distance of the records at A0 and A1. The menu
    // lists a unit at 0 or 1 and passes over one further off.
    b.stand_in(0x00F52A, [&b] {
        // The bytes are widened to int before they are subtracted, so 9 - 10 gives -1 for the
        // absolute value to turn into 1, not a large unsigned number.
        auto at = [&b](uint32_t r, uint32_t k) { return static_cast<int>(b.peek8((r & 0xFFFFFF) + k)); };
        m68k_regs.d[1] = static_cast<uint32_t>(std::abs(at(m68k_regs.a[0], 0) - at(m68k_regs.a[1], 0)) +
                                               std::abs(at(m68k_regs.a[0], 1) - at(m68k_regs.a[1], 1)));
    });
    // The menu branches on the Z flag alone: set means no choice. Otherwise it takes the partner's
    // address from offset 4 of the 12-byte entry at A1, so pick 1 gives A1 = 0xFFEC10 and the
    // pointer is read from 0xFFEC14.
    b.stand_in(0x007D64, [pads] {
        m68k_regs.d[0] = pads->pick < 0 ? 0 : 1;
        m68k_regs.a[0] = 0x0FF200;
        m68k_regs.a[1] = 0xFFEC04 + 12 * static_cast<uint32_t>(pads->pick < 0 ? 0 : pads->pick);
        // Only Z changes; the interrupt mask and the other flags keep the values they had at the
        // call.
        m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & ~SR_Z) | (pads->pick < 0 ? SR_Z : 0));
    });
}

// Every value but the last differs between the two sides, so a number taken from the wrong record
// can show in the result. The zeros in the lists put an empty value on one side of a mean.
const Side kDiffCurrent{2, 10, {4, 0, 9, 200}, 100, 0};
const Side kDiffPartner{3, 21, {8, 5, 0, 100}, 41, 0};

// One start of the scene and the presses that drive it. Bit 1 of `flags25` turns on the partner's
// supply charge, and a nonzero `display` skips the drawing. Mode 0 moves points into the current
// unit, 2 reads the pad, and any other value moves them into the partner.
struct SceneCase {
    const char* name;
    uint8_t flags25, mode, display;
    Side current, partner;
    std::vector<uint8_t> script;
};

// Works on its own copy, so the shared constants stay as they are. Strength and the high status
// bits are replaced on each call, the high bits with 0 when none are given.
Side with(Side s, uint8_t strength, uint8_t high = 0, uint8_t supply = 0)
{
    s.strength = strength;
    s.high = high;
    // Here 0 means "keep the supply of `s`", so a supply of 0 cannot be asked for this way.
    if (supply)
        s.supply = supply;
    return s;
}

// Built at the first call and shared by the comparison and the layout test. In the first pad case
// the strengths go from 2 and 1 to 3 and 0, the second DOWN is refused because the partner is
// empty, RIGHT with A does nothing, and B commits. The last case holds DOWN and UP together: DOWN
// is tested first, so the point goes into the current unit before LEFT cancels and restores the
// partner from before its supply charge.
const std::vector<SceneCase>& scene_cases()
{
    static const std::vector<SceneCase> cases = {
        {"drawn, into the current unit, partner charged to 0", 0x02, 0, 0, kDiffCurrent, with(kDiffPartner, 3, 0, 2),
         {}},
        {"drawn, into the partner, current emptied", 0x00, 1, 0, with(kDiffCurrent, 1), kDiffPartner, {}},
        {"not drawn, acted partner", 0x02, 7, 1, kDiffCurrent, with(kDiffPartner, 3, 0x80), {}},
        {"not drawn, full at once", 0x00, 0, 1, with(kDiffCurrent, 4), with(kDiffPartner, 0), {}},
        // The pad (a unit back at or below its start after gaining is a mended path, not here).
        {"pad: in, refused, ignored, commit", 0x00, 2, 0, kDiffCurrent, with(kDiffPartner, 1),
         {DOWN, DOWN, RIGHT | A, B}},
        {"pad: out to full, refused, commit", 0x02, 2, 0, kDiffCurrent, kDiffPartner, {UP, UP, C, B}},
        {"pad: out from none", 0x00, 2, 0, with(kDiffCurrent, 0), kDiffPartner, {UP, B}},
        {"pad: in, cancel", 0x02, 2, 0, kDiffCurrent, kDiffPartner, {DOWN | UP, LEFT}},
    };
    return cases;
}

// The common world comes first and the case's own units and bytes go on top of it.
void prepare_scene(GuestBench& b, Pads* pads, const SceneCase& c)
{
    merge_world(b, c.flags25, 5, false);
    put_unit(b, CURRENT, c.current);
    put_unit(b, PARTNER, c.partner, 10, 11);
    b.ram8(0xFFCDD2, c.display);
    b.ram8(0xFFCDA4, c.mode);
    // A nonzero cursor state, so that the clear done by the commit changes memory and a cancel,
    // which does not clear it, can be told apart.
    b.ram8(0xFFCD48, 2);
    pads->script = c.script;
    pads->next = 0;
}

struct MergeDiff : MergeBench {};

TEST_F(MergeDiff, SceneAgainstItsReference)
{
    // Without the assembler there is no reference code to run, so the test is reported as skipped
    // and proves nothing about the routines.
    if (!DiffHarness::available())
        GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    Pads pads;
    // Each end address is exclusive and is the start of the next piece. All three are needed
    // together: the scene calls the number routines, and the entry by mode branches back into the
    // scene.
    DiffHarness h({{0x00E9E2, kScene, 0x00EDD4}, {0x00EDD4, kMode, 0x00EDDC}, {0x00EDDC, kNumbers, 0x00EE48}},
                  {register_combat_routines, register_title_routines, register_unit_actions_routines,
                   register_battle_routines, register_map_view_routines, register_map_screen_routines,
                   register_system_routines, register_drawing_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([&pads](GuestBench& b) { stand_ins(b, &pads); });
    for (const SceneCase& c : scene_cases()) {
        EXPECT_TRUE(h.agrees(0x00E9E2, [&pads, &c](GuestBench& b) { prepare_scene(b, &pads, c); })) << c.name;
        // The same cases through the entry that stores D0 as the mode before it branches to the
        // scene.
        EXPECT_TRUE(h.agrees(0x00EDD4, [&pads, &c](GuestBench& b) {
            prepare_scene(b, &pads, c);
            // A pad case leaves 2 in the mode byte but passes 0 in D0, so it runs as an automatic
            // move into the current unit. If the entry failed to store D0, the scene would still
            // see 2 and read the pad.
            m68k_regs.d[0] = c.mode == 2 ? 0 : c.mode;
        })) << c.name << " by mode";
    }
}

TEST_F(MergeDiff, NumbersAgainstTheirReference)
{
    if (!DiffHarness::available())
        GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    Pads pads;
    DiffHarness h({{0x00EDDC, kNumbers, 0x00EE48}}, {register_combat_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([&pads](GuestBench& b) { stand_ins(b, &pads); });
    // The first row traced for field 6: the copy has 3 points, 2 of its own and 1 gained, so (10 *
    // 2 + 21 * 1 + 1) / 3 = 14. The rows 2/2 and 1/2 have gained nothing and show their own value.
    // 15/1 with 255 on both sides sums to 3825, plus 7 for rounding, and divides back to 255,
    // which still fits a byte.
    struct Case {
        uint8_t s_new, s_old, other_strength;
        uint8_t own, other;
    } cases[] = {
        {3, 2, 1, 10, 21}, {2, 2, 3, 10, 21}, {1, 2, 3, 10, 21}, {15, 1, 14, 255, 255}, {15, 0, 15, 0, 255},
        {1, 0, 5, 0, 7},   {9, 8, 1, 250, 0},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(h.agrees(0x00EDDC, [c](GuestBench& b) {
            // Room for three 24-byte records, at 0xFFB000, 0xFFB018 and 0xFFB030, with zeros in
            // the bytes that a case does not set.
            b.ram_fill(0xFFB000, 0x60, 0);
            b.ram8(0xFFB004, c.s_new); // the copy
            b.ram8(0xFFB01C, c.s_old); // its own record
            b.ram8(0xFFB034, c.other_strength);
            for (uint32_t f = 6; f <= 9; ++f) {
                // Own values fall by 1 from slot to slot and the other side's rise by 3, so a
                // number read from the wrong slot shows. The casts wrap: an own value of 0 is
                // followed by 255, and another side's 255 by 2.
                b.ram8(0xFFB018 + f, static_cast<uint8_t>(c.own - (f - 6)));
                b.ram8(0xFFB030 + f, static_cast<uint8_t>(c.other + (f - 6) * 3));
                // The scene also starts from a copy equal to the record. A side that has not
                // gained gets back the byte it already holds, so memory agrees with the reference,
                // which leaves the copy alone on that path.
                b.ram8(0xFFB000 + f, static_cast<uint8_t>(c.own - (f - 6))); // the copy as taken
            }
            // D0 is left unset because the routine loads the field number itself before each
            // print.
            m68k_regs.a[0] = 0xFFB000;
            m68k_regs.a[3] = 0xFFB018;
            m68k_regs.a[2] = 0xFFB030;
            m68k_regs.a[1] = 0xFF8B30;
        })) << int(c.s_new) << "/" << int(c.s_old);
    }
}

// `slots` is the unit count given to the army, and `pick` is an index into the list of units the
// menu accepts, not into the army's slots.
struct MenuCase {
    const char* name;
    uint8_t slots;
    int pick;
    std::vector<uint8_t> script;
};

TEST_F(MergeDiff, PartnerMenuAgainstItsReference)
{
    if (!DiffHarness::available())
        GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    Pads pads;
    // The entry by mode is not among the pieces: the menu writes mode 2 itself and branches
    // straight to the scene, which then calls the number routines.
    DiffHarness h({{0x00E88C, kMenu, 0x00E9CA}, {0x00E9E2, kScene, 0x00EDD4}, {0x00EDDC, kNumbers, 0x00EE48}},
                  {register_combat_routines, register_title_routines, register_unit_actions_routines,
                   register_battle_routines, register_map_view_routines, register_map_screen_routines,
                   register_system_routines, register_drawing_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([&pads](GuestBench& b) { stand_ins(b, &pads); });
    // (An army of no slots is a mended path: the reference walks 65,536 records.)
    const MenuCase cases[] = {
        {"a choice, then a point and the commit", 9, 1, {DOWN, B}},
        {"no choice", 9, -1, {}},
        {"nobody on the cells", 2, -1, {}},
    };
    for (const MenuCase& c : cases) {
        EXPECT_TRUE(h.agrees(0x00E88C, [&pads, &c](GuestBench& b) {
            merge_world(b, 0, 5, false);
            EXPECT_TRUE(b.rom().menu(0x00E9CA, {MenuItem::list(0, 0x0FF100, 0x0FF200)}));
            // One letter each, because two of these addresses are only two bytes apart and a
            // longer text would run into the next one.
            for (uint32_t a : {0x0EF1AFu, 0x0EF1B4u, 0x0EF1B6u, 0x0EF18Fu, 0x0EF1BCu})
                EXPECT_TRUE(b.rom().text(a, "H"));
            // The menu follows this pointer to the army record, then takes the address of the
            // first unit from offset 4 and the unit count from offset 8.
            b.ram32(0xFFCC10, 0xFFC800);
            b.ram32(0xFFC804, UNITS);
            b.ram8(0xFFC808, c.slots);
            put_unit(b, CURRENT, kDiffCurrent);
            // Seen from a current unit on 10,10 the distances are 2, 0, 1, 2, 1, 2, 2 and 0. Units
            // 2, 3 and 5 are then near enough to be listed, and pick 1 is unit 3, which has 3
            // points to give.
            const uint8_t cells[8][2] = {{10, 12}, {10, 10}, {10, 11}, {9, 9}, {11, 10}, {12, 10}, {11, 11}, {10, 10}};
            for (uint32_t n = 1; n < 9; ++n)
                put_unit(b, UNITS + 24 * n, with(kDiffPartner, static_cast<uint8_t>(n % 4), n == 7 ? 0x10 : 0),
                         cells[n - 1][0], cells[n - 1][1]);
            // The menu accepts only a unit whose word at offset 2 equals the current unit's.
            b.ram16(UNITS + 24 * 4 + 2, 4);
            // Written after the loop, which puts a cell in the same byte. A first byte of 0xFE or
            // above marks a slot the menu passes over, as it also does with the 0xFF that a commit
            // leaves in an emptied unit.
            b.ram8(UNITS + 24 * 8, 0xFE);
            pads.script = c.script;
            pads.next = 0;
            pads.pick = c.pick;
        })) << c.name;
    }
}

// The instructions run from each entry reach every address named and tile the routine.
TEST_F(MergeDiff, Layouts)
{
    // One recorder serves all the runs below, since no single case takes every branch; the tiling
    // is judged only once they have all been added.
    kit::LayoutRecorder layout(0x00E9E2);
    Pads pads;
    // The fixture's own frame step (one press a pass) stays; the script runs through `presses`.
    for (const SceneCase& c : scene_cases()) {
        SCOPED_TRACE(c.name);
        reset(c.flags25, 5);
        put(CURRENT, c.current);
        put(PARTNER, c.partner, 10, 11);
        bench.ram8(0xFFCDD2, c.display);
        bench.ram8(0xFFCDA4, c.mode);
        presses.assign(c.script.begin(), c.script.end());
        layout.restart(0x00E9E2);
        m68k_regs.sr = 0x2300; // the game's mask, which the sound request sets again
        // The contract lets every data register and A0 to A6 change, so these calls are here for
        // the path they take, not for what they preserve.
        ASSERT_TRUE(bench.call_keeping(0x00E9E2, ExitContract{"d0-d7/a0-a6", "", std::nullopt}));
        // The pad cases are left out because mode 2 would need its presses again. The world is
        // rebuilt first, as the run above has already moved the strengths, and the mode byte is
        // not set because this entry writes it from D0.
        if (c.mode != 2) {
            reset(c.flags25, 5);
            put(CURRENT, c.current);
            put(PARTNER, c.partner, 10, 11);
            bench.ram8(0xFFCDD2, c.display);
            m68k_regs.d[0] = c.mode;
            layout.restart(0x00EDD4);
            m68k_regs.sr = 0x2300;
            ASSERT_TRUE(bench.call_keeping(0x00EDD4, ExitContract{"d0-d7/a0-a6", "", std::nullopt}));
        }
    }
    // The partner menu: nobody, no choice, a choice.
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        reset();
        ASSERT_TRUE(bench.rom().menu(0x00E9CA, {MenuItem::list(0, 0x00C672, 0x0FF200)}));
        for (uint32_t a : {0x0EF1AFu, 0x0EF1B4u, 0x0EF1B6u, 0x0EF18Fu, 0x0EF1BCu})
            ASSERT_TRUE(bench.rom().text(a, "H"));
        // With nobody to list, the menu leaves through this address and does not return, so the
        // run has to end there.
        bench.continuation(0x00F5E2);
        bench.ram32(0xFFCC10, 0xFFC800);
        bench.ram32(0xFFC804, UNITS);
        // A count of 1 makes the menu look at the first slot only, so the units placed below are
        // never reached and the list stays empty.
        bench.ram8(0xFFC808, run == 0 ? 1 : 9);
        put(CURRENT, kDiffCurrent);
        const uint8_t cells[8][2] = {{10, 12}, {10, 10}, {10, 11}, {9, 9}, {11, 10}, {12, 10}, {11, 11}, {10, 10}};
        for (uint32_t n = 1; n < 9; ++n)
            put(UNITS + 24 * n, with(kDiffPartner, 2, n == 6 ? 0x20 : n == 7 ? 0x10 : 0), cells[n - 1][0],
                cells[n - 1][1]);
        bench.ram16(UNITS + 24 * 4 + 2, 4);
        bench.ram8(UNITS + 24 * 8, 0xFE);
        // B alone leaves the menu without a choice. In the other list DOWN and A answer the menu,
        // with a frame of no buttons between them, and B then commits the scene.
        if (run == 1)
            presses = {B};
        else
            presses = {DOWN, 0, A, B};
        layout.restart(0x00E88C);
        m68k_regs.sr = 0x2300;
        ASSERT_TRUE(bench.call_keeping(0x00E88C, ExitContract{"d0-d7/a0-a6", "", std::nullopt}));
    }
    EXPECT_EQ(layout.errors(), "");
    // The menu's code ends at 0x00E9CA and the scene starts at 0x00E9E2; the menu table lies
    // between them and is not run as code, so neither range covers it.
    EXPECT_EQ(layout.tiles(0x00E88C, 0x00E9CA), "");
    EXPECT_EQ(layout.tiles(0x00E9E2, 0x00EDD4), "");
    EXPECT_EQ(layout.tiles(0x00EDD4, 0x00EDDC), "");
    EXPECT_EQ(layout.tiles(0x00EDDC, 0x00EE02), "");
    EXPECT_EQ(layout.tiles(0x00EE02, 0x00EE48), "");
}

// The number routines change only what they list: D0 (the field) for the four ammunition
// numbers, D1-D6 and A1 with the printer.
TEST_F(MergeDiff, NumberRoutinesExits)
{
    // The two strengths choose the path: 3 over 2 has gained and works out a mean, while 2 over 3
    // and 2 over 2 show the side's own value. The list of registers has to hold on both paths.
    struct Case {
        uint32_t entry;
        const char* changes;
        uint8_t s_new, s_old;
    } cases[] = {
        {0x00EDDC, "d0-d6/a1", 3, 2}, {0x00EDDC, "d0-d6/a1", 2, 3}, {0x00EE02, "d1-d6/a1", 3, 2}, {0x00EE02, "d1-d6/a1", 2, 2},
    };
    for (const Case& c : cases) {
        reset();
        put(CURRENT, with(kDiffCurrent, c.s_old));
        put(PARTNER, kDiffPartner);
        // Only the status byte of the copy is set, with its high bits 0; it is the one byte of the
        // copy that the number routines read.
        bench.ram8(0xFFD0A4, c.s_new);
        m68k_regs.a[0] = 0xFFD0A0;
        m68k_regs.a[2] = PARTNER;
        m68k_regs.a[3] = CURRENT;
        m68k_regs.a[1] = 0xFF8B30;
        // The field printer takes this as the supply field and must return it unchanged. The
        // ammunition routine loads 6 to 9 over it, which is why D0 stands in its list alone.
        m68k_regs.d[0] = 5;
        EXPECT_TRUE(bench.call_keeping(c.entry, ExitContract{c.changes, "", std::nullopt})) << std::hex << c.entry;
    }
}

} // namespace
