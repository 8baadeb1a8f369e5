#include "port/restart/restart_point.h"

#include <cstdio>
#include <cstring>

#include "runtime/cpu/bus_access.h"
#include "runtime/cpu/m68k.h"
#include "runtime/cpu/sched_state.h"
#include "runtime/dispatch/dispatch.h"
#include "runtime/fiber/fiber.h"

RestartPoint restart_point;

namespace {
// Carries the restart code from the hook to the restart point, unwinding the native frames of
// the game fiber in between. Translated routines hold no resources, so nothing else is owed.
struct RestartJump {
    uint32_t code;
};

constexpr uint32_t BATTERY_RAM_CONTROL = 0xA130F1;

// The jump is only taken on the game fiber outside the V-blank routine: that is where the
// restart point's frames live.
bool restart_possible()
{
    return restart_point.armed && sched.game_fiber && fiber_current() == sched.game_fiber &&
           !sched.in_vblank_service;
}
} // namespace

void game_entry_restartable()
{
    uint32_t start_pc = GAME_RESET_PC;
    m68k_write8(BATTERY_RAM_CONTROL, 1);
    restart_point.saved_frame_top = dispatch_frame_top;
    for (;;) {
        try {
            restart_point.armed = 1;
            call_68k_address(start_pc);
            return;
        } catch (const RestartJump& jump) {
            dispatch_frame_top = restart_point.saved_frame_top;
            stack_drop_bytes = 0;
            *return_request = 0;
            sched.floor_capsule = 0; // a capsule run by the floor is abandoned with its frames
            restart_point.restarts += 1;
            uint32_t a7 = m68k_regs.a[7] & 0xFFFFFF;
            if (jump.code == RESTART_CODE_AT_PC) {
                start_pc = restart_point.restart_pc & 0xFFFFFF;
                if (start_pc == GAME_MAP_LOOP_PC)
                    std::fprintf(stderr, "[KVS] Load: map loop restarted at $%06X, A7 $%06X\n", start_pc, a7);
                else
                    std::fprintf(stderr, "[KVS] Stack reset: restarted at $%06X, A7 $%06X\n", start_pc, a7);
            } else {
                m68k_regs.a[7] = GAME_STACK_TOP;
                start_pc = GAME_SOFT_RESTART_PC;
                std::fprintf(stderr, "[KVS] Soft reset out of V-int: restart at $%06X\n", start_pc);
            }
        }
    }
}

void call_vint_handler() { call_68k_address(GAME_VINT_PC); }
void call_hint_handler() { call_68k_address(GAME_HINT_PC); }

size_t restart_point_state_save(void* buffer, size_t capacity)
{
    constexpr size_t SIZE = 24;
    if (!buffer)
        return SIZE;
    if (capacity < SIZE)
        return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    const uint32_t words[4] = {restart_point.armed, restart_point.pending_soft_reset, restart_point.restart_pc, 0};
    const uint64_t top = reinterpret_cast<uintptr_t>(restart_point.saved_frame_top);
    std::memcpy(out, words, 16);
    std::memcpy(out + 16, &top, 8);
    return SIZE;
}

bool restart_point_state_load(const void* payload, size_t length)
{
    if (!payload || length != 24)
        return false;
    uint32_t words[4];
    uint64_t top;
    std::memcpy(words, payload, 16);
    std::memcpy(&top, static_cast<const uint8_t*>(payload) + 16, 8);
    if (words[0] > 1 || words[1] > 1 || words[2] > 0xFFFFFF || words[3] != 0)
        return false;
    // The saved frame top is none or a frame of the chain the game fiber holds (loaded and checked
    // before this record).
    const Fiber* f = sched.game_fiber;
    if (top != 0 && (!f || top < reinterpret_cast<uintptr_t>(f->stack_begin) ||
                     top >= reinterpret_cast<uintptr_t>(f->stack_end)))
        return false;
    if (top != 0) {
        const DispatchFrame* on_chain = dispatch_frame_top;
        while (on_chain && reinterpret_cast<uintptr_t>(on_chain) != top)
            on_chain = on_chain->next;
        if (!on_chain)
            return false;
    }
    restart_point.armed = words[0];
    restart_point.pending_soft_reset = words[1];
    restart_point.restart_pc = words[2];
    restart_point.saved_frame_top = reinterpret_cast<DispatchFrame*>(top);
    return true;
}

void restart_point_disarm() { restart_point.armed = 0; }
bool restart_point_armed() { return restart_point.armed != 0; }

void restart_request_soft_reset() { restart_point.pending_soft_reset = 1; }

void restart_take_pending_soft_reset()
{
    if (!restart_point.pending_soft_reset || !restart_possible())
        return;
    restart_point.pending_soft_reset = 0;
    restart_with_code(RESTART_CODE_SOFT_RESET);
}

void restart_with_code(uint32_t code)
{
    if (!restart_possible())
        return;
    throw RestartJump{code};
}

void restart_soft_reset() { restart_with_code(RESTART_CODE_SOFT_RESET); }

void restart_at(uint32_t pc)
{
    if (!restart_possible())
        return;
    restart_point.restart_pc = pc & 0xFFFFFF;
    restart_with_code(RESTART_CODE_AT_PC);
}
