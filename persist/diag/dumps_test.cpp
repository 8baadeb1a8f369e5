/*
 * Checks the diagnostic outputs through the files and stderr lines they leave. The fixture gives a
 * test a fresh temporary folder as user prefix and resets the CPU state and the machine, so the
 * RAM, VRAM and registers a test fills in are its own. Screenshots are proved in two ways:
 * decode_png reads one back with zlib, and png_of_form builds the expected bytes independently.
 * Dumps are compared with the arrays they came from, and the frame log with a line formatted here
 * from RAM. Messages are read by capturing stderr around the calls; the frame hash is tested on
 * plain arrays without the fixture.
 */
#include "persist/diag/dumps.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    // A chunk takes 12 bytes besides its data: length, type and CRC of 4 each. The check on len
    // below keeps the data and CRC reads inside the file.
    while (pos + 12 <= png.size() && !end) {
        const uint32_t len = be32(&png[pos]);
        const std::string type(reinterpret_cast<const char*>(&png[pos + 4]), 4);
        if (pos + 12 + len > png.size())
            return false;
        const uint8_t* data = &png[pos + 8];
        // The CRC covers the type and the data but not the length, hence 4 + len bytes from pos +
        // 4.
        if (crc32(crc32(0, nullptr, 0), &png[pos + 4], 4 + len) != be32(data + len))
            return false;
        if (type == "IHDR") {
            *w = be32(data);
            *h = be32(data + 4);
            // Bit depth 8 and colour type 2 mean three bytes a pixel, which the size of raw below
            // relies on.
            if (data[8] != 8 || data[9] != 2)
                return false;
        } else if (type == "IDAT") {
            // A zlib stream may be split over several IDAT chunks, so their data is joined before
            // it is inflated.
            idat.insert(idat.end(), data, data + len);
        } else if (type == "IEND") {
            end = true;
        }
        pos += 12 + len;
    }
    // IEND must end exactly at the last byte; anything behind it fails the decode.
    if (!end || pos != png.size())
        return false;
    // Count the stored blocks as written (each: 1 header byte, LEN, NLEN).
    *blocks = 0;
    // Starts behind the 2-byte zlib header and stops before the 4-byte Adler-32. The walk works
    // only for stored blocks, which begin on a byte boundary and whose LEN, low byte first, leads
    // to the next one.
    for (size_t p = 2; p + 5 <= idat.size() - 4;) {
        const size_t len = idat[p + 1] | idat[p + 2] << 8;
        ++*blocks;
        p += 5 + len;
    }
    raw->assign(static_cast<size_t>(*h) * (1 + 3 * *w), 0);
    uLongf out = raw->size();
    // uncompress fails on a wrong Adler-32 or on more data than raw can take; too little data
    // shows in out, which it sets to the bytes written.
    return uncompress(raw->data(), &out, idat.data(), idat.size()) == Z_OK && out == raw->size();
}

std::vector<uint8_t> read_file(const std::string& path)
{
    // A file that cannot be opened reads as an empty vector, so a missing output fails the
    // comparison that follows.
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

struct Dumps : ::testing::Test {
    std::string dir;
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so the template must be a writable array.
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
    // Columns 320 to 511 stay zero, so a writer that ignored the pitch would give other pixels.
    // From x = 256 on, the ninth bit of x falls into alpha and that of x ^ y into green's lowest
    // bit; the checks below read column 7, where the channels are still separate.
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
    // 224 rows of one filter byte and 320 * 3 colour bytes: 224 * 961 = 215264.
    EXPECT_EQ(raw.size(), 215264u);
    // A stored block holds at most 65535 bytes: three take 196605 and a fourth the remaining
    // 18659.
    EXPECT_EQ(blocks, 4);
    const size_t row = 1 + 3 * 320;
    // Filter type 0 leaves the row's bytes as plain colour values, so the next three checks can
    // compare them directly.
    EXPECT_EQ(raw[row * 10], 0); // filter byte
    EXPECT_EQ(raw[row * 10 + 1 + 3 * 7], 7);  // R = x
    EXPECT_EQ(raw[row * 10 + 2 + 3 * 7], 10); // G = y
    EXPECT_EQ(raw[row * 10 + 3 + 3 * 7], 7 ^ 10);
}

void put_be32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int k = 3; k >= 0; --k)
        out.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

