// The drawing routines against reference 68000 programs written from their descriptions,
// assembled at their addresses: agreement access by access, and the named addresses fitted.
#include <random>

#include "game/drawing/drawing_test_support.h"
#include "game/testing/diff_harness.h"

namespace {

// Fixture shared by the comparison tests: each one needs the 68000 assembler to build its
// reference text, so its absence is checked before a test body starts.
struct Diff : ::testing::Test {
    void SetUp() override
    {
        // A skip raised in SetUp keeps GoogleTest from running the test body, so a machine without
        // binutils reports skips instead of failures.
        if (!DiffHarness::available())
            GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    }
};

// Reads two words of one 256-entry table: entry d0 into d2 and the entry 64 further on, a quarter
// turn, into d1. The two PC displacements differ because the instructions sit at different
// addresses; both reach 0x13AD2. The byte-sized add wraps the second index within the table: 193 +
// 64 = 257 becomes 1.
const char* const kSinCos = R"(
 andi.w #0xFF,%d0
 add.w %d0,%d0
 move.w (0x2C,%pc,%d0.w),%d2
 lsr.w #1,%d0
 addi.b #64,%d0
 add.w %d0,%d0
 move.w (0x20,%pc,%d0.w),%d1
 rts)";

// Turns the vector d1, d2 into an angle of 256 steps per turn, or -1 for the zero vector. The
// smaller magnitude times 256 is divided by the larger, so the table index runs from 0 to 256 and
// the table needs 257 bytes. When the second magnitude is at least the first, the entry is taken
// from 64; a negative d1 then mirrors the angle about 128 and a negative d2 about 256. Compare and
// divide are unsigned, so -32768, which neg.w leaves as 0x8000, counts as 32768.
const char* const kVectorAngle = R"(
 movem.l %d3-%d4,-(%sp)
 move.w %d1,%d3
 andi.l #0xFFFF,%d3
 move.w %d2,%d4
 andi.l #0xFFFF,%d4
 move.w %d3,%d0
 or.w %d4,%d0
 bne.s 1f
 moveq #-1,%d0
 movem.l (%sp)+,%d3-%d4
 rts
1: tst.w %d3
 bpl.s 2f
 neg.w %d3
2: tst.w %d4
 bpl.s 3f
 neg.w %d4
3: cmp.w %d3,%d4
 bcc.s 4f
 lsl.l #8,%d4
 divu %d3,%d4
 moveq #0,%d0
 move.b (0x2A,%pc,%d4.w),%d0
 bra.w 5f
4: lsl.l #8,%d3
 divu %d4,%d3
 moveq #64,%d0
 sub.b (0x1C,%pc,%d3.w),%d0
5: tst.w %d1
 bpl.s 6f
 neg.w %d0
 addi.w #128,%d0
6: tst.w %d2
 bpl.s 7f
 neg.w %d0
 addi.w #256,%d0
7: movem.l (%sp)+,%d3-%d4
 rts)";

// Scaled copy of a block of d1 by d2 tiles, d0 = 256 being full size. The source step is 65536 /
// d0 shifted left 8, a 16.16 number, hence the swaps that bring the whole part down. Rows are
// drawn upwards from the bottom of the last tile, so left-over lines stay untouched at the top.
// The routine at 0x13A28 fetches a pixel through the name table and 0x13A68 stores it, with
// destination tiles running down columns. At the end d1 and d2 hold the tile size rounded up, and
// a2 points past that many tiles.
const char* const kScaleCopy = R"(
 movem.l %d0-%d3/%a6,-(%sp)
 move.w %d1,%d5
 move.w %d1,%d3
 move.w %d2,%d4
 lsl.w #3,%d3
 lsl.w #3,%d4
 mulu %d0,%d3
 mulu %d0,%d4
 lsr.l #8,%d3
 lsr.l #8,%d4
 move.l #0x10000,%d7
 at 0x139BA
 divu %d0,%d7
 moveq #0,%d0
 move.w %d7,%d0
 lsl.l #8,%d0
 move.w %d4,%d6
 addq.w #7,%d6
 lsr.l #3,%d6
 movea.l %d3,%a6
 move.w %d4,%d7
 subq.w #1,%d7
 lsl.w #3,%d2
 move.w %d6,%d4
 lsl.w #3,%d4
 swap %d2
1: sub.l %d0,%d2
 subq.w #1,%d4
 move.w %d7,-(%sp)
 moveq #0,%d1
 moveq #0,%d3
 move.w %a6,%d7
 subq.w #1,%d7
2: move.w %d7,-(%sp)
 swap %d1
 swap %d2
 bsr.w __piece_start+(0x13A28-0x1399E)
 bsr.w __piece_start+(0x13A68-0x1399E)
 swap %d1
 swap %d2
 add.l %d0,%d1
 addq.w #1,%d3
 move.w (%sp)+,%d7
 dbf %d7,2b
 move.w (%sp)+,%d7
 dbf %d7,1b
 movem.l (%sp)+,%d0-%d3/%a6
 mulu %d0,%d1
 mulu %d0,%d2
 mulu %d0,%d3
 addi.w #255,%d1
 addi.w #255,%d2
 lsr.l #8,%d1
 lsr.l #8,%d2
 lsr.l #8,%d3
 move.w %d1,%d6
 mulu %d2,%d6
 lsl.w #5,%d6
 adda.w %d6,%a2
 rts
at 0x13A28
 movem.l %d1-%d6,-(%sp)
 move.w %d1,%d3
 move.w %d2,%d4
 lsr.w #3,%d1
 lsr.w #3,%d2
 andi.w #7,%d3
 andi.w #7,%d4
 mulu %d5,%d2
 add.w %d1,%d2
 lsl.w #1,%d2
 moveq #0,%d6
 move.w (0,%a1,%d2.w),%d6
 lsl.w #5,%d6
 mulu #4,%d4
 add.w %d4,%d6
 move.l (0,%a0,%d6.w),%d7
 addq.w #1,%d3
 mulu #4,%d3
 rol.l %d3,%d7
 andi.l #0xF,%d7
 movem.l (%sp)+,%d1-%d6
 rts
at 0x13A68
 movem.l %d1-%d6,-(%sp)
 move.w %d3,%d1
 move.w %d4,%d2
 lsr.w #3,%d1
 andi.w #7,%d3
 lsl.w #5,%d1
 mulu %d6,%d1
 lsl.w #2,%d2
 add.w %d1,%d2
 move.l (0,%a2,%d2.w),%d6
 addq.w #1,%d3
 mulu #4,%d3
 rol.l %d3,%d6
 andi.l #0xFFFFFFF0,%d6
 or.l %d7,%d6
 ror.l %d3,%d6
 move.l %d6,(0,%a2,%d2.w)
 movem.l (%sp)+,%d1-%d6
 rts)";

