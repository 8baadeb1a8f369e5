/*
 * Checks the audio output path first as plain arithmetic (device rate, volume gain, mixing) and
 * then as a whole device opened on SDL's dummy driver. The device tests push FM and PSG blocks
 * through audio_deliver_frame and judge the result by the counters, the text on standard error and
 * the captured WAV file. The device, the volume gain, the PSG divisor and the capture are shared
 * by the whole process, so the fixture sets gain and divisor before each test and stops the
 * capture before closing the device. SDL pulls samples on its own thread, so exact fill checks
 * stay below the 200 ms pre-roll, while playback checks wait for a pull.
 */
#include "host/audio/audio_output.h"

#include <gtest/gtest.h>

#include <regex>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "host/audio/audio_block.h"
#include "host/audio/wav_capture.h"
#include "runtime/sound/audio_queue.h"
#include "runtime/sound/fm_shadow.h"
#include "runtime/sound/mixer.h"

namespace {

namespace fs = std::filesystem;

// The rate cases sit on both sides of each bound: 8000 and 192000 are kept, while 7999, 192001 and
// 0 fall back to 48000.
TEST(AudioSettings, DeviceRateAndVolumeGain)
{
    struct RateCase {
        int32_t setting, rate;
    };
    for (const RateCase& c : {RateCase{48000, 48000}, RateCase{44100, 44100}, RateCase{8000, 8000},
                              RateCase{7999, 48000}, RateCase{192000, 192000}, RateCase{192001, 48000},
                              RateCase{0, 48000}})
        EXPECT_EQ(audio_device_rate(c.setting), c.rate) << c.setting;
    // Gain is a fraction of 256, rounded down: 33 x 256 / 100 = 84.48 gives 84. Volumes outside 0
    // to 100 are clamped, so -5 mutes and 150 plays at unity.
    struct GainCase {
        int32_t volume, gain;
    };
    for (const GainCase& c : {GainCase{100, 256}, GainCase{50, 128}, GainCase{33, 84}, GainCase{0, 0},
                              GainCase{-5, 0}, GainCase{150, 256}})
        EXPECT_EQ(audio_volume_gain(c.volume), c.gain) << c.volume;
}

// Fewer FM frames than PSG samples means each FM frame is held over about 4.2 outputs. Numbering
// the FM frames by their index lets each output name the frame it was taken from, and the opposite
// sign on the right exposes swapped channels.
TEST(AudioDelivery, PsgSamplesHoldTheFmFrameOfTheirPosition)
{
    // 888 FM frames (left j, right -j) over 3732 PSG samples of 0.
    constexpr uint32_t n = 3732, m = 888;
    std::vector<int16_t> fm(2 * m), psg(n, 0), mixed(2 * n);
    for (uint32_t j = 0; j < m; ++j) {
        fm[2 * j] = static_cast<int16_t>(j);
        fm[2 * j + 1] = static_cast<int16_t>(-static_cast<int>(j));
    }
    audio_mix_delivery(fm.data(), m, psg.data(), n, 8, mixed.data());
    for (uint32_t k = 0; k < n; ++k) {
        // The expected frame is the floor of k x m / n. The largest product, 3731 x 888, is about
        // 3.3 million, so 32 bits are enough.
        const int16_t j = static_cast<int16_t>(k * m / n);
        ASSERT_EQ(mixed[2 * k], j) << k;
        ASSERT_EQ(mixed[2 * k + 1], -j) << k;
    }
    // The last output must still land on the last FM frame: 3731 x 888 / 3732 = 887.76, so 887 and
    // never an index past the end.
    EXPECT_EQ(mixed[2 * (n - 1)], 887);
    EXPECT_EQ(mixed[2 * 5], 1); // 5 x 888 / 3732 = 1.19
}

TEST(AudioDelivery, DivisionClampAndVolume)
{
    // The PSG sample is divided first and then added to both FM sides, and only the sum is
    // clamped: 800 / 8 = 100 gives 100 + 300 = 400 on the left and 100 - 300 = -200 on the right.
    struct Case {
        const char* what;
        int16_t psg;
        int divisor;
        bool with_fm;
        int16_t fm_left, fm_right;
        int16_t left, right;
    };
    const Case cases[] = {
        {"divides toward zero", -15, 8, false, 0, 0, -1, -1},
        {"positive divides down", 15, 8, false, 0, 0, 1, 1},
        {"divisor 1", 1000, 1, false, 0, 0, 1000, 1000},
        {"PSG plus FM", 800, 8, true, 300, -300, 400, -200},
        {"clamps high", 32767, 1, true, 32000, 0, 32767, 32767},
        {"clamps low", -32768, 1, true, -32000, 10, -32768, -32758},
    };
    for (const Case& c : cases) {
        const int16_t fm[2] = {c.fm_left, c.fm_right};
        int16_t mixed[2];
        // Without FM the pointer is null and the count 0, which the mix has to accept as silence
        // on the FM side.
        audio_mix_delivery(c.with_fm ? fm : nullptr, c.with_fm ? 1 : 0, &c.psg, 1, c.divisor, mixed);
        EXPECT_EQ(mixed[0], c.left) << c.what;
        EXPECT_EQ(mixed[1], c.right) << c.what;
    }
    struct VolumeCase {
        int gain;
        int16_t in, out;
    };
    // Scaling rounds toward zero: -3 x 128 / 256 = -1.5 must become -1, where an arithmetic shift
    // would give -2. Gain 256 has to return even -32768 unchanged, and 1000 x 84 / 256 = 328.125
    // gives 328.
    for (const VolumeCase& v : {VolumeCase{256, -32768, -32768}, VolumeCase{128, -3, -1}, VolumeCase{128, 3, 1},
                                VolumeCase{128, -32768, -16384}, VolumeCase{0, 12345, 0}, VolumeCase{84, 1000, 328}}) {
        int16_t s = v.in;
        audio_apply_volume(&s, 1, v.gain);
        EXPECT_EQ(s, v.out) << v.gain << " " << v.in;
    }
}

std::vector<uint8_t> output_read_all(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Channel 0 of a WAV file's data.
std::vector<double> wav_left(const std::vector<uint8_t>& b)
{
    // Data starts after the 44-byte header and each frame takes 4 bytes, so stepping by 4 reads
    // the left sample and passes over the right one. An incomplete frame at the end is ignored.
    std::vector<double> x;
    for (size_t at = 44; at + 4 <= b.size(); at += 4)
        x.push_back(static_cast<int16_t>(b[at] | (b[at + 1] << 8)));
    return x;
}

// Measures pitch from upward zero crossings: whole periods between the first and last crossing,
// divided by the time between them. Fewer than two crossings give 0.
double zero_crossing_frequency(const std::vector<double>& x, double rate)
{
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t k = 1; k < x.size(); ++k)
        if (x[k - 1] < 0 && x[k] >= 0) {
            // Interpolates the crossing between two samples: -1 followed by 3 crosses a quarter of
            // the way along. Without this the result would be limited to whole sample positions.
            const double at = static_cast<double>(k - 1) + (-x[k - 1]) / (x[k] - x[k - 1]);
            // The first crossing only marks the start. Counting from the second one makes the
            // count equal the number of full periods in the span.
            if (first < 0)
                first = at;
            else
                ++crossings;
            last = at;
        }
    return crossings ? crossings * rate / (last - first) : 0.0;
}

// The SDL audio device on SDL's dummy driver (no sound hardware needed).
class AudioDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to be set before the audio subsystem starts, because SDL picks its driver during
        // initialisation.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            GTEST_SKIP() << "no SDL audio (dummy driver): " << SDL_GetError();
        // The process id and the test name keep test processes running side by side out of each
        // other's files.
        dir = fs::temp_directory_path() /
              ("korv_audio_" + std::to_string(getpid()) + "_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(dir);
        // Tests may leave another gain behind, as the capture test does with 128, so each one
        // starts from unity and divisor 8.
        audio_set_volume_gain(256);
        audio_set_psg_divisor(8);
    }
    void TearDown() override
    {
        ::testing::internal::CaptureStderr();
        // The order matters: the capture is finished first, then the device is closed, and only
        // then is SDL's audio subsystem released.
        wav_capture_stop();
        audio_close();
        ::testing::internal::GetCapturedStderr();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        unsetenv("GENESIS_AUDIO_BUFFER_TRACE");
        fs::remove_all(dir);
    }
    // Opens the device and checks the line announcing the bridge. It captures standard error
    // itself, and Google Test allows one such capture at a time, so it must not be called while
    // another is active.
    void open()
    {
        ::testing::internal::CaptureStderr();
        open_into_captured_log();
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("[audio] DRC bridge: 223721 Hz internal -> 48000 Hz device (preroll 200 ms, conceal on)\n"),
                  std::string::npos)
            << log;
    }
    // For a test that captures standard error itself.
    void open_into_captured_log() { ASSERT_EQ(audio_open(48000), 0) << SDL_GetError(); }
    void deliver(uint32_t frame, bool on)
    {
        // The FM count is fixed at 888, so fm must keep at least 2 x 888 values. With the default
        // divisor every mixed sample is 800 / 8 + 100 = 200.
        audio_deliver_frame(frame, on, fm.data(), 888, psg.data(), static_cast<uint32_t>(psg.size()));
    }
    std::vector<int16_t> fm = std::vector<int16_t>(2 * 888, 100);
    std::vector<int16_t> psg = std::vector<int16_t>(3732, 800);
    fs::path dir;
};

