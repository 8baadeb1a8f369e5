// The link driver: the entry by function number and its table, the per-frame tick, the state
// reset routines, the device's initialisation and the functions 1 to 15.
#include "game/kit/kit.h"
#include "game/link/driver_layout.h"
#include "game/link/link_flow.h"
#include "game/link/link_routines.h"

using namespace kit;
using namespace link;

namespace {
constexpr uint32_t FUNCTIONS[16] = {
    0x0FD848, 0x0FD9C6, 0x0FDA04, 0x0FDA42, 0x0FDACA, 0x0FDB0C, NO_FUNCTION, 0x0FDB8A,
    0x0FDC18, 0x0FDCB4, 0x0FDCBA, NO_FUNCTION, 0x0FDCF4, 0x0FDD22, 0x0FDD50, 0x0FDD82,
};
template <int N>
void function_entry()
{
    KORV_TAKE_STACK_DROP();
    bra_w();
    LINK_TO(FUNCTIONS[N]);
}

constexpr uint16_t SAVED_ALL = static_cast<uint16_t>(D(0, 7) | A(0, 5));
constexpr uint16_t SAVED_RESULT = static_cast<uint16_t>(D(1, 7) | A(0, 5));

} // namespace

// The presence test: register 0 written 25 and read back; Z set when it answered 25.
#define LINK_PRESENCE_TEST(write_site, read_site)                                               \
    do {                                                                                        \
        moveq(25, 0);                                                                           \
        moveq(0, 1);                                                                            \
        KIT_CALL((write_site), jsr(EA_ABSL), WRITE_REG);                                        \
        moveq(0, 0);                                                                            \
        moveq(0, 1);                                                                            \
        KIT_CALL((read_site), jsr(EA_ABSL), READ_REG);                                          \
        cmpi_b(25, dn(0));                                                                      \
    } while (0)

// The sixteen entries of the function table at $0FD7CE + 4n.
void link_driver_function_0() { function_entry<0>(); }
void link_driver_function_1() { function_entry<1>(); }
void link_driver_function_2() { function_entry<2>(); }
void link_driver_function_3() { function_entry<3>(); }
void link_driver_function_4() { function_entry<4>(); }
void link_driver_function_5() { function_entry<5>(); }
void link_driver_function_6() { function_entry<6>(); }
void link_driver_function_7() { function_entry<7>(); }
void link_driver_function_8() { function_entry<8>(); }
void link_driver_function_9() { function_entry<9>(); }
void link_driver_function_10() { function_entry<10>(); }
void link_driver_function_11() { function_entry<11>(); }
void link_driver_function_12() { function_entry<12>(); }
void link_driver_function_13() { function_entry<13>(); }
void link_driver_function_14() { function_entry<14>(); }
void link_driver_function_15() { function_entry<15>(); }

// $0FD80E: D0.l = function number. 16 or more: D0 = -1, SR untouched. Otherwise the function
// runs with interrupts masked and the caller's SR comes back.
void link_driver_call()
{
    KORV_TAKE_STACK_DROP();
    cmpi_l(16, dn(0));
    if (bcc_w(CC))
        LINK_TO(NO_FUNCTION);
    add_w(dn(0), dn(0));
    add_w(dn(0), dn(0));
    mask_push();
    KIT_CALL_COMPUTED(0x0FD822, jsr(EA_PCINDEX), DRIVER_TABLE + (m68k_regs.d[0] & 0xFFFF));
    mask_pop();
    KORV_HAND_BACK_STACK_DROP();
    KIT_RTS();
}

// $0FD82A: D0 = -1.
void link_driver_no_function()
{
    moveq(-1, 0);
    KIT_RTS();
}

// $0FD82E: the jump to the tick.
void link_driver_entry_tick()
{
    KORV_TAKE_STACK_DROP();
    jmp(absl(DRIVER_TICK));
    LINK_TO(DRIVER_TICK);
}

