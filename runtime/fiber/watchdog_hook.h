#pragma once
// A hook at the head of every watchdog tick (tests: the guest bench's per-call budget, which
// stops a runaway routine by throwing out of it).
extern void (*glue_watchdog_hook)();
