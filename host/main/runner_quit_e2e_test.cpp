// Every end without a signal (Escape, the window's close button in play and under each menu, the
// frame limit, a script's exit, the display's loss) is asked as an end signal's is and as bounded:
// what the end waits on once it is written (a sound device that does not answer, an encoder that
// does not finish or does not read, a display that stopped) never keeps a process without a window
// holding the data folder.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "host/main/korvrun_boot_image.h"
#include "host/main/runner_display_test_support.h"
#include "host/main/x_test_support.h"

namespace fs = std::filesystem;
using namespace runner_display_test;

namespace {

// The end's patience and bound for these runs.
constexpr int PATIENCE_MS = 500, BOUND_MS = 1500;

enum class Quit {
    escape,
    close_button,
    frame_limit,
    script_exit,          // EXIT 7
    close_in_slot_menu,   // the close button while F7's menu shows
    close_in_rewind_menu, // ... F8's
    display_lost,         // the X server killed in play
    escape_in_slot_saves, // Escape and Shift+F2 while Shift+F1's slot save writes: both met after it
};

enum class Holds {
    sound_close,          // the sound device's close never returns
    encoder_busy_at_end,  // ffmpeg reads every frame, then works for good once its input ends
    encoder_never_reads,  // ffmpeg never reads a frame
    display_stopped,      // the X server stopped just after the quit
    battery_write_slow,   // each fsync of the battery file takes 2 s
    slot_save_slow,       // each fsync of a slot save takes 1.5 s
};

// The lines the rows look for.
std::regex sound_close_said(const std::string& of)
{
    return std::regex(R"(\n\[session\] the game's end was written; within [0-9.]+ m?s of )" + of +
                      R"( it still waits on a sound device that does not answer \(closing the sound device\): it )"
                      R"(ends without waiting further\n)");
}
constexpr const char* CUT_AT_THE_CLOSE =
    R"(\n\[REC\] cut, [0-9]+ frames: ffmpeg did not finish the video and was ended; the file may not play\n)";
constexpr const char* CUT_AT_THE_FIRST_WRITE =
    R"(\n\[REC\] cut, 0 frames: ffmpeg took nothing of a video frame for 1.5 s and was ended; the file may not )"
    R"(play\n)";
constexpr const char* WRITING_AFTER_THE_QUIT =
    R"(\n\[session\] the game has not reached its end within [0-9.]+ m?s of the player's quit: it is writing )"
    R"(what it keeps, and ends in order once that is written\n)";

// A way of ending, what its end waits on, and the line that says so (said once).
struct QuitCase {
    const char* name;
    Quit quit;
    Holds holds;
    std::regex line;
    int code = 0;
};

class RunnerQuit : public RunnerImageSuite {
protected:
    static void SetUpTestSuite() { make_folder("korvrun_quit_"); }

    static fs::path fresh(const std::string& name)
    {
        const fs::path user = dir_ / name;
        fs::remove_all(user);
        fs::create_directories(user);
        return user;
    }

