#pragma once
// A small machine for state tests: a routine that counts in a native local (so only a matching
// native stack resumes it), a V-blank routine, and whole frames with their audio mix.
#include <cstdint>

#include "persist/snapshot/rb_state.h"
#include "runtime/dispatch/call_kit.h"
#include "runtime/fiber/game_fiber.h"
#include "runtime/machine/machine_state.h"
#include "runtime/sched/run_frame.h"
#include "runtime/sound/mixer.h"

namespace counting_machine {

constexpr uint32_t ROUTINE = 0x001000;
constexpr uint32_t VINT = 0x00518C;

inline void counting_routine()
{
    uint32_t n = 0;
    for (;;) {
        ++n;
        m68k_write16(0xFF0100, static_cast<uint16_t>(n));
        m68k_charge(12);
    }
}

inline void vint_routine()
{
    m68k_charge(100);
    m68k_regs.a[7] = GAME_STACK_TOP - 6;
    KORV_RTR();
}

inline void frames(int n)
{
    static int16_t fm_out[2 * 1024], psg_out[4096];
    for (int i = 0; i < n; ++i) {
        run_frame(nullptr, nullptr, nullptr);
        uint32_t a = 0, b = 0;
        audio_mix_frame(fm_out, 1024, &a, psg_out, 4096, &b);
        slice_clock = 0;
    }
}

inline SnapshotDigest digest()
{
    SnapshotDigest d{};
    rb_state_digest(d);
    return d;
}

} // namespace counting_machine
