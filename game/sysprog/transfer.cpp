// The block transfer over the byte exchange: the sync byte, the five-byte header of modes 1-3,
// one byte each way per completed exchange, and the identification check of mode 0.
#include "game/kit/kit.h"
#include "game/sysprog/sysprog_kit.h"
#include "game/sysprog/sysprog_link_routines.h"
#include "runtime/cpu/bus_access.h"

using namespace kit;
using sysprog::bra_w_entry;

namespace {
constexpr uint32_t LINK_FLAGS = 0xFF0050;
constexpr Ea w(uint16_t a) { return absw(static_cast<int16_t>(a)); }
constexpr uint16_t FLAGS = 0xC556;
constexpr uint16_t MODE = 0xC557;
constexpr uint16_t RECEIVE_INDEX = 0xC558;
constexpr uint16_t SEND_INDEX = 0xC55A;
constexpr uint16_t RESUME = 0xC55C;
constexpr uint16_t RECEIVE_END = 0xC55E;
constexpr uint16_t SEND_END = 0xC560;
constexpr uint16_t PEER_BYTE = 0xC553;
constexpr uint16_t SEND_BYTE = 0xC554;
constexpr uint32_t RECEIVE_TABLE = 0x0FB14E;
constexpr uint32_t SEND_TABLE = 0x0FB1D6;
constexpr uint32_t INIT_FLAGS_TABLE = 0x0FB0CA;
constexpr uint32_t RECEIVE_FAIL = 0x0FB0EE;
constexpr uint32_t SYNC = 0x0FB0F8;
constexpr uint32_t SYNC_RTS = 0x0FB100;
constexpr uint32_t STORE = 0x0FB102;
constexpr uint32_t HEADER = 0x0FB124;

// The receive buffers the callers set up: the request block of mode 3, else a slot image.
constexpr uint32_t REQUEST_BLOCK_SIZE = 4;
constexpr uint32_t SLOT_IMAGE_SIZE = 10880;

uint16_t peek16(uint32_t a)
{
    return static_cast<uint16_t>(m68k_peek8(a) << 8 | m68k_peek8(a + 1));
}
} // namespace

// $0FB00C: the transfer of mode $FFC557, one exchange per frame until both sides are finished
// (flags $C0 or more). Mode 0: D0 = 0 when the peer's identification block is accepted, -1 when
// it is refused; any mode: D0 = -1 when a link error ended it.
void link_block_transfer()
{
    KORV_TAKE_STACK_DROP();
    move_w(imm(240), w(0xC56E));
    move_b(imm(1), w(0xC41C));
    KIT_CALL(0x0FB018, bsr_w, 0x0FB20A);
    move_w(imm(300), w(RECEIVE_INDEX));
    clr_l(w(0xC562));
    move_w(w(RESUME), w(SEND_INDEX));
    KIT_CALL(0x0FB02C, bsr_w, 0x0FB0BC);
    move_b(imm(0x2F), w(SEND_BYTE));
    andi_b(0xFC, absl(LINK_FLAGS));
    ori_b(0x02, absl(LINK_FLAGS));
    clr_b(w(0xC41C));
    for (;;) {
        at(0x0FB04A);
        KIT_CALL(0x0FB04A, bsr_w, 0x0FA73C);
        KIT_CALL(0x0FB04E, bsr_w, 0x0FAEC2);
        if (!bcc(PL)) {
            btst(imm(0), w(0xC548));
            if (bcc(EQ))
                continue;
            KORV_HAND_BACK_STACK_DROP();
            KIT_RTS();
        }
        at(0x0FB05E);
        lea(w(FLAGS), 5);
        KIT_CALL(0x0FB062, bsr_s, 0x0FB0CE);
        KIT_CALL(0x0FB064, bsr_w, 0x0FB184);
        subq_w(1, w(0xC56E));
        if (!bcc(NE))
            clr_b(w(0xC549));
        at(0x0FB072);
        cmpi_b(0xC0, ind(5));
        if (!bcc(CS))
            break;
    }
    andi_b(0xFC, absl(LINK_FLAGS));
    tst_b(w(MODE));
    if (!bcc(NE)) {
        movea_l(w(0xC566), 6);
        move_w(ind(6), dn(0));
        cmp_w(absw(0x01C2), 0);
        if (!bcc(NE)) {
            move_b(disp(6, 3), dn(0));
            subi_b(0x30, dn(0));
            move_b(dn(0), w(0xC547));
            cmpi_b(1, dn(0));
            if (!bcc(NE))
                move_w(disp(6, 6), w(0xC584));
            at(0x0FB0AA);
            moveq(0, 0);
            KORV_HAND_BACK_STACK_DROP();
            KIT_RTS();
        }
        at(0x0FB0AE);
        moveq(-1, 0);
    }
    // The forms end at $0FB0B2; nothing is known up to $0FB0BC.
    at(0x0FB0B0);
    KORV_HAND_BACK_STACK_DROP();
    KIT_RTS();
}

