// The sprite builder and the object steps against reference 68000 programs written from their
// descriptions, assembled at their addresses: agreement access by access, cycle by cycle.
#include <gtest/gtest.h>

#include <vector>

#include "game/system/system_routines.h"
#include "game/testing/diff_harness.h"
#include "runtime/cpu/m68k.h"

namespace {

constexpr uint32_t MAPS = 0x030000;
constexpr uint32_t FRAMES = 0x030100;
constexpr uint32_t HANDLER = 0x040000; // a handler stand-in: speeds its object up

const char* const kBuild = R"(
 lea (0xFFD100).l,%a0
 move.l #0xFF0400,(0xFF0152).l
 clr.b (0xFF0160).l
 moveq #79,%d0
1: movem.l %d0,-(%a7)
 btst #0,10(%a0)
 beq.w 2f
 movea.l (%a0),%a1
 at 0x353A
 jsr (%a1)
 at 0x353C
 jsr (0x355E).w
 at 0x3540
 jsr (0x35D6).w
2: movem.l (%a7)+,%d0
 lea 64(%a0),%a0
 dbf %d0,1b
 movea.l (0xFF0152).l,%a2
 move.l #0,(%a2)
 rts
)";

const char* const kMotion = R"(
 btst #0,10(%a0)
 beq.s 1f
 move.l 24(%a0),%d0
 add.l %d0,16(%a0)
 move.l 28(%a0),%d0
 add.l %d0,20(%a0)
 btst #7,10(%a0)
 bne.s 2f
 cmpi.w #0x240,16(%a0)
 bcc.s 1f
 cmpi.w #0x200,20(%a0)
 bcc.s 1f
 bset #7,10(%a0)
1: rts
2: cmpi.w #0x240,16(%a0)
 bcc.s 3f
 cmpi.w #0x200,20(%a0)
 bcc.s 3f
 rts
3: btst #1,10(%a0)
 bne.w 0x368E
 move.l #0x35D4,(%a0)
 bclr #7,10(%a0)
 move.w #1,16(%a0)
 move.w #1,20(%a0)
 rts
)";

const char* const kEmit = R"(
 btst #7,10(%a0)
 beq.w 3f
 at 0x35E0
 jsr (0x3644).w
 moveq #0,%d0
 moveq #0,%d1
 moveq #0,%d2
 moveq #0,%d3
 move.w 16(%a0),%d3
 move.w 20(%a0),%d2
 movea.l 4(%a0),%a1
 movea.l (0xFF0152).l,%a2
 move.b (%a1)+,%d1
 move.b (%a1)+,8(%a0)
1: move.b (%a1)+,%d0
 ext.w %d0
 add.w %d2,%d0
 move.w %d0,(%a2)+
 move.b (%a1)+,(%a2)+
 addq.b #1,(0xFF0160).l
 move.b (0xFF0160).l,(%a2)+
 move.b (%a1)+,%d0
 or.b 11(%a0),%d0
 move.b %d0,(%a2)+
 move.b (%a1)+,(%a2)+
 move.b (%a1)+,%d0
 ext.w %d0
 add.w %d3,%d0
 andi.w #0x1FF,%d0
 bne.s 2f
 moveq #1,%d0
2: move.w %d0,(%a2)+
 dbf %d1,1b
 move.l %a2,(0xFF0152).l
3: rts
)";

const char* const kAnimate = R"(
 tst.b 13(%a0)
 beq.s 2f
 subq.b #1,12(%a0)
 bne.s 2f
 move.b 13(%a0),12(%a0)
 addq.b #1,14(%a0)
 move.b 14(%a0),%d0
 cmp.b 15(%a0),%d0
 bcs.s 1f
 clr.b 14(%a0)
1: moveq #0,%d0
 move.b 14(%a0),%d0
 lsl.w #2,%d0
 movea.l 48(%a0),%a1
 move.l (0,%a1,%d0.w),4(%a0)
2: rts
)";

const char* const kClear = R"(
 move.w #15,%d0
 movea.l %a0,%a1
1: move.l #0,(%a1)+
 dbf %d0,1b
 rts
)";

struct SpritesAgainstReference : ::testing::Test {
    void SetUp() override
    {
        if (!DiffHarness::available())
            GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    }
};

