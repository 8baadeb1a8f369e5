// The combat entry and sequence against reference programs: the hit roll with its branches, the
// answer loop with its refusals and the stack it keeps, the walk of the unit table after a
// missed shot, the pair show and the pause's loop.
// Callees stand in on both sides alike where the comparison is of the routine's own accesses;
// the stand-ins steer it down each path and give the answers a case chooses.
#include <string>

#include "game/combat/sequence_test_support.h"
#include "game/testing/diff_harness.h"

namespace {

using namespace sequence_test;

// $00D688.
const char* const kFlowEntry = R"(
 movea.l (0xCD42).w,%a5
 move.w 2(%a5),%d0
 mulu.w #34,%d0
 lea 0x02B1F2,%a3
 adda.w %d0,%a3
 move.l %a3,(0xCD8A).w
 move.b 15(%a5),%d0
 movea.l (0xCC10).w,%a0
 btst %d0,11(%a0)
 beq.s 1f
 at 0xD6AE
 jsr (__piece_start+0xB540-0xD688,%pc)
1:
 at 0xD6B2
 movea.l (0xCD0C).w,%a0
 move.w (0xCD86).w,%d0
 subq.b #1,6(%a0,%d0.w)
 clr.b (0xFFCDC5).l
 movea.l (0xCD82).w,%a0
 moveq #0,%d0
 move.b 9(%a0),%d0
 lsr.b #4,%d0
 cmpi.b #2,%d0
 bcs.w 0xD73C
 move.b #1,(0xFFCDC5).l
 movea.l (0xCD0C).w,%a0
 movea.l (0xCD42).w,%a1
 at 0xD6E8
 jsr (__piece_start+0xF52A-0xD688,%pc)
 moveq #0,%d2
 move.b 14(%a0),%d2
 divu.w #10,%d2
 movea.l (0xCD82).w,%a0
 moveq #0,%d0
 move.b 9(%a0),%d0
 andi.b #0x0F,%d0
 mulu.w #10,%d0
 subq.b #2,%d1
 ext.w %d1
 mulu.w #5,%d1
 sub.b %d1,%d0
 add.b %d2,%d0
 cmpi.b #3,(0xCDAA).w
 beq.s 2f
 cmpi.b #5,(0xCDAA).w
 bne.s 3f
2: subi.b #20,%d0
3: moveq #0,%d2
 move.w (0xFF0022).l,%d2
 divu.w #100,%d2
 swap %d2
 cmp.b %d0,%d2
 bcc.w 0xDB0A
)";

// $00D770.
const char* const kTargetAnswer = R"(
 tst.b (0xCC1E).w
 beq.w 8f
 movea.l (0xCD42).w,%a0
 moveq #0,%d0
 move.b 15(%a0),%d0
 mulu.w #32,%d0
 lea (0xC800).w,%a0
 cmpi.b #1,9(%a0,%d0.w)
 bne.w 8f
 at 0xD794
1: movea.l (0xCD0C).w,%a0
 jsr (__piece_start+0x9090-0xD770,%pc)
 move.b (0xCDD2).w,-(%sp)
 move.b #2,(0xCDD2).w
 at 0xD7A6
 jsr (__piece_start+0xA0EE-0xD770,%pc)
 jsr (__piece_start+0x9A52-0xD770,%pc)
 move.b (%sp)+,(0xCDD2).w
 at 0xD7B2
 jsr (__piece_start+0x84B8-0xD770,%pc)
 move.l (0xCD0C).w,-(%sp)
 move.l (0xCD10).w,-(%sp)
 movea.l (0xCD42).w,%a0
 move.l %a0,(0xCD0C).w
 move.l (0xCD8A).w,(0xCD10).w
 move.b (0xD005).w,-(%sp)
 move.b 5(%a0),(0xD005).w
 at 0xD7D6
 jsr (0x7D5E).w
 move.w #0xE05D,(0xCD40).w
 at 0xD7E0
 jsr (__piece_start+0xD212-0xD770,%pc)
 move.b (%sp)+,(0xD005).w
 move.l (%sp)+,(0xCD10).w
 move.l (%sp)+,(0xCD0C).w
 tst.b %d0
 beq.w 0xD872
 movea.l (%a1),%a2
 move.l %a2,(0xCD8E).w
 move.b 9(%a2),%d0
 lsr.b #4,%d0
 cmpi.b #2,%d0
 bcc.w 1b
 move.w 4(%a1),-(%sp)
 movea.l (0xCD0C).w,%a6
 movea.l (0xCD42).w,%a5
 movea.l (0xCD10).w,%a4
 movea.l (0xCD8A).w,%a3
 movea.l (0xCD8E).w,%a2
 at 0xD822
 jsr (__piece_start+0xDEA0-0xD770,%pc)
 move.w (%sp)+,%d0
 rol.l #8,%d2
 tst.b %d2
 beq.w 1b
 ror.l #8,%d2
 bra.w 9f
 at 0xD836
