/*
 * Runs the game as a coroutine that the frame scheduler enters with one line's cycle budget at a
 * time, and brings interrupts to it. glue_run_game_slice switches in; the game comes back through
 * glue_yield_to_scheduler with a reason in sched.yield_reason, or through park when it cannot go
 * on. An interrupt handler normally borrows the global register file on the scheduler fiber, and
 * its cycles are paid off from later slices; a V-blank may instead be deferred and run on the game
 * fiber as its wait ends. glue_init_game_fiber has to come first, because slices and restarts do
 * nothing without the fibers it sets up.
 */
#include "runtime/fiber/game_fiber.h"
#include "runtime/fiber/watchdog_hook.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/fiber_stack.h"
#include "platform/held_folder.h"
#include "runtime/cpu/bus_access.h"
#include "runtime/cpu/glue.h"
#include "runtime/cpu/m68k.h"
#include "runtime/cpu/sched_state.h"
#include "runtime/dispatch/dispatch.h"
#include "runtime/diag/crash_log.h"
#include "runtime/fiber/fiber.h"
#include "runtime/floor/floor.h"
#include "runtime/evidence/evidence.h"
#include "runtime/interp/interp.h"
#include "runtime/machine/machine_state.h"

int glue_pacing_accurate = 0;

namespace {
constexpr uint32_t STACK_AREA = 0xFE00; // $FFFE00-$FFFEFF, work-RAM index
constexpr size_t STACK_REPORT_STEP = 0x100000;
// Longest slice with quiet charges: fewer instructions than the instruction watchdog allows.
constexpr uint32_t QUIET_SPAN_MAX = 0x400000;
static_assert(QUIET_SPAN_MAX < INSN_WATCHDOG_LIMIT);

void default_game_entry() { call_68k_address(0x000224); }
void default_vint_handler() { call_68k_address(0x00518C); }
void default_hint_handler() { call_68k_address(0xFFFF06); }
void default_restart_point_disarm() {}
const char* default_user_folder() { return nullptr; }

// The interrupt mask, bits 8-10 of SR: $2300 gives 3 and $2700 gives 7.
uint32_t sr_mask() { return (m68k_regs.sr >> 8) & 7; }

// Read on the first call and kept for the life of the process, so later changes to the environment
// have no effect. Unset, empty or starting with '0' means off, which makes "01" off too.
bool interleave_irq_enabled()
{
    static int cached = -1;
    if (cached < 0) {
        const char* v = std::getenv("GENESIS_INTERLEAVE_IRQ");
        cached = v && v[0] && v[0] != '0' ? 1 : 0;
    }
    return cached == 1;
}

// The game has nothing more to run: reported as a crash (the picture stops, the runner goes on
// until it is closed and then exits with a failure).
[[noreturn]] void park(const char* why)
{
    glue_close_quiet_window();
    {
        // This block ends before the endless loop so that the string is destroyed: the fiber does
        // not leave the loop, and a local still alive there would not be released.
        const std::string misses = floor_recent_misses_text();
        char text[256];
        std::snprintf(text, sizeof text, "game stopped (fiber parked): %s; last dispatch misses: %s", why,
                      misses.c_str());
        // The newest entry sits just before counter in the 64-entry ring; a counter of 0 wraps to
        // entry 63. With nothing recorded yet, `any` makes the report use address 0 instead.
        const BusAccessEntry& last = bus_access.ring.entries[(bus_access.ring.counter - 1) & 63];
        const bool any = bus_access.ring.total != 0;
        crash_report_append_log(text, m68k_regs, any ? last.address & 0xFFFFFF : 0,
                                any && last.kind >= ACCESS_W8 ? 1 : 0, sched.video_frame_counter);
    }
    // Being switched in again only repeats the park. The reason is what glue_game_parked looks at,
    // so it is written anew before each switch.
    for (;;) {
        sched.yield_reason = YIELD_PARKED;
        fiber_switch(sched.scheduler_fiber);
    }
}

// Parsed as hexadecimal and cut to 24 bits: "000300" gives $000300. 0 means that no wait routine
// is configured, which is also the result for text that is not a number.
uint32_t cosim_waitvbl_pc()
{
    static int64_t cached = -1;
    if (cached < 0) {
        const char* v = std::getenv("GENESIS_COSIM_WAITVBL_PC");
        cached = v && v[0] ? static_cast<int64_t>(std::strtoull(v, nullptr, 16) & 0xFFFFFF) : 0;
    }
    return static_cast<uint32_t>(cached);
}

// Runs the handler of an interrupt level: the port's entries, or in the interpreter-driven
// mode the interpreter at the level's vector ($000078 for V-blank, $000070 for H-blank).
void run_level_handler(bool vblank)
{
    if (!glue_force_interp_enabled()) {
        if (vblank)
            glue_entries.vint_handler();
        else
            glue_entries.hint_handler();
        return;
    }
    uint32_t entry = m68k_read32(vblank ? 0x000078 : 0x000070) & 0xFFFFFF;
    int st = interp_run_subroutine_rom(entry);
    // One flag serves both levels, so only the first handler failure of the process is logged; a
    // handler that fails on each frame would otherwise flood stderr.
    static bool reported = false;
    if (st != INTERP_OK && !reported) {
        reported = true;
        std::fprintf(stderr, "[FORCE_INTERP] %s handler at $%06X stopped: st=%d at PC=$%06X op=$%04X\n",
                     vblank ? "V-blank" : "H-blank", entry, st, interp_bad_pc & 0xFFFFFF,
                     st == INTERP_REFUSED ? interp_bad_op : interp_fetch16(interp_bad_pc & 0xFFFFFF));
    }
}

// The interpreter-driven game: steps the interpreter from the reset PC; the configured
// V-blank wait routine is replaced by glue_wait_for_vint and an RTS.
[[noreturn]] void run_interp_driver(uint32_t reset_pc)
{
    m68k_regs.pc = reset_pc & 0xFFFFFF;
    const uint32_t wait_pc = cosim_waitvbl_pc();
    const uint32_t stop_pc = wait_pc != 0 ? wait_pc : ~0u; // ~0u: no 24-bit PC stops
    for (;;) {
        // Tested before stepping, so the body of the wait routine is not executed, even when the
        // reset PC itself is the wait address.
        if (wait_pc != 0 && (m68k_regs.pc & 0xFFFFFF) == wait_pc) {
            // Mask 3 lets both level 4 and level 6 through in glue_raise_interrupt. With the $2700
            // set at reset, the V-blank would only be marked pending during the wait.
            m68k_regs.sr = 0x2300;
            glue_wait_for_vint();
            // Takes the return address that the program's JSR pushed, so the game goes on after
            // the call as if the routine had ended in RTS.
            m68k_regs.pc = interp_pop_return() & 0xFFFFFF;
            continue;
        }
        int st = interp_step_until(stop_pc);
        if (st != INTERP_OK) {
            uint32_t pc = interp_bad_pc & 0xFFFFFF;
            // Only a refusal stores the opcode; for the other statuses show the word at the PC.
            uint16_t op = st == INTERP_REFUSED ? interp_bad_op : interp_fetch16(pc);
            std::fprintf(stderr,
                         "[FORCE_INTERP] HALT st=%d at PC=$%06X op=$%04X — parking (unimplemented instruction: "
                         "complete the interpreter)\n",
                         st, pc, op);
            char why[96];
            std::snprintf(why, sizeof why, "interpreter halt st=%d at PC=$%06X op=$%04X", st, pc, op);
            park(why);
        }
    }
}

// Runs an interrupt handler on the calling (scheduler) fiber with the game's registers, its
// stack area and stack_drop_bytes kept aside; the handler's cycles become interrupt debt.
void run_interrupt_handler(bool vblank)
{
    // The handler works on the same globals as the suspended game, so whatever it may change that
    // the game relies on is copied here and put back at the end. slice_clock is left out on
    // purpose: its growth is the handler's cost.
    M68kRegisterFile saved_regs = m68k_regs;
    uint32_t saved_drop = stack_drop_bytes;
    stack_drop_bytes = 0;
    uint8_t saved_stack[256];
    std::memcpy(saved_stack, work_ram + STACK_AREA, sizeof saved_stack);

    // Set for H-blank as well, despite the name. It makes the yield functions and
    // glue_wait_for_vint return at once, which is needed because this code already runs on the
    // scheduler fiber and has no scheduler to switch to.
    sched.in_vblank_service = 1;
    m68k_regs.a[7] = GAME_STACK_TOP;
    uint32_t saved_base = master_cycle_base;
    // Subtracting slice_clock * 7 cancels the clock's present value, so base + slice_clock * 7
    // starts at the line's start plus its Z80 cycles times 15 and then grows with the handler's
    // charges. With a line start of 10000, 100 Z80 cycles and slice_clock 200, the base is 10100
    // and the sum is 11500.
    master_cycle_base = sched_line_start_master + sched_z80_line_cycles * 15 - slice_clock * 7;
    *return_request = 0;
    // The handler gets a counter of its own, so return requests made while it runs do not reach
    // the main counter, which is in force again afterwards and starts from zero.
    return_request_vblank = 0;
    return_request = &return_request_vblank;
    uint8_t saved_flag = machine.vdp.vblank;
    if (vblank)
        machine.vdp.vblank = 1;

    uint32_t before = slice_clock;
    run_level_handler(vblank);
    // Adds to debt still unpaid from earlier handlers. A V-blank marks the whole debt as kind 6;
    // an H-blank sets kind 4 only over a lower kind, so it does not replace a 6.
    sched.interrupt_debt += slice_clock - before;
    if (vblank) {
        if (sched.interrupt_debt != 0)
            sched.debt_kind = 6;
    } else if (sched.interrupt_debt != 0 && sched.debt_kind < 4) {
        sched.debt_kind = 4;
    }

    master_cycle_base = saved_base;
    if (vblank)
        machine.vdp.vblank = saved_flag;
    return_request = &return_request_main;
    return_request_main = 0;
    sched.in_vblank_service = 0;

    // Undoes what the handler pushed in the 256-byte stack area, which the game may itself be
    // using. The handler's other work-RAM writes stay, as they are its result.
    std::memcpy(work_ram + STACK_AREA, saved_stack, sizeof saved_stack);
    m68k_regs = saved_regs;
    stack_drop_bytes = saved_drop;
    if (vblank)
        sched.vblank_wait_flag = 0;
}
} // namespace

