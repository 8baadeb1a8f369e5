// Fiber switch pair, dispatch lookup and an inline JSR/RTS round trip.
#include <benchmark/benchmark.h>

#include "runtime/dispatch/call_kit.h"
#include "runtime/fiber/fiber.h"
#include "runtime/testing/machine_bench.h"

namespace {

void ping_body(void*)
{
    for (;;)
        fiber_switch(fiber_thread_record());
}

void BM_FiberSwitchPair(benchmark::State& state)
{
    fiber_convert_thread();
    Fiber* f = fiber_create(0x10000, 0, ping_body);
    for (auto _ : state)
        fiber_switch(f); // thread -> fiber -> thread
    fiber_destroy(f);
}
BENCHMARK(BM_FiberSwitchPair);

void row() {}

void BM_DispatchLookup(benchmark::State& state)
{
    bench_reset();
    DispatchTableBuilder b;
    for (uint32_t i = 0; i < 1668; ++i)
        b.add(0x000200 + i * 0x9A0, row);
    b.build();
    uint32_t i = 0;
    for (auto _ : state) {
        uint32_t address = 0x000200 + (i++ % 1668) * 0x9A0;
        benchmark::DoNotOptimize(dispatch_lookup(address));
    }
}
BENCHMARK(BM_DispatchLookup);

void callee() { KORV_RTS(); }
void caller()
{
    KORV_JSR(0x001000, 0x002000, 0x001006, 18);
}

void BM_InlineJsrRts(benchmark::State& state)
{
    bench_reset();
    jsr_strict_stack = 0;
    dispatch_install(0x002000, callee);
    for (auto _ : state) {
        caller();
        run_cycles = 0;           // stay below the watchdog and budget thresholds
        bus_access.watchdog = 0;  // as a slice end would
    }
}
BENCHMARK(BM_InlineJsrRts);

} // namespace
