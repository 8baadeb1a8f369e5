// Korvrun on an X server that goes away (a logout with the game open, a dropped remote display):
// the run ends in order at any moment, from the window's making on, in play and in the state
// menu, with what it keeps written.
#include <gtest/gtest.h>

#include <X11/Xproto.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <poll.h>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <strings.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "host/main/runner_display_test_support.h"

namespace fs = std::filesystem;
using namespace runner_display_test;

namespace {

// Each suite's folder holds the image the runs play.
class RunnerDisplay : public RunnerImageSuite {
protected:
    static void SetUpTestSuite() { make_folder("korvrun_display_"); }
};

// A video driver as the SDL library the runner loads holds it (its name in any case): not at all,
// there but not starting here, or starting (also where that SDL cannot be asked).
enum class SdlDriver { lacking, not_starting, starts };
SdlDriver sdl_video_driver(const char* name)
{
    void* sdl = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!sdl)
        return SdlDriver::starts;
    const auto count = reinterpret_cast<int (*)()>(dlsym(sdl, "SDL_GetNumVideoDrivers"));
    const auto driver = reinterpret_cast<const char* (*)(int)>(dlsym(sdl, "SDL_GetVideoDriver"));
    const auto hint = reinterpret_cast<int (*)(const char*, const char*)>(dlsym(sdl, "SDL_SetHint"));
    const auto init = reinterpret_cast<int (*)(const char*)>(dlsym(sdl, "SDL_VideoInit"));
    const auto quit = reinterpret_cast<void (*)()>(dlsym(sdl, "SDL_Quit"));
    SdlDriver held = SdlDriver::starts;
    if (count && driver && hint && init && quit) {
        held = SdlDriver::lacking;
        for (int i = 0; held == SdlDriver::lacking && i < count(); ++i)
            if (driver(i) && strcasecmp(driver(i), name) == 0)
                held = SdlDriver::not_starting;
        if (held == SdlDriver::not_starting) {
            hint("SDL_NO_SIGNAL_HANDLERS", "1"); // the test's own signals stay as they are
            if (init(name) == 0)
                held = SdlDriver::starts;
            quit();
        }
    }
    dlclose(sdl);
    return held;
}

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
        EXPECT_TRUE(has_whole_line(r.err, "[window] the connection to the display " + display +
                                              " was lost (its X server ended or the connection dropped): the game "
                                              "ends as on SIGTERM"))
            << r.err;
        EXPECT_EQ(r.err.find("X connection to"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("XIO:"), std::string::npos) << r.err;
    }
}

