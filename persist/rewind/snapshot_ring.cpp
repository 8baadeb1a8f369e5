/*
 * Keeps blobs in a fixed array of slots, each owning a malloc'd buffer. A store lets the producer
 * fill the spare first and touches a slot only when that succeeded, then swaps the two buffers.
 * Lookups and drops scan the array by key, so their cost grows with the capacity. The used count
 * must match the slots marked used, because a store relies on it to tell whether a free slot
 * exists.
 */
#include "persist/rewind/snapshot_ring.h"

#include <cstdlib>

namespace {

// The slot must be in use, since the count is lowered without a check.
void free_slot(SnapshotRing* ring, SnapshotSlot& slot)
{
    std::free(slot.data);
    slot = SnapshotSlot{};
    --ring->used;
}

} // namespace

SnapshotRing* snapshot_ring_create(uint32_t capacity)
{
    if (capacity == 0)
        capacity = SNAPSHOT_RING_DEFAULT;
    if (capacity > SNAPSHOT_RING_MAX)
        capacity = SNAPSHOT_RING_MAX;
    auto* ring = static_cast<SnapshotRing*>(std::calloc(1, sizeof(SnapshotRing)));
    if (!ring)
        return nullptr;
    // Zeroed slots count as free and own no buffer, so clearing or swapping them works from the
    // start.
    ring->slots = static_cast<SnapshotSlot*>(std::calloc(capacity, sizeof(SnapshotSlot)));
    if (!ring->slots) {
        std::free(ring);
        return nullptr;
    }
    ring->capacity = capacity;
    return ring;
}

bool snapshot_ring_store(SnapshotRing* ring, uint32_t key, SnapshotProducer producer, void* user)
{
    if (!ring || !producer)
        return false;
    SnapshotSpare& spare = ring->spare;
    uint64_t size = 0;
    const bool produced = producer(user, key, &spare.data, &spare.capacity, &size);
    // The producer may have replaced the buffer even when it fails, so the spare keeps whatever it
    // now points to for the next store.
    if (!produced || !spare.data || size == 0 || size > spare.capacity) {
        spare.size = 0;
        if (!spare.data)
            spare.capacity = 0;
        return false;
    }
    spare.size = size;

    // The capacity is no valid index and stands for "none chosen yet".
    uint32_t chosen = ring->capacity;
    bool by_key = false;
    for (uint32_t i = 0; i < ring->capacity; ++i)
        if (ring->slots[i].used && ring->slots[i].key == key) {
            chosen = i;
            by_key = true;
            break;
        }
    if (!by_key && ring->used < ring->capacity) {
        // Starts at the cursor and wraps: with capacity 4 and cursor 3 it tries 3, 0, 1, 2.
        for (uint32_t n = 0; n < ring->capacity; ++n) {
            const uint32_t i = (ring->cursor + n) % ring->capacity;
            if (!ring->slots[i].used) {
                chosen = i;
                break;
            }
        }
    } else if (!by_key) {
        // Every slot is in use here, so the keys can be compared without checking the flag.
        for (uint32_t i = 0; i < ring->capacity; ++i)
            if (chosen == ring->capacity || ring->slots[i].key <= ring->slots[chosen].key)
                chosen = i;
    }

    SnapshotSlot& slot = ring->slots[chosen];
    const bool was_free = !slot.used;
    uint8_t* old_data = slot.data;
    const uint64_t old_capacity = slot.capacity;
    slot.used = 1;
    slot.key = key;
    slot.data = spare.data;
    slot.size = spare.size;
    slot.capacity = spare.capacity;
    // The replaced buffer becomes the next spare; a slot that was free hands back none, so the
    // next producer has to allocate.
    spare.data = old_data;
    spare.capacity = old_data ? old_capacity : 0;
    spare.size = 0;
    if (was_free)
        ++ring->used;
    if (!by_key)
        ring->cursor = (chosen + 1) % ring->capacity;
    return true;
}

const uint8_t* snapshot_ring_find(const SnapshotRing* ring, uint32_t key, uint64_t* size)
{
    if (size)
        *size = 0;
    if (!ring)
        return nullptr;
    for (uint32_t i = 0; i < ring->capacity; ++i) {
        const SnapshotSlot& slot = ring->slots[i];
        if (slot.used && slot.key == key) {
            if (size)
                *size = slot.size;
            // The ring still owns this memory; replacing or dropping the key ends its use.
            return slot.data;
        }
    }
    return nullptr;
}

bool snapshot_ring_drop(SnapshotRing* ring, uint32_t key)
{
    if (!ring)
        return false;
    for (uint32_t i = 0; i < ring->capacity; ++i)
        if (ring->slots[i].used && ring->slots[i].key == key) {
            free_slot(ring, ring->slots[i]);
            return true;
        }
    return false;
}

uint32_t snapshot_ring_drop_after(SnapshotRing* ring, uint32_t key)
{
    if (!ring)
        return 0;
    uint32_t freed = 0;
    for (uint32_t i = 0; i < ring->capacity; ++i)
        if (ring->slots[i].used && ring->slots[i].key > key) {
            free_slot(ring, ring->slots[i]);
            ++freed;
        }
    return freed;
}

// The slot array itself survives, so the ring can be filled again.
void snapshot_ring_clear(SnapshotRing* ring)
{
    if (!ring)
        return;
    for (uint32_t i = 0; i < ring->capacity; ++i) {
        std::free(ring->slots[i].data);
        ring->slots[i] = SnapshotSlot{};
    }
    std::free(ring->spare.data);
    ring->spare = SnapshotSpare{};
    ring->used = 0;
    ring->cursor = 0;
}

void snapshot_ring_destroy(SnapshotRing* ring)
{
    if (!ring)
        return;
    snapshot_ring_clear(ring);
    std::free(ring->slots);
    std::free(ring);
}
