// The number-entry editor of sub-state 16: the keypad cursor (object 0), the record buffer it
// edits, the dial string it builds, and the text cursor under the number line (object 1).
#include "game/kit/kit.h"
#include "game/sysprog/sysprog_kit.h"
#include "game/sysprog/sysprog_routines.h"

using namespace kit;

namespace {
constexpr uint32_t KEYPAD = 0x0FBBFE;
constexpr uint32_t BUFFER = 0xFFC520;
constexpr uint32_t BUFFER_END = BUFFER + 20;
constexpr uint32_t BIG_CHAR = 0x0FAB4A;
constexpr uint32_t PUT_CHAR = 0x0FBC0E;
constexpr uint32_t FINISH = 0x0FBC18;

enum : int16_t { FLAGS = 2, FRAME = 6, POS_X = 32, POS_Y = 36, TEXT_POS = 50, COLUMN = 52, ROW = 53, KEY = 54,
                 KEY_LOW = 55, PAD_NEW = 57 };

// The editor's shared tails: the text position's moves, each ending with its own RTS (also
// the target of the editor's plain returns), the direction buttons and the cursor update.
constexpr uint32_t LEFT = 0x0FBB16, LEFT_RTS = 0x0FBB20, RIGHT = 0x0FBB44, RIGHT_RTS = 0x0FBB5C,
                   DIRECTIONS = 0x0FBB5E, UPDATE = 0x0FBBB6;

// The text position one to the right, unless it stands on the end of the number or at 17.
void move_right()
{
    at(RIGHT);
    move_w(disp(0, TEXT_POS), dn(1));
    lea(absw(static_cast<int16_t>(0xC520)), 1);
    tst_b(index(1, 0, xd_w(1)));
    if (bcc(EQ))
        return;
    cmpi_w(17, dn(1));
    if (bcc(EQ))
        return;
    addq_w(1, disp(0, TEXT_POS));
}

// The text position one to the left, unless it is 0.
void move_left()
{
    at(LEFT);
    tst_w(disp(0, TEXT_POS));
    if (bcc(EQ))
        return;
    subq_w(1, disp(0, TEXT_POS));
}

// The key code under the cursor and the cursor's place (the wide end key at the middle).
void cursor_update()
{
    at(UPDATE);
    moveq(0, 1);
    moveq(0, 2);
    clr_w(disp(0, FRAME));
    move_b(disp(0, COLUMN), dn(1));
    move_b(disp(0, ROW), dn(2));
    move_w(dn(2), dn(3));
    add_w(dn(3), dn(3));
    add_w(dn(2), dn(3));
    add_w(dn(1), dn(3));
    move_b(pcindex(KEYPAD, xd_w(3)), dn(3));
    move_b(dn(3), disp(0, KEY_LOW));
    cmpi_b(0x3E, dn(3));
    if (!bcc(NE)) {
        moveq(1, 1);
        move_w(imm(8), disp(0, FRAME));
    }
    at(0x0FBBE4);
    mulu(imm(24), 1);
    addi_w(200, dn(1));
    move_w(dn(1), disp(0, POS_X));
    mulu(imm(24), 2);
    addi_w(224, dn(2));
    move_w(dn(2), disp(0, POS_Y));
}
} // namespace

// The RTS at `address` (one of the editor's shared returns).
#define EDITOR_RTS_AT(address)                                                                  \
    do {                                                                                        \
        at(address);                                                                            \
        KORV_HAND_BACK_STACK_DROP();                                                            \
        KIT_RTS();                                                                              \
        return;                                                                                 \
    } while (0)