GlueEntries glue_entries = {default_game_entry, default_vint_handler, default_hint_handler,
                            default_restart_point_disarm, default_user_folder};

// Puts back the same five defaults as the initializer above; the two lists have to be changed
// together.
void glue_entries_defaults()
{
    glue_entries = {default_game_entry, default_vint_handler, default_hint_handler, default_restart_point_disarm,
                    default_user_folder};
}

void glue_init_game_fiber(size_t image_size)
{
    evidence_session_begin(rom_image, std::min<size_t>(image_size, ROM_IMAGE_SIZE));
    // Removes the log left by an earlier session; with no known folder nothing is deleted.
    if (const char* folder = glue_entries.user_folder())
        held_unlink(std::string(folder) + "interp_fallbacks.log");
    interp_bind_dispatch_hooks();
    if (platform_user_shadow_stack_state() == 1)
        fiber_fatal("user-mode hardware shadow stacks (CET) are enabled for this process; the game fiber's context "
                    "switch is incompatible with them. Link the runner with /CETCOMPAT:NO (cmake/TandrelRunner) and "
                    "do not force hardware-enforced stack protection for this executable.");
    // The calling thread becomes the scheduler fiber, so slices and restarts have to come from
    // this same thread. On failure scheduler_fiber is not set here and no game fiber is made.
    Fiber* thread = fiber_convert_thread();
    if (!thread) {
        std::fprintf(stderr, "glue: fiber_convert_thread failed\n");
        return;
    }
    sched.scheduler_fiber = thread;
    // A second call keeps the existing game fiber and its stack.
    if (sched.game_fiber)
        return;
    if (glue_create_game_fiber(0))
        std::fprintf(stderr, "[fiber] game stack %zu bytes (engine-owned, committed, guard page)\n",
                     static_cast<size_t>(reinterpret_cast<char*>(sched.game_fiber->stack_end) -
                                         reinterpret_cast<char*>(sched.game_fiber->stack_begin)));
}

