// The bridge's real-time costs: one device callback of 1024 frames, one frame's publication and
// the period search that starts a concealment.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "host/audio/audio_bridge.h"

namespace {

// The start frame sets the tone's phase, so blocks with consecutive starts would join smoothly.
// Both channels carry the same sample.
std::vector<float> tone_block(uint32_t n, uint64_t start)
{
    std::vector<float> v(2 * n);
    for (uint32_t k = 0; k < n; ++k) {
        const float s = static_cast<float>(0.5 * std::sin(2.0 * 3.14159265358979 * 440.0 * static_cast<double>(start + k) /
                                                          AUDIO_INTERNAL_RATE));
        v[2 * k] = s;
        v[2 * k + 1] = s;
    }
    return v;
}

void BM_PullCallback(benchmark::State& state)
{
    RabBridge b;
    const RabConfig c = rab_default_config(48000.0);
    rab_init(b, &c);
    std::vector<int16_t> out(2 * 1024);
    // 1024 * 223721 / 48000 is about 4772.7, so each round publishes roughly what the pull uses
    // up.
    const std::vector<float> block = tone_block(4773, 0); // 1024 output frames' worth
    // 50000 frames are about 223 ms, more than the 200 ms pre-roll, so even the first pull
    // measures resampling and not silence.
    rab_publish(b, tone_block(50000, 0).data(), 50000);
    for (auto _ : state) {
        rab_publish(b, block.data(), 4773);
        rab_pull(b, out.data(), 1024);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_PullCallback);

void BM_PublishFrame(benchmark::State& state)
{
    RabBridge b;
    const RabConfig c = rab_default_config(48000.0);
    rab_init(b, &c);
    const std::vector<float> block = tone_block(3732, 0);
    for (auto _ : state) {
        rab_publish(b, block.data(), 3732);
        // It also keeps every publication on the block copy path, so the frame-by-frame path is
        // not measured.
        b.read_pos = static_cast<double>(b.written); // keep the ring from filling
    }
}
BENCHMARK(BM_PublishFrame);

void BM_FindPeriod(benchmark::State& state)
{
    RabBridge b;
    const RabConfig c = rab_default_config(48000.0);
    rab_init(b, &c);
    rab_publish(b, tone_block(50000, 0).data(), 50000);
    // The same anchor a concealment would choose. With 50000 frames of history the search covers
    // its full range of lags, which is its most expensive case.
    const int64_t anchor = static_cast<int64_t>(b.written) - b.half - 1;
    for (auto _ : state)
        benchmark::DoNotOptimize(rab_find_period(b, anchor));
}
BENCHMARK(BM_FindPeriod);

} // namespace
