// The pass group's loops and table walks against reference 68000 programs written from their
// step lists: agreement access by access on a small world of two armies, with models of the
// landed callees on both sides.
#include "game/cpu_turn/construction_reference_programs.h"
#include "game/cpu_turn/construction_test_support.h"

#include <memory>

namespace {

using namespace construction_test;

// Type numbers for the unit records and the ROM type table. world() fills both from the same
// UnitType and changes only the weapon between them: D_FOOT carries weapon 1, D_GUN weapon 2.
enum ConstructionDiffTypes : uint16_t { D_FOOT = 1, D_GUN = 2 };

// The low bits of the status byte are the strength and bit 4 means aboard, so 0x13 is a unit of
// strength 3 that is being carried. Ammo 9 lets a placed unit pass the construction pass's test
// for ammo other than 0; a test that wants the empty case writes 0 afterwards.
void diff_put(GuestBench& b, unsigned slot, uint8_t row, uint8_t column, uint16_t type, uint8_t army_number,
              uint8_t status = 0x03, uint8_t flags = 0)
{
    put_unit(b, slot, row, column, type, army_number, status, 20, flags);
    b.ram8(unit_record(slot) + unit::AMMO, 9);
}

// The callees as models on both sides: the reach (a diamond of points around the start), the
// neighbour list with occupants, the terrain look-ups (the code is the feature code), the cell
// index, the alliance test, the weapon record and the marks of the six neighbours.
void models(GuestBench& b)
{
    // Both clears leave the low word of D7 at $FFFF, as a finished dbf loop does, and keep the
    // high word. Register contents after a call are part of what a caller may see, so the model
    // has to set them too.
    for (uint32_t clear : {0x01F6B0u, 0x01F6CEu}) {
        uint32_t map = clear == 0x01F6B0u ? SCORE_MAP : AVOID_MAP;
        b.stand_in(clear, [&b, map] {
            b.ram_fill(map, WORK_MAP_SIZE, 0);
            m68k_regs.d[7] |= 0xFFFF;
        });
    }
    // Each step costs 10 points and distance is rows plus columns, so 250 points reach 25 steps
    // and the largest real value, 250, stays apart from $FF for unreached. A wall cell gets $FF
    // itself but does not block the cells behind it. Movement class and army are ignored.
    b.stand_in(0x01FA46, [&b] {
        int row = b.peek8(REACH_START_ROW) & 0x3F, column = b.peek8(REACH_START_COLUMN) & 0x3F;
        int points = b.peek16(REACH_POINTS);
        for (int i = 0; i < 4096; ++i) {
            int d = std::abs(i / 64 - row) + std::abs(i % 64 - column);
            bool wall = b.peek8(MAP_CELLS + static_cast<uint32_t>(i)) == WALL;
            b.ram8(SPENT_MAP + static_cast<uint32_t>(i), static_cast<uint8_t>(!wall && 10 * d <= points ? 10 * d : 0xFF));
        }
    });
    // Neighbours on a map whose odd rows sit half a cell to the right, hence the shift by the
    // row's lowest bit. The order starts at the upper left and goes clockwise: (5, 5) gives (4,
    // 5), (4, 6), (5, 6), (6, 6), (6, 5), (5, 4). Off the map the result is false, though nr and
    // nc are still written.
    auto neighbour = [](int r, int c, int k, int& nr, int& nc) {
        int p = r & 1;
        const int steps[6][2] = {{-1, -1 + p}, {-1, p}, {0, 1}, {1, p}, {1, -1 + p}, {0, -1}};
        nr = r + steps[k][0];
        nc = c + steps[k][1];
        return nr >= 0 && nr < 64 && nc >= 0 && nc < 64;
    };
    // An off-map neighbour gets $FFFF for its cell and for its occupant. An occupant word holds
    // the slot within the army in the high byte and the army in the low byte: record 8 is slot 0,
    // army byte 1. Records whose row byte is $FE or more are not on the map, and the last matching
    // record wins. The occupant words start one word into their list.
    b.stand_in(0x01F446, [&b, neighbour] {
        int r = b.peek8(HC_ORIGIN_ROW), c = b.peek8(HC_ORIGIN_COLUMN);
        for (int k = 0; k < 6; ++k) {
            int nr, nc;
            bool on = neighbour(r, c, k, nr, nc);
            uint32_t at = 2 * static_cast<uint32_t>(k);
            b.ram16(HC_NEIGHBOURS + at, on ? static_cast<uint16_t>(nr << 8 | nc) : 0xFFFF);
            uint16_t occupant = on ? 0xFFFF : 0xFFFF;
            for (unsigned u = 0; on && u < 16; ++u) {
                uint32_t rec = unit_record(u);
                if (b.peek8(rec) < 0xFE && (b.peek8(rec) & 0x3F) == nr && b.peek8(rec + 1) == nc)
                    occupant = static_cast<uint16_t>((u % 8) << 8 | b.peek8(rec + unit::ARMY));
            }
            b.ram16(HC_OCCUPANT + 2 + at, occupant);
        }
    });
    // Adding k gives the six neighbours different bytes, so a wrong order or a wrong centre shows
    // in the score map. Base 135 around (8, 8) writes 135 at (7, 7) up to 140 at (8, 7). A later
    // mark overwrites an earlier one, which makes the map order of the caller's scan matter.
    b.stand_in(0x020138, [&b, neighbour] {
        int r = b.peek8(AI_MARK_ROW), c = b.peek8(AI_MARK_COLUMN);
        for (int k = 0; k < 6; ++k) {
            int nr, nc;
            if (neighbour(r, c, k, nr, nc))
                b.ram8(SCORE_MAP + cell(nr, nc), static_cast<uint8_t>(b.peek8(AI_MARK_BASE) + k));
        }
    });
    // Codes from 69 up read as 0, so the corridor code with bit 7 set that world() puts at (2, 2)
    // has no corridor entry here.
    auto feature = [](uint8_t code) -> uint32_t { return code < 69 ? code : 0; };
    b.stand_in(0x020214, [&b, feature] {
        m68k_regs.d[0] = feature(b.peek8(MAP_CELLS + cell(m68k_regs.d[2] & 0x3F, m68k_regs.d[1] & 0x3F)));
    });
    b.stand_in(0x020226, [feature] { m68k_regs.d[0] = feature(static_cast<uint8_t>(m68k_regs.d[0])); });
    b.stand_in(0x01F8EA, [] { m68k_regs.d[1] = (m68k_regs.d[2] & 0x3F) * 64 + (m68k_regs.d[1] & 0x3F); });
    // The address is cut to 24 bits because the 68000 ignores the top byte of an address register
    // on the bus.
    b.stand_in(0x01F730, [&b] { m68k_regs.a[6] = unit_type_record(b.peek16((m68k_regs.a[0] & 0xFFFFFF) + unit::TYPE)); });
    // Weapon records are 14 bytes apart: weapon 2 lies 28 bytes in, at $030DB2. Both the offset in
    // D0 and the address in A2 are left for the caller.
    b.stand_in(0x020124, [] {
        m68k_regs.d[0] = (m68k_regs.d[0] & 0xFFFF) * 14;
        m68k_regs.a[2] = 0x030D96 + m68k_regs.d[0];
    });
    // The answer is given twice, as the common alliance bits in D0 and as the Z flag, so a caller
    // may branch straight after the call. N, V and C are cleared and X is kept. With the mask
    // 0x05, army 2 shares bits, army 1 (0x02) shares none, and an owner number of 8 or more counts
    // as no ally.
    b.stand_in(0x01ABB4, [&b] {
        uint8_t n = static_cast<uint8_t>(m68k_regs.d[0]);
        uint32_t v = n < 8 ? (b.peek8(AI_ALLIANCE) & b.peek8(army_record(n & 7) + army::ALLIANCE)) : 0;
        m68k_regs.d[0] = v;
        m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & ~0x0Fu) | (v == 0 ? 4u : 0u));
    });
    b.stand_in(0x02026A, [&b] { b.ram8(SCORE_MAP + cell(5, 8), 0); });
    b.stand_in(0x01F70A, [&b] {
        uint32_t u = m68k_regs.a[0] & 0xFFFFFF;
        m68k_regs.d[0] = b.peek8(u) < 0xFE && !(b.peek8(u + unit::STATUS) & 0x80) ? 1 : 0;
    });
    // With set_current_unit among these, AI_UNIT is not moved on by the walk: it stays at record 0
    // as world() wrote it, and the range model below hands that record back in A0 whichever unit
    // is acting.
    for (uint32_t plain : {0x01FAD0u, 0x01EE6Eu, 0x01F994u, 0x01BB5Eu})
        b.stand_in(plain, nullptr);
    // The reach for the pass: A0 = the acting unit as the real one leaves it.
    b.stand_in(0x01EEC8, [&b] { m68k_regs.a[0] = b.peek32(AI_UNIT); });
    // The best score (the first of equal ones), $FFFF when none is above 0.
    b.stand_in(0x01F36C, [&b] {
        // Starting at 0 with a strict comparison passes over cells of score 0 and keeps the first
        // of equals. $FFFF puts $FF in AI_DEST_ROW, the byte the passes test for no destination. A
        // best score at map offset 9 gives $0009, row 0 and column 9.
        uint8_t best = 0;
        uint16_t at = 0xFFFF;
        for (uint32_t i = 0; i < 4096; ++i)
            if (b.peek8(SCORE_MAP + i) > best) {
                best = b.peek8(SCORE_MAP + i);
                at = static_cast<uint16_t>((i / 64) << 8 | (i % 64));
            }
        b.ram16(AI_DEST, at);
    });
    // Rows plus columns between the cell in D2/D1 and the one in D4/D3. Only the low byte of D0 is
    // replaced, as callers compare it as a byte.
    b.stand_in(0x01FAA6, [] {
        auto& d = m68k_regs.d;
        int dr = std::abs(static_cast<int>(d[2] & 0x3F) - static_cast<int>(d[4] & 0x3F));
        int dc = std::abs(static_cast<int>(d[1] & 0x3F) - static_cast<int>(d[3] & 0x3F));
        d[0] = (d[0] & ~0xFFu) | static_cast<uint32_t>(dr + dc);
    });
    // 50 is below the limit of 250, so an own site counts for scoring unless a test puts another
    // value here.
    b.stand_in(0x00CA00, [] { m68k_regs.d[1] = 50; });
}

