// The system program's entry table, the peripheral probe of a controller or expansion port, the
// probe at every start that resets the link only for the link device, and the way out.
#include "game/kit/kit.h"
#include "game/sysprog/sysprog_routines.h"
#include "port/restart/restart_point.h"

using namespace kit;

namespace {
constexpr uint32_t PROBE_TABLE = 0x0FA5B4; // four {value, mask} pairs, image data
constexpr uint32_t Z80_BUS = 0xA11100;
constexpr uint32_t LINK_DRIVER = 0x0FD80E;
constexpr uint32_t SYSPROG_BOOT = 0x0FA020;

// A slot of the entry table: JMP to an absolute long address.
template <uint32_t TARGET>
void entry_slot()
{
    KORV_TAKE_STACK_DROP();
    jmp(absl(TARGET));
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(TARGET);
}
} // namespace

void sysprog_entry_boot() { entry_slot<SYSPROG_BOOT>(); }       // $0FA000
void sysprog_entry_reset_probe() { entry_slot<0x0FAA40>(); }    // $0FA006
void sysprog_entry_vint() { entry_slot<0x0FA08E>(); }           // $0FA00C
void sysprog_entry_read_port_id() { entry_slot<0x0FA556>(); }   // $0FA018

// $0FA556: A6 = a port's data register (its control register at A6 + 6). Four write-and-read-
// back steps with interrupts masked and the Z80 off its bus; D7.l = the identifier, 0-15 (bit
// 3 first). D1, D2, A5 and SR come back as they were.
void read_peripheral_id()
{
    movem_l_to(static_cast<uint16_t>(D(1, 2) | A(5, 5)), predec(7));
    move_from_sr(predec(7));
    ori_sr(0x0700);
    move_w(imm(0x0100), absl(Z80_BUS));
    do {
        at(0x0FA568);
        btst(imm(0), absl(Z80_BUS));
    } while (bcc(NE));
    lea(pcdisp(PROBE_TABLE), 5);
    move_b(ind(5), disp(6, 6));
    moveq(8, 1);
    move_w(imm(100), dn(7));
    do {
        at(0x0FA580);
        nop();
        nop();
        nop();
    } while (dbf(7));
    moveq(0, 7);
    do {
        at(0x0FA58C);
        move_b(postinc(5), ind(6));
        for (int i = 0; i < 5; ++i)
            nop();
        move_b(ind(6), dn(2));
        and_b(postinc(5), dn(2));
        if (!bcc(EQ))
            or_b(dn(1), dn(7));
        at(0x0FA5A0);
        lsr_b(1, 1);
    } while (bcc(NE));
    move_w(imm(0), absl(Z80_BUS));
    move_to_sr(postinc(7));
    movem_l_from(postinc(7), static_cast<uint16_t>(D(1, 2) | A(5, 5)));
    KIT_RTS();
}

// $0FA770: the V-blank diversion address and VDP register 0, then the RTS at $0FA782.
void sysprog_link_reset_finish()
{
    move_l(imm(0x000FA782), absl(0xFF0042));
    move_w(imm(0x8004), absl(0xC00004));
    at(0x0FA782);
    KIT_RTS();
}

// $0FAA10: back into the game through the reset vector when the header byte at $0001C5 is "0",
// else the system program's boot again. Both are loop entries: they go through the port's
// restart point (A7 as it stands), so no native frames stay behind.
void sysprog_exit()
{
    KORV_TAKE_STACK_DROP();
    cmpi_b(0x30, absl(0x0001C5));
    if (bcc_w(NE)) {
        restart_at(SYSPROG_BOOT);
        KORV_HAND_BACK_STACK_DROP();
        KIT_TAIL(SYSPROG_BOOT);
    }
    KIT_CALL(0x0FAA1C, bsr_s, 0x0FAA24);
    movea_l(absw(0x0004), 0);
    jmp(ind(0));
    restart_at(m68k_regs.a[0] & 0xFFFFFF);
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL_COMPUTED(m68k_regs.a[0]);
}

// $0FAA24: the game's V-blank no longer diverted, the link flags and the state cleared, the
// device's initialisation (its result not looked at), then the finish at $0FA770.
void sysprog_link_reset()
{
    KORV_TAKE_STACK_DROP();
    clr_w(absl(0xFF0040));
    clr_w(absl(0xFF0050));
    clr_w(absw(static_cast<int16_t>(0xC402)));
    moveq(0, 0);
    KIT_CALL(0x0FAA36, jsr(EA_ABSL), LINK_DRIVER);
    bra_w();
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(0x0FA770);
}

// $0FAA40: the expansion port's identifier; only the link device (0) resets the link.
void sysprog_reset_probe()
{
    KORV_TAKE_STACK_DROP();
    movea_l(imm(0xA10007), 6);
    KIT_CALL(0x0FAA46, bsr_w, 0x0FA556);
    tst_b(dn(7));
    if (bcc(EQ)) {
        KORV_HAND_BACK_STACK_DROP();
        KIT_TAIL(0x0FAA24);
    }
    KORV_HAND_BACK_STACK_DROP();
    KIT_RTS();
}
