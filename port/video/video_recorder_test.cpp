#include "port/video/video_recorder.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "host/main/korvrun_run_test_support.h"
#include "platform/end_claim.h"
#include "platform/held_folder.h"
#include "platform/process.h"
#include "platform/write_seam.h"
#include "port/hook/port_seams.h"
#include "port/video/video_pipe.h"
#include "runtime/cpu/m68k.h"
#include "runtime/hd/hd_frame.h"
#include "runtime/machine/machine_state.h"

namespace {

struct Pad {
    bool controller = false;
    uint32_t bits = 0;
    bool click = false;
};
std::array<Pad, 6> pads; // more than the four that are read

bool fake_game_pad(int index, uint32_t* bits, bool* click)
{
    const Pad& p = pads.at(size_t(index));
    // A joystick that is not a game controller still reports something: it must be ignored.
    *bits = p.controller ? p.bits : 0xFFFF;
    *click = p.controller ? p.click : true;
    return p.controller;
}

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

uint32_t pixel_at(unsigned frame, unsigned x, unsigned y)
{
    return 0xFF000000u | frame << 16 | (y & 0xFF) << 8 | (x & 0xFF);
}

class VideoRecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kv-videorec-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // As the runner does from its first line: a write to an encoder that went away fails.
        std::signal(SIGPIPE, SIG_IGN);
        saved_hd_scale_ = hd_scale;
        hd_scale = 4; // what a recording needs
        bin_ = dir_ + "/bin";
        std::filesystem::create_directories(bin_);
        const char* path = std::getenv("PATH");
        saved_path_ = path ? path : "";
        setenv("GENESIS_USER_DIR", dir_.c_str(), 1);
        unsetenv("KV_REC");
        unsetenv("KV_REC_CODEC");
        pads = {};
        port_host.game_pad = fake_game_pad;
        port_zoom = PortZoomShared{};
        port_zoom_published = PortZoomPublished{};
        m68k_state_reset();
        std::memset(machine.vdp.vram, 0, sizeof machine.vdp.vram);
        machine.vdp.regs[5] = 0;
        ASSERT_TRUE(hd_frame_init());
        video_rec_reset();
    }
    void TearDown() override
    {
        video_rec_reset();
        write_seam_clear();
        hd_scale = saved_hd_scale_;
        port_host_defaults();
        setenv("PATH", saved_path_.c_str(), 1);
        unsetenv("GENESIS_USER_DIR");
        unsetenv("KV_REC");
        unsetenv("KV_REC_CODEC");
        hd_frame->width = hd_frame->height = 0;
        hd_frame_composed = false;
        std::filesystem::remove_all(dir_);
    }

    // An ffmpeg stand-in first on PATH: it records its arguments and runs `body`.
    void stand_in_ffmpeg(const std::string& body)
    {
        std::string path = bin_ + "/ffmpeg";
        std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > " << dir_ << "/argv\n" << body << "\n";
        chmod(path.c_str(), 0755);
        setenv("PATH", (bin_ + ":" + saved_path_).c_str(), 1);
    }
    // Copies the frames into the output file, so that the video holds exactly what was written.
    void copying_ffmpeg() { stand_in_ffmpeg("for last; do :; done\ncat > \"$last\""); }

    // The HD line step's result for one host frame.
    void compose(unsigned width, unsigned height, unsigned frame = 0)
    {
        hd_frame->width = width;
        hd_frame->height = height;
        for (unsigned y = 0; y < height && y < HD_FRAME_ROWS; ++y)
            for (unsigned x = 0; x < width; ++x)
                hd_frame->pixels[size_t(y) * HD_ROW_PIXELS + x] = pixel_at(frame, x, y);
        hd_frame_composed = true;
    }
    // One V-blank with the record button held on the given pads.
    void vblank(std::initializer_list<int> clicking = {})
    {
        for (Pad& p : pads)
            p.click = false;
        for (int i : clicking)
            pads.at(size_t(i)).click = true;
        video_rec_tick();
    }
    std::vector<std::string> recordings(const char* ext)
    {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(dir_ + "/video", ec))
            if (e.path().extension() == ext)
                out.push_back(e.path().string());
        return out;
    }

    // The pid the stand-in wrote to "pid" (its first line: echo $$ > pid), once it is there.
    pid_t encoder_pid()
    {
        for (int i = 0; i < 500; ++i) {
            const std::string text = slurp(dir_ + "/pid");
            if (!text.empty() && text.back() == '\n')
                return static_cast<pid_t>(std::stol(text));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return 0;
    }

    std::string dir_, bin_, saved_path_;
    unsigned saved_hd_scale_ = 0;
};

