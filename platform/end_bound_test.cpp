#include "platform/end_bound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/end_claim.h"
#include "platform/end_signals.h"
#include "platform/end_write.h"
#include "platform/file_replace.h"
#include "platform/forked_child_test_support.h"
#include "platform/held_folder.h"
#include "platform/write_seam.h"
#include "platform/write_seam_test_support.h"

namespace {

// A slow disk under the write layer, in a forked child only: the next call a case names takes
// SLOW_MS first.
enum class Slow { none, rename, rename_noreplace, link, unlink, mkdir, open, fchmod, write, file_fsync, folder_fsync,
                  close, readdir };
std::atomic<Slow> slowed{Slow::none};
constexpr int SLOW_MS = 2500;

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Slows this call of `call` when a case asked for it and `fits` (the descriptor's kind).
void slow_down(Slow call, bool fits = true)
{
    Slow asked = call;
    if (fits && slowed.load() == call && slowed.compare_exchange_strong(asked, Slow::none))
        sleep_ms(SLOW_MS);
}

bool kind_of(int fd, mode_t kind)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 && (st.st_mode & S_IFMT) == kind;
}

// A regular file open for writing, not standard error.
bool written_file(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    return fd != STDERR_FILENO && flags >= 0 && (flags & O_ACCMODE) != O_RDONLY && kind_of(fd, S_IFREG);
}

template <typename Fn>
Fn next_of(const char* name)
{
    return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

std::atomic<int> fsync_calls{0};

// The folders listed (by inode) while a case counts them.
struct Listed {
    ino_t folder;
    int times;
};
std::atomic<bool> counting_listings{false};
Listed listings[16];
size_t listed_folders = 0;

void count_listing(int fd)
{
    struct stat st {};
    if (!counting_listings || ::fstat(fd, &st) != 0)
        return;
    for (size_t k = 0; k < listed_folders; ++k)
        if (listings[k].folder == st.st_ino) {
            ++listings[k].times;
            return;
        }
    if (listed_folders < std::size(listings))
        listings[listed_folders++] = {st.st_ino, 1};
}

int listings_of(const std::filesystem::path& folder)
{
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        return -1;
    for (size_t k = 0; k < listed_folders; ++k)
        if (listings[k].folder == st.st_ino)
            return listings[k].times;
    return 0;
}

} // namespace

int test_fsync_calls() { return fsync_calls.load(); }

// What the write layer calls, slowed where a case asks for it.
extern "C" int renameat(int from_dir, const char* from, int to_dir, const char* to) noexcept
{
    static const auto real = next_of<int (*)(int, const char*, int, const char*)>("renameat");
    slow_down(Slow::rename);
    return real(from_dir, from, to_dir, to);
}

extern "C" int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) noexcept
{
    static const auto real = next_of<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    slow_down(Slow::rename_noreplace);
    return real(from_dir, from, to_dir, to, flags);
}

extern "C" int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) noexcept
{
    static const auto real = next_of<int (*)(int, const char*, int, const char*, int)>("linkat");
    slow_down(Slow::link);
    return real(from_dir, from, to_dir, to, flags);
}

extern "C" int unlinkat(int dir, const char* name, int flags) noexcept
{
    static const auto real = next_of<int (*)(int, const char*, int)>("unlinkat");
    slow_down(Slow::unlink);
    return real(dir, name, flags);
}

extern "C" int mkdirat(int dir, const char* name, mode_t mode) noexcept
{
    static const auto real = next_of<int (*)(int, const char*, mode_t)>("mkdirat");
    slow_down(Slow::mkdir);
    return real(dir, name, mode);
}

extern "C" int openat(int dir, const char* name, int flags, ...)
{
    static const auto real = next_of<int (*)(int, const char*, int, ...)>("openat");
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list more;
        va_start(more, flags);
        mode = static_cast<mode_t>(va_arg(more, unsigned));
        va_end(more);
    }
    slow_down(Slow::open, (flags & O_ACCMODE) != O_RDONLY);
    return real(dir, name, flags, mode);
}

extern "C" int fchmod(int fd, mode_t mode) noexcept
{
    static const auto real = next_of<int (*)(int, mode_t)>("fchmod");
    slow_down(Slow::fchmod);
    return real(fd, mode);
}

