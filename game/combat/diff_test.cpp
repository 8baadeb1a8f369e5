// Routines with a loop, a computed jump or a table walk against reference 68000 programs written
// from their descriptions, assembled at their addresses: agreement access by access.
// Callees stand in on both sides alike where the comparison is of the routine's own accesses;
// the stand-ins steer it down each path and give the answers a case chooses.
#include "game/combat/combat_test_support.h"
#include "game/testing/diff_harness.h"

namespace {

using namespace combat_test;

struct Diff : ::testing::Test {
    void SetUp() override
    {
        if (!DiffHarness::available())
            GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    }
};

// $00DD7E-$00DF4A: the two scan entries, the slot scan, the engage test, the hit chance.
const char* const kWeaponEvaluation = R"(
 moveq #4,%d3
 bra.s scan
 at 0xDD82
 moveq #3,%d3
scan:
 moveq #0,%d6
 move.w 2(%a5),%d6
 mulu.w #34,%d6
 lea 0x02B1F2,%a3
 adda.w %d6,%a3
 moveq #0,%d6
 move.w 2(%a6),%d6
 mulu.w #34,%d6
 lea 0x02B1F2,%a4
 adda.w %d6,%a4
 at 0xDDA8
 bsr.w engage
 at 0xDDAC
 bne.s 1f
 moveq #0,%d0
 moveq #0,%d1
 rts
1: move.l %a3,-(%sp)
 moveq #0,%d1
 moveq #0,%d7
 moveq #0,%d2
 move.b 23(%a4),%d2
 andi.b #0x0F,%d2
 lea 26(%a3),%a3
 movea.l %a3,%a2
2: moveq #0,%d6
 move.w (%a3),%d6
 mulu.w #14,%d6
 lea 0x030D96,%a4
 adda.w %d6,%a4
 move.b 9(%a4),%d6
 andi.b #0xF0,%d6
 cmpi.b #0x20,%d6
 bcc.s 5f
 tst.b 6(%a5,%d7.w)
 beq.s 5f
 move.b 1(%a4),%d6
 cmpi.b #26,%d6
 bcs.s 3f
 cmpi.b #29,%d6
 bcc.s 3f
 cmpi.b #5,(0xFFCDAB).l
 beq.s 5f
3: move.b 7(%a4),%d6
 tst.b %d2
 bne.s 4f
 lsr.b #4,%d6
4: andi.l #0x0F,%d6
 moveq #0,%d5
 move.b 2(%a4,%d2.w),%d5
 mulu.w %d5,%d6
 cmp.b %d1,%d6
 bls.s 5f
 movea.l %a4,%a2
 move.b %d6,%d1
 move.w %d7,%d0
5: addq.w #2,%a3
 addq.w #1,%d7
 cmp.b %d3,%d7
 bne.s 2b
 movea.l (%sp)+,%a3
 moveq #0,%d6
 move.w 2(%a6),%d6
 mulu.w #34,%d6
 lea 0x02B1F2,%a4
 adda.w %d6,%a4
 tst.b %d1
 rts
 at 0xDE4A
engage:
 btst #1,25(%a3)
 beq.s 1f
 cmpi.b #3,(0xCDAA).w
 beq.s 9f
 cmpi.b #5,(0xCDAA).w
 beq.s 9f
1: tst.b (0xCDAA).w
 beq.s 2f
 move.b 25(%a3),%d5
 move.b 25(%a4),%d6
 eor.b %d5,%d6
 btst #1,%d6
 bne.s 9f
2: cmpi.b #37,22(%a3)
 bcs.s 8f
 cmpi.b #42,22(%a3)
 bcc.s 8f
 cmpi.b #3,(0xCDAA).w
 beq.s 9f
 cmpi.b #5,(0xCDAA).w
 beq.s 9f
8: moveq #-1,%d0
 rts
9: moveq #0,%d0
 rts
 at 0xDEA0
 bsr.s engage
 moveq #0,%d2
 tst.l %d0
 beq.s calc
 moveq #0,%d4
 move.b 23(%a4),%d4
 andi.b #0x0F,%d4
 moveq #0,%d6
 move.b 2(%a2,%d4.w),%d6
 move.b %d6,%d2
 at 0xDEBA
calc:
 move.b %d2,%d6
 lsl.l #8,%d2
 move.b 14(%a5),%d5
 andi.l #0xFF,%d5
 divu.w #10,%d5
 add.b %d5,%d6
 move.b 14(%a6),%d5
 andi.l #0xFF,%d5
 divu.w #20,%d5
 sub.b %d5,%d6
 bcc.s 1f
 moveq #0,%d6
1: moveq #0x0F,%d1
 and.b 23(%a3),%d1
 beq.s 2f
 move.b 10(%a4),%d2
 bra.s 3f
2: move.b 9(%a4),%d2
3: moveq #100,%d1
 sub.b %d2,%d1
 mulu.w %d6,%d1
 lsl.l #8,%d2
 moveq #100,%d6
 tst.b %d4
 beq.s 4f
 cmpi.b #30,1(%a2)
 beq.s 4f
 move.l %a6,-(%sp)
 movem.l %d1-%d2,-(%sp)
 move.b (%a6),%d2
 move.b 1(%a6),%d1
 at 0xDF16
 jsr (0x019B26).l
 at 0xDF1C
 movem.l (%sp)+,%d1-%d2
 lea 0x02B18E,%a6
 move.b 0(%a6,%d0.w),%d2
 movea.l (%sp)+,%a6
 sub.b %d2,%d6
4: lsl.l #8,%d2
 mulu.w %d6,%d1
 divu.w #10000,%d1
 andi.l #0xFFFF,%d1
 cmpi.b #100,%d1
 bcs.s 5f
 moveq #100,%d1
5: move.b %d1,%d2
 tst.b %d2
 rts
)";