struct Object {
    uint32_t handler;
    uint8_t flags, attr_or, count, reload, index, frames;
    uint16_t x, y;
    int32_t vx, vy;
};

void place(GuestBench& b, int i, const Object& o)
{
    const uint32_t r = 0xFFD100 + 64u * static_cast<uint32_t>(i);
    b.ram32(r, o.handler);
    b.ram32(r + 4, MAPS);
    b.ram8(r + 10, o.flags);
    b.ram8(r + 11, o.attr_or);
    b.ram8(r + 12, o.count);
    b.ram8(r + 13, o.reload);
    b.ram8(r + 14, o.index);
    b.ram8(r + 15, o.frames);
    b.ram32(r + 16, static_cast<uint32_t>(o.x) << 16 | 0x8000);
    b.ram32(r + 20, static_cast<uint32_t>(o.y) << 16);
    b.ram32(r + 24, static_cast<uint32_t>(o.vx));
    b.ram32(r + 28, static_cast<uint32_t>(o.vy));
    b.ram32(r + 48, FRAMES);
}

// One frame of the builder over a table that holds every kind of object: drawn and animated
// (counting, changing frame, wrapping), entering the window, staying outside, leaving it parked
// and cleared, stopped, free, and one whose handler is a stand-in; then the table with no
// running object; and the steps alone.
TEST_F(SpritesAgainstReference, OneFrameOfTheSequenceObjects)
{
    DiffHarness h({{0x003512, kBuild, 0x00355E},
                   {0x00355E, kMotion},
                   {0x0035D4, " rts", 0x0035D6},
                   {0x0035D6, kEmit},
                   {0x003644, kAnimate},
                   {0x00368E, kClear, 0x0036A0}},
                  {register_system_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        b.ram_fill(0xFFD100, 0x1400, 0);
        b.ram_fill(0xFF0400, 0x400, 0xAA);
        // three pieces: one on the object, one 16 left and 8 up with a tall size, one 128 right
        ASSERT_TRUE(b.rom().bytes(MAPS, {2, 0x5A, 0, 0x05, 0x40, 0x01, 0, 0xF8, 0x0F, 0x20, 0x02, 0xF0, 0x08, 0x00, 0x80,
                                          0x03, 0x80}));
        ASSERT_TRUE(b.rom().longs(FRAMES, {MAPS, MAPS, MAPS}));
        b.stand_in(HANDLER, [&b] { b.ram32(m68k_regs.a[0] + 24, b.peek32(m68k_regs.a[0] + 24) + 0x8000); });
    });
    EXPECT_TRUE(h.agrees(0x003512, [](GuestBench& b) {
        place(b, 0, {0x0035D4, 0x81, 0x20, 2, 3, 0, 3, 200, 200, 0x10000, 0});     // counting
        place(b, 1, {0x0035D4, 0x81, 0x00, 1, 3, 0, 3, 16, 300, 0, -0x8000});       // next frame; a piece at x 0
        place(b, 2, {0x0035D4, 0x81, 0x40, 1, 1, 2, 3, 400, 100, 0, 0});            // wraps to frame 0
        place(b, 3, {0x0035D4, 0x01, 0x00, 0, 0, 0, 0, 600, 100, -0x200000, 0});    // enters
        place(b, 4, {0x0035D4, 0x01, 0x00, 0, 0, 0, 0, 100, 700, 0, 0});            // stays outside
        place(b, 5, {0x0035D4, 0x81, 0x00, 0, 0, 0, 0, 575, 100, 0x10000, 0});      // leaves: parked
        place(b, 6, {0x0035D4, 0x83, 0x00, 0, 0, 0, 0, 100, 511, 0, 0x10000});      // leaves: cleared
        place(b, 7, {0x0035D4, 0x80, 0x00, 0, 0, 0, 0, 100, 100, 0, 0});            // stopped
        place(b, 9, {HANDLER, 0x81, 0x00, 0, 0, 0, 0, 300, 300, 0x10000, 0x10000}); // its handler
    }));
    EXPECT_TRUE(h.agrees(0x003512));
    EXPECT_TRUE(h.agrees(0x00368E, [](GuestBench& b) {
        b.ram_fill(0xFFD200, 0x40, 0x5A);
        m68k_regs.a[0] = 0xFFD200;
    }));
}

} // namespace
