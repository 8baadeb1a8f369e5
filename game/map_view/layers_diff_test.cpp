// The terrain layer and the unit layer of the map view against reference 68000 programs
// written from their descriptions, assembled at their addresses: agreement access by access.
// Callees stand in on both sides alike where the comparison is of the routine's own accesses;
// the stand-ins steer it down each path and give the answers a case chooses.
#include <memory>
#include <random>

#include "game/map_view/map_view_test_support.h"
#include "game/testing/diff_harness.h"

namespace {

using namespace map_view_test;

struct LayersDiff : ::testing::Test {
    void SetUp() override
    {
        // Skipping in SetUp also keeps the test body from running, so a machine without the
        // assembler reports a skip and not a failure.
        if (!DiffHarness::available())
            GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    }
};

// Steps the terrain routines share: the index of the origin row and column, the cell
// pointers into MapCells and CellFlagMap, and the loops of one cell at a time.
const char* const kTerrainSteps = R"(
 .macro origin_index
 moveq #0,%d0
 move.b (0xCD21).w,%d0
 lsl.w #6,%d0
 add.b (0xCD20).w,%d0
 .endm
 .macro point_at_index
 lea (0xA000).w,%a3
 adda.w %d0,%a3
 lea 0xFF7000,%a0
 adda.w %d0,%a0
 .endm
 .macro cells_along_row
1: bsr.w cell
 addq.l #1,%a3
 addq.l #1,%a0
 dbf %d2,1b
 .endm
 .macro cells_down_column
1: bsr.w cell
 lea 64(%a3),%a3
 lea 64(%a0),%a0
 dbf %d1,1b
 .endm
)";

// The full redraw, the four exposed edges, one cell and its two neighbour lookups.
const char* const kTerrain = R"(
 | redraw_map_view
 tst.b (0xCDD2).w
 bne.s 9f
 clr.b (0xCDA0).w
 bset #0,(0xCD2E).w
 origin_index
 subq.w #1,%d0
 point_at_index
 moveq #9,%d1
1: moveq #13,%d2
2: bsr.w cell
 addq.l #1,%a3
 addq.l #1,%a0
 dbf %d2,2b
 lea 50(%a3),%a3
 lea 50(%a0),%a0
 dbf %d1,1b
 .short 0x6100,0x1293E-0x12E0A | bsr.w draw_view_units
 move.b #1,(0xCDA0).w
9: rts
 at 0x12E14
 | the top row
 origin_index
 subq.w #1,%d0
 point_at_index
 move.b (0xCD21).w,%d1
 moveq #13,%d2
 cells_along_row
 rts
 at 0x12E44
 | row origin + 10
 moveq #0,%d0
 move.b (0xCD21).w,%d0
 addi.b #10,%d0
 lsl.w #6,%d0
 add.b (0xCD20).w,%d0
 subq.w #1,%d0
 point_at_index
 move.b (0xCD21).w,%d1
 moveq #13,%d2
 cells_along_row
 rts
 at 0x12E78
 | column origin - 1
 origin_index
 subq.w #1,%d0
 point_at_index
 moveq #9,%d1
 cells_down_column
 rts
 at 0x12EA8
 | column origin + 13
 origin_index
 addi.b #13,%d0
 point_at_index
 moveq #9,%d1
 cells_down_column
 rts
 at 0x12EDA
cell:
 | draw_terrain_cell
 lea 0x013214,%a4
 moveq #0,%d0
 move.b 0xFFCDAB,%d0
 lsl.w #2,%d0
 movea.l (0,%a4,%d0.w),%a4
 moveq #0,%d0
 move.b (%a3),%d0
 andi.b #0x7F,%d0
 move.b (0,%a4,%d0.w),%d0
 bpl.s 10f
 | neighbour-dependent: graphic block, cell mask b0 b0 b2 b3 in d3 and d0, neighbour variant
 andi.w #0x7F,%d0
 mulu #768,%d0
 lea 0x04342A,%a6
 adda.w %d0,%a6
 moveq #0,%d3
 move.b (%a3),%d3
 andi.w #0x7F,%d3
 lsl.w #2,%d3
 lea 0x0130FC,%a4
 move.l (0,%a4,%d3.w),%d3
 swap %d3
 move.w %d3,%d0
 lsr.w #8,%d0
 move.b %d0,%d3
 swap %d3
 move.l %d3,%d0
call1: bsr.w mask
 add.w %d6,%d6
 add.w %d6,%d6
 move.w %d6,%d4
 add.w %d6,%d6
 add.w %d4,%d6
 adda.l %d6,%a6
 bra.s 11f
10: moveq #0,%d3
 andi.w #0x7F,%d0
 mulu #12,%d0
 lea 0x038332,%a6
 adda.l %d0,%a6
11: move.w %a3,%d5
 andi.w #63,%d5
 add.w %d5,%d5
 move.w %d5,%d4
 add.w %d5,%d5
 add.w %d4,%d5
 andi.w #0x7F,%d5
 moveq #0,%d4
 move.w %a3,%d4
 lsr.w #6,%d4
 andi.w #63,%d4
div: divu #12,%d4
 swap %d4
 lsl.w #8,%d4
 lea 0xFF9080,%a1
 adda.w %d4,%a1
 lea 0xFF8080,%a2
 adda.w %d4,%a2
 moveq #0,%d0
 btst #6,(%a0)
 beq.s 12f
 move.w #0x8000,%d0
12: btst #31,%d3
 beq.s 20f
 btst #29,%d3
 movem.l %d0/%d5,-(%a7)
 beq.s 13f
 move.l #0x00060300,%d0
 bra.s 14f
13: move.l #0x00080002,%d0
14:
call2: bsr.w variant
 movem.l (%a7)+,%d0/%d5
 move.w %d7,%d4
 add.w %d4,%d4
 add.w %d7,%d4
 add.w %d4,%d4
 add.w %d4,%d0
 btst #29,%d3
 beq.s 15f
 addi.w #0x25E3,%d0
 bra.s 16f
15: addi.w #0x25BF,%d0
16: btst #28,%d3
 beq.s 30f
 addi.w #0x12,%d0
 bra.s 30f
20: tst.b 0xFFCC25
 bne.s 40f
 addi.w #0x3C8,%d0
 | overlay write: terrain words row by row, plane A words t..t+5 column by column
30: .rept 2
 move.w 6(%a6),(0,%a1,%d5.w)
 move.w (%a6)+,(-128,%a1,%d5.w)
 move.w %d0,(-128,%a2,%d5.w)
 addq.w #1,%d0
 move.w %d0,(0,%a2,%d5.w)
 addq.w #1,%d0
 addq.w #2,%d5
 andi.w #0x7F,%d5
 .endr
 move.w 6(%a6),(0,%a1,%d5.w)
 move.w (%a6)+,(-128,%a1,%d5.w)
 move.w %d0,(-128,%a2,%d5.w)
 addq.w #1,%d0
 move.w %d0,(0,%a2,%d5.w)
 rts
 | plain write: the brightness word at all six
