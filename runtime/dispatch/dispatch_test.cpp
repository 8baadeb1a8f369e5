/*
 * Checks address dispatch, the JSR/RTS/RTR helpers and the tail-jump trampoline on a reset machine
 * bench. Small routines are installed as table rows; they append letters to calls or record
 * machine state, and the tests then compare that trace, the stack pointer and the global counters.
 * Statics and globals carry values out of the routines, because a NativeRoutine is a plain
 * function pointer and its lambda cannot capture. Process exits are checked by death tests.
 */
#include "runtime/dispatch/dispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/dispatch/call_kit.h"
#include "runtime/dispatch/interp_hooks.h"
#include "runtime/floor/floor.h"
#include "runtime/testing/machine_bench.h"

namespace {

std::vector<std::string> calls;
void note(const char* what) { calls.emplace_back(what); }

void routine_a() { note("a"); }
void routine_b() { note("b"); }

class Dispatch : public ::testing::Test {
protected:
    // Also called by hand inside case loops and some death-test bodies, so that a case does not
    // start from what the one before left behind.
    void SetUp() override
    {
        bench_reset();
        calls.clear();
        floor_state.policy = 0; // misses are only classified here
    }
};

TEST_F(Dispatch, BuilderSortsAndChecksRows)
{
    DispatchTableBuilder b;
    b.add({{0x3000, routine_b}, {0x1000, routine_a}});
    b.add(0x2000, routine_a); // alias: one routine under two addresses
    ASSERT_TRUE(b.build());
    ASSERT_EQ(dispatch_table_size(), 3u);
    const DispatchRow* rows = dispatch_table_rows();
    EXPECT_EQ(rows[0].address, 0x1000u);
    EXPECT_EQ(rows[1].address, 0x2000u);
    EXPECT_EQ(rows[2].address, 0x3000u);
    EXPECT_EQ(rows[1].zero, 0u);
    EXPECT_EQ(dispatch_lookup(0x2000), routine_a);
    EXPECT_EQ(dispatch_lookup(0x2002), nullptr);
    EXPECT_EQ(dispatch_table_lower_bound(0x2002), 2u);

    // Each row breaks one rule beside the good $1000 row: a repeated address, an address one past
    // 24 bits, and a null routine.
    struct Bad {
        uint32_t address;
        NativeRoutine native;
    } bad[] = {{0x1000, routine_b}, {0x1000000, routine_b}, {0x4000, nullptr}};
    for (const Bad& row : bad) {
        DispatchTableBuilder d;
        d.add(0x1000, routine_a);
        d.add(row.address, row.native);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(d.build()) << std::hex << row.address;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(dispatch_table_size(), 3u); // the installed table stays
    }
}

TEST_F(Dispatch, SlotsFollowInstalledStandIns)
{
    // The calls share one static cache, as the address is a template argument; only a changed
    // dispatch_generation makes it look up again, so install and clear must both bump it.
    EXPECT_EQ(dispatch_slot<0x4000>(), nullptr);
    dispatch_install(0x4000, routine_a);
    EXPECT_EQ(dispatch_slot<0x4000>(), routine_a);
    dispatch_install(0x4000, routine_b);
    EXPECT_EQ(dispatch_slot<0x4000>(), routine_b);
    dispatch_table_clear();
    EXPECT_EQ(dispatch_slot<0x4000>(), nullptr);
}

TEST_F(Dispatch, AddressDispatchRunsRowsAndSendsTheRestToTheFloor)
{
    dispatch_install(0x1000, routine_a);
    dispatch_install(0x1100, routine_b);
    dispatch_68k_address(0x1000);
    EXPECT_EQ(calls, (std::vector<std::string>{"a"}));
    uint64_t before = floor_state.calls;
    testing::internal::CaptureStderr();
    // $1080 falls between two rows. The lower bound stops at $1100, which is no exact match, so no
    // routine runs and the floor counts the miss.
    dispatch_68k_address(0x1080);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(floor_state.calls, before + 1);
    EXPECT_EQ(calls.size(), 1u);
}

// ---- JSR / RTS

uint32_t slot_seen;
// Leaves A7 at the slot, as KORV_RTS pops nothing; korv_call_finish adds the 4 bytes.
void balanced_callee()
{
    slot_seen = m68k_regs.a[7];
    m68k_charge(4);
    KORV_RTS();
}
// Returns with A7 already at slot + 4, which korv_call_finish accepts without a second pop.
void popping_callee()
{
    m68k_regs.a[7] += 4; // took the return address off itself
    KORV_RTS();
}
// Ends at slot - 2, neither of the two accepted values.
void misaligned_callee() { m68k_regs.a[7] -= 2; }

int after_call = 0;
// after_call grows only when korv_jsr returns false. The closing RTS moves no stack, so A7 after
// caller shows just what the JSR did.
void caller()
{
    KORV_JSR(0x1000, 0x2000, 0x1006, 18);
    after_call += 1;
    KORV_RTS();
}

TEST_F(Dispatch, JsrContinuesWithTheStackBalanced)
{
    struct Case {
        NativeRoutine callee;
    } cases[] = {{balanced_callee}, {popping_callee}};
    for (const Case& c : cases) {
        SetUp();
        dispatch_install(0x2000, c.callee);
        after_call = 0;
        m68k_regs.a[7] = 0xFFFFFE80;
        caller();
        EXPECT_EQ(m68k_regs.a[7], 0xFFFFFE80u);
        EXPECT_EQ(after_call, 1);
        EXPECT_EQ(native_direct_calls, 1u);
        // The return address $00001006 lies big-endian in the slot: $0000 at $FFFE7C, $1006 at
        // $FFFE7E.
        EXPECT_EQ(bench_ram_word(0xFFFE7C), 0x0000);
        EXPECT_EQ(bench_ram_word(0xFFFE7E), 0x1006);
        EXPECT_EQ(dispatch_frame_top, nullptr);
    }
    EXPECT_EQ(slot_seen, 0xFFFFFE7Cu);
}

TEST_F(Dispatch, JsrPushTakesHighStackDownFirst)
{
    dispatch_install(0x2000, balanced_callee);
    // The push lowers A7 to $FFFFFF00 before it takes its 4 bytes, giving slot $FFFFFEFC. Popping
    // adds back only 4, so A7 ends at $FFFFFF00 and not at its start value; korv_call_finish
    // compares with slot, not pre, so this is no mismatch.
    m68k_regs.a[7] = 0xFFFFFF04;
    caller();
    EXPECT_EQ(slot_seen, 0xFFFFFEFCu);
    EXPECT_EQ(bench_ram_word(0xFFFEFE), 0x1006);
    EXPECT_EQ(m68k_regs.a[7], 0xFFFFFF00u);
}

TEST_F(Dispatch, JsrIsChargedAfterItsCallee)
{
    static uint32_t cycles_in_callee;
    dispatch_install(0x2000, [] {
        cycles_in_callee = run_cycles;
        KORV_RTS();
    });
    caller();
    EXPECT_EQ(cycles_in_callee, 0u);
    EXPECT_EQ(run_cycles, 16u + 18u + 16u); // callee RTS, the JSR, the caller's RTS
}

TEST_F(Dispatch, GivenUpStackBytesMakeCallersReturnAtOnce)
{
    // The callee gave up 8 bytes beyond its return address: its RTS makes two levels return.
    static int outer_after = 0;
    // KORV_RTS turns 8 bytes into a request of 2. korv_jsr inside caller lowers it to 1 and caller
    // returns; the $3000 routine, which called caller as a plain function, goes on and counts;
    // korv_jsr inside outer lowers it to 0 and outer returns before its own count.
    dispatch_install(0x2000, [] {
        stack_drop_bytes = 8;
        KORV_RTS();
    });
    dispatch_install(0x3000, [] {
        caller(); // after_call is skipped
        outer_after += 1;
    });
    after_call = 0;
    m68k_regs.a[7] = 0xFFFFFE80;
    auto outer = [] {
        KORV_JSR(0x3100, 0x3000, 0x3106, 18);
        outer_after += 1;
    };
    outer();
    EXPECT_EQ(after_call, 0);
    EXPECT_EQ(outer_after, 1); // the request was for two levels: caller and the $3000 routine
    EXPECT_EQ(*return_request, 0u);
    EXPECT_EQ(stack_drop_bytes, 0u);
}

TEST_F(Dispatch, StrictJsrStackMismatchExitsWithCode3)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The push takes $FFFFFE80 to $FFFFFE7C and the callee leaves $FFFFFE7A, so A7 is neither slot
    // nor slot + 4. This exit needs jsr_strict_stack to be on.
    EXPECT_EXIT(
        {
            SetUp();
            dispatch_install(0x2000, misaligned_callee);
            m68k_regs.a[7] = 0xFFFFFE80;
            caller();
        },
        ::testing::ExitedWithCode(3),
        "JSR stack mismatch at \\$001000 -> \\$002000: pre=\\$FFFFFE80 slot=\\$FFFFFE7C post=\\$FFFFFE7A\n");
    // Without the variable the mismatch is ignored and 4 bytes are popped.
    jsr_strict_stack = 0;
    dispatch_install(0x2000, misaligned_callee);
    m68k_regs.a[7] = 0xFFFFFE80;
    caller();
    EXPECT_EQ(m68k_regs.a[7], 0xFFFFFE7Eu);
}