// The sub-passes of the passes, noted on both sides by a byte count at $FF0F00 + k.
void sub_passes(GuestBench& b, std::initializer_list<uint32_t> entries)
{
    uint32_t k = 0;
    for (uint32_t entry : entries) {
        uint32_t at = 0xFF0F00 + k++;
        // Adding one instead of setting a flag makes a second call as visible as a missing one.
        // The replaced sub-pass does nothing else, so scores a test has put in the map are still
        // there when the destination is picked.
        b.stand_in(entry, [&b, at] { b.ram8(at, static_cast<uint8_t>(b.peek8(at) + 1)); });
    }
}

// Army 0 (units 0-3) and army 1 (8-9) on a 16 x 16 map of plain ground with enemy, allied and
// nobody's sites, corridor and swap cells.
void world(GuestBench& b)
{
    // The high four bits are the owner's army number, which site scoring compares with AI_ARMY:
    // 0x13 belongs to army 1, 0x24 to army 2, while 0x94 and plain's 0x81 name numbers beyond the
    // armies. Codes left to the default have owner 0, the acting army.
    ASSERT_TRUE(b.rom().pattern(TERRAIN_CLASSES, 100, [](uint32_t f) -> uint32_t {
        switch (f) {
        case ENEMY3: return 0x13;
        case ENEMY4: return 0x14;
        case ENEMY0: return 0x10;
        case ALLY4: return 0x24;
        case NOBODY4: return 0x94;
        default: return f == PLAIN ? 0x81 : 0x00;
        }
    }));
    ASSERT_TRUE(b.rom().pattern(CLASS_VALUES, 100, [](uint32_t f) { return f == HILL ? 5 : f == PLAIN ? 1 : 0; }));
    UnitType t;
    t.move_points = 3;
    t.movement_class = 1;
    t.full_strength = 8;
    t.capacity = 0x2000; // mode 1
    t.weapons = {1, 0, 0, 0};
    ASSERT_TRUE(b.rom().unit_type(D_FOOT, t));
    t.weapons = {2, 0, 0, 0};
    ASSERT_TRUE(b.rom().unit_type(D_GUN, t));
    ASSERT_TRUE(b.rom().weapon(1, close_weapon(30)));
    Weapon site;
    site.initiative = 2;
    site.full_ammo = {0, 1, 0, 0};
    ASSERT_TRUE(b.rom().weapon(2, site));
    // $FF in the row byte marks a record as empty. This has to run before the units are placed,
    // just as the wall fill has to come before the plain square and that before the single cells
    // laid over it.
    for (int i = 0; i < 256; ++i)
        b.ram8(unit_record(static_cast<unsigned>(i)), 0xFF);
    b.ram_fill(MAP_CELLS, 4096, WALL);
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c)
            b.ram8(MAP_CELLS + cell(r, c), PLAIN);
    b.ram8(MAP_CELLS + cell(4, 7), HILL);
    b.ram8(MAP_CELLS + cell(8, 5), ENEMY4);
    b.ram8(MAP_CELLS + cell(5, 8), ENEMY3);
    b.ram8(MAP_CELLS + cell(1, 1), ENEMY0);
    b.ram8(MAP_CELLS + cell(1, 2), ALLY4);
    b.ram8(MAP_CELLS + cell(1, 3), NOBODY4);
    b.ram8(MAP_CELLS + cell(8, 8), CORRIDOR);
    b.ram8(MAP_CELLS + cell(9, 9), SWAP);
    // The corridor search compares whole bytes, so this cell must be left out of it despite its
    // low bits.
    b.ram8(MAP_CELLS + cell(2, 2), CORRIDOR | 0x80);
    for (unsigned n = 0; n < 3; ++n) {
        uint32_t at = army_record(n);
        b.ram32(at + army::FIRST_UNIT, ptr(unit_record(8 * n)));
        b.ram8(at + army::SLOT_COUNT, 4);
        b.ram8(at + army::ALLIANCE, n == 0 ? 0x05 : n == 1 ? 0x02 : 0x05);
    }
    // Units 0 to 3 all stand next to (5, 6), the destination set below, so a partner search there
    // meets another type, a unit that fits, the acting unit and one aboard. The enemy at (4, 5)
    // touches (5, 5) but not (5, 6).
    diff_put(b, 0, 5, 5, D_GUN, 0);
    diff_put(b, 1, 5, 7, D_FOOT, 0, 0x03);
    diff_put(b, 2, 6, 6, D_FOOT, 0, 0x05);
    diff_put(b, 3, 4, 6, D_FOOT, 0, 0x13);
    diff_put(b, 8, 4, 5, D_FOOT, 1, 0x03);
    b.ram8(AI_ARMY, 0);
    // Home and enemy base lie on row 8 with the corridor cell (8, 8) midway. Each is 6 steps away,
    // 60 points, so the cell is worth 255 - 120 = 135.
    b.ram8(AI_HOME_ROW, 8);
    b.ram8(AI_HOME_COLUMN, 2);
    b.ram8(AI_ENEMY_ROW, 8);
    b.ram8(AI_ENEMY_COLUMN, 14);
    b.ram32(AI_FIRST_UNIT, ptr(unit_record(0)));
    b.ram8(AI_SLOT_COUNT, 4);
    b.ram8(AI_ALLIANCE, 0x05);
    b.ram32(AI_UNIT, ptr(unit_record(0)));
    b.ram32(AI_UNIT_TYPE, unit_type_record(D_GUN));
    // The merge fields describe unit 2 as the acting unit: same type, slot 2, strength 5. They
    // must be kept in step with its record above.
    b.ram16(AI_MERGE_TYPE, D_FOOT);
    b.ram8(AI_MERGE_INDEX, 2);
    b.ram8(AI_MERGE_STRENGTH, 5);
    b.ram8(AI_DEST_ROW, 5);
    b.ram8(AI_DEST_COLUMN, 6);
    models(b);
}

