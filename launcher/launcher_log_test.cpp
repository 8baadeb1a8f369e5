// Where a run started without a console logs when run.log cannot be moved aside: never through what
// stands at that name; what the box reads back of the runner's lines.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "launcher/launcher_limits.h"
#include "launcher/launcher_log.h"
#include "launcher/launcher_run_test_support.h"
#include "launcher/launcher_ui.h"
#include "platform/file_replace.h"

// The test program's readdir: while readdir_fails_at is n > 0, the n-th call from then on fails
// with EIO, as a folder's listing on a failing disk does; every other call is the system's.
static thread_local int readdir_fails_at = 0;
extern "C" struct dirent* readdir(DIR* dir)
{
    using Readdir = struct dirent* (*)(DIR*);
    static const Readdir real = reinterpret_cast<Readdir>(dlsym(RTLD_NEXT, "readdir"));
    if (readdir_fails_at > 0 && --readdir_fails_at == 0) {
        errno = EIO;
        return nullptr;
    }
    return real(dir);
}

namespace {

using launcher_run_test::ended;
using launcher_run_test::ErrMode;
using launcher_run_test::ReadOnlyFolder;
using launcher_run_test::read_text;
using launcher_run_test::runner_of;
using launcher_run_test::TempDir;
using launcher_run_test::within;
using launcher_run_test::write_text;

// What a run.log that cannot be moved aside is.
enum class AtRunLog { symlink, hard_link, fifo };

class RunLogLink : public launcher_run_test::LauncherRun {
protected:
    std::string outside() const { return dir / "notes.txt"; }
    std::string runtime() const { return dir / "runtime"; }

