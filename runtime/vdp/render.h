#pragma once
// Scanline renderer: turns the VDP state into one line of colour indices (0-63 normal,
// 64-127 shadowed, 128-191 highlighted; see line_table.h).
#include <array>
#include <cstdint>

#include "runtime/vdp/vdp.h"

struct ScanlineIndices {
    uint8_t index[512];
};

// Working buffers of one line, reused for every line. Sized with slack past 512 so a cell's
// 8 pixels can always be written whole.
constexpr unsigned VDP_LINE_BUFFER = 512 + 16;
struct VdpLineBuffers {
    alignas(64) uint8_t plane_a[VDP_LINE_BUFFER];
    alignas(64) uint8_t plane_b[VDP_LINE_BUFFER];
    alignas(64) uint8_t sprite_pixel[VDP_LINE_BUFFER];     // palette * 16 + colour, where present
    alignas(64) uint8_t sprite_present[VDP_LINE_BUFFER];   // 1 where a normal sprite pixel was drawn
    alignas(64) uint8_t sprite_priority[VDP_LINE_BUFFER];  // owner's priority bit, where any sprite drew
    alignas(64) uint8_t shadow_op[VDP_LINE_BUFFER];        // 1 where a shadow operator pixel was drawn
    alignas(64) uint8_t highlight_op[VDP_LINE_BUFFER];     // 1 where a highlight operator pixel was drawn
    alignas(64) uint8_t occupied[VDP_LINE_BUFFER];         // 1 where any sprite pixel was drawn
};
extern VdpLineBuffers vdp_line_buffers;

// Presentation settings the renderer reads (set per frame by the presentation).
struct VdpRenderSettings {
    bool black_bars = true;       // margin index 192 rather than the backdrop
    bool plane_b_diagnostic = false;
    unsigned widescreen_columns = 0; // stays 0: no VDP content is widened
    unsigned min_line_width = 0;
};
extern VdpRenderSettings vdp_render_settings;

// Non-zero: the per-line sprite count and pixel limits never stop the sprite pass.
extern uint32_t vdp_sprite_limit_override;

// Winner table of the layer order, indexed by
// (sprite priority * 2 + sprite present) * 16 + (plane B bits 7-6) * 4 + (plane A bits 7-6).
// Bits 1-0: 0 backdrop, 1 plane B, 2 plane A, 3 sprite; bit 2: the winner is high priority.
extern const std::array<uint8_t, 64> vdp_priority_table;

// Renders line `line` (0-223/239, or 0-447/479 in interlace mode 2); returns the width.
unsigned vdp_render_line(VdpState& vdp, unsigned line, ScanlineIndices& out);

// What rendering line `line` leaves in the VDP that the guest can read, without the picture: the
// sprite pass of the same width (its overflow and collision flags) when the display is on.
void vdp_status_line(VdpState& vdp, unsigned line);

// Sprite pass alone: fills the sprite buffers over `width` pixels and updates the sprite
// overflow and collision flags.
void vdp_sprite_line(VdpState& vdp, unsigned line, unsigned width);
// The same flags for a line that is not drawn, without the sprite pixels.
void vdp_sprite_flags_line(VdpState& vdp, unsigned line, unsigned width);

// Writes `count` plane pixels from plane coordinate (x, y): bits 3-0 colour, 5-4 palette,
// 6 opaque, 7 priority. `layer` and `out_x` describe the run for HD recording.
void vdp_plane_line(const VdpState& vdp, uint8_t* out, unsigned count, unsigned name_base, unsigned width_cells,
                    unsigned height_cells, unsigned x, unsigned y, bool interlace, unsigned layer, unsigned out_x);

// Merges the layers into colour indices.
void vdp_compose_layers(uint8_t* out, const uint8_t* plane_a, const uint8_t* plane_b, const uint8_t* sprite_pixel,
                        const uint8_t* sprite_present, const uint8_t* sprite_priority, const uint8_t* shadow_op,
                        const uint8_t* highlight_op, unsigned count, uint8_t backdrop, bool shadow_highlight);
