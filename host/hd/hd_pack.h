#pragma once
// HD tile pack ("GHDPACK1"): higher-resolution artwork for VRAM patterns, matched by exact
// pattern, by two-colour shape, or by two-colour group of four, and the composition of one
// native line into `hd_scale` HD index rows (runtime/hd/hd_frame.h) with side margins.
//
// Runner start-up: hd_settings_apply(env) once after the environment is read; it loads the
// pack, sets hd_scale / hd_margin_columns and installs hd_pack_compose_line as the HD line
// composer. F10: hd_toggle().
#include <cstdint>
#include <string>

#include "host/options/environment.h"
#include "runtime/hd/hd_frame.h"

struct HdPackEntry {
    uint8_t format; // 0 exact pattern, 1 two-colour pattern, 2 two-colour group member
    uint8_t scale;  // 1, 2, 4 or 8
    uint8_t key[33];
    const uint8_t* art; // inside the loaded file image
};

// Loads `path`, replacing any loaded pack; the number of indexed entries, or -1. The path is
// opened only as a regular file and never waited on; why it could not be opened goes to `why`.
// A file longer than its declared entries can take at their largest, or than 512 MiB, is refused
// once its magic was read.
int hd_pack_load(const char* path, std::string* why = nullptr);
void hd_pack_unload();
const HdPackEntry* hd_pack_lookup(unsigned format, const uint8_t* key);
// Key length of a format (32, 8, 33), 0 for an unknown one.
unsigned hd_pack_key_size(unsigned format);

struct HdTileRecord {
    uint8_t copy[224];
    const HdPackEntry* entry;
    uint8_t colour_a, colour_b;
    bool valid;
    int16_t group_start;
    uint32_t generation;
};
// The resolution of pattern `pattern` (0-2047) against the VRAM of machine.vdp.
const HdTileRecord& hd_tile_resolve(unsigned pattern);

// Colours used by a pattern (bit c = colour c); rows of a colour (bit 7 - x of byte y).
uint16_t hd_colour_set(const VdpState& vdp, unsigned pattern);
void hd_row_mask(const VdpState& vdp, unsigned pattern, unsigned colour, uint8_t out[8]);

// Composes line `line` of machine.vdp into hd_index_rows; the HD row width, or 0 when the line
// cannot be composed. Sets margins_drawn.
unsigned hd_pack_compose_line(unsigned line);

// HD start-up settings (GENESIS_HD_PACK, GENESIS_HD_SCALE, GENESIS_HD_MARGIN as read into the
// environment record). Prints the "[HD]" lines.
void hd_settings_apply(const RunnerEnvironment& env);
// F10: HD path off and on again when a scale was set at start-up; false when there is none.
bool hd_toggle();
