// The boot end to end: a fixture image through the port's restartable entry and the frame
// scheduler, from the reset code through the opening and the soft reset that a Start
// press asks for, to the jump to the title screen.
#include <gtest/gtest.h>

#include <vector>

#include "game/kit/kit.h"
#include "game/system/system_routines.h"
#include "game/testing/boot_fixture.h"
#include "game/testing/guest_bench.h"
#include "game/sequences/sequences_routines.h"
#include "game/testing/sequence_fixture.h"
#include "game/title/title_routines.h"
#include "port/hook/port_game_hook.h"
#include "port/restart/restart_point.h"
#include "runtime/bus/bus.h"
#include "runtime/machine/machine_state.h"
#include "tools/fixture/fixture_image.h"

namespace {

using namespace kit;

constexpr uint32_t SEQUENCE_TRANSFERS = 0x0B0F00;

uint8_t driver_byte(uint32_t address) { return boot_fixture_driver_byte(address); }

std::vector<uint8_t> fixture_image()
{
    FixtureImage img;
    EXPECT_TRUE(boot_fixture_tables(img)) << img.last_error();
    EXPECT_TRUE(sequence_fixture_streams(img) && sequence_fixture_transfers(img, SEQUENCE_TRANSFERS)) << img.last_error();
    return img.finish();
}

// What the stand-ins saw.
int title_entries;
uint32_t title_a7;
uint16_t title_sr;
std::vector<uint8_t> title_new_presses;

bool wait_for_vblank(uint32_t site)
{
    return korv_jsr(site, 0x005AC6, site + 4, timing::BSR, dispatch_slot<0x005AC6>());
}

struct BootEndToEnd : ::testing::Test {
    GuestBench bench;
    void SetUp() override
    {
        std::vector<uint8_t> image = fixture_image();
        ASSERT_EQ(image.size(), FIXTURE_IMAGE_SIZE);
        ASSERT_TRUE(bench.rom().bytes(0, image));
        machine_reset(); // battery-RAM window from the image header
        ASSERT_TRUE(bench.use({register_system_routines, register_title_routines, register_sequences_routines}));
        port_reset();
        port_install();
        title_entries = 0;
        title_new_presses.clear();
        bench.record_calls(0x0FA006); // expansion-port probe: no device
        bench.record_calls(0x0054F0); // V-blank mode 1
        bench.stand_in(SEQUENCE_TRANSFERS, [] {}); // mode 6's transfer routines
        // The title: notes how it was entered, then watches pad 1's new presses.
        bench.stand_in(0x005EAA, [] {
            title_entries += 1;
            title_a7 = m68k_regs.a[7];
            title_sr = m68k_regs.sr;
            for (;;) {
                if (wait_for_vblank(0x005EB0))
                    return;
                title_new_presses.push_back(m68k_read8(0xFF0141));
            }
        });
    }
    void TearDown() override { port_reset(); }
};

TEST_F(BootEndToEnd, StartInTheOpeningRestartsIntoTheTitleWithStartHeld)
{
    bench.start(0);
    int pressed_at = -1, released_at = -1;
    auto pads = [&](int frame) -> std::pair<uint16_t, uint16_t> {
        if (pressed_at < 0 && bench.peek8(0xFF0100) == 1) // the opening's first frames
            pressed_at = frame + 3;
        if (released_at < 0 && title_new_presses.size() >= 5)
            released_at = frame;
        bool start = pressed_at >= 0 && frame >= pressed_at && (released_at < 0 || frame >= released_at + 2);
        if (released_at >= 0 && frame < released_at + 2)
            start = false;
        return {start ? PAD_START : 0, 0};
    };
    for (int i = 0; i < 200 && title_new_presses.size() < 12; ++i)
        bench.run_frames(1, pads);

    ASSERT_GE(pressed_at, 0) << "the opening was reached";
    ASSERT_EQ(title_entries, 1);
    EXPECT_EQ(restart_point.restarts, 1u);
    EXPECT_EQ(restart_point.pending_soft_reset, 0u);
    EXPECT_EQ(title_a7, GAME_STACK_TOP);
    EXPECT_EQ(title_sr & 0x0700, 0x0300);
    EXPECT_EQ(bench.calls(0x0FA006), 1) << "the probe ran at the boot only";
    EXPECT_GE(bench.calls(0x0054F0), 1) << "mode 1 after the restart";

    // Start held through the restart: not newly pressed until released and pressed again.
    ASSERT_GE(title_new_presses.size(), 12u);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(title_new_presses[i], 0) << i;
    int presses = 0;
    for (uint8_t b : title_new_presses)
        presses += (b & 0x80) ? 1 : 0;
    EXPECT_EQ(presses, 1);

    for (uint32_t a = 0; a < 0x10000; ++a)
        ASSERT_EQ(bench.vram(a), 0) << a;
    for (unsigned i = 0; i < 64; ++i)
        EXPECT_EQ(bench.cram(i), 0) << i;
    EXPECT_EQ(bench.vsram(0), 0);
    EXPECT_EQ(bench.vsram(1), 0);
    EXPECT_EQ(bench.vdp_reg(1), 0x74);
    EXPECT_EQ(bench.peek8(0xFF0110), 1);
    EXPECT_EQ(bench.peek8(0xFF0100), 0);
    for (uint32_t z = 0; z <= 0x1114; ++z)
        ASSERT_EQ(bench.z80_ram(z), driver_byte(0x0C3E78 + z)) << z;
}

} // namespace
