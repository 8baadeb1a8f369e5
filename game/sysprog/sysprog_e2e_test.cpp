// The system program end to end on the frame scheduler: the reset code (a stand-in) jumps to
// the boot; the main screen comes up with the device ready; a number is typed on the keypad
// with pad 1 and stored as record 2 by Start on the key "2"; the dial that follows (standing in
// as the quit of the open line; the call itself is tested over the link) leaves through the
// way out, which reaches the game's reset through the port's restart point.
#include <gtest/gtest.h>

#include <vector>

#include "game/sysprog/sysprog_test_support.h"
#include "port/hook/port_game_hook.h"
#include "runtime/dispatch/call_kit.h"
#include "port/restart/restart_point.h"

namespace {

struct SysprogEndToEnd : ::testing::Test {
    GuestBench bench;
    int resets = 0;
    uint32_t restarts_at_second_reset = 0;
    void SetUp() override
    {
        ASSERT_TRUE(bench.use(sysprog_test::routines()));
        port_reset();
        port_install();
        ASSERT_TRUE(sysprog_test::screen_data(bench));
        sysprog_test::battery_ram_on();
        ASSERT_TRUE(bench.rom().words(0x0FA1D4, {0x8004, 0x8174, 0x8238, 0x833C, 0x8407, 0x856C, 0x8600, 0x8700, 0x8800,
                                                 0x8900, 0x8A00, 0x8B00, 0x8C81, 0x8D3F, 0x8F02, 0x817C}));
        ASSERT_TRUE(bench.rom().be32(0x000004, 0x000224));
        ASSERT_TRUE(bench.rom().be8(0x0001C5, 0x30));
        machine.bus.port_ctrl[0] = machine.bus.port_ctrl[1] = 0x40;
        bench.ram16(0xFFFF18, 1); // the device reports ready
        // The reset code: the first time a jump into the system program, then parked.
        bench.stand_in(0x000224, [this] {
            resets += 1;
            if (resets == 1) {
                m68k_regs.a[7] = 0xFFFFFF00; // the stack the reset code sets up
                request_tail_call(0x0FA020);
                return;
            }
            restarts_at_second_reset = restart_point.restarts;
            bench.ram8(0xFFCDA0, 0);
            for (;;)
                korv_idle_poll_yield();
        });
        // The device (the driver and its tick) stands in; the link service runs and is counted;
        // the dialling sub-state leaves here.
        for (uint32_t at : {0x0FD80Eu, 0x0FD82Eu})
            bench.record_calls(at);
        bench.count_calls(0x0FACA4);
        bench.stand_in(0x0FB380, [] { request_tail_call(0x0FAA10); });
    }
    void TearDown() override { port_reset(); }
};

TEST_F(SysprogEndToEnd, ANumberStoredAsRecordTwoThenTheWayOut)
{
    // From the keypad cursor's start on "0": Up three times and Left to "1", A; Right to "2",
    // A; Start on "2". Each press is followed by a frame with nothing held.
    const std::vector<uint16_t> presses{PAD_UP, PAD_UP, PAD_UP, PAD_LEFT, PAD_A, PAD_RIGHT, PAD_A, PAD_START};
    int ready_at = -1;
    auto pads = [&](int frame) -> std::pair<uint16_t, uint16_t> {
        if (ready_at < 0 && bench.peek16(0xFFC540) == 0x8010 && bench.peek16(0xFFB040) != 0)
            ready_at = frame + 2;
        if (ready_at < 0 || frame < ready_at)
            return {0, 0};
        size_t step = static_cast<size_t>(frame - ready_at);
        if (step % 2 == 1 || step / 2 >= presses.size())
            return {0, 0};
        return {presses[step / 2], 0};
    };
    bench.start(0);
    for (int i = 0; i < 120 && resets < 2; ++i)
        bench.run_frames(1, pads);

    ASSERT_EQ(resets, 2) << "the way out reached the reset code";
    EXPECT_EQ(restarts_at_second_reset, 1u) << "through the restart point, not a native jump";
    // Record 2 in battery RAM: the signature and "12", then zeros.
    const uint32_t base = 0x20FF09 + 2 * 48;
    EXPECT_EQ(m68k_read8(base), 0x4B);
    EXPECT_EQ(m68k_read8(base + 2), 0x56);
    EXPECT_EQ(m68k_read8(base + 4), '1');
    EXPECT_EQ(m68k_read8(base + 6), '2');
    EXPECT_EQ(m68k_read8(base + 8), 0);
    EXPECT_EQ(m68k_read8(0x20FF09 + 4), 0) << "record 0 untouched";
    // The dial string, and the link state cleared by the way out.
    EXPECT_EQ(bench.peek32(0xFFC500), 0x02010331u);
    EXPECT_EQ(bench.peek16(0xFF0040), 0);
    EXPECT_EQ(bench.peek16(0xFFC402), 0);
    EXPECT_GE(bench.calls(0x0FACA4), 10) << "the V-blank service ran every frame";
}

} // namespace
