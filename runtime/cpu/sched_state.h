#pragma once
// Scheduler state of the game fiber: slices, yields, interrupts (saved with the CPU block).
#include <cstdint>
#include <cstdio>

struct Fiber;

enum YieldReason : uint32_t {
    YIELD_WAIT_FOR_VINT = 1,
    YIELD_CYCLE_BUDGET = 2,
    YIELD_SPIN_READ = 3,
    YIELD_Z80_POLL = 4,
    YIELD_IRQ_POLL = 5,
    YIELD_PARKED = 7,
};

struct SchedulerState {
    Fiber* scheduler_fiber = nullptr;
    Fiber* game_fiber = nullptr;
    uint32_t game_armed = 0;
    uint32_t start_pc = 0;
    uint32_t in_slice = 0;
    uint32_t in_vblank_service = 0;
    uint32_t slice_length = 0;
    int32_t slice_budget_left = 0;
    uint32_t last_budget_clock = 0;
    uint32_t budget_divider = 1;
    uint32_t budget_remainder = 0;
    uint32_t dma_stall_cycles = 0;
    uint32_t yield_reason = 0;
    uint32_t vint_pending = 0;
    uint32_t hint_pending = 0;
    uint32_t interrupt_debt = 0;
    uint32_t debt_kind = 0;
    uint32_t waited_this_frame = 0;
    uint32_t vblank_wait_flag = 0;
    uint32_t deferred_level = 0;
    uint32_t nested_interrupt = 0;
    void* stack_base = nullptr;
    uint64_t stack_high_water = 0;
    uint64_t budget_yields = 0;
    uint32_t spin_read_yields = 0;
    uint32_t mailbox_yields = 0;
    uint32_t mailbox_unanswered = 0;
    uint64_t video_frame_counter = 0;
    uint32_t floor_capsule = 0; // 1 while the floor runs a capsule
    FILE* yield_log = nullptr;
    // Host-side, not saved: set as the game fiber enters a slice whose budget checks take the
    // common case (not in V-blank service, undivided clock, no V-blank pending). While
    // slice_clock - budget_fast_base < budget_fast_span the budget is not spent and a check
    // only moves the budget on; 0 when the game fiber is not in such a slice.
    uint32_t budget_fast_base = 0;
    uint32_t budget_fast_span = 0;
};

extern SchedulerState sched;
