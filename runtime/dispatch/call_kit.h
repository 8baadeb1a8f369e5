#pragma once
// Calls, returns and jumps of translated routines. The macros return from the enclosing
// routine where the 68000 code would leave it.
#include <cstdint>

#include "runtime/cpu/bus_access.h"
#include "runtime/cpu/glue.h"
#include "runtime/cpu/m68k.h"
#include "runtime/cpu/sched_state.h"
#include "runtime/dispatch/dispatch.h"

// GENESIS_STRICT_JSR_STACK, read once: -1 not read yet, 0 off, 1 on (tests may set it).
extern int jsr_strict_stack;
bool jsr_strict_stack_enabled();
[[noreturn]] void jsr_stack_mismatch(uint32_t site, uint32_t target, uint32_t pre, uint32_t slot);

// Steps after the callee of a JSR/BSR: the stack check, the return request, the pop, the charge.
// True when the calling routine must return at once.
inline bool korv_call_finish(uint32_t site, uint32_t target, uint32_t pre, uint32_t slot, uint32_t cycles)
{
    uint32_t& a7 = m68k_regs.a[7];
    if (*return_request == 0 && a7 != slot && a7 != slot + 4) {
        if (jsr_strict_stack_enabled())
            jsr_stack_mismatch(site, target, pre, slot);
    }
    if (*return_request != 0) {
        *return_request -= 1;
        m68k_charge(cycles);
        return true;
    }
    if (a7 != slot + 4)
        a7 += 4;
    m68k_charge(cycles);
    return false;
}

// JSR/BSR to a routine known at translation time, through its slot.
inline bool korv_jsr(uint32_t site, uint32_t target, uint32_t return_address, uint32_t cycles, NativeRoutine native)
{
    uint32_t pre = m68k_regs.a[7];
    m68k_push_address(return_address);
    uint32_t slot = m68k_regs.a[7];
    DispatchFrame* saved_top = dispatch_frame_top;
    uint32_t saved_drop = stack_drop_bytes;
    native_direct_calls += 1;
    DispatchFrame frame{0, 0, saved_top, nullptr};
    dispatch_frame_top = &frame;
    stack_drop_bytes = 0;
    if (native)
        native();
    else
        dispatch_68k_address(target);
    if (frame.pending && *return_request == 0)
        run_pending_tail_calls(&frame);
    dispatch_frame_top = saved_top;
    stack_drop_bytes = saved_drop;
    return korv_call_finish(site, target, pre, slot, cycles);
}

// JSR to a computed address (JSR (An), JSR through a table).
inline bool korv_jsr_computed(uint32_t site, uint32_t target, uint32_t return_address, uint32_t cycles)
{
    uint32_t pre = m68k_regs.a[7];
    m68k_push_address(return_address);
    uint32_t slot = m68k_regs.a[7];
    uint32_t saved_drop = stack_drop_bytes;
    stack_drop_bytes = 0;
    call_68k_address(target);
    stack_drop_bytes = saved_drop;
    return korv_call_finish(site, target & 0xFFFFFF, pre, slot, cycles);
}

// RTS: hands the given-up stack bytes to the callers as return requests; the caller pops.
inline void korv_rts()
{
    if (stack_drop_bytes >= 4) {
        *return_request = stack_drop_bytes / 4;
        stack_drop_bytes = 0;
    }
    m68k_charge(16);
}

// RTR: restores the condition-code byte and PC from the stack and ends the trampoline loop.
inline void korv_rtr()
{
    uint32_t& a7 = m68k_regs.a[7];
    uint16_t ccr = m68k_read16(a7);
    m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & 0xFF00) | (ccr & 0x00FF));
    a7 += 2;
    m68k_regs.pc = m68k_read32(a7) & 0xFFFFFF;
    a7 += 4;
    m68k_charge(20);
    *return_request = 1;
}

// Jump to a known routine: placed into the top frame with its routine.
inline void korv_tail(uint32_t target, NativeRoutine native)
{
    DispatchFrame* top = dispatch_frame_top;
    if (!top) {
        request_tail_call(target);
        return;
    }
    top->native = native;
    top->target = target & 0xFFFFFF;
    top->pending = 1;
    native_direct_tails += 1;
}

// The idle loop of a V-blank wait: gives the slice back until the V-blank routine runs.
inline void korv_idle_poll_yield()
{
    if (sched.in_vblank_service || !sched.scheduler_fiber)
        return;
    bus_access.watchdog = 0;
    glue_check_fiber_stack("irq-poll");
    glue_yield_to_scheduler(YIELD_IRQ_POLL);
}

// JSR/BSR at `site` to the known routine at `target`, returning to `ret`; `cycles` is the
// instruction's time, charged after the callee.
#define KORV_JSR(site, target, ret, cycles)                                                     \
    do {                                                                                        \
        if (korv_jsr((site), (target), (ret), (cycles), dispatch_slot<(target)>()))             \
            return;                                                                             \
    } while (0)

#define KORV_JSR_COMPUTED(site, target_expr, ret, cycles)                                       \
    do {                                                                                        \
        if (korv_jsr_computed((site), (target_expr), (ret), (cycles)))                          \
            return;                                                                             \
    } while (0)

#define KORV_RTS()                                                                              \
    do {                                                                                        \
        korv_rts();                                                                             \
        return;                                                                                 \
    } while (0)

#define KORV_RTR()                                                                              \
    do {                                                                                        \
        korv_rtr();                                                                             \
        return;                                                                                 \
    } while (0)

// BRA/JMP/Bcc out of the routine, or the fall into the next one.
#define KORV_TAIL(target)                                                                       \
    do {                                                                                        \
        korv_tail((target), dispatch_slot<(target)>());                                         \
        return;                                                                                 \
    } while (0)

// JMP (An), or a return address taken from memory.
#define KORV_TAIL_COMPUTED(target_expr)                                                         \
    do {                                                                                        \
        request_tail_call(target_expr);                                                         \
        return;                                                                                 \
    } while (0)

// One of the jump-table sites: a counted computed dispatch, then return.
#define KORV_JUMP_TABLE(target_expr)                                                            \
    do {                                                                                        \
        dispatch_computed_count += 1;                                                           \
        call_68k_address(target_expr);                                                          \
        return;                                                                                 \
    } while (0)

// A routine that can end in a jump keeps the given-up stack bytes from its entry and hands
// them back just before the jump.
#define KORV_TAKE_STACK_DROP()                                                                  \
    uint32_t korv_kept_drop = stack_drop_bytes;                                                 \
    stack_drop_bytes = 0
#define KORV_HAND_BACK_STACK_DROP() (stack_drop_bytes += korv_kept_drop)
