/*
 * Turns one VDP line of planes, window and sprites into colour indices, mostly 8 or 16 pixels at a
 * time. vdp_render_line decodes the registers, runs the sprite pass, draws both planes into
 * vdp_line_buffers and composes these buffers into the output. Plane bytes hold the colour in bits
 * 0-3, palette in 4-5, opacity in 6 and priority in 7; output bytes hold a CRAM index, plus 64 for
 * shadow or 128 for highlight. The line buffers, the sprite walk and sprite_line_drew are shared
 * globals, so lines must be rendered one at a time.
 */
#include "runtime/vdp/render.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "runtime/vdp/hd_seam.h"

// The loads below take the byte at the lowest address as the low byte, and that byte is the
// leftmost pixel. The other byte order would put the pixels in the wrong places.
static_assert(std::endian::native == std::endian::little, "pattern rows are spread for a little-endian host");

VdpLineBuffers vdp_line_buffers;
VdpRenderSettings vdp_render_settings;
uint32_t vdp_sprite_limit_override;

namespace {

// A one in each of eight byte lanes. Multiplying a byte value by it copies the value into all
// eight lanes.
constexpr uint64_t LANES = 0x0101010101010101ull;

// The index holds sprite priority in bit 5, sprite presence in bit 4, and the top two bits of the
// plane B and plane A bytes in bits 2-3 and 0-1. Tests run from front to back and the first match
// wins. The low two bits of the result name the layer (0 backdrop, 1 B, 2 A, 3 sprite); bit 2
// tells that priority decided it. Index 0x17, a low sprite under an opaque high plane A, gives 6:
// plane A.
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

// Loading and storing through memcpy allows any alignment, which sprites need because they start
// at any x.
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
    // The mask keeps the address on a 4-byte row inside 64 KB, so the load cannot run past 0xFFFF.
    uint32_t v;
    std::memcpy(&v, vdp.vram + (address & 0xFFFCu), 4);
    return v;
}

// Pixel pairs of one pattern byte: byte 0 the left pixel, byte 1 the right, each with the opaque
// bit 0x40 set when its colour is not 0.
constexpr std::array<uint16_t, 256> make_pair_table()
{
    // Byte 0x50 becomes 0x0045: the left pixel is colour 5 with its opaque bit, the right one is
    // transparent and stays 0.
    std::array<uint16_t, 256> t{};
    for (unsigned b = 0; b < 256; ++b) {
        unsigned hi = b >> 4, lo = b & 15;
        t[b] = uint16_t((hi | (hi ? 0x40 : 0)) | (lo | (lo ? 0x40 : 0)) << 8);
    }
    return t;
}
constexpr std::array<uint16_t, 256> PAIRS = make_pair_table();

// The four pixels of two pattern bytes as loaded (first byte low): PAIRS of each.
std::array<uint32_t, 65536> make_quad_table()
{
    std::array<uint32_t, 65536> t{};
    for (unsigned v = 0; v < 65536; ++v)
        t[v] = uint32_t(PAIRS[v & 0xFF]) | uint32_t(PAIRS[v >> 8]) << 16;
    return t;
}
// Not constexpr, so it may be filled during start-up; no line may be rendered from another file's
// static initialiser.
const std::array<uint32_t, 65536> QUADS = make_quad_table();

// The 8 pixels of the pattern row at `address` (byte k = pixel k), with opaque bits.
inline uint64_t row_pixels(const VdpState& vdp, unsigned address)
{
    // The low half of the loaded value is the first two pattern bytes, which are the four left
    // pixels, so it goes to the low half of the result.
    const uint32_t v = load_row_le(vdp, address);
    return uint64_t(QUADS[v & 0xFFFF]) | uint64_t(QUADS[v >> 16]) << 32;
}

// The same row as a big-endian number with the leftmost pixel in the top nibble, the form passed
// to the HD job calls.
inline uint32_t row_value(const VdpState& vdp, unsigned address)
{
    return __builtin_bswap32(load_row_le(vdp, address));
}

typedef uint8_t V16 __attribute__((vector_size(16)));

inline V16 load16(const uint8_t* p)
{
    V16 v;
    std::memcpy(&v, p, 16);
    return v;
}

// 0xFF where the single bit `bit` is set, else 0.
inline V16 bit16(V16 v, uint8_t bit) { return V16((v & bit) == bit); }

// The mask must be all ones or all zeros in each byte; any other value would mix the bits of both
// inputs.
inline V16 select16(V16 mask, V16 a, V16 b) { return (a & mask) | (b & ~mask); }

// Each lane must hold 0 or 1. It then becomes 0x00 or 0xFF with no carry into the next lane.
inline uint64_t lane_mask(uint64_t bits) { return bits * 0xFF; }

inline uint64_t select(uint64_t mask, uint64_t a, uint64_t b) { return (a & mask) | (b & ~mask); }

// Code 2 gives 32 cells like code 0. All results are powers of two, which the wrapping masks in
// plane_line depend on.
inline unsigned size_cells(unsigned code) { return code == 1 ? 64 : code == 3 ? 128 : 32; }

// VRAM words are big-endian, hence the swap. An odd address is rounded down, and the mask wraps
// addresses at 64 KB.
inline uint16_t vram_word(const VdpState& vdp, unsigned address)
{
    uint16_t v;
    std::memcpy(&v, vdp.vram + (address & 0xFFFEu), 2);
    return __builtin_bswap16(v);
}