// A start_pc of 0 selects the normal reset path in game_fiber_entry; another value is dispatched
// directly. The fiber is only prepared here, and its entry runs with the first slice. Returns 0
// with the game disarmed when neither placement works.
int glue_create_game_fiber(uint32_t start_pc)
{
    sched.start_pc = start_pc & 0xFFFFFF;
    // At its fixed place the fiber's saved stack means the same in every process of this build.
    Fiber* fiber = fiber_create_at(reinterpret_cast<void*>(GAME_FIBER_BLOCK_ADDRESS), GAME_FIBER_STACK,
                                   GAME_FIBER_STACK, game_fiber_entry);
    if (!fiber) {
        // The line before says why (the address in use, or no memory for the block).
        std::fprintf(stderr, "[fiber] the game stack could not be made at its fixed address; save states made now "
                             "resume only in this process\n");
        fiber = fiber_create(GAME_FIBER_STACK, GAME_FIBER_STACK, game_fiber_entry);
    }
    if (!fiber) {
        std::fprintf(stderr, "glue: fiber_create failed\n");
        sched.start_pc = 0;
        sched.game_armed = 0;
        return 0;
    }
    sched.game_fiber = fiber;
    sched.game_armed = 1;
    return 1;
}

void game_fiber_entry(void*)
{
    // The address of this local marks the bottom of the used stack, from which
    // glue_check_fiber_stack_at measures depth. It stays valid because this function does not
    // return: each path ends in park or in the interpreter loop.
    char base_marker = 0;
    sched.stack_base = &base_marker;
    sched.stack_high_water = 0;
    if (sched.start_pc != 0) {
        uint32_t pc = sched.start_pc;
        // Cleared before the dispatch, so the address counts for this one start only.
        sched.start_pc = 0;
        m68k_regs.a[7] = GAME_STACK_TOP;
        call_68k_address(pc);
        std::fprintf(stderr, "[GAME] %s resume/dispatch returned unexpectedly!\n", "KVS");
        park("KVS resume/dispatch returned unexpectedly");
    } else {
        // The 68000's reset state: supervisor mode with interrupts masked at 7, and the stack
        // pointer from the big-endian long at address 0. Bytes 00 FF FE 00 give $00FFFE00.
        m68k_regs.sr = 0x2700;
        m68k_regs.a[7] = static_cast<uint32_t>(rom_image[0]) << 24 | static_cast<uint32_t>(rom_image[1]) << 16 |
                         static_cast<uint32_t>(rom_image[2]) << 8 | rom_image[3];
        if (glue_force_interp_enabled()) {
            uint32_t reset_pc = m68k_read32(0x000004) & 0xFFFFFF;
            std::fprintf(stderr, "[FORCE_INTERP] driving from reset PC $%06X\n", reset_pc);
            run_interp_driver(reset_pc);
        }
        glue_entries.game_entry();
        std::fprintf(stderr, "[GAME] %s entry point returned unexpectedly!\n", "KVS");
    }
    park("KVS entry point returned unexpectedly");
}

