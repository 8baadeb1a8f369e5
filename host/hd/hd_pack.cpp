/*
 * Loads a tile pack, indexes its entries by the pattern shapes they replace, and composes
 * scanlines at 2 or 4 times the native size with that artwork. hd_settings_apply loads the pack
 * and installs hd_pack_compose_line, which draws plane and sprite rows into buf and merges them
 * into hd_index_rows. hd_tile_resolve picks the artwork for a pattern and remembers it until the
 * VRAM around that pattern changes. Sprite cells are collected once per frame, recognised by the
 * line number no longer rising, so lines must come in ascending order. All of this is file-level
 * state without locks.
 */
#include "host/hd/hd_pack.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "platform/file_open.h"
#include "platform/write_seam.h"
#include "runtime/machine/machine_state.h"
#include "runtime/vdp/render.h"
#include "runtime/vdp/vdp.h"

namespace {

constexpr unsigned PATTERNS = 2048;
constexpr unsigned MAX_ENTRY_BYTES = 4 + 32 + 64 * 8 * 8; // format 0 at scale 8
// Largest pack read. It stays in memory for the run; this is room for over 129000 entries of the
// largest kind, some sixty times the 2048 patterns VRAM holds at once.
constexpr uint64_t PACK_FILE_MAX = uint64_t(512) << 20;
constexpr uint64_t FNV_PRIME = 0x100000001b3ull;

// Owns the loaded pack. The art pointers in entries point into file, so file must not be resized
// or replaced while entries are in use.
struct Pack {
    std::vector<uint8_t> file;
    std::vector<HdPackEntry> entries;
    // Open-addressed hash table of positions in entries, with -1 for a free slot. Its size is a
    // power of two and mask is that size minus 1.
    std::vector<int32_t> index;
    uint32_t mask = 0;
};
Pack pack;

HdTileRecord tiles[PATTERNS];
// Starts at 1 because clear_tiles stores 0 in the records, which marks them as not yet checked.
uint32_t generation = 1;

// An 8x8 screen cell covered by an unflipped sprite, keyed by its top left pixel. group and the
// two colours have meaning only in group_state 2.
struct SpriteCell {
    int16_t x, y;
    uint16_t pattern;
    uint8_t in_use;
    uint8_t group_state; // 0 untried, 1 no group, 2 group found
    uint8_t colour_a, colour_b;
    const HdPackEntry* group;
};
// At most 80 sprites of 16 cells, or 1280 cells, go in here, so the table stays under a third full
// and probe runs stay short.
SpriteCell cells[4096];
// INT_MAX makes the first composed line, whatever its number, count as the start of a frame.
int last_line = INT_MAX;

// One set of rows per native line: up to 4 output rows of 320 * 4 = 1280 pixels. Margin arrays are
// indexed by side (0 left, 1 right), then row.
struct Buffers {
    uint8_t plane_a[4][1280];
    uint8_t plane_b[4][1280];
    uint8_t sprite_pixel[4][1280], present[4][1280], priority[4][1280], occupied[4][1280];
    uint8_t shadow[4][1280], light[4][1280];
    uint8_t margin_a[2][4][192], margin_b[2][4][192];
    uint8_t empty[192];
};
Buffers buf;

// The scale hd_toggle returns to; 0 means HD was not enabled by the settings.
unsigned hd_scale_at_start = 0;

// The format goes into the starting value, so equal key bytes under different formats normally
// land in different slots.
uint64_t key_hash(unsigned format, const uint8_t* key, unsigned n)
{
    uint64_t h = 0x14650fb0739d0383ull ^ format;
    for (unsigned i = 0; i < n; ++i) {
        h ^= key[i];
        h *= FNV_PRIME;
    }
    return h;
}

// Format 0 stores a byte per pixel, the other formats a bit per pixel. At scale 4 the art is 32 x
// 32 pixels: 1024 bytes or 128.
unsigned art_size(unsigned format, unsigned scale) { return format == 0 ? 64 * scale * scale : 8 * scale * scale; }

// The size of the pack entry at `at`, or 0 where the table ends: a header that does not fit, an
// unknown format or scale, or a key and artwork running past the end.
size_t entry_size(const std::vector<uint8_t>& file, size_t at)
{
    // at must not exceed the file size, or the unsigned subtraction would wrap. Callers keep to
    // this by advancing only by sizes returned from here.
    if (file.size() - at < 4)
        return 0;
    const unsigned format = file[at], scale = file[at + 1];
    if (format > 2 || (scale != 1 && scale != 2 && scale != 4 && scale != 8))
        return 0;
    const size_t n = size_t(hd_pack_key_size(format)) + art_size(format, scale);
    // Compares with the bytes that remain after the 4-byte header. A format 1 entry at scale 2
    // takes 4 + 8 + 32 = 44 bytes.
    return file.size() - at - 4 < n ? 0 : 4 + n;
}

// The records hold pointers into pack.entries, so they have to be dropped whenever the pack is
// replaced.
void clear_tiles()
{
    for (HdTileRecord& t : tiles) {
        t.valid = false;
        t.entry = nullptr;
        t.group_start = -1;
        t.generation = 0;
    }
}

inline const uint8_t* pattern_bytes(const VdpState& vdp, unsigned pattern) { return vdp.vram + (pattern & 0x7FF) * 32; }

inline unsigned native_pixel(const VdpState& vdp, unsigned pattern, unsigned x, unsigned y)
{
    // A row is 4 bytes with two pixels each, the left one in the high nibble. Pixel (5, 2) is the
    // low nibble of byte 2 * 4 + 2 = 10.
    const uint8_t b = pattern_bytes(vdp, pattern)[(y & 7) * 4 + ((x & 7) >> 1)];
    return (x & 1) ? b & 15 : b >> 4;
}

// Colour at HD cell position (hx, hy) for output scale s.
inline unsigned sample(const VdpState& vdp, unsigned pattern, const HdPackEntry* e, uint8_t a, uint8_t b, unsigned hx,
                       unsigned hy, unsigned s)
{
    if (!e)
        return native_pixel(vdp, pattern, hx / s, hy / s);
    // Maps the output position to the entry's own scale by integer division. With scale 2 art and
    // output scale 4, hx 13 reads column 13 * 2 / 4 = 6, so each art pixel is doubled; art finer
    // than the output is thinned out.
    const unsigned sx = hx * e->scale / s, sy = hy * e->scale / s, side = 8u * e->scale;
    if (e->format == 0)
        return e->art[sy * side + sx] & 15;
    const unsigned bit = sy * side + sx;
    // The leftmost pixel is the top bit of a byte. A set bit gives the higher colour b, a clear
    // one the lower colour a.
    return (e->art[bit >> 3] >> (7 - (bit & 7))) & 1 ? b : a;
}

// Lower and higher member of a two-member colour set.
inline void two_colours(uint16_t set, uint8_t& lo, uint8_t& hi)
{
    // For set 0x0021, bits 0 and 5, this gives lo 0 and hi 5.
    lo = uint8_t(std::countr_zero(set));
    hi = uint8_t(31 - std::countl_zero(uint32_t(set)));
}

// Looks up four patterns that form one picture; position says which quarter of it is wanted.
// Together they must use exactly two colours. The key holds only where the higher colour lies, so
// the same shape matches in whichever two colours it is drawn. Use lo and hi only when an entry is
// returned.
const HdPackEntry* group_lookup(const VdpState& vdp, const unsigned patterns[4], unsigned position, uint8_t& lo,
                                uint8_t& hi)
{
    uint16_t set = 0;
    for (unsigned i = 0; i < 4; ++i)
        set |= hd_colour_set(vdp, patterns[i]);
    if (std::popcount(set) != 2)
        return nullptr;
    two_colours(set, lo, hi);
    uint8_t key[33];
    for (unsigned i = 0; i < 4; ++i)
        hd_row_mask(vdp, patterns[i], hi, key + 8 * i);
    key[32] = uint8_t(position);
    return hd_pack_lookup(2, key);
}

inline uint16_t name_word(const VdpState& vdp, unsigned address)
{
    // Even and within 64 KiB, so the second byte at address + 1 is inside VRAM too.
    address &= 0xFFFEu;
    return uint16_t(vdp.vram[address] << 8 | vdp.vram[address + 1]);
}

unsigned cell_slot(int x, int y)
{
    // Packs ten bits of each coordinate, which also folds negative positions into range, then
    // keeps the top 12 bits of the product as a slot from 0 to 4095.
    const uint32_t k = uint32_t((unsigned(y - 512) & 0x3FF) << 10 | (unsigned(x - 512) & 0x3FF));
    return (k * 0x9E3779B1u) >> 20;
}

// The search may stop at the first free slot because cells are never removed one by one;
// hd_sprite_cells_build clears the whole table.
SpriteCell* hd_sprite_cell_find(int x, int y)
{
    unsigned s = cell_slot(x, y);
    for (unsigned probe = 0; probe < 4096; ++probe, s = (s + 1) & 4095) {
        if (!cells[s].in_use)
            return nullptr;
        if (cells[s].x == x && cells[s].y == y)
            return &cells[s];
    }
    return nullptr;
}

// top is already a screen line, with 128 subtracted, while x is still the raw table value, because
// hd_sprite_rows needs to recognise a raw 0.
struct SpriteInfo {
    unsigned at;
    int top, height_px;
    unsigned size, attr, x;
};

// Sprite list walk: at most 64 or 80 entries, following links.
template <typename F> void walk_sprites(const VdpState& vdp, F&& visit)
{
    const bool wide = vdp.regs[12] & 1;
    const unsigned base = (vdp.regs[5] * 0x200u) & 0xFFFFu, table = wide ? 80 : 64;
    unsigned index = 0;
    // The count also ends a list whose links run in a circle.
    for (unsigned n = 0; n < table; ++n) {
        const unsigned at = (base + index * 8) & 0xFFFFu;
        auto byte = [&](unsigned k) { return unsigned(vdp.vram[(at + k) & 0xFFFFu]); };
        SpriteInfo s;
        s.at = at;
        s.top = int((byte(0) << 8 | byte(1)) & 0x3FF) - 128;
        s.size = byte(2);
        s.height_px = int(((s.size & 3) + 1) * 8);
        s.attr = byte(4) << 8 | byte(5);
        s.x = (byte(6) << 8 | byte(7)) & 0x3FF;
        // A visitor stops the walk by returning false.
        if (!visit(s))
            return;
        index = byte(3) & 0x7F;
        if (index == 0)
            return;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Loading

void hd_pack_unload()
{
    // Once index is empty, hd_pack_lookup finds nothing, and clearing the tile records removes
    // their pointers into the old entries.
    pack.file.clear();
    pack.file.shrink_to_fit();
    pack.entries.clear();
    pack.index.clear();
    pack.mask = 0;
    clear_tiles();
}

// Format 0 is keyed by the 32 raw pattern bytes, format 1 by 8 row masks, format 2 by four sets of
// row masks and a position byte. 0 marks an unknown format.
unsigned hd_pack_key_size(unsigned format) { return format == 0 ? 32 : format == 1 ? 8 : format == 2 ? 33 : 0; }

// Returns the number of distinct entries, which may be 0, or -1 on failure. The old pack is
// unloaded first, so after a failure no pack is loaded.
int hd_pack_load(const char* path, std::string* why)
{
    hd_pack_unload();
    if (!path)
        return -1;
    FILE* f = open_regular_file(path, why);
    if (!f)
        return -1;
    // Closes the file, so it serves only the failures before the fclose below.
    auto refuse = [&](const std::string& reason) {
        std::fclose(f);
        if (why)
            *why = reason;
        return -1;
    };
    auto cannot_read = [&](int error) { return refuse(std::string("cannot read: ") + std::strerror(error)); };
    struct stat st {};
    if (::fstat(::fileno(f), &st) != 0)
        return cannot_read(errno != 0 ? errno : EIO);
    const uint64_t size = uint64_t(st.st_size);
    // The header first: nothing large is read or allocated before the magic is seen.
    uint8_t header[12];
    const size_t head = size_t(std::min<uint64_t>(size, sizeof header));
    int read_error = 0;
    size_t got = seam_fread(header, head, f, &read_error);
    if (read_error != 0)
        return cannot_read(read_error);
    if (got != head)
        return refuse("short read (" + std::to_string(got) + " of " + std::to_string(size) + " bytes)");
    static constexpr char MAGIC[] = "GHDPACK1";
    // Compares just the bytes present: a short file with a wrong start is reported as no pack, one
    // that starts correctly as truncated.
    if (head > 0 && std::memcmp(header, MAGIC, std::min<size_t>(head, 8)) != 0)
        return refuse("not an HD tile pack (no \"GHDPACK1\" magic)");
    if (size < 13)
        return refuse("truncated header (" + std::to_string(size) + " bytes, a pack has at least 13)");
    const uint32_t declared = uint32_t(header[8]) | uint32_t(header[9]) << 8 | uint32_t(header[10]) << 16 |
                              uint32_t(header[11]) << 24;
    // No byte past the declared entries at their largest is ever used (13: the smallest pack).
    const uint64_t needed = std::max<uint64_t>(13, 12 + uint64_t(declared) * MAX_ENTRY_BYTES);
    // A pack declaring 2 entries may have at most 12 + 2 * 4132 = 8276 bytes; one declaring none
    // may have 13.
    if (size > std::min(needed, PACK_FILE_MAX))
        return refuse("larger than " + std::to_string(std::min(needed, PACK_FILE_MAX)) + " bytes" +
                      (needed < PACK_FILE_MAX ? ", more than its " + std::to_string(declared) + " entries can take"
                                              : ", the largest pack read"));
    std::vector<uint8_t> file;
    try {
        file.resize(size_t(size));
    } catch (const std::bad_alloc&) {
        return refuse("out of memory for " + std::to_string(size) + " bytes");
    }
    std::memcpy(file.data(), header, head);
    got += seam_fread(file.data() + head, file.size() - head, f, &read_error);
    if (read_error != 0)
        return cannot_read(read_error);
    // Catches a file that became shorter after its size was taken.
    if (got != file.size())
        return refuse("short read (" + std::to_string(got) + " of " + std::to_string(file.size()) + " bytes)");
    std::fclose(f);

    // Records and index are sized by the entries the file holds, never by the declared count.
    size_t count = 0;
    // Stops at the first entry that is malformed or cut off; the entries before it are still used.
    for (size_t at = 12, n; count < declared && (n = entry_size(file, at)) != 0; at += n)
        ++count;
    // Keeps at least half of the slots free, so a probe for a missing key soon meets a -1. 20
    // entries need 40 slots and get 64.
    size_t slots = 16;
    while (slots < 2 * count)
        slots <<= 1;
    // All memory is obtained here. The reserved space keeps push_back below from reallocating, so
    // it cannot throw and entries do not move.
    try {
        pack.file = std::move(file);
        pack.entries.reserve(std::max<size_t>(count, 1));
        pack.index.assign(slots, -1);
    } catch (const std::bad_alloc&) {
        hd_pack_unload();
        if (why)
            *why = "out of memory for " + std::to_string(count) + " entries";
        return -1;
    }
    pack.mask = uint32_t(slots - 1);
    size_t at = 12;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = pack.file.data() + at;
        const unsigned format = p[0], k = hd_pack_key_size(format);
        HdPackEntry e{};
        e.format = uint8_t(format);
        e.scale = p[1];
        std::memcpy(e.key, p + 4, k);
        e.art = p + 4 + k;
        at += entry_size(pack.file, at);
        // The index is filled as the loop runs, so this lookup sees the entries accepted so far.
        if (hd_pack_lookup(format, e.key))
            continue; // the first entry of a key wins
        pack.entries.push_back(e);
        uint32_t s = uint32_t(key_hash(format, e.key, k)) & pack.mask;
        while (pack.index[s] >= 0)
            s = (s + 1) & pack.mask;
        pack.index[s] = int32_t(pack.entries.size() - 1);
    }
    clear_tiles();
    return int(pack.entries.size());
}

// The result points into pack.entries and is valid until the pack is unloaded. Without a pack, for
// an unknown format or for a null key it is null.
const HdPackEntry* hd_pack_lookup(unsigned format, const uint8_t* key)
{
    const unsigned k = hd_pack_key_size(format);
    if (pack.index.empty() || k == 0 || !key)
        return nullptr;
    uint32_t s = uint32_t(key_hash(format, key, k)) & pack.mask;
    for (size_t probe = 0; probe < pack.index.size(); ++probe, s = (s + 1) & pack.mask) {
        const int32_t i = pack.index[s];
        if (i < 0)
            return nullptr;
        const HdPackEntry& e = pack.entries[size_t(i)];
        // One index serves the three formats, so the format must match as well as the key.
        if (e.format == format && std::memcmp(e.key, key, k) == 0)
            return &e;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Pattern resolution

uint16_t hd_colour_set(const VdpState& vdp, unsigned pattern)
{
    const uint8_t* p = pattern_bytes(vdp, pattern);
    uint16_t set = 0;
    // Sets bit n for each colour n that occurs: byte 0x05 contributes bits 0 and 5.
    for (unsigned i = 0; i < 32; ++i)
        set |= uint16_t(1u << (p[i] >> 4) | 1u << (p[i] & 15));
    return set;
}

// Writes one byte per row with the leftmost pixel in bit 7, the same order as the one-bit artwork.
void hd_row_mask(const VdpState& vdp, unsigned pattern, unsigned colour, uint8_t out[8])
{
    for (unsigned y = 0; y < 8; ++y) {
        uint8_t m = 0;
        for (unsigned x = 0; x < 8; ++x)
            if (native_pixel(vdp, pattern, x, y) == colour)
                m |= uint8_t(0x80u >> x);
        out[y] = m;
    }
}

// Chooses in this order: exact pattern art, a two-colour group of four consecutive patterns, then
// single two-colour art. Misses are remembered as well, as a null entry.
const HdTileRecord& hd_tile_resolve(unsigned d)
{
    d &= PATTERNS - 1;
    HdTileRecord& t = tiles[d];
    // Already checked since hd_pack_compose_line last raised generation, so VRAM is not compared
    // again.
    if (t.generation == generation)
        return t;
    t.generation = generation;
    const VdpState& vdp = machine.vdp;
    // A group holding d can start 3 patterns below it or reach 3 above, so a change in that range
    // can alter the choice. Pattern 100 watches 97 to 103, or 224 bytes; pattern 1 only 0 to 4.
    const unsigned lo = d >= 3 ? d - 3 : 0, hi = std::min(d + 3, PATTERNS - 1);
    const size_t bytes = size_t(hi - lo + 1) * 32;
    const uint8_t* vram = vdp.vram + lo * 32;
    if (t.valid && std::memcmp(t.copy, vram, bytes) == 0)
        return t;
    std::memcpy(t.copy, vram, bytes);
    t.valid = true;
    t.group_start = -1;
    t.colour_a = t.colour_b = 0;
    t.entry = hd_pack_lookup(0, pattern_bytes(vdp, d));
    if (t.entry)
        return t;
    const uint16_t c = hd_colour_set(vdp, d);
    // A group has two colours in all, so a pattern with three or more can be in none.
    if (std::popcount(c) >= 3)
        return t;
    // Tries first the group that a neighbour was found in: if pattern 100 belongs to the group
    // starting at 100, pattern 101 begins with position 1. The neighbour's record may be out of
    // date, which costs only time, as group_lookup tests current VRAM.
    unsigned order[4] = {0, 1, 2, 3}, n = 0;
    int hint = -1;
    for (unsigned q = lo; q <= hi && hint < 0; ++q) {
        if (q == d || !tiles[q].valid || tiles[q].group_start < 0)
            continue;
        const unsigned g = unsigned(tiles[q].group_start);
        if (g <= d && d <= g + 3)
            hint = int(d - g);
    }
    if (hint >= 0)
        order[n++] = unsigned(hint);
    for (unsigned p = 0; p < 4; ++p)
        if (int(p) != hint)
            order[n++] = p;
    for (unsigned p : order) {
        // Skips groups that would start below pattern 0 or run past 2047; the last possible start
        // is 2044.
        if (p > d || d - p > PATTERNS - 4)
            continue;
        const unsigned g = d - p;
        const unsigned group[4] = {g, g + 1, g + 2, g + 3};
        uint8_t a = 0, b = 0;
        if (const HdPackEntry* e = group_lookup(vdp, group, p, a, b)) {
            t.entry = e;
            t.colour_a = a;
            t.colour_b = b;
            t.group_start = int16_t(g);
            return t;
        }
    }
    // The colours are stored even if the lookup misses; sample ignores them when there is no
    // entry.
    if (std::popcount(c) == 2) {
        uint8_t a = 0, b = 0, key[8];
        two_colours(c, a, b);
        hd_row_mask(vdp, d, b, key);
        t.entry = hd_pack_lookup(1, key);
        t.colour_a = a;
        t.colour_b = b;
    }
    return t;
}

// ---------------------------------------------------------------------------------------------
// Sprite cells

void hd_sprite_cells_build()
{
    std::memset(cells, 0, sizeof cells);
    walk_sprites(machine.vdp, [](const SpriteInfo& s) {
        // Flipped sprites get no cells, in step with hd_sprite_rows, which asks for cells only
        // when drawing unflipped ones.
        if (s.attr & 0x1800)
            return true;
        const unsigned w = ((s.size >> 2) & 3) + 1, h = (s.size & 3) + 1;
        for (unsigned j = 0; j < w; ++j)
            for (unsigned k = 0; k < h; ++k) {
                const int x = int(s.x) - 128 + 8 * int(j), y = s.top + 8 * int(k);
                // The sprite earlier in the list keeps a shared cell, as it is also the one drawn
                // in front.
                if (hd_sprite_cell_find(x, y))
                    continue;
                unsigned slot = cell_slot(x, y);
                unsigned probe = 0;
                while (cells[slot].in_use && probe++ < 4096)
                    slot = (slot + 1) & 4095;
                if (cells[slot].in_use)
                    return false; // table full
                SpriteCell& c = cells[slot];
                c.x = int16_t(x);
                c.y = int16_t(y);
                // Patterns run down each column before moving right: in a sprite 3 cells high,
                // column 1, row 2 is the base plus 5.
                c.pattern = uint16_t((s.attr + k + h * j) & 0x7FF);
                c.in_use = 1;
            }
        return true;
    });
}

void hd_sprite_group_lookup(SpriteCell& c)
{
    // Recorded as failed in advance, so each way out without a match spares later lines the same
    // search.
    c.group_state = 1;
    const VdpState& vdp = machine.vdp;
    if (std::popcount(hd_colour_set(vdp, c.pattern)) > 2)
        return;
    // Supposes the cell to be each quarter of a 2x2 block in turn: bit 0 of p means right, bit 1
    // lower. For a cell at (40, 16) and p = 3 the block starts at (32, 8). The four cells may
    // belong to different sprites.
    for (unsigned p = 0; p < 4; ++p) {
        const int x0 = c.x - 8 * int(p & 1), y0 = c.y - 8 * int(p >> 1);
        const SpriteCell* q[4] = {hd_sprite_cell_find(x0, y0), hd_sprite_cell_find(x0 + 8, y0), hd_sprite_cell_find(x0, y0 + 8),
                                  hd_sprite_cell_find(x0 + 8, y0 + 8)};
        if (!q[0] || !q[1] || !q[2] || !q[3])
            continue;
        const unsigned patterns[4] = {q[0]->pattern, q[1]->pattern, q[2]->pattern, q[3]->pattern};
        uint8_t a = 0, b = 0;
        if (const HdPackEntry* e = group_lookup(vdp, patterns, p, a, b)) {
            c.group = e;
            c.colour_a = a;
            c.colour_b = b;
            c.group_state = 2;
            return;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// HD rows

// Plane rows for native columns [x0, x1): plane x of column x0 is `px0`, plane row `py`.
void hd_plane_rows(const VdpState& vdp, uint8_t (*rows)[1280], unsigned x0, unsigned x1, unsigned name_base,
                   unsigned w_cells, unsigned h_cells, unsigned px0, unsigned py, unsigned s)
{
    // The plane sizes are powers of two, so masking wraps both coordinates. px0 may be a negative
    // offset wrapped to unsigned: -8 in a plane of 64 cells becomes column 504.
    const unsigned wmask = w_cells * 8 - 1;
    py &= h_cells * 8 - 1;
    const unsigned row_base = name_base + (py >> 3) * w_cells * 2;
    for (unsigned x = x0; x < x1; ++x) {
        const unsigned px = (px0 + (x - x0)) & wmask;
        const unsigned e = name_word(vdp, row_base + (px >> 3) * 2);
        const unsigned pattern = e & 0x7FF;
        const HdTileRecord& t = hd_tile_resolve(pattern);
        // Palette in bits 4-5 and priority in bit 7; bit 6 is added below for a non-zero colour.
        // Name word 0xA005 gives 0x90, and colour 3 then makes 0xD3.
        const unsigned attr = ((e >> 13) & 3) << 4 | ((e & 0x8000) ? 0x80u : 0u);
        const bool hf = e & 0x0800, vf = e & 0x1000;
        for (unsigned i = 0; i < s; ++i) {
            unsigned hy = (py & 7) * s + i;
            // Flips in output pixels, so the artwork's fine detail is mirrored too: at scale 4,
            // row 0 becomes row 31.
            if (vf)
                hy = 8 * s - 1 - hy;
            for (unsigned j = 0; j < s; ++j) {
                unsigned hx = (px & 7) * s + j;
                if (hf)
                    hx = 8 * s - 1 - hx;
                const unsigned c = sample(vdp, pattern, t.entry, t.colour_a, t.colour_b, hx, hy, s);
                rows[i][s * x + j] = uint8_t(c | attr | (c ? 0x40u : 0u));
            }
        }
    }
}

void hd_sprite_rows(unsigned line, unsigned s, unsigned width)
{
    const VdpState& vdp = machine.vdp;
    const unsigned hw = width * s;
    for (unsigned i = 0; i < s; ++i) {
        std::memset(buf.present[i], 0, hw);
        std::memset(buf.occupied[i], 0, hw);
        std::memset(buf.shadow[i], 0, hw);
        std::memset(buf.light[i], 0, hw);
        std::memset(buf.priority[i], 0, hw);
        std::memset(buf.sprite_pixel[i], 0, hw);
    }
    // A line number that does not rise means a new frame, or a line composed again; both rebuild
    // the cells from the current sprite table.
    if (int(line) <= last_line)
        hd_sprite_cells_build();
    last_line = int(line);
    const bool wide = vdp.regs[12] & 1, sh = vdp.regs[12] & 8;
    const unsigned per_line = wide ? 20 : 16;
    const bool unlimited = vdp_sprite_limit_override != 0;
    const int iline = int(line);
    int budget = int(width);
    unsigned found = 0;
    walk_sprites(vdp, [&](const SpriteInfo& sp) {
        if (iline < sp.top || iline >= sp.top + sp.height_px)
            return true;
        // Counts the sprites that touch this line, before the hook can skip them, so a skipped
        // sprite still uses up the line's limits.
        ++found;
        if (found > per_line && !unlimited)
            return false;
        // A raw x of 0 hides the sprites after it, unless it belongs to the first sprite found on
        // this line.
        if (sp.x == 0 && found > 1)
            return false;
        const unsigned h_cells = (sp.size & 3) + 1, w_cells = ((sp.size >> 2) & 3) + 1;
        int screen_x = int(sp.x) - 128;
        bool skip = false;
        // The hook may move the sprite through screen_x, or leave it out by returning non-zero.
        if (hd_frame_hooks.sprite)
            skip = hd_frame_hooks.sprite(hd_frame_hooks.sprite_user, &screen_x, sp.top, uint8_t(sp.size),
                                         uint16_t(sp.attr)) != 0;
        if (!skip) {
            const bool hflip = sp.attr & 0x0800, vflip = sp.attr & 0x1000;
            const unsigned palette = (sp.attr >> 9) & 0x30;
            const uint8_t prio = (sp.attr >> 15) & 1;
            const bool operators = sh && palette == 0x30;
            const unsigned screen_row = unsigned(iline - sp.top);
            const unsigned row = vflip ? unsigned(sp.height_px) - 1 - screen_row : screen_row;
            for (unsigned c = 0; c < w_cells; ++c) {
                const int sx = screen_x + int(c) * 8;
                if (sx >= int(width) || sx + 8 <= 0)
                    continue;
                const unsigned k = hflip ? w_cells - 1 - c : c;
                const unsigned pattern = ((row >> 3) + (sp.attr & 0x7FF) + h_cells * k) & 0x7FF;
                const HdTileRecord& t = hd_tile_resolve(pattern);
                const HdPackEntry* e = t.entry;
                uint8_t ca = t.colour_a, cb = t.colour_b;
                // Art that matches the exact pattern takes precedence over a group. The cell must
                // also hold this very pattern, since an overlapping sprite may own it, or a hook
                // may have moved this one away from where the cells were built.
                if (!hflip && !vflip && !(e && e->format == 0)) {
                    SpriteCell* cell = hd_sprite_cell_find(sx, sp.top + int(screen_row & ~7u));
                    if (cell && cell->pattern == pattern) {
                        if (cell->group_state == 0)
                            hd_sprite_group_lookup(*cell);
                        if (cell->group_state == 2)
                            e = cell->group, ca = cell->colour_a, cb = cell->colour_b;
                    }
                }
                for (unsigned i = 0; i < s; ++i) {
                    unsigned hy = (screen_row & 7) * s + i;
                    if (vflip)
                        hy = 8 * s - 1 - hy;
                    for (unsigned p = 0; p < 8; ++p) {
                        const int x = sx + int(p);
                        if (x < 0 || x >= int(width))
                            continue;
                        for (unsigned j = 0; j < s; ++j) {
                            unsigned hx = p * s + j;
                            if (hflip)
                                hx = 8 * s - 1 - hx;
                            const unsigned colour = sample(vdp, pattern, e, ca, cb, hx, hy, s);
                            const unsigned at = unsigned(x) * s + j;
                            // The list runs front to back, so the first opaque pixel stays.
                            if (!colour || buf.occupied[i][at])
                                continue;
                            // Here colours 14 and 15 are not drawn but mark the pixel for light or
                            // shadow. They still occupy it and set its priority.
                            if (operators && colour >= 14)
                                (colour == 14 ? buf.light : buf.shadow)[i][at] = 1;
                            else {
                                buf.sprite_pixel[i][at] = uint8_t(palette | colour);
                                buf.present[i][at] = 1;
                            }
                            buf.priority[i][at] = prio;
                            buf.occupied[i][at] = 1;
                        }
                    }
                }
            }
        }
        // The limit is tested after drawing, so the sprite that uses up the line's width is drawn
        // whole.
        budget -= int(w_cells * 8);
        if (budget <= 0 && !unlimited)
            return false;
        return true;
    });
}

// Returns the number of pixels in each composed row, margins included, or 0 when it composes
// nothing for this line.
unsigned hd_pack_compose_line(unsigned line)
{
    const VdpState& vdp = machine.vdp;
    const uint8_t* regs = vdp.regs;
    const unsigned s = hd_scale;
    // Cleared ahead of the early returns, so they never leave the previous line's value standing.
    margins_drawn = false;
    if ((s != 2 && s != 4) || (regs[12] & 6) == 6 || vdp_render_settings.plane_b_diagnostic || line >= 240)
        return 0;
    const bool wide = regs[12] & 1;
    const unsigned width = wide ? 320 : 256;
    const unsigned columns = std::min(hd_margin_columns, HD_MARGIN_COLUMNS_MAX);
    // With 16 margin columns at scale 4 on a 320 pixel line, m is 64, a_width 1280 and r 1408.
    const unsigned m = columns * s, a_width = s * width, r = 2 * m + a_width;
    const uint8_t backdrop = regs[7] & 0x3F;
    if (!(regs[1] & 0x40)) {
        for (unsigned i = 0; i < s; ++i)
            std::memset(hd_index_rows[i], backdrop, r);
        return r;
    }
    // VRAM may change between lines, so each line has its patterns checked afresh, once per
    // pattern.
    ++generation;
    const unsigned w_cells = (regs[16] & 3) == 1 ? 64 : (regs[16] & 3) == 3 ? 128 : 32;
    const unsigned hc = (regs[16] >> 4) & 3, h_cells = hc == 1 ? 64 : hc == 3 ? 128 : 32;
    const unsigned a_base = (regs[2] & 0x38) * 0x400u, b_base = (regs[4] & 0x07) * 0x2000u;
    const unsigned win_base = (regs[3] & (wide ? 0x3E : 0x3F)) * 0x400u, win_cells = wide ? 64 : 32;
    const unsigned hmode = regs[11] & 3;
    const unsigned hrow = hmode == 0 ? 0 : hmode == 2 ? (line & ~7u) : line;
    const unsigned hs_at = (regs[13] * 0x400u + hrow * 4) & 0xFFFFu;
    const unsigned hs_a = name_word(vdp, hs_at) & 0x3FF, hs_b = name_word(vdp, hs_at + 2) & 0x3FF;
    const bool per_column = regs[11] & 4;
    const unsigned split = (regs[17] & 0x1F) * 16u;
    const bool win_right = regs[17] & 0x80;
    const unsigned win_v = (regs[18] & 0x1F) * 8u;
    // On these lines the window covers the full width, and the horizontal split no longer matters.
    const bool band = (regs[18] & 0x80) ? line >= win_v : line < win_v;
    auto window_at = [&](unsigned x) { return band || (win_right ? x >= split : x < split); };
    // Vertical scroll can differ every 16 pixels. The window split is a multiple of 16 too, so
    // testing the first pixel settles the whole column.
    for (unsigned x = 0; x < width; x += 16) {
        const unsigned c = x / 16;
        const unsigned va = (per_column ? vdp.vsram[(2 * c) % 40] : vdp.vsram[0]) & 0x3FF;
        const unsigned vb = (per_column ? vdp.vsram[(2 * c + 1) % 40] : vdp.vsram[1]) & 0x3FF;
        const unsigned x1 = std::min(x + 16, width);
        if (window_at(x))
            hd_plane_rows(vdp, buf.plane_a, x, x1, win_base, win_cells, 32, x, line, s);
        else
            hd_plane_rows(vdp, buf.plane_a, x, x1, a_base, w_cells, h_cells, x - hs_a, line + va, s);
        hd_plane_rows(vdp, buf.plane_b, x, x1, b_base, w_cells, h_cells, x - hs_b, line + vb, s);
    }
    // Runs before the layers are merged, so what the hook writes into the plane rows shows in the
    // finished line.
    if (hd_frame_hooks.plane_rows)
        hd_frame_hooks.plane_rows(hd_frame_hooks.plane_rows_user, vdp, line, s, width, &buf.plane_a[0][0],
                                  &buf.plane_b[0][0], 1280);
    hd_sprite_rows(line, s, width);
    const bool sh = regs[12] & 8;
    for (unsigned i = 0; i < s; ++i)
        vdp_compose_layers(hd_index_rows[i] + m, buf.plane_a[i], buf.plane_b[i], buf.sprite_pixel[i], buf.present[i],
                           buf.priority[i], buf.shadow[i], buf.light[i], a_width, backdrop, sh);
    if (m > 0) {
        int drawn = 0;
        if (hd_frame_hooks.margin_layers) {
            // Cleared first, so pixels the hook leaves alone do not show an earlier line.
            std::memset(buf.margin_a, 0, sizeof buf.margin_a);
            std::memset(buf.margin_b, 0, sizeof buf.margin_b);
            drawn = hd_frame_hooks.margin_layers(hd_frame_hooks.margin_layers_user, vdp, line, s, columns,
                                                 &buf.margin_a[0][0][0], &buf.margin_b[0][0][0],
                                                 &buf.margin_a[1][0][0], &buf.margin_b[1][0][0], 192);
        }
        // Takes the place of the five sprite inputs, as margins have planes but no sprites.
        std::memset(buf.empty, 0, sizeof buf.empty);
        for (unsigned i = 0; i < s; ++i) {
            if (drawn) {
                for (unsigned side = 0; side < 2; ++side)
                    vdp_compose_layers(hd_index_rows[i] + (side ? m + a_width : 0), buf.margin_a[side][i],
                                       buf.margin_b[side][i], buf.empty, buf.empty, buf.empty, buf.empty, buf.empty, m,
                                       backdrop, sh);
            } else {
                std::memset(hd_index_rows[i], backdrop, m);
                std::memset(hd_index_rows[i] + m + a_width, backdrop, m);
            }
        }
        margins_drawn = drawn != 0;
    }
    return r;
}

// ---------------------------------------------------------------------------------------------
// Settings

void hd_settings_apply(const RunnerEnvironment& env)
{
    // Starts from HD off, so a pack that fails to load leaves it off even if a scale was given.
    hd_scale = 0;
    hd_margin_columns = 0;
    hd_line_composer = nullptr;
    if (!env.hd_pack.empty()) {
        std::string why;
        const int n = hd_pack_load(env.hd_pack.c_str(), &why);
        if (n < 0) {
            std::fprintf(stderr, "[HD] cannot load pack %s%s%s\n", env.hd_pack.c_str(), why.empty() ? "" : ": ",
                         why.c_str());
        } else {
            hd_scale = (env.hd_scale == 2 || env.hd_scale == 4) ? unsigned(env.hd_scale) : 0;
            std::fprintf(stderr, "[HD] pack %s: %d tiles, scale %d\n", env.hd_pack.c_str(), n, int(hd_scale));
        }
    } else if (env.hd_scale_given) {
        // Without a pack, HD can still run; sample then enlarges the native pixels.
        hd_scale = (env.hd_scale == 2 || env.hd_scale == 4) ? unsigned(env.hd_scale) : 0;
    }
    hd_scale_at_start = hd_scale;
    if (hd_scale != 0) {
        hd_line_composer = hd_pack_compose_line;
        if (env.hd_margin)
            hd_margin_columns = unsigned(std::clamp(*env.hd_margin, 0, int(HD_MARGIN_COLUMNS_MAX)));
        if (hd_margin_columns != 0)
            std::fprintf(stderr, "[HD] side margins %u px (canvas %ux224)\n", hd_margin_columns,
                         320 + 2 * hd_margin_columns);
    }
}

// The composer stays installed while HD is off, because hd_pack_compose_line returns 0 for scale
// 0. False means HD was not enabled at start, so there is nothing to switch.
bool hd_toggle()
{
    if (hd_scale_at_start == 0)
        return false;
    hd_scale = hd_scale ? 0 : hd_scale_at_start;
    std::fprintf(stderr, "[HD] %s\n", hd_scale ? "on" : "off (original graphics)");
    return true;
}