// $0FDE80: the RAM H-interrupt stub made a jump to the driver's service, the VDP's H-interrupt
// on at line counter $80, the service's variables cleared. A0 and SR kept.
void link_driver_hint_install()
{
    move_l(an(0), predec(7));
    mask_push();
    lea(absl(VDP_CONTROL), 0);
    move_w(imm(0x8014), ind(0));
    move_w(imm(0x8A80), ind(0));
    move_w(imm(0x4EF9), var(HINT_STUB));
    move_l(imm(HINT_SERVICE), var(HINT_STUB + 2));
    mask_pop();
    move_l(imm(0x00FFFFFE), var(HINT_POINTER));
    clr_b(var(HINT_STATE));
    clr_b(var(OPERATION));
    clr_w(var(HINT_COUNT));
    movea_l(postinc(7), 0);
    KIT_RTS();
}

// $0FDECA: the seven status words cleared.
void link_driver_clear()
{
    for (uint32_t a : {BUSY, OP_RESULT, EVENT, DATA_FLAG, CONNECTED, CONNECTION_SEEN, READ_SUPPRESS})
        clr_w(var(a));
    KIT_RTS();
}

// $0FEC3A: register-0 shadow 0; registers 3 := 0, 1 := 4, 1 := $80, 3 := $80. D0, D1 kept.
// The writes are BSRs: with JSRs the routine would run eight bytes into the next entry.
void link_dev_reset_regs()
{
    movem_l_to(D(0, 1), predec(7));
    clr_b(var(REGISTER_SHADOW));
    struct Write {
        uint8_t value, reg;
        uint32_t site;
    };
    for (const Write& w : {Write{0x00, 3, 0x0FEC4A}, Write{0x04, 1, 0x0FEC54}, Write{0x80, 1, 0x0FEC5E},
                           Write{0x80, 3, 0x0FEC68}}) {
        move_w(imm(w.value), dn(0));
        moveq(static_cast<int8_t>(w.reg), 1);
        KIT_CALL(w.site, bsr_w, WRITE_REG);
    }
    movem_l_from(postinc(7), D(0, 1));
    KIT_RTS();
}

