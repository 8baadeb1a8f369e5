// YM2612 / YM3438 engine: one sample per call of step_sample().
#include "runtime/fm/ym2612.h"

#include <cmath>
#include <cstring>

namespace {

enum : uint8_t { kAttack = 0, kDecay = 1, kSustain = 2, kRelease = 3 };

// Detune in phase-step units by key code (0-31) and DT & 3.
constexpr uint8_t kDetune[32][4] = {
    {0, 0, 1, 2},  {0, 0, 1, 2},  {0, 0, 1, 2},  {0, 0, 1, 2},  {0, 1, 2, 2},  {0, 1, 2, 3},
    {0, 1, 2, 3},  {0, 1, 2, 3},  {0, 1, 2, 4},  {0, 1, 3, 4},  {0, 1, 3, 4},  {0, 1, 3, 5},
    {0, 2, 4, 5},  {0, 2, 4, 6},  {0, 2, 4, 6},  {0, 2, 5, 7},  {0, 2, 5, 8},  {0, 3, 6, 8},
    {0, 3, 6, 9},  {0, 3, 7, 10}, {0, 4, 8, 11}, {0, 4, 8, 12}, {0, 4, 9, 13}, {0, 5, 10, 14},
    {0, 5, 11, 16}, {0, 6, 12, 17}, {0, 6, 13, 19}, {0, 7, 14, 20}, {0, 8, 16, 22}, {0, 8, 16, 22},
    {0, 8, 16, 22}, {0, 8, 16, 22},
};

// Envelope increment patterns by rate & 3 (rates below 48) over eight counter steps.
constexpr uint8_t kEgLow[4][8] = {
    {0, 1, 0, 1, 0, 1, 0, 1},
    {0, 1, 0, 1, 1, 1, 0, 1},
    {0, 1, 1, 1, 0, 1, 1, 1},
    {0, 1, 1, 1, 1, 1, 1, 1},
};
// Extra increment bit for rates 48-59 by rate & 3.
constexpr uint8_t kEgHigh[4][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 1, 0, 0, 0, 1},
    {0, 1, 0, 1, 0, 1, 0, 1},
    {0, 1, 1, 1, 0, 1, 1, 1},
};

// LFO vibrato: two right shifts of fnum bits 10-4 per PMS and LFO position (7 = no term).
constexpr uint8_t kPmShift1[8][8] = {
    {7, 7, 7, 7, 7, 7, 7, 7}, {7, 7, 7, 7, 7, 7, 7, 7}, {7, 7, 7, 7, 7, 7, 1, 1},
    {7, 7, 7, 7, 1, 1, 1, 1}, {7, 7, 7, 1, 1, 1, 1, 0}, {7, 7, 1, 1, 0, 0, 0, 0},
    {7, 7, 1, 1, 0, 0, 0, 0}, {7, 7, 1, 1, 0, 0, 0, 0},
};
constexpr uint8_t kPmShift2[8][8] = {
    {7, 7, 7, 7, 7, 7, 7, 7}, {7, 7, 7, 7, 2, 2, 2, 2}, {7, 7, 7, 2, 2, 2, 7, 7},
    {7, 7, 2, 2, 7, 7, 2, 2}, {7, 7, 2, 7, 7, 7, 2, 7}, {7, 7, 7, 2, 7, 7, 2, 1},
    {7, 7, 7, 2, 7, 7, 2, 1}, {7, 7, 7, 2, 7, 7, 2, 1},
};

// Samples per LFO step by rate; the first step after the LFO starts comes two samples later.
constexpr uint8_t kLfoPeriod[8] = {108, 77, 71, 67, 62, 44, 8, 5};
constexpr uint32_t kLfoLead = 2;

constexpr int kSlotToOp[4] = {0, 2, 1, 3};  // register slot order is op1, op3, op2, op4

