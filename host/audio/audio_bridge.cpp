/*
 * Turns bursts of float frames into a steady stream of 16-bit output at another rate. Publishing
 * advances an absolute write count, pulling advances a fractional read position, and both map to
 * ring slots by the remainder of the ring length. Each pull first adjusts the resampling step from
 * the buffered time, then makes every output frame from the ring, from a looped stretch of recent
 * sound, or from the last frame while it fades. Initialisation must succeed before frames are
 * published or pulled, and a reset returns both positions to the start.
 */
#include "host/audio/audio_bridge.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double CALLBACK_SMOOTHING_MS = 12.0; // weight of one callback in the error smoothing
constexpr double SLEW_SCALE = 0.012;            // the slew setting is a per cent of this
constexpr double FADE_SECONDS = 0.003;

uint64_t ring_slot(const RabBridge& b, int64_t frame)
{
    // Callers keep frame >= 0.
    return static_cast<uint64_t>(frame) % b.ring_frames;
}

// Builds one row of filter coefficients for each fractional position p / phases. With 32 taps, tap
// 15 lies at offset 0 - frac, so the taps span 15 frames before to 16 after the whole position. A
// Blackman window tapers the sinc to zero at the ends.
void build_table(RabBridge& b)
{
    const RabConfig& c = b.config;
    // The cutoff is a fraction of the input's Nyquist frequency and is lowered when the output
    // rate is lower, to suppress aliasing: 223721 to 48000 gives 0.92 * 0.2146, about 0.197.
    const double fc = 0.92 * (c.input_rate > c.output_rate ? c.output_rate / c.input_rate : 1.0);
    for (int32_t p = 0; p < c.phases; ++p) {
        float* row = &b.table[static_cast<size_t>(p) * c.taps];
        const double frac = static_cast<double>(p) / c.phases;
        for (int32_t n = 0; n < c.taps; ++n) {
            const double x = static_cast<double>(n - b.half + 1) - frac;
            const double u = x / b.half;
            const double w = (u > -1.0 && u < 1.0)
                                 ? 0.42 - 0.5 * std::cos(PI * (u + 1.0)) + 0.08 * std::cos(2.0 * PI * (u + 1.0))
                                 : 0.0;
            const double s = x * fc;
            const double sinc = (s > -1e-9 && s < 1e-9) ? 1.0 : std::sin(PI * s) / (PI * s);
            row[n] = static_cast<float>(sinc * fc * w);
        }
        // Each row is scaled to sum to 1; otherwise a constant input would change level slightly
        // from phase to phase.
        double sum = 0.0;
        for (int32_t n = 0; n < c.taps; ++n)
            sum += row[n];
        if (sum > 1e-12) {
            const float scale = static_cast<float>(1.0 / sum);
            for (int32_t n = 0; n < c.taps; ++n)
                row[n] *= scale;
        }
    }
}

} // namespace

RabConfig rab_default_config(double output_rate)
{
    RabConfig c;
    c.output_rate = output_rate;
    return c;
}

// The settings are checked before anything is released, so a rejected configuration leaves an
// existing bridge as it was. A failed allocation instead leaves it without table and ring.
int rab_init(RabBridge& b, const RabConfig* config)
{
    if (!config)
        return RAB_NO_CONFIG;
    const RabConfig& c = *config;
    if (c.channels != 1 && c.channels != 2)
        return RAB_BAD_CHANNELS;
    if (c.taps < 4 || (c.taps & 1))
        return RAB_BAD_TAPS;
    if (c.phases < 16)
        return RAB_BAD_PHASES;
    // Written as a negated comparison so that a NaN rate is refused too.
    if (!(c.input_rate > 0.0) || !(c.output_rate > 0.0))
        return RAB_BAD_RATE;
    rab_free(b);
    b.config = c;
    b.half = c.taps / 2;
    b.table.reset(new (std::nothrow) float[static_cast<size_t>(c.taps) * c.phases]);
    if (!b.table)
        return RAB_NO_TABLE_MEMORY;
    // The longest of the three spans sizes the ring, so the pre-roll fits with 40 ms to spare. The
    // defaults give 240 ms: 53693 + 32 + 2 = 53727 frames.
    const double span_ms = std::max({c.preroll_ms + 40.0, c.target_ms + 40.0, c.max_latency_ms});
    b.ring_frames = static_cast<uint64_t>(c.taps) + static_cast<uint64_t>(span_ms * c.input_rate / 1000.0) + 2;
    b.ring.reset(new (std::nothrow) float[b.ring_frames * static_cast<uint64_t>(c.channels)]);
    if (!b.ring) {
        b.table.reset();
        b.ring_frames = 0;
        return RAB_NO_RING_MEMORY;
    }
    build_table(b);
    audio_bridge_reset(b);
    return RAB_OK;
}

