// The byte rings of the link (capacity = size - 6; bit 15 of the read index flags empty, of the
// write index full) and the expansion port's serial unit, polled one byte each way per call.
#include "game/kit/kit.h"
#include "game/link/link_layout.h"
#include "game/link/link_routines.h"

using namespace kit;
using namespace link;

namespace {
// Requests the Z80 bus and waits for the grant (the wait's branch back in the word form).
void hold_z80_bus()
{
    move_w(imm(0x0100), absl(Z80_BUS));
    uint32_t head = here();
    do {
        at(head);
        btst(imm(0), absl(Z80_BUS));
    } while (bcc_w(NE));
}
} // namespace

// $0FFE92: A5 = link context. Counters cleared, the unit set to $B0 (1200 bit/s, in and out, no
// interrupt) with the Z80 off its bus, both serial rings set up empty, then the open bit. The
// rings are set up by JSR, as link_open sets up its queues.
void link_serial_open()
{
    move_l(an(4), predec(7));
    move_b(imm(1), disp(5, SERIAL_FLAGS));
    clr_w(disp(5, RX_ERRORS));
    move_from_sr(predec(7));
    move_to_sr(imm(0x2700));
    hold_z80_bus();
    move_b(imm(0xB0), absl(SERIAL_CONTROL));
    move_w(imm(0x0000), absl(Z80_BUS));
    move_to_sr(postinc(7));
    lea(disp(5, SERIAL_RX), 1);
    move_l(an(1), disp(5, RX_RING));
    move_w(imm(RING_SIZE), dn(0));
    move_w(dn(0), disp(5, RX_RING_SIZE));
    adda_w(dn(0), 1);
    move_l(an(1), disp(5, TX_RING));
    move_w(imm(RING_SIZE), disp(5, TX_RING_SIZE));
    move_w(disp(5, RX_RING_SIZE), dn(0));
    movea_l(disp(5, RX_RING), 4);
    KIT_CALL(0x0FFEEE, jsr(EA_ABSL), RING_INIT);
    move_w(disp(5, TX_RING_SIZE), dn(0));
    movea_l(disp(5, TX_RING), 4);
    KIT_CALL(0x0FFEFC, jsr(EA_ABSL), RING_INIT);
    bset(imm(7), disp(5, SERIAL_FLAGS));
    movea_l(postinc(7), 4);
    KIT_RTS();
}

// $0FFF0C: while the unit is open, at most one received byte into the receive ring (dropped and
// counted on a receive error or a full ring) and at most one byte of the transmit ring out, all
// with interrupts masked and the Z80 off its bus.
void link_serial_poll()
{
    btst(imm(7), disp(5, SERIAL_FLAGS));
    if (!bcc(NE))
        KIT_RTS();
    at(0x0FFF16);
    move_l(an(4), predec(7));
    move_from_sr(predec(7));
    move_to_sr(imm(0x2700));
    hold_z80_bus();
    move_b(absl(SERIAL_CONTROL), dn(1));
    btst(imm(1), dn(1));
    if (!bcc(EQ)) {
        move_b(absl(SERIAL_RX_DATA), dn(0));
        btst(imm(2), dn(1));
        if (!bcc(EQ)) {
            addq_b(1, disp(5, RX_ERRORS));
            bra();
        } else {
            at(0x0FFF50);
            movea_l(disp(5, RX_RING), 4);
            KIT_CALL(0x0FFF54, bsr_w, RING_PUT);
            if (!bcc(CC))
                addq_b(1, disp(5, RX_OVERFLOWS));
        }
    }
    at(0x0FFF5E);
    move_b(absl(SERIAL_CONTROL), dn(1));
    btst(imm(0), dn(1));
    if (!bcc(NE)) {
        movea_l(disp(5, TX_RING), 4);
        KIT_CALL(0x0FFF6E, bsr_w, RING_GET);
        if (!bcc(CS))
            move_b(dn(0), absl(SERIAL_TX_DATA));
    }
    at(0x0FFF7A);
    move_w(imm(0x0000), absl(Z80_BUS));
    move_to_sr(postinc(7));
    movea_l(postinc(7), 4);
    KIT_RTS();
}

// $0FFF88: A4 = ring, D0.w = its size. Empty ring of capacity size - 6; SR kept. The forms end
// at $0FFFA0, four bytes short of the put.
void link_ring_init()
{
    move_from_sr(predec(7));
    move_to_sr(imm(0x2700));
    clr_w(disp(4, RING_WRITE));
    move_w(imm(0x8000), disp(4, RING_READ));
    move_w(dn(0), ind(4));
    subq_w(6, ind(4));
    move_to_sr(postinc(7));
    KIT_RTS();
}

// $0FFFA4: A4 = ring, D0.b = byte. Carry set when full (nothing changed).
void link_ring_put()
{
    KORV_TAKE_STACK_DROP();
    tst_w(dn(1));
    move_from_sr(predec(7));
    move_to_sr(imm(0x2700));
    lea(disp(4, RING_WRITE), 0);
    lea(disp(4, RING_READ), 1);
    move_w(ind(0), dn(1));
    btst(imm(15), dn(1));
    if (bcc(NE)) {
        KORV_HAND_BACK_STACK_DROP();
        KIT_TAIL(RING_FAIL);
    }
    move_b(dn(0), index(4, RING_DATA, xd_w(1)));
    bra();
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(RING_ADVANCE);
}

// $0FFFC2: A4 = ring. Carry clear and D0.b = the oldest byte, or carry set when empty.
void link_ring_get()
{
    KORV_TAKE_STACK_DROP();
    tst_w(dn(1));
    move_from_sr(predec(7));
    move_to_sr(imm(0x2700));
    lea(disp(4, RING_READ), 0);
    lea(disp(4, RING_WRITE), 1);
    move_w(ind(0), dn(1));
    btst(imm(15), dn(1));
    if (bcc(NE)) {
        KORV_HAND_BACK_STACK_DROP();
        KIT_TAIL(RING_FAIL);
    }
    move_b(index(4, RING_DATA, xd_w(1)), dn(0));
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(RING_ADVANCE);
}

// $0FFFDE: A0 = own index, A1 = the other, D1.w = own position. Advance with wrap, the other
// index's flag cleared, the own flag set when the two meet.
void link_ring_advance()
{
    KORV_TAKE_STACK_DROP();
    addq_w(1, dn(1));
    cmp_w(ind(4), 1);
    if (!bcc(CS))
        moveq(0, 1);
    at(0x0FFFE6);
    bclr(imm(7), ind(1));
    cmp_w(ind(1), 1);
    if (!bcc(NE))
        bset(imm(15), dn(1));
    at(0x0FFFF2);
    move_w(dn(1), ind(0));
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(RING_EXIT);
}

// $0FFFF4: the caller's SR back from the stack, then return.
void link_ring_exit()
{
    move_to_sr(postinc(7));
    KIT_RTS();
}

// $0FFFF8: carry set in the stacked SR, then the exit.
void link_ring_fail()
{
    KORV_TAKE_STACK_DROP();
    ori_w(0x0001, ind(7));
    bra();
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(RING_EXIT);
}
