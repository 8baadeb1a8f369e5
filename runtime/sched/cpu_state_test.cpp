/*
 * Tests the save-file block and the snapshot section of the CPU and scheduler state. The round
 * trips fill the globals, save, reset them and load, so that a value found afterwards must have
 * come through the saved bytes. The refusal test covers the size rules and the three flags at the
 * end of the section.
 */
#include "runtime/sched/cpu_state.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "runtime/cpu/bus_access.h"
#include "runtime/cpu/m68k.h"
#include "runtime/cpu/sched_state.h"

namespace {

struct CpuState : ::testing::Test {
    void SetUp() override
    {
        m68k_state_reset();
        sched = SchedulerState{};
    }
};

// Gives the fields different numbers, so that two of them swapped by the load would show up when
// the state is saved a second time and compared.
TEST_F(CpuState, SchedSectionRoundTripsEveryField)
{
    // Needs more than 32 bits, so a counter cut to 32 bits would be noticed.
    sched.video_frame_counter = 0x123456789ull;
    run_cycles = 1;
    fast_path_limit = 2;
    slice_clock = 3;
    master_cycle_base = 4;
    bus_access.tally = 5;
    sched.waited_this_frame = 6;
    return_request_main = 7;
    return_request_vblank = 8;
    // Selects the variable that the loader picks for a nonzero selector.
    return_request = &return_request_vblank;
    sched.in_vblank_service = 9;
    sched.game_armed = 10;
    sched.start_pc = 11;
    sched.yield_reason = 12;
    sched.budget_remainder = 13;
    sched.budget_divider = 14;
    sched.dma_stall_cycles = 15;
    sched.nested_interrupt = 16;
    // Negative, to show that the sign survives the trip.
    sched.slice_budget_left = -17;
    sched.vblank_wait_flag = 18;
    sched.interrupt_debt = 19;
    sched.debt_kind = 20;
    sched.last_budget_clock = 21;
    sched.in_slice = 22;
    sched.slice_length = 23;
    sched.vint_pending = 24;
    sched.hint_pending = 25;
    sched.deferred_level = 26;
    bus_access.spin_address = 27;
    bus_access.spin_count = 28;
    bus_access.mailbox_address = 29;
    bus_access.mailbox_count = 30;
    sched.floor_capsule = 31;
    bus_access.watchdog = 32;
    stack_drop_bytes = 33;
    std::vector<uint8_t> a(SCHED_SECTION_SIZE), b(SCHED_SECTION_SIZE);
    ASSERT_EQ(sched_snapshot_save(a.data(), a.size()), SCHED_SECTION_SIZE);
    sched = SchedulerState{};
    m68k_state_reset();
    ASSERT_TRUE(sched_snapshot_load(a.data(), a.size()));
    EXPECT_EQ(return_request, &return_request_vblank);
    EXPECT_EQ(sched.slice_budget_left, -17);
    ASSERT_EQ(sched_snapshot_save(b.data(), b.size()), SCHED_SECTION_SIZE);
    // Comparing two whole sections covers the fields that have no check of their own here.
    EXPECT_EQ(a, b);
    uint64_t frame;
    std::memcpy(&frame, a.data(), 8);
    EXPECT_EQ(frame, 0x123456789ull);
}

TEST_F(CpuState, SchedSectionRefusals)
{
    std::vector<uint8_t> buf(SCHED_SECTION_SIZE + 1);
    EXPECT_EQ(sched_snapshot_save(nullptr, 0), SCHED_SECTION_SIZE);
    EXPECT_EQ(sched_snapshot_save(buf.data(), SCHED_SECTION_SIZE - 1), 0u);
    // Leaves a valid section in the buffer; the flag cases below overwrite just bytes 172 to 183
    // of it, so those flags decide the outcome.
    ASSERT_EQ(sched_snapshot_save(buf.data(), buf.size()), SCHED_SECTION_SIZE);
    EXPECT_FALSE(sched_snapshot_load(buf.data(), SCHED_SECTION_SIZE + 1));
    EXPECT_FALSE(sched_snapshot_load(nullptr, SCHED_SECTION_SIZE));
    // The accepted rows have a and c of 0 or 1 and b between 0 and a. The refused ones break one
    // rule each: b above a, a above 1, b negative, c above 1.
    struct Flags {
        int32_t a, b, c;
        bool ok;
    } cases[] = {
        {0, 0, 0, true}, {1, 1, 1, true}, {1, 0, 0, true}, {0, 1, 0, false},
        {2, 0, 0, false}, {1, -1, 0, false}, {0, 0, 2, false},
    };
    for (const Flags& f : cases) {
        std::memcpy(buf.data() + 172, &f.a, 4);
        std::memcpy(buf.data() + 176, &f.b, 4);
        std::memcpy(buf.data() + 180, &f.c, 4);
        EXPECT_EQ(sched_snapshot_load(buf.data(), SCHED_SECTION_SIZE), f.ok) << f.a << "," << f.b << "," << f.c;
    }
}

// Follows the smaller file layout. The save must advance the file by exactly the block size,
// because other blocks of a save file come after this one.
TEST_F(CpuState, FileBlockRoundTrip)
{
    m68k_regs.d[0] = 0xCAFEBABE;
    m68k_regs.sr = 0x2700;
    sched.video_frame_counter = 99;
    run_cycles = 1234;
    fast_path_limit = 5678;
    sched.vint_pending = 7; // written as 1
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    glue_cpu_state_save_file(f);
    EXPECT_EQ(std::ftell(f), static_cast<long>(CPU_FILE_BLOCK_SIZE));
    // Clears the registers and the scheduler, so the values checked below must come from the file.
    m68k_state_reset();
    sched = SchedulerState{};
    std::rewind(f);
    glue_cpu_state_load_file(f);
    std::fclose(f);
    EXPECT_EQ(m68k_regs.d[0], 0xCAFEBABEu);
    EXPECT_EQ(m68k_regs.sr, 0x2700);
    EXPECT_EQ(sched.video_frame_counter, 99u);
    EXPECT_EQ(run_cycles, 1234u);
    EXPECT_EQ(fast_path_limit, 5678u);
    EXPECT_EQ(sched.vint_pending, 1u);
    EXPECT_EQ(sched.hint_pending, 0u);
}

} // namespace
