#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "game/system/system_routines.h"
#include "game/testing/encoders.h"
#include "game/testing/guest_bench.h"
#include "runtime/cpu/bus_access.h"
#include "runtime/cpu/m68k.h"
#include "runtime/machine/machine_state.h"

namespace {

constexpr uint32_t STREAM = 0x010000;
constexpr uint32_t OUT = 0xFF6000;

struct ArtDecomp : ::testing::Test {
    GuestBench bench;
    void SetUp() override
    {
        ASSERT_TRUE(bench.use({register_system_routines}));
        machine.vdp.regs[15] = 2;
    }
    void set_registers(uint32_t stream)
    {
        for (int i = 0; i < 8; ++i)
            m68k_regs.d[i] = 0x11111111u * static_cast<uint32_t>(i + 1);
        for (int i = 0; i < 7; ++i)
            m68k_regs.a[i] = 0x00A0A000u + static_cast<uint32_t>(i);
        m68k_regs.a[0] = stream;
        m68k_regs.a[4] = OUT;
    }
    // Every register comes back as the caller left it.
    void expect_registers(uint32_t stream, uint32_t a4)
    {
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(m68k_regs.d[i], 0x11111111u * static_cast<uint32_t>(i + 1)) << "D" << i;
        EXPECT_EQ(m68k_regs.a[0], stream);
        EXPECT_EQ(m68k_regs.a[4], a4);
        for (int i : {1, 2, 3, 5, 6})
            EXPECT_EQ(m68k_regs.a[i], 0x00A0A000u + static_cast<uint32_t>(i)) << "A" << i;
    }
    std::vector<uint32_t> to_ram(uint32_t stream, size_t rows)
    {
        set_registers(stream);
        uint32_t a7 = m68k_regs.a[7];
        EXPECT_TRUE(bench.call(0x005B30));
        EXPECT_EQ(m68k_regs.a[7], a7);
        expect_registers(stream, OUT);
        std::vector<uint32_t> out;
        for (size_t r = 0; r < rows; ++r)
            out.push_back(bench.peek32(OUT + 4 * static_cast<uint32_t>(r)));
        return out;
    }
};

TEST_F(ArtDecomp, WorkedExamplesPlainAndXor)
{
    const std::vector<uint8_t> body = {0x80, 0x71, 0x00, 0x81, 0x02, 0x02, 0xFF, 0x7F, 0xC4, 0x00};
    struct Case {
        uint16_t header;
        std::vector<uint32_t> rows;
    } cases[] = {
        {0x0001, {0, 0x11111111, 0, 0, 0, 0, 0, 0}},
        {0x8001, {0, 0x11111111, 0x11111111, 0x11111111, 0x11111111, 0x11111111, 0x11111111, 0x11111111}},
        {0x6001, {0, 0x11111111, 0, 0, 0, 0, 0, 0}}, // bits 13 and 14 do not count
    };
    uint32_t at = STREAM;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        ASSERT_TRUE(bench.rom().be16(at, c.header));
        ASSERT_TRUE(bench.rom().bytes(at + 2, body));
        bench.ram_fill(OUT, 0x24, 0xEE);
        EXPECT_EQ(to_ram(at, 8), c.rows);
        EXPECT_EQ(bench.peek32(OUT + 32), 0xEEEEEEEEu) << "nothing past the last row";
        EXPECT_EQ(bench.peek16(0xFF4400), 0x0170);
        EXPECT_EQ(bench.peek16(0xFF4400 + 2 * 127), 0x0170);
        EXPECT_EQ(bench.peek16(0xFF4400 + 2 * 128), 0x0201);
        EXPECT_EQ(bench.peek16(0xFF4400 + 2 * 191), 0x0201);
        at += 0x20;
    }
}

TEST_F(ArtDecomp, OneColourPatternAndTheUntouchedTable)
{
    ASSERT_TRUE(bench.rom().bytes(STREAM, {0x00, 0x01, 0x03, 0x71, 0x00, 0xFF, 0x00, 0x00}));
    bench.ram_fill(0xFF4400, 0x200, 0x5A);
    EXPECT_EQ(to_ram(STREAM, 8), std::vector<uint32_t>(8, 0x33333333));
    EXPECT_EQ(bench.peek16(0xFF4400 + 2 * 128), 0x5A5A) << "the table is never cleared";
}

TEST_F(ArtDecomp, RoundTripsThroughTheEncoder)
{
    std::mt19937 rng(12);
    for (int trial = 0; trial < 24; ++trial) {
        SCOPED_TRACE(trial);
        int tiles = 1 + trial % 5;
        std::vector<uint32_t> rows(8u * static_cast<unsigned>(tiles));
        // Long runs of few colours, so that runs cross rows and tiles.
        uint32_t pixel = 0;
        int left = 0;
        for (uint32_t& row : rows) {
            for (int p = 0; p < 8; ++p) {
                if (left-- <= 0) {
                    pixel = rng() % (trial % 3 == 0 ? 16 : 3);
                    left = static_cast<int>(rng() % 12);
                }
                row = row << 4 | pixel;
            }
        }
        ArtOptions options;
        options.xor_rows = trial % 2 == 1;
        if (trial % 4 == 2)
            options.codes = {{0, 1, 2, 0}, {1, 8, 2, 1}, {2, 2, 3, 4}}; // the rest as escapes
        std::vector<uint8_t> stream;
        std::string error;
        ASSERT_TRUE(encode_art(rows, options, &stream, &error)) << error;
        bench.rom().clear();
        ASSERT_TRUE(bench.rom().bytes(STREAM, stream));
        EXPECT_EQ(to_ram(STREAM, rows.size()), rows);
    }
}

TEST_F(ArtDecomp, ToVramWritesEveryRowToTheDataPort)
{
    std::vector<uint32_t> rows;
    for (uint32_t i = 0; i < 16; ++i)
        rows.push_back(0x01234567u + 0x11111111u * (i % 3));
    std::vector<uint8_t> stream;
    std::string error;
    ASSERT_TRUE(encode_art(rows, {}, &stream, &error)) << error;
    ASSERT_TRUE(bench.rom().bytes(STREAM, stream));
    std::memset(machine.vdp.vram, 0, sizeof machine.vdp.vram);
    m68k_write32(0xC00004, 0x60000001); // VRAM write at $6000
    set_registers(STREAM);
    ASSERT_TRUE(bench.call(0x005B1E));
    expect_registers(STREAM, OUT);
    for (uint32_t r = 0; r < rows.size(); ++r) {
        uint32_t v = 0;
        for (int b = 0; b < 4; ++b)
            v = v << 8 | bench.vram(0x6000 + 4 * r + static_cast<uint32_t>(b));
        EXPECT_EQ(v, rows[r]) << r;
    }
    EXPECT_EQ(bench.vram(0x6000 + 64), 0);
}

} // namespace