    // The stand-in runner's part for a read-only data folder, where it cannot keep its record:
    // the same lines, in the same order.
    void install_script_runner()
    {
        const std::filesystem::path runner = game() / "Korvrun";
        std::filesystem::remove(runner);
        write_text(runner.string(), "#!/bin/sh\n"
                                    "echo 'stand-in runner: standard error' >&2\n"
                                    "printf '%s' \"$KORV_STAND_IN_STDERR\" >&2\n"
                                    "echo 'stand-in runner: standard output'\n"
                                    "exit \"$KORV_STAND_IN_EXIT\"\n");
        std::filesystem::permissions(runner, std::filesystem::perms::owner_all);
    }
    void reinstall_runner()
    {
        std::filesystem::remove(game() / "Korvrun");
        install_runner();
    }
};

// run.log a symbolic link or a hard link to a file outside the data folder, or a FIFO, where it
// cannot be moved aside (run.prev.log a folder that holds a file; a read-only data folder): the
// launcher, started from the desktop, leaves it as it stands, the file it leads to keeps every
// byte, nothing is written into the FIFO and the launcher does not wait on it, even for a game
// that writes more than a pipe holds. The run's lines go to a log of its own in
// $XDG_RUNTIME_DIR, which the box names.
TEST_F(RunLogLink, RunLogThatCannotBeMovedAsideIsNeverWrittenThrough)
{
    ASSERT_EQ(run().exit_code, 7);
    record_boxes();
    env.erase("KV_ROM");
    env["KORV_STAND_IN_EXIT"] = "5";
    env["XDG_RUNTIME_DIR"] = runtime();
    // More than the 64 KiB a pipe holds.
    std::string game_lines;
    for (int turn = 1; turn <= 5000; ++turn)
        game_lines += "[game] turn " + std::to_string(turn) + "\n";
    ASSERT_GT(game_lines.size(), 65536u);
    env["KORV_STAND_IN_STDERR"] = game_lines;
    std::string notes;
    for (int i = 0; i < 100; ++i)
        notes += "the player's own notes, line " + std::to_string(i) + "\n";

    const std::string user_log = user() + "/run.log";
    const std::string not_moved = "the old run.log cannot be moved to run.prev.log: Is a directory";
    struct Case {
        const char* what;
        AtRunLog at;
        bool read_only;  // else run.prev.log is a folder that holds a file
        std::string why; // in the log's first line
    };
    const Case cases[] = {
        {"a symbolic link, run.prev.log a folder", AtRunLog::symlink, false, not_moved},
        {"a hard link, run.prev.log a folder", AtRunLog::hard_link, false, not_moved},
        {"a FIFO, run.prev.log a folder", AtRunLog::fifo, false, not_moved},
        {"a symbolic link in a read-only folder", AtRunLog::symlink, true, "Read-only file system"},
        {"a hard link in a read-only folder", AtRunLog::hard_link, true, "Read-only file system"},
        {"a FIFO in a read-only folder", AtRunLog::fifo, true, "Read-only file system"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(user_log);
        std::filesystem::remove_all(user() + "/run.prev.log");
        std::filesystem::remove_all(runtime());
        std::filesystem::create_directories(runtime());
        std::filesystem::remove(boxes_path());
        write_text(outside(), notes);
        if (!c.read_only)
            std::filesystem::create_directories(user() + "/run.prev.log/kept");
        int fifo = -1; // the test's own end: what the launcher would write there stays in it
        switch (c.at) {
        case AtRunLog::symlink:
            std::filesystem::create_symlink(outside(), user_log);
            break;
        case AtRunLog::hard_link:
            std::filesystem::create_hard_link(outside(), user_log);
            break;
        case AtRunLog::fifo:
            ASSERT_EQ(::mkfifo(user_log.c_str(), 0644), 0);
            fifo = ::open(user_log.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            ASSERT_GE(fifo, 0);
            break;
        }
        std::unique_ptr<ReadOnlyFolder> read_only;
        if (c.read_only) {
            read_only = std::make_unique<ReadOnlyFolder>(user());
            if (!read_only->mounted) {
                ::close(fifo);
                GTEST_SKIP() << "a read-only bind mount needs mount rights: " << std::strerror(errno);
            }
            install_script_runner();
        }

        const pid_t launcher = start({}, ErrMode::kDevNull);
        ASSERT_GT(launcher, 0);
        int code = -1;
        if (!within(20000, [&] { return (code = ended(launcher)) >= 0; })) {
            ADD_FAILURE() << "the launcher still waits after 20 s";
            if (const pid_t runner = runner_of(launcher); runner > 0)
                ::kill(runner, SIGKILL);
            ::kill(launcher, SIGKILL);
            ::waitpid(launcher, nullptr, 0);
        }
        EXPECT_EQ(code, 5);

        const std::string outside_now = read_text(outside());
        EXPECT_TRUE(outside_now == notes) << "the file outside the folder now holds " << outside_now.size()
                                          << " bytes: " << outside_now.substr(0, 100);
        struct stat st {};
        EXPECT_EQ(::lstat(user_log.c_str(), &st), 0) << "run.log is gone";
        switch (c.at) {
        case AtRunLog::symlink:
            EXPECT_TRUE(S_ISLNK(st.st_mode));
            EXPECT_EQ(std::filesystem::read_symlink(user_log).string(), outside());
            break;
        case AtRunLog::hard_link: {
            struct stat other {};
            ASSERT_EQ(::stat(outside().c_str(), &other), 0);
            EXPECT_EQ(st.st_ino, other.st_ino);
            EXPECT_EQ(st.st_nlink, 2u);
            break;
        }
        case AtRunLog::fifo: {
            EXPECT_TRUE(S_ISFIFO(st.st_mode));
            char byte = 0;
            EXPECT_EQ(::read(fifo, &byte, 1), -1) << "the FIFO took the run's lines";
            ::close(fifo);
            break;
        }
        }
        if (!c.read_only) {
            EXPECT_TRUE(std::filesystem::is_directory(user() + "/run.prev.log/kept"));
        }

        const std::vector<std::string> logs = launcher_test::listing(runtime());
        EXPECT_EQ(logs.size(), 1u) << "no log of the run's own";
        const std::string log = logs.size() == 1 ? runtime() + "/" + logs[0] : "(none)";
        EXPECT_TRUE(log.starts_with(runtime() + "/korvantis-run-") && log.ends_with(".log")) << log;
        const std::string text = read_text(log);
        EXPECT_TRUE(text.starts_with("[launcher] run.log cannot be made in " + user() + " (" + c.why +
                                     "): this run's log is " + log + "\nstand-in runner: standard error\n" +
                                     game_lines + "stand-in runner: standard output\n"))
            << text.substr(0, 300);
        const std::string box = "The game stopped with exit code 5.\n\nIts last messages:\n[game] turn 4996\n"
                                "[game] turn 4997\n[game] turn 4998\n[game] turn 4999\n[game] turn 5000\n"
                                "stand-in runner: standard output\n\nThe whole log: " +
                                log;
        EXPECT_EQ(boxes(), std::vector<std::string>{launcher_box_text(box, kLauncherBoxLineMax) + "\n"});

        read_only.reset();
        if (c.read_only)
            reinstall_runner();
    }
}

// The prune of the fallback logs whose folder listing fails (at its first entry, in its middle,
// where it would end) ends there, and the launcher goes on: no log is removed, since the newest
// are not known. A listing that goes through removes the oldest beyond kLauncherFallbackLogsKept.
TEST(LauncherFallbackLogs, AListingThatFailsEndsOnlyThePrune)
{
    TempDir dir;
    const std::string folder = dir.path.string();
    // Eight logs, the first the oldest, a minute apart. Listed, with "." and "..", in eleven
    // reads: the eleventh finds the end.
    std::vector<std::string> logs;
    for (int i = 0; i < 8; ++i)
        logs.push_back("korvantis-run-Ab12C" + std::to_string(i) + ".log");
    struct Case {
        const char* what;
        int fails_at; // the read that fails; 0: none
        std::vector<std::string> left;
    };
    const Case cases[] = {
        {"the first read", 1, logs},
        {"a read in the middle", 5, logs},
        {"the read that would find the end", 11, logs},
        {"no read fails", 0, std::vector<std::string>(logs.begin() + 3, logs.end())},
    };
    for (const Case& c : cases) {
        for (size_t i = 0; i < logs.size(); ++i) {
            const std::string path = dir / logs[i];
            write_text(path, "a run's log\n");
            const struct timespec when[2] = {{1700000000 + 60 * static_cast<time_t>(i), 0},
                                             {1700000000 + 60 * static_cast<time_t>(i), 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), when, 0), 0);
        }
        readdir_fails_at = c.fails_at;
        EXPECT_NO_THROW(launcher_prune_fallback_logs(folder)) << c.what;
        readdir_fails_at = 0;
        EXPECT_EQ(launcher_test::listing(dir.path), c.left) << c.what;
    }
}

// The lines launcher_log_tail_fd gives of the file at `path`, read through a descriptor opened on
// it as the launcher holds its log (none when it cannot be opened).
std::vector<std::string> tail_lines(const std::string& path, uint64_t from, size_t max_lines)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    LogTail tail = launcher_log_tail_fd(fd, from, max_lines);
    if (fd >= 0)
        ::close(fd);
    return std::move(tail.lines);
}

// What the box shows of run.log: the lines from the runner's start on, the last few, not blank,
// printable, and none cut at the front of the bounded tail.
TEST(LauncherLogTail, LastLinesOfTheRunnersPart)
{
    TempDir dir;
    const std::string log = dir / "run.log";
    const std::string head = "[launcher] ROM prepared: /d/kv-tr.md (CRC32 E74C6E0F)\n";
    std::string seven;
    for (int i = 1; i <= 7; ++i)
        seven += "line " + std::to_string(i) + "\n";
    struct Case {
        const char* what;
        std::string text;
        uint64_t from;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"from the runner's start", head + "[SRAM] refused x\n", head.size(), {"[SRAM] refused x"}},
        {"the whole file", head + "b\n", 0, {"[launcher] ROM prepared: /d/kv-tr.md (CRC32 E74C6E0F)", "b"}},
        {"blank lines left out, last line unended", "a\n\n \t \r\nb", 0, {"a", "b"}},
        {"the last six", seven, 0, {"line 2", "line 3", "line 4", "line 5", "line 6", "line 7"}},
        {"control characters", "x\x01y\tz\x1B[0m\x7F\r\n", 0, {"x?y z?[0m?"}},
        {"a long line cut", std::string(250, 'w') + "\n", 0, {std::string(kLauncherLogLineMax - 3, 'w') + "..."}},
        {"the tail starts on a whole line", "x\n" + std::string(kLauncherLogTailMax - 1, 'y') + "\n", 0,
         {std::string(kLauncherLogLineMax - 3, 'y') + "..."}},
        {"the tail starts inside a line", "x\n" + std::string(kLauncherLogTailMax, 'y') + "\nend\n", 0, {"end"}},
        {"nothing after the start", head, head.size(), {}},
        {"a start past the end", head, head.size() + 10, {}},
    };
    for (const Case& c : cases) {
        write_text(log, c.text);
        EXPECT_EQ(tail_lines(log, c.from, kLauncherLogTailLines), c.lines) << c.what;
    }
    EXPECT_TRUE(tail_lines(dir / "missing.log", 0, kLauncherLogTailLines).empty());
    EXPECT_TRUE(tail_lines(dir.path.string(), 0, kLauncherLogTailLines).empty());
}

