// Palette fades and the colour cycles of palette line 0, stepped once a frame in the colour
// buffer $FF0300 (the V-blank routine copies it to CRAM).
#include "game/kit/kit.h"
#include "game/system/system_routines.h"

using namespace kit;

namespace {
constexpr uint32_t COLOURS = 0xFF0300;
constexpr uint32_t TARGET = 0xFF0380;
constexpr uint32_t RANGE_START = 0xFF0210;
constexpr uint32_t RANGE_COUNT = 0xFF0212;
constexpr uint32_t CYCLE_STEP = 0xFF0130;
constexpr uint32_t CYCLE_COUNTDOWN = 0xFF0132;
constexpr uint32_t FRAME_TIMER = 0xFF0150;
constexpr uint32_t CYCLE_ROWS = 0x004992; // four rows of 13 colours
} // namespace

// $005DBA: blackens the whole buffer, then 21 frames of fade_in_step toward $FF0380.
void fade_in()
{
    move_l(imm(0x0000003F), absl(RANGE_START));
    lea(absl(COLOURS), 0);
    adda_w(absl(RANGE_START), 0);
    moveq(0, 0);
    move_w(absl(RANGE_COUNT), dn(1));
    do {
        at(0x005DD8);
        move_w(dn(0), postinc(0));
    } while (dbf(1));
    moveq(20, 4);
    do {
        at(0x005DE0);
        KIT_CALL(0x005DE0, jsr(EA_ABSL), 0x005DF2);
        KIT_CALL(0x005DE6, jsr(EA_ABSL), 0x005AC6);
    } while (dbf(4));
    KIT_RTS();
}

// $005DF2: one step of every colour of the range toward its target. The range's start is read
// once, into D0.
void fade_in_step()
{
    move_w(absl(RANGE_START), dn(0));
    lea(absl(COLOURS), 0);
    adda_w(dn(0), 0);
    lea(absl(TARGET), 1);
    adda_w(dn(0), 1);
    move_w(absl(RANGE_COUNT), dn(0));
    do {
        at(0x005E0E);
        KIT_CALL(0x005E0E, bsr_s, 0x005E16);
    } while (dbf(0));
    KIT_RTS();
}

// $005E16: one level of blue, else green, else red toward the target word at (A1)+.
void fade_in_colour()
{
    move_w(postinc(1), dn(2));
    move_w(ind(0), dn(3));
    cmp_w(dn(2), 3);
    if (!bcc(NE)) {
        addq_l(2, an(0));
        KIT_RTS();
        return;
    }
    at(0x005E22);
    move_w(dn(3), dn(1));
    addi_w(0x0200, dn(1));
    cmp_w(dn(1), 2);
    if (!bcc(CS)) { // D3 + $200 <= D2
        move_w(dn(1), postinc(0));
        KIT_RTS();
        return;
    }
    at(0x005E30);
    move_w(dn(3), dn(1));
    addi_w(0x0020, dn(1));
    cmp_w(dn(1), 2);
    if (!bcc(CS)) { // D3 + $20 <= D2
        move_w(dn(1), postinc(0));
        KIT_RTS();
        return;
    }
    at(0x005E3E);
    addq_w(2, postinc(0));
    KIT_RTS();
}

// $005E42: 21 frames of fade_out_step over the whole buffer.
void fade_out()
{
    move_l(imm(0x0000003F), absl(RANGE_START));
    moveq(20, 4);
    do {
        at(0x005E4E);
        KIT_CALL(0x005E4E, jsr(EA_ABSW), 0x005E5E);
        KIT_CALL(0x005E52, jsr(EA_ABSL), 0x005AC6);
    } while (dbf(4));
    KIT_RTS();
}

// $005E5E: darkens every colour of the range by one level.
void fade_out_step()
{
    move_w(absl(RANGE_START), dn(0));
    lea(absl(COLOURS), 0);
    adda_w(dn(0), 0);
    move_w(absl(RANGE_COUNT), dn(0));
    do {
        at(0x005E72);
        KIT_CALL(0x005E72, bsr_s, 0x005E7A);
    } while (dbf(0));
    KIT_RTS();
}

// $005E7A: one level off red, else green, else blue of the colour at (A0)+.
void fade_out_colour()
{
    move_w(ind(0), dn(2));
    if (!bcc(EQ)) {
        uint32_t site = 0x005E7E;
        for (uint16_t field : {uint16_t{0x000E}, uint16_t{0x00E0}, uint16_t{0x0E00}}) {
            at(site);
            move_w(dn(2), dn(1));
            andi_w(field, dn(1));
            if (!bcc(EQ)) {
                if (field == 0x000E)
                    subq_w(2, postinc(0));
                else
                    subi_w(field & 0x0222, postinc(0));
                KIT_RTS();
                return;
            }
            site += field == 0x000E ? 12 : 14;
        }
    }
    at(0x005EA6);
    addq_l(2, an(0));
    KIT_RTS();
}

namespace {
// The shared body of the two colour cycles: rows stepped by `step` every four frames while
// the step stays in range, then 30 frames of hold.
void palette_cycle(uint8_t first_step, uint16_t colour, int step, uint32_t wait_ret, uint32_t copy_ret,
                   uint32_t hold_ret)
{
    move_b(imm(1), absl(CYCLE_COUNTDOWN));
    move_b(imm(first_step), absl(CYCLE_STEP));
    move_w(imm(colour), absl(0xFF0324));
    for (;;) {
        do {
            at(wait_ret - 6);
            KIT_CALL(wait_ret - 6, jsr(EA_ABSL), 0x005AC6);
            subq_b(1, absl(CYCLE_COUNTDOWN));
        } while (bcc(NE));
        if (step > 0) {
            addq_b(1, absl(CYCLE_STEP));
            cmpi_b(4, absl(CYCLE_STEP));
            if (bcc(CC))
                break;
        } else {
            subq_b(1, absl(CYCLE_STEP));
            if (bcc(MI))
                break;
        }
        move_b(imm(4), absl(CYCLE_COUNTDOWN));
        moveq(0, 0);
        move_b(absl(CYCLE_STEP), dn(0));
        mulu(imm(26), 0);
        lea(absl(CYCLE_ROWS), 1);
        adda_l(dn(0), 1);
        lea(absl(0xFF0306), 2);
        moveq(12, 0);
        KIT_CALL(copy_ret - 4, bsr_w, 0x00284E);
        bra();
    }
    at(copy_ret + 2);
    move_w(imm(30), absl(FRAME_TIMER));
    do {
        at(hold_ret - 6);
        KIT_CALL(hold_ret - 6, jsr(EA_ABSL), 0x005AC6);
        tst_w(absl(FRAME_TIMER));
    } while (bcc(NE));
    KIT_RTS();
}
} // namespace

// $00342A: rows 1-3 of the cycle table into colours 3-15 of line 0, then a 30-frame hold.
void palette_cycle_in() { palette_cycle(0, 0x0642, +1, 0x003448, 0x003488, 0x003498); }

// $0034A2: rows 3-0 of the cycle table, then a 30-frame hold.
void palette_cycle_out() { palette_cycle(4, 0x0C86, -1, 0x0034C0, 0x0034F8, 0x003508); }

// $00284E: copies D0.w + 1 words from (A1)+ to (A2)+.
void copy_word_run()
{
    do {
        at(0x00284E);
        move_w(postinc(1), postinc(2));
    } while (dbf(0));
    KIT_RTS();
}