TEST_F(VideoRecorderTest, FramesCsvRowsAndBinaryRecords)
{
    copying_ffmpeg();
    setenv("KV_REC_CODEC", "libx264  -crf 30", 1);
    pads[0] = {true, PORT_PAD_UP | PORT_PAD_A, false};
    pads[2] = {true, PORT_PAD_DOWN | PORT_PAD_Y, false};
    pads[4] = {true, PORT_PAD_X, false}; // beyond the first four joysticks
    auto put16 = [](uint32_t a, uint16_t v) {
        work_ram[a & 0xFFFF] = uint8_t(v >> 8);
        work_ram[(a + 1) & 0xFFFF] = uint8_t(v);
    };
    for (uint32_t a = 0xFFB000; a <= 0xFFFFFF; ++a)
        work_ram[a & 0xFFFF] = uint8_t(a * 7 + 3);
    put16(0xFFCD14, 0xFFFE);
    put16(0xFFCD16, 5);
    work_ram[0xCD1E] = 3;
    work_ram[0xCD1F] = 4;
    work_ram[0xCD20] = 200;
    work_ram[0xCD21] = 6;
    put16(0xFFD1D0, 0x8001);
    for (size_t i = 0; i < sizeof machine.vdp.vram; ++i)
        machine.vdp.vram[i] = uint8_t(i * 13);
    machine.vdp.regs[5] = 0xFF; // 0x1FE00: the table wraps to the start of VRAM
    port_zoom.showing = 1;
    port_zoom_published = {10, 11, -3, 4, 400, -16, -1, -1, 12, -2};

    const unsigned width = 1280;
    compose(width, VIDEO_REC_ROWS, 0);
    testing::internal::CaptureStderr();
    vblank({2});
    ASSERT_TRUE(video_rec_running());
    const std::string base = video_rec_base();
    EXPECT_EQ(base.rfind(dir_ + "/video/rec-", 0), 0u) << base;

    // Second frame: the map no longer shows, VRAM changes; the kept sprite copy is used.
    port_zoom.showing = 0;
    std::memset(machine.vdp.vram, 0x55, sizeof machine.vdp.vram);
    work_ram[0xCD1E] = 9;
    compose(width, VIDEO_REC_ROWS, 1);
    vblank();
    // The mark on the screen: 24 x 24 at rows 16-39, columns width - 40 to width - 17.
    for (unsigned y = 14; y < 42; ++y)
        for (unsigned x = width - 42; x < width - 15; ++x) {
            bool inside = y >= 16 && y <= 39 && x >= width - 40 && x <= width - 17;
            ASSERT_EQ(hd_frame->pixels[size_t(y) * HD_ROW_PIXELS + x], inside ? VIDEO_REC_MARK : pixel_at(1, x, y))
                << x << "," << y;
        }
    // A host frame without composition and a frame of another width are not recorded.
    hd_frame_composed = false;
    vblank();
    compose(width + 2, VIDEO_REC_ROWS, 2);
    vblank();
    EXPECT_EQ(hd_frame->pixels[16 * HD_ROW_PIXELS + width + 2 - 40], pixel_at(2, width + 2 - 40, 16))
        << "the mark goes on written frames only";
    EXPECT_EQ(video_rec_frame_count(), 2u);
    video_rec_stop();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "[REC] recording to " + base + ".mp4\n[REC] stopped, 2 frames\n");
    EXPECT_FALSE(video_rec_running());

    std::vector<std::string> argv = lines_of(slurp(dir_ + "/argv"));
    const std::vector<std::string> expected = {
        "-loglevel", "error", "-y",  "-f",  "rawvideo", "-pix_fmt", "bgra", "-s",       "1280x896",      "-r",
        "59.922743", "-i",    "-",   "-c:v", "libx264", "-crf",     "30",   "-b:v",     "30M",           "-pix_fmt",
        "yuv420p",   base + ".mp4"};
    EXPECT_EQ(argv, expected);

    // The video: both frames as composed, without the mark.
    std::string video = slurp(base + ".mp4");
    const size_t frame_bytes = size_t(width) * VIDEO_REC_ROWS * 4;
    ASSERT_EQ(video.size(), 2 * frame_bytes);
    for (unsigned f = 0; f < 2; ++f)
        for (auto [x, y] : {std::pair{0u, 0u}, {width - 40, 16u}, {width - 17, 39u}, {width - 1, 895u}}) {
            uint32_t got;
            std::memcpy(&got, video.data() + f * frame_bytes + (size_t(y) * width + x) * 4, 4);
            EXPECT_EQ(got, pixel_at(f, x, y)) << f << " " << x << "," << y;
        }
    std::vector<std::string> csv = lines_of(slurp(base + ".csv"));
    ASSERT_EQ(csv.size(), 3u);
    EXPECT_EQ(csv[0], "frame,cd14,cd16,cd1e,cd1f,cd20,cd21,cursor_obj_x,zoom_active,b_view_x,b_view_y,b_fine_x,"
                      "b_fine_y,b_cam_x,b_cam_y,b_cursor_x,b_cursor_y,pad,b_spr_view_x,b_spr_fine_x");
    EXPECT_EQ(csv[1], "0,-2,5,3,4,200,6,32769,1,10,11,-3,4,400,-16,-1,-1,147,12,-2");
    EXPECT_EQ(csv[2], "1,-2,5,9,4,200,6,32769,0,10,11,-3,4,400,-16,-1,-1,147,12,-2");

    std::string bin = slurp(base + ".bin");
    ASSERT_EQ(bin.size(), 2 * 7104u);
    for (unsigned f = 0; f < 2; ++f) {
        const uint8_t* r = reinterpret_cast<const uint8_t*>(bin.data()) + f * VIDEO_REC_RECORD_BYTES;
        for (uint32_t i = 0; i < 6144; ++i)
            ASSERT_EQ(r[i], uint8_t((0xFFB000 + i) * 7 + 3)) << "unit records " << i;
        for (uint32_t i = 0; i < 640; ++i)
            ASSERT_EQ(r[6144 + i], uint8_t(((0x1FE00 + i) & 0xFFFF) * 13)) << "sprite table " << f << " " << i;
        for (uint32_t i = 0; i < 256; ++i)
            ASSERT_EQ(r[6784 + i], i == 0x1E ? (f == 0 ? 3 : 9) : work_ram[0xCD00 + i]) << "$FFCD00 " << i;
        for (uint32_t i = 0; i < 64; ++i)
            ASSERT_EQ(r[7040 + i], work_ram[0xD1C0 + i]) << "$FFD1C0 " << i;
    }
}

