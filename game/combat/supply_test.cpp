// The supply level of the unit in hand (aboard, own sites of each kind) and the supplier search
// among the army's units with the real weapon-slot pick; the cell test stands in so that each
// case says whether the cell allows the service (its own rule is tested with the unit actions).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/combat/combat_test_support.h"
#include "game/kit/layout.h"
#include "game/testing/diff_harness.h"

namespace {

using namespace combat_test;

constexpr uint32_t ARMY = 0xFFC800;

struct Supply : CombatBench {
    bool cell_allows = true;
    int cell_tests = 0;

    void SetUp() override
    {
        CombatBench::SetUp();
        ASSERT_TRUE(bench.count_calls(0x00D060)); // the weapon pick runs as it is
        bench.ram_fill(0xFFC800, 0x100, 0);
        // stand-in: whether the cell allows the action is the case's choice (the cell tests run it)
        bench.stand_in(0x00C444, [this] {
            ++cell_tests;
            m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & ~SR_Z) | (cell_allows ? 0 : SR_Z));
        });
        // Types: 1 the served (takes class `taken`), 2 offers class 2, 3 class 1, 4 class 3, 5 none.
        types(1, 0);
        bench.ram32(0xFFCC10, ARMY);
        bench.ram32(ARMY + 4, UNIT_TABLE);
        bench.ram8(ARMY + 8, 1);
        bench.ram8(0xFFCC17, 3);
        place(0, 1, 5, 5);
        serve(0);
    }
    // `stocked`: the types among 2-5 whose slot 0 holds weapon 1, of the supply kind 133; the
    // others have no slot of that kind.
    void types(uint8_t taken, uint8_t kind, uint8_t served_flags25 = 0, bool counter_only = false,
               std::set<unsigned> stocked = {})
    {
        bench.rom().clear();
        UnitType served;
        served.flags24 = static_cast<uint8_t>(kind | (taken << 2) | (counter_only ? 0x10 : 0));
        served.flags25 = served_flags25;
        ASSERT_TRUE(bench.rom().unit_type(1, served));
        const uint8_t offers[] = {0x80, 0x40, 0xC0, 0x00};
        for (unsigned t = 2; t <= 5; ++t) {
            UnitType u;
            u.flags25 = offers[t - 2];
            if (stocked.count(t))
                u.weapons[0] = 1;
            ASSERT_TRUE(bench.rom().unit_type(t, u));
        }
        Weapon supply;
        supply.kind = 133;
        ASSERT_TRUE(bench.rom().weapon(1, supply));
    }
    // The load of slot 0, which the pick reads for a stocked type.
    void load(int u, uint8_t stock) { bench.ram8(unit_address(u) + 6, stock); }
    int picks() const { return bench.calls(0x00D060); }
    void place(int u, uint8_t t, uint8_t row, uint8_t column, uint8_t status = 0x0A)
    {
        unit(u, t, row, column);
        bench.ram8(unit_address(u) + 4, status);
        if (static_cast<uint8_t>(u + 1) > bench.peek8(ARMY + 8))
            bench.ram8(ARMY + 8, static_cast<uint8_t>(u + 1));
    }
    void serve(int u)
    {
        bench.ram32(0xFFCD0C, unit_address(u));
        bench.ram32(0xFFCD10, type_address(bench.peek16(unit_address(u) + 2)));
        for (uint32_t i = 0; i < 24; ++i)
            bench.ram8(0xFFD000 + i, bench.peek8(unit_address(u) + i));
    }
    void cell(uint8_t code) { bench.ram8(MAP_CELLS + 64u * 5 + 5, code); }
    bool zero() const { return (m68k_regs.sr & SR_Z) != 0; }
    bool negative() const { return (m68k_regs.sr & SR_N) != 0; }
};

