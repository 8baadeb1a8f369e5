// How a run ends under what the player's system does to it: an end signal while the game writes
// to a slow disk, the display failing once the end is being written, SDL_VIDEODRIVER given as a
// list, standard error or the display's socket closed under it, the ROM dialog open when the end
// comes; the folders the end writes into, each listed once after its writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/main/runner_display_test_support.h"
#include "platform/file_replace.h"

namespace fs = std::filesystem;
using namespace runner_display_test;

namespace {

// The end's patience and bound, shorter for these runs: each slow fsync below outlasts both.
constexpr int PATIENCE_MS = 500, BOUND_MS = 1500;

// The mark written once, then nothing: the battery RAM is quiet for 30 ticks in play, so its
// write goes out while the game runs.
constexpr const char* MARK_ONCE_PROGRAM = R"(
    .text
start:
    move.b  #0xA5, 0x300005
loop:
    bra.s   loop
)";

class RunnerEnd : public RunnerImageSuite {
protected:
    static void SetUpTestSuite()
    {
        make_folder("korvrun_end_");
        FixtureImage img;
        if (image_ok_)
            image_ok_ = fixture_program_image(&img, MARK_ONCE_PROGRAM, 0x300001, 0x300000 + SRAM_SIZE - 1, &error_) &&
                        img.write((dir_ / "kv-quiet.md").string(), &error_);
    }

    // A user folder of the case's own.
    static fs::path fresh(const std::string& name)
    {
        const fs::path user = dir_ / name;
        fs::remove_all(user);
        fs::create_directories(user);
        return user;
    }

    // Korvrun on `server` (x11), its frames logged to frames.log in `user`, each fsync of a file
    // whose path holds `slow` taking `slow_ms` longer.
    static KorvrunStarted start_on_slow_disk(const XvfbServer& server, const fs::path& user,
                                             const std::vector<std::string>& args, const std::string& slow,
                                             int slow_ms, bool in_kernel = false)
    {
        return korvrun_start(KORVRUN_BIN, args,
                             {{"DISPLAY", server.name},
                              {"SDL_VIDEODRIVER", "x11"},
                              {"GENESIS_USER_DIR", user.string()},
                              {"GENESIS_FRAME_LOG", (user / "frames.log").string()},
                              {"LD_PRELOAD", KORVRUN_TEST_SLOW_FSYNC},
                              {"KORV_TEST_SLOW_FSYNC_MATCH", slow},
                              {"KORV_TEST_SLOW_FSYNC_MS", std::to_string(slow_ms)},
                              {"KORV_TEST_SLOW_FSYNC_IN_KERNEL", in_kernel ? "1" : KORVRUN_UNSET},
                              {"KORV_TEST_END_PATIENCE_MS", std::to_string(PATIENCE_MS)},
                              {"KORV_TEST_END_BOUND_MS", std::to_string(BOUND_MS)}},
                             user);
    }

    // Korvrun on `server` (x11) with the calls in `stall` stalled once `armed` exists (forever,
    // or `stall_ms` longer).
    static KorvrunStarted start_stalled(const XvfbServer& server, const fs::path& user, const std::string& stall,
                                        const fs::path& armed, int stall_ms)
    {
        return korvrun_start(KORVRUN_BIN, {"--max-frames", "1000000", (dir_ / "kv-tr.md").string()},
                             {{"DISPLAY", server.name},
                              {"SDL_VIDEODRIVER", "x11"},
                              {"GENESIS_USER_DIR", user.string()},
                              {"GENESIS_FRAME_LOG", (user / "frames.log").string()},
                              {"LD_PRELOAD", KORVRUN_TEST_STALL},
                              {"KORV_TEST_STALL", stall},
                              {"KORV_TEST_STALL_ARMED", armed.string()},
                              {"KORV_TEST_STALL_MS", stall_ms > 0 ? std::to_string(stall_ms) : KORVRUN_UNSET},
                              {"KORV_TEST_END_PATIENCE_MS", std::to_string(PATIENCE_MS)},
                              {"KORV_TEST_END_BOUND_MS", std::to_string(BOUND_MS)}},
                             user);
    }
};

// What a run left of a replacement that did not finish.
bool temporaries_left(const fs::path& user)
{
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(user, ec))
        if (e.path().filename().string().find(".tmp-") != std::string::npos)
            return true;
    return false;
}

// Where the end's line `before` <a time> `after` stands in `text` (npos when nowhere), and how often:
// the time is the one when it was said, later than the patience on a loaded machine.
std::regex timed_line(const std::string& before, const std::string& after)
{
    const auto escaped = [](const std::string& text) {
        return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
    };
    return std::regex(escaped(before) + "[0-9]+(\\.[0-9])? m?s" + escaped(after));
}
size_t find_timed(const std::string& text, const std::string& before, const std::string& after)
{
    std::smatch m;
    return std::regex_search(text, m, timed_line(before, after)) ? static_cast<size_t>(m.position(0)) : std::string::npos;
}
size_t count_of(const std::string& text, const std::string& line)
{
    size_t n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++n;
    return n;
}
size_t count_timed(const std::string& text, const std::string& before, const std::string& after)
{
    const std::regex line = timed_line(before, after);
    return static_cast<size_t>(std::distance(std::sregex_iterator(text.begin(), text.end(), line), std::sregex_iterator()));
}

bool has_line(const std::string& text, const std::string& prefix)
{
    return text.rfind(prefix, 0) == 0 || text.find("\n" + prefix) != std::string::npos;
}

} // namespace

