/*
 * Runs a second FM chip beside the canon one and decides, window by window, whether its output
 * replaces the canon samples. Clocking turns master cycles into filtered samples in a ring; the
 * frame comparison pairs that ring with the canon frames from index 0, feeds both into envelope
 * followers and then empties it. Every 1024 envelope blocks are judged by correlation and level
 * ratio, which can calibrate the gain or else start or end substitution. The state lives in the
 * global fm_shadow, so clocks and register writes have to arrive in their real order.
 */
#include "runtime/sound/fm_shadow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/fm/ym2612.h"

FmShadow fm_shadow;

namespace {

// This is also the largest lag tried: at lag 56 the shadow range starts at block 0, at lag 0 it
// ends at block 1023, so each lag compares the same 968 canon blocks.
constexpr uint32_t LAG_SKIP = 56;                            // blocks left out at the window start
constexpr uint32_t LAG_SPAN = SHADOW_WINDOW_BLOCKS - LAG_SKIP; // 968 blocks per correlation

bool env_on(const char* name)
{
    const char* v = std::getenv(name);
    return v && v[0] && v[0] != '0';
}

void ensure_created()
{
    if (!fm_shadow.created)
        shadow_fm_reset();
}

// Pearson correlation of canon side `side` (blocks LAG_SKIP..) with the shadow side lagged by d.
bool pearson(const ShadowComparator& c, int side, uint32_t d, double& out)
{
    // The lag d must not exceed LAG_SKIP, or the unsigned index LAG_SKIP - d wraps around.
    double ma = 0, mb = 0;
    for (uint32_t i = 0; i < LAG_SPAN; ++i) {
        ma += c.hist_canon[LAG_SKIP + i][side];
        mb += c.hist_shadow[LAG_SKIP - d + i][side];
    }
    ma /= LAG_SPAN;
    mb /= LAG_SPAN;
    double sab = 0, saa = 0, sbb = 0;
    for (uint32_t i = 0; i < LAG_SPAN; ++i) {
        const double a = c.hist_canon[LAG_SKIP + i][side] - ma;
        const double b = c.hist_shadow[LAG_SKIP - d + i][side] - mb;
        sab += a * b;
        saa += a * a;
        sbb += b * b;
    }
    // A flat side has no defined correlation and would divide by about zero; out is left
    // untouched.
    if (saa <= 1e-12 || sbb <= 1e-12)
        return false;
    out = sab / std::sqrt(saa * sbb);
    return true;
}

WindowResult evaluate_window(const ShadowComparator& c)
{
    double mean_c[2] = {0, 0}, mean_s[2] = {0, 0};
    for (uint32_t b = 0; b < SHADOW_WINDOW_BLOCKS; ++b)
        for (int s = 0; s < 2; ++s) {
            mean_c[s] += c.hist_canon[b][s];
            mean_s[s] += c.hist_shadow[b][s];
        }
    for (int s = 0; s < 2; ++s) {
        mean_c[s] /= SHADOW_WINDOW_BLOCKS;
        mean_s[s] /= SHADOW_WINDOW_BLOCKS;
    }
    const double level = (mean_c[0] + mean_c[1]) / 2;
    // Near silence says nothing about the shadow, and the level is the divisor of the ratio below.
    if (level < 0.002)
        return {false, 0, 0};
    const double ratio = ((mean_s[0] + mean_s[1]) / 2) / level;

    double var = 0;
    for (uint32_t b = 0; b < SHADOW_WINDOW_BLOCKS; ++b)
        for (int s = 0; s < 2; ++s) {
            const double dev = c.hist_canon[b][s] - mean_c[s];
            var += dev * dev;
        }
    var /= SHADOW_WINDOW_BLOCKS;
    // A steady canon gives the correlation nothing to follow, so it counts as full and the verdict
    // rests on the level ratio.
    if (var <= 1e-10)
        return {true, 1.0, ratio};

    bool have = false;
    double best = 0;
    // Steps of two blocks test lags of 0, 128, 256 up to 3584 samples, and the best one wins.
    for (uint32_t d = 0; d <= LAG_SKIP; d += 2) {
        double sum = 0;
        int sides = 0;
        for (int s = 0; s < 2; ++s) {
            double r = 0;
            if (pearson(c, s, d, r)) {
                sum += r;
                ++sides;
            }
        }
        if (sides == 0)
            continue;
        // Averaging over the usable sides lets a sound panned hard to one side be judged by that
        // side alone.
        const double score = sum / sides;
        // The have flag lets a negative first score become the best; starting from 0 alone would
        // hide it.
        if (!have || score > best) {
            best = score;
            have = true;
        }
    }
    return {true, have ? best : 0.0, ratio};
}

} // namespace

void shadow_comparator_reset(ShadowComparator& c)
{
    std::memset(&c, 0, sizeof(c));
    // The zeroed gain would mute the shadow, and required_good doubles on each fallback, so it
    // must start above 0.
    c.gain = 1.0f;
    c.required_good = 1;
}

