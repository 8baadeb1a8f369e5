// YM2612 / YM3438 engine: one sample per call of step_sample().
#include "runtime/fm/ym2612.h"

#include <cmath>
#include <cstring>

namespace {

enum : uint8_t { kAttack = 0, kDecay = 1, kSustain = 2, kRelease = 3 };

// Quarter-wave log-sine (attenuation in 1/256 of a power of two) and the inverse power table.
struct Tables {
    uint16_t logsin[256];
    uint16_t exp[256];  // 2^(i/256) mantissa, 10 bits
    Tables() {
        const double pi = 3.14159265358979323846;
        for (int i = 0; i < 256; ++i) {
            double s = std::sin((i + 0.5) * pi / 512.0);
            logsin[i] = uint16_t(std::lround(-std::log2(s) * 256.0));
            exp[i] = uint16_t(std::lround((std::exp2(i / 256.0) - 1.0) * 1024.0));
        }
    }
};
const Tables& tables() {
    static const Tables t;
    return t;
}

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

// Samples per LFO step by rate.
constexpr uint8_t kLfoPeriod[8] = {108, 77, 71, 67, 62, 44, 8, 5};

constexpr int kSlotToOp[4] = {0, 2, 1, 3};  // register slot order is op1, op3, op2, op4

inline uint32_t key_code(uint32_t fnum, uint32_t block) {
    uint32_t f11 = (fnum >> 10) & 1, f10 = (fnum >> 9) & 1, f9 = (fnum >> 8) & 1, f8 = (fnum >> 7) & 1;
    uint32_t low = f11 ? (f10 | f9 | f8) : (f10 & f9 & f8);
    return (block << 2) | (f11 << 1) | low;
}

}  // namespace

Ym2612::Ym2612(FmVariant variant) : variant_(variant) {
    tables();
    reset();
}

