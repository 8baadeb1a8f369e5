#include "launcher/launcher_flow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <memory>
#include <pty.h>
#include <random>
#include <regex>
#include <set>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "host/main/x_test_support.h"
#include "launcher/bps_test_encoder.h"
#include "launcher/launcher_limits.h"
#include "launcher/launcher_log.h"
#include "launcher/launcher_run_test_support.h"
#include "launcher/launcher_test_util.h"
#include "launcher/launcher_ui.h"
#include "platform/file_replace.h"
#include "platform/user_folder_lock.h"
#include "runtime/util/crc32_force.h"
#include "tools/fixture/fixture_image.h"

using launcher_test::listing;
using launcher_test::read_bytes;
using launcher_test::read_text;
using launcher_test::TempDir;
using launcher_test::write_bytes;
using launcher_test::write_text;

using namespace launcher_run_test;

TEST_F(LauncherRun, FirstLaunchMakesTheImageAndStartsTheRunner)
{
    Outcome o = run({"--max-frames", "3", "--framelog", "two words", "", "--wav", "a \"b\"\\"});
    EXPECT_EQ(o.exit_code, 7) << o.err;

    auto made = read_bytes(image());
    EXPECT_EQ(made, target);
    EXPECT_EQ(bps_test::crc32_bitwise(made), kImageCrc);
    EXPECT_EQ(read_text(dir / "user/rom-source.txt"), rom() + "\n");
    EXPECT_EQ(read_text(dir / "user/settings.ini"), "[video]\nwindow_scale = 3\n");
    EXPECT_TRUE(contains(o.err, "[launcher] ROM prepared: " + image() + " (CRC32 E74C6E0F)\n")) << o.err;
    EXPECT_EQ(listing(user()), (std::vector<std::string>{"korvrun.lock", "kv-tr.md", "rom-source.txt",
                                                         "runner-record.txt", "settings.ini"}));

    const std::vector<std::pair<std::string, std::string>> expected = {
        {"cwd", user()},
        {"arg", (game() / "Korvrun").string()},
        {"arg", "--max-frames"},
        {"arg", "3"},
        {"arg", "--framelog"},
        {"arg", "two words"},
        {"arg", ""},
        {"arg", "--wav"},
        {"arg", "a \"b\"\\"},
        {"arg", "--"},
        {"arg", image()},
        {"env GENESIS_USER_DIR", user()},
        {"env GENESIS_NO_LAUNCHER", "1"},
        {"env GENESIS_HD_PACK", "(unset)"},
        {"env GENESIS_HD_MARGIN", "(unset)"},
        {"lock", "held"},
    };
    EXPECT_EQ(record(user()), expected);
}

// A launcher killed while it wrote one of its files left a temporary file (and, before the
// image's rename, no rom-source.txt): the next start removes it and settles the files again.
TEST_F(LauncherRun, StaleTemporaryFilesOfAKilledLaunchAreRemoved)
{
    std::filesystem::create_directories(user());
    const std::vector<std::string> stale = {"kv-tr.md.tmp-4194304-0x7ffd10-0", "rom-source.txt.tmp-4194304-0x7ffd10-1",
                                            "settings.ini.tmp-4194304-0x7ffd10-0"};
    for (const std::string& name : stale)
        write_text(dir / ("user/" + name), "half");
    write_text(dir / "user/notes.tmp-4194304-0x7ffd10-0", "not the launcher's");
    Outcome o = run();
    EXPECT_EQ(o.exit_code, 7) << o.err;
    EXPECT_EQ(listing(user()), (std::vector<std::string>{"korvrun.lock", "kv-tr.md", "notes.tmp-4194304-0x7ffd10-0",
                                                         "rom-source.txt", "runner-record.txt", "settings.ini"}));
}

