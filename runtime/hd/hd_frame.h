#pragma once
// The HD frame: the frame scheduler's HD line step turns each visible native line into `scale`
// rows of up to 1664 ARGB pixels, composed from the HD tile pack when a line composer is
// installed (host/hd/hd_pack.h), else the native line upscaled.
//
// Runner: hd_settings_apply (host/hd/hd_pack.h) sets the scale and margin; when the scale is not
// 0, hd_frame_init once, then set run_frame_hd_requested (run_frame.h) for each frame whose HD
// picture is wanted and present hd_frame->pixels (width x height, rows HD_ROW_PIXELS apart).
#include <cstdint>

struct VdpState;

constexpr unsigned HD_ROW_PIXELS = 1664;   // 2 x 48 margin columns + 320, times 4
constexpr unsigned HD_FRAME_ROWS = 960;
constexpr unsigned HD_MARGIN_COLUMNS_MAX = 48;

struct HdFrame {
    uint32_t pixels[HD_ROW_PIXELS * HD_FRAME_ROWS]; // rows HD_ROW_PIXELS apart
    unsigned width;  // of the last HD row written
    unsigned height; // scale x (last line + 1)
};
// Null until hd_frame_init.
extern HdFrame* hd_frame;
// Set when the HD line step writes rows; cleared by run_frame at the start of each frame.
extern bool hd_frame_composed;
bool hd_frame_init();
void hd_frame_shutdown();

// HD settings: scale 0 (off), 2 or 4; side margin in native columns (0-48).
extern unsigned hd_scale;
extern unsigned hd_margin_columns;

// Index rows of one line (colour indices of the renderer), `hd_scale` of them in use.
extern uint8_t hd_index_rows[4][HD_ROW_PIXELS];
// Set by the line composer: the margin layers hook drew the margins of this line.
extern bool margins_drawn;

// Composes line `line` into hd_index_rows; returns the row width, or 0 when the line must be
// upscaled from its native indices. Installed by the HD pack (null: always upscale).
using HdLineComposer = unsigned (*)(unsigned line);
extern HdLineComposer hd_line_composer;

// Hooks of the port layer into the HD frame, each with its own user pointer; all null by default.
struct HdFrameHooks {
    void (*plane_rows)(void* user, const VdpState& vdp, unsigned line, unsigned scale, unsigned native_width,
                       uint8_t* plane_a_rows, uint8_t* plane_b_rows, unsigned stride);
    void* plane_rows_user;
    int (*margin_layers)(void* user, const VdpState& vdp, unsigned line, unsigned scale, unsigned margin_columns,
                         uint8_t* left_a, uint8_t* left_b, uint8_t* right_a, uint8_t* right_b, unsigned stride);
    void* margin_layers_user;
    int (*sprite)(void* user, int* screen_x, int top_line, uint8_t size, uint16_t attribute);
    void* sprite_user;
    void (*margin_paint)(void* user, const VdpState& vdp, unsigned line, unsigned hd_row, unsigned scale,
                         unsigned margin_pixels, uint32_t* left, uint32_t* right);
    void* margin_paint_user;
};
extern HdFrameHooks hd_frame_hooks;

// The scheduler's HD line step for native line `line` (declared in run_frame.h as
// scaled_line_write).
void scaled_line_write(int line, const uint8_t* indices, unsigned length);
