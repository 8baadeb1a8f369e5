#include "runtime/vdp/render.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "runtime/vdp/hd_seam.h"

static_assert(std::endian::native == std::endian::little, "pattern rows are spread for a little-endian host");

VdpLineBuffers vdp_line_buffers;
VdpRenderSettings vdp_render_settings;
uint32_t vdp_sprite_limit_override;

namespace {

constexpr uint64_t LANES = 0x0101010101010101ull;

constexpr uint8_t priority_entry(unsigned i)
{
    bool sprite_high = (i >> 5) & 1, present = (i >> 4) & 1;
    unsigned b = (i >> 2) & 3, a = i & 3; // bit 1 priority, bit 0 opaque
    if (present && sprite_high) return 3 | 4;
    if (a == 3) return 2 | 4;
    if (b == 3) return 1 | 4;
    if (present) return 3;
    if (a & 1) return 2;
    if (b & 1) return 1;
    return 0;
}

constexpr std::array<uint8_t, 64> make_priority_table()
{
    std::array<uint8_t, 64> t{};
    for (unsigned i = 0; i < 64; ++i)
        t[i] = priority_entry(i);
    return t;
}
constexpr std::array<uint8_t, 64> PRIORITY = make_priority_table();

inline uint64_t load8(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline void store8(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

// The 4 bytes of a pattern row as stored (big-endian: leftmost pixel in the high nibble).
inline uint32_t load_row_le(const VdpState& vdp, unsigned address)
{
    uint32_t v;
    std::memcpy(&v, vdp.vram + (address & 0xFFFCu), 4);
    return v;
}

// Spreads a pattern row into 8 bytes, byte k = pixel k (0-15).
inline uint64_t spread_row(uint32_t row_le)
{
    uint64_t x = row_le;
    x = (x | x << 16) & 0x0000FFFF0000FFFFull;
    x = (x | x << 8) & 0x00FF00FF00FF00FFull;
    return ((x >> 4) & 0x000F000F000F000Full) | ((x & 0x000F000F000F000Full) << 8);
}

inline uint64_t lane_mask(uint64_t bits) { return bits * 0xFF; }

inline uint64_t select(uint64_t mask, uint64_t a, uint64_t b) { return (a & mask) | (b & ~mask); }

inline unsigned size_cells(unsigned code) { return code == 1 ? 64 : code == 3 ? 128 : 32; }

inline uint16_t vram_word(const VdpState& vdp, unsigned address)
{
    address &= 0xFFFEu;
    return uint16_t(vdp.vram[address] << 8 | vdp.vram[address + 1]);
}

uint8_t compose_one(uint8_t a, uint8_t b, uint8_t s, uint8_t present, uint8_t priority, uint8_t shadow,
                    uint8_t highlight, uint8_t backdrop, bool shadow_highlight)
{
    unsigned sprite_prio = priority & 1, p = present & 1;
    uint8_t e = PRIORITY[(sprite_prio * 2 + p) * 16 + (b >> 6) * 4 + (a >> 6)];
    uint8_t layers[4] = {backdrop, b, a, s};
    uint8_t value = layers[e & 3] & 0x3F;
    if (!shadow_highlight)
        return value;
    unsigned plane_prio = ((a | b) >> 7) & 1;
    bool any = p || shadow || highlight;
    bool high_plane = (a & 0xC0) == 0xC0 || (b & 0xC0) == 0xC0;
    bool covered = any && !sprite_prio && high_plane;
    if (!any || covered)
        return plane_prio ? value : uint8_t(value | 0x40);
    if (shadow)
        return value | 0x40;
    if (highlight)
        return plane_prio ? uint8_t(value | 0x80) : value;
    if (!sprite_prio && !plane_prio && (s & 0x0F) != 14)
        return value | 0x40;
    return value;
}

} // namespace

const std::array<uint8_t, 64> vdp_priority_table = make_priority_table();

void vdp_plane_line(const VdpState& vdp, uint8_t* out, unsigned count, unsigned name_base, unsigned width_cells,
                    unsigned height_cells, unsigned x, unsigned y, bool interlace, unsigned layer, unsigned out_x)
{
    const unsigned cell_shift = interlace ? 4 : 3;
    const unsigned cell_h = 1u << cell_shift;
    const unsigned pattern_shift = interlace ? 6 : 5;
    y &= height_cells * cell_h - 1;
    const unsigned row_start = (name_base + (y >> cell_shift) * width_cells * 2) & 0xFFFFu;
    const unsigned r = y & (cell_h - 1);
    const unsigned x_mask = width_cells * 8 - 1;
    const bool record = hd_recording;
    while (count) {
        unsigned px = x & x_mask;
        unsigned entry = vram_word(vdp, row_start + (px >> 3) * 2);
        unsigned rr = (entry & 0x1000) ? cell_h - 1 - r : r;
        unsigned address = ((entry << pattern_shift) + rr * 4) & 0xFFFFu;
        uint32_t row_le = load_row_le(vdp, address);
        uint64_t pix = spread_row(row_le);
        bool flip = entry & 0x0800;
        if (flip)
            pix = __builtin_bswap64(pix);
        uint64_t opaque = ((pix + 0x0F * LANES) & (0x10 * LANES)) << 2;
        uint64_t attr = (((entry >> 9) & 0x30) | ((entry >> 8) & 0x80)) * LANES;
        pix |= opaque | attr;
        unsigned first = px & 7;
        unsigned n = std::min(8 - first, count);
        if (record)
            hd_job_add_span(layer, out_x, n, __builtin_bswap32(row_le), first, flip, (entry >> 9) & 0x30,
                            entry & 0x8000, 0xFF);
        if (n == 8) {
            store8(out, pix);
        } else {
            pix >>= first * 8;
            for (unsigned i = 0; i < n; ++i)
                out[i] = uint8_t(pix >> (8 * i));
        }
        out += n;
        out_x += n;
        x += n;
        count -= n;
    }
}

void vdp_sprite_line(VdpState& vdp, unsigned line, unsigned width)
{
    VdpLineBuffers& lb = vdp_line_buffers;
    width = std::min(width, 512u);
    std::memset(lb.sprite_present, 0, width);
    std::memset(lb.shadow_op, 0, width);
    std::memset(lb.highlight_op, 0, width);
    std::memset(lb.occupied, 0, width);

    const uint8_t* regs = vdp.regs;
    const bool interlace = (regs[12] & 6) == 6;
    const bool wide = regs[12] & 1;
    const bool shadow_highlight = regs[12] & 8;
    const unsigned cell_shift = interlace ? 4 : 3;
    const unsigned cell_h = 1u << cell_shift;
    const unsigned pattern_shift = interlace ? 6 : 5;
    const unsigned per_line = wide ? 20 : 16;
    const unsigned table_size = wide ? 80 : 64;
    const int y_offset = interlace ? 256 : 128;
    const bool unlimited = vdp_sprite_limit_override != 0;
    const bool record = hd_recording;
    const unsigned base = regs[5] * 0x200u;
    const int iline = int(line);

    int budget = int(width);
    unsigned index = 0, visited = 0, found = 0;
    for (;;) {
        const unsigned at = (base + index * 8) & 0xFFFFu;
        auto byte = [&](unsigned k) { return unsigned(vdp.vram[(at + k) & 0xFFFFu]); };
        const unsigned size = byte(2);
        const unsigned link = byte(3) & 0x7F;
        const int top = int(((byte(0) << 8) | byte(1)) & 0x3FF) - y_offset;
        const unsigned h_cells = (size & 3) + 1;
        const int height = int(h_cells << cell_shift);
        if (iline >= top && iline < top + height) {
            ++found;
            if (found > per_line) {
                vdp.sprite_overflow = 1;
                if (!unlimited)
                    break;
            }
            const unsigned xw = ((byte(6) << 8) | byte(7)) & 0x3FF;
            if (xw == 0 && found > 1)
                break;
            const unsigned attr = (byte(4) << 8) | byte(5);
            const unsigned w_cells = ((size >> 2) & 3) + 1;
            const bool hflip = attr & 0x0800;
            const unsigned palette = (attr >> 9) & 0x30;
            const uint8_t prio = (attr >> 15) & 1;
            const bool operators = shadow_highlight && palette == 0x30;
            unsigned row = unsigned(iline - top);
            if (attr & 0x1000)
                row = unsigned(height) - 1 - row;
            const unsigned cell_row = row >> cell_shift, r = row & (cell_h - 1);
            for (unsigned c = 0; c < w_cells; ++c) {
                const int sx = int(xw) - 128 + int(c) * 8;
                if (sx >= int(width) || sx + 8 <= 0)
                    continue;
                const unsigned k = hflip ? w_cells - 1 - c : c;
                const unsigned pattern = (cell_row + (attr & 0x7FF) + h_cells * k) & 0x7FF;
                const uint32_t row_le = load_row_le(vdp, ((pattern << pattern_shift) + r * 4) & 0xFFFFu);
                if (!row_le)
                    continue;
                uint64_t pix = spread_row(row_le);
                if (hflip)
                    pix = __builtin_bswap64(pix);
                const unsigned p0 = sx < 0 ? unsigned(-sx) : 0;
                const unsigned p1 = std::min(8u, unsigned(int(width) - sx));
                unsigned drawn = 0;
                for (unsigned p = p0; p < p1; ++p) {
                    const unsigned colour = (pix >> (8 * p)) & 0x0F;
                    if (!colour)
                        continue;
                    const unsigned x = unsigned(sx) + p;
                    if (lb.occupied[x]) {
                        vdp.sprite_collision = 1;
                        continue;
                    }
                    if (operators && colour >= 14) {
                        (colour == 14 ? lb.highlight_op : lb.shadow_op)[x] = 1;
                        if (record)
                            hd_job_add_operator(x, (colour == 14 ? 2u : 1u) | (prio ? 4u : 0u));
                    } else {
                        lb.sprite_pixel[x] = uint8_t(palette | colour);
                        lb.sprite_present[x] = 1;
                        drawn |= 1u << p;
                    }
                    lb.sprite_priority[x] = prio;
                    lb.occupied[x] = 1;
                }
                if (record && drawn)
                    hd_job_add_span(2, unsigned(sx) + p0, p1 - p0, __builtin_bswap32(row_le), p0, hflip, palette,
                                    prio, uint8_t(drawn >> p0));
            }
            budget -= int(w_cells * 8);
            if (budget <= 0) {
                vdp.sprite_overflow = 1;
                if (!unlimited)
                    break;
            }
        }
        ++visited;
        index = link;
        if (index == 0 || visited >= table_size)
            break;
    }
}

void vdp_compose_layers(uint8_t* out, const uint8_t* plane_a, const uint8_t* plane_b, const uint8_t* sprite_pixel,
                        const uint8_t* sprite_present, const uint8_t* sprite_priority, const uint8_t* shadow_op,
                        const uint8_t* highlight_op, unsigned count, uint8_t backdrop, bool shadow_highlight)
{
    const uint64_t bd = uint64_t(backdrop & 0x3F) * LANES;
    unsigned x = 0;
    for (; x + 8 <= count; x += 8) {
        const uint64_t a = load8(plane_a + x), b = load8(plane_b + x);
        const uint64_t s = load8(sprite_pixel + x), p = load8(sprite_present + x) & LANES;
        const uint64_t pr = load8(sprite_priority + x) & LANES;
        const uint64_t op_a = (a >> 6) & LANES, hi_a = (a >> 7) & op_a;
        const uint64_t op_b = (b >> 6) & LANES, hi_b = (b >> 7) & op_b;
        const uint64_t hi_s = p & pr;
        uint64_t r = bd;
        r = select(lane_mask(op_b), b, r);
        r = select(lane_mask(op_a), a, r);
        r = select(lane_mask(p), s, r);
        r = select(lane_mask(hi_b), b, r);
        r = select(lane_mask(hi_a), a, r);
        r = select(lane_mask(hi_s), s, r);
        r &= 0x3F * LANES;
        if (shadow_highlight) {
            const uint64_t sh = load8(shadow_op + x) & LANES, hl = load8(highlight_op + x) & LANES;
            const uint64_t pp = ((a | b) >> 7) & LANES, np = pp ^ LANES;
            const uint64_t low = pr ^ LANES;
            const uint64_t any = p | sh | hl;
            const uint64_t covered = any & low & (hi_a | hi_b);
            const uint64_t plain = (any ^ LANES) | covered;
            const uint64_t rest = plain ^ LANES;
            const uint64_t v = ((s & 0x0F * LANES) ^ 0x0E * LANES);
            const uint64_t not14 = ((v + 0x0F * LANES) >> 4) & LANES;
            const uint64_t shadow = (plain & np) | (rest & sh) | (rest & p & low & np & not14);
            const uint64_t high = rest & hl & pp;
            r |= shadow << 6 | high << 7;
        }
        store8(out + x, r);
    }
    for (; x < count; ++x)
        out[x] = compose_one(plane_a[x], plane_b[x], sprite_pixel[x], sprite_present[x], sprite_priority[x],
                             shadow_op[x], highlight_op[x], backdrop & 0x3F, shadow_highlight);
}

unsigned vdp_render_line(VdpState& vdp, unsigned line, ScanlineIndices& out)
{
    const uint8_t* regs = vdp.regs;
    const bool wide = regs[12] & 1;
    const unsigned width = wide ? 320 : 256;
    const bool interlace = (regs[12] & 6) == 6;
    const unsigned h = interlace ? line / 2 : line;
    const uint8_t backdrop = regs[7] & 0x3F;
    const bool display = regs[1] & 0x40;
    const bool shadow_highlight = regs[12] & 8;
    const VdpRenderSettings& settings = vdp_render_settings;

    hd_job_begin_line(vdp, line, width, 0, width, backdrop, settings.black_bars ? 192 : backdrop, display,
                      shadow_highlight);
    if (!display) {
        std::memset(out.index, backdrop, width);
        hd_job_commit_line();
        return width;
    }

    const unsigned w_cells = size_cells(regs[16] & 3), h_cells = size_cells((regs[16] >> 4) & 3);
    const unsigned a_base = (regs[2] & 0x38) * 0x400u;
    const unsigned b_base = (regs[4] & 0x07) * 0x2000u;
    const unsigned win_base = (regs[3] & (wide ? 0x3E : 0x3F)) * 0x400u;
    const unsigned win_cells = wide ? 64 : 32;

    const unsigned hmode = regs[11] & 3;
    const unsigned hrow = hmode == 0 ? 0 : hmode == 2 ? (h & ~7u) : h;
    const unsigned hs_table = regs[13] * 0x400u;
    const unsigned hs_at = (hs_table + hrow * 4) & 0xFFFFu;
    const unsigned hs_a = vram_word(vdp, hs_at) & 0x3FF;
    const bool diagnostic = settings.plane_b_diagnostic;
    const unsigned hs_b = vram_word(vdp, diagnostic ? hs_table + 2 : hs_at + 2) & 0x3FF;
    const unsigned v_mask = interlace ? 0x7FF : 0x3FF;
    const bool per_column = regs[11] & 4;

    const unsigned split = (regs[17] & 0x1F) * 16u;
    const bool win_right = regs[17] & 0x80;
    const unsigned win_v = (regs[18] & 0x1F) * 8u;
    const bool band = (regs[18] & 0x80) ? h >= win_v : h < win_v;
    if (hd_recording)
        hd_job_line_plane_b(diagnostic, hs_b, w_cells * 8 - 1);

    vdp_sprite_line(vdp, line, width);

    VdpLineBuffers& lb = vdp_line_buffers;
    if (!per_column) {
        const unsigned va = vdp.vsram[0] & v_mask, vb = vdp.vsram[1] & v_mask;
        vdp_plane_line(vdp, lb.plane_b, width, b_base, w_cells, h_cells, 0u - hs_b, line + vb, interlace, 1, 0);
        // Plane A outside the window's columns, the window inside them.
        unsigned win_from = 0, win_to = 0;
        if (band)
            win_to = width;
        else if (win_right)
            win_from = std::min(split, width), win_to = width;
        else
            win_to = std::min(split, width);
        if (win_from > 0)
            vdp_plane_line(vdp, lb.plane_a, win_from, a_base, w_cells, h_cells, 0u - hs_a, line + va, interlace, 0, 0);
        if (win_to > win_from)
            vdp_plane_line(vdp, lb.plane_a + win_from, win_to - win_from, win_base, win_cells, h_cells, win_from, line,
                           interlace, 0, win_from);
        if (win_to < width)
            vdp_plane_line(vdp, lb.plane_a + win_to, width - win_to, a_base, w_cells, h_cells, win_to - hs_a,
                           line + va, interlace, 0, win_to);
    } else {
        for (unsigned x = 0; x < width; x += 16) {
            const unsigned c = x / 16;
            const unsigned va = vdp.vsram[(2 * c) % 40] & v_mask, vb = vdp.vsram[(2 * c + 1) % 40] & v_mask;
            const bool in_window = band || (win_right ? x >= split : x < split);
            if (in_window)
                vdp_plane_line(vdp, lb.plane_a + x, 16, win_base, win_cells, h_cells, x, line, interlace, 0, x);
            else
                vdp_plane_line(vdp, lb.plane_a + x, 16, a_base, w_cells, h_cells, x - hs_a, line + va, interlace, 0, x);
            vdp_plane_line(vdp, lb.plane_b + x, 16, b_base, w_cells, h_cells, x - hs_b, line + vb, interlace, 1, x);
        }
    }

    vdp_compose_layers(out.index, lb.plane_a, lb.plane_b, lb.sprite_pixel, lb.sprite_present, lb.sprite_priority,
                       lb.shadow_op, lb.highlight_op, width, backdrop, shadow_highlight);
    if (diagnostic) {
        const unsigned plane_mask = w_cells * 8 - 1;
        for (unsigned x = 0; x < width; ++x)
            if (((x - hs_b) & plane_mask) == 0)
                out.index[x] = uint8_t((out.index[x] & 0x3F) | 0x40);
    }
    hd_job_commit_line();
    return width;
}
