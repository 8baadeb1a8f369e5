// Routines with a loop, a computed jump or a table walk against reference 68000 programs written
// from their descriptions, assembled at their addresses: agreement access by access.
// Callees stand in on both sides alike where the comparison is of the routine's own accesses;
// the stand-ins steer it down each path and give the answers a case chooses.
#include "game/battle_anim/anim_test_support.h"
#include "game/testing/diff_harness.h"

namespace {

struct Diff : ::testing::Test {
    void SetUp() override
    {
        if (!DiffHarness::available())
            GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    }
};

void objects(GuestBench& b, uint32_t at, int count, uint8_t side, uint8_t flags)
{
    for (int k = 0; k < count; ++k) {
        uint32_t o = at + 64u * static_cast<uint32_t>(k);
        for (uint32_t i = 0; i < 64; ++i)
            b.ram8(o + i, static_cast<uint8_t>(0x11 * k + i));
        b.ram8(o + 8, flags);
        b.ram8(o + 9, static_cast<uint8_t>(k));
        b.ram8(o + 39, side);
        b.ram16(o + 48, static_cast<uint16_t>(256 + 40 * k));
        b.ram8(o + 44, static_cast<uint8_t>(k & 3));
        b.ram8(o + 58, 1);
    }
}

// $015E34 with depth_scale $0175AE: the offset table walk and the computed call of the start handler.
const char* const kEffectStart = R"(
 move.l 48(%a0),48(%a1)
 move.b 44(%a0),44(%a1)
 move.b 39(%a0),39(%a1)
 moveq #0,%d6
 move.w #0xC050,10(%a1)
 tst.b 39(%a1)
 beq.s 1f
 move.w #0xC87C,10(%a1)
1: clr.w 4(%a1)
 move.b #1,13(%a1)
 move.b #1,12(%a1)
 clr.l 40(%a1)
 move.b #0x0D,8(%a1)
 clr.b 9(%a1)
 lea (0xD060).w,%a5
 tst.b 39(%a0)
 beq.s 2f
 lea (0xD080).w,%a5
2: moveq #0,%d6
 move.b 13(%a5),%d6
 lsl.w #2,%d6
 add.b 15(%a5),%d6
 subq.w #1,%d6
 add.w %d6,%d6
 lea (__piece_start+0x18F00-0x15E34,%pc),%a6
 movea.l (0xCD10).w,%a3
 movea.l (0xCD8A).w,%a4
 move.b 25(%a3),%d5
 move.b 25(%a4),%d4
 eor.b %d5,%d4
 btst #1,%d4
 beq.s 3f
 lea (__piece_start+0x19010-0x15E34,%pc),%a6
3: adda.w %d6,%a6
 moveq #0,%d0
 move.b (%a6),%d0
 cmpi.b #0x80,%d0
 bne.s 4f
 move.l 16(%a0),16(%a1)
 bra.s 6f
4: move.b 14(%a5),%d6
 lsl.b #2,%d6
 sub.b %d6,%d0
 ext.w %d0
 swap %d0
 bsr.w __piece_start+0x175AE-0x15E34
 move.l 16(%a0),16(%a1)
 tst.b 39(%a0)
 beq.s 5f
 neg.l %d0
5: add.l %d0,16(%a1)
6: moveq #0,%d0
 move.b 1(%a6),%d0
 ext.w %d0
 swap %d0
 bsr.w __piece_start+0x175AE-0x15E34
 add.l 20(%a0),%d0
 move.l %d0,20(%a1)
 movea.l (%a1),%a6
 jsr (%a6)
 rts
)";

const char* const kDepthScale = R"(
 move.w 48(%a0),%d6
 divs.w %d6,%d0
 ext.l %d0
 asl.l #8,%d0
 rts
)";