TEST_F(Supply, AnOwnSiteOfTheTypesKindGivesAFullService)
{
    struct Case { uint8_t kind; uint8_t code; uint8_t army; bool site; };
    const Case cases[] = {
        {0, 29, 3, true},  {0, 12, 3, true},  {1, 29, 3, true}, {1, 12, 3, true},
        {1, 12, 4, false}, // base 8 for army 4: no site
        {2, 21, 3, true},  {2, 29, 3, false}, {3, 39, 3, true}, {3, 21, 3, false},
        {0, 1, 3, false},  // 1 - 3 in 8 bits: 254
        {0, 26, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        SCOPED_TRACE(c.code);
        types(1, c.kind);
        serve(0);
        cell(c.code);
        bench.ram8(0xFFCC17, c.army);
        m68k_regs.d[0] = 0x12345600;
        m68k_regs.a[0] = 0;
        ASSERT_TRUE(bench.call(0x00E686));
        if (c.site) {
            EXPECT_EQ(m68k_regs.d[0], 0x12345603u); // only the low byte is set
            EXPECT_EQ(m68k_regs.a[0] & 0xFFFFFF, MAP_CELLS + 64u * 5 + 5);
            EXPECT_FALSE(zero());
        } else {
            EXPECT_EQ(m68k_regs.d[0], 0u); // no supplier in the army
            EXPECT_TRUE(zero());
            EXPECT_EQ(m68k_regs.a[0], unit_address(0));
        }
    }
}

TEST_F(Supply, AUnitAboardIsServedByItsTypeAlone)
{
    for (uint8_t f25 : {0x02, 0x00}) {
        SCOPED_TRACE(f25);
        types(1, 0, f25);
        place(0, 1, 5, 5, 0x1A);
        place(1, 2, 5, 6); // a class-1 depot next to it is not asked
        serve(0);
        cell(29); // an own site is not looked at
        m68k_regs.d[0] = 0x12345678;
        m68k_regs.a[0] = 0x00ABCDEF;
        ASSERT_TRUE(bench.call(0x00E686));
        EXPECT_EQ(m68k_regs.d[0], f25 ? 2u : 0u);
        EXPECT_EQ(zero(), f25 == 0);
        EXPECT_EQ(m68k_regs.a[0], 0x00ABCDEFu);
    }
}

TEST_F(Supply, TheFirstSuitableNeighbourInSlotOrderSupplies)
{
    struct Unit { uint8_t type, row, column, status; int stock; };
    struct Case {
        const char* what;
        uint8_t taken;
        bool counter_only;
        std::vector<Unit> others; // units 1..
        bool cell_ok;
        uint8_t d0;
        int a0; // unit index
        int picks;
    };
    const Case cases[] = {
        {"class 2 aboard, any load", 2, false, {{2, 5, 6, 0x1A, -1}}, true, 2, 1, 0},
        {"class 2 two cells away", 2, false, {{2, 5, 7, 0x0A, -1}}, true, 0, 0, 0},
        {"class 2 in the same cell", 2, false, {{2, 5, 5, 0x0A, -1}}, true, 2, 1, 0},
        {"free slot passed over", 2, false, {{2, 0xFE, 6, 0x0A, -1}, {2, 4, 5, 0x0A, -1}}, true, 2, 2, 0},
        {"class 1 with stock", 1, false, {{3, 5, 6, 0x0A, 5}}, true, 0x82, 1, 1},
        {"class 1, counter only", 1, true, {{3, 5, 6, 0x0A, 5}}, true, 0x81, 1, 1},
        {"class 3 with stock", 3, false, {{4, 5, 6, 0x0A, 5}}, true, 0x82, 1, 1},
        {"empty load passed over", 1, false, {{3, 5, 6, 0x0A, 0}, {3, 5, 4, 0x0A, 7}}, true, 0x82, 2, 2},
        {"no slot of the kind", 1, false, {{3, 5, 6, 0x0A, -1}}, true, 0, 0, 1},
        {"class 1 aboard", 1, false, {{3, 5, 6, 0x1A, 5}}, true, 0, 0, 0},
        {"class offered not taken", 1, false, {{4, 5, 6, 0x0A, 5}, {5, 5, 6, 0x0A, 5}}, true, 0, 0, 0},
        {"the lower slot chosen", 1, false, {{3, 4, 6, 0x0A, 5}, {3, 5, 6, 0x0A, 5}}, true, 0x82, 1, 1},
        {"the cell test ends the search", 1, false, {{3, 5, 6, 0x0A, 5}, {2, 5, 6, 0x0A, -1}}, false, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::set<unsigned> stocked;
        for (const Unit& u : c.others)
            if (u.stock >= 0)
                stocked.insert(u.type);
        types(c.taken, 0, 0, c.counter_only, stocked);
        bench.ram8(ARMY + 8, 1);
        for (size_t i = 0; i < c.others.size(); ++i) {
            const Unit& u = c.others[i];
            int n = static_cast<int>(i) + 1;
            place(n, u.type, u.row, u.column, u.status);
            if (u.stock >= 0)
                load(n, static_cast<uint8_t>(u.stock));
        }
        serve(0);
        cell(0);
        cell_allows = c.cell_ok;
        const int picks_before = picks();
        m68k_regs.d[0] = 0x12345600;
        ASSERT_TRUE(bench.call(0x00E686));
        EXPECT_EQ(m68k_regs.d[0] & 0xFF, c.d0);
        if (c.d0 == 0 || c.d0 == 2) {
            EXPECT_EQ(m68k_regs.d[0], c.d0);
        }
        EXPECT_EQ(zero(), c.d0 == 0);
        EXPECT_EQ(negative(), (c.d0 & 0x80) != 0);
        EXPECT_EQ(m68k_regs.a[0], unit_address(c.a0));
        EXPECT_EQ(picks() - picks_before, c.picks);
    }
}

// Mend: an army of 0 unit slots has no supplier (the count would run 65,536 records, here into a
// supplier in the record after the army's first).
TEST_F(Supply, AnArmyOfNoSlotsHasNoSupplier)
{
    types(2, 0);
    place(1, 2, 5, 6);
    serve(0);
    bench.ram8(ARMY + 8, 0);
    m68k_regs.d[0] = 0x12345678;
    ASSERT_TRUE(bench.call(0x00E720));
    EXPECT_EQ(m68k_regs.d[0], 0u);
    EXPECT_TRUE(zero());
    EXPECT_EQ(m68k_regs.a[0], unit_address(0));
    EXPECT_EQ(cell_tests, 0);
}

// Layouts and exit contracts. unit_supply_level's steps end at $00E6C8; the bytes up to the site
// table at $00E6DA are not reached by them. The search's steps end at $00E7D0, short of the next
// routine at $00E81C, and its cell test sits at $00E7A8 where its forms put it.
struct Case {
    const char* name;
    uint32_t entry, end;
    const char* changes;
    const char* flags;
    std::vector<std::function<void(Supply&)>> setups;
};

std::vector<std::function<void(Supply&)>> levels()
{
    auto f = [](uint8_t kind, uint8_t code, uint8_t status, uint8_t f25) {
        return [=](Supply& t) {
            t.types(1, kind, f25);
            t.place(0, 1, 5, 5, status);
            t.serve(0);
            t.cell(code);
        };
    };
    return {f(0, 29, 0x0A, 0), f(0, 12, 0x0A, 0), f(1, 40, 0x0A, 0), f(2, 21, 0x0A, 0), f(2, 40, 0x0A, 0),
            f(3, 39, 0x0A, 0), f(3, 40, 0x0A, 0), f(0, 0, 0x1A, 2), f(0, 0, 0x1A, 0)};
}

std::vector<std::function<void(Supply&)>> searches()
{
    auto f = [](uint8_t taken, bool counter_only, std::vector<std::array<uint8_t, 4>> others, int stock, bool ok) {
        return [=](Supply& t) {
            std::set<unsigned> stocked;
            if (stock >= 0)
                for (const auto& o : others)
                    stocked.insert(o[0]);
            t.types(taken, 0, 0, counter_only, stocked);
            t.bench.ram8(ARMY + 8, 1);
            for (size_t i = 0; i < others.size(); ++i) {
                int n = static_cast<int>(i) + 1;
                t.place(n, others[i][0], others[i][1], others[i][2], others[i][3]);
                if (stock >= 0)
                    t.load(n, static_cast<uint8_t>(stock));
            }
            t.serve(0);
            t.cell_allows = ok;
        };
    };
    using U = std::vector<std::array<uint8_t, 4>>;
    return {f(2, false, U{{2, 5, 6, 0x0A}}, -1, true),
            f(1, false, U{{2, 0xFE, 6, 0x0A}, {2, 5, 8, 0x0A}, {5, 5, 6, 0x0A}, {4, 5, 6, 0x0A}}, -1, true),
            f(1, false, U{{3, 5, 6, 0x1A}, {3, 5, 6, 0x0A}}, -1, true),
            f(1, false, U{{3, 5, 6, 0x0A}}, 0, true),
            f(1, false, U{{3, 5, 6, 0x0A}}, 5, true),
            f(1, true, U{{3, 5, 6, 0x0A}}, 5, true),
            f(1, false, U{{3, 5, 6, 0x0A}}, 5, false)};
}

TEST_F(Supply, EveryRoutineFitsItsAddressesAndKeepsItsContract)
{
    const std::vector<Case> cases = {
        {"unit_supply_level", 0x00E686, 0x00E6C8, "d0-d7/a0/a1/a3-a6", "", levels()},
        {"supply_site_kind01", 0x00E6EA, 0x00E700, "d0", "", levels()},
        {"supply_site_kind2", 0x00E700, 0x00E710, "d0", "", levels()},
        {"supply_site_kind3", 0x00E710, 0x00E720, "d0", "", levels()},
        {"unit_supplier_search", 0x00E720, 0x00E7D0, "d0-d7/a0/a1/a3-a6", "", searches()},
    };
    for (const Case& c : cases)
        check_layout(*this, c.name, c.entry, c.end, c.setups, [&](size_t i) {
            if (c.entry >= 0x00E6EA && c.entry < 0x00E720) {
                const uint8_t codes[] = {26, 9, 18, 36, 0, 255};
                m68k_regs.d[0] = codes[i % 6];
            }
            EXPECT_TRUE(bench.call_keeping(c.entry, ExitContract{c.changes, c.flags, std::nullopt}));
        });
}

TEST_F(Supply, CallsLeaveFromTheirSites)
{
    searches()[4](*this);
    kit::LayoutRecorder layout(0x00E686);
    ASSERT_TRUE(bench.call(0x00E686));
    auto calls = layout.calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].site, 0x00E6BEu);
    EXPECT_EQ(calls[0].return_address, 0x00E6C2u);
    EXPECT_EQ(calls[0].target, 0x00E6DAu);
    EXPECT_EQ(calls[1].site, 0x00E742u);
    EXPECT_EQ(calls[1].target, 0x00F52Au);
    EXPECT_EQ(calls[2].site, 0x00E79Au);
    EXPECT_EQ(calls[2].target, 0x00D060u);
    EXPECT_EQ(calls[3].target, 0x00C444u);
}

