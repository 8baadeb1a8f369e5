#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <random>
#include <vector>

#include "runtime/util/crc32.h"
#include "runtime/vdp/render.h"
#include "runtime/vdp/vdp_test_scene.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Reference renderer: every pixel worked out on its own, straight from the rules.

struct RefPixel {
    uint8_t colour, palette, priority; // colour 0 = transparent
};

struct RefMode {
    bool wide, interlace, sh;
    unsigned width, cell_h;
};

RefMode ref_mode(const VdpState& v)
{
    RefMode m;
    m.wide = v.regs[12] & 1;
    m.interlace = (v.regs[12] & 6) == 6;
    m.sh = v.regs[12] & 8;
    m.width = m.wide ? 320 : 256;
    m.cell_h = m.interlace ? 16 : 8;
    return m;
}

unsigned ref_cells(unsigned code) { return code == 1 ? 64 : code == 3 ? 128 : 32; }

unsigned ref_word(const VdpState& v, unsigned a)
{
    a &= 0xFFFF;
    a &= ~1u;
    return v.vram[a] * 256u + v.vram[a + 1];
}

unsigned ref_nibble(const VdpState& v, unsigned pattern_row_address, unsigned col)
{
    uint8_t byte = v.vram[(pattern_row_address + col / 2) & 0xFFFF];
    return col % 2 == 0 ? byte >> 4 : byte & 15;
}

RefPixel ref_plane(const VdpState& v, const RefMode& m, unsigned base, unsigned wc, unsigned hc, long px, long py)
{
    long pw = wc * 8, ph = hc * m.cell_h;
    px = ((px % pw) + pw) % pw;
    py = ((py % ph) + ph) % ph;
    unsigned entry = ref_word(v, base + unsigned(py / m.cell_h) * wc * 2 + unsigned(px / 8) * 2);
    unsigned row = unsigned(py % m.cell_h), col = unsigned(px % 8);
    if (entry & 0x1000) row = m.cell_h - 1 - row;
    if (entry & 0x0800) col = 7 - col;
    unsigned tile = m.interlace ? (entry & 0x3FF) * 64 : (entry & 0x7FF) * 32;
    unsigned colour = ref_nibble(v, (tile + row * 4) & 0xFFFF, col);
    return {uint8_t(colour), uint8_t((entry >> 13) & 3), uint8_t(entry >> 15)};
}

struct RefSprite {
    int x, top;
    unsigned w, h, attr;
};

struct RefSprites {
    std::vector<RefSprite> drawn;
    bool overflow = false;
};

RefSprites ref_sprite_list(const VdpState& v, const RefMode& m, int line)
{
    RefSprites out;
    unsigned index = 0, found = 0, visited = 0;
    int pixels = 0;
    unsigned limit = m.wide ? 20 : 16, table = m.wide ? 80 : 64;
    while (true) {
        unsigned a = v.regs[5] * 0x200u + index * 8;
        unsigned y = ref_word(v, a) & 0x3FF, size = v.vram[(a + 2) & 0xFFFF], link = v.vram[(a + 3) & 0xFFFF] & 0x7F;
        unsigned attr = ref_word(v, a + 4), x = ref_word(v, a + 6) & 0x3FF;
        RefSprite s{int(x) - 128, int(y) - (m.interlace ? 256 : 128), ((size >> 2) & 3) + 1, (size & 3) + 1, attr};
        int lines = int(s.h * m.cell_h);
        if (line >= s.top && line < s.top + lines) {
            if (++found > limit) {
                out.overflow = true;
                break;
            }
            if (x == 0 && found > 1) break;
            out.drawn.push_back(s);
            pixels += int(s.w) * 8;
            if (pixels >= int(m.width)) {
                out.overflow = true;
                break;
            }
        }
        ++visited;
        index = link;
        if (index == 0 || visited >= table) break;
    }
    return out;
}

// Colour of sprite s at screen x on `line`, 0 when transparent or outside.
unsigned ref_sprite_colour(const VdpState& v, const RefMode& m, const RefSprite& s, int line, int x)
{
    if (x < s.x || x >= s.x + int(s.w) * 8) return 0;
    unsigned lines = s.h * m.cell_h;
    unsigned row = unsigned(line - s.top), col = unsigned(x - s.x);
    if (s.attr & 0x1000) row = lines - 1 - row;
    if (s.attr & 0x0800) col = s.w * 8 - 1 - col;
    unsigned tile = ((s.attr & 0x7FF) + (col / 8) * s.h + row / m.cell_h) & 0x7FF;
    unsigned address = (tile * (m.interlace ? 64 : 32) + (row % m.cell_h) * 4) & 0xFFFF;
    return ref_nibble(v, address, col % 8);
}