TEST_F(Diff, EffectObjectStart)
{
    DiffHarness h({{0x015E34, kEffectStart, 0x015F08}, {0x0175AE, kDepthScale, 0x0175BA}}, {register_battle_anim_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        b.ram_fill(0xFFD000, 0x1000, 0);
        EXPECT_TRUE(b.rom().pattern(0x018F00, 0x110, [](uint32_t i) { return i % 7 == 3 ? 0x80 : 0x40 + 3 * i; }));
        EXPECT_TRUE(b.rom().pattern(0x019010, 0x110, [](uint32_t i) { return 0xF0 - 5 * i; }));
        b.ram32(0xFFCD10, 0xFFB800);
        b.ram32(0xFFCD8A, 0xFFB840);
        b.stand_in(0x060000, [] {});
    });
    struct Case {
        uint8_t side, kind, column, width, t0, t1;
    } cases[] = {{0, 2, 1, 1, 0, 0}, {1, 2, 1, 1, 0, 0}, {0, 5, 3, 2, 2, 0}, {1, 7, 0, 3, 2, 2}, {0, 1, 4, 0, 0, 2},
                 {1, 1, 2, 0, 0, 2}};
    for (const Case& c : cases) {
        EXPECT_TRUE(h.agrees(0x015E34, [c](GuestBench& b) {
            objects(b, c.side ? 0xFFD380 : 0xFFD100, 1, c.side, 0x0F);
            objects(b, 0xFFD600, 1, 0, 0);
            b.ram32(0xFFD600, 0x060000);
            uint32_t rec = c.side ? 0xFFD080 : 0xFFD060;
            b.ram8(rec + 13, c.kind);
            b.ram8(rec + 14, c.width);
            b.ram8(rec + 15, c.column);
            b.ram8(0xFFB819, c.t0);
            b.ram8(0xFFB859, c.t1);
            m68k_regs.a[0] = c.side ? 0xFFD380 : 0xFFD100;
            m68k_regs.a[1] = 0xFFD600;
        })) << int(c.side) << " " << int(c.kind);
    }
}

// $01626E: the target table walk.
const char* const kTargetPick = R"(
 movea.l 32(%a1),%a6
 tst.b 32(%a1)
 beq.s 1f
 move.l 16(%a6),%d1
 move.l 20(%a6),%d2
 move.w 48(%a6),%d3
 rts
1: tst.l 32(%a1)
 bne.s 3f
 jsr (0x5AF4).w
 moveq #0,%d6
 move.b (0xCDE5).w,%d6
 tst.b 39(%a1)
 beq.s 2f
 move.b (0xCDE4).w,%d6
2: mulu.w #60,%d6
 lea 0x0191C6,%a6
 adda.l %d6,%a6
 moveq #0,%d1
 move.w 0xFF0022,%d1
 divu.w #10,%d1
 swap %d1
 mulu.w #6,%d1
 adda.w %d1,%a6
 move.l %a6,32(%a1)
3: move.w (%a6),%d1
 move.w 2(%a6),%d2
 move.w 4(%a6),%d3
 addi.w #128,%d1
 addi.w #128,%d2
 tst.b 39(%a1)
 bne.s 4f
 move.w #576,%d6
 sub.w %d1,%d6
 move.w %d6,%d1
 tst.b (0xCDC5).w
 beq.s 4f
 subi.w #640,%d1
4: swap %d1
 clr.w %d1
 swap %d2
 clr.w %d2
 rts
)";

TEST_F(Diff, ShotTargetPick)
{
    DiffHarness h({{0x01626E, kTargetPick, 0x0162F8}}, {register_battle_anim_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        b.ram_fill(0xFFD000, 0x1000, 0);
        EXPECT_TRUE(b.rom().pattern(0x0191C6, 600, [](uint32_t i) { return 7 * i + 1; }));
        b.stand_in(0x005AF4, [&b] { b.ram32(0xFF0020, b.peek32(0xFF0020) * 5 + 0x10007); });
        b.ram32(0xFF0020, 0x00123456);
        b.ram8(0xFFCDE4, 3);
        b.ram8(0xFFCDE5, 8);
    });
    struct Case {
        uint8_t side, kind;
        uint32_t target;
    } cases[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 0x0191C6 + 66}, {1, 0, 0xFFFFD380}};
    for (const Case& c : cases) {
        EXPECT_TRUE(h.agrees(0x01626E, [c](GuestBench& b) {
            objects(b, 0xFFD380, 1, 1, 0x0F);
            objects(b, 0xFFD600, 1, c.side, 0x0D);
            b.ram32(0xFFD600 + 32, c.target);
            b.ram8(0xFFCDC5, c.kind);
            m68k_regs.a[1] = 0xFFD600;
        })) << int(c.side) << " " << int(c.kind) << " " << c.target;
    }
}

