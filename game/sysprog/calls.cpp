// State 4's sub-states of a call: dialling, answering, originating, the link start, the link
// failure screen, the identification, the choice of direction and slot, and the open line.
#include "game/kit/kit.h"
#include "game/sysprog/sysprog_kit.h"
#include "game/sysprog/sysprog_link_routines.h"

using namespace kit;

namespace {
constexpr uint32_t LINK_FLAGS = 0xFF0050;
constexpr uint32_t LINK_MODE = 0xFF0051;
constexpr Ea w(uint16_t a) { return absw(static_cast<int16_t>(a)); }
constexpr uint16_t SUBSTATE = 0xC540;
constexpr uint32_t DRIVER = 0x0FD80E;
constexpr uint32_t WAIT_VINT = 0x0FA73C;
constexpr uint32_t SHOW_MESSAGE_24 = 0x0FAA04;
constexpr uint32_t SHOW_SUBSTATE_MESSAGE = 0x0FAA88;
constexpr uint32_t DRAW_MESSAGE = 0x0FAA9E;
constexpr uint32_t EXIT = 0x0FAA10;
constexpr uint32_t START_LINK = 0x0FB3F0;
constexpr uint32_t SET_SUB_LINK_FAILED = 0x0FB4C0;
constexpr uint32_t RESTART_MAIN = 0x0FB4DA;
constexpr uint32_t AWAIT_RESULT = 0x0FAF2E;
constexpr uint32_t REQUEST_CLOSE = 0x0FAEB0;
constexpr uint32_t RECONNECT_LONG = 0x0FAE42;
constexpr uint32_t LINE_SETUP = 0x0FAF7C;
constexpr uint32_t MODE_BY_PAD = 0x0FAF94;
constexpr uint32_t MONITOR = 0x0FB886;
constexpr uint32_t IDENTIFY_OK = 0x0FB442;
constexpr uint32_t IDENTIFY_FAILED = 0x0FB462;
constexpr uint32_t EXCHANGE = 0x0FBFB4;
constexpr uint32_t DRAW_FOOTER = 0x0FB83A;
constexpr uint32_t DIRECT_TRANSFER = 0x0FB8B4;
constexpr uint32_t CHOOSE_SLOT = 0x0FC068;
constexpr uint32_t CHECK_SIGNATURE = 0x0FC174;

// The first call of a sub-state (BSET #7 of the sub-state word found the bit clear).
bool first_call()
{
    bset(imm(7), w(SUBSTATE));
    return !bcc(NE);
}

// The same through A6, which the caller points at the sub-state word.
bool first_call_a6()
{
    bset(imm(7), ind(6));
    return !bcc(NE);
}

// BCLR #7 of the decided byte: true when a decision was made.
bool decided()
{
    bclr(imm(7), w(0xC544));
    return !bcc(EQ);
}

void set_substate(uint16_t n) { move_w(imm(n), w(SUBSTATE)); }

// D7 + 1 frames.
#define WAIT_FRAMES(site, count)                                                                \
    do {                                                                                        \
        moveq((count), 7);                                                                      \
        do {                                                                                    \
            KIT_CALL((site), jsr(EA_ABSL), WAIT_VINT);                                          \
        } while (dbf(7));                                                                       \
    } while (0)

#define TAIL_TO(target)                                                                         \
    do {                                                                                        \
        KORV_HAND_BACK_STACK_DROP();                                                            \
        KIT_TAIL(target);                                                                       \
    } while (0)

#define RETURN()                                                                                \
    do {                                                                                        \
        KORV_HAND_BACK_STACK_DROP();                                                            \
        KIT_RTS();                                                                              \
    } while (0)

// Sound D7 with D7 kept.
#define SOUND(site, id) SYSPROG_SOUND((site), (id))

// The same with the request called PC-relative.
#define SOUND_PC(site, id)                                                                      \
    do {                                                                                        \
        move_w(dn(7), predec(7));                                                               \
        move_b(imm(id), dn(7));                                                                 \
        KIT_CALL((site), jsr(EA_PCDISP), 0x0FA5BC);                                             \
        move_w(postinc(7), dn(7));                                                              \
    } while (0)
} // namespace

