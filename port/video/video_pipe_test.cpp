#include "port/video/video_pipe.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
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
