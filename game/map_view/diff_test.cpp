// The fog's ring walker and cell marking, and the hex distance, against reference 68000
// programs written from their descriptions, assembled at their addresses: agreement access by
// access.
// Callees stand in on both sides alike where the comparison is of the routine's own accesses;
// the stand-ins steer it down each path and give the answers a case chooses.
#include "game/map_view/map_view_test_support.h"
#include "game/testing/diff_harness.h"

namespace {

using namespace map_view_test;

// GoogleTest runs SetUp before the test body, so the skip here stops the body from starting. A
// machine without the assembler reports these tests as skipped, not as passed.
struct Diff : ::testing::Test {
    void SetUp() override
    {
        if (!DiffHarness::available())
            GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    }
};

// mark_cells_in_range, walk_cell_ring and mark_visible_cell.
const char* const kRange = R"(
 andi.w #0xFF,%d1
 andi.w #0xFF,%d2
 add.w %d1,%d1
 btst #0,%d2
 beq.s 1f
 addq.w #1,%d1
1: moveq #0,%d3
 moveq #0,%d4
 .short 0x6100,0x0062 | bsr.w 0x128C6
2: tst.w %d0
 beq.s 3f
 move.w %d0,-(%a7)
 lea 0x128C6,%a0
 .short 0x6100,0x000A | bsr.w 0x1287E
 move.w (%a7)+,%d0
 subq.w #1,%d0
 bra.s 2b
3: rts
)";
// Walks one ring around a centre and calls the visitor in A0 with a half-column offset in D3 and a
// row offset in D4. Radius 2 gives (±4, 0), then (±3, ±1) and (±2, ±2), then the flat edges at D3
// = 0. There +0 and -0 coincide, so a cell is visited twice, which is harmless for a visitor that
// sets a bit. The loops test at the bottom, so D0 must be at least 1: radius 0 would still call
// (±1, ±1). kRange therefore stops before 0 and marks the centre itself.
const char* const kRing = R"(
 move.w %d0,%d3
 add.w %d3,%d3
 moveq #0,%d4
 jsr (%a0)
 neg.w %d3
 jsr (%a0)
 neg.w %d3
1: subq.w #1,%d3
 addq.w #1,%d4
 jsr (%a0)
 neg.w %d3
 jsr (%a0)
 neg.w %d3
 neg.w %d4
 jsr (%a0)
 neg.w %d3
 jsr (%a0)
 neg.w %d3
 neg.w %d4
 cmp.w %d3,%d4
 blt.s 1b
2: subq.w #2,%d3
 bmi.w 3f
 jsr (%a0)
 neg.w %d3
 jsr (%a0)
 neg.w %d3
 neg.w %d4
 jsr (%a0)
 neg.w %d3
 jsr (%a0)
 neg.w %d3
 neg.w %d4
 bra.s 2b
3: rts
)";
// D1 holds the column doubled, plus 1 on odd rows, so adding D3 and halving gives the real column.
// From row 10, column 10 (D1 = 20) the offset (+1, +1) gives 21 / 2 = column 10 on row 11; its
// index 11 * 64 + 10 = 714 sets bit 2 of byte 89. The bounds are compared as unsigned bytes, so an
// offset below 0 looks like a large number and falls to the end bound.
const char* const kVisible = R"(
 move.w %d1,%d5
 add.w %d3,%d5
 lsr.w #1,%d5
 move.w %d2,%d6
 add.w %d4,%d6
 lea (0xCC20).w,%a1
 cmp.b (%a1),%d5
 bcs.s 1f
 cmp.b 2(%a1),%d5
 bcc.s 1f
 cmp.b 1(%a1),%d6
 bcs.s 1f
 cmp.b 3(%a1),%d6
 bcc.s 1f
 lsl.w #6,%d6
 add.w %d6,%d5
 move.w %d5,%d6
 lsr.w #3,%d5
 lea 0xFF4000,%a1
 bset %d6,(0,%a1,%d5.w)
1: rts
)";

