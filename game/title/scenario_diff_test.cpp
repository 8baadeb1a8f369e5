// Scenario initialisation and unit placement against reference 68000 programs written from
// their descriptions, assembled at their addresses: agreement access by access over armies of
// every kind, placement streams and map bounds.
// Callees stand in on both sides alike where the comparison is of the routine's own accesses;
// the stand-ins steer it down each path and give the answers a case chooses.
#include "game/testing/diff_harness.h"
#include "game/testing/image_records.h"
#include "game/title/scenario_test_support.h"
#include "game/title/title_test_support.h"

namespace {

using namespace title_test;

// scenario_init: the campaign block, the army loop with its list calls, the marks outside the
// bounds.
const char* const kInit = R"(
 clr.b (0xCC1F).w
 clr.b (0xCC2C).w
 clr.b (0xCDAA).w
 clr.b (0xCDAB).w
 move.b 8(%a0),%d0
 ext.w %d0
 asl.w #2,%d0
 lea 0x08026C,%a3
 movea.l (0,%a3,%d0.w),%a3
 move.l (%a0),(0xCC00).w
 move.l 4(%a0),(0xCC04).w
 move.b 25(%a0),(0xCC08).w
 move.b 26(%a0),(0xCC09).w
 move.b 27(%a0),(0xCC0A).w
 move.b 28(%a0),(0xCC0B).w
 move.b 29(%a0),(0xCC0C).w
 move.b 30(%a0),(0xCC0D).w
 move.b 31(%a0),(0xCC0E).w
 move.b 32(%a0),(0xCC0F).w
 move.b 12(%a0),(0xCC18).w
 move.b 14(%a0),(0xCC2E).w
 move.b 15(%a0),(0xCC20).w
 move.b 16(%a0),(0xCC22).w
 move.b 17(%a0),(0xCC21).w
 move.b 18(%a0),(0xCC23).w
 move.b 13(%a0),(0xCC2F).w
 move.b 19(%a0),(0xCC30).w
 move.b 20(%a0),(0xCC31).w
 move.b 21(%a0),(0xCC32).w
 move.b 22(%a0),(0xCC33).w
 move.b 23(%a0),(0xCC34).w
 move.b 24(%a0),(0xCC35).w
 lea 32(%a0),%a2
 moveq #0,%d0
 moveq #0,%d7
 lea (0xC800).w,%a1
1: moveq #0,%d5
 move.b (%a2),%d5
 mulu #9,%d5
 lea 0x0233F1,%a5
 adda.l %d5,%a5
 lea 16(%a1),%a6
 moveq #7,%d5
2: move.b (%a5)+,(%a6)+
 dbf %d5,2b
 move.b 1(%a2),15(%a1)
 move.b 8(%a2),11(%a1)
 move.b 4(%a2),13(%a1)
 move.b 5(%a2),12(%a1)
 move.b 1(%a2),%d5
 bmi.s 3f
 cmpi.b #6,%d5
 bcs.s 4f
 moveq #6,%d5
 bra.s 4f
3: moveq #7,%d5
4: move.b %d5,10(%a1)
 move.w %d0,%d5
 mulu #24,%d5
 addi.l #0xFFFFB000,%d5
 move.l %d5,4(%a1)
 move.b 2(%a2),8(%a1)
 add.b 2(%a2),%d0
 move.b 3(%a2),9(%a1)
 tst.b 3(%a2)
 beq.s 6f
 cmpi.b #1,3(%a2)
 bne.s 5f
 tst.b (0xCDC3).w
 bne.s 5f
 jsr (0x006820).l
 moveq #0,%d5
 move.w 6(%a2),%d5
 add.l %d5,(%a1)
 bra.s 7f
5: jsr (0x006758).l
6: moveq #0,%d5
 move.w 6(%a2),%d5
 move.l %d5,(%a1)
7: lea 10(%a2),%a2
 lea 32(%a1),%a1
 addq.b #1,%d7
 cmpi.b #8,%d7
 bne.w 1b
 lea 0xFFA000,%a6
 moveq #0,%d7
 move.b (0xCC20).w,%d7
10: subq.w #1,%d7
 bmi.s 12f
 moveq #63,%d6
 movea.l %a6,%a5
 adda.w %d7,%a5
11: bset #7,(%a5)
 lea 64(%a5),%a5
 dbf %d6,11b
 bra.s 10b
12: moveq #0,%d7
 move.b (0xCC22).w,%d7
13: cmpi.w #64,%d7
 bcc.s 15f
 moveq #63,%d6
 movea.l %a6,%a5
 adda.w %d7,%a5
14: bset #7,(%a5)
 lea 64(%a5),%a5
 dbf %d6,14b
 addq.w #1,%d7
 bra.s 13b
15: moveq #0,%d7
 move.b (0xCC21).w,%d7
 lsl.w #6,%d7
 movea.l %a6,%a5
16: subq.w #1,%d7
 bmi.s 17f
 move.b #0xA2,(%a5)+
 bra.s 16b
17: moveq #0,%d7
 move.b (0xCC23).w,%d7
 lsl.w #6,%d7
 movea.l %a6,%a5
 adda.w %d7,%a5
18: cmpi.w #0x1000,%d7
 bcc.s 19f
 move.b #0xA2,(%a5)+
 addq.w #1,%d7
 bra.s 18b
19: move.b #1,0xFFCDB9
 rts
)";

