// The zoomed-out map on synthetic VDP, work-RAM and image fixtures.
#include "port/zoom/zoom_map.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "port/choices/port_choices.h"
#include "port/hook/port_seams.h"
#include "runtime/cpu/m68k.h"
#include "runtime/hd/hd_frame.h"
#include "runtime/vdp/vdp.h"

namespace {

constexpr uint32_t MAP_CELLS = 0xA000;
constexpr uint32_t UNITS = 0xB000;

void ram8(uint32_t a, uint8_t v) { work_ram[a & 0xFFFF] = v; }
void ram16(uint32_t a, uint16_t v)
{
    ram8(a, uint8_t(v >> 8));
    ram8(a + 1, uint8_t(v));
}
void rom16(uint32_t a, uint16_t v)
{
    rom_image[a] = uint8_t(v >> 8);
    rom_image[a + 1] = uint8_t(v);
}
void rom32(uint32_t a, uint32_t v)
{
    rom16(a, uint16_t(v >> 16));
    rom16(a + 2, uint16_t(v));
}
void vram16(VdpState& vdp, uint32_t a, uint16_t v)
{
    vdp.vram[a & 0xFFFF] = uint8_t(v >> 8);
    vdp.vram[(a + 1) & 0xFFFF] = uint8_t(v);
}
// Fills tile `tile` with colour `c` everywhere.
void solid_tile(VdpState& vdp, unsigned tile, unsigned c)
{
    std::memset(vdp.vram + tile * 32, int(c << 4 | c), 32);
}
void sprite(VdpState& vdp, unsigned index, int y, int x, uint8_t size, uint8_t link, uint16_t attr)
{
    const uint32_t a = (vdp.regs[5] & 0x7Fu) * 0x200u + 8 * index;
    vram16(vdp, a, uint16_t(y));
    vdp.vram[a + 2] = size;
    vdp.vram[a + 3] = link;
    vram16(vdp, a + 4, attr);
    vram16(vdp, a + 6, uint16_t(x));
}

// Map-screen scroll words: plane B of lines 8, 16, ... 48.
void scroll_words(VdpState& vdp, const unsigned (&w)[6])
{
    for (unsigned i = 0; i < 6; ++i)
        vram16(vdp, vdp.regs[13] * 0x400u + 0x22 + 0x20 * i, uint16_t(w[i]));
}

class ZoomMapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vdp_ = std::make_unique<VdpState>();
        std::memset(vdp_.get(), 0, sizeof(VdpState));
        vdp_->regs[5] = 0x70;  // sprite table $E000
        vdp_->regs[11] = 2;
        vdp_->regs[13] = 0x3F; // scroll table $FC00
        std::memset(work_ram, 0, WORK_RAM_SIZE);
        std::memset(rom_image, 0, 0x80000);
        std::memset(work_ram + MAP_CELLS, 0x80, 4096); // no cells in use
        for (uint32_t u = 0; u < 256; ++u)
            ram8(UNITS + 24 * u, 0xFF); // free slots
        port_zoom = PortZoomShared{};
        port_zoom_published = PortZoomPublished{};
        hd_scale = 0;
        hd_margin_columns = 0;
        zoom_map_reset();
    }
    void TearDown() override
    {
        std::memset(work_ram, 0, WORK_RAM_SIZE);
        std::memset(rom_image, 0, 0x80000);
        hd_frame_hooks = HdFrameHooks{};
        hd_scale = 0;
        hd_margin_columns = 0;
    }
    // Marks the rectangle of cells [c0, c1] x [r0, r1] in use with terrain code 0.
    void cells(int c0, int c1, int r0, int r1)
    {
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                ram8(MAP_CELLS + uint32_t(r * 64 + c), 0);
    }
    std::unique_ptr<VdpState> vdp_;
};