void Ym2612::reset() {
    std::memset(regs_, 0, sizeof regs_);
    std::memset(addr_, 0, sizeof addr_);
    std::memset(fhi_latch_, 0, sizeof fhi_latch_);
    std::memset(fhi_valid_, 0, sizeof fhi_valid_);
    std::memset(ch3_fnum_, 0, sizeof ch3_fnum_);
    std::memset(ch3_block_, 0, sizeof ch3_block_);
    ch3_mode_ = 0;
    lfo_enable_ = lfo_rate_ = 0;
    dac_data_ = dac_enable_ = 0;
    std::memset(keyon_, 0, sizeof keyon_);
    lfo_sub_ = lfo_cnt_ = 0;
    eg_sub_ = eg_cnt_ = 0;
    std::memset(ch_left_, 0, sizeof ch_left_);
    std::memset(ch_right_, 0, sizeof ch_right_);
    std::memset(ch_, 0, sizeof ch_);
    std::memset(op_, 0, sizeof op_);
    for (auto& chan : op_)
        for (auto& op : chan) {
            op.att = 0x3ff;
            op.state = kRelease;
        }
    lfo_am_ = 0;
    lfo_pm_ = 0;
    for (int part = 0; part < 2; ++part)
        for (int c = 0; c < 3; ++c) write_reg(part * 0x100 + 0xb4 + c, 0xc0);
    for (int c = 0; c < 6; ++c) update_channel(c);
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
        if (part != 0) return;
        regs_[index] = v;
        switch (a) {
            case 0x22:
                lfo_enable_ = (v >> 3) & 1;
                lfo_rate_ = v & 7;
                break;
            case 0x27:
                ch3_mode_ = (v >> 6) & 3;
                for (int o = 0; o < 4; ++o) update_op_freq(2, o);
                break;
            case 0x28: {
                uint32_t c = v & 7;
                if ((c & 3) == 3) break;
                int ch = int((c & 4) ? 3 + (c & 3) : c);
                keyon_[ch] = uint8_t(v >> 4);
                break;
            }
            case 0x2a: dac_data_ = v; break;
            case 0x2b: dac_enable_ = (v >> 7) & 1; break;
            default: break;
        }
        return;
    }
    if (a < 0xa0) {
        regs_[index] = v;
        uint32_t c = a & 3;
        if (c == 3) return;
        int ch = int(part * 3 + c);
        int o = kSlotToOp[(a >> 2) & 3];
        Op& op = op_[ch][o];
        switch (a & 0xf0) {
            case 0x30:
                op.dt = (v >> 4) & 7;
                op.mul = v & 15;
                update_op_freq(ch, o);
                break;
            case 0x40: op.tl = v & 0x7f; break;
            case 0x50:
                op.ks = v >> 6;
                op.ar = v & 31;
                break;
            case 0x60:
                op.am = v >> 7;
                op.d1r = v & 31;
                break;
            case 0x70: op.d2r = v & 31; break;
            case 0x80:
                op.sl = v >> 4;
                op.rr = v & 15;
                break;
            case 0x90: op.ssg = v & 15; break;
            default: break;
        }
        return;
    }
    uint32_t c = a & 3;
    if (a < 0xb0) {
        if (c == 3) return;
        bool special = (a & 8) != 0;
        if (special && part != 0) {
            regs_[index] = v;
            return;
        }
        if (a & 4) {  // high byte: latched only
            fhi_latch_[part][special] = v & 0x3f;
            fhi_valid_[part][special] = 1;
            return;
        }
        regs_[index] = v;
        if (fhi_valid_[part][special]) {
            regs_[index | 4] = fhi_latch_[part][special];
            fhi_valid_[part][special] = 0;
        }
        uint32_t hi = regs_[index | 4];
        uint16_t fnum = uint16_t(((hi & 7) << 8) | v);
        uint8_t block = uint8_t((hi >> 3) & 7);
        if (special) {
            ch3_fnum_[c] = fnum;
            ch3_block_[c] = block;
            for (int o = 0; o < 3; ++o) update_op_freq(2, o);
        } else {
            int ch = int(part * 3 + c);
            ch_[ch].fnum = fnum;
            ch_[ch].block = block;
            for (int o = 0; o < 4; ++o) update_op_freq(ch, o);
        }
        return;
    }
    if (a < 0xb8) {
        regs_[index] = v;
        if (c == 3) return;
        update_channel(int(part * 3 + c));
        return;
    }
    regs_[index] = v;
}

void Ym2612::update_channel(int ch) {
    uint32_t base = (ch >= 3 ? 0x100u : 0u) + uint32_t(ch % 3);
    uint8_t b0 = regs_[base + 0xb0], b4 = regs_[base + 0xb4];
    Channel& c = ch_[ch];
    c.fb = (b0 >> 3) & 7;
    c.alg = b0 & 7;
    c.pan = b4 & 0xc0;
    c.ams = (b4 >> 4) & 3;
    c.pms = b4 & 7;
    for (int o = 0; o < 4; ++o) update_op_freq(ch, o);
}

void Ym2612::update_op_freq(int ch, int o) {
    Op& op = op_[ch][o];
    uint32_t fnum = ch_[ch].fnum, block = ch_[ch].block;
    if (ch == 2 && ch3_mode_ != 0 && o < 3) {
        static constexpr int kIdx[3] = {1, 2, 0};  // op1 <- $A9, op2 <- $AA, op3 <- $A8
        fnum = ch3_fnum_[kIdx[o]];
        block = ch3_block_[kIdx[o]];
    }
    op.kc = uint8_t(key_code(fnum, block));
    // The cached step assumes no vibrato; channels with PMS recompute it every sample.
    uint32_t s = ((fnum << 1) << block) >> 2;
    int32_t d = kDetune[op.kc][op.dt & 3];
    if (op.dt & 4) d = -d;
    s = uint32_t(int32_t(s) + d) & 0x1ffff;
    uint32_t mul2 = op.mul ? op.mul * 2u : 1u;
    op.step = (s * mul2) >> 1;
}

