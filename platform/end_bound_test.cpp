#include "platform/end_bound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

#include "platform/end_claim.h"
#include "platform/end_write.h"
#include "platform/file_replace.h"
#include "platform/forked_child_test_support.h"
#include "platform/write_seam.h"

namespace {

// A slow disk under the write layer's rename and folder listing, in a forked child only: each
// call takes this long first (0: as it is).
std::atomic<int> slow_call_ms{0};

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void slow_down()
{
    if (const int ms = slow_call_ms.exchange(0); ms > 0) // the first call after the case asked
        sleep_ms(ms);
}

} // namespace

// What the write layer calls, slowed where a case asks for it.
extern "C" int renameat(int from_dir, const char* from, int to_dir, const char* to) noexcept
{
    using Fn = int (*)(int, const char*, int, const char*);
    static const auto real = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "renameat"));
    slow_down();
    return real(from_dir, from, to_dir, to);
}

extern "C" dirent* readdir(DIR* d)
{
    using Fn = dirent* (*)(DIR*);
    static const auto real = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "readdir"));
    slow_down();
    return real(d);
}

namespace {

// Runs `body` in a forked child (the claim and the bound are the process's own): its exit code, or
// -signal.
template <typename Body>
int in_child(Body body, int* took_ms)
{
    const auto from = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(30);
        ::_exit(body());
    }
    return forked_child_end(pid, from, took_ms);
}

// A pipe whose buffer is full: a write to it waits until `drain` reads it, `after_ms` from now, and
// copies what follows the filler to `log`.
struct FullPipe {
    int read_end = -1, write_end = -1;
    size_t filler = 0;

    bool make()
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return false;
        read_end = fds[0];
        write_end = fds[1];
        const int flags = ::fcntl(write_end, F_GETFL);
        ::fcntl(write_end, F_SETFL, flags | O_NONBLOCK);
        char block[4096];
        std::memset(block, 'x', sizeof block);
        for (ssize_t n; (n = ::write(write_end, block, sizeof block)) > 0;)
            filler += static_cast<size_t>(n);
        for (ssize_t n; (n = ::write(write_end, block, 1)) > 0;)
            filler += static_cast<size_t>(n);
        ::fcntl(write_end, F_SETFL, flags);
        return filler > 0;
    }

    // Reads it `after_ms` from now, and copies the `want` bytes after the filler to `log`.
    std::thread drain(int after_ms, int log, size_t want)
    {
        return std::thread([this, after_ms, log, want] {
            sleep_ms(after_ms);
            char buf[4096];
            size_t skipped = 0, copied = 0;
            while (copied < want) {
                const ssize_t n = ::read(read_end, buf, sizeof buf);
                if (n <= 0)
                    return;
                size_t at = 0;
                if (skipped < filler) {
                    at = std::min(static_cast<size_t>(n), filler - skipped);
                    skipped += at;
                }
                if (static_cast<size_t>(n) > at) {
                    if (::write(log, buf + at, static_cast<size_t>(n) - at) < 0)
                        return;
                    copied += static_cast<size_t>(n) - at;
                }
            }
        });
    }
};

} // namespace

