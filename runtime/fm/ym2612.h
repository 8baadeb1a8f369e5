#pragma once
// YM2612 / YM3438 FM synthesis engine: six channels of four operators, LFO, SSG-EG,
// channel 3 special mode and the channel 6 DAC. One output sample per 144 input clocks.
// Timers, the busy flag and the interrupt line are not modelled here (the bus owns them).
#include <cstddef>
#include <cstdint>
#include <vector>

enum class FmVariant : uint8_t {
    Ym2612 = 0, // discrete chip: DAC ladder distortion in the final mix
    Ym3438 = 1, // integrated chip: plain sum of the channel outputs
};

class Ym2612 {
public:
    static constexpr uint32_t kInputClock = 7'670'453;  // Hz
    static constexpr uint32_t kClocksPerSample = 144;
    static constexpr size_t kMaxStateBytes = 1u << 20;   // upper bound of a saved state

    explicit Ym2612(FmVariant variant = FmVariant::Ym2612);

    FmVariant variant() const { return variant_; }
    // The variant only selects the final mix of generate(); it is not part of the saved state.
    void set_variant(FmVariant v) { variant_ = v; }

    // Power-on state: registers 0 except pan bits set on all channels and the DAC sample ($2A)
    // at its midpoint $80; silent operators.
    void reset();

    // port 0/2: address register of part 0/1; port 1/3: data register of part 0/1.
    // Ports above 3 use their low two bits.
    void write(uint32_t port, uint8_t value);

    // n stereo samples, interleaved left/right, raw (not scaled, filtered or clipped).
    void generate(int32_t* out, uint32_t n);

    // Advances the chip by one sample (144 input clocks) without mixing an output.
    void clock();

    // Output of channel ch (0-5) from the latest sample: the FM value (-257..256) with the
    // channel's pan bits applied. The DAC is not substituted here (see dac_value()).
    int32_t channel_left(int ch) const { return ch_left_[ch & 7]; }
    int32_t channel_right(int ch) const { return ch_right_[ch & 7]; }
    // The DAC's 9-bit value ((data - 0x80) * 2, as a 9-bit two's complement field).
    uint16_t dac_value() const { return uint16_t(((int32_t(dac_data_) - 0x80) * 2) & 0x1ff); }
    bool dac_enabled() const { return dac_enable_; }
    // Channel 6's pan register ($1B6): bit 7 left, bit 6 right.
    uint8_t ch6_pan() const { return regs_[0x1b6] & 0xc0; }

    // Saved state: the complete chip state as a byte stream (at most kMaxStateBytes).
    size_t state_size() const;
    // Writes the state into buf; returns its size, or 0 when cap is too small (nothing written).
    size_t save_state(uint8_t* buf, size_t cap) const;
    std::vector<uint8_t> save_state() const;
    // Validates the stream (magic, version, size, field ranges); refuses a bad or short stream
    // and then leaves the engine unchanged.
    bool restore_state(const uint8_t* data, size_t size);

    // Register file (index = part * 0x100 + address); $A4-$A6/$AC-$AE hold the committed high bytes.
    uint8_t reg(uint32_t index) const { return regs_[index & 0x1ff]; }

private:
    struct Op {
        uint16_t att;      // envelope attenuation, 10 bits
        uint16_t tl8;      // total level as attenuation
        uint16_t sl_att;   // sustain level as attenuation
        uint16_t fnum;     // frequency in use (channel or special mode)
        uint8_t block;
        uint8_t state;     // envelope state
        uint8_t keyed;     // current key state
        uint8_t ssg_inv;   // SSG-EG output inversion
        uint8_t rate[4];   // effective envelope rates by state
        uint8_t dt, mul, ks, kc, ar, d1r, d2r, rr, ssg, am;
    };
    struct Channel {
        uint8_t fb, alg, ams, pms, pan;
        int16_t fb_hist[2];  // the last two op1 outputs
        uint8_t fb_shift;    // feedback: (sum of fb_hist >> fb_shift) & fb_mask
        int32_t fb_mask;
        int32_t pan_left, pan_right;  // all ones where the channel is heard on that side
    };

    void write_reg(uint32_t index, uint8_t value);
    void decode_global();
    void decode_op(int ch, int op);
    void decode_channel(int ch);
    void decode_freq(int ch);
    void update_op_freq(int ch, int op);
    void update_rates(Op& op);
    void rebuild();
    void key_edges();
    void ssg_update(int index);
    void lfo_step();
    bool quiet() const;
    void step_sample();
    void refresh_out(int index);
    void advance_phases();
    template <int Alg>
    void run_channel(int ch, const uint32_t* ph, const uint32_t* att);
    void mix(int32_t* out) const;

    FmVariant variant_;
    uint8_t regs_[0x200];
    uint16_t addr_[2];           // address latch per part (9-bit register index)
    uint8_t fhi_latch_[2][2];    // [part][0: $A4-$A6, 1: $AC-$AE] latched high byte
    uint8_t fhi_valid_[2][2];
    uint8_t keyon_[6];           // key state requested by $28 per channel, bits 0-3 = op1-op4
    uint8_t key_pending_;        // a $28 write is not yet applied
    uint8_t ch3_mode_;
    uint8_t lfo_enable_, lfo_rate_;
    uint8_t dac_data_, dac_enable_;
    uint32_t ssg_ops_;           // bit per operator with SSG-EG enabled
    uint32_t lfo_sub_;           // samples toward the next LFO step
    uint32_t lfo_cnt_;           // 7-bit LFO position
    uint32_t lfo_am_;            // 6-bit tremolo depth
    int32_t lfo_pm_;             // vibrato position -7..7
    uint32_t eg_sub_;            // samples toward the next envelope tick (0-2)
    uint32_t eg_cnt_;            // 12-bit envelope counter
    int32_t ch_left_[8];
    int32_t ch_right_[8];
    Channel ch_[6];
    Op op_[6][4];                // [channel][op1..op4]
    uint32_t phase_[24];         // 20-bit phase counter per operator (channel * 4 + op)
    uint32_t step_[24];          // phase increment without vibrato
    uint32_t pm_step_[24];       // phase increment at the current vibrato position
    uint8_t pm_valid_;           // pm_step_ matches the registers and lfo_pm_
    uint8_t am_valid_;           // am_add_ matches the registers and lfo_am_
    uint32_t eg_out_[24];        // attenuation heard: envelope (SSG-EG inverted) + total level, clamped
    uint32_t am_add_[24];        // tremolo attenuation added at the current LFO position
};
