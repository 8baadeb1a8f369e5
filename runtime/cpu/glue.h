#pragma once
// What the bus accessors and the charge step need of the game-fiber layer.
#include <cstdint>

// Checks the game fiber's native stack before a yield ("spin-read", "z80-poll", "irq-poll", ...).
void glue_check_fiber_stack(const char* reason);
// Stores the yield reason and switches from the game fiber to the scheduler fiber.
void glue_yield_to_scheduler(uint32_t reason);
// Ends the slice when its cycle budget is spent (may switch to the scheduler fiber).
void glue_cycle_budget_yield();
// After a whole-SR write: takes an interrupt that the new mask admits.
void glue_yield_if_irq_pending();
