// The data folder as a desktop start meets it: a folder reached through a symbolic link, the log
// kept across the ROM dialog, and a folder renamed while the game runs.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "host/main/x_test_support.h"
#include "launcher/launcher_limits.h"
#include "launcher/launcher_run_test_support.h"
#include "launcher/launcher_test_util.h"
#include "launcher/launcher_ui.h"
#include "tools/fixture/fixture_image.h"

using launcher_test::read_bytes;
using launcher_test::read_text;
using launcher_test::write_text;

using namespace launcher_run_test;

namespace {

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

} // namespace

// KV_USER_DIR a symbolic link to a folder: the launcher takes it as the folder it leads to (it
// makes nothing in the link's place), the runner runs there, and run.log, the image and the
// runner's files are in the linked folder; the link stays a link.
TEST_F(LauncherRun, DataFolderThatIsALinkToAFolderIsTaken)
{
    const std::string real = dir / "real folder";
    const std::string link = dir / "data-link";
    std::filesystem::create_directories(real);
    std::filesystem::create_directory_symlink(real, link);
    env["KV_USER_DIR"] = link;

    const bool korvrun = m68k_assembler_available();
    for (bool real_runner : {false, true}) {
        SCOPED_TRACE(real_runner ? "Korvrun" : "the stand-in runner");
        if (real_runner && !korvrun) {
            std::printf("(Korvrun's case left out: binutils-m68k-linux-gnu is not installed)\n");
            continue;
        }
        if (real_runner) {
            std::string error;
            target = battery_game(kCountInBatteryRam, &error);
            ASSERT_EQ(target.size(), kImageSize) << error;
            install_patch(target);
            // It has the stand-in's image's size and CRC-32: that one would be kept.
            std::filesystem::remove(real + "/kv-tr.md");
            std::filesystem::remove(game() / "Korvrun");
            std::filesystem::copy_file(KORVRUN_BIN, game() / "Korvrun");
            env["SDL_VIDEODRIVER"] = "dummy";
            env["SDL_RENDER_DRIVER"] = "software";
            env["SDL_AUDIODRIVER"] = "dummy";
            env["GENESIS_FORCE_INTERP"] = "1";
        }
        const Outcome o = run({"--max-frames", "60"}, ErrMode::kFile);
        const std::string log = read_text(real + "/run.log");
        EXPECT_EQ(o.exit_code, real_runner ? 0 : 7) << o.err << log;
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_EQ(std::filesystem::read_symlink(link), real);
        EXPECT_TRUE(contains(log, "[launcher] ROM prepared: " + link + "/kv-tr.md (CRC32 E74C6E0F)\n")) << log;
        EXPECT_EQ(read_bytes(real + "/kv-tr.md"), target);
        if (real_runner) {
            EXPECT_TRUE(contains(log, "[SRAM] flushed ")) << log;
            EXPECT_TRUE(contains(log, " to " + link + "/kv-tr.srm")) << log;
            EXPECT_TRUE(std::filesystem::is_regular_file(real + "/kv-tr.srm"));
        } else {
            EXPECT_TRUE(contains(log, "stand-in runner: standard error\n")) << log;
            EXPECT_EQ(recorded_env(real, "GENESIS_USER_DIR"), link);
            EXPECT_EQ(record(real).front(),
                      (std::pair<std::string, std::string>{"cwd", std::filesystem::canonical(real).string()}));
            EXPECT_EQ(record(real).back(), (std::pair<std::string, std::string>{"lock", "held"}));
        }
    }
}

