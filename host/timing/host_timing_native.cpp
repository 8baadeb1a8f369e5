// Kept apart from host_timing.cpp: reading the translated routines', dispatch's and the floor's
// counters links the machine core.
#include "host/timing/host_timing.h"
#include "runtime/cpu/m68k.h"
#include "runtime/dispatch/dispatch.h"
#include "runtime/floor/floor.h"

void benchmark_fill_native_counters(BenchmarkReport& r)
{
    r.native_register_spans = native_register_spans;
    r.native_direct_calls = native_direct_calls;
    r.native_direct_tails = native_direct_tails;
}

std::string interp_counter_line_now()
{
    return interp_counter_line(static_cast<int>(dispatch_interp_runs), static_cast<int>(floor_state.reported_first_count),
                               static_cast<unsigned long long>(floor_state.calls));
}