// Image tables: types 0-15 and weapons 0-31 from patterns, terrain rows and cover bytes.
void tables(GuestBench& b)
{
    for (unsigned t = 0; t < 16; ++t) {
        UnitType u;
        u.defence_class0 = static_cast<uint8_t>(7 * t);
        u.defence_other = static_cast<uint8_t>(13 * t % 101);
        u.kind = static_cast<uint8_t>(34 + t);
        u.target_class = static_cast<uint8_t>(t % 5);
        u.flags25 = static_cast<uint8_t>(t & 2);
        for (unsigned k = 0; k < 4; ++k)
            u.weapons[k] = static_cast<uint16_t>((t * 4 + k * 3) % 32);
        EXPECT_TRUE(b.rom().unit_type(t, u));
    }
    for (unsigned i = 0; i < 32; ++i) {
        Weapon w;
        w.kind = static_cast<uint8_t>(24 + i % 8);
        for (unsigned c = 0; c < 5; ++c)
            w.effect[c] = static_cast<uint8_t>((i * 37 + c * 11) % 140);
        w.shots_class0 = static_cast<uint8_t>(i % 16);
        w.shots_other = static_cast<uint8_t>((i * 5) % 16);
        w.range = static_cast<uint8_t>(i % 5 == 0 ? 2 : i % 2);
        EXPECT_TRUE(b.rom().weapon(i, w));
    }
    TerrainRow r;
    for (unsigned g = 0; g < 6; ++g)
        r[g] = {1, static_cast<uint8_t>(3 + g)};
    EXPECT_TRUE(b.rom().terrain_row(9, r));
    EXPECT_TRUE(b.rom().pattern(COVER_TABLE, 16, [](uint32_t i) { return 5 * i; }));
    b.ram_fill(0xFFB000, 0x60, 0);
    // map_terrain_at as its contract gives it: D0 = the terrain value of the cell (D2 row, D1 column).
    b.stand_in(0x019B26, [&b] {
        uint8_t code = b.peek8(MAP_CELLS + 64 * (m68k_regs.d[2] & 63) + (m68k_regs.d[1] & 63));
        m68k_regs.d[1] = 1;
        m68k_regs.d[0] = code == 9 ? 3u + b.peek8(GROUND) : 0u;
    });
}

void pair(GuestBench& b, uint16_t attacker_type, uint16_t target_type, uint8_t ae, uint8_t te, uint8_t ammo_mask)
{
    b.ram16(0xFFB002, attacker_type);
    b.ram16(0xFFB01A, target_type);
    for (uint32_t k = 0; k < 4; ++k)
        b.ram8(0xFFB006 + k, (ammo_mask >> k & 1) ? 5 : 0);
    b.ram8(0xFFB00E, ae);
    b.ram8(0xFFB026, te);
    b.ram8(0xFFB018, 2);
    b.ram8(0xFFB019, 3);
    b.ram8(MAP_CELLS + 2 * 64 + 3, 9);
    m68k_regs.a[5] = 0xFFB000;
    m68k_regs.a[6] = 0xFFB018;
}