// $0FEAEE: once a frame. While the link is watched, register 2's connection bit every eighth
// frame (three clear polls in a row take the link down); the sense inputs debounced over 11
// polls into the status line. All registers but A5 and A6 saved. Every step is here; the forms
// end at $0FEC1E, 28 bytes short of the next entry.
void link_driver_tick()
{
    constexpr uint16_t SAVED = static_cast<uint16_t>(D(0, 7) | A(0, 4));
    constexpr uint32_t POLL = 0x0FEB18, READ = 0x0FEB34, TEST = 0x0FEB6A, CLEAR = 0x0FEB88;
    constexpr uint32_t SENSE = 0x0FEBCE, BROKEN = 0x0FEC0A, DONE = 0x0FEC18;
    movem_l_to(SAVED, predec(7));
    cmpi_b(1, var(WATCH));
    if (!bcc_w(NE)) {
        addq_b(1, var(FRAME_DIVIDER));
        cmpi_b(8, var(FRAME_DIVIDER));
        if (!bcc(CC)) {
            clr_w(var(POLL_STROBE));
            bra_w();
            at(DONE);
            movem_l_from(postinc(7), SAVED);
            KIT_RTS();
            return;
        }
        at(POLL);
        move_w(imm(1), var(POLL_STROBE));
        clr_b(var(FRAME_DIVIDER));
        cmpi_w(2, var(READ_SUPPRESS));
        if (!bcc(NE)) {
            // What the interrupted code left in D3 stands in for the register.
            move_l(dn(3), dn(0));
            bra();
        } else {
            at(READ);
            mask_push();
            bus_hold([] { move_b(imm(0x1F), absl(PORT_CONTROL)); });
            mask_pop();
            moveq(2, 1);
            KIT_CALL(0x0FEB64, jsr(EA_ABSL), READ_REG);
        }
        at(TEST);
        btst(imm(3), dn(0));
        if (!bcc(EQ)) {
            move_w(imm(1), var(CONNECTION_SEEN));
            move_w(imm(1), var(CONNECTED));
            clr_b(var(LOSS_COUNT));
            bra();
        } else {
            at(CLEAR);
            addq_b(1, var(LOSS_COUNT));
            cmpi_b(3, var(LOSS_COUNT));
            if (!bcc(CS)) {
                move_b(imm(11), var(LOSS_COUNT));
                clr_b(var(WATCH));
                clr_w(var(DATA_FLAG));
                clr_w(var(CONNECTED));
                clr_w(var(CONNECTION_SEEN));
                KIT_CALL(0x0FEBB8, jsr(EA_ABSL), RESET_REGS);
                cmpi_w(1, var(KEEP_LINE));
                if (!bcc(EQ))
                    KIT_CALL(0x0FEBC8, jsr(EA_ABSL), LINE1_LOW);
            }
        }
    }
    at(SENSE);
    KIT_CALL(0x0FEBCE, jsr(EA_ABSL), SENSE_HIGH);
    cmpi_l(1, dn(0));
    bool broken = bcc(EQ);
    if (!broken) {
        KIT_CALL(0x0FEBDC, jsr(EA_ABSL), SENSE_LOW);
        cmpi_l(1, dn(0));
        broken = bcc(NE);
    }
    if (!broken) {
        addq_b(1, var(STATUS_LINE_COUNT));
        cmpi_b(11, var(STATUS_LINE_COUNT));
        if (!bcc(CS)) {
            clr_w(var(STATUS_LINE));
            move_b(imm(11), var(STATUS_LINE_COUNT));
            bra();
        }
    } else {
        at(BROKEN);
        clr_b(var(STATUS_LINE_COUNT));
        move_w(imm(1), var(STATUS_LINE));
    }
    at(DONE);
    movem_l_from(postinc(7), SAVED);
    KIT_RTS();
}

// $0FD848, function 0: the port set up, the presence test (register 0 written 25 and read
// back), register 1 := 4, the variant, the H-interrupt service, the region, the outputs, the
// cleared state, line 1 low, half a second's wait, the registers' idle values. D0 = 0, or -1
// when no device answered.
void link_driver_init()
{
    movem_l_to(SAVED_RESULT, predec(7));
    mask_push();
    clr_b(var(OUTPUT_SHADOW));
    bus_hold([] {
        move_b(imm(0x1F), absl(PORT_CONTROL));
        move_b(imm(0x7F), port());
    });
    for (uint8_t p : {0x0F, 0x00, 0x07, 0x00, 0x05, 0x0E})
        line(p);
    mask_pop();
    constexpr uint32_t EXIT = 0x0FD9C0;
    LINK_PRESENCE_TEST(0x0FD8BC, 0x0FD8C6);
    // The failure's two branches take the word form: with them the routine ends at $0FD9C6.
    if (!bcc_w(EQ)) {
        moveq(-1, 0);
        bra_w();
        at(EXIT);
        movem_l_from(postinc(7), SAVED_RESULT);
        KIT_RTS();
        return;
    }
    at(0x0FD8DA);
    moveq(4, 0);
    moveq(1, 1);
    KIT_CALL(0x0FD8DE, jsr(EA_ABSL), WRITE_REG);
    moveq(6, 1);
    KIT_CALL(0x0FD8E6, jsr(EA_ABSL), READ_REG);
    andi_b(0xE0, dn(0));
    cmpi_b(0xC0, dn(0));
    if (!bcc(NE)) {
        move_b(imm(1), var(VARIANT));
        bra();
    } else {
        at(0x0FD900);
        clr_b(var(VARIANT));
    }
    at(0x0FD906);
    KIT_CALL(0x0FD906, bsr_w, HINT_INSTALL);
    clr_b(var(LOSS_COUNT));
    clr_b(var(STATUS_LINE_COUNT));
    mask_push();
    bus_hold([] { move_b(absl(VERSION), dn(0)); });
    mask_pop();
    btst(imm(7), dn(0));
    if (!bcc(EQ)) {
        move_w(imm(1), var(OVERSEAS));
        move_w(imm(1), var(OVERSEAS_MODE));
        bra();
    } else {
        at(0x0FD95A);
        clr_w(var(OVERSEAS));
        clr_w(var(OVERSEAS_MODE));
    }
    at(0x0FD966);
    cmpi_b(1, var(VARIANT));
    if (!bcc(NE))
        clr_w(var(OVERSEAS_MODE));
    at(0x0FD976);
    clr_b(var(EVENT_ENABLE));
    move_b(imm(2), var(OUTPUT_MODE));
    KIT_CALL(0x0FD984, jsr(EA_ABSL), OUTPUTS_B1_OFF);
    KIT_CALL(0x0FD98A, bsr_w, DRIVER_CLEAR);
    clr_w(var(KEEP_LINE));
    clr_w(var(STATUS_LINE));
    clr_w(var(POLL_STROBE));
    clr_b(var(WATCH));
    KIT_CALL(0x0FD9A6, jsr(EA_ABSL), LINE1_LOW);
    move_l(imm(500), dn(0));
    KIT_CALL(0x0FD9B2, jsr(EA_ABSL), DELAY_MASKED);
    KIT_CALL(0x0FD9B8, jsr(EA_ABSL), RESET_REGS);
    moveq(0, 0);
    at(EXIT);
    movem_l_from(postinc(7), SAVED_RESULT);
    KIT_RTS();
}