TEST_F(ZoomMapTest, ScreenDetectionTakesOnlyTheMapsScrollPattern)
{
    struct Case {
        const char* what;
        uint8_t reg11;
        unsigned words[6];
        int map;
    };
    const Case cases[] = {
        {"hex rows 12 apart", 2, {100, 100, 112, 112, 100, 100}, 1},
        {"lower first", 2, {112, 112, 100, 100, 112, 112}, 1},
        {"12 apart across the 10-bit wrap", 2, {2, 2, 0x3F6, 0x3F6, 2, 2}, 1},
        {"bits above 10 ignored", 2, {0xFC64, 100, 112, 112, 100, 100}, 1},
        {"a word of 0", 2, {0, 0, 12, 12, 0, 0}, 0},
        {"a word that masks to 0", 2, {0x400, 0x400, 12, 12, 0x400, 0x400}, 0},
        {"one value only", 2, {100, 100, 100, 100, 100, 100}, 0},
        {"three values", 2, {100, 100, 112, 112, 124, 124}, 0},
        {"apart by 8", 2, {100, 100, 108, 108, 100, 100}, 0},
        {"changes every row", 2, {100, 112, 100, 112, 100, 112}, 0},
        {"a one-row run", 2, {100, 100, 112, 100, 100, 112}, 0},
        {"full-screen scrolling", 0, {100, 100, 112, 112, 100, 100}, 0},
        {"line scrolling", 3, {100, 100, 112, 112, 100, 100}, 0},
    };
    for (const Case& c : cases) {
        vdp_->regs[11] = c.reg11;
        scroll_words(*vdp_, c.words);
        EXPECT_EQ(zoom_map_screen_detect(*vdp_), c.map) << c.what;
    }
}

TEST_F(ZoomMapTest, FirstPlacementFollowsTheView)
{
    const ZoomMapExtent none;
    struct Case {
        int margin, px, py, x, y, width;
    };
    const Case cases[] = {
        {0, 1000, 500, 1000 - 10 - 320 + 160, 420, 640},
        {48, 1000, 500, 1000 - 10 - 416 + 160, 420, 832},
        {10, 0, 0, -10 - 340 + 160, -80, 680},
    };
    for (const Case& c : cases) {
        ZoomWindow w;
        zoom_map_window_place(w, c.margin, c.px, c.py, none);
        EXPECT_EQ(w.x, c.x) << c.margin;
        EXPECT_EQ(w.y, c.y) << c.margin;
        EXPECT_EQ(w.width, c.width) << c.margin;
        EXPECT_FALSE(w.first);
    }
}

TEST_F(ZoomMapTest, MapExtentCentresANarrowMapAndClampsAWideOne)
{
    struct Case {
        const char* what;
        int margin, c0, c1, r0, r1, px, py, x, y;
    };
    const Case cases[] = {
        // Columns 2-10: 28 .. 296 with the 20-pixel pad; centred in 640.
        {"narrow map, no margins", 0, 2, 10, 0, 63, 200, 400, -158, 320},
        // Without the pad at M = 48: 48 .. 276 centred in 832.
        {"narrow map, margins", 48, 2, 10, 0, 63, 200, 400, 162 - 416, 320},
        // Rows 3-9: 48 .. 160 centred in 320.
        {"short map", 0, 0, 63, 3, 9, 200, 100, 30, 104 - 160},
        // A wide map: the view's placement is kept inside [left, right - W].
        {"wide map, view at the left edge", 0, 0, 63, 0, 63, 0, 500, -20, 420},
        {"wide map, view at the right edge", 0, 0, 63, 0, 63, 1500, 900, 24 * 63 + 36 + 20 - 640, 16 * 64 - 320},
        {"tall map, view at the bottom", 0, 0, 63, 0, 63, 800, 1100, 800 - 170, 16 * 64 - 320},
    };
    for (const Case& c : cases) {
        cells(c.c0, c.c1, c.r0, c.r1);
        const ZoomMapExtent e = zoom_map_extent();
        ASSERT_TRUE(e.any) << c.what;
        ZoomWindow w;
        zoom_map_window_place(w, c.margin, c.px, c.py, e);
        EXPECT_EQ(w.x, c.x) << c.what;
        EXPECT_EQ(w.y, c.y) << c.what;
        std::memset(work_ram + MAP_CELLS, 0x80, 4096);
    }
}