bool shadow_fm_arm()
{
    fm_shadow.armed = env_on("GENESIS_AUDIO_SHADOW");
    const char* ladder = std::getenv("GENESIS_FM_LADDER");
    // The match is exact and case-sensitive: "off" selects the ladder-free sum, "OFF" does not.
    fm_shadow.ladder_free = ladder && std::strcmp(ladder, "off") == 0;
    if (fm_shadow.armed) {
        shadow_fm_reset();
        std::fprintf(stderr,
                     "[AUDIO-SHADOW] FM shadow ARMED (DAC=%s). Canon FM remains authoritative + oracle; "
                     "substitution only after a proven window.\n",
                     fm_shadow.ladder_free ? "ym3438 ladder-free" : "ym2612 (authentic ladder)");
    }
    return fm_shadow.armed;
}

void shadow_fm_reset()
{
    // The chip is allocated once and reused by later resets; armed and ladder_free keep their
    // values.
    if (!fm_shadow.chip)
        fm_shadow.chip = new Ym2612(FmVariant::Ym2612);
    fm_shadow.chip->reset();
    fm_shadow.created = true;
    fm_shadow.count = 0;
    fm_shadow.read_index = 0;
    fm_shadow.phase = 0;
    fm_shadow.x_last[0] = fm_shadow.x_last[1] = 0;
    fm_shadow.y_prev[0] = fm_shadow.y_prev[1] = 0;
    shadow_comparator_reset(fm_shadow.cmp);
}

void shadow_fm_clock(uint32_t cycles)
{
    if (!fm_shadow.armed)
        return;
    ensure_created();
    // The remainder carries over: 1007 cycles give no sample, and 2017 more make 3024, exactly
    // three samples with phase 0.
    fm_shadow.phase += cycles;
    while (fm_shadow.phase >= FM_MASTER_CYCLES_PER_SAMPLE) {
        fm_shadow.phase -= FM_MASTER_CYCLES_PER_SAMPLE;
        shadow_fm_sample();
    }
}

void shadow_fm_write(uint8_t port, uint8_t value)
{
    if (!fm_shadow.armed)
        return;
    ensure_created();
    fm_shadow.chip->write(port, value);
}

void shadow_fm_sample()
{
    ensure_created();
    // The ring does not wrap within a frame. When it is full the chip is not clocked either, until
    // shadow_compare_frame empties the ring.
    if (fm_shadow.count >= FM_RING_SIZE)
        return;
    Ym2612& chip = *fm_shadow.chip;
    int32_t out[2];
    if (!fm_shadow.ladder_free) {
        chip.generate(out, 1);
    } else {
        chip.clock();
        const bool dac = chip.dac_enabled();
        int32_t l = 0, r = 0;
        for (int ch = 0; ch < 6; ++ch) {
            // With the DAC on, its value takes the place of the sixth channel, so that channel
            // must not be added as well.
            if (dac && ch == 5)
                continue;
            l += chip.channel_left(ch);
            r += chip.channel_right(ch);
        }
        if (dac) {
            // For example 0x1FF becomes 0x0FF - 0x100 = -1, while 0x0FE stays 254.
            const int32_t v = static_cast<int32_t>(chip.dac_value() ^ 0x100) - 0x100; // 9-bit sign extension
            const uint8_t pan = chip.ch6_pan();
            if (pan & 0x80)
                l += v;
            if (pan & 0x40)
                r += v;
        }
        // Multiplying before dividing keeps the fraction bits: 254 x 128 / 6 = 5418, whereas
        // dividing first would give 5376.
        out[0] = l * 128 / 6;
        out[1] = r * 128 / 6;
    }
    float y[2];
    for (int s = 0; s < 2; ++s) {
        const int32_t x = fm_scale(out[s]);
        // The weights 58982 and 6554 add up to 65536, so a constant input keeps its level apart
        // from truncation. The products need 64 bits, as x above 36409 would already overflow 32.
        const auto yv = static_cast<int32_t>((static_cast<int64_t>(x) * 58982 +
                                              static_cast<int64_t>(fm_shadow.y_prev[s]) * 6554) / 65536);
        fm_shadow.x_last[s] = x;
        fm_shadow.y_prev[s] = yv;
        y[s] = static_cast<float>(yv);
    }
    // Samples are stored unclamped; the limit to 16 bits comes after the gain, in
    // shadow_compare_frame.
    fm_shadow.ring[fm_shadow.count++] = {y[0], y[1]};
}

WindowResult shadow_window_feed(float cl, float cr, float sl, float sr)
{
    ShadowComparator& c = fm_shadow.cmp;
    constexpr float k = 0.0075f;
    // Rectifying and smoothing with a time constant of about 133 samples compares loudness rather
    // than waveform, so phase differences between the chips matter little.
    c.env_canon[0] += (std::fabs(cl) - c.env_canon[0]) * k;
    c.env_canon[1] += (std::fabs(cr) - c.env_canon[1]) * k;
    c.env_shadow[0] += (std::fabs(sl) - c.env_shadow[0]) * k;
    c.env_shadow[1] += (std::fabs(sr) - c.env_shadow[1]) * k;
    if (++c.block_samples < SHADOW_BLOCK_SAMPLES)
        return {false, 0, 0};
    c.block_samples = 0;
    c.hist_canon[c.block_index][0] = c.env_canon[0];
    c.hist_canon[c.block_index][1] = c.env_canon[1];
    c.hist_shadow[c.block_index][0] = c.env_shadow[0];
    c.hist_shadow[c.block_index][1] = c.env_shadow[1];
    if (++c.block_index < SHADOW_WINDOW_BLOCKS)
        return {false, 0, 0};
    // The history is overwritten in place by the next window, while the envelopes run on across
    // the boundary.
    c.block_index = 0;
    return evaluate_window(c);
}

