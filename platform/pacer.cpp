/*
 * Turns a frame rate into a row of absolute wait targets and holds the caller until one is
 * reached. pacer_schedule_init fills the period that each pacer_schedule_next call adds to the
 * deadline, and the target it returns is meant for pacer_wait_until. That wait converts the
 * monotonic clock to the caller's tick rate, sleeps through pacer_timer_wait or a plain nap, then
 * polls the counter, so a sleep that ends early does no harm.
 */
#include "platform/pacer.h"

#include <cerrno>
#include <cmath>
#include <ctime>

namespace {

constexpr uint64_t EARLY_WAKE_100NS = 1000; // the timer fires 100 us early
constexpr uint64_t SPIN_ONLY_100NS = 2000;  // 200 us or less: spin only

// The product needs 128 bits: nanosecond ticks times 1000000000 outgrow 64 bits after about 18
// seconds. The division rounds down.
uint64_t scale(uint64_t ticks, uint64_t frequency, uint64_t unit)
{
    if (frequency == 0)
        return 0;
    return static_cast<uint64_t>(static_cast<unsigned __int128>(ticks) * unit / frequency);
}

uint64_t counter_at(uint64_t frequency)
{
    const uint64_t ns = pacer_counter_now();
    return frequency == PACER_COUNTER_FREQUENCY ? ns : scale(ns, PACER_COUNTER_FREQUENCY, frequency);
}

timespec timespec_from_ns(uint64_t ns)
{
    timespec ts;
    ts.tv_sec = static_cast<time_t>(ns / 1000000000ull);
    ts.tv_nsec = static_cast<long>(ns % 1000000000ull);
    return ts;
}

} // namespace

uint64_t pacer_counter_now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

void pacer_schedule_init(PacerSchedule& s, uint64_t frequency, double target_fps)
{
    s = PacerSchedule{};
    // Written as !(target_fps > 0.0) so that NaN is refused too. The period then stays 0 and a
    // clock that never runs back gets `now` as its target, so no frame waits.
    if (frequency == 0 || !(target_fps > 0.0) || !std::isfinite(target_fps))
        return;
    const double period = static_cast<double>(frequency) / target_fps;
    s.period_whole = static_cast<uint64_t>(period);
    s.period_frac = period - static_cast<double>(s.period_whole);
}

uint64_t pacer_schedule_next(PacerSchedule& s, uint64_t now)
{
    // The first comparison guards the unsigned subtraction, which would wrap while the deadline is
    // still ahead.
    if (!s.started || (now > s.deadline && now - s.deadline > s.period_whole)) {
        s.deadline = now;
        s.frac_acc = 0.0;
        s.started = true;
    }
    s.frac_acc += s.period_frac;
    const uint64_t target = s.deadline;
    uint64_t next = s.deadline + s.period_whole;
    // At 1000 ticks a second and 400 fps the period is 2 plus 0.5, so deadlines advance by 2, 3,
    // 2, 3 ticks.
    if (s.frac_acc >= 1.0) {
        next += 1;
        s.frac_acc -= 1.0;
    }
    s.deadline = next;
    return target;
}

uint64_t pacer_ticks_to_100ns(uint64_t ticks, uint64_t frequency) { return scale(ticks, frequency, 10000000ull); }
uint64_t pacer_ticks_to_ns(uint64_t ticks, uint64_t frequency) { return scale(ticks, frequency, 1000000000ull); }

bool pacer_timer_wait(PacerTimer& t, uint64_t remaining, uint64_t frequency)
{
    if (!t.created) {
        timespec res;
        // Set even when the probe fails, so the clock is asked once until pacer_timer_close resets
        // both flags.
        t.created = true;
        t.available = clock_getres(CLOCK_MONOTONIC, &res) == 0;
    }
    if (!t.available)
        return false;
    const uint64_t units = pacer_ticks_to_100ns(remaining, frequency);
    if (units <= SPIN_ONLY_100NS)
        return true;
    // Absolute wake-up time, so an interrupted sleep resumes towards the same instant.
    const timespec wake = timespec_from_ns(pacer_counter_now() + (units - EARLY_WAKE_100NS) * 100);
    for (;;) {
        const int rc = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr);
        if (rc == 0)
            return true;
        if (rc != EINTR)
            return false;
    }
}

void pacer_wait_until(PacerTimer& t, uint64_t deadline, uint64_t frequency)
{
    uint64_t now = counter_at(frequency);
    if (frequency == 0 || now >= deadline)
        return;
    if (!pacer_timer_wait(t, deadline - now, frequency)) {
        // Without a timer, 16.6 ms left gives ms = 16 and a nap of 15 ms; the loop below covers
        // the rest.
        const uint64_t ms = scale(deadline - now, frequency, 1000);
        if (ms > 2) {
            const timespec nap = timespec_from_ns((ms - 1) * 1000000ull);
            nanosleep(&nap, nullptr);
        }
    }
    while (counter_at(frequency) < deadline) {
    }
}

void pacer_timer_close(PacerTimer& t)
{
    t.created = false;
    t.available = false;
}
