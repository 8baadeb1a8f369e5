// Instructions per second of interp_step on a mixed loop, on the machine's bus accessors and
// on the flat test memory.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <initializer_list>

#include "runtime/cpu/bus_access.h"
#include "runtime/cpu/m68k.h"
#include "runtime/cpu/sched_state.h"
#include "runtime/interp/flat_bus_test.h"
#include "runtime/interp/interp.h"
#include "runtime/machine/machine_state.h"

namespace {

// $1000: a loop of moves, arithmetic, a shift, an immediate, a bit test, a taken and an
// untaken branch, a call, and DBF; $2000: RTS.
const uint16_t kLoop[] = {
    0x2218,         // MOVE.L (A0)+,D1
    0x5988,         // SUBQ.L #4,A0
    0xD481,         // ADD.L D1,D2
    0x3282,         // MOVE.W D2,(A1)
    0xE58B,         // LSL.L #2,D3
    0x5244,         // ADDQ.W #1,D4
    0xB845,         // CMP.W D5,D4
    0x0244, 0x00FF, // ANDI.W #$FF,D4
    0x0802, 0x0003, // BTST #3,D2
    0x6702,         // BEQ.S +2
    0x4E71,         // NOP
    0x4EB9, 0x0000, 0x2000, // JSR $2000
    0x51CF, 0xFFDE, // DBF D7,$1000
    0x60DA,         // BRA.S $1000
};

template <class Put>
void load(Put put)
{
    uint32_t a = 0x1000;
    for (uint16_t w : kLoop) {
        put(a, w);
        a += 2;
    }
    put(0x2000, 0x4E75);
}

void setup_registers()
{
    m68k_state_reset();
    m68k_regs.sr = 0x2700;
    m68k_regs.a[7] = GAME_STACK_TOP;
    m68k_regs.a[0] = 0xFF0100;
    m68k_regs.a[1] = 0xFF0200;
    m68k_regs.d[2] = 0x12345678;
    m68k_regs.d[7] = 100;
    m68k_regs.pc = 0x1000;
}

void BM_InterpStepMachineBus(benchmark::State& state)
{
    machine_reset();
    setup_registers();
    load([](uint32_t a, uint16_t w) {
        rom_image[a] = static_cast<uint8_t>(w >> 8);
        rom_image[a + 1] = static_cast<uint8_t>(w);
    });
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i)
            if (interp_step() != INTERP_OK)
                state.SkipWithError("interp_step failed");
        // No scheduler here: clear what its slices would, so the watchdogs stay quiet.
        bus_access.watchdog = 0;
        run_cycles = 0;
        slice_insn_start = native_insn_count;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1000);
}
BENCHMARK(BM_InterpStepMachineBus);

void BM_InterpStepFlatBus(benchmark::State& state)
{
    setup_registers();
    load([](uint32_t a, uint16_t w) { FlatBus::write16(a, w); });
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i)
            if (flat_bus_step() != INTERP_OK)
                state.SkipWithError("step failed");
        run_cycles = 0;
        slice_insn_start = native_insn_count;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1000);
}
BENCHMARK(BM_InterpStepFlatBus);

} // namespace