TEST_F(ZoomMapTest, WindowGlidesByQuartersAndJumpsFarMovesAtOnce)
{
    const ZoomMapExtent none;
    // From a window at x = 830 the view rules give a target of px - 58 (view further left) or
    // px - 282 (further right); the window moves a quarter of the way, away from zero.
    struct Case {
        int target_dx, moved_dx;
    };
    const Case cases[] = {
        {-100, -25}, {-101, -26}, {-3, -1}, {-1, -1}, {100, 25}, {2, 1},
        {-1280, -320},  // exactly 2 W: still a glide
        {-1281, -1281}, // beyond 2 W: at once
        {1400, 1400},
    };
    for (const Case& c : cases) {
        ZoomWindow w;
        zoom_map_window_place(w, 0, 1000, 500, none);
        ASSERT_EQ(w.x, 830);
        const int px = c.target_dx < 0 ? 830 + c.target_dx + 58 : 830 + c.target_dx + 282;
        zoom_map_window_place(w, 0, px, 500, none);
        EXPECT_EQ(w.x, 830 + c.moved_dx) << c.target_dx;
        EXPECT_EQ(w.y, 420) << c.target_dx;
    }
    // Vertical moves glide the same way: a view 100 pixels higher than the window allows.
    ZoomWindow w;
    zoom_map_window_place(w, 0, 1000, 500, none);
    zoom_map_window_place(w, 0, 1000, 420 - 100 + 32, none);
    EXPECT_EQ(w.y, 420 - 25);
    EXPECT_EQ(w.x, 830);
    // Repeated frames approach the target and arrive.
    ZoomWindow g;
    zoom_map_window_place(g, 0, 1000, 500, none);
    for (int i = 0; i < 40; ++i)
        zoom_map_window_place(g, 0, 1000 - 400, 500, none);
    EXPECT_EQ(g.x, 1000 - 400 - 58);
}

TEST_F(ZoomMapTest, MarginChangeForcesAFreshPlacement)
{
    const ZoomMapExtent none;
    ZoomWindow w;
    zoom_map_window_place(w, 0, 1000, 500, none);
    zoom_map_window_place(w, 0, 600, 500, none); // gliding
    EXPECT_NE(w.x, 600 - 170);
    zoom_map_window_place(w, 24, 600, 500, none);
    EXPECT_EQ(w.width, 736);
    EXPECT_EQ(w.x, 600 - 10 - 368 + 160);
}

// Planes filled with a value that tells row and column apart.
void fill_planes()
{
    for (unsigned r = 0; r < ZOOM_PLANE_HEIGHT; ++r)
        for (unsigned c = 0; c < ZOOM_PLANE_WIDTH; ++c) {
            zoom_map.foreground[r * ZOOM_PLANE_WIDTH + c] = uint8_t(r * 3 + c);
            zoom_map.background[r * ZOOM_PLANE_WIDTH + c] = uint8_t(r * 5 + c * 7);
        }
}
uint8_t fg(unsigned r, unsigned c) { return zoom_map.foreground[r * ZOOM_PLANE_WIDTH + c]; }
uint8_t bg(unsigned r, unsigned c) { return zoom_map.background[r * ZOOM_PLANE_WIDTH + c]; }

TEST_F(ZoomMapTest, PlaneRowsShowThePlanesAtHalfScale)
{
    static uint8_t a[4][1280], b[4][1280];
    struct Case {
        unsigned scale, margin, line, row; // output row
        unsigned j;                        // output byte
        unsigned plane_row, plane_column;
    };
    const Case cases[] = {
        {2, 0, 8, 0, 0, 0, 0},       {2, 0, 8, 1, 1, 1, 1},         {2, 0, 9, 0, 639, 2, 639},
        {4, 0, 8, 1, 1, 0, 0},       {4, 0, 8, 2, 2, 1, 1},         {4, 0, 167, 3, 1279, 319, 639},
        {2, 48, 8, 0, 0, 0, 96},     {2, 48, 100, 1, 639, 185, 735}, {4, 48, 167, 3, 1279, 319, 735},
    };
    for (const Case& c : cases) {
        fill_planes();
        port_zoom.showing = 1;
        zoom_map.window.margin = int(c.margin);
        zoom_map.previous_line = 0; // not a new frame: no render
        std::memset(a, 0xEE, sizeof a);
        std::memset(b, 0xEE, sizeof b);
        zoom_map_line_callback(nullptr, *vdp_, c.line, c.scale, 320, &a[0][0], &b[0][0], 1280);
        EXPECT_EQ(a[c.row][c.j], fg(c.plane_row, c.plane_column)) << c.scale << " " << c.line << " " << c.j;
        EXPECT_EQ(b[c.row][c.j], bg(c.plane_row, c.plane_column)) << c.scale << " " << c.line << " " << c.j;
        if (c.scale == 2) {
            EXPECT_EQ(a[c.row][640], 0xEE) << "wrote past the picture";
        }
    }
    // Lines outside 8-167 keep the game's plane rows.
    for (unsigned line : {0u, 7u, 168u, 223u}) {
        std::memset(a, 0xEE, sizeof a);
        zoom_map.previous_line = 0;
        zoom_map_line_callback(nullptr, *vdp_, line, 2, 320, &a[0][0], &b[0][0], 1280);
        EXPECT_EQ(a[0][0], 0xEE) << line;
        EXPECT_EQ(a[1][100], 0xEE) << line;
    }
}

