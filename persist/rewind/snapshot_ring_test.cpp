/*
 * Tests the ring through producers that write a recognisable blob or fail in a chosen way. Most
 * checks compare the sorted keys of the used slots, which shows what a store evicted, replaced or
 * left alone. The allocation count in Producer shows whether buffers really circulate between the
 * slots and the spare.
 */
#include "persist/rewind/snapshot_ring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Writes `size` bytes of the key into the spare, growing it when needed; counts allocations.
struct Producer {
    uint64_t size = 16;
    bool fail = false;
    int allocations = 0;
};

// Fills the blob with the key's low byte, so a reader can tell whose data it holds. A failure
// returns before the buffer is touched.
bool produce(void* user, uint32_t key, uint8_t** data, uint64_t* capacity, uint64_t* size)
{
    auto* p = static_cast<Producer*>(user);
    if (p->fail)
        return false;
    if (*capacity < p->size) {
        // The old contents are not needed, so the buffer is freed and allocated anew instead of
        // being resized.
        std::free(*data);
        *data = static_cast<uint8_t*>(std::malloc(p->size));
        *capacity = p->size;
        ++p->allocations;
    }
    std::memset(*data, static_cast<int>(key & 0xFF), p->size);
    *size = p->size;
    return true;
}

// Reports 9 bytes in a buffer of 8 and still returns true, so it is the ring's own size check that
// must refuse the blob.
bool claims_too_much(void*, uint32_t, uint8_t** data, uint64_t* capacity, uint64_t* size)
{
    if (!*data) {
        *data = static_cast<uint8_t*>(std::malloc(8));
        *capacity = 8;
    }
    *size = 9;
    return true;
}

std::vector<uint32_t> keys(const SnapshotRing* ring)
{
    std::vector<uint32_t> k;
    for (uint32_t i = 0; i < ring->capacity; ++i)
        if (ring->slots[i].used)
            k.push_back(ring->slots[i].key);
    std::sort(k.begin(), k.end());
    return k;
}

TEST(SnapshotRing, CapacityIsClamped)
{
    const uint32_t cases[][2] = {{0, 40}, {1, 1}, {60, 60}, {512, 512}, {513, 512}, {100000, 512}};
    for (const auto& c : cases) {
        SnapshotRing* ring = snapshot_ring_create(c[0]);
        ASSERT_NE(ring, nullptr);
        EXPECT_EQ(ring->capacity, c[1]) << c[0];
        EXPECT_EQ(ring->used, 0u);
        snapshot_ring_destroy(ring);
    }
    snapshot_ring_destroy(nullptr);
}

TEST(SnapshotRing, FullRingGivesUpTheSmallestKey)
{
    Producer p;
    SnapshotRing* ring = snapshot_ring_create(3);
    for (uint32_t k : {5u, 2u, 9u})
        ASSERT_TRUE(snapshot_ring_store(ring, k, produce, &p));
    EXPECT_EQ(keys(ring), (std::vector<uint32_t>{2, 5, 9}));
    // The ring is full with 2, 5 and 9, so key 2 goes although 5 was stored first: the key
    // decides, not the age.
    ASSERT_TRUE(snapshot_ring_store(ring, 10, produce, &p));
    EXPECT_EQ(keys(ring), (std::vector<uint32_t>{5, 9, 10}));
    // A key already held is replaced in place.
    p.size = 32;
    // The spare now holds the 16-byte buffer of evicted key 2, so the producer must grow it to 32
    // bytes.
    ASSERT_TRUE(snapshot_ring_store(ring, 9, produce, &p));
    EXPECT_EQ(keys(ring), (std::vector<uint32_t>{5, 9, 10}));
    uint64_t size = 0;
    const uint8_t* blob = snapshot_ring_find(ring, 9, &size);
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(size, 32u);
    EXPECT_EQ(blob[31], 9);
    EXPECT_EQ(snapshot_ring_find(ring, 2, &size), nullptr);
    EXPECT_EQ(size, 0u);
    // Keys compare unsigned.
    ASSERT_TRUE(snapshot_ring_store(ring, 0x80000000u, produce, &p));
    EXPECT_EQ(keys(ring), (std::vector<uint32_t>{9, 10, 0x80000000u}));
    snapshot_ring_destroy(ring);
}

