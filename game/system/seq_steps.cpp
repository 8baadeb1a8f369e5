// The opening's step routines: palette rows, the framing of the picture, the noise sound, the
// scroll words and the start of the opening's Z80 program. Each call counts one frame.
#include "game/kit/kit.h"
#include "game/system/system_routines.h"

using namespace kit;

namespace {
constexpr uint32_t STEP = 0xFF0130;
constexpr uint32_t COUNTDOWN = 0xFF0132;
constexpr uint32_t FILL_STEP = 0xFF0158;
constexpr uint32_t PLANE_A = 0xFF8000;
constexpr uint32_t PSG = 0xC00011;
constexpr uint16_t FRAME_TILE = 0x64FF;

struct PaletteStep {
    uint8_t reload, end;
    uint32_t base;
    uint16_t stride;
    uint8_t words;
    uint32_t destination;
    uint32_t site;     // the JSR to copy_word_run; the RTS follows it
    bool word_exits;   // the two early exits are BNE.W and BCC.W
};

// Counts the frame down; on a new step below the end value copies one row. True when the
// routine must return at once (a return request came back from the copy). Every exit reaches
// the RTS after the copy's JSR.
bool palette_step(const PaletteStep& p)
{
    const uint32_t ret = p.site + 4;
    subq_b(1, absl(COUNTDOWN));
    if (p.word_exits ? bcc_w(NE) : bcc(NE)) {
        at(ret);
        return false;
    }
    move_b(imm(p.reload), absl(COUNTDOWN));
    addq_b(1, absl(STEP));
    cmpi_b(p.end, absl(STEP));
    if (p.word_exits ? bcc_w(CC) : bcc(CC)) {
        at(ret);
        return false;
    }
    moveq(0, 0);
    move_b(absl(STEP), dn(0));
    mulu(imm(p.stride), 0);
    lea(absl(p.base), 1);
    adda_w(dn(0), 1);
    lea(absl(p.destination), 2);
    moveq(static_cast<int8_t>(p.words - 1), 0);
    kit::note_call(p.site, jsr(EA_ABSW), 0x00284E);
    if (korv_jsr(p.site, 0x00284E, ret, jsr(EA_ABSW).cycles, dispatch_slot<0x00284E>()))
        return true;
    kit::note_returned(ret);
    return false;
}

// Cells 0-39 of one row of the plane-A buffer; D0 holds the row's byte offset.
void fill_row()
{
    lea(absl(PLANE_A), 1);
    adda_w(dn(0), 1);
    moveq(39, 0);
    const uint32_t head = here();
    do {
        at(head);
        move_w(imm(FRAME_TILE), postinc(1));
    } while (dbf(0));
}

// Rows 0-27 of one column of the plane-A buffer; D0 holds the column's byte offset.
void fill_column()
{
    lea(absl(PLANE_A), 1);
    adda_w(dn(0), 1);
    moveq(27, 0);
    const uint32_t head = here();
    do {
        at(head);
        move_w(imm(FRAME_TILE), ind(1));
        lea(disp(1, 128), 1);
    } while (dbf(0));
}

// The noise channel at full volume on tone channel 2's rate, period 0.
void psg_noise_setup()
{
    move_b(imm(0xF0), absl(PSG));
    move_b(imm(0xE7), absl(PSG));
    move_b(imm(0xC0), absl(PSG));
    move_b(imm(0x00), absl(PSG));
}

// The opening's long wait: NOP, NOP, SUBQ.L #1,D0, BNE until D0 runs out. Rounds are charged
// in blocks while the slice budget allows, one by one when it does not, so the loop yields
// through the ordinary budget checks.
void delay_loop()
{
    constexpr uint32_t ROUND = 2 * timing::NOP + timing::quick(EA_DN, L) + timing::BRANCH;
    constexpr uint32_t BLOCK = 4096;
    bool again = true;
    const uint32_t head = here();
    while (again) {
        uint32_t left = m68k_regs.d[0];
        uint32_t rounds = left == 0 || left > BLOCK ? BLOCK : left;
        fused(ROUND * rounds, 4 * rounds, [&] {
            for (uint32_t i = 0; i < rounds; ++i) {
                at(head);
                nop();
                nop();
                subq_l(1, dn(0));
                again = bcc(NE);
            }
        });
    }
}

// Sends one command byte to the opening Z80 program's mailbox under a bus request, then waits.
void driver_command(uint8_t command)
{
    move_w(imm(0x0100), absl(0xA11100));
    const uint32_t grant = here();
    do {
        at(grant);
        btst(imm(0), absl(0xA11100));
    } while (bcc(NE));
    move_b(imm(command), absl(0xA01FFF));
    move_w(imm(0), absl(0xA11100));
    move_l(imm(0x00060000), dn(0));
    delay_loop();
    nop();
    nop();
}
} // namespace

// $00297C: rows 1-7 of $0037DA (10 colours) into line 0, colours 0-9, every 8 frames.
void opening_palette_step_a()
{
    if (palette_step({8, 8, 0x0037DA, 20, 10, 0xFF0300, 0x0029BC, true}))
        return;
    KIT_RTS();
}

// $002A34: rows of 9 colours of $0037DA into line 1, colours 1-9, every 8 frames.
void opening_palette_step_b()
{
    if (palette_step({8, 8, 0x0037DA, 18, 9, 0xFF0322, 0x002A70, false}))
        return;
    KIT_RTS();
}

