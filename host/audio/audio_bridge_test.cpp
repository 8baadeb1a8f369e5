/*
 * Exercises the resampling audio bridge through its C-style calls and by reading its public state:
 * configuration checks, the filter table, pre-roll, rate control, concealment, overflow and ring
 * wrap. A tone source publishes interleaved stereo floats at the internal rate, and pulls take
 * 16-bit stereo at the device rate. Longer runs interleave the two on a simulated clock, so
 * results depend on neither threads nor real time. Output is then judged by measured frequency and
 * level, or by the bridge's counters. The bridge has to be initialised before a publish or pull.
 */
#include "host/audio/audio_bridge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double IN_RATE = AUDIO_INTERNAL_RATE;

// Frames to publish so that the fill becomes `ms`.
uint32_t top_up(const RabBridge& b, double ms)
{
    // `ms` must not be below the present fill: a negative difference would wrap to a huge unsigned
    // count. Going from 199.5 to 201 ms publishes about 336 frames.
    return static_cast<uint32_t>(std::lround(ms * IN_RATE / 1000.0 - b.buffered()));
}

// A tone generator for the bridge's input, stereo, continuous across calls.
struct Tone {
    double freq = 1000.0;
    double amplitude = 0.5;
    // Counts frames over the generator's whole life, so the phase carries on from one block to the
    // next and block edges add no clicks that would disturb the measurements.
    uint64_t pos = 0;
    void publish(RabBridge& b, uint32_t n)
    {
        std::vector<float> buf(2 * n);
        for (uint32_t k = 0; k < n; ++k, ++pos) {
            const float v = static_cast<float>(amplitude * std::sin(2 * PI * freq * static_cast<double>(pos) / IN_RATE));
            buf[2 * k] = v;
            // The right channel is the left one inverted, so leakage between channels would lower
            // the measured amplitude instead of passing unnoticed.
            buf[2 * k + 1] = -v;
        }
        rab_publish(b, buf.data(), n);
    }
};

// Producer at 60 deliveries a second, consumer pulling 1024-frame callbacks at `out_rate` x
// (1 + drift), in simulated time. Calls `on_pull` after each callback with its output.
template <class OnPull>
void simulate(RabBridge& b, Tone& tone, double seconds, double drift, OnPull on_pull, double stop_producer_at = 1e30)
{
    // A positive drift is a device that consumes faster than its nominal rate: the interval
    // between callbacks shrinks, while the bridge still believes `output_rate`.
    const double out_rate = b.config.output_rate * (1.0 + drift);
    const double produce_every = 1.0 / 60.0;
    const double pull_every = 1024.0 / out_rate;
    double t_prod = 0.0, t_pull = 0.0, owed = 0.0;
    std::vector<int16_t> out(2 * 1024);
    // Two clocks advance independently and the one that is behind acts next; on a tie the producer
    // goes first, so a delivery due at the same instant is in the ring before the pull.
    while (t_prod < seconds || t_pull < seconds) {
        if (t_prod <= t_pull) {
            // Past the stop time the producer's clock still advances, otherwise the consumer would
            // get no further turn and the loop would not end.
            if (t_prod < stop_producer_at) {
                // The fraction of a frame is carried over. At about 3728.68 frames a delivery, the
                // first block has 3728 frames and the second 3729, which keeps the long-run rate
                // exact; truncating alone would look like drift to the rate control.
                owed += IN_RATE / 60.0;
                const uint32_t n = static_cast<uint32_t>(owed);
                owed -= n;
                tone.publish(b, n);
            }
            t_prod += produce_every;
        } else {
            rab_pull(b, out.data(), 1024);
            on_pull(out, t_pull);
            t_pull += pull_every;
        }
    }
}