// One harness serves the whole suite and is built once. Without the assembler tools it stays null,
// so SetUp has to skip each test before agrees() can use it.
struct PassDiff : ::testing::Test {
    static std::unique_ptr<DiffHarness> harness;
    static void SetUpTestSuite()
    {
        if (!DiffHarness::available())
            return;
        harness = std::make_unique<DiffHarness>(construction_reference_pieces(),
                                                std::vector<RegistrationFn>{register_game_routines});
        harness->common(world);
    }
    static void TearDownTestSuite() { harness.reset(); }
    void SetUp() override
    {
        if (!DiffHarness::available())
            GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
        ASSERT_TRUE(harness->ready()) << harness->error();
    }
    static ::testing::AssertionResult agrees(uint32_t entry, const DiffHarness::Prepare& prepare = nullptr)
    {
        return harness->agrees(entry, prepare);
    }
};
std::unique_ptr<DiffHarness> PassDiff::harness;

TEST_F(PassDiff, CorridorSearch)
{
    EXPECT_TRUE(agrees(0x01C0CA));
    // Unreached corridor cells (the overflow), none at all.
    EXPECT_TRUE(agrees(0x01C0CA, [](GuestBench& b) { b.ram8(MAP_CELLS + cell(30, 30), CORRIDOR); }));
    // With (8, 8) plain no byte equal to the corridor code is left, so no value is stored and no
    // neighbour marked. In the case before, (30, 30) is beyond 25 steps from both bases: $FF + $FF
    // carries, 250 takes the sum's place, and the cell is worth 5.
    EXPECT_TRUE(agrees(0x01C0CA, [](GuestBench& b) { b.ram8(MAP_CELLS + cell(8, 8), PLAIN); }));
}