// $016ADC: the computed jump through the slots of the impact art.
const char* const kGroundStart = R"(
 move.w #0x4007,10(%a0)
 moveq #0,%d6
 move.b (0xCDE1).w,%d6
 lsl.w #2,%d6
 .word 0x4EFB, 0x6002 | jmp (0x16AEE,pc,d6.w)
 .word 0x4E71, 0x4E71
 at 0x16AF2
 bra.w __piece_start+0x16B00-0x16ADC
 bra.w __piece_start+0x16B4A-0x16ADC
 bra.w __piece_start+0x16BB6-0x16ADC
)";

TEST_F(Diff, GroundEffectStart)
{
    DiffHarness h({{0x016ADC, kGroundStart, 0x016AFE}}, {register_battle_anim_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    for (uint8_t art : {1, 2, 3}) {
        EXPECT_TRUE(h.agrees(0x016ADC, [art](GuestBench& b) {
            b.ram8(0xFFCDE1, art);
            objects(b, 0xFFD600, 1, 0, 0x0D);
            for (uint32_t at : {0x016B00u, 0x016B4Au, 0x016BB6u})
                b.stand_in(at, [] {});
            m68k_regs.a[0] = 0xFFD600;
        })) << int(art);
    }
}

// $016E30 and $016F2E: the volley loop over the side's objects and the colour copy loop.
const char* const kVolley = R"(
 subq.b #1,36(%a0)
 beq.s 1f
 rts
1: tst.b 46(%a0)
 bne.s 3f
 move.b #45,36(%a0)
 cmpi.b #8,12(%a0)
 bne.s 2f
 move.b #5,36(%a0)
2: move.b #1,46(%a0)
 rts
3: movea.l (0xCD0C).w,%a5
 tst.b 39(%a0)
 beq.s 4f
 movea.l (0xCD42).w,%a5
4: moveq #0,%d7
 move.b 4(%a5),%d7
 andi.b #15,%d7
 move.l %a0,-(%a7)
 moveq #0,%d6
 move.b 58(%a0),%d6
 lsl.w #2,%d6
 lea (__piece_start+0x1812A-0x16E30,%pc),%a6
 movea.l 0(%a6,%d6.w),%a6
 subq.w #1,%d7
5: move.w 16(%a0),-(%a7)
 move.w 20(%a0),-(%a7)
 move.w 48(%a0),-(%a7)
 move.b 44(%a0),-(%a7)
 move.w (%a6)+,%d5
 tst.b 39(%a0)
 beq.s 6f
 neg.w %d5
 addi.w #576,%d5
6: move.w %d5,16(%a0)
 move.w (%a6)+,20(%a0)
 move.w (%a6)+,%d5
 move.b %d5,44(%a0)
 add.w %d5,%d5
 .word 0x317B, 0x5070, 0x0030 | move.w (0x16F26,pc,d5.w),48(a0)
 movem.l %d7/%a6,-(%a7)
 bsr.w __piece_start+0x15DFC-0x16E30
 movem.l (%a7)+,%d7/%a6
 move.b (%a7)+,44(%a0)
 move.w (%a7)+,48(%a0)
 move.w (%a7)+,20(%a0)
 move.w (%a7)+,16(%a0)
 lea 64(%a0),%a0
 dbf %d7,5b
 movea.l (%a7)+,%a0
 lea (0xD060).w,%a5
 tst.b 39(%a0)
 beq.s 7f
 lea (0xD080).w,%a5
7: tst.b 6(%a5)
 beq.s 8f
 moveq #0,%d6
 move.b 58(%a0),%d6
 mulu.w #5,%d6
 lea (__piece_start+0x19120-0x16E30,%pc),%a6
 adda.w %d6,%a6
 cmpi.b #0xFF,(%a6)
 beq.s 8f
 move.l %a6,40(%a0)
 .word 0x611E | bsr.s 0x16F2E
 .word 0x217C, 0x0001, 0x6F2E, 0x0000 | move.l #0x016F2E,0(a0)
 move.b #2,12(%a0)
8: rts
)";

const char* const kColourStep = R"(
 move.b #2,12(%a0)
 movea.l 40(%a0),%a6
 moveq #0,%d0
 move.b (%a6),%d0
 bpl.s 1f
 .word 0x217C, 0x0001, 0x7564, 0x0000 | move.l #0x017564,0(a0)
 rts
1: addq.l #1,40(%a0)
 lea 0xFF0346,%a1
 tst.b 39(%a0)
 beq.s 2f
 lea 0xFF0366,%a1
2: mulu.w #20,%d0
 lea 0x092930,%a5
 adda.w %d0,%a5
 moveq #9,%d7
3: move.w (%a5)+,(%a1)+
 dbf %d7,3b
 rts
)";

