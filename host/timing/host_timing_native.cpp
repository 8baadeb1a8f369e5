// Kept apart from host_timing.cpp: reading the translated routines' counters links the
// machine core's 68000 state.
#include "host/timing/host_timing.h"
#include "runtime/cpu/m68k.h"

void benchmark_fill_native_counters(BenchmarkReport& r)
{
    r.native_register_spans = native_register_spans;
    r.native_direct_calls = native_direct_calls;
    r.native_direct_tails = native_direct_tails;
}
