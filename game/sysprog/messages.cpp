// The system program's numbered messages and its text drawing: large and one-cell blocks, the
// big characters, the keypad and block copies into the plane-A buffer.
#include "game/kit/kit.h"
#include "game/sysprog/sysprog_routines.h"

using namespace kit;

namespace {
constexpr uint32_t MESSAGES = 0x0F9554;
constexpr uint32_t MESSAGES_OVERSEAS = 0x0F95B4;
constexpr uint32_t DRAW_TABLE = 0x0FAAD2;
constexpr uint32_t MESSAGE_GLYPHS = 0x0F8840;
constexpr uint32_t BIG_GLYPHS = 0x0F79BA;
constexpr uint32_t BIG_CHAR = 0x0FAB4A;

// The glyph of index D7.w at A4 into the two cells at A5 and the two below; A5 += 4.
void put_glyph()
{
    move_l(index(4, 4, xd_w(7)), disp(5, 128));
    move_l(index(4, 0, xd_w(7)), ind(5));
    addq_w(4, an(5));
}
} // namespace

// $0FAA04: message 24, then a frame.
void sysprog_show_message_24()
{
    KORV_TAKE_STACK_DROP();
    moveq(24, 7);
    KIT_CALL(0x0FAA06, bsr_w, 0x0FAA8E);
    jmp(absl(0x0FA73C));
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(0x0FA73C);
}

// $0FAA88: the message of the current sub-state.
void sysprog_show_substate_message()
{
    KORV_TAKE_STACK_DROP();
    moveq(0, 7);
    move_b(absw(static_cast<int16_t>(0xC541)), dn(7));
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(0x0FAA8E);
}

// $0FAA8E: plane-A rows 4-27 cleared, then the message D7.w.
void sysprog_show_message()
{
    KORV_TAKE_STACK_DROP();
    lea(absw(static_cast<int16_t>(0x8200)), 1);
    moveq(0, 6);
    move_w(imm(767), dn(5));
    do {
        at(0x0FAA98);
        move_l(dn(6), postinc(1));
    } while (dbf(5));
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(0x0FAA9E);
}

// $0FAA9E: message D7.w (a multiple of 4) of the region's table, block by block through its
// draw routine.
void sysprog_draw_message()
{
    lea(pcdisp(MESSAGES), 1);
    btst(imm(7), absl(0xFF0042));
    if (!bcc(EQ))
        lea(pcdisp(MESSAGES_OVERSEAS), 1);
    at(0x0FAAB0);
    movea_l(index(1, -4, xd_w(7)), 1);
    move_w(postinc(1), dn(7));
    movea_l(pcindex(DRAW_TABLE, xd_w(7)), 2);
    move_w(postinc(1), dn(0));
    move_w(dn(0), dn(7));
    addq_w(1, dn(7));
    add_w(dn(7), dn(7));
    add_w(dn(7), dn(7));
    lea(index(1, 0, xd_w(7)), 6);
    do {
        at(0x0FAAC8);
        movea_l(postinc(1), 5);
        KIT_CALL_COMPUTED(0x0FAACA, jsr(EA_IND), m68k_regs.a[2]);
    } while (dbf(0));
    KIT_RTS();
}

// $0FAADE: one block in large characters of the message glyphs; a byte from $80 starts the
// next line two rows down at the block's column.
void sysprog_msg_block_large()
{
    for (;;) {
        at(0x0FAADE);
        move_l(an(5), predec(7));
        for (;;) {
            at(0x0FAAE0);
            moveq(0, 7);
            move_b(postinc(6), dn(7));
            if (bcc(EQ)) {
                at(0x0FAAFC);
                addq_w(4, an(7));
                KIT_RTS();
            }
            if (bcc(MI))
                break;
            lsl_w(3, 7);
            lea(pcdisp(MESSAGE_GLYPHS), 4);
            put_glyph();
            bra();
        }
        at(0x0FAB00);
        movea_l(postinc(7), 5);
        lea(disp(5, 256), 5);
        bra();
    }
}