// Fills two interleaved runs of scroll words from VRAM 0xDC20 and 0xDC22, with the VDP increment
// at 32 so that a run touches every eighth line's entry. The two values differ by 12 pixels. Bit 0
// of 0xFFCD21 and whether 0xFFCD16 is zero pick one of four orders, which repeat a group of four
// words five times; seven zeros follow. The increment must go back to 2 at the end, because other
// routines here send consecutive words without setting it.
const char* const kScroll = R"(
 lea 0xC00000,%a0
 lea 0xC00004,%a1
 move.l #0x40000010,(%a1)
 move.w #0,(%a0)
 move.w #0x0100,(%a0)
 move.w #0x8F20,(%a1)
 moveq #0,%d0
 move.b (0xCD20).w,%d0
 mulu #3,%d0
 add.w (0xCD14).w,%d0
 lsl.w #3,%d0
 neg.w %d0
 addi.w #10,%d0
 moveq #0,%d1
 move.b (0xCD20).w,%d1
 mulu #3,%d1
 add.w (0xCD14).w,%d1
 lsl.w #3,%d1
 neg.w %d1
 addi.w #22,%d1
 move.l #0x5C200003,(%a1)
 tst.w (0xCD16).w
 bne.s 3f
 btst #0,(0xCD21).w
 bne.s 1f
 bsr.w __piece_start+(0x13870-0x137C6)
 move.l #0x5C220003,(%a1)
 bsr.w __piece_start+(0x13870-0x137C6)
 bra.s 9f
1: bsr.w __piece_start+(0x13880-0x137C6)
 move.l #0x5C220003,(%a1)
 bsr.w __piece_start+(0x13880-0x137C6)
 bra.s 9f
3: btst #0,(0xCD21).w
 bne.s 4f
 bsr.w __piece_start+(0x13890-0x137C6)
 move.l #0x5C220003,(%a1)
 bsr.w __piece_start+(0x13890-0x137C6)
 bra.s 9f
4: bsr.w __piece_start+(0x138A0-0x137C6)
 move.l #0x5C220003,(%a1)
 bsr.w __piece_start+(0x138A0-0x137C6)
9: move.w #0x8F02,(%a1)
 rts
at 0x13870
 moveq #4,%d6
5: move.w %d0,(%a0)
 move.w %d0,(%a0)
 move.w %d1,(%a0)
 move.w %d1,(%a0)
 dbf %d6,5b
 bra.s __piece_start+(0x138AE-0x137C6)
at 0x13880
 moveq #4,%d6
5: move.w %d1,(%a0)
 move.w %d1,(%a0)
 move.w %d0,(%a0)
 move.w %d0,(%a0)
 dbf %d6,5b
 bra.s __piece_start+(0x138AE-0x137C6)
at 0x13890
 moveq #4,%d6
5: move.w %d0,(%a0)
 move.w %d1,(%a0)
 move.w %d1,(%a0)
 move.w %d0,(%a0)
 dbf %d6,5b
 bra.s __piece_start+(0x138AE-0x137C6)
at 0x138A0
 moveq #4,%d6
5: move.w %d1,(%a0)
 move.w %d0,(%a0)
 move.w %d0,(%a0)
 move.w %d1,(%a0)
 dbf %d6,5b
at 0x138AE
 moveq #0,%d6
 move.w %d6,(%a0)
 move.w %d6,(%a0)
 move.w %d6,(%a0)
 move.w %d6,(%a0)
 move.w %d6,(%a0)
 move.w %d6,(%a0)
 move.w %d6,(%a0)
 rts)";

// Cuts a picture of d1 by d2 tiles into pieces of at most 4 by 4, going down a column of pieces
// before moving right. A piece takes five bytes: y, size, tile word, x. Size bit 4 means another
// piece follows, so it is cleared in the last one. For 5 by 6 the sizes are 0x1F, 0x1D, 0x13 and
// 0x01, covering 16 + 8 + 4 + 2 = 30 tiles. Entry at 0x13E38 reads the size from a0 and resets the
// tile, piece and frame counters; entry at 0x13E54 appends to them.
const char* const kSpriteFrames = R"(
 moveq #0,%d1
 moveq #0,%d2
 moveq #0,%d3
 moveq #0,%d4
 move.b (%a0)+,%d1
 move.b (%a0)+,%d2
 clr.w (0xCD18).w
 move.l #0xFFE180,(0xCDC8).w
 clr.b (0xCDC7).w
 at 0x13E54
 move.b %d3,(0xCD1A).w
 move.b %d4,%d0
 movea.l (0xCDC8).w,%a6
 lea 0xFFE000,%a1
 moveq #0,%d6
 move.b (0xCDC7).w,%d6
 move.b %d6,(%a6)+
 mulu #5,%d6
 adda.w %d6,%a1
 subq.w #1,%d1
 subq.w #1,%d2
 move.w %d1,%d3
 andi.w #3,%d3
 move.w %d2,%d4
 andi.w #3,%d4
 lsr.w #2,%d1
 lsr.w #2,%d2
1: move.w %d2,-(%sp)
 move.b %d0,(0xCD1B).w
2: move.b (0xCD1B).w,(%a1)+
 moveq #3,%d5
 tst.w %d1
 bne.s 3f
 move.w %d3,%d5
3: moveq #3,%d7
 tst.w %d2
 bne.s 4f
 move.w %d4,%d7
4: move.w %d5,%d6
 lsl.w #2,%d6
 or.w %d7,%d6
 ori.b #0x10,%d6
 move.b %d6,(%a1)+
 move.b (0xCD18).w,(%a1)+
 move.b (0xCD19).w,(%a1)+
 move.b (0xCD1A).w,(%a1)+
 addq.w #1,%d5
 addq.w #1,%d7
 mulu %d5,%d7
 add.w %d7,(0xCD18).w
 addi.b #32,(0xCD1B).w
 addi.b #1,(0xCDC7).w
 dbf %d2,2b
 move.w (%sp)+,%d2
 addi.b #32,(0xCD1A).w
 dbf %d1,1b
 andi.b #0x0F,-4(%a1)
 move.l %a6,(0xCDC8).w
 rts)";

// Sends a picture's tiles to the VDP in the order the piece table numbers them: blocks up to 4
// wide and 4 high, down then right, and inside a block down its columns. A change of order in one
// routine must be matched in the other. The shift by 5 pushes the flag bits out of the name word,
// leaving a pattern offset. Bit 12 sends the eight rows last to first; bit 11 passes each row
// through 0x14040, which reverses its nibbles, 0x12345678 becoming 0x87654321.
const char* const kPatternUpload = R"(
 lea (0xF000).w,%a1
 lea 0xC00000,%a6
 moveq #0,%d1
 moveq #0,%d2
 move.b (%a0)+,%d1
 move.b (%a0)+,%d2
 move.w %d1,%d0
 lsl.w #1,%d0
 subq.w #1,%d1
 subq.w #1,%d2
 move.w %d1,%d3
 move.w %d2,%d4
 lsr.w #2,%d1
 lsr.w #2,%d2
 andi.w #3,%d3
 andi.w #3,%d4