40: .rept 2
 move.w 6(%a6),(0,%a1,%d5.w)
 move.w (%a6)+,(-128,%a1,%d5.w)
 move.w %d0,(-128,%a2,%d5.w)
 move.w %d0,(0,%a2,%d5.w)
 addq.w #2,%d5
 andi.w #0x7F,%d5
 .endr
 move.w 6(%a6),(0,%a1,%d5.w)
 move.w (%a6)+,(-128,%a1,%d5.w)
 move.w %d0,(-128,%a2,%d5.w)
 move.w %d0,(0,%a2,%d5.w)
 rts

 at 0x1307A
mask:
 lea (__piece_start+0x130E4-0x12DC0,%pc),%a5
 btst #0,%d1
 beq.s 1f
 lea (__piece_start+0x130D8-0x12DC0,%pc),%a5
1: moveq #0,%d6
 moveq #5,%d7
2: add.w %d6,%d6
 move.w (%a5)+,%d4
 moveq #0,%d5
 move.b (0,%a3,%d4.w),%d5
 andi.w #0x7F,%d5
 lsl.w #2,%d5
 move.l (0,%a4,%d5.w),%d5
 and.l %d0,%d5
 bne.s 3f
 addq.w #1,%d6
3: dbf %d7,2b
 rts
 at 0x130AC
variant:
 lea (__piece_start+0x130E4-0x12DC0,%pc),%a5
 btst #0,%d1
 beq.s 1f
 lea (__piece_start+0x130D8-0x12DC0,%pc),%a5
1: moveq #2,%d7
2: move.w (%a5)+,%d4
 move.b (0,%a3,%d4.w),%d5
 andi.w #0x7F,%d5
 lsl.w #2,%d5
 move.l (0,%a4,%d5.w),%d5
 and.l %d0,%d5
 bne.s 3f
 dbf %d7,2b
 moveq #0,%d7
3: rts
)";

// Base of six tables, one per ground condition. They lie 128 bytes apart because a terrain code is
// masked with 0x7F before it indexes its table.
constexpr uint32_t LAYERS_GROUND_TABLE = 0x060000;

// Ground tables (codes 0-9 plain, 20-23 neighbour-dependent, each ground its own numbers),
// class masks with every overlay bank bit pattern, the neighbour tables and graphics.
void terrain_tables(GuestBench& g)
{
    std::vector<uint32_t> grounds;
    for (uint32_t k = 0; k < 6; ++k)
        grounds.push_back(LAYERS_GROUND_TABLE + 128 * k);
    // The cell routine picks one of these pointers by 4 x the ground condition; condition 3 leads
    // to $060180.
    ASSERT_TRUE(g.rom().longs(GROUND_GRAPHICS, grounds));
    // A clear bit 7 means a plain graphic, a set one a neighbour-dependent block whose number is
    // in the low bits. Under ground 3, code 5 gives plain graphic 8, and code 22 gives 0x80 | ((2
    // + 3) % 4 + 1) = 0x82, block 2. The shift by k makes a lookup in the wrong ground's table
    // return another graphic.
    ASSERT_TRUE(g.rom().pattern(LAYERS_GROUND_TABLE, 6 * 128, [](uint32_t i) {
        uint32_t k = i / 128, c = i % 128;
        return c < 10 ? (c + k) % 12 : c >= 20 && c < 24 ? 0x80 | ((c - 20 + k) % 4 + 1) : 0;
    }));
    // Twelve graphics of six words each, which covers the values 0 to 11 that the ground tables
    // give to plain codes.
    ASSERT_TRUE(g.rom().pattern(PLAIN_GRAPHICS, 12 * 12, [](uint32_t i) { return (i * 7 + i / 12) & 0xFF; }));
    // The ground tables number the blocks from 1 to 4, so block 0 is left out. A block has 768
    // bytes because the six neighbours make a six-bit variant, 64 in all, of 12 bytes each.
    ASSERT_TRUE(g.rom().pattern(NEIGHBOUR_GRAPHICS + 768, 768 * 4, [](uint32_t i) { return (i * 13 + i / 768) & 0xFF; }));
    std::vector<uint32_t> masks(70);
    for (uint32_t c = 0; c < 70; ++c)
        masks[c] = 1u << (c % 5) | (c % 3) << 16;
    // The routine copies the first byte over the second before comparing neighbours, but the top
    // bits stay in place: bit 31 asks for an overlay, bit 29 chooses between its two banks and bit
    // 28 adds $12. The second byte $FF of these four codes lets any of them, as a neighbour, match
    // both masks of the overlay's variant lookup.
    masks[20] = 0x80FF0005; // bank $25BF
    masks[21] = 0xB0FF0006; // bank $25E3 and its second half
    masks[22] = 0xA0FF0003; // bank $25E3
    masks[23] = 0x40FF0001; // no bank
    ASSERT_TRUE(g.rom().longs(CLASS_MASKS, masks));
    // Offsets in cells on a map 64 cells wide: the two cells above are at -64 and -63 from an odd
    // row, but at -65 and -64 from an even one. The order matters, since the first entry becomes
    // the top bit of the six-bit variant and the overlay's lookup reads only the first three.
    ASSERT_TRUE(g.rom().words(NEIGHBOURS_ODD, {static_cast<uint16_t>(-64), static_cast<uint16_t>(-63), static_cast<uint16_t>(-1), 1, 64, 65}));
    ASSERT_TRUE(g.rom().words(NEIGHBOURS_EVEN, {static_cast<uint16_t>(-65), static_cast<uint16_t>(-64), static_cast<uint16_t>(-1), 1, 63, 64}));
}

// A map of plain and neighbour-dependent codes (some with bit 7), fog and reach bytes, and
// plane words left from before.
void terrain_map(GuestBench& g, uint32_t seed)
{
    // The output of mt19937 is fixed by the standard, so one seed rebuilds the same map and the
    // same plane words whenever the setup runs.
    std::mt19937 rng(seed);
    for (uint32_t i = 0; i < 4096; ++i) {
        uint32_t r = rng() % 16;
        uint8_t code = static_cast<uint8_t>(r < 9 ? r : 20 + r % 4);
        g.ram8(MAP_CELLS + i, static_cast<uint8_t>(code | (rng() % 9 == 0 ? 0x80 : 0)));
        // The priority bit of a plane word follows bit 6 of this byte. 0xFF and 0x41 both have it
        // while differing in bit 7, so a test of the wrong bit gives another plane word.
        g.ram8(CELL_FLAGS + i, static_cast<uint8_t>(rng() % 3 == 0 ? 0x00 : (rng() % 2 ? 0xFF : 0x41)));
    }
    for (uint32_t i = 0; i < 0x1000; i += 2) {
        g.ram16(PLANE_A + i, static_cast<uint16_t>(rng()));
        g.ram16(PLANE_B + i, static_cast<uint16_t>(rng()));
    }
}

