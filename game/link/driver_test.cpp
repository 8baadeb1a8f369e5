// The link driver on this system's port (every sample of $A10007 reads $FF): the pin sequences
// of the register access and the output updates, the entry by number, the tick's watch and
// debounce, the initialisation, the functions and the dialler.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include "game/link/link_test_support.h"
#include "runtime/cpu/m68k.h"
#include "runtime/machine/machine_state.h"

using namespace link_test;

namespace {

constexpr uint32_t PORT = 0xA10007;

// Each test starts with a bench prepared by use_link. A failed ASSERT in SetUp keeps gtest from
// running the test body, so no test works on a bench without the driver.
struct Driver : ::testing::Test {
    GuestBench bench;
    void SetUp() override { ASSERT_TRUE(use_link(bench)); }
    // Keeps the order of the log, so tests can compare whole pin sequences by position. Tests that
    // call a routine several times expect each result to hold the latest call's writes alone, for
    // example 29 after each of three register reads.
    std::vector<uint32_t> port_writes() const
    {
        std::vector<uint32_t> out;
        for (const ByteWrite& w : bench.log().io_writes())
            if (w.address == PORT)
                out.push_back(w.value);
        return out;
    }
    // Counts samples of the data register; the test of each entry's direction matters because
    // reads and writes share one log and one address.
    int port_reads() const
    {
        int n = 0;
        for (const Access& a : bench.log().entries())
            n += !a.write() && a.address == PORT;
        return n;
    }
    // Enters the driver by number, as a caller would. The number fills the whole of D0 because the
    // entry judges the long, not the word. A failed ASSERT here leaves this helper only, and the
    // calling test goes on.
    void function(uint32_t n, uint16_t sr = 0x2000)
    {
        m68k_regs.d[0] = n;
        m68k_regs.sr = sr;
        ASSERT_TRUE(bench.call(0x0FD80E));
    }
};

// Follows one write to register 3 pin by pin. The 30 port writes are one opening pattern, ten for
// the selection, $04 at index 11, eight pairs for the data bits at 12 to 27, and two closing
// patterns.
TEST_F(Driver, RegisterWriteSendsTheValueOnTh)
{
    m68k_regs.d[0] = 0x123456A5;
    m68k_regs.d[1] = 3;
    m68k_regs.sr = 0x2300;
    // D0 is the one register allowed to change: its low byte comes back as 0 while the upper three
    // bytes survive, so $123456A5 becomes $12345600.
    ASSERT_TRUE(bench.call_keeping(0x0FEED6, {"d0", "", std::nullopt}));
    EXPECT_EQ(m68k_regs.d[0], 0x12345600u);
    // The value is also kept in RAM, one byte for each register from $FFFF66, so register 3 lands
    // at $FFFF69.
    EXPECT_EQ(bench.peek8(0xFFFF69), 0xA5);
    EXPECT_EQ(m68k_regs.sr & 0x0700, 0x0300) << "mask back";
    std::vector<uint32_t> w = port_writes();
    ASSERT_EQ(w.size(), 30u);
    EXPECT_EQ(w[0], 0x05u);
    EXPECT_EQ(w[11], 0x04u);
    std::vector<int> th;
    // Each bit is a $0C followed by the bit itself: $44 has bit 6 set for a 1, $04 has it clear
    // for a 0. Any other pattern becomes -1, so it can't pass for a 0.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(w[12 + 2 * i], 0x0Cu);
        th.push_back(w[13 + 2 * i] == 0x44 ? 1 : w[13 + 2 * i] == 0x04 ? 0 : -1);
    }
    // $A5 gives the same list from either end. That the lowest bit goes first is told by the
    // values 4 and $80 in the take-down test below.
    EXPECT_EQ(th, (std::vector<int>{1, 0, 1, 0, 0, 1, 0, 1}));
    EXPECT_EQ(w[28], 0x0Du);
    EXPECT_EQ(w[29], 0x05u);
    // Bit 6 of the control register is the direction of TH. It has to be an output while the data
    // bits are sent and an input again afterwards.
    EXPECT_EQ(bench.peek8(0xA1000D) & 0x40, 0) << "TH an input again";
}

// In the slice, the second to fourth patterns carry bits 0 to 2 of the output shadow, and the last
// two carry bits 1 and 0 of the register number. Bit 3 of a pattern is the value: register 2 ends
// with $0B, $02 and register 5 with $03, $0A. A selection therefore repeats the current outputs,
// and a stale shadow would change them.
TEST_F(Driver, SelectionCarriesTheRegisterAndTheShadow)
{
    struct Case {
        uint16_t reg;
        uint8_t shadow;
        std::vector<uint32_t> selection;
    };
    const Case cases[] = {
        {2, 0x00, {0x06, 0x02, 0x03, 0x04, 0x0F, 0x09, 0x01, 0x0E, 0x0B, 0x02}},
        {5, 0x07, {0x0E, 0x0A, 0x0B, 0x0C, 0x0F, 0x09, 0x01, 0x0E, 0x03, 0x0A}},
    };
    for (const Case& c : cases) {
        bench.ram8(0xFFFF5E, c.shadow);
        m68k_regs.d[0] = 0;
        m68k_regs.d[1] = c.reg;
        ASSERT_TRUE(bench.call(0x0FEED6));
        std::vector<uint32_t> w = port_writes();
        // Index 0 is the opening pattern, so the ten selection patterns are at indexes 1 to 10.
        EXPECT_EQ(std::vector<uint32_t>(w.begin() + 1, w.begin() + 11), c.selection);
    }
}

// With the port at $FF each of the eight samples is a 1. The result replaces the whole long of D0,
// unlike the register write, which keeps the upper bytes.
TEST_F(Driver, RegisterReadWithoutADeviceGivesFf)
{
    for (uint16_t reg : {0, 2, 6}) {
        m68k_regs.d[0] = 0x12345678;
        m68k_regs.d[1] = reg;
        ASSERT_TRUE(bench.call_keeping(0x0FEF8E, {"d0", "", std::nullopt}));
        EXPECT_EQ(m68k_regs.d[0], 0xFFu);
        EXPECT_EQ(port_writes().size(), 29u);
        EXPECT_EQ(port_reads(), 8);
    }
}

// The output mode chooses which shadow bits an update touches. $0FECEA clears bit 1 in mode 1 (7
// to 5) and bits 0 and 1 in mode 2 (7 to 4); $0FEC72 sets bit 1 in mode 1 (0 to 2). In mode 0 both
// leave the shadow and the hardware alone.
TEST_F(Driver, OutputUpdates)
{
    struct Case {
        uint32_t routine;
        uint8_t mode, shadow;
        std::vector<uint32_t> writes;
        uint8_t after;
    };
    // Shadow bits 0, 1 and 2 go out as $02, $03 and $04, with 8 added for a 1, so a new shadow of
    // 5 gives $0A, $03, $0C. $0FEC72 sends bit 2 first, then bits 0 and 1. The order is part of
    // the expectation, and each update ends with $0F, $09, $01.
    const Case cases[] = {
        {0x0FECEA, 1, 0x07, {0x0A, 0x03, 0x0C, 0x0F, 0x09, 0x01}, 0x05},
        {0x0FECEA, 2, 0x07, {0x02, 0x03, 0x0C, 0x0F, 0x09, 0x01}, 0x04},
        {0x0FEC72, 1, 0x00, {0x04, 0x02, 0x0B, 0x0F, 0x09, 0x01}, 0x02},
        {0x0FECEA, 0, 0x07, {}, 0x07},
        {0x0FEC72, 0, 0x07, {}, 0x07},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.routine << " mode " << int(c.mode));
        bench.ram8(0xFFFF35, c.mode);
        bench.ram8(0xFFFF5E, c.shadow);
        m68k_regs.d[0] = 0xAAAAAAAA;
        m68k_regs.sr = 0x2100;
        // Past the mode test, $0FECEA leaves the new shadow in the low byte of D0 and keeps the
        // upper three bytes. In mode 0, and in $0FEC72, D0 has to survive whole.
        bool off = c.routine == 0x0FECEA && c.mode != 0;
        ASSERT_TRUE(bench.call_keeping(c.routine, {off ? "d0" : "", "", std::nullopt}));
        EXPECT_EQ(port_writes(), c.writes);
        EXPECT_EQ(bench.peek8(0xFFFF5E), c.after);
        if (off) {
            EXPECT_EQ(m68k_regs.d[0], 0xAAAAAA00u | c.after);
        }
        // The whole I/O log is checked here, not just the data port, so a bus hold around a
        // skipped update would show up too.
        if (c.mode == 0) {
            EXPECT_TRUE(bench.log().io_writes().empty());
        }
    }
}

