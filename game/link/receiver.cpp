// The receiver: raw bytes from the serial receive ring through the block layout (check bytes
// compared with the previous block's check, pairs corrected by their code bytes), at most one
// data byte per step, then the escape layer (data, the peer's end mark, its control code).
#include "game/kit/kit.h"
#include "game/link/link_layout.h"
#include "game/link/link_routines.h"
#include "runtime/cpu/bus_access.h"

using namespace kit;
using namespace link;

namespace {
// Where each block position goes, by the position before it is advanced.
constexpr uint32_t POSITION_TARGETS[14] = {
    RX_POS_DATA, RX_POS_CHECK_HI, RX_POS_CODE, RX_POS_DATA_END, RX_POS_DATA, RX_POS_CODE, RX_POS_DATA_END,
    RX_POS_DATA, RX_POS_CHECK_LO, RX_POS_CODE, RX_POS_DATA_END, RX_POS_DATA, RX_POS_CODE, RX_POS_DATA_END,
};

template <int N>
void position_entry()
{
    KORV_TAKE_STACK_DROP();
    bra_w();
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(POSITION_TARGETS[N]);
}
} // namespace

// The fourteen jump entries at $0FF816 + 4n.
void link_rx_position_0() { position_entry<0>(); }
void link_rx_position_1() { position_entry<1>(); }
void link_rx_position_2() { position_entry<2>(); }
void link_rx_position_3() { position_entry<3>(); }
void link_rx_position_4() { position_entry<4>(); }
void link_rx_position_5() { position_entry<5>(); }
void link_rx_position_6() { position_entry<6>(); }
void link_rx_position_7() { position_entry<7>(); }
void link_rx_position_8() { position_entry<8>(); }
void link_rx_position_9() { position_entry<9>(); }
void link_rx_position_10() { position_entry<10>(); }
void link_rx_position_11() { position_entry<11>(); }
void link_rx_position_12() { position_entry<12>(); }
void link_rx_position_13() { position_entry<13>(); }

// $0FF760: +165 = the block number of the peer's control code. Before the own control code has
// gone out, it becomes the number to report; after, +165 keeps the later of the two (7-bit
// serial numbers within a window of 64).
void link_rx_control()
{
    btst(imm(5), disp(5, SYNC));
    if (!bcc(NE)) {
        move_b(disp(5, RX_CONTROL), disp(5, REPORTED));
        KIT_RTS();
    }
    at(0x0FF770);
    move_b(disp(5, REPORTED), dn(0));
    sub_b(disp(5, RX_CONTROL), dn(0));
    if (!bcc(EQ)) {
        if (!bcc(CC)) {
            neg_b(dn(0));
            cmpi_b(64, dn(0));
            if (bcc(CS))
                goto done;
            bra();
        } else {
            at(0x0FF786);
            cmpi_b(64, dn(0));
            if (bcc(CC))
                goto done;
        }
        at(0x0FF78C);
        move_b(disp(5, REPORTED), disp(5, RX_CONTROL));
    }
done:
    at(0x0FF792);
    KIT_RTS();
}

// $0FF794: one decoded byte through the escape layer while receiving is enabled.
void link_rx_step()
{
    btst(imm(6), disp(5, FLAGS));
    if (bcc(EQ))
        goto done;
    KIT_CALL(0x0FF79C, bsr_s, RX_PARSE);
    if (bcc(CS))
        goto done;
    bclr(imm(0), disp(5, SYNC));
    if (!bcc(NE)) {
        cmpi_b(0xFF, dn(0));
        if (bcc(NE))
            goto data;
        bset(imm(0), disp(5, SYNC));
        KIT_RTS();
    }
    at(0x0FF7B6);
    cmpi_b(0xFF, dn(0));
    if (bcc(EQ))
        goto data;
    cmpi_b(0xFE, dn(0));
    if (!bcc(NE)) {
        bset(imm(2), disp(5, SYNC));
        btst(imm(3), disp(5, SYNC));
        if (bcc(NE))
            goto done;
        KIT_CALL(0x0FF7D0, bsr_w, ARM_FLUSH);
        KIT_RTS();
    }
    at(0x0FF7D6);
    move_b(dn(0), disp(5, RX_CONTROL));
    KIT_CALL(0x0FF7DA, bsr_s, RX_CONTROL_ROUTINE);
    bset(imm(4), disp(5, SYNC));
    move_b(imm(0xFC), disp(5, CONTROL_REQ));
    KIT_RTS();
data:
    // A data byte: queued unless the peer's end mark or control code has come.
    at(0x0FF7EA);
    move_b(disp(5, SYNC), dn(1));
    andi_b(0x14, dn(1));
    if (!bcc(NE)) {
        lea(disp(5, PEER_QUEUE), 4);
        KIT_CALL(0x0FF7F8, bsr_w, RING_PUT);
    }
done:
    at(0x0FF7FC);
    KIT_RTS();
}

// $0FF7FE: the next byte of the serial receive ring through the position table; carry set when
// the ring is empty (through the bare return at $0FF852).
void link_rx_parse()
{
    KORV_TAKE_STACK_DROP();
    movea_l(disp(5, RX_RING), 4);
    KIT_CALL(0x0FF802, bsr_w, RING_GET);
    if (bcc(CS)) {
        KORV_HAND_BACK_STACK_DROP();
        KIT_TAIL(RETURN_STUB);
    }
    moveq(0, 1);
    move_b(disp(5, RX_POS), dn(1));
    addq_b(4, disp(5, RX_POS));
    jmp(pcindex(RX_POSITIONS, xd_w(1)));
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL_COMPUTED(RX_POSITIONS + (m68k_regs.d[1] & 0xFFFF));
}