// A PNG built from its form: signature, IHDR, one IDAT of a zlib stream of stored blocks of at
// most 65,535 bytes and the Adler-32, IEND; every chunk with its length and CRC-32.
std::vector<uint8_t> png_of_form(const uint32_t* pixels, uint32_t w, uint32_t h, uint32_t pitch)
{
    std::vector<uint8_t> raw;
    for (uint32_t y = 0; y < h; ++y) {
        raw.push_back(0);
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t p = pixels[y * pitch + x];
            raw.insert(raw.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
        }
    }
    std::vector<uint8_t> z = {0x78, 0x01};
    // For the 3 x 2 frame raw is 2 * (1 + 9) = 20 bytes, which gives one block with the header 01
    // 14 00 EB FF. The first byte is 1 on the last block only.
    for (size_t at = 0; at < raw.size(); at += 65535) {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        z.push_back(at + n == raw.size() ? 1 : 0);
        // LEN and its complement go low byte first, unlike the big-endian numbers of the PNG
        // chunks and the Adler-32.
        z.insert(z.end(), {uint8_t(n), uint8_t(n >> 8), uint8_t(~n), uint8_t(~n >> 8)});
        z.insert(z.end(), raw.begin() + static_cast<long>(at), raw.begin() + static_cast<long>(at + n));
    }
    // The checksum is taken over the unpacked rows, not over the blocks that carry them.
    put_be32(z, static_cast<uint32_t>(adler32(adler32(0, nullptr, 0), raw.data(), static_cast<uInt>(raw.size()))));
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
        put_be32(png, static_cast<uint32_t>(data.size()));
        // Type and data are put together first because the CRC runs over both, while the length
        // written before them counts the data alone.
        std::vector<uint8_t> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        png.insert(png.end(), body.begin(), body.end());
        put_be32(png, static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), body.data(), static_cast<uInt>(body.size()))));
    };
    std::vector<uint8_t> ihdr;
    put_be32(ihdr, w);
    put_be32(ihdr, h);
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    chunk("IHDR", ihdr);
    chunk("IDAT", z);
    chunk("IEND", {});
    return png;
}

// The whole file, byte for byte, for a small frame and for a 320 x 224 one of four blocks.
TEST_F(Dumps, ScreenshotFileIsThePngOfItsForm)
{
    // Both pitches are wider than the frame, so the padding at the end of a row must be skipped.
    struct Case {
        uint32_t w, h, pitch;
    } cases[] = {{3, 2, 4}, {320, 224, 512}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        std::vector<uint32_t> fb(static_cast<size_t>(c.pitch) * c.h);
        // The multiplier is odd, so different indices give different 32-bit values; a pixel taken
        // from the wrong place, padding included, changes the file.
        for (size_t i = 0; i < fb.size(); ++i)
            fb[i] = static_cast<uint32_t>(i * 2654435761u);
        testing::internal::CaptureStderr();
        ASSERT_EQ(screenshot_write("form.png", FrameView{fb.data(), int(c.w), int(c.h), int(c.pitch)}, FrameView{}), 1);
        // Ends the capture; Google Test allows one stderr capture at a time, and the next case
        // starts another.
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(read_file(dir + "/form.png") == png_of_form(fb.data(), c.w, c.h, c.pitch));
    }
}

TEST_F(Dumps, HdScreenshotNames)
{
    // Only a lower-case .png with a name in front of it is replaced; the other forms are kept
    // whole and get .hd.png behind them.
    EXPECT_EQ(screenshot_hd_name("shot.png"), "shot.hd.png");
    EXPECT_EQ(screenshot_hd_name("shot"), "shot.hd.png");
    EXPECT_EQ(screenshot_hd_name("shot.PNG"), "shot.PNG.hd.png");
    EXPECT_EQ(screenshot_hd_name(".png"), ".png.hd.png");
}

