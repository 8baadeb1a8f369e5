// The saved-game exchange (the choice blocks traded, the send slot loaded), state 12 (the slot
// image over the link and into the chosen slot) and state 8 (the link-error screen, then the
// interrupted operation resumed).
#include "game/kit/kit.h"
#include "game/sysprog/sysprog_kit.h"
#include "game/sysprog/sysprog_link_routines.h"
#include "runtime/cpu/bus_access.h"

using namespace kit;

namespace {
constexpr uint32_t LINK_FLAGS = 0xFF0050;
constexpr Ea w(uint16_t a) { return absw(static_cast<int16_t>(a)); }
constexpr uint32_t WAIT_VINT = 0x0FA73C;
constexpr uint32_t SHOW_MESSAGE = 0x0FAA8E;
constexpr uint32_t DRAW_MESSAGE = 0x0FAA9E;
constexpr uint32_t BLOCK_TRANSFER = 0x0FB00C;
constexpr uint32_t SLOT_BASES = 0x0FBE8C;
constexpr uint32_t EXIT = 0x0FAA10;
constexpr uint32_t IDENTIFY_OK = 0x0FB442;
constexpr uint32_t IDENTIFY_FAILED = 0x0FB462;
constexpr uint16_t SLOT_BYTES = 10880;
} // namespace

// The sound `id` from `site` with the whole of D7 pushed and popped around it.
#define STATE_SOUND(site, id)                                                                   \
    do {                                                                                        \
        move_l(dn(7), predec(7));                                                               \
        moveq(static_cast<int8_t>(id), 7);                                                      \
        KIT_CALL((site), jsr(EA_ABSL), 0x0FA5BC);                                               \
        move_l(postinc(7), dn(7));                                                              \
    } while (0)

// $0FBE14, state 8: sound 174, the pad exchange again, the screen rebuilt with message 72 for
// 120 frames, the latch cleared, then the resume address in $FFC54A. The forms reach $0FBE70,
// 28 bytes short of the slot base table at $0FBE8C.
void sysprog_state_link_error()
{
    KORV_TAKE_STACK_DROP();
    STATE_SOUND(0x0FBE18, 0xAE);
    andi_b(0xFC, absl(LINK_FLAGS));
    bset(imm(7), w(0xC402));
    move_b(imm(1), w(0xC41C));
    KIT_CALL(0x0FBE34, bsr_w, 0x0FA234);
    KIT_CALL(0x0FBE38, bsr_w, 0x0FA604);
    KIT_CALL(0x0FBE3C, bsr_w, 0x0FAA68);
    KIT_CALL(0x0FBE40, bsr_w, 0x0FA822);
    lea(pcdisp(0x0FBD92), 6);
    KIT_CALL(0x0FBE48, bsr_w, 0x0FA316);
    moveq(72, 7);
    KIT_CALL(0x0FBE4E, bsr_w, SHOW_MESSAGE);
    KIT_CALL(0x0FBE52, bsr_w, 0x0FA2E6);
    clr_b(w(0xC41C));
    moveq(119, 7);
    do {
        KIT_CALL(0x0FBE5C, bsr_w, WAIT_VINT);
    } while (dbf(7));
    bclr(imm(0), w(0xC548));
    movea_l(w(0xC54A), 0);
    jmp(ind(0));
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL_COMPUTED(m68k_regs.a[0]);
}