TEST_F(Diff, WeaponEvaluation)
{
    DiffHarness h({{0x00DD7E, kWeaponEvaluation, 0x00DF4A}}, {register_map_view_routines, register_combat_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common(tables);
    struct Case {
        uint32_t entry;
        uint16_t attacker, target;
        uint8_t weather, ground, ae, te, ammo;
    } cases[] = {
        {0x00DD7E, 1, 2, 0, 0, 0, 0, 0x0F}, {0x00DD7E, 3, 4, 0, 5, 0, 0, 0x0F}, {0x00DD82, 5, 6, 1, 2, 0, 0, 0x07},
        {0x00DD7E, 6, 7, 1, 0, 0, 0, 0x0A}, {0x00DD7E, 7, 11, 3, 5, 0, 0, 0x0F}, {0x00DD82, 8, 9, 0, 5, 0, 0, 0x00},
        {0x00DD7E, 9, 10, 0, 1, 0, 0, 0x0F}, {0x00DD7E, 12, 13, 2, 0, 0, 0, 0x0F}, {0x00DD7E, 14, 15, 0, 3, 0, 0, 0x0F},
        {0x00DEA0, 1, 2, 0, 0, 30, 0, 0x0F}, {0x00DEA0, 3, 5, 0, 2, 200, 250, 0x0F}, {0x00DEA0, 6, 7, 1, 0, 45, 20, 0x0F},
        {0x00DEA0, 4, 10, 0, 1, 250, 0, 0x0F}, {0x00DEA0, 9, 11, 0, 4, 0, 0, 0x0F}, {0x00DEBA, 2, 6, 0, 0, 99, 99, 0x0F},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(h.agrees(c.entry, [c](GuestBench& b) {
            pair(b, c.attacker, c.target, c.ae, c.te, c.ammo);
            b.ram8(WEATHER, c.weather);
            b.ram8(GROUND, c.ground);
            m68k_regs.a[2] = WEAPON_TABLE + WEAPON_SIZE * ((c.attacker * 3) % 32);
            m68k_regs.a[3] = UNIT_TYPE_TABLE + UNIT_TYPE_SIZE * c.attacker;
            m68k_regs.a[4] = UNIT_TYPE_TABLE + UNIT_TYPE_SIZE * c.target;
            m68k_regs.d[3] = 4;
            m68k_regs.d[2] = 0x0000007F;
            m68k_regs.d[4] = 1;
        })) << std::hex << c.entry << " " << c.attacker << "/" << c.target;
    }
}

// $00E012: the cargo slot walk, with the call of itself for each unit it cuts.
const char* const kCargoCut = R"(
 btst #5,4(%a0)
 bne.s 1f
 rts
1: moveq #0,%d7
 move.w 2(%a0),%d7
 mulu.w #34,%d7
 lea 0x02B1F2,%a6
 adda.w %d7,%a6
 btst #4,25(%a6)
 bne.s 2f
 move.b 18(%a6),%d7
 andi.l #0x0F,%d7
 cmpi.b #10,%d7
 bcc.s 3f
2: add.b %d0,%d0
3: moveq #0,%d7
 move.b 15(%a0),%d7
 mulu.w #32,%d7
 lea (0xFFC800).l,%a5
 movea.l 4(%a5,%d7.w),%a5
 moveq #0,%d4
4: move.b 10(%a0,%d4.w),%d5
 btst #7,%d5
 bne.s 6f
 andi.l #0xFF,%d5
 mulu.w #24,%d5
 movea.l %a5,%a6
 adda.w %d5,%a6
 move.b 4(%a6),%d7
 andi.b #0x0F,%d7
 cmp.b %d0,%d7
 bls.s 6f
 tst.b %d0
 bne.s 5f
 .word 0x1D7C,0x00FF,0x0000 | move.b #0xFF,0(%a6) with its zero displacement
5: move.b 4(%a6),%d7
 andi.b #0xF0,%d7
 or.b %d0,%d7
 move.b %d7,4(%a6)
 movem.l %d4/%a0,-(%sp)
 movea.l %a6,%a0
 at 0xE0A0
 jsr (__piece_start,%pc)
 movem.l (%sp)+,%d4/%a0
6: addq.w #1,%d4
 cmpi.w #4,%d4
 bcs.s 4b
 rts
)";

// $00DC6C: the counting loop, and the figure and shot loops of the full display.
const char* const kFireStep = R"(
 tst.b (0xFFCDDB).l
 beq.w 10f
 moveq #0,%d7
 move.b 5(%a0),%d7
 moveq #0,%d6
 move.b 4(%a0),%d6
 mulu.w %d6,%d7
 beq.s 2f
 subq.w #1,%d7
 at 0xDC88
1: jsr (0x005AF4).l
 moveq #0,%d6
 move.w (0xFF0022).l,%d6
 divu.w #100,%d6
 swap %d6
 cmp.b 3(%a0),%d6
 bcc.s 3f
 tst.b 6(%a1)
 beq.s 3f
 subq.b #1,6(%a1)
3: dbf %d7,1b
2: rts
 at 0xDCB2
10: movea.l 24(%a0),%a4
 movea.l 16(%a0),%a5
 movea.l 20(%a0),%a6
 movea.l 8(%a0),%a3
 moveq #0,%d7
 move.b 4(%a3),%d7
 andi.l #0x0F,%d7
 beq.w 19f
 subq.w #1,%d7
11: move.b %d0,46(%a5)
 tst.b 47(%a5)
 beq.s 12f
 clr.b 47(%a5)
 bra.w 18f
12: moveq #0,%d5
 move.b 4(%a0),%d5
 beq.w 18f
 move.b %d5,47(%a5)
 move.l %a6,32(%a5)
 subq.w #1,%d5
13: clr.l 32(%a6)
 moveq #0,%d6
 move.b 13(%a0),%d6
 move.w %d6,%d1
 addi.w #25,%d1
 move.w %d1,6(%a6)
 lsl.w #2,%d6
 lea 0x015F08,%a3
 move.l 0(%a3,%d6.w),(%a6)
 move.w %d0,-(%sp)
 at 0xDD1C
 jsr (0x005AF4).l
 move.w (%sp)+,%d0
 move.w (0xFF0022).l,%d6
 andi.l #0xFFFF,%d6
 divu.w #100,%d6
 swap %d6
 cmp.b 3(%a0),%d6
 bcc.w 15f
 tst.b 6(%a1)
 beq.w 15f
 subq.b #1,6(%a1)
 move.l %a4,32(%a6)
 move.b #1,32(%a6)
 cmpi.b #2,%d0
 bne.s 14f
 movea.l %a4,%a3
 move.b #1,47(%a3)
14: adda.l #64,%a4
15: adda.l #64,%a6
 dbf %d5,13b
18: adda.l #64,%a5
 dbf %d7,11b
19: rts
)";

