// The protocol step: a state machine per role kept in the link context, entered through two
// dispatchers and their tables of jumps, with the common exits, the handshakes of both roles,
// the shared lead-in, exchange and closing states, and the exchange's end test and pairing.
#include "game/kit/kit.h"
#include "game/link/link_layout.h"
#include "game/link/link_flow.h"
#include "game/link/link_routines.h"

using namespace kit;
using namespace link;

namespace {
constexpr uint32_t A_START = 0x0FF3F6, A_LISTEN = 0x0FF410, A_OPTIONS = 0x0FF434, A_TURNAROUND = 0x0FF480,
                   A_SYNC = 0x0FF4D0, LEAD_IN = 0x0FF502, EXCHANGE = 0x0FF51C, ST_CLOSE = 0x0FF578,
                   ST_ABORT = 0x0FF590, B_START = 0x0FF5A8, B_DRAIN = 0x0FF5C8, B_PROBE = 0x0FF5EE,
                   B_OPTIONS = 0x0FF61E, B_SYNC = 0x0FF682;

template <uint32_t TARGET>
void table_entry()
{
    KORV_TAKE_STACK_DROP();
    bra_w();
    LINK_TO(TARGET);
}

// A state's timer decrement; true on the borrow (the time-out).
bool timer_expired()
{
    subq_w(1, disp(5, TIMER));
    return bcc_w(CS);
}

// The state word's copy on the stack advanced to the next state.
void next_state() { addq_w(4, ind(7)); }

// The count zero-extended to a word (ANDI.W #$FF, as every handshake timer takes it).
void count_to_d0()
{
    move_b(disp(5, COUNT), dn(0));
    andi_w(0x00FF, dn(0));
}

// The timer of the turnaround: count / 2 + 1, one more with code bytes (`stored` is the
// address of the timer's store).
void arm_turnaround_timer(uint32_t stored)
{
    count_to_d0();
    lsr_w(1, 0);
    addq_w(1, dn(0));
    btst(imm(2), disp(5, OPTIONS));
    if (!bcc(EQ))
        addq_w(1, dn(0));
    at(stored);
    move_w(dn(0), disp(5, TIMER));
}

// The three flags of a started link: receiving, sending, pairing.
void enable_exchange()
{
    bset(imm(6), disp(5, FLAGS));
    bset(imm(5), disp(5, FLAGS));
    bset(imm(4), disp(5, FLAGS));
}
} // namespace

// Take a byte from the serial receive ring (carry set: none), or put D0.b into the transmit ring.
#define LINK_TAKE(site)                                                                         \
    do {                                                                                        \
        movea_l(disp(5, RX_RING), 4);                                                           \
        KIT_CALL((site), bsr_w, RING_GET);                                                      \
    } while (0)
#define LINK_SEND(site)                                                                         \
    do {                                                                                        \
        movea_l(disp(5, TX_RING), 4);                                                           \
        KIT_CALL((site), bsr_w, RING_PUT);                                                      \
    } while (0)

// Nothing received: the options byte offered (a full ring fails), counted, and the step ends.
#define LINK_OFFER_OPTIONS(site)                                                                \
    do {                                                                                        \
        move_b(disp(5, OPTIONS), dn(0));                                                        \
        LINK_SEND(site);                                                                        \
        if (bcc_w(CS))                                                                          \
            LINK_TO(FAIL_RING_FULL);                                                            \
        addq_b(1, disp(5, COUNT));                                                              \
        bra_w();                                                                                \
        LINK_TO(STAY);                                                                          \
    } while (0)

// The sync states: the send word each step; bytes that `skip` (a test, Z set) accepts are
// passed over until the peer's $FF moves the state on; any other byte fails.
#define LINK_SYNC(send_site, skip)                                                              \
    do {                                                                                        \
        KORV_TAKE_STACK_DROP();                                                                 \
        if (timer_expired())                                                                    \
            LINK_TO(FAIL_TIMEOUT);                                                              \
        KIT_CALL((send_site), bsr_w, SEND_WORD_ROUTINE);                                        \
        if (bcc_w(CS))                                                                          \
            LINK_TO(FAIL_RING_FULL);                                                            \
        const uint32_t head = (send_site) + 8;                                                  \
        do {                                                                                    \
            at(head);                                                                           \
            LINK_TAKE(head + 4);                                                                \
            if (bcc_w(CS))                                                                      \
                LINK_TO(STAY);                                                                  \
            skip;                                                                               \
        } while (bcc_w(EQ));                                                                    \
        cmpi_b(0xFF, dn(0));                                                                    \
        if (bcc_w(NE))                                                                          \
            LINK_TO(FAIL_UNEXPECTED);                                                           \
        next_state();                                                                           \
        bra_w();                                                                                \
        LINK_TO(STAY);                                                                          \
    } while (0)