// The player's letters stay as they are in every line of the box: two-, three- and four-byte
// UTF-8 characters whole; a control character and each sequence that is not UTF-8 (a stray
// continuation byte, an overlong form, a surrogate, past U+10FFFF, a lead byte without its
// continuations, a character cut at the end) one '?' each.
TEST(LauncherLogTail, ValidUtf8IsKeptAndEachBadSequenceIsOneMark)
{
    struct Case {
        const char* what;
        std::string text;
        std::string line;
    };
    const Case cases[] = {
        {"two-, three- and four-byte letters", "/home/j\xC3\xBCrgen/Spielst\xC3\xA4nde/T\xC3\xA9l\xC3\xA9"
                                               "chargements/\xD0\x97\xD0\xB0\xD0\xB3\xE2\x82\xAC/\xF0\x9F\x8E\xAE\n",
         "/home/j\xC3\xBCrgen/Spielst\xC3\xA4nde/T\xC3\xA9l\xC3\xA9"
         "chargements/\xD0\x97\xD0\xB0\xD0\xB3\xE2\x82\xAC/\xF0\x9F\x8E\xAE"},
        {"a stray continuation byte", "a\x80z\n", "a?z"},
        {"two stray continuation bytes", "a\x80\xBFz\n", "a??z"},
        {"an overlong slash", "a\xC0\xAFz\n", "a??z"},
        {"an overlong three-byte form", "a\xE0\x80\xAFz\n", "a???z"},
        {"a surrogate", "a\xED\xA0\x80z\n", "a???z"},
        {"past U+10FFFF", "a\xF4\x90\x80\x80z\n", "a????z"},
        {"a lead byte and a letter", "a\xE2\x82" "bz\n", "a?bz"},
        {"a byte that is never UTF-8", "a\xFFz\n", "a?z"},
        {"a C1 control character", "a\xC2\x85z\n", "a?z"},
        {"a no-break space", "a\xC2\xA0z\n", "a\xC2\xA0z"},
        {"a three-byte letter cut at the end", "Spielst\xC3\xA4nde \xE2\x82", "Spielst\xC3\xA4nde ?"},
        {"a four-byte letter cut at the end", "Загрузки \xF0\x9F\x8E", "Загрузки ?"},
    };
    TempDir dir;
    const std::string log = dir / "run.log";
    for (const Case& c : cases) {
        write_text(log, c.text);
        EXPECT_EQ(tail_lines(log, 0, kLauncherLogTailLines), std::vector<std::string>{c.line}) << c.what;
    }
}