TEST_F(ZoomMapTest, MarginLayersUseThePlanesFullWidth)
{
    static uint8_t la[4][192], lb[4][192], ra[4][192], rb[4][192];
    fill_planes();
    port_zoom.showing = 1;
    zoom_map.window.margin = 48;
    ASSERT_EQ(zoom_map_line_callback_layers(nullptr, *vdp_, 8, 4, 48, &la[0][0], &lb[0][0], &ra[0][0], &rb[0][0],
                                            192),
              1);
    EXPECT_EQ(la[0][0], fg(0, 0));
    EXPECT_EQ(lb[2][191], bg(1, 95));
    EXPECT_EQ(ra[0][0], fg(0, 736));
    EXPECT_EQ(rb[3][191], bg(1, 831));
    // Scale 2: two rows of 96 bytes.
    ASSERT_EQ(zoom_map_line_callback_layers(nullptr, *vdp_, 167, 2, 48, &la[0][0], &lb[0][0], &ra[0][0], &rb[0][0],
                                            192),
              1);
    EXPECT_EQ(ra[1][95], fg(319, 831));
    EXPECT_EQ(la[1][1], fg(319, 1));

    struct Refusal {
        const char* what;
        int showing, window_margin;
        unsigned columns, line;
    };
    const Refusal refusals[] = {
        {"not showing", 0, 48, 48, 50},   {"margin differs", 1, 48, 40, 50}, {"no margin", 1, 0, 0, 50},
        {"above the map", 1, 48, 48, 7},  {"below the map", 1, 48, 48, 168},
    };
    for (const Refusal& r : refusals) {
        port_zoom.showing = r.showing;
        zoom_map.window.margin = r.window_margin;
        EXPECT_EQ(zoom_map_line_callback_layers(nullptr, *vdp_, r.line, 2, r.columns, &la[0][0], &lb[0][0],
                                                &ra[0][0], &rb[0][0], 192),
                  0)
            << r.what;
    }
}

TEST_F(ZoomMapTest, SpriteFilterDropsCursorsAndMovesTheRest)
{
    struct Case {
        const char* what;
        int showing, margin, shift, top;
        uint8_t size;
        uint16_t attr;
        int skip, x; // x starts at 100
    };
    const Case cases[] = {
        {"not showing: cursor kept", 0, 0, 0, 50, 0x0F, 1, 0, 100},
        {"map cursor", 1, 0, 0, 50, 0x0F, 0x8001, 1, 100},
        {"size 15 of another tile", 1, 0, 0, 50, 0x0F, 2, 0, 100},
        {"unit marker", 1, 0, 0, 50, 0x09, 300, 1, 100},
        {"below the map", 1, 0, 0, 168, 0x09, 300, 0, 100},
        {"tile 17 with margins", 1, 48, 0, 50, 0x05, 0x2011, 1, 100},
        {"tile 17 without margins keeps its place", 1, 0, 40, 50, 0x05, 17, 0, 100},
        {"shifted", 1, 0, -60, 50, 0x05, 40, 0, 40},
        {"shifted with margins", 1, 48, 25, 50, 0x05, 40, 0, 125},
        {"shift ignored when not showing", 0, 0, 25, 50, 0x05, 40, 0, 100},
    };
    for (const Case& c : cases) {
        port_zoom.showing = c.showing;
        zoom_map.window.margin = c.margin;
        zoom_map.sprite_shift = c.shift;
        int x = 100;
        EXPECT_EQ(zoom_map_sprite_filter(nullptr, &x, c.top, c.size, c.attr), c.skip) << c.what;
        EXPECT_EQ(x, c.x) << c.what;
    }
}

