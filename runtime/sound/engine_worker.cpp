/*
 * Runs single jobs on a background thread, so the mixer can do two pieces of work at once.
 * Submitter and thread share a one-job slot guarded by a mutex, and one condition variable signals
 * both a filled and a freed slot. A non-null job means that work is waiting or running, so waiting
 * for null is waiting for completion.
 */
#include "runtime/sound/engine_worker.h"

#include <pthread.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>

EngineWorker* engine_shadow_worker = nullptr;
EnginePairRunner engine_pair_hook = nullptr;

namespace {

void engine_worker_thread(EngineWorker* w)
{
    // Linux limits thread names to 15 characters.
    pthread_setname_np(pthread_self(), "Genesis engine");
    std::unique_lock lock(w->mutex);
    for (;;) {
        w->condition.wait(lock, [w] { return w->job != nullptr || w->stop; });
        if (w->stop)
            break;
        const EngineJob job = w->job;
        void* arg = w->job_arg;
        // The job runs unlocked, so the main thread can take the mutex meanwhile. The slot is
        // cleared only afterwards, which is what lets waiters treat a free slot as a finished job.
        lock.unlock();
        job(arg);
        lock.lock();
        ++w->completed;
        w->job = nullptr;
        w->job_arg = nullptr;
        w->condition.notify_all();
    }
}

} // namespace

EngineWorker* engine_worker_create()
{
    // The standard library may report 0 when the count is unknown; that gives no worker either.
    if (std::thread::hardware_concurrency() <= 1)
        return nullptr;
    auto* w = new (std::nothrow) EngineWorker;
    if (!w)
        return nullptr;
    try {
        w->thread = std::thread(engine_worker_thread, w);
    } catch (const std::system_error&) {
        delete w;
        return nullptr;
    }
    return w;
}

void engine_worker_wait(EngineWorker* w)
{
    std::unique_lock lock(w->mutex);
    w->condition.wait(lock, [w] { return w->job == nullptr; });
}

void engine_worker_submit(EngineWorker* w, EngineJob job, void* arg)
{
    engine_worker_wait(w);
    // The mutex is released between the wait and this lock. The slot stays free in between because
    // one thread does the submitting.
    std::lock_guard lock(w->mutex);
    w->job = job;
    w->job_arg = arg;
    w->condition.notify_all();
}

void engine_worker_destroy(EngineWorker* w)
{
    if (!w)
        return;
    {
        std::unique_lock lock(w->mutex);
        w->condition.wait(lock, [w] { return w->job == nullptr; });
        w->stop = true;
        w->condition.notify_all();
    }
    // Joined outside the block above: the thread needs the mutex to wake up and see stop.
    w->thread.join();
    delete w;
}

void engine_work_run_pair(EngineJob main, void* main_arg, EngineJob job, void* job_arg, EngineWorker* w)
{
    if (!w) {
        if (job)
            job(job_arg);
        main(main_arg);
        return;
    }
    if (job)
        engine_worker_submit(w, job, job_arg);
    main(main_arg);
    engine_worker_wait(w);
}

bool engine_worker_start_shadow(bool benchmark, bool shadow_armed)
{
    if (benchmark || !shadow_armed)
        return false;
    const char* v = std::getenv("GENESIS_ENGINE_WORKERS");
    // Exact matches only: "false" or "0x" still starts the worker.
    if (v && (std::strcmp(v, "off") == 0 || std::strcmp(v, "0") == 0))
        return false;
    EngineWorker* w = engine_worker_create();
    if (!w)
        return false;
    engine_shadow_worker = w;
    engine_pair_hook = engine_work_run_pair;
    // An earlier explicit shutdown does no harm, since the exit call then finds a null worker and
    // returns.
    std::atexit(engine_worker_shutdown);
    return true;
}

void engine_worker_shutdown()
{
    EngineWorker* w = engine_shadow_worker;
    engine_pair_hook = nullptr;
    engine_shadow_worker = nullptr;
    if (!w)
        return;
    uint64_t completed;
    {
        std::lock_guard lock(w->mutex);
        completed = w->completed;
    }
    std::fprintf(stderr, "[Engine work] mode=shadow completed=%" PRIu64 "\n", completed);
    engine_worker_destroy(w);
}