// The number is compared as an unsigned long. $00010002 has a valid word of 2 but is still
// refused, and $FFFFFFFF counts as large, not as -1. A refusal answers -1 in D0.
TEST_F(Driver, EntryRefusesNumbersFromSixteenWithoutTouchingSr)
{
    for (uint32_t n : {16u, 0xFFFFFFFFu, 0x00010002u}) {
        m68k_regs.d[0] = n;
        m68k_regs.sr = 0x2301;
        ASSERT_TRUE(bench.call_keeping(0x0FD80E, {"d0", "", std::nullopt}));
        EXPECT_EQ(m68k_regs.sr & 0xFF00, 0x2300) << "mask not raised";
        EXPECT_EQ(m68k_regs.d[0], 0xFFFFFFFFu);
        for (const Access& a : bench.log().entries())
            EXPECT_FALSE(a.write() && a.address < 0xFFFE00) << describe(a);
    }
    // 6 and 11 pass the range check but have no function behind them, so the answer is -1 as well.
    // Z is set on the way in and clear on the way out, because the flags come from doubling a
    // number that isn't 0.
    for (uint32_t n : {6u, 11u}) {
        m68k_regs.d[0] = n;
        m68k_regs.sr = 0x2304;
        ASSERT_TRUE(bench.call_keeping(0x0FD80E, {"d0", "", uint16_t{0x2300}})) << "the flags of step 2 come back";
        EXPECT_EQ(m68k_regs.d[0], 0xFFFFFFFFu);
    }
    bench.ram16(0xFFFF0C, 1); // busy: function 1 refuses silently
    m68k_regs.d[0] = 1;
    m68k_regs.sr = 0x2000;
    ASSERT_TRUE(bench.call_keeping(0x0FD80E, {"d0", "", uint16_t{0x2000}}));
    // A refusal by function 1 doesn't show in D0, which still holds four times the number. Callers
    // can't tell a busy driver from a started operation by this value.
    EXPECT_EQ(m68k_regs.d[0], 4u);
}

// Three polls reading $F7 take the link down: registers 3 := 0, 1 := 4, 1 := $80, 3 := $80,
// then line 1 low unless kept; the sense inputs are still sampled.
TEST_F(Driver, TickTakesTheLinkDownAfterThreeClearPolls)
{
    // One pass for each state of the keep flag; it decides whether two more writes follow the four
    // register writes.
    for (uint16_t keep : {0, 1}) {
        SCOPED_TRACE(keep);
        GuestBench b;
        ASSERT_TRUE(use_link(b));
        // $F7 has bit 3 clear, the bit the tick tests. Since the read routine is replaced, its own
        // port traffic is absent from the log and the write counts below come from the register
        // writes and the line routines.
        b.stand_in(0x0FEF8E, [] { m68k_regs.d[0] = 0xF7; });
        b.ram8(0xFFFF34, 1);
        b.ram8(0xFFFF5B, 0);
        b.ram16(0xFFFF14, 1);
        b.ram16(0xFFFF1C, keep);
        // The divider starts at 0 and the device is polled on each eighth frame, so 24 frames give
        // polls at 8, 16 and 24, and the third one takes the link down.
        for (int frame = 1; frame <= 24; ++frame) {
            // A different value in each data register lets call_keeping notice a register that the
            // tick changed or swapped; the tick must keep them all.
            for (uint32_t r = 0; r < 8; ++r)
                m68k_regs.d[r] = 0x11111111u * r;
            ASSERT_TRUE(b.call_keeping(0x0FD82E, {"", "", std::nullopt})) << frame;
            EXPECT_EQ(b.peek16(0xFFFF1A), frame % 8 == 0 ? 1 : 0) << frame;
            EXPECT_EQ(b.calls(0x0FEF8E), frame / 8);
            // Two clear polls are not enough: up to frame 23 the watch stays on. Frames between
            // polls must not write to any I/O register.
            if (frame < 24) {
                EXPECT_EQ(b.peek8(0xFFFF34), 1);
                if (frame % 8) {
                    EXPECT_TRUE(b.log().io_writes().empty()) << frame;
                }
            }
        }
        EXPECT_EQ(b.peek8(0xFFFF31), 11);
        EXPECT_EQ(b.peek8(0xFFFF34), 0);
        EXPECT_EQ(b.peek16(0xFFFF14), 0);
        EXPECT_EQ(b.peek8(0xFFFF67), 0x80);
        EXPECT_EQ(b.peek8(0xFFFF69), 0x80);
        std::vector<uint32_t> w;
        for (const ByteWrite& x : b.log().io_writes())
            if (x.address == PORT)
                w.push_back(x.value);
        ASSERT_EQ(w.size(), 4 * 30u + (keep ? 0 : 2) + 3);
        std::vector<uint32_t> values;
        for (int i = 0; i < 4; ++i) {
            uint32_t v = 0;
            // Rebuilds each written byte from its TH patterns, lowest bit first. Bit 2 of the
            // second write, for example, is at 30 + 13 + 4 = 47; $44 there gives 1 << 2, the value
            // 4.
            for (int bit = 0; bit < 8; ++bit)
                v |= (w[static_cast<size_t>(30 * i + 13 + 2 * bit)] == 0x44 ? 1u : 0u) << bit;
            values.push_back(v);
        }
        EXPECT_EQ(values, (std::vector<uint32_t>{0x00, 0x04, 0x80, 0x80}));
        std::vector<uint32_t> tail(w.begin() + 120, w.end());
        EXPECT_EQ(tail, keep ? (std::vector<uint32_t>{0x0F, 0x08, 0x00}) : (std::vector<uint32_t>{0x07, 0x01, 0x0F, 0x08, 0x00}));
    }
}

// The two directions differ. With A at 0 and B at 1 the status needs eleven ticks in a row to
// fall, while a single A of 1 restores it at once and clears the count.
TEST_F(Driver, TickDebouncesTheSenseInputsOverElevenPolls)
{
    int a = 0, b_in = 1;
    bench.stand_in(0x0FEDFA, [&] { m68k_regs.d[0] = static_cast<uint32_t>(a); });
    bench.stand_in(0x0FEE52, [&] { m68k_regs.d[0] = static_cast<uint32_t>(b_in); });
    bench.ram16(0xFFFF18, 1);
    // The twelfth tick shows that the count stops at 11 and doesn't wrap or start again; the
    // status stays 0 there.
    for (int n = 1; n <= 12; ++n) {
        ASSERT_TRUE(bench.call(0x0FD82E));
        EXPECT_EQ(bench.peek8(0xFFFF57), n < 11 ? n : 11);
        EXPECT_EQ(bench.peek16(0xFFFF18), n < 11 ? 1 : 0) << n;
    }
    a = 1;
    ASSERT_TRUE(bench.call(0x0FD82E));
    EXPECT_EQ(bench.peek8(0xFFFF57), 0);
    EXPECT_EQ(bench.peek16(0xFFFF18), 1);
    EXPECT_EQ(bench.calls(0x0FEE52), 12) << "input B not sampled when A is 1";
}