void rab_free(RabBridge& b)
{
    b.table.reset();
    b.ring.reset();
    b.ring_frames = 0;
}

void audio_bridge_reset(RabBridge& b)
{
    const RabConfig& c = b.config;
    if (b.ring)
        std::memset(b.ring.get(), 0, sizeof(float) * b.ring_frames * static_cast<uint64_t>(c.channels));
    b.written = 0;
    // The first read position whose earliest tap is frame 0. The buffered amount therefore starts
    // slightly negative, at -15 for 32 taps.
    b.read_pos = b.half - 1;
    b.step = c.input_rate / c.output_rate;
    b.smoothed = b.correction = b.gain = 0.0;
    b.started = false;
    b.concealing = false;
    // Playback never starts below the target latency, even with a shorter pre-roll.
    b.start_threshold_ms = std::max(c.preroll_ms, c.target_ms);
    b.last[0] = b.last[1] = 0.0f;
    b.loop_start = b.loop_period = b.loop_pos = 0.0;
    b.counters = RabCounters{};
}

void rab_publish(RabBridge& b, const float* frames, uint32_t n, bool* prepared)
{
    const uint64_t L = b.ring_frames;
    const uint32_t ch = static_cast<uint32_t>(b.config.channels);
    // True only if no frame of this block would meet a full ring, which is the test the slow path
    // makes before each frame. Zero frames take the slow path, which then does nothing.
    const bool block = n > 0 && L > 1 && n <= L &&
                       static_cast<double>(L - 1) > static_cast<double>(b.written + n - 1) - b.read_pos;
    if (prepared)
        *prepared = block;
    if (block) {
        const uint64_t at = b.written % L;
        const uint64_t first = std::min<uint64_t>(n, L - at);
        std::memcpy(&b.ring[at * ch], frames, sizeof(float) * first * ch);
        // The rest of a block that crosses the ring's end goes to slot 0 onwards.
        if (first < n)
            std::memcpy(&b.ring[0], frames + first * ch, sizeof(float) * (n - first) * ch);
        b.written += n;
    } else {
        for (uint32_t k = 0; k < n; ++k) {
            // Moving the read position on by one frame gives up the oldest sound and makes room
            // for the new frame.
            if (b.buffered() >= static_cast<double>(L - 1)) {
                b.read_pos += 1.0;
                ++b.counters.overflows;
            }
            const uint64_t at = b.written % L;
            for (uint32_t c = 0; c < ch; ++c)
                b.ring[at * ch + c] = frames[k * ch + c];
            ++b.written;
        }
    }
    b.counters.published += n;
}

// The fraction selects a table row, rounding down. With the default table, position 100.25 uses
// row 128 and frames 85 to 116. The caller must see to it that those frames are still in the ring.
void rab_interpolate(const RabBridge& b, double position, float* out)
{
    const int32_t taps = b.config.taps;
    const int32_t phases = b.config.phases;
    const int32_t ch = b.config.channels;
    const double fl = std::floor(position);
    const int64_t i = static_cast<int64_t>(fl);
    int32_t row = static_cast<int32_t>((position - fl) * phases);
    row = std::clamp(row, 0, phases - 1);
    const float* coef = &b.table[static_cast<size_t>(row) * taps];
    const int64_t first = i - b.half + 1;
    if (first >= 0 && ring_slot(b, first) + static_cast<uint64_t>(taps) <= b.ring_frames) {
        // The common case: the taps read consecutive slots.
        const float* src = &b.ring[ring_slot(b, first) * ch];
        for (int32_t c = 0; c < ch; ++c) {
            float acc = 0.0f;
            for (int32_t k = 0; k < taps; ++k)
                acc += coef[k] * src[k * ch + c];
            out[c] = acc;
        }
        return;
    }
    // Reached when the taps wrap around the ring or begin before frame 0; frames before the start
    // are read as frame 0.
    for (int32_t c = 0; c < ch; ++c) {
        float acc = 0.0f;
        for (int32_t k = 0; k < taps; ++k) {
            const int64_t frame = std::max<int64_t>(0, i - b.half + 1 + k);
            acc += coef[k] * b.ring[ring_slot(b, frame) * ch + c];
        }
        out[c] = acc;
    }
}

