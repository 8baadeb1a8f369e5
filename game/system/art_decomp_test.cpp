#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "game/kit/layout.h"
#include "game/system/art_rows.h"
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

using art_rows::runs_of;

TEST_F(ArtDecomp, RoundTripsThroughTheEncoder)
{
    std::mt19937 rng(12);
    for (int trial = 0; trial < 24; ++trial) {
        SCOPED_TRACE(trial);
        std::vector<uint32_t> rows = runs_of(rng, 1 + trial % 5, trial % 3 == 0 ? 16 : 3);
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

// Every instruction of the decoder from $005B1E to the tile-map decoder at $005C60 runs across
// the four writers, codes of 8 bits and shorter, escapes and both sides of each refill; the
// lengths sum to the addresses the routines and their calls sit at.
TEST_F(ArtDecomp, LayoutFitsTheRoutinesAddresses)
{
    std::mt19937 rng(5);
    kit::LayoutRecorder layout(0x005B1E);
    for (int variant = 0; variant < 4; ++variant) {
        SCOPED_TRACE(variant);
        bool vram = variant < 2;
        ArtOptions options;
        options.xor_rows = variant % 2 == 1;
        if (variant >= 1)
            options.codes = {{0, 1, 2, 0}, {1, 8, 2, 1}, {2, 2, 3, 4}, {3, 2, 8, 0xC5}};
        std::vector<uint32_t> rows = runs_of(rng, 2, 4);
        std::vector<uint8_t> stream;
        std::string error;
        ASSERT_TRUE(encode_art(rows, options, &stream, &error)) << error;
        bench.rom().clear();
        ASSERT_TRUE(bench.rom().bytes(STREAM, stream));
        set_registers(STREAM);
        uint32_t entry = vram ? 0x005B1E : 0x005B30;
        layout.restart(entry);
        ASSERT_TRUE(bench.call(entry));
        if (!vram) {
            for (uint32_t r = 0; r < rows.size(); ++r)
                EXPECT_EQ(bench.peek32(OUT + 4 * r), rows[r]) << r;
        }
    }
    EXPECT_EQ(layout.errors(), "");
    EXPECT_EQ(layout.tiles(0x005B1E, 0x005C60), "");
    std::vector<kit::LayoutCall> calls = layout.calls_from(0x005B3A, 0x005B6A);
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].site, 0x005B54u);
    EXPECT_EQ(calls[0].target, 0x005C0Eu);
    EXPECT_EQ(calls[0].return_address, 0x005B58u);
    EXPECT_EQ(calls[1].site, 0x005B62u);
    EXPECT_EQ(calls[1].target, 0x005B6Au);
    EXPECT_EQ(calls[1].return_address, 0x005B64u);
}

// The return addresses on the stack when the table builder and the code loop are entered: the
// words after BSR.W at $005B54 and BSR.S at $005B62.
TEST_F(ArtDecomp, CallsPushTheAddressAfterEachCall)
{
    std::vector<uint32_t> pushed;
    for (uint32_t at : {0x005C0Eu, 0x005B6Au})
        bench.stand_in(at, [&] { pushed.push_back(bench.peek32(m68k_regs.a[7])); });
    ASSERT_TRUE(bench.rom().bytes(STREAM, {0x00, 0x01, 0xFF}));
    set_registers(STREAM);
    ASSERT_TRUE(bench.call(0x005B30));
    EXPECT_EQ(pushed, (std::vector<uint32_t>{0x005B58, 0x005B64}));
}

} // namespace