// The ROM asked for in the dialog (the first question answered OK on an X server, a stand-in
// zenity on PATH): the launcher takes the folder's lock again after the dialog, but no start ran
// meanwhile, so the log it began before the first question is the one it hands the runner.
// run.prev.log is the previous game's log as it was, byte for byte; the log the runner writes to
// (seen through the runner's own descriptor) is run.log, which begins with the first question.
TEST_F(LauncherRun, TheLogBegunBeforeTheRomDialogIsTheOneHandedOver)
{
    XTestDisplay xtest;
    if (!xtest.skip.empty())
        GTEST_SKIP() << xtest.skip;
    ASSERT_NE(xtest.x, nullptr);
    const std::string bin = dir / "bin";
    std::filesystem::create_directories(bin);
    // The dialog's own warning goes to the log the launcher holds, between its lines.
    const std::string dialog_line = "(zenity:4242): Gtk-WARNING **: the stand-in dialog";
    write_text(bin + "/zenity", "#!/bin/sh\necho '" + dialog_line + "' >&2\necho '" + rom() + "'\n");
    std::filesystem::permissions(bin + "/zenity", std::filesystem::perms::owner_all);
    env.erase("KV_ROM");
    env["DISPLAY"] = xtest.server.name;
    env["PATH"] = bin + ":/usr/bin:/bin";
    env["KORV_STAND_IN_EXIT"] = "0"; // no box after the game
    const std::string release = dir / "release";
    env["KORV_STAND_IN_WAIT_FOR"] = release;
    const std::string log = user() + "/run.log";
    const std::string question =
        "[launcher] This game needs your own ROM file of the Japanese Mega Drive game\n"
        "Korvantis - Grenmarch (Japan, Rev A).\n\n"
        "It is asked for once. The English translation is applied to a copy in the game's data folder; "
        "your file is not changed.\n\nOK: select the ROM file.\n";

    for (ErrMode mode : {ErrMode::kFile, ErrMode::kClosed}) {
        SCOPED_TRACE(mode_name(mode));
        std::filesystem::remove(release);
        // Nothing that would spare the question.
        std::filesystem::remove(image());
        std::filesystem::remove(user() + "/rom-source.txt");
        std::filesystem::create_directories(user());
        // The previous game's log: no last line end, a byte that is no text.
        const std::string previous = "[SRAM] flushed 8192 bytes\nthe previous game's last\x01 line";
        write_text(log, previous);
        const pid_t launcher = start({}, mode);
        ASSERT_GT(launcher, 0);
        if (!press_ok(xtest.x)) {
            ::kill(launcher, SIGKILL);
            finish(launcher, mode);
            FAIL() << "the first question's box did not show: " << read_text(log);
        }
        pid_t runner = 0;
        const bool waiting = within(30000, [&] {
            runner = runner_of(launcher);
            return runner > 0 && contains(read_text(log), "stand-in runner: waiting\n");
        });
        if (!waiting) {
            write_text(release, "");
            finish(launcher, mode);
            FAIL() << "the runner did not start: " << read_text(log);
        }
        // The log the runner was handed: its standard error.
        const std::string handed_path = "/proc/" + std::to_string(runner) + "/fd/2";
        struct stat handed {}, named {};
        ASSERT_EQ(::stat(handed_path.c_str(), &handed), 0);
        ASSERT_EQ(::stat(log.c_str(), &named), 0);
        EXPECT_TRUE(same_file(handed, named)) << "the runner's log is not run.log";
        const std::string text = read_text(handed_path);
        write_text(release, "");
        EXPECT_EQ(finish(launcher, mode).exit_code, 0);

        EXPECT_EQ(read_text(user() + "/run.prev.log"), previous);
        EXPECT_TRUE(text.starts_with(question)) << text;
        // Then the dialog's line, the prepared ROM and the runner, in that order.
        const size_t dialog_at = text.find(dialog_line + "\n", question.size());
        const size_t prepared_at = text.find("[launcher] ROM prepared: " + image() + " (CRC32 E74C6E0F)\n");
        const size_t runner_at = text.find("stand-in runner: standard error\n");
        EXPECT_NE(dialog_at, std::string::npos) << text;
        EXPECT_NE(prepared_at, std::string::npos) << text;
        EXPECT_NE(runner_at, std::string::npos) << text;
        EXPECT_LT(dialog_at, prepared_at) << text;
        EXPECT_LT(prepared_at, runner_at) << text;
        EXPECT_TRUE(read_text(log).starts_with(text)) << read_text(log);
    }
}

// The data folder renamed while its game runs (the runner waits here): the box at the game's end
// names the log where it is now, in the renamed folder. Also where another start meanwhile made
// the folder again at the old path with a run.log of its own: that path leads to another file
// (another device and inode), so it is not named.
TEST_F(LauncherRun, TheBoxNamesTheLogOnlyByAPathThatLeadsToIt)
{
    ASSERT_EQ(run().exit_code, 7); // the image made
    record_boxes();
    env.erase("KV_ROM");
    const std::string release = dir / "release";
    const std::string log = user() + "/run.log";
    const std::string moved = dir / "moved";
    for (bool another_start : {false, true}) {
        SCOPED_TRACE(another_start ? "a new run.log at the old path" : "nothing at the old path");
        std::filesystem::remove(release);
        std::filesystem::remove(boxes_path());
        std::filesystem::remove(log); // the runner's "waiting" is this start's
        env["KORV_STAND_IN_WAIT_FOR"] = release;
        env["KORV_STAND_IN_STDERR"] = "[the first start]\n";
        const pid_t first = start({}, ErrMode::kFile);
        ASSERT_GT(first, 0);
        if (!within(30000, [&] { return contains(read_text(log), "stand-in runner: waiting\n"); })) {
            write_text(release, "");
            finish(first);
            FAIL() << "the runner did not start: " << read_text(log);
        }
        std::filesystem::rename(user(), moved);
        if (another_start) {
            std::map<std::string, std::string> ours = env;
            env["KV_ROM"] = rom(); // no box
            env.erase("KORV_STAND_IN_WAIT_FOR");
            env["KORV_STAND_IN_STDERR"] = "[the second start]\n";
            EXPECT_EQ(run({}, ErrMode::kFile).exit_code, 7);
            env = ours;
            EXPECT_TRUE(contains(read_text(log), "[the second start]\n")) << read_text(log);
        }
        write_text(release, "");
        EXPECT_EQ(finish(first).exit_code, 7);

        const std::vector<std::string> shown = boxes();
        ASSERT_EQ(shown.size(), 1u);
        const std::string box = flattened(shown[0]);
        EXPECT_TRUE(contains(box, " The whole log: " + moved + "/run.log ")) << shown[0];
        EXPECT_TRUE(contains(box, " [the first start] ")) << shown[0];
        EXPECT_FALSE(contains(box, "[the second start]")) << shown[0];
        std::filesystem::remove_all(user());
        std::filesystem::rename(moved, user());
    }
}

