/*
 * Tests the background worker with jobs that record their order and thread. The cases cover a pair
 * run with and without a worker, destruction during a job, and the start-up rules. Tests that need
 * a real thread skip themselves where engine_worker_create returns null.
 */
#include "runtime/sound/engine_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// Has no lock of its own, so a trace may be shared by both jobs only when they run on the same
// thread.
struct Trace {
    std::vector<std::string> steps;
    std::thread::id main_thread, job_thread;
};

void job_fn(void* p)
{
    auto* t = static_cast<Trace*>(p);
    t->job_thread = std::this_thread::get_id();
    t->steps.push_back("job");
}

void main_fn(void* p)
{
    auto* t = static_cast<Trace*>(p);
    t->main_thread = std::this_thread::get_id();
    t->steps.push_back("main");
}

// Without a worker the order is fixed, the job before main, and both run on the caller's thread; a
// null job is left out.
TEST(EngineWorker, PairWithoutWorkerRunsJobFirstOnCaller)
{
    Trace t;
    engine_work_run_pair(main_fn, &t, job_fn, &t, nullptr);
    ASSERT_EQ(t.steps.size(), 2u);
    EXPECT_EQ(t.steps[0], "job");
    EXPECT_EQ(t.steps[1], "main");
    EXPECT_EQ(t.job_thread, std::this_thread::get_id());
    Trace only;
    engine_work_run_pair(main_fn, &only, nullptr, nullptr, nullptr);
    EXPECT_EQ(only.steps, std::vector<std::string>{"main"});
}

TEST(EngineWorker, PairRunsJobOnWorkerAndWaits)
{
    EngineWorker* w = engine_worker_create();
    if (!w)
        GTEST_SKIP() << "single-CPU machine: no worker";
    // Two traces, because the two functions run at the same time here and would otherwise push
    // into one vector together.
    Trace main_t, job_t;
    for (int i = 0; i < 5; ++i)
        engine_work_run_pair(main_fn, &main_t, job_fn, &job_t, w);
    EXPECT_EQ(job_t.steps.size(), 5u); // every job finished before the call returned
    EXPECT_NE(job_t.job_thread, std::this_thread::get_id());
    EXPECT_EQ(main_t.main_thread, std::this_thread::get_id());
    // Read without the mutex: the last pair call has waited for the worker, and no job follows.
    EXPECT_EQ(w->completed, 5u);
    engine_worker_destroy(w);
}

TEST(EngineWorker, DestroyWaitsForRunningJob)
{
    EngineWorker* w = engine_worker_create();
    if (!w)
        GTEST_SKIP() << "single-CPU machine: no worker";
    // Static, since the job must be a lambda without captures to convert to EngineJob. It is reset
    // below because it keeps its value if the test is repeated.
    static std::atomic<bool> finished;
    finished = false;
    engine_worker_submit(
        w,
        [](void*) {
            // Long enough that destroy will normally be called while the job is still running.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            finished = true;
        },
        nullptr);
    engine_worker_destroy(w);
    EXPECT_TRUE(finished);
    engine_worker_destroy(nullptr);
}

TEST(EngineWorker, ShadowWorkerFollowsEnvironment)
{
    const struct {
        const char* value;
        // Whether this value permits a worker; the checks combine it with multi, as a single-CPU
        // machine gets none.
        bool created;
    } cases[] = {{"off", false}, {"0", false}, {"0x", true}, {"false", true}, {nullptr, true}};
    const bool multi = std::thread::hardware_concurrency() > 1;
    for (const auto& c : cases) {
        if (c.value)
            setenv("GENESIS_ENGINE_WORKERS", c.value, 1);
        else
            unsetenv("GENESIS_ENGINE_WORKERS");
        EXPECT_EQ(engine_worker_start_shadow(false, true), c.created && multi) << (c.value ? c.value : "(unset)");
        EXPECT_EQ(engine_pair_hook != nullptr, c.created && multi);
        testing::internal::CaptureStderr();
        // Shutting down inside the loop gives the next case a fresh start. With no worker it must
        // print nothing.
        engine_worker_shutdown();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, c.created && multi ? "[Engine work] mode=shadow completed=0\n" : "");
        EXPECT_EQ(engine_shadow_worker, nullptr);
    }
    unsetenv("GENESIS_ENGINE_WORKERS");
    // A benchmark run and an unarmed shadow each prevent the start, even with the variable unset.
    EXPECT_FALSE(engine_worker_start_shadow(true, true));
    EXPECT_FALSE(engine_worker_start_shadow(false, false));
}

} // namespace
