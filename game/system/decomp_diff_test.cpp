// The art and tile-map decompressors against reference 68000 programs written from their
// descriptions, assembled at their addresses: agreement access by access, cycle by cycle, on
// the worked examples and on streams from the bench's encoders.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "game/system/system_routines.h"
#include "game/testing/diff_harness.h"
#include "game/testing/encoders.h"
#include "runtime/cpu/m68k.h"

namespace {

constexpr uint32_t STREAM = 0x060000;

#define REFILL(label) \
    " cmpi.w #9,%d6\n bcc.s " label "\n addq.w #8,%d6\n lsl.w #8,%d5\n move.b (%a0)+,%d5\n"

const std::string kArt = std::string(R"(
 movem.l %d0-%d7/%a0-%a1/%a3-%a5,-(%a7)
 lea (0x5BE2).l,%a3
 lea (0xC00000).l,%a4
 bra.s 1f
 at 0x5B30
 movem.l %d0-%d7/%a0-%a1/%a3-%a5,-(%a7)
 lea (0x5BF8).l,%a3
 at 0x5B3A
1: lea (0xFF4400).l,%a1
 move.w (%a0)+,%d2
 lsl.w #1,%d2
 bcc.s 2f
 adda.w #10,%a3
2: lsl.w #2,%d2
 movea.w %d2,%a5
 moveq #8,%d3
 moveq #0,%d2
 moveq #0,%d4
 at 0x5B54
 bsr.w 30f
 move.b (%a0)+,%d5
 lsl.w #8,%d5
 move.b (%a0)+,%d5
 move.w #16,%d6
 at 0x5B62
 bsr.s 10f
 movem.l (%a7)+,%d0-%d7/%a0-%a1/%a3-%a5
 rts
 at 0x5B6A
10: move.w %d6,%d7
 subq.w #8,%d7
 move.w %d5,%d1
 lsr.w %d7,%d1
 cmpi.b #0xFC,%d1
 bcc.s 20f
 andi.w #0xFF,%d1
 add.w %d1,%d1
 move.b (0,%a1,%d1.w),%d0
 ext.w %d0
 sub.w %d0,%d6
)") + REFILL("11f") + R"(
11: move.b (1,%a1,%d1.w),%d1
 move.w %d1,%d0
 andi.w #0xF,%d1
 andi.w #0xF0,%d0
 at 0x5BA0
12: lsr.w #4,%d0
 at 0x5BA2
13: lsl.l #4,%d4
 or.b %d1,%d4
 subq.w #1,%d3
 bne.s 15f
 jmp (%a3)
 at 0x5BAC
14: moveq #0,%d4
 moveq #8,%d3
 at 0x5BB0
15: dbf %d0,13b
 bra.s 10b
 at 0x5BB6
20: subq.w #6,%d6
)" + REFILL("21f") + R"(
21: subq.w #7,%d6
 move.w %d5,%d1
 lsr.w %d6,%d1
 move.w %d1,%d0
 andi.w #0x70,%d0
 andi.w #0xF,%d1
)" + REFILL("22f") + R"(
22: bra.s 12b
 at 0x5BE2
 move.l %d4,(%a4)
 subq.l #1,%a5
 move.w %a5,%d4
 bne.s 14b
 rts
 at 0x5BEC
 eor.l %d4,%d2
 move.l %d2,(%a4)
 subq.l #1,%a5
 move.w %a5,%d4
 bne.s 14b
 rts
 at 0x5BF8
 move.l %d4,(%a4)+
 subq.l #1,%a5
 move.w %a5,%d4
 bne.s 14b
 rts
 at 0x5C02
 eor.l %d4,%d2
 move.l %d2,(%a4)+
 subq.l #1,%a5
 move.w %a5,%d4
 bne.s 14b
 rts
 at 0x5C0E
30: move.b (%a0)+,%d0
31: cmpi.b #0xFF,%d0
 bne.s 32f
 rts
32: move.w %d0,%d7
33: move.b (%a0)+,%d0
 cmpi.b #0x80,%d0
 bcc.s 31b
 move.b %d0,%d1
 andi.w #0xF,%d7
 andi.w #0x70,%d1
 or.w %d1,%d7
 andi.w #0xF,%d0
 move.b %d0,%d1
 lsl.w #8,%d1
 or.w %d1,%d7
 moveq #8,%d1
 sub.w %d0,%d1
 bne.s 34f
 move.b (%a0)+,%d0
 add.w %d0,%d0
 move.w %d7,(0,%a1,%d0.w)
 bra.s 33b
34: move.b (%a0)+,%d0
 lsl.w %d1,%d0
 add.w %d0,%d0
 moveq #1,%d5
 lsl.w %d1,%d5
 subq.w #1,%d5
35: move.w %d7,(0,%a1,%d0.w)
 addq.w #2,%d0
 dbf %d5,35b
 bra.s 33b
)";

struct DecompAgainstReference : ::testing::Test {
    void SetUp() override
    {
        if (!DiffHarness::available())
            GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    }
};

// Runs of random length over a few colours, `tiles` tiles of 8 rows.
std::vector<uint32_t> runs_of(std::mt19937& rng, size_t tiles, uint32_t colours)
{
    std::vector<uint32_t> rows(tiles * 8);
    uint32_t pixel = 0;
    int left = 0;
    for (uint32_t& row : rows)
        for (int p = 0; p < 8; ++p) {
            if (left-- <= 0) {
                pixel = rng() % colours;
                left = static_cast<int>(rng() % 12);
            }
            row = row << 4 | pixel;
        }
    return rows;
}

// The worked example plain and with XOR rows, to RAM and to the VDP, over a code table that
// holds other data; then encoded streams with every code length, escapes and XOR rows.
TEST_F(DecompAgainstReference, ArtDecompressor)
{
    DiffHarness h({{0x005B1E, kArt, 0x005C60}}, {register_system_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        for (uint32_t i = 0; i < 256; ++i)
            b.ram16(0xFF4400 + 2 * i, static_cast<uint16_t>(0x0131 + 0x0100 * (i % 5)));
        m68k_write16(0xC00004, 0x8F02);
        m68k_write32(0xC00004, 0x40000000); // VRAM write from 0
    });
    const std::vector<uint8_t> example = {0x00, 0x01, 0x80, 0x71, 0x00, 0x81, 0x02, 0x02, 0xFF, 0x7F, 0xC4, 0x00};
    for (uint8_t high : {0x00, 0x80, 0xE0}) {
        std::vector<uint8_t> stream = example;
        stream[0] = high;
        for (uint32_t entry : {0x005B1Eu, 0x005B30u}) {
            EXPECT_TRUE(h.agrees(entry, [stream](GuestBench& b) {
                ASSERT_TRUE(b.rom().bytes(STREAM, stream));
                m68k_regs.a[0] = STREAM;
                m68k_regs.a[4] = 0xFF2000;
            })) << std::hex << int(high) << " " << entry;
        }
    }
    std::mt19937 rng(23);
    for (int trial = 0; trial < 8; ++trial) {
        std::vector<uint32_t> rows = runs_of(rng, 1 + trial % 3, trial % 2 ? 16 : 3);
        ArtOptions options;
        options.xor_rows = trial % 3 == 1;
        if (trial % 4 == 2)
            options.codes = {{0, 1, 1, 0}, {1, 8, 3, 4}, {2, 2, 5, 0x14}, {1, 1, 8, 0xA5}}; // the rest escapes
        std::vector<uint8_t> stream;
        std::string error;
        ASSERT_TRUE(encode_art(rows, options, &stream, &error)) << error;
        EXPECT_TRUE(h.agrees(trial % 2 ? 0x005B1E : 0x005B30, [stream](GuestBench& b) {
            ASSERT_TRUE(b.rom().bytes(STREAM, stream));
            m68k_regs.a[0] = STREAM;
            m68k_regs.a[4] = 0xFF2000;
        })) << trial;
    }
}

} // namespace
