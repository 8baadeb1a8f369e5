#pragma once
// One guest frame: input into the pads, the frame scheduler, the frame's sound, and the duties
// that follow every frame wherever it runs from.
#include <cstdint>
#include <cstdio>

#include "host/audio/audio_block.h"
#include "host/input/input.h"
#include "runtime/sched/run_frame.h"

struct TickContext {
    void (*tick_begin)(void* user);
    LineRoutine line_routine;
    const LineSink* line_sink; // the line routine's user data
    bool (*tick_end)(void* user); // false stops the tick
    void* user;
    const LineSinkExtension* extension;
};

// The feedback replay's calls in the tick, installed by the runner at start-up; while they are
// null (tests, benchmarks) the tick records nothing and every input stands.
struct TickPersistence {
    bool (*frame_inputs)(TickInputFrame& frame); // false ends the tick before the machine runs
    void (*execution_checkpoint)();
};
extern TickPersistence tick_persistence;

// Incremented once per tick.
extern uint64_t guest_frame_counter;

// Runs one frame. A null input repeats the last one; a null block (or one without either
// buffer) mixes into scratch buffers; a null context runs without rendering or hooks.
bool run_guest_frame(const TickInputFrame* input, const AudioBlock* block, const TickContext* context);

// The block of the tick that is running (the tick-end hook's dumps read it).
const AudioBlock* tick_current_audio_block();
// The produced counts of the running tick.
uint32_t tick_current_fm_count();
uint32_t tick_current_psg_count();

void tick_begin_hook(void* user);
bool tick_end_hook(void* user);
bool return_one(void* user);

// The last input (zero at start).
const TickInputFrame& tick_last_input();

// For tests: forgets the last input, the counters and the frame-log and dump files.
void frame_tick_reset_for_test();

// The frame-log line of the current guest frame counter from work RAM.
void frame_log_line(char* out, size_t size);
