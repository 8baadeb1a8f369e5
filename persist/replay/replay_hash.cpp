#include "persist/replay/replay_hash.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr uint32_t PRIME = 16777619u;
constexpr uint32_t prime_power(int n)
{
    uint32_t p = 1;
    for (int i = 0; i < n; ++i)
        p *= PRIME;
    return p;
}
constexpr uint32_t PRIME_POW8 = prime_power(8), PRIME_POW64 = prime_power(64);

// Eight bytes from state h; a zero byte leaves the xor alone, so eight of them multiply by the
// prime's 8th power.
uint32_t fnv_word(const uint8_t* p, uint32_t h)
{
    uint64_t w;
    std::memcpy(&w, p, 8);
    if (w == 0)
        return h * PRIME_POW8;
    for (size_t k = 0; k < 8; ++k)
        h = (h ^ p[k]) * PRIME;
    return h;
}
} // namespace

uint32_t replay_fnv1a32_skip_zero(const uint8_t* p, size_t size, uint32_t h)
{
    size_t i = 0;
    for (; i + 64 <= size; i += 64) {
        uint64_t w[8];
        std::memcpy(w, p + i, 64);
        if ((w[0] | w[1] | w[2] | w[3] | w[4] | w[5] | w[6] | w[7]) == 0) {
            h *= PRIME_POW64;
            continue;
        }
        for (size_t k = 0; k < 64; k += 8)
            h = fnv_word(p + i + k, h);
    }
    for (; i + 8 <= size; i += 8)
        h = fnv_word(p + i, h);
    for (; i < size; ++i)
        h = (h ^ p[i]) * PRIME;
    return h;
}

namespace {

const uint8_t zero_block[ReplayGroupHash::BLOCK] = {};

// Reads a group's spans in order.
struct SpanCursor {
    const SnapshotSpan* span;
    size_t used = 0; // bytes of *span already read

    // Puts the next n bytes (at most a block) at dst; with `compare` only where they differ.
    // True when dst changed or nothing was compared.
    bool take(uint8_t* dst, size_t n, bool compare)
    {
        bool changed = !compare;
        while (n) {
            while (span->size == used) {
                ++span;
                used = 0;
            }
            const size_t k = std::min(n, span->size - used);
            const uint8_t* src = span->data ? span->data + used : zero_block;
            if (!compare || std::memcmp(dst, src, k) != 0) {
                std::memcpy(dst, src, k);
                changed = true;
            }
            dst += k;
            n -= k;
            used += k;
        }
        return changed;
    }
};

} // namespace

uint32_t ReplayGroupHash::update(const uint8_t* data, size_t size)
{
    const SnapshotSpan one{data ? data : zero_block, size};
    return update(&one, 1);
}

uint32_t ReplayGroupHash::update(const SnapshotSpan* spans, size_t count)
{
    size_t size = 0;
    for (size_t i = 0; i < count; ++i)
        size += spans[i].size;
    const size_t blocks = (size + BLOCK - 1) / BLOCK;
    const size_t old = valid_ ? last_.size() : 0;
    const size_t common = std::min(size, old);
    last_.resize(size);
    // The first block whose bytes differ; every differing block is copied.
    size_t first = blocks;
    SpanCursor in{spans};
    for (size_t b = 0; b < blocks; ++b) {
        const size_t at = b * BLOCK, n = std::min(BLOCK, size - at);
        if (in.take(last_.data() + at, n, at + n <= common) && first == blocks)
            first = b;
    }
    if (!valid_) {
        first = 0;
    } else {
        if (size != old)
            first = std::min(first, common / BLOCK);
        if (first >= blocks) {
            if (size == old)
                return hash_;
            first = blocks ? blocks - 1 : 0; // shrunk to a block boundary: hash its last block again
        }
    }
    // The state at the start of block `first`; the old bytes ending just there end in hash_.
    uint32_t h = 0x811C9DC5u;
    if (valid_ && first > 0)
        h = first < starts_.size() ? starts_[first] : hash_;
    starts_.resize(blocks);
    for (size_t b = first; b < blocks; ++b) {
        starts_[b] = h;
        const size_t at = b * BLOCK;
        h = replay_fnv1a32_skip_zero(last_.data() + at, std::min(BLOCK, size - at), h);
    }
    hash_ = h;
    valid_ = true;
    return h;
}