    // One end with what it waits on after the end held for good: the run ends with its code within
    // the patience and the bound (and a loaded machine's slack), never the end's own 10 s; the
    // battery RAM's change kept; the line that says what it waited on said once and true; no process
    // left, the encoder's group neither; the data folder free for the next start.
    void run_case(const QuitCase& c)
    {
        SCOPED_TRACE(c.name);
        XTestDisplay xtest;
        if (!xtest.skip.empty())
            GTEST_SKIP() << xtest.skip;
        ASSERT_NE(xtest.x, nullptr) << "cannot connect to Xvfb at " << xtest.server.name;
        Display* x = xtest.x;
        const fs::path user = fresh("user_quit");
        const fs::path armed = user / "stall.armed";
        const fs::path encoder_id = user / "ffmpeg.pid";
        std::map<std::string, std::string> env = {{"DISPLAY", xtest.server.name},
                                                  {"SDL_VIDEODRIVER", "x11"},
                                                  {"GENESIS_USER_DIR", user.string()},
                                                  {"GENESIS_FRAME_LOG", (user / "frames.log").string()},
                                                  {"KORV_TEST_END_PATIENCE_MS", std::to_string(PATIENCE_MS)},
                                                  {"KORV_TEST_END_BOUND_MS", std::to_string(BOUND_MS)}};
        if (c.holds == Holds::sound_close) {
            env["LD_PRELOAD"] = KORVRUN_TEST_STALL;
            env["KORV_TEST_STALL"] = "sound-close";
            env["KORV_TEST_STALL_ARMED"] = armed.string();
            std::ofstream(armed.string()) << "1\n"; // the device is closed only at the end
        }
        const bool recording = c.holds == Holds::encoder_busy_at_end || c.holds == Holds::encoder_never_reads;
        // The recordings play the boot image natively (it composes the HD frame), its battery change
        // made by a script at the first frame; the others the image that writes its mark.
        if (c.holds == Holds::battery_write_slow) {
            env["LD_PRELOAD"] = KORVRUN_TEST_SLOW_FSYNC;
            env["KORV_TEST_SLOW_FSYNC_MATCH"] = "kv-tr.srm";
            env["KORV_TEST_SLOW_FSYNC_MS"] = "2000";
        }
        if (c.holds == Holds::slot_save_slow) {
            env["LD_PRELOAD"] = KORVRUN_TEST_SLOW_FSYNC;
            env["KORV_TEST_SLOW_FSYNC_MATCH"] = "native_save_";
            env["KORV_TEST_SLOW_FSYNC_MS"] = "1500";
        }
        std::vector<std::string> args = {"--max-frames", c.quit == Quit::frame_limit ? "120" : "1000000"};
        if (c.quit == Quit::script_exit) {
            std::ofstream(user / "exit.script") << "WAIT 40\nEXIT 7\n";
            args.insert(args.end(), {"--input-script", (user / "exit.script").string()});
        }
        fs::path battery_file = user / "kv-tr.srm";
        size_t changed_at = 5;
        uint8_t change = 0xA5;
        if (recording) {
            std::string error;
            ASSERT_TRUE(korvrun_write_boot_image((user / "boot.bin").string(), &error, true)) << error;
            std::ofstream(user / "change.script") << "WRITE_RAM8 $200001 $5A\nWAIT 1000000\n";
            args.insert(args.end(), {"--input-script", (user / "change.script").string(), (user / "boot.bin").string()});
            battery_file = user / "boot.srm";
            changed_at = 1;
            change = 0x5A;
            env["GENESIS_FORCE_INTERP"] = "0";
        } else {
            args.push_back((dir_ / "kv-tr.md").string());
        }
        if (recording) {
            const fs::path bin = user / "bin";
            fs::create_directories(bin);
            const std::string body = c.holds == Holds::encoder_never_reads
                                         ? "exec sleep 1000"
                                         : "cat > /dev/null\n(while :; do :; done) &\nwhile :; do :; done";
            std::ofstream(bin / "ffmpeg") << "#!/bin/sh\necho $$ > \"" << encoder_id.string() << "\"\n" << body << "\n";
            fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
            env["GENESIS_HD_SCALE"] = "4";
            env["KV_REC"] = "1";
            env["PATH"] = bin.string() + ":/usr/bin:/bin";
        }
        KorvrunStarted p = korvrun_start(KORVRUN_BIN, args, env, user);
        ASSERT_GT(p.pid, 0);
        auto give_up = [&](const char* why) {
            ::kill(p.pid, SIGKILL);
            xtest.server.resume();
            const std::string id = read_whole_file(encoder_id);
            if (!id.empty())
                ::kill(-std::stoi(id), SIGKILL);
            ADD_FAILURE() << why << ":\n" << korvrun_finish(p).err;
        };
        std::chrono::steady_clock::time_point quit_at;
        Window w = 0;
        if (c.quit == Quit::frame_limit || c.quit == Quit::script_exit) {
            quit_at = std::chrono::steady_clock::now();
        } else {
            // An encoder that never reads holds the first frame's write, which follows the recording's
            // line at once: the quit comes while the main thread waits there.
            const bool shown = wait_for([&] {
                if ((w = find_window(x, "Korvantis (English)")) == 0)
                    return false;
                if (recording)
                    return read_whole_file(p.err).find("[REC] recording to ") != std::string::npos;
                return count_lines(user / "frames.log") >= 30;
            });
            if (!shown) {
                give_up("no window, 30 frames and a recording");
                return;
            }
            const bool in_menu = c.quit == Quit::close_in_slot_menu || c.quit == Quit::close_in_rewind_menu;
            if (in_menu && !(wait_for([&] { return window_takes_focus(x, w); }) &&
                             (XTestKeys{x}.tap(c.quit == Quit::close_in_slot_menu ? XK_F7 : XK_F8),
                              wait_for([&] { return shows_more_than_black(x, w); })))) {
                give_up("the menu never showed");
                return;
            }
            quit_at = std::chrono::steady_clock::now();
            if (c.quit == Quit::escape_in_slot_saves) {
                // The main thread writes the first save when the keys come: they wait for it.
                if (!wait_for([&] { return window_takes_focus(x, w); })) {
                    give_up("the window never took the focus");
                    return;
                }
                XTestKeys{x}.tap(XK_F1, {XK_Shift_L});
                if (!wait_for([&] { return read_whole_file(p.err).find("\n[slow-fsync] ") != std::string::npos; },
                              20000)) {
                    give_up("the first slot save never wrote");
                    return;
                }
                quit_at = std::chrono::steady_clock::now();
                XTestKeys{x}.tap(XK_Escape);
                XTestKeys{x}.tap(XK_F2, {XK_Shift_L});
            } else if (c.quit == Quit::display_lost) {
                // The test's own connection goes first: Xlib would end this process with the server.
                XCloseDisplay(xtest.x);
                xtest.x = x = nullptr;
                xtest.server.kill_keeping_number(SIGKILL);
            } else if (c.quit == Quit::escape) {
                if (!wait_for([&] { return window_takes_focus(x, w); })) {
                    give_up("the window never took the focus");
                    return;
                }
                XTestKeys{x}.tap(XK_Escape);
            } else {
                press_close_button(x, w);
            }
            // The window is hidden before the battery RAM's write begins.
            if (c.holds == Holds::battery_write_slow) {
                if (!wait_for([&] { return read_whole_file(p.err).find("\n[slow-fsync] ") != std::string::npos; },
                              20000)) {
                    give_up("the battery RAM was never written");
                    return;
                }
                XWindowAttributes a{};
                EXPECT_TRUE(XGetWindowAttributes(x, w, &a) && a.map_state != IsViewable)
                    << "the window still shows while the battery RAM is written";
            }
            if (c.holds == Holds::display_stopped &&
                !(stop_process(xtest.server.pid) &&
                  wait_for([&] { return main_thread_waits_for_an_answer(p.pid) || peek_end(p.pid).ended; }, 20000))) {
                give_up("the run never waited on the stopped display");
                return;
            }
        }
        // Within the patience, the bound, the frame write's limit and a loaded machine's slack, and
        // never the end's own 10 s twice.
        const Ended e = wait_end(p.pid, 30000);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - quit_at);
        if (!e.ended)
            ::kill(p.pid, SIGKILL);
        const KorvrunRun r = korvrun_finish(p);
        xtest.server.resume();
        const std::string id = read_whole_file(encoder_id);
        const std::vector<pid_t> left = process_group_left(id.empty() ? 0 : std::stoi(id));
        if (!e.ended) {
            ADD_FAILURE() << "still running 30 s after the quit:\n" << r.err;
            return;
        }
        EXPECT_EQ(e.signal, 0) << r.err;
        EXPECT_EQ(e.code, c.code) << r.err;
        EXPECT_LT(took.count(), 20000) << r.err;
        if (c.holds == Holds::battery_write_slow) {
            EXPECT_EQ(r.err.find("[session] loop ended"), std::string::npos) << "not said as the player's quit:\n" << r.err;
        }
        if (c.quit == Quit::display_lost) {
            // The main thread left the present it lost the display in: what it waits on is ffmpeg.
            EXPECT_EQ(r.err.find("the display did not answer"), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(" of the display's loss it waits for ffmpeg to finish the video, and ends once that "
                                 "is done"),
                      std::string::npos)
                << r.err;
        }
        EXPECT_TRUE(left.empty()) << left.size() << " of the encoder's group left:\n" << r.err;
        if (recording) {
            EXPECT_FALSE(id.empty()) << "no encoder was started:\n" << r.err;
        }
        const auto said = std::distance(std::sregex_iterator(r.err.begin(), r.err.end(), c.line), std::sregex_iterator());
        EXPECT_EQ(said, 1) << r.err;
        EXPECT_EQ(r.err.find("at work of its own"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("\n[SRAM] flushed "), std::string::npos) << r.err;
        const std::string battery = read_whole_file(battery_file);
        EXPECT_EQ(battery.size(), SRAM_SIZE) << r.err;
        if (battery.size() == SRAM_SIZE) {
            EXPECT_EQ(static_cast<uint8_t>(battery[changed_at]), change) << "the change";
        }
        EXPECT_TRUE(folder_free(user)) << "the folder is still held";
    }
};

} // namespace