1: movea.l %a0,%a3
 bsr.w __piece_start+(0x13F22-0x13EEA)
 addq.l #8,%a0
 dbf %d1,1b
 rts
 at 0x13F22
 move.w %d2,-(%sp)
2: movea.l %a3,%a4
 bsr.w __piece_start+(0x13F3A-0x13EEA)
 adda.w %d0,%a3
 adda.w %d0,%a3
 adda.w %d0,%a3
 adda.w %d0,%a3
 dbf %d2,2b
 move.w (%sp)+,%d2
 rts
 at 0x13F3A
 move.w #3,%d5
 tst.w %d1
 bne.s 3f
 move.w %d3,%d5
3: movea.l %a4,%a5
 bsr.w __piece_start+(0x13F52-0x13EEA)
 addq.l #2,%a4
 dbf %d5,3b
 rts
 at 0x13F52
 move.w #3,%d6
 tst.w %d2
 bne.s 4f
 move.w %d4,%d6
4: addq.w #1,(0xCD1C).w
 move.w (%a5),%d7
 bsr.w __piece_start+(0x13F6E-0x13EEA)
 adda.w %d0,%a5
 dbf %d6,4b
 rts
 at 0x13F6E
 movem.l %d3-%d7,-(%sp)
 btst #11,%d7
 bne.s 6f
 btst #12,%d7
 bne.s 5f
 lsl.w #5,%d7
 move.l (0,%a1,%d7.w),(%a6)
 move.l (4,%a1,%d7.w),(%a6)
 move.l (8,%a1,%d7.w),(%a6)
 move.l (12,%a1,%d7.w),(%a6)
 move.l (16,%a1,%d7.w),(%a6)
 move.l (20,%a1,%d7.w),(%a6)
 move.l (24,%a1,%d7.w),(%a6)
 move.l (28,%a1,%d7.w),(%a6)
 movem.l (%sp)+,%d3-%d7
 rts
5: lsl.w #5,%d7
 move.l (28,%a1,%d7.w),(%a6)
 move.l (24,%a1,%d7.w),(%a6)
 move.l (20,%a1,%d7.w),(%a6)
 move.l (16,%a1,%d7.w),(%a6)
 move.l (12,%a1,%d7.w),(%a6)
 move.l (8,%a1,%d7.w),(%a6)
 move.l (4,%a1,%d7.w),(%a6)
 move.l (0,%a1,%d7.w),(%a6)
 movem.l (%sp)+,%d3-%d7
 rts
6: btst #12,%d7
 bne.s 7f
 lsl.w #5,%d7
 move.l (0,%a1,%d7.w),%d6
 bsr.s __piece_start+(0x14040-0x13EEA)
 move.l (4,%a1,%d7.w),%d6
 bsr.s __piece_start+(0x14040-0x13EEA)
 move.l (8,%a1,%d7.w),%d6
 bsr.s __piece_start+(0x14040-0x13EEA)
 move.l (12,%a1,%d7.w),%d6
 bsr.s __piece_start+(0x14040-0x13EEA)
 move.l (16,%a1,%d7.w),%d6
 bsr.s __piece_start+(0x14040-0x13EEA)
 move.l (20,%a1,%d7.w),%d6
 bsr.s __piece_start+(0x14040-0x13EEA)
 move.l (24,%a1,%d7.w),%d6
 bsr.s __piece_start+(0x14040-0x13EEA)
 move.l (28,%a1,%d7.w),%d6
 bsr.s __piece_start+(0x14040-0x13EEA)
 bra.s 8f
7: lsl.w #5,%d7
 move.l (28,%a1,%d7.w),%d6
 bsr.s __piece_start+(0x14040-0x13EEA)
 move.l (24,%a1,%d7.w),%d6
 bsr.s __piece_start+(0x14040-0x13EEA)
 move.l (20,%a1,%d7.w),%d6
 bsr.s __piece_start+(0x14040-0x13EEA)
 move.l (16,%a1,%d7.w),%d6
 bsr.s __piece_start+(0x14040-0x13EEA)
 move.l (12,%a1,%d7.w),%d6
 bsr.s __piece_start+(0x14040-0x13EEA)
 move.l (8,%a1,%d7.w),%d6
 bsr.s __piece_start+(0x14040-0x13EEA)
 move.l (4,%a1,%d7.w),%d6
 bsr.s __piece_start+(0x14040-0x13EEA)
 move.l (0,%a1,%d7.w),%d6
 bsr.s __piece_start+(0x14040-0x13EEA)
8: movem.l (%sp)+,%d3-%d7
 rts
 at 0x14040
 moveq #0,%d4
 moveq #7,%d3
9: rol.l #4,%d4
 move.l %d6,%d5
 andi.l #0xF,%d5
 or.l %d5,%d4
 ror.l #4,%d6
 dbf %d3,9b
 move.l %d4,(%a6)
 rts)";

// Draws a 64 by 64 cell map as pixels in VRAM. Names run down columns of 24 tiles, so adding 768
// to an address moves one tile column right. A cell is 4 pixels by 3 lines, stored as two 3-byte
// columns, and odd rows shift right by 2 pixels. Routine 0x135D8 takes the address in d0 and the
// byte position 0 to 3 in d3, and replaces single bytes by reading a long, rotating, and writing
// it back. At position 3 the second half goes into the next tile column, where the rotate count of
// -8 acts as 24.
const char* const kMapBitmap = R"(
 move.b #0,(0xCDA0).w
 lea 0xC00000,%a5
 move.l #0x40200000,0xC00004
 move.w #0x62FF,%d7
 moveq #0,%d6
1: move.w %d6,(%a5)
 dbf %d7,1b
 lea 0x0C7E9A,%a0
 jsr 0x008284
 move.b #1,(0xCDA0).w
 move.w #0xE319,%d2
 move.w #23,%d4
20: movea.l %a1,%a0
 move.w %d2,%d3
 move.w #32,%d6
21: move.w %d3,(%a0)+
 addi.w #24,%d3
 dbf %d6,21b
 adda.l #128,%a1
 addq.w #1,%d2
 dbf %d4,20b
 rts
 at 0x1342C
 move.w %d2,(0xCD04).w
 adda.l #0x1000,%a1
 moveq #23,%d4
20: movea.l %a1,%a0
 move.w %d2,%d3
 moveq #32,%d6