TEST_F(LayersDiff, TerrainLayer)
{
    // The reference code stops where the two neighbour tables begin; terrain_tables supplies these
    // as ROM data, as it does the other tables the code reads.
    DiffHarness h({{0x012DC0, kTerrain, 0x0130D8}}, {register_map_view_routines}, kTerrainSteps);
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& g) {
        terrain_tables(g);
        g.stand_in(0x01293E, [] {}); // the unit layer: its own case below
    });
    struct View { uint8_t origin_row, origin_column, ground, colours, unseen; uint32_t seed; };
    // The neighbour table is picked by the low bit of D1, which in the full redraw is the row
    // counter running from 9 to 0. With an odd origin this equals the row's parity: at origin row
    // 5 the first row drawn is 5 while D1 is 9. The views also take both settings of the plane
    // word, and windows whose rows pass a multiple of 12, where the plane's row ring starts again.
    const View views[] = {{5, 9, 0, 0, 0, 1}, {6, 2, 3, 1, 0, 2}, {13, 49, 5, 0, 0, 3}, {1, 20, 1, 1, 0, 4}, {5, 9, 0, 0, 1, 5}, {5, 9, 0, 0, 2, 5}};
    for (const View& v : views) {
        auto prepare = [v](GuestBench& g) {
            terrain_map(g, v.seed);
            g.ram8(ORIGIN_ROW, v.origin_row);
            g.ram8(ORIGIN_COLUMN, v.origin_column);
            g.ram8(GROUND_CONDITION, v.ground);
            g.ram8(ARMY_COLOUR_SETTING, v.colours);
            g.ram8(CPU_TURN_DISPLAY, v.unseen);
            g.ram8(DISPLAY_READY, 1);
        };
        EXPECT_TRUE(h.agrees(0x012DC0, prepare)) << "redraw, origin " << int(v.origin_row) << "," << int(v.origin_column);
        // Only the full redraw reads this byte, and it returns at once when the byte is not zero.
        // The edge routines draw whatever it holds.
        if (v.unseen)
            continue;
        for (uint32_t edge : {0x012E14u, 0x012E44u, 0x012E78u, 0x012EA8u})
            EXPECT_TRUE(h.agrees(edge, prepare)) << std::hex << edge << std::dec << ", origin " << int(v.origin_row) << "," << int(v.origin_column);
    }
    // One cell of each code on both parities, at column 21 (the ring wraps inside the cell).
    for (uint8_t code : {uint8_t{3}, uint8_t{20}, uint8_t{21}, uint8_t{22}, uint8_t{23}, uint8_t{0x95}})
        for (uint32_t parity : {0u, 1u})
            for (uint8_t colours : {uint8_t{0}, uint8_t{1}})
                EXPECT_TRUE(h.agrees(0x012EDA, [=](GuestBench& g) {
                    terrain_map(g, code);
                    // Row and column are recovered from the low 12 bits of the map pointer. Column
                    // 21 starts at byte 21 x 6 = 126 of a 128-byte plane line, so the cell's three
                    // words go to bytes 126, 0 and 2. Row 20 leaves 8 after division by 12, which
                    // puts the cell at offset $800 of the plane.
                    uint32_t cell = 20 * 64 + 21;
                    g.ram8(MAP_CELLS + cell, code);
                    g.ram8(ARMY_COLOUR_SETTING, colours);
                    m68k_regs.a[3] = MAP_CELLS + cell;
                    m68k_regs.a[0] = CELL_FLAGS + cell;
                    // The cell routine takes the parity from D1 and not from the map pointer, so
                    // both neighbour tables can be tried on the same cell of row 20.
                    m68k_regs.d[1] = parity;
                })) << "code " << int(code) << " parity " << parity << " colours " << int(colours);
}

// The unit layer's drawing, its list, the scroll updates and the cell step, and the tile
// upload (the two pieces around the sprite-flag table); the upper pool's rebuild.
const char* const kUnitsDrawing = R"(
 | draw_view_units
 .short 0x6100,0x1ACC | bsr.w objects_pool_init_upper
 .short 0x6100,0x0406 | bsr.w build_units_in_view
 lea (0xE300).w,%a2
 moveq #119,%d7
1: move.w (%a2)+,%d0
 beq.s 2f
 andi.w #0x7FFF,%d0
 mulu #24,%d0
 lea (0xB000).w,%a0
 adda.l %d0,%a0
 move.w %d7,-(%a7)
 .short 0x6100,0x01D8 | bsr.w draw_view_unit
 move.w (%a7)+,%d7
2: dbf %d7,1b
 rts
 at 0x1296C
 | scroll_units_up: the row that entered at the top, the one that left at row origin + 10
 scroll_head 0x03D8
 addi.b #10,%d2
 lea (0xE300).w,%a2
 moveq #11,%d7
 scroll_cells_along_row
 at 0x1299C
 | scroll_units_down: grid row 9 entered, row origin - 1 left
 scroll_head 0x03A8
 subq.w #1,%d2
 lea (0xE3D8).w,%a2
 moveq #11,%d7
 scroll_cells_along_row
 at 0x129CA
 | scroll_units_left: grid column 0 entered, column origin + 12 left
 scroll_head 0x037A
 addi.b #12,%d1
 lea (0xE300).w,%a2
 moveq #9,%d7
 scroll_cells_down_column
 at 0x129FE
 | scroll_units_right: grid column 11 entered, column origin - 1 left
 scroll_head 0x0346
 subq.w #1,%d1
 lea (0xE316).w,%a2
 moveq #9,%d7
 scroll_cells_down_column
 at 0x12A30
cell:
 | scroll_units_cell: the entered entry's unit, then the departed cell's empty picture
 movem.l %d1-%d2/%d7,-(%a7)
 move.w (%a2)+,%d0
 beq.s 1f
 andi.w #0x7FFF,%d0
 mulu #24,%d0
 lea 0xFFB000,%a0
 adda.l %d0,%a0
 .short 0x6100,0x00F0 | bsr.w draw_view_unit
1: movem.l (%a7)+,%d1-%d2/%d7
 move.w %d2,%d3
 lsl.w #6,%d3
 add.w %d1,%d3
 lea 0xFFA000,%a3
 moveq #0,%d4
 move.b (0,%a3,%d3.w),%d4
 andi.w #0x7F,%d4
 lea 0x012AF4,%a4
 tst.b (0,%a4,%d4.w)
 bne.w 9f
 moveq #0,%d5
 move.w %d2,%d5
 divu #12,%d5
 swap %d5
 lsl.w #8,%d5
 lea 0xFF8000,%a3
 adda.w %d5,%a3
 lea 128(%a3),%a5
 move.w %d1,%d4
 mulu #6,%d4
 andi.w #0x7F,%d4
 | P from the top-left word
 moveq #0,%d6
 tst.w (0,%a3,%d4.w)
 bpl.s 2f
 move.w #0x8000,%d6
