#pragma once
// The runner's end-to-end checks under X: a program image whose battery RAM never rests, the
// waits for a run's lines, frames and end, and what a run leaves in its folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "host/main/x_test_support.h"
#include "platform/forked_child_test_support.h"
#include "platform/user_folder_lock.h"
#include "tools/fixture/fixture_image.h"

namespace runner_display_test {

namespace fs = std::filesystem;

// Battery RAM at $300000-$303FFF (always mapped).
inline constexpr uint32_t SRAM_SIZE = 0x4000;

// A mark in battery RAM ($300005 = $A5) and a count beside it ($300001) that changes all the
// time: the battery RAM is never quiet for 30 ticks, so only the write at the end of the run
// reaches the file.
// Its loop alone follows what a program does first.
inline constexpr const char* MARK_ALWAYS_LOOP = R"(
    move.b  #0xA5, 0x300005
    moveq   #0, %d1
loop:
    addq.l  #1, %d1
    move.b  %d1, 0x300001
    bra.s   loop
)";
inline const std::string MARK_ALWAYS_PROGRAM = std::string("\n    .text\nstart:") + MARK_ALWAYS_LOOP;

inline constexpr const char* EVIDENCE_FILES[] = {"dispatch_misses.toml", "floor_coverage.toml", "interior_label_misses.toml",
                                          "floor_unsafe.toml"};

inline bool write_image(const fs::path& path, std::string* error)
{
    FixtureImage img;
    return fixture_program_image(&img, MARK_ALWAYS_PROGRAM, 0x300001, 0x300000 + SRAM_SIZE - 1, error) &&
           img.write(path.string(), error);
}

inline size_t count_lines(const fs::path& p)
{
    const std::string text = read_whole_file(p);
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

inline std::string last_line(const std::string& text)
{
    const size_t end = text.size() && text.back() == '\n' ? text.size() - 1 : text.size();
    const size_t at = end ? text.rfind('\n', end - 1) : std::string::npos;
    const size_t from = at == std::string::npos ? 0 : at + 1;
    return text.substr(from, end - from);
}

// True when `line` is one of the lines of `text`, whole.
inline bool has_whole_line(const std::string& text, const std::string& line)
{
    return text.rfind(line + "\n", 0) == 0 || text.find("\n" + line + "\n") != std::string::npos ||
           text == line || (text.size() > line.size() && text.ends_with("\n" + line));
}

// The first line of `text` that `line` matches whole, "" when none does.
inline std::string line_matching(const std::string& text, const std::regex& line)
{
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos)
            end = text.size();
        const std::string one = text.substr(from, end - from);
        if (std::regex_match(one, line))
            return one;
        from = end + 1;
    }
    return "";
}

// Waits (up to `ms`) until `done` holds; false when it never did.
template <typename Done>
inline bool wait_for(Done done, int ms = 60000)
{
    for (int i = 0; i < ms / 10; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// The latest session's frames an evidence file says it was written with (-1: none said).
inline long session_frames(const fs::path& p)
{
    const std::string text = read_whole_file(p);
    std::smatch m;
    if (!std::regex_search(text, m, std::regex("# session_frames: ([0-9]+)")))
        return -1;
    return std::stol(m[1]);
}

// How a run ended, seen before it is reaped: its exit code, or the signal that ended it.
struct Ended {
    bool ended = false;
    int code = -1;
    int signal = 0;
};
inline Ended peek_end(pid_t pid)
{
    siginfo_t info{};
    Ended e;
    if (::waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != pid)
        return e;
    e.ended = true;
    if (info.si_code == CLD_EXITED)
        e.code = info.si_status;
    else
        e.signal = info.si_status;
    return e;
}

// Waits (up to `ms`) for the run to end; SIGKILLs it when it did not.
inline Ended wait_end(pid_t pid, int ms)
{
    Ended e;
    wait_for([&] { return (e = peek_end(pid)).ended; }, ms);
    if (!e.ended && pid > 0)
        ::kill(pid, SIGKILL);
    return e;
}

// Until a line of the log begins with `prefix` (watched every millisecond): the moment a start
// step is done. False when the run ended first or `ms` passed.
inline bool wait_line(const KorvrunStarted& p, const std::string& prefix, int ms = 60000)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        const std::string text = read_whole_file(p.err);
        if (text.rfind(prefix, 0) == 0 || text.find("\n" + prefix) != std::string::npos)
            return true;
        if (peek_end(p.pid).ended)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// True once the process holds a socket (its display's connection: the first it makes).
inline bool holds_socket(pid_t pid)
{
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::error_code link_ec;
        if (fs::read_symlink(fd.path(), link_ec).string().rfind("socket:", 0) == 0)
            return true;
    }
    return false;
}

// One field of a /proc status file ("State", "voluntary_ctxt_switches").
inline std::string status_field(const fs::path& status, const std::string& name)
{
    std::ifstream in(status);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(name + ":", 0) == 0)
            return line.substr(name.size() + 1);
    return "";
}

// The process's main thread sleeps in a poll with no time-out (an answer of its X server, which is
// stopped), and did not wake while this looked.
inline bool main_thread_waits_for_an_answer(pid_t pid)
{
    const fs::path task = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid);
    const std::string state = status_field(task / "status", "State");
    const std::string switches = status_field(task / "status", "voluntary_ctxt_switches");
    unsigned long long nr = 0, fds = 0, count = 0, timeout = 0;
    std::ifstream in(task / "syscall");
    in >> nr >> std::hex >> fds >> count >> timeout;
    if (!in || state.find('S') == std::string::npos || switches.empty())
        return false;
    bool polls = false;
#ifdef SYS_poll
    polls = polls || (nr == SYS_poll && static_cast<int>(timeout) == -1);
#endif
#ifdef SYS_ppoll
    polls = polls || (nr == SYS_ppoll && timeout == 0);
#endif
    return polls && status_field(task / "status", "voluntary_ctxt_switches") == switches &&
           status_field(task / "status", "State") == state;
}

inline bool folder_free(const fs::path& user)
{
    FolderLock lock = folder_lock_take(user.string());
    const bool free = lock.state == FolderLockState::held;
    folder_lock_release(lock);
    return free;
}



// A suite whose runs play the image above, from a folder of its own (`make_folder` in the
// suite's SetUpTestSuite).
class RunnerImageSuite : public ::testing::Test {
protected:
    static void make_folder(const char* prefix)
    {
        dir_ = fs::path(::testing::TempDir()) / (prefix + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        image_ok_ = false;
        if (m68k_assembler_available())
            image_ok_ = write_image(dir_ / "kv-tr.md", &error_);
    }
    static void TearDownTestSuite() { fs::remove_all(dir_); }

    void SetUp() override
    {
        if (!m68k_assembler_available())
            GTEST_SKIP() << "binutils-m68k-linux-gnu is not installed; no fixture image";
        ASSERT_TRUE(image_ok_) << error_;
    }

    static inline fs::path dir_;
    static inline bool image_ok_ = false;
    static inline std::string error_;
};

} // namespace runner_display_test