// Functions 1 and 2: an operation handed to the H-interrupt service unless busy or watched.
#define LINK_START_OPERATION(operation, site)                                                   \
    do {                                                                                        \
        movem_l_to(SAVED_ALL, predec(7));                                                       \
        cmpi_w(1, var(BUSY));                                                                   \
        if (!bcc(EQ)) {                                                                         \
            cmpi_b(1, var(WATCH));                                                              \
            if (!bcc(EQ)) {                                                                     \
                KIT_CALL((site), bsr_w, HINT_INSTALL);                                          \
                KIT_CALL((site) + 4, bsr_w, DRIVER_CLEAR);                                      \
                move_w(imm(1), var(BUSY));                                                      \
                move_b(imm(operation), var(OPERATION));                                         \
            }                                                                                   \
        }                                                                                       \
        at((site) + 24);                                                                        \
        movem_l_from(postinc(7), SAVED_ALL);                                                    \
    } while (0)

// $0FD9C6 and $0FDA04, functions 1 and 2. Every step is here; the forms end eight bytes short
// of the next entry (they end at $0FD9FC and $0FDA3A).
void link_driver_op1()
{
    LINK_START_OPERATION(1, 0x0FD9DE);
    KIT_RTS();
}
void link_driver_op2()
{
    LINK_START_OPERATION(2, 0x0FDA1C);
    KIT_RTS();
}