TEST_F(ZoomMapTest, SpriteBoxCoveringTheCursorIsMirrored)
{
    struct Case {
        const char* what;
        int x, y, width_cells; // one sprite, raw coordinates
        int cursor_x, cursor_y;
        int shift;
    };
    const Case cases[] = {
        // Box 20..52 x 40..56 (picture); mirrored to 268..300.
        {"covers the cursor", 148, 168, 4, 30, 44, 320 - 52 - 20},
        {"cursor right of the box", 148, 168, 4, 52, 44, 0},
        {"cursor left of the box", 148, 168, 4, 8, 44, 0},
        {"cursor below the box", 148, 168, 4, 30, 56, 0},
        // A box around the picture's centre would cover the cursor again: left alone.
        {"mirror covers it too", 128 + 140, 168, 4, 150, 44, 0},
        {"sprite off the picture", 460, 168, 4, 30, 44, 0},
    };
    for (const Case& c : cases) {
        sprite(*vdp_, 0, c.y, c.x, uint8_t(((c.width_cells - 1) << 2) | 1), 0, 40);
        zoom_map.sprite_shift = 0;
        zoom_map_sprite_shift(*vdp_, c.cursor_x, c.cursor_y);
        EXPECT_EQ(zoom_map.sprite_shift, c.shift) << c.what;
    }
    // Cursor-type sprites and tile 17 do not count towards the box.
    sprite(*vdp_, 0, 168, 148, 0x0D, 1, 0x0001 | 0);
    sprite(*vdp_, 1, 168, 148, 0x09, 2, 300);
    sprite(*vdp_, 2, 168, 148, 0x0D, 0, 17);
    zoom_map.sprite_shift = 0;
    zoom_map_sprite_shift(*vdp_, 30, 44);
    EXPECT_EQ(zoom_map.sprite_shift, 320 - 52 - 20) << "size 13 with tile 1 is not a cursor";
    sprite(*vdp_, 0, 168, 148, 0x0F, 1, 0x0001);
    zoom_map.sprite_shift = 0;
    zoom_map_sprite_shift(*vdp_, 30, 44);
    EXPECT_EQ(zoom_map.sprite_shift, 0);
}

// Image tables for one plain and one joined graphic.
void terrain_tables()
{
    rom32(0x013214, 0x020000);          // ground condition 0: graphic codes at $020000
    rom_image[0x020000 + 1] = 5;        // terrain 1: plain graphic 5
    rom_image[0x020000 + 2] = 0x80 | 3; // terrain 2: joined graphic 3
    for (unsigned i = 0; i < 6; ++i) {
        rom16(0x038332 + 12 * 5 + 2 * i, uint16_t(0x100 + i));
        // Even rows: neighbours at -64, -63, +1, +64, +63, -1; odd rows the same.
        const int16_t off[6] = {-64, -63, 1, 64, 63, -1};
        rom16(0x0130D8 + 2 * i, uint16_t(off[i]));
        rom16(0x0130E4 + 2 * i, uint16_t(off[i]));
    }
    // Join masks: terrain 2 joins with terrain 2 only (byte 3 = 1); terrain 1 has mask 2.
    rom_image[0x0130FC + 4 * 2 + 3] = 1;
    rom_image[0x0130FC + 4 * 1 + 3] = 2;
}

TEST_F(ZoomMapTest, CellTilesPickPlainAndJoinedGraphics)
{
    terrain_tables();
    // A joined cell at (10, 10) whose neighbours 0 and 3 (above, below) are of its own kind.
    ram8(MAP_CELLS + 10 * 64 + 10, 2);
    ram8(MAP_CELLS + 9 * 64 + 10, 2);
    ram8(MAP_CELLS + 11 * 64 + 10, 2);
    // Pattern: bit 5 - i set for neighbours that share no mask bit: i = 1, 2, 4, 5.
    const unsigned pattern = (1u << 4) | (1u << 3) | (1u << 1) | (1u << 0);
    const uint32_t joined = 0x04342A + 12 * (3 * 64 + pattern);
    for (unsigned i = 0; i < 6; ++i)
        rom16(joined + 2 * i, uint16_t(0x200 + i));
    ZoomCellTiles t = zoom_map_cell_tiles(10, 10);
    for (unsigned i = 0; i < 6; ++i)
        EXPECT_EQ(t.terrain[i], 0x200 + i) << i;
    // Default overlay: base $3C8, top row even offsets, bottom row odd ones.
    const uint16_t plain_overlay[6] = {0x3C8, 0x3CA, 0x3CC, 0x3C9, 0x3CB, 0x3CD};
    for (unsigned i = 0; i < 6; ++i)
        EXPECT_EQ(t.overlay[i], plain_overlay[i]) << i;

    ram8(MAP_CELLS + 20 * 64 + 20, 1);
    ram8(0x7000 + 20 * 64 + 20, 0x40); // visible: priority on the overlay
    t = zoom_map_cell_tiles(20, 20);
    for (unsigned i = 0; i < 6; ++i) {
        EXPECT_EQ(t.terrain[i], 0x100 + i) << i;
        EXPECT_EQ(t.overlay[i], 0x8000 + plain_overlay[i]) << i;
    }
    // With the unit-colour setting on, the overlay is left blank.
    ram8(0xCC25, 1);
    t = zoom_map_cell_tiles(20, 20);
    for (uint16_t w : t.overlay)
        EXPECT_EQ(w, 0x8000);
}

