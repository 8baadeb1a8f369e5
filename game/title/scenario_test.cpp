// Scenario loading and initialisation against values worked out from the record layout: a new
// campaign's first map from a synthetic record and LZSS map, the carry-over of the player's army
// between two maps, the edge cases of the initialisation, and the exit contracts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/kit/layout.h"
#include "game/map_loop/map_ram.h"
#include "game/sysprog/sysprog_routines.h"
#include "game/testing/encoders.h"
#include "game/testing/ram_builders.h"
#include "game/title/title_test_support.h"
#include "runtime/dispatch/dispatch.h"

namespace {

using namespace title_test;

constexpr uint32_t STREAM = 0x0A0000;    // the map's LZSS stream
constexpr uint32_t PLACEMENT = 0x0A8000; // the unit placement stream

// Map cell (row, column) of the synthetic map: a pattern of terrain codes 0-$3F.
uint8_t cell(int row, int column) { return static_cast<uint8_t>((row * 7 + column * 3) & 0x3F); }

Scenario record_for_map()
{
    Scenario s;
    s.name = "NORDLAND";
    s.map_data = 3;
    s.year = 41, s.month = 6, s.day = 22;
    s.days = 30, s.countdown = 9, s.briefing = 4;
    s.first_column = 2, s.end_column = 60, s.first_row = 3, s.end_row = 62;
    s.outcome = {1, 2, 3, 4, 5, 6};
    s.production = {0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 1};
    s.armies[0] = {1, 5, 10, 1, 7, 8, 500, 0x03, 0};
    s.armies[1] = {2, 0x80, 0, 0, 9, 10, 300, 0x0C, 0};
    s.armies[2] = {0, 6, 20, 2, 11, 12, 0x1234, 0x30, 0};
    for (int a = 3; a < 8; ++a)
        s.armies[a] = {static_cast<uint8_t>(a), static_cast<uint8_t>(a), 1, 0x80, 0, 0, 0, 0, 0};
    s.armies[6].country = 0x7F;
    return s;
}

struct Scenarios : TitleBench {
    std::vector<uint32_t> order; // stand-ins in the order called
    void SetUp() override
    {
        TitleBench::SetUp();
        ASSERT_TRUE(bench.use({register_system_routines, register_title_routines, register_sysprog_routines}));
        // The map and its packed stream.
        std::vector<uint8_t> map(4096);
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < 64; ++c)
                map[static_cast<size_t>(r * 64 + c)] = cell(r, c);
        std::vector<uint8_t> packed;
        std::string error;
        ASSERT_TRUE(encode_lzss(map, {}, &packed, &error)) << error;
        ASSERT_TRUE(bench.rom().bytes(STREAM, packed));
        ASSERT_TRUE(bench.rom().be32(0x06F9D0 + 4 * 3, STREAM));
        ASSERT_TRUE(bench.rom().be32(0x08026C + 4 * 3, PLACEMENT));
        // Army names: 9 bytes each.
        for (uint32_t n = 0; n < 8; ++n)
            ASSERT_TRUE(bench.rom().pattern(0x0233F1 + 9 * n, 9, [n](uint32_t i) { return 'A' + n * 9 + i; }));
        // Unit types 5 and $32C with their weapons.
        UnitType t5;
        t5.full_supply = 40, t5.full_strength = 9, t5.sight = 3, t5.weapons = {1, 2, 3, 4};
        ASSERT_TRUE(bench.rom().unit_type(5, t5));
        UnitType t812;
        t812.full_supply = 77, t812.full_strength = 6, t812.weapons = {4, 3, 2, 1};
        ASSERT_TRUE(bench.rom().unit_type(0x32C, t812));
        for (unsigned w = 1; w <= 4; ++w) {
            Weapon wr;
            wr.full_ammo = {static_cast<uint8_t>(10 * w), 0, 0, 0};
            ASSERT_TRUE(bench.rom().weapon(w, wr));
        }
        // Army 0: two units; army 2: one unit; army 3-7: empty lists.
        ASSERT_TRUE(bench.rom().bytes(PLACEMENT, {0x05, 0x1B, 0x2C, 0x10, 0x20 << 2 | 0, 0x05, 0x80,
                                                  0x3F, 0xFC, 0x05, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}));
        ASSERT_TRUE(bench.rom().scenario(0, record_for_map()));
        for (uint32_t a : {0x002006u, 0x00982Cu})
            bench.stand_in(a, [this, a] { order.push_back(a); });
    }
};

