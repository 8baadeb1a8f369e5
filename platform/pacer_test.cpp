#include "platform/pacer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(PacerSchedule, PeriodSplitsIntoWholeTicksAndFraction)
{
    PacerSchedule s;
    pacer_schedule_init(s, 1000000000ull, 60000.0 / 1001.0);
    EXPECT_EQ(s.period_whole, 16683333u);
    EXPECT_NEAR(s.period_frac, 1.0 / 3.0, 1e-6);
    pacer_schedule_init(s, 1000, 50.0);
    EXPECT_EQ(s.period_whole, 20u);
    EXPECT_DOUBLE_EQ(s.period_frac, 0.0);
    pacer_schedule_init(s, 1000, 0.0);
    EXPECT_EQ(s.period_whole, 0u);
}

TEST(PacerSchedule, FractionIsCarriedSoTheAveragePeriodIsExact)
{
    PacerSchedule s;
    const uint64_t freq = 1000000000ull;
    pacer_schedule_init(s, freq, 60000.0 / 1001.0);
    const uint64_t start = 5000;
    // Presents that always arrive on time: each wait target is the previous deadline.
    uint64_t target = pacer_schedule_next(s, start);
    EXPECT_EQ(target, start);
    const int frames = 60000;
    for (int i = 1; i < frames; ++i) {
        uint64_t t = pacer_schedule_next(s, target);
        EXPECT_GE(t - target, s.period_whole);
        EXPECT_LE(t - target, s.period_whole + 1);
        target = t;
    }
    // 60000 periods of 1001/60000 s = 1001 s minus one period (the first frame waits none).
    const double expected = (frames - 1) * (1001.0 / 60000.0) * 1e9;
    EXPECT_LE(std::fabs(static_cast<double>(target - start) - expected), 2.0);
}

TEST(PacerSchedule, RestartsAfterAStallInsteadOfCatchingUp)
{
    PacerSchedule s;
    pacer_schedule_init(s, 1000, 50.0);  // 20 ticks a frame
    EXPECT_EQ(pacer_schedule_next(s, 100), 100u);
    EXPECT_EQ(s.deadline, 120u);
    // Late by less than a period: keep the schedule (no wait, as the target has passed).
    EXPECT_EQ(pacer_schedule_next(s, 139), 120u);
    EXPECT_EQ(s.deadline, 140u);
    // Late by exactly one period still keeps it.
    EXPECT_EQ(pacer_schedule_next(s, 160), 140u);
    // Late by more than one period (a window drag): restart at now.
    EXPECT_EQ(pacer_schedule_next(s, 500), 500u);
    EXPECT_EQ(s.deadline, 520u);
    // An unpaced frame also restarts the next one.
    pacer_schedule_unpaced(s);
    EXPECT_EQ(pacer_schedule_next(s, 505), 505u);
    EXPECT_EQ(s.deadline, 525u);
}

TEST(PacerTimer, UnitConversions)
{
    EXPECT_EQ(pacer_ticks_to_100ns(1000000000ull, 1000000000ull), 10000000u);
    EXPECT_EQ(pacer_ticks_to_100ns(200000, 1000000000ull), 2000u);
    EXPECT_EQ(pacer_ticks_to_100ns(3, 0), 0u);
    EXPECT_EQ(pacer_ticks_to_ns(1, 1000), 1000000u);
    // No overflow for large tick counts.
    EXPECT_EQ(pacer_ticks_to_ns(UINT64_C(1) << 62, UINT64_C(1) << 62), 1000000000u);
}

TEST(PacerTimer, PassedDeadlineOrZeroFrequencyReturnsWithoutCreatingTheTimer)
{
    PacerTimer t;
    pacer_wait_until(t, 0, PACER_COUNTER_FREQUENCY);
    pacer_wait_until(t, pacer_counter_now() + 1000000000ull, 0);
    EXPECT_FALSE(t.created);
    EXPECT_FALSE(pacer_timer_exists(t));
    // A short remainder is left to the spin.
    EXPECT_TRUE(pacer_timer_wait(t, 1000, PACER_COUNTER_FREQUENCY));
    EXPECT_TRUE(pacer_timer_exists(t));
    pacer_timer_close(t);
    EXPECT_FALSE(pacer_timer_exists(t));
}

TEST(PacerTimer, WaitReturnsNoEarlierThanTheDeadline)
{
    PacerTimer t;
    const uint64_t deadline = pacer_counter_now() + 2000000;  // 2 ms
    pacer_wait_until(t, deadline, PACER_COUNTER_FREQUENCY);
    EXPECT_GE(pacer_counter_now(), deadline);
}

} // namespace