2: tst.b 0xFFCC25
 bne.s 4f
 addi.w #0x3C8,%d6
 .rept 2
 move.w %d6,(0,%a3,%d4.w)
 addq.w #1,%d6
 move.w %d6,(0,%a5,%d4.w)
 addq.w #1,%d6
 addq.w #2,%d4
 andi.w #0x7F,%d4
 .endr
 move.w %d6,(0,%a3,%d4.w)
 addq.w #1,%d6
 move.w %d6,(0,%a5,%d4.w)
 rts
4: moveq #2,%d0
5: move.w %d6,(0,%a3,%d4.w)
 move.w %d6,(0,%a5,%d4.w)
 addq.w #2,%d4
 andi.w #0x7F,%d4
 dbf %d0,5b
9: rts
)";
// The scroll updates' shared steps: display off, the list rebuilt, the origin into D1/D2;
// the cells of the line and display on again.
const char* const kScrollSteps = R"(
 .macro scroll_head list_call
 clr.b (0xCDA0).w
 .short 0x6100,\list_call | bsr.w build_units_in_view
 moveq #0,%d1
 move.b (0xCD20).w,%d1
 moveq #0,%d2
 move.b (0xCD21).w,%d2
 .endm
 .macro scroll_cells_along_row
1: bsr.w cell
 addq.w #1,%d1
 dbf %d7,1b
 move.b #1,(0xCDA0).w
 rts
 .endm
 .macro scroll_cells_down_column
1: bsr.w cell
 lea 22(%a2),%a2
 addq.w #1,%d2
 dbf %d7,1b
 move.b #1,(0xCDA0).w
 rts
 .endm
)";
// Links 50 records of 64 bytes from $FFD240 through the long at offset 32, puts the head in
// $FFCD9C and clears the flags byte of each. The loop gives the last record a link past the pool
// as well, so the final clear is what ends the list.
const char* const kPoolUpper = R"(
 lea 0xFFD240,%a6
 move.w #49,%d7
 move.l %a6,(0xCD9C).w
1: movea.l %a6,%a5
 lea 64(%a6),%a6
 move.l %a6,32(%a5)
 clr.b 8(%a5)
 dbf %d7,1b
 clr.l 32(%a5)
 rts
)";
// A slot's first tile is 226 + 6 x (column mod 12) + 72 x (row mod 10), so the cells of a 12 by 10
// window never share tiles: row 11, column 16 gives 226 + 24 + 72 = 322. The terrain flag sends
// the unit either into plane A or to a sprite object taken from the free list; both paths then
// load the six tiles. The list builder stores record numbers with bit 15 set, because a plain 0
// for record 0 would read as an empty entry. When two units share a cell, the later record
// replaces the earlier.
const char* const kUnitsSlots = R"(
 | draw_view_unit
 moveq #0,%d0
 move.w 2(%a0),%d0
 mulu #34,%d0
 lea 0x02B1F2,%a1
 adda.l %d0,%a1
 moveq #0,%d1
 move.b 1(%a0),%d1
 moveq #0,%d2
 move.b (%a0),%d2
 | slot tile and tile word
 move.w %d1,%d3
 divu #12,%d3
 swap %d3
 mulu #6,%d3
 move.w %d2,%d4
 divu #10,%d4
 swap %d4
 mulu #72,%d4
 add.w %d4,%d3
 addi.w #226,%d3
 moveq #0,%d4
 move.b 15(%a0),%d4
 lsr.b #1,%d4
 ror.w #3,%d4
 add.w %d4,%d3
 move.w %d3,%d6
 lsl.w #5,%d6
 | the terrain's sprite flag
 move.w %d2,%d4
 lsl.w #6,%d4
 add.w %d1,%d4
 lea 0xFFA000,%a3
 moveq #0,%d5
 move.b (0,%a3,%d4.w),%d5
 andi.w #0x7F,%d5
 lea 0x012AF4,%a4
 tst.b (0,%a4,%d5.w)
 bne.s 3f
 | into plane A, keeping each cell's priority bit
 moveq #0,%d5
 move.w %d2,%d5
 divu #12,%d5
 swap %d5
 lsl.w #8,%d5
 lea 0xFF8000,%a3
 adda.w %d5,%a3
 lea 128(%a3),%a5
 move.w %d1,%d5
 mulu #6,%d5
 andi.w #0x7F,%d5
 moveq #2,%d7
1: move.w (0,%a3,%d5.w),%d4
 andi.w #0x8000,%d4
 or.w %d3,%d4
 move.w %d4,(0,%a3,%d5.w)
 addq.w #1,%d3
 move.w (0,%a5,%d5.w),%d4
 andi.w #0x8000,%d4
 or.w %d3,%d4
 move.w %d4,(0,%a5,%d5.w)
 addq.w #1,%d3
 addq.w #2,%d5
 andi.w #0x7F,%d5
 dbf %d7,1b
 bra.s 6f
 | a sprite object from the free list
3: movea.l 0xFFCD9C,%a5
 move.l 32(%a5),0xFFCD9C
 move.b %d1,%d4
 sub.b 0xFFCD20,%d4
 andi.w #0xFF,%d4
 mulu #24,%d4
 addi.w #138,%d4
 btst #0,%d2
 beq.s 4f
 addi.w #12,%d4
4: move.w %d4,16(%a5)
 move.b %d2,%d4
 sub.b 0xFFCD21,%d4
 andi.w #0xFF,%d4
 lsl.w #4,%d4
 addi.w #136,%d4
 move.w %d4,20(%a5)
 move.w #2,4(%a5)
 clr.w 6(%a5)
 move.b #0x81,8(%a5)
 move.w %d3,%d4
 move.w %d2,%d5
 lsl.w #6,%d5
 add.w %d1,%d5
 lea 0xFF7000,%a4
 btst #6,(0,%a4,%d5.w)
 beq.s 5f
 ori.w #0x8000,%d4
5: move.w %d4,10(%a5)
 | the pattern set of the status
6: moveq #0,%d4
 btst #7,4(%a0)
 beq.s 7f
 addq.w #1,%d4
7: btst #5,4(%a0)
 beq.s 8f
 addq.w #2,%d4
8: tst.b 0xFFCC25
 beq.s 10f
 tst.w %d4
 bne.s 9f
 movea.l %a1,%a0
 move.w %d6,%d0
 bra.w upload
9: addq.w #3,%d4
10: move.l %a2,-(%a7)
 mulu #192,%d4
 lea 0x039F5E,%a4
 adda.l %d4,%a4
 lea 0x039A1E,%a5
 adda.l %d4,%a5
 move.w %d6,%d5
 andi.l #0xFFFF,%d5
 lsl.l #2,%d5
 lsr.w #2,%d5
 addi.w #0x4000,%d5
 swap %d5
 lea 0xC00000,%a6
 move.l %d5,4(%a6)
 moveq #0,%d0
 move.w 20(%a1),%d0
 mulu #12,%d0
 lea 0x05B42A,%a2
 adda.l %d0,%a2
 moveq #5,%d7
