// The launcher and the real runner where DISPLAY names an X server that is not there (a stale
// DISPLAY, a server that has just ended) and SDL_VIDEODRIVER is unset, as a desktop starts them;
// and the launcher's first question where no display named can be opened.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>

#include "host/main/x_test_support.h"
#include "launcher/launcher_run_test_support.h"
#include "launcher/launcher_test_util.h"
#include "platform/user_folder_lock.h"

using launcher_test::read_bytes;
using launcher_test::read_text;
using launcher_test::write_bytes;
using launcher_test::write_text;

using namespace launcher_run_test;

// No game runs unseen: the runner stops at its start with exit code 1 and its line naming the
// display tried, the launcher returns that code at once (no box can be shown: it says the box's
// text on standard error, which run.log holds from a desktop's start), from a terminal and from
// the desktop alike; the battery RAM is left as it was and the folder's lock is free.
TEST_F(LauncherRun, WithoutADisplayThatAnswersNoGameRuns)
{
    XvfbServer gone;
    if (!gone.start_own())
        GTEST_SKIP() << gone.why;
    gone.kill_keeping_number(SIGKILL); // its number reaches nobody now

    ASSERT_EQ(install_real_runner(), "");
    env["DISPLAY"] = gone.name;
    env["SDL_AUDIODRIVER"] = "dummy";
    env["LANG"] = "C.UTF-8";
    const std::string said = "No display: the X display " + gone.name +
                             " (DISPLAY) could not be opened, and WAYLAND_DISPLAY is not set: no server answers "
                             "there or it refused the connection, so no window can be shown";
    const struct {
        const char* name;
        ErrMode mode;
    } cases[] = {{"from a terminal", ErrMode::kTerminal}, {"from the desktop", ErrMode::kDevNull}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(user());
        std::filesystem::create_directories(user());
        const std::vector<uint8_t> battery(0x2000, 0x5A);
        write_bytes(user() + "/kv-tr.srm", battery);
        if (c.mode == ErrMode::kDevNull) { // as a desktop starts it: the ROM remembered, no KV_ROM
            write_text(user() + "/rom-source.txt", rom() + "\n");
            env.erase("KV_ROM");
        } else {
            env["KV_ROM"] = rom();
        }
        // The runner's start ends in a second; a runner that played unseen would never end.
        const Outcome o = finish_within(30, start({}, c.mode), c.mode);
        ASSERT_FALSE(o.killed) << o.err;
        EXPECT_EQ(o.exit_code, 1) << o.err;
        const std::string said_where = c.mode == ErrMode::kTerminal ? o.err : read_text(user() + "/run.log");
        EXPECT_TRUE(contains(said_where, said)) << said_where;
        EXPECT_FALSE(contains(said_where, "[VIDEO] window")) << said_where;
        if (c.mode == ErrMode::kDevNull) {
            EXPECT_TRUE(contains(said_where, "[launcher] " + kExit1)) << said_where;
        }
        EXPECT_EQ(read_bytes(user() + "/kv-tr.srm"), battery);
        FolderLock lock = folder_lock_take(user());
        EXPECT_EQ(lock.state, FolderLockState::held) << "the folder's lock is still held";
        folder_lock_release(lock);
    }
}

