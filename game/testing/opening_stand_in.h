#pragma once
// The opening stood in on the bench for the boot tests (it belongs to a later subsystem): display
// ready, sequence mode, a wait for V-blank every frame; and the mode-6 routine's button test,
// whose hook asks for the soft reset when Start is pressed.
#include "game/kit/kit.h"
#include "game/kit/port_hook.h"
#include "game/testing/guest_bench.h"
#include "runtime/dispatch/call_kit.h"

// `waits` counts the opening's frames; it must outlive the bench's runs.
inline void stand_in_opening(GuestBench& bench, int* waits)
{
    using namespace kit;
    bench.stand_in(0x00054A, [waits] {
        move_b(imm(1), absl(0xFFCDA0));
        move_b(imm(6), absl(0xFF0110));
        move_b(imm(1), absl(0xFF0100));
        for (;;) {
            if (korv_jsr(0x000560, 0x005AC6, 0x000564, timing::BSR, dispatch_slot<0x005AC6>()))
                return;
            *waits += 1;
        }
    });
    bench.stand_in(0x002CB2, [] {
        tst_b(absl(0xFF0141));
        if (kit_port_hook(0x002CC2) == 1)
            return;
    });
}