// $0FF326: one step of the protocol under the guard bit; a state that fails or closes makes the
// link inactive with state word 0. D0 = the state word.
void link_step()
{
    bset(imm(0), disp(5, FLAGS));
    if (bcc(NE)) {
        at(0x0FF35E);
        KIT_RTS();
    }
    btst(imm(7), disp(5, FLAGS));
    if (!bcc(EQ)) {
        move_w(disp(5, STATE), dn(0));
        btst(imm(8), dn(0));
        if (!bcc(NE)) {
            KIT_CALL(0x0FF340, bsr_w, DISPATCH_ROLE0);
            bra();
        } else {
            at(0x0FF346);
            KIT_CALL(0x0FF346, bsr_w, DISPATCH_ROLE1);
        }
        at(0x0FF34A);
        if (!bcc(CC)) {
            bclr(imm(7), disp(5, FLAGS));
            moveq(0, 0);
        }
        at(0x0FF354);
        move_w(dn(0), disp(5, STATE));
    }
    at(0x0FF358);
    bclr(imm(0), disp(5, FLAGS));
    KIT_RTS();
}

namespace {
// The dispatchers: D2, D3, A4 and the state word pushed, then the jump into the table.
void dispatch(uint32_t table)
{
    KORV_TAKE_STACK_DROP();
    movem_l_to(static_cast<uint16_t>(D(2, 3) | A(4, 4)), predec(7));
    move_w(dn(0), predec(7));
    andi_w(0x00FF, dn(0));
    jmp(pcindex(table, xd_w(0)));
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL_COMPUTED(table + (m68k_regs.d[0] & 0xFFFF));
}
} // namespace

// Role 0's forms end at $0FF36E, two bytes short of its table; every step is here.
void link_dispatch_role0() { dispatch(STATES_ROLE0); } // $0FF360
void link_dispatch_role1() { dispatch(STATES_ROLE1); } // $0FF3C4

// The state tables' jumps.
void link_state_a0() { table_entry<A_START>(); }
void link_state_a1() { table_entry<A_LISTEN>(); }
void link_state_a2() { table_entry<A_OPTIONS>(); }
void link_state_a3() { table_entry<A_TURNAROUND>(); }
void link_state_a4() { table_entry<A_SYNC>(); }
void link_state_b0() { table_entry<B_START>(); }
void link_state_b1() { table_entry<B_DRAIN>(); }
void link_state_b2() { table_entry<B_PROBE>(); }
void link_state_b3() { table_entry<B_OPTIONS>(); }
void link_state_b4() { table_entry<B_SYNC>(); }
void link_state_shared5() { table_entry<LEAD_IN>(); }
void link_state_shared6() { table_entry<EXCHANGE>(); }
void link_state_shared7() { table_entry<ST_CLOSE>(); }
void link_state_shared8() { table_entry<ST_ABORT>(); }

// $0FF394, $0FF39A, $0FF3A0: the error codes 3, 2 and 1.
void link_fail_ring_full()
{
    KORV_TAKE_STACK_DROP();
    move_b(imm(3), dn(0));
    bra();
    LINK_TO(FAIL);
}
void link_fail_unexpected()
{
    KORV_TAKE_STACK_DROP();
    move_b(imm(2), dn(0));
    bra();
    LINK_TO(FAIL);
}
void link_fail_timeout()
{
    KORV_TAKE_STACK_DROP();
    move_b(imm(1), dn(0));
    bra();
    LINK_TO(FAIL);
}

// $0FF3A6: $80 + the block number of the control codes.
void link_fail_peer_abort()
{
    KORV_TAKE_STACK_DROP();
    move_b(disp(5, RX_CONTROL), dn(0));
    bset(imm(7), dn(0));
    LINK_TO(FAIL);
}