// The X server is killed at delays stepping through the start, timed from the spawn (SDL's start,
// the connection) and from the runner's own lines (the window made: the renderer being made; the
// renderer made: the first frames), and in play; one start without SDL_VIDEODRIVER, as a player's.
// The runner reaches only its own server: the killed one's number is kept from any later one.
// Each run ends within a few seconds, never by a signal (no core), with a code the README gives
// for it: 1 when the display went before the game began (its last line says so, or, before the
// connection, no display could be opened), 0 in play (its last line says that the display went
// away, and the replay report is closed); the folder's lock is free again.
// The battery RAM, once written, holds the game's mark.
TEST_F(RunnerDisplay, ADisplayKilledAtAnyMomentOfTheStartEndsTheRunInOrder)
{
    // The run's end, with a second thread's patience, on a loaded machine: above the runner's own
    // bound (a stuck end ends itself by SIGALRM, which the checks see), so that a slow one is no failure.
    constexpr int BOUND_MS = 30000;
    enum class From { spawn, window, renderer, play };
    struct Kill {
        From from;
        int ms;
        bool driver_asked = true; // SDL_VIDEODRIVER=x11, else unset
    };
    std::vector<Kill> kills;
    for (int ms = 0; ms <= 150; ms += 15)
        kills.push_back({From::spawn, ms});
    kills.push_back({From::spawn, 0, false});
    kills.push_back({From::spawn, 60, false});
    for (int ms = 0; ms <= 300; ms += 15)
        kills.push_back({From::window, ms});
    for (int ms : {0, 10, 30})
        kills.push_back({From::renderer, ms});
    kills.push_back({From::play, 0});
    no_core_dumps();
    int begun = 0, before = 0, step = 0;
    for (const Kill& k : kills) {
        const char* from = k.from == From::spawn      ? " ms after the spawn"
                           : k.from == From::window   ? " ms after the window was made"
                           : k.from == From::renderer ? " ms after the renderer was made"
                                                      : "";
        SCOPED_TRACE(k.from == From::play ? std::string("in play")
                                          : "killed " + std::to_string(k.ms) + from +
                                                (k.driver_asked ? "" : ", SDL_VIDEODRIVER unset"));
        XvfbServer server;
        if (!server.start_own())
            GTEST_SKIP() << server.why;
        const fs::path user = dir_ / ("user_kill_" + std::to_string(++step));
        fs::remove_all(user);
        fs::create_directories(user);
        const fs::path frames = user / "frames.log";
        const fs::path capture = dir_ / ("capture_kill_" + std::to_string(step));
        fs::create_directories(capture);
        KorvrunStarted p = korvrun_start(KORVRUN_BIN, {"--max-frames", "1000000", (dir_ / "kv-tr.md").string()},
                                         {{"DISPLAY", server.name},
                                          {"SDL_VIDEODRIVER", k.driver_asked ? "x11" : KORVRUN_UNSET},
                                          {"WAYLAND_DISPLAY", KORVRUN_UNSET},
                                          {"SDL_RENDER_DRIVER", "opengl"},
                                          {"GENESIS_USER_DIR", user.string()},
                                          {"GENESIS_FRAME_LOG", frames.string()}},
                                         capture);
        ASSERT_GT(p.pid, 0);
        bool reached = true;
        if (k.from == From::window)
            reached = wait_line(p, "[VIDEO] window ");
        else if (k.from == From::renderer)
            reached = wait_line(p, "[VIDEO] renderer ");
        else if (k.from == From::play)
            reached = wait_for([&] { return count_lines(frames) >= 30; });
        if (!reached) {
            ::kill(p.pid, SIGKILL);
            FAIL() << "the run never got there:\n" << korvrun_finish(p).err;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(k.ms));
        server.kill_keeping_number(SIGKILL);
        const auto killed = std::chrono::steady_clock::now();

        const Ended e = wait_end(p.pid, BOUND_MS);
        const long took = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - killed).count());
        const KorvrunRun r = korvrun_finish(p);
        ASSERT_TRUE(e.ended) << "still running " << BOUND_MS << " ms after its display went away:\n" << r.err;
        ASSERT_EQ(e.signal, 0) << "ended by signal " << e.signal << ", " << took
                               << " ms after its display went away:\n" << r.err;
        const std::string last = last_line(r.err);
        if (e.code == 0) {
            ++begun;
            EXPECT_TRUE(has_whole_line(r.err, "[window] the connection to the display " + server.name +
                                                  " was lost (its X server ended or the connection dropped): the "
                                                  "game ends as on SIGTERM"))
                << r.err;
            // The first frame may not have run; in play the mark is there.
            const std::string battery = read_whole_file(user / "kv-tr.srm");
            if (k.from == From::play || !battery.empty()) {
                ASSERT_EQ(battery.size(), SRAM_SIZE) << r.err;
                EXPECT_EQ(static_cast<uint8_t>(battery[5]), 0xA5) << "the mark";
            }
            EXPECT_EQ(last_line(read_whole_file(user / "logs" / "KVS-feedback.replay")).rfind("E ", 0), 0u);
        } else {
            ++before;
            EXPECT_EQ(e.code, 1) << r.err;
            const bool lost_before = has_whole_line(r.err, "[window] the connection to the display " + server.name +
                                                               " was lost before the game began (its X server ended "
                                                               "or the connection dropped): the game could not start");
            // Before the connection: no display that shows a window (SDL could not start on the
            // x11 asked for, or, no driver asked, offered only one that shows nothing).
            const bool never_connected =
                k.from == From::spawn &&
                last.rfind("No display: the X display " + server.name + " (DISPLAY) could not be opened" +
                               (k.driver_asked ? ": no server answers there" : ", and WAYLAND_DISPLAY is not set"),
                           0) == 0;
            EXPECT_TRUE(lost_before || never_connected) << r.err;
            EXPECT_NE(k.from, From::play) << "a loss in play ends with exit code 0";
        }
        EXPECT_EQ(r.err.find("X connection to"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("XIO:"), std::string::npos) << r.err;
        EXPECT_TRUE(folder_free(user)) << "the folder's lock is still held";
    }
    // Both sides of the game's beginning were reached.
    EXPECT_GT(begun, 0);
    EXPECT_GT(before, 0);
}

