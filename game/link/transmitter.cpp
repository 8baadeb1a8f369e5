// The transmitter: one data frame per step (a data byte, an escaped $FF, the end mark, a control
// code, a fill byte or nothing) cut into the continuous block stream with its check bytes (the
// complemented check of the previous block) and code bytes (the check nibbles of each pair).
#include "game/kit/kit.h"
#include "game/link/link_layout.h"
#include "game/link/link_routines.h"

using namespace kit;
using namespace link;

namespace {
// Carry clear, then return.
void done_clear()
{
    andi_sr(0xFFFE);
}
} // namespace

// $0FF934: A5 = link context. Carry set when a ring was full (the frame stopped at that byte).
void link_send_word()
{
    btst(imm(5), disp(5, FLAGS));
    if (bcc(EQ)) {
        done_clear();
        KIT_RTS();
    }
    bclr(imm(1), disp(5, SYNC));
    if (bcc(NE)) {
        btst(imm(5), disp(5, SYNC));
        if (!bcc(EQ))
            bclr(imm(5), disp(5, FLAGS));
        done_clear();
        KIT_RTS();
    }
    tst_b(disp(5, CONTROL_REQ));
    if (bcc(NE)) {
        moveq(-1, 0);
        KIT_CALL(0x0FF95C, bsr_w, TX_BYTE);
        if (bcc(CS))
            KIT_RTS();
        move_b(disp(5, REPORTED), dn(0));
        KIT_CALL(0x0FF966, bsr_w, TX_BYTE);
        if (bcc(CS))
            KIT_RTS();
        moveq(0, 0);
        KIT_CALL(0x0FF96E, bsr_w, TX_BYTE);
        if (bcc(CS))
            KIT_RTS();
        bset(imm(5), disp(5, SYNC));
        bra();
    } else {
        btst(imm(3), disp(5, SYNC));
        if (bcc(NE)) {
            moveq(0, 0);
            KIT_CALL(0x0FF986, bsr_w, TX_BYTE);
            if (bcc(CS))
                KIT_RTS();
            subq_b(1, disp(5, END_COUNT));
            if (bcc(CS))
                bclr(imm(5), disp(5, FLAGS));
            done_clear();
            KIT_RTS();
        }
        btst(imm(2), disp(5, SYNC));
        if (bcc(NE)) {
            moveq(-1, 0);
            KIT_CALL(0x0FF9A6, bsr_w, TX_BYTE);
            if (bcc(CS))
                KIT_RTS();
            moveq(-2, 0);
            KIT_CALL(0x0FF9AE, bsr_w, TX_BYTE);
            if (bcc(CS))
                KIT_RTS();
            bset(imm(3), disp(5, SYNC));
            bra();
        } else {
            btst(imm(6), disp(5, SYNC));
            if (bcc(NE)) {
                done_clear();
                KIT_RTS();
            }
            move_w(disp(5, SEND_WORD), dn(0));
            cmpi_w(0xFFFF, dn(0));
            if (!bcc(NE)) {
                addq_b(1, disp(5, IDLE));
                done_clear();
                KIT_RTS();
            }
            cmpi_w(0xFFFE, dn(0));
            if (!bcc(NE)) {
                KIT_CALL(0x0FF9E0, bsr_s, ARM_FLUSH);
                moveq(-1, 0);
                KIT_CALL(0x0FF9E4, bsr_s, TX_BYTE);
                if (bcc(CS))
                    KIT_RTS();
                moveq(-2, 0);
                KIT_CALL(0x0FF9EA, bsr_s, TX_BYTE);
                if (bcc(CS))
                    KIT_RTS();
                bset(imm(3), disp(5, SYNC));
                bra();
            } else {
                cmpi_w(0x00FF, dn(0));
                bool escaped = !bcc(NE);
                KIT_CALL(0x0FF9FE, bsr_s, TX_BYTE);
                if (bcc(CS))
                    KIT_RTS();
                if (escaped) {
                    KIT_CALL(0x0FFA04, bsr_s, TX_BYTE);
                    if (bcc(CS))
                        KIT_RTS();
                }
                lea(disp(5, OWN_QUEUE), 4);
                KIT_CALL(0x0FFA0C, jsr(EA_ABSL), RING_PUT);
                if (bcc(CS))
                    KIT_RTS();
                if (!escaped) {
                    move_w(imm(0xFFFF), disp(5, SEND_WORD));
                    done_clear();
                    KIT_RTS();
                }
                bra();
            }
        }
    }
    // The tail of an escape sequence: nothing sent next step, one pair skipped, word consumed.
    bset(imm(1), disp(5, SYNC));
    addq_b(1, disp(5, IDLE));
    move_w(imm(0xFFFF), disp(5, SEND_WORD));
    done_clear();
    KIT_RTS();
}

