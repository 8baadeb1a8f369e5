// The fog's ring walker and cell marking, and the hex distance, against reference 68000
// programs written from their descriptions, assembled at their addresses: agreement access by
// access.
#include "game/map_view/map_view_test_support.h"
#include "game/testing/diff_harness.h"

namespace {

using namespace map_view_test;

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
    DiffHarness h({{0x01284C, kRange, 0x01287E}, {0x01287E, kRing, 0x0128C6}, {0x0128C6, kVisible, 0x0128FE}}, {register_map_view_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    struct Case { int radius, row, column; uint8_t bounds[4]; };
    const Case cases[] = {
        {0, 10, 10, {0, 0, 64, 64}}, {1, 10, 10, {0, 0, 64, 64}}, {2, 11, 7, {0, 0, 64, 64}}, {3, 0, 0, {0, 0, 64, 64}},
        {4, 63, 63, {0, 0, 64, 64}}, {3, 5, 5, {4, 4, 8, 7}},   {5, 30, 1, {0, 2, 40, 31}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(h.agrees(0x01284C, [&](GuestBench& b) {
            for (int i = 0; i < 4; ++i)
                b.ram8(0xFFCC20 + static_cast<uint32_t>(i), c.bounds[i]);
            m68k_regs.d[0] = static_cast<uint32_t>(c.radius);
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

TEST_F(Diff, HexDistance)
{
    DiffHarness h({{0x00F52A, kDistance, 0x00F568}}, {register_map_view_routines});
    ASSERT_TRUE(h.ready()) << h.error();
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

} // namespace
