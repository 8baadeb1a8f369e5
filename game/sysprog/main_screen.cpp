// State 4, the main screen: its per-frame routine, its set-up, the sub-state table, the cursor
// object's handler and the sub-states of the menus before a call.
#include "game/kit/kit.h"
#include "game/sysprog/sysprog_routines.h"
#include "game/sysprog/sysprog_kit.h"

using namespace kit;
using sysprog::bra_w_entry;

namespace {
constexpr uint32_t SUBSTATE_TABLE = 0x0FB296;
constexpr uint32_t CURSOR_TABLE = 0x0FB90A;
constexpr uint32_t SHOW_SUBSTATE_MESSAGE = 0x0FAA88;
constexpr int16_t SUBSTATE = static_cast<int16_t>(0xC540);
constexpr int16_t DECIDED = static_cast<int16_t>(0xC544);
constexpr int16_t CHOICE = static_cast<int16_t>(0xC545);

// The first call of a sub-state (BSET #7 of its word at A6 found the bit clear).
bool first_call()
{
    bset(imm(7), ind(6));
    return !bcc(NE);
}

// A sub-state's first call: JMP to the message of the sub-state, whose RTS ends the call; the
// later calls go on at `later`.
#define FIRST_CALL_SHOWS_MESSAGE(later)                                                         \
    do {                                                                                        \
        if (first_call()) {                                                                     \
            jmp(absl(SHOW_SUBSTATE_MESSAGE));                                                   \
            KORV_HAND_BACK_STACK_DROP();                                                        \
            KIT_TAIL(SHOW_SUBSTATE_MESSAGE);                                                    \
        }                                                                                       \
        at(later);                                                                              \
    } while (0)

// The decided bit taken (BCLR); false: nothing to do this frame.
bool decided()
{
    bclr(imm(7), absw(DECIDED));
    return !bcc(EQ);
}
} // namespace

// $0FB242: once a frame in state 4: the set-up on the first call; else the objects, a device
// event, the forced wait for the device, the sub-state's routine and the frame's wait.
void sysprog_state_main()
{
    KORV_TAKE_STACK_DROP();
    lea(absw(static_cast<int16_t>(0xC600)), 5);
    bset(imm(7), absw(static_cast<int16_t>(0xC402)));
    if (bcc_w(EQ)) {
        KORV_HAND_BACK_STACK_DROP();
        KIT_TAIL(0x0FB2EE);
    }
    KIT_CALL(0x0FB250, bsr_w, 0x0FA6D2);
    lea(absw(SUBSTATE), 6);
    cmpi_w(1, absw(static_cast<int16_t>(0xFF10)));
    if (!bcc(NE)) {
        KIT_CALL(0x0FB260, bsr_w, 0x0FAC88);
        move_w(imm(72), absw(SUBSTATE));
        move_b(imm(1), absl(0xFF0051));
        KIT_CALL(0x0FB272, bsr_w, 0x0FA234);
    }
    at(0x0FB276);
    move_w(ind(6), dn(0));
    andi_w(0x007C, dn(0));
    tst_b(absw(static_cast<int16_t>(0xC542)));
    if (!bcc(NE)) {
        tst_w(absw(static_cast<int16_t>(0xFF18)));
        if (!bcc(NE)) {
            moveq(20, 0);
            move_w(dn(0), ind(6));
        }
    }
    at(0x0FB28C);
    KIT_CALL_COMPUTED(0x0FB28C, jsr(EA_PCINDEX), SUBSTATE_TABLE + d_w(0));
    jmp(absl(0x0FA73C));
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(0x0FA73C);
}