int glue_restart_game_fiber(uint32_t address)
{
    if (!sched.scheduler_fiber)
        return 0;
    // Resetting the game fiber from its own stack would destroy the frames that are executing, so
    // a call from another fiber stops the process.
    if (fiber_current() != sched.scheduler_fiber) {
        std::fprintf(stderr, "glue: glue_restart_game_fiber called off the scheduler fiber\n");
        std::fflush(stderr);
        std::abort();
    }
    sched.in_slice = 0;
    sched.budget_divider = 1;
    sched.slice_budget_left = 0;
    sched.budget_remainder = 0;
    run_cycles = 0;
    // Both ReturnRequest counters, with the main one in force: a restart may come while a
    // handler's counter was current.
    return_request_main = 0;
    return_request_vblank = 0;
    return_request = &return_request_main;
    stack_drop_bytes = 0;
    // Stays 0 unless the reset or creation below succeeds, so after a failed restart
    // glue_run_game_slice returns false instead of entering a broken fiber.
    sched.game_armed = 0;
    sched.vblank_wait_flag = 0;
    // A deferred delivery in progress belonged to the fiber's previous run.
    sched.nested_interrupt = 0;
    sched.deferred_level = 0;
    sched.dma_stall_cycles = 0;
    sched.slice_length = 0;
    sched.interrupt_debt = 0;
    sched.debt_kind = 0;
    bus_access.watchdog = 0;
    sched.waited_this_frame = 0;
    slice_clock = 0;
    // Turns the stack check off until game_fiber_entry records the new base.
    sched.stack_base = nullptr;
    sched.stack_high_water = 0;
    // Clears a former YIELD_PARKED, so that glue_game_parked is false again after a restart.
    sched.yield_reason = 0;

    if (Fiber* fiber = sched.game_fiber) {
        Coroutine* co = fiber->coroutine;
        // A fiber without a coroutine, one that is running, or one whose reset fails is refused.
        // The budget and interrupt state is already cleared by then, so the earlier run cannot
        // simply be continued.
        if (!co || co->state == CORO_RUNNING || fiber_reset(fiber, game_fiber_entry) != 0) {
            std::fprintf(stderr, "glue: game fiber reset failed\n");
            return 0;
        }
        sched.game_armed = 1;
        sched.start_pc = address & 0xFFFFFF;
    } else if (!glue_create_game_fiber(address)) {
        return 0;
    }
    glue_entries.restart_point_disarm();
    dispatch_frame_top = nullptr;
    std::fprintf(stderr, "[fiber] restarted game fiber at $%06X\n", address & 0xFFFFFF);
    return 1;
}