// The result lies near 1 for a good match. The caller keeps anchor - lag - h at zero or above,
// because slots are computed from unsigned frame numbers.
double rab_correlation(const RabBridge& b, int64_t anchor, int64_t lag, int64_t length, int64_t stride)
{
    const int32_t ch = b.config.channels;
    double xy = 0.0, xx = 0.0, yy = 0.0;
    for (int64_t h = 0; h < length; h += stride) {
        const double x = b.ring[ring_slot(b, anchor - lag - h) * ch];
        const double y = b.ring[ring_slot(b, anchor - h) * ch];
        xy += x * y;
        xx += x * x;
        yy += y * y;
    }
    // The small addend makes silence score 0 instead of dividing by zero.
    return xy / (std::sqrt(xx * yy) + 1e-9);
}

// Finds the lag at which recent sound best repeats itself, coarsely and then frame by frame. At
// the default rate the lags run from 1118 to 5593 frames, and the coarse stride is 10.
int64_t rab_find_period(const RabBridge& b, int64_t anchor)
{
    const RabConfig& c = b.config;
    const int64_t m = std::max<int64_t>(1, static_cast<int64_t>(c.min_period_ms * c.input_rate / 1000.0));
    int64_t big = std::max<int64_t>(m, static_cast<int64_t>(c.max_period_ms * c.input_rate / 1000.0));
    // Oldest frame the search may use: it must still be in the ring and leave room for the
    // filter's earlier taps.
    const int64_t oldest = std::max<int64_t>(b.half, static_cast<int64_t>(b.written) + 2 + b.half -
                                                         static_cast<int64_t>(b.ring_frames));
    // Short history narrows the range of lags; if even the shortest does not fit, that one is
    // returned without a search.
    while (big > m && anchor - m - big < oldest)
        --big;
    if (anchor - m - big < oldest)
        return m;
    const int64_t stride = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(c.input_rate / 24000.0)));
    int64_t best = m;
    double best_score = rab_correlation(b, anchor, m, m, stride);
    for (int64_t lag = m + stride; lag <= big; lag += stride) {
        const double score = rab_correlation(b, anchor, lag, m, stride);
        if (score > best_score) {
            best_score = score;
            best = lag;
        }
    }
    const int64_t lo = std::max(m, best - stride);
    const int64_t hi = std::min(big, best + stride);
    // Started afresh because scores taken with a stride do not compare with those over every
    // frame.
    best_score = -1e30;
    int64_t fine = best;
    for (int64_t lag = lo; lag <= hi; ++lag) {
        const double score = rab_correlation(b, anchor, lag, m, 1);
        if (score > best_score) {
            best_score = score;
            fine = lag;
        }
    }
    return fine;
}

