/*
 * Collects bytes in one of two buffers while a worker writes the other to the C file. A swap first
 * waits for the earlier hand-off, so at most one write per stream is under way and the bytes keep
 * their order. A failure stays in the stream and makes later writes refuse. Closing drains what is
 * left, and streams still in the open list at process exit are closed by the exit handler.
 */
#include "persist/stream/host_stream.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/write_seam.h"
#include "runtime/sound/engine_worker.h"

namespace {

HostStream* open_streams;
bool exit_handler_registered;

// May run on the worker, so it leaves the reason in `last_errno` only; host_stream_wait turns it
// into the error state on the caller's side.
bool write_out(HostStream* s)
{
    const bool ok = seam_fwrite(s->pending_buffer, s->pending_length, s->file) && !std::ferror(s->file);
    if (!ok)
        s->last_errno = errno != 0 ? errno : EIO;
    return ok;
}

void set_error(HostStream* s, int error)
{
    // The first reason is kept; later failures do not replace it.
    if (!s->error_number)
        s->error_number = error != 0 ? error : EIO;
    s->error = 1;
}

// Swap, wait and fflush; true when everything reached the file.
bool drain(HostStream* s)
{
    const bool swapped = host_stream_swap(s) != 0;
    // The swap only hands the last buffer over; its result is known after this wait, and fflush
    // must come after that write.
    const bool waited = host_stream_wait(s) != 0;
    bool good = swapped && waited;
    if (!seam_fflush(s->file) || std::ferror(s->file)) {
        set_error(s, errno);
        good = false;
    }
    return good && !s->error;
}

void add_failure(std::string& failures, const HostStream* s)
{
    if (!failures.empty())
        failures += ", ";
    failures += host_stream_failure(s);
}

void unlink_stream(HostStream* s)
{
    // Walks the links rather than the streams, so the head is taken out the same way as one in the
    // middle.
    for (HostStream** p = &open_streams; *p; p = &(*p)->next) {
        if (*p == s) {
            *p = s->next;
            return;
        }
    }
}

} // namespace

HostStream* host_stream_open(FILE* file, const char* path)
{
    if (!file)
        return nullptr;
    // Done before anything is allocated, so a refused registration leaves nothing to undo.
    if (!exit_handler_registered) {
        if (std::atexit(host_stream_atexit_flush) != 0)
            return nullptr;
        exit_handler_registered = true;
    }
    // One zeroed block holds the stream and both buffers: a single free releases them, and the
    // counters and flags start at 0.
    const size_t total = sizeof(HostStream) + 2 * HOST_STREAM_BUFFER;
    auto* block = static_cast<uint8_t*>(std::calloc(1, total));
    if (!block)
        return nullptr;
    auto* s = reinterpret_cast<HostStream*>(block);
    if (path && !(s->path = strdup(path))) {
        std::free(block);
        return nullptr;
    }
    s->file = file;
    s->capacity = HOST_STREAM_BUFFER;
    s->buffers[0] = block + sizeof(HostStream);
    s->buffers[1] = s->buffers[0] + HOST_STREAM_BUFFER;
    s->worker = engine_worker_create();
    s->next = open_streams;
    open_streams = s;
    return s;
}

int host_stream_write(HostStream* s, const void* data, size_t bytes)
{
    if (!s || (!data && bytes > 0) || s->error)
        return 0;
    const auto* p = static_cast<const uint8_t*>(data);
    // With 262140 bytes filled, a write of 10 copies 4, swaps, and puts the other 6 at the start
    // of the second buffer.
    while (bytes > 0) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(bytes, s->capacity - s->fill));
        std::memcpy(s->buffers[s->current] + s->fill, p, n);
        s->fill += n;
        p += n;
        bytes -= n;
        if (s->fill == s->capacity && !host_stream_swap(s))
            return 0;
    }
    return 1;
}

int host_stream_swap(HostStream* s)
{
    // Without this wait the flip below could give the caller the buffer the worker is still
    // reading.
    if (!host_stream_wait(s))
        return 0;
    if (s->fill == 0)
        return 1;
    s->pending_buffer = s->buffers[s->current];
    s->pending_length = s->fill;
    s->current ^= 1;
    s->fill = 0;
    s->last_ok = 0;
    s->pending = 1;
    // With no worker the write is already done here, but its failure is still reported by the next
    // wait, not by this return value.
    if (!s->worker)
        s->last_ok = write_out(s) ? 1 : 0;
    else
        engine_worker_submit(s->worker, host_stream_job, s);
    return 1;
}

void host_stream_job(void* arg)
{
    auto* s = static_cast<HostStream*>(arg);
    s->last_ok = write_out(s) ? 1 : 0;
}

int host_stream_wait(HostStream* s)
{
    // A hand-off's result is collected once; `write_failed` then makes every later wait return 0.
    if (s->pending) {
        if (s->worker)
            engine_worker_wait(s->worker);
        if (!s->last_ok) {
            s->write_failed = 1;
            set_error(s, s->last_errno);
        }
        s->pending_length = 0;
        s->pending = 0;
    }
    return s->write_failed ? 0 : 1;
}

int host_stream_flush_all(std::string* failures)
{
    int result = 1;
    // Goes on past a failed stream so the others are still flushed.
    for (HostStream* s = open_streams; s; s = s->next)
        if (!drain(s)) {
            result = 0;
            if (failures)
                add_failure(*failures, s);
        }
    return result;
}

int host_stream_close(HostStream* s, std::string* failure)
{
    if (!s)
        return 1;
    const bool good = drain(s);
    // The text is built before the path is freed below.
    if (!good && failure)
        *failure = host_stream_failure(s);
    engine_worker_destroy(s->worker);
    unlink_stream(s);
    std::free(s->path);
    std::free(s);
    return good ? 1 : 0;
}

std::string host_stream_failure(const HostStream* s)
{
    if (!s || !s->error)
        return "";
    return std::string(s->path ? s->path : "(unnamed capture file)") + ": " +
           std::strerror(s->error_number != 0 ? s->error_number : EIO);
}

void host_stream_atexit_flush()
{
    // Closing unlinks the head whether or not its write worked, so the loop ends.
    while (open_streams) {
        std::string failure;
        if (!host_stream_close(open_streams, &failure))
            std::fprintf(stderr, "[host-stream] file write failed at exit (%s)\n", failure.c_str());
    }
}