// $0FAB08: one block in one-cell characters: the base word $FFC40A plus the code, a space
// empty; a byte from $80 starts the next row.
void sysprog_msg_block_small()
{
    for (;;) {
        at(0x0FAB08);
        move_l(an(5), predec(7));
        for (;;) {
            at(0x0FAB0A);
            moveq(0, 7);
            move_b(postinc(6), dn(7));
            if (bcc(MI))
                break;
            if (bcc(EQ)) {
                at(0x0FAB24);
                addq_w(4, an(7));
                KIT_RTS();
            }
            cmpi_b(0x20, dn(7));
            if (!bcc(NE)) {
                moveq(0, 7);
                bra();
            } else {
                at(0x0FAB1C);
                add_w(absw(static_cast<int16_t>(0xC40A)), dn(7));
            }
            at(0x0FAB20);
            move_w(dn(7), postinc(5));
            bra();
        }
        at(0x0FAB28);
        movea_l(postinc(7), 5);
        lea(disp(5, 128), 5);
        bra();
    }
}

// $0FAB30: a block in big characters.
void sysprog_draw_big_text()
{
    for (;;) {
        at(0x0FAB30);
        move_l(an(5), predec(7));
        for (;;) {
            at(0x0FAB32);
            moveq(0, 7);
            move_b(postinc(6), dn(7));
            if (bcc(EQ)) {
                at(0x0FAB3E);
                addq_w(4, an(7));
                KIT_RTS();
            }
            if (bcc(MI))
                break;
            KIT_CALL(0x0FAB3A, bsr_s, BIG_CHAR);
            bra();
        }
        at(0x0FAB42);
        movea_l(postinc(7), 5);
        lea(disp(5, 256), 5);
        bra();
    }
}

// $0FAB4A: the big character D7.w at A5; every code below '0' takes the entry before the
// table (the blank).
void sysprog_draw_big_char()
{
    subi_w(0x30, dn(7));
    if (!bcc(CC))
        moveq(-1, 7);
    at(0x0FAB52);
    lsl_w(3, 7);
    lea(pcdisp(BIG_GLYPHS), 4);
    put_glyph();
    KIT_RTS();
}

// $0FAB66: the keys of the text at A6, three a row three rows apart, up to the first '>',
// where the five-cell closing block goes.
void sysprog_draw_keypad()
{
    KORV_TAKE_STACK_DROP();
    lea(absw(static_cast<int16_t>(0x8504)), 5);
    for (;;) {
        at(0x0FAB6A);
        moveq(2, 0);
        do {
            at(0x0FAB6C);
            moveq(0, 7);
            move_b(postinc(6), dn(7));
            cmpi_b(0x3E, dn(7));
            if (bcc(EQ)) {
                at(0x0FAB84);
                lea(absl(0x0F9426), 6);
                moveq(4, 7);
                moveq(1, 6);
                KORV_HAND_BACK_STACK_DROP(); // falls into the copy
                KIT_TAIL(0x0FAB8E);
            }
            KIT_CALL(0x0FAB76, bsr_s, BIG_CHAR);
            addq_w(2, an(5));
        } while (dbf(0));
        lea(disp(5, 366), 5);
        bra();
    }
}

// $0FAB8E: D6 + 1 rows of D7 + 1 name-table words from A6 into the plane buffer at A5.
void sysprog_copy_block_to_plane()
{
    moveq(126, 4);
    sub_w(dn(7), dn(4));
    sub_w(dn(7), dn(4));
    do {
        at(0x0FAB94);
        move_w(dn(7), dn(5));
        do {
            at(0x0FAB96);
            move_w(postinc(6), postinc(5));
        } while (dbf(5));
        adda_w(dn(4), 5);
    } while (dbf(6));
    KIT_RTS();
}