// $0FDA42, function 3: A0 = dial record. Refused (D0 = -1) while busy, watched or locked; on an
// overseas console a record whose third byte is not 3 is dialled at once; otherwise operation 3
// with the record copied (three bytes, then up to 28 before a zero, then a zero). Every step is
// here; the forms end at $0FDAB2, ten bytes short of `link_driver_dial_ok`, which they fall into.
void link_driver_dial()
{
    KORV_TAKE_STACK_DROP();
    movem_l_to(SAVED_RESULT, predec(7));
    cmpi_w(1, var(BUSY));
    if (bcc_w(EQ))
        LINK_TO(DIAL_REFUSED);
    cmpi_b(1, var(WATCH));
    if (bcc_w(EQ))
        LINK_TO(DIAL_REFUSED);
    cmpi_b(0xFF, var(DIAL_LOCK));
    if (bcc_w(EQ))
        LINK_TO(DIAL_REFUSED);
    tst_w(var(OVERSEAS));
    if (!bcc(EQ)) {
        cmpi_b(3, disp(0, 2));
        if (!bcc(EQ)) {
            jmp(absl(DIAL_STRING));
            LINK_TO(DIAL_STRING);
        }
    }
    KIT_CALL(0x0FDA80, bsr_w, HINT_INSTALL);
    KIT_CALL(0x0FDA84, bsr_w, DRIVER_CLEAR);
    move_w(imm(1), var(BUSY));
    move_b(imm(3), var(OPERATION));
    lea(var(DIAL_BUFFER), 1);
    move_b(postinc(0), postinc(1));
    move_b(postinc(0), postinc(1));
    move_b(postinc(0), postinc(1));
    moveq(27, 1);
    uint32_t head = here();
    for (;;) {
        at(head);
        move_b(postinc(0), dn(0));
        if (bcc(EQ))
            break;
        move_b(dn(0), postinc(1));
        if (!dbf(1))
            break;
    }
    at(0x0FDAB0);
    clr_b(ind(1));
    kit::note_returned(DIAL_OK); // over the pinned bytes to the exit: no guest instruction
    LINK_TO(DIAL_OK);
}

// $0FDABC, $0FDAC2, $0FDAC4: function 3's exits (D0 = 0, D0 = -1, the registers back).
void link_driver_dial_ok()
{
    KORV_TAKE_STACK_DROP();
    moveq(0, 0);
    bra_w();
    LINK_TO(DIAL_EXIT);
}
void link_driver_dial_refused()
{
    KORV_TAKE_STACK_DROP();
    moveq(-1, 0);
    LINK_TO(DIAL_EXIT);
}
void link_driver_dial_exit()
{
    movem_l_from(postinc(7), SAVED_RESULT);
    KIT_RTS();
}

// $0FDACA, function 4: D1.b = 0 clears the event switch and the event, 1 sets the switch;
// nothing while busy.
void link_driver_event_enable()
{
    movem_l_to(D(0, 1), predec(7));
    cmpi_w(1, var(BUSY));
    if (!bcc(EQ)) {
        tst_b(dn(1));
        if (!bcc(NE)) {
            clr_b(var(EVENT_ENABLE));
            clr_w(var(EVENT));
            bra();
        } else {
            at(0x0FDAEA);
            cmpi_b(1, dn(1));
            if (!bcc(NE))
                move_b(imm(1), var(EVENT_ENABLE));
        }
    }
    // Every step is here; the forms end at $0FDAFE, 14 bytes short of the next entry.
    at(0x0FDAF8);
    movem_l_from(postinc(7), D(0, 1));
    KIT_RTS();
}

// $0FDB0C, function 5: D1.b chooses the output update and the mode it leaves (0 off/0, 1 off/2,
// 2 on/0, other off with mode 1, then 0), each choice its own block. The branches take the word
// form: with them the routine ends at $0FDB8A.
void link_driver_set_outputs()
{
    struct Choice {
        uint32_t block, site, routine;
        uint8_t during, after;
    };
    constexpr Choice OTHER{0x0FDB26, 0x0FDB2E, OUTPUTS_B1_OFF, 1, 0}, ZERO{0x0FDB3E, 0x0FDB46, OUTPUTS_B1_OFF, 2, 0},
        ONE{0x0FDB56, 0x0FDB5E, OUTPUTS_B1_OFF, 2, 2}, TWO{0x0FDB70, 0x0FDB78, OUTPUTS_B1_ON, 2, 0};
    constexpr uint32_t EXIT = 0x0FDB84;
    movem_l_to(SAVED_ALL, predec(7));
    const Choice* c = &OTHER;
    tst_b(dn(1));
    if (bcc_w(EQ)) {
        c = &ZERO;
    } else {
        cmpi_b(1, dn(1));
        if (bcc_w(EQ)) {
            c = &ONE;
        } else {
            cmpi_b(2, dn(1));
            if (bcc_w(EQ))
                c = &TWO;
        }
    }
    at(c->block);
    move_b(imm(c->during), var(OUTPUT_MODE));
    if (c->routine == OUTPUTS_B1_ON)
        KIT_CALL(TWO.site, jsr(EA_ABSL), OUTPUTS_B1_ON);
    else
        KIT_CALL(c->site, jsr(EA_ABSL), OUTPUTS_B1_OFF);
    if (c->after)
        move_b(imm(c->after), var(OUTPUT_MODE));
    else
        clr_b(var(OUTPUT_MODE));
    if (c != &TWO)
        bra_w();
    at(EXIT);
    movem_l_from(postinc(7), SAVED_ALL);
    KIT_RTS();
}