TEST_F(Diff, VolleyAndColourScript)
{
    DiffHarness h({{0x016E30, kVolley, 0x016F20}, {0x016F2E, kColourStep, 0x016F74}}, {register_battle_anim_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        b.ram_fill(0xFFD000, 0x1000, 0);
        EXPECT_TRUE(b.rom().be32(0x01812A + 4, 0x070000));
        std::vector<uint16_t> list;
        for (uint16_t k = 0; k < 10; ++k)
            list.insert(list.end(), {static_cast<uint16_t>(150 + 9 * k), static_cast<uint16_t>(100 + k), static_cast<uint16_t>(k & 3)});
        EXPECT_TRUE(b.rom().words(0x070000, list));
        EXPECT_TRUE(b.rom().words(0x016F26, {256, 300, 400, 500}));
        EXPECT_TRUE(b.rom().bytes(0x019120 + 5, {3, 6, 0x85, 0, 0}));
        EXPECT_TRUE(b.rom().pattern(0x092930, 20 * 8, [](uint32_t i) { return i * 3 + 1; }));
        b.ram32(0xFFCD0C, 0xFFB000);
        b.ram32(0xFFCD42, 0xFFB018);
        b.stand_in(0x015DFC, [] { m68k_regs.d[7] = 0xDEAD; m68k_regs.a[6] = 0xBEEF; });
    });
    struct Case {
        uint8_t side, stage, phase, count, strength, left;
    } cases[] = {{0, 2, 0, 0, 3, 1}, {0, 1, 0, 8, 3, 1}, {0, 1, 0, 1, 3, 1}, {0, 1, 1, 1, 3, 1},
                 {1, 1, 1, 1, 4, 1}, {1, 1, 1, 1, 10, 0}, {0, 1, 1, 1, 1, 1}};
    for (const Case& c : cases) {
        EXPECT_TRUE(h.agrees(0x016E30, [c](GuestBench& b) {
            objects(b, c.side ? 0xFFD380 : 0xFFD100, 10, c.side, 0x0F);
            uint32_t o = c.side ? 0xFFD380 : 0xFFD100;
            b.ram8(o + 36, c.stage);
            b.ram8(o + 46, c.phase);
            b.ram8(o + 12, c.count);
            b.ram8(c.side ? 0xFFB01C : 0xFFB004, static_cast<uint8_t>(0x50 | c.strength));
            b.ram8(c.side ? 0xFFD086 : 0xFFD066, c.left);
            m68k_regs.a[0] = o;
        })) << int(c.side) << " " << int(c.strength);
    }
    for (uint8_t first : {2, 0x90}) {
        EXPECT_TRUE(h.agrees(0x016F2E, [first](GuestBench& b) {
            objects(b, 0xFFD380, 1, 1, 0x0F);
            b.ram8(0xFF2000, first);
            b.ram32(0xFFD380 + 40, 0xFF2000);
            m68k_regs.a[0] = 0xFFD380;
        })) << int(first);
    }
}

// $0173C0: the aimed loop with its search, the timed start with its search, the whole chain.
const char* const kMoverFire = R"(
 subq.b #1,45(%a0)
 beq.s 1f
 eori.w #4,4(%a0)
1: move.b (0xD06D).w,%d6
 tst.b 39(%a0)
 beq.s 2f
 move.b (0xD08D).w,%d6
2: cmpi.b #8,%d6
 bne.s 20f
 moveq #0,%d7
 move.b 47(%a0),%d7
 beq.s 9f
 movea.l 32(%a0),%a1
 subq.w #1,%d7
3: btst #0,8(%a1)
 bne.s 4f
 cmpi.b #0xFF,9(%a1)
 bne.s 5f
4: lea 64(%a1),%a1
 bra.s 3b
