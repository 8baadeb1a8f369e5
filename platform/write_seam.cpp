/*
 * Keeps one failure record per step and has the file calls consult it around the real system call.
 * The setters fill the records, directly or from a parsed text; write_seam_fails either uses up a
 * pass or sets errno, and the seam_ functions turn that into the failure result of the call they
 * wrap. The records are shared between threads without a lock, so order matters: a new error is
 * stored after its count, and readers load the error before the count.
 */
#include "platform/write_seam.h"

#include "platform/end_write.h"
#include "platform/held_folder.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdio_ext.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Per step: the error it fails with (0: none) and how many times it still goes through first.
// Read on the writer threads too.
struct StepFailure {
    std::atomic<int> error{0};
    std::atomic<unsigned> passes{0};
};
// Static and zero at start, so no step fails until a setter runs.
StepFailure failures[WRITE_STEP_COUNT];

// Indexed by WriteStep's value, so the order must be the enum's.
const char* const STEP_NAMES[WRITE_STEP_COUNT] = {"create", "write",  "flush",       "close",
                                                  "fsync",  "rename", "folder-sync", "read"};

const struct {
    const char* name;
    int error;
} ERRORS[] = {{"ENOSPC", ENOSPC}, {"EDQUOT", EDQUOT}, {"EROFS", EROFS}, {"EACCES", EACCES}, {"EIO", EIO}};

// The most times "<ERROR>@<step>:<n>" lets a step through.
constexpr unsigned long PASSES_MAX = 1000000;

// Takes a length because the name may end at an '@' instead of a terminator. Length and characters
// must both match, so "EIO-DIRSYNC" before an '@' is not taken for EIO.
int error_named(const char* name, size_t n)
{
    for (const auto& k : ERRORS)
        if (std::strlen(k.name) == n && std::strncmp(name, k.name, n) == 0)
            return k.error;
    return 0;
}

std::string error_name(int error)
{
    for (const auto& k : ERRORS)
        if (k.error == error)
            return k.name;
    return "errno " + std::to_string(error);
}

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& words, const char* last)
{
    std::string text;
    for (size_t k = 0; k < words.size(); ++k)
        text += (k == 0 ? "" : k + 1 == words.size() ? last : ", ") + words[k];
    return text;
}

} // namespace

void write_seam_set(WriteStep step, int error, unsigned passes)
{
    StepFailure& f = failures[static_cast<unsigned>(step)];
    // Switched off first, so a check that begins between these stores does not pair the old error
    // with the new count. The release store below makes the count visible to whoever acquires the
    // new error.
    f.error.store(0, std::memory_order_relaxed);
    f.passes.store(passes, std::memory_order_relaxed);
    f.error.store(error, std::memory_order_release);
}

void write_seam_clear()
{
    for (unsigned k = 0; k < WRITE_STEP_COUNT; ++k)
        write_seam_set(static_cast<WriteStep>(k), 0);
}

void write_seam_fail_as_disk(int error)
{
    // All three steps are written each time, so going from ENOSPC to EIO also stops the write
    // failures. An error of 0 counts as not full and clears all three.
    const bool full = error == ENOSPC || error == EDQUOT;
    write_seam_set(WriteStep::write, full ? error : 0);
    write_seam_set(WriteStep::create, full ? 0 : error);
    write_seam_set(WriteStep::rename, full ? 0 : error);
}

int write_seam_fails(WriteStep step)
{
    StepFailure& f = failures[static_cast<unsigned>(step)];
    const int error = f.error.load(std::memory_order_acquire);
    if (error == 0)
        return 0;
    unsigned left = f.passes.load(std::memory_order_relaxed);
    // A failed exchange reloads `left`, so two threads never take the same pass and the count
    // never drops below 0. With 2 passes, the third call is the first to fail.
    while (left > 0)
        if (f.passes.compare_exchange_weak(left, left - 1, std::memory_order_relaxed))
            return 0;
    errno = error;
    return error;
}

const char* write_step_name(WriteStep step) { return STEP_NAMES[static_cast<unsigned>(step)]; }

bool write_seam_set_from_text(const char* text)
{
    if (!text)
        return false;
    if (std::strcmp(text, "EIO-DIRSYNC") == 0) {
        write_seam_set(WriteStep::folder_sync, EIO);
        return true;
    }
    const char* at = std::strchr(text, '@');
    // For "ENOSPC@flush:2" the name is the 6 characters before the '@'; without one it is the
    // whole text.
    const int error = error_named(text, at ? static_cast<size_t>(at - text) : std::strlen(text));
    if (error == 0)
        return false;
    if (!at) {
        write_seam_fail_as_disk(error);
        return true;
    }
    const char* step = at + 1;
    const char* colon = std::strchr(step, ':');
    const size_t n = colon ? static_cast<size_t>(colon - step) : std::strlen(step);
    unsigned passes = 0;
    if (colon) {
        char* end = nullptr;
        const unsigned long v = std::strtoul(colon + 1, &end, 10);
        // strtoul itself would take a sign, leading spaces or no digits at all, hence the check of
        // the first character. A number too large comes back as ULONG_MAX and is refused by the
        // limit.
        if (colon[1] < '0' || colon[1] > '9' || *end != '\0' || v > PASSES_MAX)
            return false;
        passes = static_cast<unsigned>(v);
    }
    // Nothing has been set up to here, so a refused text leaves the earlier failures in force.
    for (unsigned k = 0; k < WRITE_STEP_COUNT; ++k)
        if (std::strlen(STEP_NAMES[k]) == n && std::strncmp(step, STEP_NAMES[k], n) == 0) {
            write_seam_set(static_cast<WriteStep>(k), error, passes);
            return true;
        }
    return false;
}

