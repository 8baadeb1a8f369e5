#pragma once
// Frame pacing: a schedule of absolute deadlines on the performance counter, and a wait that
// sleeps until shortly before a deadline and spins the rest.
#include <cstdint>

// The performance counter that pacing works on: CLOCK_MONOTONIC in nanoseconds.
uint64_t pacer_counter_now();
constexpr uint64_t PACER_COUNTER_FREQUENCY = 1000000000ull;

// The deadline schedule of paced presents. The frame period is split into whole ticks and a
// fraction that is carried, so the average period is exact.
struct PacerSchedule {
    uint64_t period_whole = 0; // Pi
    double period_frac = 0.0;  // Pf
    uint64_t deadline = 0;     // D: the next present's deadline
    double frac_acc = 0.0;     // F
    bool started = false;
};

void pacer_schedule_init(PacerSchedule& s, uint64_t frequency, double target_fps);
// For a paced present at counter `now`: restarts the schedule when it is not running or lies
// more than one period behind, returns the wait target and moves the deadline on one period.
uint64_t pacer_schedule_next(PacerSchedule& s, uint64_t now);
// An unpaced frame (turbo, uncapped): the next paced present starts a new schedule.
inline void pacer_schedule_unpaced(PacerSchedule& s) { s.started = false; }

// The sleeping part of the wait, created on first use and closed at shut-down.
struct PacerTimer {
    bool created = false;   // first use happened
    bool available = false; // the monotonic clock can be slept on
};

// Remaining ticks in 100-ns units and in nanoseconds (0 for a zero frequency).
uint64_t pacer_ticks_to_100ns(uint64_t ticks, uint64_t frequency);
uint64_t pacer_ticks_to_ns(uint64_t ticks, uint64_t frequency);

// Sleeps until 100 us before the deadline `remaining` ticks from now. True when it waited or
// the rest (200 us or less) is left to the spin; false when no timer can be used.
bool pacer_timer_wait(PacerTimer& t, uint64_t remaining, uint64_t frequency);
// Returns at once for a zero frequency or a passed deadline; otherwise sleeps (timer, else
// a millisecond sleep one short of the rest) and spins on the counter until the deadline.
// The deadline is in ticks of pacer_counter_now() at `frequency` ticks a second.
void pacer_wait_until(PacerTimer& t, uint64_t deadline, uint64_t frequency);
void pacer_timer_close(PacerTimer& t);
// True when the timer was created and can be used (reported by the benchmark line).
inline bool pacer_timer_exists(const PacerTimer& t) { return t.created && t.available; }
