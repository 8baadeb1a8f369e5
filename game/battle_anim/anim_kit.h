#pragma once
// Kit pieces shared by the animation handlers.
#include "game/kit/kit.h"

namespace battle_anim {

// DIVS Dsrc,Dn where a zero divisor counts as an overflow: the dividend stays, V is set and C
// cleared, at the instruction's time, and no trap is taken.
inline void divs_zero_as_overflow(int src, int n, uint32_t pc)
{
    if (kit::d_w(src) == 0) {
        alu::detail::div_overflow(kit::sr());
        kit::charge(kit::timing::divs(kit::EA_DN), 2);
        return;
    }
    kit::divs(kit::dn(src), n, pc);
}

// LSL.L and ASL.L by the count in Dsrc (modulo 64).
inline void lsl_l_by(int src, int n) { kit::shift_r<kit::L, alu::lsl>(src, n); }
inline void asl_l_by(int src, int n) { kit::shift_r<kit::L, alu::asl>(src, n); }

} // namespace battle_anim
