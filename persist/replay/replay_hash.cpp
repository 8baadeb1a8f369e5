#include "persist/replay/replay_hash.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr uint32_t PRIME = 16777619u;
constexpr uint32_t PRIME_POW8 = [] {
    uint32_t p = 1;
    for (int i = 0; i < 8; ++i)
        p *= PRIME;
    return p;
}();
} // namespace

uint32_t replay_fnv1a32_skip_zero(const uint8_t* p, size_t size, uint32_t h)
{
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        // A zero byte leaves the xor alone: eight of them multiply by the prime's 8th power.
        if (w == 0) {
            h *= PRIME_POW8;
            continue;
        }
        for (size_t k = 0; k < 8; ++k)
            h = (h ^ p[i + k]) * PRIME;
    }
    for (; i < size; ++i)
        h = (h ^ p[i]) * PRIME;
    return h;
}

uint32_t ReplayGroupHash::update(const uint8_t* data, size_t size)
{
    const size_t blocks = (size + BLOCK - 1) / BLOCK;
    size_t first = 0;
    if (valid_) {
        // The first block whose bytes differ; blocks after it that differ are copied too.
        const size_t common = std::min(size, last_.size());
        first = blocks;
        for (size_t b = 0; b * BLOCK < common; ++b) {
            const size_t at = b * BLOCK, n = std::min(BLOCK, common - at);
            if (std::memcmp(data + at, last_.data() + at, n) != 0) {
                if (first == blocks)
                    first = b;
                std::memcpy(last_.data() + at, data + at, n);
            }
        }
        if (size != last_.size())
            first = std::min(first, common / BLOCK);
        if (first >= blocks) {
            if (size == last_.size())
                return hash_;
            first = blocks ? blocks - 1 : 0; // shrunk to a block boundary: hash its last block again
        }
    }
    // The state at the start of block `first`; the old bytes ending just there end in hash_.
    uint32_t h = 0x811C9DC5u;
    if (valid_ && first > 0)
        h = first < starts_.size() ? starts_[first] : hash_;
    if (!valid_ || size != last_.size()) {
        const size_t keep = valid_ ? std::min(size, last_.size()) : 0;
        last_.resize(size);
        std::memcpy(last_.data() + keep, data + keep, size - keep);
    }
    starts_.resize(blocks);
    for (size_t b = first; b < blocks; ++b) {
        starts_[b] = h;
        const size_t at = b * BLOCK;
        h = replay_fnv1a32_skip_zero(data + at, std::min(BLOCK, size - at), h);
    }
    hash_ = h;
    valid_ = true;
    return h;
}
