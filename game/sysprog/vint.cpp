// The system program's V-blank service: pads, the sprite, colour and plane copies by DMA, the
// state's V-blank handler, the link steps; the transfer clock and the number drawing it uses.
#include "game/kit/kit.h"
#include "game/sysprog/sysprog_routines.h"

using namespace kit;

namespace {
constexpr uint16_t ALL_BUT_A7 = static_cast<uint16_t>(D(0, 7) | A(0, 6));
constexpr uint32_t Z80_BUS = 0xA11100;

struct DmaCopy {
    uint32_t length, source;
    uint16_t first, second;
    uint32_t address, ram;
};
constexpr DmaCopy SPRITES{0x94019340, 0x96829500, 0x5800, 0x0083, 0x58000003, 0xFF0400};
constexpr DmaCopy COLOURS{0x94009340, 0x96819580, 0xC000, 0x0080, 0xC0000000, 0xFF0300};
constexpr DmaCopy PLANE_A{0x94079300, 0x96C09500, 0x6000, 0x0083, 0x60000003, 0xFF8000};

// A copy from RAM to the VDP: the registers, the start word from the stack once the Z80 is off
// the bus, then the destination's first word again by the processor. 80 bytes from `site`.
void dma_copy(uint32_t site, const DmaCopy& c)
{
    move_from_sr(predec(7));
    ori_sr(0x0700);
    move_w(imm(0x0100), absl(Z80_BUS));
    lea(absl(0xC00004), 4);
    move_l(imm(c.length), ind(4));
    move_l(imm(c.source), ind(4));
    move_w(imm(0x977F), ind(4));
    move_w(imm(c.first), ind(4));
    move_w(imm(c.second), predec(7));
    do {
        at(site + 0x2C);
        btst(imm(0), absl(Z80_BUS));
    } while (bcc(NE));
    move_w(postinc(7), ind(4));
    move_w(imm(0), absl(Z80_BUS));
    move_l(imm(c.address), ind(4));
    move_w(absl(c.ram), disp(4, -4));
    move_to_sr(postinc(7));
}

// RTE: SR and the PC from the stack; the interrupt entry's dispatch loop ends (a pending
// interrupt waits for the restore of the interrupted state).
void rte()
{
    uint32_t& a7 = m68k_regs.a[7];
    uint16_t sr = m68k_read16(a7);
    a7 += 2;
    m68k_regs.pc = m68k_read32(a7) & 0xFFFFFF;
    a7 += 4;
    m68k_regs.sr = static_cast<uint16_t>(sr & 0xA71F);
    charge(timing::RTE, 2, Flow::jump);
    *return_request = 1;
}
} // namespace

// $0FA08E: entered by the jump of the game's V-blank routine (registers pushed, mask 7).
void sysprog_vint_service()
{
    KIT_CALL(0x0FA08E, bsr_w, 0x0FA4E0);
    btst(imm(0), absw(static_cast<int16_t>(0xC410)));
    if (!bcc(EQ))
        dma_copy(0x0FA09A, SPRITES);
    at(0x0FA0EA);
    KIT_CALL(0x0FA0EA, bsr_w, 0x0FA336);
    btst(imm(1), absw(static_cast<int16_t>(0xC410)));
    if (!bcc(EQ)) {
        dma_copy(0x0FA0F6, PLANE_A);
        move_w(absl(0xFFC402), dn(0));
        if (!bcc(PL)) {
            andi_w(0x007C, dn(0));
            KIT_CALL_COMPUTED(0x0FA152, jsr(EA_PCINDEX), 0x0FA17C + d_w(0));
            addq_b(1, absw(static_cast<int16_t>(0xC411)));
        }
    }
    at(0x0FA15A);
    tst_b(absl(0xFF0050));
    if (!bcc(PL)) {
        // Seam: the link driver's tick, built with the expansion-port link.
        KIT_CALL(0x0FA162, jsr(EA_ABSL), 0x0FD82E);
    }
    at(0x0FA168);
    // Seam: the link service in the V-blank, built with the link.
    KIT_CALL(0x0FA168, bsr_w, 0x0FACA4);
    clr_b(absw(static_cast<int16_t>(0xC410)));
    clr_b(absl(0xFF0120));
    movem_l_from(postinc(7), ALL_BUT_A7);
    rte();
}

// $0FA4E0: both pads, the Z80 held off its bus.
void sysprog_read_pads()
{
    move_w(imm(0x0100), absl(Z80_BUS));
    do {
        at(0x0FA4E8);
        btst(imm(0), absl(Z80_BUS));
    } while (bcc(NE));
    KIT_CALL(0x0FA4F2, bsr_s, 0x0FA4FE);
    move_w(imm(0), absl(Z80_BUS));
    KIT_RTS();
}