// $0FB380, sub-state 68: message 24, the dial, then a frame at a time until the driver reports
// connected (the link start) or failed: late -> device reset and the number entry; early ->
// sub-state 44, or a redial after 60 frames while attempts are left.
void sysprog_sub_dial()
{
    KORV_TAKE_STACK_DROP();
    KIT_CALL(0x0FB380, bsr_w, SHOW_MESSAGE_24);
    for (;;) {
        at(0x0FB384);
        moveq(3, 0);
        lea(w(0xC500), 0);
        KIT_CALL(0x0FB38A, jsr(EA_ABSL), DRIVER);
        moveq(0, 7);
        for (;;) {
            at(0x0FB392);
            KIT_CALL(0x0FB392, jsr(EA_ABSL), WAIT_VINT);
            addq_w(1, dn(7));
            move_w(w(0xFF0E), dn(0));
            cmpi_w(1, dn(0));
            if (bcc(EQ)) {
                at(0x0FB3EE);
                moveq(0, 0);
                TAIL_TO(START_LINK);
            }
            addq_w(1, dn(0));
            if (!bcc(NE))
                break;
        }
        cmpi_w(2880, dn(7));
        if (!bcc(LS)) {
            moveq(0, 0);
            KIT_CALL(0x0FB3B0, jsr(EA_ABSL), DRIVER);
            set_substate(16);
            RETURN();
        }
        at(0x0FB3BE);
        cmpi_b(1, w(0xC501));
        if (bcc(NE))
            break;
        moveq(0, 0);
        KIT_CALL(0x0FB3C8, jsr(EA_ABSL), DRIVER);
        move_w(imm(1), w(0xFF1C));
        WAIT_FRAMES(0x0FB3D6, 59);
        subq_b(1, w(0xC502));
        if (!bcc(NE))
            break;
    }
    at(0x0FB3E6);
    set_substate(44);
    RETURN();
}

// $0FB3F0: D0 = role: no errors yet, the H-blank interrupt on for the driver, the link opened
// and its first exchange awaited (1,801 frames); then 8 frames and the identification.
void sysprog_start_link()
{
    KORV_TAKE_STACK_DROP();
    clr_b(w(0xC549));
    move_w(imm(1), w(0xFF1C));
    move_l(imm(0x0FAC90), w(0xFF08));
    move_l(imm(0x80148A3F), absl(0xC00004));
    move_w(imm(1800), dn(7));
    KIT_CALL(0x0FB410, jsr(EA_ABSL), 0x0FAE66);
    if (bcc_w(CS))
        TAIL_TO(SET_SUB_LINK_FAILED);
    move_b(imm(0xFF), w(0xC542));
    WAIT_FRAMES(0x0FB422, 7);
    TAIL_TO(0x0FB42C);
}

// $0FB42C, sub-state 84: the identification blocks exchanged (mode 0), resumed after a link
// error at `sysprog_resume_identify`.
void sysprog_sub_identify()
{
    KORV_TAKE_STACK_DROP();
    move_l(imm(0x0FB47C), w(0xC54A));
    clr_b(w(0xC557));
    KIT_CALL(0x0FB438, jsr(EA_ABSL), 0x0FB00C);
    tst_w(dn(0));
    if (bcc(NE))
        TAIL_TO(IDENTIFY_FAILED);
    TAIL_TO(IDENTIFY_OK);
}

// $0FB442: the peer accepted: link mode bit 2, the direction choice (52), no errors, and the
// closing exchange.
void sysprog_identify_ok()
{
    KORV_TAKE_STACK_DROP();
    bclr(imm(1), absl(LINK_MODE));
    bset(imm(2), absl(LINK_MODE));
    set_substate(52);
    clr_b(w(0xC549));
    jmp(absl(REQUEST_CLOSE));
    TAIL_TO(REQUEST_CLOSE);
}