// $0FFA3C: end countdown := 24 - tx position; D0 = that value.
void link_arm_flush()
{
    moveq(24, 0);
    sub_b(disp(5, TX_POS), dn(0));
    move_b(dn(0), disp(5, END_COUNT));
    KIT_RTS();
}

// $0FFA48: D0.b = a data byte at tx position p. Queues the check byte due before it (p = 1, 5),
// the pair's code byte (odd p), then the byte, feeding the check and the encoder; advances the
// block. Carry set when the serial transmit ring was full.
void link_tx_byte()
{
    move_w(dn(2), predec(7));
    move_w(dn(0), dn(2));
    moveq(3, 1);
    and_b(disp(5, OPTIONS), dn(1));
    if (!bcc(EQ)) {
        movea_l(disp(5, TX_RING), 4);
        cmpi_b(1, disp(5, TX_POS));
        bool put = false;
        if (!bcc(NE)) {
            move_b(disp(5, TX_PREV), dn(0));
            put = true;
            bra();
        } else {
            cmpi_b(5, disp(5, TX_POS));
            if (!bcc(NE)) {
                move_b(disp(5, TX_PREV + 1), dn(0));
                put = true;
            }
        }
        if (put) {
            not_b(dn(0));
            KIT_CALL(0x0FFA76, bsr_w, RING_PUT);
            if (bcc(CS)) {
                movem_w_from(postinc(7), D(2, 2));
                KIT_RTS();
            }
        }
    }
    btst(imm(2), disp(5, OPTIONS));
    if (!bcc(EQ)) {
        move_w(dn(2), dn(0));
        KIT_CALL(0x0FFA8A, bsr_w, PAIR_ENCODE);
        btst(imm(0), disp(5, TX_POS));
        if (!bcc(EQ)) {
            move_b(disp(5, TX_CODE), dn(0));
            KIT_CALL(0x0FFA9C, bsr_w, TX_CHECK_UPDATE);
            movea_l(disp(5, TX_RING), 4);
            KIT_CALL(0x0FFAA4, bsr_w, RING_PUT);
            if (bcc(CS)) {
                movem_w_from(postinc(7), D(2, 2));
                KIT_RTS();
            }
        }
    }
    move_w(dn(2), dn(0));
    KIT_CALL(0x0FFAAC, bsr_w, TX_CHECK_UPDATE);
    movea_l(disp(5, TX_RING), 4);
    KIT_CALL(0x0FFAB4, bsr_w, RING_PUT);
    if (bcc(CS)) {
        movem_w_from(postinc(7), D(2, 2));
        KIT_RTS();
    }
    addq_b(1, disp(5, TX_POS));
    cmpi_b(8, disp(5, TX_POS));
    if (!bcc(CS)) {
        clr_b(disp(5, TX_POS));
        addq_b(1, disp(5, TX_BLOCK));
        andi_b(0x7F, disp(5, TX_BLOCK));
        move_w(disp(5, TX_CHECK), disp(5, TX_PREV));
        clr_w(disp(5, TX_CHECK));
    }
    move_w(dn(2), dn(0));
    movem_w_from(postinc(7), D(2, 2));
    KIT_RTS();
}
