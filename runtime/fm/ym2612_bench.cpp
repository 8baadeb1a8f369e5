/*
 * Measures how fast the FM engine renders stereo samples while all six channels are keyed on. One
 * setup routine programs the patch through the write ports, then the timed loop calls generate()
 * on the same chip, so envelopes and phases carry over between iterations.
 */
#include "runtime/fm/ym2612.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// All six channels keyed on with a four-operator patch (algorithm 4, feedback 5); with lfo, the
// LFO runs and every channel has tremolo and vibrato.
void setup_six_channels(Ym2612& chip, bool lfo) {
    auto wr = [&](uint32_t part, uint8_t reg, uint8_t val) {
        chip.write(part * 2, reg);
        chip.write(part * 2 + 1, val);
    };
    for (uint32_t part = 0; part < 2; ++part)
        for (uint8_t c = 0; c < 3; ++c) {
            wr(part, uint8_t(0xb0 + c), 0x2c);
            wr(part, uint8_t(0xb4 + c), lfo ? 0xf5 : 0xc0);
            for (uint8_t slot = 0; slot < 4; ++slot) {
                uint8_t o = uint8_t(c + slot * 4);
                wr(part, uint8_t(0x30 + o), uint8_t(0x01 + slot));
                wr(part, uint8_t(0x40 + o), uint8_t(slot * 6));
                wr(part, uint8_t(0x50 + o), 0x1f);
                // Bit 7 lets tremolo reach this operator; the channel's depth in $B4 has no effect
                // without it.
                wr(part, uint8_t(0x60 + o), lfo ? 0x85 : 0x05);
                wr(part, uint8_t(0x70 + o), 0x02);
                wr(part, uint8_t(0x80 + o), 0x4f);
            }
            // The high byte is only latched until the low byte write commits both, so it goes
            // first. Part 1, c = 1 gives $25 then $7A: block 4, F-number $57A.
            wr(part, uint8_t(0xa4 + c), uint8_t(0x20 + c * 4 + part));
            wr(part, uint8_t(0xa0 + c), uint8_t(0x69 + c * 17));
        }
    wr(0, 0x22, lfo ? 0x0c : 0x00);
    // Key-on codes skip 3: part 1's channels are 4-6.
    for (uint8_t ch : {0, 1, 2, 4, 5, 6}) wr(0, 0x28, uint8_t(0xf0 | ch));
}

void BM_GenerateSixChannels(benchmark::State& state, FmVariant variant, bool lfo) {
    Ym2612 chip(variant);
    setup_six_channels(chip, lfo);
    std::vector<int32_t> buf(2 * 1024);
    for (auto _ : state) {
        chip.generate(buf.data(), 1024);
        benchmark::DoNotOptimize(buf.data());
    }
    // Items are stereo samples; real time needs about 53267 per second (7670453 / 144).
    state.SetItemsProcessed(int64_t(state.iterations()) * 1024);
}
BENCHMARK_CAPTURE(BM_GenerateSixChannels, ym2612, FmVariant::Ym2612, false);
BENCHMARK_CAPTURE(BM_GenerateSixChannels, ym3438, FmVariant::Ym3438, false);
BENCHMARK_CAPTURE(BM_GenerateSixChannels, ym2612_lfo, FmVariant::Ym2612, true);

}  // namespace
