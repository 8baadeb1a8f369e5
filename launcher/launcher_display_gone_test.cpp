// The first start's question box and ROM dialog on an X server of the test's own that goes away
// while they show (a logout, a dropped ssh -X): the player answered nothing.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "host/main/x_test_support.h"
#include "launcher/launcher_run_test_support.h"
#include "launcher/launcher_test_util.h"

using launcher_test::read_text;
using launcher_test::write_text;

using namespace launcher_run_test;

// A display gone under the question's box (SDL's own, or zenity shown in its place) or under the
// ROM dialog is no Cancel: the start fails (exit code 1), saying that the display went away and
// how to give the ROM file (after the dialog had shown, by KV_ROM alone); the dialog is not opened
// after a lost box, and no game starts.
TEST_F(LauncherRun, ADisplayGoneUnderTheQuestionOrTheDialogFailsWithTheWayOn)
{
    const std::string xprop = "/usr/bin/xprop";
    if (!std::filesystem::exists(xprop))
        GTEST_SKIP() << "xprop is not installed (Debian package x11-utils)";
    const std::string bin = dir / "bin";
    std::filesystem::create_directories(bin);
    const std::string starts = dir / "dialog-starts.txt";
    // zenity or kdialog: says how it was started, then holds the display as a dialog does until the
    // display goes away (xprop ends with its connection, as zenity does); it fails at once where
    // the display cannot be opened.
    const std::string holds_display =
        "#!/bin/sh\necho \"$*\" >> '" + starts + "'\nexec " + xprop + " -root -spy > /dev/null\n";
    env.erase("KV_ROM");

    // With the display gone, only KV_ROM helps: no dialog could show.
    const std::string by_path = "\n[launcher] To give the ROM file, set KV_ROM to its path.\n";
    const struct {
        const char* name;
        const char* dialog;    // the dialog program in bin
        const char* path_rest; // searched after bin
        bool to_the_dialog;    // the question answered OK: the display goes while the dialog shows
        const char* said;
        const std::string& then; // the way on, the line after
    } cases[] = {
        {"the question box, zenity in its place once it is gone", "zenity", ":/usr/bin:/bin", false,
         "[launcher] the display went away while the box showed: it was not answered", by_path},
        {"the question box, nothing in its place (kdialog alone)", "kdialog", "", false,
         "[launcher] the display went away while the box showed: it was not answered", by_path},
        {"the ROM dialog", "zenity", ":/usr/bin:/bin", true,
         "[launcher] the display went away while the ROM file dialog showed: no file was chosen", by_path},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(user());
        std::filesystem::remove_all(bin);
        std::filesystem::create_directories(bin);
        std::filesystem::remove(starts);
        write_text(bin + "/" + c.dialog, holds_display);
        std::filesystem::permissions(bin + "/" + c.dialog, std::filesystem::perms::owner_all);
        env["PATH"] = bin + c.path_rest;

        XvfbServer server;
        if (!server.start_own())
            GTEST_SKIP() << server.why;
        env["DISPLAY"] = server.name;
        const pid_t launcher = start({}, ErrMode::kTerminal);
        ASSERT_GT(launcher, 0);
        bool showing = false;
        {
            const XErrorsTolerated tolerated;
            Display* x = XOpenDisplay(server.name.c_str());
            ASSERT_NE(x, nullptr);
            const auto started = [&](const char* what) {
                return within(20000, [&] { return contains(read_text(starts), what) || exited(launcher); }) &&
                       contains(read_text(starts), what);
            };
            if (c.to_the_dialog)
                showing = press_ok(x, launcher) && started("--file-selection");
            else // SDL's box, or zenity where SDL hands the box to it
                showing = within(20000, [&] {
                    return find_window(x, "Korvantis") != 0 || contains(read_text(starts), "--question") ||
                           exited(launcher);
                }) && !exited(launcher);
            XCloseDisplay(x); // before its server goes: Xlib would end this process
        }
        server.kill_keeping_number(SIGKILL);
        const Outcome o = finish_within(20, launcher, ErrMode::kTerminal);
        ASSERT_TRUE(showing) << "nothing showed: " << o.err;
        ASSERT_FALSE(o.killed) << o.err;
        EXPECT_EQ(o.exit_code, 1) << o.err;
        EXPECT_TRUE(contains(o.err, "[launcher] This game needs your own ROM file of the Japanese Mega Drive game\n"))
            << o.err;
        EXPECT_TRUE(contains(o.err, c.said + c.then)) << o.err;
        EXPECT_FALSE(contains(o.err, "install zenity")) << o.err;
        if (!c.to_the_dialog) {
            EXPECT_FALSE(contains(read_text(starts), "--file-selection")) << read_text(starts);
        }
        EXPECT_FALSE(std::filesystem::exists(user() + "/runner-record.txt")) << "a game started";
        EXPECT_FALSE(std::filesystem::exists(image()));
        EXPECT_FALSE(std::filesystem::exists(user() + "/rom-source.txt"));
    }
}