// Frequency from upward zero crossings (interpolated) and amplitude from the RMS of channel 0.
struct Measured {
    double freq;
    double amplitude;
};
Measured measure(const std::vector<double>& x, double rate)
{
    // A crossing position is never negative, so -1 can mark that none has been found yet.
    double first = -1, last = -1;
    int crossings = 0;
    double sq = 0;
    for (size_t k = 1; k < x.size(); ++k) {
        sq += x[k] * x[k];
        if (x[k - 1] < 0 && x[k] >= 0) {
            // Linear interpolation between the two samples: -0.1 followed by 0.3 puts the crossing
            // a quarter of a sample after the first.
            const double at = static_cast<double>(k - 1) + (-x[k - 1]) / (x[k] - x[k - 1]);
            // The first crossing only opens the span, so `crossings` counts whole cycles between
            // `first` and `last`. With fewer than two crossings the frequency is reported as 0.
            if (first < 0)
                first = at;
            else
                ++crossings;
            last = at;
        }
    }
    const double freq = crossings > 0 ? crossings * rate / (last - first) : 0.0;
    // For a sine, RMS times the square root of 2 is the peak amplitude. The mean divides by the
    // size, so `x` must not be empty.
    return {freq, std::sqrt(sq / static_cast<double>(x.size())) * std::sqrt(2.0)};
}

class Bridge : public ::testing::Test {
protected:
    // A failed ASSERT leaves only this function, not the test that called it. Calling it again on
    // the same bridge starts a new run, as the drift test does for each of its rates.
    void init(RabConfig c = rab_default_config(48000.0)) { ASSERT_EQ(rab_init(b, &c), RAB_OK); }
    RabBridge b;
};

TEST(BridgeInit, RefusesBadConfigurations)
{
    struct Case {
        const char* what;
        void (*change)(RabConfig&);
        int code;
    };
    const Case cases[] = {
        {"standard", [](RabConfig&) {}, RAB_OK},
        {"one channel", [](RabConfig& c) { c.channels = 1; }, RAB_OK},
        {"three channels", [](RabConfig& c) { c.channels = 3; }, RAB_BAD_CHANNELS},
        {"no channels", [](RabConfig& c) { c.channels = 0; }, RAB_BAD_CHANNELS},
        {"31 taps", [](RabConfig& c) { c.taps = 31; }, RAB_BAD_TAPS},
        {"2 taps", [](RabConfig& c) { c.taps = 2; }, RAB_BAD_TAPS},
        {"4 taps", [](RabConfig& c) { c.taps = 4; }, RAB_OK},
        {"15 phases", [](RabConfig& c) { c.phases = 15; }, RAB_BAD_PHASES},
        {"zero input rate", [](RabConfig& c) { c.input_rate = 0; }, RAB_BAD_RATE},
        {"negative output rate", [](RabConfig& c) { c.output_rate = -48000; }, RAB_BAD_RATE},
    };
    for (const Case& k : cases) {
        // Each case alters one field of a valid configuration, so the returned code can only stem
        // from that field.
        RabConfig c = rab_default_config(48000.0);
        k.change(c);
        RabBridge b;
        EXPECT_EQ(rab_init(b, &c), k.code) << k.what;
        EXPECT_EQ(b.ready(), k.code == RAB_OK) << k.what;
    }
    RabBridge b;
    EXPECT_EQ(rab_init(b, nullptr), RAB_NO_CONFIG);
}

TEST_F(Bridge, RingAndResetState)
{
    init();
    EXPECT_EQ(b.ring_frames, 53727u);
    EXPECT_EQ(b.half, 16);
    // Equal to `half` - 1: the filter's first tap lies 15 frames before the read position, so this
    // is the earliest position whose taps all fall on frame 0 or later.
    EXPECT_DOUBLE_EQ(b.read_pos, 15.0);
    EXPECT_DOUBLE_EQ(b.step, IN_RATE / 48000.0);
    EXPECT_DOUBLE_EQ(b.start_threshold_ms, 200.0);
    EXPECT_FALSE(b.started);
}