// The box after a failed run on a data folder reached through a symbolic link, compared whole with
// the box for a folder that is not a link: the runner names the folder's files through the link
// (as GENESIS_USER_DIR names it) and as the system resolves it (a path taken from its current
// folder); the box names every one by its name in the data folder, under the data folder's last
// name as named, and the data folder whole once: where run.log lies in it, and where the log is
// a fallback log elsewhere.
TEST_F(LauncherRun, TheBoxNamesADataFolderThatIsALinkAsAFolder)
{
    record_boxes();
    env.erase("KV_ROM");
    const std::string e = "\u2026"; // "…"
    struct Case {
        const char* what;
        std::string named;    // KV_USER_DIR
        std::string resolved; // the folder it leads to
        std::string last;     // the data folder's last name
        bool run_log;         // else run.log cannot be made: the log is a fallback log
    };
    const std::string plain = dir / "plain folder";
    const std::string real = dir / "real folder";
    const std::string link = dir / "data-link";
    std::filesystem::create_directories(real);
    std::filesystem::create_directory_symlink(real, link);
    const Case cases[] = {
        {"a folder", plain, plain, "plain folder", true},
        {"a link to a folder", link, real, "data-link", true},
        {"a folder, a fallback log", plain, plain, "plain folder", false},
        {"a link to a folder, a fallback log", link, real, "data-link", false},
    };
    const std::string runtime = dir / "runtime";
    env["XDG_RUNTIME_DIR"] = runtime;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(c.resolved);
        std::filesystem::create_directories(c.resolved);
        std::filesystem::remove_all(runtime);
        std::filesystem::create_directories(runtime);
        write_text(c.resolved + "/rom-source.txt", rom() + "\n");
        if (!c.run_log) {
            // run.log a folder that cannot be moved over run.prev.log, a folder that holds a file.
            std::filesystem::create_directories(c.resolved + "/run.log");
            std::filesystem::create_directories(c.resolved + "/run.prev.log/kept");
        }
        env["KV_USER_DIR"] = c.named;
        env["KORV_STAND_IN_EXIT"] = "4";
        env["KORV_STAND_IN_STDERR"] =
            "[SRAM] atomic flush of " + c.named + "/kv-tr.srm failed (No space left on device); retry pending\n"
            "[evidence] final write failed (" + std::filesystem::canonical(c.resolved).string() +
            "/dispatch_misses.toml: No space left on device)\n"
            "[SRAM] kept: The battery save written last is kept in " + c.resolved + "/kv-tr.srm.\n";
        std::filesystem::remove(boxes_path());
        EXPECT_EQ(run({}, ErrMode::kDevNull).exit_code, 4);

        std::string where = "The whole log: run.log in the data folder " + c.named;
        if (!c.run_log) {
            const std::vector<std::string> logs = launcher_test::listing(runtime);
            ASSERT_EQ(logs.size(), 1u);
            where = "The whole log: " + runtime + "/" + logs[0] + "\nThe data folder: " + c.named;
        }
        const std::string box =
            kExit4 + " The battery save written last is kept in " + e + "/" + c.last + "/kv-tr.srm.\n\n"
            "Its last messages:\n"
            "[evidence] final write failed (" + e + "/" + c.last + "/dispatch_misses.toml: No space left on device)\n"
            "stand-in runner: standard error\n"
            "[SRAM] atomic flush of " + e + "/" + c.last +
            "/kv-tr.srm failed (No space left on device); retry pending\n"
            "stand-in runner: standard output\n\n" + where;
        EXPECT_EQ(boxes(), std::vector<std::string>{launcher_box_text(box, kLauncherBoxLineMax) + "\n"});
    }
}
