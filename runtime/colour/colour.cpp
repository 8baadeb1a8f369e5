/*
 * Recolours finished frames by table lookup. colour_model_setup turns a name into a mode,
 * colour_build_lut fills the shared colour_lut for it, and colour_convert_frame then snaps each
 * pixel to its nearest DAC levels and reads the replacement from the table. The CRT modes pass
 * through linear light and a primaries matrix, while the other modes treat the channels
 * separately. A table must be built before a frame is converted, because colour_lut starts out all
 * zero.
 */
#include "runtime/colour/colour.h"

#include <algorithm>
#include <cmath>
#include <cstring>

ColourLut colour_lut;

namespace {

constexpr uint8_t DAC[8] = {0, 49, 87, 119, 146, 174, 206, 255};

// Subtracts the smaller from the larger, since a plain unsigned a - b would wrap when b is
// greater.
constexpr unsigned distance(unsigned a, unsigned b) { return a > b ? a - b : b - a; }

// Measures every byte value against all eight DAC levels: 68 is 19 away from both 49 and 87 and
// stays at level 1, while 69 goes to level 2.
constexpr std::array<uint8_t, 256> make_nearest()
{
    std::array<uint8_t, 256> t{};
    for (unsigned v = 0; v < 256; ++v) {
        unsigned best = 0;
        for (unsigned l = 1; l < 8; ++l) // strictly nearer only: a tie keeps the lower level
            if (distance(v, DAC[l]) < distance(v, DAC[best]))
                best = l;
        t[v] = uint8_t(best);
    }
    return t;
}

// Chromaticities of the primaries and white point, then the tone response. The rows of PROFILES
// must stay in the order of modes 1 to 3, because colour_build_lut indexes them with mode - 1.
struct Profile {
    double rx, ry, gx, gy, bx, by, wx, wy, gamma, gain, lift;
};
constexpr Profile PROFILES[3] = {
    {0.63, 0.34, 0.31, 0.595, 0.155, 0.07, 0.3127, 0.329, 2.4, 0.95, 0.01},
    {0.625, 0.34, 0.28, 0.595, 0.155, 0.07, 0.3127, 0.329, 2.4, 1.0, 0.006},
    {0.63, 0.34, 0.31, 0.595, 0.155, 0.07, 0.3127, 0.329, 2.2, 0.92, 0.02},
};

double srgb_encode(double linear)
{
    double v = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
    // Holds the result in the 0-1 range that to_8bit needs for its value to fit one byte.
    return std::clamp(v, 0.0, 1.0);
}

uint32_t to_8bit(double v) { return uint32_t(v * 255.0 + 0.5); }

uint32_t argb(uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | r << 16 | g << 8 | b; }

void build_raw()
{
    for (unsigned i = 0; i < 512; ++i)
        colour_lut.entry[i] = argb(DAC[i & 7], DAC[(i >> 3) & 7], DAC[(i >> 6) & 7]);
    colour_lut.identity = 1;
}

void build_linear()
{
    // Channels don't mix in this model, so eight levels serve all 512 entries. Level 1 gives
    // 0.0138 linear, 0.122 encoded and byte 31.
    uint32_t level[8];
    for (unsigned c = 0; c < 8; ++c)
        level[c] = to_8bit(srgb_encode(std::pow(c / 7.0, 2.2)));
    for (unsigned i = 0; i < 512; ++i)
        colour_lut.entry[i] = argb(level[i & 7], level[(i >> 3) & 7], level[(i >> 6) & 7]);
    colour_lut.identity = 0;
}

void build_crt(const Profile& p, double strength)
{
    // A negative strength, such as the -1 from colour_model_setup, becomes 0 and leaves the
    // profile's base gamma.
    strength = std::clamp(strength, 0.0, 1.0);
    const double gamma = p.gamma + strength;
    const ColourMatrix source = colour_rgb_to_xyz(p.rx, p.ry, p.gx, p.gy, p.bx, p.by, p.wx, p.wy);
    const ColourMatrix target = colour_rgb_to_xyz(0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.329);
    // Colours go from source RGB to XYZ and then to target RGB, so the inverted target stands on
    // the left. Both sides share a white point, which keeps greys grey apart from rounding.
    const ColourMatrix m = colour_matrix_multiply(colour_matrix_invert(target), source);
    double signal[8];
    for (unsigned c = 0; c < 8; ++c)
        signal[c] = std::min(std::pow(c / 7.0, gamma) * p.gain, 1.0);
    for (unsigned i = 0; i < 512; ++i) {
        const double in[3] = {signal[i & 7], signal[(i >> 3) & 7], signal[(i >> 6) & 7]};
        uint32_t out[3];
        for (unsigned k = 0; k < 3; ++k) {
            // The matrix can push a saturated colour outside 0-1, so clamping comes before the
            // lift.
            double v = std::clamp(m[k * 3] * in[0] + m[k * 3 + 1] * in[1] + m[k * 3 + 2] * in[2], 0.0, 1.0);
            // Squeezes 0-1 into lift-1: with lift 0.01, 0 becomes 0.01 and 0.95 becomes 0.9505.
            v = v * (1.0 - p.lift) + p.lift;
            out[k] = to_8bit(srgb_encode(v));
        }
        colour_lut.entry[i] = argb(out[0], out[1], out[2]);
    }
    colour_lut.identity = 0;
}

} // namespace

