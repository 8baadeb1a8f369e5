// The target choice with the distance, the hit chance, the menu engine and the printers as
// stand-ins: which units are listed and how, where each outcome goes on, and one line drawn.
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "game/combat/combat_test_support.h"
#include "game/kit/layout.h"
#include "game/testing/diff_harness.h"

namespace {

using namespace combat_test;

constexpr uint32_t LIST = 0xFFEC00;
constexpr uint32_t ARMY = 0xFFC800;

struct TargetMenu : CombatBench {
    std::map<int, uint8_t> distance; // by unit number
    std::map<int, uint32_t> value;   // the hit chance's D2 by unit number
    int pick = 0;                    // the list entry chosen, -1 a cancel
    std::map<uint32_t, int> counts;
    std::vector<uint32_t> heading_at;

    void SetUp() override
    {
        CombatBench::SetUp();
        bench.ram_fill(0xFFCD00, 0x100, 0);
        bench.ram_fill(0xFFB000, 256 * 24, 0xFF);
        bench.ram_fill(ARMY, 0x20, 0);
        bench.ram32(0xFFCC10, ARMY);
        bench.ram32(0xFFCD0C, unit_address(0));
        bench.ram32(0xFFCD10, type_address(1));
        bench.ram32(0xFFCD82, weapon_address(3));
        // stand-ins: each target's distance and hit chance are the case's choice; the printers, the art
        // and the view are noted; the menu pick is the case's
        bench.stand_in(0x00F52A, [this] {
            int u = static_cast<int>(((m68k_regs.a[1] & 0xFFFFFF) - 0xFFB000) / 24);
            m68k_regs.d[1] = distance.count(u) ? distance[u] : 9;
            for (int r = 2; r <= 4; ++r)
                m68k_regs.d[r] = (m68k_regs.d[r] & ~0xFFu) | 0x77;
        });
        bench.stand_in(0x00DEA0, [this] {
            EXPECT_EQ(m68k_regs.a[2], weapon_address(3));
            EXPECT_EQ(m68k_regs.a[3], type_address(1));
            EXPECT_EQ(m68k_regs.a[5], unit_address(0));
            int u = static_cast<int>(((m68k_regs.a[6] & 0xFFFFFF) - 0xFFB000) / 24);
            EXPECT_EQ(m68k_regs.a[4], type_address(bench.peek16(unit_address(u) + 2)));
            m68k_regs.d[2] = value.count(u) ? value[u] : 0x00000000;
            m68k_regs.a[2] = m68k_regs.a[3] = 0x00BADBAD;
        });
        for (uint32_t a : {0x005C60u, 0x005B30u, 0x007C4Eu})
            bench.stand_in(a, [this, a] { ++counts[a]; });
        bench.stand_in(0x008128, [this] {
            heading_at.push_back(m68k_regs.a[1] & 0xFFFFFF);
            m68k_regs.a[1] += 2;
        });
        bench.stand_in(0x007D64, [this] {
            m68k_regs.d[0] = pick < 0 ? 0 : 1;
            m68k_regs.a[1] = LIST + 4 + 12 * static_cast<uint32_t>(pick < 0 ? 0 : pick);
            m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & ~SR_Z) | (pick < 0 ? SR_Z : 0));
        });
        for (uint32_t a : {0x00F568u, 0x00F664u, 0x00D3BCu, 0x00D688u})
            bench.continuation(a);
    }
    // The chosen weapon's range, the attacker's and the targets' type flags.
    void setup(uint8_t range, uint8_t attacker_flags = 0, uint8_t target_flags = 0)
    {
        bench.rom().clear();
        bench.ram_fill(0xFFB000, 256 * 24, 0xFF);
        bench.ram_fill(ARMY, 0x20, 0);
        distance.clear();
        value.clear();
        pick = 0;
        weather(0);
        Weapon w;
        w.range = range;
        ASSERT_TRUE(bench.rom().weapon(3, w));
        UnitType a, t;
        a.flags25 = attacker_flags;
        t.flags25 = target_flags;
        ASSERT_TRUE(bench.rom().unit_type(1, a));
        ASSERT_TRUE(bench.rom().unit_type(2, t));
        unit(0, 1, 5, 5);
    }
    // Unit `u` of army `army` (type 2) at distance `d`, its evaluation `v`.
    void enemy(int u, uint8_t army, uint8_t d, uint32_t v, uint8_t row = 4, uint8_t column = 6)
    {
        unit(u, 2, row, column);
        bench.ram8(unit_address(u) + 15, army);
        bench.ram8(unit_address(u) + 16, 0);
        distance[u] = d;
        value[u] = v;
    }
    std::string went()
    {
        size_t before = bench.continued().size();
        EXPECT_TRUE(bench.call(0x00D448));
        return bench.continued().size() > before ? bench.continued()[before] : "";
    }
    std::vector<uint32_t> listed() const
    {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < bench.peek16(LIST); ++i)
            out.push_back(bench.peek32(LIST + 8 + 12 * i));
        return out;
    }
};

