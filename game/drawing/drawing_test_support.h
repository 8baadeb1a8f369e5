#pragma once
// Shared pieces of the drawing tests: the bench with the drawing routines, VRAM read-back and
// the layout check of one routine.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/drawing/drawing_routines.h"
#include "game/kit/layout.h"
#include "game/testing/guest_bench.h"
#include "runtime/cpu/bus_access.h"
#include "runtime/cpu/m68k.h"

namespace drawing_test {

struct DrawingBench : ::testing::Test {
    GuestBench bench;
    void SetUp() override
    {
        ASSERT_TRUE(bench.use({register_drawing_routines}));
        m68k_write16(0xC00004, 0x8F02); // VDP auto-increment 2
    }
    uint32_t vram32(uint32_t a) const
    {
        return static_cast<uint32_t>(bench.vram(a)) << 24 | bench.vram(a + 1) << 16 | bench.vram(a + 2) << 8 |
               bench.vram(a + 3);
    }
    uint16_t vram16(uint32_t a) const { return static_cast<uint16_t>(bench.vram(a) << 8 | bench.vram(a + 1)); }
    // The VDP's write address := `a` (VRAM).
    static void vram_write_at(uint32_t a)
    {
        m68k_write32(0xC00004, 0x40000000u | (a & 0x3FFF) << 16 | (a >> 14 & 3));
    }
    void ram_bytes(uint32_t at, const std::vector<uint8_t>& b)
    {
        for (size_t i = 0; i < b.size(); ++i)
            bench.ram8(at + static_cast<uint32_t>(i), b[i]);
    }
    void ram_words(uint32_t at, const std::vector<uint16_t>& w)
    {
        for (size_t i = 0; i < w.size(); ++i)
            bench.ram16(at + 2 * static_cast<uint32_t>(i), w[i]);
    }
};

// Runs the routine at `entry` once after each set-up under one layout recorder: "" when every
// label held and the instructions run fill [entry, end) together with the `data` ranges.
inline std::string layout_of(GuestBench& bench, uint32_t entry, uint32_t end, const std::vector<std::function<void()>>& setups,
                             std::vector<std::pair<uint32_t, uint32_t>> data = {})
{
    kit::LayoutRecorder layout(entry);
    for (const auto& setup : setups) {
        if (setup)
            setup();
        layout.restart(entry);
        if (!bench.call(entry))
            return "the call did not return";
    }
    return layout.errors() + layout.tiles(entry, end, std::move(data));
}

} // namespace drawing_test