// Tables computed at start-up.
struct Tables {
    uint16_t sine[1024];   // log-sine attenuation of each phase, bit 15 = negative half
    uint16_t power[256];   // exponent mantissa (with the hidden bit) << 2, by ~attenuation & 0xff
    uint8_t eg_inc[64][8]; // envelope increment by rate and counter step
    uint16_t level[0x8000]; // power[x & 0xff] >> ((x >> 8) & 31) for every 15-bit attenuation x
    Tables() {
        const double pi = 3.14159265358979323846;
        uint16_t quarter[256];
        for (int i = 0; i < 256; ++i) {
            quarter[i] = uint16_t(std::lround(-std::log2(std::sin((i + 0.5) * pi / 512.0)) * 256.0));
            int mant = int(std::lround((std::exp2((255 - i) / 256.0) - 1.0) * 1024.0));
            power[i] = uint16_t((mant | 0x400) << 2);
        }
        for (int x = 0; x < 0x8000; ++x) level[x] = uint16_t(power[x & 0xff] >> ((x >> 8) & 31));
        for (int p = 0; p < 1024; ++p) {
            int i = p & 0xff;
            if (p & 0x100) i ^= 0xff;
            sine[p] = uint16_t(quarter[i] | ((p & 0x200) ? 0x8000 : 0));
        }
        for (int rate = 0; rate < 64; ++rate)
            for (int s = 0; s < 8; ++s) {
                int inc;
                if (rate == 0) inc = 0;
                else if (rate < 48) inc = kEgLow[rate & 3][s];
                else if (rate < 60) inc = (1 + kEgHigh[rate & 3][s]) << ((rate >> 2) - 12);
                else inc = 8;
                eg_inc[rate][s] = uint8_t(inc);
            }
    }
};
const Tables kTables;

inline uint32_t key_code(uint32_t fnum, uint32_t block) {
    uint32_t f11 = (fnum >> 10) & 1, f10 = (fnum >> 9) & 1, f9 = (fnum >> 8) & 1, f8 = (fnum >> 7) & 1;
    uint32_t low = f11 ? (f10 | f9 | f8) : (f10 & f9 & f8);
    return (block << 2) | (f11 << 1) | low;
}

// Phase step from a 12-bit frequency (fnum << 1, vibrato applied), block, detune and multiple.
inline uint32_t phase_step(uint32_t f12, uint32_t block, uint32_t dt, uint32_t kc, uint32_t mul) {
    uint32_t s = (f12 << block) >> 2;
    int32_t d = kDetune[kc][dt & 3];
    if (dt & 4) d = -d;
    s = uint32_t(int32_t(s) + d) & 0x1ffff;
    return (s * (mul ? mul * 2u : 1u)) >> 1;
}

// One operator: phase (10 bits, modulation added) and attenuation (10 bits) to a 14-bit output.
inline int32_t op_value(uint32_t phase, uint32_t att) {
    // the sign (bit 15) rides above the 13-bit attenuation sum
    uint32_t x = kTables.sine[phase & 0x3ff] + (att << 2);
    int32_t v = kTables.level[x & 0x7fff];
    return (x & 0x8000) ? -v : v;
}

inline int32_t clamp9(int32_t s) { return s < -257 ? -257 : (s > 256 ? 256 : s); }

}  // namespace

Ym2612::Ym2612(FmVariant variant) : variant_(variant) { reset(); }

void Ym2612::refresh_out(int index) {
    const Op& op = op_[index >> 2][index & 3];
    uint32_t a = op.att;
    // near full attenuation the operator is silent, whatever the SSG-EG inversion would make of it
    if (a > 0x380) {
        eg_out_[index] = 0x3ff;
        return;
    }
    if (op.ssg_inv & (op.ssg >> 3)) a = (0x200 - a) & 0x3ff;
    a += op.tl8;
    eg_out_[index] = a > 0x3ff ? 0x3ff : a;
}

void Ym2612::reset() {
    std::memset(regs_, 0, sizeof regs_);
    for (uint32_t part = 0; part < 2; ++part)
        for (uint32_t c = 0; c < 3; ++c) regs_[part * 0x100 + 0xb4 + c] = 0xc0;
    regs_[0x2a] = 0x80;  // the DAC sample starts at its midpoint (silence)
    addr_[0] = 0;
    addr_[1] = 0x100;
    std::memset(fhi_latch_, 0, sizeof fhi_latch_);
    std::memset(fhi_valid_, 0, sizeof fhi_valid_);
    std::memset(keyon_, 0, sizeof keyon_);
    lfo_sub_ = lfo_cnt_ = lfo_am_ = 0;
    lfo_pm_ = 0;
    eg_sub_ = eg_cnt_ = 0;
    std::memset(ch_left_, 0, sizeof ch_left_);
    std::memset(ch_right_, 0, sizeof ch_right_);
    std::memset(ch_, 0, sizeof ch_);
    std::memset(op_, 0, sizeof op_);
    std::memset(phase_, 0, sizeof phase_);
    lfo_am_ = 0;
    for (auto& chan : op_)
        for (auto& op : chan) {
            op.att = 0x3ff;
            op.state = kRelease;
        }
    rebuild();
}

// Decodes every register-derived field from the register file.
void Ym2612::rebuild() {
    decode_global();
    ssg_ops_ = 0;
    for (int ch = 0; ch < 6; ++ch) {
        for (int o = 0; o < 4; ++o) decode_op(ch, o);
        decode_channel(ch);
    }
    key_pending_ = 1;
}

