// Restarts from deep chains of small routines on the real game fiber.
#include "port/restart/restart_point.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "port/hook/port_game_hook.h"
#include "runtime/cpu/bus_access.h"
#include "runtime/dispatch/call_kit.h"
#include "runtime/fiber/game_fiber.h"
#include "runtime/interp/interp.h"
#include "runtime/machine/machine_state.h"
#include "runtime/testing/machine_bench.h"

namespace {

constexpr uint32_t CHAIN = 0x001000;
constexpr uint32_t CHAIN_DEPTH = 200;

struct Landing {
    int count = 0;
    uint32_t a7 = 0;
    uint32_t return_request = ~0u;
    uint32_t stack_drop = ~0u;
    DispatchFrame* frame_top = nullptr;
    uintptr_t sp = 0;
    uint8_t sram_enabled = 0;
    uint32_t floor_capsule = ~0u;
};

struct ChainRun {
    int resets = 0;
    uintptr_t reset_sp = 0;
    DispatchFrame* reset_frame_top = nullptr;
    uintptr_t bottom_sp = 0;
    uint32_t depth_left = 0;
    uint32_t hook_pc = 0;        // hooked PC asked for at the bottom of the chain
    uint32_t a7_at_bottom = 0;   // A7 the game "loaded" before the hook (0: unchanged)
    bool continued = false;      // the hook came back to the routine
    uintptr_t first_soft_sp = 0;
    Landing soft;                // $000382
    Landing title;               // $005EAA
    Landing map_loop;            // $00863E
    Landing map_start;           // $0085D4
} run;

[[noreturn]] void wait_forever()
{
    for (;;)
        glue_yield_to_scheduler(YIELD_WAIT_FOR_VINT);
}

void land(Landing& l)
{
    char marker = 0;
    l.count += 1;
    l.a7 = m68k_regs.a[7];
    l.return_request = *return_request;
    l.stack_drop = stack_drop_bytes;
    l.frame_top = dispatch_frame_top;
    l.sp = reinterpret_cast<uintptr_t>(&marker);
    l.sram_enabled = machine.bus.sram_enabled;
    l.floor_capsule = sched.floor_capsule;
}

// Recurses through its own dispatch slot, then asks the hook for a restart.
void chain_routine()
{
    if (run.depth_left > 0) {
        run.depth_left -= 1;
        KORV_JSR(0x001002, CHAIN, 0x001006, 18);
        KORV_RTS();
    }
    char marker = 0;
    run.bottom_sp = reinterpret_cast<uintptr_t>(&marker);
    uint32_t kept_a7 = m68k_regs.a[7];
    if (run.a7_at_bottom)
        m68k_regs.a[7] = run.a7_at_bottom;
    *return_request = 3;
    stack_drop_bytes = 12;
    sched.floor_capsule = 1; // as if the hook were met by the floor's interpreter run
    port_game_hook(run.hook_pc);
    sched.floor_capsule = 0;
    *return_request = 0;
    stack_drop_bytes = 0;
    m68k_regs.a[7] = kept_a7;
    run.continued = true;
    KORV_RTS();
}

void reset_routine()
{
    char marker = 0;
    run.resets += 1;
    run.reset_sp = reinterpret_cast<uintptr_t>(&marker);
    run.reset_frame_top = dispatch_frame_top;
    machine.bus.sram_enabled = 0; // a second battery-RAM write would set it again
    run.depth_left = CHAIN_DEPTH;
    KORV_JSR(0x000226, CHAIN, 0x00022A, 18);
    wait_forever();
}

void soft_restart_routine()
{
    land(run.soft);
    if (run.soft.count == 1) {
        run.first_soft_sp = run.soft.sp;
        // Ask again from a fresh chain: the second landing must sit as deep as the first.
        restart_request_soft_reset();
        run.depth_left = CHAIN_DEPTH;
        KORV_JSR(0x000384, CHAIN, 0x000388, 18);
    }
    wait_forever();
}

void title_routine()
{
    land(run.title);
    wait_forever();
}

void map_start_routine()
{
    land(run.map_start);
    wait_forever();
}

void map_loop_routine()
{
    land(run.map_loop);
    wait_forever();
}

// The return to the title met by the interpreter: NOP at $00684E, then the hooked $006850.
void interpreted_reset_routine()
{
    run.resets += 1;
    run.reset_frame_top = dispatch_frame_top;
    rom_image[0x00684E] = 0x4E;
    rom_image[0x00684F] = 0x71;
    rom_image[0x006850] = 0x4E;
    rom_image[0x006851] = 0x71;
    rom_image[0x006852] = 0x4E;
    rom_image[0x006853] = 0x75;
    m68k_regs.a[7] = 0xFFFFFE40;
    uint32_t exit_pc = 0;
    interp_run_subroutine(0x00684E, &exit_pc);
    run.continued = true;
    wait_forever();
}

class RestartPointTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bench_reset();
        port_reset();
        port_install();
        run = ChainRun{};
        rom_image[0] = 0xFF;
        rom_image[1] = 0xFF;
        rom_image[2] = 0xFF;
        rom_image[3] = 0x00;
        dispatch_install(GAME_RESET_PC, reset_routine);
        dispatch_install(CHAIN, chain_routine);
        dispatch_install(GAME_SOFT_RESTART_PC, soft_restart_routine);
        dispatch_install(GAME_TITLE_PC, title_routine);
        dispatch_install(GAME_MAP_LOOP_PC, map_loop_routine);
        dispatch_install(GAME_MAP_START_PC, map_start_routine);
    }
    void TearDown() override { glue_entries_defaults(); }

    // Starts the game fiber from the reset vector and runs slices until it waits.
    void run_game()
    {
        bench_start(0);
        for (int i = 0; i < 50; ++i) {
            sched.yield_reason = 0;
            ASSERT_TRUE(glue_run_game_slice(1000000));
            if (sched.yield_reason == YIELD_WAIT_FOR_VINT)
                return;
        }
        FAIL() << "the game fiber never reached its wait";
    }
};