// No display that shows a window, no game: SDL_VIDEODRIVER unset (as on every desktop) with
// DISPLAY naming an X server that is not there, or WAYLAND_DISPLAY a socket that is not there
// (DISPLAY unset), or both, where SDL would fall back to a driver that shows nothing; and
// SDL_VIDEODRIVER naming x11, wayland or both (a player's profile) with that DISPLAY and no
// Wayland socket, where SDL starts on none. The run ends within seconds with exit code 1 and a
// line that names the display tried (and the variable's value where it names the drivers), before
// a window is made, the folder as it was (the battery RAM untouched) and its lock free. Where the
// display the variable leaves out answers, the line says to change the variable, not to find a
// desktop. SDL_VIDEODRIVER naming only drivers SDL does not have (a typo; kmsdrm where this SDL
// has none) or one it has that cannot start here (kmsdrm without a console of its own): with the
// X display answering, SDL's line goes on to say which and how to change the variable; with none
// answering, it is SDL's line alone, as before.
TEST_F(RunnerDisplay, WithoutADisplayThatAnswersTheGameDoesNotStart)
{
    XvfbServer gone;
    if (!gone.start_own())
        GTEST_SKIP() << gone.why;
    gone.kill_keeping_number(SIGKILL); // its number reaches nobody now
    XvfbServer answers;
    if (!answers.start_own())
        GTEST_SKIP() << answers.why;
    const fs::path runtime = dir_ / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    const std::string wayland = "korvrun-none-" + std::to_string(getpid());
    const std::string tail = ": no server answers there or it refused the connection, so no window can be shown ";
    const std::string way_on = "). Start Korvrun on a desktop, or set SDL_VIDEODRIVER to the video driver to use.";
    const std::string unseen = tail + "(SDL offered only its ";
    const std::string unseen_end = " driver, which shows nothing" + way_on;
    const std::string x11_gone = "No display: the X display " + gone.name + " (DISPLAY) could not be opened";
    const std::string to_x11 = "; the X display " + answers.name + " (DISPLAY) answers: unset SDL_VIDEODRIVER, or "
                               "change it to x11.";
    struct Case {
        std::string name, driver, display, wayland_display, said, ends;
    };
    std::vector<Case> cases = {
        {"DISPLAY names no server", KORVRUN_UNSET, gone.name, KORVRUN_UNSET,
         x11_gone + ", and WAYLAND_DISPLAY is not set" + unseen, unseen_end},
        {"WAYLAND_DISPLAY names no socket", KORVRUN_UNSET, KORVRUN_UNSET, wayland,
         "No display: the Wayland display " + wayland + " (WAYLAND_DISPLAY) could not be opened, and DISPLAY is not set" +
             unseen,
         unseen_end},
        {"both name nothing", KORVRUN_UNSET, gone.name, wayland,
         "No display: the X display " + gone.name + " (DISPLAY) and the Wayland display " + wayland +
             " (WAYLAND_DISPLAY) could not be opened" + unseen,
         unseen_end},
        {"SDL_VIDEODRIVER=x11", "x11", gone.name, KORVRUN_UNSET,
         x11_gone + tail + "(SDL_VIDEODRIVER is \"x11\"; SDL said: ", way_on},
        {"SDL_VIDEODRIVER=wayland,x11", "wayland,x11", gone.name, KORVRUN_UNSET,
         x11_gone + ", and WAYLAND_DISPLAY is not set" + tail + "(SDL_VIDEODRIVER is \"wayland,x11\"; SDL said: ",
         way_on},
        {"SDL_VIDEODRIVER=wayland,x11, WAYLAND_DISPLAY names no socket", "wayland,x11", gone.name, wayland,
         "No display: the X display " + gone.name + " (DISPLAY) and the Wayland display " + wayland +
             " (WAYLAND_DISPLAY) could not be opened" + tail + "(SDL_VIDEODRIVER is \"wayland,x11\"; SDL said: ",
         way_on},
        {"SDL_VIDEODRIVER=wayland", "wayland", gone.name, KORVRUN_UNSET,
         "No display: WAYLAND_DISPLAY is not set, so no window can be shown (SDL_VIDEODRIVER is \"wayland\", which "
         "does not try the X display " +
             gone.name + " (DISPLAY); SDL said: ",
         way_on},
        {"SDL_VIDEODRIVER=wayland, the X display answers", "wayland", answers.name, KORVRUN_UNSET,
         "No display: WAYLAND_DISPLAY is not set, so no window can be shown (SDL_VIDEODRIVER is \"wayland\", which "
         "does not try the X display " +
             answers.name + " (DISPLAY); SDL said: ",
         "). The X display " + answers.name + " (DISPLAY) answers: unset SDL_VIDEODRIVER, or add x11 to it."},
        {"SDL_VIDEODRIVER=foo, the X display answers", "foo", answers.name, KORVRUN_UNSET,
         "SDL_Init: foo not available. SDL_VIDEODRIVER is \"foo\", a video driver this build does not have",
         to_x11},
        {"SDL_VIDEODRIVER=Foo,bar, the X display answers", "Foo,bar", answers.name, KORVRUN_UNSET,
         "SDL_Init: Foo,bar not available. SDL_VIDEODRIVER is \"Foo,bar\", video drivers this build does not have",
         to_x11},
        {"SDL_VIDEODRIVER=foo, no display answers", "foo", gone.name, wayland, "SDL_Init: foo not available",
         "SDL_Init: foo not available"},
    };
    // kmsdrm as this SDL holds it; where it starts (a free console) no row: the game would play there.
    if (const SdlDriver kmsdrm = sdl_video_driver("kmsdrm"); kmsdrm == SdlDriver::lacking)
        cases.push_back({"SDL_VIDEODRIVER=kmsdrm, which this SDL lacks, the X display answers", "kmsdrm",
                         answers.name, KORVRUN_UNSET,
                         "SDL_Init: kmsdrm not available. SDL_VIDEODRIVER is \"kmsdrm\", a video driver this build "
                         "does not have",
                         to_x11});
    else if (kmsdrm == SdlDriver::not_starting)
        cases.push_back({"SDL_VIDEODRIVER=kmsdrm, which cannot start here, the X display answers", "kmsdrm",
                         answers.name, KORVRUN_UNSET, "SDL_Init: ",
                         ". SDL_VIDEODRIVER is \"kmsdrm\", a video driver that could not start here" + to_x11});
    const std::string battery(SRAM_SIZE, '\x5A');
    // Each file under the folder with its size and time of writing, the lock's own file aside.
    const auto listing = [](const fs::path& folder) {
        std::string list;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (entry.path().filename() == "korvrun.lock")
                continue;
            list += entry.path().string();
            if (entry.is_regular_file())
                list += " " + std::to_string(entry.file_size()) + " " +
                        std::to_string(entry.last_write_time().time_since_epoch().count());
            list += "\n";
        }
        return list;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path user = dir_ / "user_no_display";
        fs::remove_all(user);
        fs::create_directories(user);
        const fs::path srm = user / "kv-tr.srm";
        {
            std::ofstream(srm, std::ios::binary) << battery;
        }
        const std::string before = listing(user);
        KorvrunStarted p = korvrun_start(KORVRUN_BIN, {"--max-frames", "600", (dir_ / "kv-tr.md").string()},
                                         {{"DISPLAY", c.display},
                                          {"WAYLAND_DISPLAY", c.wayland_display},
                                          {"XDG_RUNTIME_DIR", runtime.string()},
                                          {"SDL_VIDEODRIVER", c.driver},
                                          {"GENESIS_USER_DIR", user.string()}},
                                         dir_);
        ASSERT_GT(p.pid, 0);
        const Ended e = wait_end(p.pid, 20000);
        const KorvrunRun r = korvrun_finish(p);
        ASSERT_TRUE(e.ended) << "it plays unseen:\n" << r.err;
        EXPECT_EQ(e.code, 1) << r.err;
        const std::string last = last_line(r.err);
        EXPECT_EQ(last.rfind(c.said, 0), 0u) << r.err;
        EXPECT_TRUE(last.ends_with(c.ends)) << last;
        EXPECT_EQ(r.err.find("[VIDEO] window"), std::string::npos) << r.err;
        EXPECT_EQ(read_whole_file(srm), battery);
        EXPECT_EQ(listing(user), before);
        EXPECT_TRUE(folder_free(user)) << "the folder's lock is still held";
    }
}

