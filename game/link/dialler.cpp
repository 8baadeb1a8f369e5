// Pulse dialling: the record copied to the dial buffer, the lines prepared, each digit as pulse
// cycles on lines 7 and 1 ('0' as ten), a pause for each ',', then driver operation 2.
#include "game/kit/kit.h"
#include "game/link/driver_layout.h"
#include "game/link/link_flow.h"
#include "game/link/link_routines.h"

using namespace kit;
using namespace link;

// $0FF104: A0 = dial record, entered by a jump from function 3 with its registers on the stack.
// The record is copied through A2 and read from A2 + 3, so A0 still points at it for the test of
// its byte 0; a ',' and a digit's last pulse cycle share the wait before the next character; a
// digit's pulse cycles are counted on the byte its test leaves in D2 (n cycles whatever the
// register's upper bits hold).
void link_dial_string()
{
    KORV_TAKE_STACK_DROP();
    constexpr uint16_t SAVED = static_cast<uint16_t>(D(0, 3) | A(0, 2));
    move_from_sr(predec(7));
    move_to_sr(imm(0x2700));
    movem_l_to(SAVED, predec(7));
    KIT_CALL(0x0FF10E, jsr(EA_ABSL), DRIVER_CLEAR);
    movea_l(an(0), 2);
    lea(var(DIAL_BUFFER), 1);
    moveq(30, 0);
    do {
        at(0x0FF11E);
        move_b(postinc(2), postinc(1));
    } while (dbf(0));
    clr_b(ind(1));
    bus_hold([] { move_b(imm(0x1F), absl(PORT_CONTROL)); });
    KIT_CALL(0x0FF14C, bsr_w, DIAL_STROBE_WAIT);
    tst_b(var(OUTPUT_MODE));
    if (!bcc(EQ)) {
        move_b(var(OUTPUT_SHADOW), dn(1));
        bclr(imm(0), dn(1));
        bset(imm(1), dn(1));
        move_b(dn(1), var(OUTPUT_SHADOW));
        line_from_bit(1, 2, 0x04);
        for (uint8_t p : {0x02, 0x0B, 0x0F, 0x09, 0x01})
            line(p);
    }
    at(0x0FF1AC);
    move_w(imm(3202), dn(0));
    KIT_CALL(0x0FF1B0, bsr_w, DIAL_WAIT);
    lea(disp(0, 3), 2);
    for (;;) {
        at(0x0FF1B8);
        move_b(postinc(2), dn(1));
        if (bcc(EQ))
            break;
        cmpi_b(',', dn(1));
        if (!bcc(NE)) {
            move_w(imm(1250), dn(0));
            bra();
        } else {
            at(0x0FF1C8);
            move_b(dn(1), dn(2));
            subi_b('0', dn(2));
            if (bcc(MI))
                continue;
            move_b(dn(1), dn(3));
            subi_b(':', dn(3));
            if (bcc(PL))
                continue;
            tst_b(dn(2));
            if (!bcc(NE))
                moveq(10, 2);
            do {
                at(0x0FF1DE);
                KIT_CALL(0x0FF1DE, bsr_w, DIAL_IDLE_WAIT);
                moveq(61, 0);
                KIT_CALL(0x0FF1E4, bsr_w, DIAL_WAIT);
                KIT_CALL(0x0FF1E8, bsr_w, DIAL_STROBE_WAIT);
                moveq(39, 0);
                KIT_CALL(0x0FF1EE, bsr_w, DIAL_WAIT);
                subq_b(1, dn(2));
            } while (bcc(NE));
            move_w(imm(712), dn(0));
        }
        at(0x0FF1FA);
        KIT_CALL(0x0FF1FA, bsr_w, DIAL_WAIT);
        bra();
    }
    at(0x0FF200);
    cmpi_b(1, ind(0));
    if (!bcc(EQ)) {
        moveq(2, 0);
        KIT_CALL(0x0FF208, bsr_w, DRIVER_CALL);
    }
    at(0x0FF20C);
    movem_l_from(postinc(7), SAVED);
    move_to_sr(postinc(7));
    bra_w();
    LINK_TO(DIAL_OK);
}

// $0FF216: line 7 low, line 1 high, then on into the idle wait.
void link_dial_strobe_wait()
{
    KORV_TAKE_STACK_DROP();
    line(0x07);
    line(0x09);
    LINK_TO(DIAL_IDLE_WAIT);
}

// $0FF226: line 7 low, line 1 low, then on into the wait.
void link_dial_idle_wait()
{
    KORV_TAKE_STACK_DROP();
    line(0x07);
    line(0x01);
    LINK_TO(DIAL_WAIT);
}

// $0FF236: D0.w counts of 7,538 cycles (0: 65,536); D0 and D1 kept.
void link_dial_wait()
{
    movem_l_to(D(0, 1), predec(7));
    subq_w(1, dn(0));
    uint32_t outer = here();
    do {
        at(outer);
        move_w(imm(751), dn(1));
        uint32_t inner = here();
        do {
            at(inner);
        } while (dbf(1));
    } while (dbf(0));
    movem_l_from(postinc(7), D(0, 1));
    KIT_RTS();
}