// $0FF854: a pair's first data byte kept; with code bytes on, the next byte.
void link_rx_pos_data()
{
    KORV_TAKE_STACK_DROP();
    move_b(dn(0), disp(5, PENDING));
    btst(imm(2), disp(5, OPTIONS));
    if (bcc_w(NE)) {
        KORV_HAND_BACK_STACK_DROP();
        KIT_TAIL(RX_PARSE);
    }
    KORV_HAND_BACK_STACK_DROP();
    KIT_RTS();
}

// $0FF864: the low byte of the previous block's check.
void link_rx_pos_check_lo()
{
    KORV_TAKE_STACK_DROP();
    lea(disp(5, RX_PREV + 1), 0);
    bra();
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(RX_CHECK_COMPARE);
}

// $0FF86A: the high byte, then on into the compare.
void link_rx_pos_check_hi()
{
    KORV_TAKE_STACK_DROP();
    lea(disp(5, RX_PREV), 0);
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(RX_CHECK_COMPARE);
}

// $0FF86E: A0 = the check byte expected. A mismatch sets control request $FF, reports the
// previous block and counts; without check bytes the byte is the next position's code byte.
void link_rx_check_compare()
{
    KORV_TAKE_STACK_DROP();
    moveq(3, 1);
    and_b(disp(5, OPTIONS), dn(1));
    if (!bcc(EQ)) {
        not_b(dn(0));
        cmp_b(ind(0), 0);
        if (bcc_w(EQ)) {
            KORV_HAND_BACK_STACK_DROP();
            KIT_TAIL(RX_PARSE);
        }
        move_b(imm(0xFF), disp(5, CONTROL_REQ));
        move_b(disp(5, RX_BLOCK), disp(5, REPORTED));
        subq_b(1, disp(5, REPORTED));
        // Block 0 reports 127, the block before it in 7-bit numbering: $FF would read on the
        // line as an escaped data byte.
        uint32_t reported = (m68k_regs.a[5] + REPORTED) & 0xFFFFFF;
        m68k_poke8(reported, static_cast<uint8_t>(m68k_peek8(reported) & 0x7F));
        addq_w(1, disp(5, MISMATCHES));
        move_to_ccr(imm(0x0001));
        KORV_HAND_BACK_STACK_DROP();
        KIT_RTS();
    }
    at(0x0FF898);
    addq_b(4, disp(5, RX_POS));
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(RX_POS_CODE);
}

// $0FF89C: a code byte: the pair's first byte corrected with the low nibble and fed to the
// check; carry set when uncorrectable. Without code bytes the byte is a pair's second byte.
void link_rx_pos_code()
{
    KORV_TAKE_STACK_DROP();
    btst(imm(2), disp(5, OPTIONS));
    if (!bcc(EQ)) {
        move_b(dn(0), disp(5, RX_CODE));
        lsl_w(8, 0);
        move_b(disp(5, PENDING), dn(0));
        KIT_CALL(0x0FF8AE, bsr_w, PAIR_DECODE);
        if (bcc(CS)) {
            at(0x0FF8CA);
            KORV_HAND_BACK_STACK_DROP();
            KIT_RTS();
        }
        move_w(dn(0), dn(1));
        lsr_w(8, 1);
        andi_b(0x0F, dn(1));
        andi_b(0xF0, disp(5, RX_CODE));
        or_b(dn(1), disp(5, RX_CODE));
        KIT_CALL(0x0FF8C6, bsr_w, RX_CHECK_UPDATE);
        at(0x0FF8CA);
        KORV_HAND_BACK_STACK_DROP();
        KIT_RTS();
    }
    at(0x0FF8CC);
    addq_b(4, disp(5, RX_POS));
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(RX_POS_DATA_END);
}

// $0FF8D0: a pair's second byte corrected with the code byte's high nibble; the code byte and
// the byte fed to the check; the block ends after position 13 on every path. The options test
// branches to the block-end test in the word form: so the routine fills its span up to the
// transmitter's entry.
void link_rx_pos_data_end()
{
    move_b(dn(0), disp(5, PENDING));
    btst(imm(2), disp(5, OPTIONS));
    if (!bcc_w(EQ)) {
        move_b(disp(5, RX_CODE), dn(0));
        lsl_w(4, 0);
        move_b(disp(5, PENDING), dn(0));
        KIT_CALL(0x0FF8E8, bsr_w, PAIR_DECODE);
        if (!bcc(CS)) {
            move_b(dn(0), disp(5, PENDING));
            lsr_w(4, 0);
            andi_b(0xF0, dn(0));
            andi_b(0x0F, disp(5, RX_CODE));
            or_b(disp(5, RX_CODE), dn(0));
            KIT_CALL(0x0FF902, bsr_w, RX_CHECK_UPDATE);
            move_b(disp(5, PENDING), dn(0));
            KIT_CALL(0x0FF90A, bsr_w, RX_CHECK_UPDATE);
        }
    }
    at(0x0FF90E);
    move_from_sr(predec(7));
    cmpi_b(56, disp(5, RX_POS));
    if (!bcc(CS)) {
        clr_b(disp(5, RX_POS));
        addq_b(1, disp(5, RX_BLOCK));
        andi_b(0x7F, disp(5, RX_BLOCK));
        move_w(disp(5, RX_CHECK), disp(5, RX_PREV));
        clr_w(disp(5, RX_CHECK));
    }
    at(0x0FF930);
    move_to_ccr(postinc(7));
    KIT_RTS();
}