struct RefLine {
    std::vector<uint8_t> index;
    bool overflow = false, collision = false;
};

RefLine ref_render(const VdpState& v, unsigned line)
{
    RefMode m = ref_mode(v);
    RefLine out;
    uint8_t backdrop = v.regs[7] & 0x3F;
    out.index.assign(m.width, backdrop);
    if (!(v.regs[1] & 0x40)) return out;
    unsigned h = m.interlace ? line / 2 : line;
    unsigned wc = ref_cells(v.regs[16] & 3), hc = ref_cells((v.regs[16] >> 4) & 3);
    unsigned hrow = (v.regs[11] & 3) == 0 ? 0 : (v.regs[11] & 3) == 2 ? h / 8 * 8 : h;
    unsigned hs_a = ref_word(v, v.regs[13] * 0x400u + hrow * 4) & 0x3FF;
    unsigned hs_b = ref_word(v, v.regs[13] * 0x400u + hrow * 4 + 2) & 0x3FF;
    unsigned vmask = m.interlace ? 0x7FF : 0x3FF;
    RefSprites sprites = ref_sprite_list(v, m, int(line));
    out.overflow = sprites.overflow;
    for (unsigned x = 0; x < m.width; ++x) {
        unsigned col = x / 16;
        bool per_col = v.regs[11] & 4;
        unsigned va = (per_col ? v.vsram[(2 * col) % 40] : v.vsram[0]) & vmask;
        unsigned vb = (per_col ? v.vsram[(2 * col + 1) % 40] : v.vsram[1]) & vmask;
        unsigned split = (v.regs[17] & 0x1F) * 16;
        bool side = (v.regs[17] & 0x80) ? x >= split : x < split;
        unsigned wv = (v.regs[18] & 0x1F) * 8;
        bool band = (v.regs[18] & 0x80) ? h >= wv : h < wv;
        RefPixel a;
        if (side || band)
            a = ref_plane(v, m, (v.regs[3] & (m.wide ? 0x3E : 0x3F)) * 0x400u, m.wide ? 64 : 32, hc, x, line);
        else
            a = ref_plane(v, m, (v.regs[2] & 0x38) * 0x400u, wc, hc, long(x) - long(hs_a), long(line + va));
        RefPixel b = ref_plane(v, m, (v.regs[4] & 7) * 0x2000u, wc, hc, long(x) - long(hs_b), long(line + vb));

        // Sprite at x: the first sprite in list order with an opaque pixel here.
        int owner = -1;
        unsigned s_colour = 0, hits = 0;
        for (size_t i = 0; i < sprites.drawn.size(); ++i) {
            unsigned c = ref_sprite_colour(v, m, sprites.drawn[i], int(line), int(x));
            if (!c) continue;
            if (++hits == 1) {
                owner = int(i);
                s_colour = c;
            }
        }
        if (hits > 1) out.collision = true;
        bool present = false, shadow_op = false, highlight_op = false, s_high = false;
        unsigned s_value = 0;
        if (owner >= 0) {
            const RefSprite& s = sprites.drawn[size_t(owner)];
            unsigned pal = (s.attr >> 13) & 3;
            s_high = s.attr & 0x8000;
            if (m.sh && pal == 3 && s_colour == 14) highlight_op = true;
            else if (m.sh && pal == 3 && s_colour == 15) shadow_op = true;
            else {
                present = true;
                s_value = pal * 16 + s_colour;
            }
        }
        unsigned a_value = a.palette * 16u + a.colour, b_value = b.palette * 16u + b.colour;
        unsigned base;
        if (present && s_high) base = s_value;
        else if (a.colour && a.priority) base = a_value;
        else if (b.colour && b.priority) base = b_value;
        else if (present) base = s_value;
        else if (a.colour) base = a_value;
        else if (b.colour) base = b_value;
        else base = backdrop;
        unsigned value = base;
        if (m.sh) {
            bool plane_prio = a.priority || b.priority;
            bool any = present || shadow_op || highlight_op;
            bool covered = any && !s_high && ((a.colour && a.priority) || (b.colour && b.priority));
            if (!any || covered) value = plane_prio ? base : base + 64;
            else if (shadow_op) value = base + 64;
            else if (highlight_op) value = plane_prio ? base + 128 : base;
            else value = (!s_high && !plane_prio && s_colour != 14) ? base + 64 : base;
        }
        out.index[x] = uint8_t(value);
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Random VDP states.

using Randomiser = VdpRandomScene;

unsigned visible_lines(const VdpState& v)
{
    unsigned lines = (v.regs[1] & 0x08) ? 240 : 224;
    return (v.regs[12] & 6) == 6 ? lines * 2 : lines;
}

TEST(VdpRender, MatchesReferenceOnRandomStates)
{
    static VdpState v;
    ScanlineIndices out;
    unsigned mismatched_lines = 0;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        Randomiser r(seed);
        r.fill(v);
        bool want_overflow = false, want_collision = false;
        for (unsigned line = 0; line < visible_lines(v); line += (seed % 3) + 1) {
            std::memset(out.index, 0xEE, sizeof out.index);
            unsigned width = vdp_render_line(v, line, out);
            RefLine ref = ref_render(v, line);
            ASSERT_EQ(width, ref.index.size());
            want_overflow |= ref.overflow;
            want_collision |= ref.collision;
            if (std::memcmp(out.index, ref.index.data(), width) != 0) {
                ++mismatched_lines;
                for (unsigned x = 0; x < width; ++x)
                    if (out.index[x] != ref.index[x]) {
                        ADD_FAILURE() << "seed " << seed << " line " << line << " x " << x << ": got "
                                      << int(out.index[x]) << " want " << int(ref.index[x]);
                        break;
                    }
                if (mismatched_lines > 5) return;
            }
            EXPECT_EQ(out.index[width], 0xEE) << "wrote past the line width";
        }
        EXPECT_EQ(bool(v.sprite_overflow), want_overflow) << "seed " << seed;
        EXPECT_EQ(bool(v.sprite_collision), want_collision) << "seed " << seed;
    }
}

// A line that is not drawn still leaves the sprite flags a drawn line leaves (the reference's),
// line by line, with the display on; with it off, none. A line drawn after lines that were not
// draws as if they had been (they leave no sprite pixels behind in the buffers).
TEST(VdpRender, StatusLineLeavesTheFlagsOfARenderedLine)
{
    static VdpState v;
    unsigned flagged = 0;
    ScanlineIndices out;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        for (bool display : {true, false}) {
            Randomiser r(seed);
            r.fill(v);
            v.regs[1] = uint8_t(display ? v.regs[1] | 0x40 : v.regs[1] & ~0x40);
            for (unsigned line = 0; line < visible_lines(v); ++line) {
                v.sprite_overflow = v.sprite_collision = 0;
                vdp_status_line(v, line);
                const RefLine ref = ref_render(v, line);
                ASSERT_EQ(bool(v.sprite_overflow), display && ref.overflow)
                    << "seed " << seed << " display " << display << " line " << line;
                ASSERT_EQ(bool(v.sprite_collision), display && ref.collision)
                    << "seed " << seed << " display " << display << " line " << line;
                flagged += v.sprite_overflow + v.sprite_collision;
                if (line % 7 == 3) {
                    const unsigned width = vdp_render_line(v, line, out);
                    ASSERT_EQ(std::memcmp(out.index, ref.index.data(), width), 0)
                        << "seed " << seed << " line " << line << " drawn after lines that were not";
                }
            }
        }
    }
    EXPECT_GT(flagged, 0u) << "no scene sets a flag";
}

