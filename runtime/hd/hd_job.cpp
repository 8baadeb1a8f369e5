#include "runtime/hd/hd_job.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/held_folder.h"
#include "runtime/machine/machine_block.h"
#include "runtime/util/crc32.h"
#include "runtime/vdp/render.h"
#include "runtime/vdp/vdp.h"

// True only between an accepted hd_job_begin_line and its commit or abandonment; while it is true,
// rec.job is not null.
bool hd_recording = false;

// Hash table with linear probing over a fixed pool of entries. Callers keep entry indices, so
// entries stay put while their slots may move.
struct HdInternTable {
    unsigned entries, slots, words;
    std::vector<uint64_t> key;
    // Serial of the job that last used the entry; it protects the entry from replacement during
    // that job.
    std::vector<uint64_t> serial;
    std::vector<uint32_t> slot_of; // slot holding the entry, valid while in use
    std::vector<uint8_t> in_use;
    std::vector<uint32_t> slot;    // 0 empty, DELETED, else entry index + 1
    std::vector<uint32_t> data;
    // Next entry to consider for replacement, moving round the pool.
    unsigned cursor = 0;
    unsigned deleted = 0;
};

namespace {

constexpr uint32_t DELETED = 0xFFFFFFFFu;
constexpr uint64_t FNV_START = 0x14650fb0739d0383ull;
constexpr uint64_t FNV_PRIME = 0x100000001b3ull;

struct Recorder {
    HdJob* slots = nullptr; // three, contiguous
    bool gpu_wanted = false;
    // Index of the published slot, or -1 when there is none.
    std::atomic<int32_t> ready{-1};
    uint64_t serial_counter = 0;
    HdJob* job = nullptr;
    int job_index = -1;
    const VdpState* vdp = nullptr;
    unsigned line = 0;
    unsigned span_count[3] = {};
    HdSpan line_spans[3][HD_JOB_LINE_SPANS];
    HdInternTable* patterns = nullptr;
    HdInternTable* palettes = nullptr;
};
Recorder rec;

// The claim is a plain integer in zero-allocated memory, so atomic access goes through a
// reference. 0 is free, HD_CLAIM_WRITING belongs to the recorder, and small values count readers.
inline std::atomic_ref<uint32_t> claim_of(HdJob& job) { return std::atomic_ref<uint32_t>(job.claim); }

// Folds the high key bits into the low ones before masking. The mask works only if the slot count
// is a power of two.
unsigned intern_slot(const HdInternTable& t, uint64_t key)
{
    uint64_t h = key ^ (key >> 33);
    h *= 0xFF51AFD7ED558CCDull;
    return unsigned((h ^ (h >> 33)) & (t.slots - 1));
}

// The open job is given up for this frame; its slot stays claimed until the next line 0.
void abandon()
{
    // This withdraws the previously published frame as well, so readers get nothing until a later
    // frame completes.
    rec.ready.exchange(-1);
    if (rec.job)
        rec.job->body.valid = 0;
    hd_recording = false;
}

// Releases the open job's slot without publishing it.
void close_job()
{
    if (rec.job) {
        rec.job->body.valid = 0;
        claim_of(*rec.job).exchange(0);
    }
    rec.job = nullptr;
    rec.job_index = -1;
}

void open_frame(const VdpState& vdp)
{
    // A frame that never completed still holds its slot; it has to be freed before a new one is
    // claimed.
    close_job();
    rec.vdp = &vdp;
    // Deleted slots lengthen every probe, so they are cleared once they reach a quarter of the
    // table. Doing it between frames is cheap, and entry indices do not change.
    for (HdInternTable* t : {rec.patterns, rec.palettes})
        if (t->deleted >= t->slots / 4)
            hd_intern_rebuild(*t);
    const int ready = rec.ready.load();
    for (int i = 0; i < 3; ++i) {
        // The published slot is left alone so readers can still take the last finished frame while
        // this one is recorded.
        if (i == ready)
            continue;
        uint32_t expected = 0;
        // The exchange fails while a reader holds the slot. If no slot can be claimed, the frame
        // is not recorded and nothing stays published.
        if (claim_of(rec.slots[i]).compare_exchange_strong(expected, HD_CLAIM_WRITING)) {
            rec.job = &rec.slots[i];
            rec.job_index = i;
            break;
        }
    }
    if (!rec.job) {
        rec.ready.store(-1);
        return;
    }
    HdJob& j = *rec.job;
    HdJobBody& b = j.body;
    // A fresh serial makes each pattern and palette count as new on its first use in this job,
    // which gets it copied into this slot.
    b.serial = ++rec.serial_counter;
    b.width = 0; // set by the caller from the line width
    b.valid = 1;
    b.committed_lines = b.spans_used = b.new_pattern_count = b.new_palette_count = 0;
    // Register 1 bit 3 selects 240 lines instead of 224; both bits of mask 6 in register 12 double
    // that, so 224 becomes 448.
    const unsigned lines = (vdp.regs[1] & 0x08) ? 240 : 224;
    b.height = (vdp.regs[12] & 6) == 6 ? lines * 2 : lines;
    std::memset(j.committed, 0, sizeof j.committed);
    std::memset(j.palette_captured, 0, sizeof j.palette_captured);
    j.palette_lines = 0;
}

bool append_span(unsigned layer, const HdSpan& s)
{
    unsigned& n = rec.span_count[layer];
    if (n >= HD_JOB_LINE_SPANS)
        return false;
    rec.line_spans[layer][n++] = s;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Interning

HdInternTable* hd_intern_create(unsigned entries, unsigned slots, unsigned data_words)
{
    auto* t = new (std::nothrow) HdInternTable;
    if (!t)
        return nullptr;
    try {
        t->entries = entries;
        t->slots = slots;
        t->words = data_words;
        t->key.assign(entries, 0);
        t->serial.assign(entries, 0);
        t->slot_of.assign(entries, 0);
        t->in_use.assign(entries, 0);
        t->slot.assign(slots, 0);
        t->data.assign(size_t(entries) * data_words, 0);
    } catch (const std::bad_alloc&) {
        delete t;
        return nullptr;
    }
    return t;
}

void hd_intern_destroy(HdInternTable* table) { delete table; }

unsigned hd_intern_deleted(const HdInternTable& table) { return table.deleted; }

// Reinserts the live entries into an emptied slot array, which removes the deleted marks and
// shortens probe chains.
void hd_intern_rebuild(HdInternTable& t)
{
    std::fill(t.slot.begin(), t.slot.end(), 0u);
    for (unsigned e = 0; e < t.entries; ++e) {
        if (!t.in_use[e])
            continue;
        unsigned s = intern_slot(t, t.key[e]);
        while (t.slot[s] != 0)
            s = (s + 1) & (t.slots - 1);
        t.slot[s] = e + 1;
        t.slot_of[e] = s;
    }
    t.deleted = 0;
}

// Returns the entry index for the data, or -1 if no entry can be used. is_new means first use
// under this serial, not first time stored: a pattern kept from the last frame is still reported
// new once in this one.
int hd_intern(HdInternTable& t, uint64_t key, const uint32_t* data, uint64_t serial, int& is_new)
{
    is_new = 0;
    const size_t bytes = size_t(t.words) * 4;
    unsigned s = intern_slot(t, key);
    long insert = -1;
    for (unsigned probe = 0; probe < t.slots; ++probe, s = (s + 1) & (t.slots - 1)) {
        const uint32_t v = t.slot[s];
        if (v == 0) {
            if (insert < 0)
                insert = s;
            break;
        }
        // Remember the first reusable slot but keep looking, since the wanted entry may lie beyond
        // a deleted slot.
        if (v == DELETED) {
            if (insert < 0)
                insert = s;
            continue;
        }
        const unsigned e = v - 1;
        // Comparing the data as well keeps two different palettes with the same hash apart.
        if (t.key[e] == key && std::memcmp(&t.data[size_t(e) * t.words], data, bytes) == 0) {
            if (t.serial[e] != serial) {
                t.serial[e] = serial;
                is_new = 1;
            }
            return int(e);
        }
    }
    if (insert < 0)
        return -1;
    for (unsigned tried = 0; tried < t.entries; ++tried) {
        const unsigned e = t.cursor;
        t.cursor = (t.cursor + 1) % t.entries;
        // The open job already refers to entries of this serial by index, so replacing one would
        // change lines recorded earlier.
        if (t.in_use[e] && t.serial[e] == serial)
            continue;
        if (t.in_use[e]) {
            // Marked deleted rather than empty, because an empty slot would end the search for
            // entries placed further along the same chain.
            t.slot[t.slot_of[e]] = DELETED;
            ++t.deleted;
        }
        if (t.slot[size_t(insert)] == DELETED)
            --t.deleted;
        t.slot[size_t(insert)] = e + 1;
        t.slot_of[e] = unsigned(insert);
        t.key[e] = key;
        t.serial[e] = serial;
        t.in_use[e] = 1;
        std::memcpy(&t.data[size_t(e) * t.words], data, bytes);
        is_new = 1;
        return int(e);
    }
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Slots

bool hd_jobs_init(bool gpu_wanted)
{
    // Calling this again keeps the buffers and only updates the GPU wish.
    if (!rec.slots) {
        rec.slots = static_cast<HdJob*>(std::calloc(3, sizeof(HdJob)));
        // Twice as many slots as entries keeps the live load at half or less. A pattern row is one
        // word, eight 4-bit pixels; a palette is 256 words.
        rec.patterns = hd_intern_create(HD_JOB_PATTERNS, 2 * HD_JOB_PATTERNS, 1);
        rec.palettes = hd_intern_create(HD_JOB_PALETTES, 2 * HD_JOB_PALETTES, 256);
        if (!rec.slots || !rec.patterns || !rec.palettes) {
            // Shutdown accepts null members, so it can undo a partial allocation.
            hd_jobs_shutdown();
            return false;
        }
    }
    rec.gpu_wanted = gpu_wanted;
    return true;
}

// Drops the open job before freeing, because closing it writes to its slot. Readers must have
// released their jobs and stopped using them by now.
void hd_jobs_shutdown()
{
    hd_job_drop();
    std::free(rec.slots);
    rec.slots = nullptr;
    hd_intern_destroy(rec.patterns);
    hd_intern_destroy(rec.palettes);
    rec.patterns = rec.palettes = nullptr;
    rec.gpu_wanted = false;
    rec.vdp = nullptr;
}

bool hd_jobs_enabled() { return rec.slots && rec.gpu_wanted; }

HdJob* hd_job_slot(unsigned index) { return rec.slots && index < 3 ? &rec.slots[index] : nullptr; }

int hd_job_ready_index() { return rec.ready.load(); }

void hd_job_drop()
{
    rec.ready.exchange(-1);
    hd_recording = false;
    close_job();
}

// Called after a commit and after a palette capture, since either can be the step that completes
// the frame. Until both counts reach the height it leaves the job open.
void hd_job_finish_frame()
{
    if (!rec.job)
        return;
    HdJob& j = *rec.job;
    if (!j.body.valid) {
        rec.ready.store(-1);
        return;
    }
    if (j.body.committed_lines != j.body.height || j.palette_lines != j.body.height)
        return;
    hd_recording = false;
    // The claim is freed before the index is published, so a reader that sees the index does not
    // find the slot still marked as being written.
    claim_of(j).exchange(0);
    rec.ready.exchange(rec.job_index);
    rec.job = nullptr;
    rec.job_index = -1;
}

// Takes a shared claim on the published job, or returns null. Width and height both 0 accept any
// size; otherwise a mismatch returns null without a retry. Each job returned must be passed to
// hd_job_release, or its slot cannot be recorded into again.
HdJob* hd_job_acquire(unsigned width, unsigned height)
{
    if (!rec.slots)
        return nullptr;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int r = rec.ready.load();
        if (r < 0 || r > 2)
            return nullptr;
        HdJob& j = rec.slots[r];
        auto claim = claim_of(j);
        uint32_t c = claim.load();
        if (c > HD_CLAIM_MAX_READERS || !claim.compare_exchange_strong(c, c + 1))
            continue;
        // The recorder may have published another slot between reading the index and taking the
        // claim, so both are checked again once the claim prevents reuse.
        if (rec.ready.load() == r && j.body.valid) {
            if (width == 0 && height == 0)
                return &j;
            if (j.body.width == width && j.body.height == height)
                return &j;
            hd_job_release(&j);
            return nullptr;
        }
        hd_job_release(&j);
    }
    return nullptr;
}

void hd_job_release(HdJob* job)
{
    if (!job)
        return;
    auto claim = claim_of(*job);
    uint32_t c = claim.load();
    // Only a reader count is lowered. Acquire can raise a count of HD_CLAIM_MAX_READERS by one,
    // hence the + 1 in the range; a failed exchange reloads c and tries again.
    while (c >= 1 && c <= HD_CLAIM_MAX_READERS + 1 && !claim.compare_exchange_weak(c, c - 1)) {
    }
}

// ---------------------------------------------------------------------------------------------
// Recording

void hd_job_begin_line(const VdpState& vdp, unsigned line, unsigned width, unsigned left_margin,
                       unsigned active_width, unsigned backdrop, unsigned margin_colour, bool display,
                       bool shadow_highlight)
{
    // Recording stays off until the line passes every check, which turns the other recording calls
    // for a rejected line into no-ops.
    hd_recording = false;
    if (!hd_jobs_enabled())
        return;
    if (line == 0) {
        open_frame(vdp);
        if (rec.job)
            rec.job->body.width = width;
    }
    if (!rec.job || rec.vdp != &vdp)
        return;
    HdJobBody& b = rec.job->body;
    const bool fits = b.valid && width >= 1 && width <= 512 && width == b.width && b.height <= HD_JOB_LINES &&
                      line < b.height && left_margin <= width && active_width <= width - left_margin;
    if (!fits) {
        abandon();
        return;
    }
    rec.line = line;
    rec.span_count[0] = rec.span_count[1] = rec.span_count[2] = 0;
    uint32_t* w = b.lines[line];
    std::memset(w, 0, HD_JOB_LINE_WORDS * 4);
    w[HD_LINE_WIDTH] = width;
    w[HD_LINE_LEFT_MARGIN] = left_margin;
    w[HD_LINE_ACTIVE_WIDTH] = active_width;
    w[HD_LINE_BACKDROP] = backdrop & 0xFF;
    w[HD_LINE_MARGIN_COLOUR] = margin_colour & 0xFF;
    w[HD_LINE_SHADOW_HIGHLIGHT] = shadow_highlight ? 1 : 0;
    // Each line owns a fixed range of operator words, so lines do not depend on how many operators
    // others used.
    w[HD_LINE_OPERATORS] = line * HD_JOB_OPERATOR_WORDS;
    w[HD_LINE_DISPLAY] = display ? 1 : 0;
    // One word covers eight pixels, so a width of 320 clears 40 words, or 160 bytes. Operators are
    // ORed in later and need this clean start.
    std::memset(&b.operators[line * HD_JOB_OPERATOR_WORDS], 0, (width + 7) / 8 * 4);
    hd_recording = true;
}

void hd_job_line_plane_b(bool diagnostic, unsigned hscroll, unsigned plane_width_minus_1)
{
    if (!hd_recording)
        return;
    uint32_t* w = rec.job->body.lines[rec.line];
    w[HD_LINE_DIAGNOSTIC] = diagnostic ? 1 : 0;
    w[HD_LINE_B_HSCROLL] = hscroll;
    w[HD_LINE_PLANE_MASK] = plane_width_minus_1;
}

// Adds a run of up to eight pixels from one pattern row to layer 0 (plane A), 1 (plane B) or 2
// (sprites). Plane spans must arrive from left to right without overlap, as they are searched by x
// but not sorted. A span out of range gives up the whole frame instead of leaving a hole.
void hd_job_add_span(unsigned layer, unsigned x, unsigned length, uint32_t pattern_row, unsigned first,
                     bool flip, unsigned palette_base, bool priority, uint8_t mask)
{
    if (!hd_recording || layer > 2 || length == 0 || mask == 0)
        return;
    HdJob& j = *rec.job;
    HdJobBody& b = j.body;
    if (length > 8 || first + length > 8 || x >= b.width || x + length > b.width) {
        abandon();
        return;
    }
    // Paint packs the palette base in bits 0-7, priority in bit 8 and the pixel mask in bits
    // 16-23. Shape packs length in bits 0-7, first pixel in bits 8-15 and flip in bit 16.
    const uint32_t paint_low = (palette_base & 0xFF) | (priority ? 0x100u : 0u);
    const uint32_t flip_bit = flip ? 0x10000u : 0u;
    unsigned& n = rec.span_count[layer];
    if (n > 0) {
        HdSpan& prev = rec.line_spans[layer][n - 1];
        const unsigned plen = prev.shape & 0xFF, pfirst = (prev.shape >> 8) & 0xFF;
        // Joins a piece that continues the previous one on screen and in the pattern. Length 3 at
        // x 16 from pixel 0, then length 5 at x 19 from pixel 3, become one span of 8, with masks
        // 0x07 and 0x1F merging to 0xFF. Flipped pieces join the same way, since the first pixel
        // is counted in screen order.
        if (prev.x + plen == x && pfirst + plen == first && (prev.shape & 0x10000u) == flip_bit &&
            (prev.paint & 0x1FFu) == paint_low && b.patterns[prev.pattern] == pattern_row && plen + length <= 8) {
            // The merged span keeps every drawn pixel of both parts.
            const uint32_t merged_mask = ((prev.paint >> 16) & 0xFFu) | (uint32_t(mask) << plen & 0xFFu);
            prev.shape = (prev.shape & ~0xFFu) | (plen + length);
            prev.paint = (prev.paint & 0xFFFFu) | merged_mask << 16;
            return;
        }
    }
    if (n >= HD_JOB_LINE_SPANS) {
        abandon();
        return;
    }
    int is_new = 0;
    const int index = hd_intern(*rec.patterns, pattern_row, &pattern_row, b.serial, is_new);
    if (index < 0) {
        abandon();
        return;
    }
    if (is_new) {
        // The slot has its own pattern array, possibly holding rows of an older frame, so the row
        // is written on first use and its index listed once per job.
        b.patterns[index] = pattern_row;
        b.new_patterns[b.new_pattern_count++] = uint32_t(index);
    }
    append_span(layer, HdSpan{x, uint32_t(index), length | first << 8 | flip_bit, paint_low | uint32_t(mask) << 16});
}

// Bit 0 is shadow, bit 1 highlight and bit 2 sprite priority, each in its own byte of the word.
// For x 10 and bits 5, word 1 of the line gets bits 2 and 18.
void hd_job_add_operator(unsigned x, unsigned bits)
{
    if (!hd_recording || x >= rec.job->body.width)
        return;
    uint32_t& w = rec.job->body.operators[rec.line * HD_JOB_OPERATOR_WORDS + x / 8];
    const unsigned p = x & 7;
    if (bits & 1)
        w |= 1u << p;
    if (bits & 2)
        w |= 1u << (8 + p);
    if (bits & 4)
        w |= 1u << (16 + p);
}

void hd_job_commit_line()
{
    if (!hd_recording) {
        // The line was given up, so make sure that no frame stays published.
        if (rec.job && !rec.job->body.valid)
            rec.ready.store(-1);
        return;
    }
    HdJob& j = *rec.job;
    HdJobBody& b = j.body;
    const unsigned total = rec.span_count[0] + rec.span_count[1] + rec.span_count[2];
    if (b.spans_used + total > HD_JOB_SPANS) {
        abandon();
        return;
    }
    // Sprites come in drawing order, but the compositor searches by x. A stable sort keeps spans
    // with equal x in drawing order, which decides the one on top.
    std::stable_sort(rec.line_spans[2], rec.line_spans[2] + rec.span_count[2],
                     [](const HdSpan& l, const HdSpan& r) { return l.x < r.x; });
    uint32_t* w = b.lines[rec.line];
    for (unsigned layer = 0; layer < 3; ++layer) {
        // Each layer stores a pair, first span and count, in the order A, B, sprites.
        w[HD_LINE_A_FIRST + 2 * layer] = b.spans_used;
        w[HD_LINE_A_FIRST + 2 * layer + 1] = rec.span_count[layer];
        std::memcpy(&b.spans[b.spans_used], rec.line_spans[layer], rec.span_count[layer] * sizeof(HdSpan));
        b.spans_used += rec.span_count[layer];
    }
    // A line committed twice counts once, so the frame cannot appear complete with another line
    // missing.
    if (!j.committed[rec.line]) {
        j.committed[rec.line] = 1;
        ++b.committed_lines;
    }
    hd_recording = false;
    hd_job_finish_frame();
}

// Records the colours for a line and must follow its commit, as an uncommitted line is ignored.
// Capturing again replaces the palette index without raising the count.
void hd_job_capture_palette(unsigned line, const uint32_t* table)
{
    if (!rec.job || !rec.job->body.valid || !table)
        return;
    HdJob& j = *rec.job;
    HdJobBody& b = j.body;
    if (line >= b.height || !j.committed[line])
        return;
    uint32_t copy[256];
    // Hashing, comparing and storing all use this one copy, so they agree even if the table
    // changes meanwhile.
    std::memcpy(copy, table, sizeof copy);
    // FNV-style hash taken over whole 32-bit words instead of bytes.
    uint64_t h = FNV_START;
    for (uint32_t v : copy) {
        h ^= v;
        h *= FNV_PRIME;
    }
    int is_new = 0;
    const int index = hd_intern(*rec.palettes, h, copy, b.serial, is_new);
    if (index < 0) {
        abandon();
        return;
    }
    if (is_new) {
        std::memcpy(b.palettes[index], copy, sizeof copy);
        b.new_palettes[b.new_palette_count++] = uint32_t(index);
    }
    b.lines[line][HD_LINE_PALETTE] = uint32_t(index);
    if (!j.palette_captured[line]) {
        j.palette_captured[line] = 1;
        ++j.palette_lines;
    }
    hd_job_finish_frame();
}

// ---------------------------------------------------------------------------------------------
// Reference composition

namespace {

// Pixel 0 is the top nibble. With first 2 and k 1, n is 3 and the shift 16; flipped, n is 4 and
// the shift 12.
inline unsigned span_nibble(const HdJobBody& job, const HdSpan& s, unsigned k)
{
    const unsigned first = (s.shape >> 8) & 0xFF;
    unsigned n = first + k;
    if (s.shape & 0x10000u)
        n = 7 - n;
    return (job.patterns[s.pattern] >> (28 - 4 * n)) & 15;
}

// Plane pixel in the renderer's plane format: colour, palette << 4, 0x40 opaque, 0x80 priority.
uint8_t plane_pixel(const HdJobBody& job, const HdSpan* spans, unsigned count, unsigned x)
{
    const HdSpan* end = spans + count;
    // Finds the first span starting right of x; the one before it is the only one that can cover
    // x.
    const HdSpan* it = std::upper_bound(spans, end, x, [](unsigned v, const HdSpan& s) { return v < s.x; });
    if (it == spans)
        return 0;
    const HdSpan& s = *(it - 1);
    const unsigned k = x - s.x;
    if (k >= (s.shape & 0xFF))
        return 0;
    const unsigned c = span_nibble(job, s, k);
    const unsigned prio = (s.paint & 0x100u) ? 0x80u : 0u;
    // A transparent pixel keeps its priority bit. Paint 0x120 with colour 5 gives 0x80 + 0x40 +
    // 0x25 = 0xE5.
    return uint8_t(prio | (c ? (0x40u | ((s.paint & 0xF0u) + c)) : 0u));
}

bool spans_ok(const HdJobBody& job, const uint32_t* w, unsigned layer)
{
    // 64-bit values keep first + count from wrapping past the check.
    const uint64_t first = w[HD_LINE_A_FIRST + 2 * layer], count = w[HD_LINE_A_FIRST + 2 * layer + 1];
    if (first + count > job.spans_used)
        return false;
    for (uint64_t i = first; i < first + count; ++i) {
        const HdSpan& s = job.spans[i];
        const unsigned len = s.shape & 0xFF, f = (s.shape >> 8) & 0xFF;
        if (len < 1 || len > 8 || f + len > 8 || s.pattern >= HD_JOB_PATTERNS)
            return false;
    }
    return true;
}

} // namespace

// Rebuilds the frame in dst, with stride counted in pixels. Each line is checked just before it is
// drawn, so a false return may leave earlier rows already written.
bool hd_job_reference_compose(const HdJobBody& job, uint32_t* dst, unsigned stride)
{
    if (!job.valid || job.width < 1 || job.width > 512 || job.height > HD_JOB_LINES || stride < job.width || !dst ||
        job.spans_used > HD_JOB_SPANS)
        return false;
    const unsigned width = job.width;
    uint8_t pa[512], pb[512], sp[512], present[512], prio[512], shadow[512], light[512], out[512];
    for (unsigned y = 0; y < job.height; ++y) {
        const uint32_t* w = job.lines[y];
        const unsigned lm = w[HD_LINE_LEFT_MARGIN], aw = w[HD_LINE_ACTIVE_WIDTH];
        if (w[HD_LINE_WIDTH] != width || lm > width || aw > width - lm || w[HD_LINE_PALETTE] >= HD_JOB_PALETTES ||
            w[HD_LINE_OPERATORS] + (width + 7) / 8 > HD_JOB_LINES * HD_JOB_OPERATOR_WORDS)
            return false;
        for (unsigned layer = 0; layer < 3; ++layer)
            if (!spans_ok(job, w, layer))
                return false;
        const uint8_t backdrop = uint8_t(w[HD_LINE_BACKDROP]);
        const uint8_t margin = uint8_t(w[HD_LINE_MARGIN_COLOUR]);
        const uint32_t* palette = job.palettes[w[HD_LINE_PALETTE]];
        // The margin colour fills the whole line first; the active part is then overwritten, by
        // the backdrop alone when the display is off.
        std::memset(out, margin, width);
        if (!w[HD_LINE_DISPLAY]) {
            std::memset(out + lm, backdrop, aw);
        } else {
            const HdSpan* a = &job.spans[w[HD_LINE_A_FIRST]];
            const HdSpan* b = &job.spans[w[HD_LINE_A_FIRST + 2]];
            const HdSpan* s = &job.spans[w[HD_LINE_A_FIRST + 4]];
            const unsigned na = w[HD_LINE_A_FIRST + 1], nb = w[HD_LINE_A_FIRST + 3], ns = w[HD_LINE_A_FIRST + 5];
            const uint32_t* ops = &job.operators[w[HD_LINE_OPERATORS]];
            for (unsigned x = 0; x < width; ++x) {
                pa[x] = plane_pixel(job, a, na, x);
                pb[x] = plane_pixel(job, b, nb, x);
                const uint32_t word = ops[x / 8];
                const unsigned p = x & 7;
                shadow[x] = (word >> p) & 1;
                light[x] = (word >> (8 + p)) & 1;
                prio[x] = (word >> (16 + p)) & 1;
                present[x] = 0;
                sp[x] = 0;
                const HdSpan* it =
                    std::upper_bound(s, s + ns, x, [](unsigned v, const HdSpan& q) { return v < q.x; });
                // Walks back from the last span starting at or before x. Spans are at most 8
                // pixels long and sorted, so one starting more than 7 pixels away ends the search.
                // The first drawn, non-transparent pixel wins: the larger x, or the later drawn at
                // equal x.
                while (it != s) {
                    const HdSpan& q = *--it;
                    if (x - q.x > 7)
                        break;
                    const unsigned k = x - q.x;
                    if (k >= (q.shape & 0xFF) || !((q.paint >> (16 + k)) & 1))
                        continue;
                    const unsigned c = span_nibble(job, q, k);
                    if (!c)
                        continue;
                    sp[x] = uint8_t((q.paint & 0xF0u) + c);
                    present[x] = 1;
                    // A visible sprite pixel replaces the priority bit taken from the operators.
                    prio[x] = (q.paint & 0x100u) ? 1 : 0;
                    break;
                }
            }
            vdp_compose_layers(out + lm, pa + lm, pb + lm, sp + lm, present + lm, prio + lm, shadow + lm, light + lm,
                               aw, backdrop, w[HD_LINE_SHADOW_HIGHLIGHT] != 0);
            if (w[HD_LINE_DIAGNOSTIC]) {
                const unsigned hs = w[HD_LINE_B_HSCROLL], mask = w[HD_LINE_PLANE_MASK];
                // Marks the columns where plane B wraps: with hs 16 and mask 255, x 16 and 272.
                // Unsigned wrap makes this work for x below hs too. Index 130 becomes 66, while
                // 193 and up are kept.
                for (unsigned x = lm; x < lm + aw; ++x)
                    if (out[x] < 193 && ((x - hs) & mask) == 0)
                        out[x] = uint8_t((out[x] & 63) + 64);
            }
        }
        uint32_t* row = dst + size_t(y) * stride;
        for (unsigned x = 0; x < width; ++x)
            row[x] = palette[out[x]];
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// PNG

namespace {

void put_be32(std::vector<uint8_t>& v, uint32_t x)
{
    v.push_back(uint8_t(x >> 24));
    v.push_back(uint8_t(x >> 16));
    v.push_back(uint8_t(x >> 8));
    v.push_back(uint8_t(x));
}

// The length counts only the data, while the CRC covers the type and the data.
bool write_chunk(FILE* f, const char* type, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> head;
    put_be32(head, uint32_t(data.size()));
    uint32_t crc = crc32_update(0, type, 4);
    crc = crc32_update(crc, data.data(), data.size());
    std::vector<uint8_t> tail;
    put_be32(tail, crc);
    return std::fwrite(head.data(), 1, 4, f) == 4 && std::fwrite(type, 1, 4, f) == 4 &&
           (data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size()) &&
           std::fwrite(tail.data(), 1, 4, f) == 4;
}

} // namespace

// Writes an uncompressed 8-bit RGB PNG and drops alpha. Returns 0 on success and -1 on bad
// arguments, lack of memory or a file error.
int png_write_rgb(const char* path, const uint32_t* argb, unsigned width, unsigned height, unsigned stride)
{
    if (!path || !argb || width == 0 || height == 0 || stride < width)
        return -1;
    std::vector<uint8_t> raw, idat, ihdr;
    try {
        const size_t row_bytes = 1 + size_t(width) * 3;
        raw.reserve(row_bytes * height);
        for (unsigned y = 0; y < height; ++y) {
            // Each PNG row starts with a filter byte, 0 for none, so 320 pixels take 961 bytes.
            raw.push_back(0);
            const uint32_t* row = argb + size_t(y) * stride;
            for (unsigned x = 0; x < width; ++x) {
                raw.push_back(uint8_t(row[x] >> 16));
                raw.push_back(uint8_t(row[x] >> 8));
                raw.push_back(uint8_t(row[x]));
            }
        }
        // Room for five header bytes per block, plus the zlib header, the last block and the
        // checksum.
        idat.reserve(raw.size() + raw.size() / 65535 * 5 + 16);
        idat.push_back(0x78);
        idat.push_back(0x01);
        size_t at = 0;
        // Stored deflate blocks have a 16-bit length, so the data is cut into pieces of at most
        // 65535 bytes. The header is a last-block flag, then the length and its complement, low
        // byte first: 65535 gives FF FF 00 00.
        do {
            const size_t n = std::min<size_t>(65535, raw.size() - at);
            const bool last = at + n == raw.size();
            idat.push_back(last ? 1 : 0);
            idat.push_back(uint8_t(n));
            idat.push_back(uint8_t(n >> 8));
            idat.push_back(uint8_t(~n));
            idat.push_back(uint8_t(~n >> 8));
            idat.insert(idat.end(), raw.begin() + long(at), raw.begin() + long(at + n));
            at += n;
        } while (at < raw.size());
        // Adler-32 of the uncompressed rows, which zlib expects after the last block, high byte
        // first.
        uint32_t s1 = 1, s2 = 0;
        for (uint8_t c : raw) {
            s1 = (s1 + c) % 65521;
            s2 = (s2 + s1) % 65521;
        }
        put_be32(idat, s2 << 16 | s1);
        put_be32(ihdr, width);
        put_be32(ihdr, height);
        // Bit depth 8, colour type 2 (RGB), then default compression, filtering and no interlace.
        ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    } catch (const std::bad_alloc&) {
        return -1;
    }
    // Opened only once the data is built, so running out of memory there does not touch the file.
    FILE* f = held_fopen(path, "wb");
    if (!f)
        return -1;
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    bool ok = std::fwrite(signature, 1, 8, f) == 8 && write_chunk(f, "IHDR", ihdr) && write_chunk(f, "IDAT", idat) &&
              write_chunk(f, "IEND", {});
    // fclose comes first so that the file is closed even after a failed write; it can also report
    // errors from buffered data.
    ok = std::fclose(f) == 0 && ok;
    return ok ? 0 : -1;
}