21: move.w %d3,(%a0)+
 addi.w #24,%d3
 dbf %d6,21b
 lea 128(%a1),%a1
 addq.w #1,%d2
 dbf %d4,20b
 lea 0x0C7E78,%a0
 jsr 0x008284
 move.b #0,(0xCDA0).w
 moveq #0,%d0
 move.w (0xCD04).w,%d0
 lsl.w #5,%d0
 lsl.l #2,%d0
 lsr.w #2,%d0
 addi.w #0x4000,%d0
 swap %d0
 lea 0xC00000,%a5
 move.l %d0,4(%a5)
 move.w #0x317F,%d7
 moveq #0,%d6
4: move.w %d6,(%a5)
 dbf %d7,4b
 move.b #1,(0xCDA0).w
 jsr 0x01405A
 move.b #0,(0xCDA0).w
 jsr (0x0134AC).l
 move.b #1,(0xCDA0).w
 rts
 at 0x134AC
 move.w #0x8F02,0xC00004
 moveq #0,%d0
 move.w (0xCD04).w,%d0
 lsl.w #5,%d0
 moveq #0,%d2
5: move.l %d0,-(%sp)
 moveq #0,%d1
6: moveq #0,%d3
 bsr.w __piece_start+(0x1359A-0x133D0)
 addq.w #1,%d1
 moveq #2,%d3
 bsr.w __piece_start+(0x1359A-0x133D0)
 addq.w #1,%d1
 addi.l #768,%d0
 cmpi.b #64,%d1
 bne.s 6b
 addq.w #1,%d2
 move.l (%sp),%d0
 addi.l #12,%d0
 moveq #0,%d1
7: moveq #1,%d3
 bsr.w __piece_start+(0x1359A-0x133D0)
 addq.w #1,%d1
 moveq #3,%d3
 bsr.w __piece_start+(0x1359A-0x133D0)
 addq.w #1,%d1
 addi.l #768,%d0
 cmpi.b #64,%d1
 bne.s 7b
 addq.w #1,%d2
 move.l (%sp)+,%d0
 addi.l #24,%d0
 cmpi.b #64,%d2
 bne.s 5b
 rts
 at 0x13518
 lea 0x013994,%a0
 jsr 0x008284
 move.b #0,(0xCDA0).w
 move.l #0xFFB000,%d1
8: movea.l %d1,%a5
 cmpi.b #0xFE,(%a5)
 bcc.s 9f
 btst #7,16(%a5)
 bne.s 9f
 moveq #0,%d0
 moveq #0,%d3
 move.b 1(%a5),%d0
 move.b %d0,%d3
 andi.w #1,%d3
 add.w %d3,%d3
 lsr.w #1,%d0
 mulu #768,%d0
 moveq #0,%d4
 move.b (%a5),%d4
 btst #0,%d4
 beq.s 10f
 addq.w #1,%d3
10: mulu #12,%d4
 add.w %d4,%d0
 addi.w #0x6320,%d0
 moveq #0,%d4
 move.b 15(%a5),%d4
 lsr.w #1,%d4
 mulu #6,%d4
 lea 0x01397C,%a0
 adda.w %d4,%a0
 bsr.w __piece_start+(0x135D8-0x133D0)
9: addi.l #24,%d1
 cmpi.l #0xFFC800,%d1
 bne.s 8b
 move.b #1,(0xCDA0).w
 rts
 at 0x1359A
 movem.l %d0-%d2,-(%sp)
 tst.b (0xCDA5).w
 beq.s 11f
 move.w %d2,%d6
 lsl.w #6,%d6
 add.w %d1,%d6
 lea 0xFF7000,%a0
 tst.b 0(%a0,%d6.w)
 bne.s 11f
 addi.w #0x6300,%d0
11: move.l %d0,%d4
 jsr 0x019B26
 mulu #6,%d0
 lea 0x0C7C26,%a0
 adda.l %d0,%a0
 move.l %d4,%d0
 bsr.s __piece_start+(0x135D8-0x133D0)
 movem.l (%sp)+,%d0-%d2
 rts
 at 0x135D8
 lea 0xC00000,%a6
 lea 0xC00004,%a5
 moveq #3,%d4
 sub.w %d3,%d4
 mulu #8,%d4
 move.l %d0,%d6
 lsl.l #2,%d6
 lsr.w #2,%d6
 swap %d6
 move.l %d6,(%a5)
 move.l (%a6),%d7
 ror.l %d4,%d7
 move.b (%a0)+,%d7
 rol.l %d4,%d7
 move.l %d0,%d6
 andi.l #0xFFFF,%d6
 lsl.l #2,%d6
 lsr.w #2,%d6
 addi.w #0x4000,%d6
 swap %d6
 move.l %d6,(%a5)
 move.l %d7,(%a6)
 addq.l #4,%d0
 move.l %d0,%d6
 lsl.l #2,%d6
 lsr.w #2,%d6
 swap %d6
 move.l %d6,(%a5)
 move.l (%a6),%d7
 ror.l %d4,%d7
 move.b (%a0)+,%d7
 rol.l %d4,%d7
 move.l %d0,%d6
 andi.l #0xFFFF,%d6
 lsl.l #2,%d6
 lsr.w #2,%d6
 addi.w #0x4000,%d6
 swap %d6
 move.l %d6,(%a5)
 move.l %d7,(%a6)
 addq.l #4,%d0
 move.l %d0,%d6
 lsl.l #2,%d6
 lsr.w #2,%d6
 swap %d6
 move.l %d6,(%a5)
 move.l (%a6),%d7
 ror.l %d4,%d7
 move.b (%a0)+,%d7
 rol.l %d4,%d7
 move.l %d0,%d6
 andi.l #0xFFFF,%d6
 lsl.l #2,%d6
 lsr.w #2,%d6
 addi.w #0x4000,%d6
 swap %d6
 move.l %d6,(%a5)
 move.l %d7,(%a6)
 subi.w #8,%d4
 cmpi.w #3,%d3
 beq.s 12f
 subq.l #8,%d0
 bra.s 13f
12: addi.l #760,%d0
13:
 move.l %d0,%d6
 lsl.l #2,%d6
 lsr.w #2,%d6
 swap %d6
 move.l %d6,(%a5)
 move.l (%a6),%d7
 ror.l %d4,%d7
 move.b (%a0)+,%d7
 rol.l %d4,%d7
 move.l %d0,%d6
 andi.l #0xFFFF,%d6
 lsl.l #2,%d6
 lsr.w #2,%d6
 addi.w #0x4000,%d6
 swap %d6
 move.l %d6,(%a5)
 move.l %d7,(%a6)
 addq.l #4,%d0
 move.l %d0,%d6
 lsl.l #2,%d6
 lsr.w #2,%d6
 swap %d6
 move.l %d6,(%a5)
 move.l (%a6),%d7
 ror.l %d4,%d7
 move.b (%a0)+,%d7
 rol.l %d4,%d7
 move.l %d0,%d6
 andi.l #0xFFFF,%d6
 lsl.l #2,%d6
 lsr.w #2,%d6
 addi.w #0x4000,%d6
 swap %d6
 move.l %d6,(%a5)
 move.l %d7,(%a6)
 addq.l #4,%d0
 move.l %d0,%d6
 lsl.l #2,%d6
 lsr.w #2,%d6
 swap %d6
 move.l %d6,(%a5)
 move.l (%a6),%d7
 ror.l %d4,%d7
 move.b (%a0)+,%d7
 rol.l %d4,%d7
 move.l %d0,%d6
 andi.l #0xFFFF,%d6
 lsl.l #2,%d6
 lsr.w #2,%d6
 addi.w #0x4000,%d6
 swap %d6
 move.l %d6,(%a5)
 move.l %d7,(%a6)
 rts
)";