// $0FB2EE: the screen built with interrupts masked; with sub-state 0 also the link area
// cleared, the link started and the first sub-state chosen (16, or 4 while the device is not
// ready).
void sysprog_main_setup()
{
    ori_sr(0x0700);
    move_b(imm(1), absw(static_cast<int16_t>(0xC41C)));
    KIT_CALL(0x0FB2F8, bsr_w, 0x0FA2F0);
    // Seam: the glyph upload of the menu engine.
    KIT_CALL(0x0FB2FC, jsr(EA_ABSL), 0x0FC4D8);
    KIT_CALL(0x0FB302, bsr_w, 0x0FA604);
    KIT_CALL(0x0FB306, bsr_w, 0x0FAA68);
    KIT_CALL(0x0FB30A, bsr_w, 0x0FA822);
    KIT_CALL(0x0FB30E, bsr_w, 0x0FAC24);
    move_l(imm(0x43A00000), absl(0xC00004));
    lea(pcdisp(0x0F8344), 0);
    KIT_CALL(0x0FB320, bsr_w, 0x0FA3A6);
    lea(pcdisp(0x0FBD92), 6);
    KIT_CALL(0x0FB328, bsr_w, 0x0FA316);
    move_w(imm(0x2607), absw(static_cast<int16_t>(0xCD3E)));
    move_w(imm(4), absw(static_cast<int16_t>(0xB000)));
    andi_sr(0xF8FF);
    KIT_CALL(0x0FB33C, bsr_w, 0x0FA73C);
    KIT_CALL(0x0FB340, bsr_w, 0x0FA2E6);
    clr_b(absw(static_cast<int16_t>(0xC41C)));
    tst_w(absw(SUBSTATE));
    if (bcc(NE)) {
        at(0x0FB37E);
        KIT_RTS();
    }
    KIT_CALL(0x0FB34E, bsr_w, 0x0FAA52);
    KIT_CALL(0x0FB352, bsr_w, 0x0FA9C6);
    KIT_CALL(0x0FB356, bsr_w, 0x0FA73C);
    cmpi_b(0x31, absw(0x01C5));
    if (!bcc(NE))
        move_w(imm(2), absw(static_cast<int16_t>(0xC586)));
    at(0x0FB368);
    move_w(imm(16), absw(SUBSTATE));
    tst_w(absw(static_cast<int16_t>(0xFF18)));
    if (!bcc(NE)) {
        move_w(imm(4), absw(SUBSTATE));
        scc(T, absw(static_cast<int16_t>(0xC542)));
    }
    at(0x0FB37E);
    KIT_RTS();
}

// The sub-state table at $0FB296.
void sysprog_substate_entry_0() { bra_w_entry<0x0FB2EE>(); }  // $0FB296
void sysprog_substate_entry_4() { bra_w_entry<0x0FB4E6>(); }  // $0FB29A
void sysprog_substate_entry_8() { bra_w_entry<0x0FB512>(); }  // $0FB29E
void sysprog_substate_entry_12() { bra_w_entry<0x0FB542>(); } // $0FB2A2
void sysprog_substate_entry_16() { bra_w_entry<0x0FB5F2>(); } // $0FB2A6
void sysprog_substate_entry_20() { bra_w_entry<0x0FB632>(); } // $0FB2AA
void sysprog_substate_entry_24() { bra_w_entry<0x0FB662>(); } // $0FB2AE
void sysprog_substate_entry_28() { bra_w_entry<0x0FB664>(); } // $0FB2B2
void sysprog_substate_entry_32() { bra_w_entry<0x0FB698>(); } // $0FB2B6
void sysprog_substate_entry_36() { bra_w_entry<0x0FB6CC>(); } // $0FB2BA, $0FB2BE
void sysprog_substate_entry_44() { bra_w_entry<0x0FB6CE>(); } // $0FB2C2
void sysprog_substate_entry_48() { bra_w_entry<0x0FB6FC>(); } // $0FB2C6
void sysprog_substate_entry_52() { bra_w_entry<0x0FB6FE>(); } // $0FB2CA
void sysprog_substate_entry_56() { bra_w_entry<0x0FB756>(); } // $0FB2CE
void sysprog_substate_entry_60() { bra_w_entry<0x0FB798>(); } // $0FB2D2
void sysprog_substate_entry_64() { bra_w_entry<0x0FB850>(); } // $0FB2D6
void sysprog_substate_entry_68() { bra_w_entry<0x0FB380>(); } // $0FB2DA
void sysprog_substate_entry_72() { bra_w_entry<0x0FB490>(); } // $0FB2DE, $0FB2E6
void sysprog_substate_entry_76() { bra_w_entry<0x0FB4A4>(); } // $0FB2E2
void sysprog_substate_entry_84() { bra_w_entry<0x0FB42C>(); } // $0FB2EA

// $0FB4E6, sub-state 4: the first menu; first option -> 28, second -> link mode 0 and 20.
void sysprog_sub_menu_start()
{
    KORV_TAKE_STACK_DROP();
    FIRST_CALL_SHOWS_MESSAGE(0x0FB4F2);
    if (decided()) {
        move_w(imm(28), absw(SUBSTATE));
        tst_b(absw(CHOICE));
        if (!bcc(EQ)) {
            clr_b(absl(0xFF0051));
            move_w(imm(20), ind(6));
        }
    }
    at(0x0FB510);
    KORV_HAND_BACK_STACK_DROP();
    KIT_RTS();
}

// $0FB512, sub-state 8: link mode 2 or 3, then 20.
void sysprog_sub_menu_mode()
{
    KORV_TAKE_STACK_DROP();
    FIRST_CALL_SHOWS_MESSAGE(0x0FB51E);
    if (decided()) {
        move_w(imm(20), ind(6));
        move_b(imm(2), absl(0xFF0051));
        tst_b(absw(CHOICE));
        if (!bcc(EQ))
            move_b(imm(3), absl(0xFF0051));
    }
    at(0x0FB540);
    KORV_HAND_BACK_STACK_DROP();
    KIT_RTS();
}

