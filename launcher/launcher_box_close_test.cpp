// A real box on an X server of the test's own, closed by its window's close button (as a window
// manager closes it): the player has not pressed OK.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "host/main/x_test_support.h"
#include "launcher/launcher_run_test_support.h"
#include "launcher/launcher_test_util.h"
#include "launcher/launcher_ui.h"

using launcher_test::read_text;
using launcher_test::write_text;

using namespace launcher_run_test;

namespace {

std::string answer_name(int answer)
{
    switch (static_cast<BoxAnswer>(answer)) {
    case BoxAnswer::kOk:
        return "OK";
    case BoxAnswer::kCancelled:
        return "Cancel";
    case BoxAnswer::kNotShown:
        return "not shown";
    case BoxAnswer::kDisplayGone:
        return "display gone";
    }
    return "exit code " + std::to_string(answer);
}

} // namespace

// A question's box closed: the answer is Cancel's, neither OK nor a box that was not shown.
TEST(LauncherBox, AQuestionClosedByItsWindowIsCancel)
{
    XTestDisplay xtest;
    if (!xtest.skip.empty())
        GTEST_SKIP() << xtest.skip;
    ASSERT_NE(xtest.x, nullptr);
    // Asked in a child of the test, which exits with the answer: a box that does not close is
    // killed with it.
    std::fflush(nullptr);
    const pid_t asker = ::fork();
    if (asker == 0) {
        ::setenv("DISPLAY", xtest.server.name.c_str(), 1);
        // In the "C" locale the box's title is a STRING, which find_window reads.
        ::setenv("LANG", "C", 1);
        for (const char* name : {"LC_ALL", "LC_CTYPE", "WAYLAND_DISPLAY", "KV_ROM", "KORV_TEST_BOX_RECORD"})
            ::unsetenv(name);
        ::_exit(static_cast<int>(launcher_message("Go on?", true)));
    }
    ASSERT_GT(asker, 0);
    const bool shown = close_box(xtest.x);
    const bool ended = within(shown ? 20000 : 0, [&] { return exited(asker); });
    if (!ended)
        kill_process_tree(asker);
    int status = 0;
    ::waitpid(asker, &status, 0);
    ASSERT_TRUE(ended) << "the box did not close";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_TRUE(shown) << "no box showed; answered as " << answer_name(WEXITSTATUS(status));
    EXPECT_EQ(answer_name(WEXITSTATUS(status)), "Cancel");
}

// The first start's question closed: the start ends as after Cancel (exit code 0, nothing said of
// how to go on); the file dialog, which would give the ROM, is not opened and no game starts. So
// too in a Wayland session's environment (DISPLAY and WAYLAND_DISPLAY both named) where the X
// display answers and the Wayland one does not.
TEST_F(LauncherRun, FirstQuestionClosedByItsWindowEndsTheStart)
{
    XTestDisplay xtest;
    if (!xtest.skip.empty())
        GTEST_SKIP() << xtest.skip;
    ASSERT_NE(xtest.x, nullptr);
    const std::string bin = dir / "bin";
    std::filesystem::create_directories(bin);
    const std::string starts = dir / "zenity-starts.txt";
    write_text(bin + "/zenity", "#!/bin/sh\necho \"$*\" >> '" + starts + "'\necho '" + rom() + "'\n");
    std::filesystem::permissions(bin + "/zenity", std::filesystem::perms::owner_all);
    const std::string runtime = dir / "runtime"; // no Wayland socket in it
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    env.erase("KV_ROM");
    env["DISPLAY"] = xtest.server.name;
    env["PATH"] = bin + ":/usr/bin:/bin";

    const struct {
        const char* name;
        const char* wayland; // WAYLAND_DISPLAY; null: unset
    } cases[] = {
        {"DISPLAY alone", nullptr},
        {"WAYLAND_DISPLAY naming no socket beside it", "korv-no-such-socket"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.wayland) {
            env["WAYLAND_DISPLAY"] = c.wayland;
            env["XDG_RUNTIME_DIR"] = runtime;
        } else {
            env.erase("WAYLAND_DISPLAY");
            env.erase("XDG_RUNTIME_DIR");
        }
        std::filesystem::remove_all(user());
        std::filesystem::remove(starts);
        const pid_t launcher = start({}, ErrMode::kTerminal);
        ASSERT_GT(launcher, 0);
        const bool shown = close_box(xtest.x, launcher);
        const Outcome o = finish_within(20, launcher, ErrMode::kTerminal);
        ASSERT_TRUE(shown) << "the first question's box did not show: " << o.err;
        EXPECT_EQ(o.exit_code, 0) << o.err;
        EXPECT_TRUE(contains(o.err, "[launcher] This game needs your own ROM file of the Japanese Mega Drive game\n"))
            << o.err;
        EXPECT_FALSE(contains(o.err, "To give the ROM file")) << o.err;
        EXPECT_FALSE(contains(read_text(starts), "--file-selection")) << read_text(starts);
        EXPECT_FALSE(std::filesystem::exists(user() + "/runner-record.txt")) << "a game started";
        EXPECT_FALSE(std::filesystem::exists(image()));
    }
}
