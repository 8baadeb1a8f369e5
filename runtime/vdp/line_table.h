#pragma once
// The 256-entry ARGB table that maps rendered colour indices to pixels, kept current from CRAM.
#include <cstdint>

// 0-63 CRAM colours at normal brightness, 64-127 shadowed, 128-191 highlighted, 192 opaque
// black (set at machine reset); 193-255 are never referenced.
extern uint32_t argb_line_table[256];

// Channel levels (8-bit) of each 3-bit CRAM channel value.
extern const uint8_t vdp_level_normal[8];
extern const uint8_t vdp_level_shadow[8];
extern const uint8_t vdp_level_highlight[8];

// CRAM-change callback: refreshes entries index, index + 64 and index + 128 from the stored
// colour word. `user` and `flag` are unused; an index of 64 or more changes nothing.
void vdp_cram_changed(void* user, unsigned index, uint16_t colour, int flag);
