#include "runtime/cpu/m68k.h"

#include <gtest/gtest.h>

#include "runtime/cpu/bus_access.h"
#include "runtime/cpu/sched_state.h"
#include "runtime/machine/machine_state.h"

namespace {

struct M68kState : ::testing::Test {
    void SetUp() override
    {
        m68k_state_reset();
        machine_reset();
        sched = SchedulerState{};
    }
};

TEST_F(M68kState, PushAddressClampsTheStackTopFirst)
{
    struct Case {
        uint32_t a7, value, expect_a7;
    } cases[] = {
        {0xFFFFFF04, 0x12345678, 0xFFFFFEFC}, // taken as $FFFFFF00 first
        {0xFFFFFE80, 0x00ABCDEF, 0xFFFFFE7C},
        {0xFFFFFF00, 0xFF001234, 0xFFFFFEFC}, // value stored as 24 bits
    };
    for (const Case& c : cases) {
        m68k_regs.a[7] = c.a7;
        m68k_push_address(c.value);
        EXPECT_EQ(m68k_regs.a[7], c.expect_a7);
        EXPECT_EQ(m68k_peek32(c.expect_a7), c.value & 0xFFFFFF);
    }
}

TEST_F(M68kState, EaIndexValueChoosesRegisterAndSize)
{
    EXPECT_EQ(ea_index_value(0x0000, 0x0001FFFF, 0x55), 0xFFFFFFFFu); // Dn.W sign-extended
    EXPECT_EQ(ea_index_value(0x0800, 0x0001FFFF, 0x55), 0x0001FFFFu); // Dn.L
    EXPECT_EQ(ea_index_value(0x8000, 0x1, 0x00018000), 0xFFFF8000u);  // An.W
    EXPECT_EQ(ea_index_value(0x8800, 0x1, 0x00018000), 0x00018000u);  // An.L
}

TEST_F(M68kState, SliceBudgetFitsFollowsItsRulesInOrder)
{
    // Below the fast-path limit: fits while the run stays below it.
    run_cycles = 1000;
    EXPECT_EQ(slice_budget_fits(100, 5), 1);
    EXPECT_EQ(slice_budget_fits(FAST_PATH_LIMIT_INITIAL, 5), 1); // past the fast path, but outside a slice
    // The instruction watchdog's window.
    native_insn_count = slice_insn_start + INSN_WATCHDOG_LIMIT - 3;
    run_cycles = FAST_PATH_LIMIT_INITIAL;
    EXPECT_EQ(slice_budget_fits(10, 3), 0);
    EXPECT_EQ(slice_budget_fits(10, 2), 1);
    native_insn_count = slice_insn_start = 0;
    // Overflow of the counters.
    slice_clock = 0xFFFFFFF0u;
    EXPECT_EQ(slice_budget_fits(0x0F, 1), 0);
    slice_clock = 0;
    // In a slice below the cap.
    sched.in_slice = 1;
    run_cycles = SLICE_CYCLE_CAP - 100;
    EXPECT_EQ(slice_budget_fits(99, 1), 1);
    EXPECT_EQ(slice_budget_fits(100, 1), 0);
    sched.in_vblank_service = 1;
    EXPECT_EQ(slice_budget_fits(100, 1), 1);
    sched.in_vblank_service = 0;
    // Past the cap: the slice budget decides.
    run_cycles = SLICE_CYCLE_CAP;
    sched.slice_budget_left = 100;
    sched.last_budget_clock = 40;
    slice_clock = 60; // 20 spent since the check
    EXPECT_EQ(slice_budget_fits(79, 1), 1);
    EXPECT_EQ(slice_budget_fits(80, 1), 0);
    sched.budget_divider = 2;
    EXPECT_EQ(slice_budget_fits(1, 1), 0);
    sched.budget_divider = 1;
    slice_clock = 30; // clock went back
    EXPECT_EQ(slice_budget_fits(1, 1), 0);
    EXPECT_EQ(cycle_budget_allows_2(1), 0);
}

TEST_F(M68kState, ChargeCountsCyclesAndInstructions)
{
    m68k_charge(4);
    m68k_charge(16);
    m68k_charge_block(30, 5);
    EXPECT_EQ(run_cycles, 50u);
    EXPECT_EQ(slice_clock, 50u);
    EXPECT_EQ(native_insn_count, 7u);
    EXPECT_EQ(native_register_spans, 1u);
}

TEST(M68kStateDeath, ZeroDivideTrapNamesVectorFiveAndAborts)
{
    m68k_regs.pc = 0x00F53A;
    EXPECT_DEATH(m68k_zero_divide_trap(), "\\[ILLEGAL\\] m68k trap vec=5 pc=00F53A opcode=0000");
}

} // namespace