TEST_F(Dispatch, ComputedJsrRunsThroughAFrame)
{
    static DispatchFrame* seen_top;
    dispatch_install(0x2000, [] {
        seen_top = dispatch_frame_top;
        KORV_RTS();
    });
    // The caller's 12 bytes must not reach the callee: korv_jsr_computed sets the drop to 0 for
    // the call and restores it. Otherwise the callee's RTS would request 3 returns and "after"
    // would never be noted.
    stack_drop_bytes = 12;
    m68k_regs.a[0] = 0x00002000;
    auto computed = [] {
        KORV_JSR_COMPUTED(0x1000, m68k_regs.a[0], 0x1002, 16);
        note("after");
    };
    computed();
    EXPECT_NE(seen_top, nullptr);
    EXPECT_EQ(dispatch_frame_top, nullptr);
    EXPECT_EQ(stack_drop_bytes, 12u);
    EXPECT_EQ(m68k_regs.a[7], GAME_STACK_TOP);
    EXPECT_EQ(native_direct_calls, 0u);
    EXPECT_EQ(calls, (std::vector<std::string>{"after"}));
}

TEST_F(Dispatch, RtrRestoresConditionCodesAndPc)
{
    m68k_regs.sr = 0x2700;
    m68k_regs.a[7] = 0xFFFFFEF0;
    // Of the popped word only the low byte $1F reaches SR, so the $27 above it stays. The long
    // loses its top byte to the 24-bit mask, and A7 moves 2 + 4 bytes.
    bench_ram16(0xFFFEF0, 0xA51F);
    bench_ram32(0xFFFEF2, 0xAB012346);
    korv_rtr();
    EXPECT_EQ(m68k_regs.sr, 0x271Fu);
    EXPECT_EQ(m68k_regs.pc, 0x012346u);
    EXPECT_EQ(m68k_regs.a[7], 0xFFFFFEF6u);
    EXPECT_EQ(*return_request, 1u);
    EXPECT_EQ(run_cycles, 20u);
}