// SIGTERM while the game writes to a slow disk. The display alive, the main thread makes the end:
// the battery RAM's write (each fsync of kv-tr.srm 3 s, longer than the patience and the bound of an
// end made without the main thread together), and a slot save asked for by the input script just
// before the signal (each fsync of native_save_1 2 s). The X server stopped as the battery RAM's
// write is in flight (the main thread then waits on it), the end is made without the main thread,
// and its bound never cuts the battery RAM's write. Each time: the patience passing while the game
// writes is said before that write is done, and the end's line before the end writes; exit code
// 0, the save on disk and said, the battery RAM's change kept, the replay report closed, no
// temporary left; a line that says the game waited on the display only when it did.
TEST_F(RunnerEnd, AnEndSignalNeverCutsWhatTheGameWrites)
{
    const struct {
        const char* name;
        const char* slow;     // the files whose fsync is slow
        int slow_ms;
        bool slot_save;       // SIGTERM as the slot save's first fsync begins, else after 60 frames
        bool display_stopped = false; // the X server stopped as the battery RAM's write in play began
        bool in_kernel = false;       // each slow fsync asleep where no signal wakes the thread
    } cases[] = {
        {"the battery RAM written at the end", "kv-tr.srm", 3000, false},
        {"a slot save under way", "native_save_1", 2000, true},
        {"a slot save under way, its fsync asleep in the kernel", "native_save_1", 2000, true, false, true},
        {"the battery RAM's write in play in flight, the X server stopped", "kv-quiet.srm", 6000, false, true},
    };
    const std::string at_work_before = "[session] the game has not reached its end within ",
                      at_work_after = " of SIGTERM: it is writing what it keeps, and ends in order once that is written\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The stopped server must meet the main thread in its present while the write is in flight;
        // a loaded machine may let the main thread pass it first and wait for the write at its next
        // frame: that start is made again.
        for (int attempt = 1;; ++attempt) {
            XvfbServer server;
            if (!server.start_own())
                GTEST_SKIP() << server.why;
            const fs::path user = fresh(c.slot_save ? "user_slot" : "user_battery");
            const fs::path frames = user / "frames.log";
            std::vector<std::string> args = {"--max-frames", "1000000"};
            if (c.slot_save) {
                std::ofstream(user / "save.script") << "WAIT 60\nSAVE_STATE native_save_1.bin\nWAIT 100000\n";
                args.insert(args.end(), {"--input-script", (user / "save.script").string()});
            }
            const std::string image = c.display_stopped ? "kv-quiet" : "kv-tr";
            args.push_back((dir_ / (image + ".md")).string());
            KorvrunStarted p = start_on_slow_disk(server, user, args, c.slow, c.slow_ms, c.in_kernel);
            ASSERT_GT(p.pid, 0);
            // The slot save's, or the battery RAM's in play, first fsync begun; else 60 frames played.
            bool reached = c.slot_save || c.display_stopped ? wait_line(p, "[slow-fsync] " + (user / c.slow).string())
                                                            : wait_for([&] { return count_lines(frames) >= 60; });
            // Then the main thread waits on the stopped server when the signal comes.
            if (reached && c.display_stopped)
                reached = stop_process(server.pid) && wait_for([&] { return main_thread_waits_for_an_answer(p.pid); }, 20000);
            if (reached && c.display_stopped && attempt < 5 && has_line(read_whole_file(p.err), "[SRAM] flushed ")) {
                ::kill(p.pid, SIGKILL);
                korvrun_finish(p);
                server.resume();
                continue;
            }
            if (!reached) {
                ::kill(p.pid, SIGKILL);
                server.resume();
                FAIL() << "the run never got there:\n" << korvrun_finish(p).err;
            }
            if (c.slot_save)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const std::string so_far = read_whole_file(p.err);
            ::kill(p.pid, SIGTERM);
            const Ended e = wait_end(p.pid, c.slow_ms * 3 + 20000);
            const KorvrunRun r = korvrun_finish(p);
            server.resume();
            ASSERT_TRUE(e.ended) << "still running after SIGTERM:\n" << r.err;
            EXPECT_EQ(e.signal, 0) << "ended by signal " << e.signal << ":\n" << r.err;
            EXPECT_EQ(e.code, 0) << r.err;
            // The end's line, or the patience passing while the game writes, is said at once: before
            // the write in flight is done.
            const size_t written = r.err.find(c.slot_save ? "[SAVE] saved " : "[SRAM] flushed ");
            ASSERT_NE(written, std::string::npos) << r.err;
            if (c.display_stopped) {
                const size_t said = find_timed(r.err, "[session] the game did not reach its end within ",
                                               " of SIGTERM (it waits on a display that does not answer, ");
                ASSERT_NE(said, std::string::npos) << r.err;
                EXPECT_LT(said, written) << "the end's line said only once the write was done:\n" << r.err;
                EXPECT_NE(r.err.find("): it writes what it keeps and ends without the display\n", said), std::string::npos)
                    << r.err;
                EXPECT_EQ(r.err.find("outside its writes"), std::string::npos) << r.err;
            } else {
                const size_t busy = find_timed(r.err, at_work_before, at_work_after);
                ASSERT_NE(busy, std::string::npos) << r.err;
                EXPECT_LT(busy, written) << "the patience said only once the write was done:\n" << r.err;
                EXPECT_EQ(count_timed(r.err, at_work_before, at_work_after), 1u) << "said more than once:\n" << r.err;
                EXPECT_EQ(r.err.find("waits on a display"), std::string::npos) << r.err;
            }
            if (c.slot_save) {
                EXPECT_EQ(so_far.find("[SAVE] saved"), std::string::npos) << "saved before SIGTERM:\n" << so_far;
                EXPECT_GT(fs::file_size(user / "native_save_1.bin"), 0u);
            } else {
                EXPECT_EQ(so_far.find("[SRAM] flushed"), std::string::npos) << "written before SIGTERM:\n" << so_far;
                EXPECT_TRUE(has_line(r.err, "[slow-fsync] ")) << "the disk was never slow:\n" << r.err;
            }
            const std::string battery = read_whole_file(user / (image + ".srm"));
            ASSERT_EQ(battery.size(), SRAM_SIZE) << r.err;
            EXPECT_EQ(static_cast<uint8_t>(battery[5]), 0xA5) << "the mark";
            EXPECT_EQ(last_line(read_whole_file(user / "logs" / "KVS-feedback.replay")).rfind("E ", 0), 0u);
            EXPECT_FALSE(temporaries_left(user));
            EXPECT_TRUE(folder_free(user));
            break;
        }
    }
}