TEST_F(PassDiff, MergeMarksAndPartnerPick)
{
    // Unit 2 (strength 5) acting: unit 1 (3) fits, unit 3 is aboard, unit 0 another type.
    EXPECT_TRUE(agrees(0x01C4A2, [](GuestBench&) { m68k_regs.a[6] = unit_type_record(D_FOOT); }));
    // 5 + 4 is too much; an acting index of 1 passes unit 1 over.
    EXPECT_TRUE(agrees(0x01C4A2, [](GuestBench& b) {
        b.ram8(unit_record(1) + unit::STATUS, 0x04);
        m68k_regs.a[6] = unit_type_record(D_FOOT);
    }));
    EXPECT_TRUE(agrees(0x01C4A2, [](GuestBench& b) {
        b.ram8(AI_MERGE_INDEX, 1);
        b.ram8(AI_SLOT_COUNT, 0);
        m68k_regs.a[6] = unit_type_record(D_FOOT);
    }));
    // The pick around (5, 6): unit 1 at (5, 7) on plain, on a hill, none fitting, an enemy only.
    for (uint8_t code : {PLAIN, HILL}) {
        EXPECT_TRUE(agrees(0x01C526, [code](GuestBench& b) {
            b.ram8(MAP_CELLS + cell(5, 7), code);
            m68k_regs.a[0] = unit_record(2);
        }));
    }
    EXPECT_TRUE(agrees(0x01C526, [](GuestBench& b) {
        // 6 and unit 1's strength 3 make 9, more than the type's full strength of 8.
        b.ram8(AI_MERGE_STRENGTH, 6);
        m68k_regs.a[0] = unit_record(2);
    }));
    EXPECT_TRUE(agrees(0x01C526, [](GuestBench& b) {
        // Of the neighbours of (4, 4), just (4, 5) is occupied, by the unit of army 1.
        b.ram8(AI_DEST_COLUMN, 4);
        b.ram8(AI_DEST_ROW, 4);
        m68k_regs.a[0] = unit_record(2);
    }));
    EXPECT_TRUE(agrees(0x01C5DC, [](GuestBench&) {
        // Column in D1 and row in D2, the order the cell routines take: (4, 7) is the hill, whose
        // class value is 5 against 1 for plain.
        m68k_regs.d[1] = 7;
        m68k_regs.d[2] = 4;
    }));
}