bool glue_run_game_slice(uint32_t line_cycles)
{
    if (!sched.game_armed || !sched.game_fiber)
        return false;
    uint32_t slice = line_cycles;
    // Handler cycles are paid before the game runs. A debt of 600 against a 488-cycle line leaves
    // 112 and no slice; the next line then runs 488 - 112 = 376 cycles. A debt of exactly one line
    // also uses the whole line.
    if (sched.interrupt_debt != 0) {
        if (sched.interrupt_debt >= line_cycles) {
            sched.interrupt_debt -= line_cycles;
            if (sched.interrupt_debt == 0)
                sched.debt_kind = 0;
            return false;
        }
        slice = line_cycles - sched.interrupt_debt;
        sched.interrupt_debt = 0;
        sched.debt_kind = 0;
    }
    if (sched.budget_divider != 1)
        sched.budget_remainder = 0;
    // Starts the accounting at the present clock, so cycles that a handler added between slices,
    // already counted as debt, are not charged to this budget too.
    sched.last_budget_clock = slice_clock;
    sched.slice_budget_left = static_cast<int32_t>(slice);
    sched.slice_length = slice;
    slice_insn_start = native_insn_count;
    sched.budget_divider = 1;
    sched.dma_stall_cycles = 0;
    sched.in_slice = 1;
    // Nothing the common case depends on changes on the game fiber until it switches back.
    if (!sched.in_vblank_service && !sched.vint_pending && slice > 0 && slice <= 0x7FFFFFFFu) {
        sched.budget_fast_base = slice_clock;
        sched.budget_fast_span = slice;
        // A charge's tick in this window comes to the budget check's common case when the
        // cycle counter is already past the fast-path limit and the slice cap (it only grows
        // here, and cannot wrap), no watchdog hook is set and the slice is too short for the
        // instruction watchdog: such charges skip their ticks.
        if (!glue_watchdog_hook && run_cycles >= fast_path_limit && run_cycles >= SLICE_CYCLE_CAP &&
            slice <= QUIET_SPAN_MAX && run_cycles <= UINT32_MAX - 2 * QUIET_SPAN_MAX) {
            // Example: with slice_clock 1000 and a slice of 488, the quiet window starts at 1000
            // and spans 488 cycles. Code that lowers run_cycles or sets a hook inside the window
            // breaks the conditions tested above and has to close it first.
            charge_quiet_base = slice_clock;
            charge_quiet_span = slice;
        }
    }
    fiber_switch(sched.game_fiber);
    // Both windows hold for the game's slice only; left open, they would also cover charges made
    // by interrupt handlers on the scheduler fiber.
    charge_quiet_span = 0;
    sched.budget_fast_span = 0;
    // Restarts the instruction count, so that code run between slices is not measured from the
    // start of the finished slice.
    slice_insn_start = native_insn_count;
    sched.in_slice = 0;
    return true;
}

bool glue_game_parked() { return sched.game_fiber && sched.yield_reason == YIELD_PARKED; }

