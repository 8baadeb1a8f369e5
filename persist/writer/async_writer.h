#pragma once
// Whole-file writes on the engine worker thread, with the result handed back on the caller's
// thread. One write is in flight at a time; the data are copied at submission, so the caller may
// go on changing its own copy while the disk is written.
#include <cstdint>
#include <string>

struct EngineWorker;

using AsyncWriteFn = bool (*)(const std::string& path, const void* data, size_t size);
using AsyncWriteDone = void (*)(const std::string& path, const uint8_t* written, uint64_t size, uintptr_t user);

struct AsyncFileWriter {
    EngineWorker* worker;     // made on the first submission; none: writes run on the caller's thread
    AsyncWriteFn write;
    AsyncWriteDone completion; // after a successful write, on the caller's thread; may be none
    uintptr_t user;
    std::string path;
    uint64_t size;
    uint8_t* last_written;    // the data most recently written successfully
    uint8_t* staging;         // the data of the write in flight
    uint32_t pending;         // a write was submitted and not yet collected
    uint32_t result;          // set by the job
    uint32_t failed;          // sticky: some write failed
    uint32_t worker_created;  // creation of the worker was tried
    int error;                // errno of the latest failed write (0 while none failed)
};

// One allocation holding the header and both buffers of `size` bytes; last_written starts as a
// copy of `initial` (zeros when none). None when memory runs out or `write` is missing.
AsyncFileWriter* async_writer_create(const std::string& path, uint64_t size, AsyncWriteFn write,
                                     AsyncWriteDone completion, uintptr_t user, const void* initial);
// 1 submitted, 0 busy (a write is still in flight), -1 failed (no writer or data, or a write has
// failed before).
int async_writer_submit(AsyncFileWriter* w, const void* data);
// Collects a finished write without waiting for one in flight; 1 while no write has failed.
int async_writer_collect(AsyncFileWriter* w);
// Waits until the worker has finished the write in flight (nothing without a worker).
void async_writer_wait(AsyncFileWriter* w);
// The worker's job: result := write(path, staging, size).
void async_writer_job(void* writer);
// Waits for the write in flight, collects it (its completion runs), stops the worker and frees
// the writer. Returns the last collect result; 1 for no writer.
int async_writer_destroy(AsyncFileWriter* w);