// army_units_place: one UnitRecord per three-byte entry until the end byte.
const char* const kPlace = R"(
 movem.l %d6/%a4-%a6,-(%a7)
 movea.l 4(%a1),%a6
1: move.b (%a3)+,%d6
 bmi.w 2f
 .short 0x1D46,0x0000 | move.b %d6,0(%a6), the displacement kept
 move.b (%a3),%d6
 lsr.b #2,%d6
 move.b %d6,1(%a6)
 moveq #0,%d6
 move.b (%a3)+,%d6
 andi.w #3,%d6
 lsl.w #8,%d6
 move.b (%a3)+,%d6
 move.w %d6,2(%a6)
 mulu #34,%d6
 lea 0x02B1F2,%a5
 adda.l %d6,%a5
 move.b 18(%a5),%d6
 andi.b #0x0F,%d6
 move.b %d6,4(%a6)
 move.b 12(%a5),5(%a6)
 clr.b 14(%a6)
 move.b #0xFF,10(%a6)
 move.b #0xFF,11(%a6)
 move.b #0xFF,12(%a6)
 move.b #0xFF,13(%a6)
 lea 0x030D96,%a4
 move.w 26(%a5),%d6
 mulu #14,%d6
 move.b (10,%a4,%d6.w),6(%a6)
 move.w 28(%a5),%d6
 mulu #14,%d6
 move.b (10,%a4,%d6.w),7(%a6)
 move.w 30(%a5),%d6
 mulu #14,%d6
 move.b (10,%a4,%d6.w),8(%a6)
 move.w 32(%a5),%d6
 mulu #14,%d6
 move.b (10,%a4,%d6.w),9(%a6)
 move.b %d7,15(%a6)
 bclr #5,16(%a6)
 bclr #6,16(%a6)
 bclr #4,16(%a6)
 adda.l #24,%a6
 bra.w 1b
2: movem.l (%a7)+,%d6/%a4-%a6
 rts
)";

constexpr uint32_t STREAMS = 0x0A8000;

struct ScenarioDiff : ::testing::Test {
    void SetUp() override
    {
        if (!DiffHarness::available())
            GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    }
};