// $00E686-$00E7D0: the level and its computed call into the site table (whose branches, site
// tests and the search follow; the level's steps leave 18 bytes before the table).
const char* const kLevel = R"(
 lea (0xD000).w,%a6
 movea.l (0xCD10).w,%a5
 btst #4,4(%a6)
 beq.s 1f
 moveq #0,%d0
 btst #1,25(%a5)
 beq.s 2f
 moveq #2,%d0
2: rts
1: move.w (%a6),%d6
 lsl.b #2,%d6
 lsr.w #2,%d6
 lea (0xA000).w,%a0
 adda.w %d6,%a0
 move.b (%a0),%d0
 sub.b (0xCC17).w,%d0
 moveq #3,%d6
 and.b 24(%a5),%d6
 lsl.b #2,%d6
 at 0xE6BE
 jsr (__piece_start+0xE6DA-0xE686,%pc,%d6.w)
 tst.b %d0
 beq.s search
 rts
 .skip 18
 at 0xE6DA
 bra.w k01
 bra.w k01
 bra.w k2
 bra.w k3
k01: cmpi.b #26,%d0
 beq.s 1f
 cmpi.b #9,%d0
 beq.s 1f
 moveq #0,%d0
 rts
1: move.b #3,%d0
 rts
 at 0xE700