TEST_F(AudioDevice, DeliveriesFillTheBridgeUntilPaused)
{
    open();
    ASSERT_TRUE(audio_is_running());
    EXPECT_EQ(audio_obtained_rate(), 48000);
    for (uint32_t f = 0; f < 10; ++f)
        deliver(f, true);
    // Second and later deliveries see what the earlier ones left (less than the pre-roll, so the
    // callback has not consumed any of it).
    const HostAudioStats stats = audio_frame_stats();
    // The tenth delivery sees what nine left: (9 x 3732 - 15) / 223721 s is about 150,066 us. Ten
    // deliveries come to about 167 ms, still short of the 200 ms pre-roll, so the figure does not
    // depend on thread timing.
    EXPECT_NEAR(stats.fill_us, (9.0 * 3732 - 15) * 1e6 / 223721.0, 2.0);
    BenchmarkReport report;
    audio_fill_benchmark(report);
    EXPECT_EQ(report.audio_flushes, 10u);
    EXPECT_EQ(report.mixed_psg_frames, 10u * 3732);
    EXPECT_EQ(report.mixed_fm_frames, 10u * 888);
    EXPECT_EQ(report.audio_pushed_frames, 10u * 3732);
    EXPECT_EQ(report.audio_overflow_drops, 0u);

    audio_set_running(false);
    EXPECT_FALSE(audio_is_running());
    audio_fill_benchmark(report);
    EXPECT_EQ(report.audio_pushed_frames, 0u); // paused: the device counters read 0
    deliver(10, true);                          // paused: nothing is published
    audio_set_running(true);
    deliver(11, true);
    audio_fill_benchmark(report);
    EXPECT_EQ(report.audio_pushed_frames, 3732u); // the resume restarted the bridge
    // The flush count goes on across the pause: ten deliveries, the one made while paused and the
    // one after the resume. Only the pushed frames start again.
    EXPECT_EQ(report.audio_flushes, 12u);

    // The fill is taken before the new block goes in, so the first delivery after a reset reports
    // 0.
    audio_reset();
    deliver(12, true);
    EXPECT_EQ(audio_frame_stats().fill_us, 0u);
}