8: movea.l (0xCD42).w,%a5
 movea.l (0xCD0C).w,%a6
 at 0xD83E
 jsr (__piece_start+0xDD7E-0xD770,%pc)
 move.l %a2,(0xCD8E).w
 tst.w %d1
 beq.w 0xD872
 at 0xD84C
9: movea.l (0xCD42).w,%a0
 subq.b #1,6(%a0,%d0.w)
 movea.l (0xCD0C).w,%a6
 movea.l %a0,%a5
 movea.l (0xCD10).w,%a4
 movea.l (0xCD8A).w,%a3
 movea.l (0xCD8E).w,%a2
 lea (0xD080).w,%a1
 at 0xD86A
 jsr (__piece_start+0xDBAE-0xD770,%pc)
 bra.w 0xD88A
)";

// $00DB0A.
const char* const kMissedShot = R"(
 moveq #0,%d1
 moveq #0,%d2
 movea.l (0xFFCD42).l,%a0
 move.b (%a0),%d2
 move.b 1(%a0),%d1
 at 0xDB1A
 jsr (__piece_start+0xDA5C-0xDB0A,%pc)
 lea (0xB000).w,%a5
 move.w #255,%d7
 at 0xDB26
1: cmp.b (%a5),%d2
 bne.w 2f
 cmp.b 1(%a5),%d1
 bne.w 2f
 btst #4,4(%a5)
 beq.w 3f
2: lea 24(%a5),%a5
 dbf %d7,1b
 at 0xDB46
4: jsr (__piece_start+0xC6B0-0xDB0A,%pc)
 rts
 at 0xDB4C
3: moveq #0,%d0
 move.w 2(%a5),%d0
 mulu.w #34,%d0
 lea 0x02B1F2,%a6
 adda.w %d0,%a6
 movea.l (0xCD82).w,%a0
 moveq #0,%d0
 move.b 23(%a6),%d0
 andi.b #0x0F,%d0
 tst.b 2(%a0,%d0.w)
 beq.s 4b
 move.l %a5,(0xCD42).w
 move.l %a6,(0xCD8A).w
 bra.w 0xD73C
)";

// $00DF4A and $00DF76.
const char* const kPairShow = R"(
 tst.b (0xCDD2).w
 bne.w 0xD688
 movea.l (0xCD0C).w,%a0
 at 0xDF56
 jsr (__piece_start+0x9090-0xDF4A,%pc)
 jsr (__piece_start+0x9A52-0xDF4A,%pc)
 jsr (__piece_start+0xDF76-0xDF4A,%pc)
 movea.l (0xCD42).w,%a0
 at 0xDF66
 jsr (__piece_start+0x9090-0xDF4A,%pc)
 jsr (__piece_start+0x9A52-0xDF4A,%pc)
 jsr (__piece_start+0xDF76-0xDF4A,%pc)
 bra.w 0xD688
)";
const char* const kPause = R"(
 moveq #20,%d7
 at 0xDF78
1: jsr (__piece_start+0x1405A-0xDF76,%pc)
 dbf %d7,1b
 rts
)";