TEST(VdpRender, ComposeMatchesPriorityTableForEveryInput)
{
    // Every combination of plane bits 7-6, sprite kind and priority, with and without
    // shadow/highlight, through the 16-pixel, 8-pixel and one-at-a-time paths.
    std::vector<uint8_t> a, b, s, present, prio, sh, hl;
    for (unsigned combo = 0; combo < 4 * 4 * 4 * 2 * 2; ++combo) {
        unsigned abits = combo & 3, bbits = (combo >> 2) & 3, kind = (combo >> 4) & 3, sprio = (combo >> 6) & 1;
        unsigned colour14 = (combo >> 7) & 1;
        a.push_back(uint8_t(abits << 6 | (abits & 1 ? 0x25 : 0x20)));
        b.push_back(uint8_t(bbits << 6 | (bbits & 1 ? 0x13 : 0x10)));
        s.push_back(uint8_t(0x30 | (colour14 ? 14 : 9)));
        present.push_back(kind == 1);
        sh.push_back(kind == 2);
        hl.push_back(kind == 3);
        prio.push_back(uint8_t(sprio));
    }
    const unsigned n = unsigned(a.size());
    for (int shadow_highlight = 0; shadow_highlight < 2; ++shadow_highlight) {
        std::vector<uint8_t> fast(n), slow(n);
        vdp_compose_layers(fast.data(), a.data(), b.data(), s.data(), present.data(), prio.data(), sh.data(), hl.data(), n,
                           0x3B, shadow_highlight);
        for (unsigned x = 0; x < n; ++x) // count 1 takes the one-at-a-time path
            vdp_compose_layers(&slow[x], &a[x], &b[x], &s[x], &present[x], &prio[x], &sh[x], &hl[x], 1, 0x3B,
                               shadow_highlight);
        EXPECT_EQ(fast, slow) << "shadow/highlight " << shadow_highlight;
        std::vector<uint8_t> eights(n); // 8 at a time takes the 64-bit lane path
        for (unsigned x = 0; x + 8 <= n; x += 8)
            vdp_compose_layers(&eights[x], &a[x], &b[x], &s[x], &present[x], &prio[x], &sh[x], &hl[x], 8, 0x3B,
                               shadow_highlight);
        EXPECT_EQ(eights, slow) << "shadow/highlight " << shadow_highlight;
        for (unsigned x = 0; x < n; ++x) {
            unsigned e = vdp_priority_table[(prio[x] * 2 + present[x]) * 16 + (b[x] >> 6) * 4 + (a[x] >> 6)];
            const uint8_t layers[4] = {0x3B, b[x], a[x], s[x]};
            EXPECT_EQ(fast[x] & 0x3F, layers[e & 3] & 0x3F) << x;
        }
    }
}