// $0FB632, sub-state 20: waits for the device's ready word, then the link mode's sub-state.
void sysprog_sub_wait_ready()
{
    KORV_TAKE_STACK_DROP();
    if (first_call()) {
        KIT_CALL(0x0FB638, bsr_w, 0x0FAC88);
        bra_w();
        KORV_HAND_BACK_STACK_DROP();
        KIT_TAIL(SHOW_SUBSTATE_MESSAGE);
    }
    at(0x0FB640);
    tst_w(absw(static_cast<int16_t>(0xFF18)));
    if (!bcc(EQ)) {
        moveq(0, 0);
        move_b(absl(0xFF0051), dn(0));
        clr_b(ind(6));
        move_b(pcindex(0x0FB65C, xd_w(0)), absw(static_cast<int16_t>(0xC541)));
        clr_b(absw(static_cast<int16_t>(0xC542)));
    }
    at(0x0FB65A);
    KORV_HAND_BACK_STACK_DROP();
    KIT_RTS();
}

// $0FB664, sub-state 28: first option -> 8; second leaves the system program.
void sysprog_sub_menu_quit()
{
    KORV_TAKE_STACK_DROP();
    FIRST_CALL_SHOWS_MESSAGE(0x0FB670);
    if (decided()) {
        tst_b(absw(CHOICE));
        if (!bcc(EQ)) {
            jmp(absl(0x0FAA10));
            KORV_HAND_BACK_STACK_DROP();
            KIT_TAIL(0x0FAA10);
        }
        at(0x0FB684);
        move_w(imm(8), ind(6));
    }
    at(0x0FB688);
    KORV_HAND_BACK_STACK_DROP();
    KIT_RTS();
}

// $0FB5F2, sub-state 16: the number entry (text cursor, message, keypad, record 0, the bar),
// then the call (68) or sub-state 44.
void sysprog_sub_enter_number()
{
    KORV_TAKE_STACK_DROP();
    if (first_call()) {
        move_w(imm(8), absw(static_cast<int16_t>(0xB040)));
        KIT_CALL(0x0FB5FE, jsr(EA_ABSL), SHOW_SUBSTATE_MESSAGE);
        lea(pcdisp(0x0FBBFE), 6);
        KIT_CALL(0x0FB608, jsr(EA_PCDISP), 0x0FAB66);
        moveq(0, 7);
        KIT_CALL(0x0FB60E, jsr(EA_PCDISP), 0x0FABA4);
        jmp(pcdisp(0x0FAC5C));
        KORV_HAND_BACK_STACK_DROP();
        KIT_TAIL(0x0FAC5C);
    }
    at(0x0FB616);
    if (decided()) {
        KIT_CALL(0x0FB61E, bsr_w, 0x0FAC88);
        move_w(imm(44), ind(6));
        tst_b(absw(CHOICE));
        if (!bcc(NE))
            move_w(imm(68), ind(6));
    }
    at(0x0FB630);
    KORV_HAND_BACK_STACK_DROP();
    KIT_RTS();
}

// $0FB6CE, sub-state 44: one attempt (flag 2), count 1 or 3, then the call.
void sysprog_sub_dial_failed()
{
    KORV_TAKE_STACK_DROP();
    FIRST_CALL_SHOWS_MESSAGE(0x0FB6DA);
    if (decided()) {
        move_b(imm(2), absw(static_cast<int16_t>(0xC501)));
        moveq(1, 0);
        tst_b(absw(CHOICE));
        if (!bcc(EQ))
            moveq(3, 0);
        at(0x0FB6F2);
        move_b(dn(0), absw(static_cast<int16_t>(0xC502)));
        move_w(imm(68), ind(6));
    }
    at(0x0FB6FA);
    KORV_HAND_BACK_STACK_DROP();
    KIT_RTS();
}

// $0FB8DA: the cursor object: its frame table on the first run, the colour cycle, the cursor
// handler of the sub-state, then the mapping of the frame offset.
void sysprog_key_object()
{
    bset(imm(7), ind(0));
    if (!bcc(NE)) {
        move_l(imm(0x0F943A), disp(0, 8));
        clr_w(disp(0, 6));
    }
    at(0x0FB8EC);
    KIT_CALL(0x0FB8EC, jsr(EA_PCDISP), 0x0FBD3A);
    lea(absw(SUBSTATE), 6);
    move_w(ind(6), dn(0));
    andi_w(0x00FC, dn(0));
    KIT_CALL_COMPUTED(0x0FB8FA, jsr(EA_PCINDEX), CURSOR_TABLE + d_w(0));
    movea_l(disp(0, 8), 1);
    move_w(disp(0, 6), dn(0));
    move_l(index(1, 0, xd_w(0)), disp(0, 12));
    KIT_RTS();
}
