#include "runtime/sched/run_frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/bus/z80.h"
#include "runtime/dispatch/call_kit.h"
#include "runtime/dispatch/dispatch.h"
#include "runtime/hd/hd_frame.h"
#include "runtime/machine/machine_state.h"
#include "runtime/testing/machine_bench.h"
#include "runtime/vdp/line_table.h"

namespace {

constexpr uint32_t ROUTINE = 0x001000;
constexpr uint32_t VINT = 0x00518C;
constexpr uint32_t HINT = 0xFFFF06;

uint64_t spins;
int vint_calls, hint_calls;
std::vector<unsigned> vint_lines, hint_lines, routine_lines;
std::vector<bool> vint_saw_composed;

// The loop has no exit of its own, so a slice can end only inside m68k_charge. At 4 cycles a turn,
// a slice of 488 cycles is worth 122 turns.
void spin_routine()
{
    for (;;) {
        m68k_charge(4);
        ++spins;
    }
}

// Notes the line and the HD flag, then returns like a real handler. A 68000 interrupt frame is six
// bytes, a status word and a long return address, so A7 is set six below the stack top before the
// return pops it.
void vint_standin()
{
    vint_calls += 1;
    vint_lines.push_back(sched_current_line);
    vint_saw_composed.push_back(hd_frame_composed);
    m68k_charge(200);
    m68k_regs.a[7] = GAME_STACK_TOP - 6;
    KORV_RTR();
}

void hint_standin()
{
    hint_calls += 1;
    hint_lines.push_back(sched_current_line);
    m68k_charge(40);
    *return_request = 1;
}

void record_line(void*, unsigned line, const uint32_t*, unsigned length)
{
    routine_lines.push_back(line);
    EXPECT_GT(length, 0u);
}

struct Frame : ::testing::Test {
    void SetUp() override
    {
        bench_reset();
        spins = 0;
        vint_calls = hint_calls = 0;
        vint_lines.clear();
        hint_lines.clear();
        routine_lines.clear();
        vint_saw_composed.clear();
        dispatch_install(ROUTINE, spin_routine);
        dispatch_install(VINT, vint_standin);
        dispatch_install(HINT, hint_standin);
        bench_start(ROUTINE);
        // Supervisor mode with interrupt mask 0, so the mask tests for level 6 and level 4 in
        // run_frame both pass.
        m68k_regs.sr = 0x2000;
        machine_frame_counter = 0;
    }
    void reg(unsigned r, uint8_t v) { machine.vdp.regs[r] = v; }
};

TEST_F(Frame, OneFrameRunsEveryLineAndDeliversVblankAt224)
{
    reg(1, 0x60); // display on, V-interrupt on
    reg(12, 0x81);
    run_frame(record_line, nullptr, nullptr);
    EXPECT_EQ(machine_frame_counter, 1u);
    ASSERT_EQ(vint_calls, 1);
    EXPECT_EQ(vint_lines[0], 224u);
    ASSERT_EQ(routine_lines.size(), 224u);
    EXPECT_EQ(routine_lines.front(), 0u);
    EXPECT_EQ(routine_lines.back(), 223u);
    // 262 slices of 488 cycles, less what the V-blank handler's debt took.
    EXPECT_GT(spins, 0u);
    EXPECT_EQ(machine.z80.frame_master_pos, MASTER_CYCLES_PER_FRAME);
}

TEST_F(Frame, ThirtyRowModeMovesVblankAndDisabledInterruptRaisesNone)
{
    reg(1, 0x68); // 30 rows
    run_frame(record_line, nullptr, nullptr);
    ASSERT_EQ(vint_calls, 1);
    EXPECT_EQ(vint_lines[0], 240u);
    EXPECT_EQ(routine_lines.size(), 240u);

    // The handler count must stay at 1 from the first frame, although the VDP still reports
    // V-blank.
    reg(1, 0x40); // V-interrupt off: the flag still goes up
    // Cleared by hand so that the check below proves the second frame set it again.
    machine.vdp.vint_pending = 0;
    run_frame(record_line, nullptr, nullptr);
    EXPECT_EQ(vint_calls, 1);
    EXPECT_EQ(machine.vdp.vblank, 1);
    EXPECT_EQ(machine.vdp.vint_pending, 1);
}

// A value of n in register 10 gives one interrupt per n + 1 lines: 224 / 1 = 224 and 224 / 4 = 56,
// four lines apart.
TEST_F(Frame, HblankEveryRegister10PlusOneLines)
{
    struct Case {
        uint8_t reg10;
        size_t expect;
    } cases[] = {{0, 224}, {3, 56}};
    for (const Case& c : cases) {
        hint_calls = 0;
        hint_lines.clear();
        // Bit 4 (0x10) enables the H-interrupt; run_frame tests the same bit before it retries a
        // pending one.
        reg(0, 0x14);
        reg(1, 0x40);
        reg(10, c.reg10);
        // Seeds the countdown, so a case doesn't depend on what the previous one left in the
        // counter.
        machine.vdp.hint_counter = c.reg10;
        run_frame(nullptr, nullptr, nullptr);
        EXPECT_EQ(hint_lines.size(), c.expect) << int(c.reg10);
        if (c.reg10 == 3 && hint_lines.size() > 1) {
            EXPECT_EQ(hint_lines[1] - hint_lines[0], 4u);
        }
    }
}

TEST_F(Frame, InterlaceModeTwoRendersTwoLinesPerVisibleLine)
{
    reg(1, 0x40);
    // 0x87 has bits 1 and 2 set, which selects the doubled rows: 224 lines become rows 0 to 447.
    reg(12, 0x87);
    run_frame(record_line, nullptr, nullptr);
    ASSERT_EQ(routine_lines.size(), 448u);
    EXPECT_EQ(routine_lines[0], 0u);
    EXPECT_EQ(routine_lines[1], 1u);
    EXPECT_EQ(routine_lines[447], 447u);
}

TEST_F(Frame, VblankSeesWhetherThisFrameComposedHdRows)
{
    ASSERT_TRUE(hd_frame_init());
    reg(1, 0x60);
    reg(12, 0x81);
    hd_scale = 4;
    // The frame without a request sits between two with one, so a flag left over from the first
    // would be caught in the second.
    for (bool requested : {true, false, true}) {
        run_frame_hd_requested = requested;
        run_frame(record_line, nullptr, nullptr);
    }
    // Both are globals that outlive this test, so they go back to off for the tests that follow.
    run_frame_hd_requested = false;
    hd_scale = 0;
    EXPECT_EQ(vint_saw_composed, (std::vector<bool>{true, false, true}));
    // 224 lines at scale 4 make 896 rows.
    EXPECT_EQ(hd_frame->height, 896u);
}

TEST_F(Frame, Z80RunsItsShareWithCarry)
{
    // Z80: JP 0 (10 cycles) forever: 228 is not a multiple of 10, so each line carries.
    machine.bus.z80_ram[0] = 0xC3;
    machine.bus.z80_ram[1] = 0x00;
    machine.bus.z80_ram[2] = 0x00;
    machine.bus.z80_reset_line = 1;
    run_frame(nullptr, nullptr, nullptr);
    // Each line runs until the count reaches 228: 230 cycles with a carry of 2, then 220 + 10.
    const uint64_t total = machine.z80.cycles;
    // 262 * 228 is 59736, and the overrun may not add up over the frame. Starting without a carry,
    // whole 10-cycle jumps end at 59740 with a carry of 4.
    EXPECT_GE(total, 262u * 228);
    EXPECT_LT(total, 262u * 228 + 10);
    EXPECT_LT(machine.z80.carry_cycles, 10u);
    // Held in reset or with the bus requested, it does not run.
    machine.bus.z80_busreq = 1;
    run_frame(nullptr, nullptr, nullptr);
    EXPECT_EQ(machine.z80.cycles, total);
}

// The loop occupies addresses 0 to 2: the jump at 1 ends at 3 and goes back 3. A program counter
// below 3 therefore shows that the pulse moved the Z80 away from 0x1000.
TEST_F(Frame, ResetPulseRestartsTheZ80AtZero)
{
    machine.bus.z80_ram[0] = 0x00; // NOP
    machine.bus.z80_ram[1] = 0x18; // JR -3 (back to 0)
    machine.bus.z80_ram[2] = 0xFD;
    machine.bus.z80_reset_line = 1;
    machine.z80.pc = 0x1000; // somewhere else, as if running
    machine.bus.z80_reset_pulse = 1;
    run_frame(nullptr, nullptr, nullptr);
    EXPECT_EQ(machine.bus.z80_reset_pulse, 0);
    EXPECT_LT(machine.z80.pc, 3u);
}

// A sink that takes indexed lines when it can.
struct SinkLog {
    int indexed = 0, argb = 0;
    bool refuse = false;
};
SinkLog sink_log;

TEST_F(Frame, LineSinkTakesIndexedLinesUnlessItRefuses)
{
    reg(1, 0x40);
    LineSink sink{};
    sink.user = &sink_log;
    sink.copy_argb_line = [](void* u, int, const uint32_t*, int) { static_cast<SinkLog*>(u)->argb += 1; };
    sink.put_indexed_line = [](void* u, int, const uint8_t*, int, const uint32_t* table) {
        EXPECT_EQ(table, argb_line_table);
        static_cast<SinkLog*>(u)->indexed += 1;
    };
    sink.indexed_line_ok = [](void* u, int line, int) { return !(static_cast<SinkLog*>(u)->refuse && line == 5); };
    sink_log = SinkLog{};
    run_frame(line_hook_trampoline, &sink, nullptr);
    EXPECT_EQ(sink_log.indexed, 224);
    EXPECT_EQ(sink_log.argb, 0);
    sink_log = SinkLog{};
    sink_log.refuse = true;
    run_frame(line_hook_trampoline, &sink, nullptr);
    EXPECT_EQ(sink_log.indexed, 223);
    EXPECT_EQ(sink_log.argb, 1);
}

TEST_F(Frame, ArgbRowMapsIndicesThroughTheLineTable)
{
    reg(1, 0x40);
    reg(7, 0x05); // backdrop colour 5
    machine.vdp.cram[5] = 0x000E;
    // The direct store into cram bypasses the normal write path, so the change is announced by
    // hand to bring argb_line_table up to date.
    vdp_cram_changed(nullptr, 5, 0x000E, 0);
    // Static, because a lambda that captures nothing is needed to convert to a plain LineRoutine.
    static uint32_t first_pixel;
    run_frame([](void*, unsigned line, const uint32_t* argb, unsigned) { if (line == 0) first_pixel = argb[0]; },
              nullptr, nullptr);
    // 0x000E is full red in the VDP's colour format, here as opaque ARGB.
    EXPECT_EQ(first_pixel, 0xFFFF0000u);
}

} // namespace
