#pragma once
// A background thread that runs one job at a time for the main thread. Submitters wait for the
// slot to be free instead of queueing. All submits come from one thread.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

using EngineJob = void (*)(void* arg);

struct EngineWorker {
    std::thread thread;
    std::mutex mutex;
    std::condition_variable condition;
    EngineJob job = nullptr;   // null: the slot is free
    void* job_arg = nullptr;
    bool stop = false;
    uint64_t completed = 0;
};

// None on a machine with one CPU or when the thread cannot be started.
EngineWorker* engine_worker_create();
// Waits for the slot to be free, stops and joins the thread, frees the worker. Null: nothing.
void engine_worker_destroy(EngineWorker* w);
// Puts a job into the slot once it is free.
void engine_worker_submit(EngineWorker* w, EngineJob job, void* arg);
// Waits until the slot is free.
void engine_worker_wait(EngineWorker* w);
// Runs `job` on the worker while the caller runs `main`, then waits for the worker. Without a
// worker both run here, the job first. Without a job only `main` runs.
void engine_work_run_pair(EngineJob main, void* main_arg, EngineJob job, void* job_arg, EngineWorker* w);

using EnginePairRunner = void (*)(EngineJob main, void* main_arg, EngineJob job, void* job_arg, EngineWorker* w);
// The FM shadow's worker and the mixer's parallel-work hook; both null when no worker exists.
extern EngineWorker* engine_shadow_worker;
extern EnginePairRunner engine_pair_hook;

// Start-up: creates the shadow's worker (not under --benchmark, only with the shadow armed,
// not when GENESIS_ENGINE_WORKERS is "off" or "0") and installs the hook; registers the exit
// handler. True when a worker runs.
bool engine_worker_start_shadow(bool benchmark, bool shadow_armed);
// Detaches the hook and the worker, reports the completed jobs and destroys the worker.
void engine_worker_shutdown();