uint32_t Ym2612::op_rate(const Op& op, uint32_t r) const {
    if (r == 0) return 0;
    uint32_t rate = r * 2 + (op.kc >> (3 - op.ks));
    return rate > 63 ? 63 : rate;
}

void Ym2612::envelope_tick(Op& op) {
    uint32_t r;
    switch (op.state) {
        case kAttack: r = op.ar; break;
        case kDecay: r = op.d1r; break;
        case kSustain: r = op.d2r; break;
        default: r = op.rr * 2u + 1u; break;
    }
    uint32_t rate = op_rate(op, r);
    if (rate == 0) return;
    uint32_t shift = rate < 48 ? 11 - (rate >> 2) : 0;
    if (eg_cnt_ & ((1u << shift) - 1)) return;
    uint32_t idx = (eg_cnt_ >> shift) & 7;
    uint32_t inc;
    if (rate < 48) inc = kEgLow[rate & 3][idx];
    else if (rate < 60) inc = (1u + kEgHigh[rate & 3][idx]) << ((rate >> 2) - 12);
    else inc = 8;
    if (op.state == kAttack) {
        if (rate >= 62) return;
        int32_t att = op.att;
        att += (~att * int32_t(inc)) >> 4;
        op.att = uint16_t(att < 0 ? 0 : att);
        return;
    }
    uint32_t att = op.att;
    if (op.ssg & 8) {
        if (att < 0x200) att += inc * 4;
    } else {
        att += inc;
    }
    op.att = uint16_t(att > 0x3ff ? 0x3ff : att);
}

// SSG-EG: acts once the attenuation has reached the half-way point (bit 9).
void Ym2612::ssg_update(Op& op) {
    if (!(op.ssg & 8) || !(op.att & 0x200)) return;
    if (op.state == kRelease) {
        op.att = 0x3ff;
        return;
    }
    uint32_t mode = op.ssg & 7;
    if (mode & 1) {
        // hold: the inversion settles at its end state
        op.ssg_inv = uint8_t(((mode >> 2) ^ (mode >> 1)) & 1);
        if (op.state != kAttack) op.att = op.ssg_inv ? 0x200 : 0x3ff;
    } else {
        // repeat: alternate modes flip the inversion, the others restart the phase
        op.ssg_inv ^= uint8_t((mode >> 1) & 1);
        if (op.state == kDecay || op.state == kSustain) {
            op.state = kAttack;
            if (op_rate(op, op.ar) >= 62) op.att = 0;
        }
        if (!(mode & 2)) op.phase = 0;
    }
}

void Ym2612::key_edges() {
    for (int ch = 0; ch < 6; ++ch)
        for (int o = 0; o < 4; ++o) {
            Op& op = op_[ch][o];
            uint8_t want = (keyon_[ch] >> o) & 1;
            if (want == op.keyed) continue;
            op.keyed = want;
            if (want) {
                op.state = kAttack;
                op.phase = 0;
                op.ssg_inv = (op.ssg & 8) ? uint8_t((op.ssg >> 2) & 1) : 0;
                if (op_rate(op, op.ar) >= 62) op.att = 0;
            } else {
                if ((op.ssg & 8) && op.ssg_inv) op.att = uint16_t((0x200 - op.att) & 0x3ff);
                op.ssg_inv = 0;
                op.state = kRelease;
            }
        }
}

int32_t Ym2612::op_output(Op& op, int32_t mod, uint32_t am) {
    const Tables& t = tables();
    uint32_t att = op.att;
    if ((op.ssg & 8) && op.ssg_inv) att = (0x200 - att) & 0x3ff;
    att += uint32_t(op.tl) << 3;
    if (op.am) att += am;
    if (att > 0x3ff) att = 0x3ff;
    uint32_t p = ((op.phase >> 10) + uint32_t(mod)) & 0x3ff;
    uint32_t i = p & 0xff;
    if (p & 0x100) i ^= 0xff;
    uint32_t x = t.logsin[i] + (att << 2);
    int32_t v = int32_t(((t.exp[(~x) & 0xff] | 0x400u) << 2) >> (x >> 8));
    return (p & 0x200) ? -v : v;
}