void Ym2612::decode_global() {
    lfo_enable_ = (regs_[0x22] >> 3) & 1;
    lfo_rate_ = regs_[0x22] & 7;
    ch3_mode_ = (regs_[0x27] >> 6) & 3;
    dac_data_ = regs_[0x2a];
    dac_enable_ = (regs_[0x2b] >> 7) & 1;
}

void Ym2612::decode_op(int ch, int o) {
    static constexpr uint32_t kOpSlot[4] = {0, 8, 4, 12};
    uint32_t base = (ch >= 3 ? 0x100u : 0u) + uint32_t(ch % 3) + kOpSlot[o];
    Op& op = op_[ch][o];
    uint8_t r30 = regs_[base + 0x30], r40 = regs_[base + 0x40], r50 = regs_[base + 0x50];
    uint8_t r60 = regs_[base + 0x60], r70 = regs_[base + 0x70], r80 = regs_[base + 0x80];
    uint8_t r90 = regs_[base + 0x90];
    op.dt = (r30 >> 4) & 7;
    op.mul = r30 & 15;
    op.tl8 = uint16_t((r40 & 0x7f) << 3);
    op.ks = r50 >> 6;
    op.ar = r50 & 31;
    op.am = r60 >> 7;
    op.d1r = r60 & 31;
    op.d2r = r70 & 31;
    uint32_t sl = r80 >> 4;
    op.sl_att = uint16_t(sl == 15 ? 0x3e0 : sl << 5);
    op.rr = r80 & 15;
    op.ssg = r90 & 15;
    // SSG-EG off: never inverted, so switched on again on a held note it starts un-inverted
    if (!(op.ssg & 8)) op.ssg_inv = 0;
    am_valid_ = 0;
    refresh_out(ch * 4 + o);
    uint32_t bit = 1u << (ch * 4 + o);
    ssg_ops_ = (op.ssg & 8) ? (ssg_ops_ | bit) : (ssg_ops_ & ~bit);
    update_op_freq(ch, o);
}

void Ym2612::decode_channel(int ch) {
    uint32_t base = (ch >= 3 ? 0x100u : 0u) + uint32_t(ch % 3);
    uint8_t b0 = regs_[base + 0xb0], b4 = regs_[base + 0xb4];
    Channel& c = ch_[ch];
    c.fb = (b0 >> 3) & 7;
    c.alg = b0 & 7;
    c.pan = b4 & 0xc0;
    c.ams = (b4 >> 4) & 3;
    c.pms = b4 & 7;
    c.fb_shift = uint8_t(c.fb ? 10 - c.fb : 0);
    c.fb_mask = c.fb ? -1 : 0;
    c.pan_left = (c.pan & 0x80) ? -1 : 0;
    c.pan_right = (c.pan & 0x40) ? -1 : 0;
    pm_valid_ = 0;
    am_valid_ = 0;
}

void Ym2612::decode_freq(int ch) {
    for (int o = 0; o < 4; ++o) update_op_freq(ch, o);
}

void Ym2612::update_op_freq(int ch, int o) {
    Op& op = op_[ch][o];
    uint32_t lo, hi;
    if (ch == 2 && ch3_mode_ != 0 && o < 3) {
        static constexpr uint32_t kSpecial[3] = {1, 2, 0};  // op1 <- $A9, op2 <- $AA, op3 <- $A8
        lo = regs_[0xa8 + kSpecial[o]];
        hi = regs_[0xac + kSpecial[o]];
    } else {
        uint32_t base = (ch >= 3 ? 0x100u : 0u) + uint32_t(ch % 3);
        lo = regs_[base + 0xa0];
        hi = regs_[base + 0xa4];
    }
    op.fnum = uint16_t(((hi & 7) << 8) | lo);
    op.block = uint8_t((hi >> 3) & 7);
    op.kc = uint8_t(key_code(op.fnum, op.block));
    pm_valid_ = 0;
    step_[ch * 4 + o] = phase_step(uint32_t(op.fnum) << 1, op.block, op.dt, op.kc, op.mul);
    update_rates(op);
}

void Ym2612::update_rates(Op& op) {
    uint32_t ks = op.kc >> (3 - op.ks);
    const uint32_t r[4] = {op.ar, op.d1r, op.d2r, op.rr * 2u + 1u};
    for (int i = 0; i < 4; ++i) {
        uint32_t rate = r[i] ? r[i] * 2 + ks : 0;
        op.rate[i] = uint8_t(rate > 63 ? 63 : rate);
    }
}

void Ym2612::write(uint32_t port, uint8_t value) {
    port &= 3;
    uint32_t part = port >> 1;
    if ((port & 1) == 0) {
        addr_[part] = uint16_t(part * 0x100 + value);
        return;
    }
    write_reg(addr_[part], value);
}

