#pragma once
// The in-memory machine snapshot "GRB2": ten sections in a fixed order, and their digest.
#include <cstddef>
#include <cstdint>

constexpr uint32_t RB_STATE_MAGIC = 0x32425247; // "GRB2"
constexpr uint32_t RB_SECTION_COUNT = 10;
constexpr uint64_t RB_DIGEST_SEED = 0x14650fb0739d0383ull;

// Element 0 is the fold; element k + 1 the slot of identifier k ("exec", "cpu", "sched",
// "ram", "vdp", "bus", "z80", "fm", "psg", "evq", "input", "game").
struct SnapshotDigest {
    uint64_t v[13];
};

struct SnapshotSection {
    const char* name;
    uint32_t id;
    size_t (*save)(void* buffer, size_t capacity); // null buffer: the size needed now
    bool (*load)(const void* payload, size_t length);
    void (*digest)(uint32_t id, const uint8_t* payload, size_t length, SnapshotDigest& record);
};

// The table in force (ten rows). Production installs the machine's table at start-up; tests
// may install their own rows.
void rb_state_set_sections(const SnapshotSection* rows);
const SnapshotSection* rb_state_sections();

// A piece of a section's payload read in place: `size` bytes at `data`, zeros when data is null.
struct SnapshotSpan {
    const uint8_t* data;
    size_t size;
};
// A row's payload as spans over live state, in order, valid until the machine runs again; the
// span count, or 0 when more than `max` would be needed (the caller saves the row then).
using SnapshotSpans = size_t (*)(SnapshotSpan* out, size_t max);
// Per row: its spans function or null (saved into a buffer). Installing a table with
// rb_state_set_sections drops them.
void rb_state_set_spans(const SnapshotSpans* rows);
const SnapshotSpans* rb_state_spans();

uint64_t rb_state_size();
size_t rb_state_save(void* buffer, size_t capacity);
size_t rb_state_checkpoint(void* buffer, size_t capacity);
int rb_state_restore(const void* blob, size_t size);
void rb_state_digest(SnapshotDigest& record);

// Default row digest: XXH64 of the payload seeded with the slot's value.
void rb_digest_default(uint32_t id, const uint8_t* payload, size_t length, SnapshotDigest& record);
// FNV-1a 64 step over the bytes of a value, least significant first.
uint64_t rb_fnv1a(uint64_t h, const void* data, size_t size);

// The feedback replay numbers checkpoints while it records ("K" lines) and notes restores
// ("R" lines); without a recording a snapshot carries number 0.
uint64_t rb_replay_checkpoint_number();
void rb_replay_note_restore(uint64_t number);

// Re-reads GENESIS_RB_NEGCTL_SKIP on the next restore (tests).
void rb_state_reset_negative_control();
