// The device's pins: a register selected over the data lines, eight bits moved in or out on
// line 4's clock with TH as the data line, the output lines, line 1 alone, the two sense
// samples, and a wait with interrupts masked.
#include "game/kit/kit.h"
#include "game/link/driver_layout.h"
#include "game/link/link_routines.h"

using namespace kit;
using namespace link;

// $0FF004: D1 bits 0-2 = register. Line 6 takes register bit 2, lines 2-4 the output shadow,
// the line-1 pulse, line 6 high, then lines 3 and 2 take register bits 1 and 0. D0, D1 kept.
// Each line's two branches are word branches: with them the routine ends at $0FF0D8.
void link_dev_select_reg()
{
    move_l(dn(0), predec(7));
    line_from_bit(1, 2, 0x06, true);
    move_b(var(OUTPUT_SHADOW), dn(0));
    line_from_bit(0, 0, 0x02, true);
    line_from_bit(0, 1, 0x03, true);
    line_from_bit(0, 2, 0x04, true);
    line(0x0F);
    line(0x09);
    line(0x01);
    line(0x0E);
    line_from_bit(1, 1, 0x03, true);
    line_from_bit(1, 0, 0x02, true);
    move_l(postinc(7), dn(0));
    KIT_RTS();
}

// $0FEED6: D0.b = value, D1.w = register. The shadow stored, the register selected, TH made an
// output, the eight bits sent bit 0 first, line 5 pulsed, TH an input again. D0.b = 0 after.
// The data bit's two branches are word branches: with them the routine ends at $0FEF8E.
void link_dev_write_reg()
{
    movem_l_to(static_cast<uint16_t>(D(1, 3) | A(0, 0)), predec(7));
    lea(var(REGISTER_SHADOW), 0);
    move_b(dn(0), index(0, 0, xd_w(1)));
    mask_push();
    line(0x05);
    KIT_CALL(0x0FEEF2, bsr_w, SELECT_REG);
    moveq(7, 2);
    bus_hold([] { ori_b(0x40, absl(PORT_CONTROL)); });
    line(0x04);
    uint32_t head = here();
    do {
        at(head);
        line(0x0C);
        lsr_b(1, 0);
        const uint32_t clear = here() + 4 + 8 + 4; // past the branch, the $44 and the BRA.W
        if (bcc_w(CC)) {
            at(clear);
            line(0x04);
        } else {
            line(0x44);
            bra_w();
        }
        at(clear + 8);
    } while (dbf(2));
    line(0x0D);
    nop();
    nop();
    line(0x05);
    mask_pop();
    bus_hold([] { andi_b(0xBF, absl(PORT_CONTROL)); });
    movem_l_from(postinc(7), static_cast<uint16_t>(D(1, 3) | A(0, 0)));
    KIT_RTS();
}

// $0FEF8E: D1 bits 0-2 = register. D0.l = its eight bits, sampled on TH bit 0 first. Every
// step is here; the forms end at $0FF000, four bytes short of the selection's entry.
void link_dev_read_reg()
{
    movem_l_to(D(1, 3), predec(7));
    mask_push();
    KIT_CALL(0x0FEF98, bsr_w, SELECT_REG);
    moveq(0, 0);
    moveq(7, 2);
    line(0x04);
    line(0x06);
    uint32_t head = here();
    do {
        at(head);
        line(0x0C);
        bus_hold([] { move_b(port(), dn(3)); });
        lsl_b(2, 3);
        roxr_b(1, 0);
        line(0x04);
        nop();
        nop();
    } while (dbf(2));
    line(0x0E);
    mask_pop();
    movem_l_from(postinc(7), D(1, 3));
    KIT_RTS();
}

