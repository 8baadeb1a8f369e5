// The peripheral probe on the emulated expansion port (data register reads $FF, control register
// reads back what was written), the probe at every start, the link reset and the way out.
#include <gtest/gtest.h>

#include <vector>

#include "game/kit/layout.h"
#include "game/link/link_routines.h"
#include "game/sysprog/sysprog_routines.h"
#include "game/system/system_routines.h"
#include "game/testing/diff_harness.h"
#include "game/testing/guest_bench.h"
#include "runtime/cpu/bus_access.h"
#include "runtime/cpu/m68k.h"

namespace {

constexpr uint32_t PROBE_TABLE = 0x0FA5B4;
constexpr uint32_t EXPANSION_DATA = 0xA10007;

struct Probe : ::testing::Test {
    GuestBench bench;
    void SetUp() override { ASSERT_TRUE(bench.use({register_system_routines, register_sysprog_routines})); }
    // Four {value, mask} pairs.
    void table(std::vector<uint8_t> pairs) { ASSERT_TRUE(bench.rom().bytes(PROBE_TABLE, pairs)); }
};

// Each step's bit is set exactly when its mask is non-zero (the port reads $FF whatever was
// written); bit 3 is the first step.
TEST_F(Probe, EachStepsBitFollowsItsMask)
{
    struct Case {
        std::vector<uint8_t> masks;
        uint32_t id;
    };
    const Case cases[] = {
        {{0x0F, 0x0F, 0x0F, 0x0F}, 0xF}, {{0x00, 0x00, 0x00, 0x00}, 0x0}, {{0x01, 0x00, 0x00, 0x00}, 0x8},
        {{0x00, 0x00, 0x00, 0x80}, 0x1}, {{0x00, 0x40, 0x20, 0x00}, 0x6},
    };
    for (const Case& c : cases) {
        GuestBench b;
        ASSERT_TRUE(b.use({register_sysprog_routines}));
        ASSERT_TRUE(b.rom().bytes(PROBE_TABLE, {0x40, c.masks[0], 0x00, c.masks[1], 0x40, c.masks[2], 0x00, c.masks[3]}));
        m68k_regs.a[6] = EXPANSION_DATA;
        m68k_regs.d[7] = 0xDEADBEEF;
        ASSERT_TRUE(b.call(0x0FA018));
        EXPECT_EQ(m68k_regs.d[7], c.id) << "bits 31-4 cleared";
    }
}

// D1, D2, A5, A6 and the whole SR (condition codes included) come back; D7 is the only change.
// The control register holds the table's first byte; the data register was last written with
// the fourth value byte; the Z80 bus is requested and given back.
TEST_F(Probe, ExitContractAndPortTraffic)
{
    table({0x40, 0x0C, 0x00, 0x03, 0x41, 0x0C, 0x01, 0x03});
    for (uint16_t sr : {uint16_t{0x2000}, uint16_t{0x271F}, uint16_t{0x2304}}) {
        m68k_regs.sr = sr;
        m68k_regs.a[6] = EXPANSION_DATA;
        ASSERT_TRUE(bench.call_keeping(0x0FA556, {"d7", "", sr}));
        EXPECT_EQ(m68k_regs.d[7], 0xFu);
    }
    EXPECT_EQ(m68k_read8(0xA1000D), 0x40);
    std::vector<ByteWrite> io;
    for (const ByteWrite& w : bench.log().io_writes())
        if (w.address >= 0xA10000 && w.address < 0xA10020)
            io.push_back(w);
    ASSERT_FALSE(io.empty());
    EXPECT_EQ(io.front().address, 0xA1000Du);
    EXPECT_EQ(io.front().value, 0x40u);
    std::vector<uint32_t> data;
    for (const ByteWrite& w : io)
        if (w.address == EXPANSION_DATA)
            data.push_back(w.value);
    EXPECT_EQ(data, (std::vector<uint32_t>{0x40, 0x00, 0x41, 0x01}));
    std::vector<uint32_t> bus;
    for (const Access& a : bench.log().entries())
        if (a.write() && a.address == 0xA11100)
            bus.push_back(a.value);
    EXPECT_EQ(bus, (std::vector<uint32_t>{0x0100, 0x0000}));
}

// With no device the probe at every start returns after its test and leaves the link state; the
// link device (all masks 0 here) resets the link: the diversion and flags cleared, the driver's
// initialisation (function 0) run, the finish's long and VDP register 0.
TEST_F(Probe, StartProbeResetsTheLinkOnlyForTheLinkDevice)
{
    for (bool device : {false, true}) {
        SCOPED_TRACE(device);
        GuestBench b;
        ASSERT_TRUE(b.use({register_system_routines, register_sysprog_routines, register_link_routines}));
        uint8_t m = device ? 0x00 : 0xFF;
        ASSERT_TRUE(b.rom().bytes(PROBE_TABLE, {0x40, m, 0x00, m, 0x40, m, 0x00, m}));
        ASSERT_TRUE(b.count_calls(0x0FD80E));
        ASSERT_TRUE(b.count_calls(0x0FD848)); // function 0, the device's initialisation
        b.ram16(0xFF0040, 0x1234);
        b.ram16(0xFF0050, 0x5678);
        b.ram16(0xFFC402, 0x9ABC);
        b.ram32(0xFF0042, 0x11223344);
        m68k_regs.d[0] = 0x77;
        ASSERT_TRUE(b.call(0x0FA006));
        EXPECT_EQ(m68k_regs.a[6], EXPANSION_DATA);
        EXPECT_EQ(m68k_regs.d[7], device ? 0u : 0xFu);
        EXPECT_EQ(b.calls(0x0FD80E), device ? 1 : 0);
        EXPECT_EQ(b.peek16(0xFF0040), device ? 0 : 0x1234);
        EXPECT_EQ(b.peek16(0xFF0050), device ? 0 : 0x5678);
        EXPECT_EQ(b.peek16(0xFFC402), device ? 0 : 0x9ABC);
        EXPECT_EQ(b.peek32(0xFF0042), device ? 0x000FA782u : 0x11223344u);
        EXPECT_EQ(b.calls(0x0FD848), device ? 1 : 0);
        if (device) {
            EXPECT_EQ(b.vdp_reg(0), 0x04);
        }
    }
}

// The way out: header byte "0" resets the link and enters the image's reset vector; any other
// byte boots the system program again, nothing popped.
TEST_F(Probe, ExitLeavesThroughTheResetVectorOrBootsAgain)
{
    for (uint8_t header : {uint8_t{0x30}, uint8_t{0x31}, uint8_t{0x2F}}) {
        SCOPED_TRACE(header);
        GuestBench b;
        ASSERT_TRUE(b.use({register_system_routines, register_sysprog_routines, register_link_routines}));
        ASSERT_TRUE(b.rom().be8(0x0001C5, header));
        ASSERT_TRUE(b.rom().be32(0x000004, 0x000224));
        ASSERT_TRUE(b.count_calls(0x0FD80E));
        b.continuation(0x000224);
        b.continuation(0x0FA020);
        b.ram16(0xFF0040, 0x1234);
        ASSERT_TRUE(b.call(0x0FAA10));
        ASSERT_EQ(b.continued().size(), 1u);
        EXPECT_EQ(b.continued()[0], header == 0x30 ? "continued at $000224" : "continued at $0FA020");
        EXPECT_EQ(b.calls(0x0FD80E), header == 0x30 ? 1 : 0);
        EXPECT_EQ(b.peek16(0xFF0040), header == 0x30 ? 0 : 0x1234);
    }
}

// The instructions fill $0FA556 up to the probe table, and $0FAA10 up to $0FAA50; the calls sit
// at the addresses the routines' layout gives. The link driver runs as built.
TEST_F(Probe, LayoutFitsTheRoutinesAddresses)
{
    ASSERT_TRUE(bench.use({register_system_routines, register_sysprog_routines, register_link_routines}));
    table({0x40, 0x00, 0x00, 0x01, 0x40, 0x00, 0x00, 0x01});
    ASSERT_TRUE(bench.count_calls(0x0FD80E));
    bench.continuation(0x000224);
    bench.continuation(0x0FA020);
    ASSERT_TRUE(bench.rom().be8(0x0001C5, 0x30));
    ASSERT_TRUE(bench.rom().be32(0x000004, 0x000224));
    kit::LayoutRecorder layout(0x0FA556);
    m68k_regs.a[6] = EXPANSION_DATA;
    ASSERT_TRUE(bench.call(0x0FA556)); // bit 0 set, bit 3 clear: both sides of the OR
    layout.restart(0x0FAA40);
    ASSERT_TRUE(bench.call(0x0FAA40)); // identifier 5: the RTS
    layout.restart(0x0FAA10);
    ASSERT_TRUE(bench.call(0x0FAA10));
    EXPECT_EQ(layout.errors(), "");
    EXPECT_EQ(layout.tiles(0x0FA556, 0x0FA5B4), "");
    EXPECT_EQ(layout.tiles(0x0FA770, 0x0FA784), "");
    EXPECT_EQ(layout.tiles(0x0FAA10, 0x0FAA50), "");
    std::vector<uint32_t> sites;
    for (const kit::LayoutCall& c : layout.calls_from(0x0FA556, 0x0FAA50))
        sites.push_back(c.site);
    EXPECT_EQ(sites, (std::vector<uint32_t>{0x0FAA46, 0x0FAA1C, 0x0FAA36}));
    EXPECT_EQ(bench.calls(0x0FD80E), 1);
}

const char* const kProbe = R"(
 movem.l %d1-%d2/%a5,-(%a7)
 move.w %sr,-(%a7)
 ori.w #0x0700,%sr
 move.w #0x0100,0xA11100
1: btst #0,0xA11100
 bne.s 1b
 lea table(%pc),%a5
 move.b (%a5),6(%a6)
 moveq #8,%d1
 move.w #100,%d7
2: nop
 nop
 nop
 dbf %d7,2b
 moveq #0,%d7
3: move.b (%a5)+,(%a6)
 nop
 nop
 nop
 nop
 nop
 move.b (%a6),%d2
 and.b (%a5)+,%d2
 beq.s 4f
 or.b %d1,%d7
4: lsr.b #1,%d1
 bne.s 3b
 move.w #0,0xA11100
 move.w (%a7)+,%sr
 movem.l (%a7)+,%d1-%d2/%a5
 rts
table:
)";

TEST(ProbeDiff, AgreesWithTheReference68000)
{
    if (!DiffHarness::available())
        GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    DiffHarness h({{0x0FA556, kProbe, 0x0FA5B4}}, {register_sysprog_routines});
    ASSERT_TRUE(h.ready()) << h.error();
    for (uint8_t m : {uint8_t{0x00}, uint8_t{0x0F}, uint8_t{0x81}}) {
        EXPECT_TRUE(h.agrees(0x0FA556, [m](GuestBench& b) {
            ASSERT_TRUE(b.rom().bytes(PROBE_TABLE, {0x40, m, 0x00, 0x00, 0x40, 0x01, 0x00, m}));
            m68k_regs.a[6] = EXPANSION_DATA;
        }));
    }
}

} // namespace
