// The sound device's thread stuck inside the game's sound callback while it holds the sound's
// buffer: the game plays on at speed without its sound, says so once, and ends in order.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "host/main/runner_display_test_support.h"

namespace fs = std::filesystem;
using namespace runner_display_test;

namespace {

// The end's patience and bound for these runs.
constexpr int PATIENCE_MS = 500, BOUND_MS = 1500;

// The limit a frame waits for the sound's buffer before it goes on without its sound.
constexpr unsigned long BUFFER_WAIT_LIMIT_US = 50000;

constexpr const char* HELD_LINE = "[audio] the sound device's thread holds the sound's buffer: the game plays on, "
                                  "without sound while it does\n";

class RunnerSound : public RunnerImageSuite {
protected:
    static void SetUpTestSuite() { make_folder("korvrun_sound_"); }
};

size_t count_of(const std::string& text, const std::string& line)
{
    size_t n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++n;
    return n;
}

// The frames of the timing report that waited the sound's buffer's whole limit.
size_t frames_that_waited_the_limit(const std::string& err)
{
    static const std::regex hitch(R"(\[HOST-HITCH\] frame=[0-9]+ .* lock_us=([0-9]+) )");
    size_t n = 0;
    for (auto it = std::sregex_iterator(err.begin(), err.end(), hitch); it != std::sregex_iterator(); ++it)
        if (std::stoul((*it)[1]) >= BUFFER_WAIT_LIMIT_US)
            ++n;
    return n;
}

} // namespace

// Once armed after 60 frames, the sound callback never comes back from inside, with the sound's
// buffer held. The first frame after that waits the limit and says so; every later one only tries
// the buffer, so at most one frame in ten of those after the line waits the limit (by the run's own
// timing report: with each frame waiting, the game would play at a quarter of its speed). SIGTERM
// then ends the run in order: exit code 0, the close of the stuck device not waited for past the
// patience, the battery RAM's change kept.
TEST_F(RunnerSound, ACallbackStuckHoldingTheSoundsBufferCostsTheSoundNotTheGame)
{
    XvfbServer server;
    if (!server.start_own())
        GTEST_SKIP() << server.why;
    const fs::path user = dir_ / "user_callback";
    fs::remove_all(user);
    fs::create_directories(user);
    const fs::path armed = user / "stall.armed";
    const fs::path frames = user / "frames.log";
    KorvrunStarted p = korvrun_start(KORVRUN_BIN, {"--max-frames", "1000000", (dir_ / "kv-tr.md").string()},
                                     {{"DISPLAY", server.name},
                                      {"SDL_VIDEODRIVER", "x11"},
                                      {"GENESIS_USER_DIR", user.string()},
                                      {"GENESIS_FRAME_LOG", frames.string()},
                                      {"GENESIS_HOST_TIMING_DUMP", "1"},
                                      {"LD_PRELOAD", KORVRUN_TEST_STALL},
                                      {"KORV_TEST_STALL", "sound-callback"},
                                      {"KORV_TEST_STALL_ARMED", armed.string()},
                                      {"KORV_TEST_END_PATIENCE_MS", std::to_string(PATIENCE_MS)},
                                      {"KORV_TEST_END_BOUND_MS", std::to_string(BOUND_MS)}},
                                     user);
    ASSERT_GT(p.pid, 0);
    const auto give_up = [&](const std::string& why) {
        ::kill(p.pid, SIGKILL);
        return why + ":\n" + korvrun_finish(p).err;
    };
    if (!wait_for([&] { return count_lines(frames) >= 60; }))
        FAIL() << give_up("the run never got 60 frames in");
    std::ofstream(armed.string()) << "1\n";
    if (!wait_line(p, "[stall] sound-callback", 15000))
        FAIL() << give_up("the sound callback was never called after the arming");
    // The next frame waits the limit for the buffer, then goes on.
    if (!wait_line(p, HELD_LINE, 10000))
        FAIL() << give_up("no frame went on without the sound within 10 s of the stuck callback");
    const size_t at_held = count_lines(frames);
    constexpr size_t AFTER = 60;
    if (!wait_for([&] { return count_lines(frames) >= at_held + AFTER; }, 30000))
        FAIL() << give_up("the game stopped behind the stuck sound callback");
    ::kill(p.pid, SIGTERM);
    const Ended e = wait_end(p.pid, 30000);
    const KorvrunRun r = korvrun_finish(p);
    ASSERT_TRUE(e.ended) << "still running 30 s after SIGTERM:\n" << r.err;
    EXPECT_EQ(e.signal, 0) << r.err;
    EXPECT_EQ(e.code, 0) << r.err;
    EXPECT_EQ(count_of(r.err, HELD_LINE), 1u) << r.err;
    ASSERT_NE(r.err.find("[HOST-TIMING] events="), std::string::npos) << "no timing report:\n" << r.err;
    const size_t waited = frames_that_waited_the_limit(r.err);
    EXPECT_GE(waited, 1u) << "the frame that found the buffer held is not in the report:\n" << r.err;
    EXPECT_LE(waited, AFTER / 10) << waited << " frames waited the sound's buffer's whole limit, of the " << AFTER
                                  << " after the line and the end's: the game plays slower for each:\n" << r.err;
    const std::regex closed(R"(\[session\] the game's end was written; within [0-9]+(\.[0-9])? m?s of SIGTERM it still )"
                            R"(waits on a sound device that does not answer \(closing the sound device\): it ends )"
                            R"(without waiting further\n)");
    EXPECT_TRUE(std::regex_search(r.err, closed)) << r.err;
    EXPECT_NE(r.err.find("[SRAM] flushed 16384 bytes to " + (user / "kv-tr.srm").string()), std::string::npos) << r.err;
    const std::string battery = read_whole_file(user / "kv-tr.srm");
    ASSERT_EQ(battery.size(), SRAM_SIZE) << r.err;
    EXPECT_EQ(static_cast<uint8_t>(battery[5]), 0xA5) << "the mark";
}