TEST_F(Diff, FireStep)
{
    DiffHarness h({{0x00DC6C, kFireStep, 0x00DD7E}}, {register_combat_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        b.ram_fill(0xFFD000, 0x1000, 0);
        std::vector<uint32_t> handlers;
        for (uint32_t k = 0; k < 8; ++k)
            handlers.push_back(0x070000 + 0x40 * k);
        EXPECT_TRUE(b.rom().longs(0x015F08, handlers));
        b.stand_in(0x005AF4, [&b] { b.ram16(0xFF0022, static_cast<uint16_t>(b.peek16(0xFF0022) * 41 + 7)); });
        b.ram16(0xFF0022, 1234);
        for (uint32_t k = 0; k < 10; ++k)
            b.ram8(0xFFD380 + 64 * k + 47, k % 3 == 0 ? 1 : 0);
    });
    struct Case {
        uint8_t display, mode, strength, shots, chance, other_left;
    } cases[] = {{1, 1, 5, 3, 40, 9}, {2, 2, 4, 2, 100, 3}, {1, 1, 0, 3, 40, 9}, {0, 2, 4, 2, 55, 7},
                 {0, 0, 6, 3, 70, 5}, {0, 1, 3, 0, 50, 4}, {0, 2, 0, 2, 50, 4}, {0, 2, 9, 2, 90, 2}};
    for (const Case& c : cases) {
        EXPECT_TRUE(h.agrees(0x00DC6C, [c](GuestBench& b) {
            b.ram8(0xFFCDDB, c.display);
            b.ram8(0xFFB004, c.strength);
            b.ram8(0xFFD063, c.chance);
            b.ram8(0xFFD064, c.shots);
            b.ram8(0xFFD065, c.strength);
            b.ram32(0xFFD068, 0xFFB000);
            b.ram8(0xFFD06D, 3);
            b.ram32(0xFFD070, 0xFFFFD380);
            b.ram32(0xFFD074, 0xFFFFD600);
            b.ram32(0xFFD078, 0xFFFFD100);
            b.ram8(0xFFD086, c.other_left);
            m68k_regs.a[0] = 0xFFD060;
            m68k_regs.a[1] = 0xFFD080;
            m68k_regs.d[0] = c.mode;
        })) << int(c.display) << " " << int(c.mode);
    }
}

// $00D88A: the records bound, the pool clear, the firing order, the results, the elimination.
const char* const kResolve = R"(
 move.l (0xCD0C).w,(0xD068).w
 move.l (0xCD42).w,(0xD088).w
 move.l #0xFFFFD100,(0xD070).w
 move.l #0xFFFFD380,(0xD090).w
 move.l #0xFFFFD380,(0xD078).w
 move.l #0xFFFFD100,(0xD098).w
 move.l #0xFFFFD600,(0xD074).w
 move.l #0xFFFFDB00,(0xD094).w
 movea.l (0xCD42).w,%a6
 move.b 14(%a6),(0xD02E).w
 at 0xD8D0
 jsr (__piece_start+0xE0E0-0xD88A,%pc)
 tst.b (0xCDDB).w
 bne.s 1f
 lea (0xD100).w,%a0
 move.w #958,%d7
2: clr.l (%a0)+
 dbf %d7,2b
1: moveq #0,%d0
 moveq #0,%d1
 move.b (0xD067).w,%d0
 move.b (0xD087).w,%d1
 cmp.b %d1,%d0
 beq.w 5f
 bcs.w 4f
 lea (0xD060).w,%a0
 lea (0xD080).w,%a1
 moveq #2,%d0
 at 0xD908
 jsr (__piece_start+0xDC6C-0xD88A,%pc)
 move.b 6(%a1),5(%a1)
 lea (0xD080).w,%a0
 lea (0xD060).w,%a1
 moveq #0,%d0
 jsr (__piece_start+0xDC6C-0xD88A,%pc)
 bra.w 6f
4: lea (0xD080).w,%a0
 lea (0xD060).w,%a1
 moveq #2,%d0
 jsr (__piece_start+0xDC6C-0xD88A,%pc)
 move.b 6(%a1),5(%a1)
 lea (0xD060).w,%a0
 lea (0xD080).w,%a1
 moveq #0,%d0
 jsr (__piece_start+0xDC6C-0xD88A,%pc)
 bra.w 6f
5: lea (0xD060).w,%a0
 lea (0xD080).w,%a1
 moveq #1,%d0
 at 0xD954
 jsr (__piece_start+0xDC6C-0xD88A,%pc)
 lea (0xD080).w,%a0
 lea (0xD060).w,%a1
 moveq #1,%d0
 jsr (__piece_start+0xDC6C-0xD88A,%pc)
6: movea.l (0xCD0C).w,%a6
 move.b 14(%a6),(0xD07D).w
 lea (0xD060).w,%a0
 lea (0xD080).w,%a1
 at 0xD978
 jsr (__piece_start+0xDF82-0xD88A,%pc)
 movea.l (0xCD42).w,%a6
 move.b 14(%a6),(0xD09D).w
 lea (0xD080).w,%a0
 lea (0xD060).w,%a1
 jsr (__piece_start+0xDF82-0xD88A,%pc)
 jsr (__piece_start+0x14E5C-0xD88A,%pc)
 movea.l (0xCD0C).w,%a0
 moveq #0,%d0
 move.b (0xD066).w,%d0
 bne.s 7f
 .word 0x117C,0x00FF,0x0000 | move.b #0xFF,0(%a0)