std::string write_seam_forms()
{
    std::vector<std::string> errors, steps;
    for (const auto& k : ERRORS)
        errors.push_back(k.name);
    for (const char* name : STEP_NAMES)
        steps.push_back(name);
    return "<ERROR>@<step> or <ERROR>@<step>:<n> (ERROR one of " + listed(errors, ", ") + "; step one of " +
           listed(steps, ", ") + "; n from 0 to " + std::to_string(PASSES_MAX) +
           ", the times the step goes through first), or a bare " + listed(errors, ", ") + " or EIO-DIRSYNC";
}

std::string write_seam_described()
{
    std::string groups;
    bool said[WRITE_STEP_COUNT] = {};
    for (unsigned k = 0; k < WRITE_STEP_COUNT; ++k) {
        const int error = failures[k].error.load(std::memory_order_acquire);
        if (error == 0 || said[k])
            continue;
        const unsigned passes = failures[k].passes.load(std::memory_order_relaxed);
        std::vector<std::string> steps;
        // Starts at k because an earlier step with the same error and count would already have
        // marked this one as said. For a bare EROFS, create gathers rename too, and rename is
        // skipped later.
        for (unsigned j = k; j < WRITE_STEP_COUNT; ++j)
            if (failures[j].error.load(std::memory_order_acquire) == error &&
                failures[j].passes.load(std::memory_order_relaxed) == passes) {
                said[j] = true;
                steps.push_back(STEP_NAMES[j]);
            }
        groups += (groups.empty() ? "every " : "; every ") + listed(steps, " and ") +
                  (passes > 0 ? " after the next " + std::to_string(passes) : std::string()) + " fails with " +
                  error_name(error);
    }
    return groups;
}

std::FILE* seam_fopen(const std::string& path, const char* mode)
{
    if (write_seam_fails(WriteStep::create))
        return nullptr;
    return held_fopen(path, mode);
}

bool seam_fwrite(const void* data, size_t n, std::FILE* f)
{
    const EndWrite writing;
    // An empty write neither fails nor uses up a pass.
    if (n > 0 && write_seam_fails(WriteStep::write))
        return false;
    // Cleared so that a failure does not report an errno left by an earlier call.
    errno = 0;
    return std::fwrite(data, 1, n, f) == n;
}

bool seam_fflush(std::FILE* f)
{
    const EndWrite writing;
    if (const int error = write_seam_fails(WriteStep::flush)) {
        // Without the purge, the later fclose would still write the buffered bytes to the file.
        __fpurge(f);
        errno = error;
        return false;
    }
    errno = 0;
    return std::fflush(f) == 0;
}

bool seam_fclose(std::FILE* f)
{
    const EndWrite writing;
    if (const int error = write_seam_fails(WriteStep::close)) {
        // Purged before fclose, which would otherwise write the buffer out and leave the file
        // whole despite the reported failure.
        __fpurge(f);
        std::fclose(f);
        errno = error;
        return false;
    }
    errno = 0;
    return std::fclose(f) == 0;
}

size_t seam_fread(void* data, size_t n, std::FILE* f, int* error)
{
    *error = 0;
    if (n > 0 && write_seam_fails(WriteStep::read)) {
        const int injected = errno;
        // Asked for 12 bytes of a 10-byte file, this gives 6. The error is kept aside because
        // fread may change errno.
        const size_t got = std::fread(data, 1, n / 2, f);
        *error = injected;
        errno = injected;
        return got;
    }
    errno = 0;
    const size_t got = std::fread(data, 1, n, f);
    // A short count alone is the end of the file; only the stream's error flag makes it a failure,
    // with EIO if errno was not set.
    if (got < n && std::ferror(f))
        *error = errno != 0 ? errno : EIO;
    return got;
}

int seam_create(const std::string& path, unsigned mode)
{
    if (write_seam_fails(WriteStep::create))
        return -1;
    const int fd = held_open(path, O_WRONLY | O_CREAT | O_EXCL, mode & 07777);
    // 0666 stays as umask left it. Any other mode is set again, since umask may have removed bits:
    // 0644 under umask 077 is created as 0600.
    if (fd < 0 || mode == 0666)
        return fd;
    bool set = false;
    {
        const EndWrite writing;
        set = ::fchmod(fd, static_cast<mode_t>(mode & 07777)) == 0;
    }
    if (set)
        return fd;
    // close and the unlink may overwrite the errno that tells why fchmod failed.
    const int saved = errno;
    ::close(fd);
    held_unlink(path);
    errno = saved;
    return -1;
}

bool seam_write(int fd, const void* data, size_t size)
{
    const EndWrite writing;
    if (size > 0 && write_seam_fails(WriteStep::write))
        return false;
    const auto* p = static_cast<const unsigned char*>(data);
    while (size > 0) {
        // May take fewer bytes than asked, so the loop goes on from where it stopped.
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        // A result of 0 counts as failure too, or the loop could spin without progress.
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool seam_fsync(int fd)
{
    const EndWrite writing;
    return !write_seam_fails(WriteStep::fsync) && ::fsync(fd) == 0;
}

bool seam_close(int fd, bool wrote)
{
    const EndWrite writing;
    // The real close comes first, so the descriptor is given up even when the step is set to fail.
    // A real failure keeps its own errno and uses no pass.
    return ::close(fd) == 0 && !(wrote && write_seam_fails(WriteStep::close));
}