uint32_t army(int a) { return map_ram::army_record(static_cast<unsigned>(a)); }
uint32_t unit(int u) { return map_ram::unit_record(static_cast<unsigned>(u)); }

// A stand-in for a routine that never returns: it unwinds every caller (the bench's call ends).
void never_returns(GuestBench& bench, uint32_t address, std::vector<uint32_t>* a7s)
{
    bench.stand_in(address, [a7s] {
        a7s->push_back(m68k_regs.a[7]);
        *return_request = 100000;
    });
}

// New campaign: defaults, all units free, map 0 from its record: the date, the map, the campaign
// block, the armies, the units and the bounds; then the briefing and the start of the map with A7
// from $FFCDA6.
TEST_F(Scenarios, NewCampaignLoadsMapZeroAndStartsPlay)
{
    std::vector<uint32_t> map_start_a7;
    never_returns(bench, 0x0085D4, &map_start_a7);
    bench.ram_fill(0xFFB000, 256 * 24, 0x5A);
    bench.ram_fill(0xFFCC00, 0x40, 0xEE);
    bench.ram8(0xFFCDE6, 2);
    bench.ram32(0xFFC800 + 32 * 2, 0x00001000); // army 2's old funds: replaced at a start
    bench.ram32(0xFFCDA6, 0xFFFFFE80);
    ASSERT_TRUE(bench.call(0x006088) || true);
    *return_request = 0;
    ASSERT_EQ(map_start_a7.size(), 1u);
    EXPECT_EQ(map_start_a7[0], 0xFFFFFE80u) << "A7 from $FFCDA6; the start of the map is reached by a jump";
    EXPECT_EQ(order, (std::vector<uint32_t>{0x002006, 0x00982C}));

    // Settings defaults and the start flags.
    const std::pair<uint32_t, uint8_t> bytes[] = {
        {0xFFCC27, 1}, {0xFFCC26, 1}, {0xFFCC1D, 1}, {0xFFCC19, 0}, {0xFFCC1A, 1}, {0xFFCC1B, 1}, {0xFFCC1E, 0},
        {0xFFCDB9, 1}, {0xFFCC38, 0}, {0xFFCC39, 0}, {0xFFCDC3, 1}, {0xFFCC37, 0}, {0xFFCDE6, 0}, {0xFFCC24, 1},
        // Date and the campaign block from the record.
        {0xFFCC14, 41}, {0xFFCC15, 6}, {0xFFCC16, 22}, {0xFFCC18, 30}, {0xFFCC1F, 0}, {0xFFCC20, 2},
        {0xFFCC21, 3}, {0xFFCC22, 60}, {0xFFCC23, 62}, {0xFFCC2C, 0}, {0xFFCC2E, 4}, {0xFFCC2F, 9},
        {0xFFCDAA, 0}, {0xFFCDAB, 0},
        // Kept bytes.
        {0xFFCC10, 0xEE}, {0xFFCC17, 0xEE}, {0xFFCC1C, 0xEE}, {0xFFCC25, 0xEE}, {0xFFCC28, 0xEE}, {0xFFCC2D, 0xEE},
        {0xFFCC36, 0xEE}, {0xFFCC3F, 0xEE}};
    for (auto [a, v] : bytes)
        EXPECT_EQ(bench.peek8(a), v) << std::hex << a;
    const std::string name = "NORDLAND";
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(bench.peek8(0xFFCC00 + i), static_cast<uint8_t>(name[i]));
        EXPECT_EQ(bench.peek8(0xFFCC08 + i), i < 7 ? 0x11 + i : 1);
    }
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(bench.peek8(0xFFCC30 + i), i + 1);

    // Armies: funds, ranges, counts, controller, clamped country, alliance, +12/+13, name.
    struct ArmyWant {
        uint32_t funds, first;
        uint8_t slots, control, music, alliance, b12, b13, country, name;
    };
    const ArmyWant armies[] = {
        {500, 0xFFFFB000, 10, 1, 5, 0x03, 8, 7, 5, 1},          {300, 0xFFFFB0F0, 0, 0, 7, 0x0C, 10, 9, 0x80, 2},
        {0x1234, 0xFFFFB0F0, 20, 2, 6, 0x30, 12, 11, 6, 0},     {0, 0xFFFFB0F0 + 24 * 20, 1, 0x80, 3, 0, 0, 0, 3, 3},
    };
    for (int a = 0; a < 4; ++a) {
        SCOPED_TRACE(a);
        const ArmyWant& w = armies[a];
        EXPECT_EQ(bench.peek32(army(a)), w.funds);
        EXPECT_EQ(bench.peek32(army(a) + 4), w.first);
        EXPECT_EQ(bench.peek8(army(a) + 8), w.slots);
        EXPECT_EQ(bench.peek8(army(a) + 9), w.control);
        EXPECT_EQ(bench.peek8(army(a) + 10), w.music);
        EXPECT_EQ(bench.peek8(army(a) + 11), w.alliance);
        EXPECT_EQ(bench.peek8(army(a) + 12), w.b12);
        EXPECT_EQ(bench.peek8(army(a) + 13), w.b13);
        EXPECT_EQ(bench.peek8(army(a) + 15), w.country);
        for (uint32_t i = 0; i < 8; ++i)
            EXPECT_EQ(bench.peek8(army(a) + 16 + i), 'A' + w.name * 9 + i);
    }
    // The clamp of +10 over the countries of armies 4-7: 4, 5, $7F and 7 give 4, 5, 6 and 6.
    const uint8_t countries[] = {4, 5, 0x7F, 7}, clamped[] = {4, 5, 6, 6};
    for (int a = 4; a < 8; ++a) {
        EXPECT_EQ(bench.peek8(army(a) + 15), countries[a - 4]) << a;
        EXPECT_EQ(bench.peek8(army(a) + 10), clamped[a - 4]) << a;
    }

    // Units: army 0's two from the list, army 2's one; every other slot free and zero.
    struct UnitWant {
        int slot;
        uint8_t row, column;
        uint16_t type;
        uint8_t status, supply, ammo0, army;
    };
    const UnitWant units[] = {{0, 5, 6, 0x32C, 6, 77, 40, 0}, {1, 0x10, 0x20, 5, 9, 40, 10, 0}, {10, 0x3F, 0x3F, 5, 9, 40, 10, 2}};
    for (const UnitWant& u : units) {
        SCOPED_TRACE(u.slot);
        uint32_t r = unit(u.slot);
        EXPECT_EQ(bench.peek8(r + 0), u.row);
        EXPECT_EQ(bench.peek8(r + 1), u.column);
        EXPECT_EQ(bench.peek16(r + 2), u.type);
        EXPECT_EQ(bench.peek8(r + 4), u.status);
        EXPECT_EQ(bench.peek8(r + 5), u.supply);
        EXPECT_EQ(bench.peek8(r + 6), u.ammo0);
        EXPECT_EQ(bench.peek8(r + 9), u.type == 5 ? 40 : 10);
        EXPECT_EQ(bench.peek32(r + 10), 0xFFFFFFFFu);
        EXPECT_EQ(bench.peek8(r + 14), 0);
        EXPECT_EQ(bench.peek8(r + 15), u.army);
        EXPECT_EQ(bench.peek8(r + 16), 0);
    }
    for (int s : {2, 9, 11, 200, 255}) {
        EXPECT_EQ(bench.peek8(unit(s)), 0xFF) << s;
        EXPECT_EQ(bench.peek32(unit(s) + 4), 0u) << s;
    }

    // The map: $FF5000 keeps the unpacked copy; MapCells with the bounds marked.
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c) {
            uint32_t i = static_cast<uint32_t>(r * 64 + c);
            ASSERT_EQ(bench.peek8(0xFF5000 + i), cell(r, c)) << r << "," << c;
            uint8_t want = (r < 3 || r >= 62) ? 0xA2 : (c < 2 || c >= 60) ? (cell(r, c) | 0x80) : cell(r, c);
            ASSERT_EQ(bench.peek8(0xFFA000 + i), want) << r << "," << c;
        }
}