void Ym2612::write_reg(uint32_t index, uint8_t v) {
    index &= 0x1ff;
    uint32_t part = index >> 8;
    uint32_t a = index & 0xff;
    if (a < 0x30) {
        if (part != 0) return;  // no global registers in part 1
        regs_[index] = v;
        if (a == 0x28) {
            uint32_t c = v & 7;
            if ((c & 3) == 3) return;
            keyon_[(c & 4) ? 3 + (c & 3) : c] = uint8_t(v >> 4);
            key_pending_ = 1;
            return;
        }
        uint8_t old_mode = ch3_mode_;
        decode_global();
        if (ch3_mode_ != old_mode) decode_freq(2);
        return;
    }
    uint32_t c = a & 3;
    if (a < 0xa0) {
        regs_[index] = v;
        if (c == 3) return;
        decode_op(int(part * 3 + c), kSlotToOp[(a >> 2) & 3]);
        return;
    }
    if (a < 0xb0) {
        if (c == 3) return;
        uint32_t special = (a >> 3) & 1;
        if (special && part != 0) {  // no special-mode frequencies in part 1
            regs_[index] = v;
            return;
        }
        if (a & 4) {  // high byte: only latched until the low byte is written
            fhi_latch_[part][special] = v & 0x3f;
            fhi_valid_[part][special] = 1;
            return;
        }
        regs_[index] = v;
        if (fhi_valid_[part][special]) {
            regs_[index | 4] = fhi_latch_[part][special];
            fhi_valid_[part][special] = 0;
        }
        decode_freq(special ? 2 : int(part * 3 + c));
        return;
    }
    regs_[index] = v;
    if (a < 0xb8 && c != 3) decode_channel(int(part * 3 + c));
}

void Ym2612::key_edges() {
    key_pending_ = 0;
    for (int ch = 0; ch < 6; ++ch)
        for (int o = 0; o < 4; ++o) {
            Op& op = op_[ch][o];
            uint8_t want = (keyon_[ch] >> o) & 1;
            if (want == op.keyed) continue;
            op.keyed = want;
            if (want) {
                op.state = kAttack;
                phase_[ch * 4 + o] = 0;
                op.ssg_inv = (op.ssg & 8) ? uint8_t((op.ssg >> 2) & 1) : 0;
                if (op.rate[kAttack] >= 62) op.att = 0;
            } else {
                // an inverted SSG-EG output continues its release from the level heard
                if ((op.ssg & 8) && op.ssg_inv) op.att = uint16_t((0x200 - op.att) & 0x3ff);
                op.ssg_inv = 0;
                op.state = kRelease;
            }
            refresh_out(ch * 4 + o);
        }
}

// SSG-EG: acts once the attenuation has reached the half-way point (bit 9).
void Ym2612::ssg_update(int index) {
    Op& op = op_[index >> 2][index & 3];
    if (!(op.att & 0x200)) return;
    if (op.state == kRelease) {
        op.att = 0x3ff;
        refresh_out(index);
        return;
    }
    uint32_t mode = op.ssg & 7;
    if (mode & 1) {
        // hold: the inversion settles at its end state, the level at its end point
        op.ssg_inv = uint8_t(((mode >> 2) ^ (mode >> 1)) & 1);
        if (op.state != kAttack) op.att = op.ssg_inv ? 0x200 : 0x3ff;
    } else {
        // repeat: alternate modes flip the inversion, the others restart the phase
        op.ssg_inv ^= uint8_t((mode >> 1) & 1);
        if (op.state == kDecay || op.state == kSustain) {
            op.state = kAttack;
            if (op.rate[kAttack] >= 62) op.att = 0;
        }
        if (!(mode & 2)) phase_[index] = 0;
    }
    refresh_out(index);
}

// Phase counters advance before the operators are heard; vibrato bends the step per sample.
void Ym2612::advance_phases() {
    if (!lfo_pm_) {
        for (int i = 0; i < 24; ++i) phase_[i] = (phase_[i] + step_[i]) & 0xfffff;
        return;
    }
    if (!pm_valid_) {
        pm_valid_ = 1;
        uint32_t pos = uint32_t(lfo_pm_ < 0 ? -lfo_pm_ : lfo_pm_);
        for (int ch = 0; ch < 6; ++ch) {
            uint32_t pms = ch_[ch].pms;
            for (int i = 0; i < 4; ++i) {
                const Op& op = op_[ch][i];
                uint32_t& step = pm_step_[ch * 4 + i];
                if (!pms) {
                    step = step_[ch * 4 + i];
                    continue;
                }
                uint32_t fm = op.fnum >> 4;
                uint32_t dv = (fm >> kPmShift1[pms][pos]) + (fm >> kPmShift2[pms][pos]);
                if (pms > 5) dv <<= pms - 5;
                dv >>= 2;
                uint32_t f = uint32_t(op.fnum) << 1;
                f = (lfo_pm_ < 0 ? f - dv : f + dv) & 0xfff;
                step = phase_step(f, op.block, op.dt, op.kc, op.mul);
            }
        }
    }
    for (int i = 0; i < 24; ++i) phase_[i] = (phase_[i] + pm_step_[i]) & 0xfffff;
}