// ---- tail jumps

void chain_c() { note("c"); }
// Returns after storing its target; the loop that owns the top frame then starts the next routine.
void chain_b()
{
    note("b");
    KORV_TAIL(0x3000);
}
void chain_a()
{
    note("a");
    KORV_TAIL(0x2000);
}

TEST_F(Dispatch, TailJumpChainsRunInTheTrampoline)
{
    dispatch_install(0x1000, chain_a);
    dispatch_install(0x2000, chain_b);
    dispatch_install(0x3000, chain_c);
    EXPECT_EQ(call_68k_address(0x1000), nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(native_direct_tails, 2u);
    EXPECT_EQ(dispatch_frame_top, nullptr);

    // Inside an inline call the chain runs on the call's own frame and the caller continues.
    calls.clear();
    auto jsr_site = [] {
        KORV_JSR(0x0800, 0x1000, 0x0806, 18);
        note("back");
    };
    // korv_jsr runs chain_a directly and finds its own frame pending, so the rest of the chain
    // finishes before the return address is popped.
    jsr_site();
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "c", "back"}));
    EXPECT_EQ(m68k_regs.a[7], GAME_STACK_TOP);
}

TEST_F(Dispatch, ComputedTailAndFramePushLookUpOrCarryTheirRoutine)
{
    dispatch_install(0x2000, routine_b);
    dispatch_install(0x1000, [] {
        m68k_regs.a[1] = 0x2000;
        KORV_TAIL_COMPUTED(m68k_regs.a[1]);
    });
    call_68k_address(0x1000);
    EXPECT_EQ(calls, (std::vector<std::string>{"b"}));
    calls.clear();
    // $9999 has no row, yet routine_a runs, because the frame carries the routine and no lookup
    // takes place.
    dispatch_install(0x1000, [] { dispatch_frame_push(0x9999, routine_a); });
    call_68k_address(0x1000);
    EXPECT_EQ(calls, (std::vector<std::string>{"a"}));
    EXPECT_EQ(native_direct_tails, 1u);
}

