#pragma once
// The port game hook as translated routines call it at their hooked PCs.
#include <cstdint>

// The port layer's answer for `pc`: 0 go on, 1 return from the routine at once. The hook is the
// one installed for the interpreter (interp_set_hooks), so both paths ask the same function;
// 0 while none is installed.
int kit_port_hook(uint32_t pc);

// At a hooked PC: call the hook; an answer of 1 returns from the enclosing routine without a
// charge and without touching the stack.
#define KORV_PORT_HOOK(pc)                                                                      \
    do {                                                                                        \
        if (kit_port_hook(pc) == 1)                                                             \
            return;                                                                             \
    } while (0)
