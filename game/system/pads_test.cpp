/*
 * Runs the pad routines by their 68000 addresses against pad words set by hand, and checks the
 * bytes they leave at $FF0140-$FF0143. The fixture runs the port set-up before a test starts, and
 * read() then stands for one frame. The held bytes stay in work RAM between calls and decide what
 * counts as newly pressed, so the order of the reads is part of each expectation. The last test
 * checks cycles, code layout and bus accesses instead.
 */
#include <gtest/gtest.h>

#include <vector>

#include "game/kit/layout.h"
#include "game/system/system_routines.h"
#include "runtime/cpu/bus_access.h"
#include "game/testing/guest_bench.h"
#include "runtime/cpu/m68k.h"
#include "runtime/bus/bus.h"
#include "runtime/machine/machine_state.h"

namespace {

struct Pads : ::testing::Test {
    GuestBench bench;
    void SetUp() override
    {
        ASSERT_TRUE(bench.use({register_system_routines}));
        ASSERT_TRUE(bench.call(0x00503C)); // pad_init
    }
    // A failed assertion here ends only this helper; the calling test carries on.
    void read(uint16_t p1, uint16_t p2)
    {
        machine.bus.pad_word[0] = p1;
        machine.bus.pad_word[1] = p2;
        ASSERT_TRUE(bench.call(0x0050F0));
    }
};

TEST_F(Pads, PadInitMakesThAnOutputOnThreePorts)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(machine.bus.port_ctrl[i], 0x40) << i;
    EXPECT_EQ(m68k_regs.d[0], 0x40u);
}

TEST_F(Pads, HeldAndNewlyPressedOverFrames)
{
    // Bits from 7 down are Start, A, C, B, Right, Left, Down, Up. New is held AND (held XOR
    // previous): in the fourth frame $C0 after $40 differs in $80, so only Start is new.
    struct Frame {
        uint16_t p1, p2;
        uint8_t held1, new1, held2, new2;
    } frames[] = {
        {PAD_A | PAD_START, 0, 0xC0, 0xC0, 0x00, 0x00},
        {PAD_A | PAD_START, 0, 0xC0, 0x00, 0x00, 0x00},
        {PAD_A, PAD_UP | PAD_C, 0x40, 0x00, 0x21, 0x21},   // Start released: no new press
        {PAD_A | PAD_START, PAD_UP, 0xC0, 0x80, 0x01, 0x00}, // pressed again
        {0, 0, 0x00, 0x00, 0x00, 0x00},
        {PAD_B | PAD_RIGHT | PAD_LEFT | PAD_DOWN, PAD_START, 0x1E, 0x1E, 0x80, 0x80},
        {PAD_X | PAD_Y | PAD_Z | PAD_MODE, 0, 0x00, 0x00, 0x00, 0x00}, // never seen by the game
    };
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.p1);
        read(f.p1, f.p2);
        EXPECT_EQ(bench.peek8(0xFF0140), f.held1);
        EXPECT_EQ(bench.peek8(0xFF0141), f.new1);
        EXPECT_EQ(bench.peek8(0xFF0142), f.held2);
        EXPECT_EQ(bench.peek8(0xFF0143), f.new2);
        EXPECT_EQ(bench.peek8(0xFF0140), f.p1 & 0xFF);
        EXPECT_EQ(m68k_regs.a[0], 0xFF0144u);
        EXPECT_EQ(m68k_regs.a[1], 0xA10005u);
        EXPECT_EQ(machine.bus.z80_busreq, 0) << "bus given back";
    }
}

TEST_F(Pads, SixButtonPadReadsAsThreeButtons)
{
    machine.bus.six_button[0] = 1;
    // Repeated so that state left in the port by one read would show in the next.
    for (int i = 0; i < 3; ++i) {
        read(PAD_START | PAD_X | PAD_MODE, 0);
        EXPECT_EQ(bench.peek8(0xFF0140), 0x80);
    }
}

TEST_F(Pads, PadsStateResetCountsEveryButtonAsHeld)
{
    m68k_regs.d[0] = 0x1234;
    ASSERT_TRUE(bench.call(0x005AE2));
    EXPECT_EQ(bench.peek16(0xFF0140), 0xFF00);
    EXPECT_EQ(bench.peek16(0xFF0142), 0xFF00);
    EXPECT_EQ(m68k_regs.d[0], 0x1234u);
    // The reset left $FF as held: $FF XOR $80 is $7F, and $7F AND $80 is 0, so Start is not new
    // until a read has seen it released.
    read(PAD_START, PAD_A);
    EXPECT_EQ(bench.peek8(0xFF0141), 0x00);
    EXPECT_EQ(bench.peek8(0xFF0143), 0x00);
    read(0, 0);
    read(PAD_START, 0);
    EXPECT_EQ(bench.peek8(0xFF0141), 0x80);
}

// pads_read from $0050F0 and pad_read_port up to $00514E, laid out: the calls at $00510E (4
// bytes) and $005114 (BSR.S) return to $005112 and $005116, and the 6 bytes before the RTS at
// $00511C are CLR.W $A11100, which reads the word before it writes 0. The time is the sum of
// the instructions so laid out.
TEST_F(Pads, LayoutTimeAndTheClrOfTheBusRelease)
{
    kit::LayoutRecorder layout(0x0050F0);
    uint32_t before = run_cycles;
    read(PAD_A, PAD_B);
    // PORT adds up to 142 cycles, each NOP pair counted as 8. With one pass of the grant poll (20
    // + 10), the whole read takes 438.
    constexpr uint32_t PORT = 12 + 8 + 8 + 10 + 8 + 12 + 8 + 8 + 8 + 4 + 4 + 4 + 8 + 4 + 8 + 4 + 8 + 16;
    EXPECT_EQ(run_cycles - before, 20u + 20 + 10 + 12 + 12 + 18 + PORT + 8 + 18 + PORT + 20 + 16);
    EXPECT_EQ(layout.errors(), "");
    EXPECT_EQ(layout.tiles(0x0050F0, 0x00514E), "");
    std::vector<kit::LayoutCall> calls = layout.calls_from(0x0050F0, 0x00511E);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].site, 0x00510Eu);
    EXPECT_EQ(calls[0].return_address, 0x005112u);
    EXPECT_EQ(calls[1].site, 0x005114u);
    EXPECT_EQ(calls[1].return_address, 0x005116u);
    // The ring holds 64 entries, hence the mask; the CLR's read and write must be the last two.
    const BusAccessEntry& read_back = bus_access.ring.entries[(bus_access.ring.counter - 2) & 63];
    const BusAccessEntry& release = bus_access.ring.entries[(bus_access.ring.counter - 1) & 63];
    EXPECT_EQ(read_back.address & 0xFFFFFF, 0xA11100u);
    EXPECT_EQ(read_back.kind, ACCESS_R16);
    EXPECT_EQ(release.address & 0xFFFFFF, 0xA11100u);
    EXPECT_EQ(release.kind, ACCESS_W16);
}

} // namespace