TEST_F(TargetMenu, DistanceRuleByRange)
{
    struct Case {
        uint8_t range, d;
        bool listed;
    } cases[] = {
        {1, 1, true}, {1, 0, true},  {1, 2, false}, {2, 1, false}, {2, 2, true}, {3, 2, true},
        {3, 4, false}, {0, 0, true}, {0, 1, false}, {15, 15, true}, {15, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.range) + "/" + std::to_string(c.d));
        setup(c.range);
        enemy(5, 1, c.d, 0x01000050);
        EXPECT_EQ(went(), c.listed ? "continued at $00D688" : "continued at $00F568");
        EXPECT_EQ(listed(), c.listed ? std::vector<uint32_t>{unit_address(5)} : std::vector<uint32_t>{});
    }
}

TEST_F(TargetMenu, ListLeavesOutAlliesMarkedAndWorthlessUnitsInRecordOrder)
{
    setup(1);
    bench.ram8(ARMY + 11, 0x05); // armies 0 and 2 are on our side
    enemy(1, 2, 1, 0x01000050);  // allied
    enemy(2, 1, 1, 0x2A000037);  // listed
    enemy(3, 9, 1, 0x01000050);  // army 9: bit 1, not allied; listed
    enemy(4, 10, 1, 0x01000050); // army 10 is bit 2: allied
    enemy(6, 1, 1, 0x00FFFFFF);  // no value
    enemy(7, 3, 1, 0x01000050);
    bench.ram8(unit_address(7) + 16, 0x80); // marked
    enemy(8, 3, 1, 0x01000050);
    bench.ram8(unit_address(8) + 4, 0x1A); // aboard
    enemy(9, 3, 0, 0x05060708, 3, 5);
    bench.ram8(unit_address(10), 0xFE); // a free slot in between
    enemy(255, 1, 1, 0x01000001);
    EXPECT_EQ(went(), "continued at $00D688");
    EXPECT_EQ(listed(), (std::vector<uint32_t>{unit_address(2), unit_address(3), unit_address(9), unit_address(255)}));
    // Entry 0: the target's type, the unit and the evaluation rotated left by 8.
    EXPECT_EQ(bench.peek32(LIST + 4), type_address(2));
    EXPECT_EQ(bench.peek32(LIST + 12), 0x0000372Au);
    EXPECT_EQ(bench.peek32(LIST + 4 + 24 + 8), 0x06070805u);
    EXPECT_EQ(bench.peek16(LIST + 2), 12);
    EXPECT_EQ(bench.peek32(0xFFCD42), unit_address(2));
    // The window: layout header, geometry, heading positions, the glyph numbers after them.
    EXPECT_EQ(bench.peek16(0xFFE200), 0x1705);
    EXPECT_EQ(bench.peek32(0xFFCD34), 0x01830701u);
    EXPECT_EQ(bench.peek16(0xFFCD32), 1);
    EXPECT_EQ(bench.peek16(0xFFCD30), 1);
    EXPECT_EQ(heading_at, (std::vector<uint32_t>{0xFFE236, 0xFFE23E, 0xFFE244, 0xFFE24A, 0xFFE24E}));
    EXPECT_EQ(bench.peek16(0xFFCD40), 0x000F);
    EXPECT_EQ(counts[0x005C60], 1);
    EXPECT_EQ(counts[0x005B30], 1);
}

