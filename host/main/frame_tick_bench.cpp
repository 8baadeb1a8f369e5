// One guest frame through the frame tick: the interpreter runs a counting loop, the renderer
// draws 224 lines into the presentation framebuffer, the mixer hands out the frame's sound.
#include <benchmark/benchmark.h>

#include <cstring>

#include "host/main/frame_tick.h"
#include "host/present/present.h"
#include "runtime/cpu/m68k.h"
#include "runtime/interp/interp.h"
#include "runtime/machine/machine_state.h"
#include "runtime/sound/mixer.h"
#include "runtime/testing/machine_bench.h"

namespace {

void BM_GuestFrame(benchmark::State& state)
{
    bench_reset();
    interp_bind_dispatch_hooks();
    audio_chips_init();
    presentation_init();
    // addq.l #1,$FF0000 ; bra.s to it
    const uint8_t loop[] = {0x52, 0xB9, 0x00, 0xFF, 0x00, 0x00, 0x60, 0xF8};
    std::memcpy(rom_image + 0x400, loop, sizeof loop);
    machine.vdp.regs[1] = 0x44;  // display on
    machine.vdp.regs[12] = 0x81; // 40 columns
    bench_start(0x400);
    static int16_t fm[AUDIO_BLOCK_FM_ENTRIES * 2];
    static int16_t psg[AUDIO_BLOCK_PSG_ENTRIES];
    uint32_t fm_count = 0, psg_count = 0;
    const AudioBlock block{fm, AUDIO_BLOCK_FM_ENTRIES, &fm_count, psg, AUDIO_BLOCK_PSG_ENTRIES, &psg_count};
    static const LineSinkExtension no_extension = {[]() { return 0; }, nullptr};
    const TickContext context{tick_begin_hook, line_hook_trampoline, &presentation_line_sink, return_one, nullptr,
                              &no_extension};
    TickInputFrame input{};
    for (auto _ : state)
        benchmark::DoNotOptimize(run_guest_frame(&input, &block, &context));
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GuestFrame)->Unit(benchmark::kMicrosecond);

} // namespace
