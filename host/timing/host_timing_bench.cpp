// Cost of the per-frame host-timing work: one record call and the hash step.
#include <benchmark/benchmark.h>

#include "host/timing/host_timing.h"

static void BM_HostTimingRecord(benchmark::State& state)
{
    static HostTimingRing ring;
    host_timing_clear(ring);
    const uint32_t phases[PHASE_COUNT] = {1, 2, 0, 4, 5, 6, 7, 8, 9};
    HostAudioStats audio;
    uint32_t frame = 0;
    for (auto _ : state) {
        // One call in 64 passes 60000 us, over the 50000 us limit, and takes the path that keeps a
        // record. The other 63 pass 16000 us, and with conceals staying 0 they only update the
        // ring's running values.
        host_timing_record(ring, frame, frame % 64 == 0 ? 60000 : 16000, phases, audio);
        ++frame;
    }
    benchmark::DoNotOptimize(ring.count);
}
BENCHMARK(BM_HostTimingRecord);

static void BM_BenchmarkLine(benchmark::State& state)
{
    BenchmarkReport r;
    r.frames = 600;
    r.seconds = 1.25;
    for (auto _ : state)
        benchmark::DoNotOptimize(benchmark_line(r));
}
BENCHMARK(BM_BenchmarkLine);
