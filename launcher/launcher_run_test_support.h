#pragma once
// The launcher's end-to-end kit: the real launcher and a runner (the stand-in or Korvrun) in a game
// folder of their own, started as a console or a desktop starts it, and the boxes it shows read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <pty.h>
#include <random>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "host/main/korvrun_run_test_support.h"
#include "host/main/x_test_support.h"
#include "launcher/bps_test_encoder.h"
#include "launcher/launcher_test_util.h"
#include "runtime/util/crc32_force.h"
#include "tools/fixture/fixture_image.h"

namespace launcher_run_test {

using launcher_test::read_text;
using launcher_test::TempDir;
using launcher_test::write_bytes;
using launcher_test::write_text;


// The translated image the runner runs: the launcher makes only that one.
constexpr uint32_t kImageCrc = 0xE74C6E0Fu;
constexpr size_t kImageSize = 0x300000;

// The launcher's standard error: a terminal (a console: what it writes is read back), or what a
// desktop hands a program it starts (a file, a pipe, a socket, the null device, none).
enum class ErrMode { kTerminal, kFile, kPipe, kSocket, kDevNull, kClosed };

inline const char* mode_name(ErrMode mode)
{
    switch (mode) {
    case ErrMode::kTerminal:
        return "a terminal";
    case ErrMode::kFile:
        return "a file";
    case ErrMode::kPipe:
        return "a pipe";
    case ErrMode::kSocket:
        return "a socket";
    case ErrMode::kDevNull:
        return "the null device";
    case ErrMode::kClosed:
        return "closed";
    }
    return "?";
}

constexpr ErrMode kWithoutConsole[] = {ErrMode::kFile, ErrMode::kPipe, ErrMode::kSocket, ErrMode::kDevNull,
                                       ErrMode::kClosed};

// Reads a descriptor to its end (or, for a terminal, until its last writer closed it).
struct Drain {
    int fd = -1;
    std::string text;
    std::thread reader;
    explicit Drain(int from) : fd(from)
    {
        reader = std::thread([this] {
            char buf[4096];
            for (;;) {
                const ssize_t n = ::read(fd, buf, sizeof buf);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                text.append(buf, static_cast<size_t>(n));
            }
        });
    }
    std::string finish()
    {
        reader.join();
        ::close(fd);
        return text;
    }
};

struct Outcome {
    int exit_code = -1;
    std::string err;
    bool killed = false; // still running at finish_within's bound
};

inline std::vector<uint8_t> flow_random_bytes(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = static_cast<uint8_t>(rng());
    return v;
}

// A translated image derived from the source, with four filler bytes forcing its CRC-32.
inline std::vector<uint8_t> make_target(const std::vector<uint8_t>& source, size_t extra, uint32_t crc)
{
    std::vector<uint8_t> t = source;
    for (size_t i = 0x100; i < 0x300; ++i)
        t[i] = static_cast<uint8_t>(i * 7);
    t.insert(t.end(), extra, 0x20);
    crc32_force(t.data(), t.size(), 0x80, crc);
    return t;
}

// A translated image the real runner starts: its header names battery RAM at $300001-$303FFF.
// Empty, with the reason in `error`, when it could not be made.
inline std::vector<uint8_t> battery_ram_image(std::string* error)
{
    FixtureImage img;
    img.set_vector(0, 0xFFFFFF00);
    img.set_vector(1, 0x000200);
    img.place_be16(0x1B0, 0x5241); // "RA": battery RAM
    img.place_be16(0x1B2, 0xF820);
    img.place_be32(0x1B4, 0x300001);
    img.place_be32(0x1B8, 0x303FFF);
    std::vector<uint8_t> image = img.finish();
    *error = img.last_error();
    return image;
}

// `pid` and every process it started, and theirs, as they are now; with `stop`, each is stopped
// before its children are read, so that none starts another unseen.
inline std::vector<pid_t> process_tree(pid_t pid, bool stop = false)
{
    if (pid <= 0)
        return {}; // no process: a signal to 0 would reach the test's whole group
    std::vector<pid_t> found = {pid};
    for (size_t i = 0; i < found.size(); ++i) {
        if (stop)
            ::kill(found[i], SIGSTOP);
        const std::string tasks = "/proc/" + std::to_string(found[i]) + "/task";
        std::error_code ec;
        for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
            const std::string children = read_text(task.path() / "children");
            for (size_t at = 0; at < children.size();) {
                char* end = nullptr;
                const long child = std::strtol(children.c_str() + at, &end, 10);
                if (end == children.c_str() + at)
                    break;
                found.push_back(static_cast<pid_t>(child));
                at = static_cast<size_t>(end - children.c_str());
            }
        }
    }
    return found;
}

