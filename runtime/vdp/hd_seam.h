#pragma once
// The recording calls into the HD frame job (runtime/hd/hd_job.h); recording is on only while
// a line of an open job is being recorded.
#include <cstdint>

struct VdpState;

// True while the current line is being recorded into an HD frame job.
extern bool hd_recording;

void hd_job_begin_line(const VdpState& vdp, unsigned line, unsigned width, unsigned left_margin,
                       unsigned active_width, unsigned backdrop, unsigned margin_colour, bool display,
                       bool shadow_highlight);
// Line-record fields of plane B: diagnostic flag, H-scroll and plane width in pixels - 1.
void hd_job_line_plane_b(bool diagnostic, unsigned hscroll, unsigned plane_width_minus_1);
void hd_job_add_span(unsigned layer, unsigned x, unsigned length, uint32_t pattern_row, unsigned first,
                     bool flip, unsigned palette_base, bool priority, uint8_t mask);
// ORs sprite operator bits for pixel x: 1 shadow, 2 highlight, 4 the operator had priority.
void hd_job_add_operator(unsigned x, unsigned bits);
void hd_job_commit_line();
void hd_job_capture_palette(unsigned line, const uint32_t* table);
