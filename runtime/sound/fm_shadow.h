#pragma once
// FM shadow: a second YM2612 fed the same writes and clocking as the canon chip, with another
// output model. An envelope comparator checks it against the canon output over long windows and
// substitutes its output once it has proven to follow the canon.
#include <cstdint>

#include "runtime/sound/fm.h"

class Ym2612;

constexpr uint32_t SHADOW_BLOCK_SAMPLES = 64;
constexpr uint32_t SHADOW_WINDOW_BLOCKS = 1024;

struct ShadowFrame {
    float left;
    float right;
};

struct ShadowComparator {
    float env_canon[2];   // left, right
    float env_shadow[2];
    uint32_t block_samples;            // 0-63
    uint32_t block_index;              // 0-1023
    float hist_canon[SHADOW_WINDOW_BLOCKS][2];
    float hist_shadow[SHADOW_WINDOW_BLOCKS][2];
    float gain;                        // applied to the shadow, 0.25-4.0
    bool calibrated;
    float ratio_slots[3];
    uint32_t calibration_count;
    bool substituting;
    uint32_t required_good;            // 1, 2, 4, 8, 16
    uint32_t good_windows;
    uint32_t bad_windows;
    char degradation[161];             // pending text, empty when none
};

struct WindowResult {
    bool valid;         // false: no window completed, or it was quiet
    double correlation;
    double ratio;
};

struct FmShadow {
    bool armed;
    bool ladder_free;
    Ym2612* chip;
    bool created;
    uint32_t phase;
    int32_t x_last[2];  // last scaled pair
    int32_t y_prev[2];  // filter pair
    ShadowFrame ring[FM_RING_SIZE];
    uint64_t count;
    uint64_t read_index;
    ShadowComparator cmp;
};
extern FmShadow fm_shadow;

// Reads GENESIS_AUDIO_SHADOW and GENESIS_FM_LADDER; when armed creates the chip and prints the
// armed line. Returns the armed flag.
bool shadow_fm_arm();
// Creates the chip if needed, resets it, empties the ring and clears the comparator.
void shadow_fm_reset();
// Clocks the shadow by `master_cycles` (only when armed).
void shadow_fm_clock(uint32_t master_cycles);
// One shadow sample into the ring.
void shadow_fm_sample();
// Register write to the shadow chip (only when armed).
void shadow_fm_write(uint8_t port, uint8_t value);
// Compares the n handed-out canon frames (interleaved left/right) with the shadow, and
// replaces them while substituting. Empties the shadow ring.
void shadow_compare_frame(int16_t* frames, uint32_t n);
// The comparator: envelopes, block history and the window evaluation.
WindowResult shadow_window_feed(float cl, float cr, float sl, float sr);
void shadow_compare_sample(float cl, float cr, float sl, float sr);
// Clears the comparator to its reset state (gain 1, one good window required).
void shadow_comparator_reset(ShadowComparator& c);