// Puts marks in the stub, the variant and the busy word before the call. A failed initialisation
// must leave these as they were; the output shadow is the one preset value that is cleared.
TEST_F(Driver, InitWithoutADeviceFails)
{
    bench.ram_fill(0xFFFF06, 6, 0x11);
    bench.ram8(0xFFFF5E, 0x07);
    bench.ram8(0xFFFF61, 0x22);
    bench.ram16(0xFFFF0C, 0x3333);
    function(0);
    EXPECT_EQ(m68k_regs.d[0], 0xFFFFFFFFu);
    EXPECT_EQ(bench.peek8(0xFFFF5E), 0);
    EXPECT_EQ(bench.peek32(0xFFFF06), 0x11111111u) << "stub not installed";
    EXPECT_EQ(bench.peek8(0xFFFF61), 0x22);
    EXPECT_EQ(bench.peek16(0xFFFF0C), 0x3333);
    std::vector<ByteWrite> io = bench.log().io_writes();
    ASSERT_FALSE(io.empty());
    EXPECT_EQ(io[1].address, 0xA1000Du);
    EXPECT_EQ(io[1].value, 0x1Fu) << "port control set up in the first bus hold";
}

// The presence test of the initialisation and of function 7 compares the read-back exactly:
// 24 and 26 fail like $FF, 25 passes; only its low byte counts.
TEST(DriverPresence, ReadBackMustBeTwentyFive)
{
    for (uint32_t n : {0u, 7u})
        for (uint32_t back : {24u, 25u, 26u, 0xFFu, 0x1219u}) {
            SCOPED_TRACE(::testing::Message() << "function " << n << " read-back " << back);
            GuestBench b;
            ASSERT_TRUE(use_link(b));
            // Register 6 answers 0 so that the value under test reaches the presence check alone
            // and not the choice of variant.
            b.stand_in(0x0FEF8E, [back] { m68k_regs.d[0] = m68k_regs.d[1] == 6 ? 0 : back; });
            m68k_regs.d[0] = n;
            ASSERT_TRUE(b.call(0x0FD80E));
            EXPECT_EQ(m68k_regs.d[0], (back & 0xFF) == 25 ? 0u : 0xFFFFFFFFu);
        }
}

// With a device that answers 25 (a read stand-in), the full set-up: the stub, the region, the
// variant, the cleared state, the registers' idle values.
TEST_F(Driver, InitWithADeviceSetsTheDriverUp)
{
    uint8_t reg6 = 0xC5;
    bench.stand_in(0x0FEF8E, [&] { m68k_regs.d[0] = m68k_regs.d[1] == 6 ? reg6 : 25; });
    bench.record_calls(0x0FF0D8);
    bench.ram16(0xFFFF0C, 1);
    bench.ram16(0xFFFF1C, 1);
    function(0);
    EXPECT_EQ(m68k_regs.d[0], 0u);
    // $4EF9 is the opcode of JMP with an absolute long address, and the long after it is the
    // target. The stub in RAM thus jumps to the H-interrupt service in ROM.
    EXPECT_EQ(bench.peek16(0xFFFF06), 0x4EF9);
    EXPECT_EQ(bench.peek32(0xFFFF08), 0x000FDEF6u);
    // Bit 4 of VDP register 0 enables the horizontal interrupt, and register 10 holds the value
    // its line counter is loaded with. The stub must be in place before such an interrupt can
    // arrive.
    EXPECT_EQ(bench.vdp_reg(0), 0x14);
    EXPECT_EQ(bench.vdp_reg(10), 0x80);
    EXPECT_EQ(bench.peek8(0xFFFF61), 1);
    EXPECT_EQ(bench.peek16(0xFFFF0C), 0);
    EXPECT_EQ(bench.peek16(0xFFFF1C), 0);
    EXPECT_EQ(bench.peek8(0xFFFF35), 2);
    EXPECT_EQ(bench.peek8(0xFFFF66), 0);
    EXPECT_EQ(bench.peek8(0xFFFF67), 0x80);
    EXPECT_EQ(bench.peek8(0xFFFF69), 0x80);
    EXPECT_EQ(bench.calls(0x0FF0D8), 1);
}

// The masked wait charges 7,570 cycles a count: 500 counts are 3,785,000 cycles more than none.
TEST_F(Driver, MaskedDelayCharges7570CyclesACount)
{
    uint32_t span[2];
    for (int i = 0; i < 2; ++i) {
        m68k_regs.d[0] = i ? 500 : 0;
        m68k_regs.sr = 0x2300;
        ASSERT_TRUE(bench.call_keeping(0x0FF0D8, {"d0", "", uint16_t{0x2300}}));
        EXPECT_EQ(m68k_regs.d[0], 0xFFFFFFFFu);
        span[i] = bench.log().entries().back().cycle - bench.log().entries().front().cycle;
    }
    EXPECT_EQ(span[1] - span[0], 3785000u);
}

// Dialling '5' on an overseas console: the waits 65,535 and 3,202, five pulse cycles, 712, and
// driver function 2 started; function 3 returns 0. The caller's D2 has bits 8-15 set: a count
// taken from the word of D2 would pulse $FF05 times.
TEST_F(Driver, DiallingAFive)
{
    const uint32_t d2 = 0x1234FF00; // the caller's D2: its upper bits do not change the count of pulses
    m68k_regs.d[2] = d2;
    std::vector<uint32_t> waits;
    bench.stand_in(0x0FF236, [&] { waits.push_back(m68k_regs.d[0] & 0xFFFF); });
    // The routine is counted and still runs: the operation number 2 expected at the end comes from
    // it.
    ASSERT_TRUE(bench.count_calls(0x0FDA04));
    bench.ram16(0xFFFF1E, 1);
    // A dial record is three header bytes, the digits and a zero. The first byte is 0 here, which
    // lets operation 2 follow the dialling.
    for (uint32_t i = 0; i < 5; ++i)
        bench.ram8(0xFFC500 + i, std::vector<uint8_t>{0, 0, 0, '5', 0}[i]);
    m68k_regs.a[0] = 0xFFC500;
    function(3);
    EXPECT_EQ(m68k_regs.d[0], 0u);
    EXPECT_EQ(m68k_regs.a[0], 0xFFC500u);
    // The second 3202 stands right before the first pulse, which is 61, 61, 39. The other four
    // pulses each have a 39 in front, so the list holds 6 + 16 + 1 = 23 waits.
    std::vector<uint32_t> want = {65535, 3202, 3202, 61, 61, 39};
    for (int i = 0; i < 4; ++i)
        want.insert(want.end(), {39, 61, 61, 39});
    want.push_back(712);
    EXPECT_EQ(waits, want);
    EXPECT_EQ(bench.calls(0x0FDA04), 1);
    EXPECT_EQ(bench.peek8(0xFFFF2F), 2) << "operation 2";
    // $FFFF55 is the last byte of the 32-byte dial buffer at $FFFF36 and holds the closing zero.
    EXPECT_EQ(bench.peek8(0xFFFF55), 0);
    EXPECT_EQ(m68k_regs.d[2], d2);
}