TEST_F(ZoomMapTest, CellTilesOverlayFromTheJoinMaskBits)
{
    terrain_tables();
    // Terrain 3: mask byte 0 with bits 31 (and 29 / 28 per case); neighbour terrain 4 with mask
    // bits $80002 or $60300 placed at neighbour 1 (Z = 6).
    struct Case {
        const char* what;
        uint8_t byte0;
        uint32_t neighbour_mask_bytes; // bytes 0, 2, 3 of terrain 4
        uint16_t base;
    };
    const Case cases[] = {
        {"bit 31: no neighbour match", 0x80, 0x000000, 0x25BF},
        {"bit 31: neighbour 1 matches $80002", 0x80, 0x000002, 0x25BF + 6},
        {"bits 31 and 29: $60300 wanted", 0xA0, 0x000300, 0x25E3 + 6},
        {"bits 31 and 29: $80002 not wanted", 0xA0, 0x000002, 0x25E3},
        {"bits 31, 29 and 28", 0xB0, 0x000300, 0x25D1 + 36 + 6},
        {"bits 31 and 28", 0x90, 0x000000, 0x25D1},
    };
    for (const Case& c : cases) {
        rom_image[0x0130FC + 4 * 3] = c.byte0;
        rom_image[0x0130FC + 4 * 4] = uint8_t(c.neighbour_mask_bytes >> 16);
        rom_image[0x0130FC + 4 * 4 + 2] = uint8_t(c.neighbour_mask_bytes >> 8);
        rom_image[0x0130FC + 4 * 4 + 3] = uint8_t(c.neighbour_mask_bytes);
        ram8(MAP_CELLS + 30 * 64 + 30, 3);
        ram8(MAP_CELLS + 29 * 64 + 31, 4); // neighbour 1: -63
        const ZoomCellTiles t = zoom_map_cell_tiles(30, 30);
        EXPECT_EQ(t.overlay[0], c.base) << c.what;
        EXPECT_EQ(t.overlay[3], c.base + 1) << c.what;
        EXPECT_EQ(t.overlay[2], c.base + 4) << c.what;
    }
}

TEST_F(ZoomMapTest, CellTilesOfAnAbsentImageReadZeros)
{
    // Ground condition pointing past the image and a cell at the map's corner.
    rom32(0x013214 + 4 * 5, 0xFFFFFF);
    ram8(0xCDAB, 5);
    ram8(MAP_CELLS + 63 * 64 + 63, 0x7F);
    const ZoomCellTiles t = zoom_map_cell_tiles(63, 63);
    for (uint16_t w : t.terrain)
        EXPECT_EQ(w, 0);
}

TEST_F(ZoomMapTest, UnitIconAppliesTheStateMasks)
{
    // Unit of type 2 with icon 7; icon tile k comes from source tile 10 + k.
    const uint32_t unit = 0xFFB000 + 24 * 3;
    ram16(unit + 2, 2);
    ram8(unit + 15, 5);
    rom16(0x02B1F2 + 34 * 2 + 20, 7);
    for (unsigned k = 0; k < 6; ++k) {
        rom16(0x05B42A + 2 * (6 * 7 + k), uint16_t(10 + k));
        std::memset(rom_image + 0x04852A + 32 * (10 + k), int(0x10 * k + 1), 32);
    }
    // State 0, setting off: masks and patterns of o = 0.
    for (unsigned k = 0; k < 6; ++k) {
        std::memset(rom_image + 0x039F5E + 32 * k, 0xF0, 32);
        std::memset(rom_image + 0x039A1E + 32 * k, 0x02, 32);
    }
    uint8_t icon[192];
    EXPECT_EQ(zoom_map_unit_icon(unit, icon), 2);
    const unsigned order[6] = {0, 2, 4, 1, 3, 5};
    for (unsigned slot = 0; slot < 6; ++slot)
        EXPECT_EQ(icon[32 * slot + 5], uint8_t(((0x10 * order[slot] + 1) & 0xF0) | 0x02)) << slot;
    // Setting on and state 0: the source unchanged.
    ram8(0xCC25, 1);
    zoom_map_unit_icon(unit, icon);
    EXPECT_EQ(icon[32 * 1], 0x21);
    // Setting on with state 3 (bits 5 and 7): o = 6.
    ram8(unit + 4, 0xA0);
    std::memset(rom_image + 0x039F5E + 32 * (2 + 36), 0x0F, 32);
    std::memset(rom_image + 0x039A1E + 32 * (2 + 36), 0x50, 32);
    zoom_map_unit_icon(unit, icon);
    EXPECT_EQ(icon[32 * 1 + 31], 0x51);
}