TEST_F(AudioDevice, OpeningAgainStartsOver)
{
    open();
    deliver(0, true);
    // Opens a second time without a close in between. The delivery made before it must not show up
    // in the new totals.
    open();
    EXPECT_TRUE(audio_is_running());
    EXPECT_EQ(audio_totals().deliveries, 0u);
    deliver(1, true);
    BenchmarkReport report;
    audio_fill_benchmark(report);
    EXPECT_EQ(report.audio_pushed_frames, 3732u);
}

TEST_F(AudioDevice, TheCallbackPlaysOnceThePrerollIsIn)
{
    open();
    // 13 frames are 216 ms: past the pre-roll, within the ring.
    for (uint32_t f = 0; f < 13; ++f)
        deliver(f, true);
    // Each delivery carries 3732 / 223721 s, about 16.7 ms of sound, so a 16 ms delay feeds the
    // bridge at roughly the rate at which the device drains it.
    for (uint32_t f = 13; f < 40; ++f) {
        SDL_Delay(16);
        deliver(f, true);
    }
    const AudioTotals t = audio_totals();
    EXPECT_GT(t.bridge.pulled, 0u);
    // Pulls come in whole device buffers of 1024 samples, so any other remainder would mean a
    // partly served callback.
    EXPECT_EQ(t.bridge.pulled % 1024, 0u);
    EXPECT_EQ(t.deliveries, 40u);
}