11: moveq #0,%d0
 move.w (%a2)+,%d0
 lsl.l #5,%d0
 lea 0x04852A,%a3
 adda.l %d0,%a3
 moveq #7,%d1
12: move.l (%a3)+,%d0
 and.l (%a4)+,%d0
 or.l (%a5)+,%d0
 move.l %d0,(%a6)
 dbf %d1,12b
 dbf %d7,11b
 movea.l (%a7)+,%a2
 rts
 at 0x12D00
upload:
 moveq #0,%d1
 move.w 20(%a0),%d1
 mulu #12,%d1
 lea 0x05B42A,%a6
 adda.l %d1,%a6
 andi.l #0xFFFF,%d0
 lsl.l #2,%d0
 lsr.w #2,%d0
 addi.w #0x4000,%d0
 swap %d0
 move.l %d0,0xC00004
 moveq #5,%d7
1: moveq #0,%d0
 move.w (%a6)+,%d0
 lsl.l #5,%d0
 lea 0x04852A,%a5
 adda.l %d0,%a5
 moveq #7,%d1
2: move.l (%a5)+,0xC00000
 dbf %d1,2b
 dbf %d7,1b
 rts
 at 0x12D4A
 | build_units_in_view
 lea (0xE300).w,%a6
 moveq #59,%d7
1: clr.l (%a6)+
 dbf %d7,1b
 lea (0xB000).w,%a5
 moveq #0,%d7
2: moveq #0,%d6
 move.b (%a5),%d6
 sub.b (0xCD21).w,%d6
 bcs.s 4f
 cmpi.b #10,%d6
 bcc.s 4f
 moveq #0,%d5
 move.b 1(%a5),%d5
 sub.b (0xCD20).w,%d5
 bcs.s 4f
 cmpi.b #12,%d5
 bcc.s 4f
 btst #4,4(%a5)
 bne.s 4f
 tst.b 16(%a5)
 bmi.s 4f
 cmpi.b #2,0xFFCD48
 bne.s 3f
 cmpa.l (0xCD0C).w,%a5
 beq.s 4f
3: mulu #12,%d6
 add.w %d5,%d6
 add.w %d6,%d6
 lea (0xE300).w,%a6
 move.w %d7,%d5
 ori.w #0x8000,%d5
 move.w %d5,(0,%a6,%d6.w)
4: lea 24(%a5),%a5
 addq.w #1,%d7
 cmpi.w #256,%d7
 bcs.s 2b
 rts
)";

// Codes 0-7 plane kind, 8 and 9 sprite kind; three unit graphics; art, masks, patterns.
void unit_tables(GuestBench& g)
{
    ASSERT_TRUE(g.rom().pattern(TERRAIN_SPRITE_FLAGS, 70, [](uint32_t c) { return c == 8 || c == 9 ? 1 : 0; }));
    for (uint16_t t = 0; t < 3; ++t) {
        UnitType type;
        // Graphics 2, 3 and 4, so that a unit type used directly as a graphic number would read
        // the wrong tile list.
        type.icon = static_cast<uint16_t>(2 + t);
        ASSERT_TRUE(g.rom().unit_type(t, type));
    }
    // Each graphic is a list of six tile numbers in 12 bytes, so graphic 2 starts at byte 24. The
    // high byte of each word is 0 and the low one counts up: graphic 2 gets tiles 10 to 15,
    // graphic 3 gets 16 to 21 and graphic 4 gets 22 to 27. The art below covers just these 18
    // tiles of 32 bytes.
    ASSERT_TRUE(g.rom().pattern(UNIT_GRAPHIC_TILES + 24, 36, [](uint32_t i) { return i % 2 ? 10 + i / 2 : 0; }));
    ASSERT_TRUE(g.rom().pattern(UNIT_TILE_ART + 32 * 10, 32 * 18, [](uint32_t i) { return (0x11 * (i % 16) + i / 32) & 0xFF; }));
    // Seven sets of six tiles. With the colour setting at 0 the two status bits select sets 0 to
    // 3; otherwise their values 1 to 3 select sets 4 to 6, and 0 uploads the art without mask or
    // pattern. Neighbouring sets differ in their masks, so an index off by one shows.
    ASSERT_TRUE(g.rom().pattern(OVERLAY_MASKS, 192 * 7, [](uint32_t i) { return (i / 192) % 2 ? 0x0F : 0xF0; }));
    ASSERT_TRUE(g.rom().pattern(OVERLAY_PATTERNS, 192 * 7, [](uint32_t i) { return (i / 192 + i) & 0x33; }));
}

// Units in and around the window at origin (row 11, column 16): on plane and sprite cells, both
// row parities, every status pattern, hidden, aboard, two on one cell, armies 0-7; the upper
// pool's free list; plane words and fog bytes from before.
void unit_map(GuestBench& g, uint32_t seed)
{
    std::mt19937 rng(seed);
    for (uint32_t i = 0; i < 4096; ++i) {
        g.ram8(MAP_CELLS + i, static_cast<uint8_t>(rng() % 5 == 0 ? 8 + rng() % 2 : rng() % 8));
        g.ram8(CELL_FLAGS + i, static_cast<uint8_t>(rng() % 2 ? 0xFF : 0x00));
    }
    // The drawing reads these words back: a unit keeps bit 15 of each word it replaces, and a
    // cleared cell takes that bit from its top-left word. Random words bring both values.
    for (uint32_t i = 0; i < 0x1000; i += 2)
        g.ram16(PLANE_A + i, static_cast<uint16_t>(rng()));
    // Row 255 minus the origin row 11 is 244, outside the ten rows of the window, so the records
    // not filled in below are passed over.
    for (uint32_t u = 0; u < 256; ++u)
        g.ram8(UNIT_RECORDS + 24 * u, 0xFF);
    for (uint32_t u = 0; u < 40; ++u) {
        uint32_t at = UNIT_RECORDS + 24 * u;
        // Rows run from 9 to 22 and columns from 14 to 29, against a window of rows 11 to 20 and
        // columns 16 to 27. Units thus fall outside on every side: row 9 is refused by the borrow
        // of 9 - 11, row 21 by the test against 10.
        g.ram8(at + 0, static_cast<uint8_t>(9 + rng() % 14));
        g.ram8(at + 1, static_cast<uint8_t>(14 + rng() % 16));
        g.ram16(at + 2, static_cast<uint16_t>(rng() % 3));
        // Bits 7 and 5 come up independently, giving all four overlay choices. Bit 4 keeps units
        // 5, 18 and 31 out of the list, and the constant low bits must have no effect on the
        // drawing.
        uint8_t status = static_cast<uint8_t>((rng() % 4 == 0 ? 0x80 : 0) | (rng() % 4 == 0 ? 0x20 : 0) | (u % 13 == 5 ? 0x10 : 0) | 5);
        g.ram8(at + 4, status);
        g.ram8(at + 15, static_cast<uint8_t>(u % 8));
        // A set top bit in this byte hides units 3, 14, 25 and 36 from the list.
        g.ram8(at + 16, u % 11 == 3 ? 0x80 : 0x00);
    }
    g.ram8(ORIGIN_ROW, 11);
    g.ram8(ORIGIN_COLUMN, 16);
    // The full unit redraw rebuilds this list before drawing, but the four scroll routines take
    // sprite objects from it as they find it, so it must already be complete: records 5 to 54,
    // with a zero link at the end.
    g.ram32(FREE_OBJECTS, OBJECT_RECORDS + 5 * 64);
    for (uint32_t r = 5; r < 55; ++r)
        g.ram32(OBJECT_RECORDS + 64 * r + O_LINK, r == 54 ? 0 : OBJECT_RECORDS + 64 * (r + 1));
    // An upload sets the VRAM address once and then writes 48 longs to the data port, so the port
    // has to advance by itself after each word.
    m68k_write16(0xC00004, 0x8F02); // VDP auto-increment 2
}

