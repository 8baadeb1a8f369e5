// The launcher and the real runner where DISPLAY names an X server that is not there (a stale
// DISPLAY, a server that has just ended) and SDL_VIDEODRIVER is unset, as a desktop starts them.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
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
        const Outcome o = run({}, c.mode);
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