extern "C" ssize_t write(int fd, const void* data, size_t size)
{
    static const auto real = next_of<ssize_t (*)(int, const void*, size_t)>("write");
    slow_down(Slow::write, slowed.load() == Slow::write && written_file(fd));
    return real(fd, data, size);
}

// Every fsync is counted too.
extern "C" int fsync(int fd)
{
    static const auto real = next_of<int (*)(int)>("fsync");
    fsync_calls.fetch_add(1);
    slow_down(Slow::file_fsync, slowed.load() == Slow::file_fsync && kind_of(fd, S_IFREG));
    slow_down(Slow::folder_fsync, slowed.load() == Slow::folder_fsync && kind_of(fd, S_IFDIR));
    return real(fd);
}

extern "C" int close(int fd)
{
    static const auto real = next_of<int (*)(int)>("close");
    slow_down(Slow::close, slowed.load() == Slow::close && written_file(fd));
    return real(fd);
}

extern "C" dirent* readdir(DIR* d)
{
    static const auto real = next_of<dirent* (*)(DIR*)>("readdir");
    slow_down(Slow::readdir);
    return real(d);
}

extern "C" DIR* fdopendir(int fd)
{
    static const auto real = next_of<DIR* (*)(int)>("fdopendir");
    count_listing(fd);
    return real(fd);
}

