// The link context at A5: opening it in a role (or only resetting it), and the four calls
// through which the system program hands over the word to send and reads the outcome.
#include "game/kit/kit.h"
#include "game/link/link_layout.h"
#include "game/link/link_routines.h"

using namespace kit;
using namespace link;

// $0FF25E: D0.w = role (0 or 1 starts the protocol; anything else only resets). Guarded by bit
// 0 of the flags; clears +4..+343, the no-data words, the serial unit and both byte queues.
// D0 and A4 kept; D1 and A1 changed. The guard's early return is a word branch to the last RTS:
// so the routine fills its span up to $0FF2E4.
void link_open()
{
    bset(imm(0), disp(5, FLAGS));
    if (bcc_w(NE)) {
        at(0x0FF2E2);
        KIT_RTS();
    }
    bclr(imm(7), disp(5, FLAGS));
    movem_l_to(static_cast<uint16_t>(D(0, 0) | A(4, 4)), predec(7));
    move_b(imm(1), disp(5, FLAGS));
    move_b(imm(0x85), disp(5, OPTIONS));
    lea(disp(5, STATE), 1);
    move_w(imm(169), dn(1));
    uint32_t head = here();
    do {
        at(head);
        clr_w(postinc(1));
    } while (dbf(1));
    moveq(-1, 1);
    move_w(dn(1), disp(5, SEND_WORD));
    move_w(dn(1), disp(5, RESERVED));
    move_l(dn(1), disp(5, PAIR));
    KIT_CALL(0x0FF29A, jsr(EA_ABSL), SERIAL_OPEN);
    moveq(static_cast<int8_t>(RING_SIZE), 0);
    lea(disp(5, OWN_QUEUE), 4);
    KIT_CALL(0x0FF2A6, jsr(EA_ABSL), RING_INIT);
    lea(disp(5, PEER_QUEUE), 4);
    KIT_CALL(0x0FF2B0, jsr(EA_ABSL), RING_INIT);
    movem_l_from(postinc(7), static_cast<uint16_t>(D(0, 0) | A(4, 4)));
    tst_w(dn(0));
    if (!bcc(NE)) {
        clr_w(disp(5, STATE));
        bset(imm(7), disp(5, FLAGS));
        bra();
    } else {
        at(0x0FF2CA);
        cmpi_w(1, dn(0));
        if (!bcc(NE)) {
            move_w(imm(0x0100), disp(5, STATE));
            bset(imm(7), disp(5, FLAGS));
        }
    }
    at(0x0FF2DC);
    bclr(imm(0), disp(5, FLAGS));
    KIT_RTS();
}

// $0FF2E4: D0.w = the own byte of the last pair ($FFFF: none).
void link_get_word()
{
    move_w(disp(5, PAIR), dn(0));
    KIT_RTS();
}

// $0FF2EA: D0 = the last pair ($00oo00pp, or $FFFFFFFF).
void link_get_long()
{
    move_l(disp(5, PAIR), dn(0));
    KIT_RTS();
}

// $0FF2F0: the word the next step sends. Every step is here; the forms end at $0FF2F6, 16 bytes
// short of the status.
void link_put_word()
{
    move_w(dn(0), disp(5, SEND_WORD));
    KIT_RTS();
}

// $0FF306: an error: D0.b = its code, carry set; else carry clear, D0 = 1 while the protocol
// is active and 0 otherwise. The error's branch is of the word form (the same time as the short
// one): so the routine fills its span up to the step's entry.
void link_status()
{
    tst_b(disp(5, ERROR));
    if (bcc_w(NE)) {
        at(0x0FF31C);
        move_b(disp(5, ERROR), dn(0));
        move_to_ccr(imm(0x0001));
        KIT_RTS();
    }
    moveq(0, 0);
    btst(imm(7), disp(5, FLAGS));
    if (!bcc(EQ))
        moveq(1, 0);
    at(0x0FF31A);
    KIT_RTS();
}