// Loads the colours, patterns and frame of one unit picture. The entry at 0x890F4 gives a graphics
// set and a frame number; earlier frames are skipped by adding width x height x 2 bytes to the
// name pointer. The frame is copied at scale 256, which hands d1, d2 and the low word of d3 back
// unchanged for the piece builder. The copy's end address in a2 stops the upload loop, which tests
// for equality. Entering at 0xF3F8 passes over the counter resets and appends a further frame.
const char* const kSceneGraphics = R"(
 clr.b (0xCDC7).w
 move.l #0xFFE180,(0xCDC8).w
 clr.w (0xCD18).w
 move.w 20(%a0),%d0
 move.b #0,(0xCDA0).w
 lea 0x0890F4,%a6
 lsl.w #2,%d0
 adda.w %d0,%a6
 move.w (%a6),%d0
 move.l %a6,-(%sp)
 move.w #0x0EEE,0xFF0364
 move.w %d0,%d1
 mulu #20,%d1
 lea 0x085800,%a1
 adda.l %d1,%a1
 lea 0xFF0366,%a2
 moveq #9,%d7
1: move.w (%a1)+,(%a2)+
 dbf %d7,1b
 lsl.w #2,%d0
 move.w %d0,-(%sp)
 lea 0x092B74,%a0
 movea.l 0(%a0,%d0.w),%a0
 lea 0xFFE800,%a4
 jsr (0x5B30).w
 move.w (%sp),%d0
 lea 0x0F14B0,%a0
 movea.l 0(%a0,%d0.w),%a0
 lea 0xFFE200,%a1
 moveq #0,%d0
 jsr (0x5C60).w
 move.w (%sp)+,%d0
 lea 0x0F0F6C,%a3
 movea.l 0(%a3,%d0.w),%a3
 movea.l (%sp)+,%a6
 lea 0xFFE200,%a0
 moveq #0,%d7
 move.b 2(%a6),%d7
 beq.s 3f
 subq.w #1,%d7
2: moveq #0,%d1
 moveq #0,%d2
 move.b (%a3)+,%d3
 move.b (%a3)+,%d1
 move.b (%a3)+,%d2
 mulu %d2,%d1
 add.l %d1,%d1
 adda.l %d1,%a0
 dbf %d7,2b
3: move.b (%a3)+,%d3
 ext.w %d3
 moveq #0,%d1
 moveq #0,%d2
 move.b (%a3)+,%d1
 move.b (%a3)+,%d2
 moveq #0,%d4
 move.w (0xCD18).w,%d4
 lsl.w #5,%d4
 addi.w #0x61C0,%d4
 lsl.l #2,%d4
 lsr.w #2,%d4
 addi.w #0x4000,%d4
 swap %d4
 move.l %d4,0xC00004
 lea 0xFF4500,%a2
 move.w #511,%d7
 moveq #0,%d6
4: move.l %d6,(%a2)+
 dbf %d7,4b
 movea.l %a0,%a1
 lea 0xFFE800,%a0
 lea 0xFF4500,%a2
 move.w #0x100,%d0
 jsr 0x01399E
 lea 0xFF4500,%a1
 lea 0xC00000,%a4
5: move.w (%a1)+,(%a4)
 cmpa.l %a1,%a2
 bne.s 5b
 move.w %d2,%d4
 lsl.w #3,%d4
 neg.w %d4
 jsr 0x013E54
 lea 0xFFD100,%a0
 move.w #0xE30E,10(%a0)
 move.w #0x8000,6(%a0)
 move.w #0,4(%a0)
 move.b #9,8(%a0)
 move.w #208,16(%a0)
 move.w #200,20(%a0)
 rts)";

// Prints the page for one list entry, whose two words are a page number and a type. The cost is
// the type's price less half the current type's price, times the low nibble of unit byte 4; the
// ink changes to 11 when this exceeds the long that 0xFFCC10 points to. The closing loop prints
// byte 22 of each listed type at a place read from the page's row of five words. It counts down
// before testing, so the list length must not be zero.
const char* const kConversionPage = R"(
 move.w #0x0C0D,(0xCD06).w
 move.w (%a0),%d0
 move.w %d0,(0xD104).w
 move.l %a0,-(%sp)
 lsl.w #2,%d0
 lea 0x00F3A2,%a0
 movea.l 0(%a0,%d0.w),%a0
 move.w #0xA01D,%d0
 moveq #24,%d1
 moveq #18,%d2
 jsr 0x00829A
 movea.l (%sp)+,%a0
 move.w 2(%a0),%d0
 mulu #34,%d0
 lea 0x02B1F2,%a0
 adda.l %d0,%a0
 move.l %a0,-(%sp)
 movea.l %a0,%a3
 movea.l (0xCD10).w,%a4
 move.w 14(%a3),%d1
 move.w 14(%a4),%d0
 lsr.w #1,%d0
 sub.w %d0,%d1
 movea.l (0xCD0C).w,%a5
 moveq #0,%d0
 move.b 4(%a5),%d0
 andi.b #0x0F,%d0
 mulu %d0,%d1
 moveq #4,%d3
 movea.l (0xCC10).w,%a4
 cmp.l (%a4),%d1
 bls.s 1f
 move.b #11,(0xCD06).w
1: lea (0x81A4).w,%a1
 jsr 0x0083AC
 move.b #12,(0xCD06).w
 bchg #5,(0xCD04).w
 movea.l (%sp),%a0
 lea (0x8712).w,%a1
 moveq #7,%d7
 jsr 0x00816A
 movea.l (%sp)+,%a0
 bchg #5,(0xCD04).w
 move.w 20(%a0),%d0
 lsl.w #2,%d0
 lea 0x0890F4,%a6
 move.w 0(%a6,%d0.w),%d0
 mulu #20,%d0
 lea 0x085800,%a6
 adda.l %d0,%a6
 lea 0xFF0366,%a5
 moveq #9,%d7
