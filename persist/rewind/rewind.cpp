/*
 * Keeps a bounded history of machine snapshots and can put the machine back to one of them.
 * rewind_setup allocates a snapshot ring and a parallel array of entries; rewind_capture then
 * stores a snapshot at each interval and records its key, size and thumbnail in the next entry.
 * The key ties the two structures together, so whatever drops a snapshot here also releases its
 * entry. All of it works on the global rewind_history and takes no lock.
 */
#include "persist/rewind/rewind.h"

#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "persist/snapshot/rb_state.h"

RewindHistory rewind_history;

namespace {

constexpr uint64_t ENTRY_BYTES = sizeof(RewindEntry);
constexpr uint64_t SPARE_SLACK = 4096;

// Wraps an index that may be negative, since % keeps the sign: with depth 8, -3 becomes 5. The
// depth must not be zero.
int position(int offset)
{
    const int d = rewind_history.depth;
    return ((offset % d) + d) % d;
}

// Text that is not a number gives 0, which rewind_config then clamps into range.
int decimal(const char* text)
{
    long v = std::strtol(text, nullptr, 10);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

// Scales to fit while keeping the aspect ratio: full width if the resulting height fits, otherwise
// full height with fewer columns. The rest stays black bars. `pitch` counts pixels, not bytes.
void make_thumbnail(const uint32_t* pixels, int w, int h, int pitch, uint32_t* out)
{
    const int r = h * REWIND_THUMB_W / w;
    int rows, cols;
    if (r <= REWIND_THUMB_H) {
        rows = r > 1 ? r : 1;
        cols = REWIND_THUMB_W;
    } else {
        rows = REWIND_THUMB_H;
        cols = w * REWIND_THUMB_H / h;
        if (cols < 1)
            cols = 1;
    }
    for (int i = 0; i < REWIND_THUMB_W * REWIND_THUMB_H; ++i)
        out[i] = 0xFF000000u;
    const int top = (REWIND_THUMB_H - rows) / 2;
    const int left = (REWIND_THUMB_W - cols) / 2;
    for (int i = 0; i < rows; ++i) {
        const uint32_t* src = pixels + static_cast<size_t>(i * h / rows) * static_cast<size_t>(pitch);
        uint32_t* dst = out + (i + top) * REWIND_THUMB_W + left;
        // Nearest sample: with w twice cols, k = 0, 1, 2 reads source columns 0, 2, 4. The top
        // byte is forced to 0xFF whatever the source holds.
        for (int k = 0; k < cols; ++k)
            dst[k] = src[k * w / cols] | 0xFF000000u;
    }
}

} // namespace

const char* rewind_process_env(const char* name) { return std::getenv(name); }

// The lookup's values replace the arguments before the clamp, so they cannot leave the allowed
// range either. The first variable can only switch rewind off, never on.
RewindConfig rewind_config(int enabled, int depth, int interval, RewindEnvLookup lookup)
{
    RewindConfig c{enabled != 0, depth, interval};
    if (lookup) {
        if (const char* v = lookup("TANDREL_REWIND"); v && v[0] == '0')
            c.enabled = false;
        if (const char* v = lookup("TANDREL_REWIND_DEPTH"); v && *v)
            c.depth = decimal(v);
        if (const char* v = lookup("TANDREL_REWIND_INTERVAL"); v && *v)
            c.interval = decimal(v);
    }
    c.depth = c.depth < REWIND_DEPTH_MIN ? REWIND_DEPTH_MIN : c.depth > REWIND_DEPTH_MAX ? REWIND_DEPTH_MAX : c.depth;
    c.interval = c.interval < REWIND_INTERVAL_MIN   ? REWIND_INTERVAL_MIN
                 : c.interval > REWIND_INTERVAL_MAX ? REWIND_INTERVAL_MAX
                                                    : c.interval;
    return c;
}

void rewind_entry_release(RewindEntry& entry)
{
    // The sizes must be subtracted before they are zeroed; a second release of the same entry then
    // changes nothing.
    rewind_history.retained_bytes -= entry.snapshot_size + entry.presentation_size;
    std::free(entry.presentation);
    entry.presentation = nullptr;
    entry.presentation_size = 0;
    entry.snapshot_size = 0;
}

uint64_t rewind_history_bytes()
{
    const RewindHistory& r = rewind_history;
    // The entry array counts in full from setup on, however few entries are in use.
    return r.retained_bytes + (r.entries ? static_cast<uint64_t>(r.depth) * ENTRY_BYTES : 0);
}

void rewind_shutdown()
{
    RewindHistory& r = rewind_history;
    if (r.ring)
        std::fprintf(stderr, "[rewind] shutdown: %d snapshots retained, %" PRIu64 " guest/presentation/thumbnail bytes\n",
                     r.count, rewind_history_bytes());
    snapshot_ring_destroy(r.ring);
    r.ring = nullptr;
    if (r.entries) {
        // Needs the old depth, which is therefore cleared only afterwards.
        for (int i = 0; i < r.depth; ++i)
            rewind_entry_release(r.entries[i]);
        std::free(r.entries);
        r.entries = nullptr;
    }
    r.menu_mode = 0;
    r.write_index = 0;
    r.count = 0;
    r.depth = 0;
    r.retained_bytes = 0;
}

void rewind_setup(const RewindConfig& config)
{
    rewind_shutdown();
    RewindHistory& r = rewind_history;
    // No lookup here: this only clamps again, so environment overrides have to be in `config`
    // already.
    const RewindConfig c = rewind_config(config.enabled, config.depth, config.interval, nullptr);
    r.interval = c.interval;
    r.serial = 0;
    r.frames_since = 0;
    if (!c.enabled)
        return;
    // Set before the allocations, because rewind_shutdown walks the entries by depth if only the
    // ring failed.
    r.depth = c.depth;
    r.ring = snapshot_ring_create(static_cast<uint32_t>(c.depth));
    r.entries = static_cast<RewindEntry*>(std::calloc(static_cast<size_t>(c.depth), sizeof(RewindEntry)));
    if (!r.ring || !r.entries) {
        std::fprintf(stderr, "[rewind] allocation failed; disabled\n");
        rewind_shutdown();
        return;
    }
    std::fprintf(stderr, "[rewind] %d snapshots, interval %d (%.1f seconds)\n", c.depth, c.interval,
                 c.interval * c.depth / 60.0);
}

bool rewind_snapshot_producer(void*, uint32_t, uint8_t** data, uint64_t* capacity, uint64_t* size)
{
    *size = 0;
    const uint64_t n = rb_state_size();
    if (n == 0 || n > SIZE_MAX)
        return false;
    // The buffer is reused while it fits with at most 4096 bytes to spare: for n = 100000,
    // capacities 100000 to 104096 stay. Otherwise it is freed before the new one is allocated, as
    // its content is about to be overwritten anyway.
    if (*capacity < n || *capacity - n > SPARE_SLACK) {
        std::free(*data);
        *data = static_cast<uint8_t*>(std::malloc(n));
        *capacity = *data ? n : 0;
        if (!*data)
            return false;
    }
    *size = rb_state_checkpoint(*data, *capacity);
    return *size != 0;
}

void rewind_capture(const uint32_t* pixels, int width, int height, int pitch)
{
    RewindHistory& r = rewind_history;
    if (!pixels || pitch < width || width < 1 || height < 1 || r.menu_mode != 0)
        return;
    // The current thumbnail is refreshed on each accepted call, even when rewind is disabled or no
    // snapshot is due.
    make_thumbnail(pixels, width, height, pitch, r.thumbnail);
    if (!r.ring || !r.entries)
        return;
    if (++r.frames_since < r.interval)
        return;
    // Reset before the store, so a failed store waits a whole interval before the next try.
    r.frames_since = 0;

    // The serial advances only once the store succeeds; a failed one leaves the key to be used
    // again.
    const uint32_t key = r.serial + 1;
    if (!snapshot_ring_store(r.ring, key, rewind_snapshot_producer, nullptr))
        return;
    r.serial = key;
    uint64_t size = 0;
    snapshot_ring_find(r.ring, key, &size);
    if (r.count == 0)
        std::fprintf(stderr, "[rewind] snapshot size %" PRIu64 " bytes; full ring about %.1f MiB\n", size,
                     static_cast<double>(r.depth) * static_cast<double>(size) / 1048576.0);

    RewindEntry& e = r.entries[r.write_index];
    // When the history is full this slot holds the oldest entry, whose bytes must leave the total
    // before the new size is added.
    rewind_entry_release(e);
    e.key = r.serial;
    e.snapshot_size = size;
    r.retained_bytes += size;
    std::memcpy(e.thumbnail, r.thumbnail, sizeof e.thumbnail);
    r.write_index = position(r.write_index + 1);
    if (r.count < r.depth)
        ++r.count;

    // The newest snapshot stays even if it alone exceeds the budget. The oldest sits `count` slots
    // behind the write index: with depth 8, write index 2 and count 5 that is slot 5.
    while (r.count > 1 && rewind_history_bytes() > REWIND_BUDGET_BYTES) {
        RewindEntry& oldest = r.entries[position(r.write_index - r.count)];
        snapshot_ring_drop(r.ring, oldest.key);
        rewind_entry_release(oldest);
        --r.count;
    }
    if (r.serial == 1)
        std::fprintf(stderr,
                     "[rewind] local presentation %" PRIu64 " bytes; retained history %" PRIu64
                     " bytes; budget %u MiB (plus one capture spare)\n",
                     static_cast<uint64_t>(0), rewind_history_bytes(), 128u);
}

// Step 0 is the newest entry. The pointer leads into the entry array, so a later capture may
// overwrite what it shows and a shutdown frees it.
const RewindEntry* rewind_entry(int steps)
{
    const RewindHistory& r = rewind_history;
    if (!r.entries || steps < 0 || steps >= r.count)
        return nullptr;
    return &r.entries[position(r.write_index - 1 - steps)];
}

bool rewind_restore(int steps)
{
    RewindHistory& r = rewind_history;
    if (!r.entries || steps < 0 || steps >= r.count)
        return false;
    RewindEntry& e = r.entries[position(r.write_index - 1 - steps)];
    uint64_t size = 0;
    const uint8_t* blob = snapshot_ring_find(r.ring, e.key, &size);
    if (e.presentation || !blob)
        return false;
    // A snapshot refused half way would leave the machine mixed; the machine as it is goes back.
    std::vector<uint8_t> rollback(rb_state_size());
    // A checkpoint that fails returns 0 and leaves the vector empty, in which case there is
    // nothing to put back.
    rollback.resize(rb_state_checkpoint(rollback.data(), rollback.size()));
    if (rb_state_restore(blob, size) != 1) {
        if (!rollback.empty())
            rb_state_restore(rollback.data(), rollback.size());
        return false;
    }
    // The history changes only after the restore has succeeded. With depth 8, write index 2, count
    // 5 and steps 3, slot 6 is restored, slots 1, 0 and 7 are released, and the next capture goes
    // to slot 7 with count 2.
    snapshot_ring_drop_after(r.ring, e.key);
    for (int j = 0; j < steps; ++j)
        rewind_entry_release(r.entries[position(r.write_index - 1 - j)]);
    r.write_index = position(r.write_index - steps);
    r.count -= steps;
    // Numbering resumes from the restored key, so the next capture reuses a key that a dropped
    // snapshot may have held.
    r.serial = e.key;
    r.frames_since = 0;
    return true;
}

// Forgets the history but keeps the ring, the entry array, the depth and the interval, so capture
// can go on without another setup.
void rewind_reset()
{
    RewindHistory& r = rewind_history;
    snapshot_ring_clear(r.ring);
    if (r.entries)
        for (int i = 0; i < r.depth; ++i)
            rewind_entry_release(r.entries[i]);
    r.frames_since = 0;
    r.write_index = 0;
    r.count = 0;
    r.serial = 0;
}
