#pragma once
// A fresh machine for tests of the machine core: register file, work RAM, counters, scheduler
// flags, an empty dispatch table and default port entries, with the real game fiber.
#include <cstdint>

#include "runtime/cpu/m68k.h"
#include "runtime/cpu/sched_state.h"
#include "runtime/dispatch/dispatch.h"

void bench_reset();
// Restarts the game fiber so that its next slice begins at `address`.
void bench_start(uint32_t address);
// Big-endian word/long writes into work RAM (68000 address >= $FF0000).
void bench_ram16(uint32_t address, uint16_t value);
void bench_ram32(uint32_t address, uint32_t value);
uint16_t bench_ram_word(uint32_t address);
