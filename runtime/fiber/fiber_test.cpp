/*
 * Exercises fibers from block layout through creation, switching and reset to the misuse that must
 * end the process. The small bodies at the top run on created fibers and hand control back by
 * switching to the thread's record, so the thread has to be converted before any of them is
 * entered. Normal runs are judged by the steps a body leaves in a shared trace. Fatal cases run
 * inside death-test statements, so the damage and the signal handler stay in a child process, and
 * are judged by message or exit code.
 */
#include "runtime/fiber/fiber.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/fiber_stack.h"

namespace {

// Every test that switches calls this first, since the bodies return through
// fiber_thread_record(). The expectation does not stop the test on null.
Fiber* thread_record()
{
    Fiber* t = fiber_convert_thread();
    EXPECT_NE(t, nullptr);
    return t;
}

// Lives on the test's own stack and is handed to a body as its entry argument, so it outlasts a
// reset of the fiber.
struct Trace {
    std::vector<int> steps;
    int rounds = 0;
};

// The counter i lives on the fiber's stack: it goes on across switches and starts at 0 again after
// a reset, which is how the tests tell resuming from restarting.
void looping_body(void* arg)
{
    auto* trace = static_cast<Trace*>(arg);
    for (int i = 0;; ++i) {
        // Recorded before switching away, so each switch into the fiber adds exactly one step.
        trace->steps.push_back(i);
        fiber_switch(fiber_thread_record());
    }
}

// Records 100, a value the other body does not reach in these tests, so a trace shows which body
// ran.
void other_body(void* arg)
{
    auto* trace = static_cast<Trace*>(arg);
    for (;;) {
        trace->steps.push_back(100);
        fiber_switch(fiber_thread_record());
    }
}

// Returns at once, which breaks the rule that a fiber entry loops forever.
void returning_body(void*) {}

// A global because the misuse bodies are started with a null argument.
Fiber* second_fiber = nullptr;
void switch_to_second_body(void*) { fiber_switch(second_fiber); }
void destroy_self_body(void*) { fiber_destroy(fiber_current()); }
void reset_self_body(void*) { fiber_reset(fiber_current(), looping_body, nullptr); }
// Overwrites the coroutine's magic from inside the fiber; the damage is noticed on the switch back
// and reported as a stack overflow.
void break_sentinel_body(void*)
{
    fiber_current()->coroutine->magic = 0;
    fiber_switch(fiber_thread_record());
}

} // namespace

// A stack size is first raised to the larger of 32 KB and the minimum, then rounded up to whole
// pages: 0x100 with 64 KB pages becomes 0x8000 and then 0x10000.
TEST(FiberLayout, SizesFollowPageSizeAndMinimum)
{
    struct Case {
        uint64_t page, stack, minimum;
        uint64_t header, guard, stack_size;
    } cases[] = {
        {4096, 0, 0, 4096, 0x10000, 0x8000},              // below 32 KB: 32 KB
        {4096, 0x9001, 0, 4096, 0x10000, 0xA000},         // rounded up to pages
        {4096, 0x1000, 0x20000, 4096, 0x10000, 0x20000},  // the minimum wins
        {0, 0x10000, 0, 4096, 0x10000, 0x10000},          // page size 0 counts as 4096
        {0x10000, 0x100, 0, 0x10000, 0x10000, 0x10000},   // 64 KB pages: whole pages everywhere
        {0x20000, 0x100, 0, 0x20000, 0x20000, 0x20000},   // guard is at least a page
        {4096, GAME_FIBER_STACK, GAME_FIBER_STACK, 4096, 0x10000, GAME_FIBER_STACK},
    };
    for (const Case& c : cases) {
        FiberLayout l = fiber_compute_layout(c.page, c.stack, c.minimum);
        EXPECT_EQ(l.header_size, c.header) << c.page << " " << c.stack;
        EXPECT_EQ(l.guard_size, c.guard) << c.page << " " << c.stack;
        EXPECT_EQ(l.stack_size, c.stack_size) << c.page << " " << c.stack;
        // The block is exactly its three parts, with no padding between or after them.
        EXPECT_EQ(l.block_size, c.header + c.guard + c.stack_size);
    }
}

