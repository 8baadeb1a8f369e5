// One frame of mixing with a busy write queue, the FM chip playing six channels and the PSG
// playing tones and noise.
#include <benchmark/benchmark.h>

#include <vector>

#include "runtime/sound/audio_queue.h"
#include "runtime/sound/mixer.h"

namespace {

void push_fm(uint32_t t, unsigned part, uint8_t reg, uint8_t value)
{
    // Part p uses ports 2p and 2p + 1, so part 1 writes its address to port 2 and its data to port
    // 3, 8 cycles later.
    audio_queue_push(t, static_cast<uint8_t>(2 * part), reg);
    audio_queue_push(t + 8, static_cast<uint8_t>(2 * part + 1), value);
}

void setup_voices()
{
    // Every address is stamped 0 and every data write 8. The pair guard moves the addresses to 8
    // and the stable sort keeps queue order; without the guard all addresses would be applied
    // before the first data write.
    for (unsigned part = 0; part < 2; ++part)
        for (uint8_t ch = 0; ch < 3; ++ch) {
            push_fm(0, part, 0xB0 + ch, 0x32);
            push_fm(0, part, 0xB4 + ch, 0xC0);
            for (uint8_t op = 0; op < 4; ++op) {
                // Operator registers lie four apart with the channel added, so channel 2 and op 3
                // give offset 14.
                const uint8_t o = static_cast<uint8_t>(ch + 4 * op);
                push_fm(0, part, 0x30 + o, 0x71);
                push_fm(0, part, 0x40 + o, op == 3 ? 0x00 : 0x20);
                push_fm(0, part, 0x50 + o, 0x1F);
                push_fm(0, part, 0x60 + o, 0x05);
                push_fm(0, part, 0x70 + o, 0x02);
                push_fm(0, part, 0x80 + o, 0x1F);
            }
        }
}

void BM_MixFrameBusy(benchmark::State& state)
{
    const auto writes_per_frame = static_cast<uint32_t>(state.range(0));
    audio_queue_clear();
    audio_chips_init();
    setup_voices();
    // Both buffers exceed one frame's output, so each call empties the rings.
    std::vector<int16_t> fm_buf(2 * 4096), psg_buf(16384);
    uint32_t nf = 0, np = 0, frame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A busy frame: frequency changes and key events on all channels, PSG tone and noise writes.
        const uint32_t step = AUDIO_FRAME_SPAN / writes_per_frame;
        // Each pass queues six entries, so Arg(400) gives 600 per frame. The last one falls at
        // cycle 891,126, inside the span, so nothing carries into the next iteration.
        for (uint32_t i = 0; i < writes_per_frame / 4; ++i) {
            const uint32_t t = 4 * i * step;
            const unsigned part = i & 1;
            const uint8_t ch = static_cast<uint8_t>(i % 3);
            push_fm(t, part, 0xA4 + ch, static_cast<uint8_t>(0x20 + (i + frame) % 8));
            // Key events for both parts go through part 0; the value selects the channel, for
            // example 0xF6 for part 1, channel 2.
            push_fm(t + step, 0, 0x28, static_cast<uint8_t>(0xF0 | (part << 2) | ch));
            audio_queue_push(t + 2 * step, AUDIO_PORT_PSG, static_cast<uint8_t>(0x80 | ((i % 3) << 5) | (i & 15)));
            audio_queue_push(t + 2 * step + 4, AUDIO_PORT_PSG, static_cast<uint8_t>(0x90 | ((i % 4) << 5) | (i % 8)));
        }
        state.ResumeTiming();
        audio_mix_frame(fm_buf.data(), 4096, &nf, psg_buf.data(), 16384, &np);
        benchmark::DoNotOptimize(fm_buf.data());
        benchmark::DoNotOptimize(psg_buf.data());
        ++frame;
    }
    // The counters report the last iteration's frame, not a total.
    state.counters["fm_frames"] = nf;
    state.counters["psg_samples"] = np;
}
BENCHMARK(BM_MixFrameBusy)->Arg(400)->Arg(4000)->Unit(benchmark::kMicrosecond);

} // namespace
