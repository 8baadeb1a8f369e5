// The art and tile-map decompressors against reference 68000 programs written from their
// descriptions, assembled at their addresses: agreement access by access, cycle by cycle, on
// the worked examples and on streams from the bench's encoders.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "game/system/art_rows.h"
#include "game/system/system_routines.h"
#include "game/testing/diff_harness.h"
#include "game/testing/encoders.h"
#include "runtime/cpu/m68k.h"

namespace {

constexpr uint32_t STREAM = 0x060000;

// D6 counts the unread bits, which sit at the low end of D5. When fewer than 9 remain, the word
// shifts up and one stream byte fills the low half: 8 unread bits become 16, while 9 are left
// alone. A count from 1 to 8 therefore comes back as 9 to 16, enough for the next 8-bit peek. Each
// use needs its own label because the branch skips past the refill.
#define REFILL(label) \
    " cmpi.w #9,%d6\n bcc.s " label "\n addq.w #8,%d6\n lsl.w #8,%d5\n move.b (%a0)+,%d5\n"

// A3 holds the row writer: a fixed (A4) for the VDP entry, (A4)+ for the RAM entry. A set top
// header bit moves it on 10 bytes to the XOR form. The code table at $FF4400 has two bytes per
// 8-bit prefix: the code length, then run minus one and colour as nibbles. Prefixes from $FC up
// are escapes: 6 bits, then 3 of run and 4 of colour. SUBQ on A5 leaves the flags alone, so the
// MOVE to D4 makes the end test, and the writer's RTS returns from the BSR to label 10.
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

using art_rows::runs_of;

// The worked example plain and with XOR rows, to RAM and to the VDP, over a code table that
// holds other data; then encoded streams with every code length, escapes and XOR rows.
TEST_F(DecompAgainstReference, ArtDecompressor)
{
    // The piece runs up to $005C60, where the tile-map decompressor starts.
    DiffHarness h({{0x005B1E, kArt, 0x005C60}}, {register_system_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        // The example's two codes fill only prefixes $00-$BF, so the words above them keep this
        // fill.
        for (uint32_t i = 0; i < 256; ++i)
            b.ram16(0xFF4400 + 2 * i, static_cast<uint16_t>(0x0131 + 0x0100 * (i % 5)));
        // The VDP entry writes only to the data port, so the address step of 2 and the write
        // address must be set here.
        m68k_write16(0xC00004, 0x8F02);
        m68k_write32(0xC00004, 0x40000000); // VRAM write from 0
    });
    // Header 1 gives one tile of 8 rows. Code 0 means eight pixels of colour 0, and code 10 one
    // pixel of colour 1. The bits of $7F $C4 $00 then read as 0 for a blank row, 111111 and
    // 1110001 for an escaped row of eight 1s, and six more 0s.
    const std::vector<uint8_t> example = {0x00, 0x01, 0x80, 0x71, 0x00, 0x81, 0x02, 0x02, 0xFF, 0x7F, 0xC4, 0x00};
    // $80 sets the XOR bit, so the blank rows after the row of 1s repeat it. $E0 also sets bits 14
    // and 13, which the shifts push out of the word, leaving the count at 8 rows.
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
    // The fixed seed gives the same draws on every run, so a failing trial number can be repeated.
    std::mt19937 rng(23);
    for (int trial = 0; trial < 8; ++trial) {
        std::vector<uint32_t> rows = runs_of(rng, 1 + trial % 3, trial % 2 ? 16u : 3u);
        ArtOptions options;
        options.xor_rows = trial % 3 == 1;
        if (trial % 4 == 2)
            options.codes = {{0, 1, 1, 0}, {1, 8, 3, 4}, {2, 2, 5, 0x14}, {1, 1, 8, 0xA5}}; // the rest escapes
        std::vector<uint8_t> stream;
        std::string error;
        ASSERT_TRUE(encode_art(rows, options, &stream, &error)) << error;
        // Odd trials go to the VDP and even ones to RAM, so the XOR trials 1, 4 and 7 reach both
        // writers.
        EXPECT_TRUE(h.agrees(trial % 2 ? 0x005B1E : 0x005B30, [stream](GuestBench& b) {
            ASSERT_TRUE(b.rom().bytes(STREAM, stream));
            m68k_regs.a[0] = STREAM;
            m68k_regs.a[4] = 0xFF2000;
        })) << trial;
    }
}

// The two rotates put flag bit 0 in bit 31 of D4 and bit 1 in bit 15, so each SWAP in the inline
// reader tests one flag and the pair restores D4. Commands below $40 are 6 bits long; their 7-bit
// peek holds one bit too many, which is why the first two jump entries are doubled. At the end
// command A0 steps back over wholly unread bytes, then rounds up to even.
const char* const kTilemap = R"(
 movem.l %d0-%d7/%a1-%a5,-(%a7)
 movea.w %d0,%a3
 move.b (%a0)+,%d0
 ext.w %d0
 movea.w %d0,%a5
 move.b (%a0)+,%d4
 ext.w %d4
 ext.l %d4
 ror.l #1,%d4
 ror.w #1,%d4
 movea.w (%a0)+,%a2
 adda.l %a3,%a2
 movea.w (%a0)+,%a4
 adda.l %a3,%a4
 move.b (%a0)+,%d5
 lsl.w #8,%d5
 move.b (%a0)+,%d5
 move.w #16,%d6
 at 0x5C88
1: moveq #7,%d0
 move.w %d6,%d7
 subq.w #7,%d7
 move.w %d5,%d1
 lsr.w %d7,%d1
 andi.w #0x7F,%d1
 move.w %d1,%d2
 cmpi.w #0x40,%d1
 bcc.s 2f
 moveq #6,%d0
 lsr.w #1,%d2
2: bsr.w 0x5DAA
 andi.w #0xF,%d2
 lsr.w #4,%d1
 add.w %d1,%d1
 jmp (10f,%pc,%d1.w)
 at 0x5CB2
41: move.w %a2,(%a1)+
 addq.w #1,%a2
 dbf %d2,41b
 bra.s 1b
 at 0x5CBC
42: move.w %a4,(%a1)+
 dbf %d2,42b
 bra.s 1b
 at 0x5CC4
43: bsr.w 20f
3: move.w %d1,(%a1)+
 dbf %d2,3b
 bra.s 1b
 at 0x5CD0
44: bsr.w 20f
4: move.w %d1,(%a1)+
 addq.w #1,%d1
 dbf %d2,4b
 bra.s 1b
 at 0x5CDE
45: bsr.w 20f
5: move.w %d1,(%a1)+
 subq.w #1,%d1
 dbf %d2,5b
 bra.s 1b
 at 0x5CEC
46: cmpi.w #0xF,%d2
 beq.s 30f
 at 0x5CF2
6: bsr.w 20f
 move.w %d1,(%a1)+
 dbf %d2,6b
 bra.s 1b
 at 0x5CFE
10: bra.s 41b
 bra.s 41b
 bra.s 42b
 bra.s 42b
 bra.s 43b
 bra.s 44b
 bra.s 45b
 bra.s 46b
 at 0x5D0E
30: subq.l #1,%a0
 cmpi.w #16,%d6
 bne.s 31f
 subq.l #1,%a0
31: move.w %a0,%d0
 lsr.w #1,%d0
 bcc.s 32f
 addq.l #1,%a0
32: movem.l (%a7)+,%d0-%d7/%a1-%a5
 rts
 at 0x5D26
20: move.w %a3,%d3
 swap %d4
 bpl.s 21f
 subq.w #1,%d6
 btst %d6,%d5
 beq.s 21f
 ori.w #0x1000,%d3
21: swap %d4
 bpl.s 22f
 subq.w #1,%d6
 btst %d6,%d5
 beq.s 22f
 ori.w #0x0800,%d3
22: move.w %d5,%d1
 move.w %d6,%d7
 sub.w %a5,%d7
 bcs.s 24f
 beq.s 23f
 lsr.w %d7,%d1
 move.w %a5,%d0
 add.w %d0,%d0
 and.w (99f-2,%pc,%d0.w),%d1
 add.w %d3,%d1
 move.w %a5,%d0
 bra.s .+0x4E
 at 0x5D5E
23: moveq #16,%d6
 bra.s 25f
 at 0x5D62
24: move.w %d7,%d6
 addi.w #16,%d6
 neg.w %d7
 lsl.w %d7,%d1
 move.b (%a0),%d5
 rol.b %d7,%d5
 add.w %d7,%d7
 and.w (99f-2,%pc,%d7.w),%d5
 add.w %d5,%d1
 at 0x5D78
25: move.w %a5,%d0
 add.w %d0,%d0
 and.w (99f-2,%pc,%d0.w),%d1
 add.w %d3,%d1
 move.b (%a0)+,%d5
 lsl.w #8,%d5
 move.b (%a0)+,%d5
 rts
99:
)";

