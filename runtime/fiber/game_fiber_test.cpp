// Small routines written to the translated-routine contract, run on the real game fiber.
#include "runtime/fiber/game_fiber.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/fiber_stack.h"
#include "runtime/cpu/bus_access.h"
#include "runtime/dispatch/call_kit.h"
#include "runtime/fiber/fiber.h"
#include "runtime/fiber/watchdog_hook.h"
#include "runtime/machine/machine_state.h"
#include "runtime/testing/machine_bench.h"

namespace {

constexpr uint32_t ROUTINE = 0x001000;
constexpr uint32_t OTHER_ROUTINE = 0x002000;
constexpr uint32_t VINT = 0x00518C;

uint64_t loops = 0;
int idle_passes = 0;
uint32_t entry_run_cycles = ~0u;

// Charges MOVEQ-sized steps forever; the slice budget takes the fiber away.
void spin_routine()
{
    entry_run_cycles = run_cycles;
    for (;;) {
        m68k_charge(4);
        ++loops;
    }
}

// Sets a recognisable machine state, then spins.
void state_routine()
{
    for (int i = 0; i < 8; ++i) {
        m68k_regs.d[i] = 0x11110000u + static_cast<uint32_t>(i);
        m68k_regs.a[i] = 0x22220000u + static_cast<uint32_t>(i);
    }
    m68k_regs.a[7] = 0xFFFFFE80;
    m68k_regs.sr = 0x2315;
    stack_drop_bytes = 8;
    for (uint32_t i = 0; i < 256; ++i)
        work_ram[0xFE00 + i] = static_cast<uint8_t>(i ^ 0x5A);
    for (;;)
        m68k_charge(4);
}

struct HandlerSeen {
    uint32_t a7 = 0;
    uint32_t in_service = 0;
    bool vblank_counter_current = false;
    uint8_t vdp_flag = 0;
    uint32_t drop = 0;
    int calls = 0;
} seen;

uint32_t handler_cycles = 0; // charged before the closing RTR

// A V-blank routine: scrambles registers and the stack area, writes RAM outside it, ends in RTR.
void vint_standin()
{
    seen.calls += 1;
    seen.a7 = m68k_regs.a[7];
    seen.in_service = sched.in_vblank_service;
    seen.vblank_counter_current = return_request == &return_request_vblank;
    seen.vdp_flag = machine.vdp.vblank;
    seen.drop = stack_drop_bytes;
    for (int i = 0; i < 8; ++i)
        m68k_regs.d[i] = m68k_regs.a[i < 7 ? i : 0] = 0xDEAD0000u;
    m68k_regs.sr = 0x2700;
    for (uint32_t i = 0; i < 256; ++i)
        work_ram[0xFE00 + i] = 0xEE;
    work_ram[0x1000] = 0x42;
    for (uint32_t c = 0; c < handler_cycles; c += 4)
        m68k_charge(4);
    m68k_regs.a[7] = 0xFFFFFF00 - 6;
    KORV_RTR();
}

int hint_calls = 0;
void hint_standin()
{
    hint_calls += 1;
    m68k_regs.d[0] = 0;
    m68k_charge(100);
    *return_request = 1;
}

// SR mask 7 for a while, then MOVE #$2300,SR.
void mask_routine()
{
    m68k_regs.sr = 0x2700;
    for (int i = 0; i < 200; ++i)
        m68k_charge(4);
    m68k_regs.sr = 0x2300;
    glue_yield_if_irq_pending();
    m68k_charge(16);
    for (;;)
        m68k_charge(4);
}

void restart_from_game_routine() { glue_restart_game_fiber(OTHER_ROUTINE); }

void returning_routine() { m68k_charge(4); }

class GameFiber : public ::testing::Test {
protected:
    void SetUp() override
    {
        bench_reset();
        loops = 0;
        idle_passes = 0;
        entry_run_cycles = ~0u;
        seen = HandlerSeen{};
        handler_cycles = 0;
        hint_calls = 0;
        dispatch_install(ROUTINE, spin_routine);
        dispatch_install(OTHER_ROUTINE, spin_routine);
        dispatch_install(VINT, vint_standin);
        dispatch_install(0xFFFF06, hint_standin);
    }
};

TEST_F(GameFiber, InitCreatesArmedGameFiberWithCommittedStack)
{
    ASSERT_NE(sched.scheduler_fiber, nullptr);
    ASSERT_NE(sched.game_fiber, nullptr);
    EXPECT_EQ(sched.scheduler_fiber->is_thread, 1u);
    EXPECT_EQ(static_cast<char*>(sched.game_fiber->stack_end) - static_cast<char*>(sched.game_fiber->stack_begin),
              static_cast<ptrdiff_t>(GAME_FIBER_STACK));
    EXPECT_EQ(fiber_current(), sched.scheduler_fiber);
}

TEST_F(GameFiber, SliceEndsWhenItsBudgetIsSpent)
{
    bench_start(ROUTINE);
    run_cycles = SLICE_CYCLE_CAP; // past the first frame: every charge checks the budget
    ASSERT_TRUE(glue_run_game_slice());
    EXPECT_EQ(sched.yield_reason, static_cast<uint32_t>(YIELD_CYCLE_BUDGET));
    EXPECT_EQ(slice_clock, 488u);
    EXPECT_EQ(loops, 121u); // the 122nd charge spends the budget and yields before ++loops
    EXPECT_EQ(sched.budget_yields, 1u);
    EXPECT_EQ(sched.in_slice, 0u);
    EXPECT_EQ(slice_insn_start, native_insn_count);

    // The next slice continues where the routine stopped.
    ASSERT_TRUE(glue_run_game_slice());
    EXPECT_EQ(slice_clock, 976u);
    EXPECT_EQ(loops, 243u);
}

TEST_F(GameFiber, FirstFrameChargesDoNotCheckTheBudget)
{
    // Below 255,712 cycles the charge step never calls the budget check, so the first slice
    // runs until run_cycles reaches the cap.
    bench_start(ROUTINE);
    ASSERT_TRUE(glue_run_game_slice());
    EXPECT_EQ(run_cycles, SLICE_CYCLE_CAP);
    EXPECT_EQ(entry_run_cycles, 0u);
}

TEST_F(GameFiber, VblankDeliveryRestoresRegistersAndStackArea)
{
    dispatch_install(ROUTINE, state_routine);
    bench_start(ROUTINE);
    run_cycles = SLICE_CYCLE_CAP;
    machine.vdp.vblank = 0;
    handler_cycles = 980;
    ASSERT_TRUE(glue_run_game_slice());
    M68kRegisterFile before = m68k_regs;
    uint8_t stack_before[256];
    std::memcpy(stack_before, work_ram + 0xFE00, 256);

    glue_raise_interrupt(6);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.a7, GAME_STACK_TOP);
    EXPECT_EQ(seen.in_service, 1u);
    EXPECT_TRUE(seen.vblank_counter_current);
    EXPECT_EQ(seen.vdp_flag, 1);
    EXPECT_EQ(seen.drop, 0u);

