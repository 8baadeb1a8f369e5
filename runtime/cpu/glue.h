#pragma once
// What the bus accessors and the charge step need of the game-fiber layer.
#include <cstdint>

#include "runtime/cpu/m68k.h"
#include "runtime/cpu/sched_state.h"

// Checks the game fiber's native stack before a yield ("spin-read", "z80-poll", "irq-poll", ...).
void glue_check_fiber_stack(const char* reason);
// Stores the yield reason and switches from the game fiber to the scheduler fiber.
void glue_yield_to_scheduler(uint32_t reason);
// Ends the slice when its cycle budget is spent (may switch to the scheduler fiber).
void glue_cycle_budget_yield();

// glue_cycle_budget_yield with its common case inline: in a slice with budget left, an
// undivided clock and no V-blank pending it makes the same updates and returns. Within the
// slice's span slice_clock has only moved forward from the slice's start, so the budget left
// is the span less the cycles since then.
inline void glue_cycle_budget_check()
{
    const uint32_t since = slice_clock - sched.budget_fast_base;
    if (since < sched.budget_fast_span) {
        sched.dma_stall_cycles = 0;
        sched.slice_budget_left = static_cast<int32_t>(sched.budget_fast_span - since);
        sched.last_budget_clock = slice_clock;
        return;
    }
    if (!sched.in_slice || sched.in_vblank_service)
        return;
    if (sched.budget_divider <= 1 && !sched.vint_pending) {
        int32_t left = sched.slice_budget_left;
        if (slice_clock > sched.last_budget_clock)
            left -= static_cast<int32_t>(slice_clock - sched.last_budget_clock);
        if (left > 0) {
            sched.dma_stall_cycles = 0;
            sched.slice_budget_left = left;
            sched.last_budget_clock = slice_clock;
            return;
        }
    }
    glue_cycle_budget_yield();
}
// The budget fields as the checks skipped in a quiet window would have left them (see
// charge_quiet_span): the charges' ticks, and the accesses' checks while no DMA stall is left.
// Each budget check leaves slice_clock in last_budget_clock and no DMA stall; afterwards only a
// DMA (adding its stall, settled first) or a charge moves slice_clock, so a gap wider than the
// stall means a charge came since, and a check now would take the common case at this clock.
// Every charge is of at least one cycle.
inline void glue_settle_budget()
{
    if (charge_quiet_span == 0)
        return;
    if (slice_clock - sched.last_budget_clock != sched.dma_stall_cycles) {
        sched.dma_stall_cycles = 0;
        sched.slice_budget_left = static_cast<int32_t>(sched.budget_fast_span - (slice_clock - sched.budget_fast_base));
        sched.last_budget_clock = slice_clock;
    }
}

// Settles the budget fields and ends the quiet window: from here every charge ticks as before.
inline void glue_close_quiet_window()
{
    glue_settle_budget();
    charge_quiet_span = 0;
}

// After a whole-SR write: takes an interrupt that the new mask admits.
void glue_yield_if_irq_pending();