namespace {

// An X connection of the test's own that takes the place of a window manager which never maps
// a window: the maps the runner asks for come here and are never carried out.
struct WindowManagerThatNeverMaps {
    Display* x = nullptr;
    explicit WindowManagerThatNeverMaps(const std::string& name) : x(XOpenDisplay(name.c_str()))
    {
        if (x) {
            XSelectInput(x, DefaultRootWindow(x), SubstructureRedirectMask);
            XSync(x, False);
        }
    }
    WindowManagerThatNeverMaps(const WindowManagerThatNeverMaps&) = delete;
    WindowManagerThatNeverMaps& operator=(const WindowManagerThatNeverMaps&) = delete;
    ~WindowManagerThatNeverMaps()
    {
        if (x)
            XCloseDisplay(x);
    }
    // Until a window asks to be mapped (up to `ms`).
    bool map_asked(int ms)
    {
        return wait_for(
            [&] {
                while (XPending(x)) {
                    XEvent ev;
                    XNextEvent(x, &ev);
                    if (ev.type == MapRequest)
                        return true;
                }
                return false;
            },
            ms);
    }
};

// F7 pressed on the run's window, until the state menu shows (up to 10 s). The test's own
// connection is closed again: a stopped server would hold it.
bool open_the_state_menu(const std::string& display)
{
    const XErrorsTolerated tolerated;
    Display* x = XOpenDisplay(display.c_str());
    if (!x)
        return false;
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    Window w = 0;
    bool shown = XTestQueryExtension(x, &event_base, &error_base, &major, &minor) &&
                 wait_for([&] { return (w = find_window(x, "Korvantis (English)")) != 0; }, 10000);
    if (shown) {
        XSetInputFocus(x, w, RevertToPointerRoot, CurrentTime);
        XSync(x, False);
        XTestKeys{x}.tap(XK_F7);
        shown = wait_for([&] { return shows_more_than_black(x, w); }, 10000);
    }
    XCloseDisplay(x);
    return shown;
}

// A go-between on a display number of its own for the runner's X connections to the test's
// server. Once armed it stops at the first GetInputFocus a connection sends, Xlib's sync (a present
// waits for its reply): from then on it passes nothing either way, as a stopped server would, and
// the call that asked waits for good.
class DisplaySilentAtTheNextSync {
public:
    std::string name; // ":N"; "" when it could not be set up

