/*
 * Runs whole-file writes on a worker, or on the caller's thread when there is none, and hands the
 * result back on the thread that collects it. Submitting first collects a finished write, then
 * fills the staging buffer and passes the writer to the job, which records just the result and the
 * error. Collecting clears the pending mark, copies staged data to the last written buffer and
 * calls the completion. While a write is pending, staging belongs to the job and must not be
 * refilled.
 */
#include "persist/writer/async_writer.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>

#include "runtime/sound/engine_worker.h"

namespace {

bool job_slot_busy(EngineWorker* worker)
{
    std::lock_guard lock(worker->mutex);
    return worker->job != nullptr;
}

} // namespace

AsyncFileWriter* async_writer_create(const std::string& path, uint64_t size, AsyncWriteFn write,
                                     AsyncWriteDone completion, uintptr_t user, const void* initial)
{
    // Keeps the header plus twice the size from wrapping around in the allocation below.
    if (!write || size > SIZE_MAX / 2 - sizeof(AsyncFileWriter))
        return nullptr;
    void* block = ::operator new(sizeof(AsyncFileWriter) + 2 * size, std::nothrow);
    if (!block)
        return nullptr;
    AsyncFileWriter* w;
    try {
        // Copying the path may throw; the raw block must then be released by hand.
        w = new (block) AsyncFileWriter{nullptr, write, completion, user, path, size, nullptr, nullptr, 0, 0, 0, 0, 0};
    } catch (const std::bad_alloc&) {
        ::operator delete(block);
        return nullptr;
    }
    w->last_written = static_cast<uint8_t*>(block) + sizeof(AsyncFileWriter);
    w->staging = w->last_written + size;
    if (initial)
        std::memcpy(w->last_written, initial, size);
    else
        std::memset(w->last_written, 0, size);
    return w;
}

void async_writer_job(void* writer)
{
    auto* w = static_cast<AsyncFileWriter*>(writer);
    // A write that fails without setting errno is thus reported as EIO, not with a stale value.
    errno = 0;
    w->result = w->write(w->path, w->staging, w->size) ? 1 : 0;
    if (!w->result)
        w->error = errno != 0 ? errno : EIO;
}

void async_writer_wait(AsyncFileWriter* w)
{
    if (w && w->worker)
        engine_worker_wait(w->worker);
}

int async_writer_collect(AsyncFileWriter* w)
{
    if (!w)
        return 1;
    if (!w->pending)
        return w->failed ? 0 : 1;
    if (w->worker) {
        if (job_slot_busy(w->worker))
            return w->failed ? 0 : 1;
        // The locked read above orders the job's result before the reads below.
        engine_worker_wait(w->worker);
    }
    // Cleared before the completion runs, so the callback finds the writer idle.
    w->pending = 0;
    if (w->result) {
        std::memcpy(w->last_written, w->staging, w->size);
        if (w->completion)
            w->completion(w->path, w->last_written, w->size, w->user);
    } else {
        w->failed = 1;
    }
    return w->failed ? 0 : 1;
}

int async_writer_submit(AsyncFileWriter* w, const void* data)
{
    if (!w || !data || !async_writer_collect(w))
        return -1;
    if (w->pending)
        return 0;
    if (!w->worker_created) {
        // Set before the attempt, so a creation that yields no worker is not repeated at the next
        // submission.
        w->worker_created = 1;
        w->worker = engine_worker_create();
    }
    std::memcpy(w->staging, data, w->size);
    w->pending = 1;
    w->result = 0;
    if (w->worker)
        engine_worker_submit(w->worker, async_writer_job, w);
    else
        async_writer_job(w);
    // Without a worker the write has already ended, so its failure comes back here as -1.
    return async_writer_collect(w) ? 1 : -1;
}

int async_writer_destroy(AsyncFileWriter* w)
{
    if (!w)
        return 1;
    async_writer_wait(w);
    const int result = async_writer_collect(w);
    engine_worker_destroy(w->worker);
    w->~AsyncFileWriter();
    ::operator delete(w);
    return result;
}
