/*
 * Exercises the shadow in three ways: synthetic envelopes go straight into the comparator,
 * hand-filled ring entries go through the frame comparison, and register writes and clocks go
 * through the chip itself. The comparator tests work in whole windows, carrying a running sample
 * time from one window to the next so that the level curve continues smoothly. Everything acts on
 * the global fm_shadow, which the fixture resets before each test and disarms afterwards. The last
 * test changes environment variables and removes them again.
 */
#include "runtime/sound/fm_shadow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "runtime/fm/ym2612.h"

namespace {

// One window is 64 x 1024 = 65536 samples, so a verdict can come once per that many calls.
constexpr uint32_t WINDOW = SHADOW_BLOCK_SAMPLES * SHADOW_WINDOW_BLOCKS;

class Shadow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The flags are set by hand to stay independent of the environment; shadow_fm_reset does
        // not touch them.
        fm_shadow.armed = true;
        fm_shadow.ladder_free = false;
        shadow_fm_reset();
    }
    void TearDown() override { fm_shadow.armed = false; }
};

// Envelope of a square wave whose level swings slowly, as the canon sees it.
float level_at(uint64_t t) { return 0.3f + 0.2f * std::sin(static_cast<float>(t) * 2.0f * 3.14159265f / 9000.0f); }

// Feeds one whole window: canon = level(t), shadow = ratio x level(t + lead); returns the result.
WindowResult feed_window(uint64_t& t, float ratio, uint64_t lead = 0, float canon_scale = 1.0f)
{
    WindowResult last{};
    for (uint32_t i = 0; i < WINDOW; ++i, ++t) {
        // The sign flips on every sample, so the envelopes come out right only if the comparator
        // rectifies its input.
        const float sign = (t & 1) ? -1.0f : 1.0f;
        const float c = canon_scale * level_at(t) * sign;
        const float s = ratio * level_at(t + lead) * sign;
        const WindowResult w = shadow_window_feed(c, c, s, s);
        // The result may be valid on the last sample alone; an earlier one would mean the block or
        // window count is off.
        if (i + 1 < WINDOW) {
            EXPECT_FALSE(w.valid) << "a window completed early at " << i;
        } else {
            last = w;
        }
    }
    return last;
}

// Same through the verdict logic.
void compare_window(uint64_t& t, float ratio, float canon_scale = 1.0f)
{
    for (uint32_t i = 0; i < WINDOW; ++i, ++t) {
        const float sign = (t & 1) ? -1.0f : 1.0f;
        const float c = canon_scale * level_at(t) * sign;
        const float s = ratio * level_at(t) * sign;
        // The comparator's gain is not applied here, because shadow_compare_frame does that before
        // the call; the ratio fed is the ratio measured.
        shadow_compare_sample(c, c, s, s);
    }
}

TEST_F(Shadow, WindowOfFollowingShadowCorrelates)
{
    uint64_t t = 0;
    const WindowResult w = feed_window(t, 1.0f);
    ASSERT_TRUE(w.valid);
    EXPECT_NEAR(w.correlation, 1.0, 1e-6);
    EXPECT_NEAR(w.ratio, 1.0, 1e-6);
    // The block index has wrapped, so the next window starts at block 0.
    EXPECT_EQ(fm_shadow.cmp.block_index, 0u);
}

TEST_F(Shadow, CanonLaggingTheShadowStillCorrelates)
{
    uint64_t t = 0;
    // The shadow runs 20 blocks ahead, an even lag within the 56 searched, so the match is found
    // at d = 20. The two means cover slightly different stretches of the curve, hence the wider
    // ratio tolerance.
    const WindowResult w = feed_window(t, 0.5f, 20 * SHADOW_BLOCK_SAMPLES);
    ASSERT_TRUE(w.valid);
    EXPECT_GT(w.correlation, 0.99);
    EXPECT_NEAR(w.ratio, 0.5, 0.02);
}

TEST_F(Shadow, UncorrelatedOrSilentShadowScoresZero)
{
    uint64_t t = 0;
    // The canon still swings, so the steady-canon shortcut does not apply; the silent shadow is
    // flat at each lag, no side is usable and the score falls back to 0.
    const WindowResult w = feed_window(t, 0.0f);
    ASSERT_TRUE(w.valid);
    EXPECT_EQ(w.correlation, 0.0);
    EXPECT_EQ(w.ratio, 0.0);
}

TEST_F(Shadow, QuietWindowChangesNothing)
{
    uint64_t t = 0;
    for (int k = 0; k < 3; ++k) {
        // Scaled by 0.001 the canon peaks at 0.0005, below the 0.002 limit, so the window is
        // invalid however loud the shadow is.
        const WindowResult w = feed_window(t, 1.0f, 0, 0.001f);
        EXPECT_FALSE(w.valid);
    }
    t = 0;
    // The same windows through the verdict must leave the counters and the gain alone, even though
    // the ratio would be far out of range.
    compare_window(t, 1.0f, 0.001f);
    EXPECT_FALSE(fm_shadow.cmp.substituting);
    EXPECT_EQ(fm_shadow.cmp.good_windows, 0u);
    EXPECT_EQ(fm_shadow.cmp.gain, 1.0f);
}