    explicit DisplaySilentAtTheNextSync(const std::string& server)
    {
        const std::string server_path = "/tmp/.X11-unix/X" + server.substr(1);
        if (server_path.size() >= sizeof(sockaddr_un::sun_path) || ::pipe2(wake_, O_CLOEXEC) != 0)
            return;
        server_ = server_path;
        const int base = 9200 + static_cast<int>(getpid() % 1000) * 3;
        for (int n = base; n < base + 60 && listen_ < 0; ++n)
            take_number(n);
        if (listen_ >= 0)
            thread_ = std::thread([this] { relay(); });
    }
    DisplaySilentAtTheNextSync(const DisplaySilentAtTheNextSync&) = delete;
    DisplaySilentAtTheNextSync& operator=(const DisplaySilentAtTheNextSync&) = delete;
    ~DisplaySilentAtTheNextSync()
    {
        if (thread_.joinable()) {
            const char c = 0;
            (void)!::write(wake_[1], &c, 1);
            thread_.join();
        }
        for (const Pair& pair : pairs_) {
            ::close(pair.client);
            ::close(pair.server);
        }
        for (int fd : {listen_, wake_[0], wake_[1]})
            if (fd >= 0)
                ::close(fd);
        if (!socket_.empty()) {
            std::remove(socket_.c_str());
            std::remove(lock_.c_str());
        }
    }

    void arm() { armed_ = true; }
    bool silent() const { return silent_; }

private:
    struct Pair {
        int client = -1, server = -1;
        bool set_up = false; // the connection's set-up passed: requests follow
        bool big_endian = false;
        std::string pending; // the start of a request not yet passed
        uint64_t rest = 0;   // bytes of the current request still to pass
    };
    std::string server_, socket_, lock_;
    int listen_ = -1;
    int wake_[2] = {-1, -1};
    std::vector<Pair> pairs_;
    std::atomic<bool> armed_{false}, silent_{false};
    std::thread thread_;

    // The number's lock file keeps a server from taking it; its socket is this one's.
    void take_number(int n)
    {
        const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(n);
        const int fd = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
        if (fd < 0)
            return;
        char text[16];
        std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(getpid()));
        const bool written = ::write(fd, text, std::strlen(text)) == static_cast<ssize_t>(std::strlen(text));
        ::close(fd);
        const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un at{};
        at.sun_family = AF_UNIX;
        std::snprintf(at.sun_path, sizeof at.sun_path, "%s", path.c_str());
        if (written && s >= 0 && ::bind(s, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0 &&
            ::listen(s, 8) == 0) {
            listen_ = s;
            socket_ = path;
            lock_ = lock;
            name = ":" + std::to_string(n);
            return;
        }
        if (s >= 0)
            ::close(s);
        std::remove(lock.c_str());
    }

