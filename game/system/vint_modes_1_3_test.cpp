/*
 * Checks V-blank modes 1 and 3 by running their guest routines at $0054F0 and $005716 on a bench
 * machine and comparing bus accesses, VRAM, vertical scroll and cycles. The fixture fills the RAM
 * buffers with known data and poisons VRAM, so a test can name the areas a mode writes and demand
 * that the rest is untouched. Both routines are gated by the byte at $FF0120, which has to be set
 * before the call. One test goes through the V-blank routine at $00518C instead and covers modes
 * 0, 4 and 5 as well.
 */
#include <gtest/gtest.h>

#include <vector>

#include "game/system/system_routines.h"
#include "game/system/vblank_test_support.h"
#include "game/testing/guest_bench.h"
#include "runtime/bus/bus.h"
#include "runtime/cpu/m68k.h"
#include "runtime/machine/machine_state.h"

using namespace vblank_test;

namespace {

struct FullModes : ::testing::Test {
    GuestBench bench;
    void SetUp() override
    {
        ASSERT_TRUE(bench.use({register_system_routines}));
        // Bit 4 of register 1 enables DMA, without which no transfer would start; register 15
        // moves the VRAM address on by one word per write.
        machine.vdp.regs[1] = 0x74;
        machine.vdp.regs[15] = 2;
        fill_ram(bench, 0xFF0400, 0xFF0700, 0x0400);
        fill_ram(bench, 0xFF4500, 0xFF5300, 0x4500);
        fill_ram(bench, 0xFF8000, 0xFF9E00, 0x8000);
        bench.ram16(0xFF0200, 0xFFF0);
        bench.ram16(0xFF0202, 0x0008);
        poison_vram();
        for (unsigned i = 0; i < 40; ++i)
            machine.vdp.vsram[i] = 0x0123;
    }
};

TEST_F(FullModes, NothingHappensWhileTheGameIsNotWaiting)
{
    for (uint32_t mode : {0x0054F0u, 0x005716u}) {
        SCOPED_TRACE(mode);
        bench.ram8(0xFF0120, 0);
        // Countdown 1 is the value on which mode 3 switches plane A, so a missed gate would show
        // as a changed byte.
        bench.ram8(0xFFCDB3, 1);
        bench.ram8(0xFFCDB4, 0);
        uint64_t before = bus_access.ring.total;
        uint32_t cycles = run_cycles;
        ASSERT_TRUE(bench.call(mode));
        // The two accesses are the return address pushed by the call and the read of the flag; the
        // pop by RTS adds no entry.
        EXPECT_EQ(accesses_since(before), (std::vector<BusAccessEntry>{{0xFFFEFC, ACCESS_W32}, {0xFF0120, ACCESS_R8}}));
        EXPECT_EQ(run_cycles - cycles, 16u + 10 + 16);
        EXPECT_EQ(bench.peek8(0xFFCDB3), 1);
        VramCheck().rest_untouched(bench);
    }
}

TEST_F(FullModes, Mode1CopiesSpritesAndBothPlanesThenSetsTheScroll)
{
    bench.ram8(0xFF0120, 1);
    uint64_t before = bus_access.ring.total;
    ASSERT_TRUE(bench.call(0x0054F0));
    std::vector<BusAccessEntry> want = {{0xFFFEFC, ACCESS_W32}, {0xFF0120, ACCESS_R8}};
    for (uint32_t buffer : {0xFF0400u, 0xFF9000u, 0xFF8000u})
        append(want, fixed_dma(buffer, 0xFFFEFA));
    append(want, {{0xC00004, ACCESS_W32}, {0xFF0200, ACCESS_R16}, {0xC00000, ACCESS_W16}, {0xFF0202, ACCESS_R16},
                  {0xC00000, ACCESS_W16}, {0xC00004, ACCESS_W32}, {0xC00000, ACCESS_W16}, {0xC00000, ACCESS_W16}});
    EXPECT_EQ(accesses_since(before), want);
    VramCheck check;
    check.copied(bench, 0xD800, 0xFF0400, 80 * 8);
    check.copied(bench, 0xF000, 0xFF9000, 28 * 128);
    check.copied(bench, 0xE000, 0xFF8000, 28 * 128);
    check.word(bench, 0xDC00, 0xFFF0); // plane A first
    check.word(bench, 0xDC02, 0x0008);
    check.rest_untouched(bench);
    EXPECT_EQ(bench.vsram(0), 0x0000);
    EXPECT_EQ(bench.vsram(1), 0x0100);
    EXPECT_EQ(bench.vsram(2), 0x0123);
    EXPECT_EQ(machine.bus.z80_busreq, 0);
}

TEST_F(FullModes, Mode3SwitchesPlaneAEveryThirtiethWaitingFrame)
{
    // The countdown is lowered first, and only a result of 0 reloads 30 and flips the low bit of
    // the phase. A new phase of 0 copies $FF8000, while 1 or $FF copies $FF4500. From 1/1 that
    // gives 30/0 and $FF8000; a countdown of 0 wraps to 255 and switches nothing.
    struct Case {
        uint8_t countdown, phase;
        uint8_t countdown_after, phase_after;
        uint32_t plane_a; // 0: plane A not written
    } cases[] = {
        {1, 0, 30, 1, 0xFF4500},
        {1, 1, 30, 0, 0xFF8000},
        {1, 0xFE, 30, 0xFF, 0xFF4500},
        {2, 0, 1, 0, 0},
        {30, 1, 29, 1, 0},
        {0, 0, 255, 0, 0},
    };
    bench.ram8(0xFF0120, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.countdown) << "/" << int(c.phase));
        // Poisoned again for each case, or plane A from an earlier case would still be in VRAM and
        // fail the cases that must not write it.
        poison_vram();
        bench.ram8(0xFFCDB3, c.countdown);
        bench.ram8(0xFFCDB4, c.phase);
        ASSERT_TRUE(bench.call(0x005716));
        EXPECT_EQ(bench.peek8(0xFFCDB3), c.countdown_after);
        EXPECT_EQ(bench.peek8(0xFFCDB4), c.phase_after);
        VramCheck check;
        check.copied(bench, 0xD800, 0xFF0400, 80 * 8);
        check.copied(bench, 0xF000, 0xFF9000, 28 * 128);
        if (c.plane_a)
            check.copied(bench, 0xE000, c.plane_a, 28 * 128);
        check.filled(bench, 0xDC00, 224 * 4, 0x00);
        check.rest_untouched(bench);
        EXPECT_EQ(bench.vsram(0), 0x0123) << "mode 3 leaves the vertical scroll";
        EXPECT_EQ(machine.bus.z80_busreq, 0);
    }
}