// rom-source.txt that cannot be written (a folder in its place; a full disk, a folder that takes
// no new file, a refused rename, each met only after the image's own write went through) is said
// with its path and the reason its write failed with; the image is made and the game starts.
TEST_F(LauncherRun, ARomSourceThatCannotBeWrittenIsSaid)
{
    struct Case {
        const char* what;
        const char* inject; // KORV_TEST_WRITE_ERROR
        bool folder;        // a folder stands at rom-source.txt
        const char* reason;
    };
    const Case cases[] = {
        {"a folder in its place", "", true, "Is a directory"},
        {"a full disk", "ENOSPC@write:1", false, "No space left on device"},
        {"a folder that takes no new file", "EROFS@create:1", false, "Read-only file system"},
        {"a rename that is refused", "EACCES@rename:1", false, "Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(user());
        if (c.folder)
            std::filesystem::create_directories(dir / "user/rom-source.txt/kept");
        env["KORV_TEST_WRITE_ERROR"] = c.inject;
        Outcome o = run();
        EXPECT_EQ(o.exit_code, 7) << o.err;
        EXPECT_EQ(read_bytes(image()), target);
        EXPECT_TRUE(contains(o.err, "[launcher] cannot remember the ROM file's path in " + user() +
                                        "/rom-source.txt: " + c.reason + "\n"))
            << o.err;
        if (c.folder)
            EXPECT_TRUE(std::filesystem::is_directory(dir / "user/rom-source.txt/kept"));
        else
            EXPECT_FALSE(std::filesystem::exists(dir / "user/rom-source.txt"));
    }
}

TEST_F(LauncherRun, SecondLaunchReusesTheImageAndKeepsSettings)
{
    ASSERT_EQ(run().exit_code, 7);
    struct stat before {};
    ASSERT_EQ(stat(image().c_str(), &before), 0);
    write_text(dir / "user/settings.ini", "[video]\nwindow_scale = 5\n");
    // Neither the remembered path nor the source may be needed again.
    write_text(dir / "user/rom-source.txt", "/nowhere/rom.md\n");
    std::filesystem::remove(rom());
    env["KV_ROM"] = "";
    env["KORV_STAND_IN_EXIT"] = "0";

    Outcome o = run();
    EXPECT_EQ(o.exit_code, 0) << o.err;
    EXPECT_FALSE(contains(o.err, "ROM prepared")) << o.err;
    EXPECT_FALSE(contains(o.err, "needs your own ROM")) << o.err;
    struct stat after {};
    ASSERT_EQ(stat(image().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "kv-tr.md was rewritten";
    EXPECT_EQ(read_text(dir / "user/settings.ini"), "[video]\nwindow_scale = 5\n");
    EXPECT_EQ(read_text(dir / "user/rom-source.txt"), "/nowhere/rom.md\n");
}

// The copy of the default settings.ini into the data folder that fails (a full disk, a folder
// that takes no new file: the injected error stands for them; the default file missing) is named
// with both paths and the reason; the runner still starts, and its exit code comes back.
TEST_F(LauncherRun, FailedCopyOfTheDefaultSettingsIsNamed)
{
    ASSERT_EQ(run().exit_code, 7);
    const std::string target = dir / "user/settings.ini";
    const std::string source = (game() / "settings.ini").string();
    struct Case {
        const char* inject;
        bool default_there;
        const char* reason;
    };
    const Case cases[] = {
        {"ENOSPC", true, "No space left on device"},
        {"EROFS", true, "Read-only file system"},
        {"", false, "No such file or directory"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(target);
        if (!c.default_there)
            std::filesystem::remove(source);
        env["KORV_TEST_WRITE_ERROR"] = c.inject;
        env["KORV_STAND_IN_EXIT"] = "4";
        Outcome o = run();
        EXPECT_EQ(o.exit_code, 4) << c.reason << ": " << o.err;
        EXPECT_TRUE(contains(o.err, "[launcher] cannot copy the default settings " + source + " to " + target + ": " +
                                        c.reason + "\n"))
            << o.err;
        EXPECT_EQ(listing(user()),
                  (std::vector<std::string>{"korvrun.lock", "kv-tr.md", "rom-source.txt", "runner-record.txt"}))
            << c.reason;
    }
    // The copy that goes through says nothing.
    write_text(source, "[video]\nwindow_scale = 3\n");
    env.erase("KORV_TEST_WRITE_ERROR");
    Outcome o = run();
    EXPECT_FALSE(contains(o.err, "cannot copy")) << o.err;
    EXPECT_EQ(read_text(target), "[video]\nwindow_scale = 3\n");
}

// A kv-tr.md that is not the patch's target (an older translation, a damaged copy) is re-made
// silently from the path in rom-source.txt.
TEST_F(LauncherRun, StaleImageIsRemadeFromRomSource)
{
    ASSERT_EQ(run().exit_code, 7);
    const std::vector<uint8_t> older = make_target(source, 300, 0x0BADF00Du);
    write_bytes(image(), older);
    env["KV_ROM"] = ""; // defined but empty: the remembered path is used, no box is shown
    env["KORV_STAND_IN_EXIT"] = "3";

    Outcome o = run();
    EXPECT_EQ(o.exit_code, 3) << o.err;
    EXPECT_EQ(read_bytes(image()), target);
    EXPECT_TRUE(contains(o.err, "[launcher] ROM prepared: " + image() + " (CRC32 E74C6E0F)\n")) << o.err;
    EXPECT_EQ(read_text(dir / "user/rom-source.txt"), rom() + "\n");
}

TEST_F(LauncherRun, StaleImageWithRomSourceGoneAsksAndStops)
{
    ASSERT_EQ(run().exit_code, 7);
    std::filesystem::remove(dir / "user/runner-record.txt");
    const std::vector<uint8_t> older = make_target(source, 10, 0x12345678u);
    write_bytes(image(), older);
    std::filesystem::remove(rom());
    // KV_ROM defined but empty, then not defined at all and no display: either way no box can
    // ask, so the question reaches standard error only, with what to do, and the launcher fails.
    for (bool defined : {true, false}) {
        if (defined)
            env["KV_ROM"] = "";
        else
            env.erase("KV_ROM");
        Outcome o = run();
        EXPECT_EQ(o.exit_code, 1) << "nothing was chosen and nothing can be: a failure";
        EXPECT_TRUE(contains(o.err, "[launcher] This game needs your own ROM file of the Japanese Mega Drive game\n"
                                    "Korvantis - Grenmarch (Japan, Rev A).\n"))
            << o.err;
        EXPECT_TRUE(contains(o.err, "\n[launcher] To give the ROM file, set KV_ROM to its path, or install zenity or "
                                    "kdialog and start the game on a desktop.\n"))
            << o.err;
        EXPECT_FALSE(std::filesystem::exists(dir / "user/runner-record.txt"));
    }
    EXPECT_EQ(read_bytes(image()), older) << "the old image stays until a new one is complete";
}

// A patch whose target is not the image the runner runs (another size, another CRC-32) is
// refused with a message naming the patch, before kv-tr.md is written or the runner started.
TEST_F(LauncherRun, PatchForAnotherImageIsRefused)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> target;
        std::string sizes;
    };
    const Case cases[] = {
        {"2 MiB", make_target(source, 0x200000 - source.size(), kImageCrc), "2097152 bytes with CRC32 E74C6E0F"},
        {"another CRC-32", make_target(source, kImageSize - source.size(), 0x0BADF00Du),
         "3145728 bytes with CRC32 0BADF00D"},
    };
    for (const Case& c : cases) {
        install_patch(c.target);
        Outcome o = run();
        EXPECT_EQ(o.exit_code, 1) << c.what << o.err;
        EXPECT_TRUE(contains(o.err, "[launcher] The translation patch " + (game() / "translation.bps").string() +
                                        " makes an image of " + c.sizes +
                                        ", but this version of the game runs only the image of 3145728 bytes with "
                                        "CRC32 E74C6E0F.\n"))
            << c.what << o.err;
        EXPECT_FALSE(std::filesystem::exists(image())) << c.what;
        EXPECT_FALSE(std::filesystem::exists(dir / "user/runner-record.txt")) << c.what;
    }
}

// A display but neither zenity nor kdialog: the file dialog cannot open, so nothing is asked and
// the launcher fails with what to do. (The display name leads nowhere, so no box is shown.)
TEST_F(LauncherRun, DisplayWithoutDialogProgramsFails)
{
    env.erase("KV_ROM");
    env["DISPLAY"] = ":korv-no-such-display";
    std::filesystem::create_directory(dir / "empty-path");
    env["PATH"] = dir / "empty-path";
    Outcome o = run();
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_EQ(o.err, "[launcher] The file dialog needs zenity or kdialog; neither is installed.\n\n"
                     "To give the ROM file, set KV_ROM to its path, or install zenity or kdialog and start the "
                     "game on a desktop.\n");
    EXPECT_FALSE(std::filesystem::exists(image()));
    EXPECT_FALSE(std::filesystem::exists(dir / "user/runner-record.txt"));
}

TEST_F(LauncherRun, UnusableKvRomFailsAndWritesNothing)
{
    std::vector<uint8_t> changed = source;
    changed[10] ^= 0xFF;
    write_bytes(dir / "changed.md", changed);
    std::vector<uint8_t> shorter(source.begin(), source.end() - 1);
    write_bytes(dir / "shorter.md", shorter);
    char crc_line[120];
    std::snprintf(crc_line, sizeof crc_line, "its CRC32 is %08X; needed: CRC32 %08X (4096 bytes, a plain dump)",
                  bps_test::crc32_bitwise(changed), bps_test::crc32_bitwise(source));
    char size_line[120];
    std::snprintf(size_line, sizeof size_line, "the file has 4095 bytes; needed: 4096 bytes, CRC32 %08X",
                  bps_test::crc32_bitwise(source));
    struct Case {
        std::string path, why;
    };
    const Case cases[] = {
        {dir / "changed.md", crc_line},
        {dir / "shorter.md", size_line},
        {dir / "missing.md", dir / "missing.md" + " cannot be read: No such file or directory"},
        {std::string(1100, 'r'), "the path is longer than 1023 characters"},
    };
    for (const auto& [bad, why] : cases) {
        env["KV_ROM"] = bad;
        Outcome o = run();
        EXPECT_EQ(o.exit_code, 1);
        EXPECT_EQ(o.err, "[launcher] KV_ROM is not usable: " + bad + "\n[launcher] " + why + "\n");
        EXPECT_TRUE(listing(user()).empty()) << "left behind in the data folder";
    }
}

// The right ROM in KV_ROM, but kv-tr.md cannot be written (a folder holds its name): a write
// failure, not a ROM that is not usable.
TEST_F(LauncherRun, ImageThatCannotBeWrittenIsAWriteFailure)
{
    std::filesystem::create_directories(image());
    Outcome o = run();
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_EQ(o.err, "[launcher] The ROM could not be prepared (data folder not writable?).\nData folder " + user() +
                         ": cannot write " + image() + ": Is a directory\n");
    EXPECT_EQ(listing(user()), std::vector<std::string>{"kv-tr.md"}) << "nothing else written";
    EXPECT_FALSE(std::filesystem::exists(dir / "user/runner-record.txt"));
}

TEST_F(LauncherRun, MissingOrDamagedPatchStops)
{
    std::vector<uint8_t> damaged = read_bytes((game() / "translation.bps").string());
    damaged[damaged.size() / 2] ^= 4;
    write_bytes((game() / "translation.bps").string(), damaged);
    Outcome o = run();
    EXPECT_EQ(o.exit_code, 1);
    const std::string patch = (game() / "translation.bps").string();
    EXPECT_EQ(o.err, "[launcher] The game folder is damaged (translation patch missing). Please download it again.\n"
                     "Looked for " + patch + ": not a valid translation patch\n");

    std::filesystem::remove(game() / "translation.bps");
    o = run();
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_TRUE(contains(o.err, "translation patch missing")) << o.err;
    EXPECT_TRUE(contains(o.err, "\nLooked for " + patch + ": No such file or directory\n")) << o.err;
    EXPECT_FALSE(std::filesystem::exists(image()));
}

TEST_F(LauncherRun, MissingRunnerIsReported)
{
    std::filesystem::remove(game() / "Korvrun");
    Outcome o = run();
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_TRUE(contains(o.err, "[launcher] posix_spawn failed (2, No such file or directory): " +
                                    (game() / "Korvrun").string() + "\n"))
        << o.err;
    EXPECT_TRUE(contains(o.err, "[launcher] The game could not be started (Korvrun missing?).\n" +
                                    (game() / "Korvrun").string() + ": No such file or directory\n"))
        << o.err;
}

TEST_F(LauncherRun, HdPackVariables)
{
    struct Case {
        const char* what;
        bool pack_file;
        std::map<std::string, std::string> preset;
        std::string pack, margin;
    };
    const std::string pack_path = (game() / "pack.bin").string();
    const Case cases[] = {
        {"no pack", false, {}, "(unset)", "(unset)"},
        {"pack.bin beside the launcher", true, {}, pack_path, "39"},
        {"pack.bin with a preset margin", true, {{"GENESIS_HD_MARGIN", "5"}}, pack_path, "5"},
        {"user pack without pack.bin", false, {{"GENESIS_HD_PACK", "/packs/hd.bin"}}, "/packs/hd.bin", "39"},
        {"user pack wins over pack.bin", true, {{"GENESIS_HD_PACK", "/packs/hd.bin"}}, "/packs/hd.bin", "39"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(pack_path);
        if (c.pack_file)
            write_text(pack_path, "pack");
        auto saved = env;
        env.insert(c.preset.begin(), c.preset.end());
        Outcome o = run();
        env = saved;
        EXPECT_EQ(o.exit_code, 7) << c.what << ": " << o.err;
        EXPECT_EQ(recorded_env(user(), "GENESIS_HD_PACK"), c.pack) << c.what;
        EXPECT_EQ(recorded_env(user(), "GENESIS_HD_MARGIN"), c.margin) << c.what;
    }
}

TEST_F(LauncherRun, DataFolderChoice)
{
    struct Case {
        const char* what;
        std::map<std::string, std::string> vars; // KV_USER_DIR, XDG_DATA_HOME, HOME ("" = unset)
        std::string folder;                      // "" = the launcher must stop with 1
    };
    const std::string home = dir / "home";
    const std::string xdg = dir / "xdg";
    const Case cases[] = {
        {"absolute KV_USER_DIR, created level by level", {{"KV_USER_DIR", dir / "a/b/c"}, {"HOME", home}}, dir / "a/b/c"},
        {"relative KV_USER_DIR ignored", {{"KV_USER_DIR", "rel/dir"}, {"XDG_DATA_HOME", xdg}, {"HOME", home}},
         xdg + "/Korvantis"},
        {"relative XDG_DATA_HOME ignored", {{"XDG_DATA_HOME", "xdg"}, {"HOME", home}}, home + "/.local/share/Korvantis"},
        {"HOME only", {{"HOME", home}}, home + "/.local/share/Korvantis"},
        {"nothing absolute", {{"KV_USER_DIR", "x"}, {"HOME", "y"}}, ""},
        {"none of the three", {}, ""},
    };
    for (const Case& c : cases) {
        auto saved = env;
        env.erase("KV_USER_DIR");
        env.erase("HOME");
        for (auto& [k, v] : c.vars)
            env[k] = v;
        Outcome o = run();
        env = saved;
        if (c.folder.empty()) {
            EXPECT_EQ(o.exit_code, 1) << c.what;
            EXPECT_TRUE(contains(o.err, "[launcher] The data folder is not known: set KV_USER_DIR, XDG_DATA_HOME or "
                                        "HOME to an absolute folder path.\n"))
                << c.what << o.err;
            EXPECT_EQ(contains(o.err, "KV_USER_DIR is not an absolute path"), c.vars.count("KV_USER_DIR") > 0) << c.what;
            continue;
        }
        EXPECT_EQ(o.exit_code, 7) << c.what << ": " << o.err;
        EXPECT_EQ(recorded_env(c.folder, "GENESIS_USER_DIR"), c.folder) << c.what;
        EXPECT_TRUE(std::filesystem::exists(c.folder + "/kv-tr.md")) << c.what;
    }
}

// The folder that could not be made is named with its own cause: the first one on the way (a
// file in a parent's place, a read-only home without .local), not the data folder after it.
TEST_F(LauncherRun, DataFolderThatCannotBeMade)
{
    write_text(dir / "file", "x");
    const std::string long_folder = dir / std::string(1100, 'd');
    const std::string home = dir / "read-only home";
    std::filesystem::create_directories(home);
    const ReadOnlyFolder read_only(home);
    struct Case {
        std::string folder, message;
        bool read_only_home = false;
    };
    const Case cases[] = {
        {dir / "file/below",
         "[launcher] The data folder could not be created.\n" + dir / "file/below" + ": Not a directory\n"},
        {dir / "file", "[launcher] The data folder could not be created.\n" + dir / "file" + ": Not a directory\n"},
        {dir / "file/below/Korvantis",
         "[launcher] The data folder could not be created.\n" + dir / "file/below" + ": Not a directory\n"},
        {home + "/.local/share/Korvantis",
         "[launcher] The data folder could not be created.\n" + home + "/.local: Read-only file system\n", true},
        {long_folder, "[launcher] The data folder path is too long.\n"},
    };
    for (const Case& c : cases) {
        if (c.read_only_home && !read_only.mounted) {
            std::printf("(the read-only home's case left out: a read-only bind mount needs mount rights)\n");
            continue;
        }
        env["KV_USER_DIR"] = c.folder;
        Outcome o = run();
        EXPECT_EQ(o.exit_code, 1) << c.folder;
        EXPECT_EQ(o.err, c.message) << c.folder;
    }
}

TEST_F(LauncherRun, OverlongCommandLineFailsInsteadOfBeingCut)
{
    Outcome o = run(std::vector<std::string>(kLauncherCommandLineMax / 8 + 1, "--turbo"));
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_TRUE(contains(o.err, "[launcher] The game could not be started (command line too long).\n")) << o.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "user/runner-record.txt"));
}

TEST_F(LauncherRun, WithoutConsoleTheRunGoesToRunLog)
{
    bool first = true;
    for (ErrMode mode : kWithoutConsole) {
        EXPECT_EQ(run({}, mode).exit_code, 7) << mode_name(mode);
        std::string log = read_text(dir / "user/run.log");
        EXPECT_TRUE(contains(log, "stand-in runner: standard output\n")) << mode_name(mode) << ": " << log;
        EXPECT_TRUE(contains(log, "stand-in runner: standard error\n")) << mode_name(mode) << ": " << log;
        // The first run made the image; a later one only rotated the log.
        EXPECT_EQ(contains(log, "[launcher] ROM prepared"), first) << mode_name(mode);
        if (!first) {
            EXPECT_TRUE(contains(read_text(dir / "user/run.prev.log"), "stand-in runner: standard error\n"))
                << mode_name(mode);
        }
        first = false;
    }

    // With a console nothing is written to run.log.
    std::filesystem::remove(dir / "user/run.log");
    Outcome o = run();
    EXPECT_EQ(o.exit_code, 7);
    EXPECT_TRUE(contains(o.err, "stand-in runner: standard error\n")) << o.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "user/run.log"));
}