// The composing rules for one pixel, used for what is left after the vector steps. The vector code
// in compose_planes and vdp_compose_layers works out the same rules with masks, so a change here
// has to be made there too. Example: a low-priority sprite pixel 0x25 over a low-priority plane A
// pixel with shadow/highlight on gives 0x65, which is CRAM colour 37 shadowed.
uint8_t compose_one(uint8_t a, uint8_t b, uint8_t s, uint8_t present, uint8_t priority, uint8_t shadow,
                    uint8_t highlight, uint8_t backdrop, bool shadow_highlight)
{
    unsigned sprite_prio = priority & 1, p = present & 1;
    uint8_t e = PRIORITY[(sprite_prio * 2 + p) * 16 + (b >> 6) * 4 + (a >> 6)];
    uint8_t layers[4] = {backdrop, b, a, s};
    uint8_t value = layers[e & 3] & 0x3F;
    if (!shadow_highlight)
        return value;
    // A transparent plane pixel still carries its cell's priority bit, and that is enough to lift
    // the shadow. Hiding a sprite takes an opaque pixel as well, which is what high_plane tests.
    unsigned plane_prio = ((a | b) >> 7) & 1;
    bool any = p || shadow || highlight;
    bool high_plane = (a & 0xC0) == 0xC0 || (b & 0xC0) == 0xC0;
    // A low-priority sprite or operator behind an opaque high-priority plane pixel has no effect,
    // so the pixel is treated as if no sprite were there.
    bool covered = any && !sprite_prio && high_plane;
    if (!any || covered)
        return plane_prio ? value : uint8_t(value | 0x40);
    // The pixel under an operator is the plane or backdrop colour, because operators do not set
    // present.
    if (shadow)
        return value | 0x40;
    // Highlight raises brightness one step: a pixel that would be shadowed becomes normal, and a
    // normal one becomes highlighted.
    if (highlight)
        return plane_prio ? uint8_t(value | 0x80) : value;
    // A visible sprite pixel is shadowed like the planes when neither it nor a plane has priority,
    // except for colour 14, which stays at normal brightness in each palette.
    if (!sprite_prio && !plane_prio && (s & 0x0F) != 14)
        return value | 0x40;
    return value;
}

} // namespace

// The same table again with external linkage, for code outside this file; PRIORITY above is the
// private copy.
const std::array<uint8_t, 64> vdp_priority_table = make_priority_table();

namespace {

// Priority and palette bits of a name entry (bits 15-13) spread over 8 pixels.
constexpr std::array<uint64_t, 8> make_attr_table()
{
    std::array<uint64_t, 8> t{};
    // Palette bits move to bits 4-5 and priority to bit 7. Name entry 0xA000 gives index 5, so
    // each lane gets 0x90.
    for (unsigned i = 0; i < 8; ++i)
        t[i] = (((i & 3) << 4) | ((i & 4) << 5)) * LANES;
    return t;
}
constexpr std::array<uint64_t, 8> ATTRS = make_attr_table();

// A plane's row on one line; patterns are 2^Shift bytes (32, or 64 in interlace mode 2).
template <unsigned Shift>
struct PlaneRow {
    const VdpState& vdp;
    unsigned row_start, r_flip, r4, x_mask;

    unsigned entry(unsigned px) const { return vram_word(vdp, row_start + (px >> 3) * 2); }
    unsigned address(unsigned e) const
    {
        // Vertical flip turns row r into the last row minus r by inverting its bits: in an 8-row
        // cell, row 2 is offset 8, and 8 ^ 28 = 20 is row 5.
        const unsigned rr4 = r4 ^ ((e & 0x1000) ? r_flip : 0);
        // The shift pushes the flag bits of the entry above bit 15, where the mask drops them.
        // With 64-byte patterns bit 10 of the pattern number goes too.
        return ((e << Shift) + rr4) & 0xFFFFu;
    }
    // The 8 finished pixels of the cell holding plane x `px`.
    uint64_t cell(unsigned px) const { return cell_at(px >> 3); }
    // The 8 finished pixels of the row's cell `c`.
    uint64_t cell_at(unsigned c) const
    {
        const unsigned e = vram_word(vdp, row_start + c * 2);
        // Swapping the byte order mirrors the eight pixels, which is the horizontal flip. The
        // attributes are added afterwards to transparent pixels as well, so such a pixel may have
        // bit 7 set with bit 6 clear.
        uint64_t pix = row_pixels(vdp, address(e));
        const uint64_t swapped = __builtin_bswap64(pix);
        pix = (e & 0x0800) ? swapped : pix;
        return pix | ATTRS[e >> 13];
    }
};

// Writes exactly n bytes, at most 8. Callers first shift the pixels they don't want out of the low
// end.
inline void put_bytes(uint8_t* out, uint64_t pix, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        out[i] = uint8_t(pix >> (8 * i));
}

} // namespace