TEST_F(ZoomMapTest, RenderDrawsTheVisibleCellsAndTheCursor)
{
    terrain_tables();
    solid_tile(*vdp_, 0x100, 3);
    solid_tile(*vdp_, 0x105, 9);
    cells(0, 20, 0, 15);
    for (int r = 0; r <= 15; ++r)
        for (int c = 0; c <= 20; ++c)
            ram8(MAP_CELLS + uint32_t(r * 64 + c), 1);
    // Map cursor sprite at cell (4, 3) of the view.
    solid_tile(*vdp_, 1, 7);
    sprite(*vdp_, 0, 200, 200, 0x0F, 0, 0x0001);
    ram8(0xCD1E, 4);
    ram8(0xCD1F, 3);
    zoom_map_render(*vdp_);
    const ZoomWindow& w = zoom_map.window;
    // Columns 0-20: 0 .. 536 with the pad: centred; rows 0-15: 0 .. 256 centred.
    EXPECT_EQ(w.x, (-20 + 536) / 2 - 320);
    EXPECT_EQ(w.y, 128 - 160);
    // Cell (0, 0): tile 0 at map (0, 0) in colour 3, tile 5 at (16, 8) in colour 9.
    EXPECT_EQ(bg(unsigned(0 - w.y), unsigned(0 - w.x)), ZOOM_OPAQUE | 3);
    EXPECT_EQ(bg(unsigned(8 - w.y), unsigned(16 - w.x)), ZOOM_OPAQUE | 9);
    // Odd row 1 starts 12 pixels right.
    EXPECT_EQ(bg(unsigned(16 - w.y), unsigned(12 - w.x)), ZOOM_OPAQUE | 3);
    EXPECT_EQ(bg(unsigned(16 - w.y), unsigned(11 - w.x)), 0);
    // Outside the map: empty.
    EXPECT_EQ(bg(unsigned(0 - w.y), unsigned(-1 - w.x)), 0);
    // The cursor: cell (4, 3) at 24 x 4 + 12 - 8, 16 x 3 - 8, found and published.
    EXPECT_EQ(port_zoom_published.cursor_x, 100);
    EXPECT_EQ(port_zoom_published.cursor_y, 40);
    EXPECT_EQ(fg(unsigned(40 - w.y), unsigned(100 - w.x)), ZOOM_OPAQUE | 7);
    EXPECT_EQ(port_zoom_published.cam_x, w.x);
    EXPECT_EQ(port_zoom_published.cam_y, w.y);
}

TEST_F(ZoomMapTest, RenderDrawsUnitsOverOrInsteadOfTheOverlay)
{
    terrain_tables();
    solid_tile(*vdp_, 0x3C8, 4); // overlay tile 0
    ram8(MAP_CELLS + 2 * 64 + 2, 1);
    ram8(MAP_CELLS + 2 * 64 + 4, 1);
    // Units at (2, 2) and (4, 2); icon tile 0 has colour 5 in its left half only.
    for (unsigned i = 0; i < 2; ++i) {
        const uint32_t u = UNITS + 24 * i;
        ram8(u, 2);
        ram8(u + 1, uint8_t(2 + 2 * i));
        ram8(u + 4, 0);
        ram8(u + 15, 2); // palette line 1
    }
    for (unsigned r = 0; r < 8; ++r)
        std::memset(rom_image + 0x04852A + 4 * r, 0x55, 2);
    for (unsigned k = 0; k < 6; ++k)
        std::memset(rom_image + 0x039F5E + 32 * k, 0xFF, 32);
    rom_image[0x012AF4 + 1] = 0; // overlay not kept under units: icon replaces it
    zoom_map_render(*vdp_);
    const ZoomWindow& w = zoom_map.window;
    const unsigned y = unsigned(32 - w.y);
    const unsigned x0 = unsigned(48 - w.x), x1 = unsigned(96 - w.x);
    EXPECT_EQ(fg(y, x0), ZOOM_OPAQUE | 0x10 | 5);
    EXPECT_EQ(fg(y, x0 + 5), 0x10) << "icon pixels replace the overlay";
    EXPECT_EQ(zoom_map.cell_unit[2 * 64 + 2], 0);
    EXPECT_EQ(zoom_map.cell_unit[2 * 64 + 4], 1);

    rom_image[0x012AF4 + 1] = 1; // overlay drawn first, icon's non-zero pixels over it
    zoom_map_render(*vdp_);
    EXPECT_EQ(fg(y, x1), ZOOM_OPAQUE | 0x10 | 5);
    EXPECT_EQ(fg(y, x1 + 5), ZOOM_OPAQUE | 4);

    // A unit carried (+4 bit 4) is not entered; its cell shows the overlay.
    ram8(UNITS + 4, 0x10);
    zoom_map_render(*vdp_);
    EXPECT_EQ(zoom_map.cell_unit[2 * 64 + 2], ZOOM_CELL_NONE);
    EXPECT_EQ(fg(y, x0 + 5), ZOOM_OPAQUE | 4);

    // With the unit-colour setting the plain overlay is blank: nothing is drawn, even where
    // tile 0 has pixels.
    solid_tile(*vdp_, 0, 6);
    ram8(0xCC25, 1);
    zoom_map_render(*vdp_);
    EXPECT_EQ(fg(y, x0 + 5), 0);
    EXPECT_EQ(fg(y, x0), 0);
}