2: move.w (%a6)+,(%a5)+
 dbf %d7,2b
 move.w (0xD104).w,%d0
 mulu #10,%d0
 lea (0x52,%pc),%a5
 adda.l %d0,%a5
 lea (0xEC04).w,%a6
 move.w (0xEC00).w,%d7
 subq.w #1,%d7
3: lea (0x8000).w,%a1
 adda.w (%a5),%a1
 move.w 2(%a6),%d0
 mulu #34,%d0
 lea 0x02B1F2,%a0
 move.b 22(%a0,%d0.l),%d0
 movem.l %d7/%a5-%a6,-(%sp)
 jsr 0x010AF2
 movem.l (%sp)+,%d7/%a5-%a6
 addq.l #2,%a5
 addq.l #4,%a6
 dbf %d7,3b
 rts)";

// Shrinks the 64 by 64 cells to 8 by 8 tiles with one pixel per cell. The pointer steps do the
// tiling: +56 reaches the next line of a tile, -504 the top of the tile to the right, +448 the
// next row of tiles. A colour is ORed in as a byte after a 4-bit rotate, so table values must stay
// within 0 to 15 or they spill into the previous pixel.
const char* const kOverviewTiles = R"(
 lea 0xFFA000,%a2
 lea 0xFFF000,%a3
 lea 0x013918,%a4
 moveq #7,%d7
1: move.w %d7,-(%sp)
 moveq #7,%d7
2: move.w %d7,-(%sp)
 moveq #7,%d7
3: move.w %d7,-(%sp)
 moveq #0,%d6
 moveq #7,%d7
4: moveq #0,%d0
 move.b (%a2)+,%d0
 jsr 0x019B40
 rol.l #4,%d6
 or.b 0(%a4,%d0.w),%d6
 dbf %d7,4b
 move.l %d6,(%a3)+
 lea 56(%a2),%a2
 move.w (%sp)+,%d7
 dbf %d7,3b
 lea -504(%a2),%a2
 move.w (%sp)+,%d7
 dbf %d7,2b
 lea 448(%a2),%a2
 move.w (%sp)+,%d7
 dbf %d7,1b
 rts)";

// The VRAM targets and the object tile words must agree: the 64 map tiles go to 0x0420, tile 0x21,
// and end at 0x0C20, tile 0x61, where the frame art starts. The names 0 to 63 written at 0xFFE200
// behind an 8 by 8 header serve both the upload and the piece builder. The second object is placed
// 8 less than the first on both axes.
const char* const kOverviewSetup = R"(
 move.b #0,(0xCDA0).w
 move.l #0x43A00000,0xC00004
 lea 0x03848E,%a0
 moveq #63,%d7
1: move.w (%a0)+,0xC00000
 dbf %d7,1b
 jsr 0x0138C0
 move.l #0x4C200000,0xC00004
 lea 0x0C7B24,%a0
 jsr 0x005B1E
 lea 0xFFE200,%a0
 move.w #0x0808,(%a0)+
 moveq #0,%d0
 moveq #63,%d7
2: move.w %d0,(%a0)+
 addq.w #1,%d0
 dbf %d7,2b
 move.l #0x44200000,0xC00004
 lea (0xE200).w,%a0
 jsr 0x013EEA
 lea (0xE200).w,%a0
 jsr 0x013E38
 lea 0xFFD140,%a0
 move.w #0x8021,10(%a0)
 move.w #0x8000,6(%a0)
 move.w #0,4(%a0)
 move.b #1,8(%a0)
 move.w #368,16(%a0)
 move.w #144,20(%a0)
 lea 0xFFD180,%a0
 move.w #0xA061,10(%a0)
 move.w #0,6(%a0)
 move.w #3,4(%a0)
 move.b #1,8(%a0)
 move.w #360,16(%a0)
 move.w #136,20(%a0)
 move.b #1,(0xCDA0).w
 rts)";

// Sets VDP register 15 to 2, so consecutive word writes to the data port fill consecutive VRAM
// words. Most of the routines rely on this being in place when they are called.
void vdp_increment_2() { m68k_write16(0xC00004, 0x8F02); }

TEST_F(Diff, SinCosAndVectorAngle)
{
    DiffHarness h({{0x013A9E, kSinCos}, {0x013CD2, kVectorAngle, 0x013D36}}, {register_drawing_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        // 256 words of arbitrary but varied bytes, so that reading a wrong entry is likely to show
        // in d1 or d2.
        ASSERT_TRUE(b.rom().pattern(0x013AD2, 512, [](uint32_t i) { return static_cast<uint8_t>(i * 29 + 3); }));
        // Index / 8 climbs from 0 to 32, an eighth of a turn at index 256. (-7, -7) therefore
        // gives 64 - 32 = 32, then 128 - 32 = 96, then 256 - 96 = 160.
        ASSERT_TRUE(b.rom().pattern(0x013D36, 257, [](uint32_t i) { return static_cast<uint8_t>(i / 8); }));
    });
    // Covers bits above the low byte (0x140 counts as 0x40), the wrap of the second index (0xFF
    // leads to 63, 0xC1 to 1) and a filled upper word.
    for (uint32_t d0 : {0x0140u, 0x00FFu, 0xFFFFFFFFu, 0x00C1u})
        EXPECT_TRUE(h.agrees(0x013A9E, [d0](GuestBench&) { m68k_regs.d[0] = d0; })) << d0;
    // Covers the zero vector, both axes, the diagonal, mixed signs on either side of it, and
    // -32768, whose magnitude does not fit a signed word.
    const std::pair<int16_t, int16_t> vectors[] = {{0, 0}, {5, 0}, {0, 5}, {3, -1}, {-7, -7}, {-32768, 1}, {-100, 30}, {30, -100}};
    for (auto v : vectors) {
        int16_t x = v.first, y = v.second;
        EXPECT_TRUE(h.agrees(0x013CD2, [x, y](GuestBench&) {
            m68k_regs.d[1] = static_cast<uint16_t>(x);
            m68k_regs.d[2] = static_cast<uint16_t>(y);
        })) << x << "," << y;
    }
}