namespace {

// Draws count pixels of one plane row from plane position (x, y), wrapping in both directions.
// Both the recording path and the fast path below write the same bytes; they differ only in the
// spans handed to the HD job. `layer` and `out_x` are used for those spans alone.
template <bool Interlace>
void plane_line(const VdpState& vdp, uint8_t* out, unsigned count, unsigned name_base, unsigned width_cells,
                unsigned height_cells, unsigned x, unsigned y, unsigned layer, unsigned out_x)
{
    constexpr unsigned cell_shift = Interlace ? 4 : 3;
    constexpr unsigned cell_h = 1u << cell_shift;
    // Plane heights are powers of two, so the mask wraps y.
    y &= height_cells * cell_h - 1;
    const PlaneRow<Interlace ? 6u : 5u> row{vdp,
                                            (name_base + (y >> cell_shift) * width_cells * 2) & 0xFFFFu,
                                            (cell_h - 1) * 4,
                                            (y & (cell_h - 1)) * 4,
                                            width_cells * 8 - 1};
    if (hd_recording) {
        while (count) {
            // x may have wrapped below zero as an unsigned value. With scroll 5 at screen x 0 and
            // a plane 512 wide, 0xFFFFFFFB & 511 = 507, the fifth pixel from the right edge.
            const unsigned px = x & row.x_mask;
            const unsigned e = row.entry(px);
            const unsigned first = px & 7;
            const unsigned n = std::min(8 - first, count);
            hd_job_add_span(layer, out_x, n, row_value(vdp, row.address(e)), first, e & 0x0800, (e >> 9) & 0x30,
                            e & 0x8000, 0xFF);
            put_bytes(out, row.cell(px) >> (first * 8), n);
            out += n;
            out_x += n;
            x += n;
            count -= n;
        }
        return;
    }
    // Draws the rest of a cell that the line starts inside, so that the loop below can write whole
    // cells. Plane x 507 has first = 3 and takes 5 pixels.
    if (const unsigned first = x & 7; first && count) {
        const unsigned n = std::min(8 - first, count);
        put_bytes(out, row.cell(x & row.x_mask) >> (first * 8), n);
        out += n;
        x += n;
        count -= n;
    }
    // Cell by cell: the plane's cell index of x, wrapping at the plane's width.
    const unsigned cell_mask = row.x_mask >> 3;
    unsigned c = (x & row.x_mask) >> 3;
    for (; count >= 8; count -= 8, c = (c + 1) & cell_mask, out += 8)
        store8(out, row.cell_at(c));
    // At most 7 pixels are left, the left part of cell c. Writing a whole cell here would overrun
    // the part of the buffer the caller asked for.
    if (count)
        put_bytes(out, row.cell_at(c), count);
}

} // namespace

void vdp_plane_line(const VdpState& vdp, uint8_t* out, unsigned count, unsigned name_base, unsigned width_cells,
                    unsigned height_cells, unsigned x, unsigned y, bool interlace, unsigned layer, unsigned out_x)
{
    if (interlace)
        plane_line<true>(vdp, out, count, name_base, width_cells, height_cells, x, y, layer, out_x);
    else
        plane_line<false>(vdp, out, count, name_base, width_cells, height_cells, x, y, layer, out_x);
}

