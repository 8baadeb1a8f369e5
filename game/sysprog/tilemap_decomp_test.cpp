// The system program's copy of the tile-map decompressor: two worked cases, the same words,
// end pointer and saved registers as the game's copy over many encoded streams, and its layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "game/kit/layout.h"
#include "game/sysprog/sysprog_routines.h"
#include "game/sysprog/tilemap_streams.h"
#include "game/system/system_routines.h"
#include "game/testing/encoders.h"
#include "game/testing/guest_bench.h"
#include "runtime/cpu/m68k.h"

namespace {

constexpr uint32_t STREAM = 0x020000;
constexpr uint32_t OUT = 0xFFF000;

struct Decoded {
    std::vector<uint16_t> words;
    uint32_t a0;
    M68kRegisterFile regs;
};

struct SysprogTilemap : ::testing::Test {
    GuestBench bench;
    kit::LayoutRecorder* layout = nullptr;
    void SetUp() override
    {
        ASSERT_TRUE(bench.use({register_system_routines, register_sysprog_routines}));
        std::vector<uint16_t> masks;
        for (int j = 1; j <= 16; ++j)
            masks.push_back(static_cast<uint16_t>((1u << j) - 1));
        ASSERT_TRUE(bench.rom().words(0x005D8A, masks));
        ASSERT_TRUE(bench.rom().words(0x0FA996, masks));
    }
    Decoded decode(uint32_t entry, uint32_t at, uint16_t base)
    {
        bench.ram_fill(OUT, 0x1000, 0xEE);
        for (int i = 0; i < 8; ++i)
            m68k_regs.d[i] = 0x01010101u * static_cast<uint32_t>(i + 1);
        m68k_regs.d[0] = 0x55550000u | base;
        for (int i = 1; i < 7; ++i)
            m68k_regs.a[i] = 0x00B0B000u + static_cast<uint32_t>(i);
        m68k_regs.a[0] = at;
        m68k_regs.a[1] = OUT;
        if (layout)
            layout->restart(entry);
        EXPECT_TRUE(bench.call(entry));
        Decoded d{{}, m68k_regs.a[0], m68k_regs};
        for (uint32_t a = OUT; a < OUT + 0x1000 && bench.peek16(a) != 0xEEEE; a += 2)
            d.words.push_back(bench.peek16(a));
        return d;
    }
};

// A first command of seven 1 bits writes nothing and returns A0 = stream + 8; a values command of
// count 14 writes its 15 values, and the base's flip bits pass through with selector 0.
TEST_F(SysprogTilemap, PartsWorkedCases)
{
    ASSERT_TRUE(bench.rom().bytes(STREAM, {0x04, 0x00, 0x00, 0x10, 0x00, 0x20, 0xFE, 0x00}));
    Decoded d = decode(0x0FA86C, STREAM, 0x1800);
    EXPECT_TRUE(d.words.empty());
    EXPECT_EQ(d.a0, STREAM + 8);
    EXPECT_EQ(d.regs.d[0], 0x55551800u);
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ(d.regs.d[i], 0x01010101u * static_cast<uint32_t>(i + 1)) << "D" << i;
    EXPECT_EQ(d.regs.a[1], OUT);
    for (int i = 2; i < 7; ++i)
        EXPECT_EQ(d.regs.a[i], 0x00B0B000u + static_cast<uint32_t>(i)) << "A" << i;

    // n = 4: 1 11 1110 then fifteen 4-bit values 0..14, then the end command.
    std::string bits = "1111110";
    for (int v = 0; v < 15; ++v)
        for (int b = 3; b >= 0; --b)
            bits += (v >> b & 1) ? '1' : '0';
    bits += "1111111";
    std::vector<uint8_t> stream = {0x04, 0x00, 0x00, 0x00, 0x00, 0x00};
    while (bits.size() % 8)
        bits += '0';
    for (size_t i = 0; i < bits.size(); i += 8)
        stream.push_back(static_cast<uint8_t>(std::stoi(bits.substr(i, 8), nullptr, 2)));
    ASSERT_TRUE(bench.rom().bytes(STREAM + 0x100, stream));
    d = decode(0x0FA86C, STREAM + 0x100, 0x1800);
    ASSERT_EQ(d.words.size(), 15u);
    for (uint16_t v = 0; v < 15; ++v)
        EXPECT_EQ(d.words[v], 0x1800 + v);
    EXPECT_EQ(d.a0 % 2, 0u);
}

// Over encoded streams of every selector and many widths both copies write the same words and
// leave the same registers; the instructions fill $0FA86C-$0FA9B6 around the mask table.
TEST_F(SysprogTilemap, MatchesTheGamesCopyAndFitsItsAddresses)
{
    std::mt19937 rng(11);
    std::vector<std::pair<uint32_t, uint16_t>> streams;
    std::vector<std::vector<uint16_t>> expected;
    for (int trial = 0; trial < 24; ++trial) {
        SCOPED_TRACE(trial);
        TilemapOptions o;
        std::vector<uint16_t> words = sysprog_test::trial_words(trial, rng, 200, true, &o);
        std::vector<uint8_t> stream;
        std::string error;
        ASSERT_TRUE(encode_tilemap(words, o, &stream, &error)) << error;
        uint32_t at = STREAM + 0x1000 * static_cast<uint32_t>(trial);
        ASSERT_TRUE(bench.rom().bytes(at, stream));
        streams.push_back({at, o.base});
        expected.push_back(words);
    }
    std::vector<Decoded> games;
    for (auto [at, base] : streams)
        games.push_back(decode(0x005C60, at, base));
    kit::LayoutRecorder recorder(0x0FA86C);
    layout = &recorder;
    for (size_t i = 0; i < streams.size(); ++i) {
        SCOPED_TRACE(i);
        const Decoded& game = games[i];
        Decoded sys = decode(0x0FA86C, streams[i].first, streams[i].second);
        EXPECT_EQ(sys.words, expected[i]);
        EXPECT_EQ(sys.words, game.words);
        EXPECT_EQ(sys.a0, game.a0);
        for (int r = 0; r < 8; ++r) {
            EXPECT_EQ(sys.regs.d[r], game.regs.d[r]) << "D" << r;
            EXPECT_EQ(sys.regs.a[r], game.regs.a[r]) << "A" << r;
        }
        EXPECT_EQ(sys.regs.sr, game.regs.sr);
    }
    // The finish and refill routines are the game's (their labels are the game copy's).
    std::string errors = recorder.errors(), own;
    for (size_t from = 0; from < errors.size();) {
        size_t to = errors.find('\n', from);
        std::string line = errors.substr(from, to == std::string::npos ? std::string::npos : to - from);
        if (line.find("$005D") == std::string::npos && !line.empty())
            own += line + "\n";
        from = to == std::string::npos ? errors.size() : to + 1;
    }
    EXPECT_EQ(own, "");
    EXPECT_EQ(recorder.tiles(0x0FA86C, 0x0FA91A), "");
    EXPECT_EQ(recorder.tiles(0x0FA932, 0x0FA996), "");
    std::vector<uint32_t> sites;
    for (const kit::LayoutCall& c : recorder.calls_from(0x0FA86C, 0x0FA9B6))
        if (std::find(sites.begin(), sites.end(), c.site) == sites.end())
            sites.push_back(c.site);
    std::sort(sites.begin(), sites.end());
    EXPECT_EQ(sites, (std::vector<uint32_t>{0x0FA894 + 0x1A, 0x0FA8D0, 0x0FA8DC, 0x0FA8EA, 0x0FA8F8 + 6}));
}

} // namespace