constexpr uint32_t SCRIPT = 0xFFF800; // +0 the next pick, then the picks (255 a cancel)

// Both sides: the world and the callees of the pieces as stand-ins (the reference side has no
// translated routine): drawing, pad wait and frame steps do nothing; the distance is the column
// difference in a row; the weapon menu picks from the script; the hit chance refuses weapon 22;
// the automatic choice finds weapon 21 while slot 1 holds rounds; the shot lands one row up.
void common(GuestBench& b)
{
    EXPECT_TRUE(world(b, false));
    for (uint32_t a : {0x01405Au, 0x009090u, 0x00A0EEu, 0x009A52u, 0x0084B8u, 0x007D5Eu, 0x00DBAEu, 0x00DC22u,
                       0x00C6B0u})
        b.stand_in(a, nullptr);
    b.stand_in(0x00B540, [&b] { b.ram8(0xFFF7F1, static_cast<uint8_t>(m68k_regs.d[0])); });
    b.stand_in(0x00F52A, [&b] {
        int d = b.peek8(m68k_regs.a[1] + 1) - b.peek8(m68k_regs.a[0] + 1);
        m68k_regs.d[1] = static_cast<uint32_t>(d < 0 ? -d : d);
        m68k_regs.d[2] = m68k_regs.d[3] = m68k_regs.d[4] = 0x99;
    });
    for (uint32_t k = 0; k < 4; ++k) {
        b.ram32(LIST + 4 + 6 * k, weapon_address(20 + k));
        b.ram16(LIST + 8 + 6 * k, static_cast<uint16_t>(k));
    }
    b.stand_in(0x00D212, [&b] {
        uint8_t n = b.peek8(SCRIPT);
        uint8_t s = b.peek8(SCRIPT + 1 + n);
        b.ram8(SCRIPT, static_cast<uint8_t>(n + 1));
        m68k_regs.d[0] = s == 0xFF ? 0 : 1;
        m68k_regs.a[1] = LIST + 4 + 6u * (s & 3);
    });
    b.stand_in(0x00DEA0, [] { m68k_regs.d[2] = (m68k_regs.a[2] == weapon_address(22) ? 0 : 0x32000000u) | 0x1E0023; });
    b.stand_in(0x00DD7E, [&b] {
        m68k_regs.d[1] = b.peek8(m68k_regs.a[5] + 7);
        m68k_regs.d[0] = 1;
        m68k_regs.a[2] = m68k_regs.d[1] ? weapon_address(21) : 0x0002B250;
    });
    b.stand_in(0x00DA5C, [] { m68k_regs.d[2] = (m68k_regs.d[2] & ~0xFFu) | ((m68k_regs.d[2] - 1) & 0xFF); });
}

struct SequenceDiff : ::testing::Test {
    void SetUp() override
    {
        if (!DiffHarness::available())
            GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    }
    static std::vector<RegistrationFn> translated()
    {
        return {register_combat_routines};
    }
};

TEST_F(SequenceDiff, HitRollAndItsBranchesAgree)
{
    DiffHarness h({{0x00D688, kFlowEntry, 0x00D73C}}, translated());
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        common(b);
        b.continuation(0x00D73C);
        b.continuation(0x00DB0A);
    });
    struct Case {
        uint16_t weapon;
        uint8_t column, experience, weather, mask, army;
        uint16_t word;
    } cases[] = {
        {10, 5, 40, 0, 0x01, 1, 0},     {11, 6, 39, 0, 0x03, 1, 172},  {11, 6, 39, 0, 0x01, 1, 173},
        {11, 6, 39, 3, 0x01, 1, 152},   {11, 6, 39, 5, 0x01, 1, 153},  {11, 9, 250, 4, 0x01, 1, 9999},
        {11, 60, 0, 0, 0x02, 9, 65535}, {11, 4, 7, 0, 0x01, 1, 31},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(h.agrees(0x00D688, [c](GuestBench& b) {
            b.ram32(0xFFCD82, weapon_address(c.weapon));
            b.ram16(0xFFCD86, 1);
            b.ram8(unit_address(TARGET) + 1, c.column);
            b.ram8(unit_address(TARGET) + 15, c.army);
            b.ram8(unit_address(ATTACKER) + 14, c.experience);
            b.ram8(0xFFCDAA, c.weather);
            b.ram8(ARMY0 + 11, c.mask);
            b.ram8(ARMY1 + 11, 0x03);
            b.ram16(0xFF0022, c.word);
        })) << c.weapon << " column " << int(c.column) << " word " << c.word;
    }
}