TEST_F(AudioDevice, WavCaptureTakesTheMixBeforeTheVolumeAlsoWhenNotDelivered)
{
    open();
    // Half volume makes the tap point visible: the capture must hold 200, whereas samples taken
    // after the volume would read 100.
    audio_set_volume_gain(128);
    const fs::path p = dir / "cap.wav";
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(wav_capture_start(p.string()));
    for (uint32_t f = 0; f < 3; ++f)
        deliver(f, false);
    for (uint32_t f = 3; f < 5; ++f)
        deliver(f, true);
    wav_capture_stop();
    ::testing::internal::GetCapturedStderr();
    const AudioTotals t = audio_totals();
    EXPECT_EQ(t.skipped, 3u);
    EXPECT_EQ(t.deliveries, 2u);
    const std::vector<uint8_t> b = output_read_all(p);
    // All five blocks are in the file, including the three passed with on set to false: 44 + 5 x
    // 3732 x 4 = 74,684 bytes.
    ASSERT_EQ(b.size(), 44u + 5 * 3732 * 4);
    const std::vector<double> left = wav_left(b);
    EXPECT_EQ(left.front(), 800 / 8 + 100);
    EXPECT_EQ(left.back(), 800 / 8 + 100);
}

TEST_F(AudioDevice, NothingHappensWithoutADevice)
{
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(wav_capture_start((dir / "none.wav").string()));
    deliver(0, true);
    // With no device open, a delivery returns without feeding the capture, even though the capture
    // itself is running.
    EXPECT_EQ(wav_capture.data_bytes(), 0u);
    wav_capture_stop();
    ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(audio_is_open());
    audio_set_running(true); // no device: ignored
    audio_reset();
    EXPECT_EQ(audio_queued_bytes(), 0u);
}

TEST_F(AudioDevice, BufferTraceReportsTheDeviceAndTheOwnershipLines)
{
    setenv("GENESIS_AUDIO_BUFFER_TRACE", "1", 1);
    ::testing::internal::CaptureStderr();
    open_into_captured_log();
    for (uint32_t f = 0; f < 4; ++f)
        deliver(f, true);
    // Closing before the log is collected keeps anything printed during the close inside the
    // captured text.
    audio_close();
    const std::string log = ::testing::internal::GetCapturedStderr();
    // Each line whole, every field in its place.
    const std::string us = "[0-9]+\\.[0-9]{3}", n = "[0-9]+";
    for (const std::string& line :
         {std::string("\\[audio device\\] driver=dummy rate=48000 samples=1024 channels=2 format=") + n + "\n",
          std::string("\\[audio\\] DRC bridge: 223721 Hz internal -> 48000 Hz device \\(preroll 200 ms, conceal on\\)\n"),
          "\\[audio buffer ownership\\] prepared=4 fallback=0 prepare_us=" + us + " publish_body_us=" + us +
              " publish_max_us=" + us + " exclusion_us=" + us + "\n",
          "\\[audio callback ownership\\] callbacks=" + n + " callback_peak_us=" + n + " wait_peak_us=" + n +
              " conceals=" + n + " repeated=" + n + " underruns=" + n + " overflows=" + n + " fill_us=" + n + "\n"}) {
        // The leading (^|\n) and the newline that ends each pattern force a match of a complete
        // line, so an extra or missing field fails.
        EXPECT_TRUE(std::regex_search(log, std::regex("(^|\n)" + line))) << line << "\n" << log;
    }
    EXPECT_FALSE(audio_is_open());
}

// The one device open and playing.
SDL_AudioDeviceID playing_device()
{
    // SDL numbers open devices from small positive values and uses 0 for failure, so 0 can stand
    // for none found. A paused device does not match.
    for (SDL_AudioDeviceID id = 1; id < 64; ++id)
        if (SDL_GetAudioDeviceStatus(id) == SDL_AUDIO_PLAYING)
            return id;
    return 0;
}

