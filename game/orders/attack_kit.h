#pragma once
// Kit pieces of the attack orders and strikes: the bounds this port adds around two 68000
// instructions, at the instructions' own time and bus accesses.
#include "game/kit/kit.h"
#include "runtime/cpu/bus_access.h"

namespace attack_kit {

// DIVU Dsrc,Dn where a divisor of 0 gives the quotient 0 and the remainder 0 (Z set, N, V
// and C clear) at the instruction's time, instead of the zero-divide trap.
inline void divu_zero_gives_zero(int src, int n, uint32_t pc)
{
    if (kit::d_w(src) == 0) {
        kit::set_d_l(n, 0);
        kit::sr() = static_cast<uint16_t>((kit::sr() & ~(SR_N | SR_V | SR_C)) | SR_Z);
        kit::charge(kit::timing::divu(kit::EA_DN), 2);
        return;
    }
    kit::divu(kit::dn(src), n, pc);
}

// SUBQ.B #1,<ea> that stops at 0: the same read and write, a count of 0 stays 0.
inline void subq_b_1_floor(kit::Ea d)
{
    kit::Loc l = kit::resolve(d, kit::B);
    uint32_t v = kit::read(l, kit::B);
    uint32_t r = alu::sub(kit::B, 1, v, kit::sr());
    kit::write(l, kit::B, v == 0 ? 0 : r);
    kit::charge(kit::timing::quick(d.mode, kit::B), kit::length::one(d.mode, kit::B));
}

// The WeaponRecord of the weapon slot of the order under way ($FFCD86) of the type in hand,
// read without a bus access.
inline uint32_t chosen_weapon_record()
{
    uint32_t type = m68k_peek32(0xFFCD10) & 0xFFFFFF;
    uint32_t slot = m68k_peek8(0xFFCD87) & 3u;
    uint32_t at = type + 26 + 2 * slot;
    uint32_t index = (static_cast<uint32_t>(m68k_peek8(at)) << 8) | m68k_peek8(at + 1);
    return 0x030D96 + 14 * index;
}

} // namespace attack_kit

// A call from a helper that returns bool: true when the routine must leave at once (a callee
// asked for its callers to be unwound).
#define ATTACK_CALL_OR_LEAVE(site, form, target)                                                \
    do {                                                                                        \
        constexpr ::kit::CallForm attack_call_form = (form);                                    \
        ::kit::note_call((site), attack_call_form, (target));                                   \
        if (korv_jsr((site), (target), (site) + attack_call_form.length, attack_call_form.cycles, \
                     dispatch_slot<(target)>()))                                                \
            return true;                                                                        \
        ::kit::note_returned((site) + attack_call_form.length);                                 \
    } while (0)
