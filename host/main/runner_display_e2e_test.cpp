// Korvrun on an X server that goes away (a logout with the game open, a dropped remote display):
// the run ends in order at any moment, from the window's making on, in play and in the state
// menu, with what it keeps written.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "host/main/x_test_support.h"
#include "platform/user_folder_lock.h"
#include "tools/fixture/fixture_image.h"

namespace fs = std::filesystem;

namespace {

// Battery RAM at $300000-$303FFF (always mapped).
constexpr uint32_t SRAM_SIZE = 0x4000;

// A mark in battery RAM ($300005 = $A5) and a count beside it ($300001) that changes all the
// time: the battery RAM is never quiet for 30 ticks, so only the write at the end of the run
// reaches the file.
constexpr const char* MARK_ALWAYS_PROGRAM = R"(
    .text
start:
    move.b  #0xA5, 0x300005
    moveq   #0, %d1
loop:
    addq.l  #1, %d1
    move.b  %d1, 0x300001
    bra.s   loop
)";

constexpr const char* EVIDENCE_FILES[] = {"dispatch_misses.toml", "floor_coverage.toml", "interior_label_misses.toml",
                                          "floor_unsafe.toml"};

bool write_image(const fs::path& path, std::string* error)
{
    FixtureImage img;
    return fixture_program_image(&img, MARK_ALWAYS_PROGRAM, 0x300001, 0x300000 + SRAM_SIZE - 1, error) &&
           img.write(path.string(), error);
}

