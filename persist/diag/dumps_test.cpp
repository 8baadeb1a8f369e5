#include "persist/diag/dumps.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include <zlib.h>

#include "persist/state/user_folder.h"
#include "runtime/cpu/m68k.h"
#include "runtime/machine/machine_state.h"

namespace {

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Decodes the PNG with zlib's own inflate and checksums: width, height and the RGB rows.
bool decode_png(const std::vector<uint8_t>& png, uint32_t* w, uint32_t* h, std::vector<uint8_t>* raw, int* blocks)
{
    const uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (png.size() < 8 || std::memcmp(png.data(), sig, 8) != 0)
        return false;
    std::vector<uint8_t> idat;
    size_t pos = 8;
    bool end = false;
    while (pos + 12 <= png.size() && !end) {
        const uint32_t len = be32(&png[pos]);
        const std::string type(reinterpret_cast<const char*>(&png[pos + 4]), 4);
        if (pos + 12 + len > png.size())
            return false;
        const uint8_t* data = &png[pos + 8];
        if (crc32(crc32(0, nullptr, 0), &png[pos + 4], 4 + len) != be32(data + len))
            return false;
        if (type == "IHDR") {
            *w = be32(data);
            *h = be32(data + 4);
            if (data[8] != 8 || data[9] != 2)
                return false;
        } else if (type == "IDAT") {
            idat.insert(idat.end(), data, data + len);
        } else if (type == "IEND") {
            end = true;
        }
        pos += 12 + len;
    }
    if (!end || pos != png.size())
        return false;
    // Count the stored blocks as written (each: 1 header byte, LEN, NLEN).
    *blocks = 0;
    for (size_t p = 2; p + 5 <= idat.size() - 4;) {
        const size_t len = idat[p + 1] | idat[p + 2] << 8;
        ++*blocks;
        p += 5 + len;
    }
    raw->assign(static_cast<size_t>(*h) * (1 + 3 * *w), 0);
    uLongf out = raw->size();
    return uncompress(raw->data(), &out, idat.data(), idat.size()) == Z_OK && out == raw->size();
}

std::vector<uint8_t> read_file(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

struct Dumps : ::testing::Test {
    std::string dir;
    void SetUp() override
    {
        char tmpl[] = "/tmp/korv-dumps-XXXXXX";
        dir = mkdtemp(tmpl);
        persist_set_user_prefix(dir + "/");
        m68k_state_reset();
        machine_reset();
    }
    void TearDown() override
    {
        ASSERT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
        persist_set_user_prefix("");
    }
};

TEST_F(Dumps, ScreenshotDecodesWithZlibIntoTheSamePixels)
{
    std::vector<uint32_t> fb(512 * 224);
    for (int y = 0; y < 224; ++y)
        for (int x = 0; x < 320; ++x)
            fb[static_cast<size_t>(y) * 512 + x] = 0xFF000000u | uint32_t(x) << 16 | uint32_t(y) << 8 | uint32_t(x ^ y);
    FrameView frame{fb.data(), 320, 224, 512};
    testing::internal::CaptureStderr();
    ASSERT_EQ(screenshot_write("shot.png", frame, FrameView{}), 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[SCREENSHOT] wrote " + dir + "/shot.png\n") << "exactly one line without an HD frame";
    uint32_t w = 0, h = 0;
    std::vector<uint8_t> raw;
    int blocks = 0;
    ASSERT_TRUE(decode_png(read_file(dir + "/shot.png"), &w, &h, &raw, &blocks));
    EXPECT_EQ(w, 320u);
    EXPECT_EQ(h, 224u);
    EXPECT_EQ(raw.size(), 215264u);
    EXPECT_EQ(blocks, 4);
    const size_t row = 1 + 3 * 320;
    EXPECT_EQ(raw[row * 10], 0); // filter byte
    EXPECT_EQ(raw[row * 10 + 1 + 3 * 7], 7);  // R = x
    EXPECT_EQ(raw[row * 10 + 2 + 3 * 7], 10); // G = y
    EXPECT_EQ(raw[row * 10 + 3 + 3 * 7], 7 ^ 10);
}

TEST_F(Dumps, HdScreenshotNames)
{
    EXPECT_EQ(screenshot_hd_name("shot.png"), "shot.hd.png");
    EXPECT_EQ(screenshot_hd_name("shot"), "shot.hd.png");
    EXPECT_EQ(screenshot_hd_name("shot.PNG"), "shot.PNG.hd.png");
    EXPECT_EQ(screenshot_hd_name(".png"), ".png.hd.png");
}

TEST_F(Dumps, DumpsHaveTheirSizeAndFailuresLeaveNoFile)
{
    work_ram[5] = 0xAB;
    machine.vdp.vram[9] = 0xCD;
    testing::internal::CaptureStderr();
    ASSERT_EQ(ram_dump_write("ram.bin"), 1);
    ASSERT_EQ(vram_dump_write("vram.bin"), 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("planeA=$0000 planeB=$0000 window=$0000 sprites=$0000 hscroll=$0000"), std::string::npos);
    std::vector<uint8_t> ram = read_file(dir + "/ram.bin"), vram = read_file(dir + "/vram.bin");
    ASSERT_EQ(ram.size(), 65536u);
    ASSERT_EQ(vram.size(), 65536u);
    EXPECT_EQ(ram[5], 0xAB);
    EXPECT_EQ(vram[9], 0xCD);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ram_dump_write("missing/ram.bin"), 0);
    EXPECT_EQ(vram_dump_write("missing/vram.bin"), 0);
    std::vector<uint32_t> px(4, 0);
    EXPECT_EQ(screenshot_write("missing/s.png", FrameView{px.data(), 2, 2, 2}, FrameView{}), 0);
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[RAMDUMP] failed while writing"), std::string::npos);
    EXPECT_NE(err.find("[VRAMDUMP] failed while writing"), std::string::npos);
    EXPECT_NE(err.find("[SCREENSHOT] failed to write"), std::string::npos);
}

TEST_F(Dumps, FrameLogLinesStopAfterTick9999)
{
    const std::string path = dir + "/frames.log";
    ASSERT_TRUE(frame_log_open(path));
    work_ram[0xF628] = 0x12;
    work_ram[0xF629] = 0x34;
    frame_log_write(0);
    frame_log_write(9999);
    frame_log_write(10000);
    frame_log_close();
    std::ifstream f(path);
    std::string a, b, c;
    std::getline(f, a);
    std::getline(f, b);
    EXPECT_FALSE(std::getline(f, c));
    EXPECT_EQ(a.rfind("F000 wh=", 0), 0u);
    EXPECT_NE(a.find(" cnt=1234 "), std::string::npos);
    EXPECT_NE(a.find(" pc=000000 "), std::string::npos);
    EXPECT_EQ(b.rfind("F9999 ", 0), 0u);
}

TEST(FramebufferHash, RowsAreHashedByPitchAndEmptyFramesGiveTheBasis)
{
    std::vector<uint32_t> a(8 * 2, 0), b(8 * 2, 0);
    b[5] = 0xFFFFFFFF; // outside the 4-pixel width
    EXPECT_EQ(framebuffer_hash(FrameView{a.data(), 4, 2, 8}), framebuffer_hash(FrameView{b.data(), 4, 2, 8}));
    b[9] = 1;
    EXPECT_NE(framebuffer_hash(FrameView{a.data(), 4, 2, 8}), framebuffer_hash(FrameView{b.data(), 4, 2, 8}));
    EXPECT_EQ(framebuffer_hash(FrameView{a.data(), 4, 0, 8}), 0xcbf29ce484222325ull);
}

} // namespace
