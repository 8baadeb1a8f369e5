#pragma once
// The bench of the sequence tests: every game routine registered, a fixture image, and the
// mode-6 transfer table at $0049FA pointing at stand-ins that count their calls.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "game/game_routines.h"
#include "game/testing/boot_fixture.h"
#include "game/testing/guest_bench.h"
#include "game/testing/sequence_fixture.h"
#include "port/hook/port_game_hook.h"
#include "port/restart/restart_point.h"
#include "runtime/bus/bus.h"
#include "runtime/machine/machine_state.h"
#include "tools/fixture/fixture_image.h"

namespace seq_test {

constexpr uint32_t TRANSFERS = 0x0B0000; // transfer routine n stood in at TRANSFERS + $10 n

struct SequenceBench : ::testing::Test {
    GuestBench bench;
    std::array<int, 10> transfer_calls{};
    // The request byte each V-blank found, in order.
    std::vector<uint8_t> requests;

    void SetUp() override
    {
        FixtureImage img;
        ASSERT_TRUE(boot_fixture_tables(img)) << img.last_error();
        ASSERT_TRUE(sequence_fixture_streams(img)) << img.last_error();
        for (uint32_t n = 0; n < 10; ++n)
            ASSERT_TRUE(img.place_be32(0x0049FA + 4 * n, TRANSFERS + 0x10 * n)) << img.last_error();
        build_image(img);
        ASSERT_TRUE(bench.rom().bytes(0, img.finish()));
        machine_reset();
        ASSERT_TRUE(bench.use({register_game_routines}));
        port_reset();
        port_install();
        for (uint32_t n = 0; n < 10; ++n) {
            bench.stand_in(TRANSFERS + 0x10 * n, [this, n] {
                transfer_calls[n] += 1;
                requests.push_back(static_cast<uint8_t>(n));
            });
        }
    }
    void TearDown() override { port_reset(); }
    // The test's own data, laid into the image before it is finished.
    virtual void build_image(FixtureImage&) {}
};

} // namespace seq_test

namespace seq_test {

// Every call of wait_vblank, by the return address its caller pushed, with the frame it began in.
struct WaitTrace {
    struct Wait {
        uint32_t ret;
        int frame;
    };
    std::vector<Wait> waits;
    int count(uint32_t ret) const
    {
        int n = 0;
        for (const Wait& w : waits)
            n += w.ret == ret;
        return n;
    }
    // Index of the first wait returning to `ret` at or after index `from`; -1 when none.
    int first(uint32_t ret, size_t from = 0) const
    {
        for (size_t i = from; i < waits.size(); ++i)
            if (waits[i].ret == ret)
                return static_cast<int>(i);
        return -1;
    }
};

// Wraps wait_vblank: notes the call, calls `each` (before the frame passes), runs the real wait.
template <class F>
void trace_waits(GuestBench& bench, WaitTrace* trace, F each)
{
    NativeRoutine real = dispatch_lookup(0x005AC6);
    bench.stand_in(0x005AC6, [&bench, trace, each, real] {
        trace->waits.push_back({m68k_peek32(m68k_regs.a[7]) & 0xFFFFFF, bench.frames_run()});
        each(trace->waits.back());
        real();
    });
}

} // namespace seq_test

namespace seq_test {

// wait_vblank stood in by what the sequences wait for: the frame timer counted down, the pads'
// new presses from a script (frame number -> $FF0141). For routines run by call().
struct QuietFrames {
    int frames = 0;
    std::function<uint8_t(int)> pressed = [](int) { return uint8_t(0); };
    void install(GuestBench& bench)
    {
        bench.stand_in(0x005AC6, [this, &bench] {
            m68k_regs.sr = static_cast<uint16_t>((m68k_regs.sr & ~0x0700) | 0x0300);
            frames += 1;
            if (uint16_t t = bench.peek16(0xFF0150))
                bench.ram16(0xFF0150, static_cast<uint16_t>(t - 1));
            bench.ram8(0xFF0141, pressed(frames));
        });
    }
};

// Start pressed every `period` frames.
inline std::function<uint8_t(int)> start_every(int period)
{
    return [period](int frame) { return uint8_t(frame % period == 0 ? 0x80 : 0); };
}

} // namespace seq_test
