// The link service of the system program's V-blank (one exchange a frame: pads, a byte, or the
// closing word), its error counting, and the connection and device-control routines above it.
#include "game/kit/kit.h"
#include "game/sysprog/sysprog_kit.h"
#include "game/sysprog/sysprog_link_routines.h"

using namespace kit;
using sysprog::bra_w_entry;

namespace {
constexpr uint32_t LINK_FLAGS = 0xFF0050;
constexpr uint32_t LINK_MODE = 0xFF0051;
constexpr uint32_t PAD1 = 0xFF0140;
constexpr uint32_t PAD2 = 0xFF0142;
constexpr Ea w(uint16_t a) { return absw(static_cast<int16_t>(a)); }

constexpr uint32_t SERIAL_POLL = 0x0FFF0C;
constexpr uint32_t PUT_WORD = 0x0FF2F0;
constexpr uint32_t STEP = 0x0FF326;
constexpr uint32_t STATUS = 0x0FF306;
constexpr uint32_t GET_WORD = 0x0FF2E4;
constexpr uint32_t GET_LONG = 0x0FF2EA;
constexpr uint32_t LINK_OPEN = 0x0FF25E;
constexpr uint32_t DRIVER = 0x0FD80E;
constexpr uint32_t WAIT_VINT = 0x0FA73C;
constexpr uint32_t EXCHANGES = 0x0FACEC;
constexpr uint32_t RECORD_UPDATE = 0x0FAD56;
constexpr uint32_t SERVICE_RTS = 0x0FAD60;
constexpr uint32_t RETRY = 0x0FAD62;
constexpr uint32_t STOP = 0x0FADEA;
constexpr uint32_t ERROR = 0x0FADF4;
constexpr uint32_t GIVE_UP = 0x0FAE18;
constexpr uint32_t WAIT_CONNECT = 0x0FAE66;
constexpr uint32_t CONNECT_RTS = 0x0FAEAE;

// ORI #1,CCR.
void set_carry()
{
    sr() = static_cast<uint16_t>(sr() | SR_C);
    charge(timing::ALTER_SR, 4);
}

} // namespace

// $0FACA4: without an active link the pads go to the records; else the serial poll and, when
// the main loop armed it, the exchange of the kind in bits 0-2 of the link flags.
void sysprog_vint_link_service()
{
    KORV_TAKE_STACK_DROP();
    move_b(absl(LINK_FLAGS), dn(7));
    if (!bcc(MI)) {
        move_w(absl(PAD1), w(0xC54E));
        move_w(absl(PAD2), w(0xC550));
        KORV_HAND_BACK_STACK_DROP();
        KIT_RTS();
    }
    at(0x0FACBE);
    lea(w(0xC600), 5);
    KIT_CALL(0x0FACC2, jsr(EA_ABSL), SERIAL_POLL);
    btst(imm(6), absl(LINK_FLAGS));
    if (bcc_w(EQ)) {
        // To the RTS of `link_pad_record_update`.
        at(SERVICE_RTS);
        KORV_HAND_BACK_STACK_DROP();
        KIT_RTS();
    }
    bclr(imm(4), absl(LINK_FLAGS));
    move_b(absl(LINK_FLAGS), dn(7));
    andi_w(0x0007, dn(7));
    lsl_w(2, 7);
    jmp(pcindex(EXCHANGES, xd_w(7)));
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL_COMPUTED(EXCHANGES + d_w(7));
}

void link_exchange_entry_pads() { bra_w_entry<0x0FACFC>(); }  // $0FACEC, $0FACF0
void link_exchange_entry_byte() { bra_w_entry<0x0FAD6C>(); }  // $0FACF4
void link_exchange_entry_close() { bra_w_entry<0x0FADC0>(); } // $0FACF8

