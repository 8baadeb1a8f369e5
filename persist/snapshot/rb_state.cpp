/*
 * Packs the installed section rows into one blob, restores the machine from such a blob, and
 * reduces the machine to a digest record. A blob is a 16-byte header (magic, row count, 64-bit
 * checkpoint number) followed by one length-prefixed record per row, found by position and not by
 * id. The digest is taken from a fresh save, so it follows the same path as a snapshot. A section
 * table must be installed first; without one, saves and sizes give 0 and a restore is refused.
 */
#include "persist/snapshot/rb_state.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <xxhash.h>

#include "persist/replay/feedback_replay.h"
#include "runtime/machine/machine_block.h"

namespace {

const SnapshotSection* table;
const SnapshotSpans* span_table;
// Kept between digests and only ever grown, so repeated digests seldom allocate.
std::vector<uint8_t> digest_buffer;
bool negctl_read;
std::string negctl_name;

// Copied bytewise because payloads of odd length can leave the next record's length field
// unaligned.
uint32_t get_u32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
void put_u32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Checks magic, count and that the ten records cover the blob exactly; fills the offsets.
bool well_framed(const uint8_t* blob, size_t size, size_t offsets[RB_SECTION_COUNT], size_t lengths[RB_SECTION_COUNT])
{
    if (!blob || size < 16 || get_u32(blob) != RB_STATE_MAGIC || get_u32(blob + 4) != RB_SECTION_COUNT)
        return false;
    size_t pos = 16;
    for (uint32_t i = 0; i < RB_SECTION_COUNT; ++i) {
        // pos never exceeds size, so subtracting cannot wrap, whereas adding an untrusted length
        // to pos might.
        if (size - pos < 4)
            return false;
        size_t n = get_u32(blob + pos);
        pos += 4;
        if (size - pos < n)
            return false;
        offsets[i] = pos;
        lengths[i] = n;
        pos += n;
    }
    return pos == size;
}

} // namespace

void rb_state_set_sections(const SnapshotSection* rows)
{
    table = rows;
    // Spans are matched to rows by index, so those of the previous table must not outlive it.
    span_table = nullptr;
}
const SnapshotSection* rb_state_sections() { return table; }
void rb_state_set_spans(const SnapshotSpans* rows) { span_table = rows; }
const SnapshotSpans* rb_state_spans() { return span_table; }