    EXPECT_EQ(std::memcmp(&before, &m68k_regs, sizeof before), 0);
    EXPECT_EQ(std::memcmp(stack_before, work_ram + 0xFE00, 256), 0);
    EXPECT_EQ(work_ram[0x1000], 0x42); // outside the stack area the handler's writes stay
    EXPECT_EQ(stack_drop_bytes, 8u);
    EXPECT_EQ(machine.vdp.vblank, 0);
    EXPECT_EQ(sched.in_vblank_service, 0u);
    EXPECT_EQ(return_request, &return_request_main);
    EXPECT_EQ(return_request_main, 0u);
    EXPECT_EQ(sched.vint_pending, 0u);
    EXPECT_EQ(sched.interrupt_debt, 1000u); // 980 + the RTR's 20
    EXPECT_EQ(sched.debt_kind, 6u);
}

TEST_F(GameFiber, InterruptDebtIsPaidByLaterSlices)
{
    bench_start(ROUTINE);
    run_cycles = SLICE_CYCLE_CAP;
    handler_cycles = 980;
    m68k_regs.sr = 0x2300;
    glue_raise_interrupt(6);
    ASSERT_EQ(sched.interrupt_debt, 1000u);

    EXPECT_FALSE(glue_run_game_slice()); // 488 paid
    EXPECT_EQ(sched.interrupt_debt, 512u);
    EXPECT_FALSE(glue_run_game_slice()); // 976 paid
    EXPECT_EQ(sched.interrupt_debt, 24u);
    EXPECT_EQ(sched.debt_kind, 6u);
    uint32_t clock = slice_clock;
    EXPECT_TRUE(glue_run_game_slice());
    EXPECT_EQ(sched.slice_length, 464u);
    EXPECT_EQ(sched.interrupt_debt, 0u);
    EXPECT_EQ(sched.debt_kind, 0u);
    EXPECT_EQ(slice_clock - clock, 464u);
}