// The runner's reason for stopping leads the box, whole, whatever it wrote before and after it:
// a refusal among start-up lines (with a data folder path of 230 characters, shortened in its
// middle), a crash report's first line (not the failures of the shut-down after it), the battery
// RAM that could not be written by the end, library noise on both sides.
TEST(LauncherLogTail, TheRunnersReasonLeadsWhole)
{
    std::string folder = "/home/player";
    while (folder.size() < 230)
        folder += "/a-long-folder-name";
    const std::string srm = folder + "/kv-tr.srm";
    const std::string short_srm = launcher_shorten_paths(srm + ":");
    ASSERT_LT(short_srm.size(), srm.size());
    const std::string refusal_end = " it is a directory, not a battery RAM file; no campaign save could be kept there";
    const std::string refusal = "[SRAM] refused " + srm + ":" + refusal_end;
    const std::string startup = "[VIDEO] window 960x672 (4:3)\n[VIDEO] renderer name=software vsync=1\n"
                                "[fiber] game stack 33554432 bytes (engine-owned, committed, guard page)\n";
    const std::string after = "[evidence] build exe=9846c515 rom=f9b397f2 (game 0.1.0 git unknown; release); "
                              "session 1 of this build\n[audio] DRC bridge: 223721 Hz internal -> 48000 Hz device\n";
    const std::string rule = std::string(78, '=') + "\n";
    const std::string crash = "\n" + rule + "  CRASH REPORT  frame=812  reason: watchdog: no V-blank wait in 600 "
                              "frames\n" + rule + "  Last access: READ $FF0120\n\n  Registers:\n"
                              "    D0=$00000000 D1=$00000001 D2=$00000002 D3=$00000003\n" + rule;
    const std::string shutdown = "[capture] final write failed (video: Broken pipe)\n[session] loop ended: running=0 "
                                 "frame=900\n[GAME] the game had stopped (see the crash report in last_error.log); "
                                 "exit code 2\n";
    const std::string unsaved = "[SRAM] the battery RAM could not be written to /d/kv-tr.srm (No space left on "
                                "device): the campaigns saved in this run since its last successful write are lost";
    const std::string alsa = "ALSA lib pcm.c:2664:(snd_pcm_open_noupdate) Unknown PCM default";
    const std::string wordy = "[x] refused: " + std::string(250, 'w');
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"a refusal among start-up lines, a long path", startup + refusal + "\n" + after,
         {"[SRAM] refused " + short_srm + refusal_end, "[VIDEO] window 960x672 (4:3)",
          "[VIDEO] renderer name=software vsync=1",
          "[fiber] game stack 33554432 bytes (engine-owned, committed, guard page)",
          // 103 characters: cut to a box line
          std::string("[evidence] build exe=9846c515 rom=f9b397f2 (game 0.1.0 git unknown; release); session 1 of "
                      "this build").substr(0, kLauncherLogLineMax - 3) + "...",
          "[audio] DRC bridge: 223721 Hz internal -> 48000 Hz device"}},
        {"library noise before and after the refusal", alsa + "\n[VIDEO] window 960x672 (4:3)\n" + alsa + "\n" +
                                                            refusal + "\n" + alsa + "\n" + alsa + "\n",
         // the library's line said four times stands once
         {"[SRAM] refused " + short_srm + refusal_end, "[VIDEO] window 960x672 (4:3)", alsa}},
        {"a crash report and the failures of the shut-down after it", "[VIDEO] window 960x672 (4:3)\n" + crash + shutdown,
         {"CRASH REPORT  frame=812  reason: watchdog: no V-blank wait in 600 frames",
          "    D0=$00000000 D1=$00000001 D2=$00000002 D3=$00000003", rule.substr(0, 78),
          "[capture] final write failed (video: Broken pipe)", "[session] loop ended: running=0 frame=900",
          "[GAME] the game had stopped (see the crash report in last_error.log); exit code 2"}},
        {"the battery RAM not written by the end, after an earlier failed write",
         "[SRAM] atomic flush of /d/kv-tr.srm failed (No space left on device); retry pending\n"
         "[session] loop ended: running=0 frame=77\n" + unsaved + "\n",
         {unsaved, "[SRAM] atomic flush of /d/kv-tr.srm failed (No space left on device); retry pending",
          "[session] loop ended: running=0 frame=77"}},
        {"an identity refusal and the hint after it",
         "ROM identity mismatch for Korvantis (English): CRC32=12345678, expected=E74C6E0F. Refusing to execute "
         "address-specific recompiled code.\nStart the game through Korvantis (the launcher).\n",
         {"ROM identity mismatch for Korvantis (English): CRC32=12345678, expected=E74C6E0F. Refusing to execute "
          "address-specific recompiled code.",
          "Start the game through Korvantis (the launcher)."}},
        {"SDL's set-up failure", "[VIDEO] window 640x448 (4:3)\nSDL_CreateRenderer: Couldn't find matching render "
                                 "driver\n[evidence] session 2 of this build\n",
         {"SDL_CreateRenderer: Couldn't find matching render driver", "[VIDEO] window 640x448 (4:3)",
          "[evidence] session 2 of this build"}},
        {"a replay played back that diverged", "[feedback-replay] FIRST DIVERGENCE execution=9 work RAM "
                                               "actual=00000001 expected=00000002\n[session] loop ended\n",
         {"[feedback-replay] FIRST DIVERGENCE execution=9 work RAM actual=00000001 expected=00000002",
          "[session] loop ended"}},
        {"no reason: the last lines in order", "a\nb\nc\n", {"a", "b", "c"}},
        {"a log cut inside its last line lost what the runner stopped on",
         "[SRAM] refused x\n[evidence] final write failed (/d/dispa",
         {"[SRAM] refused x", "[evidence] final write failed (/d/dispa"}},
        {"a reason longer than a line is not cut", "a\n" + wordy + "\n", {wordy, "a"}},
        {"a line far longer than any reason is", std::string(2000, 'f') + " cannot be read\n",
         {std::string(kLauncherReasonMax - 3, 'f') + "..."}},
    };
    TempDir dir;
    const std::string log = dir / "run.log";
    for (const Case& c : cases) {
        write_text(log, c.text);
        EXPECT_EQ(tail_lines(log, 0, kLauncherLogTailLines), c.lines) << c.what;
    }
}