namespace {
// The protocol round of an exchange (D0 = value to send): put, step, status; false when the
// routine has taken the error or the stop branch (`error_wide`: BCS.W, `stop_wide`: BEQ.W).
#define EXCHANGE_ROUND(site, error_wide, stop_wide)                                             \
    do {                                                                                        \
        KIT_CALL((site), jsr(EA_ABSL), PUT_WORD);                                               \
        KIT_CALL((site) + 6, jsr(EA_ABSL), STEP);                                               \
        KIT_CALL((site) + 12, jsr(EA_ABSL), STATUS);                                            \
        if ((error_wide) ? bcc_w(CS) : bcc(CS)) {                                               \
            KORV_HAND_BACK_STACK_DROP();                                                        \
            KIT_TAIL(ERROR);                                                                    \
        }                                                                                       \
        tst_b(dn(0));                                                                           \
        if ((stop_wide) ? bcc_w(EQ) : bcc(EQ)) {                                                \
            KORV_HAND_BACK_STACK_DROP();                                                        \
            KIT_TAIL(STOP);                                                                     \
        }                                                                                       \
    } while (0)

// A0 := local record, A1 := remote record (exchanged when bit 0 of the link mode is set).
void choose_records()
{
    lea(w(0xC54E), 0);
    lea(w(0xC550), 1);
    btst(imm(0), absl(LINK_MODE));
    if (!bcc(EQ))
        exg(areg(0), areg(1));
}
} // namespace

// $0FACFC: exchange kinds 0 and 1: this console's held pad-1 byte each way; a delivered pair
// updates both pad records.
void link_exchange_pads()
{
    KORV_TAKE_STACK_DROP();
    moveq(0, 0);
    move_b(absl(PAD1), dn(0));
    EXCHANGE_ROUND(0x0FAD04, true, true);
    choose_records();
    at(0x0FAD34);
    KIT_CALL(0x0FAD34, jsr(EA_ABSL), GET_WORD);
    cmpi_w(0xFFFF, dn(0));
    if (bcc(EQ)) {
        KORV_HAND_BACK_STACK_DROP();
        KIT_TAIL(RETRY);
    }
    KIT_CALL(0x0FAD40, bsr_s, RECORD_UPDATE);
    move_b(dn(0), w(0xC552));
    movea_l(an(1), 0);
    KIT_CALL(0x0FAD48, jsr(EA_ABSL), GET_LONG);
    KIT_CALL(0x0FAD4E, bsr_s, RECORD_UPDATE);
    move_b(dn(0), w(0xC553));
    KORV_HAND_BACK_STACK_DROP();
    KIT_RTS();
}

// $0FAD56: A0 = pad record, D0.b = new held byte: held and newly pressed updated, A0 += 2.
void link_pad_record_update()
{
    eor_b(dn(0), ind(0));
    move_b(ind(0), dn(1));
    move_b(dn(0), postinc(0));
    and_b(dn(0), dn(1));
    move_b(dn(1), postinc(0));
    at(SERVICE_RTS);
    KIT_RTS();
}

// $0FAD62: no pair yet: the exchange is marked incomplete (it runs again next V-blank).
void link_exchange_retry()
{
    bset(imm(4), absl(LINK_FLAGS));
    KIT_RTS();
}

// $0FAD6C: exchange kind 2: the byte $FFC554 each way; a delivered pair goes to the held bytes
// of the records and to $FFC552/$FFC553.
void link_exchange_byte()
{
    KORV_TAKE_STACK_DROP();
    moveq(0, 0);
    move_b(w(0xC554), dn(0));
    EXCHANGE_ROUND(0x0FAD72, true, false);
    choose_records();
    at(0x0FADA0);
    KIT_CALL(0x0FADA0, jsr(EA_ABSL), GET_WORD);
    cmpi_w(0xFFFF, dn(0));
    if (bcc(EQ)) {
        KORV_HAND_BACK_STACK_DROP();
        KIT_TAIL(RETRY);
    }
    move_b(dn(0), ind(0));
    move_b(dn(0), w(0xC552));
    KIT_CALL(0x0FADB2, jsr(EA_ABSL), GET_LONG);
    move_b(dn(0), ind(1));
    move_b(dn(0), w(0xC553));
    KORV_HAND_BACK_STACK_DROP();
    KIT_RTS();
}