TEST_F(Diff, FogRingsAndMarks)
{
    // The programs call one another through branch displacements written out as words, so kRing
    // has to start at $01287E and kVisible at $0128C6. Moving one of them means working out those
    // words again.
    DiffHarness h({{0x01284C, kRange, 0x01287E}, {0x01287E, kRing, 0x0128C6}, {0x0128C6, kVisible, 0x0128FE}}, {register_map_view_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    // The bounds go to $FFCC20 as first column, first row, end column and end row, with the ends
    // exclusive: {4, 4, 8, 7} lets through columns 4 to 7 and rows 4 to 6.
    struct Case { int radius, row, column; uint8_t bounds[4]; };
    // Radius 0 marks just the centre. The corners (0, 0) and (63, 63) push offsets over both ends
    // of the grid: row -1 becomes the byte $FF, which is not below the end bound 64. The last two
    // cases cut the rings with a window smaller than the map.
    const Case cases[] = {
        {0, 10, 10, {0, 0, 64, 64}}, {1, 10, 10, {0, 0, 64, 64}}, {2, 11, 7, {0, 0, 64, 64}}, {3, 0, 0, {0, 0, 64, 64}},
        {4, 63, 63, {0, 0, 64, 64}}, {3, 5, 5, {4, 4, 8, 7}},   {5, 30, 1, {0, 2, 40, 31}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(h.agrees(0x01284C, [&](GuestBench& b) {
            for (int i = 0; i < 4; ++i)
                b.ram8(0xFFCC20 + static_cast<uint32_t>(i), c.bounds[i]);
            m68k_regs.d[0] = static_cast<uint32_t>(c.radius);
            // The upper words hold rubbish because the routine masks and adds words, so a port
            // that used the whole register would compute another column and row.
            m68k_regs.d[1] = 0xABCD0000u | static_cast<uint32_t>(c.column);
            m68k_regs.d[2] = 0x12340000u | static_cast<uint32_t>(c.row);
        })) << "radius " << c.radius;
}

// hex_distance_of_records and hex_distance.
const char* const kDistance = R"(
 .short 0x1428,0x0000 | move.b 0(%a0),%d2
 .short 0x1228,0x0001 | move.b 1(%a0),%d1
 .short 0x1829,0x0000 | move.b 0(%a1),%d4
 .short 0x1629,0x0001 | move.b 1(%a1),%d3
 at 0xF53A
 add.b %d1,%d1
 btst #0,%d2
 beq.s 1f
 addq.b #1,%d1
1: add.b %d3,%d3
 btst #0,%d4
 beq.s 2f
 addq.b #1,%d3
2: sub.b %d4,%d2
 bcc.s 3f
 neg.b %d2
3: sub.b %d3,%d1
 bcc.s 4f
 neg.b %d1
4: cmp.b %d2,%d1
 bls.s 5f
 add.b %d2,%d1
 lsr.b #1,%d1
 rts
5: move.b %d2,%d1
 rts
)";

// With columns doubled and odd rows shifted by one, a row step also covers one half column. The
// distance is therefore the row difference when that is the larger, otherwise half the sum of both
// differences.
TEST_F(Diff, HexDistance)
{
    DiffHarness h({{0x00F52A, kDistance, 0x00F568}}, {register_map_view_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    // The pairs are row, column, row, column. {10, 20, 12, 3} gives doubled columns 40 and 6,
    // differences 34 and 2, and (34 + 2) / 2 = 18. {0, 0, 63, 63} has the largest sum, 127 + 63 =
    // 190, which still fits the byte arithmetic; the result is 95. In {1, 0, 0, 1} the differences
    // are equal and the row difference 1 is taken.
    const uint8_t cells[][4] = {{0, 0, 63, 63}, {63, 0, 0, 63}, {5, 5, 5, 5}, {1, 0, 0, 1}, {10, 20, 12, 3}};
    for (const auto& c : cells)
        EXPECT_TRUE(h.agrees(0x00F52A, [&](GuestBench& b) {
            b.ram8(0xFF2000, c[0]);
            b.ram8(0xFF2001, c[1]);
            b.ram8(0xFF2100, c[2]);
            b.ram8(0xFF2101, c[3]);
            m68k_regs.a[0] = 0xFF2000;
            m68k_regs.a[1] = 0xFF2100;
        }));
}

// The reach's cost map, flood seed and neighbour visit.
const char* const kCostMap = R"(
 lea 0xFF5000,%a6
 move.w #0x7FF,%d7
 moveq #-1,%d0
1: move.w %d0,(%a6)+
 dbf %d7,1b
 lea 0xFF7000,%a6
 move.w #0x7FF,%d7
 moveq #0,%d0
2: move.w %d0,(%a6)+
 dbf %d7,2b
 moveq #0,%d0
 move.b (0xCD4A).w,%d0
 mulu #60,%d0
 lea 0x0238FA,%a5
 adda.l %d0,%a5
 lea 0xFFA000,%a1
 lea 0xFF6000,%a2
 lea 0x02AB3A,%a6
 moveq #0,%d6
 move.b (0xCDAB).w,%d6
 add.w %d6,%d6
 move.w #4095,%d7
3: moveq #0,%d5
 move.b (%a1)+,%d5
 bmi.w 4f
 andi.w #0x7F,%d5
 mulu #12,%d5
 add.w %d6,%d5
 moveq #0,%d0
 move.b (0,%a6,%d5.w),%d0
 move.b (0,%a5,%d0.w),(%a2)+
 bra.w 5f
4: move.b #0xFF,(%a2)+
5: dbf %d7,3b
 rts
 at 0x19962
 moveq #0,%d6
 move.b (0xCD4E).w,%d6
 andi.w #63,%d6
 lsl.w #6,%d6
 moveq #0,%d5
 move.b (0xCD4F).w,%d5
 andi.w #63,%d5
 add.w %d5,%d6
 lea 0xFF5000,%a5
 clr.b (0,%a5,%d6.w)
 lea -0xB00(%a5),%a1
 move.w %d6,(%a1)
 lea 2(%a1),%a2
 lea (0xA000).w,%a3
 lea 0x1000(%a5),%a4
 lea 0x2000(%a5),%a6
 rts
)";
// Visits cell D6 from a cell whose spent points are in $FFCD50. A cost of $FF, a sum above the
// budget or a sum not below the stored one leaves the cell alone. Otherwise the sum is stored, and
// the cell is queued if the low four flag bits are clear. Bit 0 is set on queuing, so a cheaper
// route found later lowers the stored sum without queuing the cell again. The wrap from $FF5000 to
// $FF4500 compares all 32 bits of A2, so the pointer must not be sign-extended.
const char* const kVisit = R"(
 move.w %d6,%d2
 moveq #0,%d3
 move.b (0,%a4,%d6.w),%d3
 cmpi.b #0xFF,%d3
 beq.w 1f
 move.w 0xFFCD50,%d4
 add.w %d3,%d4
 cmp.w 0xFFCD4C,%d4
 bhi.w 1f
 cmp.b (0,%a5,%d6.w),%d4
 bcc.w 1f
 move.b %d4,(0,%a5,%d6.w)
 move.b (0,%a6,%d6.w),%d5
 andi.b #0x0F,%d5
 bne.s 1f
 bset #0,(0,%a6,%d6.w)
 move.w %d6,(%a2)+
 cmpa.l #0xFF5000,%a2
 bne.s 1f
 lea 0xFF4500,%a2
1: rts
)";

TEST_F(Diff, CostMapSeedAndVisit)
{
    DiffHarness h({{0x0198E4, kCostMap, 0x01999C}, {0x019894, kVisit, 0x0198E4}}, {register_map_view_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& g) {
        // A terrain code has six pairs of two bytes, one pair per value of $FFCDAB, and a class
        // has 60 costs. The last pair read below is code 68, ground 5, at 68 * 12 + 10 = 826,
        // inside the 828 bytes.
        std::vector<uint8_t> pairs(69 * 12), costs(3 * 60);
        // Taken modulo 60, because the first byte of a pair is an index into the 60 costs of one
        // class; a larger one would read into the next class.
        for (size_t i = 0; i < pairs.size(); ++i)
            pairs[i] = static_cast<uint8_t>((i * 5 + i / 12) % 60);
        // Some costs are $FF themselves, so a cell can become impassable through the table as well
        // as through bit 7 of its terrain byte.
        for (size_t i = 0; i < costs.size(); ++i)
            costs[i] = static_cast<uint8_t>(i % 7 == 0 ? 0xFF : i % 9);
        ASSERT_TRUE(g.rom().bytes(0x02AB3A, pairs));
        ASSERT_TRUE(g.rom().bytes(0x0238FA, costs));
        // One cell in 97 has bit 7 set and takes the branch that writes $FF without a lookup; the
        // others run over the codes 0 to 68.
        for (uint32_t i = 0; i < 4096; ++i)
            g.ram8(0xFFA000 + i, static_cast<uint8_t>(i % 97 == 0 ? 0x80 | (i & 0x7F) : (i * 13) % 69));
    });
    // Class 2 starts 120 bytes into the costs and ground 5 picks the last pair of a code, so a
    // wrong factor of 60 or 2 reads other bytes than class 0 and ground 0 do.
    for (uint8_t cls : {uint8_t{0}, uint8_t{2}})
        for (uint8_t ground : {uint8_t{0}, uint8_t{5}})
            EXPECT_TRUE(h.agrees(0x0198E4, [=](GuestBench& g) {
                g.ram8(0xFFCD4A, cls);
                g.ram8(0xFFCDAB, ground);
            }));
    // The row byte $C7 and the column byte $FF are masked to 7 and 63. The seed is cell 7 * 64 +
    // 63 = 511: its spent byte is cleared and 511 becomes the first word of the queue.
    EXPECT_TRUE(h.agrees(0x019962, [](GuestBench& g) { g.ram16(0xFFCD4E, 0xC7FF); }));
    struct Case { uint16_t cell; uint8_t cost, spent, flags; uint16_t from, points; uint32_t write; };
    // Cell 100 is impassable. Cell 101 would cost 3 + 7 = 10 of 9 points. Cell 102 reaches 5,
    // which equals the stored value and is no gain; cell 103 improves 6 to 5 and is queued. Cell
    // 104 is stored but not queued because of flag $08. Cell 105 uses its 5 points exactly, which
    // is allowed. Cell 106 fills the last queue word, so the write pointer returns to $FF4500.
    const Case cases[] = {{100, 0xFF, 0xFF, 0, 0, 9, 0xFF4500},  {101, 7, 0xFF, 0, 3, 9, 0xFF4500}, {102, 2, 5, 0, 3, 9, 0xFF4500},
                          {103, 2, 6, 0, 3, 9, 0xFF4500},       {104, 2, 0xFF, 0x08, 3, 9, 0xFF4500}, {105, 2, 0xFF, 0, 3, 5, 0xFF4500},
                          {106, 2, 0xFF, 0, 3, 5, 0xFF4FFE}};
    for (const Case& c : cases)
        EXPECT_TRUE(h.agrees(0x019894, [c](GuestBench& g) {
            g.ram8(0xFF6000 + c.cell, c.cost);
            g.ram8(0xFF5000 + c.cell, c.spent);
            g.ram8(0xFF7000 + c.cell, c.flags);
            g.ram16(0xFFCD50, c.from);
            g.ram16(0xFFCD4C, c.points);
            m68k_regs.d[6] = c.cell;
            m68k_regs.a[2] = c.write;
            m68k_regs.a[4] = 0xFF6000;
            m68k_regs.a[5] = 0xFF5000;
            m68k_regs.a[6] = 0xFF7000;
        })) << c.cell;
}

// The flood fill over its six neighbours in the order of the row's parity, with the neighbour
// visit after it (the calls land there).
const char* const kFlood = R"(
0: cmpa.l %a1,%a2
 bne.s 1f
 rts
1: move.w (%a1)+,%d0
 cmpa.l #0xFF5000,%a1
 bne.s 2f
 lea -0xB00(%a1),%a1
2: moveq #0,%d2
 move.b (0,%a5,%d0.w),%d2
 move.w %d2,(0xCD50).w
 | even or odd row (bit 6 out to carry); column 0 (zero)
 move.b %d0,%d3
 lsl.b #2,%d3
 bcs.s 20f
 beq.s 12f
 | even row: -65 (not on row 0), +63, +1 (not on column 63), +64, -1 (not on column 0), -64 (not on row 0)
 moveq #-65,%d6
 add.w %d0,%d6
 bmi.s 11f
 bsr.w visit
11: moveq #63,%d6
 add.w %d0,%d6
 bsr.w visit
12: moveq #1,%d6
 add.w %d0,%d6
 move.b %d6,%d3
 lsl.b #2,%d3
 beq.s 13f
 bsr.w visit
13: moveq #64,%d6
 add.w %d0,%d6
 bsr.w visit
 move.b %d0,%d3
 lsl.b #2,%d3
 beq.s 14f
 moveq #-1,%d6
 add.w %d0,%d6
 bsr.w visit
14: moveq #-64,%d6
 add.w %d0,%d6
 bpl.s 30f
 bra.s 0b
 | odd row: +65 (not on row 63 nor column 63), -63 (not on column 63), -1 (not on column 0), -64, +64 (not on row 63), +1 (not on column 63)
20: moveq #65,%d6
 add.w %d0,%d6
 move.b %d6,%d3
 lsl.b #2,%d3
 beq.s 22f
 cmpi.w #0x1000,%d6
 bcc.s 21f
 bsr.w visit
21: moveq #-63,%d6
 add.w %d0,%d6
 bsr.w visit
22: move.b %d0,%d3
 lsl.b #2,%d3
 beq.s 23f
 moveq #-1,%d6
 add.w %d0,%d6
 bsr.w visit
23: moveq #-64,%d6
 add.w %d0,%d6
 bsr.w visit
 moveq #64,%d6
 add.w %d0,%d6
 cmpi.w #0x1000,%d6
 bcc.s 24f
 bsr.w visit
24: moveq #1,%d6
 add.w %d0,%d6
 move.b %d6,%d3
 lsl.b #2,%d3
 beq.s 31f
30: bsr.w visit
31: bra.w 0b
 at 0x19894
visit:
)";

TEST_F(Diff, FloodFill)
{
    // kFlood ends with the visit label at $19894 and kVisit has no address of its own, so it must
    // be appended directly after it. In the other order the calls would land elsewhere.
    DiffHarness h({{0x0197DE, std::string(kFlood).append(kVisit), 0x0198E4}}, {register_map_view_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    // One cell queued (the seed's registers), costs from a pattern with impassable cells and
    // a zone-of-control cell; the budget bounds the spread.
    struct Case { int row, column, points; uint32_t read; };
    // The corners try the edge tests on even and odd rows. The read pointer $FF4FFE makes the
    // first read wrap the queue. With 0 points, cell 702 tries 637, 765, 703, 766, 701 and 638;
    // none of them is free to enter, so the queue runs empty at once.
    const Case cases[] = {{0, 0, 12, 0xFF4500}, {63, 63, 12, 0xFF4500}, {0, 63, 9, 0xFF4500}, {63, 0, 9, 0xFF4500},
                          {31, 32, 20, 0xFF4FFE}, {32, 1, 30, 0xFF4500}, {10, 62, 0, 0xFF4500}};
    for (const Case& c : cases)
        EXPECT_TRUE(h.agrees(0x0197DE, [c](GuestBench& g) {
            for (uint32_t i = 0; i < 4096; ++i) {
                // Multiples of 11 are impassable and the rest cost 0 to 3. Cells that cost 0 are
                // worth having: they spread the fill without using the budget.
                g.ram8(0xFF6000 + i, static_cast<uint8_t>(i % 11 == 0 ? 0xFF : (i * 7) % 4));
                g.ram8(0xFF5000 + i, 0xFF);
                // Flag $08 lies in the low four bits, so such a cell is reached but not spread
                // from. Flag $80 lies outside them and must not stop the spread.
                g.ram8(0xFF7000 + i, i % 37 == 0 ? 0x08 : (i % 41 == 0 ? 0x80 : 0));
            }
            uint32_t s = static_cast<uint32_t>(c.row * 64 + c.column);
            // The start cell needs 0 here, because the fill reads its spent points when it takes
            // the cell from the queue, and no later visit can get below 0. Its own cost and flags
            // are not looked at: cell 0 has cost $FF and flag $08 and still spreads.
            g.ram8(0xFF5000 + s, 0);
            g.ram16(c.read, static_cast<uint16_t>(s));
            g.ram16(0xFFCD4C, static_cast<uint16_t>(c.points));
            m68k_regs.a[1] = c.read;
            // One word is queued, so the write pointer stands one word past the read pointer. At
            // the end of the queue that is $FF4500 again, the address the read pointer wraps to;
            // otherwise the two would not meet there and the fill would run on.
            m68k_regs.a[2] = c.read == 0xFF4FFE ? 0xFF4500 : c.read + 2;
            m68k_regs.a[4] = 0xFF6000;
            m68k_regs.a[5] = 0xFF5000;
            m68k_regs.a[6] = 0xFF7000;
        })) << c.row << "," << c.column;
}

// The free-slot count and the site income.
const char* const kSlots = R"(
 movea.l (0xCC10).w,%a5
 movea.l 4(%a5),%a6
 moveq #0,%d0
 moveq #0,%d7
 move.b 8(%a5),%d7
 subq.w #1,%d7
1: move.b (%a6),%d6
 cmpi.b #0xFF,%d6
 bne.s 2f
 addq.w #1,%d0
 cmpi.w #1,%d0
 bne.s 2f
 move.l %a6,0xFFCD42
2: lea 24(%a6),%a6
 dbf %d7,1b
 rts
)";
// The values at $FFC900 run alongside the sites in map order. A value is therefore taken for each
// site cell before the owner is compared; taking it just for the army's own sites would shift the
// later ones. Cells with bit 7 set and cells whose table byte is 0 take no value.
const char* const kIncome = R"(
 moveq #0,%d0
 lea (0xA000).w,%a0
 lea 0x019B7C,%a4
 lea (0xC900).w,%a5
 move.b (0xCC17).w,%d4
 move.b %d4,%d5
 addi.b #0x80,%d4
 addi.b #0xA0,%d5
 move.w #4095,%d7
1: moveq #0,%d6
 move.b (%a0)+,%d6
 bmi.s 3f
 move.b (0,%a4,%d6.w),%d6
 beq.s 3f
 moveq #0,%d2
 move.b (%a5)+,%d2
 cmp.b %d4,%d6
 beq.s 2f
 cmp.b %d5,%d6
 bne.s 3f
2: add.l %d2,%d0
3: dbf %d7,1b
 rts
)";

TEST_F(Diff, FreeSlotsAndSiteIncome)
{
    DiffHarness h({{0x0125EE, kSlots, 0x012620}, {0x00F6BC, kIncome, 0x00F6FE}}, {register_map_view_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& g) {
        std::vector<uint8_t> sites(128, 0);
        // Each army owns two site codes, one in the $80 range and one in the $A0 range, and both
        // have to count.
        for (uint8_t a = 0; a < 8; ++a)
            sites[10 + a] = static_cast<uint8_t>(0x80 + a), sites[20 + a] = static_cast<uint8_t>(0xA0 + a);
        // A site that belongs to no army: it uses up its value without adding to the sum.
        sites[30] = 0x48;
        ASSERT_TRUE(g.rom().bytes(0x019B7C, sites));
        for (uint32_t i = 0; i < 4096; ++i)
            g.ram8(0xFFA000 + i, static_cast<uint8_t>(i % 61 == 0 ? 0x80 | 12 : i % 5 == 0 ? 10 + (i / 5) % 25 : 0));
        // Multiplying by 3 gives 256 different bytes, so a value pointer that is off by one
        // changes the sum.
        for (uint32_t i = 0; i < 256; ++i)
            g.ram8(0xFFC900 + i, static_cast<uint8_t>(i * 3 + 1));
        // $FE stands beside $FF because the count compares with $FF alone: a record holding $FE is
        // not a free slot here.
        for (uint32_t i = 0; i < 256; ++i)
            g.ram8(0xFFB000 + 24 * i, static_cast<uint8_t>(i % 3 == 0 ? 0xFF : i % 3 == 1 ? 0xFE : 7));
        // The army's first record is number 4, so its slots start with $FE, 7 and $FF. With 3
        // slots the count is 1 and the first free slot is record 6; with 1 or 2 slots it is 0.
        g.ram32(0xFFCC10, 0xFFFFC800);
        g.ram32(0xFFC804, 0xFFFFB000 + 24 * 4);
    });
    // 200 slots checks that the count byte is read without sign: records 4 to 203 hold 66 free
    // ones. A count of 0 is not compared, since the reference's counter would wrap where the port
    // returns at once.
    for (uint8_t slots : {uint8_t{1}, uint8_t{2}, uint8_t{3}, uint8_t{200}})
        EXPECT_TRUE(h.agrees(0x0125EE, [=](GuestBench& g) { g.ram8(0xFFC808, slots); }));
    EXPECT_TRUE(h.agrees(0x0125EE, [](GuestBench& g) {
        g.ram32(0xFFC804, 0xFFFFB000 + 24 * 2);
        g.ram8(0xFFC808, 1);
    })) << "one occupied slot: no first free slot";
    for (uint8_t army : {uint8_t{0}, uint8_t{3}, uint8_t{7}})
        EXPECT_TRUE(h.agrees(0x00F6BC, [=](GuestBench& g) { g.ram8(0xFFCC17, army); }));
}

// The pool's two initialisations, the release and the shift of every record.
const char* const kPool = R"(
 movem.l %d7/%a0,-(%a7)
 lea (0xD100).w,%a0
 move.w #59,%d7
1: add.w %d1,16(%a0)
 add.w %d2,20(%a0)
 add.w %d1,54(%a0)
 add.w %d2,56(%a0)
 lea 64(%a0),%a0
 dbf %d7,1b
 movem.l (%a7)+,%d7/%a0
 rts
 at 0x143E6
 lea 0xFFD100,%a6
 move.w #59,%d7
 move.l %a6,(0xCD9C).w
2: movea.l %a6,%a5
 lea 64(%a6),%a6
 move.l %a6,32(%a5)
 clr.b 8(%a5)
 dbf %d7,2b
 clr.l 32(%a5)
 rts
 at 0x1440C
 lea 0xFFD240,%a6
 move.w #49,%d7
 move.l %a6,(0xCD9C).w
3: movea.l %a6,%a5
 lea 64(%a6),%a6
 move.l %a6,32(%a5)
 clr.b 8(%a5)
 dbf %d7,3b
 clr.l 32(%a5)
 rts
)";

TEST_F(Diff, ObjectPool)
{
    // The first initialisation chains the 60 records from $FFD100, the second the 50 from $FFD240,
    // which leaves the first five alone. Both store the chain's head in $FFCD9C and link through
    // +32. The loop also links the last record to the address past the end, so the final clear of
    // that link has to follow it.
    DiffHarness h({{0x0143BC, kPool}}, {register_map_view_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& g) {
        // The records start full of a pattern, so the flags cleared at +8, the links written at
        // +32 and the bytes left untouched can be told apart.
        for (uint32_t i = 0; i < 60 * 64; ++i)
            g.ram8(0xFFD100 + i, static_cast<uint8_t>(i * 11 + 5));
    });
    for (uint32_t routine : {0x0143E6u, 0x01440Cu})
        EXPECT_TRUE(h.agrees(routine));
    // $FFF0 and $FFE8 are -16 and -24. The word additions wrap, so a shift to the left or up needs
    // no code of its own.
    for (auto [dx, dy] : std::vector<std::pair<uint16_t, uint16_t>>{{24, 0}, {0, 0xFFF0}, {0xFFE8, 16}})
        EXPECT_TRUE(h.agrees(0x0143BC, [dx = dx, dy = dy](GuestBench&) {
            // Just the low words of D1 and D2 count. They are added to the upper words of the
            // positions at +16 and +20, which leaves the fractions below them alone, and to the
            // separate position words at +54 and +56.
            m68k_regs.d[1] = 0x12340000u | dx;
            m68k_regs.d[2] = 0x56780000u | dy;
        }));
}

// The fog bytes and hidden bits, and the fog test.
const char* const kApply = R"(
 jsr (0x128FE).l
 bne.s 2f
 lea 0xFF7000,%a6
 move.w #0x7FF,%d7
 moveq #-1,%d0
1: move.w %d0,(%a6)+
 dbf %d7,1b
 bra.s 4f
2: lea 0xFF4000,%a5
 lea 0xFF7000,%a6
 move.w #511,%d7
3: move.b (%a5)+,%d0
 moveq #7,%d6
5: lsr.b #1,%d0
 scs (%a6)+
 dbf %d6,5b
 dbf %d7,3b
4: lea (0xB000).w,%a0
 move.w #255,%d7
 jsr (0x128FE).l
 beq.s 8f
 lea 0xFF4000,%a5
6: moveq #0,%d5
 move.b (%a0),%d5
 lsl.w #3,%d5
 move.b 1(%a0),%d0
 moveq #63,%d6
 and.b %d0,%d6
 lsr.b #3,%d6
 add.w %d6,%d5
 btst %d0,(0,%a5,%d5.w)
 beq.s 7f
 bclr #7,16(%a0)
 bra.s 9f
7: bset #7,16(%a0)
9: lea 24(%a0),%a0
 dbf %d7,6b
 rts
8: bclr #7,16(%a0)
 lea 24(%a0),%a0
 dbf %d7,8b
 rts
)";
// Answers 1 in D0 with Z clear when the fog applies, else 0 with Z set. The callers branch on Z,
// and it survives the restoring of A6 because MOVEA leaves the flags alone. Anything but 0 in
// $FFCDE6 turns the fog off before the setting in $FFCC27 is read.
const char* const kFogTest = R"(
 move.l %a6,-(%a7)
 tst.b (0xCDE6).w
 bne.s 3f
 move.b 0xFFCC27,%d0
 beq.s 3f
 cmpi.b #1,%d0
 beq.s 2f
 movea.l 0xFFCC10,%a6
 cmpi.b #2,%d0
 beq.s 1f
 cmpi.b #2,9(%a6)
 beq.s 2f
 bra.s 3f