// A path longer than kLauncherPathShown characters keeps its start and its end (the file's name);
// shorter paths and slashes inside words are left as they are.
TEST(LauncherLogTail, LongPathsAreShortenedInTheirMiddle)
{
    const std::string folder = "/home/player/" + std::string(100, 'd');
    const std::string shortened = launcher_shorten_paths(folder + "/kv-tr.srm:");
    EXPECT_EQ(shortened, "/home/player/" + std::string(16, 'd') + "\xE2\x80\xA6" + std::string(19, 'd') +
                             "/kv-tr.srm:");
    struct Case {
        const char* what;
        std::string line, shown;
    };
    const Case cases[] = {
        {"a short path kept", "[SRAM] refused /d/kv-tr.srm: it is a directory",
         "[SRAM] refused /d/kv-tr.srm: it is a directory"},
        {"a long one after a blank", "[SRAM] refused " + folder + "/kv-tr.srm: it is a directory",
         "[SRAM] refused " + shortened + " it is a directory"},
        {"after a parenthesis, a quote and an equals sign",
         "x (" + folder + "/kv-tr.srm: '" + folder + "/kv-tr.srm: path=" + folder + "/kv-tr.srm: y",
         "x (" + shortened + " '" + shortened + " path=" + shortened + " y"},
        {"a slash inside a word", "rate 48000/" + std::string(80, 'x'), "rate 48000/" + std::string(80, 'x')},
        {"exactly the width", "/" + std::string(kLauncherPathShown - 1, 'p'), "/" + std::string(kLauncherPathShown - 1, 'p')},
    };
    for (const Case& c : cases)
        EXPECT_EQ(launcher_shorten_paths(c.line), c.shown) << c.what;
    // Letters of two and three bytes at either cut: the cuts fall between two letters, so the
    // line stays UTF-8 and the path is as wide as the width, in characters.
    for (const std::string letter : {"\xC3\xA9", "\xE2\x82\xAC"})
        for (size_t lead = 0; lead < 3; ++lead) {
            std::string path = "/" + std::string(lead, 'a');
            while (path.size() < 3 * kLauncherPathShown)
                path += letter;
            const std::string shown = launcher_shorten_paths("[SRAM] refused " + path + "/kv-tr.srm: it is a directory");
            EXPECT_TRUE(utf8_valid(shown.data(), shown.size())) << shown;
            EXPECT_EQ(launcher_run_test::longest_line(shown),
                      std::string("[SRAM] refused  it is a directory").size() + kLauncherPathShown)
                << shown;
            EXPECT_TRUE(shown.ends_with("/kv-tr.srm: it is a directory")) << shown;
        }
}