TEST_F(GameFiber, DebtOfExactlyOneLineClearsItsKind)
{
    sched.interrupt_debt = 488;
    sched.debt_kind = 4;
    bench_start(ROUTINE);
    sched.interrupt_debt = 488;
    sched.debt_kind = 4;
    EXPECT_FALSE(glue_run_game_slice());
    EXPECT_EQ(sched.interrupt_debt, 0u);
    EXPECT_EQ(sched.debt_kind, 0u);
}

TEST_F(GameFiber, PendingVblankUnderMaskSevenWaitsForTheMaskToDrop)
{
    struct Case {
        bool budget_path; // yield found by the budget check instead of the SR write
    } cases[] = {{false}, {true}};
    for (const Case& c : cases) {
        SetUp();
        handler_cycles = 100;
        dispatch_install(ROUTINE, mask_routine);
        bench_start(ROUTINE);
        run_cycles = SLICE_CYCLE_CAP;
        // First slice: 122 charges of 4 under mask 7.
        ASSERT_TRUE(glue_run_game_slice());
        EXPECT_EQ(sched.yield_reason, static_cast<uint32_t>(YIELD_CYCLE_BUDGET));
        EXPECT_EQ(m68k_regs.sr & 0x0700, 0x0700);
        glue_raise_interrupt(6);
        EXPECT_EQ(sched.vint_pending, 1u);
        EXPECT_EQ(seen.calls, 0);
        if (c.budget_path) {
            // Without the SR-write check, the next budget check finds the pending V-blank.
            sched.vint_pending = 0;
            ASSERT_TRUE(glue_run_game_slice()); // lowers the mask, runs on
            EXPECT_EQ(sched.yield_reason, static_cast<uint32_t>(YIELD_CYCLE_BUDGET));
            sched.vint_pending = 1;
            uint32_t clock = slice_clock;
            ASSERT_TRUE(glue_run_game_slice());
            EXPECT_EQ(sched.yield_reason, static_cast<uint32_t>(YIELD_IRQ_POLL));
            EXPECT_EQ(slice_clock - clock, 4u);
        } else {
            ASSERT_TRUE(glue_run_game_slice());
            EXPECT_EQ(sched.yield_reason, static_cast<uint32_t>(YIELD_IRQ_POLL));
            EXPECT_EQ(m68k_regs.sr & 0x0700, 0x0300);
        }
        // The scheduler's delivery step after the slice.
        if (sched.vint_pending && sched.game_armed && ((m68k_regs.sr >> 8) & 7) < 6) {
            sched.vint_pending = 0;
            glue_deliver_vint();
        }
        EXPECT_EQ(seen.calls, 1);
        EXPECT_EQ(sched.vint_pending, 0u);
    }
}

