/*
 * Reads the strict JSR stack switch from the environment on first use, where mere presence of the
 * variable turns it on, and ends the process with code 3 on a reported mismatch.
 */
#include "runtime/dispatch/call_kit.h"

#include <cstdio>
#include <cstdlib>

int jsr_strict_stack = -1;

bool jsr_strict_stack_enabled()
{
    if (jsr_strict_stack < 0)
        jsr_strict_stack = std::getenv("GENESIS_STRICT_JSR_STACK") ? 1 : 0;
    return jsr_strict_stack == 1;
}

void jsr_stack_mismatch(uint32_t site, uint32_t target, uint32_t pre, uint32_t slot)
{
    std::fprintf(stderr, "JSR stack mismatch at $%06X -> $%06X: pre=$%08X slot=$%08X post=$%08X\n", site & 0xFFFFFF,
                 target & 0xFFFFFF, pre, slot, m68k_regs.a[7]);
    std::fflush(stderr);
    std::exit(3);
}