template <int Alg>
void Ym2612::run_channel(int ch, const uint32_t* ph, const uint32_t* att) {
    Channel& c = ch_[ch];
    int32_t fbmod = ((c.fb_hist[0] + c.fb_hist[1]) >> c.fb_shift) & c.fb_mask;
    int32_t o1 = op_value(ph[0] + uint32_t(fbmod), att[0]);
    c.fb_hist[0] = c.fb_hist[1];
    c.fb_hist[1] = int16_t(o1);
    int32_t o2, o3, o4, out;
    if constexpr (Alg == 0) {
        o2 = op_value(ph[1] + uint32_t(o1 >> 1), att[1]);
        o3 = op_value(ph[2] + uint32_t(o2 >> 1), att[2]);
        o4 = op_value(ph[3] + uint32_t(o3 >> 1), att[3]);
        out = o4 >> 5;
    } else if constexpr (Alg == 1) {
        o2 = op_value(ph[1], att[1]);
        o3 = op_value(ph[2] + uint32_t((o1 + o2) >> 1), att[2]);
        o4 = op_value(ph[3] + uint32_t(o3 >> 1), att[3]);
        out = o4 >> 5;
    } else if constexpr (Alg == 2) {
        o2 = op_value(ph[1], att[1]);
        o3 = op_value(ph[2] + uint32_t(o2 >> 1), att[2]);
        o4 = op_value(ph[3] + uint32_t((o1 + o3) >> 1), att[3]);
        out = o4 >> 5;
    } else if constexpr (Alg == 3) {
        o2 = op_value(ph[1] + uint32_t(o1 >> 1), att[1]);
        o3 = op_value(ph[2], att[2]);
        o4 = op_value(ph[3] + uint32_t((o2 + o3) >> 1), att[3]);
        out = o4 >> 5;
    } else if constexpr (Alg == 4) {
        o2 = op_value(ph[1] + uint32_t(o1 >> 1), att[1]);
        o3 = op_value(ph[2], att[2]);
        o4 = op_value(ph[3] + uint32_t(o3 >> 1), att[3]);
        out = clamp9((o4 >> 5) + (o2 >> 5));
    } else if constexpr (Alg == 5) {
        o2 = op_value(ph[1] + uint32_t(o1 >> 1), att[1]);
        o3 = op_value(ph[2] + uint32_t(o1 >> 1), att[2]);
        o4 = op_value(ph[3] + uint32_t(o1 >> 1), att[3]);
        out = clamp9(clamp9((o4 >> 5) + (o2 >> 5)) + (o3 >> 5));
    } else if constexpr (Alg == 6) {
        o2 = op_value(ph[1] + uint32_t(o1 >> 1), att[1]);
        o3 = op_value(ph[2], att[2]);
        o4 = op_value(ph[3], att[3]);
        out = clamp9(clamp9((o4 >> 5) + (o2 >> 5)) + (o3 >> 5));
    } else {
        o2 = op_value(ph[1], att[1]);
        o3 = op_value(ph[2], att[2]);
        o4 = op_value(ph[3], att[3]);
        out = clamp9(clamp9(clamp9((o4 >> 5) + (o1 >> 5)) + (o2 >> 5)) + (o3 >> 5));
    }
    ch_left_[ch] = out & c.pan_left;
    ch_right_[ch] = out & c.pan_right;
}

void Ym2612::lfo_step() {
    if (!lfo_enable_) {
        lfo_sub_ = 0;
        lfo_cnt_ = 0;
        if (lfo_am_ != 0x3f) am_valid_ = 0;
        lfo_am_ = 0x3f;  // the stopped LFO sits at the deepest tremolo point
        lfo_pm_ = 0;
        return;
    }
    if (++lfo_sub_ >= kLfoPeriod[lfo_rate_] + kLfoLead) {
        lfo_sub_ = kLfoLead;
        lfo_cnt_ = (lfo_cnt_ + 1) & 0x7f;
    }
    uint32_t am = (lfo_cnt_ & 0x40) ? (lfo_cnt_ & 0x3f) : ((lfo_cnt_ & 0x3f) ^ 0x3f);
    if (am != lfo_am_) am_valid_ = 0;
    lfo_am_ = am;
    uint32_t pm = lfo_cnt_ >> 2;
    int32_t pos = int32_t((pm & 8) ? (~pm & 7) : (pm & 7));
    pos = (pm & 0x10) ? -pos : pos;
    if (pos != lfo_pm_) pm_valid_ = 0;
    lfo_pm_ = pos;
}