TEST(BridgeTable, RowsHaveUnitGainAndTheCutoffFollowsTheRates)
{
    struct Case {
        double in, out, fc;
    };
    // The cutoff is a fraction of the input's Nyquist frequency. Going down to 48 kHz it shrinks
    // by output over input, to about 0.197; going up from 8 kHz it stays at 0.92, since the input
    // is then the narrower side.
    const Case cases[] = {{IN_RATE, 48000.0, 0.92 * 48000.0 / IN_RATE}, {8000.0, 48000.0, 0.92}};
    for (const Case& k : cases) {
        RabConfig c = rab_default_config(k.out);
        c.input_rate = k.in;
        RabBridge b;
        ASSERT_EQ(rab_init(b, &c), RAB_OK);
        double centre_sum = 0;
        for (int p = 0; p < c.phases; ++p) {
            double sum = 0;
            for (int n = 0; n < c.taps; ++n)
                sum += b.table[p * c.taps + n];
            EXPECT_NEAR(sum, 1.0, 1e-5) << "row " << p;
        }
        // Row 0 centre tap relative to the row's raw sum is fc / sum(raw): recompute the raw
        // centre (sinc(0) x fc x window(0) = fc) and compare the ratio with the stored value.
        for (int n = 0; n < c.taps; ++n) {
            // Offset from the centre tap, running from -15 to 16 with 32 taps. At the centre the
            // window is 0.42 + 0.5 + 0.08 = 1; at offset 16 `u` reaches 1 and the weight is 0.
            const double x = n - b.half + 1;
            const double u = x / b.half;
            const double w = (u > -1 && u < 1) ? 0.42 - 0.5 * std::cos(PI * (u + 1)) + 0.08 * std::cos(2 * PI * (u + 1)) : 0;
            const double s = x * k.fc;
            centre_sum += (std::fabs(s) < 1e-9 ? 1.0 : std::sin(PI * s) / (PI * s)) * k.fc * w;
        }
        EXPECT_NEAR(b.table[b.half - 1], k.fc / centre_sum, 1e-5) << "in " << k.in;
    }
}

TEST_F(Bridge, SilentUntilThePrerollIsBuffered)
{
    init();
    Tone tone;
    // Half a millisecond short of the 200 ms threshold; the second top-up goes just past it.
    tone.publish(b, top_up(b, 199.5));
    std::vector<int16_t> out(2 * 1024);
    rab_pull(b, out.data(), 1024);
    EXPECT_FALSE(b.started);
    for (int16_t v : out)
        ASSERT_EQ(v, 0);
    EXPECT_EQ(b.counters.underruns, 0u); // not started: the silence is no underrun
    tone.publish(b, top_up(b, 201.0));
    rab_pull(b, out.data(), 1024);
    EXPECT_TRUE(b.started);
    int peak = 0;
    for (int16_t v : out)
        peak = std::max(peak, std::abs(static_cast<int>(v)));
    EXPECT_GT(peak, 10000);
    // Both callbacks count, the silent one included.
    EXPECT_EQ(b.counters.pulled, 2048u);
}

TEST_F(Bridge, ControlIgnoresTheDeadbandAndSlewsToItsLimit)
{
    init();
    Tone tone;
    // Half a millisecond over the 50 ms target lies inside the deadband, so 500 control steps must
    // leave the correction at exactly 0.
    tone.publish(b, top_up(b, 50.5));
    for (int k = 0; k < 500; ++k)
        rab_pull(b, nullptr, 0);
    EXPECT_EQ(b.correction, 0.0);

    audio_bridge_reset(b);
    tone.publish(b, top_up(b, 100.0));
    double previous = 0.0;
    for (int k = 0; k < 2000; ++k) {
        // A pull of zero frames runs one control step without consuming input, so the fill stays
        // at 100 ms. This works even though playback has not started.
        rab_pull(b, nullptr, 0);
        ASSERT_LE(b.correction - previous, 0.00009 + 1e-12) << "callback " << k;
        ASSERT_GE(b.correction - previous, 0.0);
        ASSERT_LE(b.correction, 0.005);
        previous = b.correction;
    }
    // The proportional term would ask for 0.02 x (100 - 50) / 50 = 0.02, four times the limit. At
    // 0.00009 a callback the limit takes at least 56 callbacks to reach.
    EXPECT_DOUBLE_EQ(b.correction, 0.005);
    EXPECT_DOUBLE_EQ(b.step, IN_RATE / 48000.0 * 1.005);
    EXPECT_NEAR(b.counters.fill_ms, 100.0, 0.01);
}