namespace {

// The sprite walk (link order, visit limit) and each visited sprite's line span depend only on
// bytes 0-3 (Y, size, link) of the visited entries and on the mode, not on the line, so the walk
// built from the VRAM as it is holds until one of those bytes changes. Before every line the
// table is compared with the copy taken when the walk was last checked; on a difference the
// visited entries are checked one by one and the walk is rebuilt when one moved, so every line
// still sees the VRAM as it is at that line.
constexpr unsigned WALK_LINES = 512;
struct SpriteWalk {
    // No real base or mode equals ~0u, so the first line builds the walk.
    unsigned base = ~0u;
    unsigned mode = ~0u;
    unsigned count = 0;
    unsigned span = 0;  // bytes of the table copy (0: no copy, every line checks the entries)
    unsigned lines_from = 0, lines_to = 0; // lines whose `on_line` bits may be set
    uint32_t head[80]; // bytes 0-3 of each visited entry as they were when the walk was built
    uint16_t at[80];   // VRAM address of each visited entry
    int16_t top[80];
    int16_t bottom[80]; // one past the last line covered
    // Two words hold 128 bits, enough for the longest walk of 80 entries.
    uint64_t on_line[WALK_LINES][2]; // bit i: visited entry i covers the line
    uint8_t copy[1024];              // the table from `base` as last checked
};
SpriteWalk sprite_walk;

// In the returned value bits 0-7 are the high byte of Y, 8-15 its low byte, 16-23 the size and
// 24-31 the link.
inline uint32_t entry_head(const VdpState& vdp, unsigned at)
{
    if (at <= 0xFFFC) {
        uint32_t v;
        std::memcpy(&v, vdp.vram + at, 4);
        return v;
    }
    return uint32_t(vdp.vram[at]) | uint32_t(vdp.vram[(at + 1) & 0xFFFF]) << 8 |
           uint32_t(vdp.vram[(at + 2) & 0xFFFF]) << 16 | uint32_t(vdp.vram[(at + 3) & 0xFFFF]) << 24;
}

void rebuild_walk(const VdpState& vdp, SpriteWalk& w, unsigned base, unsigned mode);

// Copies the table bytes up to the last visited entry's byte 3 (none when they wrap past $FFFF).
void take_copy(const VdpState& vdp, SpriteWalk& w)
{
    unsigned end = 0;
    for (unsigned i = 0; i < w.count; ++i)
        end = std::max(end, ((w.at[i] - w.base) & 0xFFFFu) + 4);
    // With span 0 the quick comparison in check_walk is skipped and the visited entries are
    // compared one by one, which gives the same answer more slowly.
    w.span = (end <= sizeof w.copy && w.base + end <= 0x10000u) ? end : 0;
    std::memcpy(w.copy, vdp.vram + w.base, w.span);
}

// Makes the walk match the visited entries' bytes 0-3 in VRAM.
void check_walk(const VdpState& vdp, SpriteWalk& w)
{
    // One comparison settles the usual case of an unchanged table.
    if (w.span && std::memcmp(w.copy, vdp.vram + w.base, w.span) == 0)
        return;
    // The copy also covers X, pattern and unvisited entries. When only those changed the walk
    // still holds, and taking a new copy makes the next line quick again.
    for (unsigned i = 0; i < w.count; ++i)
        if (entry_head(vdp, w.at[i]) != w.head[i]) {
            rebuild_walk(vdp, w, w.base, w.mode);
            return;
        }
    take_copy(vdp, w);
}

// The walk for the current base and mode. Its entries are checked against VRAM one by one as
// the sprite pass reaches them (`walk_entry_current`).
SpriteWalk& current_walk(const VdpState& vdp, bool interlace, bool wide)
{
    SpriteWalk& w = sprite_walk;
    const unsigned base = (vdp.regs[5] * 0x200u) & 0xFFFFu;
    const unsigned mode = (interlace ? 2u : 0u) | (wide ? 1u : 0u);
    // A moved table or a new mode changes the addresses, the visit limit or the heights, so the
    // old walk can't be checked against VRAM and is built afresh.
    if (w.base == base && w.mode == mode)
        check_walk(vdp, w);
    else
        rebuild_walk(vdp, w, base, mode);
    return w;
}

void rebuild_walk(const VdpState& vdp, SpriteWalk& w, unsigned base, unsigned mode)
{
    const bool interlace = mode & 2, wide = mode & 1;
    w.base = base;
    w.mode = mode;
    const unsigned table_size = wide ? 80 : 64;
    const int y_offset = interlace ? 256 : 128;
    const unsigned cell_shift = interlace ? 4 : 3;
    unsigned index = 0, n = 0;
    for (;;) {
        const unsigned at = (base + index * 8) & 0xFFFFu;
        const uint32_t head = entry_head(vdp, at);
        const unsigned y = ((head & 0xFF) << 8 | ((head >> 8) & 0xFF)) & 0x3FF;
        const int top = int(y) - y_offset;
        w.head[n] = head;
        w.at[n] = uint16_t(at);
        w.top[n] = int16_t(top);
        w.bottom[n] = int16_t(top + int((((head >> 16) & 3) + 1) << cell_shift));
        ++n;
        index = (head >> 24) & 0x7F;
        // Link 0 ends the list. The count ends it too, since links may form a loop that never
        // returns to 0, and it keeps n within the 80 slots.
        if (index == 0 || n >= table_size)
            break;
    }
    w.count = n;
    // Only the lines the previous walk could have marked are cleared, so lines_from and lines_to
    // must span each set bit.
    for (unsigned l = w.lines_from; l < w.lines_to; ++l)
        w.on_line[l][0] = w.on_line[l][1] = 0;
    unsigned from = WALK_LINES, to = 0;
    for (unsigned i = 0; i < n; ++i) {
        const unsigned l0 = unsigned(std::clamp(int(w.top[i]), 0, int(WALK_LINES)));
        const unsigned l1 = unsigned(std::clamp(int(w.bottom[i]), 0, int(WALK_LINES)));
        for (unsigned l = l0; l < l1; ++l)
            w.on_line[l][i >> 6] |= 1ull << (i & 63);
        if (l0 < l1)
            from = std::min(from, l0), to = std::max(to, l1);
    }
    w.lines_from = from;
    // With no sprite on these lines from stays 512 and to stays 0; the maximum turns that into an
    // empty range.
    w.lines_to = std::max(from, to);
    take_copy(vdp, w);
}

// Lanes (0/1 per byte) where the byte is not zero, for bytes 0-15.
inline uint64_t nonzero_lanes(uint64_t v) { return ((v + 0x0F * LANES) >> 4) & LANES; }

// False when the last sprite line set no sprite pixel or operator: its present, shadow and
// highlight bytes are all clear.
bool sprite_line_drew = false;

// vdp_compose_layers of a line whose sprite buffers are clear: no sprite pixel takes part,
// and with shadow/highlight each pixel is shadowed unless a plane pixel has priority.
void compose_planes(uint8_t* out, const uint8_t* plane_a, const uint8_t* plane_b, unsigned count, uint8_t backdrop,
                    bool shadow_highlight)
{
    unsigned x = 0;
    const V16 bd16 = V16{} + uint8_t(backdrop & 0x3F);
    for (; x + 16 <= count; x += 16) {
        const V16 a = load16(plane_a + x), b = load16(plane_b + x);
        const V16 op_a = bit16(a, 0x40), hi_a = V16((a & 0xC0) == 0xC0);
        const V16 op_b = bit16(b, 0x40), hi_b = V16((b & 0xC0) == 0xC0);
        V16 r = bd16;
        // Later selections cover earlier ones, so the order runs from back to front: backdrop, low
        // B, low A, high B, high A.
        r = select16(op_b, b, r);
        r = select16(op_a, a, r);
        r = select16(hi_b, b, r);
        r = select16(hi_a, a, r);
        r &= 0x3F;
        // Index bit 6 means shadowed. It is set where neither plane has its priority bit, whether
        // or not the plane pixel is opaque.
        if (shadow_highlight)
            r |= ~bit16(a | b, 0x80) & 0x40;
        std::memcpy(out + x, &r, 16);
    }
    for (; x < count; ++x)
        out[x] = compose_one(plane_a[x], plane_b[x], 0, 0, 0, 0, 0, backdrop & 0x3F, shadow_highlight);
}

// Where sprite pixels were drawn on a line, a bit a pixel (the flags-only pass).
struct OccupiedBits {
    // The extra word lets a group of eight bits that begins near pixel 511 reach into the next
    // word without leaving the array.
    uint64_t word[512 / 64 + 1] = {};
    // The 8 bits from pixel x on.
    uint64_t at(unsigned x) const
    {
        const unsigned w = x >> 6, s = x & 63;
        // From x = 60 four bits come from this word and four from the next. The test on s also
        // keeps the shift by 64 - s below 64, as a full-width shift is undefined.
        return ((word[w] >> s) | (s > 56 ? word[w + 1] << (64 - s) : 0)) & 0xFF;
    }
    void add(unsigned x, uint64_t bits)
    {
        const unsigned w = x >> 6, s = x & 63;
        // bits may use only its low eight bits; at() and the split below assume that width.
        word[w] |= bits << s;
        if (s > 56)
            word[w + 1] |= bits >> (64 - s);
    }
};

// The low bits of the 8 byte lanes (0 or 1 each) as 8 bits, lane p at bit p.
inline uint64_t lane_bits(uint64_t lanes) { return (lanes * 0x0102040810204080ull) >> 56; }

// The sprite pass. With `flags_only` it keeps what the guest can read of it, the overflow and
// collision flags, from a line's own occupied bits, and draws no pixel into the buffers (a line
// that is not shown); it is never used while HD recording.
template <bool flags_only>
void sprite_pass(VdpState& vdp, unsigned line, unsigned width)
{
    VdpLineBuffers& lb = vdp_line_buffers;
    width = std::min(width, 512u);
    OccupiedBits occupied_bits;
    if constexpr (!flags_only) {
        // Cleared 16 bytes a step (the buffers have slack past 512).
        const V16 zero{};
        // sprite_pixel and sprite_priority are left with old bytes. That does no harm, since they
        // affect the result only where a present, shadow or highlight byte is set.
        for (unsigned x = 0; x < width; x += 16) {
            std::memcpy(lb.sprite_present + x, &zero, 16);
            std::memcpy(lb.shadow_op + x, &zero, 16);
            std::memcpy(lb.highlight_op + x, &zero, 16);
            std::memcpy(lb.occupied + x, &zero, 16);
        }
    }

    const uint8_t* regs = vdp.regs;
    const bool interlace = (regs[12] & 6) == 6;
    const bool wide = regs[12] & 1;
    const bool shadow_highlight = regs[12] & 8;
    const unsigned cell_shift = interlace ? 4 : 3;
    const unsigned cell_h = 1u << cell_shift;
    const unsigned pattern_shift = interlace ? 6 : 5;
    const unsigned per_line = wide ? 20 : 16;
    const bool unlimited = vdp_sprite_limit_override != 0;
    const bool record = !flags_only && hd_recording;
    const int iline = int(line);
    // This must come before the on_line bits are read, because it may rebuild them from the VRAM
    // of this moment.
    SpriteWalk& walk = current_walk(vdp, interlace, wide);

    // The line's sprite pixel allowance equals its width. It is spent by whole sprites further
    // down.
    int budget = int(width);
    unsigned found = 0;
    sprite_line_drew = false;
    // The visited entries covering this line, in walk order.
    uint64_t on[2] = {0, 0};
    // Lines past the bit table are found by testing each visited entry's span instead, with the
    // same result.
    if (line < WALK_LINES) {
        on[0] = walk.on_line[line][0];
        on[1] = walk.on_line[line][1];
    } else {
        for (unsigned i = 0; i < walk.count; ++i)
            if (iline >= walk.top[i] && iline < walk.bottom[i])
                on[i >> 6] |= 1ull << (i & 63);
    }
    // The step moves on only when the current word has no bits left, so a word is used up before
    // the next. Taking the lowest bit first keeps walk order, which puts earlier sprites in front.
    for (unsigned word = 0; word < 2; word += on[word] == 0) {
        if (!on[word])
            continue;
        const unsigned i = word * 64 + unsigned(std::countr_zero(on[word]));
        on[word] &= on[word] - 1;
        ++found;
        // The overflow flag is set with or without the override; the override only lets the extra
        // sprites be drawn.
        if (found > per_line) {
            vdp.sprite_overflow = 1;
            if (!unlimited)
                break;
        }
        const unsigned at = walk.at[i];
        auto byte = [&](unsigned k) { return unsigned(vdp.vram[(at + k) & 0xFFFFu]); };
        const unsigned xw = ((byte(6) << 8) | byte(7)) & 0x3FF;
        // A sprite with X 0 hides those after it on this line, unless it is the first one found
        // there.
        if (xw == 0 && found > 1)
            break;
        // Y and size come from the walk, but X, pattern and attributes are read from VRAM on each
        // line, so changes to them between lines show without a rebuild.
        const unsigned size = (walk.head[i] >> 16) & 0xFF;
        const unsigned h_cells = (size & 3) + 1;
        const unsigned attr = (byte(4) << 8) | byte(5);
        const unsigned w_cells = ((size >> 2) & 3) + 1;
        const bool hflip = attr & 0x0800;
        const unsigned palette = (attr >> 9) & 0x30;
        const uint8_t prio = (attr >> 15) & 1;
        // With shadow/highlight on, colours 14 and 15 of palette 3 change brightness instead of
        // being drawn.
        const bool operators = shadow_highlight && palette == 0x30;
        unsigned row = unsigned(iline - walk.top[i]);
        // Vertical flip mirrors over the whole sprite height, not within a cell.
        if (attr & 0x1000)
            row = unsigned(walk.bottom[i] - walk.top[i]) - 1 - row;
        const unsigned cell_row = row >> cell_shift, r = row & (cell_h - 1);
        for (unsigned c = 0; c < w_cells; ++c) {
            // X 128 is the left screen edge. Cells wholly outside the line are skipped here but
            // still count against the budget.
            const int sx = int(xw) - 128 + int(c) * 8;
            if (sx >= int(width) || sx + 8 <= 0)
                continue;
            const unsigned k = hflip ? w_cells - 1 - c : c;
            // Patterns run down each column before moving right. In a sprite three cells high,
            // column 1, row 2 is pattern base + 2 + 3. Horizontal flip reverses the columns here
            // and the pixels within each cell below.
            const unsigned pattern = (cell_row + (attr & 0x7FF) + h_cells * k) & 0x7FF;
            const unsigned address = ((pattern << pattern_shift) + r * 4) & 0xFFFFu;
            // A row of zeros is fully transparent: it can neither draw nor collide.
            if (!load_row_le(vdp, address))
                continue;
            uint64_t pix = row_pixels(vdp, address);
            const uint64_t swapped = __builtin_bswap64(pix);
            pix = hflip ? swapped : pix;
            // The opaque bits become 0/1 lanes before the mask strips them from the pixels,
            // leaving bare colours that can be compared with 14 and 15.
            const uint64_t opaque = (pix >> 6) & LANES;
            pix &= 0x0F * LANES;
            unsigned drawn = 0;
            if (sx >= 0 && sx + 8 <= int(width)) {
                // A whole cell on screen: all 8 pixels at once.
                const unsigned x = unsigned(sx);
                if constexpr (flags_only) {
                    const uint64_t mine = lane_bits(opaque), occ = occupied_bits.at(x);
                    if (mine & occ)
                        vdp.sprite_collision = 1;
                    // Only newly covered pixels are added, the same ones the drawing pass marks as
                    // occupied, so both passes set the same collision flag.
                    occupied_bits.add(x, mine & ~occ);
                    continue;
                }
                const uint64_t occ = load8(lb.occupied + x);
                if (opaque & occ)
                    vdp.sprite_collision = 1;
                // The first sprite to reach a pixel keeps it. Later ones only raise the collision
                // flag there, even when they have priority.
                const uint64_t draw = opaque & ~occ;
                if (!draw)
                    continue;
                sprite_line_drew = true;
                uint64_t normal = draw;
                if (operators) {
                    // A lane of pix ^ 14 is zero only for colour 14, so flipping the nonzero lanes
                    // marks the highlight pixels; the next line does so for 15 and shadow.
                    const uint64_t hl = draw & (nonzero_lanes(pix ^ 0x0E * LANES) ^ LANES);
                    const uint64_t sh = draw & (nonzero_lanes(pix ^ 0x0F * LANES) ^ LANES);
                    normal = draw & ~(hl | sh);
                    store8(lb.highlight_op + x, load8(lb.highlight_op + x) | hl);
                    store8(lb.shadow_op + x, load8(lb.shadow_op + x) | sh);
                    if (record && (hl | sh))
                        for (unsigned p = 0; p < 8; ++p)
                            if (((hl | sh) >> (8 * p)) & 1)
                                hd_job_add_operator(x + p, ((hl >> (8 * p)) & 1 ? 2u : 1u) | (prio ? 4u : 0u));
                }
                const uint64_t normal_mask = lane_mask(normal), draw_mask = lane_mask(draw);
                // Operator pixels are left out of the pixel and present bytes but do get a
                // priority and become occupied: composing needs their priority, and sprites behind
                // them must not show through.
                store8(lb.sprite_pixel + x, select(normal_mask, pix | palette * LANES, load8(lb.sprite_pixel + x)));
                store8(lb.sprite_present + x, load8(lb.sprite_present + x) | normal);
                store8(lb.sprite_priority + x, select(draw_mask, prio * LANES, load8(lb.sprite_priority + x)));
                store8(lb.occupied + x, occ | draw);
                if (record && normal) {
                    // Packs the lanes into one bit a pixel, so the span tells which of its pixels
                    // were really drawn.
                    for (unsigned p = 0; p < 8; ++p)
                        drawn |= unsigned((normal >> (8 * p)) & 1) << p;
                    hd_job_add_span(2, x, 8, row_value(vdp, address), 0, hflip, palette, prio, uint8_t(drawn));
                }
                continue;
            }
            // A cell cut by the screen edge: pixel by pixel.
            const unsigned p0 = sx < 0 ? unsigned(-sx) : 0;
            const unsigned p1 = std::min(8u, unsigned(int(width) - sx));
            for (unsigned p = p0; p < p1; ++p) {
                const unsigned colour = (pix >> (8 * p)) & 0x0F;
                if (!colour)
                    continue;
                const unsigned x = unsigned(sx) + p;
                if constexpr (flags_only) {
                    if (occupied_bits.at(x) & 1)
                        vdp.sprite_collision = 1;
                    else
                        occupied_bits.add(x, 1);
                    continue;
                }
                if (lb.occupied[x]) {
                    vdp.sprite_collision = 1;
                    continue;
                }
                sprite_line_drew = true;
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
            // The mask is shifted so that its bit 0 stands for the span's first pixel on screen,
            // not the cell's first pixel.
            if (record && drawn)
                hd_job_add_span(2, unsigned(sx) + p0, p1 - p0, row_value(vdp, address), p0, hflip, palette, prio,
                                uint8_t(drawn >> p0));
        }
        // The full width is charged, including cells off the screen: ten sprites 32 pixels wide
        // use up a 320-pixel line.
        budget -= int(w_cells * 8);
        if (budget <= 0) {
            vdp.sprite_overflow = 1;
            if (!unlimited)
                break;
        }
    }
}

} // namespace

void vdp_sprite_line(VdpState& vdp, unsigned line, unsigned width) { sprite_pass<false>(vdp, line, width); }

// Both choices set the same flags. While recording, the full pass is needed because it alone sends
// spans and operators to the HD job.
void vdp_sprite_flags_line(VdpState& vdp, unsigned line, unsigned width)
{
    if (hd_recording)
        sprite_pass<false>(vdp, line, width);
    else
        sprite_pass<true>(vdp, line, width);
}

// Merges the line buffers in steps of 16, then 8, then single pixels, so any count works without
// reading past it. All three steps must follow the rules of compose_one. The sprite pass lets one
// sprite own a pixel, so present, shadow and highlight are never set together there.
void vdp_compose_layers(uint8_t* out, const uint8_t* plane_a, const uint8_t* plane_b, const uint8_t* sprite_pixel,
                        const uint8_t* sprite_present, const uint8_t* sprite_priority, const uint8_t* shadow_op,
                        const uint8_t* highlight_op, unsigned count, uint8_t backdrop, bool shadow_highlight)
{
    const uint64_t bd = uint64_t(backdrop & 0x3F) * LANES;
    unsigned x = 0;
    // 16 pixels a step with byte vectors (masks are 0x00 / 0xFF per pixel).
    const V16 bd16 = V16{} + uint8_t(backdrop & 0x3F);
    for (; x + 16 <= count; x += 16) {
        const V16 a = load16(plane_a + x), b = load16(plane_b + x), s = load16(sprite_pixel + x);
        const V16 p = bit16(load16(sprite_present + x), 1), pr = bit16(load16(sprite_priority + x), 1);
        const V16 op_a = bit16(a, 0x40), hi_a = V16((a & 0xC0) == 0xC0);
        const V16 op_b = bit16(b, 0x40), hi_b = V16((b & 0xC0) == 0xC0);
        // Back to front: backdrop, low B, low A, sprite, high B, high A, and last a sprite with
        // priority. Swapping two selections changes which layer covers which.
        V16 r = bd16;
        r = select16(op_b, b, r);
        r = select16(op_a, a, r);
        r = select16(p, s, r);
        r = select16(hi_b, b, r);
        r = select16(hi_a, a, r);
        r = select16(p & pr, s, r);
        r &= 0x3F;
        if (shadow_highlight) {
            const V16 sh = bit16(load16(shadow_op + x), 1), hl = bit16(load16(highlight_op + x), 1);
            const V16 pp = bit16(a | b, 0x80);
            const V16 any = p | sh | hl;
            const V16 covered = any & ~pr & (hi_a | hi_b);
            const V16 plain = ~any | covered;
            const V16 is14 = V16((s & 0x0F) == 14);
            // On plain pixels shadow depends on plane priority alone. Elsewhere it comes from a
            // shadow operator, or from a low-priority sprite pixel over low-priority planes whose
            // colour is not 14.
            const V16 shadow = select16(plain, ~pp, sh | (p & ~(pr | pp | is14)));
            // Highlight reaches index bit 7 only where a plane has priority. Otherwise it just
            // leaves the shadow bit clear, so the pixel has normal brightness.
            const V16 high = ~plain & hl & pp;
            r |= (shadow & 0x40) | (high & 0x80);
        }
        std::memcpy(out + x, &r, 16);
    }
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
        // The same rules on 0/1 lanes. Inversion is an XOR with LANES here, because ~ would also
        // set the seven unused bits of each lane.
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

// For a line whose pixels are not wanted: updates the overflow and collision flags without writing
// to an index buffer. With the display bit clear no sprites are evaluated and the flags stay as
// they are.
void vdp_status_line(VdpState& vdp, unsigned line)
{
    if (vdp.regs[1] & 0x40)
        vdp_sprite_flags_line(vdp, line, (vdp.regs[12] & 1) ? 320 : 256);
}

unsigned vdp_render_line(VdpState& vdp, unsigned line, ScanlineIndices& out)
{
    const uint8_t* regs = vdp.regs;
    const bool wide = regs[12] & 1;
    const unsigned width = wide ? 320 : 256;
    const bool interlace = (regs[12] & 6) == 6;
    // In interlace mode 2 the scroll table and the window count in half lines, while plane and
    // sprite rows use the full line number.
    const unsigned h = interlace ? line / 2 : line;
    const uint8_t backdrop = regs[7] & 0x3F;
    const bool display = regs[1] & 0x40;
    const bool shadow_highlight = regs[12] & 8;
    const VdpRenderSettings& settings = vdp_render_settings;

    // Index 192 is the opaque black entry of argb_line_table.
    hd_job_begin_line(vdp, line, width, 0, width, backdrop, settings.black_bars ? 192 : backdrop, display,
                      shadow_highlight);
    // A blanked line is plain backdrop at normal brightness, even with shadow/highlight on. The
    // record opened above is still closed, so begin and commit stay paired.
    if (!display) {
        std::memset(out.index, backdrop, width);
        hd_job_commit_line();
        return width;
    }

    const unsigned w_cells = size_cells(regs[16] & 3), h_cells = size_cells((regs[16] >> 4) & 3);
    const unsigned a_base = (regs[2] & 0x38) * 0x400u;
    const unsigned b_base = (regs[4] & 0x07) * 0x2000u;
    // A wide window table is 64 cells across instead of 32, and the lowest address bit is ignored
    // for it.
    const unsigned win_base = (regs[3] & (wide ? 0x3E : 0x3F)) * 0x400u;
    const unsigned win_cells = wide ? 64 : 32;

    const unsigned hmode = regs[11] & 3;
    const unsigned hrow = hmode == 0 ? 0 : hmode == 2 ? (h & ~7u) : h;
    const unsigned hs_table = regs[13] * 0x400u;
    const unsigned hs_at = (hs_table + hrow * 4) & 0xFFFFu;
    const unsigned hs_a = vram_word(vdp, hs_at) & 0x3FF;
    const bool diagnostic = settings.plane_b_diagnostic;
    // Each row holds plane A's word, then plane B's. The diagnostic keeps plane B on the table's
    // first row whatever the mode.
    const unsigned hs_b = vram_word(vdp, diagnostic ? hs_table + 2 : hs_at + 2) & 0x3FF;
    const unsigned v_mask = interlace ? 0x7FF : 0x3FF;
    const bool per_column = regs[11] & 4;

    const unsigned split = (regs[17] & 0x1F) * 16u;
    const bool win_right = regs[17] & 0x80;
    const unsigned win_v = (regs[18] & 0x1F) * 8u;
    // When the line lies in the window's vertical band, the window takes its full width and the
    // horizontal split no longer matters.
    const bool band = (regs[18] & 0x80) ? h >= win_v : h < win_v;
    if (hd_recording)
        hd_job_line_plane_b(diagnostic, hs_b, w_cells * 8 - 1);

    // The sprite pass has to run before composing: it clears or fills the sprite buffers and sets
    // sprite_line_drew for this line.
    vdp_sprite_line(vdp, line, width);

    VdpLineBuffers& lb = vdp_line_buffers;
    if (!per_column) {
        const unsigned va = vdp.vsram[0] & v_mask, vb = vdp.vsram[1] & v_mask;
        // Plane x is screen x minus the scroll, so a larger scroll moves the picture right. The
        // unsigned difference may wrap; plane_line masks it.
        vdp_plane_line(vdp, lb.plane_b, width, b_base, w_cells, h_cells, 0u - hs_b, line + vb, interlace, 1, 0);
        // Plane A outside the window's columns, the window inside them.
        unsigned win_from = 0, win_to = 0;
        if (band)
            win_to = width;
        else if (win_right)
            win_from = std::min(split, width), win_to = width;
        else
            win_to = std::min(split, width);
        // The three calls cover the line without gap or overlap. With split 80 and the window on
        // the right, plane A fills 0 to 79 and the window the rest. A split beyond the width
        // leaves the window empty.
        if (win_from > 0)
            vdp_plane_line(vdp, lb.plane_a, win_from, a_base, w_cells, h_cells, 0u - hs_a, line + va, interlace, 0, 0);
        // The window ignores both scrolls: its x and y are the screen's own.
        if (win_to > win_from)
            vdp_plane_line(vdp, lb.plane_a + win_from, win_to - win_from, win_base, win_cells, h_cells, win_from, line,
                           interlace, 0, win_from);
        if (win_to < width)
            vdp_plane_line(vdp, lb.plane_a + win_to, width - win_to, a_base, w_cells, h_cells, win_to - hs_a,
                           line + va, interlace, 0, win_to);
    } else {
        // With per-column scroll each 16 pixels have their own pair of VSRAM words, plane A first.
        // The split is a multiple of 16 too, so a column is never part window and part plane. Both
        // line widths are multiples of 16, so the last column ends at the edge.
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

    // Skipping the sprite inputs gives the same pixels when the pass drew nothing, since the
    // present and operator bytes are then all clear.
    if (sprite_line_drew)
        vdp_compose_layers(out.index, lb.plane_a, lb.plane_b, lb.sprite_pixel, lb.sprite_present,
                           lb.sprite_priority, lb.shadow_op, lb.highlight_op, width, backdrop, shadow_highlight);
    else
        compose_planes(out.index, lb.plane_a, lb.plane_b, width, backdrop, shadow_highlight);
    // Marks the columns where plane B's own x is 0 by forcing their pixels to the shadowed
    // entries, which makes plane B's scroll position visible.
    if (diagnostic) {
        const unsigned plane_mask = w_cells * 8 - 1;
        for (unsigned x = 0; x < width; ++x)
            if (((x - hs_b) & plane_mask) == 0)
                out.index[x] = uint8_t((out.index[x] & 0x3F) | 0x40);
    }
    hd_job_commit_line();
    return width;
}