TEST_F(PassDiff, SupplyClaimsAndTheirClearing)
{
    EXPECT_TRUE(agrees(0x01C85C, [](GuestBench& b) { b.ram8(unit_record(0) + unit::AMMO, 8); }));
    EXPECT_TRUE(agrees(0x01C85C, [](GuestBench& b) { b.ram8(unit_record(0) + unit::AMMO, 7); }));
    EXPECT_TRUE(agrees(0x01C8B8, [](GuestBench& b) {
        // A step of 7 does not divide the row length of 64, so the marked columns shift from row
        // to row. The even 9 in the score map then shows for each cell whether it was touched.
        for (uint32_t i = 0; i < 4096; i += 7)
            b.ram8(AVOID_MAP + i, 1);
        b.ram_fill(SCORE_MAP, 4096, 9);
    }));
}

TEST_F(PassDiff, EnemySitesAndTheSlotOneWeapon)
{
    EXPECT_TRUE(agrees(0x01C9B8, [](GuestBench&) { m68k_regs.a[0] = unit_record(0); }));
    // The unit on an enemy site; army 2 no longer allied.
    EXPECT_TRUE(agrees(0x01C9B8, [](GuestBench& b) {
        b.ram8(MAP_CELLS + cell(5, 5), ENEMY3);
        b.ram8(AI_ALLIANCE, 0x01);
        m68k_regs.a[0] = unit_record(0);
    }));
    for (unsigned slot : {0u, 1u}) {
        EXPECT_TRUE(agrees(0x01CA2E, [slot](GuestBench&) {
            m68k_regs.a[0] = unit_record(slot);
            m68k_regs.a[6] = unit_type_record(slot ? D_FOOT : D_GUN);
        }));
    }
    EXPECT_TRUE(agrees(0x01CA2E, [](GuestBench& b) {
        b.ram8(unit_record(0) + unit::AMMO, 0);
        m68k_regs.a[0] = unit_record(0);
        m68k_regs.a[6] = unit_type_record(D_GUN);
    }));
}