TEST(VdpRender, PriorityTableOrder)
{
    struct Case {
        unsigned sprite_high, present, b_bits, a_bits, want;
    } cases[] = {
        {1, 1, 3, 3, 3 | 4}, {0, 1, 3, 1, 1 | 4}, {0, 1, 1, 3, 2 | 4}, {0, 1, 1, 1, 3},
        {0, 0, 1, 1, 2},     {0, 0, 1, 2, 1},     {0, 0, 2, 2, 0},     {1, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vdp_priority_table[(c.sprite_high * 2 + c.present) * 16 + c.b_bits * 4 + c.a_bits], c.want);
}

// ---------------------------------------------------------------------------------------------
// Hand-made scenes.

class Scene : public ::testing::Test {
protected:
    VdpState& v = *new VdpState();
    ScanlineIndices out{};
    ~Scene() override { delete &v; }

    void SetUp() override
    {
        std::memset(&v, 0, sizeof v);
        v.regs[1] = 0x40;
        v.regs[2] = 0x30;  // plane A at 0xC000
        v.regs[3] = 0x2C;  // window at 0xB000
        v.regs[4] = 0x07;  // plane B at 0xE000
        v.regs[5] = 0x78;  // sprites at 0xF000
        v.regs[7] = 0x01;
        v.regs[12] = 0x81; // 40 cells
        v.regs[13] = 0x3F; // H-scroll at 0xFC00
        v.regs[16] = 0x01; // 64 x 32 cells
    }
    // Pattern p filled with one colour.
    void solid(unsigned p, unsigned colour)
    {
        std::memset(v.vram + p * 32, int(colour * 0x11), 32);
    }
    void name(unsigned base, unsigned width_cells, unsigned cx, unsigned cy, uint16_t entry)
    {
        unsigned a = base + (cy * width_cells + cx) * 2;
        v.vram[a] = uint8_t(entry >> 8);
        v.vram[a + 1] = uint8_t(entry);
    }
    void fill_plane(unsigned base, uint16_t entry)
    {
        for (unsigned i = 0; i < 64 * 32; ++i) name(base, 64, i % 64, i / 64, entry);
    }
    void sprite(unsigned i, int x, int y, unsigned size, uint16_t attr, unsigned link)
    {
        unsigned a = 0xF000 + i * 8;
        unsigned yy = unsigned(y + 128), xx = unsigned(x + 128);
        const uint8_t bytes[8] = {uint8_t(yy >> 8), uint8_t(yy), uint8_t(size), uint8_t(link),
                                  uint8_t(attr >> 8), uint8_t(attr), uint8_t(xx >> 8), uint8_t(xx)};
        std::memcpy(v.vram + a, bytes, 8);
    }
    unsigned render(unsigned line) { return vdp_render_line(v, line, out); }
    // Pixels [from, to) of the last rendered line all hold `index`.
    struct Span {
        unsigned from, to;
        uint8_t index;
    };
    void expect_spans(std::initializer_list<Span> spans)
    {
        for (const Span& s : spans)
            for (unsigned x = s.from; x < s.to; ++x) EXPECT_EQ(out.index[x], s.index) << "x " << x;
    }
    // Renders the line and compares it with the reference.
    void expect_reference(unsigned line)
    {
        render(line);
        RefLine ref = ref_render(v, line);
        ASSERT_EQ(std::vector<uint8_t>(out.index, out.index + ref.index.size()), ref.index) << "line " << line;
    }
};

TEST_F(Scene, WidthAndDisplayDisabled)
{
    EXPECT_EQ(render(0), 320u);
    v.regs[12] = 0;
    EXPECT_EQ(render(0), 256u);
    v.regs[1] = 0x00;
    v.regs[7] = 0x2A;
    sprite(0, 0, 0, 0x0F, 0x0001, 0);
    solid(1, 5);
    v.sprite_collision = 0;
    EXPECT_EQ(render(3), 256u);
    for (unsigned x = 0; x < 256; ++x) ASSERT_EQ(out.index[x], 0x2A);
    EXPECT_EQ(v.sprite_overflow, 0);
}

TEST_F(Scene, HScrollModes)
{
    solid(1, 3);
    name(0xC000, 64, 0, 0, 0x0001);
    name(0xC000, 64, 0, 1, 0x0001);
    for (unsigned line = 0; line < 16; ++line) { // a per-line scroll of the line number
        v.vram[0xFC00 + line * 4] = 0;
        v.vram[0xFC00 + line * 4 + 1] = uint8_t(line);
    }
    for (unsigned mode : {0u, 1u, 2u, 3u}) {
        v.regs[11] = uint8_t(mode);
        for (unsigned line : {0u, 5u, 9u}) {
            render(line);
            unsigned row = mode == 0 ? 0 : mode == 2 ? line / 8 * 8 : line;
            unsigned scroll = row;
            EXPECT_EQ(out.index[scroll], 3) << mode << "/" << line;
            EXPECT_EQ(out.index[scroll + 7], 3) << mode << "/" << line;
            EXPECT_EQ(out.index[scroll + 8], 1) << mode << "/" << line;
            expect_reference(line);
        }
    }
}

TEST_F(Scene, PerColumnVScrollUsesAllFortyEntries)
{
    v.regs[11] = 0x04;
    v.regs[16] = 0x11; // 64 x 64
    solid(1, 4);
    // Plane A: row 10 of cells carries colour 4; each column scrolls so a different column lights.
    for (unsigned cx = 0; cx < 64; ++cx) name(0xC000, 64, cx, 10, 0x0001);
    for (unsigned c = 0; c < 20; ++c) v.vsram[2 * c] = uint16_t(80 - c * 8 + 8 * 64); // col c sees row 10 at line c*8
    for (unsigned c = 0; c < 20; ++c) {
        render(c * 8);
        for (unsigned k = 0; k < 20; ++k)
            EXPECT_EQ(out.index[k * 16 + 3], k == c ? 4 : 1) << c << "/" << k;
        expect_reference(c * 8);
    }
}

TEST_F(Scene, WindowReplacesPlaneAOnly)
{
    solid(1, 2);
    solid(2, 6);
    // Window: cell (0..5, line 0) opaque colour 2 with palette 1; cells from 6 on transparent.
    for (unsigned cx = 0; cx < 6; ++cx) name(0xB000, 64, cx, 0, 0x2001);
    fill_plane(0xC000, 0x0002); // plane A everywhere colour 6
    fill_plane(0xE000, 0x4002); // plane B colour 6, palette 2
    v.regs[17] = 0x04;          // window left of x = 64
    render(0);
    EXPECT_EQ(out.index[0], 0x12);
    EXPECT_EQ(out.index[47], 0x12);
    EXPECT_EQ(out.index[48], 0x26); // transparent window: plane B shows through
    EXPECT_EQ(out.index[63], 0x26);
    EXPECT_EQ(out.index[64], 0x06); // plane A again
    expect_reference(0);
    v.regs[17] = 0x84; // window right of x = 64: unscrolled, so x = 64 is window cell 8
    render(0);
    EXPECT_EQ(out.index[0], 0x06);
    EXPECT_EQ(out.index[64], 0x26);
    expect_reference(0);
    v.regs[17] = 0;
    v.regs[18] = 0x83; // window below line 24
    render(23);
    EXPECT_EQ(out.index[0], 0x06);
    render(24);
    EXPECT_EQ(out.index[100], 0x26); // window row 3 is empty
    expect_reference(24);
}

TEST_F(Scene, SpriteLimitsAndMasking)
{
    solid(1, 7);
    // 21 one-cell sprites on line 0, apart from each other.
    for (unsigned i = 0; i < 21; ++i) sprite(i, int(i) * 12, 0, 0x00, 0x0001, i + 1 < 21 ? i + 1 : 0);
    render(0);
    EXPECT_EQ(out.index[19 * 12], 7);
    EXPECT_EQ(out.index[20 * 12], 1); // the 21st is not drawn
    EXPECT_EQ(v.sprite_overflow, 1);
    expect_reference(0);

    // 32-cell mode: the 17th.
    SetUp();
    v.regs[12] = 0;
    solid(1, 7);
    for (unsigned i = 0; i < 17; ++i) sprite(i, int(i) * 12, 0, 0x00, 0x0001, i + 1 < 17 ? i + 1 : 0);
    render(0);
    EXPECT_EQ(out.index[15 * 12], 7);
    EXPECT_EQ(out.index[16 * 12], 1);
    EXPECT_EQ(v.sprite_overflow, 1);

    // Ten 4-cell sprites reach 320 pixels: overflow, although no sprite follows.
    SetUp();
    solid(1, 7);
    for (unsigned i = 0; i < 10; ++i) sprite(i, int(i) * 32, 0, 0x0C, 0x0001, i + 1 < 10 ? i + 1 : 0);
    render(0);
    EXPECT_EQ(v.sprite_overflow, 1);
    EXPECT_EQ(out.index[9 * 32 + 7], 7);

    // X = 0 masks later sprites only when an earlier one was found on the line.
    SetUp();
    solid(1, 7);
    sprite(0, -128, 0, 0x00, 0x0001, 1); // X word 0, first on the line: no masking
    sprite(1, 10, 0, 0x00, 0x0001, 2);
    sprite(2, -128, 0, 0x00, 0x0001, 3); // masks sprite 3
    sprite(3, 50, 0, 0x00, 0x0001, 0);
    render(0);
    EXPECT_EQ(out.index[10], 7);
    EXPECT_EQ(out.index[50], 1);
    EXPECT_EQ(v.sprite_overflow, 0);
    expect_reference(0);
}

TEST_F(Scene, SpriteLimitOverrideDrawsPastTheLimits)
{
    solid(1, 7);
    for (unsigned i = 0; i < 24; ++i) sprite(i, int(i) * 12, 0, 0x00, 0x0001, i + 1 < 24 ? i + 1 : 0);
    vdp_sprite_limit_override = 1;
    render(0);
    vdp_sprite_limit_override = 0;
    EXPECT_EQ(out.index[23 * 12], 7);
    EXPECT_EQ(v.sprite_overflow, 1); // the flag still reports the exceeded limit
    v.sprite_overflow = 0;
    render(0);
    EXPECT_EQ(out.index[20 * 12], 1);
}

TEST_F(Scene, OverlappingSpritesCollide)
{
    solid(1, 7);
    solid(2, 9);
    sprite(0, 20, 4, 0x00, 0x0001, 1);
    sprite(1, 24, 4, 0x00, 0x0002, 0);
    render(3);
    EXPECT_EQ(v.sprite_collision, 0);
    render(4);
    EXPECT_EQ(out.index[23], 7);
    EXPECT_EQ(out.index[24], 7); // the first in link order stays
    EXPECT_EQ(out.index[28], 9);
    EXPECT_EQ(v.sprite_collision, 1);
    render(20);
    EXPECT_EQ(v.sprite_collision, 1); // sticky
}

TEST_F(Scene, SpriteTableChangesBetweenLinesAreSeen)
{
    solid(1, 7);
    solid(2, 9);
    sprite(0, 0, 0, 0x00, 0x0001, 1);
    sprite(1, 40, 0, 0x00, 0x0001, 0);
    render(2);
    EXPECT_EQ(out.index[40], 7);
    // A new X position and pattern (bytes 4-7, not part of the link walk) are seen on the next line.
    sprite(1, 64, 0, 0x00, 0x0002, 0);
    render(3);
    EXPECT_EQ(out.index[40], 1);
    EXPECT_EQ(out.index[64], 9);
    sprite(1, 40, 0, 0x00, 0x0001, 0);
    // Move sprite 1 down, then relink sprite 0 to a new sprite 2, as a game would between lines.
    sprite(1, 40, 8, 0x00, 0x0001, 0);
    render(3);
    EXPECT_EQ(out.index[40], 1);
    render(8);
    EXPECT_EQ(out.index[40], 7);
    sprite(2, 80, 0, 0x00, 0x0001, 0);
    sprite(0, 0, 0, 0x00, 0x0001, 2);
    render(4);
    EXPECT_EQ(out.index[80], 7);
    render(8);
    EXPECT_EQ(out.index[40], 1); // no longer linked
    // A new sprite table base.
    v.regs[5] = 0x70; // 0xE000
    std::memset(v.vram + 0xE000, 0, 8);
    render(4);
    EXPECT_EQ(out.index[0], 1);
    EXPECT_EQ(out.index[80], 1);
}

// A link past the end of VRAM wraps to $0000; moving that entry between lines is seen.
TEST_F(Scene, SpriteTableWrappingPastTheEndOfVram)
{
    solid(1, 7);
    v.regs[5] = 0x7F; // 0xFE00
    auto put = [&](unsigned a, int x, int y, unsigned link) {
        const unsigned yy = unsigned(y + 128), xx = unsigned(x + 128);
        const uint8_t bytes[8] = {uint8_t(yy >> 8), uint8_t(yy), 0, uint8_t(link), 0, 1, uint8_t(xx >> 8), uint8_t(xx)};
        std::memcpy(v.vram + a, bytes, 8);
    };
    put(0xFE00, 0, 0, 64);
    put(0x0000, 40, 0, 0); // entry 64: 0xFE00 + 64 * 8 wraps to 0x0000
    render(2);
    EXPECT_EQ(out.index[0], 7);
    EXPECT_EQ(out.index[40], 7);
    put(0x0000, 40, 8, 0);
    render(3);
    EXPECT_EQ(out.index[40], 1);
    render(9);
    EXPECT_EQ(out.index[40], 7);
    expect_reference(9);
}

TEST_F(Scene, ShadowHighlightOperators)
{
    v.regs[12] = 0x89;
    solid(1, 5);
    solid(2, 14);
    solid(3, 15);
    fill_plane(0xC000, 0x0001); // low-priority plane A colour 5
    // Shadow operator (palette 3, colour 15) over a low-priority plane pixel: shadowed.
    sprite(0, 0, 0, 0x00, 0x6003, 1);
    // Highlight operator of a high-priority sprite over a high-priority plane pixel: highlighted;
    // of a low-priority sprite over it: covered, left normal.
    sprite(1, 16, 0, 0x00, uint16_t(0xE002), 2);
    sprite(2, 32, 0, 0x00, 0x6002, 3);
    // A normal low-priority sprite pixel of colour 14 is never shadowed; colour 5 is.
    sprite(3, 48, 0, 0x00, 0x2002, 4);
    sprite(4, 64, 0, 0x00, 0x2001, 0);
    name(0xC000, 64, 2, 0, 0x8001);
    name(0xC000, 64, 4, 0, 0x8001);
    render(0);
    EXPECT_EQ(out.index[0], 5 + 64);
    EXPECT_EQ(out.index[16], 5 + 128);
    EXPECT_EQ(out.index[32], 5);
    EXPECT_EQ(out.index[48], 0x1E);
    EXPECT_EQ(out.index[64], 0x15 + 64);
    EXPECT_EQ(out.index[100], 5 + 64); // plain low-priority plane: shadowed
    expect_reference(0);
}

// The sprite whose cells use up the line's 320 pixels is drawn whole, all its cells and their
// operators, however it is flipped; the sprites after it are not drawn.
TEST_F(Scene, SpriteThatUsesUpTheDotBudgetIsDrawnWhole)
{
    v.regs[12] = 0x89;
    solid(1, 5);
    fill_plane(0xC000, 0x8001); // high-priority plane A colour 5: plain pixels stay normal
    for (unsigned p = 2; p <= 5; ++p) solid(p, 7);
    solid(20, 15); // the crossing sprite's cells k = 0-3: shadow, highlight, colours 6 and 3
    solid(21, 14);
    solid(22, 6);
    solid(23, 3);
    solid(30, 15); // sprite 9's cells: shadow, colour 9, colour 9
    solid(31, 9);
    solid(32, 9);
    // Sprites 0-8: 4 cells each past the right edge, 288 pixels of the budget.
    for (unsigned i = 0; i < 9; ++i) sprite(i, 330, 0, 0x0C, 0x0002, i + 1);
    sprite(9, 200, 0, 0x08, 0xE01E, 10); // 3 cells, palette 3, high: 8 pixels left
    sprite(10, 40, 0, 0x0C, 0xE814, 11); // 4 cells, flipped, palette 3, high: 24 pixels over
    sprite(11, 100, 0, 0x00, 0x8002, 0); // after the budget: not drawn
    render(0);
    expect_spans({
        {32, 40, 5},        {40, 48, 0x33},     {48, 56, 0x36}, // flipped: cells k = 3, 2 on the left
        {56, 64, 5 + 128},  {64, 72, 5 + 64},   {72, 100, 5},   // k = 1 highlights, k = 0 shadows
        {100, 108, 5},      {200, 208, 5 + 64}, {208, 224, 0x39}, {224, 240, 5},
    });
    EXPECT_EQ(v.sprite_overflow, 1);
    EXPECT_EQ(v.sprite_collision, 0);
    expect_reference(0);
}

// Operator pixels take their place in the sprite order like any other: an earlier sprite's
// operator hides a later sprite's pixel, and an operator under an earlier pixel does nothing.
TEST_F(Scene, OperatorPixelsKeepTheSpriteOrder)
{
    v.regs[12] = 0x89;
    solid(1, 5);
    fill_plane(0xC000, 0x8001);
    solid(3, 3);
    solid(4, 3);
    solid(21, 14);
    solid(30, 15);
    solid(31, 9);
    sprite(0, 40, 0, 0x04, 0xE01E, 1); // shadow at 40-47, colour 9 at 48-55
    sprite(1, 44, 0, 0x04, 0x8003, 2); // colour 3 at 44-59, seen at 56-59 only
    sprite(2, 56, 0, 0x00, 0xE015, 0); // highlight at 56-63, seen at 60-63 only
    render(0);
    expect_spans({{36, 40, 5}, {40, 48, 5 + 64}, {48, 56, 0x39}, {56, 60, 3}, {60, 64, 5 + 128}, {64, 72, 5}});
    EXPECT_EQ(v.sprite_collision, 1);
    expect_reference(0);
}

TEST_F(Scene, InterlaceCellsAndSprites)
{
    v.regs[12] = 0x87;
    // 64-byte patterns: pattern 1 rows 0-15; row 9 (line 9) colour 8.
    std::memset(v.vram + 64 + 9 * 4, 0x88, 4);
    name(0xC000, 64, 0, 0, 0x0001);
    render(9);
    EXPECT_EQ(out.index[0], 8);
    render(8);
    EXPECT_EQ(out.index[0], 1);
    expect_reference(9);
    // A sprite at Y word 256 + 100 covers lines 100-115 (one 16-line cell).
    std::memset(v.vram + 2 * 64, 0x33, 64);
    sprite(0, 40, 100 + 256 - 128, 0x00, 0x0002, 0); // Y word 356
    render(99);
    EXPECT_EQ(out.index[40], 1);
    render(100);
    EXPECT_EQ(out.index[40], 3);
    render(115);
    EXPECT_EQ(out.index[40], 3);
    render(116);
    EXPECT_EQ(out.index[40], 1);
}

TEST_F(Scene, PlaneBDiagnosticMarksWraps)
{
    vdp_render_settings.plane_b_diagnostic = true;
    v.vram[0xFC02] = 0;
    v.vram[0xFC03] = 5;  // plane B H-scroll 5 in the first entry
    v.vram[0xFC06] = 0;
    v.vram[0xFC07] = 99; // line 1's own entry is ignored
    v.regs[11] = 3;
    render(1);
    vdp_render_settings.plane_b_diagnostic = false;
    for (unsigned x = 0; x < 320; ++x)
        EXPECT_EQ(out.index[x], ((x + 512 - 5) % 512 == 0) ? 0x41 : 0x01) << x;
}

TEST_F(Scene, HashesOfBusyScenes)
{
    // Busy scenes built from fixed seeds: every line matches the reference, and the frame's hash
    // pins the result.
    struct Case {
        uint32_t seed;
        uint32_t crc;
    } cases[] = {{1001, 0x7a0101ea}, {1002, 0x0deb09ee}, {1003, 0x71787438}};
    for (const Case& c : cases) {
        Randomiser r(c.seed);
        r.fill(v);
        v.regs[1] |= 0x40;
        uint32_t crc = 0;
        for (unsigned line = 0; line < 224; ++line) {
            expect_reference(line);
            crc = crc32_update(crc, out.index, ref_mode(v).width);
        }
        EXPECT_EQ(crc, c.crc) << "seed " << c.seed << std::hex << " crc " << crc;
    }
}

} // namespace
