// An end signal to the launcher alone: passed to its game, which ends in order, the launcher then
// ending as the game did (by the signal where the game was ended by it); before the game it ends
// the launcher at once, and its ROM dialog and its box with it.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "host/main/runner_display_test_support.h"
#include "host/main/x_test_support.h"
#include "launcher/launcher_run_test_support.h"
#include "launcher/launcher_test_util.h"
#include "tools/fixture/fixture_image.h"

using launcher_test::read_bytes;
using launcher_test::read_text;
using launcher_test::write_text;

using namespace launcher_run_test;

namespace {

// How a process ended; `ended` false while it still ran at the bound.
struct Ended {
    bool ended = false;
    int code = -1;  // its exit code, -1 when a signal ended it
    int signal = 0; // the signal that ended it
};

// Waits up to `ms` for a child of the test to end, and reaps it.
Ended wait_end(pid_t pid, int ms)
{
    Ended e;
    int status = 0;
    e.ended = within(ms, [&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
    if (e.ended) {
        e.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        e.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    return e;
}

// Those of `pids` still running, after up to `ms` for them to end.
std::vector<pid_t> still_running(const std::vector<pid_t>& pids, int ms)
{
    std::vector<pid_t> left;
    within(ms, [&] {
        left.clear();
        for (pid_t pid : pids)
            if (!exited(pid))
                left.push_back(pid);
        return left.empty();
    });
    return left;
}

std::string named(const std::vector<pid_t>& pids)
{
    std::string text;
    for (pid_t pid : pids)
        text += (text.empty() ? "" : ", ") + std::to_string(pid);
    return text;
}

// The process's main thread blocks SIGTERM: the launcher watches its end signals.
bool watches_end_signals(pid_t pid)
{
    const std::string blocked = runner_display_test::status_field(
        "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/status", "SigBlk");
    return !blocked.empty() && (std::strtoull(blocked.c_str(), nullptr, 16) >> (SIGTERM - 1) & 1) != 0;
}

} // namespace

// An end signal to the launcher before its game began, swept over the game's start: from the
// launcher's watch on, through the runner's start (before it returned to the launcher), to the
// runner held at its own start. The runner ends by the signal passed to it (or as its end at once
// maps it, SIGHUP to SIGTERM), and the launcher ends as the signal asks: by SIGTERM (SIGINT for
// SIGINT), never with an exit code ("could not start"), with no box on the display, no line that
// says the game stopped, and none of its processes left. With KV_ROM and with boxes alike.
TEST_F(LauncherRun, AnEarlyEndSignalEndsTheLauncherAsItAsks)
{
    XTestDisplay xtest;
    if (!xtest.skip.empty())
        GTEST_SKIP() << xtest.skip;
    ASSERT_NE(xtest.x, nullptr);
    enum class At { watch_set, runner_started, runner_held };
    const struct {
        const char* what;
        At at;
        int after_ms = 0;        // then a sleep: the sweep's points between
        bool spawn_held = false; // the runner's start returns 500 ms after the runner runs
    } points[] = {
        {"as the launcher's watch is set", At::watch_set},
        {"40 ms after the watch", At::watch_set, 40},
        {"120 ms after the watch", At::watch_set, 120},
        {"before the runner's start returned", At::runner_started, 0, true},
        {"the runner held at its start", At::runner_held},
    };
    const struct {
        const char* what;
        int sig;
        bool runner_at_once; // else the runner ends by the signal itself
        int launcher_by;
    } signals[] = {
        {"SIGTERM", SIGTERM, false, SIGTERM},
        {"SIGINT", SIGINT, true, SIGINT},
        {"SIGHUP, the runner ended by it", SIGHUP, false, SIGTERM},
        {"SIGHUP, the runner ended by SIGTERM", SIGHUP, true, SIGTERM},
    };
    env["DISPLAY"] = xtest.server.name;
    env["KORV_STAND_IN_WAIT_FOR"] = dir / "never";
    const std::string armed = dir / "stall.armed";
    write_text(armed, "");
    for (const bool with_boxes : {false, true}) {
        const std::string folder = dir / (with_boxes ? "data-boxes" : "data-kv-rom");
        std::filesystem::create_directories(folder);
        env["KV_USER_DIR"] = folder;
        if (with_boxes) {
            env.erase("KV_ROM");
            write_text(folder + "/rom-source.txt", rom() + "\n");
        } else {
            env["KV_ROM"] = rom();
        }
        const std::string log = folder + "/run.log";
        for (const auto& p : points)
            for (const auto& s : signals) {
                SCOPED_TRACE(std::string(with_boxes ? "with boxes, " : "KV_ROM, ") + s.what + ", " + p.what);
                if (s.runner_at_once)
                    env["KORV_STAND_IN_AT_ONCE"] = "1";
                else
                    env.erase("KORV_STAND_IN_AT_ONCE");
                if (p.spawn_held)
                    env.insert({{"LD_PRELOAD", KORVRUN_TEST_STALL},
                                {"KORV_TEST_STALL", "spawn-return"},
                                {"KORV_TEST_STALL_ARMED", armed},
                                {"KORV_TEST_STALL_MS", "500"}});
                for (const char* name : {"/run.log", "/run.prev.log", "/runner-record.txt"})
                    std::filesystem::remove(folder + name);
                const pid_t launcher = start({}, ErrMode::kDevNull);
                ASSERT_GT(launcher, 0);
                for (const char* name : {"LD_PRELOAD", "KORV_TEST_STALL", "KORV_TEST_STALL_ARMED", "KORV_TEST_STALL_MS"})
                    env.erase(name);
                const bool reached = within(20000, [&] {
                    switch (p.at) {
                    case At::watch_set:
                        return watches_end_signals(launcher);
                    case At::runner_started:
                        return contains(read_text(log), "[stall] spawn-return\n");
                    case At::runner_held:
                        return contains(read_text(log), "stand-in runner: waiting\n");
                    }
                    return false;
                });
                if (!reached) {
                    kill_process_tree(launcher);
                    wait_end(launcher, 10000);
                    FAIL() << "the start did not reach the point:\n" << read_text(log);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(p.after_ms));
                ::kill(launcher, s.sig);
                // Until it ended, or a box showed (it would wait on it).
                int status = 0;
                Window box = 0;
                const bool ended = within(20000, [&] {
                    box = find_window(xtest.x, "Korvantis");
                    return ::waitpid(launcher, &status, WNOHANG) == launcher || box != 0;
                }) && box == 0;
                if (!ended) {
                    kill_process_tree(launcher);
                    wait_end(launcher, 10000);
                }
                // Whatever it started (a runner after the signal too), found by its program.
                std::vector<pid_t> left;
                within(5000, [&] {
                    left = processes_of(game() / "launcher");
                    const std::vector<pid_t> runners = processes_of(game() / "Korvrun");
                    left.insert(left.end(), runners.begin(), runners.end());
                    return left.empty();
                });
                for (pid_t pid : left)
                    ::kill(pid, SIGKILL);
                const std::string text = read_text(log);
                const std::string how = box != 0            ? "a box showed"
                                        : !ended            ? "still running 20 s after the signal"
                                        : WIFEXITED(status) ? "exited with " + std::to_string(WEXITSTATUS(status))
                                                            : "ended by signal " + std::to_string(WTERMSIG(status));
                EXPECT_EQ(how, "ended by signal " + std::to_string(s.launcher_by)) << text;
                EXPECT_FALSE(contains(text, "[launcher] The game stopped")) << text;
                EXPECT_TRUE(left.empty()) << "still running after the launcher ended: " << named(left) << "\n"
                                          << text;
                // The next start's box is looked for afresh.
                within(5000, [&] { return find_window(xtest.x, "Korvantis") == 0; });
            }
    }
}

// SIGTERM (or SIGINT) to the launcher alone while its game plays, from the desktop: the game gets
// the signal as sent and ends in order, and the launcher ends as it did: the real runner writes its
// battery RAM's change and ends 0, the launcher with it and no box; a game that ends 4 on the
// signal gets its box and the launcher's 4. A signal that comes before the runner's start told the
// launcher its id reaches the game too. Nothing is left running.
TEST_F(LauncherRun, AnEndSignalToTheLauncherIsPassedToItsGame)
{
    struct Case {
        const char* what;
        bool real_runner; // else the stand-in
        int sig;
        const char* game_code; // the stand-in's on the signal
        int code;              // the launcher's
        bool spawn_held = false; // the runner's start returns 3 s after the runner runs
    };
    const Case cases[] = {
        {"SIGINT, the stand-in ends 0", false, SIGINT, "0", 0},
        {"SIGTERM, the stand-in ends 4: its box", false, SIGTERM, "4", 4},
        {"SIGTERM before the runner's start returned", false, SIGTERM, "0", 0, true},
        {"SIGTERM, the real runner ends in order", true, SIGTERM, nullptr, 0},
    };
    record_boxes();
    env.erase("KV_ROM");
    env["KORV_STAND_IN_WAIT_FOR"] = dir / "never";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args;
        if (c.real_runner) {
            if (!m68k_assembler_available())
                GTEST_SKIP() << "binutils-m68k-linux-gnu is not installed; no fixture image";
            std::string error;
            target = battery_game(runner_display_test::MARK_ALWAYS_PROGRAM.c_str(), &error);
            ASSERT_EQ(target.size(), kImageSize) << error;
            install_patch(target);
            std::filesystem::remove(game() / "Korvrun");
            std::filesystem::copy_file(KORVRUN_BIN, game() / "Korvrun");
            env["SDL_VIDEODRIVER"] = "dummy";
            env["SDL_AUDIODRIVER"] = "dummy";
            env["SDL_RENDER_DRIVER"] = "software";
            env["GENESIS_FORCE_INTERP"] = "1"; // the fixture's own 68000 code
            env["GENESIS_FRAME_LOG"] = dir / "frames.log";
            args = {"--max-frames", "1000000"};
        } else {
            env["KORV_STAND_IN_ON_SIGNAL"] = c.game_code;
        }
        const std::string armed = dir / "stall.armed";
        if (c.spawn_held) {
            write_text(armed, "");
            env.insert({{"LD_PRELOAD", KORVRUN_TEST_STALL},
                        {"KORV_TEST_STALL", "spawn-return"},
                        {"KORV_TEST_STALL_ARMED", armed},
                        {"KORV_TEST_STALL_MS", "3000"}});
        }
        const std::string folder = dir / ("data-" + std::to_string(&c - cases));
        std::filesystem::create_directories(folder);
        write_text(folder + "/rom-source.txt", rom() + "\n");
        env["KV_USER_DIR"] = folder;
        std::filesystem::remove(boxes_path());
        const std::string log = folder + "/run.log";

        const pid_t launcher = start(args, ErrMode::kDevNull);
        ASSERT_GT(launcher, 0);
        const bool playing = within(60000, [&] {
            if (runner_of(launcher) <= 0)
                return false;
            const std::string so_far = read_text(log);
            if (c.spawn_held && !contains(so_far, "[stall] spawn-return\n"))
                return false;
            return c.real_runner ? text_lines(read_text(dir / "frames.log")).size() >= 30
                                 : contains(so_far, "stand-in runner: waiting\n");
        });
        for (const char* name : {"LD_PRELOAD", "KORV_TEST_STALL", "KORV_TEST_STALL_ARMED", "KORV_TEST_STALL_MS"})
            env.erase(name);
        const std::vector<pid_t> tree = process_tree(launcher);
        if (!playing) {
            kill_process_tree(launcher);
            wait_end(launcher, 10000);
            FAIL() << "the game did not play:\n" << read_text(log);
        }
        ::kill(launcher, c.sig);
        const Ended e = wait_end(launcher, 30000);
        if (!e.ended) {
            kill_process_tree(launcher);
            wait_end(launcher, 10000);
        }
        const std::vector<pid_t> left = still_running(tree, 5000);
        for (pid_t pid : left)
            ::kill(pid, SIGKILL);
        const std::string text = read_text(log);
        ASSERT_TRUE(e.ended) << "the launcher had not ended 30 s after the signal:\n" << text;
        EXPECT_EQ(e.signal, 0) << "the launcher was ended by the signal, its game left to play on:\n" << text;
        EXPECT_EQ(e.code, c.code) << text;
        EXPECT_TRUE(left.empty()) << "still running after the launcher ended: " << named(left) << "\n" << text;
        if (c.real_runner) {
            EXPECT_TRUE(contains(text, "[SRAM] flushed ")) << text;
            const std::vector<uint8_t> battery = read_bytes(folder + "/kv-tr.srm");
            EXPECT_EQ(battery.size(), 0x4000u) << text;
            EXPECT_TRUE(battery.size() > 5 && battery[5] == 0xA5) << "the mark";
        } else {
            const std::string record = read_text(folder + "/runner-record.txt");
            EXPECT_TRUE(contains(record, "\nsignal=" + std::to_string(c.sig) + "\n"))
                << "the stand-in did not get the signal as sent:\n" << record;
        }
        const std::vector<std::string> shown = boxes();
        if (c.code == 0) {
            EXPECT_EQ(shown, std::vector<std::string>{});
        } else {
            EXPECT_EQ(shown.size(), 1u) << text;
            const std::string box = shown.empty() ? "" : shown[0];
            EXPECT_TRUE(box.starts_with(kExit4 + "\n\nIts last messages:\n")) << box;
            EXPECT_TRUE(contains(box, "\nstand-in runner: signal " + std::to_string(c.sig) + "\n")) << box;
        }
    }
}

// An end signal to the launcher at a first start while its ROM dialog is up: the launcher ends by
// the signal (SIGTERM, SIGINT as itself) and the dialog goes with it; nothing is left running.
TEST_F(LauncherRun, AnEndSignalWhileTheRomDialogIsUpTakesTheDialog)
{
    XTestDisplay xtest;
    if (!xtest.skip.empty())
        GTEST_SKIP() << xtest.skip;
    ASSERT_NE(xtest.x, nullptr);
    const std::string bin = dir / "bin";
    std::filesystem::create_directories(bin);
    const std::string note = dir / "dialog.note";
    // Perl, not a shell: a shell sets its signal mask afresh as it starts. The dialog names itself
    // once it runs, then waits as a dialog left open does.
    write_text(bin + "/zenity", "#!/usr/bin/perl\n"
                                "open(my $f, '>', '" + note + ".tmp') or die; print $f \"$$\\n\"; close($f);\n"
                                "rename('" + note + ".tmp', '" + note + "') or die;\n"
                                "sleep 600;\n");
    std::filesystem::permissions(bin + "/zenity", std::filesystem::perms::owner_all);
    env.erase("KV_ROM");
    env["DISPLAY"] = xtest.server.name;
    env["PATH"] = bin + ":/usr/bin:/bin";
    for (const int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGINT");
        std::filesystem::remove(note);
        const pid_t launcher = start();
        ASSERT_GT(launcher, 0);
        // The first question answered, the dialog opens.
        const bool open = press_ok(xtest.x, launcher) && within(20000, [&] { return std::filesystem::exists(note); });
        const std::vector<pid_t> tree = process_tree(launcher);
        if (!open) {
            kill_process_tree(launcher);
            wait_end(launcher, 10000);
            FAIL() << "the first question's box or the ROM dialog did not show: " << read_text(user() + "/run.log");
        }
        long dialog = -1;
        ASSERT_EQ(std::sscanf(read_text(note).c_str(), "%ld", &dialog), 1);
        ::kill(launcher, sig);
        const Ended e = wait_end(launcher, 10000);
        if (!e.ended) {
            kill_process_tree(launcher);
            wait_end(launcher, 10000);
        }
        const std::vector<pid_t> left = still_running(tree, 8000);
        for (pid_t pid : left)
            ::kill(pid, SIGKILL);
        ASSERT_TRUE(e.ended) << "the launcher had not ended 10 s after the signal";
        EXPECT_EQ(e.signal, sig);
        EXPECT_TRUE(exited(static_cast<pid_t>(dialog))) << "the dialog (process " << dialog
                                                        << ") is still open with nothing behind it";
        EXPECT_TRUE(left.empty()) << "still running after the launcher ended: " << named(left);
    }
}

// SIGTERM while a box shows, under X11, where SDL's box is a fork of the launcher. To the box's
// process: it ends as a process of its own (the launcher's watch neither holds the signal back in
// it nor takes it over), and the launcher, its box gone unanswered, ends as it does then (1). To
// the launcher while its box asks the first start's question (before the game) or says that its
// game stopped (the game ended, none to pass it to): the launcher ends by it, and its box with it.
// Either way no box is left on the display, and no process of the launcher's.
TEST_F(LauncherRun, SigtermWhileABoxShows)
{
    XTestDisplay xtest;
    if (!xtest.skip.empty())
        GTEST_SKIP() << xtest.skip;
    ASSERT_NE(xtest.x, nullptr);
    enum class Box { no_dialog_program, first_question, game_stopped };
    struct Case {
        const char* what;
        Box box;
        bool to_the_box; // else to the launcher
        int code;        // the launcher's; -1: ended by SIGTERM
    };
    const Case cases[] = {
        {"to the box's process, no dialog program", Box::no_dialog_program, true, 1},
        {"to the launcher, the first start's question", Box::first_question, false, -1},
        {"to the launcher, its game stopped with exit code 7", Box::game_stopped, false, -1},
    };
    env.erase("KV_ROM");
    env["DISPLAY"] = xtest.server.name;
    // The first start's question is asked only where a dialog program is installed (this one never
    // runs: the signal comes first); without one a box says so.
    const std::string bin = dir / "bin";
    std::filesystem::create_directories(bin);
    write_text(bin + "/zenity", "#!/bin/sh\nexit 1\n");
    std::filesystem::permissions(bin + "/zenity", std::filesystem::perms::owner_all);
    std::filesystem::create_directories(user());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        env["PATH"] = c.box == Box::first_question ? bin : dir / "empty";
        if (c.box == Box::game_stopped)
            write_text(user() + "/rom-source.txt", rom() + "\n");
        const pid_t launcher = start();
        ASSERT_GT(launcher, 0);
        pid_t box = 0;
        const bool shown =
            wait_box(xtest.x, launcher) != 0 && within(5000, [&] { return (box = runner_of(launcher)) > 0; });
        const std::vector<pid_t> tree = process_tree(launcher);
        if (!shown) {
            kill_process_tree(launcher);
            wait_end(launcher, 10000);
            FAIL() << "no box showed: " << read_text(user() + "/run.log");
        }
        ::kill(c.to_the_box ? box : launcher, SIGTERM);
        const bool box_ended = !c.to_the_box || within(8000, [&] { return exited(box); });
        const Ended e = wait_end(launcher, box_ended ? 10000 : 0);
        if (!e.ended) {
            kill_process_tree(launcher);
            wait_end(launcher, 10000);
        }
        const std::vector<pid_t> left = still_running(tree, 5000);
        const bool box_gone = within(5000, [&] { return find_window(xtest.x, "Korvantis") == 0; });
        for (pid_t pid : left)
            ::kill(pid, SIGKILL);
        EXPECT_TRUE(box_ended) << "the box's process (" << box << ") did not end on SIGTERM";
        ASSERT_TRUE(e.ended) << "the launcher had not ended 10 s after the signal";
        EXPECT_EQ(e.signal, c.code < 0 ? SIGTERM : 0);
        EXPECT_EQ(e.code, c.code) << read_text(user() + "/run.log");
        EXPECT_TRUE(left.empty()) << "still running after the launcher ended: " << named(left);
        EXPECT_TRUE(box_gone) << "a box is still on the display after the launcher ended";
        // The next box is looked for afresh.
        within(5000, [&] { return find_window(xtest.x, "Korvantis") == 0; });
    }
}