void Ym2612::step_sample() {
    if (key_pending_) key_edges();
    if (ssg_ops_) {
        for (int i = 0; i < 24; ++i)
            if (ssg_ops_ & (1u << i)) ssg_update(i);
    }

    lfo_step();

    // envelopes: one tick every third sample
    if (++eg_sub_ >= 3) {
        eg_sub_ = 0;
        eg_cnt_ = (eg_cnt_ + 1) & 0xfff;
        // A rate r below 48 steps when the low 11 - r / 4 counter bits are zero, so this tick
        // steps every rate from min_rate up.
        uint32_t tz = eg_cnt_ ? uint32_t(__builtin_ctz(eg_cnt_)) : 11u;
        uint32_t min_rate = tz >= 11 ? 0 : (11 - tz) * 4;
        for (int ch = 0; ch < 6; ++ch) {
            Op* ops = op_[ch];
            for (int o = 0; o < 4; ++o) {
                Op& op = ops[o];
                uint8_t st = op.state;
                const uint32_t att0 = op.att;
                st = (st == kAttack && att0 == 0) ? uint8_t(kDecay) : st;
                st = (st == kDecay && att0 >= op.sl_att) ? uint8_t(kSustain) : st;
                op.state = st;
                uint32_t rate = op.rate[st];
                if (rate < min_rate) continue;
                uint32_t shift = rate < 48 ? 11 - (rate >> 2) : 0;
                uint32_t inc = kTables.eg_inc[rate][(eg_cnt_ >> shift) & 7];
                if (!inc) continue;
                if (st == kAttack) {
                    // attack rates 62/63 only jump at key-on
                    if (rate >= 62) continue;
                    int32_t att = int32_t(att0);
                    att += (~att * int32_t(inc)) >> 4;
                    op.att = uint16_t(att < 0 ? 0 : att);
                } else {
                    uint32_t att = att0;
                    if (!(op.ssg & 8)) att += inc;
                    else if (att < 0x200) att += inc * 4;  // SSG-EG runs four times as fast up to the midpoint
                    op.att = uint16_t(att > 0x3ff ? 0x3ff : att);
                }
                refresh_out(ch * 4 + o);
            }
        }
    }

    advance_phases();
    if (!am_valid_) {
        am_valid_ = 1;
        static constexpr uint32_t kAmShift[4] = {8, 3, 1, 0};
        for (int index = 0; index < 24; ++index) {
            const Op& op = op_[index >> 2][index & 3];
            am_add_[index] = op.am ? (lfo_am_ << 1) >> kAmShift[ch_[index >> 2].ams] : 0;
        }
    }
    // Not clamped to 0x3ff: any attenuation from 0x3ff up already gives a zero output.
    uint32_t ph[24], att[24];
    for (int i = 0; i < 24; ++i) {
        ph[i] = phase_[i] >> 10;
        att[i] = eg_out_[i] + am_add_[i];
    }
    for (int ch = 0; ch < 6; ++ch) {
        const uint32_t* p = ph + ch * 4;
        const uint32_t* a = att + ch * 4;
        switch (ch_[ch].alg) {
            case 0: run_channel<0>(ch, p, a); break;
            case 1: run_channel<1>(ch, p, a); break;
            case 2: run_channel<2>(ch, p, a); break;
            case 3: run_channel<3>(ch, p, a); break;
            case 4: run_channel<4>(ch, p, a); break;
            case 5: run_channel<5>(ch, p, a); break;
            case 6: run_channel<6>(ch, p, a); break;
            default: run_channel<7>(ch, p, a); break;
        }
    }
}

void Ym2612::clock() { step_sample(); }

