/*
 * Paints the two side margins of an HD row from cached bitmaps that hold four pixels per native
 * pixel in both directions. The callback refreshes `camo_frame` from work RAM and the VDP on a
 * frame's first row, then copies one dimmed bitmap row into both margins. A bitmap missing from
 * the cache is built by seeding the noise grids, turning sampled points into colour classes and
 * shading those into pixels with edges and rivets. `camo_margin_bitmap` reads the layout from
 * `camo_frame`, not from an argument, so the frame state has to be settled before a bitmap is
 * requested.
 */
#include "port/camo/camo_frame.h"
#include "port/guest_memory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "port/hook/port_seams.h"
#include "runtime/cpu/m68k.h"
#include "runtime/hd/hd_frame.h"
#include "runtime/vdp/vdp.h"

// kind, seed, scale 1, scale 2, x stretch, y stretch, threshold 1, threshold 2, outline, colours
const CamoDescriptor camo_descriptors[CAMO_PATTERNS] = {
    {0, 1, 0, 0, 1, 1, 0, 0, false, {{0x42, 0x45, 0x30}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
    {3, 11, 0, 0, 1, 1, 0, 0, false, {{0x7C, 0x80, 0x62}, {0x70, 0x4A, 0x30}, {0x3E, 0x58, 0x36}, {0, 0, 0}}},
    {1, 21, 95, 0, 0.45f, 1, 0.42f, 0.6f, false, {{0x54, 0x5E, 0x38}, {0xBC, 0xA8, 0x6E}, {0x4E, 0x36, 0x26}, {0, 0, 0}}},
    {1, 33, 85, 0, 0.9f, 0.5f, 0.5f, 2.0f, false, {{0x46, 0x56, 0x34}, {0x7A, 0x62, 0x3E}, {0, 0, 0}, {0, 0, 0}}},
    {1, 41, 105, 0, 1, 1, 0.4f, 0.58f, true, {{0x52, 0x6A, 0x3E}, {0xBA, 0x98, 0x54}, {0x70, 0x48, 0x2E}, {0, 0, 0}}},
    {2, 51, 120, 90, 1, 1, 0.66f, 0.7f, false, {{0x4C, 0x60, 0x38}, {0x40, 0x36, 0x26}, {0x28, 0x34, 0x22}, {0, 0, 0}}},
    {2, 61, 110, 70, 1, 1, 0.62f, 0.74f, false, {{0x58, 0x58, 0x34}, {0x20, 0x20, 0x1A}, {0x20, 0x20, 0x1A}, {0, 0, 0}}},
    {2, 71, 34, 30, 1, 1, 0.6f, 0.66f, false, {{0xC6, 0xAE, 0x7A}, {0x52, 0x66, 0x3A}, {0x80, 0x48, 0x2E}, {0, 0, 0}}},
    {1, 81, 130, 0, 1, 1, 0.42f, 0.6f, false, {{0x48, 0x60, 0x3E}, {0x98, 0x98, 0x88}, {0x66, 0x4E, 0x34}, {0, 0, 0}}},
};

// Entry i - 1 belongs to name i. The values index `camo_descriptors`, so they must stay below
// CAMO_PATTERNS.
const uint8_t camo_name_patterns[CAMO_NAME_COUNT] = {
    1, 2, 1, 0, 1, 3, 4, 0, 0, 0, 1, 7, 1, 1, 0, 0, 0, 5, 8, 5, 5, 5, 0, 5, 0, 1, 5, 5,
    1, 5, 5, 5, 1, 5, 5, 5, 5, 1, 5, 1, 5, 5, 3, 3, 4, 4, 0, 0, 6, 1, 1, 1, 0, 1, 1,
    3, 3, 0, 7, 5, 1, 1, 6, 6, 6, 1, 6, 6, 3, 3, 1, 6, 6, 5, 5, 1, 5, 5, 3, 3, 0,
};

CamoFrameState camo_frame;

namespace {
using port_mem::image8;
using port_mem::ram16;
using port_mem::ram32;
using port_mem::ram8;


constexpr uint32_t ARMY_NAMES_RAM = 0xFFC810; // ArmyRecord +16, 32 bytes a record
// The address is where a name 0 would stand, so name 1 begins at 0x0233FA.
constexpr uint32_t ARMY_NAME_TABLE = 0x0233F1; // 9 bytes a name, names 1-81
constexpr uint32_t CURRENT_ARMY_POINTER = 0xFFCC10;
constexpr uint32_t CURRENT_ARMY = 0xFFCC17;
constexpr uint32_t VBLANK_MODE = 0xFF0110;
constexpr uint32_t TEXT_TILE_WORD = 0xFFCD04;
constexpr uint32_t ATTACKER_UNIT = 0xFFD068;
constexpr uint32_t DEFENDER_UNIT = 0xFFD088;
constexpr uint32_t ATTACKER_OBJECTS = 0xFFD100;
constexpr uint32_t DEFENDER_OBJECTS = 0xFFD380;
constexpr int BATTLE_HOLD_FRAMES = 12;
constexpr uint32_t ZOOM_RECENT_FRAMES = 40;

constexpr uint32_t LIGHT = 0xFFFFFFCEu;
constexpr uint32_t MID = 0xFF777757u;
// Equal to CAMO_TRANSPARENT, so the callback skips this strip and the margin keeps the pixels it
// already had there.
constexpr uint32_t BLACK = 0xFF000000u;

// Wraps modulo 2^32. The patterns depend on this exact sequence, so other constants would redraw
// them all.
uint32_t lcg(uint32_t x) { return x * 1664525u + 1013904223u; }
// Drops the low 8 bits because a float holds 24 bits exactly; the largest result is 16777215 /
// 16777216, so 1 is never reached.
float unit_value(uint32_t v) { return float(v >> 8) / 16777216.0f; }

// Bitmap rows, with `end` excluded.
struct RowRange {
    int start, end;
};
struct Layout {
    RowRange range[2];
    int count;
};
constexpr Layout LAYOUTS[CAMO_LAYOUTS] = {
    {{{0, 896}, {0, 0}}, 1},
    {{{0, 728}, {736, 896}}, 2},
    {{{672, 896}, {0, 0}}, 1},
};

// Owns the bitmaps, all of one `width`. `built` only counts up; freeing the bitmaps does not reset
// it.
struct BitmapCache {
    std::unique_ptr<uint32_t[]> bitmap[CAMO_PATTERNS][CAMO_LAYOUTS];
    unsigned width = 0;
    unsigned built = 0;
    void free_all()
    {
        for (auto& p : bitmap)
            for (auto& b : p)
                b.reset();
    }
};
BitmapCache cache;

uint32_t argb(unsigned r, unsigned g, unsigned b) { return 0xFF000000u | r << 16 | g << 8 | b; }

// Cuts to a whole number and caps at 255, so a lit channel cannot spill into its neighbour: 200 x
// 1.5 gives 255.
unsigned scaled(unsigned channel, double factor)
{
    const double v = channel * factor;
    return v >= 255.0 ? 255u : unsigned(v);
}

uint32_t scale_pixel(uint32_t p, double factor)
{
    return (p & 0xFF000000u) | scaled((p >> 16) & 0xFF, factor) << 16 | scaled((p >> 8) & 0xFF, factor) << 8 |
           scaled(p & 0xFF, factor);
}

// The army of the UnitRecord a combatant pointer names; -1 when it names none.
int combatant_army(uint32_t pointer_at)
{
    const uint32_t unit = ram32(pointer_at) & 0xFFFFFF;
    if (unit < 0xFFB000 || unit > 0xFFC7FF)
        return -1;
    return ram8(unit + 15) & 7;
}

// The brightest 3-bit channel in the whole palette, scaled so that 7 gives 256 and 3 gives 109;
// the margins thus fade with the picture. A display switched off (bit 6 of register 1 clear)
// counts as black.
int brightness(const VdpState& vdp)
{
    if (!(vdp.regs[1] & 0x40))
        return 0;
    unsigned top = 0;
    for (uint16_t c : vdp.cram)
        top = std::max({top, (c >> 1) & 7u, (c >> 5) & 7u, (c >> 9) & 7u});
    return int(top * 256 / 7);
}

// Paints one row range up to column `w`. Classes are sampled at even columns and even rows and
// reused for 2 x 2 blocks, which saves three of four costly pattern evaluations.
void paint_range(uint32_t* bitmap, const CamoDescriptor& d, const CamoPatternGrids& grids, RowRange range, int w)
{
    // Kept across rows: an odd row reuses what the even row above it stored.
    int classes[CAMO_BITMAP_COLUMNS] = {};
    for (int k = range.start; k < range.end; ++k) {
        uint32_t* row = bitmap + size_t(k) * CAMO_BITMAP_COLUMNS;
        const bool new_pair = k == range.start || (k & 1) == 0;
        for (int l = 0; l < w; ++l) {
            if (l < 8) {
                row[l] = LIGHT;
                continue;
            }
            if (l < 16) {
                row[l] = MID;
                continue;
            }
            if (l < 20) {
                row[l] = BLACK;
                continue;
            }
            if (new_pair && (l & 1) == 0)
                classes[l] = camo_pattern_class(d, grids, l, k & ~1);
            const int cls = classes[l & ~1];
            CamoRgb c;
            double f = 1;
            if (cls == 3) {
                c = CamoRgb{0x18, 0x16, 0x12};
            } else if (cls >= 0 && cls <= 2) {
                // Classes 0-2 are colours, 3 is the outline, and 4-6 are the splinter stripes:
                // colours 0-2 again at 0.78.
                c = d.colour[cls];
            } else {
                c = d.colour[std::clamp(cls - 4, 0, 3)];
                f = 0.78;
            }
            // Grain that is constant over a 4 x 4 block, one native pixel. The factor runs from
            // 0.964 to 1.036 in seven steps and depends on position alone, so a rebuilt bitmap
            // comes out identical.
            const uint32_t h = (uint32_t(k / 4) * 19349663u) ^ (uint32_t(l / 4) * 73856093u);
            f *= 1 + 0.012 * (int(h % 7) - 3);
            if (l < 24 || k < range.start + 4)
                f *= 1.22;
            // Multiplies with the highlight above, so a corner that has both gets 1.22 x 0.6 =
            // 0.732.
            if (l >= w - 4 || k >= range.end - 4)
                f *= 0.6;
            row[l] = argb(scaled(c.r, f), scaled(c.g, f), scaled(c.b, f));
        }
    }
    if (range.end - range.start < 100)
        return;
    // Has to follow the row loop, because a rivet scales the pixels already there.
    auto rivets = [&](int y) {
        camo_rivet(bitmap, 40, y, range.start, range.end);
        camo_rivet(bitmap, w - 22, y, range.start, range.end);
    };
    int y = range.start + 36;
    rivets(y);
    for (;;) {
        y += 180;
        // The last rivet sits 36 rows before the end instead of on the 180 grid. For rows 0-728:
        // 36, 216, 396, 576, then 756 passes 602, so 692.
        if (y > range.end - 126) {
            rivets(range.end - 36);
            break;
        }
        rivets(y);
    }
}

} // namespace

// Bitmap pointers handed out earlier are invalid after this.
void camo_frame_reset()
{
    camo_frame = CamoFrameState{};
    cache.free_all();
    cache.width = 0;
}

void camo_frame_install()
{
    hd_frame_hooks.margin_paint = camo_frame_callback;
    hd_frame_hooks.margin_paint_user = nullptr;
}

unsigned camo_bitmaps_built() { return cache.built; }

void camo_frame_callback(void*, const VdpState& vdp, unsigned line, unsigned hd_row, unsigned scale,
                         unsigned margin_pixels, uint32_t* left, uint32_t* right)
{
    // The state is taken once a frame, so all rows of a frame share the same patterns, layout and
    // brightness.
    if (line == 0 && hd_row == 0)
        camo_frame_state(vdp);
    const CamoFrameState& f = camo_frame;
    // The scale test also protects the divisions below. On any of these returns the margins keep
    // their content.
    if (!f.paint || f.brightness <= 0 || line >= 224 || scale == 0 || !left || !right)
        return;
    // Margin width in bitmap columns: 96 pixels at scale 2 give 192, while 18 give 36, which is
    // too narrow to paint.
    const unsigned w = std::min(4 * margin_pixels / scale, CAMO_BITMAP_COLUMNS);
    if (w < 40)
        return;
    const uint32_t* a = camo_margin_bitmap(f.pattern_a, w);
    // Both requests use the same width; a different one here would free the bitmap `a` points to.
    const uint32_t* b = camo_margin_bitmap(f.pattern_b, w);
    if (!a || !b)
        return;
    const unsigned row = ((hd_row + line * scale) * 4) / scale;
    if (row >= CAMO_BITMAP_ROWS)
        return;
    const uint32_t* ra = a + size_t(row) * CAMO_BITMAP_COLUMNS;
    const uint32_t* rb = b + size_t(row) * CAMO_BITMAP_COLUMNS;
    const uint32_t k = uint32_t(f.brightness);
    auto shade = [k](uint32_t p) {
        return 0xFF000000u | (((p >> 16) & 0xFF) * k / 256) << 16 | (((p >> 8) & 0xFF) * k / 256) << 8 |
               ((p & 0xFF) * k / 256);
    };
    for (unsigned i = 0; i < margin_pixels; ++i) {
        const unsigned column = (4 * i) / scale;
        if (column >= w)
            break;
        // Compared before shading, since dimming can turn a dark colour into the transparent
        // value. The left margin is filled backwards so that column 0 touches the picture on both
        // sides.
        if (ra[column] != CAMO_TRANSPARENT)
            left[margin_pixels - 1 - i] = shade(ra[column]);
        if (rb[column] != CAMO_TRANSPARENT)
            right[i] = shade(rb[column]);
    }
}

// Sets the defaults first, then lets a decided battle override patterns and layout, the zoomed
// layout included.
void camo_frame_state(const VdpState& vdp)
{
    CamoFrameState& f = camo_frame;
    f.brightness = brightness(vdp);
    f.layout = port_zoom.showing && port_zoom.frames_since_line_callback <= ZOOM_RECENT_FRAMES ? 2 : 0;
    f.paint = true;
    const uint8_t mode = ram8(VBLANK_MODE);
    // Without a current army, mode 6 stays unpainted until some other mode has been seen; after
    // that it shows army 0's pattern.
    if (ram32(CURRENT_ARMY_POINTER) == 0) {
        if (mode == 6 && !f.other_mode_seen) {
            f.paint = false;
        } else if (mode == 6) {
            f.pattern_a = f.pattern_b = camo_army_pattern(0);
        } else {
            f.other_mode_seen = true;
            f.pattern_a = f.pattern_b = 0;
        }
        return;
    }
    f.pattern_a = f.pattern_b = camo_army_pattern(ram8(CURRENT_ARMY));
    const uint8_t text = ram8(TEXT_TILE_WORD);
    if (mode == 4 && (text == 0x46 || text == 0x66)) {
        f.frames_since_battle = 0;
        // Sides are decided once and then kept, so moving objects cannot swap the margins in
        // mid-battle. The returns below leave the current army's pattern on both sides and try
        // again next frame.
        if (!f.battle_decided) {
            const int attacker = combatant_army(ATTACKER_UNIT), defender = combatant_army(DEFENDER_UNIT);
            if (attacker < 0 || defender < 0)
                return;
            const int xa = camo_battle_side_x(ATTACKER_OBJECTS), xd = camo_battle_side_x(DEFENDER_OBJECTS);
            const bool ka = xa != CAMO_SIDE_UNKNOWN, kd = xd != CAMO_SIDE_UNKNOWN;
            if (!ka && !kd)
                return;
            // With both positions known the smaller x is left; with one, it is held against the
            // middle: an attacker at 159 is left, and a defender at 160 puts the attacker left.
            const bool attacker_left = ka && kd ? xa < xd : ka ? xa < 160 : xd > 159;
            const int pa = camo_army_pattern(attacker), pd = camo_army_pattern(defender);
            f.battle_left = attacker_left ? pa : pd;
            f.battle_right = attacker_left ? pd : pa;
            f.battle_decided = true;
            std::fprintf(stderr, "[KVS] Battle: attacker army %d (x %d) %s, defender army %d (x %d)\n", attacker, xa,
                         attacker_left ? "left" : "right", defender, xd);
        }
    } else {
        f.frames_since_battle += 1;
        // The battle layout lasts 12 more frames and drops on the 13th. Battle texts that return
        // before then continue with the same sides.
        if (f.frames_since_battle > BATTLE_HOLD_FRAMES)
            f.battle_decided = false;
    }
    if (f.battle_decided) {
        f.pattern_a = f.battle_left;
        f.pattern_b = f.battle_right;
        f.layout = 1;
    }
}

// Compares 8 bytes of the army's name with the image's table; the first equal entry wins, and no
// match gives pattern 0.
int camo_army_pattern(int army)
{
    const uint32_t name = ARMY_NAMES_RAM + 32 * uint32_t(army & 7);
    for (int i = 1; i <= CAMO_NAME_COUNT; ++i) {
        const uint32_t entry = ARMY_NAME_TABLE + 9 * uint32_t(i);
        bool equal = true;
        for (uint32_t b = 0; b < 8 && equal; ++b)
            equal = ram8(name + b) == image8(entry + b);
        if (equal)
            return camo_name_patterns[i - 1];
    }
    return 0;
}

// Averages x over the slots that have any nonzero byte. The stored word is signed and biased by
// 128: words 128, 140 and 200 give 0, 12 and 72, so 28.
int camo_battle_side_x(uint32_t first_object)
{
    int sum = 0, count = 0;
    for (uint32_t j = 0; j < 10; ++j) {
        const uint32_t object = first_object + 64 * j;
        bool used = false;
        for (uint32_t b = 0; b < 64 && !used; ++b)
            used = ram8(object + b) != 0;
        if (!used)
            continue;
        sum += int16_t(ram16(object + 16)) - 128;
        count += 1;
    }
    return count ? sum / count : CAMO_SIDE_UNKNOWN;
}

// The cache keeps ownership; the pointer holds until a call with another width or a reset.
const uint32_t* camo_margin_bitmap(int pattern, unsigned width)
{
    if (pattern < 0 || pattern >= CAMO_PATTERNS || width == 0 || width > CAMO_BITMAP_COLUMNS)
        return nullptr;
    if (width != cache.width) {
        cache.free_all();
        cache.width = width;
    }
    const int layout = std::clamp(camo_frame.layout, 0, CAMO_LAYOUTS - 1);
    std::unique_ptr<uint32_t[]>& slot = cache.bitmap[pattern][layout];
    if (slot)
        return slot.get();
    const size_t n = size_t(CAMO_BITMAP_COLUMNS) * CAMO_BITMAP_ROWS;
    std::unique_ptr<uint32_t[]> bitmap(new (std::nothrow) uint32_t[n]);
    auto grids = std::unique_ptr<CamoPatternGrids>(new (std::nothrow) CamoPatternGrids);
    // The slot is still empty here, so a later call tries the allocation again.
    if (!bitmap || !grids)
        return nullptr;
    // Rows outside the layout's ranges and columns past `width` keep this value, and the callback
    // skips them.
    std::fill(bitmap.get(), bitmap.get() + n, CAMO_TRANSPARENT);
    const CamoDescriptor& d = camo_descriptors[pattern];
    camo_pattern_setup(d, *grids);
    const Layout& lay = LAYOUTS[layout];
    for (int r = 0; r < lay.count; ++r)
        paint_range(bitmap.get(), d, *grids, lay.range[r], int(width));
    if (layout == 1)
        for (int k = 728; k < 736; ++k)
            std::fill(bitmap.get() + size_t(k) * CAMO_BITMAP_COLUMNS,
                      bitmap.get() + size_t(k) * CAMO_BITMAP_COLUMNS + width, LIGHT);
    slot = std::move(bitmap);
    cache.built += 1;
    return slot.get();
}

// Shades a disc of radius 6 by squared distance: a rim at 0.55 above 20, a ring at 0.95 from 13,
// and inside it 1.5 up-left and 0.95 elsewhere. Offset (-2, -2) has distance 8 and sum -4, so it
// is lit.
void camo_rivet(uint32_t* bitmap, int x, int y, int start, int end)
{
    for (int dy = -6; dy <= 6; ++dy) {
        const int row = y + dy;
        if (row < start || row >= end || row < 0 || row >= int(CAMO_BITMAP_ROWS))
            continue;
        for (int dx = -6; dx <= 6; ++dx) {
            const int d2 = dx * dx + dy * dy, column = x + dx;
            // Columns below 20 are the edge strips and stay as painted. Transparent pixels scale
            // to themselves, so a rivet reaching past a narrow width leaves no mark there.
            if (d2 > 36 || column < 20 || column > 191)
                continue;
            const double factor = d2 > 20 ? 0.55 : d2 >= 13 ? 0.95 : dx + dy < 0 ? 1.5 : 0.95;
            uint32_t& p = bitmap[size_t(row) * CAMO_BITMAP_COLUMNS + size_t(column)];
            p = scale_pixel(p, factor);
        }
    }
}

// Grids 0 and 1 are the coarse and fine noise of scale 1, grids 2 and 3 those of scale 2.
void camo_pattern_setup(const CamoDescriptor& d, CamoPatternGrids& grids)
{
    // The sampler divides by the cell size, so a scale of 0 becomes 1.
    auto size = [](float s) { return s == 0 ? 1.0f : s; };
    camo_noise_init(grids.grid[0], d.seed, size(d.scale1));
    camo_noise_init(grids.grid[1], d.seed + 1, size(d.scale1 / 2.7f));
    camo_noise_init(grids.grid[2], d.seed + 2, size(d.scale2));
    camo_noise_init(grids.grid[3], d.seed + 3, size(d.scale2 / 2.7f));
    if (d.kind != 3)
        return;
    uint32_t state = d.seed * 7919u;
    for (CamoSplinter& p : grids.splinter) {
        // The draws go x, y, class for one point after another; reordering them would move the
        // splinters.
        state = lcg(state);
        const float ux = unit_value(state);
        state = lcg(state);
        const float uy = unit_value(state);
        state = lcg(state);
        const float uc = unit_value(state) * 11;
        // Points spread up to 40 pixels beyond the bitmap, so its borders also get cells centred
        // outside. Of the 11 class parts, 5 go to class 0 and 3 each to 1 and 2.
        p.x = ux * 272 - 40;
        p.y = uy * 976 - 40;
        p.cls = uc < 5 ? 0 : uc < 8 ? 1 : 2;
    }
}

void camo_noise_init(CamoNoiseGrid& grid, uint32_t seed, float cell_size)
{
    uint32_t state = 12345u - seed * 1640531535u;
    for (float& v : grid.value) {
        state = lcg(state);
        v = unit_value(state);
    }
    grid.size = cell_size;
}

// Blends the four surrounding grid values with eased weights, so cell borders show no crease.
// Indices wrap at 64: at cell size 95, x = 95 x 67 reads column 3.
float camo_noise_sample(const CamoNoiseGrid& grid, float x, float y)
{
    const float u = x / grid.size, v = y / grid.size;
    const int i = int(u), j = int(v);
    const float fu = u - float(i), fv = v - float(j);
    const float su = fu * fu * (3 - 2 * fu), sv = fv * fv * (3 - 2 * fv);
    auto at = [&](int col, int row) { return grid.value[(row & 63) * 64 + (col & 63)]; };
    const float top = at(i, j) + (at(i + 1, j) - at(i, j)) * su;
    const float bottom = at(i, j + 1) + (at(i + 1, j + 1) - at(i, j + 1)) * su;
    return top + (bottom - top) * sv;
}

namespace {
int two_level_class(const CamoDescriptor& d, const CamoPatternGrids& g, int x, int y)
{
    const float sx = float(x) * d.x_stretch, sy = float(y) * d.y_stretch;
    // The weights add up to 1, which keeps the sum on the thresholds' 0-1 scale; a second
    // threshold of 2.0 therefore rules out class 2.
    const float n = 0.7f * camo_noise_sample(g.grid[0], sx, sy) + 0.3f * camo_noise_sample(g.grid[1], sx, sy);
    return n < d.threshold1 ? 0 : n < d.threshold2 ? 1 : 2;
}
} // namespace

int camo_pattern_class(const CamoDescriptor& d, const CamoPatternGrids& g, int x, int y)
{
    switch (d.kind) {
    case 1: {
        const int c = two_level_class(d, g, x, y);
        // A point is outline when any of the four points 5 pixels away has another class, so the
        // line runs on both sides of a boundary.
        if (d.outline &&
            (two_level_class(d, g, x + 5, y) != c || two_level_class(d, g, x - 5, y) != c ||
             two_level_class(d, g, x, y + 5) != c || two_level_class(d, g, x, y - 5) != c))
            return 3;
        return c;
    }
    case 2: {
        const float fx = float(x), fy = float(y);
        // The first noise pair takes precedence; the second is consulted where the first stays at
        // or below its threshold.
        if (0.7f * camo_noise_sample(g.grid[0], fx, fy) + 0.3f * camo_noise_sample(g.grid[1], fx, fy) > d.threshold1)
            return 1;
        if (0.7f * camo_noise_sample(g.grid[2], fx, fy) + 0.3f * camo_noise_sample(g.grid[3], fx, fy) > d.threshold2)
            return 2;
        return 0;
    }
    case 3: {
        float best = 0;
        int cls = 0;
        for (int i = 0; i < CAMO_SPLINTERS; ++i) {
            const CamoSplinter& p = g.splinter[i];
            const float dx = float(x) - p.x, dy = float(y) - p.y;
            // A skewed distance gives the nearest-point cells slanted, straight edges. On a tie
            // the earlier splinter keeps the pixel.
            const float dist = std::abs(0.6f * dx - 0.9f * dy) + std::abs(dx + 0.45f * dy);
            if (i == 0 || dist < best) {
                best = dist;
                cls = p.cls;
            }
        }
        const int stripe = ((y + 3 * x) % 22 + 22) % 22;
        const int band = ((x / 9 + y / 7) % 3 + 3) % 3;
        // Thin slanted lines, broken up by the band test. At (9, 17), 44 mod 22 = 0 and (1 + 2)
        // mod 3 = 0, so the class is raised by 4.
        if ((stripe == 0 || stripe == 1) && band == 0)
            cls += 4;
        return cls;
    }
    default:
        return 0;
    }
}
