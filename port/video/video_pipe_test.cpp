#include "port/video/video_pipe.h"

#include <gtest/gtest.h>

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

namespace {

class VideoPipeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kv-video-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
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
    std::string dir_;
};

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

// The close waits while the encoder works on its file; one that does not finish is ended within
// the wait's bounds. A close that never returns fails the test once the encoder is killed.
TEST_F(VideoPipeTest, CloseEndsAnEncoderThatDoesNotFinish)
{
    const struct {
        const char* name;
        const char* body; // after "echo $$ > pid"
        VideoPipeWait wait;
        bool cut;
        int status;
    } cases[] = {
        {"works on its file longer than the idle bound",
         "cat > /dev/null\ni=0\nwhile [ $i -lt 1500000 ]; do i=$((i+1)); done\nexit 4", {1000, -1, 500}, false, 4},
        {"never reads, ended by SIGTERM", "exec sleep 1000", {500, -1, 500}, true, -1},
        {"reads all, ignores SIGTERM", "trap '' TERM\ncat > /dev/null\nexec sleep 1000", {500, -1, 500}, true, -1},
        {"works forever, past the total bound", "while :; do :; done", {60000, 800, 500}, true, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir_ + "/pid");
        const std::string program = stand_in("enc", "echo $$ > " + dir_ + "/pid\n" + c.body);
        VideoPipe pipe;
        ASSERT_EQ(video_pipe_open({program}, &pipe), 0);
        const pid_t pid = pipe.pid;
        std::vector<uint8_t> frame(32 * 1024, 0x11);
        EXPECT_TRUE(video_pipe_write(pipe, frame.data(), frame.size())); // within the pipe's buffer
        // The program's own process (its pid file), before the close's wait is timed.
        for (int i = 0; i < 500 && slurp(dir_ + "/pid").empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const Clock::time_point start = Clock::now();
        bool cut = !c.cut;
        auto closing = std::async(std::launch::async, [&] { return video_pipe_close(pipe, c.wait, &cut); });
        const int bound_ms = (c.wait.total_ms >= 0 ? c.wait.total_ms : c.wait.idle_ms) + 2 * c.wait.grace_ms + 5000;
        if (closing.wait_for(std::chrono::milliseconds(c.cut ? bound_ms : 60000)) != std::future_status::ready) {
            ::kill(pid, SIGKILL);
            closing.get();
            ADD_FAILURE() << "the close did not return";
            continue;
        }
        EXPECT_EQ(closing.get(), c.status);
        EXPECT_EQ(cut, c.cut);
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

// Another thread ends the encoder while a write blocks on it (it never reads): the write fails,
// the descriptor is left to the writer, whose close then finds the encoder reaped.
TEST_F(VideoPipeTest, EndingTheEncoderFailsAWriteThatBlocks)
{
    const std::string program = stand_in("enc", "exec sleep 1000");
    VideoPipe pipe;
    ASSERT_EQ(video_pipe_open({program}, &pipe), 0);
    const pid_t pid = pipe.pid;
    const int fd = pipe.fd;
    std::vector<uint8_t> frame(1280 * VIDEO_REC_ROWS * 4, 0x22);
    auto writing = std::async(std::launch::async, [&] { return video_pipe_write(pipe, frame.data(), frame.size()); });
    EXPECT_EQ(writing.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout) << "the write blocks";
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(video_pipe_end_encoder(pipe, 500), -1);
    EXPECT_LT(ms_since(start), 5000);
    if (writing.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ::kill(pid, SIGKILL);
        writing.get();
        FAIL() << "the write still blocks";
    }
    EXPECT_FALSE(writing.get());
    EXPECT_EQ(pipe.fd, fd);
    EXPECT_EQ(pipe.pid, -1);
    EXPECT_EQ(video_pipe_close(pipe), -1);
    EXPECT_EQ(pipe.fd, -1);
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