bool game_fiber_at_fixed_address()
{
    const Fiber* f = sched.game_fiber;
    return f && f->block_base == reinterpret_cast<void*>(GAME_FIBER_BLOCK_ADDRESS);
}

void glue_check_fiber_stack_at(const char* reason, const void* position)
{
    // A position on another fiber's stack has no meaningful distance from stack_base, so such
    // calls are ignored.
    if (!sched.game_fiber || fiber_current() != sched.game_fiber || !sched.stack_base)
        return;
    auto base = reinterpret_cast<uintptr_t>(sched.stack_base);
    auto here = reinterpret_cast<uintptr_t>(position);
    // The stack grows downward, so depth is base minus position; a position above the base counts
    // as 0.
    size_t used = base > here ? base - here : 0;
    // Reports only when depth passes the last reported one by 1 MB, or reaches the runaway limit.
    // After a report at 0x180000 bytes the next comes at 0x280000.
    if (used < sched.stack_high_water + STACK_REPORT_STEP && used < GAME_STACK_RUNAWAY)
        return;
    std::fprintf(stderr, "[STACK] reason=%s used=%zu frame=%llu a7=%06X vblank_service=%d\n", reason, used,
                 static_cast<unsigned long long>(sched.video_frame_counter), m68k_regs.a[7] & 0xFFFFFF,
                 static_cast<int>(sched.in_vblank_service));
    sched.stack_high_water = used;
    if (used >= GAME_STACK_RUNAWAY) {
        char text[160];
        std::snprintf(text, sizeof text, "game fiber stack runaway: %zu bytes used at %s", used, reason);
        crash_report_append_log(text, m68k_regs, 0, 0, sched.video_frame_counter);
        std::exit(2);
    }
}

void glue_check_fiber_stack(const char* reason) { glue_check_fiber_stack_at(reason, __builtin_frame_address(0)); }

// Returns only when the scheduler switches the game in again, so the caller must expect global
// state to have changed, for instance by a handler's writes to work RAM.
void glue_yield_to_scheduler(uint32_t reason)
{
    glue_settle_budget();
    sched.yield_reason = reason;
    fiber_switch(sched.scheduler_fiber);
}

void glue_cycle_budget_yield()
{
    if (!sched.in_slice || sched.in_vblank_service)
        return;
    // Rescales the cycles since the last check by the divider, leaving DMA stall at full cost and
    // carrying the remainder. With 100 cycles, 20 of them stall, remainder 3 and divider 4: 80 + 3
    // = 83 gives 20 and remainder 3, so the clock ends 20 + 20 = 40 past the last check.
    if (sched.budget_divider > 1 && !sched.nested_interrupt && slice_clock > sched.last_budget_clock) {
        uint32_t since = slice_clock - sched.last_budget_clock;
        uint32_t stall = std::min(sched.dma_stall_cycles, since);
        uint64_t rest = static_cast<uint64_t>(since - stall) + sched.budget_remainder;
        uint32_t divided = static_cast<uint32_t>(rest / sched.budget_divider);
        sched.budget_remainder = static_cast<uint32_t>(rest % sched.budget_divider);
        slice_clock = sched.last_budget_clock + stall + divided;
    }
    sched.dma_stall_cycles = 0;
    if (slice_clock > sched.last_budget_clock)
        sched.slice_budget_left -= static_cast<int32_t>(slice_clock - sched.last_budget_clock);
    sched.last_budget_clock = slice_clock;
    // An instruction can overshoot, so the budget may be negative here. The excess is not carried
    // over, as the next slice sets a new budget.
    if (sched.slice_budget_left <= 0) {
        sched.budget_yields += 1;
        bus_access.watchdog = 0;
        glue_check_fiber_stack("cycle-budget");
        glue_yield_to_scheduler(YIELD_CYCLE_BUDGET);
        return;
    }
    // A pending V-blank ends the slice early once the mask is below 6: SR $2500 yields, $2600 goes
    // on. During a deferred handler it has to wait.
    if (sched.vint_pending && !sched.nested_interrupt && sr_mask() < 6) {
        bus_access.watchdog = 0;
        glue_yield_to_scheduler(YIELD_IRQ_POLL);
    }
}