// $0FBE98, state 12: on its first call the message (80 sending, 84 receiving), the mode and
// the buffers; then the slot image over the link; the receiving side writes it into its slot.
// Then the open line (state 4, sub-state 32), or the way out unless both consoles are of kind
// "0". A receive that ended without its data (flags bit 3) writes nothing: the slot keeps its
// game and the state ends as a failed transfer (sub-state 64).
void sysprog_state_transfer_save()
{
    KORV_TAKE_STACK_DROP();
    bset(imm(7), w(0xC402));
    if (!bcc(NE)) {
        moveq(80, 7);
        tst_b(w(0xC580));
        if (!bcc(EQ))
            moveq(84, 7);
        at(0x0FBEAA);
        KIT_CALL(0x0FBEAA, bsr_w, SHOW_MESSAGE);
        KIT_CALL(0x0FBEAE, bsr_w, 0x0FBF88);
        KIT_CALL(0x0FBEB2, bsr_w, 0x0FBF9C);
    }
    at(0x0FBEB6);
    move_l(imm(0x0FBF74), w(0xC54A));
    KIT_CALL(0x0FBEBE, jsr(EA_ABSL), BLOCK_TRANSFER);
    btst(imm(0), w(0xC548));
    if (bcc(NE)) {
        at(0x0FBF2A);
        KORV_HAND_BACK_STACK_DROP();
        KIT_RTS();
    }
    // The port's check (no guest time): a receive that ended without its data.
    const bool received_nothing = m68k_peek8(0xFFC580) != 0 && (m68k_peek8(0xFFC556) & 0x08) != 0;
    uint16_t next_substate = 32;
    if (received_nothing) {
        next_substate = 64;
    } else {
        moveq(92, 7);
        KIT_CALL(0x0FBECE, bsr_w, SHOW_MESSAGE);
        moveq(120, 7);
        do {
            at(0x0FBED4);
            KIT_CALL(0x0FBED4, bsr_w, WAIT_VINT);
        } while (dbf(7));
        tst_b(w(0xC580));
        if (!bcc(EQ)) {
            lea(absl(0xFF5400), 6);
            movea_l(w(0xC588), 5);
            move_w(imm(SLOT_BYTES - 1), dn(7));
            do {
                at(0x0FBEF0);
                move_b(postinc(6), ind(5));
                addq_l(2, an(5));
            } while (dbf(7));
        }
        at(0x0FBEF8);
        STATE_SOUND(0x0FBEFC, 0xB0);
    }
    at(0x0FBF04);
    move_w(imm(0x8004), w(0xC400));
    move_w(imm(next_substate), w(0xC540));
    move_l(imm(0x0FB68A), w(0xC54A));
    cmpi_b(0x30, absw(0x01C5));
    if (!bcc(NE)) {
        tst_b(w(0xC547));
        if (bcc(EQ)) {
            at(0x0FBF2A);
            KORV_HAND_BACK_STACK_DROP();
            KIT_RTS();
        }
    }
    at(0x0FBF26);
    jmp(pcdisp(EXIT));
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(EXIT);
}

// $0FBF74: after the link-error screen: reconnect (1,801 frames), then state 12 again. The
// error screen's art load puts its code table at $FF4400, inside the send buffer; a sending
// console takes its slot image into the buffer again (no guest time), so the resumed send
// carries the slot and not the table.
void sysprog_resume_transfer()
{
    KIT_CALL(0x0FBF74, jsr(EA_ABSL), 0x0FAE54);
    if (!bcc(CS)) {
        move_w(imm(12), w(0xC400));
        if (m68k_peek8(0xFFC580) == 0) {
            const uint32_t slot = m68k_peek32(0xFFC588) & 0xFFFFFF;
            for (uint32_t i = 0; i < SLOT_BYTES; ++i)
                m68k_poke8(0xFF4000 + i, m68k_peek8(slot + 2 * i));
        }
    }
    // The forms end at $0FBF84; nothing is known up to $0FBF88.
    at(0x0FBF82);
    KIT_RTS();
}

// $0FBF88: transfer mode 1 (send), or 2 when this console receives.
void sysprog_set_transfer_mode()
{
    move_b(imm(1), w(0xC557));
    tst_b(w(0xC580));
    if (!bcc(EQ))
        move_b(imm(2), w(0xC557));
    at(0x0FBF9A);
    KIT_RTS();
}

