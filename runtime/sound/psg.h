#pragma once
// SN76489-type PSG: three square-wave tone channels and one noise channel, one sample every
// 240 master cycles into a raw ring and a low-pass filtered ring.
#include <cstdint>
#include <cstdio>

// Raw save-state record (a file format: little-endian, 48 bytes).
struct PsgState {
    uint16_t period[3];      // tone periods (10 bits)
    uint16_t reserved0;
    int32_t counter[3];      // samples left until each tone channel's next toggle
    uint8_t output[3];       // current output bit of each tone channel
    uint8_t attenuation[4];  // 0-15, 15 = off; index 3 is the noise channel
    uint8_t noise_ctrl;      // bit 2 white noise, bits 1-0 rate
    int32_t noise_counter;   // samples left until the noise flip-flop's next toggle
    uint16_t lfsr;           // noise shift register
    uint8_t noise_toggle;    // flip-flop halving the noise clock
    uint8_t noise_output;    // current noise output bit
    uint8_t latch;           // bits 2-1 channel (3 = noise), bit 0 attenuation
    uint8_t reserved1[3];
    int32_t filter_y;        // filtered output of the previous sample
    int32_t filter_x;        // raw sum of the previous sample
};
static_assert(sizeof(PsgState) == 48, "PsgState is a file format");

constexpr uint32_t PSG_RING_SIZE = 8192;
constexpr uint32_t PSG_MASTER_CYCLES_PER_SAMPLE = 240;

struct PsgChip {
    PsgState state;
    uint32_t phase;                   // master cycles not yet turned into a sample (0-239)
    int16_t filtered[PSG_RING_SIZE];
    int16_t raw[PSG_RING_SIZE];
    uint64_t write_index;             // samples in the rings
    uint64_t read_index;              // samples already taken by the mixer
    bool initialised;
};
extern PsgChip psg;

// Amplitude of each attenuation step (2 dB, 15 = silence).
extern const int16_t psg_amplitude[16];

// Applies the reset values and marks the PSG initialised.
void psg_reset();
// One byte written to the PSG port.
void psg_write(uint8_t value);
// Runs the PSG for `master_cycles`, appending samples to the rings (beyond full rings: dropped).
void psg_clock(uint32_t master_cycles);
// The noise counter's reload value in samples.
int32_t psg_noise_period();
// One sample step; stores the raw sum in `raw_out` (may be null) and returns the filtered sample.
int16_t psg_sample(int16_t* raw_out);
// n samples into `filtered` and `raw`, stepped from one counter expiry to the next: the same
// samples and state as n psg_sample calls.
void psg_run(int16_t* filtered, int16_t* raw, uint32_t n);
// Advances `n` samples in closed form when the PSG is silent, writing n zero samples to `out`
// (may be null); false (nothing changed) when the PSG is not silent.
bool psg_skip_silent(int16_t* out, uint32_t n);
// The white-noise register after `n` shifts.
uint16_t psg_lfsr_advance(uint16_t x, uint32_t n);
// Save-state record: the 48-byte state and the u32 phase.
bool psg_save_file(FILE* f);
// Reads the record; a short read or an out-of-range field refuses it and leaves the PSG unchanged.
// On success the rings are emptied.
bool psg_load_file(FILE* f);
// True when every field of `s` is in its range (so no table is indexed past its end).
bool psg_state_valid(const PsgState& s, uint32_t phase);
// FNV-1a fingerprint of the state (reserved bytes skipped) and the phase.
uint64_t psg_digest();