TEST_F(Dispatch, StackDropTravelsWithTheTailCalledRoutine)
{
    static uint32_t seen_drop;
    dispatch_install(0x2000, [] { seen_drop = stack_drop_bytes; });
    dispatch_install(0x1000, [] {
        // Moves the 8 bytes into a local for the routine's body; they are added back before the
        // jump. call_68k_address leaves the drop alone, so the target sees 8.
        KORV_TAKE_STACK_DROP();
        EXPECT_EQ(stack_drop_bytes, 0u);
        KORV_HAND_BACK_STACK_DROP();
        KORV_TAIL(0x2000);
    });
    stack_drop_bytes = 8;
    call_68k_address(0x1000);
    EXPECT_EQ(seen_drop, 8u);
}

TEST_F(Dispatch, JumpTableSitesCountAComputedDispatch)
{
    dispatch_install(0x2000, routine_a);
    auto site = [] { KORV_JUMP_TABLE(0x2000); };
    site();
    EXPECT_EQ(dispatch_computed_count, 1u);
    EXPECT_EQ(calls, (std::vector<std::string>{"a"}));
}

uint64_t passes = 0;
void self_loop()
{
    ++passes;
    KORV_TAIL(0x1000);
}
void self_loop_with_frames()
{
    // A new video frame every 500,000 passes keeps the count per frame below the limit of
    // 1,000,000, though the 3,000,000 passes in total exceed it.
    if (++passes % 500000 == 0)
        sched.video_frame_counter += 1;
    if (passes == 3000000)
        return;
    KORV_TAIL(0x1000);
}

TEST_F(Dispatch, RunawayGuardCountsPassesPerVideoFrame)
{
    dispatch_install(0x1000, self_loop_with_frames);
    passes = 0;
    call_68k_address(0x1000);
    EXPECT_EQ(passes, 3000000u);
}

using DispatchDeath = Dispatch;

TEST_F(DispatchDeath, RunawayAndFramelessTailsExitWithCode2)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // self_loop never moves the video frame counter, so its passes add up until the guard exits.
    EXPECT_EXIT(
        {
            SetUp();
            dispatch_install(0x1000, self_loop);
            call_68k_address(0x1000);
        },
        ::testing::ExitedWithCode(2), "recompiled tail-dispatch runaway at \\$001000\n");
    EXPECT_EXIT(
        {
            SetUp();
            request_tail_call(0x12345678);
        },
        ::testing::ExitedWithCode(2), "recompiled tail call without dispatch frame at \\$345678\n");
    EXPECT_EXIT(
        {
            SetUp();
            dispatch_frame_push(0x2000, routine_a);
        },
        ::testing::ExitedWithCode(2), "recompiled tail call without dispatch frame at \\$002000\n");
}

TEST_F(DispatchDeath, RunawayTripsOnPassOneMillionAndOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // 1,000,000 passes in one frame are allowed, the next one is not.
    static uint64_t limit;
    // limit picks the pass that ends the chain. With 1,000,001 the last pass asks for no further
    // jump, yet the guard still exits, because it counts after the routine has run.
    dispatch_install(0x1000, [] {
        if (++passes == limit)
            return;
        KORV_TAIL(0x1000);
    });
    passes = 0;
    limit = 1000000;
    call_68k_address(0x1000);
    EXPECT_EQ(passes, 1000000u);
    EXPECT_EXIT(
        {
            passes = 0;
            limit = 1000001;
            call_68k_address(0x1000);
        },
        ::testing::ExitedWithCode(2), "runaway");
}

// ---- RAM jump chains

void jmp_long(uint32_t at, uint32_t target, uint16_t op = 0x4EF9)
{
    bench_ram16(at, op);
    bench_ram32(at + 2, target);
}