// Kills `pid` and every process it started, and theirs.
inline void kill_process_tree(pid_t pid)
{
    for (pid_t p : process_tree(pid, true))
        ::kill(p, SIGKILL);
}

// The launcher and the stand-in runner copied into a game folder, with a data folder beside it.
class LauncherRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directory(game());
        std::filesystem::copy_file(KORV_LAUNCHER_BIN, game() / "launcher");
        install_runner();
        source = flow_random_bytes(4096, 11);
        target = make_target(source, kImageSize - source.size(), kImageCrc);
        write_bytes(rom(), source);
        install_patch(target);
        write_text(game() / "settings.ini", "[video]\nwindow_scale = 3\n");
        env = {{"KV_USER_DIR", user()}, {"KV_ROM", rom()}, {"HOME", dir / "home"},
               {"PATH", "/usr/bin:/bin"}, {"KORV_STAND_IN_EXIT", "7"}};
    }

    std::filesystem::path game() const { return dir.path / "game"; }
    std::string user() const { return dir / "user"; }
    std::string rom() const { return dir / "rom.md"; }
    std::string image() const { return dir / "user/kv-tr.md"; }

    void install_runner() { std::filesystem::copy_file(KORV_STAND_IN_RUNNER_BIN, game() / "Korvrun"); }
    // The real runner in the stand-in's place, and a patch that makes an image it starts
    // (battery_ram_image). "" when done, else why not.
    std::string install_real_runner()
    {
        std::string error;
        target = battery_ram_image(&error);
        if (target.size() != kImageSize)
            return "no image: " + error;
        install_patch(target);
        std::filesystem::remove(game() / "Korvrun");
        std::filesystem::copy_file(KORVRUN_BIN, game() / "Korvrun");
        return "";
    }
    void install_patch(const std::vector<uint8_t>& t)
    {
        write_bytes((game() / "translation.bps").string(), bps_test::encode(source, t).patch);
    }

    Outcome run(const std::vector<std::string>& args = {}, ErrMode mode = ErrMode::kTerminal)
    {
        return finish(start(args, mode), mode);
    }

    // The launcher started, not waited for; its id (-1 when it could not be started).
    pid_t start(const std::vector<std::string>& args = {}, ErrMode mode = ErrMode::kFile)
    {
        const std::string err_path = dir / "launcher-stderr.txt";
        std::vector<std::string> argv_s = {(game() / "launcher").string()};
        argv_s.insert(argv_s.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : argv_s)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env_s;
        for (auto& [k, v] : env)
            env_s.push_back(k + "=" + v);
        std::vector<char*> envp;
        for (auto& e : env_s)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        if (!cwd.empty())
            posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        // ours: the test's end of a terminal, a pipe or a socket; theirs: the launcher's.
        int ours = -1, theirs = -1;
        if (mode == ErrMode::kTerminal) {
            EXPECT_EQ(openpty(&ours, &theirs, nullptr, nullptr, nullptr), 0);
            struct termios raw {};
            tcgetattr(theirs, &raw);
            cfmakeraw(&raw); // lines as written, without carriage returns
            tcsetattr(theirs, TCSANOW, &raw);
            fcntl(ours, F_SETFD, FD_CLOEXEC);
            fcntl(theirs, F_SETFD, FD_CLOEXEC);
        } else if (mode == ErrMode::kPipe) {
            int fds[2];
            EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
            ours = fds[0];
            theirs = fds[1];
        } else if (mode == ErrMode::kSocket) {
            int fds[2];
            EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
            ours = fds[0];
            theirs = fds[1];
        }
        if (theirs >= 0)
            posix_spawn_file_actions_adddup2(&fa, theirs, 2);
        else if (mode == ErrMode::kFile)
            posix_spawn_file_actions_addopen(&fa, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        else if (mode == ErrMode::kDevNull)
            posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        else
            posix_spawn_file_actions_addclose(&fa, 2);
        pid_t pid = -1;
        // A parent that ignores SIGCHLD hands that on: set only while the launcher is started,
        // so the test's own wait for it still finds its exit status.
        struct sigaction ignore {}, before {};
        ignore.sa_handler = SIG_IGN;
        if (sigchld_ignored)
            ::sigaction(SIGCHLD, &ignore, &before);
        int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
        if (sigchld_ignored)
            ::sigaction(SIGCHLD, &before, nullptr);
        posix_spawn_file_actions_destroy(&fa);
        if (theirs >= 0)
            ::close(theirs);
        std::unique_ptr<Drain> drain;
        if (ours >= 0)
            drain = std::make_unique<Drain>(ours);
        EXPECT_EQ(rc, 0);
        if (drain)
            drains_[rc == 0 ? pid : -1] = std::move(drain);
        return rc == 0 ? pid : -1;
    }

    // Waits for a launcher that start() started.
    Outcome finish(pid_t pid, ErrMode mode = ErrMode::kFile)
    {
        Outcome o;
        std::unique_ptr<Drain> drain;
        if (auto it = drains_.find(pid); it != drains_.end()) {
            drain = std::move(it->second);
            drains_.erase(it);
        }
        if (pid >= 0) {
            int status = 0;
            waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status));
            o.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (drain)
            o.err = drain->finish();
        else if (mode == ErrMode::kFile)
            o.err = read_text(dir / "launcher-stderr.txt");
        return o;
    }

    // Waits up to `seconds` for a launcher that start() started. One still running then is killed
    // with all it started (its runner, a box), and the test fails: a wait that cannot end does
    // not hang the test.
    Outcome finish_within(int seconds, pid_t pid, ErrMode mode = ErrMode::kFile)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        const auto running = [pid] {
            siginfo_t info{};
            return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                   info.si_pid == 0;
        };
        while (pid > 0 && running() && std::chrono::steady_clock::now() < until)
            ::usleep(10000);
        const bool killed = pid > 0 && running();
        if (killed) {
            ADD_FAILURE() << "the launcher had not ended after " << seconds << " s: it was killed, with all it started";
            kill_process_tree(pid);
        }
        Outcome o = finish(pid, mode);
        o.killed = killed;
        return o;
    }

    // runner-record.txt as (key, value) lines in order; empty when the runner did not run.
    std::vector<std::pair<std::string, std::string>> record(const std::string& folder) const
    {
        std::vector<std::pair<std::string, std::string>> lines;
        std::string text = read_text(folder + "/runner-record.txt");
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            std::string line = text.substr(start, end - start);
            size_t eq = line.find('=');
            lines.emplace_back(line.substr(0, eq), line.substr(eq + 1));
            start = end + 1;
        }
        return lines;
    }
    std::string recorded_env(const std::string& folder, const std::string& name) const
    {
        for (auto& [k, v] : record(folder))
            if (k == "env " + name)
                return v;
        return "(no record)";
    }

    // The boxes the launcher would show: it records them (with a display named, none needed), as
    // a desktop's UTF-8 locale draws them (the letters as they are).
    std::string boxes_path() const { return dir / "boxes.txt"; }
    void record_boxes()
    {
        env["DISPLAY"] = ":korv-no-such-display";
        env["KORV_TEST_BOX_RECORD"] = boxes_path();
        env["LANG"] = "C.UTF-8";
    }
    std::vector<std::string> boxes() const
    {
        std::vector<std::string> found;
        const std::string text = read_text(boxes_path());
        const std::string lead = "=== box ===\n";
        for (size_t at = text.find(lead); at != std::string::npos;) {
            const size_t next = text.find(lead, at + lead.size());
            found.push_back(text.substr(at + lead.size(), next == std::string::npos ? std::string::npos
                                                                                    : next - at - lead.size()));
            at = next;
        }
        return found;
    }

    TempDir dir;
    std::vector<uint8_t> source, target;
    std::map<std::string, std::string> env;
    std::string cwd; // the launcher's current folder; "" = the test's
    bool sigchld_ignored = false; // the launcher starts with SIGCHLD ignored
    std::map<pid_t, std::unique_ptr<Drain>> drains_; // started launchers' standard error being read
};

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The box's first sentence for the exit codes the runner documents.
const std::string kExit1 = "The game stopped with exit code 1: it could not start, or could not go on.";
const std::string kExit2 = "The game stopped with exit code 2: an option was refused, the game itself stopped (its "
                           "crash report is in last_error.log), or a replay played back diverged.";
