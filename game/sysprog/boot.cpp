// The system program's boot, its main loop over the state routines, the VDP set-up, the state
// table and the bare returns that tables reach.
#include "game/kit/kit.h"
#include "game/sysprog/sysprog_routines.h"
#include "game/sysprog/sysprog_kit.h"

using namespace kit;

namespace {
constexpr uint32_t VDP_TABLE = 0x0FA1D4;
constexpr uint32_t VDP_PAL_REG1 = 0x0FA1F2;
constexpr uint32_t STATE_TABLE = 0x0FA06C;
} // namespace

using sysprog::bra_w_entry;

// $0FA020: takes the V-blank over, programs the VDP, notes the version register, requests the
// main screen and runs the state routines for ever.
void sysprog_boot()
{
    ori_sr(0x0700);
    move_w(imm(0xFFFF), absl(0xFF0040));
    KIT_CALL(0x0FA02C, bsr_w, 0x0FA18E);
    move_b(absl(0xA10001), absl(0xFF0042));
    move_w(imm(4), absl(0xFFC400));
    clr_w(absw(static_cast<int16_t>(0xC540)));
    andi_sr(0xF8FF);
    for (;;) {
        at(0x0FA04A);
        // The take of a request: the V-blank service posts requests too, so none may fall
        // between the read and the store of -1. The port holds the interrupt mask at 7 over
        // the take (host-side: no guest time, no guest access) and lets a pending V-blank in
        // after it.
        const uint16_t mask = static_cast<uint16_t>(m68k_regs.sr & 0x0700);
        m68k_regs.sr = static_cast<uint16_t>(m68k_regs.sr | 0x0700);
        move_w(absw(static_cast<int16_t>(0xC400)), dn(0));
        cmpi_w(0xFFFF, dn(0));
        if (!bcc(EQ)) {
            move_w(imm(0xFFFF), absw(static_cast<int16_t>(0xC400)));
            move_w(dn(0), absw(static_cast<int16_t>(0xC402)));
        }
        at(0x0FA05E);
        m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & ~0x0700) | mask);
        glue_yield_if_irq_pending();
        move_w(absw(static_cast<int16_t>(0xC402)), dn(0));
        andi_w(0x007C, dn(0));
        KIT_CALL_COMPUTED(0x0FA066, jsr(EA_PCINDEX), STATE_TABLE + d_w(0));
        bra();
    }
}

// The main loop's state table at $0FA06C.
void sysprog_state_entry_0() { bra_w_entry<0x0FA18C>(); }  // $0FA06C, also $0FA17C
void sysprog_state_entry_4() { bra_w_entry<0x0FB242>(); }  // $0FA070: the main screen
// Seams: the link-error state and the transfer-and-save state are built with the link.
void sysprog_state_entry_8() { bra_w_entry<0x0FBE14>(); }  // $0FA074: the link-error state
void sysprog_state_entry_12() { bra_w_entry<0x0FBE98>(); } // $0FA078: transfer and save

// The V-blank service's state table at $0FA17C (its entry 0 is the one above).
void sysprog_vint_entry_4() { bra_w_entry<0x0FB240>(); }  // $0FA180
void sysprog_vint_entry_8() { bra_w_entry<0x0FB240>(); }  // $0FA184
void sysprog_vint_entry_12() { bra_w_entry<0x0FBF2C>(); } // $0FA188: the transfer clock

// $0FA18E: the 15 register words of the image's table, the register-1 shadow, a copy of the
// table's first ten bytes, and the PAL register-1 word on a 50 Hz console.
void sysprog_vdp_setup()
{
    lea(absl(VDP_TABLE), 0);
    moveq(14, 0);
    do {
        at(0x0FA196);
        move_w(postinc(0), absl(0xC00004));
    } while (dbf(0));
    move_w(pcdisp(VDP_TABLE + 2), absl(0xFF0030));
    lea(pcdisp(VDP_TABLE), 0);
    lea(absl(0xFF0046), 1);
    move_l(postinc(0), postinc(1));
    move_l(postinc(0), postinc(1));
    move_w(postinc(0), postinc(1));
    btst(imm(6), absl(0xA10001));
    if (!bcc(EQ)) {
        move_w(pcdisp(VDP_PAL_REG1), absl(0xC00004));
        move_w(pcdisp(VDP_PAL_REG1), absl(0xFF0030));
    }
    at(0x0FA1D2);
    KIT_RTS();
}