// The first start (no rom-source.txt, no KV_ROM, a file dialog installed) where DISPLAY names an X
// server that has ended, WAYLAND_DISPLAY a socket that is not there, or both: no box can ask, so
// nothing is answered. The launcher fails at once with the way to go on, as where no display is
// named; the file dialog (which would give the ROM) is not opened and no game starts.
TEST_F(LauncherRun, FirstQuestionWhereNoDisplayOpensFailsWithTheWayOn)
{
    XvfbServer gone;
    if (!gone.start_own())
        GTEST_SKIP() << gone.why;
    gone.kill_keeping_number(SIGKILL); // its number reaches nobody now

    const std::string bin = dir / "bin";
    std::filesystem::create_directories(bin);
    const std::string starts = dir / "zenity-starts.txt";
    write_text(bin + "/zenity", "#!/bin/sh\necho \"$*\" >> '" + starts + "'\necho '" + rom() + "'\n");
    std::filesystem::permissions(bin + "/zenity", std::filesystem::perms::owner_all);
    const std::string runtime = dir / "runtime"; // no Wayland socket in it
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    env.erase("KV_ROM");
    env["PATH"] = bin + ":/usr/bin:/bin";
    env["XDG_RUNTIME_DIR"] = runtime;
    env["LANG"] = "C.UTF-8";

    const std::string no_socket = "korv-no-such-socket";
    const struct {
        const char* name;
        std::optional<std::string> x11, wayland;
    } cases[] = {
        {"DISPLAY names a server that has ended", gone.name, std::nullopt},
        {"WAYLAND_DISPLAY names no socket, DISPLAY unset", std::nullopt, no_socket},
        {"both", gone.name, no_socket},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [name, value] : {std::pair{"DISPLAY", c.x11}, std::pair{"WAYLAND_DISPLAY", c.wayland}}) {
            if (value)
                env[name] = *value;
            else
                env.erase(name);
        }
        std::filesystem::remove_all(user());
        std::filesystem::remove(starts);
        const Outcome o = finish_within(20, start({}, ErrMode::kTerminal), ErrMode::kTerminal);
        ASSERT_FALSE(o.killed) << o.err;
        EXPECT_EQ(o.exit_code, 1) << o.err;
        EXPECT_TRUE(contains(o.err, "[launcher] This game needs your own ROM file of the Japanese Mega Drive game\n"))
            << o.err;
        EXPECT_TRUE(contains(o.err, "\n[launcher] To give the ROM file, set KV_ROM to its path, or install zenity or "
                                    "kdialog and start the game on a desktop.\n"))
            << o.err;
        EXPECT_FALSE(contains(read_text(starts), "--file-selection")) << read_text(starts);
        EXPECT_FALSE(std::filesystem::exists(user() + "/runner-record.txt")) << "a game started";
        EXPECT_FALSE(std::filesystem::exists(image()));
    }
}

// SDL_VIDEODRIVER naming wayland alone on a desktop whose X display answers (a player's profile
// left from another desktop): the runner stops at its start, and the box after the game says
// that the X display answers and how to change the variable, not to start it on a desktop.
TEST_F(LauncherRun, WhereADisplayLeftOutOfTheVideoDriversAnswersTheBoxSaysToChangeThem)
{
    XvfbServer answers;
    if (!answers.start_own())
        GTEST_SKIP() << answers.why;
    const std::string runtime = dir / "runtime"; // no Wayland socket in it
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);

    ASSERT_EQ(install_real_runner(), "");
    record_boxes();
    env["DISPLAY"] = answers.name;
    env.erase("WAYLAND_DISPLAY");
    env["XDG_RUNTIME_DIR"] = runtime;
    env["SDL_VIDEODRIVER"] = "wayland";
    env["SDL_AUDIODRIVER"] = "dummy";
    // As a desktop starts it: the ROM remembered, no KV_ROM.
    std::filesystem::create_directories(user());
    write_text(user() + "/rom-source.txt", rom() + "\n");
    env.erase("KV_ROM");
    const Outcome o = finish_within(30, start({}, ErrMode::kDevNull), ErrMode::kDevNull);
    ASSERT_FALSE(o.killed) << o.err;
    EXPECT_EQ(o.exit_code, 1) << o.err;
    const std::vector<std::string> shown = boxes();
    ASSERT_EQ(shown.size(), 1u) << read_text(user() + "/run.log");
    const std::string box = flattened(shown[0]);
    EXPECT_TRUE(box.starts_with(kExit1 + "  Its last messages: No display: WAYLAND_DISPLAY is not set")) << shown[0];
    EXPECT_TRUE(contains(box, "(SDL_VIDEODRIVER is \"wayland\", which does not try the X display " + answers.name +
                                  " (DISPLAY); SDL said: "))
        << shown[0];
    EXPECT_TRUE(contains(box, "). The X display " + answers.name +
                                  " (DISPLAY) answers: unset SDL_VIDEODRIVER, or add x11 to it. "))
        << shown[0];
    EXPECT_FALSE(contains(box, "Start Korvrun on a desktop")) << shown[0];
}