TEST_F(LayersDiff, UnitLayer)
{
    DiffHarness h({{0x01293E, kUnitsDrawing, 0x012AF4}, {0x012B3A, kUnitsSlots, 0x012DC0}, {0x01440C, kPoolUpper, 0x014432}}, {register_map_view_routines},
                  kScrollSteps);
    ASSERT_TRUE(h.ready()) << h.error();
    h.common([](GuestBench& g) { unit_tables(g); });
    for (uint8_t colours : {uint8_t{0}, uint8_t{1}})
        for (uint8_t state : {uint8_t{0}, uint8_t{2}}) {
            auto prepare = [=](GuestBench& g) {
                // The four combinations of colours and state give the seeds 7 to 10, a different
                // set of units for each.
                unit_map(g, 7u + colours + state);
                g.ram8(ARMY_COLOUR_SETTING, colours);
                g.ram8(CURSOR_STATE, state);
                // In cursor state 2 the list leaves out the current unit, found by comparing all
                // 32 bits with a pointer loaded from a sign-extended short address. Record 6 must
                // therefore be held as $FFFFB090; without the $FF on top it would never match and
                // would be drawn.
                g.ram32(CURRENT_UNIT, 0xFF000000u | (UNIT_RECORDS + 24 * 6));
            };
            EXPECT_TRUE(h.agrees(0x01293E, prepare)) << "draw_view_units, colours " << int(colours) << " state " << int(state);
            for (uint32_t scroll : {0x01296Cu, 0x01299Cu, 0x0129CAu, 0x0129FEu})
                EXPECT_TRUE(h.agrees(scroll, prepare)) << std::hex << scroll << std::dec << ", colours " << int(colours);
        }
    // The tile upload alone, from another VRAM address.
    EXPECT_TRUE(h.agrees(0x012D00, [](GuestBench& g) {
        unit_map(g, 3);
        m68k_regs.a[0] = unit_type::TABLE + 34;
        // Only the low word is a VRAM address, so the 1 above it must be ignored. Address $1280
        // becomes the VDP write command $52800000.
        m68k_regs.d[0] = 0x00011280;
    }));
}

// One frame of the 40 battle effect objects.
const char* const kEffectTick = R"(
 movem.l %d6-%d7/%a0/%a6,-(%a7)
 lea 0xFFD600,%a0
 move.w #39,%d7
1: btst #0,8(%a0)
 beq.w 9f
 cmpi.b #0xFF,9(%a0)
 beq.w 9f
 movea.l 32(%a0),%a6
 subq.b #1,38(%a0)
 beq.s 2f
 | still running: a hit inside the target's box (12 either side, 16 above)
 cmpi.b #1,9(%a0)
 beq.w 9f
 tst.b 32(%a0)
 beq.w 9f
 move.w 20(%a0),%d6
 addi.w #16,%d6
 sub.w 20(%a6),%d6
 bcs.w 9f
 move.w 16(%a0),%d6
 addi.w #12,%d6
 sub.w 16(%a6),%d6
 bcs.w 9f
 cmpi.w #24,%d6
 bcc.s 9f
 bra.s 5f
 at 0x14350
 | run out
2: cmpi.b #1,9(%a0)
 beq.s 3f
 tst.b 32(%a0)
 bne.s 5f
 cmpi.b #2,9(%a0)
 beq.s 3f
 clr.b 8(%a0)
 move.b #0xFF,9(%a0)
 bra.s 9f
 at 0x14372
3: move.b #0xFF,9(%a0)
 move.l #0x016ADC,(%a0)
 tst.b 32(%a0)
 beq.s 9f
 move.l #0x016826,(%a0)
 bra.s 9f
 at 0x1438C
 | the hit: the table entry of the target's state
5: moveq #0,%d6
 move.b 9(%a6),%d6
 lsl.w #3,%d6
 lea 0x016682,%a5
 tst.l (0,%a5,%d6.w)
 beq.s 6f
 move.l (0,%a5,%d6.w),(%a6)
6: move.l (4,%a5,%d6.w),(%a0)
 move.b #0xFF,9(%a0)
 at 0x143AE
9: lea 64(%a0),%a0
 dbf %d7,1b
 movem.l (%a7)+,%d6-%d7/%a0/%a6
 rts
)";