TEST_F(GameFiber, HblankWaitsUnderMaskFourAndRunsUnderThree)
{
    bench_start(ROUTINE);
    m68k_regs.sr = 0x2400;
    glue_raise_interrupt(4);
    EXPECT_EQ(sched.hint_pending, 1u);
    EXPECT_EQ(hint_calls, 0);

    m68k_regs.sr = 0x2300;
    m68k_regs.d[0] = 77;
    machine.vdp.vblank = 0;
    glue_raise_interrupt(4);
    EXPECT_EQ(sched.hint_pending, 0u);
    EXPECT_EQ(hint_calls, 1);
    EXPECT_EQ(m68k_regs.d[0], 77u);
    EXPECT_EQ(sched.interrupt_debt, 100u);
    EXPECT_EQ(sched.debt_kind, 4u);
    EXPECT_EQ(machine.vdp.vblank, 0);

    // A V-blank kind is not lowered by a later H-blank.
    sched.debt_kind = 6;
    glue_raise_interrupt(4);
    EXPECT_EQ(sched.debt_kind, 6u);
}

TEST_F(GameFiber, InterruptsAreIgnoredWhileNotArmed)
{
    bench_start(ROUTINE);
    sched.game_armed = 0;
    m68k_regs.sr = 0x2700;
    glue_raise_interrupt(6);
    glue_raise_interrupt(4);
    EXPECT_EQ(sched.vint_pending, 0u);
    EXPECT_EQ(sched.hint_pending, 0u);
}

TEST_F(GameFiber, RestartClearsCountersAndStartsAtTheNewAddress)
{
    bench_start(ROUTINE);
    run_cycles = SLICE_CYCLE_CAP;
    ASSERT_TRUE(glue_run_game_slice());
    run_cycles = 12345;
    slice_clock = 999;
    return_request_main = 2;
    return_request_vblank = 3;
    return_request = &return_request_vblank;
    stack_drop_bytes = 8;
    sched.interrupt_debt = 50;
    sched.debt_kind = 6;
    sched.slice_budget_left = 17;
    sched.budget_divider = 3;
    sched.budget_remainder = 2;
    sched.dma_stall_cycles = 9;
    sched.yield_reason = 2;
    sched.waited_this_frame = 1;
    sched.nested_interrupt = 1; // a deferred delivery that the restart cuts short
    sched.deferred_level = 6;
    bus_access.watchdog = 55;
    sched.vint_pending = 1;
    sched.video_frame_counter = 40;
    m68k_regs.d[3] = 0xABCD;
    DispatchFrame stale{};
    dispatch_frame_top = &stale;

    testing::internal::CaptureStderr();
    ASSERT_EQ(glue_restart_game_fiber(0x12002000), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[fiber] restarted game fiber at $002000\n");
    EXPECT_EQ(run_cycles, 0u);
    EXPECT_EQ(slice_clock, 0u);
    EXPECT_EQ(return_request_main, 0u);
    EXPECT_EQ(return_request_vblank, 0u);
    EXPECT_EQ(return_request, &return_request_main);
    EXPECT_EQ(stack_drop_bytes, 0u);
    EXPECT_EQ(sched.interrupt_debt, 0u);
    EXPECT_EQ(sched.debt_kind, 0u);
    EXPECT_EQ(sched.slice_budget_left, 0);
    EXPECT_EQ(sched.budget_divider, 1u);
    EXPECT_EQ(sched.budget_remainder, 0u);
    EXPECT_EQ(sched.dma_stall_cycles, 0u);
    EXPECT_EQ(sched.yield_reason, 0u);
    EXPECT_EQ(sched.waited_this_frame, 0u);
    EXPECT_EQ(sched.nested_interrupt, 0u) << "interrupts would otherwise only ever be held pending";
    EXPECT_EQ(sched.deferred_level, 0u);
    EXPECT_EQ(bus_access.watchdog, 0u);
    EXPECT_EQ(sched.stack_base, nullptr);
    EXPECT_EQ(dispatch_frame_top, nullptr);
    EXPECT_EQ(sched.game_armed, 1u);
    EXPECT_EQ(sched.start_pc, 0x002000u);
    // Left alone: registers, pending interrupts, the frame counter.
    EXPECT_EQ(m68k_regs.d[3], 0xABCDu);
    EXPECT_EQ(sched.vint_pending, 1u);
    EXPECT_EQ(sched.video_frame_counter, 40u);

    sched.vint_pending = 0;
    loops = 0;
    ASSERT_TRUE(glue_run_game_slice());
    EXPECT_EQ(entry_run_cycles, 0u); // the new incarnation began at $002000 with run_cycles 0
    EXPECT_EQ(m68k_regs.a[7], GAME_STACK_TOP);
    EXPECT_NE(sched.stack_base, nullptr);
}

TEST_F(GameFiber, RestartWithoutSchedulerFiberDoesNothing)
{
    Fiber* scheduler = sched.scheduler_fiber;
    sched.scheduler_fiber = nullptr;
    EXPECT_EQ(glue_restart_game_fiber(ROUTINE), 0);
    sched.scheduler_fiber = scheduler;
}

// A park is a failure: reported once, as a crash, with the reason and the last misses, in the
// user folder's last_error.log; the fiber then only gives its slices back.
// A fresh user folder for the crash log of a park.
std::string park_folder()
{
    static std::string folder;
    folder = (std::filesystem::path(::testing::TempDir()) / ("park_" + std::to_string(getpid()))).string() + "/";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    glue_entries.user_folder = [] { return folder.c_str(); };
    return folder;
}

TEST_F(GameFiber, BodyParksWhenItsRoutineReturns)
{
    const std::string folder = park_folder();
    dispatch_install(ROUTINE, returning_routine);
    bench_start(ROUTINE);
    EXPECT_FALSE(glue_game_parked());
    testing::internal::CaptureStderr();
    ASSERT_TRUE(glue_run_game_slice());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("[GAME] KVS resume/dispatch returned unexpectedly!\n", 0), 0u) << err;
    const std::string reason = "reason: game stopped (fiber parked): KVS resume/dispatch returned unexpectedly; "
                               "last dispatch misses: none\n";
    EXPECT_NE(err.find(reason), std::string::npos) << err;
    EXPECT_NE(err.find("  Stack walk (A7=$"), std::string::npos) << err;
    EXPECT_EQ(sched.yield_reason, static_cast<uint32_t>(YIELD_PARKED));
    EXPECT_TRUE(glue_game_parked());
    testing::internal::CaptureStderr();
    ASSERT_TRUE(glue_run_game_slice());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "reported once";
    EXPECT_EQ(sched.yield_reason, static_cast<uint32_t>(YIELD_PARKED));
    std::ifstream log(folder + "last_error.log");
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("========== crash @ "), std::string::npos);
    EXPECT_NE(text.find(reason), std::string::npos) << text;
    glue_entries_defaults();
    std::filesystem::remove_all(folder);
    bench_start(ROUTINE);
    EXPECT_FALSE(glue_game_parked()) << "a restart is a new run";
}