// $0FEC72: with an output mode, shadow bits 1, 0 := 1, 0 and lines 4, 2, 3 updated, then the
// line-1 pulse. D0-D3 kept. Every step is here; the forms end at $0FECDC, 14 bytes short of
// the next entry.
void link_dev_outputs_b1_on()
{
    constexpr uint32_t RETURN = 0x0FECDA;
    tst_b(var(OUTPUT_MODE));
    if (bcc(EQ)) {
        at(RETURN);
        KIT_RTS();
    }
    move_l(dn(0), predec(7));
    mask_push();
    move_b(var(OUTPUT_SHADOW), dn(0));
    bclr(imm(0), dn(0));
    bset(imm(1), dn(0));
    move_b(dn(0), var(OUTPUT_SHADOW));
    line_from_bit(0, 2, 0x04);
    line(0x02);
    line(0x0B);
    line(0x0F);
    line(0x09);
    line(0x01);
    mask_pop();
    move_l(postinc(7), dn(0));
    at(RETURN);
    KIT_RTS();
}

// $0FECEA: with an output mode, shadow bit 0 := 0 (mode 2) or 1, bit 1 := 0, lines 2, 3, 4
// updated, then the line-1 pulse. D0.b = the shadow. Every step is here; the forms end at
// $0FED68, 20 bytes short of the next entry.
void link_dev_outputs_b1_off()
{
    constexpr uint32_t RETURN = 0x0FED66;
    tst_b(var(OUTPUT_MODE));
    if (bcc(EQ)) {
        at(RETURN);
        KIT_RTS();
    }
    mask_push();
    move_b(var(OUTPUT_SHADOW), dn(0));
    cmpi_b(2, var(OUTPUT_MODE));
    if (!bcc(NE)) {
        bclr(imm(0), dn(0));
        line(0x02);
        bra();
    } else {
        at(0x0FED16);
        bset(imm(0), dn(0));
        line(0x0A);
    }
    at(0x0FED22);
    bclr(imm(1), dn(0));
    move_b(dn(0), var(OUTPUT_SHADOW));
    line(0x03);
    line_from_bit(0, 2, 0x04);
    line(0x0F);
    line(0x09);
    line(0x01);
    mask_pop();
    at(RETURN);
    KIT_RTS();
}

namespace {
void line1(uint8_t level)
{
    mask_push();
    line(0x07);
    line(level);
    mask_pop();
}
// One sense sample with line 7 at `line7`, at `entry`: D0.l = TH (1 or 0).
void sense(uint32_t entry, uint8_t line7)
{
    mask_push();
    line(line7);
    line(0x08);
    moveq(0, 0);
    bus_hold([entry] {
        btst(imm(6), port());
        if (!bcc(EQ))
            moveq(1, 0);
        at(entry + 0x38);
    });
    line(0x00);
    mask_pop();
}
} // namespace

// $0FED7C and $0FED9A: line 7 low, then line 1 low or high. Every step is here; the forms end
// 4 and 68 bytes short of the next entries.
void link_dev_line1_low()
{
    line1(0x01);
    KIT_RTS();
}
void link_dev_line1_high()
{
    line1(0x09);
    KIT_RTS();
}

// $0FEDFA and $0FEE52: a sample of TH with line 7 high or low around line 0's strobe. Every
// step is here; the forms end 10 and 54 bytes short of the next entries.
void link_dev_sense_line7_high()
{
    sense(SENSE_HIGH, 0x0F);
    KIT_RTS();
}
void link_dev_sense_line7_low()
{
    sense(SENSE_LOW, 0x07);
    KIT_RTS();
}

// $0FF0D8: D0.l counts of 7,570 cycles with interrupts masked; D0 = $FFFFFFFF after. The exit
// branch takes the word form (the same time): with it the routine ends at $0FF104.
void link_delay_masked()
{
    constexpr uint32_t COUNT = 0x0FF0E2, ROUND = 0x0FF0EE, NOPS = 0x0FF0F4, EXIT = 0x0FF0FC;
    movem_l_to(D(1, 2), predec(7));
    move_from_sr(dn(2));
    ori_sr(0x0700);
    for (;;) {
        at(COUNT);
        move_l(imm(235), dn(1));
        subq_l(1, dn(0));
        if (bcc_w(CS))
            break;
        for (;;) {
            at(ROUND);
            if (!dbf(1)) {
                bra();
                break;
            }
            at(NOPS);
            nop();
            nop();
            nop();
            bra();
        }
    }
    at(EXIT);
    move_to_sr(dn(2));
    movem_l_from(postinc(7), D(1, 2));
    KIT_RTS();
}