// The early-yield test of glue_cycle_budget_yield on its own, for use without the budget check
// before it.
void glue_yield_if_irq_pending()
{
    if (sched.in_slice && !sched.in_vblank_service && sched.vint_pending && !sched.nested_interrupt &&
        sr_mask() < 6) {
        bus_access.watchdog = 0;
        glue_yield_to_scheduler(YIELD_IRQ_POLL);
    }
}

void (*glue_watchdog_hook)();

// The hook runs first, so it is called even when the instruction watchdog then ends the process or
// the budget check switches fibers.
void glue_watchdog_tick()
{
    if (glue_watchdog_hook) [[unlikely]]
        glue_watchdog_hook();
    if (native_insn_count - slice_insn_start >= INSN_WATCHDOG_LIMIT)
        glue_instruction_watchdog();
    if (run_cycles >= SLICE_CYCLE_CAP)
        glue_cycle_budget_check();
}

void glue_instruction_watchdog()
{
    uint64_t run = native_insn_count - slice_insn_start;
    // Checks the limit again itself, so a direct call before the limit is harmless. Past it, the
    // function writes its diagnostics and ends the process.
    if (run < INSN_WATCHDOG_LIMIT)
        return;
    char text[96];
    std::snprintf(text, sizeof text, "instruction watchdog: %llu native insns without yielding",
                  static_cast<unsigned long long>(run));
    const BusState& bus = machine.bus;
    uint16_t z80pc = machine.z80.pc;
    int nonzero = 0;
    for (uint8_t b : bus.z80_ram)
        nonzero += b != 0;
    std::fprintf(stderr,
                 "[OWN-DIAG] cpuPC=$%06X z80pc=$%04X z80_run=%d busreq=%d reset_off=%d bank=$%03X nz_z80ram=%d "
                 "ram_F00D=$%02X ram_F00A=$%02X%02X\n",
                 m68k_regs.pc & 0xFFFFFF, z80pc, bus.z80_reset_line == 1 && !bus.z80_busreq ? 1 : 0,
                 bus.z80_busreq ? 1 : 0, bus.z80_reset_line ? 1 : 0, bus.z80_bank & 0x1FF, nonzero, work_ram[0xF00D],
                 work_ram[0xF00A], work_ram[0xF00B]);
    std::fprintf(stderr, "[OWN-DIAG] z80_ram[0..0x1F]:");
    for (int i = 0; i < 32; ++i)
        std::fprintf(stderr, " %02X", bus.z80_ram[i]);
    std::fprintf(stderr, "  | around z80pc[$%04X-8..+8]:", z80pc);
    // Clipped to the 8 KB of Z80 RAM: a Z80 PC of $0003 prints $0000 to $000B.
    for (int a = static_cast<int>(z80pc) - 8; a <= static_cast<int>(z80pc) + 8; ++a)
        if (a >= 0 && a < 0x2000)
            std::fprintf(stderr, " %02X", bus.z80_ram[a]);
    std::fprintf(stderr, "\n");
    crash_report_append_log(text, m68k_regs, 0, 0, sched.video_frame_counter);
    bus_ring_dump();
    std::exit(2);
}

void glue_raise_interrupt(int level)
{
    if (!sched.game_armed)
        return;
    // A deferred handler can be suspended halfway by the cycle budget. Starting another one now
    // would mix their state, so the level is only noted.
    if (sched.nested_interrupt) {
        if (level == 6)
            sched.vint_pending = 1;
        else if (level == 4)
            sched.hint_pending = 1;
        return;
    }
    if (level == 6) {
        // Level 6 is held back by masks 6 and 7 and stays pending; mask 5 or lower takes it now.
        if (sr_mask() > 5) {
            sched.vint_pending = 1;
            return;
        }
        sched.vint_pending = 0;
        // Deferral needs a game that is sitting in glue_wait_for_vint, since the loop there is
        // what picks up deferred_level. The handler's cycles then count against the game's slice
        // instead of becoming interrupt debt.
        if (interleave_irq_enabled() && sched.vblank_wait_flag) {
            sched.vblank_wait_flag = 0;
            sched.deferred_level = 6;
            return;
        }
        glue_deliver_vint();
    } else if (level == 4) {
        // Bit 10 is the top bit of the mask field, so it is set for masks 4 to 7, just those that
        // block level 4: $2300 passes and $2400 does not.
        if (m68k_regs.sr & 0x0400) {
            sched.hint_pending = 1;
            return;
        }
        sched.hint_pending = 0;
        run_interrupt_handler(false);
    }
}

