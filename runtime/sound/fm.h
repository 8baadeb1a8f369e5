#pragma once
// The canon YM2612: one FM sample every 1008 master cycles, scaled into an unfiltered ring and
// scaled plus low-pass filtered into a filtered ring, with save/restore for save states,
// snapshots and the machine state hash.
#include <cstddef>
#include <cstdint>
#include <cstdio>

class Ym2612;

constexpr uint32_t FM_RING_SIZE = 8192;
constexpr uint32_t FM_MASTER_CYCLES_PER_SAMPLE = 1008;
constexpr uint32_t FM_MAX_STATE_BYTES = 1u << 20;
constexpr uint32_t FM_BATCH = 64;

struct FmFrame {
    int16_t left;
    int16_t right;
};
static_assert(sizeof(FmFrame) == 4);

struct FmWrapper {
    Ym2612* chip;             // created on first use
    bool created;
    uint32_t phase;           // master cycles not yet turned into a sample (0-1007)
    int32_t x_prev[2];        // previous scaled sample, left and right
    int32_t y_prev[2];        // previous filtered sample, left and right
    FmFrame filtered[FM_RING_SIZE];
    FmFrame unfiltered[FM_RING_SIZE];
    uint64_t write_index;     // frames in the rings
    uint64_t read_index;      // frames already taken by the mixer
};
extern FmWrapper fm;

// Creates the chip if needed, resets it and clears the rings, phase and filter.
void fm_chip_reset();
// The chip, created and reset on first use.
Ym2612& fm_chip();
// Advances the chip by `master_cycles`, generating the samples that become due.
void fm_clock(uint32_t master_cycles);
// Generates n samples into the rings (cut to the room left in them).
void fm_generate(uint32_t n);
// Scales and filters n raw stereo samples (interleaved left/right) into the rings; the
// caller guarantees the room.
void fm_process_raw(const int32_t* raw, uint32_t n);
// Scaling of one raw sample: raw x 195 / 256, truncating toward zero.
inline int32_t fm_scale(int32_t raw) { return static_cast<int32_t>(static_cast<int64_t>(raw) * 195 / 256); }

// Save-state record: u32 L, L chip-state bytes, u32 phase, u64 x_prev pair, u64 y_prev pair.
bool fm_save_file(FILE* f);
bool fm_load_file(FILE* f);
// Snapshot section: the record followed by u32 n and the n pending filtered and unfiltered
// frames. A null buffer returns the size; a short capacity returns 0.
size_t fm_serialize(uint8_t* buffer, size_t capacity);
bool fm_restore(const uint8_t* buffer, size_t size);
// FNV-1a fingerprint of the chip state, the phase and the filter.
uint64_t fm_digest();