void Ym2612::mix(int32_t* out) const {
    const int32_t* L = ch_left_;
    const int32_t* R = ch_right_;
    int32_t l6 = L[5], r6 = R[5];
    if (dac_enable_) {
        int32_t d = (int32_t(dac_data_) - 0x80) * 2;
        l6 = (ch_[5].pan & 0x80) ? d : 0;
        r6 = (ch_[5].pan & 0x40) ? d : 0;
    }
    const int32_t l = L[0] + L[1] + L[2] + L[3] + L[4] + l6;
    const int32_t r = R[0] + R[1] + R[2] + R[3] + R[4] + r6;
    if (variant_ == FmVariant::Ym3438) {
        out[0] = l * 128 / 6;
        out[1] = r * 128 / 6;
        return;
    }
    // Ladder: every channel output is offset away from zero (negative by 3, otherwise by 4).
    auto sign = [](int32_t v) { return uint32_t(v) >> 31; };
    const uint32_t nl = sign(L[0]) + sign(L[1]) + sign(L[2]) + sign(L[3]) + sign(L[4]) + sign(l6);
    const uint32_t nr = sign(R[0]) + sign(R[1]) + sign(R[2]) + sign(R[3]) + sign(R[4]) + sign(r6);
    out[0] = (l + 24 - 7 * int32_t(nl)) * (128 * 64) / (6 * 65);
    out[1] = (r + 24 - 7 * int32_t(nr)) * (128 * 64) / (6 * 65);
}

// Nothing can be heard or change but the counters: no key edge pending, no SSG-EG, every
// envelope at full attenuation in release or sustain (where it stays), and the feedback and
// channel outputs already zero. Every sample then mixes to the same value.
bool Ym2612::quiet() const {
    if (key_pending_ || ssg_ops_) return false;
    for (int ch = 0; ch < 6; ++ch) {
        if (ch_left_[ch] | ch_right_[ch] | ch_[ch].fb_hist[0] | ch_[ch].fb_hist[1]) return false;
        for (int o = 0; o < 4; ++o) {
            const Op& op = op_[ch][o];
            if (op.att != 0x3ff || eg_out_[ch * 4 + o] < 0x3ff || (op.state != kRelease && op.state != kSustain))
                return false;
        }
    }
    return true;
}

void Ym2612::generate(int32_t* out, uint32_t n) {
    if (n == 0) return;
    if (!quiet()) {
        for (uint32_t i = 0; i < n; ++i) {
            step_sample();
            mix(out + 2 * i);
        }
        return;
    }
    // The silent run: the LFO, the envelope counter and the phases move as step_sample moves
    // them; the operators stay where they are.
    eg_cnt_ = (eg_cnt_ + (eg_sub_ + n) / 3) & 0xfff;
    eg_sub_ = (eg_sub_ + n) % 3;
    if (!lfo_enable_) {
        lfo_step();
        // phase counters are 20 bits, so 32-bit wrap-around keeps the low bits exact
        for (int i = 0; i < 24; ++i) phase_[i] = (phase_[i] + step_[i] * n) & 0xfffff;
    } else {
        for (uint32_t i = 0; i < n; ++i) {
            lfo_step();
            advance_phases();
        }
    }
    int32_t s[2];
    mix(s);
    for (uint32_t i = 0; i < n; ++i) {
        out[2 * i] = s[0];
        out[2 * i + 1] = s[1];
    }
}

// ---- saved state ----
//
// Layout (little-endian): "KFMS", u16 version, u16 0, u32 payload size, payload. The payload holds
// the register file, the port latches and every dynamic counter; register-derived fields are
// decoded again on restore.

namespace {

constexpr uint8_t kMagic[4] = {'K', 'F', 'M', 'S'};
constexpr uint16_t kVersion = 1;
constexpr size_t kHeader = 12;
constexpr size_t kPayload = 0x200 + 2 * 2 + 4 + 4 + 6 + 7 * 4 + 12 * 4 + 6 * 4 + 24 * 9;

struct Writer {
    uint8_t* p;
    void u8(uint32_t v) { *p++ = uint8_t(v); }
    void u16(uint32_t v) {
        u8(v);
        u8(v >> 8);
    }
    void u32(uint32_t v) {
        u16(v);
        u16(v >> 16);
    }
};

struct Reader {
    const uint8_t* p;
    const uint8_t* end;
    bool ok = true;
    uint32_t u8() {
        if (p >= end) {
            ok = false;
            return 0;
        }
        return *p++;
    }
    uint32_t u16() {
        uint32_t lo = u8();
        return lo | u8() << 8;
    }
    uint32_t u32() {
        uint32_t lo = u16();
        return lo | u16() << 16;
    }
    // Reads a value and checks it lies in lo..hi (as signed when lo is negative).
    int64_t ranged32(int64_t lo, int64_t hi) {
        int64_t v = lo < 0 ? int64_t(int32_t(u32())) : int64_t(u32());
        if (v < lo || v > hi) ok = false;
        return v;
    }
    uint32_t ranged8(uint32_t hi) {
        uint32_t v = u8();
        if (v > hi) ok = false;
        return v;
    }
};

}  // namespace

size_t Ym2612::state_size() const { return kHeader + kPayload; }