// The X server killed or stopped as the main thread's end writes the battery RAM (each fsync of
// kv-tr.srm 3 s): the end is written once and the run ends with its own code. Killed, it is met
// in SDL's teardown, after the end: no loss line, the code kept (0 at the frame limit, 2 for a
// measurement SIGTERM cut short, 3 for the script's EXIT 3). Stopped after SIGTERM, the teardown
// that waits on it is left after the patience, the code kept and a line saying so.
TEST_F(RunnerEnd, ADisplayThatFailsAfterTheEndKeepsTheEndAndItsCode)
{
    enum class Ends { frame_limit, sigterm, script_exit };
    const struct {
        const char* name;
        Ends ends;
        bool measured; // --measure-runtime: cut short, exit code 2
        bool stopped;  // the server stopped, else killed
        int code;
    } cases[] = {
        {"the frame limit, the server killed", Ends::frame_limit, false, false, 0},
        {"a measurement cut short by SIGTERM, the server killed", Ends::sigterm, true, false, 2},
        {"the script's EXIT 3, the server killed", Ends::script_exit, false, false, 3},
        {"SIGTERM, the server stopped", Ends::sigterm, false, true, 0},
        {"a measurement cut short by SIGTERM, the server stopped", Ends::sigterm, true, true, 2},
    };
    // Said once the teardown has waited the patience, after the battery RAM's 3 s write: the time it
    // names is the time since SIGTERM then, never the patience alone.
    const std::regex closed(R"(\[session\] the game's end was written; the display did not answer within ([0-9]+) s of )"
                            R"(SIGTERM \(closing the window\): it ends without the display)");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        XvfbServer server;
        if (!server.start_own())
            GTEST_SKIP() << server.why;
        const fs::path user = fresh("user_after_end");
        const fs::path frames = user / "frames.log";
        const fs::path srm = user / "kv-tr.srm";
        std::vector<std::string> args;
        if (c.ends == Ends::frame_limit)
            args = {"--max-frames", "120"};
        else if (c.measured)
            args = {"--measure-runtime", "1000000"};
        else
            args = {"--max-frames", "1000000"};
        if (c.ends == Ends::script_exit) {
            std::ofstream(user / "exit.script") << "WAIT 60\nEXIT 3\n";
            args.insert(args.end(), {"--input-script", (user / "exit.script").string()});
        }
        args.push_back((dir_ / "kv-tr.md").string());
        KorvrunStarted p = start_on_slow_disk(server, user, args, "kv-tr.srm", 3000);
        ASSERT_GT(p.pid, 0);
        bool reached = true;
        if (c.ends == Ends::sigterm) {
            reached = wait_for([&] { return count_lines(frames) >= 60; });
            ::kill(p.pid, SIGTERM);
        }
        reached = reached && wait_line(p, "[slow-fsync] " + srm.string());
        if (c.stopped)
            reached = reached && stop_process(server.pid);
        else
            server.kill_keeping_number(SIGKILL);
        if (!reached) {
            ::kill(p.pid, SIGKILL);
            FAIL() << "the run never got there:\n" << korvrun_finish(p).err;
        }
        const std::string so_far = read_whole_file(p.err);
        const Ended e = wait_end(p.pid, 20000);
        const KorvrunRun r = korvrun_finish(p);
        ASSERT_TRUE(e.ended) << "still running after its end was written:\n" << r.err;
        ASSERT_EQ(so_far.find("[SRAM] flushed"), std::string::npos)
            << "the server went only after the battery RAM was written:\n" << so_far;
        EXPECT_EQ(e.signal, 0) << "ended by signal " << e.signal << ":\n" << r.err;
        EXPECT_EQ(e.code, c.code) << r.err;
        EXPECT_EQ(r.err.find("[window] the connection to the display"), std::string::npos) << r.err;
        const std::string said = line_matching(r.err, closed);
        EXPECT_EQ(!said.empty(), c.stopped) << r.err;
        if (!said.empty()) {
            std::smatch figure;
            ASSERT_TRUE(std::regex_match(said, figure, closed));
            EXPECT_GE(std::stoi(figure[1]), 3) << "named as if the patience alone had passed: " << said;
        }
        const std::string flushed = "[SRAM] flushed 16384 bytes to " + srm.string() + "\n";
        const size_t once = r.err.find(flushed);
        EXPECT_NE(once, std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(flushed, once + 1), std::string::npos) << "the end written twice:\n" << r.err;
        const std::string battery = read_whole_file(srm);
        ASSERT_EQ(battery.size(), SRAM_SIZE) << r.err;
        EXPECT_EQ(static_cast<uint8_t>(battery[5]), 0xA5) << "the mark";
        EXPECT_EQ(last_line(read_whole_file(user / "logs" / "KVS-feedback.replay")).rfind("E ", 0), 0u);
        EXPECT_FALSE(temporaries_left(user));
        EXPECT_TRUE(folder_free(user));
    }
}