// The player's quit and the frame limit, each with what the end waits on held for good.
TEST_F(RunnerQuit, AQuitEndsInBoundedTimeWhateverItWaitsOn)
{
    const QuitCase cases[] = {
        {"Escape, the sound device's close never returns", Quit::escape, Holds::sound_close,
         sound_close_said("the player's quit")},
        {"the close button, the sound device's close never returns", Quit::close_button, Holds::sound_close,
         sound_close_said("the player's quit")},
        {"the frame limit, the sound device's close never returns", Quit::frame_limit, Holds::sound_close,
         sound_close_said("the frame limit")},
        {"Escape, ffmpeg works for good once its input ends", Quit::escape, Holds::encoder_busy_at_end,
         std::regex(CUT_AT_THE_CLOSE)},
        {"Escape, ffmpeg never reads a frame", Quit::escape, Holds::encoder_never_reads,
         std::regex(CUT_AT_THE_FIRST_WRITE)},
        {"the close button, ffmpeg never reads a frame", Quit::close_button, Holds::encoder_never_reads,
         std::regex(CUT_AT_THE_FIRST_WRITE)},
        {"Escape, then the X server stopped", Quit::escape, Holds::display_stopped,
         std::regex(R"(\n\[session\] the game('s end was written; the display did not answer| did not reach its )"
                    R"(end) within [0-9.]+ m?s of the player's quit )")},
    };
    for (const auto& c : cases)
        run_case(c);
}

