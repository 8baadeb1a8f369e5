// The unit-action routines against reference 68000 programs written from their descriptions,
// assembled at their addresses: agreement access by access on their loops, table walks and
// computed jumps.
#include "game/testing/diff_harness.h"
#include "game/unit_actions/unit_actions_test_support.h"

namespace {

using namespace ua_test;

struct Diff : ::testing::Test {
    void SetUp() override
    {
        if (!DiffHarness::available())
            GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    }
};

void plain(GuestBench& b, std::initializer_list<uint32_t> addresses)
{
    for (uint32_t x : addresses)
        b.stand_in(x, nullptr);
}

void put_unit(GuestBench& b, unsigned slot, uint8_t row, uint8_t column, uint16_t type, uint8_t status)
{
    b.ram8(unit_record(slot), row);
    b.ram8(unit_record(slot) + 1, column);
    b.ram16(unit_record(slot) + 2, type);
    b.ram8(unit_record(slot) + 4, status);
    b.ram8(unit_record(slot) + 5, static_cast<uint8_t>(10 + slot));
    for (unsigned i = 0; i < 4; ++i)
        b.ram8(unit_record(slot) + 10 + i, 0xFF);
}

// $00C9B0-$00CAD2: type look-up, minimum charge, the site scan, the weapon name and ammunition,
// and the unit-in-hand copies.
const char* const kLookups = R"(
 move.w 2(%a1),%d6
 mulu #34,%d6
 lea (0x2B1F2).l,%a0
 adda.w %d6,%a0
 rts
 at 0xC9C2
 movea.l (0xFFCD0C).l,%a6
 movea.l (0xFFCD10).l,%a5
 lea (0xFFD000).l,%a4
 btst #1,25(%a5)
 beq.s 9f
 move.b 8(%a5),%d5
 addq.b #1,%d5
 lsr.b #1,%d5
 move.b 5(%a4),%d6
 sub.b 5(%a6),%d6
 cmp.b %d5,%d6
 bcc.s 9f
 move.b 5(%a4),%d6
 sub.b %d5,%d6
 bcc.s 1f
 moveq #0,%d6
1: move.b %d6,5(%a6)
9: rts
 at 0xCA00
 lea (0xA000).w,%a6
 lea (0xC900).w,%a1
 lea (0x19B7C).l,%a4
 move.w #0xFFF,%d7
1: cmpa.l %a0,%a6
 beq.s 3f
 move.b (%a6),%d6
 cmpi.b #0x7F,%d6
 bcc.s 2f
 andi.w #0x7F,%d6
 move.b 0(%a4,%d6.w),%d0
 beq.s 2f
 moveq #0,%d1
 move.b (%a1)+,%d1
2: addq.l #1,%a6
 dbf %d7,1b
3: clr.w %d6
 move.b (%a6),%d6
 move.b 0(%a4,%d6.w),%d0
 tst.b %d0
 beq.s 4f
 moveq #0,%d1
 move.b (%a1),%d1
 rts
4: lea (0xCDB1).w,%a1
 move.w #8,%d0
 moveq #50,%d1
 rts
 at 0xCA50
 bsr.w 0xCA58
 bra.w 0x8124
 at 0xCA58
 movea.l (0xFFCD10).l,%a0
 add.w %d0,%d0
 move.w 26(%a0,%d0.w),%d6
 mulu #14,%d6
 lea (0x30D96).l,%a2
 adda.w %d6,%a2
 moveq #0,%d6
 move.b (%a2),%d6
 lsl.w #3,%d6
 lea (0x33DB6).l,%a0
 adda.w %d6,%a0
 rts
 at 0xCA80
 movea.l (0xCD0C).w,%a0
 moveq #0,%d1
 move.b 6(%a0,%d0.w),%d1
 moveq #2,%d3
 bra.w 0x82C0
 at 0xCA90
 movea.l (0xCD0C).w,%a1
 bsr.w 0xC9B0
 at 0xCA98
 move.l %a0,(0xCD10).w
 movea.l (0xFFCD0C).l,%a6
 lea (0xFFD000).l,%a5
 cmpi.b #0xFE,(%a6)
 bcc.s 1f
 bclr #7,(%a6)
1: moveq #11,%d6
2: move.w (%a6)+,(%a5)+
 dbf %d6,2b
 lea (0xFF4000).l,%a5
 lea (0xFF4200).l,%a6
 move.w #127,%d7
3: move.l (%a5)+,(%a6)+
 dbf %d7,3b
 rts
)";

// $00D060: the weapon-slot walk.
const char* const kWeaponPick = R"(
 movem.l %d5-%d7/%a5-%a6,-(%a7)
 move.w %d0,%d5
 move.w 2(%a0),%d6
 mulu #34,%d6
 lea (0x2B1F2).l,%a5
 adda.w %d6,%a5
 lea (0x30D96).l,%a6
 moveq #0,%d0
 moveq #3,%d7
