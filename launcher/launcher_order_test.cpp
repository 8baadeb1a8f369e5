// The runner's lines reach run.log in the order it said them: its diagnostics all go to standard
// error, so none waits in a buffer for the end of the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "launcher/launcher_run_test_support.h"

namespace launcher_run_test {
namespace {

// A capture into a folder that does not exist, a battery save on a full disk, started from a
// desktop: the capture's failure was said at start and stands before the run's end, the battery
// line after it; the box's reason is the battery line, whole.
TEST_F(LauncherRun, TheRunnersLinesStandInTheOrderTheyWereSaid)
{
    if (!m68k_assembler_available())
        GTEST_SKIP() << "binutils-m68k-linux-gnu is not installed; no fixture image";
    std::string error;
    target = battery_game(kCountInBatteryRam, &error);
    ASSERT_EQ(target.size(), kImageSize) << error;
    install_patch(target);
    std::filesystem::remove(game() / "Korvrun");
    std::filesystem::copy_file(KORVRUN_BIN, game() / "Korvrun");
    env["SDL_VIDEODRIVER"] = "dummy";
    env["SDL_RENDER_DRIVER"] = "software";
    env["SDL_AUDIODRIVER"] = "dummy";
    env["GENESIS_FORCE_INTERP"] = "1"; // the fixture's own 68000 code
    const std::string log = user() + "/run.log";
    // A first start makes the image and writes the battery RAM; the disk fails only after it.
    const Outcome first = run({"--max-frames", "60"}, ErrMode::kDevNull);
    ASSERT_EQ(first.exit_code, 0) << read_text(log);
    ASSERT_TRUE(contains(read_text(log), "[SRAM] flushed")) << read_text(log);

    record_boxes();
    env.erase("KV_ROM"); // the image the first start remembered; a box where it stops
    env["KORV_TEST_WRITE_ERROR"] = "ENOSPC";
    const std::string wav = dir / "no-such-folder/take.wav";
    const Outcome o = run({"--max-frames", "60", "--wav", wav}, ErrMode::kDevNull);
    const std::string text = read_text(log);
    EXPECT_EQ(o.exit_code, 4) << text;

    // Said at start (the device opened, the capture refused), before the frames' end; the battery
    // RAM's failure after it, when it was written last.
    const auto where = [&](const std::string& line) {
        const size_t found = text.find("\n" + line);
        EXPECT_NE(found, std::string::npos) << line << "\n" << text;
        return found;
    };
    const std::string unsaved = "[SRAM] the battery RAM could not be written to ";
    const size_t done = where("[DONE] 60 frames completed\n");
    EXPECT_LT(where("[audio] DRC bridge: "), done) << text;
    EXPECT_LT(where("[WAV] failed to open " + wav + "\n"), done) << text;
    EXPECT_GT(where(unsaved), done) << text;
    EXPECT_EQ(text.find("[WAV] failed to open "), text.rfind("[WAV] failed to open ")) << "said once:\n" << text;

    const std::vector<std::string> shown = boxes();
    ASSERT_EQ(shown.size(), 1u) << text;
    const std::string head = "\n\nIts last messages:\n";
    const size_t messages_at = shown[0].find(head);
    ASSERT_NE(messages_at, std::string::npos) << shown[0];
    // The reason leads, whole (the box wraps it): the battery line from its start to its end after
    // the file's name, before any other line.
    const std::string messages = flattened(shown[0].substr(messages_at + head.size()));
    const size_t line_at = text.rfind("\n" + unsaved);
    ASSERT_NE(line_at, std::string::npos) << text;
    const std::string line = text.substr(line_at + 1, text.find('\n', line_at + 1) - line_at - 1);
    const std::string after_name = line.substr(line.find("/kv-tr.srm") + 1);
    EXPECT_TRUE(messages.starts_with(unsaved)) << shown[0];
    const size_t end = messages.find(after_name);
    EXPECT_NE(end, std::string::npos) << after_name << "\n" << shown[0];
    EXPECT_GT(messages.find('[', 1), end) << "another line inside the reason:\n" << shown[0];
}

} // namespace
} // namespace launcher_run_test