7: andi.b #0xF0,4(%a0)
 or.b %d0,4(%a0)
 at 0xD9B2
 jsr (__piece_start+0xE012-0xD88A,%pc)
 movea.l (0xCD42).w,%a0
 moveq #0,%d0
 move.b (0xD086).w,%d0
 bne.s 8f
 .word 0x117C,0x00FF,0x0000
8: andi.b #0xF0,4(%a0)
 or.b %d0,4(%a0)
 jsr (__piece_start+0xE012-0xD88A,%pc)
 tst.b (0xD086).w
 bne.s 9f
 movea.l (0xCD42).w,%a6
 moveq #0,%d0
 move.b 15(%a6),%d0
 mulu.w #32,%d0
 lea (0xFFC800).l,%a5
 adda.w %d0,%a5
 movea.l 4(%a5),%a6
 move.l %a5,-(%sp)
 at 0xD9F8
 jsr (__piece_start+0x125F6-0xD88A,%pc)
 movea.l (%sp)+,%a5
 cmp.b 8(%a5),%d0
 bne.s 9f
 move.b (0xCC17).w,-(%sp)
 move.b #0xFF,(0xCC17).w
 movea.l (0xCD42).w,%a6
 move.b 15(%a6),(0xCDBB).w
 at 0xDA18
 jsr (__piece_start+0xB616-0xD88A,%pc)
 move.b (%sp)+,(0xCC17).w
9: jsr (__piece_start+0xC6B0-0xD88A,%pc)
 moveq #1,%d0
 rts
)";

TEST_F(Diff, Resolve)
{
    DiffHarness h({{0x00D88A, kResolve, 0x00DA28}}, {register_map_view_routines, register_combat_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        b.ram_fill(0xFFD000, 0x1000, 0x21);
        b.ram_fill(0xFFC800, 0x100, 0);
        b.ram32(0xFFC804, 0xFFB000);
        b.ram8(0xFFC808, 4);
        b.ram32(0xFFC824, 0xFFB0C0);
        b.ram8(0xFFC828, 3);
        b.ram_fill(0xFFB000, 0x200, 0xFF);
        for (uint32_t u : {0u, 8u}) {
            b.ram8(0xFFB000 + 24 * u, 4);
            b.ram8(0xFFB004 + 24 * u, 0x93);
            b.ram8(0xFFB00E + 24 * u, static_cast<uint8_t>(10 + u));
            b.ram8(0xFFB00F + 24 * u, u ? 1 : 0);
        }
        b.ram32(0xFFCD0C, 0xFFB000);
        b.ram32(0xFFCD42, 0xFFB0C0);
        // The steps of the fight as plain stand-ins: the firing step takes the other side's
        // strength by the mode plus one.
        b.stand_in(0x00E0E0, [] {});
        b.stand_in(0x00DC6C, [&b] {
            uint32_t left = m68k_regs.a[1] + 6;
            uint8_t v = b.peek8(left);
            uint8_t cut = static_cast<uint8_t>((m68k_regs.d[0] & 0xFF) + 1);
            b.ram8(left, v > cut ? static_cast<uint8_t>(v - cut) : 0);
        });
        b.stand_in(0x00DF82, [] {});
        b.stand_in(0x014E5C, [] {});
        b.stand_in(0x00E012, [] {});
        b.stand_in(0x00B616, [] {});
        b.stand_in(0x00C6B0, [] {});
        // count_free_unit_slots as its contract gives it (A5 the army, A6 its first unit).
        b.stand_in(0x0125F6, [&b] {
            uint32_t count = 0, slots = b.peek8(m68k_regs.a[5] + 8), first = 0;
            for (uint32_t k = 0; k < slots; ++k) {
                uint32_t u = (m68k_regs.a[6] & 0xFFFFFF) + 24 * k;
                if (b.peek8(u) == 0xFF && count++ == 0)
                    first = u;
            }
            if (count)
                b.ram32(0xFFCD42, first);
            m68k_regs.d[0] = count;
        });
    });
    struct Case {
        uint8_t mode, i0, i1, s0, s1;
        bool last;
    } cases[] = {{0, 3, 1, 5, 2, true}, {1, 1, 3, 2, 6, false}, {2, 2, 2, 4, 4, false}, {1, 2, 2, 1, 1, true}};
    for (const Case& c : cases) {
        EXPECT_TRUE(h.agrees(0x00D88A, [c](GuestBench& b) {
            b.ram8(0xFFCDDB, c.mode);
            b.ram8(0xFFD067, c.i0);
            b.ram8(0xFFD087, c.i1);
            b.ram8(0xFFD066, c.s0);
            b.ram8(0xFFD086, c.s1);
            b.ram8(0xFFB0D8, c.last ? 0xFF : 4);
        })) << int(c.mode) << " " << int(c.i0) << "/" << int(c.i1);
    }
}

