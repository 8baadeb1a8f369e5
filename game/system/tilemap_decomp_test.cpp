/*
 * Drives the decompressor at $005C60 on the test bench and checks the words it leaves in RAM, the
 * registers it hands back and the end address in A0. Streams are either bytes spelled out in a
 * test or the encoder's output for random word lists, and both pass through one decode helper that
 * loads the registers with markers first. The mask table must be in the ROM image before a call,
 * so code that clears the image writes it again. A layout recorder, when set, watches the same
 * round trips and compares the addresses reached with the routine's span.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "game/kit/layout.h"
#include "game/system/system_routines.h"
#include "game/testing/encoders.h"
#include "game/testing/guest_bench.h"
#include "runtime/cpu/m68k.h"

namespace {

constexpr uint32_t TILEMAP_STREAM = 0x020000;
constexpr uint32_t TILEMAP_OUT = 0xFFF000;

std::vector<uint16_t> sample_words(std::mt19937& rng, const TilemapOptions& o);

struct TilemapDecomp : ::testing::Test {
    GuestBench bench;
    kit::LayoutRecorder* layout = nullptr; // told each call's entry when set
    void SetUp() override
    {
        ASSERT_TRUE(bench.use({register_system_routines}));
        std::vector<uint16_t> masks;
        // Entry j has its j low bits set: $0001, $0003, $0007 and so on up to $FFFF for j = 16.
        for (int j = 1; j <= 16; ++j)
            masks.push_back(static_cast<uint16_t>((1u << j) - 1));
        ASSERT_TRUE(bench.rom().words(0x005D8A, masks));
    }
    // Decodes the stream at `at` with `base` into TILEMAP_OUT; checks the saved registers and returns
    // the words written before the first untouched $EEEE and A0 on return.
    std::vector<uint16_t> decode(uint32_t at, uint16_t base, size_t expect_words, uint32_t* a0_out)
    {
        // The largest sample, 40 groups of 20 words, takes $640 of these $E00 bytes, so the word
        // after the output still reads $EEEE unless the decoder overruns.
        bench.ram_fill(TILEMAP_OUT, 0xE00, 0xEE);
        // Every data register gets its own repeated byte, D3 for instance $04040404, so that a
        // register lost or exchanged on return shows.
        for (int i = 0; i < 8; ++i)
            m68k_regs.d[i] = 0x01010101u * static_cast<uint32_t>(i + 1);
        // The base is the low word alone; the marker in the upper half must survive the call as
        // well.
        m68k_regs.d[0] = 0x55550000u | base;
        for (int i = 1; i < 7; ++i)
            m68k_regs.a[i] = 0x00B0B000u + static_cast<uint32_t>(i);
        m68k_regs.a[0] = at;
        m68k_regs.a[1] = TILEMAP_OUT;
        uint32_t a7 = m68k_regs.a[7];
        // A trial decodes two streams, so the recorder has to begin again at the entry for each
        // call.
        if (layout)
            layout->restart(0x005C60);
        EXPECT_TRUE(bench.call(0x005C60));
        EXPECT_EQ(m68k_regs.a[7], a7);
        EXPECT_EQ(m68k_regs.d[0], 0x55550000u | base);
        for (int i = 1; i < 8; ++i)
            EXPECT_EQ(m68k_regs.d[i], 0x01010101u * static_cast<uint32_t>(i + 1)) << "D" << i;
        EXPECT_EQ(m68k_regs.a[1], TILEMAP_OUT);
        for (int i = 2; i < 7; ++i)
            EXPECT_EQ(m68k_regs.a[i], 0x00B0B000u + static_cast<uint32_t>(i)) << "A" << i;
        *a0_out = m68k_regs.a[0];
        std::vector<uint16_t> out;
        for (size_t i = 0; i < expect_words; ++i)
            out.push_back(bench.peek16(TILEMAP_OUT + 2 * static_cast<uint32_t>(i)));
        EXPECT_EQ(bench.peek16(TILEMAP_OUT + 2 * static_cast<uint32_t>(expect_words)), 0xEEEE)
            << "nothing past the output";
        return out;
    }
    // Encodes and decodes twenty sets of options, each with a second stream placed behind the
    // first, to show that the returned A0 can go straight into the next call.
    void round_trips()
    {
        std::mt19937 rng(7);
        for (int trial = 0; trial < 20; ++trial) {
            SCOPED_TRACE(trial);
            TilemapOptions o;
            o.flags = static_cast<uint8_t>(trial % 4);
            // The decoder takes a value that straddles its buffer from one further byte, so the
            // flip bits and the value bits together stay within 16.
            int flip_bits = (o.flags & 1) + (o.flags >> 1);
            // Widths under 6 are replaced by 6 to 10, which keeps the value range at 64 or more
            // for sample_words. Trial 15 asks for 16 bits but has both flip bits, so it gets 14.
            o.value_bits = static_cast<int8_t>(std::min(16 - flip_bits, 1 + trial % 16 < 6 ? 6 + trial % 5 : 1 + trial % 16));
            o.base = static_cast<uint16_t>((trial % 3) * 0x2000 + (trial % 2) * 0x8000);
            o.increment = static_cast<uint16_t>(rng() % 0x400);
            o.constant = static_cast<uint16_t>(rng() % 0x400);
            o.inline_only = trial % 5 == 4;
            std::vector<uint16_t> words = sample_words(rng, o);
            std::vector<uint8_t> first, second;
            std::string error;
            ASSERT_TRUE(encode_tilemap(words, o, &first, &error)) << error;
            ASSERT_TRUE(encode_tilemap({o.base, o.base}, o, &second, &error)) << error;
            // Clearing drops the last trial's streams and the mask table with them, hence the
            // table is written once more below.
            bench.rom().clear();
            std::vector<uint16_t> masks;
            for (int j = 1; j <= 16; ++j)
                masks.push_back(static_cast<uint16_t>((1u << j) - 1));
            ASSERT_TRUE(bench.rom().words(0x005D8A, masks));
            // Rounds up to even, as the finish routine does with A0: a 7-byte and an 8-byte stream
            // at $020000 both put the next one at $020008.
            uint32_t next = (TILEMAP_STREAM + static_cast<uint32_t>(first.size()) + 1) & ~1u;
            ASSERT_TRUE(bench.rom().bytes(TILEMAP_STREAM, first));
            ASSERT_TRUE(bench.rom().bytes(next, second));
            uint32_t a0 = 0;
            EXPECT_EQ(decode(TILEMAP_STREAM, o.base, words.size(), &a0), words);
            EXPECT_EQ(a0, next) << "the next stream starts at the returned address";
            EXPECT_EQ(decode(a0, o.base, 2, &a0), (std::vector<uint16_t>{o.base, o.base}));
        }
    }
};

TEST_F(TilemapDecomp, WorkedExample)
{
    ASSERT_TRUE(
        bench.rom().bytes(TILEMAP_STREAM, {0x04, 0x01, 0x00, 0x10, 0x00, 0x00, 0x09, 0x18, 0x35, 0xE0, 0xAF, 0xE0}));
    uint32_t a0 = 0;
    // After the six header bytes the bits read 00 0010 (three increments from $0010), 01 0001 (two
    // of the constant 0), 100 0001 with 1 0101 (flip bit set, value 5, twice), 111 0000 with 0
    // 1010 (one value, 10), then seven ones to end. That is 43 of 48 bits, so A0 stops at +12.
    EXPECT_EQ(decode(TILEMAP_STREAM, 0x2000, 8, &a0),
              (std::vector<uint16_t>{0x2010, 0x2011, 0x2012, 0x2000, 0x2000, 0x2805, 0x2805, 0x200A}));
    EXPECT_EQ(a0, TILEMAP_STREAM + 12);
}

// The three inline commands of count 0 (1000000, 1010000 and 1100000: the first is exactly $40,
// the edge of the command-length test), each with a 4-bit value, then the end command.
TEST_F(TilemapDecomp, InlineCommandsOfCountZeroAreSevenBitsLong)
{
    // The parts add up to exactly 40 bits, so the padding loop adds nothing here. The flags byte
    // is 0, so no flip bit comes before a value and 0101 gives $2000 + 5.
    std::string bits = std::string("1000000") + "0101" + "1010000" + "1010" + "1100000" + "0011" + "1111111";
    std::vector<uint8_t> stream = {0x04, 0x00, 0x00, 0x10, 0x00, 0x00};
    while (bits.size() % 8)
        bits += '0';
    for (size_t i = 0; i < bits.size(); i += 8)
        stream.push_back(static_cast<uint8_t>(std::stoi(bits.substr(i, 8), nullptr, 2)));
    ASSERT_TRUE(bench.rom().bytes(TILEMAP_STREAM, stream));
    uint32_t a0 = 0;
    EXPECT_EQ(decode(TILEMAP_STREAM, 0x2000, 3, &a0), (std::vector<uint16_t>{0x2005, 0x200A, 0x2003}));
}

TEST_F(TilemapDecomp, EndCommandFirstWritesNothing)
{
    // $FE holds the seven-bit end command and one spare bit. The used bytes end at the odd offset
    // 7, which the finish routine rounds up to 8.
    ASSERT_TRUE(bench.rom().bytes(TILEMAP_STREAM, {0x04, 0x00, 0x00, 0x10, 0x00, 0x00, 0xFE, 0x00}));
    uint32_t a0 = 0;
    EXPECT_TRUE(decode(TILEMAP_STREAM, 0x0000, 0, &a0).empty());
    EXPECT_EQ(a0, TILEMAP_STREAM + 8);
}

// Words with runs for every command: increments from I, repeats of K, repeated, rising and
// falling inline values and single values.
std::vector<uint16_t> sample_words(std::mt19937& rng, const TilemapOptions& o)
{
    uint32_t span = 1u << o.value_bits;
    auto inline_word = [&](uint32_t v) {
        uint16_t w = o.base;
        if ((o.flags & 2) && (rng() & 1))
            w |= 0x1000;
        if ((o.flags & 1) && (rng() & 1))
            w |= 0x0800;
        return static_cast<uint16_t>(w + (v & (span - 1)));
    };
    std::vector<uint16_t> words;
    // Kept across groups: a later increment run goes on from the word after the last one, wherever
    // other groups lie between.
    uint16_t inc = static_cast<uint16_t>(o.increment + o.base);
    for (int group = 0; group < 40; ++group) {
        int n = 1 + static_cast<int>(rng() % 20);
        // Leaves headroom for the runs of case 3: they start at v + 20 and move at most 19 either
        // way, so the value stays between 1 and span - 2 and never carries out of its bits.
        uint32_t v = rng() % (span > 40 ? span - 40 : 1);
        switch (rng() % 5) {
        case 0:
            for (int i = 0; i < n; ++i)
                words.push_back(inc++);
            break;
        case 1:
            words.insert(words.end(), static_cast<size_t>(n), static_cast<uint16_t>(o.constant + o.base));
            break;
        case 2: {
            uint16_t w = inline_word(v);
            words.insert(words.end(), static_cast<size_t>(n), w);
            break;
        }
        case 3: {
            uint16_t w = inline_word(v + 20);
            int dir = (rng() & 1) ? 1 : -1;
            for (int i = 0; i < n && i < 20; ++i)
                words.push_back(static_cast<uint16_t>(w + dir * i));
            break;
        }
        default:
            for (int i = 0; i < n; ++i)
                words.push_back(inline_word(rng()));
        }
    }
    return words;
}

TEST_F(TilemapDecomp, RoundTripsThroughTheEncoderOneStreamAfterAnother) { round_trips(); }

// Across the round trips every instruction from $005C60 to the fades at $005DBA runs, around the
// mask table at $005D8A-$005DA9; the calls sit at $005CA2, $005CC4, $005CD0, $005CDE, $005CF2.
TEST_F(TilemapDecomp, LayoutFitsTheRoutinesAddresses)
{
    kit::LayoutRecorder recorder(0x005C60);
    layout = &recorder;
    round_trips();
    EXPECT_EQ(recorder.errors(), "");
    // The hole is the mask table, which is data and so is never run.
    EXPECT_EQ(recorder.tiles(0x005C60, 0x005DBA, {{0x005D8A, 0x005DAA}}), "");
    std::vector<uint32_t> sites;
    for (const kit::LayoutCall& c : recorder.calls_from(0x005C60, 0x005DBA)) {
        EXPECT_EQ(c.return_address, c.site + 4);
        // The same call runs many times over the trials, so a site is kept once.
        if (std::find(sites.begin(), sites.end(), c.site) == sites.end())
            sites.push_back(c.site);
    }
    std::sort(sites.begin(), sites.end());
    EXPECT_EQ(sites, (std::vector<uint32_t>{0x005CA2, 0x005CC4, 0x005CD0, 0x005CDE, 0x005CF2}));
}

} // namespace
