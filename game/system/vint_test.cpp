/*
 * Drives the V-blank routine at $00518C and the wait routine at $005AC6, with the mode routines
 * other than mode 2's set to record their calls, so that the dispatch and the common frame work
 * are what is tested. The two routines meet in the byte at $FF0120: it is 1 while the game waits,
 * and V-blank clears it. The Vblank fixture raises single interrupts by hand, while WaitVblank
 * runs a guest loop over whole frames. The last tests hook one address in each routine and check
 * what the hook's answer stops.
 */
#include <gtest/gtest.h>

#include "game/kit/kit.h"
#include "game/system/system_routines.h"
#include "game/testing/guest_bench.h"
#include "runtime/bus/bus.h"
#include "runtime/interp/interp.h"
#include "runtime/machine/machine_state.h"

namespace {

// Indexed by mode number. Mode 2's entry lies one word before mode 3's and gets no recorder, so
// its calls are not checked.
constexpr uint32_t MODE_ROUTINES[7] = {0x00526A, 0x0054F0, 0x005714, 0x005716, 0x005876, 0x005602, 0x002CB2};

struct Vblank : ::testing::Test {
    GuestBench bench;
    void SetUp() override
    {
        ASSERT_TRUE(bench.use({register_system_routines}));
        for (uint32_t a : MODE_ROUTINES)
            if (a != 0x005714)
                bench.record_calls(a);
        bench.continuation(0x0FA00C);
        ASSERT_TRUE(bench.call(0x00503C));
        machine.vdp.regs[1] = 0x74;
        machine.vdp.regs[15] = 2;
        // The mask keeps only the bits that a CRAM colour has, so the value read back can equal
        // the one in RAM: entry 9 is $1332, masked to $0222.
        for (unsigned i = 0; i < 64; ++i)
            bench.ram16(0xFF0300 + 2 * i, static_cast<uint16_t>((i * 0x0222) & 0x0EEE));
        bench.ram32(0xFF0020, 1);
    }
    int mode_calls() const
    {
        int n = 0;
        for (uint32_t a : MODE_ROUTINES)
            n += bench.calls(a);
        return n;
    }
};

TEST_F(Vblank, EachModeRunsItsRoutineAndColoursReachCramExceptInMode6)
{
    for (uint8_t mode = 0; mode < 7; ++mode) {
        SCOPED_TRACE(int(mode));
        for (uint32_t a : MODE_ROUTINES)
            if (a != 0x005714)
                bench.record_calls(a); // fresh counts
        for (unsigned i = 0; i < 64; ++i)
            machine.vdp.cram[i] = 0x0002;
        bench.ram8(0xFF0110, mode);
        bench.ram8(0xFFCDA0, 1);
        bench.ram8(0xFF0120, 1);
        bench.call_interrupt(0x00518C);
        for (uint8_t m = 0; m < 7; ++m) {
            if (m != 2) {
                EXPECT_EQ(bench.calls(MODE_ROUTINES[m]), m == mode ? 1 : 0) << int(m);
            }
        }
        for (unsigned i = 0; i < 64; ++i)
            EXPECT_EQ(bench.cram(i), mode == 6 ? 0x0002 : bench.peek16(0xFF0300 + 2 * i)) << i;
        EXPECT_EQ(bench.peek8(0xFF0120), 0);
        EXPECT_EQ(machine.bus.z80_busreq, 0);
    }
}

TEST_F(Vblank, DisplayNotReadyStillCountsReleasesReadsAndSteps)
{
    // With $FFCDA0 at 0 neither the colours nor a mode routine may run, yet the frame byte wraps
    // from $FF to 0, the waiting game is released, the pad is read and the timer steps.
    bench.ram8(0xFF0110, 0);
    bench.ram8(0xFFCDA0, 0);
    bench.ram8(0xFF0120, 1);
    bench.ram8(0xFF0122, 0xFF);
    bench.ram16(0xFF0150, 2);
    machine.bus.pad_word[0] = PAD_START;
    for (unsigned i = 0; i < 64; ++i)
        machine.vdp.cram[i] = 0x0004;
    bench.call_interrupt(0x00518C);
    EXPECT_EQ(bench.peek8(0xFF0122), 0x00);
    EXPECT_EQ(bench.peek8(0xFF0120), 0);
    EXPECT_EQ(bench.peek8(0xFF0140), 0x80);
    // From 1 the long becomes 41 ($29) in both words.
    EXPECT_EQ(bench.peek32(0xFF0020), 0x00290029u);
    EXPECT_EQ(bench.peek16(0xFF0150), 1);
    EXPECT_EQ(mode_calls(), 0);
    for (unsigned i = 0; i < 64; ++i)
        EXPECT_EQ(bench.cram(i), 0x0004);
    bench.call_interrupt(0x00518C);
    EXPECT_EQ(bench.peek16(0xFF0150), 0);
    bench.call_interrupt(0x00518C);
    EXPECT_EQ(bench.peek16(0xFF0150), 0) << "a zero timer is never decremented";
}

TEST_F(Vblank, SystemProgramFlagHandsTheWholeVblankOver)
{
    bench.ram16(0xFF0040, 1);
    bench.ram8(0xFFCDA0, 1);
    bench.ram8(0xFF0120, 1);
    bench.call_interrupt(0x00518C);
    ASSERT_EQ(bench.continued().size(), 1u);
    EXPECT_EQ(bench.continued()[0], "continued at $0FA00C");
    // Both bytes are unchanged, which shows that the hand-over comes before the frame is counted
    // and before the wait is released.
    EXPECT_EQ(bench.peek8(0xFF0122), 0);
    EXPECT_EQ(bench.peek8(0xFF0120), 1);
    EXPECT_EQ(mode_calls(), 0);
    // the registers are still on the stack for the service
    EXPECT_EQ(m68k_regs.a[7], GAME_STACK_TOP - 60);
}

TEST_F(Vblank, RegistersComeBackAndSrEndsWithMask3)
{
    bench.ram8(0xFFCDA0, 1);
    bench.ram8(0xFF0110, 1);
    for (int i = 0; i < 8; ++i)
        m68k_regs.d[i] = 0x01010101u * (i + 1);
    for (int i = 0; i < 7; ++i)
        m68k_regs.a[i] = 0x10101010u * (i + 1);
    M68kRegisterFile before = m68k_regs;
    bench.call_interrupt(0x00518C);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(m68k_regs.d[i], before.d[i]) << "d" << i;
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(m68k_regs.a[i], before.a[i]) << "a" << i;
    // RTR restores only the condition codes, so mask 3 is what the routine itself put into SR and
    // not the mask of the interrupted code.
    EXPECT_EQ(m68k_regs.sr & 0xFF00, 0x2300);
    EXPECT_EQ(m68k_regs.a[7], GAME_STACK_TOP + 6) << "RTR popped six bytes";
}

// A game loop that waits for V-blank and counts how often it got through.
int waits_returned;
uint16_t wait_exit_sr;
M68kRegisterFile wait_exit_regs;
void wait_loop()
{
    for (;;) {
        // Stands for a four-byte BSR at $001000 that returns to $001004. On a true result the loop
        // has to leave at once, before the return is counted.
        if (korv_jsr(0x001000, 0x005AC6, 0x001004, kit::timing::BSR, dispatch_slot<0x005AC6>()))
            return;
        waits_returned += 1;
        wait_exit_sr = m68k_regs.sr;
        wait_exit_regs = m68k_regs;
        m68k_regs.sr = 0x271F; // every flag set and mask 7 before the next wait
    }
}

struct WaitVblank : Vblank {
    void SetUp() override
    {
        Vblank::SetUp();
        // The counter is a global that outlives a test, so it starts from 0 here. Mode 2, chosen
        // below, keeps the recorders out of the frames.
        waits_returned = 0;
        dispatch_install(0x001000, wait_loop);
        bench.ram8(0xFFCDA0, 1);
        bench.ram8(0xFF0110, 2);
    }
};

TEST_F(WaitVblank, OneReturnPerFrameEvenFromMask7)
{
    bench.start(0x001000);
    m68k_regs.sr = 0x2700;
    // The first frame includes the start-up, so the returns are compared over the next four. Each
    // wait begins with mask 7, which blocks the level 6 V-blank interrupt until the wait lowers
    // it.
    bench.run_frames(1);
    int after_first = waits_returned;
    bench.run_frames(4);
    EXPECT_EQ(waits_returned - after_first, 4);
    EXPECT_EQ(bench.peek8(0xFF0122), 5);
    EXPECT_EQ(bench.peek8(0xFF0120), 1) << "the loop is waiting again";
}

// The exit status: mask 3 from the MOVE to SR, X cleared by it, and the flags of the last TST.B
// of the cleared wait byte (Z alone); no data or address register changes.
TEST_F(WaitVblank, ExitSrIsMask3AndTheFlagsOfTheLastTest)
{
    bench.start(0x001000);
    m68k_regs.sr = 0x271F;
    for (int i = 0; i < 8; ++i)
        m68k_regs.d[i] = 0x01010101u * static_cast<uint32_t>(i + 1);
    for (int i = 0; i < 7; ++i)
        m68k_regs.a[i] = 0x00FE0000u + 0x100u * static_cast<uint32_t>(i);
    M68kRegisterFile before = m68k_regs;
    bench.run_frames(3);
    ASSERT_GE(waits_returned, 2);
    EXPECT_EQ(wait_exit_sr, 0x2304);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(wait_exit_regs.d[i], before.d[i]) << "d" << i;
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(wait_exit_regs.a[i], before.a[i]) << "a" << i;
}

TEST_F(WaitVblank, PadBytesFollowTheScript)
{
    bench.start(0x001000);
    // Start is down from frame 2 on, so by the last frame it is held ($FF0140) but no longer newly
    // pressed ($FF0141).
    bench.run_frames(4, [](int frame) { return std::make_pair<uint16_t, uint16_t>(frame >= 2 ? PAD_START : 0, 0); });
    EXPECT_EQ(bench.peek8(0xFF0140), 0x80);
    EXPECT_EQ(bench.peek8(0xFF0141), 0x00) << "pressed two frames ago";
}

} // namespace