namespace {

// A child whose main thread waits on the display while another thread takes the end, arms the
// bound at 1 s and runs `end` (its result the child's exit code). `setup` runs first, on the main
// thread (not 0: the child's exit code). The child's standard error goes to `log`.
template <typename Setup, typename End>
pid_t fork_end_elsewhere(int log, Setup setup, End end)
{
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    ::alarm(30);
    ::dup2(log, STDERR_FILENO);
    if (const int failed = setup())
        ::_exit(failed);
    std::thread other([end] {
        while (end_claim_elsewhere() != EndClaim::taken)
            sleep_ms(1);
        end_bound_prepare();
        end_bound_arm(1000);
        ::_exit(end());
    });
    other.detach();
    end_claim_wait_enter("presenting a frame");
    for (;;)
        ::pause();
}

// A file for a child's standard error, read back once it ended.
struct ChildLog {
    char path[32] = "/tmp/end_bound_XXXXXX";
    int fd = ::mkstemp(path);
    ChildLog() = default;
    ChildLog(const ChildLog&) = delete;
    ChildLog& operator=(const ChildLog&) = delete;
    ~ChildLog()
    {
        ::close(fd);
        ::unlink(path);
    }
    std::string said() const
    {
        std::string text(4096, '\0');
        text.resize(static_cast<size_t>(std::max<ssize_t>(0, ::pread(fd, text.data(), text.size(), 0))));
        return text;
    }
};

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
// a write (its own, or one it waits for on another thread) never counts, however long it takes. The
// end's line to standard error is such a write, slowed past the bound.
TEST(EndBound, TheEndTakenElsewhereIsBoundedOutsideItsWrites)
{
    enum class End { lock, own_write, writer_thread, lock_between_writes, line };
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
        {"the end's line to standard error, 2.5 s", End::line, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChildLog log;
        ASSERT_GE(log.fd, 0);
        int took_ms = 0;
        const End end = c.end;
        const int fd = log.fd;
        static std::mutex held;
        static FullPipe full;
        const auto from = std::chrono::steady_clock::now();
        const pid_t child = fork_end_elsewhere(
            fd,
            [end] {
                held.lock();
                if (end == End::line) {
                    if (!full.make())
                        return 90;
                    if (!end_write_take_stderr())
                        return 91;
                    ::dup2(full.write_end, STDERR_FILENO);
                }
                return 0;
            },
            [end, fd] {
                switch (end) {
                case End::own_write: {
                    end_bound_step("writing the battery RAM");
                    const EndWrite writing;
                    sleep_ms(2500);
                    return 0;
                }
                case End::writer_thread: {
                    std::thread writer([] {
                        const EndWrite writing;
                        sleep_ms(2500);
                    });
                    writer.join();
                    return 0;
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
                case End::line: {
                    const char line[] = "[SRAM] flushed 8192 bytes to kv-tr.srm\n";
                    std::thread reader = full.drain(2500, fd, sizeof line - 1);
                    std::fputs(line, stderr);
                    reader.join();
                    return 0;
                }
                case End::lock:
                    break;
                }
                end_bound_step("closing the replay report");
                const std::lock_guard<std::mutex> never(held);
                return 0;
            });
        EXPECT_EQ(forked_child_end(child, from, &took_ms), c.expected);
        const std::string said = log.said();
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
        if (c.end == End::line) {
            EXPECT_EQ(said, "[SRAM] flushed 8192 bytes to kv-tr.srm\n");
        }
    }
}

namespace {

// The stdio forms of the write seam on a pipe no one reads for SLOW_MS: what `write` hands it
// goes to `log`. The child's exit code.
int through_full_pipe(int log, bool (*write)(std::FILE* f))
{
    static FullPipe full;
    if (!full.make())
        return 90;
    std::FILE* f = ::fdopen(full.write_end, "w");
    std::thread reader = full.drain(SLOW_MS, log, 8);
    const bool written = f && write(f);
    reader.join();
    return written ? 0 : 92;
}

} // namespace

// Each call of the write layer that writes marks itself as a write: slowed alone past the bound in
// an end taken elsewhere (a call of the system under it, or a pipe no one reads), the end still
// finishes. The calls are those of the layer itself, or a replacement made of them.
TEST(EndBound, EveryWriteOfTheWriteLayerIsOutsideTheBound)
{
    struct Case {
        const char* name;
        Slow slow;
        int (*write)(const std::string& folder, int log); // the child's exit code
    };
    const Case cases[] = {
        {"held_rename: a replacement's rename into place", Slow::rename,
         [](const std::string& at, int) { return file_replace_atomic(at + "kept.bin", "kept", 4) ? 0 : 1; }},
        {"held_rename_noreplace: a new file's name", Slow::rename_noreplace,
         [](const std::string& at, int) { return file_create_new_mode(at + "new.bin", "new", 3, 0600) ? 0 : 1; }},
        {"held_link", Slow::link,
         [](const std::string& at, int) { return held_link(at + "there", at + "linked") == 0 ? 0 : 1; }},
        {"held_unlink", Slow::unlink, [](const std::string& at, int) { return held_unlink(at + "there") == 0 ? 0 : 1; }},
        {"held_mkdir", Slow::mkdir,
         [](const std::string& at, int) { return held_mkdir(at + "made", 0755) == 0 ? 0 : 1; }},
        {"held_open for writing", Slow::open,
         [](const std::string& at, int) {
             const int fd = held_open(at + "opened", O_WRONLY | O_CREAT | O_TRUNC, 0644);
             return fd >= 0 && ::close(fd) == 0 ? 0 : 1;
         }},
        {"held_fsync_folder: a replacement's folder sync", Slow::folder_fsync,
         [](const std::string& at, int) { return file_replace_atomic(at + "kept.bin", "kept", 4) ? 0 : 1; }},
        {"seam_create: a temporary's mode set", Slow::fchmod,
         [](const std::string& at, int) { return file_replace_atomic_mode(at + "kept.bin", "kept", 4, 0600) ? 0 : 1; }},
        {"seam_write: a temporary's bytes", Slow::write,
         [](const std::string& at, int) { return file_replace_atomic(at + "kept.bin", "kept", 4) ? 0 : 1; }},
        {"seam_fsync: a temporary's sync", Slow::file_fsync,
         [](const std::string& at, int) { return file_replace_atomic(at + "kept.bin", "kept", 4) ? 0 : 1; }},
        {"seam_close: a temporary's close", Slow::close,
         [](const std::string& at, int) { return file_replace_atomic(at + "kept.bin", "kept", 4) ? 0 : 1; }},
        {"seam_fwrite to an unbuffered stream", Slow::none,
         [](const std::string&, int log) {
             return through_full_pipe(log, [](std::FILE* f) {
                 return std::setvbuf(f, nullptr, _IONBF, 0) == 0 && seam_fwrite("flushed\n", 8, f);
             });
         }},
        {"seam_fflush", Slow::none,
         [](const std::string&, int log) {
             return through_full_pipe(log, [](std::FILE* f) { return seam_fwrite("flushed\n", 8, f) && seam_fflush(f); });
         }},
        {"seam_fclose", Slow::none,
         [](const std::string&, int log) {
             return through_full_pipe(log, [](std::FILE* f) { return seam_fwrite("flushed\n", 8, f) && seam_fclose(f); });
         }},
        {"a sweep of stale temporaries", Slow::readdir,
         [](const std::string& at, int) {
             file_replace_remove_stale(at + "kept.bin");
             return 0;
         }},
        {"the end's sweep after its replacements", Slow::readdir,
         [](const std::string& at, int) {
             // The replacement only notes its file: the end is under way and has put sweeps off.
             file_replace_put_off_sweeps();
             slowed = Slow::none;
             if (!file_replace_atomic(at + "kept.bin", "kept", 4))
                 return 1;
             slowed = Slow::readdir;
             file_replace_sweep_now();
             return 0;
         }},
    };
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("end_bound_" + std::to_string(::getpid()));
    // Each case in a child and a folder of its own, all at once.
    struct Child {
        ChildLog log;
        pid_t pid = -1;
    };
    std::vector<Child> children(std::size(cases));
    const auto from = std::chrono::steady_clock::now();
    for (size_t k = 0; k < std::size(cases); ++k) {
        const std::string at = (folder / std::to_string(k)).string() + "/";
        std::filesystem::create_directories(at);
        std::ofstream(at + "there") << "there";
        const Case c = cases[k];
        const int log = children[k].log.fd;
        children[k].pid = fork_end_elsewhere(
            log, [] { return 0; },
            [c, at, log] {
                slowed = c.slow;
                const int code = c.write(at, log);
                return code == 0 && slowed.load() != Slow::none ? 95 : code; // the slow call was not made
            });
    }
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.name);
        int took_ms = 0;
        EXPECT_EQ(forked_child_end(children[k].pid, from, &took_ms), 0);
        const std::string said = children[k].log.said();
        EXPECT_EQ(said.find("outside its writes"), std::string::npos) << said;
        EXPECT_GE(took_ms, SLOW_MS);
        if (c.slow == Slow::none) {
            EXPECT_EQ(said, "flushed\n");
        }
    }
    std::filesystem::remove_all(folder);
}

