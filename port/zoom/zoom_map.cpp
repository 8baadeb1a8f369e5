/*
 * Builds a half-scale picture of the map in two byte planes, background for terrain and foreground
 * for overlays, units and cursor sprites, and feeds it to HD output line by line. The line
 * callback drives it: a line number lower than the last one starts a frame, clears the showing
 * flag and, if the scroll pattern fits, renders. A render places the window, maps units to cells,
 * draws cells, then sprites, publishes positions and works out a sideways shift for the remaining
 * sprites. The margin and sprite hooks draw nothing themselves; they rely on the flag, margin and
 * shift left in `zoom_map` and `port_zoom`, so the line callback must come first in a frame.
 */
#include "port/zoom/zoom_map.h"
#include "port/guest_memory.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "port/choices/port_choices.h"
#include "port/hook/port_seams.h"
#include "runtime/cpu/m68k.h"
#include "runtime/hd/hd_frame.h"
#include "runtime/vdp/vdp.h"

ZoomMapState zoom_map;

namespace {
using port_mem::image16;
using port_mem::image32;
using port_mem::image8;
using port_mem::ram16;
using port_mem::ram8;


// Image tables.
constexpr uint32_t GRAPHIC_TABLES = 0x013214;   // six longs, by ground condition
constexpr uint32_t JOIN_MASKS = 0x0130FC;       // 4 bytes per terrain code
constexpr uint32_t NEIGHBOURS_EVEN = 0x0130D8;  // six signed words
constexpr uint32_t NEIGHBOURS_ODD = 0x0130E4;
constexpr uint32_t PLAIN_TILES = 0x038332;      // 12 bytes per plain graphic
constexpr uint32_t JOINED_TILES = 0x04342A;     // 12 bytes per joined graphic and pattern
constexpr uint32_t OVERLAY_UNDER_UNIT = 0x012AF4;
constexpr uint32_t UNIT_TYPES = 0x02B1F2;       // 34-byte records
constexpr uint32_t ICON_TILE_INDEX = 0x05B42A;  // six words per icon
constexpr uint32_t ICON_TILES = 0x04852A;       // 32 bytes per tile
constexpr uint32_t STATE_MASKS = 0x039F5E;
constexpr uint32_t STATE_PATTERNS = 0x039A1E;

// Work RAM.
constexpr uint32_t MAP_CELLS = 0xFFA000;
constexpr uint32_t VISIBILITY = 0xFF7000;
constexpr uint32_t UNIT_RECORDS = 0xFFB000;
constexpr uint32_t UNIT_RECORD_SIZE = 24;
constexpr uint32_t GROUND_CONDITION = 0xFFCDAB;
constexpr uint32_t UNIT_COLOUR_SETTING = 0xFFCC25;

constexpr int SPRITES_MAX = 80;
constexpr int SHIFT_EXEMPT_TILE = 17;

uint8_t vram8(const VdpState& vdp, uint32_t a) { return vdp.vram[a & 0xFFFF]; }
uint16_t vram16(const VdpState& vdp, uint32_t a) { return uint16_t(vram8(vdp, a) << 8 | vram8(vdp, a + 1)); }

// The mask wraps an index within the 64 x 64 map, so a neighbour offset that leaves one edge reads
// a cell from the other side.
uint8_t cell_byte(int index) { return ram8(MAP_CELLS + uint32_t(index & 0xFFF)); }
uint8_t visibility_byte(int index) { return ram8(VISIBILITY + uint32_t(index & 0xFFF)); }

// Byte 0 is copied into both bits 24-31 and bits 16-23; byte 1 of the record is not read. Bytes
// $80, -, $03, $00 give $80800300. The upper copy is what zoom_map_cell_tiles tests to choose an
// overlay, while its neighbour masks test the lower copy.
uint32_t join_mask(unsigned terrain)
{
    const uint32_t at = JOIN_MASKS + 4 * (terrain & 0x7F);
    return uint32_t(image8(at)) * 0x1010000u + uint32_t(image8(at + 2)) * 0x100u + image8(at + 3);
}

// Division that rounds down, for positive b. Window coordinates can be negative, and plain C++
// division would round those towards zero: floor_div(-1, 16) is -1, not 0.
int floor_div(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// A quarter of d, rounded away from zero, so that a glide never stalls short of its target: 100
// gives 25, -101 gives -26, and 1 still gives 1.
int quarter_away(int d) { return d >= 0 ? (d + 3) / 4 : -((-d + 3) / 4); }

// One VDP sprite table entry.
struct Sprite {
    int y, x;          // raw coordinates (picture + 128)
    uint8_t size;
    uint16_t attribute;
    unsigned tile() const { return attribute & 0x7FF; }
    // Bits 2-3 of the size hold the width in tiles less one, bits 0-1 the height. Size 9 is
    // therefore 24 x 16, exactly one map cell, and size 15 is 32 x 32.
    int width() const { return (((size >> 2) & 3) + 1) * 8; }
    int height() const { return ((size & 3) + 1) * 8; }
    bool map_cursor() const { return (size & 15) == 15 && tile() == 1; }
    bool cursor_type() const { return map_cursor() || (size & 15) == 9; }
};

// The register counts in steps of $200 bytes: a value of $70 puts the table at $E000.
uint32_t sprite_table_base(const VdpState& vdp) { return (vdp.regs[5] & 0x7Fu) * 0x200u; }

Sprite sprite_at(const VdpState& vdp, uint32_t base, unsigned index)
{
    const uint32_t a = base + 8 * index;
    return Sprite{int(vram16(vdp, a) & 0x3FF), int(vram16(vdp, a + 6) & 0x1FF), vram8(vdp, a + 2),
                  vram16(vdp, a + 4)};
}

// The sprites in link order, at most 80; answers the count.
int sprites_in_link_order(const VdpState& vdp, Sprite out[SPRITES_MAX])
{
    const uint32_t base = sprite_table_base(vdp);
    unsigned index = 0;
    int n = 0;
    // The count limit also ends a chain whose links form a loop; without it such a table would
    // never finish.
    while (n < SPRITES_MAX) {
        out[n++] = sprite_at(vdp, base, index);
        const unsigned link = vram8(vdp, base + 8 * index + 3) & 0x7F;
        // Link 0 is the normal end of the list. A link of 80 or more would index past the 80
        // entries kept here, so it ends the walk too.
        if (link == 0 || link >= unsigned(SPRITES_MAX))
            break;
        index = link;
    }
    return n;
}

// Pixel (px, py) of a 4-bit tile at `tile`, read by `read`.
template <typename Read>
unsigned tile_pixel(Read read, unsigned px, unsigned py)
{
    // Four bytes per row, two pixels per byte, with the left pixel in the high half.
    const uint8_t b = read(py * 4 + px / 2);
    return (px & 1) ? (b & 15) : (b >> 4);
}

// Draws a tile into a plane at (x0, y0) relative to the window, clipped to [0, W) x [0, 320).
// `every`: write transparent pixels too.
template <typename Read>
void draw_tile(uint8_t* plane, int x0, int y0, Read read, bool hflip, bool vflip, uint8_t attr, bool every)
{
    // Clips to the window's width, not the row stride. With margin 0, just 640 of the 832 bytes in
    // a row are used.
    const int w = zoom_map.window.width;
    for (int py = 0; py < 8; ++py) {
        const int y = y0 + py;
        if (y < 0 || y >= int(ZOOM_PLANE_HEIGHT))
            continue;
        uint8_t* row = plane + size_t(y) * ZOOM_PLANE_WIDTH;
        for (int px = 0; px < 8; ++px) {
            const int x = x0 + px;
            if (x < 0 || x >= w)
                continue;
            const unsigned c = tile_pixel(read, unsigned(hflip ? 7 - px : px), unsigned(vflip ? 7 - py : py));
            if (c == 0 && !every)
                continue;
            row[x] = uint8_t(attr | (c ? ZOOM_OPAQUE : 0) | c);
        }
    }
}

void draw_tile_word(const VdpState& vdp, uint8_t* plane, int x0, int y0, uint16_t word, bool every)
{
    const uint32_t base = uint32_t(word & 0x7FF) * 32;
    const uint8_t attr = uint8_t(((word >> 8) & 0x80) | ((word >> 9) & 0x30));
    draw_tile(plane, x0, y0, [&](unsigned i) { return vram8(vdp, base + i); }, word & 0x0800, word & 0x1000, attr,
              every);
}

void clear_planes()
{
    std::memset(zoom_map.background, 0, sizeof zoom_map.background);
    std::memset(zoom_map.foreground, 0, sizeof zoom_map.foreground);
}

// Step 6 of a render: the cell-to-unit map; answers the unit flag.
bool map_units()
{
    std::fill(std::begin(zoom_map.cell_unit), std::end(zoom_map.cell_unit), uint16_t(ZOOM_CELL_NONE));
    bool unit_flag = false;
    for (uint32_t i = 0; i < 256; ++i) {
        const uint32_t u = UNIT_RECORDS + UNIT_RECORD_SIZE * i;
        const uint8_t b0 = ram8(u);
        // One record with bit 7 set and bit 6 clear is enough to raise the flag. It lets
        // zoom_map_draw_sprites show cursor-type sprites with tiles from 148 up.
        if ((b0 & 0xC0) == 0x80)
            unit_flag = true;
        // Row comes from byte 0 and column from byte 1, so bytes 2 and 4 fill entry 2 x 64 + 4 =
        // 132. A record is entered only if the three tested bits are clear. When two records name
        // the same cell, the later one replaces the earlier.
        if (!(b0 & 0x80) && !(ram8(u + 4) & 0x10) && !(ram8(u + 16) & 0x80))
            zoom_map.cell_unit[(b0 & 63) * 64 + (ram8(u + 1) & 63)] = uint16_t(i);
    }
    return unit_flag;
}

// Expects a cell in use, which zoom_map_render checks, and a cell_unit table already filled by
// map_units for this frame.
void draw_cell(const VdpState& vdp, int column, int row)
{
    const int index = row * 64 + column;
    const ZoomCellTiles tiles = zoom_map_cell_tiles(column, row);
    // Cells are 24 x 16 pixels, and odd rows sit half a cell to the right. The result is relative
    // to the window and may be negative; draw_tile clips it.
    const int cx = 24 * column + ((row & 1) ? 12 : 0) - zoom_map.window.x;
    const int cy = 16 * row - zoom_map.window.y;
    auto tile_x = [&](int n) { return cx + 8 * (n % 3); };
    auto tile_y = [&](int n) { return cy + 8 * (n / 3); };
    for (int n = 0; n < 6; ++n)
        draw_tile_word(vdp, zoom_map.background, tile_x(n), tile_y(n), tiles.terrain[n], true);
    // Overlay words of tile 0 (the unit-colour setting's blank overlay) draw nothing.
    auto draw_overlay = [&] {
        for (int n = 0; n < 6; ++n)
            if (tiles.overlay[n] & 0x7FF)
                draw_tile_word(vdp, zoom_map.foreground, tile_x(n), tile_y(n), tiles.overlay[n], true);
    };
    const uint16_t unit = zoom_map.cell_unit[index];
    if (unit == ZOOM_CELL_NONE) {
        draw_overlay();
        return;
    }
    uint8_t icon[192];
    const int palette = zoom_map_unit_icon(UNIT_RECORDS + UNIT_RECORD_SIZE * unit, icon);
    const uint8_t attr = uint8_t((palette & 3) << 4 | ((visibility_byte(index) & 0x40) ? ZOOM_PRIORITY : 0));
    // Chooses how icon and overlay combine, by terrain code. Non-zero: the overlay is drawn first
    // and shows through the icon's colour 0 pixels. Zero: the overlay is left out and the icon is
    // written whole, its colour 0 pixels staying non-opaque so the terrain shows.
    const bool over_overlay = image8(OVERLAY_UNDER_UNIT + (cell_byte(index) & 0x7F)) != 0;
    if (over_overlay)
        draw_overlay();
    for (int n = 0; n < 6; ++n) {
        const uint8_t* slot = icon + 32 * n;
        draw_tile(zoom_map.foreground, tile_x(n), tile_y(n), [&](unsigned i) { return slot[i]; }, false, false, attr,
                  !over_overlay);
    }
}

void publish(const ZoomCursor& cursor)
{
    PortZoomPublished& p = port_zoom_published;
    p.view_x = ram8(0xFFCD20);
    p.view_y = ram8(0xFFCD21);
    p.fine_x = int16_t(ram16(0xFFCD14));
    p.fine_y = int16_t(ram16(0xFFCD16));
    p.cam_x = zoom_map.window.x;
    p.cam_y = zoom_map.window.y;
    // Readers get -1 for both coordinates in a frame without a map cursor, not the last known
    // position.
    p.cursor_x = cursor.found ? cursor.x : -1;
    p.cursor_y = cursor.found ? cursor.y : -1;
    p.sprite_view_x = zoom_map.camera.column;
    p.sprite_fine_x = zoom_map.camera.fine_x;
}

} // namespace

void zoom_map_reset()
{
    zoom_map.window = ZoomWindow{};
    // Higher than any real line number, so the next line callback counts as a new frame whichever
    // line it brings.
    zoom_map.previous_line = 1 << 30;
    zoom_map.sprite_shift = 0;
    zoom_map.camera = ZoomSpriteCamera{};
    // Makes the next zoom_map_draw_sprites take a new camera even if the sprite table happens to
    // equal the zeroed copy.
    zoom_map.sprite_table_kept = false;
    std::memset(zoom_map.sprite_table, 0, sizeof zoom_map.sprite_table);
    zoom_map.vdp = nullptr;
    std::fill(std::begin(zoom_map.cell_unit), std::end(zoom_map.cell_unit), uint16_t(ZOOM_CELL_NONE));
    clear_planes();
}

// ---- hooks -------------------------------------------------------------------------------

void zoom_map_line_callback(void*, const VdpState& vdp, unsigned line, unsigned scale, unsigned native_width,
                            uint8_t* plane_a_rows, uint8_t* plane_b_rows, unsigned stride)
{
    zoom_map.vdp = &vdp;
    port_zoom.frames_since_line_callback = 0;
    if (int(line) < zoom_map.previous_line) {
        port_zoom.showing = 0;
        zoom_map.sprite_shift = 0;
        if (port_zoom.enabled > 0 && native_width >= 320 && zoom_map_screen_detect(vdp)) {
            port_zoom.showing = 1;
            zoom_map_render(vdp);
        }
    }
    zoom_map.previous_line = int(line);
    if (!port_zoom.showing || line < 8 || line > 167 || scale == 0 || 320 * scale > stride || !plane_a_rows ||
        !plane_b_rows)
        return;
    // The margin is -1 until a window has been placed, and must not reach the column offset as a
    // huge unsigned number.
    const unsigned m = unsigned(zoom_map.window.margin > 0 ? zoom_map.window.margin : 0);
    for (unsigned i = 0; i < scale; ++i) {
        const unsigned prow = ((i + scale * (line - 8)) * 2) / scale;
        // Skips the part of the row that belongs to the left margin, two plane pixels per native
        // column.
        const uint8_t* fg = zoom_map.foreground + size_t(prow) * ZOOM_PLANE_WIDTH + 2 * m;
        const uint8_t* bg = zoom_map.background + size_t(prow) * ZOOM_PLANE_WIDTH + 2 * m;
        uint8_t* a = plane_a_rows + size_t(i) * stride;
        uint8_t* b = plane_b_rows + size_t(i) * stride;
        for (unsigned j = 0; j < 320 * scale; ++j) {
            const unsigned col = (j * 2) / scale;
            a[j] = fg[col];
            b[j] = bg[col];
        }
    }
}

int zoom_map_line_callback_layers(void*, const VdpState&, unsigned line, unsigned scale, unsigned margin_columns,
                                  uint8_t* left_a, uint8_t* left_b, uint8_t* right_a, uint8_t* right_b,
                                  unsigned stride)
{
    const int m = zoom_map.window.margin;
    // Answers 0 with the buffers untouched unless the margin asked for is the one the window was
    // placed with; otherwise the columns would not line up with the middle picture.
    if (!port_zoom.showing || m <= 0 || int(margin_columns) != m || line < 8 || line > 167 || scale == 0 ||
        scale * unsigned(m) > stride || !left_a || !left_b || !right_a || !right_b)
        return 0;
    // The right margin follows the left margin and the 640-pixel middle. For M = 48 it starts at
    // 736 and ends at 831, the last byte of a plane row.
    const unsigned width = scale * unsigned(m), right_start = 2 * unsigned(m) + 640;
    for (unsigned i = 0; i < scale; ++i) {
        const unsigned prow = ((i + scale * (line - 8)) * 2) / scale;
        const uint8_t* fg = zoom_map.foreground + size_t(prow) * ZOOM_PLANE_WIDTH;
        const uint8_t* bg = zoom_map.background + size_t(prow) * ZOOM_PLANE_WIDTH;
        const size_t row = size_t(i) * stride;
        for (unsigned j = 0; j < width; ++j) {
            const unsigned col = (j * 2) / scale;
            left_a[row + j] = fg[col];
            left_b[row + j] = bg[col];
            right_a[row + j] = fg[col + right_start];
            right_b[row + j] = bg[col + right_start];
        }
    }
    return 1;
}

int zoom_map_sprite_filter(void*, int* screen_x, int top_line, uint8_t size, uint16_t attribute)
{
    if (!port_zoom.showing || top_line >= 168)
        return 0;
    const Sprite s{0, 0, size, attribute};
    // Cursor-type sprites are drawn into the foreground plane at their half-scale place by
    // zoom_map_draw_sprites, so the originals must not appear as well.
    if (s.cursor_type())
        return 1;
    const bool exempt = s.tile() == SHIFT_EXEMPT_TILE;
    if (zoom_map.window.margin > 0 && exempt)
        return 1;
    // The same shift goes to each sprite that counted towards the box in zoom_map_sprite_shift, so
    // the group moves as one. Tile 17 is left out in both places.
    if (zoom_map.sprite_shift != 0 && !exempt && screen_x)
        *screen_x += zoom_map.sprite_shift;
    return 0;
}

void zoom_map_install()
{
    // The user pointers stay null because the callbacks keep their state in globals and ignore
    // that argument.
    hd_frame_hooks.plane_rows = zoom_map_line_callback;
    hd_frame_hooks.plane_rows_user = nullptr;
    hd_frame_hooks.margin_layers = zoom_map_line_callback_layers;
    hd_frame_hooks.margin_layers_user = nullptr;
    hd_frame_hooks.sprite = zoom_map_sprite_filter;
    hd_frame_hooks.sprite_user = nullptr;
}

void zoom_map_toggle()
{
    // An undecided -1 turns on, like 0. The picture itself changes at the next frame start, where
    // the line callback reads this value.
    port_zoom.enabled = port_zoom.enabled <= 0 ? 1 : 0;
    const char* state = port_zoom.enabled ? "on" : "off";
    port_ini_set("hd_map", state);
    std::fprintf(stderr, "[KVS] Zoomed-out map: %s\n", state);
}

// ---- screen and window -------------------------------------------------------------------

int zoom_map_screen_detect(const VdpState& vdp)
{
    // Mode 2 scrolls horizontally in strips of 8 lines, which the entries read below depend on.
    if ((vdp.regs[11] & 3) != 2)
        return 0;
    const uint32_t base = (vdp.regs[13] & 0x3Fu) * 0x400u;
    unsigned w[6];
    for (unsigned i = 0; i < 6; ++i) {
        w[i] = vram16(vdp, base + 0x22 + 0x20 * i) & 0x3FF;
        if (w[i] == 0)
            return 0;
    }
    const unsigned a = w[0];
    unsigned b = a;
    // Accepts exactly two different values: `b` keeps equal to `a` until a second value turns up,
    // and a third one ends the test.
    for (unsigned v : w) {
        if (v == a)
            continue;
        if (b != a && v != b)
            return 0;
        b = v;
    }
    if (b == a)
        return 0;
    const unsigned d = a > b ? a - b : b - a;
    // Odd rows sit 12 pixels further right. $3F4 is 1024 - 12, the same distance across the 10-bit
    // wrap, as with 2 and $3F6.
    if (d != 12 && d != 0x3F4)
        return 0;
    // A map row is 16 lines, or two strips, so with two values in play, strips two apart must
    // differ. This accepts a a b b a a and a b b a a b, and rejects values that change every
    // strip.
    for (unsigned i = 0; i + 2 < 6; ++i)
        if (w[i] == w[i + 2])
            return 0;
    return 1;
}

int zoom_map_margin()
{
    if (hd_scale == 0)
        return 0;
    // The cap bears on memory as well as looks: the window becomes 640 + 4 M wide, and a plane row
    // of 832 bytes has room for M = 48 at most.
    return int(std::min(hd_margin_columns, HD_MARGIN_COLUMNS_MAX));
}

ZoomMapExtent zoom_map_extent()
{
    ZoomMapExtent e;
    for (int row = 0; row < 64; ++row)
        for (int column = 0; column < 64; ++column) {
            if (cell_byte(row * 64 + column) & 0x80)
                continue;
            if (!e.any) {
                e.any = true;
                e.low_column = e.high_column = column;
                e.low_row = e.high_row = row;
                continue;
            }
            e.low_column = std::min(e.low_column, column);
            e.high_column = std::max(e.high_column, column);
            // Rows are scanned in ascending order, so the latest row with a used cell is the
            // highest, and the first cell found already settled low_row.
            e.high_row = row;
        }
    return e;
}

void zoom_map_window_place(ZoomWindow& window, int margin, int px, int py, const ZoomMapExtent& extent)
{
    // A new width makes the old position meaningless, so it is placed afresh instead of gliding.
    // The initial margin of -1 brings the first call here too.
    if (margin != window.margin) {
        window.margin = margin;
        window.width = 640 + 4 * margin;
        window.first = true;
    }
    const int w = window.width;
    int x = window.first ? px - 10 - w / 2 + 160 : window.x;
    int y = window.first ? py - 80 : window.y;
    // The window stays put while the view keeps inside it, and otherwise moves just far enough. At
    // width 640, x may lie anywhere from px - 282 to px - 58, and y from py - 128 to py - 32.
    if (x > px - 58)
        x = px - 58;
    if (x + w < px + 358)
        x = px - 10 - w + 368;
    if (y > py - 32)
        y = py - 32;
    if (y + 320 < py + 192)
        y = py - 128;
    if (extent.any) {
        const int pad = margin == 0 ? 20 : 0;
        // The right edge is the last column's 24 pixels plus 12 for the shift of odd rows. Columns
        // 2-10 without margins span 28 to 296.
        const int left = 24 * extent.low_column - pad, right = 24 * extent.high_column + 36 + pad;
        // A map that fits is centred: 28 to 296 in 640 gives x = 162 - 320 = -158. The else branch
        // needs the map wider than the window, since std::clamp requires its lower bound not to
        // exceed the upper.
        if (right - left <= w)
            x = (left + right) / 2 - w / 2;
        else
            x = std::clamp(x, left, right - w);
        const int top = 16 * extent.low_row, bottom = 16 * (extent.high_row + 1);
        if (bottom - top <= int(ZOOM_PLANE_HEIGHT))
            y = (top + bottom) / 2 - 160;
        else
            y = std::clamp(y, top, bottom - int(ZOOM_PLANE_HEIGHT));
    }
    // x and y are a target so far. Each call covers a quarter of the distance, but a move beyond
    // twice the width happens at once, judged separately per axis. The map limits apply to the
    // target, so a gliding window can lie outside them for a few frames.
    if (!window.first) {
        const int dx = x - window.x, dy = y - window.y;
        if (std::abs(dx) <= 2 * w)
            x = window.x + quarter_away(dx);
        if (std::abs(dy) <= 2 * w)
            y = window.y + quarter_away(dy);
    }
    window.x = x;
    window.y = y;
    window.first = false;
}

// ---- drawing -----------------------------------------------------------------------------

void zoom_map_render(const VdpState& vdp)
{
    // View position in map pixels: the fine part counts 8-pixel tiles, a column is 3 tiles and a
    // row 2.
    const int px = 8 * (int16_t(ram16(0xFFCD14)) + 3 * ram8(0xFFCD20));
    const int py = 8 * (int16_t(ram16(0xFFCD16)) + 2 * ram8(0xFFCD21));
    // Comes before any drawing, because draw_tile clips to the window's width and each position is
    // taken relative to its corner.
    zoom_map_window_place(zoom_map.window, zoom_map_margin(), px, py, zoom_map_extent());
    clear_planes();
    const bool unit_flag = map_units();
    const ZoomWindow& win = zoom_map.window;
    // One extra cell on each side covers partly visible cells and the odd-row shift; draw_tile
    // clips the excess. With win.y = -32, rows 0 to 19 are visited.
    const int row0 = std::max(0, floor_div(win.y, 16) - 1), row1 = std::min(63, floor_div(win.y + 320, 16) + 1);
    const int col0 = std::max(0, floor_div(win.x, 24) - 1),
              col1 = std::min(63, floor_div(win.x + win.width, 24) + 1);
    for (int row = row0; row <= row1; ++row)
        for (int column = col0; column <= col1; ++column)
            if (!(cell_byte(row * 64 + column) & 0x80))
                draw_cell(vdp, column, row);
    // Runs after the cells so that cursors lie over units and overlays.
    const ZoomCursor cursor = zoom_map_draw_sprites(vdp, unit_flag);
    publish(cursor);
    // Turns map pixels into picture pixels. The + 8 steps from the sprite's corner to the cell's,
    // halving undoes the two plane pixels per picture pixel, and the final 8 is the map's first
    // line. A cursor at (100, 40) with the window at (-62, -32) and no margin gives (85, 48).
    if (cursor.found)
        zoom_map_sprite_shift(vdp, (cursor.x - win.x + 8) / 2 - win.margin, (cursor.y - win.y + 8) / 2 + 8);
}

ZoomCellTiles zoom_map_cell_tiles(int column, int row)
{
    ZoomCellTiles out{};
    const int index = ((row & 63) * 64 + (column & 63));
    const unsigned t = cell_byte(index) & 0x7F;
    const uint32_t table = image32(GRAPHIC_TABLES + 4 * uint32_t(ram8(GROUND_CONDITION))) & 0xFFFFFF;
    const unsigned g = image8(table + t);
    const uint32_t m = join_mask(t);
    // The two row parities need separate offsets, because the half-cell shift changes which cells
    // touch.
    const uint32_t offsets = (row & 1) ? NEIGHBOURS_ODD : NEIGHBOURS_EVEN;
    uint32_t neighbour_mask[6];
    for (unsigned i = 0; i < 6; ++i) {
        const int n = (index + int16_t(image16(offsets + 2 * i))) & 0xFFF;
        neighbour_mask[i] = join_mask(cell_byte(n) & 0x7F);
    }
    uint32_t at;
    if (!(g & 0x80)) {
        at = PLAIN_TILES + 12 * g;
    } else {
        unsigned pattern = 0;
        // Sets bit 5 - i where neighbour i shares no mask bit with this cell. If neighbours 0 and
        // 3 alone join, the pattern is 011011 = 27, and joined graphic 3 uses entry 3 x 64 + 27 =
        // 219.
        for (unsigned i = 0; i < 6; ++i)
            if ((neighbour_mask[i] & m) == 0)
                pattern |= 1u << (5 - i);
        at = JOINED_TILES + 12 * ((g & 0x7F) * 64 + pattern);
    }
    for (unsigned i = 0; i < 6; ++i)
        out.terrain[i] = image16(at + 2 * i);

    const unsigned p = (visibility_byte(index) & 0x40) ? 0x8000 : 0;
    unsigned base;
    if (m & 0x80000000u) {
        const bool b29 = m & 0x20000000u;
        const uint32_t want = b29 ? 0x60300u : 0x80002u;
        unsigned z = 0;
        // The first match among neighbours 0, 1 and 2 counts, giving 12, 6 or 0, in steps of one
        // six-tile overlay. No match also gives 0, the same as neighbour 2.
        for (unsigned i = 0; i < 3; ++i)
            if (neighbour_mask[i] & want) {
                z = 12 - 6 * i;
                break;
            }
        // Bits 28 and 29 choose the group of overlays. With both set and a match at neighbour 1,
        // the base is $25D1 + 36 + 6 = $25FB, plus the priority bit.
        if (m & 0x10000000u)
            base = z + (b29 ? 36 : 0) + p + 0x25D1;
        else
            base = p + z + (b29 ? 0x25E3 : 0x25BF);
    } else if (ram8(UNIT_COLOUR_SETTING) != 0) {
        // Leaves tile number 0 with at most the priority bit, which draw_cell takes as nothing to
        // draw.
        for (uint16_t& w : out.overlay)
            w = uint16_t(p);
        return out;
    } else {
        base = p + 0x3C8;
    }
    // The tiles are stored down each column, while slots run along rows: the top row takes 0, 2, 4
    // and the bottom row 1, 3, 5.
    const unsigned order[6] = {0, 2, 4, 1, 3, 5};
    for (unsigned i = 0; i < 6; ++i)
        out.overlay[i] = uint16_t(base + order[i]);
    return out;
}

int zoom_map_unit_icon(uint32_t unit, uint8_t icon[192])
{
    const unsigned type = ram16(unit + 2);
    const unsigned n = image16(UNIT_TYPES + 34 * type + 20);
    const uint8_t status = ram8(unit + 4);
    // Bits 5 and 7 of the status form a state of 0-3: $A0 gives 3.
    const unsigned s = 2 * ((status >> 5) & 1) + ((status >> 7) & 1);
    const bool setting = ram8(UNIT_COLOUR_SETTING) != 0;
    const unsigned order[6] = {0, 2, 4, 1, 3, 5};
    for (unsigned slot = 0; slot < 6; ++slot) {
        const unsigned k = order[slot];
        const uint32_t source = ICON_TILES + 32 * uint32_t(image16(ICON_TILE_INDEX + 2 * (6 * n + k)));
        uint8_t* out = icon + 32 * slot;
        if (setting && s == 0) {
            for (unsigned i = 0; i < 32; ++i)
                out[i] = image8(source + i);
            continue;
        }
        // With the setting on, states 1-3 use blocks 4-6, and state 0 was copied unchanged above.
        // With it off, blocks 0-3 apply. A block holds six 32-byte tiles.
        const unsigned o = setting ? s + 3 : s;
        const uint32_t at = 32 * (k + 6 * o);
        for (unsigned i = 0; i < 32; ++i)
            out[i] = uint8_t((image8(source + i) & image8(STATE_MASKS + at + i)) | image8(STATE_PATTERNS + at + i));
    }
    return ram8(unit + 15) >> 1;
}

ZoomCursor zoom_map_draw_sprites(const VdpState& vdp, bool unit_flag)
{
    const uint32_t base = sprite_table_base(vdp);
    bool changed = !zoom_map.sprite_table_kept;
    // Runs to the end even after a difference, since the copy must match the whole table for the
    // next comparison.
    for (uint32_t i = 0; i < sizeof zoom_map.sprite_table; ++i) {
        const uint8_t b = vram8(vdp, base + i);
        if (b != zoom_map.sprite_table[i]) {
            zoom_map.sprite_table[i] = b;
            changed = true;
        }
    }
    // Sprite coordinates are relative to the view for which the table was written. Keeping that
    // camera until the table changes stops the sprites from drifting over the map when only the
    // view has moved.
    if (changed) {
        zoom_map.sprite_table_kept = true;
        zoom_map.camera = ZoomSpriteCamera{port_zoom.view_column, port_zoom.view_row, port_zoom.view_fine_x,
                                           port_zoom.view_fine_y};
    }
    const int ox = 8 * (zoom_map.camera.fine_x + 3 * zoom_map.camera.column);
    const int oy = 8 * (zoom_map.camera.fine_y + 2 * zoom_map.camera.row);

    Sprite list[SPRITES_MAX];
    const int count = sprites_in_link_order(vdp, list);
    ZoomCursor cursor;
    const ZoomWindow& win = zoom_map.window;
    // Goes backwards through the links, so that sprites earlier in the list, which the VDP shows
    // in front, are painted last.
    for (int k = count - 1; k >= 0; --k) {
        const Sprite& s = list[k];
        if (!s.cursor_type())
            continue;
        if (!s.map_cursor() && !unit_flag && s.tile() >= 148)
            continue;
        // In picture terms, y from -32 to 167 and x from -32 to 319, which leaves room for sprites
        // up to 32 pixels in size that are partly visible at the top or left.
        if (s.y < 96 || s.y > 295 || s.x < 96 || s.x > 447)
            continue;
        int mx, my;
        if (s.map_cursor()) {
            // The map cursor's place comes from the cell coordinates in work RAM, not from the
            // sprite's own. View cell (4, 3) with the view at 0 gives x = 96 + 12 - 8 = 100 and y
            // = 48 - 8 = 40.
            const unsigned row = (ram8(0xFFCD1F) + ram8(0xFFCD21)) & 63;
            const unsigned column = (ram8(0xFFCD1E) + ram8(0xFFCD20)) & 63;
            my = 16 * int(row) - 8;
            mx = 24 * int(column) + ((row & 1) ? 12 : 0) - 8;
            cursor = ZoomCursor{true, mx, my};
        } else {
            // Removes the sprite table's offset of 128 and the position of the view in the
            // picture, 10 pixels across and 8 down.
            mx = ox + s.x - 138;
            my = oy + s.y - 136;
        }
        const uint8_t attr =
            uint8_t(ZOOM_OPAQUE | ((s.attribute >> 9) & 0x30) | ((s.attribute & 0x8000) ? ZOOM_PRIORITY : 0));
        const int wc = s.width() / 8, hc = s.height() / 8;
        for (int c = 0; c < wc; ++c)
            for (int r = 0; r < hc; ++r) {
                // Sprite tiles also run down each column: in a sprite two tiles high, column 1
                // starts at tile 2. The number wraps at 11 bits.
                const uint32_t tile = ((s.tile() + unsigned(c * hc + r)) & 0x7FF) * 32;
                const int x0 = mx + 8 * c - win.x, y0 = my + 8 * r - win.y;
                for (int py = 0; py < 8; ++py) {
                    const int y = y0 + py;
                    if (y < 0 || y >= int(ZOOM_PLANE_HEIGHT))
                        continue;
                    uint8_t* row = zoom_map.foreground + size_t(y) * ZOOM_PLANE_WIDTH;
                    for (int px = 0; px < 8; ++px) {
                        const int x = x0 + px;
                        if (x < 0 || x >= win.width)
                            continue;
                        const unsigned colour = tile_pixel([&](unsigned i) { return vram8(vdp, tile + i); },
                                                           unsigned(px), unsigned(py));
                        // Colour 0 leaves the pixel below alone. A priority bit already there is
                        // kept, so a sprite without priority does not lower a pixel that had it.
                        if (colour)
                            row[x] = uint8_t((row[x] & ZOOM_PRIORITY) | attr | colour);
                    }
                }
            }
    }
    return cursor;
}

void zoom_map_sprite_shift(const VdpState& vdp, int cursor_x, int cursor_y)
{
    Sprite list[SPRITES_MAX];
    const int count = sprites_in_link_order(vdp, list);
    bool any = false;
    int left = 0, right = 0, top = 0, bottom = 0;
    for (int k = 0; k < count; ++k) {
        const Sprite& s = list[k];
        if (s.cursor_type() || s.tile() == SHIFT_EXEMPT_TILE)
            continue;
        const int x = s.x - 128, y = s.y - 128;
        if (s.y >= 296 || y + s.height() <= 8 || s.x >= 448 || x + s.width() <= 0)
            continue;
        if (!any) {
            any = true;
            left = x, right = x + s.width(), top = y, bottom = y + s.height();
            continue;
        }
        left = std::min(left, x);
        right = std::max(right, x + s.width());
        top = std::min(top, y);
        bottom = std::max(bottom, y + s.height());
    }
    if (!any)
        return;
    // The cursor is taken as 12 x 8 pixels, one cell at half scale. Edges that merely touch do not
    // overlap, and the shift keeps the 0 set at the start of the frame.
    if (cursor_x + 12 <= left || cursor_x >= right || cursor_y + 8 <= top || cursor_y >= bottom)
        return;
    // Tests the box mirrored about the picture's centre, from 320 - right to 320 - left. If that
    // would cover the cursor as well, moving gains nothing.
    if (320 - right < cursor_x + 12 && cursor_x < 320 - left)
        return;
    // Carries the left edge to 320 - right. A box from 20 to 52 shifts by 248 and lands at 268 to
    // 300.
    zoom_map.sprite_shift = 320 - right - left;
}
