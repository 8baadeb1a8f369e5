// The system program's tile-map decompressor against a reference 68000 program written from its
// description, assembled at its addresses: agreement access by access over streams of every
// command, selector and width.
#include "game/sysprog/sysprog_routines.h"
#include "game/sysprog/tilemap_streams.h"
#include "game/system/system_routines.h"
#include "game/testing/diff_harness.h"
#include "game/testing/encoders.h"

namespace {

// Entry, command loop, mode routines, mode table and finish.
const char* const kDecode = R"(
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
 asl.w #8,%d5
 move.b (%a0)+,%d5
 move.w #16,%d6
 at 0xFA894
10: moveq #7,%d0
 move.w %d6,%d7
 subq.w #7,%d7
 move.w %d5,%d1
 lsr.w %d7,%d1
 andi.w #0x7F,%d1
 move.w %d1,%d2
 cmpi.w #0x40,%d1
 bcc.s 11f
 moveq #6,%d0
 lsr.w #1,%d2
11: .short 0x6100,0x0106 | bsr.w 0xFA9B6
 andi.w #0xF,%d2
 lsr.w #4,%d1
 add.w %d1,%d1
 .short 0x4EFB,0x104E | jmp (0xFA90A,%pc,%d1.w)
20: move.w %a2,(%a1)+
 addq.w #1,%a2
 dbf %d2,20b
 bra.s 10b
21: move.w %a4,(%a1)+
 dbf %d2,21b
 bra.s 10b
22: .short 0x6100,0x0060 | bsr.w 0xFA932
23: move.w %d1,(%a1)+
 dbf %d2,23b
 bra.s 10b
24: .short 0x6100,0x0054 | bsr.w 0xFA932
25: move.w %d1,(%a1)+
 addq.w #1,%d1
 dbf %d2,25b
 bra.s 10b
26: .short 0x6100,0x0046 | bsr.w 0xFA932
27: move.w %d1,(%a1)+
 subq.w #1,%d1
 dbf %d2,27b
 bra.s 10b
28: cmpi.w #15,%d2
 beq.s 30f
29: .short 0x6100,0x0032 | bsr.w 0xFA932
 move.w %d1,(%a1)+
 dbf %d2,29b
 bra.s 10b
 bra.s 20b
 bra.s 20b
 bra.s 21b
 bra.s 21b
 bra.s 22b
 bra.s 24b
 bra.s 26b
 bra.s 28b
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
)";

// The inline value reader.
const char* const kValue = R"(
 move.w %a3,%d3
 swap %d4
 bpl.s 1f
 subq.w #1,%d6
 btst %d6,%d5
 beq.s 1f
 ori.w #0x1000,%d3
1: swap %d4
 bpl.s 2f
 subq.w #1,%d6
 btst %d6,%d5
 beq.s 2f
 ori.w #0x0800,%d3
2: move.w %d5,%d1
 move.w %d6,%d7
 sub.w %a5,%d7
 bcs.s 4f
 beq.s 3f
 lsr.w %d7,%d1
 move.w %a5,%d0
 add.w %d0,%d0
 .short 0xC27B,0x0032 | and.w (0xFA994,%pc,%d0.w),%d1
 add.w %d3,%d1
 move.w %a5,%d0
 .short 0x604C | bra.s 0xFA9B6
3: moveq #16,%d6
 bra.s 5f
4: move.w %d7,%d6
 addi.w #16,%d6
 neg.w %d7
 lsl.w %d7,%d1
 move.b (%a0),%d5
 rol.b %d7,%d5
 add.w %d7,%d7
 .short 0xCA7B,0x7014 | and.w (0xFA994,%pc,%d7.w),%d5
 add.w %d5,%d1
5: move.w %a5,%d0
 add.w %d0,%d0
 .short 0xC27B,0x000A | and.w (0xFA994,%pc,%d0.w),%d1
 add.w %d3,%d1
 move.b (%a0)+,%d5
 asl.w #8,%d5
 move.b (%a0)+,%d5
 rts
)";

// The refill of the bit window.
const char* const kRefill = R"(
 sub.w %d0,%d6
 cmpi.w #9,%d6
 bcc.s 1f
 addq.w #8,%d6
 asl.w #8,%d5
 move.b (%a0)+,%d5
1: rts
)";

// Runs the decompressor from its entry once per stream. The reference is split into three pieces
// because the mask table lies between the value reader and the refill, and the test supplies that
// table as data.
TEST(SysprogTilemapDiff, AgreesWithTheReference68000)
{
    if (!DiffHarness::available())
        GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    // Each piece must sit at its own address, because its hand-encoded branches hold fixed
    // displacements. The bsr.w at $0FA8AE, for example, adds $0106 to $0FA8B0 and lands on the
    // refill at $0FA9B6.
    DiffHarness h({{0x0FA86C, kDecode, 0x0FA932}, {0x0FA932, kValue, 0x0FA996}, {0x0FA9B6, kRefill}},
                  {register_system_routines, register_sysprog_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    // Streams of every command kind over the four selectors and widths from 4 to 14 bits.
    std::mt19937 rng(23);
    // Each stream is kept with its base word, which is not part of the encoded bytes and has to be
    // passed in D0.
    std::vector<std::pair<std::vector<uint8_t>, uint16_t>> streams;
    // Twelve trials use each selector three times. The width is 4 + trial, capped by the
    // selector's flip bits: trial 11 asks for 15 bits, but selector 3 takes two of the 16, leaving
    // 14. Trials 4 and 9 are inline-only.
    for (int trial = 0; trial < 12; ++trial) {
        TilemapOptions o;
        std::vector<uint16_t> words = sysprog_test::trial_words(trial, rng, 120, false, &o);
        std::vector<uint8_t> stream;
        std::string error;
        ASSERT_TRUE(encode_tilemap(words, o, &stream, &error)) << error;
        streams.push_back({stream, o.base});
    }
    // The window starts as $FE00, so its top seven bits are all ones: slot 7 with count 15, which
    // finishes without writing a word. A0 steps back from $020008 to $020007 and is then rounded
    // up to even, giving $020008 again.
    streams.push_back({{0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFE, 0x00}, 0x1234}); // the end command alone
    h.common([](GuestBench& g) {
        std::vector<uint16_t> masks;
        // The mask for n bits belongs at $0FA994 + 2n, so the table starts at n = 1; width 4 reads
        // $000F at $0FA99C. Sixteen words end exactly where the refill begins.
        for (uint32_t n = 1; n <= 16; ++n)
            masks.push_back(static_cast<uint16_t>((1u << n) - 1));
        ASSERT_TRUE(g.rom().words(0x0FA996, masks));
    });
    for (size_t i = 0; i < streams.size(); ++i) {
        const auto& stream = streams[i].first;
        const uint16_t base = streams[i].second;
        EXPECT_TRUE(h.agrees(0x0FA86C, [&stream, base](GuestBench& g) {
            ASSERT_TRUE(g.rom().bytes(0x020000, stream));
            // The stream address must be even, since the header's two words are read with word
            // accesses at offsets 2 and 4.
            m68k_regs.a[0] = 0x020000;
            m68k_regs.a[1] = 0xFF9000;
            m68k_regs.d[0] = base;
        })) << "stream " << i;
    }
}

} // namespace
