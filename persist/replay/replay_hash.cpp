#include "persist/replay/replay_hash.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

// P^n mod 2^32.
uint32_t prime_pow(size_t n)
{
    uint32_t r = 1, b = PRIME;
    for (; n; n >>= 1, b *= b)
        if (n & 1)
            r *= b;
    return r;
}

bool all_zero(const uint8_t* p, size_t n)
{
    uint64_t any = 0;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        any |= w;
    }
    for (; i < n; ++i)
        any |= p[i];
    return any == 0;
}

// Eight bytes from state h; a zero byte leaves the xor alone, so eight of them multiply by the
// prime's 8th power.
uint32_t fnv_word(const uint8_t* p, uint32_t h)
{
    uint64_t w;
    std::memcpy(&w, p, 8);
    if (w == 0)
        return h * PRIME_POW8;
#if defined(__x86_64__)
    // The xor of a byte is the xor of the state's low byte with it, straight from memory.
    asm("xorb 0(%[p]), %b[h]\n\timull $16777619, %[h], %[h]\n\t"
        "xorb 1(%[p]), %b[h]\n\timull $16777619, %[h], %[h]\n\t"
        "xorb 2(%[p]), %b[h]\n\timull $16777619, %[h], %[h]\n\t"
        "xorb 3(%[p]), %b[h]\n\timull $16777619, %[h], %[h]\n\t"
        "xorb 4(%[p]), %b[h]\n\timull $16777619, %[h], %[h]\n\t"
        "xorb 5(%[p]), %b[h]\n\timull $16777619, %[h], %[h]\n\t"
        "xorb 6(%[p]), %b[h]\n\timull $16777619, %[h], %[h]\n\t"
        "xorb 7(%[p]), %b[h]\n\timull $16777619, %[h], %[h]"
        : [h] "+r"(h)
        : [p] "r"(p), "m"(*reinterpret_cast<const uint8_t(*)[8]>(p))
        : "cc");
#else
    for (size_t k = 0; k < 8; ++k)
        h = (h ^ p[k]) * PRIME;
#endif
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

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KORV_HASH_LANES 1
// The 256 start states as 32 vectors of eight lanes, 64 lanes at a time (eight registers); eight
// zero bytes multiply every lane by P^8.
[[gnu::target("avx2")]] void all_low_avx2(const uint8_t* p, size_t size, uint32_t* out)
{
    const __m256i prime = _mm256_set1_epi32(static_cast<int>(PRIME));
    const __m256i prime8 = _mm256_set1_epi32(static_cast<int>(PRIME_POW8));
    for (int first = 0; first < 256; first += 64) {
        __m256i h0 = _mm256_setr_epi32(first, first + 1, first + 2, first + 3, first + 4, first + 5, first + 6,
                                       first + 7);
        const __m256i eight = _mm256_set1_epi32(8);
        __m256i h1 = _mm256_add_epi32(h0, eight), h2 = _mm256_add_epi32(h1, eight);
        __m256i h3 = _mm256_add_epi32(h2, eight), h4 = _mm256_add_epi32(h3, eight);
        __m256i h5 = _mm256_add_epi32(h4, eight), h6 = _mm256_add_epi32(h5, eight);
        __m256i h7 = _mm256_add_epi32(h6, eight);
// (Macros: a lambda would not take the function's target.)
#define KORV_LANES_TIMES(m)                                                                                      \
    h0 = _mm256_mullo_epi32(h0, m), h1 = _mm256_mullo_epi32(h1, m), h2 = _mm256_mullo_epi32(h2, m),              \
    h3 = _mm256_mullo_epi32(h3, m), h4 = _mm256_mullo_epi32(h4, m), h5 = _mm256_mullo_epi32(h5, m),              \
    h6 = _mm256_mullo_epi32(h6, m), h7 = _mm256_mullo_epi32(h7, m)
#define KORV_LANES_STEP(byte)                                                                                    \
    do {                                                                                                         \
        const __m256i b = _mm256_set1_epi32(byte);                                                               \
        h0 = _mm256_xor_si256(h0, b), h1 = _mm256_xor_si256(h1, b), h2 = _mm256_xor_si256(h2, b);                \
        h3 = _mm256_xor_si256(h3, b), h4 = _mm256_xor_si256(h4, b), h5 = _mm256_xor_si256(h5, b);                \
        h6 = _mm256_xor_si256(h6, b), h7 = _mm256_xor_si256(h7, b);                                              \
        KORV_LANES_TIMES(prime);                                                                                 \
    } while (0)
        size_t i = 0;
        for (; i + 8 <= size; i += 8) {
            uint64_t w;
            std::memcpy(&w, p + i, 8);
            if (w == 0) {
                KORV_LANES_TIMES(prime8);
                continue;
            }
            for (size_t k = 0; k < 8; ++k)
                KORV_LANES_STEP(p[i + k]);
        }
        for (; i < size; ++i)
            KORV_LANES_STEP(p[i]);
        __m256i* o = reinterpret_cast<__m256i*>(out + first);
        _mm256_storeu_si256(o, h0), _mm256_storeu_si256(o + 1, h1), _mm256_storeu_si256(o + 2, h2);
        _mm256_storeu_si256(o + 3, h3), _mm256_storeu_si256(o + 4, h4), _mm256_storeu_si256(o + 5, h5);
        _mm256_storeu_si256(o + 6, h6), _mm256_storeu_si256(o + 7, h7);
    }
#undef KORV_LANES_STEP
#undef KORV_LANES_TIMES
}

bool have_avx2()
{
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}
#endif

const uint8_t zero_block[ReplayGroupHash::BLOCK] = {};

// Reads a group's spans in order.
struct SpanCursor {
    const SnapshotSpan* span;
    size_t used = 0; // bytes of *span already read

    // True, and past them, when the next n bytes lie in one span and equal dst's; otherwise
    // where it was.
    bool skip_same(const uint8_t* dst, size_t n)
    {
        while (span->size == used) {
            ++span;
            used = 0;
        }
        if (!span->data || span->size - used < n || std::memcmp(dst, span->data + used, n) != 0)
            return false;
        used += n;
        return true;
    }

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

bool replay_fnv1a32_all_low(const uint8_t* data, size_t size, uint32_t out[256])
{
#ifdef KORV_HASH_LANES
    if (have_avx2()) {
        all_low_avx2(data, size, out);
        return true;
    }
#endif
    (void)data, (void)size, (void)out;
    return false;
}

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
    changed_.assign(blocks, 0);
    zero_.resize(blocks);
    results_.resize(blocks);
    // Runs of blocks that are the same are passed over with one comparison.
    constexpr size_t RUN = 8;
    for (size_t b = 0; b < blocks; ++b) {
        const size_t at = b * BLOCK, n = std::min(BLOCK, size - at);
        if (b % RUN == 0 && at + RUN * BLOCK <= common && in.skip_same(last_.data() + at, RUN * BLOCK)) {
            b += RUN - 1;
            continue;
        }
        // Only a block of the same length as before can be unchanged.
        const bool compare = at < old && n == std::min(BLOCK, old - at);
        if (in.take(last_.data() + at, n, compare)) {
            changed_[b] = 1;
            zero_[b] = all_zero(last_.data() + at, n);
            if (results_[b]) {
                results_[b]->known = {};
                results_[b]->misses = 0;
            }
            if (first == blocks)
                first = b;
        }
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
        h = hash_block(b, h);
    }
    hash_ = h;
    valid_ = true;
    return h;
}

uint32_t ReplayGroupHash::hash_block(size_t b, uint32_t h)
{
    const size_t at = b * BLOCK, n = std::min(BLOCK, last_.size() - at);
    const uint8_t* p = last_.data() + at;
    static const uint32_t pow_block = prime_pow(BLOCK);
    const uint32_t pow = n == BLOCK ? pow_block : prime_pow(n);
    if (zero_[b])
        return h * pow; // a zero byte leaves the xor alone
    if (changed_[b])
        return replay_fnv1a32_skip_zero(p, n, h);
    std::unique_ptr<LowByteResults>& r = results_[b];
    if (!r) {
        r = std::make_unique<LowByteResults>();
        r->known = {};
    }
    const uint32_t low = h & 0xFF;
    uint64_t& word = r->known[low >> 6];
    const uint64_t bit = 1ull << (low & 63);
    if (!(word & bit)) {
        // Two low bytes worked out one by one: the blocks before this one keep changing, so
        // work out all of them (about as long as seven one by one).
        constexpr uint32_t ALL_AFTER = 2;
        if (++r->misses > ALL_AFTER && replay_fnv1a32_all_low(p, n, r->value.data())) {
            r->known.fill(~0ull);
        } else {
            r->value[low] = replay_fnv1a32_skip_zero(p, n, low);
            word |= bit;
        }
    }
    return pow * (h & ~0xFFu) + r->value[low];
}
