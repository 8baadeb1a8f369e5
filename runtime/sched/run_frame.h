#pragma once
// One video frame of the console: 262 lines of 3420 master cycles.
#include <cstdint>

#include "runtime/vdp/render.h"

constexpr uint32_t M68K_CYCLES_PER_LINE = 488; // 3420 / 7
constexpr uint32_t Z80_CYCLES_PER_LINE = 228;  // 3420 / 15

// The presentation's line sink: a user pointer and three callbacks, in this order.
struct LineSink {
    void* user;
    void (*copy_argb_line)(void* user, int line, const uint32_t* pixels, int width);
    void (*put_indexed_line)(void* user, int line, const uint8_t* indices, int count, const uint32_t* table);
    bool (*indexed_line_ok)(void* user, int line, int width);
};

// Line-sink extension pair: a capability query and an extension line output (unused here:
// the query answers 0).
struct LineSinkExtension {
    int (*capability)();
    void (*line_out)(void* user, unsigned line, const uint8_t* indices, unsigned count);
};

using LineRoutine = void (*)(void* user, unsigned line, const uint32_t* argb, unsigned length);

// Calls the sink's copy_argb_line with its user pointer; nothing when either is missing.
void line_hook_trampoline(void* sink, unsigned line, const uint32_t* argb, unsigned length);

// A line rendered lazily: indices at most once, ARGB at most once.
struct LineRecord {
    VdpState* vdp;
    unsigned line;
    ScanlineIndices indices;
    uint32_t argb[512];
    unsigned length;
    bool indices_done;
    bool argb_done;
};
void line_record_render_indices(LineRecord& rec);
const uint32_t* line_record_argb(LineRecord& rec);

// The HD line step (runtime/hd/hd_frame.h): the HD rows of one line.
void scaled_line_write(int line, const uint8_t* indices, unsigned length);
// Set by the frame loop when it wants an HD frame of this frame.
extern bool run_frame_hd_requested;
// Cleared by the frame loop for a frame whose picture nothing needs (one fast-forward or turbo
// does not present): its visible lines then only get what rendering leaves for the guest to
// read (vdp_status_line); the line routine is not called. True by default.
extern bool run_frame_lines_wanted;
// Lines rendered by run_frame so far (for the benchmark's report).
extern uint64_t run_frame_rendered_lines;

void run_frame(LineRoutine routine, void* user, const LineSinkExtension* extension);