TEST_F(GameFiber, FirstStartLoadsStackFromTheResetVectorAndRunsTheGameEntry)
{
    static uint32_t a7_seen, sr_seen;
    const std::string folder = park_folder();
    rom_image[0] = 0x00; rom_image[1] = 0xFF; rom_image[2] = 0xFE; rom_image[3] = 0x00;
    glue_entries.game_entry = [] {
        a7_seen = m68k_regs.a[7];
        sr_seen = m68k_regs.sr;
    };
    bench_start(0);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(glue_run_game_slice());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("[GAME] KVS entry point returned unexpectedly!\n", 0), 0u) << err;
    EXPECT_NE(err.find("reason: game stopped (fiber parked): KVS entry point returned unexpectedly"),
              std::string::npos) << err;
    glue_entries_defaults();
    std::filesystem::remove_all(folder);
    EXPECT_EQ(a7_seen, 0x00FFFE00u);
    EXPECT_EQ(sr_seen, 0x2700u);
}

// wait_vblank's shape: poll a RAM flag until the V-blank routine clears it.
void idle_wait_routine()
{
    m68k_regs.sr = 0x2300;
    m68k_write8(0xFF0200, 1);
    while (m68k_read8(0xFF0200) != 0) {
        m68k_charge(10);
        ++idle_passes;
        korv_idle_poll_yield();
    }
    for (;;)
        glue_yield_to_scheduler(YIELD_PARKED);
}