const std::string kExit4 = "The game stopped with exit code 4: the campaign's latest battery save could not be "
                           "written.";

// The text with its line breaks as blanks: a wrapped line read as one.
inline std::string flattened(std::string text)
{
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

// In characters: a UTF-8 sequence counts once, as the box counts it.
inline size_t longest_line(const std::string& text)
{
    size_t most = 0, chars = 0;
    for (char c : text) {
        if (c == '\n')
            chars = 0;
        else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            most = std::max(most, ++chars);
    }
    return most;
}



// Polls `done` every 10 ms for up to `ms` milliseconds.
template <typename Done>
inline bool within(int ms, Done done)
{
    for (int waited = 0; waited < ms; waited += 10) {
        if (done())
            return true;
        usleep(10000);
    }
    return done();
}

// The launcher's exit code once it has ended, -1 while it runs.
inline int ended(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}



// A battery RAM count that changes every frame: a battery write is due at the end of every run.
constexpr const char* kCountInBatteryRam = R"(
    .text
start:
    moveq   #0, %d1
loop:
    addq.l  #1, %d1
    move.b  %d1, 0x300001
    bra.s   loop
)";

// A game that stops at once (a crash report, exit code 2 when the run ends).
constexpr const char* kStopsAtOnce = "    move.w #0x2700, %sr\n    moveq #5, %d0\n    illegal\n";