// $00DA5C and $00DB7E: the draw loop, the marker's tile copy and its frame holds.
const char* const kScatter = R"(
1: movem.l %d1-%d2,-(%sp)
 at 0xDA60
 jsr (0x005AF4).l
 movem.l (%sp)+,%d1-%d2
 moveq #0,%d0
 move.w (0xFF0020).l,%d0
 divu.w #6,%d0
 swap %d0
 at 0xDA78
 jsr (__piece_start+0xC612-0xDA5C,%pc)
 beq.s 1b
 tst.b (0xCDD2).w
 bne.w 9f
 movem.l %d1-%d2,-(%sp)
 at 0xDA8A
 jsr (__piece_start+0xA0EE-0xDA5C,%pc)
 movem.l (%sp)+,%d1-%d2
 move.w %d1,-(%sp)
 move.w %d2,-(%sp)
 sub.b (0xCD20).w,%d1
 sub.b (0xCD21).w,%d2
 move.b %d2,(0xCD1F).w
 move.b %d1,(0xCD1E).w
 at 0xDAA6
 jsr (__piece_start+0x9CC8-0xDA5C,%pc)
 link %a0,#-576
 movea.l %sp,%a4
 move.l %a0,-(%sp)
 lea 0x0C75B2,%a0
 at 0xDAB8
 jsr (0x005B30).l
 lea (0xD140).w,%a0
 move.w (0xD1D0).w,%d0
 addq.w #8,%d0
 move.w %d0,16(%a0)
 move.w (0xD1D4).w,%d0
 addq.w #8,%d0
 move.w %d0,20(%a0)
 move.w #0x8021,10(%a0)
 clr.w 6(%a0)
 move.w #2,4(%a0)
 move.b #1,8(%a0)
 movea.l %a4,%a6
 at 0xDAEE
 jsr (marker,%pc)
 jsr (marker,%pc)
 jsr (marker,%pc)
 clr.b (0xFFD148).l
 movea.l (%sp)+,%a0
 unlk %a0
 move.w (%sp)+,%d2
 move.w (%sp)+,%d1
9: rts
 at 0xDB0A
 .fill 0x74,1,0
 at 0xDB7E
marker:
 clr.b (0xCDA0).w
 move.l #0x44200000,(0xC00004).l
 lea (0xC00000).l,%a5
 move.w #95,%d7
1: move.w (%a6)+,(%a5)
 dbf %d7,1b
 move.b #1,(0xCDA0).w
 moveq #7,%d7
2: jsr (__piece_start+0x1405A-0xDA5C,%pc)
 dbf %d7,2b
 rts
)";

TEST_F(Diff, TargetScatter)
{
    DiffHarness h({{0x00DA5C, kScatter, 0x00DBAE}}, {register_combat_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        b.ram_fill(0xFFD100, 0x100, 0);
        b.stand_in(0x005AF4, [&b] { b.ram16(0xFF0020, static_cast<uint16_t>(b.peek16(0xFF0020) * 13 + 5)); });
        b.ram16(0xFF0020, 17);
        b.stand_in(0x00C612, [] {
            bool in = (m68k_regs.d[0] & 0xFFFF) >= 3;
            if (in)
                m68k_regs.d[2] += 1;
            m68k_regs.d[0] = in ? 1 : 0;
            m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & ~SR_Z) | (in ? 0 : SR_Z));
        });
        b.stand_in(0x00A0EE, [] {});
        b.stand_in(0x009CC8, [] {});
        b.stand_in(0x01405A, [] {});
        b.stand_in(0x005B30, [&b] {
            for (uint32_t i = 0; i < 576; ++i)
                b.ram8((m68k_regs.a[4] & 0xFFFFFF) + i, static_cast<uint8_t>(3 * i));
        });
        b.ram16(0xFFD1D0, 100);
        b.ram16(0xFFD1D4, 60);
        b.ram8(0xFFCD20, 2);
        b.ram8(0xFFCD21, 3);
    });
    for (uint8_t flag : {uint8_t(0), uint8_t(1)}) {
        EXPECT_TRUE(h.agrees(0x00DA5C, [flag](GuestBench& b) {
            b.ram8(0xFFCDD2, flag);
            m68k_regs.d[1] = 7;
            m68k_regs.d[2] = 9;
        })) << int(flag);
    }
}

// $00E842: the cargo slot walk and its call of itself.
const char* const kRemoveWalk = R"(
 move.b #0xFF,(%a6)
 moveq #0,%d7
1: move.b 10(%a6,%d7.w),%d6
 andi.w #0xFF,%d6
 btst #7,%d6
 bne.s 2f
 moveq #0,%d5
 move.b 15(%a6),%d5
 mulu.w #32,%d5
 lea (0xFFC800).l,%a5
 movea.l 4(%a5,%d5.w),%a4
 mulu.w #24,%d6
 adda.w %d6,%a4
 move.b #0xFF,(%a4)
 movem.l %d7/%a6,-(%sp)
 movea.l %a4,%a6
 at 0xE87A
 jsr (__piece_start,%pc)
 movem.l (%sp)+,%d7/%a6
2: addq.w #1,%d7
 cmpi.b #4,%d7
 bne.s 1b
 rts
)";

TEST_F(Diff, RemoveWalk)
{
    DiffHarness h({{0x00E842, kRemoveWalk, 0x00E88C}}, {register_combat_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        b.ram_fill(0xFFB000, 0x400, 0xFF);
        b.ram32(0xFFC804, 0xFFB000);
        b.ram32(0xFFC824, 0xFFB180);
        // A tree: unit 0 carries 1 and 3; 1 carries 2; 3 (army 1) carries army 1's unit 5.
        const uint8_t cargo[8][4] = {{1, 0xFF, 3, 0xA0}, {0xFF, 2, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 5},
                                     {0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF}};
        for (uint32_t u = 0; u < 8; ++u) {
            for (uint32_t i = 0; i < 4; ++i)
                b.ram8(0xFFB000 + 24 * u + 10 + i, cargo[u][i]);
            b.ram8(0xFFB000 + 24 * u + 15, u == 3 ? 1 : 0);
        }
    });
    for (uint32_t u : {0u, 1u, 3u, 6u}) {
        EXPECT_TRUE(h.agrees(0x00E842, [u](GuestBench&) { m68k_regs.a[6] = 0xFFB000 + 24 * u; })) << u;
    }
}

