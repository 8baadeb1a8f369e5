#include "game/kit/port_hook.h"

#include "runtime/interp/interp_impl.h"

int kit_port_hook(uint32_t pc)
{
    InterpHookFn hook = interp_detail::hook_fn;
    return hook ? hook(pc) : 0;
}