void Ym2612::run_channel(int ch, int32_t& left, int32_t& right) {
    Channel& c = ch_[ch];
    Op* o = op_[ch];
    uint32_t am = 0;
    if (c.ams) {
        static constexpr uint32_t kAmShift[4] = {8, 3, 1, 0};
        am = (lfo_am_ << 1) >> kAmShift[c.ams];
    }
    int32_t fbmod = c.fb ? (c.fb_hist[0] + c.fb_hist[1]) >> (10 - c.fb) : 0;
    int32_t o1 = op_output(o[0], fbmod, am);
    c.fb_hist[0] = c.fb_hist[1];
    c.fb_hist[1] = int16_t(o1);
    int32_t o2, o3, o4, out;
    auto clamp = [](int32_t s) { return s < -257 ? -257 : (s > 256 ? 256 : s); };
    switch (c.alg) {
        case 0:
            o2 = op_output(o[1], o1 >> 1, am);
            o3 = op_output(o[2], o2 >> 1, am);
            o4 = op_output(o[3], o3 >> 1, am);
            out = o4 >> 5;
            break;
        case 1:
            o2 = op_output(o[1], 0, am);
            o3 = op_output(o[2], (o1 + o2) >> 1, am);
            o4 = op_output(o[3], o3 >> 1, am);
            out = o4 >> 5;
            break;
        case 2:
            o2 = op_output(o[1], 0, am);
            o3 = op_output(o[2], o2 >> 1, am);
            o4 = op_output(o[3], (o1 + o3) >> 1, am);
            out = o4 >> 5;
            break;
        case 3:
            o2 = op_output(o[1], o1 >> 1, am);
            o3 = op_output(o[2], 0, am);
            o4 = op_output(o[3], (o2 + o3) >> 1, am);
            out = o4 >> 5;
            break;
        case 4:
            o2 = op_output(o[1], o1 >> 1, am);
            o3 = op_output(o[2], 0, am);
            o4 = op_output(o[3], o3 >> 1, am);
            out = clamp((o4 >> 5) + (o2 >> 5));
            break;
        case 5:
            o2 = op_output(o[1], o1 >> 1, am);
            o3 = op_output(o[2], o1 >> 1, am);
            o4 = op_output(o[3], o1 >> 1, am);
            out = clamp(clamp((o4 >> 5) + (o2 >> 5)) + (o3 >> 5));
            break;
        case 6:
            o2 = op_output(o[1], o1 >> 1, am);
            o3 = op_output(o[2], 0, am);
            o4 = op_output(o[3], 0, am);
            out = clamp(clamp((o4 >> 5) + (o2 >> 5)) + (o3 >> 5));
            break;
        default:
            o2 = op_output(o[1], 0, am);
            o3 = op_output(o[2], 0, am);
            o4 = op_output(o[3], 0, am);
            out = clamp(clamp(clamp((o4 >> 5) + (o1 >> 5)) + (o2 >> 5)) + (o3 >> 5));
            break;
    }
    left = (c.pan & 0x80) ? out : 0;
    right = (c.pan & 0x40) ? out : 0;
}