// Must run with publishing excluded, since the write count is read once for the whole call. The
// output buffer needs n * channels samples.
void rab_pull(RabBridge& b, int16_t* out, uint32_t n)
{
    const RabConfig& c = b.config;
    const int32_t ch = c.channels;
    const int64_t half = b.half;
    const int64_t written = static_cast<int64_t>(b.written);

    const double buffered = b.buffered();
    const double fill = std::max(0.0, buffered) * 1000.0 / c.input_rate;
    b.counters.fill_ms = fill;
    if (!b.started && fill >= b.start_threshold_ms)
        b.started = true;
    // Relative error: 60 ms buffered against a 50 ms target gives 0.2, while 49 to 51 ms counts as
    // no error.
    double err = (fill - c.target_ms) / c.target_ms;
    if (fill > c.target_ms - c.deadband_ms && fill < c.target_ms + c.deadband_ms)
        err = 0.0;
    // With the defaults each callback closes 12 / 87, about 14 per cent, of the gap to the new
    // error.
    b.smoothed += CALLBACK_SMOOTHING_MS / (c.smoothing_ms + CALLBACK_SMOOTHING_MS) * (err - b.smoothed);
    const double desired = std::clamp(b.smoothed * c.kp, -c.max_deviation, c.max_deviation);
    const double slew = c.slew / 100.0 * SLEW_SCALE;
    // The change is limited to 0.00009 a callback by default, so pitch drifts slowly instead of
    // jumping.
    b.correction += std::clamp(desired - b.correction, -slew, slew);
    b.counters.correction = b.correction;
    // A fuller ring gives a positive correction, so input is used up faster and the latency falls.
    b.step = (c.input_rate / c.output_rate) * (1.0 + b.correction);
    const double fade_step = 1.0 / (c.output_rate * FADE_SECONDS);
    const double cross = std::max(1.0, c.crossfade_ms * c.input_rate / 1000.0);
    // Once a loop is running, the ring is left to refill to the target before normal reading
    // resumes; otherwise playback could switch back and forth on every small burst.
    const bool hold_low = b.concealing && c.target_ms * c.input_rate / 1000.0 > buffered;

    for (uint32_t f = 0; f < n; ++f) {
        float frame[2] = {0.0f, 0.0f};
        double gain_target;
        const int64_t i = static_cast<int64_t>(std::floor(b.read_pos));
        // Both the newest and the oldest tap must exist before the ring may be read here.
        if (b.started && !hold_low && i + half < written && i - half + 1 >= 0) {
            b.concealing = false;
            rab_interpolate(b, b.read_pos, frame);
            b.read_pos += b.step;
            gain_target = 1.0;
            b.last[0] = frame[0];
            b.last[1] = frame[1];
        } else if (b.started && c.conceal && written > 2 * half + 4) {
            if (!b.concealing) {
                // The latest position whose newest tap, anchor + half, is still a written frame.
                const int64_t anchor = std::max(written - half - 1, half + 2);
                const int64_t period = rab_find_period(b, anchor);
                b.loop_period = static_cast<double>(period);
                b.loop_start = std::max<double>(static_cast<double>(anchor - period), static_cast<double>(half));
                b.loop_pos = b.loop_start;
                ++b.counters.conceals;
                b.concealing = true;
            }
            rab_interpolate(b, b.loop_pos, frame);
            const double end = b.loop_start + b.loop_period;
            // Over the last stretch of the loop the sound blends into that of one period earlier.
            // At the end this is exactly the sound at the loop's start, so the jump back makes no
            // click.
            const double t = b.loop_pos - (end - cross);
            if (t > 0.0 && b.loop_period > cross) {
                const float q = static_cast<float>(std::min(1.0, t / cross));
                float earlier[2] = {0.0f, 0.0f};
                rab_interpolate(b, b.loop_pos - b.loop_period, earlier);
                for (int32_t k = 0; k < ch; ++k)
                    frame[k] = earlier[k] * q + frame[k] * (1.0f - q);
            }
            b.loop_pos += b.step;
            if (b.loop_pos >= end)
                b.loop_pos -= b.loop_period;
            ++b.counters.repeated;
            gain_target = 1.0;
            b.last[0] = frame[0];
            b.last[1] = frame[1];
        } else {
            // Holds the last frame while the gain falls, so the sound fades out instead of
            // stopping dead. Before playback starts that frame is zero.
            frame[0] = b.last[0];
            frame[1] = b.last[1];
            gain_target = 0.0;
            if (b.started && i + half >= written)
                ++b.counters.underruns;
        }
        // The gain moves by at most 1 / 144 a frame at 48000 Hz, a full fade in 3 ms, and stops
        // exactly at its target.
        if (b.gain < gain_target)
            b.gain = std::min(gain_target, b.gain + fade_step);
        else
            b.gain = std::max(gain_target, b.gain - fade_step);
        for (int32_t k = 0; k < ch; ++k) {
            double v = static_cast<double>(frame[k]) * b.gain * 32768.0;
            // Limited before the cast, because a value outside the 16-bit range would not convert
            // properly.
            v = std::clamp(v, -32768.0, 32767.0);
            out[f * ch + k] = static_cast<int16_t>(std::nearbyint(v));
        }
    }
    b.counters.pulled += n;
}