// The upper byte $AB must neither lengthen the wait nor be lost: the count comes from the low part
// of D0, and the register is handed back whole. Counts of 1 and 3 differ by two steps of 7538
// cycles.
TEST_F(Driver, DialWaitCountsAndKeepsItsRegisters)
{
    uint32_t span[2];
    for (int i = 0; i < 2; ++i) {
        m68k_regs.d[0] = 0xAB000000u | static_cast<uint32_t>(i ? 3 : 1);
        m68k_regs.d[1] = 0x5555;
        ASSERT_TRUE(bench.call_keeping(0x0FF236, {"", "", std::nullopt}));
        span[i] = bench.log().entries().back().cycle - bench.log().entries().front().cycle;
    }
    EXPECT_EQ(span[1] - span[0], 2 * 7538u);
}

// A scripted register 2 for function 15: bit 1 from the generator, one call a read.
struct Pulse {
    std::function<bool(int)> high;
    int reads = 0;
};

// Function 15 measures how long bit 1 of the device's register stays high and turns the length
// into a class. Lengths outside the classes are measured again until a cap, then answered with 1,
// the same answer as for a line that never falls.
TEST_F(Driver, MeasurePulseClassesAndTheCap)
{
    struct Case {
        const char* what;
        int high; // consecutive high reads after one low one, repeated; 0: always high
        uint16_t result;
    };
    // The names give the measured length and the numbers the high reads, one more because the read
    // that finds the rise isn't counted. The cases sit on edges: $11F is class 5 and $120 is none,
    // $6D7 is class 2 and $6D8 is none.
    const Case cases[] = {
        {"silent line", 0, 1},     {"$B0", 0xB0 + 1, 5},     {"$11F", 0x11F + 1, 5},   {"$1C0", 0x1C0 + 1, 4},
        {"$D20", 0xD20 + 1, 3},    {"$650", 0x650 + 1, 6},   {"$6C0", 0x6C0 + 1, 2},   {"$6D7", 0x6D7 + 1, 2},
        {"$7F capped", 0x7F + 1, 1}, {"$120 capped", 0x120 + 1, 1}, {"$6D8 capped", 0x6D8 + 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GuestBench b;
        ASSERT_TRUE(use_link(b));
        int reads = 0;
        int period = c.high + 1;
        b.stand_in(0x0FEF8E, [&] {
            // Read 0 of each period is low and the rest are high, so the line repeats one low read
            // and c.high high ones. $FD differs from $FF in bit 1 alone.
            bool high = c.high == 0 || reads % period != 0;
            ++reads;
            m68k_regs.d[0] = high ? 0xFF : 0xFD;
        });
        m68k_regs.d[0] = 15;
        m68k_regs.d[7] = 0x77;
        m68k_regs.sr = 0x2000;
        ASSERT_TRUE(b.call(0x0FD80E));
        EXPECT_EQ(m68k_regs.d[0], c.result);
        EXPECT_EQ(b.peek16(0xFFFF0E), c.result);
        EXPECT_EQ(m68k_regs.d[7], 0x77u);
        EXPECT_EQ(m68k_regs.sr, 0x2000);
        // A line that never falls is given up after 4096 reads, so the function returns even with
        // no signal.
        if (c.high == 0) {
            EXPECT_EQ(reads, 4096);
        }
        if (c.result == 1 && c.high) {
            // The first measurement takes one period; each later one waits out a high run
            // first, so two.
            EXPECT_EQ(reads, period + 1 + 16 * 2 * period) << "one measurement and 16 more, then the cap";
        }
    }
    // When busy, function 15 writes -1 to the result word as well as to D0. Function 14 differs:
    // its refusal leaves the result word untouched.
    bench.ram16(0xFFFF0C, 2);
    function(15);
    EXPECT_EQ(m68k_regs.d[0], 0xFFFFFFFFu);
    EXPECT_EQ(bench.peek16(0xFFFF0E), 0xFFFF);
}

// The steps share one bench, so their order matters: function 12 undoes what 13 did, and the busy
// checks rely on the $18 that 12 left behind.
TEST_F(Driver, FunctionsEightToFourteen)
{
    struct Out {
        uint8_t shadow;
        uint32_t d1;
        std::vector<uint32_t> writes;
        uint8_t after;
    };
    // Function 8 sets or clears bit 2 of the shadow by the low byte of D1. $100 has a low byte of
    // 0 and so clears the bit, 7 to 3, just as 0 does.
    for (const Out& o : {Out{0x00, 1, {0x02, 0x03, 0x0C, 0x0F, 0x09, 0x01}, 0x04}, Out{0x07, 0, {0x0A, 0x0B, 0x04, 0x0F, 0x09, 0x01}, 0x03},
                         Out{0x07, 0x100, {0x0A, 0x0B, 0x04, 0x0F, 0x09, 0x01}, 0x03}}) {
        bench.ram8(0xFFFF5E, o.shadow);
        m68k_regs.d[1] = o.d1;
        function(8);
        EXPECT_EQ(port_writes(), o.writes);
        EXPECT_EQ(bench.peek8(0xFFFF5E), o.after);
        EXPECT_EQ(m68k_regs.d[0], 32u);
    }
    function(9);
    EXPECT_EQ(port_writes(), (std::vector<uint32_t>{0x07, 0x09}));
    // The $55 shows that function 10 really writes register 0 and doesn't find $18 there already.
    bench.ram8(0xFFFF66, 0x55);
    function(10);
    EXPECT_EQ(bench.peek8(0xFFFF66), 0x18);
    EXPECT_EQ(bench.peek8(0xFFFF67), 0x01);
    EXPECT_EQ(bench.peek8(0xFFFF69), 0x00);
    bench.ram8(0xFFFF66, 0x00);
    // Functions 13 and 12 switch register 0 between $1A and $18, which differ in bit 1, and move
    // the connected and data flags along with it. The three have to agree.
    function(13);
    EXPECT_EQ(bench.peek8(0xFFFF66), 0x1A);
    EXPECT_EQ(bench.peek16(0xFFFF14), 1);
    EXPECT_EQ(bench.peek16(0xFFFF12), 1);
    function(12);
    EXPECT_EQ(bench.peek8(0xFFFF66), 0x18);
    EXPECT_EQ(bench.peek16(0xFFFF14), 0);
    EXPECT_EQ(bench.peek16(0xFFFF12), 0);
    bench.ram16(0xFFFF0E, 0x1234);
    // With the busy word at 2 all three functions leave the registers, the flags and the result
    // word alone. Of the three, just 14 reports the refusal in D0.
    bench.ram16(0xFFFF0C, 2);
    for (uint32_t f : {12u, 13u, 14u}) {
        function(f);
        EXPECT_EQ(bench.peek8(0xFFFF66), 0x18);
        EXPECT_EQ(bench.peek16(0xFFFF14), 0);
    }
    EXPECT_EQ(m68k_regs.d[0], 0xFFFFFFFFu);
    EXPECT_EQ(bench.peek16(0xFFFF0E), 0x1234);
    bench.ram16(0xFFFF0C, 0);
    // Starting operation 6 sets busy, clears the old result and installs the interrupt stub, but
    // it must not drop an existing connection.
    bench.ram16(0xFFFF14, 1);
    function(14);
    EXPECT_EQ(m68k_regs.d[0], 0u);
    EXPECT_EQ(bench.peek16(0xFFFF0C), 1);
    EXPECT_EQ(bench.peek8(0xFFFF2F), 6);
    EXPECT_EQ(bench.peek16(0xFFFF0E), 0);
    EXPECT_EQ(bench.peek16(0xFFFF14), 1);
    EXPECT_EQ(bench.peek32(0xFFFF08), 0x000FDEF6u);
}

// Runs in sequence on one bench: each accepted operation leaves the driver busy, which is why the
// busy word is cleared by hand before the next one.
TEST_F(Driver, FunctionsOneToSeven)
{
    bench.ram16(0xFFFF0C, 0);
    bench.ram8(0xFFFF34, 0);
    function(2);
    EXPECT_EQ(m68k_regs.d[0], 8u);
    EXPECT_EQ(bench.peek16(0xFFFF0C), 1);
    EXPECT_EQ(bench.peek8(0xFFFF2F), 2);
    // Function 3 with operation 3 and a long record: 31 bytes and a zero.
    bench.ram16(0xFFFF0C, 0);
    bench.ram16(0xFFFF1E, 0);
    // The fill has no zero within the first 31 bytes after the header's first byte, so the copy
    // has to stop by its own limit. The buffer gets bytes $FFFF36 to $FFFF54 and then the zero at
    // $FFFF55.
    bench.ram_fill(0xFFC500, 40, '7');
    bench.ram8(0xFFC500, 0);
    m68k_regs.a[0] = 0xFFC500;
    function(3);
    EXPECT_EQ(m68k_regs.d[0], 0u);
    EXPECT_EQ(bench.peek8(0xFFFF2F), 3);
    EXPECT_EQ(bench.peek8(0xFFFF36), 0) << "the three header bytes copied whatever they hold";
    EXPECT_EQ(bench.peek8(0xFFFF54), '7');
    EXPECT_EQ(bench.peek8(0xFFFF55), 0);
    // The accepted request above left the busy word set, so the same record is now refused.
    function(3);
    EXPECT_EQ(m68k_regs.d[0], 0xFFFFFFFFu) << "busy";
    bench.ram16(0xFFFF0C, 0);
    // The dial lock refuses by itself: the busy word was cleared just before.
    bench.ram8(0xFFFF5C, 0xFF);
    function(3);
    EXPECT_EQ(m68k_regs.d[0], 0xFFFFFFFFu) << "dial lock";
    // Function 4 and 5.
    bench.ram16(0xFFFF10, 1);
    m68k_regs.d[1] = 0;
    function(4);
    EXPECT_EQ(bench.peek16(0xFFFF10), 0);
    // A choice of 7 still updates the outputs: bit 0 goes out as 1 and bits 1 and 2 as 0, and the
    // mode becomes 0.
    m68k_regs.d[1] = 7;
    function(5);
    EXPECT_EQ(port_writes(), (std::vector<uint32_t>{0x0A, 0x03, 0x04, 0x0F, 0x09, 0x01}));
    EXPECT_EQ(bench.peek8(0xFFFF35), 0);
    EXPECT_EQ(m68k_regs.d[0], 20u);
    // Function 7 without a device.
    bench.ram8(0xFFFF34, 1);
    bench.ram16(0xFFFF0C, 1);
    function(7);
    EXPECT_EQ(m68k_regs.d[0], 0xFFFFFFFFu);
    EXPECT_EQ(bench.peek8(0xFFFF34), 0);
    EXPECT_EQ(bench.peek16(0xFFFF0C), 0);
    std::vector<uint32_t> w = port_writes();
    ASSERT_GE(w.size(), 4u);
    EXPECT_EQ(w[0], 0x05u);
    EXPECT_EQ(w[1], 0x0Eu);
}

} // namespace

