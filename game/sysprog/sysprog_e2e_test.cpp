// The system program end to end on the frame scheduler: the reset code (a stand-in) jumps to
// the boot; the main screen comes up with the device ready; a number is typed on the keypad
// with pad 1 and stored as record 2 by Start on the key "2"; the dial that follows hands the
// dial string to the link driver, whose device (played in the driver's H-interrupt service,
// image code with no routine here) reports the call made; no first exchange comes, and on the
// link-failure screen the second option takes the way out, which reaches the game's reset
// through the port's restart point. The driver and its tick run throughout.
#include <gtest/gtest.h>

#include <vector>

#include "game/link/link_test_support.h"
#include "game/sysprog/sysprog_test_support.h"
#include "port/hook/port_game_hook.h"
#include "runtime/dispatch/call_kit.h"
#include "port/restart/restart_point.h"

namespace {

struct SysprogEndToEnd : ::testing::Test {
    GuestBench bench;
    int resets = 0;
    uint32_t restarts_at_second_reset = 0;
    std::vector<std::pair<uint32_t, uint32_t>> functions; // the driver's (D0, D1), in order of call
    std::vector<uint8_t> handed_over; // the dial buffer when the device took the dial
    uint16_t connected_at_reset = 0;
    void SetUp() override
    {
        std::vector<RegistrationFn> routines = sysprog_test::routines();
        routines.push_back(register_link_routines);
        ASSERT_TRUE(bench.use(routines));
        link_test::write_tables(bench.rom());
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
            connected_at_reset = bench.peek16(0xFFFF14);
            bench.ram8(0xFFCDA0, 0);
            for (;;)
                korv_idle_poll_yield();
        });
        // The driver's calls noted; its tick and the link service counted.
        ASSERT_TRUE(bench.observe_calls(0x0FD80E, [this] { functions.push_back({m68k_regs.d[0], m68k_regs.d[1]}); }));
        ASSERT_TRUE(bench.count_calls(0x0FD82E));
        ASSERT_TRUE(bench.count_calls(0x0FACA4));
        // The device: an operation handed over (busy, operation 3) ends with the call made, the
        // link then watched. The system program's own H-blank routine leaves nothing.
        bench.stand_in(0x0FDEF6, [this] {
            if (bench.peek16(0xFFFF0C) != 1 || bench.peek8(0xFFFF2F) != 3)
                return;
            for (uint32_t i = 0; i < 32; ++i)
                handed_over.push_back(bench.peek8(0xFFFF36 + i));
            bench.ram16(0xFFFF0E, 1);
            bench.ram16(0xFFFF0C, 0);
            bench.ram8(0xFFFF34, 1);
        });
        bench.stand_in(0x0FAC90, nullptr);
    }
    void TearDown() override { port_reset(); }
};

TEST_F(SysprogEndToEnd, ANumberStoredAsRecordTwoDialledThenTheWayOut)
{
    // From the keypad cursor's start on "0": Up three times and Left to "1", A; Right to "2",
    // A; Start on "2". Each press is followed by a frame with nothing held. On the link-failure
    // screen: Down to the second option, A.
    const std::vector<uint16_t> presses{PAD_UP, PAD_UP, PAD_UP, PAD_LEFT, PAD_A, PAD_RIGHT, PAD_A, PAD_START};
    const std::vector<uint16_t> leave{PAD_DOWN, PAD_A};
    int ready_at = -1, failed_at = -1;
    auto script = [](const std::vector<uint16_t>& keys, int from, int frame) -> uint16_t {
        if (from < 0 || frame < from)
            return 0;
        size_t step = static_cast<size_t>(frame - from);
        return step % 2 == 1 || step / 2 >= keys.size() ? 0 : keys[step / 2];
    };
    auto pads = [&](int frame) -> std::pair<uint16_t, uint16_t> {
        if (ready_at < 0 && bench.peek16(0xFFC540) == 0x8010 && bench.peek16(0xFFB040) != 0)
            ready_at = frame + 2;
        if (failed_at < 0 && bench.peek16(0xFFC540) == 0x800C)
            failed_at = frame + 2;
        return {static_cast<uint16_t>(script(presses, ready_at, frame) | script(leave, failed_at, frame)), 0};
    };
    bench.start(0);
    for (int i = 0; i < 2400 && resets < 2; ++i)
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
    // The driver: set up with the link (0, 4 and 8 with D1 = 1), the dial (3), the failure
    // screen's device mode (5 with D1 = 1), the link reset on the way out (0).
    std::vector<uint32_t> numbers;
    for (auto& f : functions)
        numbers.push_back(f.first);
    ASSERT_EQ(numbers, (std::vector<uint32_t>{0, 4, 8, 3, 5, 0}));
    EXPECT_EQ(functions[1].second, 1u);
    EXPECT_EQ(functions[2].second, 1u);
    EXPECT_EQ(functions[4].second, 1u);
    // The dial string as the driver handed it over: the three header bytes, "12" and its end.
    ASSERT_GE(handed_over.size(), 6u);
    EXPECT_EQ(std::vector<uint8_t>(handed_over.begin(), handed_over.begin() + 6),
              (std::vector<uint8_t>{0x02, 0x01, 0x03, '1', '2', 0x00}));
    // The driver's tick: in every V-blank of the wait for the first exchange, and it found the
    // watched link up at its poll (no device: register 2 reads with the connection bit set).
    EXPECT_GE(bench.calls(0x0FD82E), 1801);
    EXPECT_EQ(connected_at_reset, 1);
}

} // namespace