TEST_F(FullModes, Mode3ClearsTheScrollTableAfterSpritesAndPlaneB)
{
    bench.ram8(0xFF0120, 1);
    bench.ram8(0xFFCDB3, 5);
    uint64_t before = bus_access.ring.total;
    ASSERT_TRUE(bench.call(0x005716));
    EXPECT_EQ(bus_access.ring.total - before, 1u + 1 + 2 + 13 + 13 + 1 + 448);
    // Of the 479 accesses the last 448 are the clearing words. The loop passes only if the entries
    // still held by the ring come from that tail, as the flag read or a command long would differ.
    std::vector<BusAccessEntry> seen = accesses_since(before);
    for (const BusAccessEntry& e : seen)
        EXPECT_EQ(e, (BusAccessEntry{0xC00000, ACCESS_W16}));
    EXPECT_EQ(machine.vdp.code, 1);
    EXPECT_EQ(machine.vdp.address, 0xDF80) << "448 words from $DC00";
}

// Through the V-blank routine and its mode table: each mode's sprite copy lands.
TEST_F(FullModes, TheVblankRoutineReachesEachModeThroughItsTableEntry)
{
    // Mode 0 starts 80 bytes later in the sprite table and copies 80 bytes less, so each copy ends
    // at $DA80; the source is $FF0400 in each case.
    struct Case {
        uint8_t mode;
        uint32_t sprite_vram, bytes;
    } cases[] = {{0, 0xD850, 560}, {1, 0xD800, 640}, {3, 0xD800, 640}, {4, 0xD800, 640}, {5, 0xD800, 640}};
    bench.record_calls(0x0137C6);
    ASSERT_TRUE(bench.call(0x00503C));
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        poison_vram();
        bench.ram8(0xFF0110, c.mode);
        bench.ram8(0xFFCDA0, 1);
        bench.ram8(0xFF0120, 1);
        bench.ram8(0xFFCD2E, 0);
        // Mode 4 only counts this down to 99, so it does not look up the weather tiles, for which
        // this fixture puts no table in ROM.
        bench.ram8(0xFFCD46, 100);
        bench.call_interrupt(0x00518C);
        for (uint32_t i = 0; i < c.bytes; ++i)
            ASSERT_EQ(bench.vram(c.sprite_vram + i), bench.peek8(0xFF0400 + i)) << i;
        EXPECT_EQ(bench.peek8(0xFF0120), 0);
    }
}

TEST_F(FullModes, CyclesOfAWaitingFrame)
{
    // DBF is charged 10 on its last pass too, so the clear costs 448 * 18 = 8064.
    struct Case {
        uint32_t routine;
        uint8_t countdown;
        uint32_t cycles;
    } cases[] = {
        // gate, three transfers, scroll set-ups and words, RTS
        {0x0054F0, 0, 16 + 10 + 3 * FIXED_DMA_CYCLES + 12 + 28 + 2 * 20 + 28 + 2 * 12 + 16},
        // gate, countdown (abs.L), two transfers, clear loop of 448 words, RTS
        {0x005716, 7, 16 + 10 + 20 + 10 + 2 * FIXED_DMA_CYCLES + 4 + 12 + 28 + 8 + 448 * (8 + 10) + 16},
        // the same with plane A's switch: the count reload and EORI (abs.L), LEA and one more
        // transfer
        {0x005716, 1,
         16 + 10 + 20 + 10 + 20 + 24 + 12 + 10 + (FIXED_DMA_CYCLES - 12) + 10 + 2 * FIXED_DMA_CYCLES + 4 + 12 + 28 + 8 +
             448 * (8 + 10) + 16},
    };
    bench.ram8(0xFF0120, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.routine << " " << int(c.countdown));
        bench.ram8(0xFFCDB3, c.countdown);
        bench.ram8(0xFFCDB4, 1);
        uint32_t before = run_cycles;
        ASSERT_TRUE(bench.call(c.routine));
        EXPECT_EQ(run_cycles - before, c.cycles);
    }
}

} // namespace
