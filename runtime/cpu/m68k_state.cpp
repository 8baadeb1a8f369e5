/*
 * Holds the shared 68000 and scheduler state and decides whether a fused block of instructions may
 * be charged in one step. Callers ask slice_budget_fits before m68k_charge_block, and a 0 means
 * the block must not be charged as a whole. m68k_state_reset puts registers, work RAM and counters
 * back to their start values but leaves sched and rom_image alone, so the tests reset sched
 * themselves.
 */
#include "runtime/cpu/m68k.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/cpu/bus_access.h"
#include "runtime/cpu/sched_state.h"

M68kRegisterFile m68k_regs;
uint8_t work_ram[WORK_RAM_SIZE];
uint8_t rom_image[ROM_IMAGE_SIZE];

uint32_t run_cycles;
uint32_t fast_path_limit = FAST_PATH_LIMIT_INITIAL;
uint32_t slice_clock;
uint32_t master_cycle_base;
uint64_t native_insn_count;
uint64_t slice_insn_start;
uint64_t native_register_spans;
uint64_t native_direct_calls;
uint64_t native_direct_tails;
uint32_t charge_quiet_base;
uint32_t charge_quiet_span;

uint32_t stack_drop_bytes;
uint32_t return_request_main;
uint32_t return_request_vblank;
uint32_t* return_request = &return_request_main;

SchedulerState sched;

void m68k_push_address(uint32_t value)
{
    if (m68k_regs.a[7] > GAME_STACK_TOP)
        m68k_regs.a[7] = GAME_STACK_TOP;
    m68k_regs.a[7] -= 4;
    m68k_write32(m68k_regs.a[7], value & 0xFFFFFF);
}

int slice_budget_fits(uint32_t cycles, uint32_t instructions)
{
    // run_cycles is compared with the limit first, so the unsigned subtraction cannot wrap.
    if (fast_path_limit <= SLICE_CYCLE_CAP && run_cycles < fast_path_limit && cycles < fast_path_limit - run_cycles)
        return 1;
    uint64_t used = native_insn_count - slice_insn_start;
    if (used >= INSN_WATCHDOG_LIMIT || instructions >= INSN_WATCHDOG_LIMIT - used)
        return 0;
    // ~x is the room left below the 32-bit maximum: with slice_clock at $FFFFFFF0 it is 15, so 15
    // cycles are refused and 14 pass.
    if (cycles >= ~run_cycles || cycles >= ~slice_clock)
        return 0;
    if (!sched.in_slice || sched.in_vblank_service)
        return 1;
    if (run_cycles < SLICE_CYCLE_CAP)
        return cycles < SLICE_CYCLE_CAP - run_cycles;
    if (sched.budget_divider > 1 || sched.slice_budget_left <= 0 || slice_clock < sched.last_budget_clock)
        return 0;
    // With 100 left at the last check and 20 cycles since, 80 remain: 79 fit and 80 do not.
    uint32_t since = slice_clock - sched.last_budget_clock;
    uint32_t left = static_cast<uint32_t>(sched.slice_budget_left);
    return since < left && cycles < left - since;
}

void m68k_zero_divide_trap()
{
    std::fprintf(stderr, "[ILLEGAL] m68k trap vec=%u pc=%06" PRIX32 " opcode=%04X \u2014 abort\n", 5u,
                 m68k_regs.pc & 0xFFFFFF, 0u);
    std::fflush(stderr);
    std::abort();
}

void m68k_state_reset()
{
    std::memset(&m68k_regs, 0, sizeof m68k_regs);
    std::memset(work_ram, 0, sizeof work_ram);
    run_cycles = 0;
    fast_path_limit = FAST_PATH_LIMIT_INITIAL;
    slice_clock = 0;
    master_cycle_base = 0;
    native_insn_count = slice_insn_start = 0;
    charge_quiet_base = charge_quiet_span = 0;
    native_register_spans = native_direct_calls = native_direct_tails = 0;
    stack_drop_bytes = 0;
    return_request_main = return_request_vblank = 0;
    return_request = &return_request_main;
    bus_access_reset();
}