const std::array<uint8_t, 256> colour_nearest_level = make_nearest();

ColourMatrix colour_matrix_multiply(const ColourMatrix& a, const ColourMatrix& b)
{
    ColourMatrix r{};
    for (unsigned i = 0; i < 3; ++i)
        for (unsigned j = 0; j < 3; ++j)
            r[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
    return r;
}

ColourMatrix colour_matrix_invert(const ColourMatrix& m)
{
    auto at = [&](unsigned r, unsigned c) { return m[r * 3 + c]; };
    // Cofactor of element (r, c).
    auto cof = [&](unsigned r, unsigned c) {
        // Wrapping the indices cyclically builds the alternating cofactor signs into the operand
        // order, so no separate sign factor is needed.
        unsigned r0 = (r + 1) % 3, r1 = (r + 2) % 3, c0 = (c + 1) % 3, c1 = (c + 2) % 3;
        return at(r0, c0) * at(r1, c1) - at(r0, c1) * at(r1, c0);
    };
    const double det = at(0, 0) * cof(0, 0) + at(0, 1) * cof(0, 1) + at(0, 2) * cof(0, 2);
    ColourMatrix r{};
    if (det == 0.0)
        return r;
    for (unsigned i = 0; i < 3; ++i)
        for (unsigned j = 0; j < 3; ++j)
            r[i * 3 + j] = cof(j, i) / det; // the adjugate is the transposed cofactor matrix
    return r;
}

ColourMatrix colour_rgb_to_xyz(double rx, double ry, double gx, double gy, double bx, double by, double wx, double wy)
{
    const double xs[3] = {rx, gx, bx}, ys[3] = {ry, gy, by};
    ColourMatrix p{};
    // Column k holds the XYZ of primary k scaled to Y = 1, so each y chromaticity must be
    // non-zero.
    for (unsigned k = 0; k < 3; ++k) {
        p[k] = xs[k] / ys[k];
        p[3 + k] = 1.0;
        p[6 + k] = (1.0 - xs[k] - ys[k]) / ys[k];
    }
    const double w[3] = {wx / wy, 1.0, (1.0 - wx - wy) / wy};
    // Must be taken before the loop below scales p in place.
    const ColourMatrix inv = colour_matrix_invert(p);
    for (unsigned k = 0; k < 3; ++k) {
        // The amount of primary k needed for the three columns to add up to the white point at Y =
        // 1.
        const double s = inv[k * 3] * w[0] + inv[k * 3 + 1] * w[1] + inv[k * 3 + 2] * w[2];
        for (unsigned row = 0; row < 3; ++row)
            p[row * 3 + k] *= s;
    }
    return p;
}

void colour_build_lut(int mode, double strength)
{
    switch (mode) {
    case COLOUR_CRT:
    case COLOUR_TRINITRON:
    case COLOUR_COMPOSITE: build_crt(PROFILES[mode - 1], strength); break;
    case COLOUR_LINEAR: build_linear(); break;
    default: build_raw(); break;
    }
}

int colour_mode_from_name(const char* value)
{
    if (!value)
        return COLOUR_RAW;
    if (!std::strcmp(value, "crt")) return COLOUR_CRT;
    if (!std::strcmp(value, "trinitron")) return COLOUR_TRINITRON;
    if (!std::strcmp(value, "composite")) return COLOUR_COMPOSITE;
    if (!std::strcmp(value, "linear")) return COLOUR_LINEAR;
    return COLOUR_RAW;
}

bool colour_model_setup(const char* value, FILE* err)
{
    // Leaves a usable table behind when no model is named.
    colour_build_lut(COLOUR_RAW, 0.0);
    const int mode = colour_mode_from_name(value);
    if (mode == COLOUR_RAW)
        return false;
    colour_build_lut(mode, -1.0);
    // A null value has already returned as COLOUR_RAW, so the name printed here is never null.
    if (err)
        std::fprintf(err,
                     "[VIDEO-SCREEN] present-time color model '%s' ENABLED (present-only; raw VDP output unchanged + "
                     "still the oracle)\n",
                     value);
    return true;
}

void colour_convert_frame(const uint32_t* src, uint32_t* dst, int width, int height)
{
    // A width above 512 would run into the next row, as rows are 512 pixels apart.
    if (!src || !dst || width <= 0 || width > 512 || height <= 0 || height > 480)
        return;
    for (int y = 0; y < height; ++y) {
        const uint32_t* s = src + size_t(y) * 512;
        uint32_t* d = dst + size_t(y) * 512;
        // Each pixel is read before the same position is written, so src and dst may be the same
        // buffer.
        for (int x = 0; x < width; ++x)
            d[x] = colour_lut.entry[colour_index_of(s[x])];
    }
}
