// The transmitter: one data frame per step (a data byte, an escaped $FF, the end mark, a control
// code, a fill byte or nothing) cut into the continuous block stream with its check bytes (the
// complemented check of the previous block) and code bytes (the check nibbles of each pair).
#include "game/kit/kit.h"
#include "game/link/link_layout.h"
#include "game/link/link_routines.h"

using namespace kit;
using namespace link;

// $0FF934: A5 = link context. Carry set when a ring was full (the frame stopped at that byte).
// The steps that send an escape sequence or a fill byte (a control request, the own end mark
// sent, the peer's end mark received) reach the common exits in the word form, those of the
// send word in the short form: so the routine fills its span up to $0FFA3C.
void link_send_word()
{
    btst(imm(5), disp(5, FLAGS));
    if (bcc_w(EQ))
        goto clear;
    bclr(imm(1), disp(5, SYNC));
    if (!bcc(EQ)) {
        btst(imm(5), disp(5, SYNC));
        if (bcc_w(EQ))
            goto clear;
        bclr(imm(5), disp(5, FLAGS));
        bra_w();
        goto clear;
    }
    at(0x0FF95A);
    tst_b(disp(5, CONTROL_REQ));
    if (!bcc(EQ)) {
        moveq(-1, 0);
        KIT_CALL(0x0FF962, bsr_w, TX_BYTE);
        if (bcc_w(CS))
            goto ret;
        move_b(disp(5, REPORTED), dn(0));
        KIT_CALL(0x0FF96E, bsr_w, TX_BYTE);
        if (bcc_w(CS))
            goto ret;
        moveq(0, 0);
        KIT_CALL(0x0FF978, bsr_w, TX_BYTE);
        if (bcc_w(CS))
            goto ret;
        bset(imm(5), disp(5, SYNC));
        bra_w();
        goto tail;
    }
    at(0x0FF98A);
    btst(imm(3), disp(5, SYNC));
    if (!bcc(EQ)) {
        moveq(0, 0);
        KIT_CALL(0x0FF994, bsr_w, TX_BYTE);
        if (bcc_w(CS))
            goto ret;
        subq_b(1, disp(5, END_COUNT));
        if (bcc_w(CC))
            goto clear;
        bclr(imm(5), disp(5, FLAGS));
        bra_w();
        goto clear;
    }
    at(0x0FF9AE);
    btst(imm(2), disp(5, SYNC));
    if (!bcc(EQ)) {
        moveq(-1, 0);
        KIT_CALL(0x0FF9B8, bsr_w, TX_BYTE);
        if (bcc_w(CS))
            goto ret;
        moveq(-2, 0);
        KIT_CALL(0x0FF9C2, bsr_w, TX_BYTE);
        if (bcc_w(CS))
            goto ret;
        bset(imm(3), disp(5, SYNC));
        bra_w();
        goto tail;
    }
    at(0x0FF9D4);
    btst(imm(6), disp(5, SYNC));
    if (bcc(NE))
        goto clear;
    move_w(disp(5, SEND_WORD), dn(0));
    cmpi_w(0xFFFF, dn(0));
    if (!bcc(NE)) {
        addq_b(1, disp(5, IDLE));
        bra();
        goto clear;
    }
    at(0x0FF9EC);
    cmpi_w(0xFFFE, dn(0));
    if (!bcc(NE)) {
        KIT_CALL(0x0FF9F2, bsr_s, ARM_FLUSH);
        moveq(-1, 0);
        KIT_CALL(0x0FF9F6, bsr_s, TX_BYTE);
        if (bcc(CS))
            goto ret;
        moveq(-2, 0);
        KIT_CALL(0x0FF9FC, bsr_s, TX_BYTE);
        if (bcc(CS))
            goto ret;
        bset(imm(3), disp(5, SYNC));
        bra();
        goto tail;
    }
    // A data byte; $00FF goes out as the escaped $FF $FF and ends as a sequence.
    at(0x0FFA08);
    cmpi_w(0x00FF, dn(0));
    if (!bcc(NE)) {
        KIT_CALL(0x0FFA0E, bsr_s, TX_BYTE);
        if (bcc(CS))
            goto ret;
    }
    at(0x0FFA12);
    KIT_CALL(0x0FFA12, bsr_s, TX_BYTE);
    if (bcc(CS))
        goto ret;
    lea(disp(5, OWN_QUEUE), 4);
    KIT_CALL(0x0FFA1A, bsr_w, RING_PUT);
    if (bcc(CS))
        goto ret;
    cmpi_w(0x00FF, dn(0));
    if (bcc(NE))
        goto consumed;
tail:
    // The tail of an escape sequence: nothing sent next step, one pair skipped, word consumed.
    at(0x0FFA26);
    bset(imm(1), disp(5, SYNC));
    addq_b(1, disp(5, IDLE));
consumed:
    at(0x0FFA30);
    move_w(imm(0xFFFF), disp(5, SEND_WORD));
clear:
    at(0x0FFA36);
    andi_sr(0xFFFE);
ret:
    at(0x0FFA3A);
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
// block. Carry set when the serial transmit ring was full. D2 is kept as a word by MOVEM, whose
// restore leaves the flags: the three full-ring exits branch to it, the first in the word form,
// so the routine fills its span up to $0FFAE2.
void link_tx_byte()
{
    movem_w_to(D(2, 2), predec(7));
    move_w(dn(0), dn(2));
    moveq(3, 1);
    and_b(disp(5, OPTIONS), dn(1));
    if (!bcc(EQ)) {
        movea_l(disp(5, TX_RING), 4);
        cmpi_b(1, disp(5, TX_POS));
        if (!bcc(NE)) {
            move_b(disp(5, TX_PREV), dn(0));
            bra();
            goto put_check;
        }
        at(0x0FFA68);
        cmpi_b(5, disp(5, TX_POS));
        if (bcc(NE))
            goto code;
        move_b(disp(5, TX_PREV + 1), dn(0));
    put_check:
        at(0x0FFA74);
        not_b(dn(0));
        KIT_CALL(0x0FFA76, bsr_w, RING_PUT);
        if (bcc_w(CS))
            goto out;
    }
code:
    at(0x0FFA7E);
    btst(imm(2), disp(5, OPTIONS));
    if (!bcc(EQ)) {
        move_w(dn(2), dn(0));
        KIT_CALL(0x0FFA88, bsr_w, PAIR_ENCODE);
        btst(imm(0), disp(5, TX_POS));
        if (!bcc(EQ)) {
            move_b(disp(5, TX_CODE), dn(0));
            KIT_CALL(0x0FFA98, bsr_w, TX_CHECK_UPDATE);
            movea_l(disp(5, TX_RING), 4);
            KIT_CALL(0x0FFAA0, bsr_w, RING_PUT);
            if (bcc(CS))
                goto out;
        }
    }
    at(0x0FFAA6);
    move_w(dn(2), dn(0));
    KIT_CALL(0x0FFAA8, bsr_w, TX_CHECK_UPDATE);
    movea_l(disp(5, TX_RING), 4);
    KIT_CALL(0x0FFAB0, bsr_w, RING_PUT);
    if (bcc(CS))
        goto out;
    addq_b(1, disp(5, TX_POS));
    cmpi_b(8, disp(5, TX_POS));
    if (!bcc(CS)) {
        clr_b(disp(5, TX_POS));
        addq_b(1, disp(5, TX_BLOCK));
        andi_b(0x7F, disp(5, TX_BLOCK));
        move_w(disp(5, TX_CHECK), disp(5, TX_PREV));
        clr_w(disp(5, TX_CHECK));
    }
    at(0x0FFADA);
    move_w(dn(2), dn(0));
out:
    at(0x0FFADC);
    movem_w_from(postinc(7), D(2, 2));
    KIT_RTS();
}