TEST(LauncherRunnerArgv, ImageComesLastAndTheLimitIsExact)
{
    auto argv = launcher_runner_argv("/g/Korvrun", {"--a", "b"}, "/d/kv-tr.md");
    ASSERT_TRUE(argv);
    // "--" before the image: no option of the player's can take the image as its value.
    EXPECT_EQ(*argv, (std::vector<std::string>{"/g/Korvrun", "--a", "b", "--", "/d/kv-tr.md"}));
    // Four strings with terminators: 11 + 1 + 3 + 12 bytes, the second one fills the rest.
    const size_t fill = kLauncherCommandLineMax - 11 - 3 - 12 - 1;
    EXPECT_TRUE(launcher_runner_argv("/g/Korvrun", {std::string(fill, 'x')}, "/d/kv-tr.md"));
    EXPECT_FALSE(launcher_runner_argv("/g/Korvrun", {std::string(fill + 1, 'x')}, "/d/kv-tr.md"));
}

// The open-file dialog, with stand-in zenity / kdialog scripts in PATH, no display named (a
// cancelled dialog is then not one whose display went away).
class FileDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* p = std::getenv("PATH");
        saved_path = p ? p : "";
        setenv("PATH", dir.path.c_str(), 1);
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
            if (const char* value = std::getenv(name)) {
                saved_displays.emplace_back(name, value);
                unsetenv(name);
            }
    }
    void TearDown() override
    {
        setenv("PATH", saved_path.c_str(), 1);
        for (const auto& [name, value] : saved_displays)
            setenv(name.c_str(), value.c_str(), 1);
    }
    void tool(const std::string& name, const std::string& body)
    {
        const std::string path = dir / name;
        write_text(path, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + (dir / "args.txt") +
                             "\"\n" + body + "\n");
        chmod(path.c_str(), 0755);
    }

    TempDir dir;
    std::string saved_path;
    std::vector<std::pair<std::string, std::string>> saved_displays;
};

TEST_F(FileDialog, ZenityChoiceIsReturned)
{
    tool("zenity", "echo '/roms/my rom.md'");
    std::string chosen;
    EXPECT_EQ(launcher_open_file_dialog(&chosen), DialogResult::kChosen);
    EXPECT_EQ(chosen, "/roms/my rom.md");
    EXPECT_EQ(read_text(dir / "args.txt"),
              "--file-selection\n--title=Select your ROM of Korvantis - Grenmarch (Japan, Rev A)\n"
              "--file-filter=Mega Drive ROM (*.md;*.bin;*.gen;*.smd) | *.md *.bin *.gen *.smd\n"
              "--file-filter=All files | *\n");
}

TEST_F(FileDialog, KdialogIsTheFallback)
{
    tool("kdialog", "echo /roms/k.bin");
    std::string chosen;
    EXPECT_EQ(launcher_open_file_dialog(&chosen), DialogResult::kChosen);
    EXPECT_EQ(chosen, "/roms/k.bin");
    EXPECT_TRUE(read_text(dir / "args.txt").starts_with("--title\nSelect your ROM of Korvantis"));
}

TEST_F(FileDialog, CancelEmptyMissingAndOverlong)
{
    std::string chosen = "stale";
    EXPECT_EQ(launcher_open_file_dialog(&chosen), DialogResult::kUnavailable);
    EXPECT_EQ(chosen, "");
    struct Case {
        std::string body;
        DialogResult expected;
    };
    const Case cases[] = {
        {"exit 1", DialogResult::kCancelled},
        {"echo", DialogResult::kCancelled},
        {"echo /" + std::string(kLauncherPathMax - 1, 'n'), DialogResult::kChosen},
        {"echo /" + std::string(kLauncherPathMax, 'n'), DialogResult::kTooLong},
    };
    for (const Case& c : cases) {
        tool("zenity", c.body);
        EXPECT_EQ(launcher_open_file_dialog(&chosen), c.expected) << c.body.substr(0, 20);
    }
}

// --help prints the launcher's own usage and asks nothing; a ROM path or a word the runner would
// refuse is refused before anything is made or started.
TEST_F(LauncherRun, ArgumentsThatCannotBePassedOnAreRefused)
{
    env.erase("KV_ROM");
    const std::string out_path = dir / "launcher-stdout.txt";
    for (const char* help : {"--help", "-h"}) {
        const std::string command = "cd / && env -i KV_USER_DIR='" + user() + "' HOME='" + (dir / "home") + "' '" +
                                    (game() / "launcher").string() + "' --max-frames 3 " + help + " >'" + out_path +
                                    "' 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << help;
        const std::string out = read_text(out_path);
        EXPECT_TRUE(contains(out, "Usage: ")) << out;
        EXPECT_TRUE(contains(out, "KV_ROM")) << out;
        EXPECT_TRUE(contains(out, "KV_USER_DIR")) << out;
        EXPECT_FALSE(std::filesystem::exists(user())) << "nothing is set up for --help";
    }
    env["KV_ROM"] = rom();
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"--max-frames", "30", "/nonexistent.md"},
         "[launcher] /nonexistent.md: the launcher runs the game's translated image itself and takes no ROM path"},
        {{"--", "rom.md"}, "[launcher] rom.md: the launcher runs the game's translated image itself"},
        {{"--benchmark", "0"}, "[launcher] --benchmark requires a positive frame count\n[launcher] this argument "
                               "cannot be passed on to the runner"},
    };
    for (const Case& c : cases) {
        Outcome o = run(c.args);
        EXPECT_EQ(o.exit_code, 1) << c.message;
        EXPECT_TRUE(contains(o.err, c.message)) << o.err;
        EXPECT_FALSE(std::filesystem::exists(dir / "user/runner-record.txt")) << c.message;
        EXPECT_FALSE(std::filesystem::exists(image())) << c.message;
    }
}

// A relative KV_USER_DIR is not used, and the launcher says so.
TEST_F(LauncherRun, RelativeUserDirIsIgnoredAloud)
{
    env["KV_USER_DIR"] = "relative/data";
    env["XDG_DATA_HOME"] = dir / "xdg";
    Outcome o = run();
    EXPECT_EQ(o.exit_code, 7) << o.err;
    EXPECT_TRUE(contains(o.err, "[launcher] KV_USER_DIR is not an absolute path (\"relative/data\"): it is ignored\n"))
        << o.err;
    EXPECT_EQ(recorded_env(dir / "xdg/Korvantis", "GENESIS_USER_DIR"), dir / "xdg/Korvantis");
}

// A relative KV_ROM is remembered as an absolute path: a later start from another folder that
// must re-make kv-tr.md finds the ROM.
TEST_F(LauncherRun, RelativeKvRomIsRememberedAbsolute)
{
    std::filesystem::create_directory(dir / "elsewhere");
    for (const char* given : {"rom.md", "./rom.md"}) {
        std::filesystem::remove_all(user());
        cwd = dir.path.string();
        env["KV_ROM"] = given;
        Outcome o = run();
        EXPECT_EQ(o.exit_code, 7) << given << ": " << o.err;
        EXPECT_EQ(read_text(dir / "user/rom-source.txt"), rom() + "\n") << given;

        write_bytes(image(), make_target(source, 300, 0x0BADF00Du));
        cwd = dir / "elsewhere";
        env["KV_ROM"] = "";
        o = run();
        EXPECT_EQ(o.exit_code, 7) << given << ": " << o.err;
        EXPECT_EQ(read_bytes(image()), target) << given;
    }
}

// From the desktop (no console: the run goes to run.log) a run that fails is told in one box with
// the runner's last lines, not the launcher's own before them; the exit code stays the runner's.
// A run that ends well, a console, or KV_ROM: no box.
TEST_F(LauncherRun, FailedRunFromTheDesktopIsToldInOneBox)
{
    ASSERT_EQ(run().exit_code, 7);
    record_boxes();
    const std::string runner_lines = "\n\nIts last messages:\nstand-in runner: standard error\n"
                                     "stand-in runner: standard output\n\nThe whole log: run.log in the data folder " +
                                     user() + "\n";
    struct Case {
        const char* what;
        std::string runner_exit; // KORV_STAND_IN_EXIT
        int code;                // the launcher's
        ErrMode mode;
        bool kv_rom;
        std::string box; // "" = none
    };
    const Case cases[] = {
        {"exit 2, standard error the null device", "2", 2, ErrMode::kDevNull, false,
         kExit2 + runner_lines},
        {"exit 2, standard error a file", "2", 2, ErrMode::kFile, false, kExit2 + runner_lines},
        {"exit 3, standard error a pipe", "3", 3, ErrMode::kPipe, false,
         "The game stopped with exit code 3: a check of its input script failed (see last_error.log)." +
             runner_lines},
        {"exit 4, standard error a socket", "4", 4, ErrMode::kSocket, false,
         kExit4 + runner_lines},
        {"exit 1, standard error closed", "1", 1, ErrMode::kClosed, false,
         kExit1 + runner_lines},
        {"ended by SIGTERM", "signal", 1, ErrMode::kDevNull, false,
         "The game stopped: it was ended by signal 15 (Terminated). It gave no reason." + runner_lines},
        {"killed", "signal:9", 1, ErrMode::kDevNull, false,
         "The game stopped: it was ended by signal 9 (Killed). It gave no reason." + runner_lines},
        {"exit 0", "0", 0, ErrMode::kDevNull, false, ""},
        {"exit 2 with a console", "2", 2, ErrMode::kTerminal, false, ""},
        {"exit 2 with KV_ROM", "2", 2, ErrMode::kDevNull, true, ""},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(boxes_path());
        std::filesystem::remove(dir / "user/run.log");
        // A stale image: the launcher writes its own line into run.log before the runner's.
        write_bytes(image(), make_target(source, 300, 0x0BADF00Du));
        env["KORV_STAND_IN_EXIT"] = c.runner_exit;
        if (c.kv_rom)
            env["KV_ROM"] = rom();
        else
            env.erase("KV_ROM");
        Outcome o = run({}, c.mode);
        EXPECT_EQ(o.exit_code, c.code) << c.what << ": " << o.err;
        EXPECT_EQ(read_bytes(image()), target) << c.what;
        if (c.box.empty()) {
            EXPECT_TRUE(boxes().empty()) << c.what << ": " << read_text(boxes_path());
        } else {
            EXPECT_EQ(boxes(), std::vector<std::string>{launcher_box_text(c.box, kLauncherBoxLineMax)}) << c.what;
        }
        if (c.mode == ErrMode::kTerminal) {
            EXPECT_TRUE(contains(o.err, "stand-in runner: standard error\n")) << c.what << ": " << o.err;
            EXPECT_FALSE(std::filesystem::exists(dir / "user/run.log")) << c.what;
        } else {
            EXPECT_EQ(contains(read_text(dir / "user/run.log"), "[launcher] The game stopped"), !c.box.empty())
                << c.what;
        }
    }
}