// The answer is 1 when shstk stands as a whole word on the features line, 0 when the line lacks it
// and -1 when there is no such line or no text. The similar "_locked" line and the word "noshstk"
// must not count.
TEST(FiberShadowStack, StatusLineDecides)
{
    struct Case {
        const char* text;
        int state;
    } cases[] = {
        {"Name:\tx\nx86_Thread_features:\tshstk wrss\nx86_Thread_features_locked:\t\n", 1},
        {"x86_Thread_features:\twrss shstk", 1},
        {"x86_Thread_features:\t\nx86_Thread_features_locked:\tshstk\n", 0},
        {"x86_Thread_features:\twrss\n", 0},
        {"x86_Thread_features:\tnoshstk\n", 0},
        {"Name:\tx\n", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform_shadow_stack_state_from_status(c.text), c.state) << c.text;
    EXPECT_EQ(platform_shadow_stack_state_from_status(nullptr), -1);
    // This build runs without shadow stacks.
    EXPECT_NE(platform_user_shadow_stack_state(), 1);
}

TEST(Fiber, CreateSwitchResetDestroy)
{
    Fiber* thread = thread_record();
    EXPECT_EQ(thread->is_thread, 1u);
    EXPECT_EQ(thread->magic, FIBER_MAGIC);
    EXPECT_EQ(fiber_convert_thread(), thread); // once per process

    Trace trace;
    // Asks for 4 KB and gets the 32 KB floor, as the stack_end check below shows.
    Fiber* f = fiber_create(0x1000, 0, looping_body, &trace);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->magic, FIBER_MAGIC);
    EXPECT_EQ(f->is_thread, 0u);
    EXPECT_EQ(static_cast<char*>(f->stack_end) - static_cast<char*>(f->stack_begin), 0x8000);
    EXPECT_EQ(static_cast<char*>(f->stack_begin),
              static_cast<char*>(f->block_base) + f->header_size + f->guard_size);
    // The coroutine record sits at the start of the block, in the header below the guard.
    EXPECT_EQ(reinterpret_cast<void*>(f->coroutine), f->block_base);
    EXPECT_EQ(f->coroutine->state, CORO_SUSPENDED);
    EXPECT_TRUE(trace.steps.empty()); // not entered before the first switch

    // Each call returns once the body has switched back, so three calls leave the steps 0, 1 and
    // 2.
    for (int i = 0; i < 3; ++i)
        fiber_switch(f);
    EXPECT_EQ(trace.steps, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(fiber_current(), thread);
    EXPECT_EQ(f->coroutine->state, CORO_SUSPENDED);

    // Switching to the current fiber or to null does nothing.
    fiber_switch(thread);
    fiber_switch(nullptr);
    EXPECT_EQ(trace.steps.size(), 3u);

    // A reset starts again from the (new) body, on the same block.
    void* block = f->block_base;
    Trace other;
    ASSERT_EQ(fiber_reset(f, other_body, &other), 0);
    EXPECT_EQ(f->block_base, block);
    fiber_switch(f);
    EXPECT_EQ(other.steps, (std::vector<int>{100}));
    // The same trace is reused, so the restarted counter shows as a second 0 after the earlier 0,
    // 1, 2.
    ASSERT_EQ(fiber_reset(f, looping_body, &trace), 0);
    fiber_switch(f);
    EXPECT_EQ(trace.steps, (std::vector<int>{0, 1, 2, 0}));

    fiber_destroy(f);
    // Null and thread records are ignored.
    fiber_destroy(nullptr);
    // The magic checked next shows that the thread's record was left intact.
    fiber_destroy(thread);
    EXPECT_EQ(thread->magic, FIBER_MAGIC);
}

// A missing entry is reported by a null result, not by ending the process.
TEST(Fiber, CreateRefusesMissingEntry) { EXPECT_EQ(fiber_create(0x10000, 0, nullptr), nullptr); }

TEST(Fiber, GuardRegionIsNoAccess)
{
    // In this style the child runs the test binary again from the start of the test, so the fiber
    // it touches is one it made itself.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    thread_record();
    Trace trace;
    Fiber* f = fiber_create(0x8000, 0, looping_body, &trace);
    ASSERT_NE(f, nullptr);
    // The byte just below the usable stack belongs to the guard.
    char* guard = static_cast<char*>(f->stack_begin) - 1;
    // The volatile write keeps the compiler from dropping the store. The empty pattern accepts any
    // output, as the fault itself prints no message of ours.
    EXPECT_DEATH({ *reinterpret_cast<volatile char*>(guard) = 1; }, "");
    fiber_destroy(f);
}

using FiberDeath = ::testing::Test;

// Each body does its one forbidden thing on the first switch into it. If the switch came back
// instead, the statement would finish and the case would fail.
TEST(FiberDeath, MisuseIsFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        FiberEntry body;
        const char* message;
    } cases[] = {
        {returning_body, "\\[fiber\\] FATAL: fiber entry returned \\(it is contracted to loop forever\\)"},
        {switch_to_second_body, "\\[fiber\\] FATAL: unsupported switch \\(only thread <-> created fiber\\)"},
        {destroy_self_body, "\\[fiber\\] FATAL: fiber_destroy on the currently running fiber"},
        {reset_self_body, "\\[fiber\\] FATAL: fiber_reset on the currently running fiber"},
        {break_sentinel_body,
         "\\[fiber\\] minicoro: coroutine stack overflow, try increasing the stack size\n\\[fiber\\] FATAL: Stack "
         "overflow"},
    };
    for (const Case& c : cases) {
        // Both fibers are made inside the statement, so they exist in the child that dies. Just
        // one case uses the second fiber, as the target of a switch between two created fibers.
        EXPECT_DEATH(
            {
                thread_record();
                second_fiber = fiber_create(0x8000, 0, looping_body, nullptr);
                Fiber* f = fiber_create(0x8000, 0, c.body, nullptr);
                fiber_switch(f);
            },
            c.message);
    }
}

