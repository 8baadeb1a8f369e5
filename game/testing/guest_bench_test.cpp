#include "game/testing/guest_bench.h"

#include <gtest/gtest.h>

#include "runtime/cpu/bus_access.h"
#include "runtime/cpu/m68k.h"
#include "runtime/dispatch/call_kit.h"

namespace {

void pushes_and_keeps() { m68k_regs.a[7] -= 4; }

void calls_then_jumps()
{
    KORV_JSR(0x001000, 0x002000, 0x001006, 20);
    KORV_TAIL(0x003000);
}

TEST(GuestBench, FreshMachineWithStackTopAndEmptyTable)
{
    GuestBench bench;
    EXPECT_EQ(m68k_regs.a[7], GAME_STACK_TOP);
    EXPECT_EQ(dispatch_table_size(), 0u);
    EXPECT_EQ(run_cycles, 0u);
}

TEST(GuestBench, StandInsRecordCallsAndContinuations)
{
    GuestBench bench;
    dispatch_install(0x001000, calls_then_jumps);
    bench.record_calls(0x002000);
    bench.continuation(0x003000);
    EXPECT_TRUE(bench.call(0x001000));
    EXPECT_EQ(bench.calls(0x002000), 1);
    EXPECT_EQ(bench.continued(), std::vector<std::string>{"continued at $003000"});
    EXPECT_EQ(m68k_regs.a[7], GAME_STACK_TOP);
}

TEST(GuestBench, CallReportsAnUnbalancedStack)
{
    GuestBench bench;
    dispatch_install(0x004000, pushes_and_keeps);
    EXPECT_FALSE(bench.call(0x004000));
}

TEST(GuestBench, StandInsSurviveATableBuild)
{
    GuestBench bench;
    bench.record_calls(0x005000);
    ASSERT_TRUE(bench.use({[](DispatchTableBuilder& b) { b.add(0x006000, pushes_and_keeps); }}));
    EXPECT_NE(dispatch_lookup(0x005000), nullptr);
    EXPECT_NE(dispatch_lookup(0x006000), nullptr);
    EXPECT_FALSE(bench.use({[](DispatchTableBuilder& b) {
        b.add(0x006000, pushes_and_keeps);
        b.add(0x006000, pushes_and_keeps);
    }})) << "duplicate address";
}

TEST(RomBuilder, BigEndianWritesAndTheOverlapCheck)
{
    GuestBench bench;
    RomBuilder& rom = bench.rom();
    ASSERT_TRUE(rom.be32(0x000100, 0x11223344));
    EXPECT_EQ(rom_image[0x100], 0x11);
    EXPECT_EQ(rom_image[0x103], 0x44);
    EXPECT_FALSE(rom.be16(0x000102, 0xAAAA));
    EXPECT_NE(rom.last_error().find("$000102"), std::string::npos);
    EXPECT_EQ(rom_image[0x102], 0x33);
    EXPECT_TRUE(rom.words(0x000104, {0xBEEF}));
    EXPECT_FALSE(rom.bytes(ROM_IMAGE_SIZE - 1, {1, 2}));
    EXPECT_EQ(m68k_read16(0x000104), 0xBEEF);
}

} // namespace