// The width is counted in characters, whatever their bytes: a path of Japanese, accented or
// four-byte letters is kept whole up to kLauncherPathShown of them and shortened to that many
// beyond; a path that shares a data folder's start only up to half the width in characters
// (though more in bytes) is not taken for one beside it.
TEST(LauncherLogTail, PathsAreMeasuredInCharacters)
{
    const auto times = [](size_t n, const std::string& letter) {
        std::string text;
        for (size_t i = 0; i < n; ++i)
            text += letter;
        return text;
    };
    const std::string ka = "\xE3\x81\x8B", ki = "\xE3\x81\x8D"; // three bytes each
    const std::string e_acute = "\xC3\xA9", pad = "\xF0\x9F\x8E\xAE";
    const std::string e = "\xE2\x80\xA6"; // "…"
    // Fourteen letters, 42 bytes: a folder name that the next one shares up to its "/".
    const std::string folder = "/" + times(14, ka) + "/Korvantis";
    struct Case {
        const char* what;
        std::string line;
        std::vector<std::string> folders;
        std::string shown;
    };
    const Case cases[] = {
        {"eighty Japanese letters: sixty shown",
         "[SRAM] refused /home/" + times(40, ka) + "/" + times(40, ki) + ".srm: x", {},
         "[SRAM] refused /home/" + times(23, ka) + e + times(25, ki) + ".srm: x"},
        {"sixty Japanese letters: whole", "[SRAM] refused /" + times(59, ka) + " x", {},
         "[SRAM] refused /" + times(59, ka) + " x"},
        {"sixty-one Japanese letters: sixty", "[SRAM] refused /" + times(60, ka) + " x", {},
         "[SRAM] refused /" + times(28, ka) + e + times(30, ka) + " x"},
        {"accented letters", "open /" + times(70, e_acute) + "/save", {},
         "open /" + times(28, e_acute) + e + times(25, e_acute) + "/save"},
        {"four-byte letters", "(/" + times(35, pad) + "/" + times(35, pad) + ")", {},
         "(/" + times(28, pad) + e + times(29, pad) + ")"},
        {"a start shared for fifteen characters, 43 bytes",
         "[SAVE] the saves now go to " + folder.substr(0, folder.rfind('/')) + "/Korvantis-alt/kv-tr.srm", {folder},
         "[SAVE] the saves now go to " + folder.substr(0, folder.rfind('/')) + "/Korvantis-alt/kv-tr.srm"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(launcher_shorten_paths(c.line, c.folders), c.shown) << c.what;
}

// Two lines that are equal as the box shows them, cut to kLauncherLogLineMax characters, are
// said once, where the last of them stood: the runner's own lines and the libraries' alike,
// letters of two bytes counted once; lines that differ within what is shown stay both.
TEST(LauncherLogTail, LinesEqualAsShownStandOnce)
{
    const std::string miss = "[dispatch] miss at " + std::string(90, 'q');
    const std::string alsa = "ALSA lib pcm.c:2664:(snd_pcm_open_noupdate) " + std::string(80, 'n');
    std::string accented;
    for (int i = 0; i < 120; ++i)
        accented += "\xC3\xA9";
    std::string accented_shown;
    for (int i = 0; i < 97; ++i)
        accented_shown += "\xC3\xA9";
    accented_shown += "...";
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"the runner's lines", miss + " one\nb\n" + miss + " two\nc\n",
         {"b", "[dispatch] miss at " + std::string(78, 'q') + "...", "c"}},
        {"a library's lines", "a\n" + alsa + " 1\n" + alsa + " 2\n",
         {"a", "ALSA lib pcm.c:2664:(snd_pcm_open_noupdate) " + std::string(53, 'n') + "..."}},
        {"two-byte letters", accented + "1\nb\n" + accented + "2\n", {"b", accented_shown}},
        {"different within the shown part", std::string(96, 'q') + "1" + std::string(20, 'z') + "\n" +
                                                std::string(96, 'q') + "2" + std::string(20, 'z') + "\n",
         {std::string(96, 'q') + "1...", std::string(96, 'q') + "2..."}},
    };
    TempDir dir;
    const std::string log = dir / "run.log";
    for (const Case& c : cases) {
        write_text(log, c.text);
        EXPECT_EQ(tail_lines(log, 0, kLauncherLogTailLines), c.lines) << c.what;
    }
}