// $0FDB8A, function 7: the service's and the tick's state cleared, lines 5 and 6, the outputs,
// line 1 low unless kept, the presence test and the registers' idle values. D0 = 0 or -1.
void link_driver_reset()
{
    movem_l_to(SAVED_RESULT, predec(7));
    mask_push();
    move_l(imm(0x00FFFFFE), var(HINT_POINTER));
    clr_b(var(HINT_STATE));
    clr_b(var(OPERATION));
    clr_w(var(HINT_COUNT));
    clr_b(var(LOSS_COUNT));
    clr_b(var(STATUS_LINE_COUNT));
    clr_b(var(WATCH));
    KIT_CALL(0x0FDBC2, bsr_w, DRIVER_CLEAR);
    line(0x05);
    line(0x0E);
    KIT_CALL(0x0FDBD6, jsr(EA_ABSL), OUTPUTS_B1_OFF);
    cmpi_w(1, var(KEEP_LINE));
    if (!bcc(EQ))
        KIT_CALL(0x0FDBE6, jsr(EA_ABSL), LINE1_LOW);
    at(0x0FDBEC);
    LINK_PRESENCE_TEST(0x0FDBF0, 0x0FDBFA);
    // The idle values through a BSR: with it the routine ends at $0FDC18.
    if (!bcc(NE)) {
        KIT_CALL(0x0FDC06, bsr_w, RESET_REGS);
        moveq(0, 0);
        bra();
    } else {
        at(0x0FDC0E);
        moveq(-1, 0);
    }
    at(0x0FDC10);
    mask_pop();
    movem_l_from(postinc(7), SAVED_RESULT);
    KIT_RTS();
}

// $0FDC18, function 8: D1.b = 0 clears output bit 2, else sets it; lines 2, 3, 4 and the
// line-1 pulse, whatever the output mode.
void link_driver_output_b2()
{
    movem_l_to(SAVED_ALL, predec(7));
    mask_push();
    moveq(0, 2);
    move_b(dn(1), dn(2));
    move_b(var(OUTPUT_SHADOW), dn(0));
    line_from_bit(0, 0, 0x02);
    line_from_bit(0, 1, 0x03);
    tst_b(dn(2));
    if (!bcc(EQ)) {
        bset(imm(2), dn(0));
        line(0x0C);
        bra();
    } else {
        at(0x0FDC6E);
        move_b(var(OUTPUT_SHADOW), dn(0));
        bclr(imm(2), dn(0));
        line(0x04);
    }
    // Every step is here; the forms end at $0FDCA6, 14 bytes short of the next entry.
    at(0x0FDC80);
    move_b(dn(0), var(OUTPUT_SHADOW));
    line(0x0F);
    line(0x09);
    line(0x01);
    mask_pop();
    movem_l_from(postinc(7), SAVED_ALL);
    KIT_RTS();
}

// $0FDCB4, function 9: line 1 high, through a BSR (a JSR would run into function 10).
void link_driver_line1_high()
{
    KIT_CALL(0x0FDCB4, bsr_w, LINE1_HIGH);
    KIT_RTS();
}