TEST_F(ScenarioDiff, InitialisationAndPlacement)
{
    DiffHarness h({{0x00650E, kInit, 0x0066F0}, {0x006758, kPlace, 0x006820}}, {register_system_routines, register_title_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    // Two maps: one inside the map's edges with armies of every kind, one with bounds inside the
    // map; their placement streams (index 0: two units and the end, index 1: an end alone).
    Scenario a, b;
    a.name = b.name = "DIFFMAP ";
    a.map_data = 0, b.map_data = 1;
    a.days = 30, a.countdown = 4, a.briefing = 2;
    a.first_column = 0, a.end_column = 64, a.first_row = 0, a.end_row = 64;
    b.first_column = 3, b.end_column = 61, b.first_row = 2, b.end_row = 60;
    a.outcome = {1, 2, 3, 4, 5, 6};
    const uint8_t countries[8] = {0x00, 0x05, 0x06, 0x7F, 0x80, 0xFF, 0x02, 0x03};
    const uint8_t controllers[8] = {1, 2, 0, 0x80, 1, 2, 0, 1};
    for (Scenario* s : {&a, &b})
        for (int i = 0; i < 8; ++i) {
            ArmyEntry& e = s->armies[static_cast<size_t>(i)];
            e.name_index = static_cast<uint8_t>(i);
            e.country = countries[i];
            e.unit_slots = static_cast<uint8_t>(4 + i * 30);
            e.controller = controllers[i];
            e.byte4 = static_cast<uint8_t>(10 + i), e.byte5 = static_cast<uint8_t>(20 + i);
            e.funds = static_cast<uint16_t>(1000 * i + 7);
            e.alliance = static_cast<uint8_t>(1 << i);
        }
    a.production[7] = b.production[7] = 0;
    std::vector<uint8_t> stream = {0x04, 0x09, 0x01, 0x3F, 0xFE, 0x02, 0x80, 0xFF, 0x05, 0x04, 0x01, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
    stream.resize(0x20, 0);
    stream.insert(stream.end(), 8, 0x80);
    h.common([&](GuestBench& g) {
        ASSERT_TRUE(g.rom().scenario(0, a));
        ASSERT_TRUE(g.rom().scenario(1, b));
        // Each army that takes units reads its own list from the map's stream, in army order.
        ASSERT_TRUE(g.rom().longs(0x08026C, {STREAMS, STREAMS + 0x20}));
        ASSERT_TRUE(g.rom().bytes(STREAMS, stream));
        // The list skip: past the entries to the byte after the end byte.
        g.stand_in(0x006820, [&stream] {
            while ((stream[(m68k_regs.a[3]++ - STREAMS) & 0x3F] & 0x80) == 0)
                m68k_regs.a[3] += 2;
        });
        for (uint32_t i = 0; i < 8 * 9; ++i)
            ASSERT_TRUE(g.rom().bytes(0x0233F1 + i, {static_cast<uint8_t>('A' + i % 26)}));
        UnitType t;
        t.full_strength = 9, t.full_supply = 40, t.weapons = {1, 2, 0, 3};
        ASSERT_TRUE(g.rom().unit_type(1, t));
        ASSERT_TRUE(g.rom().unit_type(0x202, t));
        for (uint32_t w = 0; w < 4; ++w)
            ASSERT_TRUE(g.rom().bytes(0x030D96 + 14 * w + 10, {static_cast<uint8_t>(50 + w)}));
        g.ram_fill(0xFFA000, 4096, 0x11);
        g.ram_fill(0xFFB000, 256 * 24, 0x5A);
        g.ram_fill(0xFFC800, 8 * 32, 0x33);
    });
    for (uint32_t map : {0u, 1u})
        for (uint8_t fresh : {uint8_t{0}, uint8_t{1}})
            EXPECT_TRUE(h.agrees(0x00650E, [=](GuestBench& g) {
                g.ram8(0xFFCDC3, fresh);
                m68k_regs.a[0] = 0x07EF28 + 112 * map;
            })) << "map " << map << " fresh " << int(fresh);
    for (uint32_t list : {STREAMS, STREAMS + 6, STREAMS + 7})
        EXPECT_TRUE(h.agrees(0x006758, [=](GuestBench& g) {
            g.ram32(0xFFC804, 0xFFFFB030);
            m68k_regs.a[1] = 0xFFFFC800;
            m68k_regs.a[3] = list;
            m68k_regs.d[7] = 5;
        }));
}

// scenario_load: the record of the map number, the date or the carry-over, the map unpacked
// and copied into MapCells, on into the initialisation.
const char* const kLoad = R"(
 move.b (0xCC37).w,%d0
 ext.w %d0
 mulu #112,%d0
 lea 0x07EF28,%a0
 adda.w %d0,%a0
 tst.b (0xCDC3).w
 bne.s 1f
 .short 0x6100,0x0390 | bsr.w 0x6832
 bra.s 2f
1: move.b 9(%a0),(0xCC14).w
 move.b 10(%a0),(0xCC15).w
 move.b 11(%a0),(0xCC16).w
2: move.l %a0,-(%a7)
 move.b 8(%a0),%d6
 ext.w %d6
 asl.w #2,%d6
 lea 0x06F9D0,%a0
 movea.l (0,%a0,%d6.w),%a0
 lea 0xFF5000,%a4
 .short 0x6100,0x16C4 | bsr.w 0x7B98
 lea 0xFF5000,%a5
 lea (0xA000).w,%a6
 move.w #0x3FF,%d7
3: move.l (%a5)+,(%a6)+
 dbf %d7,3b
 movea.l (%a7)+,%a0
 .short 0x6000,0x0020 | bra.w 0x650E
)";

TEST_F(ScenarioDiff, Loading)
{
    DiffHarness h({{0x006488, kLoad, 0x0064F0}}, {register_system_routines, register_title_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& g) {
        Scenario s;
        s.name = "LOADING ";
        s.year = 40, s.month = 3, s.day = 21;
        for (unsigned map : {0u, 1u}) {
            s.map_data = static_cast<int8_t>(map);
            ASSERT_TRUE(g.rom().scenario(map, s)) << map;
        }
        s.map_data = -2;
        ASSERT_TRUE(g.rom().bytes(0x07EF28 - 112, scenario_bytes(s)));
        ASSERT_TRUE(g.rom().longs(0x06F9C8, {0x0B0000, 0x0B1000, 0x0B2000, 0x0B3000}));
        for (uint32_t i = 0; i < 4096; ++i)
            g.ram8(0xFF5000 + i, static_cast<uint8_t>(i * 7 + 3));
        g.stand_in(0x006832, [] {});
        g.stand_in(0x007B98, [] {});
        g.stand_in(0x00650E, [] {});
    });
    // Maps 0, 1 and -1 (the record before the table, as the signed number gives it), each fresh
    // and carried over.
    for (uint8_t map : {uint8_t{0}, uint8_t{1}, uint8_t{0xFF}})
        for (uint8_t fresh : {uint8_t{0}, uint8_t{1}})
            EXPECT_TRUE(h.agrees(0x006488, [=](GuestBench& g) {
                g.ram8(0xFFCC37, map);
                g.ram8(0xFFCDC3, fresh);
            })) << int(map) << " " << int(fresh);
}

// campaign_carry_over with a player army: the day-by-day earnings and refits up to the new
// start date, the funds from the sites, the other armies' units freed.
const char* const kCarry = R"(
 lea (0xC800).w,%a6
 moveq #0,%d7
1: cmpi.b #1,9(%a6)
 beq.s 2f
 lea 32(%a6),%a6
 addq.b #1,%d7
 cmpi.b #8,%d7
 bne.s 1b
 movea.l (0xCDA6).w,%a7
 jmp (0x5EAA).l
2: move.l %a6,(0xCC10).w
 move.b %d7,(0xCC17).w
 move.l %a0,-(%a7)
 jsr (0x00F6BC).l
 movea.l (%a7)+,%a0
3: movea.l 0xFFCC10,%a1
 add.l %d0,(%a1)
 move.l %d0,-(%a7)
 .short 0x6100,0x0098 | bsr.w 0x690C
 jsr (0x008CDC).l
 move.l (%a7)+,%d0
 move.b (0xCC14).w,%d6
 cmp.b 9(%a0),%d6
 bhi.s 4f
 bcs.s 3b
 move.b (0xCC15).w,%d6
 cmp.b 10(%a0),%d6
 bhi.s 4f
 bcs.s 3b
 move.b (0xCC16).w,%d6
 cmp.b 11(%a0),%d6
 bcs.s 3b
4: move.l %a0,-(%a7)
 jsr (0x00F6BC).l
 movea.l (%a7)+,%a0
 movea.l (0xCC10).w,%a1
 move.l %d0,(%a1)
 lea (0xC800).w,%a1
 moveq #7,%d6
5: cmpi.b #1,9(%a1)
 beq.w 6f
 moveq #0,%d7
 move.b 8(%a1),%d7
 beq.s 6f
 movea.l 4(%a1),%a6
 subq.w #1,%d7
 .short 0x6100,0x0010 | bsr.w 0x68E0
6: lea 32(%a1),%a1
 dbf %d6,5b
 .short 0x6100,0x2F8C | bsr.w 0x9868
 rts
)";

TEST_F(ScenarioDiff, CarryOver)
{
    DiffHarness h({{0x006832, kCarry, 0x0068E0}}, {register_system_routines, register_title_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& g) {
        Scenario s;
        s.name = "CARRYING";
        s.year = 42, s.month = 5, s.day = 10;
        ASSERT_TRUE(g.rom().scenario(0, s));
        int day = 0;
        g.stand_in(0x00F6BC, [day]() mutable { m68k_regs.d[0] = static_cast<uint32_t>(40 + day++); });
        g.stand_in(0x008CDC, [&g] { next_day_thirty(g); });
        for (uint32_t a : {0x00690Cu, 0x0068E0u, 0x009868u})
            g.stand_in(a, [] {});
        g.ram_fill(0xFFC800, 8 * 32, 0);
        for (uint32_t a = 0; a < 8; ++a) {
            g.ram8(0xFFC800 + 32 * a + 8, static_cast<uint8_t>(a == 5 ? 0 : 3 + a));
            g.ram8(0xFFC800 + 32 * a + 9, 2);
            g.ram32(0xFFC800 + 32 * a + 4, 0xFFFFB000 + 72 * a);
        }
        m68k_regs.a[0] = 0x07EF28;
    });
    struct Case { uint8_t player, year, month, day; };
    const Case cases[] = {{0, 42, 5, 10}, {3, 42, 5, 7}, {7, 42, 4, 25}, {2, 41, 5, 12}, {1, 42, 6, 1}, {4, 43, 1, 1}};
    for (const Case& c : cases)
        EXPECT_TRUE(h.agrees(0x006832, [c](GuestBench& g) {
            g.ram8(0xFFC800 + 32 * c.player + 9, 1);
            g.ram8(0xFFCC14, c.year), g.ram8(0xFFCC15, c.month), g.ram8(0xFFCC16, c.day);
            m68k_regs.a[0] = 0x07EF28;
        })) << int(c.player) << " " << int(c.year) << "/" << int(c.month) << "/" << int(c.day);
}

// title_screen up to the menu loop: the colours cleared, the layout read from save RAM, the
// item table of the port's device copied.
const char* const kTitle = R"(
 move.l %a7,(0xCDA6).w
 move.b #0xE1,%d0
 .short 0x6100,0x26B0 | bsr.w 0x8564
 lea 0xFF0300,%a6
 moveq #0,%d7
 move.w #0x1F,%d6
1: move.l %d7,(%a6)+
 dbf %d6,1b
 move.b #1,(0xCDA0).w
 .short 0x6100,0x4268 | bsr.w 0xA138
 move.w #0x8607,(0xCD3E).w
 move.w #0x0C0D,(0xCD06).w
 .short 0x6100,0x231E | bsr.w 0x81FE
 move.w #0x0EEE,0xFF0318
 move.w #0x02C2,0xFF0338
 move.w #1,(0xCD32).w
 move.w #3,(0xCD30).w
 move.l #0x100A1F18,(0xCD34).w
 clr.b (0xCDE7).w
 cmpi.b #0x41,0x20FFF9
 bne.s 2f
 cmpi.b #0x43,0x20FFFB
 bne.s 2f
 move.b #1,(0xCDE7).w
2: movea.l #0xA10007,%a6
 jsr (0x0FA018).l
 tst.b %d7
 bne.s 3f
 lea (0x5F92).w,%a5
 bra.s 4f
3: lea (0x5F58).w,%a5
4: lea (0xE420).w,%a6
 move.w #0x11,%d7
5: move.l (%a5)+,(%a6)+
 dbf %d7,5b
 .short 0x6100,0x1E10 | bsr.w 0x7D5E
)";

