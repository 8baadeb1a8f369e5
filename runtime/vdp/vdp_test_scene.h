/*
 * Fills a whole VDP state from one seeded generator, giving a renderer unusual mixes of registers,
 * colours and sprites. Memory and registers are drawn first; the sprite list then goes where the
 * base register just drawn puts it, over the random VRAM. The generator runs on between fills, so
 * a scene depends on those before it.
 */
#pragma once
// Random VDP states for the renderer tests: sparse VRAM, random registers, sprite lists.
#include <cstring>
#include <random>

#include "runtime/vdp/vdp.h"

struct VdpRandomScene {
    std::mt19937 rng;
    explicit VdpRandomScene(uint32_t seed) : rng(seed) {}
    unsigned below(unsigned n) { return unsigned(rng() % n); }
    bool chance(unsigned percent) { return below(100) < percent; }
    uint8_t sparse_byte()
    {
        // Each nibble is a 4-bit pixel, and the transparent 0 comes up about 48% of the time: 45%
        // forced, plus 1 in 16 of the rest.
        unsigned hi = chance(45) ? 0 : below(16), lo = chance(45) ? 0 : below(16);
        return uint8_t(hi << 4 | lo);
    }
    // `interlace_ok`: interlace mode 2 may be chosen.
    void fill(VdpState& v, bool interlace_ok = true)
    {
        std::memset(&v, 0, sizeof v);
        for (auto& b : v.vram) b = sparse_byte();
        for (auto& c : v.cram) c = uint16_t(rng() & 0x0EEE);
        for (auto& s : v.vsram) s = uint16_t(rng() & 0x3FF);
        v.regs[1] = uint8_t((chance(92) ? 0x40 : 0) | (chance(20) ? 0x08 : 0));
        v.regs[2] = uint8_t(rng());
        v.regs[3] = uint8_t(rng());
        v.regs[4] = uint8_t(rng());
        v.regs[5] = uint8_t(rng());
        v.regs[7] = uint8_t(rng());
        v.regs[11] = uint8_t(rng() & 7);
        v.regs[12] = uint8_t((chance(60) ? 0x81 : 0) | (chance(50) ? 0x08 : 0) |
                             (interlace_ok && chance(15) ? 0x06 : (rng() & 2)));
        v.regs[13] = uint8_t(rng());
        v.regs[16] = uint8_t(rng() & 0x33);
        v.regs[17] = chance(50) ? uint8_t(rng() & 0x9F) : 0;
        v.regs[18] = chance(50) ? uint8_t(rng() & 0x9F) : 0;
        const unsigned base = v.regs[5] * 0x200u;
        const unsigned count = 1 + below(80);
        const bool interlace = (v.regs[12] & 6) == 6;
        const unsigned spread = chance(50) ? 40 : (interlace ? 500 : 250);
        for (unsigned i = 0; i < 80; ++i) {
            // Register 5 = 0xFF gives base 0x1FE00, which wraps to 0xFE00; entry 64 then lands at
            // 0x0000.
            const unsigned a = (base + i * 8) & 0xFFFF;
            const unsigned y = (interlace ? 256 : 128) + below(spread) - 20;
            const unsigned x = chance(3) ? 0 : 128 + below(360) - 30;
            // Entries before the last of `count` chain onward; the others link to 0, which ends
            // the list, or to a random entry, so a list may loop.
            const unsigned link = i + 1 < count ? i + 1 : (chance(20) ? below(80) : 0);
            const uint16_t attr = uint16_t(rng());
            auto put = [&](unsigned k, uint8_t value) { v.vram[(a + k) & 0xFFFF] = value; };
            put(0, uint8_t(y >> 8));
            put(1, uint8_t(y));
            put(2, uint8_t(rng() & 0x0F));
            put(3, uint8_t(link));
            put(4, uint8_t(attr >> 8));
            put(5, uint8_t(attr));
            put(6, uint8_t(x >> 8));
            put(7, uint8_t(x));
        }
    }
};
