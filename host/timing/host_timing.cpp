/*
 * Keeps a ring of slow or audio-troubled frames and renders it as a text report, builds a one-line
 * benchmark result, and copies display settings to or from a record. Timing data enters through
 * the record call and leaves through the report call, which prints only when an environment switch
 * is on. For a benchmark, a stamp taken at the start is later subtracted from fresh readings to
 * fill the report's times, and the line is formatted from that. Ring, stamp and report all belong
 * to the caller; nothing is kept here between calls.
 */
#include "host/timing/host_timing.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>

#include "host/options/numbers.h"

namespace {

// The format attribute lets the compiler check arguments against the format string, as it does for
// printf.
void append(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void append(std::string& out, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // Measuring the length consumes the first argument list, so the second pass needs its own
    // copy.
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (n > 0) {
        const size_t at = out.size();
        // The extra byte holds the terminator vsnprintf writes, and the later resize drops it.
        // Appending "abc" at length 10 grows the string to 14, then trims it to 13.
        out.resize(at + static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data() + at, static_cast<size_t>(n) + 1, format, again);
        out.resize(at + static_cast<size_t>(n));
    }
    va_end(again);
}

const char* flag(bool b) { return b ? "true" : "false"; }

} // namespace

void host_timing_clear(HostTimingRing& ring) { std::memset(&ring, 0, sizeof ring); }

void host_timing_record(HostTimingRing& ring, uint32_t frame, uint32_t total_us,
                        const uint32_t (&phase_us)[PHASE_COUNT], const HostAudioStats& audio)
{
    // The maximum covers every call, including frames too short to earn a record.
    ring.max_frame_us = std::max(ring.max_frame_us, total_us);
    // A frame is kept if it is slow or if the conceal counter moved since the previous call. With
    // last_conceals at 4, a fast frame reporting 5 is stored, and the next fast frame still
    // reporting 5 is not.
    if (total_us >= HOST_HITCH_US || audio.conceals != ring.last_conceals) {
        // count keeps growing past the slot total, so the modulo overwrites the oldest record once
        // the ring is full.
        HostHitchRecord& r = ring.records[ring.count % HOST_TIMING_SLOTS];
        r.frame = frame;
        r.total_us = total_us;
        std::memcpy(r.phase_us, phase_us, sizeof r.phase_us);
        r.conceals = audio.conceals;
        r.repeated = audio.repeated;
        r.lock_us = audio.lock_us;
        r.callback_us = audio.callback_us;
        r.fill_us = audio.fill_us;
        ring.count += 1;
    }
    // Must run on every call and after the comparison above, or one conceal would either go
    // unnoticed or mark each later frame.
    ring.last_conceals = audio.conceals;
}

uint32_t counter_ticks_to_us(uint64_t ticks, uint64_t frequency)
{
    if (frequency == 0)
        return 0;
    // The 128-bit product keeps large tick counts from overflowing before the division. At a
    // frequency of 24000000, 48000 ticks give 2000 us; fractions are dropped, and results beyond
    // 32 bits are clamped rather than wrapped.
    const unsigned __int128 us = static_cast<unsigned __int128>(ticks) * 1000000u / frequency;
    return us > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(us);
}

bool host_timing_dump_enabled() { return switch_on(std::getenv("GENESIS_HOST_TIMING_DUMP")); }

std::string host_timing_report_text(const HostTimingRing& ring)
{
    const uint32_t retained = std::min(ring.count, HOST_TIMING_SLOTS);
    std::string out;
    // The phase names are fixed text while the values below are printed by index, so both must
    // stay in the same order.
    append(out,
           "[HOST-TIMING] events=%u retained=%u max_frame_us=%u "
           "phases=input,simulation,reserved,post,audio,persistence,present,layout,pacer\n",
           ring.count, retained, ring.max_frame_us);
    // Walks from oldest to newest. With two more events than slots, n starts at 2, the oldest
    // surviving record, and ends at the slot that was overwritten last.
    for (uint32_t n = ring.count - retained; n < ring.count; ++n) {
        const HostHitchRecord& r = ring.records[n % HOST_TIMING_SLOTS];
        append(out, "[HOST-HITCH] frame=%u total_us=%u phase_us=", r.frame, r.total_us);
        for (int p = 0; p < PHASE_COUNT; ++p)
            append(out, "%s%u", p ? "," : "", r.phase_us[p]);
        append(out, " lock_us=%u callback_us=%u fill_us=%u conceals=%llu repeated=%llu\n", r.lock_us,
               r.callback_us, r.fill_us, static_cast<unsigned long long>(r.conceals),
               static_cast<unsigned long long>(r.repeated));
    }
    return out;
}

void host_timing_report(const HostTimingRing& ring, FILE* out)
{
    if (!host_timing_dump_enabled())
        return;
    const std::string text = host_timing_report_text(ring);
    std::fwrite(text.data(), 1, text.size(), out);
}

// Sums user and system time over all threads of the process, so it can advance faster than wall
// time. A failed query yields 0.0.
double process_cpu_seconds()
{
    rusage ru;
    if (getrusage(RUSAGE_SELF, &ru) != 0)
        return 0.0;
    const double user = static_cast<double>(ru.ru_utime.tv_sec) + ru.ru_utime.tv_usec / 1e6;
    const double sys = static_cast<double>(ru.ru_stime.tv_sec) + ru.ru_stime.tv_usec / 1e6;
    return user + sys;
}

uint64_t process_cycle_count() { return 0; }

// Feeds the value in low byte first by shifting, so the result doesn't depend on host byte order.
// 0x0102 contributes 02, then 01, then six zero bytes, which still change the hash through the
// multiplication.
uint64_t fnv1a64_u64(uint64_t hash, uint64_t value)
{
    for (int i = 0; i < 8; ++i) {
        hash ^= (value >> (8 * i)) & 0xFF;
        hash *= 0x100000001B3ull;
    }
    return hash;
}

// Each result seeds the next step, so swapping the digests would change the hash.
uint64_t audio_state_hash(uint64_t fm_digest, uint64_t psg_digest, uint64_t queue_hash)
{
    return fnv1a64_u64(fnv1a64_u64(fnv1a64_u64(AUDIO_HASH_BASIS, fm_digest), psg_digest), queue_hash);
}

BenchmarkStamp benchmark_stamp_take(uint64_t counter_now)
{
    return BenchmarkStamp{counter_now, process_cpu_seconds(), process_cycle_count()};
}

const char* benchmark_workload_scope(bool benchmark, bool runtime_uncapped)
{
    if (benchmark)
        return "uncapped-core";
    return runtime_uncapped ? "uncapped-runtime" : "paced-runtime";
}

// The stamp and counter_now must come from the same counter, with frequency in ticks per second.
// Only the three time fields are written; the caller supplies the rest of the report.
void benchmark_fill_times(BenchmarkReport& r, const BenchmarkStamp& start, uint64_t counter_now, uint64_t frequency)
{
    r.seconds = frequency ? static_cast<double>(counter_now - start.counter) / static_cast<double>(frequency) : 0.0;
    r.cpu_seconds = process_cpu_seconds() - start.cpu_seconds;
    r.cpu_cycles = process_cycle_count() - start.cycles;
}

std::string benchmark_line(const BenchmarkReport& r)
{
    // Zero divisors give 0 instead of infinity or NaN, which JSON can't represent. For 600 frames
    // in 10 seconds, fps is 60 and ms_per_frame is about 16.667.
    const double fps = r.seconds != 0.0 ? r.frames / r.seconds : 0.0;
    const double ms_per_frame = r.frames ? r.seconds * 1000.0 / r.frames : 0.0;
    const double cpu_fps = r.cpu_seconds > 0.0 ? r.frames / r.cpu_seconds : 0.0;
    const double cycles_per_frame = r.frames ? static_cast<double>(r.cpu_cycles) / r.frames : 0.0;
    using ull = unsigned long long;
    std::string out = "TANDREL_BENCHMARK ";
    append(out, "{\"game\":\"KVS\",\"frames\":%u,\"seconds\":%.9f,\"fps\":%.3f,\"ms_per_frame\":%.6f,", r.frames,
           r.seconds, fps, ms_per_frame);
    append(out, "\"cpu_seconds\":%.9f,\"cpu_fps\":%.3f,\"cpu_cycles\":%llu,\"cycles_per_frame\":%.3f,",
           r.cpu_seconds, cpu_fps, static_cast<ull>(r.cpu_cycles), cycles_per_frame);
    // Hashes are quoted, zero-padded hex because many JSON readers store numbers as doubles and
    // would lose low bits.
    append(out, "\"state_fnv1a64\":\"%016llX\",\"audio_state_fnv1a64\":\"%016llX\",", static_cast<ull>(r.state_hash),
           static_cast<ull>(r.audio_state_hash));
    append(out, "\"vdp_plane_impl\":\"BATCHED\",\"host_wait_native\":%s,\"rb_digest_impl\":\"XXH64-v0.8.3\",",
           flag(r.host_wait_native));
    // workload_scope is inserted without escaping, so it must be a non-null string free of quotes
    // and backslashes. complete requires an exact match: running past the requested count also
    // reports false.
    append(out, "\"workload_scope\":\"%s\",\"requested_frames\":%u,\"complete\":%s,", r.workload_scope,
           r.requested_frames, flag(r.frames == r.requested_frames));
    append(out, "\"audio_flushes\":%u,\"mixed_fm_frames\":%llu,\"mixed_psg_frames\":%llu,", r.audio_flushes,
           static_cast<ull>(r.mixed_fm_frames), static_cast<ull>(r.mixed_psg_frames));
    append(out, "\"audio_pushed_frames\":%llu,\"audio_overflow_drops\":%llu,", static_cast<ull>(r.audio_pushed_frames),
           static_cast<ull>(r.audio_overflow_drops));
    append(out, "\"native_register_spans\":%llu,\"native_direct_calls\":%llu,\"native_direct_tails\":%llu}\n",
           static_cast<ull>(r.native_register_spans), static_cast<ull>(r.native_direct_calls),
           static_cast<ull>(r.native_direct_tails));
    return out;
}

void benchmark_print(const BenchmarkReport& r, FILE* out)
{
    const std::string line = benchmark_line(r);
    std::fwrite(line.data(), 1, line.size(), out);
    // Flushing hands the line over at once, even if the process later ends abruptly.
    std::fflush(out);
}

std::string interp_counter_line(int fallback_calls, int unique_miss_addrs, unsigned long long raw_misses)
{
    std::string out;
    append(out, "[INTERP] hybrid_jmp/call_interpret: %d total calls, %d unique true-miss addrs, %llu raw miss events\n",
           fallback_calls, unique_miss_addrs, raw_misses);
    return out;
}

std::string vbla_counter_line()
{
    return "[VBLA] cvblank_fires=0 vblank_exit=0 vblank_music=0 vblank_tail=0\n";
}

void display_settings_exchange(DisplaySettingsRecord& record, bool load, DisplaySettingsCurrent& current,
                               const int32_t* output_size)
{
    // Loading leaves the record untouched and ignores output_size; the stored width and height are
    // not passed to current.
    if (load) {
        current.widescreen_enabled = record.widescreen_enabled;
        current.widescreen_aspect = record.widescreen_aspect;
        current.widescreen_requested = record.widescreen_requested;
        current.widescreen_cells = record.widescreen_cells;
        current.pacing_mode = record.pacing_mode;
        return;
    }
    // A null output_size keeps the dimensions already in the record; otherwise it must point to
    // two values, width then height.
    if (output_size) {
        record.output_width = output_size[0];
        record.output_height = output_size[1];
    }
    record.widescreen_enabled = current.widescreen_enabled;
    record.widescreen_aspect = current.widescreen_aspect;
    record.widescreen_requested = current.widescreen_requested;
    record.widescreen_cells = current.widescreen_cells;
    record.pacing_mode = current.pacing_mode;
}
