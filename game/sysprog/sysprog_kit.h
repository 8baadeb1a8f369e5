#pragma once
// Pieces the system program's routines share: a BRA.W entry of its tables, and a sound request
// with the low word of D7 kept around it.
#include "game/kit/kit.h"

namespace sysprog {

template <uint32_t TARGET>
void bra_w_entry()
{
    using namespace kit;
    KORV_TAKE_STACK_DROP();
    bra_w();
    KORV_HAND_BACK_STACK_DROP();
    KIT_TAIL(TARGET);
}

} // namespace sysprog

// The sound `id` through `sysprog_sound_request` from `site`, the low word of D7 kept.
#define SYSPROG_SOUND(site, id)                                                                 \
    do {                                                                                        \
        ::kit::move_w(::kit::dn(7), ::kit::predec(7));                                          \
        ::kit::move_b(::kit::imm(id), ::kit::dn(7));                                            \
        KIT_CALL((site), ::kit::jsr(EA_ABSL), 0x0FA5BC);                                        \
        ::kit::move_w(::kit::postinc(7), ::kit::dn(7));                                         \
    } while (0)