// $0FB462: refused: sub-state 64 on a "0" cartridge with a kind-0 peer, else the way out.
void sysprog_identify_failed()
{
    KORV_TAKE_STACK_DROP();
    cmpi_b(0x30, absw(0x01C5));
    if (bcc_w(NE))
        TAIL_TO(EXIT);
    tst_b(w(0xC547));
    if (bcc_w(NE))
        TAIL_TO(EXIT);
    set_substate(64);
    RETURN();
}

// $0FB47C: after the link-error screen: reconnect, then state 4 again with sub-state 84.
void sysprog_resume_identify()
{
    KORV_TAKE_STACK_DROP();
    KIT_CALL(0x0FB47C, bsr_w, RECONNECT_LONG);
    if (!bcc(CS)) {
        move_w(imm(4), w(0xC400));
        set_substate(84);
    }
    at(0x0FB48E);
    RETURN();
}

// $0FB490, sub-states 72 and 80: message 24, driver operation 1; the link start as the
// answering side, or sub-state 12.
void sysprog_sub_answer()
{
    KORV_TAKE_STACK_DROP();
    KIT_CALL(0x0FB490, bsr_w, SHOW_MESSAGE_24);
    moveq(1, 0);
    KIT_CALL(0x0FB496, jsr(EA_ABSL), AWAIT_RESULT);
    if (bcc(CS))
        TAIL_TO(SET_SUB_LINK_FAILED);
    moveq(1, 0);
    bra_w();
    TAIL_TO(START_LINK);
}

// $0FB4A4, sub-state 76: message 24, driver operation 2; the link start as the calling side;
// failed: state 4 anew, or sub-state 12 with link mode bit 1.
void sysprog_sub_originate()
{
    KORV_TAKE_STACK_DROP();
    KIT_CALL(0x0FB4A4, bsr_w, SHOW_MESSAGE_24);
    moveq(2, 0);
    KIT_CALL(0x0FB4AA, bsr_w, AWAIT_RESULT);
    if (!bcc(CS)) {
        moveq(0, 0);
        bra_w();
        TAIL_TO(START_LINK);
    }
    at(0x0FB4B6);
    btst(imm(1), absl(LINK_MODE));
    if (bcc(EQ))
        TAIL_TO(RESTART_MAIN);
    TAIL_TO(SET_SUB_LINK_FAILED);
}

// $0FB4C0: sub-state 12.
void sysprog_set_sub_link_failed()
{
    set_substate(12);
    // The forms end at $0FB4C8; nothing is known up to $0FB4DA.
    KIT_RTS();
}

// $0FB4DA: state 4 from its full set-up, sub-state 0.
void sysprog_restart_main()
{
    move_w(imm(4), w(0xC400));
    clr_w(w(SUBSTATE));
    KIT_RTS();
}