1: cmpi.b #1,9(%a6)
 bne.s 3f
2: moveq #1,%d0
 movea.l (%a7)+,%a6
 rts
3: moveq #0,%d0
 movea.l (%a7)+,%a6
 rts
)";

TEST_F(Diff, FogBytesAndHiddenBits)
{
    DiffHarness h({{0x0126E4, kApply, 0x012776}, {0x0128FE, kFogTest, 0x01293E}}, {register_map_view_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& g) {
        // The bitmap and the RAM past it that rows of 64 and more read ($FF4200-$FF47FF).
        for (uint32_t i = 0; i < 0x800; ++i)
            g.ram8(0xFF4000 + i, static_cast<uint8_t>(i * 37 + 11));
        for (uint32_t u = 0; u < 256; ++u) {
            // The last slots: rows 64 and 65 and free slots ($FE, $FF).
            const uint8_t rows[8] = {64, 65, 0xFE, 0xFF, 0xFE, 0xFF, 0xFE, 0xFF};
            // The row is a whole byte here, not masked to 63. Row $FF with column 63 reads $FF4000
            // + $7F8 + 7, the last byte of the $800 filled above.
            g.ram8(0xFFB000 + 24 * u, u < 248 ? static_cast<uint8_t>(u % 64) : rows[u - 248]);
            g.ram8(0xFFB001 + 24 * u, static_cast<uint8_t>((u * 7) % 64));
            // Multiples of 5 put bit 7 of +16 in both states, so both setting and clearing the
            // hidden bit change some of the records.
            g.ram8(0xFFB010 + 24 * u, static_cast<uint8_t>(u * 5));
        }
        // The army record is at $FFC820, which puts its control byte, +9, at the $FFC829 that the
        // cases write.
        g.ram32(0xFFCC10, 0xFFFFC820);
    });
    struct Case { uint8_t mode, setting, control; };
    // Mode 1 switches the fog off although setting 1 would switch it on, and setting 0 is off as
    // well. Setting 2 applies to control 1 and not to 2; setting 3 applies to control 2 and not to
    // $80. When the fog is off, the fog bytes are filled with $FF and the hidden bits cleared,
    // without reading the bitmap.
    const Case cases[] = {{1, 1, 1}, {0, 0, 1}, {0, 1, 2}, {0, 2, 1}, {0, 2, 2}, {0, 3, 2}, {0, 3, 0x80}};
    for (const Case& c : cases)
        EXPECT_TRUE(h.agrees(0x0126E4, [c](GuestBench& g) {
            g.ram8(0xFFCDE6, c.mode);
            g.ram8(0xFFCC27, c.setting);
            g.ram8(0xFFC829, c.control);
        })) << int(c.setting) << " " << int(c.control);
}

