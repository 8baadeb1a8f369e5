#pragma once
// A small store of variable-size blobs addressed by a 32-bit key. A full ring gives up its
// smallest key. Stores go through one spare buffer that is swapped into the chosen slot, so in a
// steady state storing allocates nothing.
#include <cstdint>

struct SnapshotSlot {
    uint32_t used;
    uint32_t key;
    uint8_t* data;
    uint64_t size;
    uint64_t capacity;
};

struct SnapshotSpare {
    uint8_t* data;
    uint64_t size;
    uint64_t capacity;
};

struct SnapshotRing {
    SnapshotSlot* slots;
    uint32_t capacity;
    uint32_t used;
    uint32_t cursor; // where the search for a free slot starts
    SnapshotSpare spare;
};

// Fills *data (of *capacity bytes, malloc'd; it may realloc it and update *capacity) and reports
// the blob's size. True on success.
using SnapshotProducer = bool (*)(void* user, uint32_t key, uint8_t** data, uint64_t* capacity, uint64_t* size);

constexpr uint32_t SNAPSHOT_RING_DEFAULT = 40;
constexpr uint32_t SNAPSHOT_RING_MAX = 512;

// Capacity 0 means 40; more than 512 means 512. None when memory runs out.
SnapshotRing* snapshot_ring_create(uint32_t capacity);
// Produces a blob into the spare buffer and keeps it under `key` (replacing that key, else in a
// free slot, else in place of the smallest key). False leaves the ring's slots as they were.
bool snapshot_ring_store(SnapshotRing* ring, uint32_t key, SnapshotProducer producer, void* user);
// The blob of `key`, or none with *size 0.
const uint8_t* snapshot_ring_find(const SnapshotRing* ring, uint32_t key, uint64_t* size);
// Frees the slot of `key`; true when there was one.
bool snapshot_ring_drop(SnapshotRing* ring, uint32_t key);
// Frees every slot whose key is greater than `key`; the number freed.
uint32_t snapshot_ring_drop_after(SnapshotRing* ring, uint32_t key);
// Frees every slot's buffer and the spare's.
void snapshot_ring_clear(SnapshotRing* ring);
// Clears and frees the ring; none is accepted.
void snapshot_ring_destroy(SnapshotRing* ring);
