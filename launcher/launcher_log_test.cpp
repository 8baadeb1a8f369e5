// Where a run started without a console logs when run.log cannot be moved aside: never through what
// stands at that name.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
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
#include "launcher/launcher_run_test_support.h"
#include "launcher/launcher_ui.h"

namespace {

using launcher_run_test::ended;
using launcher_run_test::ErrMode;
using launcher_run_test::read_text;
using launcher_run_test::runner_of;
using launcher_run_test::within;
using launcher_run_test::write_text;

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
    ~ReadOnlyFolder()
    {
        if (mounted)
            ::umount2(at.c_str(), MNT_DETACH);
    }
};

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

} // namespace