// Started by a parent that ignores SIGCHLD (the setting is inherited), the launcher still learns
// how its runner ended: a run that ends well tells nothing, a failed one its own exit code.
TEST_F(LauncherRun, AParentThatIgnoresSigchldStillLearnsHowTheRunEnded)
{
    ASSERT_EQ(run().exit_code, 7);
    record_boxes();
    sigchld_ignored = true;
    for (const int code : {0, 2}) {
        SCOPED_TRACE(code);
        std::filesystem::remove(boxes_path());
        std::filesystem::remove(dir / "user/run.log");
        write_bytes(image(), make_target(source, 300, 0x0BADF00Du));
        env["KORV_STAND_IN_EXIT"] = std::to_string(code);
        env.erase("KV_ROM"); // boxes are shown without it
        const Outcome o = run({}, ErrMode::kDevNull);
        EXPECT_EQ(o.exit_code, code);
        const std::vector<std::string> shown = boxes();
        if (code == 0) {
            EXPECT_TRUE(shown.empty()) << read_text(boxes_path());
        } else {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_TRUE(shown[0].starts_with(launcher_box_text(kExit2, kLauncherBoxLineMax) + "\n\n")) << shown[0];
        }
    }
    sigchld_ignored = false;
}

// From the desktop with a data folder where run.log cannot be made (as on a read-only mount: here
// run.log is a folder that cannot be moved aside), the run's log goes to a file of its own in
// $XDG_RUNTIME_DIR, else the temporary folder, and a failed run is still told in the box.
TEST_F(LauncherRun, RunLogThatCannotBeMadeStillReachesTheBox)
{
    ASSERT_EQ(run().exit_code, 7);
    record_boxes();
    env.erase("KV_ROM");
    env["KORV_STAND_IN_EXIT"] = "5";
    env["KORV_STAND_IN_STDERR"] = "[SRAM] refused kv-tr.srm: no campaign save could be kept there\n";
    std::filesystem::create_directories(dir / "user/run.log");
    std::filesystem::create_directories(dir / "user/run.prev.log/kept");
    struct Case {
        const char* what;
        bool runtime_dir;
        std::string folder; // where the log goes
    };
    const Case cases[] = {
        {"XDG_RUNTIME_DIR", true, dir / "runtime"},
        {"no XDG_RUNTIME_DIR: TMPDIR", false, dir / "tmp"},
    };
    for (const Case& c : cases) {
        std::filesystem::create_directories(dir / "runtime");
        std::filesystem::create_directories(dir / "tmp");
        env["TMPDIR"] = dir / "tmp";
        if (c.runtime_dir)
            env["XDG_RUNTIME_DIR"] = dir / "runtime";
        else
            env.erase("XDG_RUNTIME_DIR");
        std::filesystem::remove(boxes_path());
        for (ErrMode mode : {ErrMode::kDevNull, ErrMode::kPipe}) {
            Outcome o = run({}, mode);
            EXPECT_EQ(o.exit_code, 5) << c.what;
            const std::vector<std::string> logs = listing(c.folder);
            ASSERT_EQ(logs.size(), 1u) << c.what;
            EXPECT_TRUE(logs[0].starts_with("korvantis-run-") && logs[0].ends_with(".log")) << logs[0];
            const std::string log = c.folder + "/" + logs[0];
            struct stat st {};
            ASSERT_EQ(stat(log.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u) << "the log is the player's alone";
            const std::string text = read_text(log);
            EXPECT_TRUE(contains(text, "[launcher] run.log cannot be made in " + user() + " (Is a directory): this "
                                       "run's log is " + log + "\n"))
                << text;
            EXPECT_TRUE(contains(text, "stand-in runner: standard error\n")) << text;
            // What a desktop's own log (the pipe) gets: where the run's log went.
            if (mode == ErrMode::kPipe) {
                EXPECT_TRUE(contains(o.err, "[launcher] run.log cannot be made in " + user())) << o.err;
            }
            EXPECT_EQ(boxes(), std::vector<std::string>{"The game stopped with exit code 5.\n\nIts last messages:\n"
                                                        "[SRAM] refused kv-tr.srm: no campaign save could be kept "
                                                        "there\nstand-in runner: standard error\n"
                                                        "stand-in runner: standard output\n\nThe whole log: " +
                                                        log + "\n"})
                << c.what;
            std::filesystem::remove(boxes_path());
            std::filesystem::remove(log);
        }
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir / "user/run.prev.log/kept"));
}

// The runner's reason, then the audio back-end's and the file dialog's warnings, and a line longer
// than the box: the reason stays in the box, first, and no box line runs past the width.
TEST_F(LauncherRun, BoxShowsTheReasonBeforeLibraryNoiseAndFitsTheScreen)
{
    ASSERT_EQ(run().exit_code, 7);
    record_boxes();
    env.erase("KV_ROM");
    env["KORV_STAND_IN_EXIT"] = "1";
    const std::string long_line = "[SRAM] atomic flush of " + user() + "/kv-tr.srm failed (No space left on "
                                  "device); retry pending until a write of the file succeeds";
    ASSERT_GT(long_line.size(), kLauncherBoxLineMax);
    std::string noise;
    for (int i = 0; i < 10; ++i)
        noise += "ALSA lib pcm.c:2664:(snd_pcm_open_noupdate) Unknown PCM default\n"
                 "(zenity:4242): Gtk-WARNING **: 10:41:02.123: cannot open display: :0\n";
    env["KORV_STAND_IN_STDERR"] = long_line + "\n" + noise;
    Outcome o = run({}, ErrMode::kFile);
    EXPECT_EQ(o.exit_code, 1);
    const std::vector<std::string> shown = boxes();
    ASSERT_EQ(shown.size(), 1u);
    const std::string& box = shown[0];
    EXPECT_TRUE(box.starts_with(kExit1 + "\n\nIts last messages:\n[SRAM] atomic flush of "))
        << box;
    // The data folder by its last name, the libraries' lines said again standing once.
    const std::string shown_line = "[SRAM] atomic flush of \u2026/user/kv-tr.srm failed (No space left on "
                                   "device); retry pending until a write of the file succeeds";
    EXPECT_TRUE(contains(flattened(box), " " + shown_line + " stand-in runner: standard error stand-in runner: "
                                                            "standard output "))
        << box;
    EXPECT_TRUE(contains(box, "\nALSA lib pcm.c:2664:(snd_pcm_open_noupdate) Unknown PCM default\n(zenity:4242): "
                              "Gtk-WARNING **: 10:41:02.123: cannot open display: :0\n\nThe whole log: "))
        << box;
    EXPECT_LE(longest_line(box), kLauncherBoxLineMax) << box;
}

// The real runner refusing to start (a folder where its battery RAM file goes): the box opens
// with its reason, whole, ahead of the start-up lines it wrote before it and the lines after it,
// also with a data folder path long enough that a cut line would lose "it is a directory" (the
// path is shortened in its middle instead).
TEST_F(LauncherRun, RunnerRefusalFromTheDesktopIsToldInABox)
{
    ASSERT_EQ(install_real_runner(), "");
    env["SDL_VIDEODRIVER"] = "dummy";
    env["SDL_AUDIODRIVER"] = "dummy";
    env["SDL_RENDER_DRIVER"] = "software";
    record_boxes();
    env.erase("KV_ROM");

    std::string long_folder = dir / "user/";
    while (long_folder.size() < 230)
        long_folder += "a-long-folder-name/";
    long_folder.pop_back();
    const std::string reason_end = " it is a directory, not a battery RAM file; no campaign save could be kept there";
    struct Case {
        const char* what;
        std::string folder;
        std::string reason; // the box's first message
    };
    const Case cases[] = {
        {"a short data folder path", user(), "[SRAM] refused \u2026/user/kv-tr.srm:" + reason_end},
        {"a data folder path of 230 characters", long_folder,
         "[SRAM] refused \u2026/a-long-folder-name/kv-tr.srm:" + reason_end},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::create_directories(c.folder + "/kv-tr.srm");
        write_text(c.folder + "/rom-source.txt", rom() + "\n");
        env["KV_USER_DIR"] = c.folder;
        std::filesystem::remove(boxes_path());
        Outcome o = run({}, ErrMode::kDevNull);
        EXPECT_EQ(o.exit_code, 1);
        EXPECT_EQ(read_bytes(c.folder + "/kv-tr.md"), target);
        const std::string log = read_text(c.folder + "/run.log");
        const std::vector<std::string> shown = boxes();
        ASSERT_EQ(shown.size(), 1u) << log;
        const std::string lead = kExit1 + "\n\nIts last messages:\n";
        ASSERT_TRUE(shown[0].starts_with(lead)) << shown[0];
        // The reason (wrapped in the box, its words kept) and then the runner's start-up lines.
        EXPECT_TRUE(flattened(shown[0].substr(lead.size())).starts_with(c.reason + " [VIDEO] window ")) << shown[0];
        EXPECT_TRUE(contains(log, "[SRAM] refused " + c.folder + "/kv-tr.srm:" + reason_end + "\n")) << log;
        EXPECT_LE(longest_line(shown[0]), kLauncherBoxLineMax) << shown[0];
        EXPECT_FALSE(contains(shown[0], "[launcher]")) << shown[0];
        // The log by its name in the data folder, named whole (a word longer than a box line is
        // broken across lines).
        const size_t at = shown[0].rfind("\n\nThe whole log:");
        ASSERT_NE(at, std::string::npos) << shown[0];
        std::string unbroken = shown[0].substr(at + std::strlen("\n\nThe whole log:"));
        std::erase(unbroken, '\n');
        std::erase(unbroken, ' ');
        EXPECT_EQ(unbroken, "run.loginthedatafolder" + c.folder) << shown[0];
        EXPECT_TRUE(std::filesystem::is_directory(c.folder + "/kv-tr.srm"));
    }
    EXPECT_EQ(launcher_shorten_paths(long_folder + "/kv-tr.srm:").size(), kLauncherPathShown + 2)
        << "60 characters, one of them the three bytes of \"\u2026\"";
}



