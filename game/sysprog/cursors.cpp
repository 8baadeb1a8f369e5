// The cursor handlers of the state-4 sub-states: the handler table, the two-option chooser,
// the value chooser, hiding, and the cursor's colour cycle.
#include "game/kit/kit.h"
#include "game/sysprog/sysprog_routines.h"
#include "game/sysprog/sysprog_kit.h"

using namespace kit;
using sysprog::bra_w_entry;

namespace {
constexpr uint32_t HIDE = 0x0FBCFA;
constexpr uint32_t BASE_TABLE = 0x0FB961;
constexpr uint32_t FRAME_TABLE = 0x0FBA40;
constexpr uint32_t COLOUR_TABLE = 0x0FBD6E;
constexpr int16_t CHOICE = static_cast<int16_t>(0xC545);

enum : int16_t { FLAGS = 2, FRAME_LOW = 7, POS_Y = 36, POS_X = 32, COLOUR_STEP = 58, COLOUR_WAIT = 60 };

// +36 := y, 4 higher on an overseas console.
void option_y(uint16_t y)
{
    move_w(imm(y), disp(0, POS_Y));
    tst_b(absl(0xFF0042));
    if (!bcc(PL))
        subq_w(4, disp(0, POS_Y));
}
} // namespace

// The cursor handler table at $0FB90E, one entry a sub-state from 4.
void sysprog_cursor_entry_options() { bra_w_entry<0x0FB970>(); } // 4, 8, 12, 28, 44, 52
void sysprog_cursor_entry_editor() { bra_w_entry<0x0FBA58>(); }  // 16
void sysprog_cursor_entry_hide() { bra_w_entry<HIDE>(); }        // 20-24, 32-40, 48, 64-84
void sysprog_cursor_entry_value() { bra_w_entry<0x0FBC7A>(); }   // 56, 60

// $0FBCFA: the cursor hidden.
void sysprog_cursor_hide()
{
    bset(imm(1), disp(0, FLAGS));
    KIT_RTS();
}

// $0FB970: two options; Up and Down choose, a button decides; the frame from the sub-state's
// base byte and the choice.
void sysprog_option_chooser()
{
    KORV_TAKE_STACK_DROP();
    move_w(absw(static_cast<int16_t>(0xC540)), dn(0));
    if (!bcc(MI)) {
        bclr(imm(1), disp(0, FLAGS));
        clr_b(absw(CHOICE));
        move_w(imm(216), disp(0, POS_X));
        option_y(240);
    }
    at(0x0FB998);
    andi_w(0x00FC, dn(0));
    asr_w(2, 0);
    move_b(pcindex(BASE_TABLE, xd_w(0)), dn(0));
    if (bcc_w(MI)) {
        KORV_HAND_BACK_STACK_DROP();
        KIT_TAIL(HIDE);
    }
    move_b(absl(0xFF0141), dn(1));
    btst(imm(0), dn(1));
    if (!bcc(EQ)) {
        tst_b(absw(CHOICE));
        if (!bcc(EQ)) {
            SYSPROG_SOUND(0x0FB9BE, 173);
            clr_b(absw(CHOICE));
            move_w(imm(240), disp(0, POS_Y));
            tst_b(absl(0xFF0042));
            if (!bcc(PL)) {
                subq_w(4, disp(0, POS_Y));
                bra();
            }
        }
    } else {
        at(0x0FB9DE);
        btst(imm(1), dn(1));
        if (!bcc(EQ)) {
            tst_b(absw(CHOICE));
            if (!bcc(NE)) {
                SYSPROG_SOUND(0x0FB9F0, 173);
                move_b(imm(1), absw(CHOICE));
                option_y(272);
            }
        }
    }
    at(0x0FBA10);
    cmpi_b(15, dn(1));
    if (!bcc(LS)) {
        bset(imm(7), absw(static_cast<int16_t>(0xC544)));
        SYSPROG_SOUND(0x0FBA22, 0xAB);
    }
    at(0x0FBA2A);
    add_b(absw(CHOICE), dn(0));
    tst_b(absl(0xFF0042));
    if (!bcc(PL))
        addq_w(2, dn(0));
    at(0x0FBA38);
    move_b(pcindex(FRAME_TABLE, xd_w(0)), disp(0, FRAME_LOW));
    KORV_HAND_BACK_STACK_DROP();
    KIT_RTS();
}