TEST_F(Shadow, SteadyCanonCountsAsFullCorrelation)
{
    WindowResult last{};
    for (uint32_t i = 0; i < WINDOW; ++i) {
        const float sign = (i & 1) ? -1.0f : 1.0f;
        last = shadow_window_feed(0.4f * sign, 0.4f * sign, 0.0f, 0.0f);
    }
    // The envelopes start at 0, so the canon rises in the first blocks; afterwards it is flat.
    // Run one more window, flat from the start.
    for (uint32_t i = 0; i < WINDOW; ++i) {
        const float sign = (i & 1) ? -1.0f : 1.0f;
        last = shadow_window_feed(0.4f * sign, 0.4f * sign, 0.0f, 0.0f);
    }
    ASSERT_TRUE(last.valid);
    // Correlation is 1 although the shadow is silent; in the verdict the ratio of 0 would still
    // make this window bad.
    EXPECT_EQ(last.correlation, 1.0);
}

TEST_F(Shadow, CalibrationFromThreeCloseRatios)
{
    uint64_t t = 0;
    // Each ratio lies above 1.15 and within 10% of the mean 1.31, so the third window sets the
    // gain.
    for (float q : {1.30f, 1.32f, 1.31f})
        compare_window(t, q);
    const ShadowComparator& c = fm_shadow.cmp;
    EXPECT_TRUE(c.calibrated);
    EXPECT_EQ(c.calibration_count, 3u);
    EXPECT_NEAR(c.gain, 1.0 / 1.31, 1e-4);
    EXPECT_FALSE(c.substituting); // calibration windows give no verdict
}

TEST_F(Shadow, FarApartRatiosDoNotCalibrate)
{
    uint64_t t = 0;
    // The mean is about 1.54 and 2.0 lies some 30% above it, so the set is rejected. Three
    // attempts remain, which is why the calibration stays open.
    for (float q : {1.30f, 2.0f, 1.31f})
        compare_window(t, q);
    EXPECT_FALSE(fm_shadow.cmp.calibrated);
    EXPECT_EQ(fm_shadow.cmp.gain, 1.0f);
}

TEST_F(Shadow, SubstitutionStartsAndDegradesWithDoubledRequirement)
{
    uint64_t t = 0;
    ShadowComparator& c = fm_shadow.cmp;
    // A ratio of 1.0 lies inside 0.85 to 1.15, so calibration is skipped and the first good window
    // is enough to start.
    compare_window(t, 1.0f);
    EXPECT_TRUE(c.substituting);
    // Two bad windows, one good one in between: the bad count goes 1, 0, 1, 2 and holds.
    compare_window(t, 0.0f);
    compare_window(t, 1.0f);
    compare_window(t, 0.0f);
    compare_window(t, 0.0f);
    EXPECT_TRUE(c.substituting);
    EXPECT_EQ(c.bad_windows, 2u);
    // The shadow has by now been silent for over a window, so its envelope is flat and the message
    // shows 0.00 for both figures.
    compare_window(t, 0.0f);
    EXPECT_FALSE(c.substituting);
    EXPECT_EQ(c.required_good, 2u);
    EXPECT_STREQ(c.degradation,
                 "shadow/canon correlation 0.00, level ratio 0.00 (driver variant or unsupported feature)");
    // Now two good windows in a row are needed; a bad one in between starts over.
    compare_window(t, 1.0f);
    EXPECT_FALSE(c.substituting);
    compare_window(t, 0.0f);
    compare_window(t, 1.0f);
    EXPECT_FALSE(c.substituting);
    compare_window(t, 1.0f);
    EXPECT_TRUE(c.substituting);
}

TEST_F(Shadow, RequirementCapsAtSixteen)
{
    ShadowComparator& c = fm_shadow.cmp;
    c.substituting = true;
    // Doubling 16 would give 32, which the limit brings back to 16.
    c.required_good = 16;
    uint64_t t = 0;
    for (int i = 0; i < 3; ++i)
        compare_window(t, 0.0f);
    EXPECT_FALSE(c.substituting);
    EXPECT_EQ(c.required_good, 16u);
}