// SDL_VIDEODRIVER as a list with x11 in it (an X session, no Wayland): the display's loss in play
// is watched as with "x11" alone, so the run ends in order (exit code 0, the battery RAM's change
// kept, the loss said last), never by Xlib's own handler. A list read to its end: with no X server
// "x11,offscreen" plays on the offscreen driver, as asked, and is not refused. (SDL offers its
// dummy driver only where the variable is "dummy" alone.)
TEST_F(RunnerEnd, EveryReadingOfTheVideoDriverTakesItsList)
{
    for (const char* drivers : {"x11", "X11", "x11,offscreen", "x11,wayland", "wayland,x11"}) {
        SCOPED_TRACE(std::string("SDL_VIDEODRIVER=") + drivers);
        XvfbServer server;
        if (!server.start_own())
            GTEST_SKIP() << server.why;
        const fs::path user = fresh("user_list");
        const fs::path frames = user / "frames.log";
        KorvrunStarted p = korvrun_start(KORVRUN_BIN, {"--max-frames", "1000000", (dir_ / "kv-tr.md").string()},
                                         {{"DISPLAY", server.name},
                                          {"SDL_VIDEODRIVER", drivers},
                                          {"WAYLAND_DISPLAY", KORVRUN_UNSET},
                                          {"GENESIS_USER_DIR", user.string()},
                                          {"GENESIS_FRAME_LOG", frames.string()}},
                                         user);
        ASSERT_GT(p.pid, 0);
        if (!wait_for([&] { return count_lines(frames) >= 30; })) {
            ::kill(p.pid, SIGKILL);
            FAIL() << "no 30 frames:\n" << korvrun_finish(p).err;
        }
        server.kill_keeping_number(SIGKILL);
        const Ended e = wait_end(p.pid, 30000); // above the end's own bound: a slow end is no failure
        const KorvrunRun r = korvrun_finish(p);
        ASSERT_TRUE(e.ended) << r.err;
        EXPECT_EQ(e.signal, 0) << r.err;
        EXPECT_EQ(e.code, 0) << r.err;
        EXPECT_TRUE(has_whole_line(r.err, "[window] the connection to the display " + server.name +
                                              " was lost (its X server ended or the connection dropped): the game "
                                              "ends as on SIGTERM"))
            << r.err;
        EXPECT_EQ(r.err.find("X connection to"), std::string::npos) << r.err;
        const std::string battery = read_whole_file(user / "kv-tr.srm");
        ASSERT_EQ(battery.size(), SRAM_SIZE) << r.err;
        EXPECT_EQ(static_cast<uint8_t>(battery[5]), 0xA5) << "the mark";
    }
    {
        SCOPED_TRACE("SDL_VIDEODRIVER=x11,offscreen, no X server");
        XvfbServer gone;
        if (!gone.start_own())
            GTEST_SKIP() << gone.why;
        gone.kill_keeping_number(SIGKILL);
        const fs::path user = fresh("user_dummy");
        const KorvrunRun r = run_korvrun(KORVRUN_BIN, {"--max-frames", "60", (dir_ / "kv-tr.md").string()},
                                         {{"DISPLAY", gone.name},
                                          {"SDL_VIDEODRIVER", "x11,offscreen"},
                                          {"WAYLAND_DISPLAY", KORVRUN_UNSET},
                                          {"GENESIS_USER_DIR", user.string()}},
                                         user);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(has_line(r.err, "[DONE] 60 frames completed")) << r.err;
        EXPECT_EQ(r.err.find("No display"), std::string::npos) << r.err;
    }
}