// $0FDCBA, function 10: the registers' idle values, then 0 := $18, 1 := its shadow with bits
// 1, 7, 6 clear and bit 0 set, 3 := 0. Its calls are BSRs: with JSRs it would run into
// function 12.
void link_driver_regs_default()
{
    movem_l_to(SAVED_ALL, predec(7));
    KIT_CALL(0x0FDCBE, bsr_w, RESET_REGS);
    moveq(0x18, 0);
    moveq(0, 1);
    KIT_CALL(0x0FDCC6, bsr_w, WRITE_REG);
    move_b(var(REGISTER_SHADOW + 1), dn(0));
    bclr(imm(1), dn(0));
    bset(imm(0), dn(0));
    bclr(imm(7), dn(0));
    bclr(imm(6), dn(0));
    moveq(1, 1);
    KIT_CALL(0x0FDCE2, bsr_w, WRITE_REG);
    moveq(0, 0);
    moveq(3, 1);
    KIT_CALL(0x0FDCEA, bsr_w, WRITE_REG);
    movem_l_from(postinc(7), SAVED_ALL);
    KIT_RTS();
}

// $0FDCF4 and $0FDD22, functions 12 and 13: register 0 with bit 1 cleared (or bits 1, 3, 4 set)
// and the link marked down (or up), unless busy. The register write is a BSR: with a JSR each
// would run two bytes into the next entry.
void link_driver_force_off()
{
    KORV_TAKE_STACK_DROP();
    movem_l_to(D(0, 1), predec(7));
    tst_w(var(BUSY));
    if (!bcc(NE)) {
        move_b(var(REGISTER_SHADOW), dn(0));
        andi_b(0xFD, dn(0));
        moveq(0, 1);
        KIT_CALL(0x0FDD0C, bsr_w, WRITE_REG);
        clr_w(var(CONNECTED));
        clr_w(var(DATA_FLAG));
    }
    at(FORCE_EXIT);
    LINK_TO(FORCE_EXIT);
}
void link_driver_force_exit()
{
    movem_l_from(postinc(7), D(0, 1));
    KIT_RTS();
}
void link_driver_force_on()
{
    KORV_TAKE_STACK_DROP();
    movem_l_to(D(0, 1), predec(7));
    tst_w(var(BUSY));
    if (!bcc(NE)) {
        move_b(var(REGISTER_SHADOW), dn(0));
        ori_b(0x1A, dn(0));
        moveq(0, 1);
        KIT_CALL(0x0FDD3A, bsr_w, WRITE_REG);
        move_w(imm(1), var(CONNECTED));
        move_w(imm(1), var(DATA_FLAG));
        bra();
    }
    LINK_TO(FORCE_EXIT);
}

// $0FDD50, function 14: operation 6 handed to the service (D0 = 0), or D0 = -1 while busy.
void link_driver_op6()
{
    movem_l_to(SAVED_RESULT, predec(7));
    tst_w(var(BUSY));
    if (!bcc(EQ)) {
        moveq(-1, 0);
        bra();
    } else {
        at(0x0FDD60);
        KIT_CALL(0x0FDD60, bsr_w, HINT_INSTALL);
        move_w(imm(1), var(BUSY));
        move_b(imm(6), var(OPERATION));
        clr_w(var(OP_RESULT));
        moveq(0, 0);
    }
    at(0x0FDD7C);
    movem_l_from(postinc(7), SAVED_RESULT);
    KIT_RTS();
}

// Reads register 2 from `top` until bit 1 is `until` (found = true, a branch to the next phase)
// or `limit` reads have not found it (found = false, falling out); D7 = the reads that did not.
#define LINK_MEASURE_PHASE(top, until, limit, found)                                            \
    do {                                                                                        \
        at(top);                                                                                \
        moveq(0, 7);                                                                            \
        for (;;) {                                                                              \
            at((top) + 2);                                                                      \
            moveq(2, 1);                                                                        \
            KIT_CALL((top) + 4, bsr_w, READ_REG);                                               \
            btst(imm(1), dn(0));                                                                \
            if (bcc((until) ? NE : EQ)) {                                                       \
                (found) = true;                                                                 \
                break;                                                                          \
            }                                                                                   \
            addq_l(1, dn(7));                                                                   \
            cmpi_l((limit), dn(7));                                                             \
            if (!bcc(NE)) {                                                                     \
                (found) = false;                                                                \
                break;                                                                          \
            }                                                                                   \
        }                                                                                       \
    } while (0)

