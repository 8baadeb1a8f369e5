#pragma once
// Tile-map test streams: words of every command kind for a trial's selector, width and base.
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "game/testing/encoders.h"

namespace sysprog_test {

// The options of trial `trial` (selector, width, base, words, inline-only streams in turn) and
// `count` or more words for them; with `flips`, a third of the words carry random flip bits.
inline std::vector<uint16_t> trial_words(int trial, std::mt19937& rng, size_t count, bool flips, TilemapOptions* o)
{
    o->flags = static_cast<uint8_t>(trial % 4);
    int flip_bits = (o->flags & 1) + (o->flags >> 1);
    o->value_bits = static_cast<int8_t>(std::min(16 - flip_bits, 4 + trial % 12));
    o->base = static_cast<uint16_t>((trial % 3) * 0x2000);
    o->increment = static_cast<uint16_t>(rng() % 0x100);
    o->constant = static_cast<uint16_t>(rng() % 0x100);
    o->inline_only = trial % 5 == 4;
    const uint16_t limit = static_cast<uint16_t>(1u << std::min(o->value_bits, int8_t{10}));
    std::vector<uint16_t> words;
    while (words.size() < count) {
        int kind = static_cast<int>(rng() % 4), n = 1 + static_cast<int>(rng() % 20);
        uint16_t w = static_cast<uint16_t>(o->base + rng() % limit);
        for (int i = 0; i < n; ++i)
            words.push_back(kind == 0 ? static_cast<uint16_t>(o->base + o->constant)
                            : kind == 1 ? static_cast<uint16_t>(o->base + o->increment + words.size())
                            : kind == 2 ? w : static_cast<uint16_t>(o->base + rng() % limit));
    }
    const uint16_t flip_mask = static_cast<uint16_t>((o->flags & 2 ? 0x1000 : 0) | (o->flags & 1 ? 0x0800 : 0));
    for (uint16_t& w : words) {
        w = static_cast<uint16_t>(o->base + ((w - o->base) & (limit - 1)));
        if (flips && flip_mask && rng() % 3 == 0)
            w = static_cast<uint16_t>(((o->base | (flip_mask & static_cast<uint16_t>(rng()))) + ((w - o->base) & (limit - 1))));
    }
    return words;
}

} // namespace sysprog_test