// The end another thread takes is bounded outside its writes: waiting on a lock the main thread
// holds, it ends by SIGALRM once it spent the bound there, with a line naming where it was; time in
// a write (its own, or one it waits for on another thread) never counts, however long it takes.
// The write layer's own steps (a stdio flush, a rename into place, the sweep after a replace, the
// end's line to standard error) are writes, each slowed past the bound.
TEST(EndBound, TheEndTakenElsewhereIsBoundedOutsideItsWrites)
{
    enum class End { lock, own_write, writer_thread, lock_between_writes, flush, rename, sweep, line };
    struct Case {
        const char* name;
        End end;
        int expected; // exit code, or -signal
    };
    const Case cases[] = {
        {"waiting on a lock the main thread holds", End::lock, -SIGALRM},
        {"a write of 2.5 s on the end's thread", End::own_write, 0},
        {"waiting 2.5 s for another thread's write", End::writer_thread, 0},
        {"0.6 s outside, a write of 1 s, then 0.6 s outside", End::lock_between_writes, -SIGALRM},
        {"a stdio flush of 2.5 s", End::flush, 0},
        {"a rename into place of 2.5 s", End::rename, 0},
        {"the sweep after a replace, 2.5 s", End::sweep, 0},
        {"the end's line to standard error, 2.5 s", End::line, 0},
    };
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("end_bound_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char log[] = "/tmp/end_bound_XXXXXX";
        const int fd = ::mkstemp(log);
        ASSERT_GE(fd, 0);
        int took_ms = 0;
        const End end = c.end;
        const std::string file = (folder / "kept.bin").string();
        EXPECT_EQ(in_child(
                      [fd, end, file] {
                          ::dup2(fd, STDERR_FILENO);
                          static std::mutex held;
                          held.lock();
                          static FullPipe full;
                          if ((end == End::flush || end == End::line) && !full.make())
                              return 90;
                          if (end == End::line) {
                              if (!end_write_take_stderr())
                                  return 91;
                              ::dup2(full.write_end, STDERR_FILENO);
                          }
                          std::thread other([end, fd, file] {
                              while (end_claim_elsewhere() != EndClaim::taken)
                                  sleep_ms(1);
                              end_bound_prepare();
                              end_bound_arm(1000);
                              switch (end) {
                              case End::own_write: {
                                  end_bound_step("writing the battery RAM");
                                  const EndWrite writing;
                                  sleep_ms(2500);
                                  ::_exit(0);
                              }
                              case End::writer_thread: {
                                  std::thread writer([] {
                                      const EndWrite writing;
                                      sleep_ms(2500);
                                  });
                                  writer.join();
                                  ::_exit(0);
                              }
                              case End::lock_between_writes: {
                                  end_bound_step("closing the replay report");
                                  sleep_ms(600);
                                  {
                                      const EndWrite writing;
                                      sleep_ms(1000);
                                  }
                                  sleep_ms(600);
                                  break;
                              }
                              case End::flush: {
                                  std::FILE* f = ::fdopen(full.write_end, "w");
                                  std::thread reader = full.drain(2500, fd, 8);
                                  const bool flushed = f && seam_fwrite("flushed\n", 8, f) && seam_fflush(f);
                                  reader.join();
                                  ::_exit(flushed ? 0 : 92);
                              }
                              case End::rename:
                                  slow_call_ms = 2500;
                                  ::_exit(file_replace_atomic(file, "kept", 4) ? 0 : 93);
                              case End::sweep:
                                  // The replace's own rename at its pace, its sweep of the folder slow.
                                  slow_call_ms = 0;
                                  if (!file_replace_atomic(file, "kept", 4))
                                      ::_exit(94);
                                  slow_call_ms = 2500;
                                  file_replace_remove_stale(file);
                                  ::_exit(0);
                              case End::line:
                              {
                                  const char line[] = "[SRAM] flushed 8192 bytes to kv-tr.srm\n";
                                  std::thread reader = full.drain(2500, fd, sizeof line - 1);
                                  std::fputs(line, stderr);
                                  reader.join();
                                  ::_exit(0);
                              }
                              case End::lock:
                                  break;
                              }
                              end_bound_step("closing the replay report");
                              const std::lock_guard<std::mutex> never(held);
                              ::_exit(0);
                          });
                          other.detach();
                          end_claim_wait_enter("presenting a frame");
                          for (;;)
                              ::pause();
                          return 0;
                      },
                      &took_ms),
                  c.expected);
        std::string said(4096, '\0');
        said.resize(static_cast<size_t>(std::max<ssize_t>(0, ::pread(fd, said.data(), said.size(), 0))));
        ::close(fd);
        ::unlink(log);
        if (c.expected == -SIGALRM) {
            EXPECT_NE(said.find("[session] the game's end spent 1 s outside its writes while closing the replay report"),
                      std::string::npos)
                << said;
            EXPECT_GE(took_ms, c.end == End::lock ? 900 : 1900);
            EXPECT_LE(took_ms, 10000);
        } else {
            EXPECT_EQ(said.find("outside its writes"), std::string::npos) << said;
            EXPECT_GE(took_ms, 2500);
        }
        if (c.end == End::flush) {
            EXPECT_EQ(said, "flushed\n");
        }
        if (c.end == End::line) {
            EXPECT_EQ(said, "[SRAM] flushed 8192 bytes to kv-tr.srm\n");
        }
    }
    std::filesystem::remove_all(folder);
}