// The arrived unit at (5, 5): the site of entry 5 at each neighbour in turn, at none, and at two
// (the first in candidate order builds). The table after the routine stays as written.
TEST_F(PassDiff, BuildBesideSiteFive)
{
    auto beside = [](std::initializer_list<int> ks) {
        return [ks](GuestBench& b) {
            ASSERT_TRUE(b.rom().pattern(SITE_TABLE, 100, [](uint32_t f) { return f == BESIDE ? 5 : f == HILL ? 4 : 0; }));
            // The neighbours of (5, 5) in candidate order, so an index here is the number of the
            // test that should find the site. The table holds for an odd row only.
            const int cells[6][2] = {{4, 5}, {4, 6}, {5, 6}, {6, 6}, {6, 5}, {5, 4}};
            for (int k : ks)
                b.ram8(MAP_CELLS + cell(cells[k][0], cells[k][1]), BESIDE);
            b.ram8(MAP_CELLS + cell(4, 4), BESIDE); // two steps off
            b.ram8(unit_record(0) + ai_unit::MISSION, ARRIVED);
            b.stand_in(0x01FAEC, nullptr);
            // Keeps the item number from D0 and counts the calls: a find leaves 5 and 1, and two
            // sites must still leave a count of 1.
            b.stand_in(0x00BF24, [&b] {
                b.ram8(0xFF0F10, static_cast<uint8_t>(m68k_regs.d[0]));
                b.ram8(0xFF0F11, static_cast<uint8_t>(b.peek8(0xFF0F11) + 1));
            });
            m68k_regs.a[0] = unit_record(0);
        };
    };
    for (int k = 0; k < 6; ++k)
        EXPECT_TRUE(agrees(0x01C28E, beside({k}))) << "neighbour " << k;
    EXPECT_TRUE(agrees(0x01C28E, beside({})));
    EXPECT_TRUE(agrees(0x01C28E, beside({4, 1})));
}