TEST_F(Bridge, SineKeepsItsFrequencyAndAmplitude)
{
    init();
    Tone tone;
    tone.freq = 997.0;
    std::vector<double> left, right;
    double fill_sum = 0;
    int pulls = 0;
    simulate(b, tone, 60.0, 0.0, [&](const std::vector<int16_t>& out, double t) {
        // The wait covers the drain of the pre-roll: with the correction held at 0.5 %, falling
        // from 200 to about 62.5 ms takes some 27 s, and the last stretch approaches the target
        // ever more slowly.
        if (t < 56.0)
            return;
        fill_sum += b.counters.fill_ms;
        ++pulls;
        for (size_t k = 0; k < out.size(); k += 2) {
            left.push_back(out[k] / 32768.0);
            right.push_back(out[k + 1] / 32768.0);
        }
    });
    // Matched rates: the pre-roll's excess has drained and the correction has gone back to 0.
    EXPECT_NEAR(fill_sum / pulls, 50.0, 10.0);
    EXPECT_NEAR(b.correction, 0.0, 0.001);
    const Measured l = measure(left, 48000.0);
    const Measured r = measure(right, 48000.0);
    EXPECT_NEAR(l.freq, 997.0, 997.0 * 0.0005);
    EXPECT_NEAR(l.amplitude, 0.5, 0.005);
    EXPECT_NEAR(r.amplitude, 0.5, 0.005);
    EXPECT_EQ(b.counters.underruns, 0u);
    EXPECT_EQ(b.counters.conceals, 0u);
}

TEST_F(Bridge, ToneAboveTheDeviceNyquistIsRemoved)
{
    init();
    Tone tone;
    // Representable at the input rate but above the device's 24 kHz Nyquist limit. Unfiltered it
    // would fold down to 8 kHz at full level, which the RMS measurement would show.
    tone.freq = 40000.0;
    std::vector<double> left;
    simulate(b, tone, 2.0, 0.0, [&](const std::vector<int16_t>& out, double t) {
        if (t > 1.0)
            for (size_t k = 0; k < out.size(); k += 2)
                left.push_back(out[k] / 32768.0);
    });
    ASSERT_FALSE(left.empty());
    EXPECT_LT(measure(left, 48000.0).amplitude, 0.5 * 0.01); // at least 40 dB down
}

TEST_F(Bridge, RateControlFollowsADriftingConsumer)
{
    for (const double drift : {-0.004, -0.002, 0.002, 0.004}) {
        // Start at the target so the run measures the loop, not the draining of the pre-roll.
        RabConfig c = rab_default_config(48000.0);
        c.preroll_ms = c.target_ms;
        init(c);
        Tone tone;
        double lowest_fill = 1e9, highest_fill = 0, correction_sum = 0;
        double max_abs_correction = 0;
        int settled = 0;
        simulate(b, tone, 60.0, drift, [&](const std::vector<int16_t>&, double t) {
            // Tracked from the first callback, so the limit is checked during the approach as well
            // as after settling.
            max_abs_correction = std::max(max_abs_correction, std::fabs(b.correction));
            if (t > 40.0) {
                lowest_fill = std::min(lowest_fill, b.counters.fill_ms);
                highest_fill = std::max(highest_fill, b.counters.fill_ms);
                correction_sum += b.correction;
                ++settled;
            }
        });
        SCOPED_TRACE(drift);
        EXPECT_LE(max_abs_correction, 0.005 + 1e-12);
        // Settled: the correction cancels the consumer's drift and the fill sits near the target
        // (a proportional loop keeps an offset of drift / gain x target; one delivery is 16.7 ms).
        EXPECT_NEAR(correction_sum / settled, -drift, 0.0002);
        // A drift of 0.004 settles near 40 ms and -0.004 near 60 ms: a faster consumer needs a
        // lower fill to keep the correction negative.
        const double expected_fill = 50.0 * (1.0 - drift / 0.02);
        EXPECT_GT(lowest_fill, expected_fill - 20.0);
        EXPECT_LT(highest_fill, expected_fill + 20.0);
        EXPECT_EQ(b.counters.underruns, 0u);
        EXPECT_EQ(b.counters.overflows, 0u);
        EXPECT_EQ(b.counters.conceals, 0u);
    }
}

