#pragma once
// Presentation side of the runner: the ARGB framebuffer the line sinks fill, the frame view
// handed to the presenter, and the widescreen / diagnostic settings from the environment.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "runtime/sched/run_frame.h"

constexpr int PRESENT_PITCH = 512; // pixels per framebuffer row
constexpr int PRESENT_ROWS = 480;

struct PresentationBuffers {
    uint32_t framebuffer[PRESENT_PITCH * PRESENT_ROWS];
    uint32_t copy[PRESENT_PITCH * PRESENT_ROWS]; // receives colour-model-converted frames
};
extern PresentationBuffers* presentation_buffers; // null until presentation_init

// Current frame size: raw width = width of the last line written; raw height set by the frame loop.
extern int presentation_raw_width;
extern int presentation_raw_height;

struct PresentationSettings {
    bool widescreen_requested = false;
    int widescreen_cells = 8; // per side
    bool black_bars = true;
    bool plane_b_diagnostic = false;
    bool colour_model_active = false;
};
extern PresentationSettings presentation_settings;

// The line sink record (its type is the frame scheduler's) passed to the frame tick as the
// line routine's user data.
extern const LineSink presentation_line_sink;

void copy_argb_line(void* user, int line, const uint32_t* pixels, int width);
void put_indexed_line(void* user, int line, const uint8_t* indices, int count, const uint32_t* table);
bool indexed_line_ok(void* user, int line, int width);

// Allocates the framebuffer and copy buffer (zeroed) once; returns false when memory is short.
bool presentation_init();

// Per-frame reset before every guest frame: renderer widescreen columns and minimum line width 0,
// the plane B diagnostic and the margin choice copied into the renderer.
void presentation_frame_begin();

// What the presenter uploads.
struct PresentationView {
    const uint32_t* pixels;
    int pitch_bytes;
    int copied; // 1 when the view is the copy buffer
};
using RowConverter = void (*)(const uint32_t* lut, const uint32_t* src, uint32_t* dst, int count);

bool presentation_frame_view(PresentationView* view, int src_pitch_bytes, size_t dst_capacity_bytes,
                             int dst_pitch_bytes, RowConverter converter);

// Per-pixel conversion through the colour-model table by the nearest DAC levels.
void colour_model_convert_row(const uint32_t* lut, const uint32_t* src, uint32_t* dst, int count);

// Start-up: widescreen and diagnostic settings from the settings file's values and the environment
// (GENESIS_WIDESCREEN, GENESIS_WIDESCREEN_COLUMNS, GENESIS_WS_BGDIAG, GENESIS_WS_BARS). Messages go
// to `err`.
void presentation_read_settings(bool ini_widescreen, int ini_cells, FILE* err);