TEST_F(RestartPointTest, SoftResetLeavesNoFramesAndLandsAtSoftRestart)
{
    run.hook_pc = 0x005AC6;
    run.a7_at_bottom = 0xFFFFFC00;
    restart_request_soft_reset();
    testing::internal::CaptureStderr();
    run_game();
    std::string log = testing::internal::GetCapturedStderr();

    EXPECT_EQ(run.resets, 1) << "a restart must not run the reset code again";
    ASSERT_EQ(run.soft.count, 2);
    EXPECT_EQ(run.soft.sp, run.first_soft_sp) << "native frames piled up between restarts";
    EXPECT_FALSE(run.continued) << "the restart returned to the routine that asked for it";
    EXPECT_EQ(run.soft.a7, GAME_STACK_TOP);
    EXPECT_EQ(run.soft.return_request, 0u);
    EXPECT_EQ(run.soft.stack_drop, 0u);
    EXPECT_EQ(run.soft.floor_capsule, 0u);
    EXPECT_EQ(run.soft.frame_top, run.reset_frame_top) << "frame-stack top not put back";
    EXPECT_EQ(run.soft.sram_enabled, 0) << "the battery-RAM control was written again on the restart";
    EXPECT_GT(run.reset_sp - run.bottom_sp, CHAIN_DEPTH * 32u) << "the chain was not deep";
    EXPECT_LT(run.soft.sp > run.reset_sp ? run.soft.sp - run.reset_sp : run.reset_sp - run.soft.sp, 1024u);
    EXPECT_EQ(restart_point.pending_soft_reset, 0u);
    EXPECT_EQ(restart_point.armed, 1u);
    EXPECT_NE(log.find("[KVS] Soft reset out of V-int: restart at $000382\n"), std::string::npos) << log;
    EXPECT_EQ(restart_point.restarts, 2u);
}

TEST_F(RestartPointTest, TitleReturnKeepsTheStackPointerTheGameLoaded)
{
    run.hook_pc = 0x006850; // return to the title, restarted at $005EAA
    run.a7_at_bottom = 0xFFFFFE40;
    testing::internal::CaptureStderr();
    run_game();
    std::string log = testing::internal::GetCapturedStderr();
    ASSERT_EQ(run.title.count, 1);
    EXPECT_EQ(run.title.a7, 0xFFFFFE40u) << "a code-2 restart keeps the A7 the game loaded";
    EXPECT_EQ(run.title.frame_top, run.reset_frame_top);
    EXPECT_EQ(run.title.return_request, 0u);
    EXPECT_EQ(run.title.stack_drop, 0u);
    EXPECT_NE(log.find("[KVS] Stack reset: restarted at $005EAA, A7 $FFFE40\n"), std::string::npos) << log;
    EXPECT_EQ(restart_point.restarts, 1u);
}

TEST_F(RestartPointTest, RestartFromCodeRunInTheInterpreter)
{
    dispatch_install(GAME_RESET_PC, interpreted_reset_routine);
    testing::internal::CaptureStderr();
    run_game();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(run.continued) << "the interpreter run came back";
    ASSERT_EQ(run.title.count, 1);
    EXPECT_EQ(run.title.a7, 0xFFFFFE40u);
    EXPECT_EQ(run.title.frame_top, run.reset_frame_top);
    EXPECT_NE(log.find("[KVS] Stack reset: restarted at $005EAA, A7 $FFFE40\n"), std::string::npos) << log;
}