// $0FBC7A: in sub-state 60 with a peer of kind 1, a value from 0 to the low byte of $FFC584,
// drawn in hex at $FF8718 when it changes; elsewhere the cursor is hidden.
void sysprog_value_chooser()
{
    KORV_TAKE_STACK_DROP();
    cmpi_b(1, absw(static_cast<int16_t>(0xC547)));
    if (bcc(NE)) {
        KORV_HAND_BACK_STACK_DROP();
        KIT_TAIL(HIDE);
    }
    cmpi_b(60, absw(static_cast<int16_t>(0xC541)));
    if (bcc(NE)) {
        KORV_HAND_BACK_STACK_DROP();
        KIT_TAIL(HIDE);
    }
    tst_w(ind(6));
    if (!bcc(MI)) {
        bset(imm(1), disp(0, FLAGS));
        clr_b(absw(CHOICE));
    }
    at(0x0FBC98);
    move_w(absw(static_cast<int16_t>(0xC584)), dn(1));
    move_b(absl(0xFF0141), dn(0));
    cmpi_b(15, dn(0));
    if (!bcc(LS)) {
        scc(T, absw(static_cast<int16_t>(0xC544)));
        SYSPROG_SOUND(0x0FBCB2, 0xAB);
        at(0x0FBCBA);
        KORV_HAND_BACK_STACK_DROP();
        KIT_RTS();
    }
    at(0x0FBCBC);
    btst(imm(0), dn(0));
    if (!bcc(EQ)) {
        tst_b(absw(CHOICE));
        if (bcc(EQ)) {
            at(0x0FBCBA);
            KORV_HAND_BACK_STACK_DROP();
            KIT_RTS();
        }
        subq_b(1, absw(CHOICE));
        bra();
    } else {
        at(0x0FBCCE);
        btst(imm(1), dn(0));
        if (bcc(EQ)) {
            at(0x0FBCBA);
            KORV_HAND_BACK_STACK_DROP();
            KIT_RTS();
        }
        cmp_b(absw(CHOICE), 1);
        if (bcc(LS)) {
            at(0x0FBCBA);
            KORV_HAND_BACK_STACK_DROP();
            KIT_RTS();
        }
        addq_b(1, absw(CHOICE));
    }
    at(0x0FBCDE);
    SYSPROG_SOUND(0x0FBCE4, 173);
    move_b(absw(CHOICE), dn(7));
    lea(absw(static_cast<int16_t>(0x8718)), 5);
    jmp(absl(0x0FA846));
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(0x0FA846);
}

// $0FBD3A: every 8 frames the next of the nine colour pairs into palette 3 colours 1 and 14.
void sysprog_cursor_colour_cycle()
{
    subq_w(1, disp(0, COLOUR_WAIT));
    if (bcc(PL)) {
        at(0x0FBD6C);
        KIT_RTS();
    }
    move_w(imm(7), disp(0, COLOUR_WAIT));
    subq_w(4, disp(0, COLOUR_STEP));
    if (!bcc(PL))
        move_w(imm(32), disp(0, COLOUR_STEP));
    at(0x0FBD52);
    move_w(disp(0, COLOUR_STEP), dn(0));
    move_w(pcindex(COLOUR_TABLE, xd_w(0)), absl(0xFF0362));
    move_w(pcindex(COLOUR_TABLE + 2, xd_w(0)), absl(0xFF037C));
    bset(imm(0), absw(static_cast<int16_t>(0xC412)));
    KIT_RTS();
}