TEST_F(Dispatch, RamJumpChainsAreFollowedUpToFourHops)
{
    struct Case {
        const char* name;
        void (*build)();
        uint32_t start;
        uint32_t result;
    } cases[] = {
        {"jmp abs.l to rom", [] { jmp_long(0xFF8000, 0x00001000); }, 0xFF8000, 0x001000},
        {"jsr abs.l is followed like jmp", [] { jmp_long(0xFF8000, 0x12001000, 0x4EB9); }, 0xFF8000, 0x001000},
        {"jmp abs.w sign-extends",
         [] {
             bench_ram16(0xFF8000, 0x4EF8);
             bench_ram16(0xFF8002, 0x9000);
         },
         0xFF8000, 0xFF9000},
        {"jsr abs.w into rom",
         [] {
             bench_ram16(0xFF8000, 0x4EB8);
             bench_ram16(0xFF8002, 0x1000);
         },
         0xFF8000, 0x001000},
        {"jump to itself stops", [] { jmp_long(0xFF8000, 0xFF8000); }, 0xFF8000, 0xFF8000},
        {"four hops",
         [] {
             jmp_long(0xFF8000, 0xFF8010);
             jmp_long(0xFF8010, 0xFF8020);
             jmp_long(0xFF8020, 0xFF8030);
             jmp_long(0xFF8030, 0x001000);
         },
         0xFF8000, 0x001000},
        {"five jumps stop after the fourth",
         [] {
             // The fourth hop reaches $FF8040; its jump is not read although it leads to ROM.
             jmp_long(0xFF8000, 0xFF8010);
             jmp_long(0xFF8010, 0xFF8020);
             jmp_long(0xFF8020, 0xFF8030);
             jmp_long(0xFF8030, 0xFF8040);
             jmp_long(0xFF8040, 0x001000);
         },
         0xFF8000, 0xFF8040},
        {"other code stops at once", [] { bench_ram16(0xFF8000, 0x4E75); }, 0xFF8000, 0xFF8000},
        {"rom address is not followed", [] {}, 0x001000, 0x001000},
    };
    for (const Case& c : cases) {
        // Jumps left in RAM by the case before could lengthen a chain.
        SetUp();
        c.build();
        EXPECT_EQ(glue_resolve_ram_jump(c.start), c.result) << c.name;
        EXPECT_EQ(glue_resolve_ram_jump(c.start | 0xAB000000), c.result) << c.name;
    }
}

std::vector<uint32_t> ram_runs;
int ram_status = 0;
// Status 0 stands for code that ran; any other value sends dispatch_68k_address on to the table
// and the floor.
int fake_ram_run(uint32_t address, uint32_t* exit_pc)
{
    ram_runs.push_back(address);
    *exit_pc = 0;
    return ram_status;
}

TEST_F(Dispatch, RamCodeRunsInTheInterpreterUnlessAChainLeadsToARoutine)
{
    interp_hooks.run_dispatch = fake_ram_run;
    interp_hooks.bad_pc = [] { return 0xFF8042u; };
    interp_hooks.bad_op = [] { return static_cast<uint16_t>(0x4AFC); };
    dispatch_install(0x1000, routine_a);
    ram_runs.clear();

    jmp_long(0xFF8000, 0x001000);
    dispatch_68k_address(0xFF8000);
    EXPECT_EQ(calls, (std::vector<std::string>{"a"}));
    EXPECT_TRUE(ram_runs.empty());

    // The fifth jump's address is run by the interpreter.
    jmp_long(0xFF8000, 0xFF8010);
    jmp_long(0xFF8010, 0xFF8020);
    jmp_long(0xFF8020, 0xFF8030);
    jmp_long(0xFF8030, 0xFF8040);
    jmp_long(0xFF8040, 0x001000);
    ram_status = 0;
    dispatch_68k_address(0xFF8000);
    EXPECT_EQ(ram_runs, (std::vector<uint32_t>{0xFF8040}));

    // Unrunnable RAM code is reported once in a row, then treated as a miss.
    ram_status = 1;
    // $4AFC is none of the four jump opcodes, so resolving stops here and the words appear
    // unchanged in the message.
    bench_ram16(0xFF8050, 0x4AFC);
    bench_ram16(0xFF8052, 0x1234);
    bench_ram16(0xFF8054, 0x5678);
    bench_ram16(0xFF8056, 0x9ABC);
    uint64_t floor_calls = floor_state.calls;
    testing::internal::CaptureStderr();
    // The second call finds its address in dispatch_last_unrunnable_ram and prints nothing, but
    // still reaches the floor.
    dispatch_68k_address(0xFF8050);
    dispatch_68k_address(0xFF8050);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[dispatch][RAM] unrunnable RAM code $FF8050 status=1 words=4AFC 1234 5678 9ABC "
                   "bad_pc=$FF8042 bad_op=$4AFC\n");
    EXPECT_EQ(floor_state.calls, floor_calls + 2);
    EXPECT_EQ(ram_runs.back(), 0xFF8050u);
    EXPECT_EQ(dispatch_interp_runs, 3u) << "every interpreter run counts, the unrunnable ones too";
}

} // namespace