// The sight of the current army's sites and units, through the sight radius into the rings.
const char* const kBuild = R"(
 lea 0xFFA000,%a3
 lea 0x019B7C,%a4
 moveq #0,%d7
1: moveq #0,%d0
 move.b (%a3)+,%d0
 andi.b #0x7F,%d0
 move.b (0,%a4,%d0.w),%d0
 beq.s 2f
 andi.b #0x0F,%d0
 cmpi.b #8,%d0
 beq.s 2f
 movea.l 0xFFCC10,%a6
 btst %d0,11(%a6)
 beq.s 2f
 moveq #1,%d0
 move.w %d7,%d1
 andi.w #63,%d1
 move.w %d7,%d2
 lsr.w #6,%d2
 .short 0x6100,0x0096 | bsr.w 0x1284C
2: addq.w #1,%d7
 cmpi.w #4096,%d7
 bcs.s 1b
 lea 0xFFB000,%a3
 move.w #255,%d7
3: movea.l 0xFFCC10,%a6
 move.b 15(%a3),%d0
 btst %d0,11(%a6)
 beq.s 4f
 btst #4,4(%a3)
 bne.s 4f
 move.b (%a3),%d2
 move.b 1(%a3),%d1
 moveq #0,%d0
 move.w 2(%a3),%d0
 mulu #34,%d0
 addi.l #0x02B1F2,%d0
 move.l %d0,0xFFCD10
 .short 0x610A | bsr.s 0x1280A
4: lea 24(%a3),%a3
 dbf %d7,3b
 rts
 at 0x1280A
 movea.l (0xCD10).w,%a5
 moveq #0,%d0
 move.b 18(%a5),%d0
 lsr.b #4,%d0
 tst.b (0xCDAA).w
 beq.s 5f
 btst #1,25(%a5)
 beq.s 5f
 moveq #1,%d0
5: move.b 22(%a5),%d3
 cmpi.b #37,%d3
 bcs.s 7f
 cmpi.b #41,%d3
 bhi.s 7f
 move.b (0xCDAA).w,%d3
 cmpi.b #3,%d3
 beq.s 6f
 cmpi.b #5,%d3
 bne.s 7f
6: moveq #1,%d0
7: .short 0x6000,0x0002 | bra.w 0x1284C
)";

TEST_F(Diff, SightOfTheArmy)
{
    // A unit's path is kBuild, which picks the type record, then its part at $1280A, which settles
    // the radius, then kRange, kRing and kVisible. Sites skip the middle step and use radius 1.
    DiffHarness h({{0x012776, kBuild, 0x01284C}, {0x01284C, kRange, 0x01287E}, {0x01287E, kRing, 0x0128C6}, {0x0128C6, kVisible, 0x0128FE}},
                  {register_map_view_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& g) {
        std::vector<uint8_t> sites(128, 0);
        // The low four bits name the owner, and 8 stands for a site that is passed over. Owner 11
        // in sites[8] is not filtered, but BTST on memory takes the bit number modulo 8, so it
        // tests bit 3 of the alliance byte.
        sites[5] = 0x10, sites[6] = 0x18, sites[7] = 0x11, sites[8] = 0x1B, sites[9] = 0x13;
        ASSERT_TRUE(g.rom().bytes(0x019B7C, sites));
        for (uint32_t i = 0; i < 4096; ++i)
            g.ram8(0xFFA000 + i, static_cast<uint8_t>(i % 211 == 0 ? 5 + (i / 211) % 5 : i % 17 == 0 ? 0x85 : 1));
        // Kinds 38 and 40 fall in the range 37 to 41, whose sight drops to 1 in weather 3 and 5.
        // Bit 1 of the type's +25 does the same in any weather but 0.
        const uint8_t kinds[4] = {2, 38, 40, 12};
        for (uint32_t t = 0; t < 4; ++t) {
            UnitType u;
            u.sight = static_cast<uint8_t>(t * 2);
            u.kind = kinds[t];
            u.flags25 = t == 3 ? 0x02 : 0;
            ASSERT_TRUE(g.rom().unit_type(t, u));
        }
        for (uint32_t u = 0; u < 256; ++u) {
            uint32_t r = 0xFFB000 + 24 * u;
            g.ram8(r, static_cast<uint8_t>(u < 12 ? (u * 5) % 64 : 0xFF));
            g.ram8(r + 1, static_cast<uint8_t>((u * 11) % 64));
            g.ram16(r + 2, static_cast<uint16_t>(u % 4));
            // Unit 4 belongs to army 0 but has bit 4 set, so it must add no sight although its
            // army is in the alliance.
            g.ram8(r + 4, static_cast<uint8_t>(u == 4 ? 0x10 : 0));
            // Free slots belong to an army outside the alliance here: for a free slot's row the
            // byte compares would let the reference mark past the bitmap (the port keeps them
            // outside, a case of its own test).
            g.ram8(r + 15, static_cast<uint8_t>(u < 12 ? u % 4 : 1));
        }
        g.ram32(0xFFCC10, 0xFFFFC800);
        // Bits 0 and 2: the sites and units of armies 0 and 2 give sight, those of armies 1 and 3
        // do not.
        g.ram8(0xFFC80B, 0x05);
        // The bounds become columns and rows 1 to 61, so the rings are cut before they reach the
        // edge of the map.
        for (int i = 0; i < 4; ++i)
            g.ram8(0xFFCC20 + static_cast<uint32_t>(i), i < 2 ? 1 : 62);
    });
    // A unit of type 2 has sight 4 and kind 40: it keeps radius 4 in weather 0 and 4 and falls to
    // 1 in weather 3 and 5. Weather 4 shows that the cut does not come from just any weather that
    // is not 0.
    for (uint8_t weather : {uint8_t{0}, uint8_t{3}, uint8_t{4}, uint8_t{5}})
        EXPECT_TRUE(h.agrees(0x012776, [=](GuestBench& g) { g.ram8(0xFFCDAA, weather); })) << int(weather);
}

