#pragma once
// Calls from the helpers of this folder's routines.
#include "game/kit/kit.h"

// A call from a helper of a routine: as KIT_CALL, but a requested return leaves the helper with
// true, for the routine to return in turn.
#define MENUS_CALL_OR_LEAVE(site, form, target)                                                 \
    do {                                                                                        \
        constexpr ::kit::CallForm menus_call_form = (form);                                     \
        ::kit::note_call((site), menus_call_form, (target));                                    \
        if (korv_jsr((site), (target), (site) + menus_call_form.length, menus_call_form.cycles,  \
                     dispatch_slot<(target)>()))                                                \
            return true;                                                                        \
        ::kit::note_returned((site) + menus_call_form.length);                                  \
    } while (0)