TEST_F(Diff, ScaledCopy)
{
    DiffHarness h({{0x01399E, kScaleCopy, 0x013A9E}}, {register_drawing_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        // The generator is seeded inside the set-up, so running the set-up again produces the same
        // data.
        std::mt19937 rng(107);
        // 16 tiles of eight 4-byte rows, matching the tile numbers below 16 in the name table that
        // follows.
        for (uint32_t i = 0; i < 16 * 8; ++i)
            b.ram32(0xFF2000 + 4 * i, static_cast<uint32_t>(rng()));
        for (uint32_t i = 0; i < 16; ++i)
            b.ram16(0xFF1000 + 2 * i, static_cast<uint16_t>((rng() % 16) | (rng() & 0xF800)));
    });
    // One call's inputs: s is the scale for d0, w and h the size in tiles for d1 and d2, and x the
    // offset for d3.
    struct Case {
        uint16_t s, w, h, x;
    };
    for (Case c : {Case{256, 2, 1, 0}, Case{204, 2, 3, 0xFFE0}, Case{128, 3, 2, 0x0010}, Case{153, 1, 1, 0}}) {
        EXPECT_TRUE(h.agrees(0x01399E, [c](GuestBench&) {
            m68k_regs.d[0] = c.s;
            m68k_regs.d[1] = c.w;
            m68k_regs.d[2] = c.h;
            m68k_regs.d[3] = static_cast<uint32_t>(static_cast<int16_t>(c.x));
            m68k_regs.a[0] = 0xFF2000;
            m68k_regs.a[1] = 0xFF1000;
            m68k_regs.a[2] = 0xFF4500;
        })) << c.s;
    }
}

TEST_F(Diff, ScrollTables)
{
    DiffHarness h({{0x0137C6, kScroll, 0x0138C0}}, {register_drawing_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench&) { vdp_increment_2(); });
    // One case per order of the scroll words: even and odd row, with the fine row zero and
    // non-zero. The value 2 shows that the test is for non-zero, not for 1.
    for (auto v : std::vector<std::pair<uint8_t, uint16_t>>{{0, 0}, {1, 0}, {2, 1}, {3, 2}}) {
        uint8_t row = v.first;
        uint16_t fine = v.second;
        EXPECT_TRUE(h.agrees(0x0137C6, [row, fine](GuestBench& b) {
            // Column 5 and fine column 2 give (5 x 3 + 2) x 8 = 136, so the two scroll values are
            // -126 and -114.
            b.ram8(0xFFCD20, 5);
            b.ram16(0xFFCD14, 2);
            b.ram8(0xFFCD21, row);
            b.ram16(0xFFCD16, fine);
        })) << int(row);
    }
}

TEST_F(Diff, SpriteFramesAndPatternUpload)
{
    DiffHarness h({{0x013E38, kSpriteFrames, 0x013EEA}, {0x013EEA, kPatternUpload, 0x01405A}}, {register_drawing_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        vdp_increment_2();
        std::mt19937 rng(109);
        // 1,024 longs fill 128 patterns, more than the 96 that the names below can select.
        for (uint32_t i = 0; i < 128 * 8; ++i)
            b.ram32(0xFFF000 + 4 * i, static_cast<uint32_t>(rng()));
        b.ram16(0xFFE200, 0x0506);
        // 30 names for the 5 by 6 picture in the header. The random upper five bits include both
        // flip flags, so the different row-sending paths get exercised.
        for (uint32_t i = 0; i < 30; ++i)
            b.ram16(0xFFE202 + 2 * i, static_cast<uint16_t>((rng() % 96) | (rng() & 0xF800)));
        // Counters as left by an earlier frame: four pieces and 20 tiles used, one frame start
        // stored. The new pieces must begin at 0xFFE000 + 4 x 5 with tile 20.
        b.ram16(0xFFCD18, 20);
        b.ram32(0xFFCDC8, 0xFFE181);
        b.ram8(0xFFCDC7, 4);
    });
    // Two piece columns with a remainder both ways, a single tile whose first piece is also its
    // last, and a width of 9 that needs columns of 4, 4 and 1.
    for (auto v : std::vector<std::pair<uint16_t, uint16_t>>{{5, 6}, {1, 1}, {9, 2}}) {
        uint16_t w = v.first, h2 = v.second;
        EXPECT_TRUE(h.agrees(0x013E54, [w, h2](GuestBench&) {
            m68k_regs.d[1] = w;
            m68k_regs.d[2] = h2;
            m68k_regs.d[3] = 0xE0;
            m68k_regs.d[4] = 0xD0;
        })) << w;
    }
    EXPECT_TRUE(h.agrees(0x013EEA, [](GuestBench&) {
        // The upload routine sends data without setting an address, so the VDP must first be given
        // a write address, here VRAM 0x0420.
        m68k_write32(0xC00004, 0x44200000);
        m68k_regs.a[0] = 0xFFE200;
    }));
}

TEST_F(Diff, MapBitmap)
{
    DiffHarness h({{0x0133D0, kMapBitmap, 0x0136FA}}, {register_drawing_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        vdp_increment_2();
        std::mt19937 rng(104);
        for (uint32_t i = 0; i < 6 * 16; ++i)
            ASSERT_TRUE(b.rom().be8(0x0C7C26 + i, static_cast<uint8_t>(rng())));
        for (uint32_t i = 0; i < 24; ++i)
            ASSERT_TRUE(b.rom().be8(0x01397C + i, static_cast<uint8_t>(rng())));
        for (uint32_t i = 0; i < 4096; ++i) {
            b.ram8(0xFFA000 + i, static_cast<uint8_t>(rng() % 90));
            // About a third of the cells are hidden. With the switch at 0xFFCDA5 on, these are
            // drawn 0x6300 bytes further on, in the second bitmap.
            b.ram8(0xFF7000 + i, rng() % 3 ? 0xFF : 0x00);
        }
        for (uint32_t u = 0; u < 256; ++u) {
            // Byte 0 is the row, and 0xFE marks a record to skip. Bit 7 of byte 16, set for one
            // record in seven, is the other reason to skip. Row 5, column 3 would draw at 0x6320 +
            // 768 + 60 = 0x665C, byte position 3.
            b.ram8(0xFFB000 + 24 * u, u % 5 == 0 ? 0xFE : static_cast<uint8_t>(rng() % 64));
            b.ram8(0xFFB001 + 24 * u, static_cast<uint8_t>(rng() % 64));
            b.ram8(0xFFB00F + 24 * u, static_cast<uint8_t>(rng() % 8));
            b.ram8(0xFFB010 + 24 * u, u % 7 == 0 ? 0x80 : 0x00);
        }
        // Replaces the terrain lookup with a fixed rule. It wraps the low words of d1 and d2 to 0
        // to 63 and keeps their upper words; the drawing routine saves both registers around the
        // call, so its loop counters survive.
        b.stand_in(0x019B26, [&b] {
            uint32_t col = m68k_regs.d[1] & 63, row = m68k_regs.d[2] & 63;
            m68k_regs.d[1] = (m68k_regs.d[1] & 0xFFFF0000u) | col;
            m68k_regs.d[2] = (m68k_regs.d[2] & 0xFFFF0000u) | row;
            uint8_t v = b.peek8(0xFFA000 + 64 * row + col);
            m68k_regs.d[0] = v < 69 ? v % 16 : 0;
        });
        b.record_calls(0x008284);
        b.record_calls(0x01405A);
    });
    for (uint8_t fog : {0, 1}) {
        EXPECT_TRUE(h.agrees(0x01342C, [fog](GuestBench& b) {
            b.ram8(0xFFCDA5, fog);
            m68k_regs.a[1] = 0xFF8082;
            // Tile word 0xC001 shifted left 5 loses its flags and leaves VRAM 0x20, which puts the
            // second bitmap at 0x6320, the base the unit drawing uses.
            m68k_regs.d[2] = 0xC001;
        })) << int(fog);
    }
    EXPECT_TRUE(h.agrees(0x0133D0, [](GuestBench&) { m68k_regs.a[1] = 0xFF8082; }));
    EXPECT_TRUE(h.agrees(0x013518));
}

