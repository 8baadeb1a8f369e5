#pragma once
// A BRA.W entry of one of the system program's tables.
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
