#include "runtime/testing/machine_bench.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/cpu/bus_access.h"
#include "runtime/dispatch/call_kit.h"
#include "runtime/dispatch/interp_hooks.h"
#include "runtime/evidence/evidence.h"
#include "runtime/fiber/fiber.h"
#include "runtime/fiber/game_fiber.h"
#include "runtime/floor/floor.h"
#include "runtime/machine/machine_state.h"

void bench_reset()
{
    if (!sched.scheduler_fiber) {
        // Evidence files of test runs go to one shared scratch folder, never beside the tests.
        const std::string folder = "/tmp/korv-test-evidence-" + std::to_string(getuid()) + "/";
        mkdir(folder.c_str(), 0700);
        evidence_set_folder(folder);
        glue_init_game_fiber(0);
        // The session's fingerprint thread is waited for (and joined) here: a death test's
        // forked child that ends by exit() would otherwise try to join it, a thread of its parent.
        evidence_build_fingerprint();
    }
    m68k_state_reset();
    std::memset(rom_image, 0, ROM_IMAGE_SIZE);
    machine_reset();
    Fiber* scheduler = sched.scheduler_fiber;
    Fiber* game = sched.game_fiber;
    sched = SchedulerState{};
    sched.scheduler_fiber = scheduler;
    sched.game_fiber = game;
    dispatch_table_clear();
    dispatch_state_reset();
    dispatch_computed_count = 0;
    dispatch_interp_runs = 0;
    glue_entries_defaults();
    interp_hooks = InterpHooks{};
    jsr_strict_stack = 1;
    floor_state_reset();
    m68k_regs.a[7] = GAME_STACK_TOP;
}

void bench_start(uint32_t address) { glue_restart_game_fiber(address); }

void bench_ram16(uint32_t address, uint16_t value)
{
    work_ram[address & 0xFFFF] = static_cast<uint8_t>(value >> 8);
    work_ram[(address + 1) & 0xFFFF] = static_cast<uint8_t>(value);
}

void bench_ram32(uint32_t address, uint32_t value)
{
    bench_ram16(address, static_cast<uint16_t>(value >> 16));
    bench_ram16(address + 2, static_cast<uint16_t>(value));
}

uint16_t bench_ram_word(uint32_t address)
{
    return static_cast<uint16_t>(work_ram[address & 0xFFFF] << 8 | work_ram[(address + 1) & 0xFFFF]);
}
