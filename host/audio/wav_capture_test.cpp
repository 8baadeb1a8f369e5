/*
 * Drives WavCapture against real files in a temporary directory and compares the bytes on disk and
 * the exact text on standard error with what was appended. Small helpers decode little-endian
 * fields and make recognisable sample ramps. The last tests make individual writing steps fail and
 * check that the reason is reported and that the header agrees with the file's real size. Files
 * are read back only after the capture has been stopped, since the samples and the final header
 * are complete only then.
 */
#include "host/audio/wav_capture.h"
#include "platform/file_replace.h"
#include "platform/write_seam_test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The caller must make sure four bytes exist at the offset. The top byte is widened before its
// shift, because a value of 0x80 or more shifted by 24 would not fit a signed int.
uint32_t le32(const std::vector<uint8_t>& b, size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t le16(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

// A file that cannot be opened gives an empty vector, which the size checks in the callers catch
// before any field is decoded.
std::vector<uint8_t> read_all(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class Wav : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("korv_wav_" + std::to_string(getpid()) +
                                           "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // Left rises from base and right is its negative minus one, so frame 0 is (0, -1) and frame
    // 1000 is (1000, -1001). The two sides never match, which exposes swapped channels, and a
    // second block can continue the ramp through base.
    std::vector<int16_t> frames(uint32_t n, int16_t base = 0)
    {
        std::vector<int16_t> f(2 * n);
        for (uint32_t k = 0; k < n; ++k) {
            f[2 * k] = static_cast<int16_t>(base + k);
            f[2 * k + 1] = static_cast<int16_t>(-(base + static_cast<int>(k)) - 1);
        }
        return f;
    }
    fs::path dir;
};

TEST(WavHeader, FieldsAreLittleEndianPcmAtTheInternalRate)
{
    uint8_t h[WAV_HEADER_BYTES];
    // Four different bytes make any wrong byte order visible.
    wav_header_bytes(0x01020304, h);
    const std::vector<uint8_t> b(h, h + WAV_HEADER_BYTES);
    EXPECT_EQ(std::memcmp(h, "RIFF", 4), 0);
    EXPECT_EQ(le32(b, 4), 0x01020304u + 36);
    EXPECT_EQ(std::memcmp(h + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(le32(b, 16), 16u);
    EXPECT_EQ(le16(b, 20), 1u);
    EXPECT_EQ(le16(b, 22), 2u);
    EXPECT_EQ(le32(b, 24), 223721u);
    EXPECT_EQ(le32(b, 28), 894884u);
    EXPECT_EQ(le16(b, 32), 4u);
    EXPECT_EQ(le16(b, 34), 16u);
    EXPECT_EQ(std::memcmp(h + 36, "data", 4), 0);
    EXPECT_EQ(le32(b, 40), 0x01020304u);
    // Looks at the raw byte without le32, so an error shared by writer and decoder cannot hide.
    EXPECT_EQ(h[40], 0x04);
}

TEST_F(Wav, CaptureHoldsTheFramesAndItsFinalLength)
{
    WavCapture w;
    const fs::path p = dir / "a.wav";
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(w.start(p.string()));
    w.append(frames(1000).data(), 1000);
    // Continues the ramp at 1000, so the loop below can check both blocks as one run and would
    // notice a gap or a repeat at the seam.
    w.append(frames(234, 1000).data(), 234);
    EXPECT_EQ(w.data_bytes(), 4u * 1234);
    w.stop();
    const std::string log = ::testing::internal::GetCapturedStderr();
    // Comparing the whole log also proves that nothing else was printed: 1234 frames x 4 = 4936
    // bytes.
    EXPECT_EQ(log, "[audio] WAV capture started: " + p.string() + "\n[audio] WAV capture stopped: 4936 bytes\n");
    EXPECT_FALSE(w.is_open());

    const std::vector<uint8_t> b = read_all(p);
    ASSERT_EQ(b.size(), 44u + 4936);
    EXPECT_EQ(le32(b, 4), 4936u + 36);
    EXPECT_EQ(le32(b, 40), 4936u);
    for (uint32_t k = 0; k < 1234; ++k) {
        ASSERT_EQ(static_cast<int16_t>(le16(b, 44 + 4 * k)), static_cast<int16_t>(k)) << k;
        // The right sample sits 2 bytes after the left one, hence 46 instead of 44.
        ASSERT_EQ(static_cast<int16_t>(le16(b, 46 + 4 * k)), static_cast<int16_t>(-static_cast<int>(k) - 1)) << k;
    }
}

TEST_F(Wav, StopsBeforeThe32BitLimitWithAMessage)
{
    WavCapture w;
    // Room for 100 frames: 60 take 240 bytes, 40 more reach exactly 400, and one further frame
    // would make 404.
    w.set_limit(4 * 100);
    const fs::path p = dir / "limit.wav";
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(w.start(p.string()));
    w.append(frames(60).data(), 60);
    w.append(frames(40).data(), 40); // exactly at the limit: still taken
    EXPECT_TRUE(w.is_open());
    w.append(frames(1).data(), 1);   // would pass it
    EXPECT_FALSE(w.is_open());
    w.append(frames(10).data(), 10); // closed: ignored
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "[audio] WAV capture started: " + p.string() +
                       "\n[audio] WAV capture reached the 32-bit size limit; stopping it\n"
                       "[audio] WAV capture stopped: 400 bytes\n");
    const std::vector<uint8_t> b = read_all(p);
    // The refused frame leaves no trace: 44 + 400 bytes, with a RIFF size of 400 + 36.
    ASSERT_EQ(b.size(), 444u);
    EXPECT_EQ(le32(b, 40), 400u);
    EXPECT_EQ(le32(b, 4), 436u);
}

TEST(WavLimit, TheDefaultLimitKeepsTheRiffSizeIn32Bits)
{
    // The limit is 4,294,967,256. Adding 36 gives 4,294,967,292, which fits, and one more 4-byte
    // frame gives 2^32, which does not.
    EXPECT_LE(WAV_DATA_LIMIT + 36, 0xFFFFFFFFull);
    EXPECT_GT(WAV_DATA_LIMIT + 36 + 4, 0xFFFFFFFFull);
    EXPECT_EQ(WAV_DATA_LIMIT % 4, 0u);
}

TEST_F(Wav, ANewCaptureFinishesTheOpenOne)
{
    WavCapture w;
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(w.start((dir / "first.wav").string()));
    w.append(frames(10).data(), 10);
    // Starting again without a stop must give the first file its final length, 10 x 4 = 40, and
    // begin the second from zero.
    ASSERT_TRUE(w.start((dir / "second.wav").string()));
    EXPECT_EQ(w.data_bytes(), 0u);
    w.append(frames(3).data(), 3);
    w.stop();
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(le32(read_all(dir / "first.wav"), 40), 40u);
    EXPECT_EQ(le32(read_all(dir / "second.wav"), 40), 12u);
}

TEST_F(Wav, AnUnopenablePathIsReported)
{
    WavCapture w;
    // The directory "missing" is never created, so opening a file inside it has to fail.
    const std::string bad = (dir / "missing" / "x.wav").string();
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(w.start(bad));
    w.stop(); // nothing open: silent
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "[WAV] failed to open " + bad + "\n");
    EXPECT_FALSE(w.is_open());
}

// A failed write is said at the stop with the file and the system's reason: a device that is
// always full, and a full disk or quota as the write seam gives them.
TEST_F(Wav, AWriteFailureIsReportedAtTheStopWithThePathAndTheReason)
{
    struct Case {
        const char* name;
        std::string path;
        int injected;
        const char* reason;
    } cases[] = {
        {"always-full device", "/dev/full", 0, "No space left on device"},
        {"full disk", (dir / "full.wav").string(), ENOSPC, "No space left on device"},
        {"quota", (dir / "quota.wav").string(), EDQUOT, "Disk quota exceeded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Skipped where the system has no such device. It needs no injected error because its own
        // writes fail with ENOSPC.
        if (c.path == "/dev/full" && !fs::exists(c.path))
            continue; // no such device here
        WavCapture w;
        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(w.start(c.path));
        // Injected after the start, so the header gets through and the samples are what fails. It
        // stays on through stop(), where a buffered write may first show its error.
        file_replace_inject_error(c.injected);
        w.append(frames(70000).data(), 70000); // more than one stream buffer
        w.stop();
        // Cleared so that the error does not carry over into the next case or another test.
        file_replace_inject_error(0);
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("[audio] WAV capture write failed (" + c.path + ": " + c.reason + ")\n"),
                  std::string::npos)
            << log;
    }
}

// Each step of the capture's writing failing: said once at the stop with the file and the
// system's reason (a file that cannot be made at the start, as the start's own line).
TEST_F(Wav, EveryStepThatFailsIsSaidOnceWithTheFileAndTheReason)
{
    using S = WriteStep;
    // Each row names the step to fail, the error it gives and how many calls of that step succeed
    // first.
    const struct {
        S step;
        int error;
        unsigned passes; // the header at the start goes through, then the samples fail
    } cases[] = {{S::create, EACCES, 0}, {S::write, ENOSPC, 1}, {S::flush, EIO, 0}, {S::close, EDQUOT, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(write_step_name(c.step));
        const std::string path = (dir / (std::string(write_step_name(c.step)) + ".wav")).string();
        WavCapture w;
        ::testing::internal::CaptureStderr();
        {
            // Lives only inside these braces, so it is gone before the results are examined.
            FailingStep failing(c.step, c.error, c.passes);
            // Only a failed create makes start() return false. The append and stop that follow
            // then find nothing open and must stay silent, as the exact log comparison shows.
            EXPECT_EQ(w.start(path), c.step != S::create);
            w.append(frames(70000).data(), 70000);
            w.stop();
        }
        const std::string log = ::testing::internal::GetCapturedStderr();
        if (c.step == S::create) {
            EXPECT_EQ(log, "[WAV] failed to open " + path + "\n");
            EXPECT_FALSE(fs::exists(path));
            continue;
        }
        const std::string line = "[audio] WAV capture write failed (" + path + ": " + std::strerror(c.error) + ")\n";
        EXPECT_NE(log.find(line), std::string::npos) << log;
        // The first and last occurrence being the same position means the message appears once.
        EXPECT_EQ(log.find("write failed"), log.rfind("write failed")) << "said once: " << log;
        if (c.step == S::close)
            continue; // the header's own rewrite is what the close loses
        // What is said and the header count the samples the file holds, not those that were lost.
        const std::vector<uint8_t> b = read_all(path);
        ASSERT_GE(b.size(), WAV_HEADER_BYTES);
        const uint32_t held = static_cast<uint32_t>(b.size() - WAV_HEADER_BYTES);
        EXPECT_LT(held, 4u * 70000);
        // After a failure the header, the closing line and the real file size must all agree. For
        // example, 4096 data bytes on disk require 4096 at offset 40 and 4132 at offset 4.
        EXPECT_EQ(le32(b, 40), held);
        EXPECT_EQ(le32(b, 4), held + 36);
        EXPECT_NE(log.find("[audio] WAV capture stopped: " + std::to_string(held) + " bytes\n"), std::string::npos)
            << log;
    }
}

} // namespace