TEST_F(ScenarioDiff, TitleScreen)
{
    DiffHarness h({{0x005EAA, kTitle, 0x005F50}}, {register_system_routines, register_title_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& g) {
        for (uint32_t a : {0x008564u, 0x00A138u, 0x0081FEu, 0x007D5Eu, 0x005F50u})
            g.record_calls(a);
        std::vector<uint8_t> items(0x5FDA - 0x5F58);
        for (size_t i = 0; i < items.size(); ++i)
            items[i] = static_cast<uint8_t>(i * 3 + 1);
        ASSERT_TRUE(g.rom().bytes(0x005F58, items));
        for (uint32_t i = 0; i < 0x80; ++i)
            g.ram8(0xFF0300 + i, 0x5A);
    });
    struct Case { uint8_t first, second, device; };
    for (const Case& c : {Case{'A', 'C', 1}, Case{'A', 'A', 1}, Case{'C', 'C', 0}, Case{'A', 'C', 0}})
        EXPECT_TRUE(h.agrees(0x005EAA, [c](GuestBench& g) {
            m68k_write8(0x20FFF9, c.first);
            m68k_write8(0x20FFFB, c.second);
            g.stand_in(0x0FA018, [d = c.device] { m68k_regs.d[7] = d; });
        })) << c.first << c.second << int(c.device);
}