TEST_F(PassDiff, SiteScores)
{
    // Home is (8, 2). The own site at (8, 7) is 5 cells away, so its score 2 is taken back to 0;
    // the one at (8, 9) is 7 away and keeps it. The site at (3, 3) scores 9, and the one under the
    // unit goes from 9 to 10. Plain has item 5, which is neither 0 nor 7, and scores nothing. With
    // a site byte of 250 both own sites are passed over.
    auto scored = [](int row, int column, uint8_t site_byte) {
        return [row, column, site_byte](GuestBench& b) {
            ASSERT_TRUE(b.rom().pattern(ITEM_TABLE, 100, [](uint32_t f) {
                return f == OWN_SITE ? 0 : f == BUILD ? 7 : f == PLAIN ? 5 : 0xFF;
            }));
            ASSERT_TRUE(b.rom().pattern(SITE_TABLE, 100, [](uint32_t f) { return f == OWN_SITE ? 2 : f == BUILD ? 9 : 0; }));
            b.ram8(MAP_CELLS + cell(8, 7), OWN_SITE);
            b.ram8(MAP_CELLS + cell(8, 9), OWN_SITE);
            b.ram8(MAP_CELLS + cell(3, 3), BUILD);
            b.ram8(MAP_CELLS + cell(row, column), BUILD);
            // The word write sets the start row and the start column together, as the column byte
            // follows the row byte.
            b.ram16(AI_START_ROW, static_cast<uint16_t>(row << 8 | column));
            b.stand_in(0x00CA00, [site_byte] { m68k_regs.d[1] = site_byte; });
        };
    };
    EXPECT_TRUE(agrees(0x01BFE2, scored(5, 5, 50)));
    EXPECT_TRUE(agrees(0x01BFE2, scored(12, 1, 250)));
}