// $0FF3AE: the error byte, then the close.
void link_fail()
{
    KORV_TAKE_STACK_DROP();
    move_b(dn(0), disp(5, ERROR));
    LINK_TO(CLOSE);
}

// $0FF3B2: carry set (the protocol ends).
void link_close()
{
    KORV_TAKE_STACK_DROP();
    move_to_ccr(imm(0x0001));
    bra();
    LINK_TO(STATE_RETURN);
}

// $0FF3B8: carry clear (the state goes on).
void link_stay()
{
    KORV_TAKE_STACK_DROP();
    moveq(0, 0);
    LINK_TO(STATE_RETURN);
}

// $0FF3BA: D0 = the stacked state word, D2, D3, A4 back, return to the step.
void link_state_return()
{
    movem_w_from(postinc(7), D(0, 0));
    movem_l_from(postinc(7), static_cast<uint16_t>(D(2, 3) | A(4, 4)));
    KIT_RTS();
}

// ---- Role 0.

// $0FF3F6: timer 2400, the exchange flags, on into the listen state.
void link_a_start()
{
    KORV_TAKE_STACK_DROP();
    next_state();
    move_w(imm(2400), disp(5, TIMER));
    enable_exchange();
    LINK_TO(A_LISTEN);
}

// $0FF410: one byte a step; a $00 moves on to the options in the same step.
void link_a_listen()
{
    KORV_TAKE_STACK_DROP();
    if (timer_expired())
        LINK_TO(FAIL_TIMEOUT);
    LINK_TAKE(0x0FF41C);
    if (bcc(CS))
        LINK_TO(STAY);
    tst_b(dn(0));
    if (bcc_w(NE))
        LINK_TO(STAY);
    next_state();
    move_w(imm(60), disp(5, TIMER));
    clr_b(disp(5, COUNT));
    LINK_TO(A_OPTIONS);
}

// $0FF434: the options byte offered in every step without a byte; $00s skipped; the own
// options byte back moves on with timer (count + 1) / 2. The loop's branches are of the word
// form: so the state fills its span up to the turnaround.
void link_a_options()
{
    KORV_TAKE_STACK_DROP();
    if (timer_expired())
        LINK_TO(FAIL_TIMEOUT);
    do {
        at(0x0FF43C);
        LINK_TAKE(0x0FF440);
        if (!bcc_w(CC))
            LINK_OFFER_OPTIONS(0x0FF450);
        at(0x0FF460);
        tst_b(dn(0));
    } while (bcc_w(EQ));
    cmp_b(disp(5, OPTIONS), 0);
    if (bcc_w(NE))
        LINK_TO(FAIL_UNEXPECTED);
    next_state();
    count_to_d0();
    addq_w(1, dn(0));
    lsr_w(1, 0);
    move_w(dn(0), disp(5, TIMER));
    LINK_TO(A_TURNAROUND);
}

// $0FF480: a $00 each step, the returning options bytes skipped; when the timer runs out, $FF
// and the sync timer.
void link_a_turnaround()
{
    KORV_TAKE_STACK_DROP();
    subq_w(1, disp(5, TIMER));
    if (!bcc(CC)) {
        next_state();
        arm_turnaround_timer(0x0FF49E);
        moveq(-1, 0);
        LINK_SEND(0x0FF4A8);
        bra_w();
        LINK_TO(STAY);
    }
    at(0x0FF4B0);
    moveq(0, 0);
    LINK_SEND(0x0FF4B6);
    do {
        at(0x0FF4BA);
        LINK_TAKE(0x0FF4BE);
        if (bcc_w(CS))
            LINK_TO(STAY);
        cmp_b(disp(5, OPTIONS), 0);
    } while (bcc(EQ));
    bra_w();
    LINK_TO(FAIL_UNEXPECTED);
}

// $0FF4D0: the send word each step; options bytes skipped until the peer's $FF.
void link_a_sync()
{
    LINK_SYNC(0x0FF4D8, cmp_b(disp(5, OPTIONS), 0));
}

// ---- Shared states.

// $0FF502: the send word each step until the turnaround timer runs out, then the exchange.
void link_st_lead_in()
{
    KORV_TAKE_STACK_DROP();
    subq_w(1, disp(5, TIMER));
    if (!bcc(CS)) {
        KIT_CALL(0x0FF508, bsr_w, SEND_WORD_ROUTINE);
        if (bcc_w(CS))
            LINK_TO(FAIL_RING_FULL);
        bra_w();
        LINK_TO(STAY);
    }
    at(0x0FF514);
    next_state();
    move_w(imm(60), disp(5, TIMER));
    LINK_TO(EXCHANGE);
}