TEST_F(LayersDiff, EffectTick)
{
    DiffHarness h({{0x0142EA, kEffectTick, 0x0143BC}}, {register_map_view_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    // An entry is picked by 8 x the struck record's state. Its first long replaces that record's
    // handler unless it is 0, and its second always replaces the effect's.
    h.common([](GuestBench& g) {
        // States 0-3 of a struck record: a new handler for it or not, and one for the effect.
        ASSERT_TRUE(g.rom().longs(EFFECT_HITS, {0x015000, 0x015100, 0, 0x015200, 0x015300, 0x015400, 0, 0x015500}));
    });
    // Targets: the records 0-3 at (200, 100) in states 0-3.
    struct Effect { uint8_t flags, state, timer; int target; uint16_t x, y; };
    // The reference counts a hit when effect x + 12 - target x lies in 0 to 23 and effect y + 16 -
    // target y is not negative. Against a target at (200, 100), x 188 and 211 are the last values
    // inside and 187 and 212 the first outside; y 84 is inside and 83 outside. There is no limit
    // downwards, so y 140 still counts.
    const Effect effects[] = {
        {0x00, 0, 5, 0, 200, 100},  {0x0D, 0xFF, 5, 0, 200, 100}, {0x0D, 1, 1, 0, 200, 100},  {0x0D, 0, 1, 1, 0, 0},
        {0x0D, 2, 1, -1, 0, 0},     {0x0D, 0, 1, -1, 0, 0},       {0x0D, 1, 5, 0, 200, 100},  {0x0D, 0, 5, -1, 200, 100},
        {0x0D, 0, 5, 2, 200, 83},   {0x0D, 0, 5, 2, 200, 84},     {0x0D, 0, 5, 3, 188, 100},  {0x0D, 0, 5, 3, 187, 100},
        {0x0D, 0, 5, 0, 211, 100},  {0x0D, 0, 5, 0, 212, 100},    {0x0D, 3, 0, 1, 200, 100},  {0x0D, 2, 1, 2, 0, 0},
        {0x0D, 0, 9, 1, 200, 140},  {0x01, 0, 2, 3, 205, 90},
    };
    // Each pass compares a single tick, with the timers set longer by one frame than in the pass
    // before. An entry with timer 1 runs out in the first pass and is still running in the other
    // two, so the same effect is checked on both branches.
    for (int frames = 1; frames <= 3; ++frames)
        EXPECT_TRUE(h.agrees(0x0142EA, [&effects, frames](GuestBench& g) {
            for (uint32_t t = 0; t < 4; ++t) {
                uint32_t r = OBJECT_RECORDS + 64 * t;
                // Distinct handlers make a replaced one recognisable. A hit writes the target's
                // handler but not its state, so several effects striking the same target in one
                // tick all look up the same entry.
                g.ram32(r + O_HANDLER, 0x014F00 + t);
                g.ram8(r + O_STATE, static_cast<uint8_t>(t));
                g.ram16(r + O_X, 200);
                g.ram16(r + O_Y, 100);
            }
            for (uint32_t n = 0; n < 40; ++n) {
                // The 18 entries repeat over the 40 records: twice in full, then the first four
                // again.
                const Effect& e = effects[n % (sizeof effects / sizeof effects[0])];
                uint32_t r = EFFECT_OBJECTS + 64 * n;
                g.ram32(r + O_HANDLER, 0x016000 + n);
                g.ram8(r + O_FLAGS, e.flags);
                g.ram8(r + O_STATE, e.state);
                // A timer of 0 in the first pass is decremented to 255 and counts as still
                // running; in the second pass the same entry holds 1 and runs out.
                g.ram8(r + O_TIMER, static_cast<uint8_t>(e.timer + frames - 1 > 255 ? 255 : e.timer - 1 + frames));
                g.ram32(r + O_LINK, e.target < 0 ? 0 : OBJECT_RECORDS + 64 * static_cast<uint32_t>(e.target));
                g.ram16(r + O_X, e.x);
                g.ram16(r + O_Y, e.y);
            }
        })) << frames << " frames before the timers run out";
}

// The mini-map loop and its hide, then the bare return and the eight steps after the table.
const char* const kMiniMap = R"(
 jsr 0x0136FA
 lea (0xD100).w,%a0
 move.w #0xA01D,10(%a0)
 move.b #9,8(%a0)
 clr.w 6(%a0)
 move.w #1,4(%a0)
 moveq #0,%d1
 move.b (0xCD20).w,%d1
 moveq #0,%d2
 move.b (0xCD21).w,%d2
 | each frame: the marker over the picture, a frame, the buttons
1: move.w %d1,%d0
 add.w (0xD150).w,%d0
 subq.w #1,%d0
 move.w %d0,(0xD110).w
 move.w %d2,%d0
 andi.b #0xFE,%d0
 addq.b #1,%d0
 add.w (0xD154).w,%d0
 subq.w #1,%d0
 move.w %d0,(0xD114).w
 movem.l %d1-%d2,-(%a7)
 jsr 0x01405A
 movem.l (%a7)+,%d1-%d2
 jsr 0x0084E2
 btst #6,%d7
 bne.s 3f
 btst #4,%d7
 bne.s hide
 btst #5,%d7
 beq.s 2f
 tst.b (0xCD48).w
 .short 0x6700,0x00CE | beq.w map_menu_screen
2: move.b 0xFF0140,%d0
 andi.w #0x0F,%d0
 lsl.w #2,%d0
 lea (__piece_start+0xFF56-0xFE98,%pc),%a1
 movea.l (0,%a1,%d0.w),%a2
 jsr (%a2)
 bra.s 1b
 | confirm: an odd origin row, the cursor at view column 5, row 4
3: andi.w #0xFE,%d2
 addq.b #1,%d2
 move.b %d1,(0xCD20).w
 move.b %d2,(0xCD21).w
 move.b #5,(0xCD1E).w
 move.b #4,(0xCD1F).w
 bsr.s hide
 .short 0x6000,0x2E7A | bra.w redraw_map_view
 at 0xFF48
hide:
 clr.b (0xD108).w
 clr.b (0xD148).w
 clr.b (0xD188).w
 rts
)";
// Each step moves the origin in D1 or D2 by one cell, and the diagonals call the vertical step and
// then branch to the horizontal one. The far limits lie 12 columns and 10 rows before the maximum
// bounds, so the window stays inside. The stop is a test for equality, not for passing the limit:
// an origin that starts beyond a bound would not be held by it. D7 may be overwritten because the
// buttons in it have been tested by then.
const char* const kMiniMapSteps = R"(
 rts
 at 0xFF98
up: cmp.b (0xCC21).w,%d2
 beq.s 1f
 subq.w #1,%d2
1: rts
 at 0xFFA2
down: move.b (0xCC23).w,%d7
 subi.b #10,%d7
 cmp.b %d7,%d2
 beq.s 1f
 addq.w #1,%d2
1: rts
 at 0xFFB2
left: cmp.b (0xCC20).w,%d1
 beq.s 1f
 subq.w #1,%d1
1: rts
 at 0xFFBC
right: move.b (0xCC22).w,%d7
 subi.b #12,%d7
 cmp.b %d7,%d1
 beq.s 1f
 addq.w #1,%d1
1: rts
 at 0xFFCC
 bsr.s up
 bra.s left
 bsr.s down
 bra.s left
 bsr.s up
 bra.s right
 bsr.s down
 bra.s right
)";