1: move.w 26(%a5),%d6
 mulu #14,%d6
 cmp.b 1(%a6,%d6.w),%d5
 beq.s 2f
 addq.w #1,%d0
 addq.l #2,%a5
 dbf %d7,1b
 moveq #-1,%d0
 bra.s 3f
2: tst.b 6(%a0,%d0.w)
 bne.s 3f
 ori.w #0xFF8,%d0
3: movem.l (%a7)+,%d5-%d7/%a5-%a6
 tst.b %d0
 rts
)";

// $00D1BC-$00D20E: the message, its hold and the print alone.
const char* const kMessages = R"(
 tst.b (0xCDD2).w
 bne.s __piece_start+0xD20E-0xD1BC
 at 0xD1C2
 move.b #0xAE,%d0
 jsr (0x8564).l
 lea (0xFF8D84).l,%a1
 clr.l (0xFFCD34).l
 move.w #0xE021,(0xCD04).w
 jsr (0x8166).l
 at 0xD1E4
 move.w #89,%d7
1: jsr (0x1405A).l
 dbf %d7,1b
 rts
 at 0xD1F4
 lea (0xFF8D84).l,%a1
 clr.l (0xFFCD34).l
 move.w #0xE021,(0xCD04).w
 jsr (0x8166).l
 rts
)";

TEST_F(Diff, LookupsScansAndCopies)
{
    DiffHarness h({{0x00C9B0, kLookups, 0x00CAD2}}, {register_unit_actions_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        plain(b, {0x008124, 0x0082C0});
        b.rom().terrain_site(3, 0x81);
        b.rom().terrain_site(0x90, 0x22);
        for (uint32_t i = 0; i < 300; ++i)
            b.ram8(MAP_CELLS + i, static_cast<uint8_t>((i % 7 == 0) ? 3 : (i % 11 == 0) ? 0x83 : (i % 13 == 0) ? 0x90 : 1));
        for (uint32_t i = 0; i < 256; ++i)
            b.ram8(SITE_CONDITIONS + i, static_cast<uint8_t>(i * 3));
        b.rom().be8(unit_type_record(1) + 8, 7);
        b.rom().be8(unit_type_record(1) + 25, 2);
        b.rom().be16(unit_type_record(1) + 28, 5);
        b.rom().be8(WEAPON_TABLE + 14 * 5, 9);
        put_unit(b, 3, 0x85, 4, 1, 0x03);
        b.ram32(CURRENT_UNIT, unit_record(3));
        b.ram32(CURRENT_UNIT_TYPE, unit_type_record(1));
        for (uint32_t i = 0; i < 512; ++i)
            b.ram8(VISIBILITY_BITMAP + i, static_cast<uint8_t>(i));
    });
    for (uint32_t index : {0u, 13u, 14u, 77u, 143u, 299u, 0x1000u})
        EXPECT_TRUE(h.agrees(0x00CA00, [index](GuestBench&) { m68k_regs.a[0] = 0xFFFFA000 + index; })) << index;
    EXPECT_TRUE(h.agrees(0x00CA90));
    EXPECT_TRUE(h.agrees(0x00CA50, [](GuestBench&) { m68k_regs.d[0] = 1; }));
    EXPECT_TRUE(h.agrees(0x00CA80, [](GuestBench&) { m68k_regs.d[0] = 2; }));
    for (uint8_t copy : {uint8_t(12), uint8_t(2), uint8_t(30)})
        EXPECT_TRUE(h.agrees(0x00C9C2, [copy](GuestBench& b) { b.ram8(UNIT_COPY + 5, copy); })) << int(copy);
}

TEST_F(Diff, WeaponSlotWalk)
{
    DiffHarness h({{0x00D060, kWeaponPick}}, {register_unit_actions_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        b.rom().words(unit_type_record(2) + 26, {1, 2, 3, 2});
        for (unsigned w = 1; w < 4; ++w)
            b.rom().be8(WEAPON_TABLE + 14 * w + 1, static_cast<uint8_t>(0x80 + w));
        put_unit(b, 0, 1, 1, 2, 0);
        b.ram8(unit_record(0) + 6, 4);
        b.ram8(unit_record(0) + 8, 0);
    });
    for (uint32_t kind : {0x81u, 0x82u, 0x83u, 0x84u})
        EXPECT_TRUE(h.agrees(0x00D060, [kind](GuestBench&) {
            m68k_regs.a[0] = unit_record(0);
            m68k_regs.d[0] = kind;
        })) << kind;
}

TEST_F(Diff, MessageHoldAndPrint)
{
    DiffHarness h({{0x00D1BC, kMessages, 0x00D20E}}, {register_unit_actions_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) { plain(b, {0x008564, 0x008166, 0x01405A, 0x00D20E}); });
    for (uint8_t flag : {uint8_t(0), uint8_t(1)})
        EXPECT_TRUE(h.agrees(0x00D1BC, [flag](GuestBench& b) { b.ram8(CPU_TURN_DISPLAY, flag); }));
    EXPECT_TRUE(h.agrees(0x00D1F4));
}

} // namespace
