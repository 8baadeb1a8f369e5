// For the routines not checked elsewhere: only the registers their descriptions name change,
// the stack comes back, and the register results are the named ones.
#include <functional>

#include "game/map_view/map_view_test_support.h"

namespace {

using namespace map_view_test;

// Puts one unit of each army on the map, with unit 0 as the current unit, and fills the movement
// maps. SetUp runs once for the single test below, so these values are only a starting point that
// the table's rows go on to change.
struct Contracts : MapBench {
    void SetUp() override
    {
        MapBench::SetUp();
        two_armies();
        unit(0, {.row = 10, .column = 10, .army = 0});
        // The rows for the zone and adjacency marks pass this unit in A6 and look for their bits
        // at its own cell (12,12) and at its neighbour (12,13), where 0x41 must become 0x45.
        // Moving the unit breaks both.
        unit(1, {.row = 12, .column = 12, .army = 1});
        bench.ram32(CURRENT_UNIT, ptr(unit_at(0)));
        bench.ram32(CURRENT_UNIT_TYPE, unit_type::TABLE);
        // stand-in: whether a unit can engage is the case's choice; the contracts are the routines' own
        bench.stand_in(0x00DD7E, [] { m68k_regs.d[1] = 1; });
        UnitType t;
        // mark_unit_visibility takes its radius from this type. Around (5,5) a sight of 2 lights
        // rows 3 to 7 at most, so it stays clear of row 1, where the next case expects bitmap byte
        // 9 to be exactly 0x04: column 20 / 2 = 10, cell 64 + 10 = 74, byte 9, bit 2.
        t.sight = 2;
        t.icon = 1;
        ASSERT_TRUE(bench.rom().unit_type(0, t));
        bench.ram_fill(SPENT_MAP, 4096, 0xFF);
        // A uniform cost of 1 is what makes the reach_visit_neighbour total predictable.
        bench.ram_fill(COST_MAP, 4096, 1);
    }
};

TEST_F(Contracts, RegistersAndResults)
{
    struct Case {
        const char* name;
        uint32_t address;
        ExitContract contract;
        std::function<void()> prepare;
        // May be empty, as for build_visibility_bitmap; such a row tests the exit contract alone.
        std::function<void()> check;
    };
    // Order matters, because memory is not reset between rows. reach_flood_seed expects the 0xF7
    // that reach_start_cell_clear left at cell 131, and apply_visibility_map later overwrites all
    // 4096 cell flags, so rows that depend on earlier flags must come before it.
    const Case cases[] = {
        {"hex_distance", 0x00F53A, {"d1-d3", "Z0", {}}, [] { m68k_regs.d[1] = 0; m68k_regs.d[2] = 0; m68k_regs.d[3] = 1; m68k_regs.d[4] = 1; },
         [] { EXPECT_EQ(m68k_regs.d[1] & 0xFF, 2u); }},
        {"reach_start_cell_clear", 0x01940A, {"d6/a6", "", {}}, [this] { bench.ram16(REACH_START_ROW, 0x0203); bench.ram8(CELL_FLAGS + 131, 0xFF); },
         [this] { EXPECT_EQ(m68k_regs.d[6] & 0xFFFF, 131u); EXPECT_EQ(m68k_regs.a[6], CELL_FLAGS); EXPECT_EQ(bench.peek8(CELL_FLAGS + 131), 0xF7); }},
        {"reach_flood_seed", 0x019962, {"d5-d6/a1-a6", "", {}}, [this] { bench.ram8(REACH_START_ROW, 2); bench.ram8(REACH_START_COLUMN, 0x43); },
         [this] {
             // Row 2, column 3 gives 2 * 64 + 3 = 131. The column byte was set to 0x43, so this
             // and the next check also prove that its bit 6 is dropped.
             EXPECT_EQ(m68k_regs.d[6] & 0xFFFF, 131u);
             EXPECT_EQ(m68k_regs.d[5] & 0xFFFF, 3u);
             EXPECT_EQ(m68k_regs.a[1], REACH_QUEUE);
             // One word past the read pointer in A1: the queue holds just the start cell.
             EXPECT_EQ(m68k_regs.a[2], REACH_QUEUE + 2);
             EXPECT_EQ(m68k_regs.a[4], COST_MAP);
             EXPECT_EQ(m68k_regs.a[5], SPENT_MAP);
             EXPECT_EQ(m68k_regs.a[6], CELL_FLAGS);
             EXPECT_EQ(bench.peek8(SPENT_MAP + 131), 0);
             EXPECT_EQ(bench.peek16(REACH_QUEUE), 131);
             EXPECT_EQ(bench.peek8(CELL_FLAGS + 131), 0xF7) << "CellFlagMap untouched: the start cell gets no bit 0";
         }},
        {"reach_visit_neighbour", 0x019894, {"d2-d5/a2", "", {}},
         [this] {
             // Spending 4 so far plus the cell's cost of 1 gives 5, which is within the 9 points
             // and below the 0xFF in the spent map, so cell 200 is recorded and queued.
             bench.ram16(REACH_CELL_SPENT, 4);
             bench.ram16(REACH_POINTS, 9);
             m68k_regs.d[6] = 200;
             // The last word of the ring, so that a single store forces the wrap.
             m68k_regs.a[2] = REACH_QUEUE_END - 2;
             m68k_regs.a[4] = COST_MAP;
             m68k_regs.a[5] = SPENT_MAP;
             m68k_regs.a[6] = CELL_FLAGS;
         },
         [this] {
             EXPECT_EQ(m68k_regs.d[2] & 0xFFFF, 200u);
             EXPECT_EQ(m68k_regs.d[4] & 0xFFFF, 5u);
             EXPECT_EQ(bench.peek8(SPENT_MAP + 200), 5);
             EXPECT_EQ(bench.peek16(REACH_QUEUE_END - 2), 200);
             EXPECT_EQ(m68k_regs.a[2], REACH_QUEUE) << "the ring's write pointer wraps";
         }},
        {"reach_flood_fill", 0x0197DE, {"d0/d2-d6/a1-a2", "", {}},
         [this] {
             // With 9 points to spend, a cost of 255 shuts out every cell except (5,6), which
             // costs 3. The flood therefore has exactly one step to take from (5,5).
             bench.ram_fill(COST_MAP, 4096, 0xFF);
             bench.ram_fill(SPENT_MAP, 4096, 0xFF);
             bench.ram8(COST_MAP + 5 * 64 + 6, 3);
             bench.ram8(SPENT_MAP + 5 * 64 + 5, 0);
             bench.ram16(REACH_POINTS, 9);
             bench.ram16(REACH_QUEUE, 5 * 64 + 5);
             m68k_regs.a[1] = REACH_QUEUE;
             m68k_regs.a[2] = REACH_QUEUE + 2;
             m68k_regs.a[4] = COST_MAP;
             m68k_regs.a[5] = SPENT_MAP;
             m68k_regs.a[6] = CELL_FLAGS;
         },
         [this] {
             EXPECT_EQ(bench.peek8(SPENT_MAP + 5 * 64 + 6), 3) << "the east neighbour of (5,5)";
             // Two words were read, for (5,5) and (5,6), and equal pointers mean the queue has run
             // empty.
             EXPECT_EQ(m68k_regs.a[1], REACH_QUEUE + 4);
             EXPECT_EQ(m68k_regs.a[2], REACH_QUEUE + 4);
             EXPECT_EQ(bench.peek16(REACH_CELL_SPENT), 3) << "the last cell spread from";
         }},
        {"reach_zone_mark_unit", 0x019710, {"d1/d3-d6/a4-a5", "", {}}, [] { m68k_regs.a[6] = unit_at(1); },
         [this] { EXPECT_EQ(flags(12, 12), 0x08); EXPECT_EQ(m68k_regs.a[6], unit_at(1)); }},
        {"reach_mark_enemy_adjacent", 0x019630, {"d4-d6/a0", "", {}},
         [this] { m68k_regs.a[6] = unit_at(1); m68k_regs.d[3] = 2; bench.ram8(CELL_FLAGS + 12 * 64 + 13, 0x41); },
         [this] { EXPECT_EQ(flags(12, 13), 0x45); EXPECT_EQ(m68k_regs.a[0], CELL_FLAGS); }},
        {"cargo_class_count_slot", 0x0195F0, {"d2-d3/a1", "", {}},
         [this] { m68k_regs.d[2] = 0xFFFF0000; m68k_regs.a[2] = CARGO_COUNTS; army(0, 1, 0x01, unit_at(0)); bench.ram_fill(CARGO_COUNTS, 8, 0); },
         [this] { EXPECT_EQ(bench.peek8(CARGO_COUNTS + 7), 1); }},
        {"mark_unit_visibility", 0x01280A, {"d0-d6/a0-a1/a5", "", {}}, [] { m68k_regs.d[1] = 5; m68k_regs.d[2] = 5; },
         [] { EXPECT_EQ(m68k_regs.d[0] & 0xFFFF, 0u); EXPECT_EQ(m68k_regs.d[1] & 0xFFFF, 11u); EXPECT_EQ(m68k_regs.d[2] & 0xFFFF, 5u); }},
        {"mark_visible_cell", 0x0128C6, {"d5-d6/a1", "", {}},
         [] { m68k_regs.d[1] = 20; m68k_regs.d[2] = 1; m68k_regs.d[3] = 0; m68k_regs.d[4] = 0; },
         [this] { EXPECT_EQ(bench.peek8(VISIBILITY_BITMAP + 9), 0x04); }},
        {"apply_visibility_map", 0x0126E4, {"d0/d5-d7/a0/a5-a6", "", {}}, [this] { bench.ram8(CPU_TURN_SETTING, 1); }, [] {}},
        {"build_visibility_bitmap", 0x012776, {"d0-d7/a0-a1/a3-a6", "", {}}, [] {}, [] {}},
        {"object_motion_step", 0x014150, {"d0", "", {}}, [this] { m68k_regs.a[0] = OBJECT_RECORDS; bench.ram8(OBJECT_RECORDS + O_FLAGS, 2); }, [] {}},
        {"object_sprite_emit", 0x01416A, {"d2-d3/d5-d6/a2", "", {}},
         [this] {
             m68k_regs.a[0] = OBJECT_RECORDS;
             bench.ram8(OBJECT_RECORDS + O_FLAGS, 0x09);
             bench.ram16(OBJECT_RECORDS + O_X, 200);
             bench.ram16(OBJECT_RECORDS + O_Y, 200);
             // Starting at the head of the buffer lets the check measure the advance: 8 bytes for
             // the one sprite.
             bench.ram32(SPRITE_POINTER, SPRITE_BUFFER);
         },
         [this] { EXPECT_EQ(bench.peek32(SPRITE_POINTER), SPRITE_BUFFER + 8); }},
        {"upload_unit_tiles", 0x012D00, {"d0-d1/d6-d7/a4-a6", "", {}}, [] { m68k_regs.a[0] = unit_type::TABLE; m68k_regs.d[0] = 0x1280; }, [] {}},
        {"draw_view_unit", 0x012B3A, {"d0-d7/a0-a1/a3-a6", "", {}},
         [this] {
             m68k_regs.a[0] = unit_at(1);
             // An arbitrary marker. Among A0 to A6, only A2 is missing from this row's list of
             // changed registers.
             m68k_regs.a[2] = 0xFF1234;
             bench.ram8(ARMY_COLOUR_SETTING, 0);
         },
         [] { EXPECT_EQ(m68k_regs.a[2], 0xFF1234u) << "kept across the pattern upload"; }},
        {"scroll_units_cell", 0x012A30, {"d0/d3-d6/a0-a6", "", {}},
         [] { m68k_regs.a[2] = UNITS_IN_VIEW; m68k_regs.d[1] = 3; m68k_regs.d[2] = 4; m68k_regs.d[7] = 0x77; },
         [] { EXPECT_EQ(m68k_regs.a[2], UNITS_IN_VIEW + 2); }},
        {"minimap_hide", 0x00FF48, {"", "", {}}, [] {}, [] {}},
        {"minimap_step_down", 0x00FFA2, {"d2/d7", "", {}}, [] { m68k_regs.d[2] = 5; }, [] { EXPECT_EQ(m68k_regs.d[2], 6u); }},
        {"minimap_step_up_left", 0x00FFCC, {"d1-d2", "", {}}, [] { m68k_regs.d[1] = 5; m68k_regs.d[2] = 5; },
         [] { EXPECT_EQ(m68k_regs.d[1], 4u); EXPECT_EQ(m68k_regs.d[2], 4u); }},
    };
    for (const Case& c : cases) {
        // Names the row in failure messages, since all rows share the same assertions and a failed
        // expectation does not stop the loop.
        SCOPED_TRACE(c.name);
        // Must come directly before the call, because the previous row's routine has left its own
        // values in the registers.
        c.prepare();
        EXPECT_TRUE(bench.call_keeping(c.address, c.contract));
        c.check();
    }
}

} // namespace