TEST_F(PassDiff, SupplyNeedScores)
{
    auto need = [](uint8_t supply, uint8_t held, uint8_t flags24, uint8_t code) {
        return [supply, held, flags24, code](GuestBench& b) {
            ASSERT_TRUE(b.rom().pattern(0x0E0000, 256, [](uint32_t) { return 1; }));
            for (uint32_t g = 0; g < 16; ++g) {
                // The service rows all point at the block of ones. Among the own-site rows only
                // row 0 does; the others point just past its 256 bytes.
                ASSERT_TRUE(b.rom().be32(SERVICE_ROWS + 4 * g, 0x0E0000));
                ASSERT_TRUE(b.rom().be32(OWN_SITE_ROWS + 4 * g, g == 0 ? 0x0E0000 : 0x0E0100));
            }
            Weapon w;
            w.full_ammo = {0, 200, 0, 0};
            ASSERT_TRUE(b.rom().weapon(5, w));
            UnitType t;
            t.move_points = 30;
            t.flags24 = flags24;
            t.flags25 = 0x40;
            t.weapons = {5, 5, 1, 0};
            ASSERT_TRUE(b.rom().unit_type(7, t));
            for (unsigned slot : {1u, 2u}) {
                b.ram16(unit_record(slot) + unit::TYPE, 7);
                b.ram8(unit_record(slot) + unit::SUPPLY, supply);
                b.ram8(unit_record(slot) + unit::AMMO, held);
                b.ram8(unit_record(slot) + unit::FLAGS, 0x20);
            }
            b.ram8(unit_record(2) + unit::STATUS, 0x45);
            // $FE in the row byte takes unit 3 off the map, as site and cell scans accept only
            // rows below $FE.
            b.ram8(unit_record(3), 0xFE);
            b.ram8(MAP_CELLS + cell(5, 7), code);
            b.ram8(AI_SERVICE_FLAGS, 0x80);
        };
    };
    EXPECT_TRUE(agrees(0x01C6C2, need(200, 10, 0x08, PLAIN)));
    EXPECT_TRUE(agrees(0x01C6C2, need(200, 100, 0x08, PLAIN)));
    EXPECT_TRUE(agrees(0x01C6C2, need(60, 100, 0x18, PLAIN)));
    EXPECT_TRUE(agrees(0x01C6C2, need(10, 0, 0x08, OWN_SITE)));
    EXPECT_TRUE(agrees(0x01C6C2, need(10, 0, 0x04, PLAIN)));
}

TEST_F(PassDiff, PassWalks)
{
    // Construction: unit 0 marked, unit 1 with a chosen cell, unit 2 without; the gun type
    // can build.
    EXPECT_TRUE(agrees(0x01BF56, [](GuestBench& b) {
        UnitType t;
        // Bit 3 is the one the construction pass tests for a type that can build.
        t.flags25 = 0x08;
        t.full_strength = 8;
        ASSERT_TRUE(b.rom().unit_type(6, t));
        for (unsigned slot : {0u, 1u, 2u})
            b.ram16(unit_record(slot) + unit::TYPE, 6);
        b.ram8(unit_record(0) + ai_unit::MISSION, ARRIVED);
        // Without ammo unit 2 leaves the pass before it becomes the current unit, so it adds to
        // none of the five counts.
        b.ram8(unit_record(2) + unit::AMMO, 0);
        sub_passes(b, {0x01C28E, 0x01BFE2, 0x01C1F8, 0x01C0CA, 0x01C256});
    }));
    EXPECT_TRUE(agrees(0x01C40E, [](GuestBench& b) {
        // The scoring sub-pass is only counted here, so this byte stands in for its result: offset
        // 7 is row 0, column 7.
        b.ram8(SCORE_MAP + 7, 3);
        sub_passes(b, {0x01C4A2, 0x01C5EC});
    }));
    EXPECT_TRUE(agrees(0x01C40E, [](GuestBench& b) {
        b.ram8(AI_SLOT_COUNT, 0);
        sub_passes(b, {0x01C4A2, 0x01C5EC});
    }));
    for (uint8_t weather : {0, 1, 2}) {
        EXPECT_TRUE(agrees(0x01C94A, [weather](GuestBench& b) {
            b.ram8(WEATHER_SHOWN, weather);
            b.ram8(SCORE_MAP + 9, 4);
            sub_passes(b, {0x01C9B8, 0x01CA7E});
        }));
    }
    for (uint8_t variant : {0, 1}) {
        EXPECT_TRUE(agrees(0x01C62A, [variant](GuestBench& b) {
            UnitType t;
            t.flags25 = 0x40;
            ASSERT_TRUE(b.rom().unit_type(6, t));
            b.ram16(unit_record(0) + unit::TYPE, 6);
            b.ram16(unit_record(1) + unit::TYPE, 6);
            b.ram8(unit_record(1) + unit::SUPPLY, 19);
            b.ram8(AI_PASS_VARIANT, variant);
            b.ram8(SCORE_MAP + 9, 4);
            sub_passes(b, {0x01C6C2, 0x01C8D8});
        }));
    }
}

} // namespace