// SDL's audio thread held at the device's lock, as by a sound thread that never gives it back: the
// game's pause, resume, restart, deliveries and benchmark counters go on without it, every frame's
// samples kept; once the lock is free, the callback pulls them again.
TEST_F(AudioDevice, ASoundThreadHeldAtTheDeviceLockHoldsNothingElse)
{
    open();
    for (uint32_t f = 0; f < 13; ++f)
        deliver(f, true);
    const SDL_AudioDeviceID device = playing_device();
    ASSERT_NE(device, 0u);
    // SDL holds this same lock around the callback, so taking it here stops the audio thread from
    // pulling samples.
    SDL_LockAudioDevice(device);
    std::atomic<bool> done{false};
    std::thread game([&] {
        audio_set_running(false);
        audio_set_running(true);
        audio_reset();
        for (uint32_t f = 13; f < 26; ++f)
            deliver(f, true);
        BenchmarkReport report;
        audio_fill_benchmark(report);
        done = true;
    });
    // A deadline instead of a plain join: if the game thread were stuck on the lock, joining here
    // would hang the test.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Both readings are taken while the lock is still held, so progress made after the release
    // cannot count.
    const bool went_on = done;
    const AudioTotals held = audio_totals();
    // Unlock comes before join so that a blocked game thread can finish, and the assertion comes
    // after join because returning with a joinable std::thread would terminate the process.
    SDL_UnlockAudioDevice(device);
    game.join();
    ASSERT_TRUE(went_on) << "the game waited on the sound device's lock";
    EXPECT_EQ(held.held_up, 0u);
    // The reset restarted the bridge's counters, so only the 13 deliveries after it are counted,
    // not the 13 made before the lock.
    EXPECT_EQ(held.bridge.published, 13u * 3732);
    EXPECT_EQ(held.bridge.pulled, 0u) << "the audio thread was never held";
    // Bounded wait for the first pull: at most 64 more frames, about a second, leaving as soon as
    // one is seen.
    for (uint32_t f = 26; f < 90 && audio_totals().bridge.pulled == 0; ++f) {
        SDL_Delay(16);
        deliver(f, true);
    }
    EXPECT_GT(audio_totals().bridge.pulled, 0u) << "no samples after the lock was free";
}

// A PSG tone through the mixer, the frame delivery, the dummy device and the WAV capture: the
// captured stream plays the tone's pitch.
TEST_F(AudioDevice, APsgTonePlaysAtItsPitch)
{
    // The register queue and the mixer are global, so leftovers from other tests are cleared and
    // the mixer switches set before the chips are initialised.
    audio_queue_clear();
    audio_mixer.toggles_read = true;
    audio_mixer.no_spread = audio_mixer.no_pairguard = audio_mixer.no_leftover = audio_mixer.no_clamp = false;
    audio_mixer.bypass = 0;
    fm_shadow.armed = false;
    audio_chips_init();
    open();
    const fs::path p = dir / "tone.wav";
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(wav_capture_start(p.string()));
    // Channel 0, period 254, full volume: 223,721 / (2 x 254) = 440.4 Hz.
    constexpr uint16_t period = 254;
    // The period goes out in two parts, low four bits first: 254 is 0xFE, giving 0x8E and then
    // 0x0F, which is 15 x 16 + 14. The last byte, 0x90, sets attenuation 0 on channel 0.
    audio_queue_push(0, AUDIO_PORT_PSG, static_cast<uint8_t>(0x80 | (period & 0x0F)));
    audio_queue_push(0, AUDIO_PORT_PSG, static_cast<uint8_t>(period >> 4));
    audio_queue_push(0, AUDIO_PORT_PSG, 0x90);
    std::vector<int16_t> fm_buf(2 * AUDIO_BLOCK_FM_ENTRIES), psg_buf(AUDIO_BLOCK_PSG_ENTRIES);
    uint32_t fm_count = 0, psg_count = 0;
    const AudioBlock block{fm_buf.data(), AUDIO_BLOCK_FM_ENTRIES, &fm_count,
                           psg_buf.data(), AUDIO_BLOCK_PSG_ENTRIES, &psg_count};
    for (uint32_t f = 0; f < 30; ++f) {
        // The mix writes the two counts through the pointers in block, and the delivery below
        // passes on exactly those amounts.
        audio_block_mix(block);
        ASSERT_GT(psg_count, 3700u);
        audio_deliver_frame(f, true, fm_buf.data(), fm_count, psg_buf.data(), psg_count);
    }
    wav_capture_stop();
    ::testing::internal::GetCapturedStderr();
    audio_queue_clear();
    const std::vector<double> left = wav_left(output_read_all(p));
    // Thirty blocks of more than 3700 samples exceed 111,000. The check also guarantees that
    // skipping 5000 samples below stays inside the vector.
    ASSERT_GT(left.size(), 100000u);
    const std::vector<double> tail(left.begin() + 5000, left.end());
    // The skipped start is about 22 ms. The tolerance tells neighbouring periods apart: period 255
    // would give 438.7 Hz, 1.7 Hz away from the expected 440.4.
    EXPECT_NEAR(zero_crossing_frequency(tail, 223721.0), 223721.0 / (2 * period), 0.5);
    double peak = 0;
    for (double v : tail)
        peak = std::max(peak, std::fabs(v));
    // The frequency alone would also pass for a barely audible wave, so the level is checked as
    // well.
    EXPECT_GT(peak, 500.0);
    EXPECT_GT(audio_totals().bridge.published, 0u);
}

} // namespace