inline std::vector<uint8_t> battery_game(const char* program, std::string* error)
{
    FixtureImage img; // battery RAM at $300001-$303FFF
    if (!fixture_program_image(&img, program, 0x300001, 0x303FFF, error))
        return {};
    std::vector<uint8_t> image = img.finish();
    if (image.size() != kImageSize)
        *error = img.last_error();
    return image;
}

// The lines of `text` without their line ends, blank ones left out, trailing blanks cut.
inline std::vector<std::string> text_lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

// The box's "Its last messages:" part as the runner's lines in `log` give it: what the runner
// wrote (after the launcher's lines before it, up to the box's text the launcher adds after it),
// `folder` in each named "…/" and its last name, its "[SRAM] kept: " line left out (the box says
// it in its first sentences), a line said again standing once where it stood last; the line that
// begins with `reason` first, without its indent (the last such line; none when `reason` is
// empty), then the runner's last other lines, then the audio library's own lines for the room
// left: six lines in all, each but the reason cut to 100 characters.
inline std::string box_lines(const std::string& log, const std::string& reason, const std::string& folder)
{
    const std::string last_name = "\u2026" + folder.substr(folder.rfind('/'));
    std::vector<std::string> own, library;
    for (std::string line : text_lines(log)) {
        if (line.starts_with("[launcher] The game stopped"))
            break;
        if (line.starts_with("[launcher]") || line.starts_with("[SRAM] kept: "))
            continue;
        for (size_t at = line.find(folder); at != std::string::npos; at = line.find(folder, at + last_name.size()))
            line.replace(at, folder.size(), last_name);
        std::vector<std::string>& to = line.starts_with("ALSA lib ") ? library : own;
        std::erase(to, line);
        to.push_back(line);
    }
    std::string lead;
    if (!reason.empty()) {
        auto at = std::find_if(own.rbegin(), own.rend(), [&](const std::string& l) { return l.starts_with(reason); });
        if (at == own.rend())
            return "(no line begins with " + reason + ")";
        lead = at->substr(at->find_first_not_of(' ')); // shown without its indent
        own.erase(std::prev(at.base()));
    }
    // In characters: a UTF-8 sequence counts once.
    const auto starts = [](const std::string& line) {
        std::vector<size_t> at;
        for (size_t i = 0; i < line.size(); ++i)
            if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80)
                at.push_back(i);
        return at;
    };
    for (std::vector<std::string>* lines : {&own, &library})
        for (std::string& line : *lines)
            if (const std::vector<size_t> at = starts(line); at.size() > 100)
                line = line.substr(0, at[97]) + "...";
    const size_t room = 6 - (lead.empty() ? 0 : 1);
    if (own.size() > room)
        own.erase(own.begin(), own.end() - static_cast<std::ptrdiff_t>(room));
    if (!lead.empty())
        own.insert(own.begin(), lead);
    const size_t left = 6 - own.size();
    if (library.size() > left)
        library.erase(library.begin(), library.end() - static_cast<std::ptrdiff_t>(left));
    own.insert(own.end(), library.begin(), library.end());
    std::string text = "\n\nIts last messages:";
    for (const std::string& line : own)
        text += "\n" + line;
    return text;
}