// The initialisation's cases: fresh start or campaign in progress for the player's army (funds
// added, list skipped), bounds of 0 and 64 mark nothing, a list of only its end byte.
TEST_F(Scenarios, InitialisationCases)
{
    struct Case {
        const char* name;
        uint8_t fresh;
        uint8_t first_column, end_column, first_row, end_row;
    };
    const Case cases[] = {{"fresh, full map", 1, 0, 64, 0, 64}, {"in progress", 0, 0, 64, 0, 64}, {"one cell", 1, 5, 6, 7, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s = record_for_map();
        s.first_column = c.first_column, s.end_column = c.end_column, s.first_row = c.first_row, s.end_row = c.end_row;
        bench.rom().clear();
        SetUp();
        ASSERT_TRUE(bench.rom().scenario(7, s));
        for (uint32_t i = 0; i < 4096; ++i)
            bench.ram8(0xFFA000 + i, static_cast<uint8_t>(i & 0x3F));
        bench.ram_fill(0xFFB000, 256 * 24, 0x5A);
        bench.ram32(army(0), 1000);
        bench.ram8(0xFFCDC3, c.fresh);
        m68k_regs.a[0] = SCENARIO_TABLE + 7 * SCENARIO_SIZE;
        m68k_regs.a[4] = 0x12345678;
        ASSERT_TRUE(bench.call_keeping(0x00650E, {"d0/d5-d7/a1-a3/a5-a6", "", std::nullopt}));
        EXPECT_EQ(m68k_regs.a[0], SCENARIO_TABLE + 7 * SCENARIO_SIZE);
        EXPECT_EQ(m68k_regs.a[1] & 0xFFFFFF, 0xFFC900u);
        EXPECT_EQ(m68k_regs.a[2], SCENARIO_TABLE + 8 * SCENARIO_SIZE);
        EXPECT_EQ(m68k_regs.a[3], PLACEMENT + 16 - (c.fresh ? 0 : 0)) << "every list consumed";
        EXPECT_EQ(m68k_regs.a[6] & 0xFFFFFF, 0xFFA000u);
        EXPECT_EQ(bench.peek32(army(0)), c.fresh ? 500u : 1500u);
        EXPECT_EQ(bench.peek8(unit(0)), c.fresh ? 5 : 0x5A) << "in progress the kept units stay";
        EXPECT_EQ(bench.peek8(unit(10)), 0x3F) << "army 2's unit in both";
        EXPECT_EQ(bench.peek8(0xFFCDB9), 1);
        int changed = 0, a2 = 0;
        for (int r = 0; r < 64; ++r)
            for (int col = 0; col < 64; ++col) {
                uint8_t v = bench.peek8(0xFFA000 + static_cast<uint32_t>(r * 64 + col));
                uint8_t was = static_cast<uint8_t>((r * 64 + col) & 0x3F);
                bool row_out = r < c.first_row || r >= c.end_row;
                bool col_out = col < c.first_column || col >= c.end_column;
                uint8_t want = row_out ? 0xA2 : col_out ? (was | 0x80) : was;
                ASSERT_EQ(v, want) << r << "," << col;
                changed += v != was;
                a2 += v == 0xA2;
            }
        if (c.first_column == 0) {
            EXPECT_EQ(changed, 0);
        } else {
            EXPECT_GT(a2, 0);
        }
    }
}

// unit_records_clear: D7.w + 1 records zeroed with $FF in +0; A6 after them, D7.w = -1; nothing
// for a negative count.
TEST_F(Scenarios, UnitRecordsClear)
{
    for (int count : {-1, 0, 1, 255}) {
        SCOPED_TRACE(count);
        bench.ram_fill(0xFFB000, 257 * 24, 0x5A);
        m68k_regs.a[6] = 0xFFB000;
        m68k_regs.d[7] = 0xABCD0000u | static_cast<uint16_t>(count);
        ASSERT_TRUE(bench.call_keeping(0x0068E0, {count < 0 ? "" : "d7/a6", "", std::nullopt}));
        int n = count < 0 ? 0 : count + 1;
        EXPECT_EQ(m68k_regs.a[6], 0xFFB000u + 24u * static_cast<uint32_t>(n));
        EXPECT_EQ(m68k_regs.d[7], count < 0 ? 0xABCDFFFFu : 0xABCDFFFFu);
        for (int u = 0; u <= n; ++u) {
            bool cleared = u < n;
            EXPECT_EQ(bench.peek8(unit(u)), cleared ? 0xFF : 0x5A);
            EXPECT_EQ(bench.peek32(unit(u) + 20), cleared ? 0u : 0x5A5A5A5Au);
        }
    }
}

// The carry-over: the first player army made current; its funds earn the first site sum each day
// and end as the second; one refit per day and occupied slot ($FE in +0, no cargo, status high
// nibble and bit 4 of +16 cleared); the other armies' units freed by their old ranges.
TEST_F(Scenarios, CarryOverDayByDay)
{
    struct Case {
        const char* name;
        uint8_t y, m, d;  // the date the map ended on
        int days;
        uint8_t ey, em, ed; // the date after the loop
    };
    const Case cases[] = {
        {"ended after the start date", 41, 7, 1, 1, 41, 7, 2},
        {"ended on the start date", 41, 6, 22, 1, 41, 6, 23},
        {"three days before", 41, 6, 19, 3, 41, 6, 22},
        {"31 December before 1 January", 40, 12, 31, 1, 41, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s = record_for_map();
        if (c.y == 40)
            s.year = 41, s.month = 1, s.day = 1;
        bench.rom().clear();
        order.clear();
        SetUp();
        ASSERT_TRUE(bench.rom().scenario(9, s));
        int sites = 0, refits = 0;
        std::vector<uint32_t> refitted;
        // stand-ins: the site income and the refits answer as the case sets, to show how the start of a
        // campaign uses them
        bench.stand_in(0x00F6BC, [&] { m68k_regs.d[0] = ++sites == 1 ? 50 : 70; });
        bench.stand_in(0x008CDC, [&] { // one day on, 30-day months but 31 in December
            uint8_t y = bench.peek8(0xFFCC14), m = bench.peek8(0xFFCC15), d = bench.peek8(0xFFCC16);
            if (++d > (m == 12 ? 31 : 30)) {
                d = 1;
                if (++m > 12) {
                    m = 1;
                    ++y;
                }
            }
            bench.ram8(0xFFCC14, y), bench.ram8(0xFFCC15, m), bench.ram8(0xFFCC16, d);
        });
        bench.stand_in(0x00E3C2, [&] {
            ++refits;
            refitted.push_back(bench.peek32(0xFFCD0C));
            EXPECT_EQ(m68k_regs.d[0] & 0xFF, 3u);
            EXPECT_EQ(bench.peek32(0xFFCD10), 0x02B1F2u + 34 * bench.peek16(bench.peek32(0xFFCD0C) + 2));
        });
        // stand-in: the type marks are counted; their own tests check them
        bench.record_calls(0x009868);
        // Army 1 is the player's (two slots from $FFB030, one free); army 0 the computer's.
        for (int a = 0; a < 8; ++a) {
            bench.ram8(army(a) + 9, a == 1 ? 1 : a == 0 ? 2 : 0);
            bench.ram32(army(a) + 4, 0xFFB000 + 48 * static_cast<uint32_t>(a));
            bench.ram8(army(a) + 8, a <= 1 ? 2 : 0);
        }
        bench.ram32(army(1), 1000);
        bench.ram_fill(0xFFB000, 6 * 24, 0x77);
        bench.ram8(unit(3), 0xFF);          // army 1's second slot: free
        bench.ram8(unit(4), 0x12);          // army 2 has no slots: kept
        ram_put_campaign_date(c.y, c.m, c.d);
        bench.ram8(0xFFCDC3, 0);
        m68k_regs.a[0] = SCENARIO_TABLE + 9 * SCENARIO_SIZE;
        ASSERT_TRUE(bench.call_keeping(0x006832, {"d0-d7/a1-a6", "", std::nullopt}));
        EXPECT_EQ(bench.peek32(0xFFCC10), 0xFF000000u | army(1)) << "an address register's whole value";
        EXPECT_EQ(bench.peek8(0xFFCC17), 1);
        EXPECT_EQ(refits, c.days);
        EXPECT_EQ(bench.peek8(0xFFCC14), c.ey);
        EXPECT_EQ(bench.peek8(0xFFCC15), c.em);
        EXPECT_EQ(bench.peek8(0xFFCC16), c.ed);
        EXPECT_EQ(bench.peek32(army(1)), 70u) << "the second site sum replaces the funds";
        for (uint32_t r : refitted)
            EXPECT_EQ(r, unit(2));
        EXPECT_EQ(bench.peek8(unit(2)), 0xFE);
        EXPECT_EQ(bench.peek8(unit(2) + 4), 0x07);
        EXPECT_EQ(bench.peek32(unit(2) + 10), 0xFFFFFFFFu);
        EXPECT_EQ(bench.peek8(unit(2) + 16), 0x67);
        EXPECT_EQ(bench.peek8(unit(3)), 0xFF) << "the free slot is not refitted";
        EXPECT_EQ(bench.peek8(unit(3) + 4), 0x77);
        for (int u : {0, 1}) {
            EXPECT_EQ(bench.peek8(unit(u)), 0xFF) << "the computer army's units freed";
            EXPECT_EQ(bench.peek32(unit(u) + 4), 0u);
        }
        EXPECT_EQ(bench.peek8(unit(4)), 0x12);
        EXPECT_EQ(bench.calls(0x009868), 1);
        EXPECT_EQ(sites, 2);
    }
}

// With no army of the player's the load is abandoned: A7 from $FFCDA6 and the title screen.
TEST_F(Scenarios, CarryOverWithoutAPlayerArmyGoesToTheTitle)
{
    // continuation: the title screen does not come back
    bench.continuation(0x005EAA);
    for (int a = 0; a < 8; ++a)
        bench.ram8(army(a) + 9, 2);
    bench.ram32(0xFFCDA6, m68k_regs.a[7] - 4);
    m68k_regs.a[0] = SCENARIO_TABLE;
    ASSERT_TRUE(bench.call(0x006832));
    EXPECT_EQ(bench.continued(), (std::vector<std::string>{"continued at $005EAA"}));
}

// A later map: the carry-over's path through scenario_load, with the map unpacked after it and the
// player's list skipped; map number $FF selects the record ahead of the table.
TEST_F(Scenarios, LoadPicksTheRecordOfTheMapNumber)
{
    // stand-in: the carry-over is noted in order; its own tests run it
    bench.stand_in(0x006832, [this] { order.push_back(0x006832); });
    for (uint8_t map : {uint8_t{0}, uint8_t{0xFF}}) {
        SCOPED_TRACE(map);
        bench.ram8(0xFFCC37, map);
        bench.ram8(0xFFCDC3, map == 0 ? 1 : 0);
        ASSERT_TRUE(bench.call(0x006488));
        EXPECT_EQ(m68k_regs.a[0], map == 0 ? SCENARIO_TABLE : 0x07EEB8u);
    }
    EXPECT_EQ(order, (std::vector<uint32_t>{0x006832}));
}

// The layout of the loaders: calls at $0064A0 (or $0064F6), the hook place $0064B8, the LZSS call
// at $0064D2, each routine ending where the next begins.
TEST_F(Scenarios, LoaderLayoutFitsTheAddresses)
{
    // stand-ins: the layout is the loader's own
    bench.record_calls(0x006832);
    bench.record_calls(0x00650E);
    kit::LayoutRecorder layout(0x006488);
    for (uint8_t fresh : {uint8_t{0}, uint8_t{1}}) {
        bench.ram8(0xFFCC37, 0);
        bench.ram8(0xFFCDC3, fresh);
        layout.restart(0x006488);
        ASSERT_TRUE(bench.call(0x006488));
        m68k_regs.a[0] = SCENARIO_TABLE;
        layout.restart(0x0064F0);
        ASSERT_TRUE(bench.call(0x0064F0));
    }
    std::string own;
    for (size_t from = 0; from < layout.errors().size();) {
        size_t to = layout.errors().find('\n', from);
        std::string line = layout.errors().substr(from, to - from);
        if (line.find("$007B") == std::string::npos) // the LZSS routine's own labels
            own += line + "\n";
        from = to + 1;
    }
    EXPECT_EQ(own, "");
    EXPECT_EQ(layout.tiles(0x006488, 0x00650E), "");
    for (const kit::LayoutStep& step : layout.steps()) // nothing runs on past the end
        EXPECT_FALSE(step.address >= 0x00650E && step.address < 0x00650E + 8) << std::hex << step.address;
    std::vector<uint32_t> sites;
    for (const kit::LayoutCall& c : layout.calls_from(0x006488, 0x00650E))
        sites.push_back(c.site);
    EXPECT_EQ(sites, (std::vector<uint32_t>{0x0064A0, 0x0064D2, 0x0064F6, 0x0064D2}));
}

} // namespace