// The caller passes the running hash in and gets it back, so several fields can be chained; their
// order affects the result.
uint64_t rb_fnv1a(uint64_t h, const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
        h ^= p[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

void rb_digest_default(uint32_t id, const uint8_t* payload, size_t length, SnapshotDigest& record)
{
    // The slot's current value serves as the seed, so the slot must be seeded before this runs.
    record.v[id + 1] = XXH64(payload, length, record.v[id + 1]);
}

// Valid only for the machine as it stands: a row such as the pending sound samples can change size
// once the machine runs.
uint64_t rb_state_size()
{
    if (!table)
        return 0; // no section table installed: nothing can be snapshotted
    uint64_t size = 16;
    for (uint32_t i = 0; i < RB_SECTION_COUNT; ++i)
        size += 4 + table[i].save(nullptr, 0);
    return size;
}

size_t rb_state_save(void* buffer, size_t capacity)
{
    if (!buffer || capacity < 16 || !table)
        return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    put_u32(out, RB_STATE_MAGIC);
    put_u32(out + 4, RB_SECTION_COUNT);
    // The checkpoint number stays zero in a plain save; rb_state_checkpoint fills it in
    // afterwards.
    std::memset(out + 8, 0, 8);
    size_t pos = 16;
    for (uint32_t i = 0; i < RB_SECTION_COUNT; ++i) {
        const SnapshotSection& row = table[i];
        size_t need = row.save(nullptr, 0);
        // The first test keeps the second subtraction from wrapping.
        if (capacity - pos < 4 || capacity - pos - 4 < need)
            return 0;
        size_t written = 0;
        // An empty section gets just a zero length. Its save is not called again, since a zero
        // from that call means failure.
        if (need) {
            written = row.save(out + pos + 4, need);
            if (written == 0) {
                std::fprintf(stderr, "[rb_state] save: section %s failed\n", row.name);
                return 0;
            }
        }
        put_u32(out + pos, static_cast<uint32_t>(written));
        pos += 4 + written;
    }
    return pos;
}

size_t rb_state_checkpoint(void* buffer, size_t capacity)
{
    size_t n = rb_state_save(buffer, capacity);
    if (n) {
        uint64_t number = rb_replay_checkpoint_number();
        std::memcpy(static_cast<uint8_t*>(buffer) + 8, &number, 8);
    }
    return n;
}

int rb_state_restore(const void* blob_ptr, size_t size)
{
    if (!negctl_read) {
        negctl_read = true;
        const char* skip = std::getenv("GENESIS_RB_NEGCTL_SKIP");
        if (skip && *skip) {
            negctl_name = skip;
            std::fprintf(stderr, "[rb_state] NEGATIVE CONTROL: section '%s' is not restored\n", skip);
        }
    }
    const auto* blob = static_cast<const uint8_t*>(blob_ptr);
    size_t offsets[RB_SECTION_COUNT], lengths[RB_SECTION_COUNT];
    // The whole framing is checked before any row loads, so a malformed blob leaves the machine
    // untouched.
    if (!table || !well_framed(blob, size, offsets, lengths)) {
        std::fprintf(stderr, "[rb_state] load: malformed blob (%zu bytes)\n", size);
        return 0;
    }
    hd_job_drop();
    for (uint32_t i = 0; i < RB_SECTION_COUNT; ++i) {
        const SnapshotSection& row = table[i];
        // Skipped only if the live section is empty too; otherwise the row's load sees the zero
        // length and decides.
        if (lengths[i] == 0 && row.save(nullptr, 0) == 0)
            continue;
        if (!negctl_name.empty() && negctl_name == row.name)
            continue;
        // Rows load in turn with no rollback: after a refusal, the rows before it already hold the
        // blob's state.
        if (!row.load(blob + offsets[i], lengths[i])) {
            std::fprintf(stderr, "[rb_state] load: section %s rejected (%zu bytes)\n", row.name, lengths[i]);
            return 0;
        }
    }
    uint64_t number;
    std::memcpy(&number, blob + 8, 8);
    // Reached only when no row refused its record, so a failed restore does not report a number.
    rb_replay_note_restore(number);
    return 1;
}

void rb_state_digest(SnapshotDigest& record)
{
    // An early return leaves the record all zero, which is how a failed digest shows.
    std::memset(&record, 0, sizeof record);
    if (!table)
        return;
    uint64_t size = rb_state_size();
    if (digest_buffer.size() < size) {
        try {
            digest_buffer.resize(size);
        } catch (...) {
            return;
        }
    }
    size_t n = rb_state_save(digest_buffer.data(), digest_buffer.size());
    size_t offsets[RB_SECTION_COUNT], lengths[RB_SECTION_COUNT];
    if (!n || !well_framed(digest_buffer.data(), n, offsets, lengths))
        return;
    // Slots without a row keep this seed and still enter the fold below.
    for (int k = 1; k <= 12; ++k)
        record.v[k] = RB_DIGEST_SEED;
    for (uint32_t i = 0; i < RB_SECTION_COUNT; ++i)
        table[i].digest(table[i].id, digest_buffer.data() + offsets[i], lengths[i], record);
    // Slot 0 condenses the other twelve, so comparing it alone shows whether two records differ,
    // barring a hash collision.
    uint64_t fold = RB_DIGEST_SEED;
    for (int k = 1; k <= 12; ++k)
        fold = rb_fnv1a(fold, &record.v[k], 8);
    record.v[0] = fold;
}

uint64_t rb_replay_checkpoint_number() { return replay_snapshot_captured(); }
void rb_replay_note_restore(uint64_t number) { replay_snapshot_restored(number); }

void rb_state_reset_negative_control()
{
    // The next restore reads the environment variable again.
    negctl_read = false;
    negctl_name.clear();
}