// The zeroed record fails the fiber's own target check. The other two keep a valid fiber magic, so
// they get past it and are stopped by the coroutine library's checks.
TEST(FiberDeath, BadTargetsAreFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            thread_record();
            Fiber bogus{};
            fiber_switch(&bogus);
        },
        "\\[fiber\\] FATAL: fiber_switch with an unconverted thread or invalid target");
    EXPECT_DEATH(
        {
            thread_record();
            Fiber* f = fiber_create(0x8000, 0, looping_body, nullptr);
            f->coroutine->state = CORO_RUNNING;
            fiber_switch(f);
        },
        "\\[fiber\\] minicoro: attempt to resume a coroutine that is not suspended\n\\[fiber\\] FATAL: Coroutine not "
        "suspended");
    EXPECT_DEATH(
        {
            thread_record();
            Fiber* f = fiber_create(0x8000, 0, looping_body, nullptr);
            f->coroutine = nullptr;
            fiber_switch(f);
        },
        "\\[fiber\\] minicoro: attempt to resume an invalid coroutine\n\\[fiber\\] FATAL: Invalid coroutine");
}

namespace {
// A global because a signal handler receives no argument of ours.
Fiber* overflow_fiber = nullptr;
// The handler needs a stack of its own: the fiber's is used up when the fault arrives.
uint8_t alt_stack[64 * 1024];

// Exits with 7 when the fault address lies in the guard and 8 otherwise. With stack_begin 0x50000
// and a guard of 0x10000, addresses 0x40000 to 0x4FFFF give 7. It uses _exit, which may be called
// from a signal handler.
void on_segv(int, siginfo_t* info, void*)
{
    auto* addr = static_cast<char*>(info->si_addr);
    char* guard_end = static_cast<char*>(overflow_fiber->stack_begin);
    char* guard_begin = guard_end - overflow_fiber->guard_size;
    _exit(addr >= guard_begin && addr < guard_end ? 7 : 8);
}

// Each frame takes at least 512 bytes, so a 0x8000 stack holds fewer than 64 of them and the depth
// limit is not reached. Reading pad after the call keeps the recursion from becoming a loop.
int recurse(int depth)
{
    volatile char pad[512];
    pad[0] = static_cast<char>(depth);
    if (depth > (1 << 30))
        return 0;
    return recurse(depth + 1) + pad[0];
}

void overflow_body(void*) { recurse(0); }
} // namespace

// The alternate stack and the handler are set up before the switch, since the fault comes during
// it. Code 7 proves that the overflow ran into the guard and not into other memory.
TEST(FiberDeath, StackOverflowHitsTheGuard)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            stack_t ss{};
            ss.ss_sp = alt_stack;
            ss.ss_size = sizeof alt_stack;
            sigaltstack(&ss, nullptr);
            struct sigaction sa {};
            sa.sa_sigaction = on_segv;
            sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
            sigaction(SIGSEGV, &sa, nullptr);
            thread_record();
            overflow_fiber = fiber_create(0x8000, 0, overflow_body, nullptr);
            fiber_switch(overflow_fiber);
        },
        ::testing::ExitedWithCode(7), "");
}