// $0FF51C: receive, test for the end, hold while no peer byte waits, send, pair. Its local
// branches are of the word form: so the state fills its span up to the close.
void link_st_exchange()
{
    KORV_TAKE_STACK_DROP();
    if (timer_expired())
        LINK_TO(FAIL_TIMEOUT);
    KIT_CALL(0x0FF524, bsr_w, RX_STEP);
    KIT_CALL(0x0FF528, bsr_w, EXCHANGE_DONE);
    if (!bcc_w(CS)) {
        next_state();
        tst_w(dn(0));
        if (!bcc_w(EQ))
            next_state();
        at(0x0FF53A);
        bclr(imm(6), disp(5, FLAGS));
        move_w(imm(60), disp(5, TIMER));
        bra_w();
        LINK_TO(STAY);
    }
    at(0x0FF54A);
    bclr(imm(6), disp(5, SYNC));
    tst_w(disp(5, PEER_QUEUE + RING_READ));
    if (!bcc_w(PL))
        bset(imm(6), disp(5, SYNC));
    at(0x0FF55E);
    KIT_CALL(0x0FF55E, bsr_w, SEND_WORD_ROUTINE);
    if (bcc_w(CS))
        LINK_TO(FAIL_RING_FULL);
    KIT_CALL(0x0FF566, bsr_w, PAIR_TAKE);
    if (!bcc_w(CS))
        move_w(imm(60), disp(5, TIMER));
    at(0x0FF574);
    bra_w();
    LINK_TO(STAY);
}

// $0FF578 and $0FF590: the line drained one byte a step; a quiet step ends the link, without
// an error or with the control codes' block number.
void link_st_close()
{
    KORV_TAKE_STACK_DROP();
    if (timer_expired())
        LINK_TO(FAIL_TIMEOUT);
    LINK_TAKE(0x0FF584);
    if (bcc_w(CC))
        LINK_TO(STAY);
    bra_w();
    LINK_TO(CLOSE);
}
void link_st_abort()
{
    KORV_TAKE_STACK_DROP();
    if (timer_expired())
        LINK_TO(FAIL_TIMEOUT);
    LINK_TAKE(0x0FF59C);
    if (bcc_w(CC))
        LINK_TO(STAY);
    bra_w();
    LINK_TO(FAIL_PEER_ABORT);
}

// ---- Role 1.

// $0FF5A8: timer 2400, quiet count 6, the exchange flags, on into the drain.
void link_b_start()
{
    KORV_TAKE_STACK_DROP();
    next_state();
    move_w(imm(2400), disp(5, TIMER));
    move_b(imm(6), disp(5, COUNT));
    enable_exchange();
    LINK_TO(B_DRAIN);
}

// $0FF5C8: one byte dropped a step; the seventh step without one moves on to the probe.
void link_b_drain()
{
    KORV_TAKE_STACK_DROP();
    if (timer_expired())
        LINK_TO(FAIL_TIMEOUT);
    LINK_TAKE(0x0FF5D4);
    if (!bcc(CS)) {
        bra_w();
        LINK_TO(STAY);
    }
    at(0x0FF5DE);
    subq_b(1, disp(5, COUNT));
    if (bcc_w(CC))
        LINK_TO(STAY);
    next_state();
    move_w(imm(2400), disp(5, TIMER));
    LINK_TO(B_PROBE);
}

// $0FF5EE: a $00 each quiet step; the first byte received is the options byte.
void link_b_probe()
{
    KORV_TAKE_STACK_DROP();
    if (timer_expired())
        LINK_TO(FAIL_TIMEOUT);
    LINK_TAKE(0x0FF5FA);
    if (!bcc(CC)) {
        moveq(0, 0);
        LINK_SEND(0x0FF606);
        bra_w();
        LINK_TO(STAY);
    }
    at(0x0FF60E);
    move_b(dn(0), disp(5, OPTIONS));
    next_state();
    move_w(imm(60), disp(5, TIMER));
    clr_b(disp(5, COUNT));
    LINK_TO(B_OPTIONS);
}

