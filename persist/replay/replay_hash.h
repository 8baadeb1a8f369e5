#pragma once
// FNV-1a 32 of a byte group kept from one checkpoint to the next. It keeps the bytes it last
// hashed and the hash state at the start of each block; a checkpoint is hashed again from
// its first changed block on (FNV-1a runs in byte order, so nothing before it changes), and
// runs of zero bytes are one multiplication each.
//
// An unchanged block after a changed one starts from a new state h. The xor of a byte touches
// only the state's low 8 bits and the multiplication carries upward only, so over n bytes
// FNV(h) = P^n x (h & ~0xFF) + FNV(h & 0xFF): the block's result for each of the 256 low bytes
// is kept once worked out, until the block changes. A block that keeps being reached with new
// low bytes (a block before it changes every checkpoint) gets all 256 worked out at once, in
// vector lanes side by side, where the processor has AVX2.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "persist/snapshot/rb_state.h"

class ReplayGroupHash {
public:
    static constexpr size_t BLOCK = 512;

    // replay_fnv1a32(data, size).
    uint32_t update(const uint8_t* data, size_t size);
    // The same over the bytes of the spans in order (a null span's bytes are zeros), compared
    // with the last bytes and copied where they differ in one pass.
    uint32_t update(const SnapshotSpan* spans, size_t count);
    // Forgets the last bytes (the next update hashes everything).
    void reset() { valid_ = false; }

private:
    // A block's FNV-1a from each low byte worked out so far.
    struct LowByteResults {
        std::array<uint32_t, 256> value;
        std::array<uint64_t, 4> known;
        uint32_t misses = 0; // low bytes worked out one by one since the block last changed
    };
    uint32_t hash_block(size_t b, uint32_t h);

    std::vector<uint8_t> last_;
    std::vector<uint32_t> starts_; // hash state at the start of block i
    std::vector<uint8_t> changed_; // block i differs from the last bytes
    std::vector<uint8_t> zero_;    // block i is all zero
    std::vector<std::unique_ptr<LowByteResults>> results_;
    uint32_t hash_ = 0;
    bool valid_ = false;
};

// FNV-1a 32 of data[0..size) from state h, with zero runs skipped by multiplication.
uint32_t replay_fnv1a32_skip_zero(const uint8_t* data, size_t size, uint32_t h);

// out[l] = FNV-1a 32 of data[0..size) from state l, for l = 0..255; false (out untouched) where
// the processor cannot do it faster than one low byte at a time.
bool replay_fnv1a32_all_low(const uint8_t* data, size_t size, uint32_t out[256]);
