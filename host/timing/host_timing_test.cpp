/*
 * Pins the timing module's results as exact text and numbers: which frames the ring keeps, the
 * hashes, the report, the benchmark and counter lines and the display settings exchange. The ring
 * tests feed a cleared ring through host_timing_record, then read its fields or the report built
 * from it. Output lines are compared whole, so a change of key order, precision or spacing fails.
 * One test sets an environment variable and another overwrites the dispatch and floor counters;
 * both undo this before they end, because later tests share the process.
 */
#include "host/timing/host_timing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <sstream>
#include <vector>

#include "runtime/dispatch/dispatch.h"
#include "runtime/floor/floor.h"

namespace {

// Values in HostPhase order, with the 0 at PHASE_RESERVED. All nine differ, so two phases swapped
// in the report would show.
const uint32_t PHASES[PHASE_COUNT] = {1, 2, 0, 4, 5, 6, 7, 8, 9};

TEST(HostTimingRing, KeepsSlowOrConcealingFramesOnly)
{
    static HostTimingRing ring;
    // A static ring keeps its contents when the test is repeated in one process, so it has to be
    // cleared before the first record.
    host_timing_clear(ring);
    HostAudioStats audio;
    // One microsecond under HOST_HITCH_US: the frame is not kept, yet it still raises
    // max_frame_us, which covers every measured frame.
    host_timing_record(ring, 0, 49999, PHASES, audio);
    EXPECT_EQ(ring.count, 0u);
    EXPECT_EQ(ring.max_frame_us, 49999u);
    // The limit is inclusive: exactly 50000 us is kept.
    host_timing_record(ring, 1, 50000, PHASES, audio);
    EXPECT_EQ(ring.count, 1u);
    audio.conceals = 3;
    host_timing_record(ring, 2, 10, PHASES, audio);  // conceal count changed
    EXPECT_EQ(ring.count, 2u);
    // Passes only if frame 2 stored its conceal count of 3 as the new reference; a comparison with
    // 0 would keep this frame too.
    host_timing_record(ring, 3, 10, PHASES, audio);  // unchanged since last measured frame
    EXPECT_EQ(ring.count, 2u);
    EXPECT_EQ(ring.max_frame_us, 50000u);
    // Frame 1 took slot 0, so the concealing frame 2 is in slot 1.
    EXPECT_EQ(ring.records[1].frame, 2u);
    EXPECT_EQ(ring.records[1].conceals, 3u);
}

TEST(HostTimingRing, ReportShowsTheNewest128OldestFirst)
{
    static HostTimingRing ring;
    host_timing_clear(ring);
    EXPECT_EQ(host_timing_report_text(ring),
              "[HOST-TIMING] events=0 retained=0 max_frame_us=0 "
              "phases=input,simulation,reserved,post,audio,persistence,present,layout,pacer\n");

    // Conceals stay 0, so these frames are kept for their time alone. The other four values
    // differ, to tell the audio fields apart.
    HostAudioStats audio{0, 4, 11, 12, 13};
    // 130 records go into 128 slots: records 128 and 129 overwrite slots 0 and 1. The oldest one
    // left is frame 2 in slot 2, so the report has to start there and wrap round, while events
    // still counts 130.
    for (uint32_t f = 0; f < 130; ++f)
        host_timing_record(ring, f, 60000 + f, PHASES, audio);
    std::string want = "[HOST-TIMING] events=130 retained=128 max_frame_us=60129 "
                       "phases=input,simulation,reserved,post,audio,persistence,present,layout,pacer\n";
    for (uint32_t f = 2; f < 130; ++f)
        want += "[HOST-HITCH] frame=" + std::to_string(f) + " total_us=" + std::to_string(60000 + f) +
                " phase_us=1,2,0,4,5,6,7,8,9 lock_us=11 callback_us=12 fill_us=13 conceals=0 repeated=4\n";
    EXPECT_EQ(host_timing_report_text(ring), want);
}

TEST(HostTimingRing, ReportIsPrintedOnlyWithTheSwitch)
{
    static HostTimingRing ring;
    host_timing_clear(ring);
    char* buf = nullptr;
    size_t len = 0;
    for (const char* value : {"0", "1"}) {
        setenv("GENESIS_HOST_TIMING_DUMP", value, 1);
        FILE* f = open_memstream(&buf, &len);
        host_timing_report(ring, f);
        // open_memstream brings buf and len up to date on a flush or close, so len may be read
        // only after this. The buffer then belongs to the caller and is freed on each pass, also
        // when nothing was written.
        std::fclose(f);
        // Even an empty ring has a header line, so with the switch at "1" the length cannot be 0.
        EXPECT_EQ(len != 0, value[0] == '1') << value;
        std::free(buf);
    }
    // Puts the environment back for later tests, and shows that an unset variable counts as off.
    unsetenv("GENESIS_HOST_TIMING_DUMP");
    EXPECT_FALSE(host_timing_dump_enabled());
}

TEST(HostTiming, CounterConversionAndFnv)
{
    EXPECT_EQ(counter_ticks_to_us(1500, 1000), 1500000u);
    // 999 ticks at 1 GHz are 0.999 us, which is cut to 0 and not rounded up.
    EXPECT_EQ(counter_ticks_to_us(999, 1000000000ull), 0u);
    EXPECT_EQ(counter_ticks_to_us(5, 0), 0u);
    // The result saturates at the 32-bit maximum instead of wrapping to a small, believable time.
    EXPECT_EQ(counter_ticks_to_us(UINT64_MAX, 1), UINT32_MAX);
    // FNV-1a 64 of eight zero bytes.
    uint64_t h = 0xCBF29CE484222325ull;
    // Each step is the FNV-1a byte step, xor and then multiply, with the product wrapping at 64
    // bits.
    for (int i = 0; i < 8; ++i)
        h = (h ^ 0) * 0x100000001B3ull;
    EXPECT_EQ(fnv1a64_u64(0xCBF29CE484222325ull, 0), h);
    // Lowest byte first: "a" then seven zeros.
    uint64_t g = (0xCBF29CE484222325ull ^ 0x61) * 0x100000001B3ull;
    for (int i = 0; i < 7; ++i)
        g *= 0x100000001B3ull;
    EXPECT_EQ(fnv1a64_u64(0xCBF29CE484222325ull, 0x61), g);
    EXPECT_EQ(AUDIO_HASH_BASIS, 0x14650FB0739D0383ull);
    // The order is part of the hash: FM, PSG, queue. Three different inputs make a swapped order
    // visible.
    EXPECT_EQ(audio_state_hash(1, 2, 3), fnv1a64_u64(fnv1a64_u64(fnv1a64_u64(AUDIO_HASH_BASIS, 1), 2), 3));
    EXPECT_GE(process_cpu_seconds(), 0.0);
    EXPECT_EQ(process_cycle_count(), 0u);
}

TEST(BenchmarkLine, ExactFormatAndKeyOrder)
{
    BenchmarkReport r;
    r.frames = 60;
    r.seconds = 0.5;
    r.cpu_seconds = 0.25;
    r.cpu_cycles = 0;
    // Leading and inner zeros check that the hash is printed as 16 upper-case hex digits with its
    // padding.
    r.state_hash = 0x00AB00CD00EF0012ull;
    r.audio_state_hash = 0xFEDCBA9876543210ull;
    r.host_wait_native = false;
    r.workload_scope = benchmark_workload_scope(true, false);
    r.requested_frames = 60;
    // The counters from here on run 3 to 10 without a repeat, so a value printed under the wrong
    // key fails.
    r.audio_flushes = 3;
    r.mixed_fm_frames = 4;
    r.mixed_psg_frames = 5;
    r.audio_pushed_frames = 6;
    r.audio_overflow_drops = 7;
    r.native_register_spans = 8;
    r.native_direct_calls = 9;
    r.native_direct_tails = 10;
    // The rates follow from the fields: 60 / 0.5 = 120 fps, 500 ms / 60 = 8.333333 ms per frame,
    // 60 / 0.25 = 240 cpu_fps. "complete" is true because 60 frames were asked for and 60 ran.
    EXPECT_EQ(benchmark_line(r),
              "TANDREL_BENCHMARK {\"game\":\"KVS\",\"frames\":60,\"seconds\":0.500000000,\"fps\":120.000,"
              "\"ms_per_frame\":8.333333,\"cpu_seconds\":0.250000000,\"cpu_fps\":240.000,\"cpu_cycles\":0,"
              "\"cycles_per_frame\":0.000,\"state_fnv1a64\":\"00AB00CD00EF0012\","
              "\"audio_state_fnv1a64\":\"FEDCBA9876543210\",\"vdp_plane_impl\":\"BATCHED\","
              "\"host_wait_native\":false,\"rb_digest_impl\":\"XXH64-v0.8.3\",\"workload_scope\":\"uncapped-core\","
              "\"requested_frames\":60,\"complete\":true,\"audio_flushes\":3,\"mixed_fm_frames\":4,"
              "\"mixed_psg_frames\":5,\"audio_pushed_frames\":6,\"audio_overflow_drops\":7,"
              "\"native_register_spans\":8,\"native_direct_calls\":9,\"native_direct_tails\":10}\n");
}

TEST(BenchmarkLine, ZeroGuardsAndIncompleteRuns)
{
    BenchmarkReport r;
    // With zero frames and zero seconds every rate has a zero divisor; the line must show 0 and
    // not inf or nan, which are not valid JSON numbers.
    r.frames = 0;
    r.requested_frames = 10;
    r.host_wait_native = true;
    r.workload_scope = benchmark_workload_scope(false, true);
    const std::string zero_hashes = "\"state_fnv1a64\":\"0000000000000000\",\"audio_state_fnv1a64\":\"0000000000000000\",";
    const std::string counters = "\"audio_flushes\":0,\"mixed_fm_frames\":0,\"mixed_psg_frames\":0,"
                                 "\"audio_pushed_frames\":0,\"audio_overflow_drops\":0,\"native_register_spans\":0,"
                                 "\"native_direct_calls\":0,\"native_direct_tails\":0}\n";
    EXPECT_EQ(benchmark_line(r), "TANDREL_BENCHMARK {\"game\":\"KVS\",\"frames\":0,\"seconds\":0.000000000,\"fps\":0.000,"
                                 "\"ms_per_frame\":0.000000,\"cpu_seconds\":0.000000000,\"cpu_fps\":0.000,"
                                 "\"cpu_cycles\":0,\"cycles_per_frame\":0.000," +
                                     zero_hashes +
                                     "\"vdp_plane_impl\":\"BATCHED\",\"host_wait_native\":true,"
                                     "\"rb_digest_impl\":\"XXH64-v0.8.3\",\"workload_scope\":\"uncapped-runtime\","
                                     "\"requested_frames\":10,\"complete\":false," +
                                     counters);
    EXPECT_STREQ(benchmark_workload_scope(false, false), "paced-runtime");

    // A clock that went backwards gives no cpu_fps.
    r.frames = 3;
    r.seconds = 1.5;
    // The negative time itself is printed as it is; only the rate made from it falls back to 0.
    // The other rates still hold: 3 / 1.5 = 2 fps, 1500 / 3 = 500 ms, 1000 / 3 = 333.333 cycles.
    r.cpu_seconds = -0.1;
    r.cpu_cycles = 1000;
    r.workload_scope = benchmark_workload_scope(false, false);
    EXPECT_EQ(benchmark_line(r), "TANDREL_BENCHMARK {\"game\":\"KVS\",\"frames\":3,\"seconds\":1.500000000,\"fps\":2.000,"
                                 "\"ms_per_frame\":500.000000,\"cpu_seconds\":-0.100000000,\"cpu_fps\":0.000,"
                                 "\"cpu_cycles\":1000,\"cycles_per_frame\":333.333," +
                                     zero_hashes +
                                     "\"vdp_plane_impl\":\"BATCHED\",\"host_wait_native\":true,"
                                     "\"rb_digest_impl\":\"XXH64-v0.8.3\",\"workload_scope\":\"paced-runtime\","
                                     "\"requested_frames\":10,\"complete\":false," +
                                     counters);
}

TEST(BenchmarkLine, TimesAreMeasuredFromTheStamp)
{
    BenchmarkReport r;
    BenchmarkStamp start = benchmark_stamp_take(1000);
    // (3000 - 1000) ticks at 1000 per second give 2 s. CPU time comes from the live process, so
    // only its sign can be checked.
    benchmark_fill_times(r, start, 3000, 1000);
    EXPECT_DOUBLE_EQ(r.seconds, 2.0);
    EXPECT_GE(r.cpu_seconds, 0.0);
    EXPECT_EQ(r.cpu_cycles, 0u);
    // A zero frequency gives 0 seconds, not a division by zero.
    benchmark_fill_times(r, start, 3000, 0);
    EXPECT_DOUBLE_EQ(r.seconds, 0.0);
}

TEST(BenchmarkLine, CounterLines)
{
    EXPECT_EQ(interp_counter_line(5, 2, 17ull),
              "[INTERP] hybrid_jmp/call_interpret: 5 total calls, 2 unique true-miss addrs, 17 raw miss events\n");
    // The function takes no arguments, so the zeros hold only while nothing in this process has
    // raised these counters.
    EXPECT_EQ(vbla_counter_line(), "[VBLA] cvblank_fires=0 vblank_exit=0 vblank_music=0 vblank_tail=0\n");
}

TEST(BenchmarkLine, InterpLineTakesDispatchAndFloorCounters)
{
    // Both are process-wide, so they are saved here and put back at the end. The check between is
    // an EXPECT, which does not leave the test on failure, so the restore still runs.
    const uint64_t runs = dispatch_interp_runs;
    const FloorState floor = floor_state;
    dispatch_interp_runs = 3;
    floor_state.reported_first_count = 2;
    floor_state.calls = 40;
    EXPECT_EQ(interp_counter_line_now(),
              "[INTERP] hybrid_jmp/call_interpret: 3 total calls, 2 unique true-miss addrs, 40 raw miss events\n");
    dispatch_interp_runs = runs;
    floor_state = floor;
}

// Every field of the record in its place: output width, height, [mods.widescreen] enabled and
// aspect, the resolved widescreen switch and cells, the pacing mode.
TEST(DisplaySettings, StoreAndLoad)
{
    auto fields = [](const DisplaySettingsRecord& r) {
        return std::vector<int32_t>{r.output_width,         r.output_height,    r.widescreen_enabled, r.widescreen_aspect,
                                    r.widescreen_requested, r.widescreen_cells, r.pacing_mode};
    };
    auto current = [](const DisplaySettingsCurrent& c) {
        return std::vector<int32_t>{c.widescreen_enabled, c.widescreen_aspect, c.widescreen_requested,
                                    c.widescreen_cells, c.pacing_mode};
    };
    DisplaySettingsCurrent cur{1, 2, 1, 10, 1};
    DisplaySettingsRecord rec{640, 448, 0, 0, 0, 0, 0};
    // Storing fills the five settings but must leave 640 by 448 alone when no size is given.
    display_settings_exchange(rec, false, cur, nullptr); // no renderer: size untouched
    EXPECT_EQ(fields(rec), (std::vector<int32_t>{640, 448, 1, 2, 1, 10, 1}));
    const int32_t size[2] = {1280, 960};
    display_settings_exchange(rec, false, cur, size);
    EXPECT_EQ(fields(rec), (std::vector<int32_t>{1280, 960, 1, 2, 1, 10, 1}));
    EXPECT_EQ(current(cur), (std::vector<int32_t>{1, 2, 1, 10, 1})) << "storing leaves the settings";
    DisplaySettingsRecord stored{1, 1, 0, 3, 0, 6, 0};
    // A size is passed here too, yet loading must ignore both it and the record's own 1 by 1.
    display_settings_exchange(stored, true, cur, size);
    EXPECT_EQ(current(cur), (std::vector<int32_t>{0, 3, 0, 6, 0}));
    EXPECT_EQ(fields(stored), (std::vector<int32_t>{1, 1, 0, 3, 0, 6, 0})) << "loading leaves the record";
    // The two switches told apart: one on, one off.
    DisplaySettingsRecord other{1, 1, 1, 2, 0, 4, 1};
    // In the earlier calls enabled and requested were equal, so mixing them up would have passed;
    // here they are 1 and 0.
    display_settings_exchange(other, true, cur, size);
    EXPECT_EQ(current(cur), (std::vector<int32_t>{1, 2, 0, 4, 1}));
}

} // namespace