void Ym2612::step_sample() {
    key_edges();
    for (auto& chan : op_)
        for (auto& op : chan) ssg_update(op);

    // LFO
    if (!lfo_enable_) {
        lfo_sub_ = 0;
        lfo_cnt_ = 0;
        lfo_am_ = 0x3f;
        lfo_pm_ = 0;
    } else {
        if (++lfo_sub_ >= kLfoPeriod[lfo_rate_] + 2u) {
            lfo_sub_ = 2;
            lfo_cnt_ = (lfo_cnt_ + 1) & 0x7f;
        }
        lfo_am_ = (lfo_cnt_ & 0x40) ? (lfo_cnt_ & 0x3f) : ((lfo_cnt_ & 0x3f) ^ 0x3f);
        uint32_t pm = lfo_cnt_ >> 2;
        int32_t pos = int32_t((pm & 8) ? (~pm & 7) : (pm & 7));
        lfo_pm_ = (pm & 0x10) ? -pos : pos;
    }

    // envelopes: one tick every third sample
    if (++eg_sub_ >= 3) {
        eg_sub_ = 0;
        eg_cnt_ = (eg_cnt_ + 1) & 0xfff;
        for (auto& chan : op_) {
            for (auto& op : chan) {
                if (op.state == kAttack && op.att == 0) op.state = kDecay;
                if (op.state == kDecay) {
                    uint32_t sl = op.sl == 15 ? 0x3e0u : uint32_t(op.sl) << 5;
                    if (op.att >= sl) op.state = kSustain;
                }
                envelope_tick(op);
            }
        }
    }

    for (int ch = 0; ch < 6; ++ch) {
        Channel& c = ch_[ch];
        for (int o = 0; o < 4; ++o) {
            Op& op = op_[ch][o];
            uint32_t step = op.step;
            if (c.pms && lfo_pm_) {
                uint32_t fnum = c.fnum, block = c.block;
                if (ch == 2 && ch3_mode_ != 0 && o < 3) {
                    static constexpr int kIdx[3] = {1, 2, 0};
                    fnum = ch3_fnum_[kIdx[o]];
                    block = ch3_block_[kIdx[o]];
                }
                int32_t pos = lfo_pm_ < 0 ? -lfo_pm_ : lfo_pm_;
                uint32_t fm = fnum >> 4;
                uint32_t dv = (fm >> kPmShift1[c.pms][pos]) + (fm >> kPmShift2[c.pms][pos]);
                if (c.pms > 5) dv <<= c.pms - 5;
                dv >>= 2;
                uint32_t f = fnum << 1;
                f = (lfo_pm_ < 0 ? f - dv : f + dv) & 0xfff;
                uint32_t s = (f << block) >> 2;
                int32_t d = kDetune[op.kc][op.dt & 3];
                if (op.dt & 4) d = -d;
                s = uint32_t(int32_t(s) + d) & 0x1ffff;
                uint32_t mul2 = op.mul ? op.mul * 2u : 1u;
                step = (s * mul2) >> 1;
            }
            op.phase = (op.phase + step) & 0xfffff;
        }
        run_channel(ch, ch_left_[ch], ch_right_[ch]);
    }
}

void Ym2612::clock() { step_sample(); }

void Ym2612::mix(int32_t* out) const {
    int32_t l = 0, r = 0;
    for (int ch = 0; ch < 6; ++ch) {
        int32_t cl = ch_left_[ch], cr = ch_right_[ch];
        if (ch == 5 && dac_enable_) {
            int32_t d = (int32_t(dac_data_) - 0x80) * 2;
            cl = (ch_[5].pan & 0x80) ? d : 0;
            cr = (ch_[5].pan & 0x40) ? d : 0;
        }
        if (variant_ == FmVariant::Ym2612) {
            cl += cl < 0 ? -3 : 4;
            cr += cr < 0 ? -3 : 4;
        }
        l += cl;
        r += cr;
    }
    if (variant_ == FmVariant::Ym2612) {
        out[0] = l * 128 * 64 / (6 * 65);
        out[1] = r * 128 * 64 / (6 * 65);
    } else {
        out[0] = l * 128 / 6;
        out[1] = r * 128 / 6;
    }
}

void Ym2612::generate(int32_t* out, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        step_sample();
        mix(out + 2 * i);
    }
}

// ---- saved state ----

size_t Ym2612::state_size() const { return 0; }
size_t Ym2612::save_state(uint8_t* buf, size_t cap) const {
    (void)buf;
    (void)cap;
    return 0;
}
std::vector<uint8_t> Ym2612::save_state() const { return {}; }
bool Ym2612::restore_state(const uint8_t* data, size_t size) {
    (void)data;
    (void)size;
    return false;
}