// All that the file open as `fd` holds.
inline std::string read_fd(int fd)
{
    std::string text;
    char buf[65536];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buf, sizeof buf, at);
        if (n <= 0)
            return text;
        text.append(buf, static_cast<size_t>(n));
        at += n;
    }
}

// The runner a launcher started (its one child), 0 while it has none.
inline pid_t runner_of(pid_t launcher)
{
    const std::string children =
        read_text("/proc/" + std::to_string(launcher) + "/task/" + std::to_string(launcher) + "/children");
    return static_cast<pid_t>(std::atol(children.c_str()));
}

// The folder bind-mounted read-only over itself while this lives (not where mounting is not allowed).
struct ReadOnlyFolder {
    std::string at;
    bool mounted = false;
    explicit ReadOnlyFolder(const std::string& folder) : at(folder)
    {
        mounted = ::mount(at.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) == 0;
        if (mounted && ::mount(nullptr, at.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            ::umount2(at.c_str(), MNT_DETACH);
            mounted = false;
        }
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
    ~ReadOnlyFolder()
    {
        if (mounted)
            ::umount2(at.c_str(), MNT_DETACH);
    }
};

// A small file system mounted at `at` while it lives (none when mounting is not allowed here).
struct SmallDisk {
    std::string at;
    bool mounted = false;
    SmallDisk(const std::string& where, const std::string& size) : at(where)
    {
        std::filesystem::create_directories(at);
        mounted = ::mount("korv-small", at.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
    }
    ~SmallDisk()
    {
        if (mounted)
            ::umount2(at.c_str(), MNT_DETACH);
    }
};

// Fills the disk that holds `path` through the file at `path` until a write finds no room, then
// gives the last `leave` bytes back.
inline void fill_disk(const std::string& path, off_t leave)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const std::vector<char> block(65536, 'f');
    for (size_t step : {block.size(), size_t{1}})
        while (::write(fd, block.data(), step) > 0) {
        }
    struct stat st {};
    if (leave > 0 && ::fstat(fd, &st) == 0) {
        EXPECT_EQ(::ftruncate(fd, st.st_size > leave ? st.st_size - leave : 0), 0);
    }
    ::close(fd);
}

// The processes running the program at `exe` (the launcher or the runner copied into the game
// folder, a box the launcher forked), whoever their parent is now.
inline std::vector<pid_t> processes_of(const std::filesystem::path& exe)
{
    std::vector<pid_t> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code link_ec; // a process that ended (a zombie too) has no program
        if (std::filesystem::read_symlink(entry.path() / "exe", link_ec) == exe)
            found.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return found;
}

// The process has ended (a zombie its parent has not waited for counts).
inline bool exited(pid_t pid)
{
    const std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z';
}

inline uint64_t free_bytes(const std::string& folder)
{
    struct statvfs fs {};
    return ::statvfs(folder.c_str(), &fs) == 0 ? static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize : ~uint64_t{0};
}

inline std::string in_words(uint64_t bytes)
{
    if (bytes < 1024)
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    return bytes < (1u << 20) ? std::to_string(bytes >> 10) + " KiB" : std::to_string(bytes >> 20) + " MiB";
}


// The "Korvantis" box on the X server, waited for; 0 when none showed, or `asker` (when given)
// ended first.
inline Window wait_box(Display* x, pid_t asker = 0)
{
    Window box = 0;
    within(20000, [&] { return (box = find_window(x, "Korvantis")) != 0 || (asker > 0 && exited(asker)); });
    return box;
}

// The "Korvantis" box on the X server closed by its window's close button: WM_DELETE_WINDOW sent
// to it, as a window manager sends it. False when no box showed.
inline bool close_box(Display* x, pid_t asker = 0)
{
    const Window box = wait_box(x, asker);
    if (box == 0)
        return false;
    press_close_button(x, box);
    return true;
}

// The "Korvantis" box on the X server answered with Return (its OK), sent to its window.
inline bool press_ok(Display* x, pid_t asker = 0)
{
    const Window box = wait_box(x, asker);
    if (box == 0)
        return false;
    usleep(300000); // drawn and taking keys
    for (int type : {KeyPress, KeyRelease}) {
        XEvent e{};
        e.xkey.type = type;
        e.xkey.display = x;
        e.xkey.window = box;
        e.xkey.root = DefaultRootWindow(x);
        e.xkey.same_screen = True;
        e.xkey.keycode = XKeysymToKeycode(x, XK_Return);
        XSendEvent(x, box, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
        XSync(x, False);
    }
    return true;
}

} // namespace launcher_run_test