    static bool write_all(int fd, const char* data, size_t size)
    {
        while (size > 0) {
            const ssize_t n = ::write(fd, data, size);
            if (n <= 0)
                return false;
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }

    // The length of the request (or, first, the connection's set-up) that `head` begins; 0 while
    // too little of it is there.
    static uint64_t request_size(const Pair& pair, std::string_view head)
    {
        const auto u16 = [&](size_t at) {
            const auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(head[at + i])); };
            return pair.big_endian ? b(0) << 8 | b(1) : b(1) << 8 | b(0);
        };
        const auto pad4 = [](uint64_t n) { return (n + 3) & ~uint64_t{3}; };
        if (!pair.set_up)
            return head.size() < 12 ? 0 : 12 + pad4(u16(6)) + pad4(u16(8));
        if (head.size() < 4)
            return 0;
        if (u16(2) != 0)
            return uint64_t{u16(2)} * 4;
        // BIG-REQUESTS: the length in the next four bytes.
        if (head.size() < 8)
            return 0;
        const uint64_t high = u16(pair.big_endian ? 4 : 6), low = u16(pair.big_endian ? 6 : 4);
        return (high << 16 | low) * 4;
    }

    // Passes the client's bytes on, request by request; false once silent or the server is gone.
    bool pass_requests(Pair& pair, const char* data, size_t size)
    {
        pair.pending.append(data, size);
        std::string out;
        size_t at = 0;
        while (at < pair.pending.size()) {
            if (pair.rest == 0) {
                const std::string_view head(pair.pending.data() + at, pair.pending.size() - at);
                if (!pair.set_up)
                    pair.big_endian = head[0] == 'B';
                const uint64_t whole = request_size(pair, head);
                if (whole == 0)
                    break;
                if (pair.set_up && armed_ && static_cast<uint8_t>(head[0]) == X_GetInputFocus) {
                    write_all(pair.server, out.data(), out.size());
                    silent_ = true;
                    return false;
                }
                pair.set_up = true;
                pair.rest = whole;
            }
            const size_t n = static_cast<size_t>(std::min<uint64_t>(pair.rest, pair.pending.size() - at));
            out.append(pair.pending, at, n);
            at += n;
            pair.rest -= n;
        }
        pair.pending.erase(0, at);
        return write_all(pair.server, out.data(), out.size());
    }

    void relay()
    {
        char buffer[65536];
        for (;;) {
            std::vector<pollfd> fds{{wake_[0], POLLIN, 0}};
            if (!silent_) {
                fds.push_back({listen_, POLLIN, 0});
                for (const Pair& pair : pairs_) {
                    fds.push_back({pair.client, POLLIN, 0});
                    fds.push_back({pair.server, POLLIN, 0});
                }
            }
            if (::poll(fds.data(), fds.size(), -1) < 0)
                continue;
            if (fds[0].revents)
                return;
            if (fds[1].revents & POLLIN) {
                const int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
                const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_un at{};
                at.sun_family = AF_UNIX;
                std::snprintf(at.sun_path, sizeof at.sun_path, "%s", server_.c_str());
                if (client >= 0 && s >= 0 && ::connect(s, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0) {
                    Pair pair;
                    pair.client = client;
                    pair.server = s;
                    pairs_.push_back(std::move(pair));
                    continue;
                }
                for (int fd : {client, s})
                    if (fd >= 0)
                        ::close(fd);
                continue;
            }
            for (size_t i = 0; i < pairs_.size() && !silent_; ++i) {
                Pair& pair = pairs_[i];
                bool open = true;
                if (fds[2 + 2 * i].revents) {
                    const ssize_t n = ::read(pair.client, buffer, sizeof buffer);
                    open = n > 0 && (pass_requests(pair, buffer, static_cast<size_t>(n)) || silent_);
                }
                if (open && !silent_ && fds[3 + 2 * i].revents) {
                    const ssize_t n = ::read(pair.server, buffer, sizeof buffer);
                    open = n > 0 && write_all(pair.client, buffer, static_cast<size_t>(n));
                }
                if (!open && !silent_) {
                    ::close(pair.client);
                    ::close(pair.server);
                    pairs_.erase(pairs_.begin() + static_cast<long>(i));
                    break; // the descriptors polled no longer line up
                }
            }
        }
    }
};

} // namespace