TEST_F(SequenceDiff, AnswerLoopAgrees)
{
    DiffHarness h({{0x00D770, kTargetAnswer, 0x00D872}}, translated());
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        common(b);
        b.continuation(0x00D872);
        b.continuation(0x00D88A);
    });
    struct Case {
        uint8_t setting, control, flag;
        std::vector<uint8_t> picks;
        uint8_t ammo1;
    } cases[] = {
        {0, 1, 0, {}, 3},          {1, 2, 0, {}, 3},    {1, 2, 0, {}, 0},          {1, 1, 0, {0, 2, 1}, 3},
        {1, 1, 1, {2, 0xFF}, 3},   {1, 1, 0, {0xFF}, 3}, {0x80, 1, 2, {1}, 1},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(h.agrees(0x00D770, [&c](GuestBench& b) {
            b.ram8(0xFFCC1E, c.setting);
            b.ram8(ARMY1 + 9, c.control);
            b.ram8(0xFFCDD2, c.flag);
            b.ram8(unit_address(TARGET) + 7, c.ammo1);
            b.ram8(SCRIPT, 0);
            for (size_t i = 0; i < c.picks.size(); ++i)
                b.ram8(SCRIPT + 1 + static_cast<uint32_t>(i), c.picks[i]);
        })) << int(c.setting) << "/" << int(c.control) << " picks " << c.picks.size();
    }
}

TEST_F(SequenceDiff, UnitWalkAfterAMissAgrees)
{
    DiffHarness h({{0x00DB0A, kMissedShot, 0x00DB7E}}, translated());
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        common(b);
        b.continuation(0x00D73C);
        b.ram32(0xFFCD82, weapon_address(11));
        // The shot lands on (3, 5): a carried unit, a neighbour in the row and one in the column.
        put_unit(b, 20, 2, 3, 5, 0x14, {1, 1, 1, 1}, 0, 1, 0);
        put_unit(b, 21, 2, 3, 6, 0x03, {1, 1, 1, 1}, 0, 1, 0);
        put_unit(b, 22, 2, 2, 5, 0x03, {1, 1, 1, 1}, 0, 1, 0);
    });
    struct Case {
        int unit;
        uint16_t type;
        uint8_t flag;
    } cases[] = {{200, 2, 1}, {255, 2, 0}, {-1, 2, 1}, {40, 3, 1}, {0, 2, 1}};
    for (const Case& c : cases) {
        EXPECT_TRUE(h.agrees(0x00DB0A, [c](GuestBench& b) {
            b.ram8(0xFFCDD2, c.flag);
            if (c.unit == 0) {
                b.ram8(unit_address(ATTACKER), 3); // the attacker itself sits where the shot lands
                b.ram8(unit_address(ATTACKER) + 1, 5);
            } else if (c.unit > 0) {
                put_unit(b, c.unit, c.type, 3, 5, 0x02, {1, 1, 1, 1}, 0, 0, 0);
            }
        })) << c.unit;
    }
}

TEST_F(SequenceDiff, PairShowAndPauseAgree)
{
    DiffHarness h({{0x00DF4A, kPairShow, 0x00DF76}, {0x00DF76, kPause, 0x00DF82}}, translated());
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        common(b);
        b.continuation(0x00D688);
    });
    for (uint8_t flag : {0, 1, 2})
        EXPECT_TRUE(h.agrees(0x00DF4A, [flag](GuestBench& b) { b.ram8(0xFFCDD2, flag); })) << int(flag);
    EXPECT_TRUE(h.agrees(0x00DF76));
}

} // namespace
