#include "port/video/video_pipe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "host/main/korvrun_run_test_support.h"

namespace {

class VideoPipeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kv-video-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // As the runner does from its first line: a write to an encoder that went away fails.
        std::signal(SIGPIPE, SIG_IGN);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // A stand-in encoder: a small script at an absolute path.
    std::string stand_in(const std::string& name, const std::string& body)
    {
        std::string path = dir_ + "/" + name;
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        chmod(path.c_str(), 0755);
        return path;
    }
    std::string slurp(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // The pid a stand-in wrote to `name`, once it is there (0 when it never comes).
    pid_t pid_in(const std::string& name)
    {
        for (int i = 0; i < 500; ++i) {
            const std::string text = slurp(dir_ + "/" + name);
            if (!text.empty() && text.back() == '\n')
                return static_cast<pid_t>(std::stol(text));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return 0;
    }
    std::string dir_;
};

// Alive: there and not ended (an ended process left unreaped by its new parent does nothing).
bool alive(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return false;
    const size_t name_end = line.rfind(')');
    return name_end != std::string::npos && name_end + 2 < line.size() && line[name_end + 2] != 'Z' &&
           line[name_end + 2] != 'X';
}

TEST_F(VideoPipeTest, ArgumentVector)
{
    struct Case {
        const char* codec;
        std::vector<std::string> codec_words;
    };
    for (const Case& c : {Case{nullptr, {"libx264", "-preset", "veryfast"}}, Case{"", {"libx264", "-preset", "veryfast"}},
                          Case{"  libx265   -crf 20 ", {"libx265", "-crf", "20"}}}) {
        SCOPED_TRACE(c.codec ? c.codec : "(unset)");
        std::vector<std::string> expected = {"/usr/bin/ffmpeg", "-loglevel", "error", "-y", "-f", "rawvideo",
                                             "-pix_fmt", "bgra", "-s", "1664x896", "-r", "59.922743", "-i", "-",
                                             "-c:v"};
        expected.insert(expected.end(), c.codec_words.begin(), c.codec_words.end());
        for (const char* tail : {"-b:v", "30M", "-pix_fmt", "yuv420p", "/v/rec-1.mp4"})
            expected.emplace_back(tail);
        EXPECT_EQ(video_ffmpeg_argv("/usr/bin/ffmpeg", 1664, c.codec, "/v/rec-1.mp4"), expected);
    }
}

TEST_F(VideoPipeTest, StandInReceivesTheArgumentsAndTheFrames)
{
    std::string program = stand_in("enc", "printf '%s\\n' \"$@\" > " + dir_ + "/argv; cat > " + dir_ + "/stdin");
    std::vector<std::string> argv = {program, "-s", "a b", "x;y"};
    VideoPipe pipe;
    ASSERT_EQ(video_pipe_open(argv, &pipe), 0);
    std::vector<uint8_t> frame(1280 * VIDEO_REC_ROWS * 4);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<uint8_t>(i * 7);
    ASSERT_TRUE(video_pipe_write(pipe, frame.data(), frame.size()));
    ASSERT_TRUE(video_pipe_write(pipe, frame.data(), frame.size()));
    EXPECT_EQ(video_pipe_close(pipe), 0);
    EXPECT_EQ(pipe.fd, -1);
    EXPECT_EQ(slurp(dir_ + "/argv"), "-s\na b\nx;y\n"); // no shell splitting or interpretation
    std::string got = slurp(dir_ + "/stdin");
    ASSERT_EQ(got.size(), 2 * frame.size());
    EXPECT_EQ(std::vector<uint8_t>(got.begin() + static_cast<long>(frame.size()), got.end()), frame);
}

TEST_F(VideoPipeTest, EncoderThatDiesEarlyFailsTheWriteWithoutKillingUs)
{
    std::string program = stand_in("dies", "exit 3");
    VideoPipe pipe;
    ASSERT_EQ(video_pipe_open({program}, &pipe), 0);
    std::vector<uint8_t> frame(1664 * VIDEO_REC_ROWS * 4, 0x40);
    bool accepted = true;
    for (int i = 0; i < 4 && accepted; ++i)
        accepted = video_pipe_write(pipe, frame.data(), frame.size());
    EXPECT_FALSE(accepted);
    EXPECT_EQ(video_pipe_close(pipe), 3);
    EXPECT_FALSE(video_pipe_write(pipe, frame.data(), 1)); // closed
}

using Clock = std::chrono::steady_clock;

long long ms_since(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The close waits while the encoder works on its file, and a wrapper while the encoder it started
// works (the group's processor time); one that does not finish is ended with its whole group within
// the wait's bounds. A close that never returns fails the test once the group is killed.
TEST_F(VideoPipeTest, CloseEndsAnEncoderThatDoesNotFinish)
{
    // A wrapper that runs the encoder (`child`, which writes its pid to "child") and waits for it.
    auto wrapping = [this](const std::string& child) {
        return "/bin/sh -c 'echo $$ > " + dir_ + "/child\n" + child + "'\nexit $?";
    };
    const struct {
        const char* name;
        std::string body; // after "echo $$ > pid"
        VideoPipeWait wait;
        bool cut;
        int status;
        bool child = false;
    } cases[] = {
        {"works on its file longer than the idle bound",
         "cat > /dev/null\ni=0\nwhile [ $i -lt 1500000 ]; do i=$((i+1)); done\nexit 4", {1000, -1, 500}, false, 4},
        {"never reads, ended by SIGTERM", "exec sleep 1000", {500, -1, 500}, true, -1},
        {"reads all, ignores SIGTERM", "trap '' TERM\ncat > /dev/null\nexec sleep 1000", {500, -1, 500}, true, -1},
        {"works forever, past the total bound", "while :; do :; done", {60000, 800, 500}, true, -1},
        {"a wrapper waits while its child works longer than the idle bound",
         wrapping("cat > /dev/null; i=0; while [ $i -lt 1500000 ]; do i=$((i+1)); done; exit 0"), {1000, -1, 500},
         false, 0, true},
        {"a wrapper whose child never exits", wrapping("exec sleep 1000"), {500, -1, 500}, true, -1, true},
        {"a wrapper whose child ignores SIGTERM", wrapping("trap \"\" TERM; exec sleep 1000"), {500, -1, 500}, true, -1,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir_ + "/pid");
        std::filesystem::remove(dir_ + "/child");
        const std::string program = stand_in("enc", "echo $$ > " + dir_ + "/pid\n" + c.body);
        VideoPipe pipe;
        ASSERT_EQ(video_pipe_open({program}, &pipe), 0);
        const pid_t pid = pipe.pid;
        std::vector<uint8_t> frame(32 * 1024, 0x11);
        EXPECT_TRUE(video_pipe_write(pipe, frame.data(), frame.size())); // within the pipe's buffer
        // The program's own process (its pid file), and the child it runs, before the close's wait
        // is timed.
        EXPECT_EQ(pid_in("pid"), pid);
        const pid_t child = c.child ? pid_in("child") : 0;
        if (c.child) {
            EXPECT_GT(child, 0) << "the wrapper's child started";
        }
        const Clock::time_point start = Clock::now();
        bool cut = !c.cut;
        auto closing = std::async(std::launch::async, [&] { return video_pipe_close(pipe, c.wait, &cut); });
        const int bound_ms = (c.wait.total_ms >= 0 ? c.wait.total_ms : c.wait.idle_ms) + 2 * c.wait.grace_ms + 5000;
        if (closing.wait_for(std::chrono::milliseconds(c.cut ? bound_ms : 60000)) != std::future_status::ready) {
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            closing.get();
            ADD_FAILURE() << "the close did not return";
            continue;
        }
        EXPECT_EQ(closing.get(), c.status);
        EXPECT_EQ(cut, c.cut);
        if (child > 0 && alive(child)) {
            ADD_FAILURE() << "the wrapper's child " << child << " is left";
            ::kill(child, SIGKILL);
        }
        EXPECT_EQ(pipe.fd, -1);
        EXPECT_EQ(pipe.pid, -1);
        const pid_t left = ::waitpid(pid, nullptr, WNOHANG); // -1: the close reaped it
        EXPECT_EQ(left, -1) << "reaped";
        if (left == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (c.cut) {
            EXPECT_GE(ms_since(start), c.wait.total_ms >= 0 ? c.wait.total_ms : c.wait.idle_ms) << "given its time";
        }
    }
}

std::atomic<bool> end_asked{false};
bool asked() { return end_asked; }

// Once the run is asked to end, the close ends the encoder after the end's limit, counted from the
// later of the close's start and the ask, whatever it does; before that, one that rests while it
// finishes its file is let finish.
TEST_F(VideoPipeTest, AnEndAskedLimitsTheClose)
{
    const struct {
        const char* name;
        std::string body;
        int asked_after_ms; // of the close's start; -1: never
        bool cut;
        int status;
    } cases[] = {
        {"works for good after its input, the end asked before the close",
         "cat > /dev/null\nwhile :; do :; done", 0, true, -1},
        {"works for good after its input, the end asked during the close",
         "cat > /dev/null\nwhile :; do :; done", 700, true, -1},
        {"rests longer than the end's limit, the end never asked", "cat > /dev/null\nsleep 1\nexit 4", -1, false, 4},
    };
    VideoPipeWait wait{60000, -1, 500};
    wait.ending = asked;
    wait.ending_ms = 800;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        end_asked = c.asked_after_ms == 0;
        VideoPipe pipe;
        ASSERT_EQ(video_pipe_open({stand_in("enc", c.body)}, &pipe), 0);
        const pid_t pid = pipe.pid;
        const Clock::time_point start = Clock::now();
        bool cut = !c.cut;
        auto closing = std::async(std::launch::async, [&] { return video_pipe_close(pipe, wait, &cut); });
        if (c.asked_after_ms > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(c.asked_after_ms));
            end_asked = true;
        }
        if (closing.wait_for(std::chrono::milliseconds(c.asked_after_ms + wait.ending_ms + 2 * wait.grace_ms + 5000)) !=
            std::future_status::ready) {
            ::kill(-pid, SIGKILL);
            closing.get();
            ADD_FAILURE() << "the close did not return";
            continue;
        }
        const long long took = ms_since(start);
        EXPECT_EQ(closing.get(), c.status);
        EXPECT_EQ(cut, c.cut);
        if (c.cut) {
            EXPECT_GE(took, std::max(c.asked_after_ms, 0) + wait.ending_ms) << "given the end's limit";
        }
    }
    end_asked = false;
}

// A cut wrapper's encoder gets SIGTERM too (the whole group's), so that it can finish its file.
TEST_F(VideoPipeTest, ACutWrappersEncoderGetsSigterm)
{
    const std::string note = dir_ + "/note", ready = dir_ + "/ready";
    const std::string encoder = stand_in("encoder", "trap 'echo SIGTERM > " + note + "; exit 0' TERM\n: > " + ready +
                                                        "\nwhile :; do sleep 0.05; done");
    const std::string wrapper = stand_in("wrapper", encoder + " 2> /dev/null &\nwait");
    VideoPipe pipe;
    ASSERT_EQ(video_pipe_open({wrapper}, &pipe), 0);
    const pid_t pid = pipe.pid;
    for (int i = 0; i < 1000 && !std::filesystem::exists(ready); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(std::filesystem::exists(ready)) << "the encoder set its trap";
    bool cut = false;
    auto closing = std::async(std::launch::async, [&] { return video_pipe_close(pipe, {300, 300, 5000}, &cut); });
    if (closing.wait_for(std::chrono::seconds(15)) != std::future_status::ready) {
        ::kill(-pid, SIGKILL);
        closing.get();
        FAIL() << "the close did not return";
    }
    closing.get();
    EXPECT_TRUE(cut);
    const std::string said = slurp(note);
    EXPECT_EQ(said, "SIGTERM\n") << "the wrapper's encoder got SIGTERM";
    if (said.empty())
        ::kill(-pid, SIGKILL); // the encoder left
}

// Another thread ends the encoder while a write blocks on it (it never reads): the write fails,
// the descriptor is left to the writer, whose close then finds the encoder reaped. Where a wrapper
// runs the encoder, the wrapper's child holds the pipe too: the whole group is ended.
TEST_F(VideoPipeTest, EndingTheEncoderFailsAWriteThatBlocks)
{
    const struct {
        const char* name;
        std::string body;
        bool child;
    } cases[] = {
        {"the encoder itself", "exec sleep 1000", false},
        {"a wrapper's child", "/bin/sh -c 'echo $$ > " + dir_ + "/child\nexec sleep 1000'\nexit $?", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir_ + "/child");
        const std::string program = stand_in("enc", c.body);
        VideoPipe pipe;
        ASSERT_EQ(video_pipe_open({program}, &pipe), 0);
        const pid_t pid = pipe.pid;
        const int fd = pipe.fd;
        const pid_t child = c.child ? pid_in("child") : 0;
        if (c.child) {
            EXPECT_GT(child, 0) << "the wrapper's child started";
        }
        std::vector<uint8_t> frame(1280 * VIDEO_REC_ROWS * 4, 0x22);
        auto writing =
            std::async(std::launch::async, [&] { return video_pipe_write(pipe, frame.data(), frame.size()); });
        EXPECT_EQ(writing.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout) << "the write blocks";
        const Clock::time_point start = Clock::now();
        EXPECT_EQ(video_pipe_end_encoder(pipe, 500), -1);
        EXPECT_LT(ms_since(start), 5000);
        if (writing.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            if (child > 0)
                ::kill(child, SIGKILL);
            writing.get();
            video_pipe_close(pipe);
            ADD_FAILURE() << "the write still blocks";
            continue;
        }
        EXPECT_FALSE(writing.get());
        EXPECT_EQ(pipe.fd, fd);
        EXPECT_EQ(pipe.pid, -1);
        EXPECT_EQ(video_pipe_close(pipe), -1);
        EXPECT_EQ(pipe.fd, -1);
        if (child > 0) {
            EXPECT_FALSE(alive(child)) << "the wrapper's child is left";
        }
    }
}

// The run's end made on another thread while this one waits on the encoder: in the close, for one
// that does not finish its file, or in the end of one that ignores SIGTERM (a stalled write's cut).
// The end from there finds the encoder taken by this thread, yet ends its whole group without
// waiting on this thread: it is back within its grace with none of the group left, and this
// thread's wait ends then, long before its own limits.
TEST_F(VideoPipeTest, AnEndFromAnotherThreadEndsTheGroupThisThreadWaitsFor)
{
    const std::string armed = dir_ + "/armed", ready = dir_ + "/ready";
    const struct {
        const char* name;
        std::string body; // writes `armed` once its trap is set, `ready` once this thread waits on it
        bool closing;     // this thread in the close, else ending it (SIGKILL after 5 s)
        size_t members;   // of the group, at least, as the end comes
    } cases[] = {
        {"the close, an encoder that never finishes its file",
         ": > " + armed + "\ncat > /dev/null\n: > " + ready + "\nwhile :; do :; done", true, 1},
        {"the close, an encoder that ignores SIGTERM",
         "trap '' TERM\n: > " + armed + "\ncat > /dev/null\n: > " + ready + "\nwhile :; do :; done", true, 1},
        {"the close, a wrapper whose child never finishes its file",
         ": > " + armed + "\n/bin/sh -c 'cat > /dev/null; : > " + ready + "; while :; do :; done'\nexit $?", true, 2},
        {"the end of an encoder that ignores SIGTERM",
         "trap ': > " + ready + "' TERM\n: > " + armed + "\nwhile :; do sleep 0.05; done", false, 1},
    };
    constexpr int GRACE_MS = 200; // of the end from the other thread
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(armed);
        std::filesystem::remove(ready);
        VideoPipe pipe;
        ASSERT_EQ(video_pipe_open({stand_in("enc", c.body)}, &pipe), 0);
        const pid_t pid = pipe.pid;
        for (int i = 0; i < 1000 && !std::filesystem::exists(armed); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        bool cut = false;
        auto waiting = std::async(std::launch::async, [&] {
            return c.closing ? video_pipe_close(pipe, {60000, -1, 500}, &cut) : video_pipe_end_encoder(pipe, 5000);
        });
        auto give_up = [&](const std::string& why) {
            ::kill(-pid, SIGKILL);
            waiting.wait();
            ADD_FAILURE() << why;
        };
        for (int i = 0; i < 1000 && !(std::filesystem::exists(ready) && pipe.pid == -1); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!std::filesystem::exists(ready) || pipe.pid != -1) {
            give_up("the encoder never waited on this thread");
            continue;
        }
        EXPECT_GE(process_group_members(pid).size(), c.members);
        const Clock::time_point start = Clock::now();
        auto ending = std::async(std::launch::async, [&] { return video_pipe_end_encoder(pipe, GRACE_MS); });
        if (ending.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            give_up("the end from the other thread waited");
            ending.wait();
            continue;
        }
        EXPECT_EQ(ending.get(), -1) << "reaped by the thread that waits for it";
        EXPECT_LT(ms_since(start), 2 * GRACE_MS + 2000);
        const std::vector<pid_t> left = process_group_left(pid);
        EXPECT_TRUE(left.empty()) << left.size() << " of the encoder's group left once the end returned";
        if (waiting.wait_for(std::chrono::seconds(3)) != std::future_status::ready) {
            give_up("this thread's wait went on after the end");
            continue;
        }
        EXPECT_EQ(waiting.get(), -1);
        EXPECT_EQ(cut, c.closing);
        EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1) << "reaped";
    }
}

// The runner ignores SIGPIPE once, from its first line; starting an encoder leaves the process's
// SIGPIPE as it was.
TEST_F(VideoPipeTest, StartingAnEncoderLeavesSigpipeAlone)
{
    struct sigaction after {};
    struct sigaction was {};
    ASSERT_EQ(::sigaction(SIGPIPE, nullptr, &was), 0);
    std::signal(SIGPIPE, SIG_DFL);
    VideoPipe pipe;
    ASSERT_EQ(video_pipe_open({stand_in("enc", "cat > /dev/null")}, &pipe), 0);
    ::sigaction(SIGPIPE, nullptr, &after);
    EXPECT_EQ(video_pipe_close(pipe), 0);
    ::sigaction(SIGPIPE, &was, nullptr);
    EXPECT_EQ(after.sa_handler, SIG_DFL);
}

TEST_F(VideoPipeTest, MissingEncoderDoesNotStart)
{
    VideoPipe pipe;
    EXPECT_NE(video_pipe_open({dir_ + "/no-such-ffmpeg"}, &pipe), 0);
    EXPECT_EQ(pipe.fd, -1);
}

TEST_F(VideoPipeTest, FolderAndNamesOfRecordings)
{
    setenv("GENESIS_USER_DIR", dir_.c_str(), 1);
    EXPECT_EQ(video_rec_folder(), dir_ + "/video");
    setenv("GENESIS_USER_DIR", "", 1);
    EXPECT_EQ(video_rec_folder(), "../video");
    unsetenv("GENESIS_USER_DIR");
    EXPECT_EQ(video_rec_folder(), "../video");

    std::string stamp = "20260101-120000";
    EXPECT_EQ(video_rec_base_name(dir_, stamp), dir_ + "/rec-" + stamp);
    std::ofstream(dir_ + "/rec-" + stamp + ".mp4") << "x";
    EXPECT_EQ(video_rec_base_name(dir_, stamp), dir_ + "/rec-" + stamp + "-2");
    std::ofstream(dir_ + "/rec-" + stamp + "-2.csv") << "x";
    EXPECT_EQ(video_rec_base_name(dir_, stamp), dir_ + "/rec-" + stamp + "-3");
}

} // namespace