// $0FB0BC: the transfer flags from the image byte of the mode.
void link_transfer_init_flags()
{
    moveq(0, 0);
    move_b(w(MODE), dn(0));
    move_b(pcindex(INIT_FLAGS_TABLE, xd_w(0)), w(FLAGS));
    KIT_RTS();
}

// $0FB0CE: A5 = flags: the peer's byte taken as data, as a header byte, as the sync byte, or
// counted against the 300 exchanges allowed before it.
void link_transfer_receive_step()
{
    KORV_TAKE_STACK_DROP();
    btst(imm(6), ind(5));
    if (bcc(NE)) {
        // To the RTS of `link_transfer_sync`.
        at(SYNC_RTS);
        KORV_HAND_BACK_STACK_DROP();
        KIT_RTS();
    }
    btst(imm(0), ind(5));
    if (bcc(NE)) {
        KORV_HAND_BACK_STACK_DROP();
        KIT_TAIL(STORE);
    }
    btst(imm(2), ind(5));
    if (bcc(NE)) {
        KORV_HAND_BACK_STACK_DROP();
        KIT_TAIL(HEADER);
    }
    cmpi_b(0x2F, w(PEER_BYTE));
    if (bcc(EQ)) {
        KORV_HAND_BACK_STACK_DROP();
        KIT_TAIL(SYNC);
    }
    subq_w(1, w(RECEIVE_INDEX));
    if (bcc(PL)) {
        // To the RTS of `link_transfer_sync`.
        at(SYNC_RTS);
        KORV_HAND_BACK_STACK_DROP();
        KIT_RTS();
    }
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(RECEIVE_FAIL);
}

// $0FB0EE: the receive side finished without its data.
void link_transfer_receive_fail()
{
    bset(imm(6), ind(5));
    bset(imm(3), ind(5));
    KIT_RTS();
}

// $0FB0F8: the sync byte: receive index 0, synchronised.
void link_transfer_sync()
{
    clr_w(w(RECEIVE_INDEX));
    bset(imm(2), ind(5));
    at(SYNC_RTS);
    KIT_RTS();
}

// $0FB102: the peer's byte at the receive buffer + the receive index; the end index finishes
// the receive side.
void link_transfer_store_byte()
{
    bset(imm(0), ind(5));
    move_w(w(RECEIVE_INDEX), dn(0));
    addq_w(1, w(RECEIVE_INDEX));
    movea_l(w(0xC566), 6);
    move_b(w(PEER_BYTE), index(6, 0, xd_w(0)));
    cmp_w(w(RECEIVE_END), 0);
    if (!bcc(CS))
        bset(imm(6), ind(5));
    at(0x0FB122);
    KIT_RTS();
}

// $0FB124: synchronised: further sync bytes skipped before the first; mode 0 stores from there,
// modes 1-3 take the five header bytes through the receive table.
void link_transfer_receive_header()
{
    KORV_TAKE_STACK_DROP();
    btst(imm(4), ind(5));
    if (!bcc(NE)) {
        cmpi_b(0x2F, w(PEER_BYTE));
        if (bcc(EQ)) {
            at(0x0FB14C);
            KORV_HAND_BACK_STACK_DROP();
            KIT_RTS();
        }
        tst_b(w(MODE));
        if (bcc(EQ)) {
            KORV_HAND_BACK_STACK_DROP();
            KIT_TAIL(STORE);
        }
        bset(imm(4), ind(5));
    }
    at(0x0FB13C);
    move_b(w(PEER_BYTE), dn(1));
    move_w(w(0xC562), dn(0));
    KIT_CALL_COMPUTED(0x0FB144, jsr(EA_PCINDEX), RECEIVE_TABLE + d_w(0));
    addq_w(4, w(0xC562));
    KORV_HAND_BACK_STACK_DROP();
    KIT_RTS();
}

void link_header_receive_entry_0() { bra_w_entry<0x0FB162>(); } // $0FB14E
void link_header_receive_entry_1() { bra_w_entry<0x0FB168>(); } // $0FB152
void link_header_receive_entry_2() { bra_w_entry<0x0FB16E>(); } // $0FB156
void link_header_receive_entry_3() { bra_w_entry<0x0FB174>(); } // $0FB15A
void link_header_receive_entry_4() { bra_w_entry<0x0FB17A>(); } // $0FB15E

// $0FB162: the header's first byte must be 0.
void link_header_receive_zero()
{
    KORV_TAKE_STACK_DROP();
    tst_b(dn(1));
    if (bcc(NE)) {
        KORV_HAND_BACK_STACK_DROP();
        KIT_TAIL(RECEIVE_FAIL);
    }
    KORV_HAND_BACK_STACK_DROP();
    KIT_RTS();
}