// The zone of control: the driver over every UnitRecord and the marks of one unit.
const char* const kZone = R"(
 move.b (0xCD52).w,%d0
 andi.b #0xF0,%d0
 beq.s 1f
 rts
1: lea 0xFFB000,%a6
 move.w #255,%d7
2: move.w %d7,-(%a7)
 .short 0x6100,0x000E | bsr.w 0x19710
 move.w (%a7)+,%d7
 lea 24(%a6),%a6
 dbf %d7,2b
 rts
 at 0x19710
 cmpi.b #0xFE,(%a6)
 bcc.w 9f
 moveq #0,%d3
 move.b (0xCD52).w,%d3
 andi.w #15,%d3
 lsl.w #5,%d3
 lea (0xC800).w,%a5
 adda.w %d3,%a5
 move.b 15(%a6),%d4
 btst %d4,11(%a5)
 bne.w 9f
 btst #4,4(%a6)
 bne.w 9f
 move.l %a6,-(%a7)
 movea.l %a6,%a5
 movea.l (0xCD0C).w,%a6
 jsr (0x00DD7E).l
 movea.l (%a7)+,%a6
 tst.b %d1
 beq.w 9f
 moveq #3,%d3
 tst.b 16(%a6)
 bpl.s 1f
 moveq #7,%d3
1: move.b (%a6),(0xCD54).w
 move.b 1(%a6),(0xCD55).w
 .short 0x6100,0x0230 | bsr.w 0x1999C
 lea 0xFF7000,%a4
 move.w (0xCD56).w,%d6
 bset %d3,(0,%a4,%d6.w)
 .irp w,0xFFCD5A,0xFFCD62,0xFFCD6A,0xFFCD5E,0xFFCD66,0xFFCD6E
 move.w \w,%d6
 cmpi.w #0xFFFF,%d6
 beq.s 2f
 bset %d3,(0,%a4,%d6.w)
2:
 .endr
9: rts
)";

// The HexNeighbours block of the cell in $FFCD54/$FFCD55, worked out as the grid defines it.
void neighbour_block(GuestBench& g)
{
    // p is 1 on odd rows, which lie half a cell to the right; it moves the neighbours above and
    // below one column over.
    const int r = g.peek8(0xFFCD54), c = g.peek8(0xFFCD55), p = r & 1;
    g.ram16(0xFFCD56, static_cast<uint16_t>(r * 64 + c));
    // The order is fixed by the addresses: row below at $FFCD58 and $FFCD5C, same row at $FFCD60
    // and $FFCD64, row above at $FFCD68 and $FFCD6C. For row 1, column 0 the indexes are 128, 129,
    // none, 65, 0 and 1.
    const int steps[6][2] = {{1, -1 + p}, {1, p}, {0, -1}, {0, 1}, {-1, -1 + p}, {-1, p}};
    for (int i = 0; i < 6; ++i) {
        const int nr = r + steps[i][0], nc = c + steps[i][1];
        const bool in = nr >= 0 && nr < 64 && nc >= 0 && nc < 64;
        const uint32_t at = 0xFFCD58 + 4 * static_cast<uint32_t>(i);
        // An entry is a word of row and column followed by a word with the cell index. Both become
        // $FFFF off the grid, and the marking loops test the index word before using it as an
        // offset.
        g.ram16(at, in ? static_cast<uint16_t>(nr << 8 | nc) : 0xFFFF);
        g.ram16(at + 2, in ? static_cast<uint16_t>(nr * 64 + nc) : 0xFFFF);
    }
}

TEST_F(Diff, ZoneOfControl)
{
    DiffHarness h({{0x0196E8, kZone, 0x0197DE}}, {register_map_view_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& g) {
        g.stand_in(0x01999C, [&g] { neighbour_block(g); });
        // Units of index divisible by 3 have no weapon that can engage the unit in hand.
        g.stand_in(0x00DD7E, [] { m68k_regs.d[1] = ((m68k_regs.a[5] & 0xFFFFFF) - 0xFFB000) / 24 % 3 ? 1 : 0; });
        for (uint32_t u = 0; u < 256; ++u) {
            uint32_t r = 0xFFB000 + 24 * u;
            // A row byte of $FE or more means that the record is not on the map; the marks skip it
            // before looking at anything else in it.
            g.ram8(r, static_cast<uint8_t>(u % 17 == 0 ? 0xFE : (u * 7) % 64));
            g.ram8(r + 1, static_cast<uint8_t>((u * 13) % 64));
            g.ram8(r + 4, static_cast<uint8_t>(u % 11 == 0 ? 0x10 : 0));
            g.ram8(r + 15, static_cast<uint8_t>(u % 5));
            // Units with bit 7 of +16 set mark with bit 7 ($80) in place of bit 3 ($08). The flood
            // fill stops spreading on the second but not on the first, so the two must not be
            // mixed.
            g.ram8(r + 16, static_cast<uint8_t>(u % 4 == 0 ? 0x80 : 0));
        }
        g.ram32(0xFFCD0C, 0xFFFFB000);
        // Each army has its own bit in its alliance byte, so its own units exert no zone on it.
        // Army 2 also has bit 3, and its case must pass over the units of army 3 too.
        for (uint32_t a = 0; a < 8; ++a)
            g.ram8(0xFFC800 + 32 * a + 11, static_cast<uint8_t>(1 << a | (a == 2 ? 0x08 : 0)));
        // The marks are set with BSET and nothing here clears them, so the flags have to start at
        // 0.
        g.ram_fill(0xFF7000, 4096, 0);
    });
    // A value with its upper four bits set returns before any unit is looked at. Otherwise the
    // lower four bits pick the army record at $FFC800 + 32 * army.
    for (uint8_t army : {uint8_t{0x10}, uint8_t{0}, uint8_t{2}})
        EXPECT_TRUE(h.agrees(0x0196E8, [=](GuestBench& g) { g.ram8(0xFFCD52, army); })) << int(army);
}

// Target marking with the carrier tests, the marks next to enemies and the terrain lookup.
const char* const kTargets = R"(
 lea 0xFF5000,%a5
 lea 0xFF7000,%a6
 move.w #4095,%d7
1: cmpi.b #0xFF,(%a5)+
 beq.s 2f
 ori.b #0x41,(%a6)+
 bra.s 3f
2: clr.b (%a6)+
3: dbf %d7,1b
 move.b (0xCD52).w,%d0
 andi.b #0xF0,%d0
 bne.w 99f
 lea (0xB000).w,%a6
10: cmpa.l (0xCD0C).w,%a6
 beq.w 19f
 cmpi.b #0xFE,(%a6)
 bcc.w 19f
 btst #4,4(%a6)
 bne.w 19f
 move.l %a6,-(%a7)
 moveq #0,%d0
 move.b (%a6),%d0
 lsl.w #6,%d0
 add.b 1(%a6),%d0
 lea 0xFF7000,%a0
 adda.w %d0,%a0
 move.b 15(%a6),%d1
 cmp.b (0xCC17).w,%d1
 beq.s 11f
 movea.l (0xCC10).w,%a1
 btst %d1,11(%a1)
 bne.w 17f
 moveq #2,%d3
 .short 0x6100,0x0196 | bsr.w 0x19630
 bra.w 18f
11: movea.l (0xCD10).w,%a1
 moveq #0,%d1
 move.b 24(%a1),%d1
 lsr.b #5,%d1
 beq.s 17f
 subq.w #1,%d1
 moveq #0,%d0
 move.w 2(%a6),%d0
 mulu #34,%d0
 lea 0x02B1F2,%a3
 adda.l %d0,%a3
 .short 0x6100,0x00A0 | bsr.w 0x19564
 bls.s 17f
 btst #4,25(%a3)
 bne.s 12f
 .short 0x6100,0x0062 | bsr.w 0x19534
 bcs.s 17f
12: moveq #0,%d0
 move.b (%a6),%d0
 lsl.w #6,%d0
 add.b 1(%a6),%d0
 lea 0xFF7000,%a0
 adda.w %d0,%a0
 tst.b (%a0)
 beq.s 17f
 move.b (%a6),%d2
 move.b 1(%a6),%d1
 jsr (0x019B26).l
 mulu #6,%d0
 moveq #0,%d1
 move.b 23(%a3),%d1
 lsr.b #4,%d1
 add.w %d1,%d0
 lea 0x019C28,%a1
 tst.b (0,%a1,%d0.w)
 beq.s 17f
 bclr #2,(%a0)
 bclr #0,(%a0)
 bset #1,(%a0)
 bra.s 18f
17: andi.b #0xB8,(%a0)
18: movea.l (%a7)+,%a6
19: lea 24(%a6),%a6
 cmpa.w #0xC800,%a6
 bcs.w 10b
99: rts
 at 0x19534
 movea.l 0xFFCD0C,%a4
 moveq #0,%d2
 move.b 4(%a6),%d2
 andi.b #0x0F,%d2
 moveq #0,%d1
 move.b 4(%a4),%d1
 andi.b #0x0F,%d1
 moveq #0,%d6
 move.b 18(%a3),%d6
 andi.b #0x0F,%d6
 cmpi.b #10,%d6
 bcc.s 1f
 add.b %d2,%d2