// The other ways of ending are asked as the quit is: a script's exit, the window's close under each
// menu, a quit met before the game's own work, the display's loss while recording.
TEST_F(RunnerQuit, EveryWayOfEndingIsAskedAsTheQuitIs)
{
    const QuitCase cases[] = {
        // The script's exit returns through SDL's teardown as every other end does, its code kept.
        {"a script's exit, the sound device's close never returns", Quit::script_exit, Holds::sound_close,
         sound_close_said("the script's exit"),
         7},
        // The window's close under a menu is the player's quit: named so, the window hidden before
        // the battery RAM's write.
        {"the close button under the slot menu, a slow battery write", Quit::close_in_slot_menu,
         Holds::battery_write_slow,
         std::regex(WRITING_AFTER_THE_QUIT)},
        {"the close button under the rewind menu, a slow battery write", Quit::close_in_rewind_menu,
         Holds::battery_write_slow,
         std::regex(WRITING_AFTER_THE_QUIT)},
        // The quit is asked where it is met: the slot save the same events then ask for is the game's
        // work of its own after the quit, said once.
        {"Escape before a slot save, each of its fsyncs slow", Quit::escape_in_slot_saves, Holds::slot_save_slow,
         std::regex(WRITING_AFTER_THE_QUIT)},
        // The display's loss asks the end as a quit does: the recording's close has the end's bound.
        {"the X server killed, ffmpeg works for good once its input ends", Quit::display_lost,
         Holds::encoder_busy_at_end,
         std::regex(CUT_AT_THE_CLOSE)},
    };
    for (const auto& c : cases)
        run_case(c);
}

