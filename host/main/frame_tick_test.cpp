/*
 * Drives whole guest frames on a bench machine that runs a small counting loop, then checks what
 * each tick leaves in the bus state, the counters, the audio blocks and the log file. The tick
 * keeps its state in globals, so the fixture resets them both before and after a test. The logical
 * picture size is checked at the end without a machine.
 */
#include "host/main/frame_tick.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "host/main/logical_size.h"
#include "persist/snapshot/sections.h"
#include "runtime/cpu/m68k.h"
#include "runtime/cpu/sched_state.h"
#include "runtime/interp/interp.h"
#include "runtime/machine/machine_state.h"
#include "runtime/sound/mixer.h"
#include "runtime/testing/machine_bench.h"

namespace {

class FrameTick : public ::testing::Test {
protected:
    void SetUp() override
    {
        bench_reset();
        interp_bind_dispatch_hooks();
        audio_chips_init();
        frame_tick_reset_for_test();
        tick_persistence = {nullptr, nullptr};
        // A game that counts in work RAM forever: every slice ends on its budget.
        const uint8_t loop[] = {0x52, 0xB9, 0x00, 0xFF, 0x00, 0x00, 0x60, 0xF8};
        std::memcpy(rom_image + 0x400, loop, sizeof loop);
        // Started last, once the loop is in the ROM at the address given here.
        bench_start(0x400);
    }
    void TearDown() override
    {
        // Removes the hooks a test installed, so they cannot run in the next test's ticks.
        tick_persistence = {nullptr, nullptr};
        frame_tick_reset_for_test();
    }
};

TEST_F(FrameTick, InputReachesThePadsAndIsRepeated)
{
    TickInputFrame in{};
    in.pad[0] = 0x0081;
    in.pad[1] = 0x0F10;
    in.pad[2] = 0x1234; // players 3-6 do not reach the bus
    // Any nonzero value must reach the bus as 1, hence 5 here.
    in.six_button[0] = 5;
    machine.bus.port_data[0] = 0x40;
    machine.bus.th_count[0] = 7;
    ASSERT_TRUE(run_guest_frame(&in, nullptr, nullptr));
    EXPECT_EQ(machine.bus.pad_word[0], 0x0081);
    EXPECT_EQ(machine.bus.pad_word[1], 0x0F10);
    EXPECT_EQ(machine.bus.six_button[0], 1);
    EXPECT_EQ(machine.bus.six_button[1], 0);
    EXPECT_EQ(machine.bus.th_latch[0], 0x40);
    // The whole record is compared, so the pads that stay off the bus must still be recorded.
    EXPECT_EQ(std::memcmp(tick_input_record.last_frame, &in, sizeof in), 0);

    // Cleared by hand, so the value seen after the next tick must have been written by that tick.
    machine.bus.pad_word[0] = 0;
    ASSERT_TRUE(run_guest_frame(nullptr, nullptr, nullptr));
    EXPECT_EQ(machine.bus.pad_word[0], 0x0081) << "a tick without input repeats the last one";
    EXPECT_EQ(guest_frame_counter, 2u);
}

TEST_F(FrameTick, FrameEndDutiesAndCounters)
{
    // Taken as a baseline, because frame_tick_reset_for_test does not clear this counter.
    const uint32_t ticks = tick_input_record.tick_counter;
    ASSERT_TRUE(run_guest_frame(nullptr, nullptr, nullptr));
    // The loop counts in the long at 0xFF0000, so its low word is at 0xFF0002. The later
    // comparison needs two frames' counts to stay below 65536, where this word wraps.
    const uint32_t counted = bench_ram_word(0xFF0002);
    EXPECT_GT(counted, 5000u) << "the game ran a frame's worth of its loop";
    sched.waited_this_frame = 1;
    ASSERT_TRUE(run_guest_frame(nullptr, nullptr, nullptr));
    EXPECT_GT(bench_ram_word(0xFF0002), counted);
    EXPECT_EQ(tick_input_record.tick_counter, ticks + 2);
    EXPECT_EQ(slice_clock, 0u);
    EXPECT_EQ(sched.waited_this_frame, 0u);
}

TEST_F(FrameTick, AudioBlockCountsAndScratchFallback)
{
    static int16_t fm[AUDIO_BLOCK_FM_ENTRIES * 2];
    static int16_t psg[AUDIO_BLOCK_PSG_ENTRIES];
    // The odd starting values show that the mix overwrites both counts.
    uint32_t fm_count = 99, psg_count = 99;
    AudioBlock block{fm, AUDIO_BLOCK_FM_ENTRIES, &fm_count, psg, AUDIO_BLOCK_PSG_ENTRIES, &psg_count};
    ASSERT_TRUE(run_guest_frame(nullptr, &block, nullptr));
    // The division gives about 746, so 700 leaves some room below the expected count.
    EXPECT_GT(psg_count, 700u) << "about 895,780 / 15 / 16 / 5 PSG samples a frame";
    EXPECT_GT(fm_count, 0u);
    EXPECT_EQ(psg_count, tick_current_psg_count());

    // Without a PSG buffer the block is replaced by the scratch block: no counts are stored.
    uint32_t a = 77, b = 77;
    AudioBlock half{fm, AUDIO_BLOCK_FM_ENTRIES, &a, nullptr, 0, &b};
    ASSERT_TRUE(run_guest_frame(nullptr, &half, nullptr));
    EXPECT_EQ(a, 77u);
    EXPECT_EQ(b, 77u);
    EXPECT_NE(tick_current_audio_block(), &half);
    EXPECT_GT(tick_current_psg_count(), 0u) << "still mixed into the scratch buffers";
}

// Kept in a global because the hooks are plain function pointers, and a lambda that converts to
// one cannot capture a local.
struct HookLog {
    int begins = 0;
    int ends = 0;
    bool stop = false;
};
HookLog hook_log;

TEST_F(FrameTick, HooksAndStops)
{
    hook_log = {};
    TickContext ctx{[](void*) { hook_log.begins++; }, nullptr, nullptr,
                    [](void*) {
                        hook_log.ends++;
                        return !hook_log.stop;
                    },
                    nullptr, nullptr};
    ASSERT_TRUE(run_guest_frame(nullptr, nullptr, &ctx));
    // The second tick still calls both hooks, but its false result returns before the counter
    // moves, so the counts end at 2, 2 and 1.
    hook_log.stop = true;
    EXPECT_FALSE(run_guest_frame(nullptr, nullptr, &ctx));
    EXPECT_EQ(hook_log.begins, 2);
    EXPECT_EQ(hook_log.ends, 2);
    EXPECT_EQ(guest_frame_counter, 1u) << "a stopped tick does not count";

    // The replay's refusal ends the tick before the machine runs.
    tick_persistence.frame_inputs = [](TickInputFrame&) { return false; };
    hook_log = {};
    // The input hook is asked before tick_begin, so a refusal leaves begins at 0.
    EXPECT_FALSE(run_guest_frame(nullptr, nullptr, &ctx));
    EXPECT_EQ(hook_log.begins, 0);
    // A playback replaces the input.
    tick_persistence.frame_inputs = [](TickInputFrame& f) {
        f.pad[0] = 0x0040;
        return true;
    };
    TickInputFrame in{};
    in.pad[0] = 0x0001;
    ASSERT_TRUE(run_guest_frame(&in, nullptr, nullptr));
    EXPECT_EQ(machine.bus.pad_word[0], 0x0040);
    // The replaced value is also the one remembered, not the 0x0001 passed in.
    EXPECT_EQ(tick_last_input().pad[0], 0x0040);
}

TEST_F(FrameTick, FrameLogStopsAfterFrame9999)
{
    const std::string path = ::testing::TempDir() + "framelog_" + std::to_string(getpid()) + ".txt";
    // Must be set before the first tick, since the path is looked up once and then kept until the
    // reset.
    setenv("GENESIS_FRAME_LOG", path.c_str(), 1);
    work_ram[0] = 0x12;
    work_ram[1] = 0x34;
    // The high byte of the word logged as cnt; with the next byte zero it prints as AB00.
    work_ram[0xF628] = 0xAB;
    // The three ticks run as 9998, 9999 and 10000, and the last is past the log's limit.
    guest_frame_counter = 9998;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(run_guest_frame(nullptr, nullptr, nullptr));
    unsetenv("GENESIS_FRAME_LOG");
    // Closes the log before it is read back, and lets a later test look up the variable again.
    frame_tick_reset_for_test();
    std::ifstream f(path);
    std::string first, second, third;
    std::getline(f, first);
    std::getline(f, second);
    EXPECT_FALSE(std::getline(f, third)) << "frames 9998 and 9999 only";
    std::remove(path.c_str());
    // The loop adds to the long that starts with 12 34, but one frame's count stays in the low
    // word, so both bytes survive into the line.
    EXPECT_EQ(first.substr(0, 39), "F9998 mode=12 vbl=12 cnt=AB00 scrl=0000");
    EXPECT_NE(first.find("obj0=12/34"), std::string::npos) << first;
    EXPECT_EQ(second.substr(0, 5), "F9999");
}

TEST(LogicalSize, WidthHeightAndInterlace)
{
    EXPECT_EQ(logical_size_for(256, 224, false, 0).width, 320);
    // 448 lines count as 224 unless the interlace flag is set, as the next check shows.
    EXPECT_EQ(logical_size_for(320, 448, false, 0).height, 224);
    EXPECT_EQ(logical_size_for(320, 448, true, 0).height, 448);
    EXPECT_EQ(logical_size_for(320, 240, false, 0).height, 240);
    // The last argument widens both sides: 320 + 2 * 16 = 352.
    EXPECT_EQ(logical_size_for(320, 224, false, 16).width, 352);
}

} // namespace