void shadow_compare_sample(float cl, float cr, float sl, float sr)
{
    const WindowResult w = shadow_window_feed(cl, cr, sl, sr);
    if (!w.valid)
        return;
    ShadowComparator& c = fm_shadow.cmp;
    const double r = w.correlation, q = w.ratio;
    // Calibration takes windows that follow the canon well but sit at a clearly different level,
    // six at most. Ratios outside 0.2 to 5 are left to the verdict below.
    if (!c.calibrated && c.calibration_count < 6 && r >= 0.7 && (q < 0.85 || q > 1.15) && q >= 0.2 &&
        q <= 5.0) {
        c.ratio_slots[c.calibration_count % 3] = static_cast<float>(q);
        ++c.calibration_count;
        if (c.calibration_count >= 3) {
            // The slots hold the latest three ratios, so windows four to six retry with the oldest
            // one replaced.
            const double m = (static_cast<double>(c.ratio_slots[0]) + c.ratio_slots[1] + c.ratio_slots[2]) / 3;
            bool close = true;
            for (float s : c.ratio_slots)
                close = close && std::fabs(s / m - 1) < 0.1;
            if (close) {
                // The measured ratio already includes the current gain, so the correction divides
                // it: 1.30, 1.32 and 1.31 turn gain 1 into 1 / 1.31 = 0.763.
                c.gain = static_cast<float>(std::clamp(c.gain / m, 0.25, 4.0));
                c.calibrated = true;
                c.bad_windows = 0;
            }
        }
        // A calibration window leaves the good count alone, whether or not the gain was set.
        return;
    }
    const bool good = r >= 0.5 && q >= 0.55 && q <= 1.6;
    if (c.substituting) {
        if (good) {
            // A good window takes back one bad one, so isolated misses do not add up to a
            // fallback.
            if (c.bad_windows > 0)
                --c.bad_windows;
            return;
        }
        if (++c.bad_windows >= 3) {
            std::snprintf(c.degradation, sizeof(c.degradation),
                          "shadow/canon correlation %.2f, level ratio %.2f (driver variant or unsupported feature)", r,
                          q);
            c.substituting = false;
            c.good_windows = 0;
            c.bad_windows = 0;
            // Each fallback makes the next substitution harder to earn: 1, 2, 4, 8, then 16 good
            // windows in a row.
            c.required_good = std::min<uint32_t>(c.required_good * 2, 16);
        }
        return;
    }
    if (good) {
        if (++c.good_windows >= c.required_good) {
            c.substituting = true;
            c.bad_windows = 0;
        }
    } else {
        c.good_windows = 0;
    }
}

void shadow_compare_frame(int16_t* frames, uint32_t n)
{
    if (fm_shadow.armed && n > 0) {
        const auto k = static_cast<uint32_t>(std::min<uint64_t>(n, fm_shadow.count));
        // The gain is read once, so a calibration finishing inside this loop takes effect from the
        // next call.
        const float g = fm_shadow.cmp.gain;
        for (uint32_t i = 0; i < k; ++i) {
            const ShadowFrame& s = fm_shadow.ring[i];
            // Comparison finishes for the whole frame before anything is overwritten, because
            // frames still holds the canon samples it needs.
            shadow_compare_sample(frames[2 * i] / 32768.0f, frames[2 * i + 1] / 32768.0f, s.left / 32768.0f * g,
                                  s.right / 32768.0f * g);
        }
        ShadowComparator& c = fm_shadow.cmp;
        if (c.degradation[0]) {
            std::fprintf(stderr, "[AUDIO-SHADOW] DEGRADED \xE2\x80\x94 reverting to canon FM: %s\n", c.degradation);
            // Clearing the text makes each fallback print once.
            c.degradation[0] = 0;
        }
        if (c.substituting) {
            for (uint32_t i = 0; i < k; ++i) {
                const ShadowFrame& s = fm_shadow.ring[i];
                // The clamp precedes the cast because converting an out-of-range float to int16_t
                // is undefined. Frames past k keep their canon samples.
                frames[2 * i] = static_cast<int16_t>(std::clamp(std::trunc(g * s.left), -32768.0f, 32767.0f));
                frames[2 * i + 1] = static_cast<int16_t>(std::clamp(std::trunc(g * s.right), -32768.0f, 32767.0f));
            }
        }
    }
    // Emptying happens even when unarmed or with n = 0, so the next frame pairs with shadow
    // samples from index 0 again.
    fm_shadow.count = 0;
    fm_shadow.read_index = 0;
}
