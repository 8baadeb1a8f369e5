#pragma once
// Snapshot self-test and probe: prove the machine snapshot complete and exact while the game runs.
#include <cstddef>
#include <cstdint>

// Damages one byte of each section in a copy of a snapshot and checks the digests; returns the
// number of failures (1 when no snapshot could be taken).
int rb_selftest();

// What the probe needs of the host: running one tick with a given input frame (no audio, no
// line routine), the tick's last input frame, and the rewind menu. Installed by the runner.
struct RbProbeHooks {
    void (*run_tick)(const uint8_t input[20]) = nullptr;
    bool (*rewind_menu_open)() = nullptr;
    void (*state_menu_move)(int delta) = nullptr;
    int (*state_menu_selection)() = nullptr;
    bool (*state_menu_confirm)() = nullptr;
    void (*audio_reset)() = nullptr;
};
extern RbProbeHooks rb_probe_hooks;

struct RbProbeConfig {
    int period = -1; // -1 until read, 0 off
    int depth = 8;
    int selftest_tick = -1;
    int rewind_test_tick = -1;
    int statics = 0;
    int stackscan = 0;
};
// Reads the environment (first call) and tells whether the probe or the self-test is armed.
int rb_probe_arm();
const RbProbeConfig& rb_probe_config();
void rb_probe_before_tick();
void rb_probe_after_tick();
// Exit report (period > 0): the cost samples, the snapshot sizes and the pass summary.
void rb_probe_report();
// Counters (tests).
struct RbProbeCounters {
    uint32_t passes, divergences, asymmetries;
};
RbProbeCounters rb_probe_counters();
// Forgets the configuration and the counters (tests).
void rb_probe_reset();
double probe_now_ms();