namespace {

// Through the entry every function leaves the other registers as they were and the caller's SR
// with the flags of the number's doubling (Z for function 0 only); D0 is the function's result
// or four times its number.
TEST_F(Driver, EveryFunctionsExitContractThroughTheEntry)
{
    struct Case {
        uint32_t n, d0;
    };
    // The numbers 6 and 11 have their own check in the entry test. Functions 0 and 7 fail because
    // no device answers, while 3, 14 and 15 fail because the driver is busy.
    const Case cases[] = {{0, 0xFFFFFFFF}, {1, 4},  {2, 8},  {3, 0xFFFFFFFF}, {4, 16}, {5, 20}, {7, 0xFFFFFFFF}, {8, 32},
                          {9, 36},         {10, 40}, {12, 48}, {13, 52},      {14, 0xFFFFFFFF}, {15, 0xFFFFFFFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        bench.ram16(0xFFFF0C, 1); // busy: functions 3, 14 and 15 refuse
        m68k_regs.d[0] = c.n;
        m68k_regs.d[1] = 1;
        m68k_regs.a[0] = 0xFFC500;
        m68k_regs.sr = 0x2300;
        // $04 is the Z flag. Function 0 doubles to zero and sets it; the other numbers clear it.
        uint16_t sr = static_cast<uint16_t>(0x2300 | (c.n == 0 ? 0x04 : 0));
        ASSERT_TRUE(bench.call_keeping(0x0FD80E, {"d0", "", sr}));
        EXPECT_EQ(m68k_regs.d[0], c.d0);
    }
}

} // namespace

namespace {

// With the suppress word set, the tick skips the device and judges bit 3 of whatever the caller
// left in D3. $8 counts as connected and clears the loss count; $FFFFFFF7 counts as one loss.
TEST_F(Driver, TickUnderReadSuppressTestsWhatD3Holds)
{
    for (uint32_t d3 : {0x00000008u, 0xFFFFFFF7u}) {
        GuestBench b;
        ASSERT_TRUE(use_link(b));
        ASSERT_TRUE(b.count_calls(0x0FEF8E));
        b.ram8(0xFFFF34, 1);
        // A divider of 7 makes this tick the eighth frame, so a single call reaches the poll and
        // the divider goes back to 0.
        b.ram8(0xFFFF5B, 7);
        b.ram16(0xFFFF22, 2);
        m68k_regs.d[3] = d3;
        ASSERT_TRUE(b.call_keeping(0x0FD82E, {"", "", std::nullopt}));
        EXPECT_EQ(b.calls(0x0FEF8E), 0) << "the device is not read";
        EXPECT_EQ(b.peek16(0xFFFF14), d3 & 8 ? 1 : 0);
        EXPECT_EQ(b.peek8(0xFFFF31), d3 & 8 ? 0 : 1);
        EXPECT_EQ(b.peek16(0xFFFF1A), 1);
        EXPECT_EQ(b.peek8(0xFFFF5B), 0);
    }
}

// Variant 1 needs the top three bits of register 6 to be 110, so $C0 and $DF pass while $E0, $A0
// and $00 give 0. Bit 7 of the version register marks an overseas console; bit 5 plays no part.
// The mode is 1 just for an overseas console with variant 0.
TEST_F(Driver, InitVariantAndRegion)
{
    struct Case {
        uint8_t reg6, version;
        uint8_t variant;
        uint16_t overseas, mode;
    };
    for (const Case& c : {Case{0xC0, 0x80, 1, 1, 0}, Case{0xDF, 0x00, 1, 0, 0}, Case{0xE0, 0xA0, 0, 1, 1},
                          Case{0xA0, 0x20, 0, 0, 0}, Case{0x00, 0x80, 0, 1, 1}}) {
        SCOPED_TRACE(int(c.reg6));
        // The second pass initialises twice on one bench: repeating the set-up must give the same
        // variant, region and mode.
        for (int twice = 0; twice < 2; ++twice) {
            GuestBench b;
            ASSERT_TRUE(use_link(b));
            b.stand_in(0x0FEF8E, [&] { m68k_regs.d[0] = m68k_regs.d[1] == 6 ? c.reg6 : 25; });
            b.record_calls(0x0FF0D8);
            // The version belongs to the shared machine state, not to the bench, so each pass sets
            // its own value before calling.
            machine.bus.version = c.version;
            for (int i = 0; i <= twice; ++i) {
                m68k_regs.d[0] = 0;
                ASSERT_TRUE(b.call(0x0FD80E));
            }
            EXPECT_EQ(b.peek8(0xFFFF61), c.variant);
            EXPECT_EQ(b.peek16(0xFFFF1E), c.overseas);
            EXPECT_EQ(b.peek16(0xFFFF20), c.mode);
        }
    }
}

// The installer must keep every register and the caller's mask of 5. The clear is then tried on
// words filled with $7777, which separates the words it zeroes from the three it must leave.
TEST_F(Driver, HintInstallAndClear)
{
    m68k_regs.a[0] = 0x00123456;
    m68k_regs.sr = 0x2500;
    bench.ram16(0xFFFF18, 1);
    ASSERT_TRUE(bench.call_keeping(0x0FDE80, {"", "", std::nullopt}));
    std::vector<uint8_t> stub;
    for (uint32_t i = 0; i < 6; ++i)
        stub.push_back(bench.peek8(0xFFFF06 + i));
    EXPECT_EQ(stub, (std::vector<uint8_t>{0x4E, 0xF9, 0x00, 0x0F, 0xDE, 0xF6}));
    EXPECT_EQ(bench.vdp_reg(0), 0x14);
    EXPECT_EQ(bench.vdp_reg(10), 0x80);
    EXPECT_EQ(bench.peek32(0xFFFF2A), 0x00FFFFFEu);
    EXPECT_EQ(m68k_regs.sr & 0xFF00, 0x2500);
    for (uint32_t a = 0xFFFF0C; a <= 0xFFFF22; a += 2)
        bench.ram16(a, 0x7777);
    ASSERT_TRUE(bench.call_keeping(0x0FDECA, {"", "", std::nullopt}));
    for (uint32_t a : {0xFFFF0Cu, 0xFFFF0Eu, 0xFFFF10u, 0xFFFF12u, 0xFFFF14u, 0xFFFF16u, 0xFFFF22u})
        EXPECT_EQ(bench.peek16(a), 0) << a;
    // The status line, the poll strobe and the keep flag lie between cleared words, so the clear
    // can't be one run over the whole range.
    for (uint32_t a : {0xFFFF18u, 0xFFFF1Au, 0xFFFF1Cu})
        EXPECT_EQ(bench.peek16(a), 0x7777) << a;
}

// A request becomes operation 3 unless the console is overseas and the third byte is 2; then it is
// dialled at once and the driver ends idle. The first byte of 1 stops operation 2 from following.
TEST_F(Driver, DialRequestPaths)
{
    struct Case {
        uint16_t overseas;
        uint8_t third;
        bool operation3;
    };
    for (const Case& c : {Case{1, 3, true}, Case{1, 2, false}, Case{0, 2, true}}) {
        GuestBench b;
        ASSERT_TRUE(use_link(b));
        b.stand_in(0x0FF236, [] {});
        b.ram16(0xFFFF1E, c.overseas);
        for (uint32_t i = 0; i < 5; ++i)
            b.ram8(0xFFC500 + i, std::vector<uint8_t>{1, 0, c.third, '1', 0}[i]);
        m68k_regs.a[0] = 0xFFC500;
        m68k_regs.d[0] = 3;
        ASSERT_TRUE(b.call(0x0FD80E));
        EXPECT_EQ(m68k_regs.d[0], 0u);
        EXPECT_EQ(b.peek8(0xFFFF2F), c.operation3 ? 3 : 0);
        EXPECT_EQ(b.peek16(0xFFFF0C), c.operation3 ? 1 : 0) << "record byte 0 = 1: no operation 2 after a dial";
    }
}

// Choices 0 and 1 send the same patterns and differ in the mode they leave, 0 or 2. Choice 2 turns
// bit 1 on through the other sending order and also ends in mode 0.
TEST_F(Driver, SetOutputsChoices)
{
    struct Case {
        uint8_t choice;
        std::vector<uint32_t> writes;
        uint8_t mode_after;
    };
    for (const Case& c : {Case{0, {0x02, 0x03, 0x04, 0x0F, 0x09, 0x01}, 0}, Case{1, {0x02, 0x03, 0x04, 0x0F, 0x09, 0x01}, 2},
                          Case{2, {0x04, 0x02, 0x0B, 0x0F, 0x09, 0x01}, 0}}) {
        // Each choice starts from a clear shadow; otherwise the bits of the previous choice would
        // appear in the patterns.
        bench.ram8(0xFFFF5E, 0x00);
        m68k_regs.d[1] = c.choice;
        function(5);
        EXPECT_EQ(port_writes(), c.writes) << int(c.choice);
        EXPECT_EQ(bench.peek8(0xFFFF35), c.mode_after);
    }
}

} // namespace

namespace {

// The driver's routines under one layout recorder over the paths of the tests above (fresh
// benches, the device's reads stood in where a scenario needs a device): each instruction at
// the address its forms give, each checked routine's span filled up to the next entry.
TEST(DriverLayout, RoutinesFillTheirSpans)
{
    // One recorder serves all scenarios, because a routine's span is filled by the paths of
    // several runs together. A branch that no scenario takes would show up as a gap at the end.
    kit::LayoutRecorder layout(0x0FD80E);
    auto call = [&layout](GuestBench& b, uint32_t address) {
        // The recorder is moved to the routine's address before each call, so the first
        // instruction is checked against the right place.
        layout.restart(address);
        return b.call(address);
    };
    auto function = [&call](GuestBench& b, uint32_t n, uint32_t d1 = 0) {
        m68k_regs.d[0] = n;
        m68k_regs.d[1] = d1;
        m68k_regs.a[0] = 0xFFC500;
        m68k_regs.sr = 0x2000;
        EXPECT_TRUE(call(b, 0x0FD80E)) << n;
    };
    using Scenario = std::function<void(GuestBench&)>;
    const Scenario scenarios[] = {
        // Initialisation without a device and with one, in both regions and variants.
        [&](GuestBench& b) { function(b, 0); },
        [&](GuestBench& b) {
            b.stand_in(0x0FEF8E, [] { m68k_regs.d[0] = m68k_regs.d[1] == 6 ? 0xC5 : 25; });
            b.ram16(0xFFFF1C, 1);
            machine.bus.version = 0x80;
            function(b, 0);
        },
        [&](GuestBench& b) {
            b.stand_in(0x0FEF8E, [] { m68k_regs.d[0] = m68k_regs.d[1] == 6 ? 0x00 : 25; });
            machine.bus.version = 0x00;
            function(b, 0);
            machine.bus.version = 0xA0;
            function(b, 0);
        },
        // Functions 1 to 15, idle and busy.
        [&](GuestBench& b) {
            for (uint16_t busy : {0, 1, 2})
                for (uint32_t n = 1; n < 16; ++n) {
                    // Functions 3 and 15 need a dial record or a scripted line, and have scenarios
                    // of their own below.
                    if (n == 3 || n == 15)
                        continue;
                    b.ram16(0xFFFF0C, busy);
                    b.ram16(0xFFFF14, busy & 1);
                    b.ram8(0xFFFF34, busy & 1);
                    b.ram8(0xFFFF5E, busy ? 0x07 : 0x00);
                    // The values of D1 take functions 4, 5 and 8 through their choices, including
                    // one beyond the named ones.
                    for (uint32_t d1 : {0u, 1u, 2u, 7u})
                        function(b, n, d1);
                }
            for (uint32_t n : {16u, 0xFFFFFFFFu})
                function(b, n);
        },
        // Dialling: the record's paths, a digit of every kind, the lock.
        [&](GuestBench& b) {
            b.stand_in(0x0FF236, [] {});
            for (uint16_t overseas : {0, 1})
                for (uint8_t first : {0, 1})
                    for (uint8_t third : {2, 3}) {
                        const uint8_t record[] = {first, 0, third, '0', '5', '9', '#', '*', 'A', ',', 0};
                        for (uint32_t i = 0; i < sizeof record; ++i)
                            b.ram8(0xFFC500 + i, record[i]);
                        b.ram16(0xFFFF0C, 0);
                        b.ram16(0xFFFF1E, overseas);
                        // The output update in line, shadow bit 2 clear and set.
                        b.ram8(0xFFFF35, 1);
                        b.ram8(0xFFFF5E, first ? 0x04 : 0x00);
                        function(b, 3);
                    }
            b.ram8(0xFFFF35, 0);
            b.ram16(0xFFFF0C, 0);
            b.ram8(0xFFC502, 2);
            function(b, 3); // dialled with no output update
            b.ram_fill(0xFFC500, 40, '7');
            b.ram8(0xFFC500, 0);
            b.ram16(0xFFFF0C, 0);
            b.ram16(0xFFFF1E, 0);
            function(b, 3);
            b.ram16(0xFFFF0C, 0);
            b.ram8(0xFFFF5C, 0xFF);
            function(b, 3);
            b.ram16(0xFFFF0C, 1);
            function(b, 3);
        },
        // Function 15 on a silent line, on pulses of each class, and busy.
        [&](GuestBench& b) {
            for (int high : {0, 0xB0 + 1, 0x1C0 + 1, 0xD20 + 1, 0x650 + 1, 0x6C0 + 1, 0x7F + 1}) {
                int reads = 0, period = high + 1;
                b.stand_in(0x0FEF8E, [&reads, high, period] {
                    bool h = high == 0 || reads % period != 0;
                    ++reads;
                    m68k_regs.d[0] = h ? 0xFF : 0xFD;
                });
                b.ram16(0xFFFF0C, 0);
                function(b, 15);
            }
            // Bit 1 never rising, and once risen never falling.
            for (bool rises : {false, true}) {
                int reads = 0;
                // Without a rise all reads are low, which ends the wait for a high. With one, the
                // first read is low and the rest are high, which ends the wait for a fall.
                b.stand_in(0x0FEF8E, [&reads, rises] { m68k_regs.d[0] = reads++ > 0 && rises ? 0xFF : 0xFD; });
                b.ram16(0xFFFF0C, 0);
                function(b, 15);
            }
            b.ram16(0xFFFF0C, 2);
            function(b, 15);
        },
        // The tick: the watch and its three clear polls, kept and not, the debounce of both
        // sense inputs, the read suppress.
        [&](GuestBench& b) {
            b.stand_in(0x0FEF8E, [] { m68k_regs.d[0] = 0xF7; });
            for (uint16_t keep : {0, 1}) {
                b.ram8(0xFFFF34, 1);
                b.ram8(0xFFFF5B, 0);
                b.ram16(0xFFFF14, 1);
                b.ram16(0xFFFF1C, keep);
                for (int frame = 0; frame < 24; ++frame)
                    EXPECT_TRUE(call(b, 0x0FD82E));
            }
            b.stand_in(0x0FEF8E, [] { m68k_regs.d[0] = 0xFF; });
            b.ram8(0xFFFF34, 1);
            for (int frame = 0; frame < 16; ++frame)
                EXPECT_TRUE(call(b, 0x0FD82E));
            b.ram8(0xFFFF34, 0);
            for (uint16_t status : {0, 1})
                for (int frame = 0; frame < 13; ++frame) {
                    // The status is written before every frame, so the debounce meets both values
                    // at each count, including the ones it would have changed itself.
                    b.ram16(0xFFFF18, status);
                    EXPECT_TRUE(call(b, 0x0FD82E));
                }
            for (uint32_t d3 : {0x00000008u, 0xFFFFFFF7u}) {
                b.ram8(0xFFFF34, 1);
                b.ram8(0xFFFF5B, 7);
                b.ram16(0xFFFF22, 2);
                m68k_regs.d[3] = d3;
                EXPECT_TRUE(call(b, 0x0FD82E));
            }
        },
        // The register write and read with every register bit and shadow bit both ways.
        [&](GuestBench& b) {
            for (uint8_t both : {0x00, 0x07}) {
                b.ram8(0xFFFF5E, both);
                m68k_regs.d[0] = 0xA5;
                m68k_regs.d[1] = both;
                EXPECT_TRUE(call(b, 0x0FEED6));
                EXPECT_TRUE(call(b, 0x0FEF8E));
            }
        },
        // The tick's debounce: input A 0 with input B 1 to the count's cap, then B 0; the
        // sense routines themselves.
        [&](GuestBench& b) {
            int in_b = 1;
            b.stand_in(0x0FEDFA, [] { m68k_regs.d[0] = 0; });
            b.stand_in(0x0FEE52, [&in_b] { m68k_regs.d[0] = static_cast<uint32_t>(in_b); });
            for (int frame = 0; frame < 13; ++frame)
                EXPECT_TRUE(call(b, 0x0FD82E));
            in_b = 0;
            EXPECT_TRUE(call(b, 0x0FD82E));
        },
        [&](GuestBench& b) {
            EXPECT_TRUE(call(b, 0x0FEDFA));
            EXPECT_TRUE(call(b, 0x0FEE52));
        },
        // Function 7 with a device that answers, line 1 kept and not.
        [&](GuestBench& b) {
            b.stand_in(0x0FEF8E, [] { m68k_regs.d[0] = 25; });
            for (uint16_t keep : {0, 1}) {
                b.ram16(0xFFFF1C, keep);
                function(b, 7);
            }
        },
        // The H-interrupt installer and the clear; the masked delay.
        [&](GuestBench& b) {
            EXPECT_TRUE(call(b, 0x0FDE80));
            EXPECT_TRUE(call(b, 0x0FDECA));
            for (uint32_t n : {0u, 2u}) {
                m68k_regs.d[0] = n;
                EXPECT_TRUE(call(b, 0x0FF0D8));
            }
        },
    };
    for (const Scenario& s : scenarios) {
        GuestBench b;
        ASSERT_TRUE(use_link(b));
        s(b);
    }
    // The version outlives the benches, so it is set back to 0 for the tests that follow.
    machine.bus.version = 0;
    // The routines that fill their spans up to the next entry.
    const std::pair<uint32_t, uint32_t> spans[] = {
        {0x0FDABC, 0x0FDACA}, {0x0FDB0C, 0x0FDB8A}, {0x0FDB8A, 0x0FDC18}, {0x0FDCB4, 0x0FDCBA},
        {0x0FDCBA, 0x0FDCF4}, {0x0FDCF4, 0x0FDD1C}, {0x0FDD1C, 0x0FDD22}, {0x0FDD22, 0x0FDD50},
        {0x0FDD50, 0x0FDD82}, {0x0FDE80, 0x0FDECA}, {0x0FDECA, 0x0FDEF6}, {0x0FEC3A, 0x0FEC72},
        {0x0FEED6, 0x0FEF8E}, {0x0FF004, 0x0FF0D8}, {0x0FF0D8, 0x0FF104}, {0x0FF104, 0x0FF216},
        {0x0FF216, 0x0FF226}, {0x0FF226, 0x0FF236}, {0x0FD848, 0x0FD9C6}, {0x0FD7CE, 0x0FD80E},
    };
    // Pinned where the forms end, every step present (next entry, bytes short): functions 1
    // and 2 (8 each), function 3 (10, before the dial exit it falls into), function 4 (14),
    // function 8 (14), function 15 (4), the tick (28), the output updates (14, 20), the line-1
    // routines (4, 68), the sense routines (10, 54), the register read (4).
    const std::pair<uint32_t, uint32_t> pinned[] = {
        {0x0FD9C6, 0x0FD9FC}, {0x0FDA04, 0x0FDA3A}, {0x0FDA42, 0x0FDAB2}, {0x0FDACA, 0x0FDAFE},
        {0x0FDC18, 0x0FDCA6}, {0x0FDD82, 0x0FDE7C}, {0x0FEAEE, 0x0FEC1E}, {0x0FEC72, 0x0FECDC},
        {0x0FECEA, 0x0FED68}, {0x0FED7C, 0x0FED96}, {0x0FED9A, 0x0FEDB4}, {0x0FEDFA, 0x0FEE48},
        {0x0FEE52, 0x0FEEA0}, {0x0FEF8E, 0x0FF000},
    };
    // No fault anywhere (the recorder keeps only the first 32).
    EXPECT_EQ(layout.errors(), "");
    for (auto [from, to] : pinned) {
        EXPECT_EQ(errors_within(layout, from, to), "") << std::hex << from << "-" << to;
        EXPECT_EQ(layout.tiles(from, to), "") << std::hex << from << "-" << to;
    }
    for (auto [from, to] : spans) {
        EXPECT_EQ(errors_within(layout, from, to), "") << std::hex << from << "-" << to;
        EXPECT_EQ(layout.tiles(from, to), "") << std::hex << from << "-" << to;
    }
}

} // namespace

namespace {

// The routines called directly, on each side of their branches: only the registers their
// results name change (D0 for the functions that answer), and the functions that save SR for
// their whole body give it back with the caller's flags.
TEST(DriverContracts, RoutinesCalledDirectly)
{
    // changes names the registers a routine may alter; the rest must survive. keeps_sr asks for
    // the flags too, while the interrupt mask is checked in every case.
    struct Case {
        const char* what;
        uint32_t address;
        std::function<void(GuestBench&)> prepare;
        const char* changes;
        std::optional<uint32_t> d0;
        bool keeps_sr = false;
    };
    // Answers 25 to the presence test and $C0 for register 6, which is enough for a full set-up.
    auto device = [](GuestBench& b) { b.stand_in(0x0FEF8E, [] { m68k_regs.d[0] = m68k_regs.d[1] == 6 ? 0xC0 : 25; }); };
    auto busy = [](GuestBench& b) { b.ram16(0xFFFF0C, 1); };
    // Returns a preparation step instead of setting D1 here, because the loop fills the registers
    // later and would overwrite it.
    auto d1 = [](uint32_t v) { return [v](GuestBench&) { m68k_regs.d[1] = v; }; };
    // A dial record at A0 (third byte 2: dialled at once on an overseas console), the waits
    // stood in.
    auto record = [](GuestBench& b) {
        b.stand_in(0x0FF236, [] {});
        const uint8_t bytes[] = {0, 0, 2, '4', '2', 0};
        for (uint32_t i = 0; i < sizeof bytes; ++i)
            b.ram8(0xFFC500 + i, bytes[i]);
        m68k_regs.a[0] = 0xFFC500;
    };
    const Case cases[] = {
        {"init, no device", 0x0FD848, nullptr, "d0", 0xFFFFFFFFu},
        {"init, device", 0x0FD848, device, "d0", 0u},
        {"operation 1", 0x0FD9C6, nullptr, "", std::nullopt},
        {"operation 1, busy", 0x0FD9C6, busy, "", std::nullopt},
        {"operation 2", 0x0FDA04, nullptr, "", std::nullopt},
        {"operation 2, watched", 0x0FDA04, [](GuestBench& b) { b.ram8(0xFFFF34, 1); }, "", std::nullopt},
        {"dial request", 0x0FDA42, record, "d0", 0u},
        {"dial request, locked", 0x0FDA42, [record](GuestBench& b) { record(b); b.ram8(0xFFFF5C, 0xFF); }, "d0", 0xFFFFFFFFu},
        {"dialled at once", 0x0FDA42, [record](GuestBench& b) { record(b); b.ram16(0xFFFF1E, 1); }, "d0", 0u},
        {"event, busy", 0x0FDACA, busy, "", std::nullopt},
        {"event 0", 0x0FDACA, d1(0), "", std::nullopt},
        {"event 1", 0x0FDACA, d1(1), "", std::nullopt},
        {"event 2", 0x0FDACA, d1(2), "", std::nullopt},
        {"outputs 0", 0x0FDB0C, d1(0), "", std::nullopt},
        {"outputs 1", 0x0FDB0C, d1(1), "", std::nullopt},
        {"outputs 2", 0x0FDB0C, d1(2), "", std::nullopt},
        {"outputs 3", 0x0FDB0C, d1(3), "", std::nullopt},
        {"reset, no device", 0x0FDB8A, nullptr, "d0", 0xFFFFFFFFu, true},
        {"reset, device", 0x0FDB8A, device, "d0", 0u, true},
        {"output bit 2 set", 0x0FDC18, d1(1), "", std::nullopt, true},
        {"output bit 2 clear", 0x0FDC18, d1(0x100), "", std::nullopt, true},
        {"line 1 high", 0x0FDCB4, nullptr, "", std::nullopt},
        {"registers' defaults", 0x0FDCBA, nullptr, "", std::nullopt},
        {"force off", 0x0FDCF4, nullptr, "", std::nullopt},
        {"force off, busy", 0x0FDCF4, busy, "", std::nullopt},
        {"force on", 0x0FDD22, nullptr, "", std::nullopt},
        {"force on, busy", 0x0FDD22, busy, "", std::nullopt},
        {"operation 6", 0x0FDD50, nullptr, "d0", 0u},
        {"operation 6, busy", 0x0FDD50, busy, "d0", 0xFFFFFFFFu},
        {"measure, busy", 0x0FDD82, busy, "d0", 0xFFFFFFFFu, true},
        {"measure, silent line", 0x0FDD82, nullptr, "d0", 1u, true},
        {"outputs b1 on, mode 0", 0x0FEC72, nullptr, "", std::nullopt}, // the mode test sets the flags
        {"outputs b1 off, mode 0", 0x0FECEA, nullptr, "", std::nullopt},
        {"tick, idle", 0x0FEAEE, nullptr, "", std::nullopt},
        {"tick, frame 1", 0x0FEAEE, [](GuestBench& b) { b.ram8(0xFFFF34, 1); }, "", std::nullopt},
        {"tick, take-down", 0x0FEAEE,
         [](GuestBench& b) {
             b.stand_in(0x0FEF8E, [] { m68k_regs.d[0] = 0xF7; });
             // The divider at 7 and the loss count at 2 make this one tick the third clear poll,
             // so the whole take-down runs in a single call.
             b.ram8(0xFFFF34, 1);
             b.ram8(0xFFFF5B, 7);
             b.ram8(0xFFFF31, 2);
         },
         "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GuestBench b;
        ASSERT_TRUE(use_link(b));
        // Distinct values that aren't zero show a register that was cleared or swapped. A7 is left
        // out of the address registers because it is the stack pointer.
        for (int r = 0; r < 8; ++r)
            m68k_regs.d[r] = 0x11111111u * static_cast<uint32_t>(r + 1);
        for (int r = 0; r < 7; ++r)
            m68k_regs.a[r] = 0x00A00000u + 0x100u * static_cast<uint32_t>(r);
        // D1 gets a default of 0 before the preparation runs, so a case that needs another value
        // can still set it.
        m68k_regs.d[1] = 0;
        // Supervisor mode with the mask at 7 and X, Z and C set. A routine that must return the
        // flags can't pass by leaving them all clear.
        m68k_regs.sr = 0x2715;
        if (c.prepare)
            c.prepare(b);
        ASSERT_TRUE(b.call_keeping(c.address, {c.changes, "", c.keeps_sr ? std::optional<uint16_t>(0x2715) : std::nullopt}));
        if (c.d0) {
            EXPECT_EQ(m68k_regs.d[0], *c.d0);
        }
        EXPECT_EQ(m68k_regs.sr & 0xFF00, 0x2700) << "the mask as it was";
    }
}

} // namespace
