#pragma once
// The frame loop: one iteration (the events and hot keys, the guest frame, its sound, the
// picture presented and paced), and what the run's end reports of it.
#include <cstdint>

struct FrameView;
struct Runner;

// One iteration of the frame loop; false when the frame limit is reached (the running flag
// stays set then).
bool frame_iteration(Runner& r);

// The picture last presented.
FrameView presented_view(const Runner& r);
// The pacer's counter.
uint64_t now_ticks();
// The benchmark's and --measure-runtime's report, on standard output.
void print_benchmark(Runner& r);
// The interpreter's and the vertical blank routine's counters, on standard error.
void print_counter_lines();