1: cmp.b %d1,%d2
 rts
 at 0x19564
 lea 0xFFCD94,%a2
 clr.l (%a2)
 clr.l 4(%a2)
 move.b 10(%a6),%d2
 .short 0x6100,0x007A | bsr.w 0x195F0
 move.b 11(%a6),%d2
 .short 0x6100,0x0072 | bsr.w 0x195F0
 move.b 12(%a6),%d2
 .short 0x6100,0x006A | bsr.w 0x195F0
 move.b 13(%a6),%d2
 .short 0x6100,0x0062 | bsr.w 0x195F0
 .short 0x6100,0x001A | bsr.w 0x195AC
 cmp.b 7(%a2),%d0
 bls.s 1f
 move.w %d1,%d5
 add.w %d5,%d5
 add.w %d1,%d5
 lsr.w %d5,%d3
 andi.w #7,%d3
 cmp.b (0,%a2,%d1.w),%d3
1: rts
 at 0x195AC
 move.l %d7,-(%a7)
 movea.l %a6,%a0
 move.w #132,%d0
 jsr (0xD060).l
 move.w 16(%a3),%d3
 tst.b %d0
 bmi.s 2f
 andi.w #3,%d0
 moveq #0,%d5
 move.b (6,%a6,%d0.w),%d5
 subq.w #1,%d5
1: addi.w #0x1041,%d3
 dbf %d5,1b
2: move.w %d3,%d6
 moveq #0,%d0
 moveq #4,%d5
3: moveq #7,%d7
 and.w %d6,%d7
 cmp.b %d0,%d7
 bcs.s 4f
 move.b %d7,%d0
4: lsr.w #3,%d6
 dbf %d5,3b
 move.l (%a7)+,%d7
 rts
 at 0x195F0
 andi.w #0xFF,%d2
 btst #7,%d2
 bne.s 1f
 movea.l 0xFFCC10,%a1
 movea.l 4(%a1),%a1
 mulu #24,%d2
 adda.l %d2,%a1
 moveq #0,%d3
 move.w 2(%a1),%d3
 mulu #34,%d3
 lea 0x02B1F2,%a1
 adda.l %d3,%a1
 move.b 24(%a1),%d3
 lsr.b #5,%d3
 andi.w #7,%d3
 addq.b #1,(-1,%a2,%d3.w)
 addq.b #1,7(%a2)
1: rts
 at 0x19630
 move.b (%a6),0xFFCD54
 move.b 1(%a6),0xFFCD55
 .short 0x6100,0x035C | bsr.w 0x1999C
 lea 0xFF7000,%a0
 move.w 0xFFCD56,%d6
 tst.b 16(%a6)
 bpl.s 1f
 andi.b #0xC8,(0,%a0,%d6.w)
 rts
1: andi.b #0x88,(0,%a0,%d6.w)
 .irp w,0xCD5A,0xCD62,0xCD6A,0xCD5E,0xCD66,0xCD6E
 move.w (\w).w,%d6
 cmpi.w #0xFFFF,%d6
 beq.s 2f
 btst #0,(0,%a0,%d6.w)
 beq.s 2f
 bset %d3,(0,%a0,%d6.w)
2:
 .endr
 rts
)";
// Reads the terrain byte at column D1, row D2, and runs on without a return into the lookup at
// $19B40, which has an entry of its own. Codes of 69 and more, those with bit 7 included, return 0
// in D0 with D1 left as it was. Lower codes find their pair at code * 12 + ground * 2, with the 12
// made from 4 + 8: code 5 on ground 0 reads byte 60. The first byte goes to D1 and sets the flags,
// the second to D0.
const char* const kTerrainAt = R"(
 andi.w #0x3F,%d1
 andi.w #0x3F,%d2
 move.l %a6,-(%a7)
 lea (0xA000).w,%a6
 move.w %d2,%d0
 lsl.w #6,%d0
 add.w %d1,%d0
 move.b (0,%a6,%d0.w),%d0
 movea.l (%a7)+,%a6
 at 0x19B40
 cmpi.b #69,%d0
 bcs.s 1f
 moveq #0,%d0
 rts
1: movem.l %d6/%a6,-(%a7)
 andi.w #0x7F,%d0
 lsl.w #2,%d0
 move.w %d0,%d6
 add.w %d0,%d0
 add.w %d6,%d0
 moveq #0,%d6
 move.b (0xCDAB).w,%d6
 add.w %d6,%d6
 add.w %d6,%d0
 lea 0x02AB3A,%a6
 adda.w %d0,%a6
 moveq #0,%d1
 move.b (%a6)+,%d1
 moveq #0,%d0
 move.b (%a6),%d0
 movem.l (%a7)+,%d6/%a6
 tst.b %d1
 rts
)";

TEST_F(Diff, TargetMarking)
{
    DiffHarness h({{0x019420, kTargets, 0x0196E8}, {0x019B26, kTerrainAt, 0x019B7C}}, {register_map_view_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& g) {
        g.stand_in(0x01999C, [&g] { neighbour_block(g); });
        // A negative answer skips the step that adds extra room to the capacity word, so the
        // fields given to the types below are the ones compared.
        g.stand_in(0x00D060, [] { m68k_regs.d[0] = 0xFFFFFFFF; });
        // Types: 0 the unit in hand (cargo class 1), 1 a carrier for classes 1-2 of full
        // strength 12, 2 the same of full strength 5, 3 one for units of any strength on
        // boarding column 1, 4 a unit of class 2.
        const uint16_t capacity[5] = {0, 0x000A, 0x000A, 0x0009, 0};
        // The capacity word has three bits per cargo class, lowest class first, and its largest
        // field limits the total. $000A is 2 for class 1 and 1 for class 2, so at most 2 units
        // together. The top three bits of flags24 give the class: $20 is class 1, $40 class 2. A
        // full strength below 10 makes the carrier's strength count double, and bit 4 of flags25
        // skips the strength test.
        const uint8_t full[5] = {0, 12, 5, 9, 0}, cargo[5] = {0x20, 0, 0, 0, 0x40}, any[5] = {0, 0, 0, 0x10, 0};
        for (uint32_t t = 0; t < 5; ++t) {
            UnitType u;
            u.capacity = capacity[t];
            u.full_strength = full[t];
            u.flags24 = cargo[t];
            u.flags25 = any[t];
            u.boarding_column = t == 3 ? 1 : 0;
            ASSERT_TRUE(g.rom().unit_type(t, u));
        }
        std::vector<uint8_t> pairs(69 * 12);
        for (size_t i = 0; i < pairs.size(); ++i)
            pairs[i] = static_cast<uint8_t>(i % 3);
        ASSERT_TRUE(g.rom().bytes(0x02AB3A, pairs));
        // The table has six columns per terrain value, indexed by value * 6 + boarding column. The
        // ones at 1, 6 and 13 allow column 1 on value 0, column 0 on value 1 and column 1 on value
        // 2. The pairs above hold just the values 0 to 2, so lookups stay in these 14 bytes.
        ASSERT_TRUE(g.rom().bytes(0x019C28, {0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1}));
        for (uint32_t i = 0; i < 4096; ++i) {
            g.ram8(0xFFA000 + i, static_cast<uint8_t>(i % 7));
            // Cells that were not reached ($FF) have their flags cleared; the others gain $41 and
            // keep the bits they had. The mixed flags below show both.
            g.ram8(0xFF5000 + i, static_cast<uint8_t>(i % 5 == 0 ? 0xFF : i % 9));
            g.ram8(0xFF7000 + i, static_cast<uint8_t>(i * 29));
        }
        for (uint32_t u = 0; u < 256; ++u) {
            uint32_t r = 0xFFB000 + 24 * u;
            g.ram8(r, static_cast<uint8_t>(u < 40 ? (u * 7) % 64 : 0xFF));
            g.ram8(r + 1, static_cast<uint8_t>((u * 13) % 64));
            g.ram16(r + 2, static_cast<uint16_t>(u < 40 ? 1 + u % 3 : 0));
            // The low four bits are the strength and bit 4 means carried. Every eleventh record,
            // from number 5 on, is carried and must leave its cell's flags alone.
            g.ram8(r + 4, static_cast<uint8_t>(u % 11 == 5 ? 0x10 : u % 16));
            for (uint32_t k = 0; k < 4; ++k)
                g.ram8(r + 10 + k, 0xFF);
            // Army 0 is the one in play, so its units go through the carrier tests. Army 1 is an
            // enemy, whose neighbouring cells get bit 2 where they were reached. Army 2 is an
            // ally, and its cell just loses its target bits.
            g.ram8(r + 15, static_cast<uint8_t>(u % 3));
            // A hidden enemy keeps bit 6 on its cell, through the mask $C8 in place of $88, and
            // marks none of its neighbours, so its presence does not show.
            g.ram8(r + 16, static_cast<uint8_t>(u % 4 == 1 ? 0x80 : 0));
        }
        // Unit 0 in hand (army 0); unit 3 carries one class-2 unit (unit 41 of its army).
        g.ram16(0xFFB002, 0);
        // Cargo bytes count from the army's first record, here $FFB000. These writes have to
        // follow the loop, which fills the cargo bytes with $FF and gives record 41 type 0. With
        // one class 2 unit aboard, the total 1 is still below 2 and no class 1 unit is loaded, so
        // unit 3 has room for the unit in hand.
        g.ram8(0xFFB000 + 24 * 3 + 10, 41);
        g.ram16(0xFFB000 + 24 * 41 + 2, 4);
        // The sign-extended form is needed: the unit loop loads $B000 as a short address and
        // compares all 32 bits to leave out the unit in hand. With $00FFB000 that unit would be
        // treated like any other.
        g.ram32(0xFFCD0C, 0xFFFFB000);
        g.ram32(0xFFCD10, 0x02B1F2);
        g.ram8(0xFFCC17, 0);
        g.ram32(0xFFCC10, 0xFFFFC800);
        g.ram32(0xFFC804, 0xFFFFB000);
        g.ram8(0xFFC80B, 0x05); // army 2 allied
    });
    // With $10 the work ends after the reached cells are marked; with 0 the units are gone through
    // as well.
    for (uint8_t army : {uint8_t{0x10}, uint8_t{0}})
        EXPECT_TRUE(h.agrees(0x019420, [=](GuestBench& g) { g.ram8(0xFFCD52, army); })) << int(army);
}