// $0FBA58: object 0's handler in sub-state 16, once a frame (A0 = object 0, A6 = $FFC540).
void sysprog_number_editor()
{
    KORV_TAKE_STACK_DROP();
    tst_w(ind(6));
    if (!bcc(MI)) {
        bclr(imm(1), disp(0, FLAGS));
        clr_b(absw(static_cast<int16_t>(0xC545)));
        move_w(imm(0x0103), disp(0, COLUMN)); // column 1, row 3
        clr_w(disp(0, TEXT_POS));
        bra_w();
        cursor_update();
        EDITOR_RTS_AT(0x0FBBFC);
    }
    at(0x0FBA74);
    move_w(absl(0xFF0140), dn(0));
    move_w(dn(0), disp(0, 56));
    // Start: the next stored number on ':', else the number is finished.
    tst_b(dn(0));
    if (!bcc(PL)) {
        cmpi_w(0x003A, disp(0, KEY));
        if (bcc_w(NE)) {
            KORV_HAND_BACK_STACK_DROP();
            KIT_TAIL(FINISH);
        }
        addq_w(1, absw(static_cast<int16_t>(0xC58C)));
        cmpi_w(4, absw(static_cast<int16_t>(0xC58C)));
        if (!bcc(LS))
            clr_w(absw(static_cast<int16_t>(0xC58C)));
        at(0x0FBA9C);
        move_w(absw(static_cast<int16_t>(0xC58C)), dn(7));
        jmp(absl(0x0FABA4));
        KORV_HAND_BACK_STACK_DROP();
        KIT_TAIL(0x0FABA4);
    }
    // B held: Left and Right move the text position.
    at(0x0FBAA6);
    btst(imm(12), dn(0));
    if (!bcc(EQ)) {
        move_w(absl(0xFF0140), dn(0));
        btst(imm(2), dn(0));
        if (bcc(NE)) {
            move_left();
            EDITOR_RTS_AT(LEFT_RTS);
        }
        btst(imm(3), dn(0));
        if (bcc(EQ))
            EDITOR_RTS_AT(LEFT_RTS);
        SYSPROG_SOUND(0x0FBAC4, 173);
        bra();
        move_right();
        EDITOR_RTS_AT(RIGHT_RTS);
    }
    // A or C: the key's action.
    at(0x0FBACE);
    cmpi_b(15, dn(0));
    if (!bcc_w(LS)) {
        SYSPROG_SOUND(0x0FBADC, 0xAB);
        move_w(disp(0, KEY), dn(0));
        cmpi_w(0x003D, dn(0));
        if (bcc_w(HI)) {
            KORV_HAND_BACK_STACK_DROP();
            KIT_TAIL(FINISH);
        }
        if (bcc(EQ)) {
            move_right();
            EDITOR_RTS_AT(RIGHT_RTS);
        }
        cmpi_w(0x003C, dn(0));
        if (!bcc(NE)) {
            move_w(disp(0, TEXT_POS), dn(1));
            lsl_w(2, 1);
            lea(absw(static_cast<int16_t>(0x8284)), 5);
            adda_w(dn(1), 5);
            moveq(0, 7);
            KIT_CALL(0x0FBB06, jsr(EA_ABSL), BIG_CHAR);
            moveq(0, 7);
            move_w(disp(0, TEXT_POS), dn(1));
            KIT_CALL(0x0FBB12, bsr_w, PUT_CHAR);
            move_left();
            EDITOR_RTS_AT(LEFT_RTS);
        }
        at(0x0FBB22);
        move_w(disp(0, KEY), dn(7));
        move_w(disp(0, TEXT_POS), dn(1));
        movem_l_to(static_cast<uint16_t>(D(1, 1) | D(7, 7)), predec(7));
        lea(absw(static_cast<int16_t>(0x8284)), 5);
        lsl_w(2, 1);
        adda_w(dn(1), 5);
        KIT_CALL(0x0FBB36, jsr(EA_ABSL), BIG_CHAR);
        movem_l_from(postinc(7), static_cast<uint16_t>(D(1, 1) | D(7, 7)));
        KIT_CALL(0x0FBB40, bsr_w, PUT_CHAR);
        move_right();
        EDITOR_RTS_AT(RIGHT_RTS);
    }
    // The direction buttons move the keypad cursor, each on its own.
    at(DIRECTIONS);
    andi_w(0x000F, dn(0));
    if (bcc(EQ))
        EDITOR_RTS_AT(RIGHT_RTS);
    SYSPROG_SOUND(0x0FBB6A, 173);
    btst(imm(0), dn(0));
    if (!bcc(EQ)) {
        tst_b(disp(0, ROW));
        if (!bcc(EQ))
            subq_b(1, disp(0, ROW));
    }
    at(0x0FBB82);
    btst(imm(1), dn(0));
    if (!bcc(EQ)) {
        cmpi_b(4, disp(0, ROW));
        if (!bcc(CC))
            addq_b(1, disp(0, ROW));
    }
    at(0x0FBB94);
    btst(imm(2), dn(0));
    if (!bcc(EQ)) {
        tst_b(disp(0, COLUMN));
        if (!bcc(EQ))
            subq_b(1, disp(0, COLUMN));
    }
    at(0x0FBBA4);
    btst(imm(3), dn(0));
    if (!bcc(EQ)) {
        cmpi_b(2, disp(0, COLUMN));
        if (!bcc(CC))
            addq_b(1, disp(0, COLUMN));
    }
    cursor_update();
    EDITOR_RTS_AT(0x0FBBFC);
}