TEST_F(TargetMenu, OutcomesByCancelAndWeather)
{
    struct Case {
        int pick;
        uint8_t weather, attacker, target;
        const char* where;
    } cases[] = {
        {-1, 0, 0, 0, "continued at $00D3BC"}, {0, 0, 2, 0, "continued at $00D688"}, {0, 3, 2, 2, "continued at $00D688"},
        {0, 3, 0, 0xFD, "continued at $00D688"}, {0, 1, 2, 0, "continued at $00F664"}, {0, 5, 0, 2, "continued at $00F664"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        setup(1, c.attacker, c.target);
        enemy(3, 1, 1, 0x01000050);
        bench.ram8(0xFFD148, 1);
        bench.ram32(0xFFCD42, 0);
        weather(c.weather);
        pick = c.pick;
        EXPECT_EQ(went(), c.where);
        EXPECT_EQ(bench.peek8(0xFFD148), 0);
        EXPECT_EQ(bench.peek32(0xFFCD42), std::string(c.where) == "continued at $00D688" ? unit_address(3) : 0u);
    }
}

// Mend: the list stops at its room of 85 entries, short of the window art at $FFF000.
TEST_F(TargetMenu, ListStopsAtItsRoom)
{
    setup(1);
    for (int u = 1; u < 120; ++u)
        enemy(u, 1, 1, 0x01000050);
    bench.ram_fill(0xFFF000, 16, 0x5A);
    counts.clear();
    bench.stand_in(0x005B30, [] {}); // leave the art region as it was
    EXPECT_EQ(went(), "continued at $00D688");
    EXPECT_EQ(bench.peek16(LIST), 85);
    EXPECT_EQ(bench.peek32(LIST + 4 + 12 * 84 + 4), unit_address(85));
    EXPECT_EQ(bench.peek32(0xFFF000), 0x5A5A5A5Au);
}

struct TargetLine : TargetMenu {
    std::vector<std::string> printed;
    void SetUp() override
    {
        TargetMenu::SetUp();
        // stand-ins: the view move and the printers are noted with their places; their own tests draw them
        bench.stand_in(0x0090D2, [this] {
            printed.push_back("view " + std::to_string(bench.peek8(0xFFCDA0)) + " " + std::to_string(m68k_regs.a[0] == unit_address(4)));
            m68k_regs.a[0] = m68k_regs.a[1] = 0;
        });
        bench.stand_in(0x008162, [this] {
            char s[40];
            std::snprintf(s, sizeof s, "name %06X a1=%06X", m68k_regs.a[0] & 0xFFFFFF, m68k_regs.a[1] & 0xFFFFFF);
            printed.push_back(s);
            m68k_regs.a[1] += 16;
        });
        bench.stand_in(0x008338, [this] {
            char s[40];
            std::snprintf(s, sizeof s, "number %u/%u a1=%06X", m68k_regs.d[1] & 0xFFFF, m68k_regs.d[3] & 0xFFFF, m68k_regs.a[1] & 0xFFFFFF);
            printed.push_back(s);
            m68k_regs.a[1] += 2 * ((m68k_regs.d[3] & 0xFFFF) + 1);
            m68k_regs.a[6] = 0;
        });
    }
    void draw(bool under_cursor, uint16_t cursor_y)
    {
        printed.clear();
        setup(1);
        unit(4, 2, 12, 34);
        bench.ram8(unit_address(4) + 4, 0x97);
        bench.ram32(LIST + 4, type_address(2));
        bench.ram32(LIST + 8, unit_address(4));
        bench.ram32(LIST + 12, 0x0000412A);
        bench.ram8(0xFFD148, 1);
        bench.ram16(0xFFD1D4, cursor_y);
        bench.ram16(0xFFD154, 0x1234);
        m68k_regs.a[0] = LIST + 4;
        m68k_regs.a[1] = 0xFFE2A2;
        m68k_regs.d[0] = 0xFFE420;
        m68k_regs.a[2] = under_cursor ? 0xFFE420 : 0xFFE42E;
        ASSERT_TRUE(bench.call_keeping(0x00D5D8, {"d1/d3/a1/a6", "", {}}));
    }
};

TEST_F(TargetLine, NameColumnRowPercentStrength)
{
    draw(true, 0xCF);
    std::vector<std::string> want = {"view 1 1",
                                     "name 02B236 a1=FFE2A2",
                                     "number 34/1 a1=FFE2B4",
                                     "number 12/1 a1=FFE2BA",
                                     "number 65/2 a1=FFE2C0",
                                     "number 7/1 a1=FFE2C8"};
    EXPECT_EQ(printed, want);
    EXPECT_EQ(bench.peek8(0xFFCDA0), 0);
    EXPECT_EQ(bench.peek8(0xFFD148), 0);
    EXPECT_EQ(bench.peek16(0xFFD150), 0x100);
    EXPECT_EQ(bench.peek16(0xFFD154), 0xF8);
    draw(true, 0xD0);
    EXPECT_EQ(bench.peek16(0xFFD154), 0x90);
    draw(false, 0xD0);
    EXPECT_EQ(printed.size(), 5u);
    EXPECT_EQ(bench.peek16(0xFFD154), 0x1234);
    EXPECT_EQ(bench.peek8(0xFFD148), 1);
}

TEST_F(TargetLine, LayoutsFitTheirAddresses)
{
    {
        kit::LayoutRecorder layout(0x00D5D8);
        draw(true, 0xCF);
        layout.restart(0x00D5D8);
        draw(true, 0xD0);
        layout.restart(0x00D5D8);
        draw(false, 0);
        EXPECT_EQ(layout.errors(), "");
        EXPECT_EQ(layout.tiles(0x00D5D8, 0x00D682), "");
    }
    {
        kit::LayoutRecorder layout(0x00D682);
        m68k_regs.a[1] = LIST + 4;
        bench.ram32(LIST + 8, unit_address(7));
        ASSERT_TRUE(bench.call(0x00D682));
        EXPECT_EQ(bench.peek32(0xFFCD42), unit_address(7));
        EXPECT_EQ(layout.errors(), "");
        EXPECT_EQ(layout.tiles(0x00D682, 0x00D688), "");
    }
    kit::LayoutRecorder layout(0x00D448);
    std::vector<std::function<void()>> runs = {
        [this] { setup(1); enemy(2, 1, 1, 0); enemy(3, 1, 2, 0x01000000); enemy(4, 1, 0, 0); },
        [this] {
            setup(2);
            bench.ram8(ARMY + 11, 2);
            enemy(1, 1, 2, 0);
            enemy(2, 2, 1, 0);
            enemy(3, 2, 2, 0x01000000);
            bench.ram8(unit_address(5), 0xFE);
            enemy(6, 2, 2, 0x01000000);
            bench.ram8(unit_address(6) + 16, 0x80);
            enemy(7, 2, 2, 0x01000000);
            bench.ram8(unit_address(7) + 4, 0x10);
            pick = -1;
        },
        [this] { setup(1, 2, 0); enemy(3, 1, 1, 0x01000000); weather(3); pick = 0; },
        [this] { setup(1, 2, 2); enemy(3, 1, 1, 0x01000000); weather(3); pick = 0; },
        [this] { setup(1); enemy(3, 1, 1, 0x01000000); weather(0); pick = 0; },
    };
    for (auto& run : runs) {
        run();
        layout.restart(0x00D448);
        ASSERT_TRUE(bench.call(0x00D448));
    }
    EXPECT_EQ(layout.errors(), "");
    EXPECT_EQ(layout.tiles(0x00D448, 0x00D5D8, {{0x00D5CC, 0x00D5D8}}), "");
}

} // namespace