// The frame step and the sprite emitter: the handler pass, the object lists, the pieces of
// every set kind with their offsets and flips.
const char* const kFrame = R"(
 clr.b 0xFFCDA0
 movem.l %d0-%d7/%a0-%a6,-(%a7)
 lea (0xD100).w,%a0
 move.w #59,%d0
1: move.b 8(%a0),%d1
 andi.b #5,%d1
 cmpi.b #5,%d1
 bne.s 3f
 tst.b 12(%a0)
 beq.s 2f
 subq.b #1,12(%a0)
 bne.s 3f
2: move.b 13(%a0),12(%a0)
 move.w %d0,-(%a7)
 movea.l (%a0),%a1
 jsr (%a1)
 .short 0x6100,0x00BC | bsr.w 0x14150
 move.w (%a7)+,%d0
3: lea 64(%a0),%a0
 dbf %d0,1b
 move.l #0xFF0400,0xFF0152
 move.b (0xCDA3).w,0xFF0160
 lea 0x01411A,%a1
 cmpi.b #4,0xFF0110
 bne.s 4f
 lea 0x01412C,%a1
 movea.l 0xFFCD10,%a2
 btst #1,25(%a2)
 bne.s 4f
 movea.l 0xFFCD8A,%a2
 btst #1,25(%a2)
 beq.s 4f
 lea 0x01413E,%a1
4: moveq #2,%d1
5: movea.l (%a1)+,%a0
 move.w (%a1)+,%d0
6: .short 0x6178 | bsr.s 0x1416A
 lea 64(%a0),%a0
 dbf %d0,6b
 dbf %d1,5b
 movea.l 0xFF0152,%a2
 clr.l (%a2)
 move.b #1,0xFFCDA0
 jsr (0x005AC6).l
 movem.l (%a7)+,%d0-%d7/%a0-%a6
 rts
)";
// Adds the speed first, in a routine of its own, then turns an object into sprite entries. Bit 3
// of +8 makes piece offsets signed and lets them mirror: a flipped offset is negated and the
// piece's size taken off, so -8 with a height of two cells gives 8 - 16 = -8. Without bit 3,
// offsets are unsigned, and an object outside the view goes to $14444 instead of just being
// skipped. Bit 4 of a piece's size byte means that another piece follows. A final X of 0 becomes
// 1, since the video chip treats 0 as a masking sprite.
const char* const kEmit = R"(
 btst #1,8(%a0)
 beq.s 1f
 move.l 24(%a0),%d0
 add.l %d0,16(%a0)
 move.l 28(%a0),%d0
 add.l %d0,20(%a0)
1: rts
 at 0x1416A
 movem.l %d0-%d1/%a1,-(%a7)
 btst #0,8(%a0)
 beq.w 99f
 move.w 16(%a0),%d0
 move.w 20(%a0),%d1
 btst #4,8(%a0)
 beq.s 1f
 move.w 54(%a0),%d0
 move.w 56(%a0),%d1
1: btst #3,8(%a0)
 bne.s 3f
 cmpi.w #138,%d0
 bcs.s 2f
 cmpi.w #418,%d0
 bcc.s 2f
 cmpi.w #136,%d1
 bcs.s 2f
 cmpi.w #288,%d1
 bcc.s 2f
 bra.s 4f
2: jsr (0x014444).l
 bra.w 99f
3: cmpi.w #32,%d0
 bcs.w 99f
 cmpi.w #544,%d0
 bcc.w 99f
 tst.b 0xFF0110
 bne.s 4f
 cmpi.w #104,%d1
 bcs.w 99f
 cmpi.w #288,%d1
 bcc.w 99f
4: movea.l 0xFF0152,%a2
 move.w 4(%a0),%d2
 cmpi.w #0xFFFF,%d2
 beq.w 98f
 moveq #0,%d3
 move.w 6(%a0),%d3
 bpl.s 5f
 andi.w #0x7FFF,%d3
 add.w %d2,%d3
 lea 0xFFE180,%a1
 moveq #0,%d5
 move.b (0,%a1,%d3.l),%d5
 mulu #5,%d5
 lea 0xFFE000,%a1
 adda.l %d5,%a1
 bra.s 10f
5: add.w %d3,%d3
 lea 0x038AD8,%a1
 move.w (0,%a1,%d3.l),%d3
 bpl.s 6f
 andi.l #0x7FFF,%d3
 add.w %d2,%d2
 add.l %d2,%d3
 lea 0x038B5C,%a1
 moveq #0,%d5
 move.w (0,%a1,%d3.l),%d5
 mulu #5,%d5
 bra.s 7f
6: mulu #5,%d2
 moveq #0,%d5
 move.w %d3,%d5
 add.l %d2,%d5
7: lea 0x038BDC,%a1
 adda.l %d5,%a1
10: moveq #0,%d5
 move.b (%a1)+,%d5
 move.b (%a1)+,%d6
 btst #3,8(%a0)
 beq.s 11f
 ext.w %d5
 btst #4,10(%a0)
 beq.s 11f
 neg.w %d5
 move.b %d6,%d3
 andi.w #3,%d3
 addq.w #1,%d3
 lsl.w #3,%d3
 sub.w %d3,%d5
11: add.w %d1,%d5
 move.w %d5,(%a2)+
 move.b %d6,%d3
 andi.b #0x0F,%d3
 move.b %d3,(%a2)+
 addq.b #1,0xFF0160
 move.b 0xFF0160,(%a2)+
 move.b (%a1)+,%d3
 lsl.w #8,%d3
 move.b (%a1)+,%d3
 add.w 10(%a0),%d3
 move.w %d3,(%a2)+
 moveq #0,%d5
 move.b (%a1)+,%d5
 btst #3,8(%a0)
 beq.s 12f
 ext.w %d5
 btst #3,10(%a0)
 beq.s 12f
 neg.w %d5
 move.b %d6,%d3
 lsr.b #2,%d3
 andi.w #3,%d3
 addq.w #1,%d3
 lsl.w #3,%d3
 sub.w %d3,%d5
12: add.w %d0,%d5
 andi.w #0x1FF,%d5
 bne.s 13f
 moveq #1,%d5
13: move.w %d5,(%a2)+
 btst #4,%d6
 bne.w 10b
98: move.l %a2,0xFF0152
99: movem.l (%a7)+,%d0-%d1/%a1
 rts
)";

TEST_F(Diff, FrameStepAndSprites)
{
    DiffHarness h({{0x01405A, kFrame, 0x01411A}, {0x014150, kEmit, 0x0142EA}}, {register_map_view_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& g) {
        // The frame step ends by calling this address after it has closed the sprite list and set
        // $FFCDA0 to 1, so the call belongs to what is compared.
        g.record_calls(0x005AC6);
        g.stand_in(0x014444, [] {});
        // Handlers that move their object; records 0-7 on the map list, then 8, then 9.
        g.stand_in(0x030100, [] { m68k_regs.d[3] = 0x33; });
        // Three lists of 18 bytes, at $01411A, $01412C and $01413E. An entry is a long address and
        // a count less one: $FF, $D100, 7 means eight records from $FFD100. The second list takes
        // just the first record there and the third the one after it, at $FFD140.
        ASSERT_TRUE(g.rom().words(0x01411A, {0xFF, 0xD100, 7, 0xFF, 0xD300, 0, 0xFF, 0xD340, 0, 0xFF, 0xD100, 0, 0xFF,
                                             0xD300, 0, 0xFF, 0xD340, 0, 0xFF, 0xD140, 0, 0xFF, 0xD300, 0, 0xFF, 0xD340, 0}));
        // Set 0 has bit 15 clear and leads straight to its pieces. Set 1 has it set and goes
        // through the index list at offset 4, where frame 1 holds 3; that leads to the piece 3 * 5
        // = 15 bytes in.
        ASSERT_TRUE(g.rom().words(0x038AD8, {0x0000, 0x8004}));
        ASSERT_TRUE(g.rom().words(0x038B5C + 4, {0x0009, 0x0003}));
        // Two pieces in one frame: the size byte $15 has bit 4 set and continues, $00 ends the
        // object.
        ASSERT_TRUE(g.rom().bytes(0x038BDC, {0x00, 0x15, 0x01, 0x00, 0x08, 0x10, 0x00, 0x01, 0x01, 0x00}));
        ASSERT_TRUE(g.rom().bytes(0x038BDC + 15, {0xF8, 0x05, 0x02, 0x00, 0xF0}));
        // Set $8001 with frame 2 reads $FFE180 + 1 + 2. The index 1 found there picks the pieces
        // in RAM from $FFE005 on.
        g.ram8(0xFFE183, 1);
        for (uint32_t i = 0; i < 10; ++i)
            g.ram8(0xFFE000 + i, static_cast<uint8_t>(0x81 + 3 * i));
        UnitType with, without;
        with.flags25 = 0x02;
        ASSERT_TRUE(g.rom().unit_type(0, without));
        ASSERT_TRUE(g.rom().unit_type(1, with));
        struct O { uint8_t flags, count, reload; uint16_t x, y, frame, set, attr; };
        // Object 0 has a count of 0 and runs its handler at once; object 1 counts 2 down to 1 and
        // waits; object 3 counts 1 down to 0, runs and reloads 2. Object 2 at X 100 and object 6
        // at Y 289 lie outside the view and go to $14444. Object 5 has bit 3 and is merely left
        // out at Y 90 while $FF0110 is 0. Object 7 has the moving bit but no handler bit, so it
        // stays in place.
        const O objects[10] = {{0x07, 0, 0, 200, 200, 0, 0, 0x2000},     {0x05, 2, 3, 230, 210, 1, 1, 0x2000},
                               {0x01, 0, 0, 100, 200, 0, 0, 0},           {0x0F, 1, 2, 0x1F8, 150, 0, 0, 0x1800},
                               {0x19, 0, 0, 300, 260, 2, 0x8001, 0x0800}, {0x09, 0, 0, 40, 90, 0, 0, 0},
                               {0x05, 0, 0, 200, 289, 0xFFFF, 0, 0},      {0x03, 0, 0, 250, 250, 1, 1, 0x1000},
                               {0x01, 0, 0, 150, 150, 0, 0, 0x3000},      {0x0D, 0, 1, 260, 140, 0, 0, 0x1800}};
        for (uint32_t n = 0; n < 10; ++n) {
            const O& o = objects[n];
            uint32_t r = 0xFFD100 + 64 * (n < 8 ? n : n == 8 ? 32 : 33);
            g.ram32(r, 0x030100);
            g.ram16(r + 4, o.frame);
            g.ram16(r + 6, o.set);
            g.ram8(r + 8, o.flags);
            g.ram16(r + 10, o.attr);
            g.ram8(r + 12, o.count);
            g.ram8(r + 13, o.reload);
            // The position is 16 bits of pixels and 16 of fraction. Starting at a half makes the
            // carry show: object 3 goes from 504.5 by 1.5 to 506.
            g.ram32(r + 16, static_cast<uint32_t>(o.x) << 16 | 0x8000);
            g.ram32(r + 20, static_cast<uint32_t>(o.y) << 16);
            g.ram32(r + 24, 0x00018000);
            // This is -1 pixel a frame, so the Y speed tests a signed addition next to the
            // positive X speed.
            g.ram32(r + 28, 0xFFFF0000);
            // A second position, 8 and 4 pixels away from the first. Bit 4 of +8 selects it, as in
            // object 4, and the distance shows at once if the wrong one is used.
            g.ram16(r + 54, static_cast<uint16_t>(o.x + 8));
            g.ram16(r + 56, static_cast<uint16_t>(o.y + 4));
        }
        // Sprite links are counted up from this number before they are stored, so the first piece
        // carries 11.
        g.ram8(0xFFCDA3, 10);
    });
    struct Case { uint8_t mode; uint32_t hand, other; };
    // Mode 0 uses the first list. In mode 4 bit 1 of the type's +25 decides: if the type in hand
    // has it, or neither type does, the second list is used, and if just the other type has it,
    // the third. Type 1 is the one with the bit.
    for (const Case& c : {Case{0, 0, 0}, Case{4, 1, 0}, Case{4, 0, 0}, Case{4, 0, 1}})
        EXPECT_TRUE(h.agrees(0x01405A, [c](GuestBench& g) {
            g.ram8(0xFF0110, c.mode);
            g.ram32(0xFFCD10, 0x02B1F2 + 34 * c.hand);
            g.ram32(0xFFCD8A, 0x02B1F2 + 34 * c.other);
        })) << int(c.mode) << " " << c.hand << " " << c.other;
}