// The real runner started from the desktop, and the box after it compared whole, for each way a
// game stops: the exit codes 1 (a refusal at start), 2 (the game stopped: a crash report) and 4
// (the battery RAM not written), a full disk under the data folder with the log on it, the data
// folder deleted while the game plays, deleted and made again by a second start whose game saves
// there, and SIGKILL and SIGSEGV from outside after a warning at start that the game went past
// (no sound device). The box's lines are the runner's own as its log holds them (read from a
// link to the log kept where the folder is deleted); its first sentence says the exit code in
// words; only a line the runner stopped on leads.
TEST_F(LauncherRun, TheBoxSaysWhyTheGameStoppedWhateverBefellTheFolder)
{
    if (!m68k_assembler_available())
        GTEST_SKIP() << "binutils-m68k-linux-gnu is not installed; no fixture image";
    std::string error;
    const std::vector<uint8_t> counting = battery_game(kCountInBatteryRam, &error);
    ASSERT_EQ(counting.size(), kImageSize) << error;
    const std::vector<uint8_t> stopping = battery_game(kStopsAtOnce, &error);
    ASSERT_EQ(stopping.size(), kImageSize) << error;
    std::filesystem::remove(game() / "Korvrun");
    std::filesystem::copy_file(KORVRUN_BIN, game() / "Korvrun");
    env["SDL_VIDEODRIVER"] = "dummy";
    env["SDL_RENDER_DRIVER"] = "software";
    env["GENESIS_FORCE_INTERP"] = "1"; // the fixture's own 68000 code
    record_boxes();
    env.erase("KV_ROM");

    enum What { refused, stops, deleted, deleted_and_made, full_disk, killed, segv, full_first, full_after };
    struct Case {
        const char* name;
        What what;
        int code; // the launcher's
    };
    const Case cases[] = {
        {"exit 1: a refusal at start", refused, 1},
        {"exit 2: the game stopped", stops, 2},
        {"exit 4: the data folder deleted", deleted, 4},
        {"exit 4: deleted and made again by a second start", deleted_and_made, 4},
        {"exit 4: a full disk", full_disk, 4},
        {"SIGKILL after an audio warning", killed, 1},
        {"SIGSEGV after an audio warning", segv, 1},
        {"exit 4: a full disk at the folder's first battery save", full_first, 4},
        {"exit 4: a full disk after an earlier battery save", full_after, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = dir / ("data-" + std::to_string(static_cast<int>(c.what)));
        const std::string log = folder + "/run.log";
        int kept_fd = -1;
        target = c.what == stops ? stopping : counting;
        install_patch(target);
        std::unique_ptr<SmallDisk> disk;
        const bool fills = c.what == full_first || c.what == full_after; // the disk fills while it plays
        if (fills) {
            disk = std::make_unique<SmallDisk>(folder, "4m");
            if (!disk->mounted)
                GTEST_SKIP() << "a tmpfs cannot be mounted here (" << std::strerror(errno) << ")";
            write_text(folder + "/rom-source.txt", rom() + "\n");
        }
        if (c.what == full_after) {
            // An earlier game on this folder wrote its battery save.
            env["KV_USER_DIR"] = folder;
            env["KV_ROM"] = rom();
            EXPECT_EQ(finish(start({"--max-frames", "60"}, ErrMode::kDevNull)).exit_code, 0);
            env.erase("KV_ROM");
            ASSERT_TRUE(std::filesystem::is_regular_file(folder + "/kv-tr.srm"));
        }
        if (c.what == full_disk) {
            // The image (3 MiB) and the settings on a disk that is then full.
            disk = std::make_unique<SmallDisk>(folder, "3200k");
            if (!disk->mounted)
                GTEST_SKIP() << "a tmpfs cannot be mounted here (" << std::strerror(errno) << ")";
            write_bytes(folder + "/kv-tr.md", target);
            write_text(folder + "/settings.ini", "[video]\nwindow_scale = 3\n");
            const uint64_t room = free_bytes(folder);
            write_bytes(folder + "/filler", std::vector<uint8_t>(room, 0xEE));
            ASSERT_EQ(free_bytes(folder), 0u);
        } else if (!fills) {
            std::filesystem::create_directories(folder);
            write_text(folder + "/rom-source.txt", rom() + "\n");
        }
        if (c.what == refused)
            std::filesystem::create_directories(folder + "/kv-tr.srm");
        env["KV_USER_DIR"] = folder;
        env["GENESIS_FRAME_LOG"] = dir / "frames.log";
        env["SDL_AUDIODRIVER"] = c.what == killed || c.what == segv ? "alsa" : "dummy";
        std::filesystem::remove(dir / "frames.log");
        std::filesystem::remove(boxes_path());
        const bool plays = c.what == deleted || c.what == deleted_and_made || c.what == killed || c.what == segv || fills;
        const pid_t launcher =
            start({"--max-frames", plays ? "1000000" : "60"}, ErrMode::kDevNull);
        ASSERT_GT(launcher, 0);
        if (plays) {
            pid_t runner = 0;
            const bool playing = within(60000, [&] {
                runner = runner_of(launcher);
                return runner > 0 && text_lines(read_text(dir / "frames.log")).size() >= 30;
            });
            if (!playing) {
                ::kill(launcher, SIGKILL);
                if (runner > 0)
                    ::kill(runner, SIGKILL);
                finish(launcher);
                FAIL() << "the game did not play:\n" << read_text(log);
            }
            ASSERT_GT(runner, 0);
            if (fills) {
                // The launcher held until the disk is full: the game ends with one page free (room for
                // its last lines, none for its battery RAM), then the log's last page is filled with
                // blank lines, so that only the launcher's own line after the game finds no room.
                ::kill(launcher, SIGSTOP);
                fill_disk(folder + "/filler", 4096);
                ::kill(runner, SIGTERM);
                EXPECT_TRUE(within(30000, [&] { return exited(runner); }));
                fill_disk(folder + "/filler", 0);
                const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
                while (::write(fd, "\n", 1) == 1) {
                }
                ::close(fd);
                ::kill(launcher, SIGCONT);
            } else if (c.what == killed || c.what == segv) {
                ::kill(runner, c.what == killed ? SIGKILL : SIGSEGV);
            } else {
                // The log read afterwards through a descriptor of its own (a link would keep its name).
                kept_fd = ::open(log.c_str(), O_RDONLY | O_CLOEXEC);
                EXPECT_TRUE(stop_process(runner));
                std::filesystem::remove_all(folder);
                ::kill(runner, SIGCONT);
                const std::string gone = "the user folder " + folder + "/ was deleted while the game ran";
                EXPECT_TRUE(within(30000, [&] { return contains(read_fd(kept_fd), gone); })) << read_fd(kept_fd);
                if (c.what == deleted_and_made) {
                    // Another start on the folder made again: its game saves its battery RAM there.
                    std::map<std::string, std::string> ours = env;
                    env["KV_ROM"] = rom();
                    env.erase("GENESIS_FRAME_LOG");
                    const Outcome second = finish(start({"--max-frames", "60"}, ErrMode::kDevNull));
                    env = ours;
                    EXPECT_EQ(second.exit_code, 0) << read_text(log);
                    EXPECT_TRUE(contains(read_text(log), "[SRAM] flushed")) << read_text(log);
                }
                ::kill(runner, SIGTERM);
            }
        }
        const Outcome o = finish(launcher);
        EXPECT_EQ(o.exit_code, c.code);
        const std::string text = kept_fd >= 0 ? read_fd(kept_fd) : read_text(log);
        if (kept_fd >= 0)
            ::close(kept_fd);
        std::string box;
        const std::string whole = "\n\nThe whole log: run.log in the data folder " + folder + "\n";
        // The data folder as the box's lines name it.
        const std::string named = "\u2026" + folder.substr(folder.rfind('/'));
        const std::string unsaved = "[SRAM] the battery RAM could not be written to " + named + "/kv-tr.srm";
        switch (c.what) {
        case refused:
            box = kExit1 + box_lines(text, "[SRAM] refused " + named + "/kv-tr.srm: it is a directory", folder) + whole;
            break;
        case stops:
            box = kExit2 + box_lines(text, "  CRASH REPORT  frame=", folder) + whole;
            break;
        case deleted:
        case deleted_and_made:
            box = kExit4 + " No battery save of this game is kept: the user folder " + named +
                  "/ was deleted while the game ran." + box_lines(text, unsaved, folder) + "\n\nThe whole log was " +
                  named + "/run.log: it was deleted while the game ran.\nThe data folder: " + folder + "\n";
            break;
        case full_first:
        case full_after:
            // Every line of the game stands whole in the log: the box names the full disk alone.
            box = kExit4 +
                  (c.what == full_first ? " No battery save of this game is kept: none was ever written."
                                        : " The battery save written last is kept in " + named + "/kv-tr.srm.") +
                  "\n\nThe disk that holds the data folder is full (0 bytes free)." + box_lines(text, unsaved, folder) +
                  whole;
            break;
        case full_disk:
            // Not a line reached the log; nor does the launcher's own after the run.
            EXPECT_EQ(text, "");
            box = kExit4 + "\n\nThe log could not take the game's last lines: the disk that holds the data folder is "
                           "full (" + in_words(free_bytes(folder)) + " free).\n\nNone of its lines reached the log." +
                  whole;
            break;
        case killed:
            box = "The game stopped: it was ended by signal 9 (Killed). It gave no reason." +
                  box_lines(text, "", folder) + whole;
            break;
        case segv:
            box = "The game stopped: it was ended by signal 11 (Segmentation fault). It gave no reason." +
                  box_lines(text, "", folder) + whole;
            break;
        }
        EXPECT_EQ(boxes(), std::vector<std::string>{launcher_box_text(box, kLauncherBoxLineMax)}) << text;
        if (c.what == killed || c.what == segv) {
            EXPECT_TRUE(contains(text, "audio: SDL_OpenAudioDevice failed: ")) << text;
        }
        if (c.what == deleted_and_made && !boxes().empty()) {
            EXPECT_FALSE(contains(boxes()[0], "[SRAM] flushed")) << "another game's lines";
        }
        disk.reset();
    }
}

// The icon clicked again while the game plays (its runner waits here): the second start finds the
// data folder taken before it touches anything, so the playing game's run.log and run.prev.log
// stay as they were, and its box says the game is already running, naming the first launcher
// (which holds the folder for its runner and named itself), not that a game stopped. The first
// launcher handed its lock to its runner, also with its standard error closed at start (where the
// lock must not land on the standard error's number). The playing game's later lines reach its
// run.log and its own box.
TEST_F(LauncherRun, SecondStartWhileTheGamePlaysChangesNeitherLog)
{
    ASSERT_EQ(run({}, ErrMode::kDevNull).exit_code, 7);
    record_boxes();
    env.erase("KV_ROM");
    const std::string release = dir / "release";
    const std::string log = user() + "/run.log";
    const std::string prev = user() + "/run.prev.log";
    const std::string running = "The game is already running (process ";
    const std::string folder_line = ").\nData folder " + user() + ": only one game may run on it at a time.\n";
    for (ErrMode first_mode : {ErrMode::kDevNull, ErrMode::kClosed}) {
        SCOPED_TRACE(first_mode == ErrMode::kDevNull ? "first: the null device" : "first: closed");
        std::filesystem::remove(release);
        std::filesystem::remove(boxes_path());
        env["KORV_STAND_IN_WAIT_FOR"] = release;
        write_text(log, "the previous run\n");
        const pid_t first = start({}, first_mode);
        ASSERT_GT(first, 0);
        const bool waiting = within(30000, [&] { return contains(read_text(log), "stand-in runner: waiting\n"); });
        if (!waiting) {
            write_text(release, "");
            finish(first, first_mode);
            FAIL() << "the first launcher's runner did not start: " << read_text(log);
        }
        EXPECT_EQ(recorded_env(user(), "GENESIS_USER_DIR"), user());
        EXPECT_EQ(record(user()).back(), (std::pair<std::string, std::string>{"lock", "held"}))
            << "the runner did not get the launcher's lock";
        const std::string log_before = read_text(log);
        const std::string prev_before = read_text(prev);
        struct stat log_st {};
        ASSERT_EQ(stat(log.c_str(), &log_st), 0);

        env.erase("KORV_STAND_IN_WAIT_FOR");
        for (ErrMode second_mode : {ErrMode::kDevNull, ErrMode::kClosed, ErrMode::kFile}) {
            std::filesystem::remove(boxes_path());
            const Outcome second = run({}, second_mode);
            EXPECT_EQ(second.exit_code, 1) << second.err;
            EXPECT_EQ(boxes(), std::vector<std::string>{running + std::to_string(first) + folder_line});
            if (second_mode == ErrMode::kFile) {
                EXPECT_TRUE(contains(second.err, "[launcher] " + running + std::to_string(first) + ")."))
                    << second.err;
            }
            EXPECT_EQ(read_text(log), log_before) << "the playing game's run.log";
            EXPECT_EQ(read_text(prev), prev_before) << "run.prev.log";
            struct stat now {};
            EXPECT_EQ(stat(log.c_str(), &now), 0);
            EXPECT_EQ(now.st_ino, log_st.st_ino) << "run.log was replaced";
        }

        std::filesystem::remove(boxes_path());
        write_text(release, "");
        EXPECT_EQ(finish(first, first_mode).exit_code, 7);
        const std::string after = read_text(log);
        EXPECT_TRUE(after.starts_with(log_before)) << after;
        EXPECT_TRUE(contains(after, "stand-in runner: done\n")) << after;
        const std::vector<std::string> shown = boxes();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_TRUE(shown[0].starts_with("The game stopped with exit code 7.\n\nIts last messages:\n")) << shown[0];
        EXPECT_TRUE(contains(shown[0], "\nstand-in runner: done\n")) << shown[0];
        EXPECT_FALSE(contains(shown[0], "already running")) << shown[0];
    }
}

// The box the launcher shows, on an 800x600 screen, with the longest lines a run gives it (a reason
// that names a long data folder, the runner's other lines at their longest, a library's line of
// 60,000 bytes among them, the data folder's path whole): the whole window lies on the screen, its OK button
// with it (the button is the box's lowest part).
TEST_F(LauncherRun, TheBoxFitsAnEightHundredBySixHundredScreen)
{
    XTestDisplay xtest("800x600x24");
    if (!xtest.skip.empty() || !xtest.x)
        GTEST_SKIP() << (xtest.skip.empty() ? "no connection to the X server" : xtest.skip);
    const std::string home = dir / (std::string("home/") + std::string(150, 'h') + "/ein Ordner mit langem Namen");
    env["KV_USER_DIR"] = home + "/.local/share/Korvantis";
    ASSERT_EQ(run().exit_code, 7);
    env.erase("KV_ROM");
    env["DISPLAY"] = xtest.server.name;
    env["KORV_STAND_IN_EXIT"] = "1";
    const std::string folder = env["KV_USER_DIR"];
    std::string err = "[SRAM] the battery RAM could not be written to " + folder +
                      "/kv-tr.srm (No space left on device): the campaigns saved in this run since its last "
                      "successful write are lost\n";
    // Room is left for the library's line among the box's six.
    for (int i = 0; i < 2; ++i)
        err += "[evidence] final write failed (" + folder + "/kv-evidence-" + std::to_string(i) + ".toml: " +
               std::string(300, 'x') + ")\n";
    err += "(zenity:4242): Gtk-WARNING **: " + std::string(60000, 'w') + "\n";
    env["KORV_STAND_IN_STDERR"] = err;
    const pid_t launcher = start({}, ErrMode::kFile);
    ASSERT_GT(launcher, 0);
    Window box = 0;
    ASSERT_TRUE(within(20000, [&] { return (box = find_window(xtest.x, "Korvantis")) != 0; }));
    usleep(300000); // placed and drawn
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(xtest.x, box, &a));
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(xtest.x, box, DefaultRootWindow(xtest.x), 0, 0, &x, &y, &child);
    EXPECT_GE(x, 0);
    EXPECT_GE(y, 0);
    EXPECT_LE(x + a.width, 800) << a.width << "x" << a.height;
    EXPECT_LE(y + a.height, 600) << a.width << "x" << a.height;
    ASSERT_TRUE(press_ok(xtest.x));
    EXPECT_EQ(finish(launcher).exit_code, 1);
}