// No write ends the run by SIGPIPE: standard error a pipe whose reader went away in play, then
// SIGTERM (the end's lines cannot be written: the run ends in order all the same); both outputs
// one pipe closed after three lines of the start (the run plays its frames and ends).
TEST_F(RunnerEnd, NoWriteEndsTheRunBySigpipe)
{
    no_core_dumps();
    {
        SCOPED_TRACE("standard error's reader gone in play, then SIGTERM");
        XvfbServer server;
        if (!server.start_own())
            GTEST_SKIP() << server.why;
        const fs::path user = fresh("user_pipe_term");
        const fs::path frames = user / "frames.log";
        int fds[2];
        ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        ::setenv("DISPLAY", server.name.c_str(), 1);
        ::setenv("GENESIS_USER_DIR", user.c_str(), 1);
        ::setenv("GENESIS_FRAME_LOG", frames.c_str(), 1);
        ::setenv("SDL_VIDEODRIVER", "x11", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ::setenv("GENESIS_FORCE_INTERP", "1", 1);
        pid_t pid = -1;
        const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        ASSERT_EQ(platform_spawn({KORVRUN_BIN, "--max-frames", "1000000", (dir_ / "kv-tr.md").string()},
                                 {{null_fd, 1}, {fds[1], 2}}, &pid),
                  0);
        ::close(null_fd);
        ::close(fds[1]);
        for (const char* name : {"DISPLAY", "GENESIS_USER_DIR", "GENESIS_FRAME_LOG", "SDL_VIDEODRIVER"})
            ::unsetenv(name);
        const bool playing = wait_for([&] { return count_lines(frames) >= 60; });
        ::close(fds[0]); // the reader goes
        if (!playing) {
            ::kill(pid, SIGKILL);
            platform_wait_exit(pid);
            FAIL() << "no 60 frames";
        }
        ::kill(pid, SIGTERM);
        const Ended e = wait_end(pid, 20000);
        platform_wait_exit(pid);
        EXPECT_TRUE(e.ended);
        EXPECT_EQ(e.signal, 0) << "ended by signal " << e.signal;
        EXPECT_EQ(e.code, 0);
        const std::string battery = read_whole_file(user / "kv-tr.srm");
        EXPECT_EQ(battery.size(), SRAM_SIZE);
        if (battery.size() == SRAM_SIZE) {
            EXPECT_EQ(static_cast<uint8_t>(battery[5]), 0xA5) << "the mark";
        }
    }
    {
        SCOPED_TRACE("both outputs one pipe, closed after three lines");
        const fs::path user = fresh("user_pipe_start");
        const fs::path frames = user / "frames.log";
        int fds[2];
        ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        ::setenv("GENESIS_USER_DIR", user.c_str(), 1);
        ::setenv("GENESIS_FRAME_LOG", frames.c_str(), 1);
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("SDL_RENDER_DRIVER", "software", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ::setenv("GENESIS_FORCE_INTERP", "1", 1);
        pid_t pid = -1;
        ASSERT_EQ(platform_spawn({KORVRUN_BIN, "--max-frames", "300", (dir_ / "kv-tr.md").string()},
                                 {{fds[1], 1}, {fds[1], 2}}, &pid),
                  0);
        ::close(fds[1]);
        for (const char* name : {"GENESIS_USER_DIR", "GENESIS_FRAME_LOG", "SDL_VIDEODRIVER", "SDL_RENDER_DRIVER"})
            ::unsetenv(name);
        std::string read_so_far;
        char c = 0;
        while (std::count(read_so_far.begin(), read_so_far.end(), '\n') < 3 && ::read(fds[0], &c, 1) == 1)
            read_so_far += c;
        ::close(fds[0]);
        const Ended e = wait_end(pid, 60000);
        platform_wait_exit(pid);
        EXPECT_TRUE(e.ended) << read_so_far;
        EXPECT_EQ(e.signal, 0) << "ended by signal " << e.signal << " after:\n" << read_so_far;
        EXPECT_EQ(e.code, 0) << read_so_far;
        EXPECT_EQ(count_lines(frames), 300u);
    }
}

// The ROM dialog the runner opens when started without an image (zenity, found in PATH) gets
// SIGPIPE at its default and the end signals unblocked, and goes with the runner when an end signal
// ends the start: also when the signal comes as the dialog runs but before the runner's spawn of it
// has returned (posix_spawn's return held 3 s).
TEST_F(RunnerEnd, TheRomDialogGoesWithTheRunner)
{
    for (const bool spawn_held : {false, true}) {
        SCOPED_TRACE(spawn_held ? "the spawn's return held" : "at once");
        const fs::path user = fresh("user_dialog");
        const fs::path bin = user / "bin";
        fs::create_directories(bin);
        const fs::path note = user / "dialog.note";
        {
            std::ofstream script(bin / "zenity");
            // Perl, not a shell: a shell sets its signal mask afresh as it starts.
            script << "#!/usr/bin/perl\n"
                      "open(my $f, '>', '" << note.string() << ".tmp') or die; print $f \"$$\\n\"; close($f);\n"
                      "rename('" << note.string() << ".tmp', '" << note.string() << "') or die;\n"
                      "sleep 600;\n";
        }
        fs::permissions(bin / "zenity", fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        std::map<std::string, std::string> env = {{"PATH", bin.string() + ":" + (path ? path : "/usr/bin:/bin")},
                                                  {"GENESIS_USER_DIR", user.string()}};
        if (spawn_held) {
            env.insert({{"LD_PRELOAD", KORVRUN_TEST_STALL},
                        {"KORV_TEST_STALL", "spawn-return"},
                        {"KORV_TEST_STALL_ARMED", user.string()},
                        {"KORV_TEST_STALL_MS", "3000"}});
        }
        KorvrunStarted p = korvrun_start(KORVRUN_BIN, {}, env, user);
        ASSERT_GT(p.pid, 0);
        if (!wait_for([&] { return fs::exists(note); }, 20000)) {
            ::kill(p.pid, SIGKILL);
            FAIL() << "the dialog never started:\n" << korvrun_finish(p).err;
        }
        long dialog = -1;
        ASSERT_EQ(std::sscanf(read_whole_file(note).c_str(), "%ld", &dialog), 1);
        const std::string text = read_whole_file("/proc/" + std::to_string(dialog) + "/status");
        unsigned long long ignored = ~0ull, blocked = ~0ull;
        const size_t at = text.find("SigBlk:");
        ASSERT_NE(at, std::string::npos) << text;
        ASSERT_EQ(std::sscanf(text.c_str() + at, "SigBlk: %llx SigIgn: %llx", &blocked, &ignored), 2) << text;
        EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << "the dialog starts with SIGPIPE ignored: " << text;
        for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
            EXPECT_EQ(blocked & (1ull << (sig - 1)), 0u) << "the dialog starts with signal " << sig << " blocked: " << text;
        }
        ::kill(p.pid, SIGTERM);
        const Ended e = wait_end(p.pid, 8000);
        if (!e.ended)
            ::kill(p.pid, SIGKILL);
        korvrun_finish(p);
        ASSERT_TRUE(e.ended);
        EXPECT_EQ(e.signal, SIGTERM);
        // Gone, or a zombie no one reaps (an orphan's new parent may not).
        const bool gone = wait_for(
            [&] {
                std::ifstream in("/proc/" + std::to_string(dialog) + "/stat");
                const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                const size_t close = stat.rfind(')');
                return stat.empty() || (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z');
            },
            8000);
        if (!gone)
            ::kill(static_cast<pid_t>(dialog), SIGKILL);
        EXPECT_TRUE(gone) << "the dialog (process " << dialog << ") is still open with no game behind it";
    }
}

// What the end talks to outside the game stops answering after SIGTERM (a hung sound server, a
// thread that never comes back), the display alive or its X server stopped after 60 frames. The
// battery RAM's change is kept every time: the sound is silenced without a call into the device,
// and closed only once what the run keeps is written. An end made without the main thread that
// waits on something that never comes back is ended by its bound (SIGALRM), its line naming the
// step, within the bound; one the main thread makes that waits on work of its own says so once.
TEST_F(RunnerEnd, NothingTheEndTalksToCostsTheChange)
{
    const struct {
        const char* name;
        const char* stall;
        int stall_ms;   // 0: never returns
        bool stopped;   // the X server stopped before SIGTERM
        int signal;     // the run ended by it, else 0 with exit code 0
        const char* line;  // up to the time it names since SIGTERM, or whole
        const char* after = nullptr; // after that time
    } cases[] = {
        {"the sound's pause and close never return, the X server stopped", "sound-pause,sound-close", 0, true, 0,
         "[session] the game did not reach its end within ", " of SIGTERM (it waits on a display that does not "
         "answer, presenting a frame): it writes what it keeps and ends without the display\n"},
        {"the sound device's close never returns, the display alive", "sound-pause,sound-close", 0, false, 0,
         "[session] the game's end was written; within ", " of SIGTERM it still waits on a sound device that does "
         "not answer (closing the sound device): it ends without waiting further\n"},
        {"a thread the end joins never comes back, the X server stopped", "thread-join", 0, true, SIGALRM,
         "[session] the game's end spent 1.5 s outside its writes while closing the replay report (it may wait on "
         "something the stuck game holds): it is ended; what it wrote before is kept, what it had not written is "
         "not\n"},
        {"a thread the end joins comes back after 2 s, the display alive", "thread-join", 2000, false, 0,
         "[session] the game has not reached its end within ", " of SIGTERM: it is at work of its own, and ends in "
         "order once that is done\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        XvfbServer server;
        if (!server.start_own())
            GTEST_SKIP() << server.why;
        const fs::path user = fresh("user_stall");
        const fs::path armed = user / "stall.armed";
        KorvrunStarted p = start_stalled(server, user, c.stall, armed, c.stall_ms);
        ASSERT_GT(p.pid, 0);
        bool reached = wait_for([&] { return count_lines(user / "frames.log") >= 60; });
        // Stopped, the main thread waits on it when the signal comes.
        if (reached && c.stopped)
            reached = stop_process(server.pid) && wait_for([&] { return main_thread_waits_for_an_answer(p.pid); }, 20000);
        if (!reached) {
            ::kill(p.pid, SIGKILL);
            server.resume();
            FAIL() << "the run never got there:\n" << korvrun_finish(p).err;
        }
        std::ofstream(armed.string()) << "1\n";
        const auto sent = std::chrono::steady_clock::now();
        ::kill(p.pid, SIGTERM);
        // The bound's line comes within the patience and the bound (never the end's own 10 s): timed
        // as it is said, since the process's teardown after it is slow on a loaded machine.
        long bound_said_ms = -1;
        if (c.signal == SIGALRM && wait_line(p, "[session] the game's end spent ", 30000))
            bound_said_ms = static_cast<long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent).count());
        const Ended e = wait_end(p.pid, 30000);
        if (!e.ended)
            ::kill(p.pid, SIGKILL);
        const KorvrunRun r = korvrun_finish(p);
        server.resume();
        ASSERT_TRUE(e.ended) << "still running 30 s after SIGTERM:\n" << r.err;
        EXPECT_EQ(e.signal, c.signal) << r.err;
        if (c.signal == 0) {
            EXPECT_EQ(e.code, 0) << r.err;
        }
        const size_t times = c.after ? count_timed(r.err, c.line, c.after) : count_of(r.err, c.line);
        EXPECT_EQ(times, 1u) << "the line said " << times << " times:\n" << r.err;
        if (c.signal == SIGALRM) {
            EXPECT_GE(bound_said_ms, 0) << r.err;
            EXPECT_LT(bound_said_ms, PATIENCE_MS + BOUND_MS + 6000) << r.err;
        }
        EXPECT_TRUE(has_line(r.err, "[SRAM] flushed ")) << r.err;
        const std::string battery = read_whole_file(user / "kv-tr.srm");
        ASSERT_EQ(battery.size(), SRAM_SIZE) << r.err;
        EXPECT_EQ(static_cast<uint8_t>(battery[5]), 0xA5) << "the mark";
    }
}

// The sound device's thread never gives its lock back (SDL_LockAudioDevice never returns once
// armed, after 60 frames): the game plays on past it without asking for that lock, and SIGTERM then
// ends the run in order, the display alive or its X server stopped: exit code 0 within the
// patience, the battery RAM's change kept, no line that calls the wait work of the game's own.
TEST_F(RunnerEnd, AStuckSoundThreadCostsNeitherTheGameNorTheChange)
{
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "the X server stopped after the lock" : "the display alive");
        XvfbServer server;
        if (!server.start_own())
            GTEST_SKIP() << server.why;
        const fs::path user = fresh("user_sound_lock");
        const fs::path armed = user / "stall.armed";
        const fs::path frames = user / "frames.log";
        KorvrunStarted p = start_stalled(server, user, "sound-lock", armed, 0);
        ASSERT_GT(p.pid, 0);
        if (!wait_for([&] { return count_lines(frames) >= 60; })) {
            ::kill(p.pid, SIGKILL);
            FAIL() << "the run never got there:\n" << korvrun_finish(p).err;
        }
        std::ofstream(armed.string()) << "1\n";
        // Every frame hands over its sound: 30 frames after the arming, the game is past the lock.
        const size_t at_arming = count_lines(frames);
        const bool plays_on = wait_for([&] { return count_lines(frames) >= at_arming + 30; }, 10000);
        EXPECT_TRUE(plays_on) << "the game stopped at the sound device's lock:\n" << read_whole_file(p.err);
        if (plays_on && stopped &&
            !(stop_process(server.pid) && wait_for([&] { return main_thread_waits_for_an_answer(p.pid); }, 20000))) {
            ::kill(p.pid, SIGKILL);
            server.resume();
            FAIL() << "the main thread never waited on the stopped X server:\n" << korvrun_finish(p).err;
        }
        const auto sent = std::chrono::steady_clock::now();
        ::kill(p.pid, SIGTERM);
        // The patience, and slack for a loaded machine's end and teardown (its writes are never
        // cut, however slow the disk); a run held at the lock never ends.
        const Ended e = wait_end(p.pid, PATIENCE_MS + 20000);
        const long took_ms = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent).count());
        if (!e.ended)
            ::kill(p.pid, SIGKILL);
        const KorvrunRun r = korvrun_finish(p);
        server.resume();
        ASSERT_TRUE(e.ended) << "still running " << took_ms << " ms after SIGTERM:\n" << r.err;
        EXPECT_EQ(e.signal, 0) << r.err;
        EXPECT_EQ(e.code, 0) << r.err;
        EXPECT_FALSE(has_line(r.err, "[stall] sound-lock")) << "the game asked for the sound device's lock:\n" << r.err;
        EXPECT_EQ(r.err.find("at work of its own"), std::string::npos) << r.err;
        if (stopped) {
            EXPECT_EQ(count_timed(r.err, "[session] the game did not reach its end within ",
                                  " of SIGTERM (it waits on a display that does not answer, presenting a frame): it "
                                  "writes what it keeps and ends without the display\n"),
                      1u)
                << r.err;
        }
        EXPECT_TRUE(has_line(r.err, "[SRAM] flushed ")) << r.err;
        const std::string battery = read_whole_file(user / "kv-tr.srm");
        ASSERT_EQ(battery.size(), SRAM_SIZE) << r.err;
        EXPECT_EQ(static_cast<uint8_t>(battery[5]), 0xA5) << "the mark";
    }
}

