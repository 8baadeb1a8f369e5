#pragma once
// Shared pieces of the title tests: the bench with the game's lists, synthetic fonts and the
// expected 4-bit rows of a glyph.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "game/system/system_routines.h"
#include "game/testing/guest_bench.h"
#include "game/title/title_routines.h"
#include "runtime/cpu/bus_access.h"
#include "runtime/cpu/m68k.h"
#include "runtime/machine/machine_state.h"

namespace title_test {

constexpr uint32_t SMALL_FONT = 0x03850E;
constexpr uint32_t BIG_FONT = 0x03C86A;
constexpr uint32_t ADDED_GLYPHS = 0x210000;

// Row r of the synthetic glyph g: a pattern that tells glyphs and rows apart.
inline uint8_t glyph_row(uint32_t g, uint32_t r) { return static_cast<uint8_t>(g * 37 + r * 11 + 5); }

// One 1-bit row as the VDP's 4-bit pixels: bit 7 leftmost (top nibble), set bits ink.
inline uint32_t pixels(uint8_t row, uint8_t ink, uint8_t paper)
{
    uint32_t out = 0;
    for (int bit = 7; bit >= 0; --bit)
        out = out << 4 | ((row >> bit & 1) ? ink : paper);
    return out;
}

struct TitleBench : ::testing::Test {
    GuestBench bench;
    void SetUp() override
    {
        ASSERT_TRUE(bench.use({register_system_routines, register_title_routines}));
        m68k_write16(0xC00004, 0x8F02); // VDP auto-increment 2
    }
    // `count` glyphs of `rows` rows each at `base`.
    void font(uint32_t base, uint32_t count, uint32_t rows)
    {
        ASSERT_TRUE(bench.rom().pattern(base, count * rows, [rows](uint32_t i) { return glyph_row(i / rows, i % rows); }));
    }
    uint32_t vram32(uint32_t a) const
    {
        return static_cast<uint32_t>(bench.vram(a)) << 24 | bench.vram(a + 1) << 16 | bench.vram(a + 2) << 8 | bench.vram(a + 3);
    }
    // A string of bytes into work RAM at `at`.
    void ram_bytes(uint32_t at, const std::vector<uint8_t>& b)
    {
        for (size_t i = 0; i < b.size(); ++i)
            bench.ram8(at + static_cast<uint32_t>(i), b[i]);
    }
    void colours(uint8_t ink, uint8_t paper)
    {
        bench.ram8(0xFFCD06, ink);
        bench.ram8(0xFFCD07, paper);
    }
};

// The battery save RAM window at $200001-$20FFFF, enabled.
inline void battery_ram_on()
{
    machine.bus.sram_present = 1;
    machine.bus.sram_enabled = 1;
    machine.bus.sram_start = 0x200000;
    machine.bus.sram_end = 0x20FFFF;
    machine.bus.sram_size = 0x10000;
}

// The image's 64 save-signature bytes at $011C1A, which the real check ($011BE8) compares with a
// slot's.
inline void save_signature_in_image(GuestBench& b)
{
    ASSERT_TRUE(b.rom().pattern(0x011C1A, 64, [](uint32_t i) { return 0x41 + i; }));
}

// Signs the save slot at `slot`: the signature on odd addresses from slot + $5400.
inline void sign_slot(uint32_t slot)
{
    for (uint32_t i = 0; i < 64; ++i)
        m68k_write8(slot + 0x5400 + 2 * i, static_cast<uint8_t>(0x41 + i));
}

} // namespace title_test