TEST_F(Dumps, DumpsHaveTheirSizeAndFailuresLeaveNoFile)
{
    for (size_t i = 0; i < 65536; ++i) {
        // The shifted term makes pages differ that i * 3 alone would repeat: byte 0 is 0 and byte
        // 256 is 1. VRAM uses another pattern, so the two memories cannot be mistaken for each
        // other.
        work_ram[i] = static_cast<uint8_t>(i * 3 + (i >> 8));
        machine.vdp.vram[i] = static_cast<uint8_t>(i * 5 + (i >> 9));
    }
    testing::internal::CaptureStderr();
    ASSERT_EQ(ram_dump_write("ram.bin"), 1);
    // Written while the registers still hold their reset values, for which the message must show
    // $0000 for all five bases.
    ASSERT_EQ(vram_dump_write("vram.bin"), 1);
    // Table bases from the registers, the bits outside each mask set so that they must be dropped.
    machine.vdp.regs[2] = 0x30 | 0xC7;
    // The low three bits count in steps of $2000: 5 * $2000 = $A000.
    machine.vdp.regs[4] = 0x05 | 0xF8;
    // Steps of $400: $2C * $400 = $B000, with bits 0, 6 and 7 to be dropped.
    machine.vdp.regs[3] = 0x2C | 0xC1;
    // Steps of $200: $6C * $200 = $D800.
    machine.vdp.regs[5] = 0x6C | 0x80;
    // Steps of $400: $2F * $400 = $BC00.
    machine.vdp.regs[13] = 0x2F | 0xC0;
    ASSERT_EQ(vram_dump_write("vram2.bin"), 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[RAMDUMP] wrote " + dir + "/ram.bin\n[VRAMDUMP] wrote " + dir +
                       "/vram.bin (planeA=$0000 planeB=$0000 window=$0000 sprites=$0000 hscroll=$0000)\n"
                       "[VRAMDUMP] wrote " + dir +
                       "/vram2.bin (planeA=$C000 planeB=$A000 window=$B000 sprites=$D800 hscroll=$BC00)\n");
    EXPECT_TRUE(read_file(dir + "/ram.bin") == std::vector<uint8_t>(work_ram, work_ram + 65536));
    EXPECT_TRUE(read_file(dir + "/vram.bin") == std::vector<uint8_t>(machine.vdp.vram, machine.vdp.vram + 65536));
    testing::internal::CaptureStderr();
    // The folder "missing" is not created by the test, so the writers have nowhere to put the file
    // and must return 0.
    EXPECT_EQ(ram_dump_write("missing/ram.bin"), 0);
    EXPECT_EQ(vram_dump_write("missing/vram.bin"), 0);
    std::vector<uint32_t> px(4, 0);
    EXPECT_EQ(screenshot_write("missing/s.png", FrameView{px.data(), 2, 2, 2}, FrameView{}), 0);
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[RAMDUMP] failed while writing " + dir + "/missing/ram.bin\n"), std::string::npos) << err;
    EXPECT_NE(err.find("[VRAMDUMP] failed while writing " + dir + "/missing/vram.bin\n"), std::string::npos) << err;
    EXPECT_NE(err.find("[SCREENSHOT] failed to write " + dir + "/missing/s.png\n"), std::string::npos) << err;
}