// The end's lines name the signal that came: a logout's SIGHUP, Ctrl+C's SIGINT, Ctrl+\'s
// SIGQUIT, SIGTERM; each ends the run in order (exit code 0, the change kept) without a display
// that stopped answering.
TEST_F(RunnerEnd, TheEndsLinesNameTheSignalThatCame)
{
    for (const auto& [sig, name] : {std::pair{SIGHUP, "SIGHUP"}, std::pair{SIGINT, "SIGINT"},
                                    std::pair{SIGQUIT, "SIGQUIT"}, std::pair{SIGTERM, "SIGTERM"}}) {
        SCOPED_TRACE(name);
        XvfbServer server;
        if (!server.start_own())
            GTEST_SKIP() << server.why;
        const fs::path user = fresh("user_signal");
        KorvrunStarted p = start_stalled(server, user, "", user / "never", 0);
        ASSERT_GT(p.pid, 0);
        const bool reached = wait_for([&] { return count_lines(user / "frames.log") >= 60; }) &&
                             stop_process(server.pid) &&
                             wait_for([&] { return main_thread_waits_for_an_answer(p.pid); }, 20000);
        if (!reached) {
            ::kill(p.pid, SIGKILL);
            server.resume();
            FAIL() << "the run never got there:\n" << korvrun_finish(p).err;
        }
        ::kill(p.pid, sig);
        const Ended e = wait_end(p.pid, 30000);
        if (!e.ended)
            ::kill(p.pid, SIGKILL);
        const KorvrunRun r = korvrun_finish(p);
        server.resume();
        ASSERT_TRUE(e.ended) << r.err;
        EXPECT_EQ(e.signal, 0) << r.err;
        EXPECT_EQ(e.code, 0) << r.err;
        EXPECT_NE(find_timed(r.err, "\n[session] the game did not reach its end within ",
                             std::string(" of ") + name +
                                 " (it waits on a display that does not answer, presenting a frame): it writes what it "
                                 "keeps and ends without the display\n"),
                  std::string::npos)
            << r.err;
        const std::string battery = read_whole_file(user / "kv-tr.srm");
        ASSERT_EQ(battery.size(), SRAM_SIZE) << r.err;
        EXPECT_EQ(static_cast<uint8_t>(battery[5]), 0xA5) << "the mark";
    }
}