TEST_F(Shadow, CompareFrameSubstitutesAndEmptiesRing)
{
    ShadowComparator& c = fm_shadow.cmp;
    // The ring is filled by hand with three samples for four frames, so the last frame has no
    // shadow partner and must keep 7 and 8. So few samples complete no window, and the flags set
    // here stay as they are.
    fm_shadow.count = 3;
    fm_shadow.ring[0] = {1000.0f, -1000.0f};
    fm_shadow.ring[1] = {40000.0f, -40000.0f};
    fm_shadow.ring[2] = {10.7f, -10.7f};
    int16_t frames[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    shadow_compare_frame(frames, 4);
    EXPECT_EQ(frames[0], 1); // not substituting yet
    EXPECT_EQ(fm_shadow.count, 0u);

    c.substituting = true;
    c.gain = 0.5f;
    // Emptying resets just the count and leaves the stored samples, so restoring the count brings
    // the same three back.
    fm_shadow.count = 3;
    shadow_compare_frame(frames, 4);
    // At gain 0.5, 40000 fits as 20000, and 10.7 becomes 5.35, truncated to 5.
    const int16_t want[8] = {500, -500, 20000, -20000, 5, -5, 7, 8};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(frames[i], want[i]) << i;
    c.gain = 1.0f;
    fm_shadow.count = 3;
    shadow_compare_frame(frames, 4);
    // At gain 1 the second sample is out of range and is clamped on both sides.
    EXPECT_EQ(frames[2], 32767);
    EXPECT_EQ(frames[3], -32768);
    EXPECT_EQ(frames[4], 10);
}

TEST_F(Shadow, UnarmedCompareLeavesFramesAlone)
{
    fm_shadow.armed = false;
    // Even with substitution on, an unarmed shadow must not write to the frames, yet its ring is
    // still emptied.
    fm_shadow.cmp.substituting = true;
    fm_shadow.count = 1;
    fm_shadow.ring[0] = {100.0f, 100.0f};
    int16_t frames[2] = {1, 2};
    shadow_compare_frame(frames, 1);
    EXPECT_EQ(frames[0], 1);
    EXPECT_EQ(fm_shadow.count, 0u);
}

TEST_F(Shadow, ClockMakesOneSamplePer1008Cycles)
{
    shadow_fm_clock(1007);
    EXPECT_EQ(fm_shadow.count, 0u);
    // 1007 + 2017 = 3024 cycles, exactly three samples.
    shadow_fm_clock(1008 * 2 + 1);
    EXPECT_EQ(fm_shadow.count, 3u);
    EXPECT_EQ(fm_shadow.phase, 0u);
    fm_shadow.armed = false;
    shadow_fm_clock(5000);
    EXPECT_EQ(fm_shadow.count, 3u);
}

TEST_F(Shadow, LadderFreeDacSumAndFilter)
{
    fm_shadow.ladder_free = true;
    // Port 0 selects a register and port 1 writes it; ports 2 and 3 do the same for the second
    // bank, which holds channels 4 to 6.
    shadow_fm_write(0, 0x2B);
    shadow_fm_write(1, 0x80); // DAC on
    shadow_fm_write(0, 0x2A);
    shadow_fm_write(1, 0xFF); // (0xFF - 0x80) x 2 = 254
    shadow_fm_write(2, 0xB6);
    shadow_fm_write(3, 0x80); // channel 6 left only
    shadow_fm_sample();
    shadow_fm_sample();
    ASSERT_EQ(fm_shadow.count, 2u);
    // 254 x 128 / 6 = 5418; x 195 / 256 = 4126; filter: 4126 x 58982 / 65536 = 3713.
    EXPECT_EQ(fm_shadow.ring[0].left, 3713.0f);
    EXPECT_EQ(fm_shadow.ring[0].right, 0.0f);
    // (4126 x 58982 + 3713 x 6554) / 65536 = 4084.
    EXPECT_EQ(fm_shadow.ring[1].left, 4084.0f);
    // x_last holds the scaled value before the filter, so it is the same for both samples.
    EXPECT_EQ(fm_shadow.x_last[0], 4126);
}

TEST_F(Shadow, ArmingFollowsEnvironment)
{
    const struct {
        const char* value;
        // The first character decides: "0x" disarms just like "0", and "yes" arms.
        bool armed;
    } cases[] = {{"1", true}, {"yes", true}, {"0", false}, {"0x", false}, {"", false}, {nullptr, false}};
    for (const auto& c : cases) {
        if (c.value)
            setenv("GENESIS_AUDIO_SHADOW", c.value, 1);
        else
            unsetenv("GENESIS_AUDIO_SHADOW");
        testing::internal::CaptureStderr();
        EXPECT_EQ(shadow_fm_arm(), c.armed) << (c.value ? c.value : "(unset)");
        const std::string err = testing::internal::GetCapturedStderr();
        // The line must open the output when armed and be absent otherwise. The text expected here
        // needs GENESIS_FM_LADDER to be other than "off".
        EXPECT_EQ(err.find("[AUDIO-SHADOW] FM shadow ARMED (DAC=ym2612 (authentic ladder))") == 0, c.armed);
    }
    setenv("GENESIS_AUDIO_SHADOW", "1", 1);
    setenv("GENESIS_FM_LADDER", "off", 1);
    testing::internal::CaptureStderr();
    shadow_fm_arm();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("DAC=ym3438 ladder-free"), std::string::npos);
    EXPECT_TRUE(fm_shadow.ladder_free);
    // The ladder setting is read again on each arming and is case-sensitive, so "OFF" goes back to
    // the ladder output.
    setenv("GENESIS_FM_LADDER", "OFF", 1);
    testing::internal::CaptureStderr();
    shadow_fm_arm();
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(fm_shadow.ladder_free);
    unsetenv("GENESIS_FM_LADDER");
    unsetenv("GENESIS_AUDIO_SHADOW");
}

} // namespace