// $0FB542, sub-state 12: the link-failure screen (leave at once on a cartridge not of kind
// "0"); after errors the link reopened unstarted; then the device mode. A decision: leave, a
// new state 4, the mode menu, or the same side connecting again.
void sysprog_sub_link_failed()
{
    KORV_TAKE_STACK_DROP();
    if (first_call()) {
        cmpi_b(0x30, absw(0x01C5));
        if (bcc_w(NE))
            TAIL_TO(EXIT);
        move_b(imm(0xFF), w(0xC542));
        KIT_CALL(0x0FB55A, jsr(EA_ABSL), SHOW_SUBSTATE_MESSAGE);
        moveq(32, 7);
        KIT_CALL(0x0FB562, jsr(EA_ABSL), DRAW_MESSAGE);
        tst_b(w(0xC549));
        if (!bcc(EQ)) {
            moveq(59, 7);
            do {
                at(0x0FB570);
                KIT_CALL(0x0FB570, jsr(EA_ABSL), WAIT_VINT);
            } while (dbf(7));
            move_w(imm(1), w(0xFF1C));
            move_b(imm(0x80), absl(LINK_FLAGS));
            lea(w(0xC600), 5);
            moveq(-1, 0);
            KIT_CALL(0x0FB58E, jsr(EA_ABSL), 0x0FF25E);
        }
        at(0x0FB594);
        clr_b(w(0xC546));
        moveq(5, 0);
        moveq(1, 1);
        jmp(absl(DRIVER));
        TAIL_TO(DRIVER);
    }
    at(0x0FB5A2);
    if (!decided()) {
        at(0x0FB5F0);
        RETURN();
    }
    bclr(imm(0), w(0xC548));
    tst_b(w(0xC545));
    if (bcc_w(NE))
        TAIL_TO(EXIT);
    tst_b(w(0xC547));
    if (!bcc(EQ)) {
        clr_w(w(SUBSTATE));
        move_w(imm(4), w(0xC400));
        RETURN();
    }
    at(0x0FB5CA);
    set_substate(8);
    btst(imm(1), absl(LINK_MODE));
    if (bcc(NE)) {
        at(0x0FB5F0);
        RETURN();
    }
    clr_b(w(0xC542));
    moveq(76, 0);
    btst(imm(0), absl(LINK_MODE));
    if (!bcc(EQ))
        moveq(80, 0);
    at(0x0FB5EC);
    move_w(dn(0), w(SUBSTATE));
    RETURN();
}

namespace {
// $0FB878, the resume's tail in the bytes after sub-state 64's branch: state 4 requested with
// sub-state 32; the RTS after it ends the resume.
void request_line_open_again()
{
    at(0x0FB878);
    move_w(imm(4), w(0xC400));
    set_substate(32);
}
} // namespace

// $0FB68A: after the link-error screen: reconnect, then state 4 again with sub-state 32. The
// writes and their RTS would run 6 bytes into sub-state 32's entry in place; they sit at $0FB878
// and the resume ends 2 bytes short of $0FB698.
void sysprog_resume_line_open()
{
    KORV_TAKE_STACK_DROP();
    KIT_CALL(0x0FB68A, bsr_w, RECONNECT_LONG);
    if (!bcc(CS)) {
        bra_w();
        request_line_open_again();
        RETURN();
    }
    at(0x0FB694);
    RETURN();
}

namespace {
// Sub-state 32's wait (no V-blank wait) until the exchange kind fell to 0 or an error is
// latched, which sub-state 64 joins, then the jump to the device's line set-up.
void await_line_closed()
{
    for (;;) {
        at(0x0FB6B6);
        moveq(3, 0);
        and_b(absl(LINK_FLAGS), dn(0));
        if (bcc(EQ))
            break;
        tst_b(w(0xC548));
        if (!bcc(EQ))
            break;
    }
    at(0x0FB6C6);
    jmp(absl(LINE_SETUP));
}
} // namespace

// $0FB698, sub-state 32: the closing exchange, message 32 over the screen, the wait for the link
// to go down, the device's line set-up; later calls the monitor.
void sysprog_sub_line_open()
{
    KORV_TAKE_STACK_DROP();
    bset(imm(7), ind(6));
    if (bcc_w(NE))
        TAIL_TO(MONITOR);
    clr_b(w(0xC545));
    KIT_CALL(0x0FB6A4, jsr(EA_ABSL), REQUEST_CLOSE);
    moveq(0, 7);
    move_b(w(0xC541), dn(7));
    KIT_CALL(0x0FB6B0, jsr(EA_ABSL), DRAW_MESSAGE);
    await_line_closed();
    TAIL_TO(LINE_SETUP);
}