namespace {

// $00D448: the target list walk over the 256 records, the window and the outcome, against a
// reference program.
const char* const kTargetMenu = R"(
 movea.l (0xCD82).w,%a0
 moveq #0,%d3
 move.b 9(%a0),%d3
 lsr.b #4,%d3
 move.w #12,(0xEC02).w
 clr.w (0xEC00).w
 lea (0xFFB000).l,%a1
 move.w #255,%d7
1: cmpi.b #0xFE,(%a1)
 bcc.w 9f
 movea.l (0xCC10).w,%a0
 move.b 15(%a1),%d0
 btst %d0,11(%a0)
 bne.w 9f
 btst #7,16(%a1)
 bne.w 9f
 btst #4,4(%a1)
 bne.w 9f
 movea.l (0xCD0C).w,%a0
 move.w %d3,-(%sp)
 bsr.w 0xF52A
 move.w (%sp)+,%d3
 cmp.b %d3,%d1
 beq.s 2f
 bhi.w 9f
 cmpi.b #1,%d1
 beq.w 9f
2: movea.l %a1,%a6
 moveq #0,%d0
 move.w 2(%a1),%d0
 mulu.w #34,%d0
 lea 0x02B1F2,%a4
 adda.l %d0,%a4
 movea.l (0xCD82).w,%a2
 movea.l (0xCD10).w,%a3
 movea.l (0xCD0C).w,%a5
 movem.l %a2-%a3,-(%sp)
 jsr (0x00DEA0).l
 movem.l (%sp)+,%a2-%a3
 rol.l #8,%d2
 tst.b %d2
 beq.s 9f
 move.w (0xEC00).w,%d0
 mulu.w #12,%d0
 lea (0xEC04).w,%a0
 adda.l %d0,%a0
 move.l %a4,(%a0)+
 move.l %a1,(%a0)+
 move.l %d2,(%a0)
 addq.w #1,(0xEC00).w
9: lea 24(%a1),%a1
 dbf %d7,1b
 tst.w (0xEC00).w
 beq.w 0xF568
 lea 0x0398E6,%a0
 moveq #0,%d0
 lea (0xE202).w,%a1
 moveq #22,%d1
 moveq #4,%d2
 jsr (0x5C60).w
 lea 0x03995C,%a0
 lea (0xF000).w,%a4
 jsr (0x5B30).w
 move.w #1,(0xCD32).w
 move.w #1,(0xCD30).w
 move.l #0x01830701,(0xCD34).w
 move.w #0x1705,(0xE200).w
 move.w #0x000F,(0xCD04).w
 lea 0x0EF1AF,%a0
 lea (0xE236).w,%a1
 bsr.w 0x8128
 addq.l #6,%a1
 lea 0x0EF1B4,%a0
 bsr.w 0x8128
 addq.l #4,%a1
 lea 0x0EF1B6,%a0
 bsr.w 0x8128
 addq.l #4,%a1
 lea 0x0EF1B8,%a0
 bsr.w 0x8128
 addq.l #2,%a1
 lea 0x0EF1BC,%a0
 bsr.w 0x8128
 move.w (0xCD04).w,(0xCD40).w
 lea 0x38(%pc),%a0
 jsr (0x7C4E).w
 jsr (0x7D64).w
 clr.b (0xD148).w
 tst.b %d0
 beq.w 0xD3BC
 tst.b (0xCDAA).w
 beq.w 0xD682
 movea.l (0xCD10).w,%a0
 move.b 25(%a0),%d0
 movea.l (%a1),%a0
 move.b 25(%a0),%d1
 eor.b %d1,%d0
 btst #1,%d0
 bne.w 0xF664
 bra.w 0xD682
)";