// The scene set-up's and the conversion page's calls out are stand-ins on both sides.
TEST_F(Diff, SceneGraphicsAndConversionPage)
{
    DiffHarness h({{0x00F3E8, kSceneGraphics}, {0x00F296, kConversionPage, 0x00F3A2}}, {register_drawing_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        vdp_increment_2();
        std::mt19937 rng(102);
        // Writes a recognisable block at the address in a4 in place of the unpacked patterns.
        b.stand_in(0x005B30, [&b] {
            for (uint32_t i = 0; i < 64; ++i)
                b.ram32(m68k_regs.a[4] + 4 * i, 0x01234567u * (i + 1));
        });
        b.stand_in(0x005C60, [&b] {
            for (uint32_t i = 0; i < 64; ++i)
                b.ram16(m68k_regs.a[1] + 2 * i, static_cast<uint16_t>(i % 8));
        });
        for (uint32_t a : {0x00829Au, 0x0083ACu, 0x00816Au, 0x010AF2u, 0x013E54u})
            b.record_calls(a);
        // The scaled copy at scale 1: the block's end after W x H tiles.
        b.stand_in(0x01399E, [] { m68k_regs.a[2] += 32 * (m68k_regs.d[1] & 0xFFFF) * (m68k_regs.d[2] & 0xFFFF); });
        // Picture 7 uses set 2 and frame 2, which is why the pointers below are written 8 bytes
        // into their tables.
        ASSERT_TRUE(b.rom().bytes(0x0890F4 + 4 * 7, {0, 2, 2, 0}));
        ASSERT_TRUE(b.rom().be32(0x092B74 + 8, 0x0A0000));
        ASSERT_TRUE(b.rom().be32(0x0F14B0 + 8, 0x0A8000));
        ASSERT_TRUE(b.rom().be32(0x0F0F6C + 8, 0x0A9000));
        // Three frames of offset, width and height. Skipping the first two moves the name pointer
        // by 2 x 1 x 2 + 3 x 2 x 2 = 16 bytes and leaves a 5 by 3 frame with offset 0x10.
        ASSERT_TRUE(b.rom().bytes(0x0A9000, {0, 2, 1, 0xE8, 3, 2, 0x10, 5, 3}));
        ASSERT_TRUE(b.rom().pattern(0x085800, 200, [](uint32_t i) { return static_cast<uint8_t>(i); }));
        // Each type gets picture 7, but a different price and a different byte 22, so using the
        // wrong type changes the cost or the printed value.
        for (uint32_t t = 0; t < 12; ++t) {
            ASSERT_TRUE(b.rom().be16(0x02B1F2 + 34 * t + 20, 7));
            ASSERT_TRUE(b.rom().be16(0x02B1F2 + 34 * t + 14, static_cast<uint16_t>(100 + 37 * t)));
            ASSERT_TRUE(b.rom().be8(0x02B1F2 + 34 * t + 22, static_cast<uint8_t>(t)));
        }
        for (uint32_t p = 0; p < 5; ++p)
            ASSERT_TRUE(b.rom().be32(0x00F3A2 + 4 * p, 0x0C0000 + p));
        // Five pages of five places, directly after the five page pointers.
        for (uint32_t i = 0; i < 25; ++i)
            ASSERT_TRUE(b.rom().be16(0x00F3B6 + 2 * i, static_cast<uint16_t>(0x100 + 2 * i)));
        b.ram32(0xFFCD0C, 0xFFB000);
        b.ram32(0xFFCD10, 0x02B1F2 + 34 * 3);
        b.ram8(0xFFB004, 5);
        b.ram32(0xFFCC10, 0xFFC000);
        // A count of 3 and a spare word, then pairs of page and type: (0, 1), (1, 9) and (2, 4).
        const uint16_t list[] = {3, 4, 0, 1, 1, 9, 2, 4};
        for (uint32_t i = 0; i < 8; ++i)
            b.ram16(0xFFEC00 + 2 * i, list[i]);
        b.ram16(0xFFCD18, 3);
        b.ram32(0xFFCDC8, 0xFFE181);
        b.ram8(0xFFCDC7, 2);
        (void)rng;
    });
    for (uint32_t type : {0u, 5u})
        EXPECT_TRUE(h.agrees(0x00F3F8, [type](GuestBench&) { m68k_regs.a[0] = 0x02B1F2 + 34 * type; })) << type;
    // The chosen pair (1, 9) costs 433 - 211 / 2 = 328 per step, times 5 = 1,640. Funds of 0 take
    // the too-expensive branch, 100,000 the other.
    for (uint32_t funds : {0u, 100000u}) {
        EXPECT_TRUE(h.agrees(0x00F296, [funds](GuestBench& b) {
            b.ram32(0xFFC000, funds);
            m68k_regs.a[0] = 0xFFEC08;
            m68k_regs.a[1] = 0xFF8388;
        })) << funds;
    }
}

TEST_F(Diff, MapOverview)
{
    DiffHarness h({{0x0136FA, kOverviewSetup, 0x0137C6}, {0x0138C0, kOverviewTiles, 0x013918}}, {register_drawing_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        vdp_increment_2();
        std::mt19937 rng(105);
        for (uint32_t i = 0; i < 4096; ++i)
            b.ram8(0xFFA000 + i, static_cast<uint8_t>(rng()));
        ASSERT_TRUE(b.rom().pattern(0x013918, 100, [](uint32_t i) { return static_cast<uint8_t>(i % 16); }));
        ASSERT_TRUE(b.rom().pattern(0x03848E, 128, [](uint32_t i) { return static_cast<uint8_t>(i * 5); }));
        b.stand_in(0x019B40, [] {
            uint8_t v = static_cast<uint8_t>(m68k_regs.d[0]);
            m68k_regs.d[0] = v < 69 ? v % 50 : 0;
        });
        for (uint32_t a : {0x005B1Eu, 0x013EEAu, 0x013E38u})
            b.record_calls(a);
    });
    // The tile builder is compared alone first, then again as a call made by the set-up, so a
    // failure in just the second points at the set-up.
    EXPECT_TRUE(h.agrees(0x0138C0));
    EXPECT_TRUE(h.agrees(0x0136FA));
}

} // namespace