// $00EE48-$00F092: the service's slot walk, the rearm test's table lookups and the payment.
const char* const kRearm = R"(
 movea.l (0xCC10).w,%a5
 movea.l 4(%a5),%a0
 moveq #0,%d7
 move.b 8(%a5),%d7
 subq.w #1,%d7
1: move.w %d7,-(%sp)
 move.l %a0,(0xCD0C).w
 cmpi.b #0xFE,(%a0)
 bcc.s 2f
 btst #7,4(%a0)
 bne.s 2f
 at 0xEE6C
 jsr (__piece_start+0xCA90-0xEE48,%pc)
 jsr (test,%pc)
 bne.s 2f
 jsr (pay,%pc)
 lea 0xFFD000,%a0
 jsr (__piece_start+0x9090-0xEE48,%pc)
 move.l (0xCD0C).w,-(%sp)
 move.l #0xFFD000,(0xCD0C).w
 jsr (__piece_start+0xC7B4-0xEE48,%pc)
 jsr (__piece_start+0x11644-0xEE48,%pc)
 move.l (%sp)+,(0xCD0C).w
 jsr (__piece_start+0xC7B4-0xEE48,%pc)
 jsr (__piece_start+0x11644-0xEE48,%pc)
 jsr (__piece_start+0xA0EE-0xEE48,%pc)
2: movea.l (0xCD0C).w,%a0
 lea 24(%a0),%a0
 move.w (%sp)+,%d7
 dbf %d7,1b
 rts
 at 0xEEB8
 .fill 0x72,1,0
 at 0xEF2A
 jsr (pay,%pc)
 rts
test:
 jsr (__piece_start+0xE686-0xEE48,%pc)
 cmpi.b #3,%d0
 beq.s 1f
 moveq #4,%d0
 rts
1: movea.l (0xCD0C).w,%a6
 moveq #0,%d6
 move.w 2(%a6),%d6
 mulu.w #12,%d6
 lea 0x0280EC,%a5
 adda.w %d6,%a5
 moveq #0,%d5
 move.b 1(%a5),%d5
 bpl.s 2f
 moveq #1,%d0
 rts
2: movea.l (0xCD10).w,%a4
 moveq #0,%d6
 move.b 22(%a4),%d6
 lsl.w #3,%d6
 lea (0x9E00).w,%a3
 adda.w %d6,%a3
 move.w (%a3),%d4
 bpl.s 3f
 moveq #2,%d0
 rts
3: mulu.w #12,%d4
 lea 0x0280EC,%a2
 adda.w %d4,%a2
 move.b %d5,%d6
 sub.b (%a2),%d6
 bpl.s 4f
 moveq #0,%d6
4: andi.l #0xFF,%d6
 cmpi.b #4,%d6
 bcs.s 5f
 moveq #2,%d0
 rts
5: cmpi.b #250,14(%a6)
 beq.s 6f
 moveq #3,%d0
 rts
6: btst #5,4(%a6)
 beq.s 7f
 moveq #5,%d0
 rts
7: add.w %d6,%d6
 move.w 0(%a3,%d6.w),%d2
 bpl.s 8f
 moveq #2,%d0
 rts
8: moveq #0,%d6
 move.w %d2,%d6
 mulu.w #34,%d6
 lea 0x02B1F2,%a2
 adda.w %d6,%a2
 move.w 14(%a2),%d1
 move.w 14(%a4),%d6
 lsr.w #1,%d6
 sub.w %d6,%d1
 moveq #0x0F,%d6
 and.b 4(%a6),%d6
 mulu.w %d6,%d1
 movea.l (0xCC10).w,%a5
 move.l (%a5),%d6
 cmp.l %d1,%d6
 bcs.s 9f
 moveq #0,%d0
 rts
9: moveq #6,%d0
 rts
 at 0xEFF8
pay:
 movea.l (0xFFCD0C).l,%a6
 move.w %d2,2(%a6)
 moveq #0,%d6
 move.w %d2,%d6
 mulu.w #34,%d6
 lea 0x02B1F2,%a5
 adda.w %d6,%a5
 movea.l (0xFFCC10).l,%a4
 sub.l %d1,(%a4)
 andi.b #0x9F,16(%a6)
 lea 0x030D96,%a2
 move.w 26(%a5),%d6
 mulu.w #14,%d6
 move.b 10(%a2,%d6.w),6(%a6)
 move.w 28(%a5),%d6
 mulu.w #14,%d6
 move.b 10(%a2,%d6.w),7(%a6)
 move.w 30(%a5),%d6
 mulu.w #14,%d6
 move.b 10(%a2,%d6.w),8(%a6)
 move.w 32(%a5),%d6
 mulu.w #14,%d6
 move.b 10(%a2,%d6.w),9(%a6)
 move.b 12(%a5),5(%a6)
 clr.b 14(%a6)
 move.b 5(%a6),-(%sp)
 moveq #0,%d6
 move.w 2(%a6),%d6
 mulu.w #34,%d6
 lea 0x02B1F2,%a5
 adda.w %d6,%a5
 move.l %a5,(0xCD10).w
 at 0xF082
 jsr (__piece_start+0xC6B0-0xEE48,%pc)
 movea.l (0xFFCD0C).l,%a6
 move.b (%sp)+,5(%a6)
 rts
)";