#undef EDITOR_RTS_AT

// $0FBC0E: byte D1.w of the record buffer := D7.b.
void sysprog_editor_put_char()
{
    lea(absw(static_cast<int16_t>(0xC520)), 1);
    move_b(dn(7), index(1, 0, xd_w(1)));
    KIT_RTS();
}

// $0FBC18: a non-empty number becomes the dial string (2, 1, 3, the characters without ':',
// 0) and is stored into record 0, or into the record of a digit key 0-4 pressed with Start.
void sysprog_editor_finish()
{
    lea(absw(static_cast<int16_t>(0xC520)), 1);
    lea(absw(static_cast<int16_t>(0xC500)), 2);
    tst_b(ind(1));
    if (bcc(EQ)) {
        at(0x0FBC78);
        KIT_RTS();
    }
    move_b(imm(2), postinc(2));
    move_b(imm(1), postinc(2));
    move_b(imm(3), postinc(2));
    for (;;) {
        // The copy ends with the buffer: a record from battery RAM with no zero byte in its
        // 20 text bytes still gives a terminated string inside the dial-string area. The
        // port's bound: no guest time; the terminating byte only in that case.
        if ((m68k_regs.a[1] & 0xFFFFFF) >= BUFFER_END) {
            m68k_write8(m68k_regs.a[2], 0);
            break;
        }
        at(0x0FBC30);
        move_b(postinc(1), dn(0));
        cmpi_b(0x3A, dn(0));
        if (bcc(EQ))
            continue;
        move_b(dn(0), postinc(2));
        if (!bcc(NE))
            break;
    }
    at(0x0FBC3C);
    clr_w(absw(static_cast<int16_t>(0xC58C)));
    btst(imm(7), disp(0, PAD_NEW));
    if (!bcc(EQ)) {
        move_w(disp(0, KEY), dn(0));
        subi_w(0x30, dn(0));
        cmpi_w(4, dn(0));
        if (!bcc(HI))
            move_w(dn(0), absw(static_cast<int16_t>(0xC58C)));
    }
    at(0x0FBC5A);
    move_w(absw(static_cast<int16_t>(0xC58C)), dn(7));
    KIT_CALL(0x0FBC5E, jsr(EA_ABSL), 0x0FABFC);
    bset(imm(7), absw(static_cast<int16_t>(0xC544)));
    btst(imm(6), disp(0, PAD_NEW));
    if (!bcc(EQ))
        move_b(imm(1), absw(static_cast<int16_t>(0xC545)));
    at(0x0FBC78);
    KIT_RTS();
}

// $0FBD02: object 1 under the number line; it ends itself once the sub-state is not 16.
void sysprog_text_cursor()
{
    KORV_TAKE_STACK_DROP();
    cmpi_b(16, absl(0xFFC541));
    if (!bcc(EQ)) {
        jmp(absl(0x0FA5F6));
        KORV_HAND_BACK_STACK_DROP();
        KIT_TAIL(0x0FA5F6);
    }
    at(0x0FBD12);
    bset(imm(7), ind(0));
    if (!bcc(NE)) {
        move_l(absl(0x0F943A), disp(0, 12));
        clr_w(disp(0, FRAME));
    }
    at(0x0FBD24);
    move_w(absw(static_cast<int16_t>(0xB032)), dn(1));
    lsl_w(4, 1);
    addi_w(200, dn(1));
    move_w(dn(1), disp(0, POS_X));
    move_w(imm(184), disp(0, POS_Y));
    KORV_HAND_BACK_STACK_DROP();
    KIT_RTS();
}