void glue_deliver_vint() { run_interrupt_handler(true); }

int glue_force_interp_enabled()
{
    static int cached = -1;
    if (cached < 0) {
        const char* v = std::getenv("GENESIS_FORCE_INTERP");
        cached = v && v[0] && v[0] != '0' ? 1 : 0;
        if (cached)
            std::fprintf(stderr, "[FORCE_INTERP] enabled — m68k_interp drives the game\n");
    }
    return cached;
}

void glue_wait_for_vint()
{
    // A wait inside a handler returns at once: the V-blank it would wait for cannot be delivered
    // until that handler has finished.
    if (sched.in_vblank_service || sched.nested_interrupt)
        return;
    bus_access.watchdog = 0;
    if (sched.yield_log)
        std::fprintf(sched.yield_log, "%llu %u %u %u\n", static_cast<unsigned long long>(sched.video_frame_counter),
                     run_cycles, m68k_peek32(0), static_cast<unsigned>(m68k_peek8(0)));
    if (m68k_regs.a[7] > GAME_STACK_TOP)
        m68k_regs.a[7] = GAME_STACK_TOP;
    // Set before the yield, because glue_raise_interrupt reads it on the scheduler fiber while the
    // game is switched out.
    sched.vblank_wait_flag = 1;
    glue_check_fiber_stack("WaitForVint");
    glue_yield_to_scheduler(YIELD_WAIT_FOR_VINT);

    // A level deferred while the game waited runs here, on the game fiber, inside its slice.
    while (sched.deferred_level != 0) {
        M68kRegisterFile saved_regs = m68k_regs;
        uint32_t saved_drop = stack_drop_bytes;
        uint8_t saved_stack[256];
        std::memcpy(saved_stack, work_ram + STACK_AREA, sizeof saved_stack);
        uint8_t saved_flag = machine.vdp.vblank;
        // Saves whichever counter is current and restores that one, unlike run_interrupt_handler,
        // which goes back to the main counter with its count cleared. Requests already counted for
        // the waiting game are kept.
        uint32_t* saved_request = return_request;
        uint32_t saved_main = return_request_main;

        uint32_t level = sched.deferred_level & 7;
        sched.deferred_level = 0;
        stack_drop_bytes = 0;
        m68k_regs.a[7] = GAME_STACK_TOP;
        machine.vdp.vblank = 1;
        // Raises the mask to the level being served, as the 68000 does when it takes an interrupt:
        // $2300 becomes $2600 for level 6.
        m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & ~0x0700u) | (level << 8));
        // The handler runs inside the slice and may still yield when the budget runs out. Until
        // this is cleared, new interrupts are only marked pending and the budget divider is not
        // applied.
        sched.nested_interrupt = 1;
        return_request_main = 0;
        return_request_vblank = 0;
        return_request = &return_request_vblank;
        run_level_handler(level == 6);

        return_request_vblank = 0;
        return_request_main = saved_main;
        return_request = saved_request;
        machine.vdp.vblank = saved_flag;
        std::memcpy(work_ram + STACK_AREA, saved_stack, sizeof saved_stack);
        stack_drop_bytes = saved_drop;
        m68k_regs = saved_regs;
        sched.nested_interrupt = 0;
        sched.vblank_wait_flag = 0;
    }

    // Only the first wait of a frame does this. Raising run_cycles to the fast-path limit makes
    // the wait count as at least that much time before the watchdog tick looks at it.
    if (!sched.waited_this_frame) {
        if (run_cycles < fast_path_limit)
            run_cycles = fast_path_limit;
        glue_watchdog_tick();
        sched.waited_this_frame = 1;
    }
    if (!glue_pacing_accurate) {
        // The quiet window was opened because run_cycles was already past its limits. Setting it
        // to 0 ends that condition, so the window is closed first; otherwise charges would go on
        // skipping ticks that are needed again.
        glue_close_quiet_window();
        run_cycles = 0;
    }
}