// Takes D0 bits off the count and refills. The inline reader's branch to .+0x4E lands here too, so
// this RTS then returns to that reader's caller.
const char* const kRefill = R"(
 sub.w %d0,%d6
 cmpi.w #9,%d6
 bcc.s 1f
 addq.w #8,%d6
 lsl.w #8,%d5
 move.b (%a0)+,%d5
1: rts
)";

// The worked example; a stream of only the end command; encoded streams with inline values of
// several widths, with and without the flip bits, runs of every kind and values that straddle
// the bit buffer.
TEST_F(DecompAgainstReference, TilemapDecompressor)
{
    DiffHarness h({{0x005C60, kTilemap, 0x005D8A}, {0x005DAA, kRefill, 0x005DBA}}, {register_system_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        // The mask for j bits lies at $005D88 + 2j, between the two pieces; for 3 bits that is 7
        // at $005D8E.
        for (uint32_t j = 1; j <= 16; ++j)
            ASSERT_TRUE(b.rom().be16(0x005D88 + 2 * j, static_cast<uint16_t>((1u << j) - 1)));
    });
    auto stream_at = [](std::vector<uint8_t> stream, uint16_t base) {
        return [stream, base](GuestBench& b) {
            ASSERT_TRUE(b.rom().bytes(STREAM, stream));
            m68k_regs.a[0] = STREAM;
            m68k_regs.a[1] = 0xFF2000;
            // Only the low word of D0 is the base; the filled upper half would show up if it were
            // used.
            m68k_regs.d[0] = 0x55550000u | base;
        };
    };
    // Four-bit values, one flip bit, base $2000. The commands give $2010-$2012, $2000 twice, $2805
    // twice (flip bit set, value 5) and $200A, then 1111111 ends the stream.
    EXPECT_TRUE(h.agrees(0x005C60, stream_at({0x04, 0x01, 0x00, 0x10, 0x00, 0x00, 0x09, 0x18, 0x35, 0xE0, 0xAF, 0xE0}, 0x2000)));
    // $FE starts with the seven 1s of the end command, so no word is written and A0 ends just past
    // the 8 bytes.
    EXPECT_TRUE(h.agrees(0x005C60, stream_at({0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFE, 0x00}, 0x8000)));
    std::mt19937 rng(31);
    for (int trial = 0; trial < 10; ++trial) {
        TilemapOptions options;
        options.value_bits = static_cast<int8_t>(trial % 2 ? 11 : 3 + trial);
        options.flags = static_cast<uint8_t>(trial % 4);
        options.increment = static_cast<uint16_t>(rng() & 0x7FF);
        options.constant = static_cast<uint16_t>(rng() & 0x7FF);
        // $E7FF has both flip bits clear and all lower bits set, so adding a value carries through
        // them: with both flips it is $FFFF, and adding 5 wraps to $0004.
        options.base = static_cast<uint16_t>(trial % 3 ? 0x2000 : 0xE7FF);
        options.inline_only = trial == 5;
        std::vector<uint16_t> words;
        const uint32_t limit = (1u << options.value_bits) - 1;
        // Starts where the reference's A2 does, at base plus increment, and steps only when a word
        // uses it.
        uint16_t incrementing = static_cast<uint16_t>(options.base + options.increment);
        for (int i = 0; i < 60; ++i) {
            switch (rng() % 4) {
            case 0: words.push_back(incrementing++); break;
            case 1: words.push_back(static_cast<uint16_t>(options.base + options.constant)); break;
            default: {
                // A flip is drawn only if its flag is on, since the stream has no bit for it
                // otherwise.
                uint16_t flips = static_cast<uint16_t>(((options.flags & 2) && rng() % 2 ? 0x1000 : 0) |
                                                       ((options.flags & 1) && rng() % 2 ? 0x0800 : 0));
                words.push_back(static_cast<uint16_t>((options.base | flips) + (rng() & limit)));
            }
            }
        }
        std::vector<uint8_t> stream;
        std::string error;
        // A failed encoding is reported and the remaining trials still run.
        if (!encode_tilemap(words, options, &stream, &error)) {
            ADD_FAILURE() << trial << ": " << error;
            continue;
        }
        EXPECT_TRUE(h.agrees(0x005C60, stream_at(stream, options.base))) << trial;
    }
}

} // namespace
