// The system program's art decompressor: the code table, inline codes, runs across rows, XOR
// rows, the row count, round trips through the bench's encoder.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "game/sysprog/sysprog_test_support.h"
#include "game/system/art_rows.h"
#include "game/testing/encoders.h"

namespace {

constexpr uint32_t ART_STREAM = 0x0F0000;
constexpr uint32_t TABLE = 0xFF4400;

struct SysprogArt : ::testing::Test {
    GuestBench bench;
    void SetUp() override
    {
        ASSERT_TRUE(bench.use(sysprog_test::routines()));
        machine.vdp.regs[15] = 2;
    }
    // The stream at ART_STREAM unpacked to VRAM $2000; the longs written to the data port.
    uint32_t next = ART_STREAM;
    std::vector<uint32_t> unpack(const std::vector<uint8_t>& stream)
    {
        const uint32_t at = next;
        next += 0x1000;
        EXPECT_TRUE(bench.rom().bytes(at, stream));
        m68k_write32(0xC00004, 0x60000000);
        for (int i = 0; i < 8; ++i)
            m68k_regs.d[i] = 0x01010101u * static_cast<uint32_t>(i + 1);
        for (int i = 1; i < 7; ++i)
            m68k_regs.a[i] = 0x00E0E000u + static_cast<uint32_t>(i);
        m68k_regs.a[0] = at;
        EXPECT_TRUE(bench.call_keeping(0x0FA3A6, {"", "", std::nullopt}));
        std::vector<uint32_t> out;
        for (const Access& a : bench.log().entries())
            if (a.write() && a.address == 0xC00000 && a.size() == 4)
                out.push_back(a.value);
        return out;
    }
};

// Bits written most significant first.
struct Bits {
    std::vector<uint8_t> bytes;
    int used = 8;
    void put(uint32_t value, int n)
    {
        for (int i = n - 1; i >= 0; --i) {
            if (used == 8) {
                bytes.push_back(0);
                used = 0;
            }
            if (value >> i & 1)
                bytes.back() = static_cast<uint8_t>(bytes.back() | 0x80 >> used);
            used += 1;
        }
    }
};

// A description of the single byte $FF builds no entry: every code is inline (six 1 bits,
// run - 1, pixel). A run of 5 that starts with 3 pixels missing completes the row and puts 2
// into the next.
TEST_F(SysprogArt, InlineCodesAndARunAcrossRows)
{
    Bits b;
    b.put(0b111111, 6), b.put(4, 3), b.put(0x1, 4);  // 5 x 1
    b.put(0b111111, 6), b.put(4, 3), b.put(0x2, 4);  // 5 x 2: 3 end row 0, 2 begin row 1
    b.put(0b111111, 6), b.put(5, 3), b.put(0x3, 4);  // 6 x 3
    for (int r = 2; r < 8; ++r)
        b.put(0b111111, 6), b.put(7, 3), b.put(static_cast<uint32_t>(r), 4);
    std::vector<uint8_t> stream{0x00, 0x01, 0xFF};
    stream.insert(stream.end(), b.bytes.begin(), b.bytes.end());
    bench.ram_fill(TABLE, 512, 0x5A);
    std::vector<uint32_t> rows = unpack(stream);
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[0], 0x11111222u);
    EXPECT_EQ(rows[1], 0x22333333u);
    for (uint32_t r = 2; r < 8; ++r)
        EXPECT_EQ(rows[r], 0x11111111u * r);
    for (uint32_t a = TABLE; a < TABLE + 512; ++a)
        ASSERT_EQ(bench.peek8(a), 0x5A) << "no entry built";
}

// An 8-bit code fills one entry, a 1-bit code 128; entries no code covers keep their value.
TEST_F(SysprogArt, CodeLengthsFillTheirEntries)
{
    ASSERT_TRUE(bench.rom().bytes(ART_STREAM, {0x03, 0x08, 0x5A, 0x87, 0x21, 0x01, 0xFF}));
    bench.ram_fill(TABLE, 512, 0xEE);
    m68k_regs.a[0] = ART_STREAM;
    m68k_regs.a[1] = TABLE;
    ASSERT_TRUE(bench.call_keeping(0x0FA492, {"d0-d1/d5/d7/a0", "", std::nullopt}));
    EXPECT_EQ(m68k_regs.a[0], ART_STREAM + 7);
    for (uint32_t i = 0; i < 256; ++i) {
        uint16_t expected = i == 0x5A ? 0x0803 : i >= 0x80 ? 0x0127 : 0xEEEE;
        ASSERT_EQ(bench.peek16(TABLE + 2 * i), expected) << i;
    }
}

// Round trips through the encoder, plain and XOR, with runs across rows and tiles: 2 tiles
// write exactly 16 longs.
TEST_F(SysprogArt, RoundTripsThroughTheEncoder)
{
    std::mt19937 rng(58);
    for (bool x : {false, true}) {
        for (int tiles : {2, 5}) {
            SCOPED_TRACE(testing::Message() << x << " " << tiles);
            std::vector<uint32_t> rows = art_rows::runs_of(rng, tiles, 5);
            ArtOptions options;
            options.xor_rows = x;
            std::vector<uint8_t> stream;
            std::string error;
            ASSERT_TRUE(encode_art(rows, options, &stream, &error)) << error;
            std::vector<uint32_t> out = unpack(stream);
            EXPECT_EQ(out.size(), 8u * static_cast<unsigned>(tiles));
            EXPECT_EQ(out, rows);
        }
    }
}

// In XOR mode a decoded row of eight 0 pixels writes the previous row again.
TEST_F(SysprogArt, XorRowsOfZeroRepeat)
{
    Bits b;
    b.put(0b111111, 6), b.put(7, 3), b.put(0x9, 4);
    for (int r = 1; r < 8; ++r)
        b.put(0b111111, 6), b.put(7, 3), b.put(0, 4);
    std::vector<uint8_t> stream{0x80, 0x01, 0xFF};
    stream.insert(stream.end(), b.bytes.begin(), b.bytes.end());
    EXPECT_EQ(unpack(stream), std::vector<uint32_t>(8, 0x99999999u));
}

} // namespace