TEST_F(GameFiber, IdleVblankWaitGivesTheSliceBackUntilTheHandlerClearsTheFlag)
{
    dispatch_install(ROUTINE, idle_wait_routine);
    dispatch_install(VINT, [] {
        m68k_write8(0xFF0200, 0);
        *return_request = 1;
    });
    bench_start(ROUTINE);
    bus_access.watchdog = 5;
    ASSERT_TRUE(glue_run_game_slice());
    EXPECT_EQ(sched.yield_reason, static_cast<uint32_t>(YIELD_IRQ_POLL));
    EXPECT_EQ(bus_access.watchdog, 0u);
    ASSERT_TRUE(glue_run_game_slice());
    EXPECT_EQ(idle_passes, 2);
    glue_raise_interrupt(6);
    ASSERT_TRUE(glue_run_game_slice());
    EXPECT_EQ(sched.yield_reason, static_cast<uint32_t>(YIELD_PARKED));
    EXPECT_EQ(idle_passes, 2);
}

// Charges `poll_charges` MOVEQ-sized steps, each after a work RAM read, then polls the Z80
// mailbox, which gives the slice up before the access moves the budget on.
int poll_charges = 0;
int hook_ticks = 0;
void count_tick() { hook_ticks += 1; }
void charge_then_poll_routine()
{
    for (int i = 0; i < poll_charges; ++i) {
        (void)m68k_read16(0xFF0000 + 2 * static_cast<uint32_t>(i));
        m68k_charge(4);
    }
    (void)m68k_read8(0xA01FFD);
    for (;;)
        m68k_charge(4);
}

TEST_F(GameFiber, AYieldAfterChargesLeavesTheBudgetAsACheckAtEachChargeWould)
{
    // Past the cap every charge checks the budget: it leaves the clock it saw and the budget
    // left of the 488-cycle slice. With a watchdog hook set each charge runs its tick in full.
    struct Case {
        int charges;
        bool hook;
    };
    for (const Case c : {Case{0, false}, Case{1, false}, Case{7, false}, Case{121, false}, Case{0, true},
                         Case{1, true}, Case{121, true}}) {
        SCOPED_TRACE(::testing::Message() << c.charges << " charges, hook " << c.hook);
        bench_reset();
        dispatch_install(ROUTINE, charge_then_poll_routine);
        poll_charges = c.charges;
        hook_ticks = 0;
        glue_watchdog_hook = c.hook ? count_tick : nullptr;
        bench_start(ROUTINE);
        run_cycles = SLICE_CYCLE_CAP;
        const uint32_t start = slice_clock;
        sched.dma_stall_cycles = 9; // a stale stall: the slice start clears it
        ASSERT_TRUE(glue_run_game_slice());
        glue_watchdog_hook = nullptr;
        EXPECT_EQ(sched.yield_reason, static_cast<uint32_t>(YIELD_Z80_POLL));
        const uint32_t spent = 4u * static_cast<uint32_t>(c.charges);
        EXPECT_EQ(slice_clock, start + spent);
        EXPECT_EQ(sched.last_budget_clock, start + spent);
        EXPECT_EQ(sched.slice_budget_left, static_cast<int32_t>(488 - spent));
        EXPECT_EQ(sched.dma_stall_cycles, 0u);
        EXPECT_EQ(hook_ticks, c.hook ? c.charges : 0);
    }
}

using GameFiberDeath = GameFiber;

TEST_F(GameFiberDeath, RestartOffTheSchedulerAborts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            SetUp();
            dispatch_install(ROUTINE, restart_from_game_routine);
            bench_start(ROUTINE);
            glue_run_game_slice();
        },
        "glue: glue_restart_game_fiber called off the scheduler fiber");
}

void many_instructions()
{
    for (;;)
        m68k_charge(4);
}