k2: cmpi.b #18,%d0
 bne.s 1f
 move.b #3,%d0
 rts
1: moveq #0,%d0
 rts
 at 0xE710
k3: cmpi.b #36,%d0
 bne.s 1f
 move.b #3,%d0
 rts
1: moveq #0,%d0
 rts
 at 0xE720
search:
 movea.l (0xCC10).w,%a4
 movea.l 4(%a4),%a1
 movea.l (0xCD0C).w,%a0
 movea.l (0xCD10).w,%a6
 moveq #0,%d7
 move.b 8(%a4),%d7
 subq.w #1,%d7
loop: cmpi.b #0xFE,(%a1)
 bcc.s next
 cmpa.l %a0,%a1
 beq.s next
 at 0xE742
 jsr (__piece_start+0xF52A-0xE686,%pc)
 cmpi.b #2,%d1
 bcc.s next
 moveq #0,%d6
 move.w 2(%a1),%d6
 mulu.w #34,%d6
 lea 0x02B1F2,%a5
 adda.w %d6,%a5
 move.b 25(%a5),%d5
 lsr.b #6,%d5
 beq.s next
 move.b 24(%a6),%d4
 lsr.b #2,%d4
 andi.b #3,%d4
 cmp.b %d4,%d5
 bne.s next
 cmpi.b #2,%d5
 bne.s stock
 moveq #2,%d0
 movea.l %a1,%a0
 rts