// $0FB6FE, sub-state 52: the direction; a cartridge not of kind "0" goes straight to the
// exchange, a peer of kind 1 or more chooses for this console (56). The forms reach $0FB754,
// two bytes short of sub-state 56's entry.
void sysprog_sub_choose_direction()
{
    KORV_TAKE_STACK_DROP();
    if (first_call_a6()) {
        move_b(absw(0x01C5), dn(0));
        subi_b(0x30, dn(0));
        if (bcc_w(NE))
            TAIL_TO(DIRECT_TRANSFER);
        KIT_CALL(0x0FB710, jsr(EA_ABSL), SHOW_SUBSTATE_MESSAGE);
        move_b(w(0xC547), dn(0));
        if (!bcc(EQ)) {
            move_w(imm(56), ind(6));
            clr_b(w(0xC580));
            cmpi_b(1, dn(0));
            if (!bcc(NE))
                move_b(imm(1), w(0xC580));
        }
        at(0x0FB730);
        RETURN();
    }
    at(0x0FB732);
    if (decided()) {
        move_w(imm(60), ind(6));
        clr_b(w(0xC580));
        tst_b(w(0xC545));
        if (!bcc(EQ)) {
            move_b(imm(1), w(0xC580));
            move_w(imm(56), ind(6));
        }
    }
    at(0x0FB752);
    RETURN();
}

// $0FB756, sub-state 56: the slot that receives (or, with a peer of kind 2 or more, sends),
// chosen inside the call; then 60, and the exchange unless the peer is of kind 1.
void sysprog_sub_receive_slot()
{
    KORV_TAKE_STACK_DROP();
    if (first_call_a6()) {
        KIT_CALL(0x0FB75C, jsr(EA_PCDISP), SHOW_SUBSTATE_MESSAGE);
        KIT_CALL(0x0FB760, bsr_w, DRAW_FOOTER);
    }
    at(0x0FB764);
    andi_sr(0xF8FF);
    KIT_CALL(0x0FB768, jsr(EA_PCDISP), CHOOSE_SLOT);
    SOUND(0x0FB772, 0xAB);
    move_l(an(0), w(0xC588));
    move_b(w(0xC545), w(0xC582));
    move_w(imm(60), ind(6));
    cmpi_b(1, w(0xC547));
    if (bcc(EQ)) {
        at(0x0FB796);
        RETURN();
    }
    jmp(absl(EXCHANGE));
    TAIL_TO(EXCHANGE);
}

// $0FB798, sub-state 60: the slot whose game is sent (one with a valid signature; none at all
// -> 52), or with a kind-1 peer the value of the value chooser; then the exchange.
void sysprog_sub_send_slot()
{
    KORV_TAKE_STACK_DROP();
    if (first_call_a6()) {
        KIT_CALL(0x0FB79E, jsr(EA_PCDISP), SHOW_SUBSTATE_MESSAGE);
        cmpi_b(1, w(0xC547));
        if (bcc_w(NE)) {
            at(0x0FB838);
            RETURN();
        }
        moveq(88, 7);
        KIT_CALL(0x0FB7AE, jsr(EA_PCDISP), DRAW_MESSAGE);
        bra_w();
        TAIL_TO(DRAW_FOOTER);
    }
    at(0x0FB7B6);
    cmpi_b(1, w(0xC547));
    if (!bcc(NE)) {
        if (!decided()) {
            at(0x0FB838);
            RETURN();
        }
        move_b(w(0xC545), w(0xC583));
        jmp(pcdisp(EXCHANGE));
        TAIL_TO(EXCHANGE);
    }
    at(0x0FB7D0);
    andi_sr(0xF8FF);
    for (;;) {
        at(0x0FB7D4);
        KIT_CALL(0x0FB7D4, jsr(EA_PCDISP), CHOOSE_SLOT);
        lea(disp(0, 0x5400), 2);
        KIT_CALL(0x0FB7DC, jsr(EA_PCDISP), CHECK_SIGNATURE);
        tst_l(dn(0));
        if (!bcc(MI)) {
            move_l(an(0), w(0xC588));
            move_b(w(0xC545), w(0xC583));
            SOUND_PC(0x0FB7F4, 0xAB);
            jmp(pcdisp(EXCHANGE));
            TAIL_TO(EXCHANGE);
        }
        at(0x0FB7FE);
        SOUND_PC(0x0FB804, 0xAE);
        bool any = false;
        for (uint32_t at_signature : {0x205403u, 0x20A903u, 0x20FE03u}) {
            lea(absl(at_signature), 2);
            KIT_CALL(at_signature == 0x205403u ? 0x0FB810 : at_signature == 0x20A903u ? 0x0FB81E : 0x0FB82C,
                     jsr(EA_PCDISP), CHECK_SIGNATURE);
            tst_l(dn(0));
            if (bcc(PL)) {
                any = true;
                break;
            }
        }
        if (!any)
            break;
    }
    move_w(imm(52), ind(6));
    RETURN();
}