// The libraries a run loads (the audio back-end, the file dialog's toolkits, D-Bus) write lines of
// their own after the runner's reason: they never push the reason out of the box, and fill only
// the room it leaves.
TEST(LauncherLogTail, LibraryNoiseComesAfterTheRunnersOwnLines)
{
    const std::string noise_lines[] = {
        "ALSA lib pcm_dmix.c:1032:(snd_pcm_dmix_open) unable to open slave",
        "ALSA lib confmisc.c:767:(parse_card) cannot find card '0'",
        "Cannot connect to server socket err = No such file or directory",
        "Cannot connect to server request channel",
        "jack server is not running or cannot be started",
        "JackShmReadWritePtr::~JackShmReadWritePtr - Init not done for -1, skipping unlock",
        "(zenity:12345): Gtk-WARNING **: 10:41:02.123: cannot open display: :0",
        "(kdialog:77): Qt-WARNING: something",
        "** (zenity:12345): WARNING **: 10:41:02.124: Error retrieving accessibility bus address",
        "Gtk-Message: 10:41:02.125: GtkDialog mapped without a transient parent. This is discouraged.",
        "Gdk-Message: 10:41:02.126: Unable to load sb_v_double_arrow from the cursor theme",
        "GLib-GIO-WARNING **: 10:41:02.127: Failed to set the default handler",
        "dbus-daemon[999]: [session uid=1000 pid=999] Activating service name='org.a11y.Bus'",
        "dbus[999]: arguments to dbus_connection_unref() were incorrect",
        "qt.qpa.xcb: could not connect to display",
        "kf.kio.core: Invalid URL",
        "QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-root'",
        "Fontconfig warning: ignoring UTF-8: not a valid region tag",
    };
    TempDir dir;
    const std::string log = dir / "run.log";
    const std::string reason = "[SRAM] refused /d/kv-tr.srm: it is a directory, not a battery RAM file";
    for (const std::string& noise : noise_lines) {
        EXPECT_TRUE(launcher_log_line_is_noise(noise)) << noise;
        std::string text = "[main] starting\n" + reason + "\n";
        for (int i = 0; i < 8; ++i)
            text += noise + " " + std::to_string(i) + "\n";
        write_text(log, text);
        const std::vector<std::string> expected = {reason, "[main] starting", noise + " 4", noise + " 5",
                                                   noise + " 6", noise + " 7"};
        EXPECT_EQ(tail_lines(log, 0, kLauncherLogTailLines), expected) << noise;
    }

    // The runner's own lines, even those that name a library, are its own.
    for (const char* own : {"[audio] ALSA lib: no device", "stand-in runner: standard error", "(no message)",
                            "(zenity): x", "(zenity:12a): x", "Gtk missing", "[dialog] zenity failed"})
        EXPECT_FALSE(launcher_log_line_is_noise(own)) << own;

    // More noise than the old 4 KiB tail held after the reason; the reason leads, the runner's
    // other lines keep their order, and the last noise line fills the one place left.
    std::string text = "[a] first\n" + reason + "\n";
    for (int i = 0; i < 300; ++i)
        text += "ALSA lib pcm.c:2664:(snd_pcm_open_noupdate) Unknown PCM default line " + std::to_string(i) + "\n";
    for (int i = 1; i <= 3; ++i)
        text += "[b] line " + std::to_string(i) + "\n";
    write_text(log, text);
    EXPECT_EQ(tail_lines(log, 0, kLauncherLogTailLines),
              (std::vector<std::string>{reason, "[a] first", "[b] line 1", "[b] line 2", "[b] line 3",
                                        "ALSA lib pcm.c:2664:(snd_pcm_open_noupdate) Unknown PCM default line 299"}));
}

} // namespace