TEST_F(Bridge, FindPeriodLocatesTheToneLoop)
{
    init();
    Tone tone;
    tone.freq = IN_RATE / 3000.0; // one period = 3000 frames; 6000 is past the longest loop
    tone.publish(b, 40000);
    // The newest read position whose taps are all written: the last tap lies `half` frames ahead,
    // on frame `written` - 1.
    const int64_t anchor = static_cast<int64_t>(b.written) - b.half - 1;
    EXPECT_NEAR(static_cast<double>(rab_find_period(b, anchor)), 3000.0, 1.0);
    EXPECT_NEAR(rab_correlation(b, anchor, 3000, 1118, 1), 1.0, 1e-3);
    // Half a period away the sine is its own negative, so the correlation must keep its sign and
    // come out at -1.
    EXPECT_NEAR(rab_correlation(b, anchor, 1500, 1118, 1), -1.0, 1e-3);
}

TEST_F(Bridge, FindPeriodWithTooLittleHistoryUsesTheShortestLoop)
{
    init();
    Tone tone;
    tone.publish(b, 2000);
    EXPECT_EQ(rab_find_period(b, static_cast<int64_t>(b.written) - b.half - 1), 1118);
}

TEST_F(Bridge, StarvationLoopsAPeriodUntilTheTargetFillReturns)
{
    init();
    Tone tone;
    // One cycle is about 2237 frames, between the shortest loop of 1118 and the longest, so a
    // single period can be looped.
    tone.freq = 100.0;
    std::vector<double> concealed;
    uint64_t repeated_at_stop = 0;
    // Deliveries stop at 3 s; the ring drains and the output goes on with a looped period.
    simulate(
        b, tone, 4.0, 0.0,
        [&](const std::vector<int16_t>& out, double t) {
            if (b.concealing && t > 3.2)
                for (size_t k = 0; k < out.size(); k += 2)
                    concealed.push_back(out[k] / 32768.0);
        },
        3.0);
    EXPECT_EQ(b.counters.conceals, 1u);
    EXPECT_EQ(b.counters.underruns, 0u);
    ASSERT_GT(concealed.size(), 24000u);
    // Every collected output frame must have been counted as repeated.
    EXPECT_GT(b.counters.repeated, concealed.size() - 1);
    const Measured m = measure(concealed, 48000.0);
    EXPECT_NEAR(m.freq, 100.0, 2.0);
    EXPECT_NEAR(m.amplitude, 0.5, 0.05);
    repeated_at_stop = b.counters.repeated;

    // Deliveries resume: concealment holds until the ring is back at 50 ms, then playback goes on.
    std::vector<int16_t> out(2 * 1024);
    // 30 ms is below the 50 ms target, so new input alone must not end the concealment; this
    // callback still repeats all its 1024 frames.
    tone.publish(b, top_up(b, 30.0));
    rab_pull(b, out.data(), 1024);
    EXPECT_TRUE(b.concealing);
    EXPECT_EQ(b.counters.repeated, repeated_at_stop + 1024);
    tone.publish(b, top_up(b, 60.0));
    const double r_before = b.read_pos;
    rab_pull(b, out.data(), 1024);
    EXPECT_FALSE(b.concealing);
    EXPECT_GT(b.read_pos, r_before);
    // Unchanged since the previous callback: once the fill is back, the whole block comes from the
    // ring.
    EXPECT_EQ(b.counters.repeated, repeated_at_stop + 1024);
    EXPECT_EQ(b.counters.conceals, 1u);
}

