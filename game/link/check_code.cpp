// The block check (CRC-16 through the image's table, or an 8-bit sum, by the options byte) and
// the pair code: a 4-bit check nibble per data byte that corrects one wrong bit of the 12.
#include "game/kit/kit.h"
#include "game/link/link_layout.h"
#include "game/link/link_routines.h"

using namespace kit;
using namespace link;

// $0FFAE2: the receiver's check word, then the update.
void link_rx_check_update()
{
    KORV_TAKE_STACK_DROP();
    lea(disp(5, RX_CHECK), 1);
    bra();
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(CHECK_UPDATE);
}

// $0FFAE8: the transmitter's check word, then on into the update.
void link_tx_check_update()
{
    KORV_TAKE_STACK_DROP();
    lea(disp(5, TX_CHECK), 1);
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(CHECK_UPDATE);
}

// $0FFAEC: A1 = a check word, D0.b = the byte. The word updated by the options' kind (bit 0
// CRC-16, else bit 1 sum, else left unwritten); D1.w = the word; D2 kept.
void link_check_update()
{
    move_l(dn(2), predec(7));
    move_w(ind(1), dn(1));
    btst(imm(0), disp(5, OPTIONS));
    if (!bcc(EQ)) {
        KIT_CALL(0x0FFAF8, bsr_w, CRC16_UPDATE);
        bra();
    } else {
        at(0x0FFAFE);
        btst(imm(1), disp(5, OPTIONS));
        if (bcc(EQ)) {
            at(0x0FFB0C);
            move_l(postinc(7), dn(2));
            KIT_RTS();
        }
        KIT_CALL(0x0FFB06, bsr_w, SUM8_UPDATE);
    }
    at(0x0FFB0A);
    move_w(dn(1), ind(1));
    move_l(postinc(7), dn(2));
    KIT_RTS();
}

// $0FFB10: D1.w := NOT s : s with s = D1.b + D0.b.
void link_sum8_update()
{
    add_b(dn(0), dn(1));
    move_b(dn(1), dn(2));
    lsl_w(8, 1);
    move_b(dn(2), dn(1));
    eori_w(0xFF00, dn(1));
    KIT_RTS();
}

// $0FFB1E: D1.w := (D1.w << 8) XOR table[(D1.w >> 8) XOR D0.b]; D2.w = the entry.
void link_crc16_update()
{
    ror_w(8, 1);
    clr_w(dn(2));
    move_b(dn(0), dn(2));
    eor_b(dn(1), dn(2));
    add_w(dn(2), dn(2));
    clr_b(dn(1));
    move_w(pcindex(CRC16_TABLE, xd_w(2)), dn(2));
    eor_w(dn(2), dn(1));
    KIT_RTS();
}

// $0FFD42: D0.w := D0.b; +178 := (+178 >> 4) OR the byte's nibble-table entry.
void link_pair_encode()
{
    andi_w(0x00FF, dn(0));
    move_b(disp(5, TX_CODE), dn(1));
    lsr_b(4, 1);
    or_b(pcindex(NIBBLE_TABLE, xd_w(0)), dn(1));
    move_b(dn(1), disp(5, TX_CODE));
    KIT_RTS();
}

// $0FFD56: D0.w = pair word (data byte, nibble in bits 8-11). Carry clear with one wrong bit
// flipped back (D1.w its number, +180 counted) or none (D1.w = 0); carry set when uncorrectable
// (+182 counted, control request $FE, reported block = rx block).
void link_pair_decode()
{
    move_w(dn(0), dn(1));
    andi_w(0x00FF, dn(1));
    move_b(pcindex(NIBBLE_TABLE, xd_w(1)), dn(1));
    lsl_w(4, 1);
    eor_w(dn(0), dn(1));
    lsr_w(8, 1);
    andi_w(0x000F, dn(1));
    if (!bcc(EQ)) {
        move_b(pcindex(SYNDROME_TABLE, xd_w(1)), dn(1));
        if (bcc(MI)) {
            at(0x0FFD7C);
            addq_w(1, disp(5, UNCORRECTABLE));
            move_b(imm(0xFE), disp(5, CONTROL_REQ));
            move_b(disp(5, RX_BLOCK), disp(5, REPORTED));
            move_to_ccr(imm(0x0001));
            KIT_RTS();
        }
        addq_w(1, disp(5, CORRECTED));
        bchg(dn(1), dn(0));
    }
    at(0x0FFD78);
    tst_w(dn(1));
    KIT_RTS();
}