size_t count_lines(const fs::path& p)
{
    const std::string text = read_whole_file(p);
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

std::string last_line(const std::string& text)
{
    const size_t end = text.size() && text.back() == '\n' ? text.size() - 1 : text.size();
    const size_t at = end ? text.rfind('\n', end - 1) : std::string::npos;
    const size_t from = at == std::string::npos ? 0 : at + 1;
    return text.substr(from, end - from);
}

// Waits (up to `ms`) until `done` holds; false when it never did.
template <typename Done>
bool wait_for(Done done, int ms = 60000)
{
    for (int i = 0; i < ms / 10; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// The latest session's frames an evidence file says it was written with (-1: none said).
long session_frames(const fs::path& p)
{
    const std::string text = read_whole_file(p);
    std::smatch m;
    if (!std::regex_search(text, m, std::regex("# session_frames: ([0-9]+)")))
        return -1;
    return std::stol(m[1]);
}

class RunnerDisplay : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = fs::path(::testing::TempDir()) / ("korvrun_display_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        if (m68k_assembler_available())
            image_ok_ = write_image(dir_ / "kv-tr.md", &error_);
    }
    static void TearDownTestSuite() { fs::remove_all(dir_); }

    void SetUp() override
    {
        if (!m68k_assembler_available())
            GTEST_SKIP() << "binutils-m68k-linux-gnu is not installed; no fixture image";
        ASSERT_TRUE(image_ok_) << error_;
    }

    static inline fs::path dir_;
    static inline bool image_ok_ = false;
    static inline std::string error_;
};

} // namespace

// The X server ends while the battery RAM has just changed (inside its quiet time), once in play
// and once with the save-slot menu open (F7: the game held, events waited for): the run ends with
// exit code 0 as on SIGTERM, kv-tr.srm holds the mark and the count, the replay report is closed
// (its last line the E line), each evidence file was written at the end (with at least the frames
// run before the server went), and the last line of the log says that the display went away,
// never Xlib's "X connection ... broken".
TEST_F(RunnerDisplay, ADisplayThatGoesAwayEndsTheGameInOrder)
{
    const struct {
        const char* name;
        bool state_menu;
    } cases[] = {{"in play", false}, {"in the state menu", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        XTestDisplay xtest;
        if (!xtest.skip.empty())
            GTEST_SKIP() << xtest.skip;
        ASSERT_NE(xtest.x, nullptr) << "cannot connect to Xvfb at " << xtest.server.name;
        const std::string display = xtest.server.name;
        const fs::path user = dir_ / (c.state_menu ? "user_menu" : "user_play");
        fs::remove_all(user);
        fs::create_directories(user);
        const fs::path frames = user / "frames.log";
        const fs::path capture = dir_ / (c.state_menu ? "capture_menu" : "capture_play");
        fs::create_directories(capture);
        KorvrunStarted p = korvrun_start(KORVRUN_BIN, {"--max-frames", "1000000", (dir_ / "kv-tr.md").string()},
                                         {{"DISPLAY", display},
                                          {"SDL_VIDEODRIVER", "x11"},
                                          {"GENESIS_USER_DIR", user.string()},
                                          {"GENESIS_FRAME_LOG", frames.string()}},
                                         capture);
        ASSERT_GT(p.pid, 0);
        Window w = 0;
        const bool playing =
            wait_for([&] { return (w = find_window(xtest.x, "Korvantis (English)")) != 0 && count_lines(frames) >= 60; });
        if (!playing) {
            ::kill(p.pid, SIGKILL);
            FAIL() << "no window and 60 frames:\n" << korvrun_finish(p).err;
        }
        if (c.state_menu) {
            XSetInputFocus(xtest.x, w, RevertToPointerRoot, CurrentTime);
            XSync(xtest.x, False);
            XTestKeys{xtest.x}.tap(XK_F7);
            // The menu holds the game: no frame runs while it is open.
            size_t before = 0;
            const bool held = wait_for(
                [&] {
                    before = count_lines(frames);
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    return count_lines(frames) == before;
                },
                10000);
            EXPECT_TRUE(held) << "F7 opened no menu that holds the game";
        }
        const size_t frames_run = count_lines(frames);
        const std::string so_far = read_whole_file(p.err);
        EXPECT_EQ(so_far.find("[SRAM] flushed"), std::string::npos) << "written before the display went:\n" << so_far;

        // The test's own connection goes first: Xlib would end the test with the server.
        XCloseDisplay(xtest.x);
        xtest.x = nullptr;
        ::kill(xtest.server.pid, SIGTERM);
        platform_wait_exit(xtest.server.pid);
        xtest.server.pid = 0;

        const bool ended = wait_for([&] {
            siginfo_t info{};
            return ::waitid(P_PID, p.pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == p.pid;
        });
        if (!ended)
            ::kill(p.pid, SIGKILL);
        const KorvrunRun r = korvrun_finish(p);
        ASSERT_TRUE(ended) << "the run did not end when its display went away:\n" << r.err;
        EXPECT_EQ(r.exit_code, 0) << r.err;
        const fs::path srm = user / "kv-tr.srm";
        const std::string battery = read_whole_file(srm);
        ASSERT_EQ(battery.size(), SRAM_SIZE) << r.err;
        EXPECT_EQ(static_cast<uint8_t>(battery[5]), 0xA5) << "the mark";
        EXPECT_NE(static_cast<uint8_t>(battery[1]), 0) << "the count";
        EXPECT_NE(r.err.find("[SRAM] flushed 16384 bytes to " + srm.string()), std::string::npos) << r.err;
        const std::string report = read_whole_file(user / "logs" / "KVS-feedback.replay");
        EXPECT_EQ(last_line(report).rfind("E ", 0), 0u) << "the report ends with: " << last_line(report);
        for (const char* name : EVIDENCE_FILES)
            EXPECT_GE(session_frames(user / name) + 1, static_cast<long>(frames_run)) << name;
        EXPECT_EQ(last_line(r.err), "[window] the connection to the display " + display +
                                        " was lost (its X server ended or the connection dropped): the game ends as "
                                        "on SIGTERM")
            << r.err;
        EXPECT_EQ(r.err.find("X connection to"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("XIO:"), std::string::npos) << r.err;
    }
}

// The X server is killed at delays stepping through the start (the window and the renderer being
// made, the first frames) and in play. Each run ends within a few seconds, never by a signal
// (no core), with a code the README gives for it: 1 when the display went before the game began
// (its last line says so, or SDL's set-up failed without a display), 0 in play (its last line says
// that the display went away, and the replay report is closed); the folder's lock is free again.
// The battery RAM, once written, holds the game's mark.
TEST_F(RunnerDisplay, ADisplayKilledAtAnyMomentOfTheStartEndsTheRunInOrder)
{
    constexpr int BOUND_MS = 8000; // the run's end, with a second thread's patience, on a loaded machine
    std::vector<int> delays;
    for (int ms = 0; ms <= 300; ms += 10)
        delays.push_back(ms);
    delays.push_back(-1); // in play: 30 frames run
    int begun = 0, before = 0;
    for (const int delay : delays) {
        SCOPED_TRACE(delay < 0 ? std::string("in play") : "killed " + std::to_string(delay) + " ms after the spawn");
        XvfbServer server;
        if (!server.start())
            GTEST_SKIP() << server.why;
        const fs::path user = dir_ / ("user_kill_" + std::to_string(delay + 1));
        fs::remove_all(user);
        fs::create_directories(user);
        const fs::path frames = user / "frames.log";
        const fs::path capture = dir_ / ("capture_kill_" + std::to_string(delay + 1));
        fs::create_directories(capture);
        KorvrunStarted p = korvrun_start(KORVRUN_BIN, {"--max-frames", "1000000", (dir_ / "kv-tr.md").string()},
                                         {{"DISPLAY", server.name},
                                          {"SDL_VIDEODRIVER", "x11"},
                                          {"SDL_RENDER_DRIVER", "opengl"},
                                          {"GENESIS_USER_DIR", user.string()},
                                          {"GENESIS_FRAME_LOG", frames.string()}},
                                         capture);
        ASSERT_GT(p.pid, 0);
        if (delay >= 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        else
            EXPECT_TRUE(wait_for([&] { return count_lines(frames) >= 30; })) << "30 frames";
        ::kill(server.pid, SIGKILL);
        platform_wait_exit(server.pid);
        server.pid = 0;
        const auto killed = std::chrono::steady_clock::now();

        const bool ended = wait_for(
            [&] {
                siginfo_t info{};
                return ::waitid(P_PID, p.pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == p.pid;
            },
            BOUND_MS);
        const long took = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - killed).count());
        if (!ended)
            ::kill(p.pid, SIGKILL);
        const KorvrunRun r = korvrun_finish(p);
        ASSERT_TRUE(ended) << "still running " << BOUND_MS << " ms after its display went away:\n" << r.err;
        ASSERT_GE(r.exit_code, 0) << "ended by a signal, " << took << " ms after its display went away:\n" << r.err;
        const std::string last = last_line(r.err);
        if (r.exit_code == 0) {
            ++begun;
            EXPECT_EQ(last, "[window] the connection to the display " + server.name +
                                " was lost (its X server ended or the connection dropped): the game ends as on SIGTERM")
                << r.err;
            // The first frame may not have run; in play the mark is there.
            const std::string battery = read_whole_file(user / "kv-tr.srm");
            if (delay < 0 || !battery.empty()) {
                ASSERT_EQ(battery.size(), SRAM_SIZE) << r.err;
                EXPECT_EQ(static_cast<uint8_t>(battery[5]), 0xA5) << "the mark";
            }
            EXPECT_EQ(last_line(read_whole_file(user / "logs" / "KVS-feedback.replay")).rfind("E ", 0), 0u);
        } else {
            ++before;
            EXPECT_EQ(r.exit_code, 1) << r.err;
            EXPECT_TRUE(last == "[window] the connection to the display " + server.name +
                                    " was lost before the game began (its X server ended or the connection "
                                    "dropped): the game could not start" ||
                        last.rfind("SDL_Init: ", 0) == 0)
                << r.err;
            EXPECT_GE(delay, 0) << "a loss in play ends with exit code 0";
        }
        EXPECT_EQ(r.err.find("X connection to"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("XIO:"), std::string::npos) << r.err;
        FolderLock lock = folder_lock_take(user.string());
        EXPECT_EQ(lock.state, FolderLockState::held) << "the folder's lock is still held";
        folder_lock_release(lock);
    }
    // Both sides of the game's beginning were reached.
    EXPECT_GT(begun, 0);
    EXPECT_GT(before, 0);
}