// The end's replacements (the battery RAM, the replay's files, the evidence) sweep their folders
// once, at the end's last step: each folder is listed once for all of them, and a dead writer's
// temporary of each file still goes there; a live writer's stays, as does another file's.
TEST(EndSweep, TheEndListsEachFolderOnceForAllItsReplacements)
{
    const std::filesystem::path user =
        std::filesystem::temp_directory_path() / ("end_sweep_" + std::to_string(::getpid()));
    const std::filesystem::path logs = user / "logs";
    std::filesystem::create_directories(logs);
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ASSERT_GT(gone, 0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const std::string dead = ".tmp-" + std::to_string(gone) + "-0x7ffd2a10-0";
    const std::string live = ".tmp-" + std::to_string(::getpid()) + "-0x7ffd2a10-0";
    const std::filesystem::path replaced[] = {
        user / "kv-tr.srm",       user / "dispatch_misses.toml",  user / "floor_coverage.toml",
        user / "floor_unsafe.toml", user / "interior_label_misses.toml", logs / "KVS-feedback.replay",
    };
    for (const std::filesystem::path& file : replaced) {
        std::ofstream(file.string() + dead) << "half";
        std::ofstream(file.string() + live) << "being written";
    }
    std::ofstream((user / "notes.txt").string() + dead) << "not replaced";
    ChildLog log;
    ASSERT_GE(log.fd, 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(30);
        file_replace_put_off_sweeps(); // as the run's end does
        counting_listings = true;
        for (const std::filesystem::path& file : replaced)
            if (!file_replace_atomic(file.string(), "new", 3))
                ::_exit(1);
        const bool kept = std::filesystem::exists(replaced[0].string() + dead);
        const int user_then = listings_of(user), logs_then = listings_of(logs);
        file_replace_sweep_now();
        file_replace_sweep_now(); // nothing is left to list
        const std::string counts = "before the end's sweep: " + std::to_string(user_then) + " and " +
                                   std::to_string(logs_then) + (kept ? ", the temporaries kept" : ", swept") +
                                   "; after it: " + std::to_string(listings_of(user)) + " and " +
                                   std::to_string(listings_of(logs)) + "\n";
        ::_exit(::pwrite(log.fd, counts.data(), counts.size(), 0) == static_cast<ssize_t>(counts.size()) ? 0 : 2);
    }
    int took_ms = 0;
    ASSERT_EQ(forked_child_end(child, std::chrono::steady_clock::now(), &took_ms), 0);
    EXPECT_EQ(log.said(), "before the end's sweep: 0 and 0, the temporaries kept; after it: 1 and 1\n");
    for (const std::filesystem::path& file : replaced) {
        EXPECT_FALSE(std::filesystem::exists(file.string() + dead)) << file;
        EXPECT_TRUE(std::filesystem::exists(file.string() + live)) << file;
    }
    EXPECT_TRUE(std::filesystem::exists((user / "notes.txt").string() + dead));
    std::filesystem::remove_all(user);
}

// On a slow disk a burst of replacements still lists its folder once: the quiet time counts from
// the end of the listing, however long it took.
TEST(EndSweep, TheQuietTimeCountsFromTheEndOfASlowListing)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("end_sweep_slow_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(30);
        file_replace_sweep_quiet_set_ms(SLOW_MS / 2);
        counting_listings = true;
        slowed = Slow::readdir;
        if (!file_replace_atomic((folder / "a.bin").string(), "new", 3) ||
            !file_replace_atomic((folder / "b.bin").string(), "new", 3))
            ::_exit(100);
        ::_exit(listings_of(folder));
    }
    int took_ms = 0;
    EXPECT_EQ(forked_child_end(child, std::chrono::steady_clock::now(), &took_ms), 1) << "listings";
    EXPECT_GE(took_ms, SLOW_MS);
    std::filesystem::remove_all(folder);
}