// $0FADC0: exchange kind 3: the control word $FFFE; a delivered pair is read and dropped.
void link_exchange_close()
{
    KORV_TAKE_STACK_DROP();
    moveq(-2, 0);
    EXCHANGE_ROUND(0x0FADC2, true, false);
    KIT_CALL(0x0FADDC, jsr(EA_ABSL), GET_WORD);
    KIT_CALL(0x0FADE2, jsr(EA_ABSL), GET_LONG);
    KORV_HAND_BACK_STACK_DROP();
    KIT_RTS();
}

// $0FADEA: the link is down: everything but the active bit cleared.
void link_exchange_stop()
{
    andi_b(0x80, absl(LINK_FLAGS));
    KIT_RTS();
}

// $0FADF4: a protocol error: the exchange incomplete; unless one is latched, counted: the first
// three request the link-error state, the fourth gives up.
void link_exchange_error()
{
    KORV_TAKE_STACK_DROP();
    bset(imm(4), absl(LINK_FLAGS));
    bset(imm(0), w(0xC548));
    if (!bcc(NE)) {
        addq_b(1, w(0xC549));
        cmpi_b(4, w(0xC549));
        if (bcc(CC)) {
            KORV_HAND_BACK_STACK_DROP();
            KIT_TAIL(GIVE_UP);
        }
        move_w(imm(8), w(0xC400));
    }
    at(0x0FAE16);
    KORV_HAND_BACK_STACK_DROP();
    KIT_RTS();
}

// $0FAE18: the latch set, state 4 requested with sub-state 12.
void link_give_up()
{
    bset(imm(0), w(0xC548));
    move_w(imm(4), w(0xC400));
    KIT_CALL(0x0FAE24, bsr_w, 0x0FB4C0);
    KIT_RTS();
}

// $0FAE2A: polls the link flags (no V-blank wait) until the link is inactive, an error is
// latched (the latch taken) or the exchange kind fell back to 0; then reconnects.
void link_wait_and_reconnect()
{
    KORV_TAKE_STACK_DROP();
    for (;;) {
        at(0x0FAE2A);
        move_b(absl(LINK_FLAGS), dn(0));
        if (bcc(PL))
            break;
        bclr(imm(0), w(0xC548));
        if (bcc(NE))
            break;
        andi_w(0x000F, dn(0));
        if (bcc(EQ)) {
            KORV_HAND_BACK_STACK_DROP();
            KIT_TAIL(0x0FAE42);
        }
        bra();
    }
    // Both exits branch to the RTS of `link_wait_connect`'s success path.
    at(CONNECT_RTS);
    KORV_HAND_BACK_STACK_DROP();
    KIT_RTS();
}

// $0FAE42: reconnect with the role in bit 0 of the link mode, at most 10,801 frames.
void link_reconnect_long()
{
    KORV_TAKE_STACK_DROP();
    move_b(absl(LINK_MODE), dn(0));
    andi_w(0x0001, dn(0));
    move_w(imm(10800), dn(7));
    bra_w();
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(WAIT_CONNECT);
}

// $0FAE54: the same, at most 1,801 frames.
void link_reconnect_short()
{
    KORV_TAKE_STACK_DROP();
    move_b(absl(LINK_MODE), dn(0));
    andi_w(0x0001, dn(0));
    move_w(imm(1800), dn(7));
    bra_w();
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(WAIT_CONNECT);
}