5: move.b 39(%a0),39(%a1)
 jsr 0x01626E
 sub.l 16(%a0),%d1
 asr.l #8,%d1
 move.l 24(%a0),%d6
 asr.l #8,%d6
 divs.w %d6,%d1
 cmpi.w #90,%d1
 bcc.s 8f
 sub.l 20(%a0),%d2
 asr.l #8,%d2
 asr.l #4,%d2
 add.w %d1,%d1
 lea (__piece_start+0x174B0-0x173C0,%pc),%a6
 cmp.w 0(%a6,%d1.w),%d2
 bcs.s 8f
 bsr.w __piece_start+0x15E34-0x173C0
 subq.b #1,47(%a0)
8: lea 64(%a1),%a1
 dbf %d7,3b
9: rts
20: cmpi.b #0x20,%d6
 beq.s 21f
 cmpi.b #0x21,%d6
 bne.s 30f
21: tst.b 47(%a0)
 beq.s 29f
 subq.b #1,36(%a0)
 bne.s 29f
 movea.l 32(%a0),%a1
22: btst #0,8(%a1)
 beq.s 23f
 lea 64(%a1),%a1
 bra.s 22b
23: bsr.w __piece_start+0x15E34-0x173C0
 subq.b #1,47(%a0)
 move.b #40,36(%a0)
29: rts
30: subq.b #1,36(%a0)
 bne.s 29b
 tst.b 46(%a0)
 bne.s 31f
 move.b #1,46(%a0)
 move.b #45,36(%a0)
 rts
31: jmp 0x015DFC
)";

TEST_F(Diff, MoverFireStep)
{
    DiffHarness h({{0x0173C0, kMoverFire, 0x0174A4}}, {register_battle_anim_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        b.ram_fill(0xFFD000, 0x1000, 0);
        std::vector<uint16_t> drops(90);
        for (size_t n = 0; n < 90; ++n)
            drops[n] = static_cast<uint16_t>(12 * n);
        EXPECT_TRUE(b.rom().words(0x0174B0, drops));
        b.stand_in(0x015E34, [&b] { b.ram8((m68k_regs.a[1] & 0xFFFFFF) + 8, 0x0D); m68k_regs.d[5] = 0x55; });
        // the target point: 16 pixels on and 20 down from the effect object's index
        b.stand_in(0x01626E, [&b] {
            uint32_t a1 = m68k_regs.a[1] & 0xFFFFFF;
            m68k_regs.d[1] = b.peek32(0xFFD100 + 16) + ((a1 & 0x3C0) << 12);
            m68k_regs.d[2] = b.peek32(0xFFD100 + 20) + 0x00140000 + ((a1 & 0x40) << 14);
            m68k_regs.a[6] = 0x123456;
        });
        b.stand_in(0x015DFC, [] {});
    });
    struct Case {
        uint8_t kind, pending, stage, phase, flicker;
    } cases[] = {{8, 0, 1, 0, 1}, {8, 3, 1, 0, 2}, {8, 6, 1, 0, 3}, {0x20, 2, 1, 0, 4}, {0x21, 2, 5, 0, 5},
                 {0x20, 0, 1, 0, 6}, {5, 3, 1, 0, 7}, {5, 3, 1, 1, 8}, {5, 3, 9, 1, 9}};
    for (const Case& c : cases) {
        EXPECT_TRUE(h.agrees(0x0173C0, [c](GuestBench& b) {
            objects(b, 0xFFD100, 1, 0, 0x0F);
            objects(b, 0xFFD600, 8, 0, 0);
            b.ram8(0xFFD600 + 64 * 1 + 8, 1);
            b.ram8(0xFFD600 + 64 * 2 + 9, 0xFF);
            b.ram8(0xFFD06D, c.kind);
            b.ram32(0xFFD100 + 16, 0x00C80000);
            b.ram32(0xFFD100 + 20, 0x00640000);
            b.ram32(0xFFD100 + 24, 0x00020000);
            b.ram32(0xFFD100 + 32, 0xFFD600);
            b.ram8(0xFFD100 + 36, c.stage);
            b.ram8(0xFFD100 + 45, c.flicker);
            b.ram8(0xFFD100 + 46, c.phase);
            b.ram8(0xFFD100 + 47, c.pending);
            m68k_regs.a[0] = 0xFFD100;
        })) << int(c.kind) << " " << int(c.pending);
    }
}

} // namespace