// $0FA4FE: pad 1 into $FF0140, then pad 2 by falling into the reader.
void sysprog_read_pad_ports()
{
    lea(absl(0xFF0140), 5);
    lea(absl(0xA10003), 6);
    KIT_CALL(0x0FA50A, bsr_w, 0x0FA510);
    addq_w(2, an(6));
    KIT_TAIL(0x0FA510);
}

// $0FA510: a three-button pad at A6; held and newly pressed bytes to (A5)+.
void sysprog_read_pad()
{
    move_b(imm(0), ind(6));
    nop();
    nop();
    move_b(ind(6), dn(7));
    lsl_b(2, 7);
    move_b(imm(0x40), ind(6));
    andi_w(0x00C0, dn(7));
    move_b(ind(6), dn(6));
    andi_w(0x003F, dn(6));
    or_b(dn(6), dn(7));
    not_b(dn(7));
    move_b(ind(5), dn(6));
    eor_b(dn(7), dn(6));
    move_b(dn(7), postinc(5));
    and_b(dn(7), dn(6));
    move_b(dn(6), postinc(5));
    KIT_RTS();
}

// $0FA336: the colour buffer to CRAM when asked, after a fixed delay on a 50 Hz console.
void sysprog_vint_palette_dma()
{
    bclr(imm(0), absw(static_cast<int16_t>(0xC412)));
    if (bcc(EQ)) {
        at(0x0FA3A4);
        KIT_RTS();
    }
    btst(imm(6), absl(0xA10001));
    if (!bcc(EQ)) {
        move_w(imm(0x06EE), dn(7));
        do {
            at(0x0FA34C);
        } while (dbf(7));
    }
    at(0x0FA350);
    dma_copy(0x0FA350, COLOURS);
    addq_w(1, absw(static_cast<int16_t>(0xC41A)));
    KIT_RTS();
}

// $0FBF2C: state 12's V-blank handler, the remaining time of the transfer as minutes and
// seconds in plane A.
void sysprog_vint_transfer_clock()
{
    KORV_TAKE_STACK_DROP();
    cmpi_b(0xC0, absl(0xFFC556));
    if (bcc(CC)) {
        at(0x0FBF2A); // the RTS just before the handler

        KORV_HAND_BACK_STACK_DROP();
        KIT_RTS();
    }
    moveq(0, 0);
    move_w(absw(static_cast<int16_t>(0xC560)), dn(0));
    sub_w(absw(static_cast<int16_t>(0xC55A)), dn(0));
    tst_b(absl(0xFFC580));
    if (!bcc(EQ)) {
        move_w(absw(static_cast<int16_t>(0xC55E)), dn(0));
        sub_w(absw(static_cast<int16_t>(0xC558)), dn(0));
    }
    at(0x0FBF50);
    divu(imm(60), 0, 0x0FBF50);
    andi_l(0x0000FFFF, dn(0));
    divu(imm(60), 0, 0x0FBF5A);
    move_w(dn(0), dn(7));
    lea(absl(0xFF8A30), 5);
    KIT_CALL(0x0FBF66, bsr_w, 0x0FA834);
    addq_w(4, an(5));
    swap(0);
    move_w(dn(0), dn(7));
    bra_w();
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(0x0FA834);
}

// $0FA834: D7.w (0-99) as two decimal digits: packed into BCD, then drawn as hex.
void sysprog_draw_decimal2()
{
    andi_l(0x0000FFFF, dn(7));
    divu(imm(10), 7, 0x0FA83A);
    move_w(dn(7), dn(6));
    swap(7);
    lsl_w(4, 6);
    add_w(dn(6), dn(7));
    KIT_TAIL(0x0FA846);
}

// $0FA846: D7.b as two hex digits, high nibble first. The push, shift and mask reach $0FA84E,
// four bytes short of the BSR.S at $0FA852 that the program's description names; the call
// keeps that site and its return address $0FA854.
void sysprog_draw_hex2()
{
    KORV_TAKE_STACK_DROP();
    move_w(dn(7), predec(7));
    asr_b(4, 7);
    andi_w(0x000F, dn(7));
    KIT_CALL(0x0FA852, bsr_s, 0x0FA85A);
    move_w(postinc(7), dn(7));
    andi_w(0x000F, dn(7));
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(0x0FA85A);
}

// $0FA85A: one hex digit as a big character at A5.
void sysprog_draw_hex_digit()
{
    KORV_TAKE_STACK_DROP();
    addi_b(0x30, dn(7));
    cmpi_b(0x39, dn(7));
    if (!bcc(LS))
        addq_b(7, dn(7));
    at(0x0FA866);
    jmp(absl(0x0FAB4A));
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(0x0FAB4A);
}
