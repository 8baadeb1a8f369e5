#pragma once
// Self-measurement of the runner: the ring of slow host frames, the benchmark line, process
// times and the end-of-run counter lines.
#include <cstdint>
#include <cstdio>
#include <string>

enum HostPhase : int {
    PHASE_INPUT, PHASE_SIMULATION, PHASE_RESERVED, PHASE_POST, PHASE_AUDIO,
    PHASE_PERSISTENCE, PHASE_PRESENT, PHASE_LAYOUT, PHASE_PACER, PHASE_COUNT
};

// The audio output's statistics at one frame.
struct HostAudioStats {
    uint64_t conceals = 0;
    uint64_t repeated = 0;
    uint32_t lock_us = 0;
    uint32_t callback_us = 0;
    uint32_t fill_us = 0;
};

struct HostHitchRecord {
    uint32_t frame;
    uint32_t total_us;
    uint32_t phase_us[PHASE_COUNT];
    uint64_t conceals;
    uint64_t repeated;
    uint32_t lock_us;
    uint32_t callback_us;
    uint32_t fill_us;
};

constexpr uint32_t HOST_TIMING_SLOTS = 128;
constexpr uint32_t HOST_HITCH_US = 50000;

struct HostTimingRing {
    HostHitchRecord records[HOST_TIMING_SLOTS];
    uint32_t count;        // records ever added; record n sits in slot n mod 128
    uint32_t max_frame_us;
    uint64_t last_conceals;
};

void host_timing_clear(HostTimingRing& ring);
// One measured frame: kept when it took 50 ms or more or the audio output concealed since
// the previous measured frame.
void host_timing_record(HostTimingRing& ring, uint32_t frame, uint32_t total_us,
                        const uint32_t (&phase_us)[PHASE_COUNT], const HostAudioStats& audio);

// Counter ticks in whole microseconds (0 for a zero frequency).
uint32_t counter_ticks_to_us(uint64_t ticks, uint64_t frequency);

// GENESIS_HOST_TIMING_DUMP is on.
bool host_timing_dump_enabled();
// The report text (always built; host_timing_report prints it only when the switch is on).
std::string host_timing_report_text(const HostTimingRing& ring);
void host_timing_report(const HostTimingRing& ring, FILE* out);

// Kernel plus user time of the process in seconds; 0 when unreadable.
double process_cpu_seconds();
// CPU cycles charged to the process: not available on this platform, always 0.
uint64_t process_cycle_count();

uint64_t fnv1a64_u64(uint64_t hash, uint64_t value);
constexpr uint64_t AUDIO_HASH_BASIS = 0x14650FB0739D0383ull;
// The audio part of the machine hash: FM digest, PSG digest, audio write queue hash.
uint64_t audio_state_hash(uint64_t fm_digest, uint64_t psg_digest, uint64_t queue_hash);

// Stamps taken at the loop preparation under --benchmark and --measure-runtime.
struct BenchmarkStamp {
    uint64_t counter = 0;
    double cpu_seconds = 0.0;
    uint64_t cycles = 0;
};
BenchmarkStamp benchmark_stamp_take(uint64_t counter_now);

// "uncapped-core", "uncapped-runtime" or "paced-runtime".
const char* benchmark_workload_scope(bool benchmark, bool runtime_uncapped);

struct BenchmarkReport {
    uint32_t frames = 0;
    double seconds = 0.0;
    double cpu_seconds = 0.0;
    uint64_t cpu_cycles = 0;
    uint64_t state_hash = 0;
    uint64_t audio_state_hash = 0;
    bool host_wait_native = false;
    const char* workload_scope = "uncapped-core";
    uint32_t requested_frames = 0;
    uint32_t audio_flushes = 0;
    uint64_t mixed_fm_frames = 0;
    uint64_t mixed_psg_frames = 0;
    uint64_t audio_pushed_frames = 0;
    uint64_t audio_overflow_drops = 0;
    uint64_t native_register_spans = 0;
    uint64_t native_direct_calls = 0;
    uint64_t native_direct_tails = 0;
};

// Elapsed times from the stamp to now (counter at `frequency`).
void benchmark_fill_times(BenchmarkReport& r, const BenchmarkStamp& start, uint64_t counter_now, uint64_t frequency);
// The translated routines' counters.
void benchmark_fill_native_counters(BenchmarkReport& r);
// "TANDREL_BENCHMARK {...}\n".
std::string benchmark_line(const BenchmarkReport& r);
// Prints the line on `out` and flushes it.
void benchmark_print(const BenchmarkReport& r, FILE* out);

// End-of-run counter lines.
std::string interp_counter_line(int fallback_calls, int unique_miss_addrs, unsigned long long raw_misses);
// The line for this process: dispatch's interpreter runs of work-RAM code, the floor's distinct
// reported misses and its calls (every miss).
std::string interp_counter_line_now();
std::string vbla_counter_line();

// The display settings a feedback replay stores with a recording.
struct DisplaySettingsRecord {
    int32_t output_width;
    int32_t output_height;
    int32_t widescreen_enabled;   // [mods.widescreen] enabled
    int32_t widescreen_aspect;    // [mods.widescreen] aspect
    int32_t widescreen_requested; // the presentation's resolved switch
    int32_t widescreen_cells;     // resolved cells per side
    int32_t pacing_mode;          // 0 fiber, 1 accurate
};
static_assert(sizeof(DisplaySettingsRecord) == 28);

struct DisplaySettingsCurrent {
    int32_t widescreen_enabled;
    int32_t widescreen_aspect;
    int32_t widescreen_requested;
    int32_t widescreen_cells;
    int32_t pacing_mode;
};

// load: the record's five settings replace the current ones (its output size is not used).
// store: the five current values and, when `output_size` is given (a renderer exists), the
// output width and height go into the record.
void display_settings_exchange(DisplaySettingsRecord& record, bool load, DisplaySettingsCurrent& current,
                               const int32_t* output_size);