// army_units_refit: each occupied slot of the army unloaded, marked kept and replenished.
const char* const kRefit = R"(
 movem.l %d7/%a6,-(%a7)
 movea.l (0xCC10).w,%a6
 move.l #999999,(%a6)
 movea.l 4(%a1),%a6
 moveq #0,%d7
 move.b 8(%a1),%d7
 subq.w #1,%d7
 bmi.s 3f
1: cmpi.b #0xFF,(%a6)
 beq.s 2f
 movem.l %d7/%a0/%a6,-(%a7)
 bclr #4,16(%a6)
 andi.b #0x0F,4(%a6)
 move.b #0xFF,10(%a6)
 move.b #0xFF,11(%a6)
 move.b #0xFF,12(%a6)
 move.b #0xFF,13(%a6)
 move.b #0xFE,(%a6)
 moveq #0,%d0
 move.w 2(%a6),%d0
 mulu #34,%d0
 addi.l #0x02B1F2,%d0
 move.l %d0,0xFFCD10
 move.l %a6,(0xCD0C).w
 move.b #3,%d0
 .short 0x6100,0x7A48 | bsr.w 0xE3C2
 movem.l (%a7)+,%d7/%a0/%a6
2: lea 24(%a6),%a6
 dbf %d7,1b
3: movem.l (%a7)+,%d7/%a6
 rts
)";