// $0FBF9C: the buffers of a slot image and its send end index.
void sysprog_setup_slot_transfer()
{
    move_l(imm(0xFF4000), w(0xC56A));
    move_l(imm(0xFF5400), w(0xC566));
    move_w(imm(0x2A7F), w(0xC560));
    KIT_RTS();
}

// $0FBFB4: message 96, the reconnection after the closing exchange, the choice blocks traded;
// equal directions go back to the choice; else (a kind-"1" cartridge sends the slot the peer
// asked for) the send slot loaded and state 12 requested. A peer's slot index outside the
// three-entry table is refused as a failed identification.
void sysprog_saved_game_exchange()
{
    KORV_TAKE_STACK_DROP();
    KIT_CALL(0x0FBFB4, bsr_w, 0x0FC062);
    KIT_CALL(0x0FBFB8, jsr(EA_ABSL), 0x0FAE2A);
    if (bcc(CS)) {
        at(0x0FC002);
        KORV_HAND_BACK_STACK_DROP();
        KIT_RTS();
    }
    KIT_CALL(0x0FBFC0, bsr_s, 0x0FC004);
    KIT_CALL(0x0FBFC2, jsr(EA_ABSL), BLOCK_TRANSFER);
    btst(imm(0), w(0xC548));
    if (bcc(NE)) {
        at(0x0FC002);
        KORV_HAND_BACK_STACK_DROP();
        KIT_RTS();
    }
    move_b(absl(0xFF5400), dn(0));
    cmp_b(w(0xC580), 0);
    if (bcc_w(EQ)) {
        KORV_HAND_BACK_STACK_DROP();
        KIT_TAIL(IDENTIFY_OK);
    }
    cmpi_b(0x31, absw(0x01C5));
    if (!bcc(NE)) {
        moveq(0, 0);
        move_b(absl(0xFF5402), dn(0));
        if (d_b(0) > 2) {
            KORV_HAND_BACK_STACK_DROP();
            KIT_TAIL(IDENTIFY_FAILED);
        }
        move_b(dn(0), w(0xC583));
        add_w(dn(0), dn(0));
        add_w(dn(0), dn(0));
        lea(pcdisp(SLOT_BASES), 0);
        move_l(index(0, 0, xd_w(0)), w(0xC588));
    }
    at(0x0FC000);
    KIT_CALL(0x0FC000, bsr_s, 0x0FC040);
    at(0x0FC002);
    KORV_HAND_BACK_STACK_DROP();
    KIT_RTS();
}

// $0FC004: the choice block (save flag, receive choice, send choice, 0) as a mode-3 transfer of
// indices 0-3 from the start.
void sysprog_setup_choice_exchange()
{
    move_b(imm(3), w(0xC557));
    lea(absl(0xFF4000), 6);
    move_l(an(6), w(0xC56A));
    clr_w(w(0xC55C));
    clr_w(w(0xC55A));
    move_l(imm(0xFF5400), w(0xC566));
    move_w(imm(3), w(0xC55E));
    move_w(imm(3), w(0xC560));
    move_b(w(0xC580), postinc(6));
    move_b(w(0xC582), postinc(6));
    move_b(w(0xC583), postinc(6));
    clr_b(postinc(6));
    KIT_RTS();
}

// $0FC040: the chosen slot's 10,880 data bytes (every other address) to $FF4000; state 12.
void sysprog_load_send_slot()
{
    lea(absl(0xFF4000), 5);
    movea_l(w(0xC588), 6);
    move_w(imm(SLOT_BYTES - 1), dn(7));
    do {
        at(0x0FC04E);
        move_b(ind(6), postinc(5));
        addq_l(2, an(6));
    } while (dbf(7));
    move_w(imm(12), w(0xC400));
    clr_w(w(0xC55C));
    KIT_RTS();
}

// $0FC062: message 96 over the screen.
void sysprog_draw_message_96()
{
    KORV_TAKE_STACK_DROP();
    moveq(96, 7);
    bra_w();
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(DRAW_MESSAGE);
}