// SIGTERM ends the run within a bound whatever the display does. Before the game began nothing is
// kept: the process ends at once by SIGTERM, wherever the start waits (its X server stopped before
// the spawn: connecting; a window manager that never maps the window: the window being made; the
// server stopped then too). In play or in the state menu (F7), with the server stopped after a
// battery change (the main thread then waits on it), the end is made without the main thread
// within a few seconds: exit code 0, kv-tr.srm holds the change, the replay report is closed and
// a line says so, naming what the main thread waited on. The same where the display stops
// answering at the menu's present itself (its sync held), and the line names the present. The
// folder's lock is free each time.
TEST_F(RunnerDisplay, SigtermEndsTheRunWhateverTheDisplayDoes)
{
    constexpr int AT_ONCE_MS = 8000; // "at once", on a loaded machine
    // The patience and the end's writes, which no bound cuts, with other runs beside it on a
    // loaded machine.
    constexpr int END_MS = 25000;
    enum class When {
        stopped_before_spawn,
        window_never_mapped,
        stopped_while_the_window_is_made,
        stopped_in_play,
        stopped_in_the_state_menu,
        silent_at_the_state_menus_present
    };
    const struct {
        const char* name;
        When when;
        int sig = SIGTERM;
        const char* named = "SIGTERM"; // in the last line
    } cases[] = {
        {"the server stopped before the spawn", When::stopped_before_spawn},
        {"the window never mapped", When::window_never_mapped},
        {"the server stopped while the window is made", When::stopped_while_the_window_is_made},
        {"the server stopped in play after a battery change", When::stopped_in_play},
        {"the server stopped in play after a battery change, Ctrl+C", When::stopped_in_play, SIGINT, "SIGINT"},
        {"the server stopped with the state menu open after a battery change", When::stopped_in_the_state_menu},
        {"the display silent from the state menu's present on, after a battery change",
         When::silent_at_the_state_menus_present},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool at_present = c.when == When::silent_at_the_state_menus_present;
        const bool in_menu = c.when == When::stopped_in_the_state_menu || at_present;
        const bool in_game = c.when == When::stopped_in_play || in_menu;
        XvfbServer server;
        if (!server.start_own())
            GTEST_SKIP() << server.why;
        // The runner reaches the server through it; the test's own connections go straight there.
        std::unique_ptr<DisplaySilentAtTheNextSync> silent;
        if (at_present) {
            silent = std::make_unique<DisplaySilentAtTheNextSync>(server.name);
            ASSERT_FALSE(silent->name.empty()) << "no display number for the go-between";
        }
        const fs::path user = dir_ / "user_sigterm";
        fs::remove_all(user);
        fs::create_directories(user);
        const fs::path frames = user / "frames.log";
        std::unique_ptr<WindowManagerThatNeverMaps> wm;
        if (c.when == When::window_never_mapped || c.when == When::stopped_while_the_window_is_made) {
            wm = std::make_unique<WindowManagerThatNeverMaps>(server.name);
            ASSERT_NE(wm->x, nullptr);
        }
        if (c.when == When::stopped_before_spawn) {
            ASSERT_TRUE(stop_process(server.pid));
        }
        KorvrunStarted p = korvrun_start(KORVRUN_BIN, {"--max-frames", "1000000", (dir_ / "kv-tr.md").string()},
                                         {{"DISPLAY", silent ? silent->name : server.name},
                                          {"SDL_VIDEODRIVER", KORVRUN_UNSET},
                                          {"WAYLAND_DISPLAY", KORVRUN_UNSET},
                                          {"GENESIS_USER_DIR", user.string()},
                                          {"GENESIS_FRAME_LOG", frames.string()}},
                                         dir_);
        ASSERT_GT(p.pid, 0);
        bool reached = true;
        if (c.when == When::stopped_before_spawn)
            reached = wait_for([&] { return holds_socket(p.pid) || peek_end(p.pid).ended; }, 60000) &&
                      !peek_end(p.pid).ended;
        else if (wm)
            reached = wm->map_asked(60000);
        else
            reached = wait_for([&] { return count_lines(frames) >= 60; }, 60000);
        if (in_menu)
            reached = reached && open_the_state_menu(server.name);
        if (at_present) {
            // The menu presents a frame each turn of its loop and its present alone syncs.
            silent->arm();
            reached = reached && wait_for([&] { return silent->silent(); }, 10000);
        } else if (c.when == When::stopped_while_the_window_is_made || in_game) {
            reached = reached && stop_process(server.pid);
        }
        // The menu's next present then waits on the stopped server: the signal comes while it does.
        if (in_menu)
            reached = reached && wait_for([&] { return main_thread_waits_for_an_answer(p.pid); }, 10000);
        if (!reached) {
            ::kill(p.pid, SIGKILL);
            server.resume();
            FAIL() << "the run never got there:\n" << korvrun_finish(p).err;
        }
        const std::string so_far = read_whole_file(p.err);
        ::kill(p.pid, c.sig);
        const auto sent = std::chrono::steady_clock::now();
        const int bound_ms = in_game ? END_MS : AT_ONCE_MS;
        // In the game the main thread waits on the server, each wait marked: one said to be at
        // work of its own waits unmarked and is never ended, so the check stops there.
        Ended e;
        wait_for(
            [&] {
                return (e = peek_end(p.pid)).ended ||
                       (in_game && read_whole_file(p.err).find("it is at work of its own") != std::string::npos);
            },
            bound_ms);
        if (!e.ended)
            ::kill(p.pid, SIGKILL);
        const long took = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent).count());
        const KorvrunRun r = korvrun_finish(p);
        server.resume();
        ASSERT_TRUE(e.ended) << "still running " << took << " ms after SIGTERM:\n" << r.err;
        if (!in_game) {
            EXPECT_EQ(e.signal, SIGTERM) << "exit code " << e.code << ", " << took << " ms after SIGTERM:\n" << r.err;
            EXPECT_EQ(r.err.find("[VIDEO] window"), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(e.signal, 0) << r.err;
            EXPECT_EQ(e.code, 0) << r.err;
            EXPECT_EQ(so_far.find("[SRAM] flushed"), std::string::npos) << "written before SIGTERM:\n" << so_far;
            const std::string battery = read_whole_file(user / "kv-tr.srm");
            ASSERT_EQ(battery.size(), SRAM_SIZE) << r.err;
            EXPECT_EQ(static_cast<uint8_t>(battery[5]), 0xA5) << "the mark";
            EXPECT_NE(static_cast<uint8_t>(battery[1]), 0) << "the count";
            EXPECT_EQ(last_line(read_whole_file(user / "logs" / "KVS-feedback.replay")).rfind("E ", 0), 0u);
            // What it waited on: in play a frame's present, the window's events, or (the quit
            // already read) the window's hiding; in the menu its present or its events; at the
            // sync held, the menu's present.
            const std::string waited_on = at_present ? "presenting the menu"
                                          : in_menu  ? "presenting the menu|waiting for the window's events|reading "
                                                       "the window's events"
                                                     : "presenting a frame|reading the window's events|hiding the window";
            EXPECT_FALSE(line_matching(r.err, std::regex(std::string("\\[session\\] the game did not reach its "
                                                                        "end within [0-9]+ s of ") + // said late on a loaded machine
                                                            c.named +
                                                            " \\(it waits on a display that does not answer, (" +
                                                            waited_on +
                                                            ")\\): it writes what it keeps and ends without "
                                                            "the display"))
                             .empty())
                << r.err;
        }
        EXPECT_TRUE(folder_free(user)) << "the folder's lock is still held";
    }
}