// The test-only times take a whole number of milliseconds in their range, digits alone: anything
// else stops the start with exit code 2 and the "is not taken" line, before the data folder is
// touched; a time under a second is said in the unit that shows it.
TEST_F(RunnerEnd, TheTestTimesTakeWholeMillisecondsInTheirRange)
{
    const struct {
        const char* variable;
        const char* value;
        int most;
    } refused[] = {
        {"KORV_TEST_END_PATIENCE_MS", " 500", 3000}, {"KORV_TEST_END_PATIENCE_MS", "+500", 3000},
        {"KORV_TEST_END_PATIENCE_MS", "0", 3000},    {"KORV_TEST_END_PATIENCE_MS", "3001", 3000},
        {"KORV_TEST_END_BOUND_MS", "0", 10000},      {"KORV_TEST_END_BOUND_MS", "-1", 10000},
        {"KORV_TEST_END_BOUND_MS", "12x", 10000},    {"KORV_TEST_END_BOUND_MS", "10001", 10000},
        {"KORV_TEST_END_BOUND_MS", "500 ", 10000},   {"KORV_TEST_END_BOUND_MS", "99999999999999999999", 10000},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(std::string(c.variable) + "=\"" + c.value + "\"");
        const fs::path user = fresh("user_times");
        const KorvrunRun r = run_korvrun(KORVRUN_BIN, {"--max-frames", "1", (dir_ / "kv-tr.md").string()},
                                         {{"GENESIS_USER_DIR", user.string()}, {c.variable, c.value}}, user);
        EXPECT_EQ(r.exit_code, 2) << r.err;
        EXPECT_TRUE(has_line(r.err, std::string(c.variable) + "=\"" + c.value +
                                        "\" is not taken: it takes a whole number of milliseconds from 1 to " +
                                        std::to_string(c.most) + "\n"))
            << r.err;
        EXPECT_FALSE(fs::exists(user / "kv-tr.srm"));
    }
    const fs::path user = fresh("user_times");
    const KorvrunRun r = run_korvrun(KORVRUN_BIN, {"--max-frames", "1", (dir_ / "kv-tr.md").string()},
                                     {{"GENESIS_USER_DIR", user.string()},
                                      {"KORV_TEST_END_PATIENCE_MS", "40"},
                                      {"KORV_TEST_END_BOUND_MS", "1500"}},
                                     user);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(has_line(r.err, "[seam] KORV_TEST_END_PATIENCE_MS=40; KORV_TEST_END_BOUND_MS=1500: the end waits "
                                "40 ms for a main thread in an outside wait and bounds an end made without it at "
                                "1.5 s (a test's setting)\n"))
        << r.err;
}

