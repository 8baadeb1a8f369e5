// Layouts of the system routines: over runs that take every path, the kit's instruction
// lengths summed from each entry reach the call sites and return addresses the routines'
// descriptions give and fill the span to the next routine or table exactly.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "game/kit/layout.h"
#include "game/system/system_routines.h"
#include "game/system/vblank_test_support.h"
#include "game/testing/guest_bench.h"
#include "runtime/cpu/m68k.h"
#include "runtime/machine/machine_state.h"

using namespace vblank_test;

namespace {

struct LayoutRun {
    uint32_t entry;
    std::function<void(GuestBench&)> prepare; // may be empty
    bool interrupt = false;                   // entered as the V-blank service is
};

struct CallSite {
    uint32_t site, target, return_address;
};

struct Span {
    const char* name;
    uint32_t from, to;                                // the routines' span: [from, to)
    std::vector<LayoutRun> runs;                            // together they take every path
    std::vector<CallSite> calls;                      // the calls made from the span, in order of first use
    std::vector<std::pair<uint32_t, uint32_t>> data = {}; // tables inside the span
};

struct SystemLayout : ::testing::Test {
    GuestBench bench;
    void SetUp() override
    {
        ASSERT_TRUE(bench.use({register_system_routines}));
        machine.vdp.regs[1] = 0x74;
        machine.vdp.regs[15] = 2;
    }
    void check(const Span& s)
    {
        SCOPED_TRACE(s.name);
        kit::LayoutRecorder layout(s.runs.front().entry);
        for (size_t i = 0; i < s.runs.size(); ++i) {
            SCOPED_TRACE(i);
            const LayoutRun& r = s.runs[i];
            if (r.prepare)
                r.prepare(bench);
            layout.restart(r.entry);
            ASSERT_TRUE(r.interrupt ? bench.call_interrupt(r.entry) : bench.call(r.entry));
        }
        EXPECT_EQ(layout.errors(), "");
        EXPECT_EQ(layout.tiles(s.from, s.to, s.data), "");
        std::vector<CallSite> seen;
        for (const kit::LayoutCall& c : layout.calls_from(s.from, s.to)) {
            bool known = false;
            for (const CallSite& k : seen)
                known = known || (k.site == c.site && k.target == c.target);
            if (!known)
                seen.push_back({c.site, c.target, c.return_address});
        }
        ASSERT_EQ(seen.size(), s.calls.size());
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].site, s.calls[i].site) << i;
            EXPECT_EQ(seen[i].target, s.calls[i].target) << i;
            EXPECT_EQ(seen[i].return_address, s.calls[i].return_address) << i;
        }
    }
};

auto ram8(uint32_t at, uint8_t v) { return [=](GuestBench& b) { b.ram8(at, v); }; }
auto both(std::function<void(GuestBench&)> a, std::function<void(GuestBench&)> c)
{
    return [=](GuestBench& b) {
        a(b);
        c(b);
    };
}

// Modes 1, 5, 2 and 3 lie back to back from $0054F0 to mode 4's entry; mode 4 ends at its
// weather table, whose four longs lead to the ring transfer. Each mode runs with the wait flag
// down (the early return) and up; mode 3 with and without the switch of plane A's image, to
// each image; mode 4 counting, and stepping in weathers 0 (nothing), 2 (a record's tiles) and
// 3 in phase 0 (its own record) and phase 1 (the clear).
TEST_F(SystemLayout, FullScreenBitmapBlinkAndBattleModes)
{
    auto waiting = ram8(0xFF0120, 1);
    auto idle = ram8(0xFF0120, 0);
    auto weather = [](uint8_t w, uint8_t phase) {
        return [=](GuestBench& b) {
            b.ram8(0xFF0120, 1);
            b.ram8(0xFFCD46, 1);
            b.ram8(0xFFCD47, phase);
            b.ram8(0xFFCDAA, w);
        };
    };
    for (unsigned k = 0; k < 4; ++k) {
        ASSERT_TRUE(bench.rom().be32(0x0059AE + 4 * k, 0x060000 + 0x20 * k));
        for (unsigned p = 0; p < 3; ++p) {
            ASSERT_TRUE(bench.rom().be32(0x060000 + 0x20 * k + 6 * p, source_long(0xFF4000)));
            ASSERT_TRUE(bench.rom().be16(0x060004 + 0x20 * k + 6 * p, source_word(0xFF4000)));
        }
    }
    check({"modes 1, 5, 2 and 3",
           0x0054F0,
           0x005876,
           {{0x0054F0, idle},
            {0x0054F0, waiting},
            {0x005602, idle},
            {0x005602, waiting},
            {0x005714, nullptr},
            {0x005716, idle},
            {0x005716, both(waiting, ram8(0xFFCDB3, 5))},
            {0x005716, both(both(waiting, ram8(0xFFCDB3, 1)), ram8(0xFFCDB4, 1))},
            {0x005716, both(both(waiting, ram8(0xFFCDB3, 1)), ram8(0xFFCDB4, 0))}},
           {}});
    check({"mode 4",
           0x005876,
           0x0059BE,
           {{0x005876, idle},
            {0x005876, both(waiting, ram8(0xFFCD46, 5))},
            {0x005876, weather(0, 0)},
            {0x005876, weather(2, 1)},
            {0x005876, weather(3, 2)},
            {0x005876, weather(3, 0)}},
           {{0x005968, 0x00514E, 0x00596C}},
           {{0x0059AE, 0x0059BE}}});
}

// The DMA fill ends at the V-blank routine's entry.
TEST_F(SystemLayout, VramClearDma)
{
    check({"vram_clear_dma",
           0x00514E,
           0x00518C,
           {{0x00514E, [](GuestBench&) {
                 m68k_regs.d[5] = 0x0200;
                 m68k_regs.d[7] = 0x0A200003;
             }}},
           {}});
}

} // namespace