TEST_F(LayersDiff, MiniMapChooser)
{
    // The bare return at $00FF96 is the system library's.
    DiffHarness h({{0x00FE98, kMiniMap, 0x00FF56}, {0x00FF96, kMiniMapSteps, 0x00FFDC}}, {register_system_routines, register_map_view_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    // Each frame's held directions and newly pressed buttons (A $40, B $10, C $20).
    struct Frame { uint8_t held, pressed; };
    struct Script { const char* what; uint8_t state, column, row; std::vector<Frame> frames; };
    // The first script reaches its limits, column 42 and row 35, after two frames and pushes
    // against them for the rest. In the last frame of the third, A and B come together and A wins,
    // being tested first. In the last script A is tested before the directions, so nothing moves
    // and row 12 is confirmed as 13, since the chooser clears the low bit and adds 1.
    const Script scripts[] = {
        {"down-right into the bounds, then A", 0, 40, 33, {{0x0A, 0}, {0x0A, 0}, {0x0A, 0}, {0x0A, 0}, {0x0A, 0}, {0x0A, 0}, {0x0A, 0}, {0, 0x40}}},
        {"up-left into the bounds, then B", 0, 4, 5, {{0x05, 0}, {0x05, 0}, {0x05, 0}, {0x05, 0}, {0x01, 0}, {0x04, 0}, {0, 0x10}}},
        {"every combination once, C ignored, then A with B", 1, 20, 20,
         {{0x01, 0x20}, {0x02, 0}, {0x03, 0}, {0x04, 0}, {0x06, 0}, {0x08, 0}, {0x09, 0}, {0x0C, 0}, {0x0F, 0}, {0x0A, 0x20}, {0x05, 0x50}}},
        {"C with no order under way", 0, 20, 21, {{0x08, 0}, {0x08, 0x20}}},
        {"A on the first frame, an even row", 0, 9, 12, {{0x0F, 0x40}}},
    };
    for (const Script& sc : scripts) {
        std::vector<Frame> frames = sc.frames;
        h.common([frames](GuestBench& g) {
            // Bits up 0, down 1, left 2, right 3; no direction and the opposite pairs: the bare return.
            const std::vector<uint32_t> steps = {0x00FF96, 0x00FF98, 0x00FFA2, 0x00FF96, 0x00FFB2, 0x00FFCC, 0x00FFD0, 0x00FF96,
                                                 0x00FFBC, 0x00FFD4, 0x00FFD8, 0x00FF96, 0x00FF96, 0x00FF96, 0x00FF96, 0x00FF96};
            ASSERT_TRUE(g.rom().longs(MINIMAP_STEPS, steps));
            auto next = std::make_shared<size_t>(0);
            g.stand_in(0x0136FA, [] {});
            g.stand_in(0x01405A, [] {});
            g.stand_in(0x0084E2, [&g, frames, next] {
                // Past the end of a script each frame reports B, so a chooser that misses its exit
                // still leaves the loop.
                Frame f = *next < frames.size() ? frames[*next] : Frame{0, 0x10};
                ++*next;
                g.ram8(PAD1_HELD, f.held);
                // The chooser tests the new buttons in D7 straight after this call, but reads the
                // held directions from RAM, so a frame has to deliver both.
                m68k_regs.d[7] = f.pressed;
            });
            g.stand_in(0x00FFDC, [] {});
            g.stand_in(0x012DC0, [] {});
        });
        EXPECT_TRUE(h.agrees(0x00FE98, [&sc](GuestBench& g) {
            // With these bounds the origin can move over columns 2 to 42 and rows 3 to 35, as the
            // window's 12 columns and 10 rows are taken off the maxima.
            g.ram8(BOUND_COLUMN_MIN, 2);
            g.ram8(BOUND_ROW_MIN, 3);
            g.ram8(BOUND_COLUMN_MAX, 54);
            g.ram8(BOUND_ROW_MAX, 45);
            g.ram8(CURSOR_STATE, sc.state);
            g.ram8(ORIGIN_COLUMN, sc.column);
            g.ram8(ORIGIN_ROW, sc.row);
            // The marker is placed relative to the picture: column 20 gives x = 20 + 368 - 1 =
            // 387. Rows 20 and 21 both give y = 21 + 144 - 1 = 164, because the row is made odd
            // first.
            g.ram16(PICTURE_OBJECT + O_X, 368);
            g.ram16(PICTURE_OBJECT + O_Y, 144);
            // The flags start set so that the hide step has something to clear; the marker's own
            // flags are set by the chooser.
            g.ram8(PICTURE_OBJECT + O_FLAGS, 1);
            g.ram8(FRAME_OBJECT + O_FLAGS, 1);
        })) << sc.what;
    }
}

// The map menu screen: the mini-map off, the menu's picture, patterns and window, the menu
// run, and its three ends.
const char* const kMapMenu = R"(
 clr.b (0xD108).w
 clr.b (0xD148).w
 clr.b (0xD188).w
 jsr 0x01405A
 move.w #0x0813,(0xE200).w
 lea 0x03AEAE,%a0
 lea (0xE202).w,%a1
 moveq #0,%d0
 jsr (0x005C60).l
 lea 0x03ADCC,%a0
 lea (0xF000).w,%a4
 jsr (0x005B30).l
 move.b #3,(0xCD74).w
 tst.b (0xCDE6).w
 beq.s 1f
 move.b #5,(0xCD74).w
1: move.w #1,(0xCD32).w
 move.w #3,(0xCD30).w
 move.l #0x01811F12,(0xCD34).w
 lea (__piece_start+0x10082-0xFFDC,%pc),%a0
 jsr (0x007C4E).l
 move.w #14,(0xCD40).w
 move.w #256,(0xD150).w
 move.w #144,(0xD154).w
 jsr (0x007D5E).l
 jsr (0x007D6A).l
 beq.s 2f
 bmi.s 3f
 | an item chosen: its handler, with the cursor objects off
 clr.b (0xD148).w
 clr.b (0xD188).w
 clr.b (0xD1C8).w
 jmp (%a0)
2: clr.b (0xD148).w
 rts
3: jmp 0x0100CA
)";

TEST_F(LayersDiff, MapMenuScreen)
{
    DiffHarness h({{0x00FFDC, kMapMenu, 0x010082}}, {register_map_view_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    struct Case { const char* what; uint32_t result; uint8_t mode; };
    // The sign of the result chooses the exit: positive jumps to the chosen item's handler, zero
    // returns, negative goes to $0100CA. A nonzero edit mode changes the byte at $FFCD74 from 3 to
    // 5.
    const Case cases[] = {{"A on an item", 1, 0}, {"B", 0, 0}, {"C", 0xFFFFFFFF, 0}, {"A while editing", 1, 2}};
    for (const Case& c : cases) {
        const uint32_t result = c.result;
        h.common([result](GuestBench& g) {
            // The last two addresses are where the screen leaves on C and on an item; the others
            // are subroutines whose own accesses are not compared here.
            for (uint32_t a : {0x01405Au, 0x005C60u, 0x005B30u, 0x007C4Eu, 0x007D5Eu, 0x0100CAu, 0x010300u})
                g.stand_in(a, [] {});
            // The screen branches on the condition codes right after this call without testing D0
            // itself, so the move of D0 onto itself has to follow the assignment. A0 carries the
            // handler's address, which the screen jumps to when an item is chosen.
            g.stand_in(0x007D6A, [result] {
                m68k_regs.d[0] = result;
                m68k_regs.a[0] = 0x010300;
                kit::move_l(kit::dn(0), kit::dn(0)); // the loop's result in the condition codes
            });
        });
        EXPECT_TRUE(h.agrees(0x00FFDC, [&c](GuestBench& g) {
            g.ram8(EDIT_MODE, c.mode);
            // All four start set because the exits differ: an item clears the picture, frame and
            // map cursor flags, while B clears only the picture's again and leaves the map
            // cursor's as it was.
            for (uint32_t o : {MARKER_OBJECT, PICTURE_OBJECT, FRAME_OBJECT, MAP_CURSOR_OBJECT})
                g.ram8(o + O_FLAGS, 1);
        })) << c.what;
    }
}

} // namespace
