// Seam: the game-fiber layer replaces these. Until it lands, yields are recorded (tests read
// glue_seam_log) and no fiber switch happens.
#include "runtime/cpu/glue.h"
#include "runtime/cpu/glue_seam.h"
#include "runtime/cpu/m68k.h"
#include "runtime/cpu/sched_state.h"

GlueSeamLog glue_seam_log;

void glue_check_fiber_stack(const char* reason) { glue_seam_log.last_stack_check = reason; }

void glue_yield_to_scheduler(uint32_t reason)
{
    sched.yield_reason = reason;
    glue_seam_log.yields += 1;
    glue_seam_log.last_reason = reason;
}

void glue_cycle_budget_yield() { glue_seam_log.budget_checks += 1; }
void glue_yield_if_irq_pending() {}
void glue_watchdog_tick() {}