// hex_cell_neighbours: one store of a neighbour into its coordinate and index words.
const char* const kNeighbourStore = R"(
 .macro store at, row
 cmpi.b #64,%d5
 bcc.s 8f
 .if \row
 cmpi.b #64,%d6
 bcc.s 8f
 .endif
 move.b %d6,\at
 move.b %d5,\at+1
 andi.w #0xFF,%d6
 lsl.w #6,%d6
 add.b %d5,%d6
 move.w %d6,\at+2
 bra.s 9f
8: move.w #0xFFFF,(\at-0xFF0000).w
 move.w #0xFFFF,(\at+2-0xFF0000).w
9:
 .endm
)";
// Fills the block in the order left, right, then below and above on the left side, then on the
// right, which is not the order of the addresses; a port has to keep it to agree access by access.
// The store macro turns D6 into an index, so the row is loaded anew each time. Same-row neighbours
// need no row check, and column -1 becomes 255 and fails the test against 64. Adding the column as
// a byte loses no carry: the low byte of row * 64 is at most 192, and 192 + 63 = 255.
const char* const kNeighbours = R"(
 moveq #0,%d6
 move.b 0xFFCD54,%d6
 lsl.w #6,%d6
 add.b 0xFFCD55,%d6
 move.w %d6,0xFFCD56
 move.b (0xCD54).w,%d6
 move.b (0xCD55).w,%d5
 subq.b #1,%d5
 store 0xFFCD60,0
 move.b (0xCD54).w,%d6
 move.b (0xCD55).w,%d5
 addq.b #1,%d5
 store 0xFFCD64,0
 moveq #1,%d4
 and.b (0xCD54).w,%d4
 move.b (0xCD55).w,%d5
 add.b %d4,%d5
 subq.b #1,%d5
 move.b (0xCD54).w,%d6
 addq.b #1,%d6
 store 0xFFCD58,1
 move.b (0xCD54).w,%d6
 subq.b #1,%d6
 store 0xFFCD68,1
 move.b (0xCD55).w,%d5
 add.b %d4,%d5
 move.b (0xCD54).w,%d6
 addq.b #1,%d6
 store 0xFFCD5C,1
 move.b (0xCD55).w,%d5
 add.b %d4,%d5
 move.b (0xCD54).w,%d6
 subq.b #1,%d6
 store 0xFFCD6C,1
 rts
)";

TEST_F(Diff, HexNeighbours)
{
    // The macro is handed over separately, because the assembler needs its definition before the
    // program that uses it.
    DiffHarness h({{0x01999C, kNeighbours, 0x019B26}}, {register_map_view_routines}, kNeighbourStore);
    ASSERT_TRUE(h.ready()) << h.error();
    // The corners and edges appear with both row parities. On row 1, column 63, the shift puts the
    // right-hand neighbours above and below in column 64, off the grid, while on row 62, column 0,
    // it is the left-hand ones that fall off.
    const uint8_t cells[][2] = {{0, 0}, {1, 0}, {1, 63}, {63, 63}, {62, 0}, {30, 31}, {0, 63}, {63, 0}};
    for (const auto& c : cells)
        EXPECT_TRUE(h.agrees(0x01999C, [&](GuestBench& g) {
            g.ram8(0xFFCD54, c[0]);
            g.ram8(0xFFCD55, c[1]);
        })) << int(c[0]) << "," << int(c[1]);
}

// The unit on a cell (and under the cursor) and the bitmap's clear.
const char* const kUnitAt = R"(
 move.b (0xCD1E).w,%d1
 add.b (0xCD20).w,%d1
 move.b (0xCD1F).w,%d2
 add.b (0xCD21).w,%d2
 at 0x12630
 andi.w #0x3F,%d1
 andi.w #0x3F,%d2
 lea (0xB000).w,%a1
 move.w #255,%d7
1: cmp.b (%a1),%d2
 bne.s 2f
 cmp.b 1(%a1),%d1
 bne.s 2f
 btst #4,4(%a1)
 bne.s 2f
 moveq #0,%d6
 move.w 2(%a1),%d6
 mulu #34,%d6
 lea 0x02B1F2,%a0
 adda.l %d6,%a0
 moveq #1,%d0
 rts
2: lea 24(%a1),%a1
 dbf %d7,1b
 moveq #0,%d0
 rts
)";
// 256 words are 512 bytes, one bit for each of the 4096 cells.
const char* const kClear = R"(
 lea 0xFF4000,%a6
 move.w #255,%d7
1: clr.w (%a6)+
 dbf %d7,1b
 rts
)";

TEST_F(Diff, UnitAtCellAndBitmapClear)
{
    DiffHarness h({{0x012620, kUnitAt, 0x012674}, {0x0126D2, kClear, 0x0126E4}}, {register_map_view_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& g) {
        for (uint32_t u = 0; u < 256; ++u) {
            uint32_t r = 0xFFB000 + 24 * u;
            g.ram8(r, static_cast<uint8_t>(u % 40));
            g.ram8(r + 1, static_cast<uint8_t>((u * 3) % 50));
            g.ram16(r + 2, static_cast<uint16_t>(u % 7));
            // Record 41 is carried and stands on row 1, column 23, so the scan must pass over it.
            // It then goes on to record 241, which has the same cell, since 241 % 40 = 1 and 723 %
            // 50 = 23.
            g.ram8(r + 4, static_cast<uint8_t>(u == 41 ? 0x10 : 0));
        }
        // The column is 2 + $41 = $43, masked to 3, and the row 3 + $E6 = $E9, masked to 41. The
        // records stop at row 39, so the cursor's scan goes through all 256 and finds none.
        g.ram8(0xFFCD1E, 2), g.ram8(0xFFCD1F, 3), g.ram8(0xFFCD20, 0x40 + 1), g.ram8(0xFFCD21, 0xC0 + 38);
    });
    // A unit's cell, a cell of a carried unit only, an empty cell, a later record's cell; then the
    // cell under the cursor (its sums masked to the grid).
    for (auto [row, column] : std::vector<std::pair<uint8_t, uint8_t>>{{1, 3}, {1, 23}, {63, 63}, {15, 15}})
        EXPECT_TRUE(h.agrees(0x012630, [r = row, c = column](GuestBench&) {
            // The upper bytes hold rubbish that the routine's mask of $3F has to remove before it
            // compares.
            m68k_regs.d[1] = 0xAB00 | c;
            m68k_regs.d[2] = 0xCD00 | r;
        })) << int(row) << "," << int(column);
    // The entry for the cursor: it adds the two column and the two row bytes and runs on into
    // $012630, so D1 and D2 need no values here.
    EXPECT_TRUE(h.agrees(0x012620));
    EXPECT_TRUE(h.agrees(0x0126D2));
}

} // namespace