// $0FF61E: the options byte echoed each quiet step and counted; the peer's $00 answers with $FF.
// The loop's branches are of the word form, as the options state of role 0 has them.
void link_b_options()
{
    KORV_TAKE_STACK_DROP();
    if (timer_expired())
        LINK_TO(FAIL_TIMEOUT);
    do {
        at(0x0FF626);
        LINK_TAKE(0x0FF62A);
        if (!bcc_w(CC))
            LINK_OFFER_OPTIONS(0x0FF63A);
        at(0x0FF64A);
        cmp_b(disp(5, OPTIONS), 0);
    } while (bcc_w(EQ));
    tst_b(dn(0));
    if (bcc_w(NE))
        LINK_TO(FAIL_UNEXPECTED);
    next_state();
    arm_turnaround_timer(0x0FF670);
    moveq(-1, 0);
    LINK_SEND(0x0FF67A);
    bra_w();
    LINK_TO(STAY);
}

// $0FF682: the send word each step; $00s skipped until the peer's $FF (the skipped byte tested
// by a compare with 0, where role 0 compares with its options byte).
void link_b_sync()
{
    LINK_SYNC(0x0FF68A, cmpi_b(0x00, dn(0)));
}

// ---- Exchange helpers.

// $0FF6B4: carry set while the exchange goes on; else D0 = 1 (control codes both ways) or 0
// (end marks both ways and the fill bytes sent).
void link_exchange_done()
{
    btst(imm(4), disp(5, FLAGS));
    if (!bcc(NE)) {
        btst(imm(5), disp(5, SYNC));
        if (!bcc(EQ)) {
            btst(imm(4), disp(5, SYNC));
            if (!bcc(EQ)) {
                moveq(1, 0);
                KIT_RTS();
            }
        }
        at(0x0FF6D0);
        btst(imm(3), disp(5, SYNC));
        if (!bcc(EQ)) {
            btst(imm(2), disp(5, SYNC));
            if (!bcc(EQ)) {
                cmpi_b(0xFF, disp(5, END_COUNT));
                if (!bcc(NE)) {
                    moveq(0, 0);
                    KIT_RTS();
                }
            }
        }
    }
    at(0x0FF6EC);
    ori_sr(0x0001);
    KIT_RTS();
}

// $0FF6F2: one pair of own and peer byte into +14 (carry clear), or none ($FFFFFFFF, carry
// set): skipped for each idle count, an underrun while the peer is only late, the end of the
// pairing once a queue runs dry. The first test's branch is of the word form: so the routine
// fills its span up to $0FF760.
void link_pair_take()
{
    btst(imm(4), disp(5, FLAGS));
    if (bcc_w(EQ))
        goto none;
    tst_b(disp(5, IDLE));
    if (!bcc(EQ)) {
        subq_b(1, disp(5, IDLE));
        bra();
        goto none;
    }
    at(0x0FF708);
    btst(imm(6), disp(5, SYNC));
    if (!bcc(EQ)) {
        move_b(disp(5, SYNC), dn(0));
        andi_b(0x14, dn(0));
        if (!bcc(NE)) {
            addq_w(1, disp(5, UNDERRUNS));
            bra();
            goto none;
        }
    }
    at(0x0FF720);
    lea(disp(5, PEER_QUEUE), 4);
    KIT_CALL(0x0FF724, bsr_w, RING_GET);
    if (bcc(CS))
        goto dry;
    // The peer byte waits in D2 (its word saved) while the own byte is taken.
    move_w(dn(2), predec(7));
    moveq(0, 2);
    move_b(dn(0), dn(2));
    lea(disp(5, OWN_QUEUE), 4);
    KIT_CALL(0x0FF734, bsr_w, RING_GET);
    if (!bcc(CS)) {
        andi_l(0x000000FF, dn(0));
        swap(0);
        move_b(dn(2), dn(0));
        move_l(dn(0), disp(5, PAIR));
        move_w(postinc(7), dn(2));
        KIT_RTS();
    }
    at(0x0FF74C);
    move_w(postinc(7), dn(2));
dry:
    at(0x0FF74E);
    bclr(imm(4), disp(5, FLAGS));
none:
    at(0x0FF754);
    moveq(-1, 0);
    move_l(dn(0), disp(5, PAIR));
    ori_sr(0x0001);
    KIT_RTS();
}