size_t Ym2612::save_state(uint8_t* buf, size_t cap) const {
    if (!buf || cap < state_size()) return 0;
    Writer w{buf};
    for (uint8_t m : kMagic) w.u8(m);
    w.u16(kVersion);
    w.u16(0);
    w.u32(uint32_t(kPayload));
    for (uint8_t r : regs_) w.u8(r);
    w.u16(addr_[0]);
    w.u16(addr_[1]);
    for (int part = 0; part < 2; ++part)
        for (int k = 0; k < 2; ++k) w.u8(fhi_latch_[part][k]);
    for (int part = 0; part < 2; ++part)
        for (int k = 0; k < 2; ++k) w.u8(fhi_valid_[part][k]);
    for (uint8_t k : keyon_) w.u8(k);
    w.u32(lfo_sub_);
    w.u32(lfo_cnt_);
    w.u32(lfo_am_);
    w.u32(uint32_t(lfo_pm_));
    w.u32(eg_sub_);
    w.u32(eg_cnt_);
    w.u32(key_pending_);
    for (int ch = 0; ch < 6; ++ch) {
        w.u32(uint32_t(ch_left_[ch]));
        w.u32(uint32_t(ch_right_[ch]));
    }
    for (const Channel& c : ch_) {
        w.u16(uint16_t(c.fb_hist[0]));
        w.u16(uint16_t(c.fb_hist[1]));
    }
    for (int i = 0; i < 24; ++i) {
        const Op& op = op_[i >> 2][i & 3];
        w.u32(phase_[i]);
        w.u16(op.att);
        w.u8(op.state);
        w.u8(op.keyed);
        w.u8(op.ssg_inv);
    }
    return state_size();
}

std::vector<uint8_t> Ym2612::save_state() const {
    std::vector<uint8_t> v(state_size());
    save_state(v.data(), v.size());
    return v;
}

bool Ym2612::restore_state(const uint8_t* data, size_t size) {
    if (!data || size != kHeader + kPayload) return false;
    if (std::memcmp(data, kMagic, 4) != 0) return false;
    Reader r{data + 4, data + size};
    if (r.u16() != kVersion || r.u16() != 0 || r.u32() != kPayload) return false;

    Ym2612 s(*this);
    for (uint8_t& reg : s.regs_) reg = uint8_t(r.u8());
    s.addr_[0] = uint16_t(r.u16());
    s.addr_[1] = uint16_t(r.u16());
    if (s.addr_[0] > 0xff || s.addr_[1] < 0x100 || s.addr_[1] > 0x1ff) return false;
    for (int part = 0; part < 2; ++part)
        for (int k = 0; k < 2; ++k) s.fhi_latch_[part][k] = uint8_t(r.ranged8(0x3f));
    for (int part = 0; part < 2; ++part)
        for (int k = 0; k < 2; ++k) s.fhi_valid_[part][k] = uint8_t(r.ranged8(1));
    for (uint8_t& k : s.keyon_) k = uint8_t(r.ranged8(15));
    s.lfo_sub_ = uint32_t(r.ranged32(0, 255));
    s.lfo_cnt_ = uint32_t(r.ranged32(0, 0x7f));
    s.lfo_am_ = uint32_t(r.ranged32(0, 0x3f));
    s.lfo_pm_ = int32_t(r.ranged32(-7, 7));
    s.eg_sub_ = uint32_t(r.ranged32(0, 2));
    s.eg_cnt_ = uint32_t(r.ranged32(0, 0xfff));
    uint32_t pending = uint32_t(r.ranged32(0, 1));
    for (int ch = 0; ch < 6; ++ch) {
        s.ch_left_[ch] = int32_t(r.ranged32(-257, 256));
        s.ch_right_[ch] = int32_t(r.ranged32(-257, 256));
    }
    for (Channel& c : s.ch_) {
        for (int16_t& h : c.fb_hist) {
            int32_t v = int16_t(r.u16());
            if (v < -8192 || v > 8191) r.ok = false;
            h = int16_t(v);
        }
    }
    for (int i = 0; i < 24; ++i) {
        Op& op = s.op_[i >> 2][i & 3];
        s.phase_[i] = uint32_t(r.ranged32(0, 0xfffff));
        op.att = uint16_t(r.u16());
        if (op.att > 0x3ff) r.ok = false;
        op.state = uint8_t(r.ranged8(kRelease));
        op.keyed = uint8_t(r.ranged8(1));
        op.ssg_inv = uint8_t(r.ranged8(1));
    }
    if (!r.ok || r.p != r.end) return false;
    s.rebuild();
    s.key_pending_ = uint8_t(pending);
    s.variant_ = variant_;
    *this = s;
    return true;
}
