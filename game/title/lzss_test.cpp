#include <random>

#include "game/testing/encoders.h"
#include "game/title/title_test_support.h"

namespace {

using namespace title_test;

constexpr uint32_t LZSS_STREAM = 0x070000;
constexpr uint32_t OUT = 0xFF5000;
// The window with the caller's A7 at $FFFF00 before the JSR.
constexpr uint32_t WINDOW = 0xFFFF00 - 4128;

struct Lzss : TitleBench {
    uint32_t stream_at = LZSS_STREAM;
    // Places the stream, runs the routine, returns `expect_len` output bytes.
    std::vector<uint8_t> run(const std::vector<uint8_t>& stream, size_t expect_len)
    {
        EXPECT_TRUE(bench.rom().bytes(stream_at, stream));
        bench.ram_fill(OUT, 0x1100, 0xEE);
        m68k_regs.a[0] = stream_at;
        m68k_regs.a[4] = OUT;
        uint32_t a7 = m68k_regs.a[7];
        EXPECT_TRUE(bench.call(0x007B98));
        EXPECT_EQ(m68k_regs.a[7], a7);
        EXPECT_EQ(m68k_regs.a[0], stream_at + stream.size());
        EXPECT_EQ(m68k_regs.a[4], OUT + expect_len);
        EXPECT_EQ(bench.peek8(OUT + static_cast<uint32_t>(expect_len)), 0xEE) << "nothing past the output";
        std::vector<uint8_t> out;
        for (size_t i = 0; i < expect_len; ++i)
            out.push_back(bench.peek8(OUT + static_cast<uint32_t>(i)));
        stream_at += (static_cast<uint32_t>(stream.size()) + 0x11) & ~1u;
        return out;
    }
};

TEST_F(Lzss, SmallStreamsByteForByte)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> stream;
        std::vector<uint8_t> out;
    } cases[] = {
        {"one literal", {0x00, 0x01, 0x80, 0x41}, {0x41}},
        {"unwritten window is zero", {0x00, 0x02, 0x00, 0x00, 0x00}, {0, 0, 0}},
        // 'X', then 18 bytes from $FEE (the byte just written), repeating it
        {"run into the write position", {0x00, 0x03, 0x80, 'X', 0xFE, 0xEF}, std::vector<uint8_t>(19, 'X')},
        // literals A B at $FEE/$FEF; a reference to $FFE-$000 reads zeros then wraps to 0
        {"read position wraps", {0x00, 0x04, 0xC0, 'A', 'B', 0xFF, 0xE0}, {'A', 'B', 0, 0, 0}},
        // references only: two of position $FEE after a flag of 0 - zeros
        {"flag 0, references only", {0x00, 0x04, 0x00, 0xFE, 0xE1, 0x00, 0x00}, std::vector<uint8_t>(7, 0)},
        // nine items: a second flag byte after eight
        {"second group",
         {0x00, 0x0A, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 0x80, 9},
         {1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m68k_regs.d[0] = 0xD0D0D0D0;
        m68k_regs.d[3] = 0xD3D3D3D3;
        m68k_regs.d[5] = 0xD5D5D5D5;
        m68k_regs.d[6] = 0xD6D60000;
        m68k_regs.a[1] = 0xA1A1A1A1;
        m68k_regs.a[2] = 0xA2A2A2A2;
        m68k_regs.a[5] = 0xA5A5A5A5;
        EXPECT_EQ(run(c.stream, c.out.size()), c.out);
        EXPECT_EQ(m68k_regs.d[0], 0xD0D0D0D0u);
        EXPECT_EQ(m68k_regs.d[3], 0xD3D3D3D3u);
        EXPECT_EQ(m68k_regs.d[5], 0xD5D5D5D5u);
        EXPECT_EQ(m68k_regs.a[1], 0xA1A1A1A1u);
        EXPECT_EQ(m68k_regs.a[2], 0xA2A2A2A2u);
        EXPECT_EQ(m68k_regs.a[5], 0xA5A5A5A5u);
        EXPECT_EQ(m68k_regs.d[6], 0xD6D6FFFFu);
        EXPECT_EQ(m68k_regs.d[7], 0u);
        EXPECT_EQ(m68k_regs.a[6], 0xFFFFFF00u - 4 - 28);
    }
}

TEST_F(Lzss, WindowStaysInWorkRam)
{
    run({0x00, 0x03, 0x80, 'X', 0xFE, 0xEF}, 19);
    // 19 bytes from $FEE: $FEE-$FFF, then the write position wraps to 0.
    EXPECT_EQ(bench.peek8(WINDOW + 0xFEE), 'X');
    EXPECT_EQ(bench.peek8(WINDOW + 0xFFF), 'X');
    EXPECT_EQ(bench.peek8(WINDOW + 0x000), 'X');
    EXPECT_EQ(bench.peek8(WINDOW + 0x001), 0);
    EXPECT_EQ(bench.peek8(WINDOW + 0xFED), 0);
    // A second call starts from a cleared window at $FEE again.
    EXPECT_EQ(run({0x00, 0x02, 0x00, 0x00, 0x00}, 3), std::vector<uint8_t>(3, 0)) << "position 0 is clear again";
    EXPECT_EQ(bench.peek8(WINDOW + 0x000), 0);
}

TEST_F(Lzss, RandomRoundTripsThroughTheEncoder)
{
    std::mt19937 rng(0x5EED);
    for (int round = 0; round < 12; ++round) {
        size_t len = round == 0 ? 4096 : 1 + rng() % 3000;
        std::vector<uint8_t> data;
        while (data.size() < len) {
            if (!data.empty() && rng() % 3 == 0) { // a repeat of earlier bytes
                size_t from = rng() % data.size(), n = 1 + rng() % 24;
                for (size_t i = 0; i < n && data.size() < len; ++i)
                    data.push_back(data[from + i]);
            } else {
                data.push_back(static_cast<uint8_t>(rng() % (round % 2 ? 4 : 256)));
            }
        }
        LzssOptions options;
        options.references = round != 3;
        std::vector<uint8_t> stream;
        std::string error;
        ASSERT_TRUE(encode_lzss(data, options, &stream, &error)) << error;
        SCOPED_TRACE(round);
        ASSERT_EQ(run(stream, data.size()), data);
    }
}

} // namespace