// $0FAE66: D0 = role, D7.w = frames - 1. The protocol opened, the byte exchange of $7F armed,
// then a frame at a time until one completes (carry clear, the pad exchange from the next
// frame) or D7 runs out (give up, carry set).
void link_wait_connect()
{
    KORV_TAKE_STACK_DROP();
    move_w(dn(7), predec(7));
    lea(w(0xC600), 5);
    KIT_CALL(0x0FAE6C, jsr(EA_ABSL), LINK_OPEN);
    move_b(imm(0xC2), absl(LINK_FLAGS));
    move_b(imm(0x7F), w(0xC554));
    move_w(postinc(7), dn(7));
    bool connected = false;
    do {
        at(0x0FAE82);
        KIT_CALL(0x0FAE82, bsr_w, WAIT_VINT);
        bclr(imm(4), absl(LINK_FLAGS));
        if (bcc(EQ)) {
            connected = true;
            break;
        }
    } while (dbf(7));
    if (!connected) {
        KIT_CALL(0x0FAE94, bsr_s, GIVE_UP);
        set_carry();
        KORV_HAND_BACK_STACK_DROP();
        KIT_RTS();
    }
    at(0x0FAE9C);
    andi_b(0xFC, absl(LINK_FLAGS));
    bset(imm(5), absl(LINK_FLAGS));
    moveq(0, 0);
    at(CONNECT_RTS);
    KORV_HAND_BACK_STACK_DROP();
    KIT_RTS();
}

// $0FAEB0: with the link active, the closing exchange ($E3).
void link_request_close()
{
    tst_b(absl(LINK_FLAGS));
    if (!bcc(PL))
        move_b(imm(0xE3), absl(LINK_FLAGS));
    at(0x0FAEC0);
    KIT_RTS();
}

// $0FAEC2: D0 = -1 while the last V-blank's exchange is incomplete; else 0, the completed
// exchange taken (armed bit cleared). Carry clear.
void link_frame_check()
{
    tst_b(absl(LINK_FLAGS));
    if (!bcc(MI)) {
        moveq(0, 0);
        KIT_RTS();
    }
    at(0x0FAECE);
    btst(imm(4), absl(LINK_FLAGS));
    if (!bcc(EQ)) {
        moveq(-1, 0);
        KIT_RTS();
    }
    at(0x0FAEDC);
    bclr(imm(6), absl(LINK_FLAGS));
    moveq(0, 0);
    // The forms end at $0FAEE8; nothing is known up to $0FAF2E.
    KIT_RTS();
}

// $0FAF2E: driver function D0, then a tight poll of its outcome: failed (carry set) or
// connected with $FFFF14 set (D0 = 0, carry clear). No time-out.
void sysprog_link_await_result()
{
    KIT_CALL(0x0FAF2E, jsr(EA_ABSL), DRIVER);
    for (;;) {
        at(0x0FAF34);
        tst_w(w(0xFF0E));
        if (bcc(MI)) {
            at(0x0FAF4C);
            set_carry();
            KIT_RTS();
        }
        cmpi_w(1, w(0xFF0E));
        if (bcc(NE))
            continue;
        tst_w(w(0xFF14));
        if (bcc(EQ))
            continue;
        moveq(0, 0);
        // The forms end at $0FAF52; nothing is known up to $0FAF7C.
        KIT_RTS();
    }
}

// $0FAF7C: driver function 7, mode 1, then function 5 with D1 = 2.
void link_device_line_setup()
{
    KORV_TAKE_STACK_DROP();
    moveq(7, 0);
    KIT_CALL(0x0FAF7E, jsr(EA_ABSL), DRIVER);
    move_b(imm(1), w(0xC546));
    moveq(5, 0);
    moveq(2, 1);
    jmp(absl(DRIVER));
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(DRIVER);
}

// $0FAF94: D0 = pad word: mode 2 while bit 12 (B held) is set, else 1; a change goes to driver
// function 5 with D1 = mode + 1.
void link_device_mode_by_pad()
{
    KORV_TAKE_STACK_DROP();
    lea(w(0xC546), 1);
    moveq(1, 1);
    btst(imm(12), dn(0));
    if (!bcc(EQ))
        moveq(2, 1);
    at(0x0FAFA2);
    cmp_b(ind(1), 1);
    if (!bcc(EQ)) {
        move_b(dn(1), ind(1));
        addq_l(1, dn(1));
        moveq(5, 0);
        jmp(absl(DRIVER));
        KORV_HAND_BACK_STACK_DROP();
        KIT_TAIL(DRIVER);
    }
    at(0x0FAFB2);
    KORV_HAND_BACK_STACK_DROP();
    KIT_RTS();
}