TEST_F(VideoRecorderTest, ButtonOnTwoPadsInOneVblankTogglesOnce)
{
    stand_in_ffmpeg("cat > /dev/null");
    for (int i : {0, 1, 2, 3})
        pads[size_t(i)].controller = true;
    compose(1664, VIDEO_REC_ROWS);
    testing::internal::CaptureStderr();
    vblank({0, 3});
    EXPECT_TRUE(video_rec_running());
    vblank({0, 3}); // still held
    vblank({3});    // one released, the other held
    vblank({1, 3}); // another goes down while one is held: no new press
    EXPECT_TRUE(video_rec_running());
    vblank();
    vblank({1, 2});
    EXPECT_FALSE(video_rec_running());
    vblank({4, 5}); // not among the first four
    EXPECT_FALSE(video_rec_running());
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("[REC] recording to "), 0u) << log;
    EXPECT_NE(log.find("[REC] stopped, 5 frames\n"), std::string::npos) << log;
}

TEST_F(VideoRecorderTest, ButtonNeedsTheHdFrameAtScaleFour)
{
    stand_in_ffmpeg("cat > /dev/null");
    pads[1].controller = true;
    struct Case {
        unsigned width, height;
        bool usable;
    };
    for (const Case& c : {Case{832, 448, false}, Case{1280, 448, false}, Case{1278, 896, false},
                          Case{1281, 896, false}, Case{1280, 960, false}, Case{1280, 896, true}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        compose(c.width, c.height);
        testing::internal::CaptureStderr();
        vblank({1});
        vblank();
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(video_rec_running(), c.usable);
        if (!c.usable) {
            EXPECT_EQ(log, "[REC] needs the HD frame (F10)\n");
            EXPECT_TRUE(recordings(".csv").empty());
        }
    }
}

TEST_F(VideoRecorderTest, KvRecStartsOnceAtTheFirstUsableFrame)
{
    stand_in_ffmpeg("cat > /dev/null");
    pads[0].controller = true;
    struct Case {
        const char* value;
        bool starts;
    };
    for (const Case& c : {Case{"1", true}, Case{"25", true}, Case{"0", false}, Case{"-1", false}, Case{"yes", false},
                          Case{"", false}}) {
        SCOPED_TRACE(c.value);
        video_rec_reset();
        setenv("KV_REC", c.value, 1);
        testing::internal::CaptureStderr();
        compose(832, 448);
        vblank();
        vblank();
        EXPECT_FALSE(video_rec_running()) << "not before a usable frame";
        compose(1280, VIDEO_REC_ROWS);
        unsetenv("KV_REC"); // read once
        vblank();
        EXPECT_EQ(video_rec_running(), c.starts);
        if (c.starts) {
            EXPECT_EQ(video_rec_frame_count(), 1u) << "the starting frame is recorded";
            vblank({0});
            vblank();
            vblank();
            EXPECT_FALSE(video_rec_running()) << "the request is used once";
        }
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(log.find("[REC] needs"), std::string::npos) << log;
    }
}

constexpr const char* KV_REC_WAITS =
    "[REC] KV_REC: the recording waits for the HD frame at scale 4: set GENESIS_HD_SCALE=4, or give an HD pack "
    "(pack.bin beside Korvantis, or GENESIS_HD_PACK) and leave GENESIS_HD_SCALE unset; F10 turns the HD frame on "
    "and off\n";

size_t count_of(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// KV_REC's start waits for the HD frame at scale 4 and says so once, with how to get it, as soon as
// the frame shows otherwise; where scale 4 is set and nothing was composed yet, the first frame
// decides. The start then comes at the first usable frame as before.
TEST_F(VideoRecorderTest, KvRecSaysOnceThatItWaitsForTheHdFrame)
{
    stand_in_ffmpeg("cat > /dev/null");
    struct Frame {
        unsigned width, height; // 0 x 0: nothing composed yet
    };
    const struct {
        const char* name;
        const char* kv_rec;
        unsigned scale;
        std::vector<Frame> before; // the frames of the V-blanks before a usable one
        bool said;
    } cases[] = {
        {"the HD frame at scale 2", "1", 2, {{832, 448}, {832, 448}, {832, 448}}, true},
        {"no HD frame", "1", 0, {{0, 0}, {0, 0}}, true},
        {"the HD frame at scale 4 at once", "1", 4, {}, false},
        {"scale 4, nothing composed at the first V-blank", "1", 4, {{0, 0}}, false},
        {"scale 4, frames of 960 rows", "1", 4, {{0, 0}, {1280, 960}, {1280, 960}}, true},
        {"no KV_REC", "0", 2, {{832, 448}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        video_rec_reset();
        setenv("KV_REC", c.kv_rec, 1);
        hd_scale = c.scale;
        testing::internal::CaptureStderr();
        for (const Frame& f : c.before) {
            if (f.width == 0) {
                hd_frame->width = hd_frame->height = 0;
                hd_frame_composed = false;
            } else {
                compose(f.width, f.height);
            }
            vblank();
        }
        const bool said_before = count_of(testing::internal::GetCapturedStderr(), KV_REC_WAITS) == 1;
        testing::internal::CaptureStderr();
        hd_scale = 4;
        compose(1280, VIDEO_REC_ROWS);
        vblank();
        vblank();
        const bool started = video_rec_running();
        video_rec_stop();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said_before, c.said) << "said before the usable frame";
        EXPECT_EQ(count_of(log, KV_REC_WAITS), 0u) << log;
        EXPECT_EQ(started, std::string(c.kv_rec) == "1");
    }
}

// F10 turns the HD frame off while recording: the frames without it are not recorded, and the
// pause and the going on are said once each, with the frame the video is at and the game's frames
// skipped (their time at 59.922743 frames a second). A host frame that is not composed while the HD
// frame is on (fast forward) says nothing.
TEST_F(VideoRecorderTest, TheHdFrameTurnedOffPausesTheRecordingSayingSo)
{
    stand_in_ffmpeg("cat > /dev/null");
    pads[0].controller = true;
    const std::string paused = "the HD frame is off (F10 turns it on); the video skips until it shows\n";
    const auto goes_on = [](const char* skipped) {
        return std::string("the HD frame shows again; ") + skipped + " were not recorded\n";
    };
    const std::string long_pause = "RR" + std::string(120, '-') + "R";
    const struct {
        const char* name;
        const char* frames; // a V-blank each: R recorded, - the HD frame off, . not composed
        unsigned recorded;
        std::string said; // between the recording's first line and its last
    } cases[] = {
        {"one pause", "RRR----RR", 5,
         "[REC] paused at frame 3: " + paused + "[REC] goes on at frame 3: " + goes_on("4 game frames (67 ms)")},
        {"two pauses", "RR--R---RR", 5,
         "[REC] paused at frame 2: " + paused + "[REC] goes on at frame 2: " + goes_on("2 game frames (33 ms)") +
             "[REC] paused at frame 3: " + paused + "[REC] goes on at frame 3: " + goes_on("3 game frames (50 ms)")},
        {"a pause of 120 frames", long_pause.c_str(), 3,
         "[REC] paused at frame 2: " + paused + "[REC] goes on at frame 2: " + goes_on("120 game frames (2.0 s)")},
        {"stopped while paused", "RRRR---", 4, "[REC] paused at frame 4: " + paused},
        {"frames not composed with the HD frame on", "RR...RR", 4, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        video_rec_reset();
        testing::internal::CaptureStderr();
        hd_scale = 4;
        compose(1280, VIDEO_REC_ROWS);
        vblank({0});
        const std::string base = video_rec_base();
        for (const char* f = c.frames + 1; *f; ++f) {
            hd_scale = *f == '-' ? 0 : 4;
            if (*f == 'R')
                compose(1280, VIDEO_REC_ROWS);
            else
                hd_frame_composed = false;
            vblank();
        }
        EXPECT_TRUE(video_rec_running());
        video_rec_stop();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(log, "[REC] recording to " + base + ".mp4\n" + c.said + "[REC] stopped, " +
                           std::to_string(c.recorded) + " frames\n");
    }
}

// While the recording's thread waits in the close for ffmpeg to finish the video, that shows; not
// before the stop, nor after it.
TEST_F(VideoRecorderTest, TheCloseShowsThatItWaitsForTheVideo)
{
    const std::string go = dir_ + "/go";
    stand_in_ffmpeg("cat > /dev/null\nwhile [ ! -e " + go + " ]; do sleep 0.02; done");
    pads[0].controller = true;
    compose(1280, VIDEO_REC_ROWS);
    testing::internal::CaptureStderr();
    vblank({0});
    vblank();
    ASSERT_TRUE(video_rec_running());
    EXPECT_FALSE(video_rec_finishing()) << "before the stop";
    // Lets the encoder finish once the wait shows (else the close cuts it when it rests 10 s).
    std::atomic<bool> seen{false};
    std::thread watching([&] {
        for (int i = 0; i < 2000 && !seen; ++i) {
            seen = video_rec_finishing();
            if (!seen)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::ofstream(go) << "";
    });
    video_rec_stop();
    watching.join();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(seen) << "during the close";
    EXPECT_FALSE(video_rec_finishing()) << "after the close";
    EXPECT_NE(log.find("[REC] stopped, 2 frames\n"), std::string::npos) << log;
}

TEST_F(VideoRecorderTest, StopsAfterTenMinutesAndRestartsUnderANewName)
{
    stand_in_ffmpeg("cat > /dev/null");
    pads[0].controller = true;
    compose(1280, VIDEO_REC_ROWS);
    testing::internal::CaptureStderr();
    vblank({0});
    ASSERT_TRUE(video_rec_running());
    const std::string first = video_rec_base();
    video_rec_set_frame_count(VIDEO_REC_FRAME_LIMIT - 2);
    vblank();
    EXPECT_TRUE(video_rec_running());
    vblank();
    EXPECT_FALSE(video_rec_running());
    vblank();
    vblank({0});
    ASSERT_TRUE(video_rec_running());
    const std::string second = video_rec_base();
    video_rec_stop();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(first, second);
    // Said as the limit, not as the player's stop.
    EXPECT_NE(log.find("[REC] stopped at its limit, 36000 frames (ten minutes)\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("[REC] stopped, 36000 frames"), std::string::npos) << log;
    std::vector<std::string> csv = lines_of(slurp(first + ".csv"));
    ASSERT_EQ(csv.size(), 4u);
    EXPECT_EQ(csv[3].substr(0, 6), "35999,");
    EXPECT_EQ(slurp(first + ".bin").size(), 3 * VIDEO_REC_RECORD_BYTES);
    EXPECT_EQ(recordings(".csv").size(), 2u);
}

// A frame's write that blocks (ffmpeg does not read) is a wait on something outside the game, named
// for the end; a stop made meanwhile on another thread ends the encoder only, which fails that
// write, and leaves the recording's state to the thread that records.
// The limits the run's end hands over. An encoder that takes nothing of a frame for the write's
// limit is cut with its group, and the game goes on (the player's quit is never held behind it); one
// that reads slowly but reads is not. Once the end is asked, the close waits the close's limit at most
// for an encoder that works for good after its input; before it, that limit does not hold.
TEST_F(VideoRecorderTest, TheEndsLimitsHoldNeitherTheGameNorItsEnd)
{
    const struct {
        const char* name;
        std::string body; // after the stand-in wrote its id
        bool end_asked;
        bool stops;           // video_rec_stop after the first frame
        const char* said;     // the recording's last line
    } cases[] = {
        {"never reads", "exec sleep 1000", false, false,
         "[REC] cut, 0 frames: ffmpeg took nothing of a video frame for 0.3 s and was ended; the file may not "
         "play\n"},
        {"reads 64 KiB every 50 ms", "while [ \"$(dd bs=65536 count=1 2>/dev/null | wc -c)\" -gt 0 ]; do sleep 0.05; done",
         false, true, "[REC] stopped, 1 frames\n"},
        {"works for good after its input, the end asked", "cat > /dev/null\nwhile :; do :; done", true, true,
         "[REC] cut, 1 frames: ffmpeg did not finish the video and was ended; the file may not play\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        video_rec_reset();
        video_rec_set_limits({300, 300});
        stand_in_ffmpeg("echo $$ > " + dir_ + "/pid\n" + c.body);
        std::filesystem::remove(dir_ + "/pid");
        pads[0].controller = true;
        compose(1280, VIDEO_REC_ROWS);
        testing::internal::CaptureStderr();
        if (c.end_asked)
            video_rec_end_asked();
        auto recording = std::async(std::launch::async, [&] {
            vblank({0}); // starts, writes a frame
            if (c.stops)
                video_rec_stop();
        });
        if (recording.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            const std::string pid = slurp(dir_ + "/pid");
            if (!pid.empty())
                ::kill(-std::stoi(pid), SIGKILL);
            recording.wait();
            ADD_FAILURE() << "the frame's write or the close held the game\n" << testing::internal::GetCapturedStderr();
            continue;
        }
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(c.said), std::string::npos) << log;
        EXPECT_FALSE(video_rec_running());
        const std::string pid = slurp(dir_ + "/pid");
        ASSERT_FALSE(pid.empty()) << log;
        EXPECT_NE(::kill(-std::stoi(pid), 0), 0) << "the encoder's group is left";
        ::kill(-std::stoi(pid), SIGKILL);
    }
    video_rec_set_limits({});
}

TEST_F(VideoRecorderTest, StopElsewhereWhileAFrameWriteBlocksEndsTheEncoder)
{
    stand_in_ffmpeg("echo $$ > " + dir_ + "/pid\nexec sleep 1000");
    pads[0].controller = true;
    compose(1280, VIDEO_REC_ROWS);
    testing::internal::CaptureStderr();
    auto recording = std::async(std::launch::async, [&] { vblank({0}); }); // starts, writes a frame
    auto give_up = [&](const char* why) {
        const std::string pid = slurp(dir_ + "/pid");
        if (!pid.empty())
            ::kill(std::stoi(pid), SIGKILL);
        recording.wait();
        ADD_FAILURE() << why << "\n" << testing::internal::GetCapturedStderr();
    };
    const char* what = "";
    const char* on = "";
    bool waiting = false;
    for (int i = 0; i < 1000 && !waiting; ++i) {
        waiting = end_claim_outside_wait_ms(&what, &on) >= 0;
        if (!waiting)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!waiting)
        return give_up("the frame's write is not marked as a wait");
    EXPECT_STREQ(what, "writing a video frame to ffmpeg");
    EXPECT_STREQ(on, "a video encoder that does not read");
    auto stopping = std::async(std::launch::async, video_rec_stop);
    if (stopping.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
        return give_up("the stop waits on the encoder");
    if (recording.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
        return give_up("the write still blocks");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[REC] cut, 0 frames: ffmpeg did not finish the video and was ended; the file may not play\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[REC] ffmpeg stopped accepting frames\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[REC] stopped, 0 frames\n"), std::string::npos) << "closed by its thread:\n" << log;
    EXPECT_FALSE(video_rec_running());
    EXPECT_EQ(end_claim_outside_wait_ms(), -1);
}

// A stop made on another thread (the run's end made there) while the recording thread waits on
// ffmpeg: in the close, for a video it never finishes; in the close of a start whose side files
// could not be made; in the cut of a frame's write it took nothing of, while it ignores SIGTERM.
// The stop is back within its grace with none of ffmpeg's group left, having said the recording's
// end once (none for a start that failed), and the recording thread's wait ends then.
TEST_F(VideoRecorderTest, AStopElsewhereEndsTheEncoderTheRecordingThreadWaitsOn)
{
    const std::string ready = dir_ + "/ready";
    const std::string cut_here = "[REC] cut, 1 frames: ffmpeg did not finish the video and was ended; the file may not "
                                 "play\n";
    const struct {
        const char* name;
        // After "echo $$ > pid"; writes `ready` once the recording thread waits on it (a write's limit
        // longer than the stand-in takes to set its trap).
        std::string ffmpeg;
        bool side_files_fail;  // the start's
        int frame_write_ms;    // the write's limit
        bool stops;            // the recording thread stops the recording after its first frame
        std::vector<std::string> said; // each once, after the recording's first line
    } cases[] = {
        {"the close, ffmpeg never finishes the video", "cat > /dev/null\n: > " + ready + "\nwhile :; do :; done",
         false, -1, true, {cut_here}},
        {"the close, a wrapper whose ffmpeg never finishes the video",
         "/bin/sh -c 'cat > /dev/null; : > " + ready + "; while :; do :; done'\nexit $?", false, -1, true, {cut_here}},
        {"the close of a failed start, ffmpeg never ends", "cat > /dev/null\n: > " + ready + "\nwhile :; do :; done",
         true, -1, false, {"[REC] could not start (ffmpeg installed?)\n"}},
        {"the cut of a frame's write, ffmpeg never reads and ignores SIGTERM",
         "trap ': > " + ready + "' TERM\nwhile :; do sleep 0.05; done", false, 500, false,
         {"[REC] cut, 0 frames: ffmpeg did not finish the video and was ended; the file may not play\n",
          "[REC] cut, 0 frames: ffmpeg took nothing of a video frame for 0.5 s and was ended; the file may not "
          "play\n"}},
    };
    pads[0].controller = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        video_rec_reset();
        video_rec_set_limits({c.frame_write_ms, -1});
        std::filesystem::remove(dir_ + "/pid");
        std::filesystem::remove(ready);
        stand_in_ffmpeg("echo $$ > " + dir_ + "/pid\n" + c.ffmpeg);
        if (c.side_files_fail)
            write_seam_set(WriteStep::create, EIO);
        compose(1280, VIDEO_REC_ROWS);
        testing::internal::CaptureStderr();
        auto recording = std::async(std::launch::async, [&] {
            vblank({0}); // starts, writes a frame
            if (c.stops)
                video_rec_stop();
        });
        const pid_t pid = encoder_pid();
        auto give_up = [&](const std::string& why) {
            if (pid > 0)
                ::kill(-pid, SIGKILL);
            recording.wait();
            write_seam_clear();
            ADD_FAILURE() << why << "\n" << testing::internal::GetCapturedStderr();
        };
        for (int i = 0; i < 1000 && !std::filesystem::exists(ready); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (pid <= 0 || !std::filesystem::exists(ready)) {
            give_up("ffmpeg never waited on the recording thread");
            continue;
        }
        EXPECT_EQ(video_rec_finishing(), c.stops);
        const auto start = std::chrono::steady_clock::now();
        auto stopping = std::async(std::launch::async, video_rec_stop);
        if (stopping.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            give_up("the stop waited on the recording thread");
            stopping.wait();
            continue;
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3000));
        const std::vector<pid_t> left = process_group_left(pid);
        EXPECT_TRUE(left.empty()) << left.size() << " of ffmpeg's group left once the stop returned";
        if (recording.wait_for(std::chrono::seconds(3)) != std::future_status::ready) {
            give_up("the recording thread's wait went on after the stop");
            continue;
        }
        write_seam_clear();
        const std::string log = testing::internal::GetCapturedStderr();
        for (const std::string& line : c.said)
            EXPECT_EQ(count_of(log, line), 1u) << line << log;
        EXPECT_EQ(count_of(log, "[REC] "), c.said.size() + (c.side_files_fail ? 0 : 1)) << log;
        EXPECT_FALSE(video_rec_running());
    }
    video_rec_set_limits({});
}

TEST_F(VideoRecorderTest, EncoderThatDiesStopsTheRecordingOnly)
{
    stand_in_ffmpeg("exit 0");
    pads[0].controller = true;
    compose(1280, VIDEO_REC_ROWS);
    testing::internal::CaptureStderr();
    vblank({0});
    vblank();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(video_rec_running());
    EXPECT_NE(log.find("[REC] ffmpeg stopped accepting frames\n[REC] stopped, 0 frames\n"), std::string::npos)
        << log;
    EXPECT_NE(hd_frame->pixels[16 * HD_ROW_PIXELS + 1280 - 40], VIDEO_REC_MARK) << "no mark on an unwritten frame";
    ASSERT_EQ(recordings(".csv").size(), 1u);
    EXPECT_EQ(lines_of(slurp(recordings(".csv")[0])).size(), 1u) << "only the header";
}

// A recording whose encoder failed (its exit status, a signal) or whose side files could not be
// written says so, with the cause, instead of "stopped". A side file that fails while recording
// stops the recording at once.
TEST_F(VideoRecorderTest, AFailedRecordingSaysWhatFailed)
{
    const struct {
        const char* name;
        const char* ffmpeg;
        WriteStep step; // failing with `error` after `passes`
        int error;
        unsigned passes;
        const char* last; // the recording's last lines
        bool stops_at_once;
    } cases[] = {
        {"ffmpeg exits with status 1", "cat > /dev/null\nexit 1", WriteStep::write, 0, 0,
         "[REC] failed, 2 frames: ffmpeg exited with status 1; the file may not play\n", false},
        {"ffmpeg ended by a signal", "cat > /dev/null\nkill -9 $$", WriteStep::write, 0, 0,
         "[REC] failed, 2 frames: ffmpeg was ended by signal 9 (Killed); the file may not play\n", false},
        {"ffmpeg exits with status 1 before reading", "exit 1", WriteStep::write, 0, 0,
         "[REC] ffmpeg stopped accepting frames\n"
         "[REC] failed, 0 frames: ffmpeg exited with status 1; the file may not play\n",
         true},
        {"a CSV row cannot be written", "cat > /dev/null", WriteStep::write, ENOSPC, 1,
         "[REC] failed, 0 frames: the CSV file could not be written (No space left on device); the file may not "
         "play\n",
         true},
        {"a binary record cannot be written", "cat > /dev/null", WriteStep::write, ENOSPC, 2,
         "[REC] failed, 0 frames: the binary file could not be written (No space left on device); the file may not "
         "play\n",
         true},
        {"the side files' last bytes cannot be written", "cat > /dev/null", WriteStep::flush, ENOSPC, 0,
         "[REC] failed, 2 frames: the CSV file could not be written (No space left on device); the binary file "
         "could not be written (No space left on device); the file may not play\n",
         false},
        {"the side files cannot be closed", "cat > /dev/null", WriteStep::close, EIO, 0,
         "[REC] failed, 2 frames: the CSV file could not be written (Input/output error); the binary file could "
         "not be written (Input/output error); the file may not play\n",
         false},
        {"ffmpeg exits with status 1 and the binary file's last bytes fail", "cat > /dev/null\nexit 1", WriteStep::flush, ENOSPC, 1,
         "[REC] failed, 2 frames: ffmpeg exited with status 1; the binary file could not be written (No space "
         "left on device); the file may not play\n",
         false},
    };
    pads[0].controller = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        video_rec_reset();
        write_seam_clear();
        stand_in_ffmpeg(c.ffmpeg);
        write_seam_set(c.step, c.error, c.passes);
        testing::internal::CaptureStderr();
        compose(1280, VIDEO_REC_ROWS, 0);
        vblank({0});
        const bool running_after_one = video_rec_running();
        const std::string base = video_rec_base();
        compose(1280, VIDEO_REC_ROWS, 1);
        vblank();
        video_rec_stop();
        const std::string log = testing::internal::GetCapturedStderr();
        write_seam_clear();
        EXPECT_EQ(log, "[REC] recording to " + base + ".mp4\n" + c.last);
        EXPECT_EQ(running_after_one, !c.stops_at_once);
        EXPECT_FALSE(video_rec_running());
        if (c.stops_at_once) {
            EXPECT_NE(hd_frame->pixels[16 * HD_ROW_PIXELS + 1280 - 40], VIDEO_REC_MARK) << "no mark after a stop";
        }
    }
}

// A stop made on another thread while no frame is being written (the end made without the main
// thread) keeps its own short limit, whatever the encoder does: it is cut, not waited for.
TEST_F(VideoRecorderTest, StopElsewhereWithNoFrameInFlightKeepsItsLimit)
{
    const struct {
        const char* name;
        const char* ffmpeg; // after "echo $$ > pid"
    } cases[] = {
        {"an encoder that works forever", "cat > /dev/null\nwhile :; do :; done"},
        {"an encoder that ignores SIGTERM", "trap '' TERM\ncat > /dev/null\nexec sleep 1000"},
    };
    pads[0].controller = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        video_rec_reset();
        std::filesystem::remove(dir_ + "/pid");
        stand_in_ffmpeg("echo $$ > " + dir_ + "/pid\n" + c.ffmpeg);
        compose(1280, VIDEO_REC_ROWS, 0);
        testing::internal::CaptureStderr();
        vblank({0});
        compose(1280, VIDEO_REC_ROWS, 1);
        vblank();
        const pid_t pid = encoder_pid();
        ASSERT_TRUE(video_rec_running());
        auto stopping = std::async(std::launch::async, video_rec_stop);
        // Its limit: 1.5 s, and the ends' grace; the recording thread's own stop would wait on.
        if (stopping.wait_for(std::chrono::seconds(8)) != std::future_status::ready) {
            if (pid > 0) {
                ::kill(-pid, SIGKILL);
                ::kill(pid, SIGKILL);
            }
            stopping.wait();
            ADD_FAILURE() << "the stop waited on the encoder\n" << testing::internal::GetCapturedStderr();
            continue;
        }
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("[REC] cut, 2 frames: ffmpeg did not finish the video and was ended; the file may not "
                           "play\n"),
                  std::string::npos)
            << log;
        EXPECT_FALSE(video_rec_running());
    }
}

TEST_F(VideoRecorderTest, ProgramExitEndsTheRecording)
{
    // The child is a fork of this process: it records into this fixture's folder.
    GTEST_FLAG_SET(death_test_style, "fast");
    stand_in_ffmpeg("cat > /dev/null");
    pads[0].controller = true;
    compose(1280, VIDEO_REC_ROWS);
    EXPECT_EXIT(
        {
            vblank({0});
            std::exit(video_rec_running() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "\\[REC\\] stopped, 1 frames");
    std::vector<std::string> csv = recordings(".csv");
    ASSERT_EQ(csv.size(), 1u);
    EXPECT_EQ(lines_of(slurp(csv[0])).size(), 2u) << "the CSV file was closed with its row";
    EXPECT_EQ(slurp(recordings(".bin")[0]).size(), VIDEO_REC_RECORD_BYTES);
}

size_t open_descriptors()
{
    std::error_code ec;
    size_t n = 0;
    const std::filesystem::directory_iterator end;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec); !ec && it != end; it.increment(ec))
        ++n;
    return n;
}

TEST_F(VideoRecorderTest, FailedStartClosesWhatItOpened)
{
    pads[0].controller = true;
    compose(1280, VIDEO_REC_ROWS);
    struct Case {
        const char* what;
        bool encoder;
        bool folder_is_a_file;
    };
    for (const Case& c : {Case{"no ffmpeg on PATH", false, false}, Case{"folder cannot be made", true, true}}) {
        SCOPED_TRACE(c.what);
        video_rec_reset();
        std::filesystem::remove_all(dir_ + "/video");
        if (c.encoder)
            stand_in_ffmpeg("cat > /dev/null");
        else
            setenv("PATH", (dir_ + "/empty").c_str(), 1);
        if (c.folder_is_a_file)
            std::ofstream(dir_ + "/video") << "x";
        const size_t before = open_descriptors();
        testing::internal::CaptureStderr();
        vblank({0});
        vblank();
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(video_rec_running());
        EXPECT_EQ(log, "[REC] could not start (ffmpeg installed?)\n");
        EXPECT_EQ(open_descriptors(), before);
        EXPECT_TRUE(recordings(".csv").empty());
        EXPECT_TRUE(recordings(".bin").empty());
    }
}

// The user folder deleted while the game ran and another made at its path: ffmpeg, which opens
// its file by its path, would write into that other folder, so nothing is started there.
TEST_F(VideoRecorderTest, NoRecordingStartsWhereTheUserFolderWasDeleted)
{
    pads[0].controller = true;
    compose(1280, VIDEO_REC_ROWS);
    copying_ffmpeg();
    const std::string user = dir_ + "/user";
    ASSERT_TRUE(std::filesystem::create_directories(user));
    setenv("GENESIS_USER_DIR", user.c_str(), 1);
    const int fd = ::open(user.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    held_folder_bind(user + "/", fd);
    ASSERT_EQ(::rmdir(user.c_str()), 0);
    ASSERT_TRUE(std::filesystem::create_directories(user)) << "another folder at the path";
    testing::internal::CaptureStderr();
    vblank({0});
    vblank();
    const std::string log = testing::internal::GetCapturedStderr();
    held_folder_unbind();
    ::close(fd);
    EXPECT_FALSE(video_rec_running());
    EXPECT_EQ(log, "[REC] could not start: " + user + "/video cannot be made (No such file or directory)\n");
    EXPECT_TRUE(std::filesystem::is_empty(user)) << "nothing went into the folder now at the path";
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/argv")) << "no encoder was started";
}

// Another folder bound over the user folder's path while the game ran: no path leads to the
// folder held, so ffmpeg is given it through this process's descriptor. The recording goes into
// the folder held, none into the one at the path, and the line names no path.
TEST_F(VideoRecorderTest, ARecordingGoesToTheFolderHeldWhereNoPathShowsIt)
{
    pads[0].controller = true;
    copying_ffmpeg();
    const std::string user = dir_ + "/user", other = dir_ + "/other";
    ASSERT_TRUE(std::filesystem::create_directories(user));
    ASSERT_TRUE(std::filesystem::create_directories(other));
    setenv("GENESIS_USER_DIR", user.c_str(), 1);
    const int fd = ::open(user.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    held_folder_bind(user + "/", fd);
    struct Undo {
        const std::string& at;
        int fd;
        bool mounted = false;
        ~Undo()
        {
            held_folder_unbind();
            ::close(fd);
            if (mounted)
                ::umount2(at.c_str(), MNT_DETACH);
        }
    } undo{user, fd};
    if (::mount(other.c_str(), user.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "mounting needs root and CAP_SYS_ADMIN: " << std::strerror(errno);
    undo.mounted = true;
    const unsigned width = 1280;
    compose(width, VIDEO_REC_ROWS);
    testing::internal::CaptureStderr();
    vblank({0});
    vblank();
    ASSERT_TRUE(video_rec_running());
    const unsigned frames = video_rec_frame_count();
    const std::string name = video_rec_base().substr(user.size() + 1) + ".mp4";
    video_rec_stop();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "[REC] recording to " + name + " in the folder this game started with, which no path shows now\n"
                   "[REC] stopped, " + std::to_string(frames) + " frames\n");
    EXPECT_TRUE(std::filesystem::is_empty(other)) << "nothing went into the folder now at the path";
    ASSERT_EQ(::umount2(user.c_str(), MNT_DETACH), 0);
    undo.mounted = false;
    EXPECT_GT(frames, 0u);
    EXPECT_EQ(std::filesystem::file_size(user + "/" + name), size_t{frames} * width * VIDEO_REC_ROWS * 4)
        << "every frame in the folder held";
}

TEST_F(VideoRecorderTest, RealEncoderWritesEveryFrame)
{
    if (platform_find_program("ffmpeg").empty() || platform_find_program("ffprobe").empty())
        GTEST_SKIP() << "ffmpeg and ffprobe are not on PATH (Debian package ffmpeg)";
    setenv("KV_REC_CODEC", "libx264 -preset ultrafast", 1);
    pads[0].controller = true;
    constexpr unsigned FRAMES = 30;
    testing::internal::CaptureStderr();
    for (unsigned f = 0; f < FRAMES; ++f) {
        compose(1280, VIDEO_REC_ROWS, f * 8);
        vblank(f == 0 ? std::initializer_list<int>{0} : std::initializer_list<int>{});
    }
    const std::string base = video_rec_base();
    video_rec_stop();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[REC] stopped, 30 frames\n"), std::string::npos) << log;
    std::string out;
    bool truncated = false;
    int code = -1;
    ASSERT_TRUE(platform_run_capture({platform_find_program("ffprobe"), "-v", "error", "-count_frames",
                                      "-select_streams", "v:0", "-show_entries",
                                      "stream=width,height,nb_read_frames", "-of", "csv=p=0", base + ".mp4"},
                                     4096, &out, &truncated, &code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out, "1280,896,30\n");
}

} // namespace