void link_header_receive_start_hi() // $0FB168
{
    move_b(dn(1), w(RECEIVE_INDEX));
    KIT_RTS();
}

void link_header_receive_start_lo() // $0FB16E
{
    move_b(dn(1), w(RECEIVE_INDEX + 1));
    KIT_RTS();
}

void link_header_receive_end_hi() // $0FB174
{
    move_b(dn(1), w(RECEIVE_END));
    KIT_RTS();
}

// $0FB17A: the end index's low byte, then the data phase. The range comes from the peer: one
// that is empty or leaves the receive buffer (four bytes in mode 3, a slot image otherwise)
// fails the receive side instead, so no store reaches past the buffer.
void link_header_receive_end_lo()
{
    move_b(dn(1), w(RECEIVE_END + 1));
    const uint32_t start = peek16(0xFFC558), end = peek16(0xFFC55E);
    const uint32_t size = m68k_peek8(0xFFC557) == 3 ? REQUEST_BLOCK_SIZE : SLOT_IMAGE_SIZE;
    if (start > end || end >= size) {
        const uint32_t flags = m68k_regs.a[5] & 0xFFFFFF;
        m68k_poke8(flags, static_cast<uint8_t>(m68k_peek8(flags) | 0x48));
    } else {
        bset(imm(0), ind(5));
    }
    KIT_RTS();
}

// $0FB184: A5 = flags: the next header byte (modes 1-3), else the next block byte; the byte
// after the end index finishes the send side; the resume point follows 64 bytes behind.
void link_transfer_send_step()
{
    btst(imm(7), ind(5));
    if (bcc(NE)) {
        at(0x0FB1A6);
        KIT_RTS();
    }
    btst(imm(1), ind(5));
    if (!bcc(NE)) {
        tst_b(w(MODE));
        if (!bcc(EQ)) {
            move_w(w(0xC564), dn(0));
            KIT_CALL_COMPUTED(0x0FB19A, jsr(EA_PCINDEX), SEND_TABLE + d_w(0));
            move_b(dn(1), w(SEND_BYTE));
            addq_w(4, w(0xC564));
            KIT_RTS();
        }
    }
    at(0x0FB1A8);
    bset(imm(1), ind(5));
    move_w(w(SEND_INDEX), dn(0));
    addq_w(1, w(SEND_INDEX));
    movea_l(w(0xC56A), 6);
    move_b(index(6, 0, xd_w(0)), w(SEND_BYTE));
    cmp_w(w(SEND_END), 0);
    if (!bcc(LS)) {
        bset(imm(7), ind(5));
        KIT_RTS();
    }
    at(0x0FB1CA);
    subi_w(64, dn(0));
    if (!bcc(CS))
        move_w(dn(0), w(RESUME));
    at(0x0FB1D4);
    KIT_RTS();
}

void link_header_send_entry_0() { bra_w_entry<0x0FB1EA>(); } // $0FB1D6
void link_header_send_entry_1() { bra_w_entry<0x0FB1EE>(); } // $0FB1DA
void link_header_send_entry_2() { bra_w_entry<0x0FB1F4>(); } // $0FB1DE
void link_header_send_entry_3() { bra_w_entry<0x0FB1FA>(); } // $0FB1E2
void link_header_send_entry_4() { bra_w_entry<0x0FB200>(); } // $0FB1E6

void link_header_send_zero() // $0FB1EA
{
    moveq(0, 1);
    KIT_RTS();
}

void link_header_send_start_hi() // $0FB1EE
{
    move_b(w(SEND_INDEX), dn(1));
    KIT_RTS();
}

void link_header_send_start_lo() // $0FB1F4
{
    move_b(w(SEND_INDEX + 1), dn(1));
    KIT_RTS();
}

void link_header_send_end_hi() // $0FB1FA
{
    move_b(w(SEND_END), dn(1));
    KIT_RTS();
}

// $0FB200: the end index's low byte, then the data phase.
void link_header_send_end_lo()
{
    move_b(w(SEND_END + 1), dn(1));
    bset(imm(1), ind(5));
    KIT_RTS();
}

// $0FB20A: mode 0 only: this console's identification block at $FF4000 (the header long at
// $0001C2, the word at $0001C6, the word $FFC586), the buffers and the end indices 8.
void link_build_ident_block()
{
    tst_b(w(MODE));
    if (!bcc(NE)) {
        lea(absl(0xFF4000), 6);
        move_l(an(6), w(0xC56A));
        move_l(imm(0xFF5400), w(0xC566));
        clr_w(w(RESUME));
        move_w(imm(8), w(SEND_END));
        move_w(imm(8), w(RECEIVE_END));
        move_l(absl(0x0001C2), postinc(6));
        move_w(absw(0x01C6), postinc(6));
        move_w(w(0xC586), postinc(6));
    }
    at(0x0FB240);
    KIT_RTS();
}
