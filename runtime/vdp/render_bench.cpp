// One 320 x 224 frame of a busy VDP state: both planes scrolled per line, a 3-row window,
// 80 sprites of mixed sizes (more than 20 on some lines), shadow/highlight on.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "runtime/vdp/render.h"

namespace {

void build_busy_state(VdpState& v)
{
    std::memset(&v, 0, sizeof v);
    std::mt19937 rng(7);
    // Patterns 0-1023 with mixed transparency; name tables below pick from them.
    for (unsigned i = 0; i < 0x8000; ++i) {
        unsigned hi = rng() % 3 ? rng() % 16 : 0, lo = rng() % 3 ? rng() % 16 : 0;
        v.vram[i] = uint8_t(hi << 4 | lo);
    }
    v.regs[1] = 0x74;
    v.regs[2] = 0x30;  // plane A 0xC000
    v.regs[3] = 0x2C;  // window 0xB000
    v.regs[4] = 0x07;  // plane B 0xE000
    v.regs[5] = 0x54;  // sprites 0xA800
    v.regs[7] = 0x20;
    v.regs[11] = 0x03; // per-line H-scroll
    v.regs[12] = 0x89; // 40 cells, shadow/highlight
    v.regs[13] = 0x2B; // H-scroll 0xAC00
    v.regs[16] = 0x01; // 64 x 32
    v.regs[18] = 0x03; // window over the top 3 rows
    auto put16 = [&](unsigned a, unsigned w) {
        v.vram[a & 0xFFFF] = uint8_t(w >> 8);
        v.vram[(a + 1) & 0xFFFF] = uint8_t(w);
    };
    for (unsigned i = 0; i < 64 * 32; ++i) {
        put16(0xC000 + i * 2, rng() & 0xFBFF); // random priority, palette, flips, pattern < 1024
        put16(0xE000 + i * 2, rng() & 0xFBFF);
    }
    for (unsigned i = 0; i < 64 * 3; ++i) put16(0xB000 + i * 2, rng() & 0xFBFF);
    for (unsigned line = 0; line < 224; ++line) {
        put16(0xAC00 + line * 4, line * 3);
        put16(0xAC00 + line * 4 + 2, 1000 - line);
    }
    v.vsram[0] = 5;
    v.vsram[1] = 17;
    for (unsigned i = 0; i < 80; ++i) {
        unsigned a = 0xA800 + i * 8;
        // 30 sprites crowd lines 100-131; the rest spread over the screen.
        unsigned y = i < 30 ? 100 + rng() % 16 : rng() % 224;
        unsigned x = 128 + rng() % 330 - 10;
        put16(a, y + 128);
        v.vram[a + 2] = uint8_t(rng() & 0x0F);
        v.vram[a + 3] = uint8_t(i + 1 < 80 ? i + 1 : 0);
        put16(a + 4, rng() & 0xE3FF);
        put16(a + 6, x);
    }
}

void BM_RenderBusyFrame(benchmark::State& state)
{
    static VdpState v;
    build_busy_state(v);
    ScanlineIndices out;
    for (auto _ : state) {
        for (unsigned line = 0; line < 224; ++line) {
            vdp_render_line(v, line, out);
            benchmark::DoNotOptimize(out.index);
        }
        benchmark::ClobberMemory();
    }
    state.SetLabel("one 320x224 frame per iteration");
}
BENCHMARK(BM_RenderBusyFrame)->Unit(benchmark::kMicrosecond);

} // namespace