TEST_F(Dumps, FrameLogLinesStopAfterTick9999)
{
    const std::string path = dir + "/frames.log";
    ASSERT_TRUE(frame_log_open(path));
    for (size_t i = 0; i < 65536; ++i)
        work_ram[i] = static_cast<uint8_t>(i * 7 + (i >> 8) * 3);
    // Set after the fill so that cnt has a known value, 1234, which also shows the byte order.
    work_ram[0xF628] = 0x12;
    work_ram[0xF629] = 0x34;
    frame_log_write(0);
    frame_log_write(9999);
    frame_log_write(10000);
    // Closed before reading, so that buffered lines are in the file.
    frame_log_close();
    std::ifstream f(path);
    std::string a, b, c;
    std::getline(f, a);
    std::getline(f, b);
    EXPECT_FALSE(std::getline(f, c));
    // The whole line from its table: each field from its RAM address, wh the FNV-1a 64 of RAM.
    uint64_t wh = 0xcbf29ce484222325ull;
    // FNV-1a takes the XOR before the multiplication; the other order gives a different hash.
    for (size_t i = 0; i < 65536; ++i)
        wh = (wh ^ work_ram[i]) * 0x100000001b3ull;
    // The table uses 24-bit addresses; the mask turns 0xFFF628 into index 0xF628.
    auto b8 = [](uint32_t at) { return unsigned(work_ram[at & 0xFFFF]); };
    // Words are big-endian. With the fill above, bytes 0 to 3 are 00 07 0E 15, so fcnt reads
    // 00070E15.
    auto w16 = [&](uint32_t at) { return b8(at) << 8 | b8(at + 1); };
    char want[512];
    std::snprintf(want, sizeof want,
                  "F000 wh=%016llX mode=%02X vbl=%02X cnt=%04X scrl=%04X plc=%04X fcnt=%08X obj0=%02X/%02X xpos=%04X "
                  "ypos=%04X xvel=%04X yvel=%04X inrt=%04X rtn=%02X log=%02X/%02X phys=%02X/%02X st=%02X lk=%02X "
                  "pc=000000 tc=%02X/%02X x=%04X tgt=%04X dur=%02X bg=%02X/%02X left=%02X/%02X bottom=%02X/%02X tf=%02X",
                  static_cast<unsigned long long>(wh), b8(0xFF0000), b8(0xFF0000), w16(0xFFF628), w16(0xFFF700),
                  w16(0xFFF680), w16(0xFF0000) << 16 | w16(0xFF0002), b8(0xFF0000), b8(0xFF0001), w16(0xFF0008),
                  w16(0xFF000C), w16(0xFF0010), w16(0xFF0012), w16(0xFF0014), b8(0xFF0024), b8(0xFFF602),
                  b8(0xFFF603), b8(0xFFF604), b8(0xFFF605), b8(0xFF0022), b8(0xFF0000), b8(0xFFB080), b8(0xFFB0A4),
                  w16(0xFFB088), w16(0xFFB0B0), b8(0xFFB09E), b8(0xFFB140), b8(0xFFB164), b8(0xFFB1C0), b8(0xFFB1E4),
                  b8(0xFFB180), b8(0xFFB1A4), b8(0xFFF623));
    EXPECT_EQ(a, want);
    EXPECT_EQ(b.substr(0, 6), "F9999 ");
    // The tick number has at least three digits, so the fields start after 4 characters in "F000"
    // and after 5 in "F9999". RAM did not change between the two writes.
    EXPECT_EQ(b.substr(5), std::string(want).substr(4)) << "the same fields at tick 9,999";
}

TEST(FramebufferHash, RowsAreHashedByPitchAndEmptyFramesGiveTheBasis)
{
    std::vector<uint32_t> a(8 * 2, 0), b(8 * 2, 0);
    b[5] = 0xFFFFFFFF; // outside the 4-pixel width
    EXPECT_EQ(framebuffer_hash(FrameView{a.data(), 4, 2, 8}), framebuffer_hash(FrameView{b.data(), 4, 2, 8}));
    // Index 9 is row 1, column 1 at a pitch of 8, inside the frame, so the hash must change.
    b[9] = 1;
    EXPECT_NE(framebuffer_hash(FrameView{a.data(), 4, 2, 8}), framebuffer_hash(FrameView{b.data(), 4, 2, 8}));
    // With no rows nothing is mixed in, which leaves the FNV offset basis.
    EXPECT_EQ(framebuffer_hash(FrameView{a.data(), 4, 0, 8}), 0xcbf29ce484222325ull);
}

} // namespace
