/*
 * Keeps two process-wide atomic counts of marked writes and can swap stderr for a stream that
 * feeds them. Output to that stream reaches write_marked, whose EndWrite spans the whole loop,
 * retries included. The counts are read without a lock.
 */
#include "platform/end_write.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace {

std::atomic<int> in_flight{0};
std::atomic<uint64_t> events{0};

ssize_t write_marked(void*, const char* data, size_t size)
{
    const EndWrite writing;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(STDERR_FILENO, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return done > 0 ? static_cast<ssize_t>(done) : -1;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

} // namespace

void end_write_enter()
{
    in_flight.fetch_add(1);
    events.fetch_add(1);
}

void end_write_leave()
{
    // Raised before in_flight drops, so a reader that sees this write gone also finds its end
    // counted.
    events.fetch_add(1);
    in_flight.fetch_sub(1);
}

int end_write_in_flight() { return in_flight.load(); }
uint64_t end_write_events() { return events.load(); }

bool end_write_take_stderr()
{
    static bool taken = false;
    if (taken)
        return true;
    cookie_io_functions_t io{};
    io.write = write_marked;
    std::FILE* marked = ::fopencookie(nullptr, "w", io);
    if (!marked)
        return false;
    std::setvbuf(marked, nullptr, _IONBF, 0);
    // Text still held by the old stream goes out before the swap, ahead of later lines.
    std::fflush(stderr);
    stderr = marked;
    taken = true;
    return true;
}