// The box's text compared whole where the data folder's path is long and has blanks (a home of
// 219 bytes) or letters outside ASCII: the lines name the data folder by its last name, blanks
// and all, and a folder beside it by what tells the two apart; the box names the data folder once,
// whole; a line the runner said again stands once; no line, a library's of 60,000 bytes included,
// is longer than a box line, and only the reason is longer than one log line.
TEST_F(LauncherRun, TheBoxNamesTheDataFolderOnceAndEachLineFitsALine)
{
    ASSERT_EQ(run().exit_code, 7);
    record_boxes();
    env.erase("KV_ROM");
    env.erase("KV_USER_DIR");
    env["KORV_STAND_IN_EXIT"] = "4";
    std::string long_home = dir / "home/ein Ordner mit langem Namen/";
    while (long_home.size() < 219)
        long_home += "x";
    ASSERT_EQ(long_home.size(), 219u);
    const std::string e = "\u2026"; // "…"
    const std::string kept = "[SRAM] kept: No battery save of this game is kept: the user folder ";
    struct Case {
        const char* what;
        std::string home;
        std::string err; // the runner's standard error, with D for the data folder
        std::string box; // the box, before it is wrapped
    };
    const Case cases[] = {
        {"a home of 219 bytes with blanks", long_home,
         "[SAVE] the user folder D/ was deleted while the game ran; this game's saves cannot be kept\n"
         "[SRAM] atomic flush failed (the user folder D/ was deleted while the game ran): D/kv-tr.srm; retry "
         "pending\n"
         "[evidence] final write failed (D/dispatch_misses.toml: No such file or directory, D/kv-evidence.toml: No "
         "such file or directory)\n"
         "[SRAM] atomic flush failed (the user folder D/ was deleted while the game ran): D/kv-tr.srm; retry "
         "pending\n"
         "[evidence] final write failed (D/dispatch_misses.toml: No such file or directory, D/kv-evidence.toml: No "
         "such file or directory)\n"
         "[SRAM] the battery RAM could not be written to D/kv-tr.srm (the user folder D/ was deleted while the game "
         "ran): the campaigns saved in this run since its last successful write are lost\n" +
             kept + "D/ was deleted while the game ran.\n",
         kExit4 + " No battery save of this game is kept: the user folder " + e +
             "/Korvantis/ was deleted while the game ran.\n\nIts last messages:\n"
             "[SRAM] the battery RAM could not be written to " + e + "/Korvantis/kv-tr.srm (the user folder " + e +
             "/Korvantis/ was deleted while the game ran): the campaigns saved in this run since its last successful "
             "write are lost\n"
             "stand-in runner: standard error\n"
             "[SAVE] the user folder " + e + "/Korvantis/ was deleted while the game ran; this game's saves cannot be "
             "kept\n"
             "[SRAM] atomic flush failed (the user folder " + e + "/Korvantis/ was deleted while the game ran): " + e +
             "/Korva...\n"
             "[evidence] final write failed (" + e + "/Korvantis/dispatch_misses.toml: No such file or directory, " +
             e + "/Kor...\n"
             "stand-in runner: standard output\n\n"
             "The whole log: run.log in the data folder " + long_home + "/.local/share/Korvantis"},
        {"a home under Spielst\u00e4nde/\u0417\u0430\u0433\u0440\u0443\u0437\u043a\u0438",
         dir / "home/Spielst\u00e4nde/\u0417\u0430\u0433\u0440\u0443\u0437\u043a\u0438",
         "(zenity:4242): Gtk-WARNING **: " + std::string(60000, 'w') + "\n"
         "[SAVE] the user folder D/ was moved or replaced while the game ran; this game's saves now go to "
         "D-alt/\n"
         "[SRAM] the battery RAM could not be written to D-alt/kv-tr.srm (No space left on device): the campaigns "
         "saved in this run since its last successful write are lost\n"
         "[SRAM] kept: The battery save written last is kept in D-alt/kv-tr.srm.\n",
         kExit4 + " The battery save written last is kept in " + e + "/share/Korvantis-alt/kv-tr.srm.\n\n"
             "Its last messages:\n"
             "[SRAM] the battery RAM could not be written to " + e + "/share/Korvantis-alt/kv-tr.srm (No space left "
             "on device): the campaigns saved in this run since its last successful write are lost\n"
             "stand-in runner: standard error\n"
             "[SAVE] the user folder " + e + "/Korvantis/ was moved or replaced while the game ran; this game's "
             "saves n...\n"
             "stand-in runner: standard output\n"
             "(zenity:4242): Gtk-WARNING **: " + std::string(66, 'w') + "...\n\n"
             "The whole log: run.log in the data folder " + dir.path.string() +
             "/home/Spielst\u00e4nde/\u0417\u0430\u0433\u0440\u0443\u0437\u043a\u0438/.local/share/Korvantis"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        env["HOME"] = c.home;
        const std::string folder = c.home + "/.local/share/Korvantis";
        std::filesystem::create_directories(folder);
        write_text(folder + "/rom-source.txt", rom() + "\n");
        std::string err = c.err;
        for (size_t at = err.find('D'); at != std::string::npos; at = err.find('D', at + folder.size()))
            if (err[at + 1] == '/' || err[at + 1] == '-')
                err.replace(at, 1, folder);
        env["KORV_STAND_IN_STDERR"] = err;
        std::filesystem::remove(boxes_path());
        EXPECT_EQ(run({}, ErrMode::kDevNull).exit_code, 4);
        const std::vector<std::string> shown = boxes();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0], launcher_box_text(c.box, kLauncherBoxLineMax) + "\n");
        EXPECT_LE(longest_line(shown[0]), kLauncherBoxLineMax) << shown[0];
    }
}