namespace {

// One line of the folder log: when (monotonic milliseconds), what ("list", "name", or the test's
// own "signal"), and the path.
struct FolderEvent {
    long long ms = 0;
    std::string what, path;
};

std::vector<FolderEvent> folder_events(const fs::path& log)
{
    std::vector<FolderEvent> events;
    std::istringstream in(read_whole_file(log));
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        FolderEvent e;
        if (fields >> e.ms >> e.what && std::getline(fields >> std::ws, e.path))
            events.push_back(e);
    }
    return events;
}

long long monotonic_ms()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

} // namespace

// SIGTERM in play once the user folder's listing in play (after the evidence's first writes) is
// older than the write layer's quiet time, so that a replacement there would list the folder at
// once unless the end put that off. The end writes the battery RAM and the evidence there; every
// folder the end gives a name in is listed exactly once by the end, after the end's last name is
// given (a preload logs both in order).
TEST_F(RunnerEnd, TheEndListsEachFolderItWritesIntoOnceAfterItsLastWrite)
{
    XvfbServer server;
    if (!server.start_own())
        GTEST_SKIP() << server.why;
    const fs::path user = fresh("user_sweeps");
    const fs::path log = dir_ / "user_sweeps.folders";
    fs::remove(log);
    KorvrunStarted p = korvrun_start(KORVRUN_BIN, {"--max-frames", "1000000", (dir_ / "kv-tr.md").string()},
                                     {{"DISPLAY", server.name},
                                      {"SDL_VIDEODRIVER", "x11"},
                                      {"GENESIS_USER_DIR", user.string()},
                                      {"GENESIS_FRAME_LOG", (user / "frames.log").string()},
                                      {"LD_PRELOAD", KORVRUN_TEST_FOLDER_LOG},
                                      {"KORV_TEST_FOLDER_LOG", log.string()},
                                      {"KORV_TEST_END_PATIENCE_MS", std::to_string(PATIENCE_MS)},
                                      {"KORV_TEST_END_BOUND_MS", std::to_string(BOUND_MS)}},
                                     user);
    ASSERT_GT(p.pid, 0);
    const auto named = [&](const std::vector<FolderEvent>& events, size_t from, const fs::path& path) {
        return std::any_of(events.begin() + static_cast<long>(from), events.end(),
                           [&](const FolderEvent& e) { return e.what == "name" && e.path == path.string(); });
    };
    // The evidence's first writes done and the folder's listing after them older than the quiet time.
    const bool quiet = wait_for(
        [&] {
            const std::vector<FolderEvent> events = folder_events(log);
            long long listed = -1;
            for (const FolderEvent& e : events)
                if (e.what == "list" && e.path == user.string())
                    listed = e.ms;
            return listed >= 0 && std::all_of(std::begin(EVIDENCE_FILES), std::end(EVIDENCE_FILES),
                                              [&](const char* f) { return named(events, 0, user / f); }) &&
                   monotonic_ms() > listed + FILE_REPLACE_SWEEP_QUIET_MS + 500;
        },
        60000);
    if (!quiet) {
        ::kill(p.pid, SIGKILL);
        FAIL() << "the evidence's first writes and the folder's listing after them never came in play:\n"
               << korvrun_finish(p).err << read_whole_file(log);
    }
    std::ofstream(log.string(), std::ios::app) << monotonic_ms() << " signal SIGTERM\n";
    ::kill(p.pid, SIGTERM);
    const Ended e = wait_end(p.pid, 30000);
    const KorvrunRun r = korvrun_finish(p);
    ASSERT_TRUE(e.ended) << "still running 30 s after SIGTERM:\n" << r.err;
    EXPECT_EQ(e.code, 0) << r.err;

    const std::vector<FolderEvent> events = folder_events(log);
    size_t end = 0;
    while (end < events.size() && events[end].what != "signal")
        ++end;
    ASSERT_LT(end, events.size());
    std::string shown;
    for (size_t i = end; i < events.size(); ++i)
        shown += events[i].what + " " + events[i].path + "\n";
    EXPECT_TRUE(named(events, end, user / "kv-tr.srm")) << "the end's battery RAM:\n" << shown << r.err;
    for (const char* f : EVIDENCE_FILES)
        EXPECT_TRUE(named(events, end, user / f)) << "the end's evidence " << f << ":\n" << shown;
    size_t last_name = end;
    std::map<std::string, size_t> written; // folder: its listings in the end
    for (size_t i = end; i < events.size(); ++i)
        if (events[i].what == "name") {
            last_name = i;
            written[fs::path(events[i].path).parent_path().string()] = 0;
        }
    for (size_t i = end; i < events.size(); ++i) {
        const auto at = written.find(events[i].path);
        if (events[i].what != "list" || at == written.end())
            continue;
        ++at->second;
        if (i < last_name)
            ADD_FAILURE() << events[i].path << " listed before the end's last write:\n" << shown;
    }
    for (const auto& [folder, listings] : written)
        EXPECT_EQ(listings, 1u) << folder << " listed " << listings << " times by the end:\n" << shown;
}