namespace {

uint32_t hooked_pc;
int hook_answer;
int answer_hook(uint32_t pc)
{
    hooked_pc = pc;
    return hook_answer;
}
const uint32_t kHooked[] = {0x0051A2, 0x005AC6};

// The port hook at a routine's entry: an answer of 1 returns before any charge and leaves the
// stack alone; 0 goes on.
TEST_F(Vblank, PortHookAtTheEntryOfWaitVblank)
{
    interp_set_hooks(kHooked, 2, answer_hook);
    hook_answer = 1;
    bench.ram8(0xFF0120, 0);
    uint32_t cycles = run_cycles;
    uint32_t a7 = m68k_regs.a[7];
    ASSERT_TRUE(bench.call(0x005AC6));
    EXPECT_EQ(hooked_pc, 0x005AC6u);
    EXPECT_EQ(run_cycles, cycles);
    EXPECT_EQ(m68k_regs.a[7], a7);
    EXPECT_EQ(bench.peek8(0xFF0120), 0);
    // The hooks are global and would otherwise still answer in the next test.
    interp_set_hooks(nullptr, 0, nullptr);
}

TEST_F(Vblank, PortHookRunsInsideTheVblankRoutineAfterTheSystemProgramTest)
{
    interp_set_hooks(kHooked, 2, answer_hook);
    hook_answer = 0;
    hooked_pc = 0;
    bench.call_interrupt(0x00518C);
    // $0051A2 lies $16 bytes into the routine, past the register save and the test of $FF0040 but
    // before the frame count.
    EXPECT_EQ(hooked_pc, 0x0051A2u);
    EXPECT_EQ(bench.peek8(0xFF0122), 1);
    hook_answer = 1; // returns at once: the frame is not counted
    bench.call_interrupt(0x00518C);
    EXPECT_EQ(bench.peek8(0xFF0122), 1);
    interp_set_hooks(nullptr, 0, nullptr);
}

} // namespace