TEST_F(ScenarioDiff, Refit)
{
    DiffHarness h({{0x00690C, kRefit, 0x00698E}}, {register_system_routines, register_title_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& g) {
        g.stand_in(0x00E3C2, [&g] { g.ram8(m68k_regs.a[6] + 5, 0x77); });
        for (uint32_t u = 0; u < 256; ++u) {
            uint32_t r = 0xFFB000 + 24 * u;
            g.ram8(r, static_cast<uint8_t>(u % 3 == 0 ? 0xFF : u % 64));
            g.ram16(r + 2, static_cast<uint16_t>(u % 5));
            g.ram8(r + 4, static_cast<uint8_t>(u * 37));
            g.ram8(r + 16, 0xFF);
        }
        g.ram32(0xFFCC10, 0xFFFFC820);
        g.ram32(0xFFC824, 0xFFFFB000 + 24 * 10);
        m68k_regs.a[1] = 0xFFFFC820;
    });
    for (uint8_t slots : {uint8_t{0}, uint8_t{1}, uint8_t{7}, uint8_t{200}})
        EXPECT_TRUE(h.agrees(0x00690C, [=](GuestBench& g) {
            g.ram8(0xFFC828, slots);
            m68k_regs.a[1] = 0xFFFFC820;
        })) << int(slots);
}

} // namespace