TEST_F(Bridge, WithoutConcealmentAnUnderrunFadesOut)
{
    RabConfig c = rab_default_config(48000.0);
    c.conceal = 0;
    init(c);
    // Constant level: after the unit-gain filter the output is the level itself.
    std::vector<float> dc(2 * 50000, 0.5f);
    rab_publish(b, dc.data(), 50000);
    std::vector<int16_t> out(2 * 12000);
    rab_pull(b, out.data(), 12000); // 250 ms: plays the 223 ms of input, then runs dry
    EXPECT_GT(b.counters.underruns, 0u);
    EXPECT_EQ(b.counters.repeated, 0u);
    // Find where playback ended: from there the level ramps down over 144 frames.
    size_t end = 200; // past the fade-in
    // The level is 16384 and a ramp step about 114, so 16370 tolerates rounding yet stops at the
    // first faded frame.
    while (end < 12000 && out[2 * end] > 16370)
        ++end;
    ASSERT_GT(end, 10600u);
    ASSERT_LT(end, 10800u);
    for (size_t k = end; k < end + 143; ++k)
        ASSERT_LT(out[2 * (k + 1)], out[2 * k]) << k;
    // Halfway down the ramp, allowing one ramp step and a little rounding.
    EXPECT_NEAR(out[2 * (end + 72)], 16384 / 2, 16384 / 144 + 2);
    size_t zero = end;
    while (out[2 * zero] != 0)
        ++zero;
    EXPECT_NEAR(static_cast<double>(zero - end), 143.0, 2.0);
    for (size_t k = zero; k < 12000; ++k)
        ASSERT_EQ(out[2 * k], 0);
}

TEST_F(Bridge, AFullRingDropsTheOldestFrames)
{
    init();
    Tone tone;
    tone.publish(b, static_cast<uint32_t>(b.ring_frames) - 100);
    EXPECT_EQ(b.counters.overflows, 0u);
    const double r = b.read_pos;
    tone.publish(b, 500);
    EXPECT_GT(b.counters.overflows, 0u);
    // The read position moves by exactly the number of dropped frames, so it never points at
    // overwritten data.
    EXPECT_DOUBLE_EQ(b.read_pos, r + static_cast<double>(b.counters.overflows));
    EXPECT_LE(b.buffered(), static_cast<double>(b.ring_frames - 1));
    // Published frames count in full, whatever was dropped: (ring - 100) + 500.
    EXPECT_EQ(b.counters.published, b.ring_frames + 400);
}

TEST_F(Bridge, BlocksWrapAroundTheRing)
{
    RabConfig c = rab_default_config(48000.0);
    init(c);
    // Move W near the end of the ring, then publish a block across the wrap and read it back.
    b.written = b.ring_frames - 10;
    // Reader and writer meet, so the ring counts as empty and the block fits without dropping
    // frames.
    b.read_pos = static_cast<double>(b.written);
    std::vector<float> block(2 * 30);
    for (size_t k = 0; k < block.size(); ++k)
        block[k] = static_cast<float>(k);
    bool prepared = false;
    rab_publish(b, block.data(), 30, &prepared);
    EXPECT_TRUE(prepared);
    // Frame f of the block holds the values 2f and 2f + 1. Frames 0 to 9 fill the ring's last ten
    // places, ending with 19; frame 10 opens the ring with 20, and frame 29 lands in place 19 with
    // 58 and 59.
    EXPECT_EQ(b.ring[2 * (b.ring_frames - 10)], 0.0f);
    EXPECT_EQ(b.ring[2 * (b.ring_frames - 1) + 1], 19.0f);
    EXPECT_EQ(b.ring[0], 20.0f);
    EXPECT_EQ(b.ring[2 * 19 + 1], 59.0f);
}

} // namespace