TEST_F(Diff, RearmAndService)
{
    DiffHarness h({{0x00EE48, kRearm, 0x00F092}}, {register_combat_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        for (unsigned t = 0; t < 6; ++t) {
            UnitType u;
            u.kind = static_cast<uint8_t>(t % 2);
            u.price = static_cast<uint16_t>(150 * t + 20);
            u.full_supply = static_cast<uint8_t>(30 + t);
            for (unsigned k = 0; k < 4; ++k)
                u.weapons[k] = static_cast<uint16_t>((t + k) % 8);
            EXPECT_TRUE(b.rom().unit_type(t, u));
        }
        for (unsigned w = 0; w < 8; ++w) {
            Weapon r;
            r.full_ammo = {static_cast<uint8_t>(3 * w + 1), 0, 0, 0};
            EXPECT_TRUE(b.rom().weapon(w, r));
        }
        EXPECT_TRUE(b.rom().pattern(0x0280EC, 12 * 6, [](uint32_t i) { return (i % 12) < 2 ? (i * 7) % 9 : 0; }));
        for (uint32_t i = 0; i < 8; ++i)
            b.ram16(0xFF9E00 + 2 * i, static_cast<uint16_t>(i < 3 ? 2 + i : 0xFFFF));
        b.ram_fill(0xFFC800, 0x20, 0);
        b.ram32(0xFFC800, 4000);
        b.ram32(0xFFC804, 0xFFB000);
        b.ram8(0xFFC808, 6);
        b.ram32(0xFFCC10, 0xFFC800);
        for (uint32_t u = 0; u < 6; ++u) {
            uint32_t a = 0xFFB000 + 24 * u;
            for (uint32_t i = 0; i < 24; ++i)
                b.ram8(a + i, 0);
            b.ram8(a, u == 4 ? 0xFF : 3);
            b.ram16(a + 2, static_cast<uint16_t>(u % 6));
            b.ram8(a + 4, static_cast<uint8_t>(u == 2 ? 0x85 : u == 5 ? 0x24 : 0x03 + u));
            b.ram8(a + 14, u == 3 ? 249 : 250);
        }
        b.stand_in(0x00E686, [] { m68k_regs.d[0] = 3; });
        b.stand_in(0x00CA90, [&b] {
            uint32_t u = b.peek32(0xFFCD0C);
            b.ram32(0xFFCD10, 0x02B1F2 + 34 * b.peek16(u + 2));
        });
        for (uint32_t a : {0x009090u, 0x00C7B4u, 0x011644u, 0x00A0EEu, 0x00C6B0u})
            b.stand_in(a, [] {});
    });
    EXPECT_TRUE(h.agrees(0x00EE48));
    for (uint32_t u : {0u, 1u, 3u, 5u}) {
        EXPECT_TRUE(h.agrees(0x00EF30, [u](GuestBench& b) {
            b.ram32(0xFFCD0C, 0xFFB000 + 24 * u);
            b.ram32(0xFFCD10, 0x02B1F2 + 34 * (u % 6));
        })) << u;
    }
}

TEST_F(Diff, CargoStrengthCut)
{
    DiffHarness h({{0x00E012, kCargoCut, 0x00E0B2}}, {register_combat_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        for (unsigned t = 0; t < 4; ++t) {
            UnitType u;
            u.full_strength = static_cast<uint8_t>(6 + 3 * t);
            u.flags25 = t == 3 ? 0x10 : 0;
            EXPECT_TRUE(b.rom().unit_type(t, u));
        }
        b.ram_fill(0xFFB000, 0x300, 0);
        b.ram32(0xFFC804, 0xFFB000);
        b.ram32(0xFFC824, 0xFFB0F0);
        // Units 0-11 of army 0 and 10-19 of army 1 with strengths and cargo from a pattern.
        for (uint32_t u = 0; u < 20; ++u) {
            uint32_t a = 0xFFB000 + 24 * u;
            b.ram8(a, 5);
            b.ram16(a + 2, static_cast<uint16_t>(u % 4));
            b.ram8(a + 4, static_cast<uint8_t>(0x40 | (u * 7 % 16) | (u % 3 == 0 ? 0x20 : 0)));
            for (uint32_t i = 0; i < 4; ++i)
                b.ram8(a + 10 + i, static_cast<uint8_t>((u + i) % 5 == 0 ? 0xFF : (u + 1 + 2 * i) % 12));
            b.ram8(a + 15, u >= 10 ? 1 : 0);
        }
    });
    for (uint32_t u : {0u, 3u, 6u, 9u, 12u, 1u})
        for (uint8_t d0 : {uint8_t(0), uint8_t(2), uint8_t(5)}) {
            EXPECT_TRUE(h.agrees(0x00E012, [u, d0](GuestBench&) {
                m68k_regs.a[0] = 0xFFB000 + 24 * u;
                m68k_regs.d[0] = d0;
            })) << u << " " << int(d0);
        }
}

} // namespace