TEST_F(ZoomMapTest, NewFrameShowsTheMapOnlyOnTheMapScreen)
{
    static uint8_t a[4][1280], b[4][1280];
    struct Case {
        const char* what;
        int enabled;
        unsigned words[6];
        unsigned width;
        int showing;
    };
    const Case cases[] = {
        {"map screen", 1, {100, 100, 112, 112, 100, 100}, 320, 1},
        {"battle screen", 1, {100, 100, 100, 100, 100, 100}, 320, 0},
        {"switched off", 0, {100, 100, 112, 112, 100, 100}, 320, 0},
        {"undecided", -1, {100, 100, 112, 112, 100, 100}, 320, 0},
        {"narrow display", 1, {100, 100, 112, 112, 100, 100}, 256, 0},
    };
    for (const Case& c : cases) {
        scroll_words(*vdp_, c.words);
        port_zoom.enabled = c.enabled;
        port_zoom.frames_since_line_callback = 30;
        zoom_map.sprite_shift = 5;
        zoom_map_line_callback(nullptr, *vdp_, 100, 2, c.width, &a[0][0], &b[0][0], 1280);
        zoom_map_line_callback(nullptr, *vdp_, 0, 2, c.width, &a[0][0], &b[0][0], 1280);
        EXPECT_EQ(port_zoom.showing, c.showing) << c.what;
        EXPECT_EQ(zoom_map.sprite_shift, 0) << c.what;
        EXPECT_EQ(port_zoom.frames_since_line_callback, 0u) << c.what;
        EXPECT_EQ(zoom_map.vdp, vdp_.get()) << c.what;
    }
}

TEST_F(ZoomMapTest, InstallSetsTheThreeHooks)
{
    hd_frame_hooks = HdFrameHooks{};
    zoom_map_install();
    EXPECT_EQ(hd_frame_hooks.plane_rows, &zoom_map_line_callback);
    EXPECT_EQ(hd_frame_hooks.margin_layers, &zoom_map_line_callback_layers);
    EXPECT_EQ(hd_frame_hooks.sprite, &zoom_map_sprite_filter);
    EXPECT_EQ(hd_frame_hooks.margin_paint, nullptr);
}

TEST_F(ZoomMapTest, ToggleSwitchesAndStoresTheChoice)
{
    char pattern[] = "/tmp/kv-zoom-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    setenv("GENESIS_USER_DIR", dir.c_str(), 1);
    port_ini_reset();
    struct Case {
        int before, after;
        const char* stored;
    };
    const Case cases[] = {{-1, 1, "on"}, {0, 1, "on"}, {1, 0, "off"}};
    for (const Case& c : cases) {
        port_zoom.enabled = c.before;
        zoom_map_toggle();
        EXPECT_EQ(port_zoom.enabled, c.after);
        const char* v = port_ini_get("hd_map");
        ASSERT_NE(v, nullptr);
        EXPECT_STREQ(v, c.stored);
    }
    unsetenv("GENESIS_USER_DIR");
    port_ini_reset();
    std::filesystem::remove_all(dir);
}

} // namespace