struct TargetMenuDiff : ::testing::Test {
    void SetUp() override
    {
        if (!DiffHarness::available())
            GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    }
};

TEST_F(TargetMenuDiff, ListWalkAndOutcomesAgree)
{
    DiffHarness h({{0x00D448, kTargetMenu, 0x00D5CC}}, {register_map_view_routines, register_combat_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        for (uint8_t r : {1, 2, 15}) { // weapons 1, 2 and 15 of their own range
            Weapon w;
            w.range = r;
            EXPECT_TRUE(b.rom().weapon(r, w));
        }
        for (unsigned t = 1; t < 3; ++t) {
            UnitType u;
            u.flags25 = static_cast<uint8_t>(t == 2 ? 2 : 0);
            EXPECT_TRUE(b.rom().unit_type(t, u));
        }
        // Units 0-29 with rows, armies, marks and types from patterns; the rest free.
        b.ram_fill(0xFFB000, 256 * 24, 0xFF);
        for (uint32_t u = 0; u < 30; ++u) {
            uint32_t a = 0xFFB000 + 24 * u;
            b.ram8(a, static_cast<uint8_t>(u % 11 == 5 ? 0xFE : u % 7));
            b.ram8(a + 1, static_cast<uint8_t>(u % 5));
            b.ram16(a + 2, static_cast<uint16_t>(1 + u % 2));
            b.ram8(a + 4, static_cast<uint8_t>(u % 9 == 4 ? 0x13 : 0x05));
            b.ram8(a + 15, static_cast<uint8_t>(u % 4));
            b.ram8(a + 16, static_cast<uint8_t>(u % 13 == 6 ? 0x80 : 0));
        }
        b.ram_fill(0xFFC800, 0x20, 0);
        b.ram8(0xFFC80B, 0x01);
        b.ram32(0xFFCC10, 0xFFC800);
        b.ram32(0xFFCD0C, 0xFFB000);
        b.ram32(0xFFCD10, type_address(1));
        // The distance: row + column of the unit; the hit chance: a value byte from the row.
        b.stand_in(0x00F52A, [] {
            uint32_t a = m68k_regs.a[1];
            m68k_regs.d[1] = (m68k_read8(a) + m68k_read8(a + 1)) & 0xFF;
            m68k_regs.d[2] = m68k_regs.d[3] = m68k_regs.d[4] = 0x99;
        });
        b.stand_in(0x00DEA0, [] { m68k_regs.d[2] = ((m68k_read8(m68k_regs.a[6]) & 1) << 24) | 0x00123456; });
        for (uint32_t a : {0x005C60u, 0x005B30u, 0x008128u, 0x007C4Eu})
            b.stand_in(a, nullptr);
        b.stand_in(0x007D64, [&b] {
            uint8_t s = b.peek8(0xFF0100);
            m68k_regs.d[0] = s == 0xFF ? 0 : 1;
            m68k_regs.a[1] = 0xFFEC04 + 12u * (s & 3);
        });
        for (uint32_t a : {0x00F568u, 0x00F664u, 0x00D3BCu, 0x00D682u})
            b.continuation(a);
    });
    struct Case {
        uint8_t pick, weather, range;
    } cases[] = {{0, 0, 2}, {0xFF, 0, 2}, {1, 3, 2}, {2, 5, 1}, {0, 0, 15}};
    for (const Case& c : cases) {
        EXPECT_TRUE(h.agrees(0x00D448, [c](GuestBench& b) {
            b.ram8(0xFF0100, c.pick);
            b.ram8(0xFFCDAA, c.weather);
            b.ram32(0xFFCD82, weapon_address(c.range));
        })) << int(c.pick) << "/" << int(c.weather);
    }
}

} // namespace
