#pragma once
// The VDP's VRAM-write command long for an address, as the game's routines build it.
#include "game/kit/kit.h"

namespace vdp_command {

// D6 := the VRAM write command for the address in D0.w (first word high); D0's upper word cleared.
inline void vram_write_to_d6()
{
    using namespace kit;
    andi_l(0x0000FFFF, dn(0));
    move_l(dn(0), dn(6));
    lsl_l(2, 6);
    lsr_w(2, 6);
    addi_w(0x4000, dn(6));
    swap(6);
}

} // namespace vdp_command
