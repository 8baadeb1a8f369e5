#pragma once
// Presentation colour models: a 512-entry table from the 9-bit VDP colour to ARGB, and the
// conversion of finished frames through it. The raw VDP output itself is never changed.
#include <array>
#include <cstdint>
#include <cstdio>

struct ColourLut {
    uint32_t entry[512]; // indexed by red | green << 3 | blue << 6 (each 0-7); alpha 0xFF
    uint32_t identity;   // 1 after mode 0 (plain DAC levels), 0 after modes 1-4
};
extern ColourLut colour_lut;

// Modes: 0 linear DAC levels, 1-3 CRT profiles, 4 gamma 2.2 to sRGB.
enum : int { COLOUR_RAW = 0, COLOUR_CRT = 1, COLOUR_TRINITRON = 2, COLOUR_COMPOSITE = 3, COLOUR_LINEAR = 4 };

// Fills `colour_lut` for a mode (anything outside 1-4 builds mode 0). The CRT profiles add
// `strength`, clamped to [0, 1], to their base gamma.
void colour_build_lut(int mode, double strength);

// The mode a GENESIS_SCREEN value selects: only the exact lower-case names pick a model.
int colour_mode_from_name(const char* value);

// Start-up selection: builds the mode-0 table, then the named model (strength -1) when the value
// names one, printing the notice to `err`. Returns true when a colour model is active.
bool colour_model_setup(const char* value, FILE* err);

// DAC level (0-7) nearest to an 8-bit channel value; halfway goes to the lower level.
extern const std::array<uint8_t, 256> colour_nearest_level;

// 9-bit index of an ARGB pixel by its nearest DAC levels.
inline unsigned colour_index_of(uint32_t argb)
{
    return colour_nearest_level[(argb >> 16) & 0xFF] | colour_nearest_level[(argb >> 8) & 0xFF] << 3 |
           colour_nearest_level[argb & 0xFF] << 6;
}

// Converts `height` rows of `width` pixels (rows 512 pixels apart) from `src` into `dst`
// through the table. Sizes outside 1-512 x 1-480 convert nothing.
void colour_convert_frame(const uint32_t* src, uint32_t* dst, int width, int height);

// 3 x 3 matrices stored row by row.
using ColourMatrix = std::array<double, 9>;
ColourMatrix colour_matrix_multiply(const ColourMatrix& a, const ColourMatrix& b);
// Inverse by cofactors over the determinant; a singular matrix gives the zero matrix.
ColourMatrix colour_matrix_invert(const ColourMatrix& m);
// RGB-to-XYZ matrix of a set of primaries and a white point (chromaticities x, y).
ColourMatrix colour_rgb_to_xyz(double rx, double ry, double gx, double gy, double bx, double by, double wx, double wy);