// Under a real X server SDL's box is a fork of the launcher that keeps every descriptor it had:
// the launcher gives the lock up while its box or its ROM dialog shows, so a start meanwhile, or
// after the launcher was killed (SIGKILL) then, is not told that the game runs (the box's process
// and the dialog hold no lock); nor is a start while another launcher's ROM dialog is open with
// korvrun.lock naming a process that does not hold the folder (as an earlier runner's reused id
// would be).
TEST_F(LauncherRun, KilledWhileABoxOrTheDialogShowsLeavesNoLock)
{
    XTestDisplay xtest;
    if (!xtest.skip.empty())
        GTEST_SKIP() << xtest.skip;
    ASSERT_NE(xtest.x, nullptr);
    const std::filesystem::path exe = game() / "launcher";
    const std::string bin = dir / "bin";
    std::filesystem::create_directories(bin);
    // The ROM dialog: says it is open, waits until it is let go (60 s at most), then gives the ROM.
    write_text(bin + "/zenity", "#!/bin/sh\n: > '" + (dir / "dialog-open") + "'\ni=0\nwhile [ ! -e '" +
                                    (dir / "dialog-go") + "' ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\n"
                                    "echo '" + rom() + "'\n");
    std::filesystem::permissions(bin + "/zenity", std::filesystem::perms::owner_all);
    env.erase("KV_ROM");
    env["DISPLAY"] = xtest.server.name;

    // A start with KV_ROM (it shows no box), from the desktop: it runs the game (its log in
    // run.log), or is told that the game runs.
    auto next_start = [&](const char* what) {
        std::map<std::string, std::string> kept = env;
        env["KV_ROM"] = rom();
        const Outcome o = run({}, ErrMode::kFile);
        env = kept;
        EXPECT_EQ(o.exit_code, 7) << what << ": " << o.err;
        EXPECT_FALSE(contains(o.err, "already running")) << what << ": " << o.err;
        // The next launcher asks for the ROM again.
        std::filesystem::remove(image());
        std::filesystem::remove(user() + "/rom-source.txt");
    };
    auto kill_launcher = [&](pid_t pid) {
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
    };
    // A launcher started and its first question answered: its id once its ROM dialog is open, -1
    // (the launcher killed) when either did not show.
    auto start_to_the_dialog = [&]() {
        const pid_t pid = start();
        if (pid <= 0)
            return pid_t(-1);
        const bool open =
            press_ok(xtest.x) && within(20000, [&] { return std::filesystem::exists(dir / "dialog-open"); });
        if (!open)
            kill_launcher(pid);
        return open ? pid : pid_t(-1);
    };

    {
        SCOPED_TRACE("during and killed during a box (no dialog program: the box says so)");
        env["PATH"] = dir / "empty";
        const pid_t first = start();
        ASSERT_GT(first, 0);
        const bool shown = within(20000, [&] { return find_window(xtest.x, "Korvantis") != 0; });
        if (shown)
            next_start("during the box");
        kill_launcher(first);
        ASSERT_TRUE(shown) << "no box appeared: " << read_text(dir / "launcher-stderr.txt");
        next_start("after the launcher was killed during the box");
        for (pid_t pid : processes_of(exe))
            ::kill(pid, SIGKILL);
    }
    {
        SCOPED_TRACE("during and killed during the ROM dialog");
        env["PATH"] = bin + ":/usr/bin:/bin";
        const pid_t first = start_to_the_dialog();
        ASSERT_GT(first, 0) << "the first question's box or the ROM dialog did not show: "
                            << read_text(user() + "/run.log");
        // korvrun.lock names a live process that does not hold the folder.
        pid_t other = -1;
        ASSERT_EQ(platform_spawn({"/bin/sleep", "60"}, {}, &other), 0);
        write_text(user() + "/korvrun.lock", std::to_string(other) + "\n");
        next_start("during the dialog");
        kill_launcher(first);
        next_start("after the launcher was killed during the dialog");
        write_text(dir / "dialog-go", "");
        ::kill(other, SIGKILL);
        platform_wait_exit(other);
    }
    {
        SCOPED_TRACE("a start during the ROM dialog, then the dialog answered");
        std::filesystem::remove(dir / "dialog-open");
        std::filesystem::remove(dir / "dialog-go");
        env["KORV_STAND_IN_EXIT"] = "0";
        env["KORV_STAND_IN_STDERR"] = "[the first start]\n";
        const pid_t first = start_to_the_dialog();
        ASSERT_GT(first, 0) << "the ROM dialog did not open: " << read_text(user() + "/run.log");
        // The second start runs its game to its end and begins run.log anew.
        env["KORV_STAND_IN_STDERR"] = "[the second start]\n";
        env["KORV_STAND_IN_EXIT"] = "7";
        next_start("during the dialog");
        write_text(dir / "dialog-go", "");
        EXPECT_EQ(finish(first).exit_code, 0);
        // The first start's run, from its ROM on, in run.log; the second's before it.
        const std::string log = read_text(user() + "/run.log");
        EXPECT_TRUE(contains(log, "[launcher] ROM prepared: ")) << log;
        EXPECT_TRUE(contains(log, "[the first start]\n")) << log;
        EXPECT_FALSE(contains(log, "[the second start]")) << log;
        EXPECT_TRUE(contains(read_text(user() + "/run.prev.log"), "[the second start]\n"));
    }
}

// The "already running" box names the process in korvrun.lock only when that process has the
// folder open (it holds the lock through it); an id left there by an earlier holder, now a
// process that does not hold the folder, is not named.
TEST_F(LauncherRun, AlreadyRunningNamesOnlyAProcessThatHoldsTheFolder)
{
    ASSERT_EQ(run().exit_code, 7);
    FolderLock held = folder_lock_take(user()); // this test process plays the running game
    ASSERT_EQ(held.state, FolderLockState::held);
    pid_t other = -1;
    ASSERT_EQ(platform_spawn({"/bin/sleep", "60"}, {}, &other), 0);
    struct Case {
        const char* what;
        pid_t named;
        std::string box;
    };
    const std::string folder_line = ".\nData folder " + user() + ": only one game may run on it at a time.";
    const Case cases[] = {
        {"the holder", ::getpid(), "The game is already running (process " + std::to_string(::getpid()) + ")" + folder_line},
        {"a live process without the folder", other, "The game is already running" + folder_line},
        {"no process", 0, "The game is already running" + folder_line},
    };
    for (const Case& c : cases) {
        write_text(user() + "/korvrun.lock", c.named > 0 ? std::to_string(c.named) + "\n" : "");
        const Outcome o = run();
        EXPECT_EQ(o.exit_code, 1) << c.what;
        EXPECT_EQ(o.err, "[launcher] " + c.box + "\n") << c.what;
    }
    ::kill(other, SIGKILL);
    platform_wait_exit(other);
    folder_lock_release(held);
}