namespace {

// The signals a thread of this process blocks (its SigBlk in /proc), one bit each.
uint64_t blocked_by_thread(pid_t tid)
{
    std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigBlk:", 0) == 0)
            return std::strtoull(line.c_str() + 7, nullptr, 16);
    return 0;
}

} // namespace

// The watch threads (the end signals' and the bound's) block what they watch, not the faults: a
// SIGSEGV or SIGBUS sent to one of them alone (tgkill) once it has set its mask ends the process
// by that fault, as one sent to the process does. Blocked there, it would stay pending and the run
// would play on.
TEST(EndWatches, AFaultSentToAWatchThreadEndsTheProcess)
{
    const struct {
        const char* name;
        bool signals_watch; // else the bound's
        int fault;
    } cases[] = {
        {"SIGSEGV to the end signals' watch", true, SIGSEGV},
        {"SIGBUS to the end signals' watch", true, SIGBUS},
        {"SIGSEGV to the bound's watch", false, SIGSEGV},
        {"SIGBUS to the bound's watch", false, SIGBUS},
    };
    constexpr int PLAYED_ON = 60, NO_WATCH = 99;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const pid_t child = ::fork();
        if (child == 0) {
            ::alarm(30);
            no_core_dumps();
            const bool set = c.signals_watch ? end_signals_watch([] {}, nullptr) : end_bound_prepare();
            if (!set)
                ::_exit(NO_WATCH);
            // The process's only other thread is the watch.
            const pid_t self = static_cast<pid_t>(::syscall(SYS_gettid));
            pid_t watch = 0;
            for (int i = 0; i < 500 && watch == 0; ++i) {
                for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
                    if (const pid_t tid = static_cast<pid_t>(std::stol(task.path().filename().string())); tid != self)
                        watch = tid;
                if (watch == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            // Until its mask is set: the end signals and the others blocked, some fault let
            // through. A thread starts with this thread's mask (the four blocked at most), and
            // before that with every signal blocked while it is made.
            uint64_t others = 0, faults = 0;
            for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGCHLD, SIGPIPE})
                others |= uint64_t{1} << (sig - 1);
            for (const int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT})
                faults |= uint64_t{1} << (sig - 1);
            const auto mask_set = [&] {
                const uint64_t blocked = blocked_by_thread(watch);
                return (blocked & others) == others && (blocked & faults) != faults;
            };
            for (int i = 0; i < 500 && watch != 0 && !mask_set(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (watch == 0 || !mask_set() || ::syscall(SYS_tgkill, ::getpid(), watch, c.fault) != 0)
                ::_exit(NO_WATCH);
            std::this_thread::sleep_for(std::chrono::seconds(3));
            ::_exit(PLAYED_ON);
        }
        int took_ms = 0;
        EXPECT_EQ(forked_child_end(child, std::chrono::steady_clock::now(), &took_ms), -c.fault)
            << PLAYED_ON << ": the process played on; " << NO_WATCH << ": no watch thread, or its mask was not set";
    }
}