// A SIGSEGV sent to a playing runner whose display is alive is no loss of the display: the run
// ends by SIGSEGV, as it would without the display's watch.
TEST_F(RunnerDisplay, ASigsegvSentInPlayEndsTheRunBySigsegv)
{
    XvfbServer server;
    if (!server.start_own())
        GTEST_SKIP() << server.why;
    no_core_dumps();
    const fs::path user = dir_ / "user_segv";
    fs::remove_all(user);
    fs::create_directories(user);
    const fs::path frames = user / "frames.log";
    KorvrunStarted p = korvrun_start(KORVRUN_BIN, {"--max-frames", "1000000", (dir_ / "kv-tr.md").string()},
                                     {{"DISPLAY", server.name},
                                      {"SDL_VIDEODRIVER", "x11"},
                                      {"GENESIS_USER_DIR", user.string()},
                                      {"GENESIS_FRAME_LOG", frames.string()}},
                                     dir_);
    ASSERT_GT(p.pid, 0);
    if (!wait_for([&] { return count_lines(frames) >= 30; })) {
        ::kill(p.pid, SIGKILL);
        FAIL() << "no 30 frames:\n" << korvrun_finish(p).err;
    }
    ::kill(p.pid, SIGSEGV);
    const Ended e = wait_end(p.pid, 8000);
    const KorvrunRun r = korvrun_finish(p);
    ASSERT_TRUE(e.ended) << "it plays on after SIGSEGV:\n" << r.err;
    EXPECT_EQ(e.signal, SIGSEGV) << "exit code " << e.code << "\n" << r.err;
}