next: lea 24(%a1),%a1
 dbf %d7,loop
 moveq #0,%d0
 rts
stock: btst #4,4(%a1)
 bne.s next
 movea.l %a1,%a0
 move.w #133,%d0
 at 0xE79A
 jsr (__piece_start+0xD060-0xE686,%pc)
 movea.l (0xCD0C).w,%a0
 tst.b %d0
 bmi.s next
 move.l %a1,-(%sp)
 jsr (__piece_start+0xC444-0xE686,%pc)
 movea.l (%sp)+,%a0
 beq.s 3f
 movea.l (0xCD10).w,%a6
 btst #4,24(%a6)
 beq.s 2f
 move.b #0x81,%d0
 tst.b %d0
 rts
2: move.b #0x82,%d0
 tst.b %d0
 rts
3: moveq #0,%d0
 rts
)";

TEST(SupplyDiff, LevelSitesAndSearch)
{
    if (!DiffHarness::available())
        GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    DiffHarness h({{0x00E686, kLevel, 0x00E7D0}},
                  {register_map_view_routines, register_combat_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& b) {
        // Pick: a load only for units in odd slots; the cell test allows unless $FFC8FF is set.
        b.stand_in(0x00D060, [] {
            uint32_t u = (m68k_regs.a[0] & 0xFFFFFF) - 0xFFB000;
            m68k_regs.d[0] = (u / 24) % 2 ? 0 : 0xFFFFFFFF;
            m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & ~(SR_N | SR_Z)) | (m68k_regs.d[0] ? SR_N : 0));
        });
        // Distance: the larger of the row and column differences, enough for one cell or more.
        b.stand_in(0x00F52A, [&b] {
            int dr = b.peek8(m68k_regs.a[0] & 0xFFFFFF) - b.peek8(m68k_regs.a[1] & 0xFFFFFF);
            int dc = b.peek8((m68k_regs.a[0] + 1) & 0xFFFFFF) - b.peek8((m68k_regs.a[1] + 1) & 0xFFFFFF);
            m68k_regs.d[1] = static_cast<uint32_t>(std::max(std::abs(dr), std::abs(dc)));
        });
        b.stand_in(0x00C444, [&b] {
            m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & ~SR_Z) | (b.peek8(0xFFC8FF) ? SR_Z : 0));
        });
        b.ram_fill(0xFFB000, 0x200, 0);
        b.ram_fill(0xFFC800, 0x100, 0);
        b.ram32(0xFFCC10, 0xFFC800);
        b.ram32(0xFFC804, 0xFFB000);
        b.ram8(0xFFC808, 8);
        b.ram8(0xFFCC17, 2);
        b.ram32(0xFFCD0C, 0xFFB000);
        b.ram32(0xFFCD10, 0x02B1F2 + 34 * 4);
        // Slot 0 the served unit at (6,6); the others about it.
        const uint8_t pos[8][4] = {{6, 6, 4, 0x0A}, {0xFE, 6, 1, 0}, {6, 9, 1, 0}, {6, 7, 3, 0x1A}, {5, 6, 2, 0},
                                   {6, 5, 1, 0x1A}, {7, 6, 3, 0}, {6, 6, 2, 0}};
        for (uint32_t u = 0; u < 8; ++u) {
            b.ram8(0xFFB000 + 24 * u, pos[u][0]);
            b.ram8(0xFFB001 + 24 * u, pos[u][1]);
            b.ram16(0xFFB002 + 24 * u, pos[u][2]);
            b.ram8(0xFFB004 + 24 * u, pos[u][3]);
        }
    });
    struct Case { uint8_t taken; uint8_t kind; uint8_t code; uint8_t status; uint8_t f25; bool cell_refuses; uint8_t slots; };
    const Case cases[] = {
        {0, 0, 28, 0x0A, 0, false, 8}, {0, 1, 11, 0x0A, 0, false, 8}, {0, 2, 20, 0x0A, 0, false, 8},
        {0, 3, 38, 0x0A, 0, false, 8}, {0, 3, 1, 0x0A, 0, false, 8},  {0, 0, 0, 0x1A, 2, false, 8},
        {0, 0, 0, 0x1A, 0, false, 8},  {1, 0, 0, 0x0A, 0, false, 8},  {2, 0, 0, 0x0A, 0, false, 8},
        {3, 0, 0, 0x0A, 0, false, 8},  {3, 0, 0, 0x0A, 0, true, 8},   {1, 0, 0, 0x0A, 0, false, 3},
        {7, 0, 0, 0x0A, 0, false, 8},  {3, 0, 0, 0x0A, 0, false, 1},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(h.agrees(0x00E686, [c](GuestBench& b) {
            UnitType served;
            served.flags24 = static_cast<uint8_t>(c.kind | ((c.taken & 3) << 2) | (c.taken & 4 ? 0x10 : 0));
            served.flags25 = c.f25;
            EXPECT_TRUE(b.rom().unit_type(4, served));
            const uint8_t offers[] = {0, 0x80, 0x40, 0xC0};
            for (unsigned t = 0; t < 4; ++t) {
                UnitType u;
                u.flags25 = offers[t];
                EXPECT_TRUE(b.rom().unit_type(t, u));
            }
            b.ram8(0xFFB004, c.status);
            for (uint32_t i = 0; i < 24; ++i)
                b.ram8(0xFFD000 + i, b.peek8(0xFFB000 + i));
            b.ram8(0xFFA000 + 64 * 6 + 6, c.code);
            b.ram8(0xFFC8FF, c.cell_refuses ? 1 : 0);
            b.ram8(0xFFC808, c.slots);
        })) << int(c.taken) << " " << int(c.kind) << " " << int(c.code);
    }
}

} // namespace