TEST(SnapshotRing, SteadyStoresReuseBuffers)
{
    Producer p;
    SnapshotRing* ring = snapshot_ring_create(4);
    for (uint32_t k = 1; k <= 4; ++k)
        snapshot_ring_store(ring, k, produce, &p);
    const int filled = p.allocations;
    // Each of these stores gives its buffer to an empty slot and gets none back, so each allocates
    // once.
    EXPECT_EQ(filled, 4);
    for (uint32_t k = 5; k <= 40; ++k)
        ASSERT_TRUE(snapshot_ring_store(ring, k, produce, &p));
    EXPECT_EQ(p.allocations, filled + 1); // the first eviction's spare was empty, then swaps only
    EXPECT_EQ(keys(ring), (std::vector<uint32_t>{37, 38, 39, 40}));
    snapshot_ring_destroy(ring);
}

TEST(SnapshotRing, FailedProducerLeavesTheSlots)
{
    Producer p;
    SnapshotRing* ring = snapshot_ring_create(2);
    ASSERT_TRUE(snapshot_ring_store(ring, 1, produce, &p));
    p.fail = true;
    EXPECT_FALSE(snapshot_ring_store(ring, 2, produce, &p));
    // Key 1 is already held; a failed replacement must leave its blob as it was.
    EXPECT_FALSE(snapshot_ring_store(ring, 1, produce, &p));
    EXPECT_FALSE(snapshot_ring_store(ring, 3, claims_too_much, nullptr));
    EXPECT_FALSE(snapshot_ring_store(ring, 3, nullptr, nullptr));
    EXPECT_FALSE(snapshot_ring_store(nullptr, 3, produce, &p));
    EXPECT_EQ(ring->spare.size, 0u);
    // Only the first store may have left a key, and its blob keeps the 16 bytes checked below.
    EXPECT_EQ(keys(ring), std::vector<uint32_t>{1});
    uint64_t size = 0;
    ASSERT_NE(snapshot_ring_find(ring, 1, &size), nullptr);
    EXPECT_EQ(size, 16u);
    snapshot_ring_destroy(ring);
}

TEST(SnapshotRing, DropAndDropAfter)
{
    Producer p;
    SnapshotRing* ring = snapshot_ring_create(8);
    for (uint32_t k = 1; k <= 6; ++k)
        snapshot_ring_store(ring, k, produce, &p);
    EXPECT_TRUE(snapshot_ring_drop(ring, 2));
    EXPECT_FALSE(snapshot_ring_drop(ring, 2));
    // Keys 1, 3, 4, 5 and 6 remain; 5 and 6 are above 4, while 4 itself stays.
    EXPECT_EQ(snapshot_ring_drop_after(ring, 4), 2u);
    EXPECT_EQ(keys(ring), (std::vector<uint32_t>{1, 3, 4}));
    EXPECT_EQ(ring->used, 3u);
    // Freed slots are taken again.
    for (uint32_t k = 10; k <= 14; ++k)
        ASSERT_TRUE(snapshot_ring_store(ring, k, produce, &p));
    // Three held keys and five new ones fill the eight slots exactly, so nothing is evicted. The
    // cursor stands at 6, so 10 and 11 take slots 6 and 7, then 12 wraps round to slot 1, which
    // key 2 left.
    EXPECT_EQ(keys(ring), (std::vector<uint32_t>{1, 3, 4, 10, 11, 12, 13, 14}));
    snapshot_ring_clear(ring);
    EXPECT_EQ(ring->used, 0u);
    EXPECT_EQ(ring->cursor, 0u);
    EXPECT_EQ(ring->spare.data, nullptr);
    EXPECT_TRUE(keys(ring).empty());
    snapshot_ring_destroy(ring);
}

} // namespace