TEST_F(RestartPointTest, MapRestartConfirmedInTheSystemMenuRestartsAtTheMapStart)
{
    // The restart text in the image, a map start kept for map 3, the map loop's saved A7.
    rom_image[0x101FFD] = 0x10;
    rom_image[0x101FFE] = 0x20;
    work_ram[0xCC37] = 3;
    work_ram[0xCC38] = 0;
    port_game_hook(GAME_MAP_START_PC);
    work_ram[0xA000] = 0x99; // played on
    bench_ram32(0xFFCDA6, 0xFFFFFD80);
    run.hook_pc = 0x01189E;
    testing::internal::CaptureStderr();
    run_game();
    std::string log = testing::internal::GetCapturedStderr();
    ASSERT_EQ(run.map_start.count, 1);
    EXPECT_EQ(run.map_start.a7, 0xFFFFFD80u);
    EXPECT_EQ(work_ram[0xA000], 0) << "the map cells are back as at the start";
    EXPECT_NE(log.find("[KVS] Restart: map 3 from its start\n[KVS] Stack reset: restarted at $0085D4, A7 $FFFD80\n"),
              std::string::npos)
        << log;
}

TEST_F(RestartPointTest, MapLoopRestartUsesTheLoadWording)
{
    run.hook_pc = 0x011940;
    run.a7_at_bottom = 0xFFFFFD20;
    testing::internal::CaptureStderr();
    run_game();
    std::string log = testing::internal::GetCapturedStderr();
    ASSERT_EQ(run.map_loop.count, 1);
    EXPECT_EQ(run.map_loop.a7, 0xFFFFFD20u);
    EXPECT_NE(log.find("[KVS] Load: map loop restarted at $00863E, A7 $FFFD20\n"), std::string::npos) << log;
}

TEST_F(RestartPointTest, SoftResetAskedInsideTheVblankRoutineWaitsForTheGameFiber)
{
    // The request side never jumps: Z clear answers 1 and leaves the request pending.
    m68k_regs.sr = 0x2700;
    EXPECT_EQ(port_game_hook(0x002CC2), 1u);
    EXPECT_EQ(restart_point.pending_soft_reset, 1u);
    m68k_regs.sr = 0x2704;
    restart_point.pending_soft_reset = 0;
    EXPECT_EQ(port_game_hook(0x002CC2), 0u);
    EXPECT_EQ(restart_point.pending_soft_reset, 0u);
    // Off the game fiber (here: the test's own thread) nothing jumps even when armed.
    restart_point.armed = 1;
    restart_point.pending_soft_reset = 1;
    EXPECT_EQ(port_game_hook(0x005AC6), 0u);
    EXPECT_EQ(restart_point.pending_soft_reset, 1u) << "the request was used up without a restart";
}

TEST_F(RestartPointTest, RestartOfTheGameFiberAtAnAddressDisarms)
{
    run_game();
    ASSERT_EQ(restart_point.armed, 1u);
    // The input script's RESTART_GAME: the fiber starts at the chain and never passes the entry.
    run = ChainRun{};
    run.hook_pc = 0x0118EC;
    run.depth_left = 3;
    ASSERT_EQ(glue_restart_game_fiber(CHAIN), 1);
    EXPECT_EQ(restart_point.armed, 0u);
    ASSERT_TRUE(glue_run_game_slice(1000000));
    EXPECT_TRUE(run.continued) << "an old restart point was used";
    EXPECT_EQ(run.title.count, 0);
}

TEST_F(RestartPointTest, NotArmedRestartsChangeNothing)
{
    restart_point.armed = 0;
    m68k_regs.a[7] = 0xFFFFFE00;
    restart_at(GAME_TITLE_PC);
    restart_soft_reset();
    EXPECT_EQ(restart_point.restart_pc, 0u);
    EXPECT_EQ(m68k_regs.a[7], 0xFFFFFE00u);
    EXPECT_EQ(restart_point.restarts, 0u);
}

TEST_F(RestartPointTest, InstallPutsThePortEntriesIntoTheGlue)
{
    EXPECT_EQ(glue_entries.game_entry, &game_entry_restartable);
    EXPECT_EQ(glue_entries.vint_handler, &call_vint_handler);
    EXPECT_EQ(glue_entries.hint_handler, &call_hint_handler);
    EXPECT_EQ(glue_entries.restart_point_disarm, &restart_point_disarm);
}

} // namespace