// With a data folder where run.log cannot be made, every start from the desktop makes a fallback
// log: only the newest kLauncherFallbackLogsKept of them stay, never one that a live run writes
// (each run holds a lock on its own; here an old one locked by the test), and other files there
// are left alone.
TEST_F(LauncherRun, FallbackLogsAreKeptToTheNewestFew)
{
    ASSERT_EQ(run().exit_code, 7);
    // Folders that cannot be moved over each other in place of both logs.
    std::filesystem::create_directories(dir / "user/run.log");
    std::filesystem::create_directories(dir / "user/run.prev.log/kept");
    const std::filesystem::path runtime = dir / "runtime";
    std::filesystem::create_directories(runtime);
    env["XDG_RUNTIME_DIR"] = runtime.string();
    env["KORV_STAND_IN_EXIT"] = "0";
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    for (const char* name : {"korvantis-run-locked.log", "korvantis-run-unused.log", "korvantis-run-notes.txt",
                             "other.log"}) {
        write_text((runtime / name).string(), "old\n");
        std::filesystem::last_write_time(runtime / name, old);
    }
    const int locked = ::open((runtime / "korvantis-run-locked.log").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(locked, LOCK_EX | LOCK_NB), 0);

    auto fallback_logs = [&] {
        std::vector<std::string> logs;
        for (const std::string& name : listing(runtime))
            if (name.starts_with("korvantis-run-") && name.ends_with(".log"))
                logs.push_back(name);
        return logs;
    };
    constexpr int kStarts = 8;
    for (int i = 0; i < kStarts; ++i) {
        env["KORV_STAND_IN_STDERR"] = "[start " + std::to_string(i) + "]\n";
        EXPECT_EQ(run({}, ErrMode::kDevNull).exit_code, 0);
        EXPECT_LE(fallback_logs().size(), kLauncherFallbackLogsKept + 1) << "start " << i;
    }
    std::vector<std::string> starts_kept;
    for (const std::string& name : fallback_logs()) {
        const std::string text = read_text((runtime / name).string());
        const size_t at = text.find("[start ");
        if (at != std::string::npos)
            starts_kept.push_back(text.substr(at, text.find('\n', at) - at));
    }
    std::sort(starts_kept.begin(), starts_kept.end());
    EXPECT_EQ(starts_kept, (std::vector<std::string>{"[start 3]", "[start 4]", "[start 5]", "[start 6]", "[start 7]"}));
    const std::vector<std::string> names = listing(runtime);
    for (const char* name : {"korvantis-run-locked.log", "korvantis-run-notes.txt", "other.log"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name << " was removed";
    EXPECT_EQ(std::find(names.begin(), names.end(), "korvantis-run-unused.log"), names.end())
        << "an old fallback log no run writes stays";
    ::close(locked);

    // A run holds the lock of its own log while it plays.
    const std::string release = dir / "release";
    env["KORV_STAND_IN_WAIT_FOR"] = release;
    const std::vector<std::string> before = fallback_logs();
    const pid_t playing = start({}, ErrMode::kDevNull);
    ASSERT_GT(playing, 0);
    std::string its_log;
    within(20000, [&] {
        for (const std::string& name : fallback_logs())
            if (std::find(before.begin(), before.end(), name) == before.end() &&
                contains(read_text((runtime / name).string()), "stand-in runner: waiting\n"))
                its_log = (runtime / name).string();
        return !its_log.empty();
    });
    int probe = its_log.empty() ? -1 : ::open(its_log.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(probe, 0) << "the playing run's log was not found";
    if (probe >= 0) {
        EXPECT_NE(::flock(probe, LOCK_EX | LOCK_NB), 0) << "the playing run does not hold its log's lock";
        ::close(probe);
    }
    write_text(release, "");
    EXPECT_EQ(finish(playing, ErrMode::kDevNull).exit_code, 0);
}

// Launchers started at the same moment on one data folder: one starts its runner, the others say
// the game is already running, and only the one rotated the log: run.prev.log is the previous
// run's log and the running game's lines, to its last, are in run.log.
TEST_F(LauncherRun, LaunchersStartedAtOnceLoseNoLog)
{
    ASSERT_EQ(run({}, ErrMode::kDevNull).exit_code, 7);
    record_boxes();
    env.erase("KV_ROM");
    env["KORV_STAND_IN_EXIT"] = "0";
    const std::string log = user() + "/run.log";
    const std::string prev = user() + "/run.prev.log";
    constexpr int kLaunchers = 4;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string release = dir / ("release-" + std::to_string(round));
        env["KORV_STAND_IN_WAIT_FOR"] = release;
        std::filesystem::remove(boxes_path());
        write_text(log, "the previous run " + std::to_string(round) + "\n");
        std::vector<pid_t> pids;
        for (int i = 0; i < kLaunchers; ++i)
            pids.push_back(start({}, ErrMode::kDevNull));
        std::vector<int> codes(kLaunchers, -1);
        auto count_ended = [&] {
            int n = 0;
            for (int i = 0; i < kLaunchers; ++i) {
                if (codes[i] < 0 && pids[i] > 0)
                    codes[i] = ended(pids[i]);
                n += codes[i] >= 0;
            }
            return n;
        };
        const bool others_ended = within(20000, [&] { return count_ended() == kLaunchers - 1; });
        write_text(release, "");
        for (int i = 0; i < kLaunchers; ++i)
            if (codes[i] < 0 && pids[i] > 0)
                codes[i] = finish(pids[i], ErrMode::kDevNull).exit_code;
        EXPECT_TRUE(others_ended) << "more than one runner ran";
        std::vector<int> sorted = codes;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, (std::vector<int>{0, 1, 1, 1}));
        const std::vector<std::string> shown = boxes();
        EXPECT_EQ(shown.size(), static_cast<size_t>(kLaunchers - 1));
        for (const std::string& box : shown)
            EXPECT_TRUE(box.starts_with("The game is already running")) << box;
        EXPECT_EQ(read_text(prev), "the previous run " + std::to_string(round) + "\n");
        const std::string text = read_text(log);
        EXPECT_TRUE(contains(text, "stand-in runner: waiting\nstand-in runner: done\n")) << text;
    }
}

// A box line longer than the width is broken at its last blank within it; a longer word is cut.
// No line grows past the width and no word is lost.
TEST(LauncherBoxText, LinesAreWrappedAtTheWidth)
{
    struct Case {
        const char* what;
        std::string text;
        size_t width;
        std::string shown;
    };
    const Case cases[] = {
        {"short lines kept", "ab cd\n\nef", 5, "ab cd\n\nef"},
        {"exactly the width", "abc de", 6, "abc de"},
        {"broken at the last blank", "abc de fgh", 6, "abc de\nfgh"},
        {"blank right after the width", "abcdef gh", 6, "abcdef\ngh"},
        {"blanks at the break dropped", "ab   cdefg", 5, "ab\ncdefg"},
        {"a long word cut", "abcdefghijkl", 5, "abcde\nfghij\nkl"},
        {"a long word after a short one", "a bcdefghij", 5, "a\nbcdef\nghij"},
        {"each line on its own", "aaa bbb\nccc ddd", 4, "aaa\nbbb\nccc\nddd"},
        {"a UTF-8 letter counts once", "\xC3\xA9t\xC3\xA9 x", 6, "\xC3\xA9t\xC3\xA9 x"},
        {"a cut before a UTF-8 letter", "aaaa\xC3\xA9" "b", 4, "aaaa\n\xC3\xA9" "b"},
        {"a cut after a UTF-8 letter", "aaaa\xC3\xA9" "b", 5, "aaaa\xC3\xA9\nb"},
        {"the box's width", std::string(100, 'p') + " q", kLauncherBoxLineMax, std::string(100, 'p') + "\nq"},
    };
    for (const Case& c : cases) {
        const std::string shown = launcher_box_text(c.text, c.width);
        EXPECT_EQ(shown, c.shown) << c.what;
    }

    // A 200-character log line of words and a path: every line fits, every word is there in order.
    std::string line = "[SRAM] atomic flush of";
    while (line.size() < 170)
        line += " /home/player/.local/share/Korvantis/kv-tr.srm";
    line += " failed (" + std::string(60, 'X') + ")";
    const std::string shown = launcher_box_text("The game stopped.\n\n" + line, kLauncherBoxLineMax);
    EXPECT_LE(longest_line(shown), kLauncherBoxLineMax) << shown;
    EXPECT_GT(std::count(shown.begin(), shown.end(), '\n'), 2) << shown;
    EXPECT_EQ(flattened(shown), flattened("The game stopped.\n\n" + line)) << shown;
}

// KORV_TEST_WRITE_ERROR is said before any other line of the launcher, and from the desktop as the
// first line of run.log (or of the log made when run.log cannot be), before the fault it brings; an
// empty one says nothing. A text the seam does not take stops the start with exit code 2, naming
// the variable, the text and the forms it takes, before the runner starts or any log is made.
TEST_F(LauncherRun, TheWriteSeamIsSaidFirstOrRefused)
{
    ASSERT_EQ(run().exit_code, 7);
    const std::string settings = dir / "user/settings.ini";
    const std::string said =
        "[launcher] KORV_TEST_WRITE_ERROR=ENOSPC: every write fails with ENOSPC (a test's fault injection)\n";
    const std::string fault = "[launcher] cannot copy the default settings " + (game() / "settings.ini").string() +
                              " to " + settings + ": No space left on device\n";
    env["KORV_TEST_WRITE_ERROR"] = "ENOSPC";
    std::filesystem::remove(settings);
    Outcome o = run();
    EXPECT_EQ(o.exit_code, 7) << o.err;
    EXPECT_TRUE(o.err.starts_with(said + fault)) << o.err;

    for (ErrMode mode : kWithoutConsole) {
        SCOPED_TRACE(mode_name(mode));
        std::filesystem::remove(settings);
        o = run({}, mode);
        EXPECT_EQ(o.exit_code, 7) << o.err;
        const std::string log = read_text(dir / "user/run.log");
        EXPECT_TRUE(log.starts_with(said + fault)) << log;
        EXPECT_EQ(log.find(said, 1), std::string::npos) << "said once: " << log;
        // What the desktop's own log gets, where there is one: the same first line.
        if (mode == ErrMode::kFile || mode == ErrMode::kPipe || mode == ErrMode::kSocket) {
            EXPECT_TRUE(o.err.starts_with(said)) << o.err;
        }
    }

    // An empty text is no seam.
    env["KORV_TEST_WRITE_ERROR"] = "";
    o = run({}, ErrMode::kFile);
    EXPECT_EQ(o.exit_code, 7) << o.err;
    EXPECT_FALSE(contains(read_text(dir / "user/run.log"), "KORV_TEST_WRITE_ERROR")) << read_text(dir / "user/run.log");
    EXPECT_FALSE(contains(o.err, "KORV_TEST_WRITE_ERROR")) << o.err;

    const std::string forms =
        "<ERROR>@<step> or <ERROR>@<step>:<n> (ERROR one of ENOSPC, EDQUOT, EROFS, EACCES, EIO; step one of create, "
        "write, flush, close, fsync, rename, folder-sync, read; n from 0 to 1000000, the times the step goes through "
        "first), or a bare ENOSPC, EDQUOT, EROFS, EACCES, EIO or EIO-DIRSYNC";
    for (const char* text : {"EIO@dirsync", "XYZ@write", "EIO@write:abc", "EIO@write:", "enospc"}) {
        for (ErrMode mode : {ErrMode::kTerminal, ErrMode::kFile}) {
            SCOPED_TRACE(std::string(text) + ", " + mode_name(mode));
            std::filesystem::remove(dir / "user/run.log");
            std::filesystem::remove(dir / "user/runner-record.txt");
            env["KORV_TEST_WRITE_ERROR"] = text;
            o = run({}, mode);
            EXPECT_EQ(o.exit_code, 2) << o.err;
            EXPECT_EQ(o.err, std::string("[launcher] KORV_TEST_WRITE_ERROR=\"") + text + "\" is not taken: it takes " +
                                 forms + "\n");
            EXPECT_FALSE(std::filesystem::exists(dir / "user/runner-record.txt")) << "the runner did not start";
            EXPECT_FALSE(std::filesystem::exists(dir / "user/run.log"));
        }
    }

    // run.log cannot be made (it is a folder): the log of its own begins with the line too.
    env["KORV_TEST_WRITE_ERROR"] = "EIO@fsync";
    env["TMPDIR"] = dir / "tmp";
    std::filesystem::create_directories(dir / "tmp");
    std::filesystem::remove(dir / "user/run.prev.log");
    std::filesystem::create_directories(dir / "user/run.log");
    std::filesystem::create_directories(dir / "user/run.prev.log/kept");
    o = run({}, ErrMode::kPipe);
    EXPECT_EQ(o.exit_code, 7) << o.err;
    const std::vector<std::string> logs = listing(dir / "tmp");
    ASSERT_EQ(logs.size(), 1u);
    const std::string log = read_text(dir / ("tmp/" + logs[0]));
    EXPECT_TRUE(log.starts_with("[launcher] KORV_TEST_WRITE_ERROR=EIO@fsync: every fsync fails with EIO (a test's "
                                "fault injection)\n[launcher] run.log cannot be made in "))
        << log;
    EXPECT_TRUE(o.err.starts_with("[launcher] KORV_TEST_WRITE_ERROR=EIO@fsync: every fsync fails with EIO (a test's "
                                  "fault injection)\n[launcher] run.log cannot be made in "))
        << o.err;
}