// $0FB83A: the footer text at $0FB848 in large characters at $FF8708.
void sysprog_draw_footer()
{
    KORV_TAKE_STACK_DROP();
    lea(pcdisp(0x0FB848), 6);
    lea(absl(0xFF8708), 5);
    bra_w();
    TAIL_TO(0x0FAB30);
}

// $0FB850, sub-state 64: the refused identification: the error latch set, the closing
// exchange, messages 64 and 32, then sub-state 32's wait and the device's line set-up; later
// calls the monitor. Its forms reach $0FB878; the open line's resume's tail fills the bytes up
// to the monitor's entry.
void sysprog_sub_transfer_failed()
{
    KORV_TAKE_STACK_DROP();
    if (!first_call_a6())
        TAIL_TO(MONITOR);
    bset(imm(0), w(0xC548));
    clr_b(w(0xC545));
    KIT_CALL(0x0FB860, jsr(EA_ABSL), REQUEST_CLOSE);
    KIT_CALL(0x0FB866, jsr(EA_ABSL), SHOW_SUBSTATE_MESSAGE);
    moveq(32, 7);
    KIT_CALL(0x0FB86E, jsr(EA_ABSL), DRAW_MESSAGE);
    bra_w();
    await_line_closed();
    TAIL_TO(LINE_SETUP);
}

// $0FB886: once a frame on the open line: the device no longer ready marks the way out for the
// frame it is ready again; Start or the mark leave; else the B button sets the device mode.
// The forms reach $0FB8B0, four bytes short of the direct transfer's entry.
void sysprog_line_open_monitor()
{
    KORV_TAKE_STACK_DROP();
    tst_w(w(0xFF18));
    if (!bcc(NE)) {
        move_b(imm(0xFF), w(0xC545));
        RETURN();
    }
    at(0x0FB894);
    tst_b(w(0xC545));
    if (bcc_w(NE))
        TAIL_TO(EXIT);
    move_w(absl(0xFF0140), dn(0));
    btst(imm(7), dn(0));
    if (bcc_w(NE))
        TAIL_TO(EXIT);
    jmp(absl(MODE_BY_PAD));
    TAIL_TO(MODE_BY_PAD);
}

// $0FB8B4: D0.b = kind digit - "0" (not 0): "1" sends, above "1" receives into the slot of its
// identification word's low byte; then the exchange. The forms reach $0FB8D6, four bytes short
// of the cursor object's entry.
void sysprog_direct_transfer()
{
    KORV_TAKE_STACK_DROP();
    KIT_CALL(0x0FB8B4, bsr_w, DRAW_FOOTER);
    cmpi_b(1, dn(0));
    if (!bcc(NE)) {
        clr_b(w(0xC580));
        bra();
    } else {
        at(0x0FB8C4);
        move_b(imm(1), w(0xC580));
        move_b(w(0xC587), w(0xC582));
    }
    at(0x0FB8D0);
    jmp(absl(EXCHANGE));
    TAIL_TO(EXCHANGE);
}