namespace {
// The new measurements function 15 makes before it takes the line as silent.
constexpr int MEASURE_AGAIN_CAP = 16;
} // namespace

// $0FDD82, function 15: with interrupts masked, register 0's bit 1 cleared and bits 3, 4 set, a
// settling delay, then one high period of register 2's bit 1 timed and classed (0 to 6, also in
// op_result); -1 while busy.
void link_driver_measure_pulse()
{
    constexpr uint16_t SAVED = static_cast<uint16_t>(D(1, 7) | A(0, 6));
    constexpr uint32_t PHASE_A = 0x0FDDBA, PHASE_B = 0x0FDDD8, PHASE_C = 0x0FDDF6, CLASSIFY = 0x0FDE14;
    constexpr uint32_t AGAIN = 0x0FDE6A, EXIT = 0x0FDE6E;
    move_from_sr(predec(7));
    move_to_sr(imm(0x2700));
    movem_l_to(SAVED, predec(7));
    tst_w(var(BUSY));
    if (!bcc(EQ)) {
        moveq(-1, 0);
        bra_w();
    } else {
        at(0x0FDD9A);
        move_b(var(REGISTER_SHADOW), dn(0));
        andi_b(0xFD, dn(0));
        ori_b(0x18, dn(0));
        moveq(0, 1);
        KIT_CALL(0x0FDDAA, jsr(EA_ABSL), WRITE_REG);
        move_l(imm(0x48000), dn(0));
        do {
            at(0x0FDDB6);
            subq_l(1, dn(0));
        } while (bcc(NE));
        struct Window {
            uint16_t from, to;
            int8_t result;
        };
        constexpr Window windows[] = {
            {0x00B0, 0x0120, 5}, {0x01C0, 0x01E0, 4}, {0x0D20, 0x0DC0, 3}, {0x0650, 0x0670, 6}, {0x06C0, 0x06D8, 2},
        };
        int again = 0;
        for (;;) {
            bool found = false;
            LINK_MEASURE_PHASE(PHASE_A, false, 0x1000, found);
            if (!found) {
                moveq(1, 0);
                bra_w();
                break;
            }
            LINK_MEASURE_PHASE(PHASE_B, true, 0x3800, found);
            if (!found) {
                moveq(0, 0);
                bra_w();
                break;
            }
            LINK_MEASURE_PHASE(PHASE_C, false, 0x3800, found);
            if (!found) {
                moveq(1, 0);
                bra_w();
                break;
            }
            at(CLASSIFY);
            int8_t result = -1;
            cmpi_w(0x0080, dn(7));
            if (!bcc(CS)) {
                uint32_t window = CLASSIFY + 6;
                for (const Window& w : windows) {
                    at(window);
                    window += 16;
                    cmpi_w(w.from, dn(7));
                    if (bcc(CS))
                        continue;
                    cmpi_w(w.to, dn(7));
                    if (bcc(CC))
                        continue;
                    result = w.result;
                    break;
                }
            }
            if (result >= 0) {
                moveq(result, 0);
                bra();
                break;
            }
            at(AGAIN);
            // A length in no window measures again; a line that never gives one is taken as
            // silent after the cap (the guest loop has no bound of its own).
            if (++again > MEASURE_AGAIN_CAP) {
                set_d_l(0, 1);
                kit::note_returned(EXIT); // the port's own way to the exit: no guest instruction
                break;
            }
            bra_w();
        }
    }
    // Every step is here; the forms end at $0FDE7C, four bytes short of the next entry.
    at(EXIT);
    move_w(dn(0), var(OP_RESULT));
    movem_l_from(postinc(7), SAVED);
    move_to_sr(postinc(7));
    KIT_RTS();
}