TEST_F(GameFiberDeath, InstructionWatchdogEndsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Interrupt handlers never yield, so only the instruction watchdog can stop a runaway one.
    EXPECT_EXIT(
        {
            SetUp();
            dispatch_install(VINT, many_instructions);
            bench_start(ROUTINE);
            m68k_regs.sr = 0x2300;
            glue_raise_interrupt(6);
        },
        ::testing::ExitedWithCode(2),
        "\\[OWN-DIAG\\] cpuPC=\\$000000 z80pc=\\$0000 z80_run=0 busreq=0 reset_off=0 bank=\\$000 nz_z80ram=0 "
        "ram_F00D=\\$00 ram_F00A=\\$0000\n\\[OWN-DIAG\\] z80_ram\\[0..0x1F\\]:( 00){32}  \\| around "
        "z80pc\\[\\$0000-8..\\+8\\]:( 00){9}\n(.|\n)*instruction watchdog: 20000000 native insns without yielding");
}

void deep_recursion(int depth)
{
    // The asm makes the whole frame escape, so no compiler shrinks it to the two bytes used.
    char frame[64 * 1024];
    frame[0] = static_cast<char>(depth);
    asm volatile("" : : "r"(frame) : "memory");
    glue_check_fiber_stack("deep-test");
    if (depth < 1000)
        deep_recursion(depth + 1);
    asm volatile("" : : "r"(frame) : "memory"); // keeps the frame alive past the call
}

void deep_routine() { deep_recursion(0); }

TEST_F(GameFiberDeath, StackRunawayEndsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            SetUp();
            dispatch_install(ROUTINE, deep_routine);
            bench_start(ROUTINE);
            glue_run_game_slice();
        },
        ::testing::ExitedWithCode(2),
        "\\[STACK\\] reason=deep-test used=[0-9]{7} frame=0 a7=FFFF00 vblank_service=0\n(.|\n)*game fiber stack "
        "runaway: 29[0-9]{6} bytes used at deep-test");
}

// Caps this process's address space at what it maps now plus `headroom` bytes.
bool cap_address_space(uint64_t headroom)
{
    std::ifstream statm("/proc/self/statm");
    uint64_t pages = 0;
    if (!(statm >> pages))
        return false;
    const rlim_t cap = static_cast<rlim_t>(pages * platform_page_size() + headroom);
    const rlimit limit{cap, cap};
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

// With the address space capped 8 MB above its use, no 32 MB game stack can be mapped, at the
// fixed address or elsewhere: each attempt says why, the creation is refused, and nothing runs.
// The block is 4096 (header) + 65,536 (guard) + 33,554,432 (stack) = 33,624,064 bytes.
TEST_F(GameFiberDeath, AGameStackThatCannotBeMappedIsRefusedWithItsReason)
{
    if (platform_page_size() != 4096)
        GTEST_SKIP() << "the block size below is worked out for 4 KB pages";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* what;
        bool free_fixed_address;
        const char* said;
    };
    const Case cases[] = {
        {"fixed address free", true,
         "\\[fiber\\] cannot map a stack block of 33624064 bytes at 0x4b0000000000: Cannot allocate memory\n"
         "(.|\n)*\\[fiber\\] cannot map a stack block of 33624064 bytes: Cannot allocate memory\n"
         "glue: fiber_create failed\n"},
        {"fixed address held by the game fiber there", false,
         "\\[fiber\\] cannot map a stack block of 33624064 bytes at 0x4b0000000000: File exists\n"
         "(.|\n)*\\[fiber\\] cannot map a stack block of 33624064 bytes: Cannot allocate memory\n"
         "glue: fiber_create failed\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                SetUp();
                Fiber* before = sched.game_fiber;
                if (c.free_fixed_address) {
                    fiber_destroy(sched.game_fiber);
                    sched.game_fiber = before = nullptr;
                }
                sched.game_armed = 0;
                if (!cap_address_space(8u << 20))
                    std::_Exit(3);
                const int made = glue_create_game_fiber(ROUTINE);
                const bool ran = glue_run_game_slice();
                std::_Exit(made == 0 && sched.game_fiber == before && !sched.game_armed && sched.start_pc == 0 &&
                                   !ran && loops == 0
                               ? 0
                               : 1);
            },
            ::testing::ExitedWithCode(0), c.said)
            << c.what;
    }
}

} // namespace