namespace {

// A steady tone: the PSG's channel 0 at full volume, its period ($0FE, about 440 Hz) written once.
// Then the mark in battery RAM and a count beside it that changes all the time: only the end's
// write reaches the battery file.
const std::string TONE_PROGRAM = std::string(R"(
    .text
start:
    move.b  #0x8E, 0xC00011
    move.b  #0x0F, 0xC00011
    move.b  #0x90, 0xC00011)") + MARK_ALWAYS_LOOP;

// What the device was handed between two offsets of the disk driver's file: the first and last
// byte that is not silence, and how many are not.
struct Heard {
    static constexpr uint64_t none = ~0ull;
    uint64_t first = none, last = none, bytes = 0;
};
Heard heard_in(const fs::path& p, uint64_t from, uint64_t to)
{
    Heard h;
    std::ifstream in(p, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(from));
    std::vector<char> chunk(65536);
    for (uint64_t at = from; in && at < to;) {
        in.read(chunk.data(), static_cast<std::streamsize>(std::min<uint64_t>(chunk.size(), to - at)));
        const auto got = static_cast<uint64_t>(in.gcount());
        for (uint64_t i = 0; i < got; ++i) {
            if (chunk[i] == 0)
                continue;
            if (h.first == Heard::none)
                h.first = at + i;
            h.last = at + i;
            ++h.bytes;
        }
        at += got;
        if (got == 0)
            break;
    }
    return h;
}

uint64_t size_of(const fs::path& p)
{
    std::error_code ec;
    const auto size = fs::file_size(p, ec);
    return ec ? 0 : static_cast<uint64_t>(size);
}

} // namespace

// SIGTERM with the X server stopped (the main thread waits on it): the end is made without the
// main thread, and its battery RAM write is slow (each fsync of the battery file 5 s). The game's
// tone plays on up to the end's line (the bridge loops its last period while the game is stuck),
// and the sound callback hands silence from the end's first step through the write: SDL's disk
// driver writes what the callback hands to a file, one device buffer at about the device's pace.
// The run ends with exit code 0 and the mark kept.
TEST_F(RunnerQuit, TheEndSilencesTheSoundBeforeItsWrites)
{
    // What of the sound before the silence may reach the file after the end's line is seen: the
    // buffer of a callback already under way (1,024 frames of 4 bytes; measured, that one or none),
    // one more the disk file's stdio may hold, and the rest for an end thread that a loaded machine
    // holds between its line and the silence. 8 buffers, about 170 ms at 48 kHz.
    constexpr uint64_t SLACK_BYTES = 8 * 1024 * 4;
    XvfbServer server;
    if (!server.start_own())
        GTEST_SKIP() << server.why;
    const fs::path image = dir_ / "kv-tone.md";
    {
        FixtureImage img;
        std::string error;
        ASSERT_TRUE(fixture_program_image(&img, TONE_PROGRAM, 0x300001, 0x300000 + SRAM_SIZE - 1, &error) &&
                    img.write(image.string(), &error))
            << error;
    }
    const fs::path user = fresh("user_silence");
    const fs::path sound = user / "sound.raw";
    KorvrunStarted p = korvrun_start(KORVRUN_BIN, {"--max-frames", "1000000", image.string()},
                                     {{"DISPLAY", server.name},
                                      {"SDL_VIDEODRIVER", "x11"},
                                      {"SDL_AUDIODRIVER", "disk"},
                                      {"SDL_DISKAUDIOFILE", sound.string()},
                                      {"SDL_DISKAUDIODELAY", KORVRUN_UNSET},
                                      {"GENESIS_USER_DIR", user.string()},
                                      {"GENESIS_FRAME_LOG", (user / "frames.log").string()},
                                      {"LD_PRELOAD", KORVRUN_TEST_SLOW_FSYNC},
                                      {"KORV_TEST_SLOW_FSYNC_MATCH", "kv-tone.srm"},
                                      {"KORV_TEST_SLOW_FSYNC_MS", "5000"},
                                      {"KORV_TEST_END_PATIENCE_MS", std::to_string(PATIENCE_MS)},
                                      {"KORV_TEST_END_BOUND_MS", std::to_string(BOUND_MS)}},
                                     user);
    ASSERT_GT(p.pid, 0);
    auto give_up = [&](const std::string& why) {
        ::kill(p.pid, SIGKILL);
        server.resume();
        return why + ":\n" + korvrun_finish(p).err;
    };
    // 30 frames, the device's rate said, and the tone in the file.
    const std::regex bridge_line(R"(\[audio\] DRC bridge: [0-9]+ Hz internal -> ([0-9]+) Hz device)");
    uint64_t rate = 0, scanned = 0;
    bool tone = false;
    const bool playing = wait_for([&] {
        if (peek_end(p.pid).ended)
            return true;
        std::smatch m;
        const std::string err = read_whole_file(p.err);
        if (rate == 0 && std::regex_search(err, m, bridge_line))
            rate = std::stoull(m[1]);
        const uint64_t size = size_of(sound);
        tone = tone || heard_in(sound, scanned, size).bytes > 0;
        scanned = size;
        return rate > 0 && tone && count_lines(user / "frames.log") >= 30;
    });
    if (peek_end(p.pid).ended) {
        const KorvrunRun r = korvrun_finish(p);
        server.resume();
        if (r.err.find("'disk' not available") != std::string::npos)
            GTEST_SKIP() << "this SDL has no disk audio driver:\n" << r.err;
        FAIL() << "the run ended before the tone played:\n" << r.err;
    }
    if (!playing)
        FAIL() << give_up(rate == 0 ? "the sound device never opened" : tone ? "no 30 frames" : "the tone never played");
    // The main thread waits on the stopped server when the signal comes.
    if (!(stop_process(server.pid) && wait_for([&] { return main_thread_waits_for_an_answer(p.pid); }, 20000)))
        FAIL() << give_up("the main thread never waited on the stopped X server");
    ::kill(p.pid, SIGTERM);
    // Where the device's file stood once the end's line was said, and once the battery RAM was
    // written (watched every millisecond).
    const std::string said = "): it writes what it keeps and ends without the display\n";
    uint64_t said_at = Heard::none, flushed_at = Heard::none;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (flushed_at == Heard::none && std::chrono::steady_clock::now() < until && !peek_end(p.pid).ended) {
        const std::string err = read_whole_file(p.err);
        const size_t line = err.find(said);
        if (line != std::string::npos && said_at == Heard::none)
            said_at = size_of(sound);
        if (line != std::string::npos && err.find("\n[SRAM] flushed ", line) != std::string::npos)
            flushed_at = size_of(sound);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const Ended e = wait_end(p.pid, 30000);
    const KorvrunRun r = korvrun_finish(p);
    server.resume();
    ASSERT_TRUE(e.ended) << "still running 30 s after SIGTERM:\n" << r.err;
    EXPECT_EQ(e.signal, 0) << r.err;
    EXPECT_EQ(e.code, 0) << r.err;
    ASSERT_NE(r.err.find("[session] the game did not reach its end within "), std::string::npos) << r.err;
    ASSERT_NE(said_at, Heard::none) << "the end's line never came:\n" << r.err;
    ASSERT_NE(flushed_at, Heard::none) << "the battery RAM was not written after the end's line:\n" << r.err;
    EXPECT_NE(r.err.find("\n[slow-fsync] "), std::string::npos) << "the disk was never slow:\n" << r.err;
    const uint64_t per_second = rate * 4; // 16-bit stereo
    const auto ms = [&](uint64_t bytes) { return std::to_string(bytes * 1000 / per_second) + " ms"; };
    // The tone went on up to the end, and the device played through most of the write.
    EXPECT_GT(heard_in(sound, said_at - std::min(said_at, per_second / 2), said_at).bytes, 0u)
        << "the tone stopped before the end's line:\n" << r.err;
    ASSERT_GE(flushed_at, said_at + SLACK_BYTES + per_second)
        << "the device played " << ms(flushed_at - said_at) << " through the write:\n" << r.err;
    const Heard after = heard_in(sound, said_at + SLACK_BYTES, flushed_at);
    EXPECT_EQ(after.bytes, 0u) << "the sound went on after the end's line, from " << ms(after.first - said_at)
                               << " to " << ms(after.last - said_at) << " after it, of the " << ms(flushed_at - said_at)
                               << " the write took:\n" << r.err;
    const std::string battery = read_whole_file(user / "kv-tone.srm");
    ASSERT_EQ(battery.size(), SRAM_SIZE) << r.err;
    EXPECT_EQ(static_cast<uint8_t>(battery[5]), 0xA5) << "the mark";
    EXPECT_TRUE(folder_free(user)) << "the folder is still held";
}
