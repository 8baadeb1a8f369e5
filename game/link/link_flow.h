#pragma once
// Leaving a link routine for another 68000 address: a jump, or the fall into the routine that
// follows, with the stack bytes the routine was handed passed on.
#include "game/kit/kit.h"

#define LINK_TO(target)                                                                         \
    do {                                                                                        \
        KORV_HAND_BACK_STACK_DROP();                                                            \
        KIT_TAIL(target);                                                                       \
    } while (0)