// $002BA4: rows 0-14 of $003A54 into line 1, colours 2-11, every 4 frames; on even steps
// also a row of $003B80 into line 0, colours 3-15.
void opening_palette_step_c()
{
    constexpr uint32_t RETURN = 0x002C10;
    subq_b(1, absl(COUNTDOWN));
    if (bcc(NE)) {
        at(RETURN);
        KIT_RTS();
    }
    move_b(imm(4), absl(COUNTDOWN));
    addq_b(1, absl(STEP));
    cmpi_b(15, absl(STEP));
    if (bcc(CC)) {
        at(RETURN);
        KIT_RTS();
    }
    moveq(0, 0);
    move_b(absl(STEP), dn(0));
    mulu(imm(20), 0);
    lea(absl(0x003A54), 1);
    adda_w(dn(0), 1);
    lea(absl(0xFF0324), 2);
    moveq(9, 0);
    KIT_CALL(0x002BE0, jsr(EA_ABSW), 0x00284E);
    btst(imm(0), absl(STEP));
    if (bcc(NE)) {
        at(RETURN);
        KIT_RTS();
    }
    moveq(0, 0);
    move_b(absl(STEP), dn(0));
    lsr_b(1, 0);
    mulu(imm(26), 0);
    lea(absl(0x003B80), 1);
    adda_w(dn(0), 1);
    lea(absl(0xFF0306), 2);
    moveq(12, 0);
    KIT_CALL(0x002C0C, jsr(EA_ABSW), 0x00284E);
    KIT_RTS();
}

// $002C5E: rows 0-7 of $0047B2 into line 0, colours 3-15, every 4 frames.
void opening_palette_step_d()
{
    if (palette_step({4, 8, 0x0047B2, 26, 13, 0xFF0306, 0x002C9A, false}))
        return;
    KIT_RTS();
}

// $002A76: one ring of tile $64FF around the picture a call, from the edges inward: rows n and
// 27 - n, and from the second call columns n - 1 and 40 - n; twelve rings in all.
void opening_plane_fill_step()
{
    cmpi_b(12, absl(FILL_STEP));
    if (bcc_w(CC)) {
        at(0x002B12);
        KIT_RTS();
    }
    move_w(imm(0), absl(0xFF0300));
    moveq(0, 0);
    move_b(absl(FILL_STEP), dn(0));
    lsl_w(7, 0);
    fill_row();
    moveq(27, 0);
    sub_b(absl(FILL_STEP), dn(0));
    lsl_w(7, 0);
    fill_row();
    tst_b(absl(FILL_STEP));
    if (!bcc(EQ)) {
        moveq(0, 0);
        move_b(absl(FILL_STEP), dn(0));
        subq_w(1, dn(0));
        add_w(dn(0), dn(0));
        fill_column();
        moveq(40, 0);
        sub_b(absl(FILL_STEP), dn(0));
        add_w(dn(0), dn(0));
        fill_column();
    }
    at(0x002B0C);
    addq_b(1, absl(FILL_STEP));
    KIT_RTS();
}

// $002B20: every 32 frames the noise sound at the next of eight attenuation steps from $003A4C.
// The zero byte of the set-up goes out with CLR.B (a read of the port, then the write): the
// routine's 90 bytes end at psg_silence.
void psg_noise_step()
{
    constexpr uint32_t RETURN = 0x002B78;
    subq_b(1, absl(COUNTDOWN));
    if (bcc(NE)) {
        at(RETURN);
        KIT_RTS();
    }
    move_b(imm(32), absl(COUNTDOWN));
    addq_b(1, absl(STEP));
    cmpi_b(8, absl(STEP));
    if (bcc(CC)) {
        at(RETURN);
        KIT_RTS();
    }
    // The attenuation byte by a PC-relative index, so that only D0 changes.
    moveq(0, 0);
    move_b(absl(STEP), dn(0));
    addi_w(0x003A4C - 0x002B4E, dn(0));
    move_b(pcindex(0x002B4E, xd_w(0)), dn(0));
    andi_w(0x00FF, dn(0));
    move_b(imm(0xF0), absl(PSG));
    move_b(imm(0xE7), absl(PSG));
    move_b(imm(0xC0), absl(PSG));
    clr_b(absl(PSG));
    move_b(dn(0), absl(PSG));
    KIT_RTS();
}

// $002B7A: the noise channel set up and silenced.
void psg_silence()
{
    psg_noise_setup();
    move_b(imm(0xFF), absl(PSG));
    KIT_RTS();
}

// $002954: plane A's horizontal scroll word one to the left.
void hscroll_word_decrement()
{
    subq_w(1, absl(0xFF0200));
    KIT_RTS();
}

// $002CA0: the vertical scroll word one further while below 56.
void vscroll_word_increment()
{
    cmpi_w(56, absl(0xFF0204));
    if (bcc(CC)) {
        at(0x002CB0);
        KIT_RTS();
    }
    addq_w(1, absl(0xFF0204));
    KIT_RTS();
}

// $0029C2: commands $81 and $82 to the opening Z80 program, each followed by a wait of about
// 80 frames, with interrupts masked throughout.
void opening_driver_start()
{
    move_to_sr(imm(0x2700));
    driver_command(0x81);
    driver_command(0x82);
    move_to_sr(imm(0x2300));
    KIT_RTS();
}
