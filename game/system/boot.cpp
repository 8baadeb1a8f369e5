// Reset entry, the jump to the opening, the opening's Z80 loader and the exception loop.
#include "game/kit/kit.h"
#include "game/system/system_routines.h"

using namespace kit;

// $000200: NOP, NOP, BRA to itself. Nothing enters it; were it entered, its charges still
// end every slice.
void exception_trap()
{
    for (;;) {
        nop();
        nop();
        bra();
    }
}

namespace {
// Steps 2-18 of the reset: the console set-up driven by the table at $0002B2.
void cold_setup()
{
    lea(pcdisp(0x0002B2), 5);
    movem_w_from(postinc(5), D(5, 7));
    movem_l_from(postinc(5), A(0, 4));
    move_b(disp(1, -0x10FF), dn(0)); // version register
    andi_b(0x0F, dn(0));
    if (!bcc(EQ))
        move_l(absw(0x0100), disp(1, 0x2F00)); // the maker's mark from the image header
    at(0x000252);
    move_w(ind(4), dn(0)); // VDP status: drops a half-written command
    moveq(0, 0);
    movea_l(dn(0), 6);
    move_to_usp(6);
    moveq(23, 1);
    uint32_t head = here();
    do {
        at(head);
        move_b(postinc(5), dn(5));
        move_w(dn(5), ind(4));
        add_w(dn(7), dn(5));
    } while (dbf(1));
    move_l(postinc(5), ind(4));
    move_w(dn(0), ind(3));
    move_w(dn(7), ind(1)); // Z80 bus request
    move_w(dn(7), ind(2)); // Z80 reset released
    head = here();
    do {
        at(head);
        btst(dn(0), ind(1));
    } while (bcc(NE));
    moveq(37, 2);
    head = here();
    do {
        at(head);
        move_b(postinc(5), postinc(0));
    } while (dbf(2));
    move_w(dn(0), ind(2));
    move_w(dn(0), ind(1));
    move_w(dn(7), ind(2));
    head = here();
    do {
        at(head);
        move_l(dn(0), predec(6));
    } while (dbf(6));
    move_l(postinc(5), ind(4));
    move_l(postinc(5), ind(4));
    moveq(31, 3);
    head = here();
    do {
        at(head);
        move_l(dn(0), ind(3)); // CRAM
    } while (dbf(3));
    move_l(postinc(5), ind(4));
    moveq(19, 4);
    head = here();
    do {
        at(head);
        move_l(dn(0), ind(3)); // VSRAM
    } while (dbf(4));
    moveq(3, 5);
    head = here();
    do {
        at(head);
        move_b(postinc(5), disp(3, 0x11)); // PSG
    } while (dbf(5));
    move_w(dn(0), ind(2)); // Z80 held in reset
    movem_l_from(ind(6), static_cast<uint16_t>(D(0, 7) | A(0, 6)));
    move_to_sr(imm(0x2700));
}

void clear_longs(uint16_t count_minus_one)
{
    lea(absl(0xFF0000), 6);
    moveq(0, 7);
    move_w(imm(count_minus_one), dn(6));
    uint32_t head = here();
    do {
        at(head);
        move_l(dn(7), postinc(6));
    } while (dbf(6));
}
} // namespace

// $000224: the first 68000 code of the game. Sets the console up on a cold start (the pad
// control registers still zero), clears work RAM, sets up the VDP, the pads and the Z80 and
// falls into the jump to the opening. A non-zero first test branches (BNE.S) onto the second
// test's BNE.W, which then branches as well: the set-up table at $0002B2 lies between the
// set-up, which ends in a BRA.S over it, and step 19 at $00031E.
void reset_entry()
{
    KORV_TAKE_STACK_DROP();
    tst_l(absl(0xA10008));
    if (!bcc(NE))
        tst_w(absl(0xA1000C));
    at(0x000232);
    if (!bcc_w(NE)) {
        cold_setup();
        bra();
    }
    at(0x00031E);
    tst_w(absl(0xC00004));
    btst(imm(6), absl(0xA1000D));
    if (!bcc(NE))
        clear_longs(0x3FFF); // all of work RAM
    at(0x000340);
    clear_longs(0x3C7F); // $FF0000-$FFF1FF
    KIT_CALL(0x000352, bsr_w, 0x004FC0);
    move_l(imm(0x40000010), absl(0xC00004));
    move_l(imm(0), absl(0xC00000));
    KIT_CALL(0x00036A, bsr_w, 0x00503C);
    KIT_CALL(0x00036E, bsr_w, 0x0003F2);
    KIT_CALL(0x000372, jsr(EA_ABSL), 0x0FA006);
    nop();
    nop();
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(0x00037C);
}

// $00037C: JMP to the opening sequence.
void reset_jump_to_opening()
{
    KORV_TAKE_STACK_DROP();
    jmp(absl(0x00054A));
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(0x00054A);
}

// $000478: loads the opening's own Z80 program (353 bytes and a 4-byte tail) and restarts
// the Z80 on it.
void z80_load_opening_driver()
{
    move_w(imm(0x0100), absl(0xA11100));
    move_w(imm(0x0100), absl(0xA11200));
    lea(absl(0x0C57A4), 1);
    lea(absl(0xA00000), 2);
    move_w(imm(0x0160), dn(0));
    uint32_t loop1 = here();
    do {
        at(loop1);
        move_b(postinc(1), postinc(2));
    } while (dbf(0));
    lea(absw(0x0542), 1);
    lea(absl(0xA01FF8), 2);
    for (int i = 0; i < 4; ++i)
        move_b(postinc(1), postinc(2));
    move_w(imm(0), absl(0xA11200));
    for (int i = 0; i < 4; ++i)
        nop();
    move_w(imm(0x0100), absl(0xA11200));
    move_w(imm(0), absl(0xA11100));
    KIT_RTS();
}
